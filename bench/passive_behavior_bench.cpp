// Passive behaviours: applying and removing one behaviour on a unit that already carries 20
// (each change recomputes the touched stat over the whole buffer), and one tick of the
// passive-behaviour system over 1,000 units carrying five timed behaviours each, against the
// same tick over 1,000 units carrying none (the baseline of the same run).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviorSystem.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviors.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Units/UnitInitialization.h"
#include "math/FRandom.h"
#include "tests/Engine/Data/LoadedCatalogs.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace {

using namespace VORN::Engine::Simulation;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Platform::Ecs::Entity;

// 20 stat buffs, the one applied and removed, and five long timed behaviours.
std::string Level() {
  std::string json = R"({"units": {"Brute": {"components": {"health": {"maxHealth": 1000}}}}, "behaviors": {)";
  for (int i = 0; i < 20; ++i) {
    // Each buff modifies max health, the same stat as Probe, so none of the 20 entries is
    // unrelated to the stat being recomputed. The trailing comma is safe because Probe is appended
    // last.
    json += "\"Buff" + std::to_string(i) + R"(": {"modifiers": {"maxHealthModifier": {"scaled": 1, "multiplierFactor": 0.01}}},)";
  }
  // The duration must outlast the timed loop, which ticks the same units throughout: at the 1/16
  // step used below, 100000 takes 1,600,000 ticks to run out, if both count in the same unit.
  for (int i = 0; i < 5; ++i) json += "\"Timed" + std::to_string(i) + R"(": {"duration": 100000},)";
  // The five closing braces end the modifier, the modifiers, Probe, the behaviours and the whole
  // document.
  json += R"("Probe": {"modifiers": {"maxHealthModifier": {"additiveFactor": 0.1}}}}})";
  return json;
}

// The catalogs, loaded before the services that copy the catalog set are built.
struct BenchCatalogs : VORN::Test::LoadedCatalogs {
  // The view points into a temporary string that is gone once the base constructor returns, so the
  // text has to be parsed within that call.
  BenchCatalogs() : LoadedCatalogs(std::string_view(Level())) {
    if (!parsed.ok()) return;
    Validate();
    ok = true;
  }
  bool ok = false;
};

// Members are built in declaration order and destroyed in reverse, and the later ones take the
// catalogs, the world's actions and the random source from the earlier ones, so the order must
// stay.
struct BenchWorld {
  explicit BenchWorld(benchmark::State& state) {
    if (!data.ok) state.SkipWithError("level data");
  }
  Entity Carrier() {
    const Entity e = life.CreateUnit("Brute", 1, 1, FVector::zero(), FQuaternion::identity);
    // Added only when the unit was created without one, so that the benchmarks can read the
    // buffer's length even for a unit with no behaviours.
    if (!world.Manager.HasBuffer<PassiveBehaviorBufferElement>(e)) world.Manager.AddBuffer<PassiveBehaviorBufferElement>(e);
    return e;
  }
  // The name must be one that Level() writes, because the look-up result is dereferenced directly.
  std::int32_t Id(const std::string& name) const { return data.behaviors.GetBehavior(name)->Id; }
  bool ok() const { return data.ok; }

  BenchCatalogs data;
  Testing::SimulationFixture world;
  VORN::Engine::Common::FixedPointMath::FRandom random{1};
  UnitInitialization life{world.Actions, data.units};
  EffectExecution execution{world.Actions, data.set, random};
  PassiveBehaviors operations{world.Actions, execution, data.set, random, nullptr};
};

void BM_ApplyRemoveOnUnitWith20(benchmark::State& state) {
  BenchWorld w(state);
  // SkipWithError only marks the run as failed and does not leave the function, so the benchmark
  // has to return by itself.
  if (!w.ok()) return;
  const Entity unit = w.Carrier();
  for (int i = 0; i < 20; ++i) w.operations.ApplyPassiveBehaviorCount(w.Id("Buff" + std::to_string(i)), unit, 1);
  const std::int32_t probe = w.Id("Probe");
  const EffectCaster caster = EffectCaster::OtherCasterWithoutEffectTree(unit, w.world.Manager);
  const EffectSource source = EffectSource::UnitEffectSource(unit, w.world.Manager);
  const Target target = Target::FromEntity(unit);
  // A shorter buffer would make the recompute cheaper and the label wrong, so the count is checked
  // before timing.
  if (w.world.Manager.GetBuffer<PassiveBehaviorBufferElement>(unit).Length() != 20) {
    state.SkipWithError("the unit does not carry its 20 behaviours");
    return;
  }
  for (auto _ : state) {
    // Apply and remove are timed as a pair so that the probe does not pile up from one iteration
    // to the next.
    w.operations.ApplyPassiveBehavior(probe, caster, source, target, 1, std::nullopt, false, false, false);
    w.operations.RemovePassiveBehavior(probe, unit, 0, false);
  }
  benchmark::DoNotOptimize(w.world.Manager.GetComponentData<Components::UnitHealthComponent>(unit).MaxHealth);
  state.SetLabel("apply + remove, 20 behaviours carried");
}
BENCHMARK(BM_ApplyRemoveOnUnitWith20);

void BM_PassiveBehaviorTick1000Units(benchmark::State& state) {
  BenchWorld w(state);
  if (!w.ok()) return;
  // At most 5, since Level() defines only Timed0 to Timed4.
  const int perUnit = static_cast<int>(state.range(0));
  for (int u = 0; u < 1000; ++u) {
    const Entity unit = w.Carrier();
    for (int i = 0; i < perUnit; ++i) w.operations.ApplyPassiveBehaviorCount(w.Id("Timed" + std::to_string(i)), unit, 1);
    if (w.world.Manager.GetBuffer<PassiveBehaviorBufferElement>(unit).Length() != perUnit) {
      state.SkipWithError("a unit does not carry its behaviours");
      return;
    }
  }
  auto& system = *w.world.World->GetExistingSimulationSystem<PassiveBehaviorSystem>();
  system.SetBehaviorCatalog(&w.data.behaviors);
  const FP dt = FP::One / FP(16);
  for (auto _ : state) system.Tick(dt);
  state.SetLabel(perUnit == 0 ? "no behaviours (baseline)" : "5 timed behaviours per unit");
}
// Each argument gets its own world, so the 5-behaviour time minus the baseline, divided by 5,000,
// gives the cost per carried behaviour.
BENCHMARK(BM_PassiveBehaviorTick1000Units)->Arg(0)->Arg(5);

}  // namespace

BENCHMARK_MAIN();
