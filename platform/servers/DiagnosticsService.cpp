/*
 * Stores each posted event as a row in a SQLite file and passes it on to an observer. Request
 * threads and Records share one database connection, so they use it under the mutex; the failure
 * switch is atomic and needs no lock. The table is created before listening starts, so no request
 * can come too early.
 */
#include "platform/servers/DiagnosticsService.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/servers/Detail/HttpsHost.h"

namespace VORN::Platform::Servers {
namespace {

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

struct DiagnosticsService::State {
  State(const LocalCertificates& certificates, const std::filesystem::path& file, RequestObserver observer,
        RecordObserver record)
      : database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE),
        onRecord(std::move(record)),
        host(certificates, "diagnostics", std::move(observer)) {
    // An existing file keeps its rows, so Records also returns events stored in earlier runs.
    database.exec(
        "CREATE TABLE IF NOT EXISTS events ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, received_at TEXT NOT NULL, content_type TEXT NOT NULL, body BLOB NOT NULL)");
  }

  mutable std::mutex mutex;  // guards database
  SQLite::Database database;
  RecordObserver onRecord;
  std::atomic<bool> failing{false};
  Detail::HttpsHost host;
};

DiagnosticsService::DiagnosticsService(const LocalCertificates& certificates, const std::filesystem::path& stateFolder,
                                       RequestObserver observer, RecordObserver onRecord) {
  std::error_code error;
  std::filesystem::create_directories(stateFolder, error);
  try {
    state_ = std::make_unique<State>(certificates, stateFolder / "diagnostics.sqlite", std::move(observer), std::move(onRecord));
  } catch (const SQLite::Exception& e) {
    throw std::runtime_error(std::string("diagnostics service: ") + e.what());
  }
  State* state = state_.get();
  state->host.Server().Post("/api/events", [state](const httplib::Request& request, httplib::Response& response) {
    if (state->failing.load()) {
      response.status = 503;
      response.set_content("unavailable", "text/plain");
      return;
    }
    // The time is taken before waiting for the lock, so parallel posts can get ids in another
    // order than their times.
    DiagnosticsRecord record{0, UtcNow(), request.get_header_value("Content-Type"), request.body};
    try {
      // The lock must cover both the insert and the id query: the last row id belongs to the
      // connection, and another insert in between would change it.
      std::lock_guard lock(state->mutex);
      SQLite::Statement insert(state->database, "INSERT INTO events (received_at, content_type, body) VALUES (?, ?, ?)");
      insert.bind(1, record.receivedAtUtc);
      insert.bind(2, record.contentType);
      // Bound as a blob with its length, so NUL bytes in the body are kept. The host's 4 MiB limit
      // keeps the size within int.
      insert.bind(3, record.body.data(), static_cast<int>(record.body.size()));
      insert.exec();
      record.id = state->database.getLastInsertRowid();
    } catch (const SQLite::Exception&) {
      response.status = 500;
      response.set_content("not stored", "text/plain");
      return;
    }
    // The lock is already released here, so the observer may call Records without a deadlock. It
    // runs on the request's thread, before the reply goes out.
    if (state->onRecord) state->onRecord(record);
    response.set_content("{}", "application/json");
  });
  state->host.Start();
}

DiagnosticsService::~DiagnosticsService() { state_->host.Stop(); }

std::string DiagnosticsService::BaseUrl() const { return state_->host.BaseUrl(); }

void DiagnosticsService::SetFailing(bool failing) { state_->failing.store(failing); }

std::vector<DiagnosticsRecord> DiagnosticsService::Records() const {
  std::lock_guard lock(state_->mutex);
  std::vector<DiagnosticsRecord> records;
  // Declared after the lock, so the statement is finalised before the mutex is released.
  SQLite::Statement query(state_->database, "SELECT id, received_at, content_type, body FROM events ORDER BY id");
  while (query.executeStep()) {
    const SQLite::Column body = query.getColumn(3);
    // SQLite gives a null pointer for an empty blob, hence the test below. The bytes are valid
    // only until the next step, so they are copied at once.
    const auto* bytes = static_cast<const char*>(body.getBlob());
    records.push_back({query.getColumn(0).getInt64(), query.getColumn(1).getString(), query.getColumn(2).getString(),
                       bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(body.getBytes())) : std::string()});
  }
  return records;
}

}  // namespace VORN::Platform::Servers
