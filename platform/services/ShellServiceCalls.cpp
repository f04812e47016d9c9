/*
 * Plays the phone's shell services locally: each nested service answers from Settings and reports
 * its calls through the owner's Write. Sign-in and translation requests wait until Pump has
 * counted them down, while the dependency check answers on a worker thread. Write passes records
 * on at once on the thread that built the object and queues those from other threads until that
 * thread next writes or pumps, or the object is destroyed. LedgerShellServices connects this to a
 * ledger file and installs both facade sets for its lifetime. The installed shell set at the end
 * starts with a local instance that records nothing.
 */
#include "platform/services/ShellServiceCalls.h"

#include <openssl/rand.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <deque>
#include <exception>

#include "platform/log/Log.h"
#include "platform/log/LogText.h"
#include "platform/prefs/PersistentData.h"
#include "platform/services/LedgerServices.h"

namespace VORN::Platform {

namespace {

std::string Truth(bool value) { return value ? "true" : "false"; }

// 32 bytes of the random generator as 64 lower-case hex digits; empty when it fails.
std::string RandomToken() {
  unsigned char bytes[32];
  // Any result but 1 means the buffer holds no usable random bytes. The empty token then tells the
  // login to store nothing.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static constexpr char Digits[] = "0123456789abcdef";
  std::string token;
  token.reserve(64);
  for (const unsigned char byte : bytes) {
    // High half first: the byte 0xAF gives 'a', then 'f'. Two digits for each of 32 bytes fill the
    // 64 reserved characters.
    token.push_back(Digits[byte >> 4]);
    token.push_back(Digits[byte & 15]);
  }
  return token;
}

// The cast cuts off fractions of a millisecond, so a delivery time read back from the database can
// be slightly earlier than the one that was scheduled.
std::int64_t Milliseconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

std::string_view DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  // A number without an enumerator counts as unavailable, never as available.
  return "UnavailableOther";
}

std::string_view TunerResultName(TunerResult result) {
  switch (result) {
    case TunerResult::Ok: return "OK";
    case TunerResult::Error: return "ERROR";
    case TunerResult::NotInitialized: return "NOT_INITIALIZED";
    case TunerResult::InvalidParameter: return "INVALID_PARAMETER";
  }
  // An unknown result reads as an error, so it cannot pass for success in a record.
  return "ERROR";
}

// ---- Sign-in ----
struct ShellServiceCalls::Games final : GameServices {
  ShellServiceCalls& owner;
  struct Request {
    // Pump calls left before the answer. Pump lowers the count before testing it, so 0 and 1 both
    // answer on the next Pump and 3 answers on the third.
    std::int32_t framesLeft;
    AuthenticateHandler handler;
  };
  std::deque<Request> requests;
  bool authenticated = false;
  explicit Games(ShellServiceCalls& calls) : owner(calls) {}

  void Activate() override { owner.Write("games", "Activate", {}); }
  void Authenticate(AuthenticateHandler handler) override {
    owner.Write("games", "Authenticate", {});
    if (owner.m_settings.SignInAfterFrames < 0) return;  // never answers
    requests.push_back({owner.m_settings.SignInAfterFrames, std::move(handler)});
  }
  bool IsAuthenticated() const override { return authenticated; }
  // Empty until a sign-in has succeeded, even when the settings already name an account.
  std::string UserId() const override { return authenticated ? owner.m_settings.AccountId : std::string(); }
  std::string UserName() const override { return authenticated ? owner.m_settings.AccountName : std::string(); }

  void Pump() override {
    // Due handlers are moved out first and called after the loop. A handler may call Authenticate
    // again, which adds to requests and would invalidate the iterator; such a new request waits
    // for a later Pump.
    std::vector<AuthenticateHandler> due;
    for (auto it = requests.begin(); it != requests.end();) {
      if (--it->framesLeft <= 0) {
        due.push_back(std::move(it->handler));
        it = requests.erase(it);
      } else {
        ++it;
      }
    }
    for (AuthenticateHandler& handler : due) {
      // The presence of a failure text decides, not its content: an empty but set text is still a
      // failure.
      const bool succeeded = !owner.m_settings.SignInFailure.has_value();
      const std::string reason = succeeded ? std::string() : *owner.m_settings.SignInFailure;
      // A later failure does not undo an earlier sign-in. The flag is set before the handler runs,
      // so the handler can already read UserId and UserName.
      authenticated = authenticated || succeeded;
      owner.Write("games", "Answer", {Truth(succeeded), reason});
      if (handler) handler(succeeded, reason);
    }
  }
};

// ---- Translation ----
struct ShellServiceCalls::Translation final : OnlineTranslation {
  ShellServiceCalls& owner;
  struct Request {
    std::int32_t framesLeft;
    // An owned copy, since the caller's view may be gone by the time Pump looks the text up.
    std::string text;
    Handler handler;
  };
  std::deque<Request> requests;
  explicit Translation(ShellServiceCalls& calls) : owner(calls) {}

  // The languages go into the record only. Pump looks up the text alone, so a phrase gets the same
  // translation for every language pair.
  void Translate(std::string_view text, std::string_view sourceLanguage, std::string_view targetLanguage,
                 Handler handler) override {
    owner.Write("translation", "Translate", {std::string(text), std::string(sourceLanguage), std::string(targetLanguage)});
    // A negative setting records the request and drops its handler, so no answer ever comes.
    if (owner.m_settings.TranslationAfterFrames < 0) return;
    requests.push_back({owner.m_settings.TranslationAfterFrames, std::string(text), std::move(handler)});
  }

  void Pump() override {
    // As with sign-in, requests are taken out before their handlers run, so a handler may call
    // Translate without disturbing the loop.
    std::vector<Request> due;
    for (auto it = requests.begin(); it != requests.end();) {
      if (--it->framesLeft <= 0) {
        due.push_back(std::move(*it));
        it = requests.erase(it);
      } else {
        ++it;
      }
    }
    for (Request& request : due) {
      const std::string& error = owner.m_settings.TranslationError;
      std::string translated;
      // With an error set, the handler gets an empty translation and the error text.
      if (error.empty()) {
        const auto found = owner.m_settings.Phrases.find(request.text);
        // A text without a stored phrase comes back unchanged with an empty error, which the
        // handler sees as success.
        translated = found != owner.m_settings.Phrases.end() ? found->second : request.text;
      }
      if (request.handler) request.handler(std::move(translated), error);
    }
  }
};

// ---- Notifications ----
struct ShellServiceCalls::Notifications final : LocalNotifications {
  ShellServiceCalls& owner;
  std::int32_t mode = 0;
  // The id the next Schedule hands out, or -1 once INT32_MAX has been used. It is stored with the
  // notifications, so ids are not reused after a restart.
  std::int32_t nextId = 0;
  std::vector<PendingNotification> pending;
  FocusHandler focus;
  // Null when no file is set or opening it failed; the notifications then live in memory only.
  std::unique_ptr<SQLite::Database> store;

  // Loads the saved state during construction, so the first Schedule already continues from the
  // stored id.
  explicit Notifications(ShellServiceCalls& calls) : owner(calls) { Open(); }

  void Open() {
    const auto& file = owner.m_settings.NotificationsFile;
    if (!file) return;
    try {
      std::error_code error;
      // The result in error is not examined: if the folder is still missing, opening the database
      // throws and the catch below takes over. A bare file name has no parent path and skips this
      // step.
      if (file->has_parent_path()) std::filesystem::create_directories(file->parent_path(), error);
      store = std::make_unique<SQLite::Database>(file->string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      store->exec(
          "CREATE TABLE IF NOT EXISTS notifications_pending (id INTEGER PRIMARY KEY, title TEXT NOT NULL, "
          "body TEXT NOT NULL, group_name TEXT NOT NULL, small_icon TEXT NOT NULL, large_icon TEXT NOT NULL, "
          "delivery_ms INTEGER NOT NULL, reschedule INTEGER NOT NULL)");
      // A small key and value table that holds the id counter. IF NOT EXISTS keeps the rows of an
      // earlier run, and lets these tables share a file with others.
      store->exec("CREATE TABLE IF NOT EXISTS notifications_state (key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
      SQLite::Statement next(*store, "SELECT value FROM notifications_state WHERE key = 'next_id'");
      // A new database has no such row, so the counter stays at 0.
      if (next.executeStep()) nextId = next.getColumn(0).getInt();
      // In SQLite an INTEGER PRIMARY KEY is the rowid itself, so this order is by id, which is the
      // order of scheduling.
      SQLite::Statement select(*store,
                               "SELECT id, title, body, group_name, small_icon, large_icon, delivery_ms, reschedule "
                               "FROM notifications_pending ORDER BY rowid");
      while (select.executeStep()) {
        PendingNotification entry;
        entry.Id = select.getColumn(0).getInt();
        entry.Title = select.getColumn(1).getString();
        entry.Body = select.getColumn(2).getString();
        entry.Group = select.getColumn(3).getString();
        entry.SmallIcon = select.getColumn(4).getString();
        entry.LargeIcon = select.getColumn(5).getString();
        // The tick length of system_clock differs between platforms, so the stored milliseconds
        // are converted to it explicitly.
        entry.DeliveryTime = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::milliseconds(select.getColumn(6).getInt64())));
        entry.Reschedule = select.getColumn(7).getInt() != 0;
        pending.push_back(std::move(entry));
      }
    } catch (const std::exception& failure) {
      Log::Warning("The pending notifications could not be read; they are kept for this run only: " +
                   std::string(failure.what()));
      // Without a store, Persist returns at once and the run goes on in memory. Rows read before
      // the failure stay in pending.
      store.reset();
    }
  }

  // Writes only what changed: a row to add, an id to remove, or both, plus the id counter. Callers
  // change the list in memory first.
  void Persist(const PendingNotification* added, std::optional<std::int32_t> removed) {
    if (!store) return;
    try {
      // One transaction keeps the rows and the counter in step. If a statement throws, the
      // transaction's destructor rolls everything back before the catch block runs.
      SQLite::Transaction transaction(*store);
      if (added != nullptr) {
        SQLite::Statement insert(*store,
                                 "INSERT OR REPLACE INTO notifications_pending VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // The INSERT names no columns, so the positions 1 to 8 must follow the column order of the
        // CREATE TABLE statement in Open.
        insert.bind(1, added->Id);
        insert.bind(2, added->Title);
        insert.bind(3, added->Body);
        insert.bind(4, added->Group);
        insert.bind(5, added->SmallIcon);
        insert.bind(6, added->LargeIcon);
        insert.bind(7, static_cast<std::int64_t>(Milliseconds(added->DeliveryTime)));
        insert.bind(8, added->Reschedule ? 1 : 0);
        insert.exec();
      }
      if (removed) {
        SQLite::Statement erase(*store, "DELETE FROM notifications_pending WHERE id = ?");
        erase.bind(1, *removed);
        erase.exec();
      }
      // The value -1 is stored as well, so used-up ids stay used up after a restart.
      SQLite::Statement next(*store, "INSERT OR REPLACE INTO notifications_state VALUES ('next_id', ?)");
      next.bind(1, nextId);
      next.exec();
      transaction.commit();
    } catch (const std::exception& failure) {
      // The failure is logged and not passed on, so Schedule and Cancel still finish with their
      // change in memory.
      Log::Warning("The pending notifications could not be written: " + std::string(failure.what()));
    }
  }

  bool Initialize(const NotificationChannel& channel) override {
    owner.Write("notifications", "Initialize", {channel.Id, channel.Name, channel.Description});
    return owner.m_settings.NotificationsAvailable;
  }
  // Any id the caller put into the notification is overwritten. The return value is the id to use
  // for Cancel.
  std::optional<std::int32_t> Schedule(PendingNotification notification) override {
    if (nextId < 0) return std::nullopt;  // every id used up
    notification.Id = nextId;
    // INT32_MAX itself is still handed out; adding 1 to it would overflow a signed integer, so the
    // counter turns to -1 and the check above refuses the next call.
    nextId = nextId == INT32_MAX ? -1 : nextId + 1;
    owner.Write("notifications", "Schedule",
                {std::to_string(notification.Id), notification.Title, notification.Body,
                 std::to_string(Milliseconds(notification.DeliveryTime))});
    pending.push_back(notification);
    // The counter has already moved on, so the first notification is stored as id 0 together with
    // a next_id of 1.
    Persist(&pending.back(), std::nullopt);
    return notification.Id;
  }
  void Cancel(std::int32_t id) override {
    owner.Write("notifications", "Cancel", {std::to_string(id)});
    const auto erased = std::erase_if(pending, [id](const PendingNotification& entry) { return entry.Id == id; });
    // Cancelling an unknown id is recorded but leaves the database untouched.
    if (erased > 0) Persist(nullptr, id);
  }
  std::int32_t Mode() const override { return mode; }
  void SetMode(std::int32_t value) override {
    mode = value;
    owner.Write("notifications", "SetMode", {std::to_string(value)});
  }
  std::vector<PendingNotification> Pending() const override { return pending; }
  std::optional<std::int32_t> LastOpenedId() const override { return owner.m_settings.OpenedFromNotification; }
  void SetFocusHandler(FocusHandler handler) override { focus = std::move(handler); }
  void ShowDue(std::chrono::system_clock::time_point now) override {
    // Earliest first; a copy, since the handler may schedule or cancel.
    std::vector<PendingNotification> due;
    for (const PendingNotification& entry : pending)
      if (entry.DeliveryTime <= now) due.push_back(entry);
    // A stable sort keeps notifications with equal delivery times in the order they have in
    // pending.
    std::stable_sort(due.begin(), due.end(),
                     [](const PendingNotification& a, const PendingNotification& b) { return a.DeliveryTime < b.DeliveryTime; });
    for (const PendingNotification& entry : due) {
      // Searches the live list again, because the handler of an earlier entry may have cancelled
      // this one; it is then skipped. Removing the entry before its handler runs also keeps a
      // nested ShowDue from showing it twice.
      const auto erased = std::erase_if(pending, [&entry](const PendingNotification& p) { return p.Id == entry.Id; });
      if (erased == 0) continue;
      Persist(nullptr, entry.Id);
      owner.Write("notifications", "Show", {std::to_string(entry.Id), entry.Title, entry.Body});
      Log::Info("Notification shown: " + LogText(entry.Title, 200) + ": " + LogText(entry.Body, 400));
      // The handler gets the local copy, so it may change pending freely. A notification it
      // schedules waits for the next ShowDue, even if its time has already come.
      if (owner.m_settings.OnNotificationShown) owner.m_settings.OnNotificationShown(entry);
    }
  }
};

// ---- Social login ----
struct ShellServiceCalls::Login final : SocialLogin {
  ShellServiceCalls& owner;
  std::optional<SocialAccessToken> token;  // memory only
  explicit Login(ShellServiceCalls& calls) : owner(calls) {}

  bool IsLoggedIn() const override { return token.has_value(); }
  std::optional<SocialAccessToken> CurrentAccessToken() const override { return token; }
  void LogInWithReadPermissions(const std::vector<std::string>& permissions, std::function<void()> done) override {
    std::string list;
    // Joins the names with commas: "a" and "b" give "a,b", and no permissions give an empty text.
    for (const std::string& permission : permissions) list += (list.empty() ? "" : ",") + permission;
    if (owner.m_settings.SocialLoginSucceeds) {
      std::string secret = RandomToken();
      // A failed login or an empty random token leaves an earlier token in place.
      if (!secret.empty()) token = SocialAccessToken{owner.m_settings.SocialUserId, std::move(secret)};
    }
    // Tells whether a token is held after the attempt, possibly from an earlier login. The token
    // text itself stays out of the record.
    owner.Write("login", "LogInWithReadPermissions", {list, token ? "present" : "absent"});
    // Runs before this method returns and carries no result, so the caller learns the outcome from
    // IsLoggedIn or CurrentAccessToken.
    if (done) done();
  }
};

// ---- Crash reporting ----
struct ShellServiceCalls::Crash final : CrashReporting {
  ShellServiceCalls& owner;
  std::vector<std::thread> workers;
  explicit Crash(ShellServiceCalls& calls) : owner(calls) {}
  // A std::thread destroyed while still joinable ends the program, so running checks are joined
  // first.
  ~Crash() override { WaitForWorkers(); }

  void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override {
    owner.Write("crashreport", "CheckAndFixDependencies", {});
    const auto delay = owner.m_settings.DependencyCheckDelay;
    const DependencyStatus status = owner.m_settings.DependencyResult;
    // The delay and status are copied, so the worker does not read the settings. The handler runs
    // on the worker thread, and records it writes through the owner go into the queue.
    workers.emplace_back([delay, status, done = std::move(done)] {
      std::this_thread::sleep_for(delay);
      if (done) done(status);
    });
  }
  void SetUserId(std::string_view id) override { owner.Write("crashreport", "SetUserId", {std::string(id)}); }
  void SetCustomKey(std::string_view key, std::string_view value) override {
    owner.Write("crashreport", "SetCustomKey", {std::string(key), std::string(value)});
  }
  void RecordException(std::string_view description) override {
    owner.Write("crashreport", "RecordException", {std::string(description)});
  }
  void ActivitySetUserId(std::string_view id) override {
    owner.Write("crashreport", "ActivitySetUserId", {std::string(id)});
  }
  void WaitForWorkers() override {
    for (std::thread& worker : workers) {
      if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
    }
    workers.clear();
  }
};

// ---- Performance tuner ----
struct ShellServiceCalls::Tuner final : PerformanceTuner {
  ShellServiceCalls& owner;
  TelemetryHandler telemetry;
  // Starts at 1, which leaves 0 free as a handle that is never valid.
  std::uint64_t nextHandle = 1;
  explicit Tuner(ShellServiceCalls& calls) : owner(calls) {}

  TunerResult Start() override {
    owner.Write("tuner", "Start", {std::string(TunerResultName(owner.m_settings.TunerStartResult))});
    return owner.m_settings.TunerStartResult;
  }
  void SetTelemetryHandler(TelemetryHandler handler) override { telemetry = std::move(handler); }
  std::pair<TunerResult, std::uint64_t> StartRecordingLoadingTime(const LoadingTimeMetadata& metadata,
                                                                  std::int32_t scene) override {
    const std::uint64_t handle = nextHandle++;
    owner.Write("tuner", "StartRecordingLoadingTime",
                {std::to_string(metadata.State), std::to_string(metadata.Source), std::to_string(scene),
                 std::to_string(handle)});
    return {TunerResult::Ok, handle};
  }
  TunerResult StopRecordingLoadingTime(std::uint64_t handle) override {
    // Accepts every handle handed out so far, including one that was stopped before. After two
    // starts nextHandle is 3, so 1 and 2 are Ok while 0 and 3 are InvalidParameter.
    const TunerResult result = handle != 0 && handle < nextHandle ? TunerResult::Ok : TunerResult::InvalidParameter;
    owner.Write("tuner", "StopRecordingLoadingTime", {std::to_string(handle), std::string(TunerResultName(result))});
    return result;
  }
};

// A missing key keeps the default of its setting, while a key with an empty value replaces the
// default with an empty text. Other keys are ignored.
ShellServiceCalls::Settings ShellServiceCalls::FromServiceSettings(const std::map<std::string, std::string>& services) {
  Settings settings;
  if (auto found = services.find("game_services_account_id"); found != services.end()) settings.AccountId = found->second;
  if (auto found = services.find("game_services_account_name"); found != services.end()) settings.AccountName = found->second;
  if (auto found = services.find("social_user_id"); found != services.end()) settings.SocialUserId = found->second;
  return settings;
}

ShellServiceCalls::ShellServiceCalls(ServiceCallFacades* calls) : ShellServiceCalls(calls, Settings{}) {}

// The constructing thread becomes the main thread that Write compares against. The services are
// created in the body, after the settings are in place, because Notifications reads its file
// setting at once. A null calls pointer is allowed and means nothing is recorded.
ShellServiceCalls::ShellServiceCalls(ServiceCallFacades* calls, Settings settings)
    : m_calls(calls), m_settings(std::move(settings)), m_mainThread(std::this_thread::get_id()) {
  m_games = std::make_unique<Games>(*this);
  m_translation = std::make_unique<Translation>(*this);
  m_notifications = std::make_unique<Notifications>(*this);
  m_login = std::make_unique<Login>(*this);
  m_crash = std::make_unique<Crash>(*this);
  m_tuner = std::make_unique<Tuner>(*this);
}

ShellServiceCalls::~ShellServiceCalls() {
  // Workers are joined before the flush because their handlers may still queue records. The sink
  // in m_calls must still exist at this point.
  m_crash->WaitForWorkers();
  FlushQueued();
}

ShellServiceFacades ShellServiceCalls::Facades() {
  return {m_games.get(), m_translation.get(), m_notifications.get(), m_login.get(), m_crash.get(), m_tuner.get()};
}

void ShellServiceCalls::Pump() {
  // Records queued by other threads go out before those that the answers below produce.
  FlushQueued();
  m_games->Pump();
  m_translation->Pump();
}

void ShellServiceCalls::UploadTelemetry(std::string_view requestName) {
  // Recorded first, so anything the handler writes comes after the upload.
  Write("tuner", "TelemetryUploaded", {std::string(requestName)});
  if (m_tuner->telemetry) m_tuner->telemetry(std::string(requestName));
}

void ShellServiceCalls::SetFocus(bool hasFocus) {
  if (m_notifications->focus) m_notifications->focus(hasFocus);
}

void ShellServiceCalls::Write(std::string_view service, std::string_view call, std::vector<std::string> arguments) {
  ServiceCall entry{std::string(service), std::string(call), std::move(arguments)};
  // Only the main thread touches the sink; other threads leave their entry in the queue and
  // return.
  if (std::this_thread::get_id() != m_mainThread) {
    const std::lock_guard lock(m_queueMutex);
    m_queued.push_back(std::move(entry));
    return;
  }
  // Sends older entries from other threads first, so they keep their place ahead of this call.
  FlushQueued();
  if (m_calls != nullptr) m_calls->Write(std::move(entry));
}

void ShellServiceCalls::FlushQueued() {
  std::vector<ServiceCall> queued;
  {
    const std::lock_guard lock(m_queueMutex);
    // Takes the whole queue under the lock and writes after releasing it. Other threads are not
    // held up by a slow sink, and a sink that calls Write again does not meet a locked mutex.
    queued.swap(m_queued);
  }
  // Without a sink the entries taken out are dropped, so the queue does not grow.
  if (m_calls == nullptr) return;
  for (ServiceCall& entry : queued) m_calls->Write(std::move(entry));
}

// ---- The ledger for a real game ----
LedgerShellServices::LedgerShellServices(ShellServiceCalls::Settings settings)
    : LedgerShellServices(PersistentData::Folder() / std::string(LedgerServices::FileName), std::move(settings)) {}

LedgerShellServices::LedgerShellServices(const std::filesystem::path& file, ShellServiceCalls::Settings settings) {
  // Notifications share the ledger's database file unless the settings name their own.
  if (!settings.NotificationsFile) settings.NotificationsFile = file;
  // The ledger comes first because the shell services keep a pointer to it as their sink.
  m_ledger = std::make_unique<LedgerServices>(file);
  m_calls = std::make_unique<ShellServiceCalls>(m_ledger.get(), std::move(settings));
  // Both facade sets are installed only after their objects exist, and the replaced sets are kept
  // for the destructor.
  m_previous = ServiceFacades::Install(m_ledger->Facades());
  m_previousShell = ShellServiceFacades::Install(m_calls->Facades());
}

// Puts the earlier sets back in reverse order of installation. The body runs before the members
// are destroyed, so the installed pointers no longer lead to the ledger or the services when those
// go.
LedgerShellServices::~LedgerShellServices() {
  ShellServiceFacades::Install(m_previousShell);
  ServiceFacades::Install(m_previous);
}

// ---- The installed set ----
namespace {

ShellServiceFacades& InstalledShell() {
  // These defaults are working services without a sink: they answer from default settings and
  // record nothing. This object must come before the set below, which points into it.
  static ShellServiceCalls local(nullptr);
  static ShellServiceFacades facades = local.Facades();
  return facades;
}

}  // namespace

const ShellServiceFacades& ShellServiceFacades::Current() { return InstalledShell(); }

ShellServiceFacades ShellServiceFacades::Install(const ShellServiceFacades& facades) {
  ShellServiceFacades& installed = InstalledShell();
  // Copied before the overlay, so the caller can reinstall the complete earlier set. Null slots in
  // the argument leave the current service in place.
  const ShellServiceFacades previous = installed;
  if (facades.Games) installed.Games = facades.Games;
  if (facades.Translation) installed.Translation = facades.Translation;
  if (facades.Notifications) installed.Notifications = facades.Notifications;
  if (facades.Login) installed.Login = facades.Login;
  if (facades.Crash) installed.Crash = facades.Crash;
  if (facades.Tuner) installed.Tuner = facades.Tuner;
  return previous;
}

void ShellServiceFacades::ResetForTests() {
  // Static, so the pointers copied into the installed set stay valid after this function returns.
  static ShellServiceCalls fresh(nullptr);
  InstalledShell() = fresh.Facades();
}

}  // namespace VORN::Platform
