// The exact operations: integer arithmetic on the bit fields, no rounding except where the
// result is subnormal (Ldexp).

#include "math/Double/Bits.h"
#include "math/Double/DoubleMath.h"

namespace VORN::Engine::Common::DoubleMath {

using namespace Detail;

namespace {

// x with its fraction bits cleared (toward zero), for finite |x| below 2^52.
double Truncate(double x) {
  const uint64_t bits = ToBits(x);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  if (exponent < 0) return Zero(SignBit(x));
  return FromBits(bits & ~(kMantissaMask >> exponent));
}

}  // namespace

double Floor(double x) {
  if (!IsFinite(x) || Abs(x) >= 0x1p52) return x;  // NaN, infinities and integers stay
  const double t = Truncate(x);
  if (x < 0 && t != x) return t - 1;  // exact: integers below 2^52
  return t == 0 ? Zero(SignBit(x) && x == 0) : t;
}

double Ceil(double x) {
  if (!IsFinite(x) || Abs(x) >= 0x1p52) return x;
  const double t = Truncate(x);
  if (x > 0 && t != x) return t + 1;
  return t == 0 ? Zero(SignBit(x)) : t;
}

double Fmod(double x, double y) {
  if (IsNaN(x)) return x;
  if (IsNaN(y)) return y;
  if (IsInf(x) || y == 0) return InvalidResult();
  if (IsInf(y) || x == 0 || Abs(x) < Abs(y)) return x;
  uint64_t mx, my;
  int ex, ey;
  Decompose(x, mx, ex);
  Decompose(y, my, ey);
  // |x| = (mx 2^(ex - ey)) 2^ey with ex >= ey (|x| >= |y|): reduce mx modulo my, then shift in
  // the exponent difference a chunk at a time, reducing after each.
  uint64_t r = mx % my;
  for (int distance = ex - ey; distance > 0 && r != 0;) {
    const int step = distance < 64 ? distance : 64;
    r = static_cast<uint64_t>((static_cast<unsigned __int128>(r) << step) % my);
    distance -= step;
  }
  return RoundInteger(SignBit(x), r, ey, false);  // r < my: exact (or a signed zero)
}

double Frexp(double x, int* exponent) {
  *exponent = 0;
  if (!IsFinite(x) || x == 0) return x;
  int scale = 0;
  if (Abs(x) < 0x1p-1022) {
    x *= 0x1p54;  // exact
    scale = -54;
  }
  const uint64_t bits = ToBits(x);
  *exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1022 + scale;
  return FromBits((bits & ~kExponentMask) | (1022ULL << 52));
}

double Ldexp(double x, int n) {
  if (!IsFinite(x) || x == 0) return x;
  uint64_t mantissa;
  int exponent;
  Decompose(x, mantissa, exponent);
  return RoundInteger(SignBit(x), mantissa, static_cast<int64_t>(exponent) + n, false);
}

double Sqrt(double x) {
  if (IsNaN(x) || x == 0) return x;  // sqrt(-0) is -0
  if (x < 0) return InvalidResult();
  return __builtin_sqrt(x);  // IEEE 754's correctly rounded square root, an exact operation
}

}  // namespace VORN::Engine::Common::DoubleMath
