// The local input system's view of the game read from real simulation components: whom the
// local player may select, move and command, and a tap through it recorded as commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Host/Input/GameLocalInputWorld.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "LocalInputFakes.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Testing {
namespace {

namespace pb = ::vorn::engine::proto;
namespace Sim = Simulation;
using Sim::Components::UnitComponent;
using Sim::Components::UnitStateFlags;
using Sim::Components::UnitStatsComponent;

class GameWorldView : public ::testing::Test {
 protected:
  // `selectable` sets a flag in the unit's stats, which is separate from SelectableComponent: that
  // component is attached to every unit made here, with its default state, even when the flag is
  // off.
  Entity Unit(pb::UnitComponent_UnitType type, std::int32_t player, bool alive = true, bool selectable = true) {
    const Entity e = entities.CreateEntity();
    UnitComponent unit;
    unit.PlayerId = player;
    unit.Info.UnitType = type;
    entities.AddComponentData(e, unit);
    UnitStatsComponent stats;
    stats.EntityState = Sim::Components::EntityState::Normal;
    stats.UnitState.Set(UnitStateFlags::Selectable, selectable);
    stats.UnitState.Set(UnitStateFlags::Dead, !alive);
    entities.AddComponentData(e, stats);
    entities.AddComponentData(e, Sim::SelectableComponent{});
    return e;
  }

  Platform::Ecs::EntityManager entities{"Simulation"};
  std::int32_t currentPlayer = 1;
  std::vector<Entity> selected;
  Sim::PickingResults picking;
  Host::GameLocalInputWorld::Hooks Hooks() {
    Host::GameLocalInputWorld::Hooks hooks;
    // The return type is spelled out because a lambda that deduced it would return a copy of the
    // vector. Both lambdas capture the fixture, so a world built from these hooks must not outlive
    // it.
    hooks.SelectedEntities = [this]() -> const std::vector<Entity>& { return selected; };
    hooks.Picking = [this] { return picking; };
    return hooks;
  }
};

TEST_F(GameWorldView, UnitFactsComeFromTheSimulationComponents) {
  const Entity tower = Unit(pb::UnitComponent_UnitType_STRUCTURE, 1);
  const Entity troop = Unit(pb::UnitComponent_UnitType_UNIT, 1);
  // The next four entities each change one argument of `troop`: player, type, alive or selectable.
  // A wrong answer in the table below therefore points at the fact that was misread.
  const Entity enemy = Unit(pb::UnitComponent_UnitType_UNIT, 2);
  const Entity missile = Unit(pb::UnitComponent_UnitType_MISSILE, 1);
  const Entity dead = Unit(pb::UnitComponent_UnitType_UNIT, 1, /*alive=*/false);
  const Entity locked = Unit(pb::UnitComponent_UnitType_UNIT, 1, true, /*selectable=*/false);
  const Entity bare = entities.CreateEntity();
  Sim::ChildrenComponent children;
  children.Parent = tower;
  entities.AddComponentData(troop, children);
  Sim::Movement::MovementComponent movement;
  movement.m_originalMoveSpeed = FP(2);
  entities.AddComponentData(troop, movement);
  // The enemy gets a movement component with its speed left at the default, yet the table expects
  // that it cannot move: having the component is not enough.
  entities.AddComponentData(enemy, Sim::Movement::MovementComponent{});
  auto abilities = entities.AddBuffer<Sim::AbilityBufferElement>(tower);
  Sim::AbilityBufferElement first;
  first.Id = 7;
  first.Enabled = true;
  // Enabled is left at its default here, and the check of slots[1] expects that to mean disabled.
  Sim::AbilityBufferElement second;
  second.Id = 8;
  abilities.Add(first);
  abilities.Add(second);
  // Overwrites the component that Unit attached. The fixture's `selected` list stays empty in this
  // test, so IsSelected can be true for the tower only by way of this component.
  entities.SetComponentData(tower, Sim::SelectableComponent{Sim::SelectableState::Selected});

  Host::GameLocalInputWorld world(entities, nullptr, [this] { return currentPlayer; }, Hooks());
  struct Case {
    const char* name;
    Entity e;
    bool selectable, moveable, selected, moves;
  };
  // The flags stand in the order selectable, moveable, selected, moves. Moveable follows the unit
  // type alone, so the enemy, dead and locked units have it. `bare` has no components and, like
  // the null entity, must get false throughout.
  const Case cases[] = {
      {"tower", tower, true, false, true, false},     {"troop", troop, true, true, false, true},
      {"enemy", enemy, false, true, false, false},    {"missile", missile, false, false, false, false},
      {"dead", dead, false, true, false, false},      {"locked", locked, false, true, false, false},
      {"bare", bare, false, false, false, false},     {"null", Entity::Null(), false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(world.CanBeSelected(c.e), c.selectable) << c.name;
    EXPECT_EQ(world.IsTouchMoveable(c.e), c.moveable) << c.name;
    EXPECT_EQ(world.IsSelected(c.e), c.selected) << c.name;
    EXPECT_EQ(world.CanMove(c.e), c.moves) << c.name;
  }
  EXPECT_EQ(world.Parent(troop), tower);
  EXPECT_EQ(world.Parent(tower), Entity::Null());
  const auto slots = world.Abilities(tower);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].Id, 7);
  EXPECT_TRUE(slots[0].Enabled);
  EXPECT_FALSE(slots[1].Enabled);
  EXPECT_FALSE(slots[0].IsRally);  // no catalog: no rally ability
  // The current player is read when asked: the enemy's owner may select it.
  currentPlayer = 2;
  EXPECT_TRUE(world.CanBeSelected(enemy));
  EXPECT_FALSE(world.CanBeSelected(troop));
  // A destroyed unit is gone for every question.
  entities.DestroyEntity(troop);
  EXPECT_FALSE(world.Exists(troop));
  EXPECT_EQ(world.Parent(troop), Entity::Null());
}

TEST_F(GameWorldView, ATapOnAnOwnTowerIsRecordedThroughTheGamesView) {
  const Entity tower = Unit(pb::UnitComponent_UnitType_STRUCTURE, 1);
  const Entity enemyTower = Unit(pb::UnitComponent_UnitType_STRUCTURE, 2);
  Host::GameLocalInputWorld world(entities, nullptr, [this] { return currentPlayer; }, Hooks());
  std::vector<std::string> log;
  RecordingCommands commands(log);
  Host::LocalInputSystem system;
  system.Bind(&commands, &world);
  const auto tap = [&](Entity target) {
    // The hook returns whatever `picking` holds when it is called, so the pick has to be in place
    // before the events are processed.
    picking = {target, true, At(1, 0, 1), target};
    for (const auto type : {Sim::InputEventType::TouchDown, Sim::InputEventType::TouchUp}) {
      Sim::InputEvent e;
      e.Type = type;
      system.EnqueueInputEvent(e);
      // Each event is followed by two updates, so the system gets a second pass before the next
      // event is queued.
      system.OnPresentationUpdate();
      system.OnPresentationUpdate();
    }
  };
  tap(enemyTower);  // not ours: a camera drag
  // Recorded commands change no selection, so the list is filled by hand; it gives the second tap
  // something to deselect.
  selected = {enemyTower};
  tap(tower);
  // The log spans both taps, so these two lines also show that the tap on the enemy tower recorded
  // nothing. The new unit is selected before the old one is deselected.
  EXPECT_EQ(log, (std::vector<std::string>{"select " + Text(tower), "deselect " + Text(enemyTower)}));
}

}  // namespace
}  // namespace VORN::Engine::Testing
