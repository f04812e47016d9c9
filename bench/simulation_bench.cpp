// Simulation core: a fixed step without a tick across every system, and the action drain in ns
// per action for a mix of input relays, setters and small effect applications, against pushing
// and popping the same records through a plain std::vector.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace {

using namespace VORN::Engine::Simulation;
using VORN::Engine::Common::FixedPointMath::FP;

void BM_FixedStepWithoutTick(benchmark::State& state) {
  auto world = Bootstrap::CreateAndInitializeWorld("Bench", HostServices{});
  HeadlessFixedStepPlatform host;
  Testing::GatedProxy proxy;  // closed: every fixed step is one without a tick
  auto& input = *world->GetExistingSimulationSystem<InputSystem>();
  input.SetPlatform(&host);
  input.SetInputProxy(&proxy);
  auto& group = world->GetSimulationSystemGroup();
  for (auto _ : state) {
    host.Advance();
    group.Update();
  }
}
BENCHMARK(BM_FixedStepWithoutTick);

// The mix: one in three records an input relay (no scripts attached, so the relay is the
// dispatch alone), one a setter whose handler writes a value, one an effect application whose
// handler does a few FP operations.
struct Sink {
  FP gold;
  FP damage;
};

Action MixRecord(int i) {
  Action a;
  switch (i % 3) {
    case 0:
      a.Type = ActionType::OnJoystickTap;
      a.Id = i;
      break;
    case 1:
      a.Type = ActionType::SetGold;
      a.Id = 1;
      a.Amount = FP(i);
      break;
    default:
      a.Type = ActionType::ApplyEffect;
      a.EffectId = 1 + i;
      a.Amount = FP(3);
      break;
  }
  return a;
}

void Apply(Sink& sink, const Action& a) {
  switch (a.Type) {
    case ActionType::SetGold:
      sink.gold = a.Amount;
      break;
    case ActionType::ApplyEffect:
      sink.damage = sink.damage + a.Amount * FP::Half - FP::FromRaw(a.EffectId);
      break;
    default:
      benchmark::DoNotOptimize(a.Id);
      break;
  }
}

void BM_ActionDrain(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto world = Bootstrap::CreateAndInitializeWorld("Bench", HostServices{});
  HeadlessFixedStepPlatform host;
  LocalInputProxy proxy(false);
  auto& input = *world->GetExistingSimulationSystem<InputSystem>();
  auto& actions = *world->GetExistingSimulationSystem<ActionSystem>();
  input.SetPlatform(&host);
  input.SetInputProxy(&proxy);
  Sink sink;
  actions.SetHandler(ActionType::SetGold, [&](ActionSystem&, const Action& a) { Apply(sink, a); });
  actions.SetHandler(ActionType::ApplyEffect, [&](ActionSystem&, const Action& a) { Apply(sink, a); });
  std::vector<Action> records;
  for (int i = 0; i < count; ++i) records.push_back(MixRecord(i));
  // Warm up: a drain within the floor raises the budget to 10x, then one of the full size
  // grows the queue's block.
  for (int i = 0; i < std::min(count, 1000); ++i) actions.EnqueueAction(records[static_cast<std::size_t>(i)]);
  host.Advance();
  world->GetSimulationSystemGroup().Update();
  for (const Action& a : records) actions.EnqueueAction(a);
  host.Advance();
  world->GetSimulationSystemGroup().Update();
  auto& group = world->GetSimulationSystemGroup();
  for (auto _ : state) {
    for (const Action& a : records) actions.EnqueueAction(a);
    host.Advance();
    group.Update();
  }
  benchmark::DoNotOptimize(sink.gold);
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["ns_per_action"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ActionDrain)->Arg(1000)->Arg(10000);

// Baseline: the same records pushed into and popped from a plain vector, with the same work.
void BM_PlainVector(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<Action> records;
  for (int i = 0; i < count; ++i) records.push_back(MixRecord(i));
  std::vector<Action> queue;
  queue.reserve(static_cast<std::size_t>(count));
  Sink sink;
  for (auto _ : state) {
    for (const Action& a : records) queue.push_back(a);
    for (const Action& a : queue) Apply(sink, a);
    queue.clear();
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sink.gold);
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["ns_per_action"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainVector)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
