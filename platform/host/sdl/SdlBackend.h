#pragma once
// The window backend: OpenGL ES 3 in an SDL2 window, SDL's events as device input (touches
// without mouse emulation, mouse, wheel, keys by scancode, window focus, quit, typed text while
// text input is on), and the mixer
// on SDL's audio callback (48 kHz float stereo, or what the device offers). Without an audio
// device the mixer is still pumped as frames end, silently, so sounds start and end in time.
// The screen-sleep switch is SDL's screen saver: SDL keeps the screen on from the window's
// creation (its default), and SetScreenSleep(true) gives the system its own timeout back.
// One window per process; use it on the thread that created it.

#include <memory>
#include <string>

#include "platform/host/HostBackend.h"

namespace VORN::Platform::Host {

struct SdlOptions {
  ScreenSize Size{1280, 720};
  std::string Title = "VORN";
  bool VSync = true;
};

class SdlBackend final : public HostBackend {
 public:
  // Throws HostError with SDL's reason when the window or its context cannot be made.
  static std::unique_ptr<SdlBackend> Create(const SdlOptions& options);
  ~SdlBackend() override;

  ScreenSize Size() const override;
  // Sets the window's size so that its drawable area becomes `size` pixels (window units scaled
  // by the display's pixel ratio); false, nothing changed, for a side of 0 or less or above
  // MaxWindowSide. The window system may still adjust it: Size() tells what it became.
  bool Resize(ScreenSize size) override;
  static constexpr int MaxWindowSide = 16384;
  void PollEvents(std::int32_t frame, std::vector<InputEvent>& events) override;
  Renderer& GetRenderer() override;
  Mixer& GetMixer() override;
  void SetScreenSleep(bool allowed) override;
  bool ScreenSleep() const override;
  void EndFrame(double seconds) override;
  bool Drawable() const override;
  void SetCursor(const ImageView& image, int hotX, int hotY) override;
  // SDL's text input (SDL_StartTextInput and SDL_StopTextInput); at most MaxTypedBytes a poll.
  void SetTextInput(bool on) override;
  std::string_view TypedText() const override;
  static constexpr std::size_t MaxTypedBytes = 4096;

  bool HasAudioDevice() const noexcept;
  const std::string& RendererName() const noexcept;

 private:
  struct Impl;
  SdlBackend();
  std::unique_ptr<Impl> m_impl;
};

}  // namespace VORN::Platform::Host
