// A level's debug start with the app's own scripts and content: the save, the creep level and the
// map pairs read back from the scripts; a save that is no SaveFile leaves the scripts without one.

#include "Shell/Debug/DebugLevelStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Engine/Host/VORNPlayer.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/QuarneManager.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::VORNPlayer;

struct DebugLevelStartFixture {
  explicit DebugLevelStartFixture(std::string save) {
    Engine::QVBridge::LevelSource source;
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

TEST(DebugLevelStartTest, ContentWithoutTheScriptsCatalogueIsRefused) {
  Testing::ShellFixture shell;
  const fs::path folder = Platform::PersistentData::Folder() / "content";
  fs::create_directories(folder);
  fs::copy_file(fs::path(VORN_SOURCE_DIR) / "content" / "shell" / "catalog.json", folder / "catalog.json");
  EXPECT_THROW(DebugLevelStart{folder}, Platform::CatalogError);
}

}  // namespace
}  // namespace VORN::BrackMoor
