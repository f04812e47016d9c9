// Grid partition: 100 circle area searches per tick (unit filter, shuffle, sort by distance and a
// maximum of 5) over 500 and 5,000 units, against a scan of every unit that applies the same
// filter, shuffle, sort and maximum; and the grid rebuild of one tick at 1,000 and 10,000 units.
// Units stand at random in a square holding one unit per 4 square units, with radius 0.5; the
// searches have radius 5 (about 20 units each). Goals: search over the grid at 5,000 units at
// least 10x faster than the scan; rebuild linear (10,000 units within 11x of 1,000).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Simulation/Evaluation/UnitFilter.h"
#include "Engine/Simulation/Grid/AreaSearch.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace {

using namespace VORN::Engine::Simulation;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FRandom;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Platform::Ecs::Entity;
namespace pb = ::vorn::engine::proto;

constexpr int kSearchesPerTick = 100;
constexpr double kSearchRadius = 5;
constexpr int kMaxUnits = 5;

// The filter of the level data; a seeded xorshift Fisher-Yates shuffle; a sort by distance.
struct BenchServices final : AreaSearchServices {
  VORN::Platform::Ecs::EntityManager* Manager = nullptr;
  UnitFilter Filter;

  bool Includes(const pb::SearchFilter&, const Components::UnitComponent& self, const Components::UnitComponent& target,
                const Components::UnitStatsComponent& stats) const override {
    return UnitFilterExtensions::Includes(Filter, self, target, stats);
  }
  void Shuffle(std::vector<Entity>& list, FRandom& random) const override {
    auto state = static_cast<std::uint32_t>(random.Next(0, 2147483647)) | 1u;
    for (std::size_t m = list.size(); m > 1; --m) {
      const auto j = static_cast<std::size_t>((static_cast<std::uint64_t>(m) * state) >> 32);
      std::swap(list[j], list[m - 1]);
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
    }
  }
  void Sort(const pb::SearchFilter&, std::vector<Entity>& list, FVector center, FVector) const override {
    std::stable_sort(list.begin(), list.end(), [&](Entity a, Entity b) {
      const FVector pa = Manager->GetComponentData<Components::PositionComponent>(a).Value;
      const FVector pb2 = Manager->GetComponentData<Components::PositionComponent>(b).Value;
      const FP da = (pa.x - center.x) * (pa.x - center.x) + (pa.z - center.z) * (pa.z - center.z);
      const FP db = (pb2.x - center.x) * (pb2.x - center.x) + (pb2.z - center.z) * (pb2.z - center.z);
      return da < db;
    });
  }
  bool GetEffectPosition(pb::EffectTarget::Type type, const EffectCaster&, const EffectSource& source, const Target& target,
                         FVector& position) const override {
    position = type == pb::EffectTarget::SOURCE_UNIT_OR_LOCATION ? source.Location : target.Location;
    return true;
  }
  FP Accumulate(const Expressions&, const AreaSearchContext&) const override { return FP::Zero; }
  bool ValidateAll(const Names&, const AreaSearchContext&, Entity) const override { return true; }
};

// A world with `count` units of two teams and a grid rebuilt over them.
struct Scene {
  Testing::SimulationFixture World;
  GridPartitionSystem& Grid = *World.World->GetExistingSimulationSystem<GridPartitionSystem>();
  TagSystem& Tags = *World.World->GetExistingSimulationSystem<TagSystem>();
  FRandom Random{7};
  BenchServices Services;
  std::unique_ptr<AreaSearch> Search;
  pb::Effect Definition;
  std::unique_ptr<VORN::Engine::Data::EffectAreaSearch> Effect;
  std::vector<Entity> Units;
  std::vector<FVector> Centers;
  double Side = 0;

  explicit Scene(int count) {
    Services.Manager = &World.Manager;
    pb::SearchFilter filter;
    filter.set_enemy(pb::SearchFilter::REQUIRED);
    filter.set_alive(pb::SearchFilter::REQUIRED);
    Services.Filter = UnitFilterExtensions::ToUnitFilter(&filter);
    Side = std::sqrt(4.0 * count);
    FRandom layout(1234);
    for (int i = 0; i < count; ++i) {
      const FVector p(layout.Next(FP::Zero, FP(Side)), FP::Zero, layout.Next(FP::Zero, FP(Side)));
      const Entity e = World.MakeUnit(i, 1 + i % 2, p);
      Components::UnitStatsComponent stats;
      stats.EntityState = Components::EntityState::Normal;
      stats.OriginalRadius = FP::Half;
      World.Manager.SetComponentData(e, stats);
      Units.push_back(e);
    }
    for (int i = 0; i < kSearchesPerTick; ++i) Centers.emplace_back(layout.Next(FP::Zero, FP(Side)), FP::Zero, layout.Next(FP::Zero, FP(Side)));
    Grid.Rebuild();

    auto& search = *Definition.mutable_area_search();
    search.mutable_area_search_type()->mutable_circle()->set_radius(kSearchRadius);
    *search.mutable_filter() = filter;
    search.set_max_unit_count(kMaxUnits);
    Effect = std::make_unique<VORN::Engine::Data::EffectAreaSearch>(1, "Bench", &Definition);
    Effect->AreaSearchType = search.area_search_type();
    Effect->SearchFilter = filter;
    Effect->MaxUnitCount = kMaxUnits;
    Search = std::make_unique<AreaSearch>(World.Manager, Grid, Tags, Random, Services);
  }
};

void BM_AreaSearchOverGrid(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  EffectCaster caster;
  caster.PlayerId = caster.TeamId = 1;
  std::vector<Entity> list;
  std::size_t found = 0;
  for (auto _ : state) {
    for (const FVector& center : scene.Centers) {
      scene.Search->Run(scene.Effect.get(), caster, EffectSource(center, FQuaternion::identity, 1, 1), Target::FromLocation(center), list);
      found += list.size();
    }
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["found/search"] = static_cast<double>(found) / (static_cast<double>(state.iterations()) * kSearchesPerTick);
  state.SetItemsProcessed(state.iterations() * kSearchesPerTick);
}
BENCHMARK(BM_AreaSearchOverGrid)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The baseline: every unit tested for distance and filter, then the same shuffle, sort and cut.
void BM_AreaSearchBruteForce(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  auto& manager = scene.World.Manager;
  Components::UnitComponent self;
  self.PlayerId = self.TeamId = 1;
  const FP r = FP(kSearchRadius);
  std::vector<Entity> list;
  std::size_t found = 0;
  for (auto _ : state) {
    for (const FVector& center : scene.Centers) {
      list.clear();
      for (const Entity e : scene.Units) {
        const FVector p = manager.GetComponentData<Components::PositionComponent>(e).Value;
        const auto stats = manager.GetComponentData<Components::UnitStatsComponent>(e);
        const FP reach = r + stats.Radius();
        const FP dx = p.x - center.x, dz = p.z - center.z;
        if (dx * dx + dz * dz > reach * reach) continue;
        if (scene.Services.Includes(scene.Effect->SearchFilter, self, manager.GetComponentData<Components::UnitComponent>(e), stats)) {
          list.push_back(e);
        }
      }
      scene.Services.Shuffle(list, scene.Random);
      scene.Services.Sort(scene.Effect->SearchFilter, list, center, center);
      if (list.size() > static_cast<std::size_t>(kMaxUnits)) list.resize(kMaxUnits);
      found += list.size();
    }
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["found/search"] = static_cast<double>(found) / (static_cast<double>(state.iterations()) * kSearchesPerTick);
  state.SetItemsProcessed(state.iterations() * kSearchesPerTick);
}
BENCHMARK(BM_AreaSearchBruteForce)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// One tick's rebuild: the three levels cleared and every unit inserted again.
void BM_GridRebuild(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.Grid.Rebuild();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridRebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
