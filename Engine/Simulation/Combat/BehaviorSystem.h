#pragma once
// BehaviorSystem: runs the AI of every unit once per admitted tick, after the action drain and
// before movement. It finds the player's ship, builds the tick's context (seeding the AI's random
// state with one draw of the level generator) and makes three passes over the units, one per
// behaviour component kind (tower-defence, generic controllable, wander), dispatching each unit
// to the routine of its behaviour type. Around the routine it tries the unit's queued
// cast-ability commands, clears its command buffer, runs its independent-acquisition weapons,
// raises the unit-idle trigger event and counts down the forced-rescan timer.
//
// The routines of the behaviour types and the ability start belong to other parts of the combat
// AI; they reach the frame through BehaviorRoutines and BehaviorAbilities. Until one is set the
// frame uses the defaults: routines that do nothing, and an ability start that refuses.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/Combat/ScanRangeMemo.h"
#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class ActionSystem;
class ActorSystem;
class BehaviorSystemBarrier;
class GridPartitionSystem;
class MoveSystem;
class SharedDataSystem;
class TagSystem;
class WeaponSystem;

// The behaviour-type routines behind the dispatch; each works on the caller's copy of the
// component, which the frame writes back once per unit and tick.
class BehaviorRoutines {
 public:
  virtual ~BehaviorRoutines() = default;
  virtual void UpdateTdGenericControllable(ContextData&, Entity, TdBehaviorComponent&, bool /*isHero*/) {}
  virtual void UpdateTdTowerTroop(ContextData&, Entity, TdBehaviorComponent&) {}
  virtual void UpdateTdTower(ContextData&, Entity, TdBehaviorComponent&) {}
  virtual void UpdateTdCreep(ContextData&, Entity, TdBehaviorComponent&, bool /*aggressive*/) {}
  virtual void UpdateJungleCreep(ContextData&, Entity, TdBehaviorComponent&) {}
  virtual void UpdateWander(ContextData&, Entity, TdBehaviorComponent&) {}
  virtual void ProcessShipMoveCmd(ContextData&, Entity, TdBehaviorComponent&) {}
  virtual void UpdateGenericControllable(ContextData&, Entity, GenericControllableUnitBehavior&) {}
  virtual void UpdateWander(ContextData&, Entity, WanderBehavior&) {}
  virtual void CalcChildrenFormation(ContextData&, Entity) {}
  // Not idle with a target, while moving or while a weapon attack occupies the unit; otherwise
  // idle unless a manual ability is being cast (asked of `abilities`).
  virtual bool UnitIsIdle(const WorldView& view, Entity unit, Entity target, const class BehaviorAbilities& abilities);
};

// The ability system as the frame sees it.
class BehaviorAbilities {
 public:
  virtual ~BehaviorAbilities() = default;
  // The start check's result code (0 success). The default refuses every start.
  virtual CheckAbilityResultCode TryStartAbility(std::int32_t /*abilityId*/, Entity /*caster*/, const Target& /*target*/,
                                                 bool /*ignoreCost*/, bool /*allowFeedbackMsg*/) {
    return 1;
  }
  virtual bool IsManualAbilityCasting(const WorldView&, Entity) const { return false; }
};

class BehaviorSystem final : public Bootstrap::DeterministicComponentSystemWithInitializer {
 public:
  static constexpr std::int32_t UnitMoveAngle = 70;
  static constexpr const char* FearTagName = "gt_fear";
  static constexpr const char* PolymorphTagName = "gt_polymorph";
  static constexpr const char* NoEngageTagName = "gt_NoEngage";
  static FP AiSearchPeriod() noexcept { return FP::Half; }
  static FP AiResetPeriod() noexcept { return FP::One; }
  // The highest behaviour type (WANDER); types outside 0..MaxBehaviorType are data errors.
  static constexpr std::int32_t MaxBehaviorType = 12;

  BehaviorSystem();
  ~BehaviorSystem() override;

  Entity ShipEntity() const noexcept { return m_shipEntity; }
  void SetShipEntity(Entity e) noexcept { m_shipEntity = e; }

  // The routines and the ability system; null restores the defaults. Not owned.
  void SetRoutines(BehaviorRoutines* routines) noexcept { m_routines = routines ? routines : &m_defaultRoutines; }
  void SetAbilities(BehaviorAbilities* abilities) noexcept { m_abilities = abilities ? abilities : &m_defaultAbilities; }
  bool HasRoutines() const noexcept { return m_routines != &m_defaultRoutines; }
  bool HasAbilities() const noexcept { return m_abilities != &m_defaultAbilities; }

  // Reports, once each, the unit types whose tower-defence behaviour type lies outside the known
  // range; such units are left alone by the dispatch. Returns how many were found.
  static std::int32_t ValidateBehaviorTypes(const Data::UnitTypeData& units);

  // The context of the last tick (its random state as the passes left it).
  const ContextData& LastContext() const noexcept { return m_context; }

  // The three passes over the units with a built context (the tick after its setup).
  void RunPasses(ContextData& context);

  // --- The per-unit steps, for the passes and their tests
  void UpdateTdUnit(ContextData& context, Entity unit);
  void UpdateControllableUnit(ContextData& context, Entity unit);
  void UpdateWanderUnit(ContextData& context, Entity unit);

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  void FindShip();
  // Starts the abilities of the unit's queued cast commands, then empties its command queue.
  void CastAndClearCommands(Entity unit);
  void CheckIdle(ContextData& context, Entity unit, Entity target, IdleParams& idle);

  BehaviorSystemBarrier* m_barrier = nullptr;
  ActionSystem* m_actionSystem = nullptr;
  TagSystem* m_tagSystem = nullptr;
  WeaponSystem* m_weaponSystem = nullptr;
  GridPartitionSystem* m_gridPartitionSystem = nullptr;
  InputSystem* m_inputSystem = nullptr;
  SharedDataSystem* m_sharedDataSystem = nullptr;
  MoveSystem* m_moveSystem = nullptr;
  ActorSystem* m_actorSystem = nullptr;  // the presentation's; the AI's command feedback goes there
  Entity m_shipEntity;
  const void* m_validatedLevel = nullptr;

  BehaviorRoutines m_defaultRoutines;
  BehaviorAbilities m_defaultAbilities;
  BehaviorRoutines* m_routines = &m_defaultRoutines;
  BehaviorAbilities* m_abilities = &m_defaultAbilities;

  Platform::Ecs::EntityQuery m_tdBehaviorQuery;
  Platform::Ecs::EntityQuery m_tdPassQuery;
  Platform::Ecs::EntityQuery m_controllablePassQuery;
  Platform::Ecs::EntityQuery m_wanderPassQuery;
  std::vector<Entity> m_passUnits;  // the units of the pass being run, reused between passes and ticks
  ContextData m_context;
  ScanRangeMemo m_scanRanges;  // the creeps' longest dependent scan ranges, tied to the level's blobs
};

}  // namespace VORN::Engine::Simulation
