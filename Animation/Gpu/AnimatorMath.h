#pragma once
// Float transform helpers of the GPU-animated units: world matrices, look rotations and the
// blend of two rotations. World space is y up and left-handed (forward is +z); matrices are
// column-major (Matrix4), quaternions rotate as v' = q v q*.

#include "Animation/Gpu/AnimationInfo.h"
#include "platform/host/HostMath.h"
#include "platform/types/Vector.h"

namespace VORN::ZQ_AnimationSystem {

// translation(position) x rotation(rotation) x scale(scale). `rotation` must be normalised.
Platform::Host::Matrix4 TranslationRotationScale(Platform::Vector3 position, const Platform::Quaternion& rotation,
                                                 Platform::Vector3 scale);

// Columns 0..3 of the upper three rows: the x, y, z parts of one column of `m`.
Platform::Vector3 MatrixColumn(const Platform::Host::Matrix4& m, int column);

// The rotation whose forward (+z) points along `forward` and whose up (+y) lies in the plane of
// `forward` and `up`. A zero forward gives the identity; an up parallel to forward is replaced by
// another axis, so the result always has the requested forward.
Platform::Quaternion LookRotation(Platform::Vector3 forward, Platform::Vector3 up);

// True when both vectors have a squared length above 1e-10, so LookRotation has a direction to
// follow.
bool IsValidLookRotation(Platform::Vector3 forward, Platform::Vector3 up);

// The normalised linear blend from `a` to `b` by `t` clamped to 0 .. 1, along the shorter arc
// (q and -q are the same rotation, so `b` is negated when the two point apart).
Platform::Quaternion NormalizedLerp(const Platform::Quaternion& a, const Platform::Quaternion& b, float t);

// The pose of an attachment matrix: its translation column, and the look rotation of its forward
// (column 2) and up (column 1) when IsValidLookRotation holds, else the identity.
AttachmentPose AttachmentPoseOf(const Platform::Host::Matrix4& m);
// Fills info.DynamicAttachmentPoses from info.DynamicAttachmentMatList, entry for entry.
void BuildAttachmentPoses(AnimationInfo& info);

}  // namespace VORN::ZQ_AnimationSystem
