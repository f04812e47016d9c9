/*
 * Turns a frame's touches into movement of a camera rig that the caller owns. Update picks the
 * path by touch count: two fingers go to ZoomAndPan, one to Drag, and none clears the drag's
 * start. Both paths cast rays through WorldCamera, which is worked out from the rig's present
 * pose, so a change to the rig shows in the next ray cast from a fresh camera. A zero vector in
 * clickOrigin or lastFrameZoomPos means that no value has been taken yet.
 */
#include "Terrain/Editor/CameraDrag.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "math/NumberText.h"
#include "platform/host/HostMath.h"

namespace VORN::TerrainEditor {

namespace Host = Platform::Host;

namespace {

constexpr float DegreesToRadians = std::numbers::pi_v<float> / 180.0f;

Vector3 ScreenPoint(Vector2 p) { return {p.x, p.y, 0.0f}; }

// The ray's point at the parameter -origin.y / direction.y: where it meets y = 0.
Vector3 GroundPoint(const Ray& ray) { return ray.Origin - ray.Direction * (ray.Origin.y / ray.Direction.y); }
// The ray's point at the parameter +origin.y / direction.y.
Vector3 MirroredPoint(const Ray& ray) { return ray.Origin + ray.Direction * (ray.Origin.y / ray.Direction.y); }

}  // namespace

Camera CameraRig::WorldCamera() const {
  Camera camera = Lens;
  camera.Rotation = Host::Euler(EulerAngles.x, EulerAngles.y, EulerAngles.z);
  // The offset is turned by the rig's rotation before it is added, so the camera swings around
  // Position when the angles change.
  camera.Position = Position + camera.Rotation * CameraLocalPosition;
  return camera;
}

void CameraDrag::Start() {
  currentScreenRay = Ray{};
  rightClickOrigin = {};
  currentZoomPos = {};
  lastFrameZoomPos = {};
}

void CameraDrag::Update(const Host::InputState& input, CameraRig& rig) {
  if (input.TouchCount() == 2) {
    ZoomAndPan(input.GetTouch(0), input.GetTouch(1), rig);
  } else if (input.TouchCount() == 1) {
    Drag(input.GetTouch(0), rig);
  } else if (input.TouchCount() == 0) {
    clickOrigin = {};  // the drag ends
  }
}

void CameraDrag::ZoomAndPan(const Host::Touch& a, const Host::Touch& b, CameraRig& rig) {
  // The platform's delta gives last frame's finger positions, so none need to be stored here.
  const Vector2 previousA = a.Position - a.DeltaPosition;
  const Vector2 previousB = b.Position - b.DeltaPosition;
  const auto distance = [](Vector2 p, Vector2 q) { return std::hypot(p.x - q.x, p.y - q.y); };
  // Zoom changes by 0.1 per pixel of spread: fingers going from 200 to 250 pixels apart add 5. The
  // clamp to 0..35 keeps the camera between 45 and 10 units behind the rig.
  current_zoom = std::clamp(current_zoom + 0.1f * (distance(a.Position, b.Position) - distance(previousA, previousB)), 0.0f, MaxZoom);
  rig.CameraLocalPosition = {0.0f, 0.0f, -(FarthestDistance - current_zoom)};

  rightClickOrigin = ScreenPoint((previousA + previousB) * 0.5f);
  // Cast after CameraLocalPosition is set, so that the ground point belongs to the new zoom.
  currentScreenRay = rig.WorldCamera().ScreenPointToRay({rightClickOrigin.x, rightClickOrigin.y});
  currentZoomPos = GroundPoint(currentScreenRay);
  // The first two-finger frame has nothing to compare with; taking the current point makes its
  // move zero.
  if (lastFrameZoomPos == Vector3{}) lastFrameZoomPos = currentZoomPos;

  // Pan towards the ground under the fingers, at most MaxZoomPanStep per frame.
  const float pitch = rig.EulerAngles.x * DegreesToRadians;
  const Vector3 move = currentZoomPos - lastFrameZoomPos;
  const float step = std::min(Magnitude(move), MaxZoomPanStep);
  const Vector3 d = Normalized(move);
  rig.Position = rig.Position + Vector3{-step * std::cos(pitch) * d.x, 0.0f, -step * std::sin(pitch) * d.z};
  lastFrameZoomPos = currentZoomPos;
}

void CameraDrag::Drag(const Host::Touch& touch, CameraRig& rig) {
  // Only the first frame of a drag records the press and the rig's position; later frames measure
  // against both.
  if (clickOrigin == Vector3{}) {
    clickOrigin = ScreenPoint(touch.Position);
    basePos = rig.Position;
  }
  // One camera serves both rays, so their difference depends only on the two screen positions and
  // not on a rig moved in between.
  const Camera camera = rig.WorldCamera();
  currentScreenRay = camera.ScreenPointToRay({clickOrigin.x, clickOrigin.y});
  clickPos = MirroredPoint(currentScreenRay);
  dragOrigin = ScreenPoint(touch.Position);
  currentScreenRay = camera.ScreenPointToRay({dragOrigin.x, dragOrigin.y});
  dragPos = MirroredPoint(currentScreenRay);
  // Offsets start from basePos, not from the current position, so they do not pile up over frames.
  // With base x 10, press point 3 and touch point 5, x becomes 12.
  rig.Position = {basePos.x - (clickPos.x - dragPos.x), 0.0f, basePos.z - (clickPos.z - dragPos.z)};
}

ScreenLabel CameraDrag::DistanceLabel(const CameraRig& rig, int screenWidth, int screenHeight) const {
  ScreenLabel label;
  // Integer arithmetic, rounded down: a screen 1080 pixels high gives a label of 43.
  label.Height = screenHeight * 2 / 50;
  label.Width = screenWidth;
  label.FontSize = label.Height;
  label.Text = fmt::format("Camera distance is {0}", Engine::Common::FixedPointMath::FormatSingle(-rig.CameraLocalPosition.z, ""));
  return label;
}

void CameraSetUp::SetCameraDistance(float dist, Vector3& localPosition) {
  currentDistance = dist;
  localPosition = {localPosition.x, localPosition.y, dist};
}

}  // namespace VORN::TerrainEditor
