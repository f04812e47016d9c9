#pragma once
// One anchor of a spline path: a position, an incoming and an outgoing handle, and the style
// that keeps the two handles in step.
//
// Points are shared objects (Create): a path holds its anchors by shared pointer, and a point
// refers back to the path it belongs to without owning it. That back reference reads as absent
// once the path is destroyed, so a point that outlives its path never reaches a dead one.

#include <memory>

#include "platform/types/Vector.h"

namespace VORN {

class SplineManager;

class SplinePoint : public std::enable_shared_from_this<SplinePoint> {
  struct Key {};

 public:
  enum class HandleType : int { Connected = 0, Broken = 1, None = 2 };

  explicit SplinePoint(Key) {}
  static std::shared_ptr<SplinePoint> Create() { return std::make_shared<SplinePoint>(Key{}); }

  HandleType HandleStyle = HandleType::Connected;
  Platform::Vector3 WorldPosition;  // the anchor, used as stored by every evaluation
  Platform::Vector3 LocalPosition;  // stored only
  Platform::Vector3 m_lastPosition;  // stored only

  // ---- The path ----
  // The path this anchor belongs to; null when none (or when that path is gone).
  SplineManager* Curve() const noexcept;
  // Leaves the current path (its first occurrence there is removed), then joins `curve` at its
  // end; null leaves the current path only.
  void SetCurve(SplineManager* curve);

  // ---- Handles: points in the path's local space; (0, 0, 0) means no handle on that side ----
  Platform::Vector3 Handle1() const noexcept { return m_handle1; }
  Platform::Vector3 Handle2() const noexcept { return m_handle2; }
  // A value equal to the current one changes nothing. Otherwise the handle is stored, then by
  // style: Connected sets the other handle to its negation, None becomes Broken, Broken leaves
  // the other handle alone.
  void SetHandle1(Platform::Vector3 value) noexcept;
  void SetHandle2(Platform::Vector3 value) noexcept;
  // The handles in world space, through the path's local-to-world transform (identity without a
  // path). Writing takes a world point back through the inverse transform, then SetHandle1/2.
  // Throws std::domain_error when the path's transform cannot be inverted.
  Platform::Vector3 GlobalHandle1() const noexcept;
  Platform::Vector3 GlobalHandle2() const noexcept;
  void SetGlobalHandle1(Platform::Vector3 world);
  void SetGlobalHandle2(Platform::Vector3 world);

 private:
  friend class SplineManager;

  // Writes `handle` by the style rules, with `other` the handle on the other side.
  void SetHandle(Platform::Vector3& handle, Platform::Vector3& other, Platform::Vector3 value) noexcept;
  Platform::Vector3 ToWorld(Platform::Vector3 local) const noexcept;
  Platform::Vector3 ToLocal(Platform::Vector3 world) const;

  std::weak_ptr<SplineManager*> m_curve;
  Platform::Vector3 m_handle1;
  Platform::Vector3 m_handle2;
};

}  // namespace VORN
