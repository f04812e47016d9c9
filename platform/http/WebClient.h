#pragma once
// Runs web requests on one worker thread over a multiplexing transport; the main thread only
// queues requests and polls them. One client serves any number of requests at once.
//
// Ownership: the client owns its worker; destroying the client cancels every unfinished request
// (they end as `Cancelled`) and joins the worker, so a `WebRequest` the caller still holds stays
// valid and finished afterwards.

#include <memory>
#include <string>

#include "platform/http/WebRequest.h"

namespace VORN::Platform::Http {

struct WebClientOptions {
  // PEM file of the certificate authorities to trust for HTTPS; empty trusts the system's.
  std::string caCertificatePath;
};

class WebClient {
 public:
  explicit WebClient(WebClientOptions options = {});
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Queues a request and returns at once. A request the transport cannot even set up (an empty
  // address, a client shutting down) comes back already finished as `NetworkError`.
  std::shared_ptr<WebRequest> Send(WebRequestOptions options);
  std::shared_ptr<WebRequest> Get(std::string url, int timeoutSeconds = 0);
  std::shared_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType, int timeoutSeconds);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace VORN::Platform::Http
