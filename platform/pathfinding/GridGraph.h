#pragma once
// A grid graph: square cells on the ground plane, each walkable or blocked, at one height.
// Paths are searched over the cells' 8-neighbourhood with integer costs (so the search itself
// does not depend on float rounding) and straightened by line of sight.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pathfinding/NavigationGraph.h"

namespace VORN::Platform::Pathfinding {

struct GridGraphSettings {
  float OriginX = 0.0f;  // world x of the grid's minimum corner
  float OriginZ = 0.0f;
  float CellSize = 1.0f;
  float Height = 0.0f;  // y of every walkable cell
  std::int32_t Width = 0;  // cells along x
  std::int32_t Depth = 0;  // cells along z
};

class GridGraph final : public NavigationGraph {
 public:
  // `walkable` holds Width * Depth flags, row by row (z-major, x within a row). Null with
  // `error` set when the settings or the flag count are unusable.
  static std::unique_ptr<GridGraph> Create(const GridGraphSettings& settings, std::vector<std::uint8_t> walkable,
                                           std::string& error);

  bool FindPath(Vec3f start, Vec3f end, float maxNearestDistance, std::vector<Vec3f>& corners) const override;
  bool NearestPoint(Vec3f query, float maxDistance, Vec3f& result) const override;

  const GridGraphSettings& Settings() const noexcept { return m_settings; }
  bool Walkable(std::int32_t x, std::int32_t z) const noexcept;

  // The grid lies flat: its up direction is +y.
  static constexpr Vec3f Up{0.0f, 1.0f, 0.0f};
  // The outlines of the walkable cells (a height step over `verticalMergeThreshold` between two
  // cells counts as a wall; the cells share one height, so none does): closed loops of corner
  // points with the walkable area on their left in (x, z), in a fixed order
  // (Detail::TraceGridContours in Contours.h).
  std::vector<GraphContour> Contours(float verticalMergeThreshold) const;

 private:
  GridGraph(const GridGraphSettings& settings, std::vector<std::uint8_t> walkable) noexcept
      : m_settings(settings), m_walkable(std::move(walkable)) {}

  // The nearest walkable cell and the nearest point inside it.
  bool NearestCell(Vec3f query, float maxDistance, std::int32_t& cell, Vec3f& point) const;
  bool LineOfSight(Vec2f a, Vec2f b) const;

  GridGraphSettings m_settings;
  std::vector<std::uint8_t> m_walkable;
  // Search scratch, reused by every query (main thread only).
  mutable std::vector<std::uint32_t> m_cost;
  mutable std::vector<std::int32_t> m_parent;
  mutable std::vector<std::uint32_t> m_visitStamp;
  mutable std::uint32_t m_stamp = 0;
};

}  // namespace VORN::Platform::Pathfinding
