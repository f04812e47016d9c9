// The navmesh queries that feed the simulation are our own code over the library's tiles; they
// follow the library's query code operation for operation. On x86-64 the library rounds every
// operation on its own, as our code does, so there the two must agree bit for bit on every
// query: a sweep over the crowd level's maze (several tiles, narrow doors, pillars) and over a
// floor with a raised island, with points on, beside and far off the mesh.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pathfinding/NavMeshGraph.h"
#include "platform/pathfinding/PathfindingData.h"

namespace VORN::Platform::Pathfinding {
namespace {

bool SameBits(const Vec3f& a, const Vec3f& b) { return std::memcmp(&a, &b, sizeof(Vec3f)) == 0; }

std::string Text(const Vec3f& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

std::unique_ptr<NavMeshGraph> CrowdMaze() {
  std::ifstream in(std::string(VORN_LEVELS_FOLDER) + "/crowd/Pathfinding.bytes", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto data = ParsePathfindingData(text.str(), error);
  if (!data || !data->NavMesh) return nullptr;
  return NavMeshGraph::Build(data->NavMesh->Geometry, data->NavMesh->Settings, error);
}

// A floor with a ramp up to a raised island and a cell size that is not a power of two.
std::unique_ptr<NavMeshGraph> RampFloor() {
  WalkableGeometry g;
  g.Vertices = {{0, 0, 0}, {0, 0, 12}, {12, 0, 12}, {12, 0, 0}, {12, 0, 3}, {12, 0, 9}, {18, 1.5f, 9}, {18, 1.5f, 3},
                {18, 1.5f, 0}, {18, 1.5f, 12}, {26, 1.5f, 12}, {26, 1.5f, 0}};
  g.Indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
  NavMeshBuildSettings s;
  s.CellSize = 0.3f;
  s.CellHeight = 0.2f;
  s.AgentRadius = 0.4f;
  s.TileSize = 10.0f;
  std::string error;
  return NavMeshGraph::Build(g, s, error);
}

TEST(ExactNavMeshQueries, AgreeWithTheLibraryBitForBitOnThisBuild) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "only a build of the library that rounds every operation on its own gives the reference";
#endif
  struct Case {
    const char* name;
    std::unique_ptr<NavMeshGraph> mesh;
    float width;
    float depth;
  };
  Case cases[] = {{"crowd maze", CrowdMaze(), 40, 30}, {"ramp floor", RampFloor(), 26, 12}};
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  const auto coordinate = [&state](float extent) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Quarter units half the time (on vertices, edges and axes of symmetry), else any float.
    const auto r = static_cast<std::uint32_t>(state >> 40);
    const float margin = 2.0f;
    if (r & 1u) return static_cast<float>((r >> 1) % static_cast<std::uint32_t>((extent + 2 * margin) * 4)) / 4.0f - margin;
    return static_cast<float>(r >> 1) / static_cast<float>(1u << 23) * (extent + 2 * margin) - margin;
  };
  for (Case& c : cases) {
    ASSERT_NE(c.mesh, nullptr) << c.name;
    int paths = 0;
    for (int i = 0; i < 3000; ++i) {
      const Vec3f a{coordinate(c.width), 0.0f, coordinate(c.depth)};
      const Vec3f b{coordinate(c.width), 1.0f, coordinate(c.depth)};
      const float limit = (i % 3 == 0) ? 1.0f : 10.0f;
      Vec3f ours, library;
      const bool foundOurs = c.mesh->NearestPoint(a, limit, ours);
      ASSERT_EQ(foundOurs, c.mesh->LibraryNearestPoint(a, limit, library)) << c.name << " nearest to " << Text(a);
      if (foundOurs) {
        EXPECT_TRUE(SameBits(ours, library)) << c.name << " nearest to " << Text(a) << ": " << Text(ours) << " vs. " << Text(library);
      }
      std::vector<Vec3f> ourCorners, libraryCorners;
      const bool pathOurs = c.mesh->FindPath(a, b, limit, ourCorners);
      ASSERT_EQ(pathOurs, c.mesh->LibraryFindPath(a, b, limit, libraryCorners)) << c.name << " path " << Text(a) << " to " << Text(b);
      if (!pathOurs) continue;
      ++paths;
      ASSERT_EQ(ourCorners.size(), libraryCorners.size()) << c.name << " path " << Text(a) << " to " << Text(b);
      for (std::size_t k = 0; k < ourCorners.size(); ++k) {
        EXPECT_TRUE(SameBits(ourCorners[k], libraryCorners[k]))
            << c.name << " path " << Text(a) << " to " << Text(b) << " corner " << k << ": " << Text(ourCorners[k]) << " vs. "
            << Text(libraryCorners[k]);
      }
    }
    EXPECT_GT(paths, 400) << c.name;  // the sweep found paths, not only misses
  }
}

}  // namespace
}  // namespace VORN::Platform::Pathfinding
