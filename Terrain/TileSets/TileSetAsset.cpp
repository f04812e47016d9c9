/*
 * Loads a tile set as a catalogue asset: the reader fills the asset's own set, a refusal becomes
 * an exception, and the asset takes its name from the set.
 */
#include "Terrain/TileSets/TileSetAsset.h"

#include <stdexcept>

#include "Terrain/TileSets/TileSetFile.h"

namespace VORN::TileSystem {

std::shared_ptr<Platform::Asset> TileSetAsset::FromFile(std::string contents) {
  auto asset = std::make_shared<TileSetAsset>();
  const TileSetFileResult result = ReadTileSetFile(contents, asset->Set);
  if (!result.ok()) throw std::runtime_error("tile set: " + result.ToString());
  asset->Name = asset->Set.TileSetName;
  return asset;
}

void RegisterTileSetAsset() { Platform::AssetTypes::Register<TileSetAsset>(); }

}  // namespace VORN::TileSystem
