// Out-of-line members of FVector: angles, text and the matrix transforms.

#include "math/FVector.h"

#include "math/FMatrix.h"
#include "math/FMatrix4x4.h"
#include "math/FVector4.h"
#include "math/NumberText.h"

namespace VORN::Engine::Common::FixedPointMath {

namespace {
// The angle between the normalised vectors, with the dot clamped to [-1, 1] (Acos clamps
// again); shared by Angle and SignedAngle.
FP AngleOfNormalized(const FVector& nf, const FVector& nt) noexcept {
  // Each component of a normalised vector is rounded, so the dot of two parallel ones can land
  // slightly outside the range of a cosine.
  const FP c = FMath::Clamp(FVector::Dot(nf, nt), -FP::One, FP::One);
  return FMath::Acos(c) * FMath::Rad2Deg;
}
}  // namespace

// Only the directions count. A zero vector normalises to zero, which makes the dot 0 and the angle
// about 90 degrees.
FP FVector::Angle(const FVector& from, const FVector& to) noexcept {
  return AngleOfNormalized(from.normalized(), to.normalized());
}

// From (1, 0, 0) to (0, 0, 1) about (0, 1, 0) the cross product is (0, -1, 0), the dot is -1 and
// the result is about -90; swapping from and to gives about +90.
FP FVector::SignedAngle(const FVector& from, const FVector& to, const FVector& axis) noexcept {
  // Normalised once here, because both the angle and the cross product need the unit vectors.
  const FVector nf = from.normalized();
  const FVector nt = to.normalized();
  const FP angle = AngleOfNormalized(nf, nt);
  // Only the sign of this dot is used, so the axis need not have length 1.
  const int sign = FMath::Sign(Dot(axis, Cross(nf, nt)));
  // angle is in [0, 180], so the raw product by -1, 0 or 1 is exact.
  return FP::FromRaw(angle.RawValue() * sign);
}

std::string FVector::ToString() const {
  return "(" + FormatSingle(x.AsFloat(), "f1") + ", " + FormatSingle(y.AsFloat(), "f1") + ", " +
         FormatSingle(z.AsFloat(), "f1") + ")";
}

std::string FVector::ToString(std::string_view format) const {
  return "(" + x.ToString(format) + ", " + y.ToString(format) + ", " + z.ToString(format) + ")";
}

// ---- Matrix transforms ----
FVector FVector::Transform(const FVector& position, const FMatrix& matrix) noexcept {
  FVector result;
  Transform(position, matrix, result);
  return result;
}

void FVector::Transform(const FVector& position, const FMatrix& matrix, FVector& result) noexcept {
  const FVector& p = position;
  const FMatrix& m = matrix;
  // The new vector is complete before the assignment, so result may be the same object as
  // position.
  result = FVector(p.x * m.M11 + p.y * m.M21 + p.z * m.M31, p.x * m.M12 + p.y * m.M22 + p.z * m.M32,
                   p.x * m.M13 + p.y * m.M23 + p.z * m.M33);
}

void FVector::TransposedTransform(const FVector& position, const FMatrix& matrix, FVector& result) noexcept {
  const FVector& p = position;
  const FMatrix& m = matrix;
  // For a pure rotation matrix the transpose is the inverse, so this undoes Transform up to
  // rounding.
  result = FVector(p.x * m.M11 + p.y * m.M12 + p.z * m.M13, p.x * m.M21 + p.y * m.M22 + p.z * m.M23,
                   p.x * m.M31 + p.y * m.M32 + p.z * m.M33);
}

void FVector::Transform(const FVector& v, const FMatrix4x4& matrix, FVector4& result) noexcept {
  const FMatrix4x4& m = matrix;
  // Equivalent to a fourth input component of 1, without the multiplications.
  result = FVector4(v.x * m.M11 + v.y * m.M21 + v.z * m.M31 + m.M41, v.x * m.M12 + v.y * m.M22 + v.z * m.M32 + m.M42,
                    v.x * m.M13 + v.y * m.M23 + v.z * m.M33 + m.M43, v.x * m.M14 + v.y * m.M24 + v.z * m.M34 + m.M44);
}

FVector4 FVector::Transform4x4(const FVector& v, const FMatrix4x4& matrix) noexcept {
  FVector4 result;
  Transform(v, matrix, result);
  return result;
}

void FVector::Transform(const FVector& v, const FMatrix4x4& matrix, FVector& result) noexcept {
  const FMatrix4x4& m = matrix;
  // Enough when the fourth column is (0, 0, 0, 1); a projection needs the FVector4 overload, which
  // keeps w. With an identity upper part and M41..M43 = (10, 0, 0), (1, 2, 3) becomes (11, 2, 3).
  result = FVector(v.x * m.M11 + v.y * m.M21 + v.z * m.M31 + m.M41, v.x * m.M12 + v.y * m.M22 + v.z * m.M32 + m.M42,
                   v.x * m.M13 + v.y * m.M23 + v.z * m.M33 + m.M43);
}

}  // namespace VORN::Engine::Common::FixedPointMath
