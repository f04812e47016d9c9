// Direct state actions and script queries: unit values, removal (once per drain), bounty on a
// gone unit, gold and its relayed change, unit commands, and the finds in query order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Simulation/Units/DirectStateActions.h"
#include "Engine/Simulation/Units/ScriptQueries.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Platform::Ecs::Entity;
using Testing::EffectWorld;

// Checks direct writes to units and players, and the script-side finds, in a world built from a
// two-unit JSON level. An Apply call writes at once; an Enqueue call waits until Drain hands the
// action to its handler, which StateWorld installs up front. Events from both paths land as
// strings in one recorder, so an expected list checks what was raised and in which order. A unit
// removed inside a drain still exists until that drain ends.
constexpr const char* kLevel = R"({
  "units": {
    "Knight": {"components": {"health": {"maxHealth": 100}, "mana": {"maxMana": 50}}},
    "Arrow": {"components": {"unit": {"unitType": "MISSILE"}}}
  }
})";

// The cast cuts gold to a whole number, so tests should compare whole amounts only. The " now"
// suffix marks an immediate removal and shows which of two removal kinds took effect.
struct RecordingStateEvents final : DirectStateEvents {
  std::vector<std::string> Calls;
  void OnGoldChanged(std::int32_t player, float amount) override {
    Calls.push_back("gold " + std::to_string(player) + " " + std::to_string(static_cast<int>(amount)));
  }
  void OnUnitRemoved(Entity e) override { Calls.push_back("removed " + std::to_string(e.Index)); }
  void UnitRemoveEvent(Entity e, const Components::UnitComponent&, bool immediately) override {
    Calls.push_back("remove event " + std::to_string(e.Index) + (immediately ? " now" : ""));
  }
};

// The constructor body runs after the members below are built, so Events exists when its address
// is handed over. Players stands before Direct, whose initializer takes its address.
struct StateWorld : EffectWorld {
  StateWorld() : EffectWorld(kLevel) {
    Players.Add(1, 1, 250);
    Players.Add(2, 2, 0);
    Direct.InstallHandlers();
    Direct.SetEvents(&Events);
  }
  Data::PlayerData Players;
  DirectStateActions Direct{Actions, &Players};
  ScriptQueries Queries{Actions, Catalogs.units};
  RecordingStateEvents Events;
};

TEST(DirectActions, UnitValuesClampWhereTheyShould) {
  StateWorld w;
  const Entity k = w.Unit("Knight");
  struct Case {
    const char* name;
    std::function<void()> act;
    double health, maxHealth;
  };
  // The lambdas run later, in the loop, starting from 100 health of 100: adding 30 gives 130, cut
  // to 100; adding -300 gives -200, raised to 0. The case lowering the maximum must stay last,
  // because the check after the loop reads the unit it leaves behind, with 100 health over a
  // maximum of 40.
  const Case cases[] = {
      {"add clamps at the maximum", [&] { w.Direct.ApplyAddHealth(k, FP(30)); }, 100, 100},
      {"add below zero clamps at 0", [&] { w.Direct.ApplyAddHealth(k, FP(-300)); }, 0, 100},
      {"set clamps", [&] { w.Direct.ApplySetHealth(k, FP(130)); }, 100, 100},
      {"a lower maximum leaves the current health", [&] { w.Direct.ApplySetMaxHealth(k, FP(40)); }, 100, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The maximum goes first: a health write is clamped to the current maximum, so after a maximum
    // of 40 the reverse order would restore only 40.
    w.Direct.ApplySetMaxHealth(k, FP(100));
    w.Direct.ApplySetHealth(k, FP(100));
    c.act();
    EXPECT_EQ(w.Health(k).CurHealth(), FP(c.health));
    EXPECT_EQ(w.Health(k).MaxHealth, FP(c.maxHealth));
  }
  EXPECT_EQ(w.Health(k).CurHealthClamped(), FP(40)) << "readers of the clamped value see the maximum";

  w.Direct.ApplySetUnitPosition(k, FVector(FP(1), FP(2), FP(3)), false);
  EXPECT_EQ(w.Manager.GetComponentData<Components::PositionComponent>(k).Teleport, 1);
  w.Direct.OnSetSelectable(k, true);
  EXPECT_TRUE(w.Stats(k).UnitState[Components::UnitStateFlags::Selectable]);
}

TEST(DirectActions, WritesToAGoneUnitAreIgnored) {
  StateWorld w;
  const Entity k = w.Unit("Knight");
  // The unit dies before anything is queued, so the actions meet a dead target. The drain must
  // still complete, and even the removal raises no event.
  w.Manager.DestroyEntity(k);
  w.Actions.EnqueueSetUnitBounty(k, FP(5));
  w.Actions.EnqueueAddHealth(k, FP(5));
  w.Actions.EnqueueRemoveUnitAction(k, k);
  w.Direct.ApplySetUnitOwner(k, 3);
  w.Drain();
  EXPECT_TRUE(w.Actions.LastDrainCompleted());
  EXPECT_TRUE(w.Events.Calls.empty());
}

TEST(DirectActions, ASecondRemoveInOneDrainDoesNothing) {
  StateWorld w;
  const Entity k = w.Unit("Knight");
  std::int32_t countDuringDrain = -1;
  w.Actions.EnqueueRemoveUnitAction(k, k);
  w.Actions.EnqueueRemoveUnitImmediatelyAction(k, k);
  w.Actions.EnqueueAddGold(1, FP(1));
  // Replaces the installed gold handler with a probe, which is why no gold event is expected. Its
  // action is queued third, so it runs after both removals but before the drain ends. The initial
  // -1 makes the check fail if the probe never runs.
  w.Actions.SetHandler(ActionType::AddGold, [&](ActionSystem&, const Action&) { countDuringDrain = w.Queries.GetUnitCount(); });
  w.Drain();
  const std::string i = std::to_string(k.Index);
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{"removed " + i, "remove event " + i}));
  EXPECT_EQ(countDuringDrain, 1) << "a unit being removed still counts until the barrier";
  EXPECT_FALSE(w.Manager.Exists(k));
}

TEST(DirectActions, GoldChangesAreRelayedAsChanges) {
  StateWorld w;
  // The event carries the difference, not the new total: 100 - 250 = -150 for player 1, 0 - 30 =
  // -30 for player 2.
  w.Actions.EnqueueSetGold(1, FP(100));
  w.Actions.EnqueueAddGold(2, FP(-30));
  w.Actions.EnqueueAddGold(9, FP(5));  // no such player
  w.Drain();
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{"gold 1 -150", "gold 2 -30"}));
  EXPECT_EQ(w.Players.AllPlayers()[0]->Gold(), FP(100));
  EXPECT_EQ(w.Players.AllPlayers()[1]->Gold(), FP(-30)) << "gold has no lower bound";
}

TEST(DirectActions, UnitCommandsGoToTheCommandBuffer) {
  StateWorld w;
  const Entity k = w.Unit("Knight");
  const Entity foe = w.Unit("Knight", 2);
  // A move to a unit and an attack order both end as AttackUnit; FromInput, true for the first and
  // false for the second, tells them apart. The buffer keeps queue order.
  w.Actions.EnqueueCommandMoveToUnitAction(k, foe);
  w.Actions.EnqueueCommandMoveToLocationAction(k, FVector(FP(4), FP(0), FP(5)));
  w.Actions.EnqueueAttackUnitAction(k, foe);
  w.Drain();
  auto buffer = w.Manager.GetBuffer<UnitCommandBufferElement>(k);
  ASSERT_EQ(buffer.Length(), 3);
  EXPECT_EQ(buffer[0].Type, UnitCommandType::AttackUnit) << "a unit sent to a unit attacks it";
  EXPECT_EQ(buffer[0].TargetEntity, foe);
  EXPECT_TRUE(static_cast<bool>(buffer[0].FromInput));
  EXPECT_EQ(buffer[1].Type, UnitCommandType::MoveToLocation);
  EXPECT_EQ(buffer[1].TargetLocation, FVector(FP(4), FP(0), FP(5)));
  EXPECT_EQ(buffer[2].Type, UnitCommandType::AttackUnit);
  EXPECT_FALSE(static_cast<bool>(buffer[2].FromInput));
}

TEST(ScriptQueriesTest, FindsFollowQueryOrder) {
  StateWorld w;
  // Both a and b lie 3 from the origin on opposite sides, so distance cannot separate them. The
  // arrow sits on the origin itself and must still lose, because its name does not match.
  const Entity a = w.Units.CreateUnit("Knight", 1, 1, FVector(FP(3), FP(0), FP(0)), FQuaternion::identity);
  const Entity b = w.Units.CreateUnit("Knight", 2, 5, FVector(FP(-3), FP(0), FP(0)), FQuaternion::identity);
  const Entity arrow = w.Units.CreateUnit("Arrow", 1, 1, FVector::zero(), FQuaternion::identity);
  const Entity far = w.Units.CreateUnit("Knight", 1, 1, FVector(FP(1000), FP(0), FP(1000)), FQuaternion::identity);

  Entity found;
  EXPECT_TRUE(w.Queries.FindUnitAtPositionByName("Knight", 0.0f, 0.0f, found));
  EXPECT_EQ(found, a) << "equally near: the first in query order";
  EXPECT_TRUE(w.Queries.FindUnitAtPositionByName("Knight", 900.0f, 900.0f, found));
  EXPECT_EQ(found, far) << "no radius limits the search";
  EXPECT_TRUE(w.Queries.FindUnitAtPositionByName("Knight", 1e30f, -1e30f, found)) << "an absurd point saturates";
  EXPECT_FALSE(w.Queries.FindUnitAtPositionByName("knight", 0.0f, 0.0f, found)) << "names compare case-sensitively";
  // A failed find resets the result to null, so the entity from the call before does not linger.
  EXPECT_TRUE(found.IsNull());

  EXPECT_EQ(w.Queries.FindUnitsByPlayerId(1), (std::vector<Entity>{a, far})) << "missiles left out";
  EXPECT_EQ(w.Queries.FindUnitsByName("Arrow"), (std::vector<Entity>{arrow}));
  EXPECT_EQ(w.Queries.FindUnitsByTeamId(5), (std::vector<Entity>{b}));
  EXPECT_TRUE(w.Queries.FindUnitByName("Knight", found));
  EXPECT_EQ(found, a);
  EXPECT_EQ(w.Queries.GetUnitCount(), 4);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
