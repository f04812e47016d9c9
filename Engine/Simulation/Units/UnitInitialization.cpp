#include "Engine/Simulation/Units/UnitInitialization.h"

#include <stdexcept>

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using namespace Components;

}  // namespace

UnitInitialization::UnitInitialization(ActionSystem& actions, const Data::UnitTypeData& units)
    : m_actions(actions), m_units(units) {}

void UnitInitialization::InstallHandlers() {
  m_actions.SetHandler(ActionType::InitializeUnit, [this](ActionSystem&, const Action& a) { InitializeUnit(a.Entity, false); });
  m_actions.SetHandler(ActionType::InitChildren,
                       [this](ActionSystem&, const Action& a) { InitializeTroop(a.Entity, a.ParentEntity); });
}

Components::UnitComponent::TypeInfo UnitInitialization::TypeInfoOf(const Data::UnitInfo& record) {
  UnitComponent::TypeInfo info;
  info.UnitType = record.GetComponent<pb::UnitComponent>().unit_type();
  info.TypeId = record.Id;
  info.CardId = record.Proto ? record.Proto->card_id() : 0;
  return info;
}

Data::UnitInfo& UnitInitialization::RecordByName(std::string_view unitTypeName) const {
  Data::UnitInfo* record = nullptr;
  if (!m_units.TryGet(unitTypeName, record) || record == nullptr) {
    throw std::invalid_argument("Unknown unit type \"" + std::string(unitTypeName) + "\"");
  }
  return *record;
}

FVector UnitInitialization::SpawnPosition(std::int32_t unitTypeId, FVector position) const {
  const auto& movement = m_units.GetUnitComponentData<pb::MovementComponent>(unitTypeId);
  return FVector(position.x, FP(movement.unit_height()), position.z);
}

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

Entity UnitInitialization::CreateChildUnit(Entity parent, std::string_view unitTypeName, FVector position, FQuaternion rotation) {
  const auto owner = m_actions.EntityManager().GetComponentData<UnitComponent>(parent);
  const Entity e = CreateUnit(unitTypeName, owner.PlayerId, owner.TeamId, position, rotation);
  InitializeTroop(e, parent);
  return e;
}

Entity UnitInitialization::EnqueueSpawnUnitAction(const UnitComponent& unit, FVector position, FQuaternion rotation) {
  const Entity e =
      SpawnUnit(unit, PositionComponent(SpawnPosition(unit.TypeId(), position)), RotationComponent(rotation));
  EnqueueInitUnitAction(e);
  return e;
}

Entity UnitInitialization::EnqueueSpawnUnitAction(const UnitComponent& unit, FVector2 position) {
  return EnqueueSpawnUnitAction(unit, FVector(position.x, FP::Zero, position.y), FQuaternion::identity);
}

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

void UnitInitialization::EnqueueInitChildUnitAction(Entity e, Entity parent) {
  Action action;
  action.Type = ActionType::InitChildren;
  action.Entity = e;
  action.ParentEntity = parent;
  m_actions.EnqueueAction(action);
}

void UnitInitialization::InitializeUnit(Entity e, bool reInit) {
  EntityManager& manager = m_actions.EntityManager();
  // A queued initialisation may meet a unit removed meanwhile.
  if (!manager.Exists(e)) return;

  manager.SetComponentData(e, IdComponent{m_actions.TakeNextEntityId()});
  UnitStatsComponent fresh;
  fresh.EntityState = EntityState::Normal;
  manager.SetComponentData(e, fresh);

  const UnitComponent unit = manager.GetComponentData<UnitComponent>(e);
  Data::UnitInfo* record = m_units.Exists(unit.TypeId()) ? m_units.Get(unit.TypeId()) : nullptr;
  const pb::Unit& definition = record && record->Proto ? *record->Proto : pb::Unit::default_instance();
  const pb::UnitComponents& parts = definition.components();

  if (parts.has_health()) manager.SetComponentData(e, UnitHealthComponent::FromProto(parts.health()));
  if (parts.has_mana()) manager.SetComponentData(e, UnitManaComponent::FromProto(parts.mana()));
  if (parts.has_shield()) manager.SetComponentData(e, UnitShieldComponent::FromProto(parts.shield()));

  if (record) {
    const Data::UnitComponentValues& values = record->Components;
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
    if (values.Has<pb::UnitValueComponent>()) {
      UnitValueComponent value = manager.GetComponentData<UnitValueComponent>(e);
      value.UnitGoldCost = UnitValueComponent::FromProto(values.Get<pb::UnitValueComponent>()).UnitGoldCost;
      manager.SetComponentData(e, value);
    }

    // The on-start ability runs later in the same drain, aimed at the unit itself.
    if (record->Reference.OnStartAbility.Id() != 0) {
      Action start;
      start.Type = ActionType::StartAbility;
      start.Entity = e;
      start.Target = Target::FromEntity(e);
      start.AbilityId = record->Reference.OnStartAbility.Id();
      m_actions.EnqueueAction(start);
    }
  }

  if (definition.has_mini_map_config() && definition.mini_map_config().show_on_mini_map()) m_events->ShowOnMiniMap(e, definition);

  if (!reInit) {
    const FVector position = manager.GetComponentData<PositionComponent>(e).Value;
    m_events->AddToGrid(e, position, manager.GetComponentData<UnitStatsComponent>(e).Radius());
    m_events->UnitSpawnEvent(e, unit);
  }
  if (reInit) {
    m_events->RemovePassiveBehaviorsForMorph(e);
    m_events->UnitMorphEvent(e, unit);
    m_events->RestorePassiveBehaviorsAfterMorph(e);
  }
  if (record) {
    for (const Data::DataReference& behavior : record->Reference.BehaviorList) m_events->ApplyPassiveBehavior(e, behavior.Id());
  }
  if (definition.has_references()) {
    for (const pb::Tag& tag : definition.references().tag_list()) {
      m_events->AddTag(e, -1, tag.name(), FP(tag.duration()), tag.count(), -1);
    }
  }
  if (!reInit) m_events->OnUnitSpawn(e);
}

void UnitInitialization::InitializeTroop(Entity troop, Entity parent) {
  EntityManager& manager = m_actions.EntityManager();
  if (!manager.Exists(troop) || !manager.Exists(parent)) return;
  m_events->LinkTroop(troop, parent);
}

}  // namespace VORN::Engine::Simulation
