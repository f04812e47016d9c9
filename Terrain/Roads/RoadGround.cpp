#include "Terrain/Roads/RoadGround.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/host/HostMath.h"

namespace VORN::RoadSystem {

using Platform::Cross;
using Platform::Dot;
using Platform::Vector3;

namespace {

constexpr float BarycentricMargin = 1e-6f;

bool IsFinite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The cell of `value` along one axis, clamped to [0, cells - 1]. The clamping happens in float
// so that a value far off the grid (or infinite) clamps instead of overflowing the conversion;
// what is converted is positive, where truncation is the floor. Triangles are filed and rays
// look up through this one function, so a value on a cell boundary goes the same way in both.
std::int32_t CellOf(float value, float min, float inverseCellSize, std::int32_t cells) {
  const float cell = (value - min) * inverseCellSize;
  if (!(cell > 0.0f)) return 0;
  if (cell >= static_cast<float>(cells - 1)) return cells - 1;
  return static_cast<std::int32_t>(cell);
}

// std::nextafter(value, +infinity) for a value that is at least 0 (so not NaN): the next float
// up, the smallest subnormal for either zero, infinity for infinity; without the library call.
float NextFloatUp(float value) {
  if (value == 0.0f) return std::numeric_limits<float>::denorm_min();
  if (value == std::numeric_limits<float>::infinity()) return value;
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  ++bits;
  std::memcpy(&value, &bits, sizeof bits);
  return value;
}

// How far a point a vertical ray can hit triangle (a, a + e1, a + e2) at lies, at most, outside
// the triangle along each ground-plane axis, for the exact test that takes computed barycentrics
// u, v >= -margin with u + v <= 1 + margin; infinite when the triangle is too thin from above for
// the bound below to hold.
//
// The computed u (and v) is the product of the rounded difference of two rounded products of
// rounded differences with the rounded inverse of a rounded determinant. With L the largest
// ground-plane component of the edges, D the exact determinant, q = 2 L^2 / |D| and eps the unit
// roundoff, the computed value is off the exact one by at most 8 eps q (|u| + |v|) + 3 eps |u|
// while 3 eps q is small. For q <= 10^4 that is below 1/8 of |u| + |v|, so an accepted ray has
// exact |u| + |v| < 3 and exact barycentrics inside the triangle widened by
// mu = margin + 24 eps q + 4 eps, whose corners lie within 3 mu L of the triangle's along each
// axis. Twice that is returned.
double HitReach(double e1x, double e1z, double e2x, double e2z, double margin) {
  constexpr double Eps = 0.5 * static_cast<double>(std::numeric_limits<float>::epsilon());
  const double l = std::max({std::fabs(e1x), std::fabs(e1z), std::fabs(e2x), std::fabs(e2z)});
  const double q = 2.0 * l * l / std::fabs(e1x * e2z - e1z * e2x);
  if (!(q <= 1e4)) return std::numeric_limits<double>::infinity();
  return 6.0 * (margin + 24.0 * Eps * q + 4.0 * Eps) * l;
}

// Whether triangle (p0, p1, p2) of the ground plane meets the box [minX, maxX] x [minZ, maxZ]:
// separated along neither axis nor any edge normal.
bool TriangleMeetsBox(const double (&x)[3], const double (&z)[3], double minX, double maxX, double minZ, double maxZ) {
  if (std::max({x[0], x[1], x[2]}) < minX || std::min({x[0], x[1], x[2]}) > maxX) return false;
  if (std::max({z[0], z[1], z[2]}) < minZ || std::min({z[0], z[1], z[2]}) > maxZ) return false;
  const double centreX = 0.5 * (minX + maxX), centreZ = 0.5 * (minZ + maxZ);
  const double halfX = 0.5 * (maxX - minX), halfZ = 0.5 * (maxZ - minZ);
  for (int e = 0; e < 3; ++e) {
    const int f = (e + 1) % 3, g = (e + 2) % 3;
    const double nx = -(z[f] - z[e]), nz = x[f] - x[e];
    const double edge = nx * x[e] + nz * z[e], opposite = nx * x[g] + nz * z[g];
    const double centre = nx * centreX + nz * centreZ;
    const double reach = halfX * std::fabs(nx) + halfZ * std::fabs(nz);
    if (centre + reach < std::min(edge, opposite) || centre - reach > std::max(edge, opposite)) return false;
  }
  return true;
}

}  // namespace

MeshGround::MeshGround(const Platform::Host::MeshData& mesh) {
  const std::size_t vertexCount = mesh.Positions.size();
  std::vector<Triangle> triangles;
  std::vector<std::uint32_t> order;
  triangles.reserve(mesh.Indices.size() / 3);
  for (std::size_t i = 0; i + 2 < mesh.Indices.size(); i += 3) {
    const std::uint32_t ia = mesh.Indices[i], ib = mesh.Indices[i + 1], ic = mesh.Indices[i + 2];
    if (ia >= vertexCount || ib >= vertexCount || ic >= vertexCount) continue;
    const Triangle triangle{mesh.Positions[ia], mesh.Positions[ib], mesh.Positions[ic]};
    if (!IsFinite(triangle.a) || !IsFinite(triangle.b) || !IsFinite(triangle.c)) continue;
    triangles.push_back(triangle);
    order.push_back(static_cast<std::uint32_t>(i / 3));
  }
  if (triangles.empty()) return;
  const auto box = [](const Triangle& t, float& minX, float& maxX, float& minZ, float& maxZ) {
    minX = std::min({t.a.x, t.b.x, t.c.x});
    maxX = std::max({t.a.x, t.b.x, t.c.x});
    minZ = std::min({t.a.z, t.b.z, t.c.z});
    maxZ = std::max({t.a.z, t.b.z, t.c.z});
  };

  // The grid spans the triangles' ground-plane box; a cell is half as wide as a triangle's box
  // on average, so a vertical ray meets the few triangles around it.
  float minX = triangles[0].a.x, maxX = minX, minZ = triangles[0].a.z, maxZ = minZ;
  double extentSum = 0.0;
  for (const Triangle& t : triangles) {
    float tMinX, tMaxX, tMinZ, tMaxZ;
    box(t, tMinX, tMaxX, tMinZ, tMaxZ);
    minX = std::min(minX, tMinX);
    maxX = std::max(maxX, tMaxX);
    minZ = std::min(minZ, tMinZ);
    maxZ = std::max(maxZ, tMaxZ);
    extentSum += static_cast<double>(std::max(tMaxX - tMinX, tMaxZ - tMinZ));
  }
  const double spanX = static_cast<double>(maxX) - static_cast<double>(minX);
  const double spanZ = static_cast<double>(maxZ) - static_cast<double>(minZ);
  double cellSize = 0.5 * extentSum / static_cast<double>(triangles.size());
  // At most about four cells per triangle: a few large triangles over a wide area (or one far
  // off) must not make a grid of millions of empty cells.
  const double maxCells = 4.0 * static_cast<double>(triangles.size()) + 16.0;
  const double span = std::max(spanX, spanZ);
  if (!(cellSize > 0.0)) cellSize = span > 0.0 ? span : 1.0;
  while ((std::floor(spanX / cellSize) + 1.0) * (std::floor(spanZ / cellSize) + 1.0) > maxCells) cellSize *= 2.0;
  m_cellSize = static_cast<float>(cellSize);
  m_inverseCellSize = 1.0f / m_cellSize;
  m_minX = minX;
  m_minZ = minZ;
  m_cellsX = static_cast<std::int32_t>(std::floor(spanX / cellSize)) + 1;
  m_cellsZ = static_cast<std::int32_t>(std::floor(spanZ / cellSize)) + 1;
  m_gridMaxX = m_minX + m_cellSize * static_cast<float>(m_cellsX);
  m_gridMaxZ = m_minZ + m_cellSize * static_cast<float>(m_cellsZ);

  // The cells each triangle's box covers.
  struct Cover {
    std::int32_t x0, x1, z0, z1;
    std::size_t first;  // the first cell, the sort key
  };
  std::vector<Cover> covers(triangles.size());
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    float tMinX, tMaxX, tMinZ, tMaxZ;
    box(triangles[i], tMinX, tMaxX, tMinZ, tMaxZ);
    Cover& c = covers[i];
    CellRange(tMinX, tMaxX, tMinZ, tMaxZ, c.x0, c.x1, c.z0, c.z1);  // inside the grid by construction
    c.first = static_cast<std::size_t>(c.z0) * static_cast<std::size_t>(m_cellsX) + static_cast<std::size_t>(c.x0);
  }
  std::vector<std::uint32_t> sorted(triangles.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return covers[a].first < covers[b].first; });
  m_triangles.reserve(sorted.size());
  m_order.reserve(sorted.size());
  m_fromAbove.reserve(sorted.size());
  m_normals.reserve(sorted.size());
  for (const std::uint32_t index : sorted) {
    const Triangle& t = triangles[index];
    m_triangles.push_back(t);
    m_order.push_back(order[index]);
    const Vector3 e1 = t.b - t.a;
    const Vector3 e2 = t.c - t.a;
    m_normals.push_back(Platform::Normalized(Cross(e1, e2)));
    const float det = e1.x * e2.z - e1.z * e2.x;
    // The same threshold as the general test's determinant for a vertical ray.
    const float inverse = std::fabs(det) > 1e-12f ? 1.0f / det : 0.0f;
    m_fromAbove.push_back({t.a.x, t.a.y, t.a.z, e1.x, e1.y, e1.z, e2.x, e2.y, e2.z, inverse, order[index],
                           static_cast<std::uint32_t>(m_fromAbove.size())});
  }

  // Two passes: count per cell, then place (one contiguous run per cell).
  const std::size_t cells = static_cast<std::size_t>(m_cellsX) * static_cast<std::size_t>(m_cellsZ);
  m_cellStart.assign(cells + 1, 0);
  // A triangle goes into the cells of its box that the triangle itself meets in the ground plane
  // (a separating-axis test along its three edge normals), each cell widened by a thousandth
  // of its size so that rays on a cell's border and within the hit margin still find it. A
  // triangle standing upright (no area from above) takes every cell of its box.
  const float pad = m_cellSize * 1e-3f;
  const auto forEachCell = [&](const Cover& c, const Triangle& t, auto&& visit) {
    const float area = (t.b.x - t.a.x) * (t.c.z - t.a.z) - (t.b.z - t.a.z) * (t.c.x - t.a.x);
    const bool upright = !(std::fabs(area) > 1e-12f);
    const Vector3 corners[3] = {t.a, t.b, t.c};
    for (std::int32_t z = c.z0; z <= c.z1; ++z) {
      for (std::int32_t x = c.x0; x <= c.x1; ++x) {
        bool meets = true;
        if (!upright) {
          const float halfX = 0.5f * m_cellSize + pad, halfZ = halfX;
          const float centreX = m_minX + (static_cast<float>(x) + 0.5f) * m_cellSize;
          const float centreZ = m_minZ + (static_cast<float>(z) + 0.5f) * m_cellSize;
          for (int e = 0; e < 3 && meets; ++e) {
            const Vector3 p = corners[e], q = corners[(e + 1) % 3], r = corners[(e + 2) % 3];
            const float nx = -(q.z - p.z), nz = q.x - p.x;
            const float edge = nx * p.x + nz * p.z, opposite = nx * r.x + nz * r.z;
            const float lo = std::min(edge, opposite), hi = std::max(edge, opposite);
            const float centre = nx * centreX + nz * centreZ;
            const float reach = halfX * std::fabs(nx) + halfZ * std::fabs(nz);
            meets = !(centre + reach < lo || centre - reach > hi);
          }
        }
        if (meets) visit(static_cast<std::size_t>(z) * static_cast<std::size_t>(m_cellsX) + static_cast<std::size_t>(x));
      }
    }
  };
  for (const std::uint32_t index : sorted) {
    forEachCell(covers[index], triangles[index], [&](std::size_t cell) { ++m_cellStart[cell + 1]; });
  }
  for (std::size_t i = 0; i < cells; ++i) m_cellStart[i + 1] += m_cellStart[i];
  m_cellTriangles.resize(m_cellStart[cells]);
  std::vector<std::uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
  for (std::size_t position = 0; position < sorted.size(); ++position) {
    forEachCell(covers[sorted[position]], m_triangles[position],
                [&](std::size_t cell) { m_cellTriangles[fill[cell]++] = static_cast<std::uint32_t>(position); });
  }

  // The runs of vertical rays. A ray's cell coordinate (x - minX) / cellSize is computed with
  // three roundings, so the ray lies within 3.1 eps (cells + 1) of a cell of where its computed
  // coordinate says; a ray whose computed coordinate is at least `m_innerBorder` inside its cell
  // lies in the cell shrunk by half that (when the rounding is below half of it: not on grids of
  // tens of thousands of cells a side, where every ray tests the whole run). The inner triangles
  // are those that meet that shrunk cell widened by how far outside a triangle a hit can lie.
  constexpr double Eps = 0.5 * static_cast<double>(std::numeric_limits<float>::epsilon());
  constexpr float InnerBorder = 1.0f / 256.0f;
  const double rounding = 3.1 * Eps * (static_cast<double>(std::max(m_cellsX, m_cellsZ)) + 1.0);
  m_innerBorder = rounding < 0.5 * InnerBorder ? InnerBorder : 1.0f;
  const double shrink = 0.5 * static_cast<double>(m_innerBorder);
  const double size = m_cellSize;
  m_verticalRuns.assign(cells + 1, VerticalRun{0, 0});
  std::vector<const FromAbove*> inner, outer;
  // The triangles of `list` in groups of four, the last one filled up with lanes no ray hits.
  const auto addGroups = [this](const std::vector<const FromAbove*>& list) {
    for (std::size_t i = 0; i < list.size(); i += 4) {
      FromAbove4 group{};
      group.inverse = Floats4{} + std::numeric_limits<float>::quiet_NaN();
      group.order = Ints4{} + std::numeric_limits<std::int32_t>::max();
      for (std::size_t lane = 0; lane < 4 && i + lane < list.size(); ++lane) {
        const FromAbove& t = *list[i + lane];
        group.ax[lane] = t.ax;
        group.az[lane] = t.az;
        group.ay[lane] = t.ay;
        group.e1x[lane] = t.e1x;
        group.e1y[lane] = t.e1y;
        group.e1z[lane] = t.e1z;
        group.e2x[lane] = t.e2x;
        group.e2y[lane] = t.e2y;
        group.e2z[lane] = t.e2z;
        group.inverse[lane] = t.inverse;
        group.order[lane] = static_cast<std::int32_t>(t.order);
        group.triangle[lane] = static_cast<std::int32_t>(t.triangle);
      }
      m_verticalGroups.push_back(group);
    }
  };
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const double x0 = static_cast<double>(m_minX) + (static_cast<double>(cell % static_cast<std::size_t>(m_cellsX)) + shrink) * size;
    const double z0 = static_cast<double>(m_minZ) + (static_cast<double>(cell / static_cast<std::size_t>(m_cellsX)) + shrink) * size;
    const double x1 = x0 + (1.0 - 2.0 * shrink) * size, z1 = z0 + (1.0 - 2.0 * shrink) * size;
    inner.clear();
    outer.clear();
    for (std::uint32_t i = m_cellStart[cell]; i < m_cellStart[cell + 1]; ++i) {
      const FromAbove& t = m_fromAbove[m_cellTriangles[i]];
      if (t.inverse == 0.0f) continue;
      const double reach = HitReach(t.e1x, t.e1z, t.e2x, t.e2z, BarycentricMargin);
      const double x[3] = {t.ax, double{t.ax} + double{t.e1x}, double{t.ax} + double{t.e2x}};
      const double z[3] = {t.az, double{t.az} + double{t.e1z}, double{t.az} + double{t.e2z}};
      // Rounding of the test itself, in double, on coordinates of this size.
      const double slack = 1e-9 * (std::max({std::fabs(x0), std::fabs(x1), std::fabs(z0), std::fabs(z1)}) + size);
      const bool isInner = m_innerBorder == 1.0f || !(reach < size) ||
                           TriangleMeetsBox(x, z, x0 - reach - slack, x1 + reach + slack, z0 - reach - slack,
                                            z1 + reach + slack);
      (isInner ? inner : outer).push_back(&t);
    }
    // The outer triangles follow the inner ones in the same groups: those sharing the last inner
    // group are tested by rays inside too, which cannot hit them.
    const std::uint32_t start = static_cast<std::uint32_t>(m_verticalGroups.size());
    m_verticalRuns[cell].start = start;
    m_verticalRuns[cell].inner = start + static_cast<std::uint32_t>((inner.size() + 3) / 4);
    inner.insert(inner.end(), outer.begin(), outer.end());
    addGroups(inner);
  }
  m_verticalRuns[cells] = VerticalRun{static_cast<std::uint32_t>(m_verticalGroups.size()),
                                      static_cast<std::uint32_t>(m_verticalGroups.size())};
}

bool MeshGround::CellRange(float minX, float maxX, float minZ, float maxZ, std::int32_t& x0, std::int32_t& x1,
                           std::int32_t& z0, std::int32_t& z1) const {
  if (m_cellsX == 0) return false;
  // Written so that NaN bounds fall off the grid.
  if (!(maxX >= m_minX && minX <= m_gridMaxX && maxZ >= m_minZ && minZ <= m_gridMaxZ)) return false;
  x0 = CellOf(minX, m_minX, m_inverseCellSize, m_cellsX);
  x1 = CellOf(maxX, m_minX, m_inverseCellSize, m_cellsX);
  z0 = CellOf(minZ, m_minZ, m_inverseCellSize, m_cellsZ);
  z1 = CellOf(maxZ, m_minZ, m_inverseCellSize, m_cellsZ);
  return true;
}

bool MeshGround::RayTriangle(Vector3 origin, Vector3 direction, float maxDistance, Vector3 a, Vector3 b, Vector3 c,
                             float& distance) {
  const Vector3 e1 = b - a;
  const Vector3 e2 = c - a;
  const Vector3 p = Cross(direction, e2);
  const float det = Dot(e1, p);
  if (!(std::fabs(det) > 1e-12f)) return false;  // parallel to the triangle, or degenerate
  const float inverse = 1.0f / det;
  const Vector3 s = origin - a;
  const float u = Dot(s, p) * inverse;
  if (!(u >= -BarycentricMargin && u <= 1.0f + BarycentricMargin)) return false;
  const Vector3 q = Cross(s, e1);
  const float v = Dot(direction, q) * inverse;
  if (!(v >= -BarycentricMargin && u + v <= 1.0f + BarycentricMargin)) return false;
  const float t = Dot(e2, q) * inverse;
  if (!(t >= 0.0f && t <= maxDistance)) return false;
  distance = t;
  return true;
}

GroundHit MeshGround::HitOn(std::uint32_t triangle, Vector3 origin, Vector3 direction, float distance) const {
  Vector3 normal = m_normals[triangle];
  if (Dot(normal, direction) > 0.0f) normal = -normal;
  return GroundHit{origin + direction * distance, normal};
}

// The candidates of a vertical ray from `origin`, the groups [first, end) of m_verticalGroups; false (and
// an empty range) when the ray misses the grid.
inline bool MeshGround::VerticalCandidates(Vector3 origin, std::uint32_t& first, std::uint32_t& end) const {
  first = end = 0;
  // The one cell of the ray's point, as CellRange finds it for a box of no size.
  if (!(origin.x >= m_minX && origin.x <= m_gridMaxX && origin.z >= m_minZ && origin.z <= m_gridMaxZ)) return false;
  const std::int32_t cellX = CellOf(origin.x, m_minX, m_inverseCellSize, m_cellsX);
  const std::int32_t cellZ = CellOf(origin.z, m_minZ, m_inverseCellSize, m_cellsZ);
  const std::size_t cell = static_cast<std::size_t>(cellZ) * static_cast<std::size_t>(m_cellsX) + static_cast<std::size_t>(cellX);
  // Inside the cell by more than the border (the cell coordinates as CellOf computes them, less
  // the cell's number: exact), only the run's inner triangles can be hit.
  const float inX = (origin.x - m_minX) * m_inverseCellSize - static_cast<float>(cellX);
  const float inZ = (origin.z - m_minZ) * m_inverseCellSize - static_cast<float>(cellZ);
  const bool inside = (inX >= m_innerBorder) & (inX <= 1.0f - m_innerBorder) & (inZ >= m_innerBorder) &
                      (inZ <= 1.0f - m_innerBorder);
  first = m_verticalRuns[cell].start;
  end = inside ? m_verticalRuns[cell].inner : m_verticalRuns[cell + 1].start;
  return true;
}

// The nearest of the candidates in groups [first, end) that a vertical ray from `origin` (with a
// finite y) hits within the distance `bound` (the first distance beyond the reach), cast down for
// `sign` 1 and up for -1: its position in m_triangles and its distance, or false.
inline bool MeshGround::NearestOf(std::uint32_t first, std::uint32_t end, Vector3 origin, float sign, float bound,
                                  std::uint32_t& triangle, float& distance) const {
  // Of triangles hit at the same distance (a ray through a shared edge) the first in mesh order
  // wins, whatever order they are tested in: the answer is the least (distance, order) of the
  // hits, so each lane keeps the least of its own triangles and the lanes are compared at the
  // end. Every lane does the arithmetic of a single triangle's test, the same operations in the
  // same order, so its results are those of testing that triangle alone. Written without a
  // branch on the data: the candidates of a cell are few and their outcomes unpredictable.
  constexpr std::int32_t None = std::numeric_limits<std::int32_t>::max();
  const Floats4 ox = Floats4{} + origin.x, oy = Floats4{} + origin.y, oz = Floats4{} + origin.z;
  const Floats4 low = Floats4{} - BarycentricMargin, high = Floats4{} + (1.0f + BarycentricMargin);
  Floats4 nearest = Floats4{} + bound;
  Ints4 nearestOrder = Ints4{} + None;
  Ints4 nearestTriangle = Ints4{};
  const FromAbove4* const groups = m_verticalGroups.data();
  for (std::uint32_t i = first; i < end; ++i) {
    const FromAbove4& t = groups[i];
    const Floats4 dx = ox - t.ax;
    const Floats4 dz = oz - t.az;
    const Floats4 u = (dx * t.e2z - dz * t.e2x) * t.inverse;
    const Floats4 v = (t.e1x * dz - t.e1z * dx) * t.inverse;
    const Floats4 d = sign * (oy - (t.ay + u * t.e1y + v * t.e2y));
    const Ints4 take = (u >= low) & (v >= low) & (u + v <= high) & (d >= 0.0f) &
                       ((d < nearest) | ((d == nearest) & (t.order < nearestOrder)));
    nearest = take ? d : nearest;
    nearestOrder = take ? t.order : nearestOrder;
    nearestTriangle = take ? t.triangle : nearestTriangle;
  }
  float best = nearest[0];
  std::int32_t bestOrder = nearestOrder[0], bestTriangle = nearestTriangle[0];
  for (int lane = 1; lane < 4; ++lane) {
    const bool take = (nearest[lane] < best) | ((nearest[lane] == best) & (nearestOrder[lane] < bestOrder));
    best = take ? nearest[lane] : best;
    bestOrder = take ? nearestOrder[lane] : bestOrder;
    bestTriangle = take ? nearestTriangle[lane] : bestTriangle;
  }
  if (bestOrder == None) return false;
  triangle = static_cast<std::uint32_t>(bestTriangle);
  distance = best;
  return true;
}

bool MeshGround::VerticalRaycast(Vector3 origin, float directionY, float maxDistance, GroundHit& hit) const {
  std::uint32_t first = 0, end = 0, triangle = 0;
  float distance = 0.0f;
  // `bound` is the smallest distance beyond the reach (the next float up from it).
  if (!VerticalCandidates(origin, first, end) ||
      !NearestOf(first, end, origin, directionY < 0.0f ? 1.0f : -1.0f, NextFloatUp(maxDistance), triangle, distance)) {
    return false;
  }
  hit = HitOn(triangle, origin, Vector3{0.0f, directionY, 0.0f}, distance);
  return true;
}

void MeshGround::DropOnto(std::span<Vector3> points, std::span<Vector3> normals, std::span<std::uint8_t> hits,
                          float height, float reach) const {
  // Each point as Raycast casts it: the same origin, the same checks, the same hit. A block of
  // rays at a time, in two passes, so that the fetches from memory of many rays overlap instead
  // of waiting one after the other behind each ray's branches: every ray's candidates are found
  // and fetched towards the cache, then the rays are tested.
  const Vector3 down{0.0f, -1.0f, 0.0f};
  const bool reaches = reach >= 0.0f;
  const float bound = NextFloatUp(reach);
  constexpr std::size_t Block = 32;
  std::uint32_t first[Block], end[Block];
  for (std::size_t start = 0; start < points.size(); start += Block) {
    const std::size_t count = std::min(Block, points.size() - start);
    for (std::size_t j = 0; j < count; ++j) {
      const Vector3 origin = points[start + j] + Vector3{0.0f, height, 0.0f};
      VerticalCandidates(origin, first[j], end[j]);
      if (!reaches || !std::isfinite(origin.y)) end[j] = first[j];
      // The first three lines: the first group of four.
      const char* const data = reinterpret_cast<const char*>(m_verticalGroups.data() + first[j]);
      __builtin_prefetch(data);
      __builtin_prefetch(data + 64);
      __builtin_prefetch(data + 128);
    }
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t i = start + j;
      const Vector3 origin = points[i] + Vector3{0.0f, height, 0.0f};
      std::uint32_t triangle = 0;
      float distance = 0.0f;
      const bool hit = NearestOf(first[j], end[j], origin, 1.0f, bound, triangle, distance);
      hits[i] = hit ? 1 : 0;
      if (!hit) continue;
      const GroundHit onGround = HitOn(triangle, origin, down, distance);
      points[i] = onGround.point;
      normals[i] = onGround.normal;
    }
  }
}

bool MeshGround::Raycast(Vector3 origin, Vector3 direction, float maxDistance, GroundHit& hit) const {
  if (!IsFinite(origin) || !IsFinite(direction) || !(maxDistance >= 0.0f)) return false;
  // Straight up or down, the common case of draping: a test in the ground plane.
  if (direction.x == 0.0f && direction.z == 0.0f && std::fabs(direction.y) == 1.0f) {
    return VerticalRaycast(origin, direction.y, maxDistance, hit);
  }
  // The far end of the ray's path; an infinite reach runs off the grid along the axes the ray
  // moves on and stays put on the others (0 * infinity would be NaN).
  const auto reachAlong = [maxDistance](float start, float step) {
    if (step == 0.0f) return start;
    const float end = start + step * maxDistance;
    if (std::isfinite(end)) return end;
    return step > 0.0f ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
  };
  const Vector3 end{reachAlong(origin.x, direction.x), 0.0f, reachAlong(origin.z, direction.z)};
  std::int32_t x0, x1, z0, z1;
  if (!CellRange(std::min(origin.x, end.x), std::max(origin.x, end.x), std::min(origin.z, end.z),
                 std::max(origin.z, end.z), x0, x1, z0, z1)) {
    return false;
  }
  float nearest = maxDistance;
  std::uint32_t nearestTriangle = 0;
  bool found = false;
  for (std::int32_t z = z0; z <= z1; ++z) {
    for (std::int32_t x = x0; x <= x1; ++x) {
      const std::size_t cell = static_cast<std::size_t>(z) * static_cast<std::size_t>(m_cellsX) + static_cast<std::size_t>(x);
      for (std::uint32_t i = m_cellStart[cell]; i < m_cellStart[cell + 1]; ++i) {
        const std::uint32_t index = m_cellTriangles[i];
        const Triangle& t = m_triangles[index];
        float distance = 0.0f;
        // Of triangles hit at the same distance (a ray through a shared edge) the first in mesh
        // order wins, so the answer does not depend on the order the cells are visited in.
        if (RayTriangle(origin, direction, nearest, t.a, t.b, t.c, distance) &&
            (!found || distance < nearest || (distance == nearest && m_order[index] < m_order[nearestTriangle]))) {
          nearest = distance;
          nearestTriangle = index;
          found = true;
        }
      }
    }
  }
  if (!found) return false;
  hit = HitOn(nearestTriangle, origin, direction, nearest);
  return true;
}

GroundRaycast MeshGround::AsRaycast() const { return Cast{this}; }

}  // namespace VORN::RoadSystem
