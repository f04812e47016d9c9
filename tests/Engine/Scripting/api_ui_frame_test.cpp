// The frame and tree functions of the scripting interface from real Lua, over the sample level
// played headless with the level script host and a standalone script-built UI: every maker,
// the size multiplier, the XML functions' answers for frames that are no XML root, the tree
// and activity functions, destroyed frames reading as nil, a state a script changes in the tick
// applied to its frames, sizes read in the tick replayed from the log, and clicks: statements
// that call the simulation recorded and replayed, ones that only change the UI recording nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Engine/Ui/InGame/FrameCamera.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/build/Build.h"
#include "proto/support/Json.h"
#include "SampleGame.h"
#include "UiScriptGame.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using VORN::Engine::Ui::FrameType;
using VORN::Engine::Ui::InGameUi;
using VORN::Engine::Ui::InGameUILayoutComponent;
using Node = VORN::Platform::Canvas::Node;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using Api = ScriptingSystem::ScriptingApi;

class UiFrameApiTest : public Testing::UiScriptGame {
 protected:
  void RunInTick(const std::string& statements) {
    Run("VORN.TriggerAddTimerEventElapsed(function() " + statements + " end, 0)");
    Step(2);
  }
};

TEST_F(UiFrameApiTest, EveryMakerMakesAFrameOfItsKindNamedAfterIt) {
  Start("Root = VORN.GetUiRoot()");
  const struct {
    const char* maker;
    const char* kind;
  } cases[] = {{"NewFrame", "Frame"},     {"NewButton", "Button"},       {"NewText", "Text"},
               {"NewInput", "Input"},     {"NewUserInputText", "UserInputText"}, {"NewVStack", "VStack"},
               {"NewHStack", "HStack"},   {"NewVScroll", "VScroll"},     {"NewHScroll", "HScroll"},
               {"NewScroll", "Scroll"},   {"NewGrid", "Grid"},           {"NewMask", "Mask"},
               {"NewStencilMask", "StencilMask"}, {"NewHighlight", "Highlight"}, {"NewCameraFrame", "Camera"},
               {"NewMiniMapFrame", "Camera"}};
  for (const auto& c : cases) {
    Run(std::string("Made = VORN.") + c.maker + "(Root)");
    const std::string text = Eval("tostring(Made)");
    // "Frame(<kind> <two hex digits>)"
    ASSERT_EQ(text.rfind(std::string("Frame(") + c.kind + " ", 0), 0u) << c.maker << ": " << text;
    EXPECT_EQ(text.size(), std::string("Frame(").size() + std::string(c.kind).size() + 4) << text;
    EXPECT_EQ(FrameTypeName(Frame("Made").GetFrameType()), std::string(c.kind)) << c.maker;
    EXPECT_EQ(Eval("VORN.GetParentFrame(Made) == Root"), "true") << c.maker;
  }
  // The minimap's camera looks down on a 32 x 32 map without terrain, or the level's.
  Run("Map = VORN.NewMiniMapFrame(Root, true)");
  const auto* camera = Frame("Map").GetFrameCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(camera->DrawsMinimapDots);
  EXPECT_EQ(camera->CullingMask, 1 << 5);
  // A maker needs a live parent.
  EXPECT_NE(ErrorOf("VORN.NewFrame(nil)").find("live parent"), std::string::npos);
}

TEST_F(UiFrameApiTest, RootsCanvasSizeAndCameraFrames) {
  Start(R"(
    Root = VORN.GetUiRoot()
    Camera = VORN.NewCameraFrame(Root)
    Plain = VORN.NewFrame(Root)
  )");
  EXPECT_EQ(Eval("VORN.GetUiRootForPlayer(2) == VORN.GetUiRootForPlayer(2)"), "true");
  EXPECT_EQ(Eval("VORN.GetUiRootForPlayer(2) == Root"), "false");
  EXPECT_EQ(Eval("VORN.InGameUi() ~= nil"), "true");
  EXPECT_EQ(Eval("VORN.GetUiCanvasSize(true).x > 0 and VORN.GetUiCanvasSize(false).y > 0"), "true");
  const auto& camera = Frame("Camera").GetFrameCamera()->Camera;
  // A perspective camera keeps its size; an orthographic one shows `size` in height.
  const float before = camera.OrthographicSize;
  Run("VORN.SetCameraFrameOrthographicSize(Camera, 10)");
  EXPECT_EQ(camera.OrthographicSize, before);
  Run("VORN.SetCameraFrameOrthographic(Camera, true) VORN.SetCameraFrameOrthographicSize(Camera, 10)");
  EXPECT_TRUE(camera.Orthographic);
  EXPECT_EQ(camera.OrthographicSize, 5.0f);
  // The picture's size is the frame's to choose, within what every device can allocate.
  Run("VORN.SetCameraFrameSize(Camera, 64, 32, true)");
  EXPECT_EQ(Frame("Camera").GetFrameCamera()->Target->Width, 64);
  EXPECT_EQ(Frame("Camera").GetFrameCamera()->Target->DepthBits, 0);
  EXPECT_EQ(ErrorOf("VORN.SetCameraFrameSize(Camera, 100000, 100000, false)"),
            "SetCameraFrameSize: a camera frame may be at most 4096 x 4096 pixels, not 100000 x 100000.");
  EXPECT_EQ(Frame("Camera").GetFrameCamera()->Target->Width, 64);
  // On a frame without a camera they do nothing; the animations take nil.
  EXPECT_EQ(Eval("pcall(VORN.SetCameraFrameOrthographic, Plain, true)"), "true");
  EXPECT_EQ(Eval("pcall(VORN.AnimateCameraFramePosition, nil, 1, 2, 3, 1, 'outQuad')"), "true");
}

// Every frame function on a frame of every kind, with its required arguments: each takes the
// call or answers with an error of its own, and none breaks the frames. Destroy comes last.
TEST_F(UiFrameApiTest, EveryFrameFunctionTakesAFrameOfEveryKind) {
  Start("Root = VORN.GetUiRoot()");
  ScriptingApiRegistry frames;
  RegisterUiFrameFunctions(frames);
  RegisterUiLayoutFunctions(frames);
  const auto argument = [](ApiType type) -> std::string {
    switch (type) {
      case ApiType::Float2: return "{x = 1, y = 2}";
      case ApiType::Float3: return "{x = 1, y = 2, z = 3}";
      case ApiType::Unit:
      case ApiType::UnitLabelOptions: return "{}";
      case ApiType::Frame: return "Target";
      case ApiType::Bool: return "true";
      case ApiType::Int: return "2";
      case ApiType::Float: return "3";
      case ApiType::String: return "'Title'";
      case ApiType::Callback: return "function() end";
      default: return "nil";
    }
  };
  std::string calls = "Refused = {} local function call(name, f) local ok, m = pcall(f) "
                      "if not ok and tostring(m):find('invalid arguments', 1, true) then Refused[#Refused + 1] = name end end\n";
  for (const ApiFunction& function : frames.Functions()) {
    if (function.Name == "Destroy" || function.Name == "SetUiSizeMultiplier") continue;
    std::string arguments;
    for (std::size_t i = 0; i < function.RequiredCount(); ++i)
      arguments += (i > 0 ? ", " : "") + argument(function.Parameters[i].Type);
    calls += "call('" + function.Name + "', function() return VORN." + function.Name + "(" + arguments + ") end)\n";
  }
  calls += "call('Destroy', function() VORN.Destroy(Target) end)\n";
  for (const char* maker : {"NewFrame", "NewButton", "NewText", "NewInput", "NewUserInputText", "NewVStack", "NewHStack",
                            "NewVScroll", "NewHScroll", "NewScroll", "NewGrid", "NewMask", "NewStencilMask", "NewHighlight",
                            "NewCameraFrame", "NewMiniMapFrame"}) {
    Run(std::string("Target = VORN.") + maker + "(Root)");
    Run(calls);
    EXPECT_EQ(Eval("table.concat(Refused, ' ')"), "") << maker;
    EXPECT_EQ(Eval("VORN.UiExists(Target)"), "false") << maker;
  }
  EXPECT_EQ(Eval("VORN.UiExists(Root)"), "true");
}

TEST_F(UiFrameApiTest, TheSizeMultiplierScalesUiLengths) {
  Start("");
  EXPECT_EQ(Eval("VORN.SetUiSizeMultiplier(2)"), "1.0");
  EXPECT_EQ(Eval("VORN.AdjustUiSize(10)"), "20.0");
  Run("Panel = VORN.NewVStack(VORN.GetUiRoot()) VORN.SetPadding(Panel, 5)");
  EXPECT_EQ(Frame("Panel").PaddingLeft, 10.0f);
  EXPECT_EQ(Frame("Panel").PaddingBottom, 10.0f);
  EXPECT_EQ(Eval("VORN.SetUiSizeMultiplier(1)"), "2.0");
}

TEST_F(UiFrameApiTest, XmlFunctionsOnAFrameThatIsNoXmlRoot) {
  Start("Plain = VORN.NewFrame(VORN.GetUiRoot())");
  EXPECT_EQ(Eval("VORN.GetXmlUiChildrenFrames(Plain)"), "nil");
  EXPECT_EQ(Eval("VORN.IsXmlUiRoot(Plain)"), "false");
  EXPECT_EQ(ErrorOf("VORN.FindXmlUiById(Plain, 'title')"),
            "FindXmlUiById can only be called on the root UI frame created from NewUiFromXml.");
  EXPECT_EQ(ErrorOf("VORN.GetXmlUiState(Plain)"),
            "GetXmlUiState can only be called on the root UI frame created from NewUiFromXml.");
  EXPECT_EQ(Eval("VORN.NewUiFromXml(Plain, 'NoSuchLayout')"), "nil");
  // The list of named layouts follows the builder.
  EXPECT_EQ(Eval("#VORN.GetXmlFrames()"), std::to_string(Ui().GetXmlUiBuilder().GetUiXmls().size()));
}

TEST_F(UiFrameApiTest, TreeActivityAndDestroyedFramesReadAsNil) {
  Start(R"(
    Parent = VORN.NewFrame(VORN.GetUiRoot())
    Kids = {}
    for i = 1, 4 do Kids[i] = VORN.NewFrame(Parent) end
    Scroll = VORN.NewVScroll(VORN.GetUiRoot())
  )");
  EXPECT_EQ(Eval("VORN.GetFrameIndexInParent(Kids[4])"), "4");
  Run("VORN.SetFrameIndexInParent(Kids[4], 1)");
  EXPECT_EQ(Eval("VORN.GetFrameIndexInParent(Kids[4]) .. VORN.GetFrameIndexInParent(Kids[1])"), "12");
  EXPECT_EQ(Eval("VORN.GetChildrenFrameCount(Parent)"), "4");
  EXPECT_EQ(Eval("VORN.GetParentFrame(VORN.GetUiRoot())"), "nil");
  // Handles of one frame are one value: equal, and the same table key.
  EXPECT_EQ(Eval("rawequal(VORN.GetParentFrame(Kids[1]), Parent)"), "true");

  // Activity: the callback runs once while the whole chain is shown, then both are hidden again.
  Run(R"(
    VORN.SetActive(Parent, false) VORN.SetActive(Kids[2], false)
    Runs, SeenActive = 0, nil
    VORN.ActivateUiFrameAndRunCallback(Kids[2], function() Runs = Runs + 1 SeenActive = VORN.IsActive(Kids[2]) end)
  )");
  EXPECT_EQ(Eval("Runs .. tostring(SeenActive)"), "1true");
  EXPECT_EQ(Eval("tostring(VORN.IsActive(Kids[2])) .. tostring(VORN.IsActive(Parent))"), "falsefalse");
  EXPECT_FALSE(Frame("Kids[2]").GetNode().ActiveSelf());
  EXPECT_EQ(ErrorOf("VORN.UpdateUi(Kids[2], 5)"), "Trigger callback is not a lua function.");

  // Destroyed: UiExists answers, Destroy takes it again quietly, the others raise.
  Run("VORN.Destroy(Kids[3]) VORN.Destroy(Kids[3]) VORN.Destroy(nil)");
  EXPECT_EQ(Eval("VORN.UiExists(Kids[3])"), "false");
  EXPECT_EQ(Eval("VORN.UiExists(nil)"), "false");
  EXPECT_EQ(Eval("VORN.GetChildrenFrameCount(Parent)"), "3");
  EXPECT_EQ(ErrorOf("VORN.GetFrameIndexInParent(Kids[3])"), "GetFrameIndexInParent: the frame is nil or destroyed.");
  EXPECT_EQ(ErrorOf("VORN.SetActive(nil, true)"), "SetActive: the frame is nil or destroyed.");
  EXPECT_EQ(Eval("tostring(Kids[3])"), "Frame(destroyed)");
}

TEST_F(UiFrameApiTest, AStateChangedInTheTickIsAppliedAfterIt) {
  Start("Panel = VORN.NewFrame(VORN.GetUiRoot()) Label = VORN.NewText(Panel)");
  InGameUILayoutComponent& panel = Frame("Panel");
  panel.XmlChildren = std::make_unique<VORN::Engine::Ui::InGameUILayoutComponent::XmlIdMap>();
  std::vector<float> applied;
  panel.AddStateNumberProperty(Frame("Label").GetNode(), "count * 2", [&](Node&, float value) { applied.push_back(value); });
  panel.SetStateValue("count", 1.0);
  Step(2);
  EXPECT_EQ(applied, (std::vector<float>{2}));
  RunInTick("VORN.GetXmlUiState(Panel).count = 21");
  EXPECT_EQ(applied, (std::vector<float>{2, 42}));
  Step(3);  // unchanged: not applied again
  EXPECT_EQ(applied.size(), 2u);
  // A destroyed root whose state changed is skipped.
  RunInTick("local s = VORN.GetXmlUiState(Panel) s.count = 5 VORN.Destroy(Panel)");
  EXPECT_EQ(applied.size(), 2u);
}

TEST_F(UiFrameApiTest, SizesReadInTheTickReplayFromTheLog) {
  // The replay runs on a device that lays the frame out at another size.
  const auto script = [](const char* width) {
    return std::string("Panel = VORN.NewFrame(VORN.GetUiRoot()) VORN.SetSize(Panel, ") + width +
           ", 40) VORN.TriggerAddTimerEventElapsed(function() Width = VORN.GetFrameWidth(Panel) "
           "Canvas = VORN.GetUiCanvasSize(false) end, 1)";
  };
  VORN::Engine::Simulation::ReplayRecord::MapData mapData;
  mapData.set_random_seed(7);
  Sim::LocalInputProxy recorder(mapData, true);
  Start(script("120"), &recorder);
  Frame("Panel").GetNode().Transform.SizeDelta = {333, 40};
  Step(40);
  const std::string width = Eval("Width");
  EXPECT_TRUE(width == "333.0" || width == "120.0") << width;  // as set, or as laid out since
  const std::string canvas = Eval("Canvas.x .. 'x' .. Canvas.y");
  const Sim::ReplayFile file(recorder.CreateReplayRecord());
  Stop();

  const auto dumps = std::filesystem::temp_directory_path() / ("vorn_ui_frame_replay_" + std::to_string(::getpid()));
  Sim::ReplayInputProxy replay(file, dumps);
  Start(script("60"), &replay);
  Frame("Panel").GetNode().Transform.SizeDelta = {50, 40};
  Step(40);
  EXPECT_EQ(Eval("Width"), width);
  EXPECT_EQ(Eval("Canvas.x .. 'x' .. Canvas.y"), canvas);
  std::filesystem::remove_all(dumps);
}

// Clicks on a button whose statements a level built in the tick: run between ticks, recorded
// when they call the simulation.
class UiClickReplayTest : public UiFrameApiTest {
 protected:
  static constexpr const char* kScript = R"(
    Root = VORN.GetUiRoot()
    Button = VORN.NewButton(Root)
    function SpawnGrunt() VORN.CreateUnit(-1, 2, 'Grunt', 10, 10, 0, 1) Spawned = (Spawned or 0) + 1 end
  )";
  // The statements of `Button`, compiled inside a tick on the root's state as the UI.xml builder
  // does for bind:onClick.
  void Bind(const std::string& statements) {
    InGameUILayoutComponent& root = Frame("Root");
    Engine().StartTick();
    Frame("Button").SetXMLBindOnClickCallback(root.CreateCallbackFunction(statements));
    Engine().EndTick();
  }
  static int UiActions(const Sim::LocalInputProxy& recorder) {
    const std::string json = Testing::ReplayJson(recorder);
    int count = 0;
    for (std::size_t at = json.find("uiAction"); at != std::string::npos; at = json.find("uiAction", at + 1)) ++count;
    return count;
  }
};

TEST_F(UiClickReplayTest, AClickThatCreatesAUnitReplaysAndOneThatTogglesAFrameRecordsNothing) {
  const bool previous = VORN::Platform::Build::EnableDebugDeterministicLog;
  VORN::Platform::Build::EnableDebugDeterministicLog = true;
  VORN::Engine::Simulation::ReplayRecord::MapData mapData;
  mapData.set_random_seed(7);
  Sim::LocalInputProxy recorder(mapData, true);
  Start(kScript, &recorder);
  Step(5);
  Bind("VORN.SetActive(Button, not VORN.IsActive(Button)) VORN.SetActive(Button, true)");
  Frame("Button").ButtonOnclickCallback();
  Step(5);
  EXPECT_EQ(UiActions(recorder), 0);
  // The simulation call is the level's own function's: stopped all the same.
  Bind("clicks = (clicks or 0) + 1 SpawnGrunt()");
  // Two clicks in one simulation frame record one action.
  Frame("Button").ButtonOnclickCallback();
  Frame("Button").ButtonOnclickCallback();
  EXPECT_EQ(Eval("Spawned"), "nil");  // not between ticks
  Step(100);
  EXPECT_EQ(UiActions(recorder), 1);
  EXPECT_EQ(Eval("Spawned"), "1");
  const auto recordedHash = Sim::CheckPointSystem::ComputeHash(game->Actions().GetUnitComponentGroup());
  const Sim::ReplayFile file(recorder.CreateReplayRecord());
  Stop();

  const auto dumps = std::filesystem::temp_directory_path() / ("vorn_ui_click_replay_" + std::to_string(::getpid()));
  Sim::ReplayInputProxy replay(file, dumps);
  Start(kScript, &replay);
  Step(5);
  Bind("VORN.SetActive(Button, not VORN.IsActive(Button)) VORN.SetActive(Button, true)");
  Step(5);
  Bind("clicks = (clicks or 0) + 1 SpawnGrunt()");
  Step(100);
  EXPECT_FALSE(replay.FirstMismatch().has_value());
  EXPECT_GT(replay.ComparedCheckPoints(), 0);
  EXPECT_EQ(Sim::CheckPointSystem::ComputeHash(game->Actions().GetUnitComponentGroup()), recordedHash);
  EXPECT_EQ(Eval("Spawned"), "1");
  VORN::Platform::Build::EnableDebugDeterministicLog = previous;
  std::filesystem::remove_all(dumps);
}

TEST_F(UiFrameApiTest, TheSampleLevelsPanelCountsItsWavesAndChangesNothingInTheGame) {
  Play(nullptr, true, true);
  Step(1200);  // past the start of the second wave
  std::vector<std::string> texts;
  Ui().GetRoot().ForEachInChildren(true, [&](Node& node) {
    const InGameUILayoutComponent* frame = InGameUILayoutComponent::Of(node);
    if (frame != nullptr && frame->GetTextContent()) texts.push_back(*frame->GetTextContent());
    return true;
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"Sample level", "Waves: 2", "Bonus +5"}));
  const auto withPanel = Sim::CheckPointSystem::ComputeHash(game->Actions().GetUnitComponentGroup());
  const std::uint64_t stateWithPanel = Sim::StateHash(*game);
  const std::string gold = Eval("VORN.GetGold(1)");
  Stop();
  Play(nullptr, false, true);
  Step(1200);
  EXPECT_EQ(Sim::CheckPointSystem::ComputeHash(game->Actions().GetUnitComponentGroup()), withPanel);
  EXPECT_EQ(Sim::StateHash(*game), stateWithPanel);
  EXPECT_EQ(Eval("VORN.GetGold(1)"), gold);
  // Without the UI the frame functions say so; the level's script played on without its panel.
  EXPECT_EQ(ErrorOf("VORN.GetUiRoot()"), "This game has no script-built UI.");
}

TEST_F(UiClickReplayTest, TheScriptsClickCallbackRunsInTheNextTickOncePerFrame) {
  Sim::LocalInputProxy recorder(true);
  Start(std::string(kScript) + R"(
    VORN.SetOnClickCallback(Button, function() Replaced = true end)
    VORN.SetOnClickCallback(Button, function() Clicked = (Clicked or 0) + 1 end)
    function CountToggle() Toggles = (Toggles or 0) + 1 end
  )", &recorder);
  Step(3);
  Frame("Button").ButtonOnclickCallback();
  Frame("Button").ButtonOnclickCallback();
  EXPECT_EQ(Eval("Clicked"), "nil");  // an input for the next tick, not a call
  Step(2);
  EXPECT_EQ(Eval("tostring(Clicked) .. ' ' .. tostring(Replaced)"), "1 nil");
  EXPECT_EQ(UiActions(recorder), 1);
  EXPECT_EQ(ErrorOf("VORN.SetOnClickCallback(Button, 3)"), "Trigger callback is not a lua function.");

  // While input is blocked the script's callback records nothing, unless the button is
  // whitelisted; the UI.xml statements run all the same.
  Bind("shown = not shown CountToggle()");
  Ui().BlockInput();
  Frame("Button").ButtonOnclickCallback();
  Step(2);
  EXPECT_EQ(UiActions(recorder), 1);
  EXPECT_EQ(Eval("Clicked"), "1");
  Ui().Whitelist(Frame("Button").GetNode());
  Frame("Button").ButtonOnclickCallback();
  Step(2);
  EXPECT_EQ(UiActions(recorder), 2);
  EXPECT_EQ(Eval("Clicked"), "2");
  EXPECT_EQ(Eval("Toggles"), "2");
  Ui().UnblockInput();
}

TEST_F(UiClickReplayTest, ALayoutFromTheLevelsXmlWithItsStateAndClickStatements) {
  xmls = {R"xml(<UI xmlns:bind="urn:bind">
      <Frame name="Panel"><State name="count" numberValue="2"/>
        <Button id="go" bind:onClick="count = count + 1 SpawnGrunt()"/><Text id="title"/></Frame>
      <Text name="Label"/></UI>)xml"};
  Sim::LocalInputProxy recorder(true);
  Start(std::string(kScript) + R"(
    Panel = VORN.NewUiFromXml(Root, "Panel")
    Go = VORN.FindXmlUiById(Panel, "go")
  )", &recorder);
  // The named layouts in the builder's order, each with its top element's tag.
  std::string held;
  for (const auto& [name, tag] : Ui().GetXmlUiBuilder().GetUiXmls()) held += name + "=" + tag + ";";
  EXPECT_EQ(held.size(), std::string("Panel=Frame;Label=Text;").size());
  EXPECT_EQ(Eval("(function() local s = '' for _, t in ipairs(VORN.GetXmlFrames()) do s = s .. t.name .. '=' .. "
                 "t.frame_type .. ';' end return s end)()"),
            held);
  EXPECT_EQ(Eval("VORN.IsXmlUiRoot(Panel) and not VORN.IsXmlUiRoot(Go)"), "true");
  EXPECT_EQ(Eval("VORN.GetXmlUiState(Panel).count"), "2.0");
  EXPECT_EQ(Eval("(function() local n, ids = 0, {} for _, c in ipairs(VORN.GetXmlUiChildrenFrames(Panel)) do "
                 "ids[c.id] = c.frame_type n = n + 1 end return n .. ids.go .. ids.title end)()"),
            "2ButtonText");
  EXPECT_EQ(Eval("VORN.FindXmlUiById(Panel, 'nothing')"), "nil");
  // The click's statements reach the simulation through the level's function: recorded, and
  // run in the next tick.
  Frame("Go").ButtonOnclickCallback();
  EXPECT_EQ(Eval("Spawned"), "nil");
  Step(2);
  EXPECT_EQ(Eval("Spawned"), "1");
  EXPECT_EQ(UiActions(recorder), 1);
}

}  // namespace
