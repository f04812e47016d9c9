#include "math/Double/Accurate.h"

#include <algorithm>

namespace VORN::Engine::Common::DoubleMath::Detail {

namespace {

// Bits of 2/pi kept for the argument reduction: the largest double needs bits up to about
// 1000 + the window of the largest evaluation (64 * 28), and the last limb of a computed
// constant is not trusted.
constexpr int kTwoOverPiLimbs = 50;

// atan(1/q) = sum (-1)^j / ((2j+1) q^(2j+1)).
BigFloat ArctanOfInverse(uint64_t q, int limbs) {
  const int64_t stop = -64 * static_cast<int64_t>(limbs) - 16;
  BigFloat power = DivInteger(FromInteger(1, limbs), q, limbs);
  BigFloat sum = power;
  for (uint64_t j = 1;; ++j) {
    power = DivInteger(power, q * q, limbs);
    if (power.IsZero() || power.exponent < stop) break;
    const BigFloat term = DivInteger(power, 2 * j + 1, limbs);
    sum = (j & 1) != 0 ? Sub(sum, term, limbs) : Add(sum, term, limbs);
  }
  return sum;
}

// Machin's formula: pi = 16 atan(1/5) - 4 atan(1/239).
BigFloat ComputePi(int limbs) {
  return Sub(MulInteger(ArctanOfInverse(5, limbs), 16, limbs), MulInteger(ArctanOfInverse(239, limbs), 4, limbs), limbs);
}

// ln 2 = 2 atanh(1/3) = 2 sum 1 / ((2j+1) 3^(2j+1)).
BigFloat ComputeLn2(int limbs) {
  const int64_t stop = -64 * static_cast<int64_t>(limbs) - 16;
  BigFloat power = DivInteger(FromInteger(1, limbs), 3, limbs);
  BigFloat sum = power;
  for (uint64_t j = 1;; ++j) {
    power = DivInteger(power, 9, limbs);
    if (power.IsZero() || power.exponent < stop) break;
    sum = Add(sum, DivInteger(power, 2 * j + 1, limbs), limbs);
  }
  return Scale2(sum, 1);
}

struct TwoOverPiTable {
  uint64_t bits[kTwoOverPiLimbs];  // 2/pi = 0.bits (it lies in [0.5, 1))
};

const TwoOverPiTable& TwoOverPi() {
  static const TwoOverPiTable table = [] {
    TwoOverPiTable t{};
    const int limbs = kTwoOverPiLimbs + 2;
    const BigFloat value = Div(FromInteger(2, limbs), ComputePi(limbs), limbs);
    for (int i = 0; i < kTwoOverPiLimbs; ++i) t.bits[i] = value.m[i];
    return t;
  }();
  return table;
}

const BigFloat& HalfPi() {
  static const BigFloat value = Scale2(Pi(), -1);
  return value;
}

// Sum of term * x2^j / (n(n+1) (n+2)(n+3) ...) over j, from the given first term whose index
// (the power of the series' variable) is offset: the series of sin, cos, sinh and cosh.
BigFloat FactorialSeries(BigFloat term, const BigFloat& x2, uint64_t offset, bool alternate, int work) {
  BigFloat sum = term;
  for (uint64_t n = offset + 1;; n += 2) {
    term = DivInteger(Mul(term, x2, work), n * (n + 1), work);
    if (term.IsZero() || term.exponent < sum.exponent - 64 * static_cast<int64_t>(work) - 8) break;
    if (alternate) term = Negate(term);
    sum = Add(sum, term, work);
  }
  return sum;
}

// Ziv's loop: evaluate at increasing precision until the error bound 2^-(64 limbs - slack)
// settles the rounding.
template <class Evaluate>
double Ziv(Evaluate evaluate, int slack) {
  double out = 0;
  BigFloat value;
  for (int limbs : {6, 12, 24}) {
    value = evaluate(limbs);
    if (RoundsUniquely(value, 64 * limbs - slack, out)) return out;
  }
  return ToDouble(value);  // not reached for any argument known
}

// 1 - x^2 for |x| <= 1, exact at 4 or more limbs for |x| >= 2^-60 (x^2 has 106 bits).
BigFloat OneMinusSquare(double x, int limbs) {
  const BigFloat v = FromDouble(x, limbs);
  return Sub(FromInteger(1, limbs), Mul(v, v, limbs), limbs);
}

BigFloat SinhSeries(const BigFloat& x, int work) { return FactorialSeries(x, Mul(x, x, work), 1, false, work); }

}  // namespace

namespace {

// sin x or cos x: the reduced argument's sine or cosine as the quadrant says (cos x is
// sin(x + pi/2): one quadrant on), signed.
BigFloat SineOrCosine(double x, int limbs, bool cosine) {
  BigFloat r, sine, cos;
  const int quadrant = (ReduceHalfPi(Abs(x), limbs, r) + (cosine ? 1 : 0)) & 3;
  SinCosKernel(r, limbs, sine, cos);
  BigFloat v = (quadrant & 1) != 0 ? cos : sine;
  if ((quadrant & 2) != 0) v = Negate(v);
  return SignBit(x) && !cosine ? Negate(v) : v;
}

}  // namespace

const BigFloat& Pi() {
  static const BigFloat value = ComputePi(kConstantLimbs);
  return value;
}

const BigFloat& Ln2() {
  static const BigFloat value = ComputeLn2(kConstantLimbs);
  return value;
}

const BigFloat& Ln10() {
  static const BigFloat value = LogKernel(FromInteger(10, kConstantLimbs), kConstantLimbs - 1);
  return value;
}

BigFloat ExpKernel(const BigFloat& x, int limbs) {
  const int work = limbs + 1;
  // x = k ln 2 + t with |t| <= ln 2 / 2 (about); only t's accuracy matters, not k's choice.
  const int64_t k = NearestInteger(FromDouble(ToDouble(x) * 1.4426950408889634, 1));
  BigFloat t = Sub(WithPrecision(x, work), MulSigned(Ln2(), k, work), work);
  // e^t = (e^(t / 2^12))^(2^12): the series then gains 13 bits per term.
  constexpr int kSquarings = 12;
  t = Scale2(t, -kSquarings);
  BigFloat sum = Add(FromInteger(1, work), t, work);
  BigFloat term = t;
  for (uint64_t j = 2;; ++j) {
    term = DivInteger(Mul(term, t, work), j, work);
    if (term.IsZero() || term.exponent < -64 * static_cast<int64_t>(work) - 8) break;
    sum = Add(sum, term, work);
  }
  for (int i = 0; i < kSquarings; ++i) sum = Mul(sum, sum, work);
  return Scale2(WithPrecision(sum, limbs), k);
}

BigFloat LogKernel(const BigFloat& x, int limbs) {
  const int work = limbs + 1;
  // x = f * 2^k with f in [sqrt(1/2), sqrt(2)); log f = 2 atanh((f - 1) / (f + 1)).
  BigFloat f = WithPrecision(AbsValue(x), work);
  int64_t k = f.exponent;
  f.exponent = 0;
  if (f.m[0] < 0xB504F333F9DE6484ULL) {  // sqrt(1/2) * 2^64
    f.exponent = 1;
    --k;
  }
  const BigFloat one = FromInteger(1, work);
  const BigFloat s = Div(Sub(f, one, work), Add(f, one, work), work);
  BigFloat sum = s;
  if (!s.IsZero()) {
    const BigFloat s2 = Mul(s, s, work);
    BigFloat power = s;
    for (uint64_t j = 3;; j += 2) {
      power = Mul(power, s2, work);
      const BigFloat term = DivInteger(power, j, work);
      if (term.IsZero() || term.exponent < sum.exponent - 64 * static_cast<int64_t>(work) - 8) break;
      sum = Add(sum, term, work);
    }
  }
  sum = Scale2(sum, 1);
  if (k != 0) sum = Add(sum, MulSigned(Ln2(), k, work), work);
  return WithPrecision(sum, limbs);
}

BigFloat AtanKernel(BigFloat z, int limbs) {
  const int work = limbs + 1;
  z = WithPrecision(z, work);
  const BigFloat one = FromInteger(1, work);
  // atan z = 2 atan(z / (1 + sqrt(1 + z^2))) until z < 2^-4; then the series gains 8 bits a term.
  int halvings = 0;
  while (!z.IsZero() && z.exponent > -4) {
    z = Div(z, Add(one, Sqrt(Add(one, Mul(z, z, work), work), work), work), work);
    ++halvings;
  }
  BigFloat sum = z;
  if (!z.IsZero()) {
    const BigFloat z2 = Mul(z, z, work);
    BigFloat power = z;
    for (uint64_t j = 3;; j += 2) {
      power = Negate(Mul(power, z2, work));
      const BigFloat term = DivInteger(power, j, work);
      if (term.IsZero() || term.exponent < sum.exponent - 64 * static_cast<int64_t>(work) - 8) break;
      sum = Add(sum, term, work);
    }
  }
  return WithPrecision(Scale2(sum, halvings), limbs);
}

BigFloat AtanOfRatio(const BigFloat& y, const BigFloat& x, int limbs) {
  const int work = limbs + 1;
  if (CompareAbs(y, x) <= 0) return AtanKernel(Div(y, x, work), limbs);
  return Sub(HalfPi(), AtanKernel(Div(x, y, work), work), limbs);
}

void SinCosKernel(const BigFloat& r, int limbs, BigFloat& sine, BigFloat& cosine) {
  const int work = limbs + 1;
  const BigFloat r2 = Mul(r, r, work);
  sine = WithPrecision(FactorialSeries(WithPrecision(r, work), r2, 1, true, work), limbs);
  cosine = WithPrecision(FactorialSeries(FromInteger(1, work), r2, 0, true, work), limbs);
}

int ReduceHalfPi(double x, int limbs, BigFloat& r) {
  if (x < 0.78) {  // below pi/4: nothing to reduce
    r = FromDouble(x, limbs);
    return 0;
  }
  uint64_t mantissa;
  int exponent;
  Decompose(x, mantissa, exponent);  // x = mantissa * 2^exponent
  // x * 2/pi = sum over the bits b_i of 2/pi (b_1 of weight 1/2) of mantissa * b_i * 2^(exponent - i).
  // The bits with i <= exponent - 2 add multiples of 4, which the quadrant ignores; a window of
  // the following bits, long enough for the precision plus the worst cancellation (the closest
  // a double comes to a multiple of pi/2 leaves about 62 leading zero bits), gives the rest.
  const int windowLimbs = limbs + 4;
  const int64_t first = std::max<int64_t>(1, exponent - 1);
  const uint64_t* bits = TwoOverPi().bits;
  uint64_t product[kMaxLimbs + 8];
  uint64_t carry = 0;
  for (int j = windowLimbs - 1; j >= 0; --j) {
    const uint64_t word = WordAt(bits, kTwoOverPiLimbs, first - 1 + 64 * static_cast<int64_t>(j));
    const unsigned __int128 t = static_cast<unsigned __int128>(word) * mantissa + carry;
    product[j + 1] = static_cast<uint64_t>(t);
    carry = static_cast<uint64_t>(t >> 64);
  }
  product[0] = carry;
  const int total = windowLimbs + 1;
  // The product, read as 0.product, times 2^point is x * 2/pi less a multiple of 4.
  const int64_t point = 64 * static_cast<int64_t>(total) - (first + 64 * static_cast<int64_t>(windowLimbs) - 1 - exponent);
  int quadrant = point > 0 ? static_cast<int>(WordAt(product, total, point - 64) & 3) : 0;
  uint64_t fraction[kMaxLimbs + 8];
  const int64_t start = std::max<int64_t>(point, 0);
  for (int j = 0; j < total; ++j) fraction[j] = WordAt(product, total, start + 64 * static_cast<int64_t>(j));
  BigFloat f = FromWords(fraction, total, std::min<int64_t>(point, 0), false, limbs + 2);
  if (!f.IsZero() && f.exponent == 0) {  // f >= 1/2: the nearest multiple is the next one
    quadrant = (quadrant + 1) & 3;
    f = Sub(f, FromInteger(1, limbs + 2), limbs + 2);
  }
  r = Mul(f, HalfPi(), limbs + 1);
  return quadrant;
}

double AccurateExp(double x) {
  return Ziv([&](int limbs) { return ExpKernel(FromDouble(x, limbs), limbs); }, 64);
}

double AccurateLog(double x) {
  return Ziv([&](int limbs) { return LogKernel(FromDouble(x, limbs), limbs); }, 64);
}

double AccurateLog2(double x) {
  return Ziv([&](int limbs) { return Div(LogKernel(FromDouble(x, limbs), limbs + 1), Ln2(), limbs); }, 64);
}

double AccurateLog10(double x) {
  return Ziv([&](int limbs) { return Div(LogKernel(FromDouble(x, limbs), limbs + 1), Ln10(), limbs); }, 64);
}

double AccurateSin(double x) {
  return Ziv([&](int limbs) { return SineOrCosine(x, limbs, false); }, 64);
}

double AccurateCos(double x) {
  return Ziv([&](int limbs) { return SineOrCosine(x, limbs, true); }, 64);
}

double AccurateTan(double x) {
  return Ziv(
      [&](int limbs) {
        BigFloat r, sine, cosine;
        const int quadrant = ReduceHalfPi(Abs(x), limbs, r);
        SinCosKernel(r, limbs + 1, sine, cosine);
        BigFloat v = (quadrant & 1) != 0 ? Negate(Div(cosine, sine, limbs)) : Div(sine, cosine, limbs);
        return SignBit(x) ? Negate(v) : v;
      },
      64);
}

double AccurateAtan2(double y, double x) {
  return Ziv(
      [&](int limbs) {
        BigFloat a = AtanOfRatio(FromDouble(Abs(y), limbs), FromDouble(Abs(x), limbs), limbs + 1);
        if (SignBit(x)) a = Sub(Pi(), a, limbs);
        return SignBit(y) ? Negate(a) : a;
      },
      64);
}

double AccurateAsin(double x) {
  return Ziv(
      [&](int limbs) {
        const BigFloat root = Sqrt(OneMinusSquare(x, limbs + 1), limbs + 1);
        const BigFloat a = AtanOfRatio(FromDouble(Abs(x), limbs), root, limbs);
        return SignBit(x) ? Negate(a) : a;
      },
      64);
}

double AccurateAcos(double x) {
  return Ziv(
      [&](int limbs) {
        const BigFloat root = Sqrt(OneMinusSquare(x, limbs + 1), limbs + 1);
        const BigFloat a = AtanOfRatio(root, FromDouble(Abs(x), limbs), limbs + 1);
        return SignBit(x) ? Sub(Pi(), a, limbs) : WithPrecision(a, limbs);
      },
      64);
}

double AccurateSinh(double x) {
  return Ziv(
      [&](int limbs) {
        const int work = limbs + 1;
        const BigFloat a = FromDouble(Abs(x), work);
        BigFloat v;
        if (Abs(x) < 1) {
          v = SinhSeries(a, work);
        } else {
          const BigFloat e = ExpKernel(a, work);
          v = Scale2(Sub(e, Div(FromInteger(1, work), e, work), work), -1);
        }
        v = WithPrecision(v, limbs);
        return SignBit(x) ? Negate(v) : v;
      },
      64);
}

double AccurateCosh(double x) {
  return Ziv(
      [&](int limbs) {
        const int work = limbs + 1;
        const BigFloat e = ExpKernel(FromDouble(Abs(x), work), work);
        return Scale2(Add(e, Div(FromInteger(1, work), e, work), limbs), -1);
      },
      64);
}

double AccurateTanh(double x) {
  return Ziv(
      [&](int limbs) {
        const int work = limbs + 1;
        const BigFloat a = FromDouble(Abs(x), work);
        const BigFloat one = FromInteger(1, work);
        BigFloat v;
        if (Abs(x) < 1) {
          // tanh = s / sqrt(1 + s^2) with s = sinh |x| from its series: no cancellation.
          const BigFloat s = SinhSeries(a, work);
          v = Div(s, Sqrt(Add(one, Mul(s, s, work), work), work), limbs);
        } else {
          const BigFloat e = ExpKernel(Scale2(a, 1), work);
          v = Div(Sub(e, one, work), Add(e, one, work), limbs);
        }
        return SignBit(x) ? Negate(v) : v;
      },
      64);
}

double AccuratePow(double x, double y) {
  return Ziv(
      [&](int limbs) {
        const int work = limbs + 1;
        const BigFloat t = Mul(FromDouble(y, work), LogKernel(FromDouble(x, work), work), work);
        return ExpKernel(t, limbs);
      },
      96);
}

}  // namespace VORN::Engine::Common::DoubleMath::Detail
