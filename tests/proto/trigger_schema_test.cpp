// Binary form of the trigger schema, checked against protoc's reading of the schema file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;
// Schema path shared by the decode test and the byte cases below, which give the package
// separately.
const char* const kFile = "vorn/engine/trigger.proto";

// Three roots are needed because a field may be reachable from only one of them. A field that none
// of them sets appears in the list and fails the test.
TEST(TriggerSchema, ExamplesSetEveryFieldOfTheFile) {
  const auto trigger = MakeTrigger();
  const auto function = MakeCustomFunction();
  const auto composite = MakeCompositeType();
  EXPECT_THAT(UnsetFields(tr::Trigger::descriptor()->file(), {&trigger, &function, &composite}),
              testing::IsEmpty());
}

TEST(TriggerSchema, ExamplesRoundTripThroughOurCodeAndProtoc) {
  const auto trigger = MakeTrigger();
  const auto function = MakeCustomFunction();
  const auto composite = MakeCompositeType();
  for (const google::protobuf::Message* example :
       std::initializer_list<const google::protobuf::Message*>{&trigger, &function, &composite}) {
    // Names the type in any failure, since the three examples share one loop body.
    SCOPED_TRACE(example->GetTypeName());
    ExpectProtocRoundTripMapsByKey(*example);
  }
}

TEST(TriggerSchema, ProtocNamesTheMisspeltAndCamelCaseFields) {
  // protoc decodes our bytes with the schema file alone and prints a bare number for a field it
  // does not know. Finding the names therefore shows that number and spelling agree on both sides,
  // misspellings included.
  const std::string text = ProtocDecode(kFile, "vorn.engine.proto.trigger.Trigger", MakeTrigger().SerializeAsString());
  for (const char* name : {"right_operad {", "initialExpression {", "operator_type: NOT_EUQAL", "break_statement {\n",
                           "continue_statement {\n", "async: true"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
}

// Presence of defaults and of empty messages, on the wire and as protoc reads the same text.
TEST(TriggerSchema, DefaultsAndEmptyMessagesStayPresent) {
  // Each value here is a default or an empty message, so the bytes show presence alone. The low
  // three bits of a tag tell the kinds apart: 30 00 is field 6 as the varint 0, while 32 00 is
  // field 6 as a message of length 0.
  const ProtocBytesCase cases[] = {
      {"VariableDefinition", "variable_type: PRIMITIVE",
       [] {
         tr::VariableDefinition v;
         v.set_variable_type(tr::PRIMITIVE);
         return v.SerializeAsString();
       },
       "30 00"},
      {"VariableDefinition", "", [] { return tr::VariableDefinition().SerializeAsString(); }, ""},
      {"Statement", "break_statement {}",
       [] {
         tr::Statement s;
         // Calling the mutable accessor selects this case of the choice, even though nothing is
         // stored in the message.
         s.mutable_break_statement();
         return s.SerializeAsString();
       },
       "32 00"},
      {"Statement", "continue_statement {}",
       [] {
         tr::Statement s;
         s.mutable_continue_statement();
         return s.SerializeAsString();
       },
       "3a 00"},
      {"StatementFunctionCall", "async: false",
       [] {
         tr::StatementFunctionCall c;
         c.set_async(false);
         return c.SerializeAsString();
       },
       "18 00"},
      {"TriggerParameter", "value {}",
       [] {
         tr::TriggerParameter p;
         p.mutable_value();
         return p.SerializeAsString();
       },
       "0a 00"},
      {"Literal", "type: VOID string_value: \"\"",
       [] {
         tr::Literal l;
         // VOID is the enum's zero and the string is empty, yet both were set, so both are
         // written: 08 00 for the type and 12 00 for a string of length zero.
         l.set_type(tr::VOID);
         l.set_string_value("");
         return l.SerializeAsString();
       },
       "08 00 12 00"},
  };
  ExpectWrittenAsProtocWrites(kFile, "vorn.engine.proto.trigger", cases);
}

TEST(TriggerSchema, ReadingKeepsPresenceAndChoiceCases) {
  tr::VariableDefinition primitive;
  ASSERT_TRUE(primitive.ParseFromString(FromHex("30 00")));
  EXPECT_TRUE(primitive.has_variable_type());
  // The getter returns PRIMITIVE for a field set to it and for one never set; only
  // has_variable_type() separates the two.
  tr::VariableDefinition unset;
  ASSERT_TRUE(unset.ParseFromString(""));
  EXPECT_FALSE(unset.has_variable_type());
  EXPECT_EQ(unset.variable_type(), tr::PRIMITIVE);

  tr::Statement brk;
  ASSERT_TRUE(brk.ParseFromString(FromHex("32 00")));
  // The choice is recorded by the tag alone: the payload is empty, so 32 and 3a are all that tells
  // break from continue.
  EXPECT_EQ(brk.statement_type_case(), tr::Statement::kBreakStatement);
  tr::Statement cont;
  ASSERT_TRUE(cont.ParseFromString(FromHex("3a 00")));
  EXPECT_EQ(cont.statement_type_case(), tr::Statement::kContinueStatement);

  // A present expression with no case differs from an absent one (nil).
  tr::TriggerParameter present;
  // 0a 00 is field 1 with length zero: the value exists, but no case of its expression is chosen.
  // Code that tests only the case would mistake it for a missing value.
  ASSERT_TRUE(present.ParseFromString(FromHex("0a 00")));
  EXPECT_TRUE(present.has_value());
  EXPECT_EQ(present.value().expression_type_case(), tr::Expression::EXPRESSION_TYPE_NOT_SET);
  EXPECT_FALSE(tr::TriggerParameter().has_value());
}

// A delay on a call that is not deferred has no effect, but it is data and must survive.
TEST(TriggerSchema, DelayWithoutAsyncIsCarried) {
  tr::StatementFunctionCall call;
  call.set_function_name("Wait");
  *call.mutable_delay() = Number("2");
  // Only the name and delay were set, so after the round trip async must still be absent, not
  // present as false, and the delay must keep its literal "2".
  tr::StatementFunctionCall back;
  ASSERT_TRUE(back.ParseFromString(call.SerializeAsString()));
  EXPECT_FALSE(back.has_async());
  ASSERT_TRUE(back.has_delay());
  EXPECT_EQ(back.delay().literal().string_value(), "2");
}

}  // namespace
