// The behaviour system's tick over n units with one weapon each: half towers with an
// independent-acquisition weapon, half creeps with a melee weapon, in clusters of ten (a 5 x 2
// block, every creep of a cluster in reach of its towers) set 30 units apart, so every tower
// sees the same neighbourhood whatever n is. The routines of the
// behaviour types and the ability start are the frame's defaults (nothing and a refusal), so the
// figure is the frame itself: per-unit copy and write-back, command buffer, the independent
// weapon pass with its target checks and attack attempts, the idle test and the rescan timer.
//
// A tenth of the units (the first tower of every cluster) also carry an automatic-cast ability
// with a short preparation, finish and cooldown, so they cast again and again: every measured
// tick also runs the ability system's update (stage machines, auto-cast start checks, the
// queues) and the action drain that executes the casts (the cast is paid and signalled as the
// action queue does; its effect is not applied, since effects are not the behaviour system's).
// The counter "casts_per_tick" shows the casts executed per measured tick.
//
// Two forms, both with the casters: "Steady", where every tower keeps its target (the usual
// tick), and "Rescan", where a forced rescan is due every tick, so every tower searches the grid
// again.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Data/Blobs/LevelBlobs.h"
#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Input/FixedStepPlatform.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/log/Log.h"
#include "bench/BlobLevel.h"
#include "bench/ClusterUnits.h"

namespace {

using namespace VORN::Engine;
using namespace VORN::Engine::Simulation;
using VORN::Platform::Ecs::Entity;

constexpr const char* kLevel = R"({
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 1 } } },
  "weapons": {
    "Bow": { "effectName": "Hit", "independentTargetAcquisition": true,
             "stats": { "preSwing": 0.2, "backSwing": 0.1, "period": 0.8, "range": 5, "scanRange": 6 },
             "targetFilter": { "enemy": "REQUIRED", "alive": "REQUIRED", "primarySortKeys": { "key": "HEALTH_VALUE", "order": "HIGHEST_FIRST" } } },
    "Claws": { "effectName": "Hit", "stats": { "preSwing": 0.2, "period": 1, "range": 0.5, "scanRange": 2 },
               "targetFilter": { "enemy": "REQUIRED" } }
  },
  "abilities": {
    "Surge": { "effect": "Hit", "castType": "AUTO",
               "stats": { "prepTime": 0.125, "finishTime": 0.0625, "period": 0.25, "maxCharge": 1 } }
  }
})";

class Quiet final : public VORN::Platform::LogSink {
 public:
  void Write(VORN::Platform::LogLevel, std::string_view) override {}
};

struct Level : VORN::Bench::BlobLevel {
  Level() : BlobLevel(kLevel) {}
};

struct Scene {
  Quiet quiet;
  Level level;
  std::unique_ptr<Bootstrap::GameWorld> world = Bootstrap::CreateAndInitializeWorld("VORN Player", HostServices{});
  ActionSystem& actions = *world->GetExistingSimulationSystem<ActionSystem>();
  GridPartitionSystem& grid = *world->GetExistingSimulationSystem<GridPartitionSystem>();
  BehaviorSystem& behaviors = *world->GetExistingSimulationSystem<BehaviorSystem>();
  AbilitySystem& abilities = *world->GetExistingSimulationSystem<AbilitySystem>();
  InputSystem& input = *world->GetExistingSimulationSystem<InputSystem>();
  ActionSystemBarrier& barrier = *world->GetExistingSimulationSystem<ActionSystemBarrier>();
  HeadlessFixedStepPlatform host;
  LocalInputProxy proxy{false};
  std::int64_t casts = 0;
  VORN::Platform::Ecs::EntityManager& manager = world->SimulationWorld().EntityManager();
  Common::FixedPointMath::FRandom random{11};
  class NoEvents final : public WeaponEvents {
   public:
    void EnqueueEffect(std::int32_t, const EffectCaster&, Entity, Entity) override {}
    void EnqueueEffect(std::int32_t, const EffectCaster&, Entity, FVector) override {}
    void EnqueueChannelingEffect(std::int32_t, const EffectCaster&, Entity, Entity, std::int32_t) override {}
    void EnqueueOnUnitUseWeaponEvent(Entity, std::int32_t, Entity, FVector) override {}
  } events;
  WeaponStageMachine machine{events, random};

  Scene(int n, bool rescan) {
    VORN::Platform::Log::SetSink(&quiet);
    // The input clock admits one tick per Step, so the ability system runs as in a game.
    input.SetPlatform(&host);
    input.SetInputProxy(&proxy);
    abilities.SetLevel(level.set, nullptr, 1);
    // The cast point: pay, then end it (what the action queue's cast execution does first).
    actions.SetHandler(ActionType::ExecuteAbility, [this](ActionSystem&, const Action& a) {
      const bool paid = abilities.TryConsumeAbilityCost(a.AbilityId, a.Entity, a.IgnoreAbilityCost);
      abilities.SignalAbility(a.Entity, a.AbilityId, paid);
      if (paid) ++casts;
    });
    const Data::AbilityInfo& surge = *level.abilities.GetAbility("Surge");
    const VORN::Bench::ClusterUnits layout(n);
    for (int i = 0; i < n; ++i) {
      const bool tower = i % 2 == 0;
      const Entity e = layout.Create(actions, manager, i, tower ? 1 : 2);
      const int slot = VORN::Bench::ClusterUnits::Slot(i);
      TdBehaviorComponent behavior;
      behavior.Enabled = true;
      behavior.TdBehaviorType = tower ? vorn::engine::proto::BehaviorComponent_BehaviorType_TD_TOWER
                                      : vorn::engine::proto::BehaviorComponent_BehaviorType_TD_CREEP;
      behavior.IdleParams.CheckIdle = true;
      if (rescan && tower) behavior.ForceRescanParams.ForceRescanPeriod = FP::One / FP(16);
      manager.SetComponentData(e, behavior);
      const char* name = tower ? "Bow" : "Claws";
      const std::int32_t id = level.weapons.GetWeaponId(name);
      manager.GetBuffer<WeaponBufferElement>(e).Add(WeaponSystem::NewElement(id, *WeaponSystem::GetWeaponInfo(level.view, id)));
      if (slot == 0) manager.GetBuffer<AbilityBufferElement>(e).Add(AbilityRules::MakeElement(surge));
    }
    WorldView::InvalidateCache();
    grid.Rebuild();
  }
  ~Scene() { VORN::Platform::Log::SetSink(nullptr); }

  // One tick: the input clock, the abilities, the drain of their casts and events (with its
  // barrier), then the behaviour passes.
  void Tick() {
    host.Advance();
    input.Update();
    abilities.Update();
    actions.Update();
    barrier.Update();
    const WorldView& view = WorldView::GetMutableCache(grid);
    ContextData context;
    context.DataView = level.view;
    context.WorldView = &view;
    context.ScaledDeltaTime = FP::One / FP(16);
    context.Random.State = 12345;
    context.GridPartitionData = GridPartitionDataView(grid);
    context.StartWeaponHandle = machine.Handle(view, context.ScaledDeltaTime);
    behaviors.RunPasses(context);
    benchmark::DoNotOptimize(context.Random.State);
  }
};

void Run(benchmark::State& state, bool rescan) {
  const int n = static_cast<int>(state.range(0));
  Scene scene(n, rescan);
  scene.Tick();  // targets acquired, weapons started
  const std::int64_t castsBefore = scene.casts;
  for (auto _ : state) scene.Tick();
  state.counters["casts_per_tick"] =
      benchmark::Counter(static_cast<double>(scene.casts - castsBefore), benchmark::Counter::kAvgIterations);
  state.counters["ns_per_unit"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BehaviorTick_Steady(benchmark::State& state) { Run(state, false); }
void BM_BehaviorTick_Rescan(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_BehaviorTick_Steady)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BehaviorTick_Rescan)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
