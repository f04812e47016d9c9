#pragma once
// The terrain text writer: the mirror records of Terrain/TileMap/TerrainData.h back into the JSON
// text that Terrain/Text's strict reader takes, so that reading the written text gives the same
// records, float for float.
//
// - Members come in the records' field order; a section record that is absent is left out, an
//   empty list is written as [], the one dictionary (PropsData.LayerSettings) keeps its order.
// - A float is written as the shortest decimal that reads back (through a double, as the reader
//   reads it) to the same float; negative zero keeps its sign. A float that is not finite has no
//   JSON form: the write fails and names the member.
// - A string that is not valid UTF-8 fails the write.
// - Sections and their lists take one line per member or element; anything deeper (a control
//   point, a matrix, a vector) is written on one line.
//
// A failed write leaves `text` untouched.

#include <string>
#include <string_view>
#include <vector>

#include "Terrain/TileMap/TerrainData.h"

namespace VORN::TerrainEditor {

// The names of the root record's sections, in its field order ("TileMapData", "RoadData", ...).
const std::vector<std::string_view>& TerrainSectionNames();

// The whole text of `root`. False, with the member and the reason in
// `error`, when a value has no JSON form.
bool WriteTerrainText(const ZQ::TerrainData::TerrainDataContainer& root, std::string& text, std::string& error);

// `original` (a terrain text that the strict reader accepted) with the sections named in
// `sections` replaced by those of `root`: the replaced sections' members the records know are
// written from `root`, and every member the records do not know (at the root or inside a section)
// stays as it was, in its place. A named section absent from `root` is removed. False, with the
// reason in `error`, when `original` is not a JSON object or a value has no JSON form.
bool WriteTerrainTextOver(std::string_view original, const ZQ::TerrainData::TerrainDataContainer& root,
                          const std::vector<std::string>& sections, std::string& text, std::string& error);

}  // namespace VORN::TerrainEditor
