// The actor timers and the actor cleanup in a game world whose host fills their slots (and the
// interpolation system's, whose scaled frame time the timers count), frame by frame as the level
// host runs them: the actor system's barrier, the cleanup and its barrier, the timers and theirs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Animation/Recording/RecordingManagers.h"
#include "Engine/Presentation/Actors/ActorCleanupSystem.h"
#include "Engine/Presentation/Actors/ActorTimerSystem.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Actors/RecordingRenderers.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Simulation/World/SystemSlots.h"

namespace VORN::Engine::Presentation {
namespace {

namespace Sim = Simulation;
namespace Ecs = Platform::Ecs;
namespace Anim = ZQ_AnimationSystem;
using Common::FixedPointMath::FP;
using Timer = ActorTimerSystem::ActorTimerComponent;
using TimerEvent = ActorTimerSystem::ActorTimerEventComponent;
using TimerCommand = ActorTimerSystem::ActorTimerCommandComponent;
using CreateTimerProto = ::vorn::engine::proto::ActorAction::CreateTimer;

// The name is the same in each proto because the tests tell timers apart by the id handed to
// CreateTimer, not by name.
CreateTimerProto Proto(double duration, bool repeat) {
  CreateTimerProto proto;
  proto.set_name("t");
  proto.set_duration(duration);
  proto.set_repeat(repeat);
  return proto;
}

// Managers must stay the first member. The five references below bind to parts of it, and since
// members are destroyed in reverse order, the world and its systems go before the managers that
// the cleanup system was given.
struct ActorWorldFixture : ::testing::Test {
  Anim::RecordingManagerSet Managers;
  Anim::RecordingGpuAnimationManager& Gpu = Managers.Gpu;
  Anim::RecordingLineAnimationManager& Beam = Managers.Beam;
  Anim::RecordingParticleManager& Particle = Managers.Particle;
  Anim::RecordingPropModelManager& PropModel = Managers.PropModel;
  Anim::RecordingSpriteManager& Sprite = Managers.Sprite;
  std::unique_ptr<Sim::Bootstrap::GameWorld> World;
  // These three pointers are borrowed from World, which owns the systems. They are null until
  // SetUp has looked them up and must not be used after World is reset.
  InterpolationSystem* Interpolation = nullptr;
  ActorTimerSystem* Timers = nullptr;
  ActorCleanupSystem* Cleanup = nullptr;
  // StartTimer gives this one scope to every timer it creates, and TakeEvents expects to find it
  // again on every event.
  ActorScopeKey Scope = ActorScopeKey::FromSimulationEntity(Ecs::Entity{5, 1});

  void SetUp() override {
    const ActorRenderers renderers = RenderersOf(Managers);
    Sim::HostServices services;
    // Each factory fills a slot declared by the simulation layer with the presentation class that
    // implements it. The renderers are captured by value, so the factory does not refer to a local
    // of SetUp.
    services.SlotFactories = {
        Sim::Bootstrap::FillSlot<Sim::InterpolationSystem>([] { return std::make_unique<InterpolationSystem>(); }),
        Sim::Bootstrap::FillSlot<Sim::ActorCleanupSystem>([renderers] { return std::make_unique<ActorCleanupSystem>(renderers); }),
        Sim::Bootstrap::FillSlot<Sim::ActorTimerSystem>([] { return std::make_unique<ActorTimerSystem>(); })};
    World = Sim::Bootstrap::CreateAndInitializeWorld("W", services);
    // The lookup goes by the slot's type, so a cast is needed to reach the concrete system. A slot
    // holding some other class gives null here, and the assertions below then fail SetUp, which
    // keeps the test body from running on a null pointer.
    Interpolation = dynamic_cast<InterpolationSystem*>(World->GetExistingPresentationSystem<Sim::InterpolationSystem>());
    Timers = dynamic_cast<ActorTimerSystem*>(World->GetExistingPresentationSystem<Sim::ActorTimerSystem>());
    Cleanup = dynamic_cast<ActorCleanupSystem*>(World->GetExistingPresentationSystem<Sim::ActorCleanupSystem>());
    ASSERT_NE(Interpolation, nullptr);
    ASSERT_NE(Timers, nullptr);
    ASSERT_NE(Cleanup, nullptr);
    Managers.LoadModels({"model"});
  }

  Ecs::EntityManager& Presentation() { return World->PresentationWorld().EntityManager(); }
  // Where the actor system records this frame's commands (timers included).
  Ecs::EntityCommandBuffer ActorSystemBuffer() {
    return World->GetExistingPresentationSystem<Sim::ActorSystemBarrier>()->CreateCommandBuffer();
  }
  // One rendered frame whose scaled game time advances by `deltaTime` seconds. No tick was ever
  // admitted, so the interpolation system leaves its clock as set.
  void Frame(float deltaTime) {
    // The delta has to be set before the update, because the timers read it while the group runs.
    // It keeps its value until the next call, so each frame states its own.
    Interpolation->SetScaledDeltaTime(deltaTime);
    World->GetPresentationSystemGroup().Update();
  }

  // An ActorComponent is all a timer needs of its actor. The cleanup tests build their own
  // entities, which also carry an animation state.
  Ecs::Entity Actor() { return Presentation().CreateEntity({Ecs::ComponentType::ReadWrite<ActorComponent>()}); }
  // This only records the creation. The timer entity appears when the next Frame plays the buffer
  // back, so RunningTimers does not show it before then.
  void StartTimer(Ecs::Entity actor, std::int32_t id, double duration, bool repeat) {
    Ecs::EntityCommandBuffer buffer = ActorSystemBuffer();
    ActorTimerSystem::CreateTimer(buffer, Scope, actor, id, Proto(duration, repeat));
  }
  void StopTimer(Ecs::Entity actor, std::int32_t id) {
    Ecs::EntityCommandBuffer buffer = ActorSystemBuffer();
    ActorTimerSystem::RemoveTimer(buffer, actor, id);
  }
  // Returns copies, so a result still holds the old progress after a further Frame and has to be
  // fetched again.
  std::vector<Timer> RunningTimers() {
    std::vector<Timer> out;
    for (Ecs::Entity e : Presentation().CreateEntityQuery<Timer>().ToEntityArray()) out.push_back(Presentation().GetComponentData<Timer>(e));
    return out;
  }
  // The timer events waiting, taken as the actor system takes them (their entities go).
  std::vector<TimerEvent> TakeEvents() {
    std::vector<TimerEvent> out;
    for (Ecs::Entity e : Presentation().CreateEntityQuery<TimerEvent>().ToEntityArray()) {
      // The event is copied out before its entity is destroyed. Taking it also matters for later
      // calls: an event left in place would be found again and counted for a second frame.
      out.push_back(Presentation().GetComponentData<TimerEvent>(e));
      EXPECT_EQ(Presentation().GetComponentData<TimerEvent>(e).Scope, Scope);
      Presentation().DestroyEntity(e);
    }
    return out;
  }
  std::int32_t Count(std::initializer_list<Ecs::ComponentType> types) { return Presentation().CreateEntityQuery(types).CalculateEntityCount(); }
};

// --- Timers

TEST(ActorTimerComponent, FromProtoTakesTheDurationTimesTwoToThe32TruncatedAndRepeatAsOneOrZero) {
  const ActorScopeKey scope = ActorScopeKey::FromPresentationEntity(Ecs::Entity{3, 2});
  struct Case {
    double Duration;
    bool Repeat;
    std::int64_t Raw;
    std::int32_t RepeatValue;
  } cases[] = {{1.5, false, 6442450944, 0}, {0.1, true, 429496729, 1}, {0.0, true, 0, 1}, {-0.1, false, -429496729, 0}};
  // The raw value is the duration times 4294967296, cut towards zero: 0.1 gives 429496729.6 and so
  // 429496729, and -0.1 gives -429496729, where rounding down would give -429496730.
  for (const Case& c : cases) {
    const Timer timer = Timer::FromProto(scope, Ecs::Entity{9, 4}, 7, Proto(c.Duration, c.Repeat));
    EXPECT_EQ(timer.Duration.RawValue(), c.Raw) << c.Duration;
    EXPECT_EQ(timer.Repeat, c.RepeatValue) << c.Duration;
    EXPECT_EQ(timer.Progress, FP()) << c.Duration;
    EXPECT_EQ(timer.Scope, scope);
    EXPECT_EQ(timer.Actor, (Ecs::Entity{9, 4}));
    EXPECT_EQ(timer.Id, 7);
  }
}

TEST_F(ActorWorldFixture, ATimerAdvancesFromItsFirstFrameAndFiresInTheFramesItsProgressReachesItsDuration) {
  // The durations and frame times are sums of powers of two, so they are exact in fixed point and
  // progress can be compared for equality. With 0.125 per frame, a duration of 0.25 is reached
  // exactly in frame 2, which shows that equality is enough to fire. A repeating timer is then
  // back at 0 and fires again in frames 4 and 6.
  struct Case {
    const char* Name;
    double Duration;
    bool Repeat;
    float DeltaTime;
    std::vector<int> FiresIn;  // frames 1 to 6
    int RunningAfter;          // timers left after frame 6
  } cases[] = {
      {"one-shot", 0.25, false, 0.125f, {2}, 0},
      {"duration 0 fires at once", 0.0, false, 0.125f, {1}, 0},
      {"repeating", 0.25, true, 0.125f, {2, 4, 6}, 1},
      {"repeating, shorter than a frame", 0.0625, true, 0.125f, {1, 2, 3, 4, 5, 6}, 1},
      {"game time stands still", 0.25, false, 0.0f, {}, 1},
  };
  // All cases share one world, so each must leave it without timers or events. The steps after the
  // frame loop see to that and check it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Ecs::Entity actor = Actor();
    StartTimer(actor, 3, c.Duration, c.Repeat);
    std::vector<int> fired;
    for (int frame = 1; frame <= 6; ++frame) {
      Frame(c.DeltaTime);
      // Progress can only be looked at if the timer outlives frame 1. This picks the one-shot and
      // the repeating timer of 0.25; the others fire in frame 1 or never move.
      if (frame == 1 && c.DeltaTime > 0.0f && !c.FiresIn.empty() && c.FiresIn[0] != 1) {
        // Created by the actor system's barrier in this frame and already advanced by it.
        ASSERT_EQ(RunningTimers().size(), 1u);
        EXPECT_EQ(RunningTimers()[0].Progress, FP(c.DeltaTime));
      }
      for (const TimerEvent& e : TakeEvents()) {
        EXPECT_EQ(e.Actor, actor);
        EXPECT_EQ(e.Id, 3);
        // The frame number is added once per event, so a timer firing twice in one frame would put
        // a duplicate in the list and fail the comparison.
        fired.push_back(frame);
      }
    }
    EXPECT_EQ(fired, c.FiresIn);
    EXPECT_EQ(RunningTimers().size(), static_cast<std::size_t>(c.RunningAfter));
    // The repeating timers and the one whose time stands still are running at this point. They
    // must go because their actor is gone, even in a frame that adds no time.
    Presentation().DestroyEntity(actor);
    Frame(0.0f);  // the actor is gone: its timer goes without firing
    EXPECT_TRUE(RunningTimers().empty());
    EXPECT_TRUE(TakeEvents().empty());
  }
}

TEST_F(ActorWorldFixture, ARepeatingTimerShorterThanAFrameTakesItsDurationOffOncePerFrameSoItsProgressGrows) {
  const Ecs::Entity actor = Actor();
  StartTimer(actor, 1, 0.0625, true);
  for (int frame = 1; frame <= 4; ++frame) Frame(0.125f);
  ASSERT_EQ(RunningTimers().size(), 1u);
  EXPECT_EQ(RunningTimers()[0].Progress, FP(0.25f));  // 4 x (0.125 - 0.0625)
  // No events were taken between the frames, so all four wait here. A timer that caught up on its
  // missed periods would have fired 0.5 / 0.0625 = 8 times.
  EXPECT_EQ(TakeEvents().size(), 4u);
}

TEST_F(ActorWorldFixture, ARemovalStopsTheTimersOfThatActorAndIdBeforeTheyFireAndItsRequestGoesInTheSameFrame) {
  const Ecs::Entity a = Actor();
  const Ecs::Entity b = Actor();
  StartTimer(a, 1, 0.25, true);
  StartTimer(a, 1, 0.25, true);  // one name started twice: the same id
  StartTimer(a, 2, 0.25, true);
  StartTimer(b, 1, 0.25, true);  // the same id on another actor
  Frame(0.125f);
  // Both timers started under id 1 on the first actor exist side by side; the second start neither
  // replaces the first nor is refused.
  ASSERT_EQ(RunningTimers().size(), 4u);

  // The frame in which all four would run out.
  StopTimer(a, 1);
  // Each timer stands at 0.125 and would reach 0.25 now, so the removal has to be applied before
  // the timers fire. One request takes out both timers with that actor and id.
  Frame(0.125f);
  std::vector<std::pair<Ecs::Entity, std::int32_t>> fired;
  for (const TimerEvent& e : TakeEvents()) fired.emplace_back(e.Actor, e.Id);
  // The vectors are compared in order, so the event of the first actor must also come before that
  // of the second.
  EXPECT_EQ(fired, (std::vector<std::pair<Ecs::Entity, std::int32_t>>{{a, 2}, {b, 1}}));
  EXPECT_EQ(RunningTimers().size(), 2u);
  EXPECT_EQ(Count({Ecs::ComponentType::ReadOnly<TimerCommand>()}), 0);

  // The request lasts one frame: a timer started again under the same id runs.
  StartTimer(a, 1, 0.0, false);
  // The two surviving timers went back to 0 when they fired and only reach 0.125 here, so the
  // single event expected below can come from the new timer alone.
  Frame(0.125f);
  const std::vector<TimerEvent> again = TakeEvents();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].Actor, a);
  EXPECT_EQ(again[0].Id, 1);
}

TEST_F(ActorWorldFixture, MoreRemovalsInAFrameThanTheMapHoldsRemoveEveryOneAndTheMapGrowsByDoubling) {
  EXPECT_EQ(Timers->RemovalMapCapacity(), 16u);
  const Ecs::Entity actor = Actor();
  // A duration of 1.0 with frames of no length means that none of these timers can fire, so any
  // that disappear were removed by request.
  for (std::int32_t id = 0; id < 40; ++id) StartTimer(actor, id, 1.0, true);
  StartTimer(actor, 99, 1.0, true);
  Frame(0.0f);
  for (std::int32_t id = 0; id < 40; ++id) StopTimer(actor, id);
  Frame(0.0f);
  ASSERT_EQ(RunningTimers().size(), 1u);
  EXPECT_EQ(RunningTimers()[0].Id, 99);
  // The 40 requests of one frame do not fit in 16 or in 32, so the capacity doubles twice, to 64.
  // The following frame has no requests and shows that the map keeps its size.
  EXPECT_EQ(Timers->RemovalMapCapacity(), 64u);
  Frame(0.0f);
  EXPECT_EQ(Timers->RemovalMapCapacity(), 64u);
}

TEST_F(ActorWorldFixture, ATimerWhoseActorLostItsActorComponentGoesWithoutFiring) {
  const Ecs::Entity actor = Actor();
  // With a duration of 0 and repeat set, this timer fires in every frame it lives through, so the
  // missing event after the component is removed means the timer was dropped first.
  StartTimer(actor, 1, 0.0, true);
  Frame(0.125f);
  EXPECT_EQ(TakeEvents().size(), 1u);
  // The entity itself still exists. What keeps a timer alive is the component on its actor, not
  // merely an actor entity that exists.
  Presentation().RemoveComponent<ActorComponent>(actor);
  Frame(0.125f);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_TRUE(RunningTimers().empty());
}

// --- Cleanup

TEST_F(ActorWorldFixture, AMarkedActorLosesItsRendererInstanceOnceFromTheManagerOfItsKindAndItsEntityInTheSameFrame) {
  struct Case {
    Data::ActorResourceType Type;
    Anim::RecordingManager* Manager;  // null: no manager is called
  };
  std::vector<Case> cases = {{Data::ActorResourceType::GpuAnimation, &Gpu},  {Data::ActorResourceType::BeamAnimation, &Beam},
                             {Data::ActorResourceType::ParticleAnimation, &Particle},
                             {Data::ActorResourceType::PropModel, &PropModel}, {Data::ActorResourceType::Sprite, &Sprite},
                             {Data::ActorResourceType::None, nullptr},          {Data::ActorResourceType::Sound, nullptr}};
  const Anim::Vector3 one{1.0f, 1.0f, 1.0f};
  const Anim::Quaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    // A unit in every manager, so a removal from the wrong one would show.
    const std::vector<std::int32_t> units = {Gpu.SpawnNewUnit(0, 0, {}, identity, one, false, one),
                                             Beam.SpawnNewUnit(0, 0, {}, identity, one),
                                             Particle.SpawnNewUnit(0, 0, {}, identity, one),
                                             PropModel.SpawnNewUnit(0, 0, {}, identity, one, false, one),
                                             Sprite.SpawnNewUnit(0, 0, {}, identity, one, false, one, false, false, false, false, 0)};
    // Drops the calls logged by the spawning above, so that what is left to compare is the work of
    // the cleanup.
    Managers.ClearCalls();
    std::int32_t instance = 0;
    // The ids are matched by position, so the spawns above must stay in the order of
    // Managers.All(). For the kinds without a manager nothing matches and the id stays 0.
    for (std::size_t m = 0; m < Managers.All().size(); ++m) {
      if (Managers.All()[m].Manager == c.Manager) instance = units[m];
    }
    // This twin gets the same kind, state and instance id as the removed actor and differs only in
    // the mark. If it were cleaned up too, a second RemoveUnit would be logged.
    const Ecs::Entity kept = Presentation().CreateEntity(
        {Ecs::ComponentType::ReadWrite<ActorComponent>(), Ecs::ComponentType::ReadWrite<ModelActorAnimationStateComponent>()});
    const Ecs::Entity removed = Presentation().CreateEntity(
        {Ecs::ComponentType::ReadWrite<ActorComponent>(), Ecs::ComponentType::ReadWrite<ModelActorAnimationStateComponent>()});
    ActorComponent actor;
    actor.AnimationType = c.Type;
    Presentation().SetComponentData(kept, actor);
    // The mark is set only after the component has been written to the kept actor; the same local
    // is then written to the other one.
    actor.RemoveState = ActorRemoveState::Remove;
    Presentation().SetComponentData(removed, actor);
    ModelActorAnimationStateComponent state;
    state.CreateState = AnimationCreateState::Created;
    state.AnimationInstanceId = instance;
    Presentation().SetComponentData(kept, state);
    Presentation().SetComponentData(removed, state);

    Frame(0.0f);
    // The second frame would log another RemoveUnit if the removal were repeated.
    Frame(0.0f);
    for (const auto& [name, manager] : Managers.All()) {
      if (manager == c.Manager) {
        EXPECT_EQ(manager->Calls(), (std::vector<std::string>{Anim::FormatCall("RemoveUnit", instance)}));
      } else {
        // The streamed part is evaluated only when the expectation fails, that is when there is at
        // least one call, so front() is never reached on an empty list.
        EXPECT_TRUE(manager->Calls().empty()) << manager->Calls().front();
      }
    }
    EXPECT_FALSE(Presentation().Exists(removed));
    EXPECT_TRUE(Presentation().Exists(kept));
    Presentation().DestroyEntity(kept);
  }
}

TEST_F(ActorWorldFixture, AMarkedActorWhoseInstanceWasNeverCreatedIsDestroyedWithoutAnyManagerAndItsTimersGoUnfired) {
  const Ecs::Entity actor = Presentation().CreateEntity(
      {Ecs::ComponentType::ReadWrite<ActorComponent>(), Ecs::ComponentType::ReadWrite<ModelActorAnimationStateComponent>()});
  ActorComponent component;
  component.AnimationType = Data::ActorResourceType::GpuAnimation;
  component.RemoveState = ActorRemoveState::Remove;
  Presentation().SetComponentData(actor, component);
  // CreateState keeps its default while the id is set, so a cleanup that went by the id alone
  // would call the manager and fail the test.
  ModelActorAnimationStateComponent state;
  state.AnimationInstanceId = 1;  // NotCreated
  Presentation().SetComponentData(actor, state);
  StartTimer(actor, 1, 0.0, false);  // would fire in this very frame

  // One update covers the whole chain: the first barrier creates the timer, the cleanup's barrier
  // destroys the actor, and the timers then find no actor and drop the timer before its duration
  // of 0 can fire.
  Frame(0.125f);
  EXPECT_FALSE(Presentation().Exists(actor));
  EXPECT_TRUE(Gpu.Calls().empty());
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_TRUE(RunningTimers().empty());
}

}  // namespace
}  // namespace VORN::Engine::Presentation
