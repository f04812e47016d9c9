// Formula and validator evaluation per call: over the definitions (the message evaluator)
// against over the blob records (the validator job), on the same units and the same data.
// Run by hand: ./build/bench/evaluation_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Data/Blobs/LevelBlobs.h"
#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Simulation/Evaluation/BlobValidatorJob.h"
#include "Engine/Simulation/Evaluation/BlobWorldView.h"
#include "Engine/Simulation/Evaluation/ExpressionContext.h"
#include "Engine/Simulation/Evaluation/ValidatorEvaluation.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "platform/ecs/World.h"
#include "platform/log/Log.h"
#include "tests/Engine/Data/LoadedCatalogs.h"

namespace {

using namespace VORN;
using namespace VORN::Engine;
namespace Ecs = Platform::Ecs;
using Common::FixedPointMath::FP;

// Ten nodes: add(multiply(damage amount, 1.25), divide(target health, 10), subtract(caster max
// health, 50), tag count).
constexpr const char* kLevel = R"({"units": {"Archer": {"level": 2}},
  "effects": {"Hit": {"damage": {"damageAmount": 20}}},
  "expressions": {"Damage": {"add": {"expressions": [
    {"multiply": {"expressions": [{"value": {"damageAmount": {"multiplier": 1}}}, {"value": {"constant": {"doubleValue": 1.25}}}]}},
    {"divide": {"left": {"health": {"unit": "TARGET_UNIT"}}, "right": {"constant": {"int32Value": 10}}}},
    {"subtract": {"left": {"value": {"maxHealth": {"unit": "CASTER_UNIT"}}}, "right": {"value": {"constant": {"int32Value": 50}}}}},
    {"value": {"tagCount": {"unit": "TARGET_UNIT", "tagName": "Fire"}}}]}}},
  "validators": {
    "Wounded": {"healthValue": {"whichUnit": "TARGET_UNIT", "valueType": "PERCENTAGE", "healthValueRange": {"min": 0, "max": 0.75}}},
    "IsArcher": {"unitType": {"unitTypeName": "Archer", "whichUnit": "TARGET_UNIT"}},
    "Strong": {"expression": {"compare": {"left": {"value": {"health": {"unit": "CASTER_UNIT"}}}, "op": "GREATER_THAN",
               "right": {"value": {"constant": {"int32Value": 10}}}}}},
    "Typical": {"combine": {"validatorList": ["Wounded", "IsArcher", "Strong"]}}}})";

// Discards every message, so that log output neither clutters the results nor costs time in the
// loops.
class QuietLog final : public Platform::LogSink {
 public:
  void Write(Platform::LogLevel, std::string_view) override {}
};

// An empty system whose one use is to be handed to WorldView::GetCache by the blob benchmarks.
class ProbeSystem final : public Ecs::ComponentSystem {
 protected:
  void OnUpdate() override {}
};

// One loaded level with two units, readable through both evaluators: services leads to the
// catalogs for the message side, view to the blob records for the other. Members point at each
// other (shared, view and services hold addresses of siblings), so an object of this type must
// stay where it was built.
struct Level : VORN::Test::LoadedCatalogs {
  Level() : LoadedCatalogs(std::string_view(kLevel)) {
    Platform::Log::SetSink(&quiet);
    // Without a parsed level the benchmarks would time nonsense, so the program stops here.
    if (!parsed.ok()) std::abort();
    expressions.Load(file);
    validators.Validate(set);
    Validate();
    shared = Data::BlobSharedData{&set, nullptr, &upgrades, &tags, &expressions};
    // The blobs are built from the expressions and validators, so those must be loaded and
    // validated first, and the view over the blobs comes last.
    blobs.BuildBlobData(shared, &validators, &expressions);
    view = Data::DataView(&validators, &expressions, &blobs);

    Simulation::WorldView::InvalidateCache();
    // The health values make all three parts of Typical hold: the target is at 50 / 100 = 0.5,
    // inside 0 to 0.75, it is an Archer, and the caster's 80 is above 10. No failing part can
    // therefore cut the combination short.
    caster = MakeUnit(FP(80));
    target = MakeUnit(FP(50));
    auto tagBuffer = manager.GetBuffer<Simulation::Components::UnitTagBufferElement>(target);
    // The id must equal the one given for "Fire" in tags. With two tags the Damage formula works
    // out to 20 * 1.25 + 50 / 10 + (100 - 50) + 2 = 82.
    tagBuffer.Add({.EffectTreeId = -1, .TagNameId = 2, .Count = 2});  // two global "Fire" tags
    services.Expressions = &expressions;
    services.Validators = &validators;
    services.UnitTypes = &units;
    services.Abilities = &abilities;
    services.Behaviors = &behaviors;
  }
  // The sink is a member of this object, so it has to be taken out of the log before it is
  // destroyed.
  ~Level() { Platform::Log::SetSink(nullptr); }

  // Makes an Archer with the given health out of 100. The type id is looked up in the loaded
  // catalog, so it agrees with what the IsArcher validator refers to. The tag buffer starts empty;
  // the constructor fills it for the target.
  Ecs::Entity MakeUnit(FP health) {
    const Ecs::Entity e = manager.CreateEntity();
    Simulation::Components::UnitComponent unit;
    unit.Info.TypeId = units.Get("Archer")->Id;
    manager.AddComponentData(e, unit);
    Simulation::Components::UnitHealthComponent h;
    h.SetCurHealth(health);
    h.MaxHealth = FP(100);
    manager.AddComponentData(e, h);
    Simulation::Components::UnitStatsComponent stats;
    stats.EntityState = Simulation::Components::EntityState::Normal;
    manager.AddComponentData(e, stats);
    manager.AddComponentData(e, Simulation::Components::PositionComponent{});
    manager.AddComponentData(e, Simulation::TdBehaviorComponent{});
    manager.AddBuffer<Simulation::Components::UnitTagBufferElement>(e);
    return e;
  }

  QuietLog quiet;
  Data::ExpressionData expressions;
  Data::DataUpgradeData upgrades;
  // Stands in for a table of tag names: the blob build gets its name ids from here through shared.
  Data::BlobSharedData::NameIds tags{{"Fire", 2}};
  Data::BlobSharedData shared;
  Data::LevelBlobs blobs;
  Data::DataView view;
  // Declared before probe, manager and the entities, because the two references are bound to
  // objects obtained from it during construction.
  Ecs::World world{"bench"};
  ProbeSystem& probe = world.GetOrCreateSystem<ProbeSystem>();
  Ecs::EntityManager& manager = world.EntityManager();
  Ecs::Entity caster, target;
  Simulation::EvaluationServices services;
};

// Built at the first call and then shared by all benchmarks. Each of them calls it before its
// timed loop, so loading is never measured, and none of them changes the units.
Level& TheLevel() {
  static Level level;
  return level;
}

// Who acts on whom, the same for every benchmark: the caster is also the source, the other unit is
// the target, and the effect is "Hit" from kLevel.
struct Sites {
  explicit Sites(Level& level) : effect(level.effects.GetEffect("Hit")) {
    caster.Entity = level.caster;
    source.Entity = level.caster;
    targetOf = Simulation::Target::FromEntity(level.target);
  }
  const Data::EffectBase* effect;
  Simulation::EffectCaster caster;
  Simulation::EffectSource source;
  Simulation::Target targetOf;
};

void BM_DamageFormula_Message(benchmark::State& state) {
  Level& level = TheLevel();
  Sites s(level);
  const auto& formula = *level.expressions.Get("Damage")->Proto;
  // The unchecked cast holds because kLevel defines "Hit" as a damage effect; the amount is 20.
  const FP amount = static_cast<const Data::EffectDamage*>(s.effect)->DamageAmount;
  for (auto _ : state) {
    // The context is made anew for every evaluation, so its construction counts towards the
    // message figure. BM_DamageFormula_Blob makes its context and job once, before the loop.
    Simulation::ExpressionContext context(s.caster, s.source, s.targetOf, level.manager, s.effect, amount, level.services);
    benchmark::DoNotOptimize(context.Evaluate(formula).ToFP());
  }
}
BENCHMARK(BM_DamageFormula_Message);

void BM_DamageFormula_Blob(benchmark::State& state) {
  Level& level = TheLevel();
  Sites s(level);
  const Data::BlobExpressionContext context(s.caster, s.source, s.targetOf, s.effect);
  Data::BlobWorldView world(Simulation::WorldView::GetCache(level.probe), {});
  Data::ValidateValidatorJob job(level.view, world, 0, 1, 1u);
  // The blob items are indexed by the catalog's expression id, which is how this reaches the same
  // formula that the message benchmark gets by name.
  const auto& formula = level.view.ExpressionBlobAssetReference->Items[level.expressions.Get("Damage")->Id];
  for (auto _ : state) benchmark::DoNotOptimize(job.Evaluate(formula, context).ToFP());
}
BENCHMARK(BM_DamageFormula_Blob);

void BM_TypicalValidator_Message(benchmark::State& state) {
  Level& level = TheLevel();
  Sites s(level);
  // The name is resolved once, outside the loop, so the figure covers evaluation by id alone.
  const std::int32_t id = level.validators.GetValidatorId("Typical");
  for (auto _ : state) {
    // The amount is left at zero, since no part of Typical reads the damage amount.
    Simulation::ExpressionContext context(s.caster, s.source, s.targetOf, level.manager, s.effect, FP(), level.services);
    benchmark::DoNotOptimize(Simulation::ValidatorEvaluation::Validate(id, context));
  }
}
BENCHMARK(BM_TypicalValidator_Message);

void BM_TypicalValidator_Blob(benchmark::State& state) {
  Level& level = TheLevel();
  Sites s(level);
  const Data::BlobExpressionContext context(s.caster, s.source, s.targetOf, s.effect);
  Data::BlobWorldView world(Simulation::WorldView::GetCache(level.probe), {});
  Data::ValidateValidatorJob job(level.view, world, 0, 1, 1u);
  // Run takes a list of ids, so the single validator is wrapped in an array of one.
  const std::int32_t ids[] = {level.validators.GetValidatorId("Typical")};
  for (auto _ : state) benchmark::DoNotOptimize(job.Run(Data::ValidateValidatorJob::ExecutionMode::ValidateAll, ids, context));
}
BENCHMARK(BM_TypicalValidator_Blob);

// The static entry of ordinary code: a job made (one draw) and run per call.
void BM_TypicalValidator_BlobStaticEntry(benchmark::State& state) {
  Level& level = TheLevel();
  Sites s(level);
  const Data::BlobExpressionContext context(s.caster, s.source, s.targetOf, s.effect);
  Data::BlobWorldView world(Simulation::WorldView::GetCache(level.probe), {});
  Common::FixedPointMath::FRandom random(1);
  // The source keeps pointers to world and random, so both must outlive it. The generator is
  // shared by all calls and is not reseeded between them.
  const Data::BlobJobSource source{level.view, &world, 0, 1, &random};
  const std::int32_t id = level.validators.GetValidatorId("Typical");
  // Same validator and data as BM_TypicalValidator_Blob, so the gap between the two figures is the
  // price of making a job per call.
  for (auto _ : state) benchmark::DoNotOptimize(Data::BlobValidatorData::Validate(source, id, context));
}
BENCHMARK(BM_TypicalValidator_BlobStaticEntry);

}  // namespace

BENCHMARK_MAIN();
