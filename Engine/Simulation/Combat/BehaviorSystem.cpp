#include "Engine/Simulation/Combat/BehaviorSystem.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Evaluation/BlobWorldView.h"
#include "Engine/Simulation/Evaluation/EvaluationServices.h"
#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/ecs/ScratchVector.h"

namespace VORN::Engine::Simulation {

using Platform::Ecs::ComponentType;
namespace Proto = ::vorn::engine::proto;

namespace {

std::string UnhandledBehaviorTypeText(std::int32_t type) { return "Unhandled behavior type " + std::to_string(type); }

bool KnownBehaviorType(std::int32_t type) noexcept { return type >= 0 && type <= BehaviorSystem::MaxBehaviorType; }

}  // namespace

bool BehaviorRoutines::UnitIsIdle(const WorldView& view, Entity unit, Entity target, const BehaviorAbilities& abilities) {
  if (!target.IsNull() && view.EntityManager != nullptr && view.EntityManager->Exists(target)) return false;
  if (view.MovementData.HasComponent(unit) && view.MovementData[unit].MoveType != Movement::MoveType::Idle) return false;
  if (view.WeaponData.HasComponent(unit) && view.WeaponData[unit].CurrentFiringWeaponId != 0) return false;
  return !abilities.IsManualAbilityCasting(view, unit);
}

BehaviorSystem::BehaviorSystem() = default;
BehaviorSystem::~BehaviorSystem() = default;

std::int32_t BehaviorSystem::ValidateBehaviorTypes(const Data::UnitTypeData& units) {
  std::int32_t bad = 0;
  for (std::int32_t id = 1; id < units.Count(); ++id) {
    const Data::UnitInfo* unit = units.Get(id);
    if (unit == nullptr || !unit->Components.Has<Data::TdBehaviorComponentValue>()) continue;
    const std::int32_t type = unit->Components.Get<Data::TdBehaviorComponentValue>().TdBehaviorType;
    if (KnownBehaviorType(type)) continue;
    ++bad;
    ReportDataError(UnhandledBehaviorTypeText(type) + " in unit \"" + unit->Name + "\"");
  }
  return bad;
}

void BehaviorSystem::OnCreate() {
  DeterministicComponentSystemWithInitializer::OnCreate();
  m_tdBehaviorQuery = GetEntityQuery({ComponentType::ReadOnly<TdBehaviorComponent>()});
  m_tdPassQuery = GetEntityQuery({ComponentType::ReadWrite<UnitCommandBufferElement>(), ComponentType::ReadWrite<TdBehaviorComponent>()});
  m_controllablePassQuery =
      GetEntityQuery({ComponentType::ReadWrite<UnitCommandBufferElement>(), ComponentType::ReadWrite<GenericControllableUnitBehavior>()});
  m_wanderPassQuery = GetEntityQuery({ComponentType::ReadWrite<UnitCommandBufferElement>(), ComponentType::ReadWrite<WanderBehavior>()});
}

void BehaviorSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_barrier = world.GetExistingSimulationSystem<BehaviorSystemBarrier>();
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  m_gridPartitionSystem = world.GetExistingSimulationSystem<GridPartitionSystem>();
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  m_weaponSystem = world.GetExistingSimulationSystem<WeaponSystem>();
  m_inputSystem = world.GetExistingSimulationSystem<InputSystem>();
  m_tagSystem = world.GetExistingSimulationSystem<TagSystem>();
  m_moveSystem = world.GetExistingSimulationSystem<MoveSystem>();
  m_actorSystem = world.GetExistingPresentationSystem<ActorSystem>();
}

void BehaviorSystem::CleanupCrossReferences() {
  m_sharedDataSystem = nullptr;
  m_gridPartitionSystem = nullptr;
  m_actionSystem = nullptr;
  m_weaponSystem = nullptr;
  m_inputSystem = nullptr;
  m_tagSystem = nullptr;
  m_moveSystem = nullptr;
  m_actorSystem = nullptr;
  m_context = ContextData{};
}

void BehaviorSystem::FindShip() {
  // The last ship in query order, read from the chunks.
  Entity ship = Entity::Null();
  const auto entityHandle = GetEntityTypeHandle();
  const auto behaviorHandle = GetComponentTypeHandle<TdBehaviorComponent>(true);
  for (const Platform::Ecs::ArchetypeChunk& chunk : m_tdBehaviorQuery.Chunks()) {
    const auto entities = chunk.GetNativeArray(entityHandle);
    const auto behaviors = chunk.GetNativeArray(behaviorHandle);
    for (std::size_t i = 0; i < behaviors.size(); ++i) {
      if (behaviors[i].Enabled && behaviors[i].TdBehaviorType == Proto::BehaviorComponent_BehaviorType_TD_SHIP) ship = entities[i];
    }
  }
  m_shipEntity = ship;
}

void BehaviorSystem::OnDeterministicUpdate() {
  std::optional<Platform::Ecs::EntityCommandBuffer> commands;
  if (m_barrier != nullptr) commands.emplace(m_barrier->CreateCommandBuffer());
  FindShip();
  if (m_sharedDataSystem == nullptr || !m_sharedDataSystem->IsInitialized() || !m_sharedDataSystem->SharedData()) return;
  const auto level = std::static_pointer_cast<const SharedData>(m_sharedDataSystem->SharedData());
  if (m_validatedLevel != level.get()) {
    // Bad behaviour types are reported once per level, when it is first met, not per tick.
    m_validatedLevel = level.get();
    const Data::CatalogSet catalogs = level->Catalogs();
    if (catalogs.Units != nullptr) ValidateBehaviorTypes(*catalogs.Units);
  }

  WorldView::InvalidateCache();
  const WorldView& view = WorldView::GetMutableCache(*this);
  ContextData context;
  context.DataView = level->View();
  context.WorldView = &view;
  context.ScaledDeltaTime = m_inputSystem != nullptr ? m_inputSystem->ScaledDeltaTime() : FP::Zero;
  context.ScaledGameTime = m_inputSystem != nullptr ? m_inputSystem->ScaledGameTime() : FP::Zero;
  // One draw of the level generator per tick, whatever the units do: 0..2^31-1 (FRandom forms the
  // span in unsigned arithmetic, so the full range cannot overflow), then one xorshift step.
  context.Random = BehaviorRandom::FromSeed(static_cast<std::uint32_t>(m_sharedDataSystem->Random().Next(0, 2147483647)));
  context.NoEngageTagId = m_tagSystem != nullptr ? m_tagSystem->GetGlobalTagId(NoEngageTagName) : -1;
  context.EntityCommandBuffer = commands ? &*commands : nullptr;

  // The validator job reads lanes, the navigation mesh and the terrain through the services the
  // world attached to its entity manager, and the wave state of the tick's start.
  const EvaluationServices& evaluation = EvaluationServices::Of(EntityManager());
  Data::BlobWorldServices services = evaluation.BlobServices();
  if (m_gridPartitionSystem != nullptr) {
    services.GetUnitsInCircle = [grid = m_gridPartitionSystem](FVector center, FP radius, std::int32_t mode, std::vector<Entity>& out) {
      grid->GetUnitsInCircle(center, radius, static_cast<DistanceCheckModes>(mode), out);
    };
    context.GridPartitionData = GridPartitionDataView(*m_gridPartitionSystem);
  }
  const Data::BlobWorldView blobWorld(view, std::move(services));
  // The AI's validator job draws nothing from the level generator: its state is fixed per tick
  // by the AI's own seed.
  Data::ValidateValidatorJob validatorJob(context.DataView, blobWorld, evaluation.CurrentWaveId(),
                                          static_cast<std::int32_t>(evaluation.WaveStatus()), context.Random.State);
  context.ValidatorJob = &validatorJob;
  m_scanRanges.Use(level->Blobs);
  context.ScanRanges = &m_scanRanges;

  if (m_weaponSystem != nullptr) context.StartWeaponHandle = m_weaponSystem->GetStartWeaponHandle();
  if (m_moveSystem != nullptr)
    context.MoveToLocationHandle = [move = m_moveSystem](Entity unit, FVector target, bool pathing) {
      return move->MoveToLocation(unit, target, pathing);
    };
  if (m_actionSystem != nullptr) context.ActionHandle = [actions = m_actionSystem](const Action& action) { actions->EnqueueRawAction(action); };
  if (m_actorSystem != nullptr)
    context.ActorEventHandle = [this](std::int32_t eventType, Entity unit) {
      ActorSystem::ActorEvent e;
      e.Type = static_cast<ActorSystem::ActorEventType>(eventType);
      e.SourceEntity = unit;
      const auto& manager = EntityManager();
      if (manager.HasComponent<Components::UnitComponent>(unit)) e.SourceUnit = manager.GetComponentData<Components::UnitComponent>(unit);
      m_actorSystem->EnqueueRawActorEvent(e);
    };
  context.TryStartAbilityHandle = [abilities = m_abilities](std::int32_t abilityId, Entity caster, const Target& target, bool ignoreCost,
                                                            bool allowFeedbackMsg) {
    return abilities->TryStartAbility(abilityId, caster, target, ignoreCost, allowFeedbackMsg);
  };

  RunPasses(context);

  // Nothing of the context may be used beyond the tick but its random state.
  m_context = ContextData{};
  m_context.Random = context.Random;
  m_context.ScaledGameTime = context.ScaledGameTime;
}

namespace {

// Whether some entity of `query` has its Behavior record enabled, read from the chunks.
template <class Behavior>
bool AnyEnabled(const Platform::Ecs::EntityQuery& query, const Platform::Ecs::ComponentTypeHandle<Behavior>& handle) {
  for (const Platform::Ecs::ArchetypeChunk& chunk : query.Chunks()) {
    for (const Behavior& behavior : chunk.GetNativeArray(handle)) {
      if (behavior.Enabled) return true;
    }
  }
  return false;
}

}  // namespace

void BehaviorSystem::RunPasses(ContextData& context) {
  // Three passes, one after the other, in query order; the random state runs on through them.
  // The units' records lie in their chunks in visiting order, but each unit's update touches
  // so much else that they are gone from the cache by then: the next unit's behaviour record is
  // fetched ahead while this one is updated. (Fetching its other records too costs more than it
  // saves.)
  m_tdPassQuery.ToEntityArray(m_passUnits);
  auto& manager = EntityManager();
  for (std::size_t i = 0; i < m_passUnits.size(); ++i) {
    if (i + 1 < m_passUnits.size()) manager.Prefetch<TdBehaviorComponent>(m_passUnits[i + 1]);
    UpdateTdUnit(context, m_passUnits[i]);
  }
  // A unit whose record is not enabled leaves its pass untouched, and only a pass's own updates
  // could enable one: a pass with none enabled at its start does nothing and is skipped.
  if (AnyEnabled(m_controllablePassQuery, GetComponentTypeHandle<GenericControllableUnitBehavior>(true))) {
    m_controllablePassQuery.ToEntityArray(m_passUnits);
    for (const Entity unit : m_passUnits) UpdateControllableUnit(context, unit);
  }
  if (AnyEnabled(m_wanderPassQuery, GetComponentTypeHandle<WanderBehavior>(true))) {
    m_wanderPassQuery.ToEntityArray(m_passUnits);
    for (const Entity unit : m_passUnits) UpdateWanderUnit(context, unit);
  }
}

void BehaviorSystem::UpdateTdUnit(ContextData& context, Entity unit) {
  auto& manager = EntityManager();
  if (!manager.Exists(unit) || !manager.HasComponent<TdBehaviorComponent>(unit)) return;
  TdBehaviorComponent behavior = manager.GetComponentData<TdBehaviorComponent>(unit);
  if (!behavior.Enabled) return;
  const std::int32_t type = static_cast<std::int32_t>(behavior.TdBehaviorType);
  if (!KnownBehaviorType(type)) {
    // Reported at load; the unit is left untouched (its commands stay queued) rather than
    // stopping the tick for everyone.
    ReportDataError(UnhandledBehaviorTypeText(type));
    return;
  }
  const auto towerStep = [&] {
    m_routines->UpdateTdTower(context, unit, behavior);
    const auto& view = context.View();
    const std::int32_t children = view.ChildrenBufferData.HasBuffer(unit) ? view.ChildrenBufferData[unit].Length() : 0;
    if (children != behavior.LastChildrenCount) {
      m_routines->CalcChildrenFormation(context, unit);
      behavior.LastChildrenCount = children;
    }
  };
  switch (behavior.TdBehaviorType) {
    case Proto::BehaviorComponent_BehaviorType_DO_NOTHING:
      break;
    case Proto::BehaviorComponent_BehaviorType_GENERIC_CONTROLLABLE_UNIT:
      m_routines->UpdateTdGenericControllable(context, unit, behavior, false);
      break;
    case Proto::BehaviorComponent_BehaviorType_TD_HERO:
    case Proto::BehaviorComponent_BehaviorType_TD_SUMMONED_TROOP:
      m_routines->UpdateTdGenericControllable(context, unit, behavior, true);
      break;
    case Proto::BehaviorComponent_BehaviorType_TD_HERO_PET:
    case Proto::BehaviorComponent_BehaviorType_TD_TOWER_TROOP:
      m_routines->UpdateTdTowerTroop(context, unit, behavior);
      break;
    case Proto::BehaviorComponent_BehaviorType_TD_TOWER:
      towerStep();
      break;
    case Proto::BehaviorComponent_BehaviorType_TD_CREEP:
    case Proto::BehaviorComponent_BehaviorType_TD_CreepNoEngage:
      m_routines->UpdateTdCreep(context, unit, behavior, false);
      break;
    case Proto::BehaviorComponent_BehaviorType_TD_CREEP_AGGRESSIVE:
      m_routines->UpdateTdCreep(context, unit, behavior, true);
      break;
    case Proto::BehaviorComponent_BehaviorType_TD_JUNGLE_CREEP:
      m_routines->UpdateJungleCreep(context, unit, behavior);
      break;
    case Proto::BehaviorComponent_BehaviorType_TD_SHIP: {
      if (DebugToggle::GodMode && manager.HasComponent<Components::UnitHealthComponent>(unit)) {
        auto health = manager.GetComponentData<Components::UnitHealthComponent>(unit);
        health.SetCurHealth(health.MaxHealth);
        manager.SetComponentData(unit, health);
      }
      const auto commandsBuffer = manager.GetBuffer<UnitCommandBufferElement>(unit);
      std::int32_t scripted = 0;
      for (const UnitCommandBufferElement& command : commandsBuffer)
        if (!command.FromInput) ++scripted;
      for (std::int32_t i = 0; i < scripted; ++i) m_routines->ProcessShipMoveCmd(context, unit, behavior);
      towerStep();
      break;
    }
    case Proto::BehaviorComponent_BehaviorType_WANDER:
      m_routines->UpdateWander(context, unit, behavior);
      break;
    default:
      break;
  }
  CastAndClearCommands(unit);
  TargetSearch::HandleAllIndependentWeapons(context, unit, behavior.BehaviorState, behavior.ForceRescanParams, behavior.SearchWeaponId);
  CheckIdle(context, unit, behavior.TargetEntity, behavior.IdleParams);
  TargetSearch::UpdateForceRescanTimer(context, behavior.ForceRescanParams);
  // Fields written at once through the lookup by other units (an engagement) are kept when this
  // unit's own routine did not touch them: the routine worked on a copy taken before.
  if (manager.Exists(unit)) manager.SetComponentData(unit, behavior);
}

void BehaviorSystem::UpdateControllableUnit(ContextData& context, Entity unit) {
  auto& manager = EntityManager();
  if (!manager.Exists(unit) || !manager.HasComponent<GenericControllableUnitBehavior>(unit)) return;
  if (!manager.GetComponentData<GenericControllableUnitBehavior>(unit).Enabled) return;  // most units: no copy
  GenericControllableUnitBehavior behavior = manager.GetComponentData<GenericControllableUnitBehavior>(unit);
  if (!behavior.Enabled) return;
  m_routines->UpdateGenericControllable(context, unit, behavior);
  CastAndClearCommands(unit);
  std::int32_t searchWeaponId = 0;
  TargetSearch::HandleAllIndependentWeapons(context, unit, behavior.BehaviorState, behavior.ForceRescanParams, searchWeaponId);
  CheckIdle(context, unit, behavior.TargetEntity, behavior.IdleParams);
  TargetSearch::UpdateForceRescanTimer(context, behavior.ForceRescanParams);
  if (manager.Exists(unit)) manager.SetComponentData(unit, behavior);
}

void BehaviorSystem::UpdateWanderUnit(ContextData& context, Entity unit) {
  auto& manager = EntityManager();
  if (!manager.Exists(unit) || !manager.HasComponent<WanderBehavior>(unit)) return;
  if (!manager.GetComponentData<WanderBehavior>(unit).Enabled) return;
  WanderBehavior behavior = manager.GetComponentData<WanderBehavior>(unit);
  if (!behavior.Enabled) return;
  m_routines->UpdateWander(context, unit, behavior);
  CastAndClearCommands(unit);
  // Wanderers keep no rescan state: the pass gets a fresh one that is dropped after it.
  ForceRescanParams rescan{};
  std::int32_t searchWeaponId = 0;
  TargetSearch::HandleAllIndependentWeapons(context, unit, behavior.BehaviorState, rescan, searchWeaponId);
  CheckIdle(context, unit, Entity::Null(), behavior.IdleParams);
  if (manager.Exists(unit)) manager.SetComponentData(unit, behavior);
}

void BehaviorSystem::CastAndClearCommands(Entity unit) {
  auto& manager = EntityManager();
  if (!manager.HasComponent<UnitCommandBufferElement>(unit)) return;  // false for a unit that is gone
  {
    const auto buffer = manager.GetBuffer<UnitCommandBufferElement>(unit);
    if (buffer.IsEmpty()) return;  // most units, most ticks: nothing to start, nothing to empty
    // A copy: a start may change the buffer.
    Platform::Ecs::ScratchVector<UnitCommandBufferElement> scratch;
    std::vector<UnitCommandBufferElement>& commands = *scratch;
    commands.assign(buffer.begin(), buffer.end());
    for (const UnitCommandBufferElement& command : commands) {
      if (command.Type != UnitCommandType::CastAbility) continue;
      m_abilities->TryStartAbility(command.CastingAbilityId, unit, command.CastingAbilityTarget, false, command.FromInput);
    }
  }
  // Looked up again: the starts may have ended the unit or changed its buffer.
  if (!manager.HasComponent<UnitCommandBufferElement>(unit)) return;
  auto commands = manager.GetBuffer<UnitCommandBufferElement>(unit);
  if (!commands.IsEmpty()) commands.Clear();
}

void BehaviorSystem::CheckIdle(ContextData& context, Entity unit, Entity target, IdleParams& idle) {
  if (!idle.CheckIdle) return;
  const bool isIdle = m_routines->UnitIsIdle(context.View(), unit, target, *m_abilities);
  if (isIdle && !idle.UnitIsIdleLastFrame && m_actionSystem != nullptr) m_actionSystem->EnqueueOnUnitIdle(unit);
  idle.UnitIsIdleLastFrame = isIdle;
}

}  // namespace VORN::Engine::Simulation
