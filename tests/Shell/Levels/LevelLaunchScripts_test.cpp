// The level launch from the shell: the level host's table in the app-level scripts, and the
// preview scene the scripts build in.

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

#include "Shell/Lua/BindLevels.h"
#include "vorn/engine/data.pb.h"
#include "tests/Shell/Levels/LevelLaunchTesting.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::VORNPlayer;
using Testing::ExpectBackHome;
using Testing::ShellLevel;

// ---- The level host from the app-level scripts

TEST(LevelLaunch, TheScriptsTableChecksItsArguments) {
  ShellLevel shell;
  for (const char* call : {"SimulationService.PlayLevel(nil)", "SimulationService.PlayLevel('a', 'b', 5)",
                           "SimulationService.PlayLevel('a', 'b', {1, 2})", "SimulationService.StopPlayerLoop('x')"}) {
    EXPECT_THROW(shell.env.DoString(call, "bad"), Lua::LuaError) << call;
  }
  EXPECT_EQ(shell.env.DoString("return tostring(SimulationService.PlayLevel('../up', 'x'))", "c")[0].AsString(), "false");
  shell.env.DoString("SimulationService.PreloadLevel('next')", "c");
  ASSERT_TRUE(VORNPlayer::PreloadLevelSource);
  shell.env.DoString("SimulationService.PreloadLevel(nil)", "c");
  EXPECT_FALSE(VORNPlayer::PreloadLevelSource);
}

// The level host's table in the app-level scripts: without a host its statics and JSON printer
// work and its operations and fields are errors; with the sample running its fields read and
// write the host, its operations reach it (a preview with one more unit, the loop stopped), also
// as methods of VORNPlayer.Instance.
TEST(LevelLaunch, TheScriptsReachTheLevelHostsOperationsFieldsAndStatics) {
  ShellLevel shell;
  Lua::BindLevelHost(shell.env.State());
  const auto lua = [&shell](const std::string& code) {
    return shell.env.DoString("return tostring(" + code + ")", "host")[0].AsString().value_or("?");
  };
  EXPECT_EQ(lua("VORNPlayer.Instance"), "nil");
  EXPECT_EQ(lua("VORNPlayer.IsTrustedLevel()"), "false");
  EXPECT_EQ(lua("VORNPlayer.PrettyPrintJson('{\"a\":[1]}')"), "{\n    \"a\": [\n        1\n    ]\n}");
  shell.env.DoString("VORNPlayer.UseGridGraph = true", "set");
  EXPECT_TRUE(VORNPlayer::UseGridGraph);
  shell.env.DoString("VORNPlayer.UseGridGraph = false", "set");
  shell.env.DoString("Remaining = {} VORNPlayer.OnTransitionMapsTraverseProgressCallback = function(n) Remaining[#Remaining + 1] = n end", "set");
  ASSERT_TRUE(VORNPlayer::OnTransitionMapsTraverseProgressCallback);
  VORNPlayer::OnTransitionMapsTraverseProgressCallback(2);
  EXPECT_EQ(lua("Remaining[1]"), "2");
  shell.env.DoString("VORNPlayer.OnTransitionMapsTraverseProgressCallback = nil", "clear");
  EXPECT_FALSE(VORNPlayer::OnTransitionMapsTraverseProgressCallback);
  for (const char* bad : {"VORNPlayer.OnBackButton()", "VORNPlayer.CreatePreviewWorld('Footman')", "return VORNPlayer.LoadComplete",
                          "VORNPlayer.PrettyPrintJson('{')", "VORNPlayer.UseGridGraph = 1", "VORNPlayer.NoSuchField = 1",
                          "VORNPlayer.SetTraversingTransitionMaps(nil)"}) {
    EXPECT_THROW(shell.env.DoString(bad, "bad"), Lua::LuaError) << bad;
  }

  ASSERT_TRUE(shell.manager->PlayLevel("sample", "Sample", std::nullopt, ""));
  shell.Enter();
  auto running = [&shell] { return shell.Scene() && shell.Scene()->Host() && shell.Scene()->Host()->IsRunning(); };
  for (int i = 0; i < 400 && !running(); ++i) shell.world.Frame();
  ASSERT_TRUE(running());
  VORNPlayer& host = *shell.Scene()->Host();
  EXPECT_EQ(lua("VORNPlayer.Instance == VORNPlayer"), "true");
  EXPECT_EQ(lua("VORNPlayer.LoadComplete"), "true");
  EXPECT_EQ(lua("VORNPlayer.GetMultiplayerGamePlayersInfo()"), "nil");
  shell.env.DoString("VORNPlayer.BlockLoading = true VORNPlayer.LoadingStatus = 'from Lua' VORNPlayer.Instance:ClearAnimationManagers()", "set");
  EXPECT_TRUE(host.BlockLoading);
  EXPECT_EQ(host.LoadingStatus, "from Lua");
  host.BlockLoading = false;

  shell.env.DoString("VORNPlayer.Instance:CreatePreviewWorld('Footman')", "preview");
  EXPECT_FALSE(host.IsRunning()) << "the running world went first";
  for (int i = 0; i < 400 && !running(); ++i) shell.world.Frame();
  ASSERT_TRUE(running()) << host.LoadError;
  const auto& units = host.LevelData()->TriggerSettings->used_units();
  EXPECT_NE(std::find(units.begin(), units.end(), "Footman"), units.end());
  shell.env.DoString("VORNPlayer.StopPlayerLoop()", "stop");
  EXPECT_FALSE(host.IsRunning());
}

// The level scene's preview mode brings the host up without its normal load; the play page's
// preview (LevelPlay.PreviewLevel) then has the scripts build the simple world of the sample in
// it, which runs on until the back button takes the scripts home. A level the install does not
// hold, or a path the shell refuses, builds nothing. A unit's preview builds the preview world there.
TEST(LevelLaunch, ThePreviewSceneWaitsForTheScriptsWhichBuildTheSimpleWorldUntilBack) {
  ShellLevel shell(std::nullopt, 1);
  Lua::BindLevelHost(shell.env.State());
  for (const char* script : {"Manager/SceneManager.lua.txt", "Play/LevelPlay.lua.txt"}) {
    std::ifstream in(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua" / script);
    shell.env.DoString(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), script);
  }
  // The home scene as the scripts' scene manager loads it, without its pages and sounds.
  shell.env.DoString(R"(
    SceneManager.HomeScene = "Home"
    UISoundManager = { LoadSound = function() end }
    Scene.Find = function() return nil end)", "home");
  const auto lua = [&shell](const std::string& code) {
    return shell.env.DoString("return tostring(" + code + ")", "lua")[0].AsString().value_or("?");
  };
  const auto frame = [&shell] {
    shell.world.Frame();
    shell.binding.Poll();
    shell.env.Tick();
  };
  const auto host = [&shell]() -> VORNPlayer* { return shell.Scene() != nullptr ? shell.Scene()->Host() : nullptr; };

  // Loaded on its own, the preview scene's host is the running host and loads nothing.
  ASSERT_TRUE(shell.manager->PlayLevel("sample", "Sample", std::nullopt, ""));
  shell.env.DoString("Scene.Load(SimulationService.LevelPreviewScene)", "load");
  for (int i = 0; i < 20; ++i) frame();
  ASSERT_NE(host(), nullptr);
  EXPECT_EQ(VORNPlayer::Instance, host());
  EXPECT_FALSE(host()->IsLoading());
  EXPECT_FALSE(host()->IsRunning());
  EXPECT_EQ(lua("VORNPlayer.World"), "nil");
  EXPECT_FALSE(shell.Scene()->Failed()) << shell.Scene()->Error();
  shell.world.LoadSceneAsync("Home");
  frame();
  ASSERT_EQ(VORNPlayer::Instance, nullptr);

  // The play page's preview: every world the host holds is the simple one, ticking frame after frame.
  EXPECT_EQ(lua("LevelPlay.PreviewLevel('sample')"), "true");
  bool onlySimple = true;
  for (int i = 0; i < 400 && !(host() != nullptr && host()->IsRunning()); ++i) {
    frame();
    if (host() != nullptr && host()->Game() != nullptr && !host()->Game()->IsSimple()) onlySimple = false;
  }
  ASSERT_NE(host(), nullptr);
  ASSERT_TRUE(host()->IsRunning()) << host()->LoadError;
  EXPECT_TRUE(onlySimple) << "the scene started no load of its own";
  EXPECT_EQ(shell.world.ActiveSceneName(), LevelScene::PreviewSceneName);
  EXPECT_EQ(lua("VORNPlayer.World.Level") + " " + lua("VORNPlayer.World.Simple"), "sample true");
  const std::int32_t ticks = host()->Game()->Input().FrameCount();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_GT(host()->Game()->Input().FrameCount(), ticks);
  EXPECT_EQ(shell.CallCount(), 0) << shell.Calls();

  EXPECT_EQ(lua("SceneManager:GetInstance():OnCommand('back')"), "true");
  for (int i = 0; i < 5; ++i) frame();
  ExpectBackHome(shell);
  EXPECT_EQ(lua("SceneManager:GetInstance().current_scene.name"), "HomePage");
  EXPECT_EQ(lua("SceneManager:GetInstance():OnCommand('back')"), "false") << "the home page keeps no preview";

  EXPECT_EQ(lua("LevelPlay.PreviewLevel('../levels/sample')"), "false");
  EXPECT_EQ(lua("LevelPlay.PreviewLevel('no-such-level')"), "true");
  for (int i = 0; i < 10; ++i) frame();
  ExpectBackHome(shell);

  // A unit's preview, as the debug command line asks for it: the level host's preview world, the
  // sample's whole world with the unit among its trigger settings' used units, which then plays
  // as the level does. A command without a unit previews nothing.
  EXPECT_EQ(lua("LevelPlay.RunDebugCommand('preview-unit sample')"), "false");
  EXPECT_EQ(lua("LevelPlay.RunDebugCommand('preview-unit sample Footman')"), "true");
  for (int i = 0; i < 400 && !(host() != nullptr && host()->IsRunning()); ++i) frame();
  ASSERT_NE(host(), nullptr);
  ASSERT_TRUE(host()->IsRunning()) << host()->LoadError;
  EXPECT_EQ(shell.world.ActiveSceneName(), LevelScene::PreviewSceneName);
  EXPECT_FALSE(host()->Game()->IsSimple());
  ASSERT_NE(host()->LevelData()->TriggerSettings, nullptr);
  const auto& used = host()->LevelData()->TriggerSettings->used_units();
  EXPECT_NE(std::find(used.begin(), used.end(), "Footman"), used.end());
  EXPECT_EQ(lua("SceneManager:GetInstance().current_scene.name"), "UnitPreview");
  const std::int32_t previewTicks = host()->Game()->Input().FrameCount();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_GT(host()->Game()->Input().FrameCount(), previewTicks);
  // It is left as a played level is: the back key is its HUD's, and quitting goes home.
  EXPECT_EQ(lua("SceneManager:GetInstance():OnCommand('back')"), "false");
  shell.env.DoString("SceneManager:GetInstance().current_scene:OnQuit(nil)", "quit");
  for (int i = 0; i < 5; ++i) frame();
  ExpectBackHome(shell);
}

}  // namespace
}  // namespace VORN::BrackMoor
