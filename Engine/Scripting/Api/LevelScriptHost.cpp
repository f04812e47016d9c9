#include "Engine/Scripting/Api/LevelScriptHost.h"

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LuaApiBinding.h"
#include "Engine/Scripting/Api/ScriptEventRelay.h"
#include "Engine/Scripting/Compiler/UserDataData.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Flow/UpgradeSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Ui/InGame/InGameUi.h"

namespace VORN::Engine::Scripting {

namespace Sim = Simulation;
using FVector2 = Common::FixedPointMath::FVector2;

namespace {
ScriptingSystem::Float3 ToFloat3(FVector v) { return {v.x.AsFloat(), v.y.AsFloat(), v.z.AsFloat()}; }
}  // namespace

// The script region functions over the world's region system. A simple world has no region
// system: there the functions work on the region entities themselves (made, found, read, moved,
// drawn and removed as anywhere, their units asked of the grid), and since nothing evaluates the
// regions no unit enters or leaves one.
class LevelScriptHost::RegionAdapter final : public ScriptRegions {
 public:
  RegionAdapter(Sim::RegionSystem* regions, Sim::ActionSystem& actions, Platform::Ecs::EntityManager& manager,
                Sim::DirectStateActions* direct, Sim::GridPartitionSystem* grid, Sim::SharedDataSystem* shared)
      : m_regions(regions), m_actions(actions), m_manager(manager), m_direct(regions != nullptr ? direct : nullptr),
        m_grid(grid), m_shared(shared) {
    using Platform::Ecs::ComponentType;
    m_query = m_manager.CreateEntityQuery(
        {ComponentType::ReadOnly<Sim::RegionComponent>(), ComponentType::ReadOnly<Sim::Components::PositionComponent>()});
    if (m_regions == nullptr) {
      m_units = m_manager.CreateEntityQuery({ComponentType::ReadOnly<Sim::Components::PositionComponent>(),
                                             ComponentType::ReadOnly<Sim::Components::UnitStatsComponent>()});
      // The queued removal (RemoveRegion) runs in the action drain, as the region system's would.
      if (!m_actions.HasHandler(Sim::ActionType::RemoveRegion)) {
        m_actions.SetHandler(Sim::ActionType::RemoveRegion, [&manager](Sim::ActionSystem&, const Sim::Action& a) {
          if (manager.Exists(a.Entity)) manager.DestroyEntity(a.Entity);
        });
      }
    }
  }

  // --- Script relays: through the direct state actions, which mark the world view stale.
  Entity CreateRegion(FP x, FP z, FP sizeX, FP sizeY) override {
    if (m_direct != nullptr) return m_direct->CreateRegionAction(FVector(x, FP::Zero, z), sizeX, sizeY, -1);
    const Entity region = Sim::RegionSystem::CreateRegion(m_manager, sizeX, sizeY, FVector(x, FP::Zero, z), -1);
    Sim::WorldView::InvalidateCache();
    return region;
  }
  void EnqueueRemoveRegion(Entity region) override { m_actions.EnqueueRemoveRegionAction(region); }
  void ApplyRemoveRegion(Entity region) override {
    if (m_direct != nullptr) {
      m_direct->ApplyRemoveRegion(region);
      return;
    }
    if (m_regions != nullptr) m_regions->RemoveRegion(region);
    if (m_manager.Exists(region)) m_manager.DestroyEntity(region);
    Sim::WorldView::InvalidateCache();
  }
  // --- End of script relays
  std::vector<Entity> Regions() const override { return m_query.ToEntityArray(); }
  bool IsRegion(Entity entity) const override { return m_manager.HasComponent<Sim::RegionComponent>(entity); }
  Info Get(Entity region) const override {
    const Sim::RegionComponent data = m_manager.GetComponentData<Sim::RegionComponent>(region);
    const FVector2 center = m_manager.GetComponentData<Sim::Components::PositionComponent>(region).xz();
    // Without the region system no level region is loaded, so every region is a script's, unnamed.
    return {m_regions != nullptr ? m_regions->GetRegionName(region) : std::string(), center.x, center.y, data.SizeX, data.SizeY,
            data.Rendering};
  }
  ScriptingSystem::Float2 GetRandomPointInRegion(Entity region) override {
    const FVector2 point = m_regions != nullptr ? m_regions->GetRandomPointInRegion(region)
                                                : Sim::RegionSystem::RandomPointInRegion(m_manager, region, m_shared->Random());
    return {point.x.AsFloat(), point.y.AsFloat()};
  }
  std::vector<Entity> GetUnitsInRegion(Entity region) override {
    if (m_regions != nullptr) return m_regions->GetUnitsInRegion(region);
    std::vector<Entity> inside;
    Sim::RegionSystem::UnitsInRegion(m_manager, m_grid, m_units, region, inside);
    return inside;
  }
  // The region system's own inverted names: HideRegion draws the outline.
  void SetRendering(Entity region, bool rendering) override {
    if (m_regions != nullptr) {
      if (rendering) m_regions->HideRegion(region);
      else m_regions->RevealRegion(region);
      return;
    }
    Sim::RegionComponent data = m_manager.GetComponentData<Sim::RegionComponent>(region);
    data.Rendering = rendering;
    m_manager.SetComponentData(region, data);
  }
  void MoveRegion(Entity region, FP x, FP z) override {
    const FP y = m_manager.GetComponentData<Sim::Components::PositionComponent>(region).Value.y;
    if (m_regions != nullptr) m_regions->MoveRegion(region, FVector(x, y, z));
    else m_manager.SetComponentData(region, Sim::Components::PositionComponent(FVector(x, y, z)));
  }

 private:
  Sim::RegionSystem* m_regions;  // null in a simple world
  Sim::ActionSystem& m_actions;
  Platform::Ecs::EntityManager& m_manager;
  Sim::DirectStateActions* m_direct;
  Sim::GridPartitionSystem* m_grid;
  Sim::SharedDataSystem* m_shared;
  Platform::Ecs::EntityQuery m_query;
  Platform::Ecs::EntityQuery m_units;  // without the region system: what the grid holds
};

// The simulation's events that reach the level's scripts.
class LevelScriptHost::Events final : public Sim::UnitLifecycleEvents, public Sim::DirectStateEvents, public Sim::EffectEvents {
 public:
  explicit Events(ScriptingSystem& runtime) : m_runtime(runtime) {}
  void OnUnitSpawn(Entity unit) override { m_runtime.OnUnitSpawn(unit); }
  void OnGoldChanged(std::int32_t playerId, float amount) override { m_runtime.OnGoldChanged(playerId, amount); }
  void OnUnitRemoved(Entity unit) override { m_runtime.OnUnitRemoved(unit); }
  void OnUnitDied(Entity unit, Entity killer) override { m_runtime.OnUnitDied(unit, killer); }
  void OnEffect(const Data::EffectBase& effect, Entity caster, Entity source, Entity target, FVector position) override {
    m_runtime.OnEffect(effect.EffectId, caster, source, target, ToFloat3(position));
  }
  void OnUnitDamage(Entity caster, Entity source, Entity unit, FVector position, float damage, bool critical) override {
    m_runtime.OnUnitDamage(caster, source, unit, ToFloat3(position), damage, critical);
  }
  // --- Script relays: selection.
  void OnUnitSelected(Entity unit, bool selected) override {
    if (selected) m_runtime.OnUnitSelected(unit);
    else m_runtime.OnUnitDeselected(unit);
  }
  // --- End of script relays

 private:
  ScriptingSystem& m_runtime;
};

LevelScriptHost::LevelScriptHost(Sim::HeadlessGame& game, Ui::InGameUi* inGameUi) : m_game(game), m_inGameUi(inGameUi) {
  const Sim::SharedData& level = game.Level();
  auto& world = game.World();
  auto& manager = world.SimulationWorld().EntityManager();
  Sim::EffectWorldServices* services = game.Services();

  m_combat.Actions = &game.Actions();
  m_combat.Level = &level;
  m_combat.Weapons = world.GetExistingSimulationSystem<Sim::WeaponSystem>();
  m_combat.Abilities = world.GetExistingSimulationSystem<Sim::AbilitySystem>();
  m_combat.Actors = world.GetExistingPresentationSystem<Sim::ActorSystem>();
  m_simulation.Actions = &game.Actions();
  // A simple world has neither; the functions that need them raise their errors there.
  m_simulation.Spawn = world.GetExistingSimulationSystem<Sim::SpawnSystem>();
  m_simulation.EndGame = world.GetExistingSimulationSystem<Sim::EndGameSystem>();
  m_simulation.Input = &game.Input();
  m_simulation.Tags = world.GetExistingSimulationSystem<Sim::TagSystem>();
  m_simulation.Shared = world.GetExistingSimulationSystem<Sim::SharedDataSystem>();
  m_simulation.Level = &level;
  m_simulation.Combat = &m_combat;
  // --- Combat, tower limits and upgrades of the world
  m_combat.Abilities = world.GetExistingSimulationSystem<Sim::AbilitySystem>();
  m_combat.Pathfinding = world.GetExistingSimulationSystem<Sim::PathfindingSystem>();
  if (services != nullptr) m_combat.Behaviors = &services->Behaviors();
  m_simulation.TowerLimits = world.GetExistingSimulationSystem<Sim::TowerBuildLimitSystem>();
  m_simulation.Upgrades = world.GetExistingSimulationSystem<Sim::UpgradeSystem>();
  // --- End of combat, tower limits and upgrades
  if (services != nullptr) {
    m_simulation.Units = &services->Units();
    m_simulation.Direct = &services->Direct();
    m_simulation.Queries = &services->Queries();
    m_simulation.Effects = &services->Effects();
  }
  m_regions = std::make_unique<RegionAdapter>(world.GetExistingSimulationSystem<Sim::RegionSystem>(), game.Actions(), manager,
                                              services ? &services->Direct() : nullptr,
                                              world.GetExistingSimulationSystem<Sim::GridPartitionSystem>(),
                                              world.GetExistingSimulationSystem<Sim::SharedDataSystem>());
  // The level's user data, compiled to the Lua chunk that builds the scripts' customData table.
  if (level.ProtoData) m_userData = std::make_unique<Data::UserDataData>(*level.ProtoData, false);

  ScriptingSystem::World scriptWorld;
  scriptWorld.EntityManager = &manager;
  scriptWorld.Timers = this;
  scriptWorld.Regions = m_regions.get();
  scriptWorld.Simulation = &m_simulation;
  scriptWorld.Inputs = game.Proxy();
  scriptWorld.ProtoData = level.ProtoData.get();
  scriptWorld.TriggerSettings = level.TriggerSettings;
  scriptWorld.InputSettings = level.InputSettings;  // the key mappings the mapped-key events name
  scriptWorld.ScriptData = &level.ScriptData;
  scriptWorld.GeneratedScriptData = &level.GeneratedScriptData;
  scriptWorld.GeneratedUserData = m_userData.get();
  scriptWorld.DataProtoBytes = &level.DataProtoBytes;
  // Lua's random numbers follow the seed the game runs with (a --seed, a replay's or the level's
  // own), the one that seeds the simulation's random stream and that a recording stores.
  scriptWorld.RandomSeed = m_simulation.Shared != nullptr ? m_simulation.Shared->Services().RandomSeed : level.RandomSeed;
  scriptWorld.RegistryModuleEntryMap = &level.RegistryModuleEntryMap;
  scriptWorld.AdditionalScriptData = &level.AdditionalScriptData;
  const Data::CatalogSet catalogs = level.Catalogs();
  scriptWorld.UnitTypeName = [units = catalogs.Units](std::int32_t id) -> std::string {
    const Data::UnitInfo* info = units ? units->Find(id) : nullptr;
    return info ? info->Name : std::string();
  };
  scriptWorld.EffectName = [effects = catalogs.Effects](std::int32_t id) -> std::string {
    const Data::EffectBase* info = effects ? effects->Find(id) : nullptr;
    return info ? info->Name : std::string();
  };
  scriptWorld.EffectIdByName = [effects = catalogs.Effects](const std::string& name) -> std::optional<std::int32_t> {
    Data::EffectBase* info = nullptr;
    if (effects && effects->TryGet(name, info) && info) return info->EffectId;
    return std::nullopt;
  };

  m_provider = std::make_unique<Scenes::LevelPlayer::QuarneScriptingEngineProvider>(
      std::string(Scenes::LevelPlayer::DefaultTriggerBuiltIn()), &m_engineHost);
  // --- The scripting interface's host: set before the runtime, so that the scripts' first
  // calls already reach it.
  m_apiInputs = std::make_unique<InputSystemTriggerInputs>(game.Input());
  m_apiHost.LevelData = &game.Level();
  m_apiHost.Inputs = m_apiInputs.get();
  m_apiHost.Routines = &m_apiRoutines;
  m_apiHost.EngineTime = [&input = game.Input()] { return input.ScaledGameTime(); };
  ScriptingApiTables::CurrentHost = &m_apiHost;
  // --- end of the interface's host
  m_runtime = std::make_unique<ScriptingSystem>(std::move(scriptWorld), m_provider.get(), nullptr, inGameUi);
  if (inGameUi != nullptr) inGameUi->SetScriptingEngine(m_runtime->GetScriptingEngine());
  LuaApiBinding::Install(*m_runtime);
  m_events = std::make_unique<Events>(*m_runtime);
  if (services != nullptr) {
    // Behind the passive-behaviour step of unit initialisation, which applies listed behaviours.
    services->SetUnitEventsListener(m_events.get());
    services->SetDirectEventsListener(m_events.get());
    services->SetEffectEventsListener(m_events.get());
  }
  // --- Script relays: behaviours, heals, ability casts and activations, waves called early.
  m_relay = std::make_unique<ScriptEventRelay>(*m_runtime, services != nullptr ? services->CombatResourceEvents() : nullptr);
  if (services != nullptr) m_relay->Install(*services);
  // --- End of script relays
  // Wave status changes reach the scripts' wave triggers with the status's name.
  if (!game.Actions().HasHandler(Sim::ActionType::WaveStatusChange)) {
    m_waveStatusHandler = true;
    game.Actions().SetHandler(Sim::ActionType::WaveStatusChange, [this](Sim::ActionSystem&, const Sim::Action& action) {
      static constexpr const char* names[] = {"None", "NotStarted", "Delay", "CountDown", "Spawning", "Finished"};
      const auto status = static_cast<std::size_t>(action.WaveStatus);
      m_runtime->OnWaveStatusChange(action.Id, status < std::size(names) ? names[status] : "None");
    });
  }
  m_lastFrameCount = game.Input().FrameCount();
  m_lastScaledTime = game.Input().ScaledGameTime();
  game.Actions().SetScriptingSystem(m_runtime.get());
}

void LevelScriptHost::SetMultiplayer(const Multiplayer::MultiplayerManager* manager) {
  if (manager == nullptr) {
    m_apiHost.MultiplayerPlayers = {};
    return;
  }
  m_apiHost.MultiplayerPlayers = [manager]() -> std::optional<std::vector<MultiplayerPlayer>> {
    std::vector<MultiplayerPlayer> players;
    for (const Multiplayer::PlayerInfo& player : manager->Players()) players.push_back({player.id, player.name});
    return players;
  };
}

LevelScriptHost::~LevelScriptHost() {
  if (Sim::EffectWorldServices* services = m_game.Services()) {
    services->SetUnitEventsListener(nullptr);
    services->SetDirectEventsListener(nullptr);
    services->SetEffectEventsListener(nullptr);
    // --- Script relays
    ScriptEventRelay::Uninstall(*services);
    // --- End of script relays
  }
  if (m_waveStatusHandler) m_game.Actions().SetHandler(Sim::ActionType::WaveStatusChange, {});
  m_game.Actions().SetScriptingSystem(nullptr);
  // The script-built UI outlives the level: it lets go of the engine that goes now.
  if (m_inGameUi != nullptr && m_inGameUi->GetScriptingEngine() == m_runtime->GetScriptingEngine())
    m_inGameUi->SetScriptingEngine(nullptr);
  m_runtime.reset();
  // --- The scripting interface's host: pending delayed calls never run.
  m_apiRoutines.StopAll();
  if (ScriptingApiTables::CurrentHost == &m_apiHost) ScriptingApiTables::CurrentHost = nullptr;
  // --- end of the interface's host
}

Entity LevelScriptHost::CreateTriggerTimer(FP period, bool indefinite, std::int32_t lifeCount, bool useRealTime) {
  const Entity timer = m_game.World().SimulationWorld().EntityManager().CreateEntity();
  m_timers.push_back({timer, period, period, indefinite, lifeCount, useRealTime, false});
  ++m_timersCreated;
  return timer;
}

void LevelScriptHost::AfterTick() {
  auto& manager = m_game.World().SimulationWorld().EntityManager();
  for (const Entity timer : m_finishedTimers)
    if (manager.Exists(timer)) manager.DestroyEntity(timer);
  m_finishedTimers.clear();

  const std::int32_t frameCount = m_game.Input().FrameCount();
  const FP scaledTime = m_game.Input().ScaledGameTime();
  // One tick a call; should a host call less often, every tick since counts at the last step.
  const FP realStep = FP::FromFloat(m_game.Input().RealTimeStep()) * FP(frameCount - m_lastFrameCount);
  const FP scaledStep = scaledTime - m_lastScaledTime;
  m_lastFrameCount = frameCount;
  m_lastScaledTime = scaledTime;
  // By index: a timer's triggers run in a later drain, so the list does not grow meanwhile, but
  // stay safe should a host run them sooner.
  for (std::size_t i = 0; i < m_timers.size(); ++i) {
    Timer& timer = m_timers[i];
    if (timer.Finished) continue;
    timer.Countdown = timer.Countdown - (timer.RealTime ? realStep : scaledStep);
    if (timer.Countdown > FP::Zero) continue;
    const bool done = !timer.Indefinite && --timer.LifeCount <= 0;
    if (done) {
      timer.Finished = true;
      m_finishedTimers.push_back(timer.Id);
    } else {
      timer.Countdown = timer.Countdown + timer.Period;
    }
    ++m_firings;
    m_game.Actions().EnqueueTimeUpRunTrigger(timer.Id, done);
  }
  // Finished timers leave the list (in order), so that it holds only the live ones.
  std::erase_if(m_timers, [](const Timer& timer) { return timer.Finished; });
  // --- The scripting interface's host: delayed calls whose time has come.
  m_apiRoutines.Pump();
  // --- end of the interface's host
}

}  // namespace VORN::Engine::Scripting
