// The loopback lobby and relay of MultiplayerLoopback.h: their sockets on one asio thread each.

#include "tests/Engine/Simulation/MultiplayerLoopback.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/servers/JsonObjectEnd.h"

namespace VORN::Engine::Multiplayer::Testing {

// Collects uploads by player position until EmitFrame closes them into a numbered frame, which
// goes to the connected clients at once and again to those whose updates show that they lack it.
// Test threads and the asio thread both enter here, so m_mutex guards the frames, clients and
// counters.
class LoopbackRelay::Impl {
 public:
  // The settings are the owner's public members, read when they apply.
  explicit Impl(const LoopbackRelay& owner)
      : m_owner(owner), m_socket(m_io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    // The first receive is queued before the thread starts, since run() returns at once when it
    // has no work. The thread starts in the body, when the members declared after m_thread exist
    // too.
    Receive();
    m_thread = std::thread([this] { m_io.run(); });
  }
  ~Impl() {
    asio::post(m_io, [this] {
      std::error_code ignored;
      m_socket.close(ignored);
    });
    // Makes run() return even with a receive pending. The join must follow before any member is
    // destroyed, because the handlers use them; a close that did not get to run is left to the
    // socket's destructor.
    m_io.stop();
    m_thread.join();
  }
  std::uint16_t Port() const { return m_socket.local_endpoint().port(); }

  void EmitFrame() {
    std::lock_guard lock(m_mutex);
    Json frame = Json::object();
    // Without uploads the frame is an empty object, but it still takes a number, so frame ids have
    // no gaps.
    for (auto& [pos, uploads] : m_open) frame[std::to_string(pos)] = uploads;
    m_open.clear();
    m_frames.push_back(frame);
    const int last = static_cast<int>(m_frames.size()) - 1;
    for (const auto& client : m_clients) {
      // From the first frame the client has not reported, so that a client that missed frames
      // gets them with the next datagram that arrives.
      const auto reported = m_buffered.find(client);
      // A client without a report counts as lacking everything from frame 0.
      const int missing = reported == m_buffered.end() ? 0 : reported->second + 1;
      // With last 9 and Redundancy 2, a client that reported 4 gets 5 to 9, and one that reported
      // 8 gets 7 to 9, the repeats covering losses. The final term caps a datagram at 17 frames:
      // with last 40 and no report, 24 to 40 are sent.
      const int first = std::max({0, std::min(last - m_owner.Redundancy, missing), last - 16});
      SendFrames(client, first, last, m_owner.HoldBack);
    }
  }
  // Sends the datagrams still waiting for a successor, which would otherwise stay held if no
  // further frame were emitted.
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
  std::vector<RelayClient> Clients() {
    std::lock_guard lock(m_mutex);
    std::vector<RelayClient> clients;
    // The set is ordered by endpoint, so this is not the order in which clients connected.
    for (const auto& client : m_clients) clients.push_back({client.address().to_string(), client.port()});
    return clients;
  }

 private:
  void Receive() {
    m_socket.async_receive_from(asio::buffer(m_buffer), m_sender, [this](const std::error_code& ec, std::size_t size) {
      // An error, such as the one from closing the socket, ends the loop because no new receive is
      // queued.
      if (ec) return;
      // The bytes are copied and handled before the next receive is queued, since that one reuses
      // m_buffer and m_sender.
      Handle(std::string(m_buffer.data(), size), m_sender);
      Receive();
    });
  }

  void Handle(const std::string& text, const asio::ip::udp::endpoint& from) {
    // Parsing without exceptions yields a discarded value for bad text, which the object test
    // below drops.
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object()) return;
    std::lock_guard lock(m_mutex);
    // Recorded before any simulated loss, so tests also see the uploads that the relay then drops.
    m_received.push_back(message);
    const std::string cmd = message.value("cmd", "");
    if (cmd == "connect") {
      m_clients.insert(from);
    } else if (cmd == "ping") {
      SendTo(from, Json{{"cmd", "ping"}, {"timestamp", message["timestamp"]}}.dump());
    } else if (cmd == "update") {
      // A lost upload counts for nothing: neither its data nor its buffered frame id is used.
      if (Lost(m_owner.DropUploadsEvery)) return;
      const int pos = message["playerPos"].get<int>();
      const std::string data = message["data"].get<std::string>();
      // A client may repeat an upload, and only the first copy enters a frame. m_seen is not
      // emptied between frames, so separate uploads of one player must differ in their text.
      if (m_seen.insert(std::to_string(pos) + ":" + data).second) m_open[pos].push_back(data);
      // Frames the client lacks: after its buffered id, up to the last emitted.
      const int buffered = message["bufferedFrameId"].get<int>();
      // Starts at -1, meaning no frame yet, and only rises, so a late datagram with an older id
      // cannot lower it.
      int& reported = m_buffered.try_emplace(from, -1).first->second;
      reported = std::max(reported, buffered);
      const int last = static_cast<int>(m_frames.size()) - 1;
      // At most 8 frames answer one update: with last 20 and buffered 4, frames 5 to 12 go out and
      // later updates fetch the rest. A client that is up to date gets nothing.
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
    // Counted before the loss check, so the object and text forms alternate over lost datagrams
    // too.
    ++m_sent;
    if (Lost(m_owner.DropToClientsEvery)) return;
    // Reorders per client: the first datagram waits, the second is sent and then the first, and
    // the third waits again.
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

  // Zero or less loses nothing, 1 loses everything and 10 about one in ten. The generator starts
  // from a fixed value, so the same sequence of calls gives the same losses. The shift takes high
  // bits, as the low bits of such a generator repeat after short periods.
  bool Lost(int oneIn) {
    if (oneIn <= 0) return false;
    m_random = m_random * 6364136223846793005ull + 1442695040888963407ull;
    return (m_random >> 33) % static_cast<std::uint64_t>(oneIn) == 0;
  }

  // Callers hold m_mutex, so sends from the two threads do not overlap. A failed send is ignored
  // and looks like a lost datagram.
  void SendTo(const asio::ip::udp::endpoint& to, const std::string& text) {
    std::error_code ignored;
    m_socket.send_to(asio::buffer(text), to, 0, ignored);
  }

  const LoopbackRelay& m_owner;
  asio::io_context m_io;
  asio::ip::udp::socket m_socket;
  asio::ip::udp::endpoint m_sender;
  // Larger than the largest UDP payload over IPv4, so no datagram is cut short.
  std::array<char, 65536> m_buffer{};
  std::thread m_thread;
  std::mutex m_mutex;
  std::set<asio::ip::udp::endpoint> m_clients;
  std::map<int, std::vector<std::string>> m_open;  // uploads of the frame being collected
  std::set<std::string> m_seen;
  // The index of a frame is its id.
  std::vector<Json> m_frames;
  std::vector<Json> m_received;
  // An empty text means that nothing is held for that client.
  std::map<asio::ip::udp::endpoint, std::string> m_held;
  std::map<asio::ip::udp::endpoint, int> m_buffered;  // the highest buffered id each client reported
  std::uint64_t m_random = 12345;
  int m_sent = 0;
};

LoopbackRelay::LoopbackRelay() : m_impl(std::make_unique<Impl>(*this)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
LoopbackRelay::~LoopbackRelay() = default;
std::uint16_t LoopbackRelay::Port() const { return m_impl->Port(); }
void LoopbackRelay::EmitFrame() { m_impl->EmitFrame(); }
void LoopbackRelay::Flush() { m_impl->Flush(); }
int LoopbackRelay::FrameCount() { return m_impl->FrameCount(); }
int LoopbackRelay::ClientCount() { return m_impl->ClientCount(); }
std::vector<Json> LoopbackRelay::Received() { return m_impl->Received(); }
std::vector<RelayClient> LoopbackRelay::Clients() { return m_impl->Clients(); }

// Accepts TCP clients and answers their JSON commands with rooms, matches and launch messages that
// point at the relay's port. Sessions, rooms and tickets are touched only on the asio thread, so
// they need no lock; m_received is also read by tests and has the mutex.
class LoopbackLobby::Impl {
 public:
  // The settings are the owner's public members, read when they apply.
  explicit Impl(const LoopbackLobby& owner)
      : m_owner(owner), m_acceptor(m_io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    // Queued before the thread starts, so that run() finds work and keeps going.
    Accept();
    m_thread = std::thread([this] { m_io.run(); });
  }
  ~Impl() {
    asio::post(m_io, [this] {
      std::error_code ignored;
      m_acceptor.close(ignored);
      for (auto& session : m_sessions) session->socket.close(ignored);
    });
    // Ends run() with accepts and reads still pending; the join then ensures that no handler uses
    // a member being destroyed.
    m_io.stop();
    m_thread.join();
  }
  std::uint16_t Port() const { return m_acceptor.local_endpoint().port(); }
  std::vector<Json> Received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  void Hangup() {
    // Posted so that the sockets are closed on the thread that uses them; the call may return
    // before that happens. The acceptor, rooms and last launch remain, so a client can connect
    // again and send reconnect.
    asio::post(m_io, [this] {
      std::error_code ignored;
      for (auto& session : m_sessions) session->socket.close(ignored);
    });
  }

 private:
  // Shared by the pending handlers, m_sessions, the rooms and the tickets, so a session outlives
  // its connection.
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
    // The handler's copy of the pointer keeps the session alive until the accept completes. An
    // error ends accepting for good.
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
      // TCP keeps no message borders: a read may bring part of a command or several at once, so
      // bytes gather here until a command is whole.
      session->pending.append(session->buffer.data(), size);
      SplitCommands(session);
      Read(session);
    });
  }

  // Bare JSON objects back to back: each ends where its braces balance outside strings.
  void SplitCommands(const std::shared_ptr<Session>& session) {
    std::string& text = session->pending;
    for (;;) {
      const std::size_t end = ::VORN::Platform::Servers::JsonObjectEnd(text);
      // The unfinished rest stays for the next read: of {"cmd":"list"}{"cmd" the first object is
      // handled and {"cmd" is kept.
      if (end == std::string::npos) return;
      const Json command = Json::parse(text.substr(0, end), nullptr, false);
      // Removed even if the text does not parse, so a bad command is skipped and cannot block
      // those after it.
      text.erase(0, end);
      if (command.is_object()) Handle(session, command);
    }
  }

  void Handle(const std::shared_ptr<Session>& session, const Json& command) {
    {
      // The lock covers only the recording, so it is not held during the blocking writes below.
      std::lock_guard lock(m_mutex);
      m_received.push_back(command);
    }
    // Commands are still recorded, but they change nothing and get no answer.
    if (m_owner.Silent) return;
    const std::string category = command.value("cmdCategory", "");
    const std::string cmd = command.value("cmd", "");
    if (cmd == "initConnection") {
      // A null id gets a generated one, player-1 first. The key itself must be present, since
      // operator[] on a const Json does not add it.
      session->playerId = command["playerId"].is_string() ? command["playerId"].get<std::string>() : "player-" + std::to_string(++m_players);
      Write(session, {Json{{"code", "gameServerConnected"}, {"playerId", session->playerId}}});
    } else if (cmd == "create") {
      // The creator does not become a member here; it has to send join as well.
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
        // Goes to the joiner too, which therefore gets joinRoom first and then the member list
        // with itself in it.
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
      // The second ticket completes a pair. The list is cleared only after Launch, which reads it
      // by reference.
      if (m_tickets.size() == 2) {
        Launch(m_tickets, "game-match");
        m_tickets.clear();
      }
    } else if (cmd == "reconnect") {
      // Only the asking session is written to, but with the players of the last launch rather than
      // itself alone. Before any launch there is no answer.
      if (!m_lastLaunch.empty()) Launch({session}, m_lastLaunchId, m_lastLaunch);
    } else if (cmd == "stop") {
      Write(session, {Json{{"code", "stopGame"}}});
    } else if (category == "room" && cmd == "leave") {
      for (Room& room : m_rooms) std::erase(room.members, session);
    }
  }

  // `base` brings the fields that differ by use: a code for roomInfo, nothing for the entries of a
  // room list.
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
    // An empty list means a new game whose players are the members; reconnect passes the earlier
    // ids instead.
    if (ids.empty()) {
      for (const auto& member : members) ids.push_back(member->playerId);
    }
    m_lastLaunch = ids;
    m_lastLaunchId = gameId;
    Json players = Json::array();
    for (const auto& id : ids) players.push_back(Json{{"id", id}, {"name", nullptr}});
    int index = 0;
    for (const auto& member : members) {
      // With the setting on, the second, fourth and further even members get the port as text. The
      // index restarts with each launch, so a lone reconnecting client gets a number.
      const bool asText = m_owner.PortAsTextForEveryOther && index++ % 2 == 1;
      Json port = asText ? Json(std::to_string(m_owner.RelayPort)) : Json(m_owner.RelayPort);
      Write(member, {Json{{"code", "launchGame"}, {"gameId", gameId}, {"ip", "127.0.0.1"}, {"port", port}, {"players", players}}});
    }
  }

  void Write(const std::shared_ptr<Session>& session, const std::vector<Json>& messages) {
    std::string text;
    for (const Json& message : messages) text += message.dump() + "\r\n";
    std::error_code ignored;
    // Sends the text as two writes, so a client may see a message in pieces: 101 bytes go as 50
    // and 51. Write errors are ignored, as the peer may have hung up.
    if (m_owner.SplitWrites && text.size() > 4) {
      const std::size_t half = text.size() / 2;
      asio::write(session->socket, asio::buffer(text.data(), half), ignored);
      asio::write(session->socket, asio::buffer(text.data() + half, text.size() - half), ignored);
    } else {
      asio::write(session->socket, asio::buffer(text), ignored);
    }
  }

  const LoopbackLobby& m_owner;
  asio::io_context m_io;
  asio::ip::tcp::acceptor m_acceptor;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<Json> m_received;
  std::vector<std::shared_ptr<Session>> m_sessions;
  std::vector<Room> m_rooms;
  std::vector<std::shared_ptr<Session>> m_tickets;
  // Player ids of the latest launch, kept for reconnect.
  std::vector<std::string> m_lastLaunch;
  std::string m_lastLaunchId;
  // Raised before use, as is m_roomCount, so generated ids begin at 1.
  int m_players = 0;
  int m_roomCount = 0;
};

LoopbackLobby::LoopbackLobby() : m_impl(std::make_unique<Impl>(*this)) {}
LoopbackLobby::~LoopbackLobby() = default;
std::uint16_t LoopbackLobby::Port() const { return m_impl->Port(); }
std::vector<Json> LoopbackLobby::Received() { return m_impl->Received(); }
void LoopbackLobby::Hangup() { m_impl->Hangup(); }

}  // namespace VORN::Engine::Multiplayer::Testing
