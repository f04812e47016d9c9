/*
 * Runs the launch page from its first frame to the hand-over to the scripts. Awake prepares
 * preferences, cached content and the page, then starts EveryFrame, which animates and watches for
 * the tap, and Start, which picks a path. The hot update is a chain of coroutines, from address to
 * catalogue to size checks and downloads, in which each link starts the next and ends; popup
 * buttons re-enter it. Loading ends in DoStartLoading, whose LoadingCompleted sets m_loaded and so
 * lets EveryFrame accept one tap. AfterLoadingPage finally destroys the component.
 */
#include "Shell/Launch/LaunchFlow.h"

#include <cmath>

#include <fmt/format.h>

#include "Shell/Launch/App.h"
#include "Shell/Launch/GameLaunchDiagnoser.h"
#include "Shell/Launch/LaunchPagePopup.h"
#include "Shell/Launch/LaunchProgress.h"
#include "Shell/Launch/ResReply.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/QuarneManager.h"
#include "math/Utilities/LocalizationUtil.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/RemoteContent.h"
#include "platform/device/Device.h"
#include "platform/http/WebClient.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "platform/services/ServiceFacades.h"

namespace VORN::BrackMoor {

namespace {

using Platform::AsyncOperationStatus;
using Platform::LocalizationManager;
using Platform::Preferences;

// An empty preference counts as no language chosen; the fallback is returned but not stored.
std::string CurrentLanguageOr(std::string_view fallback) {
  const std::string language = Preferences::Shared().GetString(LocalizationManager::LanguagePreferenceKey);
  return language.empty() ? std::string(fallback) : language;
}

void LogApplicationError(std::string_view type, std::string_view text) {
  Platform::EventLogger::LogEvent("Application Error",
                                  {{"type", std::string(type)}, {"stringValue", std::string(text)}});
}

}  // namespace

// Adds the frame time and returns the alpha for the new moment. A single run stops itself at
// Duration and returns To from then on; a looping one goes on until it is replaced.
float AlphaTween::Advance(float deltaTime) {
  if (!Running) return To;
  Elapsed += deltaTime;
  // Keeps the divisions below from dividing by zero; a loop without length stays running and holds
  // To.
  if (Duration <= 0.0f) {
    Running = Loop;
    return To;
  }
  if (!Loop) {
    if (Elapsed >= Duration) {
      Running = false;
      return To;
    }
    return From + (To - From) * (Elapsed / Duration);
  }
  // Back and forth: From → To in the even legs, To → From in the odd ones.
  const float legs = Elapsed / Duration;
  // With From 0, To 1 and Duration 1, an Elapsed of 1.25 gives leg 1 and t 0.25, so the alpha is 1
  // + (0 - 1) * 0.25 = 0.75, on its way back.
  const auto leg = static_cast<std::int64_t>(std::floor(legs));
  const float t = legs - static_cast<float>(leg);
  return leg % 2 == 0 ? From + (To - From) * t : To + (From - To) * t;
}

GameLaunch::GameLaunch(LaunchEnvironment environment, const LaunchPageParts& parts)
    : TapToContinueImage(parts.TapToContinueImage),
      TapToContinueParent(parts.TapToContinueParent),
      StartPage(parts.StartPage),
      LoadingBar(parts.LoadingBar),
      Popup(parts.Popup),
      FakeInput(parts.FakeInput),
      m_environment(std::move(environment)) {}

// A term without a translation is shown as its own key, so a missing entry is visible and never an
// error.
std::string GameLaunch::Term(std::string_view term) {
  return LocalizationManager::GetTranslation(term).value_or(std::string(term));
}

// Either receiver may be absent. The diagnoser ignores states once it has finished, while OnState
// still gets them.
void GameLaunch::RecordState(std::string_view state) {
  if (m_gameLaunchDiagnoser != nullptr) m_gameLaunchDiagnoser->UpdateState(state);
  if (m_environment.OnState) m_environment.OnState(state);
}

// Matches exact names. Plain "Chinese" counts as Simplified, the names in the list are the same on
// both sides, and anything else becomes English.
std::string GameLaunch::LanguageForSystemLanguage(std::string_view systemLanguage) {
  if (systemLanguage == "Arabic") return "Arabic";
  if (systemLanguage == "Chinese" || systemLanguage == "ChineseSimplified") return "Chinese (Simplified)";
  if (systemLanguage == "ChineseTraditional") return "Chinese (Traditional)";
  for (std::string_view named : {"French", "German", "Italian", "Japanese", "Korean", "Portuguese", "Russian",
                                 "Spanish", "Thai"}) {
    if (systemLanguage == named) return std::string(named);
  }
  return "English";
}

// Counts a megabyte as 1024 * 1024 bytes: 5767168 bytes show as "[5.5 MB]".
std::string GameLaunch::DownloadSizeText(std::string_view text, double bytes) {
  return fmt::format("{}\n\n[{:.1f} MB]", text, bytes / 1024.0 / 1024.0);
}

std::string GameLaunch::PercentText(std::string_view text, double percent) {
  return fmt::format("{} {:.1f}%", text, percent);
}

std::string GameLaunch::LoadingState(float progress) {
  const float percent = progress * 100.0f;  // single precision, as the bar shows it
  // Rounds up, so a progress of 0.001 already reads "Loading 1%".
  return fmt::format("Loading {}%", static_cast<std::int64_t>(std::ceil(percent)));
}

// No stored language counts as English, which needs no language download of its own.
bool GameLaunch::CheckNeedLanguageHotUpdate() { return CurrentLanguageOr("English") != "English"; }

// Writes the preference as well as switching the manager, because the hot update and the language
// checks here read the preference.
void GameLaunch::SetCurrentLanguage(std::string_view language) {
  Preferences::Shared().SetString(LocalizationManager::LanguagePreferenceKey, language);
  LocalizationManager::SetCurrentLanguage(language);
}

void GameLaunch::CheckDefaultSystemLanguage() {
  // A stored choice wins, so the device's language is used only while none is stored.
  if (!Preferences::Shared().GetString(LocalizationManager::LanguagePreferenceKey).empty()) return;
  SetCurrentLanguage(LanguageForSystemLanguage(m_environment.SystemLanguage));
}

void GameLaunch::Awake() {
  // Fetched first, so that the states recorded below reach the diagnoser.
  m_gameLaunchDiagnoser = &GameLaunchDiagnoser::GetOrCreate();
  Platform::App::Instance() = m_environment.AppConfiguration;

  Preferences& preferences = Preferences::Shared();
  // A one-time request left in the preferences. The flag is reset even without a content system,
  // so the request does not come back at each launch.
  if (preferences.GetInt(GameKernel::NeedToClearCacheKey) == 1) {
    if (m_environment.Content != nullptr) m_environment.Content->ClearCache();
    preferences.SetInt(GameKernel::NeedToClearCacheKey, 0);
  }
  // A changed app version drops the cached content and catalogue. The HasKey test forces this when
  // no version was ever stored, whatever GetString returns then.
  if (m_environment.AppVersion != preferences.GetString(CachedBundleVersionKey) || !preferences.HasKey(CachedBundleVersionKey)) {
    if (m_environment.Content != nullptr) {
      m_environment.Content->ClearCache();
      m_environment.Content->DeleteCachedCatalog();
    }
    // Written after the clearing, so a launch cut short in between clears again next time.
    preferences.SetString(CachedBundleVersionKey, m_environment.AppVersion);
  }

  RecordState("Awake.uuid");
  Platform::CrashAnalytics& crash = *Platform::ServiceFacades::Current().Crash;
  // The crash key is set only for a known uuid; the launch time below is set in any case.
  if (const std::string uuid = preferences.GetString(UuidKey); !uuid.empty()) crash.SetCustomKey("uuid", uuid);
  crash.SetCustomKey("Launch Time", QuarneManager::DateTimeUtcNowString());
  RecordState("Awake.ThreadPriority");
  RecordState("Awake.Log");
  VivideUtil::LogTiming("GameLaunch awake");
  RecordState("Awake.Kochava");
  RecordState("Awake.PerformanceStatsOverlay");
  if (m_environment.MaybeShowPerformanceStats) m_environment.MaybeShowPerformanceStats();
  RecordState("Awake.Language");
  CheckDefaultSystemLanguage();
  RecordState("Awake.TapToContinue");
  if (!TapToContinueParent.IsNone()) World().SetActive(TapToContinueParent, false);
  RecordState("Awake.Popup");
  if (Popup != nullptr) Popup->Close();
  RecordState("AfterAwake");

  // The routines start once the page is in its initial state. EveryFrame ignores taps until
  // m_loaded is set, so it can run beside the whole loading chain.
  StartRoutine(EveryFrame());
  StartRoutine(Start());
}

// Initialises the services, then picks one of four ways on: stop at the low-memory notice, load at
// once for a configured app or arcade mode, load without an update when offline, or begin the hot
// update.
Platform::Routine GameLaunch::Start() {
  RecordState("Start");
  VivideUtil::LogTiming("GameLaunch start");
  if (!DisableFacebook()) co_await InitializeFacebook();

  RecordState("EventLogger.Init");
  Platform::EventLogger::Init();
  RecordState("InitializeAppsFlyer");
  InitializeAppsFlyer();

  const Platform::App* app = m_environment.AppConfiguration.get();
  if (app != nullptr && app->Configuration) {
    // A configured app without localization runs in English, and the stored preference is
    // overwritten to match.
    if (!app->HasLocalization()) SetCurrentLanguage("English");
    if (app->EntryPoint() == ArcadeEntryPoint) QuarneManager::ArcadeMode = true;
    const std::string& notice = app->Configuration->ios().low_memory_notice();
    // An empty notice switches this stop off, even on a machine with little memory.
    if (m_environment.PlatformName == "IPhonePlayer" && VivideUtil::IsLowMemoryMachine() && !notice.empty()) {
      if (Popup != nullptr) Popup->Open().SetContent(notice);
      // No loading routine is started after this, so m_loaded stays unset and the page remains on
      // the notice.
      m_stopped = true;
      co_return;
    }
  } else {
    const std::string language = CurrentLanguageOr("English");
    // Without an app configuration these two languages are replaced even if Awake has just taken
    // them from the device, and this happens before the update chain reads the preference.
    if (language == "Thai" || language == "Arabic") SetCurrentLanguage("English");
  }
  Platform::EventLogger::SetUserPropertyString("Language", CurrentLanguageOr("English"));
  VivideUtil::LogTiming("Before game kernel create");

  // Arcade mode can come from the entry point checked above or from an arcade entry scene that ran
  // before this one; both skip the hot update.
  if ((app == nullptr || !app->Configuration) && !QuarneManager::ArcadeMode) {
    if (m_environment.Offline) {
      Platform::Log::Warning(std::string(OfflineNotice));
      StartLoading();
      co_return;
    }
    DoHotUpdate();
    co_return;
  }
  // Awaited directly, since this path has no chain link to start and no popup that could re-enter
  // it.
  co_await DoStartLoading();
}

bool GameLaunch::DisableFacebook() {
  // The presence of the file is the switch; its content is not read.
  if (Platform::PersistentData::FileExists(DisableFacebookMarker)) {
    Platform::Log::Info("Skipping facebook because disable_facebook.txt");
    return true;
  }
  return false;
}

Platform::Routine GameLaunch::InitializeFacebook() {
  Platform::SocialService& social = *Platform::ServiceFacades::Current().Social;
  if (!social.IsInitialized()) {
    // The social service starts at once here: its completion has run when Init returns.
    Platform::Log::Info("Facebook initialize.");
    social.Init();
    co_await Platform::NextFrame{};
    // Looked at one frame after Init. A failure ends only this routine, and Start, which awaits
    // it, carries on with the other services.
    if (!social.IsInitialized()) {
      Platform::Log::Error("Facebook failed to initialize.");
      co_return;
    }
  }
  Platform::Log::Info("Facebook activate.");
  social.ActivateApp();
}

void GameLaunch::InitializeAppsFlyer() {
  const Platform::App* app = m_environment.AppConfiguration.get();
  if (app == nullptr || !app->Configuration) return;
  const std::string& key = app->Configuration->apps_flyer().key();
  // Without a key neither the callbacks object nor the attribution service is started.
  if (key.empty()) return;
  const Platform::SceneObjectId callbacks = World().CreateObject("AppsFlyerTrackerCallbacks");
  World().DontDestroyOnLoad(callbacks);
  Platform::ServiceFacades::Current().Attribution->Start(key);
}

Platform::Routine GameLaunch::EveryFrame() {
  for (;;) {
    // Comes first in the loop, so each continue below leads back to a wait and cannot spin within
    // a frame.
    co_await Platform::NextFrame{};
    // Stands ahead of the tap checks, which skip the rest of the loop, so the fade-out started by
    // a tap still plays to its end.
    if (TapToContinueImage != nullptr && m_tapTween.Running) {
      TapToContinueImage->Alpha = m_tapTween.Advance(Platform::Device::DeltaTime());
    }
    if (!m_loaded || m_starting) continue;
    // FakeInput stands for a tap and wins over the hook; it takes effect in the first pass after
    // loading has completed.
    const bool tapped = FakeInput || (m_environment.TapThisFrame && m_environment.TapThisFrame());
    if (!tapped) continue;
    Platform::EventLogger::LogEvent("Tap To Continue", std::string_view{});
    RecordState("TapToContinue");
    // Must be set before the callbacks are handed over, because StartLoadingPage gives out an
    // empty id until then. It also keeps a second tap from handing over twice.
    m_starting = true;
    HideTapToContinue();
    // The scripts may keep the callbacks past this component's end: each finds it again by its
    // object and does nothing once it is gone.
    Platform::SceneWorld* world = &World();
    const Platform::SceneObjectId object = Object();
    // The callbacks hold the world by pointer, so the world itself must outlive them; only the
    // component is looked up afresh.
    auto startLoadingPage = [world, object] {
      const GameLaunch* launch = world->GetComponent<GameLaunch>(object);
      return launch != nullptr && !launch->IsDestroyed() ? launch->StartLoadingPage() : Platform::SceneObjectId{};
    };
    auto afterLoadingPage = [world, object](Platform::SceneObjectId page) {
      GameLaunch* launch = world->GetComponent<GameLaunch>(object);
      if (launch != nullptr && !launch->IsDestroyed()) launch->AfterLoadingPage(page);
    };
    // A HandOver hook replaces the script start below and receives the same two callbacks.
    if (m_environment.HandOver) {
      m_environment.HandOver(startLoadingPage, afterLoadingPage);
    } else {
      StartScripts(startLoadingPage, afterLoadingPage);
    }
  }
}

void GameLaunch::StartScripts(std::function<Platform::SceneObjectId()> startLoadingPage,
                              std::function<void(Platform::SceneObjectId)> afterLoadingPage) {
  QuarneManager* lua = QuarneManager::Instance();
  if (lua == nullptr) return;
  // The Lua host's entry calls take no page: the scripts fetch it through the first callback and
  // hand their own loading page back through the second.
  lua->StartRoutine(lua->LaunchLuaEntry([startLoadingPage] { startLoadingPage(); },
                                        [startLoadingPage, afterLoadingPage] { afterLoadingPage(startLoadingPage()); }));
}

// Makes the next link a routine of its own and not a child of the caller. A link can therefore end
// right after this call, and a popup button can start one long after the routine that opened the
// popup has ended.
void GameLaunch::StartChain(Platform::Routine routine) { StartRoutine(std::move(routine)); }

void GameLaunch::PointContentAtResPath() {
  // The content location in force when the asset system starts: the one the game server named,
  // the cached one, or the deployment's; the placeholder names no server and changes nothing.
  const std::string& location = GameKernel::ResPath();
  if (m_environment.Content != nullptr && location != GameKernel::PlaceholderResPath) m_environment.Content->SetBaseUrl(location);
}

void GameLaunch::StartLoading() { StartChain(DoStartLoading()); }

void GameLaunch::DoHotUpdate() {
  // Copied before the chain starts, because FetchResDownloadUrl reads the copy when a request
  // fails, on retries too.
  m_hotUpdateConfig = m_environment.HotUpdate;
  LocalizationUtil::SetTextMaybeRightToLeft(LoadingText, Term("ui/hot_update/check_update"));
  LoadingBarFill = 0.0f;
  StartChain(FetchResDownloadUrl());
}

// Asks the game server where the content lives. A usable address is stored and leads on to
// UpdateCatalog, an empty or unusable one leads straight to loading, and a failed request either
// loads at once or opens a popup with retry and later.
Platform::Routine GameLaunch::FetchResDownloadUrl() {
  RecordState("FetchResDownloadUrl");
  std::shared_ptr<Platform::Http::WebRequest> request;
  const std::string url = GameKernel::GetServerAddress("res");
  if (m_environment.Web != nullptr && !url.empty()) {
    Platform::Http::WebRequestOptions options;
    options.method = Platform::Http::HttpMethod::Post;
    options.url = url;
    options.body = ResRequestBody(m_environment.AppVersion, m_environment.PlatformName);
    options.contentType = std::string(ResContentType);
    options.timeoutSeconds = ResTimeoutSeconds;
    // The reply names one address: a longer one is cut off as a failed request.
    options.maxBodyBytes = MaxResReplyBytes;
    request = m_environment.Web->Send(std::move(options));
    co_await *request;
  }
  Platform::Http::WebResponse response;
  if (request) {
    // Taken into a local before the request is disposed of, since the branches below still need
    // the error and the body.
    response = request->Response();
    request->Dispose();
    request.reset();
  } else {
    // A missing client or address is dressed as a network error, so one failure branch serves
    // these cases and real request failures.
    response.state = Platform::Http::WebRequestState::NetworkError;
    response.error = url.empty() ? "no game server address" : "no network";
  }

  if (response.state != Platform::Http::WebRequestState::Succeeded) {
    Platform::Log::Error("Fetch BundleDownloadUrlFail error!");
    LogApplicationError("FetchBundleDownloadUrlFail", response.error);
    // Offline mode leaves before the cached address is looked up, so ResPath keeps the value it
    // had.
    if (m_hotUpdateConfig.AllowOfflineMode) {
      StartLoading();
      co_return;
    }
    const std::string cached = Preferences::Shared().GetString(CachedRemotePathKey);
    // Put in force before the popup opens: if the player chooses later, DoStartLoading points the
    // content at this address.
    if (!cached.empty()) GameKernel::ResPath() = cached;
    if (Popup != nullptr) {
      Popup->Open()
          .SetContent(Term("ui/hot_update/failed_to_check_update"))
          .SetRightButton(Term("ui/general/retry"), [this] { StartChain(FetchResDownloadUrl()); })
          .SetLeftButtion(Term("ui/HomePage/new_update/later"), [this] { StartLoading(); });
    }
    co_return;
  }

  const std::string downloadUrl = ReadResDownloadUrl(response.body);
  if (downloadUrl.empty()) {
    StartLoading();
    co_return;
  }
  if (!IsUsableContentUrl(downloadUrl)) {
    // Not an address the content can come from: no hot update, as for a reply that names none.
    Platform::Log::Error("The game server named an unusable content location: " + Platform::LogText(downloadUrl, 256));
    StartLoading();
    co_return;
  }
  GameKernel::ResPath() = downloadUrl;
  // Stored only after the usability check, so the address that a later failed request falls back
  // on has passed it once.
  Preferences::Shared().SetString(CachedRemotePathKey, downloadUrl);
  Platform::Log::Info("Res Download Url:" + downloadUrl);
  if (m_environment.Content != nullptr) {
    PointContentAtResPath();
    Platform::ScopedOperation<bool> init(m_environment.Content->InitializeAsync());
    co_await init;
    // The hash before any catalogue update; DoStartLoading reads it again, so the log shows both.
    GameKernel::ResVersion() = m_environment.Content->LocalHash(Platform::RemoteContent::MainCatalogLocator);
  }
  Platform::Log::Info("Catalog Hash before Update: " + GameKernel::ResVersion().value_or(""));
  StartChain(UpdateCatalog());
}

// Checks for newer catalogues and applies them, then goes on to the size checks. Without a content
// system the check counts as failed.
Platform::Routine GameLaunch::UpdateCatalog() {
  bool succeeded = false;
  std::string error = "no content";
  std::vector<std::string> catalogs;
  if (m_environment.Content != nullptr) {
    Platform::ScopedOperation<std::vector<std::string>> check(m_environment.Content->CheckForCatalogUpdates());
    co_await check;
    // Needs both a succeeded status and an empty error text, so an operation that ends with a
    // message is treated as a failure.
    succeeded = check.Handle().Status() == AsyncOperationStatus::Succeeded && check.Handle().Error().empty();
    error = check.Handle().Error();
    catalogs = check.Handle().Result();
  }
  if (!succeeded) {
    Platform::Log::Error("Fetch Catalog error!");
    LogApplicationError("FetchCatalogFail", error);
    if (Popup != nullptr) {
      // The button runs the same check again, and loading does not start from here.
      Popup->Open()
          .SetContent(Term("ui/hot_update/failed_to_check_update"))
          .SetRightButton(Term("ui/general/ok"), [this] { StartChain(UpdateCatalog()); });
    }
    co_return;
  }
  // An empty list means the catalogues are current. Updating has to come before the size checks,
  // which should measure against the new catalogues.
  if (!catalogs.empty()) {
    Platform::ScopedOperation<bool> update(m_environment.Content->UpdateCatalogs(catalogs));
    co_await update;
  }
  // The language comes first, and its path leads on to CheckDownloadSize, so the default content
  // is checked in both cases.
  if (CheckNeedLanguageHotUpdate()) {
    StartChain(CheckLanguageDownloadSize());
  } else {
    StartChain(CheckDownloadSize());
  }
}

Platform::Routine GameLaunch::CheckLanguageDownloadSize() { return CheckSize(LanguageLabel, true); }

Platform::Routine GameLaunch::CheckDownloadSize() { return CheckSize(DefaultLabel, false); }

// Shared by both labels. A size of 0, which is also the result without a content system, moves on
// at once: from the language to the default content, from the default content to loading. A larger
// size asks the player first. The label is a view, so callers must pass text that outlives the
// call, as the constants do.
Platform::Routine GameLaunch::CheckSize(std::string_view label, bool language) {
  double size = 0.0;
  if (m_environment.Content != nullptr) {
    Platform::ScopedOperation<std::uint64_t> ask(m_environment.Content->GetDownloadSizeAsync(label));
    co_await ask;
    size = static_cast<double>(ask.Handle().Result());
  }
  if (size <= 0.0) {
    if (language) {
      StartChain(CheckDownloadSize());
    } else {
      StartLoading();
    }
    co_return;
  }
  if (Popup == nullptr) co_return;
  const std::string text = Term(language ? "ui/hot_update/langauge_download" : "ui/hot_update/update_available");
  Popup->Open()
      .SetContent(DownloadSizeText(text, size))
      .SetRightButton(Term("ui/hot_update/download"),
                      [this, size, language] { StartChain(language ? DoDownloadLanguage(size) : DoDownload(size)); });
  if (language) {
    Popup->SetLeftButtion(Term("ui/HomePage/new_update/later"), [this] {
      // Declining the language download stores English as the language, and the default content is
      // still checked afterwards.
      SetCurrentLanguage("English");
      StartChain(CheckDownloadSize());
    });
  } else {
    // Declining the default download goes straight to loading with the content already there.
    Popup->SetLeftButtion(Term("ui/HomePage/new_update/later"), [this] { StartLoading(); });
  }
}

Platform::Routine GameLaunch::DoDownload(double downloadSize) { return DownloadLabel(DefaultLabel, downloadSize, false); }

Platform::Routine GameLaunch::DoDownloadLanguage(double downloadSize) {
  return DownloadLabel(LanguageLabel, downloadSize, true);
}

// Downloads one label while the bar follows, then continues as CheckSize does for a size of 0. A
// failure asks for the size again and offers a retry.
Platform::Routine GameLaunch::DownloadLabel(std::string_view label, double downloadSize, bool language) {
  // An owned copy, because the name is needed again after the waits, when the size is asked for a
  // second time.
  const std::string name(label);
  if (m_environment.Content == nullptr) co_return;
  Platform::RemoteContent& content = *m_environment.Content;
  // The bar counts the bytes of this download: the running count as it stood when it began.
  const std::uint64_t before = content.DownloadedBytes();
  Platform::ScopedOperation<bool> download(content.DownloadDependenciesAsync(name));
  const std::string downloading = Term("ui/hot_update/downloading");
  while (!download.IsDone()) {
    // With 50 bytes counted before the start, 150 now and a download of 200, the fill is (150 -
    // 50) / 200 = 0.5 and the text ends in "50.0%". A size of 0 keeps the bar at 0 and avoids the
    // division.
    const double fill = downloadSize > 0.0 ? static_cast<double>(content.DownloadedBytes() - before) / downloadSize : 0.0;
    LoadingBarFill = static_cast<float>(fill);
    LocalizationUtil::SetTextMaybeRightToLeft(LoadingText, PercentText(downloading, fill * 100.0));
    co_await Platform::NextFrame{};
  }
  const bool succeeded = download.Handle().Status() == AsyncOperationStatus::Succeeded;
  const std::string error = download.Handle().Error();
  // Status and error are read first, because this gives the operation up.
  download.Release();
  if (succeeded) {
    if (language) {
      StartChain(CheckDownloadSize());
    } else {
      StartLoading();
    }
    co_return;
  }
  Platform::Log::Error("Download res failed!");
  LogApplicationError("DownloadResFailed", error);
  Platform::ScopedOperation<std::uint64_t> ask(content.GetDownloadSizeAsync(name));
  co_await ask;
  // The retry counts its bytes from zero again, so its bar needs this freshly asked size as the
  // divisor and not the old one.
  const double remaining = static_cast<double>(ask.Handle().Result());
  if (Popup == nullptr) co_return;
  Popup->Open()
      .SetContent(Term("ui/hot_update/failed_to_download"))
      .SetRightButton(Term("ui/general/ok"), [this, remaining, language] {
        StartChain(language ? DoDownloadLanguage(remaining) : DoDownload(remaining));
      });
}

// The common last stretch of the paths that load. It initialises the content, creates the kernel,
// loads the language, starts the patch, initialises the services and then the scripts, and opens
// the page for the tap. The bar stands at 0 on entry, 0.2 before the services, 0.8 before the
// scripts and 1 at the end.
Platform::Routine GameLaunch::DoStartLoading() {
  RecordState("DoStartLoading");
  SetLoadingProgress(0.0f);
  if (m_environment.Content != nullptr) {
    // Done here as well as in FetchResDownloadUrl, because the configured, arcade and offline
    // paths arrive without having gone through it.
    PointContentAtResPath();
    Platform::ScopedOperation<bool> init(m_environment.Content->InitializeAsync());
    co_await init;
    GameKernel::ResVersion() = m_environment.Content->LocalHash(Platform::RemoteContent::MainCatalogLocator);
  }
  Platform::Log::Info("Res Hash after update: " + GameKernel::ResVersion().value_or(""));
  // No patch is in force yet, so the text shows the version and, if known, the catalogue hash.
  UpdateVersionText({});

  VivideUtil::LogTiming("Before game kernel create");
  GameKernel* kernel = GameKernel::Create(World());
  kernel->SetPopupObject(Popup);
  VivideUtil::LogTiming("After game kernel create");

  RecordState("LoadLanguage");
  bool loadStatus = true;
  // The callback writes to a local of this coroutine, which is valid because the load is awaited
  // before the local is read.
  co_await kernel->LoadLanguage([&loadStatus] { loadStatus = false; });
  co_await Platform::NextFrame{};
  if (!loadStatus) {
    // A failed language load falls back to English once. The preference has to change before the
    // second load, which gets no failure callback.
    SetCurrentLanguage("English");
    co_await kernel->LoadLanguage(nullptr);
  }

  // The content patch: a stored patch is in force from here on, the download runs on while the
  // services initialise. The version text follows each patch put in force (the component is
  // looked up again, since the kernel's routine may outlive it).
  kernel->PatchSource = {m_environment.Web, m_environment.AppVersion};
  kernel->TryToPatchData([world = &World(), object = Object()](std::string_view patch) {
    GameLaunch* launch = world->GetComponent<GameLaunch>(object);
    if (launch != nullptr && !launch->IsDestroyed()) launch->UpdateVersionText(patch);
  });

  SetLoadingProgress(0.2f);
  co_await kernel->Initialize([this](float progress) { SetLoadingProgress(KernelLaunchProgress(progress)); });

  SetLoadingProgress(0.8f);
  VivideUtil::LogTiming("Load completed. Init lua.");
  if (QuarneManager* lua = QuarneManager::Instance(); lua != nullptr) {
    // Maps the scripts' own progress from 0 to 1 onto the last fifth of the bar: 0.5 becomes 0.8 +
    // 0.2 * 0.5 = 0.9.
    co_await lua->InitLua([this](float progress) { SetLoadingProgress(0.8f + 0.2f * progress); });
  }
  VivideUtil::LogTiming("After lua init");
  SetLoadingProgress(1.0f);
  // Leaves one frame in which the full bar can be seen before LoadingCompleted hides it.
  co_await Platform::NextFrame{};
  LoadingCompleted();
  // Looks the kernel up again, since several waits have passed since it was created and it may be
  // gone.
  if (GameKernel* live = GameKernel::Instance()) live->StartLogGameTime();
}

// Moves the bar, its text, the timing log and the recorded state together. The text keeps one
// decimal and the state rounds up: 0.125 gives "12.5%" on the page and "Loading 13%" in the
// record.
void GameLaunch::SetLoadingProgress(float progress) {
  LoadingBarFill = progress;
  LocalizationUtil::SetTextMaybeRightToLeft(LoadingText, PercentText(Term("ui/general/loading"), progress * 100.0f));
  VivideUtil::LogTiming("Loading progress is {0}", progress);
  RecordState(LoadingState(progress));
}

void GameLaunch::UpdateVersionText(std::string_view patch) {
  VersionText.text = LaunchVersionText(m_environment.AppVersion, patch, GameKernel::ResVersion());
}

void GameLaunch::LoadingCompleted() {
  Platform::EventLogger::LogEvent("Launch Scene Loaded", std::string_view{});
  RecordState("LoadingCompleted");
  // From here on EveryFrame accepts a tap.
  m_loaded = true;
  if (!LoadingBar.IsNone()) World().SetActive(LoadingBar, false);
  ShowTapToContinue();
  // The object and the start page must survive a scene change, because the callbacks handed out at
  // the tap find the component through this object. AfterLoadingPage destroys both.
  World().DontDestroyOnLoad(Object());
  if (!StartPage.IsNone()) World().DontDestroyOnLoad(StartPage);
}

void GameLaunch::ShowTapToContinue() {
  if (!TapToContinueParent.IsNone()) World().SetActive(TapToContinueParent, true);
  if (TapToContinueImage != nullptr) TapToContinueImage->Alpha = 0.0f;
  // Loops between 0 and 1 until HideTapToContinue replaces it. The alpha is set to 0 above, so no
  // older value shows before the first step.
  m_tapTween = AlphaTween{0.0f, 1.0f, 1.0f, 0.0f, true, true};
}

void GameLaunch::HideTapToContinue() {
  // Fades from the alpha of the moment, so a tap at 0.4 runs from 0.4 down to 0 without a jump.
  const float from = TapToContinueImage != nullptr ? TapToContinueImage->Alpha : 1.0f;
  m_tapTween = AlphaTween{from, 0.0f, 1.0f, 0.0f, false, true};
}

// Gives the page out only after the tap; before that the caller gets an empty id.
Platform::SceneObjectId GameLaunch::StartLoadingPage() const { return m_starting ? StartPage : Platform::SceneObjectId{}; }

// Ends the launch: hangs the scripts' loading page under the loading layer, then removes the
// launch object and the start page.
void GameLaunch::AfterLoadingPage(Platform::SceneObjectId loadingPage) {
  RecordState("AfterLoadingPage");
  const Platform::SceneObjectId layer = World().Find("UIRoot/LoadingLayer");
  // StartScripts passes the start page itself, which is destroyed below and so must not be moved
  // into the layer.
  if (!loadingPage.IsNone() && !layer.IsNone() && loadingPage != StartPage) World().Graph().SetParent(loadingPage, layer, false);
  // Copied before the launch object is destroyed. The page is then checked for being alive,
  // because it may have gone together with that object.
  const Platform::SceneObjectId page = StartPage;
  World().Destroy(Object());
  if (!page.IsNone() && World().IsAlive(page)) World().Destroy(page);
}

}  // namespace VORN::BrackMoor
