// The home page's drag, glide-back and view clamp, driven by real input snapshots through a
// camera looking straight down, so that ground distances are screen distances times one scale.

#include "Shell/Home/HomepageInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/host/HostMath.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor {
namespace {

namespace Host = Platform::Host;
using Event = HomepageInputController::InputEvent;
using Phase = Event::Phase;
using Platform::Vector2;
using Platform::Vector3;

constexpr int ScreenSize = 400;
constexpr float Dt = 0.1f;

class HomepageTest : public ::testing::Test {
 protected:
  HomepageTest() {
    rig = world.CreateObject("CameraRig");
    world.Graph().SetWorldPosition(rig, {15.0f, 0.0f, 14.0f});
    Host::Camera camera;
    camera.PixelWidth = camera.PixelHeight = ScreenSize;
    Host::PlaceOnRig(camera, {{15.0f, 14.0f}, 0.0f, 90.0f, 0.0f, 6.0f});
    const auto inputObject = world.CreateObject("Input");
    input = &world.AddComponent<HomepageInputController>(inputObject, [this] { return cameraController->CurrentCamera(); });
    cameraController = &world.AddComponent<HomepageCameraController>(rig, camera);
    cameraController->Start();
    frame.Input = &state;
    frame.IsPointerOverUi = [this](std::int32_t id) { return id == uiFinger; };
    frame.DeltaTime = Dt;
    // Ground units per screen pixel (the view is straight down, so one number holds everywhere).
    scale = std::fabs(Ground({200, 300}).y - Ground({200, 200}).y) / 100.0f;
  }

  Vector2 Ground(Vector2 screen) const {
    const Host::Ray ray = cameraController->CurrentCamera().ScreenPointToRay(screen);
    float enter = 0.0f;
    EXPECT_TRUE(Host::Plane{}.Raycast(ray, enter));
    const Vector3 hit = ray.GetPoint(enter);
    return {hit.x, hit.z};
  }

  // One rendered frame with the given finger events (window pixels from the top-left).
  void Step(std::vector<Host::InputEvent> events = {}) {
    state.BeginFrame();
    for (const Host::InputEvent& event : events) state.Apply(event, ScreenSize);
    input->Update(frame);
    cameraController->LateUpdate(frame);
  }
  static Host::InputEvent Finger(Host::InputEventType type, float x, float y, int id = 3) {
    return {type, id, x, y, 0.0f};
  }
  Vector3 Rig() const { return world.Graph().WorldPosition(rig); }

  Testing::ShellFixture shell;
  Platform::SceneWorld world;
  Platform::SceneObjectId rig;
  HomepageInputController* input = nullptr;
  HomepageCameraController* cameraController = nullptr;
  Host::InputState state;
  HomepageFrame frame;
  std::int32_t uiFinger = -100;
  float scale = 0.0f;
};

TEST_F(HomepageTest, NoMoveUntilTheFingerIsPastHalfAUnitFromThePress) {
  ASSERT_GT(scale, 0.0f);
  std::vector<Event> events;
  const auto listener = world.CreateObject("Listener");
  input->RegisterInputListener({listener, "OnEvent", [&](const Event& e) { events.push_back(e); }});

  const float step = 0.3f / scale;  // 0.3 world units in pixels
  Step({Finger(Host::InputEventType::FingerDown, 100, 200)});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].InputPhase, Phase::Down);
  EXPECT_EQ(events[0].FingerId, 3);
  Step({Finger(Host::InputEventType::FingerMove, 100 + step, 200)});  // 0.3 from the press
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(Rig(), (Vector3{15.0f, 0.0f, 14.0f}));
  Step({Finger(Host::InputEventType::FingerMove, 100 + 2 * step, 200)});  // 0.6 from the press
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].InputPhase, Phase::Move);
  EXPECT_NEAR(std::hypot(events[1].DeltaPositionWorld.x, events[1].DeltaPositionWorld.y), 0.3f, 1e-3f);
  // The rig moves against the finger, so the ground under it stays under it.
  const Vector3 moved = Rig();
  EXPECT_NEAR(std::hypot(moved.x - 15.0f, moved.z - 14.0f), 0.3f, 1e-3f);
  EXPECT_NEAR(moved.x - 15.0f, -events[1].DeltaPositionWorld.x, 1e-5f);
  EXPECT_NEAR(moved.z - 14.0f, -events[1].DeltaPositionWorld.y, 1e-5f);

  Step({Finger(Host::InputEventType::FingerUp, 100 + 2 * step, 200)});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].InputPhase, Phase::Up);
  EXPECT_FALSE(input->PressInProgress());
}

TEST_F(HomepageTest, ATouchThatStartsOnTheUiNeverDragsTheCamera) {
  std::vector<Event> events;
  const auto listener = world.CreateObject("Listener");
  input->RegisterInputListener({listener, "OnEvent", [&](const Event& e) { events.push_back(e); }});
  uiFinger = 0;  // the tracked finger (0 before any press) is over the UI
  Step({Finger(Host::InputEventType::FingerDown, 100, 200, 0)});
  for (int i = 1; i <= 5; ++i) Step({Finger(Host::InputEventType::FingerMove, 100 + 40.0f * i, 200, 0)});
  for (const Event& e : events) EXPECT_NE(e.InputPhase, Phase::Down);
  for (const Event& e : events) EXPECT_NE(e.InputPhase, Phase::Move);
  EXPECT_EQ(Rig(), (Vector3{15.0f, 0.0f, 14.0f}));
}

TEST_F(HomepageTest, TheRigGlidesBackInPointEightSecondsAndATouchStopsIt) {
  const float step = 1.0f / scale;
  Step({Finger(Host::InputEventType::FingerDown, 200, 200)});
  for (int i = 1; i <= 3; ++i) Step({Finger(Host::InputEventType::FingerMove, 200 + step * i, 200)});
  const Vector3 start = Rig();
  // Every frame of the drag moved the rig by the finger's whole step: the ground stays under it.
  ASSERT_NEAR(std::hypot(start.x - 15.0f, start.z - 14.0f), 3.0f, 1e-3f);
  Step({Finger(Host::InputEventType::FingerUp, 200 + step * 3, 200)});  // the glide's first frame: t = 0
  EXPECT_TRUE(cameraController->Resetting());
  EXPECT_NEAR(Rig().x, start.x, 1e-4f);
  for (int frameIndex = 1; frameIndex <= 5; ++frameIndex) {
    Step();
    const float t = Dt * static_cast<float>(frameIndex);
    const float along = 2.0f * t / 0.8f - t * t / 0.64f;
    EXPECT_NEAR(Rig().x, start.x + (15.0f - start.x) * along, 1e-4f) << "frame " << frameIndex;
    EXPECT_NEAR(Rig().z, start.z + (14.0f - start.z) * along, 1e-4f) << "frame " << frameIndex;
  }
  // A new touch stops the glide where it is.
  const Vector3 stopped = Rig();
  Step({Finger(Host::InputEventType::FingerDown, 50, 50)});
  EXPECT_FALSE(cameraController->Resetting());
  Step();
  Step();
  EXPECT_NEAR(Rig().x, stopped.x, 1e-4f);
  EXPECT_NEAR(Rig().z, stopped.z, 1e-4f);
  // Released again: it glides the rest of the way and comes to rest on the centre.
  Step({Finger(Host::InputEventType::FingerUp, 50, 50)});
  for (int i = 0; i < 12; ++i) Step();
  EXPECT_FALSE(cameraController->Resetting());
  EXPECT_NEAR(Rig().x, 15.0f, 0.05f);
  EXPECT_NEAR(Rig().z, 14.0f, 0.05f);
}

TEST(HomepageBounds, EachLineClampsAlongItsNormalAndTheCornersAreInside) {
  using Bounds = HomepageCameraController::Bounds;
  Vector3 out;
  EXPECT_TRUE(Bounds::Inside({15.0f, 0.0f, 14.0f}, out));
  // A point beyond each line comes back onto it along that line's inward normal.
  for (const auto* line : {&Bounds::Left, &Bounds::Right, &Bounds::Top, &Bounds::Bottom}) {
    const Vector2 middle{(line->A.x + line->B.x) / 2, (line->A.y + line->B.y) / 2};
    const Vector3 outside{middle.x - 2.0f * line->InsideNormal.x, 0.0f, middle.y - 2.0f * line->InsideNormal.y};
    Vector3 clamped;
    EXPECT_FALSE(line->InsideLine(outside, clamped));
    EXPECT_NEAR(clamped.x, middle.x, 1e-4f);
    EXPECT_NEAR(clamped.z, middle.y, 1e-4f);
    EXPECT_NEAR(std::hypot(line->InsideNormal.x, line->InsideNormal.y), 1.0f, 1e-6f);
    const Vector3 justInside{middle.x + 1e-3f * line->InsideNormal.x, 0.0f, middle.y + 1e-3f * line->InsideNormal.y};
    EXPECT_TRUE(line->InsideLine(justInside, clamped));
    EXPECT_EQ(clamped, justInside);
  }
  // The first failing line answers: a point outside Left and Bottom is clamped onto Left.
  Vector3 both;
  EXPECT_FALSE(Bounds::Inside({12.0f, 0.0f, -12.0f}, both));
  Vector3 onLeft;
  EXPECT_FALSE(Bounds::Left.InsideLine({12.0f, 0.0f, -12.0f}, onLeft));
  Vector3 onBottom;
  EXPECT_FALSE(Bounds::Bottom.InsideLine({12.0f, 0.0f, -12.0f}, onBottom));
  EXPECT_EQ(both, onLeft);
  int segments = 0;
  Bounds::Draw([&](Vector3, Vector3, Platform::Vector4) { ++segments; });
  EXPECT_EQ(segments, 8);
}

TEST_F(HomepageTest, AViewPastTwoLinesIsShiftedBackOverBoth) {
  // Near the corner where Left and Bottom meet, the view's bottom-left ground corner is outside
  // both; one late step moves the rig by both clamps, measured from the same corner.
  using Bounds = HomepageCameraController::Bounds;
  world.Graph().SetWorldPosition(rig, {15.5f, 0.0f, -8.5f});
  const Host::Ray ray = cameraController->CurrentCamera().ScreenPointToRay({0.0f, 0.0f});
  float enter = 0.0f;
  ASSERT_TRUE(Host::Plane{}.Raycast(ray, enter));
  const Vector3 corner = ray.GetPoint(enter);
  Vector3 onLeft;
  Vector3 onBottom;
  ASSERT_FALSE(Bounds::Left.InsideLine(corner, onLeft));
  ASSERT_FALSE(Bounds::Bottom.InsideLine(corner, onBottom));
  cameraController->LateUpdate(frame);
  EXPECT_NEAR(Rig().x, 15.5f + (onLeft.x - corner.x) + (onBottom.x - corner.x), 1e-3f);
  EXPECT_NEAR(Rig().z, -8.5f + (onLeft.z - corner.z) + (onBottom.z - corner.z), 1e-3f);
  // Well inside, the late step leaves the rig alone.
  world.Graph().SetWorldPosition(rig, {15.0f, 0.0f, 14.0f});
  cameraController->LateUpdate(frame);
  EXPECT_EQ(Rig(), (Vector3{15.0f, 0.0f, 14.0f}));
}

TEST_F(HomepageTest, ListenersAreUniqueAndADestroyedOneIsDropped) {
  int calls = 0;
  const auto listener = world.CreateObject("Listener");
  input->RegisterInputListener({listener, "OnEvent", [&](const Event&) { ++calls; }});
  input->RegisterInputListener({listener, "OnEvent", [&](const Event&) { calls += 100; }});
  EXPECT_EQ(input->ListenerCount(), 2u);  // the camera's and one of ours
  input->DeregisterInputListener(listener, "Missing");
  const std::vector<std::string> errors = shell.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "callback OnEvent has already been added as listener.");
  EXPECT_EQ(errors[1], "callback Missing does not exist in listener list.");

  world.Destroy(listener);
  Step({Finger(Host::InputEventType::FingerDown, 100, 100)});
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(input->ListenerCount(), 1u);
  // The camera deregisters when it goes.
  world.Destroy(rig);
  EXPECT_EQ(input->ListenerCount(), 0u);
}

TEST_F(HomepageTest, WithoutAnEventSystemNothingHappensAndWithoutAnInputControllerTheCameraStaysPut) {
  frame.HasEventSystem = false;
  Step({Finger(Host::InputEventType::FingerDown, 100, 100)});
  EXPECT_FALSE(input->PressInProgress());

  Platform::SceneWorld lonely;
  const auto otherRig = lonely.CreateObject("CameraRig");
  auto& alone = lonely.AddComponent<HomepageCameraController>(otherRig, Host::Camera{});
  alone.Start();
  const std::vector<std::string> errors = shell.Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "Cannot find input controller.");
}

}  // namespace
}  // namespace VORN::BrackMoor
