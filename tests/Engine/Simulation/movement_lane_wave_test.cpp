// Lane walks in a full world: creeps spawned by a wave are put on their lane by the
// set-waypoints action and walk it to its end through the move and path-finding systems; the
// action's refusals (unknown lane, a start past the end, a unit that is gone).

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "SimulationTesting.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Simulation {
namespace {

namespace Ecs = Platform::Ecs;
using namespace Movement;
using Common::FixedPointMath::FVector2;
using Components::PositionComponent;
using Components::UnitStateFlags;
using Components::UnitStatsComponent;
using Data::DataReference;

// One lane of three nodes, 4 wide, along x from 0 to 20 at z 10 (its left edge is z 12), and
// one wave of two creeps a second apart.
class LaneLevel final : public SpawnLevelData {
 public:
  // The edges at z 12 and z 8 put the middle of the lane at z 10. Lane has id 1, which is the id
  // the sub-wave refers to and the one the fixture's route hook answers to.
  LaneLevel()
      : Lane(1, "lane", std::vector<FVector2>{{FP(0), FP(12)}, {FP(10), FP(12)}, {FP(20), FP(12)}},
             std::vector<FVector2>{{FP(0), FP(8)}, {FP(10), FP(8)}, {FP(20), FP(8)}}, false),
        Creeps("creeps", 1, {{DataReference("creep", 10), FP::Zero, FP::Zero}, {DataReference("creep", 10), FP(1), FP::Zero}}) {
    Wave = std::make_unique<Data::Wave>(1, "wave1", nullptr);
    // The sub-wave is given a reference to its wave, so the wave has to be allocated before this
    // entry can be added.
    Wave->SubWaves.emplace(0, Data::SubWave("lane", "a", 0, *Wave, {}, DataReference("lane", 1), 1, FP::Zero, {}, 0, false));
  }
  // The raw pointers handed out here and by the two lookups below point into this object, so they
  // hold only as long as the level lives.
  std::vector<Data::Wave*> LevelWaves() override { return {Wave.get()}; }
  const Data::Waypoints* Route(const Data::SubWave&) override { return &Lane; }
  const Data::SpawnGroupPattern* Group(const Data::SubWave&) override { return &Creeps; }
  Components::UnitComponent UnitOf(const DataReference& unit) override {
    Components::UnitComponent c;
    c.Info.TypeId = unit.Id();
    return c;
  }
  FP MaxHealthOf(const DataReference&) override { return FP(10); }
  bool FindUnit(const std::string&, DataReference&) override { return false; }
  Data::PlayerInfo* DefaultPlayer() override { return nullptr; }
  const nlohmann::ordered_json* GameEntities() override { return nullptr; }

  Data::Waypoints Lane;
  Data::SpawnGroupPattern Creeps;
  std::unique_ptr<Data::Wave> Wave;
};

// The base fixture is constructed first, so World already exists when the member initialisers look
// up the two systems.
struct LaneFixture : Testing::SimulationFixture {
  SpawnSystem& Spawn = *World->GetExistingSimulationSystem<SpawnSystem>();
  MoveSystem& Move = *World->GetExistingSimulationSystem<MoveSystem>();
  std::shared_ptr<LaneLevel> Level = std::make_shared<LaneLevel>();
  std::vector<Ecs::Entity> Creeps;

  LaneFixture() {
    // Any id but 1 gets a null route; the refusal test counts on this with lane 7. The lambda
    // reads Level through the fixture at each call.
    Move.Hooks().Route = [this](std::int32_t id) { return id == 1 ? &Level->Lane : nullptr; };
    Spawn.SetLevelData(Level);
    Spawn.SetUnitSpawner([this](const Components::UnitComponent& unit, FVector position, FQuaternion) {
      const Ecs::Entity e = Creep(position);
      Manager.SetComponentData(e, unit);
      // Creep numbers a unit from the size of this list, so recording the entity gives the next
      // spawn a new number: 1 for the first creep, 2 for the second.
      Creeps.push_back(e);
      return e;
    });
  }

  // A walking ground creep of speed 4 and radius 0.5 with every movement record.
  Ecs::Entity Creep(FVector at) {
    const Ecs::Entity e = MakeUnit(static_cast<std::int32_t>(Creeps.size()) + 1, -1, at);
    // Adds a record only where the unit lacks it, so values MakeUnit has set stay as they are. The
    // SetComponentData calls further down need these records to be present.
    const auto ensure = [&](auto value) {
      using T = decltype(value);
      if (!Manager.HasComponent<T>(e)) Manager.AddComponentData(e, value);
    };
    ensure(TurningComponent());
    ensure(TdBehaviorComponent());
    ensure(MovementComponent());
    ensure(WaypointsMoveComponent());
    ensure(PathfindingStateComponent());
    ensure(RvoComponent());
    if (!Manager.HasBuffer<PathfindingWayPoints>(e)) Manager.AddBuffer<PathfindingWayPoints>(e);
    // The stats are read, changed and written back as a whole, which keeps the other fields
    // MakeUnit filled in.
    UnitStatsComponent stats = Manager.GetComponentData<UnitStatsComponent>(e);
    stats.EntityState = Components::EntityState::Normal;
    stats.UnitState.Set(UnitStateFlags::Ground, true);
    stats.OriginalRadius = FP(0.5);
    Manager.SetComponentData(e, stats);
    Manager.SetComponentData(e, MovementComponent(FP(4), FP::Zero));
    // Facing +z, turning at 720 degrees per second: it turns to its lane before it walks.
    Manager.SetComponentData(e, Components::RotationComponent(FQuaternion::identity));
    Manager.SetComponentData(e, TurningComponent(FQuaternion::identity, FP(720)));
    TdBehaviorComponent behavior;
    behavior.Enabled = true;
    behavior.TdBehaviorType = ::vorn::engine::proto::BehaviorComponent_BehaviorType_TD_CREEP;
    Manager.SetComponentData(e, behavior);
    return e;
  }
  // Returns a copy. A change to it reaches the world only through SetComponentData.
  template <class T>
  T Get(Ecs::Entity e) {
    return Manager.GetComponentData<T>(e);
  }
};

// Waits for both creeps to finish the lane, then checks where they stopped and in which state. The
// step before the start command gives the spawn system the chance to set up its current wave.
TEST(LaneWave, SpawnedCreepsWalkTheirLaneToItsEnd) {
  LaneFixture f;
  f.Step();
  ASSERT_TRUE(f.Spawn.CurrentWave() != nullptr);
  f.Input.EnqueueStartWaves();
  int ticks = 0;
  // Fewer than two creeps counts as still walking. Otherwise the loop would end on its first
  // check, while the list is still empty, or once the first creep finished before the second
  // appeared.
  const auto walking = [&] {
    if (f.Creeps.size() < 2) return true;
    for (const Ecs::Entity e : f.Creeps) {
      if (f.Get<WaypointsMoveComponent>(e).WaypointsMoveState != WaypointsMoveState::Finished) return true;
    }
    return false;
  };
  // The cap ends the loop if a creep gets stuck, and the tick limit checked below then fails.
  // Walking and the one-second delay take about 80 + 16 = 96 ticks, so 140 leaves some 40 for
  // turning and settling.
  while (walking() && ticks < 400) {
    f.Step();
    ++ticks;
  }
  ASSERT_EQ(f.Creeps.size(), 2u);
  // 20 units of lane at 4 per second is 80 ticks; the second creep starts a second later.
  EXPECT_LT(ticks, 140);
  for (const Ecs::Entity e : f.Creeps) {
    const WaypointsMoveComponent lane = f.Get<WaypointsMoveComponent>(e);
    EXPECT_EQ(lane.WaypointsId, 1);
    // The nodes are 0, 1 and 2, so a finished walk stands one past the last.
    EXPECT_EQ(lane.WaypointsNodeIndex, 3);
    EXPECT_EQ(f.Get<MovementComponent>(e).MoveType, MoveType::Idle);
    // Walking to the end leaves the behavior state alone, unlike a start past the end, which the
    // next test covers.
    EXPECT_EQ(f.Get<TdBehaviorComponent>(e).BehaviorState, BehaviorState::WaypointMove);
    const FVector p = f.Get<PositionComponent>(e).Value;
    EXPECT_NEAR(p.x.AsDouble(), 20.0, 0.6);
    // The lane spans z 8 to 12; the creep's radius of 0.5 is allowed on either side.
    EXPECT_GT(p.z.AsDouble(), 7.5);
    EXPECT_LT(p.z.AsDouble(), 12.5);
  }
}

// The actions are queued first and the units changed afterwards, so the step has to cope with the
// state it finds and not the one at queueing time.
TEST(LaneWave, SetWaypointsRefusesUnknownLanesAndGoneUnitsAndEndsPastTheEnd) {
  LaneFixture f;
  f.Step();
  const Ecs::Entity unknown = f.Creep(FVector(FP(0), FP::Zero, FP(10)));
  const Ecs::Entity past = f.Creep(FVector(FP(0), FP::Zero, FP(10)));
  const Ecs::Entity gone = f.Creep(FVector(FP(0), FP::Zero, FP(10)));
  f.Actions.EnqueueSetUnitWaypointsAction(unknown, 7, FP(0.5), 0);
  // Node 5 lies beyond the three nodes: the lane is still assigned, but the index is held to 3 and
  // the walk counts as finished at once.
  f.Actions.EnqueueSetUnitWaypointsAction(past, 1, FP(0.5), 5);
  f.Actions.EnqueueSetUnitWaypointsAction(gone, 1, FP(0.5), 0);
  TdBehaviorComponent attacking = f.Get<TdBehaviorComponent>(past);
  // Starts from a state that differs from the expected RandomAttack, so the check below shows that
  // the action wrote it.
  attacking.BehaviorState = BehaviorState::AttackTarget;
  f.Manager.SetComponentData(past, attacking);
  // The queued action now names an entity that no longer exists; the step must get past it.
  f.Manager.DestroyEntity(gone);
  f.Step();
  EXPECT_EQ(f.Get<WaypointsMoveComponent>(unknown).WaypointsId, 0);
  EXPECT_EQ(f.Get<MovementComponent>(unknown).MoveType, MoveType::Idle);
  const WaypointsMoveComponent lane = f.Get<WaypointsMoveComponent>(past);
  EXPECT_EQ(lane.WaypointsId, 1);
  EXPECT_EQ(lane.WaypointsNodeIndex, 3);
  EXPECT_EQ(lane.WaypointsMoveState, WaypointsMoveState::Finished);
  EXPECT_EQ(f.Get<MovementComponent>(past).MoveType, MoveType::Idle);
  EXPECT_EQ(f.Get<TdBehaviorComponent>(past).BehaviorState, BehaviorState::RandomAttack);
  // Shows that a handler took the actions, so the refusals above were its decision and not actions
  // dropped for want of one.
  EXPECT_EQ(f.Actions.MissingHandlerCount(ActionType::SetWaypoints), 0);
}

// A world whose level comes with its routes: the level reaches the world only after its systems
// were initialised, so the lanes are read from it at their first use.
TEST(LaneWave, LanesComeFromTheLevelOfTheWorld) {
  auto level = std::make_shared<SharedData>();
  auto routes = std::make_shared<Data::WaypointsData>();
  routes->Load(nlohmann::ordered_json::parse(R"({"RoutesData": {"Main": {"PointPairs": [
      {"LeftPoint": {"X": 0, "Z": 12}, "RightPoint": {"X": 0, "Z": 8}},
      {"LeftPoint": {"X": 6, "Z": 12}, "RightPoint": {"X": 6, "Z": 8}}]}}})"));
  level->WaypointsData = routes;
  const std::int32_t main = routes->GetWaypointsId("Main");
  // Zero is also the id of a unit without a lane, so with it the final id check could pass
  // although nothing was assigned.
  ASSERT_NE(main, 0);
  HostServices services;
  services.SharedData = level;
  const std::unique_ptr<Bootstrap::GameWorld> world = Bootstrap::CreateAndInitializeWorld("VORN Player", services);
  // The input system is handed the addresses of these two locals, so they must outlive the last
  // update. They are destroyed before the world, which is why Dispose is called explicitly at the
  // end.
  HeadlessFixedStepPlatform host;
  LocalInputProxy proxy{false};
  InputSystem& input = *world->GetExistingSimulationSystem<InputSystem>();
  input.SetPlatform(&host);
  input.SetInputProxy(&proxy);
  ActionSystem& actions = *world->GetExistingSimulationSystem<ActionSystem>();
  Ecs::EntityManager& manager = world->SimulationWorld().EntityManager();
  // The records are set without being added first, so the unit archetype has to contain them all.
  // No route hook is installed here, which leaves the level as the source of the lane.
  const Ecs::Entity e = actions.CreateEntityAndInvalidateCachedWorldView(actions.UnitArchetype());
  manager.SetComponentData(e, PositionComponent(FVector(FP(0), FP::Zero, FP(10))));
  UnitStatsComponent stats;
  stats.EntityState = Components::EntityState::Normal;
  stats.UnitState.Set(UnitStateFlags::Ground, true);
  manager.SetComponentData(e, stats);
  manager.SetComponentData(e, MovementComponent(FP(4), FP::Zero));
  manager.SetComponentData(e, Components::RotationComponent(FQuaternion::identity));
  manager.SetComponentData(e, TurningComponent(FQuaternion::identity, FP(720)));
  actions.EnqueueSetUnitWaypointsAction(e, main, FP(0.5), 0);
  // Six units at speed 4 take 1.5 seconds, or 24 ticks, so 100 is ample. Running into the cap
  // shows up in the state check below.
  for (int tick = 0; tick < 100 && manager.GetComponentData<WaypointsMoveComponent>(e).WaypointsMoveState != WaypointsMoveState::Finished;
       ++tick) {
    // The host moves on before the update, once per tick, as this test drives the world without
    // the fixture's Step.
    host.Advance();
    world->GetSimulationSystemGroup().Update();
  }
  EXPECT_EQ(manager.GetComponentData<WaypointsMoveComponent>(e).WaypointsId, main);
  EXPECT_EQ(manager.GetComponentData<WaypointsMoveComponent>(e).WaypointsMoveState, WaypointsMoveState::Finished);
  EXPECT_NEAR(manager.GetComponentData<PositionComponent>(e).Value.x.AsDouble(), 6.0, 0.6);
  world->Dispose();
}

}  // namespace
}  // namespace VORN::Engine::Simulation
