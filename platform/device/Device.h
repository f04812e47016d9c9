#pragma once
// What the host engine reports about the device and its frame clock.
//
// The facts start from the real machine (memory from the operating system, no graphics device
// name, an OpenGL ES 3 profile, not handheld, the native player, development build from the
// build configuration); the host or a test replaces them with SetFacts or ScopedDeviceFacts.
// The clock is advanced by the host once per rendered frame (AdvanceFrame); until then the real
// time runs from process start-up. Reads and writes happen on the main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::Platform {

struct DeviceFacts {
  std::int32_t SystemMemorySizeMb = 0;  // megabytes, as the engine reports it
  std::string GraphicsDeviceName;
  bool IsWebPlayer = false;  // running as the web-browser player
  bool IsDevelopmentBuild = false;
  // The graphics device's profile. Every OpenGL ES 3 device draws instanced, at shader level 35;
  // a test turns instancing off to reach the path of devices without it. Low memory follows
  // from SystemMemorySizeMb (VivideUtil::IsLowMemoryMachine).
  bool SupportsInstancing = true;
  std::int32_t GraphicsShaderLevel = 35;
  bool IsHandheld = false;  // a phone or tablet

  // The facts of this machine and build.
  static DeviceFacts Detect();
};

struct FrameClock {
  std::int32_t FrameCount = 0;       // rendered frames so far
  float DeltaTime = 0.0f;            // duration of the last rendered frame, seconds
  std::optional<float> RealtimeOverride;  // when set, the real time reported (tests)
};

class Device {
 public:
  static const DeviceFacts& Facts();
  static void SetFacts(DeviceFacts facts);

  // Seconds since start-up (single precision, as the engine reports it).
  static float RealtimeSinceStartup();
  static std::int32_t FrameCount();
  static float DeltaTime();
  // Called by the host after each rendered frame.
  static void AdvanceFrame(float deltaTime);
  static FrameClock& Clock();

  // Hands a URL to the platform. Only http and https URLs are passed on; anything else is refused
  // with a warning, since scripts from downloaded levels can reach this. Returns whether the URL
  // was passed on. The stand-in records the URL instead of launching a browser.
  static bool OpenUrl(std::string_view url);
  static const std::vector<std::string>& OpenedUrls();
  static void ClearOpenedUrls();
};

// Test helper: replaces the device facts and the frame clock for its lifetime.
class ScopedDeviceFacts {
 public:
  explicit ScopedDeviceFacts(DeviceFacts facts, FrameClock clock = {});
  ~ScopedDeviceFacts();
  ScopedDeviceFacts(const ScopedDeviceFacts&) = delete;
  ScopedDeviceFacts& operator=(const ScopedDeviceFacts&) = delete;

 private:
  DeviceFacts m_previousFacts;
  FrameClock m_previousClock;
};

}  // namespace VORN::Platform
