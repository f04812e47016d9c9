/*
 * Turns pointer events on canvas nodes into stick, button and drag input. Each piece puts handlers
 * that capture its own address on a node and takes them off in its destructor, so it must stay at
 * that address in between. For a stick, pointer events only record the deflection and the hold;
 * Update, run per frame, compares the hold with the previous frame's and raises the tap, move,
 * swipe and release events. The position controller owns a stick, gates its Update and, in dynamic
 * mode, moves it under the press before forwarding the event. Nodes are kept as handles and looked
 * up again at use.
 */
#include "Engine/Host/Input/OnScreenJoystick.h"

#include <cmath>
#include <stdexcept>

#include "platform/device/Device.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

namespace Canvas = Platform::Canvas;
using Platform::Vector2;

namespace {

float Now() { return Platform::Device::RealtimeSinceStartup(); }

Canvas::Node* Get(const Canvas::NodeHandle& handle) { return handle.Get(); }

bool UnderCanvasRoot(const Canvas::Node& node) {
  // Climbs to the topmost ancestor. In a detached subtree that is some node other than the
  // canvas's root, so the answer is false.
  const Canvas::Node* top = &node;
  while (top->Parent() != nullptr) top = top->Parent();
  return top == &node.OwnerCanvas().Root();
}

// Clears the pointer handlers a piece put on a node that is still there.
void DropHandlers(const Canvas::NodeHandle& handle) {
  // This resets whatever handlers the node holds at that moment, so a node can serve only one
  // piece at a time.
  if (Canvas::Node* node = handle.Get()) node->Handlers.reset();
}

// Adds an image when the node has none, so callers can set image properties without a check. Even
// hiding a stick through SetShow therefore creates the images it disables.
Canvas::Image& ImageOf(Canvas::Node& node) {
  if (!node.ImageComponent) node.ImageComponent.emplace();
  return *node.ImageComponent;
}

constexpr float kRadiansToDegrees = 57.29578f;

}  // namespace

// ---- Joystick ----

Joystick::Joystick(Node& base, Node* handle) : m_base(base.Handle()) {
  if (handle == nullptr && base.ChildCount() > 0) handle = &base.Child(0);
  if (handle != nullptr) m_handle = handle->Handle();
  m_handleRange = std::fabs(m_handleRange);
  m_deadZone = std::fabs(m_deadZone);
  // Settled at construction: OnDrag ignores the pointer when this is false, so the node must
  // already hang under its canvas's root here.
  m_inCanvas = UnderCanvasRoot(base);
  if (!m_inCanvas) Platform::Log::Error("The Joystick is not placed inside a canvas");
  // The base turns about its centre; the knob sits at the base's centre.
  base.Transform.Pivot = {0.5f, 0.5f};
  if (Node* knob = Get(m_handle)) {
    knob->Transform.AnchorMin = knob->Transform.AnchorMax = knob->Transform.Pivot = {0.5f, 0.5f};
    knob->Transform.AnchoredPosition = {0.0f, 0.0f};
    ImageOf(*knob);
  }
  ImageOf(base);
  Canvas::PointerHandlers handlers;
  handlers.Down = [this](const Canvas::PointerEvent& event) { OnPointerDown(event); };
  handlers.Drag = [this](const Canvas::PointerEvent& event) { OnDrag(event); };
  handlers.Up = [this](const Canvas::PointerEvent& event) { OnPointerUp(event); };
  base.Handlers = std::move(handlers);
}

Joystick::~Joystick() { DropHandlers(m_base); }

void Joystick::Initialize(std::int32_t joystickId, bool listenOnWasd, bool listenOnArrowKeys, MoveHandler onJoystick,
                          IdHandler onJoystickReleased, bool handleRotation) {
  JoystickId = joystickId;
  ListenOnWASD = listenOnWasd;
  ListenOnArrowKeys = listenOnArrowKeys;
  m_handleRotation = handleRotation;
  // The earlier subscriptions go first, so a second Initialize replaces the handlers; without this
  // each movement would be reported twice.
  OnJoystick.Remove(m_moveSubscription);
  OnJoystickRelease.Remove(m_releaseSubscription);
  m_moveSubscription = OnJoystick.Add(std::move(onJoystick));
  m_releaseSubscription = OnJoystickRelease.Add(std::move(onJoystickReleased));
  if (Node* base = Get(m_base)) ImageOf(*base);
  if (Node* knob = Get(m_handle)) ImageOf(*knob);
}

void Joystick::SetOrAddJoystickTap(float validDuration, float validRadius, IdHandler onJoystickTap) {
  OnJoystickTap.Remove(m_tapSubscription);
  m_tapSubscription = OnJoystickTap.Add(std::move(onJoystickTap));
  m_joystickTapValidDuration = validDuration;
  // The radius is in deflection units, where 1 is the edge of the base, and is stored squared so
  // that Update needs no square root. A radius of 0.2 is kept as 0.04.
  m_joystickTapValidRadiusSqr = validRadius * validRadius;
}

void Joystick::SetOrAddJoystickSwipe(float validDuration, MoveHandler onJoystickSwipe) {
  OnJoystickSwipe.Remove(m_swipeSubscription);
  m_swipeSubscription = OnJoystickSwipe.Add(std::move(onJoystickSwipe));
  m_joystickSwipeValidDuration = validDuration;
}

void Joystick::SetHandleRange(float value) noexcept { m_handleRange = std::fabs(value); }
// Kept non-negative because a centred stick must count as idle: with -0.1, the test 0 > -0.1 in
// HasInput would report input at rest.
void Joystick::SetDeadZone(float value) noexcept { m_deadZone = std::fabs(value); }

// Stores the raw deflection, then lets HandleInput apply the dead zone and the limit. A zero
// vector gets a zero direction, which avoids dividing by zero.
void Joystick::SetJoystickInput(float x, float y) {
  m_input = {x, y};
  const float magnitude = std::sqrt(x * x + y * y);
  const Vector2 normalised = magnitude > 0.0f ? Vector2{x / magnitude, y / magnitude} : Vector2{0.0f, 0.0f};
  Vector2 radius{0.0f, 0.0f};
  if (const Node* base = Get(m_base)) radius = {base->Transform.SizeDelta.x / 2.0f, base->Transform.SizeDelta.y / 2.0f};
  HandleInput(magnitude, normalised, radius);
}

// Limits the deflection to the unit circle and swallows the dead zone, its edge included. An input
// of (3, 4) has magnitude 5 and becomes (0.6, 0.8); values between the dead zone and 1 stay as
// they are, without rescaling.
void Joystick::HandleInput(float magnitude, Vector2 normalised, Vector2 /*radius*/) {
  if (magnitude <= m_deadZone) {
    m_input = {0.0f, 0.0f};
  } else if (magnitude > 1.0f) {
    m_input = normalised;
  }
}

// Tests each axis on its own, unlike the magnitude test in HandleInput. With a dead zone of 0.5,
// (0.4, 0.4) passes HandleInput at about 0.57 but does not count as input here.
bool Joystick::HasInput() const noexcept { return std::fabs(m_input.x) > m_deadZone || std::fabs(m_input.y) > m_deadZone; }

void Joystick::SetShow(bool show) {
  if (Node* base = Get(m_base)) ImageOf(*base).Enabled = show;
  if (Node* knob = Get(m_handle)) ImageOf(*knob).Enabled = show;
}

void Joystick::SetEnableRaycast(bool on) {
  if (Node* base = Get(m_base)) ImageOf(*base).RaycastTarget = on;
  if (Node* knob = Get(m_handle)) ImageOf(*knob).RaycastTarget = on;
}

void Joystick::SetBackgroundRadius(float radius) {
  // Written as a negation so that NaN is rejected along with zero and negative radii.
  if (!(radius > 0.0f)) return;
  if (Node* base = Get(m_base)) base->Transform.SizeDelta = {2.0f * radius, 2.0f * radius};
}

void Joystick::SetBackgroundImage(Sprite sprite) {
  if (Node* base = Get(m_base)) ImageOf(*base).Sprite = std::move(sprite);
}
void Joystick::SetHandleImage(Sprite sprite) {
  if (Node* knob = Get(m_handle)) ImageOf(*knob).Sprite = std::move(sprite);
}
void Joystick::SetBackgroundColor(float r, float g, float b, float a) {
  if (Node* base = Get(m_base)) ImageOf(*base).Color = {r, g, b, a};
}
void Joystick::SetHandleColor(float r, float g, float b, float a) {
  if (Node* knob = Get(m_handle)) ImageOf(*knob).Color = {r, g, b, a};
}

// The press itself already sets a deflection through OnDrag, so pressing off-centre moves the
// stick without a drag. A tap becomes possible only if someone listens for it; otherwise Update
// reports movement without the tap delay.
void Joystick::OnPointerDown(const Canvas::PointerEvent& event) {
  m_pointerDownTime = Now();
  OnDrag(event);
  if (!OnJoystickTap.Empty()) m_validTap = true;
  m_pointerHold = true;
}

void Joystick::OnDrag(const Canvas::PointerEvent& event) {
  const Node* base = Get(m_base);
  if (base == nullptr || !m_inCanvas) return;
  const Vector2 centre = base->WorldPosition();
  const Vector2 size = base->Transform.SizeDelta;
  // The base's size is in canvas units and the pointer is in screen units, so the half size is
  // scaled first. A base 200 wide at scale 2 has a half width of 200, and a pointer 100 to the
  // right of the centre gives x = 0.5.
  const float scale = base->OwnerCanvas().ScaleFactor();
  const float halfX = size.x / 2.0f * scale;
  const float halfY = size.y / 2.0f * scale;
  if (!(halfX > 0.0f) || !(halfY > 0.0f)) return;  // a base of no size has no deflection
  SetJoystickInput((event.Position.x - centre.x) / halfX, (event.Position.y - centre.y) / halfY);
}

void Joystick::OnPointerUp(const Canvas::PointerEvent& /*event*/) { m_pointerHold = false; }

// The first branch runs while the stick is held and also while it rests; the other runs on the one
// update where a hold has just ended. That release update zeroes the input but leaves the knob
// alone, and the next update, now at rest, draws it back to the centre.
void Joystick::Update() {
  const bool held = m_pointerHold || HasKeyboardJoystickInput;
  if (held || !m_joystickHoldPrevious) {
    if (m_validTap) {
      // No movement is reported while the press can still be a tap.
      if (Now() - m_pointerDownTime <= m_joystickTapValidDuration) {
        // Leaving the tap radius once ends the tap for this press, even if the pointer returns,
        // since only OnPointerDown sets the flag again. While the tap stands, the early return
        // also keeps the knob still, so the hold state must be saved before it.
        m_validTap = m_input.x * m_input.x + m_input.y * m_input.y <= m_joystickTapValidRadiusSqr;
        if (m_validTap) {
          m_joystickHoldPrevious = held;
          return;
        }
      } else {
        m_validTap = false;
      }
    }
    if (std::fabs(m_input.x) > m_deadZone || std::fabs(m_input.y) > m_deadZone) {
      if (m_handleRotation) {
        // The angle is counted from the positive x axis: (1, 0) gives 0 degrees and (0, 1) gives
        // 90.
        if (Node* knob = Get(m_handle)) knob->Transform.Rotation = std::atan2(m_input.y, m_input.x) * kRadiansToDegrees;
      }
      OnJoystick.Raise(JoystickId, m_input.x, m_input.y);
    }
    if (Node* knob = Get(m_handle)) {
      const Node* base = Get(m_base);
      const Vector2 size = base != nullptr ? base->Transform.SizeDelta : Vector2{0.0f, 0.0f};
      // With a handle range of 1, a base 200 wide and x = 0.5, the knob sits 50 units right of the
      // centre.
      knob->Transform.AnchoredPosition = {m_handleRange * size.x / 2.0f * m_input.x, m_handleRange * size.y / 2.0f * m_input.y};
    }
  } else {
    // A press still counted as a tap is never also a swipe. The release event follows in either
    // case, and the input is cleared last because the swipe reports the final deflection.
    if (m_validTap) {
      OnJoystickTap.Raise(JoystickId);
      m_validTap = false;
    } else if (!OnJoystickSwipe.Empty() && Now() - m_pointerDownTime <= m_joystickSwipeValidDuration) {
      OnJoystickSwipe.Raise(JoystickId, m_input.x, m_input.y);
    }
    OnJoystickRelease.Raise(JoystickId);
    m_input = {0.0f, 0.0f};
  }
  m_joystickHoldPrevious = held;
}

// ---- JoystickPositionController ----

JoystickPositionController::JoystickPositionController(Node& area) : m_area(area.Handle()) {
  if (area.ChildCount() == 0) throw std::invalid_argument("a joystick's area \"" + area.Name() + "\" has no stick");
  // A child named "Joystick" is preferred and the first child is the fallback, which is why an
  // area without children is refused above.
  Node* stick = area.Find("Joystick");
  if (stick == nullptr) stick = &area.Child(0);
  Node* handle = stick->Find("Handle");
  m_joystick = std::make_unique<Joystick>(*stick, handle);
  ImageOf(area);
  Canvas::PointerHandlers handlers;
  handlers.Down = [this](const Canvas::PointerEvent& event) { OnPointerDown(event); };
  handlers.Drag = [this](const Canvas::PointerEvent& event) { OnDrag(event); };
  handlers.Up = [this](const Canvas::PointerEvent& event) { OnPointerUp(event); };
  area.Handlers = std::move(handlers);
}

// The area's handlers use the owned stick, so they are dropped here, before the members are
// destroyed.
JoystickPositionController::~JoystickPositionController() { DropHandlers(m_area); }

void JoystickPositionController::Initialize(const Scripting::JoystickOptions& options, Joystick::MoveHandler onJoystick,
                                            Joystick::IdHandler onJoystickReleased) {
  m_dynamicPosition = options.dynamic_position;
  m_joystick->Initialize(options.joystick_id, !options.disable_wasd, !options.disable_arrow_keys, std::move(onJoystick),
                         std::move(onJoystickReleased), options.handle_rotation);
  if (m_dynamicPosition) {
    if (Node* base = m_joystick->Base()) base->Transform.AnchorMin = base->Transform.AnchorMax = {0.0f, 0.0f};
    // Hidden and out of raycasts, the stick leaves the press to the area, whose handler then
    // places it.
    m_joystick->SetShow(false);
    m_joystick->SetEnableRaycast(false);
  }
  m_alwaysShowJoystick = options.always_show;
  if (Node* area = m_area.Get()) {
    const Scripting::ColorRGBA& color = options.active_area_offset.debug_draw_color;
    Canvas::Image& image = ImageOf(*area);
    image.Color = {color.r, color.g, color.b, color.a};
    // In dynamic mode the area's image is on whatever its colour; otherwise only a non-zero colour
    // turns it on.
    image.Enabled = m_dynamicPosition || !color.IsZero();
  }
}

void JoystickPositionController::SetEnabled(bool enabled) noexcept {
  m_enabled = enabled;
  // Cleared on enabling as well as disabling, so no deflection from before the switch is reported
  // afterwards.
  m_joystick->ClearInput();
}

void JoystickPositionController::SetActive(bool active) {
  if (Node* area = m_area.Get()) area->SetActive(active);
  m_joystick->ClearInput();
}

// With a fixed stick the area's handlers do nothing, and the stick's own handlers take the
// pointer. In dynamic mode the stick must be moved before the press is forwarded, because the
// deflection is measured from its centre: placed under the pointer, it starts near zero and the
// press can still be a tap.
void JoystickPositionController::OnPointerDown(const Canvas::PointerEvent& event) {
  if (!m_dynamicPosition) return;
  Node* area = m_area.Get();
  Node* base = m_joystick->Base();
  if (area == nullptr || base == nullptr) return;
  m_joystick->SetShow(true);
  m_joystick->SetEnableRaycast(true);
  // The pressed point in the area's local coordinates is where the stick's centre goes,
  // whatever its anchors.
  Vector2 local;
  if (Canvas::ScreenPointToLocalPointInRectangle(*area, event.Position, local)) base->SetLocalPosition(local);
  m_joystick->OnPointerDown(event);
}

void JoystickPositionController::OnDrag(const Canvas::PointerEvent& event) {
  if (m_dynamicPosition) m_joystick->OnDrag(event);
}

void JoystickPositionController::OnPointerUp(const Canvas::PointerEvent& event) {
  if (!m_dynamicPosition) return;
  m_joystick->OnPointerUp(event);
  if (!m_alwaysShowJoystick) m_joystick->SetShow(false);
  m_joystick->SetEnableRaycast(false);
}

void JoystickPositionController::Update() {
  const Node* area = m_area.Get();
  // While this gate is closed the stick raises no events at all, release included.
  if (area == nullptr || !m_enabled || !area->ActiveInHierarchy()) return;
  m_joystick->Update();
}

// ---- JoystickButton ----

JoystickButton::JoystickButton(Node& node, std::int32_t index, Handler onDown, Handler onUp)
    : JoysticButtonIndex(index), m_node(node.Handle()), m_onDown(std::move(onDown)), m_onUp(std::move(onUp)) {
  Canvas::PointerHandlers handlers;
  handlers.Down = [this](const Canvas::PointerEvent&) {
    // The index is read when the event arrives, so a later change to the member takes effect.
    if (m_onDown) m_onDown(JoysticButtonIndex);
  };
  handlers.Up = [this](const Canvas::PointerEvent&) {
    if (m_onUp) m_onUp(JoysticButtonIndex);
  };
  node.Handlers = std::move(handlers);
}

JoystickButton::~JoystickButton() { DropHandlers(m_node); }

// ---- DraggableItem ----

DraggableItem::DraggableItem(Node& node, Node* rectTrans) : m_node(node.Handle()) {
  // The node that receives the drag and the one that moves may differ, so a title bar can drag its
  // whole window. The handler looks the moved node up on each event and adds the pointer's step:
  // (10, 20) with a delta of (3, -2) becomes (13, 18).
  RectTrans = (rectTrans != nullptr ? *rectTrans : node).Handle();
  Canvas::PointerHandlers handlers;
  handlers.Drag = [this](const Canvas::PointerEvent& event) {
    if (Node* moved = RectTrans.Get()) {
      const Vector2 at = moved->WorldPosition();
      moved->SetWorldPosition({at.x + event.Delta.x, at.y + event.Delta.y});
    }
  };
  node.Handlers = std::move(handlers);
}

DraggableItem::~DraggableItem() { DropHandlers(m_node); }

}  // namespace VORN::Engine::QVBridge

// ---- PointerHandler ----

PointerHandler::PointerHandler(Node& node) : m_button(node.Handle()) {
  VORN::Platform::Canvas::PointerHandlers handlers;
  handlers.Down = [this](const VORN::Platform::Canvas::PointerEvent&) { Call(OnButtonDownCallback); };
  handlers.Up = [this](const VORN::Platform::Canvas::PointerEvent&) { Call(OnButtonUpCallback); };
  node.Handlers = std::move(handlers);
}

PointerHandler::~PointerHandler() {
  if (Node* node = m_button.Get()) node->Handlers.reset();
}

// Button state is checked at each event, so a button made non-interactable between press and
// release gets no up callback. The callbacks are members passed by reference, so they may be set
// after construction; an empty one is skipped.
void PointerHandler::Call(const std::function<void()>& callback) const {
  const Node* node = m_button.Get();
  if (node == nullptr || !node->ButtonComponent || !node->ButtonComponent->Interactable || !callback) return;
  callback();
}
