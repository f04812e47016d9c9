// Binary form of the wave and camera schema, checked against protoc's reading of the schema
// file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;
const char* const kFile = "vorn/engine/spawn_wave.proto";

TEST(SpawnWaveSchema, ExamplesSetEveryFieldAndRoundTrip) {
  const auto wave = MakeSpawnWave();
  const auto camera = MakeCameraSettings();
  EXPECT_THAT(UnsetFields(pb::SpawnWave::descriptor()->file(), {&wave, &camera}), testing::IsEmpty());
  for (const google::protobuf::Message* example : std::initializer_list<const google::protobuf::Message*>{&wave, &camera}) {
    SCOPED_TRACE(example->GetTypeName());
    ExpectProtocRoundTripMapsByKey(*example);
  }
}

// The keyed lane and sub-wave forms keep their field numbers, so older binary data still reads.
TEST(SpawnWaveSchema, DeprecatedKeyedFormsReadFromTheirNumbers) {
  const std::string text = "deprecated_lanes { key: \"West\" value { deprecated_spawn_groups { key: \"g\" value { count: 3 } } } }";
  const std::string bytes = ProtocEncode(kFile, "vorn.engine.proto.SpawnWave", text);
  EXPECT_EQ(ToHex(bytes.substr(0, 2)), "f2 3e");  // field 1006, length-delimited
  pb::SpawnWave wave;
  ASSERT_TRUE(wave.ParseFromString(bytes));
  ASSERT_EQ(wave.deprecated_lanes_size(), 1);
  EXPECT_EQ(wave.deprecated_lanes(0).key(), "West");
  const auto& lane = wave.deprecated_lanes(0).value();
  ASSERT_EQ(lane.deprecated_spawn_groups_size(), 1);
  EXPECT_EQ(lane.deprecated_spawn_groups(0).key(), "g");
  EXPECT_EQ(lane.deprecated_spawn_groups(0).value().count(), 3);
}

// A countdown written as 0 overrides the default of 30, so it has to stay present.
TEST(SpawnWaveSchema, ZeroCountdownStaysPresent) {
  pb::SpawnWave wave;
  wave.set_call_wave_countdown(0);
  EXPECT_EQ(ToHex(wave.SerializeAsString()), "29 00 00 00 00 00 00 00 00");
  pb::SpawnWave back;
  ASSERT_TRUE(back.ParseFromString(wave.SerializeAsString()));
  EXPECT_TRUE(back.has_call_wave_countdown());
  EXPECT_FALSE(pb::SpawnWave().has_call_wave_countdown());
}

TEST(SpawnWaveSchema, CameraFalseOverridesAreWritten) {
  pb::CameraSettings camera;
  camera.set_allow_zoom(false);
  camera.set_view_mode(pb::CameraSettings::DEFAULT);
  EXPECT_EQ(ToHex(camera.SerializeAsString()), "a0 01 00 a0 02 00");
  EXPECT_EQ(ProtocEncode(kFile, "vorn.engine.proto.CameraSettings", "allow_zoom: false view_mode: DEFAULT"),
            camera.SerializeAsString());
}

}  // namespace
