/*
 * Gives tile code the hull operations under its own class name by passing each call straight to
 * GraphicUtils::Hull, with no state kept, so a change made there also changes the results here.
 */
#pragma once
// The tile system's convex hull: the same operations as GraphicUtils::Hull (one implementation
// serves both), without the plane intersection.

#include "Terrain/Geometry/Hull.h"

namespace VORN::TileSystem {

class ConvexHull {
 public:
  // Taken from Hull rather than restated, so turn codes from either class compare equal.
  static constexpr int TURN_LEFT = GraphicUtils::Hull::TURN_LEFT;
  static constexpr int TURN_RIGHT = GraphicUtils::Hull::TURN_RIGHT;
  static constexpr int TURN_NONE = GraphicUtils::Hull::TURN_NONE;

  static int turn(Platform::Vector2 p, Platform::Vector2 q, Platform::Vector2 r) noexcept {
    return GraphicUtils::Hull::turn(p, q, r);
  }
  static void keepLeft(std::vector<Platform::Vector2>& hull, Platform::Vector2 r) {
    GraphicUtils::Hull::keepLeft(hull, r);
  }
  static double getAngle(Platform::Vector2 p1, Platform::Vector2 p2) noexcept {
    return GraphicUtils::Hull::getAngle(p1, p2);
  }
  static std::vector<Platform::Vector2> MergeSort(Platform::Vector2 p0, std::span<const Platform::Vector2> points) {
    return GraphicUtils::Hull::MergeSort(p0, points);
  }
  // Empty when fewer than two distinct points remain besides the lowest one.
  static std::vector<Platform::Vector2> convexHull(std::span<const Platform::Vector2> points) {
    return GraphicUtils::Hull::ConvexHull(points);
  }
};

}  // namespace VORN::TileSystem
