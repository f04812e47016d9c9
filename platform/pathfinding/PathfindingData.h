#pragma once
// The level's path-finding file ("Pathfinding.bytes"): walkable triangles for the navmesh and
// an optional grid, in a line-based text format described in README.md.

#include <optional>
#include <string>
#include <string_view>

#include "platform/pathfinding/GridGraph.h"
#include "platform/pathfinding/NavMeshGraph.h"
#include "platform/pathfinding/PathfindingLimits.h"

namespace VORN::Platform::Pathfinding {

struct NavMeshSection {
  NavMeshBuildSettings Settings;
  WalkableGeometry Geometry;
};

struct GridSection {
  GridGraphSettings Settings;
  std::vector<std::uint8_t> Walkable;
};

struct PathfindingData {
  std::optional<NavMeshSection> NavMesh;
  std::optional<GridSection> Grid;
};

// Parses the file. Nothing on error, with `error` naming the line and the fault.
std::optional<PathfindingData> ParsePathfindingData(std::string_view text, std::string& error);

// Writes `data` in the same format (round trip of ParsePathfindingData up to float formatting,
// which is exact: values are written with enough digits to read back the same float).
std::string WritePathfindingData(const PathfindingData& data);

}  // namespace VORN::Platform::Pathfinding
