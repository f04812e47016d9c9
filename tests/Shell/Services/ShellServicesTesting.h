#pragma once
// A shell test with the outside services of the shell installed as the local implementation over
// a recording, a stepped frame clock, a settable UTC clock and a capture of the analytics events.

#include <chrono>
#include <vector>

#include "Shell/Services/FirebaseManager.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/analytics/EventLogger.h"
#include "platform/device/Device.h"
#include "platform/services/ShellServiceCalls.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor::Testing {

// A component that hosts the routines a test runs.
struct RoutineHost final : Platform::SceneComponent {};

struct ShellServicesFixture {
  explicit ShellServicesFixture(Platform::ShellServiceCalls::Settings settings = {})
      : calls(&recording, std::move(settings)), installed(calls.Facades()),
        frames(Platform::DeviceFacts::Detect(), Platform::FrameClock{0, 0.0f, std::nullopt}) {
    FirebaseManager::ClearCrashReportMetadataForTests();
    QuarneManager::SetClockForTests([this] { return now; });
    Platform::EventLogger::SetSink([this](const Platform::AnalyticsReport& report) { events.push_back(report); });
    host = &world.AddComponent<RoutineHost>(world.CreateObject("Host"));
  }
  ~ShellServicesFixture() {
    Platform::EventLogger::SetSink(nullptr);
    QuarneManager::SetClockForTests(nullptr);
    FirebaseManager::ClearCrashReportMetadataForTests();
  }

  // One rendered frame of `seconds`: the clocks move, the services answer, the routines step.
  void Frame(float seconds) {
    now += std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<float>(seconds));
    Platform::Device::AdvanceFrame(seconds);
    calls.Pump();
    world.Frame();
  }

  // The "Application Error" events' "type" texts, in order.
  std::vector<std::string> ErrorTypes() const {
    std::vector<std::string> types;
    for (const auto& event : events) {
      if (event.Name != "Application Error") continue;
      const auto found = event.Parameters.find("type");
      if (found != event.Parameters.end()) types.push_back(std::get<std::string>(found->second));
    }
    return types;
  }

  ShellFixture shell;
  Platform::RecordingServices recording;
  Platform::ShellServiceCalls calls;
  Platform::ScopedShellServiceFacades installed;
  Platform::ScopedDeviceFacts frames;
  std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5};
  std::vector<Platform::AnalyticsReport> events;
  Platform::SceneWorld world;
  RoutineHost* host = nullptr;
};

}  // namespace VORN::BrackMoor::Testing
