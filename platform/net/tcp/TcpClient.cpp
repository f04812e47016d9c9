#include "platform/net/tcp/TcpClient.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <asio.hpp>

#include "platform/log/Log.h"

namespace VORN::Platform::Net {

std::string Ipv4EndPoint::ToString() const {
  return std::to_string(Address[0]) + "." + std::to_string(Address[1]) + "." + std::to_string(Address[2]) + "." +
         std::to_string(Address[3]) + ":" + std::to_string(Port);
}

std::optional<std::array<std::uint8_t, 4>> ResolveIpv4(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (result == EAI_NONAME || result == EAI_NODATA) return std::nullopt;
  if (result != 0) {
    const std::error_code code(result == EAI_SYSTEM ? errno : EIO, std::generic_category());
    throw std::system_error(code, "cannot resolve " + host + ": " + gai_strerror(result));
  }
  std::optional<std::array<std::uint8_t, 4>> address;
  for (const addrinfo* entry = found; entry != nullptr && !address; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&ipv4->sin_addr.s_addr);
    address = std::array<std::uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]};
  }
  freeaddrinfo(found);
  return address;
}

std::string_view SocketErrorName(int code) noexcept {
  switch (code) {
    case ECONNREFUSED: return "ConnectionRefused";
    case ECONNRESET: return "ConnectionReset";
    case ECONNABORTED: return "ConnectionAborted";
    case ETIMEDOUT: return "TimedOut";
    case EHOSTUNREACH: return "HostUnreachable";
    case ENETUNREACH: return "NetworkUnreachable";
    case ENETDOWN: return "NetworkDown";
    case EADDRNOTAVAIL: return "AddressNotAvailable";
    case EADDRINUSE: return "AddressAlreadyInUse";
    case EPIPE: return "Shutdown";
    case ENOTCONN: return "NotConnected";
    case EMSGSIZE: return "MessageSize";
    case ENOBUFS: return "NoBufferSpaceAvailable";
    default: return "SocketError";
  }
}

struct TcpClient::Impl {
  explicit Impl(TcpClient& client, Ipv4EndPoint endPoint)
      : owner(client), work(asio::make_work_guard(io)), socket(io), next(endPoint) {}

  // ---- Io thread only ----
  void Connect() {
    const std::uint64_t connection = ++generation;
    Ipv4EndPoint target;
    {
      std::lock_guard lock(endPointMutex);
      target = next;
    }
    asio::error_code ignored;
    socket.close(ignored);
    writes.clear();
    const asio::ip::tcp::endpoint endPoint(asio::ip::address_v4(target.Address), target.Port);
    socket.async_connect(endPoint, [this, connection](const asio::error_code& error) {
      if (connection != generation) return;
      if (error) {
        owner.m_connecting.store(false);
        asio::error_code closed;
        socket.close(closed);
        if (error != asio::error::operation_aborted) Notify([&] { owner.OnError(error.value()); });
        return;
      }
      asio::error_code option;
      socket.set_option(asio::ip::tcp::no_delay(true), option);
      owner.m_connected.store(true);
      owner.m_connecting.store(false);
      Notify([&] { owner.OnConnected(); });
      if (connection == generation && socket.is_open()) Read(connection);
    });
  }

  void Read(std::uint64_t connection) {
    socket.async_read_some(asio::buffer(readBuffer), [this, connection](const asio::error_code& error, std::size_t size) {
      if (connection != generation) return;
      if (error) {
        Close(connection, error);
        return;
      }
      Notify([&] { owner.OnReceived(readBuffer.data(), 0, size); });
      if (connection == generation && socket.is_open()) Read(connection);
    });
  }

  void Write(std::uint64_t connection) {
    asio::async_write(socket, asio::buffer(writes.front()), [this, connection](const asio::error_code& error, std::size_t) {
      if (connection != generation) return;
      if (error) {
        Close(connection, error);
        return;
      }
      writes.pop_front();
      if (!writes.empty()) Write(connection);
    });
  }

  // Ends the connection `connection`. The peer closing it, a reset and our own close are plain
  // disconnects; anything else is reported as an error first.
  void Close(std::uint64_t connection, const asio::error_code& error) {
    if (connection != generation) return;
    ++generation;  // handlers still queued for this connection are ignored
    asio::error_code ignored;
    socket.close(ignored);
    writes.clear();
    const bool wasConnected = owner.m_connected.exchange(false);
    const bool plainClose = error == asio::error::eof || error == asio::error::connection_reset ||
                            error == asio::error::operation_aborted;
    if (!plainClose) Notify([&] { owner.OnError(error.value()); });
    if (wasConnected) Notify([&] { owner.OnDisconnected(); });
  }

  // A notification that raises must not end the client's thread.
  template <class Call>
  void Notify(Call&& call) {
    try {
      call();
    } catch (const std::exception& exception) {
      Log::Exception(exception);
    } catch (...) {
      Log::Exception(std::current_exception());
    }
  }

  TcpClient& owner;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  asio::ip::tcp::socket socket;
  std::uint64_t generation = 0;  // the current connection's number
  std::deque<std::vector<std::uint8_t>> writes;
  std::array<std::uint8_t, 8192> readBuffer{};

  // ---- Any thread ----
  mutable std::mutex endPointMutex;
  Ipv4EndPoint next;
  std::mutex stopMutex;
  bool stopped = false;
  std::thread thread;
};

TcpClient::TcpClient(Ipv4EndPoint endPoint) : m_impl(std::make_unique<Impl>(*this, endPoint)) {
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
}

TcpClient::~TcpClient() { DisconnectAndStop(); }

Ipv4EndPoint TcpClient::EndPoint() const {
  std::lock_guard lock(m_impl->endPointMutex);
  return m_impl->next;
}

bool TcpClient::SetEndPoint(Ipv4EndPoint endPoint) {
  if (m_connected.load() || m_connecting.load()) return false;
  std::lock_guard lock(m_impl->endPointMutex);
  m_impl->next = endPoint;
  return true;
}

bool TcpClient::ConnectAsync() {
  {
    std::lock_guard lock(m_impl->stopMutex);
    if (m_impl->stopped || m_connected.load()) return false;
    bool idle = false;
    if (!m_connecting.compare_exchange_strong(idle, true)) return false;
  }
  asio::post(m_impl->io, [impl = m_impl.get()] { impl->Connect(); });
  return true;
}

bool TcpClient::SendAsync(std::span<const std::uint8_t> data) {
  if (!m_connected.load()) return false;
  asio::post(m_impl->io, [impl = m_impl.get(), bytes = std::vector<std::uint8_t>(data.begin(), data.end())]() mutable {
    if (!impl->owner.m_connected.load() || !impl->socket.is_open()) return;
    impl->writes.push_back(std::move(bytes));
    if (impl->writes.size() == 1) impl->Write(impl->generation);
  });
  return true;
}

bool TcpClient::DisconnectAsync() {
  if (!m_connected.load()) return false;
  asio::post(m_impl->io, [impl = m_impl.get()] {
    if (impl->owner.m_connected.load()) impl->Close(impl->generation, asio::error::operation_aborted);
  });
  return true;
}

void TcpClient::DisconnectAndStop() {
  {
    std::lock_guard lock(m_impl->stopMutex);
    if (m_impl->stopped) return;
    m_impl->stopped = true;
  }
  asio::post(m_impl->io, [impl = m_impl.get()] {
    if (impl->owner.m_connected.load()) {
      impl->Close(impl->generation, asio::error::operation_aborted);
    } else {
      ++impl->generation;
      asio::error_code ignored;
      impl->socket.close(ignored);
      impl->owner.m_connecting.store(false);
    }
  });
  m_impl->work.reset();
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

}  // namespace VORN::Platform::Net
