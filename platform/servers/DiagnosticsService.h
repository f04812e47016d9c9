#pragma once
// The launch-diagnostics stand-in over HTTPS: POST "/api/events" keeps every body, as sent, in
// an SQLite file in the state folder and answers 200; on demand it fails with 503 and keeps
// nothing. Any other path or method gets 404.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/servers/LocalCrypto.h"
#include "platform/servers/RequestRecord.h"

namespace VORN::Platform::Servers {

struct DiagnosticsRecord {
  std::int64_t id = 0;          // 1, 2, ... in arrival order
  std::string receivedAtUtc;    // "YYYY-MM-DDTHH:MM:SSZ"
  std::string contentType;
  std::string body;
};

class DiagnosticsService {
 public:
  // Called on a server thread after a record is stored; its body is for the caller to judge
  // (the service itself never logs one).
  using RecordObserver = std::function<void(const DiagnosticsRecord&)>;

  // Opens (or creates) "diagnostics.sqlite" in `stateFolder`. Throws std::runtime_error.
  DiagnosticsService(const LocalCertificates& certificates, const std::filesystem::path& stateFolder,
                     RequestObserver observer = {}, RecordObserver onRecord = {});
  ~DiagnosticsService();
  DiagnosticsService(const DiagnosticsService&) = delete;
  DiagnosticsService& operator=(const DiagnosticsService&) = delete;

  std::string BaseUrl() const;  // "https://127.0.0.1:<port>"
  void SetFailing(bool failing);
  std::vector<DiagnosticsRecord> Records() const;  // in arrival order

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VORN::Platform::Servers
