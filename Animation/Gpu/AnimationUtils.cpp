/*
 * Reads baked matrices float by float and derives rotations from them through the shared
 * LookRotation.
 */
#include "Animation/Gpu/AnimationUtils.h"

#include "Animation/Gpu/AnimationBlob.h"
#include "Animation/Gpu/AnimatorMath.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Quaternion;
using Platform::Vector3;

Matrix4 AnimationUtils::ReadMatrix(BlobReader& reader) {
  Matrix4 matrix;
  for (int row = 0; row < 4; ++row) {
    // Rows outermost, because the reader moves forward: the fourth float is m03.
    for (int column = 0; column < 4; ++column) matrix.At(row, column) = reader.ReadFloat("a matrix");
  }
  return matrix;
}

Quaternion AnimationUtils::QuaternionFromMatrix(const Matrix4& m) {
  return LookRotation({m.At(0, 2), m.At(1, 2), m.At(2, 2)}, {m.At(0, 1), m.At(1, 1), m.At(2, 1)});
}

// The namespace is needed: the bare name would call this method again, without end.
Quaternion AnimationUtils::LookRotation(Vector3 forward, Vector3 up) { return ZQ_AnimationSystem::LookRotation(forward, up); }

}  // namespace VORN::ZQ_AnimationSystem
