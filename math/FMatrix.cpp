// Out-of-line members of FMatrix: inverses, builders, Euler angles, widening and text. Each
// formula keeps its grouping of products; see FMatrix.h.

#include "math/FMatrix.h"

#include "math/FMath.h"
#include "math/FMatrix4x4.h"

namespace VORN::Engine::Common::FixedPointMath {

namespace {

// The nine cofactors (of the transposed layout: element ij of the adjugate), two products each.
FMatrix Adjugate(const FMatrix& m) noexcept {
  // Element ij is the cofactor of element ji, so matrix * adjugate is determinant * Identity up to
  // rounding. The minus signs are absorbed by swapping the two products: M12 is M13 * M32 - M12 *
  // M33.
  return FMatrix(m.M22 * m.M33 - m.M23 * m.M32, m.M13 * m.M32 - m.M12 * m.M33, m.M12 * m.M23 - m.M13 * m.M22,
                 m.M23 * m.M31 - m.M21 * m.M33, m.M11 * m.M33 - m.M13 * m.M31, m.M13 * m.M21 - m.M11 * m.M23,
                 m.M21 * m.M32 - m.M22 * m.M31, m.M12 * m.M31 - m.M11 * m.M32, m.M11 * m.M22 - m.M12 * m.M21);
}

}  // namespace

void FMatrix::Inverse(const FMatrix& matrix, FMatrix& result) noexcept {
  const FMatrix& m = matrix;
  const FP d = (m.M11 * m.M22) * m.M33 - (m.M11 * m.M23) * m.M32 - (m.M12 * m.M21) * m.M33 +
               (m.M12 * m.M23) * m.M31 + (m.M13 * m.M21) * m.M32 - (m.M13 * m.M22) * m.M31;
  // Only a raw zero counts as singular. Each product in d is rounded by itself, so a matrix that
  // is singular on paper can still leave a tiny d and go on to the divisions.
  if (d == FP::Zero) {
    const FP inf = FP::PositiveInfinity;
    result = FMatrix(inf, inf, inf, inf, inf, inf, inf, inf, inf);
    return;
  }
  const FMatrix c = Adjugate(m);
  // Each element is divided once by d instead of being multiplied by a reciprocal. For diag(3, 1,
  // 1), M22 is 3 / 3 = 1 here, while Invert's 3 * (1 / 3) carries the rounding of the reciprocal.
  // The adjugate is a separate value, so result may be the same object as matrix.
  result = FMatrix(c.M11 / d, c.M12 / d, c.M13 / d, c.M21 / d, c.M22 / d, c.M23 / d, c.M31 / d, c.M32 / d, c.M33 / d);
}

void FMatrix::Invert(const FMatrix& matrix, FMatrix& result) noexcept {
  // There is no test for zero: One / 0 gives -One in FP, which is how a singular matrix ends up as
  // its negated adjugate.
  const FP k = FP::One / matrix.Determinant();
  result = Multiply(Adjugate(matrix), k);
}

// ---- Builders ----
void FMatrix::CreateRotationX(FP radians, FMatrix& result) noexcept {
  const FP c = FP::Cos(radians), s = FP::Sin(radians);
  // Row 2 is the image of the Y axis. At 90 degrees (c = 0, s = 1) it is (0, 0, 1), so Y turns
  // toward Z.
  result = FMatrix(FP::One, FP::Zero, FP::Zero, FP::Zero, c, s, FP::Zero, -s, c);
}

void FMatrix::CreateRotationY(FP radians, FMatrix& result) noexcept {
  const FP c = FP::Cos(radians), s = FP::Sin(radians);
  // The minus sign sits in row 1 here, unlike the X and Z builders: at 90 degrees Z goes to X, and
  // X goes to -Z.
  result = FMatrix(c, FP::Zero, -s, FP::Zero, FP::One, FP::Zero, s, FP::Zero, c);
}

void FMatrix::CreateRotationZ(FP radians, FMatrix& result) noexcept {
  const FP c = FP::Cos(radians), s = FP::Sin(radians);
  result = FMatrix(c, s, FP::Zero, -s, c, FP::Zero, FP::Zero, FP::Zero, FP::One);
}

void FMatrix::CreateFromAxisAngle(const FVector& axis, FP angle, FMatrix& result) noexcept {
  const FP x = axis.x, y = axis.y, z = axis.z;
  const FP s = FP::Sin(angle), c = FP::Cos(angle);
  const FP xx = x * x, yy = y * y, zz = z * z;
  const FP xy = x * y, xz = x * z, yz = y * z;
  // With axis (0, 0, 1) this reduces to CreateRotationZ: M11 = c, M12 = s, M21 = -s, M33 = 1. The
  // axis must have unit length for a pure rotation; (0, 0, 2) at 90 degrees would give M33 = 4.
  result = FMatrix(xx + c * (FP::One - xx), (xy - c * xy) + s * z, (xz - c * xz) - s * y,  //
                   (xy - c * xy) - s * z, yy + c * (FP::One - yy), (yz - c * yz) + s * x,  //
                   (xz - c * xz) + s * y, (yz - c * yz) - s * x, zz + c * (FP::One - zz));
}

void FMatrix::CreateFromQuaternion(const FQuaternion& quaternion, FMatrix& result) noexcept {
  const FQuaternion& q = quaternion;
  const FP xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const FP xy = q.x * q.y, zw = q.z * q.w, zx = q.z * q.x;
  const FP yw = q.y * q.w, yz = q.y * q.z, xw = q.x * q.w;
  using Detail::Twice;
  // Check with z = w = sqrt(1/2), a quarter turn about Z: zz = zw = 0.5, so M11 = 0, M12 = 1 and
  // M21 = -1, as in CreateRotationZ. A zero quaternion gives Identity.
  result = FMatrix(FP::One - Twice(yy + zz), Twice(xy + zw), Twice(zx - yw),  //
                   Twice(xy - zw), FP::One - Twice(zz + xx), Twice(yz + xw),  //
                   Twice(zx + yw), Twice(yz - xw), FP::One - Twice(yy + xx));
}

FMatrix FMatrix::CreateFromYawPitchRoll(FP yaw, FP pitch, FP roll) noexcept {
  FQuaternion q;
  // The order and axes of the three turns are decided by the quaternion builder, so the matrix and
  // quaternion forms agree.
  FQuaternion::CreateFromYawPitchRoll(yaw, pitch, roll, q);
  return CreateFromQuaternion(q);
}

void FMatrix::LookAt(const FVector& forward, const FVector& upwards, FMatrix& result) noexcept {
  FVector f = forward;
  f.Normalize();
  FVector r = FVector::Cross(upwards, f);
  r.Normalize();
  // f and r are already unit length and perpendicular, so u needs no Normalize. Forward (0, 0, 1)
  // with upwards (0, 1, 0) gives r = (1, 0, 0), u = (0, 1, 0), the identity.
  const FVector u = FVector::Cross(f, r);
  // The facing direction goes into row 3, which Backward() returns; Forward() on this matrix gives
  // its negation.
  result = FMatrix(r.x, r.y, r.z, u.x, u.y, u.z, f.x, f.y, f.z);
}

FVector FMatrix::eulerAngles() const noexcept {
  const FP x0 = FMath::Atan2(M32, M33);
  const FP y0 = FMath::Atan2(-M31, FMath::Sqrt(M32 * M32 + M33 * M33));
  const FP z0 = FMath::Atan2(M21, M11);
  // In the row layout these formulas yield negated angles: CreateRotationX(t) has M32 = -sin t, so
  // x0 = -t, and the final -One restores t. For a rotation matrix the result (x, y, z) satisfies M
  // = RotationZ(z) * RotationY(y) * RotationX(x) up to rounding, with y within [-90, 90] because
  // the square root is not negative.
  return FVector(x0 * FP::Rad2Deg, y0 * FP::Rad2Deg, z0 * FP::Rad2Deg) * -FP::One;
}

// ---- Widening ----
void FMatrix::ToMatrix4X4(const FMatrix& a, FMatrix4x4& b) noexcept {
  b = FMatrix4x4(a.M11, a.M12, a.M13, FP::Zero, a.M21, a.M22, a.M23, FP::Zero, a.M31, a.M32, a.M33, FP::Zero,  //
                 FP::Zero, FP::Zero, FP::Zero, FP::One);
}

void FMath::Absolute(const FMatrix& matrix, FMatrix& result) noexcept {
  const FMatrix& m = matrix;
  result = FMatrix(FP::Abs(m.M11), FP::Abs(m.M12), FP::Abs(m.M13), FP::Abs(m.M21), FP::Abs(m.M22), FP::Abs(m.M23),
                   FP::Abs(m.M31), FP::Abs(m.M32), FP::Abs(m.M33));
}

FMatrix4x4 FMatrix::ToMatrix4X4(const FMatrix& a) noexcept {
  FMatrix4x4 b;
  ToMatrix4X4(a, b);
  return b;
}

std::string FMatrix::ToString() const {
  std::string text;
  const FP* elements[] = {&M11, &M12, &M13, &M21, &M22, &M23, &M31, &M32, &M33};
  for (const FP* element : elements) {
    // Empty text marks the first element, since std::to_string never returns an empty string.
    if (!text.empty()) text += '|';
    text += std::to_string(element->RawValue());
  }
  return text;
}

}  // namespace VORN::Engine::Common::FixedPointMath
