#pragma once
// A timeline of device events that stands in for a window headless: each event names the
// rendered frame at whose input poll it arrives.
//
//   {"events": [
//     {"frame": 3, "type": "fingerDown", "finger": 0, "x": 100, "y": 200},
//     {"frame": 4, "type": "fingerMove", "finger": 0, "x": 120, "y": 200},
//     {"frame": 5, "type": "fingerUp", "finger": 0, "x": 120, "y": 200},
//     {"frame": 6, "type": "mouseMove", "x": 10, "y": 10},
//     {"frame": 6, "type": "mouseDown", "button": 0, "x": 10, "y": 10},
//     {"frame": 7, "type": "wheel", "delta": -1},
//     {"frame": 8, "type": "keyDown", "key": "Space"},
//     {"frame": 9, "type": "focus", "focused": false},
//     {"frame": 10, "type": "quit"}]}
//
// Types: fingerDown, fingerMove, fingerUp, fingerCancel (finger, x, y), mouseMove (x, y),
// mouseDown, mouseUp (button 0..6, x, y), wheel (delta), keyDown, keyUp (key: a key name or its
// number), focus (focused), quit. Positions are window pixels from the top-left, as a device
// reports them. Every member must be known and present; events keep file order within a frame
// and may be listed out of frame order.
//
// The text is outside input: its size, nesting, event count and every value are bounded, and
// anything else is refused with InputTimelineError naming the event and the member.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/Input.h"

namespace VORN::Platform::Host {

class InputTimelineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InputTimeline {
 public:
  static constexpr std::size_t MaxBytes = std::size_t{4} << 20;
  static constexpr std::size_t MaxEvents = 100000;
  static constexpr int MaxDepth = 4;
  static constexpr std::int32_t MaxFrame = 100000000;
  static constexpr std::int32_t MaxFingerId = 1023;
  static constexpr float MaxCoordinate = 1.0e6f;

  InputTimeline() = default;
  static InputTimeline Parse(std::string_view json);
  static InputTimeline Load(const std::filesystem::path& file);

  // Appends, in timeline order, every event due at or before `frame` not yet taken.
  void TakeEvents(std::int32_t frame, std::vector<InputEvent>& out);
  std::size_t Size() const noexcept { return m_events.size(); }
  const std::vector<std::pair<std::int32_t, InputEvent>>& Events() const noexcept { return m_events; }

 private:
  std::vector<std::pair<std::int32_t, InputEvent>> m_events;  // sorted by frame, stable
  std::size_t m_next = 0;
};

}  // namespace VORN::Platform::Host
