// The formula messages through the support layer: JSON form, presence, oneof selection, merge
// and equality.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/ProtocTesting.h"
#include "tests/proto/SchemaJsonTesting.h"
#include "vorn/engine/expression.pb.h"

namespace VORN::Proto {
namespace {

using Test::FromBinary;
using Test::FromHex;
using Test::FromJson;
using Test::ProtocDecode;
using Test::ProtocEncode;
using Test::ToHex;
using VE = vorn::engine::proto::ValidatorExpressions;

// ---------------------------------------------------------------------------------------------
// Ranges, constants and values

TEST(FormulaJson, PresentBoundsAndConstantsAreWrittenWhateverTheirValue) {
  // Each scalar bound sits in a oneof of its own, so having a value and being zero are separate
  // facts. An untouched range writes nothing, while set_min(0) yields the tag 08 (field 1, varint)
  // followed by 00.
  VE::RangeInt range;
  EXPECT_EQ(ToJson(range), "{}");
  range.set_min(0);
  EXPECT_EQ(ToJson(range), R"({"min":0})");
  EXPECT_EQ(ToHex(ToBinary(range)), "08 00");

  // Reading has to restore presence as well as the number. min() returns 0 for both messages
  // compared below, so has_min() and Equals are what tell an explicit 0 from no bound.
  const auto parsed = FromJson<VE::RangeInt>(R"({"min":0})");
  EXPECT_TRUE(parsed.has_min());
  EXPECT_FALSE(Equals(parsed, VE::RangeInt()));
  EXPECT_TRUE(Equals(parsed, range));

  // Storing false still selects bool_value, so the choice must be written out or a reader would
  // see a constant with no type. The double_value input also shows that the snake_case name is
  // accepted.
  VE::ConstantValue constant;
  constant.set_bool_value(false);
  EXPECT_EQ(ToJson(constant), R"({"boolValue":false})");
  EXPECT_EQ(FromJson<VE::ConstantValue>(R"({"boolValue":false})").oneof_value_type_case(), VE::ConstantValue::kBoolValue);
  EXPECT_EQ(FromJson<VE::ConstantValue>(R"({"double_value":0.5})").double_value(), 0.5);

  VE::Value value;
  EXPECT_EQ(ToJson(value), "{}");
  // Calling mutable_constant() is enough to select the member, even though nothing is set inside
  // it. The selection itself is data and appears as an empty object.
  value.mutable_constant();
  EXPECT_EQ(ToJson(value), R"({"constant":{}})");
  value.mutable_random();  // selecting another member drops the constant
  EXPECT_EQ(ToJson(value), R"({"random":{}})");

  // A bound that is not there reads as 0.
  EXPECT_EQ(FromJson<VE::RangeInt>(R"({"max":3})").min(), 0);
}

TEST(FormulaJson, NullLeavesFieldsAbsent) {
  // A null member leaves any field absent, as proto3 JSON reads it (scalars included).
  const auto range = FromJson<VE::RangeInt>(R"({"min":null})");
  // Contrast this with {"min":0}, which makes has_min() true and writes 08 00. Here the empty byte
  // string proves that null did not turn into a present default.
  EXPECT_FALSE(range.has_min());
  EXPECT_EQ(ToBinary(range), "");
  const auto value = FromJson<VE::Value>(R"({"constant":null})");
  // An empty object would select the constant and write 0a 00, so null and {} must not be treated
  // alike for a oneof member.
  EXPECT_EQ(value.oneof_value_type_case(), VE::Value::ONEOF_VALUE_TYPE_NOT_SET);
  const auto expression = FromJson<VE::Expression>(R"({"comment":null,"add":null})");
  EXPECT_EQ(ToBinary(expression), "");
}

TEST(FormulaJson, BothNamesOfOneFieldFail) {
  VE::TagCount tag;
  // Both spellings address one field, and that field is the sole member of its oneof. The second
  // spelling therefore counts as a second value for dummy_oneof_for_tag_name, which is the name
  // the error text carries.
  const JsonResult result = ParseJson(R"({"tagName":"a","tag_name":"b"})", tag);
  EXPECT_EQ(result.error, JsonError::Schema);
  EXPECT_NE(result.message.find("Multiple values specified for oneof dummy_oneof_for_tag_name"), std::string::npos);
  EXPECT_EQ(FromJson<VE::TagCount>(R"({"tag_name":"b"})").tag_name(), "b");
}

TEST(FormulaJson, MembersTheMessageDoesNotHaveLeaveNoTrace) {
  // The unknown member holds nested lists and objects, so the reader has to skip the entire value
  // and then resume at "health". The result is only field 11 with length 0: 11 * 8 + 2 = 90, which
  // is 5a.
  const auto value = FromJson<VE::Value>(R"({"extra":{"list":[1,{"x":[]}]},"health":{}})");
  EXPECT_EQ(ToBinary(value), FromHex("5a 00"));
  // Names match exactly: "Name" is neither name of `name`.
  const auto named = FromJson<VE::NamedExpression>(R"({"Name":"formula"})");
  EXPECT_FALSE(named.has_name());
  // A member that a subtraction operand does not define is skipped too.
  const auto operand = FromJson<VE::SubtractExpression::ChildExpression>(R"({"add":{"expressions":[]}})");
  // The operand of a comparison does have an `add`, but that of a subtraction stops at multiply.
  // Accepting the name here would select a kind the schema does not allow in this place.
  EXPECT_EQ(operand.oneof_type_case(), VE::SubtractExpression::ChildExpression::ONEOF_TYPE_NOT_SET);
}

TEST(FormulaJson, UnitLocationsByNameOrNumber) {
  EXPECT_FALSE(FromJson<VE::Value>(R"({"health":{}})").health().has_unit());
  // CASTER_UNIT is number 0, the value unit() also returns when nothing was set. The name must
  // therefore set presence, or the byte form 08 00 and the JSON member would both be lost.
  const auto caster = FromJson<VE::HealthValue>(R"({"unit":"CASTER_UNIT"})");
  EXPECT_TRUE(caster.has_unit());
  EXPECT_EQ(ToHex(ToBinary(caster)), "08 00");
  EXPECT_EQ(ToJson(caster), R"({"unit":"CASTER_UNIT"})");
  EXPECT_EQ(FromJson<VE::HealthValue>(R"({"unit":2})").unit(), VE::TARGET_UNIT);
  // A number the enum does not name travels unchanged, in both forms.
  const auto seven = FromBinary<VE::HealthValue>(FromHex("08 07"));
  EXPECT_EQ(ToJson(seven), R"({"unit":7})");
  EXPECT_EQ(ToHex(ToBinary(FromJson<VE::HealthValue>(ToJson(seven)))), "08 07");
  VE::HealthValue bad;
  // An unlisted name has no number to store, so it is an error, whereas the unlisted number 7
  // above can be kept as it is.
  EXPECT_EQ(ParseJson(R"({"unit":"OTHER_UNIT"})", bad).error, JsonError::Schema);
  // Field 32 needs a two-byte tag: 32 * 8 + 2 = 258, which as a varint is 82 02. The member has no
  // fields, so its selection is all there is to print.
  EXPECT_EQ(ToJson(FromBinary<VE::Value>(FromHex("82 02 00"))), R"({"effectCriticalHit":{}})");
}

TEST(FormulaJson, OperatorsByNameOrNumber) {
  EXPECT_EQ(FromJson<VE::CompareExpression>(R"({"op":"GREATER_THAN"})").op(), VE::CompareExpression::GREATER_THAN);
  // Operators count from EQUAL = 0, so 3 is LESS_THAN, the fourth name in the enum.
  EXPECT_EQ(FromJson<VE::CompareExpression>(R"({"op":3})").op(), VE::CompareExpression::LESS_THAN);
  const auto equal = FromJson<VE::CompareExpression>(R"({"op":"EQUAL"})");
  EXPECT_TRUE(equal.has_op());
  EXPECT_EQ(ToHex(ToBinary(equal)), "10 00");
  EXPECT_FALSE(Equals(equal, VE::CompareExpression())) << "an explicit EQUAL differs from an absent op";
  // The named operators end at 5. With 9 there is no name to print, so the writer falls back to
  // the number, and the bytes carry the same 9 after the tag 10 (field 2, varint).
  const auto nine = FromJson<VE::CompareExpression>(R"({"op":9})");
  EXPECT_EQ(ToJson(nine), R"({"op":9})");
  EXPECT_EQ(ToHex(ToBinary(nine)), "10 09");
}

TEST(FormulaJson, OperandsAndLists) {
  // Empty operands are still present operands. Each becomes a tag with length 0, and dropping them
  // would make this division equal to one without operands.
  const auto divide = FromJson<VE::DivideExpression>(R"({"left":{},"right":{}})");
  EXPECT_EQ(ToHex(ToBinary(divide)), "0a 00 12 00");
  EXPECT_EQ(ToJson(divide), R"({"left":{},"right":{}})");
  const auto operand = FromJson<VE::CompareExpression::ChildExpression>(R"({"value":{}})");
  EXPECT_EQ(operand.oneof_type_case(), VE::CompareExpression::ChildExpression::kValue);
  EXPECT_FALSE(Equals(operand, VE::CompareExpression::ChildExpression()));
  // The first and third entries are identical and the second differs, so both reordering and
  // removal of duplicates would change the text. The list must come back exactly as given.
  const char* list = R"({"expressions":[{"value":{"constant":{"int32Value":1}}},{"multiply":{}},{"value":{"constant":{"int32Value":1}}}]})";
  const auto add = FromJson<VE::AddExpression>(list);
  EXPECT_EQ(ToJson(add), list);
  // A repeated field has no presence of its own. An empty list and a missing one are the same
  // message, so neither form writes anything, unlike an empty operand.
  EXPECT_EQ(ToJson(FromJson<VE::AddExpression>("{}")), "{}");
  EXPECT_EQ(ToBinary(VE::MultiplyExpression()), "");
}

// ---------------------------------------------------------------------------------------------
// The root and the if node

TEST(FormulaJson, ExpressionKindAndComment) {
  VE::Expression e;
  e.set_comment("");
  // The comment is field 3000, so its tag is 3000 * 8 + 2 = 24002. Split into groups of seven
  // bits, low group first, that gives 42, 3b and 01 in hex; continuation bits turn them into c2 bb
  // 01. The last 00 is the length of the empty text.
  EXPECT_EQ(ToHex(ToBinary(e)), "c2 bb 01 00");
  EXPECT_EQ(ToJson(e), R"({"comment":""})");
  // The kind and the comment belong to different oneofs, so changing the kind cannot clear the
  // comment. The accessor ends in an underscore because `if` is a C++ keyword, while the JSON name
  // stays "if".
  e.mutable_add();
  e.mutable_if_();  // replaces the add; the comment stays
  EXPECT_EQ(ToJson(e), R"({"if":{},"comment":""})");

  VE::Expression both;
  // JSON input with two kinds is refused. The binary parser instead lets the last kind read win,
  // so the two readers differ on this point.
  const JsonResult twoKinds = ParseJson(R"({"add":{},"multiply":{}})", both);
  EXPECT_EQ(twoKinds.error, JsonError::Schema);
  EXPECT_NE(twoKinds.message.find("Multiple values specified for oneof oneof_type"), std::string::npos) << twoKinds.message;

  VE::Expression a = FromJson<VE::Expression>(R"({"value":{},"comment":"a"})");
  VE::Expression b = FromJson<VE::Expression>(R"({"value":{},"comment":"b"})");
  EXPECT_FALSE(Equals(a, b));
  // The comment takes part in equality although it does not change the kind. Once the messages are
  // equal their hashes must agree; nothing is asserted about the hashes of unequal messages, since
  // those may collide.
  b.set_comment("a");
  EXPECT_TRUE(Equals(a, b));
  EXPECT_EQ(Hash(a), Hash(b));
}

TEST(FormulaJson, BothNamesOfEachFieldAreRead) {
  const auto snake = FromJson<VE::Expression>(R"({"logic_not":{"expression":{}}})");
  const auto camel = FromJson<VE::Expression>(R"({"logicNot":{"expression":{}}})");
  EXPECT_TRUE(Equals(snake, camel));
  // Whichever spelling was read, the writer emits the camelCase one. Text that uses snake_case
  // therefore does not come back character for character.
  EXPECT_EQ(ToJson(snake), R"({"logicNot":{"expression":{}}})");
  const auto ifSnake = FromJson<VE::IfExpression>(R"({"else_values":{}})");
  const auto ifCamel = FromJson<VE::IfExpression>(R"({"elseValues":{}})");
  EXPECT_TRUE(Equals(ifSnake, ifCamel));
  EXPECT_EQ(ToJson(ifSnake), R"({"elseValues":{}})");
  EXPECT_EQ(ToJson(FromJson<VE::Expression>(R"({"named_expression":{"name":""}})")), R"({"namedExpression":{"name":""}})");
}

TEST(FormulaWire, UnknownNumbersSurviveTheLayer) {
  // Field 10 of Expression, 20 of Value and 5 of a subtraction operand are unknown.
  const auto ten = FromBinary<VE::Expression>(FromHex("52 00 2a 00"));
  // The unknown field 10 (tag 52) comes first in the input but must not hide the add (tag 2a)
  // behind it. On writing, known fields go first and unknown ones follow. JSON has no form for an
  // unnamed number, so it shows the add alone.
  EXPECT_EQ(ten.oneof_type_case(), VE::Expression::kAdd);
  EXPECT_EQ(ToHex(ToBinary(ten)), "2a 00 52 00");
  EXPECT_EQ(ToJson(ten), R"({"add":{}})");
  EXPECT_EQ(ToHex(ToBinary(FromBinary<VE::Value>(FromHex("a2 01 00")))), "a2 01 00");
  EXPECT_EQ(ToHex(ToBinary(FromBinary<VE::SubtractExpression::ChildExpression>(FromHex("2a 00 0a 00")))), "0a 00 2a 00");
  // The root keeps what it carries, is empty as JSON, and compares by it.
  const auto root = FromBinary<VE>(FromHex("08 01 12 01 61 08 02"));
  // The input holds field 1 = 1, field 2 = "a" and field 1 = 2. Unknown fields are written by
  // number, and those sharing a number keep their arrival order, giving 1, 2, then "a". That is
  // why the differently ordered input below compares equal.
  EXPECT_EQ(ToHex(ToBinary(root)), "08 01 08 02 12 01 61");
  EXPECT_EQ(ToJson(root), "{}");
  EXPECT_FALSE(Equals(root, VE()));
  EXPECT_TRUE(Equals(root, FromBinary<VE>(FromHex("12 01 61 08 01 08 02"))));
}

// ---------------------------------------------------------------------------------------------
// Merge and equality

TEST(FormulaMerge, PresentFieldsAndSelectedMembersOfTheSourceWin) {
  // A present scalar of the source replaces the target's, even when it is 0, and an absent one
  // leaves it alone. The same oneof member on both sides is merged field by field, a different one
  // replaces the target's, and lists are appended. In the division row both rules apply: the two
  // constants merge, and inside them doubleValue replaces int32Value.
  const struct {
    const char* type;
    const char* into;
    const char* from;
    // This is compared as text with what ToJson prints, so member order, spacing and the sign of
    // -0 all count.
    const char* result;
  } cases[] = {
      {"RangeInt", R"({"min":5})", R"({"min":0})", R"({"min":0})"},
      {"RangeInt", R"({"min":5,"max":6})", "{}", R"({"min":5,"max":6})"},
      {"RangeDouble", R"({"min":1})", R"({"max":-0})", R"({"min":1,"max":-0})"},
      {"Value", R"({"random":{"doubleValue":{"min":1}}})", R"({"random":{"int32Value":{"max":2}}})",
       R"({"random":{"int32Value":{"max":2}}})"},
      {"Value", R"({"random":{"int32Value":{"min":1}}})", R"({"random":{"int32Value":{"max":2}}})",
       R"({"random":{"int32Value":{"min":1,"max":2}}})"},
      {"Value", R"({"random":{}})", R"({"constant":{"int32Value":4}})", R"({"constant":{"int32Value":4}})"},
      {"ConstantValue", R"({"doubleValue":1})", R"({"boolValue":false})", R"({"boolValue":false})"},
      {"DivideExpression", R"({"left":{"constant":{"int32Value":1}}})", R"({"left":{"constant":{"doubleValue":2}},"right":{}})",
       R"({"left":{"constant":{"doubleValue":2}},"right":{}})"},
      {"NamedExpression", R"({"name":"a"})", R"({"name":""})", R"({"name":""})"},
      {"Expression", R"({"add":{"expressions":[{"comment":"A"},{"comment":"B"}]}})", R"({"add":{"expressions":[{"comment":"C"}]}})",
       R"({"add":{"expressions":[{"comment":"A"},{"comment":"B"},{"comment":"C"}]}})"},
      {"Expression", R"({"add":{"expressions":[{"comment":"A"}]},"comment":"x"})", R"({"multiply":{}})",
       R"({"multiply":{},"comment":"x"})"},
      {"Expression", R"({"add":{},"comment":"x"})", R"({"comment":"y"})", R"({"add":{},"comment":"y"})"},
      {"IfExpression", R"({"values":{"expressions":[{}]}})", R"({"condition":{},"values":{"expressions":[{}]}})",
       R"({"condition":{},"values":{"expressions":[{},{}]}})"},
  };
  for (const auto& c : cases) {
    const std::string type = std::string("vorn.engine.proto.ValidatorExpressions.") + c.type;
    // Looking the type up by its full name lets one loop handle unrelated message types. A
    // misspelt name yields a null descriptor, which must stop the test before GetPrototype uses
    // it.
    const auto* descriptor = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(type);
    ASSERT_NE(descriptor, nullptr) << type;
    const auto* prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor);
    // The prototype belongs to the factory, but New() hands over a fresh message that the caller
    // must delete.
    std::unique_ptr<Message> into(prototype->New());
    std::unique_ptr<Message> from(prototype->New());
    ASSERT_TRUE(ParseJson(c.into, *into).ok());
    ASSERT_TRUE(ParseJson(c.from, *from).ok());
    Merge(*into, *from);
    EXPECT_EQ(ToJson(*into), c.result) << c.type << ": " << c.into << " + " << c.from;
  }
}

TEST(FormulaEquality, DoublesByBitPattern) {
  VE::RangeDouble a;
  VE::RangeDouble b;
  // NaN never equals itself under ==, so this passes only if the stored bits are compared. The
  // zeros show the reverse: 0.0 == -0.0 holds in C++, yet the sign bits differ and so do the
  // messages.
  a.set_min(std::numeric_limits<double>::quiet_NaN());
  b.set_min(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(Equals(a, b));
  a.set_min(0.0);
  b.set_min(-0.0);
  EXPECT_FALSE(Equals(a, b));
}

// ---------------------------------------------------------------------------------------------
// A whole formula

TEST(FormulaRoundTrip, JsonToBinaryToJson) {
  // if (health fraction of the target < 0.5) then damage * 2 + named "bonus" else max(1, random)
  // with every node kind on the way.
  const std::string text =
      R"({"if":{"condition":{"compare":{"left":{"value":{"healthFraction":{"unit":"TARGET_UNIT"}}},"op":"LESS_THAN",)"
      R"("right":{"value":{"constant":{"doubleValue":0.5}}}}},"values":{"expressions":[{"multiply":{"expressions":[)"
      R"({"value":{"damageAmount":{"multiplier":1}}},{"value":{"constant":{"int32Value":2}}}]}},)"
      R"({"namedExpression":{"name":"bonus"},"comment":"from the data file"},)"
      R"({"subtract":{"left":{"divide":{"left":{"tagCount":{"unit":"SOURCE_UNIT","tagName":"burning"}},)"
      R"("right":{"unitLevel":{}}}},"right":{"multiply":{}}}},)"
      R"({"exponent":{"base":{"mana":{}},"power":{"addExpressions":{"expressions":[{"value":{"shield":{}}}]}}}},)"
      R"({"modulo":{"left":{"behaviorStackCount":{"behavior":"rage"}},"right":{"unitAbilityCooldown":)"
      R"({"ability":"slam","useCooldownPeriod":false}}}}]},"elseValues":{"expressions":[{"logicOr":{"expressions":[)"
      R"({"logicNot":{"expression":{"compare":{"op":"EQUAL"}}}},{"logicAnd":{"expressions":[{"value":{"effectCriticalHit":{}}},)"
      R"({}]}}]}},{"value":{"random":{"int32Value":{"min":7,"max":3}}}},{"value":{"random":{"doubleValue":{"min":"NaN","max":-0}}}},)"
      R"({"value":{"upgradeLevel":{"dataUpgrade":"armor"}}},{"value":{"abilityLevel":{"ability":""}}},)"
      R"({"value":{"behaviorDuration":{"unit":9}}},{"value":{"healAmount":{"multiplier":1e-300}}},)"
      R"({"value":{"remainingPathDistance":{}}},{"value":{"behaviorElapsedTime":{"behavior":"\u00e9t\u00e9"}}}]}},)"
      R"("comment":"root"})";
  // The text is already in the form the writer produces: no spaces, camelCase names, members in
  // the writer's order. A new node has to follow that form, because the output is compared with
  // this text at the end.
  const auto formula = FromJson<VE::Expression>(text);
  const std::string bytes = ToBinary(formula);
  VE::Expression back;
  ASSERT_TRUE(ParseBinary(bytes, back));
  // The tree contains a NaN bound, so this equality also depends on doubles being compared by
  // their bits.
  EXPECT_TRUE(Equals(formula, back));
  EXPECT_EQ(Hash(formula), Hash(back));
  // The writer writes the same text, apart from escapes it need not use.
  std::string expected = text;
  // In a raw string the escapes stay as typed, so this is 13 characters to find and replace by
  // five UTF-8 bytes. If the text ever loses them, find returns npos and replace throws
  // std::out_of_range.
  const std::string_view escaped = R"(\u00e9t\u00e9)";
  expected.replace(expected.find(escaped), escaped.size(), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(ToJson(back), expected);
  // protoc reads the same tree from the bytes.
  const char* file = "vorn/engine/expression.proto";
  const char* type = "vorn.engine.proto.ValidatorExpressions.Expression";
  // The bytes go to protoc's text form and back. They match again only if protoc agrees on the
  // numbers, types and field order used here; hex keeps a failure readable.
  EXPECT_EQ(ToHex(ProtocEncode(file, type, ProtocDecode(file, type, bytes))), ToHex(bytes));
}

}  // namespace
}  // namespace VORN::Proto
