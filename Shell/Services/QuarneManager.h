#pragma once
// QuarneManager: the kernel's service that hosts the app-level Lua scripts. The Lua host itself
// is not in this build: the service weighs 35 in the loading progress and reports itself loaded
// at once, and its two entry calls end at once after one log line. The app-wide statics that
// other shell code reads live here already.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Shell/Services/TamsoSingleton.h"

namespace VORN::Platform {
class Asset;
}
namespace VORN::Engine::QVBridge {
class Sprite;
}

namespace VORN::BrackMoor {

class QuarneManager final : public TamsoSingleton<QuarneManager> {
 public:
  static constexpr std::string_view Name = "QuarneManager";
  static constexpr std::string_view NoScriptsMessage = "no app-level scripts in this build";

  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  float LoadingWeight() const override { return 35.0f; }

  // The scripts' two entry points (their initialisation, then the start after the player's tap).
  Platform::Routine InitLua(ProgressCallback progressCallback);
  Platform::Routine LaunchLuaEntry(std::function<void()> startLoadingPage, std::function<void()> afterLoadingPage);

  // The app runs as an arcade build.
  static inline bool ArcadeMode = false;

  // The current UTC time in the sortable form "2024-03-05T07:08:09" (no fraction, no zone).
  static std::string DateTimeUtcNowString();
  static std::string SortableUtc(std::chrono::system_clock::time_point time);

  static void ResetStatics() noexcept { ArcadeMode = false; }

  // ---- Shell API for the app-level scripts (QuarneManagerApi.cpp) ----
  // Settings and device facts.
  static bool IsPlayMusic();
  static void SetIsPlayMusic(bool on);
  static bool IsPlaySound();
  static void SetIsPlaySound(bool on);
  static bool IsFps30();
  static void SetIsFps30(bool on);
  static bool IsUsingDynamicShadow();
  static void SetIsUsingDynamicShadow(bool on);
  static bool IsUsingSpotlight();
  static void SetIsUsingSpotlight(bool on);
  static std::int32_t ResolutionLevel();
  static void SetResolutionLevel(std::int32_t level);
  static bool AbleUseDynamicShadow();
  static std::int32_t MaximumResolutionLevel();
  static std::optional<std::string> ResVersion();
  // The engine's background-upload quality settings; setting one logs "<Name>: <old> -> <new>".
  static std::int32_t AsyncUploadTimeSlice();
  static void SetAsyncUploadTimeSlice(std::int32_t value);
  static std::int32_t AsyncUploadBufferSize();
  static void SetAsyncUploadBufferSize(std::int32_t value);
  // Set by the host on the platform's low-memory notification; scripts read and clear it.
  bool MemoryWarningFlag = false;
  static bool Is64BitProcess() noexcept { return sizeof(void*) == 8; }
  static bool IsIPhonePlayer();
  static bool IsAndroidPlayer();

  // Time and identity. The clock is the system's unless a test sets one.
  using UtcClock = std::function<std::chrono::system_clock::time_point()>;
  static void SetClockForTests(UtcClock clock);
  static std::chrono::system_clock::time_point UtcNow();
  static std::chrono::system_clock::time_point UnixTimeBase() noexcept { return {}; }
  // Whole seconds since 1970-01-01 00:00:00 UTC, truncated toward zero, in 32 bits.
  static std::int32_t GetUnixTime();
  // 1970-01-01 00:00:00 UTC plus `ts` seconds in the device's local time zone.
  static std::tm GetLocalTime(std::int32_t ts);
  // A random version-4 UUID, 36 characters, lower-case hex (bits from OpenSSL's generator).
  static std::string NewUuid();
  static std::string NewPassword() { return NewUuid(); }
  // The display weight of a name: per user-perceived character, its UTF-8 bytes minus 1, at
  // least 1. Bytes that are not UTF-8 count as the replacement character each.
  static std::int32_t GetNameStringLength(std::string_view text);

  // The platform game services' local user.
  static bool AccountAuthenticated();
  static std::optional<std::string> GetAccountId();
  static std::optional<std::string> GetAccountName();
  using AuthenticateCallback = std::function<void(bool succeeded, std::string reason)>;
  static constexpr float AuthenticateTimeoutSeconds = 10.0f;
  // Runnable routine: signs in, giving up after 10 s of frame time (a late answer still reaches
  // `callback`).
  static Platform::Routine AccountAuthenticate(AuthenticateCallback callback);

  // Machine translation from the detected language into the current one.
  using TextCallback = std::function<void(std::string)>;
  static constexpr float TranslateTimeoutSeconds = 10.0f;
  static Platform::Routine Translate(std::string text, TextCallback callback, TextCallback failureCallback);

  // Runnable routine: a copy of the object template at `key` under `parent` (none: the top),
  // keeping the template's world placement with `instantiateInWorldSpace`; `callback` gets the
  // copy, or none when no such template loads.
  using InstanceCallback = std::function<void(std::optional<Platform::SceneObjectId>)>;
  Platform::Routine Instantiate(std::string key, InstanceCallback callback, Platform::SceneObjectId parent = {},
                                bool instantiateInWorldSpace = false);

  // Runnable routines: the asset (or sprite) at the address `path`, or none when there is no such
  // asset or it is of another kind.
  static Platform::Routine LoadAsset(std::string path, std::function<void(std::shared_ptr<Platform::Asset>)> callback);
  static Platform::Routine LoadSprite(std::string path,
                                      std::function<void(std::shared_ptr<Engine::QVBridge::Sprite>)> callback);
  // Destroys the object that holds the instanced-animation renderer, if there is one.
  void DestroyGpuAnimationManager();

  // App control and diagnostics.
  void RestartApplication();
  static void RequestAppStoreReview() {}
  void UpdateLaunchState(std::string_view state);
  void SetLaunchProperty(std::string_view key, std::string_view value);
  void FinishLaunch();
  // ---- end of the shell API ----
};

}  // namespace VORN::BrackMoor
