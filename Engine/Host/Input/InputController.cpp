/*
 * Turns one frame of device state into pointer records for the local input system, direct camera
 * calls, joystick input for the HUD and key-mapped commands for a sink. Update runs touches, then
 * mouse, then keyboard. The touch and mouse paths share m_inputLastPosition, the reference from
 * which drags, pans and hover moves are measured, so the order in which it is read and overwritten
 * matters. Bind supplies the device and the receivers, Initialize the key mappings and the sink,
 * and Update needs both. Pressed mapped keys are remembered between frames so that their release
 * can be reported later.
 */
#include "Engine/Host/Input/InputController.h"

#include <cmath>

#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "math/FP.h"
#include "platform/host/KeyCode.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::QVBridge {

namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Host::KeyCode;
using Platform::Host::Ray;
using Platform::Host::TouchPhase;
using Simulation::InputEvent;
using Simulation::InputEventType;

FVector ToFVector(Vector3 v) { return FVector(FP(v.x), FP(v.y), FP(v.z)); }

float Distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The ground plane y = 0: a hit needs t > 0; a ray that starts on the plane or runs parallel to
// it misses.
bool HitGround(const Ray& ray, Vector3& hit) {
  if (std::fabs(ray.Direction.y) <= InputController::GroundTolerance) return false;
  // An origin at height 10 with Direction.y of -0.5 gives t = 20; with +0.5 it gives -20, which is
  // ground behind the ray. The tolerance test above keeps the divisor away from zero.
  const float t = -ray.Origin.y / ray.Direction.y;
  // Written as a negated comparison so that a NaN t also counts as a miss.
  if (!(t > 0.0f)) return false;
  hit = ray.GetPoint(t);
  return true;
}

}  // namespace

// Keeps plain pointers and takes no ownership, so whatever is bound must stay alive while Update
// can still reach it.
void InputController::Bind(const Platform::Host::InputState* input, InputCameraControl* camera, InputHud* hud,
                           Host::LocalInputSystem* localInput, bool desktop, bool touchSupported) {
  m_input = input;
  m_cameraController = camera;
  m_uiManager = hud;
  m_localInputSystem = localInput;
  m_desktop = desktop;
  m_touchSupported = touchSupported;
}

void InputController::Initialize(Simulation::InputSystem& inputSystem,
                                 const vorn::engine::proto::InputSettings* settings, std::int32_t playerId) {
  // The sink captures the input system by reference, so that system must live until CleanUp or
  // another Initialize replaces the sink.
  Initialize([&inputSystem](const KeyNames& keys, std::int32_t player) { inputSystem.EnqueueKeyMappedEvent(keys, player); },
             settings, playerId);
}

// Rebuilds the mappings from scratch. The list of pressed keys is cleared too, so a key held
// across this call gets no release entry until it is pressed again. Null settings leave no
// mappings, but the controller still counts as initialised.
void InputController::Initialize(KeyMappedSink sink, const vorn::engine::proto::InputSettings* settings,
                                 std::int32_t playerId) {
  m_keyMappedSink = std::move(sink);
  m_player = playerId;
  m_keyMappings.clear();
  m_pressedKeys.clear();
  if (settings != nullptr) {
    for (const auto& mapping : settings->key_mappings()) {
      const std::int32_t key = static_cast<std::int32_t>(mapping.key());
      if (key == 0) continue;  // None: no key
      // A bad mapping is logged and skipped on its own; the ones after it still load.
      if (mapping.name().empty() || !Platform::Host::IsKeyCode(key)) {
        Platform::Log::Error("Key mapping \"" + mapping.name() + "\" skipped: " +
                             (mapping.name().empty() ? std::string("it has no name")
                                                     : "key " + std::to_string(key) + " is not a key code"));
        continue;
      }
      // Names sharing a key are grouped under its first entry. Mappings Q "a", E "b", Q "c" become
      // Q with "a" and "c", then E with "b".
      auto found = m_keyMappings.begin();
      while (found != m_keyMappings.end() && found->first != key) ++found;
      if (found == m_keyMappings.end()) {
        m_keyMappings.emplace_back(key, std::vector<std::string>{});
        // emplace_back may reallocate and invalidate iterators, so the position is taken afresh.
        found = m_keyMappings.end() - 1;
      }
      found->second.push_back(mapping.name());
    }
  }
  m_initialized = true;
}

// Initialize does not restore the HUD and local input pointers dropped here, so Bind has to run
// again before pointer or keyboard input flows.
void InputController::CleanUp() {
  m_localInputSystem = nullptr;
  m_keyMappedSink = nullptr;
  m_uiManager = nullptr;
  m_initialized = false;
}

void InputController::Update() {
  if (!m_initialized || m_input == nullptr) return;
  Touches();
  Mouse();
  // While command text is being typed, the keys must not also steer the joystick or fire commands.
  // m_pressedKeys is left alone meanwhile, so a mapped key released during typing is reported in
  // the first frame after it.
  if (m_uiManager != nullptr && !m_uiManager->IsCommandTextInputActive()) {
    KeyboardJoystick();
    KeyMappingEvents();
  }
}

void InputController::DrawHitRay(const Ray& ray, bool oneFrame) {
  if (!Simulation::DebugToggle::DrawHitRay) return;
  Vector3 hit;
  if (!HitGround(ray, hit)) return;
  using Presentation::DebugDrawer;
  for (const float radius : {HitRayOuterRadius, HitRayInnerRadius}) {
    if (oneFrame) {
      DebugDrawer::DrawCircleWireFrameOneFrame(hit, ray.Direction, radius, Platform::Host::Colors::Red, true, HitRaySegments);
    } else {
      DebugDrawer::DrawCircleWireFrame(hit, ray.Direction, radius, true, true, HitRaySegments, DebugDrawer::DebugDrawLifeTime);
    }
  }
}

void InputController::DrawMouseHitRay(Vector2 mouse) const {
  if (Simulation::DebugToggle::DrawHitRay && m_cameraController != nullptr) {
    DrawHitRay(m_cameraController->ScreenPointToRay(mouse), true);
  }
}

void InputController::Send(const InputEvent& record) {
  if (m_localInputSystem != nullptr) m_localInputSystem->EnqueueInputEvent(record);
}

void InputController::Touches() {
  const bool eventSystem = m_uiManager != nullptr && m_uiManager->HasEventSystem();
  const int count = m_input->TouchCount();
  if (count == 0 || !eventSystem) {
    // Where touch is not supported the flag is left to Mouse(). Where a mouse is present as well,
    // Mouse() runs next and sets the flag again.
    if (m_touchSupported && m_cameraController != nullptr) m_cameraController->SetInputInProgress(false);
    return;
  }
  if (count == 1) {
    const auto& touch = m_input->GetTouch(0);
    TouchPhase phase = touch.Phase;
    const float moved = touch.DeltaPosition.x * touch.DeltaPosition.x + touch.DeltaPosition.y * touch.DeltaPosition.y;
    // Compares squared lengths, which saves a square root: a delta of (0.6, 0.6) gives 0.72, below
    // 1, so the jitter of a resting finger is not taken for a drag.
    if (phase == TouchPhase::Moved && moved < TouchMoveDeadBandSquared) phase = TouchPhase::Stationary;
    // The pinch branch does not update the last position, so after a pinch it is stale. Restarting
    // at the remaining finger keeps the first move from jumping.
    if (m_lastValidTouchCount > 1) m_inputLastPosition = touch.Position;
    if (m_cameraController != nullptr) m_cameraController->StopZoom();
    InputEvent record;
    record.TouchPosition = touch.Position;
    if (m_cameraController != nullptr) {
      const Ray ray = m_cameraController->ScreenPointToRay(touch.Position);
      record.RayStart = ToFVector(ray.Origin);
      record.RayDirection = ToFVector(ray.Direction);
      DrawHitRay(ray, false);
    }
    record.InputOnUi = m_uiManager->IsPointerOverUi(touch.FingerId);
    switch (phase) {
      case TouchPhase::Began:
        record.Type = InputEventType::TouchDown;
        if (m_cameraController != nullptr) m_cameraController->SetInputInProgress(true);
        break;
      case TouchPhase::Moved:
        record.Type = InputEventType::TouchMove;
        if (m_cameraController != nullptr) {
          // Both rays are cast from the camera as it stands now, so they differ by the finger's
          // movement alone.
          const Ray last = m_cameraController->ScreenPointToRay(m_inputLastPosition);
          record.RayStartLast = ToFVector(last.Origin);
          record.RayDirectionLast = ToFVector(last.Direction);
        }
        break;
      // The record is still sent, typed Invalid, with the finger's position and ray filled in.
      case TouchPhase::Stationary: record.Type = InputEventType::Invalid; break;
      case TouchPhase::Ended:
        record.Type = InputEventType::TouchUp;
        if (m_cameraController != nullptr) {
          m_cameraController->StartPanSliding();
          m_cameraController->SetInputInProgress(false);
        }
        break;
      case TouchPhase::Canceled:
        record.Type = InputEventType::TouchCancel;
        if (m_cameraController != nullptr) m_cameraController->SetInputInProgress(false);
        break;
    }
    // Must follow the switch, because the Moved case still needs the previous position.
    m_inputLastPosition = touch.Position;
    Send(record);
    m_lastValidTouchCount = 1;
    return;
  }
  // Two or more fingers: a pinch over the ones off the UI; no records.
  int counted = 0;
  const Platform::Host::Touch* first[2] = {nullptr, nullptr};
  for (int i = 0; i < count; ++i) {
    const auto& touch = m_input->GetTouch(i);
    // Fingers on the UI do not count: with three down and one on the HUD, the other two still
    // pinch.
    if (m_uiManager->IsPointerOverUi(touch.FingerId)) continue;
    if (counted < 2) first[counted] = &touch;
    ++counted;
  }
  if (counted >= 2 && m_cameraController != nullptr) {
    m_cameraController->SetInputInProgress(true);
    const auto still = [](const Platform::Host::Touch* t) {
      return t->Phase == TouchPhase::Moved || t->Phase == TouchPhase::Stationary;
    };
    // The earlier positions are derived from the deltas, so a finger that is just landing or
    // lifting is left out.
    if (still(first[0]) && still(first[1])) {
      const Vector2 a = first[0]->Position;
      const Vector2 b = first[1]->Position;
      const Vector2 aBefore{a.x - first[0]->DeltaPosition.x, a.y - first[0]->DeltaPosition.y};
      const Vector2 bBefore{b.x - first[1]->DeltaPosition.x, b.y - first[1]->DeltaPosition.y};
      // Fingers at x 100 and 300 with deltas -5 and +5 are 200 apart now and were 190 before. The
      // change of 10 zooms by 5 around x 200; fingers closing in give a negative amount.
      const float change = Distance(a, b) - Distance(aBefore, bBefore);
      if (std::fabs(change) > PinchDeadBand) {
        m_cameraController->Zoom(Vector2{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, change * PinchFactor);
      }
    }
  }
  m_lastValidTouchCount = counted;
}

// Without a camera the ray fields keep their defaults; the position and the UI flag are filled in
// regardless.
InputEvent InputController::MouseRecord(InputEventType type, Vector2 mouse) const {
  InputEvent record;
  record.Type = type;
  record.MousePosition = mouse;
  if (m_cameraController != nullptr) {
    const Ray ray = m_cameraController->ScreenPointToRay(mouse);
    record.RayStart = ToFVector(ray.Origin);
    record.RayDirection = ToFVector(ray.Direction);
  }
  record.InputOnUi = m_uiManager != nullptr && m_uiManager->IsPointerOverUi(-1);
  return record;
}

bool InputController::Pan(Vector2 mouse) {
  if (m_cameraController == nullptr) return false;
  Vector3 hitLast;
  Vector3 hitNow;
  if (!HitGround(m_cameraController->ScreenPointToRay(m_inputLastPosition), hitLast)) return false;
  if (!HitGround(m_cameraController->ScreenPointToRay(mouse), hitNow)) return false;
  // Last minus current makes the ground follow the cursor: dragging from ground x 2 to x 5 gives a
  // force of -3 on x. The last position advances only on success, so after a miss the next pan is
  // measured from the same reference.
  m_cameraController->AddPanMoveForce(hitLast - hitNow);
  m_inputLastPosition = mouse;
  return true;
}

void InputController::Mouse() {
  const bool eventSystem = m_uiManager != nullptr && m_uiManager->HasEventSystem();
  if (!m_input->MousePresent() || !eventSystem) return;
  const Platform::Host::InputState& in = *m_input;
  const Vector2 mouse = in.MousePosition();
  // Overwrites what Touches() set this frame, which is why active touches are counted here too.
  if (m_cameraController != nullptr) m_cameraController->SetInputInProgress(in.AnyKey() || in.TouchCount() > 0);

  const float wheel = in.MouseScrollDelta().y;
  if (std::fabs(wheel) > WheelDeadBand && m_cameraController != nullptr) {
    m_cameraController->Zoom(mouse, wheel * (in.GetKey(KeyCode::LeftShift) ? WheelZoomFactorShift : WheelZoomFactor));
  }

  // Marks a frame with a middle press or release, so that the hover check at the end adds no
  // MouseMove to it.
  bool middleEdge = false;
  if (in.GetMouseButtonDown(2)) {
    middleEdge = true;
    Send(MouseRecord(InputEventType::MouseMiddleButtonDown, mouse));
    m_inputLastPosition = mouse;
  } else if (in.GetMouseButton(2)) {
    DrawMouseHitRay(mouse);
    // When either ray misses the ground, mouse handling ends here for this frame.
    if (!Pan(mouse)) return;
  }
  if (in.GetMouseButtonUp(2)) {
    middleEdge = true;
    Send(MouseRecord(InputEventType::MouseMiddleButtonUp, mouse));
    if (m_cameraController != nullptr) m_cameraController->StartPanSliding();
  }

  // The Ctrl and Alt drags must run before the plain left-button step below, which moves the last
  // position to the cursor and would leave them a zero delta. That step still sends its
  // left-button records during these drags.
  if (in.GetKey(KeyCode::LeftControl)) {
    if (in.GetMouseButtonDown(0)) {
      m_inputLastPosition = mouse;
    } else if (in.GetMouseButton(0)) {
      if (!Pan(mouse)) return;
    }
    if (in.GetMouseButtonUp(0) && m_cameraController != nullptr) m_cameraController->StartPanSliding();
  }

  if (m_desktop && in.GetKey(KeyCode::LeftAlt) && m_cameraController != nullptr) {
    if (in.GetMouseButtonDown(0)) {
      m_inputLastPosition = mouse;
    } else if (in.GetMouseButton(0)) {
      const float dx = mouse.x - m_inputLastPosition.x;
      const float dy = mouse.y - m_inputLastPosition.y;
      // A drag of dx 10 and dy 20 gives a pitch of -6 and a yaw of 3. If Ctrl is held too, a
      // successful Pan has already moved the reference and both deltas are zero.
      m_cameraController->Rotate(RotatePitchFactor * dy, RotateYawFactor * dx);
      m_inputLastPosition = mouse;
    }
    if (in.GetMouseButtonDown(1)) {
      m_inputLastPosition = mouse;
    } else if (in.GetMouseButton(1)) {
      const float dx = mouse.x - m_inputLastPosition.x;
      const float dy = mouse.y - m_inputLastPosition.y;
      // The larger axis decides, sign included: dx -40 with dy 10 gives -1.2. On a tie dy is used.
      m_cameraController->DirectZoom(DollyFactor * (std::fabs(dx) > std::fabs(dy) ? dx : dy));
      m_inputLastPosition = mouse;
    }
  }

  bool leftActivity = false;
  if (in.GetMouseButtonDown(0)) {
    leftActivity = true;
    m_inputLastPosition = mouse;
    Send(MouseRecord(InputEventType::MouseLeftButtonDown, mouse));
  } else if (in.GetMouseButtonUp(0)) {
    leftActivity = true;
    Send(MouseRecord(InputEventType::MouseLeftButtonUp, mouse));
  } else if (in.GetMouseButton(0)) {
    // While the button is held a MouseMove goes out every frame, even if the cursor rests, so the
    // hover check must not send a second one.
    leftActivity = true;
    DrawMouseHitRay(mouse);
    Send(MouseRecord(InputEventType::MouseMove, mouse));
    m_inputLastPosition = mouse;
  }

  if (in.GetMouseButtonDown(1)) {
    Send(MouseRecord(InputEventType::MouseRightButtonDown, mouse));
    m_inputLastPosition = mouse;
  } else if (in.GetMouseButtonUp(1)) {
    Send(MouseRecord(InputEventType::MouseRightButtonUp, mouse));
    // Returning keeps the hover check from adding a MouseMove to the frame of a right release.
    return;
  } else if (in.GetMouseButton(1)) {
    DrawMouseHitRay(mouse);
    Send(MouseRecord(InputEventType::MouseMove, mouse));
    m_inputLastPosition = mouse;
  }

  // Plain hovering: a move is sent only when the cursor left the last position. Successful pans
  // and a held right button have already set that position to the cursor, so they add nothing
  // here.
  if (!middleEdge && !leftActivity &&
      (std::fabs(mouse.x - m_inputLastPosition.x) > MouseMoveDeadBand ||
       std::fabs(mouse.y - m_inputLastPosition.y) > MouseMoveDeadBand)) {
    Send(MouseRecord(InputEventType::MouseMove, mouse));
    m_inputLastPosition = mouse;
  }
}

void InputController::KeyboardJoystick() {
  const Platform::Host::InputState& in = *m_input;
  // The index in this table is the joystick button id: Space is 0 and Alpha1 to Alpha3 are 1 to 3.
  static constexpr KeyCode kButtons[] = {KeyCode::Space, KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3};
  for (std::int32_t id = 0; id < 4; ++id) {
    if (in.GetKeyDown(kButtons[id])) m_uiManager->OnJoystickButtonDown(id);
  }
  for (std::int32_t id = 0; id < 4; ++id) {
    if (in.GetKeyUp(kButtons[id])) m_uiManager->OnJoystickButtonUp(id);
  }
  const auto held = [&in](KeyCode key) { return in.GetKey(key) ? 1.0f : 0.0f; };
  // Opposite keys cancel to 0, while D and the right arrow together give 2, so each axis runs from
  // -2 to 2.
  const float h = held(KeyCode::D) - held(KeyCode::A) + held(KeyCode::RightArrow) - held(KeyCode::LeftArrow);
  const float v = held(KeyCode::W) - held(KeyCode::S) + held(KeyCode::UpArrow) - held(KeyCode::DownArrow);
  // Reported apart from the axes, since A and D held together give h = 0 although keys are down.
  const bool wasd = in.GetKey(KeyCode::W) || in.GetKey(KeyCode::A) || in.GetKey(KeyCode::S) || in.GetKey(KeyCode::D);
  const bool arrows = in.GetKey(KeyCode::UpArrow) || in.GetKey(KeyCode::DownArrow) || in.GetKey(KeyCode::LeftArrow) ||
                      in.GetKey(KeyCode::RightArrow);
  m_uiManager->FakeJoystickInput(h, v, wasd, arrows);
}

// Collects this frame's presses (flag false) and then its releases (flag true) into one list and
// hands it to the sink in a single call, or makes no call if the list is empty.
void InputController::KeyMappingEvents() {
  if (m_keyMappings.empty()) return;
  const Platform::Host::InputState& in = *m_input;
  m_keyEventNamesBuffer.clear();
  for (const auto& [key, names] : m_keyMappings) {
    if (!in.GetKeyDown(static_cast<KeyCode>(key))) continue;
    for (const auto& name : names) m_keyEventNamesBuffer.emplace_back(name, false);
    // A key is listed once at most, so one release yields one set of release entries.
    bool known = false;
    for (const std::int32_t pressed : m_pressedKeys) known = known || pressed == key;
    if (!known) m_pressedKeys.push_back(key);
  }
  for (auto it = m_pressedKeys.begin(); it != m_pressedKeys.end();) {
    // Release is judged by the key no longer being held, not by its up edge, so it is noticed even
    // if this method did not run in the frame of the release.
    if (in.GetKey(static_cast<KeyCode>(*it))) {
      ++it;
      continue;
    }
    for (const auto& [key, names] : m_keyMappings) {
      if (key != *it) continue;
      for (const auto& name : names) m_keyEventNamesBuffer.emplace_back(name, true);
    }
    it = m_pressedKeys.erase(it);
  }
  if (!m_keyEventNamesBuffer.empty() && m_keyMappedSink) m_keyMappedSink(m_keyEventNamesBuffer, m_player);
}

}  // namespace VORN::Engine::QVBridge
