// The presentation update at scale: a game world of N GPU-animated units whose host fills the
// interpolation slots and the model actor animation slot, the real ActorDispatch over the world's
// actor system, and the real GpuAnimationManager on the recording renderer. Two unit types: the
// first is a unit actor whose creation hangs a weapon model on the body's "weapon" attachment
// through a chain of two host site operations (an orbit and a lift), the second a bare unit
// actor. Every timed frame is the whole presentation update:
//   - the actor system hands the dispatch a walk event for one unit in twenty and a stand event
//     for another one in twenty (a different share every frame, the same count);
//   - the presentation group: interpolation of every twin between its two samples, the model
//     actor animation system (placement tier by tier, site chains, renderer mirroring);
//   - the GPU manager's frame as the level host runs it (`Update`: collection and submission;
//     each unit's playback advances with its transform update, in the group above, and the
//     manager's `UpdateAllAnimator`, which would advance every unit a second time, is not part
//     of a game's frame), and the recorder's queue drawn (RenderModels).
// The presentation clock starts each frame at the same point between the same two ticks, so
// every frame does the same work; no tick runs while timing.
//
// The floor: a loop that blends each unit's two samples (BlendSamples, as the interpolation
// does) and writes its world matrix into one flat array. BM_PresentationFrame reports
// nanoseconds per unit and frame, the floor's, `ratio_to_loop` (goal: at most 15) and heap
// allocations (operator new) per frame after warm-up (goal: 0). BM_PresentationFrameScaling
// times 500 and 2,000 units alternately in one run and reports `ratio_2000_to_500` (goal,
// linear: at most 4.4), with the floor's own ratio beside it.
//   Measured (Release, on a machine shared with other builds, the earlier build run alternately
//   with this one): 500 units 17x and 17.5x the floor against 24x and 26x before (0.78 us a
//   unit against 1.08 us at a 41 ns floor); 2,000 units 17x to 77x against 73x to 95x on a
//   heavily loaded machine; no allocation per frame. Alternating rounds: 2,000 over 500 6.1x to
//   6.6x against 7.1x to 8.5x before, the floor's own ratio 4.0x to 4.6x.
//   Later (draw records remembered per unit, zero site offsets and null targets short-cut, site
//   operations and quiet scopes walked without re-checks or reference counts, one-frame commands
//   cleared only when set, the animator's per-frame state packed): 13% fewer instructions a
//   frame at 500 units (2.19 M against 2.52 M, callgrind) and 6% fewer L1 data misses at 2,000;
//   medians of three alternating runs at load 35: 500 units 15.6x the floor against 16.9x
//   (322 us against 352 us), 2,000 units 16.7x against 18.3x, no allocation per frame, 2,000
//   over 500 3.6x to 4.2x.
//   Later (an attachment's baked current and next poses read with one set of checks, inline):
//   3.4% fewer instructions a frame at 500 and at 2,000 units (callgrind over the same 41 frames:
//   2.56 M against 2.65 M, 10.22 M against 10.58 M); medians of three alternating runs at load 15
//   to 80: 500 units 15.2x the floor against 15.6x, 2,000 units 16.8x against 17.2x.
//   Later (the pose of an attachment site that no model hangs on is not asked for: here only the
//   weapons read one, a third of the models' attachment sites): 12.8% fewer instructions a frame
//   at 500 and at 2,000 units (callgrind over the same 41 frames: 2.12 M against 2.43 M, 8.46 M
//   against 9.70 M); medians of three alternating runs at load 5.6: 500 units 13.0x the floor
//   against 15.5x (543 ns a unit against 647 ns), 2,000 units 15.2x against 17.8x (647 ns against
//   760 ns); at load 11 to 13: 500 units 12.8x against 14.8x, 2,000 units 14.4x against 16.7x
//   (607 ns against 693 ns); no allocation per frame, 2,000 over 500 3.8x against 3.8x.
//   Later (the dispatch's list of scopes kept while the scope map does not change, and the empty
//   scopes found on it): three alternating runs at load 77 to 80, 500 units 276, 272 and 276 ns a
//   unit against 279, 279 and 284 ns before, 2,000 units 288, 297 and 293 ns against 302, 293 and
//   296 ns (medians 276 against 279, 293 against 296); no allocation per frame.
//   Later (a twin found in a table by the simulation entity's index, the GPU unit table pointing
//   straight at its entries, an animator's fields of every frame laid out together): three
//   alternating runs pinned to one core at load 47, a frame of 500 units 131, 128 and 131 us
//   against 138, 142 and 137 us before (medians 131 against 138), of 2,000 units 557, 562 and
//   539 us against 613, 593 and 603 us (medians 557 against 603).

#include <benchmark/benchmark.h>

#include "bench/FrameScaling.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Gpu/AnimatorMath.h"
#include "Animation/Recording/RecordingManagers.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ModelActorAnimationSystem.h"
#include "Engine/Presentation/Actors/RecordingRenderers.h"
#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationMath.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "math/FQuaternion.h"
#include "math/FixedMathVivideExtensions.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "tests/Animation/GpuDrawScene.h"
#include "tests/CountingAllocator.h"
#include "tests/Engine/Simulation/SimulationTesting.h"
#include "vorn/engine/data.pb.h"

namespace {

namespace Anim = VORN::ZQ_AnimationSystem;
namespace Data = VORN::Engine::Data;
namespace Ecs = VORN::Platform::Ecs;
namespace Pres = VORN::Engine::Presentation;
namespace Sim = VORN::Engine::Simulation;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Engine::Common::FixedPointMath::FixedMathVivideExtensions;
using VORN::Platform::Host::Matrix4;

constexpr int kUnitTypes = 2;
constexpr int kEventShare = 20;  // one unit in this many walks, another stands, each frame

// Unit1 carries a weapon on its "weapon" attachment through an orbit and a lift; Unit2 is bare.
constexpr const char* kActors = R"({"actors": {
  "Unit1": {"unitActor": {"resource": {"type": "GpuAnimation", "name": "soldier1"}, "walkAnimationSpeed": 1.5,
    "events": [
      {"actorTerm": {"actorCreate": {}}, "actions": [{"create": {"actor": "Unit1Weapon"}}]},
      {"actorTerm": {"unitWalk": {}}, "actions": [{"playAnimation": {"clipId": 3}}]},
      {"actorTerm": {"unitStand": {}}, "actions": [{"stopAnimation": {"clipId": 3}}]}]}},
  "Unit1Weapon": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "weapon"}, "hostSite": "weapon",
    "hostSiteOperations": ["Orbit", "Lift"],
    "events": [
      {"actorTerm": {"unitWalk": {}}, "actions": [{"playAnimation": {"clipId": 3}}]},
      {"actorTerm": {"unitStand": {}}, "actions": [{"stopAnimation": {"clipId": 3}}]}]}},
  "Unit2": {"unitActor": {"resource": {"type": "GpuAnimation", "name": "soldier2"},
    "events": [
      {"actorTerm": {"unitWalk": {}}, "actions": [{"playAnimation": {"clipId": 3}}]},
      {"actorTerm": {"unitStand": {}}, "actions": [{"stopAnimation": {"clipId": 3}}]}]}},
  "Orbit": {"siteOperation": {"rotation": {"radius": 0.5, "speed": 90}}},
  "Lift": {"siteOperation": {"offset": {"y": 0.25}}}
}})";

// The scene's blob with a "weapon" attachment that moves over each clip's frames.
std::vector<std::uint8_t> BlobWithWeapon() {
  VORN::Testing::BlobDescription blob = Anim::Testing::GpuDrawScene::SceneBlob();
  VORN::Testing::BlobAttachment weapon{.Name = "weapon", .Matrices = {}};
  for (const VORN::Testing::BlobClip& clip : blob.Clips) {
    std::vector<std::array<float, 16>> frames;
    for (std::int32_t f = 0; f < clip.Frames; ++f) frames.push_back(VORN::Testing::Translation(0.5f, 1.0f + 0.01f * static_cast<float>(f), 0.0f));
    weapon.Matrices.push_back(std::move(frames));
  }
  blob.Attachments.push_back(std::move(weapon));
  return blob.Write();
}

// The world, its GPU manager and N units, warmed up between two ticks.
struct PresentationWorld {
  explicit PresentationWorld(int units)
      : Units(units),
        Scene({{.Name = "soldier1"}, {.Name = "soldier2"}, {.Name = "weapon"}}, Anim::Testing::SceneFacts(true),
              Anim::Testing::GpuDrawScene::DefaultMeshEffects(), nullptr, BlobWithWeapon()) {
    Scene.Load({"soldier1", "soldier2", "weapon"});
    Scene.Time.DeltaTime = 1.0f / 60.0f;
    Renderers.Gpu = Scene.Manager.get();

    if (const VORN::Proto::JsonResult parsed = VORN::Proto::ParseJson(kActors, File); !parsed.ok()) {
      Error = "catalog: " + parsed.message;
      return;
    }
    Actors.Load(File);
    Actors.Validate(Data::CatalogSet{});
    for (int type = 0; type < kUnitTypes; ++type) {
      Data::ActorInfo* info = Actors.GetActorInfo("Unit" + std::to_string(type + 1));
      if (info == nullptr) {
        Error = "no actor Unit" + std::to_string(type + 1);
        return;
      }
      info->UnitActorUnitTypeId = type + 1;  // the unit catalog would give the id
    }

    Sim::HostServices services;
    services.SlotFactories = {
        Sim::Bootstrap::FillSlot<Sim::InterpolationInitializationSystem>(
            [] { return std::make_unique<Pres::InterpolationInitializationSystem>(); }),
        Sim::Bootstrap::FillSlot<Sim::InterpolationSystem>(
            [this] { return std::make_unique<Pres::InterpolationSystem>([this] { return Timing; }); }),
        Sim::Bootstrap::FillSlot<Sim::ModelActorAnimationSystem>(
            [this] { return std::make_unique<Pres::ModelActorAnimationSystem>(Renderers); })};
    World = Sim::Bootstrap::CreateAndInitializeWorld("Bench", services);
    Input = World->GetExistingSimulationSystem<Sim::InputSystem>();
    Input->SetPlatform(&Platform);
    Input->SetInputProxy(&Proxy);
    Interpolation = dynamic_cast<Pres::InterpolationSystem*>(World->GetExistingPresentationSystem<Sim::InterpolationSystem>());
    Animation = dynamic_cast<Pres::ModelActorAnimationSystem*>(World->GetExistingPresentationSystem<Sim::ModelActorAnimationSystem>());
    System = World->GetExistingPresentationSystem<Sim::ActorSystem>();
    if (Interpolation == nullptr || Animation == nullptr || System == nullptr) {
      Error = "a presentation system is missing";
      return;
    }
    Dispatch = std::make_unique<Pres::ActorDispatch>(*System, World->PresentationWorld().EntityManager(), Renderers, nullptr);
    Dispatch->Interpolation = Interpolation;
    Dispatch->Barrier = World->GetExistingPresentationSystem<Sim::ActorSystemBarrier>();
    Dispatch->LoadActorData(Actors);
    Animation->SetDispatch(Dispatch.get());
    System->SetEventHandler(Dispatch.get());

    // Unit i stands on a grid, of type i % 2 + 1, and steps on and turns every tick.
    Ecs::EntityManager& simulation = World->SimulationWorld().EntityManager();
    const Ecs::EntityArchetype archetype =
        simulation.CreateArchetype<Sim::Components::PositionComponent, Sim::Components::RotationComponent,
                                   Sim::Components::UnitComponent, Sim::InterpolationInitializationData>();
    for (int i = 0; i < Units; ++i) {
      const Ecs::Entity e = simulation.CreateEntity(archetype);
      Sim::Components::PositionComponent position(FVector(FP(i % 50), FP(0), FP(i / 50)));
      position.Teleport = 0;
      simulation.SetComponentData(e, position);
      simulation.SetComponentData(e, Sim::Components::RotationComponent(FQuaternion::identity));
      Sim::Components::UnitComponent unit;
      unit.Info.TypeId = i % kUnitTypes + 1;
      simulation.SetComponentData(e, unit);
      Entities.push_back(e);
      Unit.push_back(unit);
    }
    Tick(0);
    Frames(4);
    for (int i = 0; i < Units; ++i) System->EnqueueUnitSpawnEvent(Entities[static_cast<std::size_t>(i)], Unit[static_cast<std::size_t>(i)]);
    for (int tick = 1; tick < 3; ++tick) {
      Tick(tick);
      Frames(4);
    }
    Tick(3);
    PresentationFrame(Input->VivideTime() + Input->NextDeltaTime() / 4.0f, Input->NextDeltaTime() / 4.0f);
    FrameStart = Interpolation->GameTime();
    Timing = {Input->VivideTime() + Input->NextDeltaTime() / 2.0f, Input->NextDeltaTime() / 4.0f};
  }

  ~PresentationWorld() {
    if (System != nullptr) System->SetEventHandler(nullptr);
    if (Animation != nullptr) Animation->SetDispatch(nullptr);
    Dispatch.reset();
    World.reset();
  }

  void Tick(int tick) {
    Ecs::EntityManager& simulation = World->SimulationWorld().EntityManager();
    for (const Ecs::Entity e : Entities) {
      Sim::Components::PositionComponent position = simulation.GetComponentData<Sim::Components::PositionComponent>(e);
      position.Value = position.Value + FVector(FP(0.25f), FP(0), FP(0.125f));
      simulation.SetComponentData(e, position);
      simulation.SetComponentData(e, Sim::Components::RotationComponent(FQuaternion::Euler(FP(0), FP(3 * (tick + 1)), FP(0))));
    }
    Proxy.Open = true;
    Platform.Advance();
    World->GetSimulationSystemGroup().Update();
    Proxy.Open = false;
  }
  void PresentationFrame(float now, float duration) {
    Timing = {now, duration};
    Draw();
  }
  void Frames(int count) {
    const float step = Input->NextDeltaTime() / static_cast<float>(count);
    for (int i = 1; i <= count; ++i) PresentationFrame(Input->VivideTime() + step * static_cast<float>(i), step);
  }
  // The presentation group, then the GPU manager's frame as the level host runs it: collection
  // and submission (each unit's playback advanced with its transform, in the group).
  void Draw() {
    World->GetPresentationSystemGroup().Update();
    Scene.Manager->Update();
    Draws = Scene.Renderer().QueuedModelDraws().size();
    Scene.Renderer().RenderModels(ViewProjection);
  }

  // One steady frame: this frame's share of walk and stand events, and the update from the same
  // point of the clock. (Not inlined, so that a profiler can collect over it alone.)
  [[gnu::noinline]] void Frame() {
    const int walk = FrameNumber % kEventShare;
    const int stand = (FrameNumber + kEventShare / 2) % kEventShare;
    for (int i = walk; i < Units; i += kEventShare)
      System->EnqueueUnitWalkEvent(Entities[static_cast<std::size_t>(i)], Unit[static_cast<std::size_t>(i)], FP(2));
    for (int i = stand; i < Units; i += kEventShare)
      System->EnqueueUnitStandEvent(Entities[static_cast<std::size_t>(i)], Unit[static_cast<std::size_t>(i)]);
    ++FrameNumber;
    Interpolation->SetGameTime(FrameStart);
    Draw();
  }

  // Empty when every unit has its actors and every model is drawn.
  std::string Check() const {
    if (!Error.empty()) return Error;
    if (Dispatch->m_actorScopes.size() != static_cast<std::size_t>(Units))
      return std::to_string(Dispatch->m_actorScopes.size()) + " scopes for " + std::to_string(Units) + " units";
    if (Interpolation->SimulationEntityToInterpolated().size() != static_cast<std::size_t>(Units)) return "not every unit has a twin";
    int weapons = 0;
    for (const auto& [key, scope] : Dispatch->m_actorScopes) {
      if (!scope->Root || !scope->Orphans.empty()) return "the scope of " + key.Entity.ToString() + " has no single root";
      weapons += static_cast<int>(scope->Root->Children.size());
    }
    if (weapons != (Units + 1) / 2) return std::to_string(weapons) + " weapons for " + std::to_string(Units) + " units";
    if (Draws == 0) return "nothing was drawn";
    return {};
  }

  // The twins' samples, copied into plain arrays for the floor.
  void CopySamples(std::vector<Pres::InterpolatedPosition>& positions, std::vector<Pres::InterpolatedRotation>& rotations) {
    Ecs::EntityManager& presentation = World->PresentationWorld().EntityManager();
    for (const auto& [unit, twin] : Interpolation->SimulationEntityToInterpolated()) {
      positions.push_back(presentation.GetComponentData<Pres::InterpolatedPosition>(twin));
      rotations.push_back(presentation.GetComponentData<Pres::InterpolatedRotation>(twin));
    }
  }

  int Units;
  std::string Error;
  Anim::Testing::GpuDrawScene Scene;
  Anim::RecordingManagerSet Others;  // beams, particles, props and sprites: none are used
  Pres::ActorRenderers Renderers = Pres::RenderersOf(Others);
  vorn::engine::proto::DataFile File;
  Data::ActorData Actors;
  Pres::FrameTiming Timing;
  Sim::HeadlessFixedStepPlatform Platform;
  Sim::Testing::GatedProxy Proxy;
  std::unique_ptr<Sim::Bootstrap::GameWorld> World;
  Sim::InputSystem* Input = nullptr;
  Sim::ActorSystem* System = nullptr;
  Pres::InterpolationSystem* Interpolation = nullptr;
  Pres::ModelActorAnimationSystem* Animation = nullptr;
  std::unique_ptr<Pres::ActorDispatch> Dispatch;
  std::vector<Ecs::Entity> Entities;
  std::vector<Sim::Components::UnitComponent> Unit;
  float FrameStart = 0.0f;
  int FrameNumber = 0;
  std::size_t Draws = 0;
  Matrix4 ViewProjection;
};

// The floor: every unit's samples blended and its world matrix written into a flat array.
struct InterpolateLoop {
  explicit InterpolateLoop(PresentationWorld& world) {
    world.CopySamples(Positions, Rotations);
    Now = world.FrameStart;
    Matrices.resize(Positions.size());
  }
  [[gnu::noinline]] void Frame() {
    for (std::size_t i = 0; i < Positions.size(); ++i) {
      Pres::BlendSamples(Positions[i], Rotations[i], Now);
      Matrices[i] = Anim::TranslationRotationScale(FixedMathVivideExtensions::ToVector(Positions[i].Value),
                                                    FixedMathVivideExtensions::ToQuaternion(Rotations[i].Value), {1, 1, 1});
    }
    benchmark::DoNotOptimize(Matrices.data());
    benchmark::ClobberMemory();
  }
  std::vector<Pres::InterpolatedPosition> Positions;
  std::vector<Pres::InterpolatedRotation> Rotations;
  std::vector<Matrix4> Matrices;
  float Now = 0.0f;
};

using VORN::Bench::QuietLog;
using VORN::Bench::Seconds;

constexpr int kWarmFrames = 2 * kEventShare;  // every unit has walked and stood at least once

void BM_PresentationFrame(benchmark::State& state) {
  const QuietLog quiet;
  const int units = static_cast<int>(state.range(0));
  PresentationWorld world(units);
  if (const std::string problem = world.Check(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  for (int i = 0; i < kWarmFrames; ++i) world.Frame();
  std::int64_t allocations = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (auto _ : state) world.Frame();
    allocations = counting.Count();
  }
  const double updateSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (const std::string problem = world.Check(); !problem.empty()) {
    state.SkipWithError(("after the frames: " + problem).c_str());
    return;
  }

  InterpolateLoop loop(world);
  for (int i = 0; i < 8; ++i) loop.Frame();
  const double loopSeconds = Seconds(state.iterations(), [&] { loop.Frame(); });

  const double frames = static_cast<double>(state.iterations());
  state.counters["units"] = units;
  state.counters["draws"] = static_cast<double>(world.Draws);
  state.counters["ns_per_unit"] = updateSeconds * 1e9 / (frames * units);
  state.counters["loop_ns_per_unit"] = loopSeconds * 1e9 / (frames * units);
  state.counters["ratio_to_loop"] = loopSeconds > 0.0 ? updateSeconds / loopSeconds : 0.0;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}

// 500 and 2,000 units in one run, timed in alternating rounds so that both see the same machine.
void BM_PresentationFrameScaling(benchmark::State& state) {
  const QuietLog quiet;
  PresentationWorld small(500);
  PresentationWorld large(2000);
  for (const PresentationWorld* world : {&small, &large}) {
    if (const std::string problem = world->Check(); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
  for (int i = 0; i < kWarmFrames; ++i) {
    small.Frame();
    large.Frame();
  }
  InterpolateLoop smallLoop(small);
  InterpolateLoop largeLoop(large);
  VORN::Bench::TimeScalingRounds(state, small, large, smallLoop, largeLoop, 500, 2000, "loop_ratio_2000_to_500");
}

BENCHMARK(BM_PresentationFrame)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentationFrameScaling)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
