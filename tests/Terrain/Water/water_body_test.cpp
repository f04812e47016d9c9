// Water bodies over a tile map: the basin a pick location fills, its region and tiles, the depth
// rays, the mesh that lies inside the basin, the grid cap, the water data applied and written
// back with its bad entries reported, the editing operations, and the ground the rays land on.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Terrain/MeshBuilding/TileMapMeshes.h"
#include "Terrain/Water/TerrainGround.h"
#include "Terrain/Water/WaterManager.h"

namespace TD = VORN::ZQ::TerrainData;
using namespace VORN::WaterMesh;
using VORN::Platform::Host::MeshData;
using VORN::Platform::Host::Ray;
using VORN::TileSystem::TileMapGenerator;
using VORN::TileSystem::TileMapMeshes;

namespace {

using Heights = std::function<float(int col, int row)>;

TD::TileMapDataContainer MapData(int w, int h, const Heights& height) {
  TD::TileMapDataContainer data;
  data.MapWidth = w;
  data.MapHeight = h;
  data.TileSize = 1.0f;
  data.MapYScale = 1.0f;
  data.SubdivLevel = 2;
  data.CtrlPtsData.resize(static_cast<std::size_t>(w * h));
  for (int col = 0; col < w; ++col)
    for (int row = 0; row < h; ++row) {
      TD::CtrlPtData& point = data.CtrlPtsData[static_cast<std::size_t>(row + col * h)];
      point.Position = {static_cast<float>(col), height(col, row), static_cast<float>(row)};
      point.TextureValue = {0, 0, 0, 0};
      point.TextureVariation = {0, 0, 0, 0};
    }
  return data;
}

TileMapGenerator Map(int w, int h, const Heights& height) {
  TileMapGenerator map;
  std::string error;
  const TD::TileMapDataContainer data = MapData(w, h, height);
  EXPECT_TRUE(map.UnWrapAndApplyData(&data, {}, error)) << error;
  return map;
}

// Heights 1 everywhere except the listed points at -1.
Heights Pits(std::set<std::pair<int, int>> pits) {
  return [pits](int col, int row) { return pits.count({col, row}) ? -1.0f : 1.0f; };
}

// A ground at a height given per position, on the layers of `layers`; it records the rays.
struct FakeGround {
  std::function<float(float x, float z)> height = [](float, float) { return -1.0f; };
  std::uint32_t layers = AllLayers;
  std::vector<std::pair<Ray, float>> rays;
  std::vector<std::uint32_t> masks;

  GroundRayCast Cast() {
    return [this](const Ray& ray, float maxDistance, std::uint32_t mask, Vector3& hit) {
      rays.emplace_back(ray, maxDistance);
      masks.push_back(mask);
      if ((mask & layers) == 0) return false;
      const float y = height(ray.Origin.x, ray.Origin.z);
      if (y > ray.Origin.y || y < ray.Origin.y - maxDistance) return false;
      hit = {ray.Origin.x, y, ray.Origin.z};
      return true;
    };
  }
};

struct Problems {
  std::vector<std::pair<std::string, std::string>> entries;
  WaterManager::ProblemSink Sink() {
    return [this](const std::string& where, const std::string& what) { entries.emplace_back(where, what); };
  }
};

// A body at level 0 over `map`, on a fake ground.
struct Body {
  TileMapGenerator map;
  FakeGround ground;
  WaterGenerator body;

  explicit Body(TileMapGenerator tileMap) : map(std::move(tileMap)) {
    body.m_tilemap = &map;
    body.waterLevel = 0.0f;
    body.ground = ground.Cast();
  }
  Body(const Body&) = delete;
};

// Whether (x, z) lies on or inside a tile of `tiles` (tile numbers of a map `tilesPerColumn` high).
bool OnBasin(const std::set<std::int32_t>& tiles, int tilesPerColumn, float x, float z) {
  for (std::int32_t id : tiles) {
    const float col = static_cast<float>(id / tilesPerColumn), row = static_cast<float>(id % tilesPerColumn);
    if (x >= col && x <= col + 1 && z >= row && z <= row + 1) return true;
  }
  return false;
}

}  // namespace

TEST(WaterBasin, RegionAndTilesFromThePickLocation) {
  struct Case {
    const char* name;
    std::set<std::pair<int, int>> pits;
    Vector2 pick;
    std::set<std::int32_t> tiles;  // tile numbers row + col * 4 of the 5 x 5 map
    RectInt region;
  };
  const Case cases[] = {
      {"single interior point", {{2, 2}}, {2, 2}, {5, 6, 9, 10}, {1, 1, 3, 3}},
      {"picked inside the point's cell", {{2, 2}}, {2.7f, 2.2f}, {5, 6, 9, 10}, {1, 1, 3, 3}},
      {"lower-left corner", {{0, 0}}, {0, 0}, {0}, {0, 0, 2, 2}},
      {"upper-right corner", {{4, 4}}, {4, 4}, {15}, {3, 3, 3, 3}},
      {"a channel", {{1, 2}, {2, 2}, {3, 2}}, {2, 2}, {1, 2, 5, 6, 9, 10, 13, 14}, {0, 1, 4, 3}},
      {"two pits, one filled", {{1, 1}, {3, 3}}, {1, 1}, {0, 1, 4, 5}, {0, 0, 3, 3}},
      {"dry pick", {{2, 2}}, {1, 1}, {}, {1, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    Body fixture(Map(5, 5, Pits(c.pits)));
    WaterGenerator& body = fixture.body;
    std::string error;
    ASSERT_TRUE(body.GenerateWaterMesh(c.pick, &error)) << c.name << ": " << error;
    EXPECT_EQ(body.usedTileIds, c.tiles) << c.name;
    EXPECT_EQ(body.region, c.region) << c.name;
    ASSERT_TRUE(body.meshFilter) << c.name;
    const MeshData& mesh = *body.meshFilter;
    // Flat deep ground: two triangles per basin tile, every vertex on a basin tile at the level.
    EXPECT_EQ(mesh.Indices.size(), c.tiles.size() * 6) << c.name;
    for (const Vector3& p : mesh.Positions) {
      EXPECT_TRUE(OnBasin(c.tiles, 4, p.x, p.z)) << c.name << ": (" << p.x << ", " << p.z << ")";
      EXPECT_EQ(p.y, 0.0f) << c.name;
    }
    EXPECT_EQ(body.meshFilter, body.m_generatedWaterMesh);
  }
}

// The flood fill takes only points strictly below the level and goes no further than they reach.
TEST(WaterBasin, FloodFillStopsAtTheLevel) {
  const TileMapGenerator map = Map(6, 1, [](int col, int) { return std::array{-2.f, -1.f, 0.f, -1.f, -3.f, 5.f}[col]; });
  std::vector<bool> recorded;
  using Found = std::vector<std::pair<std::int32_t, std::int32_t>>;
  EXPECT_EQ(WaterGenerator::FloodFill(recorded, 0.0f, map.ctrlPts, 0, 0, 6, 1), (Found{{0, 0}, {1, 0}}));
  EXPECT_EQ(WaterGenerator::FloodFill(recorded, 0.5f, map.ctrlPts, 1, 0, 6, 1),
            (Found{{1, 0}, {2, 0}, {0, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(WaterGenerator::FloodFill(recorded, std::nanf(""), map.ctrlPts, 0, 0, 6, 1), Found{});
}

// A basin's vertices cast one ray each, straight down from 10 above the level at a 0.005 offset,
// 15 long, with the body's layer mask; vertices off the basin cast none and keep depth 0.
TEST(WaterBasin, DepthRays) {
  const TileMapGenerator map = Map(5, 5, Pits({{0, 0}}));
  FakeGround ground;
  ground.height = [](float x, float) { return x < 0.5f ? -0.75f : 0.25f; };
  WaterGenerator body;
  body.m_tilemap = &map;
  body.waterLevel = 0.5f;
  body.ground = ground.Cast();
  body.groundLayerMask = LayerMask(8);
  ASSERT_TRUE(body.GenerateWaterMesh({0, 0}));
  // The basin is tile 0 of the region's 2 x 2 tiles: 9 x 9 of its 17 x 17 vertices.
  ASSERT_EQ(ground.rays.size(), 81u);
  for (std::uint32_t mask : ground.masks) EXPECT_EQ(mask, 0x100u);
  const auto& [first, length] = ground.rays.front();
  EXPECT_FLOAT_EQ(first.Origin.x, 0.005f);
  EXPECT_FLOAT_EQ(first.Origin.y, 10.5f);
  EXPECT_FLOAT_EQ(first.Origin.z, 0.005f);
  EXPECT_EQ(first.Direction, (Vector3{0, -1, 0}));
  EXPECT_EQ(length, 15.0f);
  EXPECT_FLOAT_EQ(body.vts.At(0, 0).depth, -1.25f);
  EXPECT_FLOAT_EQ(body.vts.At(8, 8).depth, -0.25f);
  EXPECT_FALSE(body.vts.At(9, 3).isValid);
  EXPECT_EQ(body.vts.At(9, 3).depth, 0.0f);
  EXPECT_EQ(body.vts.At(16, 16).uv, (Vector2{1, 1}));
  EXPECT_EQ(body.vts.At(4, 12).uv, (Vector2{0.25f, 0.75f}));

  // Nothing hit (the ground on other layers): depth -1 - level.
  ground.layers = LayerMask(3);
  ASSERT_TRUE(body.GenerateWaterMesh({0, 0}));
  EXPECT_FLOAT_EQ(body.vts.At(4, 4).depth, -1.5f);
}

TEST(WaterBasin, BadPickLocationsAndTheGridCap) {
  struct Case {
    const char* name;
    int size;
    Vector2 pick;
    const char* error;  // empty: built
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"not a number", 5, {nan, 1}, "outside"},
      {"infinite", 5, {1, inf}, "outside"},
      {"far off the map", 5, {1e30f, 0}, "outside"},
      {"left of the map", 5, {-1.0f, 2}, "outside"},
      {"just left of column 0 truncates to it", 5, {-0.5f, 2}, ""},
      {"past the last column", 5, {5.0f, 2}, "outside"},
      {"a region of 128 x 128 tiles fits", 128, {3, 3}, ""},
      {"one more does not", 129, {3, 3}, "needs a grid of 1067089 vertices, more than 1050625"},
  };
  for (const Case& c : cases) {
    Body fixture(Map(c.size, c.size, [](int, int) { return -1.0f; }));
    WaterGenerator& body = fixture.body;
    const FakeGround& ground = fixture.ground;
    std::string error;
    const bool built = body.GenerateWaterMesh(c.pick, &error);
    ASSERT_TRUE(body.meshFilter) << c.name;
    if (*c.error == '\0') {
      EXPECT_TRUE(built) << c.name << ": " << error;
      EXPECT_FALSE(body.meshFilter->Indices.empty()) << c.name;
    } else {
      EXPECT_FALSE(built) << c.name;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
      EXPECT_TRUE(body.meshFilter->Positions.empty()) << c.name;
      EXPECT_TRUE(body.vts.Empty()) << c.name;
      EXPECT_TRUE(ground.rays.empty()) << c.name;
    }
  }
}

TEST(WaterBasin, WithoutATileMapNothingIsBuilt) {
  WaterGenerator body;
  EXPECT_TRUE(body.GenerateWaterMesh({1, 1}));
  EXPECT_FALSE(body.meshFilter);
}

// ---- The manager ----

namespace {

struct Level {
  TileMapGenerator map = Map(6, 6, Pits({{1, 1}, {4, 4}}));
  FakeGround ground;
  Problems problems;
  WaterManager manager;

  Level() {
    manager.m_tilemap = &map;
    manager.ground = ground.Cast();
    manager.problems = problems.Sink();
  }
};

TD::WaterDataContainer Water(std::vector<float> levels, std::vector<TD::FVector2> picks) {
  TD::WaterDataContainer data;
  data.WaterLevels = std::move(levels);
  data.PickLocation = std::move(picks);
  return data;
}

std::size_t Triangles(const WaterGenerator& body) { return body.meshFilter ? body.meshFilter->Indices.size() / 3 : 0; }

}  // namespace

TEST(WaterManager, AppliesTheWaterDataAndReportsBadEntries) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    TD::WaterDataContainer data;
    std::vector<std::size_t> triangles;  // per body
    std::vector<float> levels;           // kept
    Entries problems;
  };
  const Case cases[] = {
      {"two bodies", Water({0, 0}, {{1, 1}, {4, 4}}), {8, 8}, {0, 0}, {}},
      {"levels without locations build nothing", Water({0, 0.5f}, {}), {}, {0, 0.5f}, {}},
      {"a level past the locations",
       Water({0, 0, 0.25f}, {{1, 1}}),
       {8},
       {0},
       {{"WaterData.WaterLevels[1]", "has no pick location; skipped"},
        {"WaterData.WaterLevels[2]", "has no pick location; skipped"}}},
      {"a location past the levels",
       Water({0}, {{1, 1}, {4, 4}}),
       {8},
       {0},
       {{"WaterData.PickLocation[1]", "has no water level; skipped"}}},
      {"a location off the map",
       Water({0, 0}, {{1, 1}, {nan, 4}}),
       {8, 0},
       {0, 0},
       {{"WaterData.PickLocation[1]", "the pick location (nan, 4) lies outside the 6 x 6 control points of the map; "
                                      "skipped"}}},
      {"a dry location is no problem", Water({0}, {{2, 2}}), {0}, {0}, {}},
      {"an infinite level",
       Water({std::numeric_limits<float>::infinity(), 0}, {{1, 1}, {4, 4}}),
       {0, 8},
       {std::numeric_limits<float>::infinity(), 0},
       {{"WaterData.WaterLevels[0]", "is not a finite number; skipped"}}},
  };
  for (const Case& c : cases) {
    Level level;
    level.manager.UnwrapAndApplyData(&c.data);
    EXPECT_TRUE(level.manager.IsInit()) << c.name;
    EXPECT_EQ(level.problems.entries, c.problems) << c.name;
    EXPECT_EQ(level.manager.waterLevels, c.levels) << c.name;
    ASSERT_EQ(level.manager.waterList.size(), c.triangles.size()) << c.name;
    for (std::size_t i = 0; i < c.triangles.size(); ++i)
      EXPECT_EQ(Triangles(*level.manager.waterList[i]), c.triangles[i]) << c.name << " body " << i;
    // What is kept is written back as it came, a bad location included.
    const TD::WaterDataContainer back = level.manager.WrapData();
    EXPECT_EQ(back.WaterLevels, c.levels) << c.name;
    ASSERT_EQ(back.PickLocation.size(), c.data.PickLocation.empty() ? 0 : c.triangles.size()) << c.name;
    for (std::size_t i = 0; i < back.PickLocation.size(); ++i) {
      EXPECT_EQ(std::isnan(back.PickLocation[i].X), std::isnan(c.data.PickLocation[i].X)) << c.name;
      if (!std::isnan(back.PickLocation[i].X)) {
        EXPECT_EQ(back.PickLocation[i], c.data.PickLocation[i]) << c.name;
      }
    }
  }
}

// Bodies are bounded in number and, together, in the vertices their grids bake: what passes a
// bound is reported with its name and not built, before any ray is cast for it.
TEST(WaterManager, BodiesAreBoundedInNumberAndInTheirGridsTogether) {
  {
    Level level;
    const TD::WaterDataContainer data =
        Water(std::vector<float>(VORN::TileSystem::MaxWaterBodies + 1, 0.0f),
              std::vector<TD::FVector2>(VORN::TileSystem::MaxWaterBodies + 1, TD::FVector2(1, 1)));
    level.manager.UnwrapAndApplyData(&data);
    EXPECT_TRUE(level.manager.waterList.empty());
    EXPECT_TRUE(level.ground.rays.empty());
    ASSERT_EQ(level.problems.entries.size(), 1u);
    EXPECT_EQ(level.problems.entries[0].first, "WaterData");
    EXPECT_NE(level.problems.entries[0].second.find("(MaxWaterBodies)"), std::string::npos) << level.problems.entries[0].second;
  }
  // A flooded map of 128 x 128 tiles: each body's grid is the largest one body may have, so two
  // fit in all and the third is refused.
  TileMapGenerator map = Map(128, 128, [](int, int) { return -1.0f; });
  FakeGround ground;
  Problems problems;
  WaterManager manager;
  manager.m_tilemap = &map;
  manager.ground = ground.Cast();
  manager.problems = problems.Sink();
  const TD::WaterDataContainer data = Water({0, 0, 0}, {{3, 3}, {4, 4}, {5, 5}});
  manager.UnwrapAndApplyData(&data);
  ASSERT_EQ(manager.waterList.size(), 3u);
  EXPECT_GT(Triangles(*manager.waterList[0]), 0u);
  EXPECT_GT(Triangles(*manager.waterList[1]), 0u);
  EXPECT_EQ(Triangles(*manager.waterList[2]), 0u);
  ASSERT_EQ(problems.entries.size(), 1u);
  EXPECT_EQ(problems.entries[0].first, "WaterData.PickLocation[2]");
  EXPECT_NE(problems.entries[0].second.find("(MaxWaterGridVerticesInAll)"), std::string::npos) << problems.entries[0].second;
  // A body rebuilt alone later has only its own bound.
  std::string error;
  EXPECT_TRUE(manager.waterList[2]->GenerateWaterMesh({5, 5}, &error)) << error;
}

TEST(WaterManager, AbsentDataChangesNothing) {
  Level level;
  const TD::WaterDataContainer data = Water({0}, {{1, 1}});
  level.manager.UnwrapAndApplyData(&data);
  level.manager.UnwrapAndApplyData(nullptr);
  ASSERT_EQ(level.manager.waterList.size(), 1u);
  EXPECT_EQ(Triangles(*level.manager.waterList[0]), 8u);
}

TEST(WaterManager, EditingOperations) {
  Level level;
  WaterManager& m = level.manager;
  const TD::WaterDataContainer data = Water({0, 0.5f}, {{1, 1}, {4, 4}});
  m.UnwrapAndApplyData(&data);

  // Deleting body 0 of two leaves body 1 with its own level, location and mesh.
  const WaterGenerator* second = m.waterList[1].get();
  m.DeleteWater(0);
  ASSERT_EQ(m.waterList.size(), 1u);
  EXPECT_EQ(m.waterList[0].get(), second);
  EXPECT_EQ(m.waterLevels, std::vector<float>{0.5f});
  EXPECT_EQ(m.pickLocation, std::vector<Vector2>{Vector2(4, 4)});
  EXPECT_EQ(m.waterList[0]->waterLevel, 0.5f);

  // Out of range: an error, nothing changed.
  EXPECT_THROW(m.DeleteWater(1), std::out_of_range);
  EXPECT_THROW(m.DeleteWater(-1), std::out_of_range);
  EXPECT_THROW(m.ShowSelectedGizmo(3), std::out_of_range);
  EXPECT_EQ(m.waterList.size(), 1u);

  // A new body at (0, 0), moved by the editor onto the other pit.
  WaterGenerator& added = m.AddWater(0.25f, true);
  EXPECT_EQ(m.pickLocation.back(), (Vector2{0, 0}));
  m.SelectCurrentWater(7);  // ignored
  EXPECT_EQ(m.currentWater, nullptr);
  m.SelectCurrentWater(1);
  EXPECT_EQ(m.currentWater, &added);
  m.ShowSelectedGizmo(1);
  EXPECT_TRUE(added.showGizmo);
  m.GenerateCurrentWater({1.5f, 1.5f});
  EXPECT_EQ(m.pickLocation[1], (Vector2{1.5f, 1.5f}));
  EXPECT_EQ(Triangles(added), 8u);
  EXPECT_EQ(added.waterLevel, 0.25f);

  // Removing the selection forgets it, so a second remove does nothing.
  m.RemoveCurrentSelectWater();
  EXPECT_EQ(m.currentWater, nullptr);
  EXPECT_EQ(m.currentSelectedId, 0);
  EXPECT_EQ(m.waterList.size(), 1u);
  m.RemoveCurrentSelectWater();
  EXPECT_EQ(m.waterList.size(), 1u);

  // Deleting a body before the selected one keeps the selection on its body, so removing the
  // selection removes that body's entries and no other's.
  m.AddWater(0.75f, true);
  m.SelectCurrentWater(1);
  WaterGenerator* selected = m.currentWater;
  m.DeleteWater(0);
  EXPECT_EQ(m.currentWater, selected);
  EXPECT_EQ(m.currentSelectedId, 0);
  m.AddWater(0.5f, true);
  m.RemoveCurrentSelectWater();
  EXPECT_EQ(m.waterLevels, std::vector<float>{0.5f});
  ASSERT_EQ(m.waterList.size(), 1u);
  EXPECT_EQ(m.waterList[0]->waterLevel, 0.5f);
  m.pickLocation[0] = {4, 4};

  // A selection made before a rebuild does not outlive its body.
  m.SelectCurrentWater(0);
  m.RegenerateAllWater();
  EXPECT_EQ(m.currentWater, nullptr);
  m.GenerateCurrentWater({1, 1});  // nothing selected: nothing happens
  EXPECT_EQ(m.pickLocation[0], (Vector2{4, 4}));
}

TEST(WaterManager, RebuildOnRequestOnceInitialised) {
  Level level;
  WaterManager& m = level.manager;
  m.OnSettingsChanged();
  EXPECT_FALSE(m.IsRegenerateRequested());
  const TD::WaterDataContainer data = Water({0}, {{1, 1}});
  m.UnwrapAndApplyData(&data);
  m.waterLevels[0] = 1.5f;  // every point is below: the whole map floods
  m.OnSettingsChanged();
  EXPECT_TRUE(m.IsRegenerateRequested());
  m.CheckAndPerformRegenerate();
  EXPECT_FALSE(m.IsRegenerateRequested());
  ASSERT_EQ(m.waterList.size(), 1u);
  EXPECT_EQ(Triangles(*m.waterList[0]), 25u * 2);
}

TEST(WaterManager, MaterialHook) {
  Level level;
  WaterManager& m = level.manager;
  // As the loader makes it, with no material: each body asks for the water material asset.
  WaterGenerator& plain = m.AddWater(0, false);
  EXPECT_FALSE(plain.meshRender.material);
  EXPECT_EQ(plain.meshRender.materialToLoad, "Assets/Bundles/Terrain/Materials/water.mat");
  VORN::Platform::Host::Material loaded("Water");
  plain.AssignLoadedMaterial(loaded);
  ASSERT_TRUE(plain.meshRender.material);
  EXPECT_EQ(plain.meshRender.material->Shader(), "Water");
  EXPECT_TRUE(plain.meshRender.materialToLoad.empty());
  // With a material set in the editor, bodies take it and load nothing.
  m.WaterMaterial = VORN::Platform::Host::Material("EditorWater");
  WaterGenerator& edited = m.AddWater(0, false);
  ASSERT_TRUE(edited.meshRender.material);
  EXPECT_EQ(edited.meshRender.material->Shader(), "EditorWater");
  EXPECT_TRUE(edited.meshRender.materialToLoad.empty());
}

// ---- The ground ----

TEST(TerrainGround, RaysLandOnTheMergedTileMesh) {
  // A 5 x 5 map, ground 1 high with a pit at (2, 2); tiles without a tile set are drawn as cliffs
  // or flat, either way through every control point's height.
  TileMapMeshes meshes;
  const TD::TileMapDataContainer data = MapData(5, 5, Pits({{2, 2}}));
  std::string error;
  ASSERT_TRUE(meshes.UnWrapAndApplyData(&data, error)) << error;
  ASSERT_TRUE(meshes.hasCombined);
  const TerrainGround ground = GroundOfTerrain(meshes, LayerMask(8));
  ASSERT_EQ(ground.MeshCount(), 1u);

  Vector3 hit;
  const Ray down{{0.5f, 10.0f, 0.5f}, {0, -1, 0}};
  ASSERT_TRUE(ground.Raycast(down, 15.0f, LayerMask(8), hit));
  EXPECT_NEAR(hit.y, 1.0f, 1e-4f);
  EXPECT_FALSE(ground.Raycast(down, 15.0f, LayerMask(9), hit));
  EXPECT_FALSE(ground.Raycast(down, 5.0f, LayerMask(8), hit));  // too short
  const Ray intoThePit{{2.0f, 10.0f, 2.0f}, {0, -1, 0}};
  ASSERT_TRUE(ground.Raycast(intoThePit, 15.0f, AllLayers, hit));
  EXPECT_NEAR(hit.y, -1.0f, 1e-3f);
  const Ray offTheMap{{7.0f, 10.0f, 2.0f}, {0, -1, 0}};
  EXPECT_FALSE(ground.Raycast(offTheMap, 15.0f, AllLayers, hit));
}

// The depth ray sees the terrain's layer only: a deck on another layer over the water changes no
// depth. (A filter made from the layer's number instead of its mask would see the deck.)
TEST(TerrainGround, DepthRaysIgnoreOtherLayers) {
  const TileMapGenerator map = Map(5, 5, Pits({{2, 2}}));
  TerrainGround ground;
  MeshData floor;  // flat at -1 under the whole map
  floor.Positions = {{-1, -1, -1}, {-1, -1, 6}, {6, -1, 6}, {6, -1, -1}};
  floor.Indices = {0, 1, 2, 0, 2, 3};
  ground.AddMesh(floor, LayerMask(8));
  MeshData deck = floor;  // just above the water
  for (Vector3& p : deck.Positions) p.y = 0.5f;
  ground.AddMesh(deck, LayerMask(7));
  MeshData broken;  // an index past its points is left out, not read
  broken.Positions = {{0, 2, 0}};
  broken.Indices = {0, 5, 9};
  ground.AddMesh(broken, AllLayers);

  WaterManager manager;
  manager.m_tilemap = &map;
  {
    TerrainGround moved = std::move(ground);  // the seam outlives the ground it came from
    manager.ground = moved.AsRayCast();
  }
  manager.groundLayerMask = LayerMask(8);
  const TD::WaterDataContainer data = Water({0}, {{2, 2}});
  manager.UnwrapAndApplyData(&data);
  ASSERT_EQ(manager.waterList.size(), 1u);
  const WaterGenerator& body = *manager.waterList[0];
  EXPECT_FLOAT_EQ(body.vts.At(8, 8).depth, -1.0f);
  const MeshData& mesh = *body.meshFilter;
  ASSERT_FALSE(mesh.Colors.empty());
  for (const auto& color : mesh.Colors) EXPECT_EQ(color.a, 1.0f);
}
