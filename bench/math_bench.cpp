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

// Times scalar, random, vector, quaternion and matrix operations beside plain integer, double or
// float counterparts. Two input sets are built once from fixed seeds and handed out by reference
// through Data and Geometry, so the two sides of a comparison read the same index of arrays made
// from the same draws. Binary and Unary hold the timed loop for operations on one or two arrays of
// a single element type, while the random draws and the mixed-type quaternion cases write that
// loop out. Every loop makes kCount calls per iteration and reports that many items, so the
// items-per-second figures are per operation and comparable across benchmarks.
constexpr size_t kCount = 4096;

// Raws of ordinary magnitude (|value| below 2^20), never zero, so that no operation takes a
// saturation or zero-divisor shortcut more often than real data would.
struct Inputs {
  std::vector<FP> fpX, fpY;
  std::vector<int64_t> intX, intY;
  std::vector<double> doubleX, doubleY;

  Inputs() {
    // The seed is fixed and the standard specifies this engine's output exactly, so runs on
    // different machines time the same inputs.
    std::mt19937_64 random(12345);
    for (size_t i = 0; i < kCount; ++i) {
      // The shift leaves 52 bits, so x lies in [-2^51, 2^51). With 2^32 raws to one unit that is a
      // value within 2^19 either way.
      const int64_t x = static_cast<int64_t>(random() >> 12) - (1LL << 51);
      // Here 40 bits remain, which gives raws in [-2^39, 2^39), or values within 128 either way.
      int64_t y = static_cast<int64_t>(random() >> 24) - (1LL << 39);
      // y is the divisor in the divide benchmarks, and an int64 division by zero is undefined. The
      // replacement is the smallest positive raw.
      if (y == 0) y = 1;
      fpX.push_back(FP::FromRaw(x));
      fpY.push_back(FP::FromRaw(y));
      intX.push_back(x);
      intY.push_back(y);
      // The doubles come from the same raws and hold the scaled value, whereas intX and intY hold
      // the raws themselves.
      doubleX.push_back(FP::FromRaw(x).AsDouble());
      doubleY.push_back(FP::FromRaw(y).AsDouble());
    }
  }
};

// The inputs are built on the first call. Callers evaluate Data() as an argument, before Binary or
// Unary enters its timed loop, so the construction is not measured.
const Inputs& Data() {
  static const Inputs inputs;
  return inputs;
}

// Both vectors must hold at least kCount elements, since the loop indexes them unchecked. Op is a
// template parameter, so a lambda's body can be inlined and the loop then times the operation
// without a call.
template <class T, class Op>
void Binary(benchmark::State& state, const std::vector<T>& x, const std::vector<T>& y, Op op) {
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(op(x[i], y[i]));
  }
  // One iteration is 4096 operations: an iteration of 8192 ns means 2 ns per operation.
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
    // x is never below -2^51, so the negation cannot overflow.
    const uint64_t raw = static_cast<uint64_t>(a < 0 ? -a : a);
    // A value v has raw v * 2^32, so the raw of its root is sqrt(raw * 2^32). For v = 4 the raw is
    // 2^34, the product 2^66 and the root 2^33, which is 2. The product can reach 2^83, too wide
    // for 64 bits, hence the double.
    return static_cast<uint64_t>(std::sqrt(static_cast<double>(raw) * 4294967296.0));
  });
}
// The Y inputs span about 20 full turns either way, so the angles are not confined to one period.
void FPSin(benchmark::State& s) { Unary(s, Data().fpY, [](FP a) { return FP::Sin(a); }); }
void DoubleSin(benchmark::State& s) { Unary(s, Data().doubleY, [](double a) { return std::sin(a); }); }
// The X array serves as the ordinate and reaches 2^19, while the abscissa stays within 128. All
// sign combinations occur, but the angles cluster near plus and minus pi/2.
void FPAtan2(benchmark::State& s) { Binary(s, Data().fpX, Data().fpY, [](FP y, FP x) { return FP::Atan2(y, x); }); }
void DoubleAtan2(benchmark::State& s) {
  Binary(s, Data().doubleX, Data().doubleY, [](double y, double x) { return std::atan2(y, x); });
}

// ---- Random draws ----
void FRandomNext(benchmark::State& state) {
  // The generator lives outside the loop, so seeding is not timed and the sequence runs on from
  // one iteration to the next.
  FRandom random(5489);
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(random.Next());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
void StdMt19937(benchmark::State& state) {
  std::mt19937 random(5489);
  for (auto _ : state) {
    // Dropping the lowest bit makes the 32-bit draw a non-negative int32: 4294967295 becomes
    // 2147483647.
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

// Benchmarks run and print in registration order, which puts a baseline directly before the
// operation it is compared with.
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

// ---- Vectors, quaternions and 4x4 matrices against the same formulas in float ----
// Targets: none fixed; the ratios FP / float are reported. The float side uses small structs of
// its own with the textbook formulas (one reciprocal square root per normalise, the same
// rotation and slerp steps as the fixed-point types).
#include "math/FMatrix4x4.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"

namespace {

using VORN::Engine::Common::FixedPointMath::FMatrix4x4;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;

struct Float3 {
  float x, y, z;
};
struct FloatQuaternion {
  float x, y, z, w;
};
struct Float4x4 {
  float m[4][4];
};

// A zero vector comes back as zero instead of dividing by zero. Otherwise one division serves all
// three components: (3, 4, 0) has length 5 and factor 0.2, giving (0.6, 0.8, 0).
Float3 PlainNormalize(const Float3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  const float f = length == 0.0f ? 0.0f : 1.0f / length;
  return Float3{v.x * f, v.y * f, v.z * f};
}
float PlainDistance(const Float3& a, const Float3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// Expands the quaternion into the rows of its rotation matrix, which holds only for unit length.
// For a quarter turn about z, z = w = 0.7071, so zz and wz are both 1 and (1, 0, 0) becomes (0, 1,
// 0).
Float3 PlainRotate(const FloatQuaternion& q, const Float3& v) {
  const float x2 = q.x * 2, y2 = q.y * 2, z2 = q.z * 2;
  const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2, xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  return Float3{(1 - yy - zz) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                (xy + wz) * v.x + (1 - xx - zz) * v.y + (yz - wx) * v.z,
                (xz - wy) * v.x + (yz + wx) * v.y + (1 - xx - yy) * v.z};
}
FloatQuaternion FloatScaled(const FloatQuaternion& q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }
FloatQuaternion FloatSum(const FloatQuaternion& a, const FloatQuaternion& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
// Takes the second quaternion by value because it may be negated below. Both ends must be unit
// length for the dot product to be the cosine of the angle between them.
FloatQuaternion PlainSlerp(const FloatQuaternion& from, FloatQuaternion to, float t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  float d = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
  // q and -q are the same rotation, so a negative dot means the other sign of the target gives the
  // shorter arc. d is flipped with it to stay the matching cosine.
  if (d < 0) {
    to = FloatScaled(to, -1);
    d = -d;
  }
  // Below this bound theta is at least about 0.0316, so the division by its sine is well
  // conditioned. Nearly equal inputs take the other branch, which also catches a dot rounded just
  // above 1, where acos would return NaN.
  if (d < 0.9995f) {
    const float theta = std::acos(d);
    const FloatQuaternion r = FloatSum(FloatScaled(from, std::sin(theta * (1 - t))), FloatScaled(to, std::sin(theta * t)));
    return FloatScaled(r, 1 / std::sin(theta));
  }
  // A straight blend cuts inside the unit sphere, so the result is scaled back to length 1.
  FloatQuaternion r = FloatSum(FloatScaled(from, 1 - t), FloatScaled(to, t));
  const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  return FloatScaled(r, 1 / length);
}
Float4x4 PlainProduct(const Float4x4& a, const Float4x4& b) {
  Float4x4 c;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return c;
}

// The same values in both representations: vectors with components in [-1000, 1000], unit
// quaternions at random angles to each other, matrices with elements in [-4, 4].
struct GeometryInputs {
  std::vector<FVector> vectorsA, vectorsB;
  std::vector<Float3> floatsA, floatsB;
  std::vector<FQuaternion> rotationsA, rotationsB;
  std::vector<FloatQuaternion> floatRotationsA, floatRotationsB;
  std::vector<FP> amounts;
  std::vector<float> floatAmounts;
  std::vector<FMatrix4x4> matricesA, matricesB;
  std::vector<Float4x4> floatMatricesA, floatMatricesB;

  GeometryInputs() {
    std::mt19937_64 random(777);
    // Draws a raw in [-limit * 2^32, limit * 2^32). For limit 1 the remainder lies in [0, 2^33),
    // and subtracting 2^32 gives values from -1 up to just below 1.
    auto within = [&](int64_t limit) {
      return FP::FromRaw(static_cast<int64_t>(random() % (static_cast<uint64_t>(limit) << 33)) - (limit << 32));
    };
    // The order in which the three arguments are evaluated is unspecified, so compilers may assign
    // the draws to different components. The float copy is made from the finished vector, so both
    // sides still agree.
    auto vector = [&] { return FVector(within(1000), within(1000), within(1000)); };
    auto toFloat = [](const FVector& v) { return Float3{v.x.AsFloat(), v.y.AsFloat(), v.z.AsFloat()}; };
    auto rotation = [&] {
      FQuaternion q(within(1), within(1), within(1), within(1));
      // Normalised before the float copy is taken, because PlainRotate and PlainSlerp rely on unit
      // length.
      q.Normalize();
      return q;
    };
    auto toFloatQ = [](const FQuaternion& q) {
      return FloatQuaternion{q.x.AsFloat(), q.y.AsFloat(), q.z.AsFloat(), q.w.AsFloat()};
    };
    auto matrix = [&] {
      FMatrix4x4 m;
      for (FP* e : {&m.M11, &m.M12, &m.M13, &m.M14, &m.M21, &m.M22, &m.M23, &m.M24, &m.M31, &m.M32, &m.M33, &m.M34,
                    &m.M41, &m.M42, &m.M43, &m.M44}) {
        *e = within(4);
      }
      return m;
    };
    auto toFloatM = [](const FMatrix4x4& m) {
      // The pointers must stay in row order, since the loop maps index i to row i / 4 and column i
      // % 4: index 6 is M23 and lands in m[1][2].
      const FP* e[] = {&m.M11, &m.M12, &m.M13, &m.M14, &m.M21, &m.M22, &m.M23, &m.M24,
                       &m.M31, &m.M32, &m.M33, &m.M34, &m.M41, &m.M42, &m.M43, &m.M44};
      Float4x4 f;
      for (int i = 0; i < 16; ++i) f.m[i / 4][i % 4] = e[i]->AsFloat();
      return f;
    };
    for (size_t i = 0; i < kCount; ++i) {
      vectorsA.push_back(vector());
      vectorsB.push_back(vector());
      floatsA.push_back(toFloat(vectorsA.back()));
      floatsB.push_back(toFloat(vectorsB.back()));
      rotationsA.push_back(rotation());
      rotationsB.push_back(rotation());
      floatRotationsA.push_back(toFloatQ(rotationsA.back()));
      floatRotationsB.push_back(toFloatQ(rotationsB.back()));
      // The modulus is 2^32 + 1, so the raw runs from 0 to 2^32 inclusive and the amount can be
      // exactly 1.
      amounts.push_back(FP::FromRaw(static_cast<int64_t>(random() % 4294967297ULL)));
      floatAmounts.push_back(amounts.back().AsFloat());
      matricesA.push_back(matrix());
      matricesB.push_back(matrix());
      floatMatricesA.push_back(toFloatM(matricesA.back()));
      floatMatricesB.push_back(toFloatM(matricesB.back()));
    }
  }
};

const GeometryInputs& Geometry() {
  static const GeometryInputs inputs;
  return inputs;
}

void FVectorNormalize(benchmark::State& s) { Unary(s, Geometry().vectorsA, [](const FVector& v) { return FVector::Normalize(v); }); }
void FloatNormalize(benchmark::State& s) { Unary(s, Geometry().floatsA, PlainNormalize); }
void FVectorDistance(benchmark::State& s) {
  Binary(s, Geometry().vectorsA, Geometry().vectorsB, [](const FVector& a, const FVector& b) { return FVector::Distance(a, b); });
}
void FloatDistance(benchmark::State& s) { Binary(s, Geometry().floatsA, Geometry().floatsB, PlainDistance); }
// The loop is written out because Binary needs both arrays to have one element type, and here a
// quaternion meets a vector. The inputs are fetched before timing starts.
void FQuaternionRotate(benchmark::State& state) {
  const GeometryInputs& g = Geometry();
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(g.rotationsA[i] * g.vectorsA[i]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
void FloatRotate(benchmark::State& state) {
  const GeometryInputs& g = Geometry();
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(PlainRotate(g.floatRotationsA[i], g.floatsA[i]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
// Slerp takes three inputs, which neither helper accepts. FloatSlerp reads the same indices of the
// float copies.
void FQuaternionSlerp(benchmark::State& state) {
  const GeometryInputs& g = Geometry();
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) {
      benchmark::DoNotOptimize(FQuaternion::Slerp(g.rotationsA[i], g.rotationsB[i], g.amounts[i]));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
void FloatSlerp(benchmark::State& state) {
  const GeometryInputs& g = Geometry();
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) {
      benchmark::DoNotOptimize(PlainSlerp(g.floatRotationsA[i], g.floatRotationsB[i], g.floatAmounts[i]));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
void FMatrix4x4Product(benchmark::State& s) {
  Binary(s, Geometry().matricesA, Geometry().matricesB, [](const FMatrix4x4& a, const FMatrix4x4& b) { return a * b; });
}
void Float4x4Product(benchmark::State& s) { Binary(s, Geometry().floatMatricesA, Geometry().floatMatricesB, PlainProduct); }

}  // namespace

BENCHMARK(FloatNormalize);
BENCHMARK(FVectorNormalize);
BENCHMARK(FloatDistance);
BENCHMARK(FVectorDistance);
BENCHMARK(FloatRotate);
BENCHMARK(FQuaternionRotate);
BENCHMARK(FloatSlerp);
BENCHMARK(FQuaternionSlerp);
BENCHMARK(Float4x4Product);
BENCHMARK(FMatrix4x4Product);

BENCHMARK_MAIN();
