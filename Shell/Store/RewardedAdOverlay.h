#pragma once
// RewardedAdOverlay: the local ads SDK's ad on a canvas (AdsCalls::Settings::PlayAd, through
// Player()). A shown ad covers the screen with a countdown, "Reward in N" (whole seconds, rounded
// up), and a "Skip" button, both in the current language when the ad starts: the countdown's end
// reports the ad finished, a click on "Skip" reports it skipped, each closing the overlay; the ad
// reports once. Without a player (headless),
// SkipAfterSeconds presses "Skip" once that much of the countdown has passed. Update drives the
// countdown with the frame's unscaled time. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/canvas/CanvasTree.h"
#include "platform/services/AdsFacade.h"

namespace VORN::BrackMoor {

class RewardedAdOverlay {
 public:
  static constexpr const char* NodeName = "RewardedAd";
  static constexpr float DefaultSeconds = 5.0f;
  // The texts in the shell's language sources (English when a language lacks them); "{0}" in the
  // countdown's stands for the seconds left.
  static constexpr std::string_view CountdownTerm = "ui/store/reward_in";
  static constexpr std::string_view SkipTerm = "ui/store/skip";

  // Builds the overlay's nodes, hidden, as the last child of `parent` (a full-screen node).
  explicit RewardedAdOverlay(Platform::Canvas::Node& parent, float seconds = DefaultSeconds);
  RewardedAdOverlay(const RewardedAdOverlay&) = delete;
  RewardedAdOverlay& operator=(const RewardedAdOverlay&) = delete;

  // What the SDK plays an ad with. A second ad while one shows ends that one as skipped first.
  void Play(const std::string& placement, std::function<void(Platform::AdResult)> ended);
  std::function<void(const std::string&, std::function<void(Platform::AdResult)>)> Player();

  // Headless: "Skip" is pressed once this many seconds of the countdown have passed.
  std::optional<float> SkipAfterSeconds;
  // Once per rendered frame.
  void Update(float deltaTime);

  bool IsShowing() const noexcept { return static_cast<bool>(m_ended); }
  float SecondsLeft() const noexcept { return m_left; }
  Platform::Canvas::Node& Root() noexcept { return *m_root; }
  Platform::Canvas::Node& SkipButton() noexcept { return *m_skip; }
  const std::string& CountdownText() const;

 private:
  void End(Platform::AdResult result);
  void ShowCountdown();

  float m_seconds;
  Platform::Canvas::Node* m_root;
  Platform::Canvas::Node* m_countdown = nullptr;
  Platform::Canvas::Node* m_skip = nullptr;
  Platform::Canvas::Node* m_skipLabel = nullptr;
  std::string m_countdownText;  // the countdown's text of the current language, "{0}" for the seconds
  float m_left = 0.0f;
  float m_elapsed = 0.0f;
  std::function<void(Platform::AdResult)> m_ended;  // set while an ad shows
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace VORN::BrackMoor
