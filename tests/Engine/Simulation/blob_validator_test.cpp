// The validator job over blob records: verdicts of the kinds with their unit and point picks,
// negation, combine lists, area searches that show each candidate as the target, the bounded
// nesting of cyclic data, bad ids, and the entries of ordinary code with their one draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "tests/Engine/Simulation/BlobEvaluationTesting.h"

namespace VORN::Engine::Data {
namespace {

using Test::BlobLevel;
using Test::CapturedLog;
using Test::FP;
using Test::FVector;
using Test::UnitContext;
using Test::UnitWorld;
using Platform::Ecs::Entity;
using Mode = ValidateValidatorJob::ExecutionMode;

const char* const kValidators = R"({"units": {"Archer": {}, "Knight": {}}, "validators": {
    "Pass": {"effectCriticalHit": {}, "negate": true},
    "NotPass": {"effectCriticalHit": {}},
    "Kindless": {"negate": true},
    "Wounded": {"healthValue": {"whichUnit": "TARGET_UNIT", "valueType": "ABSOLUTE", "healthValueRange": {"min": 0, "max": 50}}},
    "HalfOrMore": {"healthValue": {"whichUnit": "CASTER_UNIT", "valueType": "PERCENTAGE", "healthValueRange": {"min": 0.5, "max": 1}}},
    "NoSource": {"healthValue": {"whichUnit": "SOURCE_UNIT", "valueType": "ABSOLUTE", "healthValueRange": {"min": 0, "max": 1000}}, "negate": true},
    "AndEmpty": {"combine": {}},
    "OrEmpty": {"combine": {"operation": "OR"}},
    "Either": {"combine": {"operation": "OR", "validatorList": ["Wounded", "HalfOrMore"]}},
    "Loop": {"combine": {"validatorList": ["Loop"]}},
    "Fan": {"unitWithinRange": {"range": 100, "unitCountRange": {"min": 0, "max": 100}, "targetValidators": ["Fan"]}},
    "WoundedNear": {"unitWithinRange": {"range": 5, "unitCountRange": {"min": 2, "max": 2},
                    "searchFilter": {"enemy": "REQUIRED"}, "targetValidators": ["Wounded"]}},
    "Crowd": {"nearbyUnitHealth": {"range": 5, "unitCountRange": {"min": 1, "max": 10}, "valueType": "NONE",
              "checkHealthUnitRange": {"min": 0, "max": 0}}},
    "HealthyCrowd": {"nearbyUnitHealth": {"range": 5, "unitCountRange": {"min": 1, "max": 10},
                     "healthValueRange": {"min": 0, "max": 50}, "checkHealthUnitRange": {"min": 0, "max": 1}}},
    "WaveStarted": {"waveStarted": {}},
    "IsArcher": {"unitType": {"unitTypeName": "Archer", "whichUnit": "CASTER_UNIT"}},
    "Troops": {"troopAmount": {"amountRange": {"min": 2, "max": 2}}},
    "ArcherTroops": {"troopAmount": {"unitTypeName": "Archer", "amountRange": {"min": 1, "max": 1}}},
    "Flying": {"unitStats": {"whichUnit": "CASTER_UNIT", "air": "REQUIRED"}},
    "Grounded": {"unitStats": {"whichUnit": "CASTER_UNIT", "air": "EXCLUDED"}},
    "Engaged": {"unitEngaged": {}},
    "Moving": {"unitIsMoving": {"whichUnit": "CASTER_UNIT"}},
    "Lane": {"locationIsLane": {"target": "TARGET_LOCATION"}},
    "Navmesh": {"pointOnNavmesh": {"target": "TARGET_LOCATION"}},
    "Crit": {"effectCriticalHit": {}},
    "Big": {"expression": {"compare": {"left": {"value": {"health": {"unit": "CASTER_UNIT"}}}, "op": "GREATER_THAN",
            "right": {"value": {"constant": {"int32Value": 60}}}}}}
}})";

struct ValidatorFixture : ::testing::Test {
  void SetUp() override { Simulation::ResetReportedDataErrors(); }

  bool Check(const std::vector<std::string>& names, const BlobExpressionContext& context, Mode mode = Mode::ValidateAll,
             std::int32_t wave = 0, std::int32_t status = 1) {
    std::vector<std::int32_t> ids;
    for (const auto& name : names) ids.push_back(level.ValidatorId(name));
    BlobWorldView world(units.View(), services);
    ValidateValidatorJob job(level.view, world, wave, status, 1u);
    return job.Run(mode, ids, context);
  }
  Entity Unit(FP health, std::int32_t team = 1, FVector at = {}) {
    UnitWorld::UnitSetup setup;
    setup.Health = health;
    setup.Team = setup.Player = team;
    setup.Position = at;
    return units.Make(setup);
  }

  BlobLevel level{kValidators};
  UnitWorld units;
  BlobWorldServices services = units.Services();
};

TEST_F(ValidatorFixture, KindsNegationAndCombine) {
  const Entity caster = Unit(FP(50)), target = Unit(FP(30));
  const auto context = UnitContext(caster, caster, target);
  EXPECT_TRUE(Check({"Pass"}, context));
  EXPECT_TRUE(Check({"Kindless"}, context));  // the catalog drops it: the name resolves to id 0
  EXPECT_FALSE(Check({"NotPass"}, context));
  EXPECT_TRUE(Check({"Wounded", "HalfOrMore"}, context));  // exactly half health passes 0.5..1
  EXPECT_TRUE(Check({"AndEmpty"}, context));
  EXPECT_FALSE(Check({"OrEmpty"}, context));
  EXPECT_TRUE(Check({"Either"}, UnitContext(caster, caster, caster)));
  EXPECT_FALSE(Check({"Big"}, context));
  EXPECT_TRUE(Check({"Grounded"}, context));
  EXPECT_FALSE(Check({"Flying"}, context));
  EXPECT_FALSE(Check({"Crit"}, context));
  // Modes: all-of stops at a failure, any-of at a pass; empty lists give true and false.
  EXPECT_FALSE(Check({"Pass", "NotPass"}, context));
  EXPECT_TRUE(Check({"NotPass", "Pass"}, context, Mode::ValidateAny));
  EXPECT_TRUE(Check({}, context));
  EXPECT_FALSE(Check({}, context, Mode::ValidateAny));

  // A negated check whose unit cannot be found (the source is a location) is true.
  BlobExpressionContext fromPoint = context;
  fromPoint.EffectSource = Simulation::EffectSource(FVector(), {}, 1, 1);
  EXPECT_TRUE(Check({"NoSource"}, fromPoint));
  // A picked unit counts only with the combat-AI behaviour component.
  UnitWorld::UnitSetup plain;
  plain.Health = FP(10);
  plain.Behavior = false;
  const Entity bare = units.Make(plain);
  EXPECT_FALSE(Check({"Wounded"}, UnitContext(caster, caster, bare)));
}

TEST_F(ValidatorFixture, WaveStartedByWaveAndStatus) {
  const auto context = UnitContext(Unit(FP(1)), Entity(), Entity());
  struct Case {
    std::int32_t wave, status;
    bool started;
  };
  for (const Case c : {Case{0, 1, false}, Case{1, 3, false}, Case{2, 2, true}, Case{1, 4, true}, Case{0, 5, true}}) {
    EXPECT_EQ(Check({"WaveStarted"}, context, Mode::ValidateAll, c.wave, c.status), c.started) << c.wave << " " << c.status;
  }
}

TEST_F(ValidatorFixture, AreaSearchesShowEachCandidateAsTheTarget) {
  const Entity center = Unit(FP(100), 1);
  Unit(FP(20), 2, FVector(FP(1), FP(), FP()));
  Unit(FP(40), 2, FVector(FP(2), FP(), FP()));
  Unit(FP(90), 2, FVector(FP(3), FP(), FP()));
  Unit(FP(10), 1, FVector(FP(1), FP(), FP()));   // an ally: filtered out
  Unit(FP(10), 2, FVector(FP(50), FP(), FP()));  // out of range
  const auto context = UnitContext(center, center, center);
  // Two wounded enemies in range; the validator after the search sees the caller's target again
  // (the centre, at full health, is not wounded).
  EXPECT_TRUE(Check({"WoundedNear"}, context));
  EXPECT_FALSE(Check({"WoundedNear", "Wounded"}, context));
  EXPECT_TRUE(Check({"WoundedNear", "NotPass"}, context, Mode::ValidateAny));
  // An unset value type counts by absolute health, as over definitions: four units in range,
  // none of them at 0 health (the unset health range), so the count 0 passes 0..0.
  EXPECT_TRUE(Check({"Crowd"}, context));
  EXPECT_FALSE(Check({"HealthyCrowd"}, context));  // 20 and 40 lie in 0..50: two, not 0..1
  // A target that is a location has no centre to search around: no candidates.
  BlobExpressionContext atPoint = context;
  atPoint.EffectTarget = Simulation::Target::FromLocation(FVector());
  EXPECT_FALSE(Check({"Crowd"}, atPoint));
}

TEST_F(ValidatorFixture, TroopsByTypeAndUnitTypes) {
  UnitWorld::UnitSetup setup;
  setup.TypeId = level.units.Get("Archer")->Id;
  const Entity archer = units.Make(setup);
  setup.TypeId = level.units.Get("Knight")->Id;
  const Entity knight = units.Make(setup);
  const Entity parent = Unit(FP(1));
  Simulation::WorldView::InvalidateCache();
  auto children = units.Manager.AddBuffer<Simulation::ChildrenEntityBufferElement>(parent);
  children.Add(Simulation::ChildrenEntityBufferElement(archer));
  children.Add(Simulation::ChildrenEntityBufferElement(knight));
  EXPECT_TRUE(Check({"Troops", "ArcherTroops"}, UnitContext(archer, archer, parent)));
  EXPECT_FALSE(Check({"Troops"}, UnitContext(archer, archer, archer)));  // no children buffer: 0
  EXPECT_TRUE(Check({"IsArcher"}, UnitContext(archer, archer, parent)));
  EXPECT_FALSE(Check({"IsArcher"}, UnitContext(knight, knight, parent)));
}

TEST_F(ValidatorFixture, ServicesOfTheWorldAndTheirAbsence) {
  UnitWorld::UnitSetup setup;
  setup.Engage = Simulation::EngageStatus::Engaged;
  const Entity engaged = units.Make(setup);
  BlobExpressionContext context = UnitContext(engaged, engaged, engaged);
  // Without WhichUnit the target's own behaviour component answers.
  EXPECT_TRUE(Check({"Engaged"}, context));
  context.EffectTarget = Simulation::Target::FromLocation(FVector(FP(3), FP(), FP(4)));
  EXPECT_FALSE(Check({"Moving"}, context));
  EXPECT_FALSE(Check({"Lane"}, context));
  EXPECT_FALSE(Check({"Navmesh"}, context));
  std::vector<FVector> asked;
  Simulation::WorldView::InvalidateCache();
  Simulation::Movement::MovementComponent movement;
  movement.MoveType = Simulation::Movement::MoveType::Waypoints;
  units.Manager.AddComponentData(engaged, movement);
  services.IsInWaypoint = [&](FP x, FP z, bool) {
    asked.emplace_back(x, FP(), z);
    return true;
  };
  services.PointOnNavmesh = [](FVector) { return true; };
  EXPECT_TRUE(Check({"Moving", "Lane", "Navmesh"}, context));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].z, FP(4));
}

TEST_F(ValidatorFixture, CyclesBadIdsAndBadRecordsFailWithOneLine) {
  const Entity unit = Unit(FP(1));
  const auto context = UnitContext(unit, unit, unit);
  CapturedLog log;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Check({"Loop"}, context));
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_NE(log.Lines[0].find("at the depth of more than 10"), std::string::npos) << log.Lines[0];

  // A search whose target validator searches again fans out per unit found (8^10 checks here):
  // its chains are cut at depth 10 and the verdict after its budget of nested checks, each
  // reported once.
  for (int i = 0; i < 7; ++i) Unit(FP(1), 2, FVector(FP(i), FP(), FP()));
  log.Lines.clear();
  EXPECT_TRUE(Check({"Fan"}, context));
  EXPECT_TRUE(Check({"Fan"}, context));
  ASSERT_EQ(log.Lines.size(), 2u);
  EXPECT_NE(log.Lines[0].find("at the depth of more than 10"), std::string::npos) << log.Lines[0];
  EXPECT_NE(log.Lines[1].find("made more than 10000 nested validator checks"), std::string::npos) << log.Lines[1];

  BlobWorldView world(units.View(), services);
  ValidateValidatorJob job(level.view, world, 0, 1, 1u);
  const std::int32_t count = DataView::Length(level.view.ValidatorBlobAssetReference);
  for (const std::int32_t id : {-1, count, INT32_MAX, INT32_MIN}) {
    EXPECT_FALSE(job.Run(Mode::ValidateAll, std::vector<std::int32_t>{id}, context)) << id;
  }
  EXPECT_TRUE(job.Run(Mode::ValidateAll, std::vector<std::int32_t>{0}, context));  // the empty slot passes
  EXPECT_FALSE(job.Run(static_cast<Mode>(7), std::vector<std::int32_t>{0}, context));
  EXPECT_EQ(log.Lines.back(), "ZUnknown Execution Mode: 7");

  // A job with no validator blob at all: only id 0 passes.
  ValidateValidatorJob empty(DataView(), world, 0, 1, 1u);
  EXPECT_TRUE(empty.Run(Mode::ValidateAll, std::vector<std::int32_t>{0}, context));
  EXPECT_FALSE(empty.Run(Mode::ValidateAll, std::vector<std::int32_t>{1}, context));
}

TEST_F(ValidatorFixture, EntriesOfOrdinaryCodeDrawOnceEach) {
  const Entity unit = Unit(FP(30));
  const auto context = UnitContext(unit, unit, unit);
  BlobWorldView world(units.View(), services);
  Common::FixedPointMath::FRandom shared(3), reference(3);
  const BlobJobSource source{level.view, &world, 0, 1, &shared};
  const std::vector<std::int32_t> wounded{level.ValidatorId("Wounded")};
  EXPECT_TRUE(BlobValidatorData::Validate(source, wounded[0], context));
  EXPECT_TRUE(BlobValidatorData::ValidateAll(source, wounded, context));
  EXPECT_TRUE(BlobValidatorData::ValidateAll(source, std::span<const std::int32_t>(), context));
  EXPECT_FALSE(BlobValidatorData::ValidateAny(source, std::span<const std::int32_t>(), context));
  // Names through the catalog; an unknown name is logged by the catalog and becomes id 0.
  const std::vector<std::string> names{"Wounded", "Nobody"};
  EXPECT_TRUE(BlobValidatorData::ValidateAll(source, names, level.validators, context));
  // Three non-empty calls, three draws.
  reference.Next();
  reference.Next();
  reference.Next();
  EXPECT_EQ(shared.Next(), reference.Next());

  // The job-based entries read blob id arrays (here a combine record's list).
  ValidateValidatorJob job = ValidateValidatorJob::Create(source);
  const auto& either = level.view.ValidatorBlobAssetReference->Items[level.ValidatorId("Either")].Combine.ValidatorList;
  EXPECT_TRUE(BlobValidatorData::ValidateAny(job, either, context));
  EXPECT_FALSE(BlobValidatorData::ValidateAll(job, either, context));  // the caster is at 30 of 100
}

}  // namespace
}  // namespace VORN::Engine::Data
