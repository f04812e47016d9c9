#pragma once
// FVector4: the four-component fixed-point vector (homogeneous coordinates for FMatrix4x4, the
// results of the 4x4 transforms, four-number values read from data). The same arithmetic as
// FVector with a fourth component w; note that IsNearlyZero uses the larger threshold
// FMath::Epsilon (One / 1000) where FVector uses FP::EN6.
//
// A plain value of four FP fields in the order x, y, z, w (standard layout, trivially copyable).

#include <concepts>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "math/FMath.h"
#include "math/FP.h"
#include "math/FVector.h"
#include "math/FVector2.h"

namespace VORN::Engine::Common::FixedPointMath {

struct FMatrix4x4;

struct FVector4 {
  FP x;
  FP y;
  FP z;
  FP w;

  // ---- Static values ----
  static constexpr FP ZeroEpsilonSq = FMath::Epsilon;  // threshold of IsNearlyZero
  static const FVector4 InternalZero;
  static const FVector4 zero;
  static const FVector4 one;
  static const FVector4 MinValue;  // FP::MinValue in every component
  static const FVector4 MaxValue;  // FP::MaxValue in every component

  // ---- Construction and access ----
  constexpr FVector4() noexcept = default;
  // Whole numbers (raw = value << 32); only exact int arguments pick this form.
  template <class X, class Y, class Z, class W>
    requires(std::same_as<X, int32_t> && std::same_as<Y, int32_t> && std::same_as<Z, int32_t> &&
             std::same_as<W, int32_t>)
  constexpr FVector4(X xValue, Y yValue, Z zValue, W wValue) noexcept : x(xValue), y(yValue), z(zValue), w(wValue) {}
  constexpr FVector4(FP xValue, FP yValue, FP zValue, FP wValue) noexcept : x(xValue), y(yValue), z(zValue), w(wValue) {}
  constexpr explicit FVector4(FP xyzw) noexcept : x(xyzw), y(xyzw), z(xyzw), w(xyzw) {}
  constexpr FVector4(const FVector2& xy, FP zValue, FP wValue) noexcept : x(xy.x), y(xy.y), z(zValue), w(wValue) {}
  constexpr FVector4(const FVector& xyz, FP wValue) noexcept : x(xyz.x), y(xyz.y), z(xyz.z), w(wValue) {}

  constexpr void Set(FP xValue, FP yValue, FP zValue, FP wValue) noexcept {
    x = xValue;
    y = yValue;
    z = zValue;
    w = wValue;
  }

  // Index 0..3 is x, y, z, w; any other index throws ArgumentOutOfRangeException ("index") and
  // leaves the vector unchanged.
  FP operator[](int32_t index) const { return const_cast<FVector4&>(*this)[index]; }
  FP& operator[](int32_t index) {
    switch (index) {
      case 0: return x;
      case 1: return y;
      case 2: return z;
      case 3: return w;
      default: Detail::ThrowIndexOutOfRange("The index is out of range. Allowed values are 0, 1, 2 or 3.");
    }
  }

  // Swizzles; the setters write only the named components.
  constexpr FVector2 xy() const noexcept { return FVector2(x, y); }
  constexpr void xy(const FVector2& value) noexcept {
    x = value.x;
    y = value.y;
  }
  constexpr FVector2 xz() const noexcept { return FVector2(x, z); }
  constexpr void xz(const FVector2& value) noexcept {
    x = value.x;
    z = value.y;
  }
  constexpr FVector2 yz() const noexcept { return FVector2(y, z); }
  constexpr void yz(const FVector2& value) noexcept {
    y = value.x;
    z = value.y;
  }
  constexpr FVector xyz() const noexcept { return FVector(x, y, z); }
  constexpr void xyz(const FVector& value) noexcept {
    x = value.x;
    y = value.y;
    z = value.z;
  }
  constexpr FVector2 ToTSVector2() const noexcept { return FVector2(x, y); }
  constexpr FVector ToTSVector() const noexcept { return FVector(x, y, z); }

  // ---- Arithmetic (each "both" form also with an output parameter) ----
  static constexpr FVector4 Add(const FVector4& value1, const FVector4& value2) noexcept {
    return FVector4(value1.x + value2.x, value1.y + value2.y, value1.z + value2.z, value1.w + value2.w);
  }
  static constexpr void Add(const FVector4& value1, const FVector4& value2, FVector4& result) noexcept {
    result = Add(value1, value2);
  }
  static constexpr FVector4 Subtract(const FVector4& value1, const FVector4& value2) noexcept {
    return FVector4(value1.x - value2.x, value1.y - value2.y, value1.z - value2.z, value1.w - value2.w);
  }
  static constexpr void Subtract(const FVector4& value1, const FVector4& value2, FVector4& result) noexcept {
    result = Subtract(value1, value2);
  }
  static constexpr FVector4 Multiply(const FVector4& value1, FP scaleFactor) noexcept {
    return FVector4(value1.x * scaleFactor, value1.y * scaleFactor, value1.z * scaleFactor, value1.w * scaleFactor);
  }
  static constexpr void Multiply(const FVector4& value1, FP scaleFactor, FVector4& result) noexcept {
    result = Multiply(value1, scaleFactor);
  }
  // Four FP divisions; a zero divisor gives -1 in every component.
  static constexpr FVector4 Divide(const FVector4& value1, FP scaleFactor) noexcept {
    return FVector4(value1.x / scaleFactor, value1.y / scaleFactor, value1.z / scaleFactor, value1.w / scaleFactor);
  }
  static constexpr void Divide(const FVector4& value1, FP scaleFactor, FVector4& result) noexcept {
    result = Divide(value1, scaleFactor);
  }
  static constexpr FVector4 Scale(const FVector4& vecA, const FVector4& vecB) noexcept {
    return FVector4(vecA.x * vecB.x, vecA.y * vecB.y, vecA.z * vecB.z, vecA.w * vecB.w);
  }
  static constexpr FVector4 Negate(const FVector4& value) noexcept {
    return FVector4(-value.x, -value.y, -value.z, -value.w);
  }
  static constexpr void Negate(const FVector4& value, FVector4& result) noexcept { result = Negate(value); }
  static constexpr FVector4 Abs(const FVector4& other) noexcept {
    return FVector4(FP::Abs(other.x), FP::Abs(other.y), FP::Abs(other.z), FP::Abs(other.w));
  }

  // ---- Products and distances ----
  static constexpr FP Dot(const FVector4& vector1, const FVector4& vector2) noexcept {
    return vector1.x * vector2.x + vector1.y * vector2.y + vector1.z * vector2.z + vector1.w * vector2.w;
  }
  static FP Distance(const FVector4& v1, const FVector4& v2) noexcept {
    const FP dx = v1.x - v2.x;
    const FP dy = v1.y - v2.y;
    const FP dz = v1.z - v2.z;
    const FP dw = v1.w - v2.w;
    return FP::Sqrt(dx * dx + dy * dy + dz * dz + dw * dw);
  }

  // ---- Component-wise selection and interpolation ----
  static constexpr FVector4 Min(const FVector4& value1, const FVector4& value2) noexcept {
    return FVector4(FMath::Min(value1.x, value2.x), FMath::Min(value1.y, value2.y), FMath::Min(value1.z, value2.z),
                    FMath::Min(value1.w, value2.w));
  }
  static constexpr void Min(const FVector4& value1, const FVector4& value2, FVector4& result) noexcept {
    result = Min(value1, value2);
  }
  static constexpr FVector4 Max(const FVector4& value1, const FVector4& value2) noexcept {
    return FVector4(FMath::Max(value1.x, value2.x), FMath::Max(value1.y, value2.y), FMath::Max(value1.z, value2.z),
                    FMath::Max(value1.w, value2.w));
  }
  static constexpr void Max(const FVector4& value1, const FVector4& value2, FVector4& result) noexcept {
    result = Max(value1, value2);
  }
  // from + (to - from) * percent per component; not clamped.
  static constexpr FVector4 Lerp(const FVector4& from, const FVector4& to, FP percent) noexcept {
    return FVector4(from.x + (to.x - from.x) * percent, from.y + (to.y - from.y) * percent,
                    from.z + (to.z - from.z) * percent, from.w + (to.w - from.w) * percent);
  }

  // ---- Length ----
  // Each component times One / Sqrt(sqrMagnitude); no threshold (see FVector2::Normalize).
  static FVector4 Normalize(const FVector4& value) noexcept {
    const FP factor = FP::One / FP::Sqrt(value.x * value.x + value.y * value.y + value.z * value.z + value.w * value.w);
    return FVector4(value.x * factor, value.y * factor, value.z * factor, value.w * factor);
  }
  static void Normalize(const FVector4& value, FVector4& result) noexcept { result = Normalize(value); }
  static FVector4 ClampMagnitude(const FVector4& vector, FP maxLength) noexcept {
    if (vector.sqrMagnitude() > maxLength * maxLength) return Multiply(Normalize(vector), maxLength);
    return vector;
  }
  static constexpr void Swap(FVector4& vector1, FVector4& vector2) noexcept {
    const FVector4 temp = vector1;
    vector1 = vector2;
    vector2 = temp;
  }

  // ---- Matrix transforms (the vector as a column, the matrix on the left) ----
  // (x*M11 + y*M12 + z*M13 + w*M14, ..., x*M41 + y*M42 + z*M43 + w*M44)
  static FVector4 Transform(const FVector4& position, const FMatrix4x4& matrix) noexcept;
  static void Transform(const FVector4& position, const FMatrix4x4& matrix, FVector4& result) noexcept;
  // The column (x, y, z, 1): the fourth column is added without a multiply.
  static FVector4 Transform(const FVector& position, const FMatrix4x4& matrix) noexcept;
  static void Transform(const FVector& position, const FMatrix4x4& matrix, FVector4& result) noexcept;

  // ---- Instance members ----
  constexpr FP sqrMagnitude() const noexcept { return x * x + y * y + z * z + w * w; }
  FP magnitude() const noexcept { return FP::Sqrt(sqrMagnitude()); }
  FVector4 normalized() const noexcept { return Normalize(*this); }
  void Normalize() noexcept { *this = Normalize(*this); }
  constexpr void Negate() noexcept { *this = Negate(*this); }
  constexpr void Scale(const FVector4& other) noexcept { *this = Scale(*this, other); }
  constexpr void MakeZero() noexcept { x = y = z = w = FP::Zero; }
  constexpr bool IsZero() const noexcept { return sqrMagnitude() == FP::Zero; }
  constexpr bool IsNearlyZero() const noexcept { return sqrMagnitude() < ZeroEpsilonSq; }
  constexpr bool Equals(const FVector4& other) const noexcept { return *this == other; }
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, FVector4>)
  constexpr bool Equals(const T&) const noexcept {
    return false;
  }
  constexpr int32_t GetHashCode() const noexcept {
    return x.GetHashCode() ^ y.GetHashCode() ^ z.GetHashCode() ^ w.GetHashCode();
  }
  // "(x, y, z, w)" with each component as a float with one decimal.
  std::string ToString() const;

  // ---- Operators (no unary minus) ----
  friend constexpr FVector4 operator+(const FVector4& value1, const FVector4& value2) noexcept {
    return Add(value1, value2);
  }
  friend constexpr FVector4 operator-(const FVector4& value1, const FVector4& value2) noexcept {
    return Subtract(value1, value2);
  }
  friend constexpr FP operator*(const FVector4& value1, const FVector4& value2) noexcept { return Dot(value1, value2); }
  friend constexpr FVector4 operator*(const FVector4& value, FP scaleFactor) noexcept {
    return Multiply(value, scaleFactor);
  }
  friend constexpr FVector4 operator*(FP scaleFactor, const FVector4& value) noexcept {
    return Multiply(value, scaleFactor);
  }
  friend constexpr FVector4 operator/(const FVector4& value, FP scaleFactor) noexcept {
    return Divide(value, scaleFactor);
  }
  friend constexpr bool operator==(const FVector4& value1, const FVector4& value2) noexcept {
    return value1.x == value2.x && value1.y == value2.y && value1.z == value2.z && value1.w == value2.w;
  }
  friend constexpr bool operator!=(const FVector4& value1, const FVector4& value2) noexcept {
    return !(value1 == value2);
  }
};

static_assert(sizeof(FVector4) == 32 && std::is_standard_layout_v<FVector4> && std::is_trivially_copyable_v<FVector4>);

inline constexpr FVector4 FVector4::InternalZero{FP::Zero, FP::Zero, FP::Zero, FP::Zero};
inline constexpr FVector4 FVector4::zero{FP::Zero, FP::Zero, FP::Zero, FP::Zero};
inline constexpr FVector4 FVector4::one{FP::One, FP::One, FP::One, FP::One};
inline constexpr FVector4 FVector4::MinValue{FP::MinValue, FP::MinValue, FP::MinValue, FP::MinValue};
inline constexpr FVector4 FVector4::MaxValue{FP::MaxValue, FP::MaxValue, FP::MaxValue, FP::MaxValue};

constexpr FVector4 FVector::ToFVector4() const noexcept { return FVector4(x, y, z, FP::One); }

// Byte image (determinism checkpoints, replayed values): the components in declared order,
// each as its raw 64-bit value; found by argument-dependent lookup.
constexpr auto RawFields(const FVector4*) { return std::tuple{&FVector4::x, &FVector4::y, &FVector4::z, &FVector4::w}; }

}  // namespace VORN::Engine::Common::FixedPointMath
