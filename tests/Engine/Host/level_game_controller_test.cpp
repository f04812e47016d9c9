// The level scene's game controller: stand-alone (scene reloads and rewrites of the overriding
// level source, with the remembered multiplayer level), and shell mode against a fake app layer
// on a real Lua state.
#include "Engine/Host/GameController/LevelGameController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Host/SceneManager.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "Engine/Host/Debug/PerformanceOverlay.h"
#include "platform/prefs/Preferences.h"
#include "platform/routines/Routine.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"
#include "tests/Engine/Ui/Hud/HudDataTesting.h"

namespace VORN::Scenes::LevelPlayer {
namespace {

using Engine::QVBridge::DataContextMap;
using Engine::QVBridge::GameStats;
using Engine::QVBridge::LevelSource;
using Engine::QVBridge::SceneManager;
using Engine::QVBridge::VORNPlayer;
using ScriptObject = GameController::ScriptObject;
using Json = nlohmann::ordered_json;

AppShell ShellOf(lua_State* lua, AdvertisementService* ads = nullptr) {
  AppShell shell;
  shell.LuaEnv = lua;
  shell.Ads = ads;
  return shell;
}

// The level scene as a program builds it; each build is counted and sees the level source.
struct Scenes {
  Scenes() {
    scenes.AddScene("LevelPlayer", [this] {
      built.push_back(VORNPlayer::OverridingLevelSource ? VORNPlayer::OverridingLevelSource->Level : "<none>");
      return std::make_unique<SceneManager::Scene>();
    });
    scenes.LoadSceneNow("LevelPlayer");
  }
  SceneManager scenes;
  std::vector<std::string> built;
};

struct StandAlone : ::testing::Test {
  StandAlone() {
    LevelSource source;
    source.Level = "Campaign/Level01";
    source.LevelName = "One";
    source.DiskLevelPath = "/levels";
    source.PackagesDiskPath = "/packages";
    source.ModifiedSaveData = "save";
    source.ModifiedMapSaveData = {{"k", "v"}};
    source.DataContext = DataContextMap{{"Seat", 1}};
    source.NoBrackMoor = true;
    VORNPlayer::OverridingLevelSource = source;
  }
  ~StandAlone() override {
    VORNPlayer::OverridingLevelSource.reset();
    GameController::ResetStatics();
  }
  // Applies a requested reload; the level loaded, or "" when none was asked for.
  std::string Reloaded() {
    if (!s.scenes.ApplyPendingLoad()) return "";
    return s.built.back();
  }
  const LevelSource& Source() { return *VORNPlayer::OverridingLevelSource; }

  Scenes s;
  GameController controller{s.scenes};
  GameStats stats;
};

TEST_F(StandAlone, PlayLevelRewritesTheLevelFieldsAndReloads) {
  const LevelSource before = Source();
  controller.PlayLevel("Campaign/Level01", "Campaign/Level02", "Two");
  EXPECT_EQ(Reloaded(), "Campaign/Level02");
  LevelSource expected = before;
  expected.Level = "Campaign/Level02";
  expected.LevelName = "Two";
  expected.BaseLevelEntry = "Campaign/Level01";
  expected.ModifiedSaveData.clear();
  expected.ModifiedMapSaveData.clear();
  expected.LoadLevelFromDisk = true;
  EXPECT_EQ(Source().Level, expected.Level);
  EXPECT_EQ(Source().LevelName, expected.LevelName);
  EXPECT_EQ(Source().BaseLevelEntry, expected.BaseLevelEntry);
  EXPECT_TRUE(Source().LoadLevelFromDisk);
  EXPECT_TRUE(Source().ModifiedSaveData.empty());
  EXPECT_TRUE(Source().ModifiedMapSaveData.empty());
  // Everything else stands.
  EXPECT_EQ(Source().DiskLevelPath, before.DiskLevelPath);
  EXPECT_EQ(Source().PackagesDiskPath, before.PackagesDiskPath);
  EXPECT_EQ(Source().DataContext, before.DataContext);
  EXPECT_TRUE(Source().NoBrackMoor);

  controller.PlayLevelWithData("Campaign/Level02", "Campaign/Level03", "Three", "gold=5", {"Brute", "Grunt"});
  EXPECT_EQ(Reloaded(), "Campaign/Level03");
  EXPECT_EQ(Source().DataContext,
            (DataContextMap{{"PlayLevelData", "gold=5"}, {"PlayLevelUsedUnits", Json::array({"Brute", "Grunt"})}}));
  EXPECT_EQ(s.built.size(), 3u);
}

TEST_F(StandAlone, ALevelPathThatCouldLeaveTheLevelsFolderIsRefusedAndTheLevelGoesOn) {
  Platform::CapturingLogSink log;
  for (const char* path : {"../../etc/passwd", "/abs/level", "a/./b", "a\\b", ""}) {
    controller.PlayLevel("Campaign/Level01", path, "Bad");
    controller.PlayLevelWithData("Campaign/Level01", path, "Bad", "", {});
    controller.EnterMultiplayerLevel(path, "D");
  }
  EXPECT_EQ(Reloaded(), "");
  EXPECT_EQ(Source().Level, "Campaign/Level01");
  EXPECT_TRUE(GameController::MultiplayerPreviousLevel().empty()) << "a refused level is not entered";
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error).size(), 15u);
}

// Enter, then Quit: back to the level that was playing, with only the multiplayer data; a second
// Quit quits the application.
TEST_F(StandAlone, EnteringAMultiplayerLevelAndQuittingTwice) {
  controller.EnterMultiplayerLevel("Arena/Duel", "D");
  EXPECT_EQ(Reloaded(), "Arena/Duel");
  EXPECT_EQ(GameController::MultiplayerPreviousLevel(), "Campaign/Level01");
  EXPECT_EQ(Source().DataContext, (DataContextMap{{"Seat", 1}})) << "nothing else changes on entering";
  controller.Quit(stats);
  EXPECT_EQ(Reloaded(), "Campaign/Level01");
  EXPECT_EQ(Source().DataContext, (DataContextMap{{"MultiplayerData", "D"}}));
  EXPECT_TRUE(GameController::MultiplayerPreviousLevel().empty());
  EXPECT_TRUE(GameController::MultiplayerGameData().empty());
  EXPECT_FALSE(s.scenes.QuitRequested());
  controller.Quit(stats);
  EXPECT_EQ(Reloaded(), "");
  EXPECT_TRUE(s.scenes.QuitRequested());
}

// Enter, then Exit with a result: back with the data and the result; the remembered level stays,
// so a later Quit (or a victory or defeat) returns to it once more.
TEST_F(StandAlone, ExitingAMultiplayerLevelKeepsTheRememberedLevel) {
  // Victory and defeat with no multiplayer level remembered do nothing.
  controller.OnVictory(stats, true);
  controller.OnDefeated(stats, true);
  EXPECT_EQ(Reloaded(), "");
  controller.EnterMultiplayerLevel("Arena/Duel", "D");
  Reloaded();
  controller.ExitMultiplayerLevel("R");
  EXPECT_EQ(Reloaded(), "Campaign/Level01");
  EXPECT_EQ(Source().DataContext, (DataContextMap{{"MultiplayerData", "D"}, {"MultiplayerResult", "R"}}));
  EXPECT_EQ(GameController::MultiplayerPreviousLevel(), "Campaign/Level01");
  controller.OnDefeated(stats, false);
  EXPECT_EQ(Reloaded(), "Campaign/Level01");
  EXPECT_EQ(Source().DataContext, (DataContextMap{{"MultiplayerData", "D"}}));
  controller.OnVictory(stats, false);
  EXPECT_EQ(Reloaded(), "");
}

// The statics survive the controller and the scene (a reload makes a new controller).
TEST_F(StandAlone, TheRememberedLevelSurvivesTheControllerAndRestartReloadsTheSameLevel) {
  controller.EnterMultiplayerLevel("Arena/Duel", "D");
  Reloaded();
  int editorRestarts = 0;
  VORNPlayer::OnRestartEditor = [&editorRestarts] { ++editorRestarts; };
  {
    GameController next(s.scenes);
    next.Restart(stats);
    EXPECT_EQ(Reloaded(), "Arena/Duel");
    EXPECT_EQ(editorRestarts, 1);
  }
  VORNPlayer::OnRestartEditor = nullptr;
  GameController after(s.scenes);
  after.Quit(stats);
  EXPECT_EQ(Reloaded(), "Campaign/Level01");
}

TEST_F(StandAlone, CommandsAnswerNothingAndNoLevelSourceMeansNoChange) {
  for (const char* command : {"PlayLevel", "ShowDev", "ShowShop", "ConsumeEnergy", "IsOnline", "GetGems", "ScheduleNotification",
                              "GetConsumableItemCount", "AnyName"})
    EXPECT_TRUE(std::holds_alternative<std::monostate>(controller.OnCommand(command, {ScriptObject{1.0}}))) << command;
  EXPECT_FALSE(controller.HasLuaSceneObject());

  VORNPlayer::OverridingLevelSource.reset();
  controller.Quit(stats);
  controller.PlayLevel("", "Campaign/Level02", "Two");
  controller.EnterMultiplayerLevel("Arena/Duel", "D");
  controller.ExitMultiplayerLevel("R");
  EXPECT_EQ(Reloaded(), "");
  EXPECT_FALSE(s.scenes.QuitRequested());
  EXPECT_TRUE(GameController::MultiplayerPreviousLevel().empty());
  // Restart reloads the scene as it is.
  controller.Restart(stats);
  EXPECT_EQ(Reloaded(), "<none>");
}

// The hooks without an app layer: no modules, no map save, no ads (the callback hears false before
// the call returns).
TEST_F(StandAlone, HooksWithoutAnAppLayer) {
  EXPECT_TRUE(controller.OnBeforeLoad().empty());
  EXPECT_TRUE(controller.OnBeforePreload().empty());
  EXPECT_EQ(controller.OnGetMapSaveData(""), "");
  controller.OnSetMapSaveData("", "{}");
  EXPECT_FALSE(controller.OnIsAdsReady());
  std::optional<bool> watched;
  controller.OnShowAds([&watched](bool value) { watched = value; }, false);
  EXPECT_EQ(watched, std::optional<bool>(false));
}

// The two preferences read as on for anything but 0; the setters store 1 or 0 and switch at once.
TEST(GameControllerPreferences, AnythingButZeroReadsAsOn) {
  Platform::ScopedDataFolder folder;
  const bool cheat = Platform::Build::EnableCheat, log = Platform::Build::OutputDebugLog;
  Platform::Preferences& preferences = Platform::Preferences::Shared();
  struct Case {
    std::optional<std::int32_t> stored;
    bool defaultValue;
    bool expected;
  };
  for (const Case c : {Case{2, false, true}, Case{1, false, true}, Case{-1, false, true}, Case{0, true, false},
                       Case{std::nullopt, true, true}, Case{std::nullopt, false, false}}) {
    preferences.DeleteKey(GameController::EnableCheatKey);
    preferences.DeleteKey(GameController::EnableDebugLogKey);
    if (c.stored) {
      preferences.SetInt(GameController::EnableCheatKey, *c.stored);
      preferences.SetInt(GameController::EnableDebugLogKey, *c.stored);
    }
    EXPECT_EQ(GameController::GetEnableCheat(c.defaultValue), c.expected) << c.stored.value_or(99);
    EXPECT_EQ(GameController::GetEnableDebugLog(c.defaultValue), c.expected) << c.stored.value_or(99);
  }
  GameController::SetEnableCheat(true);
  EXPECT_TRUE(Platform::Build::EnableCheat);
  EXPECT_EQ(preferences.GetInt(GameController::EnableCheatKey, 7), 1);
  GameController::SetEnableDebugLog(false);
  EXPECT_FALSE(Platform::Build::OutputDebugLog);
  EXPECT_EQ(preferences.GetInt(GameController::EnableDebugLogKey, 7), 0);
  Platform::Build::EnableCheat = cheat;
  Platform::Build::OutputDebugLog = log;
}

// The start-up: the hub's controller, the host's hooks and the switches; cheats stay off for a
// downloaded level whatever the preference says. The frame rate is applied when it changes.
TEST(GameControllerStart, SetsTheHubsControllerTheHostsHooksAndTheSwitches) {
  Platform::ScopedDataFolder folder;
  const bool cheat = Platform::Build::EnableCheat, log = Platform::Build::OutputDebugLog;
  Scenes s;
  Engine::QVBridge::HubTesting::Hud hud;  // its own data folder: the shared preferences are set after it
  Platform::Preferences::Shared().SetInt(GameController::EnableCheatKey, 2);
  Platform::Preferences::Shared().SetInt(GameController::EnableDebugLogKey, 2);
  for (const auto origin : {Engine::QVBridge::LevelOrigin::Downloaded, Engine::QVBridge::LevelOrigin::Trusted}) {
    LevelSource source;
    source.Origin = origin;
    VORNPlayer::OverridingLevelSource = source;
    VORNPlayer host;
    GameController controller(s.scenes);
    controller.Start(hud.hub.get(), &host);
    EXPECT_EQ(hud.hub->GetGameController(), &controller);
    EXPECT_TRUE(host.OnBeforeLoad && host.OnBeforePreload && host.OnDataFileLoaded && host.OnDataFilePreloaded &&
                host.OnGetMapSaveData && host.OnSetMapSaveData && host.OnSetMapEntry && host.OnIsAdsReady && host.OnShowAds);
    EXPECT_TRUE(Platform::Build::OutputDebugLog);
    EXPECT_EQ(Platform::Build::EnableCheat, origin == Engine::QVBridge::LevelOrigin::Trusted);
    hud.hub->SetGameController(nullptr);
  }
  VORNPlayer::OverridingLevelSource.reset();
  GameController controller(s.scenes);
  std::vector<std::int32_t> applied;
  controller.SetTargetFrameRate = [&applied](std::int32_t rate) { applied.push_back(rate); };
  controller.Update();  // 0 as at creation: nothing
  controller.m_targetFrameRate = 60;
  controller.Update();
  controller.Update();
  controller.m_targetFrameRate = 30;
  controller.Update();
  EXPECT_EQ(applied, (std::vector<std::int32_t>{60, 30}));
  Platform::Build::EnableCheat = cheat;
  Platform::Build::OutputDebugLog = log;
}

// A scene name without a builder changes nothing; a builder that throws leaves no scene active.
TEST(SceneManagerLoads, UnknownNamesAndFailingBuilders) {
  SceneManager scenes;
  EXPECT_THROW(scenes.LoadSceneNow("Nowhere"), std::invalid_argument);
  {
    Platform::CapturingLogSink log;
    scenes.LoadScene("Nowhere");
    EXPECT_EQ(log.Messages(Platform::LogLevel::Error).size(), 1u);
  }
  EXPECT_FALSE(scenes.HasPendingLoad());
  int built = 0;
  scenes.AddScene("Menu", [&built] {
    ++built;
    return std::make_unique<SceneManager::Scene>();
  });
  scenes.AddScene("Broken", []() -> std::unique_ptr<SceneManager::Scene> { throw std::runtime_error("no level"); });
  scenes.LoadSceneNow("Menu");
  scenes.LoadScene("Broken");
  scenes.LoadScene("Menu");  // the last request wins
  EXPECT_TRUE(scenes.ApplyPendingLoad());
  EXPECT_FALSE(scenes.ApplyPendingLoad());
  EXPECT_EQ(built, 2);
  EXPECT_EQ(scenes.ActiveSceneName(), "Menu");
  EXPECT_THROW(scenes.LoadSceneNow("Broken"), std::runtime_error);
  EXPECT_EQ(scenes.ActiveScene(), nullptr);
  EXPECT_EQ(scenes.ActiveSceneName(), "");
}

// The stand-alone restart path in a drawn game of the sample: the HUD's restart reaches the
// controller, the scene goes completely (its level host with it) and is built again, and the new
// host plays the level from its source afresh.
struct PlayScene final : SceneManager::Scene {
  Engine::QVBridge::HubTesting::Hud hud;
  std::unique_ptr<GameController> controller;
  std::unique_ptr<Engine::QVBridge::Testing::FramePlay> play;
};

TEST(StandAloneScene, ARestartTearsTheLevelDownAndPlaysItAgain) {
  VORNPlayer::OverridingLevelSource = Engine::QVBridge::Testing::SampleSource();
  SceneManager scenes;
  PlayScene* active = nullptr;
  scenes.AddScene("LevelPlayer", [&scenes, &active] {
    auto scene = std::make_unique<PlayScene>();
    Engine::QVBridge::HostScene pieces;
    pieces.Hud = scene->hud.hub.get();
    scene->controller = std::make_unique<GameController>(scenes);
    scene->play = std::make_unique<Engine::QVBridge::Testing::FramePlay>(60, pieces);
    VORNPlayer& host = *scene->play->host;
    host.RandomSeed = 5;
    host.WriteLoadingTimeFile = false;
    scene->controller->Start(scene->hud.hub.get(), &host);
    host.Start();
    active = scene.get();
    return std::unique_ptr<SceneManager::Scene>(std::move(scene));
  });
  scenes.LoadSceneNow("LevelPlayer");
  PlayScene* first = active;
  first->play->RunUntilTicks(40);
  ASSERT_TRUE(first->play->host->IsRunning()) << first->play->host->LoadError;
  EXPECT_GE(first->play->host->Game()->Input().FrameCount(), 40);
  first->hud.hub->Restart();
  EXPECT_TRUE(scenes.HasPendingLoad());
  EXPECT_TRUE(scenes.ApplyPendingLoad());
  EXPECT_EQ(scenes.LoadCount(), 2);
  EXPECT_EQ(VORNPlayer::Instance, active->play->host.get());
  active->play->RunUntilTicks(5);
  ASSERT_TRUE(active->play->host->IsRunning()) << active->play->host->LoadError;
  EXPECT_LT(active->play->host->Game()->Input().FrameCount(), 40) << "a new game from its first tick";
  EXPECT_EQ(active->hud.hub->GetGameController(), active->controller.get());
  EXPECT_FALSE(scenes.HasPendingLoad());
  scenes.LoadSceneNow("LevelPlayer");  // the last one goes before the source does
  VORNPlayer::OverridingLevelSource.reset();
}

// ---- Shell mode

// The app's layer as Lua text: every call it receives is written to `calls` as one line.
constexpr const char* AppLayer = R"(
calls = {}
local function record(...)
  local parts = {}
  for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  calls[#calls + 1] = table.concat(parts, ' ')
end
function stats_text(s)
  return s.ShipHp .. '/' .. s.GameTime .. '/' .. s.Wave .. '/' .. s.GoldUsed .. '/' .. s.GoldLeft .. '/' .. s.ExtraEventAttributes
end
Scene = {}
function Scene:OnRestart(stats) record('OnRestart', self == Scene, stats_text(stats)) end
function Scene:OnQuit(stats) record('OnQuit', stats_text(stats)) end
function Scene:OnVictory(stats, helper) record('OnVictory', stats.Wave, helper) end
function Scene:OnDefeated(stats, helper) record('OnDefeated', stats.ShipHp, helper) end
function Scene:OnCommand(command, args)
  local parts = {}
  for i = 1, #args do
    local a = args[i]
    parts[#parts + 1] = type(a) == 'table' and ('{' .. table.concat(a, ',') .. '}') or tostring(a)
  end
  record('OnCommand', command, table.concat(parts, ','))
  if command == 'GetGems' then return 42 end
  if command == 'IsOnline' then return true end
end
SceneManager = {instance = {current_scene = Scene}}
function SceneManager:GetInstance() return self.instance end
function SceneManager.instance:SwitchScene(name, flag) record('SwitchScene', name, flag) end
SimulationManager = {instance = {}}
function SimulationManager:GetInstance() return self.instance end
local sim = SimulationManager.instance
function sim:EnterMultiplayerLevel(level, data) record('EnterMultiplayerLevel', level, data) end
function sim:ExitMultiplayerLevel(result) error('no lobby for ' .. result) end
function sim:GetCardModules() return {'CardsA', 'CardsB'} end
function sim:GetCardModulesInPreload() return {} end
function sim:ApplyUpgradeToHost(data) record('ApplyUpgradeToHost', type(data)) end
function sim:ApplyUpgradeInPreload(data)
  return coroutine.create(function() record('preload step 1') coroutine.yield() record('preload step 2') end)
end
DataManager = {instance = {}}
function DataManager:GetInstance() return self.instance end
local data = DataManager.instance
function data:GetMapSaveData(key) return 'save:' .. key end
function data:SetMapSaveData(key, save) record('SetMapSaveData', key, save) end
function data:SetMapEntry(key, entry) record('SetMapEntry', key, entry) end
)";

struct Shell : ::testing::Test {
  Shell() {
    luaL_openlibs(L);
    EXPECT_EQ(luaL_dostring(L, AppLayer), LUA_OK) << lua_tostring(L, -1);
    VORNPlayer::OverridingLevelSource = LevelSource{};
    VORNPlayer::OverridingLevelSource->Level = "Campaign/Level01";
  }
  ~Shell() override {
    lua_close(L);
    VORNPlayer::OverridingLevelSource.reset();
    GameController::ResetStatics();
  }
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    lua_getglobal(L, "calls");
    const lua_Integer n = luaL_len(L, -1);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_geti(L, -1, i);
      calls.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    luaL_dostring(L, "calls = {}");
    return calls;
  }
  void Run(const char* text) { ASSERT_EQ(luaL_dostring(L, text), LUA_OK) << lua_tostring(L, -1); }
  std::string Reloaded() { return s.scenes.ApplyPendingLoad() ? s.built.back() : ""; }

  lua_State* L = luaL_newstate();
  Scenes s;
  GameController controller{s.scenes, ShellOf(L)};
};

TEST_F(Shell, EverySlotGoesToTheAppsLuaObjectsAndNothingToTheLevelSource) {
  ASSERT_TRUE(controller.HasLuaSceneObject());
  const GameStats stats(87.0f, 61234, 7, 120, 30, {{"Kills", std::int32_t{3}}}, nullptr);
  const int top = lua_gettop(L);
  controller.Restart(stats);
  controller.Quit(stats);
  controller.OnVictory(stats, true);
  controller.OnDefeated(stats, false);
  controller.PlayLevel("Campaign/Level01", "Campaign/Level02", "Two");
  controller.PlayLevelWithData("Campaign/Level01", "Campaign/Level03", "Three", "gold=5", {"Brute", "Grunt"});
  controller.EnterMultiplayerLevel("Arena/Duel", "D");
  EXPECT_EQ(controller.OnCommand("GetGems", {}), ScriptObject{42.0});
  EXPECT_EQ(controller.OnCommand("IsOnline", {ScriptObject{std::string("x")}, ScriptObject{2.5}, ScriptObject{false}, ScriptObject{}}),
            ScriptObject{true});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(controller.OnCommand("ShowShop", {})));
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "OnRestart true 87.0/61234/7/120/30/{\"Kills\":3}",
                         "OnQuit 87.0/61234/7/120/30/{\"Kills\":3}",
                         "OnVictory 7 true",
                         "OnDefeated 87.0 false",
                         "OnCommand PlayLevel Campaign/Level01,Campaign/Level02,Two",
                         "OnCommand PlayLevelWithData Campaign/Level01,Campaign/Level03,Three,gold=5,{Brute,Grunt}",
                         "EnterMultiplayerLevel Arena/Duel D",
                         "OnCommand GetGems ",
                         "OnCommand IsOnline x,2.5,false",
                         "OnCommand ShowShop ",
                     }));
  EXPECT_EQ(lua_gettop(L), top) << "the stack is left as it was";
  EXPECT_EQ(Reloaded(), "");
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Level, "Campaign/Level01");
  EXPECT_TRUE(GameController::MultiplayerPreviousLevel().empty()) << "shell mode never touches the statics";
}

// A command with a result handler hands the app's OnCommand a function in front of its values;
// the app answers through it once (later calls and answers of the wrong kind are dropped), also
// after the call has returned; stand-alone, nobody answers.
TEST_F(Shell, CommandsWithAResultHandlerAreAnsweredThroughTheFunction) {
  Run("function Scene:OnCommand(command, args) "
      "  calls[#calls + 1] = table.concat({'OnCommand', command, type(args[1]), tostring(args[2]), tostring(args[3])}, ' ') "
      "  if command == 'GetServerTime' then args[1](1700000000.9) args[1](5) end "
      "  if command == 'GetMails' then Later = args[1] end "
      "  if command == 'SetUserName' then args[1]('not a number') end "
      "end");
  std::vector<std::string> answers;
  controller.OnCommandWithIntResult("GetServerTime", {ScriptObject{}, ScriptObject{2.0}},
                                    [&](std::int32_t value) { answers.push_back(std::to_string(value)); });
  controller.OnCommandWithIntResult("SetUserName", {ScriptObject{std::string("Ayla")}},
                                    [&](std::int32_t value) { answers.push_back("name " + std::to_string(value)); });
  controller.OnCommandWithTextResult("GetMails", {ScriptObject{true}}, [&](const std::optional<std::string>& text) {
    answers.push_back(text ? *text : "<none>");
  });
  EXPECT_EQ(answers, std::vector<std::string>{"1700000000"});
  Run("Later('{\"mails\":[]}') Later('again')");
  Run("collectgarbage()");
  EXPECT_EQ(answers, (std::vector<std::string>{"1700000000", "{\"mails\":[]}"}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OnCommand GetServerTime function nil 2.0",
                                               "OnCommand SetUserName function Ayla nil", "OnCommand GetMails function true nil"}));
  Run("SceneManager.instance.current_scene = nil");
  controller.OnCommandWithIntResult("GetServerTime", {}, [&](std::int32_t) { answers.push_back("stand-alone"); });
  EXPECT_EQ(answers.size(), 2u);
}

// The scene's name reaches the app's scene manager as a value: text that would be code if it were
// joined into Lua source is only a name.
TEST_F(Shell, ScenesSwitchThroughTheAppsSceneManagerWithTheNameAsAValue) {
  const std::string name = "LevelPlayer', true) os.exit(1) --";
  controller.LoadScene(name);
  EXPECT_EQ(Calls(), std::vector<std::string>{"SwitchScene " + name + " true"});
}

// Errors of the app's layer reach the caller, with the stack as it was; a scene object without
// OnCommand answers nothing; a scene object that is no table is an error.
TEST_F(Shell, TheAppLayersErrorsPropagate) {
  const int top = lua_gettop(L);
  EXPECT_THROW(controller.ExitMultiplayerLevel("won"), std::runtime_error);
  Run("Scene.OnVictory = nil Scene.OnCommand = nil");
  EXPECT_THROW(controller.OnVictory(GameStats(), false), std::runtime_error);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(controller.OnCommand("GetGems", {})));
  Run("SimulationManager.instance = 5");
  EXPECT_THROW(controller.EnterMultiplayerLevel("Arena/Duel", "D"), std::runtime_error);
  Run("SceneManager.instance.current_scene = 'scene'");
  EXPECT_THROW(controller.HasLuaSceneObject(), std::runtime_error);
  EXPECT_EQ(lua_gettop(L), top);
  // No current scene object: stand-alone again.
  Run("SceneManager.instance.current_scene = nil");
  EXPECT_FALSE(controller.HasLuaSceneObject());
  controller.PlayLevel("", "Campaign/Level02", "Two");
  EXPECT_EQ(Reloaded(), "Campaign/Level02");
}

// The loading hooks: card modules (an empty table gives nothing), the upgrades (in preload over
// the app's routine, one step a frame), and map save data, which goes to the data manager even
// when the card-upgrade layer is off.
TEST_F(Shell, LoadingHooksAskTheAppsManagers) {
  EXPECT_EQ(controller.OnBeforeLoad(), (std::vector<std::string>{"CardsA", "CardsB"}));
  EXPECT_TRUE(controller.OnBeforePreload().empty());
  const std::shared_ptr<Engine::QVBridge::DataFile> data = Engine::QVBridge::HubTesting::EmptyDataFile();
  Engine::QVBridge::DataFile& file = *data;
  controller.OnDataFileLoaded(file);
  std::optional<Platform::Routine> preload = controller.OnDataFilePreloaded(file);
  ASSERT_TRUE(preload);
  Platform::RoutineRunner runner;
  runner.Start(std::move(*preload));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ApplyUpgradeToHost userdata", "preload step 1"}));
  runner.Pump();
  EXPECT_EQ(Calls(), std::vector<std::string>{"preload step 2"});
  EXPECT_EQ(runner.RunningCount(), 0u);
  EXPECT_EQ(controller.OnGetMapSaveData(""), "save:");
  controller.OnSetMapSaveData("", "{}");
  controller.OnSetMapEntry("", "Campaign/Level01");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetMapSaveData  {}", "SetMapEntry  Campaign/Level01"}));

  VORNPlayer::OverridingLevelSource->NoBrackMoor = true;
  EXPECT_TRUE(controller.OnBeforeLoad().empty());
  controller.OnDataFileLoaded(file);
  EXPECT_EQ(controller.OnGetMapSaveData(""), "save:");
  EXPECT_TRUE(Calls().empty());
  Run("DataManager.instance.GetMapSaveData = function() return 7 end");
  EXPECT_EQ(controller.OnGetMapSaveData(""), "") << "only a text is map save data";
}

class Ads final : public AdvertisementService {
 public:
  bool IsRewardedVideoReady() override { return true; }
  void UseIronSource(bool use) override { calls.push_back(use ? "primary" : "fallback"); }
  void PlayRewardedVideo(std::function<void(bool)> callback) override {
    calls.push_back("play");
    pending = std::move(callback);
  }
  std::vector<std::string> calls;
  std::function<void(bool)> pending;
};

TEST(GameControllerAds, TheAdServiceIsAskedAndCallsBackLater) {
  Scenes s;
  Ads ads;
  GameController controller(s.scenes, ShellOf(nullptr, &ads));
  EXPECT_TRUE(controller.OnIsAdsReady());
  std::optional<bool> watched;
  controller.OnShowAds([&watched](bool value) { watched = value; }, true);
  EXPECT_EQ(ads.calls, (std::vector<std::string>{"fallback", "play"}));
  EXPECT_FALSE(watched);
  ads.pending(true);
  EXPECT_EQ(watched, std::optional<bool>(true));
}

// A GUI that records the labels and buttons of a pass and clicks the button of one label.
struct OverlayPass final : Engine::QVBridge::OverlayGui {
  float ScreenWidth() const override { return 1280.0f; }
  float ScreenHeight() const override { return 720.0f; }
  bool Repaint() const override { return true; }
  void BeginButtonRow(int) override {}
  bool Button(std::string_view label) override {
    buttons.emplace_back(label);
    return label == click;
  }
  void EndButtonRow() override {}
  void Label(std::string_view text, int) override { labels.emplace_back(text); }
  void Quads(const Engine::QVBridge::GuiRect&, const std::vector<Engine::QVBridge::GraphQuad>&) override {}
  void Clear(std::string clicked = {}) {
    buttons.clear();
    labels.clear();
    click = std::move(clicked);
  }
  std::string click;
  std::vector<std::string> buttons, labels;
};

// The performance overlay's plug-in lives as long as its controller: its "Lua" toggle, and while
// it is on, the scripting system's counts (0 with no level running) and the lines of each Lua
// environment, here the app layer's.
TEST_F(Shell, ThePerformanceOverlaysLuaToggleShowsTheScriptingCountsAndTheLuaEnvironments) {
  OverlayPass gui;
  controller.OnPerformanceGui(gui);
  EXPECT_EQ(gui.buttons, std::vector<std::string>{"Lua [ ]"});
  EXPECT_TRUE(gui.labels.empty());
  gui.Clear("Lua [ ]");
  controller.OnPerformanceGui(gui);
  ASSERT_EQ(gui.labels.size(), 6u) << ::testing::PrintToString(gui.labels);
  EXPECT_EQ(std::vector<std::string>(gui.labels.begin(), gui.labels.begin() + 3),
            (std::vector<std::string>{"TriggerEntities: 0", "SimpleTriggers: 0", "UiCallbacks: 0"}));
  EXPECT_EQ(gui.labels[3].rfind("lua[0] Memory   : ", 0), 0u) << gui.labels[3];
  EXPECT_GT(std::stoll(gui.labels[3].substr(18)), 0);
  EXPECT_EQ(gui.labels[4].rfind("lua[0] HostObjs : ", 0), 0u) << gui.labels[4];
  EXPECT_EQ(gui.labels[5].rfind("lua[0] LuaRefs  : ", 0), 0u) << gui.labels[5];
  gui.Clear();
  controller.OnPerformanceGui(gui);
  EXPECT_EQ(gui.buttons, std::vector<std::string>{"Lua [x]"});
  EXPECT_EQ(gui.labels.size(), 6u) << "stays on";

  // The overlay draws the plug-in of every living controller.
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  auto& overlay = Engine::QVBridge::PerformanceStatsOverlay::GetOrCreate();
  overlay.SetPreferences(&preferences);
  Engine::QVBridge::PerformanceStatsOverlay::Show(&preferences);
  const auto luaButtons = [&gui] { return std::count_if(gui.buttons.begin(), gui.buttons.end(), [](const std::string& b) { return b.starts_with("Lua"); }); };
  {
    GameController another(s.scenes);
    gui.Clear();
    overlay.OnGui(gui);
    EXPECT_EQ(luaButtons(), 2);
  }
  gui.Clear();
  overlay.OnGui(gui);
  EXPECT_EQ(luaButtons(), 1) << "the other controller's plug-in went with it";
  Engine::QVBridge::PerformanceStatsOverlay::Reset();
}

// The plug-in in a game of the sample, as `vorn play --perf` draws it: the overlay draws the
// controller's "Lua" toggle, and once it is clicked the counts are the running level's scripting
// system's, then the level's own Lua environment.
TEST(GameControllerOverlay, TheLuaToggleShowsTheRunningSamplesScriptingCounts) {
  VORNPlayer::OverridingLevelSource = Engine::QVBridge::Testing::SampleSource();
  SceneManager scenes;
  GameController controller(scenes);
  Engine::QVBridge::Testing::FramePlay play(60);
  VORNPlayer& host = *play.host;
  host.RandomSeed = 0;
  host.CallWaves = true;
  host.WriteLoadingTimeFile = false;
  controller.Start(nullptr, &host);
  host.Start();
  play.RunUntilTicks(200);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  ASSERT_NE(host.Scripts(), nullptr);
  const Engine::Scripting::ScriptingSystem& scripts = host.Scripts()->Runtime();

  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  auto& overlay = Engine::QVBridge::PerformanceStatsOverlay::GetOrCreate();
  overlay.SetPreferences(&preferences);
  Engine::QVBridge::PerformanceStatsOverlay::Show(&preferences);
  OverlayPass gui;
  gui.Clear("Lua [ ]");
  overlay.OnGui(gui);
  gui.Clear();
  overlay.OnGui(gui);
  EXPECT_NE(std::find(gui.buttons.begin(), gui.buttons.end(), "Lua [x]"), gui.buttons.end()) << ::testing::PrintToString(gui.buttons);
  const std::vector<std::string> counts{"TriggerEntities: " + std::to_string(scripts.RegisteredEntities()),
                                        "SimpleTriggers: " + std::to_string(scripts.SimpleTriggers()),
                                        "UiCallbacks: " + std::to_string(scripts.UiCallbacks())};
  const auto at = std::search(gui.labels.begin(), gui.labels.end(), counts.begin(), counts.end());
  ASSERT_NE(at, gui.labels.end()) << ::testing::PrintToString(gui.labels);
  EXPECT_GT(scripts.SimpleTriggers() + scripts.RegisteredEntities(), 0) << "the sample's triggers are counted";
  ASSERT_GE(gui.labels.end() - at, 4);
  EXPECT_EQ(at[3].rfind("lua[0] Memory   : ", 0), 0u) << "the level's Lua environment: " << at[3];
  Engine::QVBridge::PerformanceStatsOverlay::Reset();
  VORNPlayer::OverridingLevelSource.reset();
}

}  // namespace
}  // namespace VORN::Scenes::LevelPlayer
