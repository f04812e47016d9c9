#include "Engine/Simulation/Effects/EffectWorldServices.h"

#include <stdexcept>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Combat/WorldDirectStateServices.h"
#include "Engine/Simulation/Effects/WorldEffectKindServices.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Flow/SpawnSystemQueries.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Movement/EffectMissileMover.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/Movement/WorldMovementQueries.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"

namespace VORN::Engine::Simulation {

namespace {

// The ability changes of modify-unit effects, applied to the unit's abilities at once.
class AbilityResourceEvents final : public ResourceEffectEvents {
 public:
  explicit AbilityResourceEvents(AbilitySystem& abilities) : m_abilities(abilities) {}
  void ModifyAbilityCooldownByType(Entity unit, const ::vorn::engine::proto::EffectModifyUnit::ModifyAbilityCooldown& message,
                                   bool applyToAllAbilities, ::vorn::engine::proto::EffectModifyUnit::ModifyType type) override {
    m_abilities.ModifyAbilityCooldownByType(unit, message, applyToAllAbilities, type);
  }
  void ModifyAbilityChargeCountByType(Entity unit, const ::vorn::engine::proto::EffectModifyUnit::ModifyAbilityChargeCount& message,
                                      bool applyToAllAbilities, ::vorn::engine::proto::EffectModifyUnit::ModifyType type) override {
    m_abilities.ModifyAbilityChargeCountByType(unit, message, applyToAllAbilities, type);
  }

 private:
  AbilitySystem& m_abilities;
};

}  // namespace

EffectWorldServices::EffectWorldServices(Bootstrap::GameWorld& world) {
  auto* sharedData = world.GetExistingSimulationSystem<SharedDataSystem>();
  auto* actions = world.GetExistingSimulationSystem<ActionSystem>();
  if (!sharedData || !actions || !sharedData->SharedData()) throw std::logic_error("The world holds no level data.");
  m_level = std::static_pointer_cast<const SharedData>(sharedData->SharedData());
  m_catalogs = m_level->Catalogs();
  if (!m_catalogs.Units) throw std::logic_error("The level data holds no unit catalog.");

  // --- Actor events: the relay is in every event slot before anyone installs a listener.
  m_actors = world.GetExistingPresentationSystem<ActorSystem>();
  m_actorRelay = std::make_unique<ActorEventRelay>(m_actors);
  // --- End of actor events
  m_units = std::make_unique<UnitInitialization>(*actions, m_catalogs);
  // New units join the grid at once, so area searches find them before the next rebuild.
  m_units->SetGrid(world.GetExistingSimulationSystem<GridPartitionSystem>());
  m_effects = std::make_unique<EffectExecution>(*actions, m_catalogs, sharedData->Random());
  m_direct = std::make_unique<DirectStateActions>(*actions, m_level->PlayerData.get());
  m_direct->SetUnits(m_catalogs.Units);
  m_queries = std::make_unique<ScriptQueries>(*actions, *m_catalogs.Units);
  m_effects->SetEvents(m_actorRelay.get());
  m_direct->SetEvents(m_actorRelay.get());
  m_units->InstallHandlers();
  m_effects->InstallHandlers();
  m_direct->InstallHandlers();
  m_manager = &actions->EntityManager();
  m_evaluation = EvaluationServices::FromSharedData(*m_level, &sharedData->Random());
  // Formulas and validators count tags and search units through the world's own systems.
  m_evaluation.Grid = world.GetExistingSimulationSystem<GridPartitionSystem>();
  m_evaluation.Tags = world.GetExistingSimulationSystem<TagSystem>();
  // ... and read the wave state from the spawn system, and movement and the navigation mesh from
  // the units' movement records and the path-finding system.
  m_spawnSystem = world.GetExistingSimulationSystem<SpawnSystem>();
  if (m_spawnSystem != nullptr) {
    m_spawnQueries = std::make_unique<SpawnSystemQueries>(*m_spawnSystem);
    m_evaluation.Spawn = m_spawnQueries.get();
  }
  auto* pathfinding = world.GetExistingSimulationSystem<PathfindingSystem>();
  m_movementQueries = std::make_unique<WorldMovementQueries>(*m_manager, pathfinding);
  m_evaluation.Movement = m_movementQueries.get();
  // ... and the terrain's heights from the host's tile map.
  m_evaluation.Terrain = sharedData->Services().Terrain;
  EvaluationServices::Attach(*m_manager, &m_evaluation);
  m_evaluator = std::make_unique<CatalogEffectEvaluator>(*m_manager);
  m_effects->SetEvaluator(m_evaluator.get());
  // Area searches run over the world's grid and tags, with the level's filters and validators.
  auto* grid = world.GetExistingSimulationSystem<GridPartitionSystem>();
  auto* tags = world.GetExistingSimulationSystem<TagSystem>();
  if (grid != nullptr && tags != nullptr) {
    m_areaSearch = std::make_unique<WorldAreaSearchServices>(*m_manager, *actions);
    m_areaSearch->SetActors(m_actors);
    m_effects->SetAreaSearch([this, grid, tags, actions, random = &sharedData->Random()](
                                 const Data::EffectAreaSearch& effect, const EffectCaster& caster, const EffectSource& source,
                                 const Target& target, std::optional<FP> dynamicLength, std::vector<Entity>& found) {
      AreaSearch search(*m_manager, *grid, *tags, *random, *m_areaSearch, actions->GetUnitComponentGroup());
      return search.Run(&effect, caster, source, target, found, dynamicLength);
    });
  }
  m_effects->SetAddGold([direct = m_direct.get()](std::int32_t playerId, FP amount) { direct->ApplyAddGold(playerId, amount); });

  // --- Effect kinds: resources, tags and unit modification; spawn and morph; persistent effects.
  m_resources = std::make_unique<ResourceEffects>(*m_effects, *m_direct, tags);
  m_resources->InstallHandlers();
  m_spawns = std::make_unique<SpawnEffects>(*m_effects, *m_units);
  m_spawns->InstallHandlers();
  if (auto* effectSystem = world.GetExistingSimulationSystem<EffectSystem>()) {
    m_persistent = std::make_unique<PersistentEffects>(*m_effects, *effectSystem);
    m_persistent->InstallHandlers();
    m_persistent->SetEvents(m_actorRelay.get());
  }
  // Missiles fly as the mover system's records: a launch writes the record, the mover system
  // flies it and queues the impact.
  m_missileMover = std::make_unique<Movement::EffectMissileMover>(*m_manager, m_catalogs);
  m_effects->SetMissileMover(m_missileMover.get());
  m_missiles = std::make_unique<MissileEffects>(*m_effects, *m_units);
  m_missiles->InstallHandlers();
  m_missiles->SetEvents(m_actorRelay.get());
  m_commands = std::make_unique<CommandEffects>(*m_effects, *m_direct);
  m_commands->InstallHandlers();
  // Routes, rally points, troop links and ability starts of the command kinds; rally points and
  // the navigation mesh of the spawn kinds.
  m_commandServices = std::make_unique<WorldCommandEffectServices>(*m_manager, world.GetExistingSimulationSystem<MoveSystem>(),
                                                                   world.GetExistingSimulationSystem<AbilitySystem>());
  m_commands->SetServices(m_commandServices.get());
  m_spawnServices = std::make_unique<WorldSpawnEffectServices>(*m_manager, pathfinding);
  m_spawns->SetServices(m_spawnServices.get());
  // --- End of effect kinds.

  // --- Passive behaviours: the six behaviour action kinds and the two behaviour effect kinds,
  // the damage path's view of the buffers, and the per-tick system's catalog and validators.
  m_behaviors = std::make_unique<PassiveBehaviors>(*actions, *m_effects, m_catalogs, sharedData->Random(), tags);
  m_behaviors->SetEvaluator(m_evaluator.get());
  m_behaviors->InstallHandlers();
  m_behaviors->SetEvents(m_actorRelay.get());
  // Recomputations reach the unit's weapon and ability buffers.
  m_modifierPasses = std::make_unique<WeaponAbilityModifierPasses>(*m_manager, m_catalogs);
  m_behaviors->Modifiers().SetWeaponAbilityHooks(m_modifierPasses.get());
  m_behaviorCombat = std::make_unique<PassiveBehaviorCombat>(*m_manager, m_catalogs);
  m_effects->SetCombat(m_behaviorCombat.get());
  // Unit initialisation applies the listed behaviours and tags and carries behaviours over a morph; the other
  // lifecycle events are chained behind with m_behaviorLifecycle->SetNext.
  m_behaviorLifecycle = std::make_unique<PassiveBehaviorLifecycle>(*m_behaviors, tags, m_actorRelay.get());
  m_units->SetEvents(m_behaviorLifecycle.get());
  m_behaviorSystem = world.GetExistingSimulationSystem<PassiveBehaviorSystem>();
  if (m_behaviorSystem != nullptr) {
    m_behaviorSystem->SetBehaviorCatalog(m_catalogs.Behaviors);
    m_behaviorSystem->SetEvaluator(m_evaluator.get());
  }
  // --- End of passive behaviours

  // Ability casts: the action kinds that start and execute them, and the behaviour frame's
  // view of the ability system.
  if (auto* abilitySystem = world.GetExistingSimulationSystem<AbilitySystem>()) {
    m_combatResourceEvents = std::make_unique<AbilityResourceEvents>(*abilitySystem);
    m_resources->SetEvents(m_combatResourceEvents.get());
    m_abilityActions = std::make_unique<AbilityActions>(*actions, *abilitySystem, *m_behaviors, m_catalogs, m_effects->Statistics());
    m_abilityActions->InstallHandlers();
    m_behaviorFrame = world.GetExistingSimulationSystem<BehaviorSystem>();
    if (m_behaviorFrame != nullptr) m_behaviorFrame->SetAbilities(m_abilityActions.get());
  }

  // --- Script relays: the ability and wave events of the direct state actions (the host installs
  // the scripts' side with Direct().SetScriptEvents), the ability names they carry, the call of
  // the next wave, and the region actions and queries over the world's region system.
  m_direct->SetAbilities(m_catalogs.Abilities);
  // The ship (the unit the behaviour system names) and the weapons' immediate attack.
  m_directServices = std::make_unique<WorldDirectStateServices>(*m_manager, world.GetExistingSimulationSystem<BehaviorSystem>(),
                                                                world.GetExistingSimulationSystem<WeaponSystem>(), m_level->View(),
                                                                sharedData->Random());
  m_direct->SetServices(m_directServices.get());
  actions->SetAbilityNameResolver([direct = m_direct.get()](std::int32_t abilityId) { return direct->AbilityName(abilityId); });
  if (m_abilityActions) m_abilityActions->SetDirect(m_direct.get());
  if (auto* spawn = world.GetExistingSimulationSystem<SpawnSystem>())
    m_direct->SetWaveCaller([spawn](FP& remaining) { return spawn->SkipStartDelay(remaining); });
  if (auto* regions = world.GetExistingSimulationSystem<RegionSystem>()) {
    m_direct->SetRegions(regions);
    m_queries->SetRegions(regions);
  }
  // --- End of script relays

  // --- Actor events of the systems that take callbacks: ability casts, standing and walking.
  if (m_actors != nullptr) {
    if (auto* abilitySystem = world.GetExistingSimulationSystem<AbilitySystem>()) {
      AbilityServices& abilityServices = abilitySystem->Services();
      if (!abilityServices.UnitAbilityStartEvent)
        abilityServices.UnitAbilityStartEvent = [actors = m_actors](Entity caster, std::int32_t abilityId,
                                                                    const Components::UnitComponent& unit, const Target& target,
                                                                    FVector direction, FP duration) {
          actors->EnqueueUnitAbilityStartEvent(caster, abilityId, unit, target, direction, duration);
        };
      if (!abilityServices.UnitAbilityStopEvent)
        abilityServices.UnitAbilityStopEvent = [actors = m_actors](Entity caster, std::int32_t abilityId,
                                                                   const Components::UnitComponent& unit) {
          actors->EnqueueUnitAbilityStopEvent(caster, abilityId, unit);
        };
    }
    if (auto* move = world.GetExistingSimulationSystem<MoveSystem>()) {
      Movement::MovementHooks& hooks = move->Hooks();
      if (!hooks.UnitStand)
        hooks.UnitStand = [actors = m_actors](Entity unit, const Components::UnitComponent& component) {
          actors->EnqueueUnitStandEvent(unit, component);
        };
      if (!hooks.UnitWalk)
        hooks.UnitWalk = [actors = m_actors](Entity unit, const Components::UnitComponent& component, FP speed) {
          actors->EnqueueUnitWalkEvent(unit, component, speed);
        };
    }
  }
  // --- End of actor events

  // --- Ability casts: a cast with a preparation or finish time cancels the caster's weapon
  // attacks, and the range check reaches the target's edge (and starts at the caster's) as the
  // ability's distance modes say.
  if (auto* abilitySystem = world.GetExistingSimulationSystem<AbilitySystem>()) {
    AbilityServices& abilityServices = abilitySystem->Services();
    auto* weapons = world.GetExistingSimulationSystem<WeaponSystem>();
    if (!abilityServices.CancelWeaponAttack && weapons != nullptr)
      abilityServices.CancelWeaponAttack = [weapons, data = m_level->View()](Entity unit, bool ignoreIndependentWeapon,
                                                                             bool ignoreWeaponsCanBeUsedWhileMoving) {
        WeaponSystem::CancelWeaponAttack(data, WorldView::GetMutableCache(*weapons), unit, ignoreIndependentWeapon,
                                         ignoreWeaponsCanBeUsedWhileMoving);
      };
    if (!abilityServices.ExtendedRange)
      abilityServices.ExtendedRange = [manager = m_manager](FP range, Entity caster, Entity target,
                                                            const ::vorn::engine::proto::Ability& definition) {
        return WeaponSystemExtension::ExtendedRange(range, caster, target, *manager, definition.distance_check_mode(),
                                                    definition.distance_extend_mode());
      };
  }
  // --- End of ability casts

  // --- Game flow: waves create their units through unit initialisation, and the end of game
  // knows the ship by the unit the behaviour system names.
  if (m_spawnSystem != nullptr)
    m_spawnSystem->SetUnitSpawner([units = m_units.get()](const Components::UnitComponent& unit, FVector position, FQuaternion rotation) {
      return units->EnqueueSpawnUnitAction(unit, position, rotation);
    });
  m_endGame = world.GetExistingSimulationSystem<EndGameSystem>();
  if (m_endGame != nullptr) {
    if (auto* behaviors = world.GetExistingSimulationSystem<BehaviorSystem>())
      m_endGame->SetShipLocator([behaviors] { return behaviors->ShipEntity(); });
  }
  // --- End of game flow

  // --- Unit AI: the behaviour-type routines behind the behaviour frame's dispatch.
  if (auto* frame = world.GetExistingSimulationSystem<BehaviorSystem>()) {
    m_behaviorFrame = frame;
    UnitAi::Environment environment;
    environment.Manager = m_manager;
    environment.Behaviors = frame;
    environment.Actions = actions;
    environment.Movement = world.GetExistingSimulationSystem<MoveSystem>();
    environment.Tags = tags;
    environment.Weapons = world.GetExistingSimulationSystem<WeaponSystem>();
    environment.Abilities = m_abilityActions.get();
    environment.Pathfinding = world.GetExistingSimulationSystem<PathfindingSystem>();
    environment.SharedRandom = &sharedData->Random();
    m_unitAi = std::make_unique<UnitAi::UnitAiRoutines>(environment);
    frame->SetRoutines(m_unitAi.get());
  }
  // --- End of unit AI
}

EffectWorldServices::~EffectWorldServices() {
  // The spawn system and the end of game outlive these services: they must not keep their unit
  // creation or their view of the behaviour system.
  if (m_spawnSystem != nullptr) m_spawnSystem->SetUnitSpawner({});
  if (m_endGame != nullptr) m_endGame->SetShipLocator({});
  // The behaviour system outlives these services: it must not keep their view of the abilities.
  if (m_behaviorFrame != nullptr) m_behaviorFrame->SetAbilities(nullptr);
  if (m_behaviorFrame != nullptr) m_behaviorFrame->SetRoutines(nullptr);
  // --- Passive behaviours: the system outlives these services; it must not keep the evaluator.
  if (m_behaviorSystem != nullptr) m_behaviorSystem->SetEvaluator(nullptr);
  // --- End of passive behaviours
  if (m_manager) EvaluationServices::Detach(*m_manager);
}

}  // namespace VORN::Engine::Simulation
