// The on-screen joysticks and pointer helpers over a real canvas and its event system: pointer
// presses and drags at screen points, the per-frame update under a set real-time clock.
#include "Engine/Host/Input/OnScreenJoystick.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/EventSystem.h"
#include "platform/device/Device.h"

namespace VORN::Engine::QVBridge {
namespace {

using Platform::Canvas::Canvas;
using Platform::Canvas::EventSystem;
using Platform::Canvas::Node;
using Platform::Vector2;

// A 400 x 400 touch area at the screen's lower-left quarter with a stick of radius 100 (knob 80)
// at its centre, on a canvas of scale 1. The events go to `log` as "move 0.6 0", "tap",
// "swipe ...", "release".
struct Stick {
  // The order of the set-up matters: the clock is fixed first, and the knob and base hang below
  // the area before the controller is built, since it is given nothing but the area.
  Stick() : events(canvas) {
    Platform::Device::Clock().RealtimeOverride = 100.0f;
    Node& area = canvas.Root().CreateChild("Area");
    area.Transform.AnchorMin = area.Transform.AnchorMax = {0.0f, 0.0f};
    area.Transform.Pivot = {0.0f, 0.0f};
    area.Transform.AnchoredPosition = {0.0f, 0.0f};
    area.Transform.SizeDelta = {400.0f, 400.0f};
    area.ImageComponent.emplace();
    Node& base = area.CreateChild("Joystick");
    base.Transform.SizeDelta = {200.0f, 200.0f};
    base.ImageComponent.emplace();
    Node& knob = base.CreateChild("Handle");
    knob.Transform.SizeDelta = {80.0f, 80.0f};
    knob.ImageComponent.emplace();
    controller = std::make_unique<JoystickPositionController>(area);
  }
  // The clock is shared by the whole process; a time left in place would stand still for the tests
  // that follow.
  ~Stick() { Platform::Device::Clock().RealtimeOverride.reset(); }

  Joystick& stick() { return controller->Stick(); }
  // The id is always 7, whatever options a test passes in, so the logged lines can be compared as
  // fixed text.
  void Init(Scripting::JoystickOptions options = {}) {
    options.joystick_id = 7;
    controller->Initialize(
        options, [this](std::int32_t id, float x, float y) { log.push_back(Move(id, x, y, "move")); },
        [this](std::int32_t id) { log.push_back("release " + std::to_string(id)); });
  }
  // The duration is in seconds and the radius in units of deflection: 0.2 is a fifth of the base
  // radius.
  void Tap(float duration, float radius) {
    stick().SetOrAddJoystickTap(duration, radius, [this](std::int32_t id) { log.push_back("tap " + std::to_string(id)); });
  }
  void Swipe(float duration) {
    stick().SetOrAddJoystickSwipe(duration, [this](std::int32_t id, float x, float y) { log.push_back(Move(id, x, y, "swipe")); });
  }
  // Two decimals hide the rounding of floats, so 0.70710677 is logged as 0.71.
  static std::string Move(std::int32_t id, float x, float y, const char* what) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d %.2f %.2f", what, id, x, y);
    return text;
  }
  // A screen point `x`, `y` base radii from the stick's centre.
  Vector2 At(float x, float y) {
    // The scale stays at 100 pixels even after a test changes the radius of the base. On a base of
    // radius 60 a position of 0.3 is therefore 30 pixels, a deflection of 0.5.
    const Vector2 centre = stick().Base()->WorldPosition();
    return {centre.x + 100.0f * x, centre.y + 100.0f * y};
  }
  void Press(float x, float y) { events.PointerDown(0, At(x, y)); }
  void Drag(float x, float y) { events.PointerMove(0, At(x, y)); }
  void Release(float x, float y) { events.PointerUp(0, At(x, y)); }
  // `n` rendered frames of `step` seconds each.
  void Frames(int n, float step = 0.05f) {
    // The clock moves on after each update. The first frame thus runs at the current time, and
    // afterwards the clock stands one step past the last frame: two frames of 0.1 leave a press
    // 0.2 s old at its release.
    for (int i = 0; i < n; ++i) {
      controller->Update();
      *Platform::Device::Clock().RealtimeOverride += step;
    }
  }

  // Declared first because the event system is built on it, and destroyed after the controller
  // that works on its nodes.
  Canvas canvas{{1334.0f, 750.0f}};
  EventSystem events;
  std::unique_ptr<JoystickPositionController> controller;
  std::vector<std::string> log;
};

TEST(Joystick, TheDeadZoneAndTheUnitCircleBoundTheDeflection) {
  struct Case {
    const char* what;
    float x, y;
    float wantX, wantY;
    bool moves;
  };
  // The deflection beyond the dead zone is not rescaled: 0.6 stays 0.6 with a dead zone of 0.2.
  // The last drag has length 5, and dividing by it gives 0.6 and 0.8.
  const Case cases[] = {
      {"inside the dead zone (length 0.14)", 0.1f, 0.1f, 0.0f, 0.0f, false},
      {"beyond it, kept", 0.6f, 0.0f, 0.6f, 0.0f, true},
      {"a drag three and four radii away, onto the unit circle", 3.0f, 4.0f, 0.6f, 0.8f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stick s;
    s.Init();
    s.stick().SetDeadZone(0.2f);
    s.Press(0.0f, 0.0f);
    s.Drag(c.x, c.y);
    EXPECT_NEAR(s.stick().Horizontal(), c.wantX, 1e-5f);
    EXPECT_NEAR(s.stick().Vertical(), c.wantY, 1e-5f);
    // Movement is reported by the update and not by the drag itself, so a frame has to run before
    // the log is read.
    s.Frames(1);
    if (c.moves)
      EXPECT_EQ(s.log, std::vector<std::string>{Stick::Move(7, c.wantX, c.wantY, "move")});
    else
      EXPECT_TRUE(s.log.empty());
  }
}

TEST(Joystick, KeyboardDirectionsAreBoundedAndHoldTheStickUntilTheyStop) {
  Stick s;
  s.Init();
  s.stick().SetJoystickInput(2.0f, 0.0f);  // D and the right arrow together
  EXPECT_EQ(s.stick().Direction(), (Vector2{1.0f, 0.0f}));
  // The diagonal has length 1.41 and is scaled back to 1, which gives 0.7071 on each axis.
  s.stick().SetJoystickInput(1.0f, 1.0f);
  EXPECT_NEAR(s.stick().Horizontal(), 0.70710677f, 1e-6f);
  EXPECT_NEAR(s.stick().Vertical(), 0.70710677f, 1e-6f);

  // While the keyboard holds the stick it reports every frame; once it lets go, one release.
  s.stick().HasKeyboardJoystickInput = true;
  s.Frames(2);
  s.stick().HasKeyboardJoystickInput = false;
  // Two frames but one release: the first reports it and the second finds the stick already at
  // rest.
  s.Frames(2);
  EXPECT_EQ(s.log, (std::vector<std::string>{"move 7 0.71 0.71", "move 7 0.71 0.71", "release 7"}));
  EXPECT_EQ(s.stick().Direction(), (Vector2{0.0f, 0.0f}));
}

TEST(Joystick, TapsAreShortPressesInsideTheTapRadiusAndHoldBackMovement) {
  {
    SCOPED_TRACE("a 0.1 s press at 0.1: a tap, then the release, and no movement");
    Stick s;
    s.Init();
    s.Tap(0.3f, 0.2f);
    s.Press(0.1f, 0.0f);
    // The press is 0.1 s old after these frames and lies inside the tap radius, so it may still
    // become a tap and its movement is held back.
    s.Frames(2);
    s.Release(0.1f, 0.0f);
    s.Frames(2);
    EXPECT_EQ(s.log, (std::vector<std::string>{"tap 7", "release 7"}));
  }
  {
    SCOPED_TRACE("the same press held 0.5 s: movement only once 0.3 s have passed, and no tap");
    Stick s;
    s.Init();
    s.Tap(0.3f, 0.2f);
    s.Press(0.1f, 0.0f);
    s.Frames(3, 0.1f);  // 0, 0.1 and 0.2 s
    EXPECT_TRUE(s.log.empty());
    *Platform::Device::Clock().RealtimeOverride = 100.35f;
    // Three frames of 0.1 left the clock at about the limit of 0.3 s. Setting it to 100.35 puts
    // this frame clearly past the limit, and from here on the held-back movement is reported.
    s.Frames(2, 0.1f);  // 0.35 and 0.45 s
    s.Release(0.1f, 0.0f);
    s.Frames(1);
    EXPECT_EQ(s.log, (std::vector<std::string>{"move 7 0.10 0.00", "move 7 0.10 0.00", "release 7"}));
  }
  {
    SCOPED_TRACE("a press beyond the tap radius moves at once");
    Stick s;
    s.Init();
    s.Tap(0.3f, 0.2f);
    // At 0.5 the press is outside the radius of 0.2 and can no longer be a tap, so there is
    // nothing to wait for.
    s.Press(0.5f, 0.0f);
    s.Frames(1);
    EXPECT_EQ(s.log, std::vector<std::string>{"move 7 0.50 0.00"});
  }
}

TEST(Joystick, SwipesAreQuickFlicksReportedAtTheReleaseWithTheLastDeflection) {
  {
    SCOPED_TRACE("a 0.2 s flick");
    Stick s;
    s.Init();
    s.Swipe(0.25f);
    s.Press(0.2f, 0.0f);
    s.Frames(2, 0.1f);
    // No frame runs between this drag and the release, so 0.8 never appears as a movement. The
    // swipe still reports it, because it takes the last deflection and not the last one reported.
    s.Drag(0.8f, 0.1f);
    s.Release(0.8f, 0.1f);
    s.Frames(1);
    EXPECT_EQ(s.log, (std::vector<std::string>{"move 7 0.20 0.00", "move 7 0.20 0.00", "swipe 7 0.80 0.10", "release 7"}));
  }
  {
    SCOPED_TRACE("a 0.4 s drag is no swipe");
    Stick s;
    s.Init();
    s.Swipe(0.25f);
    s.Press(0.2f, 0.0f);
    s.Frames(4, 0.1f);
    s.Release(0.2f, 0.0f);
    s.Frames(1);
    EXPECT_EQ(s.log.back(), "release 7");
    // The number of move lines does not matter here; the check is only that none of them is a
    // swipe.
    for (const std::string& line : s.log) EXPECT_EQ(line.find("swipe"), std::string::npos) << line;
  }
}

TEST(Joystick, InitialisingAgainReplacesTheCallbacksSoEachEventIsReportedOnce) {
  Stick s;
  s.Init();
  s.Init();
  s.Tap(0.3f, 0.2f);
  s.Tap(0.3f, 0.2f);
  // The swipe limit of 1 s also covers the short press below, yet the log holds a tap and no
  // swipe: a press that counts as a tap is not reported twice.
  s.Swipe(1.0f);
  s.Swipe(1.0f);
  EXPECT_EQ(s.stick().OnJoystick.Count(), 1u);
  s.Press(0.05f, 0.0f);
  s.Frames(1);
  s.Release(0.05f, 0.0f);
  s.Frames(1);
  EXPECT_EQ(s.log, (std::vector<std::string>{"tap 7", "release 7"}));
  // Subscribers added besides the set-up's stay.
  int extra = 0;
  s.stick().OnJoystickRelease.Add([&extra](std::int32_t) { ++extra; });
  // This set-up replaces its own callbacks only. The release below must reach the extra subscriber
  // exactly once.
  s.Init();
  s.Press(0.6f, 0.0f);
  s.Frames(1);
  s.Release(0.6f, 0.0f);
  s.Frames(1);
  EXPECT_EQ(extra, 1);
}

TEST(Joystick, DynamicSticksAppearUnderTheFingerAndHideOnRelease) {
  for (const bool alwaysShow : {false, true}) {
    SCOPED_TRACE(alwaysShow ? "always shown" : "hidden when idle");
    Stick s;
    Scripting::JoystickOptions options;
    options.dynamic_position = true;
    options.always_show = alwaysShow;
    s.Init(options);
    Node& base = *s.stick().Base();
    // Before the first press the base is hidden in both cases; the option to show it always takes
    // effect only after the release.
    EXPECT_FALSE(base.ImageComponent->Enabled);
    EXPECT_FALSE(base.ImageComponent->RaycastTarget);
    EXPECT_TRUE(s.controller->Area()->ImageComponent->Enabled) << "a dynamic stick's area is drawn";

    // The point lies inside the 400 x 400 area but away from the stick's resting place at its
    // centre, so the base has to move there.
    s.events.PointerDown(0, {300.0f, 120.0f});
    EXPECT_TRUE(base.ImageComponent->Enabled);
    EXPECT_EQ(base.WorldPosition(), (Vector2{300.0f, 120.0f}));
    EXPECT_EQ(s.stick().Direction(), (Vector2{0.0f, 0.0f})) << "the press lands on the stick's centre";
    s.events.PointerMove(0, {350.0f, 120.0f});
    // The finger went 50 pixels from the new centre, half the radius of 100.
    EXPECT_NEAR(s.stick().Horizontal(), 0.5f, 1e-5f);
    s.events.PointerUp(0, {350.0f, 120.0f});
    EXPECT_EQ(base.ImageComponent->Enabled, alwaysShow);
    EXPECT_FALSE(base.ImageComponent->RaycastTarget);
    EXPECT_EQ(base.WorldPosition(), (Vector2{300.0f, 120.0f})) << "it stays where it was last pressed";
  }
}

TEST(Joystick, SizesRangesAndTheKnob) {
  Stick s;
  Scripting::JoystickOptions options;
  options.handle_rotation = true;
  s.Init(options);
  // Negative ranges and dead zones are stored without their sign.
  s.stick().SetHandleRange(-2.0f);
  s.stick().SetDeadZone(-0.25f);
  EXPECT_EQ(s.stick().HandleRange(), 2.0f);
  EXPECT_EQ(s.stick().DeadZone(), 0.25f);
  // A radius of zero or less is ignored, so the base keeps its size of 200, twice the radius of
  // 100.
  s.stick().SetBackgroundRadius(0.0f);
  s.stick().SetBackgroundRadius(-5.0f);
  EXPECT_EQ(s.stick().Base()->Transform.SizeDelta, (Vector2{200.0f, 200.0f}));
  s.stick().SetBackgroundRadius(60.0f);
  EXPECT_EQ(s.stick().Base()->Transform.SizeDelta, (Vector2{120.0f, 120.0f}));

  // The knob travels handleRange x half the base per unit of deflection and faces it.
  s.Press(0.0f, 0.3f);
  s.Frames(1);
  EXPECT_NEAR(s.stick().Handle()->Transform.AnchoredPosition.x, 0.0f, 1e-4f);
  EXPECT_NEAR(s.stick().Handle()->Transform.AnchoredPosition.y, 2.0f * 60.0f * 0.5f, 1e-4f) << "0.3 of radius 100 is 0.5 of 60";
  // The knob is pushed straight up, which is a rotation of 90 degrees counted from the x axis.
  EXPECT_NEAR(s.stick().Handle()->Transform.Rotation, 90.0f, 1e-4f);
  s.Release(0.0f, 0.3f);
  s.Frames(2);  // the release, then the idle frame that puts the knob back
  EXPECT_EQ(s.stick().Handle()->Transform.AnchoredPosition, (Vector2{0.0f, 0.0f}));
}

TEST(Joystick, AHiddenOrDisabledStickDoesNotUpdateAndForgetsItsDeflection) {
  Stick s;
  s.Init();
  s.stick().SetJoystickInput(0.5f, 0.0f);
  // Hiding the stick clears the deflection at once, without waiting for a frame.
  s.controller->SetActive(false);
  EXPECT_EQ(s.stick().Direction(), (Vector2{0.0f, 0.0f}));
  // A deflection set while the stick is hidden must not be reported either, even with the keyboard
  // holding the stick.
  s.stick().SetJoystickInput(0.5f, 0.0f);
  s.stick().HasKeyboardJoystickInput = true;
  s.Frames(1);
  EXPECT_TRUE(s.log.empty());
  s.controller->SetActive(true);
  s.controller->SetEnabled(false);
  s.Frames(1);
  EXPECT_TRUE(s.log.empty());
}

TEST(PointerHelpers, ButtonsReportTheirIndexAndHandlersFollowTheButtonsSwitch) {
  Canvas canvas{{1334.0f, 750.0f}};
  EventSystem events(canvas);
  auto square = [&canvas](const char* name, Vector2 at) -> Node& {
    Node& node = canvas.Root().CreateChild(name);
    node.Transform.AnchorMin = node.Transform.AnchorMax = {0.0f, 0.0f};
    node.Transform.AnchoredPosition = at;
    node.Transform.SizeDelta = {100.0f, 100.0f};
    node.ImageComponent.emplace();
    return node;
  };
  std::vector<std::string> log;
  Node& joystickButton = square("btn_joystick_2", {100.0f, 100.0f});
  // Held by pointer so that the test can destroy the button early and look at the node it leaves
  // behind.
  auto button = std::make_unique<JoystickButton>(
      joystickButton, 2, [&log](std::int32_t id) { log.push_back("down " + std::to_string(id)); },
      [&log](std::int32_t id) { log.push_back("up " + std::to_string(id)); });
  events.PointerDown(0, {100.0f, 100.0f});
  events.PointerUp(0, {100.0f, 100.0f});
  EXPECT_EQ(log, (std::vector<std::string>{"down 2", "up 2"}));
  button.reset();
  EXPECT_FALSE(joystickButton.Handlers.has_value()) << "a piece takes its handlers with it";

  Node& scriptButton = square("Button", {400.0f, 100.0f});
  scriptButton.ButtonComponent.emplace();
  PointerHandler handler(scriptButton);
  int downs = 0;
  handler.OnButtonDownCallback = [&downs] { ++downs; };  // no up callback: skipped
  events.PointerDown(0, {400.0f, 100.0f});
  events.PointerUp(0, {400.0f, 100.0f});
  // The handler stays attached but obeys the button: the second press is not counted, and the
  // total stays at 1.
  scriptButton.ButtonComponent->Interactable = false;
  events.PointerDown(0, {400.0f, 100.0f});
  events.PointerUp(0, {400.0f, 100.0f});
  EXPECT_EQ(downs, 1);

  Node& panel = square("Panel", {700.0f, 300.0f});
  DraggableItem drag(panel);
  events.PointerDown(0, {700.0f, 300.0f});
  // The panel follows each step of the pointer: (30, -10) and then (30, 20) add up to (60, 10),
  // which takes it from (700, 300) to (760, 310).
  events.PointerMove(0, {730.0f, 290.0f});
  events.PointerMove(0, {760.0f, 310.0f});
  events.PointerUp(0, {760.0f, 310.0f});
  EXPECT_EQ(panel.WorldPosition(), (Vector2{760.0f, 310.0f}));
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
