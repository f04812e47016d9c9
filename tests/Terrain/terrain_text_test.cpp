// The terrain text reader: its strict rules on kinds, null and duplicates, the two shapes of raw
// waypoint paths, the sample level's text, and the record helpers (layer keys, rounding, numbers).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "Terrain/Text/TerrainMatrix.h"
#include "Terrain/Text/TerrainText.h"

namespace TD = VORN::ZQ::TerrainData;

namespace {

// One row of the parse table. A row either names the place where reading must fail or may carry a
// check of the result; the loop below never runs a check on a failed parse.
struct ParseCase {
  // Shown with each failure through the scoped trace, as the rows share the same assertions.
  const char* name;
  const char* text;
  const char* failsAt;  // nullptr: parses
  // May be nullptr, which makes an empty function that the loop skips; then only the outcome of
  // the parse is tested.
  std::function<void(const TD::TerrainDataContainer&)> check;
};

TEST(TerrainText, KindsNullsAndUnknownMembersFollowTheStrictRules) {
  // Failure places are member paths with list indexes counted from zero, such as
  // TileMapData.CtrlPtsData[1] for the second point. Member names match by exact case: in the row
  // with unknown members, mapwidth 7 is skipped and MapWidth 3 is read.
  const ParseCase cases[] = {
      {"only the tile map", R"({"TileMapData":{}})", nullptr,
       [](const TD::TerrainDataContainer& r) {
         // An empty object is enough to make a section present; the sections the text does not
         // name stay unset.
         EXPECT_TRUE(r.TileMapData.has_value());
         EXPECT_FALSE(r.RoadData || r.MatSetting || r.TileSetSetting || r.PropsData || r.WaterData ||
                      r.WaypointsData || r.UnitsData || r.TerrainChunkData);
       }},
      {"integer as float", R"({"TileMapData":{"TileSize":2,"MapYScale":-3}})", nullptr,
       [](const TD::TerrainDataContainer& r) {
         EXPECT_EQ(r.TileMapData->TileSize, 2.0f);
         EXPECT_EQ(r.TileMapData->MapYScale, -3.0f);
       }},
      {"fraction as integer", R"({"TileMapData":{"MapWidth":32.0}})", "TileMapData.MapWidth", nullptr},
      {"exponent as integer", R"({"TileMapData":{"MapHeight":1e2}})", "TileMapData.MapHeight", nullptr},
      {"integer above 32 bits", R"({"TileMapData":{"MapWidth":2147483648}})", "TileMapData.MapWidth", nullptr},
      {"integer limits", R"({"TileMapData":{"MapWidth":-2147483648,"MapHeight":2147483647}})", nullptr,
       [](const TD::TerrainDataContainer& r) {
         // Both ends of the 32-bit range are accepted, while the row above goes one past the upper
         // end, 2147483648, and is refused instead of wrapping round.
         EXPECT_EQ(r.TileMapData->MapWidth, std::numeric_limits<std::int32_t>::min());
         EXPECT_EQ(r.TileMapData->MapHeight, std::numeric_limits<std::int32_t>::max());
       }},
      {"null number", R"({"TileMapData":{"TileSize":null}})", "TileMapData.TileSize", nullptr},
      {"string number", R"({"TileMapData":{"TileSize":"1"}})", "TileMapData.TileSize", nullptr},
      {"number boolean", R"({"TileMapData":{"useGridGraph":1}})", "TileMapData.useGridGraph", nullptr},
      {"null section", R"({"TileMapData":{},"RoadData":null,"MatSetting":null})", nullptr,
       [](const TD::TerrainDataContainer& r) {
         // A null section reads the same as one left out of the text.
         EXPECT_FALSE(r.RoadData.has_value());
         EXPECT_FALSE(r.MatSetting.has_value());
       }},
      {"null value record", R"({"TileMapData":{"CtrlPtsData":[{"Position":null}]}})",
       "TileMapData.CtrlPtsData[0].Position", nullptr},
      {"null control point", R"({"TileMapData":{"CtrlPtsData":[{},null]}})", "TileMapData.CtrlPtsData[1]", nullptr},
      {"null boolean in a point", R"({"TileMapData":{"CtrlPtsData":[{"IsBorder":null}]}})",
       "TileMapData.CtrlPtsData[0].IsBorder", nullptr},
      {"null lists and strings",
       R"({"TileMapData":{"CtrlPtsData":null,"ClampTileId":null},"TileSetSetting":{"TileSetPaths":[null,"a"]},
           "MatSetting":{"TileMatPath":null,"LayerTexturePaths":null}})",
       nullptr,
       [](const TD::TerrainDataContainer& r) {
         EXPECT_TRUE(r.TileMapData->CtrlPtsData.empty());
         // A null string becomes an empty one and keeps its place in the list, so the indexes of
         // later paths do not shift.
         EXPECT_EQ(r.TileSetSetting->TileSetPaths, (std::vector<std::string>{"", "a"}));
         EXPECT_EQ(r.MatSetting->TileMatPath, "");
       }},
      {"object for a list", R"({"TileMapData":{"ClampTileId":{}}})", "TileMapData.ClampTileId", nullptr},
      {"fraction in an integer list", R"({"TileMapData":{"ClampTileId":[1,2.5]}})", "TileMapData.ClampTileId[1]",
       nullptr},
      {"unknown members skipped",
       R"({"Preset":{"PresetName":"x","deep":[[{"a":null}]]},"RegionsData":[1,2],
           "TileMapData":{"navmeshTileSize":3.5,"gridNodeSize":"big","mapwidth":7,"MapWidth":3}})",
       nullptr,
       [](const TD::TerrainDataContainer& r) { EXPECT_EQ(r.TileMapData->MapWidth, 3); }},
      {"member twice: last stays", R"({"TileMapData":{"MapWidth":3,"MapWidth":5}})", nullptr,
       [](const TD::TerrainDataContainer& r) { EXPECT_EQ(r.TileMapData->MapWidth, 5); }},
      {"dictionary key twice", R"({"PropsData":{"LayerSettings":{"a1":{"name":"x"},"a1":{"name":"y"}}}})",
       "PropsData.LayerSettings", nullptr},
      {"same key twice elsewhere is a record member", R"({"Preset":{"LayerSettings":{"a1":1,"a1":2}}})", nullptr,
       nullptr},
      {"dictionary in text order",
       R"({"PropsData":{"LayerSettings":{"z2":{"name":"top","display":true},"a0":null}}})", nullptr,
       [](const TD::TerrainDataContainer& r) {
         // The layers are a list of pairs in text order: z2 stays before a0, which a sorted map
         // would turn round. The null value of a0 still gives an entry. A failed ASSERT in such a
         // check leaves only the lambda, and the loop goes on.
         const auto& layers = *r.PropsData->LayerSettings;
         ASSERT_EQ(layers.size(), 2u);
         EXPECT_EQ(layers[0].first, "z2");
         EXPECT_EQ(layers[0].second.name, "top");
         EXPECT_TRUE(layers[0].second.display);
         EXPECT_EQ(layers[1].first, "a0");
       }},
      {"any handle mode", R"({"TileMapData":{"SpListData":[{"EndPoints":[{"HandleMode":7},null]}]}})", nullptr,
       [](const TD::TerrainDataContainer& r) {
         const auto& points = r.TileMapData->SpListData.at(0).EndPoints;
         // The null end point counts as an entry, unlike a null control point, which fails the
         // parse.
         ASSERT_EQ(points.size(), 2u);
         // The number is kept as written and not refused by its value; only its form as an integer
         // is checked, as the next row shows with 1.5.
         EXPECT_EQ(static_cast<int>(points[0].HandleMode), 7);
       }},
      {"handle mode with a fraction", R"({"TileMapData":{"SpListData":[{"EndPoints":[{"HandleMode":1.5}]}]}})",
       "TileMapData.SpListData[0].EndPoints[0].HandleMode", nullptr},
      {"raw paths in both shapes",
       R"({"WaypointsData":{"RawPathesData":[{"values":[{"Radius":1}]},[{"Radius":2}]],
                            "RawPathesLocData":[{"values":[{"X":1}]},[{"X":3,"Y":4,"Z":5}]]}})",
       nullptr,
       [](const TD::TerrainDataContainer& r) {
         const auto& w = *r.WaypointsData;
         // An object in place of a path becomes an empty path instead of being dropped, so the
         // plain list after it keeps index 1.
         ASSERT_EQ(w.RawPathesData.size(), 2u);
         EXPECT_TRUE(w.RawPathesData[0].empty());
         ASSERT_EQ(w.RawPathesData[1].size(), 1u);
         EXPECT_EQ(w.RawPathesData[1][0].Radius, 2.0f);
         ASSERT_EQ(w.RawPathesLocData.size(), 2u);
         EXPECT_TRUE(w.RawPathesLocData[0].empty());
         EXPECT_EQ(w.RawPathesLocData[1].at(0), TD::FVector3(3, 4, 5));
       }},
      {"raw path of another kind", R"({"WaypointsData":{"RawPathesData":[5]}})", "WaypointsData.RawPathesData[0]",
       nullptr},
      {"bool list", R"({"MatSetting":{"LayerLockStatus":[true,false,true]}})", nullptr,
       [](const TD::TerrainDataContainer& r) {
         EXPECT_EQ(r.MatSetting->LayerLockStatus, (std::vector<bool>{true, false, true}));
       }},
      {"matrix elements by row and column", R"({"PropsData":{"MatrixData":[{"M03":4,"M12":-1.5,"M30":2}]}})",
       nullptr,
       [](const TD::TerrainDataContainer& r) {
         // The digits in a member name are row, then column: M03 is row 0, column 3. Element (2,
         // 1) was not given and must be 0, which would show -1.5 if M12 had been stored
         // transposed.
         const TD::FMatrix& m = r.PropsData->MatrixData.at(0);
         EXPECT_EQ(m.At(0, 3), 4.0f);
         EXPECT_EQ(m.At(1, 2), -1.5f);
         EXPECT_EQ(m.At(3, 0), 2.0f);
         EXPECT_EQ(m.At(2, 1), 0.0f);
       }},
      {"root not an object", "[]", "the terrain text", nullptr},
      {"root null", "null", "the terrain text", nullptr},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each row, so that no section read by an earlier row can satisfy or spoil the
    // checks of this one.
    TD::TerrainDataContainer root;
    const TD::TerrainTextResult result = TD::ParseTerrainText(c.text, root);
    if (c.failsAt != nullptr) {
      EXPECT_FALSE(result.ok());
      EXPECT_EQ(result.Where, c.failsAt) << result.Message;
      EXPECT_FALSE(result.Message.empty());
      // The root starts empty, so a tile map found here would have been stored before the fault
      // was met, for example the first control point of a list whose second one is null.
      EXPECT_FALSE(root.TileMapData.has_value()) << "a failed parse leaves nothing half-read";
    } else {
      // Checks reach straight into the optional sections, so they may run only after a successful
      // parse. This ASSERT ends the whole test, and the rows after it do not run.
      ASSERT_TRUE(result.ok()) << result.ToString();
      if (c.check) c.check(root);
    }
  }
}

// The texts are, in order: empty, cut off, with a trailing comma, with a byte pair that is not
// valid UTF-8, with a number beyond the range of a double, and with text after the root. Each must
// be reported through the result, with a place even where no member can be named.
TEST(TerrainText, TextThatIsNotJsonFailsWithItsPlace) {
  const char* texts[] = {"", "{", R"({"TileMapData":{"MapWidth":3,}})", "{\"TileMapData\":{\"Name\":\"\xC3\x28\"}}",
                         R"({"TileMapData":{"TileSize":1e999}})", "{\"TileMapData\":{}} trailing"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TD::TerrainDataContainer root;
    const TD::TerrainTextResult result = TD::ParseTerrainText(text, root);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.Where.empty());
    // The JSON library starts its exception texts with this tag; the message must be the reader's
    // own wording.
    EXPECT_EQ(result.Message.find("[json.exception"), std::string::npos) << result.Message;
  }
  TD::TerrainDataContainer root;
  // This text is valid JSON with a value of the wrong kind. The string form is the place, a colon
  // and the message, and the place is the member path even when the text runs over several lines.
  EXPECT_EQ(TD::ParseTerrainText("{\n  \"TileMapData\": {\n    \"MapWidth\": 3.5\n  }\n}", root).ToString(),
            "TileMapData.MapWidth: expected an integer, found a number with a fraction part or an exponent");
}

// Guards the reader's behaviour on very deep and very wide texts. The large inputs mostly sit
// under Preset, a member the mirror lacks, so the limits must also hold for values that are
// skipped.
TEST(TerrainText, HostileShapesAreBoundedOrReadInOnePass) {
  // Nesting: refused beyond 512 levels wherever it sits, read below that.
  const auto nested = [](int depth) {
    // The brackets sit inside the root object, so a depth of 500 makes 501 levels, still under the
    // limit of 512.
    return R"({"TileMapData":{},"Preset":)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
  };
  TD::TerrainDataContainer root;
  EXPECT_TRUE(TD::ParseTerrainText(nested(500), root).ok());
  const TD::TerrainTextResult deep = TD::ParseTerrainText(nested(100000), root);
  EXPECT_FALSE(deep.ok());
  EXPECT_EQ(deep.Message, "values nest more than 512 deep");

  // An object of very many members (an insertion-ordered map would search them all on every
  // insert) and a dictionary of many layers, kept in text order.
  std::string wide = R"({"Preset":{)", layers = R"({"PropsData":{"LayerSettings":{)";
  // The layer keys count down from L99999 to L0, so text order is the reverse of number order, and
  // a map sorted by key would have L0 at the front.
  for (int i = 0; i < 100000; ++i) {
    wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    layers += (i ? ",\"L" : "\"L") + std::to_string(99999 - i) + "\":{}";
  }
  wide += R"(},"TileMapData":{"MapWidth":2}})";
  layers += "}}}";
  ASSERT_TRUE(TD::ParseTerrainText(wide, root).ok());
  // The tile map comes after the 100000 skipped members, so reading must have gone on past them.
  EXPECT_EQ(root.TileMapData->MapWidth, 2);
  ASSERT_TRUE(TD::ParseTerrainText(layers, root).ok());
  const auto& read = *root.PropsData->LayerSettings;
  ASSERT_EQ(read.size(), 100000u);
  EXPECT_EQ(read.front().first, "L99999");
  // The last key is L0, whose id is 0.
  EXPECT_EQ(TD::LayerIdOfKey(read.back().first), 0);
}

// Reads the sample level's terrain file from the levels folder that the build passes in as a
// macro, and pins the few values that other parts of the sample rely on. An edit of that file may
// need an edit here.
TEST(TerrainText, ParsesTheSampleLevel) {
  // Binary mode hands the reader the bytes as stored, without newline translation.
  std::ifstream file(std::string(VORN_LEVELS_FOLDER) + "/sample/Terrain.json", std::ios::binary);
  // Without this a missing file would show up as a parse error on empty text.
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  TD::TerrainDataContainer root;
  const TD::TerrainTextResult result = TD::ParseTerrainText(text.str(), root);
  ASSERT_TRUE(result.ok()) << result.ToString();
  ASSERT_TRUE(root.TileMapData.has_value());
  EXPECT_EQ(root.TileMapData->MapWidth, 49);
  EXPECT_EQ(root.TileMapData->MapHeight, 25);
  EXPECT_EQ(root.TileMapData->TileSize, 1.0f);
  EXPECT_EQ(root.TileMapData->MapYScale, 1.0f);
  ASSERT_TRUE(root.MatSetting.has_value());
  EXPECT_EQ(root.MatSetting->LayerTexturePaths.size(), 4u);
  ASSERT_TRUE(root.TileSetSetting.has_value());
  // The same address the sample tile set test loads from the asset catalogue, so the two must
  // change together.
  EXPECT_EQ(root.TileSetSetting->TileSetPaths, std::vector<std::string>{"TileSets/Meadow"});
}

// Numbers go to the nearest float, and a tie goes to the even neighbour. 16777217 is 2^24 + 1,
// halfway between the floats 16777216 and 16777218, and becomes 16777216.
TEST(TerrainText, NumbersNarrowToTheNearestFloat) {
  TD::TerrainDataContainer root;
  ASSERT_TRUE(TD::ParseTerrainText(R"({"TileMapData":{"TileSize":16777217,"MapYScale":0.1},
      "WaterData":{"WaterLevels":[3.40282356779733e38,3.4028235677973366e38,-1e39,18446744073709551615,1e-50]}})",
                                   root)
                  .ok());
  EXPECT_EQ(root.TileMapData->TileSize, 16777216.0f);
  EXPECT_EQ(root.TileMapData->MapYScale, 0.1f);
  const auto& levels = root.WaterData->WaterLevels;
  ASSERT_EQ(levels.size(), 5u);
  EXPECT_EQ(levels[0], std::numeric_limits<float>::max()) << "just below the halfway point";
  EXPECT_EQ(levels[1], std::numeric_limits<float>::infinity()) << "the halfway point goes to the even side";
  // A number that fits a double but not a float becomes an infinity, and the parse succeeds;
  // 1e999, which does not fit a double either, is refused as text.
  EXPECT_EQ(levels[2], -std::numeric_limits<float>::infinity());
  // The input is 2^64 - 1, the largest unsigned 64-bit integer; the nearest float is 2^64.
  EXPECT_EQ(levels[3], 18446744073709551616.0f);
  // 1e-50 is less than half the smallest positive float, so it rounds to zero.
  EXPECT_EQ(levels[4], 0.0f);
}

// The sixteen elements are all different, so a swapped pair or a transposed copy cannot pass:
// element (1, 0) must be 5 and would be 2 if rows and columns were exchanged.
TEST(TerrainData, RecordsConvertToTheEngineTypesElementForElement) {
  TD::TerrainDataContainer root;
  ASSERT_TRUE(TD::ParseTerrainText(R"({"PropsData":{"MatrixData":[{"M00":1,"M01":2,"M02":3,"M03":4,"M10":5,"M11":6,
      "M12":7,"M13":8,"M20":9,"M21":10,"M22":11,"M23":12,"M30":13,"M31":14,"M32":15,"M33":16}]}})",
                                   root)
                  .ok());
  const TD::FMatrix& record = root.PropsData->MatrixData.at(0);
  const VORN::Platform::Host::Matrix4 engine = TD::ToMatrix4X4(record);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(engine.At(row, column), static_cast<float>(row * 4 + column + 1)) << row << "," << column;
  // Column 3 is the translation.
  EXPECT_EQ(VORN::Platform::Host::MultiplyPoint4(engine, {0, 0, 0}).x, 4.0f);
  // Exact equality holds for the way back because the elements are only copied, not computed.
  EXPECT_EQ(TD::ToFMatrix(engine), record);

  EXPECT_EQ(TD::FVector2(1, 2).ToVector2(), VORN::Platform::Vector2(1, 2));
  EXPECT_EQ(TD::FVector3(1, 2, 3).ToVector3(), VORN::Platform::Vector3(1, 2, 3));
  EXPECT_EQ(TD::FVector4(0, 0, 0, 2).ToQuaternion(), VORN::Platform::Quaternion(0, 0, 0, 2)) << "not normalised";
}

// The id is what follows the first character, and that rest must be a whole 32-bit integer, sign
// allowed. Otherwise the id is 0: a3x gives 0 and not 3, and 2147483648 gives 0 and not a clamped
// value. An id of 0 therefore does not tell a real layer 0 from a key that could not be read.
TEST(TerrainData, LayerKeysNameTheirId) {
  // The two-byte character is a literal of its own because a 7 directly after it would be taken as
  // another digit of the hex escape.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"a3", 3}, {"L12", 12}, {"a", 0}, {"", 0}, {"ax", 0}, {"a3x", 0}, {"a-2", -2},
      {"\xC3\xA9" "7", 7},  // a first character of two bytes
      {"a2147483647", 2147483647}, {"a2147483648", 0}, {"a99999999999999999999", 0}, {"a+", 0}};
  for (const auto& [key, id] : cases) EXPECT_EQ(TD::LayerIdOfKey(key), id) << key;
}

TEST(TerrainData, PlacedUnitsRoundToTwoDecimalsHalvesToEven) {
  // 0.125 and 0.375 are exact in binary, so they are true halves: 12.5 hundredths goes to 12 and
  // 37.5 to 38. The negative value mirrors the positive one, and 1.0e20 has no decimals to lose
  // and must come back unchanged.
  const std::pair<float, float> cases[] = {{0.125f, 0.12f}, {0.375f, 0.38f}, {-0.125f, -0.12f}, {2.5f, 2.5f},
                                           {0.005f, 0.0f},  // 0.005f lies just below the half
                                           {1.0e20f, 1.0e20f}};
  for (const auto& [value, rounded] : cases) EXPECT_EQ(TD::RoundToTwoDecimals(value), rounded) << value;
  // Not a row of the table, since NaN compares unequal even to itself.
  EXPECT_TRUE(std::isnan(TD::RoundToTwoDecimals(std::numeric_limits<float>::quiet_NaN())));

  // The constructor does the rounding and stores the parts as lists, x first and w last.
  const TD::SerializableUnit unit("Tower", {0.125f, 1.0f, 0.375f}, {0.0f, 0.7071068f, 0.0f, 0.7071068f});
  EXPECT_EQ(unit.UnitName, "Tower");
  EXPECT_EQ(unit.Position, (std::vector<float>{0.12f, 1.0f, 0.38f}));
  // Each part is rounded by itself and the rotation is not normalised again: 0.71 twice gives a
  // squared length of 1.0082.
  EXPECT_EQ(unit.Rotation, (std::vector<float>{0.0f, 0.71f, 0.0f, 0.71f}));
}

}  // namespace
