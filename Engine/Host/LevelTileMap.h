#pragma once
// The level's tile map as the simulation queries it: built by world creation from the level's
// terrain text (queries only, no meshes), it answers the evaluators' terrain queries (the
// `pointOnCliff` validator reads the height inside the tick). Owned by the level host and kept
// until the next level's terrain text replaces it; a game holds a pointer to it for its whole
// life, so the host keeps it alive longer than the game.

#include <string>

#include "Engine/Simulation/Evaluation/WorldQueries.h"
#include "Terrain/TileMap/TileMap.h"

namespace VORN::Engine::QVBridge {

class LevelTileMap final : public Simulation::TerrainQueries {
 public:
  // Builds the map from `text` unless it was built from the same text already. An empty text is a
  // level without terrain: the map is emptied and every query answers 0. A text that does not
  // parse, or whose tile map cannot be built, throws std::runtime_error naming where and why;
  // smaller faults of the data (an index off the map, a short array) are logged and skipped.
  void Load(const std::string& text);

  float GetTerrainHeightAtPoint(float x, float z) const override { return m_map.GetTerrainHeightAtPoint(x, z); }
  const TileSystem::TileMapGenerator& Map() const noexcept { return m_map; }

 private:
  TileSystem::TileMapGenerator m_map;
  std::string m_builtFrom;
  bool m_built = false;
};

}  // namespace VORN::Engine::QVBridge
