#include "platform/net/JobQueue.h"

#include <utility>

namespace VORN::Platform::Net {

void JobQueue::Post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_jobs.push_back(std::move(job));
}

int JobQueue::RunPending() {
  int count = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_jobs.empty()) return count;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    ++count;
    if (job) job();
  }
}

bool JobQueue::IsEmpty() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_jobs.empty();
}

}  // namespace VORN::Platform::Net
