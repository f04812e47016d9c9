#include "math/FRandom.h"
#include "tests/math/VectorTestPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FRandom;

// A generator whose next outputs are fixed: the state is rigged so that genrand_int32 returns
// `output` next. Tempering is a bijection, so invert it and store the word.
uint32_t Untemper(uint32_t y) {
  y ^= y >> 18;
  y ^= (y << 15) & 0xEFC60000u;
  uint32_t x = y;
  for (int i = 0; i < 5; ++i) x = y ^ ((x << 7) & 0x9D2C5680u);
  y = x;
  x = y;
  for (int i = 0; i < 3; ++i) x = y ^ (x >> 11);
  return x;
}

FRandom WithNextOutput(uint32_t output) {
  FRandom random(1);
  random.genrand_int32();  // leaves mti inside the state, no regeneration pending
  random.mt[static_cast<size_t>(random.mti)] = Untemper(output);
  return random;
}

TEST(FRandom, StreamMatchesStandardMt19937ForSeeds) {
  for (uint32_t seed : {0u, 1u, 5489u, 0xFFFFFFFFu, 42u, 19650218u, 0x80000000u, 123456789u}) {
    FRandom random(static_cast<int32_t>(seed));
    std::mt19937 reference(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(random.genrand_int32(), reference()) << "seed " << seed << " draw " << i;
  }
}

TEST(FRandom, KnownFirstOutputs) {
  FRandom seed5489(5489);
  EXPECT_EQ(seed5489.genrand_int32(), 3499211612u);
  EXPECT_EQ(seed5489.genrand_int32(), 581869302u);
  EXPECT_EQ(seed5489.genrand_int32(), 3890346734u);
  EXPECT_EQ(FRandom(0).genrand_int32(), 2357136044u);
  EXPECT_EQ(FRandom(1).genrand_int32(), 1791095845u);
  EXPECT_EQ(FRandom(-1).genrand_int32(), 419326371u);
  EXPECT_EQ(FRandom::New(-1).genrand_int32(), 419326371u);
  // The 10000th output of the default seed, as the C++ standard fixes it.
  FRandom seeded(5489);
  for (int i = 1; i < 10000; ++i) seeded.genrand_int32();
  EXPECT_EQ(seeded.genrand_int32(), 4123659995u);
}

TEST(FRandom, NeverSeededStateSeedsWith5489OnFirstDraw) {
  FRandom random(7);
  random.mti = FRandom::N + 1;
  EXPECT_EQ(random.genrand_int32(), 3499211612u);
}

TEST(FRandom, ArraySeedingMatchesTheReferenceOutput) {
  const std::vector<int32_t> key = {0x123, 0x234, 0x345, 0x456};
  const uint32_t expected[] = {1067595299u, 955945823u,  477289528u,  4107218783u, 4228976476u,
                               3344332714u, 3355579695u, 227628506u,  810200273u,  2591290167u};
  FRandom random(key);
  for (uint32_t value : expected) EXPECT_EQ(random.genrand_int32(), value);
  // Re-seeding restarts the sequence.
  random.Initialize(key);
  EXPECT_EQ(random.genrand_int32(), expected[0]);
  random.Initialize(5489);
  EXPECT_EQ(random.genrand_int32(), 3499211612u);
}

TEST(FRandom, ArraySeedingUsesTheKeyAsUnsignedAndHandlesLongKeys) {
  // Negative elements are their unsigned bit patterns.
  FRandom signedKey(std::vector<int32_t>{-1, 2});
  const uint32_t unsignedKey[] = {0xFFFFFFFFu, 2u};
  FRandom direct(0);
  direct.init_by_array(unsignedKey, 2);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(signedKey.genrand_int32(), direct.genrand_int32());
  // A key longer than the state mixes every element in.
  std::vector<int32_t> longKey(1000, 7);
  FRandom a(longKey);
  longKey[999] = 8;
  FRandom b(longKey);
  EXPECT_NE(a.genrand_int32(), b.genrand_int32());
}

TEST(FRandom, EmptyKeyIsRejected) {
  EXPECT_THROW(FRandom(std::vector<int32_t>{}), std::invalid_argument);
  FRandom random(1);
  const uint32_t key[] = {1u};
  EXPECT_THROW(random.init_by_array(key, 0), std::invalid_argument);
  EXPECT_THROW(random.init_by_array(key, 2), std::invalid_argument);  // longer than the key
}

TEST(FRandom, StateIsAPlainCopyableValue) {
  static_assert(std::is_trivially_copyable_v<FRandom> && std::is_standard_layout_v<FRandom>);
  FRandom original(99);
  for (int i = 0; i < 700; ++i) original.Next();  // crosses one regeneration
  FRandom copy = original;
  FRandom restored(0);
  std::memcpy(static_cast<void*>(&restored), &original, sizeof original);
  for (int i = 0; i < 1000; ++i) {
    const uint32_t expected = original.genrand_int32();
    ASSERT_EQ(copy.genrand_int32(), expected);
    ASSERT_EQ(restored.genrand_int32(), expected);
  }
  EXPECT_EQ(original.mag01[0], 0u);
  EXPECT_EQ(original.mag01[1], FRandom::MATRIX_A);
}

TEST(FRandom, TimeSeededGeneratorsUseAMillisecond) {
  // Seeded from 0..999: the first output is one of the outputs of those seeds.
  std::set<uint32_t> firstOutputs;
  for (int seed = 0; seed < 1000; ++seed) firstOutputs.insert(FRandom(seed).genrand_int32());
  FRandom timeSeeded;
  EXPECT_TRUE(firstOutputs.count(timeSeeded.genrand_int32()));
  timeSeeded.Initialize();
  EXPECT_TRUE(firstOutputs.count(timeSeeded.genrand_int32()));
}

TEST(FRandom, IntegerDraws) {
  FRandom random(5489);
  EXPECT_EQ(random.Next(), static_cast<int32_t>(3499211612u >> 1));
  EXPECT_EQ(random.MaxRandomInt(), 2147483647);

  // Equal bounds return the bound without drawing.
  FRandom a(3), b(3);
  EXPECT_EQ(a.Next(5, 5), 5);
  EXPECT_EQ(a.genrand_int32(), b.genrand_int32());

  // Reversed bounds behave exactly like ordered ones.
  FRandom ordered(11), reversed(11);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ordered.Next(0, 10), reversed.Next(10, 0));

  struct Case {
    uint32_t output;
    int32_t minValue, maxValue, result;
  };
  const Case cases[] = {
      {17u, 0, 10, 6},                                 // 17 mod 11
      {0xFFFFFFFFu, -5, 5, -5 + static_cast<int32_t>(0xFFFFFFFFu % 11u)},
      {0u, INT32_MIN, INT32_MAX, INT32_MIN},           // full range: lo + r
      {0xFFFFFFFFu, INT32_MIN, INT32_MAX, INT32_MAX},
      {0x80000000u, INT32_MAX, INT32_MIN, 0},
      {7u, INT32_MIN, INT32_MAX - 1, INT32_MIN + 7},    // span 0xFFFFFFFE: r mod 0xFFFFFFFF
      {0xFFFFFFFFu, -1, INT32_MAX, -1 + static_cast<int32_t>(0xFFFFFFFFu % 2147483649u)},  // span 2^31
  };
  for (const Case& c : cases) {
    FRandom rigged = WithNextOutput(c.output);
    EXPECT_EQ(rigged.Next(c.minValue, c.maxValue), c.result) << c.output << " in " << c.minValue << ".." << c.maxValue;
  }
}

TEST(FRandom, NextFPCoversZeroToOneInclusive) {
  struct Case {
    uint32_t output;
    int64_t raw;
  };
  const Case cases[] = {
      {0u, 0},
      {1u, 0},
      {0xFFFFFFFEu, 4294967296LL},
      {0xFFFFFFFFu, 4294967296LL},
      {0x80000000u, (FP(1073741824) / FP(2147483647)).RawValue()},
      {2u, (FP(1) / FP(2147483647)).RawValue()},
  };
  for (const Case& c : cases) {
    FRandom rigged = WithNextOutput(c.output);
    EXPECT_EQ(rigged.NextFP().RawValue(), c.raw) << c.output;
  }
}

TEST(FRandom, FloatRangeDrawsThousandths) {
  // NextFP = One gives the top value, one thousandth above the upper bound.
  FRandom top = WithNextOutput(0xFFFFFFFFu);
  EXPECT_EQ(top.Next(1.5f, 1.5f), FP(1501) / FP(1000));
  FRandom bottom = WithNextOutput(0u);
  EXPECT_EQ(bottom.Next(1.5f, 1.5f), FP(1500) / FP(1000));
  FRandom reversed = WithNextOutput(0u);
  EXPECT_EQ(reversed.Next(2.0f, -1.0f), FP(-1000) / FP(1000));
  FRandom mid = WithNextOutput(0x80000000u);
  // r = FP(2^30) / FP(2^31 - 1), v = r * 2001 + 0, floor, / 1000.
  const FP r = FP(1073741824) / FP(2147483647);
  EXPECT_EQ(mid.Next(0.0f, 2.0f), FP::Floor(r * FP(2001)) / FP(1000));

  // Every draw of Next(0f, 1f) is one of 0, 0.001, ..., 1.001 (as rounded quotients).
  std::set<int64_t> allowed;
  for (int k = 0; k <= 1001; ++k) allowed.insert((FP(k) / FP(1000)).RawValue());
  FRandom random(2024);
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(allowed.count(random.Next(0.0f, 1.0f).RawValue()));

  // Bounds outside the int range saturate; NaN is 0; +inf counts as -inf.
  FRandom huge = WithNextOutput(0u);
  EXPECT_EQ(huge.Next(3e9f, 3e9f), FP(INT32_MAX) / FP(1000));
  FRandom nan = WithNextOutput(0u);
  EXPECT_EQ(nan.Next(std::nanf(""), std::nanf("")), FP::Zero);
  FRandom inf = WithNextOutput(0u);
  EXPECT_EQ(inf.Next(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()),
            FP(INT32_MIN) / FP(1000));
}

TEST(FRandom, FPRangeGoesThroughSinglePrecision) {
  const FP lo = FP::FromRaw(4294967297LL);  // 1 + 2^-32: the float drops the last bit
  FRandom a = WithNextOutput(0x12345678u), b = WithNextOutput(0x12345678u);
  EXPECT_EQ(a.Next(lo, FP(3)), b.Next(1.0f, 3.0f));
  FRandom equal = WithNextOutput(5u), reference = WithNextOutput(5u);
  equal.Next(FP(2), FP(2));  // draws even for equal bounds
  reference.genrand_int32();
  EXPECT_EQ(equal.genrand_int32(), reference.genrand_int32());
}

TEST(FRandom, FloatingPointDraws) {
  struct Case {
    uint32_t output;
    double real2, real1, real3;
    float float2;
  };
  const Case cases[] = {
      {0u, 0.0, 0.0, 0.5 / 4294967296.0, 0.0f},
      {0xFFFFFFFFu, 4294967295.0 / 4294967296.0, 1.0, 4294967295.5 / 4294967296.0, 1.0f},
      {0x80000000u, 0.5, 2147483648.0 * (1.0 / 4294967295.0), 2147483648.5 / 4294967296.0, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithNextOutput(c.output).NextDouble(), c.real2) << c.output;
    EXPECT_EQ(WithNextOutput(c.output).NextDouble(false), c.real2) << c.output;
    EXPECT_EQ(WithNextOutput(c.output).NextDouble(true), c.real1) << c.output;
    EXPECT_EQ(WithNextOutput(c.output).NextDoublePositive(), c.real3) << c.output;
    EXPECT_EQ(WithNextOutput(c.output).NextFloat(), c.float2) << c.output;  // 1.0f through rounding
    EXPECT_EQ(WithNextOutput(c.output).NextFloat(true), static_cast<float>(c.real1)) << c.output;
    EXPECT_EQ(WithNextOutput(c.output).NextFloatPositive(), static_cast<float>(c.real3)) << c.output;
  }
  uint64_t bits;
  const double k = WithNextOutput(1u).NextDouble(true);
  std::memcpy(&bits, &k, sizeof bits);
  EXPECT_EQ(bits, 0x3DF0000000100000ULL);

  // Next53BitRes uses two outputs: (a * 2^26 + b) / 2^53 with a = r1 >> 5, b = r2 >> 6.
  FRandom random(5489);
  const double expected = ((3499211612u >> 5) * 67108864.0 + (581869302u >> 6)) / 9007199254740992.0;
  EXPECT_EQ(random.Next53BitRes(), expected);
  EXPECT_EQ(random.genrand_int32(), 3890346734u);
}

}  // namespace
