/*
 * Answers from one process-wide state: a replaced platform or version wins, and without one the
 * answer comes from the device facts or the build's version macro. The target frame rate is only
 * stored here.
 */
#include "Shell/Services/Application.h"

#include "platform/device/Device.h"

#ifndef VORN_APP_VERSION
#define VORN_APP_VERSION "0.0.0"
#endif

namespace VORN::BrackMoor {

namespace {

struct State {
  std::optional<RuntimePlatform> platform;
  std::optional<std::string> version;
  std::int32_t targetFrameRate = -1;
};

// Built on first use, so it is ready even for a call made while other files' statics are being
// initialised.
State& Current() {
  static State state;
  return state;
}

}  // namespace

std::string_view RuntimePlatformName(RuntimePlatform platform) noexcept {
  switch (platform) {
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
    case RuntimePlatform::LinuxEditor: return "LinuxEditor";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::WindowsEditor: return "WindowsEditor";
    case RuntimePlatform::OSXPlayer: return "OSXPlayer";
    case RuntimePlatform::OSXEditor: return "OSXEditor";
    case RuntimePlatform::WebGLPlayer: return "WebGLPlayer";
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
  }
  // Reached only by a value outside the enum; with no default case above, a compiler can warn when
  // a new platform has no name.
  return "LinuxPlayer";
}

RuntimePlatform Application::Platform() {
  if (Current().platform) return *Current().platform;
  // Only these two are detected; the others appear through a replacement alone. Before :: only
  // namespaces and types are looked up, so Platform here is the namespace, not this function.
  return Platform::Device::Facts().IsWebPlayer ? RuntimePlatform::WebGLPlayer : RuntimePlatform::LinuxPlayer;
}

void Application::SetPlatformForTests(std::optional<RuntimePlatform> platform) { Current().platform = platform; }

std::string Application::Version() { return Current().version.value_or(VORN_APP_VERSION); }

void Application::SetVersionForTests(std::optional<std::string> version) { Current().version = std::move(version); }

std::int32_t Application::TargetFrameRate() noexcept { return Current().targetFrameRate; }

void Application::SetTargetFrameRate(std::int32_t rate) noexcept { Current().targetFrameRate = rate; }

std::int32_t Application::DefaultFrameRate(RuntimePlatform platform) noexcept {
  switch (platform) {
    case RuntimePlatform::WebGLPlayer:
    case RuntimePlatform::WindowsPlayer:
    case RuntimePlatform::WindowsEditor:
      return -1;
    default:
      return 60;
  }
}

// Also puts the target frame rate back to -1.
void Application::ResetForTests() { Current() = State{}; }

}  // namespace VORN::BrackMoor
