// The fast kernels. Each comment gives the error analysis: DD operations cost about 2^-104 of
// their result, terms whose contribution to the result is below 2^-45 or so are summed in
// plain doubles (their rounding then costs below 2^-98), and each series stops where its first
// omitted term falls below 2^-102 of the result. Tables and constants come from the
// multiprecision kernels at 192 bits, rounded to double-double.

#include "math/Double/Kernels.h"

#include "math/Double/Accurate.h"

namespace VORN::Engine::Common::DoubleMath::Detail {

namespace {

// The nearest integer to x (ties to even) for |x| < 2^51: adding 1.5 * 2^52 leaves no
// fraction bits, and the subtraction is exact.
double RoundToInteger(double x) {
  constexpr double kShifter = 0x1.8p52;
  return (x + kShifter) - kShifter;
}

// The top `bits` significant bits of a normal double (the rest cleared).
double Truncated(double x, int bits) { return FromBits(ToBits(x) & ~((1ULL << (53 - bits)) - 1)); }

constexpr int kTableLimbs = 3;

DD Reciprocal(uint64_t k) { return ToDD(DivInteger(FromInteger(1, kTableLimbs), k, kTableLimbs)); }

// Splits a positive constant into parts of `bits` significant bits (the last one rounded), so
// that multiples k * part for |k| < 2^(53 - bits) are exact.
template <int N>
void SplitConstant(BigFloat value, int bits, double (&parts)[N]) {
  for (int i = 0; i < N; ++i) {
    parts[i] = i + 1 < N ? Truncated(ToDouble(value), bits) : ToDouble(value);
    value = Sub(value, FromDouble(parts[i], kTableLimbs), kTableLimbs);
  }
}

struct Constants {
  DD inverse3, inverse5, inverse6, inverse24, inverse120, inverse5040, inverse362880;
  DD halfPi, pi, ln2, inverseLn2, inverseLn10;
};

const Constants& GetConstants() {
  static const Constants constants = [] {
    Constants c;
    c.inverse3 = Reciprocal(3);
    c.inverse5 = Reciprocal(5);
    c.inverse6 = Reciprocal(6);
    c.inverse24 = Reciprocal(24);
    c.inverse120 = Reciprocal(120);
    c.inverse5040 = Reciprocal(5040);
    c.inverse362880 = Reciprocal(362880);
    c.halfPi = ToDD(Scale2(WithPrecision(Pi(), kTableLimbs), -1));
    c.pi = ToDD(WithPrecision(Pi(), kTableLimbs));
    c.ln2 = ToDD(WithPrecision(Ln2(), kTableLimbs));
    c.inverseLn2 = ToDD(Div(FromInteger(1, kTableLimbs), Ln2(), kTableLimbs));
    c.inverseLn10 = ToDD(Div(FromInteger(1, kTableLimbs), Ln10(), kTableLimbs));
    return c;
  }();
  return constants;
}

struct ExpTables {
  DD power[64];    // 2^(j/64)
  double part[3];  // ln 2 / 64 = part[0] + part[1] + part[2], the first two of 36 bits
};

const ExpTables& GetExpTables() {
  static const ExpTables tables = [] {
    ExpTables t;
    for (int j = 0; j < 64; ++j) {
      t.power[j] = ToDD(ExpKernel(Scale2(MulSigned(Ln2(), j, kTableLimbs), -6), kTableLimbs));
    }
    SplitConstant(Scale2(WithPrecision(Ln2(), kTableLimbs), -6), 36, t.part);
    return t;
  }();
  return tables;
}

struct LogTables {
  double inverse[128];  // about 1 / (1 + (i + 1/2) / 128), 20 significant bits
  DD log[128];          // -log(inverse[i])
};

const LogTables& GetLogTables() {
  static const LogTables tables = [] {
    LogTables t;
    for (int i = 0; i < 128; ++i) {
      const double center = 1.0 + (i + 0.5) / 128.0;
      t.inverse[i] = RoundToInteger(0x1p20 / center) * 0x1p-20;
      t.log[i] = ToDD(Negate(LogKernel(FromDouble(t.inverse[i], kTableLimbs), kTableLimbs)));
    }
    return t;
  }();
  return tables;
}

struct TrigTables {
  DD sine[102], cosine[102];  // sin(j/128), cos(j/128), for j/128 up to pi/4 and a little
  double halfPiPart[4];     // pi/2 in parts, the first three of 33 bits
};

const TrigTables& GetTrigTables() {
  static const TrigTables tables = [] {
    TrigTables t;
    for (int j = 0; j < 102; ++j) {
      BigFloat s, c;
      SinCosKernel(FromDouble(j / 128.0, kTableLimbs), kTableLimbs, s, c);
      t.sine[j] = ToDD(s);
      t.cosine[j] = ToDD(c);
    }
    SplitConstant(Scale2(WithPrecision(Pi(), kTableLimbs), -1), 33, t.halfPiPart);
    return t;
  }();
  return tables;
}

struct AtanTables {
  DD atan[65];  // atan(j/64)
};

const AtanTables& GetAtanTables() {
  static const AtanTables tables = [] {
    AtanTables t;
    for (int j = 0; j <= 64; ++j) t.atan[j] = ToDD(AtanKernel(FromDouble(j / 64.0, kTableLimbs), kTableLimbs));
    return t;
  }();
  return tables;
}

// The reduction both logarithm kernels share: x = 2^k m with m in [1, 2) and m * inverse[i]
// = 1 + r (exact in DD: the inverses have 20 bits, |r| <= 2^-7.9). Returns false, with r = x - 1
// (exact by Sterbenz), when x is within 2^-8 of 1, where the table terms would cancel.
bool ReduceLog(double x, int& k, int& i, DD& r) {
  k = 0;
  if (x < 0x1p-1022) {
    x *= 0x1p54;
    k = -54;
  }
  if (k == 0 && x > 1 - 0x1p-8 && x < 1 + 0x1p-8) {
    r = DD{x - 1, 0};
    return false;
  }
  const uint64_t bits = ToBits(x);
  k += static_cast<int>(bits >> 52) - 1023;
  const double m = FromBits((bits & kMantissaMask) | (1023ULL << 52));
  i = static_cast<int>((bits >> 45) & 127);
  const DD product = TwoProd(m, GetLogTables().inverse[i]);
  r = TwoSum(product.hi - 1, product.lo);  // product.hi is within 2^-7 of 1: exact
  return true;
}

// log(1 + r) for |r| <= 2^-7.9 (r exact): sum of (-1)^(n+1) r^n / n to n = 13 (the next term is
// below 2^-102 of the result). The coefficients from r^7 on contribute below 2^-47 and are
// summed in doubles; Horner's steps for r^1..r^6 in DD.
DD Log1p(DD r) {
  const Constants& c = GetConstants();
  const double x = r.hi;
  const double q =
      1.0 / 7 + x * (-1.0 / 8 + x * (1.0 / 9 + x * (-1.0 / 10 + x * (1.0 / 11 + x * (-1.0 / 12 + x * (1.0 / 13))))));
  DD s = Add(Neg(c.inverse6), Mul(r, q));
  s = Add(c.inverse5, Mul(r, s));
  s = Add(DD{-0.25, 0}, Mul(r, s));
  s = Add(c.inverse3, Mul(r, s));
  s = Add(DD{-0.5, 0}, Mul(r, s));
  s = Add(DD{1, 0}, Mul(r, s));
  return Mul(r, s);
}

// atan(z) for z in [0, 1 + 2^-50]: z = c + (z - c) with c = j/64 nearest, atan z = atan c +
// atan t, t = (z - c) / (1 + zc), |t| <= 1/128. atan t = t (1 - u/3 + u^2/5 - ...) with u = t^2
// to u^7/15 (the next term is below 2^-112); from u^3 on in doubles (contribution below 2^-44).
DD AtanCore(DD z) {
  const Constants& c = GetConstants();
  const int j = static_cast<int>(RoundToInteger(z.hi * 64));
  DD t = z;
  if (j != 0) {
    const double center = j / 64.0;
    t = Div(Add(z, -center), Add(Mul(z, center), 1.0));
  }
  const DD u = Mul(t, t);
  const double uh = u.hi;
  const double q = -1.0 / 7 + uh * (1.0 / 9 + uh * (-1.0 / 11 + uh * (1.0 / 13 + uh * (-1.0 / 15))));
  DD s = Add(c.inverse5, Mul(u, q));
  s = Add(Neg(c.inverse3), Mul(u, s));
  const DD a = Mul(t, Add(DD{1, 0}, Mul(u, s)));
  return j == 0 ? a : Add(GetAtanTables().atan[j], a);
}

}  // namespace

DD HalfPiDD() { return GetConstants().halfPi; }
DD PiDD() { return GetConstants().pi; }
DD InverseLn2DD() { return GetConstants().inverseLn2; }
DD InverseLn10DD() { return GetConstants().inverseLn10; }

// t = n ln2/64 + r with n nearest to t * 64/ln2, so |r| <= ln2/128 (+ 2^-40); r is computed with
// an absolute error below 2^-113 (n < 2^17 and the parts of 36 bits make n * part exact).
// expm1 r = r + r^2/2 + ... + r^11/11! (the next term is below 2^-108); from r^5 on the
// coefficients contribute below 2^-44 and are summed in doubles. Then e^t = 2^(n/64) (1 + expm1 r).
DD ExpCore(DD t, int& scale) {
  const ExpTables& tables = GetExpTables();
  const Constants& c = GetConstants();
  const double kd = RoundToInteger(t.hi * 92.33248261689366);  // 64 / ln 2
  DD r = TwoSum(t.hi, -(kd * tables.part[0]));
  r = Add(r, -(kd * tables.part[1]));
  r = Add(r, t.lo);
  r = Sub(r, TwoProd(kd, tables.part[2]));
  const double x = r.hi;
  const double q = 1.0 / 720 +
                   x * (1.0 / 5040 + x * (1.0 / 40320 + x * (1.0 / 362880 + x * (1.0 / 3628800 + x * (1.0 / 39916800)))));
  const double s1 = 1.0 / 120 + x * q;
  DD s = Add(c.inverse24, Mul(r, s1));
  s = Add(c.inverse6, Mul(r, s));
  s = Add(DD{0.5, 0}, Mul(r, s));
  s = Add(DD{1, 0}, Mul(r, s));
  const DD expm1 = Mul(r, s);
  const int n = static_cast<int>(kd);
  scale = n >> 6;  // n = 64 * scale + j, j in [0, 63]
  const DD power = tables.power[n & 63];
  return Add(power, Mul(power, expm1));
}

// x = 2^k m with m in [1, 2); m = c (1 + r) with c from a table of 128 (r = m * inverse - 1,
// exact in DD since the inverses have 20 bits, |r| <= 2^-7.9). log x = k ln2 - log(inverse) +
// log1p r. Near 1 (|x - 1| < 2^-8) log1p(x - 1) directly, since the table terms would cancel;
// elsewhere |log x| >= 2^-8 and the sum of at most three terms below 0.7 + |k ln2| loses at
// most 7 bits of 2^-104.
DD LogCore(double x) {
  int k, i;
  DD r;
  if (!ReduceLog(x, k, i, r)) return Log1p(r);
  DD result = Add(GetLogTables().log[i], Log1p(r));
  if (k != 0) result = Add(Mul(GetConstants().ln2, static_cast<double>(k)), result);
  return result;
}

// Below 2^20 Cody and Waite's reduction with pi/2 in four parts (k < 2^20 and parts of 33 bits
// make k * part exact for the first three); the absolute error, below 2^-132, is small enough
// relative to r unless r is within 2^-30 of zero. Elsewhere (and there) the reduction by the
// bits of 2/pi, exact to 2^-200 for every double.
int ReduceFast(double x, DD& r) {
  if (x < 0.78) {
    r = {x, 0};
    return 0;
  }
  if (x < 0x1p20) {
    const double* part = GetTrigTables().halfPiPart;
    const double kd = RoundToInteger(x * 0.6366197723675814);  // 2 / pi
    DD t = TwoSum(x, -(kd * part[0]));
    t = Add(t, -(kd * part[1]));
    t = Add(t, -(kd * part[2]));
    t = Sub(t, TwoProd(kd, part[3]));
    if (Abs(t.hi) >= 0x1p-30) {
      r = t;
      return static_cast<int>(static_cast<int64_t>(kd) & 3);
    }
  }
  BigFloat reduced;
  const int quadrant = ReduceHalfPi(x, 2, reduced);
  r = ToDD(reduced);
  return quadrant;
}

// r = a + t with a = j/128 nearest to |r| (a table of sin a and cos a), |t| <= 2^-8 + 2^-32;
// sin t = t (1 - u/6 + ... - u^5/11!) and cos t = 1 - u/2 + ... + u^6/12!, u = t^2 (the next
// terms are below 2^-115); from u^3 on in doubles (contributions below 2^-55). Then
// sin(a + t) = sin a cos t + cos a sin t and cos(a + t) = cos a cos t - sin a sin t, sums
// without cancellation since |t| <= a/2.
void SinCosCore(DD r, DD& sine, DD& cosine) {
  const Constants& c = GetConstants();
  const bool negative = r.hi < 0;
  const DD a = negative ? Neg(r) : r;
  const int j = static_cast<int>(RoundToInteger(a.hi * 128));
  const DD t = j == 0 ? a : Add(a, -(j / 128.0));
  const DD u = Mul(t, t);
  const double uh = u.hi;
  const double qs = -1.0 / 5040 + uh * (1.0 / 362880 + uh * (-1.0 / 39916800));
  DD s = Add(c.inverse120, Mul(u, qs));
  s = Add(Neg(c.inverse6), Mul(u, s));
  const DD sinT = Mul(t, Add(DD{1, 0}, Mul(u, s)));
  const double qc = -1.0 / 720 + uh * (1.0 / 40320 + uh * (-1.0 / 3628800 + uh * (1.0 / 479001600)));
  DD k = Add(c.inverse24, Mul(u, qc));
  k = Add(DD{-0.5, 0}, Mul(u, k));
  const DD cosT = Add(DD{1, 0}, Mul(u, k));
  if (j == 0) {
    sine = sinT;
    cosine = cosT;
  } else {
    const TrigTables& tables = GetTrigTables();
    sine = Add(Mul(tables.sine[j], cosT), Mul(tables.cosine[j], sinT));
    cosine = Sub(Mul(tables.cosine[j], cosT), Mul(tables.sine[j], sinT));
  }
  if (negative) sine = Neg(sine);
}

DD AtanOfRatioCore(DD y, DD x) {
  if (y.hi > x.hi) return Sub(GetConstants().halfPi, AtanCore(Div(x, y)));
  return AtanCore(Div(y, x));
}

// sinh a = a (1 + u/3! + u^2/5! + ... + u^10/21!), u = a^2 < 2^-4 (the next term is below
// 2^-118); from u^5 on in doubles (contributions below 2^-45).
DD SinhSmall(double a) {
  const Constants& c = GetConstants();
  const DD u = TwoProd(a, a);
  const double uh = u.hi;
  const double q =
      1.0 / 39916800 +
      uh * (1.0 / 6227020800.0 +
            uh * (1.0 / 1307674368000.0 +
                  uh * (1.0 / 355687428096000.0 + uh * (1.0 / 121645100408832000.0 + uh * (1.0 / 51090942171709440000.0)))));
  DD s = Add(c.inverse362880, Mul(u, q));
  s = Add(c.inverse5040, Mul(u, s));
  s = Add(c.inverse120, Mul(u, s));
  s = Add(c.inverse6, Mul(u, s));
  return Mul(Add(DD{1, 0}, Mul(u, s)), a);
}

// ---- Quick kernels: plain doubles with the leading terms exact, about 2^-67 ----
//
// Each keeps the terms that matter most exact (two-sums and Dekker products of the leading
// parts) and sums the small rest in plain doubles, whose roundings then cost below 2^-67 of the
// result; the functions try these first and fall back on the double-double kernels above.

// e^t = result * 2^scale as ExpCore, relative error below 2^-67 plus t's own error. r = t - n
// ln2/64 as hi + lo (n C1 exact, n C2 exact, n C3 rounded: below 2^-78); e^r = 1 + r + q with
// q = r^2/2 + ... + r^8/8! in doubles (|q| < 2^-16, the next term below 2^-86), q's first-order
// dependence on lo included. Then 2^(j/64) (1 + r + q) with 2^(j/64) * r.hi exact.
DD QuickExp(DD t, int& scale) {
  const ExpTables& tables = GetExpTables();
  const double kd = RoundToInteger(t.hi * 92.33248261689366);  // 64 / ln 2
  const DD head = TwoSum(t.hi, -(kd * tables.part[0]));
  const DD r = TwoSum(head.hi, head.lo + t.lo - kd * tables.part[1] - kd * tables.part[2]);
  const double h = r.hi;
  const double q =
      h * h * (0.5 + h * (1.0 / 6 + h * (1.0 / 24 + h * (1.0 / 120 + h * (1.0 / 720 + h * (1.0 / 5040 + h * (1.0 / 40320))))))) +
      h * r.lo;
  const int n = static_cast<int>(kd);
  scale = n >> 6;
  const DD power = tables.power[n & 63];
  const DD product = TwoProd(power.hi, r.hi);
  const DD sum = FastTwoSum(power.hi, product.hi);
  const double lo = sum.lo + product.lo + power.lo + power.hi * (r.lo + q) + power.lo * r.hi;
  return FastTwoSum(sum.hi, lo);
}

namespace {

// log(1 + r) for r = hi + lo (|lo| <= ulp(hi)), |r| <= 2^-7.9: r - r^2/2 exact (a Dekker
// square) and r^3/3 - ... + r^9/9 in doubles (the next term below 2^-72 of r, the doubles'
// roundings below 2^-69 of r).
DD QuickLog1p(DD r) {
  const double h = r.hi;
  const DD square = TwoProd(h, h);
  const double c =
      h * square.hi * (1.0 / 3 - h * (0.25 - h * (0.2 - h * (1.0 / 6 - h * (1.0 / 7 - h * (0.125 - h * (1.0 / 9)))))));
  const DD head = TwoSum(h, -0.5 * square.hi);
  return FastTwoSum(head.hi, head.lo + r.lo - 0.5 * square.lo - h * r.lo + c);
}

}  // namespace

// log x as LogCore with the same reduction, relative error below 2^-67: near 1 log1p(x - 1);
// elsewhere k ln2 + log(1/inverse) + log1p r summed with two-sums (|log x| >= 2^-8, so the lo
// parts' roundings, below 2^-97 of the largest term of at most 745, stay below 2^-88 of it).
DD QuickLog(double x) {
  int k, i;
  DD r;
  if (!ReduceLog(x, k, i, r)) return QuickLog1p(r);
  const DD l1p = QuickLog1p(r);
  const DD& table = GetLogTables().log[i];
  const DD& ln2 = GetConstants().ln2;
  const DD multiple = TwoProd(static_cast<double>(k), ln2.hi);
  const DD a = TwoSum(multiple.hi, table.hi);
  const DD b = TwoSum(a.hi, l1p.hi);
  return FastTwoSum(b.hi, a.lo + b.lo + multiple.lo + static_cast<double>(k) * ln2.lo + table.lo + l1p.lo);
}

// sin r and cos r as SinCosCore, relative errors below 2^-67: r = a + t with a = j/128 and
// |t| <= 2^-8; sin t = t + c with c = -t^3/6 + ... + t^9/9! in doubles (below 2^-26.5, the
// next term below 2^-85), cos t = 1 - t^2/2 + d with t^2/2 exact and d = t^4/24 - ... in
// doubles (below 2^-36). sin(a + t) = S + S (cos t - 1) + C sin t and cos(a + t) = C + C
// (cos t - 1) - S sin t, the leading products C t.hi and S t.hi exact; the small terms, below
// 2^-17 of the result, are summed in doubles (their roundings below 2^-68 of it).
void QuickSinCos(DD r, DD& sine, DD& cosine) {
  const bool negative = r.hi < 0;
  const DD a = negative ? Neg(r) : r;
  const int j = static_cast<int>(RoundToInteger(a.hi * 128));
  const DD t = j == 0 ? a : TwoSum(a.hi - j / 128.0, a.lo);  // the subtraction is exact by Sterbenz
  const double h = t.hi;
  const double u = h * h;
  const double c = h * u * (-1.0 / 6 + u * (1.0 / 120 + u * (-1.0 / 5040 + u * (1.0 / 362880))));
  const DD half = TwoProd(h, h);  // halved below
  const double d = u * u * (1.0 / 24 + u * (-1.0 / 720 + u * (1.0 / 40320)));
  const double cm1Hi = -0.5 * half.hi;
  const double cm1Lo = -0.5 * half.lo - h * t.lo + d;  // cos t - 1 = cm1Hi + cm1Lo
  const double sinLo = t.lo + c;                       // sin t = h + sinLo
  if (j == 0) {
    sine = FastTwoSum(h, sinLo);
    const DD one = FastTwoSum(1.0, cm1Hi);
    cosine = FastTwoSum(one.hi, one.lo + cm1Lo);
  } else {
    const TrigTables& tables = GetTrigTables();
    const DD& s = tables.sine[j];
    const DD& k = tables.cosine[j];
    const DD ps = TwoProd(k.hi, h);
    const DD as = FastTwoSum(s.hi, ps.hi);
    sine = FastTwoSum(as.hi, as.lo + ps.lo + s.lo + s.hi * cm1Hi + s.hi * cm1Lo + k.hi * sinLo + k.lo * h);
    const DD pc = TwoProd(s.hi, h);
    const DD ac = FastTwoSum(k.hi, -pc.hi);
    cosine = FastTwoSum(ac.hi, ac.lo - pc.lo + k.lo + k.hi * cm1Hi + k.hi * cm1Lo - s.hi * sinLo - s.lo * h);
  }
  if (negative) sine = Neg(sine);
}

namespace {

// num / den as hi + lo (den > 0, both normal), relative error below 2^-100: the quotient of
// the leading parts, then the remainder num - q den, exact in its leading part (q den is
// within an ulp of num, so the subtraction is exact by Sterbenz), divided again.
DD QuickQuotient(DD num, DD den) {
  const double q = num.hi / den.hi;
  const DD product = TwoProd(q, den.hi);
  const double remainder = ((num.hi - product.hi) - product.lo) + num.lo - q * den.lo;
  return FastTwoSum(q, remainder / den.hi);
}

// atan z for z in [0, 1 + 2^-50] as AtanCore, relative error below 2^-67: the same table and
// t = (z - c) / (1 + zc) to 2^-100, then atan t = t + t^3 (-1/3 + ... - u^4/11) in doubles
// (below 2^-20.5 of t, the next term below 2^-87 of it).
DD QuickAtan(DD z) {
  const int j = static_cast<int>(RoundToInteger(z.hi * 64));
  DD t = z;
  if (j != 0) {
    const double center = j / 64.0;
    const DD num = TwoSum(z.hi - center, z.lo);  // the subtraction is exact by Sterbenz
    const DD product = TwoProd(z.hi, center);
    const DD one = TwoSum(1.0, product.hi);
    t = QuickQuotient(num, FastTwoSum(one.hi, one.lo + product.lo + z.lo * center));
  }
  const double h = t.hi;
  const double u = h * h;
  const double c = h * u * (-1.0 / 3 + u * (0.2 + u * (-1.0 / 7 + u * (1.0 / 9 + u * (-1.0 / 11)))));
  if (j == 0) return FastTwoSum(h, t.lo + c);
  const DD& a = GetAtanTables().atan[j];
  const DD sum = FastTwoSum(a.hi, h);  // atan(j/64) >= 2^-6 >= |t|
  return FastTwoSum(sum.hi, sum.lo + a.lo + t.lo + c);
}

}  // namespace

DD QuickAtanOfRatio(DD y, DD x) {
  if (y.hi > x.hi) {
    const DD a = QuickAtan(QuickQuotient(x, y));
    const DD& halfPi = GetConstants().halfPi;
    const DD head = TwoSum(halfPi.hi, -a.hi);  // the angle is at least pi/4: no cancellation
    return FastTwoSum(head.hi, head.lo + halfPi.lo - a.lo);
  }
  return QuickAtan(QuickQuotient(y, x));
}

}  // namespace VORN::Engine::Common::DoubleMath::Detail
