#include "platform/host/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace VORN::Platform::Host {
namespace {

constexpr float Tolerance = 1e-3f;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = Tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Camera Lens(int width, int height) {
  Camera camera;
  camera.PixelWidth = width;
  camera.PixelHeight = height;
  return camera;
}

TEST(CameraTest, ProjectsKnownPointsOfAnUnturnedCamera) {
  // Looking along +z from the origin with a 90 degree vertical view on a 2:1 screen: at depth
  // 10 the view spans x in [-20, 20] and y in [-10, 10].
  Camera camera = Lens(200, 100);
  camera.FieldOfView = 90.0f;
  const struct {
    Vector3 world;
    Vector3 screen;
  } cases[] = {
      {{0, 0, 10}, {100, 50, 10}},    // the centre
      {{10, 0, 10}, {150, 50, 10}},   // halfway to the right edge
      {{0, 10, 10}, {100, 100, 10}},  // the top edge: y grows upwards
      {{-20, -10, 10}, {0, 0, 10}},   // the bottom-left corner is the origin
      {{0, 0, 2}, {100, 50, 2}},      // depth is the distance along the forward axis
  };
  for (const auto& c : cases) ExpectNear(camera.WorldToScreenPoint(c.world), c.screen);
  ExpectNear(camera.WorldToViewportPoint({10, 10, 10}), {0.75f, 1.0f, 10.0f});
}

TEST(CameraTest, ScreenRaysAndProjectionAgreeForTurnedAndOrthographicCameras) {
  for (const bool orthographic : {false, true}) {
    Camera camera = Lens(1280, 720);
    camera.Orthographic = orthographic;
    CameraRigPose pose;
    pose.FocalPoint = {24.0f, 12.0f};
    pose.Pitch = 55.0f;
    pose.Yaw = 30.0f;
    PlaceOnRig(camera, pose);
    for (const Vector2 screen : {Vector2{0, 0}, Vector2{640, 360}, Vector2{1280, 720}, Vector2{17.5f, 700.25f}}) {
      const Ray ray = camera.ScreenPointToRay(screen);
      EXPECT_NEAR(Magnitude(ray.Direction), 1.0f, 1e-5f);
      const Vector3 back = camera.WorldToScreenPoint(ray.GetPoint(25.0f));
      EXPECT_NEAR(back.x, screen.x, 0.01f) << orthographic;
      EXPECT_NEAR(back.y, screen.y, 0.01f) << orthographic;
    }
  }
}

TEST(CameraTest, ClipDepthRunsFromTheNearToTheFarPlane) {
  Camera camera = Lens(64, 64);
  const Matrix4 vp = camera.ViewProjection();
  EXPECT_NEAR(MultiplyPoint(vp, {0, 0, camera.NearClipPlane}).z, -1.0f, 1e-4f);
  EXPECT_NEAR(MultiplyPoint(vp, {0, 0, camera.FarClipPlane}).z, 1.0f, 1e-4f);
}

TEST(CameraTest, ARigLooksAtItsFocalPointFromItsDistance) {
  Camera camera = Lens(800, 600);
  CameraRigPose pose;
  pose.FocalPoint = {5.0f, -3.0f};
  pose.FocalPointHeight = 1.0f;
  pose.Pitch = 60.0f;
  pose.Distance = 20.0f;
  PlaceOnRig(camera, pose);
  const float pitch = 60.0f * Deg2Rad;
  ExpectNear(camera.Position, {5.0f, 1.0f + 20.0f * std::sin(pitch), -3.0f - 20.0f * std::cos(pitch)});
  ExpectNear(camera.Forward(), {0.0f, -std::sin(pitch), std::cos(pitch)});
  ExpectNear(camera.WorldToScreenPoint({5.0f, 1.0f, -3.0f}), {400.0f, 300.0f, 20.0f});
  // Turning the rig by 90 degrees of yaw makes it look along +x.
  pose.Pitch = 0.0f;
  pose.Yaw = 90.0f;
  PlaceOnRig(camera, pose);
  ExpectNear(camera.Forward(), {1.0f, 0.0f, 0.0f});
}

TEST(CameraTest, AFixedCameraFitsTheTopOfItsViewToThePanArea) {
  const Camera lens = Lens(1280, 720);
  const auto viewWidth = [](const Camera& camera) {
    const Plane ground = Plane::FromNormalAndPoint(Up, {0, 0, 0});
    float left = 0, right = 0;
    const Ray a = camera.ScreenPointToRay({0, 720});
    const Ray b = camera.ScreenPointToRay({1280, 720});
    EXPECT_TRUE(ground.Raycast(a, left));
    EXPECT_TRUE(ground.Raycast(b, right));
    return b.GetPoint(right).x - a.GetPoint(left).x;
  };
  // A pan area 100 wide around the focal point (24, 12), seen at a pitch of 55 degrees.
  const Camera sample = MakeFixedCamera({24.0f, 12.0f, 55.0f, 100.0f, 0.0f}, lens);
  EXPECT_NEAR(viewWidth(sample), 100.0f, 0.01f);
  const Vector3 focal = sample.WorldToScreenPoint({24.0f, 0.0f, 12.0f});
  EXPECT_NEAR(focal.x, 640.0f, Tolerance);
  EXPECT_NEAR(focal.y, 360.0f, Tolerance);
  ExpectNear(sample.Forward(), Euler(55.0f, 0.0f, 0.0f) * Forward);

  // A height that limits more than the width decides; a tiny area stops at distance 16.
  const Camera deep = MakeFixedCamera({24.0f, 12.0f, 55.0f, 100.0f, 30.0f}, lens);
  EXPECT_LT(viewWidth(deep), 99.0f);
  const Camera tiny = MakeFixedCamera({0.0f, 0.0f, 55.0f, 48.0f, 0.0f}, lens);  // the sample's 48 is too narrow
  EXPECT_NEAR(Magnitude(tiny.Position - Vector3{0, 0, 0}), FixedCameraMinDistance, 1e-3f);
  // Pitch 0 keeps the rig's 51 degrees; 120 is clamped to 90 (straight down).
  ExpectNear(MakeFixedCamera({0, 0, 0.0f, 30, 0}, lens).Forward(), Euler(51.0f, 0.0f, 0.0f) * Forward);
  ExpectNear(MakeFixedCamera({0, 0, 120.0f, 30, 0}, lens).Forward(), {0.0f, -1.0f, 0.0f});
}

}  // namespace
}  // namespace VORN::Platform::Host
