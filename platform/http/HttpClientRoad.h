#pragma once
// An HTTP client with the shape callers of a task-based client expect: a POST sent without a
// content type under the client's time-out, a task that completes once the status is known, then a
// separate read of the body. It runs on a `WebClient`'s worker; the caller polls from its thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/http/WebClient.h"

namespace VORN::Platform::Http {

// One POST. Done once the exchange ended; `IsFaulted` when no status arrived (refused, time-out,
// cut off, cancelled), then `FailureMessage` says why. Otherwise `Status` is the server's, whatever
// it is, and `ReadBody` hands over the body.
class HttpPostTask {
 public:
  explicit HttpPostTask(std::shared_ptr<WebRequest> request) : m_request(std::move(request)) {}
  bool IsDone() const noexcept { return m_request->IsDone(); }
  bool IsFaulted() const;
  std::string FailureMessage() const;
  long Status() const;

  // The body read: done at once here, since the client buffers the body with the status.
  struct BodyRead {
    bool IsDone() const noexcept { return true; }
    bool faulted = false;
    std::string failure;
    std::string body;
  };
  BodyRead ReadBody() const;
  void Dispose() noexcept { m_request->Dispose(); }

 private:
  std::shared_ptr<WebRequest> m_request;
};

class HttpClientRoad {
 public:
  // `maxBodyBytes` caps a reply body (a longer one faults the task); 0: no cap.
  HttpClientRoad(WebClient& client, int timeoutSeconds, std::uint64_t maxBodyBytes = 0)
      : m_client(client), m_timeoutSeconds(timeoutSeconds), m_maxBodyBytes(maxBodyBytes) {}
  void SetTimeout(int seconds) noexcept { m_timeoutSeconds = seconds; }
  int Timeout() const noexcept { return m_timeoutSeconds; }
  HttpPostTask PostAsync(std::string url, std::string body);

 private:
  WebClient& m_client;
  int m_timeoutSeconds;
  std::uint64_t m_maxBodyBytes;
};

}  // namespace VORN::Platform::Http
