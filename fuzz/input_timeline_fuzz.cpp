// The input timeline reader on arbitrary text: it either refuses it with InputTimelineError or
// gives events whose every value is within the format's bounds, which then drive an input
// snapshot without fault.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/host/InputTimeline.h"

using namespace VORN::Platform::Host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  InputTimeline timeline;
  try {
    timeline = InputTimeline::Parse(text);
  } catch (const InputTimelineError&) {
    return 0;
  }
  std::int32_t previous = 0;
  for (const auto& [frame, event] : timeline.Events()) {
    if (frame < previous || frame > InputTimeline::MaxFrame) std::abort();
    if (!std::isfinite(event.X) || !std::isfinite(event.Y) || !std::isfinite(event.Value)) std::abort();
    if (std::fabs(event.X) > InputTimeline::MaxCoordinate || std::fabs(event.Y) > InputTimeline::MaxCoordinate) std::abort();
    previous = frame;
  }
  InputState input;
  std::vector<InputEvent> events;
  for (std::int32_t frame = 0; frame <= previous && frame < 64; ++frame) {
    events.clear();
    timeline.TakeEvents(frame, events);
    input.BeginFrame();
    for (const InputEvent& event : events) input.Apply(event, 720);
  }
  return 0;
}
