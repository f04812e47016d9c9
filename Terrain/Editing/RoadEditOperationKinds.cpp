// The road kinds of the editing-operation list. Each step builds the road network from the
// text's RoadData (flat: no ground to drape onto), checks the node indices it names against it,
// edits it through the road builder's editing calls and puts the network's record back, so every
// operation sees the result of the ones before it.
#include <limits>
#include <string>

#include "Terrain/Editing/EditOperations.h"
#include "Terrain/Roads/RoadGenerator.h"

namespace VORN::TerrainEditor {

namespace {

constexpr std::int32_t IntMax = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void Fail(std::string message) { throw EditOperationError{std::move(message)}; }

// Gives a step its own generator, filled from the session's current RoadData. Edits to it reach
// the session only through StoreRoads.
RoadSystem::RoadGenerator LoadRoads(EditSession& session) {
  RoadSystem::RoadGenerator roads;
  roads.DisableProjectToTerrain = true;
  roads.Init();
  const auto& data = session.Root().RoadData;
  // A text without RoadData is passed as null.
  roads.UnwrapAndApplyData(data ? &*data : nullptr);
  // The flag is the level's: flat here only because there is no ground to drape onto.
  roads.DisableProjectToTerrain = data && data->DisableProjectToTerrain;
  return roads;
}

// Runs last in each step, after every check that can Fail, so a refused step leaves the session's
// record as it was.
void StoreRoads(EditSession& session, const RoadSystem::RoadGenerator& roads) {
  session.Root().RoadData = roads.WarpData();
  session.MarkChanged("RoadData");
}

void CheckNode(const RoadSystem::RoadGenerator& roads, std::int32_t id) {
  // The sign is tested before the cast, because a negative id would turn into a huge unsigned
  // number. With 3 nodes, ids 0 to 2 pass.
  if (id < 0 || static_cast<std::size_t>(id) >= roads.NodeList.size())
    Fail("road node " + std::to_string(id) + " does not exist (the roads have " + std::to_string(roads.NodeList.size()) +
         " nodes)");
}

// Looks only at the edges that leave `from`, so the direction matters. `from` indexes NodeList
// without a test and must have passed CheckNode; edge indices outside EdgeList are skipped.
bool Connected(const RoadSystem::RoadGenerator& roads, std::int32_t from, std::int32_t to) {
  for (const std::int32_t e : roads.NodeList[static_cast<std::size_t>(from)].EList)
    if (e >= 0 && static_cast<std::size_t>(e) < roads.EdgeList.size() && roads.EdgeList[static_cast<std::size_t>(e)].EndNodeIndex == to)
      return true;
  return false;
}

std::string Pair(std::int32_t a, std::int32_t b) { return std::to_string(a) + " and " + std::to_string(b); }

// Two distinct nodes of the network.
void CheckPair(const RoadSystem::RoadGenerator& roads, std::int32_t a, std::int32_t b) {
  CheckNode(roads, a);
  CheckNode(roads, b);
  // Comes after both existence checks, so a missing index given twice is reported as missing.
  if (a == b) Fail("road node " + std::to_string(a) + " cannot be joined to itself");
}

float Width(EditOperationArgs& args) {
  const float width = args.Float("width", 1.0f);
  // The negated form also refuses NaN, which `width <= 0` would let through.
  if (!(width > 0.0f)) Fail("\"width\": expected a number above 0");
  return width;
}

EditApply ReadAddRoadNode(EditOperationArgs& args) {
  // -1, the default, means no node is named and is the one value that skips CheckNode below.
  const std::int32_t after = args.Int("after", -1, IntMax, -1);
  const float x = args.Float("x"), z = args.Float("z");
  const float width = Width(args);
  // The values are captured by copy, so the step does not depend on `args` still existing when it
  // runs. Node indices are checked here and not while reading, since earlier steps may add or
  // remove nodes.
  return [=](EditSession& session) {
    RoadSystem::RoadGenerator roads = LoadRoads(session);
    if (after != -1) CheckNode(roads, after);
    roads.AddNode(after, {x, z}, width);
    StoreRoads(session, roads);
  };
}

EditApply ReadInsertRoadNode(EditOperationArgs& args) {
  const std::int32_t a = args.Int("from", 0, IntMax), b = args.Int("to", 0, IntMax);
  return [=](EditSession& session) {
    RoadSystem::RoadGenerator roads = LoadRoads(session);
    CheckPair(roads, a, b);
    if (!Connected(roads, a, b)) Fail("road nodes " + Pair(a, b) + " are not connected");
    roads.InsertNode(a, b);
    StoreRoads(session, roads);
  };
}

EditApply ReadRemoveRoadNode(EditOperationArgs& args) {
  const std::int32_t node = args.Int("node", 0, IntMax);
  return [=](EditSession& session) {
    RoadSystem::RoadGenerator roads = LoadRoads(session);
    CheckNode(roads, node);
    // The node count is the only sign used to tell whether RemoveNode did anything, so it has to
    // be taken before the call.
    const std::size_t before = roads.NodeList.size();
    roads.RemoveNode(node);
    // A junction and a lone node stay: say so rather than write an unchanged section.
    if (roads.NodeList.size() == before)
      Fail("road node " + std::to_string(node) + " is a junction or has no road; it cannot be removed");
    StoreRoads(session, roads);
  };
}

// Serves both joining and parting; `connect` is captured with the indices and picks the guard and
// the edit.
EditApply ReadConnectRoadNodes(EditOperationArgs& args, bool connect) {
  const std::int32_t a = args.Int("from", 0, IntMax), b = args.Int("to", 0, IntMax);
  return [=](EditSession& session) {
    RoadSystem::RoadGenerator roads = LoadRoads(session);
    CheckPair(roads, a, b);
    const bool joined = Connected(roads, a, b);
    // These two guards refuse an edit that would change nothing, so a step that succeeds has
    // really joined or parted the pair.
    if (connect && joined) Fail("road nodes " + Pair(a, b) + " are already connected");
    if (!connect && !joined) Fail("road nodes " + Pair(a, b) + " are not connected");
    if (connect)
      roads.ConnectNodes(a, b);
    else
      roads.DisConnectNodes(a, b);
    StoreRoads(session, roads);
  };
}

EditApply ReadMoveRoadNode(EditOperationArgs& args) {
  const std::int32_t node = args.Int("node", 0, IntMax);
  const float x = args.Float("x"), z = args.Float("z");
  return [=](EditSession& session) {
    RoadSystem::RoadGenerator roads = LoadRoads(session);
    CheckNode(roads, node);
    roads.MoveNode(node, {x, z});
    StoreRoads(session, roads);
  };
}

EditApply ReadRoadNodeRadius(EditOperationArgs& args) {
  const std::int32_t node = args.Int("node", 0, IntMax);
  const float by = args.Float("by");
  return [=](EditSession& session) {
    RoadSystem::RoadGenerator roads = LoadRoads(session);
    CheckNode(roads, node);
    const float radius = roads.NodeList[static_cast<std::size_t>(node)].Radius;
    // `by` is an offset, so the sum is what must stay above 0: a radius of 1.5 with -1 gives 0.5
    // and passes, with -1.5 it gives 0 and fails. NaN fails too.
    if (!(radius + by > 0.0f))
      Fail("road node " + std::to_string(node) + " would get a radius of " + std::to_string(radius + by) + "; it must stay above 0");
    roads.ChangeNodeRadius(node, by);
    StoreRoads(session, roads);
  };
}

}  // namespace

void AddRoadEditOperationKinds(EditOperationKinds& kinds) {
  kinds.Add("addRoadNode", ReadAddRoadNode);
  kinds.Add("insertRoadNode", ReadInsertRoadNode);
  kinds.Add("removeRoadNode", ReadRemoveRoadNode);
  // A lambda is needed here because ReadConnectRoadNodes takes a second argument that the list's
  // readers do not have.
  kinds.Add("connectRoadNodes", [](EditOperationArgs& args) { return ReadConnectRoadNodes(args, true); });
  kinds.Add("disconnectRoadNodes", [](EditOperationArgs& args) { return ReadConnectRoadNodes(args, false); });
  kinds.Add("moveRoadNode", ReadMoveRoadNode);
  kinds.Add("roadNodeRadius", ReadRoadNodeRadius);
}

}  // namespace VORN::TerrainEditor
