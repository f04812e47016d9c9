// Throughput of the fixed-point scalar and the random generator against int64 and double
// baselines measured in the same run. Every benchmark walks the same kind of array of varied
// inputs and passes each result through DoNotOptimize, so no loop is folded or vectorised and
// the ratios compare one operation with another.
//   FP multiply / int64 multiply: target at most 1.5
//   FP divide / int64 divide:     target at most 3

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "math/FP.h"
#include "math/FRandom.h"

namespace {

using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FRandom;

constexpr size_t kCount = 4096;

// Raws of ordinary magnitude (|value| below 2^20), never zero, so that no operation takes a
// saturation or zero-divisor shortcut more often than real data would.
struct Inputs {
  std::vector<FP> fpX, fpY;
  std::vector<int64_t> intX, intY;
  std::vector<double> doubleX, doubleY;

  Inputs() {
    std::mt19937_64 random(12345);
    for (size_t i = 0; i < kCount; ++i) {
      const int64_t x = static_cast<int64_t>(random() >> 12) - (1LL << 51);
      int64_t y = static_cast<int64_t>(random() >> 24) - (1LL << 39);
      if (y == 0) y = 1;
      fpX.push_back(FP::FromRaw(x));
      fpY.push_back(FP::FromRaw(y));
      intX.push_back(x);
      intY.push_back(y);
      doubleX.push_back(FP::FromRaw(x).AsDouble());
      doubleY.push_back(FP::FromRaw(y).AsDouble());
    }
  }
};

const Inputs& Data() {
  static const Inputs inputs;
  return inputs;
}

template <class T, class Op>
void Binary(benchmark::State& state, const std::vector<T>& x, const std::vector<T>& y, Op op) {
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(op(x[i], y[i]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

template <class T, class Op>
void Unary(benchmark::State& state, const std::vector<T>& x, Op op) {
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(op(x[i]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

// ---- Add ----
void Int64Add(benchmark::State& s) { Binary(s, Data().intX, Data().intY, [](int64_t a, int64_t b) { return a + b; }); }
void FPAdd(benchmark::State& s) { Binary(s, Data().fpX, Data().fpY, [](FP a, FP b) { return a + b; }); }
void DoubleAdd(benchmark::State& s) { Binary(s, Data().doubleX, Data().doubleY, [](double a, double b) { return a + b; }); }

// ---- Multiply ----
void Int64Multiply(benchmark::State& s) { Binary(s, Data().intX, Data().intY, [](int64_t a, int64_t b) { return a * b; }); }
void FPMultiply(benchmark::State& s) { Binary(s, Data().fpX, Data().fpY, [](FP a, FP b) { return a * b; }); }
void DoubleMultiply(benchmark::State& s) { Binary(s, Data().doubleX, Data().doubleY, [](double a, double b) { return a * b; }); }

// ---- Divide ----
void Int64Divide(benchmark::State& s) { Binary(s, Data().intX, Data().intY, [](int64_t a, int64_t b) { return a / b; }); }
void FPDivide(benchmark::State& s) { Binary(s, Data().fpX, Data().fpY, [](FP a, FP b) { return a / b; }); }
void DoubleDivide(benchmark::State& s) { Binary(s, Data().doubleX, Data().doubleY, [](double a, double b) { return a / b; }); }

// ---- Square root, sine, atan2 ----
void FPSqrt(benchmark::State& s) { Unary(s, Data().fpX, [](FP a) { return FP::Sqrt(FP::Abs(a)); }); }
void DoubleSqrt(benchmark::State& s) { Unary(s, Data().doubleX, [](double a) { return std::sqrt(std::fabs(a)); }); }
void Int64Sqrt(benchmark::State& s) {
  // The integer baseline: the same rounded root of raw * 2^32, through a double estimate.
  Unary(s, Data().intX, [](int64_t a) {
    const uint64_t raw = static_cast<uint64_t>(a < 0 ? -a : a);
    return static_cast<uint64_t>(std::sqrt(static_cast<double>(raw) * 4294967296.0));
  });
}
void FPSin(benchmark::State& s) { Unary(s, Data().fpY, [](FP a) { return FP::Sin(a); }); }
void DoubleSin(benchmark::State& s) { Unary(s, Data().doubleY, [](double a) { return std::sin(a); }); }
void FPAtan2(benchmark::State& s) { Binary(s, Data().fpX, Data().fpY, [](FP y, FP x) { return FP::Atan2(y, x); }); }
void DoubleAtan2(benchmark::State& s) {
  Binary(s, Data().doubleX, Data().doubleY, [](double y, double x) { return std::atan2(y, x); });
}

// ---- Random draws ----
void FRandomNext(benchmark::State& state) {
  FRandom random(5489);
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(random.Next());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
void StdMt19937(benchmark::State& state) {
  std::mt19937 random(5489);
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(static_cast<int32_t>(random() >> 1));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
void FRandomNextRange(benchmark::State& state) {
  FRandom random(5489);
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(random.Next(0, 99));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
void FRandomNextFP(benchmark::State& state) {
  FRandom random(5489);
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(random.NextFP());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

}  // namespace

BENCHMARK(Int64Add);
BENCHMARK(FPAdd);
BENCHMARK(DoubleAdd);
BENCHMARK(Int64Multiply);
BENCHMARK(FPMultiply);
BENCHMARK(DoubleMultiply);
BENCHMARK(Int64Divide);
BENCHMARK(FPDivide);
BENCHMARK(DoubleDivide);
BENCHMARK(Int64Sqrt);
BENCHMARK(FPSqrt);
BENCHMARK(DoubleSqrt);
BENCHMARK(FPSin);
BENCHMARK(DoubleSin);
BENCHMARK(FPAtan2);
BENCHMARK(DoubleAtan2);
BENCHMARK(StdMt19937);
BENCHMARK(FRandomNext);
BENCHMARK(FRandomNextRange);
BENCHMARK(FRandomNextFP);

BENCHMARK_MAIN();
