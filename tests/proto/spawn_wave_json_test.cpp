// JSON form and merge of the wave and camera schema through the support layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;

TEST(SpawnWaveJson, ExamplesRoundTripWithTheirOldKeys) {
  const auto wave = MakeSpawnWave();
  ExpectJsonRoundTrip(wave);
  const std::string json = VORN::Proto::ToJson(wave);
  for (const char* key : {"\"lanes\":{\"West\":", "\"spawnGroups\":{\"legacy\":", "\"spawnLanes\":[", "\"subWaves\":[",
                          "\"yieldGroup\":[", "\"callWaveCountdown\":30", "\"affinity\":\"NATURE\""})
    EXPECT_NE(json.find(key), std::string::npos) << key;
  EXPECT_EQ(json.find("deprecated"), std::string::npos) << json;

  ExpectJsonRoundTrip(MakeCameraSettings());
}

// An old key reads by its JSON name or its field name; the lowerCamel form of the field name is
// not a name of the field and is skipped.
TEST(SpawnWaveJson, DeprecatedMapsReadUnderTheirTwoNames) {
  struct Case {
    const char* json;
    int lanes;
    int groups;
  };
  const Case cases[] = {
      {R"({"lanes":{"West":{"spawnGroups":{"g":{}}}}})", 1, 1},
      {R"({"deprecated_lanes":{"West":{"deprecated_spawn_groups":{"g":{}}}}})", 1, 1},
      {R"({"deprecatedLanes":{"West":{}}})", 0, 0},
      {R"({"lanes":{"West":{"deprecatedSpawnGroups":{"g":{}}}}})", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    pb::SpawnWave wave;
    ASSERT_TRUE(VORN::Proto::ParseJson(c.json, wave));
    ASSERT_EQ(wave.deprecated_lanes_size(), c.lanes);
    if (c.lanes) {
      EXPECT_EQ(wave.deprecated_lanes(0).value().deprecated_spawn_groups_size(), c.groups);
    }
  }
}

// The defaults step lays a default wave under each wave; a countdown set to 0 wins over it.
TEST(SpawnWaveJson, MergeOntoDefaultsKeepsPresentZero) {
  pb::SpawnWave defaults;
  defaults.set_call_wave_countdown(30);
  pb::SpawnWave zero, unset;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"callWaveCountdown":0})", zero));
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"totalGold":5})", unset));
  pb::SpawnWave a = defaults, b = defaults;
  VORN::Proto::Merge(a, zero);
  VORN::Proto::Merge(b, unset);
  EXPECT_EQ(a.call_wave_countdown(), 0);
  EXPECT_EQ(b.call_wave_countdown(), 30);
}

// Waves of the same name from two modules: the lanes of the later module follow.
TEST(SpawnWaveJson, MergedWaveAppendsLanes) {
  pb::SpawnWave earlier, later;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"spawnLanes":[{"name":"L01"}],"totalGold":10})", earlier));
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"spawnLanes":[{"name":"L02"}]})", later));
  VORN::Proto::Merge(earlier, later);
  ASSERT_EQ(earlier.spawn_lanes_size(), 2);
  EXPECT_EQ(earlier.spawn_lanes(1).name(), "L02");
  EXPECT_EQ(earlier.total_gold(), 10);
}

TEST(SpawnWaveJson, CameraOverrideOfADefault) {
  pb::CameraSettings defaults = MakeCameraSettings();
  defaults.set_allow_zoom(true);
  pb::CameraSettings level;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"allowZoom":false})", level));
  EXPECT_EQ(VORN::Proto::ToJson(level), R"({"allowZoom":false})");
  VORN::Proto::Merge(defaults, level);
  EXPECT_FALSE(defaults.allow_zoom());
  EXPECT_EQ(defaults.pan_area_length_x(), 23.272319793701171875);
  EXPECT_EQ(defaults.view_mode(), pb::CameraSettings::PERSPECTIVE_ONLY);
}

}  // namespace
