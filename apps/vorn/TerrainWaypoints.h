#pragma once
// `vorn terrain <level folder> --waypoints`: the lanes generated from the level's roads.

#include <filesystem>
#include <string_view>

#include "Terrain/TileMap/TerrainData.h"

namespace VORN::App {

// Prints the routes the waypoint builder makes of the terrain text's raw paths, one block per
// lane (nothing for a level without them); skipped data as warnings on stderr. 0, or 1 when the
// lanes cannot be made.
int PrintTerrainWaypoints(const ZQ::TerrainData::TerrainDataContainer& root, std::string_view text,
                          const std::filesystem::path& textPath);

}  // namespace VORN::App
