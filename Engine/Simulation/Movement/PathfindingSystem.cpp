/*
 * Steers units around each other with an avoidance simulation and answers path and point queries
 * on the level's graphs. Each tick fills the RvoComponents from the unit records, pushes them to
 * the simulator, steps it and pulls the results back into the same components. Ticks and queries
 * both go through PrepareGraphs first, so the graphs are loaded, outlined and cut on demand,
 * whichever comes first. Edits to navmesh cuts only mark a flag that the next PrepareGraphs acts
 * on. One pathfinder and one corner list serve all path queries, so each query replaces the
 * corners of the one before.
 */
#include "Engine/Simulation/Movement/PathfindingSystem.h"

#include <algorithm>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Movement/MovementWiring.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/build/Build.h"
#include "platform/ecs/ArchetypeChunk.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {

namespace Ecs = Platform::Ecs;
namespace Pf = Platform::Pathfinding;
using namespace Movement;
using Components::PositionComponent;
using Components::UnitComponent;
using Components::UnitStatsComponent;

Pf::RvoSimulatorSettings SimulatorSettings() {
  Pf::RvoSimulatorSettings settings;
  settings.DesiredTimeStep = 0.1f;
  settings.SymmetryBreakingBias = 0.1f;
  return settings;
}

// The simulation's vectors are fixed point while the path-finding library works in floats. These
// two are the crossing between them, used on the way into a query and on its answer.
Pf::Vec3f ToFloats(const FVector& v) noexcept { return {v.x.AsFloat(), v.y.AsFloat(), v.z.AsFloat()}; }
FVector ToFixed(const Pf::Vec3f& v) noexcept { return FVector(FP(v.x), FP(v.y), FP(v.z)); }

}  // namespace

PathfindingSystem::PathfindingSystem() : m_simulator(SimulatorSettings()) {}

void PathfindingSystem::OnCreate() {
  DeterministicJobComponentSystemWithInitializer::OnCreate();
  m_propertyQuery = GetEntityQuery({Ecs::ComponentType::ReadWrite<MovementComponent>(),
                                    Ecs::ComponentType::ReadOnly<UnitStatsComponent>(),
                                    Ecs::ComponentType::ReadOnly<PositionComponent>(),
                                    Ecs::ComponentType::ReadOnly<WaypointsMoveComponent>(),
                                    Ecs::ComponentType::ReadOnly<UnitComponent>(),
                                    Ecs::ComponentType::ReadWrite<RvoComponent>()});
  m_avoidanceQuery = GetEntityQuery({Ecs::ComponentType::ReadWrite<RvoComponent>()});
}

void PathfindingSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  WireUnitHooks(m_hooks, EntityManager());
  // The level arrives after the systems are initialised: it is read at the first use.
  m_sharedData = world.GetExistingSimulationSystem<SharedDataSystem>();
  // Lets the first use in a newly wired world look for level data again. A pathfinder that is
  // already set still takes precedence in ReadLevelData.
  m_levelDataRead = false;
}

void PathfindingSystem::ReadLevelData() {
  if (m_levelDataRead) return;
  // The level's graphs, from its path-finding file (checked against the format when the level
  // loaded), unless a caller set its own.
  if (m_pathfinder || m_sharedData == nullptr || !m_sharedData->SharedData()) return;
  // Set only once shared data is there, so earlier calls simply try again later. From here on an
  // empty or unreadable graph is not tried again, which keeps each query from repeating the load
  // and its error. The queries then return false.
  m_levelDataRead = true;
  const auto level = std::static_pointer_cast<const SharedData>(m_sharedData->SharedData());
  if (level->PathFindingData.empty()) return;
  std::string error;
  std::unique_ptr<Pf::Pathfinder> pathfinder = Pf::Pathfinder::Load(level->PathFindingData, error);
  if (!pathfinder) {
    Platform::Log::Error("Pathfinding: the level's graph cannot be built: " + error);
    return;
  }
  m_pathfinder = std::move(pathfinder);
}

void PathfindingSystem::CleanupCrossReferences() { m_sharedData = nullptr; }

bool PathfindingSystem::GetPropInstanceByTag(const std::string& tag, std::shared_ptr<PropInstance>& instance,
                                             std::shared_ptr<const PropTemplate>& propTemplate) const {
  // Cleared first, so a failed lookup never leaves the caller with an earlier prop.
  instance = nullptr;
  propTemplate = nullptr;
  if (m_propPlacementControl != nullptr) {
    const auto found = m_propPlacementControl->m_propTagInstanceDic.find(tag);
    // A tag whose entry holds no instance counts as not found. The template is not checked, so a
    // true result can come with a null template, and callers have to test it.
    if (found != m_propPlacementControl->m_propTagInstanceDic.end() && found->second.first) {
      instance = found->second.first;
      propTemplate = found->second.second;
      return true;
    }
  }
  Platform::Log::Error("No prop found by Tag \"" + tag + "\"");
  return false;
}

void PathfindingSystem::SetPropVisibility(const std::string& tag, bool visible) {
  std::shared_ptr<PropInstance> instance;
  std::shared_ptr<const PropTemplate> propTemplate;
  // The instance is shared with the placement control's dictionary, so the change shows there as
  // well. An unknown tag has already been logged by the lookup and changes nothing.
  if (GetPropInstanceByTag(tag, instance, propTemplate)) instance->Active = visible;
}

void PathfindingSystem::CreateNavmeshCutByPropTag(const std::string& tag) {
  std::shared_ptr<PropInstance> instance;
  std::shared_ptr<const PropTemplate> propTemplate;
  if (!GetPropInstanceByTag(tag, instance, propTemplate)) return;
  // One cut per tag: a second request is refused and the existing cut stays as it was, even if the
  // prop has moved since.
  if (m_navmeshCutDic.contains(tag)) {
    Platform::Log::Error("Create NavmeshCut failed! NavmeshCut \"" + tag + "\" is already exists!");
    return;
  }
  NavmeshCut cut;  // switched on
  // On the ground under the prop, turned and scaled as the prop is.
  cut.Transform = instance->Transform;
  cut.Transform.Position.y = 0.0f;
  // Without a template the cut is still registered under its tag, with the mesh it has by default,
  // so later calls by name find it.
  if (propTemplate) cut.Mesh = propTemplate->MeshVertices;
  m_navmeshCutDic.emplace(tag, std::move(cut));
  m_navmeshCutsChanged = true;
}

void PathfindingSystem::EnableNavmeshCut(const std::string& name, bool enable) {
  const auto found = m_navmeshCutDic.find(name);
  if (found == m_navmeshCutDic.end()) {
    Platform::Log::Error("EnableNavmeshCut failed! NavmeshCut \"" + name + "\" doesn't exist!");
    return;
  }
  // An unchanged state returns before the flag is set, which avoids applying every cut again for
  // nothing.
  if (found->second.Active == enable) return;
  found->second.Active = enable;
  m_navmeshCutsChanged = true;
}

void PathfindingSystem::SetNavmeshCutPosition(const std::string& name, float x, float z) {
  const auto found = m_navmeshCutDic.find(name);
  if (found == m_navmeshCutDic.end()) {
    Platform::Log::Error("SetNavmeshCutPosition failed! NavmeshCut \"" + name + "\" doesn't exist!");
    return;
  }
  // Moves the cut on the ground plane only; its rotation and scale stay as they were. The flag is
  // set even for a cut that is switched off, and the new place counts once it is switched on.
  found->second.Transform.Position = {x, 0.0f, z};
  m_navmeshCutsChanged = true;
}

void PathfindingSystem::PrepareGraphs() {
  ReadLevelData();
  // The outlines of the graphs as they were built, before any cut.
  if (m_pathfinder && !m_staticObstaclesAdded) {
    // The avoidance outlines are taken once, in the first call that has a pathfinder, and before
    // the cuts below can alter the navmesh. Cuts made later therefore change the paths but not
    // these obstacles.
    m_staticObstaclesAdded = true;
    AddStaticObstacles();
  }
  if (m_navmeshCutsChanged) ApplyNavmeshCuts();
}

void PathfindingSystem::AddStaticObstacles() {
  // Either switch leaves the simulator without static obstacles. The caller has set its flag by
  // then, so turning a switch later does not bring them in.
  if (!m_noBrackMoor || m_disableNavmeshObstaclesInRvo) return;
  const Pf::Pathfinder& graphs = *m_pathfinder;
  std::vector<Pf::Vec2f> points;
  // The points buffer is shared by all contours and emptied for each one. Reversing the points
  // flips the direction in which the outline is walked, for graphs whose up axis calls for it.
  const auto add = [&](const Pf::GraphContour& contour, bool closed, bool reversed) {
    points.clear();
    for (const Pf::Vec3f& p : contour.Points) points.push_back(p.Ground());
    if (reversed) std::reverse(points.begin(), points.end());
    m_simulator.AddObstacle(points, StaticObstacleHeight, closed);
  };
  if (const Pf::NavMeshGraph* navMesh = graphs.NavMesh()) {
    for (const Pf::GraphContour& contour : navMesh->TileContours()) add(contour, contour.Closed, false);
  }
  if (const Pf::GridGraph* grid = graphs.Grid()) {
    const Pf::Vec3f up = Pf::GridGraph::Up;
    const Pf::Vec3f normal = Pf::RvoSimulator::PlaneNormal;
    // The dot product tells whether the grid's up axis and the simulator's plane normal point the
    // same way. If both were (0, 1, 0) it would be 1 and the contours would be reversed; with
    // opposite axes it would be -1 and their order kept.
    const bool reversed = up.x * normal.x + up.y * normal.y + up.z * normal.z > 0.0f;
    for (const Pf::GraphContour& contour : grid->Contours(GridContourVerticalMergeThreshold)) add(contour, true, reversed);
  }
}

void PathfindingSystem::ApplyNavmeshCuts() {
  m_navmeshCutsChanged = false;
  Pf::NavMeshGraph* navMesh = m_pathfinder ? m_pathfinder->NavMesh() : nullptr;
  if (navMesh == nullptr) return;
  std::vector<std::vector<Pf::Vec2f>> footprints;
  // The navmesh is given the full set of active cuts each time, not the difference. With three
  // cuts and one switched off, two footprints are passed, so disabling a cut amounts to leaving it
  // out.
  for (const auto& [name, cut] : m_navmeshCutDic) {
    if (cut.Active) footprints.push_back(cut.Footprint());
  }
  std::string error;
  if (!navMesh->SetCuts(footprints, error)) Platform::Log::Error("Pathfinding: the navmesh cuts cannot be applied: " + error);
}

Ecs::JobHandle PathfindingSystem::OnDeterministicUpdate(Ecs::JobHandle deps) {
  deps.Complete();
  if (m_inputSystem != nullptr) Tick(m_inputSystem->ScaledGameTime(), m_inputSystem->ScaledDeltaTime());
  return deps;
}

// The order matters: graphs first, then agents of vanished units, then the property rules that
// fill each RvoComponent, and then push, step and pull. The step sees all units in their state of
// this tick, and no result is read before it is done.
void PathfindingSystem::Tick(FP scaledGameTime, FP scaledDeltaTime) {
  PrepareGraphs();
  Ecs::EntityManager& manager = EntityManager();
  m_simulator.SetTime(scaledGameTime.AsFloat());
  const float deltaTime = scaledDeltaTime.AsFloat();

  // Agents of destroyed units, in entity order.
  for (std::size_t index = 0; index < m_agents.size(); ++index) {
    AgentSlot& slot = m_agents[index];
    if (slot.Agent < 0 || manager.Exists(Ecs::Entity{static_cast<std::int32_t>(index), slot.Version})) continue;
    m_simulator.RemoveAgent(slot.Agent);
    slot = AgentSlot{};
  }

  // Property rules.
  const auto entityHandle = GetEntityTypeHandle();
  const auto movementHandle = GetComponentTypeHandle<MovementComponent>();
  const auto statsHandle = GetComponentTypeHandle<UnitStatsComponent>(true);
  const auto positionHandle = GetComponentTypeHandle<PositionComponent>(true);
  const auto laneHandle = GetComponentTypeHandle<WaypointsMoveComponent>(true);
  const auto unitHandle = GetComponentTypeHandle<UnitComponent>(true);
  const auto rvoHandle = GetComponentTypeHandle<RvoComponent>();
  const auto behaviorHandle = GetComponentTypeHandle<TdBehaviorComponent>(true);
  const auto rotationHandle = GetComponentTypeHandle<Components::RotationComponent>(true);
  const auto turningHandle = GetComponentTypeHandle<TurningComponent>(true);
  for (const Ecs::ArchetypeChunk& chunk : m_propertyQuery.Chunks()) {
    const auto movements = chunk.GetNativeArray(movementHandle);
    const auto stats = chunk.GetNativeArray(statsHandle);
    const auto positions = chunk.GetNativeArray(positionHandle);
    const auto lanes = chunk.GetNativeArray(laneHandle);
    const auto units = chunk.GetNativeArray(unitHandle);
    const auto rvos = chunk.GetNativeArray(rvoHandle);
    // Empty where the hooks are unwired or the chunk's units lack the record.
    const auto behaviors = m_hooks.UnitRecords ? chunk.GetNativeArray(behaviorHandle) : std::span<TdBehaviorComponent>();
    const auto rotations = m_hooks.UnitRecords ? chunk.GetNativeArray(rotationHandle) : std::span<Components::RotationComponent>();
    // Left empty when there are no rotations, because the facing test below checks turnings alone
    // before it reads both arrays.
    const auto turnings = m_hooks.UnitRecords && !rotations.empty() ? chunk.GetNativeArray(turningHandle) : std::span<TurningComponent>();
    const auto entities = chunk.GetNativeArray(entityHandle);
    for (std::size_t i = 0; i < movements.size(); ++i) {
      // Units without a behavior record get the default AvoidanceBehavior. In the same way, units
      // without turning data count as facing their target.
      const AvoidanceBehavior behavior = behaviors.empty() ? AvoidanceBehavior{} : AvoidanceBehaviorOf(behaviors[i]);
      // A unit that walks straight keeps its rotation and target for many ticks: the angle
      // between them (two normalisations and an arc cosine) is worked out once for them.
      const bool facing =
          turnings.empty() ||
          m_facing.Get(entities[i], FacingInputs{rotations[i].Value(), turnings[i].TargetRotation()}, [&](const FacingInputs&) {
            return IsFacingTurnTarget(rotations[i], turnings[i]);
          });
      UpdateRvoProperties(stats[i], units[i], positions[i], lanes[i], behavior, facing, deltaTime, movements[i], rvos[i]);
    }
  }

  // Push.
  const auto chunks = m_avoidanceQuery.Chunks();
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto entities = chunk.GetNativeArray(entityHandle);
    const auto rvos = chunk.GetNativeArray(rvoHandle);
    for (std::size_t i = 0; i < entities.size(); ++i) {
      RvoComponent& rvo = rvos[i];
      auto agent = AgentOf(entities[i]);
      if (agent < 0) {
        // A unit that is in no layer and collides with none gets no agent. This is asked only of
        // units without one: a unit that drops its layers later keeps its agent and goes on being
        // pushed.
        if (rvo.Layer == AvoidanceLayer::None && rvo.CollidesWith == AvoidanceLayer::None) continue;
        agent = m_simulator.AddAgent();
        const auto index = static_cast<std::size_t>(entities[i].Index);
        // The table grows to the highest entity index that needs an agent: a unit with index 40
        // makes it at least 41 long, and the slots in between stay empty.
        if (index >= m_agents.size()) m_agents.resize(index + 1);
        m_agents[index] = AgentSlot{entities[i].Version, agent};
      }
      m_simulator.SetState(agent, Pf::RvoAgentState{rvo.Radius, static_cast<std::uint32_t>(rvo.Layer),
                                                    static_cast<std::uint32_t>(rvo.CollidesWith), rvo.Position, rvo.Locked,
                                                    rvo.FlowFollowingStrength, rvo.Priority});
      // State is pushed every tick, but the target only when it was set anew. Clearing the flag
      // here makes each change reach the simulator once.
      if (rvo.UpdatedTargetOrSpeed) {
        m_simulator.SetTarget(agent, rvo.Target, rvo.DesiredSpeed, rvo.MaxSpeed);
        rvo.UpdatedTargetOrSpeed = false;
      }
    }
  }

  m_simulator.Step(deltaTime);

  // Pull.
  for (const Ecs::ArchetypeChunk& chunk : chunks) {
    const auto entities = chunk.GetNativeArray(entityHandle);
    const auto rvos = chunk.GetNativeArray(rvoHandle);
    for (std::size_t i = 0; i < entities.size(); ++i) {
      RvoComponent& rvo = rvos[i];
      if (const auto agent = AgentOf(entities[i]); agent >= 0) {
        m_simulator.Calculated(agent, rvo.CalculatedTargetPoint, rvo.CalculatedSpeed);
      } else {
        // Without an agent there is nothing to avoid, so the unit gets its own wish back: a
        // desired speed of 3 comes out as a calculated speed of 3. Readers of the calculated
        // values need not know whether an agent exists.
        rvo.CalculatedSpeed = rvo.DesiredSpeed;
        rvo.CalculatedTargetPoint = rvo.Target;
      }
    }
  }
}

void PathfindingSystem::SetRVOTarget(Ecs::Entity unit, float x, float z, float desiredSpeed, float maxSpeed) {
  RvoComponent rvo = EntityManager().GetComponentData<RvoComponent>(unit);
  rvo.Target = {x, z};
  rvo.DesiredSpeed = desiredSpeed;
  rvo.MaxSpeed = maxSpeed;
  // Without this flag the next push would pass over the new target and speeds. The simulator
  // learns of them in the next Tick, not here.
  rvo.UpdatedTargetOrSpeed = true;
  EntityManager().SetComponentData(unit, rvo);
}

bool PathfindingSystem::QueryPath(FVector start, FVector end) {
  PrepareGraphs();
  if (!m_pathfinder) return false;
  // One package serves every query of the level; the limit is set before each one.
  Pf::Pathfinder& pathfinder = *m_pathfinder;
  pathfinder.SetMaxNearestNodeDistance(MaxNearestNodeDistanceForPathQuery);
  // The result goes to m_corners, which the PathQuery overloads copy out at once, before another
  // query can replace it.
  const bool found = pathfinder.PathQuery(m_useGridGraph ? m_gridGraphMask : m_recastGraphMask, ToFloats(start), ToFloats(end), m_corners);
  if (!found && Platform::Build::OutputDebugLog) {
    Platform::Log::Warning("Pathfinding: Can not find path from " + start.ToString() + " to " + end.ToString());
  }
  return found;
}

bool PathfindingSystem::PathQuery(FVector start, FVector end, std::vector<FVector>& corners) {
  // On failure the caller's corners are left untouched, so the return value has to be checked
  // before they are used. The buffer overload behaves the same way.
  if (!QueryPath(start, end)) return false;
  corners.clear();
  for (const Pf::Vec3f& c : m_corners) corners.push_back(ToFixed(c));
  return true;
}

bool PathfindingSystem::PathQuery(FVector start, FVector end, Ecs::DynamicBuffer<PathfindingWayPoints> corners) {
  if (!QueryPath(start, end)) return false;
  corners.Clear();
  for (const Pf::Vec3f& c : m_corners) corners.Add(PathfindingWayPoints(ToFixed(c)));
  return true;
}

FVector PathfindingSystem::PathQuery(FVector start, FVector end) {
  // A failed query and an empty path both give back the start, so a caller moving to the result
  // stays where it is. It cannot tell this from a path that really ends at the start.
  if (!QueryPath(start, end) || m_corners.empty()) return start;
  return ToFixed(m_corners.back());
}

bool PathfindingSystem::PointQuery(FVector query, FVector& result) {
  PrepareGraphs();
  if (!m_pathfinder) return false;
  Pf::Pathfinder& pathfinder = *m_pathfinder;
  // Point queries have their own distance limit, and the pathfinder is shared with the path
  // queries, so the limit is set again here rather than inherited from the last call.
  pathfinder.SetMaxNearestNodeDistance(MaxNearestNodeDistanceForPointQuery);
  Pf::Vec3f point;
  // On failure result is not written. The mover system relies on the return value here to hold a
  // missile at its old position when no mesh point is near enough.
  if (!pathfinder.PointQuery(m_useGridGraph ? m_gridGraphMask : m_recastGraphMask, ToFloats(query), point)) return false;
  result = ToFixed(point);
  return true;
}

}  // namespace VORN::Engine::Simulation
