/*
 * Runs the movement of all units once per tick and takes the orders that start a move.
 * MoveToLocation, PathfindingTo and MoveAlongWaypoints only write records; Tick later acts on them
 * in fixed passes: lane targets, path targets, the avoidance move, the avoidance sync, directional
 * moves and the status check. Each pass relies on what the earlier ones left in MovementComponent.
 * Lane routes come from a wired hook or, failing that, from the level's catalog, read on first
 * use. Pathfinding is optional, and the methods that use it test for it.
 */
#include "Engine/Simulation/Movement/MoveSystem.h"

#include <algorithm>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Movement/MovementWiring.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/ArchetypeChunk.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation {

namespace {

namespace Ecs = Platform::Ecs;
using namespace Movement;
using Components::PositionComponent;
using Components::UnitComponent;
using Components::UnitStatsComponent;

}  // namespace

void MoveSystem::OnCreate() {
  DeterministicJobComponentSystemWithInitializer::OnCreate();
  // A unit lacking any of these is left out of every pass. TurningComponent is not listed, so
  // units without one still move; the passes check for an empty turning array before writing to
  // it.
  m_unitQuery = GetEntityQuery({Ecs::ComponentType::ReadWrite<PositionComponent>(),
                                Ecs::ComponentType::ReadOnly<UnitStatsComponent>(),
                                Ecs::ComponentType::ReadOnly<UnitComponent>(),
                                Ecs::ComponentType::ReadWrite<MovementComponent>(),
                                Ecs::ComponentType::ReadWrite<WaypointsMoveComponent>(),
                                Ecs::ComponentType::ReadWrite<PathfindingStateComponent>(),
                                Ecs::ComponentType::ReadWrite<RvoComponent>(),
                                Ecs::ComponentType::ReadWrite<PathfindingWayPoints>()});
}

void MoveSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_pathfinding = world.GetExistingSimulationSystem<PathfindingSystem>();
  // The level arrives after the systems are initialised: its routes are read at the first use.
  m_sharedData = world.GetExistingSimulationSystem<SharedDataSystem>();
  // A Route hook set here takes precedence over the level's catalog in ReadLevelData, Route and
  // Tick.
  WireUnitHooks(m_hooks, EntityManager());
  if (ActionSystem* actions = world.GetExistingSimulationSystem<ActionSystem>()) InstallSetWaypoints(*actions, *this);
}

void MoveSystem::ReadLevelData() {
  // Lanes come from the level's route catalog unless a caller wired its own source.
  if (m_hooks.Route || m_levelRoutes || m_sharedData == nullptr || !m_sharedData->SharedData()) return;
  // The cast is not checked at run time, so the shared data must really be a SharedData. Once
  // m_levelRoutes is set, the early return above skips this lookup.
  const auto level = std::static_pointer_cast<const SharedData>(m_sharedData->SharedData());
  m_levelRoutes = level->WaypointsData;
}

// Returns null when there is neither a hook nor a catalog, or when the source has no such route,
// so callers have to test the result.
const Data::Waypoints* MoveSystem::Route(std::int32_t wayPointsId) {
  ReadLevelData();
  if (m_hooks.Route) return m_hooks.Route(wayPointsId);
  return m_levelRoutes ? m_levelRoutes->GetWaypoints(wayPointsId) : nullptr;
}

// Without these pointers the system still works in part: SetRvoTarget writes the component itself,
// and PathfindingTo refuses.
void MoveSystem::CleanupCrossReferences() {
  m_pathfinding = nullptr;
  m_sharedData = nullptr;
}

Ecs::JobHandle MoveSystem::OnDeterministicUpdate(Ecs::JobHandle deps) {
  // Tick reads and writes the component arrays directly on this thread, so jobs still working on
  // them have to end first. No job is started here, which is why the same handle goes back.
  deps.Complete();
  if (m_inputSystem != nullptr) Tick(m_inputSystem->ScaledDeltaTime());
  return deps;
}

// Gives avoidance its target at the moment of the order, ahead of the sync in the next Tick. Both
// branches pass the same values; the second one edits a copy of the component, which takes effect
// only through the final SetComponentData.
void MoveSystem::SetRvoTarget(Ecs::Entity unit, const FVector& target, FP speed) {
  const float desired = speed.AsFloat();
  const float maxSpeed = desired * 1.01f;
  if (m_pathfinding != nullptr) {
    m_pathfinding->SetRVOTarget(unit, target.x.AsFloat(), target.z.AsFloat(), desired, maxSpeed);
    return;
  }
  RvoComponent rvo = EntityManager().GetComponentData<RvoComponent>(unit);
  rvo.Target = {target.x.AsFloat(), target.z.AsFloat()};
  rvo.DesiredSpeed = desired;
  rvo.MaxSpeed = maxSpeed;
  rvo.UpdatedTargetOrSpeed = true;
  EntityManager().SetComponentData(unit, rvo);
}

bool MoveSystem::MoveToLocation(Ecs::Entity unit, FVector targetPos, bool pathFinding) {
  Ecs::EntityManager& manager = EntityManager();
  // A failed path search is returned as false and does not fall back to a straight walk. Units
  // with IgnorePathing take the straight walk even when a path was asked for.
  if (pathFinding && !manager.GetComponentData<UnitStatsComponent>(unit).UnitState.IgnorePathing) {
    return PathfindingTo(unit, targetPos);
  }
  MovementComponent movement = manager.GetComponentData<MovementComponent>(unit);
  movement.MoveType = MoveType::MoveToPosition;
  movement.TargetPosition = targetPos;
  movement.Destination = targetPos;
  movement.ReachDestination = false;
  manager.SetComponentData(unit, movement);
  SetRvoTarget(unit, targetPos, movement.ModifiedMoveSpeed());
  return true;
}

bool MoveSystem::PathfindingTo(Ecs::Entity unit, FVector targetPos) {
  Ecs::EntityManager& manager = EntityManager();
  // All checks come before the first write, so a refused order leaves the unit's current move
  // running.
  if (m_pathfinding == nullptr) return false;
  FVector start = manager.GetComponentData<PositionComponent>(unit).Value;
  // The search runs at height 0 for both ends; the unit's real height is not part of the query.
  start.y = FP::Zero;
  targetPos.y = FP::Zero;
  std::vector<FVector> corners;
  // A path needs a start and at least one corner to walk to. Corner 1 is used below and in
  // UpdatePathfindingMove, which stops the unit when there are fewer than two.
  if (!m_pathfinding->PathQuery(start, targetPos, corners) || corners.size() < 2) return false;
  Ecs::DynamicBuffer<PathfindingWayPoints> buffer = manager.GetBuffer<PathfindingWayPoints>(unit);
  buffer.Clear();
  for (const FVector& c : corners) buffer.Add(PathfindingWayPoints(c));

  MovementComponent movement = manager.GetComponentData<MovementComponent>(unit);
  movement.MoveType = MoveType::Pathfinding;
  // The last corner, not the requested point, is the destination; the two may differ if the search
  // ends elsewhere.
  movement.Destination = corners.back();
  movement.ReachDestination = false;
  manager.SetComponentData(unit, movement);
  PathfindingStateComponent path = manager.GetComponentData<PathfindingStateComponent>(unit);
  // TargetPosition is not set here. The path step of the next Tick sees StartMoving, takes corner
  // 1 and resets the corner index.
  path.WaypointsMoveState = WaypointsMoveState::StartMoving;
  manager.SetComponentData(unit, path);
  SetRvoTarget(unit, corners[1], movement.ModifiedMoveSpeed());
  return true;
}

// Writes the lane record only. The lane step handles only units whose MoveType is Waypoints, so
// that has to be set separately for the unit to walk.
bool MoveSystem::MoveAlongWaypoints(Ecs::Entity unit, std::int32_t wayPointsId, std::int32_t nodeIndex, FP dispersal) {
  const Data::Waypoints* route = Route(wayPointsId);
  const std::int32_t count = route != nullptr && route->RouteLeftEdge ? static_cast<std::int32_t>(route->RouteLeftEdge->size()) : 0;
  // The clamp lets `count` itself through as the sign of nothing left to walk. On 4 nodes, index 9
  // becomes 4, the lane is Finished and the result false; index -2 becomes 0 and starts normally.
  // An unknown route has count 0 and ends the same way as index 9.
  const std::int32_t n = std::clamp(nodeIndex, 0, count);
  WaypointsMoveComponent lane;
  lane.WaypointsMoveState = n < count ? WaypointsMoveState::StartMoving : WaypointsMoveState::Finished;
  lane.WaypointsId = wayPointsId;
  lane.WaypointsNodeIndex = n;
  lane.Dispersal = dispersal;
  lane.Backwards = false;
  // The length is measured at the unit's own dispersal, the same value UpdateWaypoints uses when
  // it takes segments off.
  lane.RemainingNodeDistance = route != nullptr ? Movement::CalculateRouteLength(dispersal, n, *route) : FP::Zero;
  lane.DistanceToNextNode = FP::Zero;
  lane.WayPointsCount = count;
  lane.LastTargetPosition = FVector::zero();
  EntityManager().SetComponentData(unit, lane);
  return n < count;
}

// The passes run one after another over all units. Targets are chosen before the move that walks
// to them, and the avoidance sync follows the move because the move can change the target again.
void MoveSystem::Tick(FP dt) {
  ReadLevelData();
  const auto positionHandle = GetComponentTypeHandle<PositionComponent>();
  const auto statsHandle = GetComponentTypeHandle<UnitStatsComponent>(true);
  const auto movementHandle = GetComponentTypeHandle<MovementComponent>();
  const auto laneHandle = GetComponentTypeHandle<WaypointsMoveComponent>();
  const auto pathHandle = GetComponentTypeHandle<PathfindingStateComponent>();
  const auto rvoHandle = GetComponentTypeHandle<RvoComponent>();
  const auto cornersHandle = GetBufferTypeHandle<PathfindingWayPoints>();
  const auto turningHandle = GetComponentTypeHandle<TurningComponent>();
  const auto entityHandle = GetEntityTypeHandle();
  // One chunk list serves the passes below, and the arrays fetched from it are views: writing to
  // an element changes the unit's component.
  const auto chunks = m_unitQuery.Chunks();

  // 1. Lane step: routes from the wired hook, else straight from the level's catalog.
  const Data::WaypointsData* levelRoutes = m_hooks.Route ? nullptr : m_levelRoutes.get();
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto positions = chunk.GetNativeArray(positionHandle);
    const auto stats = chunk.GetNativeArray(statsHandle);
    const auto movements = chunk.GetNativeArray(movementHandle);
    const auto lanes = chunk.GetNativeArray(laneHandle);
    for (std::size_t i = 0; i < movements.size(); ++i) {
      if (movements[i].MoveType != MoveType::Waypoints) continue;
      const Data::Waypoints* route = levelRoutes != nullptr ? levelRoutes->GetWaypoints(lanes[i].WaypointsId)
                                     : m_hooks.Route             ? m_hooks.Route(lanes[i].WaypointsId)
                                                                 : nullptr;
      // A unit whose route is not found keeps its last target, and the move step below still walks
      // it there.
      if (route == nullptr) continue;
      UpdateWaypoints(*route, dt, positions[i], stats[i], movements[i], lanes[i]);
    }
  }
  // 2. Path step.
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto positions = chunk.GetNativeArray(positionHandle);
    const auto stats = chunk.GetNativeArray(statsHandle);
    const auto movements = chunk.GetNativeArray(movementHandle);
    const auto paths = chunk.GetNativeArray(pathHandle);
    const auto corners = chunk.GetBufferAccessor(cornersHandle);
    for (std::size_t i = 0; i < movements.size(); ++i) {
      if (movements[i].MoveType != MoveType::Pathfinding) continue;
      UpdatePathfindingMove(positions[i], stats[i], movements[i], paths[i], corners[static_cast<std::int32_t>(i)].AsSpan());
    }
  }
  // 3. Move step with local avoidance, and 4. the avoidance-target sync.
  const float deltaTime = dt.AsFloat();
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto positions = chunk.GetNativeArray(positionHandle);
    const auto stats = chunk.GetNativeArray(statsHandle);
    const auto movements = chunk.GetNativeArray(movementHandle);
    const auto paths = chunk.GetNativeArray(pathHandle);
    const auto rvos = chunk.GetNativeArray(rvoHandle);
    const auto corners = chunk.GetBufferAccessor(cornersHandle);
    const auto turnings = TurningsOf(chunk, turningHandle);
    const auto entities = chunk.GetNativeArray(entityHandle);
    for (std::size_t i = 0; i < movements.size(); ++i) {
      std::optional<FVector> facing;
      MoveWithLocalAvoidance(corners[static_cast<std::int32_t>(i)].AsSpan(), positions[i], stats[i], movements[i], facing,
                             paths[i], deltaTime, rvos[i]);
      // No facing means the unit made no step; its earlier turning target then stays in force.
      if (!facing || turnings.empty()) continue;
      // The target rotation of a facing (a look rotation and its normalisation), reused while a
      // unit keeps walking the same way; the speed is part of the component the step leaves.
      turnings[i] = m_facingTargets.Get(entities[i], FacingTarget{*facing, turnings[i].TurningSpeed}, [](const FacingTarget& in) {
        TurningComponent turning(FQuaternion::identity, in.TurningSpeed);
        turning.SetTargetRotation(FQuaternion::LookRotation(in.Facing));
        return turning;
      });
    }
  }
  // The move step may have switched a path unit to its next corner or ended its move. Syncing
  // before it would hand avoidance a target that is already reached.
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto movements = chunk.GetNativeArray(movementHandle);
    const auto rvos = chunk.GetNativeArray(rvoHandle);
    for (std::size_t i = 0; i < movements.size(); ++i) SyncAvoidanceTarget(movements[i], rvos[i]);
  }
  // 5. Directional moves, 6. the status check.
  DirectionalMove(dt);
  // Comes last because both the avoidance move and DirectionalStep write AnimationState; an
  // earlier check would miss what the directional units did.
  CheckMoveStatus();
}

// Works in four stages over a shared list: collect proposals, push them out of other units, snap
// them to the mesh, apply them. No position changes until the last stage, so the result does not
// depend on which directional unit is handled first. Directional units are not pushed away from
// each other.
void MoveSystem::DirectionalMove(FP dt) {
  const auto positionHandle = GetComponentTypeHandle<PositionComponent>();
  const auto statsHandle = GetComponentTypeHandle<UnitStatsComponent>(true);
  const auto movementHandle = GetComponentTypeHandle<MovementComponent>();
  const auto turningHandle = GetComponentTypeHandle<TurningComponent>();
  const auto chunks = m_unitQuery.Chunks();
  // The list is a member so that its memory is reused from tick to tick; it has to be cleared
  // before each use.
  std::vector<DirectionalAdjustment>& adjustments = m_adjustments;
  adjustments.clear();
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto positions = chunk.GetNativeArray(positionHandle);
    const auto stats = chunk.GetNativeArray(statsHandle);
    const auto movements = chunk.GetNativeArray(movementHandle);
    const auto turnings = TurningsOf(chunk, turningHandle);
    for (std::size_t i = 0; i < movements.size(); ++i) {
      if (movements[i].MoveType != MoveType::Directional) continue;
      std::optional<FQuaternion> rotation;
      if (auto adjustment = DirectionalStep(dt, positions[i], stats[i], movements[i], rotation)) adjustments.push_back(*adjustment);
      if (rotation && !turnings.empty()) turnings[i].SetTargetRotation(*rotation);
    }
  }
  // Units that could not move were already stopped inside DirectionalStep, so nothing is left to
  // do for them.
  if (adjustments.empty()) return;
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto positions = chunk.GetNativeArray(positionHandle);
    const auto stats = chunk.GetNativeArray(statsHandle);
    const auto movements = chunk.GetNativeArray(movementHandle);
    for (std::size_t i = 0; i < movements.size(); ++i) {
      // Directional units are skipped since their proposals are what gets pushed. Units without a
      // radius or with suppressed collision do not act as obstacles.
      if (movements[i].MoveType == MoveType::Directional || stats[i].Radius() <= FP::Zero ||
          stats[i].UnitState.SuppressCollision) {
        continue;
      }
      SeparateFrom(positions[i], stats[i], adjustments);
    }
  }
  if (m_pathfinding != nullptr) {
    for (DirectionalAdjustment& a : adjustments) {
      FVector snapped;
      // Snapping follows the pushes, because a push can carry a proposal off the mesh. When the
      // query finds no point, the pushed position is kept.
      if (m_pathfinding->PointQuery(a.Position, snapped)) a.Position = snapped;
    }
  }
  // Proposals carry no entity and are matched by order alone. This walk has to visit the same
  // chunks in the same order as the collecting one, and a unit that gave no proposal must no
  // longer be Directional, which depends on SetToIdle in DirectionalStep. Otherwise later units
  // would receive a neighbour's position.
  std::size_t next = 0;
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto positions = chunk.GetNativeArray(positionHandle);
    const auto movements = chunk.GetNativeArray(movementHandle);
    for (std::size_t i = 0; i < movements.size() && next < adjustments.size(); ++i) {
      if (movements[i].MoveType != MoveType::Directional) continue;
      ApplyDirectional(adjustments[next++], positions[i], movements[i]);
    }
  }
}

// Changes are gathered first and the hooks called afterwards, so a hook that alters units does not
// do so while the chunk arrays are being walked. Stand events go out before walk events, whatever
// the order of the units.
void MoveSystem::CheckMoveStatus() {
  std::vector<StandEvent>& stands = m_stands;
  std::vector<WalkEvent>& walks = m_walks;
  stands.clear();
  walks.clear();
  const auto entityHandle = GetEntityTypeHandle();
  const auto unitHandle = GetComponentTypeHandle<UnitComponent>(true);
  const auto movementHandle = GetComponentTypeHandle<MovementComponent>();
  for (const Ecs::ArchetypeChunk& chunk : m_unitQuery.Chunks()) {
    const auto entities = chunk.GetNativeArray(entityHandle);
    const auto units = chunk.GetNativeArray(unitHandle);
    const auto movements = chunk.GetNativeArray(movementHandle);
    for (std::size_t i = 0; i < movements.size(); ++i) {
      // The qualifier is needed, since the member of the same name hides the free function. The
      // call also updates the remembered state, even when no hook is wired, and LastMoveSpeed
      // already holds the new speed when the walk event is built.
      switch (Movement::CheckMoveStatus(movements[i])) {
        case MoveStatusChange::Walk: walks.push_back({entities[i], units[i], movements[i].LastMoveSpeed}); break;
        case MoveStatusChange::Stand: stands.push_back({entities[i], units[i]}); break;
        case MoveStatusChange::None: break;
      }
    }
  }
  if (m_hooks.UnitStand) {
    for (const StandEvent& e : stands) m_hooks.UnitStand(e.Entity, e.Unit);
  }
  if (m_hooks.UnitWalk) {
    for (const WalkEvent& e : walks) m_hooks.UnitWalk(e.Entity, e.Unit, e.Speed);
  }
}

}  // namespace VORN::Engine::Simulation
