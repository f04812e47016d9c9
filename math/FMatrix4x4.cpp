// Out-of-line members of FMatrix4x4: determinant, inverse, the row-layout rotations, the
// axis-angle builder and text. Each formula keeps its grouping of products; see FMatrix4x4.h.

#include "math/FMatrix4x4.h"

#include "math/FMath.h"

namespace VORN::Engine::Common::FixedPointMath {

FP FMatrix4x4::determinant() const noexcept {
  // Minors of rows 3 and 4, named by column pair: a = 3,4; b = 2,4; c = 2,3; d = 1,4; e = 1,3; f =
  // 1,2. Each is used in two of the four cofactors below.
  const FP a = M33 * M44 - M34 * M43, b = M32 * M44 - M34 * M42, c = M32 * M43 - M33 * M42;
  const FP d = M31 * M44 - M34 * M41, e = M31 * M43 - M33 * M41, f = M31 * M42 - M32 * M41;
  return M11 * (M22 * a - M23 * b + M24 * c) - M12 * (M21 * a - M23 * d + M24 * e) +
         M13 * (M21 * b - M22 * d + M24 * f) - M14 * (M21 * c - M22 * e + M23 * f);
}

void FMatrix4x4::Inverse(const FMatrix4x4& matrix, FMatrix4x4& result) noexcept {
  const FMatrix4x4& m = matrix;
  // Minors of rows 3 and 4.
  const FP a = m.M33 * m.M44 - m.M34 * m.M43, b = m.M32 * m.M44 - m.M34 * m.M42, c = m.M32 * m.M43 - m.M33 * m.M42;
  // The letters stand for the same column pairs as in determinant(). These six minors feed columns
  // 1 and 2 of the result.
  const FP d = m.M31 * m.M44 - m.M34 * m.M41, e = m.M31 * m.M43 - m.M33 * m.M41, f = m.M31 * m.M42 - m.M32 * m.M41;
  // First-column cofactors, negated before they are multiplied.
  const FP c11 = m.M22 * a - m.M23 * b + m.M24 * c;
  // c11, c21, c31 and c41 are the cofactors of M11, M12, M13 and M14. Scaled by k, they become the
  // first column of the inverse.
  const FP c21 = -(m.M21 * a - m.M23 * d + m.M24 * e);
  const FP c31 = m.M21 * b - m.M22 * d + m.M24 * f;
  const FP c41 = -(m.M21 * c - m.M22 * e + m.M23 * f);
  // The signs are already inside the cofactors, so all four terms are added. Multiplication rounds
  // toward -inf, so M12 * -(x) and -(M12 * x) can differ in the last bit, and det need not equal
  // determinant() exactly.
  const FP det = m.M11 * c11 + m.M12 * c21 + m.M13 * c31 + m.M14 * c41;
  if (det == FP::Zero) {
    const FP inf = FP::PositiveInfinity;
    result = FMatrix4x4(inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf);
    // Leaving here keeps the zero determinant away from the reciprocal below, where it would give
    // a finite k.
    return;
  }
  // One rounded reciprocal is shared by all sixteen elements. In the terms written -(...) * k the
  // minus binds first, so the sum is negated before the rounding multiply; moving the sign outside
  // would change low bits.
  const FP k = FP::One / det;
  // Minors of rows 2 and 4, and of rows 2 and 3.
  const FP g = m.M23 * m.M44 - m.M24 * m.M43, h = m.M22 * m.M44 - m.M24 * m.M42, i = m.M22 * m.M43 - m.M23 * m.M42;
  // g, h, i, j, l, n0 follow the column-pair order of a to f and feed column 3 of the result.
  const FP j = m.M21 * m.M44 - m.M24 * m.M41, l = m.M21 * m.M43 - m.M23 * m.M41, n0 = m.M21 * m.M42 - m.M22 * m.M41;
  const FP n = m.M23 * m.M34 - m.M24 * m.M33, o = m.M22 * m.M34 - m.M24 * m.M32, p = m.M22 * m.M33 - m.M23 * m.M32;
  // n, o, p, q, r, s repeat that order for rows 2 and 3 and feed column 4.
  const FP q = m.M21 * m.M34 - m.M24 * m.M31, r = m.M21 * m.M33 - m.M23 * m.M31, s = m.M21 * m.M32 - m.M22 * m.M31;

  // Every element is computed before `result` is written, so `result` may alias `matrix`.
  result = FMatrix4x4(c11 * k,                                           // M11
                      -(m.M12 * a - m.M13 * b + m.M14 * c) * k,          // M12
                      (m.M12 * g - m.M13 * h + m.M14 * i) * k,           // M13
                      -(m.M12 * n - m.M13 * o + m.M14 * p) * k,          // M14
                      c21 * k,                                           // M21
                      (m.M11 * a - m.M13 * d + m.M14 * e) * k,           // M22
                      -(m.M11 * g - m.M13 * j + m.M14 * l) * k,          // M23
                      (m.M11 * n - m.M13 * q + m.M14 * r) * k,           // M24
                      c31 * k,                                           // M31
                      -(m.M11 * b - m.M12 * d + m.M14 * f) * k,          // M32
                      (m.M11 * h - m.M12 * j + m.M14 * n0) * k,          // M33
                      -(m.M11 * o - m.M12 * q + m.M14 * s) * k,          // M34
                      c41 * k,                                           // M41
                      (m.M11 * c - m.M12 * e + m.M13 * f) * k,           // M42
                      -(m.M11 * i - m.M12 * l + m.M13 * n0) * k,         // M43
                      (m.M11 * p - m.M12 * r + m.M13 * s) * k);          // M44
}

// ---- Row-layout rotations ----
FMatrix4x4 FMatrix4x4::RotateX(FP radians) noexcept {
  const FP co = FMath::Cos(radians), s = FMath::Sin(radians);
  // Starting from the identity leaves the X axis, the fourth row and the fourth column untouched,
  // so only four elements are set.
  FMatrix4x4 result = InternalIdentity;
  result.M22 = co;
  result.M23 = s;
  result.M32 = -s;
  result.M33 = co;
  return result;
}

FMatrix4x4 FMatrix4x4::RotateX(FP radians, const FVector& centerPoint) noexcept {
  const FP co = FMath::Cos(radians), s = FMath::Sin(radians);
  const FP t = FP::One - co;
  FMatrix4x4 result = RotateX(radians);
  // The offset is c - c * R, which maps the centre c to itself. With 90 degrees and centre (0, 1,
  // 0), t = 1 and s = 1 give M42 = 1 and M43 = -1; the centre rotates to (0, 0, 1) and the offset
  // brings it back to (0, 1, 0). M41 stays zero because x does not change.
  result.M42 = centerPoint.y * t + centerPoint.z * s;
  result.M43 = centerPoint.z * t - centerPoint.y * s;
  return result;
}

FMatrix4x4 FMatrix4x4::RotateY(FP radians) noexcept {
  const FP co = FMath::Cos(radians), s = FMath::Sin(radians);
  FMatrix4x4 result = InternalIdentity;
  result.M11 = co;
  result.M13 = -s;
  result.M31 = s;
  result.M33 = co;
  return result;
}

FMatrix4x4 FMatrix4x4::RotateY(FP radians, const FVector& centerPoint) noexcept {
  const FP co = FMath::Cos(radians), s = FMath::Sin(radians);
  const FP t = FP::One - co;
  FMatrix4x4 result = RotateY(radians);
  // The signs of s are opposite to those in the X and Z forms, matching the swapped signs of M13
  // and M31. With 90 degrees and centre (1, 0, 0), the offset is (1, 0, 1) and the centre's image
  // (0, 0, -1) returns to (1, 0, 0).
  result.M41 = centerPoint.x * t - centerPoint.z * s;
  result.M43 = centerPoint.z * t + centerPoint.x * s;
  return result;
}

FMatrix4x4 FMatrix4x4::RotateZ(FP radians) noexcept {
  const FP co = FMath::Cos(radians), s = FMath::Sin(radians);
  FMatrix4x4 result = InternalIdentity;
  result.M11 = co;
  result.M12 = s;
  result.M21 = -s;
  result.M22 = co;
  return result;
}

FMatrix4x4 FMatrix4x4::RotateZ(FP radians, const FVector& centerPoint) noexcept {
  const FP co = FMath::Cos(radians), s = FMath::Sin(radians);
  const FP t = FP::One - co;
  FMatrix4x4 result = RotateZ(radians);
  // At 180 degrees with centre (1, 2, 0), t = 2 and s = 0 give an offset of (2, 4), and (-1, -2) +
  // (2, 4) is the centre again. The offset is in the fourth row, so it takes effect for row
  // vectors multiplied on the left; Translate's layout would need a transpose first.
  result.M41 = centerPoint.x * t + centerPoint.y * s;
  result.M42 = centerPoint.y * t - centerPoint.x * s;
  return result;
}

void FMatrix4x4::AxisAngle(const FVector& axis, FP angle, FMatrix4x4& result) noexcept {
  FMatrix rotation;
  FMatrix::CreateFromAxisAngle(axis, angle, rotation);
  // The widening writes all sixteen elements, so nothing from the old result survives, and the
  // zero fourth row means the rotation is about the origin.
  FMatrix::ToMatrix4X4(rotation, result);
}

std::string FMatrix4x4::ToString() const {
  std::string text;
  // The pointer list fixes the output order. Raw integers keep every bit, so two matrices give the
  // same text exactly when their raw values are equal.
  const FP* elements[] = {&M11, &M12, &M13, &M14, &M21, &M22, &M23, &M24,
                          &M31, &M32, &M33, &M34, &M41, &M42, &M43, &M44};
  for (const FP* element : elements) {
    if (!text.empty()) text += '|';
    text += std::to_string(element->RawValue());
  }
  return text;
}

}  // namespace VORN::Engine::Common::FixedPointMath
