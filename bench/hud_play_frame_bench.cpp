// The play screen's HUD pass: the sample level played through the level host on the recording
// backend with the hub bound (the HUD tests' HubPlay), stopped once it has enough units, and given by hand the frames of
// a full play screen through the UI state system: the open tower menu (an abilities frame of TypeId 0:
// the menu is one popup, so a game shows one at a time),
// 4 heroes (abilities frames of TypeId 2 and hero status frames of TypeId 3), the ship's spell
// bar (TypeId 1) and its status (TypeId 2), beside the health bars the built-in pass gave the
// level's units. 200 damage numbers are kept alive: every frame tops them up to 200 (at most
// four a frame) as the oldest finish their rise. Every timed frame is the hub's pass (LateUpdate: every frame
// routed to its controller, the end-of-pass steps, the command markers, the floating texts) and
// the HUD's tweens advanced by one frame of 60 per second. No tick and no presentation update
// run while timing, so the frames stand still and every frame does the same work.
//
// The floor: a bare loop over the same views: each frame's unit read from the simulation
// (health and mana) and its point projected to the screen, and each damage number's point
// projected, its piece placed there and its text moved up one frame's step.
// BM_HudPlayFrame reports microseconds per frame, the floor's, `ratio_to_loop` (goal: at most
// 10) and heap allocations (operator new) per frame after warm-up (goal: none beyond the pooled
// pieces).
//   Measured (Release, on a machine shared with other builds, every controller built): 65 us a
//   frame against the floor's 58 us, 1.12x; no heap allocation a frame after warm-up. The tower
//   menu's help check reads the translations' cache in place, and the script-built UI's layout,
//   scroll-blocking and binding steps reuse their roots and entries.

#include <benchmark/benchmark.h>

#include "bench/FrameScaling.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Ui/Hud/FloatingNumbers.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "tests/CountingAllocator.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace {

namespace Ecs = VORN::Platform::Ecs;
namespace Ui = VORN::Engine::Ui;
namespace Hub = VORN::Engine::QVBridge;
namespace C = VORN::Engine::Simulation::Components;
using Hub::UiManager;
using VORN::Platform::Vector3;

constexpr int kTowers = 30;  // the units waited for: the heroes' and the ship's among them
constexpr int kHeroes = 4;
constexpr std::size_t kDamageNumbers = 200;
constexpr float kFrameSeconds = 1.0f / 60.0f;
// New numbers a frame at most: a number rises for a second, so 200 alive take 3.3 a frame, and
// the shows spread over the frames as in a fight.
constexpr int kShowsPerFrame = 4;

struct PlayScreen {
  PlayScreen() {
    if (!Hud.play.host->IsRunning()) {
      Error = "the sample did not start";
      return;
    }
    State = &Hud.Ui();
    // Until the level has a unit for every tower menu and the ship.
    Ecs::EntityManager& simulation = Hud.play.host->Game()->World().SimulationWorld().EntityManager();
    std::vector<Ecs::Entity> units;
    for (int i = 0; i < 20000 && units.size() < static_cast<std::size_t>(kTowers + 1); i += 30) {
      Hud.Frames(30);
      units = simulation.CreateEntityQuery<C::UnitComponent>().ToEntityArray();
    }
    if (units.size() < static_cast<std::size_t>(kTowers + 1)) {
      Error = "the sample has too few units";
      return;
    }
    State->ShowAbilitiesUi(units[kHeroes], UiManager::AbilityFrameTowerMenu, 0);
    for (int i = 0; i < kHeroes; ++i) {
      State->ShowAbilitiesUi(units[i], UiManager::AbilityFrameHero, i);
      State->ShowUnitStatusUi(Ui::UnitStatusMode::Unit, units[i], UiManager::UnitStatusTypeHero, i, 0, {},
                              Ui::UnitAttachmentPosition::Top, std::nullopt);
    }
    const Ecs::Entity ship = units[kTowers];
    State->ShowAbilitiesUi(ship, UiManager::AbilityFrameShipSpell, 0);
    State->ShowUnitStatusUi(Ui::UnitStatusMode::Unit, ship, UiManager::UnitStatusTypeShip, 0, 0, {},
                            Ui::UnitAttachmentPosition::Top, std::nullopt);
    // Two frames for the state system to refresh the new frames; from here on nothing runs but
    // the hub's pass, so the messages of these frames are dropped rather than handled again.
    Hud.Frames(2);
    State->ClearUiMessages();
    // The texts play as in a running game.
    if (auto* clock = State->Interpolation()) clock->SetAnimationTimeScale(1.0f);
    for (const auto& [id, frame] : State->UiFrames()) {
      if (frame->Type == Ui::UiFrameType::AbilitiesFrame) ++AbilityFrames;
      if (frame->Type == Ui::UiFrameType::UnitStatusFrame) ++UnitStatusFrames;
    }
    for (std::size_t i = 0; i < kDamageNumbers; ++i)
      Points.push_back({static_cast<float>(i % 40) * 15.0f - 300.0f, static_cast<float>(i / 40) * 40.0f - 100.0f, 0.0f});
  }

  UiManager& Manager() { return *Hud.hud.hub; }

  // One steady frame: the hub's pass, the HUD's tweens, and the damage numbers topped up.
  [[gnu::noinline]] void Frame() {
    Manager().LateUpdate();
    Hud.hud.tweens.Update(kFrameSeconds);
    Hub::DamageNumberController& numbers = Manager().DamageNumbers();
    for (int shown = 0; shown < kShowsPerFrame && numbers.LiveCount() < kDamageNumbers; ++shown) {
      Manager().ShowDamageNumber(Points[m_next], 12.5f + static_cast<float>(m_next), m_next % 2 == 0 ? 1 : 2);
      m_next = (m_next + 1) % kDamageNumbers;
    }
  }

  std::string Check() {
    if (!Error.empty()) return Error;
    if (AbilityFrames < 1 + kHeroes + 1) return std::to_string(AbilityFrames) + " abilities frames";
    if (Manager().DamageNumbers().LiveCount() != kDamageNumbers) return "not every damage number is alive";
    return {};
  }

  Hub::HubTesting::HubPlay Hud;
  Ui::UiStateSystem* State = nullptr;
  std::string Error;
  int AbilityFrames = 0;
  int UnitStatusFrames = 0;
  std::vector<Vector3> Points;

 private:
  std::size_t m_next = 0;
};

// The floor: every frame's unit read and projected, every damage number placed and moved.
struct BareLoop {
  explicit BareLoop(PlayScreen& screen)
      : Simulation(screen.Hud.play.host->Game()->World().SimulationWorld().EntityManager()), Camera(screen.Hud.hud.camera) {
    for (const auto& [id, frame] : screen.State->UiFrames()) {
      Ecs::Entity unit;
      if (frame->Type == Ui::UiFrameType::AbilitiesFrame) unit = static_cast<const Ui::AbilitiesFrame&>(*frame).BindingEntity;
      else if (frame->Type == Ui::UiFrameType::UnitStatusFrame) unit = static_cast<const Ui::UnitStatusFrame&>(*frame).BoundEntity;
      if (!unit.IsNull() && Simulation.Exists(unit) && Simulation.HasComponent<C::UnitHealthComponent>(unit) &&
          Simulation.HasComponent<C::UnitManaComponent>(unit))
        Units.push_back(unit);
    }
    for (VORN::Platform::Canvas::Node* text : screen.Manager().DamageNumbers().LiveTexts()) Texts.push_back(text);
    Points = screen.Points;
  }
  [[gnu::noinline]] void Frame() {
    float sum = 0.0f;
    for (const Ecs::Entity unit : Units) {
      const auto position = Simulation.GetComponentData<C::PositionComponent>(unit).Value;
      const float value = Simulation.GetComponentData<C::UnitHealthComponent>(unit).CurHealth().AsFloat() +
                          Simulation.GetComponentData<C::UnitManaComponent>(unit).CurMana().AsFloat();
      const auto screen = Camera.WorldToScreenPoint({position.x.AsFloat(), position.y.AsFloat(), position.z.AsFloat()});
      sum += screen.x + screen.y + value;
    }
    for (std::size_t i = 0; i < Texts.size(); ++i) {
      const auto screen = Camera.WorldToScreenPoint(Points[i % Points.size()]);
      Texts[i]->Parent()->SetWorldPosition({screen.x, screen.y});
      const auto at = Texts[i]->LocalPosition();
      Texts[i]->SetLocalPosition({at.x, at.y + 50.0f * kFrameSeconds});
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  const Ecs::EntityManager& Simulation;
  const VORN::Platform::Host::Camera& Camera;
  std::vector<Ecs::Entity> Units;
  std::vector<VORN::Platform::Canvas::Node*> Texts;
  std::vector<Vector3> Points;
};

using VORN::Bench::QuietLog;
using VORN::Bench::Seconds;

constexpr int kWarmFrames = 120;  // every view made, the numbers' pool and slots grown

void BM_HudPlayFrame(benchmark::State& state) {
  const QuietLog quiet;
  PlayScreen screen;
  if (!screen.Error.empty()) {
    state.SkipWithError(screen.Error.c_str());
    return;
  }
  for (int i = 0; i < kWarmFrames; ++i) screen.Frame();
  if (const std::string problem = screen.Check(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  std::int64_t allocations = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (auto _ : state) screen.Frame();
    allocations = counting.Count();
  }
  const double frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  BareLoop loop(screen);
  for (int i = 0; i < 8; ++i) loop.Frame();
  const double loopSeconds = Seconds(state.iterations(), [&] { loop.Frame(); });

  const double frames = static_cast<double>(state.iterations());
  state.counters["abilities_frames"] = screen.AbilityFrames;
  state.counters["unit_status_frames"] = screen.UnitStatusFrames;
  state.counters["damage_numbers"] = static_cast<double>(screen.Manager().DamageNumbers().LiveCount());
  state.counters["us_per_frame"] = frameSeconds * 1e6 / frames;
  state.counters["loop_us_per_frame"] = loopSeconds * 1e6 / frames;
  state.counters["ratio_to_loop"] = loopSeconds > 0.0 ? frameSeconds / loopSeconds : 0.0;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}

BENCHMARK(BM_HudPlayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
