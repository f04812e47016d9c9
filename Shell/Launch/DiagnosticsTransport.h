#pragma once
// How the launch diagnoser reaches the launch-diagnostics service: one POST of a body with a
// content type, completed later and polled once per frame. The real transport is the engine's
// web request; RecordingDiagnosticsTransport stands in for it in tests.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::BrackMoor {

class DiagnosticsRequest {
 public:
  virtual ~DiagnosticsRequest() = default;
  // True once the request has ended, delivered or not.
  virtual bool IsDone() const = 0;
  // Delivered: ended without a network error and with an HTTP status below 400.
  virtual bool Succeeded() const = 0;
};

class DiagnosticsTransport {
 public:
  virtual ~DiagnosticsTransport() = default;
  // Starts a POST of `body` to `url`; `timeoutSeconds` 0 means no time-out of its own.
  virtual std::unique_ptr<DiagnosticsRequest> Post(std::string_view url, std::string body, std::string_view contentType,
                                                   int timeoutSeconds) = 0;
};

// A transport that keeps every request and ends each one at the first poll, delivered unless
// failing is switched on.
class RecordingDiagnosticsTransport final : public DiagnosticsTransport {
 public:
  struct Posted {
    std::string Url;
    std::string Body;
    std::string ContentType;
    int TimeoutSeconds = 0;
    bool Delivered = false;
  };

  explicit RecordingDiagnosticsTransport(bool failing = false) : m_failing(failing) {}

  std::unique_ptr<DiagnosticsRequest> Post(std::string_view url, std::string body, std::string_view contentType,
                                           int timeoutSeconds) override;

  void SetFailing(bool failing) { m_failing = failing; }
  const std::vector<Posted>& Requests() const noexcept { return m_requests; }
  // The bodies of the requests that were delivered, in order.
  std::vector<std::string> DeliveredBodies() const;

 private:
  bool m_failing = false;
  std::vector<Posted> m_requests;
};

}  // namespace VORN::BrackMoor
