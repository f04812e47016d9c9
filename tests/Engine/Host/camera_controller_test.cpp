// The camera rig: its start values and set-up from the level's camera settings, the ease-out
// curve, the intro, the zoom bounce, the slide, the clamp into the pan area (and the creep when
// the view cannot fit), the timed moves, the tower-menu adjustment, the shake, and the errors
// it logs (each once where repeating it every frame would flood the log).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/Host/Camera/CameraController.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/log/Log.h"
#include "vorn/engine/spawn_wave.pb.h"

namespace VORN::Engine::Host {
namespace {

using vorn::engine::proto::CameraSettings;

// Counts the log lines equal to `line`, whatever their level.
class CapturedLog {
 public:
  int Count(std::string_view line) const {
    int n = 0;
    for (const auto& entry : m_sink.Entries()) n += entry.message == line ? 1 : 0;
    return n;
  }

 private:
  Platform::CapturingLogSink m_sink;
};

// A rig over a 1280x720 camera with a 60-degree lens at 60 frames per second.
struct Rig {
  explicit Rig(bool desktop = false) : rig(&camera, &time, {[this] { return held; }, false, desktop}) {
    camera.PixelWidth = 1280;
    camera.PixelHeight = 720;
    camera.FieldOfView = 60.0f;
    time.DeltaTime = 1.0f / 60.0f;
    time.UnscaledDeltaTime = time.DeltaTime;
  }
  // The settings of a level 120 wide centred on (60, 50).
  static CameraSettings Settings() {
    CameraSettings s;
    s.set_focal_point_x(60.0);
    s.set_focal_point_y(50.0);
    s.set_allow_zoom(true);
    s.set_allow_pan_x(true);
    s.set_allow_pan_y(true);
    s.set_pan_area_center_x(60.0);
    s.set_pan_area_center_y(50.0);
    s.set_pan_area_length_x(120.0);
    return s;
  }
  // Loaded and running, without the intro.
  void Play(const CameraSettings& s = Settings()) {
    rig.LoadSettings(&s);
    rig.SkipIntroSequence = true;
    rig.SetLoadFinished(true);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) rig.Update();
  }
  // The ground point on the focal plane under a screen point.
  Vector3 Ground(Vector2 screen) const {
    const Platform::Host::Ray ray = camera.ScreenPointToRay(screen);
    return ray.GetPoint(-ray.Origin.y / ray.Direction.y);
  }

  Platform::Host::Camera camera;
  Platform::Host::FrameTime time;
  bool held = false;
  CameraController rig;
};

TEST(CameraRig, StartValuesAndDerivedMeasures) {
  Rig r;
  const CameraController& c = r.rig;
  EXPECT_EQ(c.FocalPoint.x, 15.5f);
  EXPECT_EQ(c.FocalPoint.y, 15.5f);
  EXPECT_EQ(c.Pitch, 51.0f);
  EXPECT_EQ(c.Yaw, 0.0f);
  EXPECT_EQ(c.Distance, 30.0f);
  EXPECT_EQ(c.MinDistance, 16.0f);
  EXPECT_EQ(c.MaxDistance, 45.0f);
  EXPECT_EQ(c.ZoomSpeed, 15.0f);
  EXPECT_EQ(c.ZoomBounceDuration, 0.3f);
  EXPECT_EQ(c.ZoomBounceLength, 2.5f);
  EXPECT_EQ(c.ZoomInStartOffset, 6.0f);
  EXPECT_EQ(c.ZoomInStartDuration, 4.0f);
  EXPECT_EQ(c.VisibleAreaHeight, 25.16133f);
  EXPECT_EQ(c.PanDuration, 0.03f);
  EXPECT_EQ(c.PanSlidingFraction, 0.95f);
  EXPECT_TRUE(c.BlockInputControl());  // not loaded yet
  EXPECT_NEAR(c.MinVisibleAreaWidth(), 12.4017f, 1e-4f);
  r.rig.Update();  // the first frame computes the pan-area ratio
  EXPECT_NEAR(r.rig.PanAreaRatio(), 0.65762f, 1e-5f);
}

TEST(CameraRig, EaseOutCurveEndsOnTheGoalWithZeroSlope) {
  struct Case {
    float start, end, duration;
  };
  for (const Case& k : {Case{30, 24, 4}, Case{0, 90, 0.5f}, Case{-5, 5, 2}}) {
    SCOPED_TRACE(k.start);
    EXPECT_FLOAT_EQ(CameraController::QuadraticInterpolate(k.start, k.end, k.duration, 0), k.start);
    EXPECT_FLOAT_EQ(CameraController::QuadraticInterpolate(k.start, k.end, k.duration, k.duration), k.end);
    // Three quarters of the way is passed at half the time.
    EXPECT_NEAR(CameraController::QuadraticInterpolate(k.start, k.end, k.duration, k.duration / 2),
                k.start + 0.75f * (k.end - k.start), 1e-4f);
    const float h = k.duration * 1e-3f;
    const float slope = (CameraController::QuadraticInterpolate(k.start, k.end, k.duration, k.duration) -
                         CameraController::QuadraticInterpolate(k.start, k.end, k.duration, k.duration - h)) /
                        h;
    EXPECT_NEAR(slope, 0.0f, std::fabs(k.end - k.start) * 1e-2f);
  }
  const Vector2 p = CameraController::QuadraticInterpolate(Vector2{0, 10}, Vector2{4, 2}, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(p.x, 4.0f);
  EXPECT_FLOAT_EQ(p.y, 2.0f);
}

TEST(CameraRig, SetUpFitsThePanAreaAndLeavesMaxDistanceJustAboveTheFit) {
  Rig r;
  CameraSettings s = Rig::Settings();
  r.rig.LoadSettings(&s);
  const CameraController& c = r.rig;
  // Pitch 0 keeps the rig's own; the height follows the width.
  EXPECT_EQ(c.Pitch, 51.0f);
  EXPECT_FALSE(c.IndependentPanAreaHeight());
  EXPECT_FLOAT_EQ(c.VisibleAreaHeight, 120.0f * c.PanAreaRatio());
  EXPECT_EQ(c.MaxDistance, c.Distance + CameraController::EPSILON);
  EXPECT_GT(c.Distance, c.MinDistance);
  EXPECT_EQ(c.FocalPoint.x, 60.0f);
  // The fitted view spans the pan area's width along its far edge.
  r.rig.SkipIntroSequence = true;
  r.rig.SetLoadFinished(true);
  r.Frames(1);
  const Vector3 tl = r.Ground({0, 720}), tr = r.Ground({1280, 720});
  EXPECT_NEAR(tr.x - tl.x, 120.0f, 0.01f);
  EXPECT_TRUE(c.PanAllowedX());

  // A width below the smallest visible width is raised to it; a pitch is clamped.
  Rig small;
  s.set_pan_area_length_x(5.0);
  s.set_pitch_angle_degree(120.0);
  small.rig.LoadSettings(&s);
  EXPECT_EQ(small.rig.Pitch, 90.0f);
  EXPECT_FLOAT_EQ(small.rig.VisibleAreaWidth, small.rig.MinVisibleAreaWidth());

  // A given height stays as the level gave it.
  Rig given;
  s = Rig::Settings();
  s.set_pan_area_height_y(12.0);
  given.rig.LoadSettings(&s);
  EXPECT_TRUE(given.rig.IndependentPanAreaHeight());
  EXPECT_EQ(given.rig.VisibleAreaHeight, 12.0f);
  EXPECT_EQ(given.rig.MaxDistance, given.rig.Distance + CameraController::EPSILON);
}

TEST(CameraRig, IntroWaitsOneSecondThenZoomsInOverFourAndBlocksGestures) {
  Rig r;
  r.rig.LoadSettings(nullptr);
  const float fitted = r.rig.Distance;
  r.rig.SetLoadFinished(true);
  EXPECT_EQ(r.rig.Distance, fitted + 6.0f);
  EXPECT_TRUE(r.rig.BlockInputControl());
  r.Frames(60);  // the delay
  EXPECT_FLOAT_EQ(r.rig.Distance, fitted + 6.0f);
  r.rig.Rotate(10, 10);
  EXPECT_EQ(r.rig.Pitch, 51.0f);
  r.Frames(120);  // half the zoom: three quarters of the offset gone
  EXPECT_NEAR(r.rig.Distance, fitted + 1.5f, 0.2f);
  EXPECT_TRUE(r.rig.IntroInProgress());
  r.Frames(125);
  EXPECT_FALSE(r.rig.IntroInProgress());
  EXPECT_FLOAT_EQ(r.rig.Distance, fitted);
  EXPECT_FALSE(r.rig.BlockInputControl());

  Rig skipped;
  skipped.rig.LoadSettings(nullptr);
  skipped.rig.SkipIntroSequence = true;
  const float at = skipped.rig.Distance;
  skipped.rig.SetLoadFinished(true);
  skipped.Frames(1);
  EXPECT_EQ(skipped.rig.Distance, at);
  EXPECT_FALSE(skipped.rig.BlockInputControl());
}

TEST(CameraRig, ZoomPastTheLimitsBouncesBackOnceReleased) {
  Rig r;
  r.Play();
  r.rig.DisablePanClip = true;
  const float dt = r.time.DeltaTime;
  // A direct zoom may pass the nearest limit by up to the bounce length.
  r.rig.Distance = r.rig.MinDistance + 1.0f;
  r.held = true;
  r.rig.DirectZoom(10.0f);
  r.Frames(1);
  EXPECT_EQ(r.rig.Distance, r.rig.MinDistance - 2.5f);
  r.Frames(5);  // held: it stays
  EXPECT_EQ(r.rig.Distance, r.rig.MinDistance - 2.5f);
  r.held = false;
  r.Frames(1);
  EXPECT_NEAR(r.rig.Distance, r.rig.MinDistance - 2.5f + 2.5f * dt / 0.3f, 1e-4f);
  r.Frames(300);
  EXPECT_NEAR(r.rig.Distance, r.rig.MinDistance, 1e-3f);

  // Past the farthest limit the same way.
  r.rig.DirectZoom(-(r.rig.MaxDistance - r.rig.Distance + 1.0f));
  r.Frames(1);
  EXPECT_LT(r.rig.Distance, r.rig.MaxDistance + 1.0f);
  r.Frames(300);
  EXPECT_NEAR(r.rig.Distance, r.rig.MaxDistance, 1e-3f);

  // A pinch towards the centre stops at the near bound, then eases back.
  r.rig.InputInProgress = true;
  r.held = true;
  for (int i = 0; i < 200; ++i) {
    r.rig.Zoom({640, 360}, 50.0f);
    r.Frames(1);
  }
  EXPECT_EQ(r.rig.Distance, r.rig.MinDistance - 2.5f);
  r.held = false;
  r.rig.InputInProgress = false;
  r.Frames(300);
  EXPECT_NEAR(r.rig.Distance, r.rig.MinDistance, 1e-3f);
  // Zooming out stops at the farthest distance.
  r.held = true;
  for (int i = 0; i < 200; ++i) {
    r.rig.Zoom({640, 360}, -50.0f);
    r.Frames(1);
  }
  EXPECT_EQ(r.rig.Distance, r.rig.MaxDistance);
}

TEST(CameraRig, SlideDecaysUntilTheSquaredSpeedIsSmall) {
  Rig r;
  r.Play();
  r.rig.DisablePanClip = true;
  r.rig.PanDuration = 0.0f;  // the focal point jumps and the velocity is the displacement
  const Vector2 start = r.rig.FocalPoint;
  r.rig.InputInProgress = true;
  r.rig.AddPanMoveForce({1.0f, 0.0f, 0.5f});
  EXPECT_EQ(r.rig.FocalPoint.x, start.x + 1.0f);
  r.rig.StartPanSliding();
  r.rig.InputInProgress = false;
  Vector2 expected = r.rig.FocalPoint;
  Vector2 force{1.0f, 0.5f};
  const float dt = r.time.DeltaTime;
  int slid = 0;
  for (int i = 0; i < 400; ++i) {
    if (force.x * force.x + force.y * force.y > 0.001f) {
      expected = expected + force * dt;
      force = force * 0.95f;
      ++slid;
    }
    r.Frames(1);
    ASSERT_NEAR(r.rig.FocalPoint.x, expected.x, 1e-4f) << i;
    ASSERT_NEAR(r.rig.FocalPoint.y, expected.y, 1e-4f) << i;
  }
  EXPECT_EQ(slid, 70);  // 1.25 x 0.9025^n <= 0.001 first at n = 70
  EXPECT_LE(r.rig.PanSlidingForce().x * r.rig.PanSlidingForce().x, 0.001f);

  // Blocking input stops a slide at once.
  r.rig.AddPanMoveForce({1.0f, 0.0f, 0.0f});
  r.rig.StartPanSliding();
  r.Frames(1);
  const Vector2 at = r.rig.FocalPoint;
  r.rig.SetBlockInput(true);
  r.Frames(10);
  EXPECT_EQ(r.rig.FocalPoint.x, at.x);
  EXPECT_TRUE(r.rig.BlockInputControl());
}

TEST(CameraRig, ClampKeepsTheViewInsideThePanAreaOnlyWhileTheYawIsZero) {
  Rig r;
  r.Play();
  r.rig.SetControllerPosition(-100.0f, -100.0f);
  r.Frames(1);
  Vector3 bl = r.Ground({0, 0}), tl = r.Ground({0, 720});
  EXPECT_NEAR(tl.x, r.rig.PanXMin(), 1e-3f);
  EXPECT_NEAR(bl.z, r.rig.PanZMin(), 1e-3f);
  EXPECT_EQ(r.rig.TargetPosition().x, r.rig.FocalPoint.x);

  r.rig.Yaw = 0.5f;
  r.rig.SetControllerPosition(-100.0f, -100.0f);
  r.Frames(1);
  EXPECT_EQ(r.rig.FocalPoint.x, -100.0f);
  EXPECT_FALSE(r.rig.ClampingInForce());
}

TEST(CameraRig, AViewThatCannotFitCreepsInToTheSmallestDistanceAndSaysSoOnce) {
  CapturedLog log;
  Rig r;
  CameraSettings s = Rig::Settings();
  s.set_pan_area_height_y(2.0);  // far too shallow for any distance
  r.Play(s);
  r.Frames(5);
  EXPECT_FALSE(r.rig.PanAllowedX());
  EXPECT_LT(r.rig.Distance, r.rig.MaxDistance);
  r.Frames(3000);
  EXPECT_EQ(r.rig.Distance, r.rig.MinDistance);  // no oscillation against the bounce
  EXPECT_EQ(log.Count("Camera view cannot fit the pan area even at the smallest camera distance."), 1);
}

TEST(CameraRig, ErrorTexts) {
  {
    CapturedLog log;
    CameraController none(nullptr, nullptr);
    none.Update();
    none.Update();
    EXPECT_EQ(log.Count("CameraController doesn't have a valid camera"), 1);
  }
  {
    CapturedLog log;
    Rig r;
    r.rig.Pitch = 95.0f;
    CameraSettings s = Rig::Settings();
    r.rig.LoadSettings(&s);
    EXPECT_EQ(log.Count("Camera pitch angle must be set between 1 to 90 degrees"), 1);
    EXPECT_EQ(r.rig.Pitch, 95.0f);
  }
  {
    CapturedLog log;
    Rig r;
    r.Play();
    r.rig.Pitch = 0.0f;  // level: the top rays never meet the focal plane
    r.Frames(1);
    EXPECT_EQ(log.Count("Camera clamp failed. Camera cannot be parallel to terrain plane."), 1);
  }
  {
    CapturedLog log;
    Rig r;
    r.Play();
    r.rig.SetYawToSmooth(90.0f, 1.0f, true);  // game time, but no presentation clock
    r.Frames(30);
    EXPECT_EQ(log.Count("Camera controller get game delta time failed: InputSystem has not been set."), 1);
    EXPECT_GT(r.rig.Yaw, 0.0f);  // it runs on frame time meanwhile
  }
}

TEST(CameraMoves, ImmediateAndTimedMovesOfEachQuantity) {
  Rig r;
  r.Play();
  CameraController& c = r.rig;
  c.SetPitchToSmooth(120.0f, 0.0f, false);
  EXPECT_EQ(c.Pitch, 90.0f);
  c.SetPitchToSmooth(0.0f, 0.5f, false);
  r.Frames(40);
  EXPECT_EQ(c.Pitch, 1.0f);
  c.SetPitchToSmooth(51.0f, 0.0f, false);

  c.SetYawToSmooth(400.0f, 0.0f, false);
  EXPECT_EQ(c.Yaw, 400.0f);
  r.Frames(1);
  EXPECT_FLOAT_EQ(c.Yaw, 40.0f);
  c.SetYawToSmooth(0.0f, 0.0f, false);

  c.DisablePanClip = true;  // no creep while the view is wider than the pan area
  c.MaxDistance = 45.0f;
  c.ZoomToSmooth(100.0f, 2.0f, false);
  r.Frames(60);
  EXPECT_GT(c.Distance, 30.0f);
  EXPECT_LT(c.Distance, 45.0f);
  r.Frames(80);
  EXPECT_EQ(c.Distance, 45.0f);

  // Below the threshold a duration applies the change at once; just above it runs timed.
  c.ZoomToSmooth(20.0f, 0.0005f, false);
  EXPECT_EQ(c.Distance, 20.0f);
  c.ZoomToSmooth(30.0f, 0.002f, false);
  EXPECT_EQ(c.Distance, 20.0f);
  r.Frames(1);
  EXPECT_EQ(c.Distance, 30.0f);

  // The second of two yaw moves starts from where the first had got to.
  c.SetYawToSmooth(90.0f, 1.0f, false);
  r.Frames(30);
  const float reached = c.Yaw;
  EXPECT_GT(reached, 45.0f);
  EXPECT_LT(reached, 90.0f);
  c.SetYawToSmooth(0.0f, 1.0f, false);
  EXPECT_EQ(c.Yaw, reached);
  r.Frames(1);
  EXPECT_LT(c.Yaw, reached);
  r.Frames(70);
  EXPECT_EQ(c.Yaw, 0.0f);

  // The orthographic size and its limit.
  c.SetMaxOrthographicSize(1.0f);
  EXPECT_EQ(c.MaxZoomSize, c.MinZoomSize);
  c.SetMaxOrthographicSize(8.0f);
  c.SetOrthographicSizeSmooth(100.0f, 0.0f, false);
  EXPECT_EQ(c.GetOrthographicSize(), 8.0f);
}

TEST(CameraMoves, FocusMovesAndTheirInterruptions) {
  Rig r;
  r.Play();
  r.rig.DisablePanClip = true;
  const float dt = r.time.DeltaTime;
  // A delay no longer than the frame moves at once.
  r.rig.SetCameraTarget({10.0f, 12.0f}, dt);
  EXPECT_EQ(r.rig.FocalPoint.x, 10.0f);
  EXPECT_FALSE(r.rig.FocusMoveRunning());
  r.rig.SetCameraTarget({14.0f, 12.0f}, 0.5f);
  EXPECT_TRUE(r.rig.FocusMoveRunning());
  r.Frames(10);
  EXPECT_GT(r.rig.FocalPoint.x, 10.0f);
  EXPECT_LT(r.rig.FocalPoint.x, 14.0f);
  r.Frames(30);
  EXPECT_FALSE(r.rig.FocusMoveRunning());
  EXPECT_EQ(r.rig.FocalPoint.x, 14.0f);
  EXPECT_EQ(r.rig.TargetPosition().x, 14.0f);
  // A pan gesture ends a focus move and stops a distance move.
  r.rig.SetFocusSmooth(0.0f, 0.0f, 1.0f, false);
  r.rig.ZoomToSmooth(r.rig.MinDistance, 1.0f, false);
  r.Frames(5);
  r.rig.AddPanMoveForce({0.1f, 0.0f, 0.0f});
  EXPECT_FALSE(r.rig.FocusMoveRunning());
  const float distance = r.rig.Distance;
  r.Frames(5);
  EXPECT_EQ(r.rig.Distance, distance);
}

TEST(CameraMoves, TowerMenuPansThePointInsideTheMargins) {
  // Where the tower's screen point ends: within [lo, hi] on the corrected axis. The pan is the
  // ground distance of the correction at the tower's depth, so in a tilted view a bottom point
  // ends a little short of its margin and a top point a little past it.
  struct Case {
    const char* name;
    Vector2 screen;
    bool horizontal;
    float lo, hi;
  };
  const Case cases[] = {
      {"left", {100, 360}, true, 142, 148},   {"right", {1180, 360}, true, 1132, 1138},
      {"bottom", {640, 100}, false, 150, 163}, {"top", {640, 650}, false, 500, 571},
      {"inside", {640, 360}, false, 359.9f, 360.1f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig r;
    r.Play();
    r.rig.DisablePanClip = true;
    r.Frames(1);
    const Vector3 tower = r.Ground(k.screen);
    r.rig.AdjustForTowerMenu(tower);
    EXPECT_EQ(r.rig.FocusMoveRunning(), std::string(k.name) != "inside");
    r.Frames(20);
    EXPECT_FALSE(r.rig.FocusMoveRunning());
    const Vector3 s = r.camera.WorldToScreenPoint(tower);
    const float moved = k.horizontal ? s.x : s.y;
    const float other = k.horizontal ? s.y : s.x;
    EXPECT_GE(moved, k.lo);
    EXPECT_LE(moved, k.hi);
    EXPECT_NEAR(other, k.horizontal ? k.screen.y : k.screen.x, 1.0f);
  }
}

TEST(CameraMoves, VisibleAreaProjectionAndShake) {
  Rig r;
  r.Play();
  CameraController& c = r.rig;
  c.SetVisibleAreaWidth(20.0f, false);
  EXPECT_FLOAT_EQ(c.VisibleAreaHeight, 20.0f * c.PanAreaRatio());
  EXPECT_FLOAT_EQ(c.PanXMax() - c.PanXMin(), 20.0f);
  c.SetVisibleAreaCenter(5.0f, 6.0f);
  EXPECT_FLOAT_EQ(c.PanXMin(), -5.0f);
  EXPECT_FLOAT_EQ(c.PanZMin(), 6.0f - c.VisibleAreaHeight / 2);
  c.SetVisibleAreaWidth(300.0f, true);  // wider than the view: the camera may go farther
  EXPECT_GT(c.MaxDistance, c.Distance);

  c.SetOrthographic(true);
  EXPECT_TRUE(r.camera.Orthographic);
  c.SetOrthographic(false);
  Rig fixedMode;
  CameraSettings s = Rig::Settings();
  s.set_view_mode(CameraSettings::PERSPECTIVE_ONLY);
  fixedMode.Play(s);
  fixedMode.rig.SetOrthographic(true);
  EXPECT_FALSE(fixedMode.camera.Orthographic);

  // The shake moves the camera's local x and y within the strength and ends back on the rig.
  c.DisablePanClip = true;
  c.Shake(0.18f, 0.1f, 200);
  EXPECT_TRUE(c.Shaking());
  EXPECT_EQ(c.LastShake().Randomness, 90.0f);
  EXPECT_TRUE(c.LastShake().FadeOut);
  bool moved = false;
  for (int i = 0; i < 8; ++i) {
    r.Frames(1);
    const Vector3 local = c.CameraLocalPosition();
    EXPECT_LE(std::hypot(local.x, local.y), 0.1f + 1e-6f);
    EXPECT_EQ(local.z, -c.Distance);
    moved = moved || local.x != 0.0f || local.y != 0.0f;
  }
  EXPECT_TRUE(moved);
  r.Frames(10);
  EXPECT_FALSE(c.Shaking());
  EXPECT_EQ(c.CameraLocalPosition().x, 0.0f);
  EXPECT_EQ(c.CameraLocalPosition().y, 0.0f);
}

// The debug bounds, drawn on a desktop only: four closed loops of four segments at height 0 in
// yellow, red, green and red, the second on the pan bounds and the last on the visible area
// grown by (MaxDistance + ZoomInStartOffset) / MaxDistance; a view whose top corners look past
// the horizon draws neither the footprint nor the trapezoid; with DrawDebugLines off, or on a
// renderer without the line shader, nothing.
TEST(CameraRig, DebugBoundsAreDrawnOnADesktopOnly) {
  using Platform::Host::Colors::Green;
  using Platform::Host::Colors::Red;
  using Platform::Host::Colors::Yellow;
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::ImmediateLines lines{&renderer};
  const auto draw = [&lines](CameraController& rig) {
    lines.Clear();
    rig.OnRenderObject(lines);
    return lines.Vertices();
  };

  Rig phone;
  phone.Play();
  EXPECT_TRUE(draw(phone.rig).empty());

  Rig desktop(true);
  desktop.Play();
  desktop.Frames(1);
  CameraController& c = desktop.rig;
  const auto vertices = draw(c);
  ASSERT_EQ(vertices.size(), 32u);
  const Platform::Host::Color colours[] = {Yellow, Red, Green, Red};
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    EXPECT_EQ(vertices[i].Position.y, 0.0f);
    EXPECT_EQ(vertices[i].Tint, colours[i / 8]) << i;
    // Each loop is closed: a segment ends where the next one starts, the last at the first.
    if (i % 2 == 1) {
      EXPECT_EQ(vertices[i].Position, vertices[(i / 8) * 8 + (i + 1) % 8].Position) << i;
    }
  }
  // The footprint's top-left corner is where the camera ray through the screen's top-left meets
  // the ground.
  const Vector3 topLeft = desktop.Ground({0.0f, 720.0f});
  EXPECT_NEAR(vertices[0].Position.x, topLeft.x, 1e-3f);
  EXPECT_NEAR(vertices[0].Position.z, topLeft.z, 1e-3f);
  EXPECT_EQ(vertices[8].Position, (Vector3{c.PanXMin(), 0.0f, c.PanZMax()}));
  EXPECT_EQ(vertices[12].Position, (Vector3{c.PanXMax(), 0.0f, c.PanZMin()}));
  EXPECT_EQ(vertices[16].Position, vertices[8].Position);  // the trapezoid's far edge is the bounds'
  EXPECT_EQ(vertices[20].Position.z, c.PanZMin());
  EXPECT_LT(vertices[22].Position.x - vertices[20].Position.x, 0.0f);  // near edge drawn right to left
  const float grow = (c.MaxDistance + c.ZoomInStartOffset) / c.MaxDistance;
  EXPECT_NEAR(vertices[24].Position.x, c.VisibleAreaCenter.x - c.VisibleAreaWidth / 2 * grow, 1e-3f);
  EXPECT_NEAR(vertices[24].Position.z, c.VisibleAreaCenter.y + c.VisibleAreaHeight / 2 * grow, 1e-3f);

  // Looking nearly level, the top corner rays miss the ground.
  c.Pitch = 5.0f;
  c.ApplyCameraChanges();
  EXPECT_EQ(draw(c).size(), 16u);

  c.DrawDebugLines = false;
  EXPECT_TRUE(draw(c).empty());
  c.DrawDebugLines = true;
  Platform::Host::ImmediateLines nowhere;  // no renderer: no line shader
  c.OnRenderObject(nowhere);
  EXPECT_TRUE(nowhere.Vertices().empty());
}

}  // namespace
}  // namespace VORN::Engine::Host
