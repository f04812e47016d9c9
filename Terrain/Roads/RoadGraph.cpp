/*
 * Links a half-edge to its successor by scoring the half-edges that leave its end node with
 * Util::CalcEdgeAngle and keeping the lowest score.
 */
#include "Terrain/Roads/RoadGraph.h"

#include <cstddef>

#include "Terrain/Roads/RoadGeometry.h"

namespace VORN::RoadSystem {

Edge* Edge::FindNextEdge(std::vector<Edge>& edgeList, const std::vector<Node>& nodeList) {
  const auto nodeValid = [&](std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < nodeList.size();
  };
  if (!nodeValid(StartNodeIndex) || !nodeValid(EndNodeIndex)) return nullptr;
  // Bound of 3π: every turn lies in (0, 2π], so the first candidate always replaces it.
  float smallest = 9.424778f;
  Edge* chosen = nullptr;
  for (const std::int32_t candidate : nodeList[static_cast<std::size_t>(EndNodeIndex)].EList) {
    if (candidate < 0 || static_cast<std::size_t>(candidate) >= edgeList.size()) continue;
    Edge& next = edgeList[static_cast<std::size_t>(candidate)];
    // CalcEdgeAngle throws on a bad node index, so both ends are checked before the call.
    if (!nodeValid(next.StartNodeIndex) || !nodeValid(next.EndNodeIndex)) continue;
    const float angle = Util::CalcEdgeAngle(*this, next, nodeList);
    // A NaN angle from non-finite positions fails this comparison and is never chosen.
    if (angle < smallest) {
      smallest = angle;
      chosen = &next;
    }
  }
  if (chosen != nullptr) NextEdgeIndex = chosen->EdgeIndex;
  // Points into edgeList, so it dangles once that vector reallocates.
  return chosen;
}

}  // namespace VORN::RoadSystem
