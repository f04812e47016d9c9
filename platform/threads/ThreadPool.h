#pragma once
// A fixed set of worker threads taking tasks first in, first out. Destroying the pool lets the
// workers finish every queued task, then joins them.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/threads/Task.h"

namespace VORN::Platform {

class ThreadPool final : public TaskScheduler {
 public:
  // 0 threads means one per hardware thread (at least one).
  explicit ThreadPool(unsigned threadCount = 0);
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void Enqueue(std::shared_ptr<Detail::TaskStateBase> task) override;
  unsigned ThreadCount() const noexcept { return static_cast<unsigned>(m_workers.size()); }

  // The process-wide pool.
  static ThreadPool& Shared();

 private:
  void WorkerLoop();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::shared_ptr<Detail::TaskStateBase>> m_queue;
  bool m_stopping = false;
  std::vector<std::thread> m_workers;
};

}  // namespace VORN::Platform
