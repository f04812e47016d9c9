// Timers: the countdown as tick tables on the job, and the system in a real world turning
// firings into trigger, effect and destroy actions in the same tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "Engine/Simulation/Timers/TimerSystem.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using TimerComponent = TimerSystem::TimerComponent;
using TimerType = TimerSystem::TimerType;
using TimeUpAction = TimerSystem::TimeUpAction;

// Sixteen of these steps add up to exactly 1 s, which is why a 1 s period is expected to end on
// ticks 16, 32 and 48 and not one tick to either side.
const FP kTick = FP(1) / FP(16);

// The countdown starts at the full period, so the first firing comes one whole period after the
// start and not on the first tick. Indefinite timers are built with zero lives below and still
// fire, so `lives` matters to the LifeCount type alone.
TimerComponent Timer(TimerType type, FP period, std::int32_t lives, TimeUpAction action = TimeUpAction::RunTrigger) {
  TimerComponent timer;
  timer.TimerType = type;
  timer.Action = action;
  timer.CountdownTime = period;
  timer.Period = period;
  timer.LifeCount = lives;
  return timer;
}

// The defaulted equality lets a test compare whole lists, so a wrong tick, action or remaining
// count fails the same check.
struct Firing {
  int Tick;
  TimeUpAction Action;
  std::int32_t Remaining;
  friend bool operator==(const Firing&, const Firing&) = default;
};

// Runs the job `ticks` times on one timer and lists the firings by tick (1-based).
std::vector<Firing> Countdown(TimerComponent timer, int ticks, FP gameDelta = kTick, FP realDelta = kTick) {
  std::deque<TimerSystem::TimeUpActionCmd> queue;
  TimerSystem::TimerUpdateJob job;
  job.GameDeltaTime = gameDelta;
  job.RealDeltaTime = realDelta;
  job.Queue = &queue;
  std::vector<Firing> firings;
  for (int tick = 1; tick <= ticks; ++tick) {
    // `timer` is this function's own copy and carries the countdown and the lives from one tick to
    // the next. The caller's timer stays fresh, so a test can run the same one again at another
    // speed.
    job.Execute(Entity{}, timer);
    for (const auto& cmd : queue) firings.push_back({tick, cmd.Action, cmd.RemainingCount});
    // Without the clear, a firing would be listed again under each later tick.
    queue.clear();
  }
  return firings;
}

// Keeps the order and the duplicates: two commands queued in one tick would show as the same
// number twice, which is how the short-period case proves there is one firing per tick.
std::vector<int> Ticks(const std::vector<Firing>& firings) {
  std::vector<int> ticks;
  for (const auto& f : firings) ticks.push_back(f.Tick);
  return ticks;
}

TEST(TimerCountdown, FiresOnTheTicksItsPeriodEnds) {
  struct Case {
    const char* Name;
    TimerComponent Timer;
    int Ticks;
    std::vector<int> Expected;
  };
  // In the second case four periods fit into a tick, yet one firing is expected. In the last case
  // two lives give triggers on ticks 1 and 2; ticks 3 and 4 are Destroy requests, which `Ticks`
  // lists just like firings.
  const Case cases[] = {
      {"period 1 s fires on the 16th tick, then every 16", Timer(TimerType::Indefinite, FP(1), 0), 48, {16, 32, 48}},
      {"a period shorter than the tick fires once per tick", Timer(TimerType::Indefinite, kTick / FP(4), 0), 3, {1, 2, 3}},
      {"a zero period fires every tick", Timer(TimerType::Indefinite, FP::Zero, 0), 2, {1, 2}},
      {"period of exactly one tick", Timer(TimerType::LifeCount, kTick, 2), 4, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ticks(Countdown(c.Timer, c.Ticks)), c.Expected) << c.Name;
}

TEST(TimerCountdown, LifeCountTimersReportRemainingCountsThenAskToBeDestroyedEveryTick) {
  // The count reported is the one left after the firing, so three lives read 2, 1, 0. Destroy
  // replaces the timer's own action from the next tick on, and repeats because nothing here
  // removes the entity.
  const auto firings = Countdown(Timer(TimerType::LifeCount, FP(1), 3), 50);
  const std::vector<Firing> expected = {{16, TimeUpAction::RunTrigger, 2}, {32, TimeUpAction::RunTrigger, 1},
                                        {48, TimeUpAction::RunTrigger, 0}, {49, TimeUpAction::Destroy, 0},
                                        {50, TimeUpAction::Destroy, 0}};
  EXPECT_EQ(firings, expected);
  // No life at all: destroyed without firing.
  EXPECT_EQ(Countdown(Timer(TimerType::LifeCount, FP(1), 0), 1), (std::vector<Firing>{{1, TimeUpAction::Destroy, 0}}));
  // A negative count behaves like zero, and the command reports 0, not -5.
  EXPECT_EQ(Countdown(Timer(TimerType::LifeCount, FP(1), -5), 1), (std::vector<Firing>{{1, TimeUpAction::Destroy, 0}}));
}

TEST(TimerCountdown, IndefiniteTimersReportTheMaximumCountAndUnknownTypesDoNothing) {
  for (const auto& f : Countdown(Timer(TimerType::Indefinite, FP(1) / FP(2), 0), 32))
    EXPECT_EQ(f.Remaining, TimerSystem::IndefiniteRemainingCount);
  // A zero period and three lives would make a known type fire at once, so the empty list shows
  // that the type alone stops it.
  EXPECT_TRUE(Countdown(Timer(static_cast<TimerType>(7), FP::Zero, 3), 5).empty());
}

TEST(TimerCountdown, RealTimeTimersFollowTheWallClockStepAndGameTimersTheScaledStep) {
  // The game at double speed: the scaled step is 1/8 s, the wall-clock step still 1/16 s.
  TimerComponent game = Timer(TimerType::Indefinite, FP(1), 0);
  // Copied before the flag is set, so the two timers differ in nothing but the clock they follow.
  TimerComponent real = game;
  real.UseRealTime = true;
  // 1 s in steps of 1/8 s ends on tick 8.
  EXPECT_EQ(Ticks(Countdown(game, 16, kTick * FP(2), kTick)), (std::vector<int>{8, 16}));
  EXPECT_EQ(Ticks(Countdown(real, 16, kTick * FP(2), kTick)), (std::vector<int>{16}));
  // Slowed down to a quarter: real time now fires sooner in ticks.
  EXPECT_EQ(Ticks(Countdown(game, 64, kTick / FP(4), kTick)), (std::vector<int>{64}));
  // The scaled step is 1/64 s, so the game timer needs 64 ticks for its second, while the
  // real-time one gets through four.
  EXPECT_EQ(Ticks(Countdown(real, 64, kTick / FP(4), kTick)), (std::vector<int>{16, 32, 48, 64}));
}

struct TimerFixture : Testing::SimulationFixture {
  TimerSystem& Timers = *World->GetExistingSimulationSystem<TimerSystem>();
  std::vector<Action> Effects;

  TimerFixture() {
    Actions.SetScriptingSystem(&Scripts);
    // The handler captures `this`, so the fixture has to stay where it was built while its world
    // runs. Both effect kinds land in one list, and a test tells them apart by the action's type.
    Actions.SetHandler(ActionType::ApplyEffect, [this](ActionSystem&, const Action& a) { Effects.push_back(a); });
    Actions.SetHandler(ActionType::ApplyEffectWithParameter, [this](ActionSystem&, const Action& a) { Effects.push_back(a); });
    // One step runs before a test adds its timer, and the script calls it made are dropped, so
    // tick 1 in the tests is the first step their timers see.
    Step();
    Scripts.Calls.clear();
  }
};

TEST(TimerSystemWorld, TriggerTimerFiresInTheSameTicksDrainAndIsGoneOneTickAfterItsLastFiring) {
  TimerFixture f;
  const Entity timer = TimerSystem::CreateTimer(f.Manager, Timer(TimerType::LifeCount, FP(1) / FP(8), 2));
  const std::string fire = "OnTimer " + std::to_string(timer.Index);
  std::vector<std::string> calls;
  for (int tick = 1; tick <= 5; ++tick) {
    f.Scripts.Calls.clear();
    f.Step();
    for (const auto& call : f.Scripts.Calls) calls.push_back(std::to_string(tick) + " " + call);
    if (tick == 4) {
      EXPECT_TRUE(f.Manager.Exists(timer));
    }
  }
  // 1/8 s is two ticks, so two lives end on ticks 2 and 4. The last word of the call turns true on
  // the firing that uses up the final life; the entity still exists on that tick and goes on tick
  // 5.
  EXPECT_EQ(calls, (std::vector<std::string>{"2 " + fire + " false", "4 " + fire + " true"}));
  EXPECT_FALSE(f.Manager.Exists(timer));
  EXPECT_EQ(f.Timers.QueuedFiringCount(), 0u);
}

// A real-time timer of 1 s in a world whose developer speed is 2.25: it still fires every 16
// ticks, and every 32 once fast-forward is on (the ticks come twice as often).
TEST(TimerSystemWorld, RealTimeTimersCountTheRecordedPaceNotTheDeveloperSpeed) {
  TimerFixture f;
  f.Input.DebugSpeedUp();
  f.Input.DebugSpeedUp();
  TimerComponent real = Timer(TimerType::Indefinite, FP(1), 0);
  real.UseRealTime = true;
  const Entity timer = TimerSystem::CreateTimer(f.Manager, real);
  const std::string fire = "OnTimer " + std::to_string(timer.Index) + " false";
  std::vector<int> firings;
  for (int tick = 1; tick <= 16 + 64; ++tick) {
    // Switched on just after the firing on tick 16, so the next period runs wholly at the new
    // pace: 16 + 32 = 48, then 80.
    if (tick == 17) f.Input.TimeScales().SetFastForward(true);
    f.Scripts.Calls.clear();
    f.Step();
    if (std::find(f.Scripts.Calls.begin(), f.Scripts.Calls.end(), fire) != f.Scripts.Calls.end()) firings.push_back(tick);
  }
  EXPECT_EQ(firings, (std::vector<int>{16, 48, 80}));
}

TEST(TimerSystemWorld, EffectTimersQueueTheirStoredEffectAndDroppedTimersFireNothing) {
  TimerFixture f;
  TimerSystem::RunEffectDataComponent data;
  data.EffectId = 42;
  data.StepCount = 3;
  data.Target = Target::FromLocation(FVector(FP(1), FP(2), FP(3)));
  const Entity timer = TimerSystem::CreateTimer(f.Manager, data, kTick, 1);
  const Entity doomed = TimerSystem::CreateTimer(f.Manager, data, kTick, 1);
  // Destroyed before its period ends on the coming step, so the single effect counted below must
  // come from the other timer.
  f.Manager.DestroyEntity(doomed);
  f.Step();
  // Without an effect catalog the effect is not an enumeration: a plain effect is queued.
  ASSERT_EQ(f.Effects.size(), 1u);
  EXPECT_EQ(f.Effects[0].Type, ActionType::ApplyEffect);
  EXPECT_EQ(f.Effects[0].EffectId, 42);
  EXPECT_EQ(f.Effects[0].Target.Type, TargetType::Location);
  EXPECT_TRUE(f.Manager.Exists(timer));
  // The timer's one life was spent on the step before. This step removes the entity and must not
  // queue a second effect.
  f.Step();
  EXPECT_FALSE(f.Manager.Exists(timer));
  EXPECT_EQ(f.Effects.size(), 1u);
}

TEST(TimerSystemWorld, UnknownActionsAreDroppedAndTheTimerKeepsRunning) {
  TimerFixture f;
  // The period is one tick, so the action comes up on both steps. It must reach neither the
  // effects nor the scripts, and must not end the timer.
  const Entity timer = TimerSystem::CreateTimer(f.Manager, Timer(TimerType::Indefinite, kTick, 0, static_cast<TimeUpAction>(9)));
  f.Step();
  f.Step();
  EXPECT_TRUE(f.Manager.Exists(timer));
  EXPECT_TRUE(f.Effects.empty());
  EXPECT_TRUE(f.Scripts.Calls.empty());
}

}  // namespace
}  // namespace VORN::Engine::Simulation
