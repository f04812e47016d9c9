// Target search and engagement of the unit AI: whole behaviour ticks over n units in clusters of
// ten set 30 units apart (five aggressive creeps walking a lane, five guards defending an area
// around them), with the weapon stage machine stepped every tick, so attacks end and start again.
// Creeps run the creep routine (searches every 0.5 s, attacks what they found); guards run the
// guarding step (area searches, engagement of what they find, chasing and attacking).
//
// "AiOff" is the same tick with the frame's default routines (nothing per behaviour type): the
// frame, its independent-weapon pass and the stage machine only. The ratio of the two forms at the
// same n is the cost of the AI.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Data/Blobs/LevelBlobs.h"
#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/UnitAi/CreepAi.h"
#include "Engine/Simulation/UnitAi/DefenseArea.h"
#include "Engine/Simulation/UnitAi/UnitAiHelpers.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "bench/BlobLevel.h"
#include "bench/ClusterUnits.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"

namespace {

using namespace VORN::Engine;
using namespace VORN::Engine::Simulation;
using Common::FixedPointMath::FVector2;
using VORN::Platform::Ecs::Entity;
namespace pb = vorn::engine::proto;

constexpr const char* kLevel = R"({
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 1 } } },
  "weapons": {
    "Claws": { "effectName": "Hit", "stats": { "preSwing": 0.2, "backSwing": 0.2, "period": 0.5, "range": 1.5, "scanRange": 3 },
               "targetFilter": { "enemy": "REQUIRED", "alive": "REQUIRED", "primarySortKeys": { "key": "HEALTH_VALUE", "order": "HIGHEST_FIRST" } } }
  }
})";

class Quiet final : public VORN::Platform::LogSink {
 public:
  void Write(VORN::Platform::LogLevel, std::string_view) override {}
};

struct Level : VORN::Bench::BlobLevel {
  Level() : BlobLevel(kLevel) {}
};

// The creep routine for creeps and the guarding step for guards (kept guarding: a guard that
// would walk home stays in its area, so every tick exercises the search and engagement).
class GuardAndCreepRoutines final : public BehaviorRoutines {
 public:
  explicit GuardAndCreepRoutines(const UnitAi::Environment& env) : m_env(env) {}
  void UpdateTdCreep(ContextData& context, Entity unit, TdBehaviorComponent& behavior, bool aggressive) override {
    UnitAi::CreepAi::UpdateTdCreep(m_env, context, unit, behavior, aggressive);
  }
  void UpdateTdTowerTroop(ContextData& context, Entity unit, TdBehaviorComponent& behavior) override {
    UnitAi::UnitAiHelpers::UpdateSearchCooldown(behavior, context.ScaledDeltaTime);
    if (behavior.ResetCoolDown > FP::Zero) behavior.ResetCoolDown -= context.ScaledDeltaTime;
    UnitAi::DefenseArea::DefendArea(m_env, context, unit, behavior, true);
    behavior.BehaviorState = BehaviorState::RandomAttack;
  }

 private:
  UnitAi::Environment m_env;
};

Data::Waypoints LongLane() {
  std::vector<FVector2> left, right;
  for (int z = 0; z <= 3000; z += 30) {
    left.emplace_back(FP(-1), FP(z));
    right.emplace_back(FP(1), FP(z));
  }
  return Data::Waypoints(1, "lane", left, right, false);
}

struct Scene {
  Quiet quiet;
  Level level;
  Data::Waypoints lane = LongLane();
  std::unique_ptr<Bootstrap::GameWorld> world = Bootstrap::CreateAndInitializeWorld("VORN Player", HostServices{});
  ActionSystem& actions = *world->GetExistingSimulationSystem<ActionSystem>();
  GridPartitionSystem& grid = *world->GetExistingSimulationSystem<GridPartitionSystem>();
  BehaviorSystem& behaviors = *world->GetExistingSimulationSystem<BehaviorSystem>();
  MoveSystem& mover = *world->GetExistingSimulationSystem<MoveSystem>();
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
  std::optional<GuardAndCreepRoutines> routines;
  std::vector<Entity> units;

  Scene(int n, bool ai) {
    VORN::Platform::Log::SetSink(&quiet);
    mover.Hooks().Route = [this](std::int32_t id) -> const Data::Waypoints* { return id == 1 ? &lane : nullptr; };
    if (ai) {
      UnitAi::Environment env;
      env.Manager = &manager;
      env.Behaviors = &behaviors;
      env.Movement = &mover;
      env.Tags = world->GetExistingSimulationSystem<TagSystem>();
      routines.emplace(env);
      behaviors.SetRoutines(&*routines);
    }
    const VORN::Bench::ClusterUnits layout(n);
    const std::int32_t claws = level.weapons.GetWeaponId("Claws");
    for (int i = 0; i < n; ++i) {
      const bool guard = i % 2 == 0;
      const Entity e = layout.Create(actions, manager, i, guard ? 1 : 2);
      const FVector origin = layout.Origin(i);
      TdBehaviorComponent behavior;
      behavior.Enabled = true;
      behavior.TdBehaviorType = guard ? pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP : pb::BehaviorComponent_BehaviorType_TD_CREEP_AGGRESSIVE;
      behavior.DefenseAreaCenter = origin + FVector(FP(2), FP::Zero, FP::Half);
      behavior.DefenseRadius = FP(4);
      behavior.EngageRadius = FP(4);
      behavior.ResetRadius = FP(4);
      manager.SetComponentData(e, behavior);
      if (!guard) {
        Movement::WaypointsMoveComponent walk;
        walk.WaypointsId = 1;
        walk.WaypointsNodeIndex = 1;
        walk.Dispersal = FP::Half;
        walk.WaypointsMoveState = Movement::WaypointsMoveState::Moving;
        manager.SetComponentData(e, walk);
      }
      manager.GetBuffer<WeaponBufferElement>(e).Add(WeaponSystem::NewElement(claws, *WeaponSystem::GetWeaponInfo(level.view, claws)));
      units.push_back(e);
    }
    WorldView::InvalidateCache();
    grid.Rebuild();
  }
  ~Scene() {
    behaviors.SetRoutines(nullptr);
    mover.Hooks().Route = nullptr;
    VORN::Platform::Log::SetSink(nullptr);
  }

  void Tick() {
    const FP dt = FP::One / FP(16);
    WorldView::InvalidateCache();
    const WorldView& view = WorldView::GetMutableCache(grid);
    machine.Update(level.view, view, units, dt);
    ContextData context;
    context.DataView = level.view;
    context.WorldView = &view;
    context.ScaledDeltaTime = dt;
    context.ScaledGameTime = m_time;
    context.Random.State = 12345;
    context.GridPartitionData = GridPartitionDataView(grid);
    context.StartWeaponHandle = machine.Handle(view, dt);
    context.MoveToLocationHandle = [](Entity, FVector, bool) { return true; };
    behaviors.RunPasses(context);
    m_time += dt;
    benchmark::DoNotOptimize(context.Random.State);
  }

 private:
  FP m_time;
};

void Run(benchmark::State& state, bool ai) {
  const int n = static_cast<int>(state.range(0));
  Scene scene(n, ai);
  for (int i = 0; i < 16; ++i) scene.Tick();  // targets found, engagements made, attacks under way
  for (auto _ : state) scene.Tick();
  state.counters["ns_per_unit"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_UnitAiTick_AiOn(benchmark::State& state) { Run(state, true); }
void BM_UnitAiTick_AiOff(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_UnitAiTick_AiOff)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnitAiTick_AiOn)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
