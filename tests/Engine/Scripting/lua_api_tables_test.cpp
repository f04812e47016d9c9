// The nested tables of the scripting interface on a real Lua state with a running runtime:
// Save over the level's save data, the Game context and on-destroy callbacks, the logged
// performance statistics, and Event reaching the analytics sink.
#include <gtest/gtest.h>

#include <deque>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LuaApiBinding.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/ecs/EntityManager.h"
#include "Engine/Simulation/Input/InputProxy.h"
#include "platform/analytics/EventLogger.h"

namespace {
using namespace VORN::Engine::Scripting;
using VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn;
using VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider;
using Json = nlohmann::ordered_json;

// Logs texts, and replays the texts it was given in order.
class TextLogProxy final : public VORN::Engine::Simulation::InputProxy {
 public:
  std::deque<std::pair<std::string, std::string>> Replay;
  std::vector<std::pair<std::string, std::string>> Logged;
  bool DequeueTriggerData(const std::string&, std::vector<std::uint8_t>&) override { return false; }
  void EnqueueTriggerData(const std::string&, const std::vector<std::uint8_t>&) override {}
  bool DequeueTriggerData(const std::string& key, std::string& value) override {
    if (Replay.empty() || Replay.front().first != key) return false;
    value = Replay.front().second;
    Replay.pop_front();
    return true;
  }
  void EnqueueTriggerData(const std::string& key, const std::string& value) override { Logged.emplace_back(key, value); }
  void RecordOrCheckTriggerFunctionCall(const std::string&, const std::string*) override {}
  bool NextFrame(VORN::Engine::Simulation::FrameInput*&) override { return false; }
  void RecordInput(const VORN::Engine::Simulation::OneInput&) override {}
  void RecordCheckPoint(const std::string&, std::int32_t, const std::map<std::int32_t, std::vector<std::uint8_t>>&) override {}
  VORN::Platform::Routine Finish() override { co_return; }
};

struct TablesFixture : ::testing::Test {
  TablesFixture() : provider(std::string(DefaultTriggerBuiltIn())) {
    host.LevelData = &level;
    ScriptingApiTables::CurrentHost = &host;
  }
  ~TablesFixture() override {
    runtime.reset();
    ScriptingApiTables::CurrentHost = nullptr;
  }
  void Load(const std::string& script) {
    scripts = {{"Level", script}};
    ScriptingSystem::World world;
    world.EntityManager = &entities;
    world.Inputs = &proxy;
    world.ScriptData = &scripts;
    world.Simulation = simulation;
    runtime = std::make_unique<ScriptingSystem>(world, &provider);
    ASSERT_TRUE(LuaApiBinding::Install(*runtime));
    runtime->Initialize();
  }
  // tostring of what `code` returns, or the error it raised prefixed with "error: ".
  std::string Run(const std::string& code) {
    auto* engine = dynamic_cast<QuarneScriptingEngineProvider::QuarneScriptingEngine*>(runtime->GetScriptingEngine());
    const ScriptObject result = engine->Evaluate(
        "local ok, v = pcall(function() " + code + " end) return ok and tostring(v) or 'error: ' .. tostring(v)", "test");
    const auto* handle = std::get_if<ScriptHandle>(&result);
    if (handle == nullptr) return "<none>";
    lua_State* L = engine->State();
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(handle->Ref));
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    engine->Dispose(result);
    return text;
  }
  VORN::Platform::Ecs::EntityManager entities;
  QuarneScriptingEngineProvider provider;
  TextLogProxy proxy;
  VORN::Engine::Simulation::SharedData level;
  ScriptingApiTables::Host host;
  std::vector<NamedScript> scripts;
  ScriptSimulation* simulation = nullptr;
  std::unique_ptr<ScriptingSystem> runtime;
};

TEST_F(TablesFixture, SaveKeepsScriptValuesInTheLevelSaveData) {
  int commits = 0;
  std::vector<std::string> entries;
  level.CommitMapSaveData = [&] { ++commits; };
  level.SetMapEntry = [&](const std::string& entry) { entries.push_back(entry); };
  Load("");
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"VORN.Save.Set('n', 2.5) return VORN.Save.Get('n')", "2.5"},
      {"VORN.Save.Set('s', 'x\\0y') return #VORN.Save.Get('s')", "3"},
      {"VORN.Save.Set('b', false) return VORN.Save.Get('b')", "false"},
      {"VORN.Save.Set('b', true) return VORN.Save.Get('b')", "true"},  // replaces
      {"return VORN.Save.Get('missing')", "nil"},
      {"VORN.Save.Set('t', {z = 1, a = {1, 2, 3}, [5] = 'five'}) local t = VORN.Save.Get('t') "
       "return t.z .. ',' .. #t.a .. ',' .. t.a[3] .. ',' .. t['5']", "1,3,3,five"},
      {"VORN.Save.Set('gone', 1) VORN.Save.Set('gone', nil) return VORN.Save.Get('gone')", "nil"},
      {"VORN.Save.Set('f', print)", "error: Save.Set: a function cannot be saved."},
      {"local t = {} t.self = t VORN.Save.Set('loop', t)", "error: Save.Set: the value holds the same table twice."},
      {"VORN.Save.Set('k', {[{}] = 1})", "error: Save.Set: table keys must be texts or numbers."},
      // Bounds: a table shared inside one value (27 levels of it would expand to 2^27 copies),
      // nesting, text, values, key length and key count.
      {"local t = {} for i = 1, 27 do t = {t, t} end VORN.Save.Set('shared', t)",
       "error: Save.Set: the value holds the same table twice."},
      {"local t = {} for i = 1, 40 do t = {t} end VORN.Save.Set('deep', t)", "error: Save.Set: the value nests too deeply."},
      {"VORN.Save.Set('big', string.rep('x', 65537))",
       "error: Save.Set: a saved text may be 65536 bytes long, not 65537."},
      {"VORN.Save.Set('big', {string.rep('x', 40000), string.rep('y', 40000)})",
       "error: Save.Set: a saved value may hold 65536 bytes of text."},
      {"local t = {} for i = 1, 4096 do t[i] = i end VORN.Save.Set('many', t)",
       "error: Save.Set: a saved value may hold 4096 values."},
      {"VORN.Save.Set(string.rep('k', 257), 1)", "error: Save.Set: a key may be 256 bytes long, not 257."},
      {"for i = 1, 1100 do VORN.Save.Set('key' .. i, i) end", "error: Save.Set: the save data may hold 1024 keys."},
      {"VORN.Save.Set('key1', 'replaced') return VORN.Save.Get('key1')", "replaced"},  // an existing key still takes a value
      {"VORN.Save.Commit() VORN.Save.SetMapEntry('entry 1') return 'ok'", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
  // Object keys are saved in sorted order, never in the interpreter's own order.
  EXPECT_EQ(level.MapSaveData.at("t").dump(), R"({"5":"five","a":[1,2,3],"z":1})");
  EXPECT_TRUE(level.MapSaveData.at("gone").is_null());
  EXPECT_EQ(level.MapSaveData.count("f"), 0u);
  EXPECT_EQ(level.MapSaveData.count("shared") + level.MapSaveData.count("deep") + level.MapSaveData.count("big") +
                level.MapSaveData.count("many"),
            0u);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(entries, std::vector<std::string>{"entry 1"});
  // Without the shell's actions, or without level data at all, nothing happens.
  level.CommitMapSaveData = nullptr;
  level.SetMapEntry = nullptr;
  EXPECT_EQ(Run("VORN.Save.Commit() VORN.Save.SetMapEntry('e') return 'ok'"), "ok");
  host.LevelData = nullptr;
  EXPECT_EQ(Run("VORN.Save.Set('x', 1) VORN.Save.Commit() return VORN.Save.Get('x')"), "nil");
}

TEST_F(TablesFixture, GameContextAndOnDestroyCallbacks) {
  level.TriggerContext = std::map<std::string, Json>{{"MultiplayerLevel", 7}, {"MultiplayerData", "payload"}};
  Load("");
  EXPECT_EQ(Run("return VORN.Game.GetMultiplayerLevel()"), "nil");  // a number is no text
  EXPECT_EQ(Run("return VORN.Game.GetMultiplayerData()"), "payload");
  EXPECT_EQ(Run("return VORN.Game.GetMultiplayerResult()"), "nil");
  EXPECT_EQ(Run("VORN.Game.RegisterOnDestroyCallback(5)"), "error: Trigger callback is not a lua function.");
  EXPECT_EQ(Run("VORN.Game.RegisterOnDestroyCallback(function() VORN.Save.Set('destroyed', 'yes') end) return 'ok'"), "ok");
  EXPECT_EQ(level.MapSaveData.count("destroyed"), 0u);
  runtime.reset();
  EXPECT_EQ(level.MapSaveData.at("destroyed"), "yes");
  level.TriggerContext.reset();
  Load("");
  EXPECT_EQ(Run("return VORN.Game.GetMultiplayerData()"), "nil");
}

TEST_F(TablesFixture, PerformanceStatsAreLoggedAndReplayed) {
  int resets = 0;
  host.ResetPerformanceStats = [&] { ++resets; };
  host.CollectPerformanceStats = [] { return std::map<std::string, double>{{"fps", 60}, {"frame ms", 16.5}}; };
  Load("");
  EXPECT_EQ(Run("local s = VORN.PerformanceTracking.CollectStats() return s.fps .. '/' .. s['frame ms']"), "60.0/16.5");
  ASSERT_EQ(proxy.Logged.size(), 1u);
  EXPECT_EQ(proxy.Logged[0].first, "Performance.CollectStats");
  EXPECT_EQ(proxy.Logged[0].second, R"({"fps":60.0,"frame ms":16.5})");
  // A replay sees the recorded statistics, not the live ones.
  proxy.Replay.emplace_back("Performance.CollectStats", R"({"fps":12})");
  EXPECT_EQ(Run("return VORN.PerformanceTracking.CollectStats().fps"), "12");
  EXPECT_EQ(proxy.Logged.size(), 1u);
  EXPECT_EQ(Run("VORN.PerformanceTracking.ResetStats() return 'ok'"), "ok");
  EXPECT_EQ(resets, 1);
  // Many reads hold no more handles than one: memory stays flat.
  Run("for i = 1, 2000 do VORN.PerformanceTracking.CollectStats() VORN.Save.Set('t', {i}) VORN.Save.Get('t') end");
  auto* engine = runtime->GetScriptingEngine();
  engine->GarbageCollect();
  const std::int32_t before = engine->GetMemorySize();
  Run("for i = 1, 2000 do VORN.PerformanceTracking.CollectStats() VORN.Save.Get('t') end");
  engine->GarbageCollect();
  EXPECT_LE(engine->GetMemorySize(), before + 4);
}

TEST_F(TablesFixture, EventFunctionsReachTheAnalyticsSink) {
  std::vector<VORN::Platform::AnalyticsReport> reports;
  const auto previous = VORN::Platform::EventLogger::SetSink([&](const VORN::Platform::AnalyticsReport& r) { reports.push_back(r); });
  Load("");
  EXPECT_EQ(Run("VORN.Event.Log('wave', {n = 3, who = 'me'}) VORN.Event.LogView('shop', 'c1') "
                "VORN.Event.LogRating('lvl', 4.5) VORN.Event.LogTutorialComplete('t') VORN.Event.SetUserProperty('p', 'v') return 'ok'"),
            "ok");
  EXPECT_EQ(Run("VORN.Event.SetUserProperty('p', true)"), "error: Invalid user property value: True");
  VORN::Platform::EventLogger::SetSink(previous);
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].Name, "wave");
  EXPECT_EQ(std::get<std::int64_t>(reports[0].Parameters.at("n")), 3);
  EXPECT_EQ(reports[1].Type, VORN::Platform::AnalyticsReport::Kind::View);
  EXPECT_EQ(reports[2].Type, VORN::Platform::AnalyticsReport::Kind::Rating);
  EXPECT_EQ(reports[3].Type, VORN::Platform::AnalyticsReport::Kind::TutorialComplete);
  EXPECT_EQ(reports[4].Type, VORN::Platform::AnalyticsReport::Kind::UserPropertyString);
}

}  // namespace

namespace {

struct RecordingInputs final : TriggerInputs {
  std::vector<std::string> seen;
  void EnqueueUiAction(std::int32_t id) override { seen.push_back("ui " + std::to_string(id)); }
  void EnqueueRunTriggerCallback(std::int32_t id) override { seen.push_back("run " + std::to_string(id)); }
  void EnqueueRunTriggerCallback(std::int32_t id, bool value) override {
    seen.push_back("run " + std::to_string(id) + (value ? " true" : " false"));
  }
  void EnqueueRunTriggerCallback(std::int32_t id, std::int32_t value) override {
    seen.push_back("run " + std::to_string(id) + " " + std::to_string(value));
  }
  void EnqueueRunTriggerCallbackwithTableValue(std::int32_t id, const std::string& json) override {
    seen.push_back("run " + std::to_string(id) + " table " + json);
  }
};

TEST_F(TablesFixture, HostCallbacksBecomeInputsWhileTheLevelRuns) {
  RecordingInputs inputs;
  host.Inputs = &inputs;
  Load("");
  bool blocked = false;
  const auto click = HostCallbacks::UiAction(4, [&] { return blocked; });
  const auto unblockable = HostCallbacks::UiAction(5);
  const auto ads = HostCallbacks::BoolResult(1);
  const auto command = HostCallbacks::IntResult(2);
  const auto table = HostCallbacks::TableResult(3);
  click();
  blocked = true;
  click();
  unblockable();
  ads(true);
  command(-7);
  table(std::string("{\"a\":1}"));
  table(std::string());  // an empty answer runs the callback with no argument
  table(std::nullopt);
  EXPECT_EQ(inputs.seen, (std::vector<std::string>{"ui 4", "ui 5", "run 1 true", "run 2 -7", "run 3 table {\"a\":1}",
                                                   "run 3", "run 3"}));
  // After the level has ended, the host functions the UI still holds do nothing.
  runtime.reset();
  inputs.seen.clear();
  unblockable();
  ads(false);
  command(1);
  table(std::string("x"));
  EXPECT_TRUE(inputs.seen.empty());
}

// The pause menu's commands as the HUD receives them.
class PauseMenuHud final : public ScriptLocalPlayer {
 public:
  void EnqueueExitTargetingMode() override {}
  void EnqueueActivateAbilityForUnit(std::int32_t, VORN::Platform::Ecs::Entity) override {}
  void ShowFeedbackMessage(const std::string&, bool) override {}
  void SetSpeedTurbo(bool) override {}
  void HidePauseMenu() override { seen.push_back("hide"); }
  void Quit() override { seen.push_back("quit"); }
  void Restart() override { seen.push_back("restart"); }
  ScriptObject SendCommand(const std::string& command, const std::vector<ScriptObject>& args) override {
    seen.push_back("command " + command + " with " + std::to_string(args.size()));
    return {};
  }
  void PlayLevel(const std::string& path, const std::string& displayName) override {
    seen.push_back("play " + path + " | " + displayName);
  }
  std::vector<std::string> seen;
};

TEST_F(TablesFixture, PauseMenuButtonsReachTheHudWhileTheLevelRuns) {
  PauseMenuHud hud;
  ScriptSimulation game;
  game.LocalPlayer = &hud;
  simulation = &game;
  Load("");
  const std::vector<std::function<void()>> buttons = {
      HostCallbacks::PauseMenuResumeButton(),
      HostCallbacks::PauseMenuQuitButton(),
      HostCallbacks::PauseMenuRestartButton(),
      HostCallbacks::PauseMenuSettingsButton(),
      // The texts pass as given, bytes that are not UTF-8 too.
      HostCallbacks::PauseMenuPlayLevelButton("Levels/Stage\xff", "Zwei \xc3\xa9"),
  };
  for (const auto& click : buttons) click();
  buttons[0]();  // a second click asks again
  EXPECT_EQ(hud.seen, (std::vector<std::string>{"hide", "quit", "restart", "command ShowSettings with 0",
                                                "play Levels/Stage\xff | Zwei \xc3\xa9", "hide"}));
  // After the level has ended, the buttons the menu still holds do nothing.
  runtime.reset();
  hud.seen.clear();
  for (const auto& click : buttons) click();
  EXPECT_TRUE(hud.seen.empty());
}

TEST_F(TablesFixture, PauseMenuButtonsDoNothingWithoutAHud) {
  ScriptSimulation headless;  // a headless game or a replay: no local player
  simulation = &headless;
  Load("");
  HostCallbacks::PauseMenuResumeButton()();
  HostCallbacks::PauseMenuPlayLevelButton("Levels/Stage2", "Two")();
  simulation = nullptr;  // a runtime without a game at all
  Load("");
  HostCallbacks::PauseMenuQuitButton()();
  HostCallbacks::PauseMenuSettingsButton()();
}

// A frame's layout that records what the setters do to it.
// The canvas is a base listed first, so it exists before the component takes its root node.
struct CanvasHolder {
  VORN::Platform::Canvas::Canvas canvas;
};
class RecordingLayout final : private CanvasHolder, public VORN::Engine::Ui::InGameUILayoutComponent {
 public:
  RecordingLayout() : InGameUILayoutComponent(canvas.Root()) {}
  void MarkDirty(bool force) override { seen.push_back(force ? "dirty forced" : "dirty"); }
  float GetScrollPosition() const override { return scroll; }
  void SetScrollPosition(float position) override { scroll = position; }
  ScriptingSystem::Float2 GetScrollPosition2D() const override { return scroll2D; }
  void SetScrollPosition2D(float x, float y) override { scroll2D = {x, y}; }
  float scroll = 0;
  ScriptingSystem::Float2 scroll2D;
  std::vector<std::string> seen;
};

TEST(UiTweenSetters, OffsetsLayOutAgainAndScrollPositionsFollowTheValue) {
  RecordingLayout frame;
  UiTweenSetters::HorizontalOffset(frame)(12.5f);
  EXPECT_EQ(frame.HorizontalOffset, 12.5f);
  EXPECT_EQ(frame.VerticalOffset, 0.0f);
  UiTweenSetters::VerticalOffset(frame)(-3.0f);
  EXPECT_EQ(frame.VerticalOffset, -3.0f);
  EXPECT_EQ(frame.HorizontalOffset, 12.5f);
  // Each offset step asks for a layout, never a forced one.
  EXPECT_EQ(frame.seen, (std::vector<std::string>{"dirty", "dirty"}));

  UiTweenSetters::ScrollPosition(frame)(0.75f);
  EXPECT_EQ(frame.scroll, 0.75f);
  EXPECT_EQ(frame.seen.size(), 2u);  // scrolling lays nothing out

  // The two-axis position moves from start to end by the value, each axis on its own, and a
  // value past the ends (an overshooting ease) goes past them the same way.
  const auto scroll2D = UiTweenSetters::ScrollPosition2D(frame, {0.0f, 1.0f}, {1.0f, 0.0f});
  const struct {
    float v;
    ScriptingSystem::Float2 expected;
  } cases[] = {{0.0f, {0.0f, 1.0f}}, {0.25f, {0.25f, 0.75f}}, {1.0f, {1.0f, 0.0f}}, {1.5f, {1.5f, -0.5f}}};
  for (const auto& c : cases) {
    scroll2D(c.v);
    EXPECT_EQ(frame.scroll2D, c.expected) << c.v;
  }
}


// The same setters on a real frame of a standalone script-built UI: an offset step marks the
// path to the root for layout, and scroll positions move the scroll frame's content.
TEST(UiTweenSetters, MoveARealFrame) {
  const auto ui = VORN::Engine::Ui::InGameUi::CreateStandalone();
  std::string error;
  auto& stack = ui->NewVStack(ui->GetRoot(), error);
  auto& scrollNode = ui->NewHScroll(stack, error);
  auto& both = *VORN::Engine::Ui::InGameUILayoutComponent::Of(ui->NewScroll(stack, error));
  auto& scroll = *VORN::Engine::Ui::InGameUILayoutComponent::Of(scrollNode);
  ASSERT_TRUE(error.empty()) << error;
  for (auto* frame = &scroll; frame != nullptr; frame = frame->ParentFrame()) frame->IsDirty = false;

  UiTweenSetters::HorizontalOffset(scroll)(8.0f);
  EXPECT_EQ(scroll.HorizontalOffset, 8.0f);
  EXPECT_TRUE(scroll.IsDirty);
  EXPECT_TRUE(ui->GetRootLayout().IsDirty);

  UiTweenSetters::ScrollPosition(scroll)(40.0f);
  EXPECT_EQ(scroll.GetScrollContent()->GetNode().Transform.AnchoredPosition.x, -40.0f);
  UiTweenSetters::ScrollPosition2D(both, {0.0f, 0.0f}, {10.0f, 20.0f})(0.5f);
  EXPECT_EQ(both.GetScrollPosition2D(), (ScriptingSystem::Float2{5.0f, 10.0f}));
}

}  // namespace
