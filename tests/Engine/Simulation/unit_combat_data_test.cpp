// What a new unit takes from its definition beyond health and stats: the archetype's records,
// the three behaviours with the data's numbers, movement and turning, the weapon and ability
// slots in data order, the rally point, the troop link and the spatial grid.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Units/UnitCombatData.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "platform/log/Log.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = ::vorn::engine::proto;
using Platform::Ecs::Entity;
using Testing::EffectWorld;

// The fractions used in this file are whole halves and quarters, which a double holds exactly, so
// the equality checks don't hinge on decimal rounding.
FP D(double v) { return FP(v); }

// Several entries hold decoys. Tower has unit-level radii of 99 that must lose to its nested
// battle data, and Barracks has an offset of 40 that must not show up. Tower's weapon list starts
// with Cannon although the catalog names Arrow first, so slot order can't come from the catalog by
// chance. Caster starts with an ability that its own list lacks.
constexpr const char* kLevel = R"({
  "units": {
    "Creep": {"components": {"behavior": {"behaviorType": "TD_CREEP"}, "movement": {"moveSpeed": 1.5, "unitHeight": 0.5},
                             "turning": {"turningSpeed": 90}}},
    "Guard": {"components": {"behavior": {"behaviorType": "DO_NOTHING"},
                             "unitBattleData": {"enemySearchRange": 3, "engageRadius": 2, "resetRadius": 9,
                                                "chaseInDefenseAreaOnly": true, "forceRescanPeriod": 1.25}}},
    "Tower": {"components": {"behavior": {"tdTypes": {"behaviorType": "TD_TOWER",
                                                      "unitBattleData": {"enemySearchRange": 6, "forceRescanPeriod": 0.5}}},
                             "unitBattleData": {"enemySearchRange": 99, "engageRadius": 99}},
              "references": {"weaponList": ["Cannon", "Arrow", "Cannon"], "abilityList": ["Volley", "Blink", "Rage"]}},
    "Hero": {"components": {"behavior": {"genericControllableUnit": {"leashRadius": 5, "leashResetRadius": 7}}}},
    "Scout": {"components": {"behavior": {"genericControllableUnit": {"leashRadius": 1, "forceRescan": {"period": 2}}}}},
    "Wanderer": {"components": {"behavior": {"wander": {"changeLocationPeriod": 2.5, "wanderRadius": 4}}}},
    "Barracks": {"components": {"rallyPoint": {"offset": {"x": 40, "y": 0, "z": 40}}, "unit": {"unitType": "STRUCTURE"}}},
    "Caster": {"references": {"abilityList": ["Blink"], "onStartAbility": "Rage"}},
    "Dot": {"miniMapConfig": {"showOnMiniMap": true}},
    "Bare": {}
  },
  "weapons": {
    "Arrow": {"effectName": "Hit", "family": "Bows", "stats": {"period": 2, "useInitialCooldown": true}},
    "Cannon": {"effectName": "Hit", "disabled": true, "stats": {"period": 3, "useCooldownOnEnable": true}}
  },
  "abilities": {
    "Volley": {"effect": "Hit", "stats": {"period": 4, "maxCharge": 2}},
    "Blink": {"effect": "Hit", "stats": {"period": 4, "maxCharge": 2, "useInitialCooldown": true}, "hide": true},
    "Rage": {"effect": "Hit", "stats": {"period": 1, "maxCharge": -1}, "disabled": true}
  },
  "effects": {"Hit": {"damage": {"damageAmount": 1}}}
})";

struct CombatWorld : EffectWorld {
  CombatWorld() : EffectWorld(kLevel) {}
  Entity At(const char* type, FVector position) { return Units.CreateUnit(type, 1, 1, position, FQuaternion::identity); }
  template <class T>
  T Get(Entity e) {
    // Returns a copy: a test that changes it has to write it back with SetComponentData.
    return Manager.GetComponentData<T>(e);
  }
  template <class T>
  std::vector<T> Buffer(Entity e) {
    // The elements are copied out, so a test holds a snapshot that later morphs and spawns leave
    // alone.
    const auto buffer = Manager.GetBuffer<T>(e, true);
    return {buffer.AsSpan().begin(), buffer.AsSpan().end()};
  }
  std::int32_t WeaponId(const char* name) { return Catalogs.weapons.GetWeaponId(name); }
  std::int32_t AbilityId(const char* name) { return Catalogs.abilities.GetAbilityId(name); }
  // Changes the type id and keeps the rest of the unit component. The new id has to be stored
  // before InitializeUnit runs, because that call gets nothing but the entity and the morph flag
  // and must find the type there.
  void Morph(Entity e, const char* type) {
    auto unit = Get<Components::UnitComponent>(e);
    unit.Info.TypeId = Catalogs.UnitId(type);
    Manager.SetComponentData(e, unit);
    Units.InitializeUnit(e, true);
  }
};

// The definition is empty, so these reads work only if creation adds the components and buffers
// whatever the data says. Systems can then query a unit without first asking what its type uses.
TEST(UnitCombatData, EveryUnitCarriesTheWholeArchetypeZeroedWhereUnused) {
  CombatWorld w;
  const Entity e = w.At("Bare", FVector(D(1), D(0), D(2)));
  EXPECT_FALSE(static_cast<bool>(w.Get<TdBehaviorComponent>(e).Enabled));
  EXPECT_FALSE(static_cast<bool>(w.Get<GenericControllableUnitBehavior>(e).Enabled));
  EXPECT_FALSE(static_cast<bool>(w.Get<WanderBehavior>(e).Enabled));
  EXPECT_EQ(w.Get<RallyPointComponent>(e).RallyPointLocalPosition, FVector::zero());
  EXPECT_TRUE(w.Get<ChildrenComponent>(e).Parent.IsNull());
  EXPECT_EQ(w.Get<SelectableComponent>(e).State, SelectableState::Unselected);
  EXPECT_FALSE(static_cast<bool>(w.Get<MiniMapComponent>(e).Enabled));
  EXPECT_FALSE(static_cast<bool>(w.Get<InterpolationInitializationData>(e).Initialized));
  EXPECT_EQ(w.Get<Movement::MoverComponent>(e).Type, Movement::MoverType::None);
  EXPECT_EQ(w.Get<Movement::MovementComponent>(e).OriginalMoveSpeed(), FP::Zero);
  EXPECT_EQ(w.Get<Movement::PathfindingStateComponent>(e).NodeIndex, 0);
  EXPECT_EQ(w.Get<Movement::RvoComponent>(e).Radius, 0.0f);
  EXPECT_TRUE(w.Buffer<WeaponBufferElement>(e).empty());
  EXPECT_TRUE(w.Buffer<AbilityBufferElement>(e).empty());
  EXPECT_TRUE(w.Buffer<PassiveBehaviorBufferElement>(e).empty());
  EXPECT_TRUE(w.Buffer<ChildrenEntityBufferElement>(e).empty());
  EXPECT_TRUE(w.Buffer<Movement::PathfindingWayPoints>(e).empty());
  // A definition that shows the unit on the minimap sets the flag.
  EXPECT_TRUE(static_cast<bool>(w.Get<MiniMapComponent>(w.At("Dot", FVector::zero())).Enabled));
}

TEST(UnitCombatData, TowerDefenceBehaviourTakesTheDataNumbers) {
  struct Case {
    const char* type;
    bool enabled;
    BehaviorType behaviorType;
    double defense, engage, reset, rescan;
    bool chase;
  };
  // Guard and Bare share the type DO_NOTHING; what tells a unit with a behaviour from one without
  // is the Enabled flag, so code must not infer "no behaviour" from the type.
  const Case cases[] = {
      // No sub-message and no battle data: an enabled creep with every radius 0 and no forced re-search.
      {"Creep", true, pb::BehaviorComponent::TD_CREEP, 0, 0, 0, 0, false},
      // Battle data with DO_NOTHING: enabled with type 0.
      {"Guard", true, pb::BehaviorComponent::DO_NOTHING, 3, 2, 9, 1.25, true},
      // The tower-defence settings' own battle data wins over the unit-level one.
      {"Tower", true, pb::BehaviorComponent::TD_TOWER, 6, 0, 0, 0.5, false},
      {"Bare", false, pb::BehaviorComponent::DO_NOTHING, 0, 0, 0, 0, false},
  };
  CombatWorld w;
  const FVector spawn(D(3), D(0), D(-4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const Entity e = w.At(c.type, spawn);
    const auto td = w.Get<TdBehaviorComponent>(e);
    EXPECT_EQ(static_cast<bool>(td.Enabled), c.enabled);
    EXPECT_EQ(td.TdBehaviorType, c.behaviorType);
    EXPECT_EQ(td.DefenseRadius, D(c.defense));
    // Tower expects 0 here, not 99: its nested battle data names no engage radius, and the record
    // replaces the unit-level one whole instead of being merged field by field.
    EXPECT_EQ(td.EngageRadius, D(c.engage));
    EXPECT_EQ(td.ResetRadius, D(c.reset));
    // A missing rescan period reads 0 for this behaviour, whereas the controllable one below uses
    // -1 for "off".
    EXPECT_EQ(td.ForceRescanParams.ForceRescanPeriod, D(c.rescan));
    EXPECT_EQ(static_cast<bool>(td.ChaseInDefenseAreaOnly), c.chase);
    // The centre is the spawn point (at the type's movement height).
    EXPECT_EQ(td.DefenseAreaCenter, c.enabled ? w.Get<Components::PositionComponent>(e).Value : FVector::zero());
    // One behaviour at a time: a tower-defence unit must leave the other two switched off.
    EXPECT_FALSE(static_cast<bool>(w.Get<GenericControllableUnitBehavior>(e).Enabled));
    EXPECT_FALSE(static_cast<bool>(w.Get<WanderBehavior>(e).Enabled));
  }
}

TEST(UnitCombatData, ControllableAndWanderBehavioursTakeTheDataNumbers) {
  CombatWorld w;
  const FVector spawn(D(-2), D(0), D(6));
  const Entity hero = w.At("Hero", spawn);
  const auto leash = w.Get<GenericControllableUnitBehavior>(hero);
  EXPECT_TRUE(static_cast<bool>(leash.Enabled));
  EXPECT_EQ(leash.LeashRadius, D(5));
  EXPECT_EQ(leash.LeashResetRadius, D(7));
  EXPECT_EQ(leash.ForceRescanParams.ForceRescanPeriod, -FP::One) << "no forced-rescan record: off";
  EXPECT_EQ(leash.LeashCenter, spawn);
  EXPECT_FALSE(static_cast<bool>(w.Get<TdBehaviorComponent>(hero).Enabled));
  // Scout does carry a forced-rescan record, so its period of 2 replaces the -1 that Hero gets.
  EXPECT_EQ(w.Get<GenericControllableUnitBehavior>(w.At("Scout", spawn)).ForceRescanParams.ForceRescanPeriod, D(2));

  const Entity wanderer = w.At("Wanderer", spawn);
  const auto wander = w.Get<WanderBehavior>(wanderer);
  EXPECT_TRUE(static_cast<bool>(wander.Enabled));
  EXPECT_EQ(wander.ChangeLocationPeriod, D(2.5));
  EXPECT_EQ(wander.WanderRadius, D(4));
  // Starts at zero and not at the 2.5 period.
  EXPECT_EQ(wander.ChangeLocationCd, FP::Zero);
  EXPECT_EQ(wander.WanderCenter, spawn);
}

TEST(UnitCombatData, AMorphKeepsTheCentresAndTheTargetButResetsTheRoutineState) {
  CombatWorld w;
  const Entity e = w.At("Creep", FVector(D(1), D(0), D(1)));
  const Entity target = w.At("Bare", FVector::zero());
  // These values come neither from spawning nor from Guard's data, so after the morph each field
  // shows whether it was kept, cleared or read anew.
  auto td = w.Get<TdBehaviorComponent>(e);
  td.DefenseAreaCenter = FVector(D(8), D(0), D(8));
  td.TargetEntity = target;
  td.SearchCoolDown = D(0.5);
  td.Fear = true;
  td.IdleParams.CheckIdle = true;
  td.IdleParams.UnitIsIdleLastFrame = true;
  w.Manager.SetComponentData(e, td);
  // The unit now stands at (5, 0, 5) while its centre is (8, 0, 8). A morph that took the centre
  // from the position again would be caught by the difference.
  w.Manager.SetComponentData(e, Components::PositionComponent(FVector(D(5), D(0), D(5))));

  w.Morph(e, "Guard");
  const auto morphed = w.Get<TdBehaviorComponent>(e);
  EXPECT_EQ(morphed.DefenseAreaCenter, FVector(D(8), D(0), D(8)));
  EXPECT_EQ(morphed.TargetEntity, target);
  EXPECT_TRUE(static_cast<bool>(morphed.IdleParams.CheckIdle));
  // The two idle fields sit in one struct but part ways: CheckIdle survives the morph, while the
  // memory of the last frame is cleared. Copying or resetting the struct whole would break one of
  // them.
  EXPECT_FALSE(static_cast<bool>(morphed.IdleParams.UnitIsIdleLastFrame));
  EXPECT_EQ(morphed.SearchCoolDown, FP::Zero);
  EXPECT_FALSE(static_cast<bool>(morphed.Fear));
  // The radius goes from Creep's 0 to Guard's 3, so the data numbers are read again even though
  // the centre and the target stay.
  EXPECT_EQ(morphed.DefenseRadius, D(3));
  // The guard has no movement: the creep's is kept, as is its turning.
  EXPECT_EQ(w.Get<Movement::MovementComponent>(e).OriginalMoveSpeed(), D(1.5));
}

TEST(UnitCombatData, MovementAndTurningComeFromTheDefinition) {
  CombatWorld w;
  // A facing other than identity, so a target rotation left at its default would not match the
  // unit's own.
  const FQuaternion facing = FQuaternion::Euler(FP::Zero, D(90), FP::Zero);
  Components::UnitComponent unit;
  unit.Info.TypeId = w.Catalogs.UnitId("Creep");
  // The entity comes back at once, but its initialisation waits for the drain. That gap lets the
  // test plant a waypoint id of 3 first and see it reset to 0 afterwards.
  const Entity e = w.Units.EnqueueSpawnUnitAction(unit, FVector(D(1), D(0), D(1)), facing);
  Movement::WaypointsMoveComponent lane;
  lane.WaypointsId = 3;
  w.Manager.SetComponentData(e, lane);
  w.Drain();
  const auto move = w.Get<Movement::MovementComponent>(e);
  EXPECT_EQ(move.OriginalMoveSpeed(), D(1.5));
  EXPECT_EQ(move.Height, D(0.5));
  EXPECT_EQ(move.MoveType, Movement::MoveType::Idle);
  EXPECT_EQ(w.Get<Movement::WaypointsMoveComponent>(e).WaypointsId, 0) << "the lane walk starts afresh";
  const auto turning = w.Get<TurningComponent>(e);
  EXPECT_EQ(turning.TurningSpeed, D(90));
  // No turn is under way at the start: the duration is zero and the target equals the current
  // rotation.
  EXPECT_EQ(turning.TurningDuration, FP::Zero);
  EXPECT_EQ(turning.TargetRotation(), w.Get<Components::RotationComponent>(e).Value()) << "aims where it faces";
}

TEST(UnitCombatData, WeaponSlotsFollowTheListOrderAndTheirRecords) {
  CombatWorld w;
  const Entity tower = w.At("Tower", FVector::zero());
  const auto weapons = w.Buffer<WeaponBufferElement>(tower);
  ASSERT_EQ(weapons.size(), 3u);
  EXPECT_EQ(weapons[0].Id, w.WeaponId("Cannon"));
  EXPECT_EQ(weapons[1].Id, w.WeaponId("Arrow"));
  EXPECT_EQ(weapons[2].Id, w.WeaponId("Cannon")) << "a weapon listed twice gets two slots";
  // Cannon: disabled, ready, full cooldown 3, cooldown on enable.
  EXPECT_FALSE(static_cast<bool>(weapons[0].Enabled));
  EXPECT_EQ(weapons[0].Stage, WeaponStage::Ready);
  // For weapons, `Cooldown` holds the full period and `CooldownTimer` the time still to wait.
  // Cannon therefore shows 3 and 0 while it is ready.
  EXPECT_EQ(weapons[0].Cooldown, D(3));
  EXPECT_EQ(weapons[0].CooldownTimer, FP::Zero);
  EXPECT_TRUE(weapons[0].UseCooldownOnEnable);
  // Arrow: enabled, in its family, cooling down for its period from the start.
  EXPECT_TRUE(static_cast<bool>(weapons[1].Enabled));
  EXPECT_NE(weapons[1].FamilyId, 0);
  EXPECT_EQ(weapons[1].Stage, WeaponStage::Cooldown);
  // With an initial cooldown the timer starts at the full period of 2, so the weapon can't fire
  // straight after the spawn.
  EXPECT_EQ(weapons[1].CooldownTimer, D(2));
  // The slots are stamped with the revision of the definition they were built from.
  EXPECT_EQ(w.Get<WeaponComponent>(tower).UnitDataRevision, w.Catalogs.units.Get("Tower")->Revision);

  // A morph into a type without weapons keeps them; a morph back rebuilds them from scratch.
  auto buffer = w.Manager.GetBuffer<WeaponBufferElement>(tower);
  // ElementAt gives access to the stored element, so this writes straight into the unit's buffer.
  // 0.25 serves as a marker: it must survive the morph into Bare and give way to a fresh 2 on the
  // way back.
  buffer.ElementAt(1).CooldownTimer = D(0.25);
  w.Morph(tower, "Bare");
  // Weapons differ from abilities here: a type without weapons leaves the old slots, while a type
  // without abilities empties its buffer.
  EXPECT_EQ(w.Buffer<WeaponBufferElement>(tower).size(), 3u);
  EXPECT_EQ(w.Buffer<WeaponBufferElement>(tower)[1].CooldownTimer, D(0.25));
  w.Morph(tower, "Tower");
  EXPECT_EQ(w.Buffer<WeaponBufferElement>(tower).size(), 3u);
  EXPECT_EQ(w.Buffer<WeaponBufferElement>(tower)[1].CooldownTimer, D(2));
}

TEST(UnitCombatData, AbilitySlotsTakeTheirChargesAndTheOnStartAbility) {
  CombatWorld w;
  const Entity tower = w.At("Tower", FVector::zero());
  const auto abilities = w.Buffer<AbilityBufferElement>(tower);
  ASSERT_EQ(abilities.size(), 3u);
  struct Expect {
    const char* name;
    AbilityStage stage;
    std::int32_t charge, maxCharge;
    double cooldown;
    bool enabled, hide;
  };
  // Volley starts full, with 2 of 2 charges and nothing to wait for. Blink has the same numbers
  // but begins its cooldown of 4 with no charge. Rage's maximum of -1 becomes the largest 32-bit
  // integer, and its starting charge is 0, not that maximum.
  const Expect expected[] = {
      {"Volley", AbilityStage::Ready, 2, 2, 0, true, false},
      {"Blink", AbilityStage::Cooldown, 0, 2, 4, true, true},            // initial cooldown: no charge yet
      {"Rage", AbilityStage::Ready, 0, 2147483647, 0, false, false},     // no upper limit
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(abilities[i].Id, w.AbilityId(expected[i].name));
    EXPECT_EQ(abilities[i].Stage, expected[i].stage);
    EXPECT_EQ(abilities[i].CurrentCharge, expected[i].charge);
    EXPECT_EQ(abilities[i].MaxCharge, expected[i].maxCharge);
    // In ability slots `Cooldown` is the time still to wait and `PeriodBase` the full period,
    // unlike weapon slots, where `Cooldown` is the period. Volley shows 0 here and 4 there.
    EXPECT_EQ(abilities[i].Cooldown, D(expected[i].cooldown));
    // One side is a std::string so that the text is compared; two char pointers would compare
    // addresses.
    EXPECT_EQ(abilities[i].PeriodBase, expected[i].name == std::string("Rage") ? D(1) : D(4));
    EXPECT_EQ(static_cast<bool>(abilities[i].Enabled), expected[i].enabled);
    EXPECT_EQ(static_cast<bool>(abilities[i].Hide), expected[i].hide);
  }

  // The on-start ability is appended when the list lacks it, once, and started once.
  int starts = 0;
  // Takes over the start action, so starts are counted and not carried out. The lambda refers to
  // the local counter, which must outlive the last drain.
  w.Actions.SetHandler(ActionType::StartAbility, [&](ActionSystem&, const Action&) { ++starts; });
  const Entity caster = w.At("Caster", FVector::zero());
  const auto slots = w.Buffer<AbilityBufferElement>(caster);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].Id, w.AbilityId("Blink"));
  EXPECT_EQ(slots[1].Id, w.AbilityId("Rage"));
  // A morph into its own type runs the whole rebuild. Appending would leave three or four slots.
  w.Morph(caster, "Caster");
  EXPECT_EQ(w.Buffer<AbilityBufferElement>(caster).size(), 2u) << "the ability list is rebuilt, not appended to";
  w.Drain();
  // One start belongs to the creation and one to the morph, so a morph does start the on-start
  // ability again. The count is read after the drain, once both have reached the handler.
  EXPECT_EQ(starts, 2);
  // A type without abilities clears the buffer (the ability list is always rewritten).
  w.Morph(caster, "Bare");
  EXPECT_TRUE(w.Buffer<AbilityBufferElement>(caster).empty());
}

TEST(UnitCombatData, RallyPointLeadsToTheClosestRoadAndTroopsGatherThere) {
  CombatWorld w;
  // `set` holds a pointer to the routes, so they must stay alive as long as units are initialised
  // with it.
  Data::WaypointsData routes;
  routes.Load(nlohmann::ordered_json::parse(R"({"RoutesData": {
      "Main": {"PointPairs": [{"LeftPoint": {"X": 0, "Z": -10}, "RightPoint": {"X": 2, "Z": -10}},
                              {"LeftPoint": {"X": 0, "Z": 10}, "RightPoint": {"X": 2, "Z": 10}}]},
      "Closed": {"DisableRally": true,
                 "PointPairs": [{"LeftPoint": {"X": 5, "Z": -10}, "RightPoint": {"X": 6, "Z": -10}},
                                {"LeftPoint": {"X": 5, "Z": 10}, "RightPoint": {"X": 6, "Z": 10}}]}}})"));
  // A copy of the world's catalogs with the routes added; the set that `w.Units` works with is
  // left as it was.
  Data::CatalogSet set = w.Catalogs.set;
  set.Waypoints = &routes;
  // A second initialiser on the same action system. The units of this test have to go through it,
  // since the routes were put into its set alone.
  UnitInitialization units(w.Actions, set);

  // The middle of the open route is x = 1; the closer rally-disabled route does not count.
  const Entity barracks = units.CreateUnit("Barracks", 1, 1, FVector(D(5), D(0), D(3)), FQuaternion::identity);
  EXPECT_EQ(w.Get<RallyPointComponent>(barracks).RallyPointLocalPosition, FVector(D(-4), D(0), D(0)))
      << "the definition's offset is not used";
  const Entity troop = units.CreateChildUnit(barracks, "Creep", FVector(D(5), D(0), D(3)), FQuaternion::identity);
  const auto link = w.Get<ChildrenComponent>(troop);
  EXPECT_EQ(link.Parent, barracks);
  // The link holds a world position, not a local one: the parent's place (5, 0, 3) plus its local
  // rally point (-4, 0, 0).
  EXPECT_EQ(link.RallyPoint, FVector(D(1), D(0), D(3)));
  EXPECT_TRUE(static_cast<bool>(link.RallyPointChanged));
  EXPECT_TRUE(link.RallyPointUnit.IsNull());
  EXPECT_EQ(link.LocalPositionOffset, FVector::zero());
  EXPECT_FALSE(link.IsOrphan(w.Manager));
  // The link is kept on both ends: the troop names its parent, and the parent lists the troop.
  const auto children = w.Buffer<ChildrenEntityBufferElement>(barracks);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].ChildUnit, troop);

  // A rally point already set survives a morph even after the unit moved.
  auto rally = w.Get<RallyPointComponent>(barracks);
  // Not a point the route search would yield. From the new place (9, 0, 9) a fresh search would
  // give (-8, 0, 0), so finding (0, 0, 2) afterwards proves the stored value was kept.
  rally.RallyPointLocalPosition = FVector(D(0), D(0), D(2));
  w.Manager.SetComponentData(barracks, rally);
  w.Manager.SetComponentData(barracks, Components::PositionComponent(FVector(D(9), D(0), D(9))));
  auto unit = w.Get<Components::UnitComponent>(barracks);
  w.Manager.SetComponentData(barracks, unit);
  // Called directly because `Morph` goes through `w.Units`, which lacks the routes of this test.
  units.InitializeUnit(barracks, true);
  EXPECT_EQ(w.Get<RallyPointComponent>(barracks).RallyPointLocalPosition, FVector(D(0), D(0), D(2)));

  w.Manager.DestroyEntity(barracks);
  // The troop's link is not rewritten when the parent goes. Being an orphan is worked out by
  // asking the manager, so the check needs no clean-up on the parent's side.
  EXPECT_TRUE(w.Get<ChildrenComponent>(troop).IsOrphan(w.Manager));
}

TEST(UnitCombatData, ANewUnitIsInTheGridAtOnceAndAfterTheRebuild) {
  CombatWorld w;
  auto& grid = *w.World->GetExistingSimulationSystem<GridPartitionSystem>();
  // The grid has to be set before the first unit is made, or creation would have no grid to add it
  // to.
  w.Units.SetGrid(&grid);
  // The two spawn places, (4, 0, 4) and (-6, 0, -6), are much further apart than the search radius
  // of 0.5, so neither query can pick up the other unit.
  const FVector at(D(4), D(0), D(4));
  std::vector<Entity> found;
  const Entity made = w.At("Creep", at);
  grid.GetUnitsInCircle(at, D(0.5), pb::CHECK_CENTER_ONLY, found);
  EXPECT_EQ(found, std::vector<Entity>{made}) << "created units are found before the next rebuild";

  // A queued spawn is in the grid once the drain has run it, in the same tick.
  Components::UnitComponent unit;
  unit.Info.TypeId = w.Catalogs.UnitId("Bare");
  const Entity queued = w.Units.EnqueueSpawnUnitAction(unit, FVector(D(-6), D(0), D(-6)), FQuaternion::identity);
  // Emptied before each query, so an earlier hit can't pass for a new one.
  found.clear();
  grid.GetUnitsInCircle(FVector(D(-6), D(0), D(-6)), D(0.5), pb::CHECK_CENTER_ONLY, found);
  EXPECT_TRUE(found.empty()) << "not before its initialisation";
  w.Drain();
  found.clear();
  grid.GetUnitsInCircle(FVector(D(-6), D(0), D(-6)), D(0.5), pb::CHECK_CENTER_ONLY, found);
  EXPECT_EQ(found, std::vector<Entity>{queued});
  // A further drain brings the rebuild, which has to find the unit by itself and must not lose
  // what creation had added directly.
  w.Drain();
  found.clear();
  grid.GetUnitsInCircle(at, D(0.5), pb::CHECK_CENTER_ONLY, found);
  EXPECT_EQ(found, std::vector<Entity>{made}) << "and the rebuild keeps it";

  // A morph does not add the unit a second time.
  w.Morph(made, "Creep");
  found.clear();
  grid.GetUnitsInCircle(at, D(0.5), pb::CHECK_CENTER_ONLY, found);
  EXPECT_EQ(found.size(), 1u);
}

TEST(UnitCombatData, TurnMoveToUseAbilityOnlyForPlayerControlledKinds) {
  for (int type = 0; type <= 12; ++type) {
    // Nothing but the type is set, so the answer must follow from it and not from Enabled or the
    // radii.
    TdBehaviorComponent behavior;
    behavior.TdBehaviorType = static_cast<BehaviorType>(type);
    const bool expected = type == pb::BehaviorComponent::GENERIC_CONTROLLABLE_UNIT || type == pb::BehaviorComponent::TD_HERO ||
                          type == pb::BehaviorComponent::TD_SUMMONED_TROOP;
    EXPECT_EQ(TurnMoveToUseAbility(behavior), expected) << type;
  }
  // Created after the loop, so the list below can hold nothing that the ordinary types logged.
  Platform::CapturingLogSink log;
  TdBehaviorComponent odd;
  odd.TdBehaviorType = static_cast<BehaviorType>(77);
  EXPECT_FALSE(TurnMoveToUseAbility(odd));
  // The whole list is compared, so an unknown type must be reported exactly once as an error, on
  // top of the false answer.
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            std::vector<std::string>{"Unhandled behavior type <77> for flag TurnMoveToUseAbility."});
}

}  // namespace
}  // namespace VORN::Engine::Simulation
