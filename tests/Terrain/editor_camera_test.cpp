// The editor camera rig driven by real input frames: zoom bounds, the pan step limit, the
// one-finger drag and the distance label.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "Terrain/Editor/CameraDrag.h"
#include "platform/host/HostMath.h"

namespace VORN::TerrainEditor {
namespace {

using Platform::Host::InputEvent;
using Platform::Host::InputEventType;
using Platform::Host::InputState;

constexpr int W = 800;
constexpr int H = 600;

CameraRig Rig() {
  CameraRig rig;
  rig.Position = {10.0f, 0.0f, 10.0f};
  rig.EulerAngles = {51.0f, 0.0f, 0.0f};
  rig.Lens.PixelWidth = W;
  rig.Lens.PixelHeight = H;
  return rig;
}

// Feeds one frame's finger events (window pixels from the top-left).
struct Fingers {
  InputState input;
  void Frame(std::initializer_list<InputEvent> events) {
    input.BeginFrame();
    for (const InputEvent& e : events) input.Apply(e, H);
  }
};

InputEvent Finger(InputEventType type, int id, float x, float y) { return {type, id, x, y, 0.0f}; }

TEST(EditorCamera, TwoFingersZoomWithinBoundsAndPanAtMostAStepPerFrame) {
  CameraRig rig = Rig();
  CameraDrag drag;
  drag.Start();
  Fingers f;
  f.Frame({Finger(InputEventType::FingerDown, 1, 390, 300), Finger(InputEventType::FingerDown, 2, 410, 300)});
  drag.Update(f.input, rig);
  EXPECT_FLOAT_EQ(drag.CurrentZoom(), 0.0f);  // no movement yet
  EXPECT_FLOAT_EQ(rig.CameraLocalPosition.z, -45.0f);

  // Spreading by 100 px zooms in by 10; far more stops at 35 (10 units behind the rig).
  f.Frame({Finger(InputEventType::FingerMove, 1, 340, 300), Finger(InputEventType::FingerMove, 2, 460, 300)});
  drag.Update(f.input, rig);
  EXPECT_NEAR(drag.CurrentZoom(), 10.0f, 1e-4f);
  EXPECT_NEAR(rig.CameraLocalPosition.z, -35.0f, 1e-4f);
  f.Frame({Finger(InputEventType::FingerMove, 1, 0, 300), Finger(InputEventType::FingerMove, 2, 800, 300)});
  drag.Update(f.input, rig);
  EXPECT_FLOAT_EQ(drag.CurrentZoom(), CameraDrag::MaxZoom);
  EXPECT_FLOAT_EQ(rig.CameraLocalPosition.z, -10.0f);
  f.Frame({Finger(InputEventType::FingerMove, 1, 399, 300), Finger(InputEventType::FingerMove, 2, 401, 300)});
  drag.Update(f.input, rig);
  EXPECT_FLOAT_EQ(drag.CurrentZoom(), 0.0f);
  EXPECT_FLOAT_EQ(rig.CameraLocalPosition.z, -45.0f);

  // Sweeping the midpoint across the screen moves the ground under it by many units, the rig by
  // at most 0.2 per frame, and never in height.
  for (float y : {300.0f, 100.0f, 550.0f, 50.0f}) {
    const Platform::Vector3 before = rig.Position;
    f.Frame({Finger(InputEventType::FingerMove, 1, 100, y), Finger(InputEventType::FingerMove, 2, 120, y)});
    drag.Update(f.input, rig);
    const Platform::Vector3 moved = rig.Position - before;
    EXPECT_LE(Platform::Magnitude(moved), CameraDrag::MaxZoomPanStep + 1e-5f) << y;
    EXPECT_EQ(moved.y, 0.0f);
  }
  EXPECT_GT(Platform::Magnitude(rig.Position - Rig().Position), 0.1f);  // it did move
}

TEST(EditorCamera, OneFingerDragsTheGroundAlongAndEndsWithTheTouch) {
  CameraRig rig = Rig();
  rig.Position.y = 3.0f;
  CameraDrag drag;
  drag.Start();
  Fingers f;
  f.Frame({Finger(InputEventType::FingerDown, 1, 400, 300)});
  drag.Update(f.input, rig);
  // The press alone keeps the rig where it was, but on the ground.
  EXPECT_NEAR(rig.Position.x, 10.0f, 1e-4f);
  EXPECT_NEAR(rig.Position.z, 10.0f, 1e-4f);
  EXPECT_EQ(rig.Position.y, 0.0f);

  // A finger moving right moves the rig left, so that the ground follows the finger.
  f.Frame({Finger(InputEventType::FingerMove, 1, 500, 300)});
  drag.Update(f.input, rig);
  EXPECT_LT(rig.Position.x, 10.0f);
  EXPECT_EQ(rig.Position.y, 0.0f);
  const Platform::Vector3 afterDrag = rig.Position;

  // Lifting ends the drag; the next press starts a new one from where the rig stands.
  f.Frame({Finger(InputEventType::FingerUp, 1, 500, 300)});
  f.Frame({});
  drag.Update(f.input, rig);
  EXPECT_EQ(drag.clickOrigin, Platform::Vector3{});
  f.Frame({Finger(InputEventType::FingerDown, 2, 100, 100)});
  drag.Update(f.input, rig);
  EXPECT_EQ(drag.basePos, afterDrag);
  EXPECT_NEAR(rig.Position.x, afterDrag.x, 1e-4f);
  EXPECT_NEAR(rig.Position.z, afterDrag.z, 1e-4f);
}

TEST(EditorCamera, TheLabelShowsTheDistanceAndSetUpPlacesTheCamera) {
  CameraRig rig = Rig();
  const CameraDrag drag;
  ScreenLabel label = drag.DistanceLabel(rig, 1920, 1080);
  EXPECT_EQ(label.Text, "Camera distance is 45");
  EXPECT_EQ(label.Width, 1920);
  EXPECT_EQ(label.Height, 43);  // 1080 * 2 / 50 in integers
  EXPECT_EQ(label.FontSize, 43);
  rig.CameraLocalPosition.z = -12.5f;
  EXPECT_EQ(drag.DistanceLabel(rig, 1920, 1080).Text, "Camera distance is 12.5");

  CameraSetUp setUp;
  Platform::Vector3 local{1.0f, 2.0f, 3.0f};
  setUp.SetCameraDistance(-20.0f, local);
  EXPECT_EQ(local, (Platform::Vector3{1.0f, 2.0f, -20.0f}));
  EXPECT_EQ(setUp.currentDistance, -20.0f);
}

}  // namespace
}  // namespace VORN::TerrainEditor
