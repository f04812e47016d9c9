// The elementary functions: special values, the ranges with a known rounded result, then the
// fast double-double kernel with its rounding test, and the accurate evaluation when the test
// fails. A fast path only runs where its result lies well inside the normal range (there the
// rounding of the unscaled kernel result, then an exact scaling, is the rounding of the result).

#include "math/Double/Accurate.h"
#include "math/Double/DoubleMath.h"
#include "math/Double/Kernels.h"

namespace VORN::Engine::Common::DoubleMath {

using namespace Detail;

namespace {

constexpr double kPiOver4Rounded = 0.7853981633974483;
constexpr double kThreePiOver4Rounded = 2.356194490192345;

// The double nearest to v * 2^scale when every value within the kernel's bound rounds the same.
bool RoundScaled(DD v, int bits, int scale, double& out) {
  if (!RoundsUniquely(v, bits, out)) return false;
  out = ScaleNormal(out, scale);
  return true;
}

double Negated(double x, bool negate) { return negate ? -x : x; }

// sin x (or cos x) from the reduced argument r of x = k pi/2 + r by one of the sine-cosine
// kernels, rounded when the kernel's bound settles the rounding. cos x is sin(x + pi/2): one
// quadrant on.
bool SineOrCosine(DD r, int quadrant, bool negative, bool cosine, void (*kernel)(DD, DD&, DD&), int bits,
                  double& out) {
  DD sine, cos;
  kernel(r, sine, cos);
  quadrant = (quadrant + (cosine ? 1 : 0)) & 3;
  DD v = (quadrant & 1) != 0 ? cos : sine;
  if ((quadrant & 2) != 0) v = Neg(v);
  if (negative) v = Neg(v);
  return RoundsUniquely(v, bits, out);
}

// The angle of (x, y) from the angle a in [0, pi/2] of (|x|, |y|): pi - a left of the axis,
// negated below it.
DD Angle(DD a, bool negativeY, bool negativeX) {
  if (negativeX) a = Sub(PiDD(), a);
  return negativeY ? Neg(a) : a;
}

// sqrt(1 - a^2) for 0 <= a < 1, with 1 - a^2 exact through a Dekker square.
DD RootOfOneMinusSquare(double a) {
  const DD square = TwoProd(a, a);
  return Sqrt(Add(TwoSum(1.0, -square.hi), -square.lo));
}

// tan x from sin r and cos r (the kernels' error doubles in the quotient).
DD TangentOf(DD sine, DD cosine, int quadrant, bool negative) {
  const DD v = (quadrant & 1) != 0 ? Neg(Div(cosine, sine)) : Div(sine, cosine);
  return negative ? Neg(v) : v;
}

// The special values every logarithm shares: NaN, negative, zero and infinity. Returns true
// and sets out when x is one of them.
bool LogarithmSpecial(double x, double& out) {
  if (IsNaN(x)) {
    out = x;
  } else if (x < 0) {
    out = InvalidResult();
  } else if (x == 0) {
    out = Infinity(true);
  } else if (IsInf(x)) {
    out = x;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// ---- Exponentials and logarithms ----

double Exp(double x) {
  if (IsNaN(x)) return x;
  if (x > 709.79) return Infinity(false);  // e^x above the largest double by more than half an ulp
  if (x < -745.14) return 0.0;             // e^x below 2^-1075: rounds to zero
  if (Abs(x) < 0x1p-54) return 1.0;        // 1 + x is nearer to 1 than to either neighbour
  if (x > 709.7 || x < -708.3) return AccurateExp(x);
  int scale;
  double out;
  const DD quick = QuickExp(DD{x, 0}, scale);  // scale is set here, before it is read
  if (RoundScaled(quick, kQuickBits, scale, out)) return out;
  const DD v = ExpCore(DD{x, 0}, scale);
  if (RoundScaled(v, kExpBits, scale, out)) return out;
  return AccurateExp(x);
}

double Log(double x) {
  double out;
  if (LogarithmSpecial(x, out)) return out;
  if (x == 1) return 0.0;
  if (RoundsUniquely(QuickLog(x), kQuickBits, out)) return out;
  if (RoundsUniquely(LogCore(x), kLogBits, out)) return out;
  return AccurateLog(x);
}

double Log2(double x) {
  double out;
  if (LogarithmSpecial(x, out)) return out;
  uint64_t mantissa;
  int exponent;
  Decompose(x, mantissa, exponent);
  if ((mantissa & (mantissa - 1)) == 0) return Exponent(x);  // a power of two
  if (RoundsUniquely(Mul(QuickLog(x), InverseLn2DD()), kQuickBits, out)) return out;
  if (RoundsUniquely(Mul(LogCore(x), InverseLn2DD()), kLogBits, out)) return out;
  return AccurateLog2(x);
}

double Log10(double x) {
  double out;
  if (LogarithmSpecial(x, out)) return out;
  // The exact powers of ten among doubles.
  if (x >= 1 && x <= 1e22 && Floor(x) == x) {
    double power = 1;
    for (int n = 0; n <= 22; ++n, power *= 10) {
      if (x == power) return n;
    }
  }
  if (RoundsUniquely(Mul(QuickLog(x), InverseLn10DD()), kQuickBits, out)) return out;
  if (RoundsUniquely(Mul(LogCore(x), InverseLn10DD()), kLogBits, out)) return out;
  return AccurateLog10(x);
}

// ---- Trigonometric functions ----

double Sin(double x) {
  if (IsNaN(x)) return x;
  if (IsInf(x)) return InvalidResult();
  if (Abs(x) < 0x1p-26) return x;  // x - x^3/6 rounds to x
  DD r;
  const int quadrant = ReduceFast(Abs(x), r);
  double out;
  if (SineOrCosine(r, quadrant, SignBit(x), false, QuickSinCos, kQuickBits, out)) return out;
  if (SineOrCosine(r, quadrant, SignBit(x), false, SinCosCore, kTrigBits, out)) return out;
  return AccurateSin(x);
}

double Cos(double x) {
  if (IsNaN(x)) return x;
  if (IsInf(x)) return InvalidResult();
  if (Abs(x) < 0x1p-27) return 1.0;  // 1 - x^2/2 rounds to 1
  DD r;
  const int quadrant = ReduceFast(Abs(x), r);
  double out;
  if (SineOrCosine(r, quadrant, false, true, QuickSinCos, kQuickBits, out)) return out;
  if (SineOrCosine(r, quadrant, false, true, SinCosCore, kTrigBits, out)) return out;
  return AccurateCos(x);
}

double Tan(double x) {
  if (IsNaN(x)) return x;
  if (IsInf(x)) return InvalidResult();
  if (Abs(x) < 0x1p-27) return x;  // x + x^3/3 rounds to x
  DD r, sine, cosine;
  const int quadrant = ReduceFast(Abs(x), r);
  double out;
  QuickSinCos(r, sine, cosine);
  if (RoundsUniquely(TangentOf(sine, cosine, quadrant, SignBit(x)), kQuickBits - 1, out)) return out;
  SinCosCore(r, sine, cosine);
  if (RoundsUniquely(TangentOf(sine, cosine, quadrant, SignBit(x)), kTanBits, out)) return out;
  return AccurateTan(x);
}

double Atan(double x) { return Atan2(x, 1.0); }

double Atan2(double y, double x) {
  if (IsNaN(y)) return y;
  if (IsNaN(x)) return x;
  if (y == 0) return SignBit(x) ? CopySign(kPiRounded, y) : y;
  if (x == 0) return CopySign(kPiOver2Rounded, y);
  if (IsInf(y)) {
    if (IsInf(x)) return CopySign(x > 0 ? kPiOver4Rounded : kThreePiOver4Rounded, y);
    return CopySign(kPiOver2Rounded, y);
  }
  if (IsInf(x)) return x > 0 ? Zero(SignBit(y)) : CopySign(kPiRounded, y);
  const int ey = Exponent(y);
  const int ex = Exponent(x);
  if (ey - ex > 1000 || ey - ex < -1000) return AccurateAtan2(y, x);
  // Scaled so that the larger lies in [1, 2) and the smaller stays normal.
  const int top = ey > ex ? ey : ex;
  const DD ys{ScaleNormal(Abs(y), -top), 0};
  const DD xs{ScaleNormal(Abs(x), -top), 0};
  double out;
  if (RoundsUniquely(Angle(QuickAtanOfRatio(ys, xs), SignBit(y), SignBit(x)), kQuickBits - 1, out)) return out;
  if (RoundsUniquely(Angle(AtanOfRatioCore(ys, xs), SignBit(y), SignBit(x)), kAtanBits, out)) return out;
  return AccurateAtan2(y, x);
}

double Asin(double x) {
  if (IsNaN(x)) return x;
  const double a = Abs(x);
  if (a > 1) return InvalidResult();
  if (a < 0x1p-26) return x;  // x + x^3/6 rounds to x
  if (a == 1) return CopySign(kPiOver2Rounded, x);
  // asin x = atan(x / sqrt(1 - x^2)); 1 - x^2 exactly through TwoProd.
  const DD root = RootOfOneMinusSquare(a);
  double out;
  if (RoundsUniquely(Angle(QuickAtanOfRatio(DD{a, 0}, root), SignBit(x), false), kQuickBits - 1, out)) return out;
  if (RoundsUniquely(Angle(AtanOfRatioCore(DD{a, 0}, root), SignBit(x), false), kAtanBits, out)) return out;
  return AccurateAsin(x);
}

double Acos(double x) {
  if (IsNaN(x)) return x;
  const double a = Abs(x);
  if (a > 1) return InvalidResult();
  if (x == 1) return 0.0;
  if (x == -1) return kPiRounded;
  if (a < 0x1p-57) return kPiOver2Rounded;  // pi/2 - x rounds to the nearest of pi/2
  const DD root = RootOfOneMinusSquare(a);
  double out;
  if (RoundsUniquely(Angle(QuickAtanOfRatio(root, DD{a, 0}), false, SignBit(x)), kQuickBits - 1, out)) return out;
  if (RoundsUniquely(Angle(AtanOfRatioCore(root, DD{a, 0}), false, SignBit(x)), kAtanBits, out)) return out;
  return AccurateAcos(x);
}

// ---- Hyperbolic functions ----

namespace {

// (e^a +- e^-a) * 2^-m from e^a = w 2^m: w +- 2^-2m / w (sign 1 or -1); the second term is
// dropped where it is below 2^-200 of the first.
DD ExpDifference(DD w, int m, int sign) {
  if (2 * m > 200) return w;
  const DD inverse = Scale(Div(DD{1, 0}, w), PowerOfTwo(-2 * m));
  return sign > 0 ? Add(w, inverse) : Sub(w, inverse);
}

// tanh a = (e^2a - 1) / (e^2a + 1) from e^2a = e 2^m.
DD TanhOfExp(DD e, int m) {
  const DD scaled = Scale(e, PowerOfTwo(m));
  return Div(Add(scaled, -1.0), Add(scaled, 1.0));
}

}  // namespace

double Sinh(double x) {
  if (IsNaN(x) || IsInf(x)) return x;
  const double a = Abs(x);
  if (a < 0x1p-26) return x;  // x + x^3/6 rounds to x
  if (a > 710.48) return Infinity(SignBit(x));
  if (a > 709) return AccurateSinh(x);
  double out;
  if (a < 0.25) {
    if (RoundsUniquely(SinhSmall(a), kHyperbolicBits, out)) return Negated(out, SignBit(x));
    return AccurateSinh(x);
  }
  // (e^a - e^-a) / 2 with e^a = w 2^m: w - 2^-2m / w, scaled by 2^(m-1); the second term is
  // dropped where it is below 2^-200 of the first.
  int m;
  const DD quick = QuickExp(DD{a, 0}, m);
  if (RoundScaled(ExpDifference(quick, m, -1), kQuickBits - 2, m - 1, out)) return Negated(out, SignBit(x));
  const DD w = ExpCore(DD{a, 0}, m);
  if (RoundScaled(ExpDifference(w, m, -1), kHyperbolicBits, m - 1, out)) return Negated(out, SignBit(x));
  return AccurateSinh(x);
}

double Cosh(double x) {
  if (IsNaN(x)) return x;
  const double a = Abs(x);
  if (a < 0x1p-26) return 1.0;  // 1 + x^2/2 rounds to 1
  if (a > 710.48) return Infinity(false);
  if (a > 709) return AccurateCosh(x);
  int m;
  double out;
  const DD quick = QuickExp(DD{a, 0}, m);
  if (RoundScaled(ExpDifference(quick, m, 1), kQuickBits - 1, m - 1, out)) return out;
  const DD w = ExpCore(DD{a, 0}, m);
  if (RoundScaled(ExpDifference(w, m, 1), kHyperbolicBits, m - 1, out)) return out;
  return AccurateCosh(x);
}

double Tanh(double x) {
  if (IsNaN(x)) return x;
  const double a = Abs(x);
  if (a > 20) return CopySign(1.0, x);  // 1 - tanh a < 2^-56: rounds to 1
  if (a < 0x1p-27) return x;            // x - x^3/3 rounds to x
  DD v;
  if (a < 0.25) {
    const DD s = SinhSmall(a);
    v = Div(s, Sqrt(Add(Mul(s, s), 1.0)));
  } else {
    int m;
    double out;
    const DD quick = QuickExp(DD{2 * a, 0}, m);  // e^(2a) = quick * 2^m, m <= 58
    if (RoundsUniquely(TanhOfExp(quick, m), kQuickBits - 2, out)) return Negated(out, SignBit(x));
    v = TanhOfExp(ExpCore(DD{2 * a, 0}, m), m);
  }
  double out;
  if (RoundsUniquely(v, kHyperbolicBits, out)) return Negated(out, SignBit(x));
  return AccurateTanh(x);
}

}  // namespace VORN::Engine::Common::DoubleMath
