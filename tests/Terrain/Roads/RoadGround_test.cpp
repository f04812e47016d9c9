// The CPU ray cast onto the ground: its grid gives the answers of testing every triangle, rays
// through shared edges and vertices hit, misses and reach, broken meshes, and the draping of a
// road onto the tile map's own meshes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Terrain/MeshBuilding/TileMapMeshes.h"
#include "Terrain/Roads/RoadGenerator.h"
#include "Terrain/Roads/RoadGround.h"
#include "Terrain/Text/TerrainText.h"
#include "bench/RoadBenchNetworks.h"
#include "bench/TerrainBenchMaps.h"
#include "tests/Terrain/Roads/RoadTesting.h"

namespace VORN::RoadSystem {
namespace {

using Platform::Host::MeshData;

// A bumpy grid of w x h cells of `size`, two triangles per cell, heights from a fixed pattern.
MeshData Bumps(int w, int h, float size) {
  MeshData mesh;
  for (int x = 0; x <= w; ++x) {
    for (int z = 0; z <= h; ++z) {
      mesh.Positions.push_back({x * size, std::sin(x * 0.7f) + std::cos(z * 1.3f), z * size});
    }
  }
  const auto at = [h](int x, int z) { return static_cast<std::uint32_t>(x * (h + 1) + z); };
  for (int x = 0; x < w; ++x) {
    for (int z = 0; z < h; ++z) {
      mesh.Indices.insert(mesh.Indices.end(), {at(x, z), at(x + 1, z), at(x + 1, z + 1)});
      mesh.Indices.insert(mesh.Indices.end(), {at(x, z), at(x + 1, z + 1), at(x, z + 1)});
    }
  }
  return mesh;
}

// The slow, obviously right answer: every triangle, the nearest hit.
bool BruteForce(const MeshData& mesh, Vector3 origin, Vector3 direction, float maxDistance, float& nearest) {
  bool found = false;
  for (std::size_t i = 0; i + 2 < mesh.Indices.size(); i += 3) {
    float distance = 0.0f;
    if (MeshGround::RayTriangle(origin, direction, maxDistance, mesh.Positions[mesh.Indices[i]],
                                mesh.Positions[mesh.Indices[i + 1]], mesh.Positions[mesh.Indices[i + 2]], distance) &&
        (!found || distance < nearest)) {
      nearest = distance;
      found = true;
    }
  }
  return found;
}

TEST(RoadGroundTest, GridAnswersAsTestingEveryTriangle) {
  const MeshData mesh = Bumps(24, 16, 0.75f);
  const MeshGround ground(mesh);
  EXPECT_EQ(ground.TriangleCount(), 24u * 16u * 2u);
  std::mt19937 random(7);
  const auto uniform = [&](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(random() % 100000u) / 100000.0f;
  };
  int hits = 0;
  for (int i = 0; i < 2000; ++i) {
    // Vertical rays over and beyond the mesh, and slanted ones crossing many cells.
    const Vector3 origin{uniform(-2.0f, 20.0f), uniform(3.0f, 6.0f), uniform(-2.0f, 14.0f)};
    const Vector3 direction = i % 2 == 0 ? Vector3{0.0f, -1.0f, 0.0f}
                                         : Platform::Normalized({uniform(-1.0f, 1.0f), -0.5f, uniform(-1.0f, 1.0f)});
    const float reach = uniform(1.0f, 30.0f);
    float expected = 0.0f;
    const bool expectHit = BruteForce(mesh, origin, direction, reach, expected);
    GroundHit hit;
    ASSERT_EQ(ground.Raycast(origin, direction, reach, hit), expectHit) << "ray " << i;
    if (!expectHit) continue;
    ++hits;
    const Vector3 point = origin + direction * expected;
    EXPECT_NEAR(hit.point.x, point.x, 1e-4f);
    EXPECT_NEAR(hit.point.y, point.y, 1e-4f);
    EXPECT_NEAR(hit.point.z, point.z, 1e-4f);
    EXPECT_NEAR(Platform::Magnitude(hit.normal), 1.0f, 1e-5f);
    EXPECT_LT(Platform::Dot(hit.normal, direction), 0.0f) << "the normal faces the ray";
  }
  EXPECT_GT(hits, 800);
}

TEST(RoadGroundTest, RaysThroughSharedEdgesAndVerticesHit) {
  // Every vertex and every edge midpoint of a flat grid of unit cells, from both windings.
  MeshData mesh = Bumps(6, 6, 1.0f);
  for (Vector3& p : mesh.Positions) p.y = 0.5f;
  for (int flip = 0; flip < 2; ++flip) {
    if (flip == 1) {
      for (std::size_t i = 0; i < mesh.Indices.size(); i += 3) std::swap(mesh.Indices[i + 1], mesh.Indices[i + 2]);
    }
    const MeshGround ground(mesh);
    for (float x = 0.0f; x <= 6.0f; x += 0.5f) {
      for (float z = 0.0f; z <= 6.0f; z += 0.5f) {
        GroundHit hit;
        ASSERT_TRUE(ground.Raycast({x, 10.5f, z}, {0.0f, -1.0f, 0.0f}, 20.0f, hit)) << x << ", " << z;
        EXPECT_EQ(hit.point.y, 0.5f);
        EXPECT_EQ(hit.normal, (Vector3{0.0f, 1.0f, 0.0f}));
      }
    }
  }
}

TEST(RoadGroundTest, OnARidgeTheFirstTriangleInMeshOrderGivesTheNormal) {
  // A flat triangle and a sloped one share the edge x = 0; a ray down that edge hits both at
  // the same distance.
  const std::vector<Vector3> flat{{-1.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}};
  const std::vector<Vector3> sloped{{0.0f, 0.0f, -1.0f}, {1.0f, 1.0f, -1.0f}, {0.0f, 0.0f, 1.0f}};
  for (const bool flatFirst : {true, false}) {
    MeshData mesh;
    for (const Vector3 p : flatFirst ? flat : sloped) mesh.Positions.push_back(p);
    for (const Vector3 p : flatFirst ? sloped : flat) mesh.Positions.push_back(p);
    mesh.Indices = {0, 1, 2, 3, 4, 5};
    const MeshGround ground(mesh);
    for (const Vector3 direction : {Vector3{0.0f, -1.0f, 0.0f}, Platform::Normalized({0.0f, -1.0f, 0.01f})}) {
      GroundHit hit;
      ASSERT_TRUE(ground.Raycast({0.0f, 5.0f, 0.0f}, direction, 10.0f, hit));
      EXPECT_EQ(hit.normal.x == 0.0f, flatFirst) << "flat first: " << flatFirst << ", dz " << direction.z;
    }
  }
}

TEST(RoadGroundTest, AtAVertexOfManyTrianglesTheFirstInMeshOrderWins) {
  // Eight triangles of different slopes fan out from one apex; a ray down through the apex hits
  // all of them at the same distance, more than are tested side by side at once. Whichever comes
  // first in the mesh gives the normal, cast alone or dropped in a batch.
  const Vector3 ring[8] = {{1.0f, 0.1f, 0.0f},   {1.0f, 0.3f, 1.0f},  {0.0f, 0.2f, 1.0f},  {-1.0f, 0.6f, 1.0f},
                           {-1.0f, 0.4f, 0.0f},  {-1.0f, 0.9f, -1.0f}, {0.0f, 0.5f, -1.0f}, {1.0f, 0.7f, -1.0f}};
  const Vector3 apex{0.0f, 0.0f, 0.0f};
  const Vector3 down{0.0f, -1.0f, 0.0f};
  for (int first = 0; first < 8; ++first) {
    MeshData mesh;
    for (int k = 0; k < 8; ++k) {
      const int t = (first + k) % 8;
      const auto base = static_cast<std::uint32_t>(mesh.Positions.size());
      mesh.Positions.insert(mesh.Positions.end(), {apex, ring[t], ring[(t + 1) % 8]});
      mesh.Indices.insert(mesh.Indices.end(), {base, base + 1, base + 2});
    }
    MeshData alone;
    alone.Positions.assign(mesh.Positions.begin(), mesh.Positions.begin() + 3);
    alone.Indices = {0, 1, 2};
    GroundHit expected;
    ASSERT_TRUE(MeshGround(alone).Raycast({0.0f, 5.0f, 0.0f}, down, 10.0f, expected));

    const MeshGround ground(mesh);
    GroundHit hit;
    ASSERT_TRUE(ground.Raycast({0.0f, 5.0f, 0.0f}, down, 10.0f, hit)) << "first " << first;
    EXPECT_EQ(hit.point, expected.point) << "first " << first;
    EXPECT_EQ(hit.normal, expected.normal) << "first " << first;
    std::vector<Vector3> points{{0.0f, -5.0f, 0.0f}}, normals(1);
    std::vector<std::uint8_t> hits(1);
    ground.DropOnto(points, normals, hits, 10.0f, 10.0f);
    ASSERT_EQ(hits[0], 1) << "first " << first;
    EXPECT_EQ(points[0], expected.point) << "first " << first;
    EXPECT_EQ(normals[0], expected.normal) << "first " << first;
  }
}

TEST(RoadGroundTest, MissesReachAndBrokenInput) {
  MeshData mesh = Bumps(4, 4, 1.0f);
  for (Vector3& p : mesh.Positions) p.y = 0.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Broken triangles are left out: an index past the end, a corner that is not finite.
  mesh.Positions.push_back({nan, 0.0f, 0.0f});
  const auto bad = static_cast<std::uint32_t>(mesh.Positions.size() - 1);
  mesh.Indices.insert(mesh.Indices.end(), {0, 1, 999, 0, bad, 1});
  const MeshGround ground(mesh);
  EXPECT_EQ(ground.TriangleCount(), 32u);
  struct Case {
    const char* what;
    Vector3 origin, direction;
    float reach;
    bool hit;
  };
  const Case cases[] = {
      {"straight down", {2.0f, 10.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, 20.0f, true},
      {"too short", {2.0f, 10.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, 9.0f, false},
      {"exactly reaching", {2.0f, 10.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, true},
      {"beside the mesh", {5.5f, 10.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, 20.0f, false},
      {"below the ground, upwards: both faces count", {2.0f, -3.0f, 2.0f}, {0.0f, 1.0f, 0.0f}, 20.0f, true},
      {"pointing away", {2.0f, 10.0f, 2.0f}, {0.0f, 1.0f, 0.0f}, 20.0f, false},
      {"parallel to the ground", {-1.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 0.0f}, 20.0f, false},
      {"origin not finite", {nan, 10.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, 20.0f, false},
      {"infinite reach", {2.0f, 10.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, inf, true},
      {"far away", {1e30f, 10.0f, -1e30f}, {0.0f, -1.0f, 0.0f}, 20.0f, false},
  };
  for (const Case& c : cases) {
    GroundHit hit;
    EXPECT_EQ(ground.Raycast(c.origin, c.direction, c.reach, hit), c.hit) << c.what;
  }
  // No triangles: every ray misses.
  const MeshGround empty{MeshData{}};
  GroundHit hit;
  EXPECT_FALSE(empty.Raycast({0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 5.0f, hit));
  // A few huge triangles over a vast area make a small grid, not one of millions of cells.
  MeshData vast;
  vast.Positions = {{-1e7f, 0, -1e7f}, {1e7f, 0, -1e7f}, {1e7f, 0, 1e7f}, {0.0f, 0.0f, 0.0f}, {0.001f, 0.0f, 0.0f},
                    {0.0f, 0.0f, 0.001f}};
  vast.Indices = {0, 1, 2, 3, 4, 5};
  const MeshGround wide(vast);
  EXPECT_LE(static_cast<std::int64_t>(wide.CellsX()) * wide.CellsZ(), 4 * 2 + 16);
  EXPECT_TRUE(wide.Raycast({5e6f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 20.0f, hit));
}

// Dropping many points at once gives, point by point and bit for bit, what casting each one down
// gives: on a bumpy grid with a shelf over part of it (two layers under one point) and an
// upright wall (hit by no vertical ray), at vertices, on edges, on cell borders, beside the
// ground and from points that are not finite; a miss leaves the point and its normal.
TEST(RoadGroundTest, DroppingPointsAnswersAsCastingEachDown) {
  MeshData mesh = Bumps(8, 6, 0.5f);
  const auto base = static_cast<std::uint32_t>(mesh.Positions.size());
  mesh.Positions.insert(mesh.Positions.end(), {{1.0f, 2.0f, 1.0f}, {3.0f, 2.5f, 1.0f}, {1.0f, 2.0f, 2.5f},  // shelf
                                               {2.0f, -1.0f, 0.5f}, {2.0f, 3.0f, 0.5f}, {2.0f, 3.0f, 2.5f}});  // wall
  mesh.Indices.insert(mesh.Indices.end(), {base, base + 1, base + 2, base + 3, base + 4, base + 5});
  const MeshGround ground(mesh);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Vector3> points;
  for (const Vector3 p : mesh.Positions) points.push_back({p.x, p.y - 0.25f, p.z});
  for (std::size_t i = 0; i + 2 < mesh.Indices.size(); i += 3) {
    const Vector3 a = mesh.Positions[mesh.Indices[i]], b = mesh.Positions[mesh.Indices[i + 1]];
    points.push_back({0.5f * (a.x + b.x), 0.0f, 0.5f * (a.z + b.z)});
  }
  for (float x = -0.5f; x <= 4.5f; x += 0.125f) points.push_back({x, 1.0f, 1.75f});
  points.insert(points.end(), {{std::nextafter(2.0f, 3.0f), 0.0f, 1.5f}, {9.0f, 0.0f, 1.0f}, {nan, 0.0f, 1.0f},
                               {1.0f, nan, 1.0f}, {1.0f, std::numeric_limits<float>::infinity(), 1.0f}});
  for (const float reach : {20.0f, 10.5f, 0.0f, -1.0f, std::numeric_limits<float>::infinity()}) {
    std::vector<Vector3> dropped = points, normals(points.size(), Vector3{7.0f, 7.0f, 7.0f});
    std::vector<std::uint8_t> hits(points.size(), 7);
    ground.DropOnto(dropped, normals, hits, 10.0f, reach);
    int hitCount = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      GroundHit hit{points[i], Vector3{7.0f, 7.0f, 7.0f}};
      const bool expected = ground.Raycast(points[i] + Vector3{0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, reach, hit);
      hitCount += expected ? 1 : 0;
      ASSERT_EQ(hits[i], expected ? 1 : 0) << "point " << i << " reach " << reach;
      EXPECT_EQ(std::memcmp(&dropped[i], &hit.point, sizeof hit.point), 0) << "point " << i << " reach " << reach;
      EXPECT_EQ(std::memcmp(&normals[i], &hit.normal, sizeof hit.normal), 0) << "point " << i << " reach " << reach;
    }
    if (reach == 20.0f) {
      EXPECT_GT(hitCount, static_cast<int>(points.size()) - 20);
    }
    if (reach < 0.0f) {
      EXPECT_EQ(hitCount, 0);
    }
  }
}

TEST(RoadGroundTest, RoadsDrapeOntoTheTileMapsMeshes) {
  // A flat map at height 1 drawn with Y scale 2: the ground as drawn stands at 2.
  namespace TD = ZQ::TerrainData;
  TD::TileMapDataContainer map;
  map.MapWidth = map.MapHeight = 8;
  map.TileSize = 1.0f;
  map.MapYScale = 2.0f;
  map.SubdivLevel = 2;
  map.CtrlPtsData.resize(64);
  for (int col = 0; col < 8; ++col) {
    for (int row = 0; row < 8; ++row) {
      TD::CtrlPtData& point = map.CtrlPtsData[static_cast<std::size_t>(row + col * 8)];
      point.Position = {static_cast<float>(col), 1.0f, static_cast<float>(row)};
      point.TextureValue = {1, 0, 0, 0};
      point.TextureVariation = {0, 0, 0, 0};
    }
  }
  TileSystem::TileMapMeshes meshes;
  std::string error;
  ASSERT_TRUE(meshes.UnWrapAndApplyData(&map, error)) << error;
  const MeshGround ground(meshes.CombinedMeshInWorld());
  ASSERT_GT(ground.TriangleCount(), 0u);

  const TD::RoadDataContainer data = Testing::Connected({{2.0f, 3.5f}, {5.0f, 3.5f}}, {{0, 1}});
  RoadGenerator builder;
  builder.Ground = ground.AsRaycast();
  builder.UnwrapAndApplyData(&data);
  ASSERT_EQ(builder.m_meshContainerList.size(), 2u);
  for (const RoadMeshObject& object : builder.m_meshContainerList) {
    for (const Vector3 p : object.mesh->Positions) EXPECT_NEAR(p.y, 2.0f, 1e-5f) << object.name;
    for (const Vector3 n : object.mesh->Normals) EXPECT_NEAR(n.y, 1.0f, 1e-5f) << object.name;
  }
}

}  // namespace
}  // namespace VORN::RoadSystem

namespace VORN::RoadSystem {
namespace {

// FNV-1a over the bits of every vertex and normal of every road mesh, in mesh order.
std::uint64_t DrapedBits(const RoadGenerator& builder) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto add = [&hash](float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      hash ^= (bits >> (8 * i)) & 0xFFu;
      hash *= 1099511628211ull;
    }
  };
  for (const RoadMeshObject& object : builder.m_meshContainerList) {
    for (const Vector3 p : object.mesh->Positions) {
      add(p.x);
      add(p.y);
      add(p.z);
    }
    for (const Vector3 n : object.mesh->Normals) {
      add(n.x);
      add(n.y);
      add(n.z);
    }
  }
  return hash;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The draped roads stay bit for bit what they were whatever the ray cast's grid or shortcuts:
// the sample level's roads on its tiles, and the benchmarks' 200-node network on the plateau
// map with cliffs and on the flat one.
TEST(RoadGroundTest, DrapedRoadsKeepTheirBits) {
  namespace TD = ZQ::TerrainData;
  TD::TerrainDataContainer sample;
  ASSERT_TRUE(TD::ParseTerrainText(ReadFile(VORN_SAMPLE_TERRAIN), sample).ok());
  ASSERT_TRUE(sample.TileMapData && sample.RoadData);
  struct Case {
    const char* what;
    TD::TileMapDataContainer map;
    const TD::RoadDataContainer* roads;  // null: the benchmarks' network
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"sample", *sample.TileMapData, &*sample.RoadData, 0xa9c23c9591d859c7ull},
      {"plateaus", Bench::PlateauMap(64, false), nullptr, 0x4d6d63705b9f8881ull},
      {"flat", Bench::PlateauMap(64, true), nullptr, 0x1e005aeee47ff3f7ull},
  };
  for (const Case& c : cases) {
    TileSystem::TileMapMeshes meshes;
    std::string error;
    ASSERT_TRUE(meshes.UnWrapAndApplyData(&c.map, error)) << c.what << ": " << error;
    const MeshGround ground(meshes.CombinedMeshInWorld());
    RoadGenerator builder;
    if (c.roads != nullptr) {
      builder.Ground = ground.AsRaycast();
      builder.UnwrapAndApplyData(c.roads);
    } else {
      Bench::SerpentineRoads(builder, 10, 20);
      builder.Ground = ground.AsRaycast();
      builder.ProjectAllMesh();
    }
    ASSERT_FALSE(builder.m_meshContainerList.empty()) << c.what;
    EXPECT_EQ(DrapedBits(builder), c.expected) << c.what << std::hex << " 0x" << DrapedBits(builder);
  }
}

}  // namespace
}  // namespace VORN::RoadSystem
