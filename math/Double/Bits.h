#pragma once
// Bit-level helpers of the double functions: the IEEE binary64 layout, exact scaling by powers
// of two and the rounding of an exact binary value (a mantissa of any length plus a sticky bit)
// to the nearest double. Everything is integer arithmetic.

#include <bit>
#include <cstdint>

namespace VORN::Engine::Common::DoubleMath::Detail {

inline uint64_t ToBits(double x) { return std::bit_cast<uint64_t>(x); }
inline double FromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

inline constexpr uint64_t kSignBit = 0x8000000000000000ULL;
inline constexpr uint64_t kExponentMask = 0x7FF0000000000000ULL;
inline constexpr uint64_t kMantissaMask = 0x000FFFFFFFFFFFFFULL;
inline constexpr uint64_t kQuietNaNBits = 0x7FF8000000000000ULL;

// The NaN of every invalid operation.
inline double InvalidResult() { return FromBits(kQuietNaNBits); }
inline double Infinity(bool negative) { return FromBits((negative ? kSignBit : 0) | kExponentMask); }
inline double Zero(bool negative) { return FromBits(negative ? kSignBit : 0); }

inline bool IsNaN(double x) { return (ToBits(x) & ~kSignBit) > kExponentMask; }
inline bool IsInf(double x) { return (ToBits(x) & ~kSignBit) == kExponentMask; }
inline bool IsFinite(double x) { return (ToBits(x) & kExponentMask) != kExponentMask; }
inline bool SignBit(double x) { return (ToBits(x) & kSignBit) != 0; }
inline double Abs(double x) { return FromBits(ToBits(x) & ~kSignBit); }
inline double CopySign(double magnitude, double sign) {
  return FromBits((ToBits(magnitude) & ~kSignBit) | (ToBits(sign) & kSignBit));
}

// The unbiased exponent of a finite nonzero x, for subnormals too: x in [2^e, 2^(e+1)).
int Exponent(double x);
// A finite nonzero |x| as an integer mantissa below 2^53 and its exponent: |x| = m * 2^e.
void Decompose(double x, uint64_t& mantissa, int& exponent);

// 2^n exactly, for n in [-1022, 1023].
inline double PowerOfTwo(int n) { return FromBits(static_cast<uint64_t>(n + 1023) << 52); }

// x * 2^n for a result in the normal range (exact there; the caller checks the range).
inline double ScaleNormal(double x, int n) {
  // Two steps keep each factor a normal power of two.
  if (n > 1000) return x * PowerOfTwo(1000) * PowerOfTwo(n - 1000);
  if (n < -1000) return x * PowerOfTwo(-1000) * PowerOfTwo(n + 1000);
  return x * PowerOfTwo(n);
}

// The double nearest to (-1)^negative * 0.m * 2^exponent, where m is the bit string of limbs
// (most significant first, the top bit of limbs[0] set) followed, when sticky is true, by some
// nonzero bits below. Ties go to even; results beyond the range become infinity, and results
// below half the smallest subnormal become zero.
double RoundToDouble(bool negative, int64_t exponent, const uint64_t* limbs, int count, bool sticky);

// The same for an unsigned integer value * 2^exponent (value may be zero).
double RoundInteger(bool negative, unsigned __int128 value, int64_t exponent, bool sticky);

}  // namespace VORN::Engine::Common::DoubleMath::Detail
