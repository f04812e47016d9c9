// The editing-operation list: what the reader refuses (each error naming the operation's index
// and kind), the bounds on size, count and nesting, what applying does and how a failed
// operation is reported, and that a registered kind joins the list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Terrain/Editing/EditOperations.h"
#include "tests/Terrain/Editing/EditingTesting.h"

namespace TD = VORN::ZQ::TerrainData;
namespace Edit = VORN::TerrainEditor;

namespace {

// Checks edit operations in two stages: ReadEditOperations turns JSON text into a list using a set
// of kinds, and ApplyEditOperations runs that list against an EditSession. Malformed input has to
// fail in the first stage; faults that depend on the map, or on what earlier operations did, have
// to fail in the second. The applying tests follow one order: read, assert that the read
// succeeded, build a session from a terrain container, then apply. Where applying succeeds, Finish
// names the changed sections and the session's root is examined. ReadError serves the read stage
// alone and gives an empty string when the text is accepted.
std::string ReadError(const std::string& text) {
  const Edit::EditOperationsResult result = Edit::ReadEditOperations(text, Edit::DefaultEditOperationKinds());
  // A refused list must come back with no operations at all, so a caller can't apply the part that
  // was read before the error.
  EXPECT_TRUE(result.operations.empty() || result.ok);
  return result.ok ? std::string() : result.error;
}

// Each case has one fault and expects one fragment of the message. Indices count from 0, so the
// stray 3 after a valid first element is reported as operation 1. Once the kind has been read it
// appears in brackets after the index.
TEST(EditOperations, TheReaderRefusesBadListsNamingTheOperation) {
  struct Case {
    const char* name;
    // A std::string rather than a literal pointer, because the nesting, count and size cases are
    // built at run time.
    std::string text;
    const char* error;  // a part of the expected message
  };
  // Several values sit just past a limit: layer 4 where 3 is the highest, width 1 where 2 is the
  // lowest. 18446744073709551615 is 2^64 - 1, too big for a signed 64-bit integer, and 1e300 is a
  // valid double but far above the float maximum of about 3.4e38. The UTF-8 case uses an ordinary
  // literal because \xFF would not be an escape inside a raw string.
  const Case cases[] = {
      {"not JSON", "[{\"kind\": \"raise\",", "parse error at line 1"},
      {"not a list", R"({"kind": "raise"})", "expected a list of operations, found an object"},
      {"an element that is not an object", R"([{"kind":"raise","col":1,"row":1}, 3])", "operation 1: expected an object"},
      {"no kind", R"([{"col": 1}])", "operation 0: the member \"kind\" is missing"},
      {"kind not a string", R"([{"kind": 5}])", "operation 0: \"kind\": expected a string, found an integer"},
      {"unknown kind", R"([{"kind": "flatten"}])", "operation 0 (flatten): unknown kind (known: addRoadNode, addWater, blankMap, border"},
      {"unknown member", R"([{"kind": "raise", "col": 1, "row": 1, "colm": 2}])", "operation 0 (raise): unknown member \"colm\""},
      {"missing member", R"([{"kind": "setHeight", "col": 1, "row": 1}])", "operation 0 (setHeight): the member \"height\" is missing"},
      {"fraction for an integer", R"([{"kind": "raise", "col": 1.5, "row": 1}])", "operation 0 (raise): \"col\": expected an integer"},
      {"integer out of range", R"([{"kind": "paint", "col": 1, "row": 1, "layer": 4}])", "\"layer\": expected an integer from 0 to 3"},
      {"integer beyond 64 bits", R"([{"kind": "raise", "col": 18446744073709551615, "row": 1}])", "\"col\": expected an integer from"},
      {"number beyond a float", R"([{"kind": "setHeight", "col": 1, "row": 1, "height": 1e300}])", "\"height\": the number is too large"},
      {"map too small", R"([{"kind": "blankMap", "width": 1, "height": 5}])", "\"width\": expected an integer from 2 to 512"},
      {"tile size 0", R"([{"kind": "blankMap", "width": 4, "height": 4, "tileSize": 0}])", "\"tileSize\": expected a number above 0"},
      {"empty template", R"([{"kind": "placeProp", "template": "", "position": [0, 0, 0]}])", "\"template\": expected the address"},
      {"short position", R"([{"kind": "placeProp", "template": "T", "position": [0, 0]}])", "\"position\": expected a list of three numbers"},
      {"brush not an object", R"([{"kind": "removeProps", "brush": [1, 2, 3]}])", "\"brush\": expected an object, found an array"},
      {"unknown brush member", R"([{"kind": "removeProps", "brush": {"position": [0, 0, 0], "size": 2}}])", "unknown member \"size\""},
      {"negative radius", R"([{"kind": "removeProps", "brush": {"position": [0, 0, 0], "radius": -1}}])", "\"radius\": expected a number of 0 or more"},
      {"fence of no depth", R"([{"kind": "fence", "endTemplate": "E", "middleTemplate": "M", "start": [0,0,0], "end": [1,0,0], "middleDepth": 0}])",
       "operation 0 (fence): \"middleDepth\": expected a number above 0"},
      {"string that is not UTF-8", "[{\"kind\": \"placeProp\", \"template\": \"Props/\xFF\xFE\", \"position\": [0, 0, 0]}]",
       "invalid string: ill-formed UTF-8 byte"},
      {"nested too deep", "[{\"kind\": \"raise\", \"col\": 1, \"row\": 1, \"x\": " + std::string(40, '[') + std::string(40, ']') + "}]",
       "values nest more than 16 deep"},
      {"too many operations", "[" + [] {
         std::string many;
         // The <= makes one element more than the limit, 10001 in all. Each {} also lacks a kind,
         // so the expected message shows that the count is reported ahead of the fault in element
         // 0.
         for (std::size_t i = 0; i <= Edit::MaxEditOperations; ++i) many += i == 0 ? "{}" : ",{}";
         return many;
       }() + "]",
       "the list holds more than 10000 operations"},
      {"too large", std::string(Edit::MaxEditOperationsBytes + 1, ' '), "larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = ReadError(c.text);
    // An empty result means the reader accepted the text, which is a failure for every row of the
    // table.
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // A list of many plain values is cut short at the count, before it is built.
  std::string values = "[";
  for (std::size_t i = 0; i <= Edit::MaxEditOperations; ++i) values += i == 0 ? "1" : ",1";
  EXPECT_NE(ReadError(values + "]").find("more than 10000 operations"), std::string::npos);
  // An empty list is valid input and not an error.
  EXPECT_EQ(ReadError("[]"), "");
}

// Runs sixteen operations in one session, so later ones work on the results of earlier ones. The
// input has no control points or props, which means untouched values come from the defaults.
TEST(EditOperations, ApplyingEditsTheSectionsAndKeepsWhatTheWriterLeavesOut) {
  TD::TerrainDataContainer root;
  ASSERT_TRUE(TD::ParseTerrainText(R"({"TileMapData": {"MapWidth": 6, "MapHeight": 5, "TileSize": 1, "MapYScale": 2,
                                        "useGridGraph": true, "DisableBorder": true},
                                       "TileSetSetting": {"TileSetPaths": ["A", "B"]}})",
                                   root)
                  .ok());
  // Order matters here. The ramp needs its neighbours' heights set first, and replaceProps looks
  // for the rock at (4, 0, 2), where placeProp left it after turning its offset by the brush.
  const Edit::EditOperationsResult read = Edit::ReadEditOperations(R"([
    {"kind": "setHeight", "col": 2, "row": 2, "height": 2, "tileSet": 9},
    {"kind": "raise", "col": 3, "row": 2},
    {"kind": "raise", "col": 3, "row": 2, "amount": 1, "tileSet": 2},
    {"kind": "setHeight", "col": 1, "row": 2, "height": 1},
    {"kind": "setHeight", "col": 2, "row": 3, "height": 1},
    {"kind": "raise", "col": 2, "row": 1, "amount": 1.5},
    {"kind": "lower", "col": 2, "row": 1, "amount": 0.25},
    {"kind": "ramp", "col": 2, "row": 2},
    {"kind": "paint", "col": 1, "row": 1, "layer": 2},
    {"kind": "toggleClamp", "col": 0, "row": 0},
    {"kind": "tileVariation", "col": 1, "row": 0, "variation": 3},
    {"kind": "placeProp", "template": "Props/Tree", "position": [2, 0, 2], "tag": "oak", "layer": 1},
    {"kind": "placeProp", "template": "Props/Rock", "position": [1, 0, 0], "brush": {"position": [4, 0, 3], "yaw": 90}},
    {"kind": "moveProps", "brush": {"position": [2, 0, 2]}, "by": [0, 0, 1]},
    {"kind": "replaceProps", "brush": {"position": [4, 0, 2], "radius": 0.1}, "template": "Props/Boulder"},
    {"kind": "removeProps", "brush": {"position": [9, 0, 9]}}
  ])",
                                                                   Edit::DefaultEditOperationKinds());
  ASSERT_TRUE(read.ok) << read.error;
  // Must stop the test on a mismatch, since element 7 is indexed next.
  ASSERT_EQ(read.operations.size(), 16u);
  EXPECT_EQ(read.operations[7].kind, "ramp");
  EXPECT_EQ(read.operations[7].index, 7u);
  Edit::EditSession session(root);
  std::string error;
  ASSERT_TRUE(Edit::ApplyEditOperations(read.operations, session, error)) << error;
  // Of the sixteen operations only the three that pick existing props by brush leave a note.
  // Matching nothing is still a success, reported with a count of 0.
  EXPECT_EQ(session.notes, (std::vector<std::string>{"operation 13 (moveProps): moved 1 props",
                                                     "operation 14 (replaceProps): replaced 1 props",
                                                     "operation 15 (removeProps): removed 0 props"}));
  EXPECT_EQ(session.Finish(), (std::vector<std::string>{"TileMapData", "PropsData"}));
  const TD::TerrainDataContainer back = Edit::Testing::ReadBack(session.Root());
  const TD::TileMapDataContainer& map = *back.TileMapData;
  // Control points are stored column by column with 5 rows to a column, so (2, 2) is element 2 + 2
  // * 5 = 12.
  const auto point = [&map](int col, int row) { return map.CtrlPtsData[static_cast<std::size_t>(row + col * 5)]; };
  // The neighbours stand at 1, 2, 1 and 1.25. The result is the midpoint of lowest and highest, (1
  // + 2) / 2 = 1.5; their mean would be 1.3125.
  EXPECT_EQ(point(2, 2).Position.Y, 1.5f);  // a ramp among heights 1 to 2
  EXPECT_TRUE(point(2, 2).IsRamp);
  EXPECT_EQ(point(2, 2).TileSetId, 0);      // set 9 of two
  // Two raises from 0: the first gives no amount and counts as 1, the second adds 1.
  EXPECT_EQ(point(3, 2).Position.Y, 2.0f);
  EXPECT_EQ(point(3, 2).TileSetId, 2);
  // 0 + 1.5 - 0.25. These values are exact in binary, so plain equality is enough.
  EXPECT_EQ(point(2, 1).Position.Y, 1.25f);
  EXPECT_EQ(point(2, 1).TileSetId, 1);      // kept from the default map
  // One entry per layer; painting layer 2 leaves the whole weight there.
  EXPECT_EQ(point(1, 1).TextureValue, (std::vector<std::int32_t>{0, 0, 1, 0}));
  EXPECT_EQ(map.ClampTileId, std::vector<std::int32_t>{0});
  // A map of 6 x 5 control points has 5 x 4 tiles, so tile ids step by 4 per column where control
  // points step by 5.
  ASSERT_EQ(map.SpecialTileVariations.size(), 1u);
  EXPECT_EQ(map.SpecialTileVariations[0].Item1, 4);  // tile (1, 0): 0 + 1 * 4
  // No operation touches these three settings, so the values from the input text must survive the
  // edit.
  EXPECT_EQ(map.MapYScale, 2.0f);
  EXPECT_TRUE(map.useGridGraph);
  EXPECT_TRUE(map.DisableBorder);
  const TD::PropsDataContainer& props = *back.PropsData;
  // Replacing the rock adds a new path and leaves the old one listed, so the ids below are 0 and
  // 2, not 0 and 1.
  EXPECT_EQ(props.PrefabsPath, (std::vector<std::string>{"Props/Tree", "Props/Rock", "Props/Boulder"}));
  EXPECT_EQ(props.PrefabIds, (std::vector<std::int32_t>{0, 2}));
  // Tags and layers run parallel to the prefab ids. The second prop was placed without either and
  // gets an empty tag and layer 0.
  EXPECT_EQ(props.PropTags, (std::vector<std::string>{"oak", ""}));
  EXPECT_EQ(props.PropLayers, (std::vector<std::int32_t>{1, 0}));
  EXPECT_NEAR(props.MatrixData[0].M23, 3.0f, 1e-6f);  // moved from z 2 to 3
  // M03 and M23 hold the x and z of the position. A yaw of 90 turns the local offset (1, 0, 0)
  // into (0, 0, -1), and adding the brush position (4, 0, 3) gives (4, 0, 2). The rotation is
  // inexact in floats, hence the tolerance.
  EXPECT_NEAR(props.MatrixData[1].M03, 4.0f, 1e-5f);  // one along the brush turned to face +x
  EXPECT_NEAR(props.MatrixData[1].M23, 2.0f, 1e-5f);
}

TEST(EditOperations, AFailedOperationIsNamedWithItsReason) {
  struct Case {
    const char* ops;
    const char* error;
  };
  // All of these lists read without error, because their faults depend on the map or on earlier
  // operations. On a 6 x 5 map columns run from 0 to 5, so column 6 is off it. 3e38 fits a float,
  // but twice that does not. After blankMap makes the map 4 wide, column 4 is no longer valid
  // although it was before. A fence 50 long with pieces 0.001 deep would want 50000 of them, so
  // each run is capped before the total limit is met.
  const Case cases[] = {
      {R"([{"kind": "raise", "col": 1, "row": 1}, {"kind": "setHeight", "col": 6, "row": 1, "height": 1}])",
       "operation 1 (setHeight): control point (6, 1) is not on the map"},
      {R"([{"kind": "raise", "col": 0, "row": 2}])", "operation 0 (raise): control point (0, 2) is a border point"},
      {R"([{"kind": "border", "col": 5, "row": 0}])", "operation 0 (border): control point (5, 0) is on the map's outer ring"},
      {R"([{"kind": "ramp", "col": 2, "row": 2}])", "operation 0 (ramp): control point (2, 2) and its four neighbours are level"},
      {R"([{"kind": "tileVariation", "col": 5, "row": 0, "variation": 1}])", "operation 0 (tileVariation): tile (5, 0) is not on the map"},
      {R"([{"kind": "setHeight", "col": 1, "row": 1, "height": 3e38}, {"kind": "raise", "col": 1, "row": 1, "amount": 3e38}])",
       "operation 1 (raise): the new height of (1, 1) is not a finite number"},
      {R"([{"kind": "placeProp", "template": "T", "position": [3e38, 0, 0], "brush": {"position": [3e38, 0, 0]}}])",
       "operation 0 (placeProp): the placement is too far or too large"},
      {R"([{"kind": "blankMap", "width": 4, "height": 4}, {"kind": "raise", "col": 4, "row": 1}])",
       "operation 1 (raise): control point (4, 1) is not on the map"},
      // Each fence gets the most middle pieces a run takes; the fifth would pass the editor's limit.
      {R"([{"kind": "fence", "endTemplate": "E", "middleTemplate": "M", "start": [0, 0, 0], "end": [50, 0, 0], "middleDepth": 0.001},
          {"kind": "fence", "endTemplate": "E", "middleTemplate": "M", "start": [0, 0, 1], "end": [50, 0, 1], "middleDepth": 0.001},
          {"kind": "fence", "endTemplate": "E", "middleTemplate": "M", "start": [0, 0, 2], "end": [50, 0, 2], "middleDepth": 0.001},
          {"kind": "fence", "endTemplate": "E", "middleTemplate": "M", "start": [0, 0, 3], "end": [50, 0, 3], "middleDepth": 0.001},
          {"kind": "fence", "endTemplate": "E", "middleTemplate": "M", "start": [0, 0, 4], "end": [50, 0, 4], "middleDepth": 0.001}])",
       "operation 4 (fence): the level would hold more than 20000 props"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    const Edit::EditOperationsResult read = Edit::ReadEditOperations(c.ops, Edit::DefaultEditOperationKinds());
    // Keeps the stages apart: if the reader refused the list, the error checked below would not
    // come from applying it.
    ASSERT_TRUE(read.ok) << read.error;
    // Built anew for each case, so no edit carries over. No control points are given, and the map
    // starts level, which the ramp case relies on.
    TD::TerrainDataContainer root;
    root.TileMapData.emplace();
    root.TileMapData->MapWidth = 6;
    root.TileMapData->MapHeight = 5;
    root.TileMapData->TileSize = 1.0f;
    Edit::EditSession session(root);
    std::string error;
    EXPECT_FALSE(Edit::ApplyEditOperations(read.operations, session, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(EditOperations, ARegisteredKindIsReadAndAppliedLikeTheOthers) {
  Edit::EditOperationKinds kinds;
  Edit::AddTerrainEditOperationKinds(kinds);
  // A kind is a function in two steps. The outer one runs while reading and takes the members from
  // the arguments; the function it returns runs later, when the operation is applied to a session.
  kinds.Add("renameLayer", [](Edit::EditOperationArgs& args) -> Edit::EditApply {
    const std::string name = args.String("name");
    // Captures the name by value, because the local is gone by the time the operation is applied.
    return [name](Edit::EditSession& session) {
      session.Root().MatSetting.emplace().TileMatPath = name;
      // The section has to be marked by hand for Finish to report it.
      session.MarkChanged("MatSetting");
    };
  });
  const auto read = Edit::ReadEditOperations(R"([{"kind": "renameLayer", "name": "Materials/New"}, {"kind": "raise", "col": 1, "row": 1}])", kinds);
  ASSERT_TRUE(read.ok) << read.error;
  Edit::EditSession session(TD::TerrainDataContainer{});
  std::string error;
  ASSERT_TRUE(Edit::ApplyEditOperations(read.operations, session, error)) << error;
  // The sections don't come in the order of the edits: MatSetting was changed first but is listed
  // second.
  EXPECT_EQ(session.Finish(), (std::vector<std::string>{"TileMapData", "MatSetting"}));
  EXPECT_EQ(session.Root().MatSetting->TileMatPath, "Materials/New");
  // Without a tile-map section the default 32 x 32 map is edited.
  EXPECT_EQ(session.Root().TileMapData->MapWidth, 32);
  // The default list does not know it.
  EXPECT_NE(ReadError(R"([{"kind": "renameLayer", "name": "x"}])").find("operation 0 (renameLayer): unknown kind"),
            std::string::npos);
}

}  // namespace

namespace {

TEST(EditOperations, AddWaterAppendsABodyAtAPointOfTheMap) {
  TD::TerrainDataContainer root;
  root.TileMapData.emplace();
  root.TileMapData->MapWidth = 6;
  root.TileMapData->MapHeight = 5;
  root.TileMapData->TileSize = 1.0f;
  // Levels and pick locations are parallel lists, so the starting body needs an entry in both.
  root.WaterData.emplace().WaterLevels = {-0.5f};
  root.WaterData->PickLocation = {{1.0f, 1.0f}};
  const auto read = Edit::ReadEditOperations(R"([{"kind": "addWater", "col": 3, "row": 2, "level": -0.25}])",
                                             Edit::DefaultEditOperationKinds());
  ASSERT_TRUE(read.ok) << read.error;
  Edit::EditSession session(root);
  std::string error;
  ASSERT_TRUE(Edit::ApplyEditOperations(read.operations, session, error)) << error;
  // TileMapData is reported too, although the one operation adds water.
  EXPECT_EQ(session.Finish(), (std::vector<std::string>{"TileMapData", "WaterData"}));
  const TD::TerrainDataContainer back = Edit::Testing::ReadBack(session.Root());
  EXPECT_EQ(back.WaterData->WaterLevels, (std::vector<float>{-0.5f, -0.25f}));
  ASSERT_EQ(back.WaterData->PickLocation.size(), 2u);
  // With a tile size of 1 the pick location equals the control point, column as X and row as Y.
  EXPECT_EQ(back.WaterData->PickLocation[1].X, 3.0f);
  EXPECT_EQ(back.WaterData->PickLocation[1].Y, 2.0f);

  // Column 6 passes the reader, which has no map to check it against, and fails only when applied
  // to a map 6 wide.
  const auto off = Edit::ReadEditOperations(R"([{"kind": "addWater", "col": 6, "row": 2, "level": 0}])",
                                            Edit::DefaultEditOperationKinds());
  ASSERT_TRUE(off.ok) << off.error;
  Edit::EditSession second(root);
  EXPECT_FALSE(Edit::ApplyEditOperations(off.operations, second, error));
  EXPECT_NE(error.find("operation 0 (addWater): control point (6, 2) is not on the map"), std::string::npos) << error;
}

}  // namespace
