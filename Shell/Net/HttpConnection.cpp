/*
 * Sends HTTP requests over one socket at a time and matches the answers to their callbacks by
 * order. Post queues a request, StartSend moves it to the receive queue as its bytes go out, and
 * the parser's OnHttpResponse takes the oldest one there for each answer. Socket results come back
 * as jobs on the runner, where the queues and the status change without locks, so the public
 * methods belong on that same thread. Request callbacks are also posted as jobs and never run
 * inside the call that settles them.
 */
#include "Shell/Net/HttpConnection.h"

#include <deque>
#include <stdexcept>
#include <utility>

#include "Shell/Net/HttpResponseParser.h"

namespace VORN::BrackMoor::NetworkHelper {

namespace {

// Path and data stay with the item after sending, so that FailConnected can send it again.
struct WorkItem {
  std::string Path;
  std::optional<std::string> Data;
  HttpConnection::Callback Callback;
};

[[noreturn]] void AssertionFailure() { throw std::logic_error("Assertion failure."); }

// For example "connect failed (1): " followed by the message.
std::string Numbered(std::string_view what, std::uint32_t code, const std::string& message) {
  return std::string(what) + " (" + std::to_string(code) + "): " + message;
}

}  // namespace

// Held by shared_ptr so that socket completions can keep weak references: one that arrives after
// the connection is gone is dropped. The service and the runner are plain references and must
// outlive it.
struct HttpConnection::Impl : std::enable_shared_from_this<HttpConnection::Impl> {
  Impl(IoService& service, IJobRunner& runner, std::string host, std::uint16_t port)
      : m_service(service),
        m_runner(runner),
        m_host(std::move(host)),
        m_port(port),
        m_repsonseParser([this](int status, std::string body) { return OnHttpResponse(status, std::move(body)); }) {}

  IoService& m_service;
  IJobRunner& m_runner;
  std::string m_host;
  std::uint16_t m_port;
  HttpConnectionStatus Status = HttpConnectionStatus::NotConnected;
  HttpResponseParser m_repsonseParser;
  std::shared_ptr<IoService::ISocket> m_socket;
  std::uint64_t m_socketNumber = 0;  // which socket `m_socket` is: results of older ones are ignored
  std::deque<WorkItem> m_pendingSendItems;
  // Sent but unanswered requests, oldest first; HTTP/1.1 answers come in request order, so the
  // front is the one being answered.
  std::deque<WorkItem> m_pendingReceiveItems;
  bool m_disposed = false;
  // Reconnects made by FailConnected instead of reporting a failure; an answer, or a failure it
  // does report, sets this back to 0.
  int m_retry = 0;

  // A socket completion that hands its result to `handler` on the main thread, if the connection
  // still exists then, tagged with the current socket.
  IoService::ResultCallback PostResult(void (Impl::*handler)(std::uint64_t, std::uint32_t, const std::string&)) {
    // The runner is used before the weak pointer is checked, so it has to be alive for every
    // completion, even a late one.
    return [weak = weak_from_this(), &runner = m_runner, number = m_socketNumber, handler](std::uint32_t code,
                                                                                          std::string message) {
      runner.Post([weak, number, code, message = std::move(message), handler] {
        if (auto self = weak.lock()) ((*self).*handler)(number, code, message);
      });
    };
  }

  // Rejects results of a disposed socket, whether or not a new one has replaced it: after a
  // reconnect from socket 1 to 2, a late result tagged 1 does not match; with no socket at all,
  // nothing does.
  bool IsCurrent(std::uint64_t socketNumber) const { return m_socket && socketNumber == m_socketNumber; }

  void StartConnect() {
    try {
      m_socket = m_service.NewSocket();
    } catch (const std::exception& e) {
      // The service is gone (disposed): the requests fail through their callbacks, as every
      // other failure does, instead of staying queued on a connection that cannot connect.
      Status = HttpConnectionStatus::NotConnected;
      Fail(1, Numbered("connect failed", 1, e.what()));
      return;
    }
    Status = HttpConnectionStatus::Connecting;
    // Must come before PostResult, which copies the number; otherwise this socket's own result
    // would look outdated.
    ++m_socketNumber;
    m_socket->Connect(m_host, m_port, PostResult(&Impl::OnConnectFinished));
  }

  void OnConnectFinished(std::uint64_t number, std::uint32_t code, const std::string& message) {
    if (!IsCurrent(number)) return;
    if (Status != HttpConnectionStatus::Connecting) AssertionFailure();
    if (code == 0) {
      Status = HttpConnectionStatus::Connected;
      StartSend();
      // A receive is kept open even with no request waiting, which is how a close by the peer is
      // noticed.
      StartReceive();
      return;
    }
    Status = HttpConnectionStatus::NotConnected;
    DisposeSocket();
    Fail(static_cast<int>(code), Numbered("connect failed", code, message));
  }

  // Sends one queued request; OnSendFinished calls it again until the queue is empty.
  void StartSend() {
    if (m_pendingSendItems.empty()) return;
    WorkItem item = std::move(m_pendingSendItems.front());
    m_pendingSendItems.pop_front();
    const std::string bytes = HttpConnection::CreateHttpRequestData(m_host, item.Path, item.Data);
    // Queued for its answer before Send is called, and only after the bytes were built from it,
    // since the move empties it.
    m_pendingReceiveItems.push_back(std::move(item));
    m_socket->Send(bytes, PostResult(&Impl::OnSendFinished));
  }

  void OnSendFinished(std::uint64_t number, std::uint32_t code, const std::string& message) {
    if (!IsCurrent(number)) return;
    if (Status != HttpConnectionStatus::Connected) AssertionFailure();
    if (code == 0) {
      StartSend();
    } else {
      FailConnected(code, Numbered("send failed", code, message));
    }
  }

  void StartReceive() {
    const std::uint64_t number = m_socketNumber;
    m_socket->Receive([weak = weak_from_this(), &runner = m_runner, number](std::uint32_t code, std::string message,
                                                                          std::optional<std::string> data) {
      runner.Post([weak, number, code, message = std::move(message), data = std::move(data)]() mutable {
        if (auto self = weak.lock()) self->OnReceiveFinished(number, code, message, std::move(data));
      });
    });
  }

  void OnReceiveFinished(std::uint64_t number, std::uint32_t code, const std::string& message,
                         std::optional<std::string> data) {
    if (!IsCurrent(number)) return;
    if (Status != HttpConnectionStatus::Connected) AssertionFailure();
    if (code != 0) {
      FailConnected(code, Numbered("receive failed", code, message));
      return;
    }
    if (m_repsonseParser.Push(data ? std::string_view(*data) : std::string_view())) {
      // The next receive starts only after the parser has taken this data, so chunks reach it in
      // order.
      StartReceive();
    } else {
      FailConnected(1, "fail to handle response: " + m_repsonseParser.ErrorMessage());
    }
  }

  std::optional<std::string> OnHttpResponse(int status, std::string body) {
    // A returned text refuses the response; nullopt accepts it.
    if (m_pendingReceiveItems.empty()) return std::string("received data without requests");
    WorkItem item = std::move(m_pendingReceiveItems.front());
    m_pendingReceiveItems.pop_front();
    // Posted because this runs inside the parser's Push; a callback that resets the connection
    // directly would change the parser in the middle of its work. Code 0 means only that an answer
    // came: a 404 arrives here too, with its status.
    m_runner.Post([callback = std::move(item.Callback), status, body = std::move(body)]() mutable {
      if (callback) callback(0, std::string(), status, std::move(body));
    });
    m_retry = 0;
    return std::nullopt;
  }

  void FailConnected(std::uint32_t code, const std::string& reason) {
    DisposeSocket();
    Status = HttpConnectionStatus::NotConnected;
    const bool closedByPeer = code == IoService::ErrorCodeEndOfFile() || code == IoService::ErrorCodeConnectionReset();
    // Allows three reconnects in a row (m_retry 0, 1 and 2); the fourth such close is reported as
    // a failure.
    if (closedByPeer && m_repsonseParser.ReceivedBytes() == 0 && m_retry <= 2) {
      // Closed before any byte of an answer: every request goes out again on a new connection.
      while (!m_pendingReceiveItems.empty()) {
        // Taking from the back and adding to the front keeps the order: sent A, B and waiting C
        // become A, B, C.
        m_pendingSendItems.push_front(std::move(m_pendingReceiveItems.back()));
        m_pendingReceiveItems.pop_back();
      }
      ++m_retry;
      StartConnect();
      return;
    }
    Fail(static_cast<int>(code), "fail while connected (" + std::to_string(m_repsonseParser.ReceivedBytes()) +
                                     " bytes pending): " + reason);
    // Drops the partial answer, which would otherwise run into the first bytes from the next
    // socket; the message above needs the count first.
    m_repsonseParser.Reset();
    m_retry = 0;
  }

  // Ends every request in both queues with `code`, status 0 and a text naming the queue. Sent
  // requests go first, as they are older. The callbacks are moved out, so the queues must be
  // cleared here.
  void Fail(int code, const std::string& reason) {
    auto failQueue = [&](std::deque<WorkItem>& queue, const std::string& text) {
      for (WorkItem& item : queue) {
        m_runner.Post([callback = std::move(item.Callback), code, text] {
          if (callback) callback(code, text, 0, std::string());
        });
      }
      queue.clear();
    };
    failQueue(m_pendingReceiveItems, "failed in receive queue: " + reason);
    failQueue(m_pendingSendItems, "failed in send queue: " + reason);
  }

  void DisposeSocket() {
    if (!m_socket) return;
    m_socket->Dispose();
    // Clearing the pointer makes IsCurrent false for completions still on their way.
    m_socket.reset();
  }

  void Reset() {
    switch (Status) {
      case HttpConnectionStatus::Connected:
        FailConnected(1, "reset while connected");
        break;
      case HttpConnectionStatus::Connecting:
        DisposeSocket();
        Fail(1, "reset while connecting");
        Status = HttpConnectionStatus::NotConnected;
        break;
      // Both queues are empty in this state: Post starts connecting at once, and each path that
      // ends here has failed what was queued.
      case HttpConnectionStatus::NotConnected:
        break;
    }
  }
};

HttpConnection::HttpConnection(IoService& service, IJobRunner& runner, std::string host, std::uint16_t port)
    : m_impl(std::make_shared<Impl>(service, runner, std::move(host), port)) {}

// Open requests are still answered with a failure; those jobs own their callbacks and do not need
// the connection.
HttpConnection::~HttpConnection() { Dispose(); }

void HttpConnection::Post(std::string path, std::optional<std::string> data, Callback callback) {
  Impl& impl = *m_impl;
  if (impl.m_disposed) AssertionFailure();
  // Queued before connecting, so that if StartConnect fails at once, this request's callback is
  // told too.
  impl.m_pendingSendItems.push_back(WorkItem{std::move(path), std::move(data), std::move(callback)});
  switch (impl.Status) {
    case HttpConnectionStatus::Connected: impl.StartSend(); break;
    case HttpConnectionStatus::NotConnected: impl.StartConnect(); break;
    // OnConnectFinished sends what has queued up by then.
    case HttpConnectionStatus::Connecting: break;
  }
}

// The connection stays usable: the next Post opens a new socket.
void HttpConnection::Reset() { m_impl->Reset(); }

void HttpConnection::Dispose() {
  if (m_impl->m_disposed) return;
  m_impl->m_disposed = true;
  m_impl->Reset();
}

void HttpConnection::Connect() {
  if (m_impl->m_disposed) AssertionFailure();
  if (m_impl->Status == HttpConnectionStatus::NotConnected) m_impl->StartConnect();
}

void HttpConnection::Disconnect() {
  if (m_impl->m_disposed) AssertionFailure();
  // The status stays Connected here; it changes when a socket completion reports an error.
  if (m_impl->Status == HttpConnectionStatus::Connected) m_impl->m_socket->Shutdown();
}

HttpConnectionStatus HttpConnection::Status() const noexcept { return m_impl->Status; }

std::string HttpConnection::CreateHttpRequestData(std::string_view host, std::string_view path,
                                                  const std::optional<std::string>& data) {
  std::string bytes;
  // No data means GET; an empty string is still a POST, with Content-Length 0.
  if (!data) {
    // The fixed text of a GET is 25 bytes, so 32 avoids a second allocation.
    bytes.reserve(32 + host.size() + path.size());
    bytes.append("GET ").append(path).append(" HTTP/1.1\r\nHost: ").append(host).append("\r\n\r\n");
    return bytes;
  }
  // The fixed text is 82 bytes here, which leaves 14 for the digits of the length.
  bytes.reserve(96 + host.size() + path.size() + data->size());
  bytes.append("POST ").append(path).append(" HTTP/1.1\r\nHost: ").append(host);
  bytes.append("\r\nContent-Type: application/x-protobuf\r\nContent-Length: ").append(std::to_string(data->size()));
  bytes.append("\r\n\r\n").append(*data);
  return bytes;
}

}  // namespace VORN::BrackMoor::NetworkHelper
