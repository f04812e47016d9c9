/*
 * Plays one rewarded video at a time and hands the outcome to the callback of whoever asked.
 * Initialize registers this component as the ad SDK's listener and starts a routine that pumps the
 * SDK each frame. PlayRewardedVideo parks the callback, and the finish event takes it out and
 * calls it. On WebGL playing bypasses the SDK: ShowAds finds the component by its object's name
 * and reports success at once.
 */
#include "Shell/Services/AdvertisementManager.h"

#include <optional>
#include <utility>

#include "Shell/Launch/App.h"
#include "Shell/Services/Application.h"
#include "platform/analytics/EventLogger.h"

namespace VORN::BrackMoor {

namespace {

// The configured game id: the built-in one without an app configuration, the configuration's
// `vivide` entry with one (none when the block or the entry is absent).
std::string ConfiguredGameId(std::string_view builtIn, bool apple) {
  const std::shared_ptr<const Platform::App>& app = Platform::App::Instance();
  if (!app) return std::string(builtIn);
  if (!app->Configuration || !app->Configuration->has_vivide()) return {};
  const auto& vivide = app->Configuration->vivide();
  if (apple) return vivide.has_apple_app_store_game_id() ? vivide.apple_app_store_game_id() : std::string();
  return vivide.has_google_play_store_game_id() ? vivide.google_play_store_game_id() : std::string();
}

}  // namespace

void AdvertisementManager::Awake() { m_useExternalAds = Application::Platform() == RuntimePlatform::WebGLPlayer; }

void AdvertisementManager::OnDestroy() {
  // The SDK object is not owned here, so this component has to leave its listeners before it goes.
  // A callback still parked is dropped without being called.
  if (m_sdk != nullptr) m_sdk->RemoveListener(this);
  m_sdk = nullptr;
  m_curCallBack = nullptr;
  TamsoSingleton::OnDestroy();
}

Platform::Routine AdvertisementManager::Initialize(ProgressCallback progressCallback) {
  InitializeAppTrackingTransparency();
  // Only the first call sets up the SDK, so a repeated one neither registers the listener again
  // nor starts a second pump. The listener is added first so that it hears events raised during
  // initialisation.
  if (m_sdk == nullptr) {
    m_sdk = &Platform::RewardedAds::Current();
    m_sdk->AddListener(this);
    m_sdk->Initialize(GetGameId(), false);
    StartRoutine(PumpSdk());
  }
  return ReportLoaded(std::move(progressCallback));
}

Platform::Routine AdvertisementManager::PumpSdk() {
  for (;;) {
    co_await Platform::NextFrame{};
    if (m_sdk != nullptr) m_sdk->Pump();
  }
}

std::string AdvertisementManager::GetGameId() {
  switch (Application::Platform()) {
    case RuntimePlatform::Android:
    case RuntimePlatform::WindowsEditor:
    case RuntimePlatform::OSXEditor: return ConfiguredGameId(BRACKMOOR_ANDROID_GAME_ID, false);
    case RuntimePlatform::IPhonePlayer: return ConfiguredGameId(BRACKMOOR_IOS_GAME_ID, true);
    default: return {};
  }
}

bool AdvertisementManager::IsRewardedVideoReady() {
  if (m_useExternalAds) return true;
  return m_sdk != nullptr && m_sdk->IsReady(AWARDED_VIDEO_ID);
}

void AdvertisementManager::PlayRewardedVideo(std::function<void(bool)> callback) {
  if (!callback) return;
  // A request made while another callback is parked gets false at once and leaves the first
  // untouched. Past this test m_sdk is not null on the SDK path.
  if (!IsRewardedVideoReady() || m_curCallBack) {
    callback(false);
    return;
  }
  // Parked before the show starts, because the external path delivers its result before ShowAds
  // returns.
  m_curCallBack = std::move(callback);
  ++m_showCount;
  if (m_useExternalAds) {
    ShowAds(World(), World().Graph().Get(Object())->Name, ExternalResultMethod);
  } else {
    m_sdk->Show(AWARDED_VIDEO_ID);
  }
}

void AdvertisementManager::ShowAds(Platform::SceneWorld& world, std::string_view objectName, std::string_view methodName) {
  const Platform::SceneObjectId object = world.FindActiveByName(objectName);
  AdvertisementManager* receiver = world.IsAlive(object) ? world.GetComponent<AdvertisementManager>(object) : nullptr;
  if (receiver == nullptr || methodName != ExternalResultMethod) {
    Platform::Log::Warning("SendMessage " + std::string(methodName) + " has no receiver on " + std::string(objectName));
    return;
  }
  receiver->OnExternalAdsResult(1);
}

void AdvertisementManager::OnExternalAdsResult(std::int32_t result) {
  ++m_finishCount;
  // The member is emptied before the callback runs, so the callback may itself ask for the next
  // video without being refused.
  if (m_curCallBack) std::exchange(m_curCallBack, nullptr)(result != 0);
  if (result != 0) Platform::EventLogger::LogAdView();
}

void AdvertisementManager::OnAdsReady(std::string_view placementId) {
  Platform::Log::Info("Ads for " + std::string(placementId) + " is ready.");
}

void AdvertisementManager::OnAdsError(std::string_view message) {
  Platform::Log::Warning("Play ads failed: " + std::string(message));
}

void AdvertisementManager::OnAdsStart(std::string_view) {}

void AdvertisementManager::OnAdsFinish(std::string_view placementId, Platform::AdResult result) {
  ++m_finishCount;
  if (m_curCallBack) {
    // Only Finished gives true; every other result gives false.
    std::exchange(m_curCallBack, nullptr)(result == Platform::AdResult::Finished);
  } else {
    // Reached when a finish has no parked callback. One show that finishes twice logs "1 vs. 2".
    Platform::Log::Error("AdsDidFinish called with a null callback: " + std::to_string(m_showCount) + " vs. " +
                         std::to_string(m_finishCount));
  }
  if (result == Platform::AdResult::Finished) {
    Platform::EventLogger::LogVivideAdView(placementId);
  } else if (result == Platform::AdResult::Failed) {
    Platform::Log::Warning("The ad did not finish due to an error.");
  }
}

}  // namespace VORN::BrackMoor
