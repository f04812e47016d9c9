#pragma once
// Shared fixtures of the road builder's tests: road sections written by hand and the graph's
// invariants checked from the outside.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Terrain/Roads/RoadGenerator.h"

namespace VORN::RoadSystem::Testing {

namespace TD = ZQ::TerrainData;

// A road section of nodes at `points` (x, z; radius 1, ArcRadius 0.5) joined by `segments`, each
// a twin pair in the order given, with next half-edges left at 0: the loader takes the indices
// as written, so a test that needs proper nexts connects through ConnectNodes (Connected below).
inline TD::RoadDataContainer Section(const std::vector<std::pair<float, float>>& points,
                                     const std::vector<std::pair<int, int>>& segments) {
  TD::RoadDataContainer data;
  for (const auto& [x, z] : points) {
    TD::NodeData node;
    node.Radius = 1.0f;
    node.ArcRadius = 0.5f;
    data.NodesData.push_back(node);
    data.PtList.emplace_back(x, 0.0f, z);
  }
  for (const auto& [a, b] : segments) {
    const auto index = static_cast<std::int32_t>(data.EdgesData.size());
    data.EdgesData.push_back(TD::EdgeData{a, b, 0, index + 1});
    data.EdgesData.push_back(TD::EdgeData{b, a, 0, index});
    data.NodesData[static_cast<std::size_t>(a)].EIndexList.push_back(index);
    data.NodesData[static_cast<std::size_t>(b)].EIndexList.push_back(index + 1);
  }
  return data;
}

// The same network with its next half-edges chosen by the next-edge rule.
inline TD::RoadDataContainer Connected(const std::vector<std::pair<float, float>>& points,
                                       const std::vector<std::pair<int, int>>& segments) {
  TD::RoadDataContainer data = Section(points, segments);
  RoadGenerator builder;
  data.EdgesData.clear();
  for (TD::NodeData& node : data.NodesData) node.EIndexList.clear();
  builder.UnwrapAndApplyData(&data);
  for (const auto& [a, b] : segments) builder.ConnectNodes(a, b);
  builder.ReSetPtList();
  // The graph only: the border settings stay 0, as in a section that keeps the defaults.
  const TD::RoadDataContainer written = builder.WarpData();
  data.NodesData = written.NodesData;
  data.EdgesData = written.EdgesData;
  data.PtList = written.PtList;
  return data;
}

// Twin pairs, EdgeIndex equal to the position, edge lists naming exactly the outgoing
// half-edges, PtIndex equal to the position, PtList parallel, next half-edges by the rule.
inline void ExpectGraphInvariants(const RoadGenerator& builder, const std::string& what) {
  const auto& edges = builder.EdgeList;
  const auto& nodes = builder.NodeList;
  ASSERT_EQ(builder.PtList.size(), nodes.size()) << what;
  for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].PtIndex, static_cast<std::int32_t>(i)) << what;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    EXPECT_EQ(e.EdgeIndex, static_cast<std::int32_t>(i)) << what;
    ASSERT_TRUE(e.TwinEdgeIndex >= 0 && static_cast<std::size_t>(e.TwinEdgeIndex) < edges.size()) << what;
    ASSERT_TRUE(e.StartNodeIndex >= 0 && static_cast<std::size_t>(e.StartNodeIndex) < nodes.size()) << what;
    ASSERT_TRUE(e.EndNodeIndex >= 0 && static_cast<std::size_t>(e.EndNodeIndex) < nodes.size()) << what;
    const Edge& twin = edges[static_cast<std::size_t>(e.TwinEdgeIndex)];
    EXPECT_NE(e.TwinEdgeIndex, e.EdgeIndex) << what;
    EXPECT_EQ(twin.TwinEdgeIndex, e.EdgeIndex) << what << ": half-edge " << i;
    EXPECT_EQ(twin.StartNodeIndex, e.EndNodeIndex) << what << ": half-edge " << i;
    EXPECT_EQ(twin.EndNodeIndex, e.StartNodeIndex) << what << ": half-edge " << i;
  }
  // The rule on a copy picks what every next half-edge already is.
  std::vector<Edge> copy = edges;
  for (std::size_t i = 0; i < copy.size(); ++i) {
    copy[i].NextEdgeIndex = -1;
    copy[i].FindNextEdge(copy, nodes);
    EXPECT_EQ(edges[i].NextEdgeIndex, copy[i].NextEdgeIndex) << what << ": next of half-edge " << i;
  }
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    std::vector<std::int32_t> outgoing;
    for (const Edge& e : edges) {
      if (e.StartNodeIndex == static_cast<std::int32_t>(n)) outgoing.push_back(e.EdgeIndex);
    }
    std::vector<std::int32_t> listed = nodes[n].EList;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, outgoing) << what << ": EList of node " << n;
  }
}

// The undirected segments of the graph as sorted node pairs, by node position rather than index
// (removals renumber nodes).
inline std::vector<std::pair<std::pair<float, float>, std::pair<float, float>>> Segments(const RoadGenerator& builder) {
  std::vector<std::pair<std::pair<float, float>, std::pair<float, float>>> result;
  for (const Edge& e : builder.EdgeList) {
    const Vector3 a = builder.NodeList[static_cast<std::size_t>(e.StartNodeIndex)].PtPos;
    const Vector3 b = builder.NodeList[static_cast<std::size_t>(e.EndNodeIndex)].PtPos;
    std::pair<float, float> pa{a.x, a.z}, pb{b.x, b.z};
    if (pb < pa) continue;  // one of each twin pair
    result.push_back({pa, pb});
  }
  std::sort(result.begin(), result.end());
  return result;
}

// Segments as Segments() gives them: each pair in order, the list sorted.
inline std::vector<std::pair<std::pair<float, float>, std::pair<float, float>>> Sorted(
    std::vector<std::pair<std::pair<float, float>, std::pair<float, float>>> segments) {
  for (auto& [a, b] : segments) {
    if (b < a) std::swap(a, b);
  }
  std::sort(segments.begin(), segments.end());
  return segments;
}

inline std::vector<std::string> ObjectNames(const RoadGenerator& builder) {
  std::vector<std::string> names;
  for (const RoadMeshObject& object : builder.m_meshContainerList) names.push_back(object.name);
  return names;
}

}  // namespace VORN::RoadSystem::Testing
