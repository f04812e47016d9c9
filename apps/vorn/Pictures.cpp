/*
 * Opens the backend the build was compiled with, drives a caller's step frame by frame, and turns
 * size text and file bytes into checked results. A missing backend throws, whereas the size parser
 * and the file writer report failure by returning false.
 */
#include "apps/vorn/Pictures.h"

#include <cstdio>
#include <exception>
#include <string>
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
    // With `frames` 0 no frame counts as last, so nothing is captured and only a quit request ends
    // the loop.
    const bool last = frames > 0 && frame + 1 == frames;
    // Requested before the step, so that the capture is pending while the last frame runs.
    if (last && png != nullptr)
      loop.RequestCapture([png](const Host::Image& image) { *png = Host::EncodePng(Host::View(image)); });
    step();
    if (last || loop.Input().QuitRequested()) break;
  }
}

bool ParseScreenSize(const std::string& text, Host::ScreenSize& size) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  try {
    std::size_t used = 0;
    size.Width = std::stoi(text.substr(0, x), &used);
    // Rejects trailing characters that stoi would ignore: "1280x720" must use 4 characters here
    // and 3 below.
    if (used != x) return false;
    size.Height = std::stoi(text.substr(x + 1), &used);
    if (used != text.size() - x - 1) return false;
  } catch (const std::exception&) {
    return false;
  }
  return size.Width >= 16 && size.Height >= 16 && size.Width <= 8192 && size.Height <= 8192;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Closing comes first so that the file is closed even after a short write, and a failed final
  // flush counts as failure.
  return std::fclose(out) == 0 && written;
}

}  // namespace VORN::App
