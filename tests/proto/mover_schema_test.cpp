// Binary form and descriptor of vorn/engine/mover.proto, with protoc as an outside reader.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>

#include <string>
#include <vector>

#include "tests/proto/EffectExamples.h"
#include "tests/proto/ProtocTesting.h"
#include "vorn/engine/mover.pb.h"

namespace VORN::Test {
namespace {

namespace pb = vorn::engine::proto;
using google::protobuf::FieldDescriptor;
using google::protobuf::util::MessageDifferencer;

TEST(MoverSchemaDescriptor, FileLayout) {
  const auto* file = pb::Mover::descriptor()->file();
  EXPECT_EQ(file->name(), "vorn/engine/mover.proto");
  EXPECT_EQ(file->package(), "vorn.engine.proto");
  ASSERT_EQ(file->dependency_count(), 2);
  EXPECT_EQ(file->dependency(0)->name(), "vorn/engine/effect.proto");
  EXPECT_EQ(file->dependency(1)->name(), "vorn/engine/expression.proto");
  const char* names[] = {"Mover", "GuidanceMover", "BallisticMover", "SineWaveMover", "OrbitingMover"};
  ASSERT_EQ(file->message_type_count(), 5);
  EXPECT_EQ(file->enum_type_count(), 0);
  for (int i = 0; i < 5; ++i) {
    const auto* message = file->message_type(i);
    EXPECT_EQ(message->name(), names[i]);
    EXPECT_EQ(message->nested_type_count() + message->enum_type_count(), 0);
    // No explicit JSON names in this file: every key is the lowerCamelCase field name.
    for (int f = 0; f < message->field_count(); ++f) {
      const FieldDescriptor* field = message->field(f);
      EXPECT_EQ(field->json_name(), LowerCamel(field->name())) << message->name() << "." << field->name();
    }
  }
  EXPECT_EQ(pb::Mover::descriptor()->FindFieldByName("comment")->number(), 3000);
  EXPECT_EQ(pb::OrbitingMover::descriptor()->FindOneofByName("orbit_speed_type")->field_count(), 2);
}

TEST(MoverSchemaBinary, ExamplesRoundTripInFieldNumberOrder) {
  for (const auto& [name, text] : MoverExamples()) {
    SCOPED_TRACE(name);
    const auto mover = FromText<pb::Mover>(text);
    ExpectBinaryRoundTrip(mover);
    ExpectWrittenInNumberOrder(mover, name);
  }
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"guidance: formula lists last", BytesFromText<pb::GuidanceMover>(R"(acceleration: 1 acceleration_expressions {}
         acceleration_range: 0 speed: 1 speed_expressions {} speed_range: 0 min_speed: 0 max_speed: 9)"),
       {11, 12, 13, 14, 15, 16, 17, 18}},
      {"ballistic: gravity third", BytesFromText<pb::BallisticMover>(R"(flight_time: 1 flight_time_expressions {}
         flight_time_range: 0 speed: 1 speed_expressions {} speed_range: 0 gravity: 2)"),
       {1, 2, 3, 4, 5, 6, 7}},
      {"orbiting: speed choice last", BytesFromText<pb::OrbitingMover>(R"(speed: 1 bind_to_owner: true life_period: 0
         axis {} radius: 2 radius_expressions {})"),
       {1, 2, 3, 4, 5, 101}},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldNumbers(c.bytes), c.numbers) << c.what;
}

TEST(MoverSchemaBinary, ChoicesAndPresence) {
  pb::Mover mover;
  mover.mutable_guidance()->set_speed(3);
  mover.mutable_ballistic();
  EXPECT_EQ(mover.oneof_motion_type_case(), pb::Mover::kBallistic);
  EXPECT_EQ(static_cast<int>(mover.oneof_motion_type_case()), 2);
  EXPECT_FALSE(mover.has_guidance());
  mover.clear_oneof_motion_type();
  EXPECT_EQ(static_cast<int>(mover.oneof_motion_type_case()), 0);

  pb::OrbitingMover orbit;
  orbit.set_speed(1);
  orbit.set_degree_per_second(-90);
  EXPECT_EQ(ToHex(orbit.SerializeAsString()), "b1 06 00 00 00 00 00 80 56 c0");
  EXPECT_EQ(ToHex(BytesFromText<pb::OrbitingMover>("axis {}")), "1a 00");
  EXPECT_EQ(ToHex(BytesFromText<pb::Mover>(R"(comment: "" upright: false)")), "58 00 c2 bb 01 00");

  // Wire input: the last motion member read decides the kind; one read twice merges.
  const auto guidance = BytesFromText<pb::Mover>(
      "guidance { speed: 1 max_speed: 5 speed_expressions { named_expression { name: \"a\" } } }");
  const auto guidanceAgain = BytesFromText<pb::Mover>(
      "guidance { speed: 2 speed_expressions { named_expression { name: \"b\" } } }");
  const auto ballistic = BytesFromText<pb::Mover>("ballistic { gravity: 1 }");
  EXPECT_TRUE(MessageDifferencer::Equals(Parsed<pb::Mover>(guidance + ballistic), FromText<pb::Mover>("ballistic { gravity: 1 }")));
  EXPECT_TRUE(MessageDifferencer::Equals(
      Parsed<pb::Mover>(guidance + guidanceAgain),
      FromText<pb::Mover>("guidance { speed: 2 max_speed: 5 speed_expressions { named_expression { name: \"a\" } } "
                          "speed_expressions { named_expression { name: \"b\" } } }")));
}

TEST(MoverSchemaProtoc, DecodesAndEncodesEveryExample) {
  for (const auto& [name, text] : MoverExamples()) {
    SCOPED_TRACE(name);
    ExpectProtocReadsAsPrinted(FromText<pb::Mover>(text));
  }
}

}  // namespace
}  // namespace VORN::Test
