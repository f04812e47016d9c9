/*
 * Turns one unit's movement records into its next position, tick by tick. UpdateWaypoints and
 * UpdatePathfindingMove pick TargetPosition from a lane or from path corners, and
 * MoveWithLocalAvoidance then walks toward it along the avoidance proposal, so the two pickers
 * have to run first. SyncAvoidanceTarget and UpdateRvoProperties fill the same RvoComponent that
 * the walk reads. Directional units go another way: a proposal from DirectionalStep, pushes from
 * SeparateFrom, then ApplyDirectional. The AnimationState left by the walk or by DirectionalStep
 * is what CheckMoveStatus compares.
 */
#include "Engine/Simulation/Movement/MoveSteps.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "math/FMath.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation::Movement {

namespace {

using Common::FixedPointMath::FMath;
using Platform::Log;

// A backward walker adds a segment back only when it stands this close (squared) to the node it
// reached: the raw FP of the single-precision 0.1.
const FP BackwardArrivalSq = FP::FromRaw(429496736);

const char* StateName(WaypointsMoveState state) {
  switch (state) {
    case WaypointsMoveState::Paused: return "Paused";
    case WaypointsMoveState::StartMoving: return "StartMoving";
    case WaypointsMoveState::Moving: return "Moving";
    case WaypointsMoveState::Finished: return "Finished";
  }
  // Reached when the stored value matches no enumerator; StateText then prints the number instead,
  // so the log still tells which value it was.
  return "Unknown";
}

std::string StateText(WaypointsMoveState state) {
  const char* name = StateName(state);
  // The string_view makes this a comparison of characters; two plain char pointers would compare
  // addresses.
  return name == std::string_view("Unknown") ? std::to_string(static_cast<int>(state)) : std::string(name);
}

// A node needs a point on both edges, so the shorter edge sets the count: 5 left and 4 right
// points give 4 nodes. A missing edge gives 0, which UpdateWaypoints treats as an empty route.
std::int32_t EdgeCount(const Data::Waypoints& route) noexcept {
  if (!route.RouteLeftEdge || !route.RouteRightEdge) return 0;
  return static_cast<std::int32_t>(std::min(route.RouteLeftEdge->size(), route.RouteRightEdge->size()));
}

// Height is dropped and the world's z lands in the result's y, so code that goes back to an
// FVector has to put .y into z again.
FVector2 Ground(const FVector& v) noexcept { return FVector2(v.x, v.z); }

bool CollidesWithAnything(AvoidanceLayer mask) noexcept { return mask != AvoidanceLayer::None; }

}  // namespace

FP CalculateRouteLength(FP dispersal, std::int32_t startIndex, const Data::Waypoints& route) {
  const std::int32_t count = EdgeCount(route);
  FP length;
  // Adds the segments i to i + 1: with 4 nodes, a start at 1 sums 1-2 and 2-3, and a start at 3
  // never enters the loop.
  for (std::int32_t i = std::max<std::int32_t>(startIndex, 0); i + 1 < count; ++i) {
    length += FVector2::Distance(Data::CalculateWaypointLerpPosition(route, i, dispersal),
                                 Data::CalculateWaypointLerpPosition(route, i + 1, dispersal));
  }
  return length;
}

// On a forward walk WaypointsNodeIndex is the target node; on a backward walk the target is one
// below it. The step decides whether the target is reached or passed, moves the index on over
// following nodes that lie closer than this tick's step, and leaves the position to
// MoveWithLocalAvoidance.
void UpdateWaypoints(const Data::Waypoints& route, FP dt, const PositionComponent& position, const UnitStatsComponent& stats,
                     MovementComponent& movement, WaypointsMoveComponent& lane) {
  switch (lane.WaypointsMoveState) {
    // A finished lane only flips back to Moving here; its target and distances are looked at again
    // on the next call.
    case WaypointsMoveState::Finished:
      lane.WaypointsMoveState = WaypointsMoveState::Moving;
      return;
    // The unit's own position becomes the target, so the distance below is 0 and the step counts
    // as arrived. The index goes back by one because the forward loop adds it again: a start at
    // node 2 becomes 1 here and 2 there.
    case WaypointsMoveState::StartMoving:
      movement.TargetPosition = position.Value;
      movement.ReachDestination = false;
      lane.WaypointsMoveState = WaypointsMoveState::Moving;
      lane.WaypointsNodeIndex -= 1;
      lane.LastTargetPosition = position.Value;
      break;
    case WaypointsMoveState::Moving:
      break;
    // Any other state, Paused included, is logged and leaves both records as they are.
    default:
      Log::Error("Unknown waypoints move state. Enum Index: <" + StateText(lane.WaypointsMoveState) + ">");
      return;
  }
  movement.ReachDestination = false;
  // After a start the target is still the unit's own position, so a held unit that stayed put
  // picks its node on the first tick it may move.
  if (!stats.CanMove() || movement.Blocked) return;

  const std::int32_t len = EdgeCount(route);
  const std::int32_t count = lane.WayPointsCount;
  // The route must hold every node the record names; a record set up on a longer route (or
  // none) ends its lane here rather than read past the edges.
  const std::int32_t last = std::min(count, len) - 1;
  if (last < 0) {
    movement.SetToIdle();
    movement.ReachDestination = true;
    lane.WaypointsMoveState = WaypointsMoveState::Finished;
    return;
  }
  const auto clampNode = [last](std::int32_t i) { return std::clamp<std::int32_t>(i, 0, last); };
  const auto node = [&](std::int32_t i) { return Data::CalculateWaypointLerpPosition(route, i, lane.Dispersal); };
  // A node without an orientation yields the zero vector. Its dot product is 0, which is neither
  // above nor below zero, so the test further down takes the node as passed.
  const auto orientation = [&](std::int32_t i) {
    const auto k = static_cast<std::size_t>(clampNode(i));
    return k < route.Orientations.size() ? route.Orientations[k] : FVector2();
  };

  const FVector2 p = Ground(position.Value);
  const FVector2 t = Ground(movement.TargetPosition);
  const FP distSq = FVector2::DistanceSquared(t, p);
  // |t - p|, taken once: the direction's normalisation and, at the end, the distance to the next
  // node when the unit keeps its target.
  const FP dist = FP::Sqrt(distSq);
  const FVector2 toTarget = t - p;
  // A unit standing on its target has no direction; the explicit zero avoids a division by a zero
  // length and makes the step 0 as well.
  const FVector2 dir = toTarget == FVector2() ? FVector2() : FVector2::Normalize(toTarget, dist);
  const FVector2 step = dir * (movement.ModifiedMoveSpeed() * dt);
  const FP stepSq = step.LengthSquared();

  bool advance = true;
  // A step at least as long as the distance arrives this tick: 0.5 against 0.3 compares 0.25 with
  // 0.09 and advances. A shorter step advances only when the target no longer lies ahead along the
  // lane's orientation, as when avoidance carried the unit past the node.
  if (stepSq < distSq) {
    const bool ahead = lane.Backwards ? FVector2::Dot(orientation(lane.WaypointsNodeIndex - 1), dir) < FP::Zero
                                      : FVector2::Dot(orientation(lane.WaypointsNodeIndex), dir) > FP::Zero;
    advance = !ahead;
  }
  if (advance) {
    const FVector lastTarget(t.x, movement.Height, t.y);
    if (!lane.Backwards) {
      while (lane.WaypointsNodeIndex < count) {
        const std::int32_t n = lane.WaypointsNodeIndex;
        // Leaving node n takes segment n to n + 1 off the remaining length. The bounds matter
        // because n is -1 after a start at node 0, and the last node has no segment after it.
        if (n >= 0 && n < len - 1) lane.RemainingNodeDistance -= FVector2::Distance(node(n + 1), node(n));
        lane.WaypointsNodeIndex = n + 1;
        // With 4 nodes, leaving node 3 sets the index to 4 and ends the lane. The target stays on
        // the last node.
        if (n + 1 >= len) {
          movement.SetToIdle();
          movement.ReachDestination = true;
          lane.WaypointsMoveState = WaypointsMoveState::Finished;
          break;
        }
        const FVector2 next = node(n + 1);
        // Nodes nearer than one step are passed in the same tick, so a fast unit does not stop at
        // closely set nodes. On the starting tick the step is 0 and nothing is skipped.
        if (FVector2::DistanceSquared(next, p) < stepSq) continue;
        movement.TargetPosition = FVector(next.x, movement.Height, next.y);
        lane.LastTargetPosition = lastTarget;
        break;
      }
    } else {
      while (lane.WaypointsNodeIndex > 0) {
        const std::int32_t n = lane.WaypointsNodeIndex;
        if (n < 2) break;  // the target is node 0: a backward walk stops there
        // The segment is added back only for a node the unit really stands near, about 0.316 away
        // at most. A node that was merely passed at a greater distance leaves the remaining length
        // unchanged.
        if (n < len && FVector2::DistanceSquared(p, node(n - 1)) <= BackwardArrivalSq) {
          lane.RemainingNodeDistance += FVector2::Distance(node(n), node(n - 1));
        }
        lane.WaypointsNodeIndex = n - 1;
        lane.LastTargetPosition = lastTarget;
        const FVector2 next = node(clampNode(n - 2));
        if (FVector2::DistanceSquared(next, p) < stepSq) continue;
        movement.TargetPosition = FVector(next.x, movement.Height, next.y);
        break;
      }
    }
  }
  // On a lane the destination is the current node, not the lane's end.
  movement.Destination = movement.TargetPosition;
  // Distance(p, t) squares the negated differences of distSq: the same products, the same root.
  const FVector2 next = node(clampNode(lane.WaypointsNodeIndex));
  // The clamp covers a finished lane, whose index is one past the last node. On a backward walk
  // the index is one above the target, so the distance is to that higher node.
  lane.DistanceToNextNode = next == t ? dist : FVector2::Distance(p, next);
}

void UpdatePathfindingMove(const PositionComponent& position, const UnitStatsComponent& stats, MovementComponent& movement,
                           PathfindingStateComponent& path, std::span<const PathfindingWayPoints> corners) {
  if (path.WaypointsMoveState == WaypointsMoveState::StartMoving) {
    if (corners.size() < 2) {  // only a found path starts a path move; anything else stops
      movement.SetToIdle();
      path.WaypointsMoveState = WaypointsMoveState::Finished;
      return;
    }
    // Corner 0 is skipped: the first target is corner 1, and the unit's present position serves as
    // the previous corner in the side test below.
    path.NodeIndex = 1;
    movement.TargetPosition = corners[1].Value;
    movement.ReachDestination = false;
    path.WaypointsMoveState = WaypointsMoveState::Moving;
    path.LastTargetPosition = position.Value;
  } else if (path.WaypointsMoveState != WaypointsMoveState::Moving) {
    Log::Error("Pathfinding: Unknown waypoints move state. Enum Index: <" + StateText(path.WaypointsMoveState) + ">");
    return;
  }
  if (!stats.CanMove() || movement.Blocked) return;
  const FVector2 p = Ground(position.Value);
  const FVector2 t = Ground(movement.TargetPosition);
  const FVector2 l = Ground(path.LastTargetPosition);
  // The corner is still ahead while the unit and the previous corner lie on the same side of it.
  // With the previous corner at 0 and the target at 10, a unit at 4 gives (-10)(-6) = 60 and keeps
  // walking; at 11 it gives (-10)(1) = -10 and takes the next corner.
  if (FVector2::DistanceSquared(t, p) > FP::Zero && FVector2::Dot(l - t, p - t) >= FP::Zero) return;
  path.NodeIndex += 1;
  if (path.NodeIndex >= 0 && static_cast<std::size_t>(path.NodeIndex) < corners.size()) {
    path.LastTargetPosition = FVector(t.x, FP::Zero, t.y);
    movement.TargetPosition = corners[static_cast<std::size_t>(path.NodeIndex)].Value;
  } else {
    movement.SetToIdle();
    movement.ReachDestination = true;
    path.WaypointsMoveState = WaypointsMoveState::Finished;
  }
}

void MoveWithLocalAvoidance(std::span<const PathfindingWayPoints> corners, PositionComponent& position,
                            const UnitStatsComponent& stats, MovementComponent& movement, std::optional<FVector>& facing,
                            PathfindingStateComponent& path, float deltaTime, const RvoComponent& avoidance) {
  if (movement.MoveType == MoveType::Directional) return;
  if (movement.MoveType == MoveType::Idle || !stats.CanMove() || movement.Blocked) {
    movement.AnimationState = MoveAnimationState::Idle;
    return;
  }
  // Set before the lock test below, because UpdateRvoProperties unlocks only units in the Walk
  // state; a locked unit left Idle would stay locked.
  movement.AnimationState = MoveAnimationState::Walk;
  FVector d = movement.TargetPosition - position.Value;
  d.y = FP::Zero;
  const FVector arrival(movement.TargetPosition.x, movement.Height, movement.TargetPosition.z);
  // Only a point move ends here. Lane and path units stay on the spot until their own step picks
  // the next node or corner.
  if (d.IsNearlyZero()) {
    position.Value = arrival;
    if (movement.MoveType == MoveType::MoveToPosition) {
      movement.SetToIdle();
      movement.ReachDestination = true;
      movement.AnimationState = MoveAnimationState::Idle;
    }
    return;
  }
  if (avoidance.Locked || movement.BlockedByRVO) return;

  // Single precision on the ground plane: the avoidance result enters here.
  const RvoFloat2 p{position.Value.x.AsFloat(), position.Value.z.AsFloat()};
  const RvoFloat2 t{movement.TargetPosition.x.AsFloat(), movement.TargetPosition.z.AsFloat()};
  const float dist = Platform::Pathfinding::Length(t - p);
  RvoFloat2 s = avoidance.CalculatedTargetPoint - p;
  const float sLength = Platform::Pathfinding::Length(s);
  // The cap is the smaller of this tick's reach and the distance to the target. At speed 5 and a
  // tick of 0.1 the reach is 0.5, so a proposal 2 away is shortened to 0.5, or to 0.3 if the
  // target is that close.
  const float maxLength = std::min(avoidance.CalculatedSpeed * deltaTime, dist);
  if (sLength > maxLength) s = sLength > 0.0f ? s * (maxLength / sLength) : RvoFloat2{};
  const float stepLength = Platform::Pathfinding::Length(s);
  // Without a step, `facing` stays empty and the caller keeps the unit's turning target.
  if (stepLength > 0.0f) {
    const RvoFloat2 n = s * (1.0f / stepLength);
    if (Platform::Pathfinding::LengthSquared(n) >= 1e-10f) {
      facing = FVector(FP(n.x), FP::Zero, FP(n.y));
    }
  }
  // The step never exceeds `dist`, so this holds when the target distance was the cap. Placing the
  // unit exactly on the target drops the rounding of the float step. A path unit takes its next
  // corner at once; the other moves notice the arrival on a later tick.
  if (dist <= stepLength) {
    position.Value = arrival;
    if (movement.MoveType == MoveType::Pathfinding) {
      path.NodeIndex += 1;
      if (path.NodeIndex >= 0 && static_cast<std::size_t>(path.NodeIndex) < corners.size()) {
        path.LastTargetPosition = arrival;
        movement.TargetPosition = corners[static_cast<std::size_t>(path.NodeIndex)].Value;
      } else {
        movement.SetToIdle();
        movement.ReachDestination = true;
        path.WaypointsMoveState = WaypointsMoveState::Finished;
      }
    }
    return;
  }
  position.Value.x += FP(s.x);
  position.Value.z += FP(s.y);
}

void SyncAvoidanceTarget(const MovementComponent& movement, RvoComponent& avoidance) {
  if (movement.MoveType == MoveType::Directional || !MoveSystemMoveTypeExtensions::IsMoving(movement.MoveType) ||
      movement.ReachDestination || avoidance.Locked || movement.BlockedByRVO) {
    return;
  }
  avoidance.Target = {movement.TargetPosition.x.AsFloat(), movement.TargetPosition.z.AsFloat()};
  avoidance.DesiredSpeed = movement.ModifiedMoveSpeed().AsFloat();
  // The simulation may go 1% over the wished speed: 5 gives 5.05. MoveSystem::SetRvoTarget uses
  // the same factor, and the two should agree.
  avoidance.MaxSpeed = avoidance.DesiredSpeed * 1.01f;
  avoidance.UpdatedTargetOrSpeed = true;
}

void UpdateRvoProperties(const UnitStatsComponent& stats, const Components::UnitComponent& unit,
                         const PositionComponent& position, const WaypointsMoveComponent& lane,
                         const AvoidanceBehavior& behavior, bool facingTurnTarget, float deltaTime,
                         MovementComponent& movement, RvoComponent& avoidance) {
  using L = AvoidanceLayer;
  if (movement.MoveType == MoveType::Directional) return;
  avoidance.Radius = stats.Radius().AsFloat();
  // The order of the cases decides: missiles and suppressed units leave avoidance even when their
  // Air or Ground flag is set, and Air wins over Ground.
  if (unit.UnitType() == Components::pb::UnitComponent_UnitType_MISSILE || stats.UnitState.SuppressCollision) {
    avoidance.Layer = L::None;
    avoidance.CollidesWith = L::None;
  } else if (stats.UnitState[Components::UnitStateFlags::Air]) {
    avoidance.Layer = L::Air;
    avoidance.CollidesWith = L::Air | L::Obstacle;
  } else if (stats.UnitState[Components::UnitStateFlags::Ground]) {
    avoidance.Layer = L::Ground;
    if (!behavior.Enabled) {
      avoidance.CollidesWith = L::Ground | L::TdTower | L::Obstacle;
    } else if (behavior.Role == AvoidanceRole::TowerTroop) {
      avoidance.Layer = L::None;
      avoidance.CollidesWith = L::None;
    } else if (behavior.Role == AvoidanceRole::Tower) {
      avoidance.Layer = L::TdTower;
      avoidance.CollidesWith = L::None;
    } else if (behavior.Role == AvoidanceRole::Hero && behavior.MovingToLocation) {
      avoidance.Layer = L::None;
      avoidance.CollidesWith = L::None;
    } else if (behavior.Role == AvoidanceRole::Hero) {
      avoidance.Layer = L::TdHero;
      avoidance.CollidesWith = L::TdTower | L::Obstacle;
    } else {
      avoidance.CollidesWith = L::Ground | L::TdTower | L::Obstacle;
    }
  } else {
    // With neither flag the layer stays as it was. A mask that holds something gains obstacles; an
    // empty one stays empty.
    avoidance.CollidesWith = CollidesWithAnything(avoidance.CollidesWith) ? avoidance.CollidesWith | L::Obstacle : L::None;
  }
  // Overrides the mask chosen above, and has to come before the crowding test below, which reads
  // it.
  if (lane.MovingAndNotReachLastPart() && !behavior.Polymorph) avoidance.CollidesWith = L::None;
  avoidance.Position = {position.Value.x.AsFloat(), position.Value.z.AsFloat()};

  if (movement.AnimationState == MoveAnimationState::Walk && !movement.Blocked && stats.CanMove()) {
    // MoveWithLocalAvoidance does not move a locked unit, so a unit turns toward its target first
    // and walks once it is within the move angle.
    avoidance.Locked = !facingTurnTarget;
    if (facingTurnTarget && CollidesWithAnything(avoidance.CollidesWith) && movement.ReachDestination) {
      // An arrived unit that still walks closes 20% of the gap to 1 per unit of time. From 0 it
      // passes 0.9 after about 11.5, and BlockedByRVO then stops it. Its priority sinks toward
      // 0.05 meanwhile.
      avoidance.FlowFollowingStrength += deltaTime * 0.2f * (1.0f - avoidance.FlowFollowingStrength);
      if (avoidance.FlowFollowingStrength > 0.9f) movement.BlockedByRVO = true;
      avoidance.Priority += 2.0f * deltaTime * (0.05f - avoidance.Priority);
    } else if (facingTurnTarget) {
      movement.BlockedByRVO = false;
      avoidance.FlowFollowingStrength = 0.0f;
      // The clamp keeps a long tick from overshooting 0.5. At a tick of 0.05 the priority closes a
      // fifth of the gap.
      const float fraction = std::clamp(deltaTime * 4.0f, 0.0f, 1.0f);
      avoidance.Priority = avoidance.Priority + (0.5f - avoidance.Priority) * fraction;
    }
  } else {
    avoidance.Locked = true;
  }
}

std::optional<DirectionalAdjustment> DirectionalStep(FP dt, const PositionComponent& position, const UnitStatsComponent& stats,
                                                     MovementComponent& movement, std::optional<FQuaternion>& targetRotation) {
  if (!stats.CanMove()) {
    movement.AnimationState = MoveAnimationState::Idle;
    movement.SetToIdle();
    movement.ReachDestination = true;
    movement.Direction = FVector::zero();
    return std::nullopt;
  }
  movement.AnimationState = MoveAnimationState::Walk;
  const FP speed = movement.ModifiedMoveSpeed();
  // A shorter direction is kept, so length 0.5 walks at half speed, while a longer one cannot
  // exceed full speed.
  const FVector dir = FVector::ClampMagnitude(movement.Direction, FP::One);
  targetRotation = FQuaternion::LookRotation(dir);
  const FP v = dt * speed;
  return DirectionalAdjustment{position.Value + FVector(dir.x * v, FP::Zero, dir.z * v), stats};
}

void SeparateFrom(const PositionComponent& position, const UnitStatsComponent& stats, std::span<DirectionalAdjustment> adjustments) {
  const FP radius = stats.Radius();
  for (DirectionalAdjustment& a : adjustments) {
    const FVector2 offset = Ground(a.Position) - Ground(position.Value);
    const FP c = offset.LengthSquared();
    const FP r = a.UnitStats.Radius() + radius;
    // Coinciding centres give no direction to push in and would divide by zero, so such a pair is
    // left alone.
    if (c > r * r || c <= FP::Epsilon) continue;
    const FP d = FMath::Sqrt(c);
    // Scales the offset to the length r. With r = 1.5 and d = 1 the push is 0.5, and an offset of
    // (1, 0) grows to (1.5, 0). Later calls start from the pushed position, so the order of units
    // matters.
    const FP push = (r - d) / d;
    a.Position.x += offset.x * push;
    a.Position.z += offset.y * push;
  }
}

// A directional move lasts one tick and has to be requested again. AnimationState keeps the Walk
// from DirectionalStep, so the status check still sees a walking unit.
void ApplyDirectional(const DirectionalAdjustment& adjustment, PositionComponent& position, MovementComponent& movement) {
  position.Value = adjustment.Position;
  movement.SetToIdle();
  movement.ReachDestination = true;
  movement.Direction = FVector::zero();
}

MoveStatusChange CheckMoveStatus(MovementComponent& movement) {
  const FP speed = movement.ModifiedMoveSpeed();
  // A changed speed counts only while walking: going from 5 to 6 reports Walk again, while an idle
  // unit whose speed changes reports nothing.
  if (movement.AnimationState == movement.LastAnimationState &&
      (movement.AnimationState != MoveAnimationState::Walk || speed == movement.LastMoveSpeed)) {
    return MoveStatusChange::None;
  }
  const MoveStatusChange change = movement.AnimationState == MoveAnimationState::Walk ? MoveStatusChange::Walk : MoveStatusChange::Stand;
  movement.LastAnimationState = movement.AnimationState;
  movement.LastMoveSpeed = speed;
  return change;
}

}  // namespace VORN::Engine::Simulation::Movement
