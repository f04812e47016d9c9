// Tween updates: 1,000 running tweens (Vector3 scales, a mix of the HUD's curves, endless yoyo so
// the set stays steady) advanced by one frame, against the bare cost of evaluating the same
// curves and interpolating the same values in a plain loop (goal: within 5x). Counter: heap
// allocations per update after the warm-up (goal 0).

#include <benchmark/benchmark.h>

#include <vector>

#include "Animation/Tweening/TweenEngine.h"
#include "tests/CountingAllocator.h"

namespace {

using namespace VORN::Animation::Tweening;

constexpr Ease Curves[] = {Ease::Linear, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::InExpo,
                           Ease::OutExpo, Ease::InBack, Ease::OutBack, Ease::OutBounce};
constexpr int CurveCount = sizeof(Curves) / sizeof(Curves[0]);

float Duration(int i) { return 0.5f + 0.01f * static_cast<float>(i % 50); }

void BM_TweenEngineUpdate(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TweenEngine engine;
  std::vector<Vector3> scales(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Vector3* p = &scales[static_cast<std::size_t>(i)];
    engine
        .To<Vector3>(
            p, [p] { return *p; }, [p](const Vector3& v) { *p = v; }, Vector3{1.0f, 1.0f, 0.0f}, Duration(i))
        .SetEase(Curves[i % CurveCount])
        .SetLoops(-1, LoopType::Yoyo);
  }
  engine.Update(0.016f);
  VORN::Testing::AllocationCount::Scope allocations;
  for (auto _ : state) {
    engine.Update(0.016f);
    benchmark::DoNotOptimize(scales.data());
    benchmark::ClobberMemory();
  }
  state.counters["allocs/update"] =
      benchmark::Counter(static_cast<double>(allocations.Count()) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TweenEngineUpdate)->Arg(1000);

// The baseline: the same curves at advancing times and the same interpolation, with no engine.
void BM_BareEaseLoop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<Vector3> scales(static_cast<std::size_t>(count));
  std::vector<float> elapsed(static_cast<std::size_t>(count), 0.0f);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const float duration = Duration(i);
      elapsed[k] += 0.016f;
      if (elapsed[k] >= duration) elapsed[k] -= duration;
      const float e = Evaluate(Curves[i % CurveCount], elapsed[k] / duration);
      scales[k] = {e, e, 0.0f};
    }
    benchmark::DoNotOptimize(scales.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BareEaseLoop)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
