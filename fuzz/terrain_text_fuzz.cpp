// The terrain text reader and the tile map built from what it reads: arbitrary bytes either fail
// the parse with a place and a message or give records whose tile map is built (or refused for
// its size) and answers its queries, never anything in between.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Terrain/Text/TerrainText.h"
#include "Terrain/TileMap/TileMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace TD = VORN::ZQ::TerrainData;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TD::TerrainDataContainer root;
  const TD::TerrainTextResult result = TD::ParseTerrainText(text, root);
  if (!result.ok()) {
    if (result.Where.empty() || result.Message.empty()) __builtin_trap();
    return 0;
  }
  if (root.PropsData && root.PropsData->LayerSettings)
    for (const auto& [key, layer] : *root.PropsData->LayerSettings) (void)TD::LayerIdOfKey(key);
  if (!root.TileMapData) return 0;
  VORN::TileSystem::TileMapGenerator map;
  std::string error;
  std::size_t problems = 0;
  const bool built = map.UnWrapAndApplyData(&*root.TileMapData, [&problems](const std::string&, const std::string&) { ++problems; }, error);
  if (built != error.empty()) __builtin_trap();
  for (std::int32_t col = -1; col <= map.mapWidth && col < 40; ++col) {
    for (std::int32_t row = -1; row <= map.mapHeight && row < 40; ++row) {
      (void)map.GetTerrainHeightAtPoint(static_cast<float>(col), static_cast<float>(row) + 0.5f);
      (void)map.GetTerrainTypeAtPoint(static_cast<float>(col) - 0.5f, static_cast<float>(row));
    }
  }
  return 0;
}
