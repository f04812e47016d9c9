#include "platform/servers/LobbyServer.h"

#include <algorithm>
#include <array>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

#include <asio.hpp>

#include "platform/servers/Detail/LoopbackListen.h"
#include "platform/servers/JsonObjectEnd.h"
#include <nlohmann/json.hpp>

namespace VORN::Platform::Servers {

namespace {

using Json = nlohmann::ordered_json;

// 128 random bits as 32 lowercase hex digits.
std::string RandomHex() {
  std::random_device random;
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (int word = 0; word < 4; ++word) {
    std::uint32_t bits = random();
    for (int i = 0; i < 8; ++i, bits >>= 4) text.push_back(Digits[bits & 15]);
  }
  return text;
}

// A player id a client may give back: 1 to 64 letters, digits, '-' and '_'.
bool UsablePlayerId(const std::string& id) {
  return !id.empty() && id.size() <= LobbyServer::MaxNameBytes &&
         id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") == std::string::npos;
}

// A text member; none when absent, null or not a text.
std::optional<std::string> TextOf(const Json& command, const char* key) {
  const auto found = command.find(key);
  if (found == command.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::int64_t> IntegerOf(const Json& command, const char* key) {
  const auto found = command.find(key);
  if (found == command.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

// A name that fits: at most MaxNameBytes bytes of printable ASCII.
bool UsableName(const std::optional<std::string>& name) {
  if (!name || name->size() > LobbyServer::MaxNameBytes) return false;
  return std::all_of(name->begin(), name->end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

struct LobbyServer::Impl {
  struct Session : std::enable_shared_from_this<Session> {
    Session(Impl& owner, asio::ip::tcp::socket connected, std::uint64_t number)
        : server(owner), socket(std::move(connected)), id(number) {}

    void Read() {
      socket.async_read_some(asio::buffer(chunk), [self = shared_from_this()](const asio::error_code& error, std::size_t size) {
        if (error) {
          self->server.Close(*self);
          return;
        }
        self->pending.append(self->chunk.data(), size);
        if (self->TakeCommands()) self->Read();
      });
    }

    // Handles every whole command received; false when the connection was closed.
    bool TakeCommands() {
      for (;;) {
        // Bytes before an object are not a command.
        const std::size_t start = pending.find('{');
        if (start == std::string::npos) {
          if (!pending.empty()) server.Refuse("lobby: bytes that are not a command were dropped");
          pending.clear();
          return true;
        }
        if (start > 0) {
          server.Refuse("lobby: bytes that are not a command were dropped");
          pending.erase(0, start);
        }
        const std::size_t end = JsonObjectEnd(pending);
        if (end == std::string::npos) {
          if (pending.size() > MaxCommandBytes) {
            server.Refuse("lobby: a command longer than " + std::to_string(MaxCommandBytes) + " bytes closed its connection");
            server.Close(*this);
            return false;
          }
          return true;
        }
        Json command = Json::parse(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        pending.erase(0, end);
        if (!command.is_object()) {
          server.Refuse("lobby: a command that is not JSON was dropped");
          continue;
        }
        server.Handle(*this, command);
        if (closed) return false;
      }
    }

    void Send(const Json& message) {
      if (closed) return;
      auto text = std::make_shared<std::string>(message.dump(-1, ' ', true) + "\r\n");
      queued += text->size();
      if (queued > MaxQueuedBytes) {
        server.Refuse("lobby: a client that does not read its answers was disconnected");
        server.Close(*this);
        return;
      }
      writes.push_back(std::move(text));
      if (writes.size() == 1) Write();
    }

    void Write() {
      asio::async_write(socket, asio::buffer(*writes.front()), [self = shared_from_this()](const asio::error_code& error, std::size_t) {
        if (error || self->closed) {
          self->server.Close(*self);
          return;
        }
        self->queued -= self->writes.front()->size();
        self->writes.pop_front();
        if (!self->writes.empty()) self->Write();
      });
    }

    Impl& server;
    asio::ip::tcp::socket socket;
    std::uint64_t id;
    bool closed = false;
    std::array<char, 4096> chunk{};
    std::string pending;
    std::deque<std::shared_ptr<const std::string>> writes;
    std::size_t queued = 0;
    std::string playerId;  // empty until "initConnection"
    std::string roomId;    // the room it is in, if any
  };

  struct Room {
    std::string id;
    std::string gameName;
    std::string roomName;
    std::int32_t maxPlayers = 0;
    std::vector<std::shared_ptr<Session>> members;
  };
  struct Ticket {
    std::string key;  // pool, game name, tag and count
    std::int32_t players = 0;
    std::shared_ptr<Session> session;
  };
  struct Game {
    std::vector<std::string> players;
    std::vector<bool> stopped;
  };

  explicit Impl(LobbyServerOptions serverOptions)
      : options(std::move(serverOptions)), acceptor(io), work(asio::make_work_guard(io)) {}

  void Accept() {
    acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
      if (error) {
        if (error != asio::error::operation_aborted && acceptor.is_open()) Accept();
        return;
      }
      if (sessions.size() >= MaxSessions) {
        Refuse("lobby: a connection past " + std::to_string(MaxSessions) + " was refused");
        asio::error_code ignored;
        socket.close(ignored);
      } else {
        auto session = std::make_shared<Session>(*this, std::move(socket), ++nextSession);
        sessions[session->id] = session;
        session->Read();
      }
      Accept();
    });
  }

  void Event(const std::string& line) {
    if (options.onEvent) options.onEvent(line);
  }
  void Refuse(const std::string& line) {
    {
      std::lock_guard lock(mutex);
      ++refused;
    }
    Event(line);
  }
  void Error(Session& session, const std::string& reason) {
    {
      std::lock_guard lock(mutex);
      ++refused;
    }
    session.Send(Json{{"code", "error"}, {"reason", reason}});
  }

  void Close(Session& session) {
    if (session.closed) return;
    session.closed = true;
    asio::error_code ignored;
    session.socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    session.socket.close(ignored);
    session.writes.clear();
    LeaveRoom(session);
    std::erase_if(tickets, [&](const Ticket& ticket) { return ticket.session.get() == &session; });
    sessions.erase(session.id);
  }

  Session* SessionOf(const std::string& playerId) {
    for (auto& [number, session] : sessions) {
      if (!session->closed && session->playerId == playerId) return session.get();
    }
    return nullptr;
  }
  Room* RoomOf(const std::string& roomId) {
    for (Room& room : rooms) {
      if (room.id == roomId) return &room;
    }
    return nullptr;
  }

  static Json RoomJson(const Room& room, Json base) {
    base["gameName"] = room.gameName;
    base["roomName"] = room.roomName;
    base["roomId"] = room.id;
    base["maxPlayers"] = room.maxPlayers;
    Json players = Json::array();
    for (const auto& member : room.members) players.push_back(Json{{"id", member->playerId}, {"name", nullptr}});
    base["players"] = std::move(players);
    return base;
  }
  Json RoomList() const {
    Json list = Json::array();
    for (const Room& room : rooms) list.push_back(RoomJson(room, Json::object()));
    return Json{{"code", "listRoom"}, {"rooms", std::move(list)}};
  }
  void TellMembers(const Room& room) {
    const Json info = RoomJson(room, Json{{"code", "roomInfo"}});
    for (const auto& member : room.members) member->Send(info);
  }

  void LeaveRoom(Session& session) {
    if (session.roomId.empty()) return;
    Room* room = RoomOf(session.roomId);
    session.roomId.clear();
    if (room == nullptr) return;
    std::erase_if(room->members, [&](const auto& member) { return member.get() == &session; });
    if (room->members.empty()) {
      const std::string id = room->id;
      std::erase_if(rooms, [&](const Room& r) { return r.id == id; });
      return;
    }
    TellMembers(*room);
  }

  void Handle(Session& session, const Json& command) {
    const std::string category = TextOf(command, "cmdCategory").value_or("");
    const std::string cmd = TextOf(command, "cmd").value_or("");
    if (category == "meta" && cmd == "initConnection") return InitConnection(session, command);
    if (session.playerId.empty()) return Error(session, "Connect first (\"initConnection\").");
    if (category == "meta" && cmd == "reconnect") return Reconnect(session);
    if (category == "room") {
      if (cmd == "list") return session.Send(RoomList());
      if (cmd == "create") return CreateRoom(session, command);
      if (cmd == "join") return JoinRoom(session, command);
      if (cmd == "leave") {
        LeaveRoom(session);
        return;
      }
      if (cmd == "start") return StartRoom(session, command);
      if (cmd == "stop") return Stop(session);
    }
    if (category == "matchmake" && cmd == "addTicket") return AddTicket(session, command);
    Error(session, "Unknown command.");
  }

  void InitConnection(Session& session, const Json& command) {
    if (!session.playerId.empty()) return Error(session, "Connected already.");
    std::string id = TextOf(command, "playerId").value_or("");
    if (id.empty()) {
      id = RandomHex();
    } else if (!UsablePlayerId(id)) {
      return Error(session, "A player id is 1 to 64 letters, digits, '-' and '_'.");
    } else if (SessionOf(id) != nullptr) {
      return Error(session, "That player is connected already.");
    }
    session.playerId = id;
    session.Send(Json{{"code", "gameServerConnected"}, {"playerId", id}});
  }

  void CreateRoom(Session& session, const Json& command) {
    const auto gameName = TextOf(command, "gameName");
    const auto roomName = TextOf(command, "roomName");
    const auto maxPlayers = IntegerOf(command, "maxPlayers");
    if (!UsableName(gameName) || !UsableName(roomName)) return Error(session, "A room needs a game name and a room name of at most 64 characters.");
    if (!maxPlayers || *maxPlayers < 1 || *maxPlayers > MaxPlayers)
      return Error(session, "A room holds 1 to " + std::to_string(MaxPlayers) + " players.");
    if (rooms.size() >= MaxRooms) return Error(session, "There are too many rooms.");
    Room room;
    room.id = "room-" + std::to_string(++nextRoom);
    room.gameName = *gameName;
    room.roomName = *roomName;
    room.maxPlayers = static_cast<std::int32_t>(*maxPlayers);
    rooms.push_back(room);
    session.Send(Json{{"code", "createRoom"}, {"roomId", room.id}});
  }

  void JoinRoom(Session& session, const Json& command) {
    Room* room = RoomOf(TextOf(command, "roomId").value_or(""));
    const char* refusal = room == nullptr                                                     ? "There is no such room."
                          : static_cast<std::int32_t>(room->members.size()) >= room->maxPlayers ? "The room is full."
                                                                                                : nullptr;
    if (refusal != nullptr) {
      Error(session, refusal);
      session.Send(RoomList());
      return;
    }
    if (session.roomId == room->id) return session.Send(Json{{"code", "joinRoom"}, {"roomId", room->id}});
    const std::string roomId = room->id;
    LeaveRoom(session);
    room = RoomOf(roomId);
    room->members.push_back(sessions[session.id]);
    session.roomId = roomId;
    session.Send(Json{{"code", "joinRoom"}, {"roomId", roomId}});
    TellMembers(*room);
  }

  void StartRoom(Session& session, const Json& command) {
    Room* room = RoomOf(TextOf(command, "roomId").value_or(""));
    if (room == nullptr || session.roomId != room->id) return Error(session, "Only a member of the room starts its game.");
    const std::vector<std::shared_ptr<Session>> members = room->members;
    const std::string id = room->id;
    for (const auto& member : members) member->roomId.clear();
    std::erase_if(rooms, [&](const Room& r) { return r.id == id; });
    Launch(members);
  }

  void AddTicket(Session& session, const Json& command) {
    const auto numPlayers = IntegerOf(command, "numPlayers");
    if (!numPlayers || *numPlayers < 2 || *numPlayers > MaxPlayers)
      return Error(session, "A match is for 2 to " + std::to_string(MaxPlayers) + " players.");
    const auto pool = TextOf(command, "poolName"), gameName = TextOf(command, "gameName");
    const auto tag = TextOf(command, "matchmakingTag");
    if (!UsableName(pool) || !UsableName(gameName) || (tag && !UsableName(tag)))
      return Error(session, "A ticket needs a pool and a game name of at most 64 characters.");
    // One ticket per player: a new one replaces the last.
    std::erase_if(tickets, [&](const Ticket& ticket) { return ticket.session.get() == &session; });
    Ticket ticket;
    ticket.key = *pool + '\n' + *gameName + '\n' + tag.value_or("") + '\n' + std::to_string(*numPlayers);
    ticket.players = static_cast<std::int32_t>(*numPlayers);
    ticket.session = sessions[session.id];
    tickets.push_back(ticket);
    std::vector<std::shared_ptr<Session>> matched;
    for (const Ticket& waiting : tickets) {
      if (waiting.key == ticket.key) matched.push_back(waiting.session);
    }
    if (static_cast<std::int32_t>(matched.size()) < ticket.players) {
      Event("lobby: " + std::to_string(matched.size()) + " of " + std::to_string(ticket.players) + " players wait for a match of " +
            *gameName + " in pool " + *pool);
      return;
    }
    std::erase_if(tickets, [&](const Ticket& waiting) { return waiting.key == ticket.key; });
    Launch(matched);
  }

  Json LaunchJson(const std::string& gameId, const Game& game) const {
    Json players = Json::array();
    for (const std::string& id : game.players) players.push_back(Json{{"id", id}, {"name", nullptr}});
    return Json{{"code", "launchGame"}, {"gameId", gameId}, {"ip", options.relayHost}, {"port", options.relayPort}, {"players", players}};
  }

  void Launch(const std::vector<std::shared_ptr<Session>>& members) {
    if (games.size() >= MaxGames) {
      for (const auto& member : members) Error(*member, "There are too many games.");
      return;
    }
    const std::string gameId = "game-" + RandomHex();
    Game game;
    for (const auto& member : members) {
      game.players.push_back(member->playerId);
      // A player in an older game leaves it.
      if (auto older = playerGames.find(member->playerId); older != playerGames.end()) StopPlayer(older->second, member->playerId);
      playerGames[member->playerId] = gameId;
    }
    game.stopped.assign(game.players.size(), false);
    if (options.onLaunch) options.onLaunch(gameId, game.players);
    const Json launch = LaunchJson(gameId, game);
    games.emplace(gameId, std::move(game));
    for (const auto& member : members) member->Send(launch);
    Event("lobby: game " + gameId + " launched for " + std::to_string(members.size()) + " players");
  }

  void Reconnect(Session& session) {
    const auto found = playerGames.find(session.playerId);
    if (found == playerGames.end() || !games.contains(found->second)) return Error(session, "No game to reconnect to.");
    session.Send(LaunchJson(found->second, games.at(found->second)));
    Event("lobby: a player reconnected to game " + found->second);
  }

  void Stop(Session& session) {
    const auto found = playerGames.find(session.playerId);
    if (found != playerGames.end()) StopPlayer(found->second, session.playerId);
    session.Send(Json{{"code", "stopGame"}});
  }

  // Both ids are copies: a caller may pass the player's entry of playerGames, which the first
  // line erases.
  void StopPlayer(std::string gameId, std::string playerId) {
    playerGames.erase(playerId);
    const auto game = games.find(gameId);
    if (game == games.end()) return;
    for (std::size_t position = 0; position < game->second.players.size(); ++position) {
      if (game->second.players[position] != playerId || game->second.stopped[position]) continue;
      game->second.stopped[position] = true;
      if (options.onStop) options.onStop(gameId, position);
      Event("lobby: player " + std::to_string(position + 1) + " stopped game " + gameId);
    }
    if (std::all_of(game->second.stopped.begin(), game->second.stopped.end(), [](bool stopped) { return stopped; })) games.erase(game);
  }

  void EndGame(const std::string& gameId) {
    std::erase_if(playerGames, [&](const auto& entry) { return entry.second == gameId; });
    games.erase(gameId);
  }

  // Runs `job` on the server's thread and waits for its result.
  template <class Job>
  auto OnServerThread(Job job) {
    std::packaged_task<decltype(job())()> task(std::move(job));
    auto result = task.get_future();
    asio::post(io, [&task] { task(); });
    return result.get();
  }

  LobbyServerOptions options;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;
  // Server thread only.
  std::map<std::uint64_t, std::shared_ptr<Session>> sessions;
  std::uint64_t nextSession = 0;
  std::vector<Room> rooms;  // in creation order
  std::uint64_t nextRoom = 0;
  std::vector<Ticket> tickets;  // in arrival order
  std::map<std::string, Game> games;
  std::map<std::string, std::string> playerGames;  // player id to the game it plays
  // Any thread, under the mutex.
  mutable std::mutex mutex;
  std::size_t refused = 0;
};

LobbyServer::LobbyServer(LobbyServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {
  m_port = Detail::ListenOnLoopback(m_impl->acceptor, "lobby");
  m_impl->Accept();
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
}

LobbyServer::~LobbyServer() {
  asio::post(m_impl->io, [impl = m_impl.get()] {
    asio::error_code ignored;
    impl->acceptor.close(ignored);
    auto sessions = impl->sessions;
    for (auto& [id, session] : sessions) impl->Close(*session);
    impl->work.reset();
  });
  m_impl->thread.join();
}

std::string LobbyServer::Address() const { return "127.0.0.1:" + std::to_string(m_port); }

LobbyServer::Counts LobbyServer::Count() const {
  Counts counts = m_impl->OnServerThread([impl = m_impl.get()] {
    Counts c;
    c.connections = impl->sessions.size();
    c.rooms = impl->rooms.size();
    c.tickets = impl->tickets.size();
    c.games = impl->games.size();
    return c;
  });
  std::lock_guard lock(m_impl->mutex);
  counts.refused = m_impl->refused;
  return counts;
}

void LobbyServer::EndGame(const std::string& gameId) {
  asio::post(m_impl->io, [impl = m_impl.get(), gameId] { impl->EndGame(gameId); });
}

}  // namespace VORN::Platform::Servers
