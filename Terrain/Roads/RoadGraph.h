#pragma once
// The records of the road graph: nodes with their half-widths and the half-edges between them.
// A road segment between two nodes is a pair of twin half-edges; half-edge i sits at index i of
// the graph's edge list and a node's EList holds the half-edges that start at it, in the order
// they were added. Indices refer into the graph's node and edge lists; the builder that owns the
// lists checks them when it reads a road section.

#include <cstdint>
#include <vector>

#include "platform/types/Vector.h"

namespace VORN::RoadSystem {

struct Node {
  std::int32_t PtIndex = 0;          // index in the graph's node list
  Platform::Vector3 PtPos;           // world position, y up
  float Radius = 0.0f;               // half-width of the road at the node
  float ArcRadius = 0.0f;            // reach of the rounded corners
  bool IsCurveCenter = false;        // the centre line follows the corner curve
  float TexBlend = 0.0f;             // blend between the road's two textures
  std::vector<std::int32_t> EList;   // half-edges starting here, in the order they were added
};

struct Edge {
  std::int32_t EdgeIndex = 0;
  std::int32_t StartNodeIndex = 0;
  std::int32_t EndNodeIndex = 0;
  std::int32_t NextEdgeIndex = 0;    // the half-edge that follows along its contour
  std::int32_t TwinEdgeIndex = 0;    // the same segment in the opposite direction

  // The next-edge rule: of the half-edges leaving this one's end node, in EList order, the one
  // with the smallest turn (Util::CalcEdgeAngle), the first of equal turns winning. Sets
  // NextEdgeIndex to it and returns it; returns null and changes nothing when the end node has
  // no outgoing half-edge. The twin scores 2π, so it is chosen only at a dead end. Indices that
  // lie outside the lists (an end node, an EList entry) are passed over, never read.
  Edge* FindNextEdge(std::vector<Edge>& edgeList, const std::vector<Node>& nodeList);
};

}  // namespace VORN::RoadSystem
