// Performance tracking: the per-second rates and their warm-up, the carried remainder of a long
// frame, the whole-millisecond frame times, the worst second, reset, and the statistics as level
// scripts read them through the scripting interface.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include <lua.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Performance/PerformanceTracking.h"
#include "Engine/Host/Performance/PerformanceTrackingSystem.h"
#include "Engine/Scripting/Api/LuaApiBinding.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Simulation/Input/InputProxy.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation {
namespace {

// A device clock: frames of given lengths, with the simulation admitting ticks at a steady rate
// of real time, and unit and wave counts a test can change between frames.
struct Device {
  FPSTracker tracker;
  PerformanceTracer tracer;
  double time = 0;
  double ticksPerSecond = 16;
  std::int32_t units = 0, wave = 0;
  FPSTracker::Sources sources{[this] { return static_cast<std::int32_t>(time * ticksPerSecond + 1e-9); }, [this] { return units; },
                              [this] { return wave; }};

  void Frame(float dt) {
    time += dt;
    tracker.Update(dt, sources);
    tracer.Update(dt);
  }
  void Frames(int count, float dt) {
    for (int i = 0; i < count; ++i) Frame(dt);
  }
};

// A hair above 1/60 s, so that 60 frames fill a second in single precision without the carried
// remainder reaching a frame within the test's length.
constexpr float kSixtyFps = 1.0f / 60.0f + 1e-6f;

TEST(FPSTrackerTest, SteadySixtyFramesAndSixteenTicksWithWarmUp) {
  Device d;
  d.Frames(59, kSixtyFps);
  EXPECT_EQ(d.tracker.FPS, 0);  // no completed second yet
  d.Frame(kSixtyFps);
  EXPECT_EQ(d.tracker.FPS, 60);
  EXPECT_EQ(d.tracker.SimulationFPS, 16);
  d.Frames(120, kSixtyFps);
  EXPECT_EQ(d.tracker.FPS, 60);
  EXPECT_EQ(d.tracker.SimulationFPS, 16);
  EXPECT_TRUE(d.tracker.FpsStats.empty()) << "the first three seconds are warm-up";
  EXPECT_EQ(d.tracker.MinFpsGameInfo().FPS, 0);
  d.Frames(60, kSixtyFps);
  EXPECT_EQ(d.tracker.FpsStats, (FpsHistogram{{60, 1}}));
  EXPECT_EQ(d.tracker.MinFpsGameInfo().FPS, 60);
  d.Frames(60, kSixtyFps);
  EXPECT_EQ(d.tracker.FpsStats, (FpsHistogram{{60, 2}}));
}

TEST(FPSTrackerTest, LongFrameCarriesItsRemainder) {
  Device d;
  d.Frame(2.5f);  // completes one second with this one frame, 1.5 s carried
  EXPECT_EQ(d.tracker.FPS, 1);
  EXPECT_EQ(d.tracker.SimulationFPS, 40);
  d.Frame(0.01f);  // the carried 1.5 s completes the next second at once
  EXPECT_EQ(d.tracker.FPS, 1);
  d.Frames(9, 0.05f);  // 0.51 + 0.45: not yet a third second
  EXPECT_EQ(d.tracker.FPS, 1);
  d.Frame(0.05f);
  EXPECT_EQ(d.tracker.FPS, 10);
}

TEST(PerformanceTracerTest, WholeMillisecondsAfterThreeSeconds) {
  Device d;
  d.Frame(2.99f);
  d.Frame(0.0162f);
  d.Frame(0.0169f);
  d.Frame(0.0330f);
  EXPECT_EQ(d.tracer.DeltaTimeStats, (DeltaTimeHistogram{{16, 2}, {33, 1}})) << "the 2.99 s frame fell in the warm-up";
  // A broken clock's delta has no millisecond value and is not counted.
  d.tracer.Update(std::numeric_limits<float>::quiet_NaN());
  d.tracer.Update(1e30f);
  EXPECT_EQ(d.tracer.DeltaTimeStats.size(), 2u);
  d.tracer.Reset();
  EXPECT_TRUE(d.tracer.DeltaTimeStats.empty());
  d.Frame(0.0162f);  // no second warm-up after a reset
  EXPECT_EQ(d.tracer.DeltaTimeStats, (DeltaTimeHistogram{{16, 1}}));
}

TEST(FPSTrackerTest, WorstSecondKeepsTheLastTieAndReset) {
  Device d;
  d.Frames(3, 1.0f);  // warm-up
  const struct {
    int frames;
    std::int32_t units, wave;
  } seconds[] = {{30, 5, 1}, {20, 6, 2}, {20, 7, 3}, {25, 8, 4}};
  for (const auto& s : seconds) {
    d.units = s.units;
    d.wave = s.wave;
    d.Frames(s.frames, 1.0f / static_cast<float>(s.frames) + 1e-5f);
  }
  EXPECT_EQ(d.tracker.FpsStats, (FpsHistogram{{30, 1}, {25, 1}, {20, 2}}));
  EXPECT_EQ(d.tracker.FpsStats.begin()->first, 30) << "highest rate first";
  EXPECT_EQ(d.tracker.MinFpsGameInfo().FPS, 20);
  EXPECT_EQ(d.tracker.MinFpsGameInfo().UnitCount, 7) << "a tie replaces the record";
  EXPECT_EQ(d.tracker.MinFpsGameInfo().WaveCount, 3);

  const std::int32_t ticks = d.tracker.SimulationFPS;
  d.tracker.Reset();
  EXPECT_EQ(d.tracker.FPS, 0);
  EXPECT_EQ(d.tracker.SimulationFPS, ticks);
  EXPECT_TRUE(d.tracker.FpsStats.empty());
  EXPECT_EQ(d.tracker.MinFpsGameInfo().FPS, 0);
  // The next completed second is recorded at once, and becomes the worst though 50 > 20.
  d.units = 11;
  d.Frames(50, 1.0f / 50.0f + 1e-5f);
  EXPECT_EQ(d.tracker.FpsStats, (FpsHistogram{{50, 1}}));
  EXPECT_EQ(d.tracker.MinFpsGameInfo().FPS, 50);
  EXPECT_EQ(d.tracker.MinFpsGameInfo().UnitCount, 11);
}

TEST(PerformanceStatsTest, DistributionSummaryFollowsTheHistogramOrder) {
  PerformanceStats out;
  AddDistributionStats("Fps", FpsHistogram{{60, 8}, {30, 2}}, out);
  AddDistributionStats("DeltaTime", DeltaTimeHistogram{{16, 8}, {33, 2}}, out);
  // Counted from the fastest second, 90 percent of the seconds reached 30 frames or more.
  const std::map<std::string, PerformanceStatValue> expected = {
      {"FpsLength", 10},       {"FpsAvg", 54.0},       {"FpsMin", 30},       {"FpsMax", 60},       {"Fps999", 30},
      {"Fps99", 30},           {"Fps90", 30},          {"Fps50", 60},        {"DeltaTimeLength", 10}, {"DeltaTimeAvg", 19.4},
      {"DeltaTimeMin", 16},    {"DeltaTimeMax", 33},   {"DeltaTime999", 33}, {"DeltaTime99", 33},  {"DeltaTime90", 33},
      {"DeltaTime50", 16}};
  EXPECT_EQ(out, expected);
  // An empty histogram writes its length alone, overwriting what was there.
  PerformanceStats empty = {{"FpsLength", 5}};
  AddDistributionStats("Fps", FpsHistogram{}, empty);
  EXPECT_EQ(empty, (PerformanceStats{{"FpsLength", 0}}));
}

// --- Through the scripting interface

namespace Scripting = Engine::Scripting;

class NullProxy final : public InputProxy {
 public:
  bool DequeueTriggerData(const std::string&, std::vector<std::uint8_t>&) override { return false; }
  void EnqueueTriggerData(const std::string&, const std::vector<std::uint8_t>&) override {}
  bool DequeueTriggerData(const std::string&, std::string&) override { return false; }
  void EnqueueTriggerData(const std::string& key, const std::string&) override { Logged.push_back(key); }
  void RecordOrCheckTriggerFunctionCall(const std::string&, const std::string*) override {}
  bool NextFrame(FrameInput*&) override { return false; }
  void RecordInput(const OneInput&) override {}
  void RecordCheckPoint(const std::string&, std::int32_t, const std::map<std::int32_t, std::vector<std::uint8_t>>&) override {}
  Platform::Routine Finish() override { co_return; }
  std::vector<std::string> Logged;
};

TEST(PerformanceTrackingSystemTest, ScriptsResetAndCollectTheStatistics) {
  LocalPlayer::PerformanceTrackingSystem system;
  for (int i = 0; i < 3; ++i) system.Track(1.0f);  // warm-up
  for (int i = 0; i < 40; ++i) system.Track(0.025f + 1e-6f);
  ASSERT_EQ(system.FPS(), 40);

  Scripting::ScriptingApiTables::Host host;
  SharedData level;
  host.LevelData = &level;
  host.CollectPerformanceStats = [&] { return system.CollectPerformanceStatsAsNumbers(); };
  host.ResetPerformanceStats = [&] { system.ResetPerformanceStats(); };
  Scripting::ScriptingApiTables::CurrentHost = &host;
  Platform::Ecs::EntityManager entities;
  Scenes::LevelPlayer::QuarneScriptingEngineProvider provider{std::string(Scenes::LevelPlayer::DefaultTriggerBuiltIn())};
  NullProxy proxy;
  std::vector<Scripting::NamedScript> scripts = {{"Level", ""}};
  Scripting::ScriptingSystem::World world;
  world.EntityManager = &entities;
  world.Inputs = &proxy;
  world.ScriptData = &scripts;
  auto runtime = std::make_unique<Scripting::ScriptingSystem>(world, &provider);
  ASSERT_TRUE(Scripting::LuaApiBinding::Install(*runtime));
  runtime->Initialize();
  auto* engine = dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(runtime->GetScriptingEngine());
  ASSERT_NE(engine, nullptr);
  const auto run = [&](const std::string& code) {
    const Scripting::ScriptObject result = engine->Evaluate(
        "local ok, v = pcall(function() " + code + " end) return ok and tostring(v) or 'error: ' .. tostring(v)", "test");
    const auto* handle = std::get_if<Scripting::ScriptHandle>(&result);
    if (handle == nullptr) return std::string("<none>");
    lua_State* L = engine->State();
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(handle->Ref));
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    engine->Dispose(result);
    return text;
  };
  // Every key, in a fixed order, as the script sees it.
  EXPECT_EQ(run("local s = VORN.PerformanceTracking.CollectStats() local keys = {} "
                "for k in pairs(s) do keys[#keys + 1] = k end table.sort(keys) return table.concat(keys, ',')"),
            "DeltaTime50,DeltaTime90,DeltaTime99,DeltaTime999,DeltaTimeAvg,DeltaTimeLength,DeltaTimeMax,DeltaTimeMin,"
            "Fps50,Fps90,Fps99,Fps999,FpsAvg,FpsLength,FpsMax,FpsMin,GfxDriver,LuaMemorySize,MinFPSUnitCount,MinFPSWave,"
            "TamsoHeapSize,TamsoUsedHeapSize,TrackedObjects");
  EXPECT_EQ(run("local s = VORN.PerformanceTracking.CollectStats() return s.FpsLength .. ' ' .. s.Fps50 .. ' ' .. s.DeltaTime50"),
            "1.0 40.0 25.0");
  EXPECT_EQ(run("VORN.PerformanceTracking.ResetStats() local s = VORN.PerformanceTracking.CollectStats() "
                "return tostring(s.FpsLength) .. ' ' .. tostring(s.FpsAvg) .. ' ' .. tostring(s.DeltaTimeLength)"),
            "0.0 nil 0.0");
  EXPECT_TRUE(system.FpsStats().empty());
  // Each collection is logged under the scripting interface's existing key.
  EXPECT_EQ(proxy.Logged, (std::vector<std::string>{"Performance.CollectStats", "Performance.CollectStats", "Performance.CollectStats"}));
  runtime.reset();
  Scripting::ScriptingApiTables::CurrentHost = nullptr;
}

}  // namespace
}  // namespace VORN::Engine::Simulation
