#include "platform/net/SocketLoop.h"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <asio.hpp>

namespace VORN::Platform::Net::SocketLoop {

namespace {

std::atomic<LogEntry> g_log{nullptr};

void Log(const std::string& message) {
  if (LogEntry entry = g_log.load(std::memory_order_acquire)) entry(message.c_str());
}

// Library codes: each error category gets its own range, so that codes of different categories
// never meet and none of them is 0 or 1 (errno 1 is a real socket error on Linux).
std::uint32_t CodeOf(const std::error_code& ec) {
  if (!ec) return 0;
  const std::error_category& category = ec.category();
  std::uint32_t base = 900000;
  if (category == std::system_category() || category == std::generic_category()) {
    base = 100000;
  } else if (category == asio::error::get_netdb_category()) {
    base = 200000;
  } else if (category == asio::error::get_addrinfo_category()) {
    base = 300000;
  } else if (category == asio::error::get_misc_category()) {
    base = 400000;
  }
  return base + static_cast<std::uint32_t>(ec.value() < 0 ? -ec.value() : ec.value()) % 100000;
}

const std::error_code& Aborted() {
  static const std::error_code code = make_error_code(asio::error::operation_aborted);
  return code;
}

struct LoopState {
  asio::io_context io{1};
  std::mutex mutex;
  bool finished = false;  // `RunIoService` has returned: nothing will run posted work any more

  bool IsFinished() {
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
  }
};

}  // namespace

struct LoopHandle {
  std::shared_ptr<LoopState> state = std::make_shared<LoopState>();
};

struct WorkHandle {
  explicit WorkHandle(asio::io_context& io) : guard(asio::make_work_guard(io)) {}
  asio::executor_work_guard<asio::io_context::executor_type> guard;
};

// A socket lives as long as it is not freed or any of its operations is outstanding: every
// handler holds a reference, and `keepAlive` holds one until `FreeSocket`. Its members are
// touched only on the loop's thread (or on the freeing thread once the loop has ended).
struct SocketHandle : std::enable_shared_from_this<SocketHandle> {
  SocketHandle(std::shared_ptr<LoopState> loopState, ResultEntry connectEntry, ResultEntry sendEntry,
               ReceiveEntry receiveEntry)
      : loop(std::move(loopState)),
        socket(loop->io),
        resolver(loop->io),
        onConnect(connectEntry),
        onSend(sendEntry),
        onReceive(receiveEntry) {}

  struct Write {
    Payload payload;
    std::string bytes;
  };

  std::shared_ptr<LoopState> loop;
  asio::ip::tcp::socket socket;
  asio::ip::tcp::resolver resolver;
  ResultEntry onConnect;
  ResultEntry onSend;
  ReceiveEntry onReceive;
  std::shared_ptr<SocketHandle> keepAlive;
  std::deque<Write> writes;  // the front one is on the wire
  std::array<std::uint8_t, 64 * 1024> buffer{};
  bool closed = false;
  bool connecting = false;
  bool receiving = false;

  void CompleteConnect(Payload payload, const std::error_code& ec) {
    if (onConnect) onConnect(this, payload, CodeOf(ec), ec ? ec.message().c_str() : "");
  }
  void CompleteSend(Payload payload, const std::error_code& ec) {
    if (onSend) onSend(this, payload, CodeOf(ec), ec ? ec.message().c_str() : "");
  }
  void CompleteReceive(Payload payload, const std::error_code& ec, std::size_t size) {
    if (onReceive) {
      onReceive(this, payload, CodeOf(ec), ec ? ec.message().c_str() : "", ec ? nullptr : buffer.data(),
                ec ? 0 : static_cast<int>(size));
    }
  }

  // Runs `work(live)` on the loop's thread; once the loop has ended, at once on this thread with
  // `live` false, so that the operation still completes (as aborted).
  template <class Work>
  void Submit(Work work) {
    {
      std::lock_guard<std::mutex> lock(loop->mutex);
      if (!loop->finished) {
        asio::post(loop->io, [self = shared_from_this(), work = std::move(work)]() mutable {
          work(!self->loop->IsFinished());
        });
        return;
      }
    }
    work(false);
  }

  void WriteFront() {
    asio::async_write(socket, asio::buffer(writes.front().bytes),
                      [self = shared_from_this()](const std::error_code& ec, std::size_t) {
                        const Payload payload = self->writes.front().payload;
                        self->writes.pop_front();
                        self->CompleteSend(payload, ec);
                        if (ec) {
                          // A failed write may have left part of its bytes on the wire: nothing
                          // queued behind it may follow them.
                          Log("send failed: " + ec.message());
                          while (!self->writes.empty()) {
                            const Payload next = self->writes.front().payload;
                            self->writes.pop_front();
                            self->CompleteSend(next, ec);
                          }
                        } else if (!self->writes.empty()) {
                          self->WriteFront();
                        }
                      });
  }
};

void SetLogCallback(LogEntry entry) noexcept { g_log.store(entry, std::memory_order_release); }

LoopHandle* NewIoService() { return new LoopHandle(); }

WorkHandle* NewIoServiceWork(LoopHandle* loop) { return new WorkHandle(loop->state->io); }

void RunIoService(LoopHandle* loop) {
  LoopState& state = *loop->state;
  for (;;) {
    try {
      state.io.run();
      break;
    } catch (const std::exception& e) {
      Log(std::string("socket loop: ") + e.what());
    }
  }
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.finished = true;
  }
  // Work posted between the end of `run` and the flag above completes now, as aborted.
  state.io.restart();
  state.io.poll();
}

void FreeIoServiceWork(WorkHandle* work) noexcept { delete work; }

void FreeIoService(LoopHandle* loop) noexcept { delete loop; }

SocketHandle* NewSocket(LoopHandle* loop, ResultEntry connect, ResultEntry send, ReceiveEntry receive) {
  auto socket = std::make_shared<SocketHandle>(loop->state, connect, send, receive);
  socket->keepAlive = socket;
  return socket.get();
}

void FreeSocket(SocketHandle* socket) noexcept {
  try {
    socket->Submit([self = socket->shared_from_this()](bool) {
      self->closed = true;
      std::error_code ignored;
      self->resolver.cancel();
      self->socket.close(ignored);
      self->keepAlive.reset();
    });
  } catch (const std::exception& e) {
    Log(std::string("free socket: ") + e.what());
  }
}

void SocketConnect(SocketHandle* socket, Payload payload, const char* host, std::uint16_t port) {
  socket->Submit([self = socket->shared_from_this(), payload, host = std::string(host ? host : ""),
                  port](bool live) {
    if (!live || self->closed) return self->CompleteConnect(payload, Aborted());
    if (self->connecting) return self->CompleteConnect(payload, make_error_code(asio::error::in_progress));
    if (self->socket.is_open()) return self->CompleteConnect(payload, make_error_code(asio::error::already_connected));
    self->connecting = true;
    self->resolver.async_resolve(
        host, std::to_string(port),
        [self, payload, host, port](const std::error_code& ec, const asio::ip::tcp::resolver::results_type& results) {
          if (ec || self->closed) {
            self->connecting = false;
            Log("resolve " + host + " failed: " + (ec ? ec.message() : Aborted().message()));
            return self->CompleteConnect(payload, ec ? ec : Aborted());
          }
          asio::async_connect(self->socket, results,
                              [self, payload, host, port](const std::error_code& connectEc, const asio::ip::tcp::endpoint&) {
                                self->connecting = false;
                                if (connectEc) {
                                  Log("connect to " + host + ":" + std::to_string(port) + " failed: " + connectEc.message());
                                } else {
                                  std::error_code ignored;
                                  self->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
                                }
                                self->CompleteConnect(payload, connectEc);
                              });
        });
  });
}

void SocketSend(SocketHandle* socket, Payload payload, const std::uint8_t* data, std::size_t length) {
  std::string bytes(reinterpret_cast<const char*>(data), length);
  socket->Submit([self = socket->shared_from_this(), payload, bytes = std::move(bytes)](bool live) mutable {
    if (!live || self->closed) return self->CompleteSend(payload, Aborted());
    self->writes.push_back({payload, std::move(bytes)});
    if (self->writes.size() == 1) self->WriteFront();
  });
}

void SocketReceive(SocketHandle* socket, Payload payload) {
  socket->Submit([self = socket->shared_from_this(), payload](bool live) {
    if (!live || self->closed) return self->CompleteReceive(payload, Aborted(), 0);
    // One receive at a time: a second one would read into the same buffer.
    if (self->receiving) return self->CompleteReceive(payload, make_error_code(asio::error::in_progress), 0);
    self->receiving = true;
    self->socket.async_read_some(asio::buffer(self->buffer), [self, payload](std::error_code ec, std::size_t size) {
      self->receiving = false;
      if (!ec && size == 0) ec = make_error_code(asio::error::eof);
      self->CompleteReceive(payload, ec, size);
    });
  });
}

void SocketShutdown(SocketHandle* socket) {
  socket->Submit([self = socket->shared_from_this()](bool live) {
    if (!live || self->closed || !self->socket.is_open()) return;
    std::error_code ignored;
    self->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  });
}

std::uint32_t GetErrorCodeEndOfFile() noexcept { return CodeOf(make_error_code(asio::error::eof)); }
std::uint32_t GetErrorCodeConnectionReset() noexcept { return CodeOf(make_error_code(asio::error::connection_reset)); }
std::uint32_t GetErrorCodeOperationAborted() noexcept { return CodeOf(Aborted()); }

}  // namespace VORN::Platform::Net::SocketLoop
