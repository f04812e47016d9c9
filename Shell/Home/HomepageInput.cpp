/*
 * Turns dragging on the home page into camera movement over the ground plane. Once a frame the
 * input controller's Update reads touches and mouse, keeps the press state and delivers at most
 * one event to its listeners. The camera controller, registered in Start, just stores that event;
 * its LateUpdate, which has to run after Update, consumes it, moves the rig or glides it home, and
 * then clamps the view. The rig's movement in turn changes the camera through which the next
 * ground points are measured, so a drag delta projects both of its screen samples through the same
 * camera state.
 */
#include "Shell/Home/HomepageInput.h"

#include <cmath>

#include "platform/host/HostMath.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

namespace Host = Platform::Host;
using Platform::Vector2;
using Platform::Vector3;

namespace {

// The home page's drag threshold, in world units on the ground.
constexpr float DragThreshold = 0.5f;
constexpr float MouseAxisThreshold = 0.05f;

Vector2 Sub(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
Vector2 Add(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
Vector2 Scale(Vector2 a, float s) { return {a.x * s, a.y * s}; }
float Length(Vector2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
float Dot2(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
// A zero vector comes back as zero instead of being divided by its length of 0.
Vector2 Normalized2(Vector2 a) {
  const float length = Length(a);
  return length > 0.0f ? Scale(a, 1.0f / length) : Vector2{};
}

const Host::Plane Ground{{0.0f, 1.0f, 0.0f}, 0.0f};

// With no IsPointerOverUi callback set, a pointer counts as off the UI.
bool OverUi(const HomepageFrame& frame, std::int32_t pointerId) {
  return frame.IsPointerOverUi && frame.IsPointerOverUi(pointerId);
}

}  // namespace

// ---- Input controller ----

void HomepageInputController::RegisterInputListener(Listener listener) {
  // Target and method name identify a listener, since std::function values cannot be compared with
  // each other. A duplicate is refused and the earlier Call stays in use.
  for (const Listener& known : m_inputListeners) {
    if (known.Target == listener.Target && known.Method == listener.Method) {
      Platform::Log::Error("callback " + listener.Method + " has already been added as listener.");
      return;
    }
  }
  m_inputListeners.push_back(std::move(listener));
}

void HomepageInputController::DeregisterInputListener(Platform::SceneObjectId target, std::string_view method) {
  for (auto it = m_inputListeners.begin(); it != m_inputListeners.end(); ++it) {
    if (it->Target == target && it->Method == method) {
      m_inputListeners.erase(it);
      return;
    }
  }
  Platform::Log::Error("callback " + std::string(method) + " does not exist in listener list.");
}

HomepageInputController::TrackedTouch HomepageInputController::Tracked(const Host::InputState& input) const {
  for (int i = 0; i < input.TouchCount(); ++i) {
    if (input.GetTouch(i).FingerId == m_touchId) return {true, input.GetTouch(i)};
  }
  return {};  // an empty touch (finger 0 at the origin) stands in
}

Vector2 HomepageInputController::InputPosition(const Host::InputState& input) const {
  return input.TouchCount() > 0 ? Tracked(input).touch.Position : input.MousePosition();
}

// Where the ray through the input position meets the ground, taken at the meeting distance
// whether the ground lies in front of the camera or not.
Vector2 HomepageInputController::GroundPoint(const Host::InputState& input) const {
  return GroundPointAt(InputPosition(input));
}

Vector2 HomepageInputController::GroundPointAt(Vector2 screen) const {
  const Host::Ray ray = m_camera().ScreenPointToRay(screen);
  float enter = 0.0f;
  Ground.Raycast(ray, enter);
  const Vector3 hit = ray.GetPoint(enter);
  return {hit.x, hit.z};
}

// Follows the tracked touch whenever one is off the UI (also with no press in progress); true
// when it moved this frame past the drag threshold.
bool HomepageInputController::TouchMove(const HomepageFrame& frame) {
  const Host::InputState& input = *frame.Input;
  if (input.TouchCount() == 0 || OverUi(frame, m_touchId)) return false;
  const Vector2 world = GroundPoint(input);
  // Two distances can start a drag: from the press point, held in m_inputLastPositionWorld, and
  // from the previous sample, held in m_inputDownPositionWorld. The first catches slow drags:
  // samples 0.3 and 0.6 units from the press are just 0.3 apart, yet 0.6 passes the threshold of
  // 0.5. Once set, the flag stays until a release or a new press, so later small movements count
  // as well.
  if (!m_moveStarted) {
    m_moveStarted = Length(Sub(world, m_inputLastPositionWorld)) > DragThreshold ||
                    Length(Sub(m_inputDownPositionWorld, world)) > DragThreshold;
  }
  // The ground moved under the finger since the last sample, both points seen through the camera
  // as it stands now: the rig follows the finger, so a point kept from before the rig's move
  // would halve the drag and make it stutter.
  m_deltaPosWorld = Sub(world, GroundPointAt(m_lastSampleScreen));
  m_inputDownPositionWorld = world;
  // Stored after the delta is taken, because the delta is measured from the previous value;
  // storing it first would make each delta zero.
  m_lastSampleScreen = InputPosition(input);
  return Tracked(input).touch.Phase == Host::TouchPhase::Moved && m_moveStarted;
}

void HomepageInputController::Update(const HomepageFrame& frame) {
  if (!frame.HasEventSystem || frame.Input == nullptr) return;
  const Host::InputState& input = *frame.Input;
  InputEvent event;

  bool press = false;
  // A press is looked for only while none is in progress, so a second finger cannot restart a
  // drag. The mouse button is tried when no touch began one this frame.
  if (!m_inputBegan) {
    if (input.TouchCount() > 0 && !OverUi(frame, m_touchId)) {
      m_touchId = input.GetTouch(0).FingerId;
      press = input.GetTouch(0).Phase == Host::TouchPhase::Began;
    }
    if (!press) press = !OverUi(frame, frame.MousePointerId) && input.GetMouseButtonDown(0);
  }
  if (press) {
    m_inputBegan = true;
    // Both ground samples and the screen sample start at the press, so the first delta counts from
    // here and not from where an earlier drag ended.
    m_inputDownPositionWorld = m_inputLastPositionWorld = GroundPoint(input);
    m_lastSampleScreen = InputPosition(input);
    m_moveStarted = false;
    event = {InputEvent::Phase::Down, InputPosition(input), {}, 0};
  } else {
    bool moved = TouchMove(frame);
    if (!moved) {
      // One axis is enough: mouse axes of (0.02, -0.06) count as movement through y, while (0.04,
      // 0.04) do not.
      moved = !OverUi(frame, frame.MousePointerId) &&
              (std::fabs(frame.MouseAxes.x) > MouseAxisThreshold || std::fabs(frame.MouseAxes.y) > MouseAxisThreshold);
      // A mouse drag moves the ground under the pointer as a finger does.
      if (moved && m_inputBegan && input.TouchCount() == 0) {
        const Vector2 world = GroundPoint(input);
        m_deltaPosWorld = Sub(world, GroundPointAt(m_lastSampleScreen));
        m_inputDownPositionWorld = world;
        m_lastSampleScreen = InputPosition(input);
      }
    }
    if (moved && m_inputBegan) {
      event = {InputEvent::Phase::Move, InputPosition(input), m_deltaPosWorld, 0};
    } else {
      const TrackedTouch tracked = Tracked(input);
      // Reached only when no Move is sent, so a frame with both movement and a button release
      // reports the Move. The third test then ends the press in a later frame, once there are no
      // touches and AnyKey() is false. The first two tests do not require a press in progress, so
      // listeners must accept an Up without a Down.
      const bool released = (!OverUi(frame, m_touchId) && tracked.present && tracked.touch.Phase == Host::TouchPhase::Ended) ||
                            (!OverUi(frame, frame.MousePointerId) && input.GetMouseButtonUp(0)) ||
                            (m_inputBegan && input.TouchCount() == 0 && !input.AnyKey());
      if (released) {
        m_inputBegan = false;
        m_moveStarted = false;
        event = {InputEvent::Phase::Up, InputPosition(input), {}, 0};
      }
    }
  }
  if (event.InputPhase == InputEvent::Phase::None) return;
  // Mouse events carry this id too: it is the finger last adopted by a touch, or 0 before there
  // was one.
  event.FingerId = m_touchId;
  Deliver(event);
}

void HomepageInputController::Deliver(InputEvent event) {
  std::erase_if(m_inputListeners, [this](const Listener& listener) { return !World().IsAlive(listener.Target); });
  // A listener may register or deregister others while it runs: deliver to a copy.
  const std::vector<Listener> listeners = m_inputListeners;
  for (const Listener& listener : listeners) {
    // Checked again because a listener called earlier in this loop may have destroyed this target.
    if (World().IsAlive(listener.Target) && listener.Call) listener.Call(event);
  }
}

// ---- Camera controller ----

HomepageCameraController::Line::Line(Vector2 a, Vector2 b, Vector2 inward) : A(a), B(b), InsideNormal(Normalized2(inward)) {}

// The distance is positive when the point lies outside, measured along the unit normal, and the
// line is treated as endless: B plays no part. For Left, the origin gives about 0.99, so it is
// outside and is clamped to about (0.68, 0.71) in x and z.
bool HomepageCameraController::Line::InsideLine(Vector3 point, Vector3& clamped) const {
  const Vector2 p{point.x, point.z};
  const float distance = Dot2(InsideNormal, Sub(A, p));
  if (distance <= 0.0f) {
    clamped = point;
    return true;
  }
  const Vector2 foot = Add(p, Scale(InsideNormal, distance));
  clamped = {foot.x, 0.0f, foot.y};
  return false;
}

// In each of the four lines the third vector is perpendicular to A-to-B. Change it together with
// the endpoints, or clamped points will no longer land on the drawn side.
const HomepageCameraController::Line HomepageCameraController::Bounds::Left{{-7.2f, 8.3f}, {8.9f, -7.2f}, {15.5f, 16.1f}};
const HomepageCameraController::Line HomepageCameraController::Bounds::Right{{20.5f, 35.4f}, {36.6f, 19.8f}, {-15.6f, -16.1f}};
const HomepageCameraController::Line HomepageCameraController::Bounds::Top{{-7.7f, 16.0f}, {10.1f, 34.4f}, {18.4f, -17.8f}};
const HomepageCameraController::Line HomepageCameraController::Bounds::Bottom{{15.0f, -5.9f}, {32.8f, 12.5f}, {-18.4f, 17.8f}};

// A point outside two sides is clamped to the first one only, so outPoint may still lie outside
// the other.
bool HomepageCameraController::Bounds::Inside(Vector3 point, Vector3& outPoint) {
  for (const Line* line : {&Left, &Right, &Top, &Bottom}) {
    if (!line->InsideLine(point, outPoint)) return false;
  }
  outPoint = point;
  return true;
}

void HomepageCameraController::Bounds::Draw(const std::function<void(Vector3, Vector3, Platform::Vector4)>& line) {
  const Platform::Vector4 red{1.0f, 0.0f, 0.0f, 1.0f};
  const Platform::Vector4 yellow{1.0f, 1.0f, 0.0f, 1.0f};
  for (const Line* side : {&Left, &Right, &Top, &Bottom}) {
    line({side->A.x, 0.0f, side->A.y}, {side->B.x, 0.0f, side->B.y}, red);
    const Vector2 middle = Scale(Add(side->A, side->B), 0.5f);
    const Vector2 tip = Add(middle, side->InsideNormal);
    line({middle.x, 0.0f, middle.y}, {tip.x, 0.0f, tip.y}, yellow);
  }
}

// The starting position is both the end of the glide and the reference for CurrentCamera, so it
// must be taken before anything moves the rig.
void HomepageCameraController::Awake() { m_center = RigPosition(); }

void HomepageCameraController::Start() {
  auto* input = World().FindComponent<HomepageInputController>();
  if (input == nullptr) {
    Platform::Log::Error("Cannot find input controller.");
    return;
  }
  m_inputObject = input->Object();
  input->RegisterInputListener({Object(), "OnInputEvent", [this](const InputEvent& event) { OnInputEvent(event); }});
}

// The input controller may be gone before this one, so both its object and its component are
// checked before deregistering.
void HomepageCameraController::OnDestroy() {
  if (!World().IsAlive(m_inputObject)) return;
  if (auto* input = World().GetComponent<HomepageInputController>(m_inputObject); !Platform::IsDestroyed(input)) {
    input->DeregisterInputListener(Object(), "OnInputEvent");
  }
}

Vector3 HomepageCameraController::RigPosition() const { return World().Graph().WorldPosition(Object()); }

void HomepageCameraController::MoveRig(Vector3 by) {
  const Vector3 at = RigPosition();
  World().Graph().SetWorldPosition(Object(), {at.x + by.x, at.y + by.y, at.z + by.z});
}

// Shifts the stored camera by the rig's offset from its start: a rig moved by (3, 0, -2) moves the
// camera by the same amount, with its other settings unchanged.
Host::Camera HomepageCameraController::CurrentCamera() const {
  Host::Camera camera = m_camera;
  const Vector3 at = RigPosition();
  camera.Position = {camera.Position.x + at.x - m_center.x, camera.Position.y + at.y - m_center.y,
                     camera.Position.z + at.z - m_center.z};
  return camera;
}

void HomepageCameraController::LateUpdate(const HomepageFrame& frame) {
  if (!frame.HasEventSystem) return;
  switch (m_inputEvent.InputPhase) {
    case InputEvent::Phase::Move:
      // The rig moves against the drag so that the ground stays under the finger: a delta of (2,
      // 1) moves it by (-2, 0, -1).
      MoveRig({-m_inputEvent.DeltaPositionWorld.x, 0.0f, -m_inputEvent.DeltaPositionWorld.y});
      break;
    case InputEvent::Phase::Up: {
      const Vector3 at = RigPosition();
      m_resetStartPos = {at.x, at.z};
      m_resetEndPos = {m_center.x, m_center.z};
      m_resetDuration = ResetDuration;
      m_resetTimer = 0.0f;
      m_resetPosition = true;
      break;
    }
    case InputEvent::Phase::Down:
      m_resetPosition = false;
      break;
    case InputEvent::Phase::None:
      break;
  }
  // Each event is used once; a Move left here would push the rig again every frame.
  m_inputEvent.InputPhase = InputEvent::Phase::None;

  if (m_resetPosition) {
    if (m_resetTimer <= m_resetDuration) {
      const float t = m_resetTimer;
      const float d = m_resetDuration;
      // With d at 0.8 seconds, t = 0 gives 0, t = 0.4 gives 1 - 0.25 = 0.75 and t = 0.8 gives 1,
      // so half the time covers three quarters of the way.
      const float along = 2.0f * t / d - (t * t) / (d * d);  // eases out to rest at the end
      const Vector2 q = Add(m_resetStartPos, Scale(Sub(m_resetEndPos, m_resetStartPos), along));
      World().Graph().SetWorldPosition(Object(), {q.x, 0.0f, q.y});
      m_resetTimer += frame.DeltaTime;
    }
    if (m_resetTimer > m_resetDuration) m_resetPosition = false;
  }
  ClampView();
}

// Keeps the ground seen in the screen's corners inside the four lines.
void HomepageCameraController::ClampView() {
  // Runs after the drag or glide so that it corrects the final position of the frame. If either
  // corner ray reports no ground hit, the rig stays where it is.
  const Host::Camera camera = CurrentCamera();
  float topRightAt = 0.0f;
  float bottomLeftAt = 0.0f;
  const Host::Ray topRightRay = camera.ScreenPointToRay({static_cast<float>(camera.PixelWidth), static_cast<float>(camera.PixelHeight)});
  const Host::Ray bottomLeftRay = camera.ScreenPointToRay({0.0f, 0.0f});
  if (!Ground.Raycast(topRightRay, topRightAt) || !Ground.Raycast(bottomLeftRay, bottomLeftAt)) return;
  const Vector3 topRight = topRightRay.GetPoint(topRightAt);
  const Vector3 bottomLeft = bottomLeftRay.GetPoint(bottomLeftAt);
  const std::pair<const Line*, Vector3> tests[] = {
      {&Bounds::Left, bottomLeft}, {&Bounds::Right, topRight}, {&Bounds::Top, topRight}, {&Bounds::Bottom, bottomLeft}};
  // Moving the rig shifts a corner's ground point by the same amount, so the clamp offset can be
  // applied directly. The points are not measured again between tests; adjoining sides are nearly
  // perpendicular, so correcting one hardly changes the distance to the other.
  for (const auto& [line, point] : tests) {
    Vector3 clamped;
    if (!line->InsideLine(point, clamped)) MoveRig({clamped.x - point.x, 0.0f, clamped.z - point.z});
  }
}

}  // namespace VORN::BrackMoor
