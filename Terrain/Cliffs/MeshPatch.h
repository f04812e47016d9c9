#pragma once
// One tile mesh in tile space: x and z in world units around the tile centre, y the height above
// the tile's lowest corner. Generated cliff patches set the start indices of their side and
// lattice points; authored patches leave them 0. Patches are shared by every tile with the same
// key and are not changed per tile.

#include <cstdint>
#include <vector>

#include "Terrain/TileMap/TileMap.h"
#include "platform/types/Vector.h"

namespace VORN::TileSystem {

struct MeshPatch {
  // Where in `points` the points of each side and of the inner lattice begin.
  std::int32_t leftEdgeStartId = 0;
  std::int32_t topEdgeStartId = 0;
  std::int32_t rightEdgeStartId = 0;
  std::int32_t bottomEdgeStartId = 0;
  std::int32_t innerPtStartId = 0;
  std::vector<Vertex> vertices;  // kept for the record's shape; nothing fills it
  std::vector<Platform::Vector3> points;
  std::vector<Platform::Vector3> normals;  // one per point
  std::vector<Platform::Vector2> uvs;      // empty: the mesh builder computes texture coordinates
  std::vector<Platform::Vector2> uv2s;     // authored second channel, one per point; empty when absent
  std::vector<std::int32_t> tris;          // three indices into `points` per triangle
};

}  // namespace VORN::TileSystem
