// pow: C99 Annex F's special cases, then the exact powers (results that are doubles, or exactly
// halfway between two, where Ziv's loop could never settle the rounding), then e^(y log x).

#include <bit>

#include "math/Double/Accurate.h"
#include "math/Double/DoubleMath.h"
#include "math/Double/Kernels.h"

namespace VORN::Engine::Common::DoubleMath {

using namespace Detail;

namespace {

using U128 = unsigned __int128;

bool IsInteger(double y) { return Floor(y) == y; }  // y finite

bool IsOddInteger(double y) {
  if (Abs(y) >= 0x1p53 || !IsInteger(y)) return false;  // from 2^53 on every double is even
  return (static_cast<int64_t>(y) & 1) != 0;
}

// (m 2^e)^n for odd m and an integer n != 0 (a double, possibly huge): when the power is a
// dyadic rational whose odd part fits in 128 bits it is known exactly, and its rounding is
// returned. Otherwise (an odd part beyond 128 bits, or 1/m^n, which is not dyadic) the power is
// neither a double nor halfway between two, and false is returned.
bool ExactIntegerPower(uint64_t m, int64_t e, double n, double& out) {
  if (m == 1) {
    // 2^(e n): beyond 2^2000 either way the result is infinity or zero.
    if (Abs(n) > 4096 && e != 0) {
      out = (e > 0) == (n > 0) ? Infinity(false) : 0.0;
      return true;
    }
    out = RoundInteger(false, 1, e * static_cast<int64_t>(n), false);
    return true;
  }
  if (n < 0 || n > 128) return false;  // 1/m^n is not dyadic; m^n >= 3^129 > 2^128
  U128 power = 1;
  for (int64_t i = 0; i < static_cast<int64_t>(n); ++i) {
    if (power > ~static_cast<U128>(0) / m) return false;
    power *= m;
  }
  out = RoundInteger(false, power, e * static_cast<int64_t>(n), false);
  return true;
}

// x^y for x > 0 finite (not 1) and y finite nonzero, when it is exact or a midpoint.
// y = n / 2^k with n odd: x^y can be dyadic only when x is a perfect 2^k-th power, so the odd
// part of x must survive k exact square roots and its exponent be divisible by 2^k.
bool ExactPower(double x, double y, double& out) {
  uint64_t m;
  int exponent;
  Decompose(x, m, exponent);
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  int64_t e = exponent + zeros;
  if (IsInteger(y)) return ExactIntegerPower(m, e, y, out);
  uint64_t ym;
  int ye;
  Decompose(y, ym, ye);
  const int yzeros = std::countr_zero(ym);
  ym >>= yzeros;
  const int k = -(ye + yzeros);  // y = +-ym / 2^k, k >= 1
  for (int i = 0; i < k; ++i) {
    if (e % 2 != 0) return false;
    if (m != 1) {
      uint64_t root = static_cast<uint64_t>(__builtin_sqrt(static_cast<double>(m)));
      while (root * root > m) --root;
      while ((root + 1) * (root + 1) <= m) ++root;
      if (root * root != m) return false;
      m = root;
    } else if (e == 0) {
      break;
    }
    e /= 2;
  }
  return ExactIntegerPower(m, e, y < 0 ? -static_cast<double>(ym) : static_cast<double>(ym), out);
}

// x^y = e^(y log x) for x > 0 and x^y neither exact nor a midpoint. t = y log x carries the
// logarithm's relative error times |t| as an absolute error, which is e^t's relative error:
// with the quick logarithm the bound is 2^-64 (1 + |t|), with the double-double one the quick
// exponential's 2^-64 (its 2^-96 |t| is below 2^-86). Beyond the thresholds the result
// overflows or underflows whatever those errors.
double InexactPower(double x, double y) {
  const DD quickLog = QuickLog(x);
  const double estimate = quickLog.hi * y;  // within 2^-51 of y log x, and safe from overflow
  if (estimate > 709.79) return Infinity(false);
  if (estimate < -745.14) return 0.0;
  if (estimate > 709.7 || estimate < -708.3) return AccuratePow(x, y);
  int scale;
  double out;
  const int growth = Exponent(1 + Abs(estimate)) + 1;  // 1 + |t| <= 2^growth
  if (RoundsUniquely(QuickExp(Mul(quickLog, y), scale), kQuickBits - growth, out)) return ScaleNormal(out, scale);
  const DD t = Mul(LogCore(x), y);
  if (RoundsUniquely(QuickExp(t, scale), kQuickBits, out)) return ScaleNormal(out, scale);
  if (RoundsUniquely(ExpCore(t, scale), kPowBits, out)) return ScaleNormal(out, scale);
  return AccuratePow(x, y);
}

}  // namespace

double Pow(double x, double y) {
  if (y == 0) return 1.0;  // even for a NaN x
  if (x == 1) return 1.0;  // even for a NaN y
  if (IsNaN(x)) return x;
  if (IsNaN(y)) return y;
  const bool yInfinite = IsInf(y);
  const bool yOdd = !yInfinite && IsOddInteger(y);
  if (x == 0) {
    if (y < 0) return Infinity(yOdd && SignBit(x));
    return yOdd ? x : 0.0;
  }
  if (yInfinite) {
    const double a = Abs(x);
    if (a == 1) return 1.0;  // (-1)^+-inf
    return (a < 1) == (y < 0) ? Infinity(false) : 0.0;
  }
  if (IsInf(x)) {
    const bool negative = SignBit(x) && yOdd;
    return y < 0 ? Zero(negative) : Infinity(negative);
  }
  bool negative = false;
  if (x < 0) {
    if (!IsInteger(y)) return InvalidResult();
    negative = yOdd;
    x = -x;
    if (x == 1) return negative ? -1.0 : 1.0;
  }
  double out;
  if (!ExactPower(x, y, out)) out = InexactPower(x, y);
  return negative ? -out : out;
}

}  // namespace VORN::Engine::Common::DoubleMath
