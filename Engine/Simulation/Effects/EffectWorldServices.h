#pragma once
// The unit and effect services of one game world: unit life, effect execution, the direct
// state actions and the script queries, built over the level data that the world's
// SharedDataSystem holds and serving their action kinds in the world's ActionSystem. The kill
// bounty goes to the players' gold through the direct state actions.
//
// World creation builds one for every world made with level data that holds a unit catalog
// (the world owns it and releases it before its systems), so every game gets the same real
// services from one place. It installs every neighbour the simulation calls: combat, movement,
// path finding, the grid, the spawn system (unit creation and the wave state), the ship, the
// presentation's actor events, and the catalogs' evaluator; the catalogs' validators and
// formulas read the world through the evaluation services it attaches to the world's entity
// manager for its lifetime. The level's scripts listen behind the actor relay (Set*Listener).

#include <memory>

#include "Engine/Simulation/Actors/ActorEventRelay.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviorCombat.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviorLifecycle.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviorSystem.h"
#include "Engine/Simulation/UnitAi/UnitAiRoutines.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviors.h"
#include "Engine/Simulation/Behaviors/WeaponAbilityModifierPasses.h"
#include "Engine/Simulation/Effects/AbilityActions.h"
#include "Engine/Simulation/Effects/CatalogEffectEvaluator.h"
#include "Engine/Simulation/Effects/CommandEffects.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Effects/MissileEffects.h"
#include "Engine/Simulation/Effects/PersistentEffects.h"
#include "Engine/Simulation/Effects/ResourceEffects.h"
#include "Engine/Simulation/Effects/SpawnEffects.h"
#include "Engine/Simulation/Effects/WorldAreaSearchServices.h"
#include "Engine/Simulation/Evaluation/EvaluationServices.h"
#include "Engine/Simulation/Units/DirectStateActions.h"
#include "Engine/Simulation/Units/ScriptQueries.h"
#include "Engine/Simulation/Units/UnitInitialization.h"
#include "Engine/Simulation/World/Bootstrap.h"

namespace VORN::Engine::Simulation {

class SharedData;
class SpawnSystem;
class EndGameSystem;

class EffectWorldServices {
 public:
  // Raises std::logic_error when the world holds no level data.
  explicit EffectWorldServices(Bootstrap::GameWorld& world);
  EffectWorldServices(const EffectWorldServices&) = delete;
  EffectWorldServices& operator=(const EffectWorldServices&) = delete;
  ~EffectWorldServices();

  UnitInitialization& Units() noexcept { return *m_units; }
  // The unit-lifecycle listener behind the passive-behaviour step of unit initialisation (which
  // must stay first); null: none.
  void SetUnitEventsListener(UnitLifecycleEvents* events) noexcept { m_actorRelay->SetNextUnitEvents(events); }
  // --- Actor events: unit life, effects, direct state actions, passive behaviours, persistent
  // effects and missiles tell the presentation world's actor system first; the listeners set
  // here (the level's scripts; null: none) get every event after it.
  void SetEffectEventsListener(EffectEvents* events) noexcept { m_actorRelay->SetNextEffectEvents(events); }
  void SetDirectEventsListener(DirectStateEvents* events) noexcept { m_actorRelay->SetNextDirectEvents(events); }
  void SetBehaviorEventsListener(PassiveBehaviorEvents* events) noexcept { m_actorRelay->SetNextBehaviorEvents(events); }
  // The listeners set above; null: none.
  EffectEvents* EffectEventsListener() const noexcept { return m_actorRelay->NextEffectEvents(); }
  DirectStateEvents* DirectEventsListener() const noexcept { return m_actorRelay->NextDirectEvents(); }
  // Null in a world without one.
  ActorSystem* Actors() noexcept { return m_actors; }
  // --- End of actor events
  // The minimap's create and remove hooks, heard before the listeners above (null: none).
  void SetMiniMapListener(UnitLifecycleEvents* shows, DirectStateEvents* removes) noexcept { m_actorRelay->SetMiniMap(shows, removes); }
  EffectExecution& Effects() noexcept { return *m_effects; }
  DirectStateActions& Direct() noexcept { return *m_direct; }
  ScriptQueries& Queries() noexcept { return *m_queries; }
  // --- Effect kinds: resources, spawn and morph, persistent effects, missiles, unit commands.
  ResourceEffects& Resources() noexcept { return *m_resources; }
  // The receiver of the resource effects' ability changes (cooldown and charge count by type),
  // which applies them through the world's ability system; installed by default, and whoever
  // replaces it on Resources() passes those changes on to it. Null without an ability system.
  ResourceEffectEvents* CombatResourceEvents() noexcept { return m_combatResourceEvents.get(); }
  SpawnEffects& Spawns() noexcept { return *m_spawns; }
  // Null in a world without EffectSystem.
  PersistentEffects* Persistent() noexcept { return m_persistent.get(); }
  // The unit-AI routines behind the behaviour frame; null in a world without one.
  bool HasUnitAi() const noexcept { return m_unitAi != nullptr; }
  MissileEffects& Missiles() noexcept { return *m_missiles; }
  CommandEffects& Commands() noexcept { return *m_commands; }
  const CommandEffects& Commands() const noexcept { return *m_commands; }
  const SpawnEffects& Spawns() const noexcept { return *m_spawns; }
  const PersistentEffects* Persistent() const noexcept { return m_persistent.get(); }
  const MissileEffects& Missiles() const noexcept { return *m_missiles; }
  const ResourceEffects& Resources() const noexcept { return *m_resources; }
  const EffectExecution& Effects() const noexcept { return *m_effects; }
  const DirectStateActions& Direct() const noexcept { return *m_direct; }
  const UnitInitialization& Units() const noexcept { return *m_units; }
  const PassiveBehaviors& Behaviors() const noexcept { return *m_behaviors; }
  // What formulas and validators read of the world (attached to its entity manager).
  const EvaluationServices& Evaluation() const noexcept { return m_evaluation; }
  // --- End of effect kinds.
  const SharedData& Level() const noexcept { return *m_level; }
  // --- Passive behaviours
  PassiveBehaviors& Behaviors() noexcept { return *m_behaviors; }
  PassiveBehaviorCombat& BehaviorCombat() noexcept { return *m_behaviorCombat; }
  // --- End of passive behaviours

 private:
  std::shared_ptr<const SharedData> m_level;
  Data::CatalogSet m_catalogs;
  Platform::Ecs::EntityManager* m_manager = nullptr;
  // --- Actor events
  ActorSystem* m_actors = nullptr;
  std::unique_ptr<ActorEventRelay> m_actorRelay;
  // --- End of actor events
  EvaluationServices m_evaluation;
  std::unique_ptr<CatalogEffectEvaluator> m_evaluator;
  std::unique_ptr<UnitInitialization> m_units;
  std::unique_ptr<EffectExecution> m_effects;
  std::unique_ptr<DirectStateActions> m_direct;
  std::unique_ptr<ScriptQueries> m_queries;
  std::unique_ptr<WorldAreaSearchServices> m_areaSearch;
  // --- Effect kinds (see Resources()).
  std::unique_ptr<ResourceEffects> m_resources;
  std::unique_ptr<ResourceEffectEvents> m_combatResourceEvents;
  std::unique_ptr<SpawnEffects> m_spawns;
  std::unique_ptr<PersistentEffects> m_persistent;
  std::unique_ptr<AbilityActions> m_abilityActions;
  BehaviorSystem* m_behaviorFrame = nullptr;
  std::unique_ptr<MissileMover> m_missileMover;
  std::unique_ptr<MissileEffects> m_missiles;
  std::unique_ptr<CommandEffects> m_commands;
  std::unique_ptr<CommandEffectServices> m_commandServices;
  std::unique_ptr<SpawnEffectServices> m_spawnServices;
  // --- End of effect kinds.
  // --- The world's answers: the ship and immediate attacks, the wave state and movement.
  std::unique_ptr<DirectStateServices> m_directServices;
  std::unique_ptr<SpawnQueries> m_spawnQueries;
  std::unique_ptr<MovementQueries> m_movementQueries;
  SpawnSystem* m_spawnSystem = nullptr;
  EndGameSystem* m_endGame = nullptr;
  // --- Passive behaviours
  std::unique_ptr<WeaponAbilityModifierPasses> m_modifierPasses;
  std::unique_ptr<PassiveBehaviors> m_behaviors;
  std::unique_ptr<PassiveBehaviorCombat> m_behaviorCombat;
  std::unique_ptr<PassiveBehaviorLifecycle> m_behaviorLifecycle;
  PassiveBehaviorSystem* m_behaviorSystem = nullptr;
  // --- End of passive behaviours
  std::unique_ptr<UnitAi::UnitAiRoutines> m_unitAi;
};

}  // namespace VORN::Engine::Simulation
