// Movement costs: one avoidance step of a crowd, path queries on a 128 x 128 navmesh and grid,
// and the whole movement tick (avoidance and move passes) of walking units.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "platform/pathfinding/GridGraph.h"
#include "platform/pathfinding/NavMeshGraph.h"
#include "platform/pathfinding/RvoSimulator.h"

namespace {

namespace Pf = VORN::Platform::Pathfinding;
namespace Ecs = VORN::Platform::Ecs;
namespace Sim = VORN::Engine::Simulation;
namespace Mv = VORN::Engine::Simulation::Movement;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FVector;

// 128 x 128 ground with a 4 x 4 pillar every 16 units (cells [16i+6, 16i+10) on both axes).
bool Pillar(int x, int z) { return x % 16 >= 6 && x % 16 < 10 && z % 16 >= 6 && z % 16 < 10; }

Pf::WalkableGeometry PillarFloor() {
  Pf::WalkableGeometry g;
  for (int z = 0; z < 128; z += 2) {
    for (int x = 0; x < 128; x += 2) {
      if (Pillar(x, z)) continue;
      const auto base = static_cast<std::uint32_t>(g.Vertices.size());
      const auto fx = static_cast<float>(x);
      const auto fz = static_cast<float>(z);
      g.Vertices.insert(g.Vertices.end(), {{fx, 0, fz}, {fx, 0, fz + 2}, {fx + 2, 0, fz + 2}, {fx + 2, 0, fz}});
      g.Indices.insert(g.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  }
  return g;
}

void BM_AvoidanceStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Pf::RvoSimulator sim;
  std::vector<Pf::RvoSimulator::AgentId> ids;
  for (int i = 0; i < count; ++i) {
    const auto id = sim.AddAgent();
    const float x = static_cast<float>(i % 25) * 1.2f;
    const float z = static_cast<float>(i / 25) * 1.2f;
    sim.SetRadius(id, 0.5f);
    sim.SetLayer(id, 1);
    sim.SetCollidesWith(id, 1);
    sim.SetPosition(id, {x, z});
    // Half walk east, half west, through each other.
    sim.SetTarget(id, {i % 2 == 0 ? 100.0f : -100.0f, z}, 2.0f, 2.02f);
    ids.push_back(id);
  }
  for (auto _ : state) {
    sim.Step(0.0625f);
    benchmark::DoNotOptimize(sim.CalculatedSpeed(ids.back()));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AvoidanceStep)->Arg(500);

// The path across the pillar floor by our own queries (what the simulation uses) and, as the
// baseline, by the library's own query code on the same tiles (state.range(0) == 1).
void BM_NavmeshPathQuery(benchmark::State& state) {
  Pf::NavMeshBuildSettings settings;
  settings.CellSize = 0.5f;
  settings.CellHeight = 0.2f;
  settings.TileSize = 32.0f;
  std::string error;
  const auto mesh = Pf::NavMeshGraph::Build(PillarFloor(), settings, error);
  if (!mesh) {
    state.SkipWithError(error.c_str());
    return;
  }
  const bool library = state.range(0) == 1;
  std::vector<Pf::Vec3f> corners;
  for (auto _ : state) {
    const bool found = library ? mesh->LibraryFindPath({1, 0, 1}, {127, 0, 127}, 10.0f, corners)
                               : mesh->FindPath({1, 0, 1}, {127, 0, 127}, 10.0f, corners);
    benchmark::DoNotOptimize(found);
  }
  state.counters["corners"] = static_cast<double>(corners.size());
  state.SetLabel(library ? "library's query code" : "our exact queries");
}
BENCHMARK(BM_NavmeshPathQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_GridPathQuery(benchmark::State& state) {
  Pf::GridGraphSettings settings;
  settings.Width = 128;
  settings.Depth = 128;
  std::vector<std::uint8_t> cells;
  for (int z = 0; z < 128; ++z)
    for (int x = 0; x < 128; ++x) cells.push_back(Pillar(x, z) ? 0 : 1);
  std::string error;
  const auto grid = Pf::GridGraph::Create(settings, cells, error);
  std::vector<Pf::Vec3f> corners;
  for (auto _ : state) {
    const bool found = grid->FindPath({0.5f, 0, 0.5f}, {127.5f, 0, 127.5f}, 10.0f, corners);
    benchmark::DoNotOptimize(found);
  }
  state.counters["corners"] = static_cast<double>(corners.size());
}
BENCHMARK(BM_GridPathQuery)->Unit(benchmark::kMicrosecond);

// A world of the move and path-finding systems and walking units (speed 2, radius 0.5).
struct WalkerWorld {
  Ecs::World world{"Bench"};
  Sim::PathfindingSystem& pathfinding = world.GetOrCreateSystem<Sim::PathfindingSystem>();
  Sim::MoveSystem& move = world.GetOrCreateSystem<Sim::MoveSystem>();
  Ecs::EntityManager& manager = world.EntityManager();
  Ecs::EntityArchetype archetype =
      manager.CreateArchetype<Sim::Components::PositionComponent, Sim::Components::UnitStatsComponent, Sim::Components::UnitComponent,
                              Mv::MovementComponent, Mv::WaypointsMoveComponent, Mv::PathfindingStateComponent, Mv::RvoComponent,
                              Mv::PathfindingWayPoints>();

  WalkerWorld() { move.SetPathfindingSystem(&pathfinding); }

  Ecs::Entity Walker(FVector at) {
    const Ecs::Entity e = manager.CreateEntity(archetype);
    manager.SetComponentData(e, Sim::Components::PositionComponent(at));
    Sim::Components::UnitStatsComponent stats;
    stats.EntityState = Sim::Components::EntityState::Normal;
    stats.UnitState.Set(Sim::Components::UnitStateFlags::Ground, true);
    stats.OriginalRadius = FP(0.5);
    manager.SetComponentData(e, stats);
    manager.SetComponentData(e, Mv::MovementComponent(FP(2), FP::Zero));
    return e;
  }

  // One untimed tick (it creates the agents), then one timed tick per iteration.
  void Run(benchmark::State& state, int count) {
    const FP step(0.0625);
    FP time = step;
    pathfinding.Tick(time, step);
    move.Tick(step);
    for (auto _ : state) {
      time += step;
      pathfinding.Tick(time, step);
      move.Tick(step);
    }
    state.SetItemsProcessed(state.iterations() * count);
  }
};

// Walking units with avoidance on: the avoidance step and every move pass of one tick.
void BM_MovementTick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  WalkerWorld w;
  const int columns = 50;
  for (int i = 0; i < count; ++i) {
    const FVector at(FP(i % columns) * FP(2), FP::Zero, FP(i / columns) * FP(2));
    w.move.MoveToLocation(w.Walker(at), FVector(at.x + FP(100000), FP::Zero, at.z), false);
  }
  w.Run(state, count);
}
BENCHMARK(BM_MovementTick)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same crowd cut into blocks of 500 (50 x 10) far apart, and a fixed number of ticks from
// the start: every block meets the same crowding, so the cost of 5,000 units against 500 shows
// how the tick scales with the unit count alone.
void BM_MovementTickBlocks(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  WalkerWorld w;
  for (int i = 0; i < count; ++i) {
    const int block = i / 500;
    const int k = i % 500;
    const FVector at(FP(k % 50) * FP(2), FP::Zero, FP(k / 50) * FP(2) + FP(block * 1000));
    w.move.MoveToLocation(w.Walker(at), FVector(at.x + FP(100000), FP::Zero, at.z), false);
  }
  w.Run(state, count);
}
BENCHMARK(BM_MovementTickBlocks)->Arg(500)->Arg(5000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// Creeps walking lanes (the lane step, avoidance and the move step): parallel lanes 4 wide and
// 100,000 long, 50 creeps abreast per lane, 2 apart along it.
void BM_LaneWalkTick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  WalkerWorld w;
  const int lanes = (count + 49) / 50;
  std::vector<VORN::Engine::Data::Waypoints> routes;
  routes.reserve(static_cast<std::size_t>(lanes));
  for (int l = 0; l < lanes; ++l) {
    const FP z = FP(l * 10);
    std::vector<VORN::Engine::Common::FixedPointMath::FVector2> left, right;
    for (int n = 0; n <= 10; ++n) {
      left.emplace_back(FP(n * 10000), z + FP(2));
      right.emplace_back(FP(n * 10000), z - FP(2));
    }
    routes.emplace_back(l + 1, "Lane" + std::to_string(l), left, right, false);
  }
  w.move.Hooks().Route = [&routes](std::int32_t id) {
    return id >= 1 && id <= static_cast<std::int32_t>(routes.size()) ? &routes[static_cast<std::size_t>(id - 1)] : nullptr;
  };
  for (int i = 0; i < count; ++i) {
    const int lane = i / 50;
    const Ecs::Entity e = w.Walker(FVector(FP(i % 50) * FP(2), FP::Zero, FP(lane * 10)));
    w.move.MoveAlongWaypoints(e, lane + 1, 0, FP(0.5));
    Mv::MovementComponent m = w.manager.GetComponentData<Mv::MovementComponent>(e);
    m.MoveType = Mv::MoveType::Waypoints;
    w.manager.SetComponentData(e, m);
  }
  w.Run(state, count);
}
BENCHMARK(BM_LaneWalkTick)->Arg(500)->Arg(5000)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
