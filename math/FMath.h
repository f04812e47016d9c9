#pragma once
// FMath: the scalar toolbox on FP used by the simulation, the movers and the vector types.
// Most members forward to FP; the rest are short formulas whose operation order is fixed,
// because every FP multiply rounds toward -inf and every division rounds to nearest. Integer
// multiples (2 * v) are exact raw multiplications. Angles are radians unless named degrees.
// No state beyond two constants; every function is pure (SmoothDamp writes only through its
// reference argument).

#include "math/FP.h"

namespace VORN::Engine::Common::FixedPointMath {

struct FMatrix;

struct FMath {
  static constexpr FP Deg2Rad = FP::Deg2Rad;
  static constexpr FP Rad2Deg = FP::Rad2Deg;
  static constexpr FP Pi = FP::Pi;
  static constexpr FP PiOver2 = FP::PiOver2;
  static constexpr FP Epsilon = FP::Epsilon;
  static constexpr FP Infinity = FP::MaxValue;

  // FP::Abs of each of the nine elements (raw int64 minimum becomes FP::MaxValue); defined
  // with FMatrix, which is built after this type.
  static void Absolute(const FMatrix& matrix, FMatrix& result) noexcept;

  // ---- Forwarders ----
  static FP Sqrt(FP number) noexcept { return FP::Sqrt(number); }
  static FP Sin(FP value) noexcept { return FP::Sin(value); }
  static FP Cos(FP value) noexcept { return FP::Cos(value); }
  static FP Acos(FP value) noexcept { return FP::Acos(value); }
  static FP Atan(FP value) noexcept { return FP::Atan(value); }
  static FP Atan2(FP y, FP x) noexcept { return FP::Atan2(y, x); }
  static FP Asin(FP value) noexcept { return PiOver2 - FP::Acos(value); }
  static constexpr FP Floor(FP value) noexcept { return FP::Floor(value); }
  static constexpr FP Ceiling(FP value) noexcept { return FP::Ceiling(value); }
  static constexpr FP Round(FP value) noexcept { return FP::Round(value); }
  static constexpr FP Abs(FP value) noexcept { return FP::Abs(value); }
  static constexpr int Sign(FP value) noexcept { return FP::Sign(value); }

  // ---- Comparisons ----
  static constexpr FP Max(FP val1, FP val2) noexcept { return val2 < val1 ? val1 : val2; }
  static constexpr FP Min(FP val1, FP val2) noexcept { return val1 < val2 ? val1 : val2; }
  static constexpr FP Max(FP val1, FP val2, FP val3) noexcept { return Max(Max(val1, val2), val3); }
  // min is tested first: with min > max every value not below min gives max.
  static constexpr FP Clamp(FP value, FP min, FP max) noexcept {
    if (value < min) return min;
    if (value > max) return max;
    return value;
  }
  static constexpr FP Clamp01(FP value) noexcept {
    if (value < FP::Zero) return FP::Zero;
    if (value > FP::One) return FP::One;
    return value;
  }
  static constexpr FP Distance(FP value1, FP value2) noexcept { return FP::Abs(value1 - value2); }

  // ---- Powers and logarithms ----
  // Natural logarithm: Log2(x) * ln 2. Throws Log2's error for x <= 0.
  static FP Ln(FP x) { return Log2(x) * FP::Ln2; }
  // b^exp for the formula language: One when b is One or exp is 0; for b = 0, MaxValue when
  // exp < 0, else 0; otherwise Pow2(Log2(b) * exp). A negative base throws Log2's error.
  static FP Pow(FP b, FP exp) {
    if (b == FP::One || exp == FP::Zero) return FP::One;
    if (b == FP::Zero) return exp < FP::Zero ? FP::MaxValue : FP::Zero;
    return Pow2(Log2(b) * exp);
  }
  // Library-internal: the same algorithms as FP::Pow2 and FP::Log2.
  static FP Pow2(FP x) noexcept { return FP::Pow2(x); }
  static FP Log2(FP x) { return FP::Log2(x); }

  // ---- Interpolation and curves ----
  static constexpr FP Barycentric(FP value1, FP value2, FP value3, FP amount1, FP amount2) noexcept {
    return value1 + (value2 - value1) * amount1 + (value3 - value1) * amount2;
  }
  // Clamped: amount outside [0, 1] gives an end point.
  static constexpr FP Lerp(FP value1, FP value2, FP amount) noexcept {
    return value1 + (value2 - value1) * Clamp01(amount);
  }
  static constexpr FP InverseLerp(FP value1, FP value2, FP amount) noexcept {
    if (value1 == value2) return FP::Zero;
    return Clamp01((amount - value1) / (value2 - value1));
  }
  static constexpr FP Hermite(FP value1, FP tangent1, FP value2, FP tangent2, FP amount) noexcept {
    if (amount == FP::Zero) return value1;
    if (amount == FP::One) return value2;
    const FP s2 = amount * amount;
    const FP s3 = s2 * amount;
    return (value1 * FP(2) - value2 * FP(2) + tangent2 + tangent1) * s3 +
           (value2 * FP(3) - value1 * FP(3) - tangent1 * FP(2) - tangent2) * s2 + tangent1 * amount + value1;
  }
  static constexpr FP SmoothStep(FP value1, FP value2, FP amount) noexcept {
    return Hermite(value1, FP::Zero, value2, FP::Zero, Clamp(amount, FP::Zero, FP::One));
  }
  // The sum is halved by an FP multiply, i.e. floor(S / 2).
  static constexpr FP CatmullRom(FP value1, FP value2, FP value3, FP value4, FP amount) noexcept {
    const FP s2 = amount * amount;
    const FP s3 = s2 * amount;
    const FP sum = value2 * FP(2) + (value3 - value1) * amount +
                   (value1 * FP(2) - value2 * FP(5) + value3 * FP(4) - value4) * s2 +
                   (value2 * FP(3) - value1 - value3 * FP(3) + value4) * s3;
    return sum * FP::Half;
  }

  // ---- Steps and angles (degrees) ----
  // target when it is within maxDelta (inclusive), else one maxDelta step toward it.
  static constexpr FP MoveTowards(FP current, FP target, FP maxDelta) noexcept {
    const FP d = target - current;
    if (FP::Abs(d) <= maxDelta) return target;
    return current + FP(FP::Sign(d)) * maxDelta;
  }
  // t - Floor(t / length) * length; Repeat(t, 0) is t (the division by zero gives -1).
  static constexpr FP Repeat(FP t, FP length) noexcept { return t - FP::Floor(t / length) * length; }
  // Shortest signed difference of two angles in degrees, in (-180, 180].
  static constexpr FP DeltaAngle(FP current, FP target) noexcept {
    const FP a = Repeat(target - current, FP(360));
    return a > FP(180) ? a - FP(360) : a;
  }
  static FP MoveTowardsAngle(FP current, FP target, float maxDelta) noexcept {
    return MoveTowards(current, current + DeltaAngle(current, target), FP(maxDelta));
  }

  // ---- Critically damped smoothing ----
  // One spring step from current toward target; currentVelocity is read and written. The change
  // per step is limited to maxSpeed * smoothTime. deltaTime defaults to 0.01.
  static FP SmoothDamp(FP current, FP target, FP& currentVelocity, FP smoothTime, FP maxSpeed, FP deltaTime) noexcept;
  static FP SmoothDamp(FP current, FP target, FP& currentVelocity, FP smoothTime, FP maxSpeed) noexcept {
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, FP::EN2);
  }
  // Without a speed limit: passes the largest speed whose product with the effective smoothing
  // time does not wrap.
  static FP SmoothDamp(FP current, FP target, FP& currentVelocity, FP smoothTime) noexcept;
};

}  // namespace VORN::Engine::Common::FixedPointMath
