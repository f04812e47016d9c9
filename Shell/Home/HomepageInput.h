#pragma once
// The home page's input and camera: a 3D scene the player looks around by dragging.
//
// HomepageInputController turns touches (and a mouse) that do not start on the UI into press,
// move and release events with the ground movement under the finger, and hands each to its
// listeners. HomepageCameraController is one of them: it drags the camera rig with the finger,
// glides it back to where it started when the finger lifts, and keeps the visible ground inside
// four lines. Both do nothing while the scene has no UI event system. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/Camera.h"
#include "platform/host/Input.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

// What the home page's components read of the current rendered frame.
struct HomepageFrame {
  const Platform::Host::InputState* Input = nullptr;
  // The scene has a UI event system (without one, neither component does anything).
  bool HasEventSystem = true;
  // The pointer (a finger id, or the mouse's id) is over a UI element.
  std::function<bool(std::int32_t pointerId)> IsPointerOverUi;
  std::int32_t MousePointerId = -1;
  // The axes "Mouse X" and "Mouse Y" of this frame.
  Platform::Vector2 MouseAxes;
  float DeltaTime = 0.0f;
};

class HomepageInputController final : public Platform::SceneComponent {
 public:
  struct InputEvent {
    enum class Phase : std::int32_t { None = 0, Down = 1, Up = 2, Move = 3 };
    Phase InputPhase = Phase::None;
    Platform::Vector2 Position;            // screen pixels
    Platform::Vector2 DeltaPositionWorld;  // Move: ground (x, z) movement since the last sample
    std::int32_t FingerId = 0;
  };

  // A listener: the scene object it belongs to and the name of its method, which make it equal
  // to another registration of the same pair; it is dropped once that object is destroyed.
  struct Listener {
    Platform::SceneObjectId Target;
    std::string Method;
    std::function<void(const InputEvent&)> Call;
  };

  // `mainCamera` gives the scene's main camera as it stands (the rig moves it).
  explicit HomepageInputController(std::function<Platform::Host::Camera()> mainCamera)
      : m_camera(std::move(mainCamera)) {}

  void RegisterInputListener(Listener listener);
  void DeregisterInputListener(Platform::SceneObjectId target, std::string_view method);
  std::size_t ListenerCount() const noexcept { return m_inputListeners.size(); }

  // The per-frame step (during the frame's updates, before the camera's late step).
  void Update(const HomepageFrame& frame);

  bool PressInProgress() const noexcept { return m_inputBegan; }
  // The scene's main camera as it stands now (world-object buttons cast their rays from it).
  Platform::Host::Camera MainCamera() const { return m_camera(); }

 private:
  struct TrackedTouch {
    bool present = false;
    Platform::Host::Touch touch;
  };
  TrackedTouch Tracked(const Platform::Host::InputState& input) const;
  Platform::Vector2 InputPosition(const Platform::Host::InputState& input) const;
  Platform::Vector2 GroundPoint(const Platform::Host::InputState& input) const;
  Platform::Vector2 GroundPointAt(Platform::Vector2 screen) const;
  bool TouchMove(const HomepageFrame& frame);
  void Deliver(InputEvent event);

  std::function<Platform::Host::Camera()> m_camera;
  std::int32_t m_touchId = 0;
  bool m_inputBegan = false;
  std::vector<Listener> m_inputListeners;
  bool m_moveStarted = false;
  Platform::Vector2 m_inputDownPositionWorld;  // the latest touch sample's ground point
  Platform::Vector2 m_inputLastPositionWorld;  // where the press began
  Platform::Vector2 m_deltaPosWorld;
  // The latest touch sample's screen position: the delta is measured through the camera as it
  // stands now, since the rig may have moved since that sample.
  Platform::Vector2 m_lastSampleScreen;
};

class HomepageCameraController final : public Platform::SceneComponent {
 public:
  using InputEvent = HomepageInputController::InputEvent;

  // One side of the allowed ground area: A to B, with the unit normal pointing inside.
  struct Line {
    Platform::Vector2 A;
    Platform::Vector2 B;
    Platform::Vector2 InsideNormal;
    Line(Platform::Vector2 a, Platform::Vector2 b, Platform::Vector2 inward);
    // True when `point` is inside (or on) the line; otherwise `clamped` is its foot on the line.
    bool InsideLine(Platform::Vector3 point, Platform::Vector3& clamped) const;
  };
  struct Bounds {
    static const Line Left;
    static const Line Right;
    static const Line Top;
    static const Line Bottom;
    // Tests Left, Right, Top and Bottom in order; false with the first failing line's clamp.
    static bool Inside(Platform::Vector3 point, Platform::Vector3& outPoint);
    // The lines in red and their inward normals in yellow, as (from, to, colour) segments.
    static void Draw(const std::function<void(Platform::Vector3, Platform::Vector3, Platform::Vector4)>& line);
  };

  static constexpr float ResetDuration = 0.8f;

  // Added to the camera rig's object; `camera` is the camera as placed at the rig's starting
  // position (it moves with the rig).
  explicit HomepageCameraController(Platform::Host::Camera camera) : m_camera(camera) {}

  // Finds the input controller (the first in the world) and registers with it.
  void Start();
  void OnInputEvent(const InputEvent& inputEvent) { m_inputEvent = inputEvent; }
  // The per-frame late step, after every update.
  void LateUpdate(const HomepageFrame& frame);

  // The camera as it stands now.
  Platform::Host::Camera CurrentCamera() const;
  Platform::Vector3 Center() const noexcept { return m_center; }
  bool Resetting() const noexcept { return m_resetPosition; }

 protected:
  void OnDestroy() override;

 private:
  Platform::Vector3 RigPosition() const;
  void MoveRig(Platform::Vector3 by);
  void ClampView();

  void Awake() override;

  Platform::Host::Camera m_camera;
  Platform::SceneObjectId m_inputObject;
  Platform::Vector3 m_center;
  bool m_resetPosition = false;
  Platform::Vector2 m_resetStartPos;
  Platform::Vector2 m_resetEndPos;
  float m_resetDuration = ResetDuration;
  float m_resetTimer = 0.0f;
  InputEvent m_inputEvent;
};

}  // namespace VORN::BrackMoor
