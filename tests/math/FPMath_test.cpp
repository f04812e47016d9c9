/*
 * Pins the square root, trigonometry, logarithms and powers of the fixed-point type, whose value
 * is its raw divided by 2^32. Tables hold exact raws, so a change in a single result bit fails
 * even if the new result is nearer the real value. Two slow square roots written here serve as
 * references for the fast one, and that one in turn is the yardstick for SqrtAtMost. Loose
 * comparisons with the standard math functions then catch gross mistakes the tables could miss.
 * Error cases and the angle reduction behind the sine have tests of their own.
 */
#include "math/FP.h"
#include "tests/math/VectorTestPrinters.h"
#include "math/MathExceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using VORN::Engine::Common::FixedPointMath::ArgumentOutOfRangeException;
using VORN::Engine::Common::FixedPointMath::DivideByZeroException;
using VORN::Engine::Common::FixedPointMath::FP;

// The raw of 1.0, which is 2^32.
constexpr int64_t kOne = 4294967296LL;

// Takes the number as stored bits with no scaling, so Raw(1) is 2^-32.
FP Raw(int64_t raw) { return FP::FromRaw(raw); }

TEST(FPMath, ResultsHaveTheirExactRaws) {
  struct Case {
    const char* call;
    FP result;
    int64_t raw;
  };
  // Several entries differ from the mathematical value on purpose of exactness to the raw: Cos(0)
  // is about 0.99984, and Atan(1) is not equal to Atan2(1, 1), so neither may be expressed through
  // the other. Inputs outside the domain do not throw here: Sqrt(-1) is 0, Acos(2) equals Acos(1),
  // and Acos(-5) equals Acos(-1). Pow2(31) stops at MaxValue, since 2^31 is out of range.
  const Case cases[] = {
      {"Sqrt(2)", FP::Sqrt(FP(2)), 6074001000LL},
      {"Sqrt(int64 max)", FP::Sqrt(FP::PositiveInfinity), 199032864766430LL},
      {"Sqrt(-1)", FP::Sqrt(FP(-1)), 0},
      {"Sqrt(0)", FP::Sqrt(FP::Zero), 0},
      {"Sqrt(4)", FP::Sqrt(FP(4)), 2 * kOne},
      {"Sin(Pi/2)", FP::Sin(FP::PiOver2), 4294293425LL},
      {"Cos(0)", FP::Cos(FP::Zero), 4294293425LL},
      {"Sin(-Pi/2)", FP::Sin(-FP::PiOver2), -4294293425LL},
      {"Cos(Pi)", FP::Cos(FP::Pi), -4294293425LL},
      {"Sin(Pi)", FP::Sin(FP::Pi), 0},
      {"Sin(1)", FP::Sin(FP(1)), 3614078632LL},
      {"Sin(Pi/6)", FP::Sin(FP::Pi / FP(6)), 2147483613LL},
      {"Atan(1)", FP::Atan(FP(1)), 3373259411LL},
      {"Atan(2)", FP::Atan(FP(2)), 4755167538LL},
      {"Atan(0)", FP::Atan(FP::Zero), 0},
      {"Atan(-1)", FP::Atan(FP(-1)), -3373259411LL},
      {"Atan2(1, 1)", FP::Atan2(FP(1), FP(1)), 3391075653LL},
      {"Atan2(1, -1)", FP::Atan2(FP(1), FP(-1)), 10101962051LL},
      {"Atan2(0, -1)", FP::Atan2(FP::Zero, FP(-1)), 13493037704LL},
      {"Atan2(-1, 0)", FP::Atan2(FP(-1), FP::Zero), -6746518852LL},
      {"Atan2(1, 0)", FP::Atan2(FP(1), FP::Zero), 6746518852LL},
      {"Atan2(0, 0)", FP::Atan2(FP::Zero, FP::Zero), 0},
      {"Acos(0.5)", FP::Acos(FP::Half), 4497679239LL},
      {"Acos(2)", FP::Acos(FP(2)), 0},
      {"Acos(1)", FP::Acos(FP(1)), 0},
      {"Acos(-1)", FP::Acos(FP(-1)), 13493037704LL},
      {"Acos(0)", FP::Acos(FP::Zero), 6746518852LL},
      {"Acos(-5)", FP::Acos(FP(-5)), 13493037704LL},
      {"Asin(1)", FP::Asin(FP(1)), 6746518852LL},
      {"Asin(0.5)", FP::Asin(FP::Half), 6746518852LL - 4497679239LL},
      {"Log2(10)", FP::Log2(FP(10)), 14267572527LL},
      {"Log2(raw 1)", FP::Log2(Raw(1)), -137438953472LL},
      {"Log2(1)", FP::Log2(FP(1)), 0},
      {"Log2(8)", FP::Log2(FP(8)), 3 * kOne},
      {"Pow2(0.5)", FP::Pow2(FP::Half), 6074000998LL},
      {"Pow2(-0.5)", FP::Pow2(-FP::Half), 3037000501LL},
      {"Pow2(31)", FP::Pow2(FP(31)), FP::MaxValue.RawValue()},
      {"Pow2(-31)", FP::Pow2(FP(-31)), 2},
      {"Pow2(0)", FP::Pow2(FP::Zero), kOne},
      {"Pow2(1)", FP::Pow2(FP(1)), 2 * kOne},
      {"Pow2(-1)", FP::Pow2(FP(-1)), kOne / 2},
      {"Pow(2, 10)", FP::Pow(FP(2), FP(10)), 4398046511104LL},
      {"Pow(10, 0.5)", FP::Pow(FP(10), FP::Half), 13581879124LL},
      {"Pow(0, 2)", FP::Pow(FP::Zero, FP(2)), 0},
      {"Pow(5, 0)", FP::Pow(FP(5), FP::Zero), kOne},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.RawValue(), c.raw) << c.call;
}

TEST(FPMath, SqrtIsTheRoundedIntegerRootOfRawTimes2To32) {
  auto reference = [](int64_t raw) -> int64_t {
    if (raw < 0) return 0;
    // The root of raw / 2^32, scaled back by 2^32, is the integer root of raw * 2^32. That product
    // needs up to 95 bits, hence the 128-bit type. Raw 1 gives n = 2^32 and root 65536.
    const unsigned __int128 n = static_cast<unsigned __int128>(raw) << 32;
    // Integer square root by bisection, then round to nearest (n is never a midpoint square).
    uint64_t lo = 0, hi = 1ULL << 48;
    // Keeps lo * lo <= n throughout. The midpoint is rounded up because lo = mid must make
    // progress; rounded down, the loop would spin forever once hi is lo + 1. The start value 2^48
    // lies above any root of a 95-bit number.
    while (lo < hi) {
      const uint64_t mid = lo + (hi - lo + 1) / 2;
      if (static_cast<unsigned __int128>(mid) * mid <= n) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    const unsigned __int128 below = static_cast<unsigned __int128>(lo) * lo;
    // Round up when n - lo^2 > lo (the midpoint (lo + 0.5)^2 = lo^2 + lo + 0.25).
    return static_cast<int64_t>(n - below > lo ? lo + 1 : lo);
  };
  std::mt19937_64 random(3);
  for (int i = 0; i < 20000; ++i) {
    // A shift of at least one bit keeps the raw non-negative, and the random amount spreads the
    // inputs over all magnitudes.
    const int64_t raw = static_cast<int64_t>(random() >> (1 + random() % 63));
    ASSERT_EQ(FP::Sqrt(Raw(raw)).RawValue(), reference(raw)) << raw;
  }
  for (int64_t raw : {int64_t{1}, int64_t{2}, int64_t{3}, kOne - 1, kOne, kOne + 1, INT64_MAX, INT64_MAX - 1}) {
    EXPECT_EQ(FP::Sqrt(Raw(raw)).RawValue(), reference(raw)) << raw;
  }
}

// The digit-by-digit method in two 32-bit passes, step by step as the engine defines the square
// root; the fast search must agree with it on every input.
int64_t DigitByDigitSqrt(int64_t raw) {
  if (raw < 0) return 0;
  // Finds one binary digit of the root per step. num is the remainder still to explain, bit a
  // power of four, and result the root so far at a scale that halves with each step. For num 9
  // starting at bit 4: 9 - 4 leaves 5 with result 4, then 5 - 5 leaves 0 with result 3.
  auto pass = [](uint64_t& num, uint64_t& result, uint64_t bit) {
    while (bit != 0) {
      if (num >= result + bit) {
        num -= result + bit;
        result = result / 2 + bit;
      } else {
        result /= 2;
      }
      bit /= 4;
    }
  };
  uint64_t num = static_cast<uint64_t>(raw);
  uint64_t result = 0;
  // The largest power of four in 64 bits. The loop below lowers it to fit num; for a zero input it
  // ends at 0 and the pass does nothing.
  uint64_t bit = 1ULL << 62;
  while (bit > num) bit /= 4;
  pass(num, result, bit);
  // A remainder above 32 bits would lose its top when shifted by 32. In that case the next root
  // digit, one half, is certain to be set, so it is applied by hand: (result + 0.5)^2 - result^2 =
  // result + 0.5 is taken from the remainder first. The remainder is at most 2 * result, so the
  // difference then fits.
  if (num > 0xFFFFFFFFULL) {
    num = ((num - result) << 32) - 0x80000000ULL;
    result = (result << 32) + 0x80000000ULL;
  } else {
    num <<= 32;
    result <<= 32;
  }
  // Sixteen more steps, from 2^30 down to 1, produce the 16 fractional bits of the root of the raw
  // integer.
  pass(num, result, 1ULL << 30);
  // Rounds to nearest: a remainder greater than the root means the input lies beyond (result +
  // 0.5)^2.
  if (num > result) ++result;
  return static_cast<int64_t>(result);
}

TEST(FPMath, SqrtAgreesWithTheDigitByDigitMethod) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 300000; ++i) {
    const int64_t raw = static_cast<int64_t>(random() >> (1 + random() % 63));
    ASSERT_EQ(FP::Sqrt(Raw(raw)).RawValue(), DigitByDigitSqrt(raw)) << raw;
  }
  // Around every power of two and every perfect square near one, where the search turns.
  for (int shift = 0; shift < 63; ++shift) {
    // A shift of 0 also covers raw 0, through p - 1.
    const int64_t p = int64_t{1} << shift;
    for (int64_t raw : {p - 1, p, p + 1}) ASSERT_EQ(FP::Sqrt(Raw(raw)).RawValue(), DigitByDigitSqrt(raw)) << raw;
  }
  // The bound keeps k * k + 1 within int64_t. For k * k the root is exactly k * 65536, and its
  // neighbours test the rounding on either side.
  for (int64_t k = 1; k < 3037000499LL; k = k * 3 + 1) {
    for (int64_t raw : {k * k - 1, k * k, k * k + 1}) ASSERT_EQ(FP::Sqrt(Raw(raw)).RawValue(), DigitByDigitSqrt(raw)) << raw;
  }
}

// The root-free comparison must give Sqrt(x) <= bound for every pair, most of all where the
// bound sits at the root or one raw beside it, where the rounding of the root decides.
TEST(FPMath, SqrtAtMostAgreesWithComparingTheRoot) {
  std::mt19937_64 random(17);
  // Negative raws belong here because their root counts as 0: a bound of 0 must then give true and
  // a bound of -1 false.
  std::vector<int64_t> raws = {INT64_MIN, -kOne, -1, 0, 1, 2, 3, kOne - 1, kOne, kOne + 1, INT64_MAX - 1, INT64_MAX};
  for (int i = 0; i < 50000; ++i) raws.push_back(static_cast<int64_t>(random() >> (1 + random() % 63)));
  // Just below and on the midpoints (r + 1/2)^2 = r^2 + r + 1/4 of the raw roots, scaled back by
  // 2^-32, where the rounded root steps from r to r + 1.
  for (int64_t r = 1; r < (int64_t{1} << 47); r = r * 5 + 3) {
    const auto n = static_cast<unsigned __int128>(r) * static_cast<unsigned __int128>(r + 1);
    const auto raw = static_cast<int64_t>(n >> 32);
    for (int64_t near : {raw - 1, raw, raw + 1}) raws.push_back(near);
  }
  for (const int64_t raw : raws) {
    const int64_t root = FP::Sqrt(Raw(raw)).RawValue();
    // The root stays below 2^48, so adding or subtracting a few raws cannot overflow.
    for (const int64_t bound : {root - 2, root - 1, root, root + 1, int64_t{-1}, int64_t{0}, INT64_MIN, INT64_MAX}) {
      ASSERT_EQ(FP::SqrtAtMost(Raw(raw), Raw(bound)), root <= bound) << raw << " " << bound;
    }
  }
}

TEST(FPMath, SinIsPeriodicAndOddAfterReduction) {
  // The reduction makes the result depend only on the raw modulo 2 pi.
  for (int64_t raw : {int64_t{12345}, kOne, 3 * kOne, -7 * kOne, 4 * FP::PI}) {
    // The period must be PI_TIMES_2 and not 2 * PI: the raws are 26986075409 and 26986075408, and
    // one raw of difference would break exact equality.
    EXPECT_EQ(FP::Sin(Raw(raw)), FP::Sin(Raw(raw + 5 * FP::PI_TIMES_2))) << raw;
    EXPECT_EQ(FP::Sin(Raw(raw)), FP::Sin(Raw(raw - FP::PI_TIMES_2))) << raw;
  }
  // Extreme arguments reduce without overflow.
  EXPECT_EQ(FP::Sin(FP::NaN), FP::Sin(Raw(INT64_MIN % FP::PI_TIMES_2 + FP::PI_TIMES_2)));
}

TEST(FPMath, TrigonometryStaysCloseToTheRealFunctions) {
  // Not an exactness test: catches a wrong constant or a swapped branch, which the exact tables
  // might miss for untested quadrants.
  for (double a = -20.0; a <= 20.0; a += 0.37) {
    // The range covers about three turns each way. The bound has to allow for the sine's peak,
    // which falls short of 1 by about 1.6e-4.
    EXPECT_NEAR(FP::Sin(FP(a)).AsDouble(), std::sin(a), 2e-4) << a;
    EXPECT_NEAR(FP::Cos(FP(a)).AsDouble(), std::cos(a), 2e-4) << a;
    EXPECT_NEAR(FP::Atan(FP(a)).AsDouble(), std::atan(a), 1e-6) << a;
    for (double b : {-3.0, -0.4, 0.7, 5.0}) {
      // Atan2 is much coarser than Atan: Atan2(1, 1) alone is off by about 0.004, so the tighter
      // bound used above would fail.
      EXPECT_NEAR(FP::Atan2(FP(a), FP(b)).AsDouble(), std::atan2(a, b), 6e-3) << a << ", " << b;
    }
  }
  for (double x = -1.0; x <= 1.0; x += 0.05) {
    EXPECT_NEAR(FP::Acos(FP(x)).AsDouble(), std::acos(x), 1e-6) << x;
    EXPECT_NEAR(FP::Asin(FP(x)).AsDouble(), std::asin(x), 1e-6) << x;
  }
  for (double x : {0.001, 0.3, 1.0, 2.5, 1000.0, 1e6}) {
    EXPECT_NEAR(FP::Log2(FP(x)).AsDouble(), std::log2(x), 1e-6) << x;
    EXPECT_NEAR(FP::Sqrt(FP(x)).AsDouble(), std::sqrt(x), 1e-9 * std::sqrt(x) + 1e-9) << x;
  }
  for (double x : {-20.0, -3.3, -0.1, 0.1, 3.3, 20.0}) {
    // Compared as a ratio, because the results run from 2^-20 to 2^20 and one absolute tolerance
    // could not suit both ends.
    EXPECT_NEAR(FP::Pow2(FP(x)).AsDouble() / std::exp2(x), 1.0, 1e-6) << x;
  }
}

TEST(FPMath, LogAndPowReportTheirErrors) {
  // NaN is the smallest raw, so it counts as a non-positive argument.
  for (FP bad : {FP::Zero, FP(-1), FP::NaN}) {
    // Caught by hand because the message and parameter name are checked too; ADD_FAILURE covers
    // the case where nothing is thrown.
    try {
      FP::Log2(bad);
      ADD_FAILURE() << "no error for " << bad.RawValue();
    } catch (const ArgumentOutOfRangeException& error) {
      EXPECT_STREQ(error.what(), "Non-positive value passed to Ln");
      EXPECT_EQ(error.ParamName(), "x");
    }
  }
  EXPECT_THROW(FP::Pow(FP::Zero, FP(-1)), DivideByZeroException);
  // A negative base is rejected even with a whole exponent.
  EXPECT_THROW(FP::Pow(FP(-2), FP(2)), ArgumentOutOfRangeException);
  // One to any power is One without evaluating the logarithm; so is anything to the power 0.
  EXPECT_EQ(FP::Pow(FP::One, FP(-5)), FP::One);
  // The zero exponent has to be handled before the base is examined, or this call and the next
  // would throw.
  EXPECT_EQ(FP::Pow(FP(-2), FP::Zero), FP::One);
  EXPECT_EQ(FP::Pow(FP::Zero, FP::Zero), FP::One);
}

TEST(FPMath, ClampSinValueFoldsIntoTheFirstQuadrant) {
  // The flags tell how to recover the sine from the folded angle. flipHorizontal marks the second
  // and fourth quadrants, where the angle must be mirrored, and flipVertical marks the lower half,
  // where the sign changes. Angle 4 becomes 4 - pi, about 0.858, with flipVertical alone, as
  // sin(4) = -sin(0.858).
  struct Case {
    int64_t angle;
    int64_t result;
    bool flipHorizontal, flipVertical;
  };
  const Case cases[] = {
      {0, 0, false, false},
      {kOne, kOne, false, false},
      {2 * kOne, 2 * kOne - FP::PI_OVER_2, true, false},
      {4 * kOne, 4 * kOne - FP::PI, false, true},
      {5 * kOne, 5 * kOne - FP::PI - FP::PI_OVER_2, true, true},
      {-kOne, FP::PI_TIMES_2 - kOne - FP::PI - FP::PI_OVER_2, true, true},
      {FP::PI_TIMES_2 + kOne, kOne, false, false},
  };
  for (const Case& c : cases) {
    // The flags start as the opposite of the expected values, so the call has to write both, false
    // included.
    bool flipHorizontal = !c.flipHorizontal, flipVertical = !c.flipVertical;
    EXPECT_EQ(FP::ClampSinValue(c.angle, flipHorizontal, flipVertical), c.result) << c.angle;
    EXPECT_EQ(flipHorizontal, c.flipHorizontal) << c.angle;
    EXPECT_EQ(flipVertical, c.flipVertical) << c.angle;
  }
  // Every result lies in [0, pi/2).
  std::mt19937_64 random(11);
  for (int i = 0; i < 2000; ++i) {
    bool h = false, v = false;
    // The cast makes about half the angles negative, which must also end up in the first quadrant.
    const int64_t c = FP::ClampSinValue(static_cast<int64_t>(random()), h, v);
    ASSERT_GE(c, 0);
    ASSERT_LT(c, FP::PI_OVER_2);
  }
}

}  // namespace
