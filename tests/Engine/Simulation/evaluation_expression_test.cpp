// Formula evaluation: the value rules (kinds, conversions, operators, zero divisors), the node
// kinds, the order of random draws, named formulas and their depth cut, the unit-reading value
// kinds against a small world, and bad data that must not stop a tick.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "EvaluationTesting.h"
#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Simulation/Evaluation/ValidatorEvaluation.h"

namespace VORN::Engine::Simulation {
namespace {

using namespace Testing;
using Value = ExpressionContext::Value;
using Kind = Value::ValueType;
using Expression = pb::ValidatorExpressions::Expression;

// Besides testing overflow, this is the value that an Int32 division or remainder by zero yields
// in the tables below.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Each call makes a new unit and uses it as both caster and target. The unit is fresh, but the
// world's random generator and logged-once state carry over from call to call, so the order of
// calls within a test matters.
Value Eval(EvaluationWorld& world, const std::string& json) {
  const Entity unit = world.MakeUnit(1, 1);
  return world.Context(unit, unit).Evaluate(FromJson<Expression>(json));
}

// The three conversions are independent. The smallest positive FP is true as a bool but 0 as an
// integer, so testing ToInt32 is no substitute for ToBool. Fractions round down and not towards
// zero: -0.5 becomes -1.
TEST(ExpressionValue, ConversionsBetweenKinds) {
  struct Case {
    Value value;
    bool asBool;
    std::int32_t asInt;
    std::int64_t asRaw;
  } cases[] = {
      {Value(), false, 0, 0},
      {Value(true), true, 1, FP::One.RawValue()},
      {Value(-3), true, -3, FP(-3).RawValue()},
      {Value(FP::FromRaw(1)), true, 0, 1},                                           // raw not 0 is true
      {Value(FP(-0.5)), true, -1, FP(-0.5).RawValue()},                                // floor
      {Value(FP(2.75)), true, 2, FP(2.75).RawValue()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.ToBool(), c.asBool);
    EXPECT_EQ(c.value.ToInt32(), c.asInt);
    EXPECT_EQ(c.value.ToFP().RawValue(), c.asRaw);
  }
  // A default value is false of kind Bool, not an Int32 0, although both convert to the same
  // numbers.
  EXPECT_EQ(Value().Type(), Kind::Bool);
}

// Empty lists give the neutral value of their operator: 0 for a sum, 1 for a product, false for
// "or", true for "and". Integer division cuts towards zero, so -7 / 2 is -3 with remainder -1,
// whereas turning an FP into an integer rounds down.
TEST(ExpressionNodes, ArithmeticKindsAndZeroDivisors) {
  // The expected value fixes the kind as well as the number. One flag summed alone stays a Bool,
  // two flags give the Int32 2, and an FP operand turns the result into FP: 1 + 0.5 is 1.5. Powers
  // are FP even for two integers.
  struct Case {
    // Zero divisors give the largest value of the result's kind and ignore the sign of the
    // dividend, so -5 / 0.0 is also FP::MaxValue. The smallest Int32 divided by -1 has no Int32
    // result, and plain C++ division would be undefined there; the evaluator yields the smallest
    // Int32 again, with remainder 0.
    std::string json;
    // An "if" with an empty condition takes the else branch: with a value of 4 and no else list
    // the result is 0. An empty expression standing alone, by contrast, is true.
    Value expected;
  } cases[] = {
      {"{}", Value(true)},
      {Add({Flag(true)}), Value(true)},
      {Add({Flag(true), Flag(true)}), Value(2)},
      {Add({Int(1), Dbl("0.5")}), Value(FP(1.5))},
      {Add({}), Value(0)},
      {Mul({}), Value(1)},
      {Mul({Int(3), Int(-4), Dbl("0.5")}), Value(FP(-6))},
      {Add({Int(kMax), Int(1)}), Value(kMin)},  // int32 wraps
      {Div(Int(7), Int(2)), Value(3)},
      {Div(Int(-7), Int(2)), Value(-3)},
      {Mod(Int(-7), Int(2)), Value(-1)},
      {Div(Int(7), Dbl("2.0")), Value(FP(3.5))},
      {Div(Int(5), Int(0)), Value(kMax)},
      {Div(Int(5), Dbl("0.0")), Value(FP::MaxValue)},
      {Div(Int(-5), Dbl("0.0")), Value(FP::MaxValue)},
      {Mod(Int(5), Int(0)), Value(kMax)},
      {Mod(Dbl("5.5"), Dbl("0.0")), Value(FP::MaxValue)},
      {Div(Int(kMin), Int(-1)), Value(kMin)},
      {Mod(Int(kMin), Int(-1)), Value(0)},
      {Mod(Dbl("7.5"), Int(2)), Value(FP(1.5))},
      {R"({"subtract":{"left":{"value":{"constant":{"int32Value":9}}}}})", Value(9)},  // unset right is Int32 0
      {R"({"divide":{}})", Value(kMax)},                                                // 0 / 0
      {Pow(Int(2), Int(3)), Value(FP(8))},
      {Pow(Int(0), Int(-1)), Value(FP::MaxValue)},
      {Compare(Flag(true), "EQUAL", Int(1)), Value(true)},
      {Compare(Int(1), "EQUAL", Dbl("1.0")), Value(true)},
      {Compare(Int(1), "NOT_EQUAL", Dbl("1.5")), Value(true)},
      {Compare(Int(2), "GREATER_THAN", Int(1)), Value(true)},
      {Compare(Int(1), "LESS_OR_EQUAL", Int(1)), Value(true)},
      {Compare(Int(1), "GREATER_OR_EQUAL", Dbl("1.5")), Value(false)},
      {Compare(Int(1), "LESS_THAN", Int(1)), Value(false)},
      {R"({"logicOr":{}})", Value(false)},
      {R"({"logicAnd":{}})", Value(true)},
      {R"({"logicNot":{"expression":{"value":{"constant":{"int32Value":0}}}}})", Value(true)},
      {R"({"if":{}})", Value(0)},
      {R"({"if":{"condition":{}, "values":{"expressions":[{"value":{"constant":{"int32Value":4}}}]}}})", Value(0)},
      {"{\"if\":{\"condition\":{\"compare\":" + ValueOf(Compare(Int(2), "GREATER_THAN", Int(1))) +
           "},\"values\":{\"expressions\":[" + Int(4) + "]},\"elseValues\":{\"expressions\":[" + Int(5) + "]}}}",
       Value(4)},
      {"{\"if\":{\"condition\":{\"compare\":" + ValueOf(Compare(Int(0), "GREATER_THAN", Int(1))) +
           "},\"values\":{\"expressions\":[" + Int(4) + "]}}}",
       Value(0)},  // unset else branch is an empty sum
      {R"({"value":{"effectCriticalHit":{}}})", Value(0)},
  };
  EvaluationWorld world;
  for (const auto& c : cases) {
    const Value got = Eval(world, c.json);
    // The message prints the kind beside the raw number, because values of different kinds can
    // convert to the same raw number, such as true and 1.0.
    EXPECT_TRUE(got.IsSame(c.expected)) << c.json << " gave kind " << static_cast<int>(got.Type()) << " raw "
                                        << got.ToFP().RawValue();
  }
}

// The order of draws is part of the result: a simulation that draws in another order, or once too
// often, goes on with different numbers from there.
TEST(ExpressionNodes, RandomDrawsFollowOperandOrderAndShortCircuits) {
  EvaluationWorld world;
  const std::string randomInt = R"({"value":{"random":{"int32Value":{"min":1,"max":1000}}}})";
  // Must start from the same state as the world's generator. The test repeats by hand each draw
  // the evaluator is expected to make.
  Common::FixedPointMath::FRandom mirror{7};

  // Left before right: the quotient of the first draw by the second.
  const std::int32_t left = mirror.Next(1, 1000), right = mirror.Next(1, 1000);
  // The minimum of 1 keeps the second draw from being a zero divisor. Taking the operands in the
  // other order would give right / left.
  EXPECT_TRUE(Eval(world, Div(randomInt, randomInt)).IsSame(Value(left / right)));

  // A failed `and` and a passed `or` stop before the random element: no draw.
  EXPECT_TRUE(Eval(world, R"({"logicAnd":{"expressions":[)" + Flag(false) + "," + randomInt + "]}}").IsSame(Value(false)));
  // The results alone would be the same with an extra draw. What shows that none was made is the
  // later comparisons, which would then be one draw out of step.
  EXPECT_TRUE(Eval(world, R"({"logicOr":{"expressions":[)" + Flag(true) + "," + randomInt + "]}}").IsSame(Value(true)));
  // Equal bounds draw nothing; reversed bounds are ordered.
  EXPECT_TRUE(Eval(world, R"({"value":{"random":{"int32Value":{"min":3,"max":3}}}})").IsSame(Value(3)));
  const Value reversed = Eval(world, R"({"value":{"random":{"int32Value":{"min":5,"max":1}}}})");
  // The mirror gets the bounds in the same reversed order, so one draw is expected here as for
  // ordered bounds.
  EXPECT_TRUE(reversed.IsSame(Value(mirror.Next(5, 1))));
  const Value real = Eval(world, R"({"value":{"random":{"doubleValue":{"min":0.5,"max":2.5}}}})");
  EXPECT_TRUE(real.IsSame(Value(mirror.Next(FP(0.5), FP(2.5)))));
  // Both generators are still in step.
  EXPECT_EQ(world.Random.Next(), mirror.Next());
}

// Formulas may name themselves or each other, so the evaluator limits the depth of the chain
// instead of relying on the data to be free of loops.
TEST(ExpressionNodes, NamedFormulasAndTheirDepthCut) {
  Level level(R"({"expressions": {
      "Self": {"add": {"expressions": [{"value":{"constant":{"int32Value":1}}}, {"namedExpression":{"name":"Self"}}]}},
      "Ping": {"namedExpression": {"name": "Pong"}},
      "Pong": {"add": {"expressions": [{"value":{"constant":{"int32Value":2}}}, {"namedExpression":{"name":"Ping"}}]}},
      "Half": {"value": {"constant": {"doubleValue": 0.5}}}}})");
  EvaluationWorld world;
  world.Use(level);
  Platform::CapturingLogSink log;
  EXPECT_TRUE(Eval(world, Named("Half")).IsSame(Value(FP(0.5))));
  // An unknown name counts as the Int32 0 and, as the next check shows, logs no error.
  EXPECT_TRUE(Eval(world, Named("Missing")).IsSame(Value(0)));
  EXPECT_TRUE(log.Messages(Platform::LogLevel::Error).empty());

  // Ten nested evaluations of Self add 1 each; the eleventh call is cut and yields 0.
  EXPECT_TRUE(Eval(world, Named("Self")).IsSame(Value(10)));
  const std::vector<std::string> cut = {
      "Named expression Self is evaulated at the depth of more than 10 (a chain of more than 10 named expressions). You "
      "probably have an infinite loop."};
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error), cut);
  // Every tick meets the same loop again: the line is not repeated.
  EXPECT_TRUE(Eval(world, Named("Self")).IsSame(Value(10)));
  // The sink has been collecting since before the first evaluation, so an unchanged list means
  // that the second one added no line.
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error), cut);
  // A loop through two names: five rounds of Pong (2 each) before the cut.
  EXPECT_TRUE(Eval(world, Named("Ping")).IsSame(Value(10)));
}

TEST(ExpressionNodes, BadDataLogsOnceAndYieldsNeutralValues) {
  EvaluationWorld world;
  Platform::CapturingLogSink log;
  Expression unknownOp = FromJson<Expression>(Compare(Int(1), "EQUAL", Int(1)));
  // The number is cast straight into the message, so the evaluator itself meets an operator it
  // does not know.
  unknownOp.mutable_compare()->set_op(static_cast<pb::ValidatorExpressions::CompareExpression::Operator>(42));
  const Entity unit = world.MakeUnit(1, 1);
  // Three rounds with three faults each would log nine lines without the once-only rule. The
  // expected list has three.
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_TRUE(world.Context(unit, unit).Evaluate(unknownOp).IsSame(Value(false)));
    // A negative base with a fractional exponent has no real value. The result is an FP zero,
    // matching the kind that powers give, while the random element without a type gives an Int32
    // 0.
    EXPECT_TRUE(Eval(world, Pow(Int(-2), Dbl("0.5"))).IsSame(Value(FP::Zero)));
    EXPECT_TRUE(Eval(world, R"({"value":{"random":{}}})").IsSame(Value(0)));
  }
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            (std::vector<std::string>{"Unknown op 42",
                                      "Invalid expression: exponent of a negative base has no value; the result is 0.",
                                      "Invalid expression: Value random expression type is <None>"}));
  // A negative base with power 0 is 1, as for every base.
  EXPECT_TRUE(Eval(world, Pow(Int(-2), Int(0))).IsSame(Value(FP::One)));

}

TEST(ExpressionUnits, UnitValuesReadThePickedUnit) {
  Level level(R"({
      "units": {"Tower": {"level": 3}},
      "abilities": {"Fire": {"level": 2}},
      "behaviors": {"Burn": {}, "Chill": {}},
      "dataUpgrades": {"Armor": {"level": 4}}})");
  EvaluationWorld world;
  world.Use(level);
  const Entity caster = world.MakeUnit(1, 1);
  // Owner, health and maximum differ from the caster's, so reading the wrong unit shows up in the
  // table: 30 of 120 here against 100 for the caster.
  const Entity target = world.MakeUnit(2, 2, FVector::zero(), FP(30), FP(120));
  // This is a local copy, so the changed type id takes effect only through SetComponentData below.
  auto unit = world.Manager.GetComponentData<Components::UnitComponent>(target);
  unit.Info.TypeId = level.Units.Get("Tower")->Id;
  world.Manager.SetComponentData(target, unit);
  PassiveBehaviorBufferElement burn;
  // Stack count, progress and duration are 4, 1.25 and 6, so a formula that reads the wrong field
  // of the behavior gets a visibly wrong number.
  burn.BehaviorId = level.Behaviors.GetBehavior("Burn")->Id;
  burn.StackCount = 4;
  burn.Progress = FP(1.25);
  burn.Duration = FP(6);
  world.Manager.GetBuffer<PassiveBehaviorBufferElement>(target).Add(burn);
  AbilityBufferElement fire;
  fire.Id = level.Abilities.GetAbilityId("Fire");
  // The remaining cooldown is 2 and the full period 8, which separates the plain ability query
  // from the one with useCooldownPeriod.
  fire.Cooldown = FP(2);
  fire.PeriodBase = FP(8);
  world.Manager.GetBuffer<AbilityBufferElement>(target).Add(fire);
  // The key is the unit, an effect tree and the tag name. The entry under -1 counts together with
  // the one for the caster's tree, so the expected tag count is 2 + 3 = 5.
  world.Tags.Counts[{target.Index, -1, "wet"}] = 2;
  world.Tags.Counts[{target.Index, 5, "wet"}] = 3;   // held for the caster's effect tree
  world.Tags.Counts[{target.Index, 6, "wet"}] = 100;  // another tree: not counted
  world.Movement.Remaining[target.Index] = FP(17.5);

  // The kind of the result depends on the value that is read: the ability level is an Int32 2, but
  // the upgrade level an FP 4. A missing component or ability gives zero and does not stop the
  // evaluation.
  struct Case {
    std::string json;
    Value expected;
  } cases[] = {
      {UnitValue("health", "TARGET_UNIT"), Value(FP(30))},
      {UnitValue("maxHealth", "TARGET_UNIT"), Value(FP(120))},
      {UnitValue("healthFraction", "TARGET_UNIT"), Value(FP(30) / FP(120))},
      {UnitValue("health", "CASTER_UNIT"), Value(FP(100))},
      {UnitValue("mana", "TARGET_UNIT"), Value(FP::Zero)},  // no mana component
      {UnitValue("unitLevel", "TARGET_UNIT"), Value(3)},
      {UnitValue("unitLevel", "CASTER_UNIT"), Value(0)},  // type id 0 names no unit type
      {UnitValue("tagCount", "TARGET_UNIT", R"(,"tagName":"wet")"), Value(5)},
      {UnitValue("behaviorStackCount", "TARGET_UNIT", R"(,"behavior":"Burn")"), Value(4)},
      {UnitValue("behaviorElapsedTime", "TARGET_UNIT", R"(,"behavior":"Burn")"), Value(FP(1.25))},
      {UnitValue("behaviorDuration", "TARGET_UNIT", R"(,"behavior":"Burn")"), Value(FP(6))},
      {UnitValue("behaviorStackCount", "TARGET_UNIT", R"(,"behavior":"Chill")"), Value(0)},
      {UnitValue("unitAbilityCooldown", "TARGET_UNIT", R"(,"ability":"Fire")"), Value(FP(2))},
      {UnitValue("unitAbilityCooldown", "TARGET_UNIT", R"(,"ability":"Fire","useCooldownPeriod":true)"), Value(FP(8))},
      {UnitValue("unitAbilityCooldown", "CASTER_UNIT", R"(,"ability":"Fire")"), Value(FP::Zero)},
      {UnitValue("remainingPathDistance", "TARGET_UNIT"), Value(FP(17.5))},
      {UnitValue("remainingPathDistance", "CASTER_UNIT"), Value(FP::Zero)},
      {R"({"value":{"abilityLevel":{"ability":"Fire"}}})", Value(2)},
      {R"({"value":{"upgradeLevel":{"dataUpgrade":"Armor"}}})", Value(FP(4))},
      {R"({"value":{"damageAmount":{"multiplier":1.5}}})", Value(FP(15))},
      {R"({"value":{"healAmount":{"multiplier":2}}})", Value(FP::Zero)},  // not a heal effect
  };
  for (const auto& c : cases) {
    // The 10 is the damage amount of this evaluation, so the multiplier of 1.5 gives 15. No effect
    // is passed, which is why the heal amount is zero.
    const Value got = world.Context(caster, target, FP(10)).Evaluate(FromJson<Expression>(c.json));
    EXPECT_TRUE(got.IsSame(c.expected)) << c.json << " gave raw " << got.ToFP().RawValue();
  }

  // Missing catalog names give their defaults after the catalogs' own lines.
  Platform::CapturingLogSink log;
  EXPECT_TRUE(world.Context(caster, target).Evaluate(FromJson<Expression>(R"({"value":{"abilityLevel":{"ability":"Ice"}}})"))
                  .IsSame(Value(0)));
  // A behavior name missing from the catalog gives an Int32 0, while the duration of a behavior
  // the unit carries is an FP.
  EXPECT_TRUE(world.Context(caster, target)
                  .Evaluate(FromJson<Expression>(UnitValue("behaviorDuration", "TARGET_UNIT", R"(,"behavior":"Nope")")))
                  .IsSame(Value(0)));
  // One line for the unknown ability and one for the unknown behavior.
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error).size(), 2u);
}

TEST(ExpressionUnits, NoUnitGivesEachKindsDefault) {
  EvaluationWorld world;
  const Entity caster = world.MakeUnit(1, 1);
  // Destroyed on the next line, so the handle is stale but not null. A formula must treat it like
  // a missing unit.
  const Entity gone = world.MakeUnit(2, 2);
  world.Manager.DestroyEntity(gone);
  EffectCaster c;
  c.Entity = caster;
  // Read by the last check of this test, where the flag counts as 1 in a sum: 1 + 0.5 = 1.5.
  c.IsCriticalHit = true;
  // A source made from a point carries a position and an owner but no unit, so SOURCE_UNIT has
  // nothing to resolve to.
  const EffectSource fromPoint(FVector(FP(1), FP(0), FP(2)), {}, 1, 1);
  ExpressionContext atPoint(c, fromPoint, Target::FromLocation(FVector::zero()), world.Manager, nullptr, FP::Zero);
  ExpressionContext atGone(c, fromPoint, Target::FromEntity(gone), world.Manager, nullptr, FP::Zero);
  // A location target and a destroyed unit are two different ways to have no unit. Both must give
  // the same defaults, so each check runs on both contexts.
  for (ExpressionContext* context : {&atPoint, &atGone}) {
    EXPECT_TRUE(context->Evaluate(FromJson<Expression>(UnitValue("health", "SOURCE_UNIT"))).IsSame(Value(FP::Zero)));
    EXPECT_TRUE(context->Evaluate(FromJson<Expression>(UnitValue("shield", "TARGET_UNIT"))).IsSame(Value(FP::Zero)));
    // With no unit the level is an FP zero, whereas a living unit without a known type gives an
    // Int32 0, as in the previous test. The two must not be merged.
    EXPECT_TRUE(context->Evaluate(FromJson<Expression>(UnitValue("unitLevel", "TARGET_UNIT"))).IsSame(Value(FP::Zero)));
    EXPECT_TRUE(context->Evaluate(FromJson<Expression>(UnitValue("tagCount", "TARGET_UNIT", R"(,"tagName":"x")")))
                    .IsSame(Value(0)));
  }
  // The critical-hit flag follows the caster record.
  EXPECT_TRUE(atPoint.Evaluate(FromJson<Expression>(Add({R"({"value":{"effectCriticalHit":{}}})", Dbl("0.5")})))
                  .IsSame(Value(FP(1.5))));
}

TEST(ExpressionUnits, HealAmountOfAHealEffect) {
  const auto effects = FromJson<pb::DataFile>(R"({"effects": {"Mend": {"heal": {"healAmount": 12}}}})");
  Data::EffectData catalog;
  catalog.Load(effects);
  EvaluationWorld world;
  const Entity unit = world.MakeUnit(1, 1);
  Data::EffectBase* mend = catalog.GetEffect("Mend");
  // Stops the test before the pointer is used. The type check after it does the same for the
  // static_cast to EffectHeal further down.
  ASSERT_NE(mend, nullptr);
  ASSERT_EQ(mend->GetEffectType(), Data::EffectType::Heal);
  std::string output;
  // Called before HealAmount is read, so that the amount compared is the built one. The catalog
  // set can be empty because "Mend" refers to no other data.
  mend->BuildDataAndReferences(Data::CatalogSet{}, output);
  const FP amount = static_cast<const Data::EffectHeal*>(mend)->HealAmount;
  ASSERT_EQ(amount, FP(12));
  // Passing the effect as the last argument is what gives healAmount something to read: 12 * 0.5 =
  // 6. In the earlier table the same query without a heal effect gave zero.
  EXPECT_TRUE(world.Context(unit, unit, FP::Zero, mend)
                  .Evaluate(FromJson<Expression>(R"({"value":{"healAmount":{"multiplier":0.5}}})"))
                  .IsSame(Value(amount * FP(0.5))));
}

// Accumulate returns a plain FP and not a Value, so the Int32 1 and the 2.5 come out as 3.5, and
// an empty list as an FP zero, where an empty "add" node gives an Int32 0.
TEST(FormulaLists, AccumulateSumsInFP) {
  EvaluationWorld world;
  const Entity unit = world.MakeUnit(1, 1);
  const auto list = FromJson<pb::ValidatorExpressions::AddExpression>(R"({"expressions": [)" + Int(1) + "," + Dbl("2.5") + "]}");
  EffectCaster c;
  c.Entity = unit;
  EXPECT_EQ(ValidatorExtension::Accumulate(&list.expressions(), c, EffectSource(), Target::FromEntity(unit), world.Manager, nullptr),
            FP(3.5));
  // A list without entries and a null list both sum to zero, so a caller whose formula is unset
  // can pass nullptr and needs no check of its own.
  const pb::ValidatorExpressions::AddExpression empty;
  EXPECT_EQ(ValidatorExtension::Accumulate(&empty.expressions(), c, EffectSource(), Target(), world.Manager, nullptr), FP::Zero);
  EXPECT_EQ(ValidatorExtension::Accumulate(nullptr, c, EffectSource(), Target(), world.Manager, nullptr), FP::Zero);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
