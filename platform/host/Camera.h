#pragma once
// Camera math as plain code: the projection of world points to the screen and of screen points
// back into the world, and the matrices the renderers draw with.
//
// A camera looks along its local +z with +y up. Screen points are pixels with the origin at the
// bottom-left corner of the drawable area (x right, y up); their z is the depth in world units
// along the camera's forward axis. Viewport points are the same divided by the pixel size.
// Clip space follows OpenGL: depth -1 at the near plane, +1 at the far plane, so a renderer
// draws with ViewProjection() unchanged and lands its pixels where WorldToScreenPoint says.

#include <cstdint>

#include "platform/host/HostMath.h"

namespace VORN::Platform::Host {

struct Camera {
  Vector3 Position;
  Quaternion Rotation = Identity;
  float FieldOfView = 60.0f;  // vertical, degrees (perspective)
  float NearClipPlane = 0.3f;
  float FarClipPlane = 1000.0f;
  bool Orthographic = false;
  float OrthographicSize = 5.0f;  // half the view's height in world units (orthographic)
  int PixelWidth = 1;
  int PixelHeight = 1;
  // The layers the camera draws, a bit per layer (-1: all). The scene's draws carry no layer of
  // their own: all are on the default layer 0, so the camera draws them while bit 0 is set.
  std::int32_t CullingMask = -1;
  bool DrawsDefaultLayer() const noexcept { return (CullingMask & 1) != 0; }

  float Aspect() const;
  Vector3 Forward() const { return Rotation * Host::Forward; }

  // World to camera space (x right, y up, z forward).
  Matrix4 WorldToCameraMatrix() const;
  // Camera space to OpenGL clip space.
  Matrix4 ProjectionMatrix() const;
  Matrix4 ViewProjection() const { return ProjectionMatrix() * WorldToCameraMatrix(); }

  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 WorldToViewportPoint(Vector3 world) const;
  // The ray from the near plane through a screen point (its z is ignored).
  Ray ScreenPointToRay(Vector2 screen) const;
};

// Where a camera rig puts its camera: the rig stands on the focal point (ground x and z) at the
// focal height with Euler angles (pitch, yaw, 0); the camera is its child at local (0, 0,
// -distance), looking at the focal point. The start values are those of a new rig.
struct CameraRigPose {
  Vector2 FocalPoint{15.5f, 15.5f};  // world x, world z
  float FocalPointHeight = 0.0f;
  float Pitch = 51.0f;  // degrees
  float Yaw = 0.0f;     // degrees
  float Distance = 30.0f;
};

void PlaceOnRig(Camera& camera, const CameraRigPose& pose);

// A fixed camera for a level, from the values of its camera settings, until a rig drives the
// camera: the focal point, the pitch (0 keeps the rig's 51, else clamped to 1..90) and the pan
// area's extents (a height of 0 follows the width). The distance is the largest at which the
// view on the focal plane stays inside the pan area (the top edge of a tilted view being its
// widest), but at least 16.
struct FixedCameraSettings {
  float FocalPointX = 15.5f;
  float FocalPointZ = 15.5f;
  float PitchDegrees = 0.0f;
  float AreaWidth = 30.0f;
  float AreaHeight = 0.0f;
};
inline constexpr float FixedCameraMinDistance = 16.0f;

// `camera` supplies the lens and pixel size; it is placed and returned.
Camera MakeFixedCamera(const FixedCameraSettings& settings, Camera camera);

}  // namespace VORN::Platform::Host
