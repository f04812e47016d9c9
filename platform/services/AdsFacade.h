#pragma once
// The rewarded-ads SDK as the shell's ads service reaches it: listeners, initialisation with a
// game id, placement readiness and showing a placement. Every listener callback is made on the
// main thread, from Pump (the service pumps the installed SDK once per rendered frame), never
// from inside a call into the SDK.
//
// The installed SDK starts as the local implementation over no ledger (AdsCalls.h); a real game
// installs it over the services ledger, tests over a RecordingServices.

#include <cstdint>
#include <string>
#include <string_view>

namespace VORN::Platform {

// How an ad ended, as the SDK reports it.
enum class AdResult : std::int32_t { Failed = 0, Skipped = 1, Finished = 2 };
std::string_view AdResultName(AdResult result);

class RewardedAdsListener {
 public:
  virtual ~RewardedAdsListener() = default;
  virtual void OnAdsReady(std::string_view placementId) = 0;
  virtual void OnAdsError(std::string_view message) = 0;
  virtual void OnAdsStart(std::string_view placementId) = 0;
  virtual void OnAdsFinish(std::string_view placementId, AdResult result) = 0;
};

class RewardedAds {
 public:
  virtual ~RewardedAds() = default;
  // A listener must be removed before it goes; adding one twice keeps it once.
  virtual void AddListener(RewardedAdsListener* listener) = 0;
  virtual void RemoveListener(RewardedAdsListener* listener) = 0;
  virtual void Initialize(std::string_view gameId, bool testMode) = 0;
  virtual bool IsReady(std::string_view placementId) const = 0;
  virtual void Show(std::string_view placementId) = 0;
  // One rendered frame has passed: the callbacks that fall due are made now.
  virtual void Pump() {}

  // The installed SDK; always one.
  static RewardedAds& Current();
  // Installs `ads` (none: the local one over no ledger); returns the one installed before.
  static RewardedAds* Install(RewardedAds* ads);
};

// Installs an SDK for its lifetime, then puts back the one before.
class ScopedRewardedAds {
 public:
  explicit ScopedRewardedAds(RewardedAds& ads) : m_previous(RewardedAds::Install(&ads)) {}
  ~ScopedRewardedAds() { RewardedAds::Install(m_previous); }
  ScopedRewardedAds(const ScopedRewardedAds&) = delete;
  ScopedRewardedAds& operator=(const ScopedRewardedAds&) = delete;

 private:
  RewardedAds* m_previous;
};

}  // namespace VORN::Platform
