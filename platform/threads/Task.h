#pragma once
// Tasks: work handed to a scheduler (normally the thread pool) and polled for its outcome.
//
// A task is Pending until a worker takes it, Running while it runs, and then ends in one of
// three final states: RanToCompletion (with its result), Faulted (with the exception the work
// threw) or Canceled (the scheduler dropped it before it ran). The Task handle is a shared view
// of that state: copies observe the same task, and dropping every handle does not stop the work.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace VORN::Platform {

enum class TaskStatus { Pending, Running, RanToCompletion, Faulted, Canceled };

// What reading the result of a failed or cancelled task raises: the task's failures, wrapped.
class AggregateException : public std::runtime_error {
 public:
  explicit AggregateException(std::vector<std::exception_ptr> innerExceptions);
  const std::vector<std::exception_ptr>& InnerExceptions() const noexcept { return m_inner; }

 private:
  std::vector<std::exception_ptr> m_inner;
};

class TaskCanceledException : public std::runtime_error {
 public:
  TaskCanceledException() : std::runtime_error("A task was canceled.") {}
};

namespace Detail {

class TaskStateBase {
 public:
  virtual ~TaskStateBase() = default;

  // Runs the work once; called by a scheduler. Exceptions end up in the task.
  void Execute() noexcept;
  // Marks a task that never ran as cancelled.
  void Cancel() noexcept;

  TaskStatus Status() const noexcept { return m_status.load(std::memory_order_acquire); }
  std::exception_ptr Exception() const;
  void Wait() const;

 protected:
  virtual void Invoke() = 0;

 private:
  void Finish(TaskStatus status, std::exception_ptr exception) noexcept;

  std::atomic<TaskStatus> m_status{TaskStatus::Pending};
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_done;
  std::exception_ptr m_exception;
};

template <class T>
class TaskState final : public TaskStateBase {
 public:
  explicit TaskState(std::function<T()> work) : m_work(std::move(work)) {}
  const T& Result() const { return *m_result; }

 private:
  void Invoke() override {
    m_result.emplace(m_work());
    m_work = nullptr;
  }
  std::function<T()> m_work;
  std::optional<T> m_result;
};

template <>
class TaskState<void> final : public TaskStateBase {
 public:
  explicit TaskState(std::function<void()> work) : m_work(std::move(work)) {}

 private:
  void Invoke() override {
    m_work();
    m_work = nullptr;
  }
  std::function<void()> m_work;
};

}  // namespace Detail

// Something that runs tasks: the thread pool, or a test double.
class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;
  virtual void Enqueue(std::shared_ptr<Detail::TaskStateBase> task) = 0;

  // The scheduler that Task::Run uses: the process-wide thread pool unless replaced.
  static TaskScheduler& Current();
  // Replaces the current scheduler (nullptr restores the pool) and returns the previous one.
  static TaskScheduler* SetCurrent(TaskScheduler* scheduler);
};

template <class T>
class Task {
 public:
  Task() = default;

  // Hands `work` to `scheduler` (default: the current one).
  template <class F>
  static Task Run(F&& work, TaskScheduler& scheduler = TaskScheduler::Current()) {
    Task task;
    task.m_state = std::make_shared<Detail::TaskState<T>>(std::function<T()>(std::forward<F>(work)));
    scheduler.Enqueue(task.m_state);
    return task;
  }

  bool IsValid() const noexcept { return m_state != nullptr; }
  TaskStatus Status() const noexcept { return m_state->Status(); }
  // True in any final state: completed, faulted or cancelled.
  bool IsCompleted() const noexcept {
    TaskStatus status = Status();
    return status == TaskStatus::RanToCompletion || status == TaskStatus::Faulted ||
           status == TaskStatus::Canceled;
  }
  bool IsFaulted() const noexcept { return Status() == TaskStatus::Faulted; }
  bool IsCanceled() const noexcept { return Status() == TaskStatus::Canceled; }
  // The failure of a faulted task; null otherwise.
  std::exception_ptr Exception() const { return m_state->Exception(); }
  // Blocks until the task has ended.
  void Wait() const { m_state->Wait(); }

  // The result, waiting for the task first. A faulted or cancelled task raises an
  // AggregateException holding its failure.
  decltype(auto) Result() const {
    Wait();
    if (Status() != TaskStatus::RanToCompletion) {
      std::exception_ptr failure = Exception();
      if (!failure) failure = std::make_exception_ptr(TaskCanceledException());
      throw AggregateException({failure});
    }
    if constexpr (!std::is_void_v<T>) {
      return static_cast<const Detail::TaskState<T>&>(*m_state).Result();
    }
  }

 private:
  std::shared_ptr<Detail::TaskStateBase> m_state;
};

// Test double: queues tasks until RunPending runs them on the calling thread, so a test decides
// exactly when each task completes. With runOnEnqueue, each task runs inside Enqueue.
class ManualTaskScheduler final : public TaskScheduler {
 public:
  explicit ManualTaskScheduler(bool runOnEnqueue = false) : m_runOnEnqueue(runOnEnqueue) {}
  ~ManualTaskScheduler() override { CancelPending(); }

  void Enqueue(std::shared_ptr<Detail::TaskStateBase> task) override;
  // Runs every queued task in order; returns how many ran.
  int RunPending();
  // Cancels every queued task; returns how many.
  int CancelPending();
  int PendingCount() const;

 private:
  bool m_runOnEnqueue;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<Detail::TaskStateBase>> m_queue;
};

// Test helper: makes `scheduler` current for its lifetime.
class ScopedTaskScheduler {
 public:
  explicit ScopedTaskScheduler(TaskScheduler& scheduler) : m_previous(TaskScheduler::SetCurrent(&scheduler)) {}
  ~ScopedTaskScheduler() { TaskScheduler::SetCurrent(m_previous); }
  ScopedTaskScheduler(const ScopedTaskScheduler&) = delete;
  ScopedTaskScheduler& operator=(const ScopedTaskScheduler&) = delete;

 private:
  TaskScheduler* m_previous;
};

}  // namespace VORN::Platform
