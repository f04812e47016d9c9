// A unit's whole life as the renderers see it: a game world whose host fills the interpolation,
// model animation, timer and cleanup slots over the recording managers, the actor dispatch
// installed in its actor system with a unit actor loaded from its JSON definition, and the
// simulation's events queued frame by frame. The test compares every renderer call of every
// frame, so a lost, doubled or misplaced call anywhere between the spawn and the cleanup shows.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Recording/RecordingManagers.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Presentation/Actors/ActorCleanupSystem.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/RecordingRenderers.h"
#include "Engine/Presentation/Actors/ActorTimerSystem.h"
#include "Engine/Presentation/Actors/ModelActorAnimationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "tests/Engine/Simulation/SimulationTesting.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Presentation {
namespace {

namespace Sim = Simulation;
namespace Anim = ZQ_AnimationSystem;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;

constexpr std::int32_t kFootmanType = 7;
constexpr std::int32_t kAttackClip = 4;
constexpr std::int32_t kDeathClip = 9;

// The idle clip (2) from the start, a walk clip of its own (5) set on spawn and shown while the
// unit walks, an attack clip on any weapon start, a death clip on death, and the actor destroyed
// once the death clip finishes.
constexpr const char* kActors = R"({"actors": {
  "Footman": {"unitActor": {
    "resource": {"type": "GpuAnimation", "name": "footman.anim"},
    "walkAnimationSpeed": 1.0,
    "events": [
      {"actorTerm": {"unitSpawn": {}}, "actions": [{"setWalkAnimation": {"clipId": 5}}]},
      {"actorTerm": {"unitWeaponStart": {}}, "actions": [{"playAnimation": {"clipId": 4}}]},
      {"actorTerm": {"unitDeath": {}}, "actions": [{"playAnimation": {"clipId": 9}}]},
      {"actorTerm": {"animationFinish": {"clip": 9}}, "actions": [{"destroy": {}}]}
    ]}}
}})";

struct ActorLife : ::testing::Test {
  Anim::RecordingManagerSet Managers;
  Anim::RecordingGpuAnimationManager& Gpu = Managers.Gpu;
  Anim::RecordingLineAnimationManager& Beam = Managers.Beam;
  Anim::RecordingParticleManager& Particle = Managers.Particle;
  Anim::RecordingPropModelManager& Prop = Managers.PropModel;
  Anim::RecordingSpriteManager& Sprite = Managers.Sprite;
  ActorRenderers Renderers = RenderersOf(Managers);
  FrameTiming Timing;
  Sim::HeadlessFixedStepPlatform Platform;
  Sim::Testing::GatedProxy Proxy;
  ::vorn::engine::proto::DataFile File;
  Data::ActorData Actors;
  std::unique_ptr<Sim::Bootstrap::GameWorld> World;
  Sim::ActorSystem* System = nullptr;
  std::unique_ptr<ActorDispatch> Dispatch;
  ModelActorAnimationSystem* Animation = nullptr;
  Platform::CapturingLogSink Log;

  void SetUp() override {
    const Proto::JsonResult parsed = Proto::ParseJson(kActors, File);
    ASSERT_TRUE(parsed.ok()) << parsed.message;
    Actors.Load(File);
    ASSERT_TRUE(Actors.Validate(Data::CatalogSet{}));
    Actors.GetActorInfo("Footman")->UnitActorUnitTypeId = kFootmanType;  // a unit catalog would give it

    Managers.LoadModels({"footman.anim"});
    Sim::HostServices services;
    services.SlotFactories = {
        Sim::Bootstrap::FillSlot<Sim::InterpolationInitializationSystem>(
            [] { return std::make_unique<InterpolationInitializationSystem>(); }),
        Sim::Bootstrap::FillSlot<Sim::InterpolationSystem>(
            [this] { return std::make_unique<InterpolationSystem>([this] { return Timing; }); }),
        Sim::Bootstrap::FillSlot<Sim::ActorTimerSystem>([] { return std::make_unique<ActorTimerSystem>(); }),
        Sim::Bootstrap::FillSlot<Sim::ActorCleanupSystem>([this] { return std::make_unique<ActorCleanupSystem>(Renderers); }),
        Sim::Bootstrap::FillSlot<Sim::ModelActorAnimationSystem>(
            [this] { return std::make_unique<ModelActorAnimationSystem>(Renderers, [] {}); })};
    World = Sim::Bootstrap::CreateAndInitializeWorld("W", services);
    auto* input = World->GetExistingSimulationSystem<Sim::InputSystem>();
    input->SetPlatform(&Platform);
    input->SetInputProxy(&Proxy);

    // Wired as the level host wires it.
    System = World->GetExistingPresentationSystem<Sim::ActorSystem>();
    Dispatch = std::make_unique<ActorDispatch>(*System, World->PresentationWorld().EntityManager(), Renderers, nullptr);
    Dispatch->Interpolation = dynamic_cast<InterpolationSystem*>(World->GetExistingPresentationSystem<Sim::InterpolationSystem>());
    Dispatch->Timers = dynamic_cast<ActorTimerSystem*>(World->GetExistingPresentationSystem<Sim::ActorTimerSystem>());
    Dispatch->Barrier = World->GetExistingPresentationSystem<Sim::ActorSystemBarrier>();
    Animation = dynamic_cast<ModelActorAnimationSystem*>(World->GetExistingPresentationSystem<Sim::ModelActorAnimationSystem>());
    ASSERT_NE(Dispatch->Interpolation, nullptr);
    ASSERT_NE(Dispatch->Timers, nullptr);
    ASSERT_NE(Animation, nullptr);
    Animation->SetDispatch(Dispatch.get());
    Dispatch->LoadActorData(Actors);
    System->SetEventHandler(Dispatch.get());
  }
  void TearDown() override {
    if (System != nullptr) System->SetEventHandler(nullptr);
    if (Animation != nullptr) Animation->SetDispatch(nullptr);
  }

  Platform::Ecs::EntityManager& Simulation() { return World->SimulationWorld().EntityManager(); }

  // A unit entity as the spawn leaves it, and one tick so that it has its twin.
  Entity SpawnUnit() {
    const Entity e = Simulation().CreateEntity({Platform::Ecs::ComponentType::ReadWrite<Sim::Components::PositionComponent>(),
                                                Platform::Ecs::ComponentType::ReadWrite<Sim::Components::RotationComponent>(),
                                                Platform::Ecs::ComponentType::ReadWrite<Sim::InterpolationInitializationData>()});
    Simulation().SetComponentData(e, Sim::Components::PositionComponent(FVector(FP(1), FP(0), FP(2))));
    Simulation().SetComponentData(e, Sim::Components::RotationComponent(FQuaternion::identity));
    Proxy.Open = true;
    Platform.Advance();
    World->GetSimulationSystemGroup().Update();
    Proxy.Open = false;
    return e;
  }

  // One rendered frame at the tick's time; every manager's calls, the manager named first.
  std::vector<std::string> Frame() {
    Managers.ClearCalls();
    World->GetPresentationSystemGroup().Update();
    return Managers.NamedCalls();
  }
};

TEST_F(ActorLife, SpawnWalkAttackDeathAndTheFinishedDeathClipRemoveTheModelOnce) {
  const Entity unit = SpawnUnit();
  Sim::Components::UnitComponent footman;
  footman.Info.TypeId = kFootmanType;
  using Anim::FormatCall;
  const Platform::Vector3 at{1, 0, 2}, one{1, 1, 1};
  const Platform::Quaternion none{0, 0, 0, 1};
  const std::string poll = "gpu IsFinishPlaying(1) -> false";
  const std::string move = "gpu " + FormatCall("UpdateUnitTransform", 1, at, none, one, false, one);
  const auto play = [](std::int32_t clip, float speed = 1.0f) {
    return std::vector<std::string>{"gpu " + FormatCall("PlayClip", 1, clip), "gpu " + FormatCall("SetUnitAnimationSpeed", 1, speed)};
  };
  // An action's clip restarts the model's animation first.
  const auto restart = [&play](std::int32_t clip) {
    std::vector<std::string> calls = play(clip);
    calls.insert(calls.begin(), "gpu Stop(1)");
    return calls;
  };
  const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  std::vector<std::vector<std::string>> frames;

  System->EnqueueUnitSpawnEvent(unit, footman);
  frames.push_back(Frame());
  System->EnqueueUnitWalkEvent(unit, footman, FP(2));
  frames.push_back(Frame());
  frames.push_back(Frame());
  System->EnqueueUnitWeaponStartEvent(unit, 3, footman, Entity{}, FVector(FP(0), FP(0), FP(1)), FP(0), false);
  frames.push_back(Frame());
  System->EnqueueUnitDeathEvent(unit, footman);
  frames.push_back(Frame());
  frames.push_back(Frame());
  Gpu.SetFinishPlaying(1, true);  // the death clip ends on the renderer
  frames.push_back(Frame());
  frames.push_back(Frame());
  frames.push_back(Frame());
  frames.push_back(Frame());

  const std::vector<std::vector<std::string>> expected = {
      // The spawn creates the unit actor on its idle clip, and its term sets the walk clip.
      join({{"gpu " + FormatCall("SpawnNewUnit", 0, 0, at, none, one, false, one) + " -> 1"}, play(2),
            {"gpu SetWalkAnimationClipId(1, 5)", poll, move}}),
      // Walking at 2 against the definition's 1 plays the walk clip twice as fast.
      join({play(5, 2.0f), {poll, move}}),
      {poll, move},
      join({restart(kAttackClip), {poll, move}}),
      join({restart(kDeathClip), {poll, move}}),
      {poll, move},
      {"gpu IsFinishPlaying(1) -> true", move},
      // The finish reaches the actor, whose destroy has the cleanup remove the model once.
      {"gpu RemoveUnit(1)"},
      {},
      {},
  };
  ASSERT_EQ(frames.size(), expected.size());
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], expected[i]) << "frame " << i + 1;
  EXPECT_TRUE(Dispatch->m_actorScopes.empty() || Dispatch->m_actorScopes.begin()->second->Root == nullptr);
  EXPECT_TRUE(Log.Messages(Platform::LogLevel::Error).empty());
}

}  // namespace
}  // namespace VORN::Engine::Presentation
