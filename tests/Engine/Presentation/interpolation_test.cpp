#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationMath.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Effects/PersistentEffects.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "math/FixedMathVivideExtensions.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Presentation {
namespace {

namespace Sim = Simulation;
using Common::FixedPointMath::FP;
using Sim::Components::PositionComponent;
using Sim::Components::RotationComponent;

FVector V(float x, float y, float z) { return FVector(FP(x), FP(y), FP(z)); }

// --- The presentation clock

TEST(PresentationClock, ClosesTheGapInProportionToTheRealTimeLeft) {
  PresentationClock clock{1.0f, 0.0f, 3.0f, 0.0f};
  ClockInputs in;
  in.SimulationGameTime = 1.0625f;
  in.SimulationScaledGameTime = 2.125f;
  in.VivideTime = 10.0f;
  in.NextDeltaTime = 0.0625f;
  in.Now = 10.0125f;  // the next tick is due in 0.05 s
  in.FrameDuration = 0.0167f;
  in.SpeedFactor = 2.0f;
  in.AnimationTimeScale = 1.5f;
  AdvancePresentationClock(clock, in);
  // 0.0167 * 0.0625 / 0.0667
  EXPECT_NEAR(clock.GameTime, 1.0156f, 1e-4f);
  EXPECT_NEAR(clock.ScaledDeltaTime, 0.0313f, 1e-4f);
  EXPECT_NEAR(clock.ScaledGameTime, 3.0313f, 1e-4f);
  EXPECT_EQ(clock.AnimationTimeScale, 1.5f);
}

TEST(PresentationClock, ReachesTheSimulationTimeJustAsTheNextTickIsDueAndNeverPassesIt) {
  PresentationClock clock{1.0f, 0.0f, 0.0f, 0.0f};
  ClockInputs in;
  in.SimulationGameTime = 1.0625f;
  in.VivideTime = 5.0f;
  in.NextDeltaTime = 0.0625f;
  in.FrameDuration = 0.0625f / 4.0f;
  float previous = clock.GameTime;
  for (int frame = 1; frame <= 4; ++frame) {
    in.Now = 5.0f + in.FrameDuration * static_cast<float>(frame);
    AdvancePresentationClock(clock, in);
    EXPECT_GT(clock.GameTime, previous) << frame;
    EXPECT_LE(clock.GameTime, in.SimulationGameTime) << frame;
    previous = clock.GameTime;
  }
  EXPECT_NEAR(clock.GameTime, 1.0625f, 1e-5f);
}

TEST(PresentationClock, AnOverdueTickSnapsOnceThenTheClockHolds) {
  PresentationClock clock{1.0f, 0.0f, 7.0f, 0.0f};
  ClockInputs in;
  in.SimulationGameTime = 1.0625f;
  in.SimulationScaledGameTime = 2.125f;
  in.VivideTime = 5.0f;
  in.NextDeltaTime = 0.0625f;
  in.Now = 5.0625f + 0.0167f;  // overdue by one frame
  in.FrameDuration = 0.0167f;
  in.SpeedFactor = 2.0f;
  in.AnimationTimeScale = 1.0f;
  AdvancePresentationClock(clock, in);
  EXPECT_EQ(clock.GameTime, 1.0625f);
  EXPECT_FLOAT_EQ(clock.ScaledDeltaTime, 0.0625f * 2.0f);
  EXPECT_EQ(clock.ScaledGameTime, 2.125f);
  EXPECT_EQ(clock.AnimationTimeScale, 1.0f);
  // The tick does not come (a pause): every further frame holds.
  for (int frame = 0; frame < 3; ++frame) {
    in.Now += 0.0167f;
    AdvancePresentationClock(clock, in);
    EXPECT_EQ(clock.GameTime, 1.0625f);
    EXPECT_EQ(clock.ScaledDeltaTime, 0.0f);
    EXPECT_EQ(clock.ScaledGameTime, 2.125f);
    EXPECT_EQ(clock.AnimationTimeScale, 0.0f);
  }
}

// --- The blend of two samples

TEST(InterpolationBlend, PositionIsTheUnclampedLineThroughBothSamples) {
  struct Case {
    float now;
    float expectedX;  // Position1 at x = 0, Position2 at x = 8, samples at 1 and 2 s
  };
  for (const Case& c : {Case{2.0f, 8.0f}, Case{1.5f, 4.0f}, Case{1.0f, 0.0f}, Case{0.5f, -4.0f}, Case{2.5f, 12.0f}}) {
    InterpolatedPosition p{1.0f, V(0, 1, 0), 2.0f, V(8, 1, 0), {}};
    InterpolatedRotation r{FQuaternion::identity, FQuaternion::identity, {}};
    BlendSamples(p, r, c.now);
    EXPECT_NEAR(p.Value.x.AsFloat(), c.expectedX, 1e-5f) << c.now;
    EXPECT_EQ(p.Value.y, FP::One) << c.now;
    EXPECT_EQ(r.Value, FQuaternion::identity) << c.now;  // equal samples: exactly, no normalisation
  }
  // Equal times show the newer sample.
  InterpolatedPosition same{2.0f, V(0, 0, 0), 2.0f, V(3, 0, 0), {}};
  InterpolatedRotation rotation{FQuaternion::identity, FQuaternion(FP::Zero, FP::One, FP::Zero, FP::Zero), {}};
  BlendSamples(same, rotation, 1.0f);
  EXPECT_EQ(same.Value, V(3, 0, 0));
  EXPECT_EQ(rotation.Value, rotation.Rotation2);
}

TEST(InterpolationBlend, RotationTakesTheShorterPath) {
  // Rotation2: none; Rotation1: 90 degrees about y, stored with its sign flipped (the same
  // rotation). Half way the blend must show 45 degrees about y, not the long way round.
  const float half = std::sqrt(0.5f);
  const FQuaternion quarterTurnFlipped(FP::Zero, FP(-half), FP::Zero, FP(-half));
  InterpolatedPosition p{1.0f, {}, 2.0f, {}, {}};
  InterpolatedRotation r{quarterTurnFlipped, FQuaternion::identity, {}};
  BlendSamples(p, r, 1.5f);
  const Platform::Quaternion shown = Common::FixedPointMath::FixedMathVivideExtensions::ToQuaternion(r.Value);
  const float angle = 2.0f * std::acos(std::fabs(shown.w));
  EXPECT_NEAR(angle, 3.14159265f / 4.0f, 1e-3f);
  EXPECT_GT(shown.y * shown.w, 0.0f);  // about +y
  // A clock at or after the newer sample (t <= 0) shows Rotation2 exactly; before the older one
  // the blend is clamped at Rotation1.
  BlendSamples(p, r, 2.0f);
  EXPECT_EQ(r.Value, FQuaternion::identity);
  BlendSamples(p, r, 0.0f);
  const Platform::Quaternion clamped = Common::FixedPointMath::FixedMathVivideExtensions::ToQuaternion(r.Value);
  EXPECT_NEAR(std::fabs(clamped.y), half, 1e-4f);
  EXPECT_NEAR(std::fabs(clamped.w), half, 1e-4f);
}

// --- Both systems in a game world

// A full game world whose host fills both interpolation slots, a gated clock at 16 ticks a
// second on a headless platform, and a frame timing the test sets.
struct InterpolationFixture : ::testing::Test {
  FrameTiming Timing;
  Sim::HeadlessFixedStepPlatform Platform;
  Sim::Testing::GatedProxy Proxy;
  std::unique_ptr<Sim::Bootstrap::GameWorld> World;
  Sim::InputSystem* Input = nullptr;
  InterpolationSystem* Interpolation = nullptr;

  void SetUp() override {
    Sim::HostServices services;
    services.SlotFactories = {
        Sim::Bootstrap::FillSlot<Sim::InterpolationInitializationSystem>(
            [] { return std::make_unique<InterpolationInitializationSystem>(); }),
        Sim::Bootstrap::FillSlot<Sim::InterpolationSystem>(
            [this] { return std::make_unique<InterpolationSystem>([this] { return Timing; }); })};
    World = Sim::Bootstrap::CreateAndInitializeWorld("W", services);
    Input = World->GetExistingSimulationSystem<Sim::InputSystem>();
    Input->SetPlatform(&Platform);
    Input->SetInputProxy(&Proxy);
    Interpolation = dynamic_cast<InterpolationSystem*>(World->GetExistingPresentationSystem<Sim::InterpolationSystem>());
    ASSERT_NE(Interpolation, nullptr);
  }

  Platform::Ecs::EntityManager& Simulation() { return World->SimulationWorld().EntityManager(); }
  // A simulation entity as the unit archetype has it: placed outright (Teleport 1) unless told.
  Entity Spawn(FVector at, bool placedOutright = true) {
    Entity e = Simulation().CreateEntity({Platform::Ecs::ComponentType::ReadWrite<PositionComponent>(),
                                          Platform::Ecs::ComponentType::ReadWrite<RotationComponent>(),
                                          Platform::Ecs::ComponentType::ReadWrite<Sim::InterpolationInitializationData>()});
    PositionComponent position(at);
    if (!placedOutright) position.Teleport = 0;
    Simulation().SetComponentData(e, position);
    Simulation().SetComponentData(e, RotationComponent(FQuaternion::identity));
    return e;
  }
  void MoveTo(Entity e, FVector at) {
    PositionComponent p = Simulation().GetComponentData<PositionComponent>(e);
    p.Value = at;  // as movement does: the flag stays as it is
    Simulation().SetComponentData(e, p);
  }
  // One rendered frame with a fixed step that admits a tick.
  void Tick() {
    Proxy.Open = true;
    Platform.Advance();
    World->GetSimulationSystemGroup().Update();
    Proxy.Open = false;
  }
  // One rendered frame's presentation at real time `now`.
  void Frame(float now, float duration = 0.0125f) {
    Timing = {now, duration};
    World->GetPresentationSystemGroup().Update();
  }
  // Rendered frames at even steps of real time from the last tick until the next one is due.
  void FramesUntilDue(int frames = 4) {
    const float tickTime = Input->VivideTime();
    const float step = Input->NextDeltaTime() / static_cast<float>(frames);
    for (int i = 1; i <= frames; ++i) Frame(tickTime + step * static_cast<float>(i), step);
  }
  InterpolatedPosition PositionOf(Entity e) {
    Entity twin = Interpolation->SimulationEntityToInterpolated().at(e);
    return World->PresentationWorld().EntityManager().GetComponentData<InterpolatedPosition>(twin);
  }
  std::int32_t TwinCount() {
    return World->PresentationWorld()
        .EntityManager()
        .CreateEntityQuery({Platform::Ecs::ComponentType::ReadOnly<InterpolatedEntity>()})
        .CalculateEntityCount();
  }
};

TEST_F(InterpolationFixture, NothingHappensBeforeTheFirstTick) {
  Spawn(V(5, 0, 5));
  for (int i = 0; i < 3; ++i) {
    Platform.Advance();
    World->GetSimulationSystemGroup().Update();  // the gate is shut: no tick
    Frame(0.02f * static_cast<float>(i + 1));
  }
  EXPECT_EQ(Input->FrameCount(), 0);
  EXPECT_EQ(TwinCount(), 0);
  EXPECT_TRUE(Interpolation->SimulationEntityToInterpolated().empty());
  EXPECT_EQ(Interpolation->GameTime(), 0.0f);
  EXPECT_EQ(Interpolation->ScaledDeltaTime(), 0.0f);
  EXPECT_EQ(Interpolation->ScaledGameTime(), 0.0f);
  EXPECT_EQ(Interpolation->AnimationTimeScale(), 0.0f);
}

TEST_F(InterpolationFixture, ASpawnedUnitIsDrawnBetweenItsSpawnAndItsMovedPositionNeverAtTheOrigin) {
  for (int i = 0; i < 2; ++i) {  // the game has run a while: the previous tick's time is above zero
    Tick();
    FramesUntilDue();
  }
  const FVector spawn = V(10, 0, 10);
  const FVector moved = V(11, 0, 10);
  const Entity unit = Spawn(spawn);
  Tick();               // the snapshot sees the spawn position...
  MoveTo(unit, moved);  // ...and movement later in the same tick moves the unit on
  const float tickTime = Input->VivideTime();
  const float step = Input->NextDeltaTime() / 4.0f;
  for (int frame = 1; frame <= 4; ++frame) {
    Frame(tickTime + step * static_cast<float>(frame), step);
    const FVector shown = PositionOf(unit).Value;
    EXPECT_GE(shown.x, spawn.x) << frame;
    EXPECT_LE(shown.x, moved.x) << frame;
    EXPECT_EQ(shown.z, spawn.z) << frame;
  }
  EXPECT_EQ(PositionOf(unit).Value, moved);  // the clock reached the tick's time as the next one fell due
  EXPECT_TRUE(Simulation().GetComponentData<Sim::InterpolationInitializationData>(unit).Initialized);
}

TEST_F(InterpolationFixture, APersistentEffectGetsATwinLikeAUnit) {
  Tick();
  const Entity effect =
      Simulation().CreateEntity(World->GetExistingSimulationSystem<Sim::EffectSystem>()->PersistentEffectArchetype());
  Simulation().SetComponentData(effect, PositionComponent(V(3, 0, 4)));
  Tick();
  FramesUntilDue();
  ASSERT_TRUE(Interpolation->SimulationEntityToInterpolated().contains(effect));
  EXPECT_EQ(PositionOf(effect).Value, V(3, 0, 4));
  EXPECT_TRUE(Simulation().GetComponentData<Sim::InterpolationInitializationData>(effect).Initialized);
}

TEST_F(InterpolationFixture, WhilePausedTheClockHoldsAndTwinsShowTheirNewerSample) {
  const Entity unit = Spawn(V(1, 0, 1), false);
  Tick();
  FramesUntilDue();
  Tick();
  FramesUntilDue();
  MoveTo(unit, V(2, 0, 1));
  Tick();
  const float due = Input->VivideTime() + Input->NextDeltaTime();
  // No more ticks: the frames run on past the due time.
  for (int frame = 1; frame <= 5; ++frame) {
    Frame(due + 0.01f * static_cast<float>(frame));
    EXPECT_EQ(Interpolation->GameTime(), Input->GameTime().AsFloat()) << frame;
    if (frame > 1) {
      EXPECT_EQ(Interpolation->ScaledDeltaTime(), 0.0f) << frame;
      EXPECT_EQ(Interpolation->AnimationTimeScale(), 0.0f) << frame;
    }
    const InterpolatedPosition p = PositionOf(unit);
    EXPECT_EQ(p.Value, p.Position2) << frame;
    EXPECT_EQ(p.Value, V(2, 0, 1)) << frame;
  }
}

TEST_F(InterpolationFixture, ADestroyedEntityLosesItsTwinInTheNextFrameAndAReusedIndexGetsANewOne) {
  const Entity first = Spawn(V(1, 0, 1));
  const Entity second = Spawn(V(2, 0, 2));
  Tick();
  Frame(Input->VivideTime());
  ASSERT_EQ(TwinCount(), 2);
  const Entity oldTwin = Interpolation->SimulationEntityToInterpolated().at(first);

  Simulation().DestroyEntity(first);
  Frame(Input->VivideTime() + 0.01f);
  EXPECT_EQ(TwinCount(), 1);
  EXPECT_FALSE(Interpolation->SimulationEntityToInterpolated().contains(first));
  EXPECT_FALSE(World->PresentationWorld().EntityManager().Exists(oldTwin));
  EXPECT_TRUE(Interpolation->SimulationEntityToInterpolated().contains(second));

  const Entity reused = Spawn(V(3, 0, 3));
  ASSERT_EQ(reused.Index, first.Index);
  ASSERT_NE(reused, first);
  Tick();
  Frame(Input->VivideTime());
  EXPECT_EQ(TwinCount(), 2);
  ASSERT_TRUE(Interpolation->SimulationEntityToInterpolated().contains(reused));
  EXPECT_EQ(PositionOf(reused).Value, V(3, 0, 3));
}

// TwinOf answers from its table by index; a reused index whose old twin is still there (the
// entity destroyed and its index taken again within one tick) must still be found, through the
// map, and the table must not answer for the old version once its twin is gone.
TEST_F(InterpolationFixture, TwinOfAnswersAsTheMapDoesThroughAnIndexReusedWithinOneTick) {
  const auto expectAsTheMap = [this](std::initializer_list<Entity> entities, const char* step) {
    const auto& twins = Interpolation->SimulationEntityToInterpolated();
    for (const Entity e : entities) {
      const auto found = twins.find(e);
      EXPECT_EQ(Interpolation->TwinOf(e), found == twins.end() ? Entity{} : found->second) << step << " " << e.ToString();
    }
  };
  const Entity first = Spawn(V(1, 0, 1));
  const Entity second = Spawn(V(2, 0, 2));
  Tick();
  Frame(Input->VivideTime());
  ASSERT_EQ(TwinCount(), 2);
  EXPECT_FALSE(Interpolation->TwinOf(first).IsNull());
  expectAsTheMap({first, second, Entity{}, Entity{first.Index, first.Version + 1}, Entity{1 << 24, 1}}, "two units");

  // Destroyed and reused before the tick: the snapshot names the new version while the old
  // version's twin is still in the map.
  Simulation().DestroyEntity(first);
  const Entity reused = Spawn(V(3, 0, 3));
  ASSERT_EQ(reused.Index, first.Index);
  ASSERT_NE(reused, first);
  Tick();
  Frame(Input->VivideTime());
  EXPECT_EQ(TwinCount(), 2);
  EXPECT_FALSE(Interpolation->TwinOf(reused).IsNull());
  EXPECT_TRUE(Interpolation->TwinOf(first).IsNull());
  EXPECT_EQ(PositionOf(reused).Value, V(3, 0, 3));
  expectAsTheMap({first, reused, second}, "reused within a tick");

  // The reused entity goes too, then its index is taken once more, across frames this time.
  Simulation().DestroyEntity(reused);
  Frame(Input->VivideTime() + 0.01f);
  expectAsTheMap({first, reused, second}, "reused one gone");
  EXPECT_TRUE(Interpolation->TwinOf(reused).IsNull());
  const Entity again = Spawn(V(4, 0, 4));
  ASSERT_EQ(again.Index, first.Index);
  Tick();
  Frame(Input->VivideTime());
  EXPECT_EQ(TwinCount(), 2);
  EXPECT_FALSE(Interpolation->TwinOf(again).IsNull());
  expectAsTheMap({first, reused, again, second}, "reused across frames");
}

// --- Slot registration

std::vector<Platform::Ecs::ComponentSystemBase*> Members(Platform::Ecs::ComponentSystemBase* group) {
  const auto& systems = static_cast<Platform::Ecs::ComponentSystemGroup*>(group)->Systems();
  return {systems.begin(), systems.end()};
}

TEST(InterpolationSlots, AHostThatFillsASlotGetsItsSystemInTheSlotsPlaceAndNoHostChangesNothing) {
  Sim::HostServices filled;
  filled.SlotFactories = {Sim::Bootstrap::FillSlot<Sim::InterpolationInitializationSystem>(
                              [] { return std::make_unique<InterpolationInitializationSystem>(); }),
                          Sim::Bootstrap::FillSlot<Sim::InterpolationSystem>([] { return std::make_unique<InterpolationSystem>(); })};
  const auto hosted = Sim::Bootstrap::CreateAndInitializeWorld("W", filled);
  const auto plain = Sim::Bootstrap::CreateAndInitializeWorld("W", Sim::HostServices{});

  auto names = [](const std::vector<Platform::Ecs::ComponentSystemBase*>& list) {
    std::vector<std::string> out;
    for (auto* system : list) out.push_back(Common::ReadableTypeName(std::type_index(typeid(*system))));
    return out;
  };
  const auto hostedSimulation = Members(hosted->GetExistingSimulationSystem<Sim::Bootstrap::SimulationGroup>());
  const auto plainSimulation = Members(plain->GetExistingSimulationSystem<Sim::Bootstrap::SimulationGroup>());
  const auto hostedLocal = Members(hosted->GetExistingPresentationSystem<Sim::Bootstrap::LocalPlayerGroup>());
  const auto plainLocal = Members(plain->GetExistingPresentationSystem<Sim::Bootstrap::LocalPlayerGroup>());
  EXPECT_EQ(names(hostedSimulation), names(plainSimulation));
  EXPECT_EQ(names(hostedLocal), names(plainLocal));

  // The hosted world: the real systems, found under their slots, at the slots' places.
  auto* snapshot = hosted->GetExistingSimulationSystem<Sim::InterpolationInitializationSystem>();
  auto* twins = hosted->GetExistingPresentationSystem<Sim::InterpolationSystem>();
  EXPECT_NE(dynamic_cast<InterpolationInitializationSystem*>(snapshot), nullptr);
  EXPECT_NE(dynamic_cast<InterpolationSystem*>(twins), nullptr);
  EXPECT_EQ(hostedSimulation.at(14), snapshot);
  EXPECT_EQ(hostedLocal.at(0), twins);

  // The plain world keeps the placeholders.
  EXPECT_EQ(dynamic_cast<InterpolationInitializationSystem*>(plain->GetExistingSimulationSystem<Sim::InterpolationInitializationSystem>()),
            nullptr);
  EXPECT_EQ(dynamic_cast<InterpolationSystem*>(plain->GetExistingPresentationSystem<Sim::InterpolationSystem>()), nullptr);
  EXPECT_EQ(plainSimulation.at(14), plain->GetExistingSimulationSystem<Sim::InterpolationInitializationSystem>());

  // The simple world fills the same slots.
  const auto simple = Sim::Bootstrap::CreateAndInitializeSimpleWorld("W", filled);
  EXPECT_NE(dynamic_cast<InterpolationSystem*>(simple->GetExistingPresentationSystem<Sim::InterpolationSystem>()), nullptr);
  EXPECT_NE(dynamic_cast<InterpolationInitializationSystem*>(simple->GetExistingSimulationSystem<Sim::InterpolationInitializationSystem>()),
            nullptr);
}

}  // namespace
}  // namespace VORN::Engine::Presentation
