// The whole game tick at scale: the generated lane level (the level folder `vorn-lanes` writes,
// tools/lanes/LaneLevelWriter.h) at 250 to 8,000 live creeps, played by the level host as
// `vorn simulate` plays it (the whole load with its tile map, both worlds, every system, the
// level's scripts and the script-built UI whose bindings refresh after every drain), timed over a
// window of ticks after spawning has ended. Each run reports nanoseconds per unit per tick and
// heap allocations per tick (every one: malloc, calloc, realloc, aligned and operator new, Lua's
// allocator included; tests/CountingAllocator.h); the shells
// of the cannon variant come and go, so its units are those that are not missiles. Variants:
// cannon towers, whose shells fly as missile units, and creeps without local avoidance.
//
// The floor: the irreducible part of the same tick on plain arrays at the same counts (every
// creep steps along its lane in Q31.32, every unit finds its nearest enemy through a uniform
// grid, towers deal damage on their period), so the engine's cost reads as a ratio in one run.
//
// For instruction counts, run one case under callgrind with collection limited to the window:
//   valgrind --tool=callgrind --toggle-collect='*RunTickWindow*' build/bench/game_tick_bench
//     --benchmark_filter='BM_GameTick/1000/'   (one command line)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "math/FP.h"
#include "platform/log/Log.h"
#include "tests/CountingAllocator.h"
#include "tests/Engine/Simulation/HostedLaneGame.h"

namespace {

namespace Sim = VORN::Engine::Simulation;
using VORN::Engine::Common::FixedPointMath::FP;

constexpr std::int32_t CreepsPerLane = 125;
constexpr std::int64_t WindowTicks = 160;  // timed ticks per case
constexpr std::int32_t SettleTicks = 16;   // ticks after spawning ends before the window

// The timed window; its own function so that callgrind can collect it alone.
[[gnu::noinline]] void RunTickWindow(benchmark::State& state, Sim::Testing::HostedLaneGame& lane) {
  for (auto _ : state) lane.Tick();
}

void ReportPerUnit(benchmark::State& state, std::int64_t units, std::int64_t allocations) {
  const double ticks = static_cast<double>(state.iterations());
  state.counters["units"] = static_cast<double>(units);
  state.counters["ns_per_unit_tick"] = benchmark::Counter(ticks * static_cast<double>(units), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_tick"] = static_cast<double>(allocations) / ticks;
}

void RunGame(benchmark::State& state, bool cannons, bool avoidance) {
  const bool logging = VORN::Platform::Log::IsEnabled();
  VORN::Platform::Log::SetEnabled(false);  // the loader's and the level's lines would only add noise
  VORN::Tools::LaneLevelOptions options;
  options.Lanes = static_cast<std::int32_t>(state.range(0) / CreepsPerLane);
  options.CreepsPerLane = CreepsPerLane;
  options.Cannons = cannons;
  options.Avoidance = avoidance;
  Sim::Testing::HostedLaneGame lane(VORN_SAMPLE_LEVEL, VORN_PACKAGES, options);
  lane.PlayUntilSpawned(SettleTicks);
  const std::int64_t units = lane.LiveUnits();
  const std::int64_t missiles = lane.LiveUnits(true);
  std::int64_t allocations = 0;
  {
    const VORN::Testing::AllocationCount::Scope counting;
    RunTickWindow(state, lane);
    allocations = counting.Count();
  }
  if (lane.LiveUnits() != units) state.SkipWithError("the unit count changed inside the window");
  ReportPerUnit(state, units, allocations);
  if (cannons) state.counters["missiles"] = static_cast<double>(missiles + lane.LiveUnits(true)) / 2;  // in flight, start and end
  VORN::Platform::Log::SetEnabled(logging);
}

void BM_GameTick(benchmark::State& state) { RunGame(state, false, true); }
void BM_GameTickCannons(benchmark::State& state) { RunGame(state, true, true); }
void BM_GameTickNoAvoidance(benchmark::State& state) { RunGame(state, false, false); }

// --- The floor on plain arrays.

// A uniform grid of cells of `CellSize` metres, rebuilt by counting sort.
struct Grid {
  static constexpr std::int64_t CellSize = 4;
  std::int32_t width = 0, depth = 0;
  std::vector<std::int32_t> start;  // per cell, then one past the last
  std::vector<std::int32_t> items;
  std::vector<std::int32_t> scratch;  // the fill position of every cell while building

  void Resize(double mapWidth, double mapDepth) {
    width = static_cast<std::int32_t>(mapWidth / CellSize) + 1;
    depth = static_cast<std::int32_t>(mapDepth / CellSize) + 1;
    start.assign(static_cast<std::size_t>(width) * depth + 1, 0);
  }
  std::int32_t CellOf(FP x, FP z) const {
    const auto cx = std::clamp<std::int64_t>(x.RawValue() >> 32, 0, width * CellSize - 1) / CellSize;
    const auto cz = std::clamp<std::int64_t>(z.RawValue() >> 32, 0, depth * CellSize - 1) / CellSize;
    return static_cast<std::int32_t>(cz * width + cx);
  }
  void Build(const std::vector<FP>& xs, const std::vector<FP>& zs) {
    std::fill(start.begin(), start.end(), 0);
    items.resize(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) ++start[static_cast<std::size_t>(CellOf(xs[i], zs[i])) + 1];
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    scratch.assign(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      items[static_cast<std::size_t>(scratch[static_cast<std::size_t>(CellOf(xs[i], zs[i]))]++)] = static_cast<std::int32_t>(i);
    }
  }
  // The nearest item within `range` of (x, z), or -1; ties go to the lower index.
  std::int32_t Nearest(FP x, FP z, FP range, const std::vector<FP>& xs, const std::vector<FP>& zs) const {
    const std::int32_t reach = static_cast<std::int32_t>((range.RawValue() >> 32) / CellSize) + 1;
    const std::int32_t cell = CellOf(x, z);
    const std::int32_t cx = cell % width, cz = cell / width;
    std::int32_t best = -1;
    FP bestDistance = range * range;
    for (std::int32_t gz = std::max(0, cz - reach); gz <= std::min(depth - 1, cz + reach); ++gz) {
      for (std::int32_t gx = std::max(0, cx - reach); gx <= std::min(width - 1, cx + reach); ++gx) {
        const auto c = static_cast<std::size_t>(gz * width + gx);
        for (std::int32_t k = start[c]; k < start[c + 1]; ++k) {
          const auto i = static_cast<std::size_t>(items[static_cast<std::size_t>(k)]);
          const FP dx = xs[i] - x, dz = zs[i] - z;
          const FP distance = dx * dx + dz * dz;
          if (distance < bestDistance || (distance == bestDistance && static_cast<std::int32_t>(i) < best)) {
            bestDistance = distance;
            best = static_cast<std::int32_t>(i);
          }
        }
      }
    }
    return best;
  }
};

struct FloorWorld {
  // Creeps.
  std::vector<FP> x, z, health;
  std::vector<std::int32_t> node, lane, target;
  // Towers.
  std::vector<FP> towerX, towerZ, cooldown;
  std::vector<std::int32_t> towerTarget;
  // Lane nodes, per lane.
  std::vector<std::vector<FP>> nodeX, nodeZ;
  Grid creepGrid, towerGrid;
  FP speed = FP(1.8) / FP(16), dt = FP(1) / FP(16), damage = FP(18), period = FP(0.8);
  FP creepRange = FP(3), towerRange = FP(7);

  explicit FloorWorld(std::int32_t lanes) {
    const double depth = VORN::Tools::LaneSpacing * lanes + 4.0;
    creepGrid.Resize(VORN::Tools::MapWidth, depth);
    towerGrid.Resize(VORN::Tools::MapWidth, depth);
    for (std::int32_t l = 0; l < lanes; ++l) {
      const double laneZ = 8.0 + VORN::Tools::LaneSpacing * l;
      nodeX.emplace_back();
      nodeZ.emplace_back();
      for (int n = 0; n < 8; ++n) {
        nodeX.back().push_back(FP(VORN::Tools::LaneStartX + (VORN::Tools::LaneEndX - VORN::Tools::LaneStartX) * n / 7.0));
        nodeZ.back().push_back(FP(laneZ));
      }
      // Creeps spread over the first 60 m of the lane, across its width.
      for (std::int32_t c = 0; c < CreepsPerLane; ++c) {
        x.push_back(FP(VORN::Tools::LaneStartX + 60.0 * c / CreepsPerLane));
        z.push_back(FP(laneZ - 1.5 + 3.0 * ((c * 37) % 100) / 100.0));
        health.push_back(FP(120));
        node.push_back(1 + static_cast<std::int32_t>(60.0 * c / CreepsPerLane / 20.0));
        lane.push_back(l);
        target.push_back(-1);
      }
      for (int t = 0; t < 6; ++t) {
        towerX.push_back(FP(12 + 20 * t));
        towerZ.push_back(FP(laneZ - 6));
        cooldown.push_back(FP(0));
        towerTarget.push_back(-1);
      }
    }
    towerGrid.Build(towerX, towerZ);
  }

  void Tick() {
    // Move along the lane.
    for (std::size_t i = 0; i < x.size(); ++i) {
      const auto l = static_cast<std::size_t>(lane[i]);
      const auto n = static_cast<std::size_t>(std::min<std::int32_t>(node[i], 7));
      const FP dx = nodeX[l][n] - x[i], dz = nodeZ[l][n] - z[i];
      const FP length = FP::Sqrt(dx * dx + dz * dz);
      if (length <= speed) {
        x[i] = nodeX[l][n];
        z[i] = nodeZ[l][n];
        if (node[i] < 7) ++node[i];
      } else {
        const FP scale = speed / length;
        x[i] += dx * scale;
        z[i] += dz * scale;
      }
    }
    // Nearest enemy of every unit.
    creepGrid.Build(x, z);
    for (std::size_t i = 0; i < x.size(); ++i) target[i] = towerGrid.Nearest(x[i], z[i], creepRange, towerX, towerZ);
    for (std::size_t t = 0; t < towerX.size(); ++t) {
      towerTarget[t] = creepGrid.Nearest(towerX[t], towerZ[t], towerRange, x, z);
      // Damage on the tower's period; the creeps cannot die, as in the level.
      cooldown[t] -= dt;
      if (towerTarget[t] >= 0 && cooldown[t] <= FP(0)) {
        const auto c = static_cast<std::size_t>(towerTarget[t]);
        health[c] = std::max(FP(1), health[c] - damage);
        cooldown[t] = period;
      }
    }
  }
};

void BM_Floor(benchmark::State& state) {
  const auto lanes = static_cast<std::int32_t>(state.range(0) / CreepsPerLane);
  FloorWorld world(lanes);
  const auto units = static_cast<std::int64_t>(world.x.size() + world.towerX.size());
  for (int i = 0; i < SettleTicks; ++i) world.Tick();
  const VORN::Testing::AllocationCount::Scope counting;
  for (auto _ : state) {
    world.Tick();
    benchmark::ClobberMemory();
  }
  ReportPerUnit(state, units, counting.Count());
}

void Counts(benchmark::internal::Benchmark* bench) {
  for (const std::int64_t count : {250, 500, 1000, 2000, 4000, 8000}) bench->Arg(count);
  bench->Iterations(WindowTicks)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_GameTick)->Apply(Counts);
BENCHMARK(BM_GameTickCannons)->Apply(Counts);
BENCHMARK(BM_GameTickNoAvoidance)->Apply(Counts);
BENCHMARK(BM_Floor)->Apply(Counts);

}  // namespace

BENCHMARK_MAIN();
