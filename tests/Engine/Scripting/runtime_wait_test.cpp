// Waiting scripts resume from one-shot trigger timers; the engine that runs nothing turns every
// registration down.
#include <gtest/gtest.h>

#include "Engine/Scripting/Runtime/NoOpScriptingEngine.h"
#include "RuntimeTesting.h"

namespace {
using namespace VORN::Engine::Scripting;
using namespace VORN::Engine::Scripting::Testing;
using Api = ScriptingSystem::ScriptingApi;

// Runs a real ScriptingSystem against a fake script engine and fake timers, so a test decides when
// time passes. A script started with RunTrigger may ask for a wait, and Tick then drives the
// timers that resume it.
struct WaitFixture : ::testing::Test {
  WaitFixture() : timers(entities) {
    ScriptingSystem::World world;
    world.EntityManager = &entities;
    world.Timers = &timers;
    runtime = std::make_unique<ScriptingSystem>(world, &provider);
    // The runtime and the timers point at each other. The world needs the timers' address first,
    // so the pointer back can only be filled in once the runtime exists.
    timers.Runtime = runtime.get();
  }
  // 16 ticks per second at time scale 2: each tick is 1/16 s of game time and 1/32 s of wall
  // clock time.
  void Tick() {
    // The count goes up before the timers run, so a script resumed inside this call records the
    // current tick, starting from 1.
    ++tick;
    timers.Tick(FP::FromFloat(1.0f / 16), FP::FromFloat(1.0f / 32));
  }

  // Member order matters: timers is constructed from entities, and runtime is destroyed before the
  // objects its world and provider pointers refer to.
  VORN::Platform::Ecs::EntityManager entities;
  FakeEngineProvider provider;
  FakeTimers timers;
  std::unique_ptr<ScriptingSystem> runtime;
  int tick = 0;
};

TEST_F(WaitFixture, WaitsResumeInTheFirstTickWhoseStepsReachTheWait) {
  struct Case {
    float seconds;
    bool realTime;
    int resumesAfterTicks;
  };
  // Game waits count steps of 0.0625 s and real waits steps of 0.03125 s. So 0.07 game seconds
  // needs two ticks (0.0625 is short, 0.125 reaches it), and 0.5 real seconds needs 16. Zero and
  // negative waits still resume on the next tick, not inside RunTrigger.
  const Case cases[] = {{1, false, 16}, {1, true, 32}, {0, false, 1}, {-3, false, 1}, {0.05f, false, 1}, {0.0625f, false, 1},
                        {0.07f, false, 2}, {0.5f, true, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + (c.realTime ? " real" : " game"));
    int resumedAt = -1;
    const ScriptHandle script = provider.Engine.Function([&](auto, int step) {
      if (step == 0) return FakeEngine::Wait{true, c.seconds, c.realTime};
      resumedAt = tick;
      return FakeEngine::Wait{};
    });
    const int before = runtime->RegisteredEntities();
    // The tick count carries over between cases, so each result is measured from its own start:
    // the second case starts at 16 and resumes at 48.
    const int start = tick;
    runtime->RunTrigger(ValidatedCallback{script});
    EXPECT_EQ(runtime->RegisteredEntities(), before + 1);
    // The limit of 40 exceeds the longest expected wait, 32 ticks. A script that never resumes
    // leaves resumedAt at -1 and fails the check instead of looping forever.
    for (int i = 0; i < 40 && resumedAt < 0; ++i) Tick();
    EXPECT_EQ(resumedAt - start, c.resumesAfterTicks);
    // The timer's registration and the continuation are gone with the timer's last life.
    EXPECT_EQ(runtime->RegisteredEntities(), before);
  }
}

TEST_F(WaitFixture, AScriptThatWaitsAgainMovesFromTimerToTimer) {
  std::vector<int> resumed;
  const ScriptHandle script = provider.Engine.Function([&](auto, int step) {
    resumed.push_back(tick);
    return step < 3 ? FakeEngine::Wait{true, 0.125f, false} : FakeEngine::Wait{};
  });
  runtime->RunTrigger(ValidatedCallback{script});
  for (int i = 0; i < 10; ++i) Tick();
  // Step 0 runs inside RunTrigger at tick 0. Each wait of 0.125 s then takes two ticks, and step 3
  // asks for no more, so four runs need only three timers.
  EXPECT_EQ(resumed, (std::vector<int>{0, 2, 4, 6}));
  EXPECT_EQ(timers.Created(), 3u);
  EXPECT_EQ(runtime->RegisteredEntities(), 0);
  // Every continuation handle was released once its timer was done.
  EXPECT_EQ(provider.Engine.Disposed.size(), 3u);
}

TEST_F(WaitFixture, TimerTriggersRunEachLifeAndADoneTimerDropsItsRegistrations) {
  std::vector<int> ran;
  const ScriptHandle script = provider.Engine.Function([&](auto, int) {
    ran.push_back(tick);
    return FakeEngine::Wait{};
  });
  // Every 2 s for three lives, the way the periodic timer registration makes it.
  const Entity timer = timers.CreateTriggerTimer(FP(2), false, 3, false);
  runtime->TimerEvents().RegisterTrigger(timer, ValidatedCallback{script}, {});
  // 128 ticks are 8 s of game time. The three lives end at ticks 32, 64 and 96, so a wrongly
  // granted fourth life would show up at tick 128.
  for (int i = 0; i < 16 * 8; ++i) Tick();
  EXPECT_EQ(ran, (std::vector<int>{32, 64, 96}));
  EXPECT_TRUE(provider.Engine.WasDisposed(script));
  EXPECT_EQ(runtime->RegisteredEntities(), 0);
}

TEST_F(WaitFixture, ASimpleTriggerIsCalledDirectlyWhereverItIsRegistered) {
  const ScriptHandle script = provider.Engine.Function();
  const ValidatedCallback callback{script};
  runtime->AddSimpleTrigger(callback);
  // RunTrigger gets the callback without any event registration, so the direct call checked below
  // depends only on the earlier AddSimpleTrigger.
  runtime->RunTrigger(callback);
  runtime->RunTrigger(callback, ScriptArgument(true));
  ASSERT_EQ(provider.Engine.Calls.size(), 2u);
  EXPECT_TRUE(provider.Engine.Calls[0].Direct);
  EXPECT_EQ(provider.Engine.Calls[1].Arguments, "true");
}

TEST(NoOpRuntimeTest, TurnsEveryRegistrationDown) {
  NoOpScriptintEngineProvider provider;
  VORN::Platform::Ecs::EntityManager entities;
  ScriptingSystem::World world;
  world.EntityManager = &entities;
  ScriptingSystem runtime(world, &provider);
  runtime.Initialize();
  // A function handle is among the candidates, so the refusal cannot depend on the value merely
  // having the wrong kind.
  const ScriptObject candidates[] = {ScriptHandle{ScriptHandleKind::Function, 1}, ScriptHandle{ScriptHandleKind::Table, 2},
                                     std::string("f"), 1.0, true, std::monostate{}};
  for (const ScriptObject& candidate : candidates) {
    // The message is checked as well as the type, which EXPECT_THROW alone cannot do. ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
      runtime.UnitDiedEvents().RegisterTrigger(Api::UnitAny.UnsafeEntity, candidate, {});
      ADD_FAILURE() << "registered " << ScriptObjectText(candidate);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Trigger callback is not a lua function.");
    }
    EXPECT_THROW(runtime.TriggerCallbacks().RegisterOnce(candidate), std::runtime_error);
    EXPECT_THROW(runtime.EffectEvents().RegisterTrigger(3, candidate), std::runtime_error);
    EXPECT_THROW(runtime.AddUiCallback(candidate), std::runtime_error);
  }
  // A refused registration must leave nothing behind, so the counts are still zero after all the
  // candidates have been tried.
  EXPECT_EQ(runtime.UnitDiedEvents().AnyUnitCount(), 0);
  EXPECT_EQ(runtime.TriggerCallbacks().ItemCount(), 0);
  EXPECT_EQ(runtime.GetLuaMemorySize(), -1);
  EXPECT_EQ(runtime.DumpTriggerProfiling(), "");
  // Events with nothing registered run nothing.
  runtime.OnUnitDied(Entity{1, 1}, Entity{});
  runtime.OnTimer(Entity{1, 1}, true);
  EXPECT_FALSE(runtime.OnBackButton());
}

}  // namespace
