// upgrade.proto through the support layer: JSON form, oneofs, single-precision gains, merges.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/proto/SchemaJsonTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;

TEST(UpgradeJson, FullExamplesRoundTrip) {
  ExpectJsonRoundTrip(FullUpgrade());
  ExpectJsonRoundTrip(FullDataUpgrade());
}

// The gains are single precision: the JSON text reads back to the same float bits.
TEST(UpgradeJson, FloatValuesKeepTheirBits) {
  // The values are picked for rounding. 0.1f and 1/3 have no exact binary form, 16777217 is one
  // above 2^24 and is stored as 16777216, and 1.0e-45f becomes the smallest positive subnormal,
  // which too few digits or a flush to zero would lose.
  for (const float value : {0.1f, 1.0f / 3.0f, -2.5e-7f, 16777217.0f, 1.0e-45f}) {
    Pb::DataFieldUpgrade upgrade;
    upgrade.set_value_gains_per_level(value);
    upgrade.set_float_value(value);
    const auto read = FromJson<Pb::DataFieldUpgrade>(Proto::ToJson(upgrade));
    const float gain = read.value_gains_per_level();
    // This compares the stored bits of the gain. The Equals below also covers float_value, the
    // same number inside a oneof.
    EXPECT_EQ(std::memcmp(&value, &gain, sizeof value), 0) << Proto::ToJson(upgrade);
    EXPECT_TRUE(Proto::Equals(read, upgrade)) << Proto::ToJson(upgrade);
  }
}

TEST(UpgradeJson, ReservedNamesAreUnknownKeys) {
  // The keys unit and ability name no field, so their values are skipped whatever their shape,
  // here a string and a nested object. JSON output does not bring them back, unlike the binary
  // form, where unknown fields are kept.
  const auto upgrade = FromJson<Pb::Upgrade>(R"({"unit":"Archer","ability":{"x":[1]},"effectModifications":[{}]})");
  EXPECT_EQ(upgrade.effect_modifications_size(), 1);
  EXPECT_EQ(Proto::ToJson(upgrade), R"({"effectModifications":[{}]})");
}

TEST(UpgradeJson, OneMemberPerChoice) {
  ExpectSchemaError(Pb::Modification::ModificationValue::default_instance(), R"({"boolValue":true,"int32Value":1})",
                    "Multiple values specified for oneof value_type");
  ExpectSchemaError(Pb::DataFieldUpgrade::default_instance(), R"({"floatValue":1,"stringValue":"x"})",
                    "Multiple values specified for oneof assigned_value_type");
  // The enum has no value of this name, so the parse fails and does not fall back to a default
  // type.
  ExpectSchemaError(Pb::Modification::default_instance(), R"({"type":"MULTIPLY"})", "Invalid enum value: ");
}

// Upgrades of one name in several modules: the later one is merged into the earlier one.
TEST(UpgradeJson, LaterModuleMergedIntoEarlier) {
  auto dataUpgrade = FromJson<Pb::DataUpgrade>(R"({"level":2,"upgrades":[{"path":["a"]}]})");
  // The later level wins even as 0, because it is present, while the lists are joined: one upgrade
  // plus one gives two, the earlier module's first.
  Proto::Merge(dataUpgrade, FromJson<Pb::DataUpgrade>(R"({"level":0,"upgrades":[{"path":["b"]}]})"));
  EXPECT_TRUE(dataUpgrade.has_level());
  EXPECT_EQ(dataUpgrade.level(), 0);
  ASSERT_EQ(dataUpgrade.upgrades_size(), 2);
  EXPECT_THAT(dataUpgrade.upgrades(1).path(), ElementsAre("b"));

  auto modification = FromJson<Pb::Modification>(R"({"path":["damage"],"value":{"doubleValue":10}})");
  // path is a repeated field, so the later path is appended and does not replace the earlier one.
  // The value message is merged, but inside its oneof the int32 displaces the double.
  Proto::Merge(modification, FromJson<Pb::Modification>(R"({"path":["damage_amount"],"value":{"int32Value":3}})"));
  EXPECT_THAT(modification.path(), ElementsAre("damage", "damage_amount"));
  EXPECT_EQ(modification.value().value_type_case(), Pb::Modification::ModificationValue::kInt32Value);
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
