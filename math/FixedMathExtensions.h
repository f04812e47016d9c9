#pragma once
// Integer rounding and integer powers of FP.

#include "math/FP.h"

namespace VORN::Engine::Common {

struct FixedMathExtensions {
  using FP = FixedPointMath::FP;

  // The upper 32 bits of raw + 2^31 (wrapping): halves round up (2.5 -> 3, -2.5 -> -2); values
  // from 2147483647.5 upward wrap to the int32 minimum.
  static constexpr int32_t ToNearestInteger(FP value) noexcept {
    const uint64_t shifted = static_cast<uint64_t>(value.RawValue()) + 0x80000000ULL;
    return static_cast<int32_t>(static_cast<int64_t>(shifted) >> 32);
  }

  // b^p by recursive squaring, every product an FP multiply. A negative exponent gives the
  // same result as its absolute value (there is no reciprocal): callers pass p >= 0.
  static constexpr FP Pow(FP b, int p) noexcept {
    if (p == 1) return b;
    if (p == 0) return FP::One;
    const FP h = Pow(b, p / 2);
    return (p & 1) == 0 ? h * h : (h * b) * h;
  }
};

}  // namespace VORN::Engine::Common
