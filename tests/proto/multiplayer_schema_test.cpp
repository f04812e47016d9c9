// Binary form of vorn/engine/multiplayer.proto and the input events it imports
// (vorn/engine/input_event.proto): the input kinds and their tags, presence,
// packed lists, the kind choice on parse, unknown fields, and protoc reading what we write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/MultiplayerExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using ::testing::IsEmpty;
using namespace VORN::Test::MultiplayerExamples;

// Pins the binary encoding of the replay record and the input events: the bytes written, the kind
// chosen on parse, presence, unknown fields and rejected input. The first test takes the shared
// examples through protoc, while the later ones build or parse small messages and compare them as
// hex. To read the hex, take each tag as field number times 8 plus wire type, followed by a value,
// or by a length and that many bytes.
TEST(MultiplayerSchema, FullRecordRoundTripsAndProtocReadsIt) {
  const pb::ReplayRecord record = FullRecord();
  const Event event = EveryInputKind();
  // An empty result means that the example leaves no field of the schema file unset, so a field
  // added to the schema needs a value in the examples too.
  EXPECT_THAT(UnsetFields(record.GetDescriptor()->file(), {&record}), IsEmpty());
  EXPECT_THAT(UnsetFields(event.GetDescriptor()->file(), {&record, &event}), IsEmpty());
  ExpectProtocRoundTrip(record);
  ExpectProtocRoundTrip(event);
  const std::string text = ProtocText(event);
  // Protoc prints the schema's own spelling, hence the capital in Entity although the C++ accessor
  // is entity().
  EXPECT_NE(text.find("Entity: 5"), std::string::npos) << text;
  EXPECT_NE(text.find("key_event_types: UP"), std::string::npos) << text;
}

TEST(MultiplayerSchema, KindsAreDeclaredOutOfNumberOrder) {
  const auto* desc = Input::descriptor();
  // This is the order of declaration: 23 and 24 stand before 15, and 22 before 21. Sorting the
  // schema would fail here although the bytes written, which go by number, would stay the same.
  const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 23, 24, 15, 16, 17, 18, 19, 20, 22, 21, 25, 26};
  EXPECT_EQ(DeclaredFieldNumbers(desc), expected);
  // Nested types are found by position, so a message declared ahead of these two would shift both
  // indexes.
  EXPECT_EQ(desc->nested_type(9)->name(), "TouchUp");
  EXPECT_EQ(desc->nested_type(10)->name(), "TouchDown");
  // The commands have a schema file of their own, which reads nothing of the level data; the
  // replay record's file imports it. Full names (and so wire and JSON forms) are the same.
  EXPECT_EQ(pb::ReplayRecord::descriptor()->index(), 0);
  EXPECT_EQ(Event::descriptor()->file()->name(), "vorn/engine/input_event.proto");
  EXPECT_EQ(Event::descriptor()->file()->dependency_count(), 0);
  EXPECT_EQ(Event::descriptor()->full_name(), "vorn.engine.proto.InputDataEvent");
}

TEST(MultiplayerSchema, WireBytesOfSmallRecords) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* hex;
  };
  Event frameZero;
  frameZero.set_frame(0);
  Input::SelectUnit zero, minusOne;
  zero.set_entity(0);
  // Negative values are encoded as 64-bit two's complement, so -1 takes ten bytes after the tag:
  // nine ff and a final 01.
  minusOne.set_entity(-1);
  Input startWaves;
  // Calling the mutable accessor is enough to choose the kind. Start waves is field 16, and 16 * 8
  // + 2 = 130 needs the two tag bytes 82 01; text command, field 15, gives 122 and still fits in
  // one, 7a.
  startWaves.mutable_start_waves();
  Input text;
  text.mutable_text_command();
  Event::Vector3 point;
  // Floats are four little-endian bytes: 1.5f is 0x3fc00000 and so appears as 00 00 c0 3f after
  // tag 0d. The zero y is written as well, because it was set.
  point.set_x(1.5f);
  point.set_y(0.0f);
  point.set_z(-2.0f);
  Input::KeyMappedEvent keys;
  keys.add_key_event_types(Input::KeyMappedEvent::DOWN);
  keys.add_key_event_types(Input::KeyMappedEvent::UP);
  Input::RunTriggerCallback::TriggerCallbackData falseResult;
  falseResult.set_bool_value(false);
  pb::ReplayRecord::CheckPointData hashes;
  // A packed list has one tag and one length for all its values: 0b is 11 bytes, one for 1 and ten
  // for -1.
  hashes.add_frame_hashes(1);
  hashes.add_frame_hashes(-1);
  pb::ReplayRecord::MapData noSaveData;
  noSaveData.set_map_save_data("");
  const Case cases[] = {
      {"frame 0 without inputs", frameZero.SerializeAsString(), "08 00"},
      {"entity 0", zero.SerializeAsString(), "08 00"},
      {"entity unset", Input::SelectUnit().SerializeAsString(), ""},
      {"entity -1", minusOne.SerializeAsString(), "08 ff ff ff ff ff ff ff ff ff 01"},
      {"empty input", Input().SerializeAsString(), ""},
      {"start waves", startWaves.SerializeAsString(), "82 01 00"},
      {"text command", text.SerializeAsString(), "7a 00"},
      {"vector3", point.SerializeAsString(), "0d 00 00 c0 3f 15 00 00 00 00 1d 00 00 00 c0"},
      {"key types packed", keys.SerializeAsString(), "12 02 00 01"},
      {"false result", falseResult.SerializeAsString(), "08 00"},
      {"frame hashes packed", hashes.SerializeAsString(), "0a 0b 01 ff ff ff ff ff ff ff ff ff 01"},
      {"empty map save data", noSaveData.SerializeAsString(), "62 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(c.bytes), c.hex) << c.name;

  // The two-byte tags of kinds 20 to 24, each with an empty message.
  const std::pair<int, const char*> tags[] = {{20, "a2 01 00"}, {21, "aa 01 00"}, {22, "b2 01 00"}, {23, "ba 01 00"}, {24, "c2 01 00"}};
  for (const auto& [number, hex] : tags) {
    Input input;
    // Reflection selects the kind by its number, so one loop serves all five. For 20 the tag is 20
    // * 8 + 2 = 162, split into a2 01, and the 00 is the empty message's length.
    input.GetReflection()->MutableMessage(&input, Input::descriptor()->FindFieldByNumber(number));
    EXPECT_EQ(input.input_type_case(), number);
    EXPECT_EQ(ToHex(input.SerializeAsString()), hex) << number;
  }
}

TEST(MultiplayerSchema, ParsingInputs) {
  struct Case {
    const char* name;
    const char* hex;
    int wantCase;
    const char* wantHex;
  };
  // In the first row, 0a is select with entity 5 and 12 is deselect with entity 6; the later kind
  // replaces the earlier one. The same kind twice is merged instead, so its entity is overwritten
  // by 6. In the last row, fa 01 is 250, or 31 * 8 + 2.
  const Case cases[] = {
      {"select then deselect", "0a 02 08 05 12 02 08 06", Input::kDeselectUnit, "12 02 08 06"},
      {"select twice, later id wins", "0a 02 08 05 0a 02 08 06", Input::kSelectUnit, "0a 02 08 06"},
      // A kind this schema does not know: no kind, the bytes kept and written back.
      {"field 31 only", "fa 01 02 08 01", Input::INPUT_TYPE_NOT_SET, "fa 01 02 08 01"},
  };
  for (const Case& c : cases) {
    Input input;
    ASSERT_TRUE(input.ParseFromString(FromHex(c.hex))) << c.name;
    EXPECT_EQ(input.input_type_case(), c.wantCase) << c.name;
    EXPECT_EQ(ToHex(input.SerializeAsString()), c.wantHex) << c.name;
  }

  // Packed and unpacked key types, also mixed, read as one list.
  for (const char* hex : {"12 02 00 01", "10 00 10 01", "10 00 12 01 01"}) {
    // Tag 10 is field 2 as a single value and tag 12 the same field as a packed block, so "10 00
    // 12 01 01" yields DOWN, then UP.
    Input::KeyMappedEvent keys;
    ASSERT_TRUE(keys.ParseFromString(FromHex(hex))) << hex;
    ASSERT_EQ(keys.key_event_types_size(), 2) << hex;
    EXPECT_EQ(keys.key_event_types(0), Input::KeyMappedEvent::DOWN);
    EXPECT_EQ(keys.key_event_types(1), Input::KeyMappedEvent::UP);
    // Whichever form was read, the list is written back packed.
    EXPECT_EQ(ToHex(keys.SerializeAsString()), "12 02 00 01");
  }
  pb::ReplayRecord::CheckPointData hashes;
  // Reads as 7, then a packed block of one byte holding 8, then 9. The 08 after 0a 01 is that
  // value, not a tag.
  ASSERT_TRUE(hashes.ParseFromString(FromHex("08 07 0a 01 08 08 09")));
  EXPECT_EQ(hashes.frame_hashes_size(), 3);
}

TEST(MultiplayerSchema, UnknownFieldsAreWrittenAfterTheKnownOnes) {
  Event event;
  ASSERT_TRUE(event.ParseFromString(FromHex("28 2a 20 01 08 03")));  // field 5, timestamp, frame
  // The input order is not kept: frame (1) and timestamp (4) are written by number, and the
  // unknown field follows them.
  EXPECT_EQ(ToHex(event.SerializeAsString()), "08 03 20 01 28 2a");

  pb::ReplayRecord record;
  ASSERT_TRUE(record.ParseFromString(FromHex("32 01 7a 1a 02 58 00")));  // field 6, map_data.random_seed 0
  EXPECT_TRUE(record.map_data().has_random_seed());
  EXPECT_EQ(ToHex(record.SerializeAsString()), "1a 02 58 00 32 01 7a");
}

TEST(MultiplayerSchema, PresenceInTheReplayRecord) {
  pb::ReplayRecord::MapData map;
  EXPECT_FALSE(map.has_random_seed());
  // Reading an unset field returns its default and does not make it present; setting the same 0
  // does, and it is then written as 58 00.
  EXPECT_EQ(map.random_seed(), 0);
  EXPECT_FALSE(map.has_frame_rate());
  map.set_random_seed(0);
  EXPECT_EQ(ToHex(map.SerializeAsString()), "58 00");

  pb::ReplayRecord::TriggerFunctionCallData::TriggerFunctionCall call;
  call.set_name("f");
  EXPECT_FALSE(call.has_return_value());
  EXPECT_EQ(call.return_value(), "");

  Input::RunTriggerCallback callback;
  callback.set_instance_id(4);
  EXPECT_FALSE(callback.has_callback_data());
  // Creates a present but empty message, written as 12 00, while the choice inside it stays unset.
  callback.mutable_callback_data();
  EXPECT_EQ(callback.callback_data().data_type_case(), Input::RunTriggerCallback::TriggerCallbackData::DATA_TYPE_NOT_SET);
  EXPECT_EQ(ToHex(callback.SerializeAsString()), "08 04 12 00");
}

TEST(MultiplayerSchema, MalformedBytesFailToParse) {
  // In order: a length of 5 with two bytes left, an inner length running past its message, a tag
  // without a value, a length varint longer than ten bytes, and field number 0, which is invalid.
  for (const char* hex : {"12 05 0a 02", "12 02 0a 05", "08", "12 ff ff ff ff ff ff ff ff ff ff 01", "00 00"}) {
    Event event;
    EXPECT_FALSE(event.ParseFromString(FromHex(hex))) << hex;
  }
}

}  // namespace
