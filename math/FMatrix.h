#pragma once
// FMatrix: the 3x3 fixed-point matrix (rotation and basis matrices, look-at bases). Row-major,
// Mij is row i, column j. Vectors are row vectors multiplied on the left (FVector::Transform
// computes v M), so the rows of a rotation are the images of the axes: row 1 Right, row 2 Up,
// row 3 Backward, and A * B applies A first.
//
// Every product is one FP multiply rounded on its own; sums wrap; groupings are as written and
// differ on purpose between Determinant() and the determinant inside Inverse. Nothing fails:
// Inverse of a singular matrix gives FP::PositiveInfinity everywhere, Invert the negated
// adjugate. Angles are radians, except the degrees of eulerAngles().
//
// A plain value of nine FP fields in row order (standard layout, trivially copyable).

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"

namespace VORN::Engine::Common::FixedPointMath {

struct FMatrix4x4;

struct FMatrix {
  FP M11, M12, M13;
  FP M21, M22, M23;
  FP M31, M32, M33;

  static const FMatrix InternalIdentity;
  static const FMatrix Identity;
  static const FMatrix Zero;

  constexpr FMatrix() noexcept = default;
  constexpr FMatrix(FP m11, FP m12, FP m13, FP m21, FP m22, FP m23, FP m31, FP m32, FP m33) noexcept
      : M11(m11), M12(m12), M13(m13), M21(m21), M22(m22), M23(m23), M31(m31), M32(m32), M33(m33) {}

  // ---- Arithmetic ----
  // Cij = Ai1 B1j + Ai2 B2j + Ai3 B3j.
  static constexpr void Multiply(const FMatrix& matrix1, const FMatrix& matrix2, FMatrix& result) noexcept {
    const FMatrix& a = matrix1;
    const FMatrix& b = matrix2;
    result = FMatrix(a.M11 * b.M11 + a.M12 * b.M21 + a.M13 * b.M31, a.M11 * b.M12 + a.M12 * b.M22 + a.M13 * b.M32,
                     a.M11 * b.M13 + a.M12 * b.M23 + a.M13 * b.M33,
                     a.M21 * b.M11 + a.M22 * b.M21 + a.M23 * b.M31, a.M21 * b.M12 + a.M22 * b.M22 + a.M23 * b.M32,
                     a.M21 * b.M13 + a.M22 * b.M23 + a.M23 * b.M33,
                     a.M31 * b.M11 + a.M32 * b.M21 + a.M33 * b.M31, a.M31 * b.M12 + a.M32 * b.M22 + a.M33 * b.M32,
                     a.M31 * b.M13 + a.M32 * b.M23 + a.M33 * b.M33);
  }
  static constexpr FMatrix Multiply(const FMatrix& matrix1, const FMatrix& matrix2) noexcept {
    FMatrix result;
    Multiply(matrix1, matrix2, result);
    return result;
  }
  static constexpr void Multiply(const FMatrix& matrix1, FP scaleFactor, FMatrix& result) noexcept {
    const FMatrix& a = matrix1;
    const FP s = scaleFactor;
    result = FMatrix(a.M11 * s, a.M12 * s, a.M13 * s, a.M21 * s, a.M22 * s, a.M23 * s, a.M31 * s, a.M32 * s, a.M33 * s);
  }
  static constexpr FMatrix Multiply(const FMatrix& matrix1, FP scaleFactor) noexcept {
    FMatrix result;
    Multiply(matrix1, scaleFactor, result);
    return result;
  }
  static constexpr void Add(const FMatrix& matrix1, const FMatrix& matrix2, FMatrix& result) noexcept {
    const FMatrix& a = matrix1;
    const FMatrix& b = matrix2;
    result = FMatrix(a.M11 + b.M11, a.M12 + b.M12, a.M13 + b.M13, a.M21 + b.M21, a.M22 + b.M22, a.M23 + b.M23,
                     a.M31 + b.M31, a.M32 + b.M32, a.M33 + b.M33);
  }
  static constexpr FMatrix Add(const FMatrix& matrix1, const FMatrix& matrix2) noexcept {
    FMatrix result;
    Add(matrix1, matrix2, result);
    return result;
  }

  constexpr FP Trace() const noexcept { return M11 + M22 + M33; }
  // Six triple products, each (first * second) * third.
  constexpr FP Determinant() const noexcept {
    return (M11 * M22) * M33 + (M12 * M23) * M31 + (M13 * M21) * M32 - (M31 * M22) * M13 - (M32 * M23) * M11 -
           (M33 * M21) * M12;
  }
  // Cofactors divided by the determinant (grouped differently from Determinant()); a raw zero
  // determinant gives FP::PositiveInfinity in all nine elements.
  static void Inverse(const FMatrix& matrix, FMatrix& result) noexcept;
  static FMatrix Inverse(const FMatrix& matrix) noexcept {
    FMatrix result;
    Inverse(matrix, result);
    return result;
  }
  // Cofactors times One / Determinant(); a singular matrix gives the negated adjugate.
  static void Invert(const FMatrix& matrix, FMatrix& result) noexcept;
  static constexpr void Transpose(const FMatrix& matrix, FMatrix& result) noexcept {
    const FMatrix& m = matrix;
    result = FMatrix(m.M11, m.M21, m.M31, m.M12, m.M22, m.M32, m.M13, m.M23, m.M33);
  }
  static constexpr FMatrix Transpose(const FMatrix& matrix) noexcept {
    FMatrix result;
    Transpose(matrix, result);
    return result;
  }
  // M v with v as a column.
  static constexpr void TransformTranspose(const FVector& v, const FMatrix& matrix, FVector& result) noexcept {
    const FMatrix& m = matrix;
    result = FVector(v.x * m.M11 + v.y * m.M12 + v.z * m.M13, v.x * m.M21 + v.y * m.M22 + v.z * m.M23,
                     v.x * m.M31 + v.y * m.M32 + v.z * m.M33);
  }
  static constexpr FVector TransformTranspose(const FVector& v, const FMatrix& matrix) noexcept {
    FVector result;
    TransformTranspose(v, matrix, result);
    return result;
  }

  // ---- Builders (radians) ----
  static void CreateRotationX(FP radians, FMatrix& result) noexcept;
  static FMatrix CreateRotationX(FP radians) noexcept {
    FMatrix result;
    CreateRotationX(radians, result);
    return result;
  }
  static void CreateRotationY(FP radians, FMatrix& result) noexcept;
  static FMatrix CreateRotationY(FP radians) noexcept {
    FMatrix result;
    CreateRotationY(radians, result);
    return result;
  }
  static void CreateRotationZ(FP radians, FMatrix& result) noexcept;
  static FMatrix CreateRotationZ(FP radians) noexcept {
    FMatrix result;
    CreateRotationZ(radians, result);
    return result;
  }
  // The axis is used as given (not normalised).
  static void CreateFromAxisAngle(const FVector& axis, FP angle, FMatrix& result) noexcept;
  static FMatrix AngleAxis(FP angle, const FVector& axis) noexcept {
    FMatrix result;
    CreateFromAxisAngle(axis, angle, result);
    return result;
  }
  // The quaternion is not normalised; products are doubled after multiplying (2 * (y * y)), so
  // the bits can differ from FQuaternion's vector rotation.
  static void CreateFromQuaternion(const FQuaternion& quaternion, FMatrix& result) noexcept;
  static FMatrix CreateFromQuaternion(const FQuaternion& quaternion) noexcept {
    FMatrix result;
    CreateFromQuaternion(quaternion, result);
    return result;
  }
  static FMatrix CreateFromYawPitchRoll(FP yaw, FP pitch, FP roll) noexcept;
  // Rows right = normalised Cross(upwards, f), up = Cross(f, right), f = normalised forward.
  // Nothing is special-cased: a zero or up-parallel forward gives zero rows.
  static void LookAt(const FVector& forward, const FVector& upwards, FMatrix& result) noexcept;
  static FMatrix LookAt(const FVector& forward, const FVector& upwards) noexcept {
    FMatrix result;
    LookAt(forward, upwards, result);
    return result;
  }
  static FMatrix CreateFromLookAt(const FVector& position, const FVector& target) noexcept {
    return LookAt(target - position, FVector::up());
  }

  // Euler angles in degrees, the vector negated at the end.
  FVector eulerAngles() const noexcept;

  // ---- Rows as directions; Left, Down and Forward are the FP negations of the rows ----
  constexpr FVector Right() const noexcept { return FVector(M11, M12, M13); }
  constexpr void Right(const FVector& value) noexcept { SetRow(M11, M12, M13, value); }
  constexpr FVector Up() const noexcept { return FVector(M21, M22, M23); }
  constexpr void Up(const FVector& value) noexcept { SetRow(M21, M22, M23, value); }
  constexpr FVector Backward() const noexcept { return FVector(M31, M32, M33); }
  constexpr void Backward(const FVector& value) noexcept { SetRow(M31, M32, M33, value); }
  constexpr FVector Left() const noexcept { return FVector(-M11, -M12, -M13); }
  constexpr void Left(const FVector& value) noexcept { SetRow(M11, M12, M13, FVector::Negate(value)); }
  constexpr FVector Down() const noexcept { return FVector(-M21, -M22, -M23); }
  constexpr void Down(const FVector& value) noexcept { SetRow(M21, M22, M23, FVector::Negate(value)); }
  constexpr FVector Forward() const noexcept { return FVector(-M31, -M32, -M33); }
  constexpr void Forward(const FVector& value) noexcept { SetRow(M31, M32, M33, FVector::Negate(value)); }

  // ---- Widening and element-wise helpers ----
  // The upper-left 3x3 of a 4x4 whose fourth row and column are (0, 0, 0, One).
  static FMatrix4x4 ToMatrix4X4(const FMatrix& a) noexcept;
  static void ToMatrix4X4(const FMatrix& a, FMatrix4x4& b) noexcept;

  // ---- Equality, hash, text ----
  constexpr bool Equals(const FMatrix& other) const noexcept { return *this == other; }
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, FMatrix>)
  constexpr bool Equals(const T&) const noexcept {
    return false;
  }
  // XOR of the nine FP hashes.
  constexpr int32_t GetHashCode() const noexcept {
    return M11.GetHashCode() ^ M12.GetHashCode() ^ M13.GetHashCode() ^ M21.GetHashCode() ^ M22.GetHashCode() ^
           M23.GetHashCode() ^ M31.GetHashCode() ^ M32.GetHashCode() ^ M33.GetHashCode();
  }
  // The nine raw values as decimal integers joined by '|', in row order.
  std::string ToString() const;

  // ---- Operators ----
  friend constexpr FMatrix operator*(const FMatrix& value1, const FMatrix& value2) noexcept {
    return Multiply(value1, value2);
  }
  friend constexpr FMatrix operator+(const FMatrix& value1, const FMatrix& value2) noexcept {
    return Add(value1, value2);
  }
  // value1 + value2 * -One: the element-wise wrapping difference.
  friend constexpr FMatrix operator-(const FMatrix& value1, const FMatrix& value2) noexcept {
    return Add(value1, Multiply(value2, -FP::One));
  }
  friend constexpr bool operator==(const FMatrix& value1, const FMatrix& value2) noexcept {
    return value1.M11 == value2.M11 && value1.M12 == value2.M12 && value1.M13 == value2.M13 &&
           value1.M21 == value2.M21 && value1.M22 == value2.M22 && value1.M23 == value2.M23 &&
           value1.M31 == value2.M31 && value1.M32 == value2.M32 && value1.M33 == value2.M33;
  }
  friend constexpr bool operator!=(const FMatrix& value1, const FMatrix& value2) noexcept {
    return !(value1 == value2);
  }

 private:
  static constexpr void SetRow(FP& a, FP& b, FP& c, const FVector& value) noexcept {
    a = value.x;
    b = value.y;
    c = value.z;
  }
};

static_assert(sizeof(FMatrix) == 72 && std::is_standard_layout_v<FMatrix> && std::is_trivially_copyable_v<FMatrix>);

inline constexpr FMatrix FMatrix::InternalIdentity{FP::One,  FP::Zero, FP::Zero, FP::Zero, FP::One,
                                                   FP::Zero, FP::Zero, FP::Zero, FP::One};
inline constexpr FMatrix FMatrix::Identity{FP::One, FP::Zero, FP::Zero, FP::Zero, FP::One, FP::Zero, FP::Zero, FP::Zero, FP::One};
inline constexpr FMatrix FMatrix::Zero{};

// Byte image (determinism checkpoints, replayed values): the components in declared order,
// each as its raw 64-bit value; found by argument-dependent lookup.
constexpr auto RawFields(const FMatrix*) {
  return std::tuple{
      &FMatrix::M11, &FMatrix::M12, &FMatrix::M13,
      &FMatrix::M21, &FMatrix::M22, &FMatrix::M23,
      &FMatrix::M31, &FMatrix::M32, &FMatrix::M33};
}

}  // namespace VORN::Engine::Common::FixedPointMath
