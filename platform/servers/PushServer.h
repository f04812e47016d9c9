#pragma once
// The game server's push channel stand-in: a plain TCP listener on loopback (no transport
// security, like the channel it stands in for) speaking the push frames, a 32-bit
// little-endian payload length from 1 to 4096 and the payload.
//
// Every connection must open with its login frame: until one arrived, nothing is pushed to it;
// a first frame that is not the expected login (when one is set), or any frame whose length is
// out of range, closes the connection. After the login, frames from the client are reported and
// otherwise ignored. Pushes go to every logged-in connection.
//
// Ownership: the server listens from construction to destruction on a thread of its own;
// observers run on that thread. Public members are thread-safe; none may be called from an
// observer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::Platform::Servers {

struct PushServerOptions {
  // The payload every connection's first frame must carry; none accepts any first frame.
  std::optional<std::string> expectedLogin;
  // A connection's login arrived (connection number, from 1, and the login payload).
  std::function<void(std::uint64_t connection, const std::string& login)> onLogin;
  // A frame after the login.
  std::function<void(std::uint64_t connection, const std::string& payload)> onFrame;
};

class PushServer {
 public:
  static constexpr std::uint32_t MaxPayload = 4096;

  // Listens on 127.0.0.1 at a port the system picks. Throws std::runtime_error when it cannot.
  explicit PushServer(PushServerOptions options = {});
  ~PushServer();
  PushServer(const PushServer&) = delete;
  PushServer& operator=(const PushServer&) = delete;

  std::uint16_t Port() const noexcept { return m_port; }
  // "127.0.0.1:<port>"
  std::string Address() const;

  // Frames `payload` and writes it to every logged-in connection; returns how many. Throws
  // std::length_error for a payload longer than MaxPayload, which no client would accept.
  std::size_t PushToAll(std::string_view payload);
  // Writes `bytes` as they are to every logged-in connection (tests: cuts and bad lengths).
  std::size_t PushRawToAll(std::span<const std::uint8_t> bytes);
  // Closes every connection.
  void DisconnectAll();

  // Every login received, in order of arrival.
  std::vector<std::string> Logins() const;
  // Connections closed for a missing or wrong login or a bad frame length.
  std::size_t RefusedConnections() const;
  std::size_t LoggedInConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::uint16_t m_port = 0;
};

}  // namespace VORN::Platform::Servers
