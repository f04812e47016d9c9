/*
 * Checks which systems the bootstrap puts into a game world, in what order, and when they run. The
 * helpers turn a system group into a list of type names, so that a changed order shows up as a
 * readable difference. Separate tests cover the full world with and without checkpoints, the
 * smaller simple world, the gating of updates by input, and repeated disposal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Simulation/World/SystemSlots.h"
#include "math/Utilities/TypeName.h"
#include "platform/build/Build.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Bootstrap::GameWorld;

// Dereferencing the pointer makes typeid report the system's actual class and not the base type
// that the list stores.
std::vector<std::string> Names(const Bootstrap::SystemList& list) {
  std::vector<std::string> names;
  for (auto* system : list) names.push_back(Common::ReadableTypeName(typeid(*system)));
  return names;
}

// Reads the simulation group through the world, so the world must already have been initialised
// with that group.
std::vector<std::string> GroupNames(Platform::Ecs::World& world) {
  auto* group = world.GetExistingSystem<Bootstrap::SimulationGroup>();
  return Names(Bootstrap::SystemList(group->Systems().begin(), group->Systems().end()));
}

// The order is part of the expectation: the names are compared position by position, so a system
// that is added or moved in the bootstrap needs the same change here.
const std::vector<std::string> kSimulationOrder = {
    "SharedDataSystem",  "InputSystem",        "SpawnSystem",         "WeaponSystem",
    "AbilitySystem",     "EffectSystem",       "EffectSystemBarrier", "HitSystem",
    "PassiveBehaviorSystem", "TimerSystem",    "RegionSystem",        "ActionSystem",
    "ActionSystemBarrier", "UpgradeSystem",    "InterpolationInitializationSystem", "BehaviorSystem",
    "BehaviorSystemBarrier", "RegenerationSystem", "PathfindingSystem", "MoveSystem",
    "TurningSystem",     "MoverSystem",        "GridPartitionSystem", "MiniMapSystem",
    "TagSystem",         "TowerBuildLimitSystem", "EndGameSystem"};

TEST(WorldBootstrap, SimulationGroupHoldsTheFixedOrderWithCheckpointsOnlyWhenSwitchedOn) {
  {
    GameWorld world("VORN Player");
    EXPECT_EQ(world.SimulationWorld().Name(), "VORN Player Simulation");
    EXPECT_EQ(world.PresentationWorld().Name(), "VORN Player Presentation");
  }
  auto plain = Bootstrap::CreateAndInitializeWorld("VORN Player", HostServices{});
  EXPECT_EQ(GroupNames(plain->SimulationWorld()), kSimulationOrder);

  // A global switch that matters while the world is being created. It goes back to false right
  // after, so that later tests get worlds without checkpoints.
  Platform::Build::EnableDebugDeterministicLog = true;
  auto checked = Bootstrap::CreateAndInitializeWorld("VORN Player", HostServices{});
  Platform::Build::EnableDebugDeterministicLog = false;
  std::vector<std::string> expected = kSimulationOrder;
  // ActionSystem sits at index 11, so this lands just before it. That shifts ActionSystem to 12
  // and its barrier to 13, which is why the second checkpoint goes in at 14, directly behind the
  // barrier. The 27 fixed names become 29.
  expected.insert(expected.begin() + 11, "BeforeActionCheckPointSystem");
  expected.insert(expected.begin() + 14, "AfterActionCheckPointSystem");
  EXPECT_EQ(GroupNames(checked->SimulationWorld()), expected);
  EXPECT_EQ(expected.size(), 29u);
}

TEST(WorldBootstrap, PresentationGroupsAndTheSimpleWorld) {
  auto world = Bootstrap::CreateAndInitializeWorld("W", HostServices{});
  const auto& root = world->GetPresentationSystemGroup().Systems();
  ASSERT_EQ(root.size(), 2u);
  // The root lists its children as plain systems, so the cast is needed to reach the systems
  // inside the first group.
  EXPECT_EQ(Names(Bootstrap::SystemList(static_cast<Platform::Ecs::ComponentSystemGroup*>(root[0])->Systems().begin(),
                                        static_cast<Platform::Ecs::ComponentSystemGroup*>(root[0])->Systems().end())),
            (std::vector<std::string>{"InterpolationSystem", "SelectedSystem", "SelectTargetSystem", "TargetingSystem",
                                      "PreSelectionSystem", "LocalInputSystem", "KeyboardInputSystem", "PerformanceTrackingSystem"}));
  // A count of 1 in each world shows that creation has already run the load step, and has not run
  // it twice.
  EXPECT_EQ(world->GetExistingSimulationSystem<TagSystem>()->LoadCount(), 1);
  EXPECT_EQ(world->GetExistingPresentationSystem<ActorSystem>()->LoadCount(), 1);

  auto simple = Bootstrap::CreateAndInitializeSimpleWorld("W", HostServices{});
  EXPECT_EQ(GroupNames(simple->SimulationWorld()),
            (std::vector<std::string>{"SharedDataSystem", "InputSystem", "ActionSystem", "ActionSystemBarrier",
                                      "InterpolationInitializationSystem", "GridPartitionSystem"}));
  // A system left out of the simple world is reported as null, so callers that share code between
  // both worlds have to check for it.
  EXPECT_EQ(simple->GetExistingSimulationSystem<TagSystem>(), nullptr);
  EXPECT_EQ(simple->GetExistingPresentationSystem<ActorSystem>()->LoadCount(), 1);
}

TEST(WorldBootstrap, DeterministicSystemsUpdateOnlyOnAnAdmittedTick) {
  auto world = Bootstrap::CreateAndInitializeWorld("W", HostServices{});
  HeadlessFixedStepPlatform host;
  // Starts closed, so the three updates below pass through the group without a tick being
  // admitted.
  Testing::GatedProxy proxy;
  auto& input = *world->GetExistingSimulationSystem<InputSystem>();
  input.SetPlatform(&host);
  input.SetInputProxy(&proxy);
  auto& spawn = *world->GetExistingSimulationSystem<SpawnSystem>();
  auto& weapons = *world->GetExistingSimulationSystem<WeaponSystem>();
  auto& endGame = *world->GetExistingSimulationSystem<EndGameSystem>();

  for (int i = 0; i < 3; ++i) {
    host.Advance();
    world->GetSimulationSystemGroup().Update();
  }
  // The host advanced three times, yet neither the frame count nor the systems moved: the proxy's
  // consent decides, not the passing of time.
  EXPECT_EQ(input.FrameCount(), 0);
  EXPECT_EQ(spawn.UpdateCount(), 0);
  EXPECT_EQ(weapons.UpdateCount(), 0);
  EXPECT_EQ(endGame.UpdateCount(), 0);

  proxy.Open = true;
  host.Advance();
  world->GetSimulationSystemGroup().Update();
  // A second fixed step in the same rendered frame admits nothing.
  world->GetSimulationSystemGroup().Update();
  // Two group updates followed a single Advance, so one tick is admitted and each of the checked
  // systems runs exactly once.
  EXPECT_EQ(input.FrameCount(), 1);
  EXPECT_EQ(spawn.UpdateCount(), 1);
  EXPECT_EQ(weapons.UpdateCount(), 1);
  EXPECT_EQ(endGame.UpdateCount(), 1);
}

TEST(WorldBootstrap, DisposeRunsTheCleanUpOnceAndTheWorldCanBeDroppedAfter) {
  auto world = Bootstrap::CreateAndInitializeWorld("W", HostServices{});
  world->Dispose();
  // The second call must find nothing left to do. The world's destructor then runs at the end of
  // the test on an already disposed world and has to cope with that as well.
  world->Dispose();
  EXPECT_FALSE(world->SimulationWorld().IsCreated());
  EXPECT_FALSE(world->PresentationWorld().IsCreated());
}

}  // namespace
}  // namespace VORN::Engine::Simulation
