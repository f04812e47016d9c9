/*
 * Overlap, containment and union of plane boxes. ContainsPoint and Intersects work from the centre
 * and half size, which are derived from the corners on each call, while the other operations
 * compare the corners directly.
 */
#include "Terrain/Geometry/AABB.h"

#include <algorithm>
#include <cmath>

namespace VORN::GraphicUtils {

bool AABB::ContainsPoint(Platform::Vector2 p) const noexcept {
  const Platform::Vector2 c = Center();
  const Platform::Vector2 h = HalfDim();
  return c.x - h.x <= p.x && p.x <= c.x + h.x && c.y - h.y <= p.y && p.y <= c.y + h.y;
}

bool AABB::Intersects(const AABB& other) const noexcept {
  const Platform::Vector2 a = Center();
  const Platform::Vector2 b = other.Center();
  const Platform::Vector2 ha = HalfDim();
  const Platform::Vector2 hb = other.HalfDim();
  // Both axes must overlap. Spans 0..2 and 2..4 have centres 2 apart and half sizes adding up to
  // 2, so the strict test fails.
  return std::abs(a.x - b.x) < ha.x + hb.x && std::abs(a.y - b.y) < ha.y + hb.y;
}

bool AABB::Contains(const AABB& aabb) const noexcept {
  return LowerBound.x <= aabb.LowerBound.x && LowerBound.y <= aabb.LowerBound.y &&
         aabb.UpperBound.x <= UpperBound.x && aabb.UpperBound.y <= UpperBound.y;
}

bool AABB::IsValid() const noexcept {
  // A box of zero width or height passes; swapped corners fail.
  return UpperBound.x - LowerBound.x >= 0.0f && UpperBound.y - LowerBound.y >= 0.0f;
}

void AABB::Combine(const AABB& aabb) noexcept { Combine(AABB(*this), aabb); }

// This box's earlier corners are overwritten, and any gap between the two is covered: 0..2 with
// 5..6 gives 0..6.
void AABB::Combine(const AABB& aabb1, const AABB& aabb2) noexcept {
  LowerBound = {std::min(aabb1.LowerBound.x, aabb2.LowerBound.x), std::min(aabb1.LowerBound.y, aabb2.LowerBound.y)};
  UpperBound = {std::max(aabb1.UpperBound.x, aabb2.UpperBound.x), std::max(aabb1.UpperBound.y, aabb2.UpperBound.y)};
}

}  // namespace VORN::GraphicUtils
