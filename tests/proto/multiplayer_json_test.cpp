// JSON form, merge, equality and map handling of vorn/engine/multiplayer.proto through the
// support layer.
#include <gtest/gtest.h>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/MultiplayerExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::MultiplayerExamples;
using VORN::Proto::Equals;
using VORN::Proto::Merge;
using VORN::Proto::ParseBinary;
using VORN::Proto::ParseJson;
using VORN::Proto::ToJson;

// Takes the input, event and replay messages through the support layer's JSON reader and writer,
// Merge, Equals and binary parser. Most tests build a small message or read a literal, then
// compare compact text, the chosen input kind or single fields. The generated classes hold maps as
// repeated key/value entries, so the map tests check entry counts and positions as well as values.
TEST(MultiplayerJson, FullRecordRoundTrips) {
  ExpectJsonRoundTrip(FullRecord());
}

TEST(MultiplayerJson, TextFormOfInputs) {
  Input select;
  select.mutable_select_unit()->set_entity(5);
  EXPECT_EQ(CompactJson(ToJson(select)), R"({"selectUnit":{"Entity":5}})");

  Input keys;
  keys.mutable_key_mapped_event()->add_key_event_names("Fire");
  keys.mutable_key_mapped_event()->add_key_event_types(Input::KeyMappedEvent::UP);
  EXPECT_EQ(CompactJson(ToJson(keys)), R"({"keyMappedEvent":{"keyEventNames":["Fire"],"keyEventTypes":["UP"]}})");

  // Protobuf JSON quotes 64-bit integers, because many readers hold numbers as doubles, so the
  // timestamp is a string and the frame a bare number. Frame 0 is still written because it was
  // set.
  Event event;
  event.set_frame(0);
  event.set_timestamp(1767225600123);
  EXPECT_EQ(CompactJson(ToJson(event)), R"({"frame":0,"timestamp":"1767225600123"})");

  Input tap;
  tap.mutable_joystick_tap()->set_joystick_id(2);
  EXPECT_EQ(CompactJson(ToJson(tap)), R"({"joystickTap":{"joystickId":2}})");
}

TEST(MultiplayerJson, ReadingInputs) {
  Input input;
  // The schema name select_unit is read like selectUnit, and the quoted "7" becomes the integer 7.
  ASSERT_TRUE(ParseJson(R"({"select_unit":{"Entity":"7"}})", input).ok());
  EXPECT_EQ(input.select_unit().entity(), 7);
  // Two input kinds in one object are an error, even when both are empty.
  EXPECT_FALSE(ParseJson(R"({"selectUnit":{},"touchUp":{}})", input).ok());
  EXPECT_FALSE(ParseJson(R"({"keyMappedEvent":{"keyEventTypes":["SIDEWAYS"]}})", input).ok());
  // Enum values may be given by number or by name in the same list; 1 is UP.
  ASSERT_TRUE(ParseJson(R"({"keyMappedEvent":{"keyEventTypes":[1,"DOWN"]}})", input).ok());
  EXPECT_EQ(input.key_mapped_event().key_event_types(0), Input::KeyMappedEvent::UP);
}

TEST(MultiplayerJson, MergingInputsOfAnotherKind) {
  Input into, from;
  into.mutable_touch_up()->set_entity(3);
  from.mutable_touch_down()->set_player(1);
  // The kinds share one oneof, so taking touch_down drops touch_up whole: entity 3 must not show
  // up in the new message.
  Merge(into, from);
  EXPECT_EQ(into.input_type_case(), Input::kTouchDown);
  EXPECT_EQ(into.touch_down().player(), 1);
  EXPECT_FALSE(into.touch_down().has_entity());
}

TEST(MultiplayerJson, EqualityComparesFloatsByBitsAndPresence) {
  Event::Vector3 zero, minusZero, unset;
  // 0.0f == -0.0f holds in C++, so only a comparison of the bits, which differ in the sign, tells
  // these two apart.
  zero.set_x(0.0f);
  minusZero.set_x(-0.0f);
  EXPECT_FALSE(Equals(zero, minusZero));
  EXPECT_FALSE(Equals(zero, unset));
  Input::SelectUnit a, b;
  a.set_entity(0);
  EXPECT_FALSE(Equals(a, b));
}

TEST(MultiplayerJson, CheckPointMapsKeepTheLastValueOfAKey) {
  // Binary: two entries with one key.
  pb::ReplayRecord::CheckPointData first, second;
  first.add_frame_hashes(1);
  second.add_frame_hashes(2);
  // A repeated field accepts the key "A" twice and writes both entries; reducing them to one is
  // left to ParseBinary.
  pb::ReplayRecord twice;
  auto* a = twice.add_check_points();
  a->set_key("A");
  *a->mutable_value() = first;
  auto* b = twice.add_check_points();
  b->set_key("A");
  *b->mutable_value() = second;
  pb::ReplayRecord parsed;
  ASSERT_TRUE(ParseBinary(twice.SerializeAsString(), parsed));
  ASSERT_EQ(parsed.check_points_size(), 1);
  EXPECT_EQ(parsed.check_points(0).value().frame_hashes(0), 2);

  // JSON: the map is an object keyed by checkpoint name; a repeated key keeps its last value.
  ASSERT_TRUE(ParseJson(R"({"checkPoints":{"A":{"frameHashes":[1]},"B":{},"A":{"frameHashes":[3]}},
                            "mapData":{"registryModuleEntryMap":{"core":"Main"}}})",
                        parsed)
                  .ok());
  ASSERT_EQ(parsed.check_points_size(), 2);
  // "A" keeps its first position although its last value comes after "B". That value replaces the
  // earlier one: had the lists been joined, hash 0 would be 1, not 3.
  EXPECT_EQ(parsed.check_points(0).key(), "A");
  EXPECT_EQ(parsed.check_points(0).value().frame_hashes(0), 3);
  EXPECT_EQ(parsed.map_data().registry_module_entry_map(0).value(), "Main");
  EXPECT_NE(CompactJson(ToJson(parsed)).find(R"("registryModuleEntryMap":{"core":"Main"})"), std::string::npos);
  EXPECT_FALSE(ParseJson(R"({"checkPoints":{"A":null}})", parsed).ok());
}

TEST(MultiplayerJson, MergingMapsReplacesValuesByKey) {
  pb::ReplayRecord::MapData into, from;
  auto* e = into.add_registry_module_entry_map();
  e->set_key("core");
  e->set_value("Main");
  auto* f = from.add_registry_module_entry_map();
  f->set_key("core");
  f->set_value("Entry");
  auto* g = from.add_registry_module_entry_map();
  g->set_key("ui");
  g->set_value("Hud");
  // Entries are matched by key: "core" is overwritten in place and "ui" is appended, giving 2.
  // Protobuf's own MergeFrom would append both entries and give 3.
  Merge(into, from);
  ASSERT_EQ(into.registry_module_entry_map_size(), 2);
  EXPECT_EQ(into.registry_module_entry_map(0).value(), "Entry");
  EXPECT_EQ(into.registry_module_entry_map(1).key(), "ui");
}

}  // namespace
