#pragma once
// Remote content's transport over the engine web request: each GET runs on the web client's
// worker and is polled by the content client once per frame.
#include <memory>

#include "platform/assets/RemoteFetch.h"
#include "platform/http/WebClient.h"

namespace VORN::Platform::Http {

class HttpRemoteFetch final : public RemoteFetch {
 public:
  // The client must outlive every request this fetcher starts.
  explicit HttpRemoteFetch(WebClient& client) : m_client(client) {}

  std::unique_ptr<RemoteFetchRequest> Get(const std::string& url, std::uint64_t startOffset,
                                          std::uint64_t maxBytes) override;

 private:
  WebClient& m_client;
};

}  // namespace VORN::Platform::Http
