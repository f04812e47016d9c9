// The local player's presentation group per rendered frame at 500 units: a game world whose
// local-player slots hold the real systems a drawn game installs (interpolation, selected units,
// target picking, ability targeting, pre-selection, local input, keyboard, performance
// tracking), the local input system bound to the game's view of the world, and 500 simulation
// units (half the local player's) each with a twin and one body actor, a sphere of radius 0.5 to
// 1.5, scattered over a 100 x 100 field. Every timed frame the pointer moves (one mouse-move
// event with a new camera-like ray, as the input controller queues it), the whole group runs
// once, and the actor events it queued (pre-selection's highlights) are handed on as the
// presentation group does later in the frame; a frame records no command.
//
// The floor: the picking system's update alone over the same world and ray (its unit-selection
// pass and its actor-hit pass). BM_LocalPlayerGroup reports microseconds per frame, the picking
// pass's, `ratio_to_picking` and heap allocations (operator new) per frame after warm-up (goal:
// none beyond the recorded commands, here none at all).
//   Measured (Release, on a machine shared with other builds): 49 us a frame against the
//   picking pass's 40 us, 1.2x; no heap allocation a frame. The picking pass is mostly its
//   unit-selection columns (its actor-hit pass alone is about 7 us at 500 actors, see
//   picking_bench). The local input queue was a deque, which allocated a block every third
//   event (0.33 allocations a frame here); it is now one reused vector.

#include <benchmark/benchmark.h>

#include "bench/FrameScaling.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Input/GameLocalInputWorld.h"
#include "Engine/Host/Input/KeyboardInputSystem.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/Targeting/LocalPlayerSlots.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "math/FQuaternion.h"
#include "platform/ecs/EntityManager.h"
#include "tests/CountingAllocator.h"
#include "vorn/engine/data.pb.h"

namespace {

namespace Sim = VORN::Engine::Simulation;
namespace Pres = VORN::Engine::Presentation;
namespace Host = VORN::Engine::Host;
namespace Ecs = VORN::Platform::Ecs;
using Ecs::ComponentType;
using Ecs::Entity;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;

constexpr int kUnits = 500;
// Five seconds of 60 frames: the performance tracker past its warm-up with its histograms
// filled, and the pointer across the field three times, every queue at its size.
constexpr int kWarmUpFrames = 300;

// Commands are counted, not recorded: the timed frames make none.
class CountedCommands final : public Sim::LocalInputCommands {
 public:
  std::int64_t Count = 0;
  void SelectUnit(Entity) override { ++Count; }
  void DeselectUnit(Entity) override { ++Count; }
  void StartAbility(std::int32_t, Entity, Entity) override { ++Count; }
  void StartAbility(std::int32_t, Entity, FVector) override { ++Count; }
  void MoveToLocation(Entity, FVector) override { ++Count; }
  void ActivateAbility(Entity, std::int32_t) override { ++Count; }
  void DeactivateAbility(Entity, std::int32_t) override { ++Count; }
  void MouseButtonDown(std::int32_t, Entity, FVector, std::int32_t) override { ++Count; }
  void MouseButtonUp(std::int32_t, Entity, FVector, std::int32_t) override { ++Count; }
  void TouchDown(Entity, FVector, std::int32_t) override { ++Count; }
  void TouchUp(Entity, FVector, std::int32_t) override { ++Count; }
  void SwipeTouchDown(FP, FP, std::int32_t) override { ++Count; }
  void SwipeTouchUp(FP, FP, std::int32_t) override { ++Count; }
};

struct Game {
  Game() {
    Sim::HostServices services;
    services.SharedData = std::make_shared<Sim::SharedData>();
    services.SharedData->CurrentPlayerId = 1;
    // An actor catalog that knows every body actor, as a level's does: the actors the ray hits
    // are looked up by id each frame.
    vorn::engine::proto::DataFile file;
    for (int i = 0; i < kUnits; ++i) {
      auto* entry = file.add_actors();
      entry->set_key("Body" + std::to_string(i));
      entry->mutable_value();
    }
    services.SharedData->ActorData = std::make_shared<VORN::Engine::Data::ActorData>();
    services.SharedData->ActorData->Load(file);
    actorData = services.SharedData->ActorData.get();
    services.SlotFactories.push_back(Sim::Bootstrap::FillSlot<Sim::LocalInputSystem>([] { return std::make_unique<Host::LocalInputSystem>(); }));
    services.SlotFactories.push_back(
        Sim::Bootstrap::FillSlot<Sim::KeyboardInputSystem>([] { return std::make_unique<Host::KeyboardInputSystem>(Host::KeyboardInputSystem::Sources{}); }));
    Sim::LocalPlayer::LocalPlayerSources sources;
    sources.Status = [this]() -> const Sim::SelectionStatus* { return local != nullptr ? &local->Status : nullptr; };
    sources.ExitTargetingMode = [this] {
      if (local != nullptr) local->ExitTargetingMode();
    };
    sources.FrameDeltaTime = [] { return 1.0f / 60.0f; };
    Sim::LocalPlayer::AppendLocalPlayerSlots(services.SlotFactories, sources);
    world = Sim::Bootstrap::CreateAndInitializeWorld("LocalPlayerBench", services);
    local = dynamic_cast<Host::LocalInputSystem*>(world->GetExistingPresentationSystem<Sim::LocalInputSystem>());
    picking = dynamic_cast<Sim::LocalPlayer::SelectTargetSystem*>(world->GetExistingPresentationSystem<Sim::SelectTargetSystem>());
    group = world->GetExistingPresentationSystem<Sim::Bootstrap::LocalPlayerGroup>();
    actors = world->GetExistingPresentationSystem<Sim::ActorSystem>();
    if (local == nullptr || picking == nullptr || group == nullptr) return;

    auto* selected = dynamic_cast<Sim::LocalPlayer::SelectedSystem*>(world->GetExistingPresentationSystem<Sim::SelectedSystem>());
    auto* targeting = dynamic_cast<Sim::LocalPlayer::TargetingSystem*>(world->GetExistingPresentationSystem<Sim::TargetingSystem>());
    Host::GameLocalInputWorld::Hooks hooks;
    if (selected != nullptr) hooks.SelectedEntities = [selected]() -> const std::vector<Entity>& { return selected->SelectedEntities(); };
    hooks.Picking = [this] {
      return Sim::PickingResults{Entity(), picking->TargetPositionValid(), picking->TargetPosition(), picking->TargetEntity()};
    };
    if (targeting != nullptr) {
      hooks.Targeting = [targeting] {
        return Sim::TargetingResults{targeting->TargetValid, targeting->TargetPosition, targeting->TargetUnitValid, targeting->TargetEntity};
      };
    }
    view = std::make_unique<Host::GameLocalInputWorld>(world->SimulationWorld().EntityManager(), nullptr, [] { return 1; }, std::move(hooks));
    local->Bind(&commands, view.get());
    Populate();
  }
  ~Game() {
    if (local != nullptr) local->Bind(nullptr, nullptr);
  }
  bool Ready() const { return group != nullptr; }

  void Populate() {
    Ecs::EntityManager& sim = world->SimulationWorld().EntityManager();
    Ecs::EntityManager& pres = world->PresentationWorld().EntityManager();
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kUnits; ++i) {
      const std::int32_t player = i % 2 == 0 ? 1 : 2;
      const Entity unit = sim.CreateEntity({ComponentType::ReadWrite<Sim::Components::UnitComponent>(),
                                            ComponentType::ReadWrite<Sim::Components::UnitStatsComponent>(),
                                            ComponentType::ReadWrite<Sim::SelectableComponent>(),
                                            ComponentType::ReadWrite<Sim::ChildrenComponent>()});
      Sim::Components::UnitComponent record;
      record.PlayerId = record.TeamId = player;
      sim.SetComponentData(unit, record);
      Sim::Components::UnitStatsComponent stats;
      stats.EntityState = Sim::Components::EntityState::Normal;
      stats.UnitState.Set(Sim::Components::UnitStateFlags::Selectable, true);
      sim.SetComponentData(unit, stats);

      const FVector at(FP(next() * 100.0f), FP::Zero, FP(next() * 100.0f));
      const Entity actor = pres.CreateEntity({ComponentType::ReadWrite<Pres::ActorComponent>(), ComponentType::ReadWrite<Pres::ModelActorComponent>(),
                                              ComponentType::ReadWrite<Pres::ModelActorStateComponent>()});
      Pres::ActorComponent a;
      const VORN::Engine::Data::ActorInfo* info = actorData->GetActorInfo("Body" + std::to_string(i));
      a.ActorId = info != nullptr ? info->ActorId : 0;
      a.IsUnitBody = true;
      a.SourceEntity = unit;
      a.BoundRadius = 0.5f + next();
      pres.SetComponentData(actor, a);
      Pres::ModelActorComponent m;
      m.ModelScale = 1;
      pres.SetComponentData(actor, m);
      Pres::ModelActorStateComponent s;
      s.Position = at;
      s.Rotation = FQuaternion::identity;
      pres.SetComponentData(actor, s);

      const Entity twin = pres.CreateEntity({ComponentType::ReadWrite<Pres::InterpolatedEntity>(), ComponentType::ReadWrite<Pres::InterpolatedPosition>(),
                                             ComponentType::ReadWrite<Pres::UnitSelectionComponent>(),
                                             ComponentType::ReadWrite<Pres::UnitActorBufferElement>(),
                                             ComponentType::ReadWrite<Pres::SelectStateComponent>()});
      pres.SetComponentData(twin, Pres::InterpolatedEntity{unit});
      Pres::InterpolatedPosition position;
      position.Position1 = position.Position2 = position.Value = at;
      pres.SetComponentData(twin, position);
      pres.GetBuffer<Pres::UnitActorBufferElement>(twin).Add({actor});
    }
  }

  // The pointer moves: a camera-like ray through a point that walks across the field.
  void MovePointer() {
    ++m_step;
    Sim::InputEvent move;
    move.Type = Sim::InputEventType::MouseMove;
    move.RayStart = FVector(FP(static_cast<std::int32_t>(m_step % 100)), FP(40), FP(-10));
    move.RayDirection = FVector::Normalize(FVector(FP::Zero, FP(-4), FP(3)));
    local->EnqueueInputEvent(move);
  }
  void Frame() {
    MovePointer();
    group->Update();
    // The presentation group hands the actor events on later in the frame (here to no handler).
    if (actors != nullptr) actors->ProcessActorEvents();
  }
  void PickingFrame() {
    MovePointer();
    local->Update();  // the ray reaches the status, as in the group
    picking->Update();
  }

  const VORN::Engine::Data::ActorData* actorData = nullptr;
  std::unique_ptr<Sim::Bootstrap::GameWorld> world;
  Host::LocalInputSystem* local = nullptr;
  Sim::LocalPlayer::SelectTargetSystem* picking = nullptr;
  Sim::Bootstrap::LocalPlayerGroup* group = nullptr;
  Sim::ActorSystem* actors = nullptr;
  CountedCommands commands;
  std::unique_ptr<Host::GameLocalInputWorld> view;
  std::int64_t m_step = 0;
};

void BM_LocalPlayerGroup(benchmark::State& state) {
  VORN::Bench::QuietLog quiet;
  Game game;
  if (!game.Ready()) {
    state.SkipWithError("the local-player group was not built");
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) game.Frame();
  std::int64_t allocations = 0;
  double groupSeconds = 0.0, pickingSeconds = 0.0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    {
      VORN::Testing::AllocationCount::Scope count;
      groupSeconds += VORN::Bench::Seconds(4, [&game] { game.Frame(); });
      allocations += count.Count();
    }
    pickingSeconds += VORN::Bench::Seconds(4, [&game] { game.PickingFrame(); });
    frames += 4;
  }
  const double n = static_cast<double>(frames);
  state.counters["us_per_frame"] = groupSeconds * 1e6 / n;
  state.counters["picking_us_per_frame"] = pickingSeconds * 1e6 / n;
  state.counters["ratio_to_picking"] = pickingSeconds > 0.0 ? groupSeconds / pickingSeconds : 0.0;
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / n;
  state.counters["commands"] = static_cast<double>(game.commands.Count);
  state.counters["hit_actors"] = static_cast<double>(game.picking->HitActors.size());
}
BENCHMARK(BM_LocalPlayerGroup);

}  // namespace

BENCHMARK_MAIN();
