// The level scene's debug start: the scene's objects wait while the kernel and its services
// start (or not, when a launch made the kernel), the debug save reaches the scripts' data
// manager in the wire form the save reader makes, the creep level and the map save pairs in
// order; a bad save or a missing script function leaves the scene waiting with the error logged.

#include "Shell/Debug/IngameDebugStarter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Host/VORNPlayer.h"
#include "Shell/DebugSave.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/assets/AssetCatalog.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::VORNPlayer;

// The scripts' data and simulation managers, keeping each call as a line.
constexpr const char* MainScript = R"(
GameMain = {}
Calls = {}
DataManager = {}
DataManager.__index = DataManager
function DataManager:GetInstance()
  if DataManager.Instance == nil then DataManager.Instance = setmetatable({}, DataManager) end
  return DataManager.Instance
end
function DataManager:LoadDebugSave(bytes)
  SaveBytes = bytes
  table.insert(Calls, "LoadDebugSave " .. tostring(self == DataManager.Instance))
end
function DataManager:UseFirstLoadout() table.insert(Calls, "UseFirstLoadout") end
function DataManager:SetMapSaveData(key, value) table.insert(Calls, "SetMapSaveData " .. key .. "=" .. value) end
-- The kernel's data service hands the static data to the instance while the services start.
function DataManager:LoadGameData(data) end
DataManager:GetInstance()
SimulationManager = { Instance = { creep_level = 0 } }
function SimulationManager:GetInstance() return SimulationManager.Instance end
)";

// The undeclared member is there to show that the start skips what the schema lacks; the first
// test turns this same text into wire bytes itself and compares them with what the script
// received.
constexpr const char* Save = R"({"playerInfo": {"uuid": "u-1", "gold": 7}, "playerLoadouts": [{"heros": ["Archer"]}],
                                 "notInTheSchema": {"x": 1}})";

// Whether its object is active, frame by frame, and whether the scripts were running then.
struct Probe final : Platform::SceneComponent {
  // One entry per step of the routine. The routine has to go on stepping while its object is
  // inactive, or no false entry would be recorded.
  std::vector<bool> active;
  // Rewritten at each change from inactive to active, so it stays true when no such change
  // happens; the tests therefore check the entries of active as well.
  bool sawScriptsBeforeActive = true;
  void Awake() override { StartRoutine(Watch()); }
  Platform::Routine Watch() {
    for (;;) {
      const bool on = World().IsActiveInHierarchy(Object());
      // Looks for a false entry followed by an active frame. The first frame has no earlier entry
      // and so does not count as a change.
      if (on && !active.empty() && !active.back()) {
        QuarneManager* lua = QuarneManager::Instance();
        sawScriptsBeforeActive = lua != nullptr && lua->LuaEnv() != nullptr;
      }
      // Comes after the comparison, because active.back() must still be the previous frame's value
      // there.
      active.push_back(on);
      co_await Platform::NextFrame{};
    }
  }
};

// Sets process-wide state (the current catalogue and the overriding level source), so only one may
// live at a time. The scene is merely registered here; the object ids and probe pointers mean
// nothing until RunUntilStarted has loaded it.
struct StarterFixture {
  explicit StarterFixture(std::string main = MainScript) {
    const fs::path assets = Platform::PersistentData::Folder() / "assets";
    fs::create_directories(assets);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before FromFolder reads the folder.
    std::ofstream(assets / "main.lua.txt", std::ios::binary) << main;
    std::ofstream(assets / "zendo.lua.txt", std::ios::binary) << "return {bind = function() end}";
    std::ofstream(assets / "catalog.json", std::ios::binary) << R"({"assets": [
        {"address": "Assets/Bundles/Lua/Common/main.lua.txt", "type": "TextAsset", "labels": ["lua"], "file": "main.lua.txt"},
        {"address": "Assets/Bundles/Lua/Framework/ZENDO/zendo.lua.txt", "type": "TextAsset", "labels": ["lua"],
         "file": "zendo.lua.txt"}]})";
    catalog = Platform::AssetCatalog::FromFolder(assets);
    Platform::AssetCatalog::SetCurrent(catalog.get());
    // The builder captures this and fills the fixture's members when the scene loads, so a fixture
    // must stay where it was constructed.
    world.RegisterScene("Level", [this](Platform::SceneWorld& w) {
      starter = w.CreateObject("Starter");
      w.AddComponent<IngameDebugStarter>(starter);
      host = &w.AddComponent<Probe>(w.CreateObject("LevelHost"));
      events = w.CreateObject("EventSystem");
      w.AddComponent<UiEventSystemObject>(events);
      eventsProbe = &w.AddComponent<Probe>(events);
      hidden = w.CreateObject("Hidden");
      w.SetActive(hidden, false);
    });
    Engine::QVBridge::LevelSource source;
    source.ModifiedSaveData = Save;
    source.ModifiedCreepLevel = 4;
    // The key b comes twice and before a, so a container that sorted or merged keys on the way to
    // the scripts would show up in the recorded calls.
    source.ModifiedMapSaveData = {{"b", "2"}, {"a", "1"}, {"b", "3"}};
    VORNPlayer::OverridingLevelSource = source;
  }
  // The body runs before the members are destroyed, so the global pointer is cleared while the
  // catalogue it points to still exists.
  ~StarterFixture() {
    VORNPlayer::OverridingLevelSource.reset();
    Platform::AssetCatalog::SetCurrent(nullptr);
  }

  // Frames until the starter's object is gone (or `limit`); the frames run.
  int RunUntilStarted(int limit = 300) {
    int frames = 0;
    world.LoadSceneAsync("Level");
    // The scene loads asynchronously, so the starter's id may not be valid after the first frame.
    // The test on frames == 1 forces a second frame, which makes 2 the smallest result under the
    // usual limits.
    do {
      catalog->Pump();
      world.Frame();
      ++frames;
    } while (frames < limit && (frames == 1 || world.IsAlive(starter)));
    return frames;
  }
  // Needs a living QuarneManager with a Lua environment. The list crosses from Lua as one string
  // joined with bars, so no recorded call may contain a bar; an empty list gives an empty vector.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    Lua::LuaEnv* env = QuarneManager::Instance()->LuaEnv();
    const auto joined = env->DoString("return table.concat(Calls, '|')", "c")[0].AsString();
    std::string rest = joined.value_or("");
    while (!rest.empty()) {
      const std::size_t bar = rest.find('|');
      // For "A|B" the bar is at 1, so "A" is stored and "B" remains. Then find gives npos, substr
      // takes the whole rest, and the loop ends on an empty string.
      calls.push_back(rest.substr(0, bar));
      rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    }
    return calls;
  }
  // What the log holds beyond the static data files, which this small catalogue does not carry.
  std::vector<std::string> StarterErrors() const {
    std::vector<std::string> errors;
    for (const Platform::CapturingLogSink::Entry& entry : shell.log.Entries()) {
      if (entry.level < Platform::LogLevel::Error) continue;
      if (entry.message.starts_with("Failed to load static data file")) continue;
      errors.push_back(entry.message);
    }
    return errors;
  }
  // The expression is pasted into Lua source and passed through tostring, so numbers are compared
  // as text and a nil reads as "nil".
  std::string Global(const char* expression) {
    return QuarneManager::Instance()->LuaEnv()->DoString(std::string("return tostring(") + expression + ")", "c")[0].AsString().value_or("");
  }

  // Declared first and so destroyed last: the log outlives the world and the catalogue, whose
  // teardown may still write to it.
  Testing::ShellFixture shell;
  std::unique_ptr<Platform::AssetCatalog> catalog;
  Platform::SceneWorld world;
  Platform::SceneObjectId starter, events, hidden;
  Probe* host = nullptr;
  Probe* eventsProbe = nullptr;
};

TEST(IngameDebugStarterTest, BuildsTheKernelThenHandsTheSaveCreepLevelAndMapPairsToTheScripts) {
  StarterFixture f;
  ASSERT_EQ(GameKernel::Instance(), nullptr);
  const int frames = f.RunUntilStarted();
  ASSERT_FALSE(f.world.IsAlive(f.starter)) << f.shell.Errors().size();
  ASSERT_NE(GameKernel::Instance(), nullptr);
  EXPECT_GT(frames, 20) << "the kernel's services start over many frames";
  // The level host waited inactive from the first frame until the scripts ran; the event
  // system kept running; an object inactive before is active after.
  ASSERT_GE(f.host->active.size(), 3u);
  // The probe's first sample is taken while the host is still active; the wait shows from the
  // second sample on.
  EXPECT_TRUE(f.host->active.front()) << "the starter acts in the first frame, after the scene was built";
  EXPECT_FALSE(f.host->active[1]);
  EXPECT_TRUE(f.host->sawScriptsBeforeActive);
  EXPECT_TRUE(f.world.IsActiveInHierarchy(f.world.Find("LevelHost")));
  for (const bool on : f.eventsProbe->active) EXPECT_TRUE(on);
  EXPECT_TRUE(f.world.IsActiveInHierarchy(f.hidden));

  // The word true records that the method was called on DataManager.Instance and not on the class
  // table, which has the same functions.
  EXPECT_EQ(f.Calls(), (std::vector<std::string>{"LoadDebugSave true", "UseFirstLoadout", "SetMapSaveData b=2",
                                                 "SetMapSaveData a=1", "SetMapSaveData b=3"}));
  std::string wire;
  ASSERT_TRUE(Proto::DebugSaveToWire(Save, wire));
  // Guards the comparison below, which would prove nothing with an empty expected string.
  ASSERT_FALSE(wire.empty());
  Lua::LuaEnv* env = QuarneManager::Instance()->LuaEnv();
  EXPECT_EQ(env->DoString("return SaveBytes", "c")[0].AsString(), wire) << "the save's wire bytes, unchanged";
  // The script starts creep_level at 0, so 4 can only have come from the level source.
  EXPECT_EQ(f.Global("SimulationManager.Instance.creep_level"), "4");
  EXPECT_TRUE(f.StarterErrors().empty());
}

TEST(IngameDebugStarterTest, AKernelFromTheLaunchIsKeptAndNoBrackMoorSkipsTheSaveAndCreepLevel) {
  StarterFixture f;
  // The launch made the kernel and ran its services; it survives the scene load.
  GameKernel* kernel = GameKernel::Create(f.world);
  // Initialize runs as a routine on the kernel, so the loop below must pump the catalogue and step
  // frames until no routine is left, with 200 frames as the bound against a hang.
  kernel->StartRoutine(kernel->Initialize({}));
  for (int i = 0; i < 200 && kernel->RunningRoutines() > 0; ++i) {
    f.catalog->Pump();
    f.world.Frame();
  }
  ASSERT_EQ(kernel->RunningRoutines(), 0u);
  VORNPlayer::OverridingLevelSource->NoBrackMoor = true;
  // RunUntilStarted cannot return less than 2, so the bound leaves one spare frame, against more
  // than 20 when the kernel has to be started.
  EXPECT_LE(f.RunUntilStarted(), 3) << "nothing to wait for";
  EXPECT_EQ(GameKernel::Instance(), kernel);
  EXPECT_TRUE(f.world.IsActiveInHierarchy(kernel->Object()));
  // Only the map pairs arrive: the flag holds back LoadDebugSave and UseFirstLoadout but not
  // SetMapSaveData.
  EXPECT_EQ(f.Calls(), (std::vector<std::string>{"SetMapSaveData b=2", "SetMapSaveData a=1", "SetMapSaveData b=3"}));
  EXPECT_EQ(f.Global("SimulationManager.Instance.creep_level"), "0");
}

TEST(IngameDebugStarterTest, ABadSaveOrAMissingFunctionLeavesTheSceneWaitingWithTheError) {
  struct Case {
    std::string save;
    std::string main;
    std::string error;  // a part of the logged error
  };
  // The added line runs after the functions are defined. The instance finds its functions through
  // __index, so removing this one from the class removes it from the instance too.
  const std::string withoutLoadout = std::string(MainScript) + "DataManager.UseFirstLoadout = nil\n";
  const Case cases[] = {
      {"{\"playerInfo\": ", MainScript, "the debug save is no SaveFile"},
      {"[1, 2]", MainScript, "the debug save is no SaveFile"},
      {Save, withoutLoadout, "DataManager has no function UseFirstLoadout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A fresh fixture for each case, because the previous one's destructor has reset the level
    // source and the current catalogue.
    StarterFixture f(c.main);
    VORNPlayer::OverridingLevelSource->ModifiedSaveData = c.save;
    // The starter never goes away here, so all 120 frames run. The limit has to leave time for the
    // services to start, or the failing step would not be reached.
    f.RunUntilStarted(120);
    EXPECT_TRUE(f.world.IsAlive(f.starter));
    EXPECT_FALSE(f.host->active.back()) << "the level host stays inactive";
    const std::vector<std::string> errors = f.StarterErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find(c.error), std::string::npos) << errors.back();
    // The missing function is noticed with LoadDebugSave possibly already recorded, while a bad
    // save has no bytes to hand over; one call at most covers both.
    EXPECT_TRUE(f.Calls().size() <= 1u) << "nothing after the failed step";
  }
}

}  // namespace
}  // namespace VORN::BrackMoor
