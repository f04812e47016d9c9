/*
 * Fixes the basic behaviour of the fixed-point number type down to the raw bit: constants,
 * conversions, arithmetic, saturation, comparison, rounding and text. The value is a signed 64-bit
 * raw divided by 2^32, and there are several overflow rules that must stay apart: plain operators
 * wrap, division clamps, and the Overflow functions clamp to limits of their own. Small tables
 * spell out the edge cases by raw value. For multiplication and division, slow step-by-step
 * definitions written here are also compared with the operators over many pairs of awkward and
 * seeded random raws.
 */
#include "math/FP.h"
#include "tests/math/VectorTestPrinters.h"
#include "math/NumberText.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using VORN::Engine::Common::FixedPointMath::FP;

// The raw of 1.0; the tables below write values as multiples of it.
constexpr int64_t kOne = 4294967296LL;
// kMin is also the raw of FP::NaN, and kMax that of FP::PositiveInfinity. MaxValue is kMax - 1 and
// MinValue is kMin + 2, so clamping to one pair or the other gives different raws.
constexpr int64_t kMin = INT64_MIN;
constexpr int64_t kMax = INT64_MAX;

// Is constexpr so that it can be used in the compile-time division checks.
constexpr FP Raw(int64_t raw) { return FP::FromRaw(raw); }

// The shift-and-subtract long division the engine's division is defined by, step by step; the
// inline implementation computes the same bits another way.
int64_t LongDivision(int64_t x, int64_t y) {
  // A zero divisor gives raw -2^32, which is minus One, whatever the dividend.
  if (y == 0) return static_cast<int64_t>(0xFFFFFFFF00000000ULL);
  // Magnitudes are taken in unsigned arithmetic because negating INT64_MIN as a signed value would
  // overflow.
  uint64_t remainder = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  uint64_t divider = y < 0 ? 0 - static_cast<uint64_t>(y) : static_cast<uint64_t>(y);
  uint64_t quotient = 0;
  // There are 32 fractional bits to produce, plus one extra that decides the rounding at the end.
  int bitPos = 33;
  // Dropping four zero bits from the divider and lowering bitPos by four leaves the quotient
  // unchanged but saves steps. Dividing by One takes eight rounds and ends with divider 1 and
  // bitPos 1.
  while ((divider & 0xF) == 0 && bitPos >= 4) {
    divider >>= 4;
    bitPos -= 4;
  }
  while (remainder != 0 && bitPos >= 0) {
    // Moves the remainder up as far as it goes without losing bits, but not beyond the quotient
    // bits still wanted, so one 64-bit division yields as many of them as possible.
    int shift = FP::CountLeadingZeroes(remainder);
    if (shift > bitPos) shift = bitPos;
    remainder <<= shift;
    bitPos -= shift;
    const uint64_t div = remainder / divider;
    remainder %= divider;
    quotient += div << bitPos;
    // If this digit, moved to its place, would not fit in 64 bits, the quotient is out of range
    // and is clamped by sign. The XOR of two numbers has its top bit set exactly when their signs
    // differ.
    if ((div & ~(0xFFFFFFFFFFFFFFFFULL >> bitPos)) != 0) {
      return ((x ^ y) & kMin) == 0 ? FP::MaxValue.RawValue() : FP::MinValue.RawValue();
    }
    remainder <<= 1;
    --bitPos;
  }
  // Adds one to the extra bit and drops it, which rounds halves away from zero since the sign is
  // put back afterwards. For 3 / (2 * kOne) the quotient is 3 here, and (3 + 1) >> 1 = 2.
  const uint64_t magnitude = (quotient + 1) >> 1;
  return ((x ^ y) & kMin) != 0 ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// The three-partial-product multiply of the definition.
int64_t PartialProductMultiply(int64_t x, int64_t y) {
  // Splits each factor into a signed high half and an unsigned low half. The sum is floor(x * y /
  // 2^32) modulo 2^64, and being unsigned it wraps without undefined behaviour. For x = -1 and y =
  // 2^31 the parts are -2^31, 0 and 2^31 - 1, which add up to -1.
  const uint64_t xlo = static_cast<uint64_t>(x) & 0xFFFFFFFF, ylo = static_cast<uint64_t>(y) & 0xFFFFFFFF;
  const int64_t xhi = x >> 32, yhi = y >> 32;
  const uint64_t sum = static_cast<uint64_t>(xhi) * static_cast<uint64_t>(y) + xlo * static_cast<uint64_t>(yhi) +
                       ((xlo * ylo) >> 32);
  return static_cast<int64_t>(sum);
}

// Raw values that tend to break fixed-point code, plus a seeded spread of ordinary ones.
std::vector<int64_t> InterestingRaws() {
  std::vector<int64_t> raws = {0, 1, -1, 2, -2, 3, kOne, -kOne, kOne + 1, kOne - 1, kOne / 2, -kOne / 2, 0x7FFFFFFF,
                               0x80000000LL, 0xFFFFFFFFLL, 0x100000001LL, kMax, kMax - 1, kMin, kMin + 1, kMin + 2,
                               kMax / 2, kMin / 2, 1LL << 62, -(1LL << 62), 1LL << 33, 123456789012345LL};
  std::mt19937_64 random(42);
  for (int i = 0; i < 300; ++i) {
    const int bits = static_cast<int>(random() % 64);
    // The shift acts on a signed number, so the sign survives while the size varies from 64 bits
    // down to one.
    raws.push_back(static_cast<int64_t>(random()) >> bits);
  }
  return raws;
}

// ---- Constants and static values ----

TEST(FPConstants, StaticValuesHaveTheirExactRaws) {
  struct Case {
    const char* name;
    FP value;
    int64_t raw;
  };
  // Some names need care. Epsilon is the raw of a thousandth, the same as EN3, not the smallest
  // step. The EN values are rounded to nearest, so EN1 is 429496730 where 0.1 * 2^32 is
  // 429496729.6. Log2Max is 31 and Log2Min is -32. NegativeInfinity lies one raw above NaN.
  const Case cases[] = {
      {"One", FP::One, 4294967296LL},
      {"Ten", FP::Ten, 42949672960LL},
      {"Half", FP::Half, 2147483648LL},
      {"Zero", FP::Zero, 0},
      {"PositiveInfinity", FP::PositiveInfinity, kMax},
      {"NegativeInfinity", FP::NegativeInfinity, -9223372036854775807LL},
      {"NaN", FP::NaN, kMin},
      {"EN1", FP::EN1, 429496730},
      {"EN2", FP::EN2, 42949673},
      {"EN3", FP::EN3, 4294967},
      {"EN4", FP::EN4, 429497},
      {"EN5", FP::EN5, 42950},
      {"EN6", FP::EN6, 4295},
      {"EN7", FP::EN7, 429},
      {"EN8", FP::EN8, 43},
      {"Epsilon", FP::Epsilon, 4294967},
      {"Pi", FP::Pi, 13493037704LL},
      {"PiOver2", FP::PiOver2, 6746518852LL},
      {"PiTimes2", FP::PiTimes2, 26986075409LL},
      {"Deg2Rad", FP::Deg2Rad, 74961321},
      {"Rad2Deg", FP::Rad2Deg, 246083499217LL},
      {"Log2Max", FP::Log2Max, 133143986176LL},
      {"Log2Min", FP::Log2Min, -137438953472LL},
      {"Ln2", FP::Ln2, 2977044471LL},
      {"MaxValue", FP::MaxValue, 9223372036854775806LL},
      {"MinValue", FP::MinValue, -9223372036854775806LL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.RawValue(), c.raw) << c.name;
  // These are plain 64-bit raws on the same scale as the FP values above, so PI equals
  // Pi.RawValue().
  EXPECT_EQ(FP::PI, 0x3243F6A88LL);
  EXPECT_EQ(FP::PI_OVER_2, 0x1921FB544LL);
  EXPECT_EQ(FP::PI_TIMES_2, 0x6487ED511LL);
  EXPECT_EQ(FP::LN2, 0xB17217F7LL);
}

// ---- Construction and conversions ----

TEST(FPConversion, RawConstructorAndIntegerConversionsDiffer) {
  EXPECT_EQ(FP(int64_t{5}).RawValue(), 5);  // the raw constructor
  EXPECT_EQ(FP{int64_t{5}}.RawValue(), 5);
  EXPECT_EQ(FP(5).RawValue(), 5 * kOne);  // from an int
  // The form of initialisation decides the meaning of a 64-bit integer: FP(n) and FP{n} store it
  // as the raw, while FP x = n or passing n as an argument scales it by 2^32. Changing one
  // spelling into the other changes the value.
  const FP converted = int64_t{5};        // implicit conversion from a 64-bit integer scales
  EXPECT_EQ(converted.RawValue(), 5 * kOne);
  auto takesFP = [](FP value) { return value.RawValue(); };
  EXPECT_EQ(takesFP(int64_t{-3}), -3 * kOne);
  // A 64-bit integer outside +-2^31 wraps when scaled.
  const FP wrapped = int64_t{0x100000001LL};
  // Scaling by 2^32 pushes the upper 32 bits of the integer out, so 0x100000001 leaves just its
  // low 1.
  EXPECT_EQ(wrapped.RawValue(), kOne << 0);
  EXPECT_EQ(FP::FromRaw(-7).RawValue(), -7);
  EXPECT_EQ(FP().RawValue(), 0);
}

TEST(FPConversion, ToIntegerRoundsTowardMinusInfinity) {
  // Results are floors, not truncations: -1.75 becomes -2 and the raw -1, a tiny negative number,
  // becomes -1. The four conversions must agree.
  struct Case {
    int64_t raw;
    int64_t asLong;
    int32_t asInt;
  };
  const Case cases[] = {
      {kOne * 5 / 2, 2, 2},     {-kOne / 2, -1, -1},        {-1, -1, -1},           {0, 0, 0},
      {kMax, 2147483647, 2147483647}, {kMin, -2147483648LL, INT32_MIN}, {-kOne * 7 / 4, -2, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Raw(c.raw).AsLong(), c.asLong) << c.raw;
    EXPECT_EQ(static_cast<int64_t>(Raw(c.raw)), c.asLong) << c.raw;
    EXPECT_EQ(Raw(c.raw).AsInt(), c.asInt) << c.raw;
    EXPECT_EQ(FP::ToInt(Raw(c.raw)), c.asInt) << c.raw;
  }
}

TEST(FPConversion, FromFloatMultipliesInSinglePrecisionAndSaturates) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int64_t raw;
  };
  // The value is multiplied by 2^32 as a float and then cut to an integer, which must not be an
  // out-of-range cast. 2^31 clamps to kMax, but a product that becomes infinite gives kMin even
  // when positive, and NaN gives 0. 16777217 is not representable as a float, so the literal is
  // already 16777216.
  const Case cases[] = {
      {0.1f, 429496736},        // only the float's 24 bits survive
      {1.5f, kOne * 3 / 2},    {-0.25f, -kOne / 4}, {2147483648.0f, kMax}, {-2147483648.0f, kMin},
      {1e30f, kMin},            // product overflows to +inf, which is treated as -inf
      {inf, kMin},             {-inf, kMin},        {std::nanf(""), 0},     {-1e-20f, 0},
      {16777217.0f, 16777216 * kOne},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FP(c.value).RawValue(), c.raw) << c.value;
    EXPECT_EQ(FP::FromFloat(c.value).RawValue(), c.raw) << c.value;
  }
}

TEST(FPConversion, FromDoubleMultipliesInDoublePrecisionAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int64_t raw;
  };
  // The fraction is cut off toward zero: 0.1 gives 429496729 and -0.1 its negative. 1e300 is
  // finite, but multiplied by 2^32 it exceeds the range of double and so ends at kMin.
  // 2147483647.75 is exact: 2^63 - 2^30.
  const Case cases[] = {
      {0.1, 429496729},  // one below EN1, which is a rounded quotient
      {-0.1, -429496729}, {1e300, kMin}, {inf, kMin}, {-inf, kMin}, {std::nan(""), 0},
      {2147483647.75, 9223372035781033984LL}, {2147483648.0, kMax}, {-2147483648.0, kMin},
      {-2147483648.5, kMin}, {4.0 / 3.0, 5726623061LL},
  };
  for (const Case& c : cases) EXPECT_EQ(FP(c.value).RawValue(), c.raw) << c.value;
}

TEST(FPConversion, ToFloatAndDoubleRoundTheRawToNearest) {
  // A float holds 24 significant bits, so the 63-bit raw rounds up to 2^63 and the value to 2^31,
  // which FP itself cannot hold.
  EXPECT_EQ(Raw(kMax).AsFloat(), 2147483648.0f);
  EXPECT_EQ(FP::ToFloat(Raw(kOne * 3 / 2)), 1.5f);
  EXPECT_EQ(static_cast<float>(Raw(-kOne / 4)), -0.25f);
  EXPECT_EQ(Raw(1).AsFloat(), std::ldexp(1.0f, -32));
  // 2^24 + 1 raws of One: the float rounds to even, the double keeps it.
  EXPECT_EQ(Raw((16777217LL) << 32).AsFloat(), 16777216.0f);
  EXPECT_EQ(Raw((16777217LL) << 32).AsDouble(), 16777217.0);
  EXPECT_EQ(Raw(kMax).AsDouble(), 2147483648.0);
  EXPECT_EQ(static_cast<double>(Raw(kOne / 8)), 0.125);
}

// ---- Arithmetic ----

TEST(FPArithmetic, AdditionAndSubtractionWrap) {
  // The plain operators do not clamp: one raw above PositiveInfinity is the raw of NaN.
  EXPECT_EQ((Raw(kMax) + Raw(1)).RawValue(), kMin);
  EXPECT_EQ((Raw(kMin) - Raw(1)).RawValue(), kMax);
  EXPECT_EQ(FP::FastAdd(FP(2), FP(3)), FP(5));
  EXPECT_EQ(FP::FastSub(FP(2), FP(3)), FP(-1));
  FP accumulated = FP(1);
  accumulated += FP::Half;
  accumulated -= FP(3);
  EXPECT_EQ(accumulated.RawValue(), -kOne * 3 / 2);
}

TEST(FPArithmetic, MultiplyRoundsTowardMinusInfinityAndWraps) {
  struct Case {
    int64_t x, y, product;
  };
  // The product is floored, so -1 times one half stays -1 instead of becoming 0. On overflow the
  // low 64 bits remain: (2^63 - 2) * 2 = 2^64 - 4 reads as -4.
  const Case cases[] = {
      {kOne, kOne / 2, 0x80000000LL},
      {-1, kOne / 2, -1},  // floor
      {1, kOne / 2, 0},
      {FP::MaxValue.RawValue(), 2 * kOne, -4},  // wraps silently
      {3 * kOne, -7, -21},                      // an integer-valued factor multiplies the raw exactly
      {kOne * 3 / 2, kOne * 3 / 2, kOne * 9 / 4},
      {kMin, -kOne, kMin},
  };
  for (const Case& c : cases) {
    // Both orders are tried because the halves of the two factors enter the partial products
    // differently.
    EXPECT_EQ((Raw(c.x) * Raw(c.y)).RawValue(), c.product) << c.x << " * " << c.y;
    EXPECT_EQ((Raw(c.y) * Raw(c.x)).RawValue(), c.product) << c.y << " * " << c.x;
    EXPECT_EQ(FP::FastMul(Raw(c.x), Raw(c.y)).RawValue(), c.product);
  }
}

TEST(FPArithmetic, MultiplyEqualsThePartialProductDefinition) {
  // Over three hundred raws are paired with one another, so the extremes meet both ordinary values
  // and other extremes.
  const std::vector<int64_t> raws = InterestingRaws();
  for (int64_t x : raws) {
    for (int64_t y : raws) ASSERT_EQ((Raw(x) * Raw(y)).RawValue(), PartialProductMultiply(x, y)) << x << " * " << y;
  }
}

TEST(FPArithmetic, DivisionRoundsHalvesAwayFromZeroAndSaturates) {
  const int64_t minusOne = static_cast<int64_t>(0xFFFFFFFF00000000ULL);
  struct Case {
    int64_t x, y, quotient;
  };
  // Out-of-range quotients clamp to MaxValue or MinValue, one or two raws inside the int64 limits.
  // Division by zero neither throws nor follows the sign of the dividend. One raw over two is 0.5
  // raw and rounds to 1, while One / MaxValue is just over 2 raws and rounds to 2.
  const Case cases[] = {
      {kOne, 3 * kOne, 1431655765},
      {kOne, -3 * kOne, -1431655765},
      {3, 2 * kOne, 2},  // 1.5 raw rounds away from zero
      {-3, 2 * kOne, -2},
      {1, 2 * kOne, 1},
      {kOne, 1, FP::MaxValue.RawValue()},
      {kOne, 2, FP::MaxValue.RawValue()},
      {-kOne, 2, FP::MinValue.RawValue()},
      {kMin, kOne, FP::MinValue.RawValue()},  // saturates although -2^31 is representable
      {kMin, -kOne, FP::MaxValue.RawValue()},
      {FP::MaxValue.RawValue(), FP::MaxValue.RawValue(), kOne},
      {5 * kOne, 0, minusOne},
      {0, 0, minusOne},
      {-5 * kOne, 0, minusOne},
      {0, -kOne, 0},
      {kOne, FP::MaxValue.RawValue(), 2},
      {7 * kOne, 2 * kOne, kOne * 7 / 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((Raw(c.x) / Raw(c.y)).RawValue(), c.quotient) << c.x << " / " << c.y;
    FP q = Raw(c.x);
    q /= Raw(c.y);
    EXPECT_EQ(q.RawValue(), c.quotient);
  }
}

TEST(FPArithmetic, DivisionMatchesTheLongDivisionDefinition) {
  const std::vector<int64_t> raws = InterestingRaws();
  for (int64_t x : raws) {
    for (int64_t y : raws) ASSERT_EQ((Raw(x) / Raw(y)).RawValue(), LongDivision(x, y)) << x << " / " << y;
  }
  // Quotients right at the saturation boundary |x / y| = 2^31.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Setting the lowest bit keeps the divisor from being zero.
    const int64_t y = static_cast<int64_t>(random() >> (1 + random() % 62)) | 1;
    // Puts x within two raws of y * 2^31, so the quotient falls just inside or outside the range.
    // This holds while the product fits in 64 bits; for larger y the shift wraps, done unsigned to
    // stay defined, and gives just another pair to compare.
    const int64_t x = static_cast<int64_t>(static_cast<uint64_t>(y) << 31) + static_cast<int64_t>(random() % 5) - 2;
    ASSERT_EQ((Raw(x) / Raw(y)).RawValue(), LongDivision(x, y)) << x << " / " << y;
    ASSERT_EQ((Raw(-x) / Raw(y)).RawValue(), LongDivision(-x, y)) << -x << " / " << y;
  }
}

TEST(FPArithmetic, CompileTimeAndRunTimeDivisionAgree) {
  // Constant evaluation takes the portable path, run time the hardware one where there is one.
  static_assert((FP(1) / FP(3)).RawValue() == 1431655765);
  static_assert((FP(5) / FP(0)).RawValue() == static_cast<int64_t>(0xFFFFFFFF00000000ULL));
  constexpr int64_t pairs[][2] = {{kOne, 3 * kOne},  {-7, 2 * kOne},     {kMax, 3},          {kMin, kMax},
                                  {123456789, -17},  {kOne << 20, 12345}, {-(kOne << 30), kOne + 1}, {1, kMin}};
  // Being constexpr, the lambda must run in the compiler, so these quotients come from constant
  // evaluation and can be compared with the run-time ones below.
  constexpr auto quotients = [&] {
    std::array<int64_t, std::size(pairs)> results{};
    for (size_t i = 0; i < std::size(pairs); ++i) results[i] = (Raw(pairs[i][0]) / Raw(pairs[i][1])).RawValue();
    return results;
  }();
  for (size_t i = 0; i < std::size(pairs); ++i) {
    // Reading the operands through volatile keeps the compiler from folding the division, which
    // would leave the run-time path untested.
    volatile int64_t x = pairs[i][0], y = pairs[i][1];
    EXPECT_EQ((Raw(x) / Raw(y)).RawValue(), quotients[i]) << x << " / " << y;
  }
}

TEST(FPArithmetic, ModulusTruncatesAndHandlesZeroAndMinusOne) {
  // The quotient is cut toward zero, so the remainder takes the sign of the dividend: -7.5 % 2 is
  // -1.5, not 0.5.
  EXPECT_EQ((FP(7.5) % FP(2)).RawValue(), kOne * 3 / 2);
  EXPECT_EQ((FP(-7.5) % FP(2)).RawValue(), -kOne * 3 / 2);
  EXPECT_EQ((FP(7.5) % FP(-2)).RawValue(), kOne * 3 / 2);  // sign of the dividend
  EXPECT_EQ((FP(7.5) % FP(0)).RawValue(), kOne * 15 / 2);  // zero divisor: the dividend
  // The built-in % is undefined for INT64_MIN and -1, and for a zero divisor, so both operator %
  // and FastMod have to deal with these before using it.
  EXPECT_EQ((Raw(kMin) % Raw(-1)).RawValue(), 0);
  EXPECT_EQ((Raw(kMin) % Raw(kMin)).RawValue(), 0);
  EXPECT_EQ(FP::FastMod(Raw(kMin), Raw(-1)).RawValue(), 0);
  EXPECT_EQ(FP::FastMod(Raw(-7), Raw(0)).RawValue(), -7);
  FP m = FP(10);
  m %= FP(4);
  EXPECT_EQ(m, FP(2));
}

TEST(FPArithmetic, NegationAndAbsoluteValueOfTheMinimum) {
  // The exact negation, 2^63, does not fit. It clamps to MaxValue, not to kMax, whereas negating
  // kMax is exact and gives kMin + 1.
  EXPECT_EQ((-Raw(kMin)).RawValue(), FP::MaxValue.RawValue());
  EXPECT_EQ((-Raw(kMax)).RawValue(), kMin + 1);
  EXPECT_EQ((-FP(3)).RawValue(), -3 * kOne);
  EXPECT_EQ(FP::Abs(FP::NaN).RawValue(), FP::MaxValue.RawValue());
  EXPECT_EQ(FP::Abs(FP(-3)), FP(3));
  EXPECT_EQ(FP::Abs(Raw(kMin + 1)).RawValue(), kMax);
  // FastAbs leaves the minimum as it is, so its result can be negative; Abs clamps instead.
  EXPECT_EQ(FP::FastAbs(FP::NaN).RawValue(), kMin);
  EXPECT_EQ(FP::FastAbs(FP(-3)), FP(3));
}

// ---- The two saturation families ----

TEST(FPOverflow, AddAndSubSaturateToTheInt64Limits) {
  // Sums and differences clamp to kMax and kMin, unlike products and quotients, which stop at
  // MaxValue and MinValue. Clamping at the bottom therefore produces the raw of NaN.
  struct Case {
    int64_t x, y, sum, difference;
  };
  // The rows with kMin on the right show that subtraction cannot negate y first. -1 - kMin is
  // exactly kMax and needs no clamping, while 0 - kMin is one more and does.
  const Case cases[] = {
      {FP::MaxValue.RawValue(), kOne, kMax, FP::MaxValue.RawValue() - kOne},
      {FP::MinValue.RawValue(), -kOne, kMin, FP::MinValue.RawValue() + kOne},
      {FP::MinValue.RawValue(), kOne, FP::MinValue.RawValue() + kOne, kMin},
      {kMax, -1, kMax - 1, kMax},
      {kMin, kMin, kMin, 0},
      {kMax, kMax, kMax, 0},
      {0, kMin, kMin, kMax},  // 0 - int64 minimum overflows positive
      {-1, kMin, kMin, kMax},
      {3, 4, 7, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FP::OverflowAdd(Raw(c.x), Raw(c.y)).RawValue(), c.sum) << c.x << " + " << c.y;
    EXPECT_EQ(FP::OverflowSub(Raw(c.x), Raw(c.y)).RawValue(), c.difference) << c.x << " - " << c.y;
  }
}

TEST(FPOverflow, MulSaturatesToMaxValueAndMinValue) {
  struct Case {
    int64_t x, y, product;
  };
  // 65536 * 65536 is 2^32, beyond the limit of 2^31, although each factor is modest. Products in
  // range are floored just as with the plain operator.
  const Case cases[] = {
      {FP::MaxValue.RawValue(), 2 * kOne, FP::MaxValue.RawValue()},
      {FP::MaxValue.RawValue(), -2 * kOne, FP::MinValue.RawValue()},
      {FP::MinValue.RawValue(), 2 * kOne, FP::MinValue.RawValue()},
      {FP::MinValue.RawValue(), -2 * kOne, FP::MaxValue.RawValue()},
      {65536 * kOne, 65536 * kOne, FP::MaxValue.RawValue()},
      {65536 * kOne, -65536 * kOne, FP::MinValue.RawValue()},
      {3 * kOne, -7 * kOne, -21 * kOne},
      {-1, kOne / 2, -1},
      {kOne / 2, kOne / 2, kOne / 4},
      {0, kMax, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FP::OverflowMul(Raw(c.x), Raw(c.y)).RawValue(), c.product) << c.x << " * " << c.y;
  }
}

TEST(FPOverflow, MulAgreesWithTheExactProductAwayFromTheLimits) {
  // When the exact floor(x*y / 2^32) fits comfortably, OverflowMul is the plain product; when it
  // is far outside the range, it saturates by the sign of the product.
  const std::vector<int64_t> raws = InterestingRaws();
  for (int64_t x : raws) {
    for (int64_t y : raws) {
      // The 128-bit product cannot overflow, and the right shift of a negative number floors it
      // like the multiplication.
      const __int128 exact = (static_cast<__int128>(x) * y) >> 32;
      const int64_t result = FP::OverflowMul(Raw(x), Raw(y)).RawValue();
      // Products between 2^62 and 2^64 in size meet no assertion in this loop, so behaviour close
      // to the limit is covered by the table in the previous test.
      if (exact > -(static_cast<__int128>(1) << 62) && exact < (static_cast<__int128>(1) << 62)) {
        ASSERT_EQ(result, static_cast<int64_t>(exact)) << x << " * " << y;
      } else if (exact > (static_cast<__int128>(1) << 64)) {
        ASSERT_EQ(result, FP::MaxValue.RawValue()) << x << " * " << y;
      } else if (exact < -(static_cast<__int128>(1) << 64)) {
        ASSERT_EQ(result, FP::MinValue.RawValue()) << x << " * " << y;
      }
    }
  }
}

TEST(FPOverflow, AddOverflowHelperSetsButNeverClearsTheFlag) {
  bool overflow = false;
  // The flag is an accumulator: a caller can chain several additions and look at it once at the
  // end, so it must be false before the first call.
  EXPECT_EQ(FP::AddOverflowHelper(1, 2, overflow), 3);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(FP::AddOverflowHelper(kMax, 1, overflow), kMin);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(FP::AddOverflowHelper(1, 2, overflow), 3);
  EXPECT_TRUE(overflow);
  overflow = false;
  // The sum -2 fits in 64 bits, yet the flag is set, because x ^ y ^ sum is 0 ^ -2, which is
  // negative. The flag is thus not a plain test for signed overflow.
  FP::AddOverflowHelper(-1, -1, overflow);  // carry out of bit 63 of (x ^ y ^ sum)
  EXPECT_TRUE(overflow);
}

// LongDivision uses this function as well, with nonzero arguments, so a mistake here would also
// spoil that reference.
TEST(FPOverflow, CountLeadingZeroes) {
  EXPECT_EQ(FP::CountLeadingZeroes(1), 63);
  EXPECT_EQ(FP::CountLeadingZeroes(0x8000000000000000ULL), 0);
  EXPECT_EQ(FP::CountLeadingZeroes(0x00000000FFFFFFFFULL), 32);
}

// ---- Comparison, hash, rounding ----

TEST(FPCompare, OrderIsTheSignedRawOrder) {
  // Comparison looks at the raw alone. Unlike in floating point, NaN equals itself and has a place
  // in the order, at the very bottom.
  EXPECT_LT(FP::NaN, FP::NegativeInfinity);  // NaN is the smallest FP
  EXPECT_LT(FP::NegativeInfinity, FP::MinValue);
  EXPECT_GT(FP::PositiveInfinity, FP::MaxValue);
  EXPECT_TRUE(FP::NaN == FP::NaN);
  EXPECT_TRUE(FP(1) <= FP(1) && FP(1) >= FP(1) && FP(1) != FP(2));
  EXPECT_EQ(FP(3).CompareTo(FP(2)), 1);
  EXPECT_EQ(FP(-3).CompareTo(FP(2)), -1);
  EXPECT_EQ(FP(2).CompareTo(FP(2)), 0);
  EXPECT_TRUE(FP(2).Equals(FP(2)));
  // FP(2) is scaled and Raw(2) is 2^-31, so they differ.
  EXPECT_FALSE(FP(2).Equals(Raw(2)));
}

TEST(FPCompare, HashXorsTheRawHalves) {
  // The high half is all ones and the low half zero, so the XOR is -1. Raws with equal halves,
  // such as 0 and -1, share the hash 0.
  EXPECT_EQ(Raw(static_cast<int64_t>(0xFFFFFFFF00000000ULL)).GetHashCode(), -1);
  EXPECT_EQ(FP::One.GetHashCode(), 1);
  EXPECT_EQ(FP::Zero.GetHashCode(), 0);
  EXPECT_EQ(Raw(0x1234567800000001LL).GetHashCode(), 0x12345679);
  EXPECT_EQ(Raw(kMin).GetHashCode(), INT32_MIN);
}

TEST(FPCompare, InfinityAndNaNAreRecognisedOnlyByRaw) {
  // Negative infinity is kMin + 1, as kMin itself is taken by NaN; the neighbouring raws are
  // ordinary numbers.
  for (int64_t raw : {kMax, kMin + 1}) EXPECT_TRUE(FP::IsInfinity(Raw(raw))) << raw;
  for (int64_t raw : {kMax - 1, kMin, kMin + 2, int64_t{0}}) EXPECT_FALSE(FP::IsInfinity(Raw(raw))) << raw;
  EXPECT_TRUE(FP::IsNaN(Raw(kMin)));
  for (int64_t raw : {kMin + 1, kMax, int64_t{0}, int64_t{-1}}) EXPECT_FALSE(FP::IsNaN(Raw(raw))) << raw;
  // No arithmetic treats them specially.
  EXPECT_EQ((FP::PositiveInfinity - FP::One).RawValue(), kMax - kOne);
}

TEST(FPRounding, FloorCeilingRoundAndSign) {
  struct Case {
    double value;
    double floor, ceiling, round;
    int sign;
  };
  // Round goes to the nearest whole number and sends ties to the even one: 2.5 to 2, 3.5 to 4 and
  // -1.5 to -2. The fractions are quarters and halves, so converting them from double is exact.
  const Case cases[] = {
      {2.5, 2, 3, 2, 1},      {3.5, 3, 4, 4, 1},      {-2.5, -3, -2, -2, -1}, {-2.75, -3, -2, -3, -1},
      {-0.5, -1, 0, 0, -1},   {0.5, 0, 1, 0, 1},      {1.25, 1, 2, 1, 1},     {1.75, 1, 2, 2, 1},
      {-3, -3, -3, -3, -1},   {0, 0, 0, 0, 0},        {-1.5, -2, -1, -2, -1},
  };
  for (const Case& c : cases) {
    const FP value = FP(c.value);
    EXPECT_EQ(FP::Floor(value), FP(c.floor)) << c.value;
    EXPECT_EQ(FP::Ceiling(value), FP(c.ceiling)) << c.value;
    EXPECT_EQ(FP::Round(value), FP(c.round)) << c.value;
    EXPECT_EQ(FP::Sign(value), c.sign) << c.value;
  }
  // Ceiling and Round wrap at the top of the range.
  EXPECT_EQ(FP::Ceiling(Raw(kMax)).RawValue(), kMin);
  // The nearest whole number is 2^31, whose raw 2^63 does not fit and wraps to the minimum.
  EXPECT_EQ(FP::Round(Raw(kMax)).RawValue(), kMin);
  EXPECT_EQ(FP::Floor(Raw(kMin + 1)).RawValue(), kMin);
}

// ---- Text ----

TEST(FPText, GeneralFormatWithSevenSignificantDigits) {
  struct Case {
    FP value;
    const char* text;
  };
  // Seven significant digits are kept, and a number with more whole digits switches to exponent
  // form, as 12345678 does. The text shows the stored value: 0.0001 is cut to raw 429496, just
  // under 1e-4, and so prints as 9.999983E-05. The exact tenth of a thousandth is not
  // representable.
  const Case cases[] = {
      {FP(150), "150"},
      {FP(12.5), "12.5"},
      {FP(-2.5), "-2.5"},
      {FP::Zero, "0"},
      {FP(1) / FP(3), "0.3333333"},
      {FP(2) / FP(3), "0.6666667"},
      {FP(1234567), "1234567"},
      {FP(12345678), "1.234568E+07"},
      {FP::MaxValue, "2.147484E+09"},
      {FP::MinValue, "-2.147484E+09"},
      {FP(0.0001), "9.999983E-05"},
      {FP(0.001), "0.0009999999"},
      {Raw(1), "2.328306E-10"},
      {FP::Pi, "3.141593"},
      {FP(100000), "100000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.ToString(), c.text) << c.value.RawValue();
}

TEST(FPText, FormatStringAndProvider) {
  // F and f give a fixed number of decimals, N adds group separators, and a pattern such as 0.00
  // sets the digits directly.
  EXPECT_EQ(FP(1.5).ToString("F1"), "1.5");
  EXPECT_EQ(FP(-3).ToString("f1"), "-3.0");
  EXPECT_EQ(FP(1234.5).ToString("N2"), "1,234.50");
  EXPECT_EQ(FP(0.25).ToString("0.00"), "0.25");
  using VORN::Engine::Common::FixedPointMath::NumberFormat;
  NumberFormat comma;
  // Only the separator is changed; the digits and the minus sign must come out as with the default
  // format.
  comma.NumberDecimalSeparator = ",";
  EXPECT_EQ(FP(-2.5).ToString(comma), "-2,5");
}

}  // namespace
