/*
 * Stores service calls as rows of a SQLite table and reads them back. The constructor opens the
 * database and prepares one insert statement, which Record reuses for each call. A null m_database
 * means recording is off, either because opening failed or because a write failed later. Read
 * works apart from that state, through its own read-only connection.
 */
#include "platform/services/LedgerServices.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Platform {

namespace {

constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS calls ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, service TEXT NOT NULL, call TEXT NOT NULL, arguments TEXT NOT NULL)";
constexpr const char* InsertCall = "INSERT INTO calls (service, call, arguments) VALUES (?, ?, ?)";
constexpr const char* SelectCalls = "SELECT service, call, arguments FROM calls ORDER BY id";

}  // namespace

struct LedgerServices::Database {
  SQLite::Database database;
  SQLite::Statement insert;
  // The comma expression creates the table before the insert is prepared, since SQLite refuses to
  // prepare a statement on a missing table. The connection is declared before the statement, so it
  // is built first and closed last.
  explicit Database(const std::filesystem::path& file)
      : database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE),
        insert((database.exec(CreateTable), database), InsertCall) {}
};

LedgerServices::LedgerServices() : LedgerServices(PersistentData::Folder() / std::string(FileName)) {}

LedgerServices::LedgerServices(const std::filesystem::path& file) {
  try {
    std::error_code error;
    // A failure here is ignored on purpose: if the folder is really unusable, opening the file
    // throws and is handled below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    m_database = std::make_unique<Database>(file);
  } catch (const std::exception& failure) {
    Log::Warning("The services ledger could not be opened; service calls are not recorded: " + std::string(failure.what()));
  }
}

LedgerServices::~LedgerServices() = default;

bool LedgerServices::IsOpen() const noexcept { return m_database != nullptr; }

void LedgerServices::Record(ServiceCall call) {
  if (!m_database) return;
  try {
    // Invalid UTF-8 is replaced rather than thrown on, so one odd argument does not end the
    // recording. Arguments a and true become ["a","true"].
    const std::string arguments =
        nlohmann::json(call.Arguments).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    SQLite::Statement& insert = m_database->insert;
    // The statement has already run for the previous call, and SQLite accepts new bindings only
    // after a reset.
    insert.reset();
    insert.clearBindings();
    insert.bind(1, call.Service);
    insert.bind(2, call.Call);
    insert.bind(3, arguments);
    insert.exec();
  } catch (const std::exception& failure) {
    Log::Warning("The services ledger could not be written; service calls are no longer recorded: " +
                 std::string(failure.what()));
    // Closing the database makes later calls return at the top, which keeps the warning to one.
    m_database.reset();
  }
}

std::vector<ServiceCall> LedgerServices::Read(const std::filesystem::path& file) {
  std::vector<ServiceCall> calls;
  std::error_code error;
  // A missing file gives an empty result without a warning.
  if (!std::filesystem::is_regular_file(file, error)) return calls;
  try {
    SQLite::Database database(file.string(), SQLite::OPEN_READONLY);
    SQLite::Statement select(database, SelectCalls);
    while (select.executeStep()) {
      ServiceCall call{select.getColumn(0).getString(), select.getColumn(1).getString(), {}};
      // With exceptions off, malformed JSON yields a discarded value that is not an array, so the
      // row is kept without arguments.
      const nlohmann::json arguments = nlohmann::json::parse(select.getColumn(2).getString(), nullptr, false);
      if (arguments.is_array()) {
        for (const auto& argument : arguments) {
          if (argument.is_string()) call.Arguments.push_back(argument.get<std::string>());
        }
      }
      calls.push_back(std::move(call));
    }
  } catch (const std::exception& failure) {
    Log::Warning("The services ledger could not be read: " + std::string(failure.what()));
    // Rows read before the failure are dropped, so a caller does not take part of a ledger for the
    // whole.
    calls.clear();
  }
  return calls;
}

}  // namespace VORN::Platform
