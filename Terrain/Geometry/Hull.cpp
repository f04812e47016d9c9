/*
 * Builds convex hulls in the plane with a Graham scan, and separately collects the points where
 * mesh triangles meet a horizontal plane. For a hull, the lowest point becomes the anchor,
 * MergeSort orders the others by their angle around it, and keepLeft takes them in turn, dropping
 * earlier points that no longer make a left turn. SameHullPoint decides throughout the scan which
 * points count as one. The plane cut does not use the scan: it returns its points in mesh and
 * triangle order.
 */
#include "Terrain/Geometry/Hull.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/geometry/AffineTransform.h"

namespace VORN::GraphicUtils {
namespace {

using Platform::Vector2;
using Platform::Vector3;

constexpr float kSameSquared = 9.9999994e-11f;  // (1e-5)^2 in single precision

// Merge sort by precomputed angle; `angles` runs parallel to `points`.
void SortByAngle(std::vector<Vector2>& points, std::vector<double>& angles) {
  const std::size_t count = points.size();
  if (count <= 1) return;
  const std::size_t half = count / 2;
  // The halves are copies because the merge below writes over the input vectors. Points and angles
  // are split at the same place to stay paired.
  std::vector<Vector2> leftPoints(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(half));
  std::vector<double> leftAngles(angles.begin(), angles.begin() + static_cast<std::ptrdiff_t>(half));
  std::vector<Vector2> rightPoints(points.begin() + static_cast<std::ptrdiff_t>(half), points.end());
  std::vector<double> rightAngles(angles.begin() + static_cast<std::ptrdiff_t>(half), angles.end());
  SortByAngle(leftPoints, leftAngles);
  SortByAngle(rightPoints, rightAngles);
  std::size_t l = 0, r = 0, out = 0;
  while (l < leftPoints.size() && r < rightPoints.size()) {
    // The left element only when strictly smaller: equal angles take the right one first.
    if (leftAngles[l] < rightAngles[r]) {
      points[out] = leftPoints[l];
      angles[out++] = leftAngles[l++];
    } else {
      // For two points A, B with one angle, the halves are A and B, and the result is B, A.
      points[out] = rightPoints[r];
      angles[out++] = rightAngles[r++];
    }
  }
  // At most one of the two remaining loops has anything left to copy.
  while (l < leftPoints.size()) {
    points[out] = leftPoints[l];
    angles[out++] = leftAngles[l++];
  }
  while (r < rightPoints.size()) {
    points[out] = rightPoints[r];
    angles[out++] = rightAngles[r++];
  }
}

// The point at fraction f (clamped to [0, 1]) from a to b.
Vector3 Lerp(Vector3 a, Vector3 b, float f) noexcept {
  // Written as a negation so that a NaN fraction also becomes 0.
  if (!(f > 0.0f)) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  return a + (b - a) * f;
}

}  // namespace

bool SameHullPoint(Vector2 a, Vector2 b) noexcept {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy < kSameSquared;
}

int Hull::turn(Vector2 p, Vector2 q, Vector2 r) noexcept {
  // Twice the signed area of the triangle p, q, r. For (0,0), (1,0), (1,1) it is 1, a left turn;
  // points on one line give 0.
  const float cross = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
  return cross > 0.0f ? TURN_LEFT : (cross < 0.0f ? TURN_RIGHT : TURN_NONE);
}

// Removes points from the end until the step to r is a strict left turn, so middle points on a
// straight line go too: with (0,0), (1,0) and r = (2,0), the point (1,0) is dropped. A single
// remaining point is kept, since a turn needs two before r.
void Hull::keepLeft(std::vector<Vector2>& hull, Vector2 r) {
  while (hull.size() > 1 && turn(hull[hull.size() - 2], hull.back(), r) != TURN_LEFT) hull.pop_back();
  if (hull.empty() || !SameHullPoint(hull.back(), r)) hull.push_back(r);
}

// Degrees from -180 to 180, measured from the positive x axis.
double Hull::getAngle(Vector2 p1, Vector2 p2) noexcept {
  const float dy = p2.y - p1.y;
  const float dx = p2.x - p1.x;
  return std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / 3.141592653589793;
}

std::vector<Vector2> Hull::MergeSort(Vector2 p0, std::span<const Vector2> points) {
  // Sorting works on a copy; the caller's points keep their order.
  std::vector<Vector2> sorted(points.begin(), points.end());
  std::vector<double> angles;
  angles.reserve(sorted.size());
  for (const Vector2& point : sorted) angles.push_back(getAngle(p0, point));
  SortByAngle(sorted, angles);
  return sorted;
}

std::vector<Vector2> Hull::ConvexHull(std::span<const Vector2> points) {
  if (points.empty()) return {};
  std::size_t anchorIndex = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // The strict comparison keeps the first of several equally low points. With no point below the
    // anchor, the angles around it stay within 0 to 180 and never wrap.
    if (points[i].y < points[anchorIndex].y) anchorIndex = i;
  }
  const Vector2 anchor = points[anchorIndex];
  std::vector<Vector2> rest;
  rest.reserve(points.size());
  for (const Vector2& point : points) {
    // Copies of the anchor have no direction from it, so they must not reach the sort.
    if (!SameHullPoint(point, anchor)) rest.push_back(point);
  }
  const std::vector<Vector2> sorted = MergeSort(anchor, rest);
  // Fewer than two distinct points besides the anchor span no area: no hull. (Two equal ones
  // would pass the count, so count distinct ones.)
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < sorted.size() && distinct < 2; ++i) {
    if (i == 0 || !SameHullPoint(sorted[i], sorted[0])) ++distinct;
  }
  if (distinct < 2) return {};
  std::vector<Vector2> hull{anchor, sorted[0], sorted[1]};
  // Angles ascend, so the scan goes counter-clockwise from the anchor.
  for (std::size_t i = 2; i < sorted.size(); ++i) keepLeft(hull, sorted[i]);
  return hull;
}

std::vector<Vector3> Hull::GetMeshesPlaneIntersectionPts(std::span<const Platform::Geometry::MeshData* const> meshes,
                                                         std::span<const Platform::Host::Matrix4> matrices,
                                                         float planeHeight) {
  // Checked before any work, because matrices are matched to meshes by index. Surplus matrices are
  // ignored.
  if (matrices.size() < meshes.size()) {
    throw std::invalid_argument("Hull::GetMeshesPlaneIntersectionPts: " + std::to_string(meshes.size()) +
                                " meshes but " + std::to_string(matrices.size()) + " matrices");
  }
  std::vector<Vector3> result;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const Platform::Geometry::MeshData* mesh = meshes[m];
    // A null entry is skipped but still uses up its index, so later meshes keep their own
    // matrices.
    if (mesh == nullptr) continue;
    const std::vector<Vector3>& vertices = mesh->Vertices;
    // Indices left over after the last full triple are ignored: 7 indices make two triangles.
    for (std::size_t t = 0; t + 2 < mesh->Indices.size(); t += 3) {
      Vector3 v[3];
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t index = mesh->Indices[t + static_cast<std::size_t>(k)];
        if (index >= vertices.size()) {
          throw std::out_of_range("Hull::GetMeshesPlaneIntersectionPts: mesh " + std::to_string(m) + " index " +
                                  std::to_string(index) + " at " + std::to_string(t + static_cast<std::size_t>(k)) +
                                  " is past its " + std::to_string(vertices.size()) + " vertices");
        }
        // Vertices are transformed first, so planeHeight is a height in the space the matrices
        // lead to.
        v[k] = Platform::Geometry::TransformPoint3x4(matrices[m], vertices[index]);
      }
      bool onPlane = false;
      for (const Vector3& vertex : v) {
        // An exact comparison, with no tolerance.
        if (vertex.y == planeHeight) {
          result.push_back(vertex);
          onPlane = true;
        }
      }
      // Past this point no vertex lies on the plane, so a side that crosses it has ends at
      // different heights and the division below cannot be by zero.
      if (onPlane) continue;
      static constexpr int kSides[3][2] = {{0, 1}, {0, 2}, {1, 2}};
      for (const auto& side : kSides) {
        const Vector3 a = v[side[0]];
        const Vector3 b = v[side[1]];
        const float da = a.y - planeHeight;
        const float db = b.y - planeHeight;
        // Opposite sides by sign, not by the product: a product of two tiny distances can
        // underflow to zero for ends on the same side.
        if ((da <= 0.0f && db >= 0.0f) || (da >= 0.0f && db <= 0.0f)) {
          // With a 3 above the plane and b 1 below it, the fraction is 3 / 4, so the point lies
          // three quarters of the way from a to b.
          result.push_back(Lerp(a, b, da / (a.y - b.y)));
        }
      }
    }
  }
  // Repeats are kept: a crossing side shared by two triangles gives its point twice.
  return result;
}

// Ordering the ends first gives an edge the same hash in both directions.
int Edge::GetHashCode() const noexcept {
  const int larger = start > end ? start : end;
  const int smaller = start > end ? end : start;
  // 32-bit shifts use the count's low five bits.
  const int shift = static_cast<int>((static_cast<std::int64_t>(smaller) + 16) % 32) & 31;
  // The shift is done unsigned, so high bits just fall away. Edge 2 to 5 shifts 5 by 18, giving
  // 1310720.
  return static_cast<int>(static_cast<std::uint32_t>(larger) << shift);
}

}  // namespace VORN::GraphicUtils
