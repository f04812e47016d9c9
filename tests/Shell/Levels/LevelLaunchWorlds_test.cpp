// The level launch from the shell: the app-level scripts' world builders on the running level
// host, the simple world of a level and a replay played in place of the level.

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

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Shell/Lua/BindLevels.h"
#include "tests/Shell/Levels/LevelLaunchTesting.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::LevelOrigin;
using Engine::QVBridge::VORNPlayer;
using Testing::ShellLevel;

// ---- The level host from the app-level scripts

// The scripts' world builders on the running host: the simple world of a level of the host's
// levels folder (and the level scene steps it, though it has no end) and a replay played in place
// of the level; bad arguments are refused before anything stops, and World reads what runs.
TEST(LevelLaunch, TheScriptsBuildASimpleWorldAndPlayAReplayOnTheRunningHost) {
  ShellLevel shell;
  const fs::path replay = Platform::PersistentData::Folder() / "played.zip";
  {
    // A short game of the sample, recorded as `vorn play --record` records one.
    VORNPlayer::OverridingLevelSource = Engine::QVBridge::StandAloneSource(
        fs::path(VORN_SOURCE_DIR) / "levels/sample", (fs::path(VORN_SOURCE_DIR) / "packages").string(), LevelOrigin::Bundled);
    VORNPlayer recorder;
    recorder.RandomSeed = 0;
    recorder.CallWaves = true;
    recorder.WriteLoadingTimeFile = false;
    recorder.RecordReplay = true;
    recorder.RecordPath = replay;
    recorder.Start();
    for (int i = 0; i < 3000 && (!recorder.IsRunning() || recorder.Game()->Input().FrameCount() < 60) && !recorder.LoadFailed(); ++i) {
      Platform::AssetCatalog::Current().Pump();
      recorder.StepHeadless();
    }
    ASSERT_TRUE(recorder.IsRunning()) << recorder.LoadError;
    recorder.SaveReplay();
    VORNPlayer::OverridingLevelSource.reset();
  }
  Lua::BindLevelHost(shell.env.State());
  const auto lua = [&shell](const std::string& code) {
    return shell.env.DoString("return tostring(" + code + ")", "host")[0].AsString().value_or("?");
  };
  EXPECT_EQ(lua("VORNPlayer.World"), "nil");
  ASSERT_TRUE(shell.manager->PlayLevel("sample", "Sample", std::nullopt, ""));
  shell.Enter();
  auto running = [&shell] { return shell.Scene() && shell.Scene()->Host() && shell.Scene()->Host()->IsRunning(); };
  for (int i = 0; i < 400 && !running(); ++i) shell.world.Frame();
  ASSERT_TRUE(running());
  VORNPlayer& host = *shell.Scene()->Host();
  const auto world = [&lua] {
    return lua("VORNPlayer.World.Name") + " " + lua("VORNPlayer.World.Level") + " " + lua("VORNPlayer.World.Simple");
  };
  EXPECT_EQ(world(), "VORN Player sample false");

  struct Bad {
    const char* call;
    const char* error;
  };
  for (const Bad& bad : {Bad{"VORNPlayer.CreateSimpleWorld('no-such-level')", "No level \"no-such-level\" in "},
                         Bad{"VORNPlayer.CreateSimpleWorld('../levels/sample')", "is not a level path"},
                         Bad{"VORNPlayer.CreateSimpleWorld('sample', 3, 2)", "not player 3 of 2"},
                         Bad{"VORNPlayer.CreateSimpleWorld('sample', 1, 0)", "not player 1 of 0"},
                         Bad{"VORNPlayer.CreateSimpleWorld('sample', 1.5)", "the player id must be a whole number"},
                         Bad{"VORNPlayer.CreateSimpleWorld(nil)", "VORNPlayer.CreateSimpleWorld"},
                         Bad{"VORNPlayer.LoadReplayAndCreateWorld('')", "the replay path is empty"},
                         Bad{"VORNPlayer.World = {}", "VORNPlayer.World is read-only"}}) {
    try {
      shell.env.DoString(bad.call, "bad");
      ADD_FAILURE() << bad.call << " was taken";
    } catch (const Lua::LuaError& error) {
      EXPECT_THAT(error.what(), ::testing::HasSubstr(bad.error)) << bad.call;
    }
  }
  EXPECT_TRUE(host.IsRunning()) << "a refused call stops nothing";
  EXPECT_FALSE(host.IsLoading());

  // The simple world of the sample, for player 2 of 2, stepped by the level scene frame after frame.
  shell.env.DoString("VORNPlayer.Instance:CreateSimpleWorld('sample', 2, 2)", "simple");
  for (int i = 0; i < 400 && !(running() && host.Game()->IsSimple()); ++i) shell.world.Frame();
  ASSERT_TRUE(running()) << host.LoadError;
  EXPECT_EQ(world(), "VORN Player sample true");
  EXPECT_EQ(host.LevelData()->CurrentPlayerId, 2);
  EXPECT_EQ(host.LevelData()->PlayerCount, 2);
  const std::int32_t ticks = host.Game()->Input().FrameCount();
  for (int i = 0; i < 5; ++i) shell.world.Frame();
  EXPECT_GT(host.Game()->Input().FrameCount(), ticks);
  EXPECT_EQ(lua("VORNPlayer.World.FrameCount"), std::to_string(host.Game()->Input().FrameCount()));
  EXPECT_FALSE(shell.Scene()->Failed()) << shell.Scene()->Error();

  // The recorded game, in place of the simple world.
  shell.env.DoString("VORNPlayer.LoadReplayAndCreateWorld('" + replay.generic_string() + "')", "replay");
  for (int i = 0; i < 400 && !(running() && !host.Game()->IsSimple()); ++i) shell.world.Frame();
  ASSERT_TRUE(running()) << host.LoadError;
  EXPECT_EQ(world(), "VORN Player replay false");
  EXPECT_NE(dynamic_cast<Engine::Simulation::ReplayInputProxy*>(host.Proxy()), nullptr);

  // A file that is not there: the load stops with the path in its reason, and no world stays.
  shell.env.DoString("VORNPlayer.LoadReplayAndCreateWorld('" + (replay.parent_path() / "missing.zip").generic_string() + "')", "missing");
  for (int i = 0; i < 50 && !host.LoadFailed(); ++i) shell.world.Frame();
  EXPECT_TRUE(host.LoadFailed());
  EXPECT_THAT(host.LoadError, ::testing::HasSubstr("missing.zip"));
  EXPECT_FALSE(host.IsRunning());
  EXPECT_EQ(lua("VORNPlayer.World"), "nil");
}

}  // namespace
}  // namespace VORN::BrackMoor
