/*
 * Wraps a WebClient request as a POST task whose result is read from the shared WebRequest on
 * demand.
 */
#include "platform/http/HttpClientRoad.h"

#include <utility>

namespace VORN::Platform::Http {

// Also false while the request is still running, so ask IsDone first.
bool HttpPostTask::IsFaulted() const {
  const WebRequestState state = m_request->State();
  return state == WebRequestState::NetworkError || state == WebRequestState::Cancelled;
}

std::string HttpPostTask::FailureMessage() const {
  if (!IsFaulted()) return {};
  if (m_request->State() == WebRequestState::Cancelled) return "the request was cancelled";
  return m_request->Response().error;
}

// A server's error status such as 404 is no fault and is returned as it is; 0 means that none
// arrived.
long HttpPostTask::Status() const { return IsFaulted() ? 0 : m_request->Response().status; }

HttpPostTask::BodyRead HttpPostTask::ReadBody() const {
  BodyRead read;
  if (IsFaulted()) {
    read.faulted = true;
    read.failure = FailureMessage();
    return read;
  }
  read.body = m_request->Response().body;
  return read;
}

HttpPostTask HttpClientRoad::PostAsync(std::string url, std::string body) {
  WebRequestOptions options;
  options.method = HttpMethod::Post;
  options.url = std::move(url);
  options.body = std::move(body);
  // Copied at sending, so a later SetTimeout affects only later posts.
  options.timeoutSeconds = m_timeoutSeconds;
  options.maxBodyBytes = m_maxBodyBytes;
  return HttpPostTask(m_client.Send(std::move(options)));
}

}  // namespace VORN::Platform::Http
