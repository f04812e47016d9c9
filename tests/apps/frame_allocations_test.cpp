// A drawn frame of a large game allocates nothing once warm: the generated lane level of 2,000
// creeps played in-process as `vorn play --speed 4 --call-waves` plays it (the level view, its
// HUD with a health bar over every damaged creep, the weather scene, the drawing managers and
// the stand-alone game controller, on the recording backend), every wave spawned and the towers
// firing, then a run of frames (each with its tick) counted by the counting allocator, which
// sees malloc, realloc and operator new from every thread, Lua's allocator included.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "tests/CountingAllocator.h"
#include "tests/apps/SampleViewTesting.h"
#include "tools/lanes/LaneLevelWriter.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;
namespace Sim = Engine::Simulation;

// The lane level written into a folder of its own, removed at the end.
struct LaneFolder {
  explicit LaneFolder(const Tools::LaneLevelOptions& options)
      : Root(fs::temp_directory_path() / ("vorn-frame-allocations-" + std::to_string(::getpid()))) {
    fs::remove_all(Root);
    Level = Tools::WriteLaneLevelWithPackages(VORN_SAMPLE_LEVEL, VORN_PACKAGES, Root, "lanes", options);
  }
  ~LaneFolder() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
  LaneFolder(const LaneFolder&) = delete;
  LaneFolder& operator=(const LaneFolder&) = delete;

  fs::path Root;
  fs::path Level;
};

// Live creeps and towers (missiles come and go).
std::int64_t LiveUnits(Sim::HeadlessGame& game) {
  auto& manager = game.World().SimulationWorld().EntityManager();
  std::int64_t live = 0;
  for (const auto e : game.Actions().GetUnitComponentGroup().ToEntityArray()) {
    const bool missile = manager.GetComponentData<Sim::Components::UnitComponent>(e).UnitType() ==
                         ::vorn::engine::proto::UnitComponent_UnitType_MISSILE;
    if (!missile && manager.GetComponentData<Sim::Components::UnitStatsComponent>(e).Alive()) ++live;
  }
  return live;
}

TEST(FrameAllocations, AFrameAtTwoThousandUnitsAllocatesNothingOnceWarm) {
  Tools::LaneLevelOptions options;
  options.Lanes = 16;
  options.CreepsPerLane = 125;
  const LaneFolder lanes(options);
  SampleView play({1280, 720}, lanes.Level.string(), true, false, false, 4.0f, (lanes.Root / "Packages").string());
  for (int i = 0; i < 3000 && !play.host->LoadFailed() && !play.host->IsRunning(); ++i) play.Frames(1);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  // The game's own frames are counted: the builds that check each presentation update against
  // the simulation's state hashes (debug and sanitizer builds) allocate for that check.
  play.host->CheckPresentationWrites = false;
  // Every creep out (one tick a frame), then a second of frames for the last ones' bars and
  // actors to come up.
  for (int i = 0; i < 1200 && play.Game().Spawn().Status != Sim::SpawnStatus::Finished; ++i) play.Frames(1);
  ASSERT_EQ(play.Game().Spawn().Status, Sim::SpawnStatus::Finished);
  play.Frames(60);
  const std::int64_t units = LiveUnits(play.Game());
  ASSERT_GE(units, 2000);
  const std::int64_t ticksBefore = play.Game().Input().FrameCount();

  // Frames before the first creeps reach their lanes' ends (about 260 frames on), whose
  // arrivals run the level's script and change the HUD's texts.
  constexpr int kFrames = 150;
  std::int64_t allocations = 0;
  {
    const AllocationCount::Scope counting;
    play.Frames(kFrames);
    allocations = counting.Count();
  }
  EXPECT_EQ(allocations, 0) << "over " << kFrames << " frames at " << units << " units";
  // The frames played the game: a tick each, nobody at a lane's end yet, every unit still there.
  EXPECT_GE(play.Game().Input().FrameCount() - ticksBefore, kFrames - 1);
  EXPECT_EQ(LiveUnits(play.Game()), units);
  // The counter sees an allocation.
  const AllocationCount::Scope probing;
  std::vector<std::int64_t> probe(static_cast<std::size_t>(units));
  EXPECT_EQ(probing.Count(), 1) << probe.size();
}

}  // namespace
}  // namespace VORN::Testing
