// Formula evaluation over blob records: the node and value tables, the arithmetic of the tagged
// value, unit state through the world view with its fallbacks, the job's own random sequence and
// the bound on chains of named formulas.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "Engine/Simulation/Evaluation/UnitFilter.h"
#include "math/FMath.h"
#include "tests/Engine/Simulation/BlobEvaluationTesting.h"

namespace VORN::Engine::Data {
namespace {

using Test::BlobLevel;
using Test::CapturedLog;
using Test::FP;
using Test::FVector;
using Test::UnitWorld;
using Platform::Ecs::Entity;

// Wraps the constant in a "value" record, which makes it a complete formula node. VI and VD leave
// that wrapper out, because the operands of divide, modulo and exponent are bare values; mixing
// the two up gives a record of a different shape.
std::string I(int v) { return R"({"value": {"constant": {"int32Value": )" + std::to_string(v) + "}}}"; }
// Takes the number as text, so the digits reach the JSON exactly as written instead of passing
// through a C++ double and its formatting.
std::string D(const char* v) { return std::string(R"({"value": {"constant": {"doubleValue": )") + v + "}}}"; }
std::string B(bool v) { return std::string(R"({"value": {"constant": {"boolValue": )") + (v ? "true" : "false") + "}}}"; }
std::string VI(int v) { return R"({"constant": {"int32Value": )" + std::to_string(v) + "}}"; }
std::string VD(const char* v) { return std::string(R"({"constant": {"doubleValue": )") + v + "}}"; }
// An empty member list still writes the kind with an empty "expressions" array, which is how the
// cases reach the neutral result of each operation.
std::string List(const std::string& kind, const std::vector<std::string>& members) {
  std::string text = "{\"" + kind + "\": {\"expressions\": [";
  for (size_t i = 0; i < members.size(); ++i) text += (i ? ", " : "") + members[i];
  return text + "]}}";
}
// Puts both operands in unchanged, so they must be bare values from VI or VD.
std::string Binary(const std::string& kind, const std::string& left, const std::string& right) {
  return "{\"" + kind + "\": {\"left\": " + left + ", \"right\": " + right + "}}";
}
std::string Compare(const std::string& op, const std::string& left, const std::string& right) {
  return R"({"compare": {"left": {"value": )" + left + R"(}, "op": ")" + op + R"(", "right": {"value": )" + right + "}}}";
}

// One level whose named formulas are the cases, evaluated by one job over a world of units.
struct ExpressionFixture : ::testing::Test {
  // Data errors are logged once and then remembered beyond a single job. Without this reset, an
  // error reported by an earlier test would stay silent here and the checks on the captured log
  // lines would depend on test order.
  void SetUp() override { Simulation::ResetReportedDataErrors(); }

  // Builds a new world view and a new job for each call, with random state 1. Nothing kept in a
  // job carries over between calls, so tests that need a running random sequence must hold their
  // own job.
  BlobValue Eval(const BlobLevel& level, const std::string& name, const BlobExpressionContext& context = {}) {
    BlobWorldView world(units.View(), units.Services());
    ValidateValidatorJob job(level.view, world, 0, 1, 1u);
    return job.Evaluate(level.Expression(name), context);
  }
  // Joins the formulas into the "expressions" object and appends extra after its closing brace. A
  // non-empty extra must therefore begin with a comma, as in `, "units": {...}`.
  static std::string Level(const std::vector<std::pair<std::string, std::string>>& formulas, const std::string& extra = "") {
    std::string text = R"({"expressions": {)";
    for (size_t i = 0; i < formulas.size(); ++i) text += (i ? ", \"" : "\"") + formulas[i].first + "\": " + formulas[i].second;
    return text + "}" + extra + "}";
  }

  UnitWorld units;
};

// Each formula is checked for its value and for the kind of its result: one added bool stays a
// bool, while two become the integer 2.
TEST_F(ExpressionFixture, NodeKindsAndArithmetic) {
  struct Case {
    std::string formula;
    BlobValue expected;
  };
  // Integer division cuts toward zero, so -7 / 2 is -3, and modulo keeps the sign of the dividend.
  // A zero divisor yields the largest value of the kind, and INT_MIN / -1 wraps to INT_MIN, where
  // plain C++ division would be undefined. An absent left side of subtract counts as 0, giving -4.
  // An "if" adds up the chosen list: 1 < 2 holds, so 3 + 4 = 7; without a condition it gives 0
  // even though it has values.
  const std::vector<Case> cases = {
      {"{}", true},
      {R"({"value": {}})", 0},
      {List("multiply", {}), 1},
      {List("add", {}), 0},
      {List("logicAnd", {}), true},
      {List("logicOr", {}), false},
      {List("add", {B(true)}), true},
      {List("add", {B(true), B(true)}), 2},
      {List("multiply", {I(3), I(-4), I(5)}), -60},
      {List("add", {I(INT_MAX), I(1)}), INT_MIN},
      {Binary("divide", VI(7), VI(2)), 3},
      {Binary("divide", VI(-7), VI(2)), -3},
      {Binary("divide", VI(7), VD("2.0")), FP(3.5)},
      {Binary("divide", VI(5), VI(0)), 2147483647},
      {Binary("divide", VD("2.0"), VD("0.0")), FP::MaxValue},
      {Binary("divide", VI(INT_MIN), VI(-1)), INT_MIN},
      {Binary("modulo", VI(-7), VI(2)), -1},
      {Binary("modulo", VI(5), VI(0)), 2147483647},
      {Binary("modulo", VI(INT_MIN), VI(-1)), 0},
      {Binary("modulo", VD("-7.5"), VI(2)), FP(-1.5)},
      {Binary("modulo", VD("1.0"), VD("0.0")), FP::MaxValue},
      {R"({"subtract": {"left": {"value": )" + VI(10) + R"(}, "right": {"divide": {"left": )" + VI(9) + R"(, "right": )" +
           VI(2) + "}}}}",
       6},
      {R"({"subtract": {"right": {"value": )" + VI(4) + "}}}", -4},
      {Compare("GREATER_OR_EQUAL", VI(2), VD("2.0")), true},
      {Compare("LESS_THAN", VI(1), VI(2)), true},
      {Compare("GREATER_THAN", VI(1), VI(2)), false},
      {Compare("NOT_EQUAL", VD("0.5"), VD("0.5")), false},
      {Compare("LESS_OR_EQUAL", VD("0.5"), VD("0.5")), true},
      {R"({"logicNot": {"expression": {"value": )" + VI(0) + "}}}", true},
      {R"({"logicNot": {"expression": )" + Compare("LESS_THAN", VI(1), VI(2)) + "}}", false},
      {R"({"logicNot": {}})", true},
      {List("logicAnd", {B(true), I(0), R"({"namedExpression": {"name": "Missing"}})"}), false},
      {List("logicOr", {I(0), D("0.25")}), true},
      {R"({"if": {"condition": )" + Compare("LESS_THAN", VI(1), VI(2)) + R"(, "values": {"expressions": [)" + I(3) + ", " +
           I(4) + R"(]}, "elseValues": {"expressions": [)" + I(9) + "]}}}",
       7},
      {R"({"if": {"condition": )" + Compare("GREATER_THAN", VI(1), VI(2)) + R"(, "elseValues": {"expressions": [)" + I(9) +
           "]}}}",
       9},
      {R"({"if": {"values": {"expressions": [)" + I(3) + "]}}}", 0},
      {R"({"exponent": {"base": )" + VI(2) + R"(, "power": )" + VI(10) + "}}",
       Common::FixedPointMath::FMath::Pow(FP(2), FP(10))},
      {R"({"value": {"addExpressions": {"expressions": [)" + I(2) + ", " + D("0.5") + "]}}}", FP(2.5)},
      {R"({"namedExpression": {"name": "Missing"}})", 0},
  };
  std::vector<std::pair<std::string, std::string>> formulas;
  // The formula at index i belongs to the case at index i; the check loop below relies on this
  // pairing.
  for (size_t i = 0; i < cases.size(); ++i) formulas.emplace_back("F" + std::to_string(100 + i), cases[i].formula);
  const BlobLevel level(Level(formulas));
  for (size_t i = 0; i < cases.size(); ++i) {
    // Compares the text form because it names the kind as well as the number, as in "Int32 0". An
    // integer result where a fixed-point one is expected fails even when the amounts agree.
    EXPECT_EQ(Eval(level, formulas[i].first).ToString(), cases[i].expected.ToString()) << cases[i].formula;
  }
  // Conversions of the tagged value.
  EXPECT_EQ(BlobValue(FP(-0.5)).ToInt32(), -1);
  // Truth is decided on the raw value, not after conversion to an integer: the smallest positive
  // step would convert to 0 but still counts as true.
  EXPECT_TRUE(BlobValue(FP::FromRaw(1)).ToBool());
  EXPECT_EQ(BlobValue(true).ToFP(), FP::One);
}

TEST_F(ExpressionFixture, BadRecordsGiveNeutralValuesAndAreReportedOnce) {
  // The faulty exponent sits inside a sum, so the test shows that only that member drops to 0 and
  // the rest of the formula still counts.
  const BlobLevel level(Level({{"Pow", R"({"add": {"expressions": [)" + I(5) + R"(, {"exponent": {"base": )" + VI(-2) +
                                           R"(, "power": )" + VD("0.5") + "}}]}}"},
                               {"NoRange", R"({"value": {"random": {}}})"}}));
  CapturedLog log;
  for (int i = 0; i < 3; ++i) {
    // The exponent's 0 is a fixed-point value, so 5 + 0 comes out as fixed point and not as Int32
    // 5.
    EXPECT_EQ(Eval(level, "Pow").ToString(), BlobValue(FP(5)).ToString());
    EXPECT_EQ(Eval(level, "NoRange").ToString(), "Int32 0");
  }
  // Three passes, each with new jobs, leave one line per fault, in the order of first evaluation.
  EXPECT_EQ(log.Lines, (std::vector<std::string>{
                           "Invalid expression: exponent of a negative base has no value; the result is 0.",
                           "Invalid expression: Value random expression type is <None>"}));

  // A record whose kind numbers lie beyond the schema (as a corrupted blob would hold them).
  std::vector<std::byte> storage(sizeof(ValidateValidatorJob::Expression) + alignof(ValidateValidatorJob::Expression));
  // std::align changes both the pointer and the remaining space, so they need variables of their
  // own. The extra alignment bytes in the storage guarantee that an aligned record fits.
  void* raw = storage.data();
  std::size_t space = storage.size();
  auto* record = static_cast<ValidateValidatorJob::Expression*>(
      std::align(alignof(ValidateValidatorJob::Expression), sizeof(ValidateValidatorJob::Expression), raw, space));
  using Case = ValidateValidatorJob::Expression::OneofType;
  BlobWorldView world(units.View(), units.Services());
  ValidateValidatorJob job(level.view, world, 0, 1, 1u);
  // The order matters: 1 << 30 comes last because the check after the loop expects 1073741824 in
  // the newest log line.
  for (const std::int32_t kind : {10, 15, -1, 1 << 30}) {
    const auto value = static_cast<Case>(kind);
    // Overwrites only the kind number. The other bytes keep the zeros the vector was filled with.
    std::memcpy(reinterpret_cast<std::byte*>(record) + offsetof(ValidateValidatorJob::Expression, OneofTypeCase), &value,
                sizeof(value));
    EXPECT_EQ(job.Evaluate(*record, {}).ToString(), "Int32 0") << kind;
  }
  EXPECT_EQ(log.Lines.back(), "Unhandled validator expression type 1073741824");
}

TEST_F(ExpressionFixture, NamedFormulaChainsStopAtDepthTen) {
  // Ten hops reach the constant; an eleventh is refused and logged once.
  std::vector<std::pair<std::string, std::string>> formulas;
  // Builds N101 -> N102 up to N111 -> N112. Starting at N102 takes ten hops to reach the constant,
  // starting at N101 takes eleven.
  for (int i = 1; i <= 11; ++i) {
    formulas.emplace_back("N" + std::to_string(100 + i), R"({"namedExpression": {"name": "N)" + std::to_string(101 + i) + "\"}}");
  }
  formulas.emplace_back("N112", I(5));
  formulas.emplace_back("Self", R"({"add": {"expressions": [)" + I(1) + R"(, {"namedExpression": {"name": "Self"}}]}})");
  const BlobLevel level(Level(formulas));
  CapturedLog log;
  EXPECT_EQ(Eval(level, "N102").ToString(), "Int32 5");
  // Has to be checked before N101 is evaluated, since that call writes the line expected below.
  EXPECT_TRUE(log.Lines.empty());
  EXPECT_EQ(Eval(level, "N101").ToString(), "Int32 0");
  EXPECT_EQ(Eval(level, "N101").ToString(), "Int32 0");
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_NE(log.Lines[0].find("is evaluated at the depth of more than 10"), std::string::npos) << log.Lines[0];
  // A formula naming itself adds 1 per level: ten levels open, the eleventh gives 0.
  EXPECT_EQ(Eval(level, "Self").ToString(), "Int32 11");
}

TEST_F(ExpressionFixture, RandomValuesFollowTheJobsXorShiftState) {
  const BlobLevel level(Level({{"Same", R"({"value": {"random": {"int32Value": {"min": 3, "max": 3}}}})"},
                               {"Small", R"({"value": {"random": {"int32Value": {"min": 1, "max": 4}}}})"},
                               {"Reversed", R"({"value": {"random": {"int32Value": {"min": 4, "max": 1}}}})"},
                               {"Real", R"({"value": {"random": {"doubleValue": {"min": -1.0, "max": 1.0}}}})"}}));
  BlobWorldView world(units.View(), units.Services());
  // One job serves all draws here. Going through Eval would restart at state 1 each time and
  // repeat the same number.
  ValidateValidatorJob job(level.view, world, 0, 1, 1u);
  // The draw of a 3..3 range still advances the state: 1 -> 270369.
  EXPECT_EQ(job.Evaluate(level.Expression("Same"), {}).ToString(), "Int32 3");
  // With the xorshift steps 13, 17 and 5, state 1 becomes 8193, stays 8193 after the right shift,
  // and 8193 ^ (8193 << 5) = 270369.
  EXPECT_EQ(job.RandomState(), 270369u);
  std::vector<int> seen(5, 0);
  for (int i = 0; i < 2000; ++i) {
    // The upper bound is excluded, and reversed bounds are put in order, so both formulas yield 1,
    // 2 or 3.
    for (const char* name : {"Small", "Reversed"}) {
      const std::int32_t v = job.Evaluate(level.Expression(name), {}).ToInt32();
      ASSERT_GE(v, 1);
      ASSERT_LT(v, 4);
      // The two assertions above end the test on a value out of range, so the index stays within
      // the five counters.
      ++seen[static_cast<size_t>(v)];
    }
    const FP real = job.Evaluate(level.Expression("Real"), {}).ToFP();
    ASSERT_GE(real, FP(-1));
    ASSERT_LT(real, FP(1));
  }
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  EXPECT_GT(seen[3], 0);

  // Two jobs from the same state give the same sequence; Create draws one number.
  ValidateValidatorJob a(level.view, world, 0, 1, 99u), b(level.view, world, 0, 1, 99u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(a.Evaluate(level.Expression("Real"), {}), b.Evaluate(level.Expression("Real"), {}));
  }
  // Two generators with the same seed: copy replays what Create is expected to take from shared.
  Common::FixedPointMath::FRandom shared(5), copy(5);
  const auto created = ValidateValidatorJob::Create(BlobJobSource{level.view, &world, 0, 1, &shared});
  // The drawn number is not used as the state directly; it first goes through one xorshift step.
  EXPECT_EQ(created.RandomState(), UnitFilterExtensions::NextXorShift(static_cast<std::uint32_t>(copy.Next())));
  // The generators agree only if Create drew exactly once; a second draw would leave shared one
  // number ahead.
  EXPECT_EQ(shared.Next(), copy.Next());
}

TEST_F(ExpressionFixture, UnitValuesAndTheirFallbacks) {
  const std::string extra = R"(, "units": {"Archer": {"level": 4}}, "abilities": {"Blink": {"level": 3}},
      "behaviors": {"Burn": {}}, "effects": {"Hit": {"damage": {"damageAmount": 10}}, "Mend": {"heal": {"healAmount": 6}}})";
  // The text in more continues the same record after the unit, so it must start with a comma too.
  auto unitValue = [](const std::string& kind, const std::string& unit, const std::string& more = "") {
    return R"({"value": {")" + kind + R"(": {"unit": ")" + unit + "\"" + more + "}}}";
  };
  BlobLevel level(Level(
      {{"Health", unitValue("health", "CASTER_UNIT")},
       {"TargetHealth", unitValue("health", "TARGET_UNIT")},
       {"ManaFraction", unitValue("manaFraction", "SOURCE_UNIT")},
       {"Level", unitValue("unitLevel", "CASTER_UNIT")},
       {"Tags", unitValue("tagCount", "CASTER_UNIT", R"(, "tagName": "Fire")")},
       {"TargetTags", unitValue("tagCount", "TARGET_UNIT", R"(, "tagName": "Fire")")},
       {"Stacks", unitValue("behaviorStackCount", "CASTER_UNIT", R"(, "behavior": "Burn")")},
       {"Elapsed", unitValue("behaviorElapsedTime", "CASTER_UNIT", R"(, "behavior": "Burn")")},
       {"Cooldown", unitValue("unitAbilityCooldown", "CASTER_UNIT", R"(, "ability": "Blink")")},
       {"Period", unitValue("unitAbilityCooldown", "CASTER_UNIT", R"(, "ability": "Blink", "useCooldownPeriod": true)")},
       {"AbilityLevel", R"({"value": {"abilityLevel": {"ability": "Blink"}}})"},
       {"Damage", R"({"value": {"damageAmount": {"multiplier": 1.5}}})"},
       {"Heal", R"({"value": {"healAmount": {"multiplier": 2}}})"},
       {"Crit", R"({"value": {"effectCriticalHit": {}}})"}},
      extra));
  level.effects.Validate(level.set);  // builds the effects' amounts

  // No mana is set, so the 0.5 expected from ManaFraction rests on the defaults of UnitSetup.
  UnitWorld::UnitSetup setup;
  // Links the unit to the Archer data, where the expected level 4 comes from.
  setup.TypeId = level.units.Get("Archer")->Id;
  setup.Health = FP(40);
  const Entity caster = units.Make(setup);
  const auto burn = level.behaviors.Get("Burn")->Id, blink = level.abilities.Get("Blink")->Id;
  {
    auto tags = units.Manager.GetBuffer<Simulation::Components::UnitTagBufferElement>(caster);
    // The counts 2, 1, 4 and 8 give a different sum for every selection, so a wrong total shows
    // which entries were included. The expected 3 is 2 + 1; counting tree 7 as well would give 7.
    tags.Add({.EffectTreeId = 5, .TagNameId = 2, .Count = 2});   // Fire of the caster's effect tree 5
    tags.Add({.EffectTreeId = -1, .TagNameId = 2, .Count = 1});  // Fire of no effect tree
    tags.Add({.EffectTreeId = 7, .TagNameId = 2, .Count = 4});   // Fire of another tree
    tags.Add({.EffectTreeId = 5, .TagNameId = 3, .Count = 8});   // Ice
    Simulation::PassiveBehaviorBufferElement behavior;
    behavior.BehaviorId = burn;
    behavior.StackCount = 2;
    behavior.Progress = FP(1.5);
    units.Manager.GetBuffer<Simulation::PassiveBehaviorBufferElement>(caster).Add(behavior);
    Simulation::AbilityBufferElement ability;
    ability.Id = blink;
    // Cooldown and period differ so that the Period case can tell whether useCooldownPeriod was
    // honoured.
    ability.Cooldown = FP(3);
    ability.PeriodBase = FP(6);
    units.Manager.GetBuffer<Simulation::AbilityBufferElement>(caster).Add(ability);
  }
  Simulation::EffectCaster effectCaster;
  effectCaster.Entity = caster;
  effectCaster.EffectTreeId = 5;
  effectCaster.IsCriticalHit = Common::Bool(true);
  Simulation::EffectSource source;
  source.Entity = caster;
  const BlobExpressionContext onUnit(effectCaster, source, Simulation::Target::FromEntity(caster),
                                     level.effects.GetEffect("Hit"));
  // Differs from onUnit in both target and effect: a bare location and a heal, used for the
  // fallback cases.
  const BlobExpressionContext onPoint(effectCaster, source, Simulation::Target::FromLocation(FVector()),
                                      level.effects.GetEffect("Mend"));
  struct Case {
    // Held by reference, so both contexts must outlive the table.
    const char* name;
    const BlobExpressionContext& context;
    BlobValue expected;
  };
  // Amounts are scaled by the formula: Hit gives 10 * 1.5 = 15 and Mend gives 6 * 2 = 12. The
  // fallback kind depends on the value asked for: health without a unit is a fixed-point 0, a tag
  // count is Int32 0.
  const std::vector<Case> cases = {
      {"Health", onUnit, FP(40)},
      {"TargetHealth", onUnit, FP(40)},
      {"TargetHealth", onPoint, FP(0)},  // a location has no unit: Double 0
      {"ManaFraction", onUnit, FP(0.5)},
      {"Level", onUnit, 4},
      {"Tags", onUnit, 3},        // tree 5 and no tree
      {"TargetTags", onPoint, 0},  // Int32 0 without a unit
      {"Stacks", onUnit, 2},
      {"Elapsed", onUnit, FP(1.5)},
      {"Cooldown", onUnit, FP(3)},
      {"Period", onUnit, FP(6)},
      {"AbilityLevel", onUnit, 3},
      {"Damage", onUnit, FP(15)},
      {"Damage", onPoint, FP(0)},  // a heal effect has no damage amount
      {"Heal", onPoint, FP(12)},
      {"Heal", onUnit, FP(0)},
      {"Crit", onUnit, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(level, c.name, c.context).ToString(), c.expected.ToString()) << c.name;

  // A caster of no effect tree counts the entries of no tree once.
  BlobExpressionContext noTree = onUnit;
  // With -1 the caster's own tree and "no tree" are the same entry, which must give 1 and not 2.
  noTree.EffectCaster.EffectTreeId = -1;
  EXPECT_EQ(Eval(level, "Tags", noTree).ToString(), "Int32 1");
  // A caster that no longer exists reads the fallbacks.
  units.Manager.DestroyEntity(caster);
  // The cache is cleared through the class, not through one view, so a new view in Eval would not
  // be enough to forget the destroyed unit.
  Simulation::WorldView::InvalidateCache();
  EXPECT_EQ(Eval(level, "Health", onUnit).ToString(), BlobValue(FP(0)).ToString());
  EXPECT_EQ(Eval(level, "Stacks", onUnit).ToString(), "Int32 0");
  // The missing level falls back to a fixed-point 0, although a living unit's level is an Int32.
  EXPECT_EQ(Eval(level, "Level", onUnit).ToString(), BlobValue(FP(0)).ToString());
}

}  // namespace
}  // namespace VORN::Engine::Data
