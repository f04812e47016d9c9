// Terrain texts as the level loader makes them from the binary terrain message: the schema's
// JSON mapping (empty lists left out, the layer map as an object, raw waypoint paths in the
// `values` shape, members the mirror lacks) read by the terrain text reader.

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include "Terrain/Text/TerrainText.h"
#include "proto/support/Json.h"
#include "vorn/engine/terrain.pb.h"

namespace TD = VORN::ZQ::TerrainData;
namespace pb = vorn::engine::proto;

namespace {

// Builds the message both reading tests start from, with a value in each place they look at, and
// leaves the road, water and units sections unset so that their absence can be checked. A value
// changed here must be changed in the expectations of both tests.
pb::TerrainDataContainer SchemaMessage() {
  pb::TerrainDataContainer message;
  pb::TileMapDataContainer& map = *message.mutable_tilemapdata();
  map.set_mapwidth(2);
  map.set_mapheight(2);
  map.set_tilesize(2.0);
  map.set_mapyscale(0.1);
  map.set_subdivlevel(4);
  map.set_navmeshtilesize(16);
  map.set_gridnodesize(0.5);
  map.set_usegridgraph(true);
  for (int i = 0; i < 4; ++i) {
    pb::CtrlPtData& point = *map.add_ctrlptsdata();
    // Integer division and remainder lay the four points on a 2 by 2 grid: i = 0 to 3 gives (x, z)
    // = (0,0), (0,1), (1,0), (1,1). Only point 3 is raised, so its position reads back as (1,
    // 1.25, 1).
    point.mutable_position()->set_x(i / 2);
    point.mutable_position()->set_y(i == 3 ? 1.25 : 0.0);
    point.mutable_position()->set_z(i % 2);
    point.set_isborder(i == 0);
    point.set_tilesetid(i);
    if (i != 2) {  // point 2 leaves both arrays empty, so the text leaves them out
      // The single 1 stands at the point's own index, so point 1 gets 0, 1, 0, 0 and point 3 gets
      // 0, 0, 0, 1. Points whose lists were swapped on the way would show.
      for (int k = 0; k < 4; ++k) point.add_texturevalue(k == i ? 1 : 0);
      for (int k = 0; k < 4; ++k) point.add_texturevariation(k);
    }
  }
  map.add_clamptileid(0);
  pb::ValueTuple2& special = *map.add_specialtilevariations();
  special.set_item1(0);
  special.set_item2(3);
  pb::BezierPointData& end = *map.add_splistdata()->add_endpoints();
  end.set_handlemode(2);
  // Only w is set; x, y and z keep their default of zero, and the rotation is expected back as (0,
  // 0, 0, 1).
  end.mutable_localrotation()->set_w(1.0);
  message.mutable_preset()->set_presetname("Meadow");
  message.mutable_matsetting()->set_tilematpath("Materials/Terrain/TileMap");
  message.mutable_matsetting()->add_layertexturepaths("Textures/Terrain/Grass");
  message.mutable_matsetting()->mutable_roadborderdata()->set_disableprojecttoterrain(true);
  pb::PropsDataContainer& props = *message.mutable_propsdata();
  props.add_prefabspath("Props/Tree");
  props.add_prefabids(0);
  props.add_matrixdata()->set_m03(5.5);
  props.add_navmeshignore(true);
  // The keys are added against alphabetical order, so a mapping or a reader that sorted them would
  // put a1 first and fail the order check. Display is true for a1 alone.
  for (const char* key : {"b2", "a1"}) {
    auto& entry = *props.add_layersettings();
    entry.set_key(key);
    entry.mutable_value()->set_name(std::string("layer ") + key);
    entry.mutable_value()->set_display(key[0] == 'a');
  }
  pb::WayPointDataContainer& waypoints = *message.mutable_waypointsdata();
  waypoints.add_pathnamedata("lane");
  // A protobuf repeated field cannot hold another one directly, so each path is a message with its
  // own list of values. That gives the text an object where the mirror has a plain list.
  waypoints.add_rawpathesdata()->add_values()->set_radius(3.0);
  waypoints.add_rawpatheslocdata()->add_values()->set_x(1.0);
  waypoints.add_disablerallystatus(true);
  message.mutable_terrainchunkdata()->set_useterrainchunk(true);
  message.mutable_terrainchunkdata()->add_terrainchunkdefinitions()->set_id("bridge");
  return message;
}

// Sends the shared message through the project's own JSON writer and then the terrain text reader,
// and compares the mirror with what was set. The text is printed with a failed parse, since the
// fault may lie with either side.
TEST(TerrainSchemaText, TheSchemasJsonMappingReadsIntoTheMirror) {
  const std::string text = VORN::Proto::ToJson(SchemaMessage());
  TD::TerrainDataContainer root;
  const TD::TerrainTextResult result = TD::ParseTerrainText(text, root);
  ASSERT_TRUE(result.ok()) << result.ToString() << "\n" << text;

  ASSERT_TRUE(root.TileMapData.has_value());
  const TD::TileMapDataContainer& map = *root.TileMapData;
  EXPECT_EQ(map.MapWidth, 2);
  EXPECT_EQ(map.TileSize, 2.0f);
  EXPECT_EQ(map.MapYScale, 0.1f) << "the schema's double narrowed to the nearest float";
  EXPECT_EQ(map.SubdivLevel, 4);
  EXPECT_TRUE(map.useGridGraph);
  // The size is asserted first because the lines below index up to point 3.
  ASSERT_EQ(map.CtrlPtsData.size(), 4u);
  EXPECT_EQ(map.CtrlPtsData[3].Position, TD::FVector3(1.0f, 1.25f, 1.0f));
  EXPECT_TRUE(map.CtrlPtsData[0].IsBorder);
  EXPECT_EQ(map.CtrlPtsData[1].TextureValue, (std::vector<std::int32_t>{0, 1, 0, 0}));
  EXPECT_TRUE(map.CtrlPtsData[2].TextureValue.empty()) << "an empty list is left out of the text";
  EXPECT_EQ(map.ClampTileId, std::vector<std::int32_t>{0});
  ASSERT_EQ(map.SpecialTileVariations.size(), 1u);
  EXPECT_EQ(map.SpecialTileVariations[0].Item2, 3);
  ASSERT_EQ(map.SpListData.size(), 1u);
  ASSERT_EQ(map.SpListData[0].EndPoints.size(), 1u);
  // The schema carries the handle mode as the plain number 2, which the mirror reads as an
  // enumerator.
  EXPECT_EQ(map.SpListData[0].EndPoints[0].HandleMode, TD::BezierControlPointMode::Mirrored);
  EXPECT_EQ(map.SpListData[0].EndPoints[0].LocalRotation, TD::FVector4(0, 0, 0, 1));

  ASSERT_TRUE(root.MatSetting.has_value());
  EXPECT_EQ(root.MatSetting->TileMatPath, "Materials/Terrain/TileMap");
  EXPECT_TRUE(root.MatSetting->RoadBorderData.has_value());
  EXPECT_FALSE(root.RoadData.has_value()) << "a message never set is left out";
  ASSERT_TRUE(root.PropsData.has_value());
  EXPECT_EQ(root.PropsData->MatrixData.at(0).M03, 5.5f);
  const auto& layers = *root.PropsData->LayerSettings;
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0].first, "b2");
  // The id is the number after the key's first character, so b2 gives 2.
  EXPECT_EQ(TD::LayerIdOfKey(layers[0].first), 2);
  EXPECT_EQ(layers[1].second.name, "layer a1");
  EXPECT_TRUE(layers[1].second.display);
  ASSERT_TRUE(root.WaypointsData.has_value());
  EXPECT_EQ(root.WaypointsData->PathNameData, std::vector<std::string>{"lane"});
  ASSERT_EQ(root.WaypointsData->RawPathesData.size(), 1u);
  // The path did hold a value with radius 3, yet it reads as empty; the list of paths still counts
  // one entry.
  EXPECT_TRUE(root.WaypointsData->RawPathesData[0].empty()) << "the values shape reads as an empty path";
  ASSERT_EQ(root.WaypointsData->RawPathesLocData.size(), 1u);
  EXPECT_TRUE(root.WaypointsData->RawPathesLocData[0].empty());
  ASSERT_TRUE(root.TerrainChunkData.has_value());
  EXPECT_EQ(root.TerrainChunkData->TerrainChunkDefinitions.at(0).Id, "bridge");
}

// protobuf's own JSON printer as an outside oracle of the mapping. Its generated code here holds
// the layer map as a list of entries, which it would print as an array, so that map is left out.
TEST(TerrainSchemaText, ProtobufsOwnPrinterReadsIntoTheMirror) {
  pb::TerrainDataContainer message = SchemaMessage();
  // With no entries the map is missing from the printed text, so the mirror's optional stays
  // unset, as the last check of this test expects.
  message.mutable_propsdata()->clear_layersettings();
  std::string text;
  ASSERT_TRUE(google::protobuf::util::MessageToJsonString(message, &text).ok());
  TD::TerrainDataContainer root;
  const TD::TerrainTextResult result = TD::ParseTerrainText(text, root);
  ASSERT_TRUE(result.ok()) << result.ToString() << "\n" << text;
  ASSERT_TRUE(root.TileMapData.has_value());
  EXPECT_EQ(root.TileMapData->MapHeight, 2);
  // The double 0.1 must survive printing and narrowing to land on exactly the float 0.1f.
  EXPECT_EQ(root.TileMapData->MapYScale, 0.1f);
  EXPECT_TRUE(root.TileMapData->useGridGraph);
  ASSERT_EQ(root.TileMapData->CtrlPtsData.size(), 4u);
  EXPECT_EQ(root.TileMapData->CtrlPtsData[3].Position.Y, 1.25f);
  EXPECT_EQ(root.TileMapData->CtrlPtsData[3].TextureValue, (std::vector<std::int32_t>{0, 0, 0, 1}));
  ASSERT_TRUE(root.WaypointsData.has_value());
  EXPECT_TRUE(root.WaypointsData->RawPathesData.at(0).empty());
  EXPECT_FALSE(root.PropsData->LayerSettings.has_value());
}

// A message with nothing set must still be written as a JSON object, because the reader refuses a
// root of another kind. No section is required, so the parse succeeds and the tile map stays
// unset.
TEST(TerrainSchemaText, AnEmptyMessageGivesAnEmptyRoot) {
  TD::TerrainDataContainer root;
  const TD::TerrainTextResult result = TD::ParseTerrainText(VORN::Proto::ToJson(pb::TerrainDataContainer()), root);
  ASSERT_TRUE(result.ok()) << result.ToString();
  EXPECT_FALSE(root.TileMapData.has_value());
}

}  // namespace
