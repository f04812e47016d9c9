// The level launch from the shell: the hub's level switch and the debug command's visits of the
// linked levels, played through the app-level scripts.

#include <cstdint>
#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <functional>
#include <iterator>
#include <variant>

#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Engine/Host/GameController/LevelGameController.h"
#include "Shell/Lua/BindLevels.h"
#include "tests/Shell/Levels/LevelLaunchTesting.h"
#include "tests/LevelCopy.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::LevelOrigin;
using Engine::QVBridge::VORNPlayer;
using Testing::ShellLevel;

// ---- The level switch through the app-level scripts

// The UI hub's level switch reaches our scripts' level scene, which plays the level named in
// place of the running one (with the data and used units of the switch that carries them); a
// path the shell refuses, and any switch of a downloaded level, leave the running level alone.
TEST(LevelLaunch, TheHubsLevelSwitchPlaysTheNextLevelThroughTheScripts) {
  ShellLevel shell(std::nullopt, 1);  // a tick a frame: no level ends here
  Lua::BindLevelHost(shell.env.State());
  std::ifstream play(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua/Play/LevelPlay.lua.txt");
  shell.env.DoString(std::string((std::istreambuf_iterator<char>(play)), std::istreambuf_iterator<char>()), "LevelPlay");
  ASSERT_TRUE(shell.manager->PlayLevel("sample", "Sample", std::nullopt, ""));
  shell.env.DoString("LevelPlay.Enter('sample')", "enter");
  shell.Enter();
  const auto runningHost = [&shell]() -> VORNPlayer* {
    VORNPlayer* host = shell.Scene() != nullptr ? shell.Scene()->Host() : nullptr;
    return host != nullptr && host->IsRunning() ? host : nullptr;
  };
  const auto untilRunning = [&shell, &runningHost](const VORNPlayer* other) {
    for (int i = 0; i < 400 && (runningHost() == nullptr || runningHost() == other); ++i) shell.world.Frame();
    return runningHost();
  };
  VORNPlayer* first = untilRunning(nullptr);
  ASSERT_NE(first, nullptr);

  shell.Scene()->Controller()->PlayLevel("sample", "sample", "Sample again");
  VORNPlayer* second = untilRunning(first);
  ASSERT_NE(second, nullptr) << "the level scene loaded again";
  ASSERT_TRUE(VORNPlayer::OverridingLevelSource);
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->LevelName, "Sample again");
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->BaseLevelEntry, "sample");
  EXPECT_EQ(second->LevelPath(), "sample");

  shell.Scene()->Controller()->PlayLevelWithData("sample", "sample", "With data", "{\"wave\": 2}", {"Footman"});
  VORNPlayer* third = untilRunning(second);
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(VORNPlayer::OverridingLevelSource->DataContext);
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->DataContext->at("PlayLevelData"), "{\"wave\": 2}");
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->DataContext->at("PlayLevelUsedUnits"), nlohmann::ordered_json::array({"Footman"}));

  // Refused: the running level goes on, frame after frame.
  const auto staysOn = [&](const std::string& path) {
    const std::int32_t ticks = third->Game()->Input().FrameCount();
    shell.Scene()->Controller()->PlayLevel("sample", path, "x");
    for (int i = 0; i < 3; ++i) shell.world.Frame();
    EXPECT_EQ(runningHost(), third) << path;
    EXPECT_GT(third->Game()->Input().FrameCount(), ticks) << path;
  };
  staysOn("../levels/sample");
  VORNPlayer::OverridingLevelSource->Origin = LevelOrigin::Downloaded;
  staysOn("sample");
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->LevelName, "With data");
}

// The scripts' debug command "visit-linked" walks a level's transition maps: the level plays, the
// host reports what is left to visit, and the hub's level switch (as the host's walk asks it 3
// seconds after each load) plays the next level through the scripts until none is left.
TEST(LevelLaunch, TheScriptsDebugCommandVisitsTheLevelsALevelLinksTo) {
  Testing::ShellFixture data;  // a data folder for the levels copied below
  const fs::path levels = Platform::PersistentData::Folder() / "levels";
  fs::create_directories(levels);
  for (const char* name : {"first", "second"})
    fs::copy(fs::path(VORN_SOURCE_DIR) / "levels/sample", levels / name, fs::copy_options::recursive);
  VORN::Testing::EditOrderedJsonFile(levels / "first" / "Settings.json",
                                     [](nlohmann::ordered_json& json) { json["settings"]["transitionMaps"] = {"second"}; });
  ShellLevel shell(levels, 1);
  Lua::BindLevelHost(shell.env.State());
  std::ifstream play(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua/Play/LevelPlay.lua.txt");
  shell.env.DoString(std::string((std::istreambuf_iterator<char>(play)), std::istreambuf_iterator<char>()), "LevelPlay");
  const auto lua = [&shell](const std::string& code) {
    return shell.env.DoString("return tostring(" + code + ")", "lua")[0].AsString().value_or("?");
  };
  EXPECT_EQ(lua("LevelPlay.RunDebugCommand('cheat')"), "nil") << "not the scripts' command";
  EXPECT_EQ(lua("LevelPlay.RunDebugCommand('visit-linked')"), "false");
  EXPECT_EQ(lua("LevelPlay.RunDebugCommand('visit-linked ../first')"), "false");
  EXPECT_FALSE(VORNPlayer::OnTransitionMapsTraverseProgressCallback) << "a refused command turns nothing on";

  EXPECT_EQ(lua("LevelPlay.RunDebugCommand('visit-linked first')"), "true");
  const auto running = [&shell](const std::string& level) {
    for (int i = 0; i < 400; ++i) {
      VORNPlayer* host = shell.Scene() != nullptr ? shell.Scene()->Host() : nullptr;
      if (host != nullptr && host->IsRunning() && host->LevelPath() == level && host->Game()->Input().FrameCount() > 1) return host;
      shell.world.Frame();
    }
    return static_cast<VORNPlayer*>(nullptr);
  };
  ASSERT_NE(running("first"), nullptr);
  EXPECT_EQ(lua("LevelPlay.linked_left"), "1");
  ASSERT_TRUE(VORNPlayer::m_transitionMapPaths);
  EXPECT_EQ(*VORNPlayer::m_transitionMapPaths, std::vector<std::string>{"second"});

  shell.Scene()->Controller()->PlayLevel("first", "second", "");
  ASSERT_NE(running("second"), nullptr);
  EXPECT_EQ(lua("LevelPlay.linked_left"), "0");
  EXPECT_FALSE(VORNPlayer::m_transitionMapPaths);
  EXPECT_FALSE(VORNPlayer::OnTransitionMapsTraverseProgressCallback);
}

}  // namespace
}  // namespace VORN::BrackMoor
