// The level launch from the shell: the level scene playing the sample (bundled and as a published
// project) headless to its end with the app-level scripts' scene receiving the end, the return to
// the home scene, a level that cannot load, and a launch while a level runs.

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

#include "Shell/Levels/PackagePublish.h"
#include "vorn/engine/publish.pb.h"
#include "tests/Shell/Levels/LevelLaunchTesting.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::LevelOrigin;
using Engine::QVBridge::VORNPlayer;
using vorn::engine::proto::PublishedBundle;
using Testing::EndOfSample;
using Testing::ExpectBackHome;
using Testing::PlayToEnd;
using Testing::ShellLevel;

// ---- The sample played through the shell, to its end and back home

TEST(LevelLaunch, PlaysTheSampleFromTheShellToItsEndAndReturnsHome) {
  ShellLevel shell;
  // As the scripts' "Play" does it: fill the slot, then load the level scene.
  shell.env.DoString(R"(
    Played = SimulationService.PlayLevel("sample", "Sample", { UsedUnits = {}, Note = "from Lua" }, "")
    Scene.Load(SimulationService.LevelScene))", "play");
  ASSERT_TRUE(VORNPlayer::OverridingLevelSource);
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->LevelName, "Sample");
  ASSERT_TRUE(VORNPlayer::OverridingLevelSource->DataContext);
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->DataContext->at("Note"), "from Lua");
  const EndOfSample end = PlayToEnd(shell, true);
  EXPECT_EQ(end.ticks, 4222);
  EXPECT_EQ(end.reason, "ship lost");
  EXPECT_EQ(end.checkpoint, 0x0C589900u);
  EXPECT_EQ(end.state, 0xd76187fc0985bc49ull);
  EXPECT_EQ(shell.Calls().rfind("defeated ", 0), 0u) << shell.Calls();
  ExpectBackHome(shell);
}

TEST(LevelLaunch, PlaysThePublishedSampleAsADownloadedLevel) {
  ShellLevel shell;
  PlatformManager::Project project("Published sample", 7);
  project.Bundle = std::make_shared<PublishedBundle>(Packages::BundleLevelFolder(
      fs::path(VORN_SOURCE_DIR) / "levels/sample", (fs::path(VORN_SOURCE_DIR) / "packages").string()));
  std::vector<bool> turned;
  PlatformManager::OnScreenOrientation = [&turned](bool portrait) { turned.push_back(portrait); };
  const bool played = PlatformManager{}.PlayProject(project, "single", std::nullopt);
  PlatformManager::OnScreenOrientation = nullptr;
  ASSERT_TRUE(played);
  EXPECT_EQ(turned, std::vector<bool>{false});
  ASSERT_TRUE(VORNPlayer::OverridingLevelSource);
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Origin, LevelOrigin::Downloaded);
  EXPECT_FALSE(VORNPlayer::IsTrustedLevel());
  const EndOfSample end = PlayToEnd(shell);
  EXPECT_EQ(end.ticks, 4222);
  EXPECT_EQ(end.reason, "ship lost");
  EXPECT_EQ(end.checkpoint, 0x0C589900u);
  EXPECT_EQ(end.state, 0xd76187fc0985bc49ull);
  ExpectBackHome(shell);
}

TEST(LevelLaunch, ALevelThatCannotLoadGivesTheScriptsTheirSceneBackAndTheShellGoesOn) {
  ShellLevel shell;
  EXPECT_FALSE(shell.manager->PlayLevel("../outside", "x", std::nullopt, "")) << "a path leaving the levels folder";
  EXPECT_FALSE(VORNPlayer::OverridingLevelSource);
  shell.Enter();
  ASSERT_NE(shell.Scene(), nullptr);
  EXPECT_TRUE(shell.Scene()->Failed());
  EXPECT_EQ(shell.Calls(), "quit");
  ExpectBackHome(shell);

  // A level this install does not have: the same, with the level named in the error.
  shell.env.DoString("Calls = {}", "reset");
  shell.shell.log.Clear();
  ASSERT_TRUE(shell.manager->PlayLevel("no-such-level", "x", std::nullopt, ""));
  shell.Enter();
  ASSERT_NE(shell.Scene(), nullptr);
  EXPECT_TRUE(shell.Scene()->Failed());
  EXPECT_EQ(shell.shell.Errors(),
            std::vector<std::string>{"The level could not be played: No level \"no-such-level\" in this install."});
  EXPECT_EQ(shell.Calls(), "quit");
  ExpectBackHome(shell);

  // The shell is still usable: the sample plays.
  shell.env.DoString("Calls = {}", "reset");
  ASSERT_TRUE(shell.manager->PlayLevel("sample", "Sample", std::nullopt, ""));
  shell.Enter();
  for (int i = 0; i < 400 && !(shell.Scene()->Host() && shell.Scene()->Host()->IsRunning()); ++i) shell.world.Frame();
  ASSERT_TRUE(shell.Scene()->Host() && shell.Scene()->Host()->IsRunning()) << shell.Scene()->Error();
}

TEST(LevelLaunch, ALaunchWhileALevelRunsReplacesItAndStopPlayerLoopHaltsTheHost) {
  ShellLevel shell;
  ASSERT_TRUE(shell.manager->PlayLevel("sample", "Sample", std::nullopt, ""));
  shell.Enter();
  auto running = [&shell] { return shell.Scene() && shell.Scene()->Host() && shell.Scene()->Host()->IsRunning(); };
  for (int i = 0; i < 400 && !running(); ++i) shell.world.Frame();
  ASSERT_TRUE(running());
  for (int i = 0; i < 3; ++i) shell.world.Frame();
  EXPECT_GT(shell.Scene()->Host()->Game()->Input().FrameCount(), 0);

  shell.manager->StopPlayerLoop(shell.world.Find(LevelScene::ObjectName));
  EXPECT_FALSE(shell.Scene()->Host()->IsRunning());
  shell.manager->StopPlayerLoop(shell.world.Find("HomePage"));  // no host there: nothing

  shell.Enter();
  ASSERT_NE(shell.Scene(), nullptr);
  EXPECT_NE(VORNPlayer::Instance, nullptr);
  EXPECT_EQ(VORNPlayer::Instance, shell.Scene()->Host());
  for (int i = 0; i < 400 && !running(); ++i) shell.world.Frame();
  ASSERT_TRUE(running());
  EXPECT_FALSE(shell.Scene()->Failed());
  EXPECT_EQ(shell.CallCount(), 0);
}

}  // namespace
}  // namespace VORN::BrackMoor
