#pragma once
// The local implementation of the shell's outside services (ShellServiceFacades.h). Every call is
// written as a ServiceCall into a ServiceCallFacades: the SQLite ledger in a real game, a
// RecordingServices in tests, or nowhere. Secrets never reach the calls: an access token reads
// "present" or "absent".
//
//   * sign-in ("games"): a local account (id and name from the settings) that answers a number
//     of pumped frames after the request, or fails with a reason, or never answers;
//   * translation ("translation"): a phrase table (a text missing from it comes back unchanged),
//     answering after a number of pumped frames, or with an error;
//   * notifications ("notifications"): the channel, the mode flags, increasing ids and a pending
//     list, kept in the SQLite file `NotificationsFile` across runs when one is given; a
//     notification is shown ("Show", and the log) once its delivery time has come, at the first
//     ShowDue from then on (so one that came due while the app was not running shows at its start);
//   * social login ("login"): a local identity whose access token is 32 bytes of OpenSSL's random
//     generator in hex, kept in memory only;
//   * crash reporting ("crashreport"): custom keys, non-fatal exceptions, the user id and the
//     activity plug-in's id; the dependency check completes on a worker thread after a delay;
//   * the performance tuner ("tuner"): result codes, handles increasing from 1, a telemetry notice.
//
// Threads: everything on the thread that made the object, except the dependency check's worker
// and crash-reporting calls made from it, which are queued and written at the next main-thread
// call (the sink is not thread-safe). The destructor waits for the worker.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/services/RecordingServices.h"
#include "platform/services/ShellServiceFacades.h"

namespace VORN::Platform {

class ShellServiceCalls final {
 public:
  struct Settings {
    // Sign-in.
    std::string AccountId = "local-player";
    std::string AccountName = "Local Player";
    std::int32_t SignInAfterFrames = 1;          // negative: never answers
    std::optional<std::string> SignInFailure;    // set: the answer is a failure with this reason
    // Translation.
    std::map<std::string, std::string> Phrases;
    std::int32_t TranslationAfterFrames = 1;     // negative: never answers
    std::string TranslationError;                // non-empty: every answer is this error
    // Notifications.
    std::optional<std::filesystem::path> NotificationsFile;
    bool NotificationsAvailable = true;
    std::optional<std::int32_t> OpenedFromNotification;
    // Told each notification as it is shown (after the "Show" call is written).
    std::function<void(const PendingNotification&)> OnNotificationShown;
    // Social login.
    std::string SocialUserId = "local-social-user";
    bool SocialLoginSucceeds = true;
    // Crash reporting.
    std::chrono::milliseconds DependencyCheckDelay{50};
    DependencyStatus DependencyResult = DependencyStatus::Available;
    // Performance tuner.
    TunerResult TunerStartResult = TunerResult::Ok;
  };

  // The deployment's "services" entries that set these: "game_services_account_id",
  // "game_services_account_name", "social_user_id".
  static Settings FromServiceSettings(const std::map<std::string, std::string>& services);

  // `calls` may be none (nothing is written); it must outlive this object.
  explicit ShellServiceCalls(ServiceCallFacades* calls);
  ShellServiceCalls(ServiceCallFacades* calls, Settings settings);
  ~ShellServiceCalls();
  ShellServiceCalls(const ShellServiceCalls&) = delete;
  ShellServiceCalls& operator=(const ShellServiceCalls&) = delete;

  ShellServiceFacades Facades();
  Settings& Configure() noexcept { return m_settings; }

  // One rendered frame: answers the sign-in and translation requests that fall due.
  void Pump();
  // Raises the tuner's telemetry notice.
  void UploadTelemetry(std::string_view requestName);
  // Changes the app's focus (the notifications package relays it).
  void SetFocus(bool hasFocus);

 private:
  struct Games;
  struct Translation;
  struct Notifications;
  struct Login;
  struct Crash;
  struct Tuner;

  void Write(std::string_view service, std::string_view call, std::vector<std::string> arguments);
  void FlushQueued();

  ServiceCallFacades* m_calls;
  Settings m_settings;
  std::thread::id m_mainThread;
  std::mutex m_queueMutex;
  std::vector<ServiceCall> m_queued;
  std::unique_ptr<Games> m_games;
  std::unique_ptr<Translation> m_translation;
  std::unique_ptr<Notifications> m_notifications;
  std::unique_ptr<Login> m_login;
  std::unique_ptr<Crash> m_crash;
  std::unique_ptr<Tuner> m_tuner;
};

// What a real game installs: the SQLite ledger for every outside service (ServiceFacades and
// ShellServiceFacades), with the pending notifications kept in the same file. Installs both sets
// for its lifetime and puts back the ones before it at the end.
class LedgerShellServices final {
 public:
  // The ledger "services_ledger.db" in the persistent data folder.
  explicit LedgerShellServices(ShellServiceCalls::Settings settings);
  LedgerShellServices(const std::filesystem::path& file, ShellServiceCalls::Settings settings);
  ~LedgerShellServices();
  LedgerShellServices(const LedgerShellServices&) = delete;
  LedgerShellServices& operator=(const LedgerShellServices&) = delete;

  ShellServiceCalls& Calls() noexcept { return *m_calls; }
  // The ledger itself, for the other outside services' local implementations (the ads SDK).
  ServiceCallFacades& Ledger() noexcept { return *m_ledger; }

 private:
  std::unique_ptr<ServiceCallFacades> m_ledger;
  std::unique_ptr<ShellServiceCalls> m_calls;
  ServiceFacades m_previous;
  ShellServiceFacades m_previousShell;
};

}  // namespace VORN::Platform
