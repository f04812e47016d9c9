// Game flow: whole admitted ticks of a generated level (N enemy units on three lanes against 50
// towers, a wave being spawned) with every system built so far, in ns per unit per tick; the
// same with the two checkpoint systems on; and the checkpoint hash alone, in ns per unit,
// against hashing the same number of bytes laid out in one plain array.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/build/Build.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace {

using namespace VORN::Engine::Simulation;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FVector2;

// A wave that stays in its spawning phase: one sub-wave with groups far apart whose units the
// spawner drops (the level's units are placed beforehand), so the spawn system does its per-tick
// work without growing the level.
class BenchLevel final : public SpawnLevelData {
 public:
  BenchLevel()
      : Lane(1, "lane", std::vector<FVector2>{{FP(0), FP(0)}, {FP(0), FP(100)}}, std::vector<FVector2>{{FP(4), FP(0)}, {FP(4), FP(100)}},
             false),
        Pattern("g", 1, {{VORN::Engine::Data::DataReference("u", 1), FP::Zero, FP::Zero}}),
        WaveRecord(2, "bench", nullptr) {
    WaveRecord.SubWaves.emplace(0, VORN::Engine::Data::SubWave("lane", "s", 0, WaveRecord, {}, VORN::Engine::Data::DataReference("lane", 1),
                                                               1'000'000, FP::Zero, {}, 0, false));
    WaveRecord.SubWaves.at(0).GroupInterval = FP(1000);
  }
  std::vector<VORN::Engine::Data::Wave*> LevelWaves() override { return {&WaveRecord}; }
  const VORN::Engine::Data::Waypoints* Route(const VORN::Engine::Data::SubWave&) override { return &Lane; }
  const VORN::Engine::Data::SpawnGroupPattern* Group(const VORN::Engine::Data::SubWave&) override { return &Pattern; }
  Components::UnitComponent UnitOf(const VORN::Engine::Data::DataReference&) override { return {}; }
  FP MaxHealthOf(const VORN::Engine::Data::DataReference&) override { return FP(100); }
  bool FindUnit(const std::string&, VORN::Engine::Data::DataReference&) override { return false; }
  VORN::Engine::Data::PlayerInfo* DefaultPlayer() override { return &Player; }
  const nlohmann::ordered_json* GameEntities() override { return nullptr; }

  VORN::Engine::Data::Waypoints Lane;
  VORN::Engine::Data::SpawnGroupPattern Pattern;
  VORN::Engine::Data::Wave WaveRecord;
  VORN::Engine::Data::PlayerInfo Player{1, 1, 0};
};

struct GeneratedLevel {
  explicit GeneratedLevel(std::int32_t enemies) {
    auto& spawn = *Fixture.World->GetExistingSimulationSystem<SpawnSystem>();
    spawn.SetLevelData(Level);
    spawn.SetUnitSpawner([](const Components::UnitComponent&, FVector, VORN::Engine::Common::FixedPointMath::FQuaternion) {
      return VORN::Platform::Ecs::Entity::Null();
    });
    auto& limits = *Fixture.World->GetExistingSimulationSystem<TowerBuildLimitSystem>();
    limits.SetLimitSettings({{7, 20, "Archer"}, {8, 20, "Mage"}});
    std::int32_t id = 0;
    for (std::int32_t i = 0; i < 50; ++i) {
      const auto e = Fixture.MakeUnit(id++, 1, FVector(FP(10 + i % 10), FP(0), FP(20 * (i / 10))));
      auto unit = Fixture.Manager.GetComponentData<Components::UnitComponent>(e);
      unit.Info.CardId = 7 + i % 2;
      unit.Info.UnitType = ::vorn::engine::proto::UnitComponent_UnitType_STRUCTURE;
      Fixture.Manager.SetComponentData(e, unit);
    }
    for (std::int32_t i = 0; i < enemies; ++i) {
      const std::int32_t lane = i % 3;
      Fixture.MakeUnit(id++, -1, FVector(FP(lane * 30), FP(0), FP(i / 3)));
    }
    Units = 50 + enemies;
    Fixture.Step();  // the first tick starts the wave
    Fixture.Step();
  }
  Testing::SimulationFixture Fixture;
  std::shared_ptr<BenchLevel> Level = std::make_shared<BenchLevel>();
  std::int64_t Units = 0;
};

void Counters(benchmark::State& state, std::int64_t units) {
  state.counters["units"] = static_cast<double>(units);
  state.counters["ns_per_unit"] =
      benchmark::Counter(static_cast<double>(units) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Tick(benchmark::State& state) {
  GeneratedLevel level(static_cast<std::int32_t>(state.range(0)));
  auto& f = level.Fixture;
  for (auto _ : state) f.Step();
  Counters(state, level.Units);
}
BENCHMARK(BM_Tick)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000);

void BM_TickWithCheckpoints(benchmark::State& state) {
  VORN::Platform::Build::EnableDebugDeterministicLog = true;
  {
    GeneratedLevel level(static_cast<std::int32_t>(state.range(0)));
    // The ring proxy keeps no checkpoints, so memory stays flat over the run.
    LocalInputProxy ring(false);
    level.Fixture.Input.SetInputProxy(&ring);
    for (auto _ : state) level.Fixture.Step();
    Counters(state, level.Units);
  }
  VORN::Platform::Build::EnableDebugDeterministicLog = false;
}
BENCHMARK(BM_TickWithCheckpoints)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000);

void BM_CheckPointHash(benchmark::State& state) {
  GeneratedLevel level(static_cast<std::int32_t>(state.range(0)));
  const auto query = level.Fixture.Actions.GetUnitComponentGroup();
  for (auto _ : state) benchmark::DoNotOptimize(CheckPointSystem::ComputeHash(query));
  Counters(state, level.Units);
}
BENCHMARK(BM_CheckPointHash)->Arg(1000)->Arg(4000);

// Baseline: the rotate-7 XOR over the same bytes in one contiguous array.
void BM_CheckPointHashBaseline(benchmark::State& state) {
  const std::int64_t units = 50 + state.range(0);
  std::vector<std::byte> bytes(static_cast<std::size_t>(units) * CheckPoints::UnitCheckPointRecord::MemorySize, std::byte{1});
  const std::size_t size = CheckPoints::UnitCheckPointRecord::MemorySize;
  for (auto _ : state) {
    std::int32_t hash = 0;
    for (std::int64_t u = 0; u < units; ++u) {
      hash ^= CheckPoints::RecordHash(std::span<const std::byte>(bytes).subspan(static_cast<std::size_t>(u) * size, size));
    }
    benchmark::DoNotOptimize(hash);
  }
  Counters(state, units);
}
BENCHMARK(BM_CheckPointHashBaseline)->Arg(1000)->Arg(4000);

}  // namespace

BENCHMARK_MAIN();
