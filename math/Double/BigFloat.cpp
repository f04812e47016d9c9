/*
 * Arithmetic on binary floats of chosen length: a sign, an exponent and a fraction of 64-bit
 * limbs, most significant first, so that the value is 0.m * 2^exponent with the top bit of m[0]
 * set unless it is zero. The basic operations compute in a fixed local buffer with spare limbs and
 * pass it to FromBuffer, which normalizes and then truncates to the requested precision. Division
 * and square root are Newton iterations built from Add, Sub and Mul, started from a double.
 * Rounding to a double happens only on the way out, and RoundsUniquely tells a caller such as
 * Ziv's loop whether the precision was enough to settle it.
 */
#include "math/Double/BigFloat.h"

#include <algorithm>
#include <bit>

namespace VORN::Engine::Common::DoubleMath::Detail {

namespace {

using U128 = unsigned __int128;

}  // namespace

// The 64 bits that start at bit `offset`, counted from the top of m[0]; bits outside the array
// read as zero. A negative offset thus shifts right: -10 gives limb -1 and shift 54, which is ten
// zero bits followed by the top 54 bits of m[0].
uint64_t WordAt(const uint64_t* m, int count, int64_t offset) {
  const int64_t limb = offset >= 0 ? offset / 64 : -((-offset + 63) / 64);
  const int shift = static_cast<int>(offset - limb * 64);
  auto at = [&](int64_t i) -> uint64_t { return i >= 0 && i < count ? m[i] : 0; };
  // Without this case the second shift below would be by 64, which is undefined.
  if (shift == 0) return at(limb);
  return (at(limb) << shift) | (at(limb + 1) >> (64 - shift));
}

namespace {

// Shifts buffer[0..count) left until its top bit is set; returns the shift (count * 64 for
// zero, leaving the buffer zero).
int64_t NormalizeLeft(uint64_t* buffer, int count) {
  int zeroLimbs = 0;
  while (zeroLimbs < count && buffer[zeroLimbs] == 0) ++zeroLimbs;
  if (zeroLimbs == count) return static_cast<int64_t>(count) * 64;
  const int bits = std::countl_zero(buffer[zeroLimbs]);
  // Safe in place only in ascending order: word i is made from words i and later, which have not
  // been overwritten yet.
  for (int i = 0; i < count; ++i) buffer[i] = WordAt(buffer, count, static_cast<int64_t>(i + zeroLimbs) * 64 + bits);
  return static_cast<int64_t>(zeroLimbs) * 64 + bits;
}

// A BigFloat of the given precision from a normalized-or-not buffer of `count` limbs holding
// 0.buffer * 2^exponent.
BigFloat FromBuffer(uint64_t* buffer, int count, int64_t exponent, bool negative, int limbs) {
  BigFloat r(limbs);
  const int64_t shift = NormalizeLeft(buffer, count);
  // Zero comes back as the fresh value, so the sign and exponent passed in are dropped.
  if (shift == static_cast<int64_t>(count) * 64) return r;
  for (int i = 0; i < limbs; ++i) r.m[i] = i < count ? buffer[i] : 0;
  r.exponent = exponent - shift;
  r.negative = negative;
  return r;
}

}  // namespace

BigFloat FromDouble(double x, int limbs) {
  BigFloat r(limbs);
  if (x == 0) return r;
  uint64_t mantissa;
  int exponent;
  Decompose(x, mantissa, exponent);
  const int length = 64 - std::countl_zero(mantissa);
  // For example, mantissa 3 with exponent 0 has length 2: the fraction becomes 0.75 and the
  // exponent 2, and 0.75 * 4 = 3.
  r.m[0] = mantissa << (64 - length);
  r.exponent = exponent + length;
  r.negative = SignBit(x);
  return r;
}

BigFloat FromInteger(int64_t value, int limbs) {
  BigFloat r(limbs);
  if (value == 0) return r;
  // Negating in unsigned arithmetic keeps the smallest int64_t valid, whose magnitude 2^63 has no
  // signed counterpart.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const int length = 64 - std::countl_zero(magnitude);
  r.m[0] = magnitude << (64 - length);
  r.exponent = length;
  r.negative = value < 0;
  return r;
}

// Copies the words because normalization works in place; count may be at most 2 * kMaxLimbs + 4.
BigFloat FromWords(const uint64_t* words, int count, int64_t exponent, bool negative, int limbs) {
  uint64_t buffer[2 * kMaxLimbs + 4];
  for (int i = 0; i < count; ++i) buffer[i] = words[i];
  return FromBuffer(buffer, count, exponent, negative, limbs);
}

BigFloat FromDD(DD x, int limbs) { return Add(FromDouble(x.hi, limbs), FromDouble(x.lo, limbs), limbs); }

// Cuts or zero-pads the fraction without rounding. The top limb stays as it is, so the result
// needs no new normalization.
BigFloat WithPrecision(const BigFloat& x, int limbs) {
  BigFloat r(limbs);
  for (int i = 0; i < limbs; ++i) r.m[i] = i < x.limbs ? x.m[i] : 0;
  if (r.IsZero()) return r;
  r.exponent = x.exponent;
  r.negative = x.negative;
  return r;
}

int CompareAbs(const BigFloat& a, const BigFloat& b) {
  // Zeros are settled first, because the exponent comparison below only orders normalized
  // fractions.
  if (a.IsZero() || b.IsZero()) return (a.IsZero() ? 0 : 1) - (b.IsZero() ? 0 : 1);
  if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
  const int count = std::max(a.limbs, b.limbs);
  for (int i = 0; i < count; ++i) {
    const uint64_t x = i < a.limbs ? a.m[i] : 0;
    const uint64_t y = i < b.limbs ? b.m[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int Compare(const BigFloat& a, const BigFloat& b) {
  // A zero counts as non-negative whatever its sign flag, so the two zeros compare equal.
  const bool aNegative = a.negative && !a.IsZero();
  const bool bNegative = b.negative && !b.IsZero();
  if (aNegative != bNegative) return aNegative ? -1 : 1;
  const int magnitude = CompareAbs(a, b);
  return aNegative ? -magnitude : magnitude;
}

BigFloat Add(const BigFloat& a, const BigFloat& b, int limbs) {
  if (b.IsZero()) return WithPrecision(a, limbs);
  if (a.IsZero()) return WithPrecision(b, limbs);
  // With the larger magnitude first, the alignment shift is never negative, the subtraction cannot
  // end in a borrow, and the result takes x's sign.
  const bool swap = CompareAbs(a, b) < 0;
  const BigFloat& x = swap ? b : a;  // the larger magnitude
  const BigFloat& y = swap ? a : b;
  const int count = limbs + 1;  // one guard limb
  uint64_t sx[kMaxLimbs + 2];
  uint64_t sy[kMaxLimbs + 2];
  const int64_t distance = x.exponent - y.exponent;  // >= 0
  for (int i = 0; i < count; ++i) {
    sx[i] = i < x.limbs ? x.m[i] : 0;
    // Moves y right by the exponent difference to line up with x; bits beyond the guard limb are
    // cut off.
    sy[i] = distance >= static_cast<int64_t>(count) * 64 + 64 ? 0 : WordAt(y.m, y.limbs, static_cast<int64_t>(i) * 64 - distance);
  }
  if (x.negative == y.negative) {
    uint64_t carry = 0;
    for (int i = count - 1; i >= 0; --i) {
      const U128 sum = static_cast<U128>(sx[i]) + sy[i] + carry;
      sx[i] = static_cast<uint64_t>(sum);
      carry = static_cast<uint64_t>(sum >> 64);
    }
    int64_t exponent = x.exponent;
    // The sum reached 1, so it moves down one bit: 0.75 + 0.5 = 1.25 becomes 0.625 with the
    // exponent one higher. The loop runs from the last limb up so that each limb still sees its
    // neighbour's old low bit.
    if (carry != 0) {
      for (int i = count - 1; i > 0; --i) sx[i] = (sx[i] >> 1) | (sx[i - 1] << 63);
      sx[0] = (sx[0] >> 1) | (1ULL << 63);
      ++exponent;
    }
    return FromBuffer(sx, count, exponent, x.negative, limbs);
  }
  uint64_t borrow = 0;
  for (int i = count - 1; i >= 0; --i) {
    const U128 difference = static_cast<U128>(sx[i]) - sy[i] - borrow;
    sx[i] = static_cast<uint64_t>(difference);
    // A negative difference wraps around in 128 bits, which leaves the high half non-zero.
    borrow = static_cast<uint64_t>(difference >> 64) != 0 ? 1 : 0;
  }
  return FromBuffer(sx, count, x.exponent, x.negative, limbs);
}

BigFloat Sub(const BigFloat& a, const BigFloat& b, int limbs) { return Add(a, Negate(b), limbs); }

BigFloat Mul(const BigFloat& a, const BigFloat& b, int limbs) {
  if (a.IsZero() || b.IsZero()) return BigFloat(limbs);
  // Operands beyond the result's precision (plus a guard limb) cannot change its top limbs
  // by more than the truncation allows.
  const int na = std::min(a.limbs, limbs + 1);
  const int nb = std::min(b.limbs, limbs + 1);
  uint64_t product[2 * kMaxLimbs + 4];
  for (int i = 0; i < na + nb; ++i) product[i] = 0;
  for (int i = na - 1; i >= 0; --i) {
    uint64_t carry = 0;
    for (int j = nb - 1; j >= 0; --j) {
      // Cannot overflow: (2^64 - 1)^2 + 2 * (2^64 - 1) is exactly 2^128 - 1.
      const U128 t = static_cast<U128>(a.m[i]) * b.m[j] + product[i + j + 1] + carry;
      product[i + j + 1] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    product[i] = carry;
  }
  return FromBuffer(product, na + nb, a.exponent + b.exponent, a.negative != b.negative, limbs);
}

BigFloat MulInteger(const BigFloat& a, uint64_t k, int limbs) {
  if (a.IsZero() || k == 0) return BigFloat(limbs);
  const int n = std::min(a.limbs, limbs + 1);
  uint64_t buffer[kMaxLimbs + 3];
  uint64_t carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    const U128 t = static_cast<U128>(a.m[i]) * k + carry;
    buffer[i + 1] = static_cast<uint64_t>(t);
    carry = static_cast<uint64_t>(t >> 64);
  }
  buffer[0] = carry;
  // The carry limb in front moves the point up by 64 bits, which the exponent makes good. For 1 *
  // 3 the buffer holds 1.5 * 2^-64 and the exponent is 65, which gives 3.
  return FromBuffer(buffer, n + 1, a.exponent + 64, a.negative, limbs);
}

BigFloat MulSigned(const BigFloat& a, int64_t k, int limbs) {
  const uint64_t magnitude = k < 0 ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
  const BigFloat product = MulInteger(a, magnitude, limbs);
  return k < 0 ? Negate(product) : product;
}

// Long division, one limb at a time from the top. The remainder stays below k, so each quotient
// digit fits in 64 bits; k must not be zero.
BigFloat DivInteger(const BigFloat& a, uint64_t k, int limbs) {
  if (a.IsZero()) return BigFloat(limbs);
  const int count = limbs + 2;  // the quotient can start up to one limb lower
  uint64_t buffer[kMaxLimbs + 3];
  U128 remainder = 0;
  for (int i = 0; i < count; ++i) {
    const U128 current = (remainder << 64) | (i < a.limbs ? a.m[i] : 0);
    buffer[i] = static_cast<uint64_t>(current / k);
    remainder = current % k;
  }
  return FromBuffer(buffer, count, a.exponent, a.negative, limbs);
}

namespace {

// The top 64 bits of |x| as a double in [0.5, 1): the seed of the Newton iterations.
double Leading(const BigFloat& x) { return static_cast<double>(x.m[0] >> 11) * 0x1p-53; }

// Newton steps that double a seed's correct bits from 50 until they pass the precision.
int NewtonSteps(int limbs) {
  int steps = 1;  // one more than needed: the truncations cost a few bits per step
  // At 7 limbs the target is 456 bits: 50, 100, 200 and 400 fall short, so four steps are added to
  // the spare one.
  for (int64_t bits = 50; bits < static_cast<int64_t>(limbs) * 64 + 8; bits *= 2) ++steps;
  return steps;
}

}  // namespace

// Works on magnitudes and sets the sign last. b must not be zero, since the seed is the reciprocal
// of its leading bits.
BigFloat Div(const BigFloat& a, const BigFloat& b, int limbs) {
  if (a.IsZero()) return BigFloat(limbs);
  const int work = limbs + 1;
  const BigFloat one = FromInteger(1, work);
  // y approximates 1 / |b|.
  const BigFloat magnitude = AbsValue(WithPrecision(b, work));
  BigFloat y = Scale2(FromDouble(1.0 / Leading(b), work), -b.exponent);
  for (int step = NewtonSteps(work); step > 0; --step) {
    const BigFloat error = Sub(one, Mul(magnitude, y, work), work);
    // With error e = 1 - |b| y, the new y has error e^2, which is why the correct bits double.
    y = Add(y, Mul(y, error, work), work);
  }
  // q = a * y, then one correction with the remainder: q + (a - |b| q) y.
  const BigFloat aMagnitude = AbsValue(WithPrecision(a, work));
  BigFloat q = Mul(aMagnitude, y, work);
  const BigFloat remainder = Sub(aMagnitude, Mul(magnitude, q, work), work);
  q = Add(q, Mul(remainder, y, work), limbs);
  q.negative = a.negative != b.negative;
  return q;
}

BigFloat Sqrt(const BigFloat& a, int limbs) {
  if (a.IsZero()) return BigFloat(limbs);
  const int work = limbs + 1;
  // a = f * 2^(2h) with f in [0.25, 1).
  const int64_t half = (a.exponent >= 0 ? a.exponent + 1 : a.exponent) / 2;
  const BigFloat f = Scale2(AbsValue(WithPrecision(a, work)), -2 * half);
  const BigFloat one = FromInteger(1, work);
  // y approximates 1 / sqrt(f).
  const double seed = a.exponent - 2 * half == 0 ? Leading(a) : Leading(a) * 0.5;
  BigFloat y = FromDouble(1.0 / __builtin_sqrt(seed), work);
  for (int step = NewtonSteps(work); step > 0; --step) {
    const BigFloat error = Sub(one, Mul(f, Mul(y, y, work), work), work);
    // Newton's step for the inverse root, y + y (1 - f y^2) / 2, needs no division.
    y = Add(y, Scale2(Mul(y, error, work), -1), work);
  }
  BigFloat s = Mul(f, y, work);
  const BigFloat remainder = Sub(f, Mul(s, s, work), work);
  // Corrects s by (f - s^2) / (2 sqrt(f)), with y standing for 1 / sqrt(f); only this last sum is
  // cut to the requested precision.
  s = Add(s, Scale2(Mul(y, remainder, work), -1), limbs);
  return Scale2(s, half);
}

// Rounds halves away from zero, as only the half bit is examined: 2.5 is 0.101 in binary with
// exponent 2, so 2 plus half bit 1 gives 3. The shifts need an exponent of at most 63.
int64_t NearestInteger(const BigFloat& x) {
  if (x.IsZero() || x.exponent < 0) return 0;
  // |x| = 0.m * 2^e: the integer part is the top e bits, the half bit the next one.
  const int64_t e = x.exponent;
  const uint64_t top = x.m[0];
  uint64_t integer = e == 0 ? 0 : top >> (64 - e);
  const uint64_t half = e == 0 ? top >> 63 : (top >> (63 - e)) & 1;
  integer += half;
  const int64_t value = static_cast<int64_t>(integer);
  return x.negative ? -value : value;
}

double ToDouble(const BigFloat& x) {
  if (x.IsZero()) return Zero(x.negative);
  return RoundToDouble(x.negative, x.exponent, x.m, x.limbs, false);
}

// hi is x rounded to a double, and lo is what that rounding left over, rounded in turn.
DD ToDD(const BigFloat& x) {
  const double hi = ToDouble(x);
  const double lo = ToDouble(Sub(x, FromDouble(hi, x.limbs + 1), x.limbs));
  return {hi, lo};
}

// Takes x as known to within |x| * 2^-bits and rounds both ends of that interval. Rounding is
// monotonic, so equal ends mean that everything between them gives the same double. On false, out
// is left untouched and the caller needs a more precise x.
bool RoundsUniquely(const BigFloat& x, int64_t bits, double& out) {
  if (x.IsZero()) {
    out = Zero(x.negative);
    return true;
  }
  const BigFloat delta = Scale2(AbsValue(x), -bits);
  const double low = ToDouble(Sub(x, delta, x.limbs + 1));
  const double high = ToDouble(Add(x, delta, x.limbs + 1));
  if (ToBits(low) != ToBits(high)) return false;
  out = low;
  return true;
}

}  // namespace VORN::Engine::Common::DoubleMath::Detail
