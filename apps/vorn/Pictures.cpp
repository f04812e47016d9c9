#include "apps/vorn/Pictures.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "platform/host/Image.h"
#if VORN_HAVE_EGL
#include "platform/host/egl/EglBackend.h"
#endif
#if VORN_HAVE_SDL
#include "platform/host/sdl/SdlBackend.h"
#endif

namespace VORN::App {

namespace Host = Platform::Host;

std::unique_ptr<Host::HostBackend> OpenDisplay(bool headless, Host::ScreenSize size, const std::string& title) {
  if (headless) {
#if VORN_HAVE_EGL
    return Host::EglBackend::Create({size, {}, std::nullopt});
#else
    throw std::runtime_error("this build has no headless GL backend");
#endif
  }
#if VORN_HAVE_SDL
  return Host::SdlBackend::Create({size, title, true});
#else
  (void)title;
  throw std::runtime_error("this build has no window backend");
#endif
}

void ShowFrames(Host::FrameLoop& loop, std::int32_t frames, const std::function<void()>& step, std::string* png) {
  for (std::int64_t frame = 0;; ++frame) {
    const bool last = frames > 0 && frame + 1 == frames;
    if (last && png != nullptr)
      loop.RequestCapture([png](const Host::Image& image) { *png = Host::EncodePng(Host::View(image)); });
    step();
    if (last || loop.Input().QuitRequested()) break;
  }
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace VORN::App
