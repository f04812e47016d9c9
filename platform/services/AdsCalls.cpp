/*
 * Imitates a rewarded-ads SDK inside the process: calls queue callbacks or start a countdown, and
 * Pump delivers the results to the listeners. Show puts Start, Finish or Error entries into m_due,
 * while the first Initialize and each accepted Show start the frame countdown that ends in a Ready
 * entry. Pump logs each callback before the listeners hear it. The end of the code keeps the
 * pointer to the installed SDK that Current and Install share.
 */
#include "platform/services/AdsCalls.h"

#include <algorithm>

namespace VORN::Platform {

std::string_view AdResultName(AdResult result) {
  switch (result) {
    case AdResult::Failed: return "failed";
    case AdResult::Skipped: return "skipped";
    case AdResult::Finished: return "finished";
  }
  return "failed";
}

AdsCalls::Settings AdsCalls::FromServiceSettings(const std::map<std::string, std::string>& services) {
  Settings settings;
  if (const auto found = services.find("ads_result"); found != services.end()) {
    for (const AdResult result : {AdResult::Failed, AdResult::Skipped, AdResult::Finished}) {
      if (found->second == AdResultName(result)) settings.Result = result;
    }
  }
  return settings;
}

void AdsCalls::Write(std::string_view call, std::vector<std::string> arguments) {
  if (m_calls != nullptr) m_calls->Write({"ads", std::string(call), std::move(arguments)});
}

void AdsCalls::AddListener(RewardedAdsListener* listener) {
  Write("AddListener", {});
  if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
    m_listeners.push_back(listener);
  }
}

void AdsCalls::RemoveListener(RewardedAdsListener* listener) {
  Write("RemoveListener", {});
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// Readiness drops at once and comes back only through Pump. With ReadyAfterFrames at 1 or 0 the
// very next Pump reports Ready; a negative count is left alone there, so Ready does not come.
void AdsCalls::StartLoading() {
  m_ready = false;
  m_framesUntilReady = m_settings.ReadyAfterFrames;
}

void AdsCalls::Initialize(std::string_view gameId, bool testMode) {
  Write("Initialize", {std::string(gameId), testMode ? "true" : "false"});
  // A repeated call is logged but must not restart the countdown, which would take away a
  // placement that is ready.
  if (m_initialized) return;
  m_initialized = true;
  StartLoading();
}

bool AdsCalls::IsReady(std::string_view) const { return m_ready; }

void AdsCalls::Show(std::string_view placementId) {
  Write("Show", {std::string(placementId)});
  const std::string placement(placementId);
  if (!m_ready) {
    m_due.push_back({Callback::Kind::Error, "Placement " + placement + " is not ready"});
    return;
  }
  // Returns before StartLoading, so the placement stays ready and can be shown again.
  if (m_settings.ShowError) {
    m_due.push_back({Callback::Kind::Error, *m_settings.ShowError});
    return;
  }
  StartLoading();
  m_due.push_back({Callback::Kind::Start, placement});
  if (m_settings.PlayAd) {
    auto ended = std::make_shared<bool>(false);
    m_settings.PlayAd(placement, [this, alive = std::weak_ptr<int>(m_alive), ended, placement](AdResult result) {
      // The lifetime check comes first because `this` may be gone by now. The flag is shared, so
      // copies of this function object together count as one report.
      if (alive.expired() || *ended) return;
      *ended = true;
      for (std::int32_t i = 0; i < m_settings.FinishReports; ++i) m_due.push_back({Callback::Kind::Finish, placement, result});
    });
    return;
  }
  for (std::int32_t i = 0; i < m_settings.FinishReports; ++i) {
    m_due.push_back({Callback::Kind::Finish, placement, m_settings.Result});
  }
}

void AdsCalls::Pump() {
  std::vector<Callback> due;
  // Emptying m_due first makes a Show called from a listener wait for the next Pump, and keeps it
  // from growing the vector walked below.
  due.swap(m_due);
  if (m_framesUntilReady > 0) --m_framesUntilReady;
  if (m_framesUntilReady == 0) {
    m_framesUntilReady = -1;
    // Added after the queued entries: with ReadyAfterFrames at 1 and no PlayAd, the pump after a
    // Show delivers Start, Finish, then Ready.
    due.push_back({Callback::Kind::Ready, "rewardedVideo"});
  }
  for (const Callback& callback : due) {
    switch (callback.kind) {
      case Callback::Kind::Ready:
        m_ready = true;  // from here on, also for the listeners told before this one
        Write("Ready", {callback.text});
        break;
      case Callback::Kind::Error: Write("Error", {callback.text}); break;
      case Callback::Kind::Start: Write("Start", {callback.text}); break;
      case Callback::Kind::Finish: Write("Finish", {callback.text, std::string(AdResultName(callback.result))}); break;
    }
    // A listener may remove itself (or another) from its callback: walk a copy, skipping gone ones.
    const std::vector<RewardedAdsListener*> listeners = m_listeners;
    for (RewardedAdsListener* listener : listeners) {
      // Only pointers are compared, so a listener destroyed after its removal is not touched. One
      // added during this callback first hears the next.
      if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) continue;
      switch (callback.kind) {
        case Callback::Kind::Ready: listener->OnAdsReady(callback.text); break;
        case Callback::Kind::Error: listener->OnAdsError(callback.text); break;
        case Callback::Kind::Start: listener->OnAdsStart(callback.text); break;
        case Callback::Kind::Finish: listener->OnAdsFinish(callback.text, callback.result); break;
      }
    }
  }
}

// ---- The installed SDK ----
namespace {

RewardedAds*& Installed() {
  static AdsCalls local(nullptr);
  static RewardedAds* installed = &local;
  return installed;
}

}  // namespace

RewardedAds& RewardedAds::Current() { return *Installed(); }

RewardedAds* RewardedAds::Install(RewardedAds* ads) {
  static AdsCalls fallback(nullptr);
  RewardedAds* previous = Installed();
  // Null is replaced here, so the pointer stays valid for Current to dereference. The fallback is
  // a separate object from the initial one, with its own listeners and readiness.
  Installed() = ads != nullptr ? ads : &fallback;
  return previous;
}

}  // namespace VORN::Platform
