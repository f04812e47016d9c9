#pragma once
// AdvertisementManager: the kernel's service for rewarded video ads. It answers whether an ad can
// be shown now, shows one at a time through the installed rewarded-ads SDK
// (Platform::RewardedAds) and tells the caller once, with true or false, whether the player
// watched it to the end. The level's game controller reaches it as its advertisement service.
//
// On the web player platform no SDK is used: a request is answered true at once (the page's own
// ad is the external result). Elsewhere the service is the SDK's listener from its
// initialisation until its object is destroyed, and pumps the SDK once per frame of its world so
// that the SDK's callbacks arrive on the main thread between frames.
//
// A request's callback is taken out of the service before it is called, so each request hears
// exactly one answer: an ad whose end the SDK reports twice rewards once (the second report finds
// no request and is logged as an error), and a callback may start the next request.
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Engine/Host/GameController/LevelGameController.h"
#include "Shell/Services/TamsoSingleton.h"
#include "platform/services/AdsFacade.h"

namespace VORN::BrackMoor {

class AdvertisementManager final : public TamsoSingleton<AdvertisementManager>,
                                   public Platform::RewardedAdsListener,
                                   public Scenes::LevelPlayer::AdvertisementService {
 public:
  static constexpr std::string_view Name = "AdvertisementManager";
  static constexpr std::string_view AWARDED_VIDEO_ID = "rewardedVideo";
  // The ad account's built-in game ids, for builds without an app configuration.
  static constexpr std::string_view BRACKMOOR_ANDROID_GAME_ID = "vorn-android-rewarded";
  static constexpr std::string_view BRACKMOOR_IOS_GAME_ID = "vorn-ios-rewarded";
  static constexpr std::string_view ExternalResultMethod = "OnExternalAdsResult";

  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  float LoadingWeight() const override { return 1.0f; }

  // The ad account's game id for the running platform (empty on platforms without ads).
  static std::string GetGameId();
  bool InitializeAppTrackingTransparency() { return false; }

  bool IsRewardedVideoReady() override;
  // `callback` hears true only when the ad was watched to the end; an empty one is ignored.
  void PlayRewardedVideo(std::function<void(bool)> callback) override;
  void UseIronSource(bool) override {}

  // Sends the message `methodName` with the argument 1 to the object named `objectName` in
  // `world`: the ads service's "OnExternalAdsResult" is the one message there is. Anything else
  // is logged as a warning.
  static void ShowAds(Platform::SceneWorld& world, std::string_view objectName, std::string_view methodName);
  void OnExternalAdsResult(std::int32_t result);

  // The SDK's listener callbacks.
  void OnAdsReady(std::string_view placementId) override;
  void OnAdsError(std::string_view message) override;
  void OnAdsStart(std::string_view placementId) override;
  void OnAdsFinish(std::string_view placementId, Platform::AdResult result) override;

  bool UsesExternalAds() const noexcept { return m_useExternalAds; }
  bool IsShowing() const noexcept { return static_cast<bool>(m_curCallBack); }
  std::int32_t ShowCount() const noexcept { return m_showCount; }
  std::int32_t FinishCount() const noexcept { return m_finishCount; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  Platform::Routine PumpSdk();

  bool m_useExternalAds = false;
  std::function<void(bool)> m_curCallBack;
  std::int32_t m_showCount = 0;
  std::int32_t m_finishCount = 0;
  // The SDK this service listens to (the one installed at its initialisation); none before.
  Platform::RewardedAds* m_sdk = nullptr;
};

}  // namespace VORN::BrackMoor
