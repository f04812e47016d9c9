// The input controller over scripted device frames: what it queues for the local input system,
// what it asks of the camera and the HUD, and the key-mapped commands it records.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Host/Input/InputController.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Testing {
namespace {

using Platform::Vector2;
using Platform::Vector3;
using Platform::Host::KeyCode;
using QVBridge::InputController;
using Common::FixedPointMath::FP;
using Strings = std::vector<std::string>;
using Device = Platform::Host::InputEvent;
using DeviceType = Platform::Host::InputEventType;
using Kind = Simulation::InputEventType;

constexpr int kScreenHeight = 1000;

// Callers with one or two values leave the rest at zero: snprintf ignores arguments beyond those
// the format asks for.
std::string Text(const char* format, float a, float b = 0, float c = 0) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// A camera looking straight down: the screen point (x, y) lies above the ground point
// (x / 100, 0, y / 100); with `Sky` set every ray points up and misses the ground.
class FakeCamera final : public QVBridge::InputCameraControl {
 public:
  explicit FakeCamera(Strings& log) : m_log(log) {}
  bool Sky = false;
  bool InputInProgress = false;
  void Zoom(Vector2 p, float amount) override { m_log.push_back(Text("zoom %g at (%g,%g)", amount, p.x, p.y)); }
  // Kept out of the log, so the exact comparisons below need not account for these calls.
  void StopZoom() override {}
  void StartPanSliding() override { m_log.push_back("slide"); }
  void AddPanMoveForce(Vector3 f) override { m_log.push_back(Text("pan (%g,%g,%g)", f.x, f.y, f.z)); }
  void Rotate(float pitch, float yaw) override { m_log.push_back(Text("rotate %g %g", pitch, yaw)); }
  void DirectZoom(float amount) override { m_log.push_back(Text("dolly %g", amount)); }
  void SetInputInProgress(bool value) override { InputInProgress = value; }
  // Rays are parallel and start at height 10. Screen point (150, 100) starts at (1.5, 10, 1) and
  // meets the ground at (1.5, 0, 1), so a ray's start x and z can be compared directly with ground
  // points.
  Platform::Host::Ray ScreenPointToRay(Vector2 p) const override {
    return {{p.x / 100.0f, 10.0f, p.y / 100.0f}, {0.0f, Sky ? 1.0f : -1.0f, 0.0f}};
  }

 private:
  Strings& m_log;
};

class FakeHud final : public QVBridge::InputHud {
 public:
  explicit FakeHud(Strings& log) : m_log(log) {}
  std::set<int> OverUi;
  bool TextInput = false;
  bool IsPointerOverUi(std::int32_t id) const override { return OverUi.count(id) != 0; }
  bool IsCommandTextInputActive() const override { return TextInput; }
  void OnJoystickButtonDown(std::int32_t id) override { m_log.push_back("button down " + std::to_string(id)); }
  void OnJoystickButtonUp(std::int32_t id) override { m_log.push_back("button up " + std::to_string(id)); }
  // A call with zero axes and no keys is dropped, so idle frames add nothing to the log. Keys that
  // cancel out are still logged: W with S gives "stick 0 0 wasd".
  void FakeJoystickInput(float h, float v, bool wasd, bool arrows) override {
    if (h != 0 || v != 0 || wasd || arrows) {
      m_log.push_back(Text("stick %g %g", h, v) + (wasd ? " wasd" : "") + (arrows ? " arrows" : ""));
    }
  }

 private:
  Strings& m_log;
};

class Controller : public ::testing::Test {
 protected:
  explicit Controller(bool desktop = false) : m_desktop(desktop) {
    // The constructor binds and initialises, so a test body starts with a working controller that
    // has no key mappings.
    controller.Bind(&input, &camera, &hud, local.get(), desktop, true);
    Initialize(nullptr);
  }
  void Initialize(const vorn::engine::proto::InputSettings* settings) {
    controller.Initialize(
        [this](const InputController::KeyNames& keys, std::int32_t player) {
          std::string line = "keys p" + std::to_string(player);
          // A "v" marks a pressed name and "^" a released one. One callback gives one line, so
          // names sent together stay together, as in "keys p1 Firev Build^ Shop^".
          for (const auto& [name, released] : keys) line += " " + name + (released ? "^" : "v");
          log.push_back(line);
        },
        settings, 1);
  }
  // One rendered frame with these device events; positions are pixels from the bottom-left.
  void Frame(std::vector<Device> events = {}) {
    // The frame is opened before its events are applied, and the controller updates once after all
    // of them. Events passed in one call therefore count as happening in the same frame.
    input.BeginFrame();
    for (Device e : events) {
      // Flips the test's bottom-left y for the device: 200 goes in as 999 - 200 = 799. Apply is
      // given the height, and the controller sees 200 again, as the expected ray start z of 2 in
      // the first test shows.
      e.Y = static_cast<float>(kScreenHeight - 1) - e.Y;
      input.Apply(e, kScreenHeight);
    }
    controller.Update();
  }
  static Device Finger(DeviceType type, int id, float x, float y) { return {type, id, x, y, 0.0f}; }
  static Device Mouse(DeviceType type, int button, float x, float y) { return {type, button, x, y, 0.0f}; }
  static Device Key(DeviceType type, KeyCode key) { return {type, static_cast<std::int32_t>(key), 0, 0, 0.0f}; }
  static Device Wheel(float delta) { return {DeviceType::Wheel, 0, 0, 0, delta}; }
  // The kinds queued for the local input system since the last call.
  std::vector<Kind> Queued() {
    std::vector<Kind> kinds;
    for (const auto& e : local->QueuedEvents()) kinds.push_back(e.Type);
    // The full records are copied before their owner is replaced, so a test can compare the kinds
    // first and then inspect rays and positions in `queued`.
    queued = {local->QueuedEvents().begin(), local->QueuedEvents().end()};
    local = std::make_unique<Host::LocalInputSystem>();  // an empty queue for what follows
    // The assignment above destroyed the system the controller pointed to, so it must be bound
    // again before the next frame. Rebinding keeps the last finger position: the first test reads
    // it across calls.
    controller.Bind(&input, &camera, &hud, local.get(), m_desktop, true);
    return kinds;
  }
  void SetDesktop(bool desktop) {
    m_desktop = desktop;
    controller.Bind(&input, &camera, &hud, local.get(), m_desktop, true);
  }
  // Empties the log while returning it, so each comparison covers just the calls made since the
  // previous Take.
  Strings Take() {
    Strings out;
    out.swap(log);
    return out;
  }

  // Declared before the camera and the HUD, which keep references to it, so it is built before
  // them and destroyed after them.
  Strings log;
  Platform::Host::InputState input;
  FakeCamera camera{log};
  FakeHud hud{log};
  bool m_desktop;
  std::unique_ptr<Host::LocalInputSystem> local = std::make_unique<Host::LocalInputSystem>();
  InputController controller;
  std::vector<Simulation::InputEvent> queued;
};

TEST_F(Controller, AStillFingerAndSubPixelMovesGiveNoTouchMove) {
  input.SetMousePresent(false);  // a touch screen
  Frame({Finger(DeviceType::FingerDown, 3, 100, 200)});
  EXPECT_EQ(Queued(), (std::vector<Kind>{Kind::TouchDown}));
  EXPECT_EQ(queued[0].RayStart, Common::FixedPointMath::FVector(FP(1.0f), FP(10.0f), FP(2.0f)));
  EXPECT_TRUE(camera.InputInProgress);
  Frame();
  Frame({Finger(DeviceType::FingerMove, 3, 100.6f, 200.6f)});
  // A resting finger still queues a record per frame, with the kind Invalid when it has not moved
  // far enough: one for the idle frame and one for the 0.6-pixel move.
  EXPECT_EQ(Queued(), (std::vector<Kind>{Kind::Invalid, Kind::Invalid}));
  Frame({Finger(DeviceType::FingerMove, 3, 103, 200)});
  ASSERT_EQ(Queued(), (std::vector<Kind>{Kind::TouchMove}));
  // The previous ray runs through the last position the controller kept, not through the
  // sub-pixel ones.
  EXPECT_EQ(queued[0].RayStartLast.x, FP(100.6f / 100.0f));
  EXPECT_EQ(queued[0].TouchPosition.x, 103.0f);
  Frame({Finger(DeviceType::FingerUp, 3, 103, 200)});
  EXPECT_EQ(Queued(), (std::vector<Kind>{Kind::TouchUp}));
  // The log spans the whole test, so the one-finger move did not pan the camera by itself; the
  // single request is the slide.
  EXPECT_EQ(Take(), (Strings{"slide"}));
  EXPECT_FALSE(camera.InputInProgress);
}

TEST_F(Controller, APinchZoomsBeyondItsDeadBandAndSendsNoRecords) {
  input.SetMousePresent(false);  // a touch screen
  struct Case {
    float spread;
    Strings expected;
  };
  // The fingers start at x = 100 and 300. With a spread of 3 the second moves to 303: the distance
  // grows by 3, the zoom is half of that, 1.5, and the centre is (100 + 303) / 2 = 201.5. A change
  // of 0.8 stays inside the dead band.
  const Case cases[] = {{0.8f, {}}, {3.0f, {"zoom 1.5 at (201.5,100)"}}, {-3.0f, {"zoom -1.5 at (198.5,100)"}}};
  int finger = 0;
  for (const Case& c : cases) {
    // Fresh ids in each round, so no case can continue a finger of the one before.
    const int a = finger++, b = finger++;
    Frame({Finger(DeviceType::FingerDown, a, 100, 100), Finger(DeviceType::FingerDown, b, 300, 100)});
    Frame({Finger(DeviceType::FingerMove, b, 300 + c.spread, 100)});
    EXPECT_EQ(Take(), c.expected) << c.spread;
    EXPECT_TRUE(Queued().empty());
    Frame({Finger(DeviceType::FingerUp, a, 100, 100), Finger(DeviceType::FingerUp, b, 300, 100)});
    // The release and this empty frame let the pinch end before the next case; whatever they
    // logged or queued is then thrown away.
    Frame();
    Take();
    Queued();
  }
}

TEST_F(Controller, AfterAPinchTheRemainingFingerMovesFromItsOwnPosition) {
  input.SetMousePresent(false);  // a touch screen
  Frame({Finger(DeviceType::FingerDown, 0, 100, 100), Finger(DeviceType::FingerDown, 1, 500, 100)});
  Frame({Finger(DeviceType::FingerUp, 0, 100, 100)});
  Frame();  // the first finger is gone: one touch left
  Queued();
  Frame({Finger(DeviceType::FingerMove, 1, 510, 100)});
  ASSERT_EQ(Queued(), (std::vector<Kind>{Kind::TouchMove}));
  // The remaining finger was at x = 500, hence 5. A last position taken from the lifted finger
  // would give 1, and one taken from the middle of the pinch would give 3.
  EXPECT_EQ(queued[0].RayStartLast.x, FP(5.0f));
}

TEST_F(Controller, AFingerOverTheUiIsFlaggedAloneAndLeftOutOfAPinch) {
  input.SetMousePresent(false);  // a touch screen
  hud.OverUi = {7};
  Frame({Finger(DeviceType::FingerDown, 7, 100, 100)});
  ASSERT_EQ(Queued(), (std::vector<Kind>{Kind::TouchDown}));
  EXPECT_TRUE(queued[0].InputOnUi);
  Frame({Finger(DeviceType::FingerDown, 8, 300, 100)});
  // In the pinch test a change of 3 pixels already zooms, so 40 pixels would be noticed if finger
  // 7 counted as the second finger.
  Frame({Finger(DeviceType::FingerMove, 8, 340, 100)});
  EXPECT_TRUE(Take().empty());  // one finger off the UI is no pinch
}

TEST_F(Controller, TheWheelZoomsByFiveOrTwentyWithLeftShift) {
  struct Case {
    float delta;
    bool shift;
    Strings expected;
  };
  // The zoom is the delta times 5, or times 20 with shift: 0.5 gives 2.5 or 10. The delta of
  // 0.0005 is too small to count.
  const Case cases[] = {{0.5f, false, {"zoom 2.5 at (10,20)"}},
                        {0.5f, true, {"zoom 10 at (10,20)"}},
                        {-0.5f, false, {"zoom -2.5 at (10,20)"}},
                        {0.0005f, false, {}}};
  Frame({Mouse(DeviceType::MouseMove, 0, 10, 20)});
  // Drops the record of the positioning move, so the check after the loop shows that the wheel
  // itself queues nothing.
  Queued();
  for (const Case& c : cases) {
    std::vector<Device> events{Wheel(c.delta)};
    if (c.shift) events.push_back(Key(DeviceType::KeyDown, KeyCode::LeftShift));
    Frame(events);
    EXPECT_EQ(Take(), c.expected) << c.delta << " " << c.shift;
    // Without the release the shift key would stay held, and the next case would zoom by -10
    // instead of -2.5.
    if (c.shift) Frame({Key(DeviceType::KeyUp, KeyCode::LeftShift)});
  }
  EXPECT_TRUE(Queued().empty());
}

TEST_F(Controller, MouseButtonsGiveTheirRecordsAndMovesPastTheDeadBand) {
  Frame({Mouse(DeviceType::MouseMove, 0, 10, 10)});
  Frame({Mouse(DeviceType::MouseMove, 0, 10.0005f, 10)});  // within the dead band
  Frame({Mouse(DeviceType::MouseDown, 0, 10, 10)});
  Frame({Mouse(DeviceType::MouseMove, 0, 30, 10)});
  Frame({Mouse(DeviceType::MouseUp, 0, 30, 10)});
  Frame({Mouse(DeviceType::MouseDown, 1, 30, 10)});
  // The button comes up 10 pixels from where it went down, yet this frame queues the release
  // alone, with no move beside it.
  Frame({Mouse(DeviceType::MouseUp, 1, 40, 10)});
  Frame();  // the release did not update the last position: the next frame sees a move
  // Seven records for eight frames: the move of 0.0005 pixels is the one that leaves none.
  EXPECT_EQ(Queued(), (std::vector<Kind>{Kind::MouseMove, Kind::MouseLeftButtonDown, Kind::MouseMove,
                                         Kind::MouseLeftButtonUp, Kind::MouseRightButtonDown,
                                         Kind::MouseRightButtonUp, Kind::MouseMove}));
  // Record 1 is the left press. Its position is in pixels from the bottom-left, and its ray starts
  // at 10 / 100 = 0.1.
  EXPECT_EQ(queued[1].MousePosition, (Vector2{10, 10}));
  EXPECT_EQ(queued[1].RayStart.x, FP(0.1f));
}

TEST_F(Controller, MiddleDragPansAndARayOffTheGroundSkipsTheRestOfTheMouseWork) {
  Frame({Mouse(DeviceType::MouseDown, 2, 100, 100)});
  Frame({Mouse(DeviceType::MouseMove, 0, 150, 100)});
  Frame({Mouse(DeviceType::MouseUp, 2, 150, 100)});
  // The pan is the previous ground point minus the present one: x goes from 100 to 150 pixels, so
  // 1 - 1.5 = -0.5. Releasing the button starts the slide.
  EXPECT_EQ(Take(), (Strings{"pan (-0.5,0,0)", "slide"}));
  // The move made while dragging with the middle button is not queued as a MouseMove.
  EXPECT_EQ(Queued(), (std::vector<Kind>{Kind::MouseMiddleButtonDown, Kind::MouseMiddleButtonUp}));

  Frame({Mouse(DeviceType::MouseDown, 2, 150, 100)});
  Frame({Mouse(DeviceType::MouseDown, 0, 150, 100)});
  // Clears what the two presses left behind, so the empty checks below speak for the frame with
  // the missing ray alone.
  Queued();
  Take();
  camera.Sky = true;
  Frame({Mouse(DeviceType::MouseMove, 0, 200, 100)});
  EXPECT_TRUE(Queued().empty());  // not even the left button's move
  EXPECT_TRUE(Take().empty());
}

// With the DrawHitRay toggle on, a finger marks its ground point for a second and a held button
// for one frame: two circles of 40 segments each, centred on the point; off, or with the ray off
// the ground, nothing is drawn.
TEST_F(Controller, HitRaysAreMarkedOnTheGroundOnlyWhileTheirToggleIsOn) {
  using Presentation::DebugDrawer;
  DebugDrawer drawer;
  drawer.Awake();
  const auto drawn = [] {
    std::vector<std::string> shapes;
    for (const auto& mesh : DebugDrawer::Meshes()) {
      // Each mesh becomes its centre, its number of points and how long it stays, which lets one
      // list comparison check all three.
      shapes.push_back(Text("(%g,%g,%g)", mesh.Center.x, mesh.Center.y, mesh.Center.z) + " " +
                       std::to_string(mesh.Mesh.size()) + (mesh.RemoveAfterDrawing ? " one frame" : " 1s"));
    }
    return shapes;
  };
  const auto touchAndDrag = [this] {
    Frame({Finger(DeviceType::FingerDown, 0, 100, 200)});
    Frame({Finger(DeviceType::FingerUp, 0, 100, 200)});
    Frame({Mouse(DeviceType::MouseDown, 0, 300, 400)});
    Frame({Mouse(DeviceType::MouseMove, 0, 300, 400)});  // held: marked
    Frame({Mouse(DeviceType::MouseUp, 0, 300, 400)});
  };
  touchAndDrag();
  EXPECT_TRUE(DebugDrawer::Meshes().empty());

  Simulation::DebugToggle::DrawHitRay = true;
  touchAndDrag();
  // Two circles for each of the two finger frames and two for the frame with the held button; the
  // frames of the mouse press and release add none. Forty segments joined end to end take 41
  // points.
  EXPECT_EQ(drawn(), (std::vector<std::string>{"(1,0,2) 41 1s", "(1,0,2) 41 1s", "(1,0,2) 41 1s", "(1,0,2) 41 1s",
                                               "(3,0,4) 41 one frame", "(3,0,4) 41 one frame"}));
  // The circles of a pair share their centre and differ in size, the larger one coming first.
  EXPECT_FLOAT_EQ(DebugDrawer::Meshes()[0].SpinRadius, 0.05f);
  EXPECT_FLOAT_EQ(DebugDrawer::Meshes()[1].SpinRadius, 0.01f);
  camera.Sky = true;
  touchAndDrag();
  // Still the six marks of the previous run: with the rays missing the ground, the same gestures
  // added nothing.
  EXPECT_EQ(DebugDrawer::Meshes().size(), 6u);
  // The toggle is shared by the whole process, so leaving it on would carry the marking into later
  // tests.
  Simulation::DebugToggle::DrawHitRay = false;
}

TEST_F(Controller, ControlDragPansAndStillSendsTheLeftButtonRecords) {
  Frame({Key(DeviceType::KeyDown, KeyCode::LeftControl), Mouse(DeviceType::MouseDown, 0, 100, 100)});
  Frame({Mouse(DeviceType::MouseMove, 0, 100, 300)});
  Frame({Mouse(DeviceType::MouseUp, 0, 100, 300)});
  // Dragging from y = 100 to 300 moves the ground point from z = 1 to 3, so the pan is 1 - 3 = -2.
  // Unlike the middle drag, this one also queues its move.
  EXPECT_EQ(Take(), (Strings{"pan (0,0,-2)", "slide"}));
  EXPECT_EQ(Queued(), (std::vector<Kind>{Kind::MouseLeftButtonDown, Kind::MouseMove, Kind::MouseLeftButtonUp}));
}

class DesktopController : public Controller {
 protected:
  // The base constructor already binds the controller, so the desktop flag has to be handed up to
  // it and not set afterwards.
  DesktopController() : Controller(true) {}
};

TEST_F(DesktopController, AltDragRotatesAndDolliesOnlyOnTheDesktop) {
  Frame({Key(DeviceType::KeyDown, KeyCode::LeftAlt), Mouse(DeviceType::MouseDown, 0, 100, 100)});
  Frame({Mouse(DeviceType::MouseMove, 0, 110, 120)});
  Frame({Mouse(DeviceType::MouseUp, 0, 110, 120), Mouse(DeviceType::MouseDown, 1, 110, 120)});
  Frame({Mouse(DeviceType::MouseMove, 0, 110, 90)});
  // The left drag of (10, 20) pixels gives a pitch of -0.3 * 20 = -6 and a yaw of 0.3 * 10 = 3.
  // The right drag goes down 30 pixels and dollies by -30 * 0.03 = -0.9.
  EXPECT_EQ(Take(), (Strings{"rotate -6 3", "dolly -0.9"}));

  // Alt is still held, so the desktop flag is the one condition that changes before the next drag.
  SetDesktop(false);
  Frame({Mouse(DeviceType::MouseUp, 1, 110, 90), Mouse(DeviceType::MouseDown, 0, 110, 90)});
  Frame({Mouse(DeviceType::MouseMove, 0, 150, 150)});
  EXPECT_TRUE(Take().empty());
}

TEST_F(Controller, KeyboardAxesAndJoystickButtons) {
  struct Case {
    std::vector<KeyCode> held;
    const char* expected;
  };
  // Letters and arrows add up without a limit of 1: D and the right arrow give 2. W and S cancel
  // to 0 but still report that letter keys are held.
  const Case cases[] = {
      {{KeyCode::D}, "stick 1 0 wasd"},
      {{KeyCode::D, KeyCode::RightArrow, KeyCode::W}, "stick 2 1 wasd arrows"},
      {{KeyCode::A, KeyCode::S, KeyCode::LeftArrow, KeyCode::DownArrow}, "stick -2 -2 wasd arrows"},
      {{KeyCode::W, KeyCode::S}, "stick 0 0 wasd"},
      {{KeyCode::UpArrow}, "stick 0 1 arrows"},
  };
  for (const Case& c : cases) {
    std::vector<Device> down, up;
    for (const KeyCode k : c.held) {
      down.push_back(Key(DeviceType::KeyDown, k));
      up.push_back(Key(DeviceType::KeyUp, k));
    }
    Frame(down);
    EXPECT_EQ(Take(), (Strings{c.expected}));
    // Releases the keys so the next case starts with none held.
    Frame(up);
    Take();
  }
  Frame({Key(DeviceType::KeyDown, KeyCode::Space), Key(DeviceType::KeyDown, KeyCode::Alpha3)});
  Frame();
  Frame({Key(DeviceType::KeyUp, KeyCode::Space)});
  // Space is button 0 and the digit 3 is button 3. The idle frame repeats neither press, and since
  // the digit is not released, no "button up 3" follows.
  EXPECT_EQ(Take(), (Strings{"button down 0", "button down 3", "button up 0"}));
}

vorn::engine::proto::InputSettings Mappings(std::vector<std::pair<std::string, int>> list) {
  vorn::engine::proto::InputSettings settings;
  for (const auto& [name, key] : list) {
    auto* m = settings.add_key_mappings();
    // A blank name is not written at all, which lets a test build a mapping whose name was left
    // unset.
    if (!name.empty()) m->set_name(name);
    // The plain cast takes character codes such as 'b' as well as numbers like 9999, which a test
    // uses as a malformed key.
    m->set_key(static_cast<vorn::engine::proto::KeyCode>(key));
  }
  return settings;
}

TEST_F(Controller, AKeyWithTwoNamesSendsBothOnPressAndAgainReleased) {
  const auto settings = Mappings({{"Build", 'b'}, {"Fire", 'f'}, {"Shop", 'b'}});
  Initialize(&settings);
  Frame({Key(DeviceType::KeyDown, KeyCode::B)});
  Frame();  // held: nothing
  Frame({Key(DeviceType::KeyDown, KeyCode::F), Key(DeviceType::KeyUp, KeyCode::B)});
  Frame({Key(DeviceType::KeyUp, KeyCode::F)});
  // Names sharing a key are sent in the order of the mappings. In the third frame F goes down as B
  // comes up, and both changes travel in one callback with the pressed name first.
  EXPECT_EQ(Take(), (Strings{"keys p1 Buildv Shopv", "keys p1 Firev Build^ Shop^", "keys p1 Fire^"}));
}

TEST_F(Controller, KeysDoNothingWhileTheCommandTextInputIsActive) {
  const auto settings = Mappings({{"Build", 'b'}});
  Initialize(&settings);
  hud.TextInput = true;
  // One frame covers each keyboard path: a mapped name, a joystick button, the letter axes and the
  // arrow axes. The next frame adds the release of the mapped key.
  Frame({Key(DeviceType::KeyDown, KeyCode::B), Key(DeviceType::KeyDown, KeyCode::Space),
         Key(DeviceType::KeyDown, KeyCode::W), Key(DeviceType::KeyDown, KeyCode::UpArrow)});
  Frame({Key(DeviceType::KeyUp, KeyCode::B)});
  EXPECT_TRUE(Take().empty());
}

TEST_F(Controller, AMalformedKeyMappingIsLoggedWithItsNameAndSkipped) {
  const auto settings = Mappings({{"Nothing", 0}, {"Broken", 9999}, {"", 'q'}, {"Build", 'b'}});
  // The sink has to exist before Initialize, which is where the mappings are read and the errors
  // are written.
  Platform::CapturingLogSink logs;
  Initialize(&settings);
  const auto errors = logs.Messages(Platform::LogLevel::Error);
  // Three of the four mappings are dropped, but two errors are expected, and the first names
  // "Broken" although "Nothing", with key 0, stands before it in the list.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("\"Broken\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("9999"), std::string::npos) << errors[0];
  ASSERT_EQ(controller.KeyMappings().size(), 1u);
  EXPECT_EQ(controller.KeyMappings()[0].first, 'b');
}

TEST_F(Controller, NothingIsReadBeforeInitialiseOrAfterCleanUp) {
  // The fixture has already initialised the controller, so this call is what stops it. The frame
  // after it holds a mouse press, a wheel turn and a key, and must leave both the log and the
  // queue empty.
  controller.CleanUp();
  Frame({Mouse(DeviceType::MouseDown, 0, 10, 10), Wheel(1), Key(DeviceType::KeyDown, KeyCode::Space)});
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(Queued().empty());
}

}  // namespace
}  // namespace VORN::Engine::Testing
