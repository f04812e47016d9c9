#pragma once
// FP: the fixed-point number of every deterministic computation. A signed Q31.32 value held in
// one int64_t (the number is raw / 2^32). All arithmetic is integer arithmetic, so every device
// computes the same raw bits from the same inputs; floating point enters only at the explicit
// conversions from and to float/double.
//
// Rounding and overflow are part of the contract, per operation:
//   * + and - wrap (two's complement, modulo 2^64);
//   * * is floor(x*y / 2^32) of the exact product (rounds toward -inf) and wraps;
//   * / rounds to nearest with halves away from zero, saturates to MaxValue/MinValue and gives
//     raw 0xFFFFFFFF00000000 (-1) for a zero divisor;
//   * the Overflow* family saturates; OverflowAdd/OverflowSub to the int64 limits, OverflowMul
//     to MaxValue/MinValue (int64 limits -/+ 1).
// PositiveInfinity, NegativeInfinity and NaN are ordinary raw values: nothing detects or
// propagates them except IsInfinity and IsNaN.
//
// Construction from integers mirrors the two spellings the engine uses:
//   FP(5)                 the int 5 scaled: raw 5 << 32 (the value 5)
//   FP x = 5L; f(5L);     implicit conversion from a 64-bit integer: scaled, raw 5 << 32
//   FP(5L), FP{5L}        the raw constructor: raw 5 (about 1.2e-9)
//   FP::FromRaw(5)        raw 5
// static_cast<FP>(n) and (FP)n are direct initialisation as well, so they take n as a raw. Write
// FromRaw for raw values and `FP value = n;` (or FP(static_cast<int32_t>(n))) for integer values.

#include <bit>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace VORN::Engine::Common::FixedPointMath {

struct NumberFormat;

struct FP {
  // ---- Raw integer constants ----
  static constexpr int NUM_BITS = 64;
  static constexpr int FRACTIONAL_PLACES = 32;
  static constexpr int64_t ONE = 4294967296LL;          // 1
  static constexpr int64_t TEN = 42949672960LL;         // 10
  static constexpr int64_t HALF = 2147483648LL;         // 0.5
  static constexpr int64_t PI = 13493037704LL;          // pi, truncated
  static constexpr int64_t PI_OVER_2 = 6746518852LL;    // pi / 2
  static constexpr int64_t PI_TIMES_2 = 26986075409LL;  // 2 pi
  static constexpr int64_t LN2 = 2977044471LL;          // ln 2
  static constexpr int64_t LOG2MAX = 133143986176LL;    // 31
  static constexpr int64_t LOG2MIN = -137438953472LL;   // -32
  static constexpr int64_t MAX_VALUE = INT64_MAX;
  static constexpr int64_t MIN_VALUE = INT64_MIN;

  // The only field: the raw value, number = raw / 2^32.
  int64_t _serializedValue = 0;

  // ---- Construction and raw access ----
  constexpr FP() noexcept = default;
  // The raw constructor (direct initialisation from a 64-bit integer only).
  constexpr explicit FP(int64_t rawValue) noexcept : _serializedValue(rawValue) {}
  // The int value scaled by 2^32.
  constexpr FP(int32_t value) noexcept  // NOLINT(google-explicit-constructor)
      : _serializedValue(static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(value)) << 32)) {}
  // Implicit conversion from a 64-bit integer: scaled by 2^32 keeping the low 64 bits, so values
  // outside +-2^31 wrap. Only copy-initialisation reaches it; direct initialisation picks the raw
  // constructor above.
  template <class T>
    requires std::same_as<T, int64_t>
  constexpr FP(T value) noexcept  // NOLINT(google-explicit-constructor)
      : _serializedValue(static_cast<int64_t>(static_cast<uint64_t>(value) << 32)) {}
  // From single precision (see FromFloat).
  FP(float value) noexcept;  // NOLINT(google-explicit-constructor)
  // From double precision: value * 2^32 in double, +inf treated as -inf, truncated toward zero,
  // saturating to the int64 limits; NaN gives 0.
  FP(double value) noexcept;  // NOLINT(google-explicit-constructor)

  static constexpr FP FromRaw(int64_t rawValue) noexcept { return FP(rawValue); }
  constexpr int64_t RawValue() const noexcept { return _serializedValue; }

  // ---- Static values ----
  static const FP One;
  static const FP Ten;
  static const FP Half;
  static const FP Zero;
  static const FP PositiveInfinity;  // int64 maximum
  static const FP NegativeInfinity;  // int64 minimum + 1
  static const FP NaN;               // int64 minimum (the smallest FP)
  static const FP EN1;               // One / 10 (rounded quotient)
  static const FP EN2;               // One / 100
  static const FP EN3;               // One / 1000
  static const FP EN4;               // One / 10000
  static const FP EN5;
  static const FP EN6;
  static const FP EN7;
  static const FP EN8;
  static const FP Epsilon;  // EN3
  static const FP Pi;
  static const FP PiOver2;
  static const FP PiTimes2;
  static const FP Deg2Rad;  // Pi / 180
  static const FP Rad2Deg;  // 180 / Pi
  static const FP Log2Max;  // 31
  static const FP Log2Min;  // -32
  static const FP Ln2;
  static const FP MaxValue;  // int64 maximum - 1: what division and OverflowMul saturate to
  static const FP MinValue;  // int64 minimum + 2

  // ---- Conversions out ----
  constexpr explicit operator int64_t() const noexcept { return _serializedValue >> 32; }  // floor
  explicit operator float() const noexcept { return AsFloat(); }
  explicit operator double() const noexcept { return AsDouble(); }

  constexpr int64_t AsLong() const noexcept { return _serializedValue >> 32; }
  // The upper 32 bits: rounds toward -inf (-0.5 gives -1).
  constexpr int32_t AsInt() const noexcept { return static_cast<int32_t>(_serializedValue >> 32); }
  static constexpr int32_t ToInt(FP value) noexcept { return value.AsInt(); }
  // The raw rounded to the nearest float, then scaled by 2^-32 (exact).
  float AsFloat() const noexcept {
    return static_cast<float>(_serializedValue) * 2.3283064365386962890625e-10f;
  }
  static float ToFloat(FP value) noexcept { return value.AsFloat(); }
  double AsDouble() const noexcept {
    return static_cast<double>(_serializedValue) * 2.3283064365386962890625e-10;
  }
  // value * 2^32 in single precision, widened to double, +inf treated as -inf, truncated toward
  // zero saturating to the int64 limits; NaN gives 0. Keeps only the float's 24 bits.
  static FP FromFloat(float value) noexcept { return FP(value); }

  // ---- Arithmetic ----
  friend constexpr FP operator+(FP x, FP y) noexcept { return FastAdd(x, y); }
  friend constexpr FP operator-(FP x, FP y) noexcept { return FastSub(x, y); }
  friend constexpr FP operator*(FP x, FP y) noexcept { return FastMul(x, y); }
  friend constexpr FP operator/(FP x, FP y) noexcept { return Divide(x, y); }
  friend constexpr FP operator%(FP x, FP y) noexcept { return FastMod(x, y); }
  // Negation; int64 minimum gives MaxValue.
  friend constexpr FP operator-(FP x) noexcept {
    return x._serializedValue == MIN_VALUE ? FP(MAX_VALUE - 1) : FP(-x._serializedValue);
  }
  constexpr FP& operator+=(FP y) noexcept { return *this = *this + y; }
  constexpr FP& operator-=(FP y) noexcept { return *this = *this - y; }
  constexpr FP& operator*=(FP y) noexcept { return *this = *this * y; }
  constexpr FP& operator/=(FP y) noexcept { return *this = *this / y; }
  constexpr FP& operator%=(FP y) noexcept { return *this = *this % y; }

  static constexpr FP FastAdd(FP x, FP y) noexcept {
    return FP(static_cast<int64_t>(static_cast<uint64_t>(x._serializedValue) + static_cast<uint64_t>(y._serializedValue)));
  }
  static constexpr FP FastSub(FP x, FP y) noexcept {
    return FP(static_cast<int64_t>(static_cast<uint64_t>(x._serializedValue) - static_cast<uint64_t>(y._serializedValue)));
  }
  // floor(x*y / 2^32) of the exact 128-bit product, low 64 bits kept.
  static constexpr FP FastMul(FP x, FP y) noexcept {
    const unsigned __int128 product =
        static_cast<unsigned __int128>(static_cast<__int128>(x._serializedValue) * y._serializedValue);
    // Bits 32..95 of the product. Two plain shifts and an OR: faster than a double-width shift
    // on common x86 cores, and the same bits.
    const uint64_t low = static_cast<uint64_t>(product), high = static_cast<uint64_t>(product >> 64);
    return FP(static_cast<int64_t>((low >> 32) | (high << 32)));
  }
  // Truncating remainder of the raws; a zero divisor gives the dividend, int64 minimum % -1 gives 0.
  static constexpr FP FastMod(FP x, FP y) noexcept {
    if (y._serializedValue == 0) return x;
    if (y._serializedValue == -1) return FP(int64_t{0});
    return FP(x._serializedValue % y._serializedValue);
  }
  static constexpr FP Divide(FP x, FP y) noexcept;

  // Wrapping sum, saturating to the int64 limits when both operands have the same sign and the
  // sum's sign differs.
  static constexpr FP OverflowAdd(FP x, FP y) noexcept {
    const int64_t xl = x._serializedValue, yl = y._serializedValue;
    const int64_t sum = FastAdd(x, y)._serializedValue;
    if (((~(xl ^ yl) & (xl ^ sum)) & MIN_VALUE) != 0) return FP(xl > 0 ? MAX_VALUE : MIN_VALUE);
    return FP(sum);
  }
  // Wrapping difference, saturating to the int64 limits when the operands' signs differ and the
  // difference's sign differs from the first operand's.
  static constexpr FP OverflowSub(FP x, FP y) noexcept {
    const int64_t xl = x._serializedValue, yl = y._serializedValue;
    const int64_t diff = FastSub(x, y)._serializedValue;
    if ((((xl ^ yl) & (xl ^ diff)) & MIN_VALUE) != 0) return FP(xl < 0 ? MIN_VALUE : MAX_VALUE);
    return FP(diff);
  }
  static constexpr FP OverflowMul(FP x, FP y) noexcept;
  // Wrapping sum; sets (never clears) overflow when bit 63 of (x ^ y ^ sum) is 1.
  static constexpr int64_t AddOverflowHelper(int64_t x, int64_t y, bool& overflow) noexcept {
    const int64_t sum = static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
    overflow |= ((x ^ y ^ sum) & MIN_VALUE) != 0;
    return sum;
  }
  // Leading zero bits of x (64 for 0).
  static constexpr int CountLeadingZeroes(uint64_t x) noexcept { return std::countl_zero(x); }

  // ---- Comparison, equality, hash ----
  friend constexpr bool operator==(FP x, FP y) noexcept { return x._serializedValue == y._serializedValue; }
  friend constexpr bool operator!=(FP x, FP y) noexcept { return x._serializedValue != y._serializedValue; }
  friend constexpr bool operator<(FP x, FP y) noexcept { return x._serializedValue < y._serializedValue; }
  friend constexpr bool operator<=(FP x, FP y) noexcept { return x._serializedValue <= y._serializedValue; }
  friend constexpr bool operator>(FP x, FP y) noexcept { return x._serializedValue > y._serializedValue; }
  friend constexpr bool operator>=(FP x, FP y) noexcept { return x._serializedValue >= y._serializedValue; }
  constexpr bool Equals(FP other) const noexcept { return _serializedValue == other._serializedValue; }
  constexpr int CompareTo(FP other) const noexcept {
    return _serializedValue < other._serializedValue ? -1 : (_serializedValue > other._serializedValue ? 1 : 0);
  }
  // Low 32 bits XOR high 32 bits of the raw.
  constexpr int32_t GetHashCode() const noexcept {
    const uint64_t raw = static_cast<uint64_t>(_serializedValue);
    return static_cast<int32_t>(static_cast<uint32_t>(raw) ^ static_cast<uint32_t>(raw >> 32));
  }

  // ---- Rounding and sign ----
  static constexpr FP Floor(FP value) noexcept {
    return FP(static_cast<int64_t>(static_cast<uint64_t>(value._serializedValue) & 0xFFFFFFFF00000000ULL));
  }
  static constexpr FP Ceiling(FP value) noexcept {
    const bool hasFraction = (value._serializedValue & 0xFFFFFFFFLL) != 0;
    return hasFraction ? Floor(value) + FP(ONE) : value;
  }
  // Nearest integer; an exact half goes to the even integer (2.5 -> 2, -2.5 -> -2).
  static constexpr FP Round(FP value) noexcept {
    const int64_t fraction = value._serializedValue & 0xFFFFFFFFLL;
    const FP floor = Floor(value);
    if (fraction < HALF) return floor;
    if (fraction > HALF) return floor + FP(ONE);
    return ((floor._serializedValue >> 32) & 1) == 0 ? floor : floor + FP(ONE);
  }
  static constexpr int Sign(FP value) noexcept {
    return value._serializedValue < 0 ? -1 : (value._serializedValue > 0 ? 1 : 0);
  }
  // Absolute value; int64 minimum gives MaxValue.
  static constexpr FP Abs(FP value) noexcept {
    if (value._serializedValue == MIN_VALUE) return FP(MAX_VALUE - 1);
    return value._serializedValue < 0 ? FP(-value._serializedValue) : value;
  }
  // Absolute value without the special case: int64 minimum stays int64 minimum.
  static constexpr FP FastAbs(FP value) noexcept {
    const uint64_t raw = static_cast<uint64_t>(value._serializedValue);
    return FP(static_cast<int64_t>(value._serializedValue < 0 ? 0 - raw : raw));
  }
  static constexpr bool IsInfinity(FP value) noexcept {
    return value._serializedValue == MAX_VALUE || value._serializedValue == MIN_VALUE + 1;
  }
  static constexpr bool IsNaN(FP value) noexcept { return value._serializedValue == MIN_VALUE; }

  // ---- Elementary functions (FPMath.cpp) ----
  // Square root; a negative argument gives 0.
  static FP Sqrt(FP x) noexcept;
  // Sqrt(x) <= bound, decided without the root by exact integer arithmetic: the same answer for
  // every x and bound.
  static bool SqrtAtMost(FP x, FP bound) noexcept;
  static FP Sin(FP x) noexcept;   // radians; a 7th-order polynomial (Sin(Pi/2) = 0.999843)
  static FP Cos(FP x) noexcept;   // radians
  static FP Atan(FP z) noexcept;  // radians, Euler's series
  static FP Acos(FP x) noexcept;  // radians; the argument is clamped to [-1, 1]
  static FP Asin(FP value) noexcept;
  static FP Atan2(FP y, FP x) noexcept;  // radians, rational approximation
  // Binary logarithm. Used by the fixed-point library itself (Pow, FMath).
  // Throws ArgumentOutOfRangeException ("Non-positive value passed to Ln", parameter "x") for x <= 0.
  static FP Log2(FP x);
  static FP Pow2(FP x) noexcept;  // 2^x. Used by the fixed-point library itself.
  // b^exp = Pow2(exp * Log2(b)); One when b is One or exp is 0; 0 for b = 0 and exp >= 0.
  // Throws DivideByZeroException for b = 0 with exp < 0, and Log2's error for b < 0.
  static FP Pow(FP b, FP exp);
  // Reduces a raw angle to [0, pi/2) and reports the half-plane and quadrant flips.
  static int64_t ClampSinValue(int64_t angle, bool& flipHorizontal, bool& flipVertical) noexcept;

  // ---- Text (FPText.cpp); for display only ----
  // The engine writes numbers with the invariant conventions (NumberFormat::Invariant()) unless
  // a format is passed. AsFloat() in the general format with 7 significant digits ("G7").
  std::string ToString() const;
  std::string ToString(const NumberFormat& provider) const;
  // AsFloat() with a numeric format string ("F2", "G", "0.00", ...). Throws FormatException for
  // a format string that is not valid.
  std::string ToString(std::string_view format) const;
  std::string ToString(const char* format) const { return ToString(std::string_view(format)); }
};

static_assert(sizeof(FP) == 8);
static_assert(std::is_trivially_copyable_v<FP> && std::is_standard_layout_v<FP>);

// x / y: q = floor(|x| * 2^33 / |y|) computed exactly; q >= 2^64 (|x / y| >= 2^31) saturates to
// MaxValue for operands with equal sign bits, else MinValue; otherwise the magnitude is
// (q + 1) >> 1 (nearest, halves away from zero) with the sign applied. This gives exactly the
// bits of the shift-and-subtract long division the engine has always used (int64 minimum / One
// saturates to MinValue although -2^31 is representable). A zero divisor gives -1.
constexpr FP FP::Divide(FP x, FP y) noexcept {
  const int64_t xl = x._serializedValue, yl = y._serializedValue;
  if (yl == 0) return FP(static_cast<int64_t>(0xFFFFFFFF00000000ULL));
  const uint64_t dividend = xl < 0 ? 0 - static_cast<uint64_t>(xl) : static_cast<uint64_t>(xl);
  const uint64_t divisor = yl < 0 ? 0 - static_cast<uint64_t>(yl) : static_cast<uint64_t>(yl);
  const bool sameSign = ((xl ^ yl) & MIN_VALUE) == 0;
  // The shifted dividend is dividend * 2^33 = high:low; the quotient fits in 64 bits exactly
  // when high < divisor.
  const uint64_t high = dividend >> 31;
  if (high >= divisor) return sameSign ? FP(MAX_VALUE - 1) : FP(MIN_VALUE + 2);
  uint64_t quotient;
#if defined(__x86_64__)
  if (std::is_constant_evaluated()) {
    quotient = static_cast<uint64_t>((static_cast<unsigned __int128>(dividend) << 33) / divisor);
  } else {
    // One 128-by-64 hardware division; cannot fault because high < divisor.
    uint64_t low = dividend << 33, remainder;
    __asm__("divq %[d]" : "=a"(quotient), "=d"(remainder) : [d] "r"(divisor), "a"(low), "d"(high) : "cc");
  }
#else
  quotient = static_cast<uint64_t>((static_cast<unsigned __int128>(dividend) << 33) / divisor);
#endif
  // q <= 2^64 - 2 here (2^64 - 1 is unreachable for |x| <= 2^63), so q + 1 does not wrap.
  const uint64_t magnitude = (quotient + 1) >> 1;
  return FP(sameSign ? static_cast<int64_t>(magnitude) : static_cast<int64_t>(0 - magnitude));
}

// Multiply with overflow detection, saturating to MaxValue / MinValue. The checks follow the
// partial-product method exactly, including its treatment of borderline products.
constexpr FP FP::OverflowMul(FP x, FP y) noexcept {
  const int64_t xl = x._serializedValue, yl = y._serializedValue;
  const uint64_t xlo = static_cast<uint64_t>(xl) & 0xFFFFFFFFULL;
  const int64_t xhi = xl >> 32;
  const uint64_t ylo = static_cast<uint64_t>(yl) & 0xFFFFFFFFULL;
  const int64_t yhi = yl >> 32;

  const uint64_t lolo = xlo * ylo;
  const int64_t lohi = static_cast<int64_t>(xlo) * yhi;
  const int64_t hilo = xhi * static_cast<int64_t>(ylo);
  const int64_t hihi = xhi * yhi;

  const int64_t loResult = static_cast<int64_t>(lolo >> 32);
  const int64_t hiResult = static_cast<int64_t>(static_cast<uint64_t>(hihi) << 32);

  bool overflow = false;
  int64_t sum = AddOverflowHelper(loResult, lohi, overflow);
  sum = AddOverflowHelper(sum, hilo, overflow);
  sum = AddOverflowHelper(sum, hiResult, overflow);

  const bool opSignsEqual = ((xl ^ yl) & MIN_VALUE) == 0;
  if (opSignsEqual) {
    if (sum < 0 || (overflow && xl > 0)) return FP(MAX_VALUE - 1);
  } else {
    if (sum > 0) return FP(MIN_VALUE + 2);
  }
  const int64_t topCarry = hihi >> 32;
  if (topCarry != 0 && topCarry != -1) return opSignsEqual ? FP(MAX_VALUE - 1) : FP(MIN_VALUE + 2);
  if (!opSignsEqual) {
    const int64_t posOp = xl > yl ? xl : yl;
    const int64_t negOp = xl < yl ? xl : yl;
    if (sum > negOp && negOp < -ONE && posOp > ONE) return FP(MIN_VALUE + 2);
  }
  return FP(sum);
}

// ---- Static values (compile-time; the EN values, Deg2Rad and Rad2Deg are FP quotients) ----
inline constexpr FP FP::One = FP(ONE);
inline constexpr FP FP::Ten = FP(TEN);
inline constexpr FP FP::Half = FP(HALF);
inline constexpr FP FP::Zero = FP(int64_t{0});
inline constexpr FP FP::PositiveInfinity = FP(MAX_VALUE);
inline constexpr FP FP::NegativeInfinity = FP(MIN_VALUE + 1);
inline constexpr FP FP::NaN = FP(MIN_VALUE);
inline constexpr FP FP::EN1 = FP(ONE) / FP(10);
inline constexpr FP FP::EN2 = FP(ONE) / FP(100);
inline constexpr FP FP::EN3 = FP(ONE) / FP(1000);
inline constexpr FP FP::EN4 = FP(ONE) / FP(10000);
inline constexpr FP FP::EN5 = FP(ONE) / FP(100000);
inline constexpr FP FP::EN6 = FP(ONE) / FP(1000000);
inline constexpr FP FP::EN7 = FP(ONE) / FP(10000000);
inline constexpr FP FP::EN8 = FP(ONE) / FP(100000000);
inline constexpr FP FP::Epsilon = FP::EN3;
inline constexpr FP FP::Pi = FP(PI);
inline constexpr FP FP::PiOver2 = FP(PI_OVER_2);
inline constexpr FP FP::PiTimes2 = FP(PI_TIMES_2);
inline constexpr FP FP::Deg2Rad = FP(PI) / FP(180);
inline constexpr FP FP::Rad2Deg = FP(180) / FP(PI);
inline constexpr FP FP::Log2Max = FP(LOG2MAX);
inline constexpr FP FP::Log2Min = FP(LOG2MIN);
inline constexpr FP FP::Ln2 = FP(LN2);
inline constexpr FP FP::MaxValue = FP(MAX_VALUE - 1);
inline constexpr FP FP::MinValue = FP(MIN_VALUE + 2);

// ---- Conversions from floating point ----
namespace Detail {
// p truncated toward zero; +inf was mapped to -inf by the caller; saturates to the int64
// limits; NaN gives 0.
inline int64_t TruncateSaturating(double p) noexcept {
  if (p != p) return 0;
  if (p >= 9223372036854775808.0) return INT64_MAX;
  if (p <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(p);
}
inline double PositiveInfinityAsNegative(double p) noexcept {
  return p > 1.7976931348623157e308 ? -p : p;
}
}  // namespace Detail

inline FP::FP(float value) noexcept
    : _serializedValue(Detail::TruncateSaturating(
          Detail::PositiveInfinityAsNegative(static_cast<double>(value * 4294967296.0f)))) {}

inline FP::FP(double value) noexcept
    : _serializedValue(Detail::TruncateSaturating(Detail::PositiveInfinityAsNegative(value * 4294967296.0))) {}

}  // namespace VORN::Engine::Common::FixedPointMath
