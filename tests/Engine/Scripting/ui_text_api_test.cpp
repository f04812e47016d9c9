// The text, input, image, tooltip and scroll functions of the scripting interface from real Lua,
// over the sample level played headless with the level script host and a standalone script-built
// UI: scaled font sizes, the input text's doubled size and its outline refusal, image draw types,
// tooltips catching input, scroll positions and alignments, the errors for nil frames and frames
// of the wrong kind, and the device-dependent reads (scroll positions, an input's text) replayed
// from the log; a click's statements may set the looks between ticks but read in the tick.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>
#include <memory>
#include <string>
#include <unistd.h>

#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Engine/Ui/InGame/FrameProperties.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "proto/support/Json.h"
#include "RefusingInputs.h"
#include "SampleGame.h"
#include "UiScriptGame.h"
#include "platform/localization/Localization.h"
#include "platform/prefs/PersistentData.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using VORN::Engine::Ui::InGameUi;
using VORN::Engine::Ui::InGameUILayoutComponent;
using VORN::Platform::Canvas::ImageType;
using Node = VORN::Platform::Canvas::Node;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using Api = ScriptingSystem::ScriptingApi;

using Testing::RefusingInputs;

class UiTextApiTest : public Testing::UiScriptGame {
 protected:
  ~UiTextApiTest() override {
    Stop();
    VORN::Engine::Ui::FrameProperties::SetUiSizeMultiplier(1.0f);
    ApiSupport::ThrowTriggerErrorAsException = false;
  }
};

// Every function of the group on a frame of every kind, with its required arguments: each takes
// the call or answers with an error of its own, and the frames stay usable.
TEST_F(UiTextApiTest, EveryFunctionTakesAFrameOfEveryKind) {
  Start("Root = VORN.GetUiRoot()");
  ScriptingApiRegistry functions;
  RegisterUiTextFunctions(functions);
  const auto argument = [](ApiType type) -> std::string {
    switch (type) {
      case ApiType::Frame: return "Target";
      case ApiType::Bool: return "true";
      case ApiType::Int: return "2";
      case ApiType::Float: return "3";
      case ApiType::String: return "'Title'";
      case ApiType::Float2: return "{x = 1, y = 2}";
      default: return "nil";
    }
  };
  std::string calls = "Refused, Calls = {}, 0 local function call(name, f) Calls = Calls + 1 local ok, m = pcall(f) "
                      "if not ok and tostring(m):find('invalid arguments', 1, true) then Refused[#Refused + 1] = name end end\n";
  int count = 0;
  for (const ApiFunction& function : functions.Functions()) {
    std::string arguments;
    for (std::size_t i = 0; i < function.Parameters.size(); ++i)
      arguments += (i > 0 ? ", " : "") + argument(function.Parameters[i].Type);
    calls += "call('" + function.Name + "', function() return VORN." + function.Name + "(" + arguments + ") end)\n";
    ++count;
  }
  for (const char* maker : {"NewFrame", "NewButton", "NewText", "NewInput", "NewUserInputText", "NewVStack", "NewHStack",
                            "NewVScroll", "NewHScroll", "NewScroll", "NewGrid", "NewMask", "NewStencilMask", "NewHighlight",
                            "NewCameraFrame"}) {
    Run(std::string("Target = VORN.") + maker + "(Root)");
    Run(calls);
    EXPECT_EQ(Eval("Calls"), std::to_string(count)) << maker;
    EXPECT_EQ(Eval("table.concat(Refused, ' ')"), "") << maker;
    EXPECT_EQ(Eval("VORN.UiExists(Target)"), "true") << maker;
    Run("VORN.Destroy(Target)");
  }
  // A destroyed frame is refused by every function but the fill amount's reader.
  Run(calls);
  EXPECT_EQ(Eval("table.concat(Refused, ' ')"), "");
  EXPECT_EQ(Eval("VORN.GetBackgroundImageFillAmount(Target)"), "0.0");
  EXPECT_EQ(ErrorOf("VORN.SetBackgroundImage(Target, 'x')"), "SetBackgroundImage: the frame is nil or destroyed.");
}

TEST_F(UiTextApiTest, TextAndInputFunctionsFromLua) {
  Start(R"(
    Root = VORN.GetUiRoot()
    Label = VORN.NewText(Root)
    Field = VORN.NewInput(Root)
    Plain = VORN.NewFrame(Root)
    VORN.SetUiSizeMultiplier(1.5)
    VORN.SetTextFontSize(Label, 20)
    VORN.SetUiSizeMultiplier(1)
    VORN.SetTextAlignment(Label, 'start')
    VORN.SetTextAlignment(Label, 'center')
    VORN.SetTextColor(Label, 1, 0, 0)
    VORN.SetTextShadowDirection(Label, 2, -3)
    VORN.SetInputTextFontSize(Field, 10.3)
    VORN.SetInputText(Field, 'hello')
    VORN.SetInputPlaceholderFontSize(Field, 14)
  )");
  const auto& style = Frame("Label").GetTextElement()->Style;
  EXPECT_EQ(style.FontSize, 30.0f);
  EXPECT_EQ(style.FontSizeMin, 30.0f);
  EXPECT_EQ(style.FontSizeMax, 30.0f);
  EXPECT_EQ(style.Alignment, VORN::Platform::Canvas::TextAlignment::Left) << "'center' is no alignment name";
  EXPECT_EQ(style.Color, (VORN::Platform::Host::Color{1, 0, 0, 1}));
  EXPECT_EQ(style.UnderlayOffset.y, -3.0f);
  const Node& field = Frame("Field").GetNode();
  EXPECT_EQ(field.InputComponent->TextNode->TextComponent->Style.FontSize, 20.0f);
  EXPECT_EQ(field.InputComponent->Placeholder->TextComponent->MarginTop, 2.0f);
  EXPECT_EQ(Eval("VORN.GetInputText(Field)"), "hello");

  // Errors name the function: nil frames, frames of the wrong kind, and the outline refusal.
  EXPECT_EQ(ErrorOf("VORN.SetTextColor(nil, 1, 1, 1)"), "SetTextColor: the frame is nil or destroyed.");
  EXPECT_EQ(ErrorOf("VORN.SetTextFontSize(Plain, 10)"),
            "SetTextFontSize: " + Frame("Plain").GetNode().Name() + " is not a text frame.");
  EXPECT_EQ(ErrorOf("VORN.GetInputText(Label)"),
            "GetInputText: " + Frame("Label").GetNode().Name() + " is not an input frame.");
  ApiSupport::ThrowTriggerErrorAsException = true;
  EXPECT_EQ(ErrorOf("VORN.SetInputTextOutline(Field, true)"), "Input text doesn't support outline.");
  ApiSupport::ThrowTriggerErrorAsException = false;
  EXPECT_EQ(Eval("pcall(VORN.SetInputTextOutline, Field, true)"), "true") << "reported, not raised, in play";
}

// The device saved a right-to-left language, as a player (or another test running meanwhile)
// may have: the fixture's game reads its own settings, so a script's 'start' stays on the left,
// and the device's language is there again after the game.
TEST(UiScriptGameTest, TheDevicesSavedLanguageStaysOutOfTheGame) {
  VORN::Platform::ScopedDataFolder device;
  VORN::Platform::LocalizationManager::SetCurrentLanguage("Arabic");
  {
    struct Game : Testing::UiScriptGame {
      void TestBody() override {}
      using UiScriptGame::Frame;
      using UiScriptGame::Start;
    } game;
    game.Start("Label = VORN.NewText(VORN.GetUiRoot()) VORN.SetTextAlignment(Label, 'start')");
    EXPECT_EQ(game.Frame("Label").GetTextElement()->Style.Alignment, VORN::Platform::Canvas::TextAlignment::Left);
  }
  EXPECT_EQ(VORN::Platform::LocalizationManager::CurrentLanguage(), "Arabic");
}

TEST_F(UiTextApiTest, ImagesAndTooltipsFromLua) {
  Start(R"(
    Root = VORN.GetUiRoot()
    Bar = VORN.NewFrame(Root)
    VORN.SetBackgroundImageFillAmount(Bar, 0.75)
    Fill = VORN.GetBackgroundImageFillAmount(Bar)
    VORN.SetBackgroundImageTiled(Bar, false)
    Tip = VORN.NewText(Root)
    VORN.SetTooltipText(Tip, 'Gold')
    VORN.SetTooltipFontSize(18)
  )");
  EXPECT_EQ(Eval("Fill"), "0.75");
  EXPECT_EQ(Frame("Bar").GetNode().ImageComponent->Type, ImageType::Simple) << "untiling a filled image";
  EXPECT_EQ(Eval("VORN.GetBackgroundImageFillAmount(Bar)"), "0.0");
  EXPECT_EQ(Eval("VORN.GetBackgroundImageFillAmount(nil)"), "0.0");
  EXPECT_EQ(Frame("Tip").Tooltip, "Gold");
  EXPECT_TRUE(Frame("Tip").GetNode().ImageComponent->RaycastTarget);
  EXPECT_EQ(Ui().GetHostNode().Find("Tooltip/Frame/Text")->TextComponent->Style.FontSize, 18.0f);
}

TEST_F(UiTextApiTest, ScrollPositionsContentAndAlignment) {
  Start(R"(
    Root = VORN.GetUiRoot()
    Row = VORN.NewHScroll(Root)
    Column = VORN.NewVScroll(Root)
    Area = VORN.NewScroll(Root)
    Plain = VORN.NewFrame(Root)
    VORN.SetScrollPosition(Row, 100)
    VORN.SetScrollContentAlignment(Column, 'TOP')
    VORN.SetScrollPosition2D(Area, {x = 30, y = 40})
    VORN.SetScrollPosition(Plain, 5)
    VORN.SetScrollInertia(Row, false)
  )");
  const Node& rowContent = Frame("Row").GetScrollContent()->GetNode();
  EXPECT_EQ(rowContent.Transform.AnchoredPosition.x, -100.0f);
  EXPECT_EQ(Eval("VORN.GetScrollPosition(Row)"), "100.0");
  EXPECT_EQ(Eval("VORN.GetScrollContent(Row) ~= nil"), "true");
  EXPECT_EQ(Eval("VORN.GetScrollContent(Plain)"), "nil");
  EXPECT_EQ(Eval("VORN.GetScrollPosition(Plain)"), "0.0");
  EXPECT_FALSE(Frame("Row").GetNode().ScrollComponent->Inertia);
  const auto& columnContent = Frame("Column").GetScrollContent()->GetNode().Transform;
  EXPECT_EQ(columnContent.Pivot.y, 1.0f) << "capitals act as 'top'";
  EXPECT_EQ(columnContent.AnchorMin.y, 1.0f);
  EXPECT_EQ(Eval("VORN.GetScrollPosition2D(Area).x .. ',' .. VORN.GetScrollPosition2D(Area).y"), "30.0,40.0");
  EXPECT_EQ(Eval("VORN.GetScrollPosition2D(Plain).x"), "0.0");
}

TEST_F(UiTextApiTest, DeviceReadsInTheTickReplayFromTheLog) {
  // The replay runs on a device where the player scrolled elsewhere and typed something else.
  const char* script = R"(
    Root = VORN.GetUiRoot()
    Area = VORN.NewScroll(Root)
    Row = VORN.NewHScroll(Root)
    Field = VORN.NewInput(Root)
    VORN.TriggerAddTimerEventElapsed(function()
      Seen2D = VORN.GetScrollPosition2D(Area)
      Seen = VORN.GetScrollPosition(Row)
      Typed = VORN.GetInputText(Field)
    end, 1)
  )";
  const auto device = [this](float x, float y, float row, const char* typed) {
    Frame("Area").SetScrollPosition2D(x, y);
    Frame("Row").SetScrollPosition(row);
    VORN::Engine::Ui::FrameProperties::SetInputText(Frame("Field"), typed);
  };
  VORN::Engine::Simulation::ReplayRecord::MapData mapData;
  mapData.set_random_seed(7);
  Sim::LocalInputProxy recorder(mapData, true);
  Start(script, &recorder);
  device(12, 34, 56, "north");
  Step(40);
  ASSERT_EQ(Eval("Seen2D.x .. ',' .. Seen2D.y .. ',' .. Seen .. ',' .. Typed"), "12.0,34.0,56.0,north");
  const Sim::ReplayFile file(recorder.CreateReplayRecord());
  Stop();

  const auto dumps = std::filesystem::temp_directory_path() / ("vorn_ui_text_replay_" + std::to_string(::getpid()));
  Sim::ReplayInputProxy replay(file, dumps);
  Start(script, &replay);
  device(-1, -2, -3, "south");
  Step(40);
  EXPECT_EQ(Eval("Seen2D.x .. ',' .. Seen2D.y .. ',' .. Seen .. ',' .. Typed"), "12.0,34.0,56.0,north");
  std::filesystem::remove_all(dumps);
}

// A UI.xml click's statements run at once while they only change the UI; a scroll position
// read is an outside read, so such statements wait for the tick and are recorded.
TEST_F(UiTextApiTest, AClickSetsLooksAtOnceAndReadsScrollPositionsInTheTick) {
  Sim::LocalInputProxy recorder(true);
  Start("Root = VORN.GetUiRoot() Button = VORN.NewButton(Root) Label = VORN.NewText(Root) Row = VORN.NewHScroll(Root) "
        "function ReadRow() Seen = VORN.GetScrollPosition(Row) end",
        &recorder);
  Step(2);
  const auto bind = [this](const std::string& statements) {
    Engine().StartTick();
    Frame("Button").SetXMLBindOnClickCallback(Frame("Root").CreateCallbackFunction(statements));
    Engine().EndTick();
  };
  const auto uiActions = [&recorder] {
    const std::string json = Testing::ReplayJson(recorder);
    int count = 0;
    for (std::size_t at = json.find("uiAction"); at != std::string::npos; at = json.find("uiAction", at + 1)) ++count;
    return count;
  };
  bind("VORN.SetTextColor(Label, 0, 1, 0) VORN.SetBackgroundImageFillAmount(Label, 0.5)");
  Frame("Button").ButtonOnclickCallback();
  EXPECT_EQ(Frame("Label").GetTextElement()->Style.Color, (VORN::Platform::Host::Color{0, 1, 0, 1}));
  EXPECT_EQ(Frame("Label").GetNode().ImageComponent->FillAmount, 0.5f);
  Step(2);
  EXPECT_EQ(uiActions(), 0);
  Run("VORN.SetScrollPosition(Row, 40)");
  bind("ReadRow()");
  Frame("Button").ButtonOnclickCallback();
  EXPECT_EQ(Eval("Seen"), "nil") << "not between ticks";
  Step(2);
  EXPECT_EQ(Eval("Seen"), "40.0");
  EXPECT_EQ(uiActions(), 1);
}

TEST_F(UiTextApiTest, DeviceReadsAreRefusedInAMultiplayerGame) {
  VORN::Engine::Simulation::ReplayRecord::MapData mapData;
  mapData.set_random_seed(7);
  Sim::LocalInputProxy local(mapData, false);
  RefusingInputs inputs(local);
  Start("Area = VORN.NewScroll(VORN.GetUiRoot()) Field = VORN.NewInput(VORN.GetUiRoot())", &inputs);
  for (const char* read : {"VORN.GetScrollPosition(Area)", "VORN.GetScrollPosition2D(Area)", "VORN.GetInputText(Field)"})
    EXPECT_EQ(ErrorOf(read), "Not allowed in multi-player game.") << read;
  // The reads that stay on this device answer.
  EXPECT_EQ(Eval("VORN.GetBackgroundImageFillAmount(Area)"), "0.0");
}

}  // namespace
