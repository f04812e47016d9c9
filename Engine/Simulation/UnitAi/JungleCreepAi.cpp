/*
 * Runs units that hunt the ship from a guard post and units that stroll between random spots, and
 * finds the walkable points they need. ToJungleCreep sets up post, radii, state and target
 * together, so JungleCreepAttack can run straight afterwards. UpdateJungleCreep then alternates
 * between fighting in RandomAttack and walking home in ResetPosition. The two UpdateWander
 * routines reuse the same state names for another cycle: TryMoveToLocation is the walk,
 * RandomAttack the pause before the next spot is drawn. Random points come from a generator shared
 * through the environment, so the number and order of draws affect whatever draws next.
 */
#include "Engine/Simulation/UnitAi/JungleCreepAi.h"

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/UnitAi/DefenseArea.h"
#include "Engine/Simulation/UnitAi/UnitAiHelpers.h"
#include "math/FRandom.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation::UnitAi {

namespace {

using Common::FixedPointMath::FRandom;
using Common::FixedPointMath::FVector2;
using Movement::PathfindingWayPoints;
using Movement::WaypointsMoveState;

// Bounds the search, so a unit hemmed in on its lane costs at most ten path queries per call.
constexpr std::int32_t LaneSpotTries = 10;

// The wait of a tower-defence wanderer at each destination (scaled seconds).
FP TdWanderPeriod() noexcept { return FP::One; }

// The player's ship when it is in the world; the null entity otherwise.
Entity Ship(const Environment& env, const WorldView& view) {
  const Entity ship = env.Behaviors != nullptr ? env.Behaviors->ShipEntity() : Entity::Null();
  // The position is checked here because ToJungleCreep reads it without a further test.
  if (ship.IsNull() || !view.PositionData.HasComponent(ship)) return Entity::Null();
  return ship;
}

// A cooldown runs down to 0 and then a little below, never further.
void CountDown(FP& cooldown, FP dt) noexcept {
  // With 0.1 left and a step of 0.25 the value ends at -0.15 and stays there, which is why expiry
  // is tested with <= 0 and not with equality.
  if (cooldown > FP::Zero) cooldown -= dt;
}

FVector Ground(FVector v) noexcept { return FVector(v.x, FP::Zero, v.z); }
// The second component of a flat vector is the world's z.
FVector Flat(FVector2 v) noexcept { return FVector(v.x, FP::Zero, v.y); }

// A random point of the disc of radius `radius` around `center`, moved to the nearest walkable
// point; false when there is none (or nothing to ask).
bool RandomWalkablePointInDisc(const Environment& env, FVector center, FP radius, FVector& result) {
  if (env.SharedRandom == nullptr || env.Pathfinding == nullptr) return false;
  FRandom& random = *env.SharedRandom;
  const FP x = random.Next(-radius, radius);
  const FP z = random.Next(-radius, radius);
  // The draw covers a square, and points beyond the circle are pulled back onto its rim: with
  // radius 2, a draw of (2, 2) becomes about (1.41, 1.41). The rim is therefore hit more often
  // than an even spread would give.
  const FVector offset = FVector::ClampMagnitude(FVector(x, FP::Zero, z), radius);
  FVector walkable;
  // The query writes to a local, so a failed one leaves the caller's old destination as it was.
  if (!env.Pathfinding->PointQuery(center + offset, walkable)) return false;
  result = walkable;
  return true;
}

// The unit's foot point on the line of the lane segment it walks (its ground position without
// lane progress, or when the lane record does not hold the node).
FVector LaneFootPoint(const Environment& env, const WorldView& view, Entity unit) {
  const FVector base = Ground(view.PositionData[unit].Value);
  if (env.Movement == nullptr || !view.WaypointsData.HasComponent(unit)) return base;
  const Movement::WaypointsMoveComponent& lane = view.WaypointsData[unit];
  // At index 0 there is no node behind the unit, hence no segment to project onto.
  if (lane.WaypointsMoveState == WaypointsMoveState::Finished || lane.WaypointsNodeIndex <= 0) return base;
  const Data::Waypoints* route = env.Movement->Route(lane.WaypointsId);
  // The segment starts at the node before the index: a unit with WaypointsNodeIndex 3 is measured
  // against node 2. The bounds are tested below before that node is read.
  const auto node = static_cast<std::size_t>(lane.WaypointsNodeIndex - 1);
  if (route == nullptr || !route->RouteLeftEdge || !route->RouteRightEdge || node >= route->RouteLeftEdge->size() ||
      node >= route->RouteRightEdge->size() || node >= route->Orientations.size()) {
    return base;
  }
  const FVector lanePoint = Flat(Data::CalculateWaypointLerpPosition(*route, lane.WaypointsNodeIndex - 1, lane.Dispersal));
  const FVector orientation = Flat(route->Orientations[node]);
  // Only the part of the offset that runs along the lane is kept. With the lane point at the
  // origin, orientation (1, 0, 0) and the unit at (3, 0, 2), the foot point is (3, 0, 0).
  return lanePoint + FVector::Project(base - lanePoint, orientation);
}

}  // namespace

void JungleCreepAi::ToJungleCreep(const Environment& env, const ContextData& context, TdBehaviorComponent& behavior, Entity unit,
                                  FVector position, bool changeBehaviorType) {
  const WorldView& view = context.View();
  const Entity ship = Ship(env, view);
  FP reach;   // how far the area reaches from the post: to the ship, or as far as the unit sees
  FP margin;  // the ship's own size
  if (!ship.IsNull()) {
    // The unit must have a position here. The distance is taken from where it stands now, not from
    // `position`, which may be a different place.
    reach = FVector::Distance(view.PositionData[unit].Value, view.PositionData[ship].Value);
    margin = view.UnitStatsData.HasComponent(ship) ? view.UnitStatsData[ship].Radius() : FP::Zero;
  } else {
    reach = UnitAiHelpers::LongestDepWeaponScanRange(context.DataView, view, unit);
  }
  DefenseArea::SetDefenseAreaCenter(view, behavior, unit, position);
  behavior.EngageRadius = reach + margin;
  behavior.ResetRadius = reach;
  // The ship's size widens the fighting radii but not the reset radius: 8 away from a ship of
  // radius 1.5, the unit gets a DefenseRadius of 9.5 and a ResetRadius of 8.
  behavior.DefenseRadius = reach + margin;
  behavior.BehaviorState = BehaviorState::RandomAttack;
  // Null without a ship; JungleCreepAttack then finds nothing to fight and sends the unit home
  // once it is idle and the grace time is over.
  behavior.TargetEntity = ship;
  if (changeBehaviorType) behavior.TdBehaviorType = ::vorn::engine::proto::BehaviorComponent_BehaviorType_TD_JUNGLE_CREEP;
}

// Makes no search of its own: it works on the target it is given and falls back to the ship. A
// target picked here is attacked from the next call on.
void JungleCreepAi::JungleCreepAttack(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  const WorldView& view = context.View();
  const Entity target = behavior.TargetEntity;
  if (!TargetSearch::TargetIsAlive(view, target) || !TargetSearch::HasValidWeaponToAttack(context, unit, target, true)) {
    // Nothing to fight: back to the ship, or (with no ship) home once idle and the grace time
    // has run out.
    const Entity ship = Ship(env, view);
    if (!ship.IsNull()) {
      behavior.TargetEntity = ship;
    } else if (behavior.ResetCoolDown <= FP::Zero && UnitAiHelpers::UnitIsIdle(env, view, unit, target)) {
      behavior.BehaviorState = BehaviorState::ResetPosition;
      behavior.ResetCoolDown = BehaviorSystem::AiResetPeriod();
    }
    return;
  }
  // The unit is passed as its own target, which turns the area test into a check of its own
  // position.
  if (!DefenseArea::IsTargetInDefenseArea(context.DataView, view, behavior, unit, unit)) {
    // Strayed from its area: give up whatever it fights and walk home.
    behavior.TargetEntity = Entity::Null();
    behavior.BehaviorState = BehaviorState::ResetPosition;
    return;
  }
  // Separates the two reasons for an unreachable target: one outside the weapon's arc is dropped,
  // any other is walked toward.
  bool outOfArc = false;
  if (!UnitAiHelpers::TargetCannotBeReached(context, unit, target, outOfArc)) {
    UnitAiHelpers::StopMovement(view, unit);
    bool hasArc = false;
    const bool started = UnitAiHelpers::TryInitiateAttack(context, unit, target, true, false, false, hasArc);
    // Turning is left out when an attack has started or when the attempt reported an arc.
    if (!started && !hasArc) UnitAiHelpers::TurnTowardTarget(view, unit, target, true);
  } else if (outOfArc) {
    behavior.TargetEntity = Entity::Null();
  } else {
    const bool airborne = view.UnitStatsData.HasComponent(unit) && view.UnitStatsData[unit].IsAir();
    // A unit without stats counts as a ground unit here.
    TargetSearch::GoToTarget(context, behavior, unit, target, !airborne);
  }
}

void JungleCreepAi::UpdateJungleCreep(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  if (UnitAiHelpers::RemoveIfDead(env, context, unit)) return;
  CountDown(behavior.ResetCoolDown, context.ScaledDeltaTime);
  UnitAiHelpers::UpdateSearchCooldown(behavior, context.ScaledDeltaTime);
  switch (behavior.BehaviorState) {
    case BehaviorState::ResetPosition:
      // The order is renewed on each tick of this state, and any target is dropped along with it.
      // Once home, the creep re-enters RandomAttack, where the missing target is replaced by the
      // ship.
      DefenseArea::ReturnToDefenseCenter(context, behavior, unit, false);
      // Without a ship there is nothing to hunt: the creep stays home.
      if (DefenseArea::WithinResetRadius(context.View(), behavior, unit) && !Ship(env, context.View()).IsNull()) {
        behavior.BehaviorState = BehaviorState::RandomAttack;
      }
      break;
    case BehaviorState::RandomAttack:
      JungleCreepAttack(env, context, unit, behavior);
      break;
    default:
      break;
  }
}

void JungleCreepAi::UpdateWander(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  if (UnitAiHelpers::RemoveIfDead(env, context, unit)) return;
  const WorldView& view = context.View();
  switch (behavior.BehaviorState) {
    case BehaviorState::TryMoveToLocation:
      if (TargetSearch::UnitReachedTargetPosition(view, unit, behavior.TargetPosition, true)) {
        behavior.WanderChangeLocationCd = TdWanderPeriod();
        behavior.BehaviorState = BehaviorState::RandomAttack;
      } else {
        TargetSearch::GoToPosition(context, behavior.PathingParams, unit, behavior.TargetPosition, true);
        // A wandering unit is neither engaged by others nor treated as a fighter.
        behavior.Polymorph = true;
        behavior.NoEngaged = true;
      }
      break;
    case BehaviorState::RandomAttack:
      if (!UnitAiHelpers::UnitIsIdle(env, view, unit, behavior.TargetEntity)) break;
      if (behavior.WanderChangeLocationCd > FP::Zero) {
        // The pause runs only while the unit is idle. From 1.0 at a step of 0.25 it lasts four
        // ticks, and the fifth draws a new spot; if none is found, the cooldown stays spent and
        // the next idle tick tries again.
        behavior.WanderChangeLocationCd -= context.ScaledDeltaTime;
      } else if (FindRandomWalkableLocation(env, context, behavior, unit)) {
        behavior.BehaviorState = BehaviorState::TryMoveToLocation;
      }
      break;
    default:
      break;
  }
}

// The same cycle for units driven by a WanderBehavior, with the pause length taken from the
// component and no combat target or flags involved.
void JungleCreepAi::UpdateWander(const Environment& env, ContextData& context, Entity unit, WanderBehavior& behavior) {
  if (UnitAiHelpers::RemoveIfDead(env, context, unit)) return;
  const WorldView& view = context.View();
  switch (behavior.BehaviorState) {
    case BehaviorState::TryMoveToLocation:
      if (TargetSearch::UnitReachedTargetPosition(view, unit, behavior.TargetPosition, true)) {
        behavior.ChangeLocationCd = behavior.ChangeLocationPeriod;
        behavior.BehaviorState = BehaviorState::RandomAttack;
      } else {
        TargetSearch::GoToPosition(context, behavior.PathingParams, unit, behavior.TargetPosition, true);
      }
      break;
    case BehaviorState::RandomAttack:
      if (!UnitAiHelpers::UnitIsIdle(env, view, unit, Entity::Null())) break;
      if (behavior.ChangeLocationCd > FP::Zero) {
        behavior.ChangeLocationCd -= context.ScaledDeltaTime;
      } else if (FindRandomWalkableLocation(env, context, behavior, unit)) {
        behavior.BehaviorState = BehaviorState::TryMoveToLocation;
      }
      break;
    default:
      break;
  }
}

bool JungleCreepAi::FindRandomWalkableLocation(const Environment& env, ContextData&, TdBehaviorComponent& behavior, Entity) {
  // The strolling area is the same circle that guarding uses, so moving the defence centre moves
  // the stroll too.
  return RandomWalkablePointInDisc(env, behavior.DefenseAreaCenter, behavior.DefenseRadius, behavior.TargetPosition);
}

bool JungleCreepAi::FindRandomWalkableLocation(const Environment& env, ContextData&, WanderBehavior& behavior, Entity) {
  return RandomWalkablePointInDisc(env, behavior.WanderCenter, behavior.WanderRadius, behavior.TargetPosition);
}

bool JungleCreepAi::FindRandomWalkableLocation(const Environment& env, ContextData& context, Entity unit, FVector& position) {
  const WorldView& view = context.View();
  const FVector base = LaneFootPoint(env, view, unit);
  // Set before the first exit, so the caller holds a usable foot point whenever the result is
  // false.
  position = base;
  if (env.SharedRandom == nullptr || env.Pathfinding == nullptr) return false;
  FRandom& random = *env.SharedRandom;
  const FP half = FP::Half;
  // The path query fills the unit's corner list, as a walk there would.
  const bool hasCorners = env.Manager != nullptr && env.Manager->HasComponent<PathfindingWayPoints>(unit);
  std::vector<FVector> corners;
  for (std::int32_t i = 0; i < LaneSpotTries; ++i) {
    // Each try uses up two draws, even when its spot is rejected. The offsets fill a square, so a
    // corner spot can lie about 0.71 from the foot point.
    const FP x = random.Next(-half, half);
    const FP z = random.Next(-half, half);
    const FVector candidate = base + FVector(x, FP::Zero, z);
    // Start and goal are the same point, so the query tells whether that spot itself can be walked
    // on.
    const bool walkable = hasCorners ? env.Pathfinding->PathQuery(candidate, candidate, env.Manager->GetBuffer<PathfindingWayPoints>(unit))
                                     : env.Pathfinding->PathQuery(candidate, candidate, corners);
    if (!walkable) continue;
    const FP height = view.MovementData.HasComponent(unit) ? view.MovementData[unit].Height : FP::Zero;
    // The height is added after the test, which works on the ground; since the foot point has y 0,
    // the result's y is exactly the movement height.
    position = candidate + FVector(FP::Zero, height, FP::Zero);
    return true;
  }
  return false;
}

}  // namespace VORN::Engine::Simulation::UnitAi
