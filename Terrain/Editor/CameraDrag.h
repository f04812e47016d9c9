#pragma once
// A touch-driven camera rig for terrain-editing and test scenes. CameraDrag pans the rig with
// one finger and zooms and pans it with two; CameraSetUp places the camera at a distance on
// request. Nothing in a level creates them: a scene that wants them owns a CameraRig and calls
// Update() once per frame, after every other per-frame update.
//
// The rig stands at Position with Euler angles (pitch, yaw, roll) in degrees; its camera is its
// child at CameraLocalPosition with no rotation of its own, and looks along the rig's forward
// axis. Rays go through screen pixels (origin bottom-left) with the lens of `Lens`.
//
// Ground points are taken where a camera ray meets the plane y = 0. A one-finger drag takes
// the ray's point at the parameter +origin.y / direction.y instead (the mirror image of the
// ground point through the ray's origin); since both the press and the current touch use it, the
// ground under the finger follows the finger.

#include <string>

#include "platform/host/Camera.h"
#include "platform/host/Input.h"

namespace VORN::TerrainEditor {

using Platform::Host::Camera;
using Platform::Host::Ray;
using Platform::Vector2;
using Platform::Vector3;

struct CameraRig {
  Vector3 Position;
  Vector3 EulerAngles;                        // pitch, yaw, roll (degrees)
  Vector3 CameraLocalPosition{0, 0, -45.0f};  // the camera 45 units behind the rig
  Camera Lens;                                // field of view, clip planes and pixel size

  // The rig's camera in world space.
  Camera WorldCamera() const;
};

// Text drawn across the top of the screen by the immediate-mode interface.
struct ScreenLabel {
  int X = 0, Y = 0, Width = 0, Height = 0;  // rectangle from the top-left corner, pixels
  int FontSize = 0;
  float Color[4] = {1.0f, 1.0f, 1.5f, 1.0f};
  std::string Text;
};

class CameraDrag {
 public:
  static constexpr float MaxZoom = 35.0f;
  static constexpr float FarthestDistance = 45.0f;  // the camera's distance at zoom 0
  static constexpr float MaxZoomPanStep = 0.2f;     // rig movement per two-finger frame

  // Forgets the ray and the two-finger state, as when the component starts.
  void Start();
  // Applies this frame's touches: two move the camera closer or farther and pan the rig towards
  // the ground under their midpoint; one drags the ground under it; none ends a drag.
  void Update(const Platform::Host::InputState& input, CameraRig& rig);
  // "Camera distance is {0}" with the camera's distance behind the rig.
  ScreenLabel DistanceLabel(const CameraRig& rig, int screenWidth, int screenHeight) const;

  float CurrentZoom() const noexcept { return current_zoom; }

  // ---- State, as the rig keeps it between frames ----
  Vector3 dragOrigin;        // screen position of the current touch (z = 0)
  Vector3 clickOrigin;       // screen position where the one-finger drag began; zero: none
  Vector3 clickPos;          // ray point of clickOrigin
  Vector3 dragPos;           // ray point of the current touch
  Vector3 basePos;           // rig position when the drag began
  Vector3 rightClickOrigin;  // midpoint of the two touches' previous positions (z = 0)
  Vector3 currentZoomPos;    // ground point under that midpoint this frame
  Vector3 lastFrameZoomPos;  // ground point of the previous two-finger frame; zero: none yet
  Ray currentScreenRay;      // the last ray cast from the camera
  float current_zoom = 0.0f;

 private:
  void ZoomAndPan(const Platform::Host::Touch& a, const Platform::Host::Touch& b, CameraRig& rig);
  void Drag(const Platform::Host::Touch& touch, CameraRig& rig);
};

// Sets the camera's distance behind its rig on request; the two bounds are kept for the scene's
// own use and checked by nothing.
class CameraSetUp {
 public:
  float maxDistance = 0.0f;
  float minDistance = 0.0f;
  float currentDistance = 0.0f;

  // The object's local position becomes (x, y, dist), keeping x and y.
  void SetCameraDistance(float dist, Vector3& localPosition);
};

}  // namespace VORN::TerrainEditor
