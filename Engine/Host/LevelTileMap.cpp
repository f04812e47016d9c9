/*
 * Parses terrain text into a tile map for height queries, working only when the text differs from
 * the one last built.
 */
#include "Engine/Host/LevelTileMap.h"

#include <stdexcept>

#include "Terrain/Text/TerrainText.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

void LevelTileMap::Load(const std::string& text) {
  if (m_built && text == m_builtFrom) return;
  // Cleared before anything can throw, so after a failed load the same text is tried again rather
  // than returning early.
  m_built = false;
  m_map = TileSystem::TileMapGenerator();
  if (text.empty()) {
    m_builtFrom.clear();
    m_built = true;
    return;
  }
  ZQ::TerrainData::TerrainDataContainer root;
  const ZQ::TerrainData::TerrainTextResult parsed = ZQ::TerrainData::ParseTerrainText(text, root);
  if (!parsed.ok()) throw std::runtime_error("The terrain does not load: " + parsed.ToString());
  if (!root.TileMapData) throw std::runtime_error("The terrain does not load: the terrain text has no TileMapData");
  std::string error;
  const bool applied = m_map.UnWrapAndApplyData(
      &*root.TileMapData,
      [](const std::string& where, const std::string& message) {
        Platform::Log::Warning("Terrain: TileMapData." + where + " " + message);
      },
      error);
  if (!applied) {
    // Drops whatever the failed apply wrote, so queries made after the throw meet a fresh
    // generator.
    m_map = TileSystem::TileMapGenerator();
    throw std::runtime_error("The terrain does not load: " + error);
  }
  m_builtFrom = text;
  m_built = true;
}

}  // namespace VORN::Engine::QVBridge
