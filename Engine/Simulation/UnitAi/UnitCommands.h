#pragma once
// UnitCommands: what the routines of player-controllable units share when they carry out orders:
// the ordered cast (walk into range, turn into the arc, or give up), one joystick step, the
// walk-up point next to a unit, the cancel and busy tests of move orders, the lane step of a
// unit that walks a lane, following another unit, and handing a new rally point to the unit's
// children.
//
// All of it runs inside one unit's behaviour update of one tick and reads the world through the
// context's world view (the children links through the environment's entity manager).

#include <cstdint>

#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct UnitCommands {
  // The actor events of a received order (presentation feedback of the local player's input).
  static constexpr std::int32_t UnitMoveCommandReceived = 16;
  static constexpr std::int32_t UnitAttackCommandReceived = 17;

  // The largest FP value: a reset cooldown that never runs out on its own.
  static FP NeverCoolDown() noexcept { return FP::FromRaw(FP::MAX_VALUE); }

  // One try of the ordered cast in `cast`: true when the attempt is over (the cast started or was
  // refused for good; `cast` is then cleared and `state` says what the unit does next), false
  // while the unit still waits (busy, suppressed), walks into range or turns into the arc.
  static bool CastAbilityUpdate(ContextData& context, Entity unit, CastAbilityParams& cast, PathingParams& pathing, BehaviorState& state,
                                CheckAbilityResult& result);
  // One joystick step along `direction` (x, z on the ground): the unit's movement becomes a
  // directional move and `targetPosition` the point one tick's travel ahead.
  static void DirectionalMove(ContextData& context, Entity unit, FVector2 direction, FVector& targetPosition);
  // The unit within `radius` of `center` on the ground plane.
  static bool IsUnitInArea(const WorldView& view, Entity unit, FVector center, FP radius);

  static void UpdateResetCooldown(GenericControllableUnitBehavior& behavior, FP scaledDeltaTime) noexcept;
  static void UpdateSearchCooldown(GenericControllableUnitBehavior& behavior, FP scaledDeltaTime) noexcept;
  static void UpdateResetCooldown(TdBehaviorComponent& behavior, FP scaledDeltaTime) noexcept;

  // The point from which the unit touches `target`: the way to it shortened by both radii and
  // FP.Epsilon (for bodies that overlap, the point that backs off until they are that far apart).
  static FVector WalkUpGoal(const WorldView& view, Entity unit, Entity target);
  // Movement requests of ordered walks look for a path unless the unit flies.
  static bool PathFinding(const WorldView& view, Entity unit);
  // The unit's swings stop (independent weapons too; weapons that fire while moving go on).
  static void CancelAttacks(const ContextData& context, Entity unit);
  // The unit's casts stop (abilities cast while moving go on).
  static void CancelCasts(const ContextData& context, Entity unit);
  // A manual cast holds the unit (abilities cast while moving not counted).
  static bool BusyCasting(const ContextData& context, Entity unit);
  static FVector PositionOf(const WorldView& view, Entity unit);

  // The lane point the unit walks to when its lane walk is about to start: between the route's
  // edges at the current node (clamped to the route) by the unit's dispersal, at height 0. False
  // when the unit's route has no nodes.
  static bool StartingLanePoint(const ContextData& context, Entity unit, FVector& point);
  // The start of a lane walk: go to the lane point, or resume the walk once standing on it. True
  // when the lane is in that starting state (the step is then done, also for a lane without nodes).
  static bool StartLaneWalk(ContextData& context, Entity unit, PathingParams& pathing);

  // One step of following `follow.Target`: walk (straight) to its position plus the offset when
  // farther than the follow distance. False when the followed unit is dead or gone (the caller
  // then returns to guarding; the target is cleared here).
  static bool FollowStep(ContextData& context, Entity unit, FollowUnitParams& follow, PathingParams& pathing);
};

}  // namespace VORN::Engine::Simulation::UnitAi
