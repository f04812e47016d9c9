/*
 * Pins down how RoutineRunner steps coroutine routines. A routine does nothing until it is
 * started; Start runs it to its first wait, and each Pump takes the waiting routines one step on,
 * in the order they were started. A nested routine runs as part of the one that awaits it, and its
 * end or exception carries on there within the same step. The tests record progress in traces and
 * counters that the coroutines reach by reference, so these must outlive the routines.
 */
#include "platform/routines/Routine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/log/Log.h"

namespace VORN::Platform {
namespace {

struct FakeOperation {
  bool done = false;
  bool IsDone() const { return done; }
};

// Counts its own destruction, to see which locals a dropped routine destroys.
struct Guard {
  int* destroyed;
  ~Guard() { ++*destroyed; }
};

// The name is taken by value, so the coroutine frame holds its own copy after the caller's
// argument is gone. With frames = 2 the routine needs Start and two pumps: "a0", "a1", then "a
// end".
Routine Frames(std::vector<std::string>& trace, std::string name, int frames) {
  for (int i = 0; i < frames; ++i) {
    trace.push_back(name + std::to_string(i));
    co_await NextFrame{};
  }
  trace.push_back(name + " end");
}

TEST(RoutineTest, EachPumpRunsOneStepAndNothingRunsBeforeStart) {
  std::vector<std::string> trace;
  RoutineRunner runner;
  Routine routine = Frames(trace, "a", 2);
  EXPECT_TRUE(trace.empty());
  runner.Start(std::move(routine));
  EXPECT_EQ(trace, (std::vector<std::string>{"a0"}));
  runner.Pump();
  EXPECT_EQ(trace, (std::vector<std::string>{"a0", "a1"}));
  EXPECT_EQ(runner.RunningCount(), 1u);
  runner.Pump();
  EXPECT_EQ(trace.back(), "a end");
  EXPECT_EQ(runner.RunningCount(), 0u);
}

TEST(RoutineTest, NestedRoutinesRunInsideTheAwaitingStep) {
  std::vector<std::string> trace;
  // The coroutine reaches its captures through the lambda object, which is not copied into the
  // frame. The lambda is therefore a named local declared before the runner, so that it outlives
  // the routine.
  auto outer = [&]() -> Routine {
    trace.push_back("outer");
    co_await Frames(trace, "inner", 1);
    trace.push_back("outer again");
    co_await Frames(trace, "quick", 0);  // ends in its first step: no frame lost
    trace.push_back("outer end");
  };
  RoutineRunner runner;
  runner.Start(outer());
  EXPECT_EQ(trace, (std::vector<std::string>{"outer", "inner0"}));
  // One pump ends the inner routine, goes on in the outer one and runs "quick" from start to end,
  // since nothing on that path waits.
  runner.Pump();
  EXPECT_EQ(trace, (std::vector<std::string>{"outer", "inner0", "inner end", "outer again", "quick end", "outer end"}));
  EXPECT_EQ(runner.RunningCount(), 0u);
}

TEST(RoutineTest, AnOperationIsWaitedForAtLeastOnePump) {
  FakeOperation ready{true};
  FakeOperation later;
  int stage = 0;
  auto routine = [&]() -> Routine {
    co_await ready;
    stage = 1;
    // The wait has to look at this very object, as done is set from outside while the routine is
    // waiting.
    co_await later;
    stage = 2;
  };
  RoutineRunner runner;
  runner.Start(routine());
  EXPECT_EQ(stage, 0);  // done already, still one wait
  runner.Pump();
  EXPECT_EQ(stage, 1);
  runner.Pump();
  runner.Pump();
  EXPECT_EQ(stage, 1);
  later.done = true;
  runner.Pump();
  EXPECT_EQ(stage, 2);
}

TEST(RoutineTest, FailuresReachTheAwaiterOrAreLoggedOnceByTheRunner) {
  auto failing = []() -> Routine {
    // Waits once before throwing, so the failure comes out of a pump, not out of Start.
    co_await NextFrame{};
    throw std::runtime_error("broken step");
  };
  std::string caught;
  auto catching = [&]() -> Routine {
    try {
      co_await failing();
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  };
  int otherSteps = 0;
  auto other = [&]() -> Routine {
    for (;;) {
      ++otherSteps;
      co_await NextFrame{};
    }
  };

  CapturingLogSink log;
  RoutineRunner runner;
  runner.Start(catching());
  runner.Start(failing());
  runner.Start(other());
  runner.Pump();
  runner.Pump();
  EXPECT_EQ(caught, "broken step");
  // Two routines failed but one message is logged: the exception caught in the awaiting routine
  // does not reach the runner.
  EXPECT_EQ(log.Messages(LogLevel::Exception), std::vector<std::string>{"broken step"});
  EXPECT_EQ(runner.RunningCount(), 1u);
  // One step in Start and one in each of the two pumps, so the failure of a neighbour costs no
  // step.
  EXPECT_EQ(otherSteps, 3);
}

TEST(RoutineTest, DroppingARoutineDestroysItsLocalsAndNestedRoutines) {
  int destroyed = 0;
  auto inner = [&]() -> Routine {
    Guard guard{&destroyed};
    for (;;) co_await NextFrame{};
  };
  auto outer = [&]() -> Routine {
    Guard guard{&destroyed};
    co_await inner();
  };
  RoutineRunner runner;
  runner.Start(outer());
  runner.Pump();
  EXPECT_EQ(destroyed, 0);
  runner.StopAll();
  // One Guard in the outer routine and one in the inner routine it waits for. The inner loop has
  // no end, so dropping is what destroys both.
  EXPECT_EQ(destroyed, 2);
  {
    Routine neverStarted = outer();
  }
  EXPECT_EQ(destroyed, 2);  // a routine that never ran has no locals yet
}

TEST(RoutineTest, RoutinesStartedDuringAPumpWaitForTheNextOne) {
  std::vector<std::string> trace;
  RoutineRunner runner;
  auto starter = [&]() -> Routine {
    co_await NextFrame{};
    // Start is called in the middle of a pump, so the runner gains a routine while it is stepping
    // the others. "late0" runs at once inside Start, but "late end" has to wait for the next pump.
    runner.Start(Frames(trace, "late", 1));
    trace.push_back("starter end");
  };
  runner.Start(starter());
  runner.Start(Frames(trace, "b", 2));
  EXPECT_EQ(trace, (std::vector<std::string>{"b0"}));
  runner.Pump();
  EXPECT_EQ(trace, (std::vector<std::string>{"b0", "late0", "starter end", "b1"}));
  runner.Pump();
  EXPECT_EQ(trace, (std::vector<std::string>{"b0", "late0", "starter end", "b1", "b end", "late end"}));
}

// A chain of nested routines `depth` deep; the innermost waits `leafFrames` frames (or throws),
// and every routine counts the code it runs after its nested routine has ended.
struct Chain {
  int leafFrames = 0;
  bool leafThrows = false;
  int reachedLeaf = 0;
  int resumed = 0;
  int destroyed = 0;

  // Level(depth) makes depth + 1 routines with one Guard each, and all but the innermost count a
  // resume: Level(2) ends with destroyed 3 and resumed 2. The routines use the Chain's members, so
  // it must outlive them.
  Routine Level(int depth) {
    Guard guard{&destroyed};
    if (depth == 0) {
      ++reachedLeaf;
      for (int i = 0; i < leafFrames; ++i) co_await NextFrame{};
      if (leafThrows) throw std::runtime_error("deep failure");
      co_return;
    }
    co_await Level(depth - 1);
    ++resumed;
  }
};

// At even 100 bytes of machine stack per level, this depth would need 10 MB, more than the usual 8
// MB of a Linux main thread.
constexpr int DeepChain = 100000;

TEST(RoutineTest, DeepChainsOfNestedRoutinesCostNoMachineStack) {
  struct Case {
    const char* name;
    int leafFrames;
    int pumpsToEnd;
  };
  const Case cases[] = {
      {"ends at once, within the starting step", 0, 0},
      {"ends at once, within a pump", 1, 1},
      {"waits at the bottom, then unwinds in one pump", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain{.leafFrames = c.leafFrames};
    bool rootEnded = false;
    auto root = [&]() -> Routine {
      co_await chain.Level(DeepChain);
      rootEnded = true;
    };
    RoutineRunner runner;
    runner.Start(root());
    // The whole descent happens inside Start, as no level waits before the leaf is reached.
    EXPECT_EQ(chain.reachedLeaf, 1);
    for (int pump = 0; pump < c.pumpsToEnd; ++pump) {
      EXPECT_FALSE(rootEnded);
      EXPECT_EQ(chain.resumed, 0);
      runner.Pump();
    }
    EXPECT_TRUE(rootEnded);
    EXPECT_EQ(chain.resumed, DeepChain);
    EXPECT_EQ(chain.destroyed, DeepChain + 1);
    EXPECT_EQ(runner.RunningCount(), 0u);
  }
}

TEST(RoutineTest, AFailureCrossesADeepChainToTheFirstCatch) {
  for (int leafFrames : {0, 1}) {
    SCOPED_TRACE(leafFrames);
    Chain chain{.leafFrames = leafFrames, .leafThrows = true};
    std::string caught;
    auto root = [&]() -> Routine {
      try {
        co_await chain.Level(DeepChain);
      } catch (const std::runtime_error& e) {
        caught = e.what();
      }
    };
    CapturingLogSink log;
    RoutineRunner runner;
    runner.Start(root());
    // With leafFrames 0 the exception was already caught within Start, and this pump has nothing
    // left to do; with 1 it is thrown here.
    runner.Pump();
    EXPECT_EQ(caught, "deep failure");
    EXPECT_EQ(chain.resumed, 0);  // no level went on past its failed nested routine
    EXPECT_EQ(chain.destroyed, DeepChain + 1);
    EXPECT_TRUE(log.Messages(LogLevel::Exception).empty());
    EXPECT_EQ(runner.RunningCount(), 0u);
  }
  {  // nobody catches: the runner logs it once
    Chain chain{.leafThrows = true};
    CapturingLogSink log;
    RoutineRunner runner;
    // leafFrames stays 0, so the failure passes through all levels and is logged before Start
    // returns.
    runner.Start(chain.Level(DeepChain));
    EXPECT_EQ(log.Messages(LogLevel::Exception), std::vector<std::string>{"deep failure"});
    EXPECT_EQ(runner.RunningCount(), 0u);
  }
}

TEST(RoutineTest, DroppingADeepChainMidWayDestroysEveryLevel) {
  // Both chains are declared outside the runner's block, since guards still count into them while
  // the runner is destroyed. Five leaf frames outlast the single pump each chain gets, so both are
  // dropped while waiting.
  Chain stopped{.leafFrames = 5};
  Chain withRunner{.leafFrames = 5};
  {
    RoutineRunner runner;
    runner.Start(stopped.Level(DeepChain));
    runner.Pump();
    EXPECT_EQ(stopped.destroyed, 0);
    runner.StopAll();
    EXPECT_EQ(stopped.destroyed, DeepChain + 1);

    // The runner takes new routines after StopAll.
    runner.Start(withRunner.Level(DeepChain));
    runner.Pump();
  }  // the runner itself goes
  EXPECT_EQ(withRunner.destroyed, DeepChain + 1);
  // Dropping destroys the levels without running the code after their co_await.
  EXPECT_EQ(stopped.resumed + withRunner.resumed, 0);
}

}  // namespace
}  // namespace VORN::Platform
