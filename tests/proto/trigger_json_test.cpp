// JSON form, merge and equality of the trigger schema through the support layer.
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
using VORN::Proto::JsonError;

TEST(TriggerJson, ExamplesRoundTrip) {
  ExpectJsonRoundTrip(MakeTrigger());
  ExpectJsonRoundTrip(MakeCustomFunction());
  ExpectJsonRoundTrip(MakeCompositeType());
}

TEST(TriggerJson, KeysOfMisspeltCamelCaseAndEmptyMembers) {
  const std::string json = VORN::Proto::ToJson(MakeTrigger());
  for (const char* key : {"\"rightOperad\":{", "\"initialExpression\":{", "\"operatorType\":\"NOT_EUQAL\"",
                          "\"breakStatement\":{}", "\"continueStatement\":{}", "\"variableType\":\"PRIMITIVE\"",
                          "\"targetVariableRef\":", "\"createCompositeTypeInstanceExpression\":", "\"accessPath\":["})
    EXPECT_NE(json.find(key), std::string::npos) << key;
}

// A field set to its default is present in JSON, and a present member makes it present.
TEST(TriggerJson, DefaultsStayPresent) {
  tr::VariableDefinition primitive;
  primitive.set_variable_type(tr::PRIMITIVE);
  EXPECT_EQ(VORN::Proto::ToJson(primitive), R"({"variableType":"PRIMITIVE"})");
  EXPECT_EQ(VORN::Proto::ToJson(tr::VariableDefinition()), "{}");

  tr::StatementFunctionCall call;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"async":false})", call));
  EXPECT_TRUE(call.has_async());
  EXPECT_EQ(VORN::Proto::ToJson(call), R"({"async":false})");

  tr::Statement brk;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"breakStatement":{}})", brk));
  EXPECT_EQ(brk.statement_type_case(), tr::Statement::kBreakStatement);
}

TEST(TriggerJson, MalformedChoicesAndNamesFail) {
  struct Case {
    const char* json;
    JsonError error;
  };
  const Case cases[] = {
      {R"({"literal":{},"variableRef":{}})", JsonError::Schema},                      // two cases of one choice
      {R"({"literal":{"type":"NUMBER","type":"STRING"}})", JsonError::Schema},        // a field twice
      {R"({"literal":{"stringValue":"1","string_value":"2"}})", JsonError::Schema},   // by both names
      {R"({"logicalExpression":{"comparisonExpression":{"operatorType":"NOT_EQUAL"}}})", JsonError::Schema},
      {R"({"literal":{"type":"NUMBER",}})", JsonError::Syntax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    tr::Expression e;
    EXPECT_EQ(VORN::Proto::ParseJson(c.json, e).error, c.error);
  }
}

// Operator numbers outside the enum are data (they act as the default operator) and survive.
TEST(TriggerJson, UnnamedOperatorNumbersAreKept) {
  tr::ArithmeticExpression sum;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"operatorType":7})", sum));
  EXPECT_EQ(static_cast<int>(sum.operator_type()), 7);
  EXPECT_EQ(VORN::Proto::ToJson(sum), R"({"operatorType":7})");
}

// A module's trigger merged onto a dependency's trigger of the same name runs the dependency's
// statements first; its own event replaces the other's event fields.
TEST(TriggerJson, MergedTriggerAppendsConditionsAndStatements) {
  tr::Trigger dependency;
  ASSERT_TRUE(VORN::Proto::ParseJson(
      R"({"event":{"eventName":"OnMapStart"},"conditions":[{"variableRef":{"variableId":"a"}}],)"
      R"("statements":[{"breakStatement":{}}]})",
      dependency));
  tr::Trigger level;
  ASSERT_TRUE(VORN::Proto::ParseJson(
      R"({"event":{"eventName":"TriggerAddUnitDiedEvent"},"conditions":[{"variableRef":{"variableId":"b"}}],)"
      R"("statements":[{"continueStatement":{}}]})",
      level));
  VORN::Proto::Merge(dependency, level);
  EXPECT_EQ(dependency.event().event_name(), "TriggerAddUnitDiedEvent");
  ASSERT_EQ(dependency.conditions_size(), 2);
  EXPECT_EQ(dependency.conditions(0).variable_ref().variable_id(), "a");
  ASSERT_EQ(dependency.statements_size(), 2);
  EXPECT_TRUE(dependency.statements(0).has_break_statement());
  EXPECT_TRUE(dependency.statements(1).has_continue_statement());
}

TEST(TriggerJson, StringLiteralsKeepEveryCharacter) {
  tr::Literal literal;
  literal.set_type(tr::STRING);
  literal.set_string_value("say \"hi\"\n\\ caf\xC3\xA9 \xF0\x9F\x8F\xB0");
  tr::Literal back;
  ASSERT_TRUE(VORN::Proto::ParseJson(VORN::Proto::ToJson(literal), back));
  EXPECT_EQ(back.string_value(), literal.string_value());
}

}  // namespace
