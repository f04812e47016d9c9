// JSON form, merge and equality of the module data file through the support layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// A data file read from JSON text.
constexpr auto Json = FromJson<pb::DataFile>;

TEST(DataFileJson, ExampleRoundTripsThroughJsonAndBinary) {
  const auto data = MakeDataFile();
  ExpectJsonRoundTrip(data);
  const std::string json = VORN::Proto::ToJson(data);
  // The fragments are matched without spaces, as the writer emits them. "Zeta" directly after the
  // opening brace pins the first map entry, and the keys with false or 0 show that a present
  // default is written rather than dropped.
  for (const char* key : {"\"spawnWaves\":{\"Zeta\"", "\"triggerGlobalVariables\":", "\"ingameSettings\":",
                          "\"isBrackMoorLevel\":false", "\"customAssetSettings\":{\"imageCompressionQuality\":0}",
                          "\"playerSettings\":{\"playerCount\":0}", "\"key\":\"Space\"", "\"extraHeros\":[\"Mage\"]"})
    EXPECT_NE(json.find(key), std::string::npos) << key;
}

// The wave catalog numbers waves in entry order: the order of the JSON object survives a binary
// write and read.
TEST(DataFileJson, WaveOrderFollowsTheJsonObject) {
  // The names are deliberately not in alphabetical order: a map that sorted its keys anywhere on
  // the way would give Alpha, Beta, Zeta and fail below.
  const pb::DataFile data = Json(R"({"spawnWaves":{"Zeta":{},"Alpha":{"disabled":true},"Beta":{}}})");
  pb::DataFile back;
  ASSERT_TRUE(VORN::Proto::ParseBinary(VORN::Proto::ToBinary(data), back));
  EXPECT_THAT(MapKeys(back.spawn_waves()), testing::ElementsAre("Zeta", "Alpha", "Beta"));
  // Comparing the whole text checks the order once more and shows that waves without content are
  // still written, as {}.
  EXPECT_EQ(VORN::Proto::ToJson(back), R"({"spawnWaves":{"Zeta":{},"Alpha":{"disabled":true},"Beta":{}}})");
}

// Two section files of one module: a definition under a name both hold is the second file's,
// whole, in the first file's place; settings blocks merge field by field.
TEST(DataFileJson, PiecesOfOneModuleMerge) {
  pb::DataFile module = Json(
      R"({"units":{"Archer":{"baseUnit":"Tower","comment":"first"},"Knight":{}},)"
      R"("cameraSettings":{"allowZoom":false,"focalPointX":3},"musicSettings":{"musicNames":["a"]}})");
  const pb::DataFile second = Json(
      R"({"units":{"Mage":{},"Archer":{"comment":"second"}},"cameraSettings":{"focalPointX":40},)"
      R"("musicSettings":{"musicNames":["b"]}})");
  // Merge changes its first argument. Archer keeps index 0 because the first file introduced it,
  // and Mage, new in the second file, goes to the end although it comes first there.
  VORN::Proto::Merge(module, second);
  EXPECT_THAT(MapKeys(module.units()), testing::ElementsAre("Archer", "Knight", "Mage"));
  // baseUnit is the JSON key of the field parent. The first Archer had "Tower" there; the second
  // has none, so its absence proves that the entry was replaced and not merged field by field.
  EXPECT_FALSE(module.units(0).value().has_parent());
  EXPECT_EQ(module.units(0).value().comment(), "second");
  EXPECT_TRUE(module.camera_settings().has_allow_zoom());
  // The second file does not mention allowZoom, so the false of the first file must stay present,
  // while focalPointX goes from 3 to 40.
  EXPECT_FALSE(module.camera_settings().allow_zoom());
  EXPECT_EQ(module.camera_settings().focal_point_x(), 40);
  // Lists inside a settings block append, the first file's elements before the second's.
  EXPECT_THAT(module.music_settings().music_names(), testing::ElementsAre("a", "b"));

  // Merging the same through the JSON reader gives the same module.
  pb::DataFile viaJson = Json(
      R"({"units":{"Archer":{"baseUnit":"Tower","comment":"first"},"Knight":{}},)"
      R"("cameraSettings":{"allowZoom":false,"focalPointX":3},"musicSettings":{"musicNames":["a"]}})");
  // MergeJson takes the source first and the target second, the reverse of Merge. It must also
  // follow the same rules for maps, blocks and lists, or the two modules would differ.
  ASSERT_TRUE(VORN::Proto::MergeJson(VORN::Proto::ToJson(second), viaJson));
  EXPECT_TRUE(VORN::Proto::Equals(viaJson, module));
}

TEST(DataFileJson, PresentEmptyBlockStaysPresent) {
  const pb::DataFile empty = Json(R"({"cameraSettings":{}})");
  EXPECT_TRUE(empty.has_camera_settings());
  EXPECT_EQ(VORN::Proto::ToJson(empty), R"({"cameraSettings":{}})");
  // The target has no camera settings of its own, so merging a block with no fields set must still
  // create that block.
  pb::DataFile target = Json(R"({"settings":{"identifier":"x"}})");
  VORN::Proto::Merge(target, empty);
  EXPECT_TRUE(target.has_camera_settings());
  EXPECT_EQ(VORN::Proto::ToJson(target.camera_settings()), "{}");
  // A null for a block reads as absent, unlike {}, which makes it present.
  EXPECT_FALSE(Json(R"({"cameraSettings":null})").has_camera_settings());
}

TEST(DataFileJson, ReadingRules) {
  struct Case {
    const char* json;
    JsonError error;
  };
  // A field may be named by its JSON key or its schema name, but not by both in one object.
  // Unknown keys are skipped with whatever they contain. A null map value, an undeclared
  // enumerator name or a value of the wrong type is a Schema error, while text that ends too early
  // is a Syntax error. Enumerators may also be given by number.
  const Case cases[] = {
      {R"({"playerSettings":{"playerCount":2}})", JsonError::None},
      {R"({"playerSettings":{"player_count":2}})", JsonError::None},
      {R"({"playerSettings":{"playerCount":2,"player_count":3}})", JsonError::Schema},
      {R"({"units":{"A":{"baseUnit":"B"}}})", JsonError::None},
      {R"({"units":{"A":{"parent":"B"}}})", JsonError::None},
      {R"({"units":{"A":{"parent":"B","baseUnit":"B"}}})", JsonError::Schema},
      {R"({"somethingElse":{"deep":[{"x":[1,2]}]},"settings":{}})", JsonError::None},
      {R"({"units":{"A":null}})", JsonError::Schema},
      {R"({"displaySettings":{"orientation":"SIDEWAYS"}})", JsonError::Schema},
      {R"({"inputSettings":{"keyMappings":[{"key":"LeftArrow"},{"key":276}]}})", JsonError::None},
      {R"({"units":5})", JsonError::Schema},
      {R"({"units":{)", JsonError::Syntax},
  };
  for (const auto& c : cases) {
    // Adds the JSON text to a failure message, since the cases share one expectation.
    SCOPED_TRACE(c.json);
    // Each case reads into a new message, so nothing carries over from the case before.
    pb::DataFile data;
    EXPECT_EQ(VORN::Proto::ParseJson(c.json, data).error, c.error);
  }
  const pb::DataFile parent = Json(R"({"units":{"A":{"parent":"B"}}})");
  EXPECT_EQ(parent.units(0).value().parent(), "B");
  // Both names are accepted on reading, but the writer uses only the JSON key: what came in as
  // parent goes out as baseUnit.
  EXPECT_EQ(VORN::Proto::ToJson(parent), R"({"units":{"A":{"baseUnit":"B"}}})");
  const pb::DataFile keys = Json(R"({"inputSettings":{"keyMappings":[{"key":"LeftArrow"},{"key":276}]}})");
  // 276 is the number of LeftArrow, so the two mappings, one by name and one by number, hold the
  // same key.
  EXPECT_EQ(keys.input_settings().key_mappings(1).key(), pb::LeftArrow);
}

// A repeated key on the wire keeps one entry, at the first key's place, with the last value.
TEST(DataFileJson, RepeatedBinaryKeyKeepsFirstPlaceAndLastValue) {
  pb::DataFile first = Json(R"({"units":{"A":{"comment":"1"},"B":{}}})");
  const pb::DataFile again = Json(R"({"units":{"A":{"comment":"2"}}})");
  pb::DataFile data;
  // Parsing two serialized messages placed end to end acts like merging the second into the first.
  // The wire then holds the key A twice, around B.
  ASSERT_TRUE(VORN::Proto::ParseBinary(VORN::Proto::ToBinary(first) + VORN::Proto::ToBinary(again), data));
  EXPECT_THAT(MapKeys(data.units()), testing::ElementsAre("A", "B"));
  EXPECT_EQ(data.units(0).value().comment(), "2");
}

TEST(DataFileJson, Equality) {
  // Map entries compare by key and ignore their order, although the order is kept for writing.
  EXPECT_TRUE(VORN::Proto::Equals(Json(R"({"units":{"A":{},"B":{}}})"), Json(R"({"units":{"B":{},"A":{}}})")));
  // The order of a plain list does count.
  EXPECT_FALSE(VORN::Proto::Equals(Json(R"({"settings":{"dependencies":["a","b"]}})"),
                                   Json(R"({"settings":{"dependencies":["b","a"]}})")));
  // A present false differs from an unset field, although both read as false.
  EXPECT_FALSE(VORN::Proto::Equals(Json(R"({"graphicsSettings":{"useSimpleShadows":false}})"),
                                   Json(R"({"graphicsSettings":{}})")));
  // Messages that compare equal need equal hashes, so the hash must not depend on the order of map
  // entries either.
  EXPECT_EQ(VORN::Proto::Hash(Json(R"({"units":{"A":{},"B":{}}})")), VORN::Proto::Hash(Json(R"({"units":{"B":{},"A":{}}})")));
}

// An unknown binary field survives; the JSON form does not carry it.
TEST(DataFileJson, UnknownBinaryFieldIsNotWrittenAsJson) {
  pb::DataFile data;
  // b8 3e is 56 + 62 * 128 = 7992 = 999 * 8 + 0: field 999 as a varint, with value 5.
  ASSERT_TRUE(VORN::Proto::ParseBinary(FromHex("b8 3e 05"), data));
  EXPECT_EQ(ToHex(VORN::Proto::ToBinary(data)), "b8 3e 05");
  EXPECT_EQ(VORN::Proto::ToJson(data), "{}");
}

}  // namespace
