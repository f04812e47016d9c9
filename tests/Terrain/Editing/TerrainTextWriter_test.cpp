// The terrain text writer: every member of every record reaches the text, floats come back bit
// for bit, values without a JSON form fail with their place, and the overlay keeps what the
// records do not know.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "Terrain/Editing/TerrainTextWriter.h"
#include "Terrain/Text/TerrainText.h"
#include "tests/Terrain/Editing/EditingTesting.h"

namespace TD = VORN::ZQ::TerrainData;
namespace Edit = VORN::TerrainEditor;

namespace {

// Every member of every record with a value other than its default; the writer's output must
// hold exactly these members and values.
constexpr const char* FullText = R"({
  "TileMapData": {
    "SpListData": [{"EndPoints": [{"LocalPosition": {"X": 1, "Y": 2, "Z": 3}, "LocalRotation": {"X": 0.5, "Y": 0.25, "Z": 0.125, "W": 1},
      "LocalScale": {"X": 2, "Y": 2, "Z": 2}, "HandleMode": 2, "PrecedingControlPointLocalPosition": {"X": -1, "Y": 0, "Z": 0},
      "FollowingControlPointLocalPosition": {"X": 1, "Y": 0.1, "Z": 0}}]}],
    "MapWidth": 2, "MapHeight": 1, "TileSize": 1.5, "MapYScale": 0.75, "SubdivLevel": 3,
    "CtrlPtsData": [
      {"Position": {"X": 0, "Y": 1.25, "Z": 0}, "IsBorder": true, "IsRamp": true, "TileSetId": 2,
       "TextureValue": [1, 0, 1, 0], "TextureVariation": [3, 0, 6, 0], "IsClamped": true},
      {"Position": {"X": 1.5, "Y": -1, "Z": 0}, "IsBorder": false, "IsRamp": false, "TileSetId": 0,
       "TextureValue": [], "TextureVariation": [], "IsClamped": false}],
    "ClampTileId": [0, 4], "SpecialTileVariations": [{"Item1": 1, "Item2": 2}], "useGridGraph": true, "DisableBorder": true},
  "RoadData": {
    "NodesData": [{"Radius": 1.5, "ArcRadius": 0.5, "IsCurveCenter": true, "EIndexList": [0, 1], "TexBlend": 0.3}],
    "EdgesData": [{"StartNodeIndex": 0, "EndNodeIndex": 1, "NextEdgeIndex": 2, "TwinEdgeIndex": 3}],
    "PtList": [{"X": 4, "Y": 0, "Z": 5}], "BorderOuter": 1.1, "BorderInner": 0.9, "BorderUvScale": 2,
    "FirstBorderCenterHeight": 0.05, "UseSecondBorder": true, "SecondBorderOuter": 1.3, "SecondBorderInner": 1.2,
    "SecondBorderUvScale": 3, "DisableProjectToTerrain": true},
  "MatSetting": {
    "TileMatPath": "Materials/Tile", "WaterMaterialPath": "Materials/Water", "RoadPavMatPath": "Materials/Road",
    "RoadBorderMatPath": "Materials/Border", "RoadSecondBorderMatPath": "Materials/Border2",
    "LayerTexturePaths": ["Textures/Grass", "Textures/Dirt \"old\" \\ é"], "PostEffectMatPath": "Materials/Post",
    "LayerLockStatus": [true, false],
    "RoadBorderData": {"BorderOuter": 1, "BorderInner": 2, "BorderUvScale": 3, "FirstBorderCenterHeight": 4,
      "UseSecondBorder": true, "SecondBorderOuter": 5, "SecondBorderInner": 6, "SecondBorderUvScale": 7}},
  "TileSetSetting": {"TileSetPaths": ["TileSets/Meadow", "TileSets/Rock"]},
  "PropsData": {
    "PrefabsPath": ["Props/Tree"], "PrefabIds": [0],
    "MatrixData": [{"M00": 1, "M01": 2, "M02": 3, "M03": 4, "M10": 5, "M11": 6, "M12": 7, "M13": 8,
                    "M20": 9, "M21": 10, "M22": 11, "M23": 12, "M30": 13, "M31": 14, "M32": 15, "M33": 16}],
    "BoxesSizeData": [{"X": 0.5, "Y": 0.75}], "ContoursLocation": [0.5, 1.5],
    "LayerSettings": {"L2": {"name": "rocks", "display": true}, "L1": {"name": "trees", "display": false}},
    "PropLayers": [2], "PropTags": ["bridge"]},
  "WaterData": {"WaterLevels": [-0.5], "PickLocation": [{"X": 3, "Y": 4}]},
  "WaypointsData": {
    "PathNameData": ["Lane1"],
    "RawPathesData": [[{"Radius": 1, "ArcRadius": 0.5, "IsCurveCenter": false, "EIndexList": [], "TexBlend": 0}]],
    "RawPathesLocData": [[{"X": 1, "Y": 0, "Z": 2}]],
    "AdditionalNodesData": [{"Radius": 2, "ArcRadius": 0, "IsCurveCenter": true, "EIndexList": [5], "TexBlend": 1}],
    "AdditionalNodesLocData": [{"X": 7, "Y": 0, "Z": 8}], "DisableRallyStatus": [true, false]},
  "UnitsData": {"UnitsData": [{"UnitName": "Tower Slot", "Position": [1.23, 0, 4.5], "Rotation": [0, 0, 0, 1]}]},
  "TerrainChunkData": {"UseTerrainChunk": true,
    "TerrainChunkDefinitions": [{"Id": "Bridge", "Center": {"X": 1, "Y": 2}, "StartPoint": {"X": 0, "Y": 1}, "Size": {"X": 2, "Y": 3}}]}
})";

TEST(TerrainTextWriter, WritesEveryMemberOfEveryRecordAndReadsBackEqual) {
  TD::TerrainDataContainer root;
  const TD::TerrainTextResult parsed = TD::ParseTerrainText(FullText, root);
  ASSERT_TRUE(parsed.ok()) << parsed.ToString();
  // The comparison below is between parsed JSON numbers, which are doubles. A 0.1 in the fixture
  // must therefore be written as 0.1; the stored float spelled out as a double, 0.10000000149,
  // would not be equal.
  const std::string text = Edit::Testing::TextOf(root);
  // The same members and values as the fixture (integers and floats compare by value), so no
  // member is left out or renamed; and the text reads back to records that write the same text.
  EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(FullText)) << text;
  // The returned records are not needed, since the checks are inside the helper.
  Edit::Testing::ReadBack(root);
  // The dictionary keeps its text order (L2 before L1).
  EXPECT_LT(text.find("\"L2\""), text.find("\"L1\""));
}

TEST(TerrainTextWriter, FloatsComeBackBitForBit) {
  // These are values at which a short decimal form could land on a neighbouring float: the
  // smallest subnormal and normal, both extremes, and the float just below the maximum
  // (3.4028233e38). 16777216 is 2^24, from where floats are 2 apart, so 16777218 is its next
  // neighbour. 1.0000001 and the nextafter value are one step above 1 and 0.5.
  const float values[] = {0.1f,
                          -0.0f,
                          1.0f / 3.0f,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max(),
                          16777216.0f,
                          16777218.0f,
                          3.4028233e38f,
                          1.0000001f,
                          std::nextafter(0.5f, 1.0f),
                          -123456.79f};
  for (const float value : values) {
    TD::TerrainDataContainer root;
    // A list with a single water level is a small carrier for one float through the writer and the
    // reader.
    root.WaterData.emplace().WaterLevels = {value};
    const TD::TerrainDataContainer back = Edit::Testing::ReadBack(root);
    // Both asserts stop the test before the optional or the list is accessed without a value.
    ASSERT_TRUE(back.WaterData.has_value());
    ASSERT_EQ(back.WaterData->WaterLevels.size(), 1u);
    // The bits are compared because == holds -0.0 and 0.0 equal. The helper's own check is not
    // enough here: a sign lost in writing would give the same text both times, so the value is
    // compared with the one put in.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.WaterData->WaterLevels[0]), std::bit_cast<std::uint32_t>(value))
        << value;
  }
}

TEST(TerrainTextWriter, ValuesWithoutAJsonFormFailWithTheirPlaceAndLeaveTheTextAlone) {
  struct Case {
    const char* name;
    // Puts one unwritable value into otherwise default records, so the error can only come from
    // that value.
    std::function<void(TD::TerrainDataContainer&)> spoil;
    const char* error;
  };
  // The first three expected errors are the full path of the value up to the colon. The UTF-8 case
  // looks only for the reason: the byte C3 opens a two-byte sequence, and 28 cannot continue it.
  const Case cases[] = {
      {"infinite tile size", [](TD::TerrainDataContainer& r) { r.TileMapData.emplace().TileSize = INFINITY; },
       "TileMapData.TileSize: "},
      {"NaN in a nested list",
       [](TD::TerrainDataContainer& r) {
         // Three points with the last one spoiled, so the expected index is 2 and a path that
         // always said [0] would fail.
         r.TileMapData.emplace().CtrlPtsData.resize(3);
         r.TileMapData->CtrlPtsData[2].Position.Y = NAN;
       },
       "TileMapData.CtrlPtsData[2].Position.Y: "},
      {"matrix element", [](TD::TerrainDataContainer& r) { r.PropsData.emplace().MatrixData.resize(1), r.PropsData->MatrixData[0].M23 = -INFINITY; },
       "PropsData.MatrixData[0].M23: "},
      {"string that is not UTF-8",
       [](TD::TerrainDataContainer& r) { r.TileSetSetting.emplace().TileSetPaths = {"ok", "bad \xC3\x28 byte"}; },
       "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    TD::TerrainDataContainer root;
    c.spoil(root);
    // The text starts with a marker, so output left behind by a failed write would show up in the
    // last check.
    std::string text = "untouched", error;
    EXPECT_FALSE(Edit::WriteTerrainText(root, text, error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(text, "untouched") << c.name;
  }
}

TEST(TerrainTextWriter, OverlayReplacesTheNamedSectionsAndKeepsWhatTheRecordsDoNotKnow) {
  // Holds two things the records have no member for: the whole "Preset" section, and "Extra"
  // inside a section that is rewritten. The reader must accept both, as the parse below is
  // asserted.
  const std::string original = R"({
    "Preset": {"PresetName": "Meadow"},
    "MatSetting": {"TileMatPath": "Old", "Extra": [1, 2], "RoadBorderData": {"BorderOuter": 1}},
    "WaterData": {"WaterLevels": [1]},
    "UnitsData": {"UnitsData": []}
  })";
  TD::TerrainDataContainer root;
  ASSERT_TRUE(TD::ParseTerrainText(original, root).ok());
  root.MatSetting->TileMatPath = "New";
  // An emptied optional that the records do know must disappear from the text, while the unknown
  // "Extra" beside it stays.
  root.MatSetting->RoadBorderData.reset();
  root.WaterData->WaterLevels = {2.5f};  // not named below: stays as written
  // This section is named in the call but has no value, so it is removed from the text as a whole.
  root.UnitsData.reset();
  // The opposite case: the original text has no such section, so the overlay has to add it.
  root.TileSetSetting.emplace().TileSetPaths = {"TileSets/Rock"};
  std::string text, error;
  // The list of names decides what is written, not a comparison of the records with the original,
  // so the changed water level has no effect.
  ASSERT_TRUE(Edit::WriteTerrainTextOver(original, root, {"MatSetting", "UnitsData", "TileSetSetting"}, text, error))
      << error;
  // The result is checked as parsed JSON, which leaves the layout and the member order of the text
  // open.
  const nlohmann::json out = nlohmann::json::parse(text);
  EXPECT_EQ(out["Preset"]["PresetName"], "Meadow");
  EXPECT_EQ(out["MatSetting"]["TileMatPath"], "New");
  EXPECT_EQ(out["MatSetting"]["Extra"], nlohmann::json::parse("[1, 2]"));
  EXPECT_FALSE(out["MatSetting"].contains("RoadBorderData"));
  EXPECT_EQ(out["WaterData"]["WaterLevels"], nlohmann::json::parse("[1]"));
  EXPECT_FALSE(out.contains("UnitsData"));
  EXPECT_EQ(out["TileSetSetting"]["TileSetPaths"][0], "TileSets/Rock");
  TD::TerrainDataContainer back;
  // The merged text, with its unknown members still in it, must remain readable by the strict
  // reader.
  EXPECT_TRUE(TD::ParseTerrainText(text, back).ok());

  // An overlay needs named members to replace, so an original that is valid JSON but an array is
  // refused with an error.
  EXPECT_FALSE(Edit::WriteTerrainTextOver("[1]", root, {"MatSetting"}, text, error));
  EXPECT_NE(error.find("not a JSON object"), std::string::npos) << error;
}

}  // namespace
