#pragma once
// IoService: the socket service of the keep-alive connections. It owns one socket loop
// (platform/net/SocketLoop.h) running on a thread of its own, the socket thread, and makes
// sockets on it.
//
// Every socket result comes back on the socket thread: the loop's completion entry points take
// the caller's callback out of a class-wide registry by its payload key and call it. Callers
// therefore hand results on to their own thread (see JobQueue.h); nothing here touches their
// state. An exception raised by a callback (or a key with no callback) is handed to the
// exception sink when one is set and is otherwise dropped; the socket thread goes on.
//
// Ownership: the caller owns the service and its sockets. Dispose every socket before the
// service; a socket still registered when the service is disposed is disposed by it (and the
// error sink is told). A socket may outlive its service safely; its operations then fail.
// `Dispose` of the service waits for the socket thread to end, so never call it from a callback.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace VORN::Platform::Net {

class IoService {
 public:
  using ResultCallback = std::function<void(std::uint32_t code, std::string message)>;
  // `data` holds the bytes (at least one) on success and nothing on failure.
  using ReceiveCallback = std::function<void(std::uint32_t code, std::string message, std::optional<std::string> data)>;
  using TextSink = std::function<void(const std::string&)>;
  using ExceptionSink = std::function<void(const std::exception&)>;

  // A TCP socket of the service. Every operation completes once, through its callback on the
  // socket thread. All four raise "Socket is already disposed." after `Dispose`.
  class ISocket {
   public:
    virtual ~ISocket() = default;
    // Resolves `host` and connects to `port`.
    virtual void Connect(const std::string& host, std::uint16_t port, ResultCallback callback) = 0;
    // Writes every byte of `data` (copied); sends may overlap and reach the wire in call order.
    virtual void Send(std::string_view data, ResultCallback callback) = 0;
    // Waits for the next bytes; one receive at a time.
    virtual void Receive(ReceiveCallback callback) = 0;
    // Shuts the connection down in both directions.
    virtual void Shutdown() = 0;
    // Once: unregisters the socket and closes it; outstanding operations complete as aborted.
    // Also run by the destructor.
    virtual void Dispose() = 0;
  };

  // Callbacks waiting for a result, by payload key. Every operation holds the registry's lock.
  template <class T>
  class CallbackRegistry {
   public:
    // Stores `callback` under the next key (the first is 1) and returns the key.
    std::intptr_t Save(T callback) {
      std::lock_guard<std::mutex> lock(m_mutex);
      const std::intptr_t key = ++m_lastId;
      m_dictionary.emplace(key, std::move(callback));
      return key;
    }
    // Removes and returns the callback under `key`; an empty one when there is none.
    T Load(std::intptr_t key) {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_dictionary.find(key);
      if (it == m_dictionary.end()) return T{};
      T callback = std::move(it->second);
      m_dictionary.erase(it);
      return callback;
    }
    std::size_t Count() const {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_dictionary.size();
    }

   private:
    mutable std::mutex m_mutex;
    std::intptr_t m_lastId = 0;
    std::map<std::intptr_t, T> m_dictionary;
  };

  // Starts the loop and the socket thread.
  IoService();
  ~IoService();
  IoService(const IoService&) = delete;
  IoService& operator=(const IoService&) = delete;

  // A new socket with the next key; raises "IoService is already disposed." after `Dispose`.
  std::shared_ptr<ISocket> NewSocket();
  // Once: disposes the sockets still registered (reporting them), stops the loop and waits for
  // the socket thread. Raises "Socket is already GCed but it's still registered in the service!"
  // after the loop has stopped when a registered socket no longer existed.
  void Dispose();
  bool IsDisposed() const noexcept;

  // ---- Class-wide sinks (any thread) ----
  // The loop's own detail log; setting none stops it.
  static void SetLogDetail(TextSink sink);
  // This service's warnings.
  static void SetLogError(TextSink sink);
  // Exceptions caught on the socket thread.
  static void SetLogException(ExceptionSink sink);

  // ---- The loop's codes (none is 0 or 1) ----
  static std::uint32_t ErrorCodeEndOfFile() noexcept;
  static std::uint32_t ErrorCodeConnectionReset() noexcept;
  static std::uint32_t ErrorCodeOperationAborted() noexcept;

  // The registries of the callbacks still waiting (for tests of what is left behind).
  static CallbackRegistry<ResultCallback>& ConnectCallbacks();
  static CallbackRegistry<ResultCallback>& SendCallbacks();
  static CallbackRegistry<ReceiveCallback>& ReceiveCallbacks();

  struct State;

 private:
  class Socket;
  std::shared_ptr<State> m_state;
};

}  // namespace VORN::Platform::Net
