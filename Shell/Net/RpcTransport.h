#pragma once
// The seams the RPC client posts through where the transport lives outside the shell's own code:
// the keep-alive HTTP/1.1 connection (pipelined calls to one host) and the Android HTTP plug-in.
// The client only ever drives them from the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace VORN::BrackMoor::Rpc {

// How one post on the keep-alive connection ended. `code` is the connection's own code: 0 when an
// answer arrived (then `status` and `body` are the server's), else a failure with `reason`.
struct RpcTransportResult {
  int code = 0;
  int status = 0;
  std::string body;
  std::string reason;
};

// A keep-alive connection to one host and port. `Post` queues a POST of `body` to `path` (the path
// form, "/rpc?..."), sent with the content type "application/x-protobuf"; `done` runs exactly once,
// on the main thread, answers in request order. `Reset` fails every post the connection still holds
// (each one's `done` runs with a nonzero code) and leaves the connection usable for later posts.
// Destroying the connection fails what it still holds the same way.
class RpcConnection {
 public:
  using Completion = std::function<void(RpcTransportResult)>;
  virtual ~RpcConnection() = default;
  virtual void Post(const std::string& path, const std::string& body, Completion done) = 0;
  virtual void Reset() = 0;
};

// Makes the keep-alive connection for a host and port.
using RpcConnectionFactory = std::function<std::unique_ptr<RpcConnection>(const std::string& host, std::uint16_t port)>;

// The Android HTTP plug-in object as the client reaches it through the engine's bridge.
class AndroidHttpPlugin {
 public:
  struct PostResult {
    int errorCode = 0;
    std::optional<std::string> data;  // a missing array stays missing
    std::string exceptionMessage;
  };
  virtual ~AndroidHttpPlugin() = default;
  virtual void setTimeout(int seconds) = 0;
  virtual int post(const std::string& uri, const std::string& body) = 0;
  // None while the post runs.
  virtual std::optional<PostResult> getPostResult(int postId) = 0;
  virtual void cancel(int postId) = 0;
};

// Creates the plug-in object; none where the platform has no such plug-in.
using AndroidHttpPluginFactory = std::function<std::unique_ptr<AndroidHttpPlugin>()>;

}  // namespace VORN::BrackMoor::Rpc
