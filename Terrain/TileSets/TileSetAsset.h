#pragma once
// The tile set as an asset of the catalogue: type "TileSet", read from its file (TileSetFile.h).
// Call RegisterTileSetAsset once before loading one.

#include <memory>
#include <string>
#include <string_view>

#include "Terrain/TileSets/TileSet.h"
#include "platform/assets/Asset.h"

namespace VORN::TileSystem {

class TileSetAsset : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "TileSet";
  static constexpr std::string_view BaseTypeName = "Object";

  TileSet Set;

  // Throws std::runtime_error with the place and reason when the file is refused.
  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

void RegisterTileSetAsset();

}  // namespace VORN::TileSystem
