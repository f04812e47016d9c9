#pragma once
// The bounds a level's terrain text is built within. The text comes with the level (outside
// input), and a few bytes of it can ask for any amount of work: each bound is checked before the
// work it bounds, and what passes one is reported with the bound's name and skipped (or, for the
// map itself, refused). A real level is a map of some 100 x 100 control points with a few water
// bodies and a few tile sets.

#include <cstddef>
#include <cstdint>

namespace VORN::TileSystem {

// Control points of the map (width times height).
inline constexpr std::int64_t MaxControlPoints = 512 * 512;
// The edge of a tile in world units: above 0 and at most this.
inline constexpr float MaxTileSize = 1000.0f;
// Entries of TileSetSetting.TileSetPaths (a tile set's id is its place in the list); an entry
// that repeats an earlier one shares its tile set, which is loaded once.
inline constexpr std::size_t MaxTileSetPaths = 256;

// Water bodies, the vertex grid of one body (a basin region of 128 x 128 tiles at 8 cells a tile
// edge), and the grids of all bodies together (each vertex is measured with a ray against the
// ground, which is what a body's build takes its time in).
inline constexpr std::size_t MaxWaterBodies = 64;
inline constexpr std::int64_t MaxWaterGridVertices = std::int64_t{1025} * 1025;
inline constexpr std::int64_t MaxWaterGridVerticesInAll = 2 * MaxWaterGridVertices;

}  // namespace VORN::TileSystem
