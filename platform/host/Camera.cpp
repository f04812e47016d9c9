/*
 * Converts between world space and the screen, and places a camera from a rig pose or from level
 * settings. World points pass through the view matrix, the projection and the pixel mapping;
 * screen points take the reverse route as rays built directly from the lens values, so both routes
 * must keep the same conventions. The fixed-camera setup uses those rays to measure the visible
 * ground and then corrects its distance. Matrices are rebuilt on each call, so changed camera
 * fields take effect at once.
 */
#include "platform/host/Camera.h"

#include <algorithm>
#include <cmath>

namespace VORN::Platform::Host {

float Camera::Aspect() const {
  // A zero height yields 1 rather than a division by zero.
  return PixelHeight > 0 ? static_cast<float>(PixelWidth) / static_cast<float>(PixelHeight) : 1.0f;
}

Matrix4 Camera::WorldToCameraMatrix() const {
  // The inverse of the camera's rotation and translation.
  const Quaternion inverse = Inverse(Rotation);
  const Vector3 right = inverse * Vector3{1.0f, 0.0f, 0.0f};
  const Vector3 up = inverse * Vector3{0.0f, 1.0f, 0.0f};
  const Vector3 forward = inverse * Vector3{0.0f, 0.0f, 1.0f};
  // Rotating the negated position makes the camera's own position map to the origin.
  const Vector3 t = -(inverse * Position);
  Matrix4 m;
  m.At(0, 0) = right.x;   m.At(0, 1) = up.x;   m.At(0, 2) = forward.x;   m.At(0, 3) = t.x;
  m.At(1, 0) = right.y;   m.At(1, 1) = up.y;   m.At(1, 2) = forward.y;   m.At(1, 3) = t.y;
  m.At(2, 0) = right.z;   m.At(2, 1) = up.z;   m.At(2, 2) = forward.z;   m.At(2, 3) = t.z;
  return m;
}

// The clip planes must differ, and the aspect and orthographic size must not be zero, since all of
// them end up in divisors.
Matrix4 Camera::ProjectionMatrix() const {
  const float n = NearClipPlane;
  const float f = FarClipPlane;
  const float aspect = Aspect();
  Matrix4 p = Matrix4::Zero();
  if (Orthographic) {
    p.At(0, 0) = 1.0f / (OrthographicSize * aspect);
    p.At(1, 1) = 1.0f / OrthographicSize;
    p.At(2, 2) = 2.0f / (f - n);
    p.At(2, 3) = -(f + n) / (f - n);
    p.At(3, 3) = 1.0f;
  } else {
    // A 90-degree view gives tan(45) = 1, so a focal factor of 1; narrower views give larger
    // factors.
    const float focal = 1.0f / std::tan(FieldOfView * Deg2Rad * 0.5f);
    p.At(0, 0) = focal / aspect;
    p.At(1, 1) = focal;
    p.At(2, 2) = (f + n) / (f - n);
    p.At(2, 3) = -2.0f * f * n / (f - n);
    // This copies the camera-space depth into w, so the later divide by w produces the
    // perspective.
    p.At(3, 2) = 1.0f;
  }
  return p;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Vector3 local = MultiplyPoint(WorldToCameraMatrix(), world);
  const Vector4 clip = MultiplyPoint4(ProjectionMatrix(), local);
  // A perspective point level with the camera has w = 0 and lands at the screen centre. Behind the
  // camera w is negative, which mirrors x and y; the negative z returned tells such points apart.
  const float inv = clip.w != 0.0f ? 1.0f / clip.w : 0.0f;
  return {(clip.x * inv + 1.0f) * 0.5f * static_cast<float>(PixelWidth),
          (clip.y * inv + 1.0f) * 0.5f * static_cast<float>(PixelHeight), local.z};
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Vector3 s = WorldToScreenPoint(world);
  return {s.x / static_cast<float>(std::max(PixelWidth, 1)), s.y / static_cast<float>(std::max(PixelHeight, 1)), s.z};
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  const float nx = 2.0f * screen.x / static_cast<float>(std::max(PixelWidth, 1)) - 1.0f;
  const float ny = 2.0f * screen.y / static_cast<float>(std::max(PixelHeight, 1)) - 1.0f;
  if (Orthographic) {
    // Orthographic rays are parallel: the pixel moves the origin, not the direction.
    const Vector3 local{nx * OrthographicSize * Aspect(), ny * OrthographicSize, NearClipPlane};
    return {Position + Rotation * local, Forward()};
  }
  const float tanHalf = std::tan(FieldOfView * Deg2Rad * 0.5f);
  const Vector3 direction{nx * tanHalf * Aspect(), ny * tanHalf, 1.0f};
  // The direction has z = 1 until it is normalised, so multiplying by the near distance puts the
  // origin exactly on the near plane. Distances along the ray count from there.
  return {Position + Rotation * (direction * NearClipPlane), Normalized(Rotation * direction)};
}

void PlaceOnRig(Camera& camera, const CameraRigPose& pose) {
  const Quaternion rotation = Euler(pose.Pitch, pose.Yaw, 0.0f);
  const Vector3 rig{pose.FocalPoint.x, pose.FocalPointHeight, pose.FocalPoint.y};
  camera.Rotation = rotation;
  // With pitch and yaw 0, distance 30 and focal point (15.5, 15.5) at height 0, the camera stands
  // at (15.5, 0, -14.5).
  camera.Position = rig + rotation * Vector3{0.0f, 0.0f, -pose.Distance};
}

namespace {

// The view's width (top edge) and depth on the focal plane, or false when a corner ray misses.
bool ViewExtents(const Camera& camera, float height, float& width, float& depth) {
  const Plane plane = Plane::FromNormalAndPoint(Up, {0.0f, height, 0.0f});
  const float w = static_cast<float>(camera.PixelWidth);
  const float h = static_cast<float>(camera.PixelHeight);
  Vector3 corners[3];
  const Vector2 screen[3] = {{0.0f, h}, {w, h}, {0.0f, 0.0f}};  // top-left, top-right, bottom-left
  for (int i = 0; i < 3; ++i) {
    const Ray ray = camera.ScreenPointToRay(screen[i]);
    float enter = 0.0f;
    // At a shallow pitch the top rays can point above the horizon and never meet the plane.
    if (!plane.Raycast(ray, enter)) return false;
    corners[i] = ray.GetPoint(enter);
  }
  // Plain x and z differences measure the view only while yaw is 0, as the caller leaves it.
  width = corners[1].x - corners[0].x;
  depth = corners[0].z - corners[2].z;
  return width > 0.0f && depth > 0.0f;
}

}  // namespace

Camera MakeFixedCamera(const FixedCameraSettings& settings, Camera camera) {
  CameraRigPose pose;
  pose.FocalPoint = {settings.FocalPointX, settings.FocalPointZ};
  if (settings.PitchDegrees != 0.0f) pose.Pitch = std::clamp(settings.PitchDegrees, 1.0f, 90.0f);
  // This first placement, at the starting distance, is what the extents are measured from.
  PlaceOnRig(camera, pose);
  float width = 0.0f;
  float depth = 0.0f;
  if (settings.AreaWidth > 0.0f && ViewExtents(camera, pose.FocalPointHeight, width, depth)) {
    // Every extent on the focal plane grows in proportion to the distance.
    float scale = width / settings.AreaWidth;
    if (settings.AreaHeight > 0.0f) scale = std::max(scale, depth / settings.AreaHeight);
    // A view 40 wide over an area 30 wide gives a scale of 1.33 and moves distance 30 to 22.5; a
    // scale of 2 would give 15, raised to 16.
    pose.Distance = std::max(pose.Distance / scale, FixedCameraMinDistance);
    PlaceOnRig(camera, pose);
  }
  return camera;
}

}  // namespace VORN::Platform::Host
