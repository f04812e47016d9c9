#pragma once
// What a loopback stand-in reports about each request it answered: never a body, a query string
// or a header, which may carry tokens.

#include <cstdint>
#include <functional>
#include <string>

namespace VORN::Platform::Servers {

struct RequestRecord {
  std::string service;  // "game", "content" or "diagnostics"
  std::string method;
  std::string path;     // without the query string
  int status = 0;
  std::uint64_t bytes = 0;  // response body bytes announced (Content-Length)
};

// Called on a server thread, possibly on several at once.
using RequestObserver = std::function<void(const RequestRecord&)>;

}  // namespace VORN::Platform::Servers
