#pragma once
// The road section of the terrain text, written from its record: members in the record's order
// under the names the terrain text reader takes, so that the reader gives back an equal record.
// Every float is written as the double it converts to exactly, which the reader narrows back to
// the same float.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Terrain/TileMap/TerrainData.h"

namespace VORN::RoadSystem {

// The road section as a JSON object in `out`. False, with where and why in `error` (for
// example "RoadData.PtList[2].X: inf is not a finite number") and `out` untouched, for a value
// the text cannot hold.
bool WriteRoadData(const ZQ::TerrainData::RoadDataContainer& data, nlohmann::ordered_json& out, std::string& error);

}  // namespace VORN::RoadSystem
