#pragma once
// Double-double arithmetic: a value hi + lo held in two doubles with |lo| <= ulp(hi) / 2, about
// 106 bits. The error-free transformations below (Knuth's two-sum, Dekker's product with
// Veltkamp's split) are exact only when the compiler neither contracts a*b+c into a fused
// multiply-add nor keeps intermediates in wider registers: the library is built with
// -ffp-contract=off and SSE2 arithmetic on x86 for that reason.
//
// Relative errors, for operands and results in the normal range and |values| below 2^995 (the
// split would overflow above): Add of like signs and Mul about 2^-104, Div and Sqrt about
// 2^-103. A subtraction is exact up to the rounding of its result (2^-105 of the result).

#include "math/Double/Bits.h"

namespace VORN::Engine::Common::DoubleMath::Detail {

struct DD {
  double hi = 0;
  double lo = 0;
};

// a + b = s + e exactly.
inline DD TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

// The same when |a| >= |b| (or a is zero).
inline DD FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a = hi + lo with both halves of at most 26 significant bits.
inline void Split(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

// a * b = p + e exactly.
inline DD TwoProd(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return {p, e};
}

inline DD Add(DD a, DD b) {
  DD s = TwoSum(a.hi, b.hi);
  const DD t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}

inline DD Add(DD a, double b) {
  DD s = TwoSum(a.hi, b);
  s.lo += a.lo;
  return FastTwoSum(s.hi, s.lo);
}

inline DD Neg(DD a) { return {-a.hi, -a.lo}; }
inline DD Sub(DD a, DD b) { return Add(a, Neg(b)); }

inline DD Mul(DD a, DD b) {
  DD p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

inline DD Mul(DD a, double b) {
  DD p = TwoProd(a.hi, b);
  p.lo += a.lo * b;
  return FastTwoSum(p.hi, p.lo);
}

// Multiplication by a power of two (exact in the normal range).
inline DD Scale(DD a, double powerOfTwo) { return {a.hi * powerOfTwo, a.lo * powerOfTwo}; }

inline DD Div(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  DD r = Sub(a, Mul(b, q1));
  const double q2 = r.hi / b.hi;
  r = Sub(r, Mul(b, q2));
  const double q3 = r.hi / b.hi;
  DD q = FastTwoSum(q1, q2);
  return Add(q, q3);
}

// Square root of a >= 0 (a.hi normal or zero).
inline DD Sqrt(DD a) {
  if (a.hi == 0) return {0, 0};
  const double s = __builtin_sqrt(a.hi);
  // One Newton step on the remainder a - s^2, computed exactly through TwoProd.
  const DD r = Sub(a, TwoProd(s, s));
  return FastTwoSum(s, r.hi / (2 * s));
}

// When every value within hi + lo +- |hi| * 2^-bits rounds to one double, sets out to it and
// returns true. Rounding to nearest is monotonic, so the two ends of the interval decide; bits
// must leave a margin for the rounding of lo +- err itself (a few units of 2^-106 |hi|). Only
// for |hi| well inside the normal range.
inline bool RoundsUniquely(DD v, int bits, double& out) {
  const double err = Abs(v.hi) * PowerOfTwo(-bits);
  const double low = v.hi + (v.lo - err);
  const double high = v.hi + (v.lo + err);
  if (low != high) return false;
  out = low;
  return true;
}

}  // namespace VORN::Engine::Common::DoubleMath::Detail
