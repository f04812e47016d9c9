// The move and path-finding systems over real unit entities: path moves on a navmesh built from
// walkable triangles, failed paths, straight moves, lane walks set up by MoveAlongWaypoints,
// directional moves snapped onto the walkable area, and avoidance agents coming and going.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "platform/pathfinding/Pathfinder.h"

namespace VORN::Engine::Simulation {
namespace {

namespace Ecs = Platform::Ecs;
namespace Pf = Platform::Pathfinding;
using namespace Movement;
using Components::PositionComponent;
using Components::UnitComponent;
using Components::UnitStateFlags;
using Components::UnitStatsComponent;

// Adds one flat rectangle at height 0, split along the diagonal from (x0, z0) to (x1, z1). Quads
// share no vertices, so neighbours meet only where their edge coordinates agree.
void AddQuad(Pf::WalkableGeometry& g, float x0, float z0, float x1, float z1) {
  // Must be read before the insert: it is the index of this quad's first vertex. The second quad
  // starts at 4 and gets the triangles 4, 5, 6 and 4, 6, 7.
  const auto base = static_cast<std::uint32_t>(g.Vertices.size());
  g.Vertices.insert(g.Vertices.end(), {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}});
  // Both triangles wind the same way and face up (+y) as long as x0 < x1 and z0 < z1. Swapping the
  // bounds on one axis would turn the quad face down.
  g.Indices.insert(g.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A 20 x 20 floor with a slot [8, 12] x [0, 14] open at the top, and an island at x 30..34.
std::shared_ptr<Pf::Pathfinder> UFloor() {
  Pf::PathfindingData data;
  data.NavMesh.emplace();
  data.NavMesh->Settings.CellSize = 0.25f;
  data.NavMesh->Settings.CellHeight = 0.1f;
  data.NavMesh->Settings.TileSize = 16.0f;
  AddQuad(data.NavMesh->Geometry, 0, 0, 8, 20);
  AddQuad(data.NavMesh->Geometry, 12, 0, 20, 20);
  // This strip is the only link between the two arms, so a route from (4, 2) to (16, 2) has to
  // climb past z = 14 and come down again.
  AddQuad(data.NavMesh->Geometry, 8, 14, 12, 20);
  // Ten units of nothing lie between the floor's edge at x = 20 and the island, so a target here
  // is on the mesh but out of reach.
  AddQuad(data.NavMesh->Geometry, 30, 0, 34, 4);
  std::string error;
  std::unique_ptr<Pf::Pathfinder> pathfinder = Pf::Pathfinder::Create(data, error);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one. After a failure the null pointer is handed on.
  EXPECT_NE(pathfinder, nullptr) << error;
  return std::shared_ptr<Pf::Pathfinder>(std::move(pathfinder));
}

// Every test gets its own world, floor and systems, so agents, hooks and the clock never carry
// over from one test to the next.
class MovementWorld : public ::testing::Test {
 protected:
  MovementWorld() {
    pathfinding.SetPathfinder(UFloor());
    move.SetPathfindingSystem(&pathfinding);
    // One archetype holds what all kinds of move need, so a test can switch a unit between path,
    // lane and directional moves just by setting component data.
    archetype = manager().CreateArchetype<PositionComponent, UnitStatsComponent, UnitComponent, MovementComponent,
                                          WaypointsMoveComponent, PathfindingStateComponent, RvoComponent, PathfindingWayPoints>();
  }

  Ecs::EntityManager& manager() { return world.EntityManager(); }

  // Makes an idle ground unit. With the default speed of 2 and a step of 0.0625 it covers 0.125
  // units per tick, the figure behind the tick counts in the tests.
  Ecs::Entity Unit(FVector at, double speed = 2.0, double radius = 0.5) {
    const Ecs::Entity e = manager().CreateEntity(archetype);
    manager().SetComponentData(e, PositionComponent(at));
    UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    stats.UnitState.Set(UnitStateFlags::Ground, true);
    stats.OriginalRadius = FP(radius);
    manager().SetComponentData(e, stats);
    manager().SetComponentData(e, MovementComponent(FP(speed), FP::Zero));
    return e;
  }
  template <class T>
  T Get(Ecs::Entity e) {
    return manager().GetComponentData<T>(e);
  }
  // Pathfinding runs before movement, so what the move system changes in one tick reaches
  // pathfinding in the next. The clock moves first, so the first tick runs at time 0.0625, not at
  // zero.
  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      time += step;
      pathfinding.Tick(time, step);
      move.Tick(step);
    }
  }

  // Has to stay above the two system references: members are initialised in the order they are
  // declared, and both references come out of this world.
  Ecs::World world{"Movement"};
  PathfindingSystem& pathfinding = world.GetOrCreateSystem<PathfindingSystem>();
  MoveSystem& move = world.GetOrCreateSystem<MoveSystem>();
  Ecs::EntityArchetype archetype;
  // One sixteenth is a power of two, so repeated steps add up without rounding: eight of them at
  // speed 2 make exactly 1, which a test compares without tolerance.
  FP step = FP(0.0625);
  FP time;
};

TEST_F(MovementWorld, PathMoveWalksAroundTheWallToItsEnd) {
  const Ecs::Entity unit = Unit(FVector(FP(4), FP(0), FP(2)));
  ASSERT_TRUE(move.MoveToLocation(unit, FVector(FP(16), FP(0), FP(2)), true));
  const auto corners = manager().GetBuffer<PathfindingWayPoints>(unit).ToVector();
  // The start, a bend at each upper corner of the slot and the end make at least four corners.
  ASSERT_GE(corners.size(), 4u);
  const MovementComponent started = Get<MovementComponent>(unit);
  EXPECT_EQ(started.MoveType, MoveType::Pathfinding);
  // The destination is the route's last corner, not the point that was asked for, since the two
  // may differ slightly once the target is placed on the mesh.
  EXPECT_EQ(started.Destination, corners.back().Value);
  EXPECT_EQ(Get<PathfindingStateComponent>(unit).WaypointsMoveState, WaypointsMoveState::StartMoving);
  const RvoComponent rvo = Get<RvoComponent>(unit);
  EXPECT_TRUE(rvo.UpdatedTargetOrSpeed);
  // Corner 0 is where the unit stands, so avoidance steers for corner 1. The target is already set
  // by the call, before any tick, and takes x and z only.
  EXPECT_EQ(rvo.Target, (RvoFloat2{corners[1].Value.x.AsFloat(), corners[1].Value.z.AsFloat()}));

  int ticks = 0;
  // The cap turns a unit that never arrives into failed checks below instead of an endless loop.
  while (Get<MovementComponent>(unit).MoveType == MoveType::Pathfinding && ticks < 2000) {
    Tick();
    ++ticks;
    const FVector p = Get<PositionComponent>(unit).Value;
    // The box is half a unit smaller than the slot on each closed side (8.5 to 11.5, up to 13.5),
    // so brushing along an edge or rounding a corner does not count as crossing.
    EXPECT_FALSE(p.x > FP(8.5) && p.x < FP(11.5) && p.z < FP(13.5)) << "walked through the wall at tick " << ticks;
  }
  const MovementComponent done = Get<MovementComponent>(unit);
  EXPECT_EQ(done.MoveType, MoveType::Idle);
  EXPECT_TRUE(done.ReachDestination);
  EXPECT_EQ(Get<PathfindingStateComponent>(unit).WaypointsMoveState, WaypointsMoveState::Finished);
  // Arrival is exact, with no tolerance. Height is left out of the comparison.
  EXPECT_EQ(Get<PositionComponent>(unit).Value.x, corners.back().Value.x);
  EXPECT_EQ(Get<PositionComponent>(unit).Value.z, corners.back().Value.z);
}

TEST_F(MovementWorld, FailedPathChangesNothing) {
  const Ecs::Entity unit = Unit(FVector(FP(4), FP(0), FP(2)));
  MovementComponent before = Get<MovementComponent>(unit);
  // A marker value that neither target below would produce, so that any write to the field shows
  // up. The single waypoint added next does the same for the buffer.
  before.TargetPosition = FVector(FP(1), FP(2), FP(3));
  manager().SetComponentData(unit, before);
  manager().GetBuffer<PathfindingWayPoints>(unit).Add(PathfindingWayPoints(FVector(FP(9), FP(9), FP(9))));
  // Two ways to fail: (32, 2) is on the island, on the mesh but unconnected, while (80, 2) is far
  // from any floor.
  for (const FVector target : {FVector(FP(32), FP(0), FP(2)), FVector(FP(80), FP(0), FP(2))}) {
    EXPECT_FALSE(move.MoveToLocation(unit, target, true));
    const MovementComponent after = Get<MovementComponent>(unit);
    EXPECT_EQ(after.MoveType, MoveType::Idle);
    EXPECT_EQ(after.TargetPosition, before.TargetPosition);
    EXPECT_EQ(Get<PathfindingStateComponent>(unit).WaypointsMoveState, WaypointsMoveState::Paused);
    // Still the one marker: the failed call neither cleared the old route nor added to it.
    EXPECT_EQ(manager().GetBuffer<PathfindingWayPoints>(unit).Length(), 1);
    EXPECT_FALSE(Get<RvoComponent>(unit).UpdatedTargetOrSpeed);
  }
  // A unit that ignores pathing walks straight, even where no path exists.
  UnitStatsComponent stats = Get<UnitStatsComponent>(unit);
  // The same island target and the same path request as before now succeed, as a straight move.
  stats.UnitState.IgnorePathing.StaticCount = 1;
  manager().SetComponentData(unit, stats);
  EXPECT_TRUE(move.MoveToLocation(unit, FVector(FP(32), FP(0), FP(2)), true));
  EXPECT_EQ(Get<MovementComponent>(unit).MoveType, MoveType::MoveToPosition);
  EXPECT_EQ(Get<MovementComponent>(unit).Destination, FVector(FP(32), FP(0), FP(2)));
}

TEST_F(MovementWorld, StraightMoveWithoutAgentWalksAtItsSpeedAndEndsOnTheNextTick) {
  const Ecs::Entity unit = Unit(FVector(FP(0), FP(0), FP(0)));
  UnitStatsComponent stats = Get<UnitStatsComponent>(unit);
  stats.UnitState.SuppressCollision.StaticCount = 1;  // takes no part in avoidance
  manager().SetComponentData(unit, stats);
  ASSERT_TRUE(move.MoveToLocation(unit, FVector(FP(1), FP(0), FP(0)), false));
  // The first tick finds the unit idle, so its agent record is still locked: it starts one
  // tick late, then needs 0.5 s at 2 per second.
  Tick(1);
  EXPECT_EQ(Get<PositionComponent>(unit).Value.x, FP::Zero);
  // Eight ticks of 0.125 cover the one unit exactly.
  Tick(8);
  EXPECT_FALSE(pathfinding.HasAgent(unit));
  EXPECT_EQ(Get<PositionComponent>(unit).Value.x, FP(1));
  // The unit already stands on its target, but the order is still open; one more tick closes it.
  EXPECT_EQ(Get<MovementComponent>(unit).MoveType, MoveType::MoveToPosition);
  Tick();
  EXPECT_EQ(Get<MovementComponent>(unit).MoveType, MoveType::Idle);
  EXPECT_TRUE(Get<MovementComponent>(unit).ReachDestination);
}

TEST_F(MovementWorld, LaneWalksFromMoveAlongWaypointsToTheEnd) {
  std::vector<FVector2> left, right;
  for (int i = 0; i < 3; ++i) {
    // Nodes lie at x = 2, 7 and 12, with the left edge at z = 6 and the right edge at z = 2, so
    // the lane is 10 long and 4 wide.
    left.emplace_back(FP(2 + i * 5), FP(6));
    right.emplace_back(FP(2 + i * 5), FP(2));
  }
  const Data::Waypoints route(1, "Lane", left, right, false);
  // The hook hands out the address of a local, so it is only good while this test body runs. Other
  // ids give null.
  move.Hooks().Route = [&route](std::int32_t id) { return id == 1 ? &route : nullptr; };

  const Ecs::Entity probe = Unit(FVector(FP(2), FP(0), FP(4)));
  // Index -5 is raised to 0. The last argument picks the track across the lane: 0.5 is the middle,
  // z = 4, and 10 units remain from x = 2 to x = 12.
  EXPECT_TRUE(move.MoveAlongWaypoints(probe, 1, -5, FP(0.5)));
  EXPECT_EQ(Get<WaypointsMoveComponent>(probe).WaypointsNodeIndex, 0);
  EXPECT_EQ(Get<WaypointsMoveComponent>(probe).RemainingNodeDistance, FP(10));
  // Index 7 is cut to 3, one past the last node. Nothing is left to walk, so the call returns
  // false and the lane counts as finished.
  EXPECT_FALSE(move.MoveAlongWaypoints(probe, 1, 7, FP(0.5)));
  EXPECT_EQ(Get<WaypointsMoveComponent>(probe).WaypointsNodeIndex, 3);
  EXPECT_EQ(Get<WaypointsMoveComponent>(probe).WaypointsMoveState, WaypointsMoveState::Finished);
  // The probe stands at z = 4, right between the two creeps made next, and would take part in
  // their avoidance.
  manager().DestroyEntity(probe);

  // Two creeps side by side on their own tracks.
  const Ecs::Entity a = Unit(FVector(FP(2), FP(0), FP(5)));
  const Ecs::Entity b = Unit(FVector(FP(2), FP(0), FP(3)));
  // Offset 0.25 gives z = 6 - 4 * 0.25 = 5 and 0.75 gives z = 3, the rows the creeps already stand
  // on, so neither has to move sideways.
  ASSERT_TRUE(move.MoveAlongWaypoints(a, 1, 0, FP(0.25)));
  ASSERT_TRUE(move.MoveAlongWaypoints(b, 1, 0, FP(0.75)));
  for (const Ecs::Entity e : {a, b}) {
    MovementComponent m = Get<MovementComponent>(e);
    // The loop below runs only while a creep has this move type, so it is set by hand before the
    // first tick.
    m.MoveType = MoveType::Waypoints;
    manager().SetComponentData(e, m);
  }
  int ticks = 0;
  while ((Get<MovementComponent>(a).MoveType == MoveType::Waypoints || Get<MovementComponent>(b).MoveType == MoveType::Waypoints) &&
         ticks < 1000) {
    Tick();
    ++ticks;
  }
  EXPECT_LT(ticks, 120);  // 10 units at 2 per second is 80 ticks
  // The lane ends in the lane step that finds the last node within one step.
  for (const auto& [e, z] : {std::pair{a, 5}, std::pair{b, 3}}) {
    const FVector p = Get<PositionComponent>(e).Value;
    // 0.125 is one tick's walk, so a creep may stop up to that far short of the last node but
    // never beyond it.
    EXPECT_GE(p.x, FP(12) - FP(0.125));
    EXPECT_LE(p.x, FP(12));
    EXPECT_EQ(p.z, FP(z));
  }
  EXPECT_TRUE(Get<MovementComponent>(a).ReachDestination);
  EXPECT_EQ(Get<WaypointsMoveComponent>(a).WaypointsMoveState, WaypointsMoveState::Finished);
}

TEST_F(MovementWorld, DirectionalStepIsSeparatedThenSnappedOntoTheFloor) {
  // Walking west off the floor's edge: the proposal lands off the mesh and is snapped back.
  const Ecs::Entity unit = Unit(FVector(FP(0.5), FP(0), FP(5)), 8.0, 0.0);
  MovementComponent m = Get<MovementComponent>(unit);
  m.MoveType = MoveType::Directional;
  m.Direction = FVector(FP(-1), FP(0), FP(0));
  manager().SetComponentData(unit, m);
  std::vector<Ecs::Entity> stood, walked;
  // Both hooks write to local vectors. The exact comparisons have to come before the second half,
  // whose units could add events of their own.
  move.Hooks().UnitWalk = [&walked](Ecs::Entity e, const UnitComponent&, FP) { walked.push_back(e); };
  move.Hooks().UnitStand = [&stood](Ecs::Entity e, const UnitComponent&) { stood.push_back(e); };
  Tick();
  const FVector p = Get<PositionComponent>(unit).Value;
  EXPECT_GE(p.x, FP::Zero);  // back on the floor
  EXPECT_LT(p.x, FP(0.5));
  // A directional order lasts a single tick; to keep walking, it has to be given again.
  EXPECT_EQ(Get<MovementComponent>(unit).MoveType, MoveType::Idle);
  EXPECT_EQ(walked, std::vector<Ecs::Entity>{unit});
  Tick();  // idle now: one stand event
  EXPECT_EQ(stood, std::vector<Ecs::Entity>{unit});

  // Pushed out of a standing unit.
  const Ecs::Entity post = Unit(FVector(FP(5), FP(0), FP(5)));
  const Ecs::Entity mover = Unit(FVector(FP(4), FP(0), FP(5)), 4.0);
  m = Get<MovementComponent>(mover);
  m.MoveType = MoveType::Directional;
  m.Direction = FVector(FP(1), FP(0), FP(0));
  manager().SetComponentData(mover, m);
  Tick();  // proposal x = 4.25, within 1 of the post: pushed back to x = 4
  // The radii add up to 1 and the proposal is 0.75 away from the post, so the mover is pushed back
  // by 0.25, which cancels its whole step.
  EXPECT_NEAR(Get<PositionComponent>(mover).Value.x.AsDouble(), 4.0, 1e-3);
  EXPECT_EQ(Get<PositionComponent>(post).Value.x, FP(5));
}

TEST_F(MovementWorld, AgentsFollowTheirUnits) {
  const Ecs::Entity a = Unit(FVector(FP(2), FP(0), FP(2)));
  const Ecs::Entity b = Unit(FVector(FP(6), FP(0), FP(2)));
  ASSERT_TRUE(move.MoveToLocation(a, FVector(FP(6), FP(0), FP(2)), false));
  Tick();
  EXPECT_TRUE(pathfinding.HasAgent(a));
  EXPECT_TRUE(pathfinding.HasAgent(b));
  EXPECT_EQ(pathfinding.RvoSimulator().AgentCount(), 2u);
  // The test tells the pathfinding system nothing about this; the agent has to be gone after the
  // next tick all the same.
  manager().DestroyEntity(b);
  Tick();
  EXPECT_FALSE(pathfinding.HasAgent(b));
  EXPECT_EQ(pathfinding.RvoSimulator().AgentCount(), 1u);
  // Walking into a standing (locked) unit: it goes around, never through.
  const Ecs::Entity c = Unit(FVector(FP(4), FP(0), FP(2)));
  (void)c;
  float closest = 100.0f;
  // 80 ticks at 0.125 allow for 10 units of walking, ample for the 4 units to the target plus a
  // detour around the unit at x = 4.
  for (int i = 0; i < 80; ++i) {
    Tick();
    const FVector pa = Get<PositionComponent>(a).Value;
    closest = std::min(closest, std::hypot(pa.x.AsFloat() - 4.0f, pa.z.AsFloat() - 2.0f));
  }
  // Full clearance would be 1, the sum of both radii. The limit of 0.8 leaves some slack, while
  // walking straight through would bring the distance close to 0.
  EXPECT_GT(closest, 0.8f);
}

TEST_F(MovementWorld, PointQueryHasAOneUnitLimit) {
  // A marker that shows whether a failed query leaves the output untouched.
  FVector result(FP(7), FP(7), FP(7));
  EXPECT_FALSE(pathfinding.PointQuery(FVector(FP(-2), FP(0), FP(5)), result));
  EXPECT_EQ(result, FVector(FP(7), FP(7), FP(7)));
  // The floor starts at x = 0: a point 0.5 outside is moved onto it, the one 2 units outside above
  // is refused.
  EXPECT_TRUE(pathfinding.PointQuery(FVector(FP(-0.5), FP(0), FP(5)), result));
  EXPECT_EQ(pathfinding.PathQuery(FVector(FP(4), FP(0), FP(2)), FVector(FP(32), FP(0), FP(2))),
            FVector(FP(4), FP(0), FP(2)));  // the end-point form answers the start on failure
}

}  // namespace
}  // namespace VORN::Engine::Simulation
