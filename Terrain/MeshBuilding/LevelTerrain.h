#pragma once
// Building a level's terrain meshes from its terrain text: the tile sets the text names, loaded
// through the asset catalogue in id order, then the tile map and every mesh.

#include <string>

#include "Terrain/MeshBuilding/TileMapMeshes.h"
#include "Terrain/TileMap/TerrainData.h"
#include "platform/assets/AssetCatalog.h"

namespace VORN::TileSystem {

// Adds the tile sets of `TileSetSetting.TileSetPaths` to `meshes` in order, each through the
// catalogue as a "TileSet" asset. A set that cannot be loaded is reported with its place and
// stands as an empty set, so that the ids after it keep their sets (its tiles are drawn flat).
void LoadTileSets(const ZQ::TerrainData::TerrainDataContainer& root, Platform::AssetCatalog& catalog,
                  TileMapMeshes& meshes);

// LoadTileSets, then UnWrapAndApplyData with the text's tile map (absent: the default map).
bool BuildLevelTerrain(const ZQ::TerrainData::TerrainDataContainer& root, Platform::AssetCatalog& catalog,
                       TileMapMeshes& meshes, std::string& error);

}  // namespace VORN::TileSystem
