/*
 * Creates units from effect records and turns existing units into another type. InstallHandlers
 * registers one handler per effect kind on the effect execution, which then calls back into the
 * methods here. The spawn kinds resolve an owner and a place, fill a unit record from the catalog,
 * and then create and initialise each unit before the next one. Both morph kinds end in
 * ApplyMorph, which swaps the type record and initialises the same entity again. Troop lists,
 * rally points and navigation mesh lookups come from the services object.
 */
#include "Engine/Simulation/Effects/SpawnEffects.h"

#include "Engine/Data/Catalogs/EffectProtoExtensions.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Effects/EffectKindSupport.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using namespace Components;
using Data::EffectProtoExtensions;
using Data::EffectType;
using EffectKinds::DefinitionOf;
using EffectKinds::HorizontalLookRotation;

// A troop faces a half turn about the vertical axis.
const FQuaternion TroopFacing(FP::Zero, FP::One, FP::Zero, FP::Zero);

}  // namespace

std::vector<Entity> SpawnEffectServices::Troops(const EntityManager& manager, Entity parent) { return EffectKinds::TroopsOf(manager, parent); }

SpawnEffects::SpawnEffects(EffectExecution& effects, UnitInitialization& units) : m_effects(effects), m_units(units) {}

// The handlers capture this object, so it must stay alive and in place for as long as the effect
// execution can call them.
void SpawnEffects::InstallHandlers() {
  // The downcast relies on the effect execution passing this handler only records of the kind it
  // is registered for; the same holds for the three below.
  m_effects.SetKindHandler(EffectType::Spawn, [this](const Data::EffectBase& e, const EffectCaster& c, const EffectSource& s, const Target& t) {
    return ApplyEffectSpawn(static_cast<const Data::EffectSpawn&>(e), c, s, t);
  });
  m_effects.SetKindHandler(EffectType::SpawnTroop,
                           [this](const Data::EffectBase& e, const EffectCaster& c, const EffectSource& s, const Target& t) {
                             return ApplyEffectSpawnTroop(static_cast<const Data::EffectSpawnTroop&>(e), c, s, t);
                           });
  m_effects.SetKindHandler(EffectType::Morph, [this](const Data::EffectBase& e, const EffectCaster& c, const EffectSource& s, const Target& t) {
    return ApplyEffectMorph(static_cast<const Data::EffectMorph&>(e), c, s, t);
  });
  m_effects.SetKindHandler(EffectType::MorphTroop,
                           [this](const Data::EffectBase& e, const EffectCaster&, const EffectSource&, const Target& t) {
                             return ApplyEffectMorphTroop(static_cast<const Data::EffectMorphTroop&>(e), t);
                           });
}

// Resolves owner, then place, then facing, and only then looks up the unit type. An owner or place
// that cannot be resolved returns its code before the event is sent or anything is created.
ApplyEffectResult SpawnEffects::ApplyEffectSpawn(const Data::EffectSpawn& effect, const EffectCaster& caster, const EffectSource& source,
                                                 const Target& target) {
  EntityManager& manager = Manager();
  const pb::EffectSpawn& definition = DefinitionOf(effect).spawn();

  // Owner: a fixed id, else the owner unit, else the owner role's record.
  std::int32_t playerId = 0;
  std::int32_t teamId = 0;
  if (definition.owner_id() != 0) {
    // A fixed owner id serves as both player and team: 3 gives player 3 on team 3. Zero means that
    // no fixed owner is set.
    playerId = teamId = definition.owner_id();
  } else {
    const auto ownerRole = EffectProtoExtensions::OwnerOrDefault(definition);
    Entity owner;
    ApplyEffectResult ownerResult = ApplyEffectResult::Success;
    // A resolved unit gives the ids from its own component; the ids in the role's record are only
    // the fallback. When both fail, the code returned is the one from the unit lookup.
    if (EffectExecution::GetEffectUnit(manager, ownerRole, caster, source, target, owner, ownerResult)) {
      const UnitComponent& unit = manager.GetComponentData<UnitComponent>(owner);
      teamId = unit.TeamId;
      playerId = unit.PlayerId;
    } else if (!EffectExecution::GetPlayerAndTeamId(ownerRole, caster, source, target, playerId, teamId)) {
      if (Platform::Build::OutputDebugLog) {
        Platform::Log::Error("Spawn effect <" + effect.Name + "> failed. Cannot get player ID and team ID to spawn unit.");
      }
      return ownerResult;
    }
  }

  const auto locationRole = EffectProtoExtensions::LocationOrDefault(definition);
  FVector point;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectPosition(manager, locationRole, caster, source, target, point, result)) return result;
  FQuaternion locationRotation = FQuaternion::identity;
  Entity locationUnit;
  // A place need not have a unit. Without one the rotation stays identity and the offset applies
  // along the world axes; the code this lookup leaves in result is not returned.
  if (EffectExecution::GetEffectUnit(manager, locationRole, caster, source, target, locationUnit, result)) {
    locationRotation = manager.GetComponentData<RotationComponent>(locationUnit).Value();
  }
  // The offset is relative to the location unit's rotation: with a half turn about the vertical
  // axis, (0, 0, 2) lands at (0, 0, -2) from the unit.
  point = point + locationRotation * EffectProtoExtensions::ToFVector(definition.has_offset() ? &definition.offset() : nullptr);
  if (effect.SpawnOnNavmesh) {
    FVector nearest;
    // With no navigation mesh point found, the unit is placed at the unadjusted point.
    if (m_services->NavmeshPoint(point, nearest)) point = nearest;
  }

  // Facing is chosen in order: the horizontal direction from start to end, then the rotation of
  // the start unit, then the location's rotation set here. A failed step moves on to the next and
  // does not fail the effect.
  FQuaternion facing = locationRotation;
  FVector start;
  FVector end;
  Entity startUnit;
  // The body is empty because HorizontalLookRotation has already written facing when the whole
  // condition holds.
  if (EffectExecution::GetEffectPosition(manager, definition.offset_start(), caster, source, target, start, result) &&
      EffectExecution::GetEffectPosition(manager, definition.offset_end(), caster, source, target, end, result) &&
      HorizontalLookRotation(start, end, facing)) {
  } else if (EffectExecution::GetEffectUnit(manager, definition.offset_start(), caster, source, target, startUnit, result)) {
    facing = manager.GetComponentData<RotationComponent>(startUnit).Value();
  }

  // The event faces where the location's rotation points, not the spawned unit's facing.
  m_effects.Events().DirectedActionEvent(effect.EffectId, caster, source.ToTarget(), Target::FromLocation(point),
                                         locationRotation * FVector::forward());

  const Data::UnitTypeData* units = m_effects.Catalogs().Units;
  const Data::UnitInfo* record = units ? units->Find(effect.Unit.Id()) : nullptr;
  // An unknown unit type still counts as success, and the event above has already gone out by
  // then.
  if (record == nullptr) return ApplyEffectResult::Success;
  UnitComponent unit;
  unit.TeamId = teamId;
  unit.PlayerId = playerId;
  unit.Info = UnitInitialization::TypeInfoOf(*record);
  // All units of one effect share the same point, facing and owner. A count of zero or less
  // creates none.
  for (std::int32_t i = 0; i < effect.Count; ++i) {
    const Entity spawned = m_units.SpawnUnit(unit, PositionComponent(point), RotationComponent(facing));
    m_units.InitializeUnit(spawned, false);
    // Runs after initialisation, with the new unit as target but the original caster and source.
    // Id 0 means that there is no follow-up effect.
    if (effect.Effect.Id() != 0) m_effects.ApplyEffect(effect.Effect.Id(), caster, source, Target::FromEntity(spawned));
  }
  return ApplyEffectResult::Success;
}

// The parent is the source unit, not the target; it supplies the team, the player and the base
// position of the troops.
ApplyEffectResult SpawnEffects::ApplyEffectSpawnTroop(const Data::EffectSpawnTroop& effect, const EffectCaster& caster,
                                                      const EffectSource& source, const Target& target) {
  EntityManager& manager = Manager();
  Entity parent;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(manager, pb::EffectTarget_Type_SOURCE_UNIT, caster, source, target, parent, result)) return result;
  std::int32_t count = effect.Count;
  // With SpawnUpTo the count is a ceiling that includes the troops already there: a count of 5
  // with 3 present creates 2, and with 6 present gives -1 and creates none.
  if (effect.SpawnUpTo) count -= static_cast<std::int32_t>(m_services->Troops(manager, parent).size());
  if (count <= 0) return ApplyEffectResult::Success;

  const Data::UnitTypeData* units = m_effects.Catalogs().Units;
  const Data::UnitInfo* record = units ? units->Find(effect.Unit.Id()) : nullptr;
  if (record == nullptr) return ApplyEffectResult::Success;
  const UnitComponent parentUnit = manager.GetComponentData<UnitComponent>(parent);
  UnitComponent troop;
  troop.TeamId = parentUnit.TeamId;
  troop.PlayerId = parentUnit.PlayerId;
  troop.Info = UnitInitialization::TypeInfoOf(*record);
  const FVector base = manager.GetComponentData<PositionComponent>(parent).Value;
  // Unlike the offset of a plain spawn, this one is not turned by the parent's rotation. The rally
  // point replaces the offset; the two are not added.
  const FVector point =
      base + (DefinitionOf(effect).spawn_troop().spawn_at_rally_point() ? m_services->RallyPointLocalPosition(parent) : effect.PositionOffset);
  for (std::int32_t i = 0; i < count; ++i) {
    const Entity spawned = m_units.SpawnUnit(troop, PositionComponent(point), RotationComponent(TroopFacing));
    m_units.InitializeUnit(spawned, false);
    // Takes the parent as well, and comes after the general initialisation of the same unit.
    m_units.InitializeTroop(spawned, parent);
  }
  return ApplyEffectResult::Success;
}

ApplyEffectResult SpawnEffects::ApplyEffectMorph(const Data::EffectMorph& effect, const EffectCaster& caster, const EffectSource& source,
                                                 const Target& target) {
  Entity unit;
  ApplyEffectResult result = ApplyEffectResult::Success;
  if (!EffectExecution::GetEffectUnit(Manager(), pb::EffectTarget_Type_TARGET_UNIT, caster, source, target, unit, result)) return result;
  // The result is not reported back, so an unknown target type also ends in Success with the unit
  // unchanged.
  ApplyMorph(unit, effect.TargetEntityRef.Id(), effect.PreserveHealthPercentage, effect.PreserveManaPercentage);
  return ApplyEffectResult::Success;
}

ApplyEffectResult SpawnEffects::ApplyEffectMorphTroop(const Data::EffectMorphTroop& effect, const Target& target) {
  // Only a target record of the unit kind is accepted; the entity is read after this check.
  if (target.Type != TargetType::Unit) return ApplyEffectResult::InvalidTarget;
  EntityManager& manager = Manager();
  if (!manager.Exists(target.Entity)) return ApplyEffectResult::InvalidUnit;
  // A copy: a morph may change the troop list.
  for (const Entity troop : m_services->Troops(manager, target.Entity)) {
    ApplyMorph(troop, effect.TargetEntityRef.Id(), effect.PreserveHealthPercentage, effect.PreserveManaPercentage);
  }
  return ApplyEffectResult::Success;
}

// Order matters here: the old fractions and card name are read first, then the new type is stored,
// then the unit is initialised again, and last the fractions are applied to the new maxima.
void SpawnEffects::ApplyMorph(Entity unit, std::int32_t targetUnitId, bool preserveHealth, bool preserveMana) {
  EntityManager& manager = Manager();
  const Data::UnitTypeData* units = m_effects.Catalogs().Units;
  if (!manager.Exists(unit) || units == nullptr || !units->Exists(targetUnitId)) return;
  const FP healthFraction = manager.GetComponentData<UnitHealthComponent>(unit).Fraction();
  const FP manaFraction = manager.GetComponentData<UnitManaComponent>(unit).Fraction();
  UnitComponent component = manager.GetComponentData<UnitComponent>(unit);
  const std::int32_t oldTypeId = component.TypeId();
  const Data::UnitInfo* oldRecord = units->Find(oldTypeId);
  const std::string oldCard = oldRecord && oldRecord->Proto ? oldRecord->Proto->card_name() : std::string();
  const Data::UnitInfo* newRecord = units->Get(targetUnitId);

  component.Info = UnitInitialization::TypeInfoOf(*newRecord);
  // Must come before InitializeUnit, which receives only the entity and so can find the new type
  // only in the stored component.
  manager.SetComponentData(unit, component);
  m_units.InitializeUnit(unit, true);
  // Initialisation may have removed the unit, and the component reads below need it to exist.
  if (!manager.Exists(unit)) return;

  if (preserveHealth) {
    UnitHealthComponent health = manager.GetComponentData<UnitHealthComponent>(unit);
    // The fraction is kept, not the amount: 50 of 200 is 0.25, so a new maximum of 400 gives 100.
    health.SetCurHealth(health.MaxHealth * healthFraction);
    manager.SetComponentData(unit, health);
  }
  if (preserveMana) {
    UnitManaComponent mana = manager.GetComponentData<UnitManaComponent>(unit);
    mana.SetCurMana(mana.MaxMana * manaFraction);
    manager.SetComponentData(unit, mana);
  }
  const std::string newCard = newRecord->Proto ? newRecord->Proto->card_name() : std::string();
  // Counts a card only when the morph changes it: a new type with the same card name, or with
  // none, adds nothing, while going from no card to a named one does.
  if (!newCard.empty() && newCard != oldCard) m_effects.Statistics().AddCardTowerBuilt(newCard);
}

}  // namespace VORN::Engine::Simulation
