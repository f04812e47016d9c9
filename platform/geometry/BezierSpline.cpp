/*
 * Evaluates a chain of cubic curves and keeps the two handles of a point in step. Both handle
 * setters share one routine that writes the handle and then adjusts its partner by the mode. For
 * evaluation, one lookup turns the parameter into a segment with its control points in owner
 * space, and the position and direction queries both start from it. Nothing is cached, so an
 * edited point shows in the next query.
 */
#include "platform/geometry/BezierSpline.h"

#include <cmath>

#include "platform/host/HostMath.h"

namespace VORN::Platform::Geometry {
namespace {

Vector3 Scale(Vector3 a, Vector3 b) noexcept { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The handle opposite `set`, with `keepLengthOf`'s length; `keepLengthOf` itself when `set` has
// no direction to turn to.
Vector3 Opposite(Vector3 set, Vector3 keepLengthOf) noexcept {
  const Vector3 direction = Normalized(set);
  // Setting (0, 2, 0) against a partner of (-3, 0, 0) yields (0, -3, 0); a zero handle leaves the
  // partner as it was.
  if (direction == Vector3{}) return keepLengthOf;
  return -direction * Magnitude(keepLengthOf);
}

}  // namespace

void BezierPoint::SetPrecedingControlPointLocalPosition(Vector3 value) noexcept { SetHandle(m_preceding, m_following, value); }
void BezierPoint::SetFollowingControlPointLocalPosition(Vector3 value) noexcept { SetHandle(m_following, m_preceding, value); }

void BezierPoint::SetHandle(Vector3& handle, Vector3& other, Vector3 value) const noexcept {
  handle = value;
  if (HandleMode == BezierHandleMode::Mirrored) {
    other = -value;
  } else if (HandleMode == BezierHandleMode::Aligned) {
    other = Opposite(value, other);
  }
}

Vector3 BezierPoint::ToOwnerSpace(Vector3 handle) const noexcept {
  // Scale acts along the point's own axes, so it comes before the rotation; the position is added
  // last and is not scaled.
  return LocalPosition + LocalRotation * Scale(LocalScale, handle);
}

Vector3 BezierPoint::PrecedingControlPointPosition() const noexcept { return ToOwnerSpace(m_preceding); }
Vector3 BezierPoint::FollowingControlPointPosition() const noexcept { return ToOwnerSpace(m_following); }

int BezierSpline::SegmentCount() const noexcept {
  const int count = static_cast<int>(Points.size());
  if (count < 2) return 0;
  return Loop ? count : count - 1;
}

bool BezierSpline::Locate(float u, Segment& segment) const noexcept {
  const int segments = SegmentCount();
  if (segments == 0) return false;
  if (!(u > 0.0f)) u = 0.0f;  // also catches not-a-number
  if (u > 1.0f) u = 1.0f;
  const float scaled = u * static_cast<float>(segments);
  int index = static_cast<int>(std::floor(scaled));
  if (index >= segments) index = segments - 1;  // u = 1 ends the last segment
  // With three open points there are two segments: u = 0.75 scales to 1.5, giving segment 1 at t =
  // 0.5, and u = 1 gives segment 1 at t = 1.
  segment.t = scaled - static_cast<float>(index);
  const BezierPoint& a = Points[static_cast<std::size_t>(index)];
  // The remainder matters only for the closing segment of a loop, whose end is point 0.
  const BezierPoint& b = Points[static_cast<std::size_t>((index + 1) % static_cast<int>(Points.size()))];
  segment.p0 = a.LocalPosition;
  segment.p1 = a.FollowingControlPointPosition();
  segment.p2 = b.PrecedingControlPointPosition();
  segment.p3 = b.LocalPosition;
  return true;
}

Vector3 BezierSpline::GetPoint(float u) const noexcept {
  Segment s;
  if (!Locate(u, s)) return Points.empty() ? Vector3{} : Points.front().LocalPosition;
  const float t = s.t;
  const float r = 1.0f - t;
  return s.p0 * (r * r * r) + s.p1 * (3.0f * r * r * t) + s.p2 * (3.0f * r * t * t) + s.p3 * (t * t * t);
}

Vector3 BezierSpline::GetTangent(float u) const noexcept {
  Segment s;
  if (!Locate(u, s)) return {};
  const float t = s.t;
  const float r = 1.0f - t;
  // This is the derivative by t, not u; the two differ by the segment count, a positive factor
  // that normalising removes.
  Vector3 derivative = (s.p1 - s.p0) * (3.0f * r * r) + (s.p2 - s.p1) * (6.0f * r * t) + (s.p3 - s.p2) * (3.0f * t * t);
  if (Magnitude(derivative) <= 1e-5f) {
    // A handle on top of its point stops the curve at that end; the chord of the segment still
    // gives the direction of travel there.
    derivative = s.p3 - s.p0;
  }
  return Normalized(derivative);
}

}  // namespace VORN::Platform::Geometry
