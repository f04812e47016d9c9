#pragma once
// SelectionSystem: the geometric ray tests of target picking, stateless. The ground test and
// the sphere test stay in fixed point, so a pick is the same on every device for the same ray;
// the box test runs in single precision and its distance enters fixed point at the caller.
//
// Planes are (n, w): the points p with n·p = w. Rays are (start, direction); the sphere test
// expects a unit direction, the face and box tests normalise theirs.

#include "math/FP.h"
#include "math/FVector.h"
#include "math/FVector4.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Common::FixedPointMath::FVector4;

struct SelectionSystem {
  // Directions whose component along a plane's normal is within this are parallel to it: raw
  // 4294967, 0.001.
  static constexpr FP ParallelThreshold = FP::FromRaw(4294967);

  // Fixed point. No hit with t = 0 when the start lies within `epsilon` of the plane; no hit with
  // t = FP::MaxValue when the ray runs parallel to it; else t is the saturated quotient and the
  // ray hits when t > 0.
  static bool RayPlane(const FVector& rayStart, const FVector& rayDirection, const FVector4& plane, FP epsilon, FP& t) noexcept;
  // The same in single precision; parallel gives the largest float.
  static bool RayPlane(Platform::Vector3 rayStart, Platform::Vector3 rayDirection, Platform::Vector4 plane, float epsilon,
                       float& t) noexcept;
  // The face of a box whose frame is `rotation` placed at `center` (the frame's up axis is the
  // face's outward normal): hits when the normalised ray travels against that normal, with `hit`
  // in the face's frame and `distance` along the ray (a face behind the start counts too). No
  // hit leaves both zero.
  static bool RayPlane(Platform::Vector3 rayStart, Platform::Vector3 rayDirection, Platform::Vector3 center,
                       const Platform::Quaternion& rotation, Platform::Vector3& hit, float& distance) noexcept;
  // The box of `size` (full extents along its right, up and forward axes) turned by `rotation`
  // about `center`: the first face in the fixed order top, bottom, back, front, right, left whose
  // test hits inside the face gives the distance.
  static bool RayCube(Platform::Vector3 rayStart, Platform::Vector3 rayDirection, Platform::Vector3 center, Platform::Vector3 size,
                      const Platform::Quaternion& rotation, float& distance) noexcept;
  // Fixed point; `rayDirection` of unit length. A start inside the sphere hits at t = 0. No hit
  // leaves t = -1 and the point at FVector::MaxValue().
  static bool CheckRaySphereIntersection(const FVector& rayStart, const FVector& rayDirection, const FVector& center, FP radius,
                                         FP& t, FVector& intersection) noexcept;
};

}  // namespace VORN::Engine::Simulation
