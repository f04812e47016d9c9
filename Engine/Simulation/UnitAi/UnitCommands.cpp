/*
 * Carries out single steps of a unit's orders, each called again on later ticks until the order is
 * done. A step reads the unit's components through the world view, then either asks for a walk
 * through TargetSearch::GoToPosition or changes the movement directly. Progress is kept in the
 * caller's cast, pathing and follow records, and the return value tells the caller whether the
 * step still holds the unit.
 */
#include "Engine/Simulation/UnitAi/UnitCommands.h"

#include <algorithm>

#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/Combat/TurningSystem.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/UnitAi/UnitAiHelpers.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation::UnitAi {

namespace {

FP GroundDistanceSq(FVector a, FVector b) noexcept { return WeaponSystemExtension::GroundDistanceSq(a, b); }

// An ability the unit does not own counts as one that needs standing still, so the cast step then
// stops the unit.
bool AbilityCanCastWhileMoving(const WorldView& view, Entity unit, std::int32_t abilityId) {
  if (!view.AbilityBufferData.HasBuffer(unit)) return false;
  const auto abilities = view.AbilityBufferData[unit];
  for (std::int32_t i = 0; i < abilities.Length(); ++i)
    if (abilities[i].Id == abilityId) return abilities[i].CanCastWhileMoving;
  return false;
}

// A unit without a movement component counts as idle; that test must come first because it guards
// the lookup after it.
bool Idle(const WorldView& view, Entity unit) {
  return !view.MovementData.HasComponent(unit) || view.MovementData[unit].MoveType == Movement::MoveType::Idle;
}

}  // namespace

bool UnitCommands::CastAbilityUpdate(ContextData& context, Entity unit, CastAbilityParams& cast, PathingParams& pathing,
                                     BehaviorState& state, CheckAbilityResult& result) {
  const WorldView& view = context.View();
  // Without an ability system every start is refused (a final answer, not a wait).
  result = context.TryStartAbilityHandle
               ? static_cast<CheckAbilityResult>(
                     context.TryStartAbilityHandle(cast.CastingAbilityId, unit, cast.CastingAbilityTarget, false, false))
               : CheckAbilityResult::FilterFailed;
  // An entity target is located afresh on each try, so a unit walking into range follows a target
  // that moves. Without an entity manager only the stored location can be used.
  const FVector location =
      view.EntityManager != nullptr ? cast.CastingAbilityTarget.GetLocation(*view.EntityManager) : cast.CastingAbilityTarget.Location;
  switch (result) {
    // The order stays in `cast` and neither movement nor state is touched, so the same cast is
    // simply tried again on the next call.
    case CheckAbilityResult::AbilityIsBusy:
    case CheckAbilityResult::AbilitySuppressed:
      return false;
    case CheckAbilityResult::OutOfRange:
      TargetSearch::GoToPosition(context, pathing, unit, location, PathFinding(view, unit));
      return false;
    case CheckAbilityResult::OutOfArc:
      UnitAiHelpers::StopMovement(view, unit);
      BehaviorTurning::TurnTowardTargetPosition(view, unit, location, true);
      return false;
    default:
      break;
  }
  // Reached both by a cast that started and by one refused for good. The unit keeps its walk only
  // if it is moving and the ability allows casting on the move; in every other case it is halted
  // and goes over to RandomAttack.
  if (Idle(view, unit) || !AbilityCanCastWhileMoving(view, unit, cast.CastingAbilityId)) {
    UnitAiHelpers::StopMovement(view, unit);
    state = BehaviorState::RandomAttack;
  } else {
    state = BehaviorState::TryMoveToLocation;
  }
  // Cleared last, because the choice above still reads the ability id from it.
  cast = CastAbilityParams{};
  return true;
}

void UnitCommands::DirectionalMove(ContextData& context, Entity unit, FVector2 direction, FVector& targetPosition) {
  const WorldView& view = context.View();
  if (!view.MovementData.HasComponent(unit)) return;
  const FVector d(direction.x, FP::Zero, direction.y);
  Movement::MovementComponent movement = view.MovementData[unit];
  // The direction is normalized, so its length does not change the step: at speed 4 and a tick of
  // 0.05 the point lies 0.2 ahead. A unit without movement has returned earlier and leaves
  // `targetPosition` as it was.
  targetPosition = PositionOf(view, unit) + d.normalized() * movement.ModifiedMoveSpeed() * context.ScaledDeltaTime;
  movement.MoveType = Movement::MoveType::Directional;
  movement.Direction = d;
  view.MovementData.SetComponent(unit, movement);
}

// Compares squares to spare the root; a unit exactly on the edge is inside. With offsets 3 and 4
// and radius 5 the test is 25 <= 25.
bool UnitCommands::IsUnitInArea(const WorldView& view, Entity unit, FVector center, FP radius) {
  return view.PositionData.HasComponent(unit) && GroundDistanceSq(view.PositionData[unit].Value, center) <= radius * radius;
}

// The last step may overshoot: 0.1 left and a tick of 0.25 give -0.15, where the value then rests.
// Test for "not above zero", never for equality with zero.
void UnitCommands::UpdateResetCooldown(GenericControllableUnitBehavior& behavior, FP scaledDeltaTime) noexcept {
  if (behavior.ResetCoolDown > FP::Zero) behavior.ResetCoolDown -= scaledDeltaTime;
}

void UnitCommands::UpdateSearchCooldown(GenericControllableUnitBehavior& behavior, FP scaledDeltaTime) noexcept {
  if (behavior.SearchCoolDown > FP::Zero) behavior.SearchCoolDown -= scaledDeltaTime;
}

void UnitCommands::UpdateResetCooldown(TdBehaviorComponent& behavior, FP scaledDeltaTime) noexcept {
  if (behavior.ResetCoolDown > FP::Zero) behavior.ResetCoolDown -= scaledDeltaTime;
}

// Falls back to the origin when the unit has no position; the goals computed from it do not notice
// the difference.
FVector UnitCommands::PositionOf(const WorldView& view, Entity unit) {
  return view.PositionData.HasComponent(unit) ? view.PositionData[unit].Value : FVector::zero();
}

FVector UnitCommands::WalkUpGoal(const WorldView& view, Entity unit, Entity target) {
  const FVector from = PositionOf(view, unit);
  const FVector to = PositionOf(view, target);
  const FP unitRadius = view.UnitStatsData.HasComponent(unit) ? view.UnitStatsData[unit].Radius() : FP::Zero;
  const FP targetRadius = view.UnitStatsData.HasComponent(target) ? view.UnitStatsData[target].Radius() : FP::Zero;
  const FVector way = to - from;
  // With the target 10 away and radii 1 and 2, the goal lies just under 7 along the way. A unit
  // without stats counts with radius 0.
  return from + FVector::ClampMagnitude(way, way.magnitude() - unitRadius - targetRadius - FP::Epsilon);
}

// A unit without stats is treated as a ground unit and gets a path search.
bool UnitCommands::PathFinding(const WorldView& view, Entity unit) {
  return !(view.UnitStatsData.HasComponent(unit) && view.UnitStatsData[unit].IsAir());
}

void UnitCommands::CancelAttacks(const ContextData& context, Entity unit) {
  WeaponSystem::CancelWeaponAttack(context.DataView, context.View(), unit, false, true);
}

void UnitCommands::CancelCasts(const ContextData& context, Entity unit) {
  // The lookups write through a const view; the ability system's form takes it as mutable.
  AbilitySystem::CancelAbilities(const_cast<WorldView&>(context.View()), unit, true);
}

bool UnitCommands::BusyCasting(const ContextData& context, Entity unit) {
  return AbilitySystem::IsManualAbilityCasting(context.View(), unit, true);
}

bool UnitCommands::StartingLanePoint(const ContextData& context, Entity unit, FVector& point) {
  const WorldView& view = context.View();
  if (!view.WaypointsData.HasComponent(unit)) return false;
  const Movement::WaypointsMoveComponent lane = view.WaypointsData[unit];
  const Data::WaypointsBlob* route =
      Data::DataView::Item<Data::WaypointsBlob>(context.DataView.WaypointBlobAssetReference, lane.WaypointsId);
  if (route == nullptr) return false;
  // The interpolation needs a left and a right point for the same node, so the shorter edge sets
  // the count. The empty case must leave before the clamp, whose upper bound would otherwise be
  // -1. With 5 nodes, index 7 becomes 4.
  const std::int32_t count = std::min(route->RouteLeftEdge.Length(), route->RouteRightEdge.Length());
  if (count <= 0) return false;
  const std::int32_t node = std::clamp(lane.WaypointsNodeIndex, 0, count - 1);
  const FVector2 ground = route->CalculateWaypointLerpPosition(node, lane.Dispersal);
  point = FVector(ground.x, FP::Zero, ground.y);
  return true;
}

bool UnitCommands::StartLaneWalk(ContextData& context, Entity unit, PathingParams& pathing) {
  const WorldView& view = context.View();
  if (!view.WaypointsData.HasComponent(unit) || view.WaypointsData[unit].WaypointsMoveState != Movement::WaypointsMoveState::StartMoving)
    return false;
  FVector point;
  // A lane without nodes has no point to walk to (the lane movement never starts one).
  if (!StartingLanePoint(context, unit, point)) return true;
  // The walk to the lane point asks for no path search. The lane state is left alone until the
  // unit stands on the point, so later ticks come back here and finally resume the lane.
  if (TargetSearch::UnitReachedTargetPosition(view, unit, point, true))
    UnitAiHelpers::ResumeWaypointMovement(view, unit);
  else
    TargetSearch::GoToPosition(context, pathing, unit, point, false);
  return true;
}

bool UnitCommands::FollowStep(ContextData& context, Entity unit, FollowUnitParams& follow, PathingParams& pathing) {
  const WorldView& view = context.View();
  if (!TargetSearch::TargetIsAlive(view, follow.Target)) {
    follow.Target = Entity::Null();
    return false;
  }
  const FVector goal = PositionOf(view, follow.Target) + follow.OffSet;
  // The limit is already squared: 9 means a distance of 3. Within it no new walk is requested, yet
  // the step still returns true because following goes on.
  if (GroundDistanceSq(PositionOf(view, unit), goal) > follow.MaxFollowDistanceSqr)
    TargetSearch::GoToPosition(context, pathing, unit, goal, false);
  return true;
}

}  // namespace VORN::Engine::Simulation::UnitAi
