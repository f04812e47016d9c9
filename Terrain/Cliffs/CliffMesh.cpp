/*
 * Builds the mesh of one cliff tile from corner control points, subdivided edges and profile
 * curves. ReGenerateEdge has to fill the edges first, since GenerateMeshPatchData copies their
 * inner points. That method gathers corners, side points and the lattice from GenerateCellData
 * into one vertex list, stitches them with JoinChains and TrisFromInnerCells, and lets
 * ReCalculateNormal shade the lattice. Triangles refer to points by their position in that list,
 * so the order of appending matters to every later step. Functions with an error parameter return
 * false on failure and leave their results unwritten.
 */
#include "Terrain/Cliffs/CliffMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <tuple>

#include "platform/geometry/PerlinNoise.h"
#include "platform/host/HostMath.h"

namespace VORN::TileSystem {

using Platform::Vector3;

namespace {

Vector3 LerpVector(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }

// The finiteness test is needed because an infinity equals its own truncation and would otherwise
// count as whole.
bool IsWhole(float value) { return std::isfinite(value) && std::trunc(value) == value; }

std::string At(std::int32_t col, std::int32_t row) {
  return "tile (" + std::to_string(col) + ", " + std::to_string(row) + ")";
}

}  // namespace

// ---- Small pieces ----

Vertex Lerp(const Vertex& v0, const Vertex& v1, float t) {
  const float f = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;  // NaN lands on 0
  Vertex result;
  result.position = LerpVector(v0.position, v1.position, f);
  // Blending two unit vectors shortens them: halfway between (1,0,0) and (0,1,0) the length is
  // about 0.71, so directions are brought back to length one.
  result.normal = Platform::Normalized(LerpVector(v0.normal, v1.normal, f));
  // The colour is not blended but taken from v0, so the order of the arguments matters even at t =
  // 0.5.
  result.color = v0.color;
  result.t_xy = Platform::Normalized(LerpVector(v0.t_xy, v1.t_xy, f));
  result.t_zy = Platform::Normalized(LerpVector(v0.t_zy, v1.t_zy, f));
  result.t_xz = Platform::Normalized(LerpVector(v0.t_xz, v1.t_xz, f));
  return result;
}

// Gives 1 at s = 0 and s = 1 and 0 at s = 0.5; at s = 0.25 it is 0.5 to the power 1.2, about 0.44.
// Without the absolute value, pow would return NaN for the first half of the range.
float CliffBlendWeight(float s) { return std::pow(std::fabs(s - 0.5f) * 2.0f, 1.2f); }

// Decides by the remainder of the height sum first, then by equal opposite corners, and only for
// what is left by noise. The result depends on the arguments alone, so a tile gets the same answer
// each time. Heights that are not whole numbers give false.
bool CheckTileReverse(float h0, float h1, float h2, float h3, std::int32_t col, std::int32_t row,
                      std::int32_t mapWidth, std::int32_t mapHeight) {
  if (!IsWhole(h0) || !IsWhole(h1) || !IsWhole(h2) || !IsWhole(h3)) return false;
  // The remainder keeps the sign of the sum (so a sum of -3 is odd but not 1). fmod works on the
  // float itself: the sum of large heights may not fit an integer type.
  const float s = std::fmod(std::trunc(h0 + h1 + h2 + h3 + 4.0f), 4.0f);
  // Four finite heights can still add up to infinity, whose remainder is NaN.
  if (!std::isfinite(s)) return false;
  // Odd sums are settled here: heights 0, 0, 0, 1 give (1 + 4) mod 4 = 1 and true, while 0, 1, 1,
  // 1 give 3 and false.
  if (std::fmod(s, 2.0f) != 0.0f) return s == 1.0f;
  // Compares corners across the tile, h0 with h2 and h1 with h3. Heights 0, 1, 0, 1 match in both
  // pairs, and so does a flat tile.
  const int equalPairs = (h0 == h2 ? 1 : 0) + (h1 == h3 ? 1 : 0);
  if (equalPairs == 2) return true;
  if (equalPairs == 1) {
    std::array<float, 4> sorted{h0, h1, h2, h3};
    std::sort(sorted.begin(), sorted.end());
    // True when a single corner is highest: 1, 0, 1, 2 sorts to 0, 1, 1, 2 and gives true, while
    // 3, 0, 3, 2 sorts to 0, 2, 3, 3 and gives false.
    return sorted[3] != sorted[2];
  }
  // The noise coordinates are fractions of the map, ten noise cells across each side.
  const float x = mapWidth > 0 ? static_cast<float>(col) * 10.0f / static_cast<float>(mapWidth) : 0.0f;
  const float y = mapHeight > 0 ? static_cast<float>(row) * 10.0f / static_cast<float>(mapHeight) : 0.0f;
  return Platform::Geometry::PerlinNoise(x, y) >= 0.5f;
}

// Recomputes the points between an edge's two control points, with more of them the greater the
// height difference. The edge is written only after every check and evaluation, so a failed call
// leaves its earlier points in place.
bool ReGenerateEdge(EdgeData& edge, const std::vector<ControlPoint>& ctrlPts, const BezierSpline& spline,
                    std::int32_t subdivLevel, float tileSize, const VertexFromSpline& fromSpline, std::string& error) {
  const std::size_t count = ctrlPts.size();
  if (edge.startPoint < 0 || edge.endPoint < 0 || static_cast<std::size_t>(edge.startPoint) >= count ||
      static_cast<std::size_t>(edge.endPoint) >= count) {
    error = "edge end points " + std::to_string(edge.startPoint) + " and " + std::to_string(edge.endPoint) +
            " are not both among the " + std::to_string(count) + " control points";
    return false;
  }
  if (subdivLevel < 0) {
    error = "subdivision level " + std::to_string(subdivLevel) + " is negative";
    return false;
  }
  if (!fromSpline) {
    error = "no profile-curve evaluation was given";
    return false;
  }
  const Vertex& start = ctrlPts[static_cast<std::size_t>(edge.startPoint)].vertexData;
  const Vertex& end = ctrlPts[static_cast<std::size_t>(edge.endPoint)].vertexData;
  // A rise of 1.5 at subdivision 4 gives 6 steps, hence ptCount 8 and 6 inner points at t = 1/7 to
  // 6/7. A level edge gives 0 steps, ptCount 2 and no inner points.
  const float steps = std::ceil(std::fabs(start.position.y - end.position.y) * static_cast<float>(subdivLevel));
  if (!(steps <= static_cast<float>(MaxCliffSteps - 1))) {  // also catches NaN and infinities
    error = "edge from point " + std::to_string(edge.startPoint) + " to point " + std::to_string(edge.endPoint) +
            " rises from " + std::to_string(start.position.y) + " to " + std::to_string(end.position.y) +
            ", more than " + std::to_string(MaxCliffSteps) + " steps at subdivision " + std::to_string(subdivLevel);
    return false;
  }
  // Counts both end points, whereas the vertices list holds only what lies between them. The limit
  // above has to come first, since converting a float too large for the integer type is undefined.
  const std::int32_t ptCount = static_cast<std::int32_t>(steps) + 2;
  std::vector<Vertex> vertices;
  vertices.reserve(static_cast<std::size_t>(ptCount - 2));
  // The ends t = 0 and t = 1 are left out because they are the control points themselves, which a
  // tile adds as its corners.
  for (std::int32_t i = 1; i <= ptCount - 2; ++i)
    vertices.push_back(fromSpline(start, end, static_cast<float>(i) / static_cast<float>(ptCount - 1), spline,
                                  tileSize, false));
  edge.ptCount = ptCount;
  edge.vertices = std::move(vertices);
  return true;
}

// ---- Triangulation ----

namespace {

void Push(std::vector<std::int32_t>& tris, std::int32_t a, std::int32_t b, std::int32_t c) {
  tris.push_back(a);
  tris.push_back(b);
  tris.push_back(c);
}

// Joins I to O, appending to `tris`. Each step either fans and stops or peels the two end
// entries of one chain and goes on, so the loop ends after at most half the longer chain.
void JoinChains(std::vector<std::int32_t> I, std::vector<std::int32_t> O, std::int32_t dir,
                std::vector<std::int32_t>& tris) {
  for (;;) {
    const std::size_t ni = I.size();
    const std::size_t no = O.size();
    if (ni == 0 || no == 0) return;
    // A single point fans out to each segment of the other chain: three points in O give two
    // triangles. Swapping the last two indices for the other dir reverses the winding.
    if (ni == 1 && no > 1) {
      for (std::size_t k = 0; k + 1 < no; ++k) {
        if (dir == 0)
          Push(tris, I[0], O[k], O[k + 1]);
        else
          Push(tris, I[0], O[k + 1], O[k]);
      }
      return;
    }
    // Two points on each side form a quad, closed with two triangles.
    if (no == 2 && ni == 2) {
      if (dir == 1) {
        Push(tris, I[0], I[1], O[1]);
        Push(tris, I[0], O[1], O[0]);
      } else {
        Push(tris, O[0], O[1], I[1]);
        Push(tris, O[0], I[1], I[0]);
      }
      return;
    }
    if (no == 2 && ni > 2) {
      if (dir == 1) {
        Push(tris, O[0], I[0], I[1]);
        Push(tris, O[1], I[ni - 2], I[ni - 1]);
      } else {
        Push(tris, O[0], I[1], I[0]);
        Push(tris, O[1], I[ni - 1], I[ni - 2]);
      }
      std::vector<std::int32_t> rest(I.begin() + 1, I.end() - 1);
      I = std::move(O);
      O = std::move(rest);
      dir = dir == 0 ? 1 : 0;
      continue;
    }
    if (no == 1 && ni > 1) {
      for (std::size_t k = 0; k + 1 < ni; ++k) {
        if (dir == 0)
          Push(tris, O[0], I[k + 1], I[k]);
        else
          Push(tris, O[0], I[k], I[k + 1]);
      }
      return;
    }
    // Here only O shrinks and the chains keep their roles, so dir stays as it is.
    if (ni == 2 && no > 2) {
      if (dir == 1) {
        Push(tris, I[0], O[1], O[0]);
        Push(tris, I[1], O[no - 1], O[no - 2]);
      } else {
        Push(tris, I[0], O[0], O[1]);
        Push(tris, I[1], O[no - 2], O[no - 1]);
      }
      O = std::vector<std::int32_t>(O.begin() + 1, O.end() - 1);
      continue;
    }
    if (ni == 1 && no == 1) return;  // two single points make no triangle
    // Both chains have at least three points here. O loses its ends and the chains swap, so they
    // are peeled in turn: sizes 5 and 5 go to 3 and 5, 3 and 3, then 1 and 3, which ends in a fan.
    // That makes 8 triangles, one per segment of either chain.
    if (dir == 1) {
      Push(tris, I[0], O[1], O[0]);
      Push(tris, I[ni - 1], O[no - 1], O[no - 2]);
    } else {
      Push(tris, I[0], O[0], O[1]);
      Push(tris, I[ni - 1], O[no - 2], O[no - 1]);
    }
    std::vector<std::int32_t> rest(O.begin() + 1, O.end() - 1);
    O = std::move(I);
    I = std::move(rest);
    dir = dir == 0 ? 1 : 0;
  }
}

}  // namespace

// JoinChains consumes its chains, so it works on copies and the caller's lists stay intact. Both
// chains must run in the same direction, because first is matched with first and last with last.
std::vector<std::int32_t> TrisFromTwoEdge(const std::vector<std::int32_t>& inner, const std::vector<std::int32_t>& outer,
                                          std::int32_t dir) {
  std::vector<std::int32_t> tris;
  JoinChains(inner, outer, dir, tris);
  return tris;
}

// Expects the points row by row, width to a row, beginning at startIndex.
std::vector<std::int32_t> TrisFromInnerCells(std::int32_t startIndex, std::int32_t width, std::int32_t height,
                                             bool dir) {
  std::vector<std::int32_t> tris;
  // Fewer than two points in either direction enclose no cell; a lattice of one point ends here
  // with no triangles.
  if (width < 2 || height < 2) return tris;
  // Six indices per cell: 3 by 3 points have 4 cells and need 24.
  tris.reserve(static_cast<std::size_t>(width - 1) * static_cast<std::size_t>(height - 1) * 6);
  for (std::int32_t i = 0; i < height - 1; ++i) {
    for (std::int32_t j = 0; j < width - 1; ++j) {
      // With startIndex 10 and width 3, the cell at i = 1, j = 1 has a = 14 and, one row on, b =
      // 17.
      const std::int32_t a = startIndex + width * i + j;
      const std::int32_t b = a + width;
      // dir only chooses the diagonal, from a to b + 1 or from a + 1 to b; both variants wind the
      // same way round.
      if (dir) {
        Push(tris, a, a + 1, b + 1);
        Push(tris, b + 1, b, a);
      } else {
        Push(tris, a, a + 1, b);
        Push(tris, b + 1, b, a + 1);
      }
    }
  }
  return tris;
}

// Rebuilds normals from startID onwards and leaves earlier ones alone. Triangles that touch
// earlier points still count for the later ones, so shading takes the joining faces into account.
void ReCalculateNormal(const std::vector<std::int32_t>& tris, const std::vector<Vector3>& positions,
                       std::int32_t startID, std::vector<Vector3>& normals) {
  // The positions are read while the normals are written: one list passed as both is read from
  // a copy.
  std::vector<Vector3> copy;
  if (&positions == &normals) copy = positions;
  const std::vector<Vector3>& vertices = &positions == &normals ? copy : positions;
  const std::size_t count = vertices.size();
  normals.resize(count);
  // A negative startID counts as 0 and recalculates everything.
  const std::size_t first = startID > 0 ? static_cast<std::size_t>(startID) : 0;
  // Must be cleared first, since the loop below adds each face to what is already there.
  for (std::size_t i = first; i < count; ++i) normals[i] = Vector3{};
  const auto valid = [count](std::int32_t index) { return index >= 0 && static_cast<std::size_t>(index) < count; };
  // Written as t + 2 < size so that one or two leftover indices are ignored and an empty list does
  // not wrap around.
  for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
    const std::int32_t i0 = tris[t], i1 = tris[t + 1], i2 = tris[t + 2];
    if (!valid(i0) || !valid(i1) || !valid(i2)) continue;
    const Vector3 v0 = vertices[static_cast<std::size_t>(i0)];
    // Scaled to length one before being added, so a large and a small triangle weigh the same at a
    // shared point.
    const Vector3 face = Platform::Normalized(
        Platform::Cross(vertices[static_cast<std::size_t>(i1)] - v0, vertices[static_cast<std::size_t>(i2)] - v0));
    for (const std::int32_t index : {i0, i1, i2}) {
      const auto at = static_cast<std::size_t>(index);
      if (at >= first) normals[at] = normals[at] + face;
    }
  }
  for (std::size_t i = first; i < count; ++i) normals[i] = Platform::Normalized(normals[i]);
}

// ---- The generator ----

CliffSettings CliffSettings::FromTileMap(const TileMapGenerator& map, VertexFromSpline vertexFromSpline,
                                         ReflectMeshAtHeight reflectMeshAtHeight) {
  CliffSettings settings;
  settings.mapWidth = map.mapWidth;
  settings.mapHeight = map.mapHeight;
  settings.tileSize = map.tileSize;
  settings.subdivLevel = map.subdivLevel;
  settings.outerSplineID = map.outerSplineID;
  settings.innerSplineID = map.innerSplineID;
  settings.rampSplineID = map.rampSplineID;
  settings.borderOuterSplineID = map.borderOuterSplineID;
  settings.borderInnerSplineID = map.borderInnerSplineID;
  settings.vertexFromSpline = std::move(vertexFromSpline);
  settings.reflectMeshAtHeight = std::move(reflectMeshAtHeight);
  return settings;
}

// Border takes precedence over ramp, and a ramp uses one curve for both roles. The returned
// pointers lead into m_spList and are valid only while that list is unchanged.
bool CliffMeshGenerator::LatticeCurves(bool isBorder, bool isRamp, const BezierSpline*& inner,
                                       const BezierSpline*& outer, std::string& error) const {
  std::int32_t innerId = m_settings.innerSplineID;
  std::int32_t outerId = m_settings.outerSplineID;
  if (isBorder) {
    innerId = m_settings.borderInnerSplineID;
    outerId = m_settings.borderOuterSplineID;
  } else if (isRamp) {
    innerId = outerId = m_settings.rampSplineID;
  }
  // Both ids are checked before either pointer is set, so a failure leaves the caller's pointers
  // as they were.
  for (const std::int32_t id : {innerId, outerId}) {
    if (id < 0 || static_cast<std::size_t>(id) >= m_spList.size()) {
      error = "profile curve " + std::to_string(id) + " is not among the " + std::to_string(m_spList.size()) +
              " curves of the map";
      return false;
    }
  }
  inner = &m_spList[static_cast<std::size_t>(innerId)];
  outer = &m_spList[static_cast<std::size_t>(outerId)];
  return true;
}

// Computes the (n - 1) by (n - 1) points inside a tile, without its sides. Each point is evaluated
// once across x and once along z, and the two results are averaged, so both pairs of sides shape
// the surface. The corners come as p0 and p1 on the low-x side and p2 and p3 on the high-x side,
// each from low z to high z.
bool CliffMeshGenerator::GenerateCellData(const Vertex& p0, const Vertex& p1, const Vertex& p2, const Vertex& p3,
                                          std::int32_t n, const TileInfo& tileInfo, bool isBorder, bool isRamp,
                                          std::vector<Vertex>& lattice, std::string& error) const {
  if (n < 2 || n > MaxCliffSteps) {
    error = "lattice size " + std::to_string(n) + " is outside 2.." + std::to_string(MaxCliffSteps);
    return false;
  }
  if (!m_settings.vertexFromSpline) {
    error = "no profile-curve evaluation was given";
    return false;
  }
  const BezierSpline* inner = nullptr;
  const BezierSpline* outer = nullptr;
  if (!LatticeCurves(isBorder, isRamp, inner, outer, error)) return false;

  const VertexFromSpline& at = m_settings.vertexFromSpline;
  const float tileSize = m_settings.tileSize;
  const bool reverse = tileInfo.reverseInner;
  // The outer and inner curve points at s from a to b, blended: outer at the ends, inner midway.
  const auto blend = [&](const Vertex& a, const Vertex& b, float s) {
    const Vertex outerPoint = at(a, b, s, *outer, tileSize, false);
    const Vertex innerPoint = at(a, b, s, *inner, tileSize, reverse);
    // At s = 0.25 the weight is about 0.44, so the point lies about 0.56 of the way from the outer
    // to the inner curve.
    return Lerp(outerPoint, innerPoint, 1.0f - CliffBlendWeight(s));
  };

  // With n = 4 there are 3 points a side, at 0.25, 0.5 and 0.75, and 9 in all.
  const auto w = static_cast<std::size_t>(n - 1);
  const float steps = static_cast<float>(n);
  std::vector<Vertex> points;
  points.reserve(w * w);
  // First pass: down the low-x and high-x sides, then across from high x to low x.
  for (std::int32_t i = 1; i < n; ++i) {
    const float t = static_cast<float>(i) / steps;
    const Vertex left = blend(p0, p1, t);
    const Vertex right = blend(p2, p3, t);
    for (std::int32_t j = 1; j < n; ++j) points.push_back(blend(right, left, static_cast<float>(j) / steps));
  }
  // Second pass: along the low-z and high-z sides, then up from low z to high z; each point ends
  // halfway between the two passes.
  for (std::int32_t u = 1; u < n; ++u) {
    const float t = static_cast<float>(u) / steps;
    const Vertex low = blend(p2, p0, t);
    const Vertex high = blend(p3, p1, t);
    for (std::int32_t i = 1; i < n; ++i) {
      // u counts from high x to low x just as j did, so this finds the point the first pass made
      // for the same place: n = 4, i = 2, u = 3 gives 1 * 3 + 2 = 5. Counting the other way would
      // average points from opposite halves of the tile.
      Vertex& point = points[static_cast<std::size_t>(i - 1) * w + static_cast<std::size_t>(u - 1)];
      point = Lerp(point, blend(low, high, static_cast<float>(i) / steps), 0.5f);
    }
  }
  lattice = std::move(points);
  return true;
}

bool CliffMeshGenerator::GenerateMeshPatchData(std::int32_t col, std::int32_t row, const TileInfo& tileInfo,
                                               const std::vector<ControlPoint>& controlPts,
                                               const std::vector<EdgeData>& horizonEdges,
                                               const std::vector<EdgeData>& verticalEdges, bool isBorder,
                                               bool isRamp, MeshPatch& patch, std::string& error) const {
  // Held in 64 bits because the products below could exceed 32 bits on a large map.
  const std::int64_t width = m_settings.mapWidth;
  const std::int64_t height = m_settings.mapHeight;
  if (col < 0 || row < 0 || col + 1 >= width || row + 1 >= height) {
    error = At(col, row) + " is outside a map of " + std::to_string(width) + " x " + std::to_string(height) + " points";
    return false;
  }
  // A map of 3 by 3 points needs 9 control points, 6 horizontal and 6 vertical edges; the indexing
  // below relies on these minimum sizes.
  if (static_cast<std::int64_t>(controlPts.size()) < width * height ||
      static_cast<std::int64_t>(horizonEdges.size()) < height * (width - 1) ||
      static_cast<std::int64_t>(verticalEdges.size()) < width * (height - 1)) {
    error = "the control points or edges of a map of " + std::to_string(width) + " x " + std::to_string(height) +
            " points are missing";
    return false;
  }
  if (m_settings.subdivLevel < 0) {
    error = "subdivision level " + std::to_string(m_settings.subdivLevel) + " is negative";
    return false;
  }
  if (!(m_settings.tileSize > 0.0f) || !std::isfinite(m_settings.tileSize)) {
    error = "tile size " + std::to_string(m_settings.tileSize) + " is not a positive number";
    return false;
  }
  // Checked before any work, because the reflection is called only as the last step and calling an
  // empty std::function throws.
  if (isBorder && !m_settings.reflectMeshAtHeight) {
    error = At(col, row) + " is a border tile and no reflection was given";
    return false;
  }
  const std::array<float, 4> c{tileInfo.c0, tileInfo.c1, tileInfo.c2, tileInfo.c3};
  float largest = 0.0f;
  for (std::size_t k = 0; k < 4; ++k) {
    // Compares neighbouring corners around the tile, with the remainder closing the ring from c3
    // back to c0. A rise of 1.5 counts as 1.
    const float rise = std::floor(std::fabs(c[k] - c[(k + 1) % 4]));
    if (!std::isfinite(rise)) {
      error = At(col, row) + " has relative heights that are not finite";
      return false;
    }
    largest = std::max(largest, rise);
  }
  // Subdivision 4 with a largest rise of 2 gives n = 10 and 9 lattice points a side. A flat tile
  // gives n = 2 and a single point in the middle.
  const float steps = static_cast<float>(m_settings.subdivLevel) * largest + 2.0f;
  // The comparison is negated so that NaN fails it too, and it precedes the conversion to an
  // integer.
  if (!(steps <= static_cast<float>(MaxCliffSteps))) {
    error = At(col, row) + " rises by " + std::to_string(largest) + ", more than " + std::to_string(MaxCliffSteps) +
            " lattice steps at subdivision " + std::to_string(m_settings.subdivLevel);
    return false;
  }
  const auto n = static_cast<std::int32_t>(steps);

  const auto H = static_cast<std::int32_t>(height);
  const auto point = [&](std::int32_t c0l, std::int32_t r0w) -> const ControlPoint& {
    // Points are stored column by column: with H = 5, column 2 and row 3 are at 3 + 2 * 5 = 13.
    return controlPts[static_cast<std::size_t>(r0w + c0l * H)];
  };
  // A column holds H - 1 vertical but H horizontal edges, hence the different strides. With H = 5,
  // column 2 and row 3 give left 11, top 14, right 15 and bottom 13.
  const EdgeData& left = verticalEdges[static_cast<std::size_t>(row + col * (H - 1))];
  const EdgeData& top = horizonEdges[static_cast<std::size_t>(row + 1 + col * H)];
  const EdgeData& right = verticalEdges[static_cast<std::size_t>(row + (col + 1) * (H - 1))];
  const EdgeData& bottom = horizonEdges[static_cast<std::size_t>(row + col * H)];

  // 1. Corners, then each side's inner points from its start to its end.
  std::vector<Vertex> vertices{point(col, row).vertexData, point(col, row + 1).vertexData,
                               point(col + 1, row + 1).vertexData, point(col + 1, row).vertexData};
  MeshPatch result;
  // Appends a side's inner points and returns the indices of the whole side with its corners. If
  // the left side has 3 inner points, they become 4, 5 and 6 and its chain is 0, 4, 5, 6, 1. The
  // start id is set even for a side without inner points, where it equals the next block's start.
  const auto appendSide = [&vertices](const EdgeData& edge, std::int32_t first, std::int32_t last,
                                      std::int32_t& startId) {
    startId = static_cast<std::int32_t>(vertices.size());
    std::vector<std::int32_t> chain{first};
    for (const Vertex& v : edge.vertices) {
      chain.push_back(static_cast<std::int32_t>(vertices.size()));
      vertices.push_back(v);
    }
    chain.push_back(last);
    return chain;
  };
  // 2. The side chains, corner to corner.
  const std::vector<std::int32_t> leftChain = appendSide(left, 0, 1, result.leftEdgeStartId);
  // Top and bottom run from low x to high x, left and right from low z to high z; the lattice
  // chains below must follow the same directions.
  const std::vector<std::int32_t> topChain = appendSide(top, 1, 2, result.topEdgeStartId);
  const std::vector<std::int32_t> rightChain = appendSide(right, 3, 2, result.rightEdgeStartId);
  const std::vector<std::int32_t> bottomChain = appendSide(bottom, 0, 3, result.bottomEdgeStartId);

  // 3. The lattice, (n - 1) points a side.
  std::vector<Vertex> lattice;
  // The last two corners are passed in the opposite order to the vertex list, since
  // GenerateCellData expects both sides to run from low z to high z.
  if (!GenerateCellData(point(col, row).vertexData, point(col, row + 1).vertexData, point(col + 1, row).vertexData,
                        point(col + 1, row + 1).vertexData, n, tileInfo, isBorder, isRamp, lattice, error)) {
    error = At(col, row) + ": " + error;
    return false;
  }
  // Everything before s is a corner or side point, everything from s on is lattice; both the cell
  // indices and the normals depend on this split.
  const auto s = static_cast<std::int32_t>(vertices.size());
  result.innerPtStartId = s;
  vertices.insert(vertices.end(), lattice.begin(), lattice.end());

  // 4. The lattice's border chains: rows i = 1 and i = w from low x to high x, columns j = 1
  // and j = w from low z to high z.
  const std::int32_t w = n - 1;
  std::vector<std::int32_t> a, b, cChain, d;
  // Counts down because j = 1 is the point nearest high x. With s = 16 and w = 3, a is 18, 17, 16,
  // b is 24, 23, 22, cChain is 16, 19, 22 and d is 18, 21, 24.
  for (std::int32_t k = w - 1; k >= 0; --k) a.push_back(s + k);
  for (std::int32_t k = w - 1; k >= 0; --k) b.push_back(s + (w - 1) * w + k);
  for (std::int32_t k = 0; k < w; ++k) cChain.push_back(s + k * w);
  for (std::int32_t k = 0; k < w; ++k) d.push_back(s + k * w + w - 1);

  // 5. Triangles: the four sides, then the lattice cells.
  std::vector<std::int32_t> tris;
  // Opposite sides get opposite dir values: their chains run in parallel while the lattice lies on
  // different sides of them, so one shared value would turn two strips over.
  for (const auto& [chain, side, dir] : {std::tuple{&b, &topChain, 0}, std::tuple{&a, &bottomChain, 1},
                                         std::tuple{&cChain, &rightChain, 1}, std::tuple{&d, &leftChain, 0}}) {
    JoinChains(*chain, *side, dir, tris);
  }
  // When corners 0 and 2 differ by more than 0.5, the cells are split along the line from corner 1
  // to corner 3, otherwise along the other diagonal.
  const std::vector<std::int32_t> cells = TrisFromInnerCells(s, w, w, std::fabs(c[0] - c[2]) > 0.5f);
  tris.insert(tris.end(), cells.begin(), cells.end());

  // 6. Points relative to the tile centre and its lowest corner.
  const float tileSize = m_settings.tileSize;
  // With tile size 2, column 3 puts the centre at x = 7; a corner height of 5 with a relative
  // height c[0] of 2 puts the origin at y = 3.
  const Vector3 origin{(static_cast<float>(col) + 0.5f) * tileSize, point(col, row).height - c[0],
                       (static_cast<float>(row) + 0.5f) * tileSize};
  result.points.reserve(vertices.size());
  result.normals.reserve(vertices.size());
  for (const Vertex& v : vertices) {
    result.points.push_back(v.position - origin);
    // The normals are copied for all points, because the recalculation below replaces only those
    // from s on.
    result.normals.push_back(v.normal);
  }
  // 7. The lattice's normals from its faces; corners and side points keep their own.
  ReCalculateNormal(tris, result.points, s, result.normals);
  // The index list is handed over only now, since the recalculation above still reads it and a
  // moved list can no longer be relied on.
  result.tris = std::make_shared<const std::vector<std::int32_t>>(std::move(tris));

  // 8. A border tile hangs its mirror image below half height.
  patch = isBorder ? m_settings.reflectMeshAtHeight(result, 0.5f, 1.0f) : std::move(result);
  return true;
}

}  // namespace VORN::TileSystem
