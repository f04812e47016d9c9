#pragma once
// A loopback lobby (TCP) and relay (UDP) for the multiplayer tests, on 127.0.0.1 only. They
// speak exactly what the client sends and expects: the lobby reads bare JSON objects one after
// another (split by brace matching that respects strings) and answers with CR LF-terminated
// lines; the relay takes "connect", "update" and "ping" datagrams and sends "gameUpdates".
//
// The relay is driven by the test: EmitFrame closes the next frame with every upload received
// since the last one (an upload it has seen before is not taken again) and sends it, with the
// frames before it, to every client. It can drop and hold back datagrams to imitate loss and
// reordering, and it resends the frames a client reports missing ("bufferedFrameId").

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Simulation/Multiplayer/GameServerClient.h"

namespace VORN::Engine::Multiplayer::Testing {

using Json = nlohmann::ordered_json;

class LoopbackRelay {
 public:
  // Loss and reordering: one in DropToClientsEvery datagrams to clients and one in
  // DropUploadsEvery received uploads are lost (0: none), picked by a fixed pseudo-random
  // sequence so that the losses do not fall in step with the test's rhythm; with HoldBack every
  // other frame datagram to a client is sent after the next one (resends go out at once).
  int DropToClientsEvery = 0;
  int DropUploadsEvery = 0;
  bool HoldBack = false;
  // How many frames before the new one each datagram repeats.
  int Redundancy = 2;

  LoopbackRelay() : m_socket(m_io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    Receive();
    m_thread = std::thread([this] { m_io.run(); });
  }
  ~LoopbackRelay() {
    asio::post(m_io, [this] {
      std::error_code ignored;
      m_socket.close(ignored);
    });
    m_io.stop();
    m_thread.join();
  }
  std::uint16_t Port() const { return m_socket.local_endpoint().port(); }

  // Closes the next frame and sends it to every client that connected.
  void EmitFrame() {
    std::lock_guard lock(m_mutex);
    Json frame = Json::object();
    for (auto& [pos, uploads] : m_open) frame[std::to_string(pos)] = uploads;
    m_open.clear();
    m_frames.push_back(frame);
    const int last = static_cast<int>(m_frames.size()) - 1;
    for (const auto& client : m_clients) {
      // From the first frame the client has not reported, so that a client that missed frames
      // gets them with the next datagram that arrives.
      const auto reported = m_buffered.find(client);
      const int missing = reported == m_buffered.end() ? 0 : reported->second + 1;
      const int first = std::max({0, std::min(last - Redundancy, missing), last - 16});
      SendFrames(client, first, last, HoldBack);
    }
  }
  // Sends every held-back datagram now, as a network that delivers late but delivers.
  void Flush() {
    std::lock_guard lock(m_mutex);
    for (auto& [to, text] : m_held) {
      if (!text.empty()) SendTo(to, text);
      text.clear();
    }
  }
  int FrameCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_frames.size());
  }
  int ClientCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_clients.size());
  }
  std::vector<Json> Received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  std::vector<asio::ip::udp::endpoint> Clients() {
    std::lock_guard lock(m_mutex);
    return {m_clients.begin(), m_clients.end()};
  }

 private:
  void Receive() {
    m_socket.async_receive_from(asio::buffer(m_buffer), m_sender, [this](const std::error_code& ec, std::size_t size) {
      if (ec) return;
      Handle(std::string(m_buffer.data(), size), m_sender);
      Receive();
    });
  }

  void Handle(const std::string& text, const asio::ip::udp::endpoint& from) {
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object()) return;
    std::lock_guard lock(m_mutex);
    m_received.push_back(message);
    const std::string cmd = message.value("cmd", "");
    if (cmd == "connect") {
      m_clients.insert(from);
    } else if (cmd == "ping") {
      SendTo(from, Json{{"cmd", "ping"}, {"timestamp", message["timestamp"]}}.dump());
    } else if (cmd == "update") {
      if (Lost(DropUploadsEvery)) return;
      const int pos = message["playerPos"].get<int>();
      const std::string data = message["data"].get<std::string>();
      if (m_seen.insert(std::to_string(pos) + ":" + data).second) m_open[pos].push_back(data);
      // Frames the client lacks: after its buffered id, up to the last emitted.
      const int buffered = message["bufferedFrameId"].get<int>();
      int& reported = m_buffered.try_emplace(from, -1).first->second;
      reported = std::max(reported, buffered);
      const int last = static_cast<int>(m_frames.size()) - 1;
      if (buffered < last) SendFrames(from, buffered + 1, std::min(last, buffered + 8), false);
    }
  }

  // `holdBack`: every other such datagram goes out after the next one.
  void SendFrames(const asio::ip::udp::endpoint& to, int first, int last, bool holdBack) {
    Json data = Json::object();
    for (int k = first; k <= last; ++k) data[std::to_string(k)] = m_frames[static_cast<std::size_t>(k)];
    // Half the datagrams carry the frames as a JSON text, the other half as an object.
    Json message = Json{{"cmd", "gameUpdates"}, {"data", (m_sent % 2) ? Json(data.dump()) : data}};
    const std::string text = message.dump();
    ++m_sent;
    if (Lost(DropToClientsEvery)) return;
    if (holdBack) {
      auto& held = m_held[to];
      if (held.empty()) {
        held = text;
        return;
      }
      SendTo(to, text);
      SendTo(to, held);
      held.clear();
      return;
    }
    SendTo(to, text);
  }

  bool Lost(int oneIn) {
    if (oneIn <= 0) return false;
    m_random = m_random * 6364136223846793005ull + 1442695040888963407ull;
    return (m_random >> 33) % static_cast<std::uint64_t>(oneIn) == 0;
  }

  void SendTo(const asio::ip::udp::endpoint& to, const std::string& text) {
    std::error_code ignored;
    m_socket.send_to(asio::buffer(text), to, 0, ignored);
  }

  asio::io_context m_io;
  asio::ip::udp::socket m_socket;
  asio::ip::udp::endpoint m_sender;
  std::array<char, 65536> m_buffer{};
  std::thread m_thread;
  std::mutex m_mutex;
  std::set<asio::ip::udp::endpoint> m_clients;
  std::map<int, std::vector<std::string>> m_open;  // uploads of the frame being collected
  std::set<std::string> m_seen;
  std::vector<Json> m_frames;
  std::vector<Json> m_received;
  std::map<asio::ip::udp::endpoint, std::string> m_held;
  std::map<asio::ip::udp::endpoint, int> m_buffered;  // the highest buffered id each client reported
  std::uint64_t m_random = 12345;
  int m_sent = 0;
};

class LoopbackLobby {
 public:
  std::uint16_t RelayPort = 0;
  // launchGame carries the port as text to every second member.
  bool PortAsTextForEveryOther = true;
  // Each line is written in two parts, and two pending lines in one write, to exercise framing.
  bool SplitWrites = true;
  // Accepts connections but never answers (for time-out tests).
  bool Silent = false;

  LoopbackLobby() : m_acceptor(m_io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    Accept();
    m_thread = std::thread([this] { m_io.run(); });
  }
  ~LoopbackLobby() {
    asio::post(m_io, [this] {
      std::error_code ignored;
      m_acceptor.close(ignored);
      for (auto& session : m_sessions) session->socket.close(ignored);
    });
    m_io.stop();
    m_thread.join();
  }
  std::uint16_t Port() const { return m_acceptor.local_endpoint().port(); }
  std::vector<Json> Received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  // Closes every client connection.
  void Hangup() {
    asio::post(m_io, [this] {
      std::error_code ignored;
      for (auto& session : m_sessions) session->socket.close(ignored);
    });
  }

 private:
  struct Session {
    explicit Session(asio::io_context& io) : socket(io) {}
    asio::ip::tcp::socket socket;
    std::array<char, 512> buffer{};
    std::string pending;  // bytes of a command not yet complete
    std::string playerId;
    std::string roomId;
  };
  struct Room {
    std::string id;
    std::string gameName;
    std::string roomName;
    int maxPlayers = 0;
    std::vector<std::shared_ptr<Session>> members;
  };

  void Accept() {
    auto session = std::make_shared<Session>(m_io);
    m_acceptor.async_accept(session->socket, [this, session](const std::error_code& ec) {
      if (ec) return;
      m_sessions.push_back(session);
      Read(session);
      Accept();
    });
  }

  void Read(const std::shared_ptr<Session>& session) {
    session->socket.async_read_some(asio::buffer(session->buffer), [this, session](const std::error_code& ec, std::size_t size) {
      if (ec) return;
      session->pending.append(session->buffer.data(), size);
      SplitCommands(session);
      Read(session);
    });
  }

  // Bare JSON objects back to back: each ends where its braces balance outside strings.
  void SplitCommands(const std::shared_ptr<Session>& session) {
    std::string& text = session->pending;
    for (;;) {
      int depth = 0;
      bool inString = false;
      std::size_t end = std::string::npos;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
          if (c == '\\') {
            ++i;
          } else if (c == '"') {
            inString = false;
          }
        } else if (c == '"') {
          inString = true;
        } else if (c == '{') {
          ++depth;
        } else if (c == '}' && --depth == 0) {
          end = i + 1;
          break;
        }
      }
      if (end == std::string::npos) return;
      const Json command = Json::parse(text.substr(0, end), nullptr, false);
      text.erase(0, end);
      if (command.is_object()) Handle(session, command);
    }
  }

  void Handle(const std::shared_ptr<Session>& session, const Json& command) {
    {
      std::lock_guard lock(m_mutex);
      m_received.push_back(command);
    }
    if (Silent) return;
    const std::string category = command.value("cmdCategory", "");
    const std::string cmd = command.value("cmd", "");
    if (cmd == "initConnection") {
      session->playerId = command["playerId"].is_string() ? command["playerId"].get<std::string>() : "player-" + std::to_string(++m_players);
      Write(session, {Json{{"code", "gameServerConnected"}, {"playerId", session->playerId}}});
    } else if (cmd == "create") {
      Room room;
      room.id = "room-" + std::to_string(++m_roomCount);
      room.gameName = command["gameName"].get<std::string>();
      room.roomName = command["roomName"].get<std::string>();
      room.maxPlayers = command["maxPlayers"].get<int>();
      m_rooms.push_back(room);
      Write(session, {Json{{"code", "createRoom"}, {"roomId", room.id}}});
    } else if (cmd == "join") {
      for (Room& room : m_rooms) {
        if (room.id != command["roomId"].get<std::string>()) continue;
        room.members.push_back(session);
        session->roomId = room.id;
        Write(session, {Json{{"code", "joinRoom"}, {"roomId", room.id}}});
        for (auto& member : room.members) Write(member, {RoomJson(room, Json{{"code", "roomInfo"}})});
      }
    } else if (cmd == "list") {
      Json rooms = Json::array();
      for (const Room& room : m_rooms) rooms.push_back(RoomJson(room, Json::object()));
      Write(session, {Json{{"code", "listRoom"}, {"rooms", rooms}}});
    } else if (cmd == "start") {
      for (Room& room : m_rooms) {
        if (room.id == command["roomId"].get<std::string>()) Launch(room.members, "game-" + room.id);
      }
    } else if (cmd == "addTicket") {
      m_tickets.push_back(session);
      if (m_tickets.size() == 2) {
        Launch(m_tickets, "game-match");
        m_tickets.clear();
      }
    } else if (cmd == "reconnect") {
      if (!m_lastLaunch.empty()) Launch({session}, m_lastLaunchId, m_lastLaunch);
    } else if (cmd == "stop") {
      Write(session, {Json{{"code", "stopGame"}}});
    } else if (category == "room" && cmd == "leave") {
      for (Room& room : m_rooms) std::erase(room.members, session);
    }
  }

  static Json RoomJson(const Room& room, Json base) {
    base["gameName"] = room.gameName;
    base["roomName"] = room.roomName;
    base["roomId"] = room.id;
    base["maxPlayers"] = room.maxPlayers;
    Json players = Json::array();
    for (const auto& member : room.members) players.push_back(Json{{"id", member->playerId}, {"name", nullptr}});
    base["players"] = players;
    return base;
  }

  void Launch(const std::vector<std::shared_ptr<Session>>& members, const std::string& gameId,
              std::vector<std::string> ids = {}) {
    if (ids.empty()) {
      for (const auto& member : members) ids.push_back(member->playerId);
    }
    m_lastLaunch = ids;
    m_lastLaunchId = gameId;
    Json players = Json::array();
    for (const auto& id : ids) players.push_back(Json{{"id", id}, {"name", nullptr}});
    int index = 0;
    for (const auto& member : members) {
      const bool asText = PortAsTextForEveryOther && index++ % 2 == 1;
      Json port = asText ? Json(std::to_string(RelayPort)) : Json(RelayPort);
      Write(member, {Json{{"code", "launchGame"}, {"gameId", gameId}, {"ip", "127.0.0.1"}, {"port", port}, {"players", players}}});
    }
  }

  void Write(const std::shared_ptr<Session>& session, const std::vector<Json>& messages) {
    std::string text;
    for (const Json& message : messages) text += message.dump() + "\r\n";
    std::error_code ignored;
    if (SplitWrites && text.size() > 4) {
      const std::size_t half = text.size() / 2;
      asio::write(session->socket, asio::buffer(text.data(), half), ignored);
      asio::write(session->socket, asio::buffer(text.data() + half, text.size() - half), ignored);
    } else {
      asio::write(session->socket, asio::buffer(text), ignored);
    }
  }

  asio::io_context m_io;
  asio::ip::tcp::acceptor m_acceptor;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<Json> m_received;
  std::vector<std::shared_ptr<Session>> m_sessions;
  std::vector<Room> m_rooms;
  std::vector<std::shared_ptr<Session>> m_tickets;
  std::vector<std::string> m_lastLaunch;
  std::string m_lastLaunchId;
  int m_players = 0;
  int m_roomCount = 0;
};

// Lobby settings that reach `lobby` as both the production and the test lobby.
inline LobbySettings Loopback(const LoopbackLobby& lobby) {
  LobbySettings settings;
  settings.Production = {"127.0.0.1", lobby.Port()};
  settings.Test = {"localhost", lobby.Port()};
  settings.ConnectTimeout = std::chrono::milliseconds(2000);
  return settings;
}

}  // namespace VORN::Engine::Multiplayer::Testing
