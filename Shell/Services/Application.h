#pragma once
// What the shell asks of the running application: the platform it runs on, the app's version
// text, and the target frame rate it hands to the host's frame loop. Tests replace the platform
// and the version; ResetForTests restores the build's own. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VORN::BrackMoor {

enum class RuntimePlatform {
  LinuxPlayer,
  LinuxEditor,
  WindowsPlayer,
  WindowsEditor,
  OSXPlayer,
  OSXEditor,
  WebGLPlayer,
  Android,
  IPhonePlayer,
};

// The engine's name of a platform ("Android", "WindowsPlayer", ...).
std::string_view RuntimePlatformName(RuntimePlatform platform) noexcept;

class Application {
 public:
  // This build's platform: the web player when the device facts say so, else the Linux player.
  static RuntimePlatform Platform();
  static void SetPlatformForTests(std::optional<RuntimePlatform> platform);

  // The app's version text: the project version of this build unless replaced.
  static std::string Version();
  static void SetVersionForTests(std::optional<std::string> version);

  // The frame rate the host aims for; -1 is the platform's own default.
  static std::int32_t TargetFrameRate() noexcept;
  static void SetTargetFrameRate(std::int32_t rate) noexcept;
  // The rate a platform runs at without a 30-frame cap: its own default (-1) on the web player
  // and on Windows (player and editor), else 60.
  static std::int32_t DefaultFrameRate(RuntimePlatform platform) noexcept;

  static void ResetForTests();
};

}  // namespace VORN::BrackMoor
