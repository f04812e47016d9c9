// The per-unit movement rules: lane walks, path corners, the move step with its avoidance
// input, the avoidance property rules, directional moves and the status check.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Simulation/Movement/MoveSteps.h"

namespace VORN::Engine::Simulation::Movement {
namespace {

using Components::UnitComponent;
using Components::UnitStateFlags;

// Shorthand for fractional inputs; whole numbers go through FP(n) directly. Expected values pass
// through the same conversion as the inputs, so most checks can ask for equality.
FP F(double v) { return FP(v); }

// A straight lane along +x: nodes at x = 0, 10, 20, 30; left edge z = 1, right edge z = -1.
Data::Waypoints StraightLane() {
  // With the left edge at z = 1 and the right edge at z = -1, a dispersal d puts a unit's track at
  // z = 1 - 2d. A dispersal of 0.5 is therefore the centre line z = 0, used by the tests that only
  // care about x. Each segment is exactly 10 long, which keeps the distances below easy to follow.
  std::vector<FVector2> left, right;
  for (int i = 0; i < 4; ++i) {
    left.emplace_back(FP(i * 10), FP(1));
    right.emplace_back(FP(i * 10), FP(-1));
  }
  return Data::Waypoints(1, "Lane", left, right, false);
}

// Baseline unit that is able to move. The tests change single fields of it to get a stunned,
// removed or airborne unit. Two walkers touch at a centre distance of 0.5 + 0.5 = 1, which the
// separation checks depend on.
UnitStatsComponent Walker() {
  UnitStatsComponent stats;
  stats.EntityState = Components::EntityState::Normal;
  stats.UnitState.Set(UnitStateFlags::Ground, true);
  stats.OriginalRadius = F(0.5);
  return stats;
}

// The set of components that one lane walker needs, put into the state it has just before its
// first lane step. Step picks the target and Walk covers the ground, so a test can run either
// alone, or overwrite the position between them to imitate a push.
struct LaneUnit {
  PositionComponent position;
  UnitStatsComponent stats = Walker();
  MovementComponent movement{FP(2), FP::Zero};
  WaypointsMoveComponent lane;

  LaneUnit(const Data::Waypoints& route, FVector at, std::int32_t node, FP dispersal) : position(at) {
    // The left edge is dereferenced unchecked, so the route given here must have edges. A route
    // without edges can only be handed to Step later.
    const std::int32_t count = static_cast<std::int32_t>(route.RouteLeftEdge->size());
    // A start node at or beyond the node count leaves nothing to walk, so such a record begins as
    // Finished.
    lane.WaypointsMoveState = node < count ? WaypointsMoveState::StartMoving : WaypointsMoveState::Finished;
    lane.WaypointsNodeIndex = node;
    lane.Dispersal = dispersal;
    // Counts the route from the start node onwards, so node 1 of the straight lane gives 20, not
    // 30. The way from the unit's own position to that node is not included.
    lane.RemainingNodeDistance = CalculateRouteLength(dispersal, node, route);
    lane.WayPointsCount = count;
    movement.MoveType = MoveType::Waypoints;
  }
  void Step(const Data::Waypoints& route, FP dt) { UpdateWaypoints(route, dt, position, stats, movement, lane); }
  // Walks straight to the target, as the move step does without neighbours.
  void Walk(FP dt) {
    // Movement is planar: the second component of these FVector2 values holds z.
    FVector2 p(position.Value.x, position.Value.z);
    const FVector2 t(movement.TargetPosition.x, movement.TargetPosition.z);
    const FP maxStep = movement.ModifiedMoveSpeed() * dt;
    // Landing exactly on the target when it is within reach prevents overshoot, and also keeps a
    // zero-length vector away from Normalize when the unit already stands there. At speed 2 and dt
    // 0.0625 the reach is 0.125.
    if (FVector2::Distance(p, t) <= maxStep) {
      p = t;
    } else {
      p = p + FVector2::Normalize(t - p) * maxStep;
    }
    // Height is carried over unchanged; only x and z come from the walk.
    position.Value = FVector(p.x, position.Value.y, p.y);
  }
};

TEST(LaneStep, StartTargetsTheGivenNodeAtItsDispersal) {
  const Data::Waypoints route = StraightLane();
  struct Case {
    double dispersal;
    double expectZ;
  };
  for (const Case c : {Case{0.0, 1.0}, Case{0.5, 0.0}, Case{1.0, -1.0}}) {
    // From node 1 the route length starts at 20. The first step takes off the 10 of the segment
    // from node 0 to node 1, which leaves the 10 expected below. The start at x = -3 has no
    // influence on that number.
    LaneUnit u(route, FVector(FP(-3), FP::Zero, FP::Zero), 1, F(c.dispersal));
    u.Step(route, F(0.0625));
    EXPECT_EQ(u.lane.WaypointsMoveState, WaypointsMoveState::Moving);
    EXPECT_EQ(u.lane.WaypointsNodeIndex, 1);
    // Dispersal blends the two edges: 0 gives the left edge, 1 the right edge and 0.5 the middle,
    // for example 1 - 2 * 0.5 = 0.
    EXPECT_EQ(u.movement.TargetPosition, FVector(FP(10), FP::Zero, F(c.expectZ))) << c.dispersal;
    EXPECT_EQ(u.movement.Destination, u.movement.TargetPosition);
    // The start step removes the segment into the start node once.
    EXPECT_EQ(u.lane.RemainingNodeDistance, FP(10));
    EXPECT_FALSE(u.movement.ReachDestination);
  }
}

// The start step only sets the target and does not test for arrival. A unit placed on its own node
// therefore needs a second step before it aims at the following node.
TEST(LaneStep, UnitStandingOnItsNodeTargetsTheNextOneTickLater) {
  const Data::Waypoints route = StraightLane();
  LaneUnit u(route, FVector(FP(10), FP::Zero, FP::Zero), 1, F(0.5));
  u.Step(route, F(0.0625));
  EXPECT_EQ(u.movement.TargetPosition.x, FP(10));
  // The unit has not moved, but it now counts as standing on node 1. The advance takes another 10
  // off the node distance, so 20 - 10 - 10 = 0 is left there and the 10 checked below is the way
  // to node 2.
  u.Step(route, F(0.0625));
  EXPECT_EQ(u.lane.WaypointsNodeIndex, 2);
  EXPECT_EQ(u.movement.TargetPosition.x, FP(20));
  // The start step took the segment into node 1 off, so the remaining distance is one
  // segment short of the walk left (20).
  EXPECT_EQ(u.lane.RemainingDistance(), FP(10));
}

TEST(LaneStep, FastUnitPassesSeveralNodesInOneTickAndFinishes) {
  const Data::Waypoints route = StraightLane();
  LaneUnit u(route, FVector(FP(0), FP::Zero, FP::Zero), 0, F(0.5));
  u.movement.SetOriginalMoveSpeed(FP(240));  // 15 units per 1/16 s
  u.Step(route, F(0.0625));                   // start: targets node 0 where it stands
  EXPECT_EQ(u.lane.WaypointsNodeIndex, 0);
  u.Step(route, F(0.0625));  // standing on node 0: targets node 1
  EXPECT_EQ(u.lane.WaypointsNodeIndex, 1);
  EXPECT_EQ(u.lane.RemainingNodeDistance, FP(20));
  // From x = 8, node 3 is 22 away and so out of reach of a step of 15, which is where the advance
  // stops. The same 22 is expected as DistanceToNextNode.
  u.position.Value.x = FP(8);
  u.Step(route, F(0.0625));  // node 1 and node 2 (4 and 12 away) lie within the step of 15
  EXPECT_EQ(u.lane.WaypointsNodeIndex, 3);
  EXPECT_EQ(u.movement.TargetPosition.x, FP(30));
  // Two more segments were passed within this one call: 20 - 10 - 10 = 0. Each node skipped must
  // take off its own segment, or the remaining distance would be too long.
  EXPECT_EQ(u.lane.RemainingNodeDistance, FP::Zero);
  EXPECT_EQ(u.lane.DistanceToNextNode, FP(22));
  u.Walk(F(0.0625));  // x = 23
  u.Walk(F(0.0625));  // x = 30
  u.Step(route, F(0.0625));
  // Arrival at the last node is noticed by the lane step that follows the walk, not by the walk
  // itself. It ends the move but leaves TargetPosition and Destination on the last node.
  EXPECT_EQ(u.movement.MoveType, MoveType::Idle);
  EXPECT_TRUE(u.movement.ReachDestination);
  EXPECT_EQ(u.lane.WaypointsMoveState, WaypointsMoveState::Finished);
  EXPECT_EQ(u.movement.TargetPosition.x, FP(30));
  EXPECT_EQ(u.movement.Destination.x, FP(30));
  EXPECT_FALSE(u.lane.MovingAndNotReachLastPart());
  // A finished record resumes without the start step.
  u.movement.MoveType = MoveType::Waypoints;
  u.Step(route, F(0.0625));
  EXPECT_EQ(u.lane.WaypointsMoveState, WaypointsMoveState::Moving);
}

TEST(LaneStep, WalkingTheLaneKeepsRemainingDistanceAndEndsAtTheLastNode) {
  const Data::Waypoints route = StraightLane();
  LaneUnit u(route, FVector(FP(0), FP::Zero, FP::Zero), 0, F(0.5));
  int ticks = 0;
  // Larger than the 30 units of the lane, so the first comparison in the loop passes whatever the
  // first step reports.
  FP previous = FP(1000);
  while (u.movement.MoveType == MoveType::Waypoints && ticks < 1000) {
    u.Step(route, F(0.0625));
    // The step that notices the arrival also ends the lane move, so the loop leaves before walking
    // or counting a tick for it.
    if (u.movement.MoveType != MoveType::Waypoints) break;
    // The remaining distance may stay level or fall but must not grow, also while the target
    // changes from one node to the next. The 0.01 allows for rounding.
    EXPECT_LE(u.lane.RemainingDistance(), previous + F(0.01));
    previous = u.lane.RemainingDistance();
    u.Walk(F(0.0625));
    ++ticks;
  }
  EXPECT_TRUE(u.movement.ReachDestination);
  EXPECT_NEAR(u.position.Value.x.AsDouble(), 30.0, 1e-3);
  // 30 / (2 * 0.0625) = 240. The margin of 3 leaves room for ticks that cover no full step, such
  // as the first one, which targets node 0 where the unit already stands.
  EXPECT_NEAR(ticks, 240, 3);  // 30 units at 2 per second in 1/16 s ticks
}

TEST(LaneStep, PushedPastItsNodeTheUnitAdvances) {
  const Data::Waypoints route = StraightLane();
  LaneUnit u(route, FVector(FP(0), FP::Zero, FP::Zero), 1, F(0.5));
  u.Step(route, F(0.0625));
  ASSERT_EQ(u.movement.TargetPosition.x, FP(10));
  // Node 1 lies at (10, 0), about 3.6 away, while one step covers 0.125. Nearness cannot trigger
  // the advance here; it has to come from the unit being past the node along the lane.
  u.position.Value = FVector(FP(13), FP::Zero, FP(2));  // pushed beyond node 1, far from it
  u.Step(route, F(0.0625));
  EXPECT_EQ(u.lane.WaypointsNodeIndex, 2);
  EXPECT_EQ(u.movement.TargetPosition.x, FP(20));
}

// Walking backwards, the unit aims at the node before its index. On node 0 the index therefore
// rests at 1, and the record stays Moving with the move type Waypoints: a backward walk does not
// finish the way a forward one does.
TEST(LaneStep, BackwardWalkStopsOnNodeZero) {
  const Data::Waypoints route = StraightLane();
  LaneUnit u(route, FVector(FP(25), FP::Zero, FP::Zero), 3, F(0.5));
  u.Step(route, F(0.0625));  // forward start: targets node 3
  u.lane.Backwards = true;
  // 600 ticks at 0.125 allow 75 units, far more than the way back to x = 0, so the checks also
  // cover many ticks of standing at the end.
  for (int i = 0; i < 600; ++i) {
    u.Step(route, F(0.0625));
    u.Walk(F(0.0625));
  }
  EXPECT_EQ(u.lane.WaypointsNodeIndex, 1);
  EXPECT_EQ(u.movement.TargetPosition.x, FP::Zero);
  EXPECT_EQ(u.lane.WaypointsMoveState, WaypointsMoveState::Moving);
  EXPECT_EQ(u.movement.MoveType, MoveType::Waypoints);
}

TEST(LaneStep, PausedStateLogsAndChangesNothingAndShortRoutesEnd) {
  const Data::Waypoints route = StraightLane();
  LaneUnit u(route, FVector(FP(0), FP::Zero, FP::Zero), 1, F(0.5));
  u.lane.WaypointsMoveState = WaypointsMoveState::Paused;
  const WaypointsMoveComponent before = u.lane;
  u.Step(route, F(0.0625));
  EXPECT_EQ(u.lane.WaypointsNodeIndex, before.WaypointsNodeIndex);
  EXPECT_EQ(u.lane.WaypointsMoveState, WaypointsMoveState::Paused);
  // A record that names more nodes than its route has ends instead of reading past the edges.
  const Data::Waypoints empty(2, "Empty", std::nullopt, std::nullopt, false);
  // The record is built from the four-node lane and then stepped with a route that has no edges,
  // because the constructor itself needs them.
  LaneUnit v(route, FVector(FP(0), FP::Zero, FP::Zero), 1, F(0.5));
  v.Step(empty, F(0.0625));
  EXPECT_EQ(v.movement.MoveType, MoveType::Idle);
  EXPECT_EQ(v.lane.WaypointsMoveState, WaypointsMoveState::Finished);
}

// The length runs from the given node to the end: 3 segments from node 0, 1 from node 2. The last
// node gives zero, and so does an index beyond the route, 99 here, instead of a read past the
// edges.
TEST(RouteLength, SumsSegmentsFromTheStartNode) {
  const Data::Waypoints route = StraightLane();
  EXPECT_EQ(CalculateRouteLength(F(0.5), 0, route), FP(30));
  EXPECT_EQ(CalculateRouteLength(F(0.5), 2, route), FP(10));
  EXPECT_EQ(CalculateRouteLength(F(0.5), 3, route), FP::Zero);
  EXPECT_EQ(CalculateRouteLength(F(0.5), 99, route), FP::Zero);
  // A default record does not count as walking a lane, so units that have never been on one are
  // not treated as lane walkers.
  EXPECT_EQ(WaypointsMoveComponent{}.MovingAndNotReachLastPart(), false);
}

// Each point is converted to a PathfindingWayPoints by the range constructor of the vector.
std::vector<PathfindingWayPoints> Corners(std::initializer_list<FVector> points) {
  return std::vector<PathfindingWayPoints>(points.begin(), points.end());
}

// Stands in for the result of the avoidance calculation when nobody is in the way: the proposed
// point is the target itself, at the given speed. The point is a float pair, with z as its second
// value.
RvoComponent Unobstructed(FVector target, float speed) {
  RvoComponent rvo;
  rvo.CalculatedTargetPoint = {target.x.AsFloat(), target.z.AsFloat()};
  rvo.CalculatedSpeed = speed;
  return rvo;
}

// Corner 0 is where the path begins, so the first update already aims at corner 1.
TEST(PathAndMoveSteps, TwoCornerPathWalksToCornerOneAndFinishes) {
  const auto corners = Corners({FVector(FP(0), FP(0), FP(0)), FVector(FP(3), FP(0), FP(0))});
  PositionComponent position(FVector(FP(0), FP(0), FP(0)));
  const UnitStatsComponent stats = Walker();
  MovementComponent movement(FP(2), F(0.5));
  movement.MoveType = MoveType::Pathfinding;
  PathfindingStateComponent path;
  path.WaypointsMoveState = WaypointsMoveState::StartMoving;
  int ticks = 0;
  while (movement.MoveType == MoveType::Pathfinding && ticks < 100) {
    // This must run before the move step, because it sets the TargetPosition from which the
    // proposal below is built in the same tick.
    UpdatePathfindingMove(position, stats, movement, path, corners);
    std::optional<FVector> facing;
    MoveWithLocalAvoidance(corners, position, stats, movement, facing, path, 0.0625f, Unobstructed(movement.TargetPosition, 2.0f));
    ++ticks;
  }
  EXPECT_EQ(movement.MoveType, MoveType::Idle);
  EXPECT_TRUE(movement.ReachDestination);
  EXPECT_EQ(path.WaypointsMoveState, WaypointsMoveState::Finished);
  EXPECT_EQ(position.Value, FVector(FP(3), F(0.5), FP(0)));  // arrival takes the height
  // 3 / (2 * 0.0625) = 24. The exact count shows that the move step which arrives also ends the
  // path; no further tick is spent on noticing it.
  EXPECT_EQ(ticks, 24);                                    // 3 units at 2 per second
}

TEST(PathAndMoveSteps, PushedPastACornerSwitchesToTheNext) {
  const auto corners = Corners({FVector(FP(0), FP(0), FP(0)), FVector(FP(4), FP(0), FP(0)), FVector(FP(4), FP(0), FP(4))});
  PositionComponent position(FVector(FP(0), FP(0), FP(0)));
  MovementComponent movement(FP(2), FP::Zero);
  movement.MoveType = MoveType::Pathfinding;
  PathfindingStateComponent path;
  path.WaypointsMoveState = WaypointsMoveState::StartMoving;
  UpdatePathfindingMove(position, Walker(), movement, path, corners);
  ASSERT_EQ(path.NodeIndex, 1);
  // The first leg runs along +x to x = 4, so x = 5 is past its end although the unit is still
  // about 1.4 away from the corner and never stood on it.
  position.Value = FVector(FP(5), FP(0), FP(-1));  // beyond the line through corner 1
  UpdatePathfindingMove(position, Walker(), movement, path, corners);
  EXPECT_EQ(path.NodeIndex, 2);
  EXPECT_EQ(movement.TargetPosition, FVector(FP(4), FP(0), FP(4)));
}

TEST(PathAndMoveSteps, MoveStepCases) {
  // Ordered to its own position: placed at the height and done at once.
  {
    // The start height of 7 differs from the target's 0, yet the order counts as fulfilled:
    // arrival looks at x and z only. The result takes y from the component's height of 0.5, not
    // from the target.
    PositionComponent position(FVector(FP(2), FP(7), FP(2)));
    MovementComponent movement(FP(2), F(0.5));
    movement.MoveType = MoveType::MoveToPosition;
    movement.TargetPosition = FVector(FP(2), FP(0), FP(2));
    PathfindingStateComponent path;
    std::optional<FVector> facing;
    MoveWithLocalAvoidance({}, position, Walker(), movement, facing, path, 0.0625f, RvoComponent{});
    EXPECT_EQ(position.Value, FVector(FP(2), F(0.5), FP(2)));
    EXPECT_TRUE(movement.ReachDestination);
    EXPECT_EQ(movement.MoveType, MoveType::Idle);
    EXPECT_EQ(movement.AnimationState, MoveAnimationState::Idle);
  }
  // Locked: stays, still walking, no facing.
  {
    // The height of 3 must survive even though the component's height is zero, since a locked unit
    // does not arrive and only arrival writes the height.
    PositionComponent position(FVector(FP(0), FP(3), FP(0)));
    MovementComponent movement(FP(2), FP::Zero);
    movement.MoveType = MoveType::MoveToPosition;
    movement.TargetPosition = FVector(FP(5), FP(0), FP(0));
    RvoComponent rvo = Unobstructed(movement.TargetPosition, 2.0f);
    rvo.Locked = true;
    PathfindingStateComponent path;
    std::optional<FVector> facing;
    MoveWithLocalAvoidance({}, position, Walker(), movement, facing, path, 0.0625f, rvo);
    EXPECT_EQ(position.Value, FVector(FP(0), FP(3), FP(0)));
    EXPECT_EQ(movement.AnimationState, MoveAnimationState::Walk);
    EXPECT_FALSE(facing);
  }
  // A step that does not arrive keeps y; the step is the proposal clamped by speed x dt.
  {
    PositionComponent position(FVector(FP(0), FP(3), FP(0)));
    MovementComponent movement(FP(2), FP::Zero);
    movement.MoveType = MoveType::MoveToPosition;
    movement.TargetPosition = FVector(FP(5), FP(0), FP(0));
    PathfindingStateComponent path;
    std::optional<FVector> facing;
    // 2 * 0.25 = 0.5, so the unit gets to x = 0.5 on its way to 5.
    MoveWithLocalAvoidance({}, position, Walker(), movement, facing, path, 0.25f, Unobstructed(movement.TargetPosition, 2.0f));
    EXPECT_EQ(position.Value, FVector(F(0.5), FP(3), FP(0)));
    ASSERT_TRUE(facing);
    // Rotations are compared instead of vectors because only the direction of the facing matters
    // here, not its length.
    EXPECT_EQ(FQuaternion::LookRotation(*facing), FQuaternion::LookRotation(FVector(FP(1), FP(0), FP(0))));
  }
  // Cannot move: idle animation, no step.
  {
    PositionComponent position(FVector(FP(0), FP(0), FP(0)));
    MovementComponent movement(FP(2), FP::Zero);
    movement.MoveType = MoveType::MoveToPosition;
    movement.TargetPosition = FVector(FP(5), FP(0), FP(0));
    UnitStatsComponent stunned = Walker();
    // One active suppression is enough to stop the unit, although the proposal offers a free way
    // at full speed.
    stunned.UnitState.SuppressMovement.DynamicCount = 1;
    PathfindingStateComponent path;
    std::optional<FVector> facing;
    MoveWithLocalAvoidance({}, position, stunned, movement, facing, path, 0.25f, Unobstructed(movement.TargetPosition, 2.0f));
    EXPECT_EQ(position.Value, FVector::zero());
    EXPECT_EQ(movement.AnimationState, MoveAnimationState::Idle);
  }
}

TEST(AvoidanceSync, OnlyMovingUnitsPassTheirTarget) {
  MovementComponent movement(FP(2), FP::Zero);
  movement.MoveType = MoveType::MoveToPosition;
  movement.TargetPosition = FVector(FP(3), FP(0), FP(4));
  RvoComponent rvo;
  SyncAvoidanceTarget(movement, rvo);
  // Only x and z reach the avoidance side: (3, 0, 4) becomes (3, 4).
  EXPECT_EQ(rvo.Target, (RvoFloat2{3.0f, 4.0f}));
  EXPECT_EQ(rvo.DesiredSpeed, 2.0f);
  EXPECT_EQ(rvo.MaxSpeed, 2.0f * 1.01f);  // in single precision
  EXPECT_TRUE(rvo.UpdatedTargetOrSpeed);
  // Applies one change to a copy of a movement that was just seen to sync, together with a fresh
  // avoidance record. Each condition is thereby tested alone, and a single one must be enough to
  // leave target and flag untouched.
  const auto unchanged = [&](auto change) {
    MovementComponent m = movement;
    RvoComponent r;
    change(m, r);
    SyncAvoidanceTarget(m, r);
    return !r.UpdatedTargetOrSpeed && r.Target == RvoFloat2{};
  };
  EXPECT_TRUE(unchanged([](MovementComponent& m, RvoComponent&) { m.MoveType = MoveType::Idle; }));
  EXPECT_TRUE(unchanged([](MovementComponent& m, RvoComponent&) { m.MoveType = MoveType::Directional; }));
  EXPECT_TRUE(unchanged([](MovementComponent& m, RvoComponent&) { m.ReachDestination = true; }));
  EXPECT_TRUE(unchanged([](MovementComponent& m, RvoComponent&) { m.BlockedByRVO = true; }));
  EXPECT_TRUE(unchanged([](MovementComponent&, RvoComponent& r) { r.Locked = true; }));
}

TEST(AvoidanceRules, LayersByKindAndBehaviour) {
  using L = AvoidanceLayer;
  struct Case {
    const char* name;
    UnitStateFlags kind;
    bool missile;
    AvoidanceBehavior behavior;
    L layer, collides;
  };
  // Avoidance can be one-sided: ground units collide with the TdTower layer, while a tower
  // collides with nothing and so does not give way. A walking hero has its own layer and ignores
  // ground units; an ordered hero drops out entirely. The missile row is also flagged Ground,
  // which shows that the unit type takes precedence over the kind.
  const Case cases[] = {
      {"missile", UnitStateFlags::Ground, true, {}, L::None, L::None},
      {"air", UnitStateFlags::Air, false, {}, L::Air, L::Air | L::Obstacle},
      {"ground, no behaviour", UnitStateFlags::Ground, false, {}, L::Ground, L::Ground | L::TdTower | L::Obstacle},
      {"tower", UnitStateFlags::Ground, false, {true, AvoidanceRole::Tower}, L::TdTower, L::None},
      {"tower troop", UnitStateFlags::Ground, false, {true, AvoidanceRole::TowerTroop}, L::None, L::None},
      {"hero walking", UnitStateFlags::Ground, false, {true, AvoidanceRole::Hero}, L::TdHero, L::TdTower | L::Obstacle},
      {"hero ordered", UnitStateFlags::Ground, false, {true, AvoidanceRole::Hero, true}, L::None, L::None},
      {"creep", UnitStateFlags::Ground, false, {true, AvoidanceRole::Other}, L::Ground, L::Ground | L::TdTower | L::Obstacle},
  };
  for (const Case& c : cases) {
    UnitStatsComponent stats = Walker();
    // Walker sets Ground, so it is cleared first; otherwise the air row would describe a unit that
    // is both.
    stats.UnitState.Set(UnitStateFlags::Ground, false);
    stats.UnitState.Set(c.kind, true);
    UnitComponent unit;
    if (c.missile) unit.Info.UnitType = Components::pb::UnitComponent_UnitType_MISSILE;
    MovementComponent movement(FP(2), FP::Zero);
    RvoComponent rvo;
    UpdateRvoProperties(stats, unit, PositionComponent(FVector(FP(1), FP(0), FP(2))), WaypointsMoveComponent{}, c.behavior, true,
                        0.0625f, movement, rvo);
    EXPECT_EQ(rvo.Layer, c.layer) << c.name;
    EXPECT_EQ(rvo.CollidesWith, c.collides) << c.name;
    EXPECT_EQ(rvo.Position, (RvoFloat2{1.0f, 2.0f})) << c.name;
    EXPECT_TRUE(rvo.Locked) << c.name;  // idle units are locked
  }
  // A lane walker with more than 3 units left avoids no one unless polymorphed.
  WaypointsMoveComponent lane;
  lane.RemainingNodeDistance = FP(10);
  for (bool polymorph : {false, true}) {
    MovementComponent movement(FP(2), FP::Zero);
    RvoComponent rvo;
    AvoidanceBehavior creep{true, AvoidanceRole::Other, false, polymorph};
    UpdateRvoProperties(Walker(), UnitComponent{}, PositionComponent{}, lane, creep, true, 0.0625f, movement, rvo);
    // Compares two truths: without polymorph the mask must be None, with it the mask must be
    // something else. The 10 units set above are well over the limit of 3.
    EXPECT_EQ(rvo.CollidesWith == L::None, !polymorph);
  }
}

TEST(AvoidanceRules, ArrivedWalkerIsBlockedOnTheTickTheFlowPassesNineTenths) {
  // Both rows describe the same time, 184 * 0.0625 = 368 * 0.03125 = 11.5 seconds, so the build-up
  // must follow elapsed time and not the number of calls.
  for (const auto& [dt, expectTick] : {std::pair{0.0625f, 184}, std::pair{0.03125f, 368}}) {
    MovementComponent movement(FP(2), FP::Zero);
    movement.MoveType = MoveType::MoveToPosition;
    movement.AnimationState = MoveAnimationState::Walk;
    movement.ReachDestination = true;
    RvoComponent rvo;
    // Ticks count from 1, so 0 can mean that no block has happened. If the limit of 1000 is
    // reached, the comparison after the loop fails on that 0.
    int blockedAt = 0;
    for (int tick = 1; tick <= 1000 && blockedAt == 0; ++tick) {
      // The movement and avoidance records are kept across calls, because the flow strength builds
      // up in them from tick to tick.
      UpdateRvoProperties(Walker(), UnitComponent{}, PositionComponent{}, WaypointsMoveComponent{}, AvoidanceBehavior{}, true, dt,
                          movement, rvo);
      if (movement.BlockedByRVO) blockedAt = tick;
      // Holds on the blocking tick as well: an arrived walker is marked as blocked without being
      // locked.
      EXPECT_FALSE(rvo.Locked);
    }
    EXPECT_EQ(blockedAt, expectTick) << dt;
    // By the time the unit is blocked, its priority has dropped almost to nothing.
    EXPECT_LT(rvo.Priority, 0.06f);
    // Walking on to a new destination clears the block and the flow.
    movement.ReachDestination = false;
    UpdateRvoProperties(Walker(), UnitComponent{}, PositionComponent{}, WaypointsMoveComponent{}, AvoidanceBehavior{}, true, dt,
                        movement, rvo);
    EXPECT_FALSE(movement.BlockedByRVO);
    EXPECT_EQ(rvo.FlowFollowingStrength, 0.0f);
    // Not facing the turning target: locked, flow kept.
    UpdateRvoProperties(Walker(), UnitComponent{}, PositionComponent{}, WaypointsMoveComponent{}, AvoidanceBehavior{}, false, dt,
                        movement, rvo);
    EXPECT_TRUE(rvo.Locked);
  }
}

TEST(DirectionalMoves, StepLengthSeparationAndTheNearCentreCase) {
  struct Case {
    double dx, dz;
    double expectX;
  };
  // speed 2, dt 0.5: a step of at most 1.
  for (const Case c : {Case{3, 0, 1.0}, Case{0.5, 0, 0.5}, Case{0, 0, 0.0}}) {
    PositionComponent position(FVector::zero());
    MovementComponent movement(FP(2), FP::Zero);
    movement.MoveType = MoveType::Directional;
    movement.Direction = FVector(F(c.dx), FP::Zero, F(c.dz));
    std::optional<FQuaternion> rotation;
    auto adjustment = DirectionalStep(F(0.5), position, Walker(), movement, rotation);
    ASSERT_TRUE(adjustment);
    EXPECT_NEAR(adjustment->Position.x.AsDouble(), c.expectX, 1e-6);
    // Applying the proposal ends the order after this one step. For the offset of 3 the uncovered
    // 2 are dropped, since Direction is cleared.
    ApplyDirectional(*adjustment, position, movement);
    EXPECT_EQ(movement.MoveType, MoveType::Idle);
    EXPECT_TRUE(movement.ReachDestination);
    EXPECT_EQ(movement.Direction, FVector::zero());
    EXPECT_EQ(movement.AnimationState, MoveAnimationState::Walk);
  }
  // Pushed out of an overlapping unit to touching distance; near its centre, not at all.
  std::vector<DirectionalAdjustment> adjustments = {{FVector(F(0.6), FP(0), FP(0)), Walker()},
                                                    {FVector(F(5.01), FP(0), FP(0)), Walker()}};
  // The first proposal is 0.6 from this unit and is pushed along +x to the touching distance of 1.
  // The second is 5.01 away and not affected.
  SeparateFrom(PositionComponent(FVector::zero()), Walker(), adjustments);
  // Here the second proposal lies 0.01 from the centre, where a push direction would hang on a
  // tiny difference, so it stays where it is. The first is 4 away and keeps its place.
  SeparateFrom(PositionComponent(FVector(FP(5), FP(0), FP(0))), Walker(), adjustments);
  EXPECT_NEAR(adjustments[0].Position.x.AsDouble(), 1.0, 1e-6);
  EXPECT_EQ(adjustments[1].Position.x, F(5.01));
  // A unit that cannot move stops at once without a proposal.
  MovementComponent movement(FP(2), FP::Zero);
  movement.MoveType = MoveType::Directional;
  movement.Direction = FVector(FP(1), FP(0), FP(0));
  UnitStatsComponent dead = Walker();
  dead.EntityState = Components::EntityState::Removing;
  std::optional<FQuaternion> rotation;
  // The refusal itself must end the order, since without a proposal there is nothing to apply that
  // could do it.
  EXPECT_FALSE(DirectionalStep(F(0.5), PositionComponent{}, dead, movement, rotation));
  EXPECT_EQ(movement.MoveType, MoveType::Idle);
  EXPECT_EQ(movement.AnimationState, MoveAnimationState::Idle);
}

TEST(MoveStatus, EventsOnlyOnChange) {
  MovementComponent movement(FP(2), FP::Zero);
  EXPECT_EQ(CheckMoveStatus(movement), MoveStatusChange::None);  // idle from the start
  movement.AnimationState = MoveAnimationState::Walk;
  EXPECT_EQ(CheckMoveStatus(movement), MoveStatusChange::Walk);
  // The reported speed is remembered, so the next check can tell a changed speed from an unchanged
  // one.
  EXPECT_EQ(movement.LastMoveSpeed, FP(2));
  EXPECT_EQ(CheckMoveStatus(movement), MoveStatusChange::None);
  // The modifier is added to 1: 2 * (1 - 0.5) = 1. A unit that is already walking reports Walk
  // again when its speed changes, not only when it sets off.
  movement.MoveSpeedModifier.MultiplierFactor = F(-0.5);
  EXPECT_EQ(CheckMoveStatus(movement), MoveStatusChange::Walk);
  EXPECT_EQ(movement.LastMoveSpeed, FP(1));
  movement.AnimationState = MoveAnimationState::Idle;
  EXPECT_EQ(CheckMoveStatus(movement), MoveStatusChange::Stand);
  EXPECT_EQ(CheckMoveStatus(movement), MoveStatusChange::None);
}

TEST(MovementRecords, FromProtoAndInitialisation) {
  ::vorn::engine::proto::MovementComponent message;
  // A message with no speed set gives a speed of zero, not an error.
  EXPECT_EQ(MovementComponent::FromProto(message).OriginalMoveSpeed(), FP::Zero);
  message.set_move_speed(2.5);
  message.set_unit_height(-0.75);
  const MovementComponent m = MovementComponent::FromProto(message);
  EXPECT_EQ(m.OriginalMoveSpeed(), F(2.5));
  // Negative heights are kept as they are and not clamped to zero.
  EXPECT_EQ(m.Height, F(-0.75));
  EXPECT_EQ(m.MoveType, MoveType::Idle);
  EXPECT_FALSE(MoveSystemMoveTypeExtensions::IsMoving(MoveType::Idle));
  EXPECT_TRUE(MoveSystemMoveTypeExtensions::IsMoving(MoveType::Directional));
}

}  // namespace
}  // namespace VORN::Engine::Simulation::Movement
