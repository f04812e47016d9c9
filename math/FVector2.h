#pragma once
// FVector2: the two-dimensional fixed-point vector of the simulation (ground-plane positions,
// directions, input axes). x is the world x and y the world z: x0y() lifts it to the FVector
// (x, 0, y) and FVector::xz() takes it back.
//
// Every result is a pure function of the raw FP inputs. Each product in a sum is an FP multiply
// rounded on its own (toward -inf); sums wrap, so the order of the terms never matters, but the
// grouping of products does and is kept exactly as written here. Nothing fails except the
// indexer with a bad index: degenerate inputs give the values of the FP arithmetic (a zero
// divisor gives -1, the square root of a negative value is 0).
//
// A plain value of two FP fields in the order x, y (standard layout, trivially copyable): it is
// stored in components and job data and hashed byte for byte.

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "math/FMath.h"
#include "math/FP.h"

namespace VORN::Engine::Common::FixedPointMath {

struct FVector;

namespace Detail {
// 2 * value as a raw doubling (wrapping); the same bits as an FP multiply by 2.
constexpr FP Twice(FP value) noexcept {
  return FP::FromRaw(static_cast<int64_t>(static_cast<uint64_t>(value.RawValue()) << 1));
}
// Throws ArgumentOutOfRangeException with parameter name "index" and the given message.
[[noreturn]] void ThrowIndexOutOfRange(const char* message);
}  // namespace Detail

struct FVector2 {
  FP x;  // world x
  FP y;  // world z

  // ---- Named constants (built on every call) ----
  static constexpr FVector2 zero() noexcept { return FVector2(FP::Zero, FP::Zero); }
  static constexpr FVector2 one() noexcept { return FVector2(FP::One, FP::One); }
  static constexpr FVector2 right() noexcept { return FVector2(FP::One, FP::Zero); }
  static constexpr FVector2 left() noexcept { return FVector2(-FP::One, FP::Zero); }
  static constexpr FVector2 up() noexcept { return FVector2(FP::Zero, FP::One); }
  static constexpr FVector2 down() noexcept { return FVector2(FP::Zero, -FP::One); }

  // ---- Construction and access ----
  constexpr FVector2() noexcept = default;
  constexpr FVector2(FP xValue, FP yValue) noexcept : x(xValue), y(yValue) {}
  constexpr explicit FVector2(FP value) noexcept : x(value), y(value) {}

  constexpr void Set(FP xValue, FP yValue) noexcept {
    x = xValue;
    y = yValue;
  }

  // Index 0 is x, 1 is y. Any other index throws ArgumentOutOfRangeException ("index"); a read
  // and a write report slightly different messages, so the writable form goes through a proxy.
  FP operator[](int32_t index) const {
    if (index == 0) return x;
    if (index == 1) return y;
    Detail::ThrowIndexOutOfRange("The index is out of range. Allowed values are 0 or 1.");
  }
  class IndexReference;
  constexpr IndexReference operator[](int32_t index) noexcept;
  // The write of the indexer; the vector is unchanged when the index is bad.
  void SetAt(int32_t index, FP value) {
    if (index == 0) {
      x = value;
    } else if (index == 1) {
      y = value;
    } else {
      Detail::ThrowIndexOutOfRange("The index is out of range. Allowed values are 0 or 1");
    }
  }

  constexpr FVector x0y() const noexcept;          // (x, 0, y)
  constexpr FVector ToTSVector() const noexcept;   // (x, y, 0)

  // ---- Arithmetic (each also with an output parameter; give an output that is no input) ----
  static constexpr FVector2 Add(const FVector2& value1, const FVector2& value2) noexcept {
    return FVector2(value1.x + value2.x, value1.y + value2.y);
  }
  static constexpr void Add(const FVector2& value1, const FVector2& value2, FVector2& result) noexcept {
    result = Add(value1, value2);
  }
  static constexpr FVector2 Subtract(const FVector2& value1, const FVector2& value2) noexcept {
    return FVector2(value1.x - value2.x, value1.y - value2.y);
  }
  static constexpr void Subtract(const FVector2& value1, const FVector2& value2, FVector2& result) noexcept {
    result = Subtract(value1, value2);
  }
  static constexpr FVector2 Multiply(const FVector2& value1, const FVector2& value2) noexcept {
    return FVector2(value1.x * value2.x, value1.y * value2.y);
  }
  static constexpr void Multiply(const FVector2& value1, const FVector2& value2, FVector2& result) noexcept {
    result = Multiply(value1, value2);
  }
  static constexpr FVector2 Multiply(const FVector2& value1, FP scaleFactor) noexcept {
    return FVector2(value1.x * scaleFactor, value1.y * scaleFactor);
  }
  static constexpr void Multiply(const FVector2& value1, FP scaleFactor, FVector2& result) noexcept {
    result = Multiply(value1, scaleFactor);
  }
  static constexpr FVector2 Scale(const FVector2& value1, const FVector2& value2) noexcept {
    return Multiply(value1, value2);
  }
  // One FP division per component.
  static constexpr FVector2 Divide(const FVector2& value1, const FVector2& value2) noexcept {
    return FVector2(value1.x / value2.x, value1.y / value2.y);
  }
  static constexpr void Divide(const FVector2& value1, const FVector2& value2, FVector2& result) noexcept {
    result = Divide(value1, value2);
  }
  // Through the reciprocal One / divider, so rounded twice: (2, 2) / 3 is raw 2863311530 per
  // component where 2 / 3 is 2863311531. A zero divider makes the reciprocal -1 and negates.
  static constexpr FVector2 Divide(const FVector2& value1, FP divider) noexcept {
    const FP factor = FP::One / divider;
    return FVector2(value1.x * factor, value1.y * factor);
  }
  static constexpr void Divide(const FVector2& value1, FP divider, FVector2& result) noexcept {
    result = Divide(value1, divider);
  }
  static constexpr FVector2 Negate(const FVector2& value) noexcept { return FVector2(-value.x, -value.y); }
  static constexpr void Negate(const FVector2& value, FVector2& result) noexcept { result = Negate(value); }

  // ---- Products and distances ----
  static constexpr FP Dot(const FVector2& value1, const FVector2& value2) noexcept {
    return value1.x * value2.x + value1.y * value2.y;
  }
  static constexpr void Dot(const FVector2& value1, const FVector2& value2, FP& result) noexcept {
    result = Dot(value1, value2);
  }
  static constexpr FP DistanceSquared(const FVector2& value1, const FVector2& value2) noexcept {
    const FP dx = value1.x - value2.x;
    const FP dy = value1.y - value2.y;
    return dx * dx + dy * dy;
  }
  static constexpr void DistanceSquared(const FVector2& value1, const FVector2& value2, FP& result) noexcept {
    result = DistanceSquared(value1, value2);
  }
  static FP Distance(const FVector2& value1, const FVector2& value2) noexcept {
    return FP::Sqrt(DistanceSquared(value1, value2));
  }
  static void Distance(const FVector2& value1, const FVector2& value2, FP& result) noexcept {
    result = Distance(value1, value2);
  }

  // ---- Component-wise selection ----
  static constexpr FVector2 Min(const FVector2& value1, const FVector2& value2) noexcept {
    return FVector2(FMath::Min(value1.x, value2.x), FMath::Min(value1.y, value2.y));
  }
  static constexpr void Min(const FVector2& value1, const FVector2& value2, FVector2& result) noexcept {
    result = Min(value1, value2);
  }
  static constexpr FVector2 Max(const FVector2& value1, const FVector2& value2) noexcept {
    return FVector2(FMath::Max(value1.x, value2.x), FMath::Max(value1.y, value2.y));
  }
  static constexpr void Max(const FVector2& value1, const FVector2& value2, FVector2& result) noexcept {
    result = Max(value1, value2);
  }
  static constexpr FVector2 Clamp(const FVector2& value1, const FVector2& min, const FVector2& max) noexcept {
    return FVector2(FMath::Clamp(value1.x, min.x, max.x), FMath::Clamp(value1.y, min.y, max.y));
  }
  static constexpr void Clamp(const FVector2& value1, const FVector2& min, const FVector2& max,
                              FVector2& result) noexcept {
    result = Clamp(value1, min, max);
  }

  // ---- Interpolation and curves (per component, through FMath) ----
  // The amount is clamped to [0, 1].
  static constexpr FVector2 Lerp(const FVector2& value1, const FVector2& value2, FP amount) noexcept {
    const FP t = FMath::Clamp(amount, FP::Zero, FP::One);
    return FVector2(FMath::Lerp(value1.x, value2.x, t), FMath::Lerp(value1.y, value2.y, t));
  }
  // FMath::Lerp clamps its amount itself, so this never extrapolates either: the same results
  // as Lerp for every input.
  static constexpr FVector2 LerpUnclamped(const FVector2& value1, const FVector2& value2, FP amount) noexcept {
    return FVector2(FMath::Lerp(value1.x, value2.x, amount), FMath::Lerp(value1.y, value2.y, amount));
  }
  static constexpr void LerpUnclamped(const FVector2& value1, const FVector2& value2, FP amount,
                                      FVector2& result) noexcept {
    result = LerpUnclamped(value1, value2, amount);
  }
  static constexpr FVector2 SmoothStep(const FVector2& value1, const FVector2& value2, FP amount) noexcept {
    return FVector2(FMath::SmoothStep(value1.x, value2.x, amount), FMath::SmoothStep(value1.y, value2.y, amount));
  }
  static constexpr void SmoothStep(const FVector2& value1, const FVector2& value2, FP amount,
                                   FVector2& result) noexcept {
    result = SmoothStep(value1, value2, amount);
  }
  static constexpr FVector2 Barycentric(const FVector2& value1, const FVector2& value2, const FVector2& value3,
                                        FP amount1, FP amount2) noexcept {
    return FVector2(FMath::Barycentric(value1.x, value2.x, value3.x, amount1, amount2),
                    FMath::Barycentric(value1.y, value2.y, value3.y, amount1, amount2));
  }
  static constexpr void Barycentric(const FVector2& value1, const FVector2& value2, const FVector2& value3,
                                    FP amount1, FP amount2, FVector2& result) noexcept {
    result = Barycentric(value1, value2, value3, amount1, amount2);
  }
  static constexpr FVector2 CatmullRom(const FVector2& value1, const FVector2& value2, const FVector2& value3,
                                       const FVector2& value4, FP amount) noexcept {
    return FVector2(FMath::CatmullRom(value1.x, value2.x, value3.x, value4.x, amount),
                    FMath::CatmullRom(value1.y, value2.y, value3.y, value4.y, amount));
  }
  static constexpr void CatmullRom(const FVector2& value1, const FVector2& value2, const FVector2& value3,
                                   const FVector2& value4, FP amount, FVector2& result) noexcept {
    result = CatmullRom(value1, value2, value3, value4, amount);
  }
  static constexpr FVector2 Hermite(const FVector2& value1, const FVector2& tangent1, const FVector2& value2,
                                    const FVector2& tangent2, FP amount) noexcept {
    return FVector2(FMath::Hermite(value1.x, tangent1.x, value2.x, tangent2.x, amount),
                    FMath::Hermite(value1.y, tangent1.y, value2.y, tangent2.y, amount));
  }
  static constexpr void Hermite(const FVector2& value1, const FVector2& tangent1, const FVector2& value2,
                                const FVector2& tangent2, FP amount, FVector2& result) noexcept {
    result = Hermite(value1, tangent1, value2, tangent2, amount);
  }

  // ---- Geometry ----
  // vector - 2 * Dot(vector, normal) * normal; the normal is used as given (not normalised).
  static constexpr FVector2 Reflect(const FVector2& vector, const FVector2& normal) noexcept {
    const FP t = Detail::Twice(Dot(vector, normal));
    return FVector2(vector.x - t * normal.x, vector.y - t * normal.y);
  }
  static constexpr void Reflect(const FVector2& vector, const FVector2& normal, FVector2& result) noexcept {
    result = Reflect(vector, normal);
  }
  // Each component times One / Sqrt(x*x + y*y); no threshold. The zero vector stays zero; a
  // vector whose squared length floors to zero (or wraps to zero or below) comes out negated.
  static FVector2 Normalize(const FVector2& value) noexcept {
    return Normalize(value, FP::Sqrt(value.x * value.x + value.y * value.y));
  }
  // Normalize for a caller that already holds the length: `length` must be
  // FP::Sqrt(x*x + y*y) of `value`, and the result has the bits Normalize(value) gives.
  static FVector2 Normalize(const FVector2& value, FP length) noexcept {
    const FP factor = FP::One / length;
    return FVector2(value.x * factor, value.y * factor);
  }
  static void Normalize(const FVector2& value, FVector2& result) noexcept { result = Normalize(value); }
  // The normalised vector times maxLength when the squared length exceeds maxLength^2 (strictly),
  // else the vector unchanged.
  static FVector2 ClampMagnitude(const FVector2& vector, FP maxLength) noexcept {
    if (vector.LengthSquared() > maxLength * maxLength) return Multiply(Normalize(vector), maxLength);
    return vector;
  }
  // Unsigned angle in degrees (0 to about 180) between the normalised vectors.
  static FP Angle(const FVector2& a, const FVector2& b) noexcept {
    return FP::Acos(Dot(Normalize(a), Normalize(b))) * FP::Rad2Deg;
  }

  // ---- Instance members ----
  constexpr FP LengthSquared() const noexcept { return x * x + y * y; }
  constexpr FP sqrMagnitude() const noexcept { return LengthSquared(); }
  FP magnitude() const noexcept { return FP::Sqrt(x * x + y * y); }
  FVector2 normalized() const noexcept { return Normalize(*this); }
  void Normalize() noexcept { *this = Normalize(*this); }
  constexpr void Scale(const FVector2& other) noexcept {
    x = x * other.x;
    y = y * other.y;
  }
  constexpr bool Equals(const FVector2& other) const noexcept { return x == other.x && y == other.y; }
  // Any value that is not an FVector2 (an FVector with the same x and y included) is unequal.
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, FVector2>)
  constexpr bool Equals(const T&) const noexcept {
    return false;
  }
  // The integer part (floor) of the wrapping sum x + y.
  constexpr int32_t GetHashCode() const noexcept { return static_cast<int32_t>((x + y).RawValue() >> 32); }
  // "(x, y)" with each component as a float with one decimal: (1.5, -3.0).
  std::string ToString() const;

  // ---- Operators ----
  friend constexpr FVector2 operator-(const FVector2& value) noexcept { return Negate(value); }
  friend constexpr FVector2 operator+(const FVector2& value1, const FVector2& value2) noexcept {
    return Add(value1, value2);
  }
  friend constexpr FVector2 operator-(const FVector2& value1, const FVector2& value2) noexcept {
    return Subtract(value1, value2);
  }
  // The dot product (an FP, not a vector).
  friend constexpr FP operator*(const FVector2& value1, const FVector2& value2) noexcept { return Dot(value1, value2); }
  friend constexpr FVector2 operator*(const FVector2& value, FP scaleFactor) noexcept {
    return Multiply(value, scaleFactor);
  }
  friend constexpr FVector2 operator*(FP scaleFactor, const FVector2& value) noexcept {
    return Multiply(value, scaleFactor);
  }
  friend constexpr FVector2 operator/(const FVector2& value1, const FVector2& value2) noexcept {
    return Divide(value1, value2);
  }
  friend constexpr FVector2 operator/(const FVector2& value, FP divider) noexcept { return Divide(value, divider); }
  friend constexpr bool operator==(const FVector2& value1, const FVector2& value2) noexcept {
    return value1.x == value2.x && value1.y == value2.y;
  }
  friend constexpr bool operator!=(const FVector2& value1, const FVector2& value2) noexcept {
    return value1.x != value2.x || value1.y != value2.y;
  }
};

// The writable indexer: reads like the const indexer, writes through SetAt. Short-lived; it
// refers to the vector it came from.
class FVector2::IndexReference {
 public:
  constexpr IndexReference(FVector2& vector, int32_t index) noexcept : vector_(vector), index_(index) {}
  operator FP() const { return std::as_const(vector_)[index_]; }  // NOLINT(google-explicit-constructor)
  IndexReference& operator=(FP value) {
    vector_.SetAt(index_, value);
    return *this;
  }
  IndexReference& operator=(const IndexReference& other) { return *this = static_cast<FP>(other); }

 private:
  FVector2& vector_;
  int32_t index_;
};

constexpr FVector2::IndexReference FVector2::operator[](int32_t index) noexcept { return IndexReference(*this, index); }

static_assert(sizeof(FVector2) == 16 && std::is_standard_layout_v<FVector2> && std::is_trivially_copyable_v<FVector2>);

// Byte image (determinism checkpoints, replayed values): the components in declared order,
// each as its raw 64-bit value; found by argument-dependent lookup.
constexpr auto RawFields(const FVector2*) { return std::tuple{&FVector2::x, &FVector2::y}; }

}  // namespace VORN::Engine::Common::FixedPointMath

// FVector defines x0y() and ToTSVector().
#include "math/FVector.h"
