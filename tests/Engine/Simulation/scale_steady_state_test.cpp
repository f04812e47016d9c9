// The simulation at scale: the generated lane level with a thousand units, played as
// `vorn simulate` plays a level (both worlds, every system, the level's scripts and the
// script-built UI, whose status panel binds the level script's "hud" table), allocates nothing
// from the heap once its waves have spawned. A counting allocator (this program's own malloc
// family and operator new) counts every allocation of 100 ticks, Lua's included.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Engine/Ui/InGame/InGameUi.h"
#include "tests/CountingAllocator.h"
#include "tests/Engine/Simulation/LaneLevel.h"

namespace VORN::Engine::Simulation {
namespace {

TEST(SimulationAtScale, AThousandUnitsAllocateNothingOnceTheWavesHaveSpawned) {
  Testing::LaneLevelOptions options;
  options.Lanes = 8;
  options.CreepsPerLane = 125;
  Testing::LaneGame lane(std::string(VORN_SAMPLE_LEVELS) + "/sample", VORN_PACKAGES, options);
  lane.PlayUntilSpawned(16);
  const std::int64_t units = lane.LiveUnits();
  ASSERT_GE(units, 1000);  // the grunts, the towers and the ship
  // The status panel's bindings are refreshed every tick: their values reach the UI.
  Scripting::ScriptValue gold;
  ASSERT_TRUE(lane.ScriptUi().GetDataBindingValue("hud.gold", gold));
  EXPECT_EQ(gold.Type, Scripting::ScriptValueType::Number);

  std::int64_t allocations = 0;
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (int tick = 0; tick < 100; ++tick) lane.Tick();
    allocations = counting.Count();
  }
  EXPECT_EQ(allocations, 0) << "heap allocations in 100 ticks of " << units << " units";
  EXPECT_EQ(lane.LiveUnits(), units);  // the window is steady: nobody spawned or died
  EXPECT_TRUE(lane.ScriptUi().GetDataBindingValue("hud.wave", gold));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
