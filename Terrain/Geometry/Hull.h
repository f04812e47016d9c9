#pragma once
// Convex hull of points in the plane by the Graham scan, with the tie rules the prop layer's
// footprints depend on, and the points where meshes cross a horizontal plane.
//
// ConvexHull: the anchor is the point of smallest y (the first in input order among equals);
// points closer to it than 1e-5 are dropped; the rest are sorted by angle from the anchor with a
// merge sort that puts the right half's element first among equal angles; the scan keeps strict
// left turns only. The result starts at the anchor and runs counter-clockwise. Fewer than two
// distinct points besides the anchor (including an empty input) make no hull: the result is
// empty.

#include <span>
#include <vector>

#include "platform/geometry/MeshData.h"
#include "platform/host/HostMath.h"
#include "platform/types/Vector.h"

namespace VORN::GraphicUtils {

class Hull {
 public:
  static constexpr int TURN_LEFT = 1;
  static constexpr int TURN_RIGHT = -1;
  static constexpr int TURN_NONE = 0;

  // The sign of (q - p) x (r - p).
  static int turn(Platform::Vector2 p, Platform::Vector2 q, Platform::Vector2 r) noexcept;
  // Drops the hull's last point while the hull has more than one point and (last but one, last,
  // r) is no strict left turn; then appends r unless the last point equals it (within 1e-5).
  static void keepLeft(std::vector<Platform::Vector2>& hull, Platform::Vector2 r);
  // atan2(p2.y - p1.y, p2.x - p1.x) in degrees.
  static double getAngle(Platform::Vector2 p1, Platform::Vector2 p2) noexcept;
  // The points sorted by getAngle(p0, point); among equal angles the right half's element of
  // each merge comes first.
  static std::vector<Platform::Vector2> MergeSort(Platform::Vector2 p0, std::span<const Platform::Vector2> points);
  static std::vector<Platform::Vector2> ConvexHull(std::span<const Platform::Vector2> points);

  // For each present mesh i (null entries are skipped), its triangles transformed by
  // matrices[i] (affine): a triangle with vertices exactly at planeHeight adds those vertices
  // only; otherwise each side (first-second, first-third, second-third) whose ends lie on
  // opposite sides of the plane adds its crossing point. Throws std::invalid_argument when
  // there are fewer matrices than meshes, std::out_of_range for an index past a mesh's vertices.
  static std::vector<Platform::Vector3> GetMeshesPlaneIntersectionPts(
      std::span<const Platform::Geometry::MeshData* const> meshes, std::span<const Platform::Host::Matrix4> matrices,
      float planeHeight);
};

// Two points are the same hull point when their squared distance is below the square of 1e-5
// in single precision.
bool SameHullPoint(Platform::Vector2 a, Platform::Vector2 b) noexcept;

// A side between two vertex indices. Equality is identity (no operator==).
class Edge {
 public:
  Edge(int s, int e) : start(s), end(e) {}
  int start;
  int end;
  // The larger index shifted left by ((the smaller index + 16) mod 32) bits, in 32-bit arithmetic.
  int GetHashCode() const noexcept;
};

}  // namespace VORN::GraphicUtils
