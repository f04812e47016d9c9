#pragma once
// GameLaunch: the launch scene's component. It carries the app from the launch scene's creation
// to the hand-over to the app-level scripts: launch states for the diagnoser, the asset cache
// kept in step with the app version, the language choice, the hot update of remote content (when
// the build has no app configuration and is not an arcade build), the kernel and its services,
// the language data, the services' initialisation on a weighted progress bar, the scripts'
// initialisation, the looping "tap to continue" and, at the first tap after loading, the
// scripts' start.
//
// Everything runs on the main thread inside the world's frames. The host pumps the remote
// content, the asset catalogue and the diagnoser once per frame before the world (LaunchHost
// does all of it). Every hot-update step either starts the next one or waits in the popup for
// the player; each chain ends in StartLoading unless the player stays in a retry loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shell/Launch/BuildInfo.h"
#include "Shell/Launch/LaunchUi.h"
#include "platform/localization/Localization.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::Platform {
class App;
class RemoteContent;
namespace Http {
class WebClient;
class WebRequest;
}  // namespace Http
}  // namespace VORN::Platform

namespace VORN::BrackMoor {

class GameLaunchDiagnoser;
class LaunchPagePopup;

// What the launch takes from its surroundings.
struct LaunchEnvironment {
  // Sends the content-location request; none makes it fail as without a network.
  Platform::Http::WebClient* Web = nullptr;
  // The asset system's remote part (initialisation, catalogue hash, checks, sizes, downloads);
  // none: initialisation succeeds with no catalogue and every check fails.
  Platform::RemoteContent* Content = nullptr;
  // The built-in resource "app" (none when the build carries no app configuration).
  std::shared_ptr<const Platform::App> AppConfiguration;
  // The built-in resource "HotUpdateConfig".
  HotUpdateConfig HotUpdate;
  // The app's version text (sent in the content-location request, shown in the version text).
  std::string AppVersion = "1.0.0";
  // The engine's name of the running platform ("Android", "IPhonePlayer", "LinuxPlayer", ...).
  std::string PlatformName = "LinuxPlayer";
  // The device's system language, by its English name ("Korean", "Chinese", ...).
  std::string SystemLanguage = "English";
  // True when the primary mouse button went down in this frame or a touch is on the screen.
  std::function<bool()> TapThisFrame;
  // The scripts' start, called once at the first tap with the two hand-over callbacks. Empty:
  // the Lua host's entry call (GameLaunch::StartScripts).
  using HandOverCall =
      std::function<void(std::function<Platform::SceneObjectId()>, std::function<void(Platform::SceneObjectId)>)>;
  HandOverCall HandOver;
  // Shows the performance statistics overlay when the player asked for it (the engine's
  // MaybeShow); empty: the build has no overlay.
  std::function<void()> MaybeShowPerformanceStats;
  // True when the deployment names no server (a release build without a deployment file): the
  // launch says so and starts offline instead of asking for an update it cannot get.
  bool Offline = false;
  // Sees every launch state as it is recorded (the diagnoser gets them all the same).
  std::function<void(std::string_view)> OnState;
};

// The launch page's objects that the launch scene hands the component.
struct LaunchPageParts {
  Platform::SceneObjectId StartPage;
  Platform::SceneObjectId LoadingBar;
  Platform::SceneObjectId TapToContinueParent;
  UiImage* TapToContinueImage = nullptr;
  LaunchPagePopup* Popup = nullptr;
  bool FakeInput = false;
};

// An alpha tween on one image: to a target over a duration, or back and forth forever.
struct AlphaTween {
  float From = 0.0f;
  float To = 1.0f;
  float Duration = 1.0f;
  float Elapsed = 0.0f;
  bool Loop = false;
  bool Running = false;
  // Advances by `deltaTime` seconds; returns the alpha.
  float Advance(float deltaTime);
};

class GameLaunch final : public Platform::SceneComponent {
 public:
  static constexpr std::string_view CachedBundleVersionKey = "Cached Bundle Version";
  static constexpr std::string_view CachedRemotePathKey = "CachedRemotePath";
  static constexpr std::string_view UuidKey = "uuid";
  static constexpr std::string_view ArcadeEntryPoint = "[ARCADE]";
  static constexpr std::string_view DefaultLabel = "default";
  static constexpr std::string_view LanguageLabel = "language";
  static constexpr std::string_view SizeFormat = "{0}\n\n[{1:F1} MB]";
  static constexpr int ResTimeoutSeconds = 5;
  static constexpr std::string_view DisableFacebookMarker = "disable_facebook.txt";
  static constexpr std::string_view OfflineNotice =
      "No deployment settings name a server: the app starts offline, without checking for updates";

  GameLaunch(LaunchEnvironment environment, const LaunchPageParts& parts);

  // ---- The launch page ----
  float LoadingBarFill = 0.0f;  // the bar's fill amount, 0..1
  Platform::TextWidget LoadingText;
  Platform::TextWidget VersionText;
  Platform::TextWidget TapToContinueText;
  UiImage* TapToContinueImage = nullptr;  // carries the tap text's alpha
  Platform::SceneObjectId TapToContinueParent;
  Platform::SceneObjectId StartPage;
  Platform::SceneObjectId LoadingBar;
  LaunchPagePopup* Popup = nullptr;
  bool FakeInput = false;

  // ---- Operations ----
  void StartLoading();
  Platform::Routine DoStartLoading();
  void DoHotUpdate();
  Platform::Routine FetchResDownloadUrl();
  Platform::Routine UpdateCatalog();
  Platform::Routine CheckLanguageDownloadSize();
  Platform::Routine CheckDownloadSize();
  Platform::Routine DoDownload(double downloadSize);
  Platform::Routine DoDownloadLanguage(double downloadSize);
  static bool CheckNeedLanguageHotUpdate();
  // True when the marker file switches the social service off.
  static bool DisableFacebook();
  Platform::Routine InitializeFacebook();
  void InitializeAppsFlyer();
  static void SetCurrentLanguage(std::string_view language);
  void CheckDefaultSystemLanguage();
  void UpdateVersionText(std::string_view patch);
  void SetLoadingProgress(float progress);
  void LoadingCompleted();
  void ShowTapToContinue();
  void HideTapToContinue();
  Platform::SceneObjectId StartLoadingPage() const;
  // The Lua host's entry with the two hand-over callbacks: the scripts' GameMain.Start.
  static void StartScripts(std::function<Platform::SceneObjectId()> startLoadingPage,
                           std::function<void(Platform::SceneObjectId)> afterLoadingPage);
  void AfterLoadingPage(Platform::SceneObjectId loadingPage);

  // ---- Helpers the launch's texts use ----
  // The language a device's system language gives on a first launch.
  static std::string LanguageForSystemLanguage(std::string_view systemLanguage);
  // The popup text before a download: the term's text, an empty line and the size in MB.
  static std::string DownloadSizeText(std::string_view text, double bytes);
  // "{0} {1:F1}%": a progress text.
  static std::string PercentText(std::string_view text, double percent);
  // The launch state for a progress: "Loading {0}%" with progress × 100 (single precision)
  // rounded up.
  static std::string LoadingState(float progress);

  // ---- State ----
  bool Loaded() const noexcept { return m_loaded; }
  bool Starting() const noexcept { return m_starting; }
  // True once the low-memory notice has stopped the launch.
  bool Stopped() const noexcept { return m_stopped; }
  float TapToContinueAlpha() const noexcept { return TapToContinueImage != nullptr ? TapToContinueImage->Alpha : 0.0f; }

 protected:
  void Awake() override;

 private:
  Platform::Routine Start();
  Platform::Routine EveryFrame();
  void RecordState(std::string_view state);
  static std::string Term(std::string_view term);
  void StartChain(Platform::Routine routine);
  // Hands GameKernel::ResPath to the asset system's remote part before it starts.
  void PointContentAtResPath();
  Platform::Routine DownloadLabel(std::string_view label, double downloadSize, bool language);
  Platform::Routine CheckSize(std::string_view label, bool language);

  LaunchEnvironment m_environment;
  bool m_loaded = false;
  bool m_starting = false;
  bool m_stopped = false;
  HotUpdateConfig m_hotUpdateConfig;
  GameLaunchDiagnoser* m_gameLaunchDiagnoser = nullptr;
  AlphaTween m_tapTween;
};

}  // namespace VORN::BrackMoor
