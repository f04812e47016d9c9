#pragma once
// Unit life: spawning a unit entity and initialising it from its unit definition.
//
// A unit is spawned (an entity of the unit archetype with owner, type, position and rotation)
// and then initialised: it receives the next unit id, fresh unit stats and the component values
// its definition gives, and presentation, scripts, the spatial grid and the tag system are told.
// Initialisation runs at once (CreateUnit, CreateChildUnit, spawn and morph effects) or as a
// queued InitializeUnit action (EnqueueSpawnUnitAction). A morph initialises the unit again in
// place from its new type (`reInit` true) and so gives it a new id.
//
// Ids come from the action system's counter, which starts at 0 when the world is created; they
// are handed out in the order initialisations run, so the same inputs give the same ids.
//
// The spatial grid is told directly when one is set (SetGrid): a new unit is then found by area
// searches at once, before the next rebuild. The other neighbours that initialisation informs
// (actors, scripts, tags, minimap, passive behaviours) are reached through UnitLifecycleEvents;
// its default does nothing, so a world without them still initialises units.

#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"

namespace VORN::Engine::Simulation {

// What unit initialisation tells the systems around it. Every call runs inside the drain or
// inside the operation that created the unit.
class UnitLifecycleEvents {
 public:
  virtual ~UnitLifecycleEvents() = default;
  // A new unit joins the spatial grid at its position with its radius.
  virtual void AddToGrid(Entity /*unit*/, FVector /*position*/, FP /*radius*/) {}
  // Presentation events: a new unit, and a unit that changed its type.
  virtual void UnitSpawnEvent(Entity /*unit*/, const Components::UnitComponent& /*unit*/) {}
  virtual void UnitMorphEvent(Entity /*unit*/, const Components::UnitComponent& /*unit*/) {}
  // The script event of a new unit.
  virtual void OnUnitSpawn(Entity /*unit*/) {}
  // A tag of the definition (effect tree -1, bundle uid -1).
  virtual void AddTag(Entity /*unit*/, std::int32_t /*effectTreeId*/, const std::string& /*name*/, FP /*duration*/,
                      std::int32_t /*count*/, std::int32_t /*bundleUid*/) {}
  // The unit is shown on the minimap with its definition's configuration.
  virtual void ShowOnMiniMap(Entity /*unit*/, const ::vorn::engine::proto::Unit& /*definition*/) {}
  // A passive behaviour the definition lists, applied once with the unit as caster, source and target.
  virtual void ApplyPassiveBehavior(Entity /*unit*/, std::int32_t /*behaviorId*/) {}
  // A re-initialised unit: its passive behaviours are removed (keeping those that persist
  // through a morph) before the morph event, and the persisting ones re-applied after it.
  virtual void RemovePassiveBehaviorsForMorph(Entity /*unit*/) {}
  virtual void RestorePassiveBehaviorsAfterMorph(Entity /*unit*/) {}
  // A troop is linked to the unit that produced it.
  virtual void LinkTroop(Entity /*troop*/, Entity /*parent*/) {}
};

class GridPartitionSystem;

class UnitInitialization {
 public:
  // `units` is the level's unit catalog; both must outlive this object. Without the weapon and
  // ability catalogs a listed weapon or ability gets a slot that holds only its id.
  UnitInitialization(ActionSystem& actions, const Data::UnitTypeData& units);
  // The level's catalogs (units required; weapons, abilities and routes used when present).
  // Raises std::invalid_argument without a unit catalog.
  UnitInitialization(ActionSystem& actions, const Data::CatalogSet& catalogs);

  // Serves the InitializeUnit and InitChildren actions of `actions` from now on.
  void InstallHandlers();
  // Null restores the default that does nothing.
  void SetEvents(UnitLifecycleEvents* events) noexcept { m_events = events ? events : &m_noEvents; }
  bool HasEvents() const noexcept { return m_events != &m_noEvents; }
  // The grid new units join at their position with their radius; null: none.
  void SetGrid(GridPartitionSystem* grid) noexcept { m_grid = grid; }
  bool HasGrid() const noexcept { return m_grid != nullptr; }

  // Creates the entity with the three spawn components and nothing else.
  Entity SpawnUnit(const Components::UnitComponent& unit, const Components::PositionComponent& position,
                   const Components::RotationComponent& rotation);
  Entity SpawnUnit(const Components::UnitComponent& unit, const Components::PositionComponent& position);

  // Spawns a unit of the named type at the spawn position (see SpawnPosition) and initialises
  // it at once. Raises std::invalid_argument for a name the catalog does not know.
  Entity CreateUnit(std::string_view unitTypeName, std::int32_t playerId, std::int32_t teamId, FVector position,
                    FQuaternion rotation);
  // As CreateUnit, owned like `parent`, then linked to it as its troop.
  Entity CreateChildUnit(Entity parent, std::string_view unitTypeName, FVector position, FQuaternion rotation);
  // Spawn now, initialise when the queue reaches the InitializeUnit action.
  Entity EnqueueSpawnUnitAction(const Components::UnitComponent& unit, FVector position, FQuaternion rotation);
  Entity EnqueueSpawnUnitAction(const Components::UnitComponent& unit, FVector2 position);
  // Queues InitializeUnit, then InitChildren for the new troop.
  Entity EnqueueSpawnChildUnitAction(Entity parent, const Components::UnitComponent& unit, FVector2 position);
  void EnqueueInitUnitAction(Entity e);
  void EnqueueInitChildUnitAction(Entity e, Entity parent);

  // Initialises (or with reInit re-initialises) e from the definition its unit component names.
  // Does nothing when e no longer exists.
  void InitializeUnit(Entity e, bool reInit);
  void InitializeTroop(Entity troop, Entity parent);

  // x and z of `position` at the height of the unit type's movement component (0 without one).
  FVector SpawnPosition(std::int32_t unitTypeId, FVector position) const;
  // The unit component of a new unit of the record.
  static Components::UnitComponent::TypeInfo TypeInfoOf(const Data::UnitInfo& record);

 private:
  Data::UnitInfo& RecordByName(std::string_view unitTypeName) const;

  // The steps of InitializeUnit, each writing the components of one part of the definition.
  void InitUnitMovementData(Entity e, const ::vorn::engine::proto::MovementComponent& data);
  void InitTurningComponentData(Entity e, const ::vorn::engine::proto::UnitTurningComponent& data);
  void InitBehaviorComponentData(Entity e, const TdBehaviorComponent& data, bool reInit);
  void InitBehaviorComponentData(Entity e, const GenericControllableUnitBehavior& data, bool reInit);
  void InitBehaviorComponentData(Entity e, const WanderBehavior& data, bool reInit);
  void InitBarracksTowerComponent(Entity e);
  void InitWeaponData(Entity e, const Data::UnitInfo& record);
  void InitAbilityData(Entity e, const Data::UnitInfo& record);

  ActionSystem& m_actions;
  const Data::UnitTypeData& m_units;
  const Data::WeaponData* m_weapons = nullptr;
  const Data::AbilityData* m_abilities = nullptr;
  const Data::WaypointsData* m_routes = nullptr;
  GridPartitionSystem* m_grid = nullptr;
  UnitLifecycleEvents m_noEvents;
  UnitLifecycleEvents* m_events = &m_noEvents;
};

}  // namespace VORN::Engine::Simulation
