// The HUD's system-control functions from real Lua in a headless game of the sample: what each
// hands the HUD, the errors the calling frame raises, and that the callbacks they register are
// the same with a HUD and without one (so a replay, which has none, numbers them alike).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Scripting/Runtime/TriggerEventManagers.h"
#include "UiScriptGame.h"

namespace VORN::Engine::Scripting::Testing {
namespace {

// Keeps what the scripts asked of the HUD, as text.
class RecordingHud final : public ScriptHud {
 public:
  // Widget commands are dropped, so a script call that ends here leaves no entry in calls.
  void EnqueueUiCommand(const UiCommand&) override {}
  // Only the fact of the call is kept. Which frame was handed over is not recorded, so the tests
  // cannot tell two frames apart.
  void SetPauseButton(Ui::InGameUILayoutComponent&) override { calls.push_back("pause button"); }
  void SetPauseMenu(Ui::InGameUILayoutComponent&) override { calls.push_back("menu"); }
  void ShowPauseMenu() override { calls.push_back("show menu"); }
  void HidePauseMenu() override { calls.push_back("hide menu"); }
  // The handler is kept as well as logged, so that a test can check that a callable function
  // arrived and not just that the call was made.
  void SetPauseMenuCallback(std::function<void(bool)> handler) override {
    calls.push_back("menu callback");
    menuHandler = std::move(handler);
  }
  // The kinds of menu button share one text, so the log shows how many were added but not which
  // ones.
  void AddPauseMenuButton(Ui::InGameUILayoutComponent&, std::function<void()>) override { calls.push_back("menu button"); }
  void SuppressPauseMenuOnApplicationPause() override { calls.push_back("suppress"); }
  void DisableQuitButton() override { calls.push_back("disable quit"); }
  void ShowQuestionButton() override { calls.push_back("question"); }
  // Fields are joined with "|" and each image adds one more, so a message without images ends
  // after its button text.
  void ShowMessage(const std::string& title, const std::string& content, const std::string& button,
                   const std::vector<std::string>& images) override {
    std::string text = "message " + title + "|" + content + "|" + button;
    for (const std::string& image : images) text += "|" + image;
    calls.push_back(text);
  }
  // The texts go into the log, while the options are kept apart in head, where numbers and colours
  // can be compared as values. A later call overwrites them.
  void ShowBigHeadMessage(const std::string& title, const std::string& message, const std::string& image,
                          const BigHeadMessage& options) override {
    calls.push_back("head " + title + "|" + message + "|" + image);
    head = options;
  }
  void HideBigHeadMessage() override { calls.push_back("hide head"); }
  void ShowObjective(const std::string& text, const std::string& image) override { calls.push_back("objective " + text + "|" + image); }
  void HideObjective() override { calls.push_back("hide objective"); }
  void ShowMessageClickHelper(bool show) override { calls.push_back(show ? "helper on" : "helper off"); }

  // Entries stand in the order of arrival. The tests compare the whole list, so an extra, missing
  // or misplaced call fails.
  std::vector<std::string> calls;
  BigHeadMessage head;
  // Stays empty until a script's menu callback reaches the HUD.
  std::function<void(bool)> menuHandler;
};

struct HudMenuGame : UiScriptGame {
  // Begins a game with an empty script and then attaches the HUD. A null pointer gives the game
  // without a HUD. The test's own script is run afterwards, so its calls already find the HUD in
  // place.
  void StartWith(ScriptHud* hud) {
    Start("");
    host->SetHud(hud);
  }
};

TEST_F(HudMenuGame, EachFunctionHandsTheHudItsArguments) {
  RecordingHud hud;
  StartWith(&hud);
  // The nil before 'coin' tests a gap in the image arguments: it must be left out, not handed on
  // as an empty text, which would read "OK||coin".
  Run(R"(
    VORN.ShowMessageWithButtonText('Title', 'Text', 'OK', nil, 'coin')
    VORN.ShowMessageWithButtonText('Bare', 'Only text', 'Fine')
    VORN.ShowObjective('Hold', 'wave_flag')
    VORN.HideObjective()
    VORN.ShowMessageClickHelper()
    VORN.HideMessageClickHelper()
    VORN.DisableQuitButton()
    VORN.SuppressPauseMenuOnApplicationPause()
    VORN.ShowPauseMenu(nil)
    VORN.HidePauseMenu()
    VORN.SetQuestionButton(function() end)
    VORN.ShowBigHeadMessage('Knight', 'Hi', 'bighead_knight')
    VORN.HideBigHeadMessage())");
  // SetQuestionButton arrives as a plain "question": the HUD is told to show the button and is not
  // given the Lua function.
  EXPECT_EQ(hud.calls, (std::vector<std::string>{"message Title|Text|OK|coin", "message Bare|Only text|Fine", "objective Hold|wave_flag",
                                                 "hide objective", "helper on", "helper off", "disable quit", "suppress",
                                                 "show menu", "hide menu", "question", "head Knight|Hi|bighead_knight",
                                                 "hide head"}));
  // Without options: no pause, no callback, no delay, no colours.
  EXPECT_FALSE(hud.head.Pause);
  // -1 stands for no callback. Real ids start at 0, which is why the call with on_dismiss below
  // expects 0 or more.
  EXPECT_EQ(hud.head.DismissCallbackId, -1);
  EXPECT_EQ(hud.head.Delay, 0.0);
  EXPECT_TRUE(hud.head.MessageBoxColor.IsZero());

  // In Lua 0/0 is a NaN. The title box colour thus has one unusable component (r), one valid one
  // (g) and two that are absent (b and a), and only g may differ from the default.
  Run("VORN.ShowBigHeadMessage('K', 'M', 'I', {pause = true, delay = 2.5, on_dismiss = function() end, "
      "message_box_color = {r = 1, g = 0.5, b = 0.25, a = 1}, title_box_color = {r = 0/0, g = 1}})");
  EXPECT_TRUE(hud.head.Pause);
  EXPECT_GE(hud.head.DismissCallbackId, 0);
  EXPECT_EQ(hud.head.Delay, 2.5);
  EXPECT_EQ(hud.head.MessageBoxColor, (ColorRGBA{1.0f, 0.5f, 0.25f, 1.0f}));
  // A colour component that is not a number keeps its default.
  EXPECT_EQ(hud.head.TitleBoxColor, (ColorRGBA{0.0f, 1.0f, 0.0f, 0.0f}));
}

TEST_F(HudMenuGame, TheMenusFramesAndCallbacksAreChecked) {
  RecordingHud hud;
  StartWith(&hud);
  // This has to come before a menu is set, since the error depends on there being none. The
  // message is compared whole, letter for letter, while the checks below look for a part of
  // theirs.
  EXPECT_EQ(ErrorOf("VORN.SetPauseMenuCallback(function() end)"),
            "A custom menu must be set before registring a custom menu callback.");
  EXPECT_NE(ErrorOf("VORN.SetPauseMenu(nil)").find("SetPauseMenu: the frame is nil or destroyed."), std::string::npos);
  EXPECT_NE(ErrorOf("VORN.SetPauseMenuQuitButton(nil)").find("SetPauseMenuQuitButton"), std::string::npos);
  EXPECT_NE(ErrorOf("VORN.SetBackButton('not a function')").find("Trigger callback is not a lua function."), std::string::npos);
  // The four refused calls must fail before anything is passed on, so the HUD has seen nothing
  // yet.
  EXPECT_TRUE(hud.calls.empty());
  // Menu and Button are Lua globals, and one button serves for each role. SetPauseMenu comes
  // before the callback, which is refused without it.
  Run(R"(
    Menu = VORN.NewFrame(VORN.GetUiRoot())
    Button = VORN.NewButton(Menu)
    VORN.SetPauseMenu(Menu)
    VORN.SetPauseMenuCallback(function(open) end)
    VORN.SetPauseMenuResumeButton(Button)
    VORN.SetPauseMenuQuitButton(Button)
    VORN.SetPauseMenuRestartButton(Button)
    VORN.SetPauseMenuSettingsButton(Button)
    VORN.SetPauseMenuPlayLevelButton(Button, 'Levels/Two', 'Two')
    VORN.SetPauseButton(Button))");
  // The five "menu button" entries come from resume, quit, restart, settings and play level.
  // Creating the frame and the button leaves no entry.
  EXPECT_EQ(hud.calls, (std::vector<std::string>{"menu", "menu callback", "menu button", "menu button", "menu button",
                                                 "menu button", "menu button", "pause button"}));
  ASSERT_TRUE(hud.menuHandler);
}

// The same script registers the same callbacks, in the same order, with a HUD and without.
TEST_F(HudMenuGame, TheCallbacksAreTheSameWithoutAHud) {
  // One text is used for both games, so a difference in the callback count can come only from the
  // HUD.
  const std::string script = R"(
    Menu = VORN.NewFrame(VORN.GetUiRoot())
    VORN.SetPauseMenu(Menu)
    VORN.SetPauseMenuCallback(function(open) end)
    VORN.SetBackButton(function() end)
    VORN.SetQuestionButton(function() end)
    VORN.ShowBigHeadMessage('K', 'M', 'I', {on_dismiss = function() end}))";
  RecordingHud hud;
  StartWith(&hud);
  Run(script);
  const std::int32_t withHud = host->Runtime().TriggerCallbacks().ItemCount();
  // Ids count up from 0 and on_dismiss is registered last, so with 4 callbacks its id is 3.
  EXPECT_EQ(hud.head.DismissCallbackId, withHud - 1);
  Stop();
  StartWith(nullptr);
  Run(script);
  EXPECT_EQ(host->Runtime().TriggerCallbacks().ItemCount(), withHud);
  // The fixed count keeps the comparison above from passing on two empty lists. The four are the
  // menu callback, the back button, the question button and on_dismiss.
  EXPECT_EQ(withHud, 4);
}

}  // namespace
}  // namespace VORN::Engine::Scripting::Testing
