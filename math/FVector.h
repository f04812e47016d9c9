#pragma once
// FVector: the three-dimensional fixed-point vector of the simulation (unit positions, targets,
// offsets, ray origins and directions). y points up, z forward; the ground plane is x-z, which
// xz() and x0z() expose and FVector2::x0y() lifts back.
//
// Arithmetic as in FVector2: every product is an FP multiply rounded on its own, sums wrap, and
// the grouping of products is the one written here. Nothing fails except the indexer with a
// bad index. Unlike FVector2, division by a scalar is one FP division per component, so a zero
// divisor gives -1 in every component, and there is no unary minus (use Negate).
//
// A plain value of three FP fields in the order x, y, z (standard layout, trivially copyable).

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "math/FMath.h"
#include "math/FP.h"
#include "math/FVector2.h"

namespace VORN::Engine::Common::FixedPointMath {

struct FVector4;
struct FMatrix;
struct FMatrix4x4;

struct FVector {
  FP x;
  FP y;  // up
  FP z;  // forward

  // ---- Named constants (built on every call) ----
  static constexpr FVector zero() noexcept { return FVector(FP::Zero, FP::Zero, FP::Zero); }
  static constexpr FVector InternalZero() noexcept { return zero(); }
  static constexpr FVector one() noexcept { return FVector(FP::One, FP::One, FP::One); }
  static constexpr FVector Arbitrary() noexcept { return one(); }
  static constexpr FVector left() noexcept { return FVector(-FP::One, FP::Zero, FP::Zero); }
  static constexpr FVector right() noexcept { return FVector(FP::One, FP::Zero, FP::Zero); }
  static constexpr FVector up() noexcept { return FVector(FP::Zero, FP::One, FP::Zero); }
  static constexpr FVector down() noexcept { return FVector(FP::Zero, -FP::One, FP::Zero); }
  static constexpr FVector back() noexcept { return FVector(FP::Zero, FP::Zero, -FP::One); }
  static constexpr FVector forward() noexcept { return FVector(FP::Zero, FP::Zero, FP::One); }
  static constexpr FVector MinValue() noexcept { return FVector(FP::MinValue, FP::MinValue, FP::MinValue); }
  static constexpr FVector MaxValue() noexcept { return FVector(FP::MaxValue, FP::MaxValue, FP::MaxValue); }
  // The threshold of IsNearlyZero on the squared length.
  static constexpr FP ZeroEpsilonSq() noexcept { return FP::EN6; }

  // ---- Construction and access ----
  constexpr FVector() noexcept = default;
  // Whole numbers: raw = value << 32. Only exact int arguments pick this form; anything else
  // (floats, FP, mixed) goes through FP.
  template <class X, class Y, class Z>
    requires(std::same_as<X, int32_t> && std::same_as<Y, int32_t> && std::same_as<Z, int32_t>)
  constexpr FVector(X xValue, Y yValue, Z zValue) noexcept : x(xValue), y(yValue), z(zValue) {}
  constexpr FVector(FP xValue, FP yValue, FP zValue) noexcept : x(xValue), y(yValue), z(zValue) {}
  constexpr explicit FVector(FP xyz) noexcept : x(xyz), y(xyz), z(xyz) {}
  constexpr FVector(const FVector2& xy, FP zValue) noexcept : x(xy.x), y(xy.y), z(zValue) {}

  constexpr void Set(FP xValue, FP yValue, FP zValue) noexcept {
    x = xValue;
    y = yValue;
    z = zValue;
  }

  // Index 0, 1, 2 is x, y, z; any other index throws ArgumentOutOfRangeException ("index") and
  // leaves the vector unchanged.
  FP operator[](int32_t index) const { return const_cast<FVector&>(*this)[index]; }
  FP& operator[](int32_t index) {
    switch (index) {
      case 0: return x;
      case 1: return y;
      case 2: return z;
      default: Detail::ThrowIndexOutOfRange("The index is out of range. Allowed values are 0, 1, or 2.");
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
  constexpr FVector x0z() const noexcept { return FVector(x, FP::Zero, z); }
  // Takes the value's x and z; y becomes 0.
  constexpr void x0z(const FVector& value) noexcept {
    x = value.x;
    y = FP::Zero;
    z = value.z;
  }
  // The first two components (x, y), not x and z.
  constexpr FVector2 ToFVector2() const noexcept { return FVector2(x, y); }
  constexpr FVector4 ToFVector4() const noexcept;  // (x, y, z, One)

  // ---- Arithmetic (each "both" form also with an output parameter; give one that is no input) ----
  static constexpr FVector Add(const FVector& value1, const FVector& value2) noexcept {
    return FVector(value1.x + value2.x, value1.y + value2.y, value1.z + value2.z);
  }
  static constexpr void Add(const FVector& value1, const FVector& value2, FVector& result) noexcept {
    result = Add(value1, value2);
  }
  static constexpr FVector Subtract(const FVector& value1, const FVector& value2) noexcept {
    return FVector(value1.x - value2.x, value1.y - value2.y, value1.z - value2.z);
  }
  static constexpr void Subtract(const FVector& value1, const FVector& value2, FVector& result) noexcept {
    result = Subtract(value1, value2);
  }
  static constexpr FVector Multiply(const FVector& value1, FP scaleFactor) noexcept {
    return FVector(value1.x * scaleFactor, value1.y * scaleFactor, value1.z * scaleFactor);
  }
  static constexpr void Multiply(const FVector& value1, FP scaleFactor, FVector& result) noexcept {
    result = Multiply(value1, scaleFactor);
  }
  // Three FP divisions (no reciprocal); a zero divisor gives -1 in every component.
  static constexpr FVector Divide(const FVector& value1, FP scaleFactor) noexcept {
    return FVector(value1.x / scaleFactor, value1.y / scaleFactor, value1.z / scaleFactor);
  }
  static constexpr void Divide(const FVector& value1, FP scaleFactor, FVector& result) noexcept {
    result = Divide(value1, scaleFactor);
  }
  static constexpr FVector Scale(const FVector& vecA, const FVector& vecB) noexcept {
    return FVector(vecA.x * vecB.x, vecA.y * vecB.y, vecA.z * vecB.z);
  }
  static constexpr FVector Negate(const FVector& value) noexcept { return FVector(-value.x, -value.y, -value.z); }
  static constexpr void Negate(const FVector& value, FVector& result) noexcept { result = Negate(value); }
  static constexpr FVector Abs(const FVector& other) noexcept {
    return FVector(FP::Abs(other.x), FP::Abs(other.y), FP::Abs(other.z));
  }

  // ---- Products and distances ----
  static constexpr FP Dot(const FVector& vector1, const FVector& vector2) noexcept {
    return vector1.x * vector2.x + vector1.y * vector2.y + vector1.z * vector2.z;
  }
  static constexpr void Dot(const FVector& vector1, const FVector& vector2, FP& result) noexcept {
    result = Dot(vector1, vector2);
  }
  static constexpr FVector Cross(const FVector& vector1, const FVector& vector2) noexcept {
    return FVector(vector1.y * vector2.z - vector1.z * vector2.y, vector1.z * vector2.x - vector1.x * vector2.z,
                   vector1.x * vector2.y - vector1.y * vector2.x);
  }
  static constexpr void Cross(const FVector& vector1, const FVector& vector2, FVector& result) noexcept {
    result = Cross(vector1, vector2);
  }
  static constexpr FP DistanceSquared(const FVector& v1, const FVector& v2) noexcept {
    const FP dx = v1.x - v2.x;
    const FP dy = v1.y - v2.y;
    const FP dz = v1.z - v2.z;
    return dx * dx + dy * dy + dz * dz;
  }
  static FP Distance(const FVector& v1, const FVector& v2) noexcept { return FMath::Sqrt(DistanceSquared(v1, v2)); }

  // ---- Component-wise selection and interpolation ----
  static constexpr FVector Min(const FVector& value1, const FVector& value2) noexcept {
    return FVector(FMath::Min(value1.x, value2.x), FMath::Min(value1.y, value2.y), FMath::Min(value1.z, value2.z));
  }
  static constexpr void Min(const FVector& value1, const FVector& value2, FVector& result) noexcept {
    result = Min(value1, value2);
  }
  static constexpr FVector Max(const FVector& value1, const FVector& value2) noexcept {
    return FVector(FMath::Max(value1.x, value2.x), FMath::Max(value1.y, value2.y), FMath::Max(value1.z, value2.z));
  }
  static constexpr void Max(const FVector& value1, const FVector& value2, FVector& result) noexcept {
    result = Max(value1, value2);
  }
  // from + (to - from) * percent per component; percent is not clamped (extrapolates).
  static constexpr FVector Lerp(const FVector& from, const FVector& to, FP percent) noexcept {
    return FVector(from.x + (to.x - from.x) * percent, from.y + (to.y - from.y) * percent,
                   from.z + (to.z - from.z) * percent);
  }

  // ---- Geometry ----
  // Each component times One / Sqrt(sqrMagnitude); no threshold (see FVector2::Normalize).
  static FVector Normalize(const FVector& value) noexcept {
    const FP factor = FP::One / FP::Sqrt(value.x * value.x + value.y * value.y + value.z * value.z);
    return FVector(value.x * factor, value.y * factor, value.z * factor);
  }
  static void Normalize(const FVector& value, FVector& result) noexcept { result = Normalize(value); }
  // The normalised vector times maxLength when sqrMagnitude exceeds maxLength^2 (strictly).
  static FVector ClampMagnitude(const FVector& vector, FP maxLength) noexcept {
    if (vector.sqrMagnitude() > maxLength * maxLength) return Multiply(Normalize(vector), maxLength);
    return vector;
  }
  // onNormal * Dot(vector, onNormal) / Dot(onNormal, onNormal) (three FP divisions); zero when
  // the squared length of onNormal is below FMath::Epsilon (a normal shorter than about 0.0316).
  static constexpr FVector Project(const FVector& vector, const FVector& onNormal) noexcept {
    const FP s = Dot(onNormal, onNormal);
    if (s < FMath::Epsilon) return zero();
    return Divide(Multiply(onNormal, Dot(vector, onNormal)), s);
  }
  static constexpr FVector ProjectOnPlane(const FVector& vector, const FVector& planeNormal) noexcept {
    return vector - Project(vector, planeNormal);
  }
  // Unsigned angle in degrees; the same bits as FVector2::Angle on the same components.
  static FP Angle(const FVector& from, const FVector& to) noexcept;
  // Angle(from, to) with the sign of Dot(axis, Cross(nf, nt)) of the normalised inputs; 0 when
  // that dot is 0, so opposite (or parallel) vectors give 0, not 180.
  static FP SignedAngle(const FVector& from, const FVector& to, const FVector& axis) noexcept;
  static constexpr void Swap(FVector& vector1, FVector& vector2) noexcept {
    const FVector temp = vector1;
    vector1 = vector2;
    vector2 = temp;
  }

  // ---- Matrix transforms (the vector as a row vector times the matrix) ----
  // (x*M11 + y*M21 + z*M31, x*M12 + y*M22 + z*M32, x*M13 + y*M23 + z*M33)
  static FVector Transform(const FVector& position, const FMatrix& matrix) noexcept;
  static void Transform(const FVector& position, const FMatrix& matrix, FVector& result) noexcept;
  // Times the transposed matrix: (x*M11 + y*M12 + z*M13, x*M21 + y*M22 + z*M23, ...).
  static void TransposedTransform(const FVector& position, const FMatrix& matrix, FVector& result) noexcept;
  // The row (x, y, z) times the upper 3x4 of the matrix, plus the fourth row M41..M44 unscaled.
  static void Transform(const FVector& v, const FMatrix4x4& matrix, FVector4& result) noexcept;
  static FVector4 Transform4x4(const FVector& v, const FMatrix4x4& matrix) noexcept;
  // As above without w: the translation row M41..M43 is added, nothing is divided by w.
  static void Transform(const FVector& v, const FMatrix4x4& matrix, FVector& result) noexcept;

  // ---- Instance members ----
  constexpr FP sqrMagnitude() const noexcept { return x * x + y * y + z * z; }
  FP magnitude() const noexcept { return FP::Sqrt(sqrMagnitude()); }
  FVector normalized() const noexcept { return Normalize(*this); }
  void Normalize() noexcept { *this = Normalize(*this); }
  constexpr void Negate() noexcept { *this = Negate(*this); }
  constexpr void Scale(const FVector& other) noexcept { *this = Scale(*this, other); }
  constexpr void MakeZero() noexcept { x = y = z = FP::Zero; }
  constexpr bool IsZero() const noexcept { return sqrMagnitude() == FP::Zero; }
  constexpr bool IsNearlyZero() const noexcept { return sqrMagnitude() < ZeroEpsilonSq(); }
  constexpr bool Equals(const FVector& other) const noexcept { return *this == other; }
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, FVector>)
  constexpr bool Equals(const T&) const noexcept {
    return false;
  }
  // h(x) ^ h(y) ^ h(z) with h the FP hash (low 32 bits ^ high 32 bits of the raw).
  constexpr int32_t GetHashCode() const noexcept { return x.GetHashCode() ^ y.GetHashCode() ^ z.GetHashCode(); }
  // "(x, y, z)" with each component as a float with one decimal.
  std::string ToString() const;
  // "(x, y, z)" with each component by FP::ToString(format); throws FormatException.
  std::string ToString(std::string_view format) const;

  // ---- Operators ----
  friend constexpr FVector operator+(const FVector& value1, const FVector& value2) noexcept {
    return Add(value1, value2);
  }
  friend constexpr FVector operator-(const FVector& value1, const FVector& value2) noexcept {
    return Subtract(value1, value2);
  }
  friend constexpr FP operator*(const FVector& value1, const FVector& value2) noexcept { return Dot(value1, value2); }
  friend constexpr FVector operator*(const FVector& value, FP scaleFactor) noexcept {
    return Multiply(value, scaleFactor);
  }
  friend constexpr FVector operator*(FP scaleFactor, const FVector& value) noexcept {
    return Multiply(value, scaleFactor);
  }
  friend constexpr FVector operator/(const FVector& value, FP scaleFactor) noexcept {
    return Divide(value, scaleFactor);
  }
  // The cross product.
  friend constexpr FVector operator%(const FVector& value1, const FVector& value2) noexcept {
    return Cross(value1, value2);
  }
  friend constexpr bool operator==(const FVector& value1, const FVector& value2) noexcept {
    return value1.x == value2.x && value1.y == value2.y && value1.z == value2.z;
  }
  friend constexpr bool operator!=(const FVector& value1, const FVector& value2) noexcept {
    return !(value1 == value2);
  }
};

static_assert(sizeof(FVector) == 24 && std::is_standard_layout_v<FVector> && std::is_trivially_copyable_v<FVector>);

// ---- FVector2 members that need FVector ----
constexpr FVector FVector2::x0y() const noexcept { return FVector(x, FP::Zero, y); }
constexpr FVector FVector2::ToTSVector() const noexcept { return FVector(x, y, FP::Zero); }

// Byte image (determinism checkpoints, replayed values): the components in declared order,
// each as its raw 64-bit value; found by argument-dependent lookup.
constexpr auto RawFields(const FVector*) { return std::tuple{&FVector::x, &FVector::y, &FVector::z}; }

}  // namespace VORN::Engine::Common::FixedPointMath

// FVector4 defines ToFVector4().
#include "math/FVector4.h"
