#pragma once
// The HUD's on-screen input pieces over canvas nodes: Joystick (a thumb stick: a base image on
// its own node and a knob image on a child), JoystickPositionController (the touch area that
// owns a stick and can make it appear where the finger lands), JoystickButton (a HUD button that
// reports presses as joystick buttons), and two pointer helpers, PointerHandler (a button's press
// and release as callbacks) and DraggableItem (a rectangle that follows drags).
//
// Each piece puts pointer handlers on its node and removes them when it goes; the node stays the
// canvas's. A piece whose node is destroyed first gets no more events and changes nothing. The
// pieces report through callbacks only; what a callback does (recording an input) is the HUD's.
// Real time (the tap and swipe windows) is Platform::Device::RealtimeSinceStartup: seconds, not
// scaled by the game speed. Main thread only; nothing allocates per frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Engine/Scripting/Api/JoystickOptions.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

// An event with any number of subscribers, raised in the order they were added. Add answers an
// id that removes the subscriber again.
template <class... Args>
class JoystickEvent {
 public:
  using Handler = std::function<void(Args...)>;
  using Id = std::uint64_t;

  Id Add(Handler handler) {
    if (!handler) return 0;
    m_handlers.emplace_back(++m_lastId, std::move(handler));
    return m_lastId;
  }
  bool Remove(Id id) {
    for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
      if (it->first == id) {
        m_handlers.erase(it);
        return true;
      }
    }
    return false;
  }
  std::size_t Count() const noexcept { return m_handlers.size(); }
  bool Empty() const noexcept { return m_handlers.empty(); }
  void Raise(Args... args) const {
    for (const auto& entry : m_handlers) entry.second(args...);
  }

 private:
  std::vector<std::pair<Id, Handler>> m_handlers;
  Id m_lastId = 0;
};

class Joystick {
 public:
  using Node = Platform::Canvas::Node;
  using Sprite = std::shared_ptr<const Platform::Canvas::UiSprite>;
  using MoveHandler = std::function<void(std::int32_t joystickId, float horizontal, float vertical)>;
  using IdHandler = std::function<void(std::int32_t joystickId)>;

  // The creation step over `base` (the stick's node, carrying the base image) and `handle` (the
  // knob, a child carrying its image; null: the base's first child). Logs "The Joystick is not
  // placed inside a canvas" when the base hangs under no canvas root; pointer positions then do
  // not convert.
  explicit Joystick(Node& base, Node* handle = nullptr);
  virtual ~Joystick();
  Joystick(const Joystick&) = delete;
  Joystick& operator=(const Joystick&) = delete;

  // ---- Events (any number of subscribers)
  JoystickEvent<std::int32_t> OnJoystickRelease;
  JoystickEvent<std::int32_t, float, float> OnJoystick;
  JoystickEvent<std::int32_t> OnJoystickTap;
  JoystickEvent<std::int32_t, float, float> OnJoystickSwipe;

  // ---- Set-up
  // Stores the id, the key groups and the rotation switch, and subscribes the two callbacks.
  // Initialising again replaces the callbacks an earlier Initialize subscribed (each release is
  // reported once, however often a script reconfigures the stick).
  void Initialize(std::int32_t joystickId, bool listenOnWasd, bool listenOnArrowKeys, MoveHandler onJoystick,
                  IdHandler onJoystickReleased, bool handleRotation);
  // Tap detection: a press no longer than `validDuration` seconds whose deflection stays within
  // `validRadius` is a tap. Replaces the tap callback an earlier call subscribed.
  void SetOrAddJoystickTap(float validDuration, float validRadius, IdHandler onJoystickTap);
  // Swipe detection: a release no later than `validDuration` seconds after the press reports the
  // last deflection. Replaces the swipe callback an earlier call subscribed.
  void SetOrAddJoystickSwipe(float validDuration, MoveHandler onJoystickSwipe);

  // ---- Properties
  bool HasKeyboardJoystickInput = false;  // a keyboard direction is currently fed in
  bool ListenOnWASD = false;
  bool ListenOnArrowKeys = false;
  std::int32_t JoystickId = 0;
  float HandleRange() const noexcept { return m_handleRange; }
  // Both store the absolute value.
  void SetHandleRange(float value) noexcept;
  float DeadZone() const noexcept { return m_deadZone; }
  void SetDeadZone(float value) noexcept;
  float Horizontal() const noexcept { return m_input.x; }
  float Vertical() const noexcept { return m_input.y; }
  Platform::Vector2 Direction() const noexcept { return m_input; }
  bool PointerHeld() const noexcept { return m_pointerHold; }

  // ---- Input
  // Sets the deflection, then lets HandleInput bound it (the HUD feeds keyboard directions).
  void SetJoystickInput(float x, float y);
  // At most `deadZone` long: none; longer than 1: the unit vector; otherwise as it is.
  virtual void HandleInput(float magnitude, Platform::Vector2 normalised, Platform::Vector2 radius);
  // Either axis beyond the dead zone.
  bool HasInput() const noexcept;
  void ClearInput() noexcept { m_input = {0.0f, 0.0f}; }

  // ---- Looks
  void SetShow(bool show);          // both images drawn or not
  void SetEnableRaycast(bool on);   // both images pointer targets or not
  // A radius above 0 sizes the base to 2 x radius square; anything else changes nothing.
  void SetBackgroundRadius(float radius);
  void SetBackgroundImage(Sprite sprite);
  void SetHandleImage(Sprite sprite);
  void SetBackgroundColor(float r, float g, float b, float a);
  void SetHandleColor(float r, float g, float b, float a);

  // ---- Pointer notifications (the stick's own node's, or passed on by its position controller)
  virtual void OnPointerDown(const Platform::Canvas::PointerEvent& event);
  void OnDrag(const Platform::Canvas::PointerEvent& event);
  virtual void OnPointerUp(const Platform::Canvas::PointerEvent& event);

  // Once per rendered frame: reports movement, taps, swipes and releases, and places the knob.
  void Update();

  Node* Base() const noexcept { return m_base.Get(); }
  Node* Handle() const noexcept { return m_handle.Get(); }

 private:
  Platform::Canvas::NodeHandle m_base, m_handle;
  bool m_inCanvas = false;
  float m_handleRange = 1.0f;
  float m_deadZone = 0.0f;
  Platform::Vector2 m_input{0.0f, 0.0f};
  bool m_pointerHold = false;
  float m_pointerDownTime = 0.0f;
  bool m_validTap = false;
  float m_joystickTapValidDuration = 0.0f;
  float m_joystickTapValidRadiusSqr = 0.0f;
  float m_joystickSwipeValidDuration = 0.0f;
  bool m_joystickHoldPrevious = false;
  bool m_handleRotation = false;
  // The subscriptions Initialize and the tap and swipe set-ups made, replaced on the next call.
  JoystickEvent<std::int32_t, float, float>::Id m_moveSubscription = 0, m_swipeSubscription = 0;
  JoystickEvent<std::int32_t>::Id m_releaseSubscription = 0, m_tapSubscription = 0;
};

// The touch area of a script joystick: its node's rectangle takes the presses of a dynamic stick
// and its image shows the area (for debugging); the stick is its child. Owns the stick.
class JoystickPositionController {
 public:
  using Node = Platform::Canvas::Node;

  // Over `area`; the stick is its child named "Joystick" (else its first child) with the knob
  // "Handle" below it (else the stick's first child). Throws std::invalid_argument when the area
  // has no child.
  explicit JoystickPositionController(Node& area);
  virtual ~JoystickPositionController();
  JoystickPositionController(const JoystickPositionController&) = delete;
  JoystickPositionController& operator=(const JoystickPositionController&) = delete;

  // Takes the script's options: the dynamic switch, the stick's id, key groups and rotation with
  // the two callbacks (replacing earlier ones), a dynamic stick's hiding, `always_show`, and the
  // area's colour. Placement, sprites and sizes are the HUD's (UiManager::SetOrCreateJoystick).
  void Initialize(const Scripting::JoystickOptions& options, Joystick::MoveHandler onJoystick,
                  Joystick::IdHandler onJoystickReleased);

  bool DynamicPosition() const noexcept { return m_dynamicPosition; }
  void SetDynamicPosition(bool dynamic) noexcept { m_dynamicPosition = dynamic; }
  bool Visible = false;  // a script wants the stick shown (set by the HUD)
  bool AlwaysShowJoystick() const noexcept { return m_alwaysShowJoystick; }

  Joystick& Stick() noexcept { return *m_joystick; }
  const Joystick& Stick() const noexcept { return *m_joystick; }
  Node* Area() const noexcept { return m_area.Get(); }

  // The controller's own switch (a disabled controller takes no keyboard input and its stick
  // does not update); switching clears the stick's deflection either way.
  bool Enabled() const noexcept { return m_enabled; }
  void SetEnabled(bool enabled) noexcept;
  // Shows or hides the whole joystick (its area node); clears the stick's deflection.
  void SetActive(bool active);

  virtual void OnPointerDown(const Platform::Canvas::PointerEvent& event);
  void OnDrag(const Platform::Canvas::PointerEvent& event);
  virtual void OnPointerUp(const Platform::Canvas::PointerEvent& event);

  // Once per rendered frame: the stick's update while the area is active and the controller
  // enabled.
  void Update();

 private:
  Platform::Canvas::NodeHandle m_area;
  std::unique_ptr<Joystick> m_joystick;
  bool m_alwaysShowJoystick = false;
  bool m_dynamicPosition = false;
  bool m_enabled = true;
};

// A HUD button whose press and release are joystick button `JoysticButtonIndex` going down and up.
class JoystickButton {
 public:
  using Node = Platform::Canvas::Node;
  using Handler = std::function<void(std::int32_t buttonId)>;

  JoystickButton(Node& node, std::int32_t index, Handler onDown, Handler onUp);
  ~JoystickButton();
  JoystickButton(const JoystickButton&) = delete;
  JoystickButton& operator=(const JoystickButton&) = delete;

  std::int32_t JoysticButtonIndex;
  Node* Button() const noexcept { return m_node.Get(); }

 private:
  Platform::Canvas::NodeHandle m_node;
  Handler m_onDown, m_onUp;
};

// A draggable rectangle: each drag moves it by the pointer's movement in screen pixels.
class DraggableItem {
 public:
  using Node = Platform::Canvas::Node;
  // `rectTrans` null: the node itself moves.
  explicit DraggableItem(Node& node, Node* rectTrans = nullptr);
  ~DraggableItem();
  DraggableItem(const DraggableItem&) = delete;
  DraggableItem& operator=(const DraggableItem&) = delete;

  Platform::Canvas::NodeHandle RectTrans;

 private:
  Platform::Canvas::NodeHandle m_node;
};

}  // namespace VORN::Engine::QVBridge

// A button's press and release as callbacks without arguments, each called only while the
// button itself is interactable and the callback is set. Attached to script-built buttons.
class PointerHandler {
 public:
  using Node = VORN::Platform::Canvas::Node;
  explicit PointerHandler(Node& node);
  ~PointerHandler();
  PointerHandler(const PointerHandler&) = delete;
  PointerHandler& operator=(const PointerHandler&) = delete;

  std::function<void()> OnButtonDownCallback;
  std::function<void()> OnButtonUpCallback;

 private:
  void Call(const std::function<void()>& callback) const;
  VORN::Platform::Canvas::NodeHandle m_button;
};
