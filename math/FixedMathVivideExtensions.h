#pragma once
// FixedMathVivideExtensions: the one place where fixed-point simulation values meet the host
// engine's single-precision vectors and quaternions (input positions, path queries, animation,
// labels, the minimap). Stateless and header-only, so the fixed-point library itself needs
// nothing from the platform.
//
// Float to FP truncates toward zero (FP(float): c * 2^32 in single precision, +inf read as -inf,
// saturating to the int64 limits, NaN 0); FP to float rounds the raw to the nearest float
// (FP::AsFloat). Nothing renormalises a quaternion.

#include "math/FMatrix.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "math/FVector2.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Common::FixedPointMath {

struct FixedMathVivideExtensions {
  // ---- Engine types to fixed point ----
  static FVector ToFVector(const ::VORN::Platform::Vector3& vector) noexcept {
    return FVector(FP(vector.x), FP(vector.y), FP(vector.z));
  }
  static FVector ToFVector(const ::VORN::Platform::Vector2& vector) noexcept {
    return FVector(FP(vector.x), FP(vector.y), FP::Zero);
  }
  // (x, y): z is dropped.
  static FVector2 ToFVector2(const ::VORN::Platform::Vector3& vector) noexcept { return FVector2(FP(vector.x), FP(vector.y)); }
  static FVector2 ToFVector2(const ::VORN::Platform::Vector2& vector) noexcept { return FVector2(FP(vector.x), FP(vector.y)); }
  static FQuaternion ToFQuaternion(const ::VORN::Platform::Quaternion& rot) noexcept {
    return FQuaternion(FP(rot.x), FP(rot.y), FP(rot.z), FP(rot.w));
  }
  static FMatrix ToFMatrix(const ::VORN::Platform::Quaternion& rot) noexcept {
    return FMatrix::CreateFromQuaternion(ToFQuaternion(rot));
  }

  // ---- Fixed point to engine types ----
  static ::VORN::Platform::Vector3 ToVector(const FVector& jVector) noexcept {
    return ::VORN::Platform::Vector3(jVector.x.AsFloat(), jVector.y.AsFloat(), jVector.z.AsFloat());
  }
  static ::VORN::Platform::Vector2 ToVector2(const FVector2& jVector) noexcept {
    return ::VORN::Platform::Vector2(jVector.x.AsFloat(), jVector.y.AsFloat());
  }
  static ::VORN::Platform::Math::float3 ToFloat3(const FVector& fvec) noexcept {
    return ::VORN::Platform::Math::float3(fvec.x.AsFloat(), fvec.y.AsFloat(), fvec.z.AsFloat());
  }
  static ::VORN::Platform::Quaternion ToQuaternion(const FQuaternion& rot) noexcept {
    return ::VORN::Platform::Quaternion(rot.x.AsFloat(), rot.y.AsFloat(), rot.z.AsFloat(), rot.w.AsFloat());
  }
  static ::VORN::Platform::Math::quaternion ToVivideMathQuaternion(const FQuaternion& rot) noexcept {
    return ::VORN::Platform::Math::quaternion(rot.x.AsFloat(), rot.y.AsFloat(), rot.z.AsFloat(), rot.w.AsFloat());
  }
  static ::VORN::Platform::Quaternion ToQuaternion(const FMatrix& jMatrix) noexcept {
    return ToQuaternion(FQuaternion::CreateFromMatrix(jMatrix));
  }

  // ---- Fixed-point helpers ----
  static void Set(FVector& jVector, const FVector& otherVector) noexcept { jVector = otherVector; }
  // (y, -x) and (-y, x), by FP negation.
  static FVector2 PerpendicularClockwise(const FVector2& vector2) noexcept { return FVector2(vector2.y, -vector2.x); }
  static FVector2 PerpendicularCounterClockwise(const FVector2& vector2) noexcept {
    return FVector2(-vector2.y, vector2.x);
  }
};

}  // namespace VORN::Engine::Common::FixedPointMath
