// JSON form and merge of the user-data schema through the support layer.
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

TEST(UserDataJson, ExamplesRoundTrip) {
  ExpectJsonRoundTrip(MakeUserDataType());
  ExpectJsonRoundTrip(MakeUserDataValue());
}

TEST(UserDataJson, FirstEnumValueIsWrittenByName) {
  pb::UserDataObjectType::Property::PropertyType number;
  // NUMBER has the number 0. Unless it were written, the output would be {}, the same as for a
  // type with nothing chosen.
  number.set_primitive_type(pb::UserDataObjectType::Property::NUMBER);
  EXPECT_EQ(VORN::Proto::ToJson(number), R"({"primitiveType":"NUMBER"})");
  EXPECT_EQ(VORN::Proto::ToJson(pb::UserDataObjectType::Property::PropertyType()), "{}");
}

TEST(UserDataJson, ValueTextForm) {
  pb::UserDataValue value;
  // The adjacent raw strings form one JSON document. The ParseJson result converts to true on
  // success, and its error field gives the kind of failure.
  ASSERT_TRUE(VORN::Proto::ParseJson(
      R"({"instances":{"default":{"object":{"userDataType":"Tower","value":{"properties":[)"
      R"({"name":"hp","value":{"number":{"value":5}}},)"
      R"({"name":"tags","value":{"listOfStrings":{"items":[{"value":"a"},{"referencingUserDataValue":"default"}]}}},)"
      R"({"name":"next","value":{"referencingUserDataValue":"Tower.instance.Fast"}}]}}}}})",
      value));
  ASSERT_EQ(value.instances_size(), 1);
  // The instances object is stored as a list of key and value entries, so entries are reached by
  // position and not by name.
  const auto& properties = value.instances(0).value().object().value().properties();
  ASSERT_EQ(properties.size(), 3);
  EXPECT_EQ(properties[0].value().number().value(), 5);
  // The second item holds a reference where the first holds a value, so one list can mix both
  // forms.
  EXPECT_EQ(properties[1].value().list_of_strings().items(1).referencing_user_data_value(), "default");
  EXPECT_EQ(properties[2].value().referencing_user_data_value(), "Tower.instance.Fast");

  pb::UserDataInstance both;
  // Two empty objects still choose two members of the oneof. The text is valid JSON, so the error
  // is of the schema kind and not a syntax error.
  EXPECT_EQ(VORN::Proto::ParseJson(R"({"number":{},"string":{}})", both).error, JsonError::Schema);
  pb::UserDataObjectType::Property::PropertyType unknown;
  EXPECT_EQ(VORN::Proto::ParseJson(R"({"primitiveType":"LIST_OF_COLORS"})", unknown).error, JsonError::Schema);
}

// Modules merge user data instance by instance: a later instance replaces an earlier one of the
// same name whole, in its place; new names follow.
TEST(UserDataJson, LaterModuleReplacesInstancesWhole) {
  // Here dependency is the earlier module and the merge target; level is the later one, whose
  // entries win.
  pb::UserDataValue dependency, level;
  ASSERT_TRUE(VORN::Proto::ParseJson(
      R"({"instances":{"default":{"object":{"userDataType":"T","value":{"properties":[{"name":"a"},{"name":"b"}]}}},)"
      R"("Slow":{"object":{"userDataType":"T"}}}})",
      dependency));
  ASSERT_TRUE(VORN::Proto::ParseJson(
      R"({"instances":{"Fast":{"object":{"userDataType":"T"}},)"
      R"("default":{"object":{"userDataType":"T","value":{"properties":[{"name":"c"}]}}}}})",
      level));
  // The target holds default and Slow, the later module Fast and default. The replaced default
  // keeps position 0, Slow stays at 1, and only the new key Fast is appended, which gives three
  // entries and not four.
  VORN::Proto::Merge(dependency, level);
  ASSERT_EQ(dependency.instances_size(), 3);
  EXPECT_EQ(dependency.instances(0).key(), "default");
  EXPECT_EQ(dependency.instances(1).key(), "Slow");
  EXPECT_EQ(dependency.instances(2).key(), "Fast");
  const auto& properties = dependency.instances(0).value().object().value().properties();
  // A field-by-field merge would have left a, b and c. One property shows that the old value was
  // dropped before the new one was stored.
  ASSERT_EQ(properties.size(), 1);
  EXPECT_EQ(properties[0].name(), "c");
}

// Type definitions merge as messages: the later module's properties follow, duplicates kept.
TEST(UserDataJson, TypeDefinitionsAppendProperties) {
  pb::UserDataObjectType first, second;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"properties":[{"name":"hp"}],"comment":"old"})", first));
  // Properties form a plain list, not a map, so a repeated name is not matched: one entry plus two
  // gives hp, hp, mp. The comment is a single value and is replaced.
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"properties":[{"name":"hp"},{"name":"mp"}],"comment":"new"})", second));
  VORN::Proto::Merge(first, second);
  ASSERT_EQ(first.properties_size(), 3);
  EXPECT_EQ(first.properties(0).name(), "hp");
  EXPECT_EQ(first.properties(1).name(), "hp");
  EXPECT_EQ(first.properties(2).name(), "mp");
  EXPECT_EQ(first.comment(), "new");
}

}  // namespace
