// Actor expressions evaluated at a node: every kind and choice message as a table of cases (the
// empty lists, nesting, variables present and absent, the event context only at the top), the
// random draws and the generator they come from, and the unit kinds over a small simulation
// world with catalogs and players.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ActorUnitFacts.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "math/FRandom.h"
#include "platform/ecs/World.h"
#include "tests/Engine/Data/LoadedCatalogs.h"
#include "platform/log/Log.h"
#include "tests/Engine/Presentation/ActorTesting.h"

namespace VORN::Engine::Presentation {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FRandom;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;
using Testing::ExpressionFromJson;
using Context = ActorNode::ActorEventContext;
using Expressions = ActorNode::Expressions;

// A node of a location scope, with a controller over a fresh actor system (seed 0) and no unit
// facts unless given.
struct NodeFixture {
  // The node is handed the addresses of the sibling members controller and scope, and the
  // controller is built on system and info. A fixture therefore has to stay where it was built
  // while its node is in use, and a given facts object has to live at least as long.
  explicit NodeFixture(ActorScopeSource source = ActorScopeSource::FromLocation(FVector()), const ActorUnitFacts* facts = nullptr)
      : scope(source), controller(system, info, facts), node(&controller, Entity{}, nullptr, "Node", &scope) {}

  // Members are initialised in the order they are declared here, whatever order the constructor's
  // list has. System, info and scope must stay above controller, and controller above node, or a
  // later member would be built on one that does not exist yet.
  Simulation::ActorSystem system;
  Engine::Data::ActorInfo info{1, "Node", Engine::Data::ActorType::ModelActor};
  ActorScope scope;
  Testing::RecordingController controller;
  ActorNode node;
};

// Whether `random` has made exactly `draws` draws since it was seeded with 0.
::testing::AssertionResult HasDrawn(const FRandom& random, int draws) {
  // A second generator with the same seed is stepped forward by the expected count, and then the
  // two states are compared. An extra draw shows up as much as a missing one, and the tested
  // generator is not advanced by the check.
  FRandom reference(0);
  for (int i = 0; i < draws; ++i) reference.genrand_int32();
  // The position within the state block is not enough alone, since it comes round again with every
  // new block of 624 words. Comparing the state words as well tells a count from the same count
  // one block later.
  if (random.mti == reference.mti && random.mt == reference.mt) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the generator is not " << draws << " draws from its seed";
}

// Shared by the two rows that differ only in their context: with a radius of 2.5 the expression
// reads 2.5, without one it reads 0.
constexpr const char* kRadius = R"({"areaSearchRadius": {}})";

// One row of the table. The defaults carry meaning: a row that leaves out the context is evaluated
// with an empty one, and a row that leaves out draws asserts that evaluation did not touch the
// generator.
struct Case {
  const char* name;
  const char* json;
  // Compared by raw value, so a result that is off by one raw step fails. Rounded constants are
  // written with FromRaw for this reason.
  FP expected;
  Context context = {};
  // The exact number of generator outputs the expression may use up. It is how a row shows that an
  // operand was skipped: a randomInt behind a deciding operand would raise the count to 1.
  int draws = 0;
};

TEST(ActorExpressions, EveryKindFollowsItsRule) {
  // Both contexts carry the radius 2.5 and differ in the critical flag alone. Nested rows pass one
  // of them too, so that a 0 there shows the context was not handed down rather than that none was
  // given.
  const Context critical{FP(2.5), true};
  const Context radius{FP(2.5), false};
  // FP has 32 fraction bits: 0.1 x 2^32 is 429496729.6, cut to 429496729, and -0.1 is cut to
  // -429496729 where flooring would give -429496730. For the draws, 2357136044 % 6 is 2, plus 1 is
  // 3; 2357136044 % 21 is 11, minus 10 is 1; and 2546248239 % 2 is 1, so the add of two draws
  // gives 3 + 1 = 4. The last row is 2 x (1 + (2.5 + 2.5)) = 12. Reversed bounds yield minValue,
  // here 5, although it is the larger number.
  const Case cases[] = {
      // --- Leaves
      {"unset expression", "{}", FP::Zero},
      {"constant", R"({"constant": {"value": 2.5}})", FP(2.5)},
      {"constant truncates toward zero", R"({"constant": {"value": 0.1}})", FP::FromRaw(429496729)},
      {"negative constant truncates toward zero", R"({"constant": {"value": -0.1}})", FP::FromRaw(-429496729)},
      {"constant without a value", R"({"constant": {}})", FP::Zero},
      {"variable", R"({"variable": {"name": "hp"}})", FP(2.5)},
      {"variable never set", R"({"variable": {"name": "mana"}})", FP::Zero},
      {"variable without a name", R"({"variable": {}})", FP::Zero},
      // --- compare, by raw value
      {"compare with op unset tests equality", R"({"compare": {"left": {"constant": {"value": 2}}, "right": {"variable": {"name": "two"}}}})",
       FP::One},
      {"EQUAL on different values", R"({"compare": {"left": {"constant": {"value": 2}}, "op": "EQUAL", "right": {"constant": {"value": 3}}}})",
       FP::Zero},
      {"NOT_EQUAL", R"({"compare": {"left": {"constant": {"value": 2}}, "op": "NOT_EQUAL", "right": {"constant": {"value": 3}}}})", FP::One},
      {"GREATER_THAN by one raw step", R"({"compare": {"left": {"variable": {"name": "tiny"}}, "op": "GREATER_THAN", "right": {}}})",
       FP::One},
      {"GREATER_THAN on equal values", R"({"compare": {"left": {"constant": {"value": 2}}, "op": "GREATER_THAN", "right": {"constant": {"value": 2}}}})",
       FP::Zero},
      {"LESS_THAN", R"({"compare": {"left": {"constant": {"value": -1}}, "op": "LESS_THAN", "right": {"constant": {"value": 0}}}})", FP::One},
      {"GREATER_OR_EQUAL on equal values", R"({"compare": {"left": {"variable": {"name": "hp"}}, "op": "GREATER_OR_EQUAL", "right": {"constant": {"value": 2.5}}}})",
       FP::One},
      {"GREATER_OR_EQUAL on a smaller left", R"({"compare": {"left": {"constant": {"value": 1}}, "op": "GREATER_OR_EQUAL", "right": {"constant": {"value": 2}}}})",
       FP::Zero},
      {"LESS_OR_EQUAL on equal values", R"({"compare": {"left": {"constant": {"value": 2}}, "op": "LESS_OR_EQUAL", "right": {"constant": {"value": 2}}}})",
       FP::One},
      {"LESS_OR_EQUAL on a greater left", R"({"compare": {"left": {"constant": {"value": 3}}, "op": "LESS_OR_EQUAL", "right": {"constant": {"value": 2}}}})",
       FP::Zero},
      {"compare with both operands missing", R"({"compare": {}})", FP::One},
      // --- add and multiply
      {"empty add", R"({"add": {}})", FP::Zero},
      {"add", R"({"add": {"expressions": [{"constant": {"value": 1}}, {"variable": {"name": "hp"}}, {"constant": {"value": -0.25}}]}})",
       FP(3.25)},
      {"empty multiply", R"({"multiply": {}})", FP::One},
      {"multiply", R"({"multiply": {"expressions": [{"constant": {"value": 2}}, {"variable": {"name": "hp"}}, {"constant": {"value": -0.5}}]}})",
       FP(-2.5)},
      {"multiply by an unset expression", R"({"multiply": {"expressions": [{"constant": {"value": 2}}, {}]}})", FP::Zero},
      // --- divide and subtract
      {"divide", R"({"divide": {"left": {"constant": {"value": 3}}, "right": {"constant": {"value": 2}}}})", FP(1.5)},
      {"divide by zero gives -1", R"({"divide": {"left": {"constant": {"value": 3}}, "right": {"constant": {"value": 0}}}})", FP(-1)},
      {"divide zero by zero gives -1", R"({"divide": {}})", FP(-1)},
      {"subtract values", R"({"subtract": {"left": {"value": {"constant": {"value": 5}}}, "right": {"value": {"variable": {"name": "hp"}}}}})",
       FP(2.5)},
      {"subtract a quotient from a product",
       R"({"subtract": {"left": {"multiply": {"expressions": [{"constant": {"value": 3}}, {"constant": {"value": 4}}]}},
                        "right": {"divide": {"left": {"constant": {"value": 1}}, "right": {"constant": {"value": 4}}}}}})",
       FP(11.75)},
      {"subtract with no sides", R"({"subtract": {}})", FP::Zero},
      // --- logic
      {"logic_not of zero", R"({"logicNot": {"expression": {"value": {"constant": {"value": 0}}}}})", FP::One},
      {"logic_not of a negative number", R"({"logicNot": {"expression": {"value": {"constant": {"value": -3}}}}})", FP::Zero},
      {"logic_not of a true compare", R"({"logicNot": {"expression": {"compare": {}}}})", FP::Zero},
      {"logic_not of an empty add", R"({"logicNot": {"expression": {"add": {}}}})", FP::One},
      {"logic_not of a subtraction to zero",
       R"({"logicNot": {"expression": {"subtract": {"left": {"value": {"variable": {"name": "hp"}}}, "right": {"value": {"constant": {"value": 2.5}}}}}}})",
       FP::One},
      {"logic_not of a multiply and a divide",
       R"({"add": {"expressions": [{"logicNot": {"expression": {"multiply": {}}}}, {"logicNot": {"expression": {"divide": {}}}}]}})",
       FP::Zero},
      {"logic_not without an operand", R"({"logicNot": {}})", FP::One},
      {"empty logic_and", R"({"logicAnd": {}})", FP::One},
      {"logic_and of true values is exactly 1", R"({"logicAnd": {"expressions": [{"constant": {"value": 7}}, {"variable": {"name": "hp"}}]}})",
       FP::One},
      {"logic_and stops at the first zero",
       R"({"logicAnd": {"expressions": [{"constant": {"value": 1}}, {"variable": {"name": "zero"}}, {"randomInt": {"minValue": 1, "maxValue": 6}}]}})",
       FP::Zero},
      {"empty logic_or", R"({"logicOr": {}})", FP::Zero},
      {"logic_or of false values", R"({"logicOr": {"expressions": [{"constant": {"value": 0}}, {"variable": {"name": "mana"}}]}})", FP::Zero},
      {"logic_or stops at the first true value and is exactly 1",
       R"({"logicOr": {"expressions": [{"constant": {"value": 0}}, {"constant": {"value": -4}}, {"randomInt": {"minValue": 1, "maxValue": 6}}]}})",
       FP::One},
      // --- if
      {"if with a true constant adds its values",
       R"({"if": {"condition": {"constant": {"value": 1}}, "values": {"expressions": [{"constant": {"value": 2}}, {"variable": {"name": "hp"}}]}}})",
       FP(4.5)},
      {"if with a false condition leaves its values undrawn",
       R"({"if": {"condition": {"constant": {"value": 0}}, "values": {"expressions": [{"randomInt": {"minValue": 1, "maxValue": 6}}]}}})",
       FP::Zero},
      {"if on a compare",
       R"({"if": {"condition": {"compare": {"left": {"variable": {"name": "hp"}}, "op": "GREATER_THAN", "right": {"constant": {"value": 2}}}},
                  "values": {"expressions": [{"constant": {"value": 3}}]}}})",
       FP(3)},
      {"if on a variable never set", R"({"if": {"condition": {"variable": {"name": "mana"}}, "values": {"expressions": [{"constant": {"value": 3}}]}}})",
       FP::Zero},
      {"if on an add", R"({"if": {"condition": {"add": {"expressions": [{"constant": {"value": -1}}]}}, "values": {"expressions": [{"constant": {"value": 3}}]}}})",
       FP(3)},
      {"if without a condition", R"({"if": {"values": {"expressions": [{"constant": {"value": 3}}]}}})", FP::Zero},
      {"if without values", R"({"if": {"condition": {"constant": {"value": 1}}}})", FP::Zero},
      // --- random_int
      {"random_int with equal bounds does not draw", R"({"randomInt": {"minValue": 3, "maxValue": 3}})", FP(3)},
      {"random_int with reversed bounds gives the lower one without drawing", R"({"randomInt": {"minValue": 5, "maxValue": 2}})", FP(5)},
      {"random_int draws once: 2357136044 % 6 + 1", R"({"randomInt": {"minValue": 1, "maxValue": 6}})", FP(3), {}, 1},
      {"random_int with negative bounds: -10 + 2357136044 % 21", R"({"randomInt": {"minValue": -10, "maxValue": 10}})", FP(1), {}, 1},
      {"random_int without bounds", R"({"randomInt": {}})", FP::Zero},
      {"random_int inside an add", R"({"add": {"expressions": [{"randomInt": {"minValue": 1, "maxValue": 6}}, {"randomInt": {"minValue": 0, "maxValue": 1}}]}})",
       // 2357136044 % 6 + 1, then 2546248239 % 2
       FP(4), {}, 2},
      // --- The event context reaches the top only
      {"area_search_radius as the whole expression", kRadius, FP(2.5), radius},
      {"area_search_radius without a context", kRadius, FP::Zero},
      {"area_search_radius inside an add", R"({"add": {"expressions": [{"areaSearchRadius": {}}]}})", FP::Zero, radius},
      {"area_search_radius inside a logic_and", R"({"logicAnd": {"expressions": [{"areaSearchRadius": {}}]}})", FP::Zero, radius},
      {"is_critical_hit on a critical hit", R"({"isCriticalHit": {}})", FP::One, critical},
      {"is_critical_hit on a plain hit", R"({"isCriticalHit": {"negate": false}})", FP::Zero},
      {"negated is_critical_hit on a plain hit", R"({"isCriticalHit": {"negate": true}})", FP::One},
      {"negated is_critical_hit on a critical hit", R"({"isCriticalHit": {"negate": true}})", FP::Zero, critical},
      {"is_critical_hit inside a logic_or sees a plain hit", R"({"logicOr": {"expressions": [{"isCriticalHit": {}}]}})", FP::Zero, critical},
      {"negated is_critical_hit inside a multiply", R"({"multiply": {"expressions": [{"isCriticalHit": {"negate": true}}]}})", FP::One, critical},
      // --- Value choices
      {"a Value's add_expressions reads 0",
       R"({"compare": {"left": {"addExpressions": {"expressions": [{"constant": {"value": 4}}]}}, "right": {"constant": {"value": 0}}}})",
       FP::One},
      {"a Value's random_int draws", R"({"divide": {"left": {"randomInt": {"minValue": 1, "maxValue": 6}}, "right": {"constant": {"value": 2}}}})",
       FP(1.5), {}, 1},
      // --- Nesting
      {"(hp x 2 + 1 > 5) and not (hp = 0) or nothing",
       R"({"logicOr": {"expressions": [
            {"logicAnd": {"expressions": [
              {"compare": {"left": {"variable": {"name": "sum"}}, "op": "GREATER_THAN", "right": {"constant": {"value": 5}}}},
              {"logicNot": {"expression": {"compare": {"left": {"variable": {"name": "hp"}}, "right": {"constant": {"value": 0}}}}}}]}},
            {"constant": {"value": 0}}]}})",
       FP::One},
      {"an if inside an add inside a multiply",
       R"({"multiply": {"expressions": [{"constant": {"value": 2}},
            {"add": {"expressions": [{"constant": {"value": 1}},
              {"if": {"condition": {"variable": {"name": "hp"}}, "values": {"expressions": [{"variable": {"name": "hp"}}, {"variable": {"name": "hp"}}]}}}]}}]}})",
       FP(12)},
  };
  // Rows are independent of each other, so one can be added, removed or moved without changing the
  // expected value or draw count of the rest.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per row puts the generator back at its seed. With a shared one, the draws of
    // earlier rows would shift both the numbers and the counts of later ones.
    NodeFixture f;
    // The name mana is left out on purpose: rows use it as the variable never set. The entry zero
    // is present but 0, tiny is the smallest positive FP, which shows that compare has no
    // tolerance, and sum holds 6, the value of hp x 2 + 1 that the nested row tests against 5.
    f.node.Variables = {{"hp", FP(2.5)}, {"zero", FP::Zero}, {"two", FP(2)}, {"tiny", FP::FromRaw(1)}, {"sum", FP(6)}};
    const Expressions::Expression expression = ExpressionFromJson(c.json);
    EXPECT_EQ(f.node.GetValue(expression, c.context).RawValue(), c.expected.RawValue());
    // Checked after the evaluation and for every row, so expressions without a random part are
    // also held to leaving the generator at its seed.
    EXPECT_TRUE(HasDrawn(f.system.Random, c.draws));
  }
}

// Both operands stay unset and so read 0, which makes them equal. An operator that fell back to
// equality, or to either of the inclusive comparisons, would return 1 here, so the 0 shows that an
// unknown operator has no fallback.
TEST(ActorExpressions, ACompareOperatorOutsideTheEnumNeverHolds) {
  NodeFixture f;
  Expressions::Expression expression;
  expression.mutable_compare()->set_op(static_cast<Expressions::CompareExpression::Operator>(9));
  EXPECT_EQ(f.node.GetValue(expression), FP::Zero);
  // A negative number is tried as well as one above the named values, so that a check of only one
  // end of the range would not pass.
  expression.mutable_compare()->set_op(static_cast<Expressions::CompareExpression::Operator>(-1));
  EXPECT_EQ(f.node.GetValue(expression), FP::Zero);
}

// Value, Condition and the two ChildExpression types are separate message types, each with its own
// GetValue overload. For each one the test reads it first with no choice made, which gives 0, and
// then with a choice that gives something else.
TEST(ActorExpressions, TheChoiceMessagesAreEvaluatedOnTheirOwn) {
  NodeFixture f;
  f.node.Variables["hp"] = FP(2.5);
  Expressions::Value value;
  EXPECT_EQ(f.node.GetValue(value), FP::Zero);
  value.mutable_variable()->set_name("hp");
  EXPECT_EQ(f.node.GetValue(value), FP(2.5));

  Expressions::IfExpression::Condition condition;
  EXPECT_EQ(f.node.GetValue(condition), FP::Zero);
  // Calling a mutable accessor selects that choice in the message, so the condition becomes an add
  // with the single term 1.5. A condition gives back the number itself, not 0 or 1; deciding
  // whether it holds is left to the if.
  condition.mutable_add()->add_expressions()->mutable_constant()->set_value(1.5);
  EXPECT_EQ(f.node.GetValue(condition), FP(1.5));

  Expressions::SubtractExpression::ChildExpression side;
  EXPECT_EQ(f.node.GetValue(side), FP::Zero);
  // Selecting multiply without adding any factors is enough: the empty product is 1, which sets it
  // apart from the 0 of an unset side.
  side.mutable_multiply();
  EXPECT_EQ(f.node.GetValue(side), FP::One);

  // The operand of logic_not reads 0 when unset, which is why the table expects 1 for a logicNot
  // without an operand.
  Expressions::LogicNotExpression::ChildExpression operand;
  EXPECT_EQ(f.node.GetValue(operand), FP::Zero);
  // The divide has neither side, so it is 0 by 0 and gives the fixed result -1. That value is not
  // zero, so a logic_not around it would be 0.
  operand.mutable_divide();
  EXPECT_EQ(f.node.GetValue(operand), FP(-1));
}

// The random draw goes through the controller to the actor system's generator. With a null
// controller there is nothing to draw from, and the result is minValue: 2 for the range 2 to 9.
TEST(ActorExpressions, RandomIntWithoutAControllerGivesTheLowerBound) {
  ActorScope scope(ActorScopeSource::FromLocation(FVector()));
  // The node is const, so this also holds GetValue to being callable without changing the node.
  const ActorNode node(nullptr, Entity{}, nullptr, "Loose", &scope);
  EXPECT_EQ(node.GetValue(ExpressionFromJson(R"({"randomInt": {"minValue": 2, "maxValue": 9}})")), FP(2));
}

// The presentation's generator is MT19937 seeded with 0, as the standard library's is, and a
// whole number from 0 to k is the output modulo k + 1.
TEST(ActorSystemRandom, DrawsEqualTheStandardMersenneTwisterSeededWithZero) {
  Simulation::ActorSystem system;
  std::mt19937 reference(0);
  // The first output is checked as a literal on both generators. This is the same 2357136044 that
  // the table of cases computes its random results from, so a change of seed or algorithm shows
  // here first.
  EXPECT_EQ(system.Random.genrand_int32(), 2357136044u);
  EXPECT_EQ(reference(), 2357136044u);
  // With the output already taken, this compares outputs 2 to 2001. The state block has 624 words,
  // so the run passes through several regenerations and not just the first block.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(system.Random.genrand_int32(), reference()) << "draw " << i + 1;

  // A fresh pair is needed because the generators above have moved on 2001 outputs and the pairing
  // below has to begin from the seed on both sides.
  Simulation::ActorSystem other;
  std::mt19937 outputs(0);
  // Upper bounds are inclusive. The list mixes ranges whose size is a power of two (1, 65535,
  // 2147483647) with others, and ends at the largest int32, where k + 1 no longer fits a signed
  // 32-bit number.
  const std::int32_t bounds[] = {1, 2, 5, 6, 99, 1000, 65535, 2147483646, 2147483647};
  for (int round = 0; round < 50; ++round) {
    for (const std::int32_t k : bounds) {
      // One reference output is taken for each call of Next. If Next used more than one, for
      // example by redrawing to even out the distribution, the two sequences would drift apart and
      // later comparisons would fail.
      const std::uint32_t output = outputs();
      // The sum is done unsigned: for k = 2147483647 the divisor is 2147483648, and the remainder
      // is at most 2147483647, which fits the cast back to int32. On the first pass k is 1, and
      // 2357136044 % 2 is 0.
      ASSERT_EQ(other.Random.Next(0, k), static_cast<std::int32_t>(output % (static_cast<std::uint32_t>(k) + 1u))) << "k " << k;
    }
  }
}

// --- The unit kinds

constexpr const char* kCatalogs = R"({
  "effects": {"Hit": {"damage": {}}},
  "weapons": {
    "Bow": {"effectName": "Hit", "stats": {"range": 4}},
    "Reach": {"effectName": "Hit", "stats": {"range": 4}, "distanceExtendMode": "INCLUDE_SOURCE_UNIT_RADIUS"},
    "Siege": {"effectName": "Hit", "stats": {"range": 9}}
  },
  "abilities": {
    "Blink": {"effect": "Hit", "stats": {"range": 6.5}},
    "Nova": {"effect": "Hit", "stats": {"range": 3}, "distanceExtendMode": "INCLUDE_SOURCE_UNIT_RADIUS"},
    "Far": {"effect": "Hit", "stats": {"range": 20}}
  },
  "behaviors": {"Rage": {}, "Calm": {}, "Idle": {}}
})";

// Holds one small world that the unit tests read. GoogleTest builds a new fixture object for each
// test, so the world, catalogs and players start out the same every time.
class UnitKinds : public ::testing::Test {
 protected:
  using Alliance = Expressions::ViewerHasAllianceType;

  UnitKinds() {
    // The first number is the team and the second the player, matching the units made below.
    // Viewer 1 thus shares team 1 with player 2, while player 3 is on team 2 and player 4 on team
    // 0. One test counts these four records, so adding a player means changing it too.
    players.Add(1, 1, 0);
    players.Add(1, 2, 0);
    players.Add(2, 3, 0);
    players.Add(0, 4, 0);
    Platform::Ecs::EntityManager& m = world.EntityManager();
    // The viewer's own unit: radius 0.5, three weapons (Siege disabled, with +1 range), three
    // abilities (Far disabled), and behaviours Calm (being removed), Rage, Rage.
    mine = Unit(1, 1, FP(0.5));
    AddWeapon(mine, "Bow", true);
    AddWeapon(mine, "Reach", true);
    // The modifier is written through the returned reference straight away, before anything else
    // is added to the unit. With it Siege reaches 9 + 1 = 10, more than any enabled weapon, so
    // counting a disabled weapon in the largest range would show at once.
    Simulation::WeaponBufferElement& siege = AddWeapon(mine, "Siege", false);
    siege.WeaponModifiers.WeaponRangeModifier.Scaled = FP(1);
    AddAbility(mine, "Blink", true);
    AddAbility(mine, "Nova", true);
    // Far has range 20 against 6.5 for Blink and 3 + 0.5 for Nova. Being disabled, it must be left
    // out of the largest range and still answer when asked for by name.
    AddAbility(mine, "Far", false);
    auto behaviors = m.AddBuffer<Simulation::PassiveBehaviorBufferElement>(mine);
    // The instance being removed keeps its count of 2, and a row expects it to be read like any
    // other.
    behaviors.Add(Behavior("Calm", 2, Simulation::PassiveBehaviorRemoveState::Remove));
    // The order of the two Rage entries matters: the first, with 3 stacks, is the one read. Taking
    // the last or the largest would give 7, and adding them up would give 10.
    behaviors.Add(Behavior("Rage", 3));
    behaviors.Add(Behavior("Rage", 7));
    // An ally whose only weapon is disabled, an enemy, a neutral unit, an entity without unit
    // components (as a persistent effect's), and one destroyed.
    ally = Unit(1, 2, FP(1));
    // The unit does have a weapon buffer, but no enabled entry in it. This is a different path
    // from the enemy, which has no such buffer, and both must give range 0.
    AddWeapon(ally, "Siege", false);
    enemy = Unit(2, 3, FP(1));
    neutral = Unit(0, 4, FP(1));
    bare = m.CreateEntity();
    // It is built as a unit of the viewer's own team and player before being destroyed. Any kind
    // that still read its old data would give 1 for PLAYER or for player id 1, so the expected
    // zeros are telling.
    gone = Unit(1, 1, FP(1));
    m.DestroyEntity(gone);
  }

  Entity Unit(std::int32_t team, std::int32_t player, FP radius) {
    Platform::Ecs::EntityManager& m = world.EntityManager();
    const Entity e = m.CreateEntity();
    Simulation::Components::UnitComponent unit;
    unit.TeamId = team;
    unit.PlayerId = player;
    m.AddComponentData(e, unit);
    Simulation::Components::UnitStatsComponent stats;
    // The remaining stats keep their defaults. This radius is the value unitRadius returns and the
    // one added to the ranges of Reach and Nova.
    stats.OriginalRadius = radius;
    m.AddComponentData(e, stats);
    return e;
  }
  // Appends an element of the named catalog record to the unit's buffer of that kind, which
  // must not grow again while the reference is used.
  template <class Element, class Catalog>
  Element& AddElement(Entity unit, const Catalog& catalog, const char* name, bool enabled) {
    Platform::Ecs::EntityManager& m = world.EntityManager();
    // The first element of a kind creates the buffer and later ones reuse it, so a unit given no
    // weapon has no weapon buffer at all.
    auto buffer = m.HasBuffer<Element>(unit) ? m.GetBuffer<Element>(unit) : m.AddBuffer<Element>(unit);
    Element element;
    // The result of Find is used without a check, so the name has to be one that kCatalogs
    // defines. Names meant to be missing, such as Sling, belong only in the expressions.
    element.Id = catalog.Find(name)->Id;
    element.Enabled = enabled;
    // Add gives the index of the stored copy, and the reference is to that copy. Returning the
    // local element instead would leave a dangling reference, and changes such as Siege's modifier
    // would be lost.
    return buffer.ElementAt(buffer.Add(element));
  }
  Simulation::WeaponBufferElement& AddWeapon(Entity unit, const char* name, bool enabled) {
    return AddElement<Simulation::WeaponBufferElement>(unit, catalogs.weapons, name, enabled);
  }
  void AddAbility(Entity unit, const char* name, bool enabled) {
    AddElement<Simulation::AbilityBufferElement>(unit, catalogs.abilities, name, enabled);
  }
  // Only builds the element; the caller adds it to a buffer. As with AddElement, the name must
  // exist in kCatalogs.
  Simulation::PassiveBehaviorBufferElement Behavior(const char* name, std::int32_t stacks,
                                                   Simulation::PassiveBehaviorRemoveState removeState = {}) const {
    Simulation::PassiveBehaviorBufferElement behavior;
    behavior.BehaviorId = catalogs.behaviors.Find(name)->Id;
    behavior.StackCount = stacks;
    behavior.RemoveState = removeState;
    return behavior;
  }

  // The sources are pointers to the fixture's own members, so the result is usable only while the
  // fixture lives. The default viewer is player 1, the owner of mine.
  ActorUnitFacts Facts(std::int32_t currentPlayer = 1) const {
    ActorUnitFacts::Sources sources;
    sources.Simulation = &world.EntityManager();
    sources.Weapons = &catalogs.weapons;
    sources.Abilities = &catalogs.abilities;
    sources.Behaviors = &catalogs.behaviors;
    sources.Players = &players;
    sources.CurrentPlayerId = currentPlayer;
    return ActorUnitFacts(sources);
  }

  // The expression's value at a node of the unit's scope.
  FP ValueAt(Entity unit, const char* json, const ActorUnitFacts& facts) {
    // Each call has its own node, actor system and scope, and borrows facts only until it returns.
    // Nothing carries over from one expression to the next.
    NodeFixture f(ActorScopeSource::FromUnit(unit), &facts);
    return f.node.GetValue(ExpressionFromJson(json));
  }

  // World, catalogs and players are initialised before the constructor's body runs, which relies
  // on all three: it creates entities, looks up record ids and adds players.
  Platform::Ecs::World world{"Simulation"};
  VORN::Test::LoadedCatalogs catalogs{std::string_view(kCatalogs)};
  Engine::Data::PlayerData players;
  Entity mine, ally, enemy, neutral, bare, gone;
};

// The type name is pasted in without escaping, so it must be a plain enum name. PLAYER gives
// {"viewerHasAllianceType": {"allianceType": "PLAYER"}}.
std::string AllianceJson(const char* type) { return std::string(R"({"viewerHasAllianceType": {"allianceType": ")") + type + "\"}}"; }

TEST_F(UnitKinds, EachKindReadsTheUnitOfTheScope) {
  ASSERT_TRUE(catalogs.parsed.ok()) << catalogs.parsed.message;
  const ActorUnitFacts facts = Facts();
  struct UnitCase {
    const char* name;
    Entity unit;
    // An owning string, because AllianceJson returns a temporary. A plain pointer into it would
    // dangle once the table is built.
    std::string json;
    FP expected;
  };
  // Reach is 4 + 0.5 = 4.5 and Bow, which does not extend, stays at 4, so the largest enabled
  // range is 4.5. The subtract row is 6.5 - 0.5 = 6. The alliance types exclude each other: the
  // viewer's own unit is PLAYER but not ALLY, and a team-0 unit is NEUTRAL but not ENEMY. The bare
  // entity's team id also reads 0, yet it is not NEUTRAL, since the missing component is told
  // apart from a real team 0.
  const UnitCase cases[] = {
      // Weapons: Reach extends by the radius; Siege is disabled and has +1 range.
      {"largest enabled weapon range", mine, R"({"unitWeaponRange": {}})", FP(4.5)},
      {"named weapon with the unit's radius", mine, R"({"unitWeaponRange": {"weapon": "Reach"}})", FP(4.5)},
      {"named weapon without it", mine, R"({"unitWeaponRange": {"weapon": "Bow"}})", FP(4)},
      {"named disabled weapon with its modifier", mine, R"({"unitWeaponRange": {"weapon": "Siege"}})", FP(10)},
      {"weapon the catalog lacks", mine, R"({"unitWeaponRange": {"weapon": "Sling"}})", FP::Zero},
      {"weapon the unit lacks", ally, R"({"unitWeaponRange": {"weapon": "Bow"}})", FP::Zero},
      {"every weapon disabled", ally, R"({"unitWeaponRange": {}})", FP::Zero},
      {"no weapons at all", enemy, R"({"unitWeaponRange": {}})", FP::Zero},
      {"weapon range as a compare operand", mine,
       R"({"compare": {"left": {"unitWeaponRange": {"weapon": "Reach"}}, "op": "GREATER_THAN", "right": {"constant": {"value": 4}}}})", FP::One},
      // Abilities: Nova extends by the radius; Far is disabled.
      {"largest enabled ability range", mine, R"({"unitAbilityRange": {}})", FP(6.5)},
      {"named ability with the unit's radius", mine, R"({"unitAbilityRange": {"ability": "Nova"}})", FP(3.5)},
      {"named disabled ability", mine, R"({"unitAbilityRange": {"ability": "Far"}})", FP(20)},
      {"ability the catalog lacks", mine, R"({"unitAbilityRange": {"ability": "Heal"}})", FP::Zero},
      {"ability range as a subtract operand", mine,
       R"({"subtract": {"left": {"value": {"unitAbilityRange": {"ability": "Blink"}}}, "right": {"value": {"constant": {"value": 0.5}}}}})", FP(6)},
      // Team, radius and behaviours.
      {"team id", enemy, R"({"unitTeamId": {}})", FP(2)},
      {"team id of an entity without a unit component", bare, R"({"unitTeamId": {}})", FP::Zero},
      {"radius", mine, R"({"unitRadius": {}})", FP(0.5)},
      {"radius of an entity without stats", bare, R"({"unitRadius": {}})", FP::Zero},
      {"stack count of the first instance", mine, R"({"behaviorStackCount": {"behavior": "Rage"}})", FP(3)},
      {"stack count of an instance being removed", mine, R"({"behaviorStackCount": {"behavior": "Calm"}})", FP(2)},
      {"behaviour the unit lacks", mine, R"({"behaviorStackCount": {"behavior": "Idle"}})", FP::Zero},
      {"behaviour the catalog lacks", mine, R"({"behaviorStackCount": {"behavior": "Fury"}})", FP::Zero},
      {"no behaviour named", mine, R"({"behaviorStackCount": {}})", FP::Zero},
      // The viewer is player 1 of team 1.
      {"PLAYER of the viewer's unit", mine, AllianceJson("PLAYER"), FP::One},
      {"PLAYER of an ally", ally, AllianceJson("PLAYER"), FP::Zero},
      {"ALLY of an ally", ally, AllianceJson("ALLY"), FP::One},
      {"ALLY of the viewer's own unit", mine, AllianceJson("ALLY"), FP::Zero},
      {"ALLY of an enemy", enemy, AllianceJson("ALLY"), FP::Zero},
      {"ENEMY of an enemy", enemy, AllianceJson("ENEMY"), FP::One},
      {"ENEMY of a team-0 unit", neutral, AllianceJson("ENEMY"), FP::Zero},
      {"NEUTRAL of a team-0 unit", neutral, AllianceJson("NEUTRAL"), FP::One},
      {"NEUTRAL of an enemy", enemy, AllianceJson("NEUTRAL"), FP::Zero},
      {"NEUTRAL of an entity without a unit component", bare, AllianceJson("NEUTRAL"), FP::Zero},
      {"player id that matches", ally, R"({"viewerHasPlayerId": {"playerId": 2}})", FP::One},
      {"player id that does not", mine, R"({"viewerHasPlayerId": {"playerId": 2}})", FP::Zero},
      // A unit that no longer exists reads 0 everywhere, and an unknown alliance type with it.
      {"weapon range of a destroyed unit", gone, R"({"unitWeaponRange": {}})", FP::Zero},
      {"team id of a destroyed unit", gone, R"({"unitTeamId": {}})", FP::Zero},
      {"radius of a destroyed unit", gone, R"({"unitRadius": {}})", FP::Zero},
      {"PLAYER of a destroyed unit", gone, AllianceJson("PLAYER"), FP::Zero},
      {"player id of a destroyed unit", gone, R"({"viewerHasPlayerId": {"playerId": 1}})", FP::Zero},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueAt(c.unit, c.json.c_str(), facts).RawValue(), c.expected.RawValue());
  }
}

// Player 7 is not among the four records. The unit belongs to player 1, so PLAYER is 0, and since
// its team 1 is neither team 0 nor the unknown viewer's team, it counts as ENEMY.
TEST_F(UnitKinds, AViewerTheCatalogLacksIsTakenAsItsOwnTeamWithoutBeingAdded) {
  const ActorUnitFacts facts = Facts(7);
  EXPECT_EQ(ValueAt(mine, AllianceJson("PLAYER").c_str(), facts), FP::Zero);
  EXPECT_EQ(ValueAt(mine, AllianceJson("ENEMY").c_str(), facts), FP::One);
  // Checked after the evaluations, since it is the lookup of player 7 that must not leave a fifth
  // record behind.
  EXPECT_EQ(players.AllPlayers().size(), 4u);
}

TEST_F(UnitKinds, AnUnknownAllianceTypeIsLoggedForAnExistingUnitOnlyAndReadsZero) {
  // The sink has to exist before the first evaluation, or the message it is meant to capture would
  // already be gone.
  Platform::CapturingLogSink logs;
  const ActorUnitFacts facts = Facts();
  Expressions::Expression expression;
  expression.mutable_viewer_has_alliance_type()->set_alliance_type(static_cast<Alliance::AllianceType>(9));
  NodeFixture unitNode(ActorScopeSource::FromUnit(mine), &facts);
  EXPECT_EQ(unitNode.node.GetValue(expression), FP::Zero);
  // The whole list is compared, so this demands exactly one error with exactly this text,
  // including the number of the unknown type.
  EXPECT_EQ(logs.Messages(Platform::LogLevel::Error), std::vector<std::string>{"Unhandled alliance type: 9"});
  // The unit's existence is settled before the alliance type is looked at, so the same expression
  // gives 0 here without a second message. The location node below, which has no unit, behaves the
  // same.
  NodeFixture goneNode(ActorScopeSource::FromUnit(gone), &facts);
  EXPECT_EQ(goneNode.node.GetValue(expression), FP::Zero);
  NodeFixture locationNode(ActorScopeSource::FromLocation(FVector()), &facts);
  EXPECT_EQ(locationNode.node.GetValue(expression), FP::Zero);
  EXPECT_EQ(logs.Messages(Platform::LogLevel::Error).size(), 1u);
}

TEST_F(UnitKinds, WithoutUnitFactsOrOnAnotherScopeEveryUnitKindIsZero) {
  const ActorUnitFacts facts = Facts();
  NodeFixture noFacts(ActorScopeSource::FromUnit(mine), nullptr);
  // This scope holds the very same entity as the unit scope but as a presentation entity. The
  // zeros therefore come from the kind of scope and not from missing data.
  NodeFixture presentation(ActorScopeSource::FromPresentationEntity(mine), &facts);
  NodeFixture location(ActorScopeSource::FromLocation(FVector()), &facts);
  // Each expression is one that is not zero for mine: in order 1, 0.5, 4.5, 6.5, 3, 1 and 1.
  // Without the check for that inside the loop, the zeros expected from the other three nodes
  // could hold simply because the unit had nothing to read.
  for (const char* json : {R"({"unitTeamId": {}})", R"({"unitRadius": {}})", R"({"unitWeaponRange": {}})",
                           R"({"unitAbilityRange": {}})", R"({"behaviorStackCount": {"behavior": "Rage"}})",
                           R"({"viewerHasPlayerId": {"playerId": 1}})", R"({"viewerHasAllianceType": {"allianceType": "PLAYER"}})"}) {
    SCOPED_TRACE(json);
    EXPECT_NE(ValueAt(mine, json, facts), FP::Zero);  // the unit's own scope reads it
    EXPECT_EQ(noFacts.node.GetValue(ExpressionFromJson(json)), FP::Zero);
    EXPECT_EQ(presentation.node.GetValue(ExpressionFromJson(json)), FP::Zero);
    EXPECT_EQ(location.node.GetValue(ExpressionFromJson(json)), FP::Zero);
  }
}

}  // namespace
}  // namespace VORN::Engine::Presentation
