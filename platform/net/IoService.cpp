/*
 * Runs a SocketLoop on one background thread and hands out sockets whose operations finish through
 * callbacks on that thread. An operation stores its callback in a registry and passes the key down
 * as the payload; OnConnect, OnSend or OnReceive looks the key up again and calls what it finds.
 * The service and its sockets share one State, which lists the live sockets so that disposing the
 * service can dispose them first. Sinks and registries are static, so they serve every IoService
 * of the process.
 */
#include "platform/net/IoService.h"

#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/SocketLoop.h"

namespace VORN::Platform::Net {

namespace {

template <class Sink>
class GuardedSink {
 public:
  void Set(Sink sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = std::move(sink);
  }
  // Returns a copy, so the caller runs the sink with the mutex released and a sink may itself call
  // Set without a deadlock. A sink that was just replaced can still get one last call through such
  // a copy.
  Sink Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sink;
  }

 private:
  mutable std::mutex m_mutex;
  Sink m_sink;
};

GuardedSink<IoService::TextSink>& LogDetailSink() {
  static GuardedSink<IoService::TextSink> sink;
  return sink;
}
GuardedSink<IoService::TextSink>& LogErrorSink() {
  static GuardedSink<IoService::TextSink> sink;
  return sink;
}
GuardedSink<IoService::ExceptionSink>& LogExceptionSink() {
  static GuardedSink<IoService::ExceptionSink> sink;
  return sink;
}

void ReportError(const std::string& message) {
  if (auto sink = LogErrorSink().Get()) sink(message);
}

// Runs `work` on the socket thread; whatever it raises goes to the exception sink.
template <class Work>
void Guarded(Work&& work) noexcept {
  // The outer try is for the sinks: they run inside the inner handlers, and a raise from there
  // would leave a noexcept function and end the process.
  try {
    try {
      work();
    } catch (const std::exception& e) {
      if (auto sink = LogExceptionSink().Get()) sink(e);
    } catch (...) {
      if (auto sink = LogExceptionSink().Get()) sink(std::runtime_error("a socket callback raised a non-standard exception"));
    }
  } catch (...) {
    // The sink itself raised: nothing else can be told on this thread.
  }
}

std::runtime_error MissingCallback(const char* kind, SocketLoop::Payload key) {
  return std::runtime_error(std::string("no ") + kind + " callback is registered under key " + std::to_string(key));
}

void OnConnect(SocketLoop::SocketHandle*, SocketLoop::Payload payload, std::uint32_t code, const char* message) {
  Guarded([&] {
    auto callback = IoService::ConnectCallbacks().Load(payload);
    // The throw stays inside Guarded, so an unknown key reaches the exception sink and not the
    // loop's own code.
    if (!callback) throw MissingCallback("connect", payload);
    callback(code, message ? message : "");
  });
}

void OnSend(SocketLoop::SocketHandle*, SocketLoop::Payload payload, std::uint32_t code, const char* message) {
  Guarded([&] {
    auto callback = IoService::SendCallbacks().Load(payload);
    if (!callback) throw MissingCallback("send", payload);
    callback(code, message ? message : "");
  });
}

void OnReceive(SocketLoop::SocketHandle*, SocketLoop::Payload payload, std::uint32_t code, const char* message,
               const std::uint8_t* data, int length) {
  Guarded([&] {
    auto callback = IoService::ReceiveCallbacks().Load(payload);
    if (!callback) throw MissingCallback("receive", payload);
    std::optional<std::string> bytes;
    // Bytes are passed on only for code 0 with at least one byte: code 0 and length 5 give a
    // string of 5 bytes, zeros included, while code 0 and length 0 give nullopt, as any error code
    // does.
    if (code == 0 && data && length >= 1) bytes.emplace(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    callback(code, message ? message : "", std::move(bytes));
  });
}

void OnLog(const char* message) {
  Guarded([&] {
    if (auto sink = LogDetailSink().Get()) sink(message ? message : "");
  });
}

}  // namespace

// What the service and its sockets share; a socket keeps it alive after the service is gone.
struct IoService::State {
  SocketLoop::LoopHandle* loop = nullptr;
  SocketLoop::WorkHandle* work = nullptr;
  std::thread thread;
  std::atomic<int> lastId{0};
  std::mutex mutex;  // guards `sockets`
  // Weak, because each socket holds this State through a shared_ptr: owning pointers here would
  // form a cycle and no socket would be destroyed by dropping it.
  std::map<int, std::weak_ptr<Socket>> sockets;
  std::atomic<bool> disposed{false};
};

class IoService::Socket final : public IoService::ISocket {
 public:
  Socket(std::shared_ptr<State> service, int key)
      : m_service(std::move(service)),
        m_handle(SocketLoop::NewSocket(m_service->loop, &OnConnect, &OnSend, &OnReceive)),
        m_key(key) {}
  ~Socket() override { Dispose(); }

  void Connect(const std::string& host, std::uint16_t port, ResultCallback callback) override {
    ThrowIfDisposed();
    // Save runs before SocketConnect is entered, so the callback is already registered when its
    // completion arrives on the socket thread.
    SocketLoop::SocketConnect(m_handle, ConnectCallbacks().Save(std::move(callback)), host.c_str(), port);
  }
  void Send(std::string_view data, ResultCallback callback) override {
    ThrowIfDisposed();
    SocketLoop::SocketSend(m_handle, SendCallbacks().Save(std::move(callback)),
                           reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  void Receive(ReceiveCallback callback) override {
    ThrowIfDisposed();
    SocketLoop::SocketReceive(m_handle, ReceiveCallbacks().Save(std::move(callback)));
  }
  void Shutdown() override {
    ThrowIfDisposed();
    SocketLoop::SocketShutdown(m_handle);
  }
  void Dispose() override {
    // Only the first call gets past the exchange, so an explicit Dispose followed by the
    // destructor frees the handle once.
    if (m_disposed.exchange(true)) return;
    {
      std::lock_guard<std::mutex> lock(m_service->mutex);
      m_service->sockets.erase(m_key);
    }
    SocketLoop::FreeSocket(m_handle);
    m_handle = nullptr;
  }

 private:
  void ThrowIfDisposed() const {
    if (m_disposed.load()) throw std::logic_error("Socket is already disposed.");
  }

  // Must stay declared before m_handle: members are initialised in this order, and m_handle is
  // made from m_service->loop.
  std::shared_ptr<State> m_service;
  SocketLoop::SocketHandle* m_handle;
  int m_key;
  std::atomic<bool> m_disposed{false};
};

IoService::IoService() : m_state(std::make_shared<State>()) {
  m_state->loop = SocketLoop::NewIoService();
  m_state->work = SocketLoop::NewIoServiceWork(m_state->loop);
  // The thread captures the bare loop pointer and holds no share of State; Dispose frees the loop
  // only after joining the thread.
  SocketLoop::LoopHandle* loop = m_state->loop;
  m_state->thread = std::thread([loop] { SocketLoop::RunIoService(loop); });
}

IoService::~IoService() {
  try {
    Dispose();
  } catch (const std::exception& e) {
    if (auto sink = LogExceptionSink().Get()) sink(e);
  }
}

std::shared_ptr<IoService::ISocket> IoService::NewSocket() {
  if (m_state->disposed.load()) throw std::logic_error("IoService is already disposed.");
  const int key = ++m_state->lastId;
  auto socket = std::make_shared<Socket>(m_state, key);
  // Declared after `socket`, so if emplace throws, the lock is released before the socket's
  // destructor takes the same mutex.
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->sockets.emplace(key, socket);
  return socket;
}

bool IoService::IsDisposed() const noexcept { return m_state->disposed.load(); }

void IoService::Dispose() {
  if (m_state->disposed.exchange(true)) return;
  if (m_state->thread.joinable() && m_state->thread.get_id() == std::this_thread::get_id()) {
    throw std::logic_error("IoService cannot be disposed on its own socket thread.");
  }
  bool lostSocket = false;
  {
    std::size_t left = 0;
    {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      left = m_state->sockets.size();
    }
    if (left > 0) {
      ReportError(std::to_string(left) + " socket(s) are not yet disposed. Disposing IoService before sockets may cause crash!");
    }
    for (;;) {
      // The strong pointers are gathered under the lock but disposed after it, since
      // Socket::Dispose takes the same mutex. The passes repeat until the map is empty, which also
      // waits for a socket that another thread has begun to dispose but not yet erased.
      std::vector<std::shared_ptr<Socket>> alive;
      {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->sockets.empty()) break;
        for (auto it = m_state->sockets.begin(); it != m_state->sockets.end();) {
          if (auto socket = it->second.lock()) {
            alive.push_back(std::move(socket));
            ++it;
          } else {
            // Its destructor is running on another thread and frees it there.
            lostSocket = true;
            it = m_state->sockets.erase(it);
          }
        }
      }
      for (auto& socket : alive) socket->Dispose();
    }
  }
  // The order matters: the work handle goes first, the join then waits for RunIoService to return,
  // and only then is the loop it ran on freed.
  SocketLoop::FreeIoServiceWork(m_state->work);
  m_state->work = nullptr;
  if (m_state->thread.joinable()) m_state->thread.join();
  SocketLoop::FreeIoService(m_state->loop);
  m_state->loop = nullptr;
  // Raised last, so the thread is joined and the loop freed even when this is reported.
  if (lostSocket) throw std::logic_error("Socket is already GCed but it's still registered in the service!");
}

void IoService::SetLogDetail(TextSink sink) {
  // Read before the move, which leaves `sink` in an unspecified state. The sink is also stored
  // before OnLog is installed, so the first message finds it.
  const bool set = static_cast<bool>(sink);
  LogDetailSink().Set(std::move(sink));
  SocketLoop::SetLogCallback(set ? &OnLog : nullptr);
}
void IoService::SetLogError(TextSink sink) { LogErrorSink().Set(std::move(sink)); }
void IoService::SetLogException(ExceptionSink sink) { LogExceptionSink().Set(std::move(sink)); }

std::uint32_t IoService::ErrorCodeEndOfFile() noexcept {
  static const std::uint32_t code = SocketLoop::GetErrorCodeEndOfFile();
  return code;
}
std::uint32_t IoService::ErrorCodeConnectionReset() noexcept {
  static const std::uint32_t code = SocketLoop::GetErrorCodeConnectionReset();
  return code;
}
std::uint32_t IoService::ErrorCodeOperationAborted() noexcept {
  static const std::uint32_t code = SocketLoop::GetErrorCodeOperationAborted();
  return code;
}

// Each kind of operation has its own registry, so a key is only meaningful together with its kind:
// Load must go to the registry that Save used.
IoService::CallbackRegistry<IoService::ResultCallback>& IoService::ConnectCallbacks() {
  static CallbackRegistry<ResultCallback> registry;
  return registry;
}
IoService::CallbackRegistry<IoService::ResultCallback>& IoService::SendCallbacks() {
  static CallbackRegistry<ResultCallback> registry;
  return registry;
}
IoService::CallbackRegistry<IoService::ReceiveCallback>& IoService::ReceiveCallbacks() {
  static CallbackRegistry<ReceiveCallback> registry;
  return registry;
}

}  // namespace VORN::Platform::Net
