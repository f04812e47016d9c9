#pragma once
// A backend of the host layer: a drawable area with its renderer, the device's input events,
// the audio mixer, the screen-sleep switch and the end of a frame. The frame loop (FrameLoop.h)
// drives one.

#include <cstdint>
#include <vector>

#include "platform/host/Input.h"
#include "platform/host/Mixer.h"
#include "platform/host/Renderer.h"

namespace VORN::Platform::Host {

struct ScreenSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

class HostBackend {
 public:
  virtual ~HostBackend() = default;

  // The drawable area in pixels.
  virtual ScreenSize Size() const = 0;
  // Appends the device's events since the last poll (rendered frame `frame` is starting).
  virtual void PollEvents(std::int32_t frame, std::vector<InputEvent>& events) = 0;
  virtual bool MousePresent() const { return true; }
  virtual Renderer& GetRenderer() = 0;
  virtual Mixer& GetMixer() = 0;
  // The screen-sleep switch: true lets the device's own screen-sleep timeout apply, false keeps
  // the screen on while the app runs (until switched back). A window backend asks its system; a
  // headless one only records the state, which starts true (the device's own timeout).
  virtual void SetScreenSleep(bool allowed) = 0;
  virtual bool ScreenSleep() const = 0;
  // Shows the frame. A headless backend mixes the audio of the frame's `seconds` here, as a
  // device would have played it meanwhile.
  virtual void EndFrame(double seconds) = 0;
};

}  // namespace VORN::Platform::Host
