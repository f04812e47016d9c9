/*
 * Opens the lobby connection, turns the received byte stream into JSON messages and writes
 * commands over the same socket. Received bytes go from StartReceive to HandleTcpJsonMessage,
 * which fills m_queue; PumpMessages empties it through HandleMessage into the callbacks.
 * m_socketLock and m_queueLock are never held together, so they need no locking order. After a
 * successful Connect, Dispose has to run before the next one.
 */
#include "Engine/Simulation/Multiplayer/GameServerClient.h"

#include <utility>
#include <asio.hpp>
#include <nlohmann/json.hpp>

namespace VORN::Engine::Multiplayer {

// Io is declared before Socket because the socket is built on it and must be destroyed first.
struct GameServerClient::Link {
  asio::io_context Io;
  asio::ip::tcp::socket Socket{Io};
};

GameServerClient::GameServerClient(LogMessage logMessage, Settings settings)
    : m_logMessage(std::move(logMessage)), m_settings(std::move(settings)), m_link(std::make_unique<Link>()) {
  // Calling an empty std::function throws, so a missing logger falls back to stdout. The logger is
  // called from both the receive thread and the main thread.
  if (!m_logMessage) m_logMessage = [](const std::string& line) { std::fprintf(stdout, "%s\n", line.c_str()); };
}

// The receive thread uses `this`, and destroying a joinable std::thread ends the process, so it is
// joined here. A second Dispose after an explicit one does no harm: socket errors are ignored and
// the thread is no longer joinable.
GameServerClient::~GameServerClient() { Dispose(); }

// Splits at the last colon: "lobby:8080" gives host "lobby" and port 8080, while ":8080" and
// "lobby:" give none.
std::optional<LobbySettings> LobbySettings::FromAddress(std::string_view hostPort) {
  const std::size_t colon = hostPort.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view port = hostPort.substr(colon + 1);
  // Five digits at most keeps stoul within range (99999 at worst), so the range test below decides
  // and nothing throws.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const unsigned long number = std::stoul(std::string(port));
  if (number < 1 || number > 65535) return std::nullopt;
  LobbySettings settings;
  settings.Production = {std::string(hostPort.substr(0, colon)), static_cast<std::uint16_t>(number)};
  settings.Test = settings.Production;
  return settings;
}

void GameServerClient::Connect(bool useTestEnv, const std::optional<std::string>& playerId) {
  if (m_connected) throw GameServerError("The lobby connection is already open.");
  const Endpoint& endpoint = useTestEnv ? m_settings.Test : m_settings.Production;
  if (endpoint.Host.empty()) throw GameServerError("No lobby host is set.");

  // Resolve and connect on this thread, with the io context run for at most the time-out.
  std::error_code result = asio::error::would_block;
  asio::ip::tcp::resolver resolver(m_link->Io);
  resolver.async_resolve(endpoint.Host, std::to_string(endpoint.Port),
                         [&](const std::error_code& ec, const asio::ip::tcp::resolver::results_type& results) {
                           // A failed resolve starts no connect, so its error becomes the result.
                           if (ec) {
                             result = ec;
                             return;
                           }
                           asio::async_connect(m_link->Socket, results,
                                               [&](const std::error_code& connectEc, const asio::ip::tcp::endpoint&) {
                                                 result = connectEc;
                                               });
                         });
  // A context that has run out of work or was stopped, as Dispose leaves it, returns from run at
  // once until it is restarted.
  m_link->Io.restart();
  m_link->Io.run_for(m_settings.ConnectTimeout);
  // The starting value is still there, so neither handler has stored an outcome within the
  // time-out.
  if (result == asio::error::would_block) {
    resolver.cancel();
    std::error_code ignored;
    m_link->Socket.close(ignored);
    m_link->Io.restart();
    m_link->Io.run();  // let the cancelled handlers finish before the locals they name go away
    throw GameServerError("Connecting to the lobby " + endpoint.Host + ":" + std::to_string(endpoint.Port) + " timed out.");
  }
  if (result) {
    std::error_code ignored;
    m_link->Socket.close(ignored);
    throw GameServerError("Cannot connect to the lobby " + endpoint.Host + ":" + std::to_string(endpoint.Port) + ": " +
                          result.message());
  }
  m_connected = true;
  m_receiveEnded = false;
  // The connect run above ended for lack of work. The first read is started before the thread, so
  // that run() finds work and does not return immediately.
  m_link->Io.restart();
  StartReceive();
  m_receiveThread = std::thread([this] { m_link->Io.run(); });

  MetaCmd command;
  command.cmd = "initConnection";
  command.playerId = playerId;
  // A failure to send this is only logged; Connect still returns normally with m_connected set.
  SendMessageToGameServer(command);
}

void GameServerClient::StartReceive() {
  std::lock_guard lock(m_socketLock);
  // The lock covers only the start of the read. Asio never calls the handler from inside
  // async_read_some, so the handler can take the same non-recursive lock when it calls
  // StartReceive again.
  m_link->Socket.async_read_some(asio::buffer(m_tcpBuffer), [this](const std::error_code& ec, std::size_t size) {
    if (ec) {
      EndReceive();
      return;
    }
    // The bytes are consumed before the next read starts, because that read writes into the same
    // buffer.
    HandleTcpJsonMessage(std::string_view(m_tcpBuffer.data(), size));
    StartReceive();
  });
}

// With no new read the context runs dry and the receive thread finishes. m_connected stays set, so
// Connect keeps throwing until Dispose is called.
void GameServerClient::EndReceive() { m_receiveEnded = true; }

void GameServerClient::HandleTcpJsonMessage(std::string_view received) {
  // Reads do not follow line bounds. A read of {"a":1} CR LF {"b queues one message and leaves {"b
  // for the next read to complete.
  m_bufferedTcpMessages += ToAscii(received);
  for (;;) {
    const std::size_t end = m_bufferedTcpMessages.find("\r\n");
    if (end == std::string::npos) break;
    std::string line = m_bufferedTcpMessages.substr(0, end);
    m_bufferedTcpMessages.erase(0, end + 2);
    if (m_droppingLine) {  // the rest of a line already dropped for its length
      m_droppingLine = false;
      continue;
    }
    if (line.empty()) continue;
    // A line can pass the bound and still arrive whole: 65,000 bytes kept from before plus a
    // 1,500-byte read ending in CR LF. The check below the loop sees only unfinished text.
    if (line.size() > MaxLineBytes) {
      m_logMessage("failed parsing tcp line of " + std::to_string(line.size()) + " bytes: longer than " +
                   std::to_string(MaxLineBytes));
      continue;
    }
    try {
      Json message = Json::parse(line);
      // HandleMessage looks members up by name, so valid JSON such as [1] or 5 is rejected here.
      if (!message.is_object()) throw std::invalid_argument("not a JSON object");
      // Taken after parsing, so a long line does not hold up the main thread.
      std::lock_guard lock(m_queueLock);
      m_queue.push_back(std::move(message));
    } catch (const std::exception& error) {
      m_logMessage("failed parsing tcp " + MaskPlayerIds(line) + " with " + DescribeReadError(error));
    }
  }
  // What stays is the start of a line; past the bound it is dropped up to its CR LF. A CR at the
  // end may begin the next read's CR LF, so it is kept.
  if (m_bufferedTcpMessages.size() > MaxLineBytes) {
    // One log per dropped line, however many more times its text fills the buffer.
    if (!m_droppingLine) {
      m_logMessage("failed parsing tcp line: longer than " + std::to_string(MaxLineBytes) + " bytes, dropped");
    }
    m_droppingLine = true;
    const bool carriageReturn = m_bufferedTcpMessages.back() == '\r';
    // If the CR LF is split between reads, the kept CR joins the next read's LF: the loop finds
    // the end at 0, clears m_droppingLine and resumes with the line after it.
    m_bufferedTcpMessages.assign(carriageReturn ? "\r" : "");
  }
}

void GameServerClient::PumpMessages() {
  std::deque<Json> messages;
  {
    // The swap keeps the lock short and lets callbacks run without it. Messages arriving meanwhile
    // wait for the next call.
    std::lock_guard lock(m_queueLock);
    messages.swap(m_queue);
  }
  for (const Json& message : messages) {
    // Caught per message, so one bad message does not lose those behind it. A std::exception
    // thrown by a callback is logged here as well.
    try {
      HandleMessage(message);
    } catch (const std::exception& error) {
      // The replace handler keeps dump from throwing on invalid UTF-8, which would escape this
      // catch block.
      m_logMessage("failed parsing tcp " + MaskPlayerIds(message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)) +
                   " with " + DescribeReadError(error));
    }
  }
}

namespace {

std::string TextMember(const Json& message, const char* name) {
  const auto found = message.find(name);
  if (found == message.end() || !found->is_string()) throw std::invalid_argument(std::string("no text \"") + name + "\"");
  return found->get<std::string>();
}

// Accepts 7777 or "7777". Any other type, such as true or 80.5, leaves -1 and fails the range
// check.
std::int32_t PortMember(const Json& message) {
  const auto found = message.find("port");
  if (found == message.end()) throw std::invalid_argument("no \"port\"");
  std::int64_t port = -1;
  if (found->is_number_integer()) {
    port = found->get<std::int64_t>();
  } else if (found->is_string()) {
    const std::string text = found->get<std::string>();
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
      throw std::invalid_argument("\"port\" is not a decimal integer");
    }
    port = std::stoll(text);
  }
  if (port < 1 || port > 65535) throw std::invalid_argument("\"port\" is not a port number");
  return static_cast<std::int32_t>(port);
}

}  // namespace

// Throws on a missing or mistyped member; PumpMessages logs that, but a direct caller must catch
// it. A message whose callback is unset is ignored without checking its members.
void GameServerClient::HandleMessage(const Json& message) {
  const auto code = message.find("code");
  // A missing or non-text code becomes an empty kind, which ends in the logging branch.
  const std::string kind = code != message.end() && code->is_string() ? code->get<std::string>() : std::string();
  if (kind == "gameServerConnected") {
    if (OnGameServerConnected) OnGameServerConnected(TextMember(message, "playerId"));
  } else if (kind == "createRoom") {
    if (OnCreateRoom) OnCreateRoom(TextMember(message, "roomId"));
  } else if (kind == "joinRoom") {
    if (OnJoinRoom) OnJoinRoom(TextMember(message, "roomId"));
  } else if (kind == "listRoom") {
    if (!OnRoomListUpdate) return;
    std::vector<RoomInfo> rooms;
    const auto list = message.find("rooms");
    if (list == message.end() || !list->is_array()) throw std::invalid_argument("no list \"rooms\"");
    for (const Json& room : *list) rooms.push_back(RoomInfoFromJson(room));
    OnRoomListUpdate(rooms);
  } else if (kind == "roomInfo") {
    if (OnRoomInfoUpdate) OnRoomInfoUpdate(RoomInfoFromJson(message));
  } else if (kind == "launchGame") {
    if (!OnGameLaunch) return;
    std::vector<PlayerInfo> players;
    const auto list = message.find("players");
    if (list == message.end() || !list->is_array()) throw std::invalid_argument("no list \"players\"");
    for (const Json& player : *list) players.push_back(PlayerInfoFromJson(player));
    // The arguments are read before the call, so a bad member throws and the callback never sees a
    // partial launch.
    OnGameLaunch(TextMember(message, "gameId"), TextMember(message, "ip"), PortMember(message), players);
  } else if (kind == "stopGame") {
    if (OnGameStop) OnGameStop();
  } else {
    m_logMessage(MaskPlayerIds(message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)));
  }
}

bool GameServerClient::SendMessageToGameServer(const GameServerCmd& command) {
  const std::string bytes = command.Serialize();
  std::error_code ec;
  {
    // Held for the whole blocking write, so commands from different threads cannot interleave
    // their bytes; a read start waits meanwhile.
    std::lock_guard lock(m_socketLock);
    if (!m_link->Socket.is_open()) {
      ec = asio::error::not_connected;
    } else {
      // Writes all bytes or sets ec. True means the system took them, not that the lobby acted on
      // them.
      asio::write(m_link->Socket, asio::buffer(bytes), ec);
    }
  }
  if (ec) {
    m_logMessage("failed sending message to game server: " + ec.message());
    return false;
  }
  return true;
}

// Like the other command methods below, this drops the send result: a failure shows only in the
// log.
void GameServerClient::ReconnectToGame() {
  MetaCmd command;
  command.cmd = "reconnect";
  SendMessageToGameServer(command);
}

void GameServerClient::Matchmake(const std::string& poolName, const std::string& gameName, std::int32_t numPlayers,
                                 const std::vector<PlayerInfo>& players, const std::string& matchmakingTag) {
  MatchmakeCmd command;
  command.cmd = "addTicket";
  command.poolName = poolName;
  command.gameName = gameName;
  command.numPlayers = numPlayers;
  command.players = players;
  command.matchmakingTag = matchmakingTag;
  SendMessageToGameServer(command);
}

void GameServerClient::ListRooms() {
  RoomCmd command;
  command.cmd = "list";
  SendMessageToGameServer(command);
}

void GameServerClient::CreateRoom(const std::string& gameName, const std::string& roomName, std::int32_t maxPlayers) {
  RoomCmd command;
  command.cmd = "create";
  command.gameName = gameName;
  command.roomName = roomName;
  command.maxPlayers = maxPlayers;
  SendMessageToGameServer(command);
}

void GameServerClient::JoinRoom(const std::string& roomId) {
  RoomCmd command;
  command.cmd = "join";
  command.roomId = roomId;
  SendMessageToGameServer(command);
}

void GameServerClient::LeaveRoom(const std::string& roomId) {
  RoomCmd command;
  command.cmd = "leave";
  command.roomId = roomId;
  SendMessageToGameServer(command);
}

void GameServerClient::StartGame(const std::string& roomId) {
  RoomCmd command;
  command.cmd = "start";
  command.roomId = roomId;
  SendMessageToGameServer(command);
}

void GameServerClient::StopGame(const std::string& playerId, const std::string& roomId) {
  RoomCmd command;
  command.cmd = "stop";
  command.roomId = roomId;
  command.playerId = playerId;
  SendMessageToGameServer(command);
}

void GameServerClient::Dispose() {
  {
    std::lock_guard lock(m_socketLock);
    std::error_code ignored;
    // Shutdown and close end a pending read with an error; on a socket never opened they only set
    // the ignored code.
    m_link->Socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_link->Socket.close(ignored);
  }
  m_link->Io.stop();
  // The lock is released by now: a handler in StartReceive may need it to finish before the join
  // can return. Must not be called on the receive thread, which cannot join itself.
  if (m_receiveThread.joinable()) m_receiveThread.join();
  m_connected = false;
}

}  // namespace VORN::Engine::Multiplayer
