#pragma once
// The engine web request: one HTTP or HTTPS exchange run by a `WebClient`'s worker thread
// and polled by the main thread. Nothing here blocks: the main thread reads the state and
// the running byte count each frame and takes the response once `IsDone()`.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VORN::Platform::Http {

enum class HttpMethod { Get, Post };

// What to send. `url` is http:// or https://; certificate and host-name checks are always on.
struct WebRequestOptions {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::string body;                     // POST only: sent as given, no encoding
  std::string contentType;              // POST only: the Content-Type header; empty sends none
  int timeoutSeconds = 0;               // whole seconds for the whole exchange; 0 waits forever
  std::optional<std::uint64_t> rangeStart;  // asks for the bytes from this offset on (resume)
  std::uint64_t maxBodyBytes = 0;       // a longer body ends the request as `NetworkError`; 0: no cap
  // Response headers to keep, by name (any case); the last value of each that arrived.
  std::vector<std::string> keepHeaders;
};

enum class WebRequestState {
  Pending,       // queued or running
  Succeeded,     // a status below 400 arrived with its whole body
  HttpError,     // the server answered with a status of 400 or more
  NetworkError,  // no complete answer: refused, unreachable, bad certificate, time-out, cut off
  Cancelled,     // disposed by its owner before it ended
};

bool IsFinished(WebRequestState state) noexcept;

// The outcome once the request has finished. On `NetworkError` `status` is 0 unless the
// headers arrived before the transfer broke, and `body` holds what arrived.
struct WebResponse {
  WebRequestState state = WebRequestState::Pending;
  long status = 0;
  std::string body;
  std::string error;  // the transport's error text for `NetworkError`, "HTTP <status>" for `HttpError`
  std::map<std::string, std::string> headers;  // the kept headers that arrived, by the name asked for
};

// Shared between the owner (main thread) and the client's worker. The owner keeps the
// `shared_ptr`; dropping it does not stop the transfer, `Dispose()` does.
class WebRequest {
 public:
  WebRequest() = default;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  WebRequestState State() const noexcept { return state_.load(std::memory_order_acquire); }
  bool IsDone() const noexcept { return IsFinished(State()); }
  // Body bytes received so far by this request (not counting `rangeStart`).
  std::uint64_t BytesReceived() const noexcept { return bytesReceived_.load(std::memory_order_relaxed); }
  // The response; complete once `IsDone()`.
  WebResponse Response() const;
  // Asks the worker to stop the transfer; the state becomes `Cancelled` unless the request had
  // already finished. Safe to call more than once and from any thread.
  void Dispose() noexcept;
  bool IsDisposeRequested() const noexcept { return disposeRequested_.load(std::memory_order_acquire); }

  // For the client's worker. `Append` refuses (returns false, keeps nothing of it) a chunk that
  // would take the body past the cap, and the request then ends as a network error saying so.
  void SetBodyCap(std::uint64_t maxBodyBytes) noexcept { maxBodyBytes_ = maxBodyBytes; }
  bool Append(const char* data, std::size_t size);
  bool IsOverCap() const noexcept { return overCap_.load(std::memory_order_acquire); }
  std::uint64_t BodyCap() const noexcept { return maxBodyBytes_; }
  void Finish(WebRequestState state, long status, std::string error);
  void SetHeaders(std::map<std::string, std::string> headers);

 private:
  std::atomic<WebRequestState> state_{WebRequestState::Pending};
  std::atomic<std::uint64_t> bytesReceived_{0};
  std::atomic<bool> disposeRequested_{false};
  std::atomic<bool> overCap_{false};
  std::uint64_t maxBodyBytes_ = 0;
  mutable std::mutex mutex_;
  WebResponse response_;
};

}  // namespace VORN::Platform::Http
