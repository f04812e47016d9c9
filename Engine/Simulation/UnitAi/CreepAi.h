#pragma once
// CreepAi: the routine of the enemy units that walk the level's lanes toward the player's ship.
// A creep dies and is removed, roams while polymorphed, walks its lane backwards while feared,
// fights the unit that engaged it, pursues a target when it is aggressive, returns to the lane
// ahead after a fight, and at the end of its lane (or once the ship is in reach) becomes a guard
// that attacks the ship.

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct CreepAi {
  // The share of the way from the creep to the ship at which the end-of-lane post lies (the
  // fixed-point value of the single-precision 0.3, slightly above 0.3).
  static FP EndOfLaneApproach() noexcept { return FP::FromRaw(1288490240); }
  // How often a polymorphed creep picks a new spot (scaled seconds).
  static FP PolymorphPeriod() noexcept { return FP::One; }

  static void UpdateTdCreep(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior, bool aggressive);

  // The polymorph and fear states; true when one of them handled the tick.
  static bool HandleTagBehavior(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  // Back onto the lane at the first node ahead of the unit; false (nothing changed) when no node
  // lies ahead. A negative node index is reported and repaired to 0.
  static bool ReturnToForwardWaypoint(const Environment& env, const WorldView& view, Entity unit);
  // The lane walked backwards from the node behind the unit (nothing at node 0).
  static void RevertWaypointMovement(const Environment& env, const WorldView& view, Entity unit);
  // Leaves the lane: the walk counts as finished from the next tick on; true.
  static bool AbandonWaypoint(const WorldView& view, Entity unit);
};

}  // namespace VORN::Engine::Simulation::UnitAi
