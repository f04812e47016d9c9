/*
 * Drives the simulation's action pipeline through gtest: records are enqueued, a Step drains them
 * in order, and each goes to an installed handler or is executed by the dispatcher, which may
 * relay it to the scripting system. The drain tests pin the per-tick budget, the fate of leftover
 * records and the lifetime of the drain's command buffer. The dispatch tests compare the script
 * double's recorded calls or run single records directly through ExecuteAction, which needs no
 * tick. The rest covers enqueue-time checks, effect tree ids, target resolution and queue growth.
 * Handlers must be installed before the Step that drains their records.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "platform/log/Log.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Testing::SimulationFixture;

// Fields other than Type keep their defaults. Casting a number to ActionType lets a test build a
// record of a kind that has no enumerator, such as 78 or -3.
Action Of(ActionType type) {
  Action action;
  action.Type = type;
  return action;
}

// With the scripting system connected, the first tick drains one record more than the test queued,
// the trigger-script record. Expected counts for a first tick must include it; later ticks have no
// such extra.
struct DrainFixture : SimulationFixture {
  DrainFixture() { Actions.SetScriptingSystem(&Scripts); }
  // Queues `count` gold records; the handler counts them.
  void QueueGold(int count) {
    for (int i = 0; i < count; ++i) Actions.EnqueueAddGold(1, FP(1));
  }
};

// The budget has a floor of 1000 and otherwise follows the largest completed drain, ten times
// over. With 149 gold records plus the trigger-script record, the first tick drains 150, so the
// second may run 1500: 1500 records complete, and 1501 are cut.
TEST(ActionDrain, BudgetCases) {
  struct Case {
    const char* name;
    int firstDrain;   // records in the first tick
    int secondDrain;  // records in the second tick
    bool secondCompletes;
    // The limit expected in the error text; read only when the second drain is cut, so completing
    // cases leave it 0.
    int budgetPrinted;
  };
  const Case cases[] = {
      {"exactly the floor empties the queue and completes", 0, 1000, true, 0},
      {"one past the floor is cut", 0, 1001, false, 1000},
      {"a drain of 150 raises the budget to 1500", 149, 1500, true, 0},
      {"and the limit printed is the one in force", 149, 1501, false, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrainFixture f;
    int gold = 0;
    f.Actions.SetHandler(ActionType::AddGold, [&](ActionSystem&, const Action&) { ++gold; });
    f.QueueGold(c.firstDrain);  // plus the trigger-script record
    f.Step();
    ASSERT_TRUE(f.Actions.LastDrainCompleted());
    // Both baselines are taken after the first tick, because that tick already refreshes the
    // scripts and sets the maximum from which the second tick's budget follows.
    const int refreshes = f.Scripts.Refreshes;
    const int maxBefore = f.Actions.MaxActionCount();
    // Created after the first Step, so the errors compared below belong to the second tick alone.
    CapturingLogSink log;
    f.QueueGold(c.secondDrain);
    f.Step();
    EXPECT_EQ(f.Actions.LastDrainCompleted(), c.secondCompletes);
    EXPECT_EQ(f.Actions.QueuedCount(), 0u) << "a cut drain discards the rest";
    const auto errors = log.Messages(LogLevel::Error);
    if (c.secondCompletes) {
      EXPECT_TRUE(errors.empty());
      EXPECT_EQ(f.Scripts.Refreshes, refreshes + 1);
    } else {
      ASSERT_EQ(errors.size(), 1u);
      const std::string n = std::to_string(c.budgetPrinted);
      EXPECT_EQ(errors[0], "Actions executed exceed per-frame limit (" + n + " >= " + n +
                               "). There are likely an infinite chain of actions in the data or trigger.");
      EXPECT_EQ(f.Scripts.Refreshes, refreshes) << "no end-of-drain refresh after a cut";
      // A cut drain must not count as a new maximum. If it did, a runaway chain would raise its
      // own budget on the following tick.
      EXPECT_EQ(f.Actions.MaxActionCount(), maxBefore);
    }
  }
}

TEST(ActionDrain, AnEndlessChainIsCutAndTheNextTickStartsEmpty) {
  DrainFixture f;
  // The handler queues a copy of the record it was given, so the queue never runs empty and only
  // the budget can end the drain.
  f.Actions.SetHandler(ActionType::AddGold, [](ActionSystem& actions, const Action& a) { actions.EnqueueAction(a); });
  f.QueueGold(1);
  CapturingLogSink log;
  f.Step();
  EXPECT_FALSE(f.Actions.LastDrainCompleted());
  // The trigger-script record uses up one of the 1000. The copy still waiting at the cut is
  // discarded, which is why the next tick drains 0.
  EXPECT_EQ(f.Actions.LastDrainCount(), 1000);
  f.Step();
  EXPECT_TRUE(f.Actions.LastDrainCompleted());
  EXPECT_EQ(f.Actions.LastDrainCount(), 0);
}

TEST(ActionDrain, FollowUpsRunInTheSameDrainAfterEverythingQueuedBefore) {
  DrainFixture f;
  std::vector<std::int32_t> order;
  f.Actions.SetHandler(ActionType::AddGold, [&](ActionSystem& actions, const Action& a) {
    order.push_back(a.Id);
    // Record 3 is queued while 2 is still waiting, so it goes behind 2 but runs without a second
    // Step.
    if (a.Id == 1) actions.EnqueueAddGold(3, FP(0));
  });
  f.Actions.EnqueueAddGold(1, FP(0));
  f.Actions.EnqueueAddGold(2, FP(0));
  f.Step();
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(ActionDrain, AHandlerThatGrowsTheQueueStillReadsItsOwnRecord) {
  DrainFixture f;
  std::vector<std::int32_t> after;
  f.Actions.SetHandler(ActionType::AddGold, [&](ActionSystem& actions, const Action& a) {
    if (a.Id == 1) {
      // The handler holds its record by reference while these enqueues force the queue to grow, so
      // the record must not live in storage that growth replaces. SetGold has no handler here, yet
      // its records still count towards the budget.
      for (int i = 0; i < 9000; ++i) actions.EnqueueSetGold(2, FP(0));
    }
    after.push_back(a.Id);  // read after the queue's block was replaced twice
  });
  f.Actions.EnqueueAddGold(1, FP(0));
  f.Step();
  EXPECT_EQ(after, (std::vector<std::int32_t>{1}));
  EXPECT_FALSE(f.Actions.LastDrainCompleted());  // 9002 records exceed the first budget
}

TEST(ActionDrain, AHandlerErrorEndsTheDrainAndKeepsTheRestForTheNextTick) {
  DrainFixture f;
  int calls = 0;
  f.Actions.SetHandler(ActionType::AddGold, [&](ActionSystem&, const Action& a) {
    ++calls;
    if (a.Id == 1) throw SimulationError("boom");
  });
  f.Actions.EnqueueAddGold(1, FP(0));
  f.Actions.EnqueueAddGold(2, FP(0));
  EXPECT_THROW(f.Step(), SimulationError);
  // The one left is record 2: the trigger-script record and the throwing record are already off
  // the queue. Unlike a cut, an error does not discard what remains.
  EXPECT_EQ(f.Actions.QueuedCount(), 1u);
  // The maximum is taken from completed drains, so one ended by an exception leaves it at 0.
  EXPECT_EQ(f.Actions.MaxActionCount(), 0);
  f.Step();
  EXPECT_EQ(calls, 2);
}

TEST(ActionDrain, TheDrainsCommandBufferExistsOnlyDuringTheDrain) {
  DrainFixture f;
  // Asking for the buffer outside a drain is a logic error, both before the first Step and after a
  // finished one.
  EXPECT_THROW(f.Actions.EntityCommandBuffer(), std::logic_error);
  bool recorded = false;
  f.Actions.SetHandler(ActionType::AddGold, [&](ActionSystem& actions, const Action&) {
    actions.EntityCommandBuffer().CreateEntity();
    recorded = true;
  });
  f.Actions.EnqueueAddGold(1, FP(0));
  f.Step();
  EXPECT_TRUE(recorded);
  EXPECT_THROW(f.Actions.EntityCommandBuffer(), std::logic_error);  // not the played-back buffer of the last drain
}

TEST(ActionDispatch, RelaysAndStoredData) {
  DrainFixture f;
  const auto unit = f.MakeUnit(7, 1);
  f.Actions.EnqueueTextCommand("first", 1);
  f.Actions.EnqueueTextCommand("second", 1);
  f.Actions.EnqueueKeyMappedEvent({"A"}, {KeyEventType::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType_DOWN}, 2);
  f.Actions.EnqueueKeyMappedEvent({"B", "C"}, {KeyEventType::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType_UP}, 2);
  f.Actions.EnqueueOnCustomIapSucceeded("gems");
  f.Actions.EnqueueOnCustomIapSucceeded("coins");
  f.Actions.EnqueueRunTriggerCallback(5, nullptr);
  // This record leaves no entry in the expected calls, whereas the RunTriggerCallback before it
  // does.
  f.Actions.EnqueueAction(Of(ActionType::MaybeRunTriggerCallback));
  f.Actions.EnqueueGameEndEvent(true);
  f.Actions.EnqueueTimeUpRunTrigger(unit, false);
  f.Actions.SetAbilityNameResolver([](std::int32_t id) { return "ability" + std::to_string(id); });
  f.Actions.EnqueueAbilityOnOffEvent(unit, 4, true);
  f.Actions.EnqueueJoystickButtonUpEvent(3, 1);
  f.Step();
  // Text commands and key events are merged, and purchases are not. Two text commands give one
  // call with the later text, and two key events give one call listing A, B and C. C has no type
  // in its list and arrives as 0, the number DOWN also has. Each purchase keeps its own product,
  // and calls follow queue order.
  EXPECT_EQ(f.Scripts.Calls, (std::vector<std::string>{
                                 "Initialize",
                                 "OnTextCommand second 1",
                                 "OnKeyMappedEvent A:0 B:1 C:0 2",
                                 "RunCustomIapCallback gems",
                                 "RunCustomIapCallback coins",
                                 "RunTriggerCallback 5 none",
                                 "OnGameEnd true",
                                 "OnTimer " + std::to_string(unit.Index) + " false",
                                 "OnUnitAbilityOnOff " + std::to_string(unit.Index) + " 4 ability4 1",
                                 "OnJoystickButton 3 1 1",
                             }));
}

TEST(ActionDispatch, PreparationsAndErrors) {
  DrainFixture f;
  std::vector<Action> seen;
  auto record = [&](ActionSystem&, const Action& a) { seen.push_back(a); };
  f.Actions.SetHandler(ActionType::KillUnit, record);
  f.Actions.SetHandler(ActionType::ApplyPassiveBehavior, record);
  const auto unit = f.MakeUnit(1, 1);
  Action killAtLocation = Of(ActionType::KillUnit);
  // A kill aimed at a location is not passed to the KillUnit handler, so the only record seen is
  // the passive behavior, queued with 0 and delivered with a StackCount of 1.
  killAtLocation.Target = Target::FromLocation(FVector::one());
  f.Actions.EnqueueAction(killAtLocation);
  f.Actions.EnqueueApplyPassiveBehaviorAction(9, 0, unit);
  f.Step();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].StackCount, 1);

  EXPECT_THROW(f.Actions.ExecuteAction(Of(static_cast<ActionType>(78))), SimulationError);
  try {
    f.Actions.ExecuteAction(Of(static_cast<ActionType>(-3)));
  } catch (const SimulationError& e) {
    EXPECT_STREQ(e.what(), "Unhandled action type: -3");
  }
  Action iap = Of(ActionType::OnCustomIapSucceeded);
  // Id selects a product stored by EnqueueOnCustomIapSucceeded. None was stored in this fixture,
  // so 12 refers to nothing and execution throws.
  iap.Id = 12;
  EXPECT_THROW(f.Actions.ExecuteAction(iap), SimulationError);
  // UiAction is executed by the dispatcher itself, so its handler slot cannot be taken over.
  EXPECT_THROW(f.Actions.SetHandler(ActionType::UiAction, record), std::invalid_argument);

  // A kind without its handler yet changes nothing and is counted.
  f.Actions.EnqueueSetGold(1, FP(5));
  f.Step();
  EXPECT_EQ(f.Actions.MissingHandlerCount(ActionType::SetGold), 1);
}

TEST(EnqueueOperations, EffectIdZeroAndSources) {
  DrainFixture f;
  const auto caster = f.MakeUnit(1, 1);
  const auto target = f.MakeUnit(2, 2);
  const EffectCaster c = EffectCaster::OtherCasterWithoutEffectTree(caster, f.Manager);
  CapturingLogSink log;
  f.Actions.EnqueueEffect(0, c, caster, target);
  EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"Invalid action enqueued."}));
  log.Clear();
  // Read after the first call, so the comparisons below cover only the channeling and location
  // overloads and the destroyed source. Those must leave the queue as it was.
  const std::size_t queued = f.Actions.QueuedCount();
  f.Actions.EnqueueChannelingEffect(0, c, caster, target, 3);
  f.Actions.EnqueueEffect(0, c, caster, FVector::one());
  EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"Invalid effect.", "Invalid effect."}));
  EXPECT_EQ(f.Actions.QueuedCount(), queued);

  f.Manager.DestroyEntity(target);
  try {
    // The destroyed entity is passed as the source here. The check throws at enqueue time, before
    // a record is added, and names the entity.
    f.Actions.EnqueueEffect(4, c, target, caster);
    FAIL();
  } catch (const SimulationError& e) {
    EXPECT_EQ(std::string(e.what()), "Non-exist entity for effect source " + target.ToString());
  }
  EXPECT_EQ(f.Actions.QueuedCount(), queued);
}

TEST(EffectAddressing, CastersAndTargets) {
  DrainFixture f;
  const auto unit = f.MakeUnit(1, 3, FVector(FP(1), FP(2), FP(3)));
  const auto a = EffectCaster::OtherCaster(unit, f.Manager);
  const auto b = EffectCaster::OtherCaster(unit, f.Manager);
  EXPECT_EQ(b.EffectTreeId, a.EffectTreeId + 1);
  EXPECT_EQ(a.PlayerId, 3);
  const auto none = EffectCaster::OtherCasterWithoutEffectTree(unit, f.Manager);
  EXPECT_EQ(none.EffectTreeId, -1);
  // The caster without a tree used up no id, so this one directly follows b.
  EXPECT_EQ(EffectCaster::OtherCaster(unit, f.Manager).EffectTreeId, b.EffectTreeId + 1);

  // The id counter is kept on the unit in this component. From the largest 32-bit value the next
  // id is 2, not a negative number, and the weapon and its response then draw 3 and 4.
  f.Manager.SetComponentData(unit, Components::UnitTagComponent{2147483647});
  EXPECT_EQ(EffectCaster::OtherCaster(unit, f.Manager).EffectTreeId, 2);

  auto weapon = EffectCaster::WeaponCaster(unit, 8, f.Manager);
  weapon.IsCriticalHit = true;
  weapon.PlayerId = 9;  // an owner change after the build does not reach the record's copies
  // The response copies source and player from the weapon caster, hence 9 and not the unit's owner
  // 3, but it drops the critical flag and draws a fresh tree id.
  const auto response = weapon.ToAttackDamageResponseCaster(f.Manager);
  EXPECT_EQ(response.Source, EffectDamageSource::Weapon);
  EXPECT_EQ(response.SourceId, 8);
  EXPECT_EQ(response.PlayerId, 9);
  EXPECT_FALSE(response.IsCriticalHit);
  EXPECT_EQ(response.DamageResponseType, EffectDamageResponseType::Attacker);
  EXPECT_EQ(weapon.EffectTreeId, 3);
  EXPECT_EQ(response.EffectTreeId, 4);

  const Target unitTarget = Target::FromEntity(unit);
  EXPECT_EQ(unitTarget.GetLocation(f.Manager), FVector(FP(1), FP(2), FP(3)));
  f.Manager.DestroyEntity(unit);
  // An entity target looks its position up at each call, so a destroyed unit yields zero. A
  // location of zero is still a real target: IsNull does not judge by coordinates.
  EXPECT_EQ(unitTarget.GetLocation(f.Manager), FVector::zero());
  EXPECT_FALSE(Target::FromLocation(FVector::zero()).IsNull());
  EXPECT_TRUE(Target::FromEntity(Entity::Null()).IsNull());
  EXPECT_THROW(EffectCaster::OtherCaster(unit, f.Manager), SimulationError);
}

TEST(ActionQueue, KeepsOrderAcrossGrowthAndAcceptsItsOwnRecord) {
  ActionQueue queue(16);
  Action a;
  for (int i = 0; i < 40; ++i) {
    a.Id = i;
    queue.Enqueue(a);
    // Taking records out between enqueues makes the queue grow after its front has moved. At i =
    // 24, 25 records have gone in and 8 have come out, so 17 are held, one more than the 16 it was
    // built with.
    if (i % 3 == 0) {
      Action out;
      ASSERT_TRUE(queue.TryDequeue(out));
    }
  }
  Action out;
  std::vector<int> ids;
  while (queue.TryDequeue(out)) ids.push_back(out.Id);
  // Dequeues happen at i = 0, 3, ..., 39, which is 14 of them, and 40 - 14 = 26. The strict
  // comparison below catches both reordered and repeated records.
  ASSERT_EQ(ids.size(), 26u);
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]);
}

}  // namespace
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Simulation {
namespace {

TEST(ActionDispatch, TriggerProfilingIsWrittenUnderThePersistentFolder) {
  Testing::SimulationFixture f;
  f.Actions.SetScriptingSystem(&f.Scripts);
  // The process id keeps test processes running at the same time out of each other's folder, and
  // the removal below clears anything left by an earlier run.
  const auto root = std::filesystem::temp_directory_path() / ("vorn_trigger_profiling_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  Platform::CapturingLogSink log;
  ASSERT_TRUE(f.Actions.DumpTriggerProfiling(root));
  const auto warnings = log.Messages(Platform::LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  // rfind with position 0 matches only at the start of the text, so this checks the prefix and
  // leaves the file name open.
  EXPECT_EQ(warnings[0].rfind("Trigger profiling saved to \"" + (root / "TriggerProfiling").generic_string() + "/", 0), 0u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "TriggerProfiling"), std::filesystem::directory_iterator()), 1);
  // A persistent folder that is a file cannot take the report.
  std::filesystem::remove_all(root);
  { std::ofstream(root.string()) << "x"; }
  EXPECT_FALSE(f.Actions.DumpTriggerProfiling(root));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Simulation {
namespace {

TEST(ActionDispatch, EveryKindIsKnownAndEveryHandlerSlotIsReached) {
  Testing::SimulationFixture f;
  f.Actions.SetScriptingSystem(&f.Scripts);
  std::vector<std::int32_t> reached;
  for (std::int32_t value = 0; value < ActionTypeCount; ++value) {
    const auto type = static_cast<ActionType>(value);
    // Also skips kinds whose handlers other systems have installed. Without the skip, SetHandler
    // would throw for the dispatcher's own kinds, as it does for UiAction.
    if (f.Actions.HasHandler(type)) continue;  // executed by the dispatcher itself
    f.Actions.SetHandler(type, [&reached](ActionSystem&, const Action& a) { reached.push_back(static_cast<std::int32_t>(a.Type)); });
  }
  // Stores a product for the purchase kind to find. It is the first in this fixture, so the loop
  // below refers to it with Id 0; with no product stored, that kind would throw.
  f.Actions.EnqueueOnCustomIapSucceeded("product");
  const std::size_t relays = f.Scripts.Calls.size();
  for (std::int32_t value = 0; value < ActionTypeCount; ++value) {
    Action action;
    action.Type = static_cast<ActionType>(value);
    if (action.Type == ActionType::OnCustomIapSucceeded) action.Id = 0;
    EXPECT_NO_THROW(f.Actions.ExecuteAction(action)) << ToString(action.Type);
  }
  // 51 kinds run an installed handler (a kill aimed at a unit included): 47 installed here,
  // StartWaves, whose handler the spawn system installs, AddRegion and RemoveRegion, whose
  // handlers the region system installs, and SetWaypoints, whose handler the move system
  // installs; 27 are the dispatcher's.
  EXPECT_EQ(reached.size(), 47u);
  EXPECT_TRUE(f.Actions.HasHandler(ActionType::StartWaves));
  EXPECT_TRUE(f.Actions.HasHandler(ActionType::SetWaypoints));
  EXPECT_TRUE(f.Actions.HasHandler(ActionType::AddRegion));
  EXPECT_TRUE(f.Actions.HasHandler(ActionType::RemoveRegion));
  EXPECT_EQ(ToString(ActionType::RemoveUnitImmediately), "RemoveUnitImmediately");
  EXPECT_EQ(ToString(static_cast<ActionType>(78)), "78");
  // Some of the dispatcher's own kinds must have reached the scripts during the loop, since no
  // Step runs in this test.
  EXPECT_GT(f.Scripts.Calls.size(), relays);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
