#pragma once
// The fast double-double kernels of the double functions and the error bounds that the
// functions' rounding tests use. Each kernel's relative error is proven below about 2^-96 by
// the analysis in Kernels.cpp; the bounds below leave a margin of eight bits or more over it
// (the tests measure the kernels against a 200-bit reference and check the margin). A
// rounding test that fails sends the argument to the accurate multiprecision evaluation, so a
// margin costs only a few more such evaluations (about one in 2^30 calls at 2^-86).

#include "math/Double/DoubleDouble.h"

namespace VORN::Engine::Common::DoubleMath::Detail {

// Relative error bounds (as powers of two) of the fast paths.
inline constexpr int kExpBits = 86;
inline constexpr int kLogBits = 86;
inline constexpr int kPowBits = 78;  // exp of y log x: log's error grows with |y log x| <= 746
inline constexpr int kTrigBits = 86;
inline constexpr int kTanBits = 84;
inline constexpr int kAtanBits = 86;
inline constexpr int kHyperbolicBits = 84;

// e^t = result * 2^scale for |t.hi| <= 746, result in [0.7, 1.5). Relative error below 2^-96
// plus the error of t itself (absolute in t, relative in the result).
DD ExpCore(DD t, int& scale);
// log(x) for finite x > 0 (subnormals included). Relative error below 2^-96.
DD LogCore(double x);
// x = k * pi/2 + r with |r| <= pi/4 (plus a rounding); returns k mod 4. r's relative error is
// below 2^-100 for every finite x.
int ReduceFast(double x, DD& r);
// sin r and cos r for |r| <= pi/4 + 2^-40, relative errors below 2^-98.
void SinCosCore(DD r, DD& sine, DD& cosine);
// The angle of (x, y) for x, y > 0 (normal double-doubles with y/x in the normal range), in
// (0, pi/2): atan(y / x), relative error below 2^-98.
DD AtanOfRatioCore(DD y, DD x);
// sinh a for 0 <= a < 0.25, relative error below 2^-100.
DD SinhSmall(double a);

inline constexpr double kPiOver2Rounded = 1.5707963267948966;  // pi/2 rounded to nearest
inline constexpr double kPiRounded = 3.141592653589793;        // pi rounded to nearest

// pi/2 and pi in double-double.
DD HalfPiDD();
DD PiDD();
// 1 / ln 2 and 1 / ln 10 in double-double.
DD InverseLn2DD();
DD InverseLn10DD();

}  // namespace VORN::Engine::Common::DoubleMath::Detail
