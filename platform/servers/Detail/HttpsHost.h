#pragma once
// The HTTPS listener every stand-in runs on: bound to 127.0.0.1 on a port the system picks,
// listening on its own thread from construction to destruction. For the stand-ins' sources only.

#include <httplib.h>

#include <string>
#include <thread>

#include "platform/servers/LocalCrypto.h"
#include "platform/servers/RequestRecord.h"

namespace VORN::Platform::Servers::Detail {

class HttpsHost {
 public:
  HttpsHost(const LocalCertificates& certificates, std::string service, RequestObserver observer);
  ~HttpsHost();
  HttpsHost(const HttpsHost&) = delete;
  HttpsHost& operator=(const HttpsHost&) = delete;

  httplib::Server& Server() { return server_; }
  // Binds and starts listening; call once, after the routes are set.
  void Start();
  // Stops accepting and joins the listener; idempotent.
  void Stop();
  int Port() const { return port_; }
  std::string BaseUrl() const;  // "https://127.0.0.1:<port>", no trailing slash

 private:
  httplib::SSLServer server_;
  std::string service_;
  RequestObserver observer_;
  int port_ = 0;
  std::thread listener_;
};

}  // namespace VORN::Platform::Servers::Detail
