// Damage pipeline: one damage effect applied through the effect dispatch, with five damage
// responses on each side (attacker and defender) that all fire, against the same effect with no
// responses at all (the baseline of the same run).

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Units/UnitInitialization.h"
#include "math/FRandom.h"
#include "proto/support/Json.h"
#include "tests/Engine/Simulation/SimulationTesting.h"
#include "vorn/engine/data.pb.h"

namespace {

using namespace VORN::Engine::Simulation;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Platform::Ecs::Entity;

// Health is far above the damage of 1 so that the defender can take some two billion hits without
// dying in the middle of a run; the value still fits a signed 32-bit integer.
constexpr const char* kLevel = R"({
  "units": {"Brute": {"components": {"health": {"maxHealth": 2000000000}}}},
  "effects": {"Hit": {"damage": {"damageAmount": 1}}}
})";

// Every unit carries the same responders; each fires (chance 1) and scales the damage by 1.
struct BenchCombat final : CombatAccess {
  // Responses per side, taken from the benchmark argument; 0 makes the baseline.
  std::int32_t Count = 0;
  DamageResponseRule Attacker, Defender;
  std::map<Entity, std::vector<PassiveBehaviorState>> Behaviors;
  BenchCombat() {
    Attacker.Chance = FP(1);
    Attacker.Location = DamageResponseLocation::Attacker;
    BehaviorModifier keep;
    Attacker.DamageModifier = keep;
    // Copied only once chance and modifier are set, so that both rules differ in location alone.
    Defender = Attacker;
    Defender.Location = DamageResponseLocation::Defender;
  }
  // Each unit reports the rules of both sides, whichever side it is on. With Count = 5 that is ten
  // behaviours: indices 0 to 4 carry id 1 (attacker rule) and 5 to 9 carry id 2 (defender rule).
  std::int32_t PassiveBehaviorCount(Entity) override { return 2 * Count; }
  PassiveBehaviorState PassiveBehavior(Entity, std::int32_t index) override { return {index < Count ? 1 : 2, 1, true, FP::Zero, FP::Zero}; }
  // The pointer leads into this object, which keeps ownership. Any id other than 1 gets the
  // defender rule.
  const DamageResponseRule* DamageResponse(std::int32_t id) override { return id == 1 ? &Attacker : &Defender; }
};

void BM_DamagePipeline(benchmark::State& state) {
  vorn::engine::proto::DataFile file;
  if (!VORN::Proto::ParseJson(kLevel, file).ok()) {
    state.SkipWithError("level data");
    return;
  }
  VORN::Engine::Data::UnitTypeData units;
  VORN::Engine::Data::EffectData effects;
  units.Load(file);
  effects.Load(file);
  VORN::Engine::Data::CatalogSet set;
  set.Units = &units;
  set.Effects = &effects;
  units.Validate(set);
  effects.Validate(set);

  Testing::SimulationFixture world;
  VORN::Engine::Common::FixedPointMath::FRandom random(1);
  UnitInitialization life(world.Actions, units);
  EffectExecution execution(world.Actions, set, random);
  BenchCombat combat;
  combat.Count = static_cast<std::int32_t>(state.range(0));
  // Set for the baseline too, so both runs go through the same interface and differ only in the
  // number of behaviours it reports.
  execution.SetCombat(&combat);

  const Entity attacker = life.CreateUnit("Brute", 1, 1, FVector::zero(), FQuaternion::identity);
  const Entity defender = life.CreateUnit("Brute", 2, 2, FVector::zero(), FQuaternion::identity);
  // The id, caster, source and target are prepared once, which keeps the name lookup out of the
  // timing.
  const std::int32_t hit = effects.GetEffectId("Hit");
  const EffectCaster caster = EffectCaster::OtherCasterWithoutEffectTree(attacker, world.Manager);
  const EffectSource source = EffectSource::UnitEffectSource(attacker, world.Manager);
  const Target target = Target::FromEntity(defender);
  for (auto _ : state) {
    execution.ApplyEffect(hit, caster, source, target);
    // Emptied after every hit so that no chain entry carries over into the next iteration; this
    // small cost is timed in both runs.
    world.Actions.EffectChainStack().clear();
  }
  benchmark::DoNotOptimize(world.Manager.GetComponentData<Components::UnitHealthComponent>(defender).CurHealth());
  // Any count but 0 gets the label for five, so another Arg would need its own text.
  state.SetLabel(combat.Count == 0 ? "no responses (baseline)" : "5 responses per side");
}
BENCHMARK(BM_DamagePipeline)->Arg(0)->Arg(5);

}  // namespace

BENCHMARK_MAIN();
