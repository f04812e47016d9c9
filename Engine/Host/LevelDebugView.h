#pragma once
// LevelDebugView: the level host's debug view, drawn only while the developer switch
// Simulation::DebugToggle::DrawDebugView is on (the developer panel's "Debug view" toggle, on
// at the start of a game in developer mode; off in every other game): every living unit as a wire
// circle of its radius in its player's colour, every lane of the level as the debug drawer
// draws a route (red segments between its nodes, a yellow circle at each), and every static
// obstacle of the local-avoidance simulation (the path host's obstacle view: the graphs'
// outlines, present only when the level runs with VORNPlayer.NoBrackMoor) as a white polyline on
// the ground. A unit drawn with the actor dispatch also gets a second, wider circle while one of
// its actors plays a clip that a weapon or an ability started (an attack or a cast), until the
// renderer reports the clip finished or an action stops it. It reads the simulation and the
// actors and writes neither; the shapes are queued for the current rendered frame. And the
// grid's area searches drawn by the debug drawer (AreaSearchDrawing).

#include <cstdint>

#include "Engine/Simulation/Grid/AreaSearchDebugDraw.h"
#include "platform/ecs/Entity.h"
#include "platform/host/HostMath.h"

namespace VORN::Engine::Simulation {
class HeadlessGame;
}

namespace VORN::Engine::Presentation {
class ActorDispatch;
}

namespace VORN::Engine::QVBridge {

class LevelDebugView {
 public:
  static constexpr int CircleSegments = 32;
  static constexpr Platform::Host::Color ObstacleColor{1.0f, 1.0f, 1.0f, 1.0f};
  // The colour of a player's units: the enemy side (player 0) red, player 1 blue, 2 orange,
  // 3 green, 4 yellow, 5 magenta, 6 cyan, any other grey.
  static Platform::Host::Color PlayerColor(std::int32_t playerId) noexcept;
  // The ring of an attack or cast: this much wider than the unit's circle, in this colour.
  static constexpr float ActionRingGap = 0.3f;
  static constexpr Platform::Host::Color ActionRingColor{0.8f, 0.8f, 1.0f, 1.0f};

  // Whether an actor of the unit's scope plays a clip started by a weapon or an ability.
  static bool RunsAttackOrCast(const Presentation::ActorDispatch& actors, Platform::Ecs::Entity unit);
  // Queues this frame's shapes (after the drawer's per-frame update) while the switch is on; the
  // rings need `actors` (null: none drawn).
  static void Draw(const Simulation::HeadlessGame& game, const Presentation::ActorDispatch* actors = nullptr);
};

// The grid's area searches as the debug drawer draws shapes for a duration (in its colour; a
// circle with its spin marker, which sweeps while the switch is on): queued only while a drawing
// component is alive.
class AreaSearchDrawing final : public Simulation::AreaSearchDebugDraw {
 public:
  void DrawCircle(const FVector& center, FP radius, std::int32_t segments, FP seconds) override;
  void DrawSector(const FVector& center, FP innerRadius, FP outerRadius, FP angleDegrees, const FVector& orientation,
                  std::int32_t segments, FP seconds) override;
  void DrawRectangle(const FVector& center, const FVector& orientation, FP width, FP length, FP seconds) override;
};

}  // namespace VORN::Engine::QVBridge
