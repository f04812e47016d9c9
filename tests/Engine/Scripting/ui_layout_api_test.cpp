// The layout, transform, callback and animation functions of the script-built UI from real Lua,
// over the sample level played headless with a standalone script-built UI: the fields each
// setter writes (scaled by the UI size multiplier), the size errors, mirroring, the pointer
// callbacks recorded as UI actions (one per frame, none while blocked), the world block of the
// script-built UI, attachment to units, and the tweens: eases by name, one animation per kind,
// loops and stops through the handle, and a handle that outlives its tween.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "UiScriptGame.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using Layout = VORN::Engine::Ui::InGameUILayoutComponent;
using Alignment = Layout::AlignmentType;
using Node = VORN::Platform::Canvas::Node;

class UiLayoutApiTest : public Testing::UiScriptGame {
 protected:
  // The UI goes before its tweens: destroyed frames stop theirs.
  ~UiLayoutApiTest() override {
    Stop();
    ApiSupport::ThrowTriggerErrorAsException = false;
  }
  void StartWithPanel(Sim::InputProxy* proxy = nullptr) {
    Start("Root = VORN.GetUiRoot() Panel = VORN.NewVStack(Root) Button = VORN.NewButton(Root)", proxy);
    Ui().SetTweens(&tweens);
    ApiSupport::ThrowTriggerErrorAsException = true;  // reported errors reach the script
  }
  // Runs the UI's tweens for `seconds` of rendered time.
  void Animate(float seconds) { Ui().GetTweens()->Update(seconds); }
  static int UiActions(const Sim::LocalInputProxy& recorder) {
    const std::string json = Testing::ReplayJson(recorder);
    int count = 0;
    for (std::size_t at = json.find("uiAction"); at != std::string::npos; at = json.find("uiAction", at + 1)) ++count;
    return count;
  }
  VORN::Animation::Tweening::TweenEngine tweens;
};

TEST_F(UiLayoutApiTest, EachSetterWritesItsFieldsScaledByTheMultiplier) {
  StartWithPanel();
  ASSERT_NE(Ui().GetTweens(), nullptr);
  Run("VORN.SetUiSizeMultiplier(2)");
  Layout& panel = Frame("Panel");
  Run("VORN.SetPadding(Panel, 5)");
  EXPECT_EQ(panel.PaddingLeft, 10.0f);
  EXPECT_EQ(panel.PaddingRight, 10.0f);
  EXPECT_EQ(panel.PaddingTop, 10.0f);
  EXPECT_EQ(panel.PaddingBottom, 10.0f);
  Run("VORN.SetPaddingLeft(Panel, 1) VORN.SetPaddingRight(Panel, 2) VORN.SetPaddingTop(Panel, 3) VORN.SetPaddingBottom(Panel, 4)");
  EXPECT_EQ(panel.PaddingLeft, 2.0f);
  EXPECT_EQ(panel.PaddingRight, 4.0f);
  EXPECT_EQ(panel.PaddingTop, 6.0f);
  EXPECT_EQ(panel.PaddingBottom, 8.0f);
  Run("VORN.SetHorizontalOffsetInParent(Panel, 3) VORN.SetVerticalOffsetInParent(Panel, -1.5) VORN.SetSpacing(Panel, 7)");
  EXPECT_EQ(panel.HorizontalOffset, 6.0f);
  EXPECT_EQ(panel.VerticalOffset, -3.0f);
  EXPECT_EQ(panel.Spacing, 14.0f);
  Run("VORN.SetMinSize(Panel, 10, 20) VORN.SetMaxSize(Panel, 30, 40)");
  EXPECT_EQ(panel.MinWidth, 20.0f);
  EXPECT_EQ(panel.MinHeight, 40.0f);
  EXPECT_EQ(panel.MaxWidth, 60.0f);
  EXPECT_EQ(panel.MaxHeight, 80.0f);
  Run("VORN.SetUiSizeMultiplier(1)");

  struct Case {
    const char* call;
    Alignment horizontal, vertical;
    std::optional<Alignment> horizontalInParent, verticalInParent;
  };
  using A = Alignment;
  const Case cases[] = {
      {"VORN.SetLeftAlignment(Panel)", A::Start, A::Center, {}, {}},
      {"VORN.SetRightAlignment(Panel)", A::End, A::Center, {}, {}},
      {"VORN.SetTopAlignment(Panel)", A::Center, A::End, {}, {}},
      {"VORN.SetBottomAlignment(Panel)", A::Center, A::Start, {}, {}},
      {"VORN.SetRightAlignment(Panel) VORN.SetTopAlignment(Panel) VORN.SetCenterAlignment(Panel)", A::Center, A::Center, {}, {}},
      {"VORN.SetLeftAlignmentInParent(Panel)", A::Center, A::Center, A::Start, {}},
      {"VORN.SetRightAlignmentInParent(Panel)", A::Center, A::Center, A::End, {}},
      {"VORN.SetTopAlignmentInParent(Panel)", A::Center, A::Center, {}, A::End},
      {"VORN.SetBottomAlignmentInParent(Panel)", A::Center, A::Center, {}, A::Start},
      {"VORN.SetCenterAlignmentInParent(Panel)", A::Center, A::Center, A::Center, A::Center},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    panel.HorizontalAlignment = panel.VerticalAlignment = A::Center;
    panel.HorizontalAlignmentInParent.reset();
    panel.VerticalAlignmentInParent.reset();
    panel.IsDirty = false;
    Run(k.call);
    EXPECT_EQ(panel.HorizontalAlignment, k.horizontal);
    EXPECT_EQ(panel.VerticalAlignment, k.vertical);
    EXPECT_EQ(panel.HorizontalAlignmentInParent, k.horizontalInParent);
    EXPECT_EQ(panel.VerticalAlignmentInParent, k.verticalInParent);
    EXPECT_TRUE(panel.IsDirty);  // marked for layout
  }
  Run("VORN.SetReverseLayoutOrder(Panel, true)");
  EXPECT_TRUE(panel.ReverseLayoutOrder);
}

TEST_F(UiLayoutApiTest, SizesThatAreNotFiniteAreRefusedAndExplicitSizesFightMatchingTheParent) {
  StartWithPanel();
  Layout& panel = Frame("Panel");
  // A size that is not finite is refused with the first such value, the height's too, before
  // anything changes.
  struct Case {
    const char* call;
    const char* error;
  };
  for (const Case& c : {Case{"VORN.SetMinSize(Panel, 10, 0/0)", "Invalid width NaN"},
                        Case{"VORN.SetMaxSize(Panel, 1/0, 5)", "Invalid width Infinity"},
                        Case{"VORN.SetSize(Panel, -1/0, 0/0)", "Invalid width -Infinity"},
                        Case{"VORN.SetSize(Panel, 0/0, 1/0)", "Invalid width NaN"}})
    EXPECT_EQ(ErrorOf(c.call), c.error) << c.call;
  EXPECT_EQ(panel.MinWidth, 0.0f);
  EXPECT_EQ(panel.MinHeight, 0.0f);
  EXPECT_FALSE(panel.MaxWidth.has_value());
  EXPECT_FALSE(panel.MaxHeight.has_value());

  Run("VORN.SetSize(Panel, 50, 60)");
  EXPECT_EQ(ErrorOf("VORN.SetMatchParent(Panel, true, false)"), "MatchParentWidth cannot be used on a frame with explicit width.");
  EXPECT_EQ(ErrorOf("VORN.SetMatchParent(Panel, false, true)"), "MatchParentHeight cannot be used on a frame with explicit height.");
  ApiSupport::ThrowTriggerErrorAsException = false;  // reported: the flags are set anyway
  Run("VORN.SetMatchParent(Panel, true, true)");
  EXPECT_TRUE(panel.MatchParentWidth && panel.MatchParentHeight);
  Run("VORN.SetSize(Panel, 70, 80)");
  EXPECT_EQ(panel.MaxWidth, 70.0f);
  EXPECT_EQ(panel.MinHeight, 80.0f);
  ApiSupport::ThrowTriggerErrorAsException = true;
  EXPECT_EQ(ErrorOf("VORN.SetSize(Panel, 1, 1)"), "SetSize should not be used at the same time with MatchParentWidth.");
  // A destroyed frame reads as nil and fails the call.
  EXPECT_NE(ErrorOf("VORN.Destroy(Panel) VORN.SetPadding(Panel, 1)").find("nil or destroyed"), std::string::npos);
}

// The setters resolve their frame once, from the check the call makes: what is no frame is
// refused, nil and destroyed frames fail by name, and a handle kept past its frame never
// reaches a frame made later (at the freed one's address, say).
TEST_F(UiLayoutApiTest, TheFrameArgumentIsCheckedOnceAndAStaleHandleNeverReachesANewFrame) {
  StartWithPanel();
  Run("Tween = VORN.AnimateScale(Panel, {x = 1, y = 1, z = 1}, {x = 2, y = 2, z = 1}, 1)");
  const std::string invalid = InvalidArgumentsMessage("SetPadding");
  struct Case {
    const char* call;
    std::string error;
  };
  const Case cases[] = {
      {"VORN.SetPadding(nil, 1)", "SetPadding: the frame is nil or destroyed."},
      {"VORN.SetPadding(Tween, 1)", invalid},  // another handle type
      {"VORN.SetPadding({}, 1)", invalid},
      {"VORN.SetPadding(1, 1)", invalid},
      {"VORN.SetPadding(Panel, '1')", invalid},
      {"VORN.SetPadding(Panel, 0/0)", invalid},
      {"VORN.SetPadding(Panel)", invalid},  // the form with every argument given only
      {"VORN.SetPaddingLeft(VORN.GetUiRoot, 1)", InvalidArgumentsMessage("SetPaddingLeft")},
  };
  for (const Case& k : cases) EXPECT_EQ(ErrorOf(k.call), k.error) << k.call;

  // Integers are numbers that are never NaN; the last of many calls stands.
  Run("for i = 1, 10000 do VORN.SetPadding(Panel, i) end");
  EXPECT_EQ(Frame("Panel").PaddingTop, 10000.0f);

  // Old frames destroyed while new ones are made in their place: each stale handle fails.
  Run("Old = {} for i = 1, 200 do Old[i] = VORN.NewFrame(Panel) VORN.Destroy(Old[i]) end "
      "New = {} for i = 1, 200 do New[i] = VORN.NewFrame(Panel) VORN.SetPadding(New[i], i) end");
  for (int i = 1; i <= 200; i += 37) {
    const std::string index = std::to_string(i);
    EXPECT_EQ(ErrorOf("VORN.SetPadding(Old[" + index + "], 1)"), "SetPadding: the frame is nil or destroyed.");
    EXPECT_EQ(ErrorOf("VORN.SetSpacing(Old[" + index + "], 1)"), "SetSpacing: the frame is nil or destroyed.");
  }
  for (int i = 1; i <= 200; i += 37) EXPECT_EQ(Frame("New[" + std::to_string(i) + "]").PaddingLeft, static_cast<float>(i));
  // A destroyed frame still equals itself and no live frame.
  EXPECT_EQ(Eval("tostring(Old[1] == Old[1]) .. tostring(Old[1] == New[1]) .. tostring(New[1] == New[1])"), "truefalsetrue");
}

TEST_F(UiLayoutApiTest, FlipsMirrorTheFrameAndKeepItsChildrenTheirWayAndTheOrderFunctionsMoveUpTheTree) {
  StartWithPanel();
  Run("A = VORN.NewFrame(Panel) B = VORN.NewFrame(Panel) Deep = VORN.NewFrame(A)");
  Node& panel = Frame("Panel").GetNode();
  Node& a = Frame("A").GetNode();
  Frame("B").GetNode().Transform.LocalScale = {2.0f, 3.0f};
  Run("VORN.FlipHorizontal(Panel)");
  EXPECT_EQ(panel.Transform.LocalScale.x, -1.0f);
  EXPECT_EQ(a.Transform.LocalScale.x, -1.0f);
  EXPECT_EQ(Frame("B").GetNode().Transform.LocalScale.x, -2.0f);
  EXPECT_EQ(Frame("Deep").GetNode().Transform.LocalScale.x, 1.0f);  // grandchildren ride along
  Run("VORN.FlipVertical(Panel) VORN.FlipHorizontal(Panel) VORN.FlipVertical(Panel)");
  EXPECT_EQ(panel.Transform.LocalScale.x, 1.0f);
  EXPECT_EQ(panel.Transform.LocalScale.y, 1.0f);
  EXPECT_EQ(Frame("B").GetNode().Transform.LocalScale.x, 2.0f);
  EXPECT_EQ(Frame("B").GetNode().Transform.LocalScale.y, 3.0f);
  Run("VORN.SetRotation(Panel, 30)");
  EXPECT_EQ(panel.Transform.Rotation, 30.0f);
  Run("VORN.SetRotation3D(Panel, 10, 20, 45)");
  EXPECT_EQ(panel.Transform.Rotation, 45.0f);
  EXPECT_EQ(panel.Transform.RotationX, 10.0f);
  EXPECT_EQ(panel.Transform.RotationY, 20.0f);

  // Deep goes last under A, A last under Panel, Panel last under the root; then all first.
  Run("VORN.MoveToTop(Deep)");
  EXPECT_EQ(Eval("VORN.GetFrameIndexInParent(A)"), "2");
  EXPECT_EQ(Eval("VORN.GetFrameIndexInParent(Panel) == VORN.GetChildrenFrameCount(Root)"), "true");
  Run("VORN.MoveToBottom(Deep)");
  EXPECT_EQ(Eval("VORN.GetFrameIndexInParent(A)"), "1");
  EXPECT_EQ(Eval("VORN.GetFrameIndexInParent(Panel)"), "1");
}

TEST_F(UiLayoutApiTest, PointerCallbacksRecordOneUiActionPerFrameAndNoneWhileTheWorldIsBlocked) {
  Sim::LocalInputProxy recorder(true);
  StartWithPanel(&recorder);
  Run("VORN.SetOnDownCallback(Button, function() Downs = (Downs or 0) + 1 end) "
      "VORN.SetOnUpCallback(Button, function() Ups = (Ups or 0) + 1 end)");
  Step(2);
  Node& button = Frame("Button").GetNode();
  ASSERT_TRUE(button.Handlers.has_value() && button.Handlers->Down && button.Handlers->Up);
  const VORN::Platform::Canvas::PointerEvent event;
  button.Handlers->Down(event);
  button.Handlers->Down(event);  // the same simulation frame: dropped
  Step(2);
  EXPECT_EQ(Eval("tostring(Downs) .. ' ' .. tostring(Ups)"), "1 nil");
  EXPECT_EQ(UiActions(recorder), 1);
  button.Handlers->Up(event);
  Step(2);
  EXPECT_EQ(Eval("Ups"), "1");
  EXPECT_EQ(UiActions(recorder), 2);
  // A button that is not interactable takes no pointer.
  Run("VORN.EnableButton(Button, false)");
  EXPECT_FALSE(button.ButtonComponent->Interactable);
  button.Handlers->Up(event);
  Step(2);
  EXPECT_EQ(UiActions(recorder), 2);
  Run("VORN.EnableButton(Button, true) VORN.EnableButton(Panel, false)");  // a frame without a button is left alone

  // The world block covers the script-built UI; the whitelist lets one frame through, and
  // unblocking keeps it.
  Run("VORN.BlockGameWorld()");
  button.Handlers->Up(event);
  Step(2);
  EXPECT_EQ(UiActions(recorder), 2);
  Run("VORN.WhitelistUi(Button)");
  button.Handlers->Up(event);
  Step(2);
  EXPECT_EQ(UiActions(recorder), 3);
  EXPECT_EQ(Eval("Ups"), "2");
  Run("VORN.UnblockGameWorld()");
  EXPECT_FALSE(Ui().IsInputBlocked(button));
  Run("VORN.BlockGameWorld()");  // blocking again empties the whitelist
  EXPECT_TRUE(Ui().IsInputBlocked(button));
  Run("VORN.UnblockGameWorld()");

  // nil unwires the callback: a later press records nothing.
  Run("VORN.SetOnUpCallback(Button, nil) VORN.SetOnClickCallback(Button, function() end) VORN.SetOnClickCallback(Button, nil)");
  EXPECT_FALSE(static_cast<bool>(button.Handlers->Up));
  Frame("Button").ButtonOnclickCallback();
  Step(2);
  EXPECT_EQ(UiActions(recorder), 3);
  EXPECT_EQ(ErrorOf("VORN.SetOnDownCallback(Button, 'text')"), "Trigger callback is not a lua function.");
}

// The disabled image switches the button to sprite swaps and keeps its own sprite; a frame
// without a button, and a name the level has no image of (logged), change nothing.
TEST_F(UiLayoutApiTest, TheDisabledImageSwapsTheButtonsSpriteAndUnknownNamesAreLogged) {
  StartWithPanel();
  auto grey = std::make_shared<const VORN::Platform::Canvas::UiSprite>(VORN::Platform::Canvas::UiSprite{"grey_btn"});
  Ui().SetImageLookup([grey](const std::string& name) { return name == "grey_btn" ? grey : nullptr; });
  using Transition = VORN::Platform::Canvas::Button::TransitionType;
  Node& button = Frame("Button").GetNode();
  ASSERT_TRUE(button.ButtonComponent.has_value());
  VORN::Platform::CapturingLogSink log;
  Run("VORN.SetDisabledButtonBackgroundImage(Button, 'no_such_image')");
  Run("VORN.SetDisabledButtonBackgroundImage(Button, '\\xFF')");
  EXPECT_EQ(button.ButtonComponent->Transition, Transition::ColorTint);
  EXPECT_EQ(log.Messages(VORN::Platform::LogLevel::Error).size(), 2u);
  const auto own = button.ImageComponent ? button.ImageComponent->Sprite : nullptr;
  Run("VORN.SetDisabledButtonBackgroundImage(Button, 'grey_btn')");
  EXPECT_EQ(button.ButtonComponent->Transition, Transition::SpriteSwap);
  EXPECT_EQ(button.ButtonComponent->DisabledSprite, grey);
  if (button.ImageComponent) { EXPECT_EQ(button.ImageComponent->Sprite, own); }
  Run("VORN.SetDisabledButtonBackgroundImage(Panel, 'grey_btn')");
  EXPECT_FALSE(Frame("Panel").GetNode().ButtonComponent.has_value());
  EXPECT_NE(ErrorOf("VORN.SetDisabledButtonBackgroundImage(nil, 'grey_btn')"), "nil");
}

// Without a HUD there is no device: no input, and a click sound goes nowhere (an unknown one is
// logged); the read goes into the replay's log under its own key.
TEST_F(UiLayoutApiTest, WithoutAHudThereIsNoUserInputAndClickSoundsGoNowhere) {
  Sim::LocalInputProxy recorder(true);
  StartWithPanel(&recorder);
  EXPECT_EQ(Eval("VORN.HasUserInput()"), "false");
  Step(2);
  EXPECT_NE(Testing::ReplayJson(recorder).find("HasUserInput"), std::string::npos);
  VORN::Platform::CapturingLogSink log;
  EXPECT_EQ(Eval("VORN.SetButtonClickSound(Button, '')"), "nil");
  EXPECT_EQ(Eval("VORN.SetButtonClickSound(Button, 'click')"), "nil");
  EXPECT_EQ(log.Messages(VORN::Platform::LogLevel::Error).size(), 1u);
}

TEST_F(UiLayoutApiTest, AttachingNeedsAChildOfARootAndBindsTheUnit) {
  StartWithPanel();
  Run("Tower = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, 'ArrowTower', 6, 18, 0, 1) Inner = VORN.NewFrame(Panel)");
  EXPECT_EQ(ErrorOf("VORN.AttachToUnit(Inner, Tower, {}, false)"), "You can only attach children of UI root to world positions.");
  Run("VORN.AttachToUnit(Panel, Tower, {offset = {up = 2}, center_at_unit_top = true}, true)");
  const std::optional<std::string>& name = Frame("Panel").GetAttachmentName();
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->rfind("[e]", 0), 0u);
  // A unit that is gone clears the attachment; the off-screen indicator then does nothing at all.
  Run("Gone = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, 'ArrowTower', 9, 18, 0, 1) VORN.RemoveUnit(Gone)");
  Step(2);
  Run("VORN.AttachToUnit(Panel, Gone, {}, true)");
  EXPECT_FALSE(Frame("Panel").GetAttachmentName().has_value());
  Run("VORN.AttachOffscreenUnitIndicator(Inner, Gone, nil)");  // not even the root check
  EXPECT_NE(ErrorOf("VORN.AttachOffscreenUnitIndicator(Inner, Tower, nil)").find("children of UI root"), std::string::npos);
}

TEST_F(UiLayoutApiTest, AnimationsTweenTheirTargetsOnePerKindWithEasesByName) {
  StartWithPanel();
  Layout& panel = Frame("Panel");
  Node& node = panel.GetNode();
  // The start is set at once; the ease name's case does not matter; linear without a name.
  Run("Scale = VORN.AnimateScale(Panel, {x = 1, y = 1, z = 1}, {x = 3, y = 5, z = 1}, 2)");
  EXPECT_EQ(node.Transform.LocalScale.x, 1.0f);
  Animate(1.0f);
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.x, 2.0f);
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.y, 3.0f);
  // A second scale stops the first before setting its own start.
  Run("Second = VORN.AnimateScale(Panel, {x = 0, y = 0, z = 1}, {x = 1, y = 1, z = 1}, 1, 'OUTQUAD')");
  EXPECT_EQ(node.Transform.LocalScale.x, 0.0f);
  Animate(0.5f);
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.x, 0.75f);  // out-quad at half time
  EXPECT_EQ(Eval("Scale == Second"), "false");
  Animate(1.0f);
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.x, 1.0f);

  // Alpha: lower-case OutBack is OutBack; a name of no curve is reported and linear.
  Run("VORN.AnimateAlpha(Panel, 0, 1, 1, 'outback')");
  Animate(0.5f);
  ASSERT_TRUE(node.Group.has_value());
  EXPECT_GT(node.Group->Alpha, 0.9f);  // out-back is past 0.5 at half time
  EXPECT_EQ(ErrorOf("VORN.AnimateAlpha(Panel, 0, 1, 1, 'Wobble')"), "Invalid ease value: Wobble");
  ApiSupport::ThrowTriggerErrorAsException = false;
  Run("VORN.AnimateAlpha(Panel, 0, 1, 1, 'Wobble') VORN.AnimateScale(Panel, {x = 0, y = 0}, {x = 2, y = 2}, 1, 'Wobble')");
  Animate(0.25f);
  EXPECT_FLOAT_EQ(node.Group->Alpha, 0.25f);
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.x, 0.5f);

  // Offsets are scaled and lay the frame out at every step.
  Run("VORN.SetUiSizeMultiplier(2) VORN.AnimateHorizontalOffset(Panel, 0, 10, 1) VORN.SetUiSizeMultiplier(1)");
  panel.IsDirty = false;
  Animate(0.5f);
  EXPECT_FLOAT_EQ(panel.HorizontalOffset, 10.0f);
  EXPECT_TRUE(panel.IsDirty);
  Run("VORN.AnimateVerticalOffset(Panel, 4, 8, 1)");
  EXPECT_EQ(panel.VerticalOffset, 4.0f);
  // The rotation turns the short way; a fill needs an image.
  Run("VORN.AnimateRotation(Panel, {x = 0, y = 0, z = 350}, {x = 0, y = 0, z = 10}, 1)");
  Animate(0.5f);
  EXPECT_NEAR(node.Transform.Rotation, 360.0f, 1e-3f);
  EXPECT_EQ(Eval("VORN.AnimateBackgroundImageFillAmount(Panel, 0, 1, 1)"), "nil");
  Run("Fill = VORN.AnimateBackgroundImageFillAmount(Button, 0.2, 1, 1)");
  ASSERT_TRUE(Frame("Button").GetNode().ImageComponent.has_value());
  EXPECT_EQ(Frame("Button").GetNode().ImageComponent->Type, VORN::Platform::Canvas::ImageType::Filled);
  // nil frames answer nil.
  EXPECT_EQ(Eval("VORN.AnimateScale(nil, {x = 1, y = 1, z = 1}, {x = 1, y = 1, z = 1}, 1)"), "nil");
  EXPECT_EQ(Eval("VORN.AnimateAlpha(nil, 0, 1, 1, 'Wobble')"), "nil");
}

TEST_F(UiLayoutApiTest, LoopsAndStopsGoThroughTheHandleWhichOutlivesItsTween) {
  StartWithPanel();
  Node& node = Frame("Panel").GetNode();
  Run("T = VORN.AnimateScale(Panel, {x = 0, y = 0, z = 1}, {x = 1, y = 1, z = 1}, 1) VORN.SetAnimationLoops(T, 2, 'yoyo')");
  Animate(1.5f);
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.x, 0.5f);  // on the way back
  Animate(1.0f);
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.x, 0.0f);  // two rounds of a yoyo end at the start
  EXPECT_EQ(Ui().GetTweens()->Count(), 0u);
  // An ended tween's handle does nothing, even with a new tween in its storage.
  Run("U = VORN.AnimateScale(Panel, {x = 0, y = 0, z = 1}, {x = 1, y = 1, z = 1}, 1)");
  Run("VORN.StopAnimationLoops(T, true) VORN.SetAnimationLoops(T, -1, 'Restart')");
  EXPECT_EQ(Ui().GetTweens()->Count(), 1u);
  EXPECT_EQ(node.Transform.LocalScale.x, 0.0f);
  // Incremental rounds move on; any other loop name is a yoyo.
  Run("VORN.SetAnimationLoops(U, 3, 'INCREMENTAL')");
  Animate(2.5f);
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.x, 2.5f);
  Run("VORN.StopAnimationLoops(U, true)");
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.x, 3.0f);
  EXPECT_EQ(Ui().GetTweens()->Count(), 0u);
  Run("V = VORN.AnimateScale(Panel, {x = 0, y = 0, z = 1}, {x = 1, y = 1, z = 1}, 1) VORN.SetAnimationLoops(V, 2, 'Bounce')");
  Animate(1.25f);
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.x, 0.75f);
  Run("VORN.StopAnimationLoops(V, false)");
  EXPECT_FLOAT_EQ(node.Transform.LocalScale.x, 0.75f);  // stopped where it stood
  EXPECT_EQ(Eval("pcall(VORN.SetAnimationLoops, nil, 1, 'Yoyo')"), "true");
  EXPECT_EQ(Eval("pcall(VORN.StopAnimationLoops, nil)"), "true");
  // Destroying the frame ends its tweens.
  Run("W = VORN.AnimateScale(Panel, {x = 0, y = 0, z = 1}, {x = 1, y = 1, z = 1}, 1) VORN.Destroy(Panel)");
  EXPECT_EQ(Ui().GetTweens()->Count(), 0u);
  Animate(1.0f);
  // The camera frame's animations hand back their handle.
  Run("Camera = VORN.NewCameraFrame(Root)");
  EXPECT_EQ(Eval("tostring(VORN.AnimateCameraFramePosition(Camera, 1, 2, 3, 1, 'inoutsine')):sub(1, 8)"), "Tweener(");
}

TEST_F(UiLayoutApiTest, TheScreenSizesAreTheCanvasScreens) {
  StartWithPanel();
  const VORN::Platform::Vector2 screen = Ui().GetHostNode().OwnerCanvas().ScreenSize();
  EXPECT_EQ(Eval("VORN.GetScreenSizeInPixel().x"), std::to_string(static_cast<int>(screen.x)) + ".0");
  EXPECT_EQ(Eval("(function() local o, s = VORN.GetScreenSafeAreaOffsetInPixel(), VORN.GetScreenSafeAreaSizeInPixel() "
                 "return o.x >= 0 and o.y >= 0 and s.x > 0 and s.y > 0 and o.x + s.x <= " +
                 std::to_string(screen.x + 0.5f) + " end)()"),
            "true");
}

}  // namespace
