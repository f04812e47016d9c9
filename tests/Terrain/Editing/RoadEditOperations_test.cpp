// The road kinds of the editing-operation list: a network built, split, joined and reshaped by
// operations and read back equal, and the operations refused with the operation named.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Terrain/Editing/EditOperations.h"
#include "tests/Terrain/Editing/EditingTesting.h"

namespace TD = VORN::ZQ::TerrainData;
namespace Edit = VORN::TerrainEditor;

namespace {

// Applies `ops` to `root`; the error, empty when every operation applied.
std::string Apply(const std::string& ops, TD::TerrainDataContainer& root, std::vector<std::string>* changed = nullptr) {
  // The whole list is read before a session is opened, so a malformed operation, such as one with
  // a missing member, returns here with `root` unchanged.
  const Edit::EditOperationsResult read = Edit::ReadEditOperations(ops, Edit::DefaultEditOperationKinds());
  if (!read.ok) return read.error;
  Edit::EditSession session(root);
  std::string error;
  if (!Edit::ApplyEditOperations(read.operations, session, error)) return error;
  // Finish runs before the records are copied out of the session. `root` is assigned only past the
  // last possible error return, so a list that fails halfway leaves the caller's records as they
  // were.
  const std::vector<std::string> sections = session.Finish();
  if (changed != nullptr) *changed = sections;
  root = session.Root();
  return {};
}

// Whether the network has a half-edge from `a` to `b`.
bool Linked(const TD::RoadDataContainer& roads, int a, int b) {
  // A road between two nodes is stored as two half-edges, one each way. A match for (a, b) says
  // nothing of (b, a), which is why the tests ask for both directions.
  for (const TD::EdgeData& e : roads.EdgesData)
    if (e.StartNodeIndex == a && e.EndNodeIndex == b) return true;
  return false;
}

// The starting network: node 0 at (0, 0) with width 1 and node 1 at (4, 0) with width 2. The
// second operation's "after": 0 names the node made by the first and links the two, so later lists
// can count on nodes 0 and 1 being connected.
constexpr const char* Chain = R"([
  {"kind": "addRoadNode", "x": 0, "z": 0, "width": 1},
  {"kind": "addRoadNode", "after": 0, "x": 4, "z": 0, "width": 2}
])";

TEST(RoadEditOperations, InsertSplitsASegmentAndRemovingTheMiddleJoinsItsEnds) {
  TD::TerrainDataContainer root;
  std::vector<std::string> changed;
  ASSERT_EQ(Apply(Chain, root), "");
  // No position or width is given, so both come from the segment's ends: x is (0 + 4) / 2 = 2. The
  // new node is appended as index 2, and nodes 0 and 1 keep their indices.
  ASSERT_EQ(Apply(R"([{"kind": "insertRoadNode", "from": 0, "to": 1}])", root, &changed), "");
  EXPECT_EQ(changed, std::vector<std::string>{"RoadData"});
  TD::TerrainDataContainer back = Edit::Testing::ReadBack(root);
  ASSERT_TRUE(back.RoadData);
  {
    const TD::RoadDataContainer& roads = *back.RoadData;
    ASSERT_EQ(roads.NodesData.size(), 3u);
    EXPECT_FLOAT_EQ(roads.NodesData[2].Radius, 1.5f);  // the mean of 1 and 2
    EXPECT_FLOAT_EQ(roads.PtList[2].X, 2.0f);
    // The direct link has to go when the two halves are made, otherwise the road would run both
    // past the new node and through it.
    EXPECT_FALSE(Linked(roads, 0, 1));
    EXPECT_TRUE(Linked(roads, 0, 2) && Linked(roads, 2, 0) && Linked(roads, 2, 1) && Linked(roads, 1, 2));
  }
  // Node 2 has exactly two neighbours, so its removal can join them again. The list is applied to
  // the records that were read back, which shows they can still be edited.
  ASSERT_EQ(Apply(R"([{"kind": "removeRoadNode", "node": 2}])", back), "");
  back = Edit::Testing::ReadBack(back);
  const TD::RoadDataContainer& roads = *back.RoadData;
  ASSERT_EQ(roads.NodesData.size(), 2u);
  EXPECT_EQ(roads.EdgesData.size(), 2u);
  EXPECT_TRUE(Linked(roads, 0, 1) && Linked(roads, 1, 0));
}

TEST(RoadEditOperations, MoveRadiusConnectAndDisconnect) {
  TD::TerrainDataContainer root;
  ASSERT_EQ(Apply(Chain, root), "");
  // Each operation works on the result of those before it. The chain 0-1 gains 1-2, then 2-0
  // closes a triangle of six half-edges, and disconnecting 1 and 0 leaves four.
  ASSERT_EQ(Apply(R"([
    {"kind": "addRoadNode", "after": 1, "x": 4, "z": 4},
    {"kind": "connectRoadNodes", "from": 2, "to": 0},
    {"kind": "moveRoadNode", "node": 2, "x": 5, "z": 6},
    {"kind": "roadNodeRadius", "node": 0, "by": 0.5},
    {"kind": "disconnectRoadNodes", "from": 1, "to": 0}
  ])",
                  root),
            "");
  const TD::TerrainDataContainer back = Edit::Testing::ReadBack(root);
  const TD::RoadDataContainer& roads = *back.RoadData;
  ASSERT_EQ(roads.NodesData.size(), 3u);
  // "by" is added to the radius, not set as the radius: 1 + 0.5.
  EXPECT_FLOAT_EQ(roads.NodesData[0].Radius, 1.5f);
  EXPECT_FLOAT_EQ(roads.NodesData[2].Radius, 1.0f);  // the default width
  EXPECT_FLOAT_EQ(roads.PtList[2].X, 5.0f);
  EXPECT_FLOAT_EQ(roads.PtList[2].Z, 6.0f);
  EXPECT_TRUE(Linked(roads, 0, 2) && Linked(roads, 2, 0) && Linked(roads, 1, 2));
  // The operation named the pair as 1 to 0, yet both half-edges must be gone.
  EXPECT_FALSE(Linked(roads, 0, 1) || Linked(roads, 1, 0));
  EXPECT_EQ(roads.EdgesData.size(), 4u);
}

TEST(RoadEditOperations, BadOperationsAreNamedAndChangeNothing) {
  struct Case {
    const char* ops;
    const char* error;
  };
  // Each list runs on a fresh chain of nodes 0 and 1. The number in the message is the operation's
  // index in its list, so the lists whose first operation is valid expect "operation 1". In the
  // radius case, 1 - 1 gives 0, which is refused.
  const Case cases[] = {
      {R"([{"kind": "removeRoadNode", "node": 7}])", "operation 0 (removeRoadNode): road node 7 does not exist (the roads have 2 nodes)"},
      {R"([{"kind": "addRoadNode", "after": 2, "x": 1, "z": 1}])", "operation 0 (addRoadNode): road node 2 does not exist"},
      {R"([{"kind": "addRoadNode", "x": 1, "z": 1}, {"kind": "insertRoadNode", "from": 0, "to": 2}])",
       "operation 1 (insertRoadNode): road nodes 0 and 2 are not connected"},
      {R"([{"kind": "connectRoadNodes", "from": 1, "to": 0}])", "operation 0 (connectRoadNodes): road nodes 1 and 0 are already connected"},
      {R"([{"kind": "disconnectRoadNodes", "from": 1, "to": 1}])", "operation 0 (disconnectRoadNodes): road node 1 cannot be joined to itself"},
      {R"([{"kind": "roadNodeRadius", "node": 0, "by": -1}])", "operation 0 (roadNodeRadius): road node 0 would get a radius of 0"},
      {R"([{"kind": "moveRoadNode", "node": -1, "x": 0, "z": 0}])", "operation 0 (moveRoadNode): \"node\": expected an integer from 0"},
      {R"([{"kind": "addRoadNode", "x": 0, "z": 0, "width": 0}])", "operation 0 (addRoadNode): \"width\": expected a number above 0"},
      {R"([{"kind": "addRoadNode", "x": 0}])", "operation 0 (addRoadNode): the member \"z\" is missing"},
      {R"([{"kind": "addRoadNode", "x": 9, "z": 0}, {"kind": "removeRoadNode", "node": 2}])",
       "operation 1 (removeRoadNode): road node 2 is a junction or has no road"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    TD::TerrainDataContainer root;
    ASSERT_EQ(Apply(Chain, root), "");
    const std::string before = Edit::Testing::TextOf(root);
    const std::string error = Apply(c.ops, root);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // This matters most for the two-operation lists: their first operation adds a node
    // successfully, and that node must not remain after the second fails.
    EXPECT_EQ(Edit::Testing::TextOf(root), before);
  }
}

}  // namespace
