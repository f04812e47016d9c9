/*
 * Turns a unit definition from the catalogs into a live entity. SpawnUnit creates the entity with
 * its owner and type, position and rotation; InitializeUnit then finds the definition through the
 * type id in the unit component and writes the other components. The Create functions do both at
 * once, while the Enqueue functions spawn now and leave the second step to actions served by the
 * handlers that InstallHandlers sets. InitializeTroop ties a troop to its parent afterwards. With
 * reInit the same steps run on an existing entity, so they separate definition data, which is
 * replaced, from the running state they carry over.
 */
#include "Engine/Simulation/Units/UnitInitialization.h"

#include <stdexcept>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Units/UnitCombatData.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using namespace Components;

}  // namespace

// Leaves the routes null as well, so a unit with a rally point gets a zero offset and its troops
// rally at the unit itself.
UnitInitialization::UnitInitialization(ActionSystem& actions, const Data::UnitTypeData& units)
    : m_actions(actions), m_units(units) {}

namespace {
// Runs inside the initialiser list, before m_units is bound: a reference member cannot stand for a
// missing catalog, so the null case has to end here.
const Data::UnitTypeData& RequireUnits(const Data::CatalogSet& catalogs) {
  if (catalogs.Units == nullptr) throw std::invalid_argument("Unit initialisation needs the unit catalog.");
  return *catalogs.Units;
}
}  // namespace

// Only the unit catalog is checked. The other three stay pointers and are tested for null at each
// use.
UnitInitialization::UnitInitialization(ActionSystem& actions, const Data::CatalogSet& catalogs)
    : m_actions(actions),
      m_units(RequireUnits(catalogs)),
      m_weapons(catalogs.Weapons),
      m_abilities(catalogs.Abilities),
      m_routes(catalogs.Waypoints) {}

// The handlers capture this object's address, so it must neither move nor be destroyed while the
// action system can still run them.
void UnitInitialization::InstallHandlers() {
  // A queued initialisation is always that of a new unit; reInit is true only for direct callers
  // of InitializeUnit.
  m_actions.SetHandler(ActionType::InitializeUnit, [this](ActionSystem&, const Action& a) { InitializeUnit(a.Entity, false); });
  m_actions.SetHandler(ActionType::InitChildren,
                       [this](ActionSystem&, const Action& a) { InitializeTroop(a.Entity, a.ParentEntity); });
}

// The category comes from the record's prepared unit component and the card id from the raw
// definition; a record without a definition gets card id 0.
Components::UnitComponent::TypeInfo UnitInitialization::TypeInfoOf(const Data::UnitInfo& record) {
  UnitComponent::TypeInfo info;
  info.UnitType = record.GetComponent<pb::UnitComponent>().unit_type();
  info.TypeId = record.Id;
  info.CardId = record.Proto ? record.Proto->card_id() : 0;
  return info;
}

// Turns a failed lookup into an exception, so that callers can use the result without a null test.
Data::UnitInfo& UnitInitialization::RecordByName(std::string_view unitTypeName) const {
  Data::UnitInfo* record = m_units.Find(unitTypeName);
  if (record == nullptr) {
    throw std::invalid_argument("Unknown unit type \"" + std::string(unitTypeName) + "\"");
  }
  return *record;
}

// Replaces the given height and keeps the rest: with a unit height of 2, the position (3, 7, 5)
// becomes (3, 2, 5).
FVector UnitInitialization::SpawnPosition(std::int32_t unitTypeId, FVector position) const {
  const auto& movement = m_units.GetUnitComponentData<pb::MovementComponent>(unitTypeId);
  return FVector(position.x, FP(movement.unit_height()), position.z);
}

// The type id in `unit` must already be filled in, since InitializeUnit finds the definition
// through it. Until that call the entity has no id from the action system's counter.
Entity UnitInitialization::SpawnUnit(const UnitComponent& unit, const PositionComponent& position, const RotationComponent& rotation) {
  EntityManager& manager = m_actions.EntityManager();
  const Entity e = m_actions.CreateEntityAndInvalidateCachedWorldView(m_actions.UnitArchetype());
  manager.SetComponentData(e, unit);
  manager.SetComponentData(e, position);
  manager.SetComponentData(e, rotation);
  return e;
}

Entity UnitInitialization::SpawnUnit(const UnitComponent& unit, const PositionComponent& position) {
  return SpawnUnit(unit, position, RotationComponent(FQuaternion::identity));
}

// The name is resolved before anything is spawned, so an unknown name throws without leaving a
// half-made entity behind. An on-start ability is only queued when this returns, not yet run.
Entity UnitInitialization::CreateUnit(std::string_view unitTypeName, std::int32_t playerId, std::int32_t teamId, FVector position,
                                      FQuaternion rotation) {
  const Data::UnitInfo& record = RecordByName(unitTypeName);
  UnitComponent unit;
  unit.TeamId = teamId;
  unit.PlayerId = playerId;
  unit.Info = TypeInfoOf(record);
  const Entity e = SpawnUnit(unit, PositionComponent(SpawnPosition(record.Id, position)), RotationComponent(rotation));
  InitializeUnit(e, false);
  return e;
}

// The parent must exist, because its unit component is read before InitializeTroop makes its own
// check. The owner is held as a copy, which stays valid whatever the spawn does to the component
// storage.
Entity UnitInitialization::CreateChildUnit(Entity parent, std::string_view unitTypeName, FVector position, FQuaternion rotation) {
  const auto owner = m_actions.EntityManager().GetComponentData<UnitComponent>(parent);
  const Entity e = CreateUnit(unitTypeName, owner.PlayerId, owner.TeamId, position, rotation);
  InitializeTroop(e, parent);
  return e;
}

// The entity and its position exist as soon as this returns, but its id, stats, weapons and
// abilities come only with the queued action.
Entity UnitInitialization::EnqueueSpawnUnitAction(const UnitComponent& unit, FVector position, FQuaternion rotation) {
  const Entity e =
      SpawnUnit(unit, PositionComponent(SpawnPosition(unit.TypeId(), position)), RotationComponent(rotation));
  EnqueueInitUnitAction(e);
  return e;
}

// The second coordinate of the flat position is the world's z: (3, 5) becomes (3, 0, 5), and the
// zero height is then replaced by that of the unit type.
Entity UnitInitialization::EnqueueSpawnUnitAction(const UnitComponent& unit, FVector2 position) {
  return EnqueueSpawnUnitAction(unit, FVector(position.x, FP::Zero, position.y), FQuaternion::identity);
}

// The link is queued after the initialisation, so that the troop already has its id and stats when
// LinkTroop is raised.
Entity UnitInitialization::EnqueueSpawnChildUnitAction(Entity parent, const UnitComponent& unit, FVector2 position) {
  const Entity e = EnqueueSpawnUnitAction(unit, position);
  EnqueueInitChildUnitAction(e, parent);
  return e;
}

void UnitInitialization::EnqueueInitUnitAction(Entity e) {
  Action action;
  action.Type = ActionType::InitializeUnit;
  action.Entity = e;
  m_actions.EnqueueAction(action);
}

// Both entities are checked when the action runs, so a parent or troop removed in between simply
// leaves no link.
void UnitInitialization::EnqueueInitChildUnitAction(Entity e, Entity parent) {
  Action action;
  action.Type = ActionType::InitChildren;
  action.Entity = e;
  action.ParentEntity = parent;
  m_actions.EnqueueAction(action);
}

// Works in phases: new id and fresh stats, the components of the definition, minimap, then grid
// and spawn events for a new unit or the morph events for an existing one, and last the passive
// behaviours, tags and script event. The events come after the components so that listeners find
// the unit complete. A unit whose type the catalog does not know still gets its id, stats, grid
// entry and spawn events.
void UnitInitialization::InitializeUnit(Entity e, bool reInit) {
  EntityManager& manager = m_actions.EntityManager();
  // A queued initialisation may meet a unit removed meanwhile.
  if (!manager.Exists(e)) return;

  // Taken after the existence check, so a vanished unit uses up no id: if the second of three
  // queued units is gone, the first and third get consecutive ids.
  manager.SetComponentData(e, IdComponent{m_actions.TakeNextEntityId()});
  UnitStatsComponent fresh;
  fresh.EntityState = EntityState::Normal;
  manager.SetComponentData(e, fresh);

  // A copy of the component as it stood on entry; the spawn and morph events below receive this
  // one.
  const UnitComponent unit = manager.GetComponentData<UnitComponent>(e);
  Data::UnitInfo* record = m_units.Find(unit.TypeId());
  // The empty default definition reports every part as absent, so the tests on `definition` and
  // `parts` below need no null check.
  const pb::Unit& definition = record && record->Proto ? *record->Proto : pb::Unit::default_instance();
  const pb::UnitComponents& parts = definition.components();

  // Only parts that the definition has are written; an absent part leaves the unit's component as
  // it is.
  if (parts.has_health()) manager.SetComponentData(e, UnitHealthComponent::FromProto(parts.health()));
  if (parts.has_mana()) manager.SetComponentData(e, UnitManaComponent::FromProto(parts.mana()));
  if (parts.has_shield()) manager.SetComponentData(e, UnitShieldComponent::FromProto(parts.shield()));

  if (record) {
    // Each step reads only its own component, the position and the rotation, so their order does
    // not change the result.
    const Data::UnitComponentValues& values = record->Components;
    if (values.Has<pb::MovementComponent>()) InitUnitMovementData(e, values.Get<pb::MovementComponent>());
    if (values.Has<pb::UnitTurningComponent>()) InitTurningComponentData(e, values.Get<pb::UnitTurningComponent>());
    if (values.Has<pb::UnitComponent>()) {
      UnitComponent rebuilt = unit;  // owner kept
      rebuilt.Info = TypeInfoOf(*record);
      manager.SetComponentData(e, rebuilt);
    }
    if (values.Has<pb::UnitStatsComponent>()) {
      UnitStatsComponent stats = UnitStatsComponent::FromProto(values.Get<pb::UnitStatsComponent>());
      const UnitStatsComponent kept = manager.GetComponentData<UnitStatsComponent>(e);
      stats.EntityState = kept.EntityState;
      stats.RadiusModifier = kept.RadiusModifier;
      manager.SetComponentData(e, stats);
    }
    // The three behaviour tests do not exclude one another: a definition that carries several
    // kinds fills the component of each.
    if (values.Has<Data::TdBehaviorComponentValue>()) {
      InitBehaviorComponentData(e, TdBehaviorFromValue(values.Get<Data::TdBehaviorComponentValue>(), definition), reInit);
    }
    if (values.Has<pb::BehaviorComponent::BehaviorGenericControllableUnit>()) {
      InitBehaviorComponentData(
          e, GenericControllableUnitBehavior::FromProto(values.Get<pb::BehaviorComponent::BehaviorGenericControllableUnit>()),
          reInit);
    }
    if (values.Has<pb::BehaviorComponent::BehaviorWander>()) {
      InitBehaviorComponentData(e, WanderBehavior::FromProto(values.Get<pb::BehaviorComponent::BehaviorWander>()), reInit);
    }
    if (values.Has<pb::RallyPointComponent>()) InitBarracksTowerComponent(e);
    if (values.Has<pb::UnitValueComponent>()) {
      // Only the gold cost belongs to the definition, so the component is read, changed in that
      // one field and written back.
      UnitValueComponent value = manager.GetComponentData<UnitValueComponent>(e);
      value.UnitGoldCost = UnitValueComponent::FromProto(values.Get<pb::UnitValueComponent>()).UnitGoldCost;
      manager.SetComponentData(e, value);
    }
    InitWeaponData(e, *record);
    InitAbilityData(e, *record);
  }

  if (definition.has_mini_map_config() && definition.mini_map_config().show_on_mini_map()) {
    manager.SetComponentData(e, MiniMapComponent{Common::Bool(true)});
    m_events->ShowOnMiniMap(e, definition);
  }

  // Position and radius are read back from the entity because the radius depends on the stats
  // written above. The grid comes before the spawn events, so a listener that searches the area
  // can already find the unit. AddToGrid is raised whether or not a grid is set.
  if (!reInit) {
    const FVector position = manager.GetComponentData<PositionComponent>(e).Value;
    const FP radius = manager.GetComponentData<UnitStatsComponent>(e).Radius();
    if (m_grid) m_grid->AddUnit(e, position, radius);
    m_events->AddToGrid(e, position, radius);
    m_events->UnitSpawnEvent(e, unit);
  }
  if (reInit) {
    m_events->RemovePassiveBehaviorsForMorph(e);
    m_events->UnitMorphEvent(e, unit);
    m_events->RestorePassiveBehaviorsAfterMorph(e);
  }
  // Applied to new and morphed units alike; for a morph this comes after the persisting behaviours
  // were restored.
  if (record) {
    for (const Data::DataReference& behavior : record->Reference.BehaviorList) m_events->ApplyPassiveBehavior(e, behavior.Id());
  }
  if (definition.has_references()) {
    for (const pb::Tag& tag : definition.references().tag_list()) {
      m_events->AddTag(e, -1, tag.name(), FP(tag.duration()), tag.count(), -1);
    }
  }
  // Comes last, so a script sees the unit with its components, tags and passive behaviours in
  // place. The on-start ability is still waiting in the queue at this point.
  if (!reInit) m_events->OnUnitSpawn(e);
}

void UnitInitialization::InitUnitMovementData(Entity e, const pb::MovementComponent& data) {
  EntityManager& manager = m_actions.EntityManager();
  manager.SetComponentData(e, Movement::MovementComponent::FromProto(data));
  // A default record replaces the old one, so a re-initialised unit does not carry on with earlier
  // waypoint state.
  manager.SetComponentData(e, Movement::WaypointsMoveComponent{});
}

// Takes only the speed from the definition and seeds the component with the unit's present
// rotation, so initialising it does not change where the unit faces.
void UnitInitialization::InitTurningComponentData(Entity e, const pb::UnitTurningComponent& data) {
  EntityManager& manager = m_actions.EntityManager();
  const FQuaternion current = manager.GetComponentData<RotationComponent>(e).Value();
  manager.SetComponentData(e, TurningComponent(current, TurningComponent::FromProto(data).TurningSpeed));
}

// Starts from a default component and fills it from two sources: settings from the definition, and
// target, engagement, formation and follow state from the unit. A field named in neither group
// falls back to its default, so a new field of the component has to be added to one of them here.
void UnitInitialization::InitBehaviorComponentData(Entity e, const TdBehaviorComponent& data, bool reInit) {
  EntityManager& manager = m_actions.EntityManager();
  const TdBehaviorComponent kept = manager.GetComponentData<TdBehaviorComponent>(e);
  TdBehaviorComponent behavior;
  behavior.Enabled = data.Enabled;
  behavior.TdBehaviorType = data.TdBehaviorType;
  behavior.DefenseRadius = data.DefenseRadius;
  behavior.EngageRadius = data.EngageRadius;
  behavior.ResetRadius = data.ResetRadius;
  behavior.ChaseInDefenseAreaOnly = data.ChaseInDefenseAreaOnly;
  behavior.ForceRescanParams.ForceRescanPeriod = data.ForceRescanParams.ForceRescanPeriod;
  behavior.TargetEntity = kept.TargetEntity;
  behavior.AttackPosition = kept.AttackPosition;
  behavior.EngageStatus = kept.EngageStatus;
  behavior.LastChildrenCount = kept.LastChildrenCount;
  behavior.FormationPartner = kept.FormationPartner;
  behavior.FollowUnitParams = kept.FollowUnitParams;
  behavior.IdleParams.CheckIdle = kept.IdleParams.CheckIdle;
  // A new unit defends the place where it was spawned, while a morph keeps the old centre. A unit
  // spawned at (4, 0, 9) that morphs at (10, 0, 9) still defends around (4, 0, 9).
  behavior.DefenseAreaCenter = reInit ? kept.DefenseAreaCenter : manager.GetComponentData<PositionComponent>(e).Value;
  manager.SetComponentData(e, behavior);
}

// Splits settings from running state in the same way; here the target and the follow parameters
// survive, and the leash centre stays put on a morph.
void UnitInitialization::InitBehaviorComponentData(Entity e, const GenericControllableUnitBehavior& data, bool reInit) {
  EntityManager& manager = m_actions.EntityManager();
  const GenericControllableUnitBehavior kept = manager.GetComponentData<GenericControllableUnitBehavior>(e);
  GenericControllableUnitBehavior behavior;
  behavior.Enabled = data.Enabled;
  behavior.LeashRadius = data.LeashRadius;
  behavior.LeashResetRadius = data.LeashResetRadius;
  behavior.ForceRescanParams.ForceRescanPeriod = data.ForceRescanParams.ForceRescanPeriod;
  behavior.TargetEntity = kept.TargetEntity;
  behavior.FollowUnitParams = kept.FollowUnitParams;
  behavior.IdleParams.CheckIdle = kept.IdleParams.CheckIdle;
  behavior.LeashCenter = reInit ? kept.LeashCenter : manager.GetComponentData<PositionComponent>(e).Value;
  manager.SetComponentData(e, behavior);
}

// Carries over only the idle check and, on a morph, the centre; the rest of the wander state
// starts again from its defaults.
void UnitInitialization::InitBehaviorComponentData(Entity e, const WanderBehavior& data, bool reInit) {
  EntityManager& manager = m_actions.EntityManager();
  const WanderBehavior kept = manager.GetComponentData<WanderBehavior>(e);
  WanderBehavior behavior;
  behavior.Enabled = data.Enabled;
  behavior.WanderRadius = data.WanderRadius;
  behavior.ChangeLocationPeriod = data.ChangeLocationPeriod;
  behavior.IdleParams.CheckIdle = kept.IdleParams.CheckIdle;
  behavior.WanderCenter = reInit ? kept.WanderCenter : manager.GetComponentData<PositionComponent>(e).Value;
  manager.SetComponentData(e, behavior);
}

// The definition's offset is not used: a unit without a rally point yet gets the offset to the
// closest point of a road its troops may rally on.
void UnitInitialization::InitBarracksTowerComponent(Entity e) {
  EntityManager& manager = m_actions.EntityManager();
  RallyPointComponent rally = manager.GetComponentData<RallyPointComponent>(e);
  // A zero offset means that no rally point has been set. Any other value, one set before a morph
  // included, is left alone.
  if (rally.RallyPointLocalPosition != FVector::zero()) return;
  const FVector position = manager.GetComponentData<PositionComponent>(e).Value;
  // Without routes the unit's own position stands in and the offset is zero. With a unit at (10,
  // 0, 4) and the closest road point at (10, 0, 7) it is (0, 0, 3), which InitializeTroop adds to
  // the parent's position again.
  const FVector road = m_routes ? m_routes->FindClosestPointOnRoad(position, true) : position;
  rally.RallyPointLocalPosition = road - position;
  manager.SetComponentData(e, rally);
}

void UnitInitialization::InitWeaponData(Entity e, const Data::UnitInfo& record) {
  // A definition without weapons keeps whatever weapons the unit has.
  if (record.Reference.WeaponList.empty()) return;
  EntityManager& manager = m_actions.EntityManager();
  WeaponComponent weapon;
  // Records which revision of the unit definition the slots were built from.
  weapon.UnitDataRevision = record.Revision;
  manager.SetComponentData(e, weapon);
  auto buffer = manager.GetBuffer<WeaponBufferElement>(e);
  buffer.Clear();
  for (const Data::DataReference& reference : record.Reference.WeaponList) {
    const Data::WeaponInfo* info = m_weapons ? m_weapons->GetWeaponInfo(reference.Id()) : nullptr;
    WeaponBufferElement element;
    // An unknown weapon still takes its place, so slot positions match the definition's list: for
    // weapons 5, 6 and 7 with 6 unknown, the middle slot holds just the id 6.
    if (info != nullptr) {
      element = NewWeaponElement(*info);
    } else {
      element.Id = reference.Id();
    }
    buffer.Add(element);
  }
}

// Unlike the weapons, the ability slots are cleared even when the definition lists none, so a
// morph never keeps the abilities of the former type.
void UnitInitialization::InitAbilityData(Entity e, const Data::UnitInfo& record) {
  EntityManager& manager = m_actions.EntityManager();
  AbilityComponent ability;
  ability.UnitDataRevision = record.Revision;
  manager.SetComponentData(e, ability);
  // Shared by the listed abilities and the on-start ability, so both get the same kind of slot,
  // down to the bare id for an unknown one.
  auto slot = [this](std::int32_t id) {
    const Data::AbilityInfo* info = m_abilities ? m_abilities->Find(id) : nullptr;
    if (info != nullptr) return NewAbilityElement(*info);
    AbilityBufferElement element;
    element.Id = id;
    return element;
  };
  {
    auto buffer = manager.GetBuffer<AbilityBufferElement>(e);
    buffer.Clear();
    for (const Data::DataReference& reference : record.Reference.AbilityList) buffer.Add(slot(reference.Id()));
  }

  // The on-start ability gets a slot when the list lacks it and runs later in the same drain,
  // aimed at the unit itself.
  const std::int32_t onStart = record.Reference.OnStartAbility.Id();
  // Id 0 means that the definition has no on-start ability.
  if (onStart == 0) return;
  auto buffer = manager.GetBuffer<AbilityBufferElement>(e);
  bool listed = false;
  // Avoids a second slot for the same ability: with 4 and 9 listed, an on-start ability 9 adds
  // nothing, while 12 becomes a third slot. The slot must exist before the start action is queued.
  for (std::int32_t i = 0; i < buffer.Length(); ++i) listed = listed || buffer[i].Id == onStart;
  if (!listed) buffer.Add(slot(onStart));
  Action start;
  start.Type = ActionType::StartAbility;
  start.Entity = e;
  start.Target = Target::FromEntity(e);
  start.AbilityId = onStart;
  m_actions.EnqueueAction(start);
}

// Links both ways: the parent lists the troop, and the troop stores its parent and rally point.
// The parent's list is not searched for an earlier entry, so call this once for each troop.
void UnitInitialization::InitializeTroop(Entity troop, Entity parent) {
  EntityManager& manager = m_actions.EntityManager();
  if (!manager.Exists(troop) || !manager.Exists(parent)) return;
  manager.GetBuffer<ChildrenEntityBufferElement>(parent).Add(ChildrenEntityBufferElement(troop));
  // The parent stores its rally point as an offset, so the world position is worked out here, at
  // the moment of linking.
  const FVector rallyPoint = manager.GetComponentData<PositionComponent>(parent).Value +
                             manager.GetComponentData<RallyPointComponent>(parent).RallyPointLocalPosition;
  manager.SetComponentData(troop, ChildrenComponent(rallyPoint, parent, true, Entity::Null()));
  m_events->LinkTroop(troop, parent);
}

}  // namespace VORN::Engine::Simulation
