#pragma once
// GameKernel: the app's long-lived root object. The launch creates it once per start of the app;
// it creates the fourteen shell services in a fixed order as children of its own object (marked
// to survive scene loads), initialises them one after another with weighted progress, loads the
// language data, reads and writes the player's settings in the preferences store, knows the game
// server's address and reacts to assets that fail to load.
//
// The services are destroyed with the kernel's object (a soft restart does this); their class
// slots return to none then. The class-wide addresses survive a soft restart. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shell/Services/TamsoSingleton.h"
#include "platform/deployment/Deployment.h"
#include "platform/localization/Localization.h"

namespace vorn::brackmoor::proto {
class PatchDataResponse;
}
namespace VORN::Platform::Http {
class WebClient;
}

namespace VORN::BrackMoor {

class LaunchPagePopup;

class GameKernel final : public TamsoSingleton<GameKernel> {
 public:
  static constexpr std::string_view Name = "GameKernel";
  static constexpr std::string_view NeedToClearCacheKey = "NeedToClearCache";
  static constexpr std::string_view ServerAddressKey = "NetworkManager.ServerAddress";
  // The content address before the hot update sets one: a reserved name that reaches no server.
  static constexpr std::string_view PlaceholderResPath = "https://content.invalid/";

  // ---- Content patch state (filled by the content patch) ----
  std::optional<std::string> PatchVersion;
  std::map<std::string, std::vector<std::uint8_t>> PatchFiles;
  bool IsWaitingPatching = false;
  std::shared_ptr<Platform::LanguageSource> LoadedLanguageSource;

  // ---- Content patch (Shell/Patch/GameKernelPatch.cpp) ----
  // Where the patch request goes out and which app version it is for; set by the launch.
  struct PatchEnvironment {
    Platform::Http::WebClient* Web = nullptr;  // none: the request fails as without a network
    std::string AppVersion;
  };
  PatchEnvironment PatchSource;
  // The Ed25519 public key (64 lowercase hex digits) that signs patches: the deployment's
  // "patch_public_key". Without one no patch is requested, stored or applied.
  static std::optional<std::string>& PatchPublicKey();
  // Starts DoPatchData hosted by the kernel; the stored patch is applied and the request sent
  // before it returns. `callback` gets the version of each patch put in force.
  void TryToPatchData(std::function<void(std::string_view)> callback);
  // Starts the analytics first-day play-time tracker (EventLogger::LogGameTime) as a routine of
  // the kernel, so that it lives as long as the kernel does.
  void StartLogGameTime();
  Platform::Routine DoPatchData(std::function<void(std::string_view)> callback);
  // Makes `patchData` (normal form, already checked) the patch in force.
  void UpdatePatchData(const vorn::brackmoor::proto::PatchDataResponse& patchData);
  void SetIsWaitingPatching(bool waiting) noexcept { IsWaitingPatching = waiting; }
  void SetPatchVersion(std::optional<std::string> version) { PatchVersion = std::move(version); }

  // ---- Class-wide state ----
  static std::optional<std::string>& ResVersion();  // local hash of the main content catalogue
  static std::string& ResPath();                    // base address of remote content
  static std::string& ExpandResPath();
  // The game server's base address when no app configuration names one: a deployment setting,
  // none in a release build without a deployment file.
  static std::optional<std::string>& DefaultServerAddress();
  // The game server's push channel, "host:port" (the deployment's "push_address"); none without.
  static std::optional<std::string>& PushAddress();
  // Takes the game server's default address and the content address before the hot update from
  // the deployment settings (what they leave unset stays as it is).
  static void ApplyDeployment(const Platform::DeploymentSettings& settings);
  // Test hook: the class-wide state as at start-up.
  static void ResetStatics();

  // ---- Services ----
  const std::vector<BaseTamsoSingleton*>& Services() const noexcept { return m_services; }
  // Initialises every service in order (weighted progress, one frame between two services).
  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  // The kernel's progress while a service of `weight` reports `progress`, after services of
  // `loaded` weight out of `total`. Values beyond 0..1 pass through unchanged.
  static float WeightedProgress(float loaded, float weight, float progress, float total) noexcept {
    return (loaded + weight * progress) / total;
  }

  // Loads the language data; on failure reports it, shows the asset-error popup and calls
  // `onLoadingFailed` (may be empty).
  Platform::Routine LoadLanguage(std::function<void()> onLoadingFailed);
  // An asset failed to load: the next launch clears the asset cache, and the popup says so.
  void OnFailedLoadAssetbundle();
  void SetPopupObject(LaunchPagePopup* popup);

  // ---- Game server ----
  // The base address (the app configuration's HTTPS address, else DefaultServerAddress, the
  // preference "NetworkManager.ServerAddress" replacing either), joined with `path` when given.
  // Empty when there is no address at all.
  static std::string GetServerAddress(std::string_view path = {});
  // `server` without its trailing '/' and `path` without its leading '/', joined by one '/'.
  static std::string CombineUrl(std::string_view server, std::string_view path);
  // The message parsed from `data`; a message with every field unset when `data` is no valid one.
  template <class Message>
  static Message SafeParseFrom(std::string_view data) {
    Message message;
    if (!message.ParseFromArray(data.data(), static_cast<int>(data.size()))) return Message{};
    return message;
  }

  // ---- Settings (each read goes to the preferences store) ----
  static bool IsPlayMusic();
  static void SetIsPlayMusic(bool on);
  static bool IsPlaySound();
  static void SetIsPlaySound(bool on);
  static bool IsUsingDynamicShadow();
  static void SetIsUsingDynamicShadow(bool on);
  static bool IsUsingSpotlight();
  static void SetIsUsingSpotlight(bool on);
  // Setting it also sets the target frame rate: 30 when on, else the platform's default.
  static bool IsFps30();
  static void SetIsFps30(bool on);
  static std::int32_t ResolutionLevel();
  // Values above MaximumResolutionLevel are stored as MaximumResolutionLevel.
  static void SetResolutionLevel(std::int32_t level);
  static std::int32_t MaximumResolutionLevel();
  static bool AbleUseDynamicShadow();

 protected:
  void Awake() override;

 private:
  static void EnsureClassInitialised();

  std::vector<BaseTamsoSingleton*> m_services;
  Platform::SceneObjectId m_popup;
};

}  // namespace VORN::BrackMoor
