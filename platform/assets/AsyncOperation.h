#pragma once
// Handles of asynchronous asset-system operations (location requests and loads).
//
// An operation starts pending and becomes done at a later pump of its catalogue (or at once
// when the catalogue completes immediately). Its handle is a shared view: copies see the same
// operation. Every operation must be released exactly once by whoever started it; the
// catalogue counts operations not yet released so that leaks show. Main thread only.

#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace VORN::Platform {

enum class AsyncOperationStatus { None, Succeeded, Failed };

namespace Detail {

struct OperationLedger {
  std::atomic<int> active{0};
};

template <class T>
struct OperationState {
  bool done = false;
  bool released = false;
  AsyncOperationStatus status = AsyncOperationStatus::None;
  T result{};
  std::string error;  // why a failed operation failed
  std::shared_ptr<OperationLedger> ledger;
};

// A new pending operation counted in `ledger` until it is released.
template <class T>
std::shared_ptr<OperationState<T>> NewOperationState(const std::shared_ptr<OperationLedger>& ledger) {
  auto state = std::make_shared<OperationState<T>>();
  state->ledger = ledger;
  ledger->active.fetch_add(1, std::memory_order_relaxed);
  return state;
}

}  // namespace Detail

template <class T>
class AsyncOperationHandle {
 public:
  AsyncOperationHandle() = default;
  explicit AsyncOperationHandle(std::shared_ptr<Detail::OperationState<T>> state) : m_state(std::move(state)) {}

  bool IsValid() const noexcept { return m_state != nullptr; }
  bool IsDone() const noexcept { return m_state && m_state->done; }
  AsyncOperationStatus Status() const noexcept { return m_state ? m_state->status : AsyncOperationStatus::None; }
  // The result once done (a default T before, and after a failure).
  const T& Result() const noexcept {
    static const T empty{};
    return m_state ? m_state->result : empty;
  }
  const std::string& Error() const noexcept {
    static const std::string none;
    return m_state ? m_state->error : none;
  }
  bool IsReleased() const noexcept { return m_state && m_state->released; }

  // Releases the operation: it stops counting as active, a pending one is dropped and a load's
  // reference to its asset goes. Releasing again, or an invalid handle, does nothing.
  void Release() noexcept {
    if (!m_state || m_state->released) return;
    m_state->released = true;
    m_state->result = T{};
    if (m_state->ledger) m_state->ledger->active.fetch_sub(1, std::memory_order_relaxed);
  }

 private:
  std::shared_ptr<Detail::OperationState<T>> m_state;
};

// Releases a handle when it goes out of scope unless it was released before: routines keep their
// operations in these so that a routine destroyed half-way releases what it started.
template <class T>
class ScopedOperation {
 public:
  ScopedOperation() = default;
  explicit ScopedOperation(AsyncOperationHandle<T> handle) : m_handle(std::move(handle)) {}
  ScopedOperation(ScopedOperation&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  ScopedOperation& operator=(ScopedOperation&& other) noexcept {
    if (this != &other) {
      m_handle.Release();
      m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
  }
  ScopedOperation(const ScopedOperation&) = delete;
  ScopedOperation& operator=(const ScopedOperation&) = delete;
  ~ScopedOperation() { m_handle.Release(); }

  AsyncOperationHandle<T>& Handle() noexcept { return m_handle; }
  const AsyncOperationHandle<T>& Handle() const noexcept { return m_handle; }
  bool IsDone() const noexcept { return m_handle.IsDone(); }
  void Release() noexcept { m_handle.Release(); }

 private:
  AsyncOperationHandle<T> m_handle;
};

}  // namespace VORN::Platform
