/*
 * Runs one update of a creep that walks a lane, as a chain of cases in which the first match
 * usually ends the update: death, a missing lane, polymorph or fear, a fight, the way back to the
 * lane, the lane's end, then the ship and other targets. The behaviour component carries the
 * target, the search cooldown and the effect flags from one update to the next, so a case often
 * only sets state that a later update acts on. Lane and movement components are copied, changed
 * and written back whole, which makes the order of helper calls around those copies matter.
 */
#include "Engine/Simulation/UnitAi/CreepAi.h"

#include <algorithm>
#include <memory>
#include <string>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Data/UnitSchemaNames.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/UnitAi/JungleCreepAi.h"
#include "Engine/Simulation/UnitAi/UnitAiHelpers.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/analytics/EventLogger.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation::UnitAi {

namespace {

using Common::FixedPointMath::FVector2;
using Movement::MoveType;
using Movement::WaypointsMoveState;
using H = UnitAiHelpers;

// The ground plane is x and z, so the y of an FVector2 holds a world z: (3, 5) becomes (3, 0, 5),
// and GroundOf drops the height again.
FVector Flat(FVector2 v) noexcept { return FVector(v.x, FP::Zero, v.y); }
FVector2 GroundOf(FVector v) noexcept { return FVector2(v.x, v.z); }

// Whether Sqrt(distanceSq) - shipRadius <= reach. A root lies below 2^48 (raw), so while the
// radius and the reach stay within 2^62 neither the difference nor reach + shipRadius wraps,
// and the test is Sqrt(distanceSq) <= reach + shipRadius, decided without the root.
bool ShipWithinReach(FP distanceSq, FP shipRadius, FP reach) noexcept {
  constexpr std::int64_t limit = std::int64_t{1} << 62;
  const std::int64_t r = shipRadius.RawValue(), l = reach.RawValue();
  if (r > -limit && r < limit && l > -limit && l < limit) return FP::SqrtAtMost(distanceSq, FP::FromRaw(l + r));
  // Beyond those bounds l + r could wrap and turn the answer around, so the root is taken and the
  // subtraction done as written.
  return FP::Sqrt(distanceSq) - shipRadius <= reach;
}

// The player's ship when it is in the world; the null entity otherwise.
Entity Ship(const Environment& env, const WorldView& view) {
  const Entity ship = env.Behaviors != nullptr ? env.Behaviors->ShipEntity() : Entity::Null();
  if (ship.IsNull() || !view.PositionData.HasComponent(ship)) return Entity::Null();
  return ship;
}

// Whether the unit holds the global tag `name`, whose id `cache` keeps for the tick.
bool HasTag(const Environment& env, const ContextData& context, Entity unit, const char* name, Components::TagIdCache& cache) {
  if (env.Tags == nullptr) return false;
  const std::int32_t id = env.Tags->GetGlobalTagId(name, cache);
  // An id of -1 means the name has no tag, which counts as not held.
  return id != -1 && TagSystem::GetGlobalTagCount(context.View(), unit, id) > 0;
}

// The name of the unit's type for messages (empty when the level is not at hand).
std::string UnitTypeName(const Environment& env, const WorldView& view, Entity unit) {
  if (env.Behaviors == nullptr || !view.UnitData.HasComponent(unit)) return {};
  const Platform::Ecs::ComponentSystemBase& frame = *env.Behaviors;
  const auto* shared = frame.World().GetExistingSystem<SharedDataSystem>();
  if (shared == nullptr || !shared->SharedData()) return {};
  const auto level = std::static_pointer_cast<const SharedData>(shared->SharedData());
  if (!level->UnitTypeData) return {};
  const Data::UnitInfo* info = level->UnitTypeData->Get(view.UnitData[unit].Info.TypeId);
  return info != nullptr ? info->Name : std::string();
}

// The route of the unit's lane when it holds node `node`.
const Data::Waypoints* RouteWithNode(const Environment& env, const Movement::WaypointsMoveComponent& lane, std::int32_t node) {
  // The negative test has to precede the cast to size_t below, which would turn -1 into a huge
  // index.
  if (env.Movement == nullptr || node < 0) return nullptr;
  const Data::Waypoints* route = env.Movement->Route(lane.WaypointsId);
  if (route == nullptr || !route->RouteLeftEdge || !route->RouteRightEdge) return nullptr;
  const auto n = static_cast<std::size_t>(node);
  if (n >= route->RouteLeftEdge->size() || n >= route->RouteRightEdge->size()) return nullptr;
  return route;
}

// A random walkable spot near the lane, walked to in a straight line.
void WalkToRandomSpot(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  FVector point;
  // With no spot found the current movement stays as it is. The caller does not learn of it and
  // tries again when its timer next runs out.
  if (!JungleCreepAi::FindRandomWalkableLocation(env, context, unit, point)) return;
  TargetSearch::GoToPosition(context, behavior.PathingParams, unit, point, false);
}

// Attacks with the dependent weapons; a unit none of whose weapons started and none has an arc
// turns toward the target instead.
void AttackOrTurn(ContextData& context, Entity unit, Entity target) {
  bool hasArc = false;
  // hasArc is filled in by the attack attempt, so it may only be read after that call; the order
  // of the && operands guarantees this.
  if (!H::TryInitiateAttack(context, unit, target, true, false, false, hasArc) && !hasArc)
    H::TurnTowardTarget(context.View(), unit, target, true);
}

}  // namespace

// `aggressive` decides whether the creep looks for targets and keeps on them. Without it the creep
// still fights back when engaged and still leaves the lane for the ship.
void CreepAi::UpdateTdCreep(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior, bool aggressive) {
  const WorldView& view = context.View();
  if (H::RemoveIfDead(env, context, unit)) return;
  if (!view.PositionData.HasComponent(unit)) return;
  if (!H::HasWaypoint(view, unit)) {
    Platform::Log::Warning("Unit <" + UnitTypeName(env, view, unit) + "> has no waypoint " + "assigned as <" +
                           Data::BehaviorTypeName(behavior.TdBehaviorType) + ">. Converted to TdJungleCreep.");
    // The creep's present position becomes its post, as there is no lane to take one from.
    JungleCreepAi::ToJungleCreep(env, context, behavior, unit, view.PositionData[unit].Value, true);
    return;
  }
  // Counted down before the effects are handled, so the cooldown also runs while the creep is
  // polymorphed or afraid.
  H::UpdateSearchCooldown(behavior, context.ScaledDeltaTime);
  // True also on the update in which an effect ends; fighting and searching start again with the
  // following one.
  if (HandleTagBehavior(env, context, unit, behavior)) return;
  const bool finished = H::IsWaypointFinished(view, unit);
  const Entity target = behavior.TargetEntity;
  const bool targetAlive = H::TargetIsAlive(view, target);
  if (!target.IsNull() && !targetAlive) {
    H::DisEngage(context, behavior, unit, false);
    return;
  }

  // Held by the unit that engaged it: fight back where it stands.
  if (H::IsEngaged(behavior)) {
    if (!finished) H::PauseWaypointMovement(view, unit);
    // A target that died has already ended the update above, so this catches an engaged creep
    // whose target is null.
    if (!targetAlive) {
      H::DisEngage(context, behavior, unit, false);
      return;
    }
    AttackOrTurn(context, unit, target);
    H::StopMovement(view, unit);
    return;
  }

  // An aggressive creep pursues its target while one of its weapons can reach it.
  if (aggressive && targetAlive) {
    bool outOfArc = false;
    const bool cannot = H::TargetCannotBeReached(context, unit, target, outOfArc);
    // Any one of these drops the target: it cannot be reached, it lies outside the weapons' arc,
    // or a new search is forced.
    if (cannot || outOfArc || H::ForceRescan(behavior.ForceRescanParams)) {
      H::DisEngage(context, behavior, unit, false);
      return;
    }
    AttackOrTurn(context, unit, target);
    return;
  }

  // After a fight: back to the lane ahead.
  if (H::IsDisEngaged(behavior)) {
    // Cleared before the test for a finished lane, so that a creep without a lane to return to
    // gets past this case on its next update.
    H::ClearEngage(behavior);
    if (finished) return;
    ReturnToForwardWaypoint(env, view, unit);
    H::ResumeWaypointMovement(view, unit);
    return;
  }

  const Entity ship = Ship(env, view);
  const FVector position = view.PositionData[unit].Value;
  // Also reached by a creep that AbandonWaypoint took off the lane in an earlier update, since
  // that marks its lane as finished.
  if (finished) {
    // A guard posted part of the way toward the ship, which it attacks.
    FVector post = position;
    // The post lies a fraction of the way to the ship: with a fraction of 0.5, a creep at x = 10
    // and a ship at x = 20, it is x = 15. Without a ship it is the creep's own position.
    if (!ship.IsNull()) post = post + (view.PositionData[ship].Value - post) * EndOfLaneApproach();
    JungleCreepAi::ToJungleCreep(env, context, behavior, unit, post, false);
    // Set after the conversion and before the attack call, so that the attack starts with the ship
    // as target.
    if (!ship.IsNull() && behavior.TargetEntity != ship) behavior.TargetEntity = ship;
    JungleCreepAi::JungleCreepAttack(env, context, unit, behavior);
    return;
  }

  // On the lane. The ship within the reach of its weapons: the creep leaves the lane for it.
  const FVector2 ground = GroundOf(position);
  if (!ship.IsNull() && behavior.SearchCoolDown <= FP::Zero) {
    const FP shipRadius = view.UnitStatsData.HasComponent(ship) ? view.UnitStatsData[ship].Radius() : FP::Zero;
    const FP distanceSq = FVector2::DistanceSquared(GroundOf(view.PositionData[ship].Value), ground);
    // Measured to the ship's edge on the ground plane: at distance 10 with a ship radius of 2, a
    // reach of 8 is just enough.
    if (ShipWithinReach(distanceSq, shipRadius, H::LongestDepWeaponScanRange(context, unit))) {
      AbandonWaypoint(view, unit);
      behavior.SearchCoolDown = H::SearchPeriod();
      return;
    }
  }
  H::ResumeWaypointMovement(view, unit);
  // For an aggressive creep the ship test and this search share one cooldown, so both run in the
  // same update and then wait a full period.
  if (!aggressive || behavior.SearchCoolDown > FP::Zero) return;
  // The lane was resumed just above, so a successful search has to pause it again for the creep to
  // stand and fight.
  if (H::DependentWeaponsSearch(context, behavior, unit, ground)) H::PauseWaypointMovement(view, unit);
  behavior.SearchCoolDown = H::SearchPeriod();
}

// Returns true when an effect used up the update. The Polymorph and Fear flags remember the
// previous update, and comparing them with the tags shows when an effect starts or ends, so that
// work is done once. Polymorph is tested first and outranks fear.
bool CreepAi::HandleTagBehavior(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  const WorldView& view = context.View();
  if (HasTag(env, context, unit, BehaviorSystem::PolymorphTagName, context.PolymorphTag)) {
    behavior.WanderChangeLocationCd -= context.ScaledDeltaTime;
    if (behavior.Polymorph) {
      if (behavior.WanderChangeLocationCd > FP::Zero) return true;
      // Zero counts as run out: with a period of 2 and steps of 0.5, a new spot is chosen on every
      // fourth update.
      behavior.WanderChangeLocationCd = PolymorphPeriod();
      WalkToRandomSpot(env, context, unit, behavior);
      return true;
    }
    // Just polymorphed: out of every fight, off the lane, roaming.
    behavior.Polymorph = true;
    behavior.NoEngaged = true;
    H::DisEngage(context, behavior, unit, true);
    // Follows DisEngage so that no disengaged state is left over for UpdateTdCreep to act on once
    // the effect has ended.
    H::ClearEngage(behavior);
    H::StopMovement(view, unit);
    H::PauseWaypointMovement(view, unit);
    // Ordered last, so that the stop and the pause above cannot cancel the new walk.
    WalkToRandomSpot(env, context, unit, behavior);
    return true;
  }
  if (behavior.Polymorph) {
    // The polymorph ended (and with it any fear).
    ReturnToForwardWaypoint(env, view, unit);
    behavior.Polymorph = false;
    behavior.NoEngaged = false;
    // If the fear tag is still held, the next update sees a fresh fear and turns the creep round
    // again.
    behavior.Fear = false;
    behavior.WanderChangeLocationCd = PolymorphPeriod();
    return true;
  }
  if (!HasTag(env, context, unit, BehaviorSystem::FearTagName, context.FearTag)) {
    if (!behavior.Fear) return false;
    ReturnToForwardWaypoint(env, view, unit);
    behavior.Fear = false;
    behavior.NoEngaged = false;
    return true;
  }
  if (!behavior.Fear) {
    // Just feared: out of every fight, walking the lane backwards.
    RevertWaypointMovement(env, view, unit);
    behavior.Fear = true;
    behavior.NoEngaged = true;
    H::DisEngage(context, behavior, unit, true);
    H::ClearEngage(behavior);
  }
  return true;
}

// Aims the creep at the node before its current one, at the same dispersal across the lane: with
// index 3 it heads for node 2. The index itself is not changed here.
void CreepAi::RevertWaypointMovement(const Environment& env, const WorldView& view, Entity unit) {
  H::ResumeWaypointMovement(view, unit);
  if (!view.WaypointsData.HasComponent(unit) || !view.MovementData.HasComponent(unit)) return;
  // Copied after the resume, because writing back an older copy would undo whatever the resume
  // stored.
  Movement::WaypointsMoveComponent lane = view.WaypointsData[unit];
  // Node 0 has none before it, so the creep is merely resumed and its direction stays as it was.
  if (lane.WaypointsNodeIndex < 1) return;
  const std::int32_t node = lane.WaypointsNodeIndex - 1;
  const Data::Waypoints* route = RouteWithNode(env, lane, node);
  if (route == nullptr) return;
  const FVector point = Flat(Data::CalculateWaypointLerpPosition(*route, node, lane.Dispersal));
  lane.Backwards = true;
  Movement::MovementComponent movement = view.MovementData[unit];
  movement.TargetPosition = point;
  movement.Destination = point;
  movement.ReachDestination = false;
  view.WaypointsData.SetComponent(unit, lane);
  view.MovementData.SetComponent(unit, movement);
}

// Puts the creep back on its lane at the first node, from its current index on, that lies ahead of
// it. On a lane along +x with nodes at 0, 10 and 20, a creep at 12 with index 1 skips the node at
// 10 and gets index 2. Returns false, with the movement untouched, when there is no such node.
bool CreepAi::ReturnToForwardWaypoint(const Environment& env, const WorldView& view, Entity unit) {
  if (!view.WaypointsData.HasComponent(unit) || !view.MovementData.HasComponent(unit) || !view.PositionData.HasComponent(unit)) return false;
  Movement::WaypointsMoveComponent lane = view.WaypointsData[unit];
  if (lane.WaypointsId == 0) return false;
  if (lane.WaypointsNodeIndex < 0) {
    Platform::EventLogger::LogEvent("Application Error", {{"type", std::string("ReturnToForwardWaypoint Negative Index")},
                                                          {"intValue", static_cast<std::int64_t>(lane.WaypointsNodeIndex)}});
    // The repaired index is stored although this call fails, so the next call can search from node
    // 0.
    lane.WaypointsNodeIndex = 0;
    view.WaypointsData.SetComponent(unit, lane);
    return false;
  }
  // Node 0 only proves that both edges hold something; `count`, the shorter edge, bounds the
  // search.
  const Data::Waypoints* route = RouteWithNode(env, lane, 0);
  if (route == nullptr) return false;
  const auto count = static_cast<std::int32_t>(std::min(route->RouteLeftEdge->size(), route->RouteRightEdge->size()));
  const FVector2 ground = GroundOf(view.PositionData[unit].Value);
  for (std::int32_t i = lane.WaypointsNodeIndex; i < count; ++i) {
    const FVector2 point = Data::CalculateWaypointLerpPosition(*route, i, lane.Dispersal);
    const FVector2 direction = (point - ground).normalized();
    // Orientation i - 1 belongs to node i; node 0 borrows the first one.
    const auto o = static_cast<std::size_t>(std::max(0, i - 1));
    if (o >= route->Orientations.size()) break;
    // A node behind the creep or exactly abreast of it counts as passed.
    if (FVector2::Dot(direction, route->Orientations[o]) <= FP::Zero) continue;
    // The first node ahead along the lane.
    Movement::MovementComponent movement = view.MovementData[unit];
    // Set along with the target, since the creep may come from another kind of movement, such as
    // roaming while polymorphed.
    movement.MoveType = MoveType::Waypoints;
    movement.SetTargetPosition(Flat(point));
    lane.WaypointsNodeIndex = i;
    lane.Backwards = false;
    // Measured anew from the chosen node, as skipped nodes no longer count toward the way left.
    lane.RemainingNodeDistance = MoveSystem::CalculateRouteLength(lane.Dispersal, std::max(0, i), *route);
    view.MovementData.SetComponent(unit, movement);
    view.WaypointsData.SetComponent(unit, lane);
    return true;
  }
  return false;
}

// Stops the creep and marks its lane as finished, which leads a later UpdateTdCreep to turn it
// into a jungle creep. The components are handled separately, so a unit with just one of them is
// still updated, and the result is true in either case.
bool CreepAi::AbandonWaypoint(const WorldView& view, Entity unit) {
  if (view.MovementData.HasComponent(unit)) {
    Movement::MovementComponent movement = view.MovementData[unit];
    movement.MoveType = MoveType::Idle;
    movement.ReachDestination = true;
    view.MovementData.SetComponent(unit, movement);
  }
  if (view.WaypointsData.HasComponent(unit)) {
    Movement::WaypointsMoveComponent lane = view.WaypointsData[unit];
    lane.WaypointsMoveState = WaypointsMoveState::Finished;
    view.WaypointsData.SetComponent(unit, lane);
  }
  return true;
}

}  // namespace VORN::Engine::Simulation::UnitAi
