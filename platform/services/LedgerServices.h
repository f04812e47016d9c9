#pragma once
// The local implementation of the outside services: every call is written, in call order, as one
// row of the SQLite ledger "services_ledger.db" in the persistent data folder (table "calls":
// "id" integer key in call order, "service", "call", "arguments" as a JSON array of texts).
// Keys handed to a service are never written (see RecordingServices.h).
//
// A ledger that cannot be opened or written costs the calls, never the app: the failure is
// written to the engine log once and later calls are dropped. The social service reports itself
// initialised once its Init has been called.

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/services/RecordingServices.h"

namespace VORN::Platform {

class LedgerServices final : public ServiceCallFacades {
 public:
  static constexpr std::string_view FileName = "services_ledger.db";

  // The ledger in the persistent data folder.
  LedgerServices();
  explicit LedgerServices(const std::filesystem::path& file);
  ~LedgerServices() override;

  bool IsOpen() const noexcept;
  // Every row of the ledger at `file`, in call order; empty when the file is missing or unreadable.
  static std::vector<ServiceCall> Read(const std::filesystem::path& file);

 protected:
  void Record(ServiceCall call) override;

 private:
  struct Database;
  std::unique_ptr<Database> m_database;
};

}  // namespace VORN::Platform
