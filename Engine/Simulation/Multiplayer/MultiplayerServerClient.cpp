/*
 * Exchanges JSON datagrams with the relay over one connected UDP socket. Connect opens the socket
 * and starts a thread for the I/O context; there each datagram is parsed, dispatched by its "cmd"
 * field and followed by the start of the next receive. Outgoing calls build a JSON object and pass
 * it to Send, which shares the socket with the receive side under a lock. Ping echoes update an
 * atomic round-trip time that later pings and uploads report to the relay.
 */
#include "Engine/Simulation/Multiplayer/MultiplayerServerClient.h"

#include <chrono>
#include <cstdint>
#include <utility>
#include <asio.hpp>
#include <nlohmann/json.hpp>

namespace VORN::Engine::Multiplayer {

// With `now` at 10000, a timestamp of 9950 gives 50 and one of 10001 gives none. An age of exactly
// 3600000 is still accepted.
std::optional<std::int64_t> ElapsedSince(std::int64_t now, std::int64_t timestamp) noexcept {
  if (timestamp > now) return std::nullopt;
  // now >= timestamp, so the difference fits 64 unsigned bits, where the subtraction wraps
  // instead of overflowing.
  const std::uint64_t elapsed = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(timestamp);
  // Compared while still unsigned: the widest gap, from INT64_MIN to INT64_MAX, is 2^64 - 1 and
  // would turn into -1 if converted first.
  if (elapsed > static_cast<std::uint64_t>(MaxElapsedMs)) return std::nullopt;
  return static_cast<std::int64_t>(elapsed);
}

struct MultiplayerServerClient::Link {
  // Declared before the socket, which is built on it; members are destroyed in reverse order, so
  // the socket goes first.
  asio::io_context Io;
  asio::ip::udp::socket UdpClient{Io};
  asio::ip::udp::endpoint IpEndPoint;  // the relay
  asio::ip::udp::endpoint Sender;      // the sender of the datagram being received
};

MultiplayerServerClient::MultiplayerServerClient(LogMessage logMessage)
    : m_logMessage(std::move(logMessage)), m_link(std::make_unique<Link>()) {
  // Replacing an empty logger here lets the rest of the class call it untested; calling an empty
  // std::function throws.
  if (!m_logMessage) m_logMessage = [](const std::string& line) { std::fprintf(stdout, "%s\n", line.c_str()); };
  Now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
}

MultiplayerServerClient::~MultiplayerServerClient() { Dispose(); }

bool MultiplayerServerClient::Connect(const std::string& ip, std::int32_t port) {
  std::error_code ec;
  const asio::ip::address address = asio::ip::make_address(ip, ec);
  // The range is checked before the port is narrowed to 16 bits, where 65536 would become 0.
  if (ec || port < 1 || port > 65535) {
    m_logMessage("cannot connect to the multiplayer server " + ip + ":" + std::to_string(port) + ": not an IP address and port");
    return false;
  }
  m_link->IpEndPoint = asio::ip::udp::endpoint(address, static_cast<std::uint16_t>(port));
  m_link->UdpClient.open(m_link->IpEndPoint.protocol(), ec);
  // Connecting a UDP socket sends nothing and only fixes the peer, so an absent relay is not
  // noticed here.
  if (!ec) m_link->UdpClient.connect(m_link->IpEndPoint, ec);
  if (ec) {
    m_logMessage("cannot connect to the multiplayer server: " + ec.message());
    std::error_code ignored;
    m_link->UdpClient.close(ignored);
    return false;
  }
  // The first receive must be pending before the thread starts, because run() returns at once when
  // the context has no work.
  StartReceive();
  m_receiveThread = std::thread([this] { m_link->Io.run(); });
  return true;
}

void MultiplayerServerClient::StartReceive() {
  std::lock_guard lock(m_socketLock);
  // One receive is outstanding at a time: the handler starts the next after it has finished with
  // m_buffer and Sender, so neither is overwritten while in use. Asio does not run the handler
  // inside this call, so the handler can take the lock again without deadlock.
  m_link->UdpClient.async_receive_from(asio::buffer(m_buffer), m_link->Sender, [this](const std::error_code& ec, std::size_t size) {
    if (ec == asio::error::connection_refused) {  // an earlier send found no relay yet: keep listening
      StartReceive();
      return;
    }
    if (ec) return;  // closed or failed: the receive loop ends
    if (m_link->Sender == m_link->IpEndPoint) {
      HandleUdpDatagram(std::string_view(m_buffer.data(), size));
    } else {
      m_logMessage("dropped a datagram from " + m_link->Sender.address().to_string() + ":" + std::to_string(m_link->Sender.port()) +
                   ", which is not the multiplayer server");
    }
    StartReceive();
  });
}

void MultiplayerServerClient::HandleUdpDatagram(std::string_view bytes) {
  const std::string text = ToAscii(bytes);
  Json message;
  try {
    message = Json::parse(text);
    // A bare array or number is valid JSON but cannot carry a "cmd", so it takes the same path as
    // a parse error.
    if (!message.is_object()) throw std::invalid_argument("not a JSON object");
  } catch (const std::exception& error) {
    m_logMessage("failed parsing udp " + MaskPlayerIds(text) + " with " + DescribeReadError(error));
    return;
  }
  ProcessUdpMessage(message);
}

void MultiplayerServerClient::ProcessUdpMessage(const Json& message) {
  const auto cmd = message.find("cmd");
  const std::string kind = cmd != message.end() && cmd->is_string() ? cmd->get<std::string>() : std::string();
  if (kind == "gameUpdates") {
    if (OnGameUpdate) OnGameUpdate(message);
  } else if (kind == "ping") {
    OnMultiplayerPingBack(message);
  } else {
    // Other kinds, and messages whose "cmd" is missing or not a string, are only logged. The
    // replace mode keeps invalid UTF-8 from throwing in dump.
    m_logMessage(MaskPlayerIds(message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)));
  }
}

void MultiplayerServerClient::OnMultiplayerPingBack(const Json& message) {
  const auto timestamp = message.find("timestamp");
  // The JSON library counts signed and unsigned values as integers, so the unsigned range is
  // checked below before the value is read as signed.
  if (timestamp == message.end() || !timestamp->is_number_integer()) {
    m_logMessage("failed parsing udp ping without a timestamp");
    return;
  }
  // An echo the relay changed (in the future, absurdly old, beyond 64 bits) gives no round trip;
  // the last measured one stays.
  const std::optional<std::int64_t> rtt =
      timestamp->is_number_unsigned() && timestamp->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
          ? std::nullopt
          : ElapsedSince(Now(), timestamp->get<std::int64_t>());
  if (!rtt) {
    m_logMessage("udp round trip unknown: the echoed timestamp " + timestamp->dump() + " is in the future or more than an hour old");
    return;
  }
  m_lastUdpRtt = static_cast<std::int32_t>(*rtt);  // at most MaxElapsedMs
  m_logMessage("udp round trip lantecy: " + std::to_string(m_lastUdpRtt.load()) + "ms");
}

bool MultiplayerServerClient::Send(const Json& message) {
  // Serialized before the lock is taken, so the receive side waits only for the send itself.
  const std::string text = ToAscii(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  std::error_code ec;
  {
    std::lock_guard lock(m_socketLock);
    if (!m_link->UdpClient.is_open()) {
      ec = asio::error::not_connected;
    } else {
      m_link->UdpClient.send(asio::buffer(text), 0, ec);
    }
  }
  if (ec) {
    // The exchange lets only the first failure through to the log; uploads run frame after frame
    // and would flood it. Later failures still answer false.
    if (!m_disconnected.exchange(true)) m_logMessage("failed sending message to multiplayer server: " + ec.message());
    return false;
  }
  // True means the network stack took the datagram, not that the relay received it.
  return true;
}

void MultiplayerServerClient::JoinGame(const std::string& gameId, const std::string& playerId) {
  Json message;
  message["cmd"] = "connect";
  message["gameId"] = gameId;
  message["playerId"] = playerId;
  Send(message);
}

void MultiplayerServerClient::UploadLocalGameUpdates(const std::string& gameId, std::int32_t playerPos, std::int32_t playerLocalFrameId,
                                                     std::int32_t bufferedFrameId,
                                                     const std::optional<std::vector<std::int64_t>>& inputLatencies,
                                                     const std::optional<std::vector<LossRecord>>& packetLossTracker,
                                                     const std::string& data) {
  Json message;
  message["cmd"] = "update";
  message["gameId"] = gameId;
  message["frameId"] = playerLocalFrameId;
  message["bufferedFrameId"] = bufferedFrameId;
  message["playerPos"] = playerPos;
  message["lastUdpRtt"] = m_lastUdpRtt.load();
  // An absent list is sent as null, which keeps it distinct from an empty one.
  message["inputLatencies"] = inputLatencies ? Json(*inputLatencies) : Json(nullptr);
  if (packetLossTracker) {
    Json list = Json::array();
    for (const LossRecord& loss : *packetLossTracker) {
      list.push_back(Json{{"nextFrame", loss.nextFrame}, {"lastReceived", loss.lastReceived}, {"nowReceived", loss.nowReceived}});
    }
    message["packetLossTracker"] = std::move(list);
  } else {
    message["packetLossTracker"] = nullptr;
  }
  message["data"] = data;
  Send(message);
}

void MultiplayerServerClient::PingMultiplayerServer() {
  Json message;
  message["cmd"] = "ping";
  // The echo brings this value back, so no ping has to be remembered: sent at 1000 and echoed at
  // 1045, it gives 45 ms.
  message["timestamp"] = Now();
  message["lastRtt"] = m_lastUdpRtt.load();
  Send(message);
}

void MultiplayerServerClient::Dispose() {
  {
    // The lock is released before the join, because the receive thread may be waiting for it in
    // StartReceive.
    std::lock_guard lock(m_socketLock);
    std::error_code ignored;
    m_link->UdpClient.close(ignored);
  }
  m_link->Io.stop();
  // After the join nothing touches m_buffer or the callbacks on that thread. The joinable test
  // makes a second Dispose harmless; calling it from the receive thread itself would be a
  // self-join.
  if (m_receiveThread.joinable()) m_receiveThread.join();
}

}  // namespace VORN::Engine::Multiplayer
