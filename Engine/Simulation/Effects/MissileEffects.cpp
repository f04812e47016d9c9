/*
 * Carries out a missile launch, from resolving its two ends to handing the flight to a mover.
 * InstallHandlers routes the launch kind to ApplyEffectLaunchMissile, which gathers the flight in
 * one MissileLaunch record and returns a failure only before the flying entity is suppressed or
 * moved. The order matters: the entity is held and shifted to its start before the mover takes
 * over, and the launch effects and the presentation event come after that. The MissileMover
 * defaults defined here read height and speed from the movement component.
 */
#include "Engine/Simulation/Effects/MissileEffects.h"

#include <stdexcept>
#include <string>

#include "Engine/Data/Catalogs/EffectProtoExtensions.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Effects/EffectKindSupport.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using namespace Components;
using Data::EffectProtoExtensions;
using EffectKinds::HorizontalLookRotation;

// An effect without a proto reads as the message's default instance, so callers can use the fields
// without a null check.
const pb::EffectLaunchMissile& DefinitionOf(const Data::EffectBase& effect) {
  return effect.Proto() ? effect.Proto()->launch_missile() : pb::EffectLaunchMissile::default_instance();
}

std::string RoleName(pb::EffectTarget_Type role) { return pb::EffectTarget_Type_Name(role); }

}  // namespace

FP MissileMover::Height(const EntityManager& manager, Entity e) {
  if (!manager.Exists(e) || !manager.HasComponent<Movement::MovementComponent>(e)) return FP::Zero;
  return manager.GetComponentData<Movement::MovementComponent>(e).Height;
}

FP MissileMover::OriginalMoveSpeed(const EntityManager& manager, Entity e) {
  if (!manager.Exists(e) || !manager.HasComponent<Movement::MovementComponent>(e)) return FP::Zero;
  return manager.GetComponentData<Movement::MovementComponent>(e).OriginalMoveSpeed();
}

MissileEffects::MissileEffects(EffectExecution& effects, UnitInitialization& units) : m_effects(effects), m_units(units) {}

// The handler captures this, so the object has to outlive its registration in m_effects. The
// downcast relies on LaunchMissile being the kind of Data::EffectLaunchMissile records only.
void MissileEffects::InstallHandlers() {
  m_effects.SetKindHandler(Data::EffectType::LaunchMissile,
                           [this](const Data::EffectBase& e, const EffectCaster& c, const EffectSource& s, const Target& t) {
                             return ApplyEffectLaunchMissile(static_cast<const Data::EffectLaunchMissile&>(e), c, s, t);
                           });
}

// These are counts, not flags, so holds from several sources add up: a unit already at 1 goes to 2
// with delta 1 and returns to 1 with delta -1, still held. Each +1 therefore needs its own -1. An
// entity that exists must carry UnitStatsComponent; one that is gone is skipped.
void MissileEffects::Suppress(EntityManager& manager, Entity e, std::int32_t delta) {
  if (!manager.Exists(e)) return;
  UnitStatsComponent stats = manager.GetComponentData<UnitStatsComponent>(e);
  stats.UnitState.SuppressMovement.StaticCount += delta;
  stats.UnitState.SuppressTurning.StaticCount += delta;
  stats.UnitState.SuppressWeapon.StaticCount += delta;
  manager.SetComponentData(e, stats);
}

ApplyEffectResult MissileEffects::ApplyEffectLaunchMissile(const Data::EffectLaunchMissile& effect, const EffectCaster& caster,
                                                           const EffectSource& source, const Target& target) {
  EntityManager& manager = Manager();
  MissileMover& mover = m_effects.Mover();
  const pb::EffectLaunchMissile& definition = DefinitionOf(effect);
  const auto launchRole = EffectProtoExtensions::LaunchLocationOrDefault(definition);
  const auto impactRole = EffectProtoExtensions::ImpactLocationOrDefault(definition);

  // 1. The impact end.
  MissileLaunch launch;
  ApplyEffectResult result = ApplyEffectResult::Success;
  Entity impactUnit;
  FVector impactPoint;
  // The unit is tried first so that the flight can follow it; a fixed point is the fallback. When
  // neither resolves, the launch ends before anything has been spawned or changed, so there is
  // nothing to undo.
  if (EffectExecution::GetEffectUnit(manager, impactRole, caster, source, target, impactUnit, result)) {
    launch.Target = Target::FromEntity(impactUnit);
  } else if (EffectExecution::GetEffectPosition(manager, impactRole, caster, source, target, impactPoint, result)) {
    launch.Target = Target::FromLocation(impactPoint);
  } else {
    return result;
  }

  // 2. Facing.
  FQuaternion facing = FQuaternion::identity;
  // Lookups that serve only the facing or the presentation write here, so their failure does not
  // alter the result the launch returns.
  ApplyEffectResult ignored = ApplyEffectResult::Success;
  FVector start;
  FVector end;
  Entity startUnit;
  FVector launchPoint;
  const bool launchResolves = EffectExecution::GetEffectPosition(manager, launchRole, caster, source, target, launchPoint, ignored);
  FVector impactPosition;
  const bool impactResolves = EffectExecution::GetEffectPosition(manager, impactRole, caster, source, target, impactPosition, ignored);
  Entity launchUnit;
  const bool launchIsUnit = EffectExecution::GetEffectUnit(manager, launchRole, caster, source, target, launchUnit, ignored);
  // The first source that works wins: the line from offset start to offset end, the start unit's
  // own rotation, the line from launch point to impact point, then the launch unit's rotation. The
  // empty branches are intentional, because HorizontalLookRotation fills facing inside the
  // condition. If all fail, facing stays identity and the launch goes on.
  if (EffectExecution::GetEffectPosition(manager, definition.offset_start(), caster, source, target, start, ignored) &&
      EffectExecution::GetEffectPosition(manager, definition.offset_end(), caster, source, target, end, ignored) &&
      HorizontalLookRotation(start, end, facing)) {
  } else if (EffectExecution::GetEffectUnit(manager, definition.offset_start(), caster, source, target, startUnit, ignored)) {
    facing = manager.GetComponentData<RotationComponent>(startUnit).Value();
  } else if (launchResolves && impactResolves && HorizontalLookRotation(launchPoint, impactPosition, facing)) {
  } else if (launchIsUnit) {
    facing = manager.GetComponentData<RotationComponent>(launchUnit).Value();
  } else if (Platform::Build::OutputDebugLog) {
    Platform::Log::Warning("Cannot determine facing for launch missile effect " + effect.Name + ".");
  }

  // 3. The flying entity.
  Entity flying;
  // With a missile unit id a new entity is spawned at the launch point; with id 0 the launching
  // unit itself flies.
  if (effect.MissileUnit.Id() != 0) {
    FVector at;
    // This repeats the earlier launch point lookup, but into result, so that a failure here is
    // what the caller gets back.
    if (!EffectExecution::GetEffectPosition(manager, launchRole, caster, source, target, at, result)) {
      if (Platform::Build::OutputDebugLog) {
        Platform::Log::Info("Cannot find LaunchLocation " + RoleName(launchRole) + " of effect " + effect.Name + ".");
      }
      return result;
    }
    const Data::UnitTypeData* units = m_effects.Catalogs().Units;
    const Data::UnitInfo* record = units ? units->Find(effect.MissileUnit.Id()) : nullptr;
    if (record == nullptr) return ApplyEffectResult::InvalidParameter;
    UnitComponent unit;
    // The missile belongs to the caster's player and team, whichever entity the launch role names.
    unit.PlayerId = caster.PlayerId;
    unit.TeamId = caster.TeamId;
    unit.Info.UnitType = pb::UnitComponent_UnitType_MISSILE;
    unit.Info.TypeId = record->Id;
    unit.Info.CardId = 0;
    flying = m_units.SpawnUnit(unit, PositionComponent(at), RotationComponent(facing));
    m_units.InitializeUnit(flying, false);
    // Checked after initialization because step 6 reads the entity's position without asking
    // again.
    if (!manager.Exists(flying)) return ApplyEffectResult::EffectFailure;
  } else {
    // Here a bare launch point is not enough: the role has to name a unit, since that unit is what
    // flies.
    if (!EffectExecution::GetEffectUnit(manager, launchRole, caster, source, target, flying, result)) {
      if (Platform::Build::OutputDebugLog) {
        Platform::Log::Warning("Cannot find LaunchLocation " + RoleName(launchRole) + " of effect " + effect.Name + ".");
      }
      return result;
    }
  }

  // 4. A flight holds the entity's own movement, turning and weapons (once, however often it is
  // launched while flying).
  if (!mover.IsFlying(manager, flying)) Suppress(manager, flying, 1);

  // 5. Where it lands.
  FVector impactLocation;
  if (launch.Target.Type == TargetType::Location) {
    impactLocation = launch.Target.Location;
    // Only a fixed point takes the missile's height: an impact point at y 0 with a missile height
    // of 3 becomes y 3. A unit target keeps its own y.
    if (definition.use_missile_height_at_destination()) impactLocation.y = mover.Height(manager, flying);
  } else {
    impactLocation = manager.GetComponentData<PositionComponent>(launch.Target.Entity).Value;
  }
  // A unit target gets a zero Location; its position at launch is kept in LastTargetLocation
  // instead.
  launch.Target.Location = launch.Target.Type == TargetType::Location ? impactLocation : FVector::zero();

  // 6. Offsets turned by the facing; a launch offset moves the entity at once.
  const FVector before = manager.GetComponentData<PositionComponent>(flying).Value;
  const pb::EffectOffset* launchOffsetDefinition = definition.has_launch_offset() ? &definition.launch_offset() : nullptr;
  const pb::EffectOffset* impactOffsetDefinition = definition.has_impact_offset() ? &definition.impact_offset() : nullptr;
  FVector launchOffset;
  FVector impactOffset;
  if (!EffectProtoExtensions::IsEmpty(launchOffsetDefinition)) {
    // The offset is given relative to the facing. If the facing turns +z into +x, an offset of (0,
    // 1, 2) becomes (2, 1, 0), and an entity at (5, 0, 5) starts from (7, 1, 5).
    launchOffset = facing * EffectProtoExtensions::ToFVector(launchOffsetDefinition);
    PositionComponent position = manager.GetComponentData<PositionComponent>(flying);
    position.Value = before + launchOffset;
    manager.SetComponentData(flying, position);
  }
  if (!EffectProtoExtensions::IsEmpty(impactOffsetDefinition)) impactOffset = facing * EffectProtoExtensions::ToFVector(impactOffsetDefinition);
  launch.StartLocation = before + launchOffset;
  // The impact offset goes in here and in TargetOffset, but not in launch.Target, which keeps the
  // plain impact point.
  launch.LastTargetLocation = impactLocation + impactOffset;

  // 7. The flight.
  launch.Caster = caster;
  launch.Source = source;
  launch.LaunchOffset = launchOffset;
  launch.TargetOffset = impactOffset;
  launch.LaunchEffectId = effect.EffectId;
  launch.ImpactEffectId = effect.FinalEffect ? effect.FinalEffect->EffectId : 0;
  launch.AreaSearchEffectId = effect.AreaSearchEffect ? effect.AreaSearchEffect->EffectId : 0;
  launch.DeathType = definition.missile_death_type();
  launch.MoverId = effect.Mover.Id();
  // Read from the entity that flies, so a spawned missile uses its own speed and not the
  // launcher's. The default mover gives 0 when there is no movement component.
  launch.Speed = mover.OriginalMoveSpeed(manager, flying);
  launch.UnitOrLocation = EffectProtoExtensions::IsUnitOrLocation(impactRole);
  launch.ArriveOnSearchHit = definition.arrive_on_search_hit();
  launch.DynamicSearchArea = definition.dynamic_search_area();
  // The record must be complete by now. Step 4 has to ask IsFlying before this call: once the
  // mover component is replaced, the entity could already count as flying and its suppression
  // would be skipped.
  mover.Launch(flying, effect, launch, m_effects.Random());

  // 8. Launch effects: on the missile, then on the target the launch was given.
  if (effect.MissileEffect) m_effects.ApplyEffect(effect.MissileEffect->EffectId, caster, source, Target::FromEntity(flying));
  // The results of both launch effects are dropped, so one that fails does not fail a launch
  // already under way.
  if (effect.StartEffect) m_effects.ApplyEffect(effect.StartEffect->EffectId, caster, source, target);

  // 9 and 10. Presentation.
  Target shown = launch.Target;
  // The presentation is shown the point with the impact offset, while the flight record keeps the
  // one without it.
  if (shown.Type == TargetType::Location) shown.Location = launch.LastTargetLocation;
  const FVector direction = FVector::Normalize(launch.LastTargetLocation - launch.StartLocation);
  Entity launcher;
  // A launcher is reported only when a separate missile was spawned. A unit that launches itself
  // is already passed as flying, so its start point is given instead.
  const Target launchTarget = effect.MissileUnit.Id() != 0 && EffectExecution::GetEffectUnit(manager, launchRole, caster, source, target, launcher, ignored)
                                  ? Target::FromEntity(launcher)
                                  : Target::FromLocation(launch.StartLocation);
  // No null check is needed: SetEvents replaces null with the built-in receiver that does nothing.
  m_events->LaunchMissileEvent(effect.EffectId, flying, caster, launchTarget, shown, direction);
  return ApplyEffectResult::Success;
}

FVector MissileEffects::AdjustImpactLocation(const pb::EffectLaunchMissile::ImpactLocationOffset* offset, const EffectCaster& caster,
                                             Entity source, const Target& target, FVector location) const {
  if (offset == nullptr) return location;
  const EntityManager& manager = Manager();
  FVector origin;
  switch (offset->direction()) {
    case pb::EffectLaunchMissile::ImpactLocationOffset::SOURCE_TO_TARGET:
      if (manager.Exists(source)) origin = manager.GetComponentData<PositionComponent>(source).Value;
      break;
    case pb::EffectLaunchMissile::ImpactLocationOffset::CASTER_TO_TARGET:
      if (manager.Exists(caster.Entity)) origin = manager.GetComponentData<PositionComponent>(caster.Entity).Value;
      break;
    default:
      throw std::invalid_argument("Unhandled LaunchMissileEffect.ImpactLocationOffset direction " +
                                  std::to_string(static_cast<int>(offset->direction())));
  }
  FVector goal = target.Location;
  // A target unit that still exists is taken at its current position; otherwise the Location
  // stored in the target is the goal.
  if (target.Type != TargetType::Location && manager.Exists(target.Entity)) goal = manager.GetComponentData<PositionComponent>(target.Entity).Value;
  FVector d = goal - origin;
  // Flattened so that a height difference turns the offset sideways only and does not tilt it.
  d.y = FP::Zero;
  // Here a direction of exactly the threshold still counts.
  if (d.sqrMagnitude() < FP::Epsilon) return location;
  // With origin (0, 0, 0) and goal (10, 4, 0), d is (10, 0, 0) and forward means +x. An offset of
  // right 0, up 1, forward 2 moves a location of (10, 4, 0) to (12, 5, 0); forward -2 would give
  // (8, 5, 0), short of the goal.
  return location + FQuaternion::LookRotation(d, FVector::up()) * FVector(FP(offset->right()), FP(offset->up()), FP(offset->forward()));
}

}  // namespace VORN::Engine::Simulation
