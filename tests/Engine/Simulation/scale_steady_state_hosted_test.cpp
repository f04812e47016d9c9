// The simulation at scale, hosted: the generated lane level with a thousand units played by the
// level host as `vorn simulate` plays it allocates nothing from the heap once its waves have
// spawned (scale_steady_state_test.cpp plays it without the host). A counting allocator (this
// program's own malloc family and operator new) counts every allocation of 100 ticks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "tests/CountingAllocator.h"
#include "tests/Engine/Simulation/HostedLaneGame.h"

namespace VORN::Engine::Simulation {
namespace {

// The same level folder played by the level host as `vorn simulate` plays it (the tile map, the
// weather, the props scene and the host's own step around every tick).
TEST(SimulationAtScale, TheHostedGameAllocatesNothingPerTickOnceTheWavesHaveSpawned) {
  Testing::LaneLevelOptions options;
  options.Lanes = 8;
  options.CreepsPerLane = 125;
  Testing::HostedLaneGame lane(std::string(VORN_SAMPLE_LEVELS) + "/sample", VORN_PACKAGES, options);
  lane.PlayUntilSpawned(16);
  const std::int64_t units = lane.LiveUnits();
  ASSERT_GE(units, 1000);
  Ui::InGameUi* ui = Scripting::ScriptingSystem::ScriptingApi::m_inGameUi;
  ASSERT_NE(ui, nullptr);
  Scripting::ScriptValue gold;
  ASSERT_TRUE(ui->GetDataBindingValue("hud.gold", gold));

  std::int64_t allocations = 0;
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (int tick = 0; tick < 100; ++tick) lane.Tick();
    allocations = counting.Count();
  }
  EXPECT_EQ(allocations, 0) << "heap allocations in 100 hosted ticks of " << units << " units";
  EXPECT_EQ(lane.LiveUnits(), units);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
