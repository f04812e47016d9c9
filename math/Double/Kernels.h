#pragma once
// The fast kernels of the double functions and the error bounds that the functions' rounding
// tests use: quick kernels of about 2^-67 in plain doubles with their leading terms exact, and
// double-double kernels of about 2^-96, each bound proven by the analysis in Kernels.cpp with a
// margin of three (quick) or eight bits (double-double) over it; the tests measure every kernel
// against a 300-bit reference and check the margin. A function tries the quick kernel, then the
// double-double one, then the accurate multiprecision evaluation: a margin costs only a few
// more fallbacks (one call in about 2^10 leaves the quick kernel, one in 2^30 the
// double-double one).

#include "math/Double/DoubleDouble.h"

namespace VORN::Engine::Common::DoubleMath::Detail {

// Relative error bounds (as powers of two) of the quick kernels, tried first.
inline constexpr int kQuickBits = 64;
// Relative error bounds (as powers of two) of the double-double kernels.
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

// The quick kernels: the same results as ExpCore, LogCore, SinCosCore and AtanOfRatioCore
// with relative errors below about 2^-67 (e^t's plus t's own error), at a third of the cost.
DD QuickExp(DD t, int& scale);
DD QuickLog(double x);
void QuickSinCos(DD r, DD& sine, DD& cosine);
DD QuickAtanOfRatio(DD y, DD x);

inline constexpr double kPiOver2Rounded = 1.5707963267948966;  // pi/2 rounded to nearest
inline constexpr double kPiRounded = 3.141592653589793;        // pi rounded to nearest

// pi/2 and pi in double-double.
DD HalfPiDD();
DD PiDD();
// 1 / ln 2 and 1 / ln 10 in double-double.
DD InverseLn2DD();
DD InverseLn10DD();

}  // namespace VORN::Engine::Common::DoubleMath::Detail
