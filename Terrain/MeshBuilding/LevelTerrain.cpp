/*
 * Loads the tile sets a terrain text names and then has TileMapMeshes build every mesh from the
 * tile map. LoadTileSets adds one set per listed path, falling back to an empty set on failure, so
 * a bad path costs a report and flat tiles but not the level. The loads run to completion inside
 * the call, with the catalogue pumped by hand.
 */
#include "Terrain/MeshBuilding/LevelTerrain.h"

#include "Terrain/TileSets/TileSetAsset.h"

#include <map>
#include <memory>

namespace VORN::TileSystem {

void LoadTileSets(const ZQ::TerrainData::TerrainDataContainer& root, Platform::AssetCatalog& catalog,
                  TileMapMeshes& meshes) {
  if (!root.TileSetSetting) return;
  RegisterTileSetAsset();
  const std::vector<std::string>& paths = root.TileSetSetting->TileSetPaths;
  if (paths.size() > MaxTileSetPaths) {
    if (meshes.problems)
      meshes.problems("TileSetSetting.TileSetPaths", "lists " + std::to_string(paths.size()) + " tile sets, more than the " +
                                                         std::to_string(MaxTileSetPaths) +
                                                         " a level may have (MaxTileSetPaths); none is loaded, the tiles are drawn flat");
    meshes.AddTileSet(std::make_shared<const TileSet>());
    return;
  }
  // A path listed again shares the set loaded for it first (or its empty stand-in).
  std::map<std::string, std::shared_ptr<const TileSet>, std::less<>> loaded;
  // Tiles name path i as tile set id i + 1, so each pass must add exactly one set; skipping one
  // would shift the later ids.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (const auto earlier = loaded.find(paths[i]); earlier != loaded.end()) {
      meshes.AddTileSet(earlier->second);
      continue;
    }
    const std::string where = "TileSetSetting.TileSetPaths[" + std::to_string(i) + "]";
    std::string failure;
    std::shared_ptr<const TileSet> set;
    auto locations = catalog.LoadResourceLocationsAsync({paths[i]}, TileSetAsset::TypeName);
    while (!locations.IsDone()) catalog.Pump();
    if (locations.Status() != Platform::AsyncOperationStatus::Succeeded || locations.Result().empty()) {
      failure = "the catalogue has no tile set \"" + paths[i] + "\"";
    } else {
      auto load = catalog.LoadAssetAsync<TileSetAsset>(locations.Result().front());
      while (!load.IsDone()) catalog.Pump();
      if (load.Status() == Platform::AsyncOperationStatus::Succeeded && load.Result() != nullptr) {
        // Shares the asset's set: it lives as long as the asset.
        set = std::shared_ptr<const TileSet>(load.Result(), &load.Result()->Set);
      } else {
        failure = "tile set \"" + paths[i] + "\" cannot be loaded: " + load.Error();
      }
    }
    if (set == nullptr) {
      if (meshes.problems) meshes.problems(where, failure + "; its tiles are drawn flat");
      set = std::make_shared<const TileSet>();
    }
    // Failures are stored too, so a bad path listed twice is reported once and not loaded again.
    // The map takes its copy before the move below empties `set`.
    loaded.emplace(paths[i], set);
    meshes.AddTileSet(std::move(set));
  }
}

bool BuildLevelTerrain(const ZQ::TerrainData::TerrainDataContainer& root, Platform::AssetCatalog& catalog,
                       TileMapMeshes& meshes, std::string& error) {
  LoadTileSets(root, catalog, meshes);
  // The tile sets must be in place by now, because this call already picks the patches.
  return meshes.UnWrapAndApplyData(root.TileMapData ? &*root.TileMapData : nullptr, error);
}

}  // namespace VORN::TileSystem
