// The validator catalog: ids and skipped definitions, the fields each kind keeps, reference
// resolution against the unit types and other validators, and the combine cycle report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Validators/ValidatorData.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Test::DataFromJson;
using Test::Errors;
using Test::LoadedCatalogs;

// The tests compare whole log lines, so the trailing space is part of the expected text.
const std::string kFailed = "Validator data validation failed. ";

// Culture order puts a before Ab before B, where plain byte order would put the capitals first.
// "Ab" has no kind and takes no id, so "B" gets 2 and no gap is left.
TEST(ValidatorData, IdsFollowCultureOrderAndSkipKindless) {
  Platform::CapturingLogSink log;
  ValidatorData validators;
  const pb::DataFile file = DataFromJson(R"({"validators": {
      "B": {"waveStarted": {}}, "a": {"effectCriticalHit": {}}, "Ab": {"negate": true}}})");
  validators.Load(file);
  EXPECT_EQ(Errors(log), std::vector<std::string>{"Validator Load Error: Invalid type <None> of <Ab>"});
  ASSERT_EQ(validators.Count(), 3);
  EXPECT_EQ(validators.GetValidatorId("a"), 1);
  EXPECT_EQ(validators.GetValidatorId("B"), 2);
  EXPECT_EQ(validators.GetValidator(2).Type(), ValidatorType::WaveStarted);
  EXPECT_EQ(validators.GetValidator(0).Type(), ValidatorType::None);
  // Slot 0 is a real record without a definition behind it, so code that walks all ids has to
  // expect a null Proto there.
  EXPECT_EQ(validators.GetValidator(0).Proto, nullptr);
  EXPECT_FALSE(validators.Exists("Ab"));

  // Drops the load error, so that the list checked below holds only what the three failed lookups
  // write.
  log.Clear();
  // A failed lookup by name gives 0 or null according to its return type, and logs one line for
  // each call, even when the same name is asked for twice.
  EXPECT_EQ(validators.GetValidatorId("Ab"), 0);
  EXPECT_EQ(validators.GetValidator("nope"), nullptr);
  EXPECT_EQ(validators.GetValidator<ValidatorWaveStarted>("nope"), nullptr);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Validator Data Error: Invalid name <Ab> to get validator.",
                                                    "Validator Data Error: Invalid name <nope> to get validator.",
                                                    "Validator Data Error: Invalid name <nope> to get validator."}));
  // The lookup by id gives a reference, whereas the one by name gives a pointer that may be null.
  EXPECT_EQ(validators.GetValidator<ValidatorEffectCriticalHit>(1).Name, "a");
}

TEST(ValidatorData, EmptyFileKeepsThePassingSlotZero) {
  ValidatorData validators;
  validators.Load(pb::DataFile());
  EXPECT_EQ(validators.Count(), 1);
  EXPECT_TRUE(validators.Validate({}));
  EXPECT_EQ(validators.GetValidator(0).Id, 0);
  // With Count() at 1 the only valid id is 0. A bad id throws, unlike a bad name, which is logged
  // and answered with null.
  EXPECT_THROW(validators.GetValidator(1), std::out_of_range);
}

// Puts several kinds side by side because the defaults differ by kind: the same "NONE" in the JSON
// is kept by some records and replaced in others. Merging the default handling of two kinds would
// change one of them.
TEST(ValidatorData, KindsKeepTheirFields) {
  const pb::DataFile file = DataFromJson(R"({"validators": {
      "Within": {"unitWithinRange": {"range": 2.5, "unitCountRange": {"min": 1, "max": 3},
                                     "searchFilter": {"enemy": "REQUIRED"}}},
      "Nearby": {"nearbyUnitHealth": {"valueType": "NONE", "healthValueRange": {"min": 0.25, "max": 0.75},
                                      "checkHealthUnitRange": {"max": 4}}},
      "Health": {"healthValue": {"valueType": "NONE", "whichUnit": "NONE"}},
      "Engaged": {"unitEngaged": {"whichUnit": "NONE"}},
      "Moving": {"unitIsMoving": {}},
      "Lane": {"locationIsLane": {"target": "NONE"}},
      "Stats": {"unitStats": {"air": "EXCLUDED"}},
      "Formula": {"expression": {"value": {"constant": {"int32Value": 4}}}}}})");
  ValidatorData validators;
  validators.Load(file);
  const auto& within = *validators.GetValidator<ValidatorUnitWithinRange>("Within");
  EXPECT_EQ(within.Range, FP(2.5));
  EXPECT_EQ(within.UnitCountRange, (RangeInterval<std::int32_t>{1, 3}));
  EXPECT_EQ(within.SearchFilter->enemy(), pb::SearchFilter::REQUIRED);
  const auto& nearby = *validators.GetValidator<ValidatorNearbyUnitHealth>("Nearby");
  // This kind turns NONE into ABSOLUTE, while the health validator below keeps NONE for the field
  // of the same name.
  EXPECT_EQ(nearby.ValueType, pb::Validator::ABSOLUTE);
  EXPECT_EQ(nearby.HealthValueRange, (RangeInterval<FP>{FP(0.25), FP(0.75)}));
  // Only max is given, so min reads as 0 and the range becomes 0 to 4.
  EXPECT_EQ(nearby.CheckHealthUnitRange, (RangeInterval<std::int32_t>{0, 4}));
  EXPECT_EQ(nearby.UnitCountRange, (RangeInterval<std::int32_t>{0, 0}));  // unset range
  const auto& health = *validators.GetValidator<ValidatorHealthValue>("Health");
  EXPECT_EQ(health.ValueType, pb::Validator::NONE);
  // For the unit the roles are reversed: the health validator replaces NONE with TARGET_UNIT,
  // whereas the engaged validator below keeps NONE.
  EXPECT_EQ(health.WhichUnit, pb::EffectUnitTarget::TARGET_UNIT);
  EXPECT_EQ(validators.GetValidator<ValidatorUnitEngaged>("Engaged")->WhichUnit, pb::EffectUnitTarget::NONE);
  EXPECT_EQ(validators.GetValidator<ValidatorUnitIsMoving>("Moving")->WhichUnit, pb::EffectUnitTarget::TARGET_UNIT);
  EXPECT_EQ(validators.GetValidator<ValidatorLocationIsLane>("Lane")->Target, pb::EffectTarget::TARGET_UNIT);
  EXPECT_EQ(validators.GetValidator<ValidatorUnitStats>("Stats")->Air, UnitFilterFlag::Excluded);
  const auto& formula = *validators.GetValidator<ValidatorExpression>("Formula");
  EXPECT_EQ(formula.Expression->value().constant().int32_value(), 4);
  // Compares addresses: the record points into the loaded file and holds no copy of the formula.
  // The file therefore has to outlive the catalog, which is why it is declared first.
  EXPECT_EQ(formula.Expression, &formula.Proto->expression());
}

TEST(ValidatorData, HealthValueTypeWithoutANameIsSkipped) {
  pb::DataFile file;
  auto* entry = file.add_validators();
  entry->set_key("Odd");
  // The number 7 is cast in, since the enum has no name for it. The log line prints the number for
  // the same reason, and the count of 1 shows that only slot 0 is left.
  entry->mutable_value()->mutable_health_value()->set_value_type(static_cast<pb::Validator::ValidatorValueType>(7));
  Platform::CapturingLogSink log;
  ValidatorData validators;
  validators.Load(file);
  EXPECT_EQ(validators.Count(), 1);
  EXPECT_EQ(Errors(log), std::vector<std::string>{"Validator Load Error: Unknown health value type <7>"});
}

// Validation fills in the ids behind the names and reports what it cannot resolve, but still
// returns true. An unknown unit is logged for the unit-type kind only; "Troop Ghost" ends with id
// 0 and no message.
TEST(ValidatorData, ValidateResolvesUnitTypesAndValidatorReferences) {
  LoadedCatalogs level(DataFromJson(R"({"units": {"Archer": {}}, "validators": {
      "Troop Known": {"troopAmount": {"unitTypeName": "Archer"}},
      "Troop Ghost": {"troopAmount": {"unitTypeName": "Ghost"}},
      "Type Known": {"unitType": {"unitTypeName": "Archer"}},
      "Type Ghost": {"unitType": {"unitTypeName": "Ghost"}},
      "Within": {"unitWithinRange": {"targetValidators": ["Troop Known", "Missing", "Troop Known"]}},
      "Empty Combine": {"combine": {}}}})"));
  // Created after the level is loaded, so the list holds only the lines written by Validate.
  Platform::CapturingLogSink log;
  EXPECT_TRUE(level.validators.Validate(level.set));
  // The lines follow id order, and the empty combine is reported a second time after all the
  // others. Both lines are expected, so the list must not be reduced to distinct messages.
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             kFailed + "Combine Validator <Empty Combine> does not have any element in the list.",
                             kFailed + "UnitType Validator <Type Ghost> has invalid unit type <Ghost>.",
                             "Validator Data Error: Invalid name <Missing> to get validator.",
                             kFailed + "Combine Validator <Empty Combine> does not have any element in the list.",
                         }));
  const std::int32_t archer = level.units.Get("Archer")->Id;
  const ValidatorData& v = level.validators;
  EXPECT_EQ(v.GetValidator<ValidatorTroopAmount>("Troop Known")->UnitRef, DataReference("Archer", archer));
  // An unresolved reference keeps the name it was given and gets id 0, so later messages can still
  // say what was asked for.
  EXPECT_EQ(v.GetValidator<ValidatorTroopAmount>("Troop Ghost")->UnitRef, DataReference("Ghost", 0));
  EXPECT_EQ(v.GetValidator<ValidatorUnitType>("Type Known")->UnitRef, DataReference("Archer", archer));
  EXPECT_EQ(v.GetValidator<ValidatorUnitType>("Type Ghost")->UnitRef.Id(), 0);
  const std::int32_t known = v.GetValidatorId("Troop Known");
  // The list keeps its length, order and duplicates; "Missing" holds its place with id 0 instead
  // of being removed.
  EXPECT_EQ(v.GetValidator<ValidatorUnitWithinRange>("Within")->TargetValidatorRefList,
            (std::vector<DataReference>{{"Troop Known", known}, {"Missing", 0}, {"Troop Known", known}}));
  EXPECT_TRUE(v.GetValidator<ValidatorCombine>("Empty Combine")->ValidatorRefList.empty());
}

// One set of definitions with the cycle lines it should log. The validators member is the inside
// of a JSON object without its braces, which the loop adds.
struct CycleCase {
  const char* validators;
  std::vector<std::string> cycleLines;  // after the common prefix
};

TEST(ValidatorData, CombineCyclesAreReportedOnly) {
  // The first case is a diamond: D is reached through both B and C, which is no cycle, so a check
  // that only marks visited nodes would report it wrongly. In the last case A leads into the loop
  // of B and C without being part of it, so the walk from A also names B, and B's line appears
  // twice.
  const std::vector<CycleCase> cases = {
      {R"("A": {"combine": {"validatorList": ["B", "C"]}}, "B": {"combine": {"validatorList": ["D"]}},
          "C": {"combine": {"validatorList": ["D"]}}, "D": {"combine": {"validatorList": ["E"]}},
          "E": {"waveStarted": {}})",
       {}},
      {R"("A": {"combine": {"validatorList": ["B"]}}, "B": {"combine": {"validatorList": ["A"]}})",
       {"Combine Validator <A> has circular dependencies. A->B->A", "Combine Validator <B> has circular dependencies. B->A->B"}},
      {R"("A": {"combine": {"validatorList": ["A"]}})", {"Combine Validator <A> has circular dependencies. A->A"}},
      {R"("A": {"combine": {"operation": "OR", "validatorList": ["B"]}}, "B": {"combine": {"validatorList": ["C"]}},
          "C": {"combine": {"validatorList": ["B"]}})",
       {"Combine Validator <B> has circular dependencies. B->C->B",
        "Combine Validator <B> has circular dependencies. B->C->B",
        "Combine Validator <C> has circular dependencies. C->B->C"}},
  };
  for (const CycleCase& c : cases) {
    LoadedCatalogs level(DataFromJson(std::string(R"({"validators": {)") + c.validators + "}}"));
    Platform::CapturingLogSink log;
    // Cycles leave the result true, so code that evaluates combines cannot take a passed
    // validation as proof that there are none.
    EXPECT_TRUE(level.validators.Validate(level.set)) << c.validators;
    std::vector<std::string> expected;
    for (const std::string& line : c.cycleLines) expected.push_back(kFailed + line);
    EXPECT_EQ(Errors(log), expected) << c.validators;
  }
  LoadedCatalogs level(DataFromJson(R"({"validators": {"A": {"combine": {"operation": "OR", "validatorList": ["A", "B"]}},
                                        "B": {"waveStarted": {}}}})"));
  level.validators.Validate(level.set);
  const auto& a = *level.validators.GetValidator<ValidatorCombine>("A");
  EXPECT_EQ(a.Operation, pb::Validator::Combine::OR);
  // A combine that names itself still gets its references resolved, its own id 1 included:
  // reporting the cycle does not cut the link.
  EXPECT_EQ(a.ValidatorRefList, (std::vector<DataReference>{{"A", 1}, {"B", 2}}));
}

// Many definitions naming one another deeply: the walk stays linear in the chain, and a very
// long list of references to one name resolves every entry.
TEST(ValidatorData, LongChainsAndRepeatedNames) {
  // Builds C0 -> C1 -> ... -> C300, where C300 is a plain validator that ends the chain, and
  // "Many", which lists C300 10,000 times.
  std::string json = R"({"validators": {)";
  for (int i = 0; i < 300; ++i) {
    json += "\"C" + std::to_string(i) + "\": {\"combine\": {\"validatorList\": [\"C" + std::to_string(i + 1) + "\"]}},";
  }
  json += R"("C300": {"waveStarted": {}}, "Many": {"combine": {"validatorList": [)";
  // The comma goes in front of each entry but the first, as JSON allows none after the last.
  for (int i = 0; i < 10000; ++i) json += std::string(i ? "," : "") + "\"C300\"";
  json += "]}}}}";
  LoadedCatalogs level(DataFromJson(json));
  Platform::CapturingLogSink log;
  EXPECT_TRUE(level.validators.Validate(level.set));
  // Neither 300 links in a row nor 10,000 entries in one list may trigger the "reaches too many
  // validators" line, which sets a lower bound for the limit of the cycle check.
  EXPECT_TRUE(Errors(log).empty());
  const auto& many = *level.validators.GetValidator<ValidatorCombine>("Many");
  ASSERT_EQ(many.ValidatorRefList.size(), 10000u);
  EXPECT_EQ(many.ValidatorRefList.back().Id(), level.validators.GetValidatorId("C300"));
}

// Layers of diamonds make the number of walk paths grow as 2^layers: the check gives up on a root
// after a bounded walk, with one line, instead of hanging the load.
TEST(ValidatorData, CycleCheckOfManyPathsIsBounded) {
  // Each step offers two ways on, so from L0 there are 2^40 paths, about 1.1 * 10^12, down to the
  // last layer, although the graph has only 82 validators.
  constexpr int kLayers = 40;
  std::string json = R"({"validators": {)";
  for (int i = 0; i < kLayers; ++i) {
    const std::string next = std::to_string(i + 1);
    for (const char* side : {"L", "R"}) {
      // Both sides of a layer list both sides of the next one: L0 and R0 each name L1 and R1.
      json += "\"" + std::string(side) + std::to_string(i) + "\": {\"combine\": {\"validatorList\": [\"L" + next +
              "\", \"R" + next + "\"]}},";
    }
  }
  // The last layer holds plain validators, so the graph ends there and has no cycle.
  json += "\"L" + std::to_string(kLayers) + "\": {\"waveStarted\": {}}, \"R" + std::to_string(kLayers) +
          "\": {\"waveStarted\": {}}}}";
  LoadedCatalogs level(DataFromJson(json));
  Platform::CapturingLogSink log;
  EXPECT_TRUE(level.validators.Validate(level.set));
  const std::vector<std::string> errors = Errors(log);
  ASSERT_FALSE(errors.empty());
  // L0 comes first in name order, so its line is the first. How many other roots give up depends
  // on the limit, so only this line is fixed.
  EXPECT_EQ(errors.front(), kFailed + "Combine Validator <L0> reaches too many validators to be checked for circular dependencies.");
  // The trailing space in the search text matters: a cycle line goes on with the path after
  // "dependencies. ", while the give-up line ends at the full stop and must not match.
  for (const std::string& line : errors) EXPECT_EQ(line.find("circular dependencies. "), std::string::npos) << line;
}

}  // namespace
}  // namespace VORN::Engine::Data
