// validator.proto through the support layer: JSON form, the deprecated filters, the kind
// oneof, merges of validators of one name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/SchemaJsonTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;

TEST(ValidatorJson, EveryKindRoundTrips) {
  // A validator holds one kind at a time, so covering the whole oneof takes one message per kind.
  for (const auto& kind : AllValidatorKinds()) ExpectJsonRoundTrip(kind);
}

TEST(ValidatorJson, ExplicitNames) {
  // The last column is raw JSON in the field's own shape: an object for the filters, an array for
  // the validator list and a bare true for the flag.
  const ExplicitName cases[] = {
      {&Pb::Validator::UnitWithinRange::default_instance(), "deprecated_filter", "filter", R"({"enemy":true})"},
      {&Pb::Validator::NearbyUnitHealth::default_instance(), "deprecated_filter", "filter", R"({"ally":false})"},
      {&Pb::Validator::UnitWithinRange::default_instance(), "target_validators", "targetValidators", R"(["A"])"},
      {&Pb::Validator::LocationIsLane::default_instance(), "ignore_rally_disabled_lanes", "ignoreRallyDisabledLanes",
       "true"},
  };
  for (const auto& c : cases) ExpectExplicitName(c);
}

TEST(ValidatorJson, KindOneof) {
  // Kinds without fields are chosen by an empty object under their member's name.
  EXPECT_EQ(FromJson<Pb::Validator>(R"({"waveStarted":{}})").oneof_validator_type_case(), Pb::Validator::kWaveStarted);
  // The schema name is accepted on input, but the output uses the lowerCamelCase name, so text
  // read and written again need not be identical.
  EXPECT_EQ(Proto::ToJson(FromJson<Pb::Validator>(R"({"effect_critical_hit":{}})")), R"({"effectCriticalHit":{}})");
  // A null does not select a member, whereas an empty object would.
  EXPECT_EQ(FromJson<Pb::Validator>(R"({"combine":null})").oneof_validator_type_case(),
            Pb::Validator::ONEOF_VALIDATOR_TYPE_NOT_SET);
  ExpectSchemaError(Pb::Validator::default_instance(), R"({"combine":{},"unitType":{}})",
                    "Multiple values specified for oneof oneof_validator_type");
  // The unknown enum name lies one level down, inside the chosen kind, and still fails the whole
  // document.
  ExpectSchemaError(Pb::Validator::default_instance(), R"({"healthValue":{"valueType":"FRACTION"}})",
                    "Invalid enum value: ");
  // Enum fields also take numbers. The cast compares the stored number itself.
  EXPECT_EQ(static_cast<int>(FromJson<Pb::Validator>(R"({"combine":{"operation":5}})").combine().operation()), 5);
}

TEST(ValidatorJson, PresentFalseNegateIsWrittenAndCompared) {
  const auto negated = FromJson<Pb::Validator>(R"({"negate":false,"waveStarted":{}})");
  EXPECT_EQ(Proto::ToJson(negated), R"({"negate":false,"waveStarted":{}})");
  // Both validators would read negate() as false. They differ only in whether the field is
  // present, and equality respects that.
  EXPECT_FALSE(Proto::Equals(negated, FromJson<Pb::Validator>(R"({"waveStarted":{}})")));
}

// Validators of one name in several modules: the later one is merged into the earlier one.
TEST(ValidatorJson, LaterModuleMergedIntoEarlier) {
  auto combined = FromJson<Pb::Validator>(R"({"negate":true,"combine":{"operation":"OR","validatorList":["A","B"]}})");
  // The explicit false overrides true. Both sides choose combine, so the two are merged: the
  // operation OR is inherited, as the later module omits it, and the list grows from A, B to A, B,
  // C.
  Proto::Merge(combined, FromJson<Pb::Validator>(R"({"negate":false,"combine":{"validatorList":["C"]}})"));
  EXPECT_FALSE(combined.negate());
  EXPECT_EQ(combined.combine().operation(), Pb::Validator::Combine::OR);
  EXPECT_THAT(combined.combine().validator_list(), ElementsAre("A", "B", "C"));

  // Now the kind differs, so unitType replaces combine along with its operation and list. This
  // module does not mention negate, so the false from the previous merge stays.
  Proto::Merge(combined, FromJson<Pb::Validator>(R"({"comment":"x","unitType":{"unitTypeName":"Archer"}})"));
  EXPECT_EQ(combined.oneof_validator_type_case(), Pb::Validator::kUnitType);
  EXPECT_FALSE(combined.negate());
  EXPECT_EQ(combined.comment(), "x");
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
