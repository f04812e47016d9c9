// Unit initialisation: ids in the order initialisations run (a morph takes a new one), queued
// initialisation, spawn height, the components a definition gives and the events of a new unit
// and of a morph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Platform::Ecs::Entity;
using Testing::EffectWorld;

// Follows units from their definition to an initialised entity and on through a morph. Tower fills
// nearly every part of a definition, Wall has only health and Bare has nothing, so together they
// show what is applied and what is left alone. CreateUnit initialises at once, while the Enqueue
// forms return an uninitialised entity that the next drain completes. Ids come from one counter
// that advances when an initialisation runs, not when an entity is made. RecordingEvents keeps the
// calls in order, since that order is part of what is checked.
constexpr const char* kLevel = R"({
  "units": {
    "Tower": {
      "components": {"unit": {"unitType": "STRUCTURE"}, "health": {"maxHealth": 500}, "unitValue": {"goldCost": 70},
                     "movement": {"unitHeight": 2}, "unitStats": {"radius": 1.5}},
      "references": {"abilityList": ["Sell"], "onStartAbility": "Sell",
                     "tagList": [{"name": "tower", "duration": 3, "count": 2}]},
      "cardId": 7
    },
    "Wall": {"components": {"health": {"maxHealth": 80}}},
    "Bare": {}
  },
  "abilities": {"Sell": {"effect": "Hit"}},
  "effects": {"Hit": {"damage": {"damageAmount": 1}}}
})";

// Records what initialisation tells its neighbours, in order.
struct RecordingEvents final : UnitLifecycleEvents {
  std::vector<std::string> Calls;
  void AddToGrid(Entity e, FVector, FP radius) override { Calls.push_back("grid " + std::to_string(e.Index) + " " + radius.ToString()); }
  void UnitSpawnEvent(Entity e, const Components::UnitComponent&) override { Calls.push_back("spawn " + std::to_string(e.Index)); }
  void UnitMorphEvent(Entity e, const Components::UnitComponent&) override { Calls.push_back("morph " + std::to_string(e.Index)); }
  void OnUnitSpawn(Entity e) override { Calls.push_back("script " + std::to_string(e.Index)); }
  void AddTag(Entity e, std::int32_t tree, const std::string& name, FP duration, std::int32_t count, std::int32_t bundle) override {
    // Tree and bundle are recorded too, so the -1 that both carry for a definition's own tag is
    // checked as well.
    Calls.push_back("tag " + std::to_string(e.Index) + " " + std::to_string(tree) + " " + name + " " + duration.ToString() + " " +
                    std::to_string(count) + " " + std::to_string(bundle));
  }
  void RemovePassiveBehaviorsForMorph(Entity e) override { Calls.push_back("remove behaviours " + std::to_string(e.Index)); }
  void RestorePassiveBehaviorsAfterMorph(Entity e) override { Calls.push_back("restore behaviours " + std::to_string(e.Index)); }
  void LinkTroop(Entity troop, Entity parent) override {
    Calls.push_back("troop " + std::to_string(troop.Index) + " of " + std::to_string(parent.Index));
  }
};

struct UnitWorld : EffectWorld {
  UnitWorld() : EffectWorld(kLevel) { Units.SetEvents(&Events); }
  // Fills in just the owner and the type; the remaining values are taken from the definition at
  // initialisation. The team equals the player here, so tests that need them to differ use
  // CreateUnit.
  Components::UnitComponent Of(const char* type, std::int32_t player = 1) {
    Components::UnitComponent unit;
    unit.PlayerId = player;
    unit.TeamId = player;
    unit.Info.TypeId = Catalogs.UnitId(type);
    return unit;
  }
  RecordingEvents Events;
};

TEST(UnitInit, IdsFollowInitialisationOrderAndAMorphTakesTheNextOne) {
  UnitWorld w;
  const Entity first = w.Unit("Tower");
  const Entity second = w.Unit("Wall");
  EXPECT_EQ(w.Id(first), 0);
  EXPECT_EQ(w.Id(second), 1);

  // Morph the first unit into a wall: same entity, next free id, not its old one.
  auto unit = w.Manager.GetComponentData<Components::UnitComponent>(first);
  // Initialisation takes the type from the stored component, so the new type must be written back
  // before InitializeUnit runs. The flag true makes the call a morph instead of a fresh start.
  unit.Info.TypeId = w.Catalogs.UnitId("Wall");
  w.Manager.SetComponentData(first, unit);
  w.Units.InitializeUnit(first, true);
  // Ids 0 and 1 are taken, so the morph receives 2 and the counter moves to 3. Anything that
  // stored the old id no longer matches this unit.
  EXPECT_EQ(w.Id(first), 2);
  EXPECT_EQ(w.Actions.NextEntityId(), 3);
  EXPECT_EQ(w.Health(first).MaxHealth, FP(80));
  // The wall's definition has no unit value: the tower's is kept.
  EXPECT_EQ(w.Manager.GetComponentData<Components::UnitValueComponent>(first).UnitGoldCost, FP(70));
}

TEST(UnitInit, QueuedInitialisationRunsInTheDrainAndSkipsADestroyedUnit) {
  UnitWorld w;
  const Entity queued = w.Units.EnqueueSpawnUnitAction(w.Of("Wall"), FVector(FP(1), FP(0), FP(2)), FQuaternion::identity);
  const Entity gone = w.Units.EnqueueSpawnUnitAction(w.Of("Wall"), FVector2(FP(3), FP(4)));
  // This 0 is not yet an assigned id, as the state below shows: the entity exists but is
  // uninitialised. After the drain the same 0 is a real id, the first one given out.
  EXPECT_EQ(w.Id(queued), 0);
  EXPECT_EQ(w.Stats(queued).EntityState, Components::EntityState::Uninitialized);
  // Destroyed while its initialisation is still queued. Had it used up an id, the counter would
  // read 2 after the drain instead of 1.
  w.Manager.DestroyEntity(gone);
  w.Drain();
  EXPECT_EQ(w.Stats(queued).EntityState, Components::EntityState::Normal);
  EXPECT_EQ(w.Id(queued), 0);
  EXPECT_EQ(w.Actions.NextEntityId(), 1) << "the destroyed unit takes no id";
  EXPECT_EQ(w.Health(queued).CurHealth(), FP(80));
}

TEST(UnitInit, SpawnHeightComesFromTheMovementComponent) {
  UnitWorld w;
  const FVector at(FP(5), FP(9), FP(7));
  // Only the height is replaced: the 9 passed in gives way to the tower's unitHeight of 2, or to 0
  // where a definition has no movement, while 5 and 7 stay.
  EXPECT_EQ(w.Units.SpawnPosition(w.Catalogs.UnitId("Tower"), at), FVector(FP(5), FP(2), FP(7)));
  EXPECT_EQ(w.Units.SpawnPosition(w.Catalogs.UnitId("Bare"), at), FVector(FP(5), FP(0), FP(7)));
  const Entity e = w.Units.CreateUnit("Tower", 2, 3, at, FQuaternion::identity);
  EXPECT_EQ(w.Manager.GetComponentData<Components::PositionComponent>(e).Value, FVector(FP(5), FP(2), FP(7)));
  const auto unit = w.Manager.GetComponentData<Components::UnitComponent>(e);
  EXPECT_EQ(unit.PlayerId, 2);
  EXPECT_EQ(unit.TeamId, 3);
  EXPECT_EQ(unit.CardId(), 7);
  EXPECT_EQ(unit.UnitType(), vorn::engine::proto::UnitComponent_UnitType_STRUCTURE);
  EXPECT_THROW(w.Units.CreateUnit("Nobody", 1, 1, at, FQuaternion::identity), std::invalid_argument);
}

TEST(UnitInit, ChildSpawnQueuesInitialisationThenTheTroopLink) {
  UnitWorld w;
  const Entity parent = w.Unit("Tower", 4);
  w.Events.Calls.clear();
  // Counted as a difference because the tower's on-start ability may already be in the queue.
  const std::size_t before = w.Actions.QueuedCount();
  const Entity troop = w.Units.EnqueueSpawnChildUnitAction(parent, w.Of("Wall", 4), FVector2(FP(1), FP(1)));
  // One action initialises the troop and the second links it. They must run in this order, so that
  // the parent is linked to a finished unit; the expected list ends with the troop call for that
  // reason. The grid radius is 0 because Wall defines none.
  EXPECT_EQ(w.Actions.QueuedCount(), before + 2);
  w.Drain();
  const std::vector<std::string> expected = {"grid " + std::to_string(troop.Index) + " 0",
                                             "spawn " + std::to_string(troop.Index),
                                             "script " + std::to_string(troop.Index),
                                             "troop " + std::to_string(troop.Index) + " of " + std::to_string(parent.Index)};
  EXPECT_EQ(w.Events.Calls, expected);
}

TEST(UnitInit, NewUnitAndMorphEventsAndTheDefinitionsTags) {
  UnitWorld w;
  int starts = 0;
  std::int32_t startedAbility = 0;
  // Has to be set before the tower is created and drained, or the on-start ability would go to
  // another handler. The counter shows that it starts once.
  w.Actions.SetHandler(ActionType::StartAbility, [&](ActionSystem&, const Action& a) {
    ++starts;
    startedAbility = a.AbilityId;
    EXPECT_EQ(a.Target.Entity, a.Entity) << "the on-start ability aims at the unit itself";
  });
  const Entity e = w.Unit("Tower");
  const std::string i = std::to_string(e.Index);
  // The script hears of the unit last, when grid, spawn event and tags are already in place. The
  // tag line reads tree -1, name, duration 3, count 2, bundle -1.
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{"grid " + i + " 1.5", "spawn " + i, "tag " + i + " -1 tower 3 2 -1",
                                                       "script " + i}));
  w.Drain();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(startedAbility, w.Catalogs.abilities.GetAbilityId("Sell"));

  w.Events.Calls.clear();
  w.Units.InitializeUnit(e, true);
  // Passive behaviours are taken off before the morph event and put back after it, and the tags
  // follow only then. Grid, spawn and script calls are absent because the entity was already
  // announced as new.
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{"remove behaviours " + i, "morph " + i, "restore behaviours " + i,
                                                       "tag " + i + " -1 tower 3 2 -1"}))
      << "a morph raises no spawn events and re-adds the definition's tags";
}

}  // namespace
}  // namespace VORN::Engine::Simulation
