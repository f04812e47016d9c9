/*
 * Splits doubles into integer mantissa and exponent, and rounds such pairs back to doubles.
 * RoundInteger only left-aligns its value into two limbs; RoundToDouble does the rounding and
 * packs the bits.
 */
#include "math/Double/Bits.h"

namespace VORN::Engine::Common::DoubleMath::Detail {

int Exponent(double x) {
  const uint64_t bits = ToBits(x) & ~kSignBit;
  const int biased = static_cast<int>(bits >> 52);
  if (biased != 0) return biased - 1023;
  // For bits = 1, 63 leading zeros give -1074.
  return -1011 - std::countl_zero(bits);  // subnormal: the leading bit of 2^-1074 * bits
}

void Decompose(double x, uint64_t& mantissa, int& exponent) {
  const uint64_t bits = ToBits(x) & ~kSignBit;
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0) {
    mantissa = bits;
    exponent = -1074;
  } else {
    mantissa = (bits & kMantissaMask) | (1ULL << 52);
    exponent = biased - 1075;
  }
}

double RoundToDouble(bool negative, int64_t exponent, const uint64_t* limbs, int count, bool sticky) {
  int64_t e = exponent - 1;  // the value lies in [2^e, 2^(e+1))
  if (e > 1023) return Infinity(negative);
  // Below 2^-1022 each halving costs a bit: e = -1074 keeps one, and e = -1075 keeps none, so only
  // rounding up can give 2^-1074.
  const int64_t precision = e >= -1022 ? 53 : e + 1075;  // bits above the rounding point
  if (precision < 0) return Zero(negative);
  const uint64_t top = limbs[0];
  // Shifting a 64-bit value by 64 is undefined, hence the separate case.
  uint64_t q = precision == 0 ? 0 : top >> (64 - precision);
  const bool round = ((top >> (63 - precision)) & 1) != 0;
  bool rest = sticky || (top & ((1ULL << (63 - precision)) - 1)) != 0;
  for (int i = 1; i < count && !rest; ++i) rest = limbs[i] != 0;
  // An exact tie goes up only when q is odd.
  if (round && (rest || (q & 1))) ++q;
  uint64_t bits;
  if (precision == 53) {
    // The carry leaves q even, so halving is exact, but the raised e may overflow.
    if (q == (1ULL << 53)) {
      q >>= 1;
      ++e;
      if (e > 1023) return Infinity(negative);
    }
    bits = (static_cast<uint64_t>(e + 1023) << 52) | (q & kMantissaMask);
  } else {
    bits = q;  // a subnormal; a carry to 2^52 is the smallest normal, encoded the same way
  }
  return FromBits((negative ? kSignBit : 0) | bits);
}

double RoundInteger(bool negative, unsigned __int128 value, int64_t exponent, bool sticky) {
  // A zero would make the shift below 128, which is undefined.
  if (value == 0) return Zero(negative);
  const uint64_t high = static_cast<uint64_t>(value >> 64);
  const uint64_t low = static_cast<uint64_t>(value);
  const int length = high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(low);
  const unsigned __int128 normalized = value << (128 - length);
  const uint64_t limbs[2] = {static_cast<uint64_t>(normalized >> 64), static_cast<uint64_t>(normalized)};
  // Value 3 with exponent 0 has length 2: binary 0.11 * 2^2.
  return RoundToDouble(negative, exponent + length, limbs, 2, sticky);
}

}  // namespace VORN::Engine::Common::DoubleMath::Detail
