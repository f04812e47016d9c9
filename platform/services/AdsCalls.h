#pragma once
// The local implementation of the rewarded-ads SDK (AdsFacade.h). Every call and every callback
// it makes is written as a ServiceCall of the service "ads" into a ServiceCallFacades: the
// SQLite ledger in a real game, a RecordingServices in tests, or nowhere.
//
// A placement becomes ready a number of pumped frames after the initialisation, and again after
// each ad has ended (the next ad loading). Showing a ready placement "plays" the ad at once: the
// start and the configured result (finished, skipped or failed) are reported at the next pump.
// Showing one that is not ready reports an error instead. Tests can make the SDK report an ad's
// end twice, or fail the show with an error and no result, as outside SDKs have been seen to do.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/AdsFacade.h"
#include "platform/services/RecordingServices.h"

namespace VORN::Platform {

class AdsCalls final : public RewardedAds {
 public:
  struct Settings {
    std::int32_t ReadyAfterFrames = 1;           // negative: never ready
    AdResult Result = AdResult::Finished;
    std::int32_t FinishReports = 1;               // how often the SDK reports an ad's end
    std::optional<std::string> ShowError;         // set: a show reports this error and no result
    // ---- The ad on screen: when set, a shown ad plays through it (the placement and the end to
    // report, once: Finished or Skipped) in place of Result; its end is reported at the next
    // pump. An end reported after this SDK is gone, or a second one, is dropped.
    std::function<void(const std::string& placement, std::function<void(AdResult)> ended)> PlayAd;
    // ---- end of the ad on screen
  };

  // The deployment's "services" entry "ads_result" ("finished", "skipped" or "failed") sets the
  // result; anything else leaves "finished".
  static Settings FromServiceSettings(const std::map<std::string, std::string>& services);

  // `calls` may be none (nothing is written); it must outlive this object.
  explicit AdsCalls(ServiceCallFacades* calls) : AdsCalls(calls, Settings{}) {}
  AdsCalls(ServiceCallFacades* calls, Settings settings) : m_calls(calls), m_settings(std::move(settings)) {}

  Settings& Configure() noexcept { return m_settings; }
  const std::vector<RewardedAdsListener*>& Listeners() const noexcept { return m_listeners; }

  void AddListener(RewardedAdsListener* listener) override;
  void RemoveListener(RewardedAdsListener* listener) override;
  void Initialize(std::string_view gameId, bool testMode) override;
  bool IsReady(std::string_view placementId) const override;
  void Show(std::string_view placementId) override;
  void Pump() override;

 private:
  struct Callback {
    enum class Kind { Ready, Error, Start, Finish } kind;
    std::string text;  // the placement, or the error message
    AdResult result = AdResult::Failed;
  };

  void Write(std::string_view call, std::vector<std::string> arguments);
  void StartLoading();

  ServiceCallFacades* m_calls;
  Settings m_settings;
  std::vector<RewardedAdsListener*> m_listeners;
  bool m_initialized = false;
  bool m_ready = false;
  std::int32_t m_framesUntilReady = -1;  // negative: not loading
  std::vector<Callback> m_due;           // made at the next pump
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // the ad on screen's end checks it
};

}  // namespace VORN::Platform
