#pragma once
// Device input: the events a backend delivers and the per-frame snapshot they are gathered into.
//
// Backends (a window, or a timeline standing in for one headless) report events with window
// positions in pixels from the top-left corner, as devices do. The snapshot holds what the
// engine reads during one rendered frame: the touches with their phases, the mouse, the keys in
// the engine's numbering (mouse buttons answer as keys too) and the window focus. Its positions
// are pixels from the bottom-left corner: the pixel row r from the top becomes height - 1 - r.
// No allocation after construction: touches live in a fixed array, keys in bit sets.

#include <array>
#include <bitset>
#include <cstdint>

#include "platform/host/KeyCode.h"
#include "platform/types/Vector.h"

namespace VORN::Platform::Host {

enum class InputEventType : std::uint8_t {
  FingerDown,
  FingerMove,
  FingerUp,
  FingerCancel,
  MouseMove,
  MouseDown,
  MouseUp,
  Wheel,
  KeyDown,
  KeyUp,
  Focus,
  Quit,
};

struct InputEvent {
  InputEventType Type = InputEventType::MouseMove;
  std::int32_t Id = 0;  // finger id, mouse button 0..6 or key number
  float X = 0.0f;       // window pixels from the top-left (fingers and mouse)
  float Y = 0.0f;
  float Value = 0.0f;  // wheel: vertical scroll, positive away from the user; focus: 1 gained, 0 lost
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  std::int32_t FingerId = 0;
  Vector2 Position;       // pixels from the bottom-left
  Vector2 DeltaPosition;  // since the previous frame
  TouchPhase Phase = TouchPhase::Began;
};

class InputState {
 public:
  static constexpr int MaxTouches = 16;
  static constexpr int MouseButtonCount = 7;

  // Starts a rendered frame: touches that ended or were cancelled in the previous frame go, the
  // others become stationary; the pressed and released flags, the wheel and the focus change
  // are cleared. A touch that began and lifted within one frame is reported as began in that
  // frame and ended in the next, so that no tap is lost.
  void BeginFrame();
  // Gathers one event into the current frame; positions are flipped against `screenHeight`.
  // Events for fingers beyond MaxTouches, unknown fingers, buttons outside 0..6 and numbers
  // that are no key are ignored.
  void Apply(const InputEvent& event, int screenHeight);

  // ---- Touches, in the order they began ----
  int TouchCount() const noexcept { return m_touchCount; }
  const Touch& GetTouch(int index) const { return m_touches[static_cast<std::size_t>(index)].touch; }

  // ---- Mouse ----
  bool MousePresent() const noexcept { return m_mousePresent; }
  void SetMousePresent(bool present) noexcept { m_mousePresent = present; }
  Vector2 MousePosition() const noexcept { return m_mousePosition; }
  Vector2 MouseScrollDelta() const noexcept { return m_scroll; }
  bool GetMouseButton(int button) const { return ValidButton(button) && GetKey(MouseButtonKey(button)); }
  bool GetMouseButtonDown(int button) const { return ValidButton(button) && GetKeyDown(MouseButtonKey(button)); }
  bool GetMouseButtonUp(int button) const { return ValidButton(button) && GetKeyUp(MouseButtonKey(button)); }

  // ---- Keys (engine numbering) ----
  bool GetKey(KeyCode key) const { return Test(m_held, key); }
  bool GetKeyDown(KeyCode key) const { return Test(m_pressed, key); }
  bool GetKeyUp(KeyCode key) const { return Test(m_released, key); }
  // Any key or mouse button held.
  bool AnyKey() const noexcept { return m_held.any(); }

  // ---- Window ----
  bool HasFocus() const noexcept { return m_hasFocus; }
  bool FocusChanged() const noexcept { return m_focusChanged; }
  bool QuitRequested() const noexcept { return m_quit; }

 private:
  struct Slot {
    Touch touch;
    bool endPending = false;  // lifted in the frame it began
    bool cancelPending = false;
  };
  using KeyBits = std::bitset<KeyCodeLimit>;

  static bool ValidButton(int button) { return button >= 0 && button < MouseButtonCount; }
  static bool Test(const KeyBits& bits, KeyCode key) {
    const auto index = static_cast<std::int32_t>(key);
    return index > 0 && index < KeyCodeLimit && bits.test(static_cast<std::size_t>(index));
  }
  Slot* FindTouch(std::int32_t fingerId);
  void Press(std::int32_t key);
  void Release(std::int32_t key);

  std::array<Slot, MaxTouches> m_touches{};
  int m_touchCount = 0;
  bool m_mousePresent = true;
  Vector2 m_mousePosition;
  Vector2 m_scroll;
  KeyBits m_held, m_pressed, m_released;
  bool m_hasFocus = true;
  bool m_focusChanged = false;
  bool m_quit = false;
};

}  // namespace VORN::Platform::Host
