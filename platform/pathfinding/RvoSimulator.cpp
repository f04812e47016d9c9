#include "platform/pathfinding/RvoSimulator.h"

#include <algorithm>
#include <cmath>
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

void RvoSimulator::AddObstacle(const std::vector<Vec2f>& points, float, bool closed) {
  if (points.size() < 2) return;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) m_segments.push_back({points[i], points[i + 1]});
  if (closed && points.size() > 2) m_segments.push_back({points.back(), points.front()});
}

Vec2f RvoSimulator::CalculatedTargetPoint(AgentId id) const { return At(id).CalculatedTarget; }
float RvoSimulator::CalculatedSpeed(AgentId id) const { return At(id).CalculatedSpeedValue; }
void RvoSimulator::Calculated(AgentId id, Vec2f& targetPoint, float& speed) const {
  const Agent& a = At(id);
  targetPoint = a.CalculatedTarget;
  speed = a.CalculatedSpeedValue;
}

std::int64_t RvoSimulator::CellKey(Vec2f p) const noexcept {
  const auto cell = [this](float v) {
    const float c = std::floor(v / m_cellSize);
    return static_cast<std::int64_t>(std::clamp(c, -1.0e9f, 1.0e9f));
  };
  return cell(p.x) * (std::int64_t{1} << 32) + cell(p.y);
}

void RvoSimulator::Step(float dt) {
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  const std::size_t n = m_agents.size();
  // The neighbour reach of the widest agent sets the cell size, so the 3 x 3 cells around an
  // agent hold every neighbour it can reach.
  float reach = MinCellSize;
  for (const Agent& a : m_agents) {
    if (!a.Alive) continue;
    reach = std::max(reach, 2.0f * a.Radius + a.MaxSpeed * a.AgentTimeHorizon);
  }
  m_cellSize = std::isfinite(reach) ? reach : MinCellSize;
  m_cells.clear();
  m_previousVelocity.assign(n, Vec2f{});
  for (std::size_t i = 0; i < n; ++i) {
    const Agent& a = m_agents[i];
    if (!a.Alive) continue;
    m_previousVelocity[i] = a.Velocity;
    if (a.Layer != 0) m_cells.push_back({CellKey(a.Position), static_cast<std::int32_t>(i)});
  }
  std::sort(m_cells.begin(), m_cells.end());  // keys and slots are unique: a total order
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

Vec2f RvoSimulator::ChooseVelocity(std::int32_t slot, float dt) {
  (void)dt;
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
    const auto cx = static_cast<std::int64_t>(std::clamp(std::floor(self.Position.x / m_cellSize), -1.0e9f, 1.0e9f));
    const auto cz = static_cast<std::int64_t>(std::clamp(std::floor(self.Position.y / m_cellSize), -1.0e9f, 1.0e9f));
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dz = -1; dz <= 1; ++dz) {
        const std::int64_t key = (cx + dx) * (std::int64_t{1} << 32) + (cz + dz);
        auto it = std::lower_bound(m_cells.begin(), m_cells.end(), CellEntry{key, -1});
        for (; it != m_cells.end() && it->Key == key; ++it) {
          if (it->Slot == slot) continue;
          const Agent& other = m_agents[static_cast<std::size_t>(it->Slot)];
          if ((other.Layer & agentMask) == 0) continue;
          const float d = LengthSquared(other.Position - self.Position);
          const float r = range + other.Radius;
          if (d < r * r) m_neighbours.emplace_back(d, it->Slot);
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
  if (m_neighbours.empty() && !avoidsObstacles) return preferred;

  const Vec2f ownVelocity = m_previousVelocity[static_cast<std::size_t>(slot)];
  const float prefLength = Length(preferred);
  // Candidate frame: the preferred direction, or +x when the agent wants to stand.
  const Vec2f forward = prefLength > 0.0f ? preferred * (1.0f / prefLength) : Vec2f{1.0f, 0.0f};
  const Vec2f side{-forward.y, forward.x};

  // The cost of a candidate velocity; `free` tells whether it meets no one within the horizons.
  const auto penalty = [&](Vec2f v, bool* free) {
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
    if (avoidsObstacles) {
      for (const Segment& s : m_segments) {
        const Vec2f c = ClosestOnSegment(self.Position, s.A, s.B);
        consider(TimeToCollision(c - self.Position, v, self.Radius), self.ObstacleTimeHorizon);
      }
    }
    if (free != nullptr) *free = earliest < 0.0f;
    float cost = Length(v - preferred);
    if (earliest == 0.0f) {
      cost += OverlapPenalty;
    } else if (earliest > 0.0f) {
      cost += CollisionWeight / earliest;
    }
    // Favouring the right-hand side breaks the tie of two agents meeting head on.
    cost += m_settings.SymmetryBreakingBias * Dot(v, side) * (1.0f / (self.MaxSpeed > 0.0f ? self.MaxSpeed : 1.0f));
    return cost;
  };

  Vec2f best = preferred;
  bool preferredFree = false;
  float bestCost = penalty(preferred, &preferredFree);
  if (preferredFree) return preferred;  // nothing in the way: no need to look for another
  const auto tryCandidate = [&](Vec2f v) {
    const float c = penalty(v, nullptr);
    if (c < bestCost) {
      bestCost = c;
      best = v;
    }
  };
  tryCandidate(Vec2f{});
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
