// A level's debug start with the app's own scripts and content: the save, the creep level and the
// map pairs read back from the scripts; a save that is no SaveFile leaves the scripts without one.

#include "Shell/Debug/DebugLevelStart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <nlohmann/json.hpp>

#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/SceneManager.h"
#include "Engine/Host/VORNPlayer.h"
#include "Shell/Services/AdvertisementManager.h"
#include "platform/routines/Routine.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/QuarneManager.h"
#include "tests/Shell/ShellTesting.h"
#include "vorn/engine/data.pb.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::VORNPlayer;

struct DebugLevelStartFixture {
  explicit DebugLevelStartFixture(std::string save) {
    Engine::QVBridge::LevelSource source;
    source.Level = "sample";
    source.ModifiedSaveData = std::move(save);
    source.ModifiedCreepLevel = 6;
    source.ModifiedMapSaveData = {{"wave", "3"}};
    VORNPlayer::OverridingLevelSource = source;
  }
  ~DebugLevelStartFixture() { VORNPlayer::OverridingLevelSource.reset(); }
  std::string Lua(const std::string& expression) {
    return QuarneManager::Instance()->LuaEnv()->DoString("return tostring(" + expression + ")", "c")[0].AsString().value_or("");
  }
  Testing::ShellFixture shell;
};

TEST(DebugLevelStartTest, TheAppsScriptsGetTheSaveItsFirstLoadoutTheCreepLevelAndTheMapPairs) {
  DebugLevelStartFixture f(R"({"playerInfo": {"uuid": "u-1"}, "playerLoadouts": [
      {"name": "first", "heros": ["Archer", "Knight"]}, {"name": "second", "heros": ["Mage"]}], "unknown": 1})");
  DebugLevelStart start(fs::path(VORN_SOURCE_DIR) / "content" / "shell");
  ASSERT_TRUE(start.Start());
  ASSERT_NE(GameKernel::Instance(), nullptr);
  EXPECT_EQ(f.Lua("DataManager:GetInstance().loadout.name"), "first");
  EXPECT_EQ(f.Lua("DataManager:GetInstance().loadout.heros[2]"), "Knight");
  EXPECT_EQ(f.Lua("#DataManager:GetInstance().debug_save.playerLoadouts"), "2");
  EXPECT_EQ(f.Lua("SimulationManager:GetInstance().creep_level"), "6");
  EXPECT_EQ(f.Lua("DataManager:GetInstance():GetMapSaveData('wave')"), "3");
  // The kernel's scripts reach the level launch's tables.
  EXPECT_EQ(f.Lua("type(PlatformService.PlayProject)"), "function");
  EXPECT_EQ(f.Lua("type(SimulationService.ConnectMultiplayer)"), "function");
  // The kernel's scene keeps running beside the level.
  for (int i = 0; i < 3; ++i) start.Frame();
  EXPECT_NE(GameKernel::Instance(), nullptr);
}

TEST(DebugLevelStartTest, ASaveThatIsNoSaveFileStopsTheStartWithTheScriptsUntouched) {
  DebugLevelStartFixture f(R"({"playerLoadouts": {"name": "not a list"}})");
  DebugLevelStart start(fs::path(VORN_SOURCE_DIR) / "content" / "shell");
  EXPECT_FALSE(start.Start());
  bool logged = false;
  for (const Platform::CapturingLogSink::Entry& entry : f.shell.log.Entries())
    logged = logged || (entry.level >= Platform::LogLevel::Error && entry.message.find("the debug save is no SaveFile") != std::string::npos);
  EXPECT_TRUE(logged);
  EXPECT_EQ(f.Lua("DataManager:GetInstance().debug_save"), "nil");
  EXPECT_EQ(f.Lua("SimulationManager:GetInstance().creep_level"), "0");
}

// The level's game controller over the started shell (`vorn play --shell`): the app's own scripts
// answer every loading hook (no card modules unless listed, the level's own data upgrades, the
// debug start's map pairs), the ads are the kernel's service, and the scripts' level scene object
// (entered by the start as from their own menus) answers the level's commands.
TEST(DebugLevelStartTest, TheLevelsControllerReachesTheScriptsHooksTheShellsAdsAndTheLevelsSceneObject) {
  DebugLevelStartFixture f(R"({"playerLoadouts": [{"name": "first", "heros": ["Archer"]}]})");
  DebugLevelStart start(fs::path(VORN_SOURCE_DIR) / "content" / "shell");
  ASSERT_TRUE(start.Start());
  const Scenes::LevelPlayer::AppShell app = DebugLevelStart::LevelAppShell();
  ASSERT_NE(app.LuaEnv, nullptr);
  ASSERT_NE(app.Ads, nullptr);
  EXPECT_EQ(app.Ads, AdvertisementManager::Instance());
  Engine::QVBridge::SceneManager scenes;
  Scenes::LevelPlayer::GameController controller(scenes, app);
  ASSERT_TRUE(controller.HasLuaSceneObject());
  EXPECT_EQ(f.Lua("SceneManager:GetInstance().current_scene.name"), "Level");
  EXPECT_EQ(f.Lua("SceneManager:GetInstance().current_scene.level"), "sample");
  EXPECT_TRUE(controller.OnBeforeLoad().empty());
  EXPECT_TRUE(controller.OnBeforePreload().empty());
  f.Lua("(function() SimulationManager:GetInstance().card_modules = { 'pkg@1.0://CardsA', 'CardsB' } end)() or 0");
  EXPECT_EQ(controller.OnBeforeLoad(), (std::vector<std::string>{"pkg@1.0://CardsA", "CardsB"}));
  EXPECT_EQ(controller.OnBeforePreload(), controller.OnBeforeLoad());
  Engine::QVBridge::DataFile file;
  EXPECT_NO_THROW(controller.OnDataFileLoaded(file));
  std::optional<Platform::Routine> preload = controller.OnDataFilePreloaded(file);
  ASSERT_TRUE(preload);
  Platform::RoutineRunner runner;
  EXPECT_NO_THROW(runner.Start(std::move(*preload)));
  // The preload's upgrade pass runs in the background: frames (a millisecond each) until it ends.
  for (int frame = 0; frame < 60000 && runner.RunningCount() > 0; ++frame) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    start.Frame();
    runner.Pump();
  }
  EXPECT_EQ(runner.RunningCount(), 0u);
  EXPECT_EQ(controller.OnGetMapSaveData("wave"), "3");
  controller.OnSetMapSaveData("", "{}");
  EXPECT_EQ(f.Lua("DataManager:GetInstance():GetMapSaveData('')"), "{}");
  EXPECT_EQ(controller.OnIsAdsReady(), AdvertisementManager::Instance()->IsRewardedVideoReady());

  // The level's store questions reach the scripts' data: items added and counted by key, the
  // gems, online; other commands get nothing.
  using Object = Scenes::LevelPlayer::GameController::ScriptObject;
  EXPECT_EQ(controller.OnCommand("GetConsumableItemCount", {std::string("Potion")}), Object(0.0));
  controller.OnCommand("AddConsumableItem", {std::string("Potion"), 2.0});
  controller.OnCommand("AddConsumableItem", {std::string("Potion"), 3.0});
  controller.OnCommand("AddConsumableItem", {std::string("Potion"), -9.0});
  controller.OnCommand("AddConsumableItem", {std::string("Bomb"), 1.0});
  EXPECT_EQ(controller.OnCommand("GetConsumableItemCount", {std::string("Bomb")}), Object(1.0));
  EXPECT_EQ(controller.OnCommand("GetConsumableItemCount", {std::string("Potion")}), Object(0.0)) << "never below none";
  controller.OnCommand("AddConsumableItem", {std::string("Potion"), std::string("not a number")});
  EXPECT_EQ(controller.OnCommand("GetConsumableItemCount", {std::string("Potion")}), Object(0.0));
  EXPECT_EQ(controller.OnCommand("GetGems", {}), Object(0.0));
  EXPECT_EQ(controller.OnCommand("IsOnline", {}), Object(true));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(controller.OnCommand("NoSuchCommand", {1.0})));
  f.Lua("(function() SceneManager:GetInstance().current_scene = nil end)() or 0");
}

// The level played on its own has neither the scripts' level scene nor their home page in the
// kernel's world: the scripts' restart and their way home (after a quit, a victory or a defeat)
// reach the roads the player gave, once each, and the scripts keep their own side (the result).
TEST(DebugLevelStartTest, TheScriptsRestartAndWayHomeReachTheRoadsOfTheLevelPlayedAlone) {
  struct Case {
    const char* call;
    int replays;
    int leaves;
    const char* result;
  };
  const Case cases[] = {
      {"restart", 1, 0, "nil"},
      {"quit", 0, 1, "nil"},
      {"victory", 0, 1, "victory"},
      {"defeat", 0, 1, "defeat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    DebugLevelStartFixture f("");
    DebugLevelStart start(fs::path(VORN_SOURCE_DIR) / "content" / "shell");
    int replays = 0;
    int leaves = 0;
    start.SetLevelRoads([&replays] { ++replays; }, [&leaves] { ++leaves; });
    ASSERT_TRUE(start.Start());
    Engine::QVBridge::SceneManager scenes;
    Scenes::LevelPlayer::GameController controller(scenes, DebugLevelStart::LevelAppShell());
    const Engine::QVBridge::GameStats stats;
    const std::string call = c.call;
    if (call == "restart") controller.Restart(stats);
    if (call == "quit") controller.Quit(stats);
    if (call == "victory") controller.OnVictory(stats, false);
    if (call == "defeat") controller.OnDefeated(stats, false);
    for (int i = 0; i < 5; ++i) start.Frame();
    EXPECT_EQ(replays, c.replays);
    EXPECT_EQ(leaves, c.leaves);
    EXPECT_EQ(f.Lua("LevelPlay.last_result"), c.result);
    EXPECT_FALSE(scenes.QuitRequested()) << "the level's own scenes are the roads' business";
    EXPECT_NE(GameKernel::Instance(), nullptr) << "the kernel stays through the scripts' scene loads";
  }
}

TEST(DebugLevelStartTest, ContentWithoutTheScriptsCatalogueIsRefused) {
  Testing::ShellFixture shell;
  const fs::path folder = Platform::PersistentData::Folder() / "content";
  fs::create_directories(folder);
  fs::copy_file(fs::path(VORN_SOURCE_DIR) / "content" / "shell" / "catalog.json", folder / "catalog.json");
  EXPECT_THROW(DebugLevelStart{folder}, Platform::CatalogError);
}

}  // namespace
}  // namespace VORN::BrackMoor
