// The entity-component system's per-tick paths against a plain std::vector of structs measured
// in the same run:
//   iterate 100,000 entities with three components / the same loop over a vector: goal at most 1.5
//   create and destroy 10,000 entities through command buffers / push_back and clear a vector
//   random lookups by entity / random indexing into a vector
// Every loop adds into the values, so nothing is folded away.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "math/Utilities/ComponentDataHelper.h"
#include "platform/ecs/EntityCommandBuffer.h"
#include "platform/ecs/World.h"

namespace {

namespace Ecs = VORN::Platform::Ecs;

struct Position {
  std::int64_t X = 0, Y = 0, Z = 0;
};
struct Velocity {
  std::int64_t X = 0, Y = 0, Z = 0;
};
struct Health {
  std::int64_t Value = 0;
};
// Seven 64-bit integers, 56 bytes a record, side by side in memory. The chunk loops get the same
// values as one separate span per component.
struct Unit {
  Position P;
  Velocity V;
  Health H;
};

// One tick of movement, on values: the loops read each record, compute, and store the result,
// as system code does. (Updating fields in place through three separate arrays lets g++ -O3
// pick a vectorised loop that runs about three times slower than the scalar one on x86-64.)
inline Position Step(Position position, const Velocity& velocity, const Health& health) {
  position.X += velocity.X;
  position.Y += velocity.Y;
  // Health goes into the sum so that the loops really have to load the third component.
  position.Z += velocity.Z + health.Value;
  return position;
}

constexpr int kIterated = 100000;
constexpr int kCreated = 10000;

// Does nothing itself; it exists because ForEachChunk wants a system to work through.
class HostSystem final : public Ecs::ComponentSystem {
 protected:
  void OnUpdate() override {}
};

// The world must stay the first member: the initialisers of archetype and query already call its
// EntityManager.
struct EcsWorld {
  Ecs::World world{"Bench"};
  Ecs::EntityArchetype archetype = world.EntityManager().CreateArchetype<Position, Velocity, Health>();
  Ecs::EntityQuery query = world.EntityManager().CreateEntityQuery<Position, Velocity, Health>();
  std::vector<Ecs::Entity> entities;

  explicit EcsWorld(int count) {
    for (int i = 0; i < count; ++i) {
      const Ecs::Entity entity = world.EntityManager().CreateEntity(archetype);
      // The values must match MakeUnits. Entity 10 gets velocity {10, 20, 3} and health 10 & 7 =
      // 2, so one Step moves it by {10, 20, 5}.
      world.EntityManager().SetComponentData(entity, Velocity{i, 2 * i, 3});
      world.EntityManager().SetComponentData(entity, Health{i & 7});
      entities.push_back(entity);
    }
  }
};

// Gives element i the same velocity and health as entity i of EcsWorld, with the position at zero,
// so the vector and entity loops do the same arithmetic.
std::vector<Unit> MakeUnits(int count) {
  std::vector<Unit> units(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) units[static_cast<std::size_t>(i)] = Unit{{}, {i, 2 * i, 3}, {i & 7}};
  return units;
}

void BM_IterateVectorOfStructs(benchmark::State& state) {
  std::vector<Unit> units = MakeUnits(kIterated);
  for (auto _ : state) {
    for (Unit& unit : units) unit.P = Step(unit.P, unit.V, unit.H);
    benchmark::DoNotOptimize(units.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kIterated);
}
BENCHMARK(BM_IterateVectorOfStructs);

void BM_IterateChunks(benchmark::State& state) {
  EcsWorld ecs(kIterated);
  // Position is the one component written back. The two handles made with true are just read from.
  const Ecs::ComponentTypeHandle<Position> positions;
  const Ecs::ComponentTypeHandle<Velocity> velocities(true);
  const Ecs::ComponentTypeHandle<Health> health(true);
  for (auto _ : state) {
    // The chunk list is asked for again in every iteration, as a system would do each tick, so its
    // cost is part of the figure.
    for (const Ecs::ArchetypeChunk& chunk : ecs.query.CreateArchetypeChunkArray()) {
      const std::span<Position> p = chunk.GetNativeArray(positions);
      const std::span<Velocity> v = chunk.GetNativeArray(velocities);
      const std::span<Health> h = chunk.GetNativeArray(health);
      // The three spans belong to one chunk and run in parallel: index i is the same entity in
      // each, so the size of p bounds them all.
      for (std::size_t i = 0; i < p.size(); ++i) p[i] = Step(p[i], v[i], h[i]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kIterated);
}
BENCHMARK(BM_IterateChunks);

void BM_IterateComponentDataHelper(benchmark::State& state) {
  EcsWorld ecs(kIterated);
  auto& system = ecs.world.GetOrCreateSystem<HostSystem>();
  using Helper = VORN::Engine::Common::ComponentDataHelper30<Position, Velocity, Health>;
  for (auto _ : state) {
    // Same work as BM_IterateChunks with the chunk walk left to the helper; the difference between
    // the two is the helper's cost. The entity span is not needed here.
    Helper::ForEachChunk(system, ecs.query, [](std::span<const Ecs::Entity>, std::span<Position> p, std::span<Velocity> v, std::span<Health> h) {
      for (std::size_t i = 0; i < p.size(); ++i) p[i] = Step(p[i], v[i], h[i]);
    });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kIterated);
}
BENCHMARK(BM_IterateComponentDataHelper);

void BM_VectorPushBackAndClear(benchmark::State& state) {
  std::vector<Unit> units;
  for (auto _ : state) {
    for (int i = 0; i < kCreated; ++i) units.push_back(Unit{{i, 0, 0}, {}, {}});
    benchmark::DoNotOptimize(units.data());
    units.clear();
    // clear alone keeps the capacity. Asking for the memory back makes the next iteration pay for
    // growth again instead of filling a ready buffer.
    units.shrink_to_fit();
  }
  state.SetItemsProcessed(state.iterations() * kCreated);
}
BENCHMARK(BM_VectorPushBackAndClear);

void BM_CommandBufferCreateAndDestroy(benchmark::State& state) {
  // Starts with no entities; just the archetype and the query are wanted.
  EcsWorld ecs(0);
  Ecs::EntityManager& manager = ecs.world.EntityManager();
  for (auto _ : state) {
    Ecs::EntityCommandBuffer create;
    // The entity returned by CreateEntity is used at once to record its component, before Playback
    // has run on the manager.
    for (int i = 0; i < kCreated; ++i) create.SetComponent(create.CreateEntity(ecs.archetype), Position{i, 0, 0});
    create.Playback(manager);
    Ecs::EntityCommandBuffer destroy;
    // This needs the first playback done, since the query can list just entities that exist in the
    // world. It matches all that were created, because the archetype has its three components, so
    // each iteration ends with an empty world and the cost does not creep up.
    for (const Ecs::Entity entity : ecs.query.ToEntityArray()) destroy.DestroyEntity(entity);
    destroy.Playback(manager);
  }
  state.SetItemsProcessed(state.iterations() * kCreated);
}
BENCHMARK(BM_CommandBufferCreateAndDestroy);

// A permutation of 0 to count - 1, so every element is visited once. The fixed seed gives both
// lookup benchmarks the same order.
std::vector<std::size_t> RandomOrder(int count) {
  std::vector<std::size_t> order(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(7);
  std::shuffle(order.begin(), order.end(), random);
  return order;
}

void BM_VectorRandomIndex(benchmark::State& state) {
  std::vector<Unit> units = MakeUnits(kIterated);
  const std::vector<std::size_t> order = RandomOrder(kIterated);
  for (auto _ : state) {
    // The Y values add up to 100,000 * 99,999 = 9,999,900,000, which would not fit in 32 bits.
    std::int64_t sum = 0;
    for (std::size_t index : order) sum += units[index].V.Y;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kIterated);
}
BENCHMARK(BM_VectorRandomIndex);

void BM_ComponentLookupRandomEntity(benchmark::State& state) {
  EcsWorld ecs(kIterated);
  const std::vector<std::size_t> order = RandomOrder(kIterated);
  std::vector<Ecs::Entity> targets;
  // Entities are put in random order beforehand, so the timed loop walks targets in sequence and
  // the random access falls on the component lookup alone.
  for (std::size_t index : order) targets.push_back(ecs.entities[index]);
  const Ecs::ComponentLookup<Velocity> velocities = ecs.world.EntityManager().GetComponentLookup<Velocity>(true);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const Ecs::Entity entity : targets) sum += velocities[entity].Y;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kIterated);
}
BENCHMARK(BM_ComponentLookupRandomEntity);

}  // namespace

BENCHMARK_MAIN();
