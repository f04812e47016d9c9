#pragma once
// The road network the terrain benchmarks drape: a serpentine of `rows` rows 6 apart of `cols`
// nodes 3 apart, starting at (2, 2), every fifth node of a row joined to the node above it, so
// that it has junctions and cycles. 10 x 20 is the 200-node network of a 64 x 64 map.

#include "Terrain/Roads/RoadGenerator.h"

namespace VORN::Bench {

// Builds the network in `builder` (from Init) with flat meshes, then lets it drape again.
inline void SerpentineRoads(RoadSystem::RoadGenerator& builder, int rows, int cols) {
  builder.Init();
  builder.DisableProjectToTerrain = true;
  for (int row = 0; row < rows; ++row) {
    for (int i = 0; i < cols; ++i) {
      const int col = row % 2 == 0 ? i : cols - 1 - i;
      const int id = row * cols + i;
      builder.AddNode(id == 0 ? -1 : id - 1, Platform::Vector2{2.0f + 3.0f * col, 2.0f + 6.0f * row}, 0.8f);
    }
  }
  for (int row = 1; row < rows; ++row) {
    for (int i = 0; i < cols; i += 5) {
      const int col = row % 2 == 0 ? i : cols - 1 - i;
      const int below = (row - 1) * cols + ((row - 1) % 2 == 0 ? col : cols - 1 - col);
      builder.ConnectNodes(below, row * cols + i);
    }
  }
  builder.ReSetPtList();
  builder.ReGenerateAllMesh();
  builder.DisableProjectToTerrain = false;
}

}  // namespace VORN::Bench
