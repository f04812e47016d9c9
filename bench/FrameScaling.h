#pragma once
// What the per-frame benchmarks of 500 and 2,000 units share: the log kept quiet while they run,
// a timer of a number of frames, and the rounds that time both sizes and a plain loop over the
// same data alternately, so that every figure sees the same machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/log/Log.h"

namespace VORN::Bench {

// Turns the log off for its life.
struct QuietLog {
  QuietLog() : was(Platform::Log::IsEnabled()) { Platform::Log::SetEnabled(false); }
  ~QuietLog() { Platform::Log::SetEnabled(was); }
  bool was;
};

// Seconds taken by `frames` calls of `body`.
template <class Body>
double Seconds(std::int64_t frames, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < frames; ++i) body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the small and the large world and the plain loop over each in alternating rounds of four
// frames, and writes the nanoseconds per unit of both worlds, their ratio and the loop's own
// ratio (under `loopRatioName`).
template <class Small, class Large, class SmallLoop, class LargeLoop>
void TimeScalingRounds(benchmark::State& state, Small& small, Large& large, SmallLoop& smallLoop, LargeLoop& largeLoop,
                       int smallUnits, int largeUnits, const std::string& loopRatioName) {
  constexpr std::int64_t kRoundFrames = 4;
  double smallSeconds = 0.0, largeSeconds = 0.0, smallLoopSeconds = 0.0, largeLoopSeconds = 0.0;
  for (auto _ : state) {
    smallSeconds += Seconds(kRoundFrames, [&] { small.Frame(); });
    largeSeconds += Seconds(kRoundFrames, [&] { large.Frame(); });
    smallLoopSeconds += Seconds(kRoundFrames, [&] { smallLoop.Frame(); });
    largeLoopSeconds += Seconds(kRoundFrames, [&] { largeLoop.Frame(); });
  }
  const double frames = static_cast<double>(state.iterations() * kRoundFrames);
  state.counters["ns_per_unit_" + std::to_string(smallUnits)] = smallSeconds * 1e9 / (frames * smallUnits);
  state.counters["ns_per_unit_" + std::to_string(largeUnits)] = largeSeconds * 1e9 / (frames * largeUnits);
  state.counters["ratio_" + std::to_string(largeUnits) + "_to_" + std::to_string(smallUnits)] =
      smallSeconds > 0.0 ? largeSeconds / smallSeconds : 0.0;
  state.counters[loopRatioName] = smallLoopSeconds > 0.0 ? largeLoopSeconds / smallLoopSeconds : 0.0;
}

}  // namespace VORN::Bench
