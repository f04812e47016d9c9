#pragma once
// The UI state system's developer aids, both read-only:
//
// - The unit debug drawing (while a unit drawing switch of the developer panel is on): for every
//   unit that has a presentation twin, its path, its weapons' ranges and scan ranges, its
//   behaviour's engage, defence and reset radii and its own radius, as one-frame wire circles of
//   the debug drawer (Presentation::DebugDrawer).
// - The debug HUD text (while a debug HUD section is on): frame rates, memory, unit, behaviour
//   and actor counts, rebuilt every 3 seconds of frame time (or at once when the panel asks,
//   Simulation::DebugToggle::HudNeedUpdate) and handed to the panel's text sink.
//
// Main thread only; nothing survives an update but the HUD's cooldown.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "math/FP.h"
#include "platform/ecs/EntityQuery.h"
#include "platform/host/HostMath.h"

namespace VORN::Engine::Simulation::Bootstrap {
class GameWorld;
}
namespace VORN::Engine::Simulation::LocalPlayer {
class PerformanceTrackingSystem;
}

namespace VORN::Engine::Ui {

class UiStateSystem;

// "<color=#RRGG00>x</color>": red rises from lo to the middle of the range, green falls from the
// middle to hi (t = (x - lo) / (hi - lo) clamped to [0, 1]; red 255 min(1, 2t), green
// 255 min(1, 2(1 - t)), whole parts); x itself printed with at most two decimals. lo may be
// above hi.
std::string RedGreenColoredValue(double x, double lo, double hi);

// One circle of the unit debug drawing.
struct DebugCircle {
  float Radius = 0.0f;
  Platform::Host::Color Color;
  bool Dotted = false;  // see-through and dotted
};
// A weapon's range circles on a unit: none for a range of 0; one solid circle when the unit's
// radius adds nothing; otherwise a solid circle of range + radius and a dotted one of the range.
std::vector<DebugCircle> WeaponRangeCircles(Common::FixedPointMath::FP range, Common::FixedPointMath::FP unitRadius,
                                            Platform::Host::Color color);

class DebugOverlays {
 public:
  static constexpr int CircleSegments = 40;
  static constexpr float HudRefreshSeconds = 3.0f;
  // The least reset radius drawn: the FP of raw value 858993472 (0.2 in single precision).
  static constexpr std::int64_t MinResetRadiusRaw = 858993472;

  // What the debug HUD reads beyond the worlds; each may be empty (its figure reads 0).
  struct Sources {
    std::function<float()> FrameDeltaTime;     // seconds of the frame; empty: the steady clock's
    std::function<std::int32_t()> CustomUiCount;  // live script-built UI frames
    std::function<std::int32_t()> TweenCount;     // running tweens
    // The text's destination (the developer panel's label).
    std::function<void(const std::string&)> HudText;
  };
  Sources HudSources;

  // The world's performance tracking (the frame rates), looked up at binding.
  void Bind(Simulation::Bootstrap::GameWorld& world);
  void Unbind() noexcept { m_performance = nullptr; }

  // Step 4 of the UI state system's update: the unit debug drawing, while a switch is on.
  void DrawUnits(UiStateSystem& system);
  // The pre-selected unit's frame: while DrawWaypoints is on and the unit walks a route, the
  // route at the unit's dispersal, for 1 second.
  static void DrawPreSelectedWaypoints(UiStateSystem& system, Platform::Ecs::Entity unit);
  // The end of the update: the debug HUD.
  void UpdateDebugHud(UiStateSystem& system);
  // The text the last rebuild made (empty before the first).
  const std::string& LastHudText() const noexcept { return m_lastText; }
  float Cooldown() const noexcept { return m_cooldown; }

  // The behaviour tables of the debug HUD: names in order of first appearance, each counted
  // from 1 (every behaviour with such validators is listed).
  using CountTable = std::vector<std::pair<std::string, std::int32_t>>;
  static void Count(CountTable& table, const std::string& name);

 private:
  std::string BuildHudText(UiStateSystem& system);
  float FrameDelta();

  float m_cooldown = 0.0f;
  std::optional<double> m_lastClock;
  std::string m_lastText;
  Simulation::LocalPlayer::PerformanceTrackingSystem* m_performance = nullptr;
  std::optional<Platform::Ecs::EntityQuery> m_twins, m_actors;
  std::vector<Platform::Ecs::Entity> m_units;  // kept for its capacity
};

}  // namespace VORN::Engine::Ui
