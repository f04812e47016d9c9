#pragma once
// CommandIndicator: one of the move, failed and rally command markers, made by the hub from its
// template (m_commandMoveTemplate, m_commandFailTemplate, m_commandRallyTemplate). A marker is a
// pooled copy of the template kept at the screen point of its ground point; it lives TotalTime
// seconds of the presentation's scaled time (which follows the game speed and stands still
// while the game is paused) after its last Show. One controller plays at most one marker: a
// second order moves it, restarts its animation and resets its lifetime.
//
// The marker's animation grows it from nothing (PlayTime seconds, out-back); stopping it puts
// it back at full size. The hub calls Show from ShowCommandMove, ShowCommandFail and
// ShowCommandRally, and Update once a pass. A template missing from the asset: nothing shows.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Ui/Hud/HudPiecePool.h"
#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/host/HostMath.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class CommandIndicator {
 public:
  using Node = Platform::Canvas::Node;

  // Seconds of scaled time a marker lives after its last Show, and of its grow animation.
  static constexpr float DefaultTotalTime = 1.0f;
  static constexpr float PlayTime = 0.25f;

  // `prototype` may be null (the asset lacks the template); a `totalTime` of 0 or less, or not a
  // number, is taken as DefaultTotalTime.
  CommandIndicator(UiManager& manager, Node* prototype, float totalTime = DefaultTotalTime);
  ~CommandIndicator();
  CommandIndicator(const CommandIndicator&) = delete;
  CommandIndicator& operator=(const CommandIndicator&) = delete;

  // Plays the marker at a world position: a new one when none plays, else the playing one moved
  // there, its animation restarted and its lifetime reset.
  void Show(Platform::Vector3 position);
  // The hub's per-pass step on the hub's presentation clock (no time passes without a bound
  // game).
  void Update();
  // The same with the scaled frame time given (seconds; negative or not a number counts as 0).
  void Update(float scaledDeltaTime);
  // Stops every marker and gives it back.
  void Hide();
  // A finished marker starts again instead of going back.
  void SetLoop(bool loop) noexcept { m_loop = loop; }

  float TotalTime() const noexcept { return m_totalTime; }
  std::size_t PlayingCount() const noexcept { return m_indicators.size(); }
  // The first playing marker and its remaining seconds; null and 0 when none plays.
  Node* Marker() const noexcept;
  float RemainingTime() const noexcept { return m_indicators.empty() ? 0.0f : m_indicators.front().RemainingTime; }
  HudPiecePool* Pool() const noexcept { return m_pool.get(); }

 private:
  struct Indicator {
    Platform::Canvas::NodeHandle Root;
    float RemainingTime = 0.0f;
    Platform::Vector3 Position;
  };

  void Play(Node& marker);
  void Stop(Node& marker);
  void Place(const Indicator& indicator);

  UiManager& m_manager;
  std::unique_ptr<HudPiecePool> m_pool;
  float m_totalTime;
  std::vector<Indicator> m_indicators;
  bool m_loop = false;
};

}  // namespace VORN::Engine::QVBridge
