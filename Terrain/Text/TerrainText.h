#pragma once
// The terrain text reader: the level's terrain JSON into the mirror records of
// Terrain/TileMap/TerrainData.h, with strict rules:
//
// - an object fills a record member by member, by exactly the same (case-sensitive) name;
//   members that match no field are skipped with their whole value; a member written twice
//   sets its field twice and the last value stays;
// - float fields take any JSON number (narrowed to single precision by TextNumberToFloat);
//   integer fields only JSON integers (no fraction part or exponent) within the signed 32-bit
//   range; booleans only true and false; the handle mode any 32-bit integer;
// - `null` is the same as an absent member for a string, a list, the dictionary or a section
//   record; `null` for a number, a boolean or a value record (the vectors, the matrix, a control
//   point, the integer pair), and a value of any kind the field does not take, fail the parse;
// - the one dictionary (`PropsData.LayerSettings`) fails the parse on a key written twice;
// - a raw waypoint path written as an object (the schema's `values` shape) reads as an empty
//   list, which the waypoint reader recognises.
//
// A failed parse names where it failed (a member path such as "TileMapData.CtrlPtsData[3].IsRamp"
// or, for a text that is not JSON, its line and column) and leaves the root record empty.

#include <string>
#include <string_view>
#include <vector>

#include "Terrain/TileMap/TerrainData.h"

namespace VORN::ZQ::TerrainData {

struct TerrainTextResult {
  bool Ok = true;
  std::string Where;    // empty when the text parsed
  std::string Message;  // what was wrong there

  bool ok() const { return Ok; }
  // "<where>: <message>", or "" when the text parsed.
  std::string ToString() const;
};

// Parses the whole terrain text into `root` (reset first).
TerrainTextResult ParseTerrainText(std::string_view text, TerrainDataContainer& root);

// Reads the raw waypoint paths of the text again in the schema's shape: the members
// "RawPathesData" and "RawPathesLocData" of the root's "WaypointsData" as lists of `NodeDataList`
// and `FVector3List`, by the same rules (an absent or `null` member is an empty list, an entry
// `null` an empty path). Fails, naming the place, when the text does not parse or an entry is not
// an object; both lists are then left empty.
TerrainTextResult ParseSchemaRawPaths(std::string_view text, std::vector<NodeDataList>& nodes,
                                      std::vector<FVector3List>& locations);

}  // namespace VORN::ZQ::TerrainData
