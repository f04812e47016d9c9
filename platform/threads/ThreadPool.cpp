/*
 * Runs tasks and publishes their outcome. A scheduler, either the pool with its workers or the
 * manual queue, calls Execute or Cancel on a shared task state; whichever first moves the status
 * away from Pending owns the outcome and reports it through Finish, which wakes the waiters.
 * Queues change under their mutex, but queued work runs outside it, so a task may enqueue others.
 */
#include "platform/threads/ThreadPool.h"

#include <atomic>
#include <system_error>

namespace VORN::Platform {

// ---- AggregateException ----

namespace {
// The text of a failure can only be reached by rethrowing it; null entries are skipped. One
// cancelled task gives "One or more errors occurred. (A task was canceled.)".
std::string AggregateMessage(const std::vector<std::exception_ptr>& inner) {
  std::string message = "One or more errors occurred.";
  for (const std::exception_ptr& failure : inner) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      message += std::string(" (") + e.what() + ")";
    } catch (...) {
      message += " (unknown exception)";
    }
  }
  return message;
}
}  // namespace

// The base is built before m_inner, so the message is read before the list is moved away.
AggregateException::AggregateException(std::vector<std::exception_ptr> innerExceptions)
    : std::runtime_error(AggregateMessage(innerExceptions)), m_inner(std::move(innerExceptions)) {}

// ---- Task state ----

namespace Detail {

void TaskStateBase::Execute() noexcept {
  TaskStatus expected = TaskStatus::Pending;
  // Only one caller can win this exchange, so the work runs at most once, and not at all if Cancel
  // won.
  if (!m_status.compare_exchange_strong(expected, TaskStatus::Running, std::memory_order_acq_rel)) return;
  try {
    Invoke();
  } catch (...) {
    Finish(TaskStatus::Faulted, std::current_exception());
    return;
  }
  Finish(TaskStatus::RanToCompletion, nullptr);
}

void TaskStateBase::Cancel() noexcept {
  TaskStatus expected = TaskStatus::Pending;
  // Running serves as a brief claim here, so that Execute cannot start the work; a task already
  // running or ended is left alone.
  if (!m_status.compare_exchange_strong(expected, TaskStatus::Running, std::memory_order_acq_rel)) return;
  Finish(TaskStatus::Canceled, nullptr);
}

void TaskStateBase::Finish(TaskStatus status, std::exception_ptr exception) noexcept {
  {
    // Storing under the mutex stops a waiter from missing the wake-up between its check and its
    // sleep. The exception goes first, to be in place once the final status shows.
    std::lock_guard lock(m_mutex);
    m_exception = std::move(exception);
    m_status.store(status, std::memory_order_release);
  }
  m_done.notify_all();
}

std::exception_ptr TaskStateBase::Exception() const {
  std::lock_guard lock(m_mutex);
  return m_exception;
}

void TaskStateBase::Wait() const {
  std::unique_lock lock(m_mutex);
  m_done.wait(lock, [&] {
    TaskStatus status = m_status.load(std::memory_order_acquire);
    return status != TaskStatus::Pending && status != TaskStatus::Running;
  });
}

}  // namespace Detail

// ---- Current scheduler ----

namespace {
// Not owned; null stands for the shared pool, so handing back what SetCurrent returned restores
// either case.
std::atomic<TaskScheduler*> g_current{nullptr};
}

TaskScheduler& TaskScheduler::Current() {
  TaskScheduler* current = g_current.load(std::memory_order_acquire);
  return current ? *current : ThreadPool::Shared();
}

TaskScheduler* TaskScheduler::SetCurrent(TaskScheduler* scheduler) {
  return g_current.exchange(scheduler, std::memory_order_acq_rel);
}

// ---- ManualTaskScheduler ----

void ManualTaskScheduler::Enqueue(std::shared_ptr<Detail::TaskStateBase> task) {
  if (m_runOnEnqueue) {
    task->Execute();
    return;
  }
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(task));
}

int ManualTaskScheduler::RunPending() {
  std::vector<std::shared_ptr<Detail::TaskStateBase>> batch;
  {
    std::lock_guard lock(m_mutex);
    // Tasks queued while this batch runs wait for the next call.
    batch.swap(m_queue);
  }
  for (auto& task : batch) task->Execute();
  return static_cast<int>(batch.size());
}

int ManualTaskScheduler::CancelPending() {
  std::vector<std::shared_ptr<Detail::TaskStateBase>> batch;
  {
    std::lock_guard lock(m_mutex);
    batch.swap(m_queue);
  }
  for (auto& task : batch) task->Cancel();
  return static_cast<int>(batch.size());
}

int ManualTaskScheduler::PendingCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_queue.size());
}

// ---- ThreadPool ----

ThreadPool::ThreadPool(unsigned threadCount) {
  if (threadCount == 0) threadCount = std::thread::hardware_concurrency();
  if (threadCount == 0) threadCount = 1;
  // Reserved before any thread starts: a failed reallocation later would destroy joinable threads
  // and end the program.
  m_workers.reserve(threadCount);
  for (unsigned i = 0; i < threadCount; ++i) {
    try {
      m_workers.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      // The system runs out of threads or memory for their stacks: the pool works with the
      // workers it has. Without any it cannot work, and the failure leaves the constructor.
      if (m_workers.empty()) throw;
      break;
    }
  }
}

// Workers drain the queue before they leave, so tasks still queued are run, not cancelled.
ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

void ThreadPool::Enqueue(std::shared_ptr<Detail::TaskStateBase> task) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
  }
  m_wake.notify_one();
}

void ThreadPool::WorkerLoop() {
  for (;;) {
    std::shared_ptr<Detail::TaskStateBase> task;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
      if (m_queue.empty()) return;  // stopping and drained
      task = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Execute is noexcept, so a failing task does not end its worker.
    task->Execute();
  }
}

ThreadPool& ThreadPool::Shared() {
  static ThreadPool pool;
  return pool;
}

}  // namespace VORN::Platform
