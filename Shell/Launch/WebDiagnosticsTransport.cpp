/*
 * Sends the launch diagnoser's posts through the web client and hands back each one as a request
 * object to be polled until it is done.
 */
#include "Shell/Launch/WebDiagnosticsTransport.h"

#include <string>
#include <utility>

namespace VORN::BrackMoor {
namespace {

using Platform::Http::WebRequest;
using Platform::Http::WebRequestState;

class WebDiagnosticsRequest final : public DiagnosticsRequest {
 public:
  explicit WebDiagnosticsRequest(std::shared_ptr<WebRequest> request) : m_request(std::move(request)) {}
  // Dropping the handle disposes of the web request, so whoever holds the pointer returned by Post
  // decides how long the request lives.
  ~WebDiagnosticsRequest() override { m_request->Dispose(); }

  bool IsDone() const override { return m_request->IsDone(); }
  // Also false while the request is still running, so it means failure only once IsDone is true.
  bool Succeeded() const override { return m_request->State() == WebRequestState::Succeeded; }

 private:
  std::shared_ptr<WebRequest> m_request;
};

}  // namespace

std::unique_ptr<DiagnosticsRequest> WebDiagnosticsTransport::Post(std::string_view url, std::string body,
                                                                  std::string_view contentType, int timeoutSeconds) {
  // The service's answer is not read: a small cap keeps a hostile server from filling memory.
  Platform::Http::WebRequestOptions options;
  options.method = Platform::Http::HttpMethod::Post;
  // The views need to last only for this call, so their text is copied; the body is already owned
  // and is moved.
  options.url = std::string(url);
  options.body = std::move(body);
  options.contentType = std::string(contentType);
  options.timeoutSeconds = timeoutSeconds;
  options.maxBodyBytes = 64 * 1024;
  return std::make_unique<WebDiagnosticsRequest>(m_client.Send(std::move(options)));
}

}  // namespace VORN::BrackMoor
