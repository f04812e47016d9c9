// The shared data system: what it holds, the level's random generator and the teardown.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/World.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Simulation {
namespace {

using Platform::Ecs::World;

// Takes five values from the system's own generator, so it advances shared state: a second call on
// the same system returns the next five values, not the same ones. Runs are comparable only
// between systems that have drawn equally often.
std::vector<int32_t> Draws(SharedDataSystem& system) {
  std::vector<int32_t> draws;
  for (int i = 0; i < 5; ++i) draws.push_back(system.Random().Next());
  return draws;
}

// The world owns the returned system, so the reference is usable only until that world is
// disposed. The local services object ends with this call, leaving the system and the caller as
// the possible holders of the data.
SharedDataSystem& Initialized(World& world, std::shared_ptr<SharedData> data, std::int32_t seed = 0) {
  auto& system = world.GetOrCreateSystem<SharedDataSystem>();
  HostServices services;
  services.SharedData = std::move(data);
  services.RandomSeed = seed;
  // Any address stands for the manager: the shadow mode only passes it on.
  services.GpuAnimationManager = reinterpret_cast<Presentation::GpuAnimationManager*>(&world);
  system.Initialize(services);
  return system;
}

TEST(SharedDataSystem, TheSeedFixesEveryDrawAndPeekingDrawsNothing) {
  World first("first"), second("second"), third("third");
  SharedDataSystem& a = Initialized(first, std::make_shared<SharedData>(), 99);
  // Copies the generator out of the pointer before any draw. Keeping only the pointer would follow
  // the live state, and the comparison at the end would then look at the sixth value instead of
  // the first.
  const Common::FixedPointMath::FRandom peeked = *a.PeekRandom();
  const auto drawsA = Draws(a);
  EXPECT_EQ(drawsA, Draws(Initialized(second, std::make_shared<SharedData>(), 99)));
  EXPECT_NE(drawsA, Draws(Initialized(third, std::make_shared<SharedData>(), 100)));
  Common::FixedPointMath::FRandom copy = peeked;
  EXPECT_EQ(copy.Next(), drawsA.front());
}

TEST(SharedDataSystem, TheShadowModeFollowsTheGraphicsSettings) {
  std::vector<bool> seen;
  // The callback is static, shared by every system in the process, and captures a local vector by
  // reference. It therefore has to be reset before this test returns.
  SharedDataSystem::SetShadowMode([&seen](Presentation::GpuAnimationManager&, bool simple) { seen.push_back(simple); });
  vorn::engine::proto::DataFile data;
  data.mutable_graphics_settings()->set_use_simple_shadows(true);
  auto withSettings = std::make_shared<SharedData>();
  withSettings->GraphicsSettings = &data.graphics_settings();
  World first("first"), second("second"), third("third");
  Initialized(first, std::make_shared<SharedData>());
  Initialized(second, withSettings);
  // Without the manager (a headless game) nothing is set.
  HostServices headless;
  // These settings ask for simple shadows, so a call made without a manager would add a third
  // entry to the recorded list.
  headless.SharedData = withSettings;
  third.GetOrCreateSystem<SharedDataSystem>().Initialize(headless);
  SharedDataSystem::SetShadowMode(nullptr);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

// Teardown empties the callbacks inside the shared object itself, which the host sees through its
// own pointer, while the data tables stay in place.
TEST(SharedDataSystem, TeardownDropsTheReferencesAndTheHostCallbacks) {
  auto data = std::make_shared<SharedData>();
  data->CommitMapSaveData = [] {};
  data->ShowAds = [](std::function<void(bool)>, bool) {};
  const auto units = data->UnitTypeData;
  World world("level");
  SharedDataSystem& system = Initialized(world, data);
  EXPECT_EQ(system.SharedData(), data);
  world.Dispose();
  // (The system is freed with the world; the data it held is what the host still has.)
  EXPECT_FALSE(data->CommitMapSaveData);
  EXPECT_FALSE(data->ShowAds);
  EXPECT_EQ(data->UnitTypeData, units);
  // Initialized moved its copy into the services, which are gone, and the system released its own,
  // so one owner remains: this test.
  EXPECT_EQ(data.use_count(), 1);
}

// Before Initialize there is no generator: drawing throws, while peeking answers null and so can
// be used to ask whether one exists.
TEST(SharedDataSystem, TheStreamIsRefusedBeforeInitialize) {
  World world("level");
  auto& system = world.GetOrCreateSystem<SharedDataSystem>();
  EXPECT_THROW(system.Random(), std::logic_error);
  EXPECT_EQ(system.PeekRandom(), nullptr);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
