// JSON text of the terrain and entity-list schema through the support layer: the text that the
// terrain builder, the spawner and the region system read by key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;
using VORN::Proto::JsonError;

TEST(TerrainJson, ExamplesRoundTripAndPrintTheSameTwice) {
  // The host rebuilds the terrain only when the text differs: a binary file converted again
  // must give the same text, character for character (which the round trip checks).
  ExpectJsonRoundTrip(MakeTerrain());
  ExpectJsonRoundTrip(MakeGameEntityList());
}

// Keys are the declared names, capitals included, in field-number order.
TEST(TerrainJson, KeysAreTheDeclaredNamesInFieldOrder) {
  const std::string json = VORN::Proto::ToJson(MakeTerrain());
  std::size_t at = 0;
  for (const char* key : {"\"TileMapData\":", "\"RoadData\":", "\"MatSetting\":", "\"TileSetSetting\":", "\"PropsData\":",
                          "\"WaterData\":", "\"WaypointsData\":", "\"UnitsData\":", "\"Preset\":", "\"RegionsData\":",
                          "\"TerrainChunkData\":"}) {
    const std::size_t found = json.find(key, at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  for (const char* key : {"\"navmeshTileSize\":32", "\"useGridGraph\":true", "\"gridNodeSize\":0.5", "\"SpListData\":[",
                          "\"CtrlPtsData\":[", "\"RawPathesData\":[{\"values\":[", "\"RawPathesLocData\":[{\"values\":[",
                          "\"LayerSettings\":{\"L1\":{\"name\":\"Trees\",\"display\":false}}", "\"EIndexList\":[0]",
                          "\"M03\":2.5", "\"regionName\":\"Base\"", "\"Team\":\"ENEMY\"", "\"Player\":0"})
    EXPECT_NE(json.find(key), std::string::npos) << key;
}

TEST(TerrainJson, ExactTexts) {
  struct Case {
    std::string json;
    std::string expected;
  };
  pb::TerrainDataContainer tileSets;
  tileSets.mutable_tilesetsetting();
  pb::FVector3 x0;
  x0.set_x(0);
  pb::SerializableUnit player;
  player.set_team(pb::PLAYER);
  pb::SerializableUnit owned;
  owned.set_team(pb::PLAYER);
  owned.set_player(2);
  const Case cases[] = {
      {VORN::Proto::ToJson(pb::TerrainDataContainer()), "{}"},
      {VORN::Proto::ToJson(tileSets), R"({"TileSetSetting":{}})"},
      {VORN::Proto::ToJson(x0), R"({"X":0})"},
      {VORN::Proto::ToJson(pb::FVector3List()), "{}"},
      {VORN::Proto::ToJson(player), R"({"Team":"PLAYER"})"},
      {VORN::Proto::ToJson(pb::SerializableUnit()), "{}"},
      {VORN::Proto::ToJson(owned), R"({"Team":"PLAYER","Player":2})"},
      {VORN::Proto::ToJson(MakeGameEntityList().regionlist(0)),
       R"({"regionName":"A","center":{"X":1,"Y":0,"Z":2},"sizeX":4,"sizeY":6})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.json, c.expected);
}

TEST(TerrainJson, ReadingByDeclaredNames) {
  // A key that differs from a field name only by its first letter names no field.
  pb::TerrainDataContainer lowered;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"tileSetSetting":{"TileSetPaths":["a"]}})", lowered));
  EXPECT_FALSE(lowered.has_tilesetsetting());

  // The border flag exists only in the material's border block; inside RoadData it is skipped.
  pb::TerrainDataContainer road;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"RoadData":{"DisableProjectToTerrain":true,"BorderOuter":1}})", road));
  EXPECT_EQ(VORN::Proto::ToJson(road), R"({"RoadData":{"BorderOuter":1}})");

  pb::FVector3 v3;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"X": 1, "Y": 2})", v3));
  EXPECT_FALSE(v3.has_z());
  pb::FVector2 v2;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"X": 1, "Y": 2})", v2));
  EXPECT_TRUE(v2.has_x() && v2.has_y());

  // The region system reads the JSON names; the parser also takes the field names, but one
  // field may be named once per object.
  pb::UndoableRegion region;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"region_name":"A","size_x":4})", region));
  EXPECT_EQ(region.region_name(), "A");
  EXPECT_EQ(VORN::Proto::ParseJson(R"({"regionName":"A","region_name":"A"})", region).error, JsonError::Schema);

  // Older terrain text held bare lists for the path nodes; this schema does not read it.
  pb::WayPointDataContainer paths;
  EXPECT_EQ(VORN::Proto::ParseJson(R"({"RawPathesData":[[{"Radius":1}]]})", paths).error, JsonError::Schema);
}

TEST(TerrainJson, ComponentsCompareByBitPattern) {
  pb::FVector3 plus, minus;
  plus.set_x(0.0);
  minus.set_x(-0.0);
  EXPECT_FALSE(VORN::Proto::Equals(plus, minus));
  pb::FVector3 nanA, nanB;
  nanA.set_x(std::nan(""));
  nanB.set_x(std::nan(""));
  EXPECT_TRUE(VORN::Proto::Equals(nanA, nanB));
  EXPECT_EQ(VORN::Proto::ToJson(nanA), R"({"X":"NaN"})");
}

// Prop containers merge by appending every list and putting layers by key.
TEST(TerrainJson, PropsMergeAppendsListsAndPutsLayers) {
  pb::PropsDataContainer props, more;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"PrefabIds":[0],"LayerSettings":{"L1":{"name":"A"}}})", props));
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"PrefabIds":[1],"LayerSettings":{"L2":{"name":"B"},"L1":{"display":true}}})", more));
  VORN::Proto::Merge(props, more);
  EXPECT_THAT(props.prefabids(), testing::ElementsAre(0, 1));
  ASSERT_EQ(props.layersettings_size(), 2);
  EXPECT_EQ(props.layersettings(0).key(), "L1");
  EXPECT_FALSE(props.layersettings(0).value().has_name());  // replaced whole
  EXPECT_TRUE(props.layersettings(0).value().display());
}

}  // namespace
