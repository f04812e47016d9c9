/*
 * Pins how JsonUtil fills the fields of a struct from a JSON object: each key is looked up by name
 * in the list that JsonFields returns, and the type of the member picks the conversion. Unknown
 * keys, unsupported kinds and values a field cannot hold are logged and skipped, and mapping goes
 * on with the next key. An enum text without a match throws instead, and fields written before it
 * keep their new values. The JSON type used here keeps keys in the order of the text, and some
 * tests depend on that.
 */
#include "math/Utilities/JsonUtil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"

namespace VORN::Engine::Common {

struct TestFVector2 {
  FixedPointMath::FP x, y;
};
// Lets the Anchor field be read from a two-element array.
template <>
struct FixedVectorTraits<TestFVector2> {
  static constexpr std::size_t Count = 2;
  static constexpr std::string_view Name = "FVector2";
  static TestFVector2 FromArray(const std::array<FixedPointMath::FP, 2>& v) { return {v[0], v[1]}; }
};

namespace {

using FixedPointMath::FP;
using Json = nlohmann::ordered_json;
using Platform::CapturingLogSink;
using Platform::LogLevel;

enum class Team { Red, Blue };
// Pairs each enum value with its JSON text. Matching respects case, so blue does not find Blue.
constexpr auto EnumNames(const Team*) { return std::array{std::pair{"Red", Team::Red}, std::pair{"Blue", Team::Blue}}; }

struct Spawn {
  FP Interval;
  std::int32_t Count = 0;
  std::string Name;
  bool Enabled = false;
  TestFVector2 Anchor;
  float Scale = 0;
  Platform::Vector3 Offset;
  std::uint8_t Layer = 0;
  double Ratio = 0;
  std::int64_t Seed = 0;
  Team Side = Team::Red;
  std::any Extra;
  // Starts at 99 so that a test can tell an untouched field from one set to 0.
  std::uint32_t Mask = 99;
};
// The pointer only selects this overload and is never read. The string is the key expected in the
// JSON.
constexpr auto JsonFields(const Spawn*) {
  return std::tuple{JsonField("Interval", &Spawn::Interval), JsonField("Count", &Spawn::Count),
                    JsonField("Name", &Spawn::Name),         JsonField("Enabled", &Spawn::Enabled),
                    JsonField("Anchor", &Spawn::Anchor),     JsonField("Scale", &Spawn::Scale),
                    JsonField("Offset", &Spawn::Offset),     JsonField("Layer", &Spawn::Layer),
                    JsonField("Ratio", &Spawn::Ratio),       JsonField("Seed", &Spawn::Seed),
                    JsonField("Side", &Spawn::Side),         JsonField("Extra", &Spawn::Extra),
                    JsonField("Mask", &Spawn::Mask)};
}

TEST(JsonUtilTest, MapsMembersByFieldNameWithTheReaderOfEachType) {
  CapturingLogSink log;
  Spawn spawn;
  const Json data = Json::parse(R"({
      "Interval": 0.5, "Count": 3.7, "Name": "wave", "Enabled": 1, "Anchor": [1, 2], "Scale": 2,
      "Offset": [1, 2, 3], "Layer": 300, "Ratio": 0.25, "Seed": 4294967297, "Side": "Blue",
      "Unknown": 1, "Extra": 2.5})");
  JsonUtil::MapObject(spawn, data);
  EXPECT_EQ(spawn.Interval, FP::Half);
  // 3.7 is truncated, as Jcast does for int32; likewise 300 for the one-byte Layer below keeps 300
  // - 256 = 44.
  EXPECT_EQ(spawn.Count, 3);
  EXPECT_EQ(spawn.Name, "wave");
  EXPECT_TRUE(spawn.Enabled);
  EXPECT_EQ(spawn.Anchor.y, FP(2));
  EXPECT_EQ(spawn.Scale, 2.0f);
  EXPECT_EQ(spawn.Offset, Platform::Vector3(1, 2, 3));
  EXPECT_EQ(spawn.Layer, 44);
  EXPECT_EQ(spawn.Ratio, 0.25);
  EXPECT_EQ(spawn.Seed, 4294967297LL);
  EXPECT_EQ(spawn.Side, Team::Blue);
  ASSERT_EQ(spawn.Extra.type(), typeid(FP));  // a Double for an untyped field becomes FP
  EXPECT_EQ(std::any_cast<FP>(spawn.Extra), FP::FromRaw(5 * FP::HALF));
  // Extra comes after Unknown in the text and was still filled, so an unknown key is logged
  // without ending the mapping.
  EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{"JsonUtil Error: Invalid field name <Unknown>."});
}

TEST(JsonUtilTest, ExcludedKeysUnsupportedKindsAndValuesAFieldCannotHold) {
  CapturingLogSink log;
  Spawn spawn;
  const std::vector<std::string> exclude = {"Count"};
  // The conversion failure for Mask is printed as well as logged, so standard output is captured
  // around the call.
  testing::internal::CaptureStdout();
  JsonUtil::ParseFrom(spawn, Json::parse(R"({"Count": 5, "Extra": {"a": 1}, "Mask": 7, "Name": "kept"})"), &exclude);
  std::string printed = testing::internal::GetCapturedStdout();
  // An excluded key is skipped silently: the field keeps its 0 and no message appears in the list
  // below.
  EXPECT_EQ(spawn.Count, 0);
  EXPECT_FALSE(spawn.Extra.has_value());
  EXPECT_EQ(spawn.Mask, 99u);  // an int does not go into an unsigned field
  EXPECT_EQ(spawn.Name, "kept");
  const std::string cannotStore = "Object of type 'int' cannot be converted to type 'unsigned int'.";
  EXPECT_EQ(log.Messages(LogLevel::Error),
            (std::vector<std::string>{"JsonUtil error: Assigning field type <any> is not supported.", cannotStore}));
  EXPECT_EQ(printed, cannotStore + "\n");

  // An untyped field takes its stored type from the JSON kind: text becomes std::string and a Long
  // becomes int64. A later call replaces the earlier content.
  JsonUtil::MapObject(spawn, Json::parse(R"({"Extra": "text"})"));
  EXPECT_EQ(std::any_cast<std::string>(spawn.Extra), "text");
  JsonUtil::MapObject(spawn, Json::parse(R"({"Extra": 4294967297})"));
  EXPECT_EQ(std::any_cast<std::int64_t>(spawn.Extra), 4294967297LL);
}

TEST(JsonUtilTest, AnEnumTextNamingNoMemberStopsTheMapping) {
  Spawn spawn;
  // Keys are handled in text order: Count is stored, Side throws, and Name is never reached. With
  // a JSON type that sorts its keys, Name would come before Side and be filled.
  EXPECT_THROW(JsonUtil::MapObject(spawn, Json::parse(R"({"Count": 1, "Side": "blue", "Name": "never"})")),
               JsonUtilError);
  EXPECT_EQ(spawn.Count, 1);
  EXPECT_EQ(spawn.Name, "");
  EXPECT_EQ(spawn.Side, Team::Red);
}

}  // namespace
}  // namespace VORN::Engine::Common
