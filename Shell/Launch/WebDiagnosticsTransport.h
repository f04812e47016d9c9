#pragma once
// The launch diagnoser's transport over the engine web request.
#include "Shell/Launch/DiagnosticsTransport.h"
#include "platform/http/WebClient.h"

namespace VORN::BrackMoor {

class WebDiagnosticsTransport final : public DiagnosticsTransport {
 public:
  // The client must outlive every request this transport starts.
  explicit WebDiagnosticsTransport(Platform::Http::WebClient& client) : m_client(client) {}

  std::unique_ptr<DiagnosticsRequest> Post(std::string_view url, std::string body, std::string_view contentType,
                                           int timeoutSeconds) override;

 private:
  Platform::Http::WebClient& m_client;
};

}  // namespace VORN::BrackMoor
