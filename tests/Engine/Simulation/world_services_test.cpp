// The simulation services that world creation installs, through a real world built from the
// services fixture level (tests/apps/testdata/services_level): the creation check of every
// service slot, the command and spawn effect services, the ship and the immediate attack of the
// direct state actions, and the ability system's weapon cancelling and extended range.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/ServiceSlots.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "tests/Engine/Simulation/SampleLevelTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Components::PositionComponent;
using Components::RotationComponent;
using Components::UnitComponent;
using Movement::MovementComponent;
using Movement::MoveType;
using Movement::WaypointsMoveComponent;
using Platform::Ecs::Entity;

// The fixture level played without wave calls: each test steers it.
struct ServicesGame {
  std::shared_ptr<SharedData> level = Testing::LoadLevel(VORN_SERVICES_LEVEL);
  HeadlessGame game{level, 7, 1.0f, nullptr, false};

  ServicesGame() { Tick(2); }  // the placed units are created in the first tick

  Platform::Ecs::EntityManager& Manager() { return game.World().SimulationWorld().EntityManager(); }
  EffectWorldServices& Services() { return *game.Services(); }
  Entity Find(const std::string& name) {
    Entity e;
    EXPECT_TRUE(Services().Queries().FindUnitByName(name, e)) << name;
    return e;
  }
  // A unit of the player (or of the enemy, player -1) created and initialised at once.
  Entity Spawn(const std::string& type, FP x, FP z, std::int32_t player = 1) {
    const Data::UnitInfo* record = level->Catalogs().Units->Find(type);
    EXPECT_NE(record, nullptr) << type;
    UnitComponent unit;
    unit.PlayerId = unit.TeamId = player;
    unit.Info = UnitInitialization::TypeInfoOf(*record);
    const Entity e = Services().Units().SpawnUnit(unit, PositionComponent(FVector(x, FP::Zero, z)), RotationComponent(FQuaternion::identity));
    Services().Units().InitializeUnit(e, false);
    return e;
  }
  std::int32_t EffectId(const std::string& name) { return level->Catalogs().Effects->Find(name)->EffectId; }
  std::int32_t AbilityId(const std::string& name) { return level->Catalogs().Abilities->Find(name)->Id; }
  // Applies the effect at once, between two ticks, with `caster` as caster and source: what it
  // did is read before the units' AI takes it up.
  void Apply(const std::string& effect, Entity caster, const Target& target) {
    Services().Effects().ApplyEffect(EffectId(effect), EffectCaster::OtherCaster(caster, Manager()),
                                     EffectSource::UnitEffectSource(caster, Manager()), target);
  }
  // Calls the waves until the first one spawns.
  void StartWaves() {
    SpawnSystem& spawn = game.Spawn();
    for (int tick = 0; tick < 64 && spawn.Status != SpawnStatus::Spawning; ++tick) {
      if (spawn.Status == SpawnStatus::NotStarted) game.Input().EnqueueStartWaves();
      Tick();
    }
    ASSERT_EQ(spawn.Status, SpawnStatus::Spawning);
  }
  void Tick(int ticks = 1) {
    for (int admitted = 0; admitted < ticks;)
      if (game.Step()) ++admitted;
  }
  template <class C>
  C Get(Entity e) {
    return Manager().GetComponentData<C>(e);
  }
};

std::vector<std::string> Named(const std::vector<ServiceSlot>& slots, ServiceSlot::State state) {
  std::vector<std::string> names;
  for (const ServiceSlot& slot : slots)
    if (slot.SlotState == state) names.push_back(slot.Name + (slot.AwaitedBy.empty() ? "" : " (" + slot.AwaitedBy + ")"));
  return names;
}

TEST(WorldServices, CreationChecksEverySlotAndListsThoseAwaitingThePresentation) {
  ServicesGame g;
  const std::vector<ServiceSlot>& slots = g.game.World().ServiceSlots();
  EXPECT_TRUE(Named(slots, ServiceSlot::State::Unset).empty());
  // The seams of the effect kinds, the direct state actions, the evaluators and the game flow
  // are among the checked slots, and all are set.
  const std::vector<std::string> set = Named(slots, ServiceSlot::State::Set);
  for (const char* name : {"CommandEffects.Services", "SpawnEffects.Services", "DirectStateActions.Services", "EvaluationServices.Spawn",
                           "EvaluationServices.Movement", "AbilitySystem.Services.CancelWeaponAttack",
                           "AbilitySystem.Services.ExtendedRange", "SpawnSystem.UnitSpawner", "EndGameSystem.ShipLocator",
                           "EndGameSystem.EndGameResultSink", "AbilitySystem.Services.UnitAbilityStartEvent", "MoveSystem.Hooks.UnitWalk"}) {
    EXPECT_NE(std::find(set.begin(), set.end(), name), set.end()) << name;
  }
  EXPECT_EQ(Named(slots, ServiceSlot::State::AwaitingPresentation),
            (std::vector<std::string>{"DirectStateEvents.CallWaveMessage (the HUD)", "DirectStateEvents.ShowAbilitiesUi (the HUD)",
                                      "DirectStateEvents.RemoveFromMiniMap (the minimap)", "EffectEvents.UnitDeathMessage (the HUD)",
                                      "EvaluationServices.Terrain (the terrain)", "AbilitySystem.Services.ShowCommandRally (the HUD)",
                                      "AbilitySystem.Services.ShowCommandFail (the HUD)",
                                      "AbilitySystem.Services.ShowNotification (the HUD)",
                                      "AbilitySystem.Services.Translate (the localised texts)",
                                      "PathfindingSystem.PropPlacementControl (the terrain)",
                                      "GridPartitionSystem.DebugDraw (the debug drawer)"}));

  // A slot left at its default fails the check with its name.
  g.Services().Commands().SetServices(nullptr);
  g.game.World().GetExistingSimulationSystem<SpawnSystem>()->SetUnitSpawner({});
  try {
    CheckServiceSlots(ListServiceSlots(g.game.World()));
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "The world's simulation service slots <CommandEffects.Services>, <SpawnSystem.UnitSpawner> are not set.");
  }
  EXPECT_THROW(CheckServiceSlots({{"One.Slot", ServiceSlot::State::Unset, {}}}), std::logic_error);
  EXPECT_NO_THROW(CheckServiceSlots({{"One.Slot", ServiceSlot::State::AwaitingPresentation, "the HUD"}}));
}

// The light world of a level has few systems: it gets the services of those it has, and its
// check lists only their slots. A world without level data gets none and is not checked.
TEST(WorldServices, TheLightWorldAndAWorldWithoutLevelData) {
  HostServices services;
  services.SharedData = Testing::LoadLevel(VORN_SERVICES_LEVEL);
  const auto simple = Bootstrap::CreateAndInitializeSimpleWorld("W", services);
  ASSERT_NE(simple->Services(), nullptr);
  const std::vector<ServiceSlot>& slots = simple->ServiceSlots();
  EXPECT_TRUE(Named(slots, ServiceSlot::State::Unset).empty());
  for (const ServiceSlot& slot : slots) {
    EXPECT_EQ(slot.Name.rfind("AbilitySystem.", 0), std::string::npos) << "the light world has no ability system";
    EXPECT_EQ(slot.Name.rfind("SpawnSystem.", 0), std::string::npos) << "nor a spawn system";
  }
  const std::vector<std::string> set = Named(slots, ServiceSlot::State::Set);
  EXPECT_NE(std::find(set.begin(), set.end(), "CommandEffects.Services"), set.end());
  simple->Dispose();
  EXPECT_EQ(simple->Services(), nullptr);

  const auto bare = Bootstrap::CreateAndInitializeWorld("W", HostServices{});
  EXPECT_EQ(bare->Services(), nullptr);
  EXPECT_TRUE(bare->ServiceSlots().empty());
}

TEST(WorldServices, SetWaypointsGivesTheRouteByNameFromAUnitAndToTheNearestRoad) {
  ServicesGame g;
  const std::int32_t road = g.level->Catalogs().Waypoints->GetWaypointsId("Road");
  const Entity guard = g.Find("Guard");

  // By name: the road from its first node.
  const Entity named = g.Spawn("Grunt", FP(5), FP(10), -1);
  g.Apply("SendToRoad", guard, Target::FromEntity(named));
  auto route = g.Get<WaypointsMoveComponent>(named);
  EXPECT_EQ(route.WaypointsId, road);
  EXPECT_EQ(g.Get<MovementComponent>(named).MoveType, MoveType::Waypoints);
  EXPECT_EQ(g.Get<TdBehaviorComponent>(named).BehaviorState, BehaviorState::WaypointMove);
  EXPECT_EQ(g.Get<TdBehaviorComponent>(named).EngageStatus, EngageStatus::DisEngaged);

  // From a unit: the caster's route and node. The grunt on the road has walked past its first node.
  g.Tick(80);
  route = g.Get<WaypointsMoveComponent>(named);
  ASSERT_GE(route.WaypointsNodeIndex, 1);
  const Entity follower = g.Spawn("Grunt", FP(24), FP(10), -1);
  g.Apply("FollowCaster", named, Target::FromEntity(follower));
  EXPECT_EQ(g.Get<WaypointsMoveComponent>(follower).WaypointsId, road);
  EXPECT_EQ(g.Get<WaypointsMoveComponent>(follower).WaypointsNodeIndex, g.Get<WaypointsMoveComponent>(named).WaypointsNodeIndex);

  // The nearest road, at the middle of the road whatever the unit's place across it.
  const Entity lost = g.Spawn("Grunt", FP(30), FP(4), -1);
  g.Apply("NearestRoad", guard, Target::FromEntity(lost));
  route = g.Get<WaypointsMoveComponent>(lost);
  EXPECT_EQ(route.WaypointsId, g.level->Catalogs().Waypoints->GetWaypointsId("Trail"));
  EXPECT_EQ(route.Dispersal, FP::FromRaw(2147483648LL));
}

TEST(WorldServices, SetRallyPointMovesTheUnitsAndItsTroopsRallyPoints) {
  ServicesGame g;
  const Entity barracks = g.Find("Barracks");
  g.Tick(40);  // the muster behaviour has brought two soldiers
  const auto soldiers = g.Services().Queries().FindUnitsByName("Soldier");
  ASSERT_EQ(soldiers.size(), 2u);
  g.Apply("MoveRally", barracks, Target::FromLocation(FVector(FP(16), FP(5), FP(8))));
  EXPECT_EQ(g.Get<RallyPointComponent>(barracks).RallyPointLocalPosition, FVector(FP(4), FP::Zero, FP(3)));
  for (const Entity soldier : soldiers) {
    const auto link = g.Get<ChildrenComponent>(soldier);
    EXPECT_EQ(link.RallyPoint, FVector(FP(16), g.Get<PositionComponent>(barracks).Value.y, FP(8)));
    EXPECT_TRUE(link.RallyPointChanged);
  }
}

TEST(WorldServices, IssueAbilityCastsByNameAndByTag) {
  ServicesGame g;
  const std::int32_t zap = g.AbilityId("Zap");
  AbilitySystem& abilities = *g.game.World().GetExistingSimulationSystem<AbilitySystem>();
  for (const char* effect : {"CastZapByName", "CastZapByTag"}) {
    SCOPED_TRACE(effect);
    const Entity guard = g.Spawn("Guard", FP(10), FP(15));
    const Entity grunt = g.Spawn("Grunt", FP(12), FP(15), -1);
    ASSERT_TRUE(abilities.AbilityIsReady(zap, guard));
    g.Apply(effect, guard, Target::FromEntity(grunt));
    EXPECT_FALSE(abilities.AbilityIsReady(zap, guard)) << "the cast started";
  }
}

TEST(WorldServices, StopResetsAControllableUnitToItsPlace) {
  ServicesGame g;
  const Entity walker = g.Spawn("Walker", FP(8), FP(16));
  auto behavior = g.Get<GenericControllableUnitBehavior>(walker);
  behavior.BehaviorState = BehaviorState::MoveToLocation;
  behavior.TargetEntity = g.Find("Guard");
  behavior.SearchCoolDown = FP(3);
  g.Manager().SetComponentData(walker, behavior);
  g.Apply("Halt", walker, Target::FromEntity(walker));
  behavior = g.Get<GenericControllableUnitBehavior>(walker);
  EXPECT_EQ(behavior.BehaviorState, BehaviorState::RandomAttack);
  EXPECT_TRUE(behavior.TargetEntity.IsNull());
  EXPECT_EQ(behavior.LeashCenter, FVector(FP(8), FP::Zero, FP(16)));
}

TEST(WorldServices, SpawnOnTheNavmeshMovesThePointOffTheRock) {
  ServicesGame g;
  const std::size_t before = g.Services().Queries().FindUnitsByName("Walker").size();
  // Inside the rock (z 14..18), just off its edge.
  g.Apply("DropOnNavmesh", g.Find("Guard"), Target::FromLocation(FVector(FP(20), FP::Zero, FP(14.25))));
  const auto walkers = g.Services().Queries().FindUnitsByName("Walker");
  ASSERT_EQ(walkers.size(), before + 1);
  const FVector at = g.Get<PositionComponent>(walkers.back()).Value;
  EXPECT_LT(at.z, FP(14));
  EXPECT_GT(at.z, FP(13));
  EXPECT_TRUE(g.Services().Evaluation().IsPointOnNavmesh(at));
  EXPECT_FALSE(g.Services().Evaluation().IsPointOnNavmesh(FVector(FP(20), FP::Zero, FP(14.25))));
}

TEST(WorldServices, TheShipIsRestoredAndAnAttackStartsAtOnce) {
  ServicesGame g;
  const Entity ship = g.Find("Ship");
  g.Services().Direct().ApplyRestoreShip(FP(5));
  EXPECT_EQ(g.Get<Components::UnitManaComponent>(ship).CurMana(), FP(70)) << "20 and half the maximum of 100";

  // The guard's weapon needs a started wave, a target on the road and on the navigation mesh.
  g.StartWaves();
  const Entity guard = g.Find("Guard");
  const Entity grunt = g.Spawn("Grunt", FP(27), FP(10), -1);
  const Entity offRoad = g.Spawn("Grunt", FP(27), FP(15), -1);
  auto weapon = [&] { return g.Manager().GetBuffer<WeaponBufferElement>(guard, true)[0]; };
  ASSERT_EQ(weapon().Stage, WeaponStage::Ready);
  g.Services().Direct().AttackUnit(guard, offRoad);
  EXPECT_EQ(weapon().Stage, WeaponStage::Ready) << "the lane validator refuses a target off the road";
  g.Services().Direct().AttackUnit(guard, grunt);
  EXPECT_EQ(weapon().Stage, WeaponStage::PreSwing);
  EXPECT_EQ(weapon().Target, grunt);
}

TEST(WorldServices, AnAbilityRangeReachesFromEdgeToEdgeAndAPreparationCancelsTheSwing) {
  ServicesGame g;
  AbilitySystem& abilities = *g.game.World().GetExistingSimulationSystem<AbilitySystem>();
  const std::int32_t volley = g.AbilityId("Volley");
  // Range 3, the guard's radius 0.8 and the grunt's 0.4: a grunt 4.1 away is in reach, one 4.3
  // away is not.
  struct Case {
    FP distance;
    CheckAbilityResult result;
  };
  for (const Case c : {Case{FP(4.1), CheckAbilityResult::Success}, Case{FP(4.3), CheckAbilityResult::OutOfRange}}) {
    SCOPED_TRACE(c.distance.ToString());
    const Entity guard = g.Spawn("Guard", FP(6), FP(17));
    const Entity grunt = g.Spawn("Grunt", FP(6) + c.distance, FP(17), -1);
    // The guard's bow is mid-swing when the cast starts.
    auto weapons = g.Manager().GetBuffer<WeaponBufferElement>(guard);
    WeaponBufferElement bow = weapons[0];
    bow.Stage = WeaponStage::PreSwing;
    weapons.Set(0, bow);
    Target target = Target::FromEntity(grunt);
    EXPECT_EQ(abilities.TryStartAbility(volley, guard, target, false, false), c.result);
    const WeaponStage expected = c.result == CheckAbilityResult::Success ? WeaponStage::OnCanceled : WeaponStage::PreSwing;
    EXPECT_EQ(g.Manager().GetBuffer<WeaponBufferElement>(guard, true)[0].Stage, expected);
  }
}

}  // namespace
}  // namespace VORN::Engine::Simulation
