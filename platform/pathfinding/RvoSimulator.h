#pragma once
// Local avoidance on the ground plane: every agent proposes, once per step, a point to move
// toward and a speed, chosen from a fixed set of candidate velocities by the time to collision
// with its neighbours (a sampled reciprocal velocity obstacle). It only proposes; the caller
// integrates positions.
//
// Determinism: agents are visited in slot order, neighbours come from a cell list ordered by
// (cell, slot) and are taken nearest first with ties broken by slot, every agent reads the velocities of the
// previous step only (so the visit order cannot leak into the result), and the arithmetic is
// +, -, *, / and sqrt on floats, which IEEE rounds identically everywhere.
//
// Per agent: `Layer` is the set of layers it belongs to, `CollidesWith` the layers of agents
// (and, with the obstacle bit, the static obstacles) it avoids; avoidance is one-sided, so an
// agent that avoids no one still makes others go around it. A `Locked` agent stands still and
// is avoided as a wall. `Priority` shares the avoidance between two moving agents: each takes
// the share other / (own + other). `FlowFollowingStrength` (0..1) blends the agent's wish
// toward the mean velocity of the neighbours it avoids, so a crowd that already arrived drifts
// with its neighbours instead of pushing against them.
//
// Static obstacles are polylines on the plane standing from it up to their height. An agent
// with the obstacle bit in `CollidesWith` avoids those whose height range meets its own
// (elevation up to elevation + height): it never chooses a velocity that brings its circle onto
// a segment within max(obstacle time horizon, step) while another choice does not (standing
// still never does), so a step never carries it onto a wall it was clear of. Beside the fixed
// candidates it tries its preferred velocity slid along each wall in reach, so that it follows a
// wall toward its target instead of stopping at it. Obstacles are two-sided; an agent touching
// or overlapping one may move along it or away from it, not further in. They are found through
// a fixed grid of cells built once after they change; the result depends on the set of
// segments only, not on the order of the obstacles or of their points.

#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "platform/pathfinding/Geometry.h"

namespace VORN::Platform::Pathfinding {

struct RvoSimulatorSettings {
  float DesiredTimeStep = 0.1f;        // look-ahead of a proposed target point
  float SymmetryBreakingBias = 0.1f;  // preference for passing on the right in head-on meetings
};

struct RvoAgentDefaults {
  Vec2f Position;
  float Elevation = 0.0f;
  float ObstacleTimeHorizon = 0.1f;
  std::int32_t MaxNeighbours = 10;
  float Priority = 0.05f;
  float Height = 1.0f;
  float AgentTimeHorizon = 1.0f;
};

// What an owner hands an agent before every step; SetState applies it as the setters one by one
// would.
struct RvoAgentState {
  float Radius = 0.0f;
  std::uint32_t Layer = 0;
  std::uint32_t CollidesWith = 0;
  Vec2f Position;
  bool Locked = false;
  float FlowFollowingStrength = 0.0f;
  float Priority = 0.0f;
};

class RvoSimulator {
 public:
  using AgentId = std::int32_t;
  static constexpr std::uint32_t ObstacleLayer = 1u << 30;
  // The simulation plane is XZ; its normal points up.
  static constexpr Vec3f PlaneNormal{0.0f, 1.0f, 0.0f};

  // A static obstacle as it was added.
  struct Obstacle {
    std::vector<Vec2f> Points;
    float Height = 0.0f;
    bool Closed = false;
  };

  explicit RvoSimulator(RvoSimulatorSettings settings = {}) : m_settings(settings) {}

  // A new agent at the defaults; slots of removed agents are reused lowest first.
  AgentId AddAgent(const RvoAgentDefaults& defaults = {});
  void RemoveAgent(AgentId id);
  bool Contains(AgentId id) const noexcept;
  std::size_t AgentCount() const noexcept { return m_liveCount; }

  void SetRadius(AgentId id, float radius);
  void SetLayer(AgentId id, std::uint32_t layer);
  void SetCollidesWith(AgentId id, std::uint32_t mask);
  void SetPosition(AgentId id, Vec2f position);
  void SetLocked(AgentId id, bool locked);
  void SetFlowFollowingStrength(AgentId id, float strength);
  void SetPriority(AgentId id, float priority);
  void SetTarget(AgentId id, Vec2f target, float desiredSpeed, float maxSpeed);
  // SetRadius, SetLayer, SetCollidesWith, SetPosition, SetLocked, SetFlowFollowingStrength and
  // SetPriority at once.
  void SetState(AgentId id, const RvoAgentState& state);

  // A static obstacle in the obstacle layer: a polyline of at least two points, closed back to
  // its first point when `closed` (and more than two points), standing from the plane up to
  // `height`. Fewer points, a point that is not finite, or a height that is not finite add
  // nothing; a negative height counts as 0 (a wall no agent meets). Returns whether it was added.
  bool AddObstacle(const std::vector<Vec2f>& points, float height, bool closed);
  // Every obstacle goes.
  void ClearObstacles() noexcept;
  // The obstacles, in the order they were added.
  const std::vector<Obstacle>& Obstacles() const noexcept { return m_obstacles; }

  void SetTime(float time) noexcept { m_time = time; }
  float Time() const noexcept { return m_time; }

  // Computes every agent's proposal for a step of `dt` seconds.
  void Step(float dt);

  Vec2f CalculatedTargetPoint(AgentId id) const;
  float CalculatedSpeed(AgentId id) const;
  // CalculatedTargetPoint and CalculatedSpeed at once.
  void Calculated(AgentId id, Vec2f& targetPoint, float& speed) const;

 private:
  struct Agent {
    bool Alive = false;
    Vec2f Position;
    float Radius = 0.0f;
    std::uint32_t Layer = 0;
    std::uint32_t CollidesWith = 0;
    bool Locked = false;
    float FlowFollowingStrength = 0.0f;
    float Priority = 0.05f;
    Vec2f Target;
    float DesiredSpeed = 0.0f;
    float MaxSpeed = 0.0f;
    std::int32_t MaxNeighbours = 10;
    float AgentTimeHorizon = 1.0f;
    float ObstacleTimeHorizon = 0.1f;
    float Elevation = 0.0f;
    float Height = 1.0f;
    Vec2f Velocity;  // chosen in the last step
    Vec2f CalculatedTarget;
    float CalculatedSpeedValue = 0.0f;
  };
  struct Segment {
    Vec2f A;
    Vec2f B;
    float Height;  // of its obstacle
  };
  struct CellEntry {
    std::int64_t Key;
    std::int32_t Slot;
    bool operator<(const CellEntry& o) const noexcept { return Key != o.Key ? Key < o.Key : Slot < o.Slot; }
  };

  Agent& At(AgentId id);
  const Agent& At(AgentId id) const;
  std::int64_t CellCoordinate(float v) const noexcept;
  // The agents of cell (cx, cz), as a range of m_cellAgents.
  std::pair<std::int32_t, std::int32_t> CellAgents(std::int64_t cx, std::int64_t cz) const noexcept;
  Vec2f ChooseVelocity(std::int32_t slot, float dt);
  // m_cellAgents and the means to find a cell's agents, from m_agentCells.
  void BuildCells();
  // The obstacle cells of every segment, when the obstacles changed.
  void IndexSegments();
  // Into m_nearSegments, in segment order: the segments that `self` can meet within `reach`.
  void FindNearSegments(const Agent& self, float reach);

  RvoSimulatorSettings m_settings;
  std::vector<Agent> m_agents;
  std::priority_queue<AgentId, std::vector<AgentId>, std::greater<>> m_freeSlots;  // lowest first
  std::size_t m_liveCount = 0;
  std::vector<Obstacle> m_obstacles;
  std::vector<Segment> m_segments;
  // The obstacle cells: (cell key, segment) sorted, and the segments too long to index by
  // cell, which every agent looks at.
  std::vector<CellEntry> m_segmentCells;
  std::vector<std::int32_t> m_longSegments;
  bool m_segmentsIndexed = true;
  float m_time = 0.0f;
  // Step scratch, kept between steps to avoid allocation.
  // The agents with a layer, ordered by (cell, slot) with what the neighbour search reads of
  // them, so that the agents of a cell lie side by side. A cell's agents are found through a
  // table of cell starts over the box of occupied cells (m_cellsX0.., m_cellsDepth), or, when
  // that box is too large for a table, by binary search in m_cells, the same order by key.
  struct CellAgent {
    Vec2f Position;
    float Radius;
    std::uint32_t Layer;
    std::int32_t Slot;
  };
  struct AgentCell {
    std::int64_t X;
    std::int64_t Z;
    std::int32_t Slot;
  };
  std::vector<AgentCell> m_agentCells;  // in slot order
  std::vector<CellAgent> m_cellAgents;
  std::vector<std::int32_t> m_cellStarts;  // per cell of the box, then one past the last
  std::vector<std::int32_t> m_cellFill;
  std::vector<CellEntry> m_cells;  // only when the box is too large
  bool m_cellTable = false;
  std::int64_t m_cellsX0 = 0, m_cellsX1 = -1, m_cellsZ0 = 0, m_cellsZ1 = -1;
  std::int64_t m_cellsDepth = 0;
  std::vector<Vec2f> m_previousVelocity;
  std::vector<Vec2f> m_nextVelocity;
  std::vector<std::pair<float, std::int32_t>> m_neighbours;
  std::vector<std::int32_t> m_nearSegments;
  std::vector<Vec2f> m_slides;
  float m_cellSize = 1.0f;
};

}  // namespace VORN::Platform::Pathfinding
