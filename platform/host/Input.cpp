/*
 * Folds device events into the state that one rendered frame reads. BeginFrame has to run before
 * the frame's events reach Apply, since it clears the press and release flags that Apply sets.
 * Touches stay packed at the front of a fixed array, while keys and mouse buttons share three bit
 * sets: held, pressed and released.
 */
#include "platform/host/Input.h"

#include "platform/host/HostMath.h"

namespace VORN::Platform::Host {

void InputState::BeginFrame() {
  // Compacts in place: kept never passes i, so no slot is overwritten before it is read, and the
  // touches keep their order.
  int kept = 0;
  for (int i = 0; i < m_touchCount; ++i) {
    Slot slot = m_touches[static_cast<std::size_t>(i)];
    const TouchPhase phase = slot.touch.Phase;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) continue;
    slot.touch.DeltaPosition = {};
    // A lift held back by Apply takes effect here, and the next BeginFrame then drops the slot.
    if (slot.cancelPending) {
      slot.touch.Phase = TouchPhase::Canceled;
    } else if (slot.endPending) {
      slot.touch.Phase = TouchPhase::Ended;
    } else {
      slot.touch.Phase = TouchPhase::Stationary;
    }
    slot.endPending = slot.cancelPending = false;
    m_touches[static_cast<std::size_t>(kept++)] = slot;
  }
  m_touchCount = kept;
  m_pressed.reset();
  m_released.reset();
  m_scroll = {};
  m_focusChanged = false;
}

InputState::Slot* InputState::FindTouch(std::int32_t fingerId) {
  for (int i = 0; i < m_touchCount; ++i) {
    Slot& slot = m_touches[static_cast<std::size_t>(i)];
    const TouchPhase phase = slot.touch.Phase;
    // A finger that has lifted still occupies its slot but is no longer found, so the same id
    // landing again within the frame starts a new touch.
    if (slot.touch.FingerId == fingerId && phase != TouchPhase::Ended && phase != TouchPhase::Canceled &&
        !slot.endPending && !slot.cancelPending) {
      return &slot;
    }
  }
  return nullptr;
}

void InputState::Press(std::int32_t key) {
  if (key <= 0 || key >= KeyCodeLimit || !IsKeyCode(key)) return;
  const auto index = static_cast<std::size_t>(key);
  // A repeated key-down while the key is held is no new press. A key pressed and let go within one
  // frame ends up in both m_pressed and m_released, but not in m_held.
  if (!m_held.test(index)) m_pressed.set(index);
  m_held.set(index);
}

void InputState::Release(std::int32_t key) {
  if (key <= 0 || key >= KeyCodeLimit || !IsKeyCode(key)) return;
  const auto index = static_cast<std::size_t>(key);
  if (m_held.test(index)) m_released.set(index);
  m_held.reset(index);
}

void InputState::Apply(const InputEvent& event, int screenHeight) {
  // With a height of 720, a Y of 0 becomes 719 and a Y of 719 becomes 0.
  const Vector2 position{event.X, static_cast<float>(screenHeight - 1) - event.Y};
  switch (event.Type) {
    case InputEventType::FingerDown: {
      if (Slot* slot = FindTouch(event.Id)) {  // a second down for a finger that is down: a move
        slot->touch.DeltaPosition = slot->touch.DeltaPosition + (position - slot->touch.Position);
        slot->touch.Position = position;
        if (slot->touch.Phase != TouchPhase::Began) slot->touch.Phase = TouchPhase::Moved;
        break;
      }
      if (m_touchCount >= MaxTouches) break;
      Slot& slot = m_touches[static_cast<std::size_t>(m_touchCount++)];
      slot = Slot{};
      slot.touch = Touch{event.Id, position, {}, TouchPhase::Began};
      break;
    }
    case InputEventType::FingerMove: {
      Slot* slot = FindTouch(event.Id);
      if (!slot) break;
      // Deltas add up over the frame: moves from x 10 to 14 and then to 20 give 4 + 6 = 10.
      slot->touch.DeltaPosition = slot->touch.DeltaPosition + (position - slot->touch.Position);
      slot->touch.Position = position;
      // Began outlasts later moves in the same frame, so readers still see the touch start.
      if (slot->touch.Phase != TouchPhase::Began) slot->touch.Phase = TouchPhase::Moved;
      break;
    }
    case InputEventType::FingerUp:
    case InputEventType::FingerCancel: {
      Slot* slot = FindTouch(event.Id);
      if (!slot) break;
      const bool cancel = event.Type == InputEventType::FingerCancel;
      slot->touch.DeltaPosition = slot->touch.DeltaPosition + (position - slot->touch.Position);
      slot->touch.Position = position;
      // Overwriting Began here would hide the start of the touch, so only a flag is set and
      // BeginFrame changes the phase.
      if (slot->touch.Phase == TouchPhase::Began) {
        (cancel ? slot->cancelPending : slot->endPending) = true;
      } else {
        slot->touch.Phase = cancel ? TouchPhase::Canceled : TouchPhase::Ended;
      }
      break;
    }
    case InputEventType::MouseMove:
      m_mousePosition = position;
      break;
    case InputEventType::MouseDown:
    case InputEventType::MouseUp:
      if (!ValidButton(event.Id)) break;
      m_mousePosition = position;
      if (event.Type == InputEventType::MouseDown) {
        Press(static_cast<std::int32_t>(MouseButtonKey(event.Id)));
      } else {
        Release(static_cast<std::int32_t>(MouseButtonKey(event.Id)));
      }
      break;
    case InputEventType::Wheel:
      m_scroll.y += event.Value;
      break;
    case InputEventType::KeyDown:
      Press(event.Id);
      break;
    case InputEventType::KeyUp:
      Release(event.Id);
      break;
    case InputEventType::Focus: {
      const bool focused = event.Value != 0.0f;
      // The flag stays set for the frame even when focus is lost and regained within it.
      if (focused != m_hasFocus) m_focusChanged = true;
      m_hasFocus = focused;
      if (!focused) {
        // Keys and buttons held when the window loses focus never see their release.
        for (std::size_t i = 0; i < m_held.size(); ++i) {
          if (m_held.test(i)) m_released.set(i);
        }
        m_held.reset();
      }
      break;
    }
    case InputEventType::Quit:
      m_quit = true;
      break;
  }
}

}  // namespace VORN::Platform::Host
