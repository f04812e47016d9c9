#pragma once
// Points through the affine part of a 4x4 matrix (rotation, scale and translation; the bottom
// row is ignored, as for a scene object's local-to-world transform) and back.

#include "platform/host/HostMath.h"

namespace VORN::Platform::Geometry {

// m's upper three rows applied to (p, 1).
Vector3 TransformPoint3x4(const Host::Matrix4& m, Vector3 p) noexcept;
// The point q with TransformPoint3x4(m, q) = p; false (out untouched) when m's 3x3 part is
// singular or not finite.
bool InverseTransformPoint3x4(const Host::Matrix4& m, Vector3 p, Vector3& out) noexcept;

}  // namespace VORN::Platform::Geometry
