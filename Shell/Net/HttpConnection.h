#pragma once
// HttpConnection: a small HTTP/1.1 client that keeps one TCP connection open to one host and
// port and pipelines requests over it. Requests leave one after another as soon as the one
// before has been written, without waiting for responses; responses are matched to requests
// purely by order. A connection that the server closes while idle, or before any byte of an
// answer, is reopened and its requests sent again, at most 3 times in a row without a response
// in between.
//
// Threads: every operation and every callback runs on the main thread. Socket results arrive on
// the socket service's thread and are posted to the job runner, whose jobs the main thread runs;
// each request's callback is itself such a job.
//
// Ownership: the caller owns the connection, the socket service and the runner. The service and
// the runner must outlive the connection, and the runner must outlive the service (its socket
// thread posts into it until the service is disposed). Jobs still queued for a destroyed
// connection do nothing, except request callbacks, which are always delivered.
//
// Request form: "POST <path> HTTP/1.1", "Host: <host>" (without the port), a protobuf content
// type and the body's length, or "GET <path> HTTP/1.1" and the host for a request without a body.
// No other header is sent.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/IoService.h"
#include "platform/net/JobQueue.h"

namespace VORN::BrackMoor::NetworkHelper {

using Platform::Net::IoService;

enum class HttpConnectionStatus { NotConnected = 0, Connecting = 1, Connected = 2 };

class HttpConnection {
 public:
  using IJobRunner = Platform::Net::IJobRunner;
  // Called once per request. A response: code 0, no reason, the HTTP status and the body. A
  // failure: a nonzero code (the socket service's, or 1 for a response that cannot be parsed and
  // for `Reset`), the reason, status 0 and no body.
  using Callback = std::function<void(int code, std::string reason, int status, std::string body)>;

  HttpConnection(IoService& service, IJobRunner& runner, std::string host, std::uint16_t port);
  ~HttpConnection();  // runs `Dispose`
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Queues a request to `path` with `data` as its body (nothing: a GET). Connected: sends it at
  // once; not connected: starts connecting; connecting: the connect sends it.
  void Post(std::string path, std::optional<std::string> data, Callback callback);
  // Fails every queued request (code 1) and closes the socket.
  void Reset();
  // Once: marks the connection disposed and runs `Reset`. `Post`, `Connect` and `Disconnect`
  // then raise "Assertion failure.".
  void Dispose();
  // Starts connecting ahead of any request when not connected.
  void Connect();
  // Connected: shuts the socket down; the outstanding receive then fails as usual.
  void Disconnect();

  HttpConnectionStatus Status() const noexcept;

  static std::string CreateHttpRequestData(std::string_view host, std::string_view path,
                                           const std::optional<std::string>& data);

  struct Impl;

 private:
  std::shared_ptr<Impl> m_impl;
};

}  // namespace VORN::BrackMoor::NetworkHelper
