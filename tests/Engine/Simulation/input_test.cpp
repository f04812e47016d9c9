/*
 * Checks the path of player input and the clock that paces it. Enqueue calls are recorded through
 * the input proxy into a frame; a later tick takes that frame, turns its inputs into actions or
 * script calls, and sets the interval to the tick after it. Some tests read the fixture's local
 * proxy back as a replay record, others swap in a gated proxy or pass in frames built by hand. An
 * input queued before a Step acts in that Step, so the order of the two decides which tick is
 * tested. The local proxy and the arithmetic of the unit components are also tested directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Components/LazyExtensions.h"
#include "platform/log/Log.h"
#include "tests/Engine/Simulation/SimulationTesting.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Simulation {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Testing::SimulationFixture;
using TSM = InputSystem::TimeScaleManager;

TEST(InputClock, StepValuesAndTime) {
  SimulationFixture f;
  // FP keeps 32 fraction bits, so 268435456 / 2^32 is 0.0625 seconds, or 16 ticks a second.
  EXPECT_EQ(InputSystem::TargetFrameTime().RawValue(), 268435456);
  for (int i = 0; i < 7; ++i) f.Step();
  EXPECT_EQ(f.Input.FrameCount(), 7);
  EXPECT_EQ(f.Input.GameTime(), FP(7) * FP::FromRaw(268435456));
  // Seven ticks last 437.5 ms and 437 is expected: the total is cut to whole milliseconds, where
  // adding up seven cut ticks of 62 would give 434.
  EXPECT_EQ(f.Input.GetTimeInMilliseconds(), 7 * 62 + 3);
  EXPECT_FLOAT_EQ(f.Host.Interval(), 0.0625f);

  // At 32 ticks the step is exactly 2^32 / 32. At 30 the quotient is about 143165576.5, and the
  // expected 143165584 is the nearest value a 32-bit float can hold at that size, so exact
  // fixed-point division would not match it.
  for (auto [rate, raw] : {std::pair{32, 134217728LL}, std::pair{30, 143165584LL}}) {
    Testing::GatedProxy proxy;
    proxy.Rate = rate;
    f.Input.SetInputProxy(&proxy);
    EXPECT_EQ(InputSystem::TargetFrameTime().RawValue(), raw) << rate;
  }
  // TargetFrameTime is static, so a rate taken from a proxy reaches beyond this one fixture; the
  // fixture's own proxy goes back in at the end.
  f.Input.SetInputProxy(&f.Proxy);
}

TEST(InputClock, TimeScaleTable) {
  struct Case {
    const char* name;
    std::function<void(TSM&)> set;
    // How much faster ticks follow each other. Fast forward and debug steps multiply: 2 x 1.5^3 is
    // 6.75, while 2 x 1.5^6, about 22.8, is held at 8. A set frequency is held between 0.25 and 4
    // and leaves fast forward out, so 10 gives 4.
    float scale;
    // How much simulated time a tick covers. It takes up what the scale cannot: a simulation scale
    // of 8 becomes 4 x 2, and 0.125 becomes 0.25 x 0.5. A negative factor ends as 0.
    float speed;
  };
  // Pauses are counted, so two pauses need two resumes, and a resume at zero is not saved up
  // against the next pause. An override wins over fast forward, frequency and debug speed, but not
  // over a pause.
  const Case cases[] = {
      {"plain", [](TSM&) {}, 1.0f, 1.0f},
      {"fast forward", [](TSM& m) { m.SetFastForward(true); }, 2.0f, 1.0f},
      {"fast forward and debug 1.5^3", [](TSM& m) { m.SetFastForward(true); for (int i = 0; i < 3; ++i) m.DebugSpeedUp(); }, 6.75f, 1.0f},
      {"debug 1.5^6 clamps", [](TSM& m) { m.SetFastForward(true); for (int i = 0; i < 6; ++i) m.DebugSpeedUp(); }, 8.0f, 1.0f},
      {"frequency 10", [](TSM& m) { m.SetUpdateFrequency(10); m.SetFastForward(true); }, 4.0f, 1.0f},
      {"frequency 0.1", [](TSM& m) { m.SetUpdateFrequency(0.1f); }, 0.25f, 1.0f},
      {"frequency cleared", [](TSM& m) { m.SetUpdateFrequency(3); m.SetFastForward(true); m.ClearUpdateFrequency(); }, 2.0f, 1.0f},
      {"simulation scale 8", [](TSM& m) { m.SetSimulationTimeScale(8); }, 4.0f, 2.0f},
      {"simulation scale 0.125", [](TSM& m) { m.SetSimulationTimeScale(0.125f); }, 0.25f, 0.5f},
      {"negative speed factor", [](TSM& m) { m.SetSpeedFactor(-3); }, 1.0f, 0.0f},
      {"override 3", [](TSM& m) { m.OverrideUpdateFrequency(3); m.SetFastForward(true); m.SetUpdateFrequency(0.5f); m.DebugSpeedUp(); }, 3.0f, 1.0f},
      {"override and pause", [](TSM& m) { m.OverrideUpdateFrequency(3); m.SetSystemPause(true); }, 0.0f, 1.0f},
      {"pause twice resume once", [](TSM& m) { m.SetSystemPause(true); m.SetSystemPause(true); m.SetSystemPause(false); }, 0.0f, 1.0f},
      {"extra resume does not arm the next pause", [](TSM& m) { m.SetSystemPause(false); m.SetSystemPause(true); }, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSM manager;
    c.set(manager);
    manager.Update();
    EXPECT_FLOAT_EQ(manager.TimeScale(), c.scale);
    EXPECT_FLOAT_EQ(manager.SpeedFactor, c.speed);
    EXPECT_GE(manager.SystemPauseCount(), 0);
  }
}

TEST(InputClock, PauseBetweenTicksLetsOneMoreTickRunAndSpeedChangesApplyNextTick) {
  SimulationFixture f;
  f.Step();
  // The pause is noticed by the Update of the next tick, which has already been let through. That
  // tick still counts, from 1 to 2, and the steps after it do not.
  f.Input.SystemPause();
  f.Step();
  EXPECT_EQ(f.Input.FrameCount(), 2);
  f.Step();
  f.Step();
  EXPECT_EQ(f.Input.FrameCount(), 2);
  f.Input.SystemResume();
  f.Step();  // the paused clock's Update sees the resume
  f.Step();
  EXPECT_EQ(f.Input.FrameCount(), 3);

  const FP before = f.Input.ScaledGameTime();
  // With a factor of 0 the tick still runs, but scaled time stands still.
  f.Input.SetSpeedFactor(0);
  f.Step();
  EXPECT_EQ(f.Input.ScaledGameTime(), before);
  // This replaces the factor 0 set above: 8 splits into ticks four times as close and two steps of
  // simulated time in each.
  f.Input.SetSimulationTimeScale(8);
  f.Step();
  EXPECT_EQ(f.Input.ScaledDeltaTime(), InputSystem::TargetFrameTime() * FP(2));
  EXPECT_FLOAT_EQ(f.Host.Interval(), 0.0625f / 4.0f);
}

TEST(InputClock, DebugStepRunsExactlyOneTick) {
  SimulationFixture f;
  f.Input.DebugPause();
  f.Step();  // this tick's Update pauses
  // Read after the step, since the tick that notices the pause is itself counted.
  const int paused = f.Input.FrameCount();
  f.Step();
  f.Step();
  EXPECT_EQ(f.Input.FrameCount(), paused);
  f.Input.DebugStep();
  // Four steps leave room for extra ticks, so the test would catch a debug step that failed to
  // pause again.
  for (int i = 0; i < 4; ++i) f.Step();
  EXPECT_EQ(f.Input.FrameCount(), paused + 1);
}

// The real-time timers' step follows only what every replay and peer sets alike: fast-forward
// and the scripts' frequency or time scale. The developer speed and pause, the host's override
// and the catch-up multiplier change the interval of the next tick, never that step.
TEST(InputClock, RealTimeStepFollowsOnlyTheRecordedTimeScale) {
  struct Case {
    const char* name;
    std::function<void(InputSystem&, Testing::GatedProxy&)> set;
    // The interval to the next tick, in which every source of speed takes part.
    float next;
    // The step of the real-time timers, which must come out the same on every peer.
    float real;
  };
  const float tick = 0.0625f;
  // Where the two columns differ, the source is a local one: two debug steps shorten the next
  // interval to tick / 2.25 and leave the real step at a whole tick. In the pause rows the next
  // interval falls back to a whole tick, while the real step keeps the half that fast forward gave
  // it.
  const Case cases[] = {
      {"plain", [](InputSystem&, Testing::GatedProxy&) {}, tick, tick},
      {"fast forward", [](InputSystem& in, Testing::GatedProxy&) { in.TimeScales().SetFastForward(true); }, tick / 2, tick / 2},
      {"debug speed 1.5^2", [](InputSystem& in, Testing::GatedProxy&) { in.DebugSpeedUp(); in.DebugSpeedUp(); }, tick / 2.25f, tick},
      {"fast forward and debug speed 1.5",
       [](InputSystem& in, Testing::GatedProxy&) { in.TimeScales().SetFastForward(true); in.DebugSpeedUp(); }, tick / 3, tick / 2},
      {"debug slow down", [](InputSystem& in, Testing::GatedProxy&) { in.DebugSpeedDown(); }, tick * 1.5f, tick},
      {"override 3", [](InputSystem& in, Testing::GatedProxy&) { in.OverrideUpdateFrequency(3); }, tick / 3, tick},
      {"script frequency 0.5", [](InputSystem& in, Testing::GatedProxy&) { in.SetUpdateFrequency(0.5f); }, tick * 2, tick * 2},
      {"script time scale 8", [](InputSystem& in, Testing::GatedProxy&) { in.SetSimulationTimeScale(8); }, tick / 4, tick / 4},
      {"catch-up multiplier 4", [](InputSystem&, Testing::GatedProxy& p) { p.Multiplier = 4; }, tick / 4, tick},
      {"fast forward, paused on this tick",
       [](InputSystem& in, Testing::GatedProxy&) { in.TimeScales().SetFastForward(true); in.DebugPause(); }, tick, tick / 2},
      {"fast forward, system pause on this tick",
       [](InputSystem& in, Testing::GatedProxy&) { in.TimeScales().SetFastForward(true); in.SystemPause(); }, tick, tick / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulationFixture f;
    Testing::GatedProxy proxy;
    proxy.Open = true;
    f.Input.SetInputProxy(&proxy);
    EXPECT_EQ(f.Input.RealTimeStep(), 0.0f);
    c.set(f.Input, proxy);
    const int before = f.Input.FrameCount();
    f.Step();
    // Without a tick the values below would be left over from before the case was set, so the case
    // stops here.
    ASSERT_EQ(f.Input.FrameCount(), before + 1);
    EXPECT_FLOAT_EQ(f.Input.NextDeltaTime(), c.next);
    EXPECT_FLOAT_EQ(f.Input.RealTimeStep(), c.real);
    // The proxy is declared after the fixture and so is destroyed before it; Input must not still
    // point to it while the fixture is torn down.
    f.Input.SetInputProxy(&f.Proxy);
  }
}

// A developer text command changes what the scripts do; no peer of a multiplayer game knows that
// every other peer runs a developer game, so there every peer drops them, the sender too.
TEST(InputPath, TextCommandsActOnlyInAGameOfOnePlayer) {
  for (const bool multiplayer : {false, true}) {
    SCOPED_TRACE(multiplayer ? "multiplayer" : "one player");
    HostServices services;
    services.SharedData = std::make_shared<SharedData>();
    // The flag is set before the fixture is built, because the services are handed over in its
    // constructor.
    services.SharedData->IsMultiplayer = multiplayer;
    SimulationFixture f(services);
    f.Actions.SetScriptingSystem(&f.Scripts);
    f.Step();
    f.Input.EnqueueTextCommand("gold", 1);
    // Cleared after queueing, so that just the calls made by the coming ticks are searched.
    f.Scripts.Calls.clear();
    f.Step();
    // The command is due in the step before; this one would also expose a command that arrived a
    // tick late in multiplayer.
    f.Step();
    const bool ran = std::find(f.Scripts.Calls.begin(), f.Scripts.Calls.end(), "OnTextCommand gold 1") != f.Scripts.Calls.end();
    EXPECT_EQ(ran, !multiplayer);
  }
}

// Every input kind: recorded, filed by the local proxy, replayed in the next tick, arriving as
// its action with ids turned back into entities and floats into FP.
TEST(InputPath, EveryKindArrivesAsItsAction) {
  SimulationFixture f;
  f.Actions.SetScriptingSystem(&f.Scripts);
  const auto mine = f.MakeUnit(10, 1);
  const auto theirs = f.MakeUnit(11, -1);
  std::vector<Action> seen;
  // Seven types give eight actions, because the ability start is sent twice, once at a unit and
  // once at a location.
  for (ActionType type : {ActionType::SelectUnit, ActionType::DeselectUnit, ActionType::StartAbilityCommand,
                          ActionType::MoveToLocationCommand, ActionType::ActivateAbility, ActionType::DeactivateAbility,
                          ActionType::StartWaves}) {
    f.Actions.SetHandler(type, [&](ActionSystem&, const Action& a) { seen.push_back(a); });
  }
  f.Step();  // tick 1: the guards open
  // These values are exact in binary, so they can be compared for equality after the way through
  // float and FP.
  const FVector where(FP(1.5f), FP(0), FP(-2.25f));
  f.Input.EnqueueSelectUnitAction(theirs);
  f.Input.EnqueueDeselectUnitAction(mine);
  f.Input.EnqueueStartAbilityCmd(5, mine, theirs);
  f.Input.EnqueueStartAbilityCmd(6, mine, where);
  f.Input.EnqueueCommandMoveToLocationAction(mine, where);
  f.Input.EnqueueActivateAbilityEvent(mine, 7);
  f.Input.EnqueueDeactivateAbilityEvent(mine, 7);
  f.Input.EnqueueMouseButtonDownEvent(0, theirs, where, 1);
  f.Input.EnqueueMouseButtonUpEvent(1, Entity::Null(), where, 1);
  f.Input.EnqueueRunTriggerCallback(3, 42);
  f.Input.EnqueueJoystickButtonDownEvent(2, 1);
  f.Input.EnqueueJoystickButtonUpEvent(2, 1);
  f.Input.EnqueueJoystickEvent(1, 0.5f, -0.25f, 1);
  f.Input.EnqueueJoystickEvent(1, 0.75f, 0.75f, 1);  // dropped: one move per tick
  f.Input.EnqueueJoystickReleaseEvent(1, 1);
  f.Input.EnqueueTextCommand("gold", 1);
  f.Input.EnqueueStartWaves();
  f.Input.EnqueueStartWaves();  // dropped
  f.Input.EnqueueUiAction(8);
  f.Input.EnqueueUiAction(8);  // dropped: the same id
  f.Input.EnqueueUiAction(9);
  f.Input.EnqueueSwipeTouchDownEvent(FP(2), FP(3), 1);
  f.Input.EnqueueSwipeTouchUpEvent(FP(4), FP(5), 1);
  f.Input.EnqueueTouchUpEvent(mine, where, 1);
  f.Input.EnqueueKeyMappedEvent({{"A", false}, {"B", true}}, 1);
  f.Input.EnqueueTouchDownEvent(mine, where, 1);
  f.Input.EnqueueJoystickTapEvent(1, 1);
  f.Input.EnqueueJoystickSwipeEvent(1, 1.0f, 0.0f, 1);
  f.Input.EnqueueJoystickEvent(1, 0.1f, 0.1f, 1);  // dropped after a swipe
  f.Scripts.Calls.clear();
  f.Step();

  // Actions arrive in the order they were queued. Script calls go to a separate list, so the order
  // between the two lists is not checked here.
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[0].Type, ActionType::SelectUnit);
  EXPECT_EQ(seen[0].Target.Entity, theirs);
  EXPECT_EQ(seen[1].Target.Entity, mine);
  EXPECT_EQ(seen[2].Entity, mine);
  EXPECT_EQ(seen[2].Target.Entity, theirs);
  EXPECT_EQ(seen[2].AbilityId, 5);
  EXPECT_TRUE(seen[2].FromInput);
  EXPECT_EQ(seen[3].Target.Type, TargetType::Location);
  EXPECT_EQ(seen[3].Target.Location, where);
  EXPECT_EQ(seen[4].Type, ActionType::MoveToLocationCommand);
  EXPECT_EQ(seen[4].Target.Location, where);
  EXPECT_EQ(seen[5].Type, ActionType::ActivateAbility);
  EXPECT_EQ(seen[6].Type, ActionType::DeactivateAbility);
  EXPECT_EQ(seen[7].Type, ActionType::StartWaves);
  const std::string theirsIndex = std::to_string(theirs.Index);
  const std::string mineIndex = std::to_string(mine.Index);
  // After the button number comes 0 for down and 1 for up, and a null entity is passed on as index
  // 0. The inputs marked as dropped above must not show up here.
  EXPECT_EQ(f.Scripts.Calls, (std::vector<std::string>{
                                 "OnMouseButton 0 0 " + theirsIndex + " 1.5 0 -2.25 1",
                                 "OnMouseButton 1 1 0 1.5 0 -2.25 1",
                                 "RunTriggerCallback 3 int_value: 42",
                                 "OnJoystickButton 2 0 1",
                                 "OnJoystickButton 2 1 1",
                                 "OnJoystick 1 0.5 -0.25 1",
                                 "OnJoystickRelease 1 1",
                                 "OnTextCommand gold 1",
                                 "RunUiCallback 8",
                                 "RunUiCallback 9",
                                 "OnSwipeTouchDown 2 3 1",
                                 "OnSwipeTouchUp 4 5 1",
                                 "OnTouchUp " + mineIndex + " 1.5 0 -2.25 1",
                                 "OnKeyMappedEvent A:0 B:1 1",
                                 "OnTouchDown " + mineIndex + " 1.5 0 -2.25 1",
                                 "OnJoystickTap 1 1",
                                 "OnJoystickSwipe 1 1 0 1",
                             }));
  // The replay record holds the same inputs in frame 1 (executed in tick 2).
  const auto record = f.Proxy.CreateReplayRecord();
  // Three events are the frames of the two ticks and the one now being filled. Of the 29 calls
  // above 4 were dropped, which leaves 25: the 8 actions and the 17 script calls. Dropping happens
  // before recording, so a replay never sees the extra ones.
  ASSERT_EQ(record.inputs(0).events_size(), 3);
  EXPECT_EQ(record.inputs(0).events(1).inputs_size(), 25);
}

TEST(InputPath, GuardsBeforeTheFirstTickAndStaleEntities) {
  SimulationFixture f;
  // Wave starts, interface actions and joystick moves queued before the first tick are dropped;
  // the record below holds just the two inputs that follow.
  f.Input.EnqueueStartWaves();
  f.Input.EnqueueUiAction(1);
  f.Input.EnqueueJoystickEvent(1, 1.0f, 1.0f, 1);
  const auto gone = f.MakeUnit(3, 1);
  f.Manager.DestroyEntity(gone);
  CapturingLogSink log;
  // An input with a destroyed entity is still recorded, with -1 as its id, and the two of them
  // give a single error in the log.
  f.Input.EnqueueSelectUnitAction(gone);
  f.Input.EnqueueTouchDownEvent(gone, FVector::zero(), 1);
  EXPECT_EQ(log.Messages(LogLevel::Error),
            (std::vector<std::string>{"The input event has an invalid entity. Callsite should always pass valid entities to InputSystem."}));
  const auto record = f.Proxy.CreateReplayRecord();
  ASSERT_EQ(record.inputs(0).events(0).inputs_size(), 2);
  EXPECT_EQ(record.inputs(0).events(0).inputs(0).select_unit().entity(), -1);
  EXPECT_EQ(record.inputs(0).events(0).inputs(1).touch_down().entity(), -1);
}

TEST(InputPath, HostileFramesAreLoggedAndSkippedTheSameOnEveryPeer) {
  SimulationFixture f;
  const auto enemy = f.MakeUnit(20, 2);
  const auto own = f.MakeUnit(21, 1);
  std::vector<Action> seen;
  f.Actions.SetHandler(ActionType::MoveToLocationCommand, [&](ActionSystem&, const Action& a) { seen.push_back(a); });
  FrameInput frame;
  OneInput unknown;  // a kind this build does not know (field 101) arrives with none set
  // Protobuf accepts fields it does not know, so parsing succeeds and the input type stays at 0,
  // which is the number in the logged message.
  ASSERT_TRUE(unknown.ParseFromString(std::string("\xa8\x06\x01", 3)));
  OneInput foreign;
  foreign.mutable_command_move_to_location()->set_entity(20);
  OneInput neverAssigned;
  neverAssigned.mutable_command_move_to_location()->set_entity(999);
  OneInput mine;
  mine.mutable_command_move_to_location()->set_entity(21);
  // Slot 0 belongs to player 1, so the order for unit 20 of player 2 is refused, while the rest of
  // the frame is still worked through.
  frame.InputsOf(0) = {unknown, foreign, neverAssigned, mine};
  CapturingLogSink log;
  // The frame goes in directly, past the proxy, which lets the test use inputs that the Enqueue
  // calls would not produce.
  f.Input.ProcessInputs(frame);
  f.Step();
  EXPECT_EQ(log.Messages(LogLevel::Error),
            (std::vector<std::string>{"Unhandled input type: 0", "Input command of player 1 names unit 20 of player 2; ignored."}));
  // The id that was never assigned is not refused: it reaches the handler with a null entity, so
  // handlers must cope with one.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].Entity.IsNull());
  EXPECT_EQ(seen[1].Entity, own);
  (void)enemy;

  // The same unit commanded by its owner's slot goes through.
  FrameInput second;
  // Slot 1 is player 2, the owner of unit 20.
  second.InputsOf(1) = {foreign};
  f.Input.ProcessInputs(second);
  f.Step();
  EXPECT_EQ(seen.size(), 3u);

  FrameInput finished;
  // Finished players are named by player number, not by slot: 2 goes in and the result is filed
  // under 2.
  finished.FinishedPlayers.insert(2);
  finished.InputsOf(0) = {mine};
  f.Input.ProcessInputs(finished);
  // The result is read without another Step, so the defeat has to be filed while the frame is
  // being processed.
  const auto& results = f.World->GetExistingSimulationSystem<EndGameSystem>()->PlayerEndResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, 2);
  EXPECT_EQ(results[0].second.Status, EndGameSystem::EndStatus::Defeat);
}

TEST(LocalProxy, RingModeReusesTwoFramesAndRefusesToSave) {
  // With false the proxy keeps no history and alternates between two frames.
  LocalInputProxy proxy(false);
  OneInput input;
  input.mutable_start_waves();
  proxy.RecordInput(input);
  FrameInput* first = nullptr;
  ASSERT_TRUE(proxy.NextFrame(first));
  EXPECT_EQ(first->InputCount(), 1u);
  proxy.RecordInput(input);
  proxy.RecordInput(input);
  FrameInput* second = nullptr;
  proxy.NextFrame(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->InputCount(), 2u);
  FrameInput* third = nullptr;
  proxy.NextFrame(third);
  // The third call hands out the first frame again, emptied. A frame pointer therefore holds its
  // inputs until the second NextFrame call after the one that returned it.
  EXPECT_EQ(third, first);
  EXPECT_EQ(third->InputCount(), 0u);
  CapturingLogSink log;
  proxy.SaveReplay();
  EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"Saving replay is not supported."}));
  // Finishing a game without history does nothing and ends at once.
  log.Clear();
  Platform::RoutineRunner runner;
  // Finish returns a routine that does its work when the runner pumps it; a single pump must be
  // enough here.
  runner.Start(proxy.Finish());
  runner.Pump();
  EXPECT_EQ(runner.RunningCount(), 0);
  EXPECT_TRUE(log.Entries().empty());
}

TEST(LocalProxy, HistoryRecordAndCheckpoints) {
  LocalInputProxy proxy(true);
  FrameInput* frame = nullptr;
  proxy.NextFrame(frame);
  proxy.RecordCheckPoint("Before", 5, {{0, {0xff}}});
  proxy.RecordCheckPoint("After", 6, {});
  // A checkpoint key may be used once. The refused one leaves no trace, so the record below still
  // has two.
  EXPECT_THROW(proxy.RecordCheckPoint("Before", 7, {}), std::runtime_error);
  // With the call above this makes 1000 frames, numbered 0 to 999. The frame being filled is saved
  // as well, which gives 1001 events and 1000 as the last number.
  for (int i = 1; i < 1000; ++i) proxy.NextFrame(frame);
  // A null pointer records a call without a return value, a non-null pointer one with a value, and
  // the record must keep the two apart.
  proxy.RecordOrCheckTriggerFunctionCall("a", nullptr);
  const std::string empty;
  proxy.RecordOrCheckTriggerFunctionCall("b", &empty);
  proxy.EnqueueTriggerData("k", std::vector<std::uint8_t>{1, 2, 3});
  // Static, so that the lambda can write to it without capturing anything.
  static std::int32_t savedEvents = 0;
  proxy.SetReplayWriter([](const ReplayRecord& saved) { savedEvents = saved.inputs(0).events_size(); });
  Platform::RoutineRunner runner;
  runner.Start(proxy.Finish());
  runner.Pump();
  EXPECT_EQ(savedEvents, 1001);
  const auto record = proxy.CreateReplayRecord();
  EXPECT_EQ(record.inputs(0).events_size(), 1001);
  EXPECT_EQ(record.inputs(0).events(1000).frame(), 1000);
  EXPECT_FALSE(record.trigger_function_call_data().calls(0).has_return_value());
  EXPECT_TRUE(record.trigger_function_call_data().calls(1).has_return_value());
  ASSERT_EQ(record.check_points_size(), 2);
  EXPECT_EQ(record.check_points(0).key(), "Before");
  // The snapshot's single byte 0xff is stored as Base64 text.
  EXPECT_EQ(record.check_points(0).value().frame_snapshots(0).entities(0).data(), "/w==");
}

TEST(UnitComponents, DisplayFractionAndDefinitions) {
  using namespace Components;
  struct Row {
    double health;
    std::int32_t display;
  };
  // Health above zero shows as at least 1, so a living unit never reads 0. Otherwise halves round
  // up, 2.5 to 3 and 2.49 to 2, and negative health shows 0.
  for (const Row& r : {Row{0.3, 1}, Row{0, 0}, Row{-0.4, 0}, Row{2.5, 3}, Row{2.49, 2}}) {
    UnitHealthComponent h;
    h.SetCurHealth(FP(r.health));
    EXPECT_EQ(h.DisplayCurHealth(), r.display) << r.health;
  }
  UnitManaComponent mana;
  mana.SetCurMana(FP(0.3));
  // Mana has no such minimum: 0.3 shows as 0.
  EXPECT_EQ(mana.DisplayCurMana(), 0);

  UnitHealthComponent h;
  // The fraction stays within 0 and 1 whatever the health is: a fresh component gives 0, 20 of 10
  // gives 1, and -1 gives 0.
  EXPECT_EQ(h.Fraction(), FP::Zero);
  h.MaxHealth = FP(10);
  h.SetCurHealth(FP(20));
  EXPECT_EQ(h.Fraction(), FP::One);
  h.SetCurHealth(FP(-1));
  EXPECT_EQ(h.Fraction(), FP::Zero);
  h.SetCurHealthClamped(FP(11));
  EXPECT_EQ(h.CurHealth(), FP(10));

  ::vorn::engine::proto::HealthComponent hp;
  hp.set_max_health(50);
  // A start health of 0 stands for full health. For mana 0 is a real starting value, and a
  // negative number stands for full.
  hp.set_start_health(0);
  EXPECT_EQ(UnitHealthComponent::FromProto(hp).CurHealth(), FP(50));
  ::vorn::engine::proto::ManaComponent mp;
  mp.set_max_mana(40);
  mp.set_start_mana(0);
  EXPECT_EQ(UnitManaComponent::FromProto(mp).CurMana(), FP::Zero);
  mp.set_start_mana(-1);
  EXPECT_EQ(UnitManaComponent::FromProto(mp).CurMana(), FP(40));

  ::vorn::engine::proto::UnitStatsComponent sp;
  sp.set_air(true);
  sp.set_invulnerable(true);
  sp.set_radius(0.75);
  UnitStatsComponent stats = UnitStatsComponent::FromProto(sp);
  EXPECT_TRUE(stats.IsAir());
  // A component fresh from its definition is not alive yet; it becomes so once its entity state is
  // Normal.
  EXPECT_FALSE(stats.Alive());
  EXPECT_EQ(stats.Radius(), FP(0.75));
  EXPECT_TRUE(static_cast<bool>(stats.UnitState.Immortal));
  stats.EntityState = EntityState::Normal;
  // The two parts of the flag cancel each other out, so movement is not suppressed.
  stats.UnitState.SuppressMovement = {1, -1};
  EXPECT_TRUE(stats.CanMove());
  stats.MarkDeath(true);
  EXPECT_TRUE(stats.Dead());
  stats.MarkDeath(false);
  EXPECT_TRUE(stats.Alive());
  // Removal overrides the rest: the same unit, alive a moment ago, can no longer move, turn or be
  // selected.
  stats.EntityState = EntityState::Removing;
  EXPECT_FALSE(stats.CanMove() || stats.CanTurn() || stats.CanBeSelected());
  // Added in 32 bits the two parts would wrap to -2, and the flag must still read as set.
  UnitStateFlag big{2147483647, 2147483647};
  EXPECT_TRUE(static_cast<bool>(big));
  EXPECT_EQ(big.ToString(), "(2147483647,2147483647)");

  EXPECT_EQ(RotationComponent(FQuaternion::identity).GetWorldOrientation(), FVector::forward());
}

}  // namespace
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Simulation {
namespace {

TEST(UnitComponents, LazyGetReadsOncePerVersion) {
  Testing::SimulationFixture f;
  const auto unit = f.MakeUnit(1, 1);
  Components::UnitHealthComponent health;
  health.MaxHealth = FP(10);
  f.Manager.SetComponentData(unit, health);
  LazyComponentData<Components::UnitHealthComponent> cache;
  EXPECT_EQ(LazyExtensions::Get(cache, f.Manager, unit, 1).MaxHealth, FP(10));
  health.MaxHealth = FP(20);
  f.Manager.SetComponentData(unit, health);
  // The cache goes by the version number the caller passes, not by writes to the component:
  // version 1 still gives 10 after the change to 20. Callers have to raise the version to see new
  // data, as the read with 2 does.
  EXPECT_EQ(LazyExtensions::Get(cache, f.Manager, unit, 1).MaxHealth, FP(10));
  const auto lookup = f.Manager.GetComponentLookup<Components::UnitHealthComponent>(true);
  EXPECT_EQ(LazyExtensions::Get(cache, lookup, unit, 2).MaxHealth, FP(20));
}

TEST(InputPath, TypedTriggerDataIsRecordedAsByteImages) {
  Testing::SimulationFixture f;
  float value = 1.0f;
  EXPECT_FALSE(f.Input.DequeueTriggerData("speed", value));
  // A failed read does not leave the variable alone but sets it to zero.
  EXPECT_EQ(value, 0.0f);
  f.Input.EnqueueTriggerData("speed", 0.5f);
  f.Input.EnqueueTriggerData("count", std::int32_t{7});
  // Strings go through byte for byte, so data that is not valid text must survive unchanged.
  f.Input.EnqueueTriggerData("name", std::string("\xff\xfe not text"));
  const auto record = f.Proxy.CreateReplayRecord();
  const auto& data = record.context_data().trigger_data();
  ASSERT_EQ(data.keys_size(), 3);
  // Numbers are stored as their four bytes in memory, lowest first, so 7 starts with 07. The
  // explicit length is needed because a zero byte would otherwise end the literal.
  EXPECT_EQ(data.values(0), std::string("\x00\x00\x00\x3f", 4));
  EXPECT_EQ(data.values(1), std::string("\x07\x00\x00\x00", 4));
  EXPECT_EQ(data.values(2), "\xff\xfe not text");
}

}  // namespace
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Simulation {
namespace {

TEST(InputClock, FastForwardHalvesTheIntervalAndTellsTheScripts) {
  Testing::SimulationFixture f;
  f.Actions.SetScriptingSystem(&f.Scripts);
  f.Step();
  EXPECT_FLOAT_EQ(f.Host.Interval(), 0.0625f);
  // The interval halves in the very tick that carries the switch, while the simulated time of a
  // tick stays at 0.0625.
  f.Input.SetFastForward(true);
  f.Step();
  EXPECT_FLOAT_EQ(f.Host.Interval(), 0.03125f);
  EXPECT_EQ(f.Scripts.Calls.back(), "OnSetFastForward true");
  // The simulated step stays the same.
  EXPECT_EQ(f.Input.GameTime(), FP(2) * InputSystem::TargetFrameTime());
  EXPECT_EQ(f.Input.ScaledGameTime(), f.Input.GameTime());
}

// The switch is the local player's recorded input: the frames it lands in, handed back by a
// replaying proxy without a single SetFastForward call, give the same intervals and the same
// script events on the same ticks. A frame that switches on and off again ends off and tells
// the scripts both.
TEST(InputClock, TheFastForwardSwitchIsRecordedAndReplaysOnTheSameTicks) {
  using Tick = std::pair<float, std::size_t>;  // the interval after the tick, the script calls so far
  // One entry for each tick, holding the switches made just before it; the index is also the frame
  // number in the recording.
  const std::vector<std::vector<bool>> switches = {{}, {true}, {}, {false}, {true, false}, {}};
  SimulationFixture live;
  live.Actions.SetScriptingSystem(&live.Scripts);
  std::vector<Tick> played;
  for (const std::vector<bool>& frame : switches) {
    for (const bool on : frame) live.Input.SetFastForward(on);
    live.Step();
    // The number of calls so far ties each script event to its tick, which comparing the final
    // lists alone would not do.
    played.push_back({live.Host.Interval(), live.Scripts.Calls.size()});
  }
  EXPECT_EQ(played[1].first, 0.03125f);
  // The third tick carries no switch, so the fast interval has to last until it is switched off.
  EXPECT_EQ(played[2].first, 0.03125f);
  EXPECT_EQ(played[3].first, 0.0625f);
  EXPECT_EQ(played[4].first, 0.0625f);

  // The recording holds the switches in the frames of the ticks that carried them (and the
  // empty frame being filled after the last tick).
  const ReplayRecord record = live.Proxy.CreateReplayRecord();
  ASSERT_EQ(record.inputs_size(), 1);
  std::vector<std::vector<OneInput>> frames(switches.size());
  for (const auto& event : record.inputs(0).events()) {
    const auto frame = static_cast<std::size_t>(event.frame());
    // The extra frame after the last tick must be empty; it has no tick to be replayed in.
    if (frame >= frames.size()) {
      EXPECT_EQ(event.inputs_size(), 0) << frame;
      continue;
    }
    for (const OneInput& input : event.inputs()) frames[frame].push_back(input);
  }
  for (std::size_t k = 0; k < switches.size(); ++k) {
    ASSERT_EQ(frames[k].size(), switches[k].size()) << k;
    for (std::size_t i = 0; i < switches[k].size(); ++i) {
      EXPECT_EQ(frames[k][i].input_type_case(), OneInput::kSetFastForward) << k;
      EXPECT_EQ(frames[k][i].set_fast_forward().enable(), switches[k][i]) << k;
    }
  }

  SimulationFixture replayed;
  replayed.Actions.SetScriptingSystem(&replayed.Scripts);
  Testing::GatedProxy proxy;
  proxy.Open = true;
  replayed.Input.SetInputProxy(&proxy);
  std::vector<Tick> replay;
  for (const std::vector<OneInput>& frame : frames) {
    // A new frame for each tick, the empty ones included, so that no switch from an earlier tick
    // is replayed twice.
    proxy.Frame = FrameInput{};
    proxy.Frame.InputsOf(0) = frame;
    replayed.Step();
    replay.push_back({replayed.Host.Interval(), replayed.Scripts.Calls.size()});
  }
  // Equality is exact, floats included, since a replay has to reproduce the intervals and not just
  // come close.
  EXPECT_EQ(replay, played);
  EXPECT_EQ(replayed.Scripts.Calls, live.Scripts.Calls);
  // One switch off comes from the fourth frame and one from the on-and-off pair in the fifth.
  EXPECT_EQ(std::count(live.Scripts.Calls.begin(), live.Scripts.Calls.end(), "OnSetFastForward false"), 2);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
