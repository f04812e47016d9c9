// The read-only field-path walk and the run-time choice of message types.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "proto/support/Binary.h"
#include "proto/support/FieldPath.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "proto/support/MessageTypes.h"
#include "vorn_test/layer.pb.h"

namespace VORN::Proto {
namespace {

using vorn::test::Record;

// Fills the record through ParseJson, so these tests also rely on the JSON reader. The check has
// to be an EXPECT: gtest's ASSERT macros return without a value, which a function returning Record
// does not allow. The member "nested" is left unset on purpose, because the tests below walk
// through it.
Record Sample() {
  Record r;
  const JsonResult result = ParseJson(
      R"({"baseUnit":"p","tagName":"t","scalars":{"i64":"-7","u64":"9","d":0.5,"f":1.5,"b":true,"by":"AP8=","e":"GREEN"},)"
      R"("numbers":[4,5],"names":["n0"],"children":[{"late":1},{"nested":{"late":2}}],)"
      R"("records":{"a":{"late":3}},"labels":{"-2":"minus"},"colors":{"c":"RED"},"flags":{"true":"8"},)"
      R"("weights":{"7":0.25},"counts":{"x":6},"Shape":"S"})",
      r);
  EXPECT_TRUE(result.ok()) << result.message;
  return r;
}

// Covers the three kinds of step: a field name in either spelling, a zero-based list index and a
// map key written as text. For example, children/1/nested/late takes the second child, enters its
// nested message and reads 2.
TEST(FieldPath, StepsByJsonNameOrSchemaName) {
  const Record r = Sample();
  const struct {
    std::vector<std::string> steps;
    ScalarValue::Type type;
    // Enums appear by number (GREEN as 2) and booleans as 1 or 0. The bytes value "AP8=" is built
    // with an explicit length of 2, because a plain literal would end at its leading NUL.
    std::string expected;  // the value as text
  } cases[] = {
      {{"baseUnit"}, ScalarValue::Type::String, "p"},
      {{"parent"}, ScalarValue::Type::String, "p"},
      {{"tag_name"}, ScalarValue::Type::String, "t"},
      {{"tagName"}, ScalarValue::Type::String, "t"},
      {{"Shape"}, ScalarValue::Type::String, "S"},
      {{"scalars", "i64"}, ScalarValue::Type::Int, "-7"},
      {{"scalars", "u64"}, ScalarValue::Type::UInt, "9"},
      {{"scalars", "d"}, ScalarValue::Type::Double, "0.5"},
      {{"scalars", "f"}, ScalarValue::Type::Double, "1.5"},
      {{"scalars", "b"}, ScalarValue::Type::Bool, "1"},
      {{"scalars", "e"}, ScalarValue::Type::Enum, "2"},
      {{"scalars", "by"}, ScalarValue::Type::Bytes, std::string("\0\xff", 2)},
      {{"numbers", "1"}, ScalarValue::Type::Int, "5"},
      {{"names", "0"}, ScalarValue::Type::String, "n0"},
      {{"children", "1", "nested", "late"}, ScalarValue::Type::Int, "2"},
      {{"records", "a", "late"}, ScalarValue::Type::Int, "3"},
      {{"labels", "-2"}, ScalarValue::Type::String, "minus"},
      {{"colors", "c"}, ScalarValue::Type::Enum, "1"},
      {{"flags", "true"}, ScalarValue::Type::Int, "8"},
      {{"weights", "7"}, ScalarValue::Type::Double, "0.25"},
      {{"counts", "x"}, ScalarValue::Type::Int, "6"},
      {{"deprecated_counts", "x"}, ScalarValue::Type::Int, "6"},
      // Through absent messages: defaults, and nothing is created.
      {{"nested", "scalars", "i64"}, ScalarValue::Type::Int, "0"},
      {{"children", "0", "leaf", "s"}, ScalarValue::Type::String, ""},
  };
  // Serialized before the first walk, so that the comparison after the loop covers all cases
  // together.
  const std::string before = ToBinary(r);
  for (const auto& c : cases) {
    const FieldPathResult walked = WalkFieldPath(r, c.steps);
    // Must be an ASSERT: after a failed walk the target describes no value, and reading it below
    // would only add misleading failures.
    ASSERT_TRUE(walked.ok()) << c.steps[0] << " failed at step " << walked.failedStep;
    ASSERT_EQ(walked.target.kind, PathTargetKind::Value) << c.steps[0];
    const ScalarValue v = ReadScalar(walked.target);
    EXPECT_EQ(v.type, c.type) << c.steps[0];
    std::string text;
    switch (v.type) {
      case ScalarValue::Type::Int:
      case ScalarValue::Type::Enum: text = std::to_string(v.intValue); break;
      case ScalarValue::Type::UInt: text = std::to_string(v.uintValue); break;
      case ScalarValue::Type::Bool: text = v.boolValue ? "1" : "0"; break;
      // Strings and bytes both arrive in the text member. Doubles also come through here, but
      // their text is ignored below.
      default: text = std::string(v.text); break;
    }
    // Doubles are compared as numbers because std::to_string(0.5) gives "0.500000", which would
    // not match "0.5". Exact equality is fine here, since 0.5, 1.5 and 0.25 have exact binary
    // forms.
    if (v.type == ScalarValue::Type::Double) {
      EXPECT_EQ(v.doubleValue, std::stod(c.expected)) << c.steps[0];
    } else {
      EXPECT_EQ(text, c.expected) << c.steps[0];
    }
  }
  // A present but empty submessage still writes its tag, so even a message created in passing
  // would change these bytes.
  EXPECT_EQ(ToBinary(r), before) << "the walk never changes the message";
  EXPECT_FALSE(r.has_nested());
}

TEST(FieldPath, ReportsWhatItReached) {
  const Record r = Sample();
  EXPECT_EQ(WalkFieldPath(r, {}).target.kind, PathTargetKind::Object);
  // The target points at the caller's own message and not at a copy, so a result is usable only as
  // long as that message lives.
  EXPECT_EQ(WalkFieldPath(r, {}).target.message, &r);
  EXPECT_EQ(WalkFieldPath(r, {"scalars"}).target.kind, PathTargetKind::Object);
  EXPECT_EQ(WalkFieldPath(r, {"children", "0"}).target.kind, PathTargetKind::Object);
  const FieldPathResult list = WalkFieldPath(r, {"numbers"});
  EXPECT_EQ(list.target.kind, PathTargetKind::List);
  EXPECT_EQ(list.target.field->name(), "numbers");
  EXPECT_EQ(WalkFieldPath(r, {"records"}).target.kind, PathTargetKind::Map);
  // A key after a map leads straight to the value's message; the entry that holds key and value is
  // not a stop of its own.
  EXPECT_EQ(WalkFieldPath(r, {"records", "a"}).target.kind, PathTargetKind::Object);
  const FieldPathResult element = WalkFieldPath(r, {"numbers", "0"});
  EXPECT_EQ(element.target.index, 0);
  // Reading a target that is a whole list gives type None instead of failing, so callers can test
  // the type.
  EXPECT_EQ(ReadScalar(list.target).type, ScalarValue::Type::None);
}

// failedStep is the zero-based position of the first step that leads nowhere. In scalars/i64/x the
// first two steps succeed and the third asks for something inside a number, which gives 2. An
// absent map key fails, unlike an absent message, which reads as defaults.
TEST(FieldPath, StepsThatCannotBeFollowed) {
  const Record r = Sample();
  const struct {
    std::vector<std::string> steps;
    int failedStep;
  } cases[] = {
      {{"nothing"}, 0},
      {{"TagName"}, 0},
      {{"deprecatedCounts"}, 0},
      {{"scalars", "zz"}, 1},
      {{"numbers", "2"}, 1},
      {{"numbers", "-1"}, 1},
      {{"numbers", "x"}, 1},
      {{"numbers", "+1"}, 1},
      {{"records", "b"}, 1},
      {{"labels", "x"}, 1},
      {{"flags", "false"}, 1},
      {{"weights", "-7"}, 1},
      {{"tagName", "x"}, 1},
      {{"scalars", "i64", "x"}, 2},
  };
  // The list holds two elements, so index "2" is just past the end. Signs are refused in an index
  // even where the number would fit, as "+1" shows, and "-7" is no key for the unsigned weights
  // map.
  for (const auto& c : cases) {
    EXPECT_EQ(WalkFieldPath(r, c.steps).failedStep, c.failedStep) << c.steps.back();
  }
}

// With FieldNames::Schema the JSON spellings stop working: "counts" fails at step 0 because the
// schema calls that field deprecated_counts.
TEST(FieldPath, SchemaNamesOnly) {
  const Record r = Sample();
  EXPECT_TRUE(WalkFieldPath(r, {"parent"}, FieldNames::Schema).ok());
  EXPECT_TRUE(WalkFieldPath(r, {"tag_name"}, FieldNames::Schema).ok());
  EXPECT_EQ(WalkFieldPath(r, {"baseUnit"}, FieldNames::Schema).failedStep, 0);
  EXPECT_EQ(WalkFieldPath(r, {"tagName"}, FieldNames::Schema).failedStep, 0);
  EXPECT_EQ(WalkFieldPath(r, {"counts"}, FieldNames::Schema).failedStep, 0);
}

// ---------------------------------------------------------------------------------------------
// Run-time types

TEST(MessageTypes, EverySchemaFileIsRegisteredAndItsTypesAreFoundByName) {
  // This program names no schema message, yet every file under proto/vorn is in the pool.
  const std::filesystem::path root(VORN_PROTO_ROOT);
  int files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root / "vorn")) {
    if (item.path().extension() != ".proto") continue;
    ++files;
    // The pool knows files by their path relative to the proto root with forward slashes;
    // generic_string yields that form on Windows as well.
    const std::string name = std::filesystem::relative(item.path(), root).generic_string();
    // The generated pool finds only files whose generated code is linked into this program, so a
    // null here means the schema file did not make it into the build.
    const google::protobuf::FileDescriptor* file = google::protobuf::DescriptorPool::generated_pool()->FindFileByName(name);
    ASSERT_NE(file, nullptr) << name;
    // Visits top-level types only; the next test looks up a nested type by its dotted name.
    for (int i = 0; i < file->message_type_count(); ++i) {
      const google::protobuf::Descriptor* type = file->message_type(i);
      EXPECT_EQ(FindMessageType(type->full_name()), type);
      const std::unique_ptr<Message> message = NewMessage(type->full_name());
      ASSERT_NE(message, nullptr) << type->full_name();
      EXPECT_EQ(message->GetDescriptor(), type);
      // Also requires that no top-level type has a plain field without presence, since the writer
      // would print its default even in a new message.
      EXPECT_EQ(ToJson(*message), "{}") << type->full_name();
    }
  }
  // Without this check, a wrong root with no schema files in it would let the test pass with
  // nothing examined.
  EXPECT_GT(files, 0);
  EXPECT_EQ(FindMessageType("vorn.engine.proto.NoSuchType"), nullptr);
  EXPECT_EQ(NewMessage("vorn.engine.proto.NoSuchType"), nullptr);
}

TEST(MessageTypes, ParsesATypeChosenAtRunTime) {
  std::unique_ptr<Message> formula = NewMessage("vorn.engine.proto.ValidatorExpressions.Expression");
  ASSERT_NE(formula, nullptr);
  ASSERT_TRUE(ParseJson(R"({"add":{"expressions":[{"value":{"constant":{"int32Value":2}}}]},"comment":"c"})", *formula).ok());
  // Creates the second message from the first one's descriptor instead of its name, so both are
  // sure to have the same type.
  std::unique_ptr<Message> copy = NewMessage(formula->GetDescriptor());
  ASSERT_TRUE(ParseBinary(ToBinary(*formula), *copy));
  EXPECT_TRUE(Equals(*formula, *copy));
  EXPECT_EQ(ToJson(*copy), R"({"add":{"expressions":[{"value":{"constant":{"int32Value":2}}}]},"comment":"c"})");
}

}  // namespace
}  // namespace VORN::Proto
