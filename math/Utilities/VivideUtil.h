#pragma once
// VivideUtil: engine-wide services shared by the level loader, terrain, presentation, HUD, app
// shell and Lua scripts.
//   * Device checks: the low-memory decision and the faulty-GPU check.
//   * Debug flags: named switches kept in the preferences as "VivideUtil.DebugFlag." + name
//     (1 on, 0 off); a marker file "enable_" + name + ".txt" in the persistent data folder
//     forces a flag on at start. Logging and DebugToggles are the two fixed sets.
//   * The timing log "[TIMING][frame][seconds][+last frame] message".
//   * Routines: background tasks polled once per frame, the debug pause, asset loading.
// Class-wide state initialises on first use (VivideUtil, Logging and DebugToggles each on their
// own) and lives as long as the app; Reinitialize drops it. Main thread only, except the jobs
// handed to the thread pool.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "platform/threads/Task.h"

namespace VORN {

class VivideUtil {
 public:
  static constexpr std::string_view EnableLowMemoryModeKey = "VivideUtil.EnableLowMemoryMode";
  static constexpr std::string_view DebugFlagKeyPrefix = "VivideUtil.DebugFlag.";
  static constexpr std::string_view PauseMarkerFile = "enable_pause.txt";
  static constexpr std::int32_t LowMemoryThresholdMb = 1536;

  // ---- Class-wide state ----
  static bool& EnablePause();  // asset loads pause first; starts from the marker file
  static bool& Pause();        // a debug pause is in progress
  static std::optional<std::string>& PauseReason();
  static float& TimingStartTime();  // seconds since start-up when the timing clock was reset

  // ---- Device checks ----
  // Below 1536 MB of system memory, or the preference forces it; never on the web player.
  // Evaluated afresh on every call.
  static bool IsLowMemoryMachine();
  static bool IsBuggedGpu();
  static bool EnableLowMemoryMode();
  // Stores the switch and writes the preference as 1 or 0.
  static void SetEnableLowMemoryMode(bool value);

  // ---- Debug flags ----
  class DebugFlag {
   public:
    // The value: true when the marker file exists, else the preference (default 1 or 0 from
    // `defaultValue`) is not 0. The callback, if any, is called once with the value. Never
    // writes the preference.
    DebugFlag(std::string_view name, bool defaultValue, std::function<void(bool)> onValueChange = nullptr);

    bool Value() const noexcept { return m_value; }
    // Stores the value, writes the preference as 1 or 0 and calls the callback, every time.
    void SetValue(bool value);
    operator bool() const noexcept { return m_value; }  // NOLINT(google-explicit-constructor)
    const std::string& Key() const noexcept { return m_key; }

   private:
    std::string m_key;
    std::function<void(bool)> m_onValueChange;
    bool m_value = false;
  };

  struct Logging {
    static DebugFlag& EnableDebugLog();     // "log": switches the engine logger
    static DebugFlag& EnableLuaLog();       // "lua"
    static DebugFlag& EnableLuaStackTrace();  // "lua_stack"
    static DebugFlag& EnableTimingLog();    // "timing"
  };

  struct DebugToggles {
    static DebugFlag& DisableTerrain();  // "disable_terrain"
    static DebugFlag& DisableRoad();     // "disable_road"
    static DebugFlag& DisableProp();     // "disable_prop"
    static DebugFlag& DisableUI();       // "disable_ui"
  };

  // ---- Timing log ----
  static void ResetTiming();
  // Writes one info line when the "log" and "timing" flags are both on.
  static void LogTiming(std::string_view message);
  // The same with the message formatted from `format` ({0}, {1}, ...) and the values; nothing is
  // formatted while the log is off.
  template <class... Values>
    requires(sizeof...(Values) > 0)
  static void LogTiming(std::string_view format, const Values&... values) {
    if (!IsTimingLogOn()) return;
    WriteTimingLine(fmt::format(fmt::runtime(format), values...));
  }

  // ---- Background tasks and the debug pause ----
  // Runs `job` on the thread pool; the routine waits frame by frame until it has completed. A
  // failure is written to the engine log at exception level and the routine ends normally.
  static Platform::Routine RunInBackground(std::function<void()> job);
  // The same for a job with a result: `resultCallback` gets it on the main thread, inside the
  // step that sees the task complete. A failure is raised from that step (an
  // AggregateException holding it) and the callback is not called.
  template <class Job, class Callback>
  static Platform::Routine RunInBackground(Job job, Callback resultCallback);
  // In the background: the matching RunInBackground routine (not started). Otherwise the job
  // (and the callback) run now and there is no routine.
  static std::optional<Platform::Routine> MaybeRunInBackground(bool background, std::function<void()> job);
  template <class Job, class Callback>
  static std::optional<Platform::Routine> MaybeRunInBackground(bool background, Job job, Callback resultCallback);
  // Sets Pause and PauseReason, then waits while Pause is on: at least one frame.
  static Platform::Routine MaybePause(std::string reason);

  // This program is the player, never the editor.
  static bool IsInEditMode() noexcept { return false; }
  static bool IsInEditor() noexcept { return false; }
  static bool IsInEditorPlayMode() noexcept { return false; }
  static void StartRoutineMaybeInEditMode(Platform::RoutineRunner& owner, Platform::Routine routine);
  static void StartRoutine(Platform::RoutineRunner& owner, Platform::Routine routine);
  // Hands the URL to the platform (only http and https URLs are opened).
  static void OpenUrl(std::string_view url);

  // ---- Asset loading ----
  // Callbacks run on the main thread inside a routine step and get nullptr for "none". Every
  // routine releases the requests and loads it started, also when it is destroyed half-way.
  template <class T>
  using AssetCallback = std::function<void(std::shared_ptr<T>)>;
  template <class T>
  using BatchCallback =
      std::function<void(const Platform::LocationList& locations, const std::vector<std::shared_ptr<T>>& results)>;

  // One asset, after the debug pause when EnablePause is on.
  template <class T>
  static Platform::Routine LoadAsset(std::string path, AssetCallback<T> resultCallback);
  // A batch, after the debug pause when EnablePause is on.
  template <class T>
  static Platform::Routine LoadAssetAsync(std::vector<std::string> keys, BatchCallback<T> callback);
  template <class T>
  static Platform::Routine LoadAssetInternal(std::string path, AssetCallback<T> resultCallback) {
    return LoadAssetUsingFetchables<T>(std::move(path), std::move(resultCallback));
  }
  template <class T>
  static Platform::Routine LoadAssetMaybeInEditMode(std::string path, AssetCallback<T> resultCallback) {
    return LoadAssetInternal<T>(std::move(path), std::move(resultCallback));
  }
  template <class T>
  static Platform::Routine LoadAssetsInternal(std::vector<std::string> paths, AssetCallback<T> resultCallback);
  template <class T>
  static Platform::Routine LoadAssetsMaybeInEditMode(std::vector<std::string> paths, AssetCallback<T> resultCallback) {
    return LoadAssetsInternal<T>(std::move(paths), std::move(resultCallback));
  }
  // The first location of `path` whose type is T or derives from T, loaded as T.
  template <class T>
  static Platform::Routine LoadAssetUsingFetchables(std::string path, AssetCallback<T> resultCallback);
  // One callback per address, in list order (none for an address without a location).
  template <class T>
  static Platform::Routine LoadAssetsUsingFetchables(std::vector<std::string> paths, AssetCallback<T> resultCallback);
  // The locations of all keys (restricted to T), all loaded at once; one callback.
  template <class T>
  static Platform::Routine LoadAssetsUsingFetchablesInternal(std::vector<std::string> keys, BatchCallback<T> callback);
  static void HackeFetchablesInternal() noexcept {}

  // Drops the class-wide state and both flag sets; the next use initialises them again from the
  // preferences and the data folder (tests; a host that switches data folders).
  static void Reinitialize();

 private:
  static bool IsTimingLogOn();
  static void WriteTimingLine(std::string_view message);
  static void LogTypeMismatch(std::string_view typeName, std::string_view path);
};

// ---- Template definitions ----

template <class Job, class Callback>
Platform::Routine VivideUtil::RunInBackground(Job job, Callback resultCallback) {
  using T = std::invoke_result_t<Job&>;
  Platform::Task<T> task = Platform::Task<T>::Run(std::move(job));
  while (!task.IsCompleted()) co_await Platform::NextFrame{};
  resultCallback(task.Result());
}

template <class Job, class Callback>
std::optional<Platform::Routine> VivideUtil::MaybeRunInBackground(bool background, Job job, Callback resultCallback) {
  if (background) return RunInBackground(std::move(job), std::move(resultCallback));
  resultCallback(job());
  return std::nullopt;
}

template <class T>
Platform::Routine VivideUtil::LoadAsset(std::string path, AssetCallback<T> resultCallback) {
  if (EnablePause()) {
    std::string reason = "Loading asset: " + path;
    co_await MaybePause(std::move(reason));
  }
  co_await LoadAssetUsingFetchables<T>(std::move(path), std::move(resultCallback));
}

template <class T>
Platform::Routine VivideUtil::LoadAssetAsync(std::vector<std::string> keys, BatchCallback<T> callback) {
  if (EnablePause()) {
    // Built outside the co_await expression: g++ 12 miscompiles conditional temporaries there.
    std::string first;
    if (!keys.empty()) first = keys.front();
    std::string reason = fmt::format("Loading {0} assets: {1}", keys.size(), first);
    co_await MaybePause(std::move(reason));
  }
  co_await LoadAssetsUsingFetchablesInternal<T>(std::move(keys), std::move(callback));
}

template <class T>
Platform::Routine VivideUtil::LoadAssetsInternal(std::vector<std::string> paths, AssetCallback<T> resultCallback) {
  co_await LoadAssetsUsingFetchables<T>(std::move(paths), std::move(resultCallback));
}

template <class T>
Platform::Routine VivideUtil::LoadAssetUsingFetchables(std::string path, AssetCallback<T> resultCallback) {
  Platform::ScopedOperation<Platform::LocationList> request(
      Platform::AssetCatalog::Current().LoadResourceLocationsAsync(path));
  if (!request.IsDone()) co_await request.Handle();
  const Platform::LocationList& locations = request.Handle().Result();
  if (locations.empty()) {
    if (resultCallback) resultCallback(nullptr);
    co_return;  // the request is released on the way out
  }
  for (const Platform::ResourceLocation& location : locations) {
    if (!Platform::AssetTypes::IsAssignable(location.ResourceType, T::TypeName)) continue;
    Platform::ScopedOperation<std::shared_ptr<T>> load(Platform::AssetCatalog::Current().LoadAssetAsync<T>(location));
    co_await load.Handle();
    if (resultCallback) resultCallback(load.Handle().Result());
    co_return;
  }
  LogTypeMismatch(T::TypeName, path);
  if (resultCallback) resultCallback(nullptr);
}

template <class T>
Platform::Routine VivideUtil::LoadAssetsUsingFetchablesInternal(std::vector<std::string> keys, BatchCallback<T> callback) {
  Platform::ScopedOperation<Platform::LocationList> request(
      Platform::AssetCatalog::Current().LoadResourceLocationsAsync(keys, T::TypeName));
  co_await request.Handle();  // one wait, even when the answer is already there
  Platform::LocationList locations = request.Handle().Result();
  request.Release();

  std::vector<Platform::ScopedOperation<std::shared_ptr<T>>> loads;
  loads.reserve(locations.size());
  for (const Platform::ResourceLocation& location : locations) {
    loads.emplace_back(Platform::AssetCatalog::Current().LoadAssetAsync<T>(location));
  }
  for (;;) {
    bool allDone = true;
    for (const auto& load : loads) {
      if (!load.IsDone()) {
        allDone = false;
        break;
      }
    }
    if (allDone) break;
    co_await Platform::NextFrame{};
  }
  std::vector<std::shared_ptr<T>> results;
  results.reserve(loads.size());
  for (const auto& load : loads) results.push_back(load.Handle().Result());
  if (callback) callback(locations, results);
  // The loads are released when `loads` goes.
}

template <class T>
Platform::Routine VivideUtil::LoadAssetsUsingFetchables(std::vector<std::string> paths, AssetCallback<T> resultCallback) {
  if (paths.empty()) co_return;
  co_await LoadAssetsUsingFetchablesInternal<T>(
      paths, [&paths, &resultCallback](const Platform::LocationList& locations, const std::vector<std::shared_ptr<T>>& results) {
        for (const std::string& address : paths) {
          std::shared_ptr<T> result;
          for (std::size_t i = 0; i < locations.size(); ++i) {
            if (locations[i].InternalId == address) {
              result = results[i];
              break;
            }
          }
          if (resultCallback) resultCallback(std::move(result));
        }
      });
}

}  // namespace VORN
