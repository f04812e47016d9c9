#pragma once
// A backend of the host layer: a drawable area with its renderer, the device's input events,
// the audio mixer, the screen-sleep switch and the end of a frame. The frame loop (FrameLoop.h)
// drives one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/host/Image.h"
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
  // Asks for a drawable area of `size` pixels, as a device's screen turning between portrait
  // and landscape swaps its sides. False, the size kept, when the backend cannot (the default)
  // or refuses the size; what the area showed before is not kept. The frame loop reads the size
  // anew each frame, so the next frame draws at the new one.
  virtual bool Resize(ScreenSize /*size*/) { return false; }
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
  // Whether frames can be drawn: false once the window is gone (destroyed from outside the
  // program), when the frame loop draws nothing more and the backend's quit ends the program.
  virtual bool Drawable() const { return true; }
  // The mouse cursor: a colour image (rows from the top) with its hot spot in image pixels from
  // the top-left, clamped into the image; an invalid image (or one larger than MaxCursorSize
  // either way) brings back the system's arrow. A backend without a pointer ignores it.
  static constexpr int MaxCursorSize = 256;
  virtual void SetCursor(const ImageView& /*image*/, int /*hotX*/, int /*hotY*/) {}
  // Text input: while on, the characters the keyboard types (after layout and composition) are
  // gathered as UTF-8, and TypedText holds those of the last poll. Off at the start, so typing
  // into the game's keys does not also type text. A backend without a keyboard types nothing.
  virtual void SetTextInput(bool /*on*/) {}
  virtual std::string_view TypedText() const { return {}; }

  // Whether this is a desktop with a mouse and keyboard (Alt-drag rotation and dolly, the
  // camera's bound lines). The program decides: on for a window, off headless unless asked.
  bool Desktop() const noexcept { return m_desktop; }
  void SetDesktop(bool desktop) noexcept { m_desktop = desktop; }

 private:
  bool m_desktop = false;
};

// A cursor image as a backend takes it: false for an image SetCursor replaces by the arrow;
// else the hot spot clamped into the image.
inline bool CursorFits(const ImageView& image, int& hotX, int& hotY) {
  if (!image.IsValid() || image.Width > HostBackend::MaxCursorSize || image.Height > HostBackend::MaxCursorSize) {
    return false;
  }
  hotX = hotX < 0 ? 0 : (hotX >= image.Width ? image.Width - 1 : hotX);
  hotY = hotY < 0 ? 0 : (hotY >= image.Height ? image.Height - 1 : hotY);
  return true;
}

}  // namespace VORN::Platform::Host
