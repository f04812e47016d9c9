// Validator verdicts over unit state: negation, the area searches with their filters and target
// validators, the per-unit kinds, the wave and point kinds, combines and the depth cut of cyclic
// validator data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EvaluationTesting.h"
#include "Engine/Simulation/Evaluation/ValidatorEvaluation.h"

namespace VORN::Engine::Simulation {
namespace {

using namespace Testing;

// A level whose validators are the given JSON members, with one unit type.
Level LevelWith(const std::string& validators) {
  // The argument goes between the braces of the "validators" object, so callers pass bare members,
  // comma-separated, without outer braces. The appended "}}" closes that object and the root.
  return Level(R"({"units": {"Archer": {}, "Knight": {}}, "validators": {)" + validators + "}}");
}

// Both helpers select the level on World before they evaluate. Caster is declared after World
// because its initializer creates the unit through World, and members are initialized in
// declaration order.
struct EvaluationValidatorFixture : ::testing::Test {
  EvaluationWorld World;
  Entity Caster = World.MakeUnit(1, 1);

  // A name missing from the level records a test failure and returns false instead of
  // dereferencing null. A misspelled name therefore can't satisfy an EXPECT_FALSE unnoticed.
  bool Check(const Level& level, const std::string& name, Entity target) {
    World.Use(level);
    const Data::ValidatorBase* validator = level.Validators.GetValidator(name);
    EXPECT_NE(validator, nullptr) << name;
    return validator && ValidatorEvaluation::Validate(*validator, World.Context(Caster, target));
  }
  // Builds the context by hand so that the target can be a location as well as a unit; the source
  // is the caster unit. The lookup result is dereferenced unchecked, so the name must exist in the
  // level.
  bool CheckAt(const Level& level, const std::string& name, const Target& target) {
    World.Use(level);
    EffectCaster c;
    c.Entity = Caster;
    EffectSource source(Caster, World.Manager);
    const ExpressionContext context(c, source, target, World.Manager, nullptr, FP::Zero);
    return ValidatorEvaluation::Validate(*level.Validators.GetValidator(name), context);
  }
};

TEST_F(EvaluationValidatorFixture, NegateInvertsEveryVerdictAndIdZeroPasses) {
  // "Full" and "NotFull" differ only in the negate flag, so each unit must give them opposite
  // verdicts. The range 100..100 accepts a single health value.
  const Level level = LevelWith(R"(
      "Full": {"healthValue": {"valueType": "ABSOLUTE", "healthValueRange": {"min": 100, "max": 100}}},
      "NotFull": {"negate": true, "healthValue": {"valueType": "ABSOLUTE", "healthValueRange": {"min": 100, "max": 100}}},
      "NotSource": {"negate": true, "healthValue": {"whichUnit": "SOURCE_UNIT", "valueType": "NONE"}},
      "Empty": {"expression": {}})");
  const Entity full = World.MakeUnit(2, 2);
  // Health of 99 is just below the one accepted value, so "Full" fails and "NotFull" passes.
  const Entity hurt = World.MakeUnit(2, 2, FVector::zero(), FP(99));
  EXPECT_TRUE(Check(level, "Full", full));
  EXPECT_FALSE(Check(level, "Full", hurt));
  EXPECT_FALSE(Check(level, "NotFull", full));
  EXPECT_TRUE(Check(level, "NotFull", hurt));
  EXPECT_TRUE(Check(level, "Empty", hurt));  // an empty formula is true
  // A failed pick (the source is a point) is false, and negated it passes.
  EXPECT_FALSE(CheckAt(level, "NotSource", Target::FromEntity(full)));  // the source is the caster unit: picked, negated
  World.Use(level);
  EffectCaster c;
  c.Entity = Caster;
  // This source has a position but no entity. The caster record still holds a live unit, so only
  // the SOURCE_UNIT pick can fail here.
  const ExpressionContext fromPoint(c, EffectSource(FVector::zero(), {}, 1, 1), Target::FromEntity(full), World.Manager,
                                    nullptr, FP::Zero);
  EXPECT_TRUE(ValidatorEvaluation::Validate(*level.Validators.GetValidator("NotSource"), fromPoint));

  // Id 0 has to pass by both routes: as the result of a lookup by id, and as the raw id given to
  // the validator call.
  EXPECT_TRUE(ValidatorEvaluation::Validate(level.Validators.GetValidator(0), fromPoint));
  EXPECT_TRUE(ValidatorEvaluation::Validate(0, fromPoint));
  // The sink is created only now, so the count below covers just the two rejected ids, one on
  // either side of the valid range, with one error line apiece.
  Platform::CapturingLogSink log;
  EXPECT_FALSE(ValidatorEvaluation::Validate(level.Validators.Count(), fromPoint));
  EXPECT_FALSE(ValidatorEvaluation::Validate(-1, fromPoint));
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error).size(), 2u);
}

TEST_F(EvaluationValidatorFixture, UnitWithinRangeCountsIncludedUnitsAroundTheTarget) {
  // "HurtAllies" names "Hurt", which is defined after it, so the reference has to resolve
  // regardless of order. If it did not and passed like "Nope", two allies would count instead of
  // one.
  const Level level = LevelWith(R"(
      "None": {"unitWithinRange": {"range": 5}},
      "Allies": {"unitWithinRange": {"range": 5, "unitCountRange": {"min": 2, "max": 2},
                 "searchFilter": {"enemy": "EXCLUDED"}}},
      "HurtAllies": {"unitWithinRange": {"range": 5, "unitCountRange": {"min": 1, "max": 1},
                 "searchFilter": {"enemy": "EXCLUDED"}, "targetValidators": ["Hurt", "Nope"]}},
      "Wide": {"unitWithinRange": {"range": 5, "distanceExtendMode": "INCLUDE_SOURCE_UNIT_RADIUS",
                 "distanceCheckMode": "CHECK_CENTER_ONLY", "unitCountRange": {"min": 4, "max": 4}}},
      "Hurt": {"healthValue": {"valueType": "PERCENTAGE", "healthValueRange": {"min": 0, "max": 0.5}}})");
  // The caster was made with other values (1, 1), yet this unit and `ally` must count as
  // non-enemies. The filter's relation is therefore taken from the unit searched around, not from
  // the caster.
  const Entity center = World.MakeUnit(2, 2, FVector(FP(10), FP(0), FP(10)));
  // With 20 health this unit lies within "Hurt" (0 to 0.5 of the maximum) while the centre does
  // not, which gives "HurtAllies" its count of exactly 1.
  const Entity ally = World.MakeUnit(3, 2, FVector(FP(13), FP(0), FP(10)), FP(20));
  const Entity enemy = World.MakeUnit(4, 4, FVector(FP(10), FP(0), FP(14)));
  const Entity far = World.MakeUnit(3, 2, FVector(FP(16), FP(0), FP(10)));  // 6 away
  // This is a copy of the component, so the new radius takes effect only once it is written back.
  auto stats = World.Manager.GetComponentData<Components::UnitStatsComponent>(center);
  stats.OriginalRadius = FP(1);
  World.Manager.SetComponentData(center, stats);
  // The search finds only units listed here; creating a unit does not add it. The caster is left
  // out and so never enters the counts.
  World.Grid.Units = {center, ally, enemy, far};

  EXPECT_FALSE(Check(level, "None", center));  // unset count range: only 0 units pass
  // The target's own unit counts when the filter includes it.
  EXPECT_TRUE(Check(level, "Allies", center));
  // Target validators run against each found unit (the unknown name passes).
  EXPECT_TRUE(Check(level, "HurtAllies", center));
  // The target's radius widens the search: `far` (6 away) is inside 5 + 1.
  World.Grid.Calls.clear();
  // No filter is set, so the enemy counts too: centre, ally, enemy and `far` make the required 4.
  EXPECT_TRUE(Check(level, "Wide", center));
  ASSERT_EQ(World.Grid.Calls.size(), 1u);
  EXPECT_EQ(std::get<1>(World.Grid.Calls[0]), FP(6));
  EXPECT_EQ(std::get<2>(World.Grid.Calls[0]), pb::CHECK_CENTER_ONLY);
  // A removed unit is no longer found; a location target has no centre and fails.
  World.Manager.DestroyEntity(ally);
  World.Grid.Units = {center, enemy, far};
  // Only the centre is left to count, because `far` is still 6 away and this validator does not
  // widen its range of 5. One unit misses 2..2.
  EXPECT_FALSE(Check(level, "Allies", center));
  // "None" accepts a count of 0, and no listed unit is within 5 of the origin. A search there
  // would pass, so the false verdict comes from the missing centre unit.
  EXPECT_FALSE(CheckAt(level, "None", Target::FromLocation(FVector::zero())));
}

TEST_F(EvaluationValidatorFixture, NearbyUnitHealthCountsHealthyUnitsAmongTheIncluded) {
  // Two counts must both fit: unitCountRange applies to all included units, checkHealthUnitRange
  // to those whose health is in healthValueRange. The shares below are 0.5, 1 and 0.1, so 3 units
  // are included and 2 are healthy. "TwoHealthy" accepts both counts; 0.5 passes because the lower
  // bound is inclusive.
  const Level level = LevelWith(R"(
      "TwoHealthy": {"nearbyUnitHealth": {"range": 10, "unitCountRange": {"min": 1, "max": 5}, "valueType": "PERCENTAGE",
          "healthValueRange": {"min": 0.5, "max": 1}, "checkHealthUnitRange": {"min": 2, "max": 2}}},
      "Crowd": {"nearbyUnitHealth": {"range": 10, "unitCountRange": {"min": 4, "max": 5}, "valueType": "PERCENTAGE",
          "healthValueRange": {"min": 0.5, "max": 1}, "checkHealthUnitRange": {"min": 2, "max": 2}}},
      "Absolute": {"nearbyUnitHealth": {"range": 10, "unitCountRange": {"min": 1, "max": 5}, "valueType": "ABSOLUTE",
          "healthValueRange": {"min": 50, "max": 50}, "checkHealthUnitRange": {"min": 1, "max": 1}}})");
  const Entity a = World.MakeUnit(2, 2, FVector::zero(), FP(50));  // exactly half
  const Entity b = World.MakeUnit(2, 2, FVector(FP(1), FP(0), FP(0)), FP(100));
  const Entity c = World.MakeUnit(2, 2, FVector(FP(2), FP(0), FP(0)), FP(10));
  World.Grid.Units = {a, b, c};
  EXPECT_TRUE(Check(level, "TwoHealthy", a));
  EXPECT_FALSE(Check(level, "Crowd", a));  // 3 included units lie outside 4..5
  // By absolute value only `a`, with exactly 50, fits 50..50, which gives the one healthy unit
  // required.
  EXPECT_TRUE(Check(level, "Absolute", a));
}

TEST_F(EvaluationValidatorFixture, PerUnitKinds) {
  // "Ghost" is not a unit type of this level. "Troops" still expects 3, the full number of troops,
  // so an unknown type name does not narrow the count.
  const Level level = LevelWith(R"(
      "Structure": {"unitFilter": {"validateUnitFilter": "STRUCTURE"}},
      "IsArcher": {"unitType": {"unitTypeName": "Archer"}},
      "Engaged": {"unitEngaged": {}},
      "CasterEngaged": {"unitEngaged": {"whichUnit": "CASTER_UNIT"}},
      "Tower": {"unitAiBehavior": {"behaviorType": "TD_TOWER"}},
      "Any": {"unitStats": {}},
      "Flying": {"unitStats": {"air": "REQUIRED"}},
      "Grounded": {"unitStats": {"air": "EXCLUDED"}},
      "Moving": {"unitIsMoving": {}},
      "Crit": {"effectCriticalHit": {}},
      "Archers": {"troopAmount": {"unitTypeName": "Archer", "amountRange": {"min": 2, "max": 2}}},
      "Troops": {"troopAmount": {"unitTypeName": "Ghost", "amountRange": {"min": 3, "max": 3}}})");
  const std::int32_t archer = level.Units.Get("Archer")->Id;
  const Entity unit = World.MakeUnit(2, 2);
  auto component = World.Manager.GetComponentData<Components::UnitComponent>(unit);
  component.Info.UnitType = pb::UnitComponent_UnitType_STRUCTURE;
  component.Info.TypeId = archer;
  World.Manager.SetComponentData(unit, component);
  TdBehaviorComponent behavior;
  behavior.EngageStatus = EngageStatus::Engaged;
  behavior.TdBehaviorType = pb::BehaviorComponent_BehaviorType_TD_TOWER;
  World.Manager.SetComponentData(unit, behavior);
  auto stats = World.Manager.GetComponentData<Components::UnitStatsComponent>(unit);
  stats.UnitState.Set(Components::UnitStateFlags::Air, true);
  World.Manager.SetComponentData(unit, stats);
  // Movement is answered by the movement service rather than read from a component, so the unit is
  // registered there by its entity index.
  World.Movement.Moving.insert(unit.Index);
  // Three troops: two archers and one of type 0.
  for (const std::int32_t type : {archer, 0, archer}) {
    // The troop of type 0 tells the two troop validators apart: "Archers" counts 2, "Troops"
    // counts 3.
    const Entity troop = World.MakeUnit(2, 2);
    auto troopUnit = World.Manager.GetComponentData<Components::UnitComponent>(troop);
    troopUnit.Info.TypeId = type;
    World.Manager.SetComponentData(troop, troopUnit);
    // Troops are counted through the parent's children buffer. It is fetched again after each
    // MakeUnit, so no buffer handle is held across entity creation.
    World.Manager.GetBuffer<ChildrenEntityBufferElement>(unit).Add(ChildrenEntityBufferElement(troop));
  }
  const Entity plain = World.MakeUnit(2, 2);
  const Entity gone = World.MakeUnit(2, 2);
  World.Manager.DestroyEntity(gone);

  // The three columns are the prepared unit, an untouched one and a destroyed one. A destroyed
  // unit fails even "Any", which demands nothing, and "Grounded", which only excludes flying.
  // "CasterEngaged" is false throughout because it reads the caster, which is never engaged.
  struct Case {
    const char* name;
    bool onUnit, onPlain, onGone;
  } cases[] = {
      {"Structure", true, false, false}, {"IsArcher", true, false, false}, {"Engaged", true, false, false},
      {"CasterEngaged", false, false, false}, {"Tower", true, false, false}, {"Any", true, true, false},
      {"Flying", true, false, false},    {"Grounded", false, true, false}, {"Moving", true, false, false},
      {"Crit", false, false, false},     {"Archers", true, false, false},  {"Troops", true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(level, c.name, unit), c.onUnit) << c.name;
    EXPECT_EQ(Check(level, c.name, plain), c.onPlain) << c.name;
    EXPECT_EQ(Check(level, c.name, gone), c.onGone) << c.name;
  }
  // The critical-hit kind follows the caster record, not the target.
  World.Use(level);
  EffectCaster crit;
  crit.Entity = Caster;
  crit.IsCriticalHit = true;
  // The source is empty and the target destroyed, so the flag on the caster record is all that can
  // make this pass.
  const ExpressionContext critical(crit, EffectSource(), Target::FromEntity(gone), World.Manager, nullptr, FP::Zero);
  EXPECT_TRUE(ValidatorEvaluation::Validate(*level.Validators.GetValidator("Crit"), critical));
}

TEST_F(EvaluationValidatorFixture, WaveStartedOnlyOnceTheFirstWaveSpawns) {
  const Level level = LevelWith(R"("Started": {"waveStarted": {}})");
  // Wave 1 counts as started only while Spawning or Finished. From wave 2 on even CountDown
  // counts, because the first wave has already spawned.
  struct Case {
    std::int32_t wave;
    SpawnStatus status;
    bool started;
  } cases[] = {
      {0, SpawnStatus::NotStarted, false}, {1, SpawnStatus::CountDown, false}, {1, SpawnStatus::Delay, false},
      {1, SpawnStatus::Spawning, true},    {1, SpawnStatus::Finished, true},   {2, SpawnStatus::CountDown, true},
  };
  for (const auto& c : cases) {
    World.Spawn.Wave = c.wave;
    World.Spawn.State = c.status;
    EXPECT_EQ(Check(level, "Started", Caster), c.started) << c.wave << " " << static_cast<int>(c.status);
  }
  // The last case left wave 2 in CountDown, which passes with the service present, so the false
  // verdict below is due to the null service alone.
  World.Services.Spawn = nullptr;
  EXPECT_FALSE(Check(level, "Started", Caster));
}

TEST_F(EvaluationValidatorFixture, PointKindsAskTheNavigationMeshAndTheTerrain) {
  const Level level = LevelWith(R"(
      "OnMesh": {"pointOnNavmesh": {"target": "TARGET_LOCATION"}},
      "OnCliff": {"pointOnCliff": {"location": "TARGET_LOCATION"}},
      "NoPoint": {"pointOnCliff": {}})");
  const Target point = Target::FromLocation(FVector(FP(4), FP(0), FP(6)));
  FVector answer;
  // The lambda holds `answer` by reference, so assigning it between checks changes the nearest
  // point reported. The return value says whether a point was found.
  World.Movement.NavMesh = [&](FVector, FVector& nearest) {
    nearest = answer;
    return true;
  };
  answer = FVector(FP(4), FP(3), FP(6) + FP(0.03));  // 0.0009 away squared: on the mesh; height does not count
  EXPECT_TRUE(CheckAt(level, "OnMesh", point));
  // Together with the check above this brackets the limit: a horizontal offset of 0.03 passes and
  // 0.04 fails.
  answer = FVector(FP(4), FP(0), FP(6) + FP(0.04));  // 0.0016 squared
  EXPECT_FALSE(CheckAt(level, "OnMesh", point));
  World.Movement.NavMesh = [](FVector, FVector&) { return false; };
  EXPECT_FALSE(CheckAt(level, "OnMesh", point));

  EXPECT_FALSE(CheckAt(level, "OnCliff", point));  // no terrain
  FakeTerrain terrain;
  // Services keeps only the address of this local, so checks that need the terrain must stay
  // inside this test body.
  World.Services.Terrain = &terrain;
  std::vector<std::pair<float, float>> asked;
  terrain.Height = [&](float x, float z) {
    asked.emplace_back(x, z);
    return 0.5f;
  };
  EXPECT_TRUE(CheckAt(level, "OnCliff", point));
  // The terrain is asked exactly once, with the point's x and z; its y is not passed on.
  EXPECT_EQ(asked, (std::vector<std::pair<float, float>>{{4.0f, 6.0f}}));
  terrain.Height = [](float, float) { return 0.001f; };  // at the epsilon, not above it
  EXPECT_FALSE(CheckAt(level, "OnCliff", point));
  EXPECT_FALSE(CheckAt(level, "NoPoint", point));
}

TEST_F(EvaluationValidatorFixture, CombinesAndCyclesEndAtTheDepthBound) {
  // Catches whatever loading this cyclic data logs, apart from the sink below whose lines are
  // compared exactly.
  Platform::CapturingLogSink loadLog;
  // A combine without an operation acts as AND, so the empty one passes while the empty OR fails.
  const Level level = LevelWith(R"(
      "Yes": {"waveStarted": {}}, "No": {"negate": true, "waveStarted": {}},
      "EmptyOr": {"combine": {"operation": "OR"}}, "EmptyAnd": {"combine": {}},
      "AnyOf": {"combine": {"operation": "OR", "validatorList": ["No", "Yes"]}},
      "AllOf": {"combine": {"validatorList": ["Yes", "No"]}},
      "Unknown": {"combine": {"validatorList": ["Missing"]}},
      "Self": {"combine": {"operation": "OR", "validatorList": ["Self"]}},
      "Ping": {"combine": {"validatorList": ["Pong"]}}, "Pong": {"combine": {"validatorList": ["Ping"]}},
      "Deep": {"unitWithinRange": {"range": 1, "unitCountRange": {"min": 1, "max": 1}, "targetValidators": ["Deep"]}},
      "Fan": {"unitWithinRange": {"range": 1, "unitCountRange": {"min": 1, "max": 100}, "targetValidators": ["Fan"]}})");
  // A wave past the first makes "Yes" true and "No" false whatever the spawn status is.
  World.Spawn.Wave = 3;
  EXPECT_FALSE(Check(level, "EmptyOr", Caster));
  EXPECT_TRUE(Check(level, "EmptyAnd", Caster));
  EXPECT_TRUE(Check(level, "AnyOf", Caster));
  EXPECT_FALSE(Check(level, "AllOf", Caster));
  EXPECT_TRUE(Check(level, "Unknown", Caster));  // a name that names nothing passes

  Platform::CapturingLogSink log;
  // The reference cut at the depth bound counts as false, and the OR at each level carries that
  // false up to the top.
  EXPECT_FALSE(Check(level, "Self", Caster));
  EXPECT_FALSE(Check(level, "Ping", Caster));
  // The caster finds itself in every nested search, so there is one branch per level. The cut
  // check is false, the unit is not counted, and 0 misses 1..1 at each level on the way back up.
  World.Grid.Units = {Caster};
  EXPECT_FALSE(Check(level, "Deep", Caster));
  EXPECT_FALSE(Check(level, "Self", Caster));  // again: no second line
  // The comparison below depends on order: the lines must appear in the order of the checks above.
  const auto errors = log.Messages(Platform::LogLevel::Error);
  const auto line = [](const std::string& name) {
    return "Validator " + name +
           " is evaluated at the depth of more than 10 (a chain of more than 10 validators). You probably have an infinite loop.";
  };
  // Ping at even depths names Pong, which is the reference cut at depth 10.
  EXPECT_EQ(errors, (std::vector<std::string>{line("Self"), line("Pong"), line("Deep")}));

  // A search whose target validators search again fans out per found unit: twelve units ten
  // levels deep would be 12^10 checks. The verdict's budget of nested checks ends it.
  log.Clear();
  // The count range reaches 100, so twelve found units are not too many in themselves; the verdict
  // fails through the cuts.
  for (int i = 0; i < 11; ++i) World.Grid.Units.push_back(World.MakeUnit(1, 1));
  EXPECT_FALSE(Check(level, "Fan", Caster));
  // The search goes depth first, so it meets the depth bound after about ten nested checks, long
  // before the budget of 10000 runs out. Hence the depth line comes first, and it appears once
  // although many branches reach the bound.
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            (std::vector<std::string>{line("Fan"), "Validator Fan is not evaluated: the check it belongs to made more than "
                                                   "10000 nested validator checks."}));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
