// The shared data system: what it holds, the level's random generator and the teardown.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Data/Shared/SharedDataSystem.h"
#include "platform/ecs/World.h"

namespace VORN::Engine::Simulation {
namespace {

using Data::SharedDataSystem;
using Platform::Ecs::World;

// Runs the shared data system inside small worlds to check its seeding, its shadow setting, its
// teardown and its refusal of missing data. A helper creates the system in a world and initialises
// it, first with the world and then with the level's data. Tests then draw numbers from the
// generator or look at the data they still hold themselves.
std::vector<int32_t> Draws(SharedDataSystem& system) {
  std::vector<int32_t> draws;
  for (int i = 0; i < 5; ++i) draws.push_back(system.Random->Next());
  return draws;
}

SharedDataSystem& Initialized(World& world, std::shared_ptr<SharedData> data) {
  auto& system = world.GetOrCreateSystem<SharedDataSystem>();
  system.Initialize(world);
  system.Initialize(std::move(data), reinterpret_cast<Presentation::GpuAnimationManager*>(&world), nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return system;
}

TEST(SharedDataSystem, TheLevelSeedFixesEveryDraw) {
  auto a = std::make_shared<SharedData>();
  auto b = std::make_shared<SharedData>();
  // Two separate data objects with one seed must give the same five draws, so the sequence depends
  // on the seed and not on the object or world.
  a->RandomSeed = b->RandomSeed = 99;
  auto c = std::make_shared<SharedData>();
  c->RandomSeed = 100;
  World first("first"), second("second"), third("third");
  const auto drawsA = Draws(Initialized(first, a));
  EXPECT_EQ(drawsA, Draws(Initialized(second, b)));
  EXPECT_NE(drawsA, Draws(Initialized(third, c)));
}

TEST(SharedDataSystem, TheShadowModeFollowsTheGraphicsSettings) {
  std::vector<bool> seen;
  // The hook is static and outlives the worlds. It captures the local `seen`, so it has to be
  // cleared before this test returns.
  SharedDataSystem::SetShadowMode([&seen](Presentation::GpuAnimationManager&, bool simple) { seen.push_back(simple); });
  vorn::engine::proto::DataFile data;
  data.mutable_graphics_settings()->set_use_simple_shadows(true);
  auto withSettings = std::make_shared<SharedData>();
  withSettings->GraphicsSettings = &data.graphics_settings();
  World first("first"), second("second");
  // Data without graphics settings counts as simple shadows off, which gives the first `false`.
  Initialized(first, std::make_shared<SharedData>());
  Initialized(second, withSettings);
  SharedDataSystem::SetShadowMode(nullptr);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(SharedDataSystem, TeardownDropsTheReferencesAndTheHostCallbacks) {
  auto data = std::make_shared<SharedData>();
  data->CommitMapSaveData = [] {};
  data->ShowAds = [](std::function<void(bool)>, bool) {};
  const auto units = data->UnitTypeData;
  World world("level");
  SharedDataSystem& system = Initialized(world, data);
  EXPECT_EQ(system.SharedData, data);
  // Disposing frees the system, so `system` must not be used after this line; the checks go
  // through `data`.
  world.Dispose();
  // (The system is freed with the world; the data it held is what the host still has.)
  EXPECT_FALSE(data->CommitMapSaveData);
  EXPECT_FALSE(data->ShowAds);
  EXPECT_EQ(data->UnitTypeData, units);
}

TEST(SharedDataSystem, InitializingWithoutDataIsRefused) {
  World world("level");
  auto& system = world.GetOrCreateSystem<SharedDataSystem>();
  EXPECT_THROW(system.Initialize(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr),
               std::invalid_argument);
  // The refusal comes before the generator is created, so a failed call leaves it unset.
  EXPECT_FALSE(system.Random.has_value());
}

}  // namespace
}  // namespace VORN::Engine::Simulation
