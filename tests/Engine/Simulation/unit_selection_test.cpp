// Selection of units and troop groups, the selected and moving queries, the behaviour
// replacement, the ship restored by an early wave and a removed troop leaving its parent's list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Units/DirectStateActions.h"
#include "Engine/Simulation/Units/ScriptQueries.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = ::vorn::engine::proto;
using Platform::Ecs::Entity;
using Testing::EffectWorld;

// Covers the actions and queries around selection, troop groups, behaviour replacement and the
// ship's wave bonus. Selecting or deselecting a troop reaches its siblings through the parent's
// child list, and the parent itself stays out of it. SelectionWorld connects the handlers to a
// recorder, a replaceable ship and the unit catalog, so effects show up both as component values
// and as ordered strings. The tests mix queued actions, which need a drain, with Apply calls that
// act immediately. Expected numbers for mana and cooldowns derive from the level below.
constexpr const char* kLevel = R"({
  "units": {
    "Barracks": {"bindAbilityUi": true, "components": {"unit": {"unitType": "STRUCTURE"}}},
    "Soldier": {"components": {"behavior": {"behaviorType": "TD_TOWER_TROOP"},
                               "unitBattleData": {"enemySearchRange": 3}}},
    "Ship": {"components": {"mana": {"maxMana": 75, "startMana": 10}}, "references": {"abilityList": ["Nova", "Bolt"]}}
  },
  "abilities": {
    "Nova": {"effect": "Hit", "stats": {"period": 10, "maxCharge": 1, "useInitialCooldown": true}},
    "Bolt": {"effect": "Hit", "stats": {"period": 10, "maxCharge": 1}}
  },
  "effects": {"Hit": {"damage": {"damageAmount": 1}}}
})";

struct SelectionEvents final : DirectStateEvents {
  std::vector<std::string> Calls;
  void SelectEvent(Entity e, const Components::UnitComponent&, bool selected) override {
    Calls.push_back((selected ? "select " : "deselect ") + std::to_string(e.Index));
  }
  void ShowAbilitiesUi(Entity e, bool show) override { Calls.push_back((show ? "show ui " : "hide ui ") + std::to_string(e.Index)); }
  void OnUnitSelected(Entity e, bool selected) override {
    Calls.push_back((selected ? "script selected " : "script deselected ") + std::to_string(e.Index));
  }
  void CallWaveMessage(std::int32_t gold, std::int32_t mana) override {
    Calls.push_back("call wave " + std::to_string(gold) + " " + std::to_string(mana));
  }
  void RemoveFromParent(Entity e, Entity parent) override {
    // The parent's index is written first, then that of the troop that left.
    Calls.push_back("left " + std::to_string(parent.Index) + " " + std::to_string(e.Index));
  }
};

// The ship the restore acts on.
struct ShipServices final : DirectStateServices {
  // Stays null until a test assigns a unit, which stands for a player without a ship.
  Entity ShipUnit;
  Entity Ship() override { return ShipUnit; }
};

// Events and Ship are declared after Direct, so they are connected in the constructor body, when
// all members exist. No players are passed, so this world is unsuited to gold actions.
struct SelectionWorld : EffectWorld {
  SelectionWorld() : EffectWorld(kLevel) {
    Direct.InstallHandlers();
    Direct.SetEvents(&Events);
    Direct.SetServices(&Ship);
    Direct.SetUnits(&Catalogs.units);
  }
  std::string i(Entity e) const { return std::to_string(e.Index); }
  bool Selected(Entity e) const { return Queries.IsUnitSelected(e); }

  DirectStateActions Direct{Actions, nullptr};
  ScriptQueries Queries{Actions, Catalogs.units};
  SelectionEvents Events;
  ShipServices Ship;
};

TEST(UnitSelection, ATroopIsSelectedWithItsWholeGroupAndEachUnitOnlyOnce) {
  SelectionWorld w;
  const Entity barracks = w.Unit("Barracks");
  const Entity a = w.Units.CreateChildUnit(barracks, "Soldier", FVector::zero(), FQuaternion::identity);
  const Entity b = w.Units.CreateChildUnit(barracks, "Soldier", FVector::zero(), FQuaternion::identity);
  const Entity loner = w.Unit("Soldier");

  // Selecting b already selects a, so the action for a finds nothing to do. The events come in the
  // order of the parent's child list, a before b, and not in the order of the clicks.
  w.Actions.EnqueueSelectUnitAction(b);
  w.Actions.EnqueueSelectUnitAction(a);  // already selected with b: no second event
  w.Drain();
  EXPECT_TRUE(w.Selected(a));
  EXPECT_TRUE(w.Selected(b));
  EXPECT_FALSE(w.Selected(barracks)) << "the parent is not one of its troops";
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{"select " + w.i(a), "script selected " + w.i(a), "select " + w.i(b),
                                                      "script selected " + w.i(b)}));

  // A unit without a parent is selected alone; a type that binds the ability panel shows it.
  w.Events.Calls.clear();
  w.Direct.ApplySelect(loner);
  // For a type with bindAbilityUi the panel call falls between the select event and the script
  // call; the soldier before it raises just those two.
  w.Direct.ApplySelect(barracks);
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{"select " + w.i(loner), "script selected " + w.i(loner),
                                                      "select " + w.i(barracks), "show ui " + w.i(barracks),
                                                      "script selected " + w.i(barracks)}));

  w.Events.Calls.clear();
  // The first call clears both troops with two events apiece, which makes 4. The second finds them
  // deselected already and adds none.
  w.Direct.ApplyDeselect(a);
  w.Direct.ApplyDeselect(a);
  EXPECT_FALSE(w.Selected(a));
  EXPECT_FALSE(w.Selected(b));
  EXPECT_EQ(w.Events.Calls.size(), 4u) << "each troop is deselected once";
  // As with selecting, the panel changes before the script is told, so the hide call is second to
  // last.
  w.Direct.ApplyDeselect(barracks);
  EXPECT_EQ(w.Events.Calls.back(), "script deselected " + w.i(barracks));
  EXPECT_EQ(w.Events.Calls[w.Events.Calls.size() - 2], "hide ui " + w.i(barracks));

  // Gone units: nothing selected, nothing raised.
  w.Manager.DestroyEntity(loner);
  // Queries and selection accept a destroyed entity: the answer is false and no event follows.
  EXPECT_FALSE(w.Selected(loner));
  w.Events.Calls.clear();
  w.Direct.ApplySelect(loner);
  EXPECT_TRUE(w.Events.Calls.empty());
}

TEST(UnitSelection, ARemovedTroopLeavesItsParentsList) {
  SelectionWorld w;
  const Entity barracks = w.Unit("Barracks");
  const Entity a = w.Units.CreateChildUnit(barracks, "Soldier", FVector::zero(), FQuaternion::identity);
  const Entity b = w.Units.CreateChildUnit(barracks, "Soldier", FVector::zero(), FQuaternion::identity);
  // Removing the troop must also take it out of the barracks' child list. A stale entry there
  // would later be reached by group selection, which walks that list.
  w.Actions.EnqueueRemoveUnitAction(a, a);
  w.Drain();
  EXPECT_FALSE(w.Manager.Exists(a));
  const auto children = w.Manager.GetBuffer<ChildrenEntityBufferElement>(barracks, true);
  ASSERT_EQ(children.Length(), 1);
  EXPECT_EQ(children[0].ChildUnit, b);
  EXPECT_EQ(w.Events.Calls, std::vector<std::string>{"left " + w.i(barracks) + " " + w.i(a)});
}

// The query turns true once a component with the Walk state is stored, and a destroyed entity
// gives false instead of an error.
TEST(UnitQueries, MovingFollowsTheWalkAnimationState) {
  SelectionWorld w;
  const Entity e = w.Unit("Soldier");
  EXPECT_FALSE(w.Queries.IsUnitMoving(e));
  auto move = w.Manager.GetComponentData<Movement::MovementComponent>(e);
  move.MoveType = Movement::MoveType::Waypoints;
  EXPECT_FALSE(w.Queries.IsUnitMoving(e)) << "a move order alone is not walking";
  move.AnimationState = Movement::MoveAnimationState::Walk;
  w.Manager.SetComponentData(e, move);
  EXPECT_TRUE(w.Queries.IsUnitMoving(e));
  w.Manager.DestroyEntity(e);
  EXPECT_FALSE(w.Queries.IsUnitMoving(e));
}

TEST(UnitBehavior, SetBehaviourReplacesTheWholeComponentWithADisabledOne) {
  SelectionWorld w;
  const Entity e = w.Unit("Soldier");
  // Confirms that the behaviour starts out enabled; otherwise the disabled state checked after the
  // drain would prove no change.
  ASSERT_TRUE(static_cast<bool>(w.Manager.GetComponentData<TdBehaviorComponent>(e).Enabled));
  w.Actions.EnqueueSetBehavior(e, pb::BehaviorComponent::TD_CREEP);
  w.Drain();
  const auto td = w.Manager.GetComponentData<TdBehaviorComponent>(e);
  EXPECT_EQ(td.TdBehaviorType, pb::BehaviorComponent::TD_CREEP);
  // The new component carries the requested type and nothing else: it is disabled, with zero
  // defence radius and centre. Code that sets a behaviour cannot count on earlier values being
  // kept.
  EXPECT_FALSE(static_cast<bool>(td.Enabled));
  EXPECT_EQ(td.DefenseRadius, FP::Zero);
  EXPECT_EQ(td.DefenseAreaCenter, FVector::zero());
}

TEST(UnitWaves, AnEarlyWaveRestoresHalfTheShipsManaAndShortensItsCooldowns) {
  SelectionWorld w;
  w.Actions.EnqueueRestoreShip(FP(4));
  w.Drain();
  EXPECT_TRUE(w.Events.Calls.empty()) << "no ship: nothing, no message";

  const Entity ship = w.Unit("Ship");
  w.Ship.ShipUnit = ship;
  // Both lambdas read the world again at each call, so the same expression can be used before and
  // after a restore.
  const auto mana = [&] { return w.Manager.GetComponentData<Components::UnitManaComponent>(ship).CurMana(); };
  const auto cooldowns = [&] {
    const auto buffer = w.Manager.GetBuffer<AbilityBufferElement>(ship, true);
    return std::vector<FP>{buffer[0].Cooldown, buffer[1].Cooldown};
  };
  // Nova asks for an initial cooldown and starts at its full period of 10; Bolt does not and
  // starts ready at 0.
  ASSERT_EQ(cooldowns(), (std::vector<FP>{FP(10), FP::Zero}));
  w.Actions.EnqueueRestoreShip(FP(4));
  w.Drain();
  // Half of the maximum is 75 / 2 = 37.5. The message carries whole numbers and shows 37, but the
  // full amount is added: 10 + 37.5 = 47.5.
  EXPECT_EQ(w.Events.Calls, std::vector<std::string>{"call wave 0 37"});
  EXPECT_EQ(mana(), FP(47.5));
  // The tick's ability update counted the cooldown down by one tick before the drain.
  EXPECT_EQ(cooldowns(), (std::vector<FP>{FP(6) - FP(1) / FP(16), FP::Zero})) << "only abilities cooling down";

  // Called directly, so no tick passes in between. Mana rises by another 37.5 to 85, above the
  // maximum of 75, while the cooldown of 5.9375 less 20 stops at 0 and does not go negative.
  w.Direct.ApplyRestoreShip(FP(20));
  EXPECT_EQ(mana(), FP(85)) << "not clamped to the maximum";
  EXPECT_EQ(cooldowns(), (std::vector<FP>{FP::Zero, FP::Zero}));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
