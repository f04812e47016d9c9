// The navmesh (built from walkable triangles) and the grid graph: paths, their corners, the
// ground-plane limits of the nearest-point search, and the level file that carries both.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/pathfinding/GridGraph.h"
#include "platform/pathfinding/NavMeshGraph.h"
#include "platform/pathfinding/Pathfinder.h"
#include "platform/pathfinding/PathfindingData.h"

namespace VORN::Platform::Pathfinding {
namespace {

void AddQuad(WalkableGeometry& g, float x0, float z0, float x1, float z1, float y = 0.0f) {
  const auto base = static_cast<std::uint32_t>(g.Vertices.size());
  g.Vertices.push_back({x0, y, z0});
  g.Vertices.push_back({x0, y, z1});
  g.Vertices.push_back({x1, y, z1});
  g.Vertices.push_back({x1, y, z0});
  // Counter-clockwise seen from above (+y), so the faces count as floor.
  g.Indices.insert(g.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A 20 x 20 floor with a wall slot [8, 12] x [0, 14] open only at the top, and a separate
// island far to the east.
WalkableGeometry UFloor() {
  WalkableGeometry g;
  AddQuad(g, 0, 0, 8, 20);
  AddQuad(g, 12, 0, 20, 20);
  AddQuad(g, 8, 14, 12, 20);
  AddQuad(g, 30, 0, 34, 4, 2.0f);
  return g;
}

NavMeshBuildSettings FineSettings() {
  NavMeshBuildSettings s;
  s.CellSize = 0.25f;
  s.CellHeight = 0.1f;
  s.AgentRadius = 0.0f;
  s.TileSize = 16.0f;
  return s;
}

class NavMeshFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    mesh = NavMeshGraph::Build(UFloor(), FineSettings(), error).release();
    ASSERT_NE(mesh, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete mesh;
    mesh = nullptr;
  }
  static inline NavMeshGraph* mesh = nullptr;
};

TEST_F(NavMeshFixture, PathAroundTheWallHasCornersAtItsEnd) {
  EXPECT_GT(mesh->TileCount(), 1);  // the fixture spans several tiles
  std::vector<Vec3f> corners;
  ASSERT_TRUE(mesh->FindPath({4, 0, 2}, {16, 0, 2}, 10.0f, corners));
  ASSERT_GE(corners.size(), 4u);  // start, two corners around the slot's top, end
  EXPECT_NEAR(corners.front().x, 4.0f, 1e-3f);
  EXPECT_NEAR(corners.front().z, 2.0f, 1e-3f);
  EXPECT_NEAR(corners.back().x, 16.0f, 1e-3f);
  EXPECT_NEAR(corners.back().z, 2.0f, 1e-3f);
  bool passesAbove = false;
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    if (corners[i].z >= 13.5f && corners[i].z <= 14.5f) passesAbove = true;
    EXPECT_FALSE(corners[i].x > 8.5f && corners[i].x < 11.5f && corners[i].z < 13.5f) << "corner inside the slot";
  }
  EXPECT_TRUE(passesAbove);
}

TEST_F(NavMeshFixture, EndsOffTheMeshSnapWithinTheLimit) {
  std::vector<Vec3f> corners;
  // Both ends lie off the floor (x < 0 and inside the slot): they snap to the nearest floor.
  ASSERT_TRUE(mesh->FindPath({-3, 0, 5}, {10, 0, 5}, 10.0f, corners));
  EXPECT_NEAR(corners.front().x, 0.0f, 0.3f);
  EXPECT_NEAR(corners.back().x, 8.0f, 0.3f);
  // One node: a path inside one polygon still has two corners.
  ASSERT_TRUE(mesh->FindPath({2, 0, 2}, {2.5f, 0, 2.5f}, 10.0f, corners));
  EXPECT_GE(corners.size(), 2u);
}

TEST_F(NavMeshFixture, NoPathReturnsFalseAndKeepsTheBuffer) {
  const std::vector<Vec3f> before = {{1, 2, 3}, {4, 5, 6}};
  struct Case {
    const char* name;
    Vec3f start, end;
    float limit;
  };
  const Case cases[] = {
      {"disconnected island", {4, 0, 2}, {32, 2, 2}, 10.0f},
      {"end beyond the nearest-node limit", {4, 0, 2}, {60, 0, 2}, 10.0f},
      {"start beyond the limit", {-20, 0, 2}, {4, 0, 2}, 10.0f},
      {"not a number", {NAN, 0, 2}, {4, 0, 2}, 10.0f},
  };
  for (const Case& c : cases) {
    std::vector<Vec3f> corners = before;
    EXPECT_FALSE(mesh->FindPath(c.start, c.end, c.limit, corners)) << c.name;
    EXPECT_EQ(corners, before) << c.name;
  }
}

// Cuts take walkable area away and give it back: a wall across an open floor sends the path
// around it, a wall across the whole floor disconnects it, and lifting the cuts restores the
// very same path. Points need not be convex or distinct: the cut is their convex hull.
TEST(NavMeshCuts, WallsDetourOrDisconnectAndLiftingThemRestoresThePath) {
  WalkableGeometry floor;
  AddQuad(floor, 0, 0, 20, 20);
  std::string error;
  std::unique_ptr<NavMeshGraph> mesh = NavMeshGraph::Build(floor, FineSettings(), error);
  ASSERT_NE(mesh, nullptr) << error;
  const int tiles = mesh->TileCount();
  std::vector<Vec3f> open;
  ASSERT_TRUE(mesh->FindPath({2, 0, 10}, {18, 0, 10}, 1.0f, open));
  ASSERT_EQ(open.size(), 2u);

  // A wall x in [9, 11], z in [0, 16], given with a repeated corner and an inner point.
  const std::vector<Vec2f> wall = {{9, -1}, {11, -1}, {11, 16}, {9, 16}, {10, 5}, {9, -1}};
  ASSERT_TRUE(mesh->SetCuts({wall}, error)) << error;
  std::vector<Vec3f> around;
  ASSERT_TRUE(mesh->FindPath({2, 0, 10}, {18, 0, 10}, 1.0f, around));
  ASSERT_GE(around.size(), 4u);
  bool passesAbove = false;
  for (const Vec3f& c : around) passesAbove = passesAbove || c.z >= 16.0f;
  EXPECT_TRUE(passesAbove);
  Vec3f nearest;
  EXPECT_FALSE(mesh->NearestPoint({10, 0, 5}, 0.5f, nearest)) << "inside the cut";

  // Across the whole floor: the two halves are apart.
  const std::vector<Vec2f> across = {{9, -5}, {11, -5}, {11, 25}, {9, 25}};
  ASSERT_TRUE(mesh->SetCuts({wall, across}, error)) << error;
  std::vector<Vec3f> none;
  EXPECT_FALSE(mesh->FindPath({2, 0, 10}, {18, 0, 10}, 1.0f, none));

  // Shapes with no area cut nothing; a point that is not finite is refused and changes nothing.
  struct Case {
    const char* name;
    std::vector<std::vector<Vec2f>> cuts;
    bool ok;
  };
  const Case cases[] = {
      {"no cuts", {}, true},
      {"two points", {{{9, -5}, {11, 25}}}, true},
      {"points on one line", {{{10, -5}, {10, 5}, {10, 25}}}, true},
      {"one point three times", {{{10, 10}, {10, 10}, {10, 10}}}, true},
      {"not a number", {{{NAN, 0}, {11, 0}, {11, 25}}}, false},
      {"infinite", {{{9, 0}, {INFINITY, 0}, {11, 25}}}, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(mesh->SetCuts({}, error)) << error;
    ASSERT_EQ(mesh->SetCuts(c.cuts, error), c.ok) << c.name;
    std::vector<Vec3f> path;
    ASSERT_TRUE(mesh->FindPath({2, 0, 10}, {18, 0, 10}, 1.0f, path)) << c.name;
    EXPECT_EQ(path, open) << c.name;
    EXPECT_EQ(mesh->TileCount(), tiles) << c.name;
  }
  ASSERT_TRUE(mesh->SetCuts({across}, error));
  EXPECT_FALSE(mesh->SetCuts({{{NAN, 0}, {1, 0}, {1, 1}}}, error));
  EXPECT_FALSE(mesh->FindPath({2, 0, 10}, {18, 0, 10}, 1.0f, none)) << "a refused change keeps the cuts";
}

TEST_F(NavMeshFixture, PointQueryMeasuresOnTheGroundPlaneUpToTheLimit) {
  // Find the floor's west edge (the mesh keeps within the voxel border), then ask just inside
  // and just outside one unit from it.
  Vec3f edge;
  ASSERT_TRUE(mesh->NearestPoint({-5.0f, 0, 5}, 10.0f, edge));
  ASSERT_LT(edge.x, 0.5f);
  Vec3f result{7, 7, 7};
  ASSERT_TRUE(mesh->NearestPoint({edge.x - 0.95f, 0, 5}, 1.0f, result));
  EXPECT_NEAR(result.x, edge.x, 1e-3f);
  EXPECT_NEAR(result.z, 5.0f, 1e-3f);
  EXPECT_NEAR(result.y, 0.0f, 0.2f);  // the surface height, not the query's
  result = {7, 7, 7};
  EXPECT_FALSE(mesh->NearestPoint({edge.x - 1.05f, 0, 5}, 1.0f, result));
  EXPECT_EQ(result, (Vec3f{7, 7, 7}));
  // Diagonally off a corner: 0.8 along x and 0.8 along z is 1.13 on the ground: out of reach.
  EXPECT_FALSE(mesh->NearestPoint({edge.x - 0.8f, 0, edge.x - 0.8f}, 1.0f, result));
  // Height does not count: far above the island, the island's surface height comes back.
  ASSERT_TRUE(mesh->NearestPoint({32, 50, 2}, 1.0f, result));
  EXPECT_NEAR(result.y, 2.0f, 0.3f);
  EXPECT_NEAR(result.x, 32.0f, 1e-3f);
}

TEST(NavMeshBuild, RejectsUnusableGeometry) {
  struct Case {
    const char* name;
    WalkableGeometry geometry;
    NavMeshBuildSettings settings;
  };
  WalkableGeometry badIndex = UFloor();
  badIndex.Indices[4] = 999;
  WalkableGeometry nonFinite = UFloor();
  nonFinite.Vertices[2].x = INFINITY;
  WalkableGeometry wall;  // vertical faces only: nothing to walk on
  wall.Vertices = {{0, 0, 0}, {0, 5, 0}, {5, 5, 0}};
  wall.Indices = {0, 1, 2};
  WalkableGeometry partial = UFloor();
  partial.Indices.pop_back();
  NavMeshBuildSettings zeroCell = FineSettings();
  zeroCell.CellSize = 0.0f;
  NavMeshBuildSettings tinyCell = FineSettings();
  tinyCell.CellSize = 1e-4f;
  const Case cases[] = {
      {"index past the vertices", badIndex, FineSettings()},
      {"infinite coordinate", nonFinite, FineSettings()},
      {"no walkable face", wall, FineSettings()},
      {"index count not a multiple of three", partial, FineSettings()},
      {"zero cell size", UFloor(), zeroCell},
      {"voxel count beyond the bound", UFloor(), tinyCell},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(NavMeshGraph::Build(c.geometry, c.settings, error), nullptr) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

// What a few lines of a level's file can ask for is refused before any tile is built, with the
// bound that it passes named; a real level's sizes are far inside every bound.
TEST(NavMeshBuild, TotalsAreBoundedBeforeTheBuild) {
  struct Case {
    const char* name;
    float side;  // a square floor of this edge
    int triangles;  // the floor laid this many times over
    NavMeshBuildSettings settings;
    const char* bound;  // "" when it builds
  };
  const auto with = [](float cell, float cellHeight, float tile, float agentHeight = 2.0f, float radius = 0.0f) {
    NavMeshBuildSettings s = FineSettings();
    s.CellSize = cell;
    s.CellHeight = cellHeight;
    s.TileSize = tile;
    s.AgentHeight = agentHeight;
    s.AgentRadius = radius;
    return s;
  };
  const Case cases[] = {
      // 64 x 64 tiles of 4,006 x 4,006 voxels each: 6.6e10 voxels, built one tile after another.
      {"one large square, fine cells", 6400.0f, 1, with(0.025f, 0.1f, 100.0f), "MaxVoxelsPerTile"},
      // Tiles of a million voxels, but 4,096 of them.
      {"one large square, many tiles", 6400.0f, 1, with(0.1f, 0.1f, 100.0f), "MaxNavMeshVoxels"},
      {"the same over 2 x 2 tiles", 200.0f, 1, with(0.025f, 0.1f, 100.0f), "MaxVoxelsPerTile"},
      {"tiles of a hair's width", 10.0f, 1, with(0.25f, 0.1f, 1e-30f), "MaxNavMeshTiles"},
      {"a cell height of a hair", 10.0f, 1, with(0.25f, 1e-30f, 8.0f), "MaxAgentCellHeights"},
      {"an agent as tall as the world", 10.0f, 1, with(0.25f, 1e-4f, 8.0f, 90000.0f), "MaxAgentCellHeights"},
      {"an agent of the map's width", 10.0f, 1, with(0.01f, 0.1f, 8.0f, 2.0f, 90000.0f), "MaxAgentRadiusCells"},
      {"a cell of a hair", 10.0f, 1, with(1e-30f, 0.1f, 8.0f), "MaxVoxelsPerTile"},
      // 63 x 63 tiles, each reached by every one of 2,200 map-sized triangles.
      {"map-sized triangles over many tiles", 1000.0f, 1100, with(0.5f, 0.2f, 16.0f), "MaxNavMeshRasterColumns"},
      // Four tiles, but ten layers of the floor over their 16 million columns.
      {"a floor laid many times over", 64.0f, 5, with(0.016f, 0.1f, 32.0f), "MaxNavMeshRasterColumns"},
      {"a real level", 200.0f, 4, with(0.25f, 0.1f, 32.0f), ""},
  };
  for (const Case& c : cases) {
    WalkableGeometry floor;
    for (int i = 0; i < c.triangles; ++i) AddQuad(floor, 0.0f, 0.0f, c.side, c.side);
    std::string error;
    const std::unique_ptr<NavMeshGraph> graph = NavMeshGraph::Build(floor, c.settings, error);
    if (std::string(c.bound).empty()) {
      ASSERT_NE(graph, nullptr) << c.name << ": " << error;
      Vec3f point;
      EXPECT_TRUE(graph->NearestPoint({100.0f, 0.0f, 100.0f}, 1.0f, point)) << c.name;
    } else {
      EXPECT_EQ(graph, nullptr) << c.name;
      EXPECT_NE(error.find(c.bound), std::string::npos) << c.name << ": " << error;
    }
  }
}

// A point query's box is walked tile by tile, its corners converted to int tile coordinates: a
// reach of many tile widths, or a point far off the grid, overflowed that conversion (and a wide
// box was walked for hours). The box is cut to the tile grid, and the answers stay those of the
// whole box.
TEST_F(NavMeshFixture, FarPointsAndLongReachesAreQueriedWithinTheTileGrid) {
  struct Case {
    Vec3f query;
    float maxDistance;
    bool found;
    float x, z;  // the point found
  };
  const Case cases[] = {
      {{5.0f, 0.0f, 5.0f}, 1.0e12f, true, 5.0f, 5.0f},  // 6 * 10^10 tile widths each way
      {{5.0f, 0.0f, 5.0f}, std::numeric_limits<float>::infinity(), true, 5.0f, 5.0f},
      {{-1000.0f, 0.0f, 5.0f}, std::numeric_limits<float>::infinity(), true, 0.0f, 5.0f},
      {{32.0f, 0.0f, -3.0e38f}, 10.0f, false, 0.0f, 0.0f},  // 10^37 tile widths off
      {{3.0e38f, 0.0f, 3.0e38f}, 1.0e38f, false, 0.0f, 0.0f},
      {{50.0f, 0.0f, 2.0f}, 10.0f, false, 0.0f, 0.0f},  // on the grid's margin, out of reach
  };
  for (const Case& c : cases) {
    Vec3f point{7, 7, 7};
    ASSERT_EQ(mesh->NearestPoint(c.query, c.maxDistance, point), c.found) << c.query.x << ", " << c.query.z;
    if (c.found) {
      EXPECT_NEAR(point.x, c.x, 0.6f) << c.query.x << ", " << c.query.z;
      EXPECT_NEAR(point.z, c.z, 0.6f) << c.query.x << ", " << c.query.z;
    }
  }
  std::vector<Vec3f> corners;
  EXPECT_TRUE(mesh->FindPath({-2.0e9f, 0.0f, 2.0f}, {18.0f, 0.0f, 2.0f}, 1.0e10f, corners));
  ASSERT_FALSE(corners.empty());
  EXPECT_NEAR(corners.back().x, 18.0f, 0.3f);
}

// Tiles rasterise only the triangles that reach them: the same geometry builds the same tiles
// whether its triangles are few and large or many and small.
TEST(NavMeshBuild, TilesOfManySmallTrianglesMatchTheirContours) {
  WalkableGeometry fine;
  for (int x = 0; x < 40; ++x)
    for (int z = 0; z < 40; ++z) AddQuad(fine, static_cast<float>(x), static_cast<float>(z), x + 1.0f, z + 1.0f);
  NavMeshBuildSettings settings = FineSettings();
  settings.TileSize = 8.0f;
  std::string error;
  WalkableGeometry coarse;
  AddQuad(coarse, 0.0f, 0.0f, 40.0f, 40.0f);
  const auto first = NavMeshGraph::Build(fine, settings, error);
  const auto second = NavMeshGraph::Build(coarse, settings, error);
  ASSERT_NE(first, nullptr) << error;
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(first->TileCount(), 25);
  std::vector<Vec3f> a, b;
  ASSERT_TRUE(first->FindPath({0.5f, 0, 0.5f}, {39.5f, 0, 39.5f}, 1.0f, a));
  ASSERT_TRUE(second->FindPath({0.5f, 0, 0.5f}, {39.5f, 0, 39.5f}, 1.0f, b));
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y && a[i].z == b[i].z);
  const std::vector<GraphContour> fineContours = first->TileContours();
  const std::vector<GraphContour> coarseContours = second->TileContours();
  ASSERT_EQ(fineContours.size(), coarseContours.size());
  for (std::size_t c = 0; c < fineContours.size(); ++c) {
    ASSERT_EQ(fineContours[c].Points.size(), coarseContours[c].Points.size()) << c;
    for (std::size_t i = 0; i < fineContours[c].Points.size(); ++i) {
      const Vec3f p = fineContours[c].Points[i], q = coarseContours[c].Points[i];
      EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << c << " " << i;
    }
  }
}

// A 6 x 4 grid with a wall in column 2 open only in the top row.
std::unique_ptr<GridGraph> WallGrid() {
  GridGraphSettings s;
  s.Width = 6;
  s.Depth = 4;
  s.CellSize = 1.0f;
  s.Height = 0.5f;
  const char* rows[] = {"..x...", "..x...", "..x...", "......"};
  std::vector<std::uint8_t> cells;
  for (const char* row : rows)
    for (const char* c = row; *c; ++c) cells.push_back(*c == '.' ? 1 : 0);
  std::string error;
  auto grid = GridGraph::Create(s, cells, error);
  EXPECT_NE(grid, nullptr) << error;
  return grid;
}

TEST(GridGraphTest, PathGoesThroughTheGapAndIsStraightened) {
  auto grid = WallGrid();
  std::vector<Vec3f> corners;
  ASSERT_TRUE(grid->FindPath({0.5f, 0, 0.5f}, {5.5f, 0, 0.5f}, 10.0f, corners));
  ASSERT_GE(corners.size(), 3u);
  EXPECT_EQ(corners.front(), (Vec3f{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(corners.back(), (Vec3f{5.5f, 0.5f, 0.5f}));
  for (const Vec3f& c : corners) EXPECT_EQ(c.y, 0.5f);
  // Every inner corner lies in the open top row, on either side of the wall.
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    EXPECT_GE(corners[i].z, 3.0f);
    EXPECT_FALSE(corners[i].x > 2.0f && corners[i].x < 3.0f && corners[i].z < 3.0f);
  }
  EXPECT_LE(corners.size(), 5u);  // straightened, not one corner per cell
  // Open ground: straight from start to end.
  ASSERT_TRUE(grid->FindPath({3.5f, 0, 0.5f}, {5.5f, 0, 2.5f}, 10.0f, corners));
  EXPECT_EQ(corners.size(), 2u);
}

TEST(GridGraphTest, NoPathAndPointLimits) {
  GridGraphSettings s;
  s.Width = 3;
  s.Depth = 1;
  std::string error;
  auto grid = GridGraph::Create(s, {1, 0, 1}, error);
  ASSERT_NE(grid, nullptr) << error;
  std::vector<Vec3f> corners = {{9, 9, 9}};
  EXPECT_FALSE(grid->FindPath({0.5f, 0, 0.5f}, {2.5f, 0, 0.5f}, 10.0f, corners));
  EXPECT_EQ(corners.size(), 1u);
  Vec3f result{7, 7, 7};
  // On the blocked cell, half a unit from both neighbours: the tie goes to the lower cell.
  ASSERT_TRUE(grid->NearestPoint({1.5f, 0, 0.5f}, 1.0f, result));
  EXPECT_EQ(result, (Vec3f{1.0f, 0.0f, 0.5f}));
  result = {7, 7, 7};
  EXPECT_FALSE(grid->NearestPoint({-1.5f, 0, 0.5f}, 1.0f, result));
  EXPECT_EQ(result, (Vec3f{7, 7, 7}));
  EXPECT_TRUE(grid->NearestPoint({-0.9f, 3, 0.5f}, 1.0f, result));
  EXPECT_EQ(result, (Vec3f{0.0f, 0.0f, 0.5f}));
}

TEST(GridGraphTest, RejectsBadSizes) {
  std::string error;
  GridGraphSettings s;
  s.Width = 2;
  s.Depth = 2;
  EXPECT_EQ(GridGraph::Create(s, {1, 1, 1}, error), nullptr);
  s.Width = 1 << 20;
  s.Depth = 1 << 20;
  EXPECT_EQ(GridGraph::Create(s, {}, error), nullptr);
  s.Width = 2;
  s.Depth = 2;
  s.CellSize = -1.0f;
  EXPECT_EQ(GridGraph::Create(s, {1, 1, 1, 1}, error), nullptr);
}

constexpr const char* SmallFile = R"(# a level's graphs
vorn-pathfinding 1
navmesh
cell 0.25 0.1
agent 2 0 0.9 45
tile 16
v 0 0 0
v 0 0 10
v 10 0 10
v 10 0 0
f 0 1 2
f 0 2 3
end
grid 0 0 1 0 3 2
row ...
row .x.
end
)";

TEST(PathfindingDataTest, ReadsWritesAndBuilds) {
  std::string error;
  auto data = ParsePathfindingData(SmallFile, error);
  ASSERT_TRUE(data) << error;
  ASSERT_TRUE(data->NavMesh && data->Grid);
  EXPECT_EQ(data->NavMesh->Geometry.Vertices.size(), 4u);
  EXPECT_EQ(data->Grid->Walkable, (std::vector<std::uint8_t>{1, 1, 1, 1, 0, 1}));
  auto again = ParsePathfindingData(WritePathfindingData(*data), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->NavMesh->Settings, data->NavMesh->Settings);
  EXPECT_EQ(again->Grid->Walkable, data->Grid->Walkable);
  auto pathfinder = Pathfinder::Create(*data, error);
  ASSERT_NE(pathfinder, nullptr) << error;
  std::vector<Vec3f> corners;
  EXPECT_TRUE(pathfinder->PathQuery(NavmeshGraphMask, {1, 0, 1}, {9, 0, 9}, corners));
  EXPECT_TRUE(pathfinder->PathQuery(GridGraphMask, {0.5f, 0, 0.5f}, {2.5f, 0, 1.5f}, corners));
  EXPECT_FALSE(pathfinder->PathQuery(4, {1, 0, 1}, {9, 0, 9}, corners));
  pathfinder->SetMaxNearestNodeDistance(1.0f);
  Vec3f result;
  EXPECT_FALSE(pathfinder->PointQuery(NavmeshGraphMask, {12, 0, 5}, result));
  EXPECT_TRUE(pathfinder->PointQuery(NavmeshGraphMask, {10.5f, 0, 5}, result));
}

TEST(PathfindingDataTest, BadFilesNameTheirFault) {
  const std::string base = SmallFile;
  struct Case {
    const char* name;
    std::string text;
    const char* expect;
  };
  const Case cases[] = {
      {"empty", "", "empty"},
      {"wrong header", "pathfinding 1\n", "must start with"},
      {"future version", "vorn-pathfinding 2\nnavmesh\nend\n", "version 2"},
      {"no graph", "vorn-pathfinding 1\n", "no navmesh"},
      {"unclosed", "vorn-pathfinding 1\nnavmesh\nv 0 0 0\n", "not closed"},
      {"index before vertex", "vorn-pathfinding 1\nnavmesh\nv 0 0 0\nf 0 1 2\nend\n", "before it is defined"},
      {"huge index", "vorn-pathfinding 1\nnavmesh\nv 0 0 0\nf 0 0 99999999999\nend\n", "bad triangle index"},
      {"nan vertex", "vorn-pathfinding 1\nnavmesh\nv nan 0 0\nend\n", "bad vertex"},
      {"no triangles", "vorn-pathfinding 1\nnavmesh\nv 0 0 0\nend\n", "without triangles"},
      {"short row", "vorn-pathfinding 1\ngrid 0 0 1 0 3 1\nrow ..\nend\n", "row length"},
      {"extra row", "vorn-pathfinding 1\ngrid 0 0 1 0 1 1\nrow .\nrow .\nend\n", "more rows"},
      {"missing row", "vorn-pathfinding 1\ngrid 0 0 1 0 1 2\nrow .\nend\n", "fewer rows"},
      {"grid too big", "vorn-pathfinding 1\ngrid 0 0 1 0 100000 100000\nend\n", "out of range"},
      {"second navmesh", base + "navmesh\nend\n", "second navmesh"},
      {"not utf-8", "vorn-pathfinding 1\n\xff\xfe\n", "outside ASCII"},
      {"nul byte", std::string("vorn-pathfinding 1\n\0\n", 21), "control character"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParsePathfindingData(c.text, error)) << c.name;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
  }
  // A vertex line repeated many times is accepted and bounded only by the file size.
  std::string many = "vorn-pathfinding 1\nnavmesh\n";
  for (int i = 0; i < 10000; ++i) many += "v 0 0 0\n";
  many += "f 0 1 2\nend\n";
  std::string error;
  EXPECT_TRUE(ParsePathfindingData(many, error)) << error;
  EXPECT_FALSE(ParsePathfindingData(std::string(MaxPathfindingDataBytes + 1, ' '), error));
}

}  // namespace
}  // namespace VORN::Platform::Pathfinding

#ifdef VORN_SAMPLE_LEVEL
#include <fstream>
#include <sstream>

namespace VORN::Platform::Pathfinding {
namespace {

TEST(PathfindingDataTest, SampleLevelGraphConnectsItsLanesAroundTheRock) {
  std::ifstream in(std::string(VORN_SAMPLE_LEVEL) + "/Pathfinding.bytes", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto pathfinder = Pathfinder::Load(text.str(), error);
  ASSERT_NE(pathfinder, nullptr) << error;
  std::vector<Vec3f> corners;
  // Both lanes' starts reach the ship at the east end.
  EXPECT_TRUE(pathfinder->PathQuery(NavmeshGraphMask, {2, 0, 12}, {42, 0, 12}, corners));
  EXPECT_TRUE(pathfinder->PathQuery(NavmeshGraphMask, {2, 0, 20}, {42, 0, 13}, corners));
  // Across the rock: it is walked around.
  ASSERT_TRUE(pathfinder->PathQuery(NavmeshGraphMask, {23, 0, 10}, {23, 0, 19}, corners));
  EXPECT_GE(corners.size(), 3u);
  Vec3f onRock;
  pathfinder->SetMaxNearestNodeDistance(1.0f);
  EXPECT_FALSE(pathfinder->PointQuery(NavmeshGraphMask, {23, 0, 14.5f}, onRock));
}

}  // namespace
}  // namespace VORN::Platform::Pathfinding
#endif
