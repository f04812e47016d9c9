// The actor system's queue over one frame: n weapon-start records (the widest producer call: a
// unit component, a target and a direction) appended, then taken by the frame update. After the
// first frame the list has its room, so the figure is the copy into it and nothing else; the
// counter "ns_per_event" is the cost a producer pays per event.

#include <benchmark/benchmark.h>

#include "Engine/Simulation/Actors/ActorSystem.h"

namespace {

using namespace VORN::Engine::Simulation;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Platform::Ecs::Entity;

void BM_ActorEventFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ActorSystem actors;
  Components::UnitComponent unit;
  unit.TeamId = 1;
  unit.Info.TypeId = 7;
  const FVector direction(FP::One, FP::Zero, FP::Zero);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) actors.EnqueueUnitWeaponStartEvent(Entity{i + 1, 1}, 3, unit, Entity{i + 2, 1}, direction, FP::One, false);
    benchmark::DoNotOptimize(actors.PendingEvents().data());
    actors.ProcessActorEvents();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_event"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ActorEventFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
