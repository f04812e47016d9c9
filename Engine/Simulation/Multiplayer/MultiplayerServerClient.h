#pragma once
// MultiplayerServerClient: the link to the relay over UDP, one ASCII JSON object per datagram
// in both directions. The socket is connected to the relay, and a datagram whose sender is not
// the relay's address and port is dropped: only the relay speaks for the game.
//
// Sends run on the calling (main) thread; the receive loop runs on the link's own thread and
// hands "gameUpdates" messages to OnGameUpdate there.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Engine/Simulation/Multiplayer/GameServerClient.h"
#include "Engine/Simulation/Multiplayer/LobbyMessages.h"

namespace VORN::Engine::Multiplayer {

// A gap the client noticed in the relay's frames.
struct LossRecord {
  std::int32_t nextFrame = 0;
  std::int32_t lastReceived = 0;
  std::int32_t nowReceived = 0;
  friend bool operator==(const LossRecord&, const LossRecord&) = default;
};

// Timestamps the relay hands back (a ping's echo, the upload times in its frames) are
// milliseconds since the Unix epoch that this client once sent, but nothing makes the relay
// keep them: a round trip or a latency is taken only from a timestamp at most this far back.
inline constexpr std::int64_t MaxElapsedMs = 3'600'000;  // one hour

// Milliseconds from `timestamp` to `now`, computed without overflow for every pair of values;
// none (unknown) when `timestamp` lies after `now` or more than MaxElapsedMs before it.
std::optional<std::int64_t> ElapsedSince(std::int64_t now, std::int64_t timestamp) noexcept;

class MultiplayerServerClient {
 public:
  explicit MultiplayerServerClient(LogMessage logMessage);
  ~MultiplayerServerClient();
  MultiplayerServerClient(const MultiplayerServerClient&) = delete;
  MultiplayerServerClient& operator=(const MultiplayerServerClient&) = delete;

  // Connects the socket to the relay (an IP address literal) and starts receiving. A text that
  // is not an IP address, or a socket that cannot be set up, is logged and answered with false.
  bool Connect(const std::string& ip, std::int32_t port);
  void JoinGame(const std::string& gameId, const std::string& playerId);
  void UploadLocalGameUpdates(const std::string& gameId, std::int32_t playerPos, std::int32_t playerLocalFrameId,
                              std::int32_t bufferedFrameId, const std::optional<std::vector<std::int64_t>>& inputLatencies,
                              const std::optional<std::vector<LossRecord>>& packetLossTracker, const std::string& data);
  void PingMultiplayerServer();
  std::int32_t Latency() const noexcept { return m_lastUdpRtt.load(); }

  // One datagram's text: parsed and dispatched (the receive thread; public for tests).
  void HandleUdpDatagram(std::string_view bytes);
  void ProcessUdpMessage(const Json& message);
  void OnMultiplayerPingBack(const Json& message);
  void Dispose();

  std::function<void(const Json& message)> OnGameUpdate;
  // Milliseconds since the Unix epoch; replaceable for tests.
  std::function<std::int64_t()> Now;

 private:
  bool Send(const Json& message);
  void StartReceive();

  LogMessage m_logMessage;
  // The socket to the relay with its I/O context and endpoints (MultiplayerServerClient.cpp):
  // the networking library's headers are large, and most units that reach this header never
  // open a socket.
  struct Link;
  std::unique_ptr<Link> m_link;
  std::array<char, 65536> m_buffer{};
  std::mutex m_socketLock;  // sends (main thread) and receive starts (receive thread)
  std::thread m_receiveThread;
  std::atomic<std::int32_t> m_lastUdpRtt{0};
  std::atomic<bool> m_disconnected{false};
};

}  // namespace VORN::Engine::Multiplayer
