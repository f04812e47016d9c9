// The interpolation between ticks at scale: 5,000 simulation entities that move and turn every
// tick, mirrored by the real InterpolationSystem in a game world whose host fills both
// interpolation slots, timed over steady rendered frames (no tick in between: every twin blends
// its two samples, nothing is created or removed). Each run reports nanoseconds per twin and
// frame and heap allocations (operator new) per frame.
//
// The floor: the same blends (BlendSamples over the same samples) in a bare loop over two plain
// arrays, so the system's cost over the arithmetic reads as `ratio_to_bare_loop` in one run (the
// goal is at most 3).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationMath.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "math/FQuaternion.h"
#include "platform/log/Log.h"
#include "tests/CountingAllocator.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace {

namespace Sim = VORN::Engine::Simulation;
namespace Ecs = VORN::Platform::Ecs;
namespace Pres = VORN::Engine::Presentation;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;

constexpr std::int32_t Twins = 5000;

// A game world with both interpolation slots filled, `Twins` moving and turning units, and the
// clock between two ticks.
struct InterpolatedWorld {
  Pres::FrameTiming Timing;
  Sim::HeadlessFixedStepPlatform Platform;
  Sim::Testing::GatedProxy Proxy;
  std::unique_ptr<Sim::Bootstrap::GameWorld> World;
  Sim::InputSystem* Input = nullptr;
  Pres::InterpolationSystem* Interpolation = nullptr;
  std::vector<Ecs::Entity> Units;
  float FrameStart = 0.0f;  // the presentation clock each timed frame starts from

  InterpolatedWorld() {
    Sim::HostServices services;
    services.SlotFactories = {
        Sim::Bootstrap::FillSlot<Sim::InterpolationInitializationSystem>(
            [] { return std::make_unique<Pres::InterpolationInitializationSystem>(); }),
        Sim::Bootstrap::FillSlot<Sim::InterpolationSystem>(
            [this] { return std::make_unique<Pres::InterpolationSystem>([this] { return Timing; }); })};
    World = Sim::Bootstrap::CreateAndInitializeWorld("Bench", services);
    Input = World->GetExistingSimulationSystem<Sim::InputSystem>();
    Input->SetPlatform(&Platform);
    Input->SetInputProxy(&Proxy);
    Interpolation = dynamic_cast<Pres::InterpolationSystem*>(World->GetExistingPresentationSystem<Sim::InterpolationSystem>());

    Ecs::EntityManager& simulation = World->SimulationWorld().EntityManager();
    const Ecs::EntityArchetype unit = simulation.CreateArchetype<Sim::Components::PositionComponent, Sim::Components::RotationComponent,
                                                                  Sim::InterpolationInitializationData>();
    for (std::int32_t i = 0; i < Twins; ++i) {
      const Ecs::Entity e = simulation.CreateEntity(unit);
      Sim::Components::PositionComponent position(FVector(FP(i % 100), FP(0), FP(i / 100)));
      position.Teleport = 0;  // walks in: listed by the snapshot once, when first seen
      simulation.SetComponentData(e, position);
      simulation.SetComponentData(e, Sim::Components::RotationComponent(FQuaternion::identity));
      Units.push_back(e);
    }
    for (int tick = 0; tick < 3; ++tick) {
      Tick(tick);
      Frames(4);
    }
    Tick(3);
    Frame(Input->VivideTime() + Input->NextDeltaTime() / 4.0f, Input->NextDeltaTime() / 4.0f);  // the new samples are taken
    FrameStart = Interpolation->GameTime();
    Timing = {Input->VivideTime() + Input->NextDeltaTime() / 2.0f, Input->NextDeltaTime() / 4.0f};
  }

  // A tick in which every unit steps on and turns a little.
  void Tick(int tick) {
    Ecs::EntityManager& simulation = World->SimulationWorld().EntityManager();
    for (const Ecs::Entity e : Units) {
      Sim::Components::PositionComponent position = simulation.GetComponentData<Sim::Components::PositionComponent>(e);
      position.Value = position.Value + FVector(FP(0.25f), FP(0), FP(0.125f));
      simulation.SetComponentData(e, position);
      const FP angle = FP(3 * (tick + 1));  // degrees
      simulation.SetComponentData(e, Sim::Components::RotationComponent(FQuaternion::Euler(FP(0), angle, FP(0))));
    }
    Proxy.Open = true;
    Platform.Advance();
    World->GetSimulationSystemGroup().Update();
    Proxy.Open = false;
  }
  void Frame(float now, float duration) {
    Timing = {now, duration};
    Interpolation->Update();
  }
  void Frames(int count) {
    const float step = Input->NextDeltaTime() / static_cast<float>(count);
    for (int i = 1; i <= count; ++i) Frame(Input->VivideTime() + step * static_cast<float>(i), step);
  }
  // One steady frame: the clock starts at the same place, so every frame does the same work.
  void SteadyFrame() {
    Interpolation->SetGameTime(FrameStart);
    Interpolation->Update();
  }

  // The twins' samples, copied into plain arrays for the bare loop.
  void CopySamples(std::vector<Pres::InterpolatedPosition>& positions, std::vector<Pres::InterpolatedRotation>& rotations) {
    Ecs::EntityManager& presentation = World->PresentationWorld().EntityManager();
    for (const auto& [unit, twin] : Interpolation->SimulationEntityToInterpolated()) {
      positions.push_back(presentation.GetComponentData<Pres::InterpolatedPosition>(twin));
      rotations.push_back(presentation.GetComponentData<Pres::InterpolatedRotation>(twin));
    }
  }
};

[[gnu::noinline]] void BareBlends(std::vector<Pres::InterpolatedPosition>& positions, std::vector<Pres::InterpolatedRotation>& rotations,
                                  float now) {
  for (std::size_t i = 0; i < positions.size(); ++i) Pres::BlendSamples(positions[i], rotations[i], now);
}

void BM_InterpolationSystemFrame(benchmark::State& state) {
  const bool logging = VORN::Platform::Log::IsEnabled();
  VORN::Platform::Log::SetEnabled(false);
  InterpolatedWorld world;
  if (world.Interpolation->SimulationEntityToInterpolated().size() != static_cast<std::size_t>(Twins)) {
    state.SkipWithError("not every unit has a twin");
    return;
  }
  for (int i = 0; i < 8; ++i) world.SteadyFrame();  // warm
  std::int64_t allocations = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (auto _ : state) world.SteadyFrame();
    allocations = counting.Count();
  }
  const double systemSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The same blends over the same samples, as many frames, in a bare loop.
  std::vector<Pres::InterpolatedPosition> positions;
  std::vector<Pres::InterpolatedRotation> rotations;
  world.CopySamples(positions, rotations);
  world.SteadyFrame();
  const float now = world.Interpolation->GameTime();
  for (int i = 0; i < 8; ++i) BareBlends(positions, rotations, now);
  const auto bareStart = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < state.iterations(); ++i) {
    BareBlends(positions, rotations, now);
    benchmark::ClobberMemory();
  }
  const double bareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - bareStart).count();

  const double frames = static_cast<double>(state.iterations());
  state.counters["twins"] = Twins;
  state.counters["ns_per_twin"] = systemSeconds * 1e9 / (frames * Twins);
  state.counters["bare_ns_per_twin"] = bareSeconds * 1e9 / (frames * Twins);
  state.counters["ratio_to_bare_loop"] = bareSeconds > 0.0 ? systemSeconds / bareSeconds : 0.0;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  VORN::Platform::Log::SetEnabled(logging);
}

// The bare loop alone, for its own timing.
void BM_BareBlendLoop(benchmark::State& state) {
  const bool logging = VORN::Platform::Log::IsEnabled();
  VORN::Platform::Log::SetEnabled(false);
  InterpolatedWorld world;
  std::vector<Pres::InterpolatedPosition> positions;
  std::vector<Pres::InterpolatedRotation> rotations;
  world.CopySamples(positions, rotations);
  world.SteadyFrame();
  const float now = world.Interpolation->GameTime();
  for (auto _ : state) {
    BareBlends(positions, rotations, now);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_twin"] = benchmark::Counter(static_cast<double>(state.iterations()) * Twins,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  VORN::Platform::Log::SetEnabled(logging);
}

BENCHMARK(BM_InterpolationSystemFrame)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBlendLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
