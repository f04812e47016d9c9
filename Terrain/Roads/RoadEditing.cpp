// The road builder's editing operations, its write-back into the road section and the graph
// helpers they share.

#include <algorithm>
#include <cstddef>
#include <unordered_map>

#include "Terrain/Roads/RoadGenerator.h"

namespace VORN::RoadSystem {

namespace TD = ZQ::TerrainData;

namespace {

// Given to nodes made by AddNode and InsertNode; InsertNode averages the other sizes of its two
// ends but not this one.
constexpr float DefaultArcRadius = 0.5f;

void ReplaceIn(std::vector<std::int32_t>& list, std::int32_t from, std::int32_t to) {
  for (std::int32_t& entry : list) {
    if (entry == from) entry = to;
  }
}

// Removes the first match only, and does nothing when the value is absent.
void EraseFrom(std::vector<std::int32_t>& list, std::int32_t value) {
  const auto found = std::find(list.begin(), list.end(), value);
  if (found != list.end()) list.erase(found);
}

}  // namespace

// ---- Graph helpers ----

void RoadGenerator::ApplyNextEdgeRuleToAll() {
  // Recomputes the successor of every half-edge. The 0 that the operations below store as next
  // index is a placeholder until this has run.
  for (Edge& edge : EdgeList) edge.FindNextEdge(EdgeList, NodeList);
}

// Searches the half-edges leaving id1, so the direction matters, and returns -1 when none ends at
// id2. id1 is used as an index unchecked; callers test it with IsNode first.
std::int32_t RoadGenerator::FindEdge(std::int32_t id1, std::int32_t id2) const {
  for (const std::int32_t index : NodeList[static_cast<std::size_t>(id1)].EList) {
    if (IsEdge(index) && EdgeList[static_cast<std::size_t>(index)].EndNodeIndex == id2) return index;
  }
  return -1;
}

bool RoadGenerator::ConnectPair(std::int32_t id1, std::int32_t id2) {
  if (id1 == id2 || !IsNode(id1) || !IsNode(id2) || FindEdge(id1, id2) >= 0) return false;
  // The pair takes the next two slots and each names the other as twin: with 6 half-edges present,
  // the new ones are 6 and 7. Next indices are left to the caller.
  const auto a = static_cast<std::int32_t>(EdgeList.size());
  const std::int32_t b = a + 1;
  EdgeList.push_back(Edge{a, id1, id2, 0, b});
  EdgeList.push_back(Edge{b, id2, id1, 0, a});
  NodeList[static_cast<std::size_t>(id1)].EList.push_back(a);
  NodeList[static_cast<std::size_t>(id2)].EList.push_back(b);
  return true;
}

// Deletes half-edges while keeping the array dense, by moving kept ones from the tail into the
// holes. The slots must be valid and distinct, since their count gives the new size. With 8
// half-edges and slots 2 and 7, the new size is 6, half-edge 6 moves to slot 2 and slot 7 is
// simply cut off. Any index a caller holds may name another half-edge afterwards.
void RoadGenerator::RemoveEdges(const std::vector<std::int32_t>& slots) {
  const auto size = static_cast<std::int32_t>(EdgeList.size());
  const auto removed = [&](std::int32_t index) { return std::find(slots.begin(), slots.end(), index) != slots.end(); };
  for (const std::int32_t slot : slots) {
    const Edge& edge = EdgeList[static_cast<std::size_t>(slot)];
    // Done before anything moves, because a freed slot number soon stands for a different
    // half-edge.
    if (IsNode(edge.StartNodeIndex)) EraseFrom(NodeList[static_cast<std::size_t>(edge.StartNodeIndex)].EList, slot);
  }
  const std::int32_t newSize = size - static_cast<std::int32_t>(slots.size());
  // Kept half-edges past the new end, last first, fill the freed slots below it in the order
  // the slots are listed.
  std::vector<std::int32_t> sources;
  for (std::int32_t index = size - 1; index >= newSize; --index) {
    if (!removed(index)) sources.push_back(index);
  }
  std::unordered_map<std::int32_t, std::int32_t> moved;
  std::size_t next = 0;
  for (const std::int32_t slot : slots) {
    if (slot >= newSize) continue;
    // There is one source for each hole below the new end, so the list cannot run out. Sources lie
    // at or past newSize and holes below it, so nothing moves twice.
    const std::int32_t source = sources[next++];
    moved[source] = slot;
    Edge edge = EdgeList[static_cast<std::size_t>(source)];
    edge.EdgeIndex = slot;
    EdgeList[static_cast<std::size_t>(slot)] = edge;
    if (IsNode(edge.StartNodeIndex)) ReplaceIn(NodeList[static_cast<std::size_t>(edge.StartNodeIndex)].EList, source, slot);
  }
  EdgeList.resize(static_cast<std::size_t>(newSize));
  // Redirects links to the moved half-edges. A next index that named a removed one is not mapped
  // and stays stale until the caller runs ApplyNextEdgeRuleToAll.
  for (Edge& edge : EdgeList) {
    if (const auto found = moved.find(edge.TwinEdgeIndex); found != moved.end()) edge.TwinEdgeIndex = found->second;
    if (const auto found = moved.find(edge.NextEdgeIndex); found != moved.end()) edge.NextEdgeIndex = found->second;
  }
}

// Fills the gap with the last node, so that node changes its number: removing 1 of nodes 0 to 4
// turns 4 into 1, and half-edges naming 4 now name 1. No half-edge may still name the removed
// node. The moved node's edge list holds half-edge numbers and needs no change.
void RoadGenerator::RemoveUnlinkedNode(std::int32_t id) {
  const auto last = static_cast<std::int32_t>(NodeList.size()) - 1;
  if (id != last) {
    NodeList[static_cast<std::size_t>(id)] = std::move(NodeList.back());
    NodeList[static_cast<std::size_t>(id)].PtIndex = id;
    PtList[static_cast<std::size_t>(id)] = PtList.back();
    for (Edge& edge : EdgeList) {
      if (edge.StartNodeIndex == last) edge.StartNodeIndex = id;
      if (edge.EndNodeIndex == last) edge.EndNodeIndex = id;
    }
  }
  NodeList.pop_back();
  PtList.pop_back();
}

// ---- Editing ----

void RoadGenerator::ConnectNodes(std::int32_t id1, std::int32_t id2) {
  if (ConnectPair(id1, id2)) ApplyNextEdgeRuleToAll();
}

void RoadGenerator::AddNode(std::int32_t prevId, Vector2 pt, float width) {
  // -1 asks for a node without a connection; in an empty graph it is the only value accepted.
  if (prevId < -1 || prevId >= static_cast<std::int32_t>(NodeList.size())) return;
  Node node;
  node.PtIndex = static_cast<std::int32_t>(NodeList.size());
  node.PtPos = {pt.x, 0.0f, pt.y};
  node.Radius = width;
  node.ArcRadius = DefaultArcRadius;
  const std::int32_t id = node.PtIndex;
  // Trims or pads the points to the node count, so the point pushed next gets the same index as
  // its node.
  PtList.resize(NodeList.size());
  PtList.push_back(node.PtPos);
  NodeList.push_back(std::move(node));
  if (NodeList.size() == 1 || prevId == -1) return;

  // The new node is a dead end: the half-edge towards it turns back along its twin.
  const auto a = static_cast<std::int32_t>(EdgeList.size());
  const std::int32_t b = a + 1;
  EdgeList.push_back(Edge{a, prevId, id, b, b});
  EdgeList.push_back(Edge{b, id, prevId, 0, a});
  NodeList[static_cast<std::size_t>(id)].EList.push_back(b);
  NodeList[static_cast<std::size_t>(prevId)].EList.push_back(a);
  // Recomputes only the half-edges arriving at prevId, found as twins of those leaving it. The new
  // b is among them, which replaces its placeholder 0.
  for (const std::int32_t outgoing : NodeList[static_cast<std::size_t>(prevId)].EList) {
    if (!IsEdge(outgoing)) continue;
    const std::int32_t arriving = EdgeList[static_cast<std::size_t>(outgoing)].TwinEdgeIndex;
    if (IsEdge(arriving)) EdgeList[static_cast<std::size_t>(arriving)].FindNextEdge(EdgeList, NodeList);
  }
}

void RoadGenerator::MoveNode(std::int32_t id, Vector2 pt) {
  if (!IsNode(id)) return;
  NodeList[static_cast<std::size_t>(id)].PtPos = {pt.x, 0.0f, pt.y};
  PtList.resize(NodeList.size());
  Vector3& position = PtList[static_cast<std::size_t>(id)];
  // The stored point keeps its height, while the node's own PtPos is set to height 0.
  position = {pt.x, position.y, pt.y};
  ApplyNextEdgeRuleToAll();
}

void RoadGenerator::DisConnectNodes(std::int32_t id1, std::int32_t id2) {
  if (id1 == id2 || !IsNode(id1) || !IsNode(id2)) return;
  const std::int32_t e = FindEdge(id1, id2);
  if (e < 0) return;
  const std::int32_t t = EdgeList[static_cast<std::size_t>(e)].TwinEdgeIndex;
  // Without a distinct valid twin just the one half-edge goes, as RemoveEdges must not be given
  // the same slot twice.
  if (IsEdge(t) && t != e) {
    RemoveEdges({e, t});
  } else {
    RemoveEdges({e});
  }
  ApplyNextEdgeRuleToAll();
}

void RoadGenerator::InsertNode(std::int32_t id1, std::int32_t id2) {
  if (id1 == id2 || !IsNode(id1) || !IsNode(id2)) return;
  const std::int32_t e = FindEdge(id1, id2);
  if (e < 0) return;
  const std::int32_t t = EdgeList[static_cast<std::size_t>(e)].TwinEdgeIndex;
  // Both slots of the segment are reused below, so a proper second half-edge is required.
  if (!IsEdge(t) || t == e) return;
  // These references point into NodeList and must not be used after the push_back below, which may
  // reallocate it.
  const Node& n1 = NodeList[static_cast<std::size_t>(id1)];
  const Node& n2 = NodeList[static_cast<std::size_t>(id2)];
  Node middle;
  middle.PtIndex = static_cast<std::int32_t>(NodeList.size());
  middle.PtPos = (n1.PtPos + n2.PtPos) * 0.5f;
  middle.Radius = (n1.Radius + n2.Radius) * 0.5f;
  middle.TexBlend = (n1.TexBlend + n2.TexBlend) * 0.5f;
  middle.ArcRadius = DefaultArcRadius;
  const std::int32_t m = middle.PtIndex;
  const auto toFirst = static_cast<std::int32_t>(EdgeList.size());
  const std::int32_t toSecond = toFirst + 1;
  middle.EList = {toFirst, toSecond};
  PtList.resize(NodeList.size());
  PtList.push_back(middle.PtPos);
  NodeList.push_back(std::move(middle));

  // Slots e and t now lead from the two ends to the middle; the ends' edge lists keep naming them.
  EdgeList[static_cast<std::size_t>(e)] = Edge{e, id1, m, 0, toFirst};
  // For nodes 0 and 1 joined by half-edges 0 and 1, with middle node 3 and new slots 4 and 5: 0
  // leads 0 → 3 with twin 4, 1 leads 1 → 3 with twin 5, 4 leads 3 → 0 and 5 leads 3 → 1.
  EdgeList[static_cast<std::size_t>(t)] = Edge{t, id2, m, 0, toSecond};
  EdgeList.push_back(Edge{toFirst, m, id1, 0, e});
  EdgeList.push_back(Edge{toSecond, m, id2, 0, t});
  ApplyNextEdgeRuleToAll();
}

// The number of distinct neighbours decides: with one, the dead end is cut off; with two, the
// segments are merged, or dropped if the neighbours are already joined; otherwise the node stays.
void RoadGenerator::RemoveNode(std::int32_t id) {
  if (!IsNode(id)) return;
  // The distinct neighbours in EList order, with the half-edge that reaches each.
  std::vector<std::int32_t> neighbours, reaching;
  for (const std::int32_t index : NodeList[static_cast<std::size_t>(id)].EList) {
    if (!IsEdge(index)) continue;
    const std::int32_t other = EdgeList[static_cast<std::size_t>(index)].EndNodeIndex;
    if (std::find(neighbours.begin(), neighbours.end(), other) != neighbours.end()) continue;
    neighbours.push_back(other);
    reaching.push_back(index);
  }
  const auto twinOf = [&](std::int32_t index) { return EdgeList[static_cast<std::size_t>(index)].TwinEdgeIndex; };
  // The half-edges of the node's segments must be proper twin pairs for the node to go; data
  // that breaks the pairing leaves the node in place.
  const auto paired = [&](std::int32_t index) {
    const std::int32_t twin = twinOf(index);
    return IsEdge(twin) && twin != index && twinOf(twin) == index;
  };
  // True for an empty list as well, but a node without neighbours matches neither branch below.
  const bool allPaired = std::all_of(reaching.begin(), reaching.end(), paired);

  if (allPaired && neighbours.size() == 1) {
    // Both slot numbers are read before the call starts moving half-edges.
    RemoveEdges({reaching[0], twinOf(reaching[0])});
    RemoveUnlinkedNode(id);
  } else if (allPaired && neighbours.size() == 2) {
    const std::int32_t a = neighbours[0], b = neighbours[1];
    const std::int32_t eA = reaching[0], eB = reaching[1];
    // Twins are read before the slots are rewritten. Chain 0-1-2 with half-edges 0: 0 → 1, 1: 1 →
    // 0, 2: 1 → 2, 3: 2 → 1, removing node 1: eA is 1, eB 2, tA 0, tB 3. Slots 2 and 3 become 0 →
    // 2 and 2 → 0, then move down to 0 and 1 as slots 1 and 0 are freed, and node 2 finally
    // becomes node 1.
    const std::int32_t tA = twinOf(eA), tB = twinOf(eB);
    if (FindEdge(a, b) >= 0) {
      // A and B are connected already: both segments go.
      RemoveEdges({eA, tA, eB, tB});
    } else {
      // The two segments become one: slot eB leads A → B, its twin's slot B → A.
      EdgeList[static_cast<std::size_t>(eB)] = Edge{eB, a, b, 0, tB};
      EdgeList[static_cast<std::size_t>(tB)] = Edge{tB, b, a, 0, eB};
      // Only A's list changes, since tB already led away from B. It must name eB before
      // RemoveEdges runs, which renames a moved half-edge through its start node's list.
      ReplaceIn(NodeList[static_cast<std::size_t>(a)].EList, tA, eB);
      NodeList[static_cast<std::size_t>(id)].EList = {eA};
      RemoveEdges({eA, tA});
    }
    // What is left of the node's own list names no half-edge now.
    NodeList[static_cast<std::size_t>(id)].EList.clear();
    // Comes after the half-edge work, because it renumbers the last node and a or b may be that
    // node.
    RemoveUnlinkedNode(id);
  }
  // A lone node and a junction stay.
  ApplyNextEdgeRuleToAll();
}

void RoadGenerator::ChangeNodeRadius(std::int32_t index, float delta) {
  if (!IsNode(index)) return;
  float& radius = NodeList[static_cast<std::size_t>(index)].Radius;
  // A change that would bring the radius to zero or below is ignored, not clamped: radius 1 with
  // delta -1 stays 1.
  if (radius + delta > 0.0f) radius += delta;
}

void RoadGenerator::ChangeNodeArc(std::int32_t index, float delta) {
  if (!IsNode(index)) return;
  float& arc = NodeList[static_cast<std::size_t>(index)].ArcRadius;
  if (arc + delta > 0.0f) arc += delta;
}

void RoadGenerator::ChangeAllNodeRadius() {
  // Written as a negation so that NaN, like zero and negative sizes, leaves the nodes alone.
  if (!(NodeSize > 0.0f)) return;
  for (Node& node : NodeList) node.Radius = NodeSize;
}

void RoadGenerator::ChangeAllNodeArc() {
  if (!(NodeCurvature > 0.0f)) return;
  for (Node& node : NodeList) node.ArcRadius = NodeCurvature;
}

void RoadGenerator::ChangeNodeCenterStatus(std::int32_t index) {
  if (!IsNode(index)) return;
  NodeList[static_cast<std::size_t>(index)].IsCurveCenter = !NodeList[static_cast<std::size_t>(index)].IsCurveCenter;
}

void RoadGenerator::ResetAllBoraderParameter(const TD::RoadBorderData* borderData) {
  if (borderData != nullptr) {
    BorderInnerWidth = borderData->BorderInner;
    BorderOuterWidth = borderData->BorderOuter;
    BorderUvScale = borderData->BorderUvScale;
    UseSecondBorder = borderData->UseSecondBorder;
    SecondBorderOuterWidth = borderData->SecondBorderOuter;
    SecondBorderInnerWidth = borderData->SecondBorderInner;
    SecondBorderUvScale = borderData->SecondBorderUvScale;
    return;
  }
  // Fixed widths and UV scales for a call without border data.
  BorderUvScale = 0.15f;
  BorderOuterWidth = 0.3f;
  BorderInnerWidth = 0.3f;
  SecondBorderOuterWidth = 0.0f;
  SecondBorderInnerWidth = 0.5f;
  SecondBorderUvScale = 0.5f;
}

// Copies the graph out without changing it. Node and half-edge numbers are not written; array
// position stands for them, so the arrays must go out whole and in order for the stored indices to
// hold.
TD::RoadDataContainer RoadGenerator::WarpData() const {
  TD::RoadDataContainer data;
  data.EdgesData.reserve(EdgeList.size());
  for (const Edge& edge : EdgeList) {
    data.EdgesData.push_back(TD::EdgeData{edge.StartNodeIndex, edge.EndNodeIndex, edge.NextEdgeIndex, edge.TwinEdgeIndex});
  }
  data.NodesData.reserve(NodeList.size());
  for (const Node& node : NodeList) {
    TD::NodeData out;
    out.Radius = node.Radius;
    out.ArcRadius = node.ArcRadius;
    out.IsCurveCenter = node.IsCurveCenter;
    out.TexBlend = node.TexBlend;
    out.EIndexList = node.EList;
    data.NodesData.push_back(std::move(out));
  }
  data.PtList.reserve(PtList.size());
  // Positions come from PtList, not from the nodes' PtPos, so an edit reaches the saved data only
  // through PtList.
  for (const Vector3& point : PtList) data.PtList.emplace_back(point.x, point.y, point.z);
  data.BorderOuter = BorderOuterWidth;
  data.BorderInner = BorderInnerWidth;
  data.BorderUvScale = BorderUvScale;
  data.UseSecondBorder = UseSecondBorder;
  data.SecondBorderInner = SecondBorderInnerWidth;
  data.SecondBorderOuter = SecondBorderOuterWidth;
  data.SecondBorderUvScale = SecondBorderUvScale;
  data.DisableProjectToTerrain = DisableProjectToTerrain;
  data.FirstBorderCenterHeight = FirstBorderCenterHeight;
  return data;
}

}  // namespace VORN::RoadSystem
