// Binary form of the user-data schema, checked against protoc's reading of the schema file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;
const char* const kFile = "vorn/engine/user_data.proto";

TEST(UserDataSchema, ExamplesSetEveryFieldOfTheFile) {
  const auto type = MakeUserDataType();
  const auto value = MakeUserDataValue();
  // Any message of the schema file leads to its file descriptor. Both examples are needed, since
  // type definitions and values are separate messages.
  EXPECT_THAT(UnsetFields(pb::UserDataValue::descriptor()->file(), {&type, &value}), testing::IsEmpty());
}

TEST(UserDataSchema, ExamplesRoundTripThroughOurCodeAndProtoc) {
  const auto type = MakeUserDataType();
  const auto value = MakeUserDataValue();
  // The list type is spelled out because the two pointers have different types, from which a
  // common element type could not be deduced.
  for (const google::protobuf::Message* example : std::initializer_list<const google::protobuf::Message*>{&type, &value}) {
    // The loop runs the same check for both messages, so the trace says which one failed.
    SCOPED_TRACE(example->GetTypeName());
    ExpectProtocRoundTripMapsByKey(*example);
  }
}

// The first value of an enum is a choice like any other: selecting it is written.
TEST(UserDataSchema, FirstEnumValueIsASelectedChoice) {
  pb::UserDataObjectType::Property::PropertyType number;
  number.set_primitive_type(pb::UserDataObjectType::Property::NUMBER);
  // The expected bytes are the tag of field 1 and the value 0. Leaving them out, as is usual for a
  // zero without presence, would lose the choice.
  ExpectWrittenAsProtocWrites(kFile, "vorn.engine.proto.UserDataObjectType.Property.PropertyType", "primitive_type: NUMBER",
                              number.SerializeAsString(), "08 00");

  pb::UserDataObjectType::Property::PropertyType back;
  // Reading has to restore the choice too. A message with nothing set reports
  // PROPERTY_DATA_TYPE_NOT_SET, so the two states stay apart.
  ASSERT_TRUE(back.ParseFromString(FromHex("08 00")));
  EXPECT_EQ(back.property_data_type_case(), pb::UserDataObjectType::Property::PropertyType::kPrimitiveType);
  EXPECT_EQ(pb::UserDataObjectType::Property::PropertyType().property_data_type_case(),
            pb::UserDataObjectType::Property::PropertyType::PROPERTY_DATA_TYPE_NOT_SET);
}

// In-place types nest to any depth; every level comes back.
TEST(UserDataSchema, NestedInPlaceTypesKeepEveryLevel) {
  pb::UserDataObjectType root;
  // This pointer steps down the chain. Each round adds one property to the current type and moves
  // into that property's own custom type, which the mutable calls create.
  pb::UserDataObjectType* level = &root;
  for (int depth = 0; depth < 20; ++depth) {
    auto* property = level->add_properties();
    property->set_name("p" + std::to_string(depth));
    level = property->mutable_type()->mutable_custom_type();
  }
  // After 20 rounds level points below property p19, so this comment is the deepest content of the
  // message.
  level->set_comment("innermost");
  pb::UserDataObjectType back;
  ASSERT_TRUE(back.ParseFromString(root.SerializeAsString()));
  const pb::UserDataObjectType* walk = &back;
  for (int depth = 0; depth < 20; ++depth) {
    // A lost level must stop the test here, because the next line reads properties(0) and would
    // index an empty list.
    ASSERT_EQ(walk->properties_size(), 1);
    EXPECT_EQ(walk->properties(0).name(), "p" + std::to_string(depth));
    walk = &walk->properties(0).type().custom_type();
  }
  EXPECT_EQ(walk->comment(), "innermost");
}

// An instance map keeps its entries in the order read; "default" need not come first.
TEST(UserDataSchema, InstancesKeepTheirOrder) {
  pb::UserDataValue value;
  // The names are neither sorted nor led by "default", so a writer or reader that reorders the
  // entries fails the checks below.
  for (const char* name : {"Zed", "default", "Alpha"}) {
    auto* entry = value.add_instances();
    entry->set_key(name);
    entry->mutable_value()->mutable_object()->set_user_data_type("Tower");
  }
  pb::UserDataValue back;
  ASSERT_TRUE(back.ParseFromString(value.SerializeAsString()));
  ASSERT_EQ(back.instances_size(), 3);
  EXPECT_EQ(back.instances(0).key(), "Zed");
  EXPECT_EQ(back.instances(1).key(), "default");
  EXPECT_EQ(back.instances(2).key(), "Alpha");
}

// Unset values read as their defaults but stay distinguishable from set ones.
TEST(UserDataSchema, EmptyValuesReadAsDefaults) {
  pb::UserDataInstance number;
  // This call selects the number member without giving it a value, so it is written as an empty
  // message: tag 0a and length 00.
  number.mutable_number();
  pb::UserDataInstance back;
  ASSERT_TRUE(back.ParseFromString(number.SerializeAsString()));
  EXPECT_EQ(ToHex(number.SerializeAsString()), "0a 00");
  EXPECT_EQ(back.value_type_case(), pb::UserDataInstance::kNumber);
  // The choice survives the trip, yet the value inside is still absent. Code that must tell
  // "unset" from zero has to ask has_value(), since value() returns 0 either way.
  EXPECT_FALSE(back.number().has_value());
  EXPECT_EQ(back.number().value(), 0.0);
  EXPECT_EQ(pb::UserDataInstance().value_type_case(), pb::UserDataInstance::VALUE_TYPE_NOT_SET);

  pb::UserDataInstance::Object object;
  object.set_user_data_type("Tower");
  EXPECT_FALSE(object.has_value());
  // Reading an unset message field gives an empty default, so the call is valid without a check
  // and does not make the field present.
  EXPECT_EQ(object.value().properties_size(), 0);
}

}  // namespace
