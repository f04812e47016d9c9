/*
 * Accepts TCP clients on loopback, cuts their bytes into length-prefixed frames and writes pushes
 * to those that have logged in. One thread runs the io_context and owns the sessions; calls that
 * touch sessions are posted to it, while the login list and the counters sit under a mutex for
 * direct reading. Pending handlers hold a shared_ptr to their session, which keeps it alive after
 * it has left the map. The first accept is armed before the thread starts, so the two never use
 * the acceptor at once.
 */
#include "platform/servers/PushServer.h"

#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <deque>

#include <asio.hpp>

#include "platform/servers/Detail/LoopbackListen.h"

namespace VORN::Platform::Servers {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the payload length in front, lowest byte first: 300 bytes (0x12C) give 2C 01 00 00 and then
// the payload. The shifts fix that order whatever the machine's own is.
Bytes Frame(std::string_view payload) {
  const auto length = static_cast<std::uint32_t>(payload.size());
  Bytes frame{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
              static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

}  // namespace

struct PushServer::Impl {
  struct Session : std::enable_shared_from_this<Session> {
    Session(Impl& owner, asio::ip::tcp::socket connected, std::uint64_t number)
        : server(owner), socket(std::move(connected)), id(number) {}

    void Read() {
      socket.async_read_some(asio::buffer(chunk), [self = shared_from_this()](const asio::error_code& error, std::size_t size) {
        if (error) {
          self->Close();
          return;
        }
        self->pending.insert(self->pending.end(), self->chunk.begin(), self->chunk.begin() + static_cast<std::ptrdiff_t>(size));
        // The next read starts only after chunk was copied out and the frames handled, so reads do
        // not overlap; a false result ends the loop.
        if (self->TakeFrames()) self->Read();
      });
    }

    // Handles every whole frame received; false when the connection was closed.
    bool TakeFrames() {
      std::size_t at = 0;
      while (pending.size() - at >= 4) {
        const std::uint32_t length = static_cast<std::uint32_t>(pending[at]) | static_cast<std::uint32_t>(pending[at + 1]) << 8 |
                                     static_cast<std::uint32_t>(pending[at + 2]) << 16 |
                                     static_cast<std::uint32_t>(pending[at + 3]) << 24;
        // Tested as soon as the four length bytes are in, before the payload is waited for: this
        // bounds what pending can grow to and keeps 4 + length from overflowing.
        if (length < 1 || length > MaxPayload) {
          Refuse();
          return false;
        }
        // An incomplete frame waits for more bytes. With 02 00 00 00 h i 05 00 00 00 held, "hi" is
        // taken, at becomes 6, and the 4 bytes left are fewer than the 9 needed, so they stay for
        // the next read.
        if (pending.size() - at < 4 + length) break;
        std::string payload(pending.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            pending.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
        at += 4 + length;
        if (!loggedIn) {
          if (server.options.expectedLogin && payload != *server.options.expectedLogin) {
            Refuse();
            return false;
          }
          loggedIn = true;
          {
            std::lock_guard lock(server.mutex);
            server.logins.push_back(payload);
            ++server.loggedIn;
          }
          // Called after the mutex is released, so a slow observer does not block threads that
          // read the counters.
          if (server.options.onLogin) server.options.onLogin(id, payload);
        } else if (server.options.onFrame) {
          server.options.onFrame(id, payload);
        }
      }
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
      return true;
    }

    // Starts a write only when the queue was empty; otherwise the completion of the one under way
    // goes on to the next entry. Overlapping async_write calls on one socket could mix their
    // bytes.
    void Send(std::shared_ptr<const Bytes> bytes) {
      writes.push_back(std::move(bytes));
      if (writes.size() == 1) Write();
    }

    void Write() {
      asio::async_write(socket, asio::buffer(*writes.front()), [self = shared_from_this()](const asio::error_code& error, std::size_t) {
        if (error) {
          self->Close();
          return;
        }
        self->writes.pop_front();
        if (!self->writes.empty()) self->Write();
      });
    }

    void Refuse() {
      {
        std::lock_guard lock(server.mutex);
        ++server.refused;
      }
      Close();
    }

    void Close() {
      // Read errors, write errors, refusals and disconnects can all lead here for one session; the
      // flag keeps the login counter from being lowered twice.
      if (closed) return;
      closed = true;
      asio::error_code ignored;
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
      writes.clear();
      if (loggedIn) {
        std::lock_guard lock(server.mutex);
        --server.loggedIn;
      }
      server.sessions.erase(id);
    }

    Impl& server;
    asio::ip::tcp::socket socket;
    std::uint64_t id;
    bool loggedIn = false;
    bool closed = false;
    std::array<std::uint8_t, 4096> chunk{};
    Bytes pending;
    std::deque<std::shared_ptr<const Bytes>> writes;
  };

  explicit Impl(PushServerOptions serverOptions)
      : options(std::move(serverOptions)), acceptor(io), work(asio::make_work_guard(io)) {}

  void Accept() {
    acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
      if (error) {
        // An accept error other than a cancellation does not end the listening while the acceptor
        // is open.
        if (error != asio::error::operation_aborted && acceptor.is_open()) Accept();
        return;
      }
      auto session = std::make_shared<Session>(*this, std::move(socket), ++nextSession);
      sessions[session->id] = session;
      session->Read();
      Accept();
    });
  }

  // Runs `job` on the server's thread and waits for its result.
  template <class Job>
  auto OnServerThread(Job job) {
    // A call from the server thread itself would wait forever, as the posted job cannot run until
    // the current handler returns. An exception thrown by the job comes out of get() in the
    // calling thread.
    std::packaged_task<decltype(job())()> task(std::move(job));
    auto result = task.get_future();
    asio::post(io, [&task] { task(); });
    return result.get();
  }

  std::size_t SendToLoggedIn(std::shared_ptr<const Bytes> bytes) {
    return OnServerThread([this, bytes] {
      std::size_t count = 0;
      for (auto& [id, session] : sessions) {
        if (!session->loggedIn) continue;
        // All sessions share the one buffer, each queue holding a reference to it. The count is of
        // connections queued to, not of deliveries.
        session->Send(bytes);
        ++count;
      }
      return count;
    });
  }

  PushServerOptions options;
  // Declared before the acceptor, the work guard and the sessions, which depend on it and must be
  // destroyed first.
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;
  // Server thread only.
  std::map<std::uint64_t, std::shared_ptr<Session>> sessions;
  std::uint64_t nextSession = 0;
  // Any thread, under the mutex.
  mutable std::mutex mutex;
  std::vector<std::string> logins;
  std::size_t refused = 0;
  std::size_t loggedIn = 0;
};

PushServer::PushServer(PushServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {
  m_port = Detail::ListenOnLoopback(m_impl->acceptor, "push server");
  m_impl->Accept();
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
}

PushServer::~PushServer() {
  asio::post(m_impl->io, [impl = m_impl.get()] {
    asio::error_code ignored;
    impl->acceptor.close(ignored);
    // A copy, because Close erases from the map that would otherwise be walked.
    auto sessions = impl->sessions;
    for (auto& [id, session] : sessions) session->Close();
  });
  // Without the guard's release run would keep waiting for work and the join would not return.
  m_impl->work.reset();
  m_impl->thread.join();
}

std::string PushServer::Address() const { return "127.0.0.1:" + std::to_string(m_port); }

std::size_t PushServer::PushToAll(std::string_view payload) {
  if (payload.size() > MaxPayload) throw std::length_error("a push payload holds at most 4096 bytes");
  return m_impl->SendToLoggedIn(std::make_shared<const Bytes>(Frame(payload)));
}

// Adds no length and does not apply MaxPayload, so the bytes may stop in the middle of a frame.
std::size_t PushServer::PushRawToAll(std::span<const std::uint8_t> bytes) {
  return m_impl->SendToLoggedIn(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
}

void PushServer::DisconnectAll() {
  m_impl->OnServerThread([impl = m_impl.get()] {
    auto sessions = impl->sessions;
    for (auto& [id, session] : sessions) session->Close();
    return 0;
  });
}

std::vector<std::string> PushServer::Logins() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->logins;
}

std::size_t PushServer::RefusedConnections() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->refused;
}

std::size_t PushServer::LoggedInConnections() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->loggedIn;
}

}  // namespace VORN::Platform::Servers
