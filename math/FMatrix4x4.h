#pragma once
// FMatrix4x4: the 4x4 fixed-point matrix (affine builders, products, general inverse). Row-major,
// Mij is row i, column j.
//
// Two layouts meet here, each kept exactly: Translate, Rotate and TRS put the translation in the
// fourth column (M14, M24, M34) and treat vectors as columns; RotateX/Y/Z, Scale with a centre
// point and AxisAngle follow FMatrix's row-vector layout and put a translation in the fourth
// row (M41, M42, M43). Every product is one FP multiply rounded on its own, sums wrap. Nothing
// fails: the inverse of a matrix whose determinant is zero is FP::PositiveInfinity everywhere.
// Angles are radians.
//
// A plain value of sixteen FP fields in row order (standard layout, trivially copyable).

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "math/FMatrix.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"

namespace VORN::Engine::Common::FixedPointMath {

struct FMatrix4x4 {
  FP M11, M12, M13, M14;
  FP M21, M22, M23, M24;
  FP M31, M32, M33, M34;
  FP M41, M42, M43, M44;

  static const FMatrix4x4 InternalIdentity;
  static const FMatrix4x4 Identity;
  static const FMatrix4x4 Zero;

  constexpr FMatrix4x4() noexcept = default;
  constexpr FMatrix4x4(FP m11, FP m12, FP m13, FP m14, FP m21, FP m22, FP m23, FP m24, FP m31, FP m32, FP m33, FP m34,
                       FP m41, FP m42, FP m43, FP m44) noexcept
      : M11(m11), M12(m12), M13(m13), M14(m14), M21(m21), M22(m22), M23(m23), M24(m24),
        M31(m31), M32(m32), M33(m33), M34(m34), M41(m41), M42(m42), M43(m43), M44(m44) {}

  // ---- Arithmetic ----
  // Cij = Ai1 B1j + Ai2 B2j + Ai3 B3j + Ai4 B4j.
  static constexpr void Multiply(const FMatrix4x4& matrix1, const FMatrix4x4& matrix2, FMatrix4x4& result) noexcept {
    const FMatrix4x4& a = matrix1;
    const FMatrix4x4& b = matrix2;
    result = FMatrix4x4(
        a.M11 * b.M11 + a.M12 * b.M21 + a.M13 * b.M31 + a.M14 * b.M41,
        a.M11 * b.M12 + a.M12 * b.M22 + a.M13 * b.M32 + a.M14 * b.M42,
        a.M11 * b.M13 + a.M12 * b.M23 + a.M13 * b.M33 + a.M14 * b.M43,
        a.M11 * b.M14 + a.M12 * b.M24 + a.M13 * b.M34 + a.M14 * b.M44,
        a.M21 * b.M11 + a.M22 * b.M21 + a.M23 * b.M31 + a.M24 * b.M41,
        a.M21 * b.M12 + a.M22 * b.M22 + a.M23 * b.M32 + a.M24 * b.M42,
        a.M21 * b.M13 + a.M22 * b.M23 + a.M23 * b.M33 + a.M24 * b.M43,
        a.M21 * b.M14 + a.M22 * b.M24 + a.M23 * b.M34 + a.M24 * b.M44,
        a.M31 * b.M11 + a.M32 * b.M21 + a.M33 * b.M31 + a.M34 * b.M41,
        a.M31 * b.M12 + a.M32 * b.M22 + a.M33 * b.M32 + a.M34 * b.M42,
        a.M31 * b.M13 + a.M32 * b.M23 + a.M33 * b.M33 + a.M34 * b.M43,
        a.M31 * b.M14 + a.M32 * b.M24 + a.M33 * b.M34 + a.M34 * b.M44,
        a.M41 * b.M11 + a.M42 * b.M21 + a.M43 * b.M31 + a.M44 * b.M41,
        a.M41 * b.M12 + a.M42 * b.M22 + a.M43 * b.M32 + a.M44 * b.M42,
        a.M41 * b.M13 + a.M42 * b.M23 + a.M43 * b.M33 + a.M44 * b.M43,
        a.M41 * b.M14 + a.M42 * b.M24 + a.M43 * b.M34 + a.M44 * b.M44);
  }
  static constexpr FMatrix4x4 Multiply(const FMatrix4x4& matrix1, const FMatrix4x4& matrix2) noexcept {
    FMatrix4x4 result;
    Multiply(matrix1, matrix2, result);
    return result;
  }
  static constexpr void Multiply(const FMatrix4x4& matrix1, FP scaleFactor, FMatrix4x4& result) noexcept {
    const FMatrix4x4& a = matrix1;
    const FP s = scaleFactor;
    result = FMatrix4x4(a.M11 * s, a.M12 * s, a.M13 * s, a.M14 * s, a.M21 * s, a.M22 * s, a.M23 * s, a.M24 * s,
                        a.M31 * s, a.M32 * s, a.M33 * s, a.M34 * s, a.M41 * s, a.M42 * s, a.M43 * s, a.M44 * s);
  }
  static constexpr FMatrix4x4 Multiply(const FMatrix4x4& matrix1, FP scaleFactor) noexcept {
    FMatrix4x4 result;
    Multiply(matrix1, scaleFactor, result);
    return result;
  }
  static constexpr void Add(const FMatrix4x4& matrix1, const FMatrix4x4& matrix2, FMatrix4x4& result) noexcept {
    const FMatrix4x4& a = matrix1;
    const FMatrix4x4& b = matrix2;
    result = FMatrix4x4(a.M11 + b.M11, a.M12 + b.M12, a.M13 + b.M13, a.M14 + b.M14, a.M21 + b.M21, a.M22 + b.M22,
                        a.M23 + b.M23, a.M24 + b.M24, a.M31 + b.M31, a.M32 + b.M32, a.M33 + b.M33, a.M34 + b.M34,
                        a.M41 + b.M41, a.M42 + b.M42, a.M43 + b.M43, a.M44 + b.M44);
  }
  static constexpr FMatrix4x4 Add(const FMatrix4x4& matrix1, const FMatrix4x4& matrix2) noexcept {
    FMatrix4x4 result;
    Add(matrix1, matrix2, result);
    return result;
  }

  constexpr FP Trace() const noexcept { return M11 + M22 + M33 + M44; }
  // Cofactor expansion along the first row with the 2x2 minors of rows 3 and 4.
  FP determinant() const noexcept;
  // Cofactors times One / det (det expanded down the first column, grouped differently from
  // determinant()); det zero gives FP::PositiveInfinity in all sixteen elements.
  static void Inverse(const FMatrix4x4& matrix, FMatrix4x4& result) noexcept;
  static FMatrix4x4 Inverse(const FMatrix4x4& matrix) noexcept {
    FMatrix4x4 result;
    Inverse(matrix, result);
    return result;
  }
  static constexpr void Transpose(const FMatrix4x4& matrix, FMatrix4x4& result) noexcept {
    const FMatrix4x4& m = matrix;
    result = FMatrix4x4(m.M11, m.M21, m.M31, m.M41, m.M12, m.M22, m.M32, m.M42, m.M13, m.M23, m.M33, m.M43, m.M14,
                        m.M24, m.M34, m.M44);
  }
  static constexpr FMatrix4x4 Transpose(const FMatrix4x4& matrix) noexcept {
    FMatrix4x4 result;
    Transpose(matrix, result);
    return result;
  }

  // ---- Builders: column-vector layout (translation in the fourth column) ----
  static constexpr FMatrix4x4 Translate(FP xPosition, FP yPosition, FP zPosition) noexcept {
    FMatrix4x4 result = InternalIdentity;
    result.M14 = xPosition;
    result.M24 = yPosition;
    result.M34 = zPosition;
    return result;
  }
  static constexpr FMatrix4x4 Translate(const FVector& translation) noexcept {
    return Translate(translation.x, translation.y, translation.z);
  }
  // The rotation of the quaternion (not normalised), with the products of FQuaternion's vector
  // rotation: the transpose of FMatrix::CreateFromQuaternion up to rounding.
  static constexpr void Rotate(const FQuaternion& quaternion, FMatrix4x4& result) noexcept {
    const FQuaternion& q = quaternion;
    const FP x2 = Detail::Twice(q.x), y2 = Detail::Twice(q.y), z2 = Detail::Twice(q.z);
    const FP xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const FP xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const FP wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    result = FMatrix4x4(FP::One - yy - zz, xy - wz, xz + wy, FP::Zero,  //
                        xy + wz, FP::One - xx - zz, yz - wx, FP::Zero,  //
                        xz - wy, yz + wx, FP::One - xx - yy, FP::Zero,  //
                        FP::Zero, FP::Zero, FP::Zero, FP::One);
  }
  static constexpr FMatrix4x4 Rotate(const FQuaternion& quaternion) noexcept {
    FMatrix4x4 result;
    Rotate(quaternion, result);
    return result;
  }
  // (Translate(translation) * Rotate(rotation)) * Scale(scale).
  static constexpr void TRS(const FVector& translation, const FQuaternion& rotation, const FVector& scale,
                            FMatrix4x4& matrix) noexcept {
    matrix = Multiply(Multiply(Translate(translation), Rotate(rotation)), Scale(scale));
  }
  static constexpr FMatrix4x4 TRS(const FVector& translation, const FQuaternion& rotation, const FVector& scale) noexcept {
    FMatrix4x4 result;
    TRS(translation, rotation, scale, result);
    return result;
  }

  // ---- Builders: scale (the centre-point forms put their offset in the fourth row) ----
  static constexpr FMatrix4x4 Scale(FP xScale, FP yScale, FP zScale) noexcept {
    FMatrix4x4 result = InternalIdentity;
    result.M11 = xScale;
    result.M22 = yScale;
    result.M33 = zScale;
    return result;
  }
  static constexpr FMatrix4x4 Scale(const FVector& scales) noexcept { return Scale(scales.x, scales.y, scales.z); }
  static constexpr FMatrix4x4 Scale(FP scale) noexcept { return Scale(scale, scale, scale); }
  // Keeps centerPoint fixed: M41..M43 = c * (One - scale) per axis.
  static constexpr FMatrix4x4 Scale(FP xScale, FP yScale, FP zScale, const FVector& centerPoint) noexcept {
    FMatrix4x4 result = Scale(xScale, yScale, zScale);
    result.M41 = centerPoint.x * (FP::One - xScale);
    result.M42 = centerPoint.y * (FP::One - yScale);
    result.M43 = centerPoint.z * (FP::One - zScale);
    return result;
  }
  static constexpr FMatrix4x4 Scale(const FVector& scales, const FVector& centerPoint) noexcept {
    return Scale(scales.x, scales.y, scales.z, centerPoint);
  }
  static constexpr FMatrix4x4 Scale(FP scale, const FVector& centerPoint) noexcept {
    return Scale(scale, scale, scale, centerPoint);
  }

  // ---- Builders: row-vector layout rotations (as FMatrix::CreateRotationX/Y/Z) ----
  static FMatrix4x4 RotateX(FP radians) noexcept;
  static FMatrix4x4 RotateX(FP radians, const FVector& centerPoint) noexcept;
  static FMatrix4x4 RotateY(FP radians) noexcept;
  static FMatrix4x4 RotateY(FP radians, const FVector& centerPoint) noexcept;
  static FMatrix4x4 RotateZ(FP radians) noexcept;
  static FMatrix4x4 RotateZ(FP radians, const FVector& centerPoint) noexcept;
  // FMatrix::CreateFromAxisAngle in the upper-left 3x3 (axis not normalised), M44 = One.
  static void AxisAngle(const FVector& axis, FP angle, FMatrix4x4& result) noexcept;
  static FMatrix4x4 AngleAxis(FP angle, const FVector& axis) noexcept {
    FMatrix4x4 result;
    AxisAngle(axis, angle, result);
    return result;
  }

  // ---- Equality, hash, text ----
  constexpr bool Equals(const FMatrix4x4& other) const noexcept { return *this == other; }
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, FMatrix4x4>)
  constexpr bool Equals(const T&) const noexcept {
    return false;
  }
  // XOR of the sixteen FP hashes.
  constexpr int32_t GetHashCode() const noexcept {
    return M11.GetHashCode() ^ M12.GetHashCode() ^ M13.GetHashCode() ^ M14.GetHashCode() ^ M21.GetHashCode() ^
           M22.GetHashCode() ^ M23.GetHashCode() ^ M24.GetHashCode() ^ M31.GetHashCode() ^ M32.GetHashCode() ^
           M33.GetHashCode() ^ M34.GetHashCode() ^ M41.GetHashCode() ^ M42.GetHashCode() ^ M43.GetHashCode() ^
           M44.GetHashCode();
  }
  // The sixteen raw values as decimal integers joined by '|', in row order.
  std::string ToString() const;

  // ---- Operators ----
  friend constexpr FMatrix4x4 operator*(const FMatrix4x4& value1, const FMatrix4x4& value2) noexcept {
    return Multiply(value1, value2);
  }
  friend constexpr FMatrix4x4 operator+(const FMatrix4x4& value1, const FMatrix4x4& value2) noexcept {
    return Add(value1, value2);
  }
  // value1 + value2 * -One: the element-wise wrapping difference.
  friend constexpr FMatrix4x4 operator-(const FMatrix4x4& value1, const FMatrix4x4& value2) noexcept {
    return Add(value1, Multiply(value2, -FP::One));
  }
  // FP negation of every element (raw int64 minimum becomes FP::MaxValue).
  friend constexpr FMatrix4x4 operator-(const FMatrix4x4& value) noexcept {
    const FMatrix4x4& m = value;
    return FMatrix4x4(-m.M11, -m.M12, -m.M13, -m.M14, -m.M21, -m.M22, -m.M23, -m.M24, -m.M31, -m.M32, -m.M33, -m.M34,
                      -m.M41, -m.M42, -m.M43, -m.M44);
  }
  friend constexpr bool operator==(const FMatrix4x4& value1, const FMatrix4x4& value2) noexcept {
    return value1.M11 == value2.M11 && value1.M12 == value2.M12 && value1.M13 == value2.M13 &&
           value1.M14 == value2.M14 && value1.M21 == value2.M21 && value1.M22 == value2.M22 &&
           value1.M23 == value2.M23 && value1.M24 == value2.M24 && value1.M31 == value2.M31 &&
           value1.M32 == value2.M32 && value1.M33 == value2.M33 && value1.M34 == value2.M34 &&
           value1.M41 == value2.M41 && value1.M42 == value2.M42 && value1.M43 == value2.M43 &&
           value1.M44 == value2.M44;
  }
  friend constexpr bool operator!=(const FMatrix4x4& value1, const FMatrix4x4& value2) noexcept {
    return !(value1 == value2);
  }
};

static_assert(sizeof(FMatrix4x4) == 128 && std::is_standard_layout_v<FMatrix4x4> &&
              std::is_trivially_copyable_v<FMatrix4x4>);

inline constexpr FMatrix4x4 FMatrix4x4::InternalIdentity{
    FP::One, FP::Zero, FP::Zero, FP::Zero, FP::Zero, FP::One,  FP::Zero, FP::Zero,
    FP::Zero, FP::Zero, FP::One, FP::Zero, FP::Zero, FP::Zero, FP::Zero, FP::One};
inline constexpr FMatrix4x4 FMatrix4x4::Identity = FMatrix4x4::InternalIdentity;
inline constexpr FMatrix4x4 FMatrix4x4::Zero{};

// Byte image (determinism checkpoints, replayed values): the components in declared order,
// each as its raw 64-bit value; found by argument-dependent lookup.
constexpr auto RawFields(const FMatrix4x4*) {
  return std::tuple{
      &FMatrix4x4::M11, &FMatrix4x4::M12, &FMatrix4x4::M13, &FMatrix4x4::M14,
      &FMatrix4x4::M21, &FMatrix4x4::M22, &FMatrix4x4::M23, &FMatrix4x4::M24,
      &FMatrix4x4::M31, &FMatrix4x4::M32, &FMatrix4x4::M33, &FMatrix4x4::M34,
      &FMatrix4x4::M41, &FMatrix4x4::M42, &FMatrix4x4::M43, &FMatrix4x4::M44};
}

}  // namespace VORN::Engine::Common::FixedPointMath
