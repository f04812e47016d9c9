// Blob layouts of validators and formulas: one record per validator id, kinds and formula nodes
// embedded by value with only the case's member filled, names turned into ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/ProtoBlobAsset/ValidatorBlob.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "tests/Engine/Data/BlobTesting.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::ProtoBlobAsset {
namespace {

namespace pb = vorn::engine::proto;
using Data::BlobSharedData;
using Test::AllZero;
using Test::DataFromJson;
using Test::LoadedCatalogs;
using VE = ValidatorExpressions;

// Runs the whole pipeline in its constructor: load the catalogs, validate, then build, so a test
// body only reads a finished blob. Names in the JSON that resolve to nothing do not stop the
// setup, and several tests depend on that to check what an unresolved name becomes in the blob.
struct BlobLevel : LoadedCatalogs {
  explicit BlobLevel(const std::string& json) : LoadedCatalogs(DataFromJson(json)) {
    // The build turns upgrade and formula names into ids through these two catalogs, so both are
    // loaded before BuildBlobData runs.
    upgrades.Load(file);
    expressions.Load(file);
    // The result is not checked, because some of the JSON below names validators that do not
    // exist, such as "Ghost".
    validators.Validate(set);
    // This holds addresses of members of this object, so a copied BlobLevel would still point into
    // the one it was copied from. The initialisers are positional and must follow the field order
    // of BlobSharedData.
    shared = BlobSharedData{&set, nullptr, &upgrades, &tags, &expressions};
    validators.BuildBlobData(shared);
  }
  const Validator& Item(const std::string& name) const {
    // The id is the index into Items. An unknown name gives id 0, so a misspelled name in a test
    // reads the all-zero slot 0 instead of failing here.
    return validators.GetBlobData()->BlobAssetReference().Value().Items[validators.GetValidatorId(name)];
  }
  const Platform::Ecs::BlobArray<Validator>& Items() const {
    return validators.GetBlobData()->BlobAssetReference().Value().Items;
  }

  Data::DataUpgradeData upgrades;
  // The one known tag has id 0, so 0 is a real tag here and cannot also mean "not found".
  // FormulaNodes expects -1 for an unknown tag.
  BlobSharedData::NameIds tags{{"Fire", 0}};
  Data::ExpressionData expressions;
  BlobSharedData shared;
};

// "Kindless" gets no slot, so the ids run Alive 1, Both 2, Near 3, Troops 4 in name order. The
// lists in the JSON mix known, unknown and repeated names to show that the blob keeps positions.
TEST(ValidatorBlob, OneEntryPerIdAndKindsEmbedded) {
  BlobLevel level(R"({"units": {"Archer": {}}, "validators": {
      "Alive": {"waveStarted": {}, "negate": true, "comment": "gate"},
      "Near": {"unitWithinRange": {"range": 2.5, "distanceCheckMode": "CHECK_CENTER_ONLY",
               "searchFilter": {"enemy": "REQUIRED", "primarySortKeys": {"key": "HEALTH_VALUE", "order": "HIGHEST_FIRST"}},
               "targetValidators": ["Alive", "Ghost", "Alive"]}},
      "Both": {"combine": {"operation": "OR", "validatorList": ["Near", "Alive"]}},
      "Troops": {"troopAmount": {"unitTypeName": "Archer", "amountRange": {"min": 2, "max": 5}}},
      "Kindless": {}}})");
  const auto& items = level.Items();
  ASSERT_EQ(items.Length(), 5);  // slot 0 and four accepted validators
  EXPECT_TRUE(AllZero(items[0]));

  const Validator& alive = level.Item("Alive");
  EXPECT_TRUE(alive.HasData);
  EXPECT_TRUE(alive.Negate);
  EXPECT_EQ(alive.OneofValidatorTypeCase, Validator::OneofValidatorType::WaveStarted);
  EXPECT_TRUE(alive.WaveStarted.HasData);
  // Two members of other kinds stand in for the rest: a reader must look at OneofValidatorTypeCase
  // first, since an unused member reads as plain zeros and not as an error.
  EXPECT_TRUE(AllZero(alive.UnitWithinRange));
  EXPECT_TRUE(AllZero(alive.Expression));
  EXPECT_EQ(alive.Comment.ToString(), "gate");

  const auto& near = level.Item("Near").UnitWithinRange;
  EXPECT_TRUE(near.HasData);
  EXPECT_EQ(near.Range, 2.5);
  // Embedded sub-records have no pointer that could be null, so HasData is what tells an absent
  // range or filter from one whose values are zero.
  EXPECT_FALSE(near.UnitCountRange.HasData);
  EXPECT_FALSE(near.DeprecatedFilter.HasData);
  EXPECT_EQ(near.DistanceCheckMode, pb::CHECK_CENTER_ONLY);
  EXPECT_TRUE(near.SearchFilter.HasData);
  EXPECT_EQ(near.SearchFilter.Enemy, pb::SearchFilter::REQUIRED);
  EXPECT_TRUE(near.SearchFilter.PrimarySortKeys.HasData);
  EXPECT_EQ(near.SearchFilter.PrimarySortKeys.Key, pb::SearchFilter::HEALTH_VALUE);
  EXPECT_EQ(near.SearchFilter.PrimarySortKeys.Order, pb::SearchFilter::HIGHEST_FIRST);
  EXPECT_FALSE(near.SearchFilter.SecondarySortKeys.HasData);
  const std::int32_t aliveId = level.validators.GetValidatorId("Alive");
  // The unknown "Ghost" stays in the list as 0 and the repeated "Alive" is kept: with Alive at id
  // 1 the list is {1, 0, 1}. Dropping either would shift the later entries.
  EXPECT_EQ(std::vector<std::int32_t>(near.TargetValidators.begin(), near.TargetValidators.end()),
            (std::vector<std::int32_t>{aliveId, 0, aliveId}));

  const auto& both = level.Item("Both").Combine;
  EXPECT_EQ(both.Operation, pb::Validator::Combine::OR);
  // The order is that of the JSON, not of the ids: Near (3) comes before Alive (1).
  EXPECT_EQ(std::vector<std::int32_t>(both.ValidatorList.begin(), both.ValidatorList.end()),
            (std::vector<std::int32_t>{level.validators.GetValidatorId("Near"), aliveId}));

  const auto& troops = level.Item("Troops").TroopAmount;
  // Despite its name, the field holds the id of the unit type, not text.
  EXPECT_EQ(troops.UnitTypeName, level.units.Get("Archer")->Id);
  EXPECT_TRUE(troops.AmountRange.HasData);
  EXPECT_EQ(troops.AmountRange.Max, 5);
}

// Each of the nine operands of the outer add covers one node shape or lookup result. The checks
// address them by index, so a new operand belongs at the end of the JSON list, together with the
// expected length.
TEST(ValidatorBlob, FormulaNodes) {
  BlobLevel level(R"({"abilities": {"Blink": {"level": 3}}, "validators": {"F": {"expression": {"add": {"expressions": [
      {"add": {}},
      {"divide": {"right": {"constant": {"doubleValue": 0.5}}}},
      {"namedExpression": {"name": "Twice"}},
      {"namedExpression": {"name": "Thrice"}},
      {"if": {"values": {"expressions": [{"value": {"abilityLevel": {"ability": "Blink"}}}]}}},
      {"value": {"tagCount": {"unit": "TARGET_UNIT", "tagName": "Water"}}},
      {"value": {"abilityLevel": {"ability": "Nothing"}}},
      {"compare": {"left": {"value": {"health": {"unit": "SOURCE_UNIT"}}}, "op": "LESS_THAN",
                   "right": {"subtract": {"left": {"value": {"random": {"int32Value": {"min": 1, "max": 4}}}}}}}},
      {"value": {"upgradeLevel": {"dataUpgrade": "Armor"}}}
    ]}, "comment": "sum"}}}, "dataUpgrades": {"Armor": {"level": 2}},
      "expressions": {"Once": {}, "Twice": {"namedExpression": {"name": "Once"}}}})");
  const Validator& v = level.Item("F");
  EXPECT_EQ(v.OneofValidatorTypeCase, Validator::OneofValidatorType::Expression);
  const VE::Expression& root = v.Expression;
  EXPECT_EQ(root.OneofTypeCase, VE::Expression::OneofType::Add);
  // "sum" is written inside the expression object, so it lands on the root formula node and not on
  // the validator record.
  EXPECT_EQ(root.Comment.ToString(), "sum");
  EXPECT_TRUE(AllZero(root.Value));
  const auto& operands = root.Add.Expressions;
  ASSERT_EQ(operands.Length(), 9);

  // An add without operands still counts as present: HasData is true while the list is empty. That
  // differs from an operand left out, like the left side of the divide below.
  EXPECT_TRUE(operands[0].Add.HasData);
  EXPECT_EQ(operands[0].Add.Expressions.Length(), 0);

  const VE::DivideExpression& divide = operands[1].Divide;
  EXPECT_FALSE(divide.Left.HasData);
  EXPECT_EQ(divide.Right.Constant.OneofValueTypeCase, VE::ConstantValue::OneofValueType::DoubleValue);
  EXPECT_EQ(divide.Right.Constant.DoubleValue, 0.5);
  // The value members sit side by side, so setting 0.5 as a double leaves the bool and the integer
  // at zero. OneofValueTypeCase is what says which one to read.
  EXPECT_FALSE(divide.Right.Constant.BoolValue);
  EXPECT_EQ(divide.Right.Constant.Int32Value, 0);

  // Name holds the id of the formula. "Once" has an empty body yet takes slot 1, unlike a
  // validator without a kind, so "Twice" is 2.
  EXPECT_EQ(operands[2].NamedExpression.Name, 2);
  // "Thrice" is not defined. The node stays present and its reference becomes 0, so an evaluator
  // has to handle a named node that points at the all-zero slot.
  EXPECT_TRUE(operands[3].NamedExpression.HasData);
  EXPECT_EQ(operands[3].NamedExpression.Name, 0);

  const VE::IfExpression& branch = operands[4].If;
  EXPECT_FALSE(branch.Condition.HasData);
  EXPECT_FALSE(branch.ElseValues.HasData);
  ASSERT_EQ(branch.Values.Expressions.Length(), 1);
  const VE::AbilityLevel& blink = branch.Values.Expressions[0].Value.AbilityLevel;
  EXPECT_EQ(blink.Ability, level.abilities.GetAbilityId("Blink"));
  // The formula names only the ability. The level 3 comes from the definition of "Blink" and is
  // stored in the node at build time.
  EXPECT_EQ(blink.Level, 3);

  EXPECT_EQ(operands[5].Value.TagCount.Unit, pb::ValidatorExpressions::TARGET_UNIT);
  // "Water" is not in the tag table, which gives -1, while the unknown ability below gives 0. The
  // two kinds of id use different values for "not found".
  EXPECT_EQ(operands[5].Value.TagCount.TagName, -1);
  EXPECT_EQ(operands[6].Value.AbilityLevel.Ability, 0);
  EXPECT_EQ(operands[6].Value.AbilityLevel.Level, 0);

  const VE::CompareExpression& compare = operands[7].Compare;
  EXPECT_EQ(compare.Op, pb::ValidatorExpressions::CompareExpression::LESS_THAN);
  // The sides of a compare are of a separate node type with its own case enum, so they are checked
  // against ChildExpression and not against Expression.
  EXPECT_EQ(compare.Left.OneofTypeCase, VE::CompareExpression::ChildExpression::OneofType::Value);
  EXPECT_EQ(compare.Left.Value.Health.Unit, pb::ValidatorExpressions::SOURCE_UNIT);
  EXPECT_EQ(compare.Right.OneofTypeCase, VE::CompareExpression::ChildExpression::OneofType::Subtract);
  const VE::RandomValue& random = compare.Right.Subtract.Left.Value.Random;
  EXPECT_EQ(random.OneofValueTypeCase, VE::RandomValue::OneofValueType::Int32Value);
  EXPECT_EQ(random.Int32Value.Max, 4);
  EXPECT_FALSE(random.DoubleValue.HasData);
  // The subtract gives only its left side, and the missing right one is marked absent instead of
  // being filled with a default operand.
  EXPECT_FALSE(compare.Right.Subtract.Right.HasData);

  // "Armor" is the first upgrade, hence id 1. As with the ability, level 2 is taken from the
  // upgrade's definition.
  EXPECT_EQ(operands[8].Value.UpgradeLevel.DataUpgrade, 1);
  EXPECT_EQ(operands[8].Value.UpgradeLevel.Level, 2);
}

// Checks the formula catalog's own blob: slot 0 plus one slot for each named formula makes length
// 3. "Twice" refers to "Base", which is written after it in the JSON, so names must be resolved
// against the loaded catalog and not in reading order.
TEST(ExpressionBlob, NamedFormulasKeepTheirOwnSlots) {
  const pb::DataFile file = DataFromJson(R"({"expressions": {
      "Twice": {"multiply": {"expressions": [{"value": {"constant": {"int32Value": 2}}}, {"namedExpression": {"name": "Base"}}]}},
      "Base": {"value": {"constant": {"boolValue": true}}}}})");
  Data::ExpressionData expressions;
  expressions.Load(file);
  BlobSharedData shared;
  // The catalog is handed to its own build, because formulas may name one another and those names
  // are looked up through shared.
  shared.Expressions = &expressions;
  expressions.BuildBlobData(shared);
  const auto& items = expressions.GetBlobData()->BlobAssetReference().Value().Items;
  ASSERT_EQ(items.Length(), 3);
  EXPECT_TRUE(AllZero(items[0]));
  const std::int32_t base = expressions.Get("Base")->Id;
  EXPECT_EQ(items[base].Value.Constant.OneofValueTypeCase, VE::ConstantValue::OneofValueType::BoolValue);
  EXPECT_TRUE(items[base].Value.Constant.BoolValue);
  const VE::Expression& twice = items[expressions.Get("Twice")->Id];
  ASSERT_EQ(twice.Multiply.Expressions.Length(), 2);
  EXPECT_EQ(twice.Multiply.Expressions[1].NamedExpression.Name, base);
  // The operand holds only the id of "Base"; the constant it leads to is not copied into this
  // node. A reader follows the id back into Items.
  EXPECT_TRUE(AllZero(twice.Multiply.Expressions[1].Value));
}

// A formula nested deeply through operand lists builds and reads back at every depth.
TEST(ValidatorBlob, DeepOperandLists) {
  constexpr int kDepth = 60;
  pb::DataFile file;
  auto* entry = file.add_validators();
  entry->set_key("Deep");
  pb::ValidatorExpressions::Expression* node = entry->mutable_value()->mutable_expression();
  // Each pass adds a multiply with one operand and steps into that operand, so after 60 passes
  // node is the innermost expression, which then gets the constant 7.
  for (int i = 0; i < kDepth; ++i) node = node->mutable_multiply()->add_expressions();
  node->mutable_value()->mutable_constant()->set_int32_value(7);
  Data::ValidatorData validators;
  validators.Load(file);
  // An empty shared record is enough here, since the formula holds no name that has to be looked
  // up.
  validators.BuildBlobData(BlobSharedData{});
  // The only validator has id 1. The pointer leads into the blob held by validators, so that
  // catalog must stay alive and must not be rebuilt during the walk.
  const VE::Expression* blob = &validators.GetBlobData()->BlobAssetReference().Value().Items[1].Expression;
  for (int i = 0; i < kDepth; ++i) {
    // The assertion ends the test before the next line indexes an operand list that may be empty,
    // and prints the depth at which the case was wrong.
    ASSERT_EQ(blob->OneofTypeCase, VE::Expression::OneofType::Multiply) << i;
    blob = &blob->Multiply.Expressions[0];
  }
  EXPECT_EQ(blob->Value.Constant.Int32Value, 7);
}

TEST(ValidatorBlob, FailedBuildKeepsTheEarlierBlob) {
  Data::ValidatorData validators;
  const pb::DataFile file = DataFromJson(R"({"validators": {"A": {"waveStarted": {}}}})");
  validators.Load(file);
  validators.BuildBlobData(BlobSharedData{});
  // A pointer that validators still owns. It is kept to compare identity later, so a rebuild with
  // equal content would show up too.
  const auto* before = validators.GetBlobData();
  ASSERT_NE(before, nullptr);
  // A lookup that raises while a record is filled aborts the whole build.
  struct Raising {
    void operator()(Platform::Ecs::BlobBuilder&, const BlobSharedData& s, const pb::Validator&, Validator& blob,
                    std::int32_t) const {
      // The kind name "Unsupported" makes the lookup throw, so the assignment never completes and
      // the exception travels out through Build.
      blob.HasData = s.GetReferenceId("Unsupported", "x") != 0;
    }
  };
  // The index in source is the slot in the blob, so index 0 is null, just as validator 0 has no
  // proto. The other entry points into file, which must outlive the call.
  const std::vector<const pb::Validator*> source = {nullptr, &file.validators(0).value()};
  EXPECT_THROW(Data::BlobData<Validator>::Build(source, BlobSharedData{}, Raising{}), std::invalid_argument);
  EXPECT_EQ(validators.GetBlobData(), before);
  // Reads through the old pointer as well, as an equal address alone would not show that the
  // content is still there: slot 0 and "A".
  EXPECT_EQ(before->BlobAssetReference().Value().Items.Length(), 2);
}

}  // namespace
}  // namespace VORN::Engine::ProtoBlobAsset
