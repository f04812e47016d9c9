// The adaptive water mesh over hand-made vertex grids: colours by depth, which cells divide, dry
// triangles dropped, open water at two triangles per tile, and no cracks wherever the shoreline
// runs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Terrain/Water/QuadTreeMesh.h"

using namespace VORN::WaterMesh;
using VORN::Platform::Host::Color;
using VORN::Platform::Host::MeshData;

namespace {

using DepthField = std::function<float(float x, float z)>;

// A grid of `tiles` x `tiles` tiles at 8 cells a tile, every vertex in the basin, depths from
// `depth` at the vertex's position (in tiles).
VertexGrid Grid(int tilesX, int tilesZ, const DepthField& depth) {
  VertexGrid grid(tilesX * 8 + 1, tilesZ * 8 + 1);
  for (int i = 0; i < grid.Width(); ++i)
    for (int j = 0; j < grid.Height(); ++j) {
      Vertex& v = grid.At(i, j);
      v.position = {i / 8.0f, 0.0f, j / 8.0f};
      v.isValid = true;
      v.depth = depth(v.position.x, v.position.z);
    }
  return grid;
}

struct Point2 {
  int x, z;  // in grid cells
  friend bool operator<(const Point2& a, const Point2& b) { return std::tie(a.x, a.z) < std::tie(b.x, b.z); }
};

Point2 Cell(const Vertex* v) {
  return {static_cast<int>(std::lround(v->position.x * 8.0f)), static_cast<int>(std::lround(v->position.z * 8.0f))};
}

long long TwiceArea(Point2 a, Point2 b, Point2 c) {
  return static_cast<long long>(b.x - a.x) * (c.z - a.z) - static_cast<long long>(b.z - a.z) * (c.x - a.x);
}

// The raw triangles tile the grid exactly: none degenerate, all wound the same way, areas adding
// up to the grid's, and every edge used once in each direction except on the grid's outline,
// where it is used once. A T-junction (a vertex in the middle of a neighbour's edge) breaks the
// pairing, so this is the crack check.
void ExpectWatertight(const std::vector<Vertex*>& raw, int cellsX, int cellsZ, const std::string& label) {
  ASSERT_EQ(raw.size() % 3, 0u) << label;
  std::map<std::pair<Point2, Point2>, int> edges;
  long long area = 0;
  int sign = 0;
  for (std::size_t t = 0; t < raw.size(); t += 3) {
    const Point2 p[3] = {Cell(raw[t]), Cell(raw[t + 1]), Cell(raw[t + 2])};
    const long long a = TwiceArea(p[0], p[1], p[2]);
    ASSERT_NE(a, 0) << label << ": degenerate triangle " << t / 3;
    const int s = a > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    EXPECT_EQ(s, sign) << label << ": triangle " << t / 3 << " is wound the other way";
    area += a * s;
    for (int k = 0; k < 3; ++k) ++edges[{p[k], p[(k + 1) % 3]}];
  }
  EXPECT_EQ(area, 2LL * cellsX * cellsZ) << label;
  for (const auto& [edge, count] : edges) {
    const auto [a, b] = edge;
    EXPECT_EQ(count, 1) << label << ": edge used twice the same way";
    const bool outline = (a.x == b.x && (a.x == 0 || a.x == cellsX)) || (a.z == b.z && (a.z == 0 || a.z == cellsZ));
    const bool paired = edges.count({b, a}) == 1;
    EXPECT_NE(outline, paired) << label << ": edge (" << a.x << "," << a.z << ")-(" << b.x << "," << b.z << ") "
                               << (outline ? "on the outline is shared" : "has no partner: a crack");
  }
}

}  // namespace

TEST(WaterColor, ShadeAndOpacityByDepth) {
  struct Case {
    float depth;
    Color color;
  };
  const Case cases[] = {
      {-0.2f, {0.55f, 0.55f, 0.55f, 0.3f}}, {-1.0f, {0.75f, 0.75f, 0.75f, 1.0f}}, {0.0f, {0.5f, 0.5f, 0.5f, 0.0f}},
      {-0.1f, {0.525f, 0.525f, 0.525f, 0.3f}},  // the shallow band includes its upper bound
      {-0.3f, {0.575f, 0.575f, 0.575f, 1.0f}},  // and the deep band its own
      {0.5f, {0.375f, 0.375f, 0.375f, 0.0f}},
  };
  for (const Case& c : cases) {
    const Color got = CalculateColor(c.depth);
    EXPECT_FLOAT_EQ(got.r, c.color.r) << c.depth;
    EXPECT_EQ(got.r, got.g);
    EXPECT_EQ(got.r, got.b);
    EXPECT_EQ(got.a, c.color.a) << c.depth;
  }
}

TEST(WaterLeaf, DividesWhereTheShorelineTouches) {
  struct Case {
    float depths[4];  // left-top, left-bottom, right-top, right-bottom
    bool valid[4];
    bool isValid, divides;
  };
  const Case cases[] = {
      {{-1, -1, -1, -1}, {true, true, true, true}, true, false},
      {{-1, -1, -1, 0}, {true, true, true, true}, true, true},  // one corner exactly at the level
      {{-1, 0.5f, -1, -1}, {true, true, true, true}, true, true},
      {{0.2f, 0.3f, 0.1f, 0.4f}, {true, true, true, true}, true, false},  // dry, but all on one side
      {{-1, -1, -1, 1}, {true, true, true, false}, false, false},  // a corner off the basin
  };
  for (const Case& c : cases) {
    Vertex v[4];
    for (int k = 0; k < 4; ++k) {
      v[k].depth = c.depths[k];
      v[k].isValid = c.valid[k];
    }
    QuadTreeMeshNodeLeaf leaf(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(leaf.IsValid(), c.isValid) << c.depths[3];
    EXPECT_EQ(leaf.IsDivide(), c.divides) << c.depths[3];
  }
}

// One cell whose vertices all stand at one depth: dry above -0.01 (depth + 0.01 > 0), kept at
// -0.01 and below, with every kept vertex in the mesh once.
TEST(WaterMesh, DryTrianglesAreDropped) {
  struct Case {
    float depth;
    std::size_t triangles;
  };
  for (const Case& c : {Case{-0.005f, 0}, Case{-0.01f, 2}, Case{-0.5f, 2}, Case{0.0f, 0}}) {
    VertexGrid grid(2, 2);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        grid.At(i, j).position = {float(i), 0, float(j)};
        grid.At(i, j).isValid = true;
        grid.At(i, j).depth = c.depth;
      }
    QuadTreeMesh tree(grid, 0);
    const MeshData mesh = tree.GenerateMesh();
    EXPECT_EQ(mesh.Indices.size(), c.triangles * 3) << c.depth;
    EXPECT_EQ(mesh.Positions.size(), c.triangles == 0 ? 0u : 4u) << c.depth;
    EXPECT_EQ(VORN::Platform::Host::CheckMeshData(mesh), "") << c.depth;
  }
}

TEST(WaterMesh, OpenWaterTakesTwoTrianglesPerTile) {
  VertexGrid grid = Grid(3, 2, [](float, float) { return -1.0f; });
  QuadTreeMesh tree(grid, 3);
  const MeshData mesh = tree.GenerateMesh();
  EXPECT_EQ(tree.rawTriangleData.size(), 6u * 2 * 3);
  EXPECT_EQ(mesh.Indices.size(), 6u * 2 * 3);
  // Only the tile corners are referenced: 4 x 3 of them.
  EXPECT_EQ(mesh.Positions.size(), 12u);
  ASSERT_EQ(mesh.Colors.size(), mesh.Positions.size());
  for (std::size_t k = 0; k < mesh.Positions.size(); ++k) {
    EXPECT_EQ(mesh.Normals[k], (VORN::Platform::Vector3{0, 1, 0}));
    EXPECT_EQ(mesh.Colors[k].a, 1.0f);
  }
  ExpectWatertight(tree.rawTriangleData, 24, 16, "open water");
}

// A shoreline inside the right-hand tile: the left tile stays coarse except for the midpoint of
// the side it shares with the refined one.
TEST(WaterMesh, CoarseTileBesideARefinedOneSplitsTheSharedSide) {
  VertexGrid grid = Grid(2, 1, [](float x, float) { return x > 1.5f ? 0.5f : -1.0f; });
  QuadTreeMesh tree(grid, 3);
  tree.GenerateMesh();
  ExpectWatertight(tree.rawTriangleData, 16, 8, "two tiles");
  int leftTileTriangles = 0;
  bool usesMidpoint = false;
  for (std::size_t t = 0; t < tree.rawTriangleData.size(); t += 3) {
    bool inLeft = true;
    for (int k = 0; k < 3; ++k) inLeft = inLeft && tree.rawTriangleData[t + k]->position.x <= 1.0f;
    if (!inLeft) continue;
    ++leftTileTriangles;
    for (int k = 0; k < 3; ++k) {
      const auto p = tree.rawTriangleData[t + k]->position;
      usesMidpoint = usesMidpoint || (p.x == 1.0f && p.z == 0.5f);
    }
  }
  EXPECT_EQ(leftTileTriangles, 5);  // three whole sides, the shared side in two halves
  EXPECT_TRUE(usesMidpoint);
}

TEST(WaterMesh, NoCracksWhereverTheShorelineRuns) {
  struct Case {
    const char* name;
    int tilesX, tilesZ;
    DepthField depth;
  };
  std::mt19937 random(20240611u);
  std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
  std::vector<float> noise(41 * 41);
  for (float& n : noise) n = spread(random);
  const Case cases[] = {
      {"diagonal shore", 3, 3, [](float x, float z) { return x + z - 3.1f; }},
      {"round island", 4, 4, [](float x, float z) { return 1.2f - std::hypot(x - 2.1f, z - 1.9f); }},
      {"one corner at the level", 2, 2, [](float x, float z) { return x == 1.0f && z == 1.0f ? 0.0f : -1.0f; }},
      {"a single wet cell edge", 2, 3, [](float x, float z) { return x == 0.875f && z == 2.0f ? 0.3f : -0.4f; }},
      {"odd size", 3, 5, [](float x, float z) { return std::sin(x * 2.0f) + std::cos(z * 3.0f) - 0.2f; }},
      {"noise", 5, 5, [&noise](float x, float z) {
         return noise[static_cast<std::size_t>(std::lround(x * 8)) * 41 + static_cast<std::size_t>(std::lround(z * 8))] *
                    0.3f - 0.25f;
       }},
  };
  for (const Case& c : cases) {
    VertexGrid grid = Grid(c.tilesX, c.tilesZ, c.depth);
    QuadTreeMesh tree(grid, 3);
    const MeshData mesh = tree.GenerateMesh();
    ExpectWatertight(tree.rawTriangleData, c.tilesX * 8, c.tilesZ * 8, c.name);
    EXPECT_EQ(VORN::Platform::Host::CheckMeshData(mesh), "") << c.name;
  }
}

// A grid smaller than a top node, or of no cells at all, gives no triangles and no crash.
TEST(WaterMesh, GridsWithoutWholeNodes) {
  for (auto [w, h] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{1, 9}, std::pair{5, 5}}) {
    VertexGrid grid(w, h);
    for (int i = 0; i < w; ++i)
      for (int j = 0; j < h; ++j) {
        grid.At(i, j).isValid = true;
        grid.At(i, j).depth = -1.0f;
      }
    QuadTreeMesh tree(grid, 3);
    const MeshData mesh = tree.GenerateMesh();
    EXPECT_TRUE(mesh.Indices.empty()) << w << "x" << h;
  }
}
