#pragma once
// GameServerClient: the link to the lobby over TCP. Commands go out as bare ASCII JSON objects
// with no terminator; the lobby answers with ASCII JSON objects each ended by CR LF.
//
// Threads. Connecting and sending run on the calling (main) thread. Completed reads come back on
// the link's receive thread, which only frames and parses lines and posts the parsed messages to
// a locked queue; PumpMessages, called on the main thread once per rendered frame, drains the
// queue and runs HandleMessage there, so every callback runs on the main thread.
//
// Bounds. Connecting gives up after a time-out. A line that grows past MaxLineBytes without its
// CR LF is dropped with a log (its text up to the next CR LF is skipped), so a lobby that never
// ends a line cannot grow the buffer without end.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Engine/Simulation/Multiplayer/LobbyMessages.h"

namespace VORN::Engine::Multiplayer {

using LogMessage = std::function<void(const std::string&)>;

// A lobby connection that cannot be opened; the message says why.
class GameServerError : public std::runtime_error {
 public:
  explicit GameServerError(const std::string& message) : std::runtime_error(message) {}
};

// Where a lobby listens. The host names are settings; the port is 80 unless set.
struct LobbyEndpoint {
  std::string Host;
  std::uint16_t Port = 80;
};
struct LobbySettings {
  LobbyEndpoint Production;
  LobbyEndpoint Test;
  std::chrono::milliseconds ConnectTimeout{10000};

  // One lobby, "host:port" (a deployment's "lobby_address"), as both the production and the
  // test lobby; none when the text is not a host and a port from 1 to 65535.
  static std::optional<LobbySettings> FromAddress(std::string_view hostPort);
};

class GameServerClient {
 public:
  static constexpr std::size_t MaxLineBytes = 64 * 1024;

  using Endpoint = LobbyEndpoint;
  using Settings = LobbySettings;

  explicit GameServerClient(LogMessage logMessage, Settings settings = {});
  ~GameServerClient();
  GameServerClient(const GameServerClient&) = delete;
  GameServerClient& operator=(const GameServerClient&) = delete;

  // Opens the connection to the test or the production lobby, starts receiving and sends
  // "initConnection". Raises GameServerError when the connection cannot be opened in time.
  void Connect(bool useTestEnv, const std::optional<std::string>& playerId);

  void ReconnectToGame();
  void Matchmake(const std::string& poolName, const std::string& gameName, std::int32_t numPlayers,
                 const std::vector<PlayerInfo>& players, const std::string& matchmakingTag);
  void ListRooms();
  void CreateRoom(const std::string& gameName, const std::string& roomName, std::int32_t maxPlayers);
  void JoinRoom(const std::string& roomId);
  void LeaveRoom(const std::string& roomId);
  void StartGame(const std::string& roomId);
  void StopGame(const std::string& playerId, const std::string& roomId);
  // Writes the command; a failure is logged ("failed sending message to game server: {0}") and
  // answered with false, never retried.
  bool SendMessageToGameServer(const GameServerCmd& command);

  // Receive side (the receive thread; public for tests): takes the bytes of one read, frames
  // them into lines and queues each parsed message.
  void HandleTcpJsonMessage(std::string_view received);
  // Main thread: runs HandleMessage for every queued message, in order.
  void PumpMessages();
  void HandleMessage(const Json& message);

  bool IsConnected() const noexcept { return m_connected.load(); }
  // The lobby closed the connection, or a read failed; nothing reconnects on its own.
  bool ReceiveEnded() const noexcept { return m_receiveEnded.load(); }
  void Dispose();

  std::function<void(const std::string& playerId)> OnGameServerConnected;
  std::function<void(const std::string& roomId)> OnCreateRoom;
  std::function<void(const std::string& roomId)> OnJoinRoom;
  std::function<void(const std::vector<RoomInfo>& rooms)> OnRoomListUpdate;
  std::function<void(const RoomInfo& room)> OnRoomInfoUpdate;
  std::function<void()> OnGameStart;
  std::function<void()> OnGameStop;
  std::function<void(const std::string& gameId, const std::string& ip, std::int32_t port, const std::vector<PlayerInfo>& players)>
      OnGameLaunch;

 private:
  void StartReceive();
  void EndReceive();

  LogMessage m_logMessage;
  Settings m_settings;
  // The connection's I/O context and socket (GameServerClient.cpp): the networking library's
  // headers are large, and most units that reach this header never open a connection.
  struct Link;
  std::unique_ptr<Link> m_link;
  std::mutex m_socketLock;  // sends (main thread) and read starts (receive thread)
  std::thread m_receiveThread;
  std::array<char, 1500> m_tcpBuffer{};
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_receiveEnded{false};
  // Receive thread only.
  std::string m_bufferedTcpMessages;
  bool m_droppingLine = false;
  std::mutex m_queueLock;
  std::deque<Json> m_queue;
};

}  // namespace VORN::Engine::Multiplayer
