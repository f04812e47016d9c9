// Out-of-line members of FVector4: text and the 4x4 transforms.

#include "math/FVector4.h"

#include "math/FMatrix4x4.h"
#include "math/NumberText.h"

namespace VORN::Engine::Common::FixedPointMath {

std::string FVector4::ToString() const {
  // Each component is narrowed to float before it is formatted, and exact ties in the dropped
  // digits go to the even digit, so (1, 2.25, 0, -3) reads "(1.0, 2.2, 0.0, -3.0)".
  return "(" + FormatSingle(x.AsFloat(), "f1") + ", " + FormatSingle(y.AsFloat(), "f1") + ", " +
         FormatSingle(z.AsFloat(), "f1") + ", " + FormatSingle(w.AsFloat(), "f1") + ")";
}

void FVector4::Transform(const FVector4& position, const FMatrix4x4& matrix, FVector4& result) noexcept {
  const FVector4& p = position;
  const FMatrix4x4& m = matrix;
  // The right-hand side is built completely before the assignment, so result may be the same
  // object as position. Writing result.x directly would feed the new x into the later rows.
  result = FVector4(p.x * m.M11 + p.y * m.M12 + p.z * m.M13 + p.w * m.M14,
                    p.x * m.M21 + p.y * m.M22 + p.z * m.M23 + p.w * m.M24,
                    p.x * m.M31 + p.y * m.M32 + p.z * m.M33 + p.w * m.M34,
                    p.x * m.M41 + p.y * m.M42 + p.z * m.M43 + p.w * m.M44);
}

FVector4 FVector4::Transform(const FVector4& position, const FMatrix4x4& matrix) noexcept {
  FVector4 result;
  Transform(position, matrix, result);
  return result;
}

void FVector4::Transform(const FVector& position, const FMatrix4x4& matrix, FVector4& result) noexcept {
  const FVector& p = position;
  const FMatrix4x4& m = matrix;
  // Nothing divides by the resulting w; it is the plain fourth row. A zero position therefore
  // yields (M14, M24, M34, M44).
  result = FVector4(p.x * m.M11 + p.y * m.M12 + p.z * m.M13 + m.M14, p.x * m.M21 + p.y * m.M22 + p.z * m.M23 + m.M24,
                    p.x * m.M31 + p.y * m.M32 + p.z * m.M33 + m.M34, p.x * m.M41 + p.y * m.M42 + p.z * m.M43 + m.M44);
}

FVector4 FVector4::Transform(const FVector& position, const FMatrix4x4& matrix) noexcept {
  FVector4 result;
  Transform(position, matrix, result);
  return result;
}

}  // namespace VORN::Engine::Common::FixedPointMath
