// Binary form of upgrade.proto (effect upgrades and data upgrades), checked against protoc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/ProtocTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(UpgradeSchema, ExamplesSetEveryFieldOfTheFile) {
  const Pb::Upgrade upgrade = FullUpgrade();
  const Pb::DataUpgrade dataUpgrade = FullDataUpgrade();
  EXPECT_THAT(UnsetFields(Pb::Upgrade::descriptor()->file(), {&upgrade, &dataUpgrade}), IsEmpty());
}

TEST(UpgradeSchema, ProtocReadsEveryFieldWeWrite) {
  ExpectProtocRoundTrip(FullUpgrade());
  ExpectProtocRoundTrip(FullDataUpgrade());
}

// path (3) is declared last but written between the gain (2) and the assigned value (4, 5).
TEST(UpgradeSchema, WriterEmitsFieldsInNumberOrder) {
  const Pb::DataUpgrade full = FullDataUpgrade();
  EXPECT_THAT(FieldNumbers(full.upgrades(1).SerializeAsString()), ElementsAre(1, 2, 3, 3, 3, 3, 3, 4));
  EXPECT_THAT(FieldNumbers(full.upgrades(2).SerializeAsString()), ElementsAre(1, 3, 3, 3, 5));
  EXPECT_THAT(FieldNumbers(FullUpgrade().effect_modifications(0).modification().SerializeAsString()),
              ElementsAre(1, 1, 2, 3));
}

TEST(UpgradeSchema, PresentDefaultsAreWritten) {
  EXPECT_EQ(ToHex(BytesFromText<Pb::DataUpgrade>("level: 0")), "08 00");
  EXPECT_EQ(ToHex(BytesFromText<Pb::DataFieldUpgrade>("value_gains_per_level: 0")), "15 00 00 00 00");
  EXPECT_EQ(ToHex(BytesFromText<Pb::DataFieldUpgrade>("string_value: \"\"")), "2a 00");
  EXPECT_EQ(ToHex(BytesFromText<Pb::Modification>("type: SET value { int32_value: 0 }")),
            "10 00 1a 02 10 00");
}

// Upgrade reserves the numbers 1 and 2: read from a stream they stay unknown fields and are
// written back unchanged.
TEST(UpgradeSchema, ReservedNumbersStayUnknownFields) {
  const std::string bytes = FromHex("0a 04 75 6e 69 74 10 01");  // 1: "unit", 2: 1
  Pb::Upgrade upgrade;
  ASSERT_TRUE(upgrade.ParseFromString(bytes));
  EXPECT_EQ(upgrade.effect_modifications_size(), 0);
  EXPECT_EQ(ToHex(upgrade.SerializeAsString()), ToHex(bytes));
  EXPECT_EQ(Pb::Upgrade::descriptor()->FindFieldByNumber(1), nullptr);
  EXPECT_TRUE(Pb::Upgrade::descriptor()->IsReservedName("unit"));
  EXPECT_TRUE(Pb::Upgrade::descriptor()->IsReservedName("ability"));
}

TEST(UpgradeSchema, UnknownEnumNumbersSurvive) {
  ExpectEnumNumberSurvives(Pb::Modification::default_instance(), "type", "10 02", 2);
  ExpectEnumNumberSurvives(Pb::DataFieldUpgrade::default_instance(), "value_type", "08 03", 3);
}

// One member of each real oneof: a later one, set or read, replaces an earlier one.
TEST(UpgradeSchema, OperandChoicesExcludeEachOther) {
  Pb::Modification::ModificationValue value;
  value.set_bool_value(true);
  value.set_int32_value(4);
  EXPECT_EQ(value.value_type_case(), Pb::Modification::ModificationValue::kInt32Value);
  EXPECT_FALSE(value.bool_value());
  ASSERT_TRUE(value.ParseFromString(FromHex("08 01 19 00 00 00 00 00 00 24 40")));  // true, then 10.0
  EXPECT_EQ(value.value_type_case(), Pb::Modification::ModificationValue::kDoubleValue);
  EXPECT_EQ(value.double_value(), 10.0);

  Pb::DataFieldUpgrade upgrade;
  upgrade.set_float_value(2.5f);
  upgrade.set_string_value("x");
  EXPECT_EQ(upgrade.assigned_value_type_case(), Pb::DataFieldUpgrade::kStringValue);
  ASSERT_TRUE(upgrade.ParseFromString(FromHex("2a 01 78 25 00 00 20 40")));  // "x", then 2.5f
  EXPECT_EQ(upgrade.assigned_value_type_case(), Pb::DataFieldUpgrade::kFloatValue);
  EXPECT_EQ(upgrade.float_value(), 2.5f);
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
