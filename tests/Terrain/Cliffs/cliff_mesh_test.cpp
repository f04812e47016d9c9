// Procedural cliff tile meshes: the reverse flag of a tile key, the inner points of an edge, the
// blended lattice, the chain and cell triangulations, the recomputed normals, the patch layout and
// its surface (one piece, no holes, no folds, consistent winding), the curves each tile kind uses,
// and refusals of bad input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "Terrain/Cliffs/CliffMesh.h"
#include "platform/geometry/PerlinNoise.h"
#include "platform/host/HostMath.h"

using VORN::Platform::Vector3;
using VORN::Platform::Geometry::BezierPoint;
using VORN::Platform::Geometry::BezierSpline;
using namespace VORN::TileSystem;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A profile curve tagged by how far it lifts the points it makes (read by the stand-ins below).
BezierSpline Curve(float lift) {
  BezierSpline spline;
  BezierPoint point;
  point.LocalPosition = Vector3{0.0f, lift, 0.0f};
  spline.Points = {point, point};
  return spline;
}
float Lift(const BezierSpline& spline) { return spline.Points.empty() ? 0.0f : spline.Points[0].LocalPosition.y; }

// Five curves as a map holds them: outer, inner, ramp, border outer, border inner; none lifts.
std::vector<BezierSpline> FlatCurves() { return {Curve(0), Curve(0), Curve(0), Curve(0), Curve(0)}; }

// A stand-in for the profile evaluation: the straight line from start to end, lifted by the
// curve's tag, facing up.
Vertex Straight(const Vertex& start, const Vertex& end, float t, const BezierSpline& spline, float, bool) {
  Vertex v;
  v.position = start.position + (end.position - start.position) * t;
  v.position.y += Lift(spline);
  return v;
}

// A reflection stand-in that keeps the patch as it is.
MeshPatch Unchanged(const MeshPatch& patch, float, float) { return patch; }

// A map of control points at (col * tileSize, height(col, row), row * tileSize) with its edges,
// the edges' inner points made by the straight stand-in on curve 0.
struct Map {
  std::int32_t width = 0, height = 0;
  float tileSize = 1.0f;
  std::int32_t subdiv = 4;
  std::vector<ControlPoint> points;
  std::vector<EdgeData> hEdges, vEdges;

  CliffSettings Settings() const {
    CliffSettings settings;
    settings.mapWidth = width;
    settings.mapHeight = height;
    settings.tileSize = tileSize;
    settings.subdivLevel = subdiv;
    settings.vertexFromSpline = Straight;
    settings.reflectMeshAtHeight = Unchanged;
    return settings;
  }
  float HeightAt(std::int32_t col, std::int32_t row) const { return points[static_cast<std::size_t>(row + col * height)].height; }
  // The key of tile (col, row): corner heights above the lowest, in corner order.
  TileInfo Key(std::int32_t col, std::int32_t row) const {
    const float h[4] = {HeightAt(col, row), HeightAt(col + 1, row), HeightAt(col + 1, row + 1), HeightAt(col, row + 1)};
    const float low = std::min({h[0], h[1], h[2], h[3]});
    return TileInfo(h[0] - low, h[1] - low, h[2] - low, h[3] - low);
  }
};

template <typename HeightFn>
Map MakeMap(std::int32_t width, std::int32_t height, float tileSize, std::int32_t subdiv, HeightFn heightAt) {
  Map map;
  map.width = width;
  map.height = height;
  map.tileSize = tileSize;
  map.subdiv = subdiv;
  for (std::int32_t col = 0; col < width; ++col) {
    for (std::int32_t row = 0; row < height; ++row) {
      ControlPoint point;
      point.height = heightAt(col, row);
      point.position = Vector3{static_cast<float>(col) * tileSize, point.height, static_cast<float>(row) * tileSize};
      point.vertexData.position = point.position;
      map.points.push_back(point);
    }
  }
  map.hEdges.resize(static_cast<std::size_t>(height * (width - 1)));
  map.vEdges.resize(static_cast<std::size_t>(width * (height - 1)));
  const BezierSpline outer = Curve(0);
  std::string error;
  for (std::int32_t col = 0; col < width; ++col) {
    for (std::int32_t row = 0; row < height; ++row) {
      if (col + 1 < width) {
        EdgeData& edge = map.hEdges[static_cast<std::size_t>(row + col * height)];
        edge.startPoint = row + col * height;
        edge.endPoint = row + (col + 1) * height;
        EXPECT_TRUE(ReGenerateEdge(edge, map.points, outer, subdiv, tileSize, Straight, error)) << error;
      }
      if (row + 1 < height) {
        EdgeData& edge = map.vEdges[static_cast<std::size_t>(row + col * (height - 1))];
        edge.startPoint = row + col * height;
        edge.endPoint = row + 1 + col * height;
        EXPECT_TRUE(ReGenerateEdge(edge, map.points, outer, subdiv, tileSize, Straight, error)) << error;
      }
    }
  }
  return map;
}

// A one-tile map whose corners, in corner order, stand at h[0..3].
Map OneTile(std::array<float, 4> h, std::int32_t subdiv = 4, float tileSize = 1.0f) {
  return MakeMap(2, 2, tileSize, subdiv, [h](std::int32_t col, std::int32_t row) {
    if (row == 0) return col == 0 ? h[0] : h[1];
    return col == 0 ? h[3] : h[2];
  });
}

MeshPatch Generate(const Map& map, std::int32_t col, std::int32_t row, bool isBorder = false, bool isRamp = false) {
  const std::vector<BezierSpline> curves = FlatCurves();
  const CliffMeshGenerator generator(map.Settings(), curves);
  MeshPatch patch;
  std::string error;
  EXPECT_TRUE(generator.GenerateMeshPatchData(col, row, map.Key(col, row), map.points, map.hEdges, map.vEdges, isBorder,
                                              isRamp, patch, error))
      << error;
  return patch;
}

// The four side chains of a generated patch, corner to corner, from its start indices.
std::vector<std::vector<std::int32_t>> SideChains(const MeshPatch& patch) {
  const auto chain = [](std::int32_t first, std::int32_t from, std::int32_t to, std::int32_t last) {
    std::vector<std::int32_t> result{first};
    for (std::int32_t i = from; i < to; ++i) result.push_back(i);
    result.push_back(last);
    return result;
  };
  return {chain(0, patch.leftEdgeStartId, patch.topEdgeStartId, 1),
          chain(1, patch.topEdgeStartId, patch.rightEdgeStartId, 2),
          chain(3, patch.rightEdgeStartId, patch.bottomEdgeStartId, 2),
          chain(0, patch.bottomEdgeStartId, patch.innerPtStartId, 3)};
}

// The patch is one sheet over the tile: every index valid and every point used; no triangle
// repeats a point; each directed side is used once at most (consistent winding, nothing
// doubled); the sides used once are exactly the tile's outline; V - E + F = 1 (a disc, no hole);
// and seen from above every triangle turns the same way (no folds), as the stand-in's ground is a
// height field.
void ExpectOneSheet(const MeshPatch& patch, const std::string& label) {
  SCOPED_TRACE(label);
  const auto count = static_cast<std::int32_t>(patch.points.size());
  ASSERT_EQ(patch.Tris().size() % 3, 0u);
  ASSERT_EQ(patch.normals.size(), patch.points.size());
  std::vector<bool> used(patch.points.size(), false);
  std::map<std::pair<std::int32_t, std::int32_t>, int> directed;
  for (std::size_t t = 0; t < patch.Tris().size(); t += 3) {
    const std::int32_t v[3] = {patch.Tris()[t], patch.Tris()[t + 1], patch.Tris()[t + 2]};
    for (const std::int32_t index : v) {
      ASSERT_GE(index, 0);
      ASSERT_LT(index, count);
      used[static_cast<std::size_t>(index)] = true;
    }
    ASSERT_TRUE(v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) << "triangle " << t / 3;
    for (int k = 0; k < 3; ++k) ++directed[{v[k], v[(k + 1) % 3]}];
    const Vector3 a = patch.points[static_cast<std::size_t>(v[0])];
    const Vector3 b = patch.points[static_cast<std::size_t>(v[1])];
    const Vector3 c = patch.points[static_cast<std::size_t>(v[2])];
    const float up = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
    EXPECT_GT(up, 0.0f) << "triangle " << t / 3 << " (" << v[0] << ", " << v[1] << ", " << v[2] << ") is folded";
  }
  EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; })) << "a point is in no triangle";
  std::set<std::pair<std::int32_t, std::int32_t>> undirected, outline, expectedOutline;
  for (const auto& [side, uses] : directed) {
    EXPECT_EQ(uses, 1) << "side " << side.first << "-" << side.second << " used " << uses << " times";
    const std::pair<std::int32_t, std::int32_t> key{std::min(side.first, side.second), std::max(side.first, side.second)};
    undirected.insert(key);
    if (!directed.count({side.second, side.first})) outline.insert(key);
  }
  for (const std::vector<std::int32_t>& chain : SideChains(patch))
    for (std::size_t k = 0; k + 1 < chain.size(); ++k)
      expectedOutline.insert({std::min(chain[k], chain[k + 1]), std::max(chain[k], chain[k + 1])});
  EXPECT_EQ(outline, expectedOutline);
  const auto faces = static_cast<std::int64_t>(patch.Tris().size() / 3);
  EXPECT_EQ(count - static_cast<std::int64_t>(undirected.size()) + faces, 1) << "Euler characteristic";
}

float Length(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// ---- Reverse flag ----

TEST(CliffReverseFlag, ParityThenDiagonalsThenNoise) {
  struct Case {
    std::array<float, 4> h;
    bool expected;
    const char* why;
  };
  const Case cases[] = {
      {{1, 0, 0, 0}, true, "sum 5: s = 1"},
      {{1, 0, 1, 0}, true, "even, both diagonals equal"},
      {{0, 0, 0, 0}, true, "s = 0, both diagonals equal"},
      {{0.5f, 0, 0, 0}, false, "a fractional height"},
      {{1, 1, 1, 0}, false, "sum 7: s = 3, odd but not 1"},
      {{2, 0, 0, 0}, true, "one diagonal equal, the two largest 2 and 0 differ"},
      {{3, 0, 3, 2}, false, "one diagonal equal, the two largest both 3"},
      {{2, 1, 2, 3}, true, "one diagonal equal, the two largest 3 and 2 differ"},
      {{-3, 0, 0, 0}, true, "sum 1"},
      {{-7, 0, 0, 0}, false, "sum -3: the remainder keeps the sign, -3 is not 1"},
      {{-5, 0, 0, 0}, false, "sum -1"},
      {{kNaN, 0, 0, 0}, false, "not a number"},
      {{kInf, 0, 0, 0}, false, "infinite"},
      {{1e30f, 1e30f, 0, 0}, true, "a sum beyond every integer type: even, no diagonal, noise at (0, 0)"},
      {{3e38f, 3e38f, 0, 0}, false, "a sum that overflows to infinity"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckTileReverse(c.h[0], c.h[1], c.h[2], c.h[3], 0, 0, 32, 32), c.expected) << c.why;
}

TEST(CliffReverseFlag, NoiseDecidesTilesWithoutEqualDiagonals) {
  // (1, 1, 0, 0): even sum, no diagonal equal. Over a map the noise must give both answers, and
  // each answer must be the noise at the tile's fraction of the map.
  int reversed = 0;
  for (std::int32_t col = 0; col < 32; ++col) {
    for (std::int32_t row = 0; row < 32; ++row) {
      const bool flag = CheckTileReverse(1, 1, 0, 0, col, row, 32, 32);
      const float noise = VORN::Platform::Geometry::PerlinNoise(static_cast<float>(col) * 10.0f / 32.0f,
                                                                 static_cast<float>(row) * 10.0f / 32.0f);
      ASSERT_EQ(flag, noise >= 0.5f) << col << ", " << row;
      reversed += flag ? 1 : 0;
    }
  }
  EXPECT_GT(reversed, 0);
  EXPECT_LT(reversed, 32 * 32);
  // A map with no size does not divide by zero.
  EXPECT_TRUE(CheckTileReverse(1, 1, 0, 0, 5, 7, 0, -3));
}

// ---- Vertex blend ----

TEST(CliffVertexLerp, ClampsNormalisesAndKeepsTheFirstColour) {
  Vertex a;
  a.position = Vector3{0, 0, 0};
  a.normal = Vector3{0, 1, 0};
  a.color = {0.1f, 0.2f, 0.3f, 0.4f};
  Vertex b;
  b.position = Vector3{2, 4, 6};
  b.normal = Vector3{1, 0, 0};
  b.color = {1, 1, 1, 1};
  b.t_xy = Vector3{-1, 0, 0};  // opposite to a's: sums to nothing at 0.5

  const Vertex mid = Lerp(a, b, 0.5f);
  EXPECT_EQ(mid.position, (Vector3{1, 2, 3}));
  EXPECT_NEAR(mid.normal.x, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(mid.normal.y, std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(mid.color, a.color);
  EXPECT_EQ(mid.t_xy, (Vector3{0, 0, 0})) << "a vanishing direction is zero, not NaN";

  for (const auto& [t, expected] : {std::pair{2.0f, b.position}, std::pair{-1.0f, a.position}, std::pair{kNaN, a.position}})
    EXPECT_EQ(Lerp(a, b, t).position, expected) << "t = " << t;
}

// ---- Edge points ----

TEST(CliffEdgePoints, CountFollowsTheRiseAndTheSubdivision) {
  struct Case {
    float from, to;
    std::int32_t subdiv;
    std::size_t inner;
  };
  const Case cases[] = {
      {0, 0, 4, 0},     // a level edge has no inner points
      {0, 1.5f, 4, 6},  // ceil(6) + 2 = 8 points, 6 inside
      {1.5f, 0, 4, 6},  // falling the same
      {0, 0.25f, 4, 1}, {0, 0.3f, 4, 2}, {2, 5, 3, 9}, {0, 7, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<ControlPoint> points(2);
    points[0].vertexData.position = Vector3{0, c.from, 0};
    points[1].vertexData.position = Vector3{0, c.to, 1};
    EdgeData edge;
    edge.startPoint = 0;
    edge.endPoint = 1;
    edge.vertices.resize(40);  // left over from before: replaced
    std::vector<float> ts;
    const VertexFromSpline recording = [&ts](const Vertex& s, const Vertex& e, float t, const BezierSpline& sp,
                                             float size, bool reverse) {
      EXPECT_FALSE(reverse);
      ts.push_back(t);
      return Straight(s, e, t, sp, size, reverse);
    };
    std::string error;
    ASSERT_TRUE(ReGenerateEdge(edge, points, Curve(0), c.subdiv, 1.0f, recording, error)) << error;
    EXPECT_EQ(edge.vertices.size(), c.inner) << c.from << " to " << c.to;
    EXPECT_EQ(edge.ptCount, static_cast<std::int32_t>(c.inner + 2));
    for (std::size_t i = 0; i < ts.size(); ++i) {
      EXPECT_FLOAT_EQ(ts[i], static_cast<float>(i + 1) / static_cast<float>(c.inner + 1));
      EXPECT_FLOAT_EQ(edge.vertices[i].position.z, ts[i]) << "from the start point towards the end point";
    }
  }
}

TEST(CliffEdgePoints, RefusesBadEdgesAndKeepsThePointsItHad) {
  std::vector<ControlPoint> points(2);
  points[1].vertexData.position = Vector3{0, 1, 1};
  struct Case {
    std::int32_t start, end, subdiv;
    float rise;
    bool withEvaluator;
  };
  const Case cases[] = {
      {0, 2, 4, 1, true},      // end outside the points
      {-1, 1, 4, 1, true},     // negative index
      {0, 1, -1, 1, true},     // negative subdivision
      {0, 1, 4, kNaN, true},   // NaN height
      {0, 1, 4, kInf, true},   // infinite height
      {0, 1, 4, 1e9f, true},   // a billion steps: refused, nothing allocated
      {0, 1, 1, 256, true},    // just past the limit
      {0, 1, 4, 1, false},     // nothing to evaluate the curve with
  };
  for (const Case& c : cases) {
    points[1].vertexData.position.y = c.rise;
    EdgeData edge;
    edge.startPoint = c.start;
    edge.endPoint = c.end;
    edge.ptCount = 3;
    edge.vertices.resize(1);
    std::string error;
    EXPECT_FALSE(ReGenerateEdge(edge, points, Curve(0), c.subdiv, 1.0f, c.withEvaluator ? Straight : nullptr, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(edge.vertices.size(), 1u);
    EXPECT_EQ(edge.ptCount, 3);
  }
  // The last rise within the limit still builds.
  points[1].vertexData.position.y = 255;
  EdgeData edge;
  edge.endPoint = 1;
  std::string error;
  EXPECT_TRUE(ReGenerateEdge(edge, points, Curve(0), 1, 1.0f, Straight, error)) << error;
  EXPECT_EQ(edge.vertices.size(), 255u);
}

// ---- Triangulation pieces ----

TEST(CliffTriangulation, ChainJoinsAndLatticeCells) {
  EXPECT_EQ(TrisFromTwoEdge({0}, {1, 2, 3}, 0), (std::vector<std::int32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(TrisFromTwoEdge({0}, {1, 2, 3}, 1), (std::vector<std::int32_t>{0, 2, 1, 0, 3, 2}));
  EXPECT_EQ(TrisFromTwoEdge({0, 1}, {2, 3}, 1), (std::vector<std::int32_t>{0, 1, 3, 0, 3, 2}));
  EXPECT_EQ(TrisFromTwoEdge({0, 1, 2}, {3}, 0), (std::vector<std::int32_t>{3, 1, 0, 3, 2, 1}));
  // Chains that make no triangle.
  EXPECT_TRUE(TrisFromTwoEdge({}, {1, 2}, 0).empty());
  EXPECT_TRUE(TrisFromTwoEdge({1, 2}, {}, 1).empty());
  EXPECT_TRUE(TrisFromTwoEdge({1}, {2}, 0).empty());
  // Two chains of lengths p and q always give p + q - 2 triangles, each index from the chains.
  for (int p = 1; p <= 12; ++p) {
    for (int q = 1; q <= 12; ++q) {
      if (p == 1 && q == 1) continue;
      std::vector<std::int32_t> inner, outer;
      for (int k = 0; k < p; ++k) inner.push_back(k);
      for (int k = 0; k < q; ++k) outer.push_back(100 + k);
      for (const std::int32_t dir : {0, 1}) {
        const std::vector<std::int32_t> tris = TrisFromTwoEdge(inner, outer, dir);
        EXPECT_EQ(tris.size(), static_cast<std::size_t>(3 * (p + q - 2))) << p << " x " << q << " dir " << dir;
        for (const std::int32_t index : tris) EXPECT_TRUE(index < p || (index >= 100 && index < 100 + q));
      }
    }
  }

  EXPECT_EQ(TrisFromInnerCells(10, 2, 2, false), (std::vector<std::int32_t>{10, 11, 12, 13, 12, 11}));
  EXPECT_EQ(TrisFromInnerCells(10, 2, 2, true), (std::vector<std::int32_t>{10, 11, 13, 13, 12, 10}));
  EXPECT_EQ(TrisFromInnerCells(0, 4, 3, false).size(), 3u * 2 * 2 * 3);
  for (const auto& [w, h] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{0, 0}, std::pair{-3, 4}})
    EXPECT_TRUE(TrisFromInnerCells(0, w, h, true).empty()) << w << " x " << h;
}

TEST(CliffTriangulation, NormalsFromFacesSkipBadTrianglesAndNeverNaN) {
  // A unit square in the ground plane (two up-facing triangles), a point on a line with a
  // degenerate triangle, and a triangle naming a point that does not exist.
  const std::vector<Vector3> points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  const std::vector<std::int32_t> tris = {0, 1, 2, 2, 1, 3, 4, 5, 6, 0, 1, 99, -1, 0, 1};
  std::vector<Vector3> normals = {{7, 7, 7}};  // shorter than the points: grown
  ReCalculateNormal(tris, points, 1, normals);
  ASSERT_EQ(normals.size(), points.size());
  EXPECT_EQ(normals[0], (Vector3{7, 7, 7})) << "before startID: kept";
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_NEAR(normals[i].y, 1.0f, 1e-6f);
    EXPECT_NEAR(Length(normals[i]), 1.0f, 1e-6f);
  }
  for (std::size_t i = 4; i < 7; ++i) EXPECT_EQ(normals[i], (Vector3{0, 0, 0})) << "degenerate only: zero";
  // startID past the end changes nothing; a negative one recomputes all.
  std::vector<Vector3> kept(points.size(), Vector3{0, 5, 0});
  ReCalculateNormal(tris, points, 100, kept);
  EXPECT_EQ(kept[0], (Vector3{0, 5, 0}));
  ReCalculateNormal(tris, points, -4, kept);
  EXPECT_NEAR(kept[0].y, 1.0f, 1e-6f);
  // One list as both the positions and the normals: the faces are those of the positions.
  std::vector<Vector3> shared = points;
  ReCalculateNormal(tris, shared, 0, shared);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(shared[i].y, 1.0f, 1e-6f) << i;
}

// ---- Lattice ----

TEST(CliffLattice, BlendsOuterAtTheEndsAndInnerInTheMiddle) {
  // Flat corners; the outer curve lies on the ground, the inner one lifts by 1. The middle of a
  // side takes the inner curve wholly; a quarter of the way takes 1 - 0.5^1.2 of it, once along
  // the sides and once across.
  std::vector<BezierSpline> curves = {Curve(0), Curve(1), Curve(0), Curve(0), Curve(0)};
  CliffSettings settings;
  settings.mapWidth = settings.mapHeight = 2;
  settings.vertexFromSpline = Straight;
  const CliffMeshGenerator generator(settings, curves);
  Vertex p0, p1, p2, p3;
  p1.position = Vector3{0, 0, 1};
  p2.position = Vector3{1, 0, 0};
  p3.position = Vector3{1, 0, 1};
  std::vector<Vertex> lattice;
  std::string error;
  ASSERT_TRUE(generator.GenerateCellData(p0, p1, p2, p3, 2, TileInfo(), false, false, lattice, error)) << error;
  ASSERT_EQ(lattice.size(), 1u);
  EXPECT_FLOAT_EQ(lattice[0].position.x, 0.5f);
  EXPECT_FLOAT_EQ(lattice[0].position.y, 2.0f);
  EXPECT_FLOAT_EQ(lattice[0].position.z, 0.5f);

  ASSERT_TRUE(generator.GenerateCellData(p0, p1, p2, p3, 4, TileInfo(), false, false, lattice, error)) << error;
  ASSERT_EQ(lattice.size(), 9u);
  const float quarter = 2.0f * (1.0f - std::pow(0.5f, 1.2f));
  // Entry 0 is (i = 1, j = 1): a quarter up in z, a quarter in from the high-x side.
  EXPECT_NEAR(lattice[0].position.x, 0.75f, 1e-6f);
  EXPECT_NEAR(lattice[0].position.y, quarter, 1e-5f);
  EXPECT_NEAR(lattice[0].position.z, 0.25f, 1e-6f);
  // Entry 2 is (i = 1, j = 3), near the low-x side; entry 4 the centre.
  EXPECT_NEAR(lattice[2].position.x, 0.25f, 1e-6f);
  EXPECT_NEAR(lattice[4].position.y, 2.0f, 1e-5f);

  for (const std::int32_t n : {1, 0, -5, MaxCliffSteps + 1}) {
    EXPECT_FALSE(generator.GenerateCellData(p0, p1, p2, p3, n, TileInfo(), false, false, lattice, error)) << n;
  }
}

TEST(CliffLattice, EachTileKindReadsItsCurves) {
  // Curve k lifts by k + 1, so a recorded lift names the curve. Inner-curve evaluations carry the
  // key's reverse flag, outer-curve ones never do.
  std::vector<BezierSpline> curves = {Curve(1), Curve(2), Curve(3), Curve(4), Curve(5)};
  struct Case {
    bool isBorder, isRamp;
    std::set<std::pair<int, bool>> expected;  // (curve, reverse)
  };
  const Case cases[] = {
      {false, false, {{0, false}, {1, true}}},
      {true, false, {{3, false}, {4, true}}},
      {false, true, {{2, false}, {2, true}}},
      {true, true, {{3, false}, {4, true}}},  // a border tile that is also a ramp is a border tile
  };
  const Map map = OneTile({1, 0, 0, 0});
  for (const Case& c : cases) {
    std::set<std::pair<int, bool>> seen;
    int reflections = 0;
    CliffSettings settings = map.Settings();
    settings.vertexFromSpline = [&seen](const Vertex& s, const Vertex& e, float t, const BezierSpline& sp, float size,
                                        bool reverse) {
      seen.insert({static_cast<int>(Lift(sp)) - 1, reverse});
      return Straight(s, e, t, sp, size, reverse);
    };
    settings.reflectMeshAtHeight = [&reflections](const MeshPatch& patch, float height, float scale) {
      ++reflections;
      EXPECT_EQ(height, 0.5f);
      EXPECT_EQ(scale, 1.0f);
      MeshPatch marked = patch;
      marked.points.push_back(Vector3{9, 9, 9});
      return marked;
    };
    const CliffMeshGenerator generator(settings, curves);
    TileInfo key = map.Key(0, 0);
    key.reverseInner = true;
    MeshPatch patch;
    std::string error;
    ASSERT_TRUE(generator.GenerateMeshPatchData(0, 0, key, map.points, map.hEdges, map.vEdges, c.isBorder, c.isRamp,
                                                patch, error))
        << error;
    EXPECT_EQ(seen, c.expected) << "border " << c.isBorder << " ramp " << c.isRamp;
    EXPECT_EQ(reflections, c.isBorder ? 1 : 0);
    EXPECT_EQ(!patch.points.empty() && patch.points.back() == (Vector3{9, 9, 9}), c.isBorder)
        << "a border tile's patch is the reflection's result";
  }
}

// ---- The patch ----

TEST(CliffPatch, TwoUnitCornerGivesTenStepsAndEightyOneLatticePoints) {
  const MeshPatch patch = Generate(OneTile({2, 0, 0, 0}), 0, 0);
  // The left and bottom edges fall by 2 (8 inner points each at subdivision 4), the other two are
  // level.
  EXPECT_EQ(patch.leftEdgeStartId, 4);
  EXPECT_EQ(patch.topEdgeStartId, 12);
  EXPECT_EQ(patch.rightEdgeStartId, 12);
  EXPECT_EQ(patch.bottomEdgeStartId, 12);
  EXPECT_EQ(patch.innerPtStartId, 20);
  ASSERT_EQ(patch.points.size(), 20u + 81u) << "n = 4 * 2 + 2 = 10: a 9 x 9 lattice";
  // |c0 - c2| = 2 > 0.5: the cells take the other diagonal. They are the last 8 * 8 * 2 triangles.
  const std::size_t cells = patch.Tris().size() - 8 * 8 * 6;
  EXPECT_EQ((std::vector<std::int32_t>(patch.Tris().begin() + static_cast<std::ptrdiff_t>(cells),
                                       patch.Tris().begin() + static_cast<std::ptrdiff_t>(cells) + 6)),
            (std::vector<std::int32_t>{20, 21, 30, 30, 29, 20}));
  ExpectOneSheet(patch, "(2, 0, 0, 0)");

  // (0, 1, 0, 0): |c0 - c2| = 0, the plain diagonal.
  const MeshPatch plain = Generate(OneTile({0, 1, 0, 0}), 0, 0);
  const std::size_t plainCells = plain.Tris().size() - 4 * 4 * 6;
  EXPECT_EQ(plain.Tris()[plainCells + 2], plain.innerPtStartId + 5);
}

TEST(CliffPatch, HalfUnitCornerIsASinglePointFannedToEverySide) {
  const MeshPatch patch = Generate(OneTile({0.5f, 0, 0, 0}), 0, 0);
  // The two edges at corner 0 fall by 0.5: ceil(2) = 2 inner points each.
  ASSERT_EQ(patch.innerPtStartId, 8);
  ASSERT_EQ(patch.points.size(), 9u) << "n = 2: one lattice point";
  for (std::size_t t = 0; t < patch.Tris().size(); t += 3)
    EXPECT_TRUE(patch.Tris()[t] == 8 || patch.Tris()[t + 1] == 8 || patch.Tris()[t + 2] == 8) << "triangle " << t / 3;
  EXPECT_EQ(patch.Tris().size() / 3, 8u) << "one triangle per side segment";
  ExpectOneSheet(patch, "(0.5, 0, 0, 0)");
}

TEST(CliffPatch, EveryCornerPatternMakesOneSheetWithUnitNormals) {
  const std::array<float, 4> patterns[] = {
      {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 1, 0, 0}, {1, 0, 1, 0},
      {1, 1, 1, 0}, {2, 0, 0, 0}, {3, 2, 1, 0}, {0, 3, 0, 1}, {1.5f, 0, 0.25f, 0}, {2, 2, 0, 0}, {0.5f, 0.5f, 0, 1},
  };
  for (const std::int32_t subdiv : {0, 1, 3, 4}) {
    for (const std::array<float, 4>& h : patterns) {
      const std::string label = "(" + std::to_string(h[0]) + ", " + std::to_string(h[1]) + ", " + std::to_string(h[2]) +
                                ", " + std::to_string(h[3]) + ") at subdivision " + std::to_string(subdiv);
      const MeshPatch patch = Generate(OneTile(h, subdiv), 0, 0);
      ExpectOneSheet(patch, label);
      for (std::size_t i = 0; i < patch.points.size(); ++i) {
        ASSERT_TRUE(std::isfinite(patch.points[i].x) && std::isfinite(patch.points[i].y) && std::isfinite(patch.points[i].z));
        EXPECT_NEAR(Length(patch.normals[i]), 1.0f, 1e-5f) << label << " point " << i;
      }
    }
  }
}

TEST(CliffPatch, PointsSitAroundTheTileCentreAboveItsLowestCorner) {
  // Tile (1, 1) of a 3 x 3 map of tile size 2 whose corners stand at 5, 6, 7 and 5.5 (corner
  // order); the lowest is 5.
  const Map map = MakeMap(3, 3, 2.0f, 4, [](std::int32_t col, std::int32_t row) {
    if (col == 1 && row == 1) return 5.0f;
    if (col == 2 && row == 1) return 6.0f;
    if (col == 2 && row == 2) return 7.0f;
    if (col == 1 && row == 2) return 5.5f;
    return 0.0f;
  });
  const MeshPatch patch = Generate(map, 1, 1);
  ASSERT_GE(patch.points.size(), 4u);
  // Vertex order: (col, row), (col, row + 1), (col + 1, row + 1), (col + 1, row).
  EXPECT_EQ(patch.points[0], (Vector3{-1, 0, -1}));
  EXPECT_EQ(patch.points[1], (Vector3{-1, 0.5f, 1}));
  EXPECT_EQ(patch.points[2], (Vector3{1, 2, 1}));
  EXPECT_EQ(patch.points[3], (Vector3{1, 1, -1}));
  for (const Vector3& p : patch.points) {
    EXPECT_TRUE(p.x >= -1 && p.x <= 1 && p.z >= -1 && p.z <= 1 && p.y >= 0 && p.y <= 2)
        << p.x << ", " << p.y << ", " << p.z;
  }
  ExpectOneSheet(patch, "tile (1, 1)");
  // Each side's points come in the order of its edge: the left side (col, row) to (col, row + 1)
  // climbs from 0 to 0.5.
  for (std::int32_t i = patch.leftEdgeStartId + 1; i < patch.topEdgeStartId; ++i)
    EXPECT_GT(patch.points[static_cast<std::size_t>(i)].z, patch.points[static_cast<std::size_t>(i - 1)].z);
}

TEST(CliffPatch, CollapsedGeometryGivesZeroNormalsNotNaN) {
  // A profile that puts every point on the edge's start: the lattice and the sides collapse onto
  // the corners, most triangles have no area.
  const Map map = OneTile({2, 0, 1, 0});
  CliffSettings settings = map.Settings();
  settings.vertexFromSpline = [](const Vertex& start, const Vertex&, float, const BezierSpline&, float, bool) {
    return start;
  };
  const std::vector<BezierSpline> curves = FlatCurves();
  const CliffMeshGenerator generator(settings, curves);
  MeshPatch patch;
  std::string error;
  ASSERT_TRUE(generator.GenerateMeshPatchData(0, 0, map.Key(0, 0), map.points, map.hEdges, map.vEdges, false, false,
                                              patch, error))
      << error;
  for (std::size_t i = static_cast<std::size_t>(patch.innerPtStartId); i < patch.normals.size(); ++i) {
    const float length = Length(patch.normals[i]);
    EXPECT_TRUE(length == 0.0f || std::fabs(length - 1.0f) < 1e-5f) << "point " << i << " normal length " << length;
  }
}

TEST(CliffPatch, RefusesWhatItCannotBuild) {
  const Map map = OneTile({1, 0, 0, 0});
  const std::vector<BezierSpline> curves = FlatCurves();
  const TileInfo good = map.Key(0, 0);
  struct Case {
    const char* what;
    std::int32_t col = 0, row = 0;
    TileInfo key;
    bool isBorder = false;
    std::size_t points = 4, hEdges = 2, vEdges = 2, curves = 5;
    std::int32_t subdiv = 4;
    float tileSize = 1.0f;
    bool evaluator = true, reflector = true;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what) {
    Case c;
    c.what = what;
    c.key = good;
    cases.push_back(c);
    return &cases.back();
  };
  add("column past the last tile")->col = 1;
  add("negative row")->row = -1;
  add("too few control points")->points = 3;
  add("too few horizontal edges")->hEdges = 1;
  add("too few vertical edges")->vEdges = 0;
  add("no inner curve")->curves = 1;
  add("negative subdivision")->subdiv = -2;
  add("NaN height")->key.c2 = kNaN;
  add("infinite height")->key.c0 = kInf;
  add("a million units of cliff")->key.c1 = 1e6f;
  add("no curve evaluation")->evaluator = false;
  add("tile size 0")->tileSize = 0.0f;
  add("negative tile size")->tileSize = -1.0f;
  add("NaN tile size")->tileSize = kNaN;
  add("infinite tile size")->tileSize = kInf;
  {
    Case* c = add("border tile without a reflection");
    c->isBorder = true;
    c->reflector = false;
  }
  for (const Case& c : cases) {
    CliffSettings settings = map.Settings();
    settings.subdivLevel = c.subdiv;
    settings.tileSize = c.tileSize;
    if (!c.evaluator) settings.vertexFromSpline = nullptr;
    if (!c.reflector) settings.reflectMeshAtHeight = nullptr;
    const std::vector<BezierSpline> someCurves(curves.begin(), curves.begin() + static_cast<std::ptrdiff_t>(c.curves));
    const CliffMeshGenerator generator(settings, someCurves);
    const std::vector<ControlPoint> points(map.points.begin(), map.points.begin() + static_cast<std::ptrdiff_t>(c.points));
    const std::vector<EdgeData> h(map.hEdges.begin(), map.hEdges.begin() + static_cast<std::ptrdiff_t>(c.hEdges));
    const std::vector<EdgeData> v(map.vEdges.begin(), map.vEdges.begin() + static_cast<std::ptrdiff_t>(c.vEdges));
    MeshPatch patch;
    patch.points = {Vector3{7, 7, 7}};
    std::string error;
    EXPECT_FALSE(generator.GenerateMeshPatchData(c.col, c.row, c.key, points, h, v, c.isBorder, false, patch, error))
        << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(patch.points.size(), 1u) << c.what << ": the patch is left as it was";
  }
}

}  // namespace
