#pragma once
// BuildInfo: values fixed when the build is made (the engine's debug-log and cheat defaults and
// the source revision), the version text built from them, and the launch page's version text.
// HotUpdateConfig: the hot update's settings. BrackMoorPlatform::Configuration: the arcade access
// token the content platform's requests carry.

#include <optional>
#include <string>
#include <string_view>

namespace VORN::BrackMoor {

struct EngineConfiguration {
  bool OutputDebugLog = false;
  bool EnableCheat = false;
};

struct BuildInfo {
  EngineConfiguration Engine;
  std::string CommitSha;  // may be empty

  // The app's version text, then "." and CommitSha when that is not empty.
  std::string Version() const;
  // The engine's name of the running platform.
  static std::string Platform();
  // The build's own values (the revision the build was made from, when the build names one).
  static BuildInfo Current();
};

// The launch page's version text: the version, "." and `patch` when not empty, a line break and
// the first 8 characters of the catalogue hash. Without a hash, only the first line.
std::string LaunchVersionText(std::string_view appVersion, std::string_view patch,
                              const std::optional<std::string>& catalogueHash);

struct HotUpdateConfig {
  // When the game server cannot be reached for the content location, loading starts at once.
  bool AllowOfflineMode = false;
};

}  // namespace VORN::BrackMoor

// Kept apart from VORN::Platform, which the shell's code names throughout.
namespace VORN::BrackMoorPlatform {

struct Configuration {
  // Written by the platform service; appended to the content platform's requests.
  static inline std::optional<std::string> ArcadeToken;
  static void ResetStatics() { ArcadeToken.reset(); }
};

}  // namespace VORN::BrackMoorPlatform
