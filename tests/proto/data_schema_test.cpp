// Binary form of the module data file, checked against protoc's reading of the schema file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;
const char* const kFile = "vorn/engine/data.proto";

TEST(DataFileSchema, ExampleSetsEveryFieldOfTheFile) {
  const auto data = MakeDataFile();
  EXPECT_THAT(UnsetFields(pb::DataFile::descriptor()->file(), {&data}), testing::IsEmpty());
}

TEST(DataFileSchema, ExampleRoundTripsThroughOurCodeAndProtoc) {
  const auto data = MakeDataFile();
  ExpectProtocRoundTripMapsByKey(data);
}

// Waves are numbered in entry order, so entries must come back in the order of the wire.
TEST(DataFileSchema, MapEntriesKeepWireOrder) {
  pb::DataFile data;
  for (const char* name : {"Zeta", "Alpha", "Mid"}) Put(data.mutable_spawn_waves(), name, pb::SpawnWave());
  const std::string bytes = data.SerializeAsString();
  // field 32, length 8: { key "Zeta" value {} } ...
  EXPECT_EQ(ToHex(bytes.substr(0, 12)), "82 02 08 0a 04 5a 65 74 61 12 00 82");
  pb::DataFile back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  ASSERT_EQ(back.spawn_waves_size(), 3);
  EXPECT_EQ(back.spawn_waves(0).key(), "Zeta");
  EXPECT_EQ(back.spawn_waves(1).key(), "Alpha");
  EXPECT_EQ(back.spawn_waves(2).key(), "Mid");
  // protoc reads the same three entries.
  const std::string text = ProtocDecode(kFile, "vorn.engine.proto.DataFile", bytes);
  for (const char* key : {"key: \"Zeta\"", "key: \"Alpha\"", "key: \"Mid\""}) EXPECT_NE(text.find(key), std::string::npos);
}

// The loader recognises a module whose own data holds nothing but settings by its zero bytes.
TEST(DataFileSchema, NoEntriesAndNoSettingsIsZeroBytes) {
  EXPECT_EQ(pb::DataFile().SerializeAsString(), "");
  pb::DataFile settingsOnly;
  SetEverySetting(settingsOnly);
  EXPECT_NE(settingsOnly.SerializeAsString(), "");
  const auto* type = pb::DataFile::descriptor();
  for (int i = 0; i < type->field_count(); ++i)
    if (!type->field(i)->is_repeated()) settingsOnly.GetReflection()->ClearField(&settingsOnly, type->field(i));
  EXPECT_EQ(settingsOnly.SerializeAsString(), "");
}

// Present blocks and present defaults are written, byte for byte as protoc writes them.
TEST(DataFileSchema, PresentDefaultsAreWritten) {
  const ProtocBytesCase cases[] = {
      {"DataFile", "camera_settings {}",
       [] {
         pb::DataFile d;
         d.mutable_camera_settings();
         return d.SerializeAsString();
       },
       "f2 06 00"},
      {"GraphicsSettings", "use_simple_shadows: false",
       [] {
         pb::GraphicsSettings g;
         g.set_use_simple_shadows(false);
         return g.SerializeAsString();
       },
       "08 00"},
      {"GraphicsSettings", "", [] { return pb::GraphicsSettings().SerializeAsString(); }, ""},
      {"PlayerSettings", "player_count: 0",
       [] {
         pb::PlayerSettings p;
         p.set_player_count(0);
         return p.SerializeAsString();
       },
       "08 00"},
      {"MapSettings", "type: MAP is_brack_moor_level: false",
       [] {
         pb::MapSettings m;
         m.set_type(pb::MapSettings::MAP);
         m.set_is_brack_moor_level(false);
         return m.SerializeAsString();
       },
       "08 00 48 00"},
      {"CustomAssetSettings", "image_compression_quality: 0",
       [] {
         pb::CustomAssetSettings c;
         c.set_image_compression_quality(0);
         return c.SerializeAsString();
       },
       "08 00"},
      {"InputSettings.KeyMapping", "key: LeftArrow",
       [] {
         pb::InputSettings::KeyMapping k;
         k.set_key(pb::LeftArrow);
         return k.SerializeAsString();
       },
       "10 94 02"},
      {"WeatherSettings", "time: NOON weather: NORMAL",
       [] {
         pb::WeatherSettings w;
         w.set_time(pb::WeatherSettings::NOON);
         w.set_weather(pb::WeatherSettings::NORMAL);
         return w.SerializeAsString();
       },
       "28 00 30 00"},
  };
  ExpectWrittenAsProtocWrites(kFile, "vorn.engine.proto", cases);
}

TEST(DataFileSchema, AbsentAndEmptyBlocksDiffer) {
  pb::DataFile empty;
  ASSERT_TRUE(empty.ParseFromString(FromHex("f2 06 00")));
  EXPECT_TRUE(empty.has_camera_settings());
  EXPECT_FALSE(empty.camera_settings().has_allow_zoom());
  EXPECT_FALSE(empty.has_weather_settings());

  // A mapping without a key reads as None, which the host skips.
  pb::InputSettings::KeyMapping mapping;
  ASSERT_TRUE(mapping.ParseFromString(FromHex("0a 04 4a 75 6d 70")));
  EXPECT_FALSE(mapping.has_key());
  EXPECT_EQ(mapping.key(), pb::None);
}

// A field number the schema does not know is carried along and written back.
TEST(DataFileSchema, UnknownFieldsAreCarried) {
  const std::string bytes = FromHex("b8 3e 05");  // field 999, varint 5
  pb::DataFile data;
  ASSERT_TRUE(data.ParseFromString(bytes));
  EXPECT_EQ(data.SerializeAsString(), bytes);
  const std::string text = ProtocDecode(kFile, "vorn.engine.proto.DataFile", bytes);
  EXPECT_NE(text.find("999: 5"), std::string::npos);
  EXPECT_TRUE(HasUnknownFields(text));  // what the round trips check protoc never prints
}

}  // namespace
