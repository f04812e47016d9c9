/*
 * Tests noise, random numbers and affine point transforms, mostly by properties such as range,
 * repetition and round trips instead of stored outputs. The random tests use fixed seeds, so a run
 * gives the same draws each time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/geometry/AffineTransform.h"
#include "platform/geometry/PerlinNoise.h"
#include "platform/geometry/PresentationRandom.h"

namespace VORN::Platform::Geometry {
namespace {

TEST(PerlinNoise, StaysInTheUnitRangeAndIsSmooth) {
  // The bounds start inverted so that the first sample replaces both.
  float low = 1.0f, high = 0.0f;
  for (int i = -400; i <= 400; ++i) {
    for (int j = -400; j <= 400; j += 7) {
      const float x = static_cast<float>(i) * 0.173f;
      const float y = static_cast<float>(j) * 0.119f;
      const float v = PerlinNoise(x, y);
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 1.0f);
      low = std::min(low, v);
      high = std::max(high, v);
      // A small step moves the value a little: no jumps at cell edges.
      ASSERT_LT(std::abs(PerlinNoise(x + 0.01f, y) - v), 0.05f) << x << ", " << y;
    }
  }
  EXPECT_LT(low, 0.2f) << "the field should use most of its range";
  EXPECT_GT(high, 0.8f);
}

TEST(PerlinNoise, LatticePointsRepeatsAndBadInput) {
  // Gradient noise vanishes at whole coordinates, which is the middle, 0.5, once mapped to 0 to 1.
  EXPECT_EQ(PerlinNoise(0.0f, 0.0f), 0.5f);
  EXPECT_EQ(PerlinNoise(17.0f, -3.0f), 0.5f);
  // The field repeats every 256 units on each axis. These inputs are binary fractions, so the
  // shifted coordinates are exact and the results can be compared for equality.
  EXPECT_EQ(PerlinNoise(3.25f, 7.5f), PerlinNoise(3.25f + 256.0f, 7.5f - 512.0f));
  EXPECT_NE(PerlinNoise(3.25f, 7.5f), PerlinNoise(7.5f, 3.25f));
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(PerlinNoise(std::nanf(""), 1.0f), 0.5f);
  EXPECT_EQ(PerlinNoise(1.0f, -inf), 0.5f);
  const float huge = PerlinNoise(3.0e9f, -3.0e38f);  // no overflow converting the cell
  EXPECT_GE(huge, 0.0f);
  EXPECT_LE(huge, 1.0f);
}

TEST(PresentationRandom, SameSeedSameSequenceAndRestart) {
  PresentationRandom a(1234);
  PresentationRandom b(1234);
  PresentationRandom c(1235);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const std::uint32_t value = a.NextUInt();
    ASSERT_EQ(value, b.NextUInt());
    differs |= value != c.NextUInt();
  }
  EXPECT_TRUE(differs);
  // Generator a is 100 draws in by now, so matching a fresh one shows that InitState resets the
  // whole state.
  a.InitState(1234);
  PresentationRandom fresh(1234);
  EXPECT_EQ(a.NextUInt(), fresh.NextUInt());
  // Seed 0 is a valid seed (not the all-zero state that would stay zero).
  PresentationRandom zero(0);
  // One draw may rightly be 0; two in a row would point to a stuck state.
  EXPECT_NE(zero.NextUInt() | zero.NextUInt(), 0u);
}

TEST(PresentationRandom, RangesStayInBounds) {
  PresentationRandom random(7);
  int counts[5] = {};
  for (int i = 0; i < 5000; ++i) {
    const float f = random.Range(-20.0f, 20.0f);
    ASSERT_GE(f, -20.0f);
    ASSERT_LE(f, 20.0f);
    const float v = random.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    // Integer arguments choose the overload that excludes its upper bound, while the float one
    // above may return it. The asserts also keep n - 3 within the five counters.
    const std::int32_t n = random.Range(3, 8);
    ASSERT_GE(n, 3);
    ASSERT_LT(n, 8);
    ++counts[n - 3];
  }
  for (int count : counts) EXPECT_GT(count, 0) << "every value of a small range occurs";
  // An empty or reversed range returns its first argument.
  EXPECT_EQ(random.Range(5, 5), 5);
  EXPECT_EQ(random.Range(5, -5), 5);
  // The widest range: the span does not overflow.
  for (int i = 0; i < 100; ++i) {
    // The span is 4294967295, which fits 32 unsigned bits but not a signed int.
    const std::int32_t wide = random.Range(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    ASSERT_LT(wide, std::numeric_limits<std::int32_t>::max());
  }
}

TEST(AffineTransform, RoundTripAndSingularMatrix) {
  Host::Matrix4 m;
  m.At(0, 0) = 0.0f;  m.At(0, 1) = -2.0f; m.At(0, 3) = 5.0f;   // x' = -2y + 5
  m.At(1, 0) = 2.0f;  m.At(1, 1) = 0.0f;  m.At(1, 3) = -1.0f;  // y' = 2x - 1
  m.At(2, 2) = 3.0f;  m.At(2, 3) = 0.5f;                       // z' = 3z + 0.5
  // If this row counted, a perspective divide would use w = 7 * 1 + 1 = 8 for the point below.
  m.At(3, 0) = 7.0f;                                           // the bottom row is ignored
  const Vector3 p{1.0f, 2.0f, 3.0f};
  const Vector3 q = TransformPoint3x4(m, p);
  EXPECT_EQ(q, (Vector3{1.0f, 1.0f, 9.5f}));
  Vector3 back;
  ASSERT_TRUE(InverseTransformPoint3x4(m, q, back));
  EXPECT_NEAR(back.x, p.x, 1e-6f);
  EXPECT_NEAR(back.y, p.y, 1e-6f);
  EXPECT_NEAR(back.z, p.z, 1e-6f);
  Host::Matrix4 flat;
  // A zero on the diagonal of the identity flattens y, so no inverse exists; the call must return
  // false and leave its output alone.
  flat.At(1, 1) = 0.0f;
  Vector3 untouched{9.0f, 9.0f, 9.0f};
  EXPECT_FALSE(InverseTransformPoint3x4(flat, q, untouched));
  EXPECT_EQ(untouched, (Vector3{9.0f, 9.0f, 9.0f}));
}

}  // namespace
}  // namespace VORN::Platform::Geometry
