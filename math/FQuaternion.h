#pragma once
// FQuaternion: the rotation of the simulation (unit facing and turning, effect and missile
// orientation, interpolated rotations). (x, y, z) is the vector part, w the scalar part.
//
// Every formula fixes which products are rounded: a.b is one FP multiply (floor), sums wrap and
// are therefore order-free, 2*(...) is a raw doubling. Nothing enforces unit length: only
// Normalize, the blends and FromToRotation rescale their result, so a quaternion that is not of
// unit length also scales what it rotates. Nothing fails; a zero divisor gives -1 as in FP.
// Angles are degrees except CreateFromYawPitchRoll (radians).
//
// A plain value of four FP fields in the order x, y, z, w (standard layout, trivially copyable).

#include <string>
#include <tuple>
#include <type_traits>

#include "math/FMath.h"
#include "math/FP.h"
#include "math/FVector.h"

namespace VORN::Engine::Common::FixedPointMath {

struct FMatrix;

struct FQuaternion {
  FP x;
  FP y;
  FP z;
  FP w;

  static const FQuaternion identity;  // (0, 0, 0, One)

  constexpr FQuaternion() noexcept = default;
  constexpr FQuaternion(FP xValue, FP yValue, FP zValue, FP wValue) noexcept : x(xValue), y(yValue), z(zValue), w(wValue) {}

  constexpr void Set(FP new_x, FP new_y, FP new_z, FP new_w) noexcept {
    x = new_x;
    y = new_y;
    z = new_z;
    w = new_w;
  }

  // ---- Arithmetic ----
  static constexpr void Add(const FQuaternion& quaternion1, const FQuaternion& quaternion2, FQuaternion& result) noexcept {
    result = FQuaternion(quaternion1.x + quaternion2.x, quaternion1.y + quaternion2.y, quaternion1.z + quaternion2.z,
                         quaternion1.w + quaternion2.w);
  }
  static constexpr FQuaternion Add(const FQuaternion& quaternion1, const FQuaternion& quaternion2) noexcept {
    FQuaternion result;
    Add(quaternion1, quaternion2, result);
    return result;
  }
  static constexpr void Subtract(const FQuaternion& quaternion1, const FQuaternion& quaternion2,
                                 FQuaternion& result) noexcept {
    result = FQuaternion(quaternion1.x - quaternion2.x, quaternion1.y - quaternion2.y, quaternion1.z - quaternion2.z,
                         quaternion1.w - quaternion2.w);
  }
  static constexpr FQuaternion Subtract(const FQuaternion& quaternion1, const FQuaternion& quaternion2) noexcept {
    FQuaternion result;
    Subtract(quaternion1, quaternion2, result);
    return result;
  }
  // The Hamilton product q1 q2: sixteen products, each rounded on its own.
  static constexpr void Multiply(const FQuaternion& q1, const FQuaternion& q2, FQuaternion& result) noexcept {
    result = FQuaternion(q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y,
                         q1.w * q2.y - q1.x * q2.z + q1.y * q2.w + q1.z * q2.x,
                         q1.w * q2.z + q1.x * q2.y - q1.y * q2.x + q1.z * q2.w,
                         q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z);
  }
  static constexpr FQuaternion Multiply(const FQuaternion& quaternion1, const FQuaternion& quaternion2) noexcept {
    FQuaternion result;
    Multiply(quaternion1, quaternion2, result);
    return result;
  }
  // Each component times scaleFactor.
  static constexpr void Multiply(const FQuaternion& quaternion1, FP scaleFactor, FQuaternion& result) noexcept {
    result = FQuaternion(quaternion1.x * scaleFactor, quaternion1.y * scaleFactor, quaternion1.z * scaleFactor,
                         quaternion1.w * scaleFactor);
  }
  static constexpr FQuaternion Multiply(const FQuaternion& quaternion1, FP scaleFactor) noexcept {
    FQuaternion result;
    Multiply(quaternion1, scaleFactor, result);
    return result;
  }
  static constexpr FP Dot(const FQuaternion& a, const FQuaternion& b) noexcept {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  // (-x, -y, -z, w) by FP negation.
  static constexpr FQuaternion Conjugate(const FQuaternion& value) noexcept {
    return FQuaternion(-value.x, -value.y, -value.z, value.w);
  }
  // Conjugate scaled by One / (x*x + y*y + z*z + w*w); a zero norm scales by -1.
  static constexpr FQuaternion Inverse(const FQuaternion& rotation) noexcept {
    const FP s = FP::One / (rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                            rotation.w * rotation.w);
    return Multiply(Conjugate(rotation), s);
  }
  // Each component times One / length; a zero length multiplies by -1 (zero stays zero).
  void Normalize() noexcept {
    const FP factor = FP::One / FP::Sqrt(x * x + y * y + z * z + w * w);
    x = x * factor;
    y = y * factor;
    z = z * factor;
    w = w * factor;
  }

  // ---- Angles ----
  // Euler angles in degrees (x about x, y about y, z about z), the vector negated at the end.
  FVector eulerAngles() const noexcept;
  // Degrees between the rotations, at most 180.
  static FP Angle(const FQuaternion& a, const FQuaternion& b) noexcept;
  // Degrees: CreateFromYawPitchRoll(y, x, z) in radians.
  static FQuaternion Euler(FP x, FP y, FP z) noexcept;
  static FQuaternion Euler(const FVector& eulerAngles) noexcept { return Euler(eulerAngles.x, eulerAngles.y, eulerAngles.z); }
  // Radians: yaw about y, pitch about x, roll about z.
  static void CreateFromYawPitchRoll(FP yaw, FP pitch, FP roll, FQuaternion& result) noexcept;
  // Degrees; the axis is scaled by Deg2Rad before it is normalised (that rounding is kept).
  static FQuaternion AngleAxis(FP angle, FVector axis) noexcept;

  // ---- Construction from directions and matrices ----
  // (Cross(from, to), Dot(from, to) + Sqrt(|from|^2 |to|^2)) normalised; opposite or zero
  // vectors give (0, 0, 0, 0).
  static FQuaternion FromToRotation(const FVector& fromVector, const FVector& toVector) noexcept;
  void SetFromToRotation(const FVector& fromDirection, const FVector& toDirection) noexcept {
    *this = FromToRotation(fromDirection, toDirection);
  }
  // CreateFromMatrix(FMatrix::LookAt(forward, upwards)); no direction is special-cased, so
  // degenerate inputs give non-unit results.
  static FQuaternion LookRotation(const FVector& forward) noexcept;
  static FQuaternion LookRotation(const FVector& forward, const FVector& upwards) noexcept;
  // The rotation of a rotation matrix (rows are the images of the axes); not normalised.
  static void CreateFromMatrix(const FMatrix& matrix, FQuaternion& result) noexcept;
  static FQuaternion CreateFromMatrix(const FMatrix& matrix) noexcept;

  // ---- Interpolation ----
  // t clamped to [0, 1]; b flipped when Dot(a, b) < 0; the normalised linear blend.
  static FQuaternion Lerp(const FQuaternion& a, const FQuaternion& b, FP t) noexcept;
  // Spherical blend, t clamped to [0, 1]; the normalised linear blend once the rotations are
  // within the threshold (dot >= raw 0xFFDF3B01).
  static FQuaternion Slerp(const FQuaternion& from, FQuaternion to, FP t) noexcept;
  // At most maxDegreesDelta from `from` toward `to` (the target itself once within reach);
  // a negative step moves away.
  static FQuaternion RotateTowards(const FQuaternion& from, FQuaternion to, FP maxDegreesDelta) noexcept;

  // "(x, y, z, w)" with each component as a float with one decimal.
  std::string ToString() const;

  // ---- Operators ----
  friend constexpr bool operator==(const FQuaternion& a, const FQuaternion& b) noexcept {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  }
  friend constexpr bool operator!=(const FQuaternion& a, const FQuaternion& b) noexcept { return !(a == b); }
  friend constexpr FQuaternion operator+(const FQuaternion& a, const FQuaternion& b) noexcept { return Add(a, b); }
  friend constexpr FQuaternion operator-(const FQuaternion& a, const FQuaternion& b) noexcept { return Subtract(a, b); }
  friend constexpr FQuaternion operator*(const FQuaternion& a, const FQuaternion& b) noexcept { return Multiply(a, b); }
  // Rotates the vector (see RotateVector).
  friend constexpr FVector operator*(const FQuaternion& quat, const FVector& vec) noexcept {
    return RotateVector(quat, vec);
  }

 private:
  // Rotates vec by quat (not normalised first). The vector part is doubled before the nine
  // products (x * (2x), not 2 * (x * x)).
  static constexpr FVector RotateVector(const FQuaternion& quat, const FVector& vec) noexcept {
    const FP x2 = Detail::Twice(quat.x), y2 = Detail::Twice(quat.y), z2 = Detail::Twice(quat.z);
    const FP xx = quat.x * x2, yy = quat.y * y2, zz = quat.z * z2;
    const FP xy = quat.x * y2, xz = quat.x * z2, yz = quat.y * z2;
    const FP wx = quat.w * x2, wy = quat.w * y2, wz = quat.w * z2;
    return FVector((FP::One - yy - zz) * vec.x + (xy - wz) * vec.y + (xz + wy) * vec.z,
                   (xy + wz) * vec.x + (FP::One - xx - zz) * vec.y + (yz - wx) * vec.z,
                   (xz - wy) * vec.x + (yz + wx) * vec.y + (FP::One - xx - yy) * vec.z);
  }

  // (a * (One - t) + b * t) normalised; t not clamped. Used by Lerp and Slerp only.
  static FQuaternion LerpUnclamped(const FQuaternion& a, const FQuaternion& b, FP t) noexcept;
};

static_assert(sizeof(FQuaternion) == 32 && std::is_standard_layout_v<FQuaternion> &&
              std::is_trivially_copyable_v<FQuaternion>);

inline constexpr FQuaternion FQuaternion::identity{FP::Zero, FP::Zero, FP::Zero, FP::One};

// Byte image (determinism checkpoints, replayed values): the components in declared order,
// each as its raw 64-bit value; found by argument-dependent lookup.
constexpr auto RawFields(const FQuaternion*) { return std::tuple{&FQuaternion::x, &FQuaternion::y, &FQuaternion::z, &FQuaternion::w}; }

}  // namespace VORN::Engine::Common::FixedPointMath
