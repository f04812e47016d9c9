/*
 * Applies the upper three rows of a matrix to a point, and undoes that by subtracting the
 * translation and solving the remaining 3x3 system.
 */
#include "platform/geometry/AffineTransform.h"

#include <cmath>

namespace VORN::Platform::Geometry {

Vector3 TransformPoint3x4(const Host::Matrix4& m, Vector3 p) noexcept {
  return {m.At(0, 0) * p.x + m.At(0, 1) * p.y + m.At(0, 2) * p.z + m.At(0, 3),
          m.At(1, 0) * p.x + m.At(1, 1) * p.y + m.At(1, 2) * p.z + m.At(1, 3),
          m.At(2, 0) * p.x + m.At(2, 1) * p.y + m.At(2, 2) * p.z + m.At(2, 3)};
}

bool InverseTransformPoint3x4(const Host::Matrix4& m, Vector3 p, Vector3& out) noexcept {
  // Cramer's rule in double precision: the inverse of a scene transform is well conditioned,
  // and double keeps a round trip within single-precision rounding.
  const double a = m.At(0, 0), b = m.At(0, 1), c = m.At(0, 2);
  const double d = m.At(1, 0), e = m.At(1, 1), f = m.At(1, 2);
  const double g = m.At(2, 0), h = m.At(2, 1), i = m.At(2, 2);
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // The finite test has to stand beside the threshold, because a not-a-number determinant compares
  // false with 1e-12 and would go on to the division. A uniform scale of 0.001 gives about 1e-9
  // and passes; 0.00001 gives about 1e-15 and is refused.
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
  const double x = static_cast<double>(p.x) - m.At(0, 3);
  const double y = static_cast<double>(p.y) - m.At(1, 3);
  const double z = static_cast<double>(p.z) - m.At(2, 3);
  // Each line is a row of the adjugate over the determinant. p is a copy, so out may be the
  // caller's own input point.
  out = {static_cast<float>(((e * i - f * h) * x + (c * h - b * i) * y + (b * f - c * e) * z) / det),
         static_cast<float>(((f * g - d * i) * x + (a * i - c * g) * y + (c * d - a * f) * z) / det),
         static_cast<float>(((d * h - e * g) * x + (b * g - a * h) * y + (a * e - b * d) * z) / det)};
  return true;
}

}  // namespace VORN::Platform::Geometry
