#pragma once
// QuarneManager: the kernel's service that hosts the app-level Lua scripts. The Lua host itself
// is not in this build: the service weighs 35 in the loading progress and reports itself loaded
// at once, and its two entry calls end at once after one log line. The app-wide statics that
// other shell code reads live here already.

#include <chrono>
#include <functional>
#include <string>

#include "Shell/Services/TamsoSingleton.h"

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
};

}  // namespace VORN::BrackMoor
