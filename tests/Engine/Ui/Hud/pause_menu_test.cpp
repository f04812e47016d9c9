// The HUD's system controls in a drawn game of the sample, driven by the hub and by the level's
// Lua: the pause flow (built-in and script-built menus, the back button, the return from the
// background), the built-in menu's switches and hidden gesture, the system buttons, the
// notification line, the objective banner, the message board and the talking head.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Ui/Hud/MessageBoard.h"
#include "Engine/Ui/Hud/PauseMenu.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/canvas/EventSystem.h"
#include "tests/Engine/Scripting/ScriptEvaluation.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using HubTesting::HubPlay;
using Platform::Canvas::Node;
using Scripting::ScriptObject;
using LuaEngine = Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

// What reached the game controller, in order.
class RecordingController final : public GameController {
 public:
  void Restart(const GameStats&) override { calls.push_back("restart"); }
  void Quit(const GameStats&) override { calls.push_back("quit"); }
  ScriptObject OnCommand(const std::string& command, const std::vector<ScriptObject>& args) override {
    calls.push_back(command + "/" + std::to_string(args.size()));
    return {};
  }
  void OnDefeated(const GameStats&, bool) override { calls.push_back("defeated"); }
  void OnVictory(const GameStats&, bool) override { calls.push_back("victory"); }
  void SetButtonClickSound(const void*, const std::string&) override {}
  void PlayLevel(const std::string&, const std::string& path, const std::string& name) override {
    calls.push_back("play " + path + " " + name);
  }
  void PlayLevelWithData(const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::vector<std::string>&) override {}
  void EnterMultiplayerLevel(const std::string&, const std::string&) override {}
  void ExitMultiplayerLevel(const std::string&) override {}
  std::vector<std::string> calls;
};

// The sample drawn and bound to the hub, one sixtieth of a second of engine time a frame, with a
// recording game controller; the level's start has run (the sample's greeting shows its
// objective banner and talking head).
struct MenuGame {
  explicit MenuGame(Platform::Vector2 screen = {1334.0f, 750.0f}) : p(true, screen) {
    p.hud.hub->EngineDeltaTime = [] { return 1.0f / 60.0f; };
    p.hud.hub->SetGameController(&controller);
    for (int i = 0; i < 600 && !p.hud.At("InGamePage/Top/Island").ActiveSelf(); ++i) p.Frames(1);
    p.Frames(2);
  }
  UiManager& Hub() { return *p.hud.hub; }
  Simulation::InputSystem& Input() { return p.play.host->Game()->Input(); }
  std::int32_t Pauses() { return Input().TimeScales().SystemPauseCount(); }
  LuaEngine& Lua() { return *dynamic_cast<LuaEngine*>(p.play.host->Scripts()->Runtime().GetScriptingEngine()); }
  std::string Eval(const std::string& expression) {
    return Scripting::Testing::EvaluateAsText(Lua(), p.play.host->Game()->EndGame(), expression);
  }
  void Run(const std::string& statements) { Lua().Evaluate(statements, "test"); }
  // The ticks of the next half second run (the pause menu holds none of them).
  void Ticks() { p.Frames(30); }
  Node& At(std::string_view path) { return p.hud.At(path); }
  void Click(std::string_view path) { At(path).ButtonComponent->Click(); }
  // The frame of the scripts' UI (a direct child of its root) whose first text is `label`;
  // frame names repeat, texts the tests choose do not.
  Node* FrameWithText(const std::string& label) {
    Node& root = Hub().InGameUiHost()->GetRoot();
    for (std::size_t i = 0; i < root.ChildCount(); ++i) {
      Platform::Canvas::Text* text = root.Child(i).FirstTextInChildren(true);
      if (text != nullptr && text->Value == label) return &root.Child(i);
    }
    return nullptr;
  }

  HubPlay p;
  RecordingController controller;
};

// Keeps the analytics events of one name.
struct Events {
  explicit Events(std::string eventName) : name(std::move(eventName)) {
    previous = Platform::EventLogger::SetSink([this](const Platform::AnalyticsReport& report) {
      if (report.Name == this->name) reports.push_back(report);
    });
  }
  ~Events() { Platform::EventLogger::SetSink(previous); }
  std::string name;
  std::vector<Platform::AnalyticsReport> reports;
  Platform::EventLogger::Sink previous;
};

TEST(PauseFlow, OpensOnceClosesOnceAndTheBackButtonToggles) {
  MenuGame g;
  ASSERT_GE(g.Input().FrameCount(), 1);
  Node& menu = g.At("ModalPages/PauseMenu");
  g.Hub().ShowPauseMenu();
  g.Hub().ShowPauseMenu();
  EXPECT_TRUE(g.Hub().PauseMenuShown());
  EXPECT_TRUE(menu.ActiveSelf());
  EXPECT_EQ(g.Pauses(), 1);
  g.Ticks();
  const std::int32_t frame = g.Input().FrameCount();
  g.Ticks();
  EXPECT_EQ(g.Input().FrameCount(), frame);
  g.Hub().HidePauseMenu();
  g.Hub().HidePauseMenu();
  EXPECT_EQ(g.Pauses(), 0);
  EXPECT_FALSE(g.Hub().PauseMenuShown());
  // The back button without a script handler opens and closes the built-in menu.
  g.Hub().OnBackButton();
  EXPECT_EQ(g.Pauses(), 1);
  g.Hub().OnBackButton();
  EXPECT_EQ(g.Pauses(), 0);
  // The resume button closes it too.
  g.Hub().ShowPauseMenu();
  g.Click("ModalPages/PauseMenu/Frame/top_buttons/btn_resume");
  EXPECT_FALSE(g.Hub().PauseMenuShown());
  EXPECT_EQ(g.Pauses(), 0);
  // The restart and quit buttons reach the controller; once disabled they take no clicks.
  g.Click("ModalPages/PauseMenu/Frame/top_buttons/btn_restart");
  g.Run("VORN.DisableQuitButton()");
  EXPECT_FALSE(g.At("ModalPages/PauseMenu/Frame/top_buttons/btn_quit").ButtonComponent->Interactable);
  EXPECT_FALSE(g.At("ModalPages/PauseMenu/Frame/top_buttons/btn_restart").ButtonComponent->Interactable);
  EXPECT_EQ(g.controller.calls, std::vector<std::string>{"restart"});
}

TEST(PauseFlow, AnUnboundHubOrOneBeforeTheFirstFrameOpensNothing) {
  HubTesting::Hud hud;
  hud.hub->ShowPauseMenu();
  hud.hub->OnBackButton();
  EXPECT_FALSE(hud.hub->PauseMenuShown());
  EXPECT_FALSE(hud.At("ModalPages/PauseMenu").ActiveSelf());
}

// A script's back-button handler takes the button: the menu stays closed and the handler runs
// in a later tick, not while the press is handled.
TEST(PauseFlow, TheScriptsBackButtonRunsInALaterTick) {
  MenuGame g;
  g.Run("Backs = 0 VORN.SetBackButton(function() Backs = Backs + 1 end)");
  g.Hub().OnBackButton();
  EXPECT_FALSE(g.Hub().PauseMenuShown());
  EXPECT_EQ(g.Eval("Backs"), "0");
  g.Ticks();
  EXPECT_EQ(g.Eval("Backs"), "1");
  EXPECT_EQ(g.Pauses(), 0);
  EXPECT_NE(g.Eval("select(2, pcall(VORN.SetBackButton, 5))"), "nil");
}

TEST(PauseFlow, OnAPortraitScreenTheBackButtonOnlyCloses) {
  MenuGame g({750.0f, 1334.0f});
  ASSERT_TRUE(g.Hub().NoPauseMenu());
  g.Hub().OnBackButton();
  EXPECT_FALSE(g.Hub().PauseMenuShown());
  g.Hub().ShowPauseMenu();
  ASSERT_TRUE(g.Hub().PauseMenuShown());
  g.Hub().OnBackButton();
  EXPECT_FALSE(g.Hub().PauseMenuShown());
  EXPECT_EQ(g.Pauses(), 0);
  // Nor does the return from the background open it.
  g.Hub().OnApplicationPause(true);
  g.Hub().OnApplicationPause(false);
  EXPECT_FALSE(g.Hub().PauseMenuShown());
}

TEST(PauseFlow, TheReturnFromTheBackgroundOpensTheMenuOnceUnlessSuppressed) {
  MenuGame g;
  g.Hub().OnApplicationPause(false);  // not paused before: no return
  EXPECT_FALSE(g.Hub().PauseMenuShown());
  g.Hub().OnApplicationPause(true);
  EXPECT_FALSE(g.Hub().PauseMenuShown());
  g.Hub().OnApplicationPause(false);
  g.Hub().OnApplicationPause(false);
  EXPECT_TRUE(g.Hub().PauseMenuShown());
  EXPECT_EQ(g.Pauses(), 1);
  g.Hub().HidePauseMenu();
  g.Run("VORN.SuppressPauseMenuOnApplicationPause()");
  g.Hub().OnApplicationPause(true);
  g.Hub().OnApplicationPause(false);
  EXPECT_FALSE(g.Hub().PauseMenuShown());
  EXPECT_EQ(g.Pauses(), 0);
}

// A script-built menu with a handler: the handler hears true then false in later ticks and the
// game never pauses; without a handler the game pauses. The handler needs the menu first.
TEST(PauseFlow, ACustomMenuTellsItsHandlerInsteadOfPausing) {
  MenuGame g;
  EXPECT_EQ(g.Eval("select(2, pcall(VORN.SetPauseMenuCallback, function() end))"),
            "A custom menu must be set before registring a custom menu callback.");
  g.Run("Menu = VORN.NewFrame(VORN.GetUiRoot()) VORN.SetText(VORN.NewText(Menu), 'Menu') VORN.SetPauseMenu(Menu)");
  Node* menu = g.FrameWithText("Menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->ActiveSelf());
  g.Hub().ShowPauseMenu();
  EXPECT_TRUE(menu->ActiveSelf());
  EXPECT_EQ(g.Pauses(), 1);
  EXPECT_FALSE(g.At("ModalPages/PauseMenu").ActiveSelf());
  // Setting the handler closes the open menu first, so the pause is matched.
  g.Run("Heard = {} VORN.SetPauseMenuCallback(function(open) Heard[#Heard + 1] = tostring(open) end)");
  EXPECT_FALSE(g.Hub().PauseMenuShown());
  EXPECT_EQ(g.Pauses(), 0);
  g.Hub().ShowPauseMenu();
  EXPECT_EQ(g.Pauses(), 0);
  EXPECT_EQ(g.Eval("#Heard"), "0");
  g.Ticks();
  g.Hub().HidePauseMenu();
  EXPECT_FALSE(menu->ActiveSelf());
  g.Ticks();
  EXPECT_EQ(g.Eval("#Heard"), "2");
  EXPECT_EQ(g.Eval("Heard[1] .. ',' .. Heard[2]"), "true,false");
  EXPECT_EQ(g.Pauses(), 0);
}

// The five buttons of a script-built menu and a script's pause button reach the hub.
TEST(PauseFlow, AScriptBuiltMenusButtonsReachTheHub) {
  MenuGame g;
  g.Run(R"(
    local function button(label)
      local made = VORN.NewButton(VORN.GetUiRoot())
      VORN.SetText(VORN.NewText(made), label)
      return made
    end
    Resume, Quit, Restart, Settings, Play, Pause =
      button('Resume'), button('Quit'), button('Restart'), button('Settings'), button('Play'), button('Pause')
    VORN.SetPauseMenuResumeButton(Resume)
    VORN.SetPauseMenuQuitButton(Quit)
    VORN.SetPauseMenuRestartButton(Restart)
    VORN.SetPauseMenuSettingsButton(Settings)
    VORN.SetPauseMenuPlayLevelButton(Play, 'Levels/Two', 'Two')
    VORN.SetPauseButton(Pause))");
  EXPECT_FALSE(g.At("InGamePage/Top/btn_pause").ActiveSelf());
  for (const char* label : {"Resume", "Quit", "Restart", "Settings", "Play", "Pause"}) ASSERT_NE(g.FrameWithText(label), nullptr) << label;
  g.FrameWithText("Pause")->ButtonComponent->Click();
  EXPECT_TRUE(g.Hub().PauseMenuShown());
  g.FrameWithText("Resume")->ButtonComponent->Click();
  EXPECT_FALSE(g.Hub().PauseMenuShown());
  g.FrameWithText("Settings")->ButtonComponent->Click();
  g.FrameWithText("Play")->ButtonComponent->Click();
  g.FrameWithText("Restart")->ButtonComponent->Click();
  g.FrameWithText("Quit")->ButtonComponent->Click();
  std::string calls;
  for (const std::string& call : g.controller.calls) calls += call + "; ";
  ASSERT_EQ(g.controller.calls.size(), 4u) << calls;
  EXPECT_EQ(g.controller.calls[0], "ShowSettings/0");
  EXPECT_EQ(g.controller.calls[1].rfind("play Levels/Two Two", 0), 0u) << g.controller.calls[1];
  EXPECT_EQ(g.controller.calls[2], "restart");
  EXPECT_EQ(g.controller.calls[3], "quit");
  EXPECT_EQ(g.Pauses(), 0);
}

// Ten presses of both switches send "ShowShop" once as the menu closes; ten of music alone send
// nothing, and the count starts again at each closing.
TEST(PauseMenuSwitches, TheHiddenGestureAndTheSwitchesLooks) {
  MenuGame g;
  PauseMenuController& menu = g.Hub().PauseMenu();
  Node& music = g.At("ModalPages/PauseMenu/Frame/bottom_buttons/btn_music");
  const auto* on = g.Hub().AssetLookup().FindSprite("btn_blue");
  const auto* off = g.Hub().AssetLookup().FindSprite("btn_red");
  EXPECT_EQ(music.ImageComponent->Sprite.get(), on);
  g.Hub().ShowPauseMenu();
  g.Click("ModalPages/PauseMenu/Frame/bottom_buttons/btn_music");
  EXPECT_EQ(g.p.hud.preferences.GetInt("PlayMusic", 1), 0);
  EXPECT_EQ(music.ImageComponent->Sprite.get(), off);
  EXPECT_EQ(g.At("ModalPages/PauseMenu/Frame/bottom_buttons/btn_music/text_music").TextComponent->Value, "ui/general/off");
  for (int i = 0; i < 4; ++i) menu.ClickMusic();
  for (int i = 0; i < 5; ++i) menu.ClickSound();
  EXPECT_EQ(menu.Counter().ClickCount, 10);
  g.Hub().HidePauseMenu();
  EXPECT_EQ(g.controller.calls, std::vector<std::string>{"ShowShop/0"});
  EXPECT_EQ(menu.Counter().ClickCount, 0);
  // Five presses of each: both switched off.
  EXPECT_EQ(g.p.hud.preferences.GetInt("PlayMusic", 1), 0);
  EXPECT_EQ(g.p.hud.preferences.GetInt("PlaySound", 1), 0);
  g.controller.calls.clear();
  g.Hub().ShowPauseMenu();
  for (int i = 0; i < 10; ++i) menu.ClickMusic();
  g.Hub().HidePauseMenu();
  g.Hub().ShowPauseMenu();
  for (int i = 0; i < 5; ++i) menu.ClickSound();
  g.Hub().HidePauseMenu();
  EXPECT_TRUE(g.controller.calls.empty());
}

// "EnemyTypes" shows the first child of "EnemyInfo" and the children of the ids that parse.
TEST(PauseMenuSwitches, TheEnemyTypesShowTheirChildren) {
  VORNPlayer::OverridingLevelSource = Testing::SampleSource();
  VORNPlayer::OverridingLevelSource->DataContext = DataContextMap{{"EnemyTypes", "3,x7,7,,99999999999"}};
  HubTesting::Hud hud;
  Node& info = hud.At("ModalPages/PauseMenu/EnemyInfo");
  for (const char* name : {"type_3", "type_5", "type_7"}) info.CreateChild(name);
  PauseMenuController menu(*hud.hub);
  VORNPlayer::OverridingLevelSource.reset();
  EXPECT_TRUE(info.Child(0).ActiveSelf());
  EXPECT_TRUE(info.Find("type_3")->ActiveSelf());
  EXPECT_FALSE(info.Find("type_5")->ActiveSelf());
  EXPECT_TRUE(info.Find("type_7")->ActiveSelf());
}

// "CreepLevel" shows in the enemy information's text in its text form, whatever its kind, and
// leaves the enemy types alone; without it the text keeps what the HUD asset gave it.
TEST(PauseMenuSwitches, TheCreepLevelShowsInTheEnemyInformation) {
  struct Case {
    nlohmann::ordered_json value;
    const char* shown;
  };
  const Case cases[] = {{12, "12"}, {"7", "7"}, {2.5, "2.5"}, {true, "true"}, {"\xFF\xFE", "\xFF\xFE"},
                        {nlohmann::ordered_json::array({"\xFF"}), "[\"\xEF\xBF\xBD\"]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    VORNPlayer::OverridingLevelSource = Testing::SampleSource();
    VORNPlayer::OverridingLevelSource->DataContext = DataContextMap{{"CreepLevel", c.value}};
    HubTesting::Hud hud;
    Node& info = hud.At("ModalPages/PauseMenu/EnemyInfo");
    info.CreateChild("type_3");
    PauseMenuController menu(*hud.hub);
    VORNPlayer::OverridingLevelSource.reset();
    EXPECT_EQ(info.Find("text")->TextComponent->Value, c.shown);
    EXPECT_TRUE(info.Find("type_3")->ActiveSelf());
  }
  VORNPlayer::OverridingLevelSource = Testing::SampleSource();
  VORNPlayer::OverridingLevelSource->DataContext = DataContextMap{{"EnemyTypes", "3"}};
  HubTesting::Hud hud;
  PauseMenuController menu(*hud.hub);
  VORNPlayer::OverridingLevelSource.reset();
  EXPECT_EQ(hud.At("ModalPages/PauseMenu/EnemyInfo/text").TextComponent->Value, "");
}

// The fast-forward button and the scripts' SetSpeedTurbo switch the clock; the help button runs
// the scripts' callback in a later tick; the notification line serves the scripts' feedback; the
// objective banner shows a text and a sprite.
TEST(SystemControls, SpeedHelpNotificationAndObjective) {
  MenuGame g;
  Node& speedOn = g.At("InGamePage/Top/btn_speed/btn_on");
  g.Click("InGamePage/Top/btn_speed");
  EXPECT_TRUE(g.Hub().SystemMenu().Turbo());
  EXPECT_TRUE(speedOn.ActiveSelf());
  g.Run("VORN.SetSpeedTurbo(false)");
  EXPECT_FALSE(g.Hub().SystemMenu().Turbo());
  EXPECT_FALSE(speedOn.ActiveSelf());

  g.Run("Helps = 0 VORN.SetQuestionButton(function() Helps = Helps + 1 end)");
  EXPECT_TRUE(g.At("InGamePage/Top/btn_question").ActiveSelf());
  g.Click("InGamePage/Top/btn_question");
  EXPECT_EQ(g.Eval("Helps"), "0");
  g.Ticks();
  EXPECT_EQ(g.Eval("Helps"), "1");

  g.Run("VORN.ShowFeedbackMessage('Mind the gate')");
  EXPECT_EQ(g.Hub().LastNotification(), "Mind the gate");
  EXPECT_EQ(g.At("InGamePage/Notification/Text").TextComponent->Value, "Mind the gate");
  EXPECT_TRUE(g.At("InGamePage/Notification").ActiveSelf());

  Node& island = g.At("InGamePage/Top/Island");
  g.Run("VORN.HideObjective()");
  EXPECT_FALSE(island.ActiveSelf());
  g.Run("VORN.ShowObjective('Hold the gate', 'coin')");
  EXPECT_TRUE(island.ActiveSelf());
  EXPECT_EQ(g.At("InGamePage/Top/Island/text").TextComponent->Value, "Hold the gate");
  EXPECT_EQ(g.At("InGamePage/Top/Island/image").ImageComponent->Sprite.get(), g.Hub().AssetLookup().FindSprite("coin"));
  g.Run("VORN.HideObjective()");
  EXPECT_FALSE(island.ActiveSelf());
}

// Three messages hold one pause; each button press shows the next and logs "Dismiss Popup".
TEST(MessageBoard, QueuedMessagesHoldOnePauseAndLogEachDismissal) {
  MenuGame g;
  Events dismissals("Dismiss Popup");
  g.Run(R"(VORN.ShowMessageWithButtonText('One', 'First\\nline', 'Next', 'coin', 'wave_flag')
           VORN.ShowMessageWithButtonText('Two', 'Second', 'Next')
           VORN.ShowMessageWithButtonText('Three', 'Third', 'Done', nil, 'coin'))");
  EXPECT_EQ(g.Pauses(), 1);
  EXPECT_TRUE(g.At("ModalPages/MessageBoard").ActiveSelf());
  EXPECT_EQ(g.At("ModalPages/MessageBoard/Dialog/Frame/banner/text").TextComponent->Value, "One");
  EXPECT_EQ(g.At("ModalPages/MessageBoard/Dialog/Frame/bg/content").TextComponent->Value, "First\nline");
  EXPECT_EQ(g.At("ModalPages/MessageBoard/Dialog/Frame/btn_next/Text").TextComponent->Value, "Next");
  EXPECT_TRUE(g.At("ModalPages/MessageBoard/Dialog/Frame/bg/images/two").ActiveSelf());
  EXPECT_FALSE(g.At("ModalPages/MessageBoard/Dialog/Frame/bg/images/one").ActiveSelf());
  EXPECT_EQ(g.At("ModalPages/MessageBoard/Dialog/Frame/bg/images/two/image02/image").ImageComponent->Sprite.get(),
            g.Hub().AssetLookup().FindSprite("wave_flag"));
  g.Ticks();
  const std::int32_t frame = g.Input().FrameCount();
  g.Ticks();
  EXPECT_EQ(g.Input().FrameCount(), frame);
  const char* button = "ModalPages/MessageBoard/Dialog/Frame/btn_next";
  g.Click(button);
  EXPECT_EQ(g.At("ModalPages/MessageBoard/Dialog/Frame/banner/text").TextComponent->Value, "Two");
  for (const char* name : {"one", "two", "three"})
    EXPECT_FALSE(g.At(std::string("ModalPages/MessageBoard/Dialog/Frame/bg/images/") + name).ActiveSelf()) << name;
  g.Click(button);
  // A nil between the images: the one given.
  EXPECT_TRUE(g.At("ModalPages/MessageBoard/Dialog/Frame/bg/images/one").ActiveSelf());
  EXPECT_EQ(g.Pauses(), 1);
  g.Click(button);
  EXPECT_EQ(g.Pauses(), 0);
  g.Click(button);  // nothing showing: ignored
  ASSERT_EQ(dismissals.reports.size(), 3u);
  EXPECT_EQ(dismissals.reports[0].Parameters.at("Title"), Platform::AnalyticsValue(std::string("One")));
  EXPECT_EQ(dismissals.reports[2].Parameters.at("Title"), Platform::AnalyticsValue(std::string("Three")));
  EXPECT_TRUE(dismissals.reports[0].Parameters.count("Wave") == 1 && dismissals.reports[0].Parameters.count("Stage") == 1);
}

// The HUD's modal pages lie over the level's own UI: while the pause menu or a message box is
// open, a tap where the sample's "Bonus +5" button is drawn reaches the page's shade, and the
// button pays nothing; once the page is closed the same tap pays out. The bonus is paid once a
// wave, so each page is tried in a game of its own.
TEST(ModalPages, AnOpenPageTakesThePointerBeforeTheLevelsUi) {
  struct Case {
    const char* page;
    std::function<void(MenuGame&)> open;
    std::function<void(MenuGame&)> close;
  };
  const Case cases[] = {
      {"ModalPages/PauseMenu", [](MenuGame& g) { g.Hub().ShowPauseMenu(); },
       [](MenuGame& g) { g.Click("ModalPages/PauseMenu/Frame/top_buttons/btn_resume"); }},
      {"ModalPages/MessageBoard", [](MenuGame& g) { g.Run("VORN.ShowMessageWithButtonText('Title', 'Text', 'OK')"); },
       [](MenuGame& g) { g.Click("ModalPages/MessageBoard/Dialog/Frame/btn_next"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    MenuGame g;
    Node* bonus = nullptr;
    g.Hub().InGameUiHost()->GetRoot().ForEachInChildren(false, [&bonus](Node& node) {
      if (node.TextComponent && node.TextComponent->Value == "Bonus +5") bonus = node.Parent();
      return bonus == nullptr;
    });
    ASSERT_NE(bonus, nullptr) << "the sample's panel is built";
    const Platform::Canvas::Rect rect = bonus->LocalRect();
    const Platform::Vector2 at = bonus->LocalToScreen().Apply({rect.X + rect.Width / 2, rect.Y + rect.Height / 2});
    Platform::Canvas::EventSystem events(g.p.hud.canvas);
    const auto tap = [&] {
      events.PointerDown(0, at);
      events.PointerUp(0, at);
    };
    const auto gold = [&g] { return std::stoi(g.Eval("VORN.GetGold(1)")); };
    const auto under = [&](const Node& page) {
      Node* hit = events.Raycast(at);
      for (; hit != nullptr; hit = hit->Parent()) {
        if (hit == &page) return true;
      }
      return false;
    };

    const int before = gold();
    c.open(g);
    g.p.Frames(2);
    g.p.hud.tweens.Update(1.0f);  // the page's show animation has run
    ASSERT_TRUE(g.At(c.page).ActiveInHierarchy());
    EXPECT_TRUE(under(g.At(c.page))) << "the page's shade is hit first";
    tap();
    c.close(g);
    g.p.hud.tweens.Update(1.0f);  // and its hide animation
    g.Ticks();
    ASSERT_FALSE(g.At(c.page).ActiveInHierarchy());
    EXPECT_EQ(gold(), before) << "nothing under the page acted, now or in a later tick";
    EXPECT_FALSE(under(g.At(c.page)));
    tap();
    g.Ticks();
    EXPECT_EQ(gold(), before + 5) << "the button acts once the page is closed";
  }
}

// ---- Talking head

struct TalkingHead : ::testing::Test {
  // The portraits load from the sample's catalogue.
  TalkingHead() : catalog(Platform::AssetCatalog::FromFolder(VORN_ASSETS_DIR)), previous(Platform::AssetCatalog::SetCurrent(catalog.get())) {}
  ~TalkingHead() override { Platform::AssetCatalog::SetCurrent(previous); }
  std::unique_ptr<Platform::AssetCatalog> catalog;
  Platform::AssetCatalog* previous;
  MenuGame g;
  BigHeadMessageController& Head() { return g.Hub().BigHeadMessage(); }
  // A press on the mask (or on `other` over it) in this frame.
  void Tap(Node* other = nullptr) {
    Node* mask = Head().Mask();
    ASSERT_NE(mask, nullptr);
    Platform::Canvas::PointerEvent event;
    event.Hit = (other != nullptr ? other : mask)->Handle();
    mask->Handlers->Down(event);
  }
  void ShowUntilLoaded() {
    for (int i = 0; i < 30 && Head().Status() != BigHeadMessageController::ShowStatus::Showing; ++i) g.p.Frames(1);
  }
};

TEST_F(TalkingHead, APausingMessageClosesOnATapAfterItsDelay) {
  g.Run("VORN.ShowBigHeadMessage('Knight', 'Hold!', 'bighead_knight', {pause = true, message_box_color = {r = 0, g = 0, b = 0, a = 0}, "
        "title_box_color = {r = 0.5, g = 0.25, b = 1, a = 1}})");
  EXPECT_EQ(g.Pauses(), 1);
  EXPECT_TRUE(Head().Mask()->ActiveSelf());
  // A tap at once is too early (the delay is at least 0.1 s).
  Tap();
  g.p.Frames(1);
  ShowUntilLoaded();
  ASSERT_EQ(Head().Status(), BigHeadMessageController::ShowStatus::Showing);
  EXPECT_EQ(g.At("InGamePage/BigHeadMessage/Message/Title/Text").TextComponent->Value, "Knight");
  EXPECT_EQ(g.At("InGamePage/BigHeadMessage/Message/Text").TextComponent->Value, "Hold!");
  // The portrait resolves to the knight's sprite; the colour of zeros is white.
  Node& bigHead = g.At("InGamePage/BigHeadMessage/BigHead");
  ASSERT_EQ(bigHead.ChildCount(), 1u);
  EXPECT_EQ(bigHead.Child(0).ImageComponent->Sprite.get(), g.Hub().AssetLookup().FindSprite("icon_knight"));
  const auto white = Platform::Host::Color{1.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_EQ(g.At("InGamePage/BigHeadMessage/Message/Title").ImageComponent->Color, white);
  EXPECT_EQ(g.At("InGamePage/BigHeadMessage/Message").ImageComponent->Color, (Platform::Host::Color{0.5f, 0.25f, 1.0f, 1.0f}));
  // A tap on another control above the mask does not count.
  g.p.Frames(6);
  Tap(&g.At("InGamePage/Top/btn_pause"));
  g.p.Frames(1);
  EXPECT_EQ(Head().Status(), BigHeadMessageController::ShowStatus::Showing);
  Tap();
  g.p.Frames(1);
  EXPECT_EQ(Head().Status(), BigHeadMessageController::ShowStatus::NotShow);
  EXPECT_FALSE(Head().Mask()->ActiveSelf());
  EXPECT_EQ(g.Pauses(), 0);
}

// With on_dismiss: the tap records the callback's run for a later tick; the message stays until
// the script hides it. A portrait name the catalogue lacks shows no portrait.
TEST_F(TalkingHead, ADismissCallbackRunsInALaterTickAndTheMessageStays) {
  g.Run("Dismissed = 0 VORN.ShowBigHeadMessage('Scout', 'Look', 'no such head', {delay = 0, on_dismiss = function() "
        "Dismissed = Dismissed + 1 end})");
  EXPECT_EQ(g.Pauses(), 0);
  ShowUntilLoaded();
  ASSERT_EQ(Head().Status(), BigHeadMessageController::ShowStatus::Showing);
  EXPECT_EQ(g.At("InGamePage/BigHeadMessage/BigHead").ChildCount(), 0u);
  g.p.Frames(7);  // past 0.1 s
  Tap();
  g.p.Frames(1);
  EXPECT_FALSE(Head().Mask()->ActiveSelf());
  EXPECT_EQ(Head().Status(), BigHeadMessageController::ShowStatus::Showing);
  g.Ticks();
  EXPECT_EQ(g.Eval("Dismissed"), "1");
  Tap();
  g.Ticks();
  EXPECT_EQ(g.Eval("Dismissed"), "1");
  g.Run("VORN.HideBigHeadMessage()");
  EXPECT_EQ(Head().Status(), BigHeadMessageController::ShowStatus::NotShow);
}

// A second message while the first portrait loads: only the second is written.
TEST_F(TalkingHead, ALaterMessageReplacesOneStillLoading) {
  g.Run("VORN.ShowBigHeadMessage('First', 'one', 'bighead_knight', {pause = true}) "
        "VORN.ShowBigHeadMessage('Second', 'two', 'bighead_knight', {pause = true})");
  EXPECT_EQ(g.Pauses(), 1);
  ShowUntilLoaded();
  EXPECT_EQ(g.At("InGamePage/BigHeadMessage/Message/Title/Text").TextComponent->Value, "Second");
  g.Run("VORN.HideBigHeadMessage()");
  EXPECT_EQ(g.Pauses(), 0);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
