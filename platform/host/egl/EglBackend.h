#pragma once
// The headless GL backend: OpenGL ES 3 through EGL's surfaceless platform (Mesa; its software
// rasteriser llvmpipe unless LIBGL_ALWAYS_SOFTWARE is set otherwise), drawing into an offscreen
// framebuffer of a fixed size, so real pixels come out with no display. Input comes from a
// timeline (and queued events), audio is mixed by hand as frames end, optionally into a WAV
// file. The context is current on the creating thread; use the backend there only.

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/host/HeadlessDevice.h"
#include "platform/host/HostBackend.h"

namespace VORN::Platform::Host {

class GlesRenderer;

struct EglOptions {
  ScreenSize Size{1280, 720};
  InputTimeline Timeline;
  std::optional<std::filesystem::path> AudioOut;  // a WAV file of everything mixed
};

class EglBackend final : public HostBackend {
 public:
  // Throws HostError with the reason when no context or framebuffer can be had.
  static std::unique_ptr<EglBackend> Create(EglOptions options);
  ~EglBackend() override;

  ScreenSize Size() const override { return m_size; }
  // Remakes the offscreen colour and depth buffers at `size` (their content is gone); refuses a
  // side of 0 or less or above the driver's largest framebuffer, keeping the size it had.
  bool Resize(ScreenSize size) override;
  void PollEvents(std::int32_t frame, std::vector<InputEvent>& events) override { m_device.PollEvents(frame, events); }
  Renderer& GetRenderer() override;
  Mixer& GetMixer() override { return m_device.GetMixer(); }
  // No display: the device records the switch.
  void SetScreenSleep(bool allowed) override { m_device.SetScreenSleep(allowed); }
  bool ScreenSleep() const override { return m_device.ScreenSleep(); }
  void EndFrame(double seconds) override;

  HeadlessDevice& Device() noexcept { return m_device; }
  GlesRenderer& Gles() noexcept { return *m_renderer; }
  // The renderer's name as the driver reports it ("llvmpipe (...)").
  const std::string& RendererName() const noexcept { return m_rendererName; }

 private:
  struct Context;
  EglBackend(EglOptions options);

  ScreenSize m_size;
  HeadlessDevice m_device;
  std::unique_ptr<Context> m_context;
  std::unique_ptr<GlesRenderer> m_renderer;
  std::string m_rendererName;
};

}  // namespace VORN::Platform::Host
