// The formula schema vorn/engine/expression.proto: its descriptor against the field table, and
// its byte forms, with protoc as the outside oracle.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include "tests/proto/ProtocTesting.h"
#include "vorn/engine/expression.pb.h"

namespace VORN::Proto {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using Test::ExpectWrittenAsProtocWrites;
using Test::FromHex;
using Test::Parsed;
using Test::ProtocBytesCase;
using Test::ProtocOracle;
using Test::ToHex;
using VE = vorn::engine::proto::ValidatorExpressions;

// The same path serves as the expected name of the file descriptor and as the schema handed to the
// protoc helper.
constexpr const char* kFile = "vorn/engine/expression.proto";

// The field table: one line per message, "Message: field=number:type[@oneof] ...".
// A type in brackets is repeated; a field without "@oneof" sits in dummy_oneof_for_<field>.
// Messages are listed in declaration order (nested ones right after their parent).
constexpr const char* kTable = R"(
RangeInt: min=1:int32 max=2:int32
RangeDouble: min=1:double max=2:double
BehaviorStackCountValue: unit=1:UnitLocation behavior=2:string
BehaviorElapsedTimeValue: unit=1:UnitLocation behavior=2:string
BehaviorDurationValue: unit=1:UnitLocation behavior=2:string
TagCount: unit=1:UnitLocation tag_name=2:string
HealthValue: unit=1:UnitLocation
MaxHealthValue: unit=1:UnitLocation
HealthFraction: unit=1:UnitLocation
ManaValue: unit=1:UnitLocation
MaxManaValue: unit=1:UnitLocation
ManaFraction: unit=1:UnitLocation
ShieldValue: unit=1:UnitLocation
MaxShieldValue: unit=1:UnitLocation
ShieldFraction: unit=1:UnitLocation
UnitLevel: unit=1:UnitLocation
UnitAbilityCooldown: unit=1:UnitLocation ability=2:string use_cooldown_period=3:bool
AbilityLevel: ability=1:string
DataUpgradeLevel: data_upgrade=1:string
ConstantValue: bool_value=1:bool@oneof_value_type int32_value=2:int32@oneof_value_type double_value=3:double@oneof_value_type
DamageAmountValue: multiplier=1:double
HealAmountValue: multiplier=1:double
RemainingPathDistanceValue: unit=1:UnitLocation
RandomValue: int32_value=1:RangeInt@oneof_value_type double_value=2:RangeDouble@oneof_value_type
EffectCriticalHitValue:
Value: constant=1:ConstantValue@oneof_value_type random=2:RandomValue@oneof_value_type damage_amount=3:DamageAmountValue@oneof_value_type heal_amount=4:HealAmountValue@oneof_value_type tag_count=5:TagCount@oneof_value_type unit_level=6:UnitLevel@oneof_value_type ability_level=7:AbilityLevel@oneof_value_type upgrade_level=8:DataUpgradeLevel@oneof_value_type remaining_path_distance=9:RemainingPathDistanceValue@oneof_value_type unit_ability_cooldown=10:UnitAbilityCooldown@oneof_value_type health=11:HealthValue@oneof_value_type max_health=12:MaxHealthValue@oneof_value_type health_fraction=13:HealthFraction@oneof_value_type mana=14:ManaValue@oneof_value_type max_mana=15:MaxManaValue@oneof_value_type mana_fraction=16:ManaFraction@oneof_value_type shield=17:ShieldValue@oneof_value_type max_shield=18:MaxShieldValue@oneof_value_type shield_fraction=19:ShieldFraction@oneof_value_type behavior_stack_count=21:BehaviorStackCountValue@oneof_value_type behavior_elapsed_time=22:BehaviorElapsedTimeValue@oneof_value_type behavior_duration=23:BehaviorDurationValue@oneof_value_type add_expressions=31:AddExpression@oneof_value_type effect_critical_hit=32:EffectCriticalHitValue@oneof_value_type
DivideExpression: left=1:Value right=2:Value
MultiplyExpression: expressions=1:[Expression]
SubtractExpression: left=1:ChildExpression right=2:ChildExpression
SubtractExpression.ChildExpression: value=1:Value@oneof_type divide=2:DivideExpression@oneof_type multiply=3:MultiplyExpression@oneof_type
AddExpression: expressions=1:[Expression]
CompareExpression: left=1:ChildExpression op=2:Operator right=3:ChildExpression
CompareExpression.ChildExpression: value=1:Value@oneof_type divide=2:DivideExpression@oneof_type multiply=3:MultiplyExpression@oneof_type subtract=4:SubtractExpression@oneof_type add=5:AddExpression@oneof_type
LogicNotExpression: expression=1:ChildExpression
LogicNotExpression.ChildExpression: value=1:Value@oneof_type divide=2:DivideExpression@oneof_type multiply=3:MultiplyExpression@oneof_type subtract=4:SubtractExpression@oneof_type add=5:AddExpression@oneof_type compare=6:CompareExpression@oneof_type
LogicAndExpression: expressions=1:[Expression]
LogicOrExpression: expressions=1:[Expression]
NamedExpression: name=1:string
ExponentExpression: base=1:Value power=2:Value
ModuloExpression: left=1:Value right=2:Value
IfExpression: condition=1:Condition values=2:AddExpression else_values=3:AddExpression
IfExpression.Condition: compare=1:CompareExpression@oneof_condition
Expression: value=1:Value@oneof_type divide=2:DivideExpression@oneof_type multiply=3:MultiplyExpression@oneof_type subtract=4:SubtractExpression@oneof_type add=5:AddExpression@oneof_type compare=6:CompareExpression@oneof_type logic_not=7:LogicNotExpression@oneof_type logic_and=8:LogicAndExpression@oneof_type logic_or=9:LogicOrExpression@oneof_type named_expression=11:NamedExpression@oneof_type exponent=12:ExponentExpression@oneof_type modulo=13:ModuloExpression@oneof_type if=14:IfExpression@oneof_type comment=3000:string
)";

// Message and enum types are reported by their short name, without parents, which is how the table
// writes them: `left=1:ChildExpression`. For a scalar both pointers are null and the proto
// keyword, such as "int32", is returned.
std::string TypeName(const FieldDescriptor* f) {
  if (f->message_type()) return f->message_type()->name();
  if (f->enum_type()) return f->enum_type()->name();
  return f->type_name();
}

TEST(ExpressionDescriptor, MatchesTheFieldTable) {
  const Descriptor* root = VE::descriptor();
  // The raw string opens with a line break, so the first line read is empty. The loop skips it
  // rather than looking up a message with no name.
  std::istringstream lines(kTable);
  std::vector<std::string> topLevel;
  std::map<std::string, std::vector<std::string>> nested;  // parent -> nested messages in order
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    // Field entries contain colons too, so the name ends at the first one on the line.
    const std::string path = line.substr(0, line.find(':'));
    SCOPED_TRACE(path);
    const Descriptor* message = root;
    std::istringstream parts(path);
    // The path is followed one level at a time from the root. For "IfExpression.Condition" the
    // loop finds IfExpression first and then Condition inside it. An unknown part ends the test,
    // since the next step would use a null descriptor.
    for (std::string part; std::getline(parts, part, '.');) {
      message = message->FindNestedTypeByName(part);
      ASSERT_NE(message, nullptr);
    }
    // Names are collected in table order so that the checks after the loop can compare order as
    // well as content. "SubtractExpression.ChildExpression" files "ChildExpression" under
    // "SubtractExpression".
    if (path.find('.') == std::string::npos) {
      topLevel.push_back(path);
    } else {
      nested[path.substr(0, path.find('.'))].push_back(path.substr(path.find('.') + 1));
    }
    // A message without fields, such as EffectCriticalHitValue, leaves nothing after the colon.
    // The inner loop then never runs, index stays 0, and the descriptor must have no fields
    // either.
    std::istringstream fields(line.substr(line.find(':') + 1));
    int index = 0;
    for (std::string entry; fields >> entry; ++index) {
      const std::string name = entry.substr(0, entry.find('='));
      // std::stoi stops at the first character that is not a digit, so "1:int32" gives 1 without
      // cutting off the type first.
      const int number = std::stoi(entry.substr(entry.find('=') + 1));
      std::string type = entry.substr(entry.find(':') + 1);
      std::string oneof = "dummy_oneof_for_" + name;
      // An explicit oneof overrides the default name. From "Value@oneof_type" the oneof is taken
      // first and the type shortened second; in the other order the part after "@" would already
      // be gone.
      if (type.find('@') != std::string::npos) {
        oneof = type.substr(type.find('@') + 1);
        type = type.substr(0, type.find('@'));
      }
      const bool repeated = type.front() == '[';
      // Dropping both brackets turns the 12 characters of "[Expression]" into the 10 of
      // "Expression".
      if (repeated) type = type.substr(1, type.size() - 2);
      // field(index) requires a valid index, so a table line with more entries than the message
      // has fields must stop here.
      ASSERT_LT(index, message->field_count());
      const FieldDescriptor* f = message->field(index);  // declaration order
      EXPECT_EQ(f->name(), name);
      EXPECT_EQ(f->number(), number) << name;
      EXPECT_EQ(TypeName(f), type) << name;
      EXPECT_EQ(f->is_repeated(), repeated) << name;
      // The JSON name has to be the one derived from the field name, tag_name becoming tagName.
      // The next check also rules out an explicit name that merely happens to match.
      EXPECT_EQ(f->json_name(), f->camelcase_name()) << name << ": no explicit JSON name";
      EXPECT_FALSE(f->has_json_name()) << name;
      // A list cannot be part of a oneof in protobuf, and an empty list is the same as none. Each
      // other field must sit in one, because that is what gives it presence.
      if (repeated) {
        EXPECT_EQ(f->containing_oneof(), nullptr) << name;
      } else {
        ASSERT_NE(f->containing_oneof(), nullptr) << name;
        EXPECT_EQ(f->containing_oneof()->name(), oneof) << name;
        // For a proto3 `optional` field the containing oneof is synthetic and
        // real_containing_oneof() returns null. Equality therefore means that the oneof is written
        // out in the schema.
        EXPECT_EQ(f->real_containing_oneof(), f->containing_oneof()) << name << ": no proto3 optional";
      }
    }
    // The check inside the loop catches table entries without a field. This one catches the
    // opposite, a field added to the schema but not to the table.
    EXPECT_EQ(index, message->field_count());
  }
  // The counts must agree before the names are compared, as the loop uses the descriptor's count
  // to index topLevel.
  ASSERT_EQ(root->nested_type_count(), static_cast<int>(topLevel.size()));
  for (int i = 0; i < root->nested_type_count(); ++i) EXPECT_EQ(root->nested_type(i)->name(), topLevel[static_cast<std::size_t>(i)]);
  for (int i = 0; i < root->nested_type_count(); ++i) {
    const Descriptor* m = root->nested_type(i);
    // For a message without nested types, operator[] creates an empty list, so the expected count
    // becomes 0 without a special case.
    const auto& expected = nested[m->name()];
    ASSERT_EQ(m->nested_type_count(), static_cast<int>(expected.size())) << m->name();
    for (int k = 0; k < m->nested_type_count(); ++k) EXPECT_EQ(m->nested_type(k)->name(), expected[static_cast<std::size_t>(k)]);
  }
  // The root is just a scope for the other messages. With no fields of its own, whatever it reads
  // from bytes is unknown to it.
  EXPECT_EQ(root->field_count(), 0);
  EXPECT_EQ(root->oneof_decl_count(), 0);
  // Oneofs in declaration order: Expression declares its kind before its comment.
  const Descriptor* expression = VE::Expression::descriptor();
  // Both indexes used below are valid only if there are exactly two oneofs, hence the assertion.
  ASSERT_EQ(expression->oneof_decl_count(), 2);
  EXPECT_EQ(expression->oneof_decl(0)->name(), "oneof_type");
  EXPECT_EQ(expression->oneof_decl(1)->name(), "dummy_oneof_for_comment");
}

TEST(ExpressionDescriptor, EnumsAndFile) {
  const auto* unit = VE::descriptor()->FindEnumTypeByName("UnitLocation");
  ASSERT_NE(unit, nullptr);
  // UnitLocation is the one enum declared directly in the root; Operator belongs to
  // CompareExpression and is looked up there.
  ASSERT_EQ(VE::descriptor()->enum_type_count(), 1);
  // The order matters for meaning: an absent unit reads as number 0, so CASTER_UNIT is what a
  // formula gets when it names no unit.
  const std::vector<std::pair<std::string, int>> units{{"CASTER_UNIT", 0}, {"SOURCE_UNIT", 1}, {"TARGET_UNIT", 2}};
  ASSERT_EQ(unit->value_count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(unit->value(i)->name(), units[static_cast<std::size_t>(i)].first);
    EXPECT_EQ(unit->value(i)->number(), units[static_cast<std::size_t>(i)].second);
  }
  const auto* op = VE::CompareExpression::descriptor()->FindEnumTypeByName("Operator");
  ASSERT_NE(op, nullptr);
  const char* ops[] = {"EQUAL", "NOT_EQUAL", "GREATER_THAN", "LESS_THAN", "GREATER_OR_EQUAL", "LESS_OR_EQUAL"};
  ASSERT_EQ(op->value_count(), 6);
  // The position in the array is the expected number, so GREATER_OR_EQUAL at index 4 must be 4.
  // Inserting a name in the middle would change the meaning of stored bytes.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(op->value(i)->name(), ops[i]);
    EXPECT_EQ(op->value(i)->number(), i);
  }

  const google::protobuf::FileDescriptor* file = VE::descriptor()->file();
  EXPECT_EQ(file->name(), kFile);
  EXPECT_EQ(file->package(), "vorn.engine.proto");
  EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3);
  EXPECT_EQ(file->dependency_count(), 0);
  ASSERT_EQ(file->message_type_count(), 1);
  // The options are compared in serialized form, so any file option beyond the C# namespace would
  // add bytes and fail the test.
  google::protobuf::FileDescriptorProto proto;
  file->CopyTo(&proto);
  google::protobuf::FileOptions onlyNamespace;
  onlyNamespace.set_csharp_namespace("VORN.Engine.Proto");
  EXPECT_EQ(proto.options().SerializeAsString(), onlyNamespace.SerializeAsString());
}

// ---------------------------------------------------------------------------------------------
// Byte forms

TEST(ExpressionBytes, ExamplesAgreeWithProtoc) {
  // Each row gives a message, its text form, a function that builds the same message with the
  // generated classes, and the expected bytes. The row with max -1 shows that a negative int32 is
  // widened to 64 bits first: after the tag 10 come ten bytes, nine ff and a final 01. Doubles are
  // stored low byte first, so 0.5 ends in e0 3f.
  const ProtocBytesCase cases[] = {
      {"RangeInt", "", [] { return VE::RangeInt().SerializeAsString(); }, ""},
      {"RangeInt", "min: 0", [] { VE::RangeInt m; m.set_min(0); return m.SerializeAsString(); }, "08 00"},
      {"RangeInt", "max: -1", [] { VE::RangeInt m; m.set_max(-1); return m.SerializeAsString(); }, "10 ff ff ff ff ff ff ff ff ff 01"},
      {"Value", "constant { }", [] { VE::Value m; m.mutable_constant(); return m.SerializeAsString(); }, "0a 00"},
      {"Value", "", [] { return VE::Value().SerializeAsString(); }, ""},
      {"Value", "effect_critical_hit { }", [] { VE::Value m; m.mutable_effect_critical_hit(); return m.SerializeAsString(); }, "82 02 00"},
      {"Value", "add_expressions { }", [] { VE::Value m; m.mutable_add_expressions(); return m.SerializeAsString(); }, "fa 01 00"},
      {"ConstantValue", "bool_value: false", [] { VE::ConstantValue m; m.set_bool_value(false); return m.SerializeAsString(); }, "08 00"},
      {"ConstantValue", "double_value: 0.5",
       [] { VE::ConstantValue m; m.set_double_value(0.5); return m.SerializeAsString(); }, "19 00 00 00 00 00 00 e0 3f"},
      {"RandomValue", "int32_value { min: 5 max: 5 }", [] {
         // Both calls return the same submessage; the second does not reset the min already
         // stored. The result is 0a 04 around 08 05 and 10 05.
         VE::RandomValue m;
         m.mutable_int32_value()->set_min(5);
         m.mutable_int32_value()->set_max(5);
         return m.SerializeAsString();
       }, "0a 04 08 05 10 05"},
      {"HealthValue", "", [] { return VE::HealthValue().SerializeAsString(); }, ""},
      {"HealthValue", "unit: CASTER_UNIT", [] { VE::HealthValue m; m.set_unit(VE::CASTER_UNIT); return m.SerializeAsString(); }, "08 00"},
      {"UnitAbilityCooldown", "use_cooldown_period: false",
       [] { VE::UnitAbilityCooldown m; m.set_use_cooldown_period(false); return m.SerializeAsString(); }, "18 00"},
      {"DamageAmountValue", "multiplier: 1",
       [] { VE::DamageAmountValue m; m.set_multiplier(1); return m.SerializeAsString(); }, "09 00 00 00 00 00 00 f0 3f"},
      {"EffectCriticalHitValue", "", [] { return VE::EffectCriticalHitValue().SerializeAsString(); }, ""},
      {"DivideExpression", "left { } right { }", [] {
         // The returned pointers are ignored on purpose, because the calls are made to mark the
         // operands as present. Without them the message would serialize to nothing.
         VE::DivideExpression m;
         m.mutable_left();
         m.mutable_right();
         return m.SerializeAsString();
       }, "0a 00 12 00"},
      {"NamedExpression", "name: \"\"", [] { VE::NamedExpression m; m.set_name(""); return m.SerializeAsString(); }, "0a 00"},
      {"CompareExpression", "op: EQUAL", [] { VE::CompareExpression m; m.set_op(VE::CompareExpression::EQUAL); return m.SerializeAsString(); }, "10 00"},
      {"SubtractExpression.ChildExpression", "value { }",
       [] { VE::SubtractExpression::ChildExpression m; m.mutable_value(); return m.SerializeAsString(); }, "0a 00"},
      {"IfExpression", "condition { } values { } else_values { }", [] {
         // Three empty submessages with numbers 1, 2 and 3 give the tags 0a, 12 and 1a, each
         // followed by length 0.
         VE::IfExpression m;
         m.mutable_condition();
         m.mutable_values();
         m.mutable_else_values();
         return m.SerializeAsString();
       }, "0a 00 12 00 1a 00"},
      {"Expression", "", [] { return VE::Expression().SerializeAsString(); }, ""},
      {"Expression", "comment: \"\"", [] { VE::Expression m; m.set_comment(""); return m.SerializeAsString(); }, "c2 bb 01 00"},
      {"Expression", "comment: \"c\" add { }", [] {
         // The comment is set first but written last, since the generated code writes known fields
         // by number and 5 comes before 3000. After the three tag bytes, 01 63 is the length and
         // the letter "c".
         VE::Expression m;
         m.set_comment("c");
         m.mutable_add();
         return m.SerializeAsString();
       }, "2a 00 c2 bb 01 01 63"},
  };
  ExpectWrittenAsProtocWrites(kFile, "vorn.engine.proto.ValidatorExpressions", cases);
  // The comment's tag is field 3000, length-delimited.
  EXPECT_EQ(ProtocOracle().DecodeRaw(FromHex("c2 bb 01 00")).output, "3000: \"\"\n");
}

// ---------------------------------------------------------------------------------------------
// Reading the wire form (the generated parser)

TEST(ExpressionWire, ChoicesAndUnknownNumbers) {
  // The last kind member read selects itself.
  EXPECT_EQ(Parsed<VE::Expression>(FromHex("2a 00 1a 00")).oneof_type_case(), VE::Expression::kMultiply);
  // Kind number 10 is unknown: no kind, and the bytes are kept.
  const auto ten = Parsed<VE::Expression>(FromHex("52 00"));
  // With no known kind the case stays unset, yet the message is not empty. Code that looks only at
  // the case would treat it like a blank expression, although serializing it gives the two bytes
  // back.
  EXPECT_EQ(ten.oneof_type_case(), VE::Expression::ONEOF_TYPE_NOT_SET);
  EXPECT_EQ(ToHex(ten.SerializeAsString()), "52 00");
  // The unknown field stands before the known one here. It must neither block the selection nor
  // keep its place: known fields are written first and 52 00 moves behind 2a 00.
  const auto withKind = Parsed<VE::Expression>(FromHex("52 00 2a 00"));
  EXPECT_EQ(withKind.oneof_type_case(), VE::Expression::kAdd);
  EXPECT_EQ(ToHex(withKind.SerializeAsString()), "2a 00 52 00");
  // Value number 20 is unassigned.
  const auto twenty = Parsed<VE::Value>(FromHex("a2 01 00"));
  // The tag a2 01 is the varint of 162, which is 20 * 8 + 2. Assigning number 20 in the schema
  // later would make such bytes select a member and break this expectation.
  EXPECT_EQ(twenty.oneof_value_type_case(), VE::Value::ONEOF_VALUE_TYPE_NOT_SET);
  EXPECT_EQ(ToHex(twenty.SerializeAsString()), "a2 01 00");
  // `add` (5) is no member of a subtraction operand: kept, never the operand's member.
  const auto operand = Parsed<VE::SubtractExpression::ChildExpression>(FromHex("2a 00"));
  // The same two bytes select the add in an Expression. Which numbers are known depends on the
  // message being read, so operand types must not be swapped for one another.
  EXPECT_EQ(operand.oneof_type_case(), VE::SubtractExpression::ChildExpression::ONEOF_TYPE_NOT_SET);
  EXPECT_EQ(ToHex(operand.SerializeAsString()), "2a 00");
  // The unknown `add` and the known value live side by side. Only known members compete for the
  // selection, so the value is chosen and the other bytes are kept behind it.
  const auto operandWithValue = Parsed<VE::SubtractExpression::ChildExpression>(FromHex("2a 00 0a 00"));
  EXPECT_EQ(operandWithValue.oneof_type_case(), VE::SubtractExpression::ChildExpression::kValue);
  EXPECT_EQ(ToHex(operandWithValue.SerializeAsString()), "0a 00 2a 00");
}

TEST(ExpressionWire, OpenEnumsKeepTheirNumbers) {
  // Proto3 enums are open: the parser stores a number that has no name instead of moving it to the
  // unknown fields. That is why has_unit() is true here, and why a switch over the unit must
  // expect numbers other than 0 to 2.
  const auto unit = Parsed<VE::HealthValue>(FromHex("08 07"));
  EXPECT_TRUE(unit.has_unit());
  EXPECT_EQ(static_cast<int>(unit.unit()), 7);
  EXPECT_EQ(ToHex(unit.SerializeAsString()), "08 07");
  const auto op = Parsed<VE::CompareExpression>(FromHex("10 09"));
  // The named operators run from 0 to 5, so 9 has no enumerator. The cast compares the plain
  // number, which has to reach the output unchanged.
  EXPECT_EQ(static_cast<int>(op.op()), 9);
  EXPECT_EQ(ToHex(op.SerializeAsString()), "10 09");
  // An absent op reads as EQUAL but is not written; a present EQUAL is.
  EXPECT_FALSE(VE::CompareExpression().has_op());
  EXPECT_EQ(VE::CompareExpression().op(), VE::CompareExpression::EQUAL);
}

TEST(ExpressionWire, AMessageFieldReadTwiceIsMerged) {
  // left = { value { constant { int32_value: 3 } } }, then left = { value { } }.
  const auto sub = Parsed<VE::SubtractExpression>(FromHex("0a 06 0a 04 0a 02 10 03 0a 02 0a 00"));
  // The first left nests lengths 6, 4 and 2 around 10 03, and the second is 0a 02 0a 00, an empty
  // value. Both select `value`, so the parser merges the second into the first and the constant
  // survives. If the last one simply replaced the first, left.value would be empty. Two different
  // members would not merge; there the later one wins.
  ASSERT_TRUE(sub.left().value().has_constant());
  EXPECT_EQ(sub.left().value().constant().int32_value(), 3);
}

TEST(ExpressionWire, ListsKeepOrderAndDuplicates) {
  VE::AddExpression add;
  // add_expressions() appends an element and returns a pointer that the list still owns. The
  // chained calls then select a member at each level down to the number.
  add.add_expressions()->mutable_value()->mutable_constant()->set_int32_value(1);
  add.add_expressions()->mutable_multiply();
  add.add_expressions()->mutable_value()->mutable_constant()->set_int32_value(1);
  const std::string bytes = add.SerializeAsString();
  // An outer entry is 0a 06 for the element, 0a 04 for its value, 0a 02 for the constant and 10 01
  // for the number. The middle one is 0a 02 around 1a 00, an empty multiply.
  EXPECT_EQ(ToHex(bytes), "0a 06 0a 04 0a 02 10 01 0a 02 1a 00 0a 06 0a 04 0a 02 10 01");
  const auto back = Parsed<VE::AddExpression>(bytes);
  // The size is asserted first because expressions(1) needs a valid index. Writing the list again
  // must give the same bytes, so both copies of the constant 1 are still there.
  ASSERT_EQ(back.expressions_size(), 3);
  EXPECT_EQ(back.expressions(1).oneof_type_case(), VE::Expression::kMultiply);
  EXPECT_EQ(back.SerializeAsString(), bytes);
}

TEST(ExpressionWire, TheRootCarriesOnlyUnknownFields) {
  EXPECT_EQ(VE().SerializeAsString(), "");
  // Numbers 1 and 2 are not declared in the root, so a varint and a one-letter string pass through
  // as unknown fields. Declaring a field with either number would change how these bytes are read.
  const auto root = Parsed<VE>(FromHex("08 01 12 01 61"));
  EXPECT_EQ(ToHex(root.SerializeAsString()), "08 01 12 01 61");
}

}  // namespace
}  // namespace VORN::Proto
