#pragma once
// The hand-off from the socket thread to the main thread: jobs posted from any thread, run on
// the main thread one at a time in the order posted.

#include <deque>
#include <functional>
#include <mutex>

namespace VORN::Platform::Net {

// Runs jobs later on the main thread, one at a time, in the order posted. `Post` may be called
// from any thread.
class IJobRunner {
 public:
  virtual ~IJobRunner() = default;
  virtual void Post(std::function<void()> job) = 0;
};

// A locked FIFO of jobs that the main thread drains once a frame.
class JobQueue final : public IJobRunner {
 public:
  void Post(std::function<void()> job) override;
  // Runs jobs until the queue is empty, jobs posted meanwhile included; each is taken out under
  // the lock and run outside it. An exception leaves the rest queued for the next call. Returns
  // the number run.
  int RunPending();
  bool IsEmpty() const;

 private:
  mutable std::mutex m_mutex;
  std::deque<std::function<void()>> m_jobs;
};

}  // namespace VORN::Platform::Net
