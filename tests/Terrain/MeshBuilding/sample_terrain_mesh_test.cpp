// The sample level's terrain as the game builds it: its text, its tile set through the asset
// catalogue, every tile mesh and the combined mesh, compared with a golden dump. A change to the
// patch choice, the placement or the mesh layout shows here; when it is meant, update the dump.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Terrain/MeshBuilding/LevelTerrain.h"
#include "Terrain/Text/TerrainText.h"

namespace TD = VORN::ZQ::TerrainData;
using namespace VORN::TileSystem;

TEST(SampleTerrainMesh, MatchesTheGoldenDump) {
  std::ifstream in(std::string(VORN_LEVELS_FOLDER) + "/sample/Terrain.json", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  TD::TerrainDataContainer root;
  const auto parsed = TD::ParseTerrainText(text, root);
  ASSERT_TRUE(parsed.ok()) << parsed.ToString();

  const auto catalog = VORN::Platform::AssetCatalog::FromFolder(VORN_ASSETS_FOLDER);
  TileMapMeshes meshes;
  std::vector<std::string> problems;
  meshes.problems = [&](const std::string& where, const std::string& message) { problems.push_back(where + ": " + message); };
  std::string error;
  ASSERT_TRUE(BuildLevelTerrain(root, *catalog, meshes, error)) << error;
  EXPECT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(meshes.tileSets.size(), 1u);
  // Inside the border ring every tile is flat (46 x 22 tiles of 4 vertices and 2 triangles) but
  // the ten around the pond's lowered points, the 18 cliff tiles around the plateau's 5 x 2 top
  // and the 9 more of its ramp and the ramp's sides.
  std::size_t flat = 0;
  for (const Tile& tile : meshes.map.tiles) flat += tile.type == TileType::Flat ? 1 : 0;
  EXPECT_EQ(flat, 46u * 22u - 10u - 18u - 9u);

  const auto& mesh = meshes.combinedMesh;
  std::printf("sample terrain: %d x %d, %zu tiles, %zu vertices, %zu triangles, hash %016" PRIx64 "\n",
              meshes.map.mapWidth, meshes.map.mapHeight, meshes.tileObjects.size(), mesh.Positions.size(),
              mesh.Indices.size() / 3, MeshHash(mesh));
  EXPECT_EQ(meshes.map.mapWidth, 49);
  EXPECT_EQ(meshes.map.mapHeight, 25);
  EXPECT_EQ(meshes.tileObjects.size(), 48u * 24u);
  EXPECT_EQ(mesh.Positions.size(), 11277u);
  EXPECT_EQ(mesh.Indices.size() / 3, 11170u);
  EXPECT_EQ(MeshHash(mesh), 0xf3ba1239ef0fc9f0u);
  EXPECT_EQ(VORN::Platform::Host::CheckMeshData(mesh), "");
}
