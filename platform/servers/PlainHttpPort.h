#pragma once
// A small plain-HTTP/1.1 listener on a loopback port, for the stand-ins' keep-alive road: it reads
// pipelined requests off each connection and answers them strictly in the order they arrived,
// keeps connections open between requests (until the client asks to close, the connection idles
// past the keep-alive timeout, or a request is refused) and bounds what it reads.
//
// Form read: a request line "<method> <origin-form target> HTTP/1.0|1.1", header lines ending in
// CR LF ("name: value", no space before the colon, no folded lines), an empty line, then
// Content-Length body bytes (none when absent). Refused with an answer and a close: a malformed
// request line or header (400), a header block over its bound (431), a body over its bound (413),
// a body sent chunked or with a length that is not one plain number (400, 501 for a transfer
// coding). HTTP/1.0 closes after each answer unless it asks to keep alive.
//
// Routes are matched on the exact path (the target without its query); an unknown path answers
// 404 and a known path under another method 405. Handlers run on the listener's threads, one
// request at a time per connection, several connections at once.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/servers/RequestRecord.h"

namespace VORN::Platform::Servers {

struct PlainHttpLimits {
  std::size_t maxHeaderBytes = std::size_t{16} << 10;  // request line and headers together
  std::size_t maxHeaderCount = 64;
  std::size_t maxBodyBytes = std::size_t{4} << 20;
  std::chrono::milliseconds keepAlive{5000};           // idle (or half-read) time before a close
  std::size_t maxConnections = 256;                    // more are accepted and closed at once
};

// Cuts requests out of a connection's bytes as they arrive, in any chunking.
class PlainHttpReader {
 public:
  struct Refusal {
    int status = 400;
    std::string reason;
  };
  // One whole request, in httplib's form (method, target, path, params, headers, body, version).
  struct Parsed {
    httplib::Request request;
    bool keepAlive = true;
  };

  explicit PlainHttpReader(const PlainHttpLimits& limits) : m_limits(limits) {}

  void Append(std::string_view bytes) { m_buffer.append(bytes); }
  // The next whole request, none while one is still arriving; raises nothing: a request that can
  // never be read whole is a refusal, after which the reader takes no more.
  std::optional<Parsed> Next();
  const std::optional<Refusal>& Refused() const noexcept { return m_refused; }
  // True while bytes of a request that is not yet whole are held.
  bool Partial() const noexcept { return !m_buffer.empty(); }

 private:
  std::optional<Parsed> Refuse(int status, std::string reason);

  PlainHttpLimits m_limits;
  std::string m_buffer;
  std::optional<Refusal> m_refused;
};

// The serialised answer: status line, Content-Type (when the handler set one), Content-Length,
// "Connection: close" when closing, then the body.
std::string FormatPlainHttpAnswer(const httplib::Response& response, bool close);

class PlainHttpPort {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  struct Route {
    std::string method;
    std::string path;
    Handler handler;
  };

  // Binds 127.0.0.1 on a port the system picks and starts `threads` listener threads. `service`
  // names the stand-in in the records handed to `observer`. Throws std::runtime_error when the
  // port cannot be bound.
  PlainHttpPort(std::string service, std::vector<Route> routes, RequestObserver observer = {},
                PlainHttpLimits limits = {}, int threads = 4);
  ~PlainHttpPort();  // stops listening, closes every connection and joins the threads
  PlainHttpPort(const PlainHttpPort&) = delete;
  PlainHttpPort& operator=(const PlainHttpPort&) = delete;

  int Port() const noexcept;
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>/"

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace VORN::Platform::Servers
