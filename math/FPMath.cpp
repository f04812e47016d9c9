// Elementary functions of FP, written entirely in FP arithmetic. Every multiply rounds toward
// -inf and every division to nearest, so the order and grouping of the operations below is part
// of the result: reordering a formula changes the raw bits. No tables; floating point only seeds
// the square-root search, whose answer is settled by exact integer comparisons.

#include <cmath>

#include "math/FP.h"
#include "math/MathExceptions.h"

namespace VORN::Engine::Common::FixedPointMath {

namespace {

constexpr FP Raw(int64_t raw) { return FP::FromRaw(raw); }

constexpr int64_t ThreePiOver2 = 20239556556LL;  // 3 * PI_OVER_2
constexpr FP SinC3 = Raw(715827882);             // 1/6, truncated
constexpr FP SinC5 = Raw(35791394);              // 1/120
constexpr FP SinC7 = Raw(852176);                // 1/5040
constexpr FP Atan2C = Raw(1202590844);           // 0.28 = EN2 * 28

}  // namespace

// The square root is the integer square root of raw * 2^32 rounded to the nearest integer (a
// tie cannot occur), which is what the digit-by-digit method in two 32-bit passes yields. It is
// computed here by search instead: a double-precision root seeds the search, and exact 128-bit
// integer comparisons then move to the floor root and round. The seed only decides where the
// search starts, never the answer, so the bits are the same on every machine (the seed is
// within one unit of the root for every raw; a worse one would only cost extra steps). This is
// about ten times faster than the 48 conditional digit steps.
FP FP::Sqrt(FP x) noexcept {
  if (x._serializedValue <= 0) return Zero;
  using U128 = unsigned __int128;
  const U128 n = static_cast<U128>(static_cast<uint64_t>(x._serializedValue)) << 32;
  // sqrt(raw * 2^32) = sqrt(raw) * 2^16; below 2^47.5 for every raw.
  uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(x._serializedValue)) * 65536.0);
  while (static_cast<U128>(root) * root > n) --root;
  while (static_cast<U128>(root + 1) * (root + 1) <= n) ++root;
  // Round: n lies above the midpoint (root + 1/2)^2 = root^2 + root + 1/4 when n - root^2 > root.
  if (n - static_cast<U128>(root) * root > root) ++root;
  return Raw(static_cast<int64_t>(root));
}

// Sqrt gives the integer r nearest to sqrt(n), n = raw * 2^32 (no ties), so for a bound B >= 0
// Sqrt(x) <= B exactly when sqrt(n) < B + 1/2, that is when n < B^2 + B + 1/4, and, both sides
// being integers, when n <= B^2 + B. B^2 + B stays below 2^127 for every 64-bit B.
bool FP::SqrtAtMost(FP x, FP bound) noexcept {
  if (bound._serializedValue < 0) return false;  // a root is never negative
  if (x._serializedValue <= 0) return true;       // its root is 0
  using U128 = unsigned __int128;
  const U128 n = static_cast<U128>(static_cast<uint64_t>(x._serializedValue)) << 32;
  const auto b = static_cast<U128>(static_cast<uint64_t>(bound._serializedValue));
  return n <= b * b + b;
}

FP FP::Sin(FP x) noexcept {
  int64_t a = (x % Raw(PI_TIMES_2))._serializedValue;
  if (a < 0) a += PI_TIMES_2;
  bool negate = false;
  if (a > ThreePiOver2) {
    a = PI_TIMES_2 - a;
    negate = true;
  } else if (a > PI) {
    a = a - PI;
    negate = true;
  } else if (a > PI_OVER_2) {
    a = PI - a;
  }
  const FP angle = Raw(a);
  const FP a2 = angle * angle;
  const FP a4 = a2 * a2;
  const FP a6 = a4 * a2;
  const FP p = One - a2 * SinC3 + a4 * SinC5 - a6 * SinC7;
  const FP r = p * angle;
  return negate ? -r : r;
}

FP FP::Cos(FP x) noexcept {
  return x > Zero ? Sin(x - Raw(ThreePiOver2)) : Sin(x + PiOver2);
}

FP FP::Atan(FP z) noexcept {
  if (z == Zero) return Zero;
  const bool neg = z < Zero;
  if (neg) z = -z;
  const bool invert = z > One;
  if (invert) z = One / z;

  const FP zSq = z * z;
  const FP zSq2 = zSq * FP(2);
  const FP zSqPlusOne = zSq + One;
  const FP zSq12 = zSqPlusOne * FP(2);
  FP dividend = zSq2;
  FP divisor = zSqPlusOne * FP(3);

  FP result = One;
  FP term = One;
  for (int i = 2; i < 30; ++i) {
    term = term * (dividend / divisor);
    result = result + term;
    dividend = dividend + zSq2;
    divisor = divisor + zSq12;
    if (term == Zero) break;
  }
  result = (result * z) / zSqPlusOne;
  if (invert) result = PiOver2 - result;
  if (neg) result = -result;
  return result;
}

FP FP::Acos(FP x) noexcept {
  if (x < -One) x = -One;
  if (x > One) x = One;
  if (x == Zero) return PiOver2;
  FP r = Atan(Sqrt(One - x * x) / x);
  if (x < Zero) r = r + Pi;
  return r;
}

FP FP::Asin(FP value) noexcept { return PiOver2 - Acos(value); }

FP FP::Atan2(FP y, FP x) noexcept {
  if (x == Zero) {
    if (y > Zero) return PiOver2;
    if (y == Zero) return Zero;
    return Raw(-PI_OVER_2);
  }
  const FP z = y / x;
  const FP t = One + (Atan2C * z) * z;
  if (t == MaxValue) return y < Zero ? Raw(-PI_OVER_2) : PiOver2;
  if (Abs(z) < One) {
    const FP atan = z / t;
    if (x < Zero) return y < Zero ? atan - Pi : atan + Pi;
    return atan;
  }
  const FP atan = PiOver2 - z / (z * z + Atan2C);
  return y < Zero ? atan - Pi : atan;
}

FP FP::Log2(FP x) {
  if (x._serializedValue <= 0) throw ArgumentOutOfRangeException("x", "Non-positive value passed to Ln");
  int64_t raw = x._serializedValue;
  FP y = Zero;
  while (raw < ONE) {
    raw <<= 1;
    y = y - One;
  }
  while (raw >= 2 * ONE) {
    raw >>= 1;
    y = y + One;
  }
  FP z = Raw(raw);
  int64_t b = HALF;
  for (int i = 0; i < FRACTIONAL_PLACES; ++i) {
    z = z * z;
    if (z._serializedValue >= 2 * ONE) {
      z = Raw(z._serializedValue >> 1);
      y = y + Raw(b);
    }
    b >>= 1;
  }
  return y;
}

FP FP::Pow2(FP x) noexcept {
  if (x == Zero) return One;
  const bool neg = x < Zero;
  if (neg) x = -x;
  if (x == One) return neg ? One / FP(2) : Raw(2 * ONE);
  if (x >= Log2Max) return neg ? One / MaxValue : MaxValue;

  const int n = static_cast<int>(x._serializedValue >> 32);
  const FP f = Raw(x._serializedValue & 0xFFFFFFFFLL);
  FP result = One;
  FP term = One;
  int i = 1;
  do {
    term = ((f * term) * Ln2) / FP(i);
    result = result + term;
    ++i;
  } while (term != Zero);
  result = Raw(static_cast<int64_t>(static_cast<uint64_t>(result._serializedValue) << n));
  return neg ? One / result : result;
}

FP FP::Pow(FP b, FP exp) {
  if (b == One || exp == Zero) return One;
  if (b == Zero) {
    if (exp < Zero) throw DivideByZeroException();
    return Zero;
  }
  return Pow2(exp * Log2(b));
}

int64_t FP::ClampSinValue(int64_t angle, bool& flipHorizontal, bool& flipVertical) noexcept {
  constexpr int64_t PiTimes2Shifted60 = 0x6487ED5110B4611ALL;  // 2 pi * 2^60
  int64_t c = angle;
  for (int i = 0; i < 29; ++i) c %= (PiTimes2Shifted60 >> i);
  if (angle < 0) c += PI_TIMES_2;
  flipVertical = c >= PI;
  while (c >= PI) c -= PI;
  flipHorizontal = c >= PI_OVER_2;
  if (flipHorizontal) c -= PI_OVER_2;
  return c;
}

}  // namespace VORN::Engine::Common::FixedPointMath
