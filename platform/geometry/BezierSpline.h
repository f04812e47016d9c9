#pragma once
// A multi-segment cubic Bezier spline: a list of points, each with a position, a rotation and a
// scale relative to the spline's owner and two control handles (the preceding and the following
// one) in the point's own frame. Segment i runs from point i, through its following handle and
// the preceding handle of point i + 1, to point i + 1; a looped spline adds a segment from the
// last point back to the first.
//
// A normalised parameter u in [0, 1] covers the whole spline, each segment taking an equal share
// (u = 0 is the first point, u = 1 the last one, or the first again when looped); values outside
// [0, 1] are clamped. Results are in the owner's space.
//
// Handle modes keep the two handles of a point in step when one of them is set:
//   Free      the other handle is left alone;
//   Aligned   the other handle turns to point the opposite way and keeps its length;
//   Mirrored  the other handle becomes the exact opposite of the one set.
// Setting the mode itself does not move a handle; the next handle write applies it.

#include <cstdint>
#include <vector>

#include "platform/types/Vector.h"

namespace VORN::Platform::Geometry {

enum class BezierHandleMode : std::int32_t { Free = 0, Aligned = 1, Mirrored = 2 };

class BezierPoint {
 public:
  Vector3 LocalPosition;
  Quaternion LocalRotation{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 LocalScale{1.0f, 1.0f, 1.0f};
  BezierHandleMode HandleMode = BezierHandleMode::Mirrored;

  // The handles relative to the point, in its own frame (before rotation and scale).
  Vector3 PrecedingControlPointLocalPosition() const noexcept { return m_preceding; }
  Vector3 FollowingControlPointLocalPosition() const noexcept { return m_following; }
  // Set one handle; the other follows the handle mode.
  void SetPrecedingControlPointLocalPosition(Vector3 value) noexcept;
  void SetFollowingControlPointLocalPosition(Vector3 value) noexcept;

  // The handles as points in the owner's space.
  Vector3 PrecedingControlPointPosition() const noexcept;
  Vector3 FollowingControlPointPosition() const noexcept;

 private:
  // Writes `handle`, then `other` (the handle on the other side) by the handle mode.
  void SetHandle(Vector3& handle, Vector3& other, Vector3 value) const noexcept;
  Vector3 ToOwnerSpace(Vector3 handle) const noexcept;

  Vector3 m_preceding{-1.0f, 0.0f, 0.0f};
  Vector3 m_following{1.0f, 0.0f, 0.0f};
};

class BezierSpline {
 public:
  std::vector<BezierPoint> Points;
  bool Loop = false;

  // Number of segments: points - 1 (points when looped); 0 for fewer than two points (one
  // point looped onto itself makes no segment either).
  int SegmentCount() const noexcept;

  // The point at u. A spline of one point gives that point everywhere, an empty one the origin.
  Vector3 GetPoint(float u) const noexcept;
  // The unit direction of travel at u; the zero vector where the curve does not move (an empty
  // or one-point spline, or a segment whose four control points coincide).
  Vector3 GetTangent(float u) const noexcept;

 private:
  struct Segment {
    Vector3 p0, p1, p2, p3;
    float t = 0.0f;
  };
  // The segment that u falls on, with its local parameter; false when there is none.
  bool Locate(float u, Segment& segment) const noexcept;
};

}  // namespace VORN::Platform::Geometry
