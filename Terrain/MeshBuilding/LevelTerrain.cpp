#include "Terrain/MeshBuilding/LevelTerrain.h"

#include "Terrain/TileSets/TileSetAsset.h"

namespace VORN::TileSystem {

void LoadTileSets(const ZQ::TerrainData::TerrainDataContainer& root, Platform::AssetCatalog& catalog,
                  TileMapMeshes& meshes) {
  if (!root.TileSetSetting) return;
  RegisterTileSetAsset();
  const std::vector<std::string>& paths = root.TileSetSetting->TileSetPaths;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string where = "TileSetSetting.TileSetPaths[" + std::to_string(i) + "]";
    std::string failure;
    auto locations = catalog.LoadResourceLocationsAsync({paths[i]}, TileSetAsset::TypeName);
    while (!locations.IsDone()) catalog.Pump();
    if (locations.Status() != Platform::AsyncOperationStatus::Succeeded || locations.Result().empty()) {
      failure = "the catalogue has no tile set \"" + paths[i] + "\"";
    } else {
      auto load = catalog.LoadAssetAsync<TileSetAsset>(locations.Result().front());
      while (!load.IsDone()) catalog.Pump();
      if (load.Status() == Platform::AsyncOperationStatus::Succeeded && load.Result() != nullptr) {
        meshes.AddTileSet(load.Result()->Set);
        continue;
      }
      failure = "tile set \"" + paths[i] + "\" cannot be loaded: " + load.Error();
    }
    if (meshes.problems) meshes.problems(where, failure + "; its tiles are drawn flat");
    meshes.AddTileSet(TileSet());
  }
}

bool BuildLevelTerrain(const ZQ::TerrainData::TerrainDataContainer& root, Platform::AssetCatalog& catalog,
                       TileMapMeshes& meshes, std::string& error) {
  LoadTileSets(root, catalog, meshes);
  return meshes.UnWrapAndApplyData(root.TileMapData ? &*root.TileMapData : nullptr, error);
}

}  // namespace VORN::TileSystem
