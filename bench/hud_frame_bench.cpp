// The HUD frame at scale: a game world of N units whose host fills the interpolation slots and
// the UI state system's slot, and the HUD hub over the sample's HUD asset bound to it. Every unit
// is alive, owned and at half health, so the built-in unit status pass gives each one a general
// health bar (a troop bar, hidden only when full) that the hub shows, places and fills every
// frame. Every timed frame is:
//   - the UI state system's update: the built-in pass (one flag test and one comparison per unit
//     once every unit has been seen) and the refresh of every unit's status frame;
//   - the hub's pass: one health-bar view per frame, each reading the unit's stats, health,
//     shield and selection column, projecting its top through the camera and writing the fills.
// No tick runs while timing; the units stand still.
//
// The floor: a loop that reads the same four components of each unit (stats, health, mana,
// shield) from the simulation, the twin's selection column from the presentation, and projects
// each unit's top to the screen. BM_HudFrame reports nanoseconds per unit and frame, the floor's,
// `ratio_to_loop` (goal: at most 20) and heap allocations (operator new) per frame after warm-up.
// BM_HudFrameScaling times 500 and 2,000 units alternately in one run and reports
// `ratio_2000_to_500` (goal, linear: at most 4.4), with the floor's own ratio beside it.
//   Measured (Release, 3 repetitions, on a machine shared with other builds): 500 units 214 us a
//   frame (0.43 us a unit, 3.7x the floor's 116 ns), 2,000 units 882 us (0.44 us a unit, 3.9x);
//   2,000 over 500: 3.96x in alternating rounds, where the floor's own ratio is 4.0. Two heap
//   allocations a frame, whatever the number of units: the script-built UI's root list
//   (InGameUi::RootsInPassOrder, called by its layout and scroll-blocking passes); none in the
//   UI state system, the built-in pass or the bars.

#include <benchmark/benchmark.h>

#include "bench/FrameScaling.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "Engine/Ui/Hud/HudAsset.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/Hud/UnitStatusBars.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "math/FQuaternion.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "tests/CountingAllocator.h"
#include "tests/Engine/Scripting/RuntimeTesting.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace {

namespace Ecs = VORN::Platform::Ecs;
namespace Pres = VORN::Engine::Presentation;
namespace Sim = VORN::Engine::Simulation;
namespace Ui = VORN::Engine::Ui;
namespace Hub = VORN::Engine::QVBridge;
namespace C = VORN::Engine::Simulation::Components;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;

const VORN::Platform::AssetCatalog& Catalog() {
  static const std::unique_ptr<VORN::Platform::AssetCatalog> catalog = [] {
    VORN::Engine::QVBridge::RegisterMediaAssetTypes();
    return VORN::Platform::AssetCatalog::FromFolder(VORN_ASSETS_DIR);
  }();
  return *catalog;
}

// A camera over the field, looking down at 55 degrees: every unit is on screen.
VORN::Platform::Host::Camera FieldCamera() {
  VORN::Platform::Host::Camera camera;
  camera.Position = {25.0f, 40.0f, -10.0f};
  camera.Rotation = {0.4617486f, 0.0f, 0.0f, 0.8870108f};  // 55 degrees about x
  camera.PixelWidth = 1334;
  camera.PixelHeight = 750;
  return camera;
}

struct HudWorld {
  explicit HudWorld(int units) : Units(units) {
    Sim::HostServices services;
    services.SlotFactories = {
        Sim::Bootstrap::FillSlot<Sim::InterpolationInitializationSystem>(
            [] { return std::make_unique<Pres::InterpolationInitializationSystem>(); }),
        Sim::Bootstrap::FillSlot<Sim::InterpolationSystem>(
            [this] { return std::make_unique<Pres::InterpolationSystem>([this] { return Timing; }); }),
        Sim::Bootstrap::FillSlot<Sim::UiStateSystem>([] { return std::make_unique<Ui::UiStateSystem>(); })};
    World = Sim::Bootstrap::CreateAndInitializeWorld("Bench", services);
    Input = World->GetExistingSimulationSystem<Sim::InputSystem>();
    Input->SetPlatform(&Platform);
    Input->SetInputProxy(&Proxy);
    Interpolation = dynamic_cast<Pres::InterpolationSystem*>(World->GetExistingPresentationSystem<Sim::InterpolationSystem>());
    State = Ui::FindUiStateSystem(*World);
    if (Interpolation == nullptr || State == nullptr) {
      Error = "a presentation system is missing";
      return;
    }

    // Unit i stands on a 50-wide grid, alive, owned by player 1, at half health.
    Ecs::EntityManager& simulation = World->SimulationWorld().EntityManager();
    const Ecs::EntityArchetype archetype =
        simulation.CreateArchetype<C::PositionComponent, C::RotationComponent, C::UnitComponent, Sim::InterpolationInitializationData,
                                   C::UnitStatsComponent, C::UnitHealthComponent, C::UnitManaComponent, C::UnitShieldComponent>();
    for (int i = 0; i < Units; ++i) {
      const Ecs::Entity e = simulation.CreateEntity(archetype);
      C::PositionComponent position(FVector(FP(i % 50), FP(0), FP(i / 50)));
      position.Teleport = 0;
      simulation.SetComponentData(e, position);
      simulation.SetComponentData(e, C::RotationComponent(FQuaternion::identity));
      C::UnitComponent unit;
      unit.PlayerId = 1;
      unit.Info.TypeId = 1;
      simulation.SetComponentData(e, unit);
      C::UnitStatsComponent stats;
      stats.EntityState = C::EntityState::Normal;
      simulation.SetComponentData(e, stats);
      C::UnitHealthComponent health;
      health.MaxHealth = FP(100);
      health.SetCurHealth(FP(50));
      simulation.SetComponentData(e, health);
      Entities.push_back(e);
    }
    Tick();
    Frames(4);
    Tick();
    Frames(4);
    // The selection columns target picking would write: the unit's position, 1.5 high.
    Ecs::EntityManager& presentation = World->PresentationWorld().EntityManager();
    for (const auto& [unit, twin] : Interpolation->SimulationEntityToInterpolated()) {
      const auto position = simulation.GetComponentData<C::PositionComponent>(unit).Value;
      Pres::UnitSelectionComponent selection;
      selection.Center = {position.x.AsFloat(), 0.75f, position.z.AsFloat()};
      selection.Top = 1.5f;
      presentation.SetComponentData(twin, selection);
    }
    FrameStart = Interpolation->GameTime();

    Asset = Hub::HudAsset::Load(Catalog(), Canvas.Root());
    Hub::UiManager::Setup setup;
    setup.Canvas = &Canvas;
    setup.Asset = Asset.get();
    setup.Tweens = &Tweens;
    setup.Camera = &Camera;
    setup.Preferences = &Preferences;
    Manager = std::make_unique<Hub::UiManager>(setup);
    VORN::Engine::Scripting::ScriptingSystem::World scriptWorld;
    scriptWorld.EntityManager = &simulation;
    Scripts = std::make_unique<VORN::Engine::Scripting::ScriptingSystem>(scriptWorld, &Provider);
    Manager->SetWorld(World.get());
    Manager->SetScriptingSystem(Scripts.get());
  }

  ~HudWorld() {
    if (Manager) {
      Manager->SetScriptingSystem(nullptr);
      Manager->SetWorld(nullptr);
    }
    Manager.reset();
    Scripts.reset();
    World.reset();
  }

  void Tick() {
    Proxy.Open = true;
    Platform.Advance();
    World->GetSimulationSystemGroup().Update();
    Proxy.Open = false;
  }
  void Frames(int count) {
    const float step = Input->NextDeltaTime() / static_cast<float>(count);
    for (int i = 1; i <= count; ++i) {
      Timing = {Input->VivideTime() + step * static_cast<float>(i), step};
      World->GetPresentationSystemGroup().Update();
    }
  }

  // One steady frame: the presentation group (interpolation, the UI state system) from the same
  // point of the clock, then the hub's pass. (Not inlined, so that a profiler can collect over
  // it alone.)
  [[gnu::noinline]] void Frame() {
    Interpolation->SetGameTime(FrameStart);
    World->GetPresentationSystemGroup().Update();
    Manager->LateUpdate();
  }

  // Empty when every unit has a twin and a shown health bar.
  std::string Check() const {
    if (!Error.empty()) return Error;
    if (Interpolation->SimulationEntityToInterpolated().size() != static_cast<std::size_t>(Units)) return "not every unit has a twin";
    if (Manager->UnitStatusViewCount() != static_cast<std::size_t>(Units))
      return std::to_string(Manager->UnitStatusViewCount()) + " views for " + std::to_string(Units) + " units";
    for (const auto& [id, frame] : State->UiFrames()) {
      if (frame->Type != Ui::UiFrameType::UnitStatusFrame || frame->TypeId != Ui::UiTypeIds::UnitStatusTypeGeneral) continue;
      const auto* bar = dynamic_cast<const Hub::UnitHealthBarUi*>(Manager->UnitStatusView(id));
      if (bar == nullptr || bar->Root() == nullptr || !bar->Root()->ActiveSelf()) return "a health bar is not shown";
    }
    return {};
  }

  int Units;
  std::string Error;
  Pres::FrameTiming Timing;
  Sim::HeadlessFixedStepPlatform Platform;
  Sim::Testing::GatedProxy Proxy;
  std::unique_ptr<Sim::Bootstrap::GameWorld> World;
  Sim::InputSystem* Input = nullptr;
  Pres::InterpolationSystem* Interpolation = nullptr;
  Ui::UiStateSystem* State = nullptr;
  std::vector<Ecs::Entity> Entities;
  float FrameStart = 0.0f;

  VORN::Platform::ScopedDataFolder Folder;
  VORN::Platform::Preferences Preferences{Folder.Path() / "prefs.json"};
  VORN::Platform::Canvas::Canvas Canvas{{1334.0f, 750.0f}};
  VORN::Animation::Tweening::TweenEngine Tweens;
  VORN::Platform::Host::Camera Camera = FieldCamera();
  std::unique_ptr<Hub::HudAsset> Asset;
  VORN::Engine::Scripting::Testing::FakeEngineProvider Provider;
  std::unique_ptr<VORN::Engine::Scripting::ScriptingSystem> Scripts;
  std::unique_ptr<Hub::UiManager> Manager;
};

// The floor: the four components of every unit read, its twin's selection column read and its
// top projected to the screen.
struct ReadAndProjectLoop {
  explicit ReadAndProjectLoop(HudWorld& world)
      : Simulation(world.World->SimulationWorld().EntityManager()),
        Presentation(world.World->PresentationWorld().EntityManager()),
        Camera(world.Camera) {
    for (const Ecs::Entity unit : world.Entities) Units.push_back({unit, world.State->PresentationEntityOf(unit)});
  }
  [[gnu::noinline]] void Frame() {
    float sum = 0.0f;
    for (const auto& [unit, twin] : Units) {
      const FP value = Simulation.GetComponentData<C::UnitHealthComponent>(unit).CurHealth() +
                       Simulation.GetComponentData<C::UnitManaComponent>(unit).CurMana() +
                       Simulation.GetComponentData<C::UnitShieldComponent>(unit).CurShield() +
                       FP(Simulation.GetComponentData<C::UnitStatsComponent>(unit).SelectionPriority);
      const auto selection = Presentation.GetComponentData<Pres::UnitSelectionComponent>(twin);
      const auto screen = Camera.WorldToScreenPoint({selection.Center.x, selection.Top + 0.2f, selection.Center.z});
      sum += screen.x + screen.y + value.AsFloat();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  const Ecs::EntityManager& Simulation;
  const Ecs::EntityManager& Presentation;
  const VORN::Platform::Host::Camera& Camera;
  std::vector<std::pair<Ecs::Entity, Ecs::Entity>> Units;
};

using VORN::Bench::QuietLog;
using VORN::Bench::Seconds;

constexpr int kWarmFrames = 8;  // every unit seen, every bar made and pooled pieces settled

void BM_HudFrame(benchmark::State& state) {
  const QuietLog quiet;
  const int units = static_cast<int>(state.range(0));
  HudWorld world(units);
  if (!world.Error.empty()) {
    state.SkipWithError(world.Error.c_str());
    return;
  }
  for (int i = 0; i < kWarmFrames; ++i) world.Frame();
  if (const std::string problem = world.Check(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  std::int64_t allocations = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (auto _ : state) world.Frame();
    allocations = counting.Count();
  }
  const double frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  ReadAndProjectLoop loop(world);
  for (int i = 0; i < 8; ++i) loop.Frame();
  const double loopSeconds = Seconds(state.iterations(), [&] { loop.Frame(); });

  const double frames = static_cast<double>(state.iterations());
  state.counters["units"] = units;
  state.counters["ns_per_unit"] = frameSeconds * 1e9 / (frames * units);
  state.counters["loop_ns_per_unit"] = loopSeconds * 1e9 / (frames * units);
  state.counters["ratio_to_loop"] = loopSeconds > 0.0 ? frameSeconds / loopSeconds : 0.0;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}

// 500 and 2,000 units in one run, timed in alternating rounds so that both see the same machine.
void BM_HudFrameScaling(benchmark::State& state) {
  const QuietLog quiet;
  HudWorld small(500);
  HudWorld large(2000);
  for (int i = 0; i < kWarmFrames; ++i) {
    small.Frame();
    large.Frame();
  }
  for (const HudWorld* world : {&small, &large}) {
    if (const std::string problem = world->Check(); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
  ReadAndProjectLoop smallLoop(small);
  ReadAndProjectLoop largeLoop(large);
  VORN::Bench::TimeScalingRounds(state, small, large, smallLoop, largeLoop, 500, 2000, "loop_ratio_2000_to_500");
}

BENCHMARK(BM_HudFrame)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HudFrameScaling)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
