#pragma once
// Turning: every system that wants a unit to face somewhere sets the target rotation of its
// TurningComponent; once per admitted tick TurningSystem turns each unit's rotation toward it,
// at the unit's turning speed or, for a timed turn, by spherical interpolation over the time
// left. Also the helpers that aim a unit at a point and test whether it faces one.

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Components/PerUnitMemo.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/ArchetypeChunk.h"

namespace VORN::Engine::Simulation {

// A turn by speed: the rotation, the target and the most degrees the tick may turn.
struct TurnBySpeedInputs {
  FQuaternion From;
  FQuaternion To;
  FP MaxDegrees;
  friend bool operator==(const TurnBySpeedInputs&, const TurnBySpeedInputs&) = default;
};
// The rotation after such a turn, by unit: a unit that faces its target (or has no other to
// face) turns by the same amount toward the same target tick after tick.
using TurnBySpeedMemo = PerUnitMemo<TurnBySpeedInputs, Components::RotationComponent>;

// One turning step per unit.
struct TurnJob {
  FP DeltaTime;  // the scaled tick, seconds
  Platform::Ecs::ComponentTypeHandle<Components::RotationComponent> Rotations;
  Platform::Ecs::ComponentTypeHandle<TurningComponent> Turnings;
  Platform::Ecs::ComponentTypeHandle<Components::UnitStatsComponent> Stats{true};
  Platform::Ecs::EntityTypeHandle Entities;
  TurnBySpeedMemo* Memo = nullptr;  // the chunk step reuses its results when set

  // The step of one unit; with `memo` a turn by speed whose inputs repeat reuses its result.
  void Execute(Components::RotationComponent& rotation, TurningComponent& turning, const Components::UnitStatsComponent& stats,
               TurnBySpeedMemo* memo = nullptr, Platform::Ecs::Entity unit = {}) const;
  void Execute(const Platform::Ecs::ArchetypeChunk& chunk, int chunkIndex, int firstEntityIndex) const;
};

class TurningSystem final : public Bootstrap::DeterministicJobComponentSystemWithInitializer {
 public:
  // Aims `unit` at the current position of `target` (nothing when either lacks a position).
  static void TurnTowardTarget(const WorldView& view, Platform::Ecs::Entity unit, Platform::Ecs::Entity target, bool is2D);
  // Aims `unit` at `position`; with `is2D` the height difference is ignored. A point at the
  // unit's own position (or straight above it in 2D) leaves the target unchanged.
  static void TurnTowardTargetPosition(const WorldView& view, Platform::Ecs::Entity unit, FVector position, bool is2D);
  // Whether the unit faces `position` within `arc` degrees (half on each side; 0 stands for a
  // full circle). A point at the unit's own position counts as faced.
  static bool IsUnitFacingTargetLocation(const Components::PositionComponent& position,
                                         const Components::RotationComponent& rotation, FVector target, FP arc,
                                         bool is2D) noexcept;

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) override;

 private:
  Platform::Ecs::EntityQuery m_units;
  InputSystem* m_clock = nullptr;
  TurnBySpeedMemo m_turns;
};

// The behaviour system's forms of the helpers (the AI and the stage machines call these).
namespace BehaviorTurning {
// As TurningSystem::TurnTowardTargetPosition; true when a new target rotation was set.
bool TurnTowardTargetPosition(const WorldView& view, Platform::Ecs::Entity unit, FVector position, bool is2D);
// Whether the two rotations differ by at most `angle` degrees (both normalised first).
bool IsUnitInTargetTurning(FQuaternion current, FQuaternion target, FP angle) noexcept;
}  // namespace BehaviorTurning

}  // namespace VORN::Engine::Simulation
