#pragma once
// The multiprecision side of the double functions: the constants (pi, ln 2, ln 10 and the bits
// of 2/pi), the kernels that evaluate each function in BigFloat arithmetic, and the accurate
// evaluations that the fast double-double paths fall back on.
//
// An accurate evaluation runs Ziv's loop: evaluate at 6 limbs (384 bits), and when the result's
// error bound still straddles a rounding boundary, again at 12 and then 24 limbs. Each kernel's
// relative error at n limbs stays below 2^-(64n - 64) (pow: 2^-(64n - 96)): every kernel
// works with controlled cancellation and at most a few hundred truncating operations, each
// worth one unit of the last limb, so 64 bits of slack cover them with a wide margin. The
// functions have no exact results besides the trivial ones that the callers treat first (a
// nonzero double's exponential, logarithm, sine and so on are transcendental), and the hardest
// cases known need about 2^-120, so the loop ends at 6 limbs in practice.

#include <cstdint>

#include "math/Double/BigFloat.h"

namespace VORN::Engine::Common::DoubleMath::Detail {

// Precision of the cached constants (enough for the largest evaluation plus guard limbs).
inline constexpr int kConstantLimbs = 28;

const BigFloat& Pi();
const BigFloat& Ln2();
const BigFloat& Ln10();

// e^x for |x| below 2^20.
BigFloat ExpKernel(const BigFloat& x, int limbs);
// log(x) for x > 0.
BigFloat LogKernel(const BigFloat& x, int limbs);
// atan(z) for z in [0, 1].
BigFloat AtanKernel(BigFloat z, int limbs);
// The angle of the point (x, y) with x, y >= 0 not both zero: atan(y / x) in [0, pi/2].
BigFloat AtanOfRatio(const BigFloat& y, const BigFloat& x, int limbs);
// sin(r) and cos(r) for |r| <= 1.
void SinCosKernel(const BigFloat& r, int limbs, BigFloat& sine, BigFloat& cosine);

// Reduces x > 0 (finite): x = k * pi/2 + r with |r| <= pi/4; returns k mod 4 and sets r with a
// relative error below 2^-(64 * limbs + 32) (the reduction uses as many bits of 2/pi as the
// magnitude of x needs, so the result is exact to that precision for every double).
int ReduceHalfPi(double x, int limbs, BigFloat& r);

// Correctly rounded results by multiprecision evaluation. The arguments are finite and outside
// the trivial ranges that the fast paths settle (no zeros, no exact cases).
double AccurateExp(double x);
double AccurateLog(double x);
double AccurateLog2(double x);
double AccurateLog10(double x);
double AccurateSin(double x);
double AccurateCos(double x);
double AccurateTan(double x);
double AccurateAtan2(double y, double x);
double AccurateAsin(double x);  // |x| < 1
double AccurateAcos(double x);  // |x| < 1
double AccurateSinh(double x);
double AccurateCosh(double x);
double AccurateTanh(double x);
double AccuratePow(double x, double y);  // x > 0; x^y neither exact nor a rounding midpoint

}  // namespace VORN::Engine::Common::DoubleMath::Detail
