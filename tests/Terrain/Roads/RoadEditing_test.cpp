// Road network editing: adding, moving, connecting, disconnecting, inserting and removing nodes
// keep the graph's invariants; the node and border settings; the write-back of the road section,
// read back equal by the terrain text reader and loaded into the same graph.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Terrain/Roads/RoadDataText.h"
#include "Terrain/Roads/RoadGenerator.h"
#include "Terrain/Text/TerrainText.h"
#include "tests/Terrain/Roads/RoadTesting.h"

namespace VORN::RoadSystem {
namespace {

using namespace Testing;

// A chain A(0) - B(1) - C(2) along x, then D(3) off B: a junction at B.
RoadGenerator Network(bool withJunction) {
  // Indices follow the order of the calls: A is 0, B is 1, C is 2 and D, when asked for, is 3. The
  // tests address nodes by these numbers, so a call added in between would shift them. B alone has
  // radius 2, which makes a mean of two radii differ from either end.
  RoadGenerator builder;
  builder.Init();
  builder.AddNode(-1, {0.0f, 0.0f}, 1.0f);
  builder.AddNode(0, {4.0f, 0.0f}, 2.0f);
  builder.AddNode(1, {8.0f, 0.0f}, 1.0f);
  if (withJunction) builder.AddNode(1, {4.0f, -4.0f}, 1.0f);
  return builder;
}

using Segment = std::pair<std::pair<float, float>, std::pair<float, float>>;

TEST(RoadEditingTest, AddNodeConnectsToThePreviousNode) {
  RoadGenerator builder;
  builder.Init();
  // A previous index of -1 starts a node with no connection. The second coordinate of the 2D point
  // becomes z, and y is 0.
  builder.AddNode(-1, {1.0f, 2.0f}, 0.75f);
  ASSERT_EQ(builder.NodeList.size(), 1u);
  EXPECT_TRUE(builder.EdgeList.empty());
  // This reference points into NodeList, so it is read only before the next AddNode, which may
  // move the list's storage.
  const Node& first = builder.NodeList[0];
  EXPECT_EQ(first.PtPos, (Vector3{1.0f, 0.0f, 2.0f}));
  EXPECT_EQ(first.Radius, 0.75f);
  EXPECT_EQ(first.ArcRadius, 0.5f);
  builder.AddNode(0, {5.0f, 2.0f}, 1.0f);
  // One connection is stored as two half-edges, one for each direction.
  ASSERT_EQ(builder.EdgeList.size(), 2u);
  // The half-edge towards the new node (a dead end) turns back along its twin.
  EXPECT_EQ(builder.EdgeList[0].StartNodeIndex, 0);
  EXPECT_EQ(builder.EdgeList[0].EndNodeIndex, 1);
  EXPECT_EQ(builder.EdgeList[0].NextEdgeIndex, builder.EdgeList[0].TwinEdgeIndex);
  ExpectGraphInvariants(builder, "two nodes");
  // Out of range: nothing.
  builder.AddNode(-2, {0.0f, 0.0f}, 1.0f);
  // With two nodes the valid indices are 0 and 1, so 2 is the first one past the end. Of the
  // negative indices, -2 is refused although -1 has a meaning.
  builder.AddNode(2, {0.0f, 0.0f}, 1.0f);
  EXPECT_EQ(builder.NodeList.size(), 2u);
  // A third node on the first: node 0 becomes a middle node and the rule is applied there.
  builder.AddNode(0, {1.0f, 6.0f}, 1.0f);
  ExpectGraphInvariants(builder, "three nodes");
}

TEST(RoadEditingTest, MoveNodeKeepsThePositionListsHeight) {
  RoadGenerator builder = Network(true);
  // A height is set by hand in PtList alone. The move must then replace x and z there and leave
  // 2.5 in place, while the node's own position stays at y = 0.
  builder.PtList[3].y = 2.5f;
  builder.MoveNode(3, {4.0f, 4.0f});  // the side road now leaves to +z
  EXPECT_EQ(builder.NodeList[3].PtPos, (Vector3{4.0f, 0.0f, 4.0f}));
  EXPECT_EQ(builder.PtList[3], (Vector3{4.0f, 2.5f, 4.0f}));
  ExpectGraphInvariants(builder, "moved");
  // The network has four nodes, so index 9 must be ignored.
  builder.MoveNode(9, {1.0f, 1.0f});
  ExpectGraphInvariants(builder, "moved nothing");
}

TEST(RoadEditingTest, InsertNodeSplitsASegmentAtItsMiddle) {
  RoadGenerator builder = Network(false);
  // The two ends get different blends so that a mean can be told from a copy of either end: (0 +
  // 1) / 2 = 0.5, just as the radii give (1 + 2) / 2 = 1.5.
  builder.NodeList[0].TexBlend = 0.0f;
  builder.NodeList[1].TexBlend = 1.0f;
  builder.InsertNode(0, 1);  // radii 1 and 2
  ASSERT_EQ(builder.NodeList.size(), 4u);
  // The new node is appended, so it takes index 3 and the nodes 0 to 2 keep their numbers.
  const Node& middle = builder.NodeList[3];
  EXPECT_EQ(middle.PtPos, (Vector3{2.0f, 0.0f, 0.0f}));
  EXPECT_EQ(builder.PtList[3], middle.PtPos);
  EXPECT_EQ(middle.Radius, 1.5f);
  EXPECT_EQ(middle.TexBlend, 0.5f);
  EXPECT_EQ(middle.ArcRadius, 0.5f);
  EXPECT_FALSE(middle.IsCurveCenter);
  // Segments are compared by the end positions (x, z) and not by index, which keeps the
  // expectation free of any renumbering. The literal is written in sorted order because Segments
  // returns them so.
  EXPECT_EQ(Segments(builder), (std::vector<Segment>{{{0, 0}, {2, 0}}, {{2, 0}, {4, 0}}, {{4, 0}, {8, 0}}}));
  ExpectGraphInvariants(builder, "inserted");
  // Not a segment, or out of range: nothing.
  builder.InsertNode(0, 2);
  // Nodes 0 and 2 both exist but share no segment, and a node paired with itself is no segment
  // either. Neither call may add a node.
  builder.InsertNode(0, 0);
  builder.InsertNode(-1, 1);
  EXPECT_EQ(builder.NodeList.size(), 4u);
}

TEST(RoadEditingTest, DisconnectingKeepsTheListsDense) {
  struct Case {
    const char* what;
    // Runs on the junction network before the disconnection. Lambdas without captures convert to
    // this plain function pointer.
    void (*build)(RoadGenerator&);
    std::int32_t id1, id2;
    // The segments that must remain, as positions. The order in the table is free, since the list
    // is sorted before the comparison.
    std::vector<Segment> left;
  };
  // In the two insertion cases the new node has index 4 and lies at (2, 0), halfway between A and
  // B. Disconnecting 1 and 4 leaves (0, 0)-(2, 0), while disconnecting 4 and 0 leaves (2, 0)-(4,
  // 0).
  const std::vector<Case> cases = {
      {"the pair created last", [](RoadGenerator&) {}, 1, 2, {{{0, 0}, {4, 0}}, {{4, 0}, {4, -4}}}},
      {"the first pair", [](RoadGenerator&) {}, 1, 0, {{{4, 0}, {4, -4}}, {{4, 0}, {8, 0}}}},
      // After an insertion the two half-edges towards the new node sit in the old pair's slots and
      // their twins at the end, in the other order: removing one segment must keep the other.
      {"beside an inserted node, from the far end", [](RoadGenerator& b) { b.InsertNode(0, 1); }, 1, 4,
       {{{0, 0}, {2, 0}}, {{4, 0}, {4, -4}}, {{4, 0}, {8, 0}}}},
      {"beside an inserted node, from the new node", [](RoadGenerator& b) { b.InsertNode(0, 1); }, 4, 0,
       {{{2, 0}, {4, 0}}, {{4, 0}, {4, -4}}, {{4, 0}, {8, 0}}}},
      {"no segment", [](RoadGenerator&) {}, 0, 2,
       {{{0, 0}, {4, 0}}, {{4, 0}, {4, -4}}, {{4, 0}, {8, 0}}}},
      {"out of range", [](RoadGenerator&) {}, 0, 7,
       {{{0, 0}, {4, 0}}, {{4, 0}, {4, -4}}, {{4, 0}, {8, 0}}}},
  };
  for (const Case& c : cases) {
    RoadGenerator builder = Network(true);
    c.build(builder);
    // The table passes the ids in both orders, such as 1, 2 and 1, 0, because a segment has no
    // direction for the caller.
    builder.DisConnectNodes(c.id1, c.id2);
    EXPECT_EQ(Segments(builder), Sorted(c.left)) << c.what;
    ExpectGraphInvariants(builder, c.what);
  }
}

TEST(RoadEditingTest, RemoveNodeByItsNeighbours) {
  struct Case {
    const char* what;
    bool junction;
    void (*build)(RoadGenerator&);
    std::int32_t id;
    // Counts the nodes after the call. A refused removal keeps the starting count: 3 for the plain
    // chain, 4 with the junction or with the extra lone node.
    std::size_t nodesLeft;
    std::vector<Segment> left;
  };
  // The number of neighbours decides the result: one neighbour takes the segment along, two are
  // joined to each other, and none or three leave the node in place. In the triangle the two
  // neighbours are already joined, so their segment must remain single and not be added again.
  const std::vector<Case> cases = {
      {"the middle of a chain joins its ends", false, [](RoadGenerator&) {}, 1, 2, {{{0, 0}, {8, 0}}}},
      {"a road end goes with its segment", false, [](RoadGenerator&) {}, 0, 2, {{{4, 0}, {8, 0}}}},
      {"the last road end", false, [](RoadGenerator&) {}, 2, 2, {{{0, 0}, {4, 0}}}},
      {"a junction stays", true, [](RoadGenerator&) {}, 1, 4,
       {{{0, 0}, {4, 0}}, {{4, 0}, {4, -4}}, {{4, 0}, {8, 0}}}},
      {"a lone node stays", false, [](RoadGenerator& b) { b.AddNode(-1, {20.0f, 20.0f}, 1.0f); }, 3, 4,
       {{{0, 0}, {4, 0}}, {{4, 0}, {8, 0}}}},
      {"the middle of a triangle takes both its segments", false, [](RoadGenerator& b) { b.ConnectNodes(0, 2); }, 1,
       2, {{{0, 0}, {8, 0}}}},
      {"an inserted node joins the segment again", false, [](RoadGenerator& b) { b.InsertNode(1, 2); }, 3, 3,
       {{{0, 0}, {4, 0}}, {{4, 0}, {8, 0}}}},
      {"out of range", false, [](RoadGenerator&) {}, 5, 3, {{{0, 0}, {4, 0}}, {{4, 0}, {8, 0}}}},
  };
  for (const Case& c : cases) {
    RoadGenerator builder = Network(c.junction);
    c.build(builder);
    builder.RemoveNode(c.id);
    EXPECT_EQ(builder.NodeList.size(), c.nodesLeft) << c.what;
    EXPECT_EQ(Segments(builder), Sorted(c.left)) << c.what;
    // Removing node 0 or 1 leaves a gap in the numbering, so this also checks that the remaining
    // half-edges refer to valid nodes.
    ExpectGraphInvariants(builder, c.what);
  }
}

TEST(RoadEditingTest, RandomEditsKeepTheInvariants) {
  // A long seeded run of every operation on a growing network: the renumbering of moved nodes and
  // half-edges must hold after each step.
  std::mt19937 random(20180103);
  RoadGenerator builder;
  builder.Init();
  for (int step = 0; step < 600; ++step) {
    const auto nodes = static_cast<std::int32_t>(builder.NodeList.size());
    // The empty case avoids a remainder by zero. It returns 0, which is out of range on an empty
    // network, so the edits below must also cope with that.
    const auto pick = [&]() { return nodes == 0 ? 0 : static_cast<std::int32_t>(random() % static_cast<unsigned>(nodes)); };
    // Whole coordinates from 0 to 39 let nodes share a position or line up during the run. The
    // point is drawn in every step, whether or not the chosen edit uses it.
    const Vector2 point{static_cast<float>(random() % 40u), static_cast<float>(random() % 40u)};
    std::string what;
    // Two of the six values add a node and a third inserts one, against one that removes, so the
    // network tends to grow.
    switch (random() % 6u) {
      case 0:
      case 1:
        what = "AddNode";
        // An empty network needs -1 to get its first node. The removals can empty it again, so
        // this is decided in each step.
        builder.AddNode(nodes == 0 ? -1 : pick(), point, 1.0f);
        break;
      case 2:
        what = "ConnectNodes";
        // Both picks may give the same node or a pair already connected, and the graph must stay
        // valid then too.
        builder.ConnectNodes(pick(), pick());
        break;
      case 3:
        what = "DisConnectNodes";
        builder.DisConnectNodes(pick(), pick());
        break;
      case 4: {
        what = "InsertNode";
        const std::int32_t a = pick();
        // The count is tested first, since on an empty network index 0 would reach past the list.
        // A node without half-edges has no segment to split.
        if (nodes > 0 && !builder.NodeList[static_cast<std::size_t>(a)].EList.empty()) {
          // EList holds indices into EdgeList. Taking a segment from there gives an insertion that
          // really happens, where two random nodes would often not be neighbours.
          const Edge& e = builder.EdgeList[static_cast<std::size_t>(builder.NodeList[static_cast<std::size_t>(a)].EList[0])];
          builder.InsertNode(e.StartNodeIndex, e.EndNodeIndex);
        }
        break;
      }
      default:
        what = "RemoveNode";
        builder.RemoveNode(pick());
        break;
    }
    ExpectGraphInvariants(builder, "step " + std::to_string(step) + " " + what);
    // Later steps would only repeat the damage of the first broken one, so the run ends with the
    // message that names that step and its edit.
    if (testing::Test::HasFailure()) return;
  }
  // Guards against a run that passes only because the network stayed tiny.
  EXPECT_GT(builder.NodeList.size(), 10u);
}

TEST(RoadEditingTest, NodeAndBorderSettings) {
  RoadGenerator builder = Network(false);
  struct Case {
    float delta;
    float radius;
  };
  // Node 0 starts at radius 1 and a change counts only if the result is above 0: 1 + 0.5 = 1.5 and
  // 1 - 0.75 = 0.25 are taken, while 1 - 1 = 0 and 1 - 2 = -1 leave the radius at 1.
  for (const Case c : {Case{0.5f, 1.5f}, Case{-1.0f, 1.0f}, Case{-2.0f, 1.0f}, Case{-0.75f, 0.25f}}) {
    // A fresh copy for each case keeps the changes from adding up.
    RoadGenerator copy = builder;
    copy.ChangeNodeRadius(0, c.delta);
    EXPECT_EQ(copy.NodeList[0].Radius, c.radius) << c.delta;
    copy.ChangeNodeArc(0, c.delta);
    // The same rule from a start of 0.5: a change of 0.5 gives 1, while -0.75 would give -0.25 and
    // is refused.
    EXPECT_EQ(copy.NodeList[0].ArcRadius, c.delta > -0.5f ? 0.5f + c.delta : 0.5f) << c.delta;
  }
  builder.ChangeNodeRadius(9, 1.0f);
  builder.ChangeNodeCenterStatus(2);
  EXPECT_TRUE(builder.NodeList[2].IsCurveCenter);
  builder.NodeSize = 3.0f;
  builder.ChangeAllNodeRadius();
  for (const Node& node : builder.NodeList) EXPECT_EQ(node.Radius, 3.0f);
  builder.NodeCurvature = 0.0f;  // not above 0: nothing
  builder.ChangeAllNodeArc();
  for (const Node& node : builder.NodeList) EXPECT_EQ(node.ArcRadius, 0.5f);

  ZQ::TerrainData::RoadBorderData border;
  // The values differ from field to field, so a mixed-up assignment shows. The centre height of 7
  // is there to prove that it is not copied.
  border.BorderInner = 0.1f;
  border.BorderOuter = 0.2f;
  border.BorderUvScale = 0.4f;
  border.FirstBorderCenterHeight = 7.0f;
  border.UseSecondBorder = true;
  border.SecondBorderInner = 0.6f;
  border.SecondBorderOuter = 0.7f;
  border.SecondBorderUvScale = 0.8f;
  builder.ResetAllBoraderParameter(&border);
  EXPECT_EQ(builder.BorderInnerWidth, 0.1f);
  EXPECT_EQ(builder.BorderOuterWidth, 0.2f);
  EXPECT_EQ(builder.BorderUvScale, 0.4f);
  EXPECT_EQ(builder.FirstBorderCenterHeight, 0.01f) << "not taken from the record";
  EXPECT_EQ(builder.SecondBorderInnerWidth, 0.6f);
  EXPECT_EQ(builder.SecondBorderOuterWidth, 0.7f);
  EXPECT_EQ(builder.SecondBorderUvScale, 0.8f);
  // A null record puts the widths and scales back to fixed defaults. It runs after the record
  // above so that the old values are there to be replaced.
  builder.ResetAllBoraderParameter(nullptr);
  EXPECT_TRUE(builder.UseSecondBorder) << "left as it was";
  EXPECT_EQ(builder.BorderInnerWidth, 0.3f);
  EXPECT_EQ(builder.BorderOuterWidth, 0.3f);
  EXPECT_EQ(builder.BorderUvScale, 0.15f);
  EXPECT_EQ(builder.SecondBorderInnerWidth, 0.5f);
  EXPECT_EQ(builder.SecondBorderOuterWidth, 0.0f);
  EXPECT_EQ(builder.SecondBorderUvScale, 0.5f);
}

TEST(RoadEditingTest, RegenerateCycleRebuildsOnlyWhenAsked) {
  RoadGenerator builder = Network(true);
  // With the projection off, the rebuild works on this bare network, which has no terrain set up.
  builder.DisableProjectToTerrain = true;
  // Nothing has asked for a rebuild yet, so this check must produce no meshes.
  builder.CheckAndPerformRegenerate();
  EXPECT_TRUE(builder.m_meshContainerList.empty());
  builder.MoveNode(3, {4.0f, 4.0f});
  builder.NotifyValueChanged();
  builder.CheckAndPerformRegenerate();
  EXPECT_EQ(ObjectNames(builder), (std::vector<std::string>{"body0", "firstborder0"}));
  EXPECT_EQ(builder.PtList[3], (Vector3{4.0f, 0.0f, 4.0f}));
  // The rebuild has to clear the request, or the next check would rebuild again.
  EXPECT_FALSE(builder.m_isNeedRegenerate);
  builder.NotifyValueChanged();
  builder.CheckAndPerformRegenerate();
  // The second rebuild queues the two objects of the first one, body0 and firstborder0, and they
  // stay queued until DestoryPreviousRoad is called.
  EXPECT_EQ(builder.m_toDestoryList.size(), 2u);
  builder.DestoryPreviousRoad();
  EXPECT_TRUE(builder.m_toDestoryList.empty());
}

// The road section written into a terrain text and read back by the strict reader.
ZQ::TerrainData::RoadDataContainer ReadBack(const ZQ::TerrainData::RoadDataContainer& data) {
  nlohmann::ordered_json section;
  std::string error;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns one.
  EXPECT_TRUE(WriteRoadData(data, section, error)) << error;
  // The inner pair of a string and a value makes a JSON object with the single key RoadData, so
  // the parser sees a document with just this section.
  const nlohmann::ordered_json text{{"RoadData", section}};
  ZQ::TerrainData::TerrainDataContainer root;
  const auto parsed = ZQ::TerrainData::ParseTerrainText(text.dump(), root);
  EXPECT_TRUE(parsed.ok()) << parsed.ToString();
  EXPECT_TRUE(root.RoadData.has_value());
  // A missing section has already been reported above. The empty container then keeps value access
  // from throwing.
  return root.RoadData.value_or(ZQ::TerrainData::RoadDataContainer{});
}

void ExpectSameSection(const ZQ::TerrainData::RoadDataContainer& a, const ZQ::TerrainData::RoadDataContainer& b,
                       const std::string& what) {
  // The fatal check stops this helper before the loop could index past the shorter list. It
  // returns from the helper only, so the calling test goes on.
  ASSERT_EQ(a.NodesData.size(), b.NodesData.size()) << what;
  for (std::size_t i = 0; i < a.NodesData.size(); ++i) {
    // Floats are compared exactly here and below, so the text must carry enough digits to restore
    // the same value.
    EXPECT_EQ(a.NodesData[i].Radius, b.NodesData[i].Radius) << what << " node " << i;
    EXPECT_EQ(a.NodesData[i].ArcRadius, b.NodesData[i].ArcRadius) << what << " node " << i;
    EXPECT_EQ(a.NodesData[i].IsCurveCenter, b.NodesData[i].IsCurveCenter) << what << " node " << i;
    EXPECT_EQ(a.NodesData[i].TexBlend, b.NodesData[i].TexBlend) << what << " node " << i;
    EXPECT_EQ(a.NodesData[i].EIndexList, b.NodesData[i].EIndexList) << what << " node " << i;
  }
  ASSERT_EQ(a.EdgesData.size(), b.EdgesData.size()) << what;
  for (std::size_t i = 0; i < a.EdgesData.size(); ++i) {
    const auto& x = a.EdgesData[i];
    const auto& y = b.EdgesData[i];
    // All four links are compared as one list, so a failure prints the whole half-edge.
    EXPECT_EQ((std::vector<int>{x.StartNodeIndex, x.EndNodeIndex, x.NextEdgeIndex, x.TwinEdgeIndex}),
              (std::vector<int>{y.StartNodeIndex, y.EndNodeIndex, y.NextEdgeIndex, y.TwinEdgeIndex}))
        << what << " edge " << i;
  }
  EXPECT_EQ(a.PtList, b.PtList) << what;
  EXPECT_EQ((std::vector<float>{a.BorderOuter, a.BorderInner, a.BorderUvScale, a.FirstBorderCenterHeight,
                                a.SecondBorderOuter, a.SecondBorderInner, a.SecondBorderUvScale}),
            (std::vector<float>{b.BorderOuter, b.BorderInner, b.BorderUvScale, b.FirstBorderCenterHeight,
                                b.SecondBorderOuter, b.SecondBorderInner, b.SecondBorderUvScale}))
      << what;
  EXPECT_EQ(a.UseSecondBorder, b.UseSecondBorder) << what;
  EXPECT_EQ(a.DisableProjectToTerrain, b.DisableProjectToTerrain) << what;
}

TEST(RoadEditingTest, EditsWrittenBackReadAndLoadEqual) {
  struct Case {
    const char* what;
    void (*edit)(RoadGenerator&);
  };
  const Case cases[] = {
      {"insert between radii 1 and 2", [](RoadGenerator& b) { b.InsertNode(0, 1); }},
      {"remove the middle of the chain", [](RoadGenerator& b) { b.RemoveNode(1); }},
      {"move a node off the grid",
       [](RoadGenerator& b) {
         // Neither coordinate has an exact binary form, so too few written digits would read back
         // as another float.
         b.MoveNode(2, {8.123457f, -0.1f});
         b.ChangeNodeCenterStatus(2);
       }},
      {"disconnect the side road", [](RoadGenerator& b) { b.DisConnectNodes(3, 1); }},
      {"second border and thin values",
       [](RoadGenerator& b) {
         b.UseSecondBorder = true;
         b.SecondBorderOuterWidth = 0.1f;
         b.FirstBorderCenterHeight = 0.02f;
         // A very small value checks that the number format does not round it to zero.
         b.NodeList[0].TexBlend = 1e-7f;
         b.ChangeNodeArc(1, 0.3f);
       }},
  };
  for (const Case& c : cases) {
    RoadGenerator builder = Network(true);
    // The flag is part of the section and is compared as well. It also lets the loaded network
    // build its meshes without a terrain.
    builder.DisableProjectToTerrain = true;
    c.edit(builder);
    builder.ReSetPtList();
    const ZQ::TerrainData::RoadDataContainer written = builder.WarpData();
    const ZQ::TerrainData::RoadDataContainer read = ReadBack(written);
    ExpectSameSection(read, written, c.what);

    // Loaded again: the same nodes, half-edges and border settings.
    RoadGenerator loaded;
    // Loading starts from a generator on which Init was not called.
    loaded.UnwrapAndApplyData(&read);
    ExpectGraphInvariants(loaded, c.what);
    ASSERT_EQ(loaded.NodeList.size(), builder.NodeList.size()) << c.what;
    for (std::size_t i = 0; i < builder.NodeList.size(); ++i) {
      EXPECT_EQ(loaded.NodeList[i].PtPos, builder.NodeList[i].PtPos) << c.what;
      EXPECT_EQ(loaded.NodeList[i].Radius, builder.NodeList[i].Radius) << c.what;
      // The order inside EList has to match too, not just the set of half-edges.
      EXPECT_EQ(loaded.NodeList[i].EList, builder.NodeList[i].EList) << c.what;
    }
    // Writing the loaded network again must give the first section, which also covers the border
    // settings that the loop above does not compare.
    ExpectSameSection(loaded.WarpData(), written, c.what);
    // The load builds the meshes itself, with no request or regenerate check in between.
    EXPECT_FALSE(loaded.m_meshContainerList.empty()) << c.what;
  }
  // The inserted node's radius survives the text.
  RoadGenerator builder = Network(false);
  builder.InsertNode(0, 1);
  EXPECT_EQ(ReadBack(builder.WarpData()).NodesData[3].Radius, 1.5f);
}

TEST(RoadEditingTest, ValuesTheTextCannotHoldAreRefused) {
  RoadGenerator builder = Network(false);
  // JSON has no number for infinity, so the writer has to refuse it instead of producing text that
  // cannot be read back.
  builder.MoveNode(2, {std::numeric_limits<float>::infinity(), 0.0f});
  builder.ReSetPtList();
  // A marker value shows whether the writer touches its output before it fails.
  nlohmann::ordered_json out = "untouched";
  std::string error;
  EXPECT_FALSE(WriteRoadData(builder.WarpData(), out, error));
  // The message gives the full path to the bad value: entry 2 of PtList is the moved node, and X
  // is the coordinate set to infinity.
  EXPECT_EQ(error, "RoadData.PtList[2].X: inf is not a finite number");
  EXPECT_EQ(out, "untouched");
}

}  // namespace
}  // namespace VORN::RoadSystem
