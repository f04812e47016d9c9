#include "Animation/Gpu/AnimationUtils.h"

#include <algorithm>
#include <cmath>

#include "Animation/Gpu/AnimationBlob.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Quaternion;
using Platform::Vector3;

Matrix4 AnimationUtils::ReadMatrix(BlobReader& reader) {
  Matrix4 matrix;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) matrix.At(row, column) = reader.ReadFloat("a matrix");
  }
  return matrix;
}

Quaternion AnimationUtils::QuaternionFromMatrix(const Matrix4& m) {
  return LookRotation({m.At(0, 2), m.At(1, 2), m.At(2, 2)}, {m.At(0, 1), m.At(1, 1), m.At(2, 1)});
}

Quaternion AnimationUtils::LookRotation(Vector3 forward, Vector3 up) {
  constexpr float Tiny = 1e-6f;
  const Vector3 f = Platform::Normalized(forward);
  if (Platform::Dot(f, f) < Tiny) return Platform::Host::Identity;
  Vector3 r = Platform::Cross(up, f);
  if (Platform::Magnitude(r) < Tiny) {
    // No up to go by: the shortest turn from +z onto the forward.
    const Vector3 axis = Platform::Cross(Platform::Host::Forward, f);
    if (Platform::Magnitude(axis) < Tiny) {
      return f.z > 0.0f ? Platform::Host::Identity : Quaternion{0.0f, 1.0f, 0.0f, 0.0f};
    }
    const float angle = std::acos(std::clamp(f.z, -1.0f, 1.0f)) * Platform::Host::Rad2Deg;
    return Platform::Host::AngleAxis(angle, axis);
  }
  r = Platform::Normalized(r);
  const Vector3 u = Platform::Cross(f, r);
  // The rotation matrix with columns right, up, forward, turned into a quaternion.
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q;
}

}  // namespace VORN::ZQ_AnimationSystem
