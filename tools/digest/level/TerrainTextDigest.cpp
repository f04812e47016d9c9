// Digest section of the sample level's terrain text: read by the terrain text reader, built into
// a tile map, and both queries swept over it as the TerrainQueries section sweeps its fixture.

#include <fstream>
#include <sstream>
#include <string>

#include "Terrain/Text/TerrainText.h"
#include "Terrain/TileMap/TileMap.h"
#include "math/FP.h"
#include "tools/digest/Digest.h"

using VORN::Engine::Common::FixedPointMath::FP;
namespace TD = VORN::ZQ::TerrainData;

VORN_DIGEST_SECTION(TerrainSampleText) {
  std::ifstream file(std::string(VORN_LEVELS_FOLDER) + "/sample/Terrain.json", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  TD::TerrainDataContainer root;
  const TD::TerrainTextResult result = TD::ParseTerrainText(text.str(), root);
  hasher.Text(result.ToString());
  VORN::TileSystem::TileMapGenerator map;
  std::string error;
  hasher.Bool(map.UnWrapAndApplyData(root.TileMapData ? &*root.TileMapData : nullptr, nullptr, error));
  hasher.Text(error);
  hasher.I32(map.mapWidth);
  hasher.I32(map.mapHeight);
  hasher.Float(map.tileSize);
  hasher.Float(map.mapYScale);
  for (std::int32_t i = -2; i <= 2 * map.mapWidth; ++i) {
    for (std::int32_t j = -2; j <= 2 * map.mapHeight; ++j) {
      const float x = static_cast<float>(i) * 0.5f, z = static_cast<float>(j) * 0.5f;
      const float height = map.GetTerrainHeightAtPoint(x, z);
      hasher.Float(height);
      hasher.Raw(FP(height));
      hasher.I32(map.GetTerrainTypeAtPoint(x, z));
    }
  }
}
