// The level host's actor presentation: a game drawn on a frame loop gets the actor dispatch
// installed with its peers and renderers, a headless one none; the trace covers exactly the
// frames asked for and leaves the game as a headless one plays it; cleaning the world up takes the dispatch out before the worlds go;
// the check around the presentation update catches an actor that writes the simulation; and the
// debug view's choice of the units it rings as attacking or casting.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Host/ActorPresentation.h"
#include "Engine/Host/LevelDebugView.h"
#include "Engine/Presentation/Actors/ActorCleanupSystem.h"
#include "Engine/Presentation/Actors/ActorTimerSystem.h"
#include "Engine/Presentation/Actors/ModelActorAnimationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Presentation/ActorTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Testing::FramePlay;
using Testing::PumpLoad;
using Testing::SampleSource;

// Fixture that puts the bundled sample in the host's static level source before each test and
// resets it afterwards, so that a host built by a later test in the same process does not pick it
// up. Each test also gets its own data folder and log capture, which live as long as the fixture
// object.
class ActorPresentationHost : public ::testing::Test {
 protected:
  void SetUp() override { VORNPlayer::OverridingLevelSource = SampleSource(); }
  void TearDown() override { VORNPlayer::OverridingLevelSource.reset(); }
  Platform::ScopedDataFolder m_folder;
  Testing::CapturedLog m_log;
};

TEST_F(ActorPresentationHost, ADrawnGameHasTheDispatchInstalledWithItsPeersAndAHeadlessOneHasNone) {
  {
    // The inner block ends this headless host before the drawn one below is created. Both read the
    // same static level source.
    VORNPlayer host;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    EXPECT_EQ(host.Actors(), nullptr);
    // The actor system exists in a headless game too; only its event handler is left null.
    EXPECT_EQ(host.Game()->World().GetExistingPresentationSystem<Simulation::ActorSystem>()->EventHandler(), nullptr);
  }
  FramePlay play(60);
  play.host->Start();
  // The later checks need a game that has already run: actor controllers loaded, animators handed
  // to the renderers and the event queue drained.
  play.RunUntilTicks(50);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  ActorPresentation* actors = play.host->Actors();
  ASSERT_NE(actors, nullptr);
  Presentation::ActorDispatch* dispatch = actors->Dispatch();
  ASSERT_NE(dispatch, nullptr);
  const auto& world = play.host->Game()->World();
  auto* system = world.GetExistingPresentationSystem<Simulation::ActorSystem>();
  EXPECT_EQ(system->EventHandler(), dispatch);
  EXPECT_EQ(&dispatch->System, system);
  EXPECT_EQ(&dispatch->EntityManager, &world.PresentationWorld().EntityManager());
  EXPECT_EQ(dispatch->Interpolation,
            dynamic_cast<Presentation::InterpolationSystem*>(world.GetExistingPresentationSystem<Simulation::InterpolationSystem>()));
  // The comparison above would also hold with null on both sides, for instance when the cast fails
  // because the slot holds another type. This line rules that out, as the one after the Timers
  // comparison does.
  EXPECT_NE(dispatch->Interpolation, nullptr);
  EXPECT_EQ(dispatch->Barrier, world.GetExistingPresentationSystem<Simulation::ActorSystemBarrier>());
  // The actors' own slots hold the real systems.
  EXPECT_EQ(dispatch->Timers, dynamic_cast<Presentation::ActorTimerSystem*>(world.GetExistingPresentationSystem<Simulation::ActorTimerSystem>()));
  EXPECT_NE(dispatch->Timers, nullptr);
  EXPECT_NE(dynamic_cast<Presentation::ActorCleanupSystem*>(world.GetExistingPresentationSystem<Simulation::ActorCleanupSystem>()), nullptr);
  EXPECT_NE(dynamic_cast<Presentation::ModelActorAnimationSystem*>(world.GetExistingPresentationSystem<Simulation::ModelActorAnimationSystem>()),
            nullptr);
  // Addresses are compared here and for the renderers, because the dispatch must work on the
  // host's own objects and not on copies.
  EXPECT_EQ(dispatch->ActionServices.UsedSoundClips, &play.host->LoadedResources().UsedSoundClips);
  EXPECT_EQ(dispatch->Renderers.Gpu, &actors->Managers.Gpu);
  EXPECT_EQ(dispatch->Renderers.Sprite, &actors->Managers.Sprite);
  EXPECT_FALSE(dispatch->m_unitActorControllers.empty());  // the sample's unit actors loaded
  // The units' models reached the renderers (the recording ones know the level's model names).
  int units = 0;
  // One counter is shared by three renderers, since a unit's model may be drawn by any of them.
  // The test needs only a sum above zero.
  const auto count = [&units](ZQ_AnimationSystem::RecordingAnimator&) { ++units; };
  actors->Managers.Gpu.GetAnimators(count);
  actors->Managers.PropModel.GetAnimators(count);
  actors->Managers.Sprite.GetAnimators(count);
  EXPECT_GT(units, 0);
  EXPECT_TRUE(system->PendingEvents().empty());

  // Actors() is null after this call, so the raw pointers taken above must not be used past it.
  play.host->CleanUpWorld();
  EXPECT_EQ(play.host->Actors(), nullptr);
}

// Plays one seeded game twice, drawn with the trace on and then headless, and compares the state
// hashes at the same tick. A trace or an actor that changed the simulation would make them differ.
TEST_F(ActorPresentationHost, TheTraceCoversTheFramesAskedForOneLineEachAndTheGameIsTheSame) {
  constexpr std::int32_t Ticks = 300;
  std::vector<std::string> lines;
  std::uint64_t tracedHash = 0;
  {
    FramePlay traced(60);
    traced.host->RandomSeed = 5;
    traced.host->CallWaves = true;
    traced.host->TraceActorFrames = 400;
    // The view is copied into a string for each line, and the vector is declared outside the block
    // so that the lines outlive the traced host.
    traced.host->OnActorTrace = [&lines](std::string_view line) { lines.emplace_back(line); };
    traced.host->Start();
    traced.RunUntilTicks(Ticks);
    ASSERT_TRUE(traced.host->IsRunning()) << traced.host->LoadError;
    // The hash has to be taken here, while the traced game still exists.
    tracedHash = Simulation::StateHash(*traced.host->Game());
  }

  ASSERT_FALSE(lines.empty());
  // rfind with position 0 matches only at the start, so a result of 0 means the line begins with
  // this text.
  EXPECT_EQ(lines.front().rfind("frame 1 event UnitSpawn entity ", 0), 0u) << lines.front();
  int spawns = 0;
  for (const std::string& line : lines) {
    // For "frame 12 event ..." the first space is at 5, so number is 6 and stoi reads 12, stopping
    // at the next space.
    const std::size_t number = line.find(' ') + 1;
    const int frame = std::stoi(line.substr(number));
    EXPECT_GE(frame, 1) << line;
    EXPECT_LE(frame, 400) << line;
    if (line.find(" event UnitSpawn ") != std::string::npos) {
      ++spawns;
      EXPECT_NE(line.find(" -> SimulationEntity "), std::string::npos) << line;  // a spawn opens its scope
    }
  }
  EXPECT_GT(spawns, 1);

  // The same game headless, where no actor presentation runs.
  VORNPlayer headless;
  // Seed and wave calling must match the traced run, or the hashes would differ for reasons
  // unrelated to the actors.
  headless.RandomSeed = 5;
  headless.CallWaves = true;
  headless.Start();
  PumpLoad(headless);
  ASSERT_TRUE(headless.IsRunning()) << headless.LoadError;
  while (headless.Game()->Input().FrameCount() < Ticks) headless.StepHeadless();
  EXPECT_EQ(tracedHash, Simulation::StateHash(*headless.Game()));
}

// Runs the same update twice with the check on: first with a callback that only counts, which must
// pass, then with one that writes, which must throw.
TEST_F(ActorPresentationHost, TheWriteCheckCatchesTheActorUpdateWritingAUnitsHealth) {
  FramePlay play(60);
  play.host->CallWaves = true;
  play.host->Start();
  play.RunUntilTicks(200);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  Presentation::ActorDispatch* dispatch = play.host->Actors()->Dispatch();
  ASSERT_NE(dispatch, nullptr);
  auto& game = *play.host->Game();
  // This is the simulation world's own manager, so a write through it changes the state the check
  // guards.
  auto& simulation = game.World().SimulationWorld().EntityManager();
  const auto units = game.Actions().GetUnitComponentGroup().ToEntityArray();
  ASSERT_FALSE(units.empty());
  const auto unit = units[0];
  const auto unitComponent = simulation.GetComponentData<Simulation::Components::UnitComponent>(unit);
  auto& actors = *game.World().GetExistingPresentationSystem<Simulation::ActorSystem>();

  // A faulty actor: while the dispatch hands out the frame's events, it lowers the unit's health.
  bool faulty = false;
  // Proves that the callback ran. Without it, an update with no events would pass the first half
  // for the wrong reason.
  int dispatched = 0;
  dispatch->OnEventDispatched = [&](const Presentation::ActorDispatch::ActorEvent&, const Presentation::ActorScopeKey&) {
    ++dispatched;
    if (!faulty) return;
    // The component is read into a local copy, so the lower health reaches the simulation only
    // through SetComponentData.
    auto health = simulation.GetComponentData<Simulation::Components::UnitHealthComponent>(unit);
    health.SetCurHealth(health.CurHealth() - Common::FixedPointMath::FP::One);
    simulation.SetComponentData(unit, health);
  };
  play.host->CheckPresentationWrites = true;
  // Earlier frames may already have been counted, so the test compares against this starting
  // value.
  const std::int64_t checked = play.host->CheckedPresentationUpdates();
  // Queues an event by hand so that the next update surely has something to dispatch.
  actors.EnqueueUnitStandEvent(unit, unitComponent);
  EXPECT_NO_THROW(play.host->OnPresentationUpdate());
  EXPECT_EQ(play.host->CheckedPresentationUpdates(), checked + 1);
  EXPECT_GT(dispatched, 0);

  faulty = true;
  // Reset so that the count after the catch speaks for the faulty update alone.
  dispatched = 0;
  actors.EnqueueUnitStandEvent(unit, unitComponent);
  try {
    play.host->OnPresentationUpdate();
    ADD_FAILURE() << "the write went unnoticed";
  } catch (const std::logic_error& error) {
    // Only the fixed start of the message is compared, because the frame number after it varies.
    EXPECT_EQ(std::string(error.what()).rfind("The presentation update changed the simulation's state (frame ", 0), 0u) << error.what();
  }
  EXPECT_GT(dispatched, 0);
}

// Builds a scope by hand for each row, with a root, one child and one orphan, and sets their
// running clip keys directly, so no animator or level is needed. One matching node anywhere in the
// scope is enough to ring the unit.
TEST(LevelDebugViewActors, AUnitIsRingedWhileANodeOfItsScopePlaysAWeaponOrAbilityClip) {
  using Presentation::AnimationClipKey;
  using Type = Presentation::AnimationClipKeyDataType;
  struct Case {
    const char* what;
    AnimationClipKey root, child, orphan;
    bool ringed;
  };
  // A first value of -1 means that no clip runs. It outweighs the type: the last row keeps a
  // Weapon type with -1 and is not ringed, while the same type with 4 is.
  const AnimationClipKey none{-1, {}};
  const Case cases[] = {
      {"nothing plays", none, none, none, false},
      {"a clip of its own", {5, {Type::Other, 0}}, none, none, false},
      {"an attack clip on the root", {4, {Type::Weapon, 3}}, none, none, true},
      {"a cast clip on a child", none, {6, {Type::Ability, 2}}, none, true},
      {"an attack clip on an orphan", none, none, {4, {Type::Weapon, 3}}, true},
      {"an attack clip stopped", {-1, {Type::Weapon, 3}}, none, none, false},
  };
  const Platform::Ecs::Entity unit{5, 1}, other{6, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Simulation::ActorSystem system;
    Platform::Ecs::EntityManager manager;
    // A new dispatch for each row keeps scopes from carrying over between cases.
    Presentation::ActorDispatch dispatch(system, manager, {}, nullptr);
    auto scope = std::make_unique<Presentation::ActorScope>(Presentation::ActorScopeSource::FromUnit(unit));
    scope->Root = Presentation::Testing::MakeNode(scope.get(), nullptr, "Body", {});
    scope->Root->RunningClipKey = c.root;
    Presentation::Testing::AddChild(*scope->Root, "Weapon", {}).RunningClipKey = c.child;
    // An orphan hangs off the scope and not under Root, so a walk down from the root alone would
    // miss it.
    scope->Orphans.push_back(Presentation::Testing::MakeNode(scope.get(), nullptr, "Old", {}));
    scope->Orphans.back()->RunningClipKey = c.orphan;
    // The scope moves into the dispatch, leaving the local pointer null, so its nodes must be
    // complete before this line. The key comes from the unit, which is how the query below finds
    // it.
    dispatch.m_actorScopes.emplace(Presentation::ActorScopeKey::FromSimulationEntity(unit), std::move(scope));
    EXPECT_EQ(LevelDebugView::RunsAttackOrCast(dispatch, unit), c.ringed);
    EXPECT_FALSE(LevelDebugView::RunsAttackOrCast(dispatch, other));  // no scope
  }
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
