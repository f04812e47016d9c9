/*
 * Answers three kinds of query on a row-major array of walkable flags: the nearest walkable point,
 * the outlines, and a path between two points. A path query first snaps both ends to walkable
 * cells, then runs A* with integer costs, follows the parent links back from the end cell, and
 * straightens that chain of cells by sampled line-of-sight tests. Walkable is the single gate for
 * cell access and treats anything off the grid as blocked, so the searches need no bounds checks
 * of their own. The search arrays belong to the graph and are overwritten by every path query
 * although the method is const, so two path queries on one graph must not overlap.
 */
#include "platform/pathfinding/GridGraph.h"

#include "platform/pathfinding/Contours.h"
#include "platform/pathfinding/PathfindingLimits.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <tuple>

namespace VORN::Platform::Pathfinding {

namespace {

// Ten times the step length in cells, with the square root of 2 rounded to 1.4, which keeps the
// costs whole numbers.
constexpr std::uint32_t StraightCost = 10;
constexpr std::uint32_t DiagonalCost = 14;

// Cost of the cheapest walk on an empty grid: diagonal steps until the shorter axis is used up,
// then straight ones. For offsets 5 and 2 that is 2 * 14 + 3 * 10 = 58. Obstacles can only make
// the walk dearer, so it never overestimates, which A* needs to find a cheapest path. Changing a
// step cost must keep it so.
std::uint32_t Heuristic(std::int32_t ax, std::int32_t az, std::int32_t bx, std::int32_t bz) noexcept {
  const auto dx = static_cast<std::uint32_t>(std::abs(ax - bx));
  const auto dz = static_cast<std::uint32_t>(std::abs(az - bz));
  const std::uint32_t lo = std::min(dx, dz);
  const std::uint32_t hi = std::max(dx, dz);
  return DiagonalCost * lo + StraightCost * (hi - lo);
}

}  // namespace

std::unique_ptr<GridGraph> GridGraph::Create(const GridGraphSettings& settings, std::vector<std::uint8_t> walkable,
                                             std::string& error) {
  // NaN and infinity fail here as well as values that are too large.
  const auto finite = [](float v) { return std::isfinite(v) && std::fabs(v) <= MaxExtent; };
  if (!finite(settings.OriginX) || !finite(settings.OriginZ) || !finite(settings.Height) || !finite(settings.CellSize) ||
      settings.CellSize < MinGridCellSize) {
    error = "grid graph origin, height or cell size out of range";
    return nullptr;
  }
  // Dividing the limit instead of multiplying the sizes avoids integer overflow; the tests before
  // it rule out a zero or negative divisor.
  if (settings.Width <= 0 || settings.Depth <= 0 || settings.Width > MaxGridCells / settings.Depth) {
    error = "grid graph size out of range";
    return nullptr;
  }
  if (walkable.size() != static_cast<std::size_t>(settings.Width) * static_cast<std::size_t>(settings.Depth)) {
    error = "grid graph has " + std::to_string(walkable.size()) + " cells, expected " +
            std::to_string(static_cast<std::size_t>(settings.Width) * static_cast<std::size_t>(settings.Depth));
    return nullptr;
  }
  return std::unique_ptr<GridGraph>(new GridGraph(settings, std::move(walkable)));
}

bool GridGraph::Walkable(std::int32_t x, std::int32_t z) const noexcept {
  if (x < 0 || z < 0 || x >= m_settings.Width || z >= m_settings.Depth) return false;
  return m_walkable[static_cast<std::size_t>(z) * static_cast<std::size_t>(m_settings.Width) + static_cast<std::size_t>(x)] != 0;
}

std::vector<GraphContour> GridGraph::Contours(float verticalMergeThreshold) const {
  return Detail::TraceGridContours(*this, verticalMergeThreshold);
}

// The height of the query is ignored. `cell` and `point` may be written even when the result is
// false, because the distance is judged only at the end; callers use them only on true.
bool GridGraph::NearestCell(Vec3f query, float maxDistance, std::int32_t& cell, Vec3f& point) const {
  if (!std::isfinite(query.x) || !std::isfinite(query.z) || !(maxDistance >= 0.0f) || !std::isfinite(maxDistance)) return false;
  const float cs = m_settings.CellSize;
  const float lx = (query.x - m_settings.OriginX) / cs;
  const float lz = (query.z - m_settings.OriginZ) / cs;
  const float reach = maxDistance / cs;
  // Clamps before converting, since converting a float outside the integer range is undefined; the
  // negated test also sends NaN to 0. With n = 10, -3 gives 0, 4 gives 4 and 12 gives 9.
  const auto clampCell = [](float v, std::int32_t n) {
    if (!(v > 0.0f)) return std::int32_t{0};
    if (v >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<std::int32_t>(v);
  };
  // The block of cells that the search square overlaps. With origin 0, cell size 2, query x 5 and
  // distance 3, lx is 2.5 and reach 1.5, so columns 1 to 4 are scanned.
  const std::int32_t x0 = clampCell(std::floor(lx - reach), m_settings.Width);
  const std::int32_t x1 = clampCell(std::floor(lx + reach), m_settings.Width);
  const std::int32_t z0 = clampCell(std::floor(lz - reach), m_settings.Depth);
  const std::int32_t z1 = clampCell(std::floor(lz + reach), m_settings.Depth);
  bool found = false;
  float best = 0.0f;
  for (std::int32_t z = z0; z <= z1; ++z) {
    for (std::int32_t x = x0; x <= x1; ++x) {
      if (!Walkable(x, z)) continue;
      const float minX = m_settings.OriginX + static_cast<float>(x) * cs;
      const float minZ = m_settings.OriginZ + static_cast<float>(z) * cs;
      // The closest point of the cell's square; it is the query itself, at distance 0, when the
      // query lies inside.
      const float px = std::clamp(query.x, minX, minX + cs);
      const float pz = std::clamp(query.z, minZ, minZ + cs);
      const float dx = px - query.x;
      const float dz = pz - query.z;
      const float d = dx * dx + dz * dz;
      if (!found || d < best) {  // row order: ties keep the lowest cell index
        found = true;
        best = d;
        cell = z * m_settings.Width + x;
        point = {px, m_settings.Height, pz};
      }
    }
  }
  // The scanned block is a square and is clamped onto the grid, so its best cell can still lie
  // beyond the radius.
  return found && best <= maxDistance * maxDistance;
}

bool GridGraph::NearestPoint(Vec3f query, float maxDistance, Vec3f& result) const {
  std::int32_t cell = 0;
  Vec3f point;
  if (!NearestCell(query, maxDistance, cell, point)) return false;
  result = point;
  return true;
}

bool GridGraph::LineOfSight(Vec2f a, Vec2f b) const {
  // Walks the segment in steps of a quarter cell and checks every cell it touches.
  const float cs = m_settings.CellSize;
  const Vec2f d = b - a;
  const float length = Length(d);
  // A segment longer than the grid's diagonal has an end outside the grid, where nothing is
  // walkable; so is one that is not finite.
  const float steps = std::ceil(length / (cs * 0.25f));
  // Written as a negation so that NaN fails too; it must come before the conversion to int.
  if (!(steps <= 4.0f * static_cast<float>(m_settings.Width + m_settings.Depth) + 4.0f)) return false;
  // At least one step, so that a segment of length 0 does not divide by zero below. With cell size
  // 1, a length of 2.1 gives 9 steps and 10 samples, both ends included.
  const int stepCount = std::max(1, static_cast<int>(steps));
  // The cell of a coordinate, -1 for one off the grid (checked before the conversion to int).
  const auto cellOf = [cs](float v, float origin, std::int32_t n) {
    const float c = std::floor((v - origin) / cs);
    return c >= 0.0f && c < static_cast<float>(n) ? static_cast<std::int32_t>(c) : std::int32_t{-1};
  };
  for (int i = 0; i <= stepCount; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(stepCount);
    const float x = a.x + d.x * t;
    const float z = a.y + d.y * t;
    if (!Walkable(cellOf(x, m_settings.OriginX, m_settings.Width), cellOf(z, m_settings.OriginZ, m_settings.Depth))) return false;
  }
  return true;
}

bool GridGraph::FindPath(Vec3f start, Vec3f end, float maxNearestDistance, std::vector<Vec3f>& corners) const {
  std::int32_t startCell = 0;
  std::int32_t endCell = 0;
  Vec3f startPoint;
  Vec3f endPoint;
  if (!NearestCell(start, maxNearestDistance, startCell, startPoint) || !NearestCell(end, maxNearestDistance, endCell, endPoint)) {
    return false;
  }
  const std::int32_t w = m_settings.Width;
  const std::size_t cellCount = m_walkable.size();
  // The scratch arrays are sized by the first query and kept for later ones.
  if (m_cost.size() != cellCount) {
    m_cost.assign(cellCount, 0);
    m_parent.assign(cellCount, -1);
    m_visitStamp.assign(cellCount, 0);
    m_stamp = 0;
  }
  // An entry of the cost and parent arrays counts only where its stamp equals the current one, so
  // a new query needs no clearing. When the counter wraps to 0, old stamps could match again, so
  // they are reset.
  if (++m_stamp == 0) {
    std::fill(m_visitStamp.begin(), m_visitStamp.end(), 0);
    m_stamp = 1;
  }
  // Open list ordered by (estimate, cost-so-far descending via heuristic, cell): a total order.
  using Entry = std::tuple<std::uint32_t, std::uint32_t, std::int32_t>;  // f, h, cell
  // std::greater puts the smallest entry on top. Among equal estimates the cell nearer the end
  // comes first, then the lower index, so the result does not depend on the heap's internal order.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  const std::int32_t ex = endCell % w;
  const std::int32_t ez = endCell / w;
  // Records a cheaper way to a cell and queues it again; the older queue entry stays behind.
  const auto visit = [&](std::int32_t cell, std::uint32_t cost, std::int32_t parent) {
    const auto i = static_cast<std::size_t>(cell);
    if (m_visitStamp[i] == m_stamp && m_cost[i] <= cost) return;
    m_visitStamp[i] = m_stamp;
    m_cost[i] = cost;
    m_parent[i] = parent;
    const std::uint32_t h = Heuristic(cell % w, cell / w, ex, ez);
    open.emplace(cost + h, h, cell);
  };
  visit(startCell, 0, -1);
  bool reached = false;
  while (!open.empty()) {
    const auto [f, h, cell] = open.top();
    open.pop();
    const auto ci = static_cast<std::size_t>(cell);
    // If a cell was queued at cost 24 and later at 20, with h = 10, the entry with f = 34 no
    // longer matches 20 + 10 and is dropped.
    if (f != m_cost[ci] + h) continue;  // stale entry
    if (cell == endCell) {
      reached = true;
      break;
    }
    const std::int32_t cx = cell % w;
    const std::int32_t cz = cell / w;
    for (std::int32_t dz = -1; dz <= 1; ++dz) {
      for (std::int32_t dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dz == 0) continue;
        const std::int32_t nx = cx + dx;
        const std::int32_t nz = cz + dz;
        if (!Walkable(nx, nz)) continue;
        // No corner cutting: a diagonal step needs both side cells free.
        if (dx != 0 && dz != 0 && (!Walkable(cx + dx, cz) || !Walkable(cx, cz + dz))) continue;
        visit(nz * w + nx, m_cost[ci] + (dx != 0 && dz != 0 ? DiagonalCost : StraightCost), cell);
      }
    }
  }
  if (!reached) return false;

  // Cell centres from start to end, between the two snapped end points.
  std::vector<Vec2f> points;
  points.push_back(endPoint.Ground());
  const float cs = m_settings.CellSize;
  // The centres of the start and end cells are left out, as the snapped points stand in for them.
  // When both ends share a cell its parent is -1 and nothing is added.
  for (std::int32_t c = m_parent[static_cast<std::size_t>(endCell)]; c >= 0 && c != startCell;
       c = m_parent[static_cast<std::size_t>(c)]) {
    points.push_back({m_settings.OriginX + (static_cast<float>(c % w) + 0.5f) * cs,
                      m_settings.OriginZ + (static_cast<float>(c / w) + 0.5f) * cs});
  }
  points.push_back(startPoint.Ground());
  std::reverse(points.begin(), points.end());

  // Keep only the cells where the walk turns, then straighten greedily: from each kept corner,
  // go on to the next while the corner after it is still in sight.
  std::vector<Vec2f> turns;
  turns.push_back(points.front());
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec2f in = points[i] - points[i - 1];
    const Vec2f out = points[i + 1] - points[i];
    // The first and last centres are kept because the snapped ends are usually off centre, so the
    // direction changes there. Elsewhere a zero cross product means the walk goes straight on.
    if (i == 1 || i + 2 == points.size() || Cross(in, out) != 0.0f) turns.push_back(points[i]);
  }
  turns.push_back(points.back());
  std::vector<Vec3f> result;
  result.push_back({turns[0].x, m_settings.Height, turns[0].y});
  std::size_t anchor = 0;
  while (anchor + 1 < turns.size()) {
    // The next corner is taken without a sight test, so the loop advances every time; the searched
    // walk already leads there through walkable cells.
    std::size_t next = anchor + 1;
    while (next + 1 < turns.size() && LineOfSight(turns[anchor], turns[next + 1])) ++next;
    result.push_back({turns[next].x, m_settings.Height, turns[next].y});
    anchor = next;
  }
  if (result.size() == 1) result.push_back(result.front());
  // The caller's vector is replaced only on success; it then holds at least two points, even when
  // start and end coincide.
  corners = std::move(result);
  return true;
}

}  // namespace VORN::Platform::Pathfinding
