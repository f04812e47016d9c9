#pragma once
// The outside services that the shell's own services wrap for the app-level scripts: the
// platform game services' sign-in, the online translation, the local-notifications package,
// the social login, the crash-reporting service and the device performance tuner.
//
// Each is an interface. The installed set starts as the local implementation over no ledger
// (ShellServiceCalls with nothing to write to); a real game installs ShellServiceCalls over the
// SQLite ledger (LedgerServices), tests install it over a RecordingServices and steer its
// answers (frames until the sign-in answers, failures, delays). Main thread only, except where a
// member says otherwise.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VORN::Platform {

// ---- Platform game services ----
class GameServices {
 public:
  using AuthenticateHandler = std::function<void(bool succeeded, std::string reason)>;
  virtual ~GameServices() = default;
  // Configures the services with their default client configuration, initialises and activates
  // them as the platform's social service.
  virtual void Activate() = 0;
  // Asks the local user to sign in; `handler` is called on the main thread when (if ever) the
  // platform answers.
  virtual void Authenticate(AuthenticateHandler handler) = 0;
  virtual bool IsAuthenticated() const = 0;
  virtual std::string UserId() const = 0;
  virtual std::string UserName() const = 0;
  // One rendered frame has passed: answers that fall due are given now (the shell pumps it).
  virtual void Pump() {}
};

// ---- Online translation ----
class OnlineTranslation {
 public:
  // `error` empty: `translated` holds the answer.
  using Handler = std::function<void(std::string translated, std::string error)>;
  virtual ~OnlineTranslation() = default;
  virtual void Translate(std::string_view text, std::string_view sourceLanguage, std::string_view targetLanguage,
                         Handler handler) = 0;
  // One rendered frame has passed: answers that fall due are given now (the shell pumps it).
  virtual void Pump() {}
};

// ---- Local notifications ----
struct NotificationChannel {
  std::string Id, Name, Description;
  bool WithSound = false, ShowsBadge = true, Lights = false, Vibrates = false, HighPriority = false;
  bool PublicOnLockScreen = true;
};

struct PendingNotification {
  std::int32_t Id = 0;
  std::string Title, Body, Group, SmallIcon, LargeIcon;
  std::chrono::system_clock::time_point DeliveryTime;
  bool Reschedule = false;
};

class LocalNotifications {
 public:
  using FocusHandler = std::function<void(bool hasFocus)>;
  virtual ~LocalNotifications() = default;
  // Registers the channel; false when the package cannot work.
  virtual bool Initialize(const NotificationChannel& channel) = 0;
  // Schedules a notification and returns its id (non-negative), or none.
  virtual std::optional<std::int32_t> Schedule(PendingNotification notification) = 0;
  virtual void Cancel(std::int32_t id) = 0;
  virtual std::int32_t Mode() const = 0;
  virtual void SetMode(std::int32_t mode) = 0;
  // The pending notifications in scheduling order.
  virtual std::vector<PendingNotification> Pending() const = 0;
  // The notification the app was last opened from.
  virtual std::optional<std::int32_t> LastOpenedId() const = 0;
  virtual void SetFocusHandler(FocusHandler handler) = 0;
  // Shows every pending notification whose delivery time is not after `now` and takes it off the
  // pending list (the system's part on a device); called once a frame while the app runs.
  virtual void ShowDue(std::chrono::system_clock::time_point now) { (void)now; }
};

// ---- Social login ----
struct SocialAccessToken {
  std::string UserId;
  std::string TokenString;
};

class SocialLogin {
 public:
  virtual ~SocialLogin() = default;
  virtual bool IsLoggedIn() const = 0;
  virtual std::optional<SocialAccessToken> CurrentAccessToken() const = 0;
  // `done` is called once the login has an outcome, whatever it is.
  virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions, std::function<void()> done) = 0;
};

// ---- Crash reporting ----
enum class DependencyStatus : std::int32_t { Available, UnavailableDisabled, UnavailableInvalid, UnavailableMissing,
                                             UnavailableOther };
std::string_view DependencyStatusName(DependencyStatus status);

class CrashReporting {
 public:
  virtual ~CrashReporting() = default;
  // Starts the dependency check; `done` runs on a worker thread (never on the caller's). The
  // facade waits for its workers before it is destroyed, so `done` may call it; its calls from
  // the worker are thread-safe.
  virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
  virtual void SetUserId(std::string_view id) = 0;
  virtual void SetCustomKey(std::string_view key, std::string_view value) = 0;
  virtual void RecordException(std::string_view description) = 0;
  // The app's activity plug-in keeping the id for native crash reports.
  virtual void ActivitySetUserId(std::string_view id) = 0;
  // Waits for a started dependency check to finish (tests and shutdown).
  virtual void WaitForWorkers() {}
};

// ---- Performance tuner ----
enum class TunerResult : std::int32_t { Ok = 0, Error = 1, NotInitialized = 2, InvalidParameter = 3 };
std::string_view TunerResultName(TunerResult result);

struct LoadingTimeMetadata {
  std::int32_t State = 0;   // 0 none given, 1 first run, 2 cold, 3 warm, 4 hot start, 5 between levels
  std::int32_t Source = 0;
};

class PerformanceTuner {
 public:
  using TelemetryHandler = std::function<void(std::string requestName)>;
  virtual ~PerformanceTuner() = default;
  virtual TunerResult Start() = 0;
  virtual void SetTelemetryHandler(TelemetryHandler handler) = 0;
  // `scene` is the annotation's scene value.
  virtual std::pair<TunerResult, std::uint64_t> StartRecordingLoadingTime(const LoadingTimeMetadata& metadata,
                                                                          std::int32_t scene) = 0;
  virtual TunerResult StopRecordingLoadingTime(std::uint64_t handle) = 0;
};

// The installed set; every slot always holds an implementation.
struct ShellServiceFacades {
  GameServices* Games = nullptr;
  OnlineTranslation* Translation = nullptr;
  LocalNotifications* Notifications = nullptr;
  SocialLogin* Login = nullptr;
  CrashReporting* Crash = nullptr;
  PerformanceTuner* Tuner = nullptr;

  static const ShellServiceFacades& Current();
  // Installs every non-null slot; returns the set installed before.
  static ShellServiceFacades Install(const ShellServiceFacades& facades);
  static void ResetForTests();
};

// Test helper: installs `facades` for its lifetime, then restores the previous set.
class ScopedShellServiceFacades {
 public:
  explicit ScopedShellServiceFacades(const ShellServiceFacades& facades) : m_previous(ShellServiceFacades::Install(facades)) {}
  ~ScopedShellServiceFacades() { ShellServiceFacades::Install(m_previous); }
  ScopedShellServiceFacades(const ScopedShellServiceFacades&) = delete;
  ScopedShellServiceFacades& operator=(const ScopedShellServiceFacades&) = delete;

 private:
  ShellServiceFacades m_previous;
};

}  // namespace VORN::Platform
