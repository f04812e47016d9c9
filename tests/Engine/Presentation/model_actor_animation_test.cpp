// The model actor animation pass in a game world over the recording managers: model actor
// entities made by hand (the dispatch's archetype), the renderer calls they cause frame by frame,
// and their placement tier by tier, on interpolated twins and for missiles and beams.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Recording/RecordingManagers.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/RecordingRenderers.h"
#include "Engine/Presentation/Actors/ModelActorAnimationSystem.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "tests/Engine/Presentation/SiteOperationTesting.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Presentation {
namespace {

namespace Sim = Simulation;
namespace Anim = ZQ_AnimationSystem;
using Anim::FormatCall;
using Common::FixedPointMath::FP;
using Data::ActorResourceType;
using Platform::Quaternion;
using Platform::Vector3;

// The coordinates in this file are whole numbers or binary fractions such as 1.5, which fixed
// point holds exactly, so positions can be compared with EXPECT_EQ and need no tolerance.
FVector V(float x, float y, float z) { return FVector(FP(x), FP(y), FP(z)); }
// A location target needs no simulation entity and no twin, so a model hosted this way is placed
// on its first frame, before any tick has run.
ModelHost At(FVector p) { return ModelHost::FromTarget(Sim::Target::FromLocation(p)); }
// Cuts each recorded call at its first parenthesis, so "Pause(1)" becomes "Pause". Order and
// repeats are kept, which lets a test compare a whole frame's sequence without spelling out the
// arguments.
std::vector<std::string> Names(const std::vector<std::string>& calls) {
  std::vector<std::string> names;
  for (const std::string& call : calls) names.push_back(call.substr(0, call.find('(')));
  return names;
}
// Matches the full recorded text, including the arguments and any result suffix:
// "IsFinishPlaying(1)" would not match the entry "IsFinishPlaying(1) -> true".
bool Contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}
// Compares whole names, not prefixes, and ignores the arguments, so it suits checks that a kind of
// call was not made at all.
bool Sent(const std::vector<std::string>& calls, const std::string& name) {
  const auto names = Names(calls);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A game world whose host fills the interpolation slots and the animation slot with the
// recording managers; the clock is set by hand until a test runs ticks.
struct AnimationFixture : ::testing::Test {
  // Must stay the first member: the references below bind to its parts and Renderers is built from
  // it, and members are initialised in declaration order. Being first, it is also destroyed after
  // the world whose systems record into it.
  Anim::RecordingManagerSet Managers;
  Anim::RecordingGpuAnimationManager& Gpu = Managers.Gpu;
  Anim::RecordingLineAnimationManager& Beam = Managers.Beam;
  Anim::RecordingParticleManager& Particle = Managers.Particle;
  Anim::RecordingPropModelManager& Prop = Managers.PropModel;
  Anim::RecordingSpriteManager& Sprite = Managers.Sprite;
  ActorRenderers Renderers = RenderersOf(Managers);
  // The interpolation system's callback reads this through the fixture, so assigning it before
  // Frame() is enough to set that frame's time.
  FrameTiming Timing;
  Sim::HeadlessFixedStepPlatform Platform;
  // The gate on ticks. TickAndFrames opens it for one simulation update and shuts it again, so
  // presentation frames in between cannot bring a further tick.
  Sim::Testing::GatedProxy Proxy;
  std::unique_ptr<Sim::Bootstrap::GameWorld> World;
  Sim::InputSystem* Input = nullptr;
  InterpolationSystem* Interpolation = nullptr;
  ModelActorAnimationSystem* Animation = nullptr;
  // Built on the world's actor system and presentation entities, so it is declared after World and
  // destroyed before it.
  std::unique_ptr<ActorDispatch> Dispatch;
  // Counts the calls of the clear callback that SetUp hands to the animation system.
  int RendererClears = 0;

  void SetUp() override {
    Managers.LoadModels({"model"});
    Sim::HostServices services;
    // The factories capture the fixture itself, so the systems they make depend on members such as
    // Timing, Renderers and RendererClears.
    services.SlotFactories = {
        Sim::Bootstrap::FillSlot<Sim::InterpolationInitializationSystem>(
            [] { return std::make_unique<InterpolationInitializationSystem>(); }),
        Sim::Bootstrap::FillSlot<Sim::InterpolationSystem>(
            [this] { return std::make_unique<InterpolationSystem>([this] { return Timing; }); }),
        Sim::Bootstrap::FillSlot<Sim::ModelActorAnimationSystem>(
            [this] { return std::make_unique<ModelActorAnimationSystem>(Renderers, [this] { ++RendererClears; }); })};
    World = Sim::Bootstrap::CreateAndInitializeWorld("W", services);
    Input = World->GetExistingSimulationSystem<Sim::InputSystem>();
    Input->SetPlatform(&Platform);
    Input->SetInputProxy(&Proxy);
    // Systems are looked up by their simulation-side slot type and then cast to the presentation
    // type. The cast gives null if the slot still holds its placeholder, and the assertions below
    // then end SetUp before the pointers are used.
    Interpolation = dynamic_cast<InterpolationSystem*>(World->GetExistingPresentationSystem<Sim::InterpolationSystem>());
    Animation = dynamic_cast<ModelActorAnimationSystem*>(World->GetExistingPresentationSystem<Sim::ModelActorAnimationSystem>());
    ASSERT_NE(Interpolation, nullptr);
    ASSERT_NE(Animation, nullptr);
    // Needs the finished world, since it takes the actor system and the presentation entity
    // manager from it; the animation system gets its pointer only afterwards.
    Dispatch = std::make_unique<ActorDispatch>(*World->GetExistingPresentationSystem<Sim::ActorSystem>(), P(), Renderers, nullptr);
    Animation->SetDispatch(Dispatch.get());
    // Before the first tick the interpolation leaves the clock alone.
    Interpolation->SetScaledDeltaTime(0.125f);
    // With a time scale of 0 the pass behaves as in a pause and does not poll for finished clips,
    // so the tests start from 1.
    Interpolation->SetAnimationTimeScale(1.0f);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, so Animation may be null. The
    // pointer is taken back here because Dispatch is destroyed before the world that holds the
    // animation system.
    if (Animation != nullptr) Animation->SetDispatch(nullptr);
  }

  // Models and twins live in this world, units and missiles in the simulation world below. An
  // entity of one is not valid in the other; the interpolation system's map leads from a unit to
  // its twin.
  Platform::Ecs::EntityManager& P() { return World->PresentationWorld().EntityManager(); }
  Platform::Ecs::EntityManager& Simulation() { return World->SimulationWorld().EntityManager(); }

  // Makes a model straight from the dispatch's archetype, with no actor behind it; what is not set
  // here keeps the archetype's defaults. The default clip 3 is the one the tests expect in
  // PlayClip. Tests that look only at placement use the type None and read the state component
  // instead of renderer calls.
  Entity MakeModel(ActorResourceType type, ModelHost host, std::int32_t tier = 0, std::int32_t clip = 3) {
    const Entity e = P().CreateEntity(Dispatch->ModelActorArchetype);
    ActorComponent actor;
    actor.AnimationType = type;
    P().SetComponentData(e, actor);
    ModelActorComponent model;
    // Unit scales, so that the expected transform calls carry (1, 1, 1) and any other scale in
    // them would come from the pass.
    model.ModelScale = 1.0f;
    model.ScaleMultiplier = V(1, 1, 1);
    model.Host = host;
    P().SetComponentData(e, model);
    // The pass works through the tiers in ascending order, so a model that hangs on another needs
    // a higher number than its host.
    P().SetSharedComponentData(e, ModelActorTierComponent{tier});
    ModelActorAnimationCommandComponent command;
    command.ClipId = clip;
    P().SetComponentData(e, command);
    return e;
  }
  // Appends to the host's buffer, so the order of calls fixes the indices: the first site added is
  // 0, the second is 1, and ModelHost::FromActor refers to them by that number.
  void AddSite(Entity e, FVector offset) {
    ModelActorHostSiteComponent site;
    site.Site.Offset = offset;
    P().GetBuffer<ModelActorHostSiteComponent>(e).Add(site);
  }
  // Edits a copy and writes it back whole: fields the edit leaves alone keep their current values,
  // and the entity sees nothing until SetComponentData at the end.
  template <class T, class Edit>
  void Change(Entity e, Edit edit) {
    T value = P().GetComponentData<T>(e);
    edit(value);
    P().SetComponentData(e, value);
  }
  ModelActorStateComponent State(Entity e) { return P().GetComponentData<ModelActorStateComponent>(e); }
  ModelActorAnimationStateComponent AnimationState(Entity e) { return P().GetComponentData<ModelActorAnimationStateComponent>(e); }

  void Frame() { World->GetPresentationSystemGroup().Update(); }
  // A frame whose GPU calls are returned.
  std::vector<std::string> GpuFrame() {
    // Cleared before the frame, so calls from earlier frames or from the spawn do not show up in
    // the result. The list is returned by value and stays as it is when later frames record more.
    Gpu.ClearCalls();
    Frame();
    return Gpu.Calls();
  }

  // --- Ticks, for twins
  Entity SpawnUnit(FVector at) {
    // These three components are what the interpolation needs to give the entity a twin. The twin
    // appears only after a tick and a presentation frame, so a model hosted by the unit is not
    // placed right away.
    const Entity e = Simulation().CreateEntity({Platform::Ecs::ComponentType::ReadWrite<Sim::Components::PositionComponent>(),
                                                Platform::Ecs::ComponentType::ReadWrite<Sim::Components::RotationComponent>(),
                                                Platform::Ecs::ComponentType::ReadWrite<Sim::InterpolationInitializationData>()});
    Simulation().SetComponentData(e, Sim::Components::PositionComponent(at));
    Simulation().SetComponentData(e, Sim::Components::RotationComponent(FQuaternion::identity));
    return e;
  }
  // Runs one tick, then spreads the frames evenly up to the moment the next tick is due. At 16
  // ticks a second and 4 frames the step is 0.0625 / 4 = 0.015625 s. The last frame falls on the
  // due time, where the presentation clock has caught up with the simulation and the twins show
  // their newer sample.
  void TickAndFrames(int frames = 4) {
    Proxy.Open = true;
    Platform.Advance();
    World->GetSimulationSystemGroup().Update();
    Proxy.Open = false;
    const float tickTime = Input->VivideTime();
    const float step = Input->NextDeltaTime() / static_cast<float>(frames);
    for (int i = 1; i <= frames; ++i) {
      Timing = {tickTime + step * static_cast<float>(i), step};
      Frame();
    }
  }
  // at() throws for a unit without a twin, so this may be called only after a tick and a frame
  // have made one.
  InterpolatedPosition TwinPosition(Entity unit) {
    return P().GetComponentData<InterpolatedPosition>(Interpolation->SimulationEntityToInterpolated().at(unit));
  }
};

// --- The renderer mirroring

TEST_F(AnimationFixture, WithoutModelsTheFirstFrameOnlyClearsTheRenderers) {
  // Two frames, so that a clear repeated on the second one would show as a count of 2.
  Frame();
  Frame();
  EXPECT_EQ(RendererClears, 1);
  EXPECT_TRUE(Animation->Tiers().empty());
  for (const Anim::RecordingManager* m : std::initializer_list<const Anim::RecordingManager*>{&Gpu, &Beam, &Particle, &Prop, &Sprite}) {
    EXPECT_TRUE(m->Calls().empty());
  }
}

// The lists are compared whole, so an extra call or a changed order fails the test too. Spawning,
// starting the clip, setting its speed, polling and moving all happen within the one first frame.
TEST_F(AnimationFixture, TheFirstFrameSpawnsAndPlaysTheClipAndLaterFramesOnlyPollAndMove) {
  const Entity model = MakeModel(ActorResourceType::GpuAnimation, At(V(1, 0, 2)));
  const Vector3 at{1, 0, 2}, one{1, 1, 1};
  const Quaternion none{0, 0, 0, 1};
  const std::string move = FormatCall("UpdateUnitTransform", 1, at, none, one, false, one);
  EXPECT_EQ(GpuFrame(), (std::vector<std::string>{FormatCall("SpawnNewUnit", 0, 0, at, none, one, false, one) + " -> 1",
                                                  FormatCall("PlayClip", 1, 3), FormatCall("SetUnitAnimationSpeed", 1, 1.0f),
                                                  "IsFinishPlaying(1) -> false", move}));
  // The state remembers the renderer's instance id and the clip last started. Later frames compare
  // against it, which is why an unchanged clip id sends nothing and a 4 after a 3 sends PlayClip.
  EXPECT_EQ(AnimationState(model).CreateState, AnimationCreateState::Created);
  EXPECT_EQ(AnimationState(model).AnimationInstanceId, 1);
  EXPECT_EQ(AnimationState(model).PreviousClipId, 3);
  EXPECT_EQ(RendererClears, 1);
  EXPECT_EQ(GpuFrame(), (std::vector<std::string>{"IsFinishPlaying(1) -> false", move}));
  EXPECT_EQ(RendererClears, 1);  // the first frame only

  // A new clip id starts the clip without a stop.
  Change<ModelActorAnimationCommandComponent>(model, [](auto& c) { c.ClipId = 4; });
  const auto calls = GpuFrame();
  // Stops the test here if the list is short, since the next line indexes into it.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], FormatCall("PlayClip", 1, 4));
  EXPECT_FALSE(Sent(calls, "Stop"));
}

TEST_F(AnimationFixture, AResetRestartsThePlayingClipAndIsClearedOnceApplied) {
  const Entity model = MakeModel(ActorResourceType::GpuAnimation, At(V(0, 0, 0)));
  Frame();
  // Set by hand to show that the restart wipes the mark. A clip that kept it would not be polled
  // again and its next end would go unnoticed.
  Change<ModelActorAnimationStateComponent>(model, [](auto& s) { s.ClipFinished = 1; });
  // The clip id stays 3, so without the flag the pass would see no change and restart nothing.
  Change<ModelActorAnimationCommandComponent>(model, [](auto& c) { c.Reset = true; });
  const auto calls = GpuFrame();
  // Guards the range of three elements taken from the front below.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{FormatCall("Stop", 1), FormatCall("PlayClip", 1, 3), FormatCall("SetUnitAnimationSpeed", 1, 1.0f)}));
  EXPECT_FALSE(P().GetComponentData<ModelActorAnimationCommandComponent>(model).Reset);
  EXPECT_EQ(AnimationState(model).ClipFinished, 0);
  // The flag was consumed, so the following frame must not stop the clip again.
  EXPECT_FALSE(Sent(GpuFrame(), "Stop"));
}

TEST_F(AnimationFixture, AFinishedClipIsReportedOnceAndNotPolledWhileTheGameIsPaused) {
  const Entity model = MakeModel(ActorResourceType::GpuAnimation, At(V(0, 0, 0)));
  Frame();
  // Set after the first frame, because instance 1 exists only once the pass has spawned it.
  Gpu.SetFinishPlaying(1, true);
  Interpolation->SetAnimationTimeScale(0.0f);  // paused: not polled
  EXPECT_FALSE(Sent(GpuFrame(), "IsFinishPlaying"));
  EXPECT_EQ(AnimationState(model).ClipFinished, 0);

  Interpolation->SetAnimationTimeScale(1.0f);
  // The mark left by an earlier clip must not hide the new end: the poll that finds the clip
  // finished sets ClipFinished to 1 and puts FinishReported back to 0.
  Change<ModelActorAnimationStateComponent>(model, [](auto& s) { s.FinishReported = 1; });  // an earlier clip's end
  EXPECT_TRUE(Contains(GpuFrame(), "IsFinishPlaying(1) -> true"));
  EXPECT_EQ(AnimationState(model).ClipFinished, 1);
  EXPECT_EQ(AnimationState(model).FinishReported, 0);
  // The actor system raises the end and marks it; the renderer is not asked again.
  Change<ModelActorAnimationStateComponent>(model, [](auto& s) { s.FinishReported = 1; });
  // The recording manager would still answer true; it is ClipFinished that keeps the pass from
  // asking.
  EXPECT_FALSE(Sent(GpuFrame(), "IsFinishPlaying"));
  EXPECT_EQ(AnimationState(model).ClipFinished, 1);
  EXPECT_EQ(AnimationState(model).FinishReported, 1);
}

TEST_F(AnimationFixture, OneFrameCommandsAreAppliedOnceInTheirOrderThenCleared) {
  const Entity model = MakeModel(ActorResourceType::GpuAnimation, At(V(0, 0, 0)));
  Frame();
  const Platform::Host::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  // Opposite commands are set together on purpose, so the recorded order shows which is applied
  // last: the tint is set and then cleared under the same label 2, and the outline is shown and
  // then switched off.
  Change<ModelActorMiscCommandComponent>(model, [&](auto& m) {
    m.SetTintColor = true;
    m.Color = red;
    m.TintColorLabelId = 2;
    m.TintColorPriority = 50;
    m.ClearTintColor = true;
    m.SetTeamColor = true;
    m.TeamColor = red;
    m.SecondTeamColor = blue;
    m.SetMeshEffect = true;
    m.EffectId = 7;
    m.SetVisibility = true;
    m.Visibility = false;
    m.SetShadowHeight = true;
    m.ShadowHeight = 0.5f;
    m.SetOutlineDisplay = true;
    m.OutlineWidth = 2.0f;
    m.OutlineColor = blue;
    m.ClearOutline = true;
    // Entries 1 and 3 are used with empty ones between them, so the pass has to skip a None entry
    // and go on instead of stopping at the first gap.
    m.OtherCommands[1] = {MiscCommandType::RemoveMeshEffect, 8};
    m.OtherCommands[3] = {MiscCommandType::ApplyMeshEffect, 9};
  });
  // The poll comes before the commands and the transform after them. Clearing the outline has no
  // call of its own: it is sent as SetOutlineRender with false, width 0 and opaque black.
  EXPECT_EQ(GpuFrame(), (std::vector<std::string>{
                            "IsFinishPlaying(1) -> false",
                            FormatCall("SetUnitTintColor", 1, red, 2, 50),
                            FormatCall("ClearUnitTintColor", 1, 2),
                            FormatCall("SetUnitTeamColor", 1, red, blue),
                            FormatCall("SetMeshEffect", 1, 7),
                            FormatCall("SetVisible", 1, false),
                            FormatCall("SetUnitShadowHeight", 1, 0.5f),
                            FormatCall("SetOutlineRender", 1, true, 2.0f, blue),
                            FormatCall("SetOutlineRender", 1, false, 0.0f, Platform::Host::Color{0, 0, 0, 1}),
                            FormatCall("RemoveMeshEffect", 1, 8),
                            FormatCall("ApplyMeshEffect", 1, 9),
                            FormatCall("UpdateUnitTransform", 1, Vector3{0, 0, 0}, Quaternion{0, 0, 0, 1}, Vector3{1, 1, 1}, false,
                                       Vector3{1, 1, 1}),
                        }));
  const auto cleared = P().GetComponentData<ModelActorMiscCommandComponent>(model);
  EXPECT_FALSE(cleared.SetTintColor);
  EXPECT_FALSE(cleared.ClearOutline);
  EXPECT_EQ(cleared.OtherCommands[3].Type, MiscCommandType::None);
  // Had a command survived its frame, its call would come on top of these two.
  EXPECT_EQ(GpuFrame().size(), 2u);  // poll and move only
}

TEST_F(AnimationFixture, EachKindGetsOnlyTheCommandsItsRendererHas) {
  // One row per renderer kind, with the call names in the order they must arrive. A command that
  // is missing from a row was set but must be dropped silently for that kind.
  struct Case {
    ActorResourceType type;
    Anim::RecordingManager* manager;
    std::vector<std::string> calls;  // names, on a frame with every one-frame command set
  };
  const Case cases[] = {
      {ActorResourceType::BeamAnimation, &Beam, {"IsFinishPlaying", "SetUnitTintColor", "ClearUnitTintColor", "UpdateUnitTransform"}},
      {ActorResourceType::ParticleAnimation,
       &Particle,
       {"IsFinishPlaying", "SetUnitTintColor", "ClearUnitTintColor", "SetVisible", "UpdateUnitTransform"}},
      {ActorResourceType::PropModel,
       &Prop,
       {"SetUnitTintColor", "ClearUnitTintColor", "SetMeshEffect", "SetVisible", "ApplyMeshEffect", "UpdateUnitTransform"}},
      {ActorResourceType::Sprite, &Sprite, {"SetUnitTintColor", "ClearUnitTintColor", "SetVisible", "UpdateUnitTransform"}},
  };
  for (const Case& c : cases) {
    const Entity model = MakeModel(c.type, At(V(0, 0, 0)));
    // The spawn happens in this frame, so that the commands set next meet an existing instance;
    // its calls are cleared before the frame under test.
    Frame();
    Change<ModelActorMiscCommandComponent>(model, [](auto& m) {
      m.SetTintColor = m.ClearTintColor = m.SetTeamColor = m.SetMeshEffect = m.SetVisibility = m.SetShadowHeight = true;
      m.SetOutlineDisplay = m.ClearOutline = true;
      m.OtherCommands[0] = {MiscCommandType::ApplyMeshEffect, 1};
    });
    // None of the four rows lists a Pause call, yet the flag must still be cleared, or it would
    // stay set on a model whose renderer cannot act on it.
    Change<ModelActorAnimationCommandComponent>(model, [](auto& a) {
      a.Pause = true;
      a.AnimationSpeedOffset = FP(0.5f);
    });
    c.manager->ClearCalls();
    Frame();
    auto names = Names(c.manager->Calls());
    // The speed change goes to the kinds with speeds; it is checked elsewhere.
    names.erase(std::remove(names.begin(), names.end(), "SetUnitAnimationSpeed"), names.end());
    EXPECT_EQ(names, c.calls) << static_cast<int>(c.type);
    EXPECT_FALSE(P().GetComponentData<ModelActorAnimationCommandComponent>(model).Pause);  // cleared for every kind
    P().DestroyEntity(model);
  }
}

// Each case starts a model at speed 1, changes the offset or the time scale, and looks at what the
// next frame sends. The threshold is strict: a change of exactly a hundredth sends nothing.
TEST_F(AnimationFixture, SpeedIsResentOnlyWhenTheOffsetOrTheTimeScaleMovesByMoreThanAHundredth) {
  struct Case {
    std::int64_t offsetRaw;
    float timeScale;
    bool realTimer;
    const char* expected;  // the speed sent, or null for none
  };
  // The offsets are raw fixed-point values with 4294967296 to the unit. A hundredth is
  // 42949672.96, cut to 42949672, so 42949673 is the smallest raw value above the threshold.
  const Case cases[] = {
      {42949672, 1.0f, false, nullptr},  // exactly 0.01
      {42949673, 1.0f, false, "SetUnitAnimationSpeed(1, 1.01)"},
      {-42949673, 1.0f, false, "SetUnitAnimationSpeed(1, 0.99)"},
      {0, 1.5f, false, "SetUnitAnimationSpeed(1, 1.5)"},
      {0, 1.5f, true, nullptr},  // a clip on the real timer ignores the time scale
  };
  for (const Case& c : cases) {
    const Entity model = MakeModel(ActorResourceType::GpuAnimation, At(V(0, 0, 0)));
    // Set before the first frame, because the clip is started there and the choice of timer goes
    // with the start.
    Change<ModelActorAnimationCommandComponent>(model, [&](auto& a) { a.UseRealTimer = c.realTimer; });
    // The case before may have left 1.5 behind. The first frame has to send the speed for a scale
    // of 1, as that is what the second frame's change is measured against.
    Interpolation->SetAnimationTimeScale(1.0f);
    Frame();
    Change<ModelActorAnimationCommandComponent>(model, [&](auto& a) { a.AnimationSpeedOffset = FP::FromRaw(c.offsetRaw); });
    Interpolation->SetAnimationTimeScale(c.timeScale);
    const auto calls = GpuFrame();
    std::vector<std::string> speeds;
    for (const std::string& call : calls) {
      // Each case spawns a new instance, so the id is replaced by 1 before comparing:
      // "SetUnitAnimationSpeed(3, 0.99)" turns into "SetUnitAnimationSpeed(1, 0.99)". The rfind at
      // position 0 tests for a prefix.
      if (call.rfind("SetUnitAnimationSpeed", 0) == 0) speeds.push_back("SetUnitAnimationSpeed(1" + call.substr(call.find(',')));
    }
    const std::string label = std::to_string(c.offsetRaw) + " " + std::to_string(c.timeScale);
    if (c.expected == nullptr) {
      EXPECT_TRUE(speeds.empty()) << label << ": " << (speeds.empty() ? "" : speeds[0]);
    } else {
      EXPECT_EQ(speeds, (std::vector<std::string>{c.expected})) << label;
    }
    // Removed so that the next case's calls come from a single model.
    P().DestroyEntity(model);
  }
}

TEST_F(AnimationFixture, PauseResumeAndClipsStartedWhileTheGameIsPaused) {
  Interpolation->SetAnimationTimeScale(0.0f);
  // The models are spawned in this order, so the scaled one is instance 1 and the one on the real
  // timer is instance 2.
  const Entity scaled = MakeModel(ActorResourceType::GpuAnimation, At(V(0, 0, 0)));
  const Entity real = MakeModel(ActorResourceType::GpuAnimation, At(V(0, 0, 0)));
  Change<ModelActorAnimationCommandComponent>(real, [](auto& a) {
    a.UseRealTimer = true;
    a.AnimationSpeedOffset = FP(0.5f);
  });
  const auto started = GpuFrame();
  EXPECT_TRUE(Contains(started, FormatCall("SetUnitAnimationSpeed", 1, 0.0f)));  // game time stands still
  EXPECT_TRUE(Contains(started, FormatCall("PlayClipUseRealTimer", 2, 3)));
  // The base speed 1 plus the offset 0.5 goes out as 1.5 even though the time scale is 0, since a
  // clip on the real timer does not follow it.
  EXPECT_TRUE(Contains(started, FormatCall("SetUnitAnimationSpeed", 2, 1.5f)));
  EXPECT_FALSE(Sent(started, "IsFinishPlaying"));

  Interpolation->SetAnimationTimeScale(1.0f);
  // Lets the change of time scale from 0 to 1 take effect in a frame of its own, before the pause
  // is tested.
  Frame();
  Change<ModelActorAnimationCommandComponent>(scaled, [](auto& a) { a.Pause = true; });
  EXPECT_TRUE(Contains(GpuFrame(), FormatCall("Pause", 1)));
  Change<ModelActorAnimationCommandComponent>(scaled, [](auto& a) { a.Resume = true; });
  const auto resumed = GpuFrame();
  const auto resume = std::find(resumed.begin(), resumed.end(), FormatCall("Resume", 1));
  // The two assertions keep the iterator and the one after it from being dereferenced at the end
  // of the list. The speed must follow directly after the resume.
  ASSERT_NE(resume, resumed.end());
  ASSERT_NE(resume + 1, resumed.end());
  EXPECT_EQ(*(resume + 1), FormatCall("SetUnitAnimationSpeed", 1, 1.0f));
  const auto command = P().GetComponentData<ModelActorAnimationCommandComponent>(scaled);
  EXPECT_FALSE(command.Pause);
  EXPECT_FALSE(command.Resume);
}

TEST_F(AnimationFixture, QueuedWalkAndIdleClipsAreAppliedInOrderOnce) {
  const Entity model = MakeModel(ActorResourceType::GpuAnimation, At(V(0, 0, 0)));
  Frame();
  // Each entry names the model, whether it is a walk clip, whether it is an idle clip, and the
  // clip id. The two walk entries for one model are both sent, in queue order; a later one does
  // not replace an earlier one.
  Dispatch->AnimationClipChanges.push_back({model, true, false, 4});
  Dispatch->AnimationClipChanges.push_back({model, true, false, 5});
  Dispatch->AnimationClipChanges.push_back({model, false, true, 6});
  EXPECT_EQ(GpuFrame(), (std::vector<std::string>{FormatCall("SetWalkAnimationClipId", 1, 4), FormatCall("SetWalkAnimationClipId", 1, 5),
                                                  FormatCall("SetIdleAnimationClipId", 1, 6), "IsFinishPlaying(1) -> false",
                                                  FormatCall("UpdateUnitTransform", 1, Vector3{0, 0, 0}, Quaternion{0, 0, 0, 1},
                                                             Vector3{1, 1, 1}, false, Vector3{1, 1, 1})}));
  // The pass empties the queue it has applied; entries left in it would be sent again on the next
  // frame.
  EXPECT_TRUE(Dispatch->AnimationClipChanges.empty());
  EXPECT_FALSE(Sent(GpuFrame(), "SetWalkAnimationClipId"));
}

// Going from 1 to 2 in 0.5 s with steps of 0.125 s takes four frames of 0.25 each. The fifth frame
// checks that the scale stays at 2 and does not run past it. These values are exact in binary, so
// plain equality is enough.
TEST_F(AnimationFixture, TheScaleGrowsLinearlyToItsTargetAndLandsOnItExactly) {
  const Entity growing = MakeModel(ActorResourceType::None, At(V(0, 0, 0)));
  const Entity steady = MakeModel(ActorResourceType::None, At(V(0, 0, 0)));
  Change<ModelActorComponent>(growing, [](auto& m) {
    m.TargetModelScale = 2.0f;
    m.TargetModelScaleDuration = 0.5f;
  });
  Change<ModelActorComponent>(steady, [](auto& m) { m.TargetModelScaleDuration = 0.5f; });  // a target of 0: no easing
  for (float expected : {1.25f, 1.5f, 1.75f, 2.0f, 2.0f}) {
    Frame();  // steps of 0.125 s
    EXPECT_EQ(P().GetComponentData<ModelActorComponent>(growing).ModelScale, expected);
    EXPECT_EQ(P().GetComponentData<ModelActorComponent>(steady).ModelScale, 1.0f);
  }
}

// --- Placement

TEST_F(AnimationFixture, EachTierIsPlacedOnTheHostSitesItsHostComputedInTheSameFrame) {
  // Made in reverse so that query order alone would place the children before their hosts.
  const Entity grandchild = MakeModel(ActorResourceType::None, ModelHost{}, 2);
  const Entity child = MakeModel(ActorResourceType::None, ModelHost{}, 1);
  const Entity root = MakeModel(ActorResourceType::GpuAnimation, At(V(1, 0, 0)), 0);
  // Site 0 has no offset and site 1 does. The children hang on site 1, so using the wrong index
  // would give a different position.
  AddSite(root, V(0, 0, 0));
  AddSite(root, V(0, 1, 0));
  AddSite(child, V(0, 0, 0));
  AddSite(child, V(0, 0, 2));
  // Set only now, because the hosts were created after the models that hang on them.
  Change<ModelActorComponent>(child, [&](auto& m) { m.Host = ModelHost::FromActor(root, 1); });
  Change<ModelActorComponent>(grandchild, [&](auto& m) { m.Host = ModelHost::FromActor(child, 1); });
  Frame();
  // The root at (1, 0, 0) plus its site 1 at (0, 1, 0) gives (1, 1, 0); the child's own site 1 at
  // (0, 0, 2) then puts the grandchild at (1, 1, 2).
  EXPECT_EQ(State(child).Position, V(1, 1, 0));
  EXPECT_EQ(State(grandchild).Position, V(1, 1, 2));
  EXPECT_EQ(Animation->Tiers(), (std::vector<ModelActorTierComponent>{{0}, {1}, {2}}));

  // One frame must carry the move through all three tiers. If a child were placed before its host,
  // it would still stand at (1, 1, 0) after this frame.
  Change<ModelActorComponent>(root, [](auto& m) { m.Host = At(V(5, 0, 0)); });
  Frame();
  EXPECT_EQ(State(root).Position, V(5, 0, 0));
  EXPECT_EQ(State(child).Position, V(5, 1, 0));
  EXPECT_EQ(State(grandchild).Position, V(5, 1, 2));

  // A host that is gone: the child goes on from its host's last placement.
  P().DestroyEntity(root);
  Frame();
  EXPECT_EQ(State(child).Position, V(5, 1, 0));
}

// A model can use only the sites of actors on tiers already worked through, and nothing comes
// before tier 0. Host and model share that tier here, so the host is not found although it exists
// and has a site.
TEST_F(AnimationFixture, AModelOnTheLowestTierCannotHangOnAnActor) {
  const Entity host = MakeModel(ActorResourceType::None, At(V(1, 0, 0)), 0);
  AddSite(host, V(0, 0, 0));
  const Entity model = MakeModel(ActorResourceType::None, ModelHost::FromActor(host, 0), 0);
  // A position that no placement here could produce, so a state left alone can be told from one
  // written with the origin or the host's place.
  Change<ModelActorStateComponent>(model, [](auto& s) { s.Position = V(9, 9, 9); });
  Frame();
  EXPECT_EQ(State(model).Position, V(9, 9, 9));  // never found: the state is kept
  EXPECT_EQ(P().GetComponentData<ModelActorComponent>(model).HostSiteOperations.UpdateCount, 0);
}

TEST_F(AnimationFixture, APresentationEntityHostIsAlwaysFoundAndADetachedModelStaysWhereItFirstWas) {
  // Carries a position but no rotation. The model on it therefore gets a rotation of four zeros,
  // not the identity.
  const Entity marker = P().CreateEntity({Platform::Ecs::ComponentType::ReadWrite<InterpolatedPosition>()});
  InterpolatedPosition at;
  at.Value = V(2, 0, 3);
  P().SetComponentData(marker, at);
  const Entity bare = P().CreateEntity();
  const Entity onMarker = MakeModel(ActorResourceType::None, ModelHost::FromPresentationEntity(marker));
  const Entity onBare = MakeModel(ActorResourceType::None, ModelHost::FromPresentationEntity(bare));
  const Entity detached = MakeModel(ActorResourceType::None, At(V(1, 0, 0)));
  // Detached before its first frame, the model is still placed on its host once, at (1, 0, 0).
  // Moving the host to (5, 0, 0) afterwards must have no effect.
  Change<ModelActorComponent>(detached, [](auto& m) { m.HostSiteOperations.DetachedFromHost = true; });
  // Without this start value, a model that was written with the origin could not be told from one
  // that was never touched.
  Change<ModelActorStateComponent>(onBare, [](auto& s) { s.Position = V(9, 9, 9); });
  Frame();
  EXPECT_EQ(State(onMarker).Position, V(2, 0, 3));
  EXPECT_EQ(State(onMarker).Rotation, FQuaternion(FP::Zero, FP::Zero, FP::Zero, FP::Zero));  // it has no rotation
  EXPECT_EQ(State(onBare).Position, V(0, 0, 0));  // found, at the origin
  EXPECT_EQ(State(detached).Position, V(1, 0, 0));
  Change<ModelActorComponent>(detached, [](auto& m) { m.Host = At(V(5, 0, 0)); });
  Frame();
  EXPECT_EQ(State(detached).Position, V(1, 0, 0));
}

TEST_F(AnimationFixture, AttachmentSitesOfAGpuModelTakeTheRenderersPose) {
  const Entity model = MakeModel(ActorResourceType::GpuAnimation, At(V(0, 0, 0)));
  ModelActorHostSiteComponent site;
  site.Site.Type = Data::HostSiteType::Attachment;
  site.Site.AttachmentId = 0;
  P().GetBuffer<ModelActorHostSiteComponent>(model).Add(site);
  Frame();
  // The pose is for instance 1 and attachment 0, so it is set after the frame that spawned the
  // instance.
  Gpu.SetAttachmentPose(1, 0, Vector3{2, 3, 4}, Quaternion{0, 0, 0, 1});
  const auto calls = GpuFrame();
  // The pose is asked for last, after the transform was sent, so it belongs to where the model
  // stands in this frame. Only the start of the entry is compared because the recorded text goes
  // on after the ids.
  EXPECT_EQ(calls.back().rfind("GetAttachmentPositionAndRotation(1, 0", 0), 0u) << calls.back();
  const auto sites = P().GetBuffer<ModelActorHostSiteComponent>(model);
  EXPECT_EQ(sites[0].Position, V(2, 3, 4));
  EXPECT_EQ(sites[0].Rotation, FQuaternion::identity);
}

// Attachment sites as a controller makes them, before any model hangs on them: the pass does not
// ask for their poses, a model hung on one later still finds the renderer's pose of that frame,
// and from then on the host's pass asks every frame. A host that the GPU renderer does not draw
// keeps the pose it has.
TEST_F(AnimationFixture, AnAttachmentSiteNoModelReadIsAskedForFromItsFirstRead) {
  // Differs from the sites AddSite makes in its type and in the Unread mark, which is what keeps
  // the host's pass from asking for the pose.
  const auto addUnreadAttachment = [&](Entity e) {
    ModelActorHostSiteComponent site;
    site.Site.Type = Data::HostSiteType::Attachment;
    site.Site.AttachmentId = 0;
    site.Unread = true;
    P().GetBuffer<ModelActorHostSiteComponent>(e).Add(site);
  };
  const Entity body = MakeModel(ActorResourceType::GpuAnimation, At(V(0, 0, 0)));
  const Entity prop = MakeModel(ActorResourceType::PropModel, At(V(1, 0, 0)));
  addUnreadAttachment(body);
  addUnreadAttachment(prop);
  Frame();
  Gpu.SetAttachmentPose(1, 0, Vector3{2, 3, 4}, Quaternion{0, 0, 0, 1});
  EXPECT_FALSE(Sent(GpuFrame(), "GetAttachmentPositionAndRotation"));

  // Tier 1, so both hosts have been worked through in the same frame before these models read
  // their sites.
  const Entity weapon = MakeModel(ActorResourceType::None, ModelHost::FromActor(body, 0), 1);
  const Entity flag = MakeModel(ActorResourceType::None, ModelHost::FromActor(prop, 0), 1);
  // The pose is asked for once, after the body's transform, although it is the weapon's read that
  // causes it.
  EXPECT_EQ(Names(GpuFrame()), (std::vector<std::string>{"IsFinishPlaying", "UpdateUnitTransform", "GetAttachmentPositionAndRotation"}));
  EXPECT_EQ(State(weapon).Position, V(2, 3, 4));
  EXPECT_EQ(State(weapon).Rotation, FQuaternion::identity);
  // The prop stands at (1, 0, 0), but its site's pose was never written, so the flag lands on the
  // site's initial position at the origin.
  EXPECT_EQ(State(flag).Position, V(0, 0, 0));  // the prop's site as it was made
  for (const Entity host : {body, prop}) EXPECT_FALSE(P().GetBuffer<ModelActorHostSiteComponent>(host)[0].Unread);

  // Read once, asked for in the host's own pass every frame, also after its reader is gone.
  Gpu.SetAttachmentPose(1, 0, Vector3{5, 6, 7}, Quaternion{0, 0, 0, 1});
  EXPECT_EQ(Names(GpuFrame()), (std::vector<std::string>{"IsFinishPlaying", "UpdateUnitTransform", "GetAttachmentPositionAndRotation"}));
  EXPECT_EQ(State(weapon).Position, V(5, 6, 7));
  P().DestroyEntity(weapon);
  Gpu.SetAttachmentPose(1, 0, Vector3{8, 9, 1}, Quaternion{0, 0, 0, 1});
  Frame();
  // The mark was cleared by the first read and does not come back when the weapon is destroyed, so
  // the host's pass goes on refreshing the site.
  EXPECT_EQ(P().GetBuffer<ModelActorHostSiteComponent>(body)[0].Position, V(8, 9, 1));
}

TEST_F(AnimationFixture, AUnitModelFollowsItsInterpolatedTwin) {
  const Entity unit = SpawnUnit(V(3, 0, 4));
  const Entity model = MakeModel(ActorResourceType::GpuAnimation, ModelHost::FromTarget(Sim::Target::FromEntity(unit)));
  Frame();  // no tick yet, so no twin: the model is not placed
  EXPECT_EQ(State(model).Position, V(0, 0, 0));
  TickAndFrames();
  EXPECT_EQ(State(model).Position, TwinPosition(unit).Value);
  EXPECT_EQ(State(model).Position, V(3, 0, 4));
  // A new position for the next tick's sample. The values after it are read from the twin instead
  // of being written out, so the test checks that the model follows the twin, whatever the
  // interpolation makes of the move.
  Simulation().SetComponentData(unit, Sim::Components::PositionComponent(V(5, 0, 4)));
  TickAndFrames(2);
  Gpu.ClearCalls();
  TickAndFrames(1);
  const FVector shown = TwinPosition(unit).Value;
  EXPECT_EQ(State(model).Position, shown);
  EXPECT_EQ(Gpu.Calls().back(), FormatCall("UpdateUnitTransform", 1, Vector3{shown.x.AsFloat(), shown.y.AsFloat(), shown.z.AsFloat()},
                                           Quaternion{0, 0, 0, 1}, Vector3{1, 1, 1}, false, Vector3{1, 1, 1}));
}

TEST_F(AnimationFixture, AMissileBlendsFromItsLaunchSiteToItsTargetSite) {
  // At x = 5 the missile is half way between the launch at x = 0 and the target at x = 10, so both
  // ends weigh a half in the blend.
  const Entity missile = SpawnUnit(V(5, 0, 0));
  const Entity model = MakeModel(ActorResourceType::None, ModelHost::FromTarget(Sim::Target::FromEntity(missile)));
  SiteOperation up2;
  up2.Type = SiteOperationType::Offset;
  up2.Offset = V(0, 2, 0);
  SiteOperation up1 = up2;
  up1.Offset = V(0, 1, 0);
  auto buffer = P().GetBuffer<SiteOperationBufferElement>(model);
  // Both lists are linked into the model's one buffer, so they must be built before the component
  // that stores them is written below.
  const SiteOperationList launchList = Testing::LinkByHand(buffer, {{up2}});
  const SiteOperationList targetList = Testing::LinkByHand(buffer, {{up1}});
  Change<ModelActorComponent>(model, [&](auto& m) {
    m.HostType = ModelActorHostType::Missile;
    m.Launch = Sim::Target::FromLocation(V(0, 0, 0));
    m.LaunchSiteOperations.SiteOperationList = launchList;
    m.Target = Sim::Target::FromLocation(V(10, 0, 0));
    m.TargetSiteOperations.SiteOperationList = targetList;
  });
  Frame();  // no twin of the missile yet: nothing is written
  EXPECT_EQ(State(model).Stage, 0);
  TickAndFrames();
  const ModelActorStateComponent state = State(model);
  EXPECT_EQ(state.Stage, 1);
  EXPECT_EQ(state.LaunchEntityPosition, V(0, 0, 0));
  // Entity positions are the bare targets, actor positions the same points after the site
  // operations. The launch end is lifted by 2 and the target end by 1, so half way the model is at
  // 0.5 * 2 + 0.5 * 1 = 1.5.
  EXPECT_EQ(state.LaunchActorPosition, V(0, 2, 0));
  EXPECT_EQ(state.TargetEntityPosition, V(10, 0, 0));
  EXPECT_EQ(state.TargetActorPosition, V(10, 1, 0));
  // Half way along the line: half of each site's offset.
  EXPECT_EQ(state.Position, V(5, 1.5f, 0));
  // The blended point, with its height of 1.5, is also what is kept as the last host position, not
  // the missile's own (5, 0, 0).
  EXPECT_EQ(P().GetComponentData<ModelActorComponent>(model).HostSiteOperations.LastHostPosition, V(5, 1.5f, 0));
}

TEST_F(AnimationFixture, ABeamWhoseTargetIsNeverFoundHasZeroLengthAtItsLaunchEnd) {
  const Entity beam = MakeModel(ActorResourceType::BeamAnimation, ModelHost{});
  Change<ModelActorComponent>(beam, [](auto& m) {
    m.HostType = ModelActorHostType::Beam;
    m.Launch = Sim::Target::FromLocation(V(1, 0, 2));
    // This entity was never created, so looking up its twin fails on the frame below.
    m.Target = Sim::Target::FromEntity(Entity{40, 1});  // a unit with no twin
  });
  Frame();
  const ModelActorStateComponent state = State(beam);
  EXPECT_EQ(state.LaunchActorPosition, V(1, 0, 2));
  EXPECT_EQ(state.TargetActorPosition, V(1, 0, 2));
  // The beam renderer's transform takes two end points in place of a position, a rotation and
  // scales. With no target found the launch point stands in for it, so both are (1, 0, 2).
  EXPECT_EQ(Beam.Calls().back(), FormatCall("UpdateUnitTransform", 1, Vector3{1, 0, 2}, Vector3{1, 0, 2}));
}

TEST_F(AnimationFixture, AHostOfUnknownKindIsAnError) {
  const Entity model = MakeModel(ActorResourceType::None, ModelHost{});
  // A number outside the host kinds that the pass handles; it has to appear in the error text.
  Change<ModelActorComponent>(model, [](auto& m) { m.Host.Type = static_cast<ModelHost::HostType>(7); });
  try {
    Frame();
    // Reached only if the frame returns normally. The error must therefore pass out of the system
    // group's update to the caller, and an exception of another type would fail the test as well.
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unhandled host type 7");
  }
}

}  // namespace
}  // namespace VORN::Engine::Presentation
