/*
 * Holds process-wide switches for low memory, pausing, logging and debug toggles, together with
 * the timing log and the background routines. The switches live in three groups, each built on
 * first access from saved preferences and marker files and then served from memory. Setters write
 * both the memory copy and the preference, so a rebuilt group sees the saved value. Reinitialize
 * empties all three groups, and the next access to each one reads its sources again.
 */
#include "math/Utilities/VivideUtil.h"

#include <array>

#include "platform/device/Device.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN {

using Platform::Device;
using Platform::Log;
using Platform::PersistentData;
using Platform::Preferences;

namespace {

struct UtilState {
  bool enableLowMemoryMode = false;
  bool enablePause = false;
  bool pause = false;
  std::optional<std::string> pauseReason;
  float timingStartTime = 0.0f;
};

// Without a marker file or a saved preference, these flags are on in development builds and off in
// others. Building the group also runs the callback of the "log" flag, so the first access to any
// of the four sets whether the log is enabled.
struct LoggingFlags {
  VivideUtil::DebugFlag enableDebugLog;
  VivideUtil::DebugFlag enableLuaLog;
  VivideUtil::DebugFlag enableLuaStackTrace;
  VivideUtil::DebugFlag enableTimingLog;

  explicit LoggingFlags(bool developmentBuild)
      : enableDebugLog("log", developmentBuild, [](bool value) { Log::SetEnabled(value); }),
        enableLuaLog("lua", developmentBuild),
        enableLuaStackTrace("lua_stack", developmentBuild),
        enableTimingLog("timing", developmentBuild) {}
};

// The marker file name adds its own prefix: "disable_road" is switched on by a file called
// "enable_disable_road.txt".
struct ToggleFlags {
  VivideUtil::DebugFlag disableTerrain{"disable_terrain", false};
  VivideUtil::DebugFlag disableRoad{"disable_road", false};
  VivideUtil::DebugFlag disableProp{"disable_prop", false};
  VivideUtil::DebugFlag disableUI{"disable_ui", false};
};

// Returns the pointer itself by reference, so that State() can fill the slot and Reinitialize()
// can empty it.
std::unique_ptr<UtilState>& StateSlot() {
  static std::unique_ptr<UtilState> state;
  return state;
}

UtilState& State() {
  std::unique_ptr<UtilState>& slot = StateSlot();
  if (!slot) {
    auto state = std::make_unique<UtilState>();
    state->enableLowMemoryMode = Preferences::Shared().GetInt(VivideUtil::EnableLowMemoryModeKey, 0) == 1;
    state->enablePause = PersistentData::FileExists(VivideUtil::PauseMarkerFile);
    // The slot is filled only after both reads have succeeded; if one throws, the next access
    // starts over.
    slot = std::move(state);
  }
  return *slot;
}

std::unique_ptr<LoggingFlags>& LoggingSlot() {
  static std::unique_ptr<LoggingFlags> flags;
  return flags;
}

LoggingFlags& LoggingState() {
  std::unique_ptr<LoggingFlags>& slot = LoggingSlot();
  if (!slot) slot = std::make_unique<LoggingFlags>(Device::Facts().IsDevelopmentBuild);
  return *slot;
}

std::unique_ptr<ToggleFlags>& ToggleSlot() {
  static std::unique_ptr<ToggleFlags> flags;
  return flags;
}

ToggleFlags& ToggleState() {
  std::unique_ptr<ToggleFlags>& slot = ToggleSlot();
  if (!slot) slot = std::make_unique<ToggleFlags>();
  return *slot;
}

}  // namespace

// ---- Class-wide state ----

bool& VivideUtil::EnablePause() { return State().enablePause; }
bool& VivideUtil::Pause() { return State().pause; }
std::optional<std::string>& VivideUtil::PauseReason() { return State().pauseReason; }
float& VivideUtil::TimingStartTime() { return State().timingStartTime; }

// References handed out earlier, such as those from Pause() or the flag getters, dangle after
// this. A routine waiting in MaybePause is released, because it asks State() anew each frame and a
// fresh state is not paused.
void VivideUtil::Reinitialize() {
  StateSlot().reset();
  LoggingSlot().reset();
  ToggleSlot().reset();
}

// ---- Device checks ----

bool VivideUtil::IsLowMemoryMachine() {
  const Platform::DeviceFacts& facts = Device::Facts();
  // Memory exactly at the threshold does not count as low. The forced mode overrides ample memory,
  // but a web player is reported as not low in either case.
  if (facts.SystemMemorySizeMb >= LowMemoryThresholdMb && !State().enableLowMemoryMode) return false;
  return !facts.IsWebPlayer;
}

bool VivideUtil::IsBuggedGpu() {
  static constexpr std::array<std::string_view, 4> buggedGpus = {"Adreno (TM) 506", "Adreno (TM) 505",
                                                                 "Adreno (TM) 504", "Adreno (TM) 308"};
  const std::string& name = Device::Facts().GraphicsDeviceName;
  for (std::string_view gpu : buggedGpus) {
    // The whole name must match, including case; a device name with any extra text is not
    // recognised.
    if (name == gpu) return true;
  }
  return false;
}

bool VivideUtil::EnableLowMemoryMode() { return State().enableLowMemoryMode; }

void VivideUtil::SetEnableLowMemoryMode(bool value) {
  State().enableLowMemoryMode = value;
  Preferences::Shared().SetInt(EnableLowMemoryModeKey, value ? 1 : 0);
}

// ---- Debug flags ----

VivideUtil::DebugFlag::DebugFlag(std::string_view name, bool defaultValue, std::function<void(bool)> onValueChange)
    : m_key(std::string(DebugFlagKeyPrefix) + std::string(name)), m_onValueChange(std::move(onValueChange)) {
  // A name that is not a plain file name has no marker file (the lookup never leaves the folder).
  if (PersistentData::FileExists("enable_" + std::string(name) + ".txt")) {
    // The marker file wins over the saved preference. SetValue(false) still turns the existing
    // flag off, but a flag rebuilt while the file is there comes up on again.
    m_value = true;
  } else {
    m_value = Preferences::Shared().GetInt(m_key, defaultValue ? 1 : 0) != 0;
  }
  // The callback also runs for the initial value, so whatever it controls agrees with the flag
  // from the start.
  if (m_onValueChange) m_onValueChange(m_value);
}

void VivideUtil::DebugFlag::SetValue(bool value) {
  m_value = value;
  Preferences::Shared().SetInt(m_key, value ? 1 : 0);
  if (m_onValueChange) m_onValueChange(value);
}

VivideUtil::DebugFlag& VivideUtil::Logging::EnableDebugLog() { return LoggingState().enableDebugLog; }
VivideUtil::DebugFlag& VivideUtil::Logging::EnableLuaLog() { return LoggingState().enableLuaLog; }
VivideUtil::DebugFlag& VivideUtil::Logging::EnableLuaStackTrace() { return LoggingState().enableLuaStackTrace; }
VivideUtil::DebugFlag& VivideUtil::Logging::EnableTimingLog() { return LoggingState().enableTimingLog; }

VivideUtil::DebugFlag& VivideUtil::DebugToggles::DisableTerrain() { return ToggleState().disableTerrain; }
VivideUtil::DebugFlag& VivideUtil::DebugToggles::DisableRoad() { return ToggleState().disableRoad; }
VivideUtil::DebugFlag& VivideUtil::DebugToggles::DisableProp() { return ToggleState().disableProp; }
VivideUtil::DebugFlag& VivideUtil::DebugToggles::DisableUI() { return ToggleState().disableUI; }

// ---- Timing log ----

void VivideUtil::ResetTiming() { State().timingStartTime = Device::RealtimeSinceStartup(); }

// The timing flag has no effect by itself; the general debug log must be on as well.
bool VivideUtil::IsTimingLogOn() {
  return Logging::EnableDebugLog().Value() && Logging::EnableTimingLog().Value();
}

void VivideUtil::WriteTimingLine(std::string_view message) {
  // With a reset at 12.0 and a clock of 12.5, this gives 0.5. Before any reset the start is 0, so
  // the line shows the time since startup.
  const float elapsed = Device::RealtimeSinceStartup() - State().timingStartTime;
  Log::Info(fmt::format("[TIMING][{0}][{1}][+{2}] {3}", Device::FrameCount(), elapsed, Device::DeltaTime(), message));
}

void VivideUtil::LogTiming(std::string_view message) {
  if (!IsTimingLogOn()) return;
  WriteTimingLine(message);
}

void VivideUtil::LogTypeMismatch(std::string_view typeName, std::string_view path) {
  Log::Error(fmt::format("Resource type doesn't match. Expected {0} for {1}", typeName, path));
}

// ---- Background tasks, pause and pass-throughs ----

Platform::Routine VivideUtil::RunInBackground(std::function<void()> job) {
  Platform::Task<void> task = Platform::Task<void>::Run(std::move(job));
  while (!task.IsCompleted()) co_await Platform::NextFrame{};
  // A failure in the job is logged and goes no further, so code waiting for the routine sees it
  // finish normally.
  if (task.IsFaulted()) Log::Exception(task.Exception());
}

// An empty result means the job has already run on the caller's thread. In that case its
// exceptions reach the caller directly instead of being logged.
std::optional<Platform::Routine> VivideUtil::MaybeRunInBackground(bool background, std::function<void()> job) {
  if (background) return RunInBackground(std::move(job));
  job();
  return std::nullopt;
}

Platform::Routine VivideUtil::MaybePause(std::string reason) {
  // All pausing routines share one flag and one reason: a second pause overwrites the reason, and
  // clearing the flag releases every waiter. The reason text stays in place after the pause ends.
  State().pause = true;
  State().pauseReason = std::move(reason);
  while (State().pause) co_await Platform::NextFrame{};
}

void VivideUtil::StartRoutineMaybeInEditMode(Platform::RoutineRunner& owner, Platform::Routine routine) {
  owner.Start(std::move(routine));
}

void VivideUtil::StartRoutine(Platform::RoutineRunner& owner, Platform::Routine routine) {
  owner.Start(std::move(routine));
}

void VivideUtil::OpenUrl(std::string_view url) { Device::OpenUrl(url); }

}  // namespace VORN
