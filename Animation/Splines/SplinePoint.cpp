#include "Animation/Splines/SplinePoint.h"

#include <stdexcept>

#include "Animation/Splines/SplineManager.h"
#include "platform/geometry/AffineTransform.h"

namespace VORN {
namespace {

using Platform::Vector3;

// Two vectors are equal when their squared distance is below 1e-10.
bool NearlyEqual(Vector3 a, Vector3 b) noexcept {
  const Vector3 d = a - b;
  return Dot(d, d) < 1e-10f;
}

}  // namespace

SplineManager* SplinePoint::Curve() const noexcept {
  const auto curve = m_curve.lock();
  return curve ? *curve : nullptr;
}

void SplinePoint::SetCurve(SplineManager* curve) {
  // Keep this anchor alive while it moves: the old path may hold the last reference to it.
  const std::shared_ptr<SplinePoint> self = shared_from_this();
  if (SplineManager* old = Curve()) old->RemovePoint(this);
  m_curve.reset();
  if (curve != nullptr) {
    m_curve = curve->m_self;
    curve->AddPoint(self);
  }
}

void SplinePoint::SetHandle1(Vector3 value) noexcept { SetHandle(m_handle1, m_handle2, value); }
void SplinePoint::SetHandle2(Vector3 value) noexcept { SetHandle(m_handle2, m_handle1, value); }

void SplinePoint::SetHandle(Vector3& handle, Vector3& other, Vector3 value) noexcept {
  if (NearlyEqual(value, handle)) return;
  handle = value;
  if (HandleStyle == HandleType::Connected) {
    other = -value;
  } else if (HandleStyle == HandleType::None) {
    HandleStyle = HandleType::Broken;
  }
}

Vector3 SplinePoint::ToWorld(Vector3 local) const noexcept {
  const SplineManager* curve = Curve();
  return curve != nullptr ? Platform::Geometry::TransformPoint3x4(curve->LocalToWorld, local) : local;
}

Vector3 SplinePoint::ToLocal(Vector3 world) const {
  const SplineManager* curve = Curve();
  if (curve == nullptr) return world;
  Vector3 local;
  if (!Platform::Geometry::InverseTransformPoint3x4(curve->LocalToWorld, world, local)) {
    throw std::domain_error("SplinePoint: the path's transform cannot be inverted");
  }
  return local;
}

Vector3 SplinePoint::GlobalHandle1() const noexcept { return ToWorld(m_handle1); }
Vector3 SplinePoint::GlobalHandle2() const noexcept { return ToWorld(m_handle2); }
void SplinePoint::SetGlobalHandle1(Vector3 world) { SetHandle1(ToLocal(world)); }
void SplinePoint::SetGlobalHandle2(Vector3 world) { SetHandle2(ToLocal(world)); }

}  // namespace VORN
