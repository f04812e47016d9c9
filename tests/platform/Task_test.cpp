/*
 * Checks the life of a task from being queued to its result, with schedulers that decide when the
 * work runs. A manual scheduler makes the pending, completed, faulted and cancelled states
 * observable without timing, a thread pool covers real concurrency, and a scoped scheduler covers
 * tasks started without naming one.
 */
#include "platform/threads/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "platform/threads/ThreadPool.h"

namespace VORN::Platform {
namespace {

TEST(TaskTest, ManualSchedulerDecidesWhenTasksRun) {
  ManualTaskScheduler scheduler;
  Task<int> task = Task<int>::Run([] { return 42; }, scheduler);
  EXPECT_EQ(task.Status(), TaskStatus::Pending);
  EXPECT_FALSE(task.IsCompleted());
  EXPECT_EQ(scheduler.RunPending(), 1);
  EXPECT_TRUE(task.IsCompleted());
  EXPECT_FALSE(task.IsFaulted());
  EXPECT_EQ(task.Result(), 42);
}

TEST(TaskTest, FailuresAndCancellationAreStatesAndResultRaisesThem) {
  ManualTaskScheduler scheduler;
  // The return type is spelled out because a body that only throws would be deduced as void.
  Task<int> failing = Task<int>::Run([]() -> int { throw std::invalid_argument("bad input"); }, scheduler);
  // This task and the next are queued before RunPending, so both run to completion. CancelPending
  // later finds only dropped in the queue and returns 1.
  Task<void> cancelled = Task<void>::Run([] {}, scheduler);
  Task<void> ranFirst = Task<void>::Run([] {}, scheduler);
  scheduler.RunPending();
  EXPECT_TRUE(failing.IsFaulted());
  EXPECT_TRUE(failing.IsCompleted());
  ASSERT_TRUE(failing.Exception());
  try {
    (void)failing.Result();
    ADD_FAILURE();
  } catch (const AggregateException& e) {
    ASSERT_EQ(e.InnerExceptions().size(), 1u);
    EXPECT_THROW(std::rethrow_exception(e.InnerExceptions()[0]), std::invalid_argument);
  }

  Task<void> dropped = Task<void>::Run([] { ADD_FAILURE() << "a cancelled task ran"; }, scheduler);
  EXPECT_EQ(scheduler.CancelPending(), 1);
  EXPECT_TRUE(dropped.IsCanceled());
  EXPECT_TRUE(dropped.IsCompleted());
  EXPECT_THROW(dropped.Result(), AggregateException);
  EXPECT_EQ(cancelled.Status(), TaskStatus::RanToCompletion);
  EXPECT_EQ(ranFirst.Status(), TaskStatus::RanToCompletion);
}

TEST(TaskTest, ThreadPoolRunsEveryTaskBeforeItIsDestroyed) {
  std::atomic<int> sum{0};
  std::vector<Task<int>> tasks;
  {
    // The pool's destructor must finish the queued work, since the sum is read right after this
    // scope. 1 to 100 add up to 5050.
    ThreadPool pool(3);
    for (int i = 1; i <= 100; ++i) {
      tasks.push_back(Task<int>::Run([i, &sum] {
        sum += i;
        return i * 2;
      }, pool));
    }
  }
  EXPECT_EQ(sum.load(), 5050);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(tasks[i].Result(), (i + 1) * 2);
}

TEST(TaskTest, CurrentSchedulerIsReplaceable) {
  ManualTaskScheduler scheduler(/*runOnEnqueue=*/true);
  ScopedTaskScheduler scoped(scheduler);
  Task<int> task = Task<int>::Run([] { return 7; });
  EXPECT_TRUE(task.IsCompleted());
  EXPECT_EQ(task.Result(), 7);
}

}  // namespace
}  // namespace VORN::Platform
