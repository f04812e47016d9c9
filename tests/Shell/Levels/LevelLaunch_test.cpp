// The level launch from the shell: the level host's slots as the shell fills them, the level scene
// playing the sample (bundled and as a published project) headless to its end with the app-level
// scripts' scene receiving the end, the return to the home scene, a level that cannot load, a
// launch while a level runs, and the main-thread queue with the room choice; the multiplayer
// wrappers and the published projects from the scripts' tables.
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
#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/prefs/PersistentData.h"
#include "Shell/Levels/LevelLaunch.h"
#include "Shell/Levels/PackageFormat.h"
#include "Shell/Levels/PackagePublish.h"
#include "Shell/Levels/PlatformManager.h"
#include "Shell/Lua/BindLevels.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/Application.h"
#include "Shell/Services/InAppPurchaseManager.h"
#include "Shell/Services/SimulationManager.h"
#include "Shell/Store/StoreLua.h"
#include "Shell/Ui/ZendoAdapters.h"
#include "platform/servers/LocalCrypto.h"
#include "platform/services/StoreCalls.h"
#include "vorn/engine/data.pb.h"
#include "tests/Engine/Simulation/MultiplayerLoopback.h"
#include "tests/Shell/ShellTesting.h"
#include "tests/platform/servers/ServersTesting.h"
#include "Shell/Lua/BindServices.h"
#include "Shell/Services/NetworkManager.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Net/RpcClient.h"
#include "platform/servers/GameServer.h"
#include "vorn/engine/publish.pb.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::LevelOrigin;
using Engine::QVBridge::LevelSource;
using Engine::QVBridge::VORNPlayer;
using vorn::engine::proto::PublishedBundle;
using vorn::engine::proto::PublishedModule;

// The app-level scripts as far as a level needs them: the scene manager's current scene, which
// records the level's calls and goes back to the home scene at the end, the scripts'
// simulation manager, which adds no cards and no upgrades, and a data manager without saves.
constexpr const char* Scripts = R"(
Calls = {}
SceneManager = { instance = nil }
function SceneManager:GetInstance()
  if SceneManager.instance == nil then
    SceneManager.instance = { current_scene = {} }
  end
  return SceneManager.instance
end
local scene = SceneManager:GetInstance().current_scene
local function Home() Scene.Load("Home") end
function scene:OnDefeated(stats, helper) Calls[#Calls + 1] = "defeated " .. stats.GameTime; Home() end
function scene:OnVictory(stats, helper) Calls[#Calls + 1] = "victory"; Home() end
function scene:OnQuit(stats) Calls[#Calls + 1] = "quit"; Home() end
function scene:OnCommand(command, args) Calls[#Calls + 1] = "command " .. command; return nil end
SimulationManager = {}
function SimulationManager:GetInstance() return SimulationManager end
function SimulationManager:GetCardModules() return {} end
function SimulationManager:ApplyUpgradeToHost(data) end
DataManager = {}
function DataManager:GetInstance() return DataManager end
function DataManager:GetMapSaveData(key) return nil end
function DataManager:SetMapSaveData(key, save) end
function DataManager:SetMapEntry(key, entry) end
)";

struct ShellLevel {
  // `levels`: the install's levels folder (none: the source tree's); `stepsPerFrame`: the level's
  // ticks per frame.
  explicit ShellLevel(std::optional<fs::path> levels = std::nullopt, std::int32_t stepsPerFrame = 64) {
    env.DoString(Scripts, "test");
    world.RegisterScene("Home", [](Platform::SceneWorld& w) { w.CreateObject("HomePage"); });
    LevelSceneOptions options;
    options.LevelsFolder = levels.value_or(fs::path(VORN_SOURCE_DIR) / "levels");
    options.PackagesFolder = (fs::path(VORN_SOURCE_DIR) / "packages").string();
    options.RandomSeed = 0;  // the level's own seed, as `vorn simulate`
    options.CallWaves = true;
    options.StepsPerFrame = stepsPerFrame;
    options.LuaEnv = env.State();
    // A kernel service survives scene loads, as the kernel's children do.
    manager = SimulationManager::Create(world);
    world.DontDestroyOnLoad(manager->Object());
    // In place of the service's own registration (the asset catalogue's levels).
    LevelScene::Register(world, options);
    SimulationManager::BindLua(env.State());
  }
  ~ShellLevel() {
    VORNPlayer::OverridingLevelSource.reset();
    VORNPlayer::PreloadLevelSource.reset();
    // A walk of transition maps a test left on would call into this Lua state after it is gone.
    VORNPlayer::OnTransitionMapsTraverseProgressCallback = nullptr;
    VORNPlayer::m_transitionMapPaths.reset();
  }

  LevelScene* Scene() {
    const Platform::SceneObjectId object = world.Find(LevelScene::ObjectName);
    return world.IsAlive(object) ? world.GetComponent<LevelScene>(object) : nullptr;
  }
  std::string Calls() { return env.DoString("return table.concat(Calls, ',')", "calls")[0].AsString().value_or("?"); }
  std::int32_t CallCount() { return std::stoi(env.DoString("return tostring(#Calls)", "calls")[0].AsString().value_or("0")); }
  void Enter() {
    world.LoadSceneAsync(std::string(LevelScene::SceneName));
    world.Frame();
  }
  // Frames until the scripts got a call (at most `frames`); true when they did.
  bool FramesUntilCalled(int frames) {
    for (int i = 0; i < frames; ++i) {
      world.Frame();
      binding.Poll();
      if (CallCount() > 0) return true;
    }
    return false;
  }

  Testing::ShellFixture shell;
  Platform::SceneWorld world;
  Lua::LuaEnv env;
  Lua::SceneBinding binding{env, world};
  SimulationManager* manager = nullptr;
};

// ---- The sample played through the shell, to its end and back home

struct EndOfSample {
  std::int32_t ticks;
  std::string reason;
  std::uint32_t checkpoint;
  std::uint64_t state;
};

// `entered`: the scripts loaded the level scene already (it loads at the next frame).
EndOfSample PlayToEnd(ShellLevel& shell, bool entered = false) {
  if (entered) shell.world.Frame();
  else shell.Enter();
  LevelScene* scene = shell.Scene();
  EXPECT_NE(scene, nullptr);
  if (scene == nullptr) return {};
  EXPECT_TRUE(shell.FramesUntilCalled(2000)) << scene->Error();
  EXPECT_FALSE(scene->Failed()) << scene->Error();
  EXPECT_TRUE(scene->EndReported());
  Engine::Simulation::HeadlessGame* game = scene->Host() ? scene->Host()->Game() : nullptr;
  if (game == nullptr) return {};
  return {game->Input().FrameCount(), game->EndGame().EndReason(),
          static_cast<std::uint32_t>(Engine::Simulation::UnitCheckPointHash(*game)), Engine::Simulation::StateHash(*game)};
}

void ExpectBackHome(ShellLevel& shell) {
  shell.world.Frame();
  EXPECT_EQ(shell.world.ActiveSceneName(), "Home");
  EXPECT_TRUE(shell.world.IsAlive(shell.world.Find("HomePage")));
  EXPECT_EQ(shell.Scene(), nullptr);
  EXPECT_EQ(VORNPlayer::Instance, nullptr) << "the level host went with its scene";
}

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
  {
    const fs::path settings = levels / "first" / "Settings.json";
    std::ifstream in(settings);
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(in);
    json["settings"]["transitionMaps"] = {"second"};
    in.close();
    std::ofstream(settings) << json.dump();
  }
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

// ---- The slots as each operation fills them

TEST(LevelLaunchSlots, PlayLevelAndPreloadLevelFillTheirRecords) {
  Testing::ShellFixture fixture;
  // No app configuration: none of the three switches.
  LevelSource plain = SimulationManager::PlayLevelSource("a/b", "Name", Engine::QVBridge::DataContextMap{{"k", 1}}, "base");
  EXPECT_EQ(plain.Level, "a/b");
  EXPECT_EQ(plain.LevelName, "Name");
  EXPECT_EQ(plain.BaseLevelEntry, "base");
  ASSERT_TRUE(plain.DataContext);
  EXPECT_EQ(plain.DataContext->at("k"), 1);
  EXPECT_FALSE(plain.NoBrackMoor);
  EXPECT_FALSE(plain.PortraitMode);
  EXPECT_FALSE(plain.DisableNavmeshObstaclesInRvo);
  EXPECT_EQ(plain.Origin, LevelOrigin::Bundled);

  using Orientation = vorn::platform::proto::ResolutionConfiguration;
  struct Case {
    std::optional<Orientation::OrientationType> orientation;
    bool navmesh;
    bool portrait;
  };
  for (const Case& c : {Case{Orientation::PORTRAIT, true, true}, Case{Orientation::BOTH, false, false},
                        Case{Orientation::LANDSCAPE, false, false}, Case{std::nullopt, true, false}}) {
    auto app = std::make_shared<Platform::App>();
    app->Configuration.emplace();
    if (c.orientation) app->Configuration->mutable_resolution()->set_orientation(*c.orientation);
    if (c.navmesh) app->Configuration->mutable_game()->set_disable_navmesh_obstacles_in_rvo(true);
    Platform::App::Instance() = app;
    const LevelSource source = SimulationManager::PlayLevelSource("l", "", std::nullopt, "");
    EXPECT_TRUE(source.NoBrackMoor);
    EXPECT_EQ(source.PortraitMode, c.portrait);
    EXPECT_EQ(source.DisableNavmeshObstaclesInRvo, c.navmesh);
  }

  Platform::SceneWorld world;
  SimulationManager* manager = SimulationManager::Create(world);
  manager->PreloadLevel("next");
  ASSERT_TRUE(VORNPlayer::PreloadLevelSource);
  EXPECT_EQ(VORNPlayer::PreloadLevelSource->Level, "next");
  EXPECT_TRUE(VORNPlayer::PreloadLevelSource->LevelName.empty());
  manager->PreloadLevel("");
  EXPECT_FALSE(VORNPlayer::PreloadLevelSource);

  SimulationManager::SceneFog() = true;
  manager->EnterPlayMode();
  EXPECT_FALSE(SimulationManager::SceneFog());
  SimulationManager::SceneFog() = true;
  manager->ExitPlayMode();
  EXPECT_FALSE(SimulationManager::SceneFog());
}

PublishedModule& AddModule(PublishedBundle& bundle, const std::string& package, const std::string& name) {
  PublishedModule& module = *bundle.add_modules();
  if (!package.empty()) module.set_module(package);
  module.set_name(name);
  return module;
}

// A level "Lvl" depending on "Art" (which depends back on "Lvl") and on the registry package
// "pkg" 1.0 whose entry is "Mod"; "Loose" has no data; "Lvl" turns portrait.
PublishedBundle ProjectBundle() {
  PublishedBundle bundle;
  auto* info = bundle.add_packages();
  info->set_identifier("pkg");
  info->set_version("1.0");
  info->set_entry("Mod");
  PublishedModule& mod = AddModule(bundle, "pkg@1.0", "Mod");
  mod.mutable_data();
  mod.set_trigger("mod trigger");
  auto* modImage = mod.mutable_image_data()->add_images();
  modImage->set_name("shared.png");
  modImage->set_data("from-mod");
  PublishedModule& art = AddModule(bundle, "", "Art");
  art.mutable_data()->mutable_settings()->add_dependencies("Lvl");
  auto* artImage = art.mutable_image_data()->add_images();
  artImage->set_name("banner.png");
  artImage->set_data("from-art");
  auto* script = art.mutable_additional_scripts_data()->add_additional_scripts();
  script->set_name("tools/Helper.lua.txt");
  script->set_data("helper");
  AddModule(bundle, "", "Loose");
  PublishedModule& level = AddModule(bundle, "", "Lvl");
  auto* settings = level.mutable_data()->mutable_settings();
  settings->add_dependencies("Art");
  settings->add_dependencies("Missing");
  settings->add_registry_dependencies()->set_identifier("pkg");
  level.mutable_data()->mutable_display_settings()->set_orientation(vorn::engine::proto::DisplaySettings::PORTRAIT);
  auto* font = level.mutable_data()->mutable_font_settings()->add_override_fonts();
  font->set_language("ja");
  font->set_font("Gothic");
  level.set_terrain("terrain");
  level.set_waypoints("waypoints");
  level.set_gameentitylist("entities");
  level.set_pathfinding("AAEC");  // bytes 0, 1, 2
  level.set_ui_xml("<ui/>");
  auto* own = level.mutable_image_data()->add_images();
  own->set_name("banner.png");
  own->set_data("from-level");
  auto* sound = level.mutable_audio_data()->add_audios();
  sound->set_name("horn.ogg");
  sound->set_data("ogg");
  for (const char* name : {"Main.lua.txt", "Plain.lua"}) {
    auto* levelScript = level.mutable_additional_scripts_data()->add_additional_scripts();
    levelScript->set_name(name);
    levelScript->set_data(name);
  }
  bundle.set_entry_point("Lvl");
  return bundle;
}

TEST(LevelLaunchSlots, APublishedLevelBecomesTheRecordsOverrides) {
  Testing::ShellFixture fixture;
  const PublishedBundle bundle = ProjectBundle();
  const std::optional<LevelSource> found =
      ProjectLevelSource(bundle, "Project", "Lvl", Engine::QVBridge::DataContextMap{{"a", "b"}}, "mode-x");
  ASSERT_TRUE(found);
  const LevelSource& source = *found;
  EXPECT_EQ(source.Level, "Lvl");
  EXPECT_EQ(source.LevelName, "Project");
  EXPECT_EQ(source.Multiplayer, "mode-x");
  EXPECT_TRUE(source.NoBrackMoor);
  EXPECT_TRUE(source.PortraitMode);
  EXPECT_EQ(source.Origin, LevelOrigin::Downloaded);
  EXPECT_TRUE(source.PatchFiles.empty());
  EXPECT_TRUE(source.BaseLevelEntry.empty());
  ASSERT_EQ(source.ModifiedPackageInfo.size(), 1u);
  EXPECT_EQ(source.ModifiedPackageInfo.at("pkg").entry(), "Mod");
  // Module keys: the name alone without a package, else package "://" name.
  EXPECT_EQ(source.ModifiedTriggerData, (std::map<std::string, std::string>{
                                            {"pkg@1.0://Mod", "mod trigger"}, {"Art", ""}, {"Loose", ""}, {"Lvl", ""}}));
  EXPECT_EQ(source.ModifiedUiXmlData.at("Lvl"), "<ui/>");
  EXPECT_EQ(source.ModifiedUiXmlData.at("Loose"), "");
  EXPECT_EQ(source.ModifiedDataModules.size(), 3u);
  EXPECT_FALSE(source.ModifiedDataModules.contains("Loose")) << "a module without data";
  EXPECT_EQ(source.ModifiedTerrainData, "terrain");
  EXPECT_EQ(source.ModifiedWaypointsData, "waypoints");
  EXPECT_EQ(source.ModifiedGameEntityData, "entities");
  EXPECT_EQ(source.ModifiedPathingData, std::string("\0\1\2", 3));
  ASSERT_TRUE(source.OverrideFontData);
  EXPECT_EQ(*source.OverrideFontData, (std::vector<std::pair<std::string, std::string>>{{"ja", "Gothic"}}));
  // The walk: Art (its cycle back to Lvl walked once), the missing module skipped, the package's
  // entry; the level's own image wins over Art's.
  using Engine::QVBridge::CustomAssetType;
  EXPECT_EQ(source.CustomAssetsRawData, (std::map<Engine::QVBridge::CustomAssetKey, std::string>{
                                            {{"banner.png", CustomAssetType::Image}, "from-level"},
                                            {{"shared.png", CustomAssetType::Image}, "from-mod"},
                                            {{"horn.ogg", CustomAssetType::Audio}, "ogg"}}));
  EXPECT_EQ(source.AdditionalScriptData.at("Art"), (Engine::QVBridge::ScriptList{{"tools/Helper", "helper"}}));
  EXPECT_EQ(source.AdditionalScriptData.at("Lvl"),
            (Engine::QVBridge::ScriptList{{"Main", "Main.lua.txt"}, {"Plain.lua", "Plain.lua"}}));
}

TEST(LevelLaunchSlots, APublishedLevelThatCannotBePlayedStoresNothing) {
  Testing::ShellFixture fixture;
  PlatformManager::Project project("P", 3);
  project.Bundle = std::make_shared<PublishedBundle>(ProjectBundle());
  VORNPlayer::OverridingLevelSource = SimulationManager::PlayLevelSource("before", "", std::nullopt, "");
  int turns = 0;
  PlatformManager::OnScreenOrientation = [&turns](bool) { ++turns; };
  PlatformManager platform;

  EXPECT_FALSE(platform.PlayProjectLevel(project, "x", std::nullopt, ""));
  EXPECT_EQ(fixture.Errors(), std::vector<std::string>{"Failed to find entry point for \"x\"."});

  auto expectThrows = [&](const std::function<void(PublishedBundle&)>& spoil) {
    PublishedBundle bundle = ProjectBundle();
    spoil(bundle);
    project.Bundle = std::make_shared<PublishedBundle>(bundle);
    EXPECT_THROW(platform.PlayProjectLevel(project, "Lvl", std::nullopt, ""), ProjectLevelError);
  };
  expectThrows([](PublishedBundle& b) { *b.add_packages() = b.packages(0); });
  expectThrows([](PublishedBundle& b) { b.mutable_modules(3)->set_pathfinding("not base64!"); });
  expectThrows([](PublishedBundle& b) {
    // The package's entry is a second "Art" with scripts of its own.
    b.mutable_packages(0)->set_entry("Art");
    b.mutable_modules(0)->set_name("Art");
    b.mutable_modules(0)->mutable_additional_scripts_data()->add_additional_scripts()->set_name("x.lua.txt");
  });
  expectThrows([](PublishedBundle& b) { b.mutable_modules(3)->clear_data(); });
  EXPECT_EQ(turns, 0) << "the screen turns only for a level that plays";
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Level, "before");

  // A level written with backslashes: one error, played with forward slashes.
  PublishedBundle slashed = ProjectBundle();
  slashed.mutable_modules(3)->set_name("maps/Lvl");
  project.Bundle = std::make_shared<PublishedBundle>(slashed);
  fixture.log.Clear();
  EXPECT_TRUE(platform.PlayProjectLevel(project, "maps\\Lvl", std::nullopt, ""));
  EXPECT_EQ(fixture.Errors(),
            std::vector<std::string>{"Level path \"maps\\Lvl\" contains invalid character '\\', please use '/' instead."});
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Level, "maps/Lvl");
  EXPECT_EQ(turns, 1);
  PlatformManager::OnScreenOrientation = nullptr;
  VORNPlayer::OverridingLevelSource.reset();
}

// ---- The main-thread queue and the room choice

TEST(LevelLaunchRooms, QueuedActionsRunOnePerFrameInOrder) {
  Testing::ShellFixture fixture;
  Platform::SceneWorld world;
  SimulationManager* manager = SimulationManager::Create(world);
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) manager->Enqueue([&ran, i] { ran.push_back(i); });
  EXPECT_EQ(manager->QueuedActions(), 3u);
  for (int frame = 1; frame <= 3; ++frame) {
    world.Frame();
    EXPECT_EQ(ran.size(), static_cast<std::size_t>(frame));
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  world.Frame();
  EXPECT_EQ(ran.size(), 3u);
}

TEST(LevelLaunchRooms, ChoosesTheFirstRoomOfTheLevelWithAFreeSeat) {
  using Engine::Multiplayer::PlayerInfo;
  using Engine::Multiplayer::RoomInfo;
  auto room = [](std::string game, std::string id, std::int32_t max, std::vector<PlayerInfo> players) {
    RoomInfo info;
    info.gameName = std::move(game);
    info.roomId = std::move(id);
    info.maxPlayers = max;
    info.players = std::move(players);
    return info;
  };
  const PlayerInfo present{std::string("p1"), std::nullopt};
  const PlayerInfo absent{};
  const std::vector<RoomInfo> rooms = {room("other", "r1", 2, {}), room("lvl", "r2", 2, {present, present}),
                                       room("lvl", "r3", 2, {present, absent}), room("lvl", "r4", 2, {})};
  const RoomInfo* chosen = SimulationManager::ChooseRoom(rooms, "lvl");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->roomId, "r3") << "another game's room and a full room skipped, an absent player not counted";
  EXPECT_EQ(SimulationManager::ChooseRoom(rooms, "none"), nullptr);
  EXPECT_TRUE(SimulationManager::AllPlayersJoined(rooms[1]));
  EXPECT_FALSE(SimulationManager::AllPlayersJoined(rooms[2]));
  EXPECT_FALSE(SimulationManager::AllPlayersJoined(room("lvl", "r5", 2, {present, PlayerInfo{std::string(), std::nullopt}})));
}

// ---- The connect operations against the loopback lobby and relay

struct LobbyShell {
  LobbyShell() {
    lobby.RelayPort = relay.Port();
    SimulationManager::Lobby() = Engine::Multiplayer::Testing::Loopback(lobby);
    manager = SimulationManager::Create(world);
    VORNPlayer::OverridingLevelSource = SimulationManager::PlayLevelSource("Level", "", std::nullopt, "");
  }
  ~LobbyShell() {
    SimulationManager::Lobby() = {};
    VORNPlayer::OverridingLevelSource.reset();
  }
  // Frames of the shell and of the other player until `done`, within five seconds.
  template <class Done>
  bool Until(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // a hang guard
    while (!done() && std::chrono::steady_clock::now() < end) {
      world.Frame();
      other.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  struct Outcome {
    bool called = false, success = false;
    std::string reason;
    Engine::Multiplayer::MultiplayerManager::ResultCallback Callback() {
      return [this](bool ok, const std::string& why) {
        called = true;
        success = ok;
        reason = why;
      };
    }
  };

  Testing::ShellFixture shell;
  Engine::Multiplayer::Testing::LoopbackRelay relay;
  Engine::Multiplayer::Testing::LoopbackLobby lobby;
  Platform::SceneWorld world;
  SimulationManager* manager = nullptr;
  Platform::RoutineRunner other;
};

TEST(LevelLaunchRooms, MatchmakesForTheLevelInTheSlotWhenMatchmakingStarts) {
  LobbyShell shell;
  LobbyShell::Outcome mine, theirs;
  shell.manager->StartRoutine(shell.manager->StartMatchmake(nullptr, mine.Callback()));
  VORNPlayer::OverridingLevelSource->Level = "Rewritten";  // after the start: not read
  Engine::Multiplayer::MultiplayerManager peer(Engine::Multiplayer::Testing::Loopback(shell.lobby));
  peer.OverridingLevel = [] { return std::optional<std::string>("Level"); };
  shell.other.Start(peer.Matchmake(nullptr, theirs.Callback()));
  ASSERT_TRUE(shell.Until([&] { return mine.called && theirs.called; }));
  EXPECT_TRUE(mine.success) << mine.reason;
  EXPECT_TRUE(theirs.success) << theirs.reason;
  ASSERT_NE(shell.manager->Multiplayer(), nullptr);
  EXPECT_EQ(shell.manager->GetPlayerPosition() + peer.PlayerPosition(), 3);
  EXPECT_TRUE(shell.world.IsAlive(shell.world.Find(MultiplayerManagerComponent::ObjectName)));
  int tickets = 0;
  for (const auto& command : shell.lobby.Received()) {
    if (command["cmd"] != "addTicket") continue;
    ++tickets;
    EXPECT_EQ(command["poolName"], "Level");
    EXPECT_EQ(command["numPlayers"], 2);
  }
  EXPECT_EQ(tickets, 2);
}

TEST(LevelLaunchRooms, ConnectMultiplayerCreatesARoomThatTheHostStartsOnceItIsFull) {
  LobbyShell shell;
  EXPECT_THROW(shell.manager->IsGameHost(), std::logic_error) << "no manager before a connect";
  LobbyShell::Outcome mine, theirs;
  shell.manager->StartRoutine(shell.manager->ConnectMultiplayer(nullptr, mine.Callback()));
  // No room of the level yet: the shell creates one and hosts it.
  ASSERT_TRUE(shell.Until([&] {
    auto* m = shell.manager->Multiplayer();
    return m != nullptr && m->Client() != nullptr && !m->Client()->RoomId.empty();
  }));
  EXPECT_TRUE(shell.manager->IsGameHost());
  Engine::Multiplayer::MultiplayerManager guest(Engine::Multiplayer::Testing::Loopback(shell.lobby));
  std::vector<Engine::Multiplayer::RoomInfo> rooms;
  shell.other.Start(guest.ConnectAndPlay([&rooms](const auto& list) { rooms = list; }, nullptr, nullptr, theirs.Callback()));
  ASSERT_TRUE(shell.Until([&] { return !rooms.empty(); }));
  ASSERT_EQ(rooms[0].gameName, "Level");
  EXPECT_EQ(rooms[0].roomName, "test");
  EXPECT_EQ(rooms[0].maxPlayers, 2);
  guest.JoinRoom(*rooms[0].roomId);
  // The full room's update makes the host start the game: both relay links come up.
  ASSERT_TRUE(shell.Until([&] { return mine.called && theirs.called; }));
  EXPECT_TRUE(mine.success) << mine.reason;
  EXPECT_TRUE(theirs.success) << theirs.reason;
  const auto infos = shell.shell.log.Messages(Platform::LogLevel::Info);
  for (const char* line : {"Multiplayer: no room to join, create a new one", "Multiplayer: all players joined",
                           "Multiplayer: host starting game"}) {
    EXPECT_NE(std::find(infos.begin(), infos.end(), line), infos.end()) << line;
  }

  // CreateMultiplayer replaces the manager with one that survives scene loads; DestroyMultiplayer removes it.
  shell.manager->CreateMultiplayer(nullptr, nullptr);
  EXPECT_TRUE(shell.world.SurvivesSceneLoads(shell.world.Find(MultiplayerManagerComponent::ObjectName)));
  shell.manager->DestroyMultiplayer();
  shell.world.Frame();
  EXPECT_EQ(shell.manager->Multiplayer(), nullptr);
}

// ---- The multiplayer wrappers from the scripts' table, against the loopback lobby and relay

struct LuaLobbyShell : LobbyShell {
  LuaLobbyShell() {
    SimulationManager::BindLua(env.State());
    env.DoString("Events = {}", "events");
  }
  std::string Events() { return env.DoString("return table.concat(Events, ',')", "events")[0].AsString().value_or("?"); }
  std::string Lua(const char* expression) {
    return env.DoString(std::string("return tostring(") + expression + ")", "lua")[0].AsString().value_or("?");
  }
  Lua::LuaEnv env;
};

TEST(LevelLaunchRoomsFromLua, ConnectMultiplayerReportsTheRelayAndTheGameStartOnTheMainThread) {
  LuaLobbyShell shell;
  EXPECT_THROW(shell.env.DoString("SimulationService.IsGameHost()", "c"), Lua::LuaError) << "no manager before a connect";
  shell.env.DoString(R"(
    Handle = SimulationService.ConnectMultiplayer(nil, function(ok, reason) Events[#Events + 1] = "result " .. tostring(ok) .. " " .. tostring(reason) end)
    SimulationService.OnGameStart(function() Events[#Events + 1] = "game start" end))", "connect");
  // No room of the level yet: the shell creates one and hosts it; a guest joins it.
  ASSERT_TRUE(shell.Until([&] {
    auto* m = shell.manager->Multiplayer();
    return m != nullptr && m->Client() != nullptr && !m->Client()->RoomId.empty();
  }));
  EXPECT_EQ(shell.Lua("SimulationService.IsGameHost()"), "true");
  Engine::Multiplayer::MultiplayerManager guest(Engine::Multiplayer::Testing::Loopback(shell.lobby));
  std::vector<Engine::Multiplayer::RoomInfo> rooms;
  LobbyShell::Outcome theirs;
  shell.other.Start(guest.ConnectAndPlay([&rooms](const auto& list) { rooms = list; }, nullptr, nullptr, theirs.Callback()));
  ASSERT_TRUE(shell.Until([&] { return !rooms.empty(); }));
  guest.JoinRoom(*rooms[0].roomId);
  ASSERT_TRUE(shell.Until([&] { return shell.Events().find("game start") != std::string::npos && theirs.called; }));
  EXPECT_TRUE(theirs.success) << theirs.reason;
  EXPECT_TRUE(shell.Until([&] { return shell.Lua("Routine.IsDone(Handle)") == "true"; })) << "the handle ends with the routine";
  EXPECT_EQ(shell.Events(), "result true nil,game start") << "the game start runs through the queue, a frame later";
  EXPECT_EQ(shell.Lua("SimulationService.GetPlayerPosition()"), "1");
  EXPECT_EQ(shell.Lua("SimulationService.IsPlayerQuit()"), "false");
  EXPECT_EQ(shell.Lua("next(SimulationService.GetGameResult())"), "nil") << "no game has ended";
}

TEST(LevelLaunchRoomsFromLua, CreateMultiplayerHandsRoomsToTheScriptsWhichJoinOneAndHearTheStart) {
  LuaLobbyShell shell;
  // Another player hosts a room of the level.
  Engine::Multiplayer::MultiplayerManager host(Engine::Multiplayer::Testing::Loopback(shell.lobby));
  LobbyShell::Outcome theirs;
  std::vector<Engine::Multiplayer::RoomInfo> hostRooms;
  shell.other.Start(host.ConnectAndPlay(nullptr, [&hostRooms](const auto& room) { hostRooms.push_back(room); }, nullptr, theirs.Callback()));
  ASSERT_TRUE(shell.Until([&] { return host.Client() != nullptr && !host.Client()->PlayerId.empty(); }));
  host.CreateRoom("Level", "their room", 2);
  ASSERT_TRUE(shell.Until([&] { return !host.Client()->RoomId.empty(); }));

  // The scripts list the rooms, join the one of the level with the table they were given, and
  // see each room update with its players.
  shell.env.DoString(R"(
    SimulationService.CreateMultiplayer(function(rooms)
      for _, room in ipairs(rooms) do
        Events[#Events + 1] = "room " .. room.gameName .. "/" .. room.roomName .. " of " .. room.maxPlayers
        if room.gameName == "Level" then SimulationService.JoinRoom(room) end
      end
    end, function(room) Events[#Events + 1] = "update " .. #room.players end)
    SimulationService.OnGameStart(function() Events[#Events + 1] = "game start" end))", "create");
  ASSERT_TRUE(shell.Until([&] { return shell.Events().find("update 2") != std::string::npos; })) << shell.Events();
  EXPECT_EQ(shell.Lua("SimulationService.IsGameHost()"), "false");
  host.StartGame();
  ASSERT_TRUE(shell.Until([&] { return shell.Events().find("game start") != std::string::npos && theirs.called; })) << shell.Events();
  EXPECT_TRUE(theirs.success) << theirs.reason;
  EXPECT_EQ(shell.Events().rfind("room Level/their room of 2,update 2", 0), 0u) << shell.Events();
  EXPECT_EQ(shell.Lua("SimulationService.GetPlayerPosition()"), "2");

  // Bad arguments are errors naming the function; DestroyMultiplayer leaves no manager.
  for (const char* call : {"SimulationService.JoinRoom('r1')", "SimulationService.JoinRoom({ maxPlayers = 'two' })",
                           "SimulationService.CreateRoom('a', 'b', 'x')", "SimulationService.CreateRoom('a', 'b', 2.5)",
                           "SimulationService.OnGameStart(5)", "SimulationService.ConnectMultiplayer(nil, 'x')",
                           "SimulationService.OnRoomListUpdate('r1')", "SimulationService.OnRoomListUpdate({ 'r1' })",
                           "SimulationService.OnRoomInfoUpdate(nil)"}) {
    EXPECT_THROW(shell.env.DoString(call, "bad"), Lua::LuaError) << call;
  }
  shell.env.DoString("SimulationService.DestroyMultiplayer()", "destroy");
  shell.world.Frame();
  EXPECT_EQ(shell.manager->Multiplayer(), nullptr);
  EXPECT_THROW(shell.env.DoString("SimulationService.StartGame()", "c"), Lua::LuaError);
}

TEST(LevelLaunchRoomsFromLua, ReconnectTakesThePlayerIdFromTheInputFieldAndRejoinsTheGame) {
  LuaLobbyShell shell;
  // A game of two launched by matchmaking; this player's id is kept.
  LobbyShell::Outcome first, peerOutcome;
  shell.manager->StartRoutine(shell.manager->StartMatchmake(nullptr, first.Callback()));
  Engine::Multiplayer::MultiplayerManager peer(Engine::Multiplayer::Testing::Loopback(shell.lobby));
  peer.OverridingLevel = [] { return std::optional<std::string>("Level"); };
  shell.other.Start(peer.Matchmake(nullptr, peerOutcome.Callback()));
  ASSERT_TRUE(shell.Until([&] { return first.called && peerOutcome.called; }));
  ASSERT_TRUE(first.success) << first.reason;
  const std::string playerId = shell.manager->Multiplayer()->Client()->PlayerId;
  const std::int32_t position = shell.manager->GetPlayerPosition();

  // The field the scripts' reconnect page shows: a scene object's canvas input field.
  Platform::Canvas::Canvas canvas;
  Platform::Canvas::Node& fieldNode = canvas.Root().CreateChild("PlayerId");
  fieldNode.InputComponent.emplace();
  const Platform::SceneObjectId field = shell.world.CreateObject(std::string(SimulationManager::PlayerIdFieldName));
  shell.world.AddComponent<ZENDO::UiView>(field, fieldNode.Handle());
  const char* reconnect = R"(
    Events = {}
    Handle = SimulationService.Reconnect(nil, function(ok, reason) Events[#Events + 1] = tostring(ok) .. " " .. tostring(reason) end))";

  // An empty field and a missing one report the reason and connect nothing.
  shell.env.DoString(reconnect, "empty");
  EXPECT_EQ(shell.Events(), "false No player id to reconnect: the player id field is empty.");
  shell.world.SetActive(field, false);
  shell.env.DoString(reconnect, "missing");
  EXPECT_EQ(shell.Events(),
            "false No player id to reconnect: no active \"PlayerIdInputField\" with an input field.");
  shell.world.SetActive(field, true);
  EXPECT_EQ(shell.manager->GetPlayerPosition(), position) << "the game's manager is still the one in place";

  // The kept id rejoins the launched game in its place.
  fieldNode.InputComponent->Value = playerId;
  shell.env.DoString(reconnect, "reconnect");
  ASSERT_TRUE(shell.Until([&] { return shell.Events() != ""; }));
  EXPECT_EQ(shell.Events(), "true nil");
  EXPECT_EQ(shell.manager->Multiplayer()->Client()->PlayerId, playerId);
  EXPECT_EQ(shell.manager->GetPlayerPosition(), position);
  bool sentId = false;
  for (const auto& command : shell.lobby.Received())
    sentId = sentId || (command["cmd"] == "initConnection" && command["playerId"] == playerId);
  EXPECT_TRUE(sentId) << "the field's id went to the lobby";

  // Text that is no UTF-8 cannot be sent: a failure, not a crash.
  fieldNode.InputComponent->Value = "\xff\xfe";
  shell.env.DoString(reconnect, "bytes");
  ASSERT_TRUE(shell.Until([&] { return shell.Events() != ""; }));
  EXPECT_EQ(shell.Events().rfind("false ", 0), 0u) << shell.Events();
}

// ---- Published projects from the scripts' table: the cached package of the project they name

struct CachedProjectShell : ShellLevel {
  CachedProjectShell() {
    const std::string aesKey(32, '\x2a');
    Platform::DeploymentSettings settings;
    settings.PackageKey = Packages::EncodeBase64(aesKey);
    settings.PackagePublicKey = key.PublicKeyHex();
    PlatformManager::ApplyDeployment(settings);
    platform = PlatformManager::Create(world);
    Lua::BindPlatformService(env.State());
    PlatformManager::Project project("Published sample", 7);
    const PublishedBundle bundle = Packages::BundleLevelFolder(fs::path(VORN_SOURCE_DIR) / "levels/sample",
                                                               (fs::path(VORN_SOURCE_DIR) / "packages").string());
    const std::string package = Packages::MakePackage(bundle, 7, aesKey, Packages::RandomIv(),
                                                      [this](std::string_view text) { return key.SignHex(text); });
    EXPECT_EQ(PlatformManager::DecodeProject(project, package), 0);
    cachedData = project.DataPath();
  }
  ~CachedProjectShell() { PlatformManager::ResetStatics(); }

  Platform::Servers::SigningKey key = Platform::Servers::SigningKey::Create(Platform::PersistentData::Folder() / "package-key.pem");
  PlatformManager* platform = nullptr;
  fs::path cachedData;
};

TEST(LevelLaunchFromLua, ThePublishedSamplePlaysFromItsCachedPackage) {
  CachedProjectShell shell;
  shell.env.DoString(R"(
    Played = PlatformService.PlayProject({ id = 7, name = "Published sample", user = { name = "moor" } }, "single", { Note = "from Lua" })
    Scene.Load(SimulationService.LevelScene))", "play");
  EXPECT_EQ(shell.env.DoString("return tostring(Played)", "c")[0].AsString(), "true");
  ASSERT_TRUE(VORNPlayer::OverridingLevelSource);
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->LevelName, "Published sample");
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Multiplayer, "single");
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Origin, LevelOrigin::Downloaded);
  ASSERT_TRUE(VORNPlayer::OverridingLevelSource->DataContext);
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->DataContext->at("Note"), "from Lua");
  const EndOfSample end = PlayToEnd(shell, true);
  EXPECT_EQ(end.ticks, 4222);
  EXPECT_EQ(end.checkpoint, 0x0C589900u);
  EXPECT_EQ(end.state, 0xd76187fc0985bc49ull);
  ExpectBackHome(shell);
}

TEST(LevelLaunchFromLua, AProjectWithoutAValidCachedPackageOrLevelStoresNothing) {
  CachedProjectShell shell;
  EXPECT_EQ(shell.env.DoString("return tostring(PlatformService.PlayProjectLevel({ id = 7 }, 'no-such-module', nil, 'single'))", "c")[0]
                .AsString(),
            "false");
  EXPECT_FALSE(VORNPlayer::OverridingLevelSource);
  for (const char* call : {"PlatformService.PlayProject({ id = 8 }, 'single')", "PlatformService.PlayProject(7, 'single')",
                           "PlatformService.PlayProject({ id = 7 }, 'single', 5)", "PlatformService.PlayProjectLevel({ id = 7 })"}) {
    EXPECT_THROW(shell.env.DoString(call, "bad"), Lua::LuaError) << call;
  }
  // A cache changed after the download is refused like a missing one.
  {
    std::fstream data(shell.cachedData, std::ios::in | std::ios::out | std::ios::binary);
    data.seekg(40);
    const char byte = static_cast<char>(data.get());
    data.seekp(40);
    data.put(static_cast<char>(byte ^ 0x01));  // flipped, so the file always changes
  }
  EXPECT_THROW(shell.env.DoString("PlatformService.PlayProject({ id = 7 }, 'single')", "tampered"), Lua::LuaError);
  EXPECT_FALSE(VORNPlayer::OverridingLevelSource);
}


// ---- A level's own store: the level's command through the scripts to the store, a confirmed
// purchase back into the level as a recorded input

// The sample with a script that opens a store of `ids` (a Lua list) when it starts: the store's
// initialisation results, each purchase's product id and an error of the opening are recorded as
// end-of-game statistics.
// `buyWhenOpen`: once its store is open the script reads the product's price text and buys it.
fs::path StoreLevel(const fs::path& folder, const std::string& ids, bool buyWhenOpen = false) {
  const fs::path level = folder / "storelevel";
  fs::create_directories(level);
  fs::copy(fs::path(VORN_SOURCE_DIR) / "levels/sample", level, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::ofstream script(level / "Trigger.lua.txt", std::ios::app);
  script << "\nlocal storeBought = 0\n"
            "local opened, openError = pcall(VORN.InitializeInAppPurchase, function(productId)\n"
            "  storeBought = storeBought + 1\n"
            "  VORN.LogEndGameStringValue('Store bought ' .. storeBought, productId)\n"
            "end, "
         << ids
         << ", function(initialized)\n"
            "  VORN.LogEndGameBooleanValue('Store initialized', initialized)\n"
         << (buyWhenOpen ? "  if initialized then\n"
                           "    VORN.LogEndGameStringValue('Store price', VORN.GetIapProductLocalizedPrice('level.pack'))\n"
                           "    VORN.PurchaseIapProduct('level.pack')\n"
                           "  end\n"
                         : "")
         << "end)\n"
            "if not opened then VORN.LogEndGameStringValue('Store error', tostring(openError)) end\n";
  return folder;
}

// The shell's store over the local store SDK, which sells the level's product, and the app-level
// scripts of a running level: the real level scene object (its command table) and a data manager
// that keeps each purchase handed over.
struct StoreShell {
  // `buyWhenOpen`: the level buys its product itself (StoreLevel) and the app's own data manager
  // takes each purchase, in place of the one that keeps them.
  explicit StoreShell(const std::string& ids, bool buyWhenOpen = false)
      : levels(StoreLevel(fs::path(testing::TempDir()) / ("vorn-store-level-" + std::to_string(::getpid())), ids,
                          buyWhenOpen)),
        shell(levels, 1) {
    Application::SetPlatformForTests(RuntimePlatform::Android);
    Platform::LocalStore::Settings settings;
    settings.Products = {{"level.pack", "Level pack", "The level's own", "EUR", "0.99", "0,99 EUR"}};
    store = std::make_unique<Platform::LocalStore>(nullptr, settings);
    installed = std::make_unique<Platform::ScopedStoreFacades>(store->Facades());
    service = InAppPurchaseManager::Create(shell.world);
    shell.world.DontDestroyOnLoad(service->Object());
    service->SetScripts(Store::MakeLuaStoreScripts([this] { return &shell.env; }));
    Store::BindStore(shell.env.State());
    std::ifstream play(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua/Play/LevelPlay.lua.txt");
    const std::string text((std::istreambuf_iterator<char>(play)), std::istreambuf_iterator<char>());
    shell.env.DoString(text, "LevelPlay");
    shell.env.DoString(R"(
      SceneManager:GetInstance().current_scene = LevelPlay.NewLevelScene("storelevel")
      Bought = {})", "scene");
    if (buyWhenOpen) return;
    shell.env.DoString(R"(
      function DataManager:BuyProduct(product, showRetryWindow, custom)
        Bought[#Bought + 1] = { product = product, custom = custom and custom.product_id, price = custom and custom.price }
      end)", "store");
  }
  ~StoreShell() {
    shell.world.Destroy(service->Object());
    shell.world.Frame();
    Application::SetPlatformForTests(std::nullopt);
    std::error_code ignored;
    fs::remove_all(levels, ignored);
  }

  Engine::Simulation::HeadlessGame* Game() {
    LevelScene* scene = shell.Scene();
    return scene != nullptr && scene->Host() != nullptr ? scene->Host()->Game() : nullptr;
  }
  // Frames until the level runs (at most 2000).
  bool Start() {
    if (!shell.manager->PlayLevel("storelevel", "Store level", std::nullopt, "")) return false;
    shell.Enter();
    for (int i = 0; i < 2000; ++i) {
      if (Game() != nullptr && shell.Scene()->Host()->IsRunning() && Game()->Input().FrameCount() > 0) return true;
      shell.world.Frame();
    }
    return false;
  }
  std::optional<std::string> Stat(const std::string& name) {
    Engine::Simulation::HeadlessGame* game = Game();
    if (game == nullptr) return std::nullopt;
    const auto& stats = game->EndGame().EndGameStats;
    const auto found = stats.find(name);
    if (found == stats.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    if (const auto* flag = std::get_if<bool>(&found->second)) return *flag ? "true" : "false";
    return "?";
  }
  std::string Lua(const std::string& expression) {
    return shell.env.DoString("return tostring(" + expression + ")", "q")[0].AsString().value_or("?");
  }
  // Buys the level's product and lets the store answer: the purchase is handed to the scripts.
  void Buy() {
    ASSERT_EQ(service->PurchaseProduct("player-1", "level.pack"), std::nullopt);
    for (int i = 0; i < 4 && Lua("#Bought") == "0"; ++i) service->Step(0.0f);
    ASSERT_EQ(Lua("#Bought"), "1");
  }

  fs::path levels;
  ShellLevel shell;
  std::unique_ptr<Platform::LocalStore> store;
  std::unique_ptr<Platform::ScopedStoreFacades> installed;
  InAppPurchaseManager* service = nullptr;
};

TEST(LevelCustomStore, TheLevelsStoreOpensThroughTheScriptsAndAConfirmedPurchaseRunsItsCallbackAtTheNextTick) {
  StoreShell f("{ VORN.CreateCustomIapProduct('level.pack', 1.5) }");
  ASSERT_TRUE(f.Start()) << (f.shell.Scene() ? f.shell.Scene()->Error() : "no scene");
  EXPECT_EQ(f.Stat("Store error"), std::nullopt);
  // The store SDK knows the level's product; its initialisation reaches the level as an input.
  for (int i = 0; i < 4 && !f.Stat("Store initialized"); ++i) {
    f.service->Step(0.0f);
    f.shell.world.Frame();
  }
  EXPECT_EQ(f.Stat("Store initialized"), "true");
  ASSERT_TRUE(f.service->Initialized());

  f.Buy();
  EXPECT_EQ(f.Lua("Bought[1].product.id"), "level.pack");
  EXPECT_EQ(f.Lua("Bought[1].custom"), "level.pack") << "handed over as the level's product";
  EXPECT_EQ(f.Lua("Bought[1].price"), "1.5") << "with the price the level gave it";
  // Handed over is not granted: nothing reaches the level until the scripts confirm it.
  f.shell.world.Frame();
  EXPECT_EQ(f.Stat("Store bought 1"), std::nullopt);

  f.shell.env.DoString("InAppPurchaseManager.ConfirmPurchase(Bought[1].product, true)", "confirm");
  const std::int32_t tick = f.Game()->Input().FrameCount();
  EXPECT_EQ(f.Stat("Store bought 1"), std::nullopt) << "never inside the confirmation, outside a tick";
  f.shell.world.Frame();
  ASSERT_EQ(f.Game()->Input().FrameCount(), tick + 1);
  EXPECT_EQ(f.Stat("Store bought 1"), "level.pack");
  for (int i = 0; i < 5; ++i) f.shell.world.Frame();
  EXPECT_EQ(f.Stat("Store bought 2"), std::nullopt) << "once";
  EXPECT_TRUE(f.store->OpenTransactions().empty());
}

TEST(LevelCustomStore, TwoProductsOfOneIdAreAnErrorTheLevelScriptSees) {
  StoreShell f("{ 'level.pack', 'level.pack' }");
  ASSERT_TRUE(f.Start()) << (f.shell.Scene() ? f.shell.Scene()->Error() : "no scene");
  const std::optional<std::string> error = f.Stat("Store error");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("An item with the same key has already been added. Key: level.pack"), std::string::npos) << *error;
  EXPECT_FALSE(f.shell.Scene()->Failed()) << "the level plays on";
}

TEST(LevelCustomStore, APurchaseConfirmedAfterTheLevelEndedReachesNothing) {
  StoreShell f("{ 'level.pack' }");
  ASSERT_TRUE(f.Start());
  f.service->Step(0.0f);
  f.Buy();
  // The player leaves the level before the scripts confirm the purchase.
  f.shell.env.DoString("Scene.Load('Home')", "leave");
  f.shell.world.Frame();
  f.shell.world.Frame();
  ASSERT_EQ(f.shell.Scene(), nullptr);
  ASSERT_EQ(VORNPlayer::Instance, nullptr);
  f.shell.shell.log.Clear();
  f.shell.env.DoString("InAppPurchaseManager.ConfirmPurchase(Bought[1].product, true)", "confirm");
  EXPECT_EQ(f.shell.shell.log.Messages(Platform::LogLevel::Warning),
            std::vector<std::string>{"The level world of the custom store is gone; not announced: level.pack"});
  EXPECT_TRUE(f.store->OpenTransactions().empty()) << "still confirmed at the store";
  f.shell.world.Frame();
}


// The app's own purchase road for a level's product: the level script buys it, the store hands
// it to the app's data manager, whose network manager sends it to the game server stand-in over
// loopback; the server checks the receipt and grants it once without gems, the scripts confirm
// it and the level's callback runs.
struct ServedStore {
  ServedStore()
      : f("{ 'level.pack' }", true),
        certificates(Platform::Servers::MakeLocalCertificates(folder.Root())),
        server(certificates, Options(folder.Root(), f.store->ReceiptPublicKey())) {
    Application::SetVersionForTests("2.5.0");
    GameKernel::ResVersion() = "res-7";
    Rpc::RpcClient::DisableAndroidHttpClient = true;
    network = NetworkManager::Create(f.shell.world);
    f.shell.world.DontDestroyOnLoad(network->Object());
    environment.clock = [] {
      return std::chrono::duration<float>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    environment.deltaTime = [] { return 0.016f; };
    environment.developmentBuild = false;
    environment.caCertificatePath = certificates.caCertificate.string();
    client = Guest(&playerId);

    // The scripts' client: its calls go through this client to the server.
    lua_State* L = f.shell.env.State();
    lua_newtable(L);
    Lua::LuaEnv::SetFunction(L, "CallBinary", [this](lua_State* S) {
      const std::string key = luaL_checkstring(S, 2);
      std::size_t size = 0;
      const char* data = luaL_checklstring(S, 3, &size);
      Lua::LuaRef done = Lua::ArgCallback(S, 4, "CallBinary");
      client->CallBinary(key, std::string(data, size),
                         [done](int code, std::optional<std::string> reply, std::optional<std::string> message) {
                           Lua::CallBack(done, "CallBinary", [&](lua_State* C) {
                             lua_pushinteger(C, code);
                             if (reply) lua_pushlstring(C, reply->data(), reply->size()); else lua_pushnil(C);
                             if (message) lua_pushlstring(C, message->data(), message->size()); else lua_pushnil(C);
                             return 3;
                           });
                         });
      return 0;
    });
    Lua::LuaEnv::SetFunction(L, "CallBinaryWithPublicKey", [this](lua_State* S) {
      const std::string key = luaL_checkstring(S, 2);
      std::size_t size = 0;
      const char* data = luaL_checklstring(S, 3, &size);
      Lua::LuaRef done = Lua::ArgCallback(S, 4, "CallBinaryWithPublicKey");
      client->CallBinaryWithPublicKey(
          key, std::string(data, size),
          [done](int code, std::optional<std::string> reply, std::string, std::optional<std::string> message) {
            Lua::CallBack(done, "CallBinaryWithPublicKey", [&](lua_State* C) {
              lua_pushinteger(C, code);
              if (reply) lua_pushlstring(C, reply->data(), reply->size()); else lua_pushnil(C);
              lua_pushnil(C);
              if (message) lua_pushlstring(C, message->data(), message->size()); else lua_pushnil(C);
              return 4;
            });
          });
      return 0;
    });
    lua_setglobal(L, "ServerClient");
    // The app's data manager's purchase road and its network manager, on the fixture's instance.
    f.shell.env.DoString("Stub = DataManager; package.loaded['Home.CardData'] = { Starter = {} }", "stub");
    for (const char* file : {"DataManager", "NetworkManager"}) {
      std::ifstream in(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua/Manager" / (std::string(file) + ".lua.txt"));
      f.shell.env.DoString(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), file);
    }
    f.shell.env.DoString(R"(
      Stub.BuyProduct, Stub.GetGems, Stub.AddGems = DataManager.BuyProduct, DataManager.GetGems, DataManager.AddGems
      DataManager = Stub
      QuarneManager = QuarneManager or { NewUuid = function() return "level-uuid" end }
      local network = NetworkManager:GetRawInstance()
      network.client, network.state, network.player_id = ServerClient, "online", ")" + playerId + R"("
      Handed = {}
      local buy = DataManager.BuyProduct
      function DataManager:BuyProduct(product, showRetryWindow, custom)
        Handed[#Handed + 1] = product
        return buy(self, product, showRetryWindow, custom)
      end)",
                         "app");
  }
  ~ServedStore() {
    f.shell.world.Destroy(network->Object());
    f.shell.world.Frame();
    client.reset();
    Rpc::RpcClient::DisableAndroidHttpClient = false;
    GameKernel::ResVersion().reset();
  }
  // A new guest at the server, with its token; `player` gets its id.
  std::unique_ptr<Rpc::RpcClient> Guest(std::string* player = nullptr) {
    auto guest = std::make_unique<Rpc::RpcClient>(server.BaseUrl(), environment);
    bool loggedIn = false;
    guest->CallBinaryWithPublicKey("account/guest", "",
                                   [&](int code, std::optional<std::string> reply, std::string, std::optional<std::string>) {
                                     ASSERT_EQ(code, 0);
                                     const nlohmann::json account = nlohmann::json::parse(*reply);
                                     const std::string hex = account.at("access_token").get<std::string>();
                                     std::string token;
                                     for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                                       token.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                                     guest->SetAccessToken(token);
                                     if (player != nullptr) *player = std::to_string(account.at("player_id").get<std::int64_t>());
                                     loggedIn = true;
                                   });
    Until([&] { return loggedIn; });
    return guest;
  }
  // `client`'s call of `key` with `data`, answered: its reply ("" for none), or "failed <code>".
  std::string Call(Rpc::RpcClient& caller, const std::string& key, const std::string& data) {
    std::optional<std::string> answer;
    caller.CallBinary(key, data, [&](int code, std::optional<std::string> reply, std::optional<std::string>) {
      answer = code == 0 ? reply.value_or("") : "failed " + std::to_string(code);
    });
    Until([&] { return answer.has_value(); });
    return answer.value_or("no answer");
  }
  static Platform::Servers::GameServerOptions Options(const fs::path& folder, std::string receiptKey) {
    Platform::Servers::GameServerOptions options;
    options.accountsDatabase = folder / "accounts.db";
    options.storeReceiptPublicKey = std::move(receiptKey);
    return options;
  }
  // Frames (the level's ticks and the calls' answers) until `done` holds, at most about 20 s.
  template <class Done>
  bool Until(Done done) {
    for (int i = 0; i < 4000 && !done(); ++i) {
      f.shell.world.Frame();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  std::string Log() {
    std::string all;
    for (const Platform::LogLevel level : {Platform::LogLevel::Info, Platform::LogLevel::Warning, Platform::LogLevel::Error})
      for (const std::string& line : f.shell.shell.log.Messages(level)) all += line + "\n";
    return all;
  }
  std::size_t Logged(const std::string& line) {
    const auto messages = f.shell.shell.log.Messages(Platform::LogLevel::Info);
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), line));
  }

  StoreShell f;
  VORN::Testing::ScratchFolder folder;
  Platform::Servers::LocalCertificates certificates;
  Platform::Servers::GameServer server;
  NetworkManager* network = nullptr;
  Rpc::RpcClientEnvironment environment;
  std::string playerId;  // the scripts' guest
  std::unique_ptr<Rpc::RpcClient> client;
};

TEST(LevelCustomStore, ALevelBuysItsOwnProductWhichTheServerChecksAndGrantsOnceWithoutGems) {
  ServedStore s;
  ASSERT_TRUE(s.f.Start()) << (s.f.shell.Scene() ? s.f.shell.Scene()->Error() : "no scene");
  // The level opens its store and, once it is open, buys through it.
  ASSERT_TRUE(s.Until([&] {
    s.f.service->Step(0.0f);
    return s.f.Stat("Store bought 1").has_value();
  })) << "the level's callback never ran:\n" << s.Log();
  EXPECT_EQ(s.f.Stat("Store price"), "0,99 EUR");
  EXPECT_EQ(s.f.Stat("Store bought 1"), "level.pack");
  EXPECT_EQ(s.Logged("DataManager: level.pack granted as the level's product"), 1u);
  EXPECT_EQ(s.f.Lua("DataManager:GetGems()"), "0") << "a level's product grants no gems";
  EXPECT_TRUE(s.f.store->OpenTransactions().empty()) << "confirmed at the store";

  // The same receipt sent again (a hand-over repeated after a restart): the server knows the
  // transaction, the scripts confirm it without a grant, and the level hears nothing more.
  ASSERT_EQ(s.f.Lua("#Handed"), "1");
  s.f.shell.env.DoString("DataManager:BuyProduct(Handed[1], false, { product_id = 'level.pack' })", "again");
  ASSERT_TRUE(s.Until([&] { return s.Logged("DataManager: level.pack was granted before; confirmed without a grant") == 1; }));
  for (int i = 0; i < 5; ++i) s.f.shell.world.Frame();
  EXPECT_EQ(s.f.Stat("Store bought 2"), std::nullopt) << "the callback ran once";
  EXPECT_EQ(s.Logged("DataManager: level.pack granted as the level's product"), 1u);
  EXPECT_EQ(s.f.Lua("DataManager:GetGems()"), "0");
}

// ---- The account and the leaderboard: a level's commands answered from the game server

// The running level's game controller sends the commands with the arguments the level's
// functions give them; the answers come back through the handlers.
struct AccountCommands {
  using Object = Scenes::LevelPlayer::GameController::ScriptObject;
  AccountCommands() {
    EXPECT_TRUE(s.f.Start()) << (s.f.shell.Scene() ? s.f.shell.Scene()->Error() : "no scene");
  }
  Scenes::LevelPlayer::GameController& Controller() { return *s.f.shell.Scene()->Controller(); }
  std::string Plain(const std::string& command) {
    const Object answer = Controller().OnCommand(command, {Object(), Object(), Object()});
    const auto* text = std::get_if<std::string>(&answer);
    return text != nullptr ? *text : "not a text";
  }
  // The int answer, or none when no answer came.
  std::optional<std::int32_t> Int(const std::string& command, std::vector<Object> args) {
    std::optional<std::int32_t> answer;
    Controller().OnCommandWithIntResult(command, args, [&](std::int32_t value) { answer = value; });
    s.Until([&] { return answer.has_value(); });
    return answer;
  }
  // The text answer as JSON: null for no data, "no answer" when the handler never ran.
  nlohmann::json Table(const std::string& command, std::vector<Object> args) {
    std::optional<std::optional<std::string>> answer;
    Controller().OnCommandWithTextResult(command, args, [&](std::optional<std::string> text) { answer = std::move(text); });
    s.Until([&] { return answer.has_value(); });
    if (!answer) return "no answer";
    return *answer ? nlohmann::json::parse(**answer, nullptr, false) : nlohmann::json();
  }
  // The level's argument lists: name / board, then a board's paging, the post's gems, payload,
  // score and board.
  static std::vector<Object> Board(const std::string& board) { return {Object(board), Object(), Object(), Object()}; }
  static std::vector<Object> Page(const std::string& board, double skip, double limit) {
    return {Object(board), Object(skip), Object(limit), Object()};
  }
  static std::vector<Object> Post(double score, const std::string& payload, const std::string& board) {
    return {Object(3.0), Object(payload), Object(score), Object(board)};
  }
  static nlohmann::json Row(int rank, int score, const std::string& uuid, const std::string& payload) {
    return {{"rank", rank}, {"score", score}, {"uuid", uuid}, {"payload", payload}};
  }
  // `json` without its rows' times (a post's time is the server's clock).
  static nlohmann::json Untimed(nlohmann::json json) {
    if (json.is_object()) json.erase("time");
    if (json.is_object() && json.contains("users"))
      for (nlohmann::json& row : json["users"]) row.erase("time");
    return json;
  }

  ServedStore s;
};

TEST(LevelAccountCommands, TheScriptsAnswerNameAndScoresFromTheGameServer) {
  AccountCommands c;
  // Another player leads the board; the scripts' guest chose a name before the level.
  std::string rivalId;
  const std::unique_ptr<Rpc::RpcClient> rival = c.s.Guest(&rivalId);
  ASSERT_NE(c.s.Call(*rival, "leaderboard/post", R"({"board": "weekly", "score": 300, "payload": "best"})").find("\"rank\":1"),
            std::string::npos);
  ASSERT_EQ(c.s.Call(*c.s.client, "account/rename", R"({"name": "Pre \"q\""})"), R"({"name":"Pre \"q\""})");
  c.s.f.shell.env.DoString("NetworkManager:GetRawInstance():LoadUserName()", "name");
  ASSERT_TRUE(c.s.Until([&] { return c.s.f.Lua("NetworkManager:GetRawInstance():UserName()") == "Pre \"q\""; }));
  const std::string me = c.s.playerId;

  EXPECT_EQ(c.Plain("GetUserId"), me);
  EXPECT_EQ(c.Plain("GetUserTag"), me);
  EXPECT_EQ(c.Plain("GetUserName"), "Pre \"q\"");
  EXPECT_EQ(c.Table("GetLeaderBoardScore", AccountCommands::Board("weekly")), nlohmann::json()) << "no data before a post";

  EXPECT_EQ(c.Int("SetUserName", AccountCommands::Board("Ana")), 1);
  EXPECT_EQ(c.Plain("GetUserName"), "Ana");
  EXPECT_EQ(c.s.Call(*c.s.client, "account/name", ""), R"({"name":"Ana"})") << "kept at the server";
  EXPECT_EQ(c.Int("SetUserName", AccountCommands::Board("")), 0) << "a name the server refuses";
  EXPECT_EQ(c.Plain("GetUserName"), "Ana");

  nlohmann::json entry = AccountCommands::Row(2, 120, me, "run-1");
  entry["group"] = 0;
  const nlohmann::json posted = c.Table("PostLeaderBoardScore", AccountCommands::Post(120, "run-1", "weekly"));
  ASSERT_TRUE(posted.is_object()) << posted.dump();
  EXPECT_GE(posted.value("time", 0), 1'600'000'000);
  EXPECT_EQ(AccountCommands::Untimed(posted), entry);
  EXPECT_EQ(AccountCommands::Untimed(c.Table("GetLeaderBoardScore", AccountCommands::Board("weekly"))), entry);
  const nlohmann::json kept = nlohmann::json::parse(c.s.Call(*c.s.client, "leaderboard/rank", R"({"board": "weekly"})"));
  EXPECT_EQ(kept.at("score"), 120) << "kept at the server";
  EXPECT_EQ(kept.at("payload"), "run-1");
  EXPECT_EQ(c.Table("PostLeaderBoardScore", AccountCommands::Post(7.5, "", "weekly")), nlohmann::json())
      << "a score the board cannot keep whole is not posted";

  const nlohmann::json both = {{"group", 0},
                               {"users", {AccountCommands::Row(1, 300, rivalId, "best"), AccountCommands::Row(2, 120, me, "run-1")}}};
  const nlohmann::json second = {{"group", 0}, {"users", {AccountCommands::Row(2, 120, me, "run-1")}}};
  const nlohmann::json none = {{"group", 0}, {"users", nlohmann::json::array()}};
  const struct {
    const char* command;
    std::vector<AccountCommands::Object> args;
    nlohmann::json answer;
  } lists[] = {
      {"GetLeaderBoardScoreList", AccountCommands::Page("weekly", 0, 5), both},
      {"GetLeaderBoardScoreList", AccountCommands::Page("weekly", 1, 1), second},
      {"GetLeaderBoardScoreList", AccountCommands::Page("weekly", 0, 0), none},
      {"GetLeaderBoardScoreList", AccountCommands::Page("other", 0, 5), none},
      // count rows from the player's rank - count / 2: two from rank 1, one from rank 2.
      {"GetLeaderBoardSurroundingUsers", AccountCommands::Page("weekly", 2, 0), both},
      {"GetLeaderBoardSurroundingUsers", AccountCommands::Page("weekly", 1, 0), second},
      {"GetLeaderBoardSurroundingUsers", AccountCommands::Page("other", 2, 0), nlohmann::json()},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(std::string(list.command) + " " + list.answer.dump());
    EXPECT_EQ(AccountCommands::Untimed(c.Table(list.command, list.args)), list.answer);
  }
}

// A server that cannot be reached, and a network manager that never logged in: every command
// gets the level's failure form, 0 for the name and no data for the board.
TEST(LevelAccountCommands, WithoutTheServerEveryCommandGetsItsFailureForm) {
  for (const bool loggedIn : {true, false}) {
    SCOPED_TRACE(loggedIn ? "unreachable" : "offline");
    AccountCommands c;
    if (loggedIn) {
      // A port nobody listens on: the calls fail.
      c.s.client = std::make_unique<Rpc::RpcClient>("https://127.0.0.1:1/", c.s.environment);
    } else {
      c.s.f.shell.env.DoString("NetworkManager:GetRawInstance().state = 'offline'", "offline");
    }
    EXPECT_EQ(c.Int("SetUserName", AccountCommands::Board("Ana")), 0);
    EXPECT_EQ(c.Plain("GetUserName"), "");
    EXPECT_EQ(c.Table("PostLeaderBoardScore", AccountCommands::Post(120, "p", "weekly")), nlohmann::json());
    EXPECT_EQ(c.Table("GetLeaderBoardScore", AccountCommands::Board("weekly")), nlohmann::json());
    EXPECT_EQ(c.Table("GetLeaderBoardScoreList", AccountCommands::Page("weekly", 0, 5)), nlohmann::json());
    EXPECT_EQ(c.Table("GetLeaderBoardSurroundingUsers", AccountCommands::Page("weekly", 2, 0)), nlohmann::json());
  }
}

}  // namespace
}  // namespace VORN::BrackMoor
