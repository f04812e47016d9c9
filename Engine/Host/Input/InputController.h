#pragma once
// InputController: reads the device once per rendered frame and turns it into the local
// player's input. Pointer activity becomes input events for the local input system; gestures
// that never become commands (pinch and wheel zoom, mouse panning, and on the desktop Alt-drag
// rotation and dolly) go straight to the camera; the keyboard drives the HUD's joysticks and
// records the level's key-mapped commands.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Host/HostSeams.h"
#include "Engine/Host/Input/InputEvent.h"
#include "platform/host/HostMath.h"
#include "platform/host/Input.h"

namespace VORN::Engine::Host {
class LocalInputSystem;
}

namespace VORN::Engine::QVBridge {

using Platform::Vector2;
using Platform::Vector3;

// The camera rig as the input controller drives it, and the camera rays are cast from.
class InputCameraControl {
 public:
  virtual ~InputCameraControl() = default;
  virtual void Zoom(Vector2 screenPoint, float amount) = 0;
  virtual void StopZoom() = 0;
  virtual void StartPanSliding() = 0;
  virtual void AddPanMoveForce(Vector3 force) = 0;
  virtual void Rotate(float pitch, float yaw) = 0;
  virtual void DirectZoom(float amount) = 0;
  virtual void SetInputInProgress(bool value) = 0;
  // The camera ray through a screen point (pixels from the bottom-left), direction normalised.
  virtual Platform::Host::Ray ScreenPointToRay(Vector2 screenPoint) const = 0;
};

// The HUD and the engine's UI event system as the input controller asks them.
class InputHud {
 public:
  virtual ~InputHud() = default;
  virtual bool HasEventSystem() const { return true; }
  // Whether the pointer (a finger id, or -1 for the mouse) is over a UI element.
  virtual bool IsPointerOverUi(std::int32_t pointerId) const = 0;
  virtual bool IsCommandTextInputActive() const = 0;
  virtual void OnJoystickButtonDown(std::int32_t id) = 0;
  virtual void OnJoystickButtonUp(std::int32_t id) = 0;
  virtual void FakeJoystickInput(float horizontal, float vertical, bool wasd, bool arrows) = 0;
};

class InputController final : public InputControl {
 public:
  static constexpr float TouchMoveDeadBandSquared = 1.0f;
  static constexpr float PinchDeadBand = 1.0f;
  static constexpr float PinchFactor = 0.5f;
  static constexpr float WheelDeadBand = 0.001f;
  static constexpr float WheelZoomFactor = 5.0f;
  static constexpr float WheelZoomFactorShift = 20.0f;
  static constexpr float MouseMoveDeadBand = 0.001f;
  static constexpr float RotatePitchFactor = -0.3f;
  static constexpr float RotateYawFactor = 0.3f;
  static constexpr float DollyFactor = 0.03f;
  static constexpr float GroundTolerance = 0.001f;
  static constexpr float HitRayOuterRadius = 0.05f;
  static constexpr float HitRayInnerRadius = 0.01f;
  static constexpr int HitRaySegments = 40;

  using KeyNames = std::vector<std::pair<std::string, bool>>;
  using KeyMappedSink = std::function<void(const KeyNames& keys, std::int32_t player)>;

  // The device and the receivers; any may be null (that part of the work is then skipped).
  // `desktop` enables the Alt-drag rotation and dolly; `touchSupported` lets a frame without
  // touches end the camera's input-in-progress state.
  void Bind(const Platform::Host::InputState* input, InputCameraControl* camera, InputHud* hud,
            Host::LocalInputSystem* localInput, bool desktop, bool touchSupported);

  // Key-mapped commands go to the input system's recording.
  void Initialize(Simulation::InputSystem& inputSystem, const vorn::engine::proto::InputSettings* settings,
                  std::int32_t playerId) override;
  // The same with any sink for the key-mapped commands.
  void Initialize(KeyMappedSink sink, const vorn::engine::proto::InputSettings* settings, std::int32_t playerId);
  void CleanUp() override;
  bool Initialized() const noexcept { return m_initialized; }

  // The per-frame work; does nothing until initialised.
  void Update();

  // A debug aid, only while the debug toggle DrawHitRay is on: where `ray` meets the ground in
  // front of it, two see-through wire circles (radius 0.05 and 0.01, 40 segments) facing along
  // the ray; red for one frame with `oneFrame`, otherwise in the debug drawer's colour for a
  // second.
  static void DrawHitRay(const Platform::Host::Ray& ray, bool oneFrame);

  // The mapped keys and their names, in order of first appearance.
  const std::vector<std::pair<std::int32_t, std::vector<std::string>>>& KeyMappings() const noexcept {
    return m_keyMappings;
  }

 private:
  void Touches();
  void Mouse();
  void KeyboardJoystick();
  void KeyMappingEvents();
  // Casts the rays through the last and the current mouse position onto the ground and pans by
  // their difference; false when either misses.
  bool Pan(Vector2 mouse);
  Simulation::InputEvent MouseRecord(Simulation::InputEventType type, Vector2 mouse) const;
  // DrawHitRay of the camera ray through the mouse, for one frame.
  void DrawMouseHitRay(Vector2 mouse) const;
  void Send(const Simulation::InputEvent& record);

  const Platform::Host::InputState* m_input = nullptr;
  InputCameraControl* m_cameraController = nullptr;
  InputHud* m_uiManager = nullptr;
  Host::LocalInputSystem* m_localInputSystem = nullptr;
  bool m_desktop = false;
  bool m_touchSupported = false;

  Vector2 m_inputLastPosition;
  std::int32_t m_lastValidTouchCount = 0;
  bool m_initialized = false;
  std::int32_t m_player = 0;
  KeyMappedSink m_keyMappedSink;
  std::vector<std::pair<std::int32_t, std::vector<std::string>>> m_keyMappings;
  KeyNames m_keyEventNamesBuffer;
  std::vector<std::int32_t> m_pressedKeys;
};

}  // namespace VORN::Engine::QVBridge
