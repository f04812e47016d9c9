#pragma once
// Helpers for the matrices of a baked blob.

#include "Animation/Gpu/AnimationInfo.h"
#include "platform/host/HostMath.h"

namespace VORN::ZQ_AnimationSystem {

class BlobReader;

struct AnimationUtils {
  // One matrix as the blob stores it: 16 float32 in row order (m00, m01, m02, m03, m10, ...),
  // the translation in m03, m13, m23. Throws BlobFormatError when the blob ends first.
  static Matrix4 ReadMatrix(BlobReader& reader);
  // The look rotation whose forward is the matrix's third column and whose up is its second
  // column (scale and translation play no part); see LookRotation in AnimatorMath.h.
  static Platform::Quaternion QuaternionFromMatrix(const Matrix4& matrix);
  // The same rotation built from its two directions (AnimatorMath.h's LookRotation).
  static Platform::Quaternion LookRotation(Platform::Vector3 forward, Platform::Vector3 up);
};

}  // namespace VORN::ZQ_AnimationSystem
