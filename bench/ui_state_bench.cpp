// The HUD's model at scale: a game world whose host fills the UI state system's slot, with one
// unit-bound status frame per simulation unit (a health bar each), timed over steady rendered
// frames in which every frame is refreshed and its four health-bar views (stats, health, mana,
// shield) are read once. Runs with 500 and 2,000 frames report nanoseconds per frame record, so
// the growth from 500 to 2,000 reads off the two runs (the goal: 2,000 costs at most 4.4 times
// 500). A steady 200-unit scene also reports heap allocations (operator new) per rendered frame
// (the goal: none).
//
// The floor: the same four components read per unit straight from the entity manager in a bare
// loop, reported as `ratio_to_bare_loop`.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/log/Log.h"
#include "tests/CountingAllocator.h"

namespace {

namespace Sim = VORN::Engine::Simulation;
namespace Ecs = VORN::Platform::Ecs;
namespace Ui = VORN::Engine::Ui;
using VORN::Engine::Common::FixedPointMath::FP;
using namespace Sim::Components;

struct UiWorld {
  std::unique_ptr<Sim::Bootstrap::GameWorld> World;
  Ui::UiStateSystem* State = nullptr;
  std::vector<Ecs::Entity> Units;
  std::vector<Ui::UnitStatusFrame*> Frames;

  explicit UiWorld(std::int32_t units) {
    Sim::HostServices services;
    services.SlotFactories = {Sim::Bootstrap::FillSlot<Sim::UiStateSystem>([] { return std::make_unique<Ui::UiStateSystem>(); })};
    World = Sim::Bootstrap::CreateAndInitializeWorld("Bench", services);
    State = Ui::FindUiStateSystem(*World);
    Ecs::EntityManager& simulation = World->SimulationWorld().EntityManager();
    const Ecs::EntityArchetype unit =
        simulation.CreateArchetype<UnitComponent, UnitStatsComponent, UnitHealthComponent, UnitManaComponent, UnitShieldComponent>();
    for (std::int32_t i = 0; i < units; ++i) {
      const Ecs::Entity e = simulation.CreateEntity(unit);
      UnitHealthComponent health;
      health.MaxHealth = FP(100 + i);
      health.SetCurHealth(FP(50 + i));
      simulation.SetComponentData(e, health);
      Units.push_back(e);
      State->ShowUnitStatusUi(Ui::UnitStatusMode::Unit, e, Ui::UiTypeIds::UnitStatusTypeGeneral, 0, 0, {},
                              Ui::UnitAttachmentPosition::Center, std::nullopt);
      Frames.push_back(State->GetUnitStatusFrame(Ui::UnitStatusMode::Unit, e, Ui::UiTypeIds::UnitStatusTypeGeneral));
    }
    for (int i = 0; i < 4; ++i) Frame();
  }
  // One rendered frame: the update, then a reader asking each health bar for its four views.
  FP Frame() {
    State->Update();
    FP sum;
    for (Ui::UnitStatusFrame* frame : Frames)
      sum = sum + frame->UnitHealth().CurHealth() + frame->UnitMana().CurMana() + frame->UnitShield().CurShield() +
            FP(frame->UnitStats().SelectionPriority);
    return sum;
  }
};

[[gnu::noinline]] FP BareReads(const Ecs::EntityManager& simulation, const std::vector<Ecs::Entity>& units) {
  FP sum;
  for (const Ecs::Entity e : units) {
    if (!simulation.Exists(e)) continue;
    sum = sum + simulation.GetComponentData<UnitHealthComponent>(e).CurHealth() + simulation.GetComponentData<UnitManaComponent>(e).CurMana() +
          simulation.GetComponentData<UnitShieldComponent>(e).CurShield() +
          FP(simulation.GetComponentData<UnitStatsComponent>(e).SelectionPriority);
  }
  return sum;
}

void BM_UiStateFrame(benchmark::State& state) {
  const bool logging = VORN::Platform::Log::IsEnabled();
  VORN::Platform::Log::SetEnabled(false);
  const auto units = static_cast<std::int32_t>(state.range(0));
  UiWorld world(units);
  std::int64_t allocations = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (auto _ : state) benchmark::DoNotOptimize(world.Frame());
    allocations = counting.Count();
  }
  const double systemSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Ecs::EntityManager& simulation = world.World->SimulationWorld().EntityManager();
  const auto bareStart = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < state.iterations(); ++i) {
    benchmark::DoNotOptimize(BareReads(simulation, world.Units));
    benchmark::ClobberMemory();
  }
  const double bareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - bareStart).count();
  const double frames = static_cast<double>(state.iterations());
  state.counters["frames_of_units"] = units;
  state.counters["ns_per_unit_frame"] = systemSeconds * 1e9 / (frames * units);
  state.counters["bare_ns_per_unit"] = bareSeconds * 1e9 / (frames * units);
  state.counters["ratio_to_bare_loop"] = bareSeconds > 0.0 ? systemSeconds / bareSeconds : 0.0;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  VORN::Platform::Log::SetEnabled(logging);
}

BENCHMARK(BM_UiStateFrame)->Arg(200)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
