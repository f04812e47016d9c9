/*
 * Keeps the device facts, frame clock and opened URLs in one process-wide DeviceState, which the
 * static Device methods reach through State(). ScopedDeviceFacts swaps in other facts and another
 * clock and puts the old ones back when it ends. Access to the shared state is not locked, so
 * calls belong on one thread.
 */
#include "platform/device/Device.h"

#include <unistd.h>

#include <chrono>
#include <limits>

#include "platform/log/Log.h"

namespace VORN::Platform {
namespace {

struct DeviceState {
  DeviceFacts facts = DeviceFacts::Detect();
  FrameClock clock;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::vector<std::string> openedUrls;
};

// The state is built on the first call, which also sets the start time that RealtimeSinceStartup
// measures from.
DeviceState& State() {
  static DeviceState state;
  return state;
}

bool HasWebScheme(std::string_view url) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return startsWithNoCase("http://") || startsWithNoCase("https://");
}

}  // namespace

DeviceFacts DeviceFacts::Detect() {
  DeviceFacts facts;
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it cannot tell, and the size then stays 0. Otherwise 2097152
  // pages of 4096 bytes give 8192 megabytes, and results too large for int32 are capped.
  if (pages > 0 && pageSize > 0) {
    long long megabytes = static_cast<long long>(pages) * pageSize / (1024 * 1024);
    facts.SystemMemorySizeMb = megabytes > std::numeric_limits<std::int32_t>::max()
                                   ? std::numeric_limits<std::int32_t>::max()
                                   : static_cast<std::int32_t>(megabytes);
  }
#if defined(VORN_DEVELOPMENT_BUILD) && VORN_DEVELOPMENT_BUILD
  facts.IsDevelopmentBuild = true;
#endif
  return facts;
}

const DeviceFacts& Device::Facts() { return State().facts; }
void Device::SetFacts(DeviceFacts facts) { State().facts = std::move(facts); }

float Device::RealtimeSinceStartup() {
  DeviceState& state = State();
  // The override wins over the steady clock; AdvanceFrame changes neither.
  if (state.clock.RealtimeOverride) return *state.clock.RealtimeOverride;
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - state.start;
  return static_cast<float>(elapsed.count());
}

std::int32_t Device::FrameCount() { return State().clock.FrameCount; }
float Device::DeltaTime() { return State().clock.DeltaTime; }

void Device::AdvanceFrame(float deltaTime) {
  FrameClock& clock = State().clock;
  ++clock.FrameCount;
  clock.DeltaTime = deltaTime;
}

FrameClock& Device::Clock() { return State().clock; }

bool Device::OpenUrl(std::string_view url) {
  if (!HasWebScheme(url)) {
    Log::Warning("Refused to open a URL that is not http or https: " + std::string(url));
    return false;
  }
  Log::Info("Open URL: " + std::string(url));
  State().openedUrls.emplace_back(url);
  return true;
}

const std::vector<std::string>& Device::OpenedUrls() { return State().openedUrls; }
void Device::ClearOpenedUrls() { State().openedUrls.clear(); }

// The initialiser list copies the current facts and clock before the body overwrites them. The
// opened URLs and the start time are left alone.
ScopedDeviceFacts::ScopedDeviceFacts(DeviceFacts facts, FrameClock clock)
    : m_previousFacts(Device::Facts()), m_previousClock(Device::Clock()) {
  Device::SetFacts(std::move(facts));
  Device::Clock() = clock;
}

// Each scope restores what it found, so nested scopes must end in reverse order of creation.
ScopedDeviceFacts::~ScopedDeviceFacts() {
  Device::SetFacts(std::move(m_previousFacts));
  Device::Clock() = m_previousClock;
}

}  // namespace VORN::Platform
