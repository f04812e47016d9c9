#pragma once
// Routines: resumable per-frame procedures written as C++20 coroutines.
//
//   Routine LoadLevel(...) {
//     co_await NextFrame{};          // resume at the next frame
//     co_await OtherRoutine(...);    // run a nested routine to its end first
//     co_await request;              // wait until an asynchronous operation is done
//   }
//
// A routine does nothing until it is started on a RoutineRunner or awaited by another routine;
// either runs its first step at once. A step runs until the routine awaits something or ends.
//   * NextFrame: the routine resumes at the runner's next pump.
//   * A nested routine: its first step runs inside the awaiting step; when it ends (in that step
//     or at a later pump) the awaiting routine resumes at once, in the same step. A failure of
//     the nested routine is raised again at the co_await.
//   * An asynchronous operation (anything with `bool IsDone() const`): the routine always
//     waits at least one pump and resumes at the first pump at which the operation is done.
// The Routine object owns the coroutine: destroying it destroys the routine wherever it stands,
// with its locals and any nested routine it awaits (the innermost routine first, as unwinding a
// call stack would). Routines cannot be restarted or rewound.
// Everything happens on the thread that pumps the runner.
//
// Steps are driven by a loop in the runner, not by routines resuming each other: a routine that
// awaits a nested one, or a nested one that ends, names the routine to run next and returns to
// that loop. So however deep a chain of nested routines that end at once, it costs no machine
// stack, at every optimisation level; dropping a deep chain is a loop too.

#include <concepts>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

namespace VORN::Platform {

struct NextFrame {};

class Routine;

template <class T>
concept AsyncOperation = !std::same_as<std::remove_cvref_t<T>, Routine> && requires(const T& operation) {
  { operation.IsDone() } -> std::convertible_to<bool>;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  // What a suspended routine waits for (the innermost routine of a chain is the one waiting).
  struct Wait {
    enum class Kind { Nothing, Frame, Operation } kind = Kind::Nothing;
    const void* operation = nullptr;
    bool (*isDone)(const void*) = nullptr;
  };

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle finished) const noexcept;
    void await_resume() const noexcept {}
  };

  struct FrameAwaiter {
    Wait& wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept { wait = {Wait::Kind::Frame, nullptr, nullptr}; }
    void await_resume() const noexcept { wait = {}; }
  };

  template <class Operation>
  struct OperationAwaiter {
    Wait& wait;
    const Operation& operation;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {
      wait = {Wait::Kind::Operation, &operation,
              [](const void* op) { return static_cast<bool>(static_cast<const Operation*>(op)->IsDone()); }};
    }
    void await_resume() const noexcept { wait = {}; }
  };

  struct NestedAwaiter {
    Routine& nested;
    bool await_ready() const noexcept { return !nested.m_handle || nested.m_handle.done(); }
    void await_suspend(Handle parent) noexcept;
    void await_resume();
  };

  struct promise_type {
    std::coroutine_handle<> continuation;  // the routine awaiting this one; none for a root
    promise_type* child = nullptr;         // the nested routine this one awaits
    promise_type* root = nullptr;          // the outermost routine of the chain; none for a root
    Routine* owner = nullptr;              // the object owning this routine while it is awaited
    std::coroutine_handle<> next;          // root only: the step the runner's loop runs next
    Wait wait;
    std::exception_ptr exception;

    Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    FrameAwaiter await_transform(NextFrame) noexcept { return {wait}; }
    template <AsyncOperation Operation>
    OperationAwaiter<std::remove_cvref_t<Operation>> await_transform(const Operation& operation) noexcept {
      return {wait, operation};
    }
    NestedAwaiter await_transform(Routine& nested) noexcept { return {nested}; }
    NestedAwaiter await_transform(Routine&& nested) noexcept { return {nested}; }
  };

  Routine() noexcept = default;
  Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool IsValid() const noexcept { return static_cast<bool>(m_handle); }
  // True once the routine has ended (normally or with a failure).
  bool IsDone() const noexcept { return !m_handle || m_handle.done(); }
  // The failure that ended the routine, if any.
  std::exception_ptr Failure() const noexcept { return m_handle ? m_handle.promise().exception : nullptr; }

 private:
  friend class RoutineRunner;
  explicit Routine(Handle handle) noexcept : m_handle(handle) {}
  void Reset() noexcept;

  Handle m_handle;
};

// Runs routines once per frame. Owns the routines started on it; a routine leaves the runner
// when it ends. A routine that ends with a failure is written to the engine log at exception
// level (the host engine's behaviour) and the other routines go on. Routines are pumped in the
// order they were started.
class RoutineRunner {
 public:
  RoutineRunner() = default;
  ~RoutineRunner() = default;
  RoutineRunner(const RoutineRunner&) = delete;
  RoutineRunner& operator=(const RoutineRunner&) = delete;

  // Starts `routine` and runs its first step now.
  void Start(Routine routine);
  // One frame: advances each running routine whose wait is over by one step. Routines started
  // during the pump have had their first step and wait for the next pump.
  void Pump();
  std::size_t RunningCount() const noexcept { return m_routines.size(); }
  // Drops every running routine (not from inside a step).
  void StopAll() noexcept { m_routines.clear(); }

 private:
  // Resumes the innermost routine of `routine` if its wait is over. Returns whether it ran.
  static bool StepIfReady(Routine& routine, bool firstStep);
  // Runs `step` of the chain rooted at `root`, then whatever it hands on to, until the chain waits.
  static void RunChain(Routine::promise_type& root, std::coroutine_handle<> step);
  // Logs and forgets a finished routine's failure.
  static void ReportEnd(Routine& routine);

  std::vector<Routine> m_routines;
  bool m_pumping = false;
};

}  // namespace VORN::Platform
