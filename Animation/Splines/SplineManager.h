#pragma once
// A path of Bezier segments through anchor points (SplinePoint), open or closed, evaluated by a
// 0..1 parameter over the whole path or per segment, with lengths approximated by sampling and
// an editor drawing of the path as blue line segments.
//
// The path holds its anchors by shared pointer in path order (ControlPts); each anchor refers
// back to the path without owning it. Anchors are evaluated at their stored WorldPosition; only
// handles go through the path's LocalToWorld transform. Not copyable: anchors point at this
// object. Main thread only.

#include <memory>
#include <span>
#include <vector>

#include "Animation/Splines/SplinePoint.h"
#include "platform/host/HostMath.h"

namespace VORN {
namespace Platform::Host {
class ImmediateLines;
}

class SplineManager {
 public:
  SplineManager();
  ~SplineManager();
  SplineManager(const SplineManager&) = delete;
  SplineManager& operator=(const SplineManager&) = delete;

  std::vector<std::shared_ptr<SplinePoint>> ControlPts;  // the anchors in path order
  int PointCount = 0;                                    // stored only
  float SampleDistance = 0.0f;                           // stored only
  std::vector<Platform::Vector3> SampledPts;             // stored only
  int Resulution = 20;                                   // samples per segment for length and drawing
  Platform::Host::Matrix4 LocalToWorld;                  // the component's transform (handles only)

  bool Close() const noexcept { return m_close; }
  void SetClose(bool close) noexcept { m_close = close; }

  // ---- Evaluation ----
  // Sum of ApproximateLength over consecutive anchors at Resulution samples, plus the closing
  // pair when closed; stored and returned, recomputed on every call.
  float Length();
  // The point at fraction t of the whole path: the first anchor for t <= 0, the last for t >= 1,
  // else the segment whose share (sampled at 10 per segment) takes t. A path without anchors is
  // refused with std::out_of_range for every t. With one anchor, with anchors that all coincide,
  // or for a t past the last open share (shares and Length sample differently), the answer is
  // the nearest end: the first anchor, or the last one past the last share.
  Platform::Vector3 GetPointAt(float t);
  // The point at t on the segment from p1 to p2: cubic with both handles (p1's outgoing and p2's
  // incoming), quadratic with one, linear (t not clamped) with none.
  Platform::Vector3 GetPoint(const SplinePoint& p1, const SplinePoint& p2, float t) const;
  // The point at t (clamped to 0..1) of the one Bezier curve with these control points (any
  // count; the origin for none). Throws std::overflow_error for more than 34 control points,
  // where a binomial weight no longer fits 32 bits.
  static Platform::Vector3 GetPoint(float t, std::span<const Platform::Vector3> points);
  static Platform::Vector3 GetLinearPoint(Platform::Vector3 p1, Platform::Vector3 p2, float t) noexcept;
  static Platform::Vector3 GetQuadraticCurvePoint(Platform::Vector3 p1, Platform::Vector3 p2, Platform::Vector3 p3,
                                                  float t) noexcept;
  static Platform::Vector3 GetCubicCurvePoint(Platform::Vector3 p1, Platform::Vector3 p2, Platform::Vector3 p3,
                                              Platform::Vector3 p4, float t) noexcept;
  // n choose i, exact; 0 when i < 0, i > n or n < 0. Throws std::overflow_error when the value
  // does not fit 32 bits (n above 33 for the middle weights).
  static int BinomialCoefficient(int i, int n);
  // i! for i >= 1 in 32-bit arithmetic (exact up to 12, wrapping beyond), 1 otherwise.
  static int Factoral(int i) noexcept;
  // Sum of the distances between resolution + 1 points of the segment (k / resolution for
  // k = 0..resolution, starting at p1's WorldPosition); 0 for a resolution below 1.
  float ApproximateLength(const SplinePoint& p1, const SplinePoint& p2, int resolution) const;

  // ---- Anchors ----
  void AddPoint(std::shared_ptr<SplinePoint> point);
  // Removes the first occurrence; nothing when absent.
  void RemovePoint(const SplinePoint* point);
  // A new anchor at `position` with no handles and style Connected, joined to this path.
  std::shared_ptr<SplinePoint> AddPointAt(Platform::Vector3 position);
  std::vector<std::shared_ptr<SplinePoint>> GetAnchorPoints() const { return ControlPts; }
  // Position in ControlPts, -1 when absent.
  int GetPointIndex(const SplinePoint* point) const noexcept;

  // ---- Editor drawing (into a list begun by the caller, in its current colour) ----
  // `resolution` straight lines from p1's WorldPosition through the points at k / resolution,
  // k = 1..resolution; nothing for a resolution below 1.
  void DrawCurve(const SplinePoint& p1, const SplinePoint& p2, int resolution,
                 Platform::Host::ImmediateLines& lines) const;
  // In blue: every consecutive pair at Resulution, and the closing pair when closed; nothing
  // with fewer than two anchors.
  void DrawGizmos(Platform::Host::ImmediateLines& lines) const;

 private:
  friend class SplinePoint;

  std::shared_ptr<SplineManager*> m_self;  // what anchors refer to; reset when this path goes
  bool m_close = false;
  float m_length = 0.0f;
};

}  // namespace VORN
