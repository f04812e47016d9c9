// The double functions against MPFR's correctly rounded results: seeded sweeps, the arguments
// where C libraries disagree (with each other, and glibc with itself between CPU features),
// the hard-to-round and huge arguments, and the special values of C99 Annex F. The fast
// kernels' errors are measured against a 300-bit reference, and the accurate paths, which the
// functions rarely reach, are checked on their own.

#include "math/Double/DoubleMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "math/Double/Accurate.h"
#include "math/Double/Kernels.h"
#include "tests/math/Double/MpfrReference.h"

namespace {

namespace DM = VORN::Engine::Common::DoubleMath;
namespace Detail = VORN::Engine::Common::DoubleMath::Detail;
using VORN::Testing::Mpfr53;
using VORN::Testing::MpfrUnary;
using VORN::Testing::SameDouble;
using VORN::Testing::Sweep;

std::string Hex(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
double FromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

int MpfrAtan2(mpfr_ptr r, mpfr_srcptr y, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_atan2(r, y, x, rnd); }
int MpfrPow(mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y, mpfr_rnd_t rnd) { return mpfr_pow(r, x, y, rnd); }

struct Unary {
  const char* name;
  double (*ours)(double);
  MpfrUnary reference;
  double low, high;  // the range of the ordinary sweep
};

const Unary kUnary[] = {
    {"exp", DM::Exp, mpfr_exp, -750, 750},       {"log", DM::Log, mpfr_log, 0, 1e6},
    {"log2", DM::Log2, mpfr_log2, 0, 1e6},       {"log10", DM::Log10, mpfr_log10, 0, 1e6},
    {"sin", DM::Sin, mpfr_sin, -100, 100},       {"cos", DM::Cos, mpfr_cos, -100, 100},
    {"tan", DM::Tan, mpfr_tan, -100, 100},       {"asin", DM::Asin, mpfr_asin, -1, 1},
    {"acos", DM::Acos, mpfr_acos, -1, 1},        {"atan", DM::Atan, mpfr_atan, -100, 100},
    {"sinh", DM::Sinh, mpfr_sinh, -720, 720},    {"cosh", DM::Cosh, mpfr_cosh, -720, 720},
    {"tanh", DM::Tanh, mpfr_tanh, -25, 25},
};

const Unary& Function(const std::string& name) {
  for (const Unary& f : kUnary) {
    if (name == f.name) return f;
  }
  throw std::invalid_argument(name);
}

TEST(DoubleMath, UnaryFunctionsAreCorrectlyRoundedOnSeededSweeps) {
  Mpfr53 mpfr;
  for (const Unary& f : kUnary) {
    Sweep sweep(0xD0B1E + std::hash<std::string>{}(f.name) % 1000);
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 5; ++i) {
      const double x = i % 4 == 0 ? sweep.AnyBits() : sweep.Within(f.low, f.high);
      const double ours = f.ours(x);
      const double expected = mpfr(f.reference, x);
      if (!SameDouble(ours, expected)) {
        ADD_FAILURE() << f.name << "(" << Hex(x) << ") = " << Hex(ours) << ", correctly rounded " << Hex(expected);
        ++failures;
      }
    }
  }
}

TEST(DoubleMath, BinaryFunctionsAreCorrectlyRoundedOnSeededSweeps) {
  Mpfr53 mpfr;
  Sweep sweep(0xA7A2);
  int failures = 0;
  for (int i = 0; i < 40000 && failures < 10; ++i) {
    double x, y;
    switch (i % 4) {
      case 0:  // any bit patterns
        x = sweep.AnyBits();
        y = sweep.AnyBits();
        break;
      case 1:  // ordinary bases and exponents
        x = sweep.Within(0, 50);
        y = sweep.Within(-60, 60);
        break;
      case 2:  // integer exponents, negative bases
        x = sweep.Within(-20, 20);
        y = std::floor(sweep.Within(-80, 80));
        break;
      default:  // bases near 1 with large exponents (the error of y log x grows with them)
        x = 1 + (sweep.Unit() - 0.5) * 0x1p-20;
        y = (sweep.Unit() - 0.5) * 0x1p34;
        break;
    }
    const double pow = DM::Pow(x, y);
    const double expectedPow = mpfr(MpfrPow, x, y);
    if (!SameDouble(pow, expectedPow)) {
      ADD_FAILURE() << "pow(" << Hex(x) << ", " << Hex(y) << ") = " << Hex(pow) << ", correctly rounded " << Hex(expectedPow);
      ++failures;
    }
    const double atan2 = DM::Atan2(x, y);
    const double expectedAtan2 = mpfr(MpfrAtan2, x, y);
    if (!SameDouble(atan2, expectedAtan2)) {
      ADD_FAILURE() << "atan2(" << Hex(x) << ", " << Hex(y) << ") = " << Hex(atan2) << ", correctly rounded "
                    << Hex(expectedAtan2);
      ++failures;
    }
  }
}

// Arguments where C libraries give different results: glibc's own results with and without
// FMA (what a lockstep game between two x86 machines saw), glibc's misroundings, the arguments
// that need the full argument reduction, and results within 2^-100 of a rounding boundary.
TEST(DoubleMath, HardArgumentsAreCorrectlyRounded) {
  struct Case {
    const char* function;
    double x;
  };
  const double closestToHalfPiMultiple = std::ldexp(6381956970095103.0, 797);
  const Case cases[] = {
      // glibc's sin, cos and exp differ between its FMA and its plain SSE2 code.
      {"cos", 921.92}, {"sin", 901.04}, {"sin", 561.78}, {"cos", 770.68}, {"cos", 1.31},
      {"exp", 13.26 / 20}, {"exp", 221.32 / 20}, {"exp", 35.34 / 20},
      // glibc misrounds these.
      {"exp", -0x1.4e3083fb124bbp+9}, {"exp", 0x1.3edf30a8ee486p+8}, {"log", 0x1.9a54e4b902b97p+995},
      {"log2", 0x1.1d695827d6a11p+32}, {"log10", 0x1.e1ffe41e5b1e5p+31}, {"log10", 0x1.ab23185f7f3b2p+31},
      {"sin", -0x1.0f248d759a1b8p+18}, {"cos", 0x1.6b4a9dcd4308p+18}, {"tan", 0x1.776ec5323f4p+4},
      {"asin", 0x1.38146e3b2cc1ep-1}, {"acos", 0x1.bea31cad73ed8p-1}, {"atan", -0x1.21eb2dafe7a88p+3},
      {"sinh", -0x1.018b002a683acp+3}, {"cosh", -0x1.0b8e04e0d60e9p+4}, {"tanh", 0x1.cc467b89ff33p-1},
      // Within 2^-105 of a midpoint: e^(2^-53) = 1 + 2^-53 + 2^-107..., e^(-2^-54) just above
      // the midpoint below 1.
      {"exp", 0x1p-53}, {"exp", -0x1p-54}, {"exp", 0x1.0000000000001p-53},
      // The double nearest to a multiple of pi/2, and other huge arguments.
      {"sin", closestToHalfPiMultiple}, {"cos", closestToHalfPiMultiple}, {"tan", closestToHalfPiMultiple},
      {"sin", 1e22}, {"cos", 1e22}, {"sin", 0x1.fffffffffffffp+1023}, {"cos", 0x1.fffffffffffffp+1023},
      {"tan", 0x1p1023}, {"sin", 0x1p20}, {"cos", 1048575.75}, {"tan", 3.141592653589793 / 2},
      {"sin", 3.141592653589793}, {"cos", 3.141592653589793 / 2}, {"sin", 355.0}, {"tan", 1.5707963267948966},
      // Edges of the ranges: overflow, gradual underflow, subnormal arguments.
      {"exp", 709.782712893384}, {"exp", 709.7827128933841}, {"exp", -745.1332191019411},
      {"exp", -745.1332191019412}, {"exp", -708.3964185322641}, {"exp", -740.0}, {"log", 0x1p-1074},
      {"log", 0x1.fffffffffffffp+1023}, {"log", 1 + 0x1p-52}, {"log", 1 - 0x1p-53}, {"log2", 0x1.8p-1070},
      {"log10", 1e-320}, {"log10", 1e22}, {"log10", 1e23}, {"sinh", 710.4758600739439}, {"sinh", 710.475860073944},
      {"cosh", -710.4758600739439}, {"cosh", 710.4758600739440}, {"sinh", 0x1p-26}, {"tanh", 19.06},
      {"tanh", 0.25}, {"sinh", 0.25}, {"asin", 1 - 0x1p-53}, {"acos", -1 + 0x1p-53}, {"acos", 0x1p-57},
      {"atan", 0x1p-27}, {"asin", 5e-324}, {"sin", 5e-324}, {"tan", -0x1p-27}, {"atan", 0x1p1023},
  };
  Mpfr53 mpfr;
  for (const Case& c : cases) {
    const Unary& f = Function(c.function);
    EXPECT_PRED2(SameDouble, f.ours(c.x), mpfr(f.reference, c.x)) << c.function << "(" << Hex(c.x) << ")";
  }
  // Two-argument ones: glibc's pow with and without FMA, and ratios at the ends of the range.
  struct Pair {
    bool pow;
    double x, y;
  };
  const Pair pairs[] = {
      {true, 394.66, 3.91},        {true, 595.82, 0.96},        {true, 924.61, 9.52},
      {true, 491.06, 7.93},        {true, 1 + 0x1p-52, 0.5},    {true, 1 - 0x1p-53, 0x1p60},
      {true, 10, -308},            {true, 2, -1074.5},          {true, 0x1.fffffffffffffp-1, -0x1p62},
      {false, 5e-324, 0x1p1023},   {false, 1e-300, 1e300},      {false, 0x1p1023, 5e-324},
      {false, -1e-310, -1},        {false, 1, -0x1p-1000},      {false, -3, 0x1p-1020},
  };
  for (const Pair& p : pairs) {
    const double ours = p.pow ? DM::Pow(p.x, p.y) : DM::Atan2(p.x, p.y);
    const double expected = p.pow ? mpfr(MpfrPow, p.x, p.y) : mpfr(MpfrAtan2, p.x, p.y);
    EXPECT_PRED2(SameDouble, ours, expected) << (p.pow ? "pow(" : "atan2(") << Hex(p.x) << ", " << Hex(p.y) << ")";
  }
}

// Results that are doubles, or exactly halfway between two, where no precision settles the
// rounding: pow must recognise them.
TEST(DoubleMath, PowRoundsExactPowersAndMidpointsExactly) {
  struct Case {
    double x, y, expected;
  };
  const Case cases[] = {
      {3, 34, 16677181699666568.0},      // 3^34 has 54 bits, exactly a midpoint: to even
      {3, 33, 5559060566555523.0},       // exact
      {5, 23, 11920928955078124.0},      // 5^23 = ...125, 54 bits: to even (down)
      {7, 19, 11398895185373144.0},      // 7^19 = ...143, 54 bits: to even (up)
      {9, 0.5, 3},                       {16, 0.25, 2},
      {4, 1.5, 8},                       {0x1p-1074, 0.5, 0x1p-537},
      {0.5, 1075, 0},                    // 2^-1075: the midpoint between 0 and the smallest subnormal
      {0.5, 1074, 0x1p-1074},            {2, 1024, INFINITY},
      {-2, 3, -8},                       {-2, -1074, 0x1p-1074},
      {-0.5, 1075, -0.0},                {6.25, 1.5, 15.625},
      {0x1.8p-537, 2, 0x1p-1073},        // 9/4 * 2^-1074, a subnormal: rounds to 2 * 2^-1074
      {81, 0.75, 27},                    {0x1p-800, -1.5, INFINITY},
  };
  for (const Case& c : cases) {
    EXPECT_PRED2(SameDouble, DM::Pow(c.x, c.y), c.expected) << "pow(" << Hex(c.x) << ", " << Hex(c.y) << ")";
  }
  // pow(x, 1/2) is the correctly rounded square root, pow(x, -1) the correctly rounded
  // reciprocal and pow(x, 2) the rounded square: three exact oracles over a sweep.
  Sweep sweep(0x5A17);
  for (int i = 0; i < 20000; ++i) {
    const double x = std::fabs(sweep.AnyBits());
    if (!std::isfinite(x)) continue;
    ASSERT_PRED2(SameDouble, DM::Pow(x, 0.5), std::sqrt(x)) << Hex(x);
    ASSERT_PRED2(SameDouble, DM::Pow(x, -1), 1 / x) << Hex(x);
    ASSERT_PRED2(SameDouble, DM::Pow(x, 2), x * x) << Hex(x);
  }
}

const double kNaN = FromBits(0x7FF8000000000000ULL);
const double kInf = INFINITY;
const double kPi = 3.141592653589793;
const double kHalfPi = 1.5707963267948966;

// C99 Annex F F.10.4.4, case by case.
TEST(DoubleMath, PowFollowsAnnexFSpecialCases) {
  struct Case {
    double x, y, expected;
  };
  const Case cases[] = {
      {kNaN, 0.0, 1},      {kNaN, -0.0, 1},     {1, kNaN, 1},        {1, -kInf, 1},      {-1, kInf, 1},
      {-1, -kInf, 1},      {0.0, -3, kInf},     {-0.0, -3, -kInf},   {-0.0, -2, kInf},   {-0.0, -0.5, kInf},
      {0.0, -kInf, kInf},  {-0.0, 3, -0.0},     {0.0, 3, 0.0},       {-0.0, 2, 0.0},     {-0.0, 0.5, 0.0},
      {-0.0, kInf, 0.0},   {0.5, -kInf, kInf},  {-0.5, -kInf, kInf}, {2, -kInf, 0.0},    {-2, -kInf, 0.0},
      {0.5, kInf, 0.0},    {-0.5, kInf, 0.0},   {2, kInf, kInf},     {-2, kInf, kInf},   {-kInf, -3, -0.0},
      {-kInf, -2, 0.0},    {-kInf, -0.5, 0.0},  {-kInf, 3, -kInf},   {-kInf, 2, kInf},   {-kInf, 0.5, kInf},
      {kInf, -1, 0.0},     {kInf, 0.5, kInf},   {-1, 0x1p60, 1},     {-1, 3, -1},        {-8, 3, -512},
  };
  for (const Case& c : cases) {
    EXPECT_PRED2(SameDouble, DM::Pow(c.x, c.y), c.expected) << "pow(" << Hex(c.x) << ", " << Hex(c.y) << ")";
  }
  // A finite negative base with a non-integer exponent is invalid; NaN arguments pass through.
  EXPECT_EQ(Bits(DM::Pow(-8, 1.0 / 3)), 0x7FF8000000000000ULL);
  EXPECT_EQ(Bits(DM::Pow(-kInf, 0.5)), Bits(kInf));
  const double payload = FromBits(0xFFF8000000000123ULL);
  EXPECT_EQ(Bits(DM::Pow(payload, 2)), Bits(payload));
  EXPECT_EQ(Bits(DM::Pow(2, payload)), Bits(payload));
  EXPECT_EQ(Bits(DM::Pow(payload, FromBits(0x7FF8000000000456ULL))), Bits(payload));
}

TEST(DoubleMath, SpecialValuesOfTheUnaryFunctions) {
  struct Case {
    const char* function;
    double x, expected;
  };
  const Case cases[] = {
      {"exp", -0.0, 1},          {"exp", kInf, kInf},        {"exp", -kInf, 0.0},       {"exp", 1000, kInf},
      {"exp", -1000, 0.0},       {"log", 0.0, -kInf},        {"log", -0.0, -kInf},      {"log", kInf, kInf},
      {"log", 1, 0.0},           {"log2", 0x1p-1074, -1074}, {"log2", 0x1p1023, 1023},  {"log2", 1, 0.0},
      {"log10", 1e22, 22},       {"log10", 1000, 3},         {"log10", 1, 0.0},         {"log10", -0.0, -kInf},
      {"sin", -0.0, -0.0},       {"sin", 0x1p-1074, 0x1p-1074}, {"cos", -0.0, 1},       {"tan", -0.0, -0.0},
      {"asin", -0.0, -0.0},      {"asin", 1, kHalfPi},       {"asin", -1, -kHalfPi},    {"acos", 1, 0.0},
      {"acos", -1, kPi},         {"acos", 0.0, kHalfPi},     {"atan", -0.0, -0.0},      {"atan", kInf, kHalfPi},
      {"atan", -kInf, -kHalfPi}, {"sinh", -0.0, -0.0},       {"sinh", -kInf, -kInf},    {"sinh", 1000, kInf},
      {"cosh", -0.0, 1},         {"cosh", -kInf, kInf},      {"tanh", -0.0, -0.0},      {"tanh", kInf, 1},
      {"tanh", -kInf, -1},       {"tanh", -30, -1},
  };
  for (const Case& c : cases) {
    EXPECT_PRED2(SameDouble, Function(c.function).ours(c.x), c.expected) << c.function << "(" << Hex(c.x) << ")";
  }
  // Invalid operations give the one quiet NaN; a NaN argument comes back unchanged, whatever
  // its sign and payload (CPUs differ in the NaN their own arithmetic produces).
  const double invalid[][2] = {{-1, 0}, {-kInf, 0}, {kInf, 4}, {-kInf, 5}, {kInf, 6}, {2, 7}, {-1.5, 8}};
  const char* invalidFunctions[] = {"log", "log2", "sin", "cos", "tan", "asin", "acos"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(Bits(Function(invalidFunctions[i]).ours(invalid[i][0])), 0x7FF8000000000000ULL) << invalidFunctions[i];
  }
  EXPECT_EQ(Bits(DM::Log10(-2)), 0x7FF8000000000000ULL);
  for (const uint64_t nan : {0x7FF8000000000001ULL, 0xFFF8000000000000ULL, 0x7FF4000000000000ULL}) {
    for (const Unary& f : kUnary) EXPECT_EQ(Bits(f.ours(FromBits(nan))), nan) << f.name;
    EXPECT_EQ(Bits(DM::Sqrt(FromBits(nan))), nan);
    EXPECT_EQ(Bits(DM::Atan2(FromBits(nan), 1)), nan);
    EXPECT_EQ(Bits(DM::Atan2(1, FromBits(nan))), nan);
    EXPECT_EQ(Bits(DM::Fmod(FromBits(nan), 1)), nan);
  }
}

// C99 Annex F F.10.1.4, atan2's signed zeros and infinities.
TEST(DoubleMath, Atan2SpecialCases) {
  struct Case {
    double y, x, expected;
  };
  const Case cases[] = {
      {0.0, -0.0, kPi},      {-0.0, -0.0, -kPi},        {0.0, 0.0, 0.0},          {-0.0, 0.0, -0.0},
      {0.0, -1, kPi},        {-0.0, -1, -kPi},          {0.0, 1, 0.0},            {-0.0, 1, -0.0},
      {-1, 0.0, -kHalfPi},   {-1, -0.0, -kHalfPi},      {1, 0.0, kHalfPi},        {1, -0.0, kHalfPi},
      {1, -kInf, kPi},       {-1, -kInf, -kPi},         {1, kInf, 0.0},           {-1, kInf, -0.0},
      {kInf, 1, kHalfPi},    {-kInf, 1, -kHalfPi},      {kInf, -kInf, 2.356194490192345},
      {-kInf, -kInf, -2.356194490192345},              {kInf, kInf, 0.7853981633974483},
      {-kInf, kInf, -0.7853981633974483},
  };
  for (const Case& c : cases) {
    EXPECT_PRED2(SameDouble, DM::Atan2(c.y, c.x), c.expected) << "atan2(" << Hex(c.y) << ", " << Hex(c.x) << ")";
  }
}

// The exact operations give what every conforming C library gives: glibc is their oracle.
TEST(DoubleMath, ExactOperationsMatchTheCLibrary) {
  Sweep sweep(0xE7AC7);
  auto edge = [&](uint64_t i) {
    const double values[] = {0.0, -0.0, 0.5, -0.5, 1, -1, 1.5, -2.5, 0x1p52, 0x1p52 + 1, -0x1p53, 0x1p-1074,
                             -0x1p-1022, 0x1.fffffffffffffp+1023, kInf, -kInf, 4503599627370495.5, -0.49999999999999994};
    return values[i % (sizeof values / sizeof values[0])];
  };
  for (int i = 0; i < 50000; ++i) {
    const double x = i < 18 ? edge(static_cast<uint64_t>(i)) : i % 2 == 0 ? sweep.AnyBits() : sweep.Within(-1e6, 1e6);
    double y = i % 3 == 0 ? sweep.AnyBits() : sweep.Within(-100, 100);
    if (i % 7 == 0) y = edge(sweep.Next());
    ASSERT_PRED2(SameDouble, DM::Floor(x), std::floor(x)) << Hex(x);
    ASSERT_PRED2(SameDouble, DM::Ceil(x), std::ceil(x)) << Hex(x);
    ASSERT_PRED2(SameDouble, DM::Sqrt(x), std::sqrt(x)) << Hex(x);
    ASSERT_PRED2(SameDouble, DM::Fmod(x, y), std::fmod(x, y)) << Hex(x) << " " << Hex(y);
    int ours = 7, theirs = 7;
    ASSERT_PRED2(SameDouble, DM::Frexp(x, &ours), std::frexp(x, &theirs)) << Hex(x);
    if (std::isfinite(x)) {
      ASSERT_EQ(ours, theirs) << Hex(x);
    }
    const int n = static_cast<int>(sweep.Next() % 4400) - 2200;
    ASSERT_PRED2(SameDouble, DM::Ldexp(x, n), std::ldexp(x, n)) << Hex(x) << " " << n;
  }
  // Sign bits exactly, which SameDouble checks: floor(-0) = -0, ceil(-0.5) = -0, fmod(-3, 3) = -0.
  EXPECT_EQ(Bits(DM::Ceil(-0.5)), Bits(-0.0));
  EXPECT_EQ(Bits(DM::Fmod(-3, 3)), Bits(-0.0));
  EXPECT_EQ(Bits(DM::Fmod(1, 0.0)), 0x7FF8000000000000ULL);
  EXPECT_EQ(Bits(DM::Fmod(kInf, 1)), 0x7FF8000000000000ULL);
  EXPECT_EQ(Bits(DM::Sqrt(-1)), 0x7FF8000000000000ULL);
  EXPECT_EQ(Bits(DM::Ldexp(0x1.8p-1073, -1)), Bits(0x1p-1073));  // 1.5 quanta: to even
  EXPECT_EQ(Bits(DM::Ldexp(1, 1024)), Bits(kInf));
}

// Each fast kernel's measured error against a 300-bit reference stays at least 2^6 below the
// bound its rounding test assumes.
class KernelError {
 public:
  KernelError() {
    mpfr_inits2(300, exact_, value_, difference_, static_cast<mpfr_ptr>(nullptr));
  }
  ~KernelError() { mpfr_clears(exact_, value_, difference_, static_cast<mpfr_ptr>(nullptr)); }
  KernelError(const KernelError&) = delete;
  KernelError& operator=(const KernelError&) = delete;

  // log2 of |(hi + lo) - exact| / |exact|, where exact is set by the caller.
  double Against(Detail::DD v) {
    mpfr_set_d(value_, v.hi, MPFR_RNDN);
    mpfr_add_d(value_, value_, v.lo, MPFR_RNDN);
    mpfr_sub(difference_, value_, exact_, MPFR_RNDN);
    mpfr_div(difference_, difference_, exact_, MPFR_RNDN);
    mpfr_abs(difference_, difference_, MPFR_RNDN);
    if (mpfr_zero_p(difference_)) return -1000;
    long exponent;
    const double mantissa = mpfr_get_d_2exp(&exponent, difference_, MPFR_RNDN);
    return static_cast<double>(exponent) + std::log2(mantissa);
  }
  mpfr_ptr Exact() { return exact_; }

 private:
  mpfr_t exact_, value_, difference_;
};

TEST(DoubleMathKernels, ErrorsStayWellInsideTheirBounds) {
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  KernelError error;
  Sweep sweep(0xE2202);
  double worst[9] = {-1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000, -1000};
  for (int i = 0; i < 20000; ++i) {
    // e^t, t across the range the callers use.
    const double t = (sweep.Unit() - 0.5) * 1490;
    int scale;
    const Detail::DD e = Detail::ExpCore(Detail::DD{t, 0}, scale);
    mpfr_set_d(error.Exact(), t, MPFR_RNDN);
    mpfr_exp(error.Exact(), error.Exact(), MPFR_RNDN);
    mpfr_div_2si(error.Exact(), error.Exact(), scale, MPFR_RNDN);
    worst[0] = std::max(worst[0], error.Against(e));
    int quickScale;
    const Detail::DD quick = Detail::QuickExp(Detail::DD{t, 0}, quickScale);
    mpfr_mul_2si(error.Exact(), error.Exact(), scale - quickScale, MPFR_RNDN);
    worst[5] = std::max(worst[5], error.Against(quick));
    // log x over every positive double and near 1.
    double x = std::fabs(sweep.AnyBits());
    if (i % 3 == 0) x = 1 + (sweep.Unit() - 0.5) * 0x1p-6;
    if (std::isfinite(x) && x != 0 && x != 1) {
      mpfr_set_d(error.Exact(), x, MPFR_RNDN);
      mpfr_log(error.Exact(), error.Exact(), MPFR_RNDN);
      worst[1] = std::max(worst[1], error.Against(Detail::LogCore(x)));
      worst[6] = std::max(worst[6], error.Against(Detail::QuickLog(x)));
    }
    // sin and cos after the reduction, for ordinary and huge arguments.
    double a = i % 2 == 0 ? sweep.Within(0, 100) : std::fabs(sweep.AnyBits());
    if (std::isfinite(a) && a > 0x1p-20) {
      Detail::DD r, s, c;
      const int quadrant = Detail::ReduceFast(a, r);
      Detail::SinCosCore(r, s, c);
      Detail::DD sine = (quadrant & 1) != 0 ? c : s;
      if ((quadrant & 2) != 0) sine = Detail::Neg(sine);
      mpfr_set_d(error.Exact(), a, MPFR_RNDN);
      mpfr_sin(error.Exact(), error.Exact(), MPFR_RNDN);
      worst[2] = std::max(worst[2], error.Against(sine));
      Detail::QuickSinCos(r, s, c);
      sine = (quadrant & 1) != 0 ? c : s;
      if ((quadrant & 2) != 0) sine = Detail::Neg(sine);
      worst[7] = std::max(worst[7], error.Against(sine));
    }
    // atan(y / x) for ratios over the range the callers pass.
    const double y = sweep.Unit() + 0x1p-60;
    const double xr = std::ldexp(sweep.Unit() + 0x1p-60, static_cast<int>(sweep.Next() % 200) - 100);
    mpfr_set_d(error.Exact(), y, MPFR_RNDN);
    mpfr_t other;
    mpfr_init2(other, 300);
    mpfr_set_d(other, xr, MPFR_RNDN);
    mpfr_atan2(error.Exact(), error.Exact(), other, MPFR_RNDN);
    mpfr_clear(other);
    worst[3] = std::max(worst[3], error.Against(Detail::AtanOfRatioCore(Detail::DD{y, 0}, Detail::DD{xr, 0})));
    worst[8] = std::max(worst[8], error.Against(Detail::QuickAtanOfRatio(Detail::DD{y, 0}, Detail::DD{xr, 0})));
    // sinh a for small a.
    const double s = sweep.Unit() * 0.25;
    if (s > 0) {
      mpfr_set_d(error.Exact(), s, MPFR_RNDN);
      mpfr_sinh(error.Exact(), error.Exact(), MPFR_RNDN);
      worst[4] = std::max(worst[4], error.Against(Detail::SinhSmall(s)));
    }
  }
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  const char* names[] = {"ExpCore", "LogCore", "ReduceFast + SinCosCore", "AtanOfRatioCore", "SinhSmall",
                         "QuickExp", "QuickLog", "ReduceFast + QuickSinCos", "QuickAtanOfRatio"};
  const int bounds[] = {Detail::kExpBits, Detail::kLogBits, Detail::kTrigBits, Detail::kAtanBits,
                        Detail::kHyperbolicBits, Detail::kQuickBits, Detail::kQuickBits, Detail::kQuickBits,
                        Detail::kQuickBits};
  for (int k = 0; k < 9; ++k) {
    // The quick kernels' bounds have three bits of margin over their analysis, the others eight.
    EXPECT_LT(worst[k], -(bounds[k] + (k < 5 ? 6 : 2))) << names[k] << ": worst relative error 2^" << worst[k];
  }
}

// The multiprecision evaluations that back up the fast paths, on their own.
TEST(DoubleMath, AccurateEvaluationsAreCorrectlyRounded) {
  Mpfr53 mpfr;
  Sweep sweep(0xACC);
  // Each over its domain: the trivial ranges (overflow, the ones settled without evaluation)
  // are the callers'. wide: the argument may have any magnitude.
  struct Accurate {
    const char* name;
    double (*accurate)(double);
    double low, high;
    bool wide;
  };
  const Accurate accurate[] = {
      {"exp", Detail::AccurateExp, -745, 709.7, false},    {"log", Detail::AccurateLog, 0, 1e300, true},
      {"log2", Detail::AccurateLog2, 0, 1e10, true},       {"log10", Detail::AccurateLog10, 0, 1e10, true},
      {"sin", Detail::AccurateSin, -1e3, 1e3, true},       {"cos", Detail::AccurateCos, -1e3, 1e3, true},
      {"tan", Detail::AccurateTan, -1e3, 1e3, true},       {"asin", Detail::AccurateAsin, -0.999, 0.999, false},
      {"acos", Detail::AccurateAcos, -0.999, 0.999, false}, {"sinh", Detail::AccurateSinh, -710, 710, false},
      {"cosh", Detail::AccurateCosh, -710, 710, false},    {"tanh", Detail::AccurateTanh, -20, 20, false},
  };
  for (const Accurate& a : accurate) {
    const Unary& f = Function(a.name);
    for (int i = 0; i < 150; ++i) {
      double x = sweep.Within(a.low, a.high);
      if (a.wide && i % 5 == 0) x = std::ldexp(1 + sweep.Unit(), 1000 - static_cast<int>(sweep.Next() % 2000));
      if (a.low >= 0) x = std::fabs(x);
      if (!std::isfinite(x) || x == 0 || (!a.wide && (x < a.low || x > a.high))) continue;
      ASSERT_PRED2(SameDouble, a.accurate(x), mpfr(f.reference, x)) << a.name << "(" << Hex(x) << ")";
    }
  }
  for (int i = 0; i < 300; ++i) {
    const double y = sweep.Within(-10, 10);
    const double x = sweep.Within(-10, 10);
    if (y != 0 && x != 0) {
      ASSERT_PRED2(SameDouble, Detail::AccurateAtan2(y, x), mpfr(MpfrAtan2, y, x)) << Hex(y) << " " << Hex(x);
    }
    const double base = sweep.Within(0, 30);
    const double exponent = sweep.Within(-30, 30);
    if (base > 0 && base != 1 && std::fabs(exponent * std::log(base)) < 700) {
      ASSERT_PRED2(SameDouble, Detail::AccuratePow(base, exponent), mpfr(MpfrPow, base, exponent)) << Hex(base) << " " << Hex(exponent);
    }
  }
}

// The constants the reductions rest on, accurate beyond the largest evaluation (24 limbs) and
// its slack.
TEST(DoubleMath, ConstantsMatchTheReference) {
  mpfr_t reference, ours;
  const int bits = 64 * Detail::kConstantLimbs;
  const long needed = 64 * 24 + 64;
  mpfr_inits2(bits + 64, reference, ours, static_cast<mpfr_ptr>(nullptr));
  auto check = [&](const Detail::BigFloat& value, const char* name) {
    mpfr_set_ui(ours, 0, MPFR_RNDN);
    for (int i = 0; i < value.limbs; ++i) {
      mpfr_mul_2ui(ours, ours, 64, MPFR_RNDN);
      mpfr_t limb;
      mpfr_init2(limb, 64);
      mpfr_set_ui_2exp(limb, static_cast<unsigned long>(value.m[i]), 0, MPFR_RNDN);
      mpfr_add(ours, ours, limb, MPFR_RNDN);
      mpfr_clear(limb);
    }
    mpfr_mul_2si(ours, ours, value.exponent - 64 * value.limbs, MPFR_RNDN);
    mpfr_sub(ours, ours, reference, MPFR_RNDN);
    mpfr_div(ours, ours, reference, MPFR_RNDN);
    EXPECT_TRUE(mpfr_zero_p(ours) || mpfr_get_exp(ours) < -needed) << name << ": relative error 2^" << mpfr_get_exp(ours);
  };
  mpfr_const_pi(reference, MPFR_RNDN);
  check(Detail::Pi(), "pi");
  mpfr_const_log2(reference, MPFR_RNDN);
  check(Detail::Ln2(), "ln 2");
  mpfr_set_ui(reference, 10, MPFR_RNDN);
  mpfr_log(reference, reference, MPFR_RNDN);
  check(Detail::Ln10(), "ln 10");
  mpfr_clears(reference, ours, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
