/*
 * Builds world matrices and rotations in float, and works out the pose of each attachment matrix
 * ahead of time. BuildAttachmentPoses walks the matrix table and calls AttachmentPoseOf, which
 * checks the two directions before LookRotation turns them into a rotation. Nothing here keeps
 * state between calls.
 */
#include "Animation/Gpu/AnimatorMath.h"

#include <algorithm>
#include <cmath>

#include "Animation/Managers/BaseAnimator.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Quaternion;
using Platform::Vector3;
using Platform::Host::Matrix4;

Matrix4 TranslationRotationScale(Vector3 position, const Quaternion& rotation, Vector3 scale) {
  const float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
  Matrix4 m;
  m.At(0, 0) = (1.0f - 2.0f * (y * y + z * z)) * scale.x;
  // Each column is multiplied by one scale component, so the scale acts before the rotation. The
  // bottom row is not written and keeps what a new Matrix4 holds.
  m.At(1, 0) = 2.0f * (x * y + z * w) * scale.x;
  m.At(2, 0) = 2.0f * (x * z - y * w) * scale.x;
  m.At(0, 1) = 2.0f * (x * y - z * w) * scale.y;
  m.At(1, 1) = (1.0f - 2.0f * (x * x + z * z)) * scale.y;
  m.At(2, 1) = 2.0f * (y * z + x * w) * scale.y;
  m.At(0, 2) = 2.0f * (x * z + y * w) * scale.z;
  m.At(1, 2) = 2.0f * (y * z - x * w) * scale.z;
  m.At(2, 2) = (1.0f - 2.0f * (x * x + y * y)) * scale.z;
  m.At(0, 3) = position.x;
  m.At(1, 3) = position.y;
  m.At(2, 3) = position.z;
  return m;
}

Vector3 MatrixColumn(const Matrix4& m, int column) { return {m.At(0, column), m.At(1, column), m.At(2, column)}; }

Quaternion LookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = Normalized(forward);
  if (Dot(f, f) == 0.0f) return Platform::Host::Identity;
  Vector3 right = Cross(up, f);
  if (Dot(right, right) <= 1e-12f) {
    // No up to go by (up along forward, or zero): the shortest turn from +z onto the forward.
    const Vector3 axis = Cross(Platform::Host::Forward, f);
    // Forward lies on the z axis, so no turning axis can be computed: +z needs no turn, and -z
    // gets a half turn about y.
    if (Dot(axis, axis) <= 1e-12f) return f.z > 0.0f ? Platform::Host::Identity : Quaternion{0.0f, 1.0f, 0.0f, 0.0f};
    // Rounding can leave f.z slightly above 1, where acos would give NaN. Straight up (0, 1, 0)
    // has f.z 0, so it turns 90 degrees about -x.
    const float angle = std::acos(std::clamp(f.z, -1.0f, 1.0f)) * Platform::Host::Rad2Deg;
    return NormalizedRotation(Platform::Host::AngleAxis(angle, axis));
  }
  right = Normalized(right);
  const Vector3 u = Cross(f, right);
  // The rotation matrix has the columns right, u, f.
  const float r[3][3] = {{right.x, u.x, f.x}, {right.y, u.y, f.y}, {right.z, u.z, f.z}};
  return NormalizedRotation(Platform::Host::RotationFromMatrix(r));
}

bool IsValidLookRotation(Vector3 forward, Vector3 up) {
  return Dot(forward, forward) > 1e-10f && Dot(up, up) > 1e-10f;
}

Quaternion NormalizedLerp(const Quaternion& a, const Quaternion& b, float t) {
  const float s = std::clamp(t, 0.0f, 1.0f);
  // A negative dot product means the long way round, so b is flipped before blending.
  const float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
  const float r = 1.0f - s;
  return NormalizedRotation(
      {a.x * r + sign * b.x * s, a.y * r + sign * b.y * s, a.z * r + sign * b.z * s, a.w * r + sign * b.w * s});
}

AttachmentPose AttachmentPoseOf(const Platform::Host::Matrix4& m) {
  const Vector3 forward = MatrixColumn(m, 2);
  const Vector3 up = MatrixColumn(m, 1);
  return {MatrixColumn(m, 3), IsValidLookRotation(forward, up) ? LookRotation(forward, up) : Platform::Host::Identity};
}

void BuildAttachmentPoses(AnimationInfo& info) {
  // Cleared first, so that a second call replaces the poses instead of adding to them.
  info.DynamicAttachmentPoses.clear();
  info.DynamicAttachmentPoses.reserve(info.DynamicAttachmentMatList.size());
  for (const auto& perClip : info.DynamicAttachmentMatList) {
    auto& clipPoses = info.DynamicAttachmentPoses.emplace_back();
    clipPoses.reserve(perClip.size());
    for (const auto& frames : perClip) {
      auto& poses = clipPoses.emplace_back();
      poses.reserve(frames.size());
      for (const Platform::Host::Matrix4& m : frames) poses.push_back(AttachmentPoseOf(m));
    }
  }
}

}  // namespace VORN::ZQ_AnimationSystem
