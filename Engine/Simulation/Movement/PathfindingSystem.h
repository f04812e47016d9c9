#pragma once
// The simulation's side of the path-finding package: synchronous path and nearest-point
// queries on the level's graph, and the local-avoidance simulation, one agent per unit that
// takes part, stepped once per admitted tick just before the move system.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Simulation/Components/PerUnitMemo.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Movement/MovementHooks.h"
#include "Engine/Simulation/Movement/PropPlacement.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/DynamicBuffer.h"
#include "platform/ecs/EntityQuery.h"
#include "platform/pathfinding/Pathfinder.h"
#include "platform/pathfinding/RvoSimulator.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;

class SharedDataSystem;

class PathfindingSystem : public Bootstrap::DeterministicJobComponentSystemWithInitializer {
 public:
  static constexpr float MaxNearestNodeDistanceForPointQuery = 1.0f;
  static constexpr float MaxNearestNodeDistanceForPathQuery = 10.0f;
  static constexpr std::uint32_t m_gridGraphMask = Platform::Pathfinding::GridGraphMask;
  static constexpr std::uint32_t m_recastGraphMask = Platform::Pathfinding::NavmeshGraphMask;
  // The static obstacles made from the graphs' outlines: their height (distance units) and the
  // height step that walls a grid cell off from its neighbour.
  static constexpr float StaticObstacleHeight = 1.0f;
  static constexpr float GridContourVerticalMergeThreshold = 0.4f;

  PathfindingSystem();

  // The level's graphs, built from its path-finding file; without them every query fails. The
  // static obstacles of graphs set before are dropped; those of these graphs come at their first use.
  void SetPathfinder(std::shared_ptr<Platform::Pathfinding::Pathfinder> pathfinder) noexcept {
    m_pathfinder = std::move(pathfinder);
    m_simulator.ClearObstacles();
    m_staticObstaclesAdded = false;
  }
  // Which graph the queries use (the level's grid-graph switch).
  void SetUseGridGraph(bool useGridGraph) noexcept { m_useGridGraph = useGridGraph; }
  // The level host's switches VORNPlayer.NoBrackMoor and VORNPlayer.DisableNavmeshObstaclesInRvo:
  // with the first on and the second off, the outlines of every graph of the level become static
  // avoidance obstacles when the graphs are first used (the level's graphs arrive after the
  // world is built). Set them before the first tick.
  void SetNoBrackMoor(bool noBrackMoor) noexcept { m_noBrackMoor = noBrackMoor; }
  void SetDisableNavmeshObstaclesInRvo(bool disable) noexcept { m_disableNavmeshObstaclesInRvo = disable; }
  Movement::MovementHooks& Hooks() noexcept { return m_hooks; }

  // A path from `start` to `end`: on success `corners` holds its corners (at least two).
  bool PathQuery(FVector start, FVector end, Platform::Ecs::DynamicBuffer<Movement::PathfindingWayPoints> corners);
  bool PathQuery(FVector start, FVector end, std::vector<FVector>& corners);
  // The end point of the path, or `start` when there is none.
  FVector PathQuery(FVector start, FVector end);
  // The nearest walkable point within one unit on the ground plane.
  bool PointQuery(FVector query, FVector& result);

  void SetRVOTarget(Platform::Ecs::Entity unit, float x, float z, float desiredSpeed, float maxSpeed);

  // One avoidance tick (what an admitted tick runs), with the tick's scaled time.
  void Tick(FP scaledGameTime, FP scaledDeltaTime);

  // Props and the navmesh cuts made from them. The prop controller is the terrain's, set by the
  // level host (none: no prop is found). Unknown tags and cut names are logged as errors and
  // change nothing. Cuts take the walkable area inside their mesh's ground-plane outline (its
  // convex hull) out of the level's navmesh for every later query; the grid graph is not cut.
  void SetPropPlacementControl(Movement::PropPlacementControl* control) noexcept { m_propPlacementControl = control; }
  bool HasPropPlacementControl() const noexcept { return m_propPlacementControl != nullptr; }
  bool GetPropInstanceByTag(const std::string& tag, std::shared_ptr<Movement::PropInstance>& instance,
                            std::shared_ptr<const Movement::PropTemplate>& propTemplate) const;
  void SetPropVisibility(const std::string& tag, bool visible);
  void CreateNavmeshCutByPropTag(const std::string& tag);
  void EnableNavmeshCut(const std::string& name, bool enable);
  void SetNavmeshCutPosition(const std::string& name, float x, float z);
  const std::map<std::string, Movement::NavmeshCut>& NavmeshCuts() const noexcept { return m_navmeshCutDic; }

  const Platform::Pathfinding::RvoSimulator& RvoSimulator() const noexcept { return m_simulator; }
  bool HasAgent(Platform::Ecs::Entity unit) const noexcept { return AgentOf(unit) >= 0; }

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle deps) override;

 private:
  bool QueryPath(FVector start, FVector end);
  // Builds the level's graphs from its path-finding file once the level is there.
  void ReadLevelData();
  // The level's graphs, with the cuts changed since the last query applied: a script that
  // switches a cut many times between two queries costs one rebuild.
  void PrepareGraphs();
  // Hands the active cuts, in name order, to the level's navmesh.
  void ApplyNavmeshCuts();
  // With the switches set, every outline of every graph becomes an obstacle of
  // StaticObstacleHeight: the navmesh's tile by tile, closed or open as traced; the grid's
  // closed, their point order reversed when the grid's up points to the side of the simulation
  // plane's normal. The navmesh's come first, then the grid's.
  void AddStaticObstacles();
  // The avoidance agent of `unit`, or -1.
  Platform::Pathfinding::RvoSimulator::AgentId AgentOf(Platform::Ecs::Entity unit) const noexcept {
    const auto index = static_cast<std::size_t>(unit.Index);
    return index < m_agents.size() && m_agents[index].Version == unit.Version ? m_agents[index].Agent : -1;
  }

  // The agent of the unit in an entity slot. Agents of destroyed units are removed at the start
  // of the next tick, before any new unit gets one, so a slot never holds two.
  struct AgentSlot {
    std::int32_t Version = 0;
    Platform::Pathfinding::RvoSimulator::AgentId Agent = -1;
  };

  std::shared_ptr<Platform::Pathfinding::Pathfinder> m_pathfinder;
  const SharedDataSystem* m_sharedData = nullptr;
  bool m_levelDataRead = false;
  bool m_useGridGraph = false;
  bool m_noBrackMoor = false;
  bool m_disableNavmeshObstaclesInRvo = false;
  bool m_staticObstaclesAdded = false;  // for the graphs in m_pathfinder
  Platform::Pathfinding::RvoSimulator m_simulator;
  std::vector<AgentSlot> m_agents;  // by entity index, walked in index order (entity order)
  // Whether a unit faces its turning target, from its rotation and that target.
  struct FacingInputs {
    FQuaternion Rotation;
    FQuaternion Target;
    friend bool operator==(const FacingInputs&, const FacingInputs&) = default;
  };
  PerUnitMemo<FacingInputs, bool> m_facing;
  Movement::MovementHooks m_hooks;
  Platform::Ecs::EntityQuery m_propertyQuery;
  Platform::Ecs::EntityQuery m_avoidanceQuery;
  std::vector<Platform::Pathfinding::Vec3f> m_corners;  // the one path request's corner list
  std::map<std::string, Movement::NavmeshCut> m_navmeshCutDic;
  Movement::PropPlacementControl* m_propPlacementControl = nullptr;
  bool m_navmeshCutsChanged = false;
};

}  // namespace VORN::Engine::Simulation
