#pragma once
// A TCP client on a thread of its own: one connection at a time to an IPv4 end point, connected
// and disconnected asynchronously, receiving continuously while connected.
//
// Notifications (OnConnected, OnDisconnected, OnReceived, OnError) run on the client's own
// thread, one at a time, never on the caller's. A derived class that overrides them must call
// Stop() in its destructor, so that no notification runs while it is half destroyed; the base
// destructor stops the thread too, for a client without overrides.
//
// Sends are written whole and in call order. The client reconnects only when asked: after a
// disconnect, ConnectAsync starts a new connection on the same client. Thread-safe: every
// public member may be called from any thread, notifications included (Stop excepted there).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::Platform::Net {

struct Ipv4EndPoint {
  std::array<std::uint8_t, 4> Address{};  // in network order: 127.0.0.1 is {127, 0, 0, 1}
  std::uint16_t Port = 0;

  // "127.0.0.1:4000"
  std::string ToString() const;
  friend bool operator==(const Ipv4EndPoint&, const Ipv4EndPoint&) = default;
};

// The first IPv4 address of `host` (a name or a dotted address) through the system's name
// resolution; none when it has no IPv4 address. Throws std::system_error when resolution
// itself fails (unknown name, no resolver).
std::optional<std::array<std::uint8_t, 4>> ResolveIpv4(const std::string& host);

// The name of a socket error code as the notifications report it ("ConnectionRefused",
// "ConnectionReset", "TimedOut", ...; "SocketError" for one without a name of its own).
std::string_view SocketErrorName(int code) noexcept;

class TcpClient {
 public:
  explicit TcpClient(Ipv4EndPoint endPoint);
  virtual ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  Ipv4EndPoint EndPoint() const;
  // Replaces the end point of the next connection; false (nothing changes) while connected or
  // connecting.
  bool SetEndPoint(Ipv4EndPoint endPoint);

  bool IsConnected() const noexcept { return m_connected.load(); }
  bool IsConnecting() const noexcept { return m_connecting.load(); }

  // Starts connecting; false when connected, connecting or stopped. Success is reported by
  // OnConnected, failure by OnError.
  bool ConnectAsync();
  // Queues a copy of `data` for sending; false (nothing queued) when not connected.
  bool SendAsync(std::span<const std::uint8_t> data);
  // Closes the connection; OnDisconnected follows when there was one. False when not connected.
  bool DisconnectAsync();
  // Closes the connection and ends the client's thread; waits for a running notification to
  // end. The client does nothing afterwards. Not from inside a notification.
  void DisconnectAndStop();
  void Stop() { DisconnectAndStop(); }

 protected:
  virtual void OnConnected() {}
  virtual void OnDisconnected() {}
  // `size` bytes at `buffer + offset`; the buffer is reused after the call returns.
  virtual void OnReceived(const std::uint8_t* buffer, std::size_t offset, std::size_t size) {
    (void)buffer, (void)offset, (void)size;
  }
  // A socket error: `code` is the system's error number (see SocketErrorName).
  virtual void OnError(int code) { (void)code; }

 private:
  struct Impl;
  friend struct Impl;
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_connecting{false};
  std::unique_ptr<Impl> m_impl;
};

}  // namespace VORN::Platform::Net
