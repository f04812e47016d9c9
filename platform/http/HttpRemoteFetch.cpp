/*
 * Adapts a web request to the remote fetch interface. `Get` turns the offset and cap into request
 * options, sends them and wraps the shared request it gets back. The first `Poll` or `TakeBody`
 * after that request is done copies its response into the wrapper, once, and the body and error
 * are then served from the copy.
 */
#include "platform/http/HttpRemoteFetch.h"

#include <string>
#include <utility>

namespace VORN::Platform::Http {
namespace {

class HttpRemoteFetchRequest final : public RemoteFetchRequest {
 public:
  HttpRemoteFetchRequest(std::shared_ptr<WebRequest> request, std::uint64_t startOffset)
      : m_request(std::move(request)), m_startOffset(startOffset) {}
  // Letting go of the shared request would not stop the transfer, so the destructor asks for that.
  ~HttpRemoteFetchRequest() override { m_request->Dispose(); }

  RemoteFetchStatus Poll() override {
    if (!m_request->IsDone()) return RemoteFetchStatus::Running;
    Settle();
    return m_response.state == WebRequestState::Succeeded ? RemoteFetchStatus::Succeeded : RemoteFetchStatus::Failed;
  }
  std::uint64_t ReceivedBytes() const override { return m_request->BytesReceived(); }
  // A range request answered 206 starts where it was asked to; any other answer is the whole file.
  std::uint64_t BodyOffset() const override {
    // With `m_startOffset` 1000, a 206 gives 1000 and a 200 gives 0. It is also 0 until the
    // response has been copied, so poll to the end first.
    return m_settled && m_response.status == 206 ? m_startOffset : 0;
  }
  std::string TakeBody() override {
    Settle();
    return std::exchange(m_response.body, {});
  }
  std::string Error() const override {
    if (!m_settled) return {};
    return m_response.state == WebRequestState::Cancelled ? std::string("cancelled") : m_response.error;
  }
  void Cancel() override { m_request->Dispose(); }

 private:
  void Settle() {
    if (m_settled || !m_request->IsDone()) return;
    m_response = m_request->Response();
    m_settled = true;
  }

  std::shared_ptr<WebRequest> m_request;
  std::uint64_t m_startOffset = 0;
  WebResponse m_response;
  bool m_settled = false;
};

}  // namespace

std::unique_ptr<RemoteFetchRequest> HttpRemoteFetch::Get(const std::string& url, std::uint64_t startOffset,
                                                         std::uint64_t maxBytes) {
  WebRequestOptions options;
  options.url = url;
  if (startOffset != 0) options.rangeStart = startOffset;
  // The cap counts this answer's bytes only, not the `startOffset` bytes skipped.
  options.maxBodyBytes = maxBytes;
  return std::make_unique<HttpRemoteFetchRequest>(m_client.Send(std::move(options)), startOffset);
}

}  // namespace VORN::Platform::Http
