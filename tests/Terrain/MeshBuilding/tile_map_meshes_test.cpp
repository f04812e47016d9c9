// The tile map's meshes: the default map, the patch a tile takes from its tile set (turned,
// picked by variation, mirrored on the border, clamped), procedural cliffs and their cache, the
// texture coordinates, the combined mesh, the end-of-load cleanup and the chunk query, and the
// data that breaks the limits.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Terrain/MeshBuilding/TileMapMeshes.h"
#include "Terrain/TileSets/MeshDataGenerator.h"

namespace TD = VORN::ZQ::TerrainData;
using VORN::Platform::Vector2;
using VORN::Platform::Vector3;
using namespace VORN::TileSystem;

namespace {

using Heights = std::function<float(int col, int row)>;

// A map of w x h control points with heights from `height`, every point of tile set `set`.
TD::TileMapDataContainer Map(int w, int h, const Heights& height, int set = 1) {
  TD::TileMapDataContainer data;
  data.MapWidth = w;
  data.MapHeight = h;
  data.TileSize = 1.0f;
  data.MapYScale = 1.0f;
  data.SubdivLevel = 2;
  data.CtrlPtsData.resize(static_cast<std::size_t>(w * h));
  for (int col = 0; col < w; ++col) {
    for (int row = 0; row < h; ++row) {
      TD::CtrlPtData& point = data.CtrlPtsData[static_cast<std::size_t>(row + col * h)];
      point.Position = {static_cast<float>(col), height(col, row), static_cast<float>(row)};
      point.TileSetId = set;
      point.TextureValue = {0, 0, 0, 0};
      point.TextureVariation = {0, 0, 0, 0};
    }
  }
  return data;
}

// One tile whose corners 0..3 ((0, 0), (1, 0), (1, 1), (0, 1)) stand at `corners`.
TD::TileMapDataContainer OneTile(std::array<float, 4> corners, int set = 1) {
  return Map(2, 2, [corners](int col, int row) {
    static constexpr int cornerOf[2][2] = {{0, 3}, {1, 2}};  // [col][row]
    return corners[static_cast<std::size_t>(cornerOf[col][row])];
  }, set);
}

// A patch recognisable by its tag: a triangle whose third point stands at height `tag`.
MeshPatchRef Marker(float tag, Vector3 raised = {0.5f, 0.0f, 0.5f}) {
  auto patch = std::make_shared<MeshPatch>();
  patch->points = {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {raised.x, tag, raised.z}};
  patch->normals.assign(3, Vector3{0.0f, 1.0f, 0.0f});
  patch->tris = std::make_shared<const std::vector<std::int32_t>>(std::vector<std::int32_t>{0, 2, 1});
  return patch;
}

// A tile set of one configuration holding `patches`.
void AddSet(TileMapMeshes& meshes, const TileInfo& key, std::vector<MeshPatchRef> patches, bool mirror = true) {
  TileSet set;
  set.BorderTileMirror = mirror;
  meshes.tileSets.push_back(std::make_shared<const TileSet>(set));
  TileSetDictionary dict;
  MeshPatchCollection collection(key);
  collection.meshPatches = std::move(patches);
  dict.Insert(std::move(collection));
  meshes.tileSetDicts.push_back(std::make_shared<const TileSetDictionary>(std::move(dict)));
}

struct Built {
  TileMapMeshes meshes;
  std::vector<std::string> problems;
};

void Build(Built& built, const TD::TileMapDataContainer* data) {
  built.meshes.problems = [&built](const std::string& where, const std::string& message) {
    built.problems.push_back(where + ": " + message);
  };
  std::string error;
  ASSERT_TRUE(built.meshes.UnWrapAndApplyData(data, error)) << error;
}

// Five straight profile curves from (0, 0, 0) to (1, 0, 1).
std::vector<TD::BezierSplineData> StraightCurves() {
  TD::BezierSplineData curve;
  TD::BezierPointData start, end;
  start.LocalRotation = end.LocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
  start.LocalScale = end.LocalScale = {1.0f, 1.0f, 1.0f};
  end.LocalPosition = {1.0f, 0.0f, 1.0f};
  start.PrecedingControlPointLocalPosition = {-0.3f, 0.0f, -0.3f};
  start.FollowingControlPointLocalPosition = {0.3f, 0.0f, 0.3f};
  end.PrecedingControlPointLocalPosition = {-0.3f, 0.0f, -0.3f};
  end.FollowingControlPointLocalPosition = {0.3f, 0.0f, 0.3f};
  curve.EndPoints = {start, end};
  return std::vector<TD::BezierSplineData>(5, curve);
}

void ExpectNear(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6f);
  EXPECT_NEAR(actual.y, expected.y, 1e-6f);
  EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

}  // namespace

TEST(TileMapMeshes, DefaultMapIsFlatInsideWithABorderRingOneStepDown) {
  Built built;
  AddSet(built.meshes, TileInfo(9, 9, 9, 9), {Marker(1)});  // set 1 covers no tile of this map
  Build(built, nullptr);
  const TileMapMeshes& m = built.meshes;
  EXPECT_TRUE(built.problems.empty());
  ASSERT_EQ(m.map.mapWidth, 32);
  ASSERT_EQ(m.map.mapHeight, 32);
  EXPECT_EQ(m.map.subdivLevel, 3);
  ASSERT_EQ(m.tileObjects.size(), 31u * 31u);
  for (int col = 0; col < 31; ++col) {
    for (int row = 0; row < 31; ++row) {
      const Tile& tile = m.map.tiles[static_cast<std::size_t>(m.map.TileIndex(col, row))];
      const TileObject& object = m.tileObjects[static_cast<std::size_t>(m.map.TileIndex(col, row))];
      const bool ring = col == 0 || row == 0 || col == 30 || row == 30;
      EXPECT_EQ(tile.tileSetId, 1);
      if (ring) {
        EXPECT_EQ(tile.type, TileType::Border) << col << "," << row;
        EXPECT_EQ(object.localPosition.y, -1.0f);
        EXPECT_FALSE(object.colliderHasMesh);  // border tiles never collide
      } else {
        EXPECT_EQ(tile.type, TileType::Flat) << col << "," << row;
        EXPECT_EQ(object.localPosition.y, 0.0f);
        EXPECT_EQ(object.mesh.Positions().size(), 4u);
        EXPECT_TRUE(object.colliderHasMesh);
      }
      EXPECT_EQ(object.localPosition.x, static_cast<float>(col) + 0.5f);
      EXPECT_EQ(object.localPosition.z, static_cast<float>(row) + 0.5f);
    }
  }
  EXPECT_EQ(m.tileObjects[static_cast<std::size_t>(m.map.TileIndex(3, 5))].name, "3,5tile");
  EXPECT_EQ(m.tileObjects[0].layer, "terrain");
  EXPECT_EQ(TileMapMeshes::TileObjectName(3, 5, "fi_tiles"), "3,5fi_tiles");
  EXPECT_TRUE(m.hasCombined);
  EXPECT_TRUE(m.combinedHasCollider);
}

TEST(TileMapMeshes, DisableBorderFlattensEveryTileAndEmptiesTheBorderOnes) {
  auto data = Map(4, 4, [](int c, int r) { return (c == 0 || r == 0 || c == 3 || r == 3) ? -1.0f : 0.0f; });
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      data.CtrlPtsData[static_cast<std::size_t>(row + col * 4)].IsBorder = col == 0 || row == 0 || col == 3 || row == 3;
  data.DisableBorder = true;
  Built built;
  AddSet(built.meshes, TileInfo(0, 1, 1, 0), {Marker(1)});
  Build(built, &data);
  const TileMapMeshes& m = built.meshes;
  const auto& border = m.tileObjects[static_cast<std::size_t>(m.map.TileIndex(0, 1))];
  EXPECT_TRUE(border.mesh.Positions().empty());
  EXPECT_EQ(border.localPosition.y, -1.0f);  // still at its lowest corner
  EXPECT_EQ(m.map.tiles[static_cast<std::size_t>(m.map.TileIndex(1, 1))].type, TileType::Flat);
  EXPECT_EQ(m.combinedMesh.Positions.size(), 4u);  // only the one inner tile has geometry
}

// A tile takes a patch stored under a turned key, turned back by -90 degrees per step: the
// patch's raised point lands on the tile's raised corner.
TEST(TileMapMeshes, PatchesOfTurnedKeysAreTurnedOntoTheTile) {
  struct Case {
    std::array<float, 4> corners;
    TileInfo key;
    float rotation;
    Vector3 raisedLocal;  // the marker's raised point in the patch
    Vector3 raisedWorld;  // where it must land
  };
  const Case cases[] = {
      // (1, 1, 0, 0) from (0, 0, 1, 1): the patch is high along z = +0.5, the tile along z = 0.
      {{1, 1, 0, 0}, TileInfo(0, 0, 1, 1), -180.0f, {0.5f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f}},
      // Corner 1 raised, from the key with corner 0 raised: one step.
      {{0, 1, 0, 0}, TileInfo(1, 0, 0, 0), -90.0f, {-0.5f, 0.0f, -0.5f}, {1.0f, 1.0f, 0.0f}},
      // Corner 3 raised, from the key with corner 0 raised: three steps.
      {{0, 0, 0, 1}, TileInfo(1, 0, 0, 0), -270.0f, {-0.5f, 0.0f, -0.5f}, {0.0f, 1.0f, 1.0f}},
      // The key itself: no turn.
      {{0, 0, 1, 0}, TileInfo(0, 0, 1, 0), 0.0f, {0.5f, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    auto data = OneTile(c.corners);
    Built built;
    AddSet(built.meshes, c.key, {Marker(1, c.raisedLocal)});
    Build(built, &data);
    const TileMapMeshes& m = built.meshes;
    EXPECT_EQ(m.map.tiles[0].y_rotation, c.rotation);
    EXPECT_EQ(m.tileObjects[0].yRotation, c.rotation);
    ASSERT_EQ(m.combinedMesh.Positions.size(), 3u);
    ExpectNear(m.combinedMesh.Positions[2], c.raisedWorld);
    // The texture coordinates are turned back against the tile's rotation.
    EXPECT_EQ(m.tileObjects[0].mesh.Uv0, TileMapMeshes::CalculateUV(*Marker(1, c.raisedLocal), 1.0f, c.rotation));
  }
}

TEST(TileMapMeshes, VariationPicksACandidateAndRandomPicksAreSeeded) {
  const std::vector<MeshPatchRef> three = {Marker(10), Marker(20), Marker(30)};
  auto data = OneTile({1, 0, 0, 0});
  data.SpecialTileVariations = {{0, 5}};
  Built fixed;
  AddSet(fixed.meshes, TileInfo(1, 0, 0, 0), three);
  Build(fixed, &data);
  EXPECT_EQ(fixed.meshes.map.tiles[0].MeshPatchVariation, 2);  // (5 - 1) mod 3 = 1, stored as 2
  EXPECT_EQ(fixed.meshes.tileObjects[0].mesh.Positions()[2].y, 20.0f);

  // Variation 0: a random candidate, the variation left at 0, the same on every build.
  data.SpecialTileVariations.clear();
  std::vector<float> picks;
  for (int seed : {1, 1, 2, 3, 4, 5, 6, 7}) {
    Built random;
    random.meshes.map.RandomSeed = seed;
    AddSet(random.meshes, TileInfo(1, 0, 0, 0), three);
    Build(random, &data);
    EXPECT_EQ(random.meshes.map.tiles[0].MeshPatchVariation, 0);
    picks.push_back(random.meshes.tileObjects[0].mesh.Positions()[2].y);
  }
  EXPECT_EQ(picks[0], picks[1]);
  // Seven seeds do not all draw the same candidate.
  EXPECT_NE(std::count(picks.begin(), picks.end(), picks[0]), static_cast<std::ptrdiff_t>(picks.size()));
}

TEST(TileMapMeshes, BorderTilesTakeTheReflectedPatchOnceAndClampedTilesTheClampedOne) {
  auto patch = std::make_shared<MeshPatch>();
  patch->points = {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {0.5f, 2.0f, 0.5f}, {-0.5f, 0.0f, 0.5f}};
  patch->normals.assign(4, Vector3{0.0f, 1.0f, 0.0f});
  patch->tris = std::make_shared<const std::vector<std::int32_t>>(std::vector<std::int32_t>{0, 2, 1, 3, 2, 0});
  auto data = OneTile({0, 0, 1, 0});
  for (auto& point : data.CtrlPtsData) point.IsBorder = true;

  for (bool mirror : {true, false}) {
    SCOPED_TRACE(mirror);
    Built built;
    AddSet(built.meshes, TileInfo(0, 0, 1, 0), {patch}, mirror);
    Build(built, &data);
    const auto expected = mirror ? *MeshDataGenerator::ReflectMeshAtHight(patch.get(), 0.5f, 2.0f) : *patch;
    EXPECT_EQ(built.meshes.tileObjects[0].mesh.Positions(), expected.points);
    // Chosen four times (once per corner), reflected once.
    if (mirror) {
      EXPECT_EQ(built.meshes.CacheStats().lookups, 4);
      EXPECT_EQ(built.meshes.CacheStats().hits, 3);
    }
  }

  auto clamped = OneTile({0, 0, 1, 0});
  clamped.ClampTileId = {0};
  Built built;
  AddSet(built.meshes, TileInfo(0, 0, 1, 0), {patch});
  Build(built, &clamped);
  EXPECT_EQ(built.meshes.tileObjects[0].mesh.Positions()[2].y, 1.0f);
  EXPECT_EQ(patch->points[2].y, 2.0f);  // the set's own patch is untouched

  // A clamped flat tile keeps the flat patch.
  auto flat = OneTile({0, 0, 0, 0});
  flat.ClampTileId = {0};
  Built level;
  AddSet(level.meshes, TileInfo(0, 0, 1, 0), {patch});
  Build(level, &flat);
  EXPECT_EQ(level.meshes.tileObjects[0].mesh.source, MeshPatch::FlatMeshPatch());
}

TEST(TileMapMeshes, CliffPatchesAreBuiltOncePerKeyAndSharedUnderRotations) {
  // A 3 x 3 map with its centre raised: four tiles with the raised corner at four turns.
  auto data = Map(3, 3, [](int c, int r) { return c == 1 && r == 1 ? 1.0f : 0.0f; }, 0);
  data.SpListData = StraightCurves();
  Built built;
  Build(built, &data);
  const TileMapMeshes& m = built.meshes;
  EXPECT_TRUE(built.problems.empty()) << built.problems.front();
  EXPECT_EQ(m.TerrainCacheSize(), 1u);
  std::vector<float> rotations;
  std::size_t vertices = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m.meshPatches[i], m.meshPatches[0]);
    rotations.push_back(m.map.tiles[i].y_rotation);
    vertices += m.tileObjects[i].mesh.Positions().size();
  }
  std::sort(rotations.begin(), rotations.end());
  EXPECT_EQ(rotations, (std::vector<float>{-270.0f, -180.0f, -90.0f, 0.0f}));
  EXPECT_GT(m.tileObjects[0].mesh.Positions().size(), 4u);
  EXPECT_EQ(m.combinedMesh.Positions.size(), vertices);
  // Every tile's raised corner meets the others at the centre: the highest combined point.
  float top = -1.0f;
  for (const Vector3& p : m.combinedMesh.Positions) top = std::max(top, p.y);
  EXPECT_FLOAT_EQ(top, 1.0f);
  for (const Vector3& p : m.combinedMesh.Positions)
    if (p.y == top) ExpectNear(p, {1.0f, 1.0f, 1.0f});

  // Ramp tiles look up their own key only, and their patch takes the corner points' normals.
  for (auto& point : data.CtrlPtsData) point.IsRamp = point.Position.X == 1.0f && point.Position.Z == 1.0f;
  Built ramp;
  Build(ramp, &data);
  EXPECT_EQ(ramp.meshes.TerrainCacheSize(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ramp.meshes.map.tiles[i].type, TileType::Ramp);
    EXPECT_EQ(ramp.meshes.map.tiles[i].y_rotation, 0.0f);
    for (std::size_t k = 0; k < 4; ++k) ExpectNear(ramp.meshes.tileObjects[i].mesh.Normals()[k], {0.0f, 1.0f, 0.0f});
  }
}

TEST(TileMapMeshes, DataBreakingTheLimitsIsReportedOncePerTileAndDrawnFlat) {
  // Cliff tiles without profile curves; a tile naming a set that was not loaded.
  auto cliffs = Map(3, 3, [](int c, int r) { return c == 1 && r == 1 ? 1.0f : 0.0f; }, 0);
  Built noCurves;
  Build(noCurves, &cliffs);
  EXPECT_EQ(noCurves.problems.size(), 4u);
  for (const TileObject& object : noCurves.meshes.tileObjects) EXPECT_EQ(object.mesh.Positions().size(), 4u);

  auto data = OneTile({1, 0, 0, 0}, 3);
  Built missingSet;
  AddSet(missingSet.meshes, TileInfo(1, 0, 0, 0), {Marker(1)});
  Build(missingSet, &data);
  ASSERT_EQ(missingSet.problems.size(), 1u);
  EXPECT_NE(missingSet.problems[0].find("tile (0, 0)"), std::string::npos);
  EXPECT_EQ(missingSet.meshes.tileObjects[0].mesh.Positions().size(), 4u);

  // A patch whose lists disagree is refused by the reflection, not read out of bounds.
  auto broken = std::make_shared<MeshPatch>(*Marker(1));
  broken->normals.clear();
  for (auto& point : data.CtrlPtsData) point.IsBorder = true, point.TileSetId = 1;
  Built refused;
  AddSet(refused.meshes, TileInfo(1, 0, 0, 0), {broken});
  Build(refused, &data);
  EXPECT_EQ(refused.problems.size(), 1u);

  // A size that cannot be built changes nothing.
  TD::TileMapDataContainer huge;
  huge.MapWidth = 100000;
  huge.MapHeight = 100000;
  std::string error;
  EXPECT_FALSE(refused.meshes.UnWrapAndApplyData(&huge, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(refused.meshes.map.mapWidth, 2);
  EXPECT_EQ(refused.meshes.tileObjects.size(), 1u);
}

TEST(TileMapMeshes, CalculateUVSamplesTheCellCentreTurnedBack) {
  MeshPatch patch;
  patch.points = {{0.5f, 7.0f, -1.0f}};
  // Tile size 2: U = 0.25 * 0.9375 + 0.5, V = -0.5 * 0.9375 + 0.5.
  const float u = 0.734375f, v = 0.03125f;
  const std::pair<float, Vector2> cases[] = {
      {0.0f, {u, v}}, {-90.0f, {1 - v, u}}, {-180.0f, {1 - u, 1 - v}}, {-270.0f, {v, 1 - u}}};
  for (const auto& [rotation, expected] : cases) {
    const auto uv = TileMapMeshes::CalculateUV(patch, 2.0f, rotation);
    ASSERT_EQ(uv.size(), 1u);
    EXPECT_FLOAT_EQ(uv[0].x, expected.x) << rotation;
    EXPECT_FLOAT_EQ(uv[0].y, expected.y) << rotation;
  }
}

TEST(TileMapMeshes, CombinedMeshPlacesScalesAndColoursEveryTile) {
  // Two tiles: (0, 0) raised along x = 0, (1, 0) flat at height 0; layer 0 painted everywhere.
  auto data = Map(3, 2, [](int c, int) { return c == 0 ? 1.0f : 0.0f; });
  for (auto& point : data.CtrlPtsData) point.TextureValue = {1, 0, 0, 0};
  data.MapYScale = 2.0f;
  Built built;
  AddSet(built.meshes, TileInfo(1, 0, 0, 1), {Marker(1, {-0.5f, 0.0f, 0.5f})});
  Build(built, &data);
  const TileMapMeshes& m = built.meshes;
  const auto& combined = m.combinedMesh;
  ASSERT_EQ(combined.Positions.size(), 3u + 4u);
  ASSERT_EQ(combined.Indices.size(), 3u + 6u);
  // The second tile's indices point past the first tile's vertices.
  for (std::size_t i = 3; i < combined.Indices.size(); ++i) EXPECT_GE(combined.Indices[i], 3u);
  ExpectNear(combined.Positions[2], {0.0f, 1.0f, 1.0f});  // in the terrain group's space
  ExpectNear(combined.Positions[3], {1.0f, 0.0f, 0.0f});  // the flat tile's first corner
  for (const auto& normal : combined.Normals) ExpectNear(normal, {0.0f, 1.0f, 0.0f});
  const auto world = m.CombinedMeshInWorld();
  ExpectNear(world.Positions[2], {0.0f, 2.0f, 1.0f});  // height 1 drawn at Y scale 2
  ExpectNear(world.Normals[3], {0.0f, 1.0f, 0.0f});
  ASSERT_EQ(combined.Colors.size(), combined.Positions.size());
  for (const auto& color : combined.Colors) EXPECT_EQ(color.r, 15.0f / 256.0f);  // a full mask of layer 0
  EXPECT_EQ(m.terrainGroupScale.y, 2.0f);
  EXPECT_EQ(VORN::Platform::Host::CheckMeshData(combined), "");
  EXPECT_TRUE(m.combinedRendererEnabled);

  // Regenerating with the group already scaled builds the same mesh: the scale is applied once.
  const std::uint64_t hash = MeshHash(combined);
  built.meshes.Regenerate();
  EXPECT_EQ(MeshHash(built.meshes.combinedMesh), hash);
  ExpectNear(built.meshes.CombinedMeshInWorld().Positions[2], {0.0f, 2.0f, 1.0f});

  built.meshes.DisableTerrain = true;
  built.meshes.Regenerate();
  EXPECT_FALSE(built.meshes.combinedRendererEnabled);
}

TEST(TileMapMeshes, EndOfLoadKeepsTheQueriesAndTheCombinedMesh) {
  auto data = Map(3, 3, [](int c, int r) { return c == 1 && r == 1 ? 1.0f : 0.0f; }, 0);
  data.SpListData = StraightCurves();
  Built built;
  Build(built, &data);
  TileMapMeshes& m = built.meshes;
  const std::uint64_t hash = MeshHash(m.combinedMesh);
  const auto variants = m.PostLoading();
  EXPECT_EQ(variants.size(), 64u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(m.tileObjects[i].materialVariant, 32 | 1);  // cliff, base
  EXPECT_EQ(m.TerrainCacheSize(), 0u);
  EXPECT_TRUE(m.map.hEdges.empty());
  EXPECT_EQ(m.meshPatches[0], nullptr);
  m.DestroyTileMeshData();
  EXPECT_TRUE(m.tileObjects.empty());
  EXPECT_EQ(MeshHash(m.combinedMesh), hash);
  EXPECT_EQ(m.map.GetTerrainHeightAtPoint(1.0f, 1.0f), 1.0f);
  EXPECT_TRUE(m.GetTilesFromChunkData(data, {0, 0}, {3, 3}).empty());  // no tiles left
  m.ReGenerateCpRelatedMesh(1, 1, 0, false, false, true);  // no objects to fill: nothing happens

  // Regenerating after the cleanup makes the tiles again; the edges are gone, so the cliffs are
  // reported and drawn flat rather than read from missing edges.
  built.problems.clear();
  m.Regenerate();
  EXPECT_EQ(m.tileObjects.size(), 4u);
  EXPECT_EQ(built.problems.size(), 4u);
  EXPECT_EQ(m.combinedMesh.Positions.size(), 16u);
}

TEST(TileMapMeshes, ChunkQueryReturnsOnlyTilesOnTheMap) {
  Built built;
  Build(built, nullptr);  // 31 x 31 tiles
  TD::TileMapDataContainer data;
  data.MapWidth = data.MapHeight = 32;
  const TileMapMeshes& m = built.meshes;
  struct Case {
    Vector2 corner, size;
    std::size_t count;
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{2.0f, 3.0f}, {2.0f, 1.0f}, 2},     // cols 2..3, row 3
      {{2.5f, 3.5f}, {1.2f, 0.1f}, 2},     // corner floored, size rounded up
      {{-2.0f, -2.0f}, {4.0f, 4.0f}, 4},   // cols and rows 0..1
      {{29.0f, 0.0f}, {10.0f, 1.0f}, 2},   // cols 29..30
      {{40.0f, 40.0f}, {4.0f, 4.0f}, 0},   // entirely outside
      {{0.0f, 0.0f}, {inf, inf}, 961},     // the whole map
      {{nan, 0.0f}, {4.0f, 4.0f}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(m.GetTilesFromChunkData(data, c.corner, c.size).size(), c.count);
  const auto tiles = m.GetTilesFromChunkData(data, {2.0f, 3.0f}, {2.0f, 1.0f});
  EXPECT_EQ(tiles, (std::vector<std::int32_t>{m.map.TileIndex(2, 3), m.map.TileIndex(3, 3)}));
}

TEST(TileMapMeshes, ReverseMeshTurnsOnlyItsOwnTileInsideOut) {
  // Two tiles sharing one patch: reversing one leaves the other and the shared patch alone.
  auto data = Map(3, 2, [](int c, int) { return c == 1 ? 1.0f : 0.0f; });
  Built built;
  AddSet(built.meshes, TileInfo(0, 1, 1, 0), {Marker(1)});
  Build(built, &data);
  TileMapMeshes& m = built.meshes;
  ASSERT_NE(m.tileObjects[0].mesh.source, nullptr);
  ASSERT_EQ(m.tileObjects[0].mesh.source, m.tileObjects[1].mesh.source);  // the second turned -180
  const MeshPatchRef shared = m.tileObjects[0].mesh.source;
  m.ReverseMesh(0);
  EXPECT_EQ(m.tileObjects[0].mesh.Triangles(), (std::vector<std::int32_t>{0, 1, 2}));
  ExpectNear(m.tileObjects[0].mesh.Normals()[0], {0.0f, -1.0f, 0.0f});
  EXPECT_EQ(shared->Tris(), (std::vector<std::int32_t>{0, 2, 1}));
  ExpectNear(shared->normals[0], {0.0f, 1.0f, 0.0f});
}

TEST(TileMapMeshes, ProfileCurvesReadTheirHandlesByMode) {
  TD::BezierSplineData data;
  TD::BezierPointData point;
  point.LocalPosition = {1.0f, 2.0f, 3.0f};
  point.LocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
  point.LocalScale = {1.0f, 1.0f, 1.0f};
  point.PrecedingControlPointLocalPosition = {-1.0f, 0.0f, 0.0f};
  point.FollowingControlPointLocalPosition = {0.0f, 0.0f, 2.0f};
  // Free keeps both handles; Mirrored sets the preceding one and then the following one, which
  // mirrors onto the first; a mode the package does not know keeps its default (mirrored).
  const std::pair<std::int32_t, Vector3> cases[] = {
      {0, {-1.0f, 0.0f, 0.0f}}, {2, {0.0f, 0.0f, -2.0f}}, {77, {0.0f, 0.0f, -2.0f}}};
  for (const auto& [mode, preceding] : cases) {
    point.HandleMode = static_cast<TD::BezierControlPointMode>(mode);
    data.EndPoints = {point};
    const auto spline = DeSerializeBezierSpline(data);
    ASSERT_EQ(spline.Points.size(), 1u);
    ExpectNear(spline.Points[0].LocalPosition, {1.0f, 2.0f, 3.0f});
    ExpectNear(spline.Points[0].PrecedingControlPointLocalPosition(), preceding);
    ExpectNear(spline.Points[0].FollowingControlPointLocalPosition(), {0.0f, 0.0f, 2.0f});
  }
}
