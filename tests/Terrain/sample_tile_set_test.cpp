// The sample's tile set as the terrain loads it: through the asset catalogue under the address
// its terrain text names, valid, with every class of tile, and with patches whose corners stand
// at the heights of their configuration (so a generator that mixed up the corner order fails).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Terrain/TileSets/MeshDataGenerator.h"
#include "Terrain/TileSets/TileSetAsset.h"
#include "platform/assets/AssetCatalog.h"

using namespace VORN::TileSystem;
using VORN::Platform::AssetCatalog;
using VORN::Platform::AsyncOperationStatus;

namespace {

std::shared_ptr<TileSetAsset> LoadMeadow() {
  RegisterTileSetAsset();
  const auto catalog = AssetCatalog::FromFolder(VORN_ASSETS_FOLDER);
  catalog->SetCompletionDelay(0);
  auto locations = catalog->LoadResourceLocationsAsync({"TileSets/Meadow"}, "TileSet");
  if (!locations.IsDone() || locations.Result().size() != 1) return nullptr;
  auto load = catalog->LoadAssetAsync<TileSetAsset>(locations.Result()[0]);
  EXPECT_EQ(load.Status(), AsyncOperationStatus::Succeeded) << load.Error();
  return load.Result();
}

TEST(SampleTileSet, LoadsThroughTheCatalogueWithEveryClass) {
  const auto asset = LoadMeadow();
  ASSERT_NE(asset, nullptr);
  const TileSet& set = asset->Set;
  EXPECT_EQ(set.TileSetName, "Meadow");
  EXPECT_TRUE(set.IsValid);
  EXPECT_TRUE(set.BorderTileMirror);
  EXPECT_GT(set.CenterCount, 0);
  EXPECT_GT(set.CornerCount, 0);
  EXPECT_GT(set.EdgeCount, 0);
  EXPECT_GT(set.DiagnalCount, 0);
  EXPECT_GT(set.ConcaveCount, 0);

  const TileSetDictionary table = MeshDataGenerator::GetTileSetDict(set);
  // Every configuration and its mirror are there; a corner raised at corner 1 comes from the
  // mirror of corner 0.
  EXPECT_TRUE(table.ContainsKey(TileInfo(1, 0, 0, 0)));
  EXPECT_TRUE(table.ContainsKey(TileInfo(0, 1, 0, 0)));
  EXPECT_TRUE(table.ContainsKey(TileInfo(1, 1, 0, 1)));

  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (const MeshPatchCollection& collection : table.Collections()) {
    const float heights[4] = {collection.key.c0, collection.key.c1, collection.key.c2, collection.key.c3};
    for (const MeshPatchRef& patch : collection.meshPatches) {
      for (int c = 0; c < 4; ++c) {
        bool found = false;
        for (const auto& p : patch->points) {
          if (p.x == corners[c][0] && p.z == corners[c][1]) {
            EXPECT_NEAR(p.y, heights[c], 1e-5f) << "corner " << c;
            found = true;
          }
        }
        EXPECT_TRUE(found) << "corner " << c;
      }
      // Every face looks up (the ground is seen from above).
      const auto& tris = patch->Tris();
      for (std::size_t t = 0; t < tris.size(); t += 3) {
        const auto a = patch->points[static_cast<std::size_t>(tris[t])];
        const auto b = patch->points[static_cast<std::size_t>(tris[t + 1])];
        const auto c = patch->points[static_cast<std::size_t>(tris[t + 2])];
        const float ux = b.x - a.x, uz = b.z - a.z, vx = c.x - a.x, vz = c.z - a.z;
        EXPECT_GT(uz * vx - ux * vz, 0.0f) << "triangle " << t / 3;
      }
      for (const auto& n : patch->normals) EXPECT_GT(n.y, 0.0f);
      // A border tile's cut at half height leaves a patch the reader's rules accept.
      const auto border = MeshDataGenerator::ReflectMeshAtHight(patch.get(), 0.5f, 2.0f);
      ASSERT_TRUE(border.has_value());
      for (const auto& p : border->points) EXPECT_TRUE(std::isfinite(p.y));
    }
  }
}

}  // namespace
