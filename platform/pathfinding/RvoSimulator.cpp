#include "platform/pathfinding/RvoSimulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace VORN::Platform::Pathfinding {

namespace {

// Unit directions every 30 degrees, as exact literals (no trigonometry at run time).
constexpr Vec2f Directions[12] = {
    {1.0f, 0.0f},        {0.8660254f, 0.5f},   {0.5f, 0.8660254f},   {0.0f, 1.0f},
    {-0.5f, 0.8660254f}, {-0.8660254f, 0.5f},  {-1.0f, 0.0f},        {-0.8660254f, -0.5f},
    {-0.5f, -0.8660254f}, {0.0f, -1.0f},       {0.5f, -0.8660254f},  {0.8660254f, -0.5f},
};
constexpr float SpeedFractions[2] = {1.0f, 0.5f};
constexpr float CollisionWeight = 1.0f;
constexpr float OverlapPenalty = 1000.0f;
constexpr float MinCellSize = 1.0f;
// The neighbour cells are found through a table when the box of occupied cells has at most this
// many cells per agent (plus a few); a sparser crowd is searched by binary search instead.
constexpr std::int64_t MaxCellsPerAgent = 8;
constexpr std::int64_t MinCellTable = 4096;
// The obstacle cells: their edge, the most cells a segment is listed in (a longer one is looked
// at by every agent) and the most cells one agent's search visits (a wider search looks at
// every segment).
constexpr float ObstacleCellSize = 2.0f;
constexpr std::int64_t MaxCellsPerSegment = 256;
constexpr std::int64_t MaxCellsPerSearch = 1024;
// A circle within a thousandth of its radius of a wall touches it; moving along a wall it
// touches may point into it by a thousandth (of the speed), so that a slide computed along the
// wall is not stopped by its rounding.
constexpr float TouchingFactor = 1.002f;  // on squared distances
constexpr float AlongTolerance = 0.001f;

float SanitizedNonNegative(float v) noexcept { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

// Earliest time t >= 0 at which a point moving with `w` from the origin comes within `radius`
// of `p`; -1 when it never does. 0 when already inside and closing in.
float TimeToCollision(Vec2f p, Vec2f w, float radius) noexcept {
  const float c = LengthSquared(p) - radius * radius;
  const float b = Dot(p, w);
  if (c < 0.0f) return b > 0.0f ? 0.0f : -1.0f;
  if (b <= 0.0f) return -1.0f;
  const float a = LengthSquared(w);
  const float disc = b * b - a * c;
  if (disc <= 0.0f || a <= 0.0f) return -1.0f;
  return (b - std::sqrt(disc)) / a;
}

Vec2f ClosestOnSegment(Vec2f p, Vec2f a, Vec2f b) noexcept {
  const Vec2f ab = b - a;
  const float len = LengthSquared(ab);
  if (len <= 0.0f) return a;
  const float t = std::clamp(Dot(p - a, ab) / len, 0.0f, 1.0f);
  return a + ab * t;
}

// Earliest time t >= 0 at which a circle of `radius` at the origin, moving with `w`, touches
// the segment a-b; -1 when it never does. When the circle already touches or overlaps the
// segment: 0 when it moves further in, -1 when it moves along it (within a rounding's angle) or
// away.
float TimeToSegment(Vec2f a, Vec2f b, Vec2f w, float radius) noexcept {
  const Vec2f closest = ClosestOnSegment(Vec2f{}, a, b);
  const float distanceSquared = LengthSquared(closest);
  if (distanceSquared <= radius * radius * TouchingFactor) {
    const float inward = Dot(closest, w);
    return inward > AlongTolerance * std::sqrt(distanceSquared * LengthSquared(w)) ? 0.0f : -1.0f;
  }
  float earliest = -1.0f;
  const auto keep = [&earliest](float t) {
    if (t >= 0.0f && (earliest < 0.0f || t < earliest)) earliest = t;
  };
  // The two ends.
  keep(TimeToCollision(a, w, radius));
  keep(TimeToCollision(b, w, radius));
  // The inside: the circle meets the segment's line at the distance `radius`, measured (times
  // the segment's length) by the cross product, and there within the segment.
  const Vec2f ab = b - a;
  const float lengthSquared = LengthSquared(ab);
  if (lengthSquared > 0.0f) {
    const float side = Cross(a, ab);  // the origin's distance from the line, times the length
    const float rate = Cross(ab, w);  // its change per unit of time
    const float reach = radius * std::sqrt(lengthSquared);
    const bool closing = (side > 0.0f && rate < 0.0f) || (side < 0.0f && rate > 0.0f);
    if (closing && std::fabs(side) > reach) {
      const float t = (std::fabs(side) - reach) / std::fabs(rate);
      const float along = Dot(w * t - a, ab);
      if (along >= 0.0f && along <= lengthSquared) keep(t);
    }
  }
  return earliest;
}

std::int64_t ObstacleCell(float v) noexcept {
  return static_cast<std::int64_t>(std::clamp(std::floor(v / ObstacleCellSize), -1.0e9f, 1.0e9f));
}
std::int64_t ObstacleCellKey(std::int64_t cx, std::int64_t cz) noexcept { return cx * (std::int64_t{1} << 32) + cz; }

}  // namespace

RvoSimulator::Agent& RvoSimulator::At(AgentId id) {
  if (!Contains(id)) throw std::out_of_range("avoidance agent " + std::to_string(id) + " does not exist");
  return m_agents[static_cast<std::size_t>(id)];
}
const RvoSimulator::Agent& RvoSimulator::At(AgentId id) const {
  if (!Contains(id)) throw std::out_of_range("avoidance agent " + std::to_string(id) + " does not exist");
  return m_agents[static_cast<std::size_t>(id)];
}

bool RvoSimulator::Contains(AgentId id) const noexcept {
  return id >= 0 && static_cast<std::size_t>(id) < m_agents.size() && m_agents[static_cast<std::size_t>(id)].Alive;
}

RvoSimulator::AgentId RvoSimulator::AddAgent(const RvoAgentDefaults& defaults) {
  std::size_t slot = m_agents.size();
  if (!m_freeSlots.empty()) {
    slot = static_cast<std::size_t>(m_freeSlots.top());
    m_freeSlots.pop();
  } else {
    m_agents.emplace_back();
  }
  Agent& a = m_agents[slot];
  a = Agent{};
  a.Alive = true;
  a.Position = defaults.Position;
  a.Elevation = defaults.Elevation;
  a.ObstacleTimeHorizon = defaults.ObstacleTimeHorizon;
  a.MaxNeighbours = std::max<std::int32_t>(0, defaults.MaxNeighbours);
  a.Priority = defaults.Priority;
  a.Height = defaults.Height;
  a.AgentTimeHorizon = defaults.AgentTimeHorizon;
  a.Target = defaults.Position;
  a.CalculatedTarget = defaults.Position;
  ++m_liveCount;
  return static_cast<AgentId>(slot);
}

void RvoSimulator::RemoveAgent(AgentId id) {
  At(id).Alive = false;
  m_freeSlots.push(id);
  --m_liveCount;
}

void RvoSimulator::SetRadius(AgentId id, float radius) { At(id).Radius = SanitizedNonNegative(radius); }
void RvoSimulator::SetLayer(AgentId id, std::uint32_t layer) { At(id).Layer = layer; }
void RvoSimulator::SetCollidesWith(AgentId id, std::uint32_t mask) { At(id).CollidesWith = mask; }
void RvoSimulator::SetPosition(AgentId id, Vec2f position) { At(id).Position = position; }
void RvoSimulator::SetLocked(AgentId id, bool locked) { At(id).Locked = locked; }
void RvoSimulator::SetFlowFollowingStrength(AgentId id, float strength) {
  At(id).FlowFollowingStrength = std::isfinite(strength) ? std::clamp(strength, 0.0f, 1.0f) : 0.0f;
}
void RvoSimulator::SetPriority(AgentId id, float priority) { At(id).Priority = SanitizedNonNegative(priority); }
void RvoSimulator::SetState(AgentId id, const RvoAgentState& state) {
  Agent& a = At(id);
  a.Radius = SanitizedNonNegative(state.Radius);
  a.Layer = state.Layer;
  a.CollidesWith = state.CollidesWith;
  a.Position = state.Position;
  a.Locked = state.Locked;
  a.FlowFollowingStrength = std::isfinite(state.FlowFollowingStrength) ? std::clamp(state.FlowFollowingStrength, 0.0f, 1.0f) : 0.0f;
  a.Priority = SanitizedNonNegative(state.Priority);
}
void RvoSimulator::SetTarget(AgentId id, Vec2f target, float desiredSpeed, float maxSpeed) {
  Agent& a = At(id);
  a.Target = target;
  a.DesiredSpeed = SanitizedNonNegative(desiredSpeed);
  a.MaxSpeed = std::max(a.DesiredSpeed, SanitizedNonNegative(maxSpeed));
}

bool RvoSimulator::AddObstacle(const std::vector<Vec2f>& points, float height, bool closed) {
  if (points.size() < 2 || !std::isfinite(height)) return false;
  for (const Vec2f& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  height = std::max(height, 0.0f);
  m_obstacles.push_back({points, height, closed});
  for (std::size_t i = 0; i + 1 < points.size(); ++i) m_segments.push_back({points[i], points[i + 1], height});
  if (closed && points.size() > 2) m_segments.push_back({points.back(), points.front(), height});
  m_segmentsIndexed = false;
  return true;
}

void RvoSimulator::ClearObstacles() noexcept {
  m_obstacles.clear();
  m_segments.clear();
  m_segmentCells.clear();
  m_longSegments.clear();
  m_segmentsIndexed = true;
}

void RvoSimulator::IndexSegments() {
  m_segmentsIndexed = true;
  m_segmentCells.clear();
  m_longSegments.clear();
  for (std::size_t i = 0; i < m_segments.size(); ++i) {
    const Segment& s = m_segments[i];
    const std::int64_t x0 = ObstacleCell(std::min(s.A.x, s.B.x));
    const std::int64_t x1 = ObstacleCell(std::max(s.A.x, s.B.x));
    const std::int64_t z0 = ObstacleCell(std::min(s.A.y, s.B.y));
    const std::int64_t z1 = ObstacleCell(std::max(s.A.y, s.B.y));
    const auto index = static_cast<std::int32_t>(i);
    if ((x1 - x0 + 1) * (z1 - z0 + 1) > MaxCellsPerSegment) {
      m_longSegments.push_back(index);
      continue;
    }
    for (std::int64_t cx = x0; cx <= x1; ++cx) {
      for (std::int64_t cz = z0; cz <= z1; ++cz) m_segmentCells.push_back({ObstacleCellKey(cx, cz), index});
    }
  }
  std::sort(m_segmentCells.begin(), m_segmentCells.end());  // keys and segments are unique: a total order
}

void RvoSimulator::FindNearSegments(const Agent& self, float reach) {
  m_nearSegments.clear();
  if (!std::isfinite(reach)) reach = std::numeric_limits<float>::max();
  const std::int64_t x0 = ObstacleCell(self.Position.x - reach);
  const std::int64_t x1 = ObstacleCell(self.Position.x + reach);
  const std::int64_t z0 = ObstacleCell(self.Position.y - reach);
  const std::int64_t z1 = ObstacleCell(self.Position.y + reach);
  if ((x1 - x0 + 1) * (z1 - z0 + 1) > MaxCellsPerSearch) {
    for (std::size_t i = 0; i < m_segments.size(); ++i) m_nearSegments.push_back(static_cast<std::int32_t>(i));
  } else {
    for (std::int64_t cx = x0; cx <= x1; ++cx) {
      for (std::int64_t cz = z0; cz <= z1; ++cz) {
        const std::int64_t key = ObstacleCellKey(cx, cz);
        for (auto it = std::lower_bound(m_segmentCells.begin(), m_segmentCells.end(), CellEntry{key, -1});
             it != m_segmentCells.end() && it->Key == key; ++it) {
          m_nearSegments.push_back(it->Slot);
        }
      }
    }
    m_nearSegments.insert(m_nearSegments.end(), m_longSegments.begin(), m_longSegments.end());
    std::sort(m_nearSegments.begin(), m_nearSegments.end());
    m_nearSegments.erase(std::unique(m_nearSegments.begin(), m_nearSegments.end()), m_nearSegments.end());
  }
  // Only those within reach whose height range meets the agent's.
  const float reachSquared = reach * reach;
  const float bottom = self.Elevation;
  const float top = self.Elevation + self.Height;
  std::erase_if(m_nearSegments, [&](std::int32_t index) {
    const Segment& s = m_segments[static_cast<std::size_t>(index)];
    if (!(bottom < s.Height && 0.0f < top)) return true;
    return !(LengthSquared(ClosestOnSegment(self.Position, s.A, s.B) - self.Position) <= reachSquared);
  });
}

Vec2f RvoSimulator::CalculatedTargetPoint(AgentId id) const { return At(id).CalculatedTarget; }
float RvoSimulator::CalculatedSpeed(AgentId id) const { return At(id).CalculatedSpeedValue; }
void RvoSimulator::Calculated(AgentId id, Vec2f& targetPoint, float& speed) const {
  const Agent& a = At(id);
  targetPoint = a.CalculatedTarget;
  speed = a.CalculatedSpeedValue;
}

std::int64_t RvoSimulator::CellCoordinate(float v) const noexcept {
  const float c = std::floor(v / m_cellSize);
  return static_cast<std::int64_t>(std::clamp(c, -1.0e9f, 1.0e9f));
}

std::pair<std::int32_t, std::int32_t> RvoSimulator::CellAgents(std::int64_t cx, std::int64_t cz) const noexcept {
  if (m_cellTable) {
    if (cx < m_cellsX0 || cx > m_cellsX1 || cz < m_cellsZ0 || cz > m_cellsZ1) return {0, 0};
    const auto cell = static_cast<std::size_t>((cx - m_cellsX0) * m_cellsDepth + (cz - m_cellsZ0));
    return {m_cellStarts[cell], m_cellStarts[cell + 1]};
  }
  const std::int64_t key = cx * (std::int64_t{1} << 32) + cz;
  const auto first = std::lower_bound(m_cells.begin(), m_cells.end(), CellEntry{key, -1});
  auto last = first;
  while (last != m_cells.end() && last->Key == key) ++last;
  return {static_cast<std::int32_t>(first - m_cells.begin()), static_cast<std::int32_t>(last - m_cells.begin())};
}

void RvoSimulator::Step(float dt) {
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  if (!m_segmentsIndexed) IndexSegments();
  const std::size_t n = m_agents.size();
  // The neighbour reach of the widest agent sets the cell size, so the 3 x 3 cells around an
  // agent hold every neighbour it can reach.
  float reach = MinCellSize;
  for (const Agent& a : m_agents) {
    if (!a.Alive) continue;
    reach = std::max(reach, 2.0f * a.Radius + a.MaxSpeed * a.AgentTimeHorizon);
  }
  m_cellSize = std::isfinite(reach) ? reach : MinCellSize;
  m_previousVelocity.assign(n, Vec2f{});
  m_agentCells.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const Agent& a = m_agents[i];
    if (!a.Alive) continue;
    m_previousVelocity[i] = a.Velocity;
    if (a.Layer != 0) m_agentCells.push_back({CellCoordinate(a.Position.x), CellCoordinate(a.Position.y), static_cast<std::int32_t>(i)});
  }
  BuildCells();
  m_nextVelocity.assign(n, Vec2f{});
  for (std::size_t i = 0; i < n; ++i) {
    if (m_agents[i].Alive) m_nextVelocity[i] = ChooseVelocity(static_cast<std::int32_t>(i), dt);
  }
  for (std::size_t i = 0; i < n; ++i) {
    Agent& a = m_agents[i];
    if (!a.Alive) continue;
    const Vec2f v = m_nextVelocity[i];
    a.Velocity = v;
    a.CalculatedSpeedValue = Length(v);
    if (a.Locked) {
      a.CalculatedTarget = a.Position;
      a.CalculatedSpeedValue = 0.0f;
    } else if (a.CalculatedSpeedValue <= 0.0f) {
      a.CalculatedTarget = a.Position;
    } else {
      const Vec2f toTarget = a.Target - a.Position;
      const float look = std::max(dt, m_settings.DesiredTimeStep);
      // Heading straight for the target: propose the target itself, so the walk ends on it.
      const bool straight = Cross(toTarget, v) == 0.0f && Dot(toTarget, v) > 0.0f;
      a.CalculatedTarget = straight ? a.Target : a.Position + v * look;
    }
  }
}

void RvoSimulator::BuildCells() {
  // The box of occupied cells. Coordinates are clamped to +-1e9 (a position that is not a number
  // gives whatever the conversion gives), so the table is only tried within that range, where the
  // box's cell count cannot overflow.
  m_cellsX0 = m_cellsZ0 = std::numeric_limits<std::int64_t>::max();
  m_cellsX1 = m_cellsZ1 = std::numeric_limits<std::int64_t>::min();
  for (const AgentCell& c : m_agentCells) {
    m_cellsX0 = std::min(m_cellsX0, c.X);
    m_cellsX1 = std::max(m_cellsX1, c.X);
    m_cellsZ0 = std::min(m_cellsZ0, c.Z);
    m_cellsZ1 = std::max(m_cellsZ1, c.Z);
  }
  constexpr std::int64_t limit = 1'000'000'000;
  const bool bounded = !m_agentCells.empty() && m_cellsX0 >= -limit && m_cellsX1 <= limit && m_cellsZ0 >= -limit && m_cellsZ1 <= limit;
  const std::int64_t cellCount = bounded ? (m_cellsX1 - m_cellsX0 + 1) * (m_cellsZ1 - m_cellsZ0 + 1) : 0;
  m_cellTable = bounded && cellCount <= MaxCellsPerAgent * static_cast<std::int64_t>(m_agentCells.size()) + MinCellTable;
  m_cellAgents.resize(m_agentCells.size());
  const auto entry = [this](const AgentCell& c) {
    const Agent& a = m_agents[static_cast<std::size_t>(c.Slot)];
    return CellAgent{a.Position, a.Radius, a.Layer, c.Slot};
  };
  if (m_cellTable) {
    // A counting sort by cell: the agents come in slot order, so each cell keeps them in slot
    // order, the order a sort by (cell key, slot) gives.
    m_cellsDepth = m_cellsZ1 - m_cellsZ0 + 1;
    m_cellStarts.assign(static_cast<std::size_t>(cellCount) + 1, 0);
    const auto cellOf = [this](const AgentCell& c) {
      return static_cast<std::size_t>((c.X - m_cellsX0) * m_cellsDepth + (c.Z - m_cellsZ0));
    };
    for (const AgentCell& c : m_agentCells) ++m_cellStarts[cellOf(c) + 1];
    for (std::size_t i = 1; i < m_cellStarts.size(); ++i) m_cellStarts[i] += m_cellStarts[i - 1];
    m_cellFill.assign(m_cellStarts.begin(), m_cellStarts.end() - 1);
    for (const AgentCell& c : m_agentCells) m_cellAgents[static_cast<std::size_t>(m_cellFill[cellOf(c)]++)] = entry(c);
    m_cells.clear();
    return;
  }
  m_cells.clear();
  for (const AgentCell& c : m_agentCells) m_cells.push_back({c.X * (std::int64_t{1} << 32) + c.Z, c.Slot});
  std::sort(m_cells.begin(), m_cells.end());  // keys and slots are unique: a total order
  for (std::size_t i = 0; i < m_cells.size(); ++i) {
    m_cellAgents[i] = entry({0, 0, m_cells[i].Slot});
  }
}

Vec2f RvoSimulator::ChooseVelocity(std::int32_t slot, float dt) {
  const Agent& self = m_agents[static_cast<std::size_t>(slot)];
  if (self.Locked) return {};
  const Vec2f toTarget = self.Target - self.Position;
  const float distance = Length(toTarget);
  Vec2f preferred;
  if (distance > 0.0f) preferred = toTarget * (self.DesiredSpeed / distance);
  const std::uint32_t agentMask = self.CollidesWith & ~ObstacleLayer;
  const bool avoidsObstacles = (self.CollidesWith & ObstacleLayer) != 0 && !m_segments.empty();
  if (agentMask == 0 && !avoidsObstacles) return preferred;

  // Neighbours: the agents of the avoided layers within reach, nearest first, ties by slot.
  m_neighbours.clear();
  const float range = self.Radius + self.MaxSpeed * self.AgentTimeHorizon;
  if (agentMask != 0 && self.MaxNeighbours > 0) {
    const std::int64_t cx = CellCoordinate(self.Position.x);
    const std::int64_t cz = CellCoordinate(self.Position.y);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dz = -1; dz <= 1; ++dz) {
        const auto [first, last] = CellAgents(cx + dx, cz + dz);
        for (std::int32_t k = first; k < last; ++k) {
          const CellAgent& other = m_cellAgents[static_cast<std::size_t>(k)];
          if (other.Slot == slot) continue;
          if ((other.Layer & agentMask) == 0) continue;
          const float d = LengthSquared(other.Position - self.Position);
          const float r = range + other.Radius;
          if (d < r * r) m_neighbours.emplace_back(d, other.Slot);
        }
      }
    }
    std::sort(m_neighbours.begin(), m_neighbours.end());
    if (m_neighbours.size() > static_cast<std::size_t>(self.MaxNeighbours)) {
      m_neighbours.resize(static_cast<std::size_t>(self.MaxNeighbours));
    }
  }

  if (!m_neighbours.empty() && self.FlowFollowingStrength > 0.0f) {
    Vec2f mean;
    for (const auto& [d, other] : m_neighbours) mean = mean + m_previousVelocity[static_cast<std::size_t>(other)];
    mean = mean * (1.0f / static_cast<float>(m_neighbours.size()));
    const float f = self.FlowFollowingStrength;
    preferred = preferred * (1.0f - f) + mean * f;
  }
  // Obstacles: the segments within the reach of the fastest candidate over the horizon, which
  // is at least the step, so that a free choice cannot carry the agent onto a wall this step.
  float obstacleHorizon = std::max(self.ObstacleTimeHorizon, dt);
  if (!(obstacleHorizon >= 0.0f)) obstacleHorizon = dt;
  bool nearObstacles = false;
  if (avoidsObstacles) {
    const float fastest = std::max(self.MaxSpeed, Length(preferred));
    // A little wider than exact, so that rounding never leaves out a segment in reach.
    FindNearSegments(self, (self.Radius + fastest * obstacleHorizon) * 1.001f + 0.001f);
    nearObstacles = !m_nearSegments.empty();
  }
  if (m_neighbours.empty() && !nearObstacles) return preferred;

  const Vec2f ownVelocity = m_previousVelocity[static_cast<std::size_t>(slot)];
  const float prefLength = Length(preferred);
  // Candidate frame: the preferred direction, or +x when the agent wants to stand.
  const Vec2f forward = prefLength > 0.0f ? preferred * (1.0f / prefLength) : Vec2f{1.0f, 0.0f};
  const Vec2f side{-forward.y, forward.x};

  // The cost of a candidate velocity from the agents it meets; `free` tells whether it meets
  // no one and no obstacle within the horizons, `walled` whether it meets an obstacle.
  const auto penalty = [&](Vec2f v, bool* free, bool& walled) {
    float earliest = -1.0f;
    const auto consider = [&earliest](float t, float horizon) {
      if (t >= 0.0f && t <= horizon && (earliest < 0.0f || t < earliest)) earliest = t;
    };
    for (const auto& [d, otherSlot] : m_neighbours) {
      const Agent& other = m_agents[static_cast<std::size_t>(otherSlot)];
      const Vec2f otherVelocity = m_previousVelocity[static_cast<std::size_t>(otherSlot)];
      // Share of the avoidance this agent takes: all of it against a locked agent or one that
      // avoids nothing, otherwise split by priority.
      float share = 1.0f;
      const bool otherAvoidsSelf = !other.Locked && (other.CollidesWith & self.Layer) != 0;
      if (otherAvoidsSelf) {
        const float sum = self.Priority + other.Priority;
        share = sum > 0.0f ? other.Priority / sum : 0.5f;
        if (share < 0.05f) share = 0.05f;
      }
      const Vec2f otherV = other.Locked ? Vec2f{} : otherVelocity;
      const Vec2f w = (v - ownVelocity) * (1.0f / share) + ownVelocity - otherV;
      consider(TimeToCollision(other.Position - self.Position, w, self.Radius + other.Radius), self.AgentTimeHorizon);
    }
    // A wall is not weighed against the cost: a velocity that meets one within the horizon loses
    // to every velocity that does not (standing still never does).
    walled = false;
    if (nearObstacles) {
      for (const std::int32_t index : m_nearSegments) {
        const Segment& s = m_segments[static_cast<std::size_t>(index)];
        const float t = TimeToSegment(s.A - self.Position, s.B - self.Position, v, self.Radius);
        if (t >= 0.0f && t <= obstacleHorizon) {
          walled = true;
          break;
        }
      }
    }
    if (free != nullptr) *free = earliest < 0.0f && !walled;
    float cost = Length(v - preferred);
    if (earliest == 0.0f) {
      cost += OverlapPenalty;
    } else if (earliest > 0.0f) {
      cost += CollisionWeight / earliest;
    }
    // Favouring the right-hand side breaks the tie of two agents meeting head on (with walls
    // alone there is no tie to break, and it would stop a slide along a wall on the left short).
    if (!m_neighbours.empty()) {
      cost += m_settings.SymmetryBreakingBias * Dot(v, side) * (1.0f / (self.MaxSpeed > 0.0f ? self.MaxSpeed : 1.0f));
    }
    return cost;
  };

  Vec2f best = preferred;
  bool preferredFree = false;
  bool bestWalled = false;
  float bestCost = penalty(preferred, &preferredFree, bestWalled);
  if (preferredFree) return preferred;  // nothing in the way: no need to look for another
  const auto tryCandidate = [&](Vec2f v) {
    bool walled = false;
    const float c = penalty(v, nullptr, walled);
    if ((bestWalled && !walled) || (walled == bestWalled && c < bestCost)) {
      bestCost = c;
      bestWalled = walled;
      best = v;
    }
  };
  tryCandidate(Vec2f{});
  // Along the walls within reach: the preferred velocity less its part across each, so that an
  // agent against a wall slides along it toward its target. Tried in the order of their values,
  // so that neither the order of the obstacles nor that of their points matters.
  if (nearObstacles) {
    m_slides.clear();
    for (const std::int32_t index : m_nearSegments) {
      const Segment& s = m_segments[static_cast<std::size_t>(index)];
      const Vec2f ab = s.B - s.A;
      const float lengthSquared = LengthSquared(ab);
      // Adding +0 turns a -0 into +0, so that a wall's two directions give the same bits.
      if (lengthSquared > 0.0f) m_slides.push_back(ab * (Dot(preferred, ab) / lengthSquared) + Vec2f{});
    }
    std::sort(m_slides.begin(), m_slides.end(), [](Vec2f a, Vec2f b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    m_slides.erase(std::unique(m_slides.begin(), m_slides.end()), m_slides.end());
    for (const Vec2f slide : m_slides) tryCandidate(slide);
  }
  for (float fraction : SpeedFractions) {
    const float speed = self.MaxSpeed * fraction;
    if (speed <= 0.0f) continue;
    for (const Vec2f& dir : Directions) {
      tryCandidate((forward * dir.x + side * dir.y) * speed);
    }
  }
  return best;
}

}  // namespace VORN::Platform::Pathfinding
