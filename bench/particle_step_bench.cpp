// The particle simulator's step: 200 looping systems of about 50 live particles each (50 a
// second, one-second lives, colour over lifetime on), advanced one 60 Hz frame, against a bare
// loop that ages, moves and colours the same particle arrays with the same gradient and nothing
// else (no emission, no removal). Goal: the step within 5x of the bare loop, and no heap
// allocation per frame once the systems are warm (the `allocs_per_frame` counter).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Animation/Effects/ParticleSimulation.h"
#include "tests/CountingAllocator.h"

namespace {

using namespace VORN::ZQ_AnimationSystem;
using VORN::Platform::Vector3;

constexpr int Systems = 200;
constexpr float Frame = 1.0f / 60.0f;

ParticleSystemSettings Settings() {
  ParticleSystemSettings s;
  s.Duration = 1.0f;
  s.Looping = true;
  s.EmissionRate = 50.0f;
  s.StartLifetime = 1.0f;
  s.StartSpeed = 2.0f;
  s.ColorOverLifetimeEnabled = true;
  s.ColorOverLifetime.ColorKeys = {{{1.0f, 0.8f, 0.2f, 1.0f}, 0.0f}, {{1.0f, 0.1f, 0.0f, 1.0f}, 1.0f}};
  s.ColorOverLifetime.AlphaKeys = {{1.0f, 0.0f}, {0.0f, 1.0f}};
  return s;
}

std::vector<ParticleSystem> WarmSystems() {
  std::vector<ParticleSystem> systems;
  systems.reserve(Systems);
  for (int i = 0; i < Systems; ++i) {
    systems.emplace_back(Settings(), static_cast<std::uint32_t>(i + 1));
    systems.back().Play();
  }
  // Past one lifetime, so births and deaths balance and the arrays have their steady size.
  for (int f = 0; f < 90; ++f)
    for (int i = 0; i < Systems; ++i) systems[i].Advance(Frame, Frame, Vector3{static_cast<float>(i), 0.0f, 0.0f});
  return systems;
}

void BM_ParticleStep(benchmark::State& state) {
  std::vector<ParticleSystem> systems = WarmSystems();
  std::size_t live = 0;
  for (const ParticleSystem& s : systems) live += s.Particles().Size();
  std::int64_t allocations = 0;
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (auto _ : state) {
      for (int i = 0; i < Systems; ++i) systems[i].Advance(Frame, Frame, Vector3{static_cast<float>(i), 0.0f, 0.0f});
      benchmark::ClobberMemory();
    }
    allocations = counting.Count();
  }
  state.counters["particles"] = static_cast<double>(live);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);

// The baseline: the same arrays aged, moved and coloured by the same gradient in a plain loop.
void BM_ParticleBareLoop(benchmark::State& state) {
  const std::vector<ParticleSystem> systems = WarmSystems();
  std::vector<ParticleArrays> arrays;
  for (const ParticleSystem& s : systems) arrays.push_back(s.Particles());
  const ParticleGradient gradient = Settings().ColorOverLifetime;
  std::size_t live = 0;
  for (const ParticleArrays& a : arrays) live += a.Size();
  for (auto _ : state) {
    for (ParticleArrays& p : arrays) {
      for (std::size_t i = 0; i < p.Size(); ++i) {
        // Ages wrap instead of dying, so the arrays keep their size from frame to frame.
        p.Age[i] += Frame;
        if (p.Age[i] >= p.Lifetime[i]) p.Age[i] -= p.Lifetime[i];
        p.Position[i] = p.Position[i] + p.Velocity[i] * Frame;
        const ParticleColor g = gradient.Evaluate(p.Age[i] / p.Lifetime[i]);
        const ParticleColor& s = p.StartColor[i];
        p.Color[i] = ParticleColor{s.r * g.r, s.g * g.g, s.b * g.b, s.a * g.a};
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["particles"] = static_cast<double>(live);
}
BENCHMARK(BM_ParticleBareLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
