// The outlines of the walkable area that become local avoidance's static obstacles: the grid's
// loops around walkable cells (holes, notches, cells touching at a corner), and the navmesh's
// per tile, closed on one tile and open where the outline crosses into the next.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pathfinding/GridGraph.h"
#include "platform/pathfinding/NavMeshGraph.h"

namespace VORN::Platform::Pathfinding {
namespace {

struct Expected {
  bool closed;
  std::vector<Vec3f> points;
};

void ExpectContours(const std::vector<GraphContour>& actual, const std::vector<Expected>& expected, const std::string& name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].Closed, expected[i].closed) << name << " contour " << i;
    ASSERT_EQ(actual[i].Points.size(), expected[i].points.size()) << name << " contour " << i;
    for (std::size_t k = 0; k < expected[i].points.size(); ++k) {
      const Vec3f a = actual[i].Points[k];
      const Vec3f e = expected[i].points[k];
      EXPECT_EQ(a, e) << name << " contour " << i << " point " << k << ": (" << a.x << ", " << a.y << ", " << a.z << ")";
    }
  }
}

// ---- Grid

// A grid at origin (10, -2) with half-unit cells at height 3; `rows` from z = 0 up, '.' walkable.
std::unique_ptr<GridGraph> Grid(std::int32_t width, std::vector<std::string> rows) {
  GridGraphSettings s;
  s.OriginX = 10.0f;
  s.OriginZ = -2.0f;
  s.CellSize = 0.5f;
  s.Height = 3.0f;
  s.Width = width;
  s.Depth = static_cast<std::int32_t>(rows.size());
  std::vector<std::uint8_t> walkable;
  for (const std::string& row : rows)
    for (const char c : row) walkable.push_back(c == '.' ? 1 : 0);
  std::string error;
  auto grid = GridGraph::Create(s, std::move(walkable), error);
  EXPECT_NE(grid, nullptr) << error;
  return grid;
}

// A closed loop through lattice corners (column, row) of that grid.
Expected Loop(std::vector<std::pair<int, int>> corners) {
  Expected e{true, {}};
  for (const auto& [x, z] : corners) e.points.push_back({10.0f + 0.5f * static_cast<float>(x), 3.0f, -2.0f + 0.5f * static_cast<float>(z)});
  return e;
}

TEST(GridContoursTest, WalkableAreaIsOutlinedByClosedLoopsOfItsCorners) {
  struct Case {
    const char* name;
    std::int32_t width;
    std::vector<std::string> rows;
    std::vector<Expected> contours;
  };
  const Case cases[] = {
      {"open field", 4, {"....", "....", "...."}, {Loop({{0, 0}, {4, 0}, {4, 3}, {0, 3}})}},
      // The outline runs counter-clockwise from +x toward +z, the hole's clockwise; both start at
      // their lowest corner.
      {"field with a hole",
       5,
       {".....", ".....", "..x..", ".....", "....."},
       {Loop({{0, 0}, {5, 0}, {5, 5}, {0, 5}}), Loop({{2, 2}, {2, 3}, {3, 3}, {3, 2}})}},
      {"a hole of two cells and a notch",
       4,
       {"....", ".xx.", "....", "...x"},
       {Loop({{0, 0}, {4, 0}, {4, 3}, {3, 3}, {3, 4}, {0, 4}}), Loop({{1, 1}, {1, 2}, {3, 2}, {3, 1}})}},
      // Cells that touch only at a corner are not joined (a path may not cut that corner): two loops.
      {"cells touching at a corner", 2, {".x", "x."}, {Loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), Loop({{1, 1}, {2, 1}, {2, 2}, {1, 2}})}},
      // A hole that touches the outside at a corner: one loop, through that corner twice.
      {"hole touching the edge at a corner",
       3,
       {"...", ".x.", "..x"},
       {Loop({{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {0, 3}})}},
      {"nothing walkable", 2, {"xx", "xx"}, {}},
  };
  for (const Case& c : cases) {
    const auto grid = Grid(c.width, c.rows);
    ASSERT_NE(grid, nullptr) << c.name;
    ExpectContours(grid->Contours(0.4f), c.contours, c.name);
    // The cells share one height: no threshold walls any of them off.
    ExpectContours(grid->Contours(0.0f), c.contours, std::string(c.name) + " at threshold 0");
  }
}

// ---- Navmesh

void AddQuad(WalkableGeometry& g, float x0, float z0, float x1, float z1) {
  const auto base = static_cast<std::uint32_t>(g.Vertices.size());
  g.Vertices.insert(g.Vertices.end(), {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}});
  g.Indices.insert(g.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// An 8 x 8 floor around a 2 x 2 hole at x, z 3..5, in quarter-unit voxels. Recast's walkable
// area ends one voxel inside the floor's edge (the ledge filter) and the hole grows by one,
// with its corners cut by the outline's simplification.
std::unique_ptr<NavMeshGraph> FloorWithAHole(float tileSize) {
  WalkableGeometry g;
  AddQuad(g, 0, 0, 8, 3);
  AddQuad(g, 0, 5, 8, 8);
  AddQuad(g, 0, 3, 3, 5);
  AddQuad(g, 5, 3, 8, 5);
  NavMeshBuildSettings s;
  s.CellSize = 0.25f;
  s.CellHeight = 0.1f;
  s.TileSize = tileSize;
  std::string error;
  auto mesh = NavMeshGraph::Build(g, s, error);
  EXPECT_NE(mesh, nullptr) << error;
  return mesh;
}

TEST(NavMeshContoursTest, OneTileGivesTheClosedOutlineAndTheHole) {
  const auto mesh = FloorWithAHole(16.0f);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->TileCount(), 1);
  // The polygons' winding: the walkable area on the right in (x, z) (the outline clockwise from
  // +x toward +z, the hole counter-clockwise), as the grid's loops are once reversed.
  constexpr float y = 0.1f;  // one voxel up
  ExpectContours(mesh->TileContours(),
                 {{true, {{2.75f, y, 4}, {2.75f, y, 3}, {4, y, 2.75f}, {5, y, 2.75f}, {5.25f, y, 4}, {5, y, 5.25f}, {4, y, 5.25f}, {2.75f, y, 5}}},
                  {true, {{4, y, 0.25f}, {0.25f, y, 0.25f}, {0.25f, y, 4}, {0.25f, y, 7.75f}, {4, y, 7.75f}, {7.75f, y, 7.75f}, {7.75f, y, 4}, {7.75f, y, 0.25f}}}},
                 "one tile");
}

TEST(NavMeshContoursTest, TilesGiveOpenPiecesThatEndOnTheirBordersAndLeaveTheSeamsOut) {
  const auto mesh = FloorWithAHole(4.0f);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->TileCount(), 4);
  constexpr float y = 0.1f;
  // Tile by tile (row z, then column x), each with a piece of the hole and one of the outline;
  // together they are the one-tile outlines, cut at x = 4 and z = 4.
  ExpectContours(mesh->TileContours(),
                 {{false, {{2.75f, y, 4}, {2.75f, y, 3}, {4, y, 2.75f}}},
                  {false, {{4, y, 0.25f}, {0.25f, y, 0.25f}, {0.25f, y, 4}}},
                  {false, {{4, y, 2.75f}, {5, y, 2.75f}, {5.25f, y, 4}}},
                  {false, {{7.75f, y, 4}, {7.75f, y, 0.25f}, {4, y, 0.25f}}},
                  {false, {{4, y, 5.25f}, {2.75f, y, 5}, {2.75f, y, 4}}},
                  {false, {{0.25f, y, 4}, {0.25f, y, 7.75f}, {4, y, 7.75f}}},
                  {false, {{5.25f, y, 4}, {5, y, 5.25f}, {4, y, 5.25f}}},
                  {false, {{4, y, 7.75f}, {7.75f, y, 7.75f}, {7.75f, y, 4}}}},
                 "four tiles");
}

TEST(NavMeshContoursTest, ACutAddsItsOutline) {
  const auto mesh = FloorWithAHole(16.0f);
  ASSERT_NE(mesh, nullptr);
  std::string error;
  ASSERT_TRUE(mesh->SetCuts({{{1, 1}, {2, 1}, {2, 2}, {1, 2}}}, error)) << error;
  const std::vector<GraphContour> contours = mesh->TileContours();
  ASSERT_EQ(contours.size(), 3u);
  for (const GraphContour& c : contours) EXPECT_TRUE(c.Closed);
  ASSERT_TRUE(mesh->SetCuts({}, error)) << error;
  EXPECT_EQ(mesh->TileContours().size(), 2u);
}

}  // namespace
}  // namespace VORN::Platform::Pathfinding
