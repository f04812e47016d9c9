// The tween engine: value tweens of each type, delays and start values, loops, sequences and
// groups, stopping and pausing by target, callbacks that change the engine while it updates,
// shakes, bad input and the allocation-free steady update.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Animation/Tweening/TweenEngine.h"
#include "tests/CountingAllocator.h"

namespace VORN::Animation::Tweening {
namespace {

// A few animated values and the tweens that write them.
struct Box {
  // Drives a TweenEngine by hand with chosen time steps and checks the written values, the order
  // of callbacks and the number of tweens left. The helpers make tweens that read and write a Box
  // through lambdas capturing it by reference, and the Box's address is also the target by which
  // Kill, TogglePause and Find look tweens up. A Box must therefore stay at its address while its
  // tweens run. Linear curves are used where a value is to be worked out from the elapsed time
  // alone.
  float value = 0.0f;
  Vector3 position{};
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
};

// Returns the engine's own tween by reference, so delay, curve, loops and callbacks can be chained
// onto the call.
Tween& TweenValue(TweenEngine& engine, Box& box, float to, float duration) {
  return engine.To<float>(
      &box, [&box] { return box.value; }, [&box](const float& v) { box.value = v; }, to, duration);
}

// Uses the same target as TweenValue, so stopping or pausing by &box reaches both kinds of tween.
Tween& TweenPosition(TweenEngine& engine, Box& box, Vector3 to, float duration) {
  return engine.To<Vector3>(
      &box, [&box] { return box.position; }, [&box](const Vector3& v) { box.position = v; }, to, duration);
}

// The last step is cut to the time left, and remainders up to 1e-6 s are dropped so that rounding
// adds no extra tiny update. The step must be positive or the loop does not end.
void Advance(TweenEngine& engine, float seconds, float step = 0.01f) {
  for (float left = seconds; left > 1e-6f; left -= step) engine.Update(std::min(step, left));
}

TEST(TweenEngineTest, ValuesOfEveryTypeFollowTheirCurveFromTheValueReadAtTheStart) {
  TweenEngine engine;
  Box box;
  box.value = 2.0f;
  box.position = {1.0f, 2.0f, 3.0f};
  Vector2 flat{4.0f, 4.0f};
  TweenValue(engine, box, 4.0f, 1.0f).SetEase(Ease::Linear).SetDelay(0.5f);
  TweenPosition(engine, box, {3.0f, 0.0f, 3.0f}, 2.0f).SetEase(Ease::InSine);
  engine.To<Color>(
      &box, [&box] { return box.color; }, [&box](const Color& c) { box.color = c; }, Color{1.0f, 0.5f, 0.0f, 0.0f},
      1.0f);
  engine.To<Vector2>(
      &flat, [&flat] { return flat; }, [&flat](const Vector2& v) { flat = v; }, Vector2{0.0f, 8.0f}, 1.0f);
  box.value = 3.0f;  // read when the delay ends, not at creation

  // One update puts the tweens in different states: the delay of the value has just run out, the
  // position is a quarter through its 2 s, and the colour and the flat vector are half way.
  engine.Update(0.5f);
  // A start value read at creation would have given 2 here.
  EXPECT_EQ(box.value, 3.0f);
  const float sineIn = Evaluate(Ease::InSine, 0.25f);
  EXPECT_FLOAT_EQ(box.position.x, 1.0f + 2.0f * sineIn);
  EXPECT_FLOAT_EQ(box.position.y, 2.0f - 2.0f * sineIn);
  EXPECT_FLOAT_EQ(box.position.z, 3.0f);
  const float outSine = Evaluate(DefaultEase, 0.5f);  // no curve named
  EXPECT_FLOAT_EQ(box.color.g, 0.5f * outSine);
  EXPECT_FLOAT_EQ(box.color.a, 1.0f - outSine);
  EXPECT_FLOAT_EQ(flat.x, 4.0f - 4.0f * outSine);
  EXPECT_FLOAT_EQ(flat.y, 4.0f + 4.0f * outSine);

  // A quarter second into the linear run from 3 to 4.
  engine.Update(0.25f);
  EXPECT_FLOAT_EQ(box.value, 3.25f);
  // 1.5 s in total is the 0.5 s delay plus the full second. The ends are compared exactly, so the
  // last write has to be the target itself and not an interpolated neighbour.
  engine.Update(0.75f);
  EXPECT_EQ(box.value, 4.0f);
  EXPECT_EQ(box.color, (Color{1.0f, 0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(flat, (Vector2{0.0f, 8.0f}));
  EXPECT_EQ(engine.Count(), 1u);  // the position runs on to 2 s
  engine.Update(0.5f);
  EXPECT_EQ(box.position, (Vector3{3.0f, 0.0f, 3.0f}));
  EXPECT_EQ(engine.Count(), 0u);
}

TEST(TweenEngineTest, ChainedTweensStartFromWhereTheEarlierOneEnded) {
  TweenEngine engine;
  Box box;
  TweenValue(engine, box, 1.1f, 0.2f);
  TweenValue(engine, box, 1.0f, 0.2f).SetDelay(0.2f).SetEase(Ease::Linear);
  // The first tween ends in the same update in which the second one's delay runs out, so the end
  // value must be written before the second reads its start.
  engine.Update(0.2f);
  EXPECT_FLOAT_EQ(box.value, 1.1f);
  engine.Update(0.1f);
  // Half way from 1.1 to 1.0. A start of 0 read at creation would give 0.5.
  EXPECT_FLOAT_EQ(box.value, 1.05f);
}

TEST(TweenEngineTest, LoopsRestartOrSwingBackAndAnEndlessYoyoNeverCompletes) {
  struct Case {
    std::int32_t loops;
    LoopType type;
    // Engine time in seconds; it may lie past the end, as 3.5 does for three rounds of 1 s.
    float at;
    float expected;
    bool running;
  };
  // The whole part of the time is the round and the fraction the place in it. Yoyo at 1.75 is 0.75
  // into a backward round, so 0.25; at 1000.5 the round is even and runs forward, so 0.5. Two yoyo
  // rounds end at 0, three at 1.
  const Case cases[] = {
      {3, LoopType::Restart, 1.25f, 0.25f, true}, {3, LoopType::Restart, 3.5f, 1.0f, false},
      {2, LoopType::Yoyo, 1.25f, 0.75f, true},    {2, LoopType::Yoyo, 2.5f, 0.0f, false},
      {3, LoopType::Yoyo, 3.0f, 1.0f, false},     {-1, LoopType::Yoyo, 0.25f, 0.25f, true},
      {-1, LoopType::Yoyo, 1.75f, 0.25f, true},   {-1, LoopType::Yoyo, 1000.5f, 0.5f, true},
      {-1, LoopType::Restart, 7.5f, 0.5f, true},
      // Each incremental round starts where the last ended.
      {3, LoopType::Incremental, 1.25f, 1.25f, true}, {3, LoopType::Incremental, 3.5f, 3.0f, false},
      {-1, LoopType::Incremental, 7.5f, 7.5f, true},
  };
  for (const Case& c : cases) {
    TweenEngine engine;
    Box box;
    bool completed = false;
    TweenValue(engine, box, 1.0f, 1.0f)
        .SetEase(Ease::Linear)
        .SetLoops(c.loops, c.type)
        .OnComplete([&completed] { completed = true; });
    // Quarter seconds are exact in binary, so even the 4002 updates to 1000.5 s add up without
    // drift.
    Advance(engine, c.at, 0.25f);
    EXPECT_NEAR(box.value, c.expected, 1e-4f) << c.loops << " loops at " << c.at;
    EXPECT_EQ(engine.Count(), c.running ? 1u : 0u) << c.loops << " loops at " << c.at;
    EXPECT_EQ(completed, !c.running);
  }
}

TEST(TweenEngineTest, AHandleFindsOnlyItsOwnTweenAndStopsItWhereItStandsOrAtItsEnd) {
  TweenEngine engine;
  Box box;
  Tween& first = TweenValue(engine, box, 1.0f, 1.0f).SetEase(Ease::Linear).SetLoops(2, LoopType::Incremental);
  // The serial is kept by value because the reference is of no use once the tween has stopped and
  // its storage may serve another.
  const std::uint64_t serial = first.Serial();
  EXPECT_EQ(engine.Find(&box, serial), &first);
  // Target and serial must both match.
  EXPECT_EQ(engine.Find(&engine, serial), nullptr);  // another target
  engine.Update(0.5f);
  bool completed = false;
  first.OnComplete([&completed] { completed = true; });
  engine.Stop(first, true);  // two incremental rounds end at twice the change
  EXPECT_FLOAT_EQ(box.value, 2.0f);
  EXPECT_TRUE(completed);
  EXPECT_EQ(engine.Find(&box, serial), nullptr);
  // The next tween may reuse the storage: the old serial still finds nothing.
  Tween& second = TweenValue(engine, box, 3.0f, 1.0f).SetEase(Ease::Linear);
  EXPECT_NE(second.Serial(), serial);
  EXPECT_EQ(engine.Find(&box, serial), nullptr);
  // Half way from 2, where the first tween was completed, to 3.
  engine.Update(0.5f);
  // Without completion the value stays where the last update left it.
  engine.Stop(second, false);
  EXPECT_FLOAT_EQ(box.value, 2.5f);
  EXPECT_EQ(engine.Count(), 0u);
}

TEST(TweenEngineTest, SequenceStepsFollowEachOtherAndCarryTheTimeLeftOver) {
  TweenEngine engine;
  Box box;
  std::vector<std::string> events;
  Tween& sequence = engine.Sequence(&box).OnComplete([&] { events.push_back("sequence"); });
  // Appending takes the step out of the engine's own list, so the sequence alone decides when it
  // runs.
  sequence.Append(TweenValue(engine, box, 0.9f, 0.1f).SetEase(Ease::Linear).OnComplete([&] { events.push_back("a"); }));
  sequence.Append(TweenValue(engine, box, 1.05f, 0.08f).SetEase(Ease::Linear).OnComplete([&] { events.push_back("b"); }));
  sequence.Append(TweenValue(engine, box, 1.0f, 0.05f).SetEase(Ease::Linear).OnComplete([&] { events.push_back("c"); }));
  EXPECT_EQ(engine.Count(), 1u);  // the steps are the sequence's

  engine.Update(0.05f);
  EXPECT_FLOAT_EQ(box.value, 0.45f);
  engine.Update(0.09f);  // a crosses its end at 0.1; b runs 0.04 of its 0.08 from 0.9
  // 0.9 + 0.15 * 0.5 = 0.975, which also needs step a to write its end value before b reads its
  // start.
  EXPECT_NEAR(box.value, 0.975f, 1e-5f);
  EXPECT_EQ(events, (std::vector<std::string>{"a"}));
  engine.Update(0.065f);  // b ends at 0.18; c runs 0.025 of its 0.05 from 1.05
  EXPECT_NEAR(box.value, 1.025f, 1e-5f);
  // The rest of c and the end of the sequence fall into one long update; the step still reports
  // before its sequence.
  engine.Update(1.0f);
  EXPECT_EQ(box.value, 1.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"a", "b", "c", "sequence"}));
  EXPECT_EQ(engine.Count(), 0u);
}

TEST(TweenEngineTest, ParallelGroupEndsWithItsLongestStepInsideASequence) {
  TweenEngine engine;
  Box box;
  Box other;
  Tween& group = engine.Parallel(&box);
  group.Join(TweenValue(engine, box, 1.0f, 0.2f).SetEase(Ease::Linear));
  group.Join(TweenPosition(engine, box, {1.0f, 0.0f, 0.0f}, 0.5f).SetEase(Ease::Linear));
  // The target of a sequence is independent of what its steps write: this one belongs to box, yet
  // its last step animates other.
  Tween& sequence = engine.Sequence(&box);
  sequence.Append(group);
  sequence.Append(TweenValue(engine, other, 2.0f, 1.0f).SetEase(Ease::Linear));

  // The shorter member has been done since 0.2 s, but the sequence waits for the longer one, which
  // is at 0.3 / 0.5 = 0.6.
  engine.Update(0.3f);
  EXPECT_EQ(box.value, 1.0f);
  EXPECT_FLOAT_EQ(box.position.x, 0.6f);
  EXPECT_EQ(other.value, 0.0f);
  engine.Update(0.4f);  // the group ends at 0.5; 0.2 s left for the last step
  EXPECT_EQ(box.position.x, 1.0f);
  // 0.7 s in total less the group's 0.5 s leaves 0.2 of the last step's 1 s, so 2 * 0.2 = 0.4.
  EXPECT_NEAR(other.value, 0.4f, 1e-5f);
}

TEST(TweenEngineTest, KillStopsWhereItStandsAndRunsOnlyTheStoppedCallbacks) {
  TweenEngine engine;
  Box box;
  Box other;
  std::vector<std::string> events;
  TweenValue(engine, box, 1.0f, 1.0f)
      .SetEase(Ease::Linear)
      .OnComplete([&] { events.push_back("value complete"); })
      .OnKill([&] { events.push_back("value stopped"); });
  Tween& sequence = engine.Sequence(&box).OnKill([&] { events.push_back("sequence stopped"); });
  sequence.Append(TweenPosition(engine, box, {1.0f, 1.0f, 1.0f}, 0.1f).OnKill([&] { events.push_back("done step"); }));
  sequence.Append(TweenPosition(engine, box, {0.0f, 0.0f, 0.0f}, 1.0f).OnKill([&] { events.push_back("open step"); }));
  TweenValue(engine, other, 1.0f, 1.0f).OnKill([&] { events.push_back("other stopped"); });

  engine.Update(0.5f);
  events.clear();  // the first step completed, which counts as its end
  const Vector3 held = box.position;
  // A sequence counts once, without its steps: the value tween and the sequence make 2.
  EXPECT_EQ(engine.Kill(&box), 2u);
  // Callbacks run in order of creation, an open step before its sequence. The finished step is not
  // reported again and nothing counts as completed.
  EXPECT_EQ(events, (std::vector<std::string>{"value stopped", "open step", "sequence stopped"}));
  EXPECT_FLOAT_EQ(box.value, 0.5f);
  engine.Update(1.0f);
  EXPECT_FLOAT_EQ(box.value, 0.5f);
  EXPECT_EQ(box.position, held);
  // The other target has had 1.5 s, more than its duration, untouched by the kill.
  EXPECT_EQ(other.value, 1.0f);
  EXPECT_EQ(engine.Kill(&box), 0u);
}

TEST(TweenEngineTest, CompletingRunsAtEndThenWhenStopped) {
  TweenEngine engine;
  Box box;
  std::vector<std::string> events;
  TweenValue(engine, box, 1.0f, 0.1f)
      .OnComplete([&] { events.push_back("end"); })
      .OnKill([&] { events.push_back("stopped"); });
  engine.Update(0.1f);
  EXPECT_EQ(events, (std::vector<std::string>{"end", "stopped"}));
  // A completed tween has left the engine, so a later kill finds nothing and repeats no callback.
  EXPECT_EQ(engine.Kill(&box), 0u);
  EXPECT_EQ(events.size(), 2u);
}

TEST(TweenEngineTest, PauseByTargetHoldsOnlyThatTargetUntilToggledOrResumed) {
  TweenEngine engine;
  Box box;
  Box other;
  TweenValue(engine, box, 1.0f, 1.0f).SetEase(Ease::Linear);
  TweenValue(engine, box, 1.0f, 1.0f).SetDelay(0.5f);
  TweenValue(engine, other, 1.0f, 1.0f).SetEase(Ease::Linear);
  engine.Update(0.25f);
  // The tween still waiting out its delay is paused and counted as well.
  EXPECT_EQ(engine.TogglePause(&box), 2u);
  EXPECT_EQ(engine.PlayingCount(), 1u);
  // Paused tweens stay in the engine; only PlayingCount leaves them out.
  EXPECT_EQ(engine.Count(), 3u);
  engine.Update(0.25f);
  EXPECT_FLOAT_EQ(box.value, 0.25f);
  EXPECT_FLOAT_EQ(other.value, 0.5f);
  EXPECT_EQ(engine.TogglePause(&box), 2u);
  // The pause held the delay too: it runs out only now, and the second tween starts from the 0.5
  // just written.
  engine.Update(0.25f);
  EXPECT_FLOAT_EQ(box.value, 0.5f);
  engine.TogglePause(&box);
  engine.TogglePause(&other);
  EXPECT_EQ(engine.PlayingCount(), 0u);
  // Returns how many tweens it set going again, here those of both targets.
  EXPECT_EQ(engine.ResumeAll(), 3u);
  EXPECT_EQ(engine.PlayingCount(), 3u);
  EXPECT_EQ(engine.TogglePause(&engine), 0u);  // no tween of that target
}

TEST(TweenEngineTest, CallbacksMayKillTheirOwnTargetAndCreateTweens) {
  TweenEngine engine;
  Box box;
  Box next;
  int stopped = 0;
  // The first tween ends and stops everything else on its target, itself included.
  TweenValue(engine, box, 1.0f, 0.1f).OnComplete([&] {
    EXPECT_EQ(engine.Kill(&box), 1u);  // the longer one; the completing one has already ended
    TweenValue(engine, next, 1.0f, 0.1f).SetEase(Ease::Linear);
  });
  TweenPosition(engine, box, {5.0f, 0.0f, 0.0f}, 1.0f).OnKill([&] { ++stopped; });
  engine.Update(0.1f);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(next.value, 0.0f);  // created during the update: starts on the next one
  EXPECT_EQ(engine.Count(), 1u);
  engine.Update(0.05f);
  EXPECT_FLOAT_EQ(next.value, 0.5f);

  // A step's callback stops the sequence that is running it.
  Tween& sequence = engine.Sequence(&box).OnKill([&] { ++stopped; });
  // The kill comes from inside the sequence's own update, with 0.4 s still left over for the next
  // step.
  sequence.Append(TweenValue(engine, box, 2.0f, 0.1f).OnComplete([&] { engine.Kill(&box); }));
  sequence.Append(TweenValue(engine, box, 9.0f, 0.1f).OnKill([&] { ++stopped; }));
  engine.Update(0.5f);
  // One from the first part, plus the unstarted second step and the sequence.
  EXPECT_EQ(stopped, 3);
  // The time left over must not reach the second step once the sequence is stopped.
  EXPECT_EQ(box.value, 2.0f);

  // A stopped callback that stops another target, whose own callback creates a tween.
  Box third;
  TweenValue(engine, box, 1.0f, 1.0f).OnKill([&] { engine.Kill(&third); });
  TweenValue(engine, third, 1.0f, 1.0f).OnKill([&] { TweenValue(engine, third, -1.0f, 0.1f); });
  // Stopping box's tween runs a callback that stops third's, whose callback creates a tween, all
  // inside this call. The new tween must survive, and third's old one must not be stopped twice,
  // or two would be left.
  engine.KillAll();
  EXPECT_EQ(engine.Count(), 1u);  // the tween the callback made
  engine.Update(0.1f);
  EXPECT_EQ(third.value, -1.0f);
}

TEST(TweenEngineTest, UpdateFromACallbackIsIgnored) {
  TweenEngine engine;
  Box box;
  Box other;
  // The nested call asks for 0.5 s; had it been carried out, the other tween would be well past
  // 0.1.
  TweenValue(engine, box, 1.0f, 0.1f).OnComplete([&] { engine.Update(0.5f); });
  TweenValue(engine, other, 1.0f, 1.0f).SetEase(Ease::Linear);
  engine.Update(0.1f);
  EXPECT_FLOAT_EQ(other.value, 0.1f);
}

TEST(TweenEngineTest, TenThousandTweensOnOneTarget) {
  TweenEngine engine;
  Box box;
  std::vector<float> values(10000, 0.0f);
  int stopped = 0;
  // The lambdas take the index by value and the vector by reference, so the vector must not change
  // while the tweens run.
  for (std::size_t i = 0; i < values.size(); ++i) {
    engine
        .To<float>(
            &box, [&values, i] { return values[i]; }, [&values, i](const float& v) { values[i] = v; },
            static_cast<float>(i), 1.0f)
        .SetEase(Ease::Linear)
        .OnKill([&stopped] { ++stopped; });
  }
  engine.Update(0.5f);
  EXPECT_EQ(engine.Count(), 10000u);
  // Half way to 9999.
  EXPECT_FLOAT_EQ(values[9999], 4999.5f);
  EXPECT_EQ(engine.Kill(&box), 10000u);
  EXPECT_EQ(stopped, 10000);
  EXPECT_EQ(engine.Count(), 0u);
  engine.Update(1.0f);
  EXPECT_FLOAT_EQ(values[9999], 4999.5f);
}

TEST(TweenEngineTest, SteadyUpdatesAndReusedTweensAllocateNothing) {
  TweenEngine engine;
  std::vector<Box> boxes(200);
  // Endless loops keep these tweens in the engine for the whole measurement. Their lambdas refer
  // to elements of the vector, which must not grow.
  for (Box& box : boxes) TweenValue(engine, box, 1.0f, 1.0f).SetLoops(-1, LoopType::Yoyo);
  for (int i = 0; i < 10; ++i) TweenValue(engine, boxes[0], 1.0f, 0.01f);
  engine.Update(0.02f);  // the short ones end and go back to the pool
  std::int64_t allocations;
  {
    Testing::AllocationCount::Scope scope;
    // 100 frames of 0.016 s are 1.6 s, so each yoyo also turns round once while allocations are
    // counted.
    for (int frame = 0; frame < 100; ++frame) engine.Update(0.016f);
    // Read inside the block, before the assertions below do any work of their own.
    allocations = scope.Count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(engine.Count(), 200u);
}

TEST(TweenEngineTest, ShakeStaysWithinItsStrengthFadesAndReturnsHome) {
  const auto shake = [](std::uint32_t seed, std::vector<Vector3>& path, bool fadeOut) {
    // Each run has a fresh engine, so its path depends on the seed and the arguments and not on
    // earlier shakes.
    TweenEngine engine(seed);
    Box box;
    box.position = {10.0f, 20.0f, 7.0f};
    engine.Shake(
        &box, [&box] { return box.position; }, [&box](const Vector3& p) { box.position = p; }, 0.5f, 5.0f, 50.0f,
        90.0f, fadeOut);
    // 51 steps make 0.51 s, one step more than the shake lasts, so rounding cannot leave it
    // unfinished.
    for (int i = 0; i < 51; ++i) {
      engine.Update(0.01f);
      path.push_back(box.position);
    }
    EXPECT_EQ(engine.Count(), 0u);
  };
  std::vector<Vector3> a, b, c, flat;
  shake(1, a, true);
  shake(1, b, true);
  shake(2, c, true);
  shake(1, flat, false);
  EXPECT_EQ(a, b);  // the same seed shakes the same way
  EXPECT_NE(a, c);
  // The end is the exact start position, not merely one close to it.
  EXPECT_EQ(a.back(), (Vector3{10.0f, 20.0f, 7.0f}));
  float early = 0.0f, late = 0.0f, steady = 0.0f;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const float dx = a[i].x - 10.0f, dy = a[i].y - 20.0f;
    const float reach = std::sqrt(dx * dx + dy * dy);
    EXPECT_LE(reach, 5.0f + 1e-4f) << i;
    EXPECT_EQ(a[i].z, 7.0f);
    (i < 10 ? early : (i >= 40 ? late : steady)) += reach;
  }
  // The first ten samples against the last eleven.
  EXPECT_GT(early, 2.0f * late);  // the fade-out
  float flatLate = 0.0f;
  // Sample i is taken at (i + 1) * 0.01 s, so index 49 is the end at 0.5 s, where even the unfaded
  // shake is back home; the loop stops before it.
  for (std::size_t i = 40; i < 49; ++i) flatLate += std::hypot(flat[i].x - 10.0f, flat[i].y - 20.0f);
  EXPECT_GT(flatLate, 2.0f * late);
}

TEST(TweenEngineTest, BadNumbersNeverBreakTheEngine) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  TweenEngine engine;
  Box box;
  TweenValue(engine, box, 1.0f, 1.0f).SetEase(Ease::Linear);
  // Each of these steps must leave the tween at its start. An infinite step taken as time would
  // finish it and write 1.
  for (const float dt : {nan, -1.0f, -inf, inf}) {
    engine.Update(dt);
    EXPECT_EQ(box.value, 0.0f) << dt;
  }
  Box odd;
  TweenValue(engine, odd, 3.0f, nan).SetDelay(nan);  // completes on the first update
  // A step of zero still counts as an update: it starts and completes a tween that has no usable
  // delay or duration.
  engine.Update(0.0f);
  EXPECT_EQ(odd.value, 3.0f);

  // A shake asking for an absurd number of moves is capped, not looped through.
  engine.Shake(
      &box, [&box] { return box.position; }, [&box](const Vector3& p) { box.position = p; }, 0.5f, 1.0f, 1e30f);
  engine.Update(0.25f);
  // The box rests at the origin, so the length of the position is the distance shaken.
  EXPECT_LE(std::hypot(box.position.x, box.position.y), 1.0f + 1e-4f);

  Tween& plain = TweenValue(engine, box, 1.0f, 1.0f);
  Tween& sequence = engine.Sequence(&box);
  // A plain value tween cannot hold steps.
  EXPECT_THROW(plain.Append(TweenValue(engine, box, 1.0f, 1.0f)), std::logic_error);
  // A sequence that contained itself would never come to an end of its steps.
  EXPECT_THROW(sequence.Append(sequence), std::logic_error);
  // This append is valid and must come first: it makes plain a step, which is what the next line
  // relies on.
  sequence.Append(plain);
  EXPECT_THROW(engine.Parallel(&box).Append(plain), std::logic_error);  // already a step
  TweenEngine otherEngine;
  // A step has to come from the same engine as its sequence.
  EXPECT_THROW(sequence.Append(TweenValue(otherEngine, box, 1.0f, 1.0f)), std::logic_error);
}

}  // namespace
}  // namespace VORN::Animation::Tweening
