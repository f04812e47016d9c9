#pragma once
// The bounds a level's path-finding data is read and built within. The file comes with the level
// (outside input), and a few lines of it can ask for a navmesh of any size: each bound below is
// checked before the work it bounds starts, and a level past one is refused with an error that
// names it. A real level is a few hundred world units across at a cell of 0.1 to 0.5 units: some
// hundreds of thousands of voxels, a few thousand triangles (the sample: 37,000 voxels).

#include <cstddef>
#include <cstdint>

namespace VORN::Platform::Pathfinding {

// The file ("Pathfinding.bytes").
inline constexpr std::size_t MaxPathfindingDataBytes = 64u << 20;
// Every coordinate and size, in world units.
inline constexpr float MaxExtent = 100000.0f;

// The grid graph: cells in all, and the smallest cell edge.
inline constexpr std::int64_t MaxGridCells = std::int64_t{4096} * 4096;
inline constexpr float MinGridCellSize = 0.001f;

// The navmesh's walkable geometry.
inline constexpr std::size_t MaxNavMeshVertices = 1u << 20;
inline constexpr std::size_t MaxNavMeshTriangles = 1u << 20;
// Tiles, and the voxel columns of one tile with its border.
inline constexpr std::int64_t MaxNavMeshTiles = 1 << 12;
inline constexpr std::int64_t MaxVoxelsPerTile = std::int64_t{2048} * 2048;
// The voxel columns of all tiles together (borders included): what the build's time and memory
// follow (about 8 s and 250 MB at this bound in tiles at their own bound).
inline constexpr std::int64_t MaxNavMeshVoxels = std::int64_t{1} << 24;
// The voxel columns the triangles' bounds cover in the tiles they reach, summed over triangles
// and tiles (a triangle goes to each tile its bounds reach, and one laid a thousand times over
// the map is rasterised a thousand times): the rest of the build's time (about 1 s at the bound).
// With MaxNavMeshTriangles it also bounds the per-tile triangle lists: a triangle that reaches a
// second tile covers that tile's border, 8 columns across at least.
inline constexpr std::int64_t MaxNavMeshRasterColumns = std::int64_t{1} << 26;
// The agent's height and climb in cell heights, and the height of the geometry in cell heights
// (a voxel column holds 8,191 at most); the agent's radius in cells.
inline constexpr float MaxAgentCellHeights = 8191.0f;
inline constexpr float MaxGeometryCellHeights = 1.0e6f;
inline constexpr float MaxAgentRadiusCells = 1024.0f;

// Points of one navmesh cut.
inline constexpr std::size_t MaxCutPoints = 1u << 16;

}  // namespace VORN::Platform::Pathfinding
