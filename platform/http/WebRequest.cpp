/*
 * Holds the state shared by the worker side, which appends, sets headers and finishes last, and
 * the owner, who polls and copies. The mutex guards the response; state, byte count and flags are
 * atomics, so polling them takes no lock.
 */
#include "platform/http/WebRequest.h"

#include <utility>

namespace VORN::Platform::Http {

bool IsFinished(WebRequestState state) noexcept { return state != WebRequestState::Pending; }

WebResponse WebRequest::Response() const {
  std::lock_guard lock(mutex_);
  WebResponse copy = response_;
  // `Finish` leaves `response_.state` alone, so the copy takes the atomic one.
  copy.state = State();
  return copy;
}

void WebRequest::Dispose() noexcept { disposeRequested_.store(true, std::memory_order_release); }

bool WebRequest::Append(const char* data, std::size_t size) {
  std::lock_guard lock(mutex_);
  // With a cap of 10 and 8 bytes held, 2 more fit but 3 are refused whole.
  if (maxBodyBytes_ != 0 && response_.body.size() + size > maxBodyBytes_) {
    overCap_.store(true, std::memory_order_release);
    return false;
  }
  response_.body.append(data, size);
  bytesReceived_.fetch_add(size, std::memory_order_relaxed);
  return true;
}

void WebRequest::SetHeaders(std::map<std::string, std::string> headers) {
  std::lock_guard lock(mutex_);
  response_.headers = std::move(headers);
}

void WebRequest::Finish(WebRequestState state, long status, std::string error) {
  {
    std::lock_guard lock(mutex_);
    response_.status = status;
    response_.error = std::move(error);
  }
  // Published last, so a reader who sees a finished state sees the whole response.
  state_.store(state, std::memory_order_release);
}

}  // namespace VORN::Platform::Http
