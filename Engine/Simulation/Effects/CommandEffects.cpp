/*
 * Applies the effects that move units or give them orders: teleports, routes, rally points, stops,
 * abilities, commands and disengaging. The effect execution calls the handler registered for an
 * effect's kind, which first resolves the units and positions the definition names and returns the
 * lookup's own result when a required one fails. It then writes components through the entity
 * manager, or hands the work to the services or the direct state actions. Components are read as
 * copies, so a change takes effect when the copy is written back. The services must be set before
 * a handler that uses them runs.
 */
#include "Engine/Simulation/Effects/CommandEffects.h"

#include "Engine/Data/Catalogs/EffectProtoExtensions.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Effects/EffectKindSupport.h"
#include "Engine/Simulation/Grid/AreaSearch.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using namespace Components;
using Data::EffectProtoExtensions;
using Data::EffectType;
using EffectKinds::Bind;
using EffectKinds::DefinitionOf;
using EffectKinds::HorizontalLookRotation;
using Movement::MovementComponent;
using Movement::WaypointsMoveComponent;

// Drops the height, for places that are stored as points on the ground plane.
FVector Ground(FVector v) { return FVector(v.x, FP::Zero, v.z); }

}  // namespace

std::vector<Entity> CommandEffectServices::Troops(const EntityManager& manager, Entity parent) { return EffectKinds::TroopsOf(manager, parent); }

CommandEffects::CommandEffects(EffectExecution& effects, DirectStateActions& direct) : m_effects(effects), m_direct(direct) {}

// The kind and the record class in the handler's signature must belong together, as SetWaypoints
// does with Data::EffectSetWaypoints.
void CommandEffects::InstallHandlers() {
  m_effects.SetKindHandler(EffectType::Teleport, Bind(this, &CommandEffects::ApplyEffectTeleport));
  m_effects.SetKindHandler(EffectType::TeleportAlongWaypoint, Bind(this, &CommandEffects::ApplyEffectTeleportAlongWaypoint));
  m_effects.SetKindHandler(EffectType::SetWaypoints, Bind(this, &CommandEffects::ApplyEffectSetWaypoints));
  m_effects.SetKindHandler(EffectType::SetRallyPoint, Bind(this, &CommandEffects::ApplyEffectSetRallyPoint));
  m_effects.SetKindHandler(EffectType::Stop, Bind(this, &CommandEffects::ApplyEffectStop));
  m_effects.SetKindHandler(EffectType::IssueAbility, Bind(this, &CommandEffects::ApplyEffectIssueAbility));
  m_effects.SetKindHandler(EffectType::IssueCommand, Bind(this, &CommandEffects::ApplyEffectIssueCommand));
  m_effects.SetKindHandler(EffectType::Disengage, Bind(this, &CommandEffects::ApplyEffectDisengage));
}

// The unit and the destination are required and are resolved before anything changes. The offset
// is optional: it shifts the destination within a frame made from a facing or from the line
// between two positions.
ApplyEffectResult CommandEffects::ApplyEffectTeleport(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source,
                                                      const Target& target) {
  EntityManager& manager = Manager();
  const pb::EffectTeleport& definition = DefinitionOf(effect).teleport();
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, EffectProtoExtensions::TargetOrDefault(definition), caster, source, target, unit, result)) return result;
  FVector point;
  if (!EffectExecution::GetEffectPosition(manager, definition.to(), caster, source, target, point, result)) return result;

  std::optional<FVector> frame;
  // Takes the results of the offset lookups, whose failure must not fail the teleport itself.
  ApplyEffectResult ignored = ApplyEffectResult::Success;
  // Equal start and end describe no line, so the facing of that one unit gives the forward
  // direction.
  if (definition.offset_start() == definition.offset_end()) {
    Entity facingUnit;
    if (EffectExecution::GetEffectUnit(manager, definition.offset_start(), caster, source, target, facingUnit, ignored)) {
      frame = manager.GetComponentData<RotationComponent>(facingUnit).GetWorldOrientation();
    }
  } else {
    FVector start;
    FVector end;
    if (EffectExecution::GetEffectPosition(manager, definition.offset_start(), caster, source, target, start, ignored) &&
        EffectExecution::GetEffectPosition(manager, definition.offset_end(), caster, source, target, end, ignored)) {
      FVector d = end - start;
      // Flattened so that forward lies in the ground plane. Two points that differ just in height
      // therefore give no frame.
      d.y = FP::Zero;
      if (d.sqrMagnitude() > FP::Epsilon) frame = d;
    }
  }
  if (frame) {
    const FVector f = FVector::Normalize(*frame);
    // Builds a right-hand direction and an up direction perpendicular to forward. With forward
    // (0,0,1), right is (1,0,0) and up is (0,1,0), so an offset of forward 2 and right 1 moves
    // (10,0,10) to (11,0,12).
    const FVector right = FVector::Cross(FVector::up(), f);
    const FVector up = FVector::Cross(f, right);
    if (definition.has_offset()) {
      const pb::EffectOffset& offset = definition.offset();
      point = point + f * FP(offset.forward()) + right * FP(offset.right()) + up * FP(offset.up());
    }
  } else if (Platform::Build::OutputDebugLog) {
    // The unit is still teleported, to the destination without the offset.
    Platform::Log::Warning("Teleport effect <" + effect.Name + "> has an invalid offset. Offset of this effect will be ignored.");
  }
  // This constructor sets Teleport to 1, which makes the presentation snap to the new place
  // instead of sliding there.
  manager.SetComponentData(unit, PositionComponent(point));
  // Passes the moved unit where the ability and disengage events pass the effect source, and the
  // final point including any offset.
  m_effects.Events().ActionEvent(effect.EffectId, caster, Target::FromEntity(unit), Target::FromLocation(point));
  return ApplyEffectResult::Success;
}

// Moves a unit along its own route by the effect's distance, forward when positive and backward
// when negative. The walk changes local copies that are stored together at the end, so every
// failure return leaves the unit as it was.
ApplyEffectResult CommandEffects::ApplyEffectTeleportAlongWaypoint(const Data::EffectTeleportAlongWaypoint& effect, const EffectCaster& caster,
                                                                   const EffectSource& source, const Target& target) {
  EntityManager& manager = Manager();
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, EffectProtoExtensions::TargetOrDefault(DefinitionOf(effect).teleport_along_waypoint()), caster,
                                      source, target, unit, result)) {
    return result;
  }
  if (!manager.HasComponent<WaypointsMoveComponent>(unit) || !manager.HasComponent<MovementComponent>(unit)) return ApplyEffectResult::EffectFailure;
  WaypointsMoveComponent w = manager.GetComponentData<WaypointsMoveComponent>(unit);
  MovementComponent m = manager.GetComponentData<MovementComponent>(unit);
  PositionComponent position = manager.GetComponentData<PositionComponent>(unit);
  // Id 0 stands for a unit that has no route.
  if (w.WaypointsId == 0) return ApplyEffectResult::EffectFailure;
  const Data::WaypointsData* waypoints = m_effects.Catalogs().Waypoints;
  const Data::Waypoints* route = waypoints ? waypoints->GetWaypoints(w.WaypointsId) : nullptr;
  if (route == nullptr) return ApplyEffectResult::EffectFailure;
  if (effect.Distance == FP::Zero) return ApplyEffectResult::EffectFailure;
  if (w.WayPointsCount < 1) return ApplyEffectResult::InvalidParameter;
  // The route itself bounds the walk, whatever the unit's record says.
  const std::int32_t nodes = std::min<std::int32_t>(w.WayPointsCount, route->RouteLeftEdge && route->RouteRightEdge
                                                                          ? static_cast<std::int32_t>(std::min(route->RouteLeftEdge->size(),
                                                                                                               route->RouteRightEdge->size()))
                                                                          : 0);
  // Index of the node the unit is heading for; node n - 1 is the one behind it. A value equal to
  // the node count means the route is finished.
  std::int32_t n = w.WaypointsNodeIndex;
  FVector2 xz = position.xz();
  if (effect.Distance > FP::Zero) {
    // A unit that has finished its route cannot go further forward.
    if (n >= nodes || n < 0) return ApplyEffectResult::EffectFailure;
    FP r = effect.Distance;
    // Walks node by node, using up the distance. With nodes at x 10 and 20, a unit at 6 heading
    // for node 0 and a distance of 7, it reaches 10 with 3 left, then stops at 13 heading for node
    // 1.
    while (n < nodes) {
      const FVector2 p = Data::CalculateWaypointLerpPosition(*route, n, w.Dispersal);
      const FVector2 delta = p - xz;
      const FP length = delta.magnitude();
      // The remaining distance stays above zero throughout, because it is reduced just by lengths
      // smaller than itself. The length is thus positive here and the direction can be normalised.
      if (length >= r) {
        xz = xz + FVector2::Normalize(delta) * r;
        // The node ahead may have changed during the walk, so movement is aimed at the one where
        // the walk stopped.
        m.SetTargetPosition(FVector(p.x, FP::Zero, p.y));
        break;
      }
      xz = p;
      // Passing the last node leaves n equal to the node count and the unit standing on that node,
      // which is handled as finished below.
      ++n;
      r -= length;
    }
  } else {
    // Before the first node there is nothing behind the unit to walk back to.
    if (n < 1) return ApplyEffectResult::EffectFailure;
    // Limits a finished or too large index, so that the first step back leads to the last node.
    n = std::min(n, nodes);
    // The most negative distance is replaced rather than negated, as its positive counterpart may
    // not be representable.
    FP r = effect.Distance == FP::MinValue ? FP::MaxValue : -effect.Distance;
    // With nodes at x 10 and 20, a unit at 23 with n 2 and a distance of -5 goes back to 20 with 2
    // left. It then stops at 18 with n 1, heading for node 1 at 20 again.
    while (n > 0) {
      const FVector2 p = Data::CalculateWaypointLerpPosition(*route, n - 1, w.Dispersal);
      const FVector2 delta = p - xz;
      const FP length = delta.magnitude();
      if (length >= r) {
        xz = xz + FVector2::Normalize(delta) * r;
        break;
      }
      xz = p;
      // The node just passed backward now lies ahead, so it becomes the movement target. When the
      // walk stops before reaching a node, the node ahead is unchanged and so is the target.
      m.SetTargetPosition(FVector(p.x, FP::Zero, p.y));
      r -= length;
      --n;
    }
  }
  // Replaces the ground coordinates and keeps the height.
  position.SetXz(xz);
  w.WaypointsNodeIndex = n;
  if (n < nodes) {
    // Set again even if the unit was moving, because a unit pushed back from the end of its route
    // has to resume walking. The remaining distance depends on the node index and must be
    // recalculated with it.
    m.MoveType = Movement::MoveType::Waypoints;
    w.WaypointsMoveState = Movement::WaypointsMoveState::Moving;
    w.RemainingNodeDistance = MoveSystem::CalculateRouteLength(w.Dispersal, n, *route);
  } else {
    // No node is left ahead, so movement stops together with the route state.
    m.SetToIdle();
    w.WaypointsMoveState = Movement::WaypointsMoveState::Finished;
  }
  manager.SetComponentData(unit, w);
  manager.SetComponentData(unit, m);
  manager.SetComponentData(unit, position);
  return ApplyEffectResult::Success;
}

// Puts a unit on a route that is named, taken from another unit or found nearest to it, then marks
// the unit as disengaged. A failed route choice returns before that mark is written.
ApplyEffectResult CommandEffects::ApplyEffectSetWaypoints(const Data::EffectSetWaypoints& effect, const EffectCaster& caster,
                                                          const EffectSource& source, const Target& target) {
  EntityManager& manager = Manager();
  const pb::EffectSetWaypoints& definition = effect.SetWaypointsProto;
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, definition.target(), caster, source, target, unit, result)) return result;
  const FP range(definition.dispersal_offset_range());
  // An offset of 0.2 with a range of 0.1 gives a spread between about 0.1 and 0.3. The number is
  // drawn before the route choice, so the draw happens for every choice; moving it into one branch
  // would shift the later numbers of this generator.
  const FP spread = FP(definition.dispersal_offset()) + m_effects.Random().Next(-range, range);
  const Data::WaypointsData* waypoints = m_effects.Catalogs().Waypoints;
  const FVector position = manager.GetComponentData<PositionComponent>(unit).Value;

  // Serves both the nearest-route choice and the fallback when another unit has no route component
  // to copy.
  const auto nearest = [&]() -> ApplyEffectResult {
    std::int32_t route = 0;
    std::int32_t node = 0;
    FVector onRoad;
    // A missing restriction is passed as null, which keeps it distinct from an empty set of
    // allowed routes.
    const std::set<std::int32_t>* allowed = effect.AllowedRoutes ? &*effect.AllowedRoutes : nullptr;
    if (waypoints == nullptr ||
        !waypoints->FindClosestPointOnRoad(position, FP(0.5), allowed, route, node, onRoad, definition.ignore_rally_disabled_lanes())) {
      return ApplyEffectResult::EffectFailure;
    }
    // Natural dispersal is derived from where the unit stands, plus the spread. Otherwise the
    // value is fixed at 0.5, which is raw 2^31 out of 2^32, and the spread plays no part.
    const FP dispersal = effect.UseNaturalDispersal ? spread + AreaSearch::CalcDispersalFromPosition(*waypoints, route, node, position, true)
                                                    : FP::FromRaw(2147483648LL);
    m_services->ApplySetWaypoints(unit, route, node, dispersal);
    return ApplyEffectResult::Success;
  };

  switch (definition.waypoints().oneof_waypoints_type_case()) {
    case pb::EffectSetWaypoints::Waypoints::kWaypointsName:
      // A named route starts at node 0, wherever the unit stands, with the spread alone as its
      // dispersal.
      m_services->ApplySetWaypoints(unit, effect.Waypoints.Id(), 0, spread);
      break;
    case pb::EffectSetWaypoints::Waypoints::kFromUnit: {
      Entity other;
      ApplyEffectResult ignored = ApplyEffectResult::Success;
      if (!EffectExecution::GetEffectUnit(manager, definition.waypoints().from_unit(), caster, source, target, other, ignored) ||
          !manager.HasComponent<WaypointsMoveComponent>(other)) {
        // The other unit is gone or does not follow waypoints, so the nearest road is used
        // instead.
        if (const ApplyEffectResult found = nearest(); found != ApplyEffectResult::Success) return found;
        break;
      }
      const WaypointsMoveComponent theirs = manager.GetComponentData<WaypointsMoveComponent>(other);
      // A unit that has the component but no route is an error and does not fall back to the
      // nearest road.
      if (theirs.WaypointsId == 0) return ApplyEffectResult::InvalidParameter;
      // The spread is added to a base: the dispersal matching this unit's own position if natural
      // dispersal is wanted and the catalog is there, else the other unit's dispersal.
      const FP dispersal =
          spread + (effect.UseNaturalDispersal && waypoints
                        ? AreaSearch::CalcDispersalFromPosition(*waypoints, theirs.WaypointsId, theirs.WaypointsNodeIndex, position, true)
                        : theirs.Dispersal);
      m_services->ApplySetWaypoints(unit, theirs.WaypointsId, theirs.WaypointsNodeIndex, dispersal);
      break;
    }
    case pb::EffectSetWaypoints::Waypoints::kNearestWaypoint:
      if (const ApplyEffectResult found = nearest(); found != ApplyEffectResult::Success) return found;
      break;
    // Without a choice no route is set, yet the unit is still marked as disengaged and the effect
    // succeeds.
    default:
      break;
  }
  // Tests existence again after the services have run. Here just the status changes, while
  // ApplyDisEngage also clears the target and releases the opponent.
  if (manager.Exists(unit) && manager.HasComponent<TdBehaviorComponent>(unit)) {
    TdBehaviorComponent behavior = manager.GetComponentData<TdBehaviorComponent>(unit);
    behavior.EngageStatus = EngageStatus::DisEngaged;
    manager.SetComponentData(unit, behavior);
  }
  return ApplyEffectResult::Success;
}

// Sets the rally point on the building or unit itself, passes it on to its troops and then issues
// a rally command, in that order.
ApplyEffectResult CommandEffects::ApplyEffectSetRallyPoint(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source,
                                                           const Target& target) {
  EntityManager& manager = Manager();
  const pb::EffectSetRallyPoint& definition = DefinitionOf(effect).set_rally_point();
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, definition.which_unit(), caster, source, target, unit, result)) return result;
  FVector rally;
  if (!EffectExecution::GetEffectPosition(manager, definition.location(), caster, source, target, rally, result)) return result;
  const FVector at = manager.GetComponentData<PositionComponent>(unit).Value;
  // Stored relative to the unit, without height. A unit at (10,2,5) with a rally point at (14,0,8)
  // gets the offset (4,0,3), and its troops get (14,2,8), at the unit's own height.
  const FVector offset(rally.x - at.x, FP::Zero, rally.z - at.z);
  m_services->SetRallyPointLocalPosition(unit, offset);
  // Lets the troops rally to a unit if the effect's target is one that still exists; otherwise
  // they get an empty entity.
  const Entity rallyUnit = manager.Exists(target.Entity) ? target.Entity : Entity();
  for (const Entity troop : m_services->Troops(manager, unit)) {
    if (manager.Exists(troop)) m_services->SetTroopRallyPoint(troop, at + offset, rallyUnit);
  }
  UnitCommandBufferElement command;
  command.Type = UnitCommandType::Rally;
  // The command takes the point at height 0, unlike the troops' points above.
  command.TargetLocation = Ground(rally);
  m_direct.ProcessUnitCommand(unit, command);
  return ApplyEffectResult::Success;
}

// Halts the unit's movement and then resets its behaviour around the place where it stopped. What
// is reset depends on the behaviour kind in the unit's catalog definition.
ApplyEffectResult CommandEffects::ApplyEffectStop(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source,
                                                  const Target& target) {
  EntityManager& manager = Manager();
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, EffectProtoExtensions::TargetOrDefault(DefinitionOf(effect).stop()), caster, source, target, unit,
                                      result)) {
    return result;
  }
  if (manager.HasComponent<MovementComponent>(unit)) manager.SetComponentData(unit, manager.GetComponentData<MovementComponent>(unit).SetToIdle());
  const FVector place = Ground(manager.GetComponentData<PositionComponent>(unit).Value);
  const Data::UnitTypeData* units = m_effects.Catalogs().Units;
  const std::int32_t typeId = manager.GetComponentData<UnitComponent>(unit).TypeId();
  const Data::UnitInfo* record = units ? units->Find(typeId) : nullptr;
  // A unit without a catalog record counts as having no behaviour set, which shares the case of
  // the Td types below.
  const auto behavior = record && record->Proto ? record->Proto->components().behavior().oneof_behavior_type_case()
                                                : pb::BehaviorComponent::ONEOF_BEHAVIOR_TYPE_NOT_SET;
  switch (behavior) {
    case pb::BehaviorComponent::kTdTypes:
    case pb::BehaviorComponent::ONEOF_BEHAVIOR_TYPE_NOT_SET:
      if (manager.HasComponent<TdBehaviorComponent>(unit)) {
        TdBehaviorComponent td = manager.GetComponentData<TdBehaviorComponent>(unit);
        td.BehaviorState = BehaviorState::RandomAttack;
        td.SearchCoolDown = FP::Zero;
        // Has to be stored before ApplyDisEngage, which reads and writes the component on its own.
        manager.SetComponentData(unit, td);
        ApplyDisEngage(unit);
        // Read again because ApplyDisEngage has just cleared the target and status in the stored
        // component. Writing the earlier copy back would restore the old target.
        td = manager.GetComponentData<TdBehaviorComponent>(unit);
        td.DefenseAreaCenter = place;
        manager.SetComponentData(unit, td);
      }
      break;
    case pb::BehaviorComponent::kGenericControllableUnit:
      m_services->ResetGenericControllable(unit, place);
      break;
    // Other behaviour kinds just have their movement stopped.
    default:
      break;
  }
  return ApplyEffectResult::Success;
}

// Makes one unit start an ability on another. Both units must be resolved, and the ability is
// picked by tag or by name as the effect record says.
ApplyEffectResult CommandEffects::ApplyEffectIssueAbility(const Data::EffectIssueAbility& effect, const EffectCaster& caster,
                                                          const EffectSource& source, const Target& target) {
  EntityManager& manager = Manager();
  const pb::EffectIssueAbility& definition = DefinitionOf(effect).issue_ability();
  Entity abilityCaster;
  Entity abilityTarget;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, EffectProtoExtensions::AbilityCasterOrDefault(definition), caster, source, target, abilityCaster,
                                      result)) {
    return result;
  }
  if (!EffectExecution::GetEffectUnit(manager, EffectProtoExtensions::AbilityTargetOrDefault(definition), caster, source, target, abilityTarget,
                                      result)) {
    return result;
  }
  ApplyEffectResult started;
  switch (effect.IssueType) {
    case pb::EffectIssueAbility::kAbilityTag:
      started = m_services->TryStartAbilityByTag(effect.AbilityTag, abilityCaster, Target::FromEntity(abilityTarget), definition.ignore_cost());
      break;
    case pb::EffectIssueAbility::kAbilityName:
      started = m_services->TryStartAbility(effect.AbilityRef.Id(), abilityCaster, Target::FromEntity(abilityTarget), definition.ignore_cost());
      break;
    default:
      // Neither a tag nor a name was given, so it ends without an event.
      return ApplyEffectResult::InvalidParameter;
  }
  // Sent whether or not the ability could start; the outcome is told by the return value alone,
  // which turns every refusal into EffectFailure.
  m_effects.Events().ActionEvent(effect.EffectId, caster, source.ToTarget(), Target::FromEntity(abilityTarget));
  return started == ApplyEffectResult::Success ? ApplyEffectResult::Success : ApplyEffectResult::EffectFailure;
}

// Translates the effect into a unit command: attack a unit, move to a point, or attack toward a
// point. The point may be shifted by an offset that is turned with a chosen facing.
ApplyEffectResult CommandEffects::ApplyEffectIssueCommand(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source,
                                                          const Target& target) {
  EntityManager& manager = Manager();
  const pb::EffectIssueCommand& definition = DefinitionOf(effect).issue_command();
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, definition.which_unit(), caster, source, target, unit, result)) return result;
  UnitCommandBufferElement command;
  // Needs a victim but no position, so it is finished before any location is looked up.
  if (definition.type() == pb::EffectIssueCommand::ATTACK_UNIT) {
    Entity victim;
    if (!EffectExecution::GetEffectUnit(manager, definition.target_unit(), caster, source, target, victim, result)) return result;
    command.Type = UnitCommandType::AttackUnit;
    command.TargetEntity = victim;
    m_direct.ProcessUnitCommand(unit, command);
    return ApplyEffectResult::Success;
  }
  if (definition.type() != pb::EffectIssueCommand::MOVE_TO_LOCATION && definition.type() != pb::EffectIssueCommand::ATTACK_TO_LOCATION) {
    return ApplyEffectResult::InvalidParameter;
  }
  FVector point;
  if (!EffectExecution::GetEffectPosition(manager, definition.target_location(), caster, source, target, point, result)) return result;
  const FVector offset = EffectProtoExtensions::ToFVector(definition.has_target_offset() ? &definition.target_offset() : nullptr);
  // A negligible offset makes the rotation irrelevant, so its lookups are skipped.
  if (offset.sqrMagnitude() > FP::Epsilon) {
    // The commanded unit's own rotation is the last resort. The direction from offset start to
    // offset end comes first, then the facing of the start unit.
    FQuaternion rotation = manager.GetComponentData<RotationComponent>(unit).Value();
    FVector start;
    FVector end;
    Entity facingUnit;
    ApplyEffectResult ignored = ApplyEffectResult::Success;
    // The body is empty because HorizontalLookRotation delivers its answer in rotation. The
    // conditions run in this order, as both positions must be known before a direction can be
    // formed.
    if (EffectExecution::GetEffectPosition(manager, definition.target_offset_start(), caster, source, target, start, ignored) &&
        EffectExecution::GetEffectPosition(manager, definition.target_offset_end(), caster, source, target, end, ignored) &&
        HorizontalLookRotation(start, end, rotation)) {
    } else if (EffectExecution::GetEffectUnit(manager, definition.target_offset_start(), caster, source, target, facingUnit, ignored)) {
      rotation = manager.GetComponentData<RotationComponent>(facingUnit).Value();
    }
    // Turns the offset from local to world directions. With a rotation that takes (0,0,1) to
    // (1,0,0), the offset (0,0,2) moves the point (5,0,5) to (7,0,5).
    point = point + rotation * offset;
  }
  // Just the two location types get this far, so whatever is not a plain move is an attack move.
  command.Type = definition.type() == pb::EffectIssueCommand::MOVE_TO_LOCATION ? UnitCommandType::MoveToLocation : UnitCommandType::MoveAttack;
  command.TargetLocation = point;
  m_direct.ProcessUnitCommand(unit, command);
  return ApplyEffectResult::Success;
}

// Separates a unit from its current target and reports that target. A unit without the behaviour
// component has nothing to release and counts as a success.
ApplyEffectResult CommandEffects::ApplyEffectDisengage(const Data::EffectDisengage& effect, const EffectCaster& caster, const EffectSource& source,
                                                       const Target& target) {
  EntityManager& manager = Manager();
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, EffectProtoExtensions::LocationOrDefault(effect.DisengageProto), caster, source, target, unit, result)) {
    return result;
  }
  if (!manager.HasComponent<TdBehaviorComponent>(unit)) return ApplyEffectResult::Success;
  // Read before ApplyDisEngage clears it, as the event needs the former target.
  const Entity engaged = manager.GetComponentData<TdBehaviorComponent>(unit).TargetEntity;
  if (manager.Exists(engaged)) m_effects.Events().ActionEvent(effect.EffectId, caster, source.ToTarget(), Target::FromEntity(engaged));
  ApplyDisEngage(unit);
  return ApplyEffectResult::Success;
}

// Ends an engagement on both sides, for the stop and disengage effects. Does nothing for a gone
// unit or one without the behaviour component.
void CommandEffects::ApplyDisEngage(Entity unit) {
  EntityManager& manager = Manager();
  if (!manager.Exists(unit) || !manager.HasComponent<TdBehaviorComponent>(unit)) return;
  TdBehaviorComponent mine = manager.GetComponentData<TdBehaviorComponent>(unit);
  const Entity other = mine.TargetEntity;
  // The other unit is released just when this one was really engaged with it. A unit that was
  // merely targeted keeps its own target and status.
  if (manager.Exists(other) && manager.HasComponent<TdBehaviorComponent>(other) && mine.EngageStatus == EngageStatus::Engaged) {
    TdBehaviorComponent theirs = manager.GetComponentData<TdBehaviorComponent>(other);
    theirs.TargetEntity = Entity();
    theirs.EngageStatus = EngageStatus::DisEngaged;
    manager.SetComponentData(other, theirs);
  }
  // Cleared in every case, so a reference to a target that no longer exists is dropped too.
  mine.TargetEntity = Entity();
  mine.EngageStatus = EngageStatus::DisEngaged;
  manager.SetComponentData(unit, mine);
}

}  // namespace VORN::Engine::Simulation
