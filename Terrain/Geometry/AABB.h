#pragma once
// An axis-aligned box in the plane, from its minimum corner (LowerBound) to its maximum corner
// (UpperBound). The prop layer maps world (x, z) to box (x, y). Containment tests include the
// edges; intersection does not (boxes that only touch do not intersect).

#include "platform/types/Vector.h"

namespace VORN::GraphicUtils {

class AABB {
 public:
  Platform::Vector2 LowerBound;
  Platform::Vector2 UpperBound;

  AABB() = default;
  AABB(Platform::Vector2 min, Platform::Vector2 max) : LowerBound(min), UpperBound(max) {}
  AABB(Platform::Vector2 center, float width, float height)
      : LowerBound(center.x - width / 2.0f, center.y - height / 2.0f),
        UpperBound(center.x + width / 2.0f, center.y + height / 2.0f) {}

  // ---- Derived values ----
  Platform::Vector2 Center() const noexcept {
    return {(LowerBound.x + UpperBound.x) / 2.0f, (LowerBound.y + UpperBound.y) / 2.0f};
  }
  Platform::Vector2 HalfDim() const noexcept {
    return {(UpperBound.x - LowerBound.x) / 2.0f, (UpperBound.y - LowerBound.y) / 2.0f};
  }
  Platform::Vector2 Size() const noexcept { return {HalfDim().x * 2.0f, HalfDim().y * 2.0f}; }
  // The quadrants, each a new box: upper right, upper left, lower left, lower right.
  AABB Q1() const noexcept { return {Center(), UpperBound}; }
  AABB Q2() const noexcept { return {{LowerBound.x, Center().y}, {Center().x, UpperBound.y}}; }
  AABB Q3() const noexcept { return {LowerBound, Center()}; }
  AABB Q4() const noexcept { return {{Center().x, LowerBound.y}, {UpperBound.x, Center().y}}; }

  // ---- Tests ----
  bool ContainsPoint(Platform::Vector2 p) const noexcept;
  bool Intersects(const AABB& other) const noexcept;
  bool Contains(const AABB& aabb) const noexcept;
  bool IsValid() const noexcept;

  // ---- Union ----
  void Combine(const AABB& aabb) noexcept;
  void Combine(const AABB& aabb1, const AABB& aabb2) noexcept;
};

}  // namespace VORN::GraphicUtils
