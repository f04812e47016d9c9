#pragma once
// BigFloat: binary floating point with a mantissa of up to kMaxLimbs 64-bit limbs, for the
// accurate (rare) evaluation of the double functions and for their tables and constants.
//
// A value is (-1)^negative * 0.m * 2^exponent, where m is the bit string of limbs[0..limbs)
// (most significant limb first) with its top bit set; zero has every limb zero. The exponent
// is a 64-bit integer, so nothing overflows or underflows inside a computation.
//
// Every operation takes the precision of its result (in limbs) and truncates toward zero: the
// result of one operation is within one unit of its last limb (a relative error below
// 2^(1 - 64 * limbs)) of the exact result of that operation, except that a subtraction of
// nearly equal values keeps the absolute error of its operands. Division and square root are
// Newton iterations with an error of a few units of the last limb. All of it is integer
// arithmetic apart from the double that seeds the two Newton iterations (its bits never
// decide a result: the iterations converge from any seed within a few percent).

#include <cstdint>

#include "math/Double/DoubleDouble.h"

namespace VORN::Engine::Common::DoubleMath::Detail {

inline constexpr int kMaxLimbs = 56;

struct BigFloat {
  int limbs = 1;
  bool negative = false;
  int64_t exponent = 0;
  uint64_t m[kMaxLimbs] = {};

  explicit BigFloat(int precision = 1) : limbs(precision) {}
  bool IsZero() const { return m[0] == 0; }
};

BigFloat FromDouble(double x, int limbs);
BigFloat FromInteger(int64_t value, int limbs);
BigFloat FromDD(DD x, int limbs);
// 0.b * 2^exponent for the bit string b of words[0..count) (most significant first, not
// necessarily normalized), truncated to the given precision.
BigFloat FromWords(const uint64_t* words, int count, int64_t exponent, bool negative, int limbs);
// The 64 bits of the string words[0..count) that start offset bits after its start (bits
// before its start and after its end read as zero).
uint64_t WordAt(const uint64_t* words, int count, int64_t offset);
// The same value at another precision (truncated, or padded with zero limbs).
BigFloat WithPrecision(const BigFloat& x, int limbs);

inline BigFloat Negate(BigFloat x) {
  if (!x.IsZero()) x.negative = !x.negative;
  return x;
}
inline BigFloat AbsValue(BigFloat x) {
  x.negative = false;
  return x;
}
// x * 2^n.
inline BigFloat Scale2(BigFloat x, int64_t n) {
  if (!x.IsZero()) x.exponent += n;
  return x;
}

// -1, 0 or 1 as |a| is below, equal to or above |b|.
int CompareAbs(const BigFloat& a, const BigFloat& b);
// -1, 0 or 1 as a is below, equal to or above b.
int Compare(const BigFloat& a, const BigFloat& b);

BigFloat Add(const BigFloat& a, const BigFloat& b, int limbs);
BigFloat Sub(const BigFloat& a, const BigFloat& b, int limbs);
BigFloat Mul(const BigFloat& a, const BigFloat& b, int limbs);
BigFloat MulInteger(const BigFloat& a, uint64_t k, int limbs);
BigFloat MulSigned(const BigFloat& a, int64_t k, int limbs);
BigFloat DivInteger(const BigFloat& a, uint64_t k, int limbs);  // k > 0
BigFloat Div(const BigFloat& a, const BigFloat& b, int limbs);  // b != 0
BigFloat Sqrt(const BigFloat& a, int limbs);                    // a >= 0

// The integer nearest to x (ties away from zero), for |x| below 2^62.
int64_t NearestInteger(const BigFloat& x);
// x as a double (correctly rounded, subnormals and overflow included).
double ToDouble(const BigFloat& x);
// x rounded to double-double: hi the nearest double, lo the nearest double to the rest.
DD ToDD(const BigFloat& x);

// When every value within x * (1 +- 2^-bits) rounds to one double, sets out to it and returns
// true.
bool RoundsUniquely(const BigFloat& x, int64_t bits, double& out);

}  // namespace VORN::Engine::Common::DoubleMath::Detail
