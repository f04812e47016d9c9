/*
 * Builds lanes with a left and a right edge from chains of road nodes, and converts them to and
 * from the terrain text's data. UnwrapAndApplyData fills RawPaths, sharing node objects with the
 * road and with AdditionalNodes where place and radius match. SamplePaths then turns each raw path
 * into a Path: PrepareCtrlPts lays out control points, GetSegmentPts samples the curved corners,
 * and the merge steps tidy the two edges. ConvertToOutputData reads the sampled Paths, so it must
 * follow SamplePaths, while WrapData saves the raw paths and needs no sampling. Because nodes are
 * shared, moving one changes the paths that use it at their next sampling.
 */
#include "Terrain/Waypoints/WayPointGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <tuple>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "Terrain/Text/TerrainText.h"

namespace VORN::RoadSystem {

namespace TD = ZQ::TerrainData;
using Platform::Dot;

namespace {

void Report(const WayPointGenerator::ProblemSink& problems, const std::string& where, const std::string& message) {
  if (problems) problems(where, message);
}

std::string At(const std::string& list, std::size_t index) { return std::string(list) + "[" + std::to_string(index) + "]"; }

// "list[first]" or "list[first..last]": the entries from `first` to `end` - 1.
std::string Tail(const std::string& list, std::size_t first, std::size_t end) {
  if (end == first + 1) return list + "[" + std::to_string(first) + "]";
  return list + "[" + std::to_string(first) + ".." + std::to_string(end - 1) + "]";
}

TD::NodeData ToNodeData(const Node& node) {
  TD::NodeData data;
  data.Radius = node.Radius;
  data.ArcRadius = node.ArcRadius;
  data.IsCurveCenter = node.IsCurveCenter;
  return data;
}

TD::FVector3 ToFVector3(Vector3 v) { return {v.x, v.y, v.z}; }

TD::FVector3 Rounded(Vector3 v) {
  return {TD::RoundToTwoDecimals(v.x), TD::RoundToTwoDecimals(v.y), TD::RoundToTwoDecimals(v.z)};
}

// Nodes by place, to find the first one at a position (by the engine's vector equality) with
// exactly a radius without a pass over all of them per lookup. Equal vectors differ by less than
// 1e-5 in each component, so a match lies in the same or a neighbouring cell of 2e-5; beyond
// 1e6 floats are more than 1e-5 apart, so there a match has the very same component.
class NodeIndex {
 public:
  void Add(const NodePtr& node) {
    // Null nodes still take a number, so the order matches the index in the list added. The cell
    // is chosen from the position at this moment; a node moved afterwards stays filed under its
    // old cell.
    const std::size_t order = m_count++;
    if (!node) return;
    const Vector3 p = node->PtPos;
    m_cells[{Cell(p.x), Cell(p.y), Cell(p.z)}].emplace_back(order, node);
  }
  void AddAll(const std::vector<NodePtr>& nodes) {
    for (const NodePtr& node : nodes) Add(node);
  }

  // Searches up to 27 cells and returns the match added earliest, whichever cell holds it, or
  // null. The cells only narrow the search; the position and radius tests decide, so two nodes at
  // one place with different radii stay distinct.
  NodePtr Find(Vector3 position, float radius) const {
    const NodePtr* best = nullptr;
    std::size_t bestOrder = 0;
    const auto x = Near(position.x), y = Near(position.y), z = Near(position.z);
    for (std::size_t i = 0; i < x.count; ++i)
      for (std::size_t j = 0; j < y.count; ++j)
        for (std::size_t k = 0; k < z.count; ++k) {
          const auto cell = m_cells.find({x.keys[i], y.keys[j], z.keys[k]});
          if (cell == m_cells.end()) continue;
          for (const auto& [order, node] : cell->second) {
            if (best != nullptr && order >= bestOrder) break;  // entries are in order
            if (Vec::Equals(node->PtPos, position) && node->Radius == radius) {
              best = &node;
              bestOrder = order;
              break;
            }
          }
        }
    return best != nullptr ? *best : nullptr;
  }

 private:
  static constexpr double CellSize = 2e-5;
  static constexpr float Far = 1e6f;
  // Near cells are numbered by position; far components (and those that are not numbers) by
  // their bit pattern, kept apart from the near numbers by the top bit.
  static std::int64_t Cell(float c) {
    // Below 1e6 the cell number stays within about 5e10 either way, so it fits the integer and
    // cannot meet the far keys, which start at 2^62.
    if (std::fabs(c) < Far) return static_cast<std::int64_t>(std::floor(static_cast<double>(c) / CellSize));
    std::uint32_t bits = 0;
    std::memcpy(&bits, &c, sizeof bits);
    return static_cast<std::int64_t>((std::uint64_t{1} << 62) | bits);
  }
  struct Keys {
    std::int64_t keys[3];
    std::size_t count;
  };
  // For 0.00003 the cell is floor(1.5) = 1, so cells 0 to 2 are searched, from 0 to 0.00006; a
  // match less than 1e-5 away cannot lie outside. A far component yields one key, and the two
  // unused slots are not read.
  static Keys Near(float c) {
    const std::int64_t cell = Cell(c);
    if (!(std::fabs(c) < Far)) return {{cell, 0, 0}, 1};
    return {{cell - 1, cell, cell + 1}, 3};
  }

  std::size_t m_count = 0;
  std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::vector<std::pair<std::size_t, NodePtr>>> m_cells;
};

}  // namespace

const Route* WayPointsData::Find(std::string_view name) const {
  for (const auto& [key, route] : RoutesData)
    if (key == name) return &route;
  return nullptr;
}

// ---- Set-up ----

void WayPointGenerator::Init() {
  RawPaths.clear();
  AdditionalNodes.clear();
  Paths.clear();
}

void WayPointGenerator::Init(const RoadNodeSource* roadGenerator) {
  RoadGenerator = roadGenerator;
  Init();
}

void WayPointGenerator::GetNodesFromRoad() {
  if (RoadGenerator != nullptr) NodesFromRoad = RoadGenerator->NodeList();
}

// ---- Editing ----

RawPath& WayPointGenerator::AddPath() { return RawPaths.emplace_back(); }

void WayPointGenerator::AddAdditionalNode(Vector2 position, float radius) {
  auto node = std::make_shared<Node>();
  node->PtPos = {position.x, 0.0f, position.y};
  node->Radius = 1.0f;
  node->ArcRadius = radius;
  AdditionalNodes.push_back(std::move(node));
}

void WayPointGenerator::RemoveAdditionalNode(std::int32_t id) {
  if (id < 0 || static_cast<std::size_t>(id) >= AdditionalNodes.size()) return;
  // Raw paths hold their own references, so a removed node lives on in those that use it.
  AdditionalNodes.erase(AdditionalNodes.begin() + id);
}

void WayPointGenerator::MoveAdditionalNode(std::int32_t id, Vector2 pos) {
  if (id < 0 || static_cast<std::size_t>(id) >= AdditionalNodes.size()) return;
  // The shared object is changed in place: raw paths using this node follow, but the sampled Paths
  // stay as they are until SamplePaths runs.
  AdditionalNodes[static_cast<std::size_t>(id)]->PtPos = {pos.x, 0.0f, pos.y};
}

// ---- Sampling ----

Vector3 WayPointGenerator::GetNodeTangent(Vector3 pre, Vector3 current, Vector3 post) {
  return Vec::Normalize(Vec::Normalize(current - pre) + Vec::Normalize(post - current));
}

// Appends the points between two nodes, then the weight of the end node, whose point the caller
// adds next. It adds three points when the corners leave room and one when they do not; with the
// node itself that is four or two, an even number that SamplePath's step of two depends on.
void WayPointGenerator::GetControlPts(const Node& startNode, const Node& endNode, Vector3 prePos, Vector3 postPos,
                                      std::vector<Vector3>& ctrlPts, std::vector<Vector3>& ctrlTangents,
                                      std::vector<float>& widths, std::vector<float>& weights) {
  const Vector3 start = startNode.PtPos, end = endNode.PtPos;
  const float d = Vec::Distance(start, end);
  const Vector3 a = Vec::Normalize(prePos - start);
  const Vector3 b = Vec::Normalize(end - start);
  const Vector3 c = Vec::Normalize(postPos - end);
  // A corner reaches at least far enough for a lane of the node's half-width to turn.
  const float r1 = Vec::Max(startNode.ArcRadius, startNode.Radius * Util::HalfAngleCot(a, b));
  const float r2 = Vec::Max(endNode.ArcRadius, endNode.Radius * Util::HalfAngleCot(-b, c));
  const Vector3 pointA = start + b * r1;
  const Vector3 pointB = end - b * r2;
  // Half-widths follow the distance along the leg: radii 2 and 4 over 20 units with r1 = r2 = 5
  // give 2.5 and 3.5.
  const float wA = Vec::Lerp(startNode.Radius, endNode.Radius, r1 / d);
  const float wB = Vec::Lerp(startNode.Radius, endNode.Radius, 1.0f - r2 / d);
  // Positive when pointB still lies beyond pointA, that is when r1 + r2 is below d. With d = 20,
  // reaches of 5 and 5 leave 10 units straight, while 12 and 12 overlap.
  if (Dot(b, pointB - pointA) > 0.0f) {
    // The corners leave a straight part between them.
    ctrlPts.insert(ctrlPts.end(), {pointA, (pointA + pointB) * 0.5f, pointB});
    ctrlTangents.insert(ctrlTangents.end(), {b, b, b});
    widths.insert(widths.end(), {wA, (wA + wB) * 0.5f, wB});
    weights.insert(weights.end(), {1.0f, 1.0f, 1.0f});
  } else {
    // The corners meet in the middle.
    ctrlPts.push_back((start + end) * 0.5f);
    ctrlTangents.push_back(b);
    widths.push_back((startNode.Radius + endNode.Radius) * 0.5f);
    weights.push_back(1.0f);
  }
  weights.push_back(Util::HalfAngleCos(-b, c));
}

// Lays out the points so that even indices are joins and odd ones are the middle points of
// quadratic pieces, with the path's nodes at odd places: start point, first node, pointA, middle,
// pointB, next node and so on. Four lists grow in step, one entry per point. Fewer than two nodes
// give empty lists, and null nodes must be filtered out beforehand, as SamplePaths does.
ControlPoints WayPointGenerator::PrepareCtrlPts(const std::vector<NodePtr>& sourceNodes) {
  ControlPoints out;
  const std::size_t count = sourceNodes.size();
  if (count < 2) return out;
  const Node& first = *sourceNodes[0];
  const Node& last = *sourceNodes[count - 1];
  const Vector3 d0 = Vec::Normalize(sourceNodes[1]->PtPos - first.PtPos);
  // The path is lengthened by ArcRadius beyond each end, in line with the outer leg, so the end
  // nodes also have a point on both sides. A first node at x = 0 heading along +x with ArcRadius 3
  // starts at x = -3.
  const Vector3 startPoint = first.PtPos - d0 * first.ArcRadius;
  const Vector3 dl = Vec::Normalize(last.PtPos - sourceNodes[count - 2]->PtPos);
  const Vector3 endPoint = last.PtPos + dl * last.ArcRadius;

  out.Points = {startPoint, first.PtPos};
  out.Tangents = {d0, d0};
  out.Widths = {first.Radius, first.Radius};
  out.Weights = {1.0f, 1.0f};
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const Node& current = *sourceNodes[i];
    const Node& next = *sourceNodes[i + 1];
    const bool lastPair = i + 2 == count;
    const Vector3 before = i == 0 ? startPoint : sourceNodes[i - 1]->PtPos;
    const Vector3 after = lastPair ? endPoint : sourceNodes[i + 2]->PtPos;
    GetControlPts(current, next, before, after, out.Points, out.Tangents, out.Widths, out.Weights);
    out.Points.push_back(next.PtPos);
    out.Tangents.push_back(GetNodeTangent(current.PtPos, next.PtPos, lastPair ? next.PtPos : after));
    out.Widths.push_back(next.Radius);
  }
  out.Points.push_back(endPoint);
  out.Tangents.push_back(dl);
  out.Widths.push_back(last.Radius);
  out.Weights.push_back(1.0f);
  return out;
}

void WayPointGenerator::GetSegmentPts(Vector3 p0, Vector3 p1, Vector3 p2, float w0, float w2, float deltaL,
                                      float weight, std::vector<Vector3>& pts, std::vector<Vector3>& tangents,
                                      std::vector<float>& widths) {
  if (Vec::Equals(Vec::Normalize(p1 - p0), Vec::Normalize(p2 - p1))) return;  // a straight piece
  if (!(deltaL > 0.0f) || !std::isfinite(deltaL) || pts.empty()) return;
  // The smallest count of steps no longer than deltaL; a count beyond the cap (or one that is
  // not a number, for points that are not finite) is held at the cap.
  const double steps = std::ceil(static_cast<double>(Vec::Distance(p0, p2) / deltaL));
  // A span of 10 with deltaL 3 gives ceil(3.33) = 4 steps. The range is tested before the cast,
  // since converting a double that does not fit the integer is undefined.
  const std::int32_t k = steps >= 0.0 && steps <= MaxSamplesPerCorner ? static_cast<std::int32_t>(steps)
                                                                       : MaxSamplesPerCorner;
  // The start joins only when it is at least deltaL from the last sample; where two corners meet
  // it repeats the previous end and is left out.
  if (Vec::Distance(p0, pts.back()) >= deltaL) {
    pts.push_back(p0);
    tangents.push_back(Util::QuadTangentWithWeights(0.0f, p0, p1, p2, weight, true));
    widths.push_back(w0);
  }
  if (k <= 0) return;
  const float step = 1.0f / static_cast<float>(k);
  for (std::int32_t j = 1; j <= k; ++j) {
    const float t = static_cast<float>(j) * step;
    pts.push_back(Util::QuadSplineWithWeights(t, p0, p1, p2, weight, true));
    tangents.push_back(Util::QuadTangentWithWeights(t, p0, p1, p2, weight, true));
    widths.push_back(Vec::Lerp(w0, w2, t));
  }
}

// Works forward in place, so after one crossing the next sample is compared with the moved point,
// and a run of crossings collapses onto the last good one. The list keeps its length, so edge and
// centre points still match by index.
void WayPointGenerator::MergeInvalidPts(const std::vector<Vector3>& centerPts, std::vector<Vector3>& originalPts) {
  if (originalPts.size() < 3 || centerPts.size() < originalPts.size()) return;
  for (std::size_t i = 1; i < originalPts.size(); ++i) {
    // Where the cross-sections of two samples cross, the lane would fold over itself.
    if (Util::LineSegmentsIntersection(centerPts[i - 1], originalPts[i - 1], centerPts[i], originalPts[i]))
      originalPts[i] = originalPts[i - 1];
  }
}

// Drops a pair only when both sides are close to the last kept pair, so left and right keep
// matching indices. Comparing with the kept pair lets many tiny moves add up to a new one. The
// test uses squared distances: an epsilon of 0.001 means about 0.032 units.
void WayPointGenerator::MergeClosePts(std::vector<Vector3>& leftPts, std::vector<Vector3>& rightPts, float epsilon) {
  const std::size_t count = std::min(leftPts.size(), rightPts.size());
  if (count < 2) return;
  const auto squared = [](Vector3 a, Vector3 b) {
    const Vector3 d = a - b;
    return Dot(d, d);
  };
  std::size_t kept = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (squared(leftPts[i], leftPts[kept]) > epsilon || squared(rightPts[i], rightPts[kept]) > epsilon) {
      ++kept;
      leftPts[kept] = leftPts[i];
      rightPts[kept] = rightPts[i];
    }
  }
  leftPts.resize(kept + 1);
  rightPts.resize(kept + 1);
}

Path WayPointGenerator::SamplePath(const std::vector<NodePtr>& nodeList, float dist) const {
  std::size_t used = 0;
  return SamplePath(nodeList, dist, used);
}

Path WayPointGenerator::SamplePath(const std::vector<NodePtr>& nodeList, float dist, std::size_t& used) const {
  Path path;
  const ControlPoints ctrl = PrepareCtrlPts(nodeList);
  const std::size_t count = ctrl.Points.size();
  if (count < 2) return path;
  std::vector<Vector3> pts{ctrl.Points[0]}, tangents{ctrl.Tangents[0]};
  std::vector<float> widths{ctrl.Widths[0]};
  for (std::size_t i = 0; i + 2 < count; i += 2) {
    GetSegmentPts(ctrl.Points[i], ctrl.Points[i + 1], ctrl.Points[i + 2], ctrl.Widths[i], ctrl.Widths[i + 2], dist,
                  ctrl.Weights[i + 1], pts, tangents, widths);
    // Once this test is passed, used + pts.size() + 1 is at most MaxSamples, so the count left for
    // the next path cannot drop below zero and wrap.
    if (pts.size() >= MaxSamples - used)
      throw std::length_error("waypoint paths sample to more than " + std::to_string(MaxSamples) + " points");
  }
  used += pts.size() + 1;
  // The last node is at count - 2; the extension point beyond it at count - 1 serves as a
  // neighbour and is not part of the lane.
  pts.push_back(ctrl.Points[count - 2]);
  tangents.push_back(ctrl.Tangents[count - 2]);
  widths.push_back(ctrl.Widths[count - 2]);

  path.LeftPts.reserve(pts.size());
  path.RightPts.reserve(pts.size());
  for (std::size_t j = 0; j < pts.size(); ++j) {
    // A quarter turn in the ground plane: heading +z gives n = +x, so the right edge lies towards
    // +x. The height part of the tangent is ignored, so both edges keep the centre's height.
    const Vector3 n = Vec::Normalize({tangents[j].z, 0.0f, -tangents[j].x});
    const Vector3 offset = n * widths[j] * RoadResizeScale;
    path.LeftPts.push_back(pts[j] - offset);
    path.RightPts.push_back(pts[j] + offset);
  }
  // The order matters: folded samples are first collapsed onto their predecessor, which needs one
  // edge point per centre point, and the duplicates this leaves are then removed. Afterwards
  // LeftPts and RightPts may be shorter than Locations, so their indices need not match; PtCount
  // counts the pairs.
  MergeInvalidPts(pts, path.LeftPts);
  MergeInvalidPts(pts, path.RightPts);
  MergeClosePts(path.LeftPts, path.RightPts, 0.001f);
  path.PtCount = static_cast<std::int32_t>(path.LeftPts.size());
  path.Locations = std::move(pts);
  path.Tangent = std::move(tangents);
  path.Widths = std::move(widths);
  return path;
}

void WayPointGenerator::SamplePaths(float dist) {
  if (!(dist > 0.0f) || !std::isfinite(dist))
    throw std::invalid_argument("waypoint sampling distance must be a positive number, not " + std::to_string(dist));
  // Built aside and moved in at the end, so an exception leaves the former Paths intact. The
  // sample count runs over the paths together, not over each alone.
  std::vector<Path> paths;
  paths.reserve(RawPaths.size());
  std::size_t used = 0;
  for (const RawPath& raw : RawPaths) {
    std::vector<NodePtr> nodes;
    nodes.reserve(raw.Nodes.size());
    for (const NodePtr& node : raw.Nodes)
      if (node) nodes.push_back(node);
    // A raw path with fewer than two nodes still yields an empty Path, so Paths keeps the order
    // and length of RawPaths.
    Path& path = paths.emplace_back(SamplePath(nodes, dist, used));
    path.Name = raw.Name;
    path.DisableRally = raw.DisableRally;
  }
  Paths = std::move(paths);
}

// ---- Output ----

WayPointsData WayPointGenerator::ConvertToOutputData() const {
  WayPointsData data;
  std::unordered_set<std::string_view> names;
  for (const Path& path : Paths) {
    if (!names.insert(path.Name).second)
      throw std::invalid_argument("two waypoint routes are named \"" + path.Name + "\"");
    Route route;
    route.DisableRally = path.DisableRally;
    const std::size_t count = std::min({static_cast<std::size_t>(std::max(path.PtCount, 0)), path.LeftPts.size(),
                                        path.RightPts.size()});
    route.PointPairs.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      route.PointPairs.push_back({Rounded(path.LeftPts[i]), Rounded(path.RightPts[i])});
    data.RoutesData.emplace_back(path.Name, std::move(route));
  }
  return data;
}

TD::WayPointDataContainer WayPointGenerator::WrapData() const {
  TD::WayPointDataContainer data;
  for (const RawPath& raw : RawPaths) {
    auto& nodes = data.RawPathesData.emplace_back();
    auto& locations = data.RawPathesLocData.emplace_back();
    for (const NodePtr& node : raw.Nodes) {
      if (!node) continue;
      nodes.push_back(ToNodeData(*node));
      locations.push_back(ToFVector3(node->PtPos));
    }
    data.PathNameData.push_back(raw.Name);
    data.DisableRallyStatus.push_back(raw.DisableRally);
  }
  for (const NodePtr& node : AdditionalNodes) {
    if (!node) continue;
    data.AdditionalNodesData.push_back(ToNodeData(*node));
    data.AdditionalNodesLocData.push_back(ToFVector3(node->PtPos));
  }
  return data;
}

// The order of loading matters: additional nodes come first, since path entries are then matched
// against them by place and radius. Nodes and paths without a partner in a parallel list are
// reported and dropped. A null container still clears the earlier paths, because Init comes first.
void WayPointGenerator::UnwrapAndApplyData(const TD::WayPointDataContainer* wayPointData,
                                           std::string_view terrainJsonString, const ProblemSink& problems) {
  Init();
  if (wayPointData == nullptr) return;
  const TD::WayPointDataContainer& data = *wayPointData;

  const std::size_t additional = data.AdditionalNodesData.size();
  if (additional > data.AdditionalNodesLocData.size()) {
    Report(problems, Tail("WaypointsData.AdditionalNodesData", data.AdditionalNodesLocData.size(), additional),
           "no position in AdditionalNodesLocData; skipped");
  }
  for (std::size_t i = 0; i < std::min(additional, data.AdditionalNodesLocData.size()); ++i) {
    const TD::NodeData& entry = data.AdditionalNodesData[i];
    auto node = std::make_shared<Node>();
    node->ArcRadius = entry.ArcRadius;
    node->Radius = entry.Radius;
    node->IsCurveCenter = entry.IsCurveCenter;
    node->PtPos = data.AdditionalNodesLocData[i].ToVector3();
    AdditionalNodes.push_back(std::move(node));
  }

  // Paths written in the schema's shape read as empty lists: take them from the text again.
  std::vector<std::vector<TD::NodeData>> reread;
  std::vector<std::vector<TD::FVector3>> rereadLocations;
  // These pointers choose the source for the rest of the function; both switch together, so nodes
  // and positions come from the same reading.
  const std::vector<std::vector<TD::NodeData>>* nodes = &data.RawPathesData;
  const std::vector<std::vector<TD::FVector3>>* locations = &data.RawPathesLocData;
  if (!data.RawPathesData.empty() && data.RawPathesData.front().empty()) {
    std::vector<TD::NodeDataList> nodeLists;
    std::vector<TD::FVector3List> locationLists;
    const TD::TerrainTextResult result = TD::ParseSchemaRawPaths(terrainJsonString, nodeLists, locationLists);
    if (result.ok()) {
      for (auto& list : nodeLists) reread.push_back(std::move(list.values));
      for (auto& list : locationLists) rereadLocations.push_back(std::move(list.values));
      nodes = &reread;
      locations = &rereadLocations;
    } else {
      // Not the schema's shape after all (a first path with no nodes, say): the lists as read.
      Report(problems, result.Where, "raw paths not in the schema's shape (" + result.Message + "); read as lists");
    }
  }

  const std::size_t n = nodes->size();
  if (n == 0) return;
  const RoadNodeSource* road = FindRoadGenerator ? FindRoadGenerator() : RoadGenerator;
  if (FindRoadGenerator) RoadGenerator = road;
  NodeIndex roadNodes, additionalNodes;
  if (road != nullptr) roadNodes.AddAll(road->NodeList());
  additionalNodes.AddAll(AdditionalNodes);

  if (n > data.PathNameData.size())
    Report(problems, Tail("WaypointsData.RawPathesData", data.PathNameData.size(), n),
           "no name in PathNameData; skipped");
  if (n > locations->size())
    Report(problems, Tail("WaypointsData.RawPathesData", locations->size(), n),
           "no positions in RawPathesLocData; skipped");
  for (std::size_t p = 0; p < std::min({n, data.PathNameData.size(), locations->size()}); ++p) {
    RawPath raw;
    raw.Name = data.PathNameData[p];
    raw.DisableRally = p < data.DisableRallyStatus.size() && data.DisableRallyStatus[p];
    const std::vector<TD::NodeData>& entries = (*nodes)[p];
    const std::vector<TD::FVector3>& positions = (*locations)[p];
    if (entries.size() > positions.size())
      Report(problems, Tail(At("WaypointsData.RawPathesData", p), positions.size(), entries.size()),
             "no position in RawPathesLocData" + At("", p) + "; skipped");
    for (std::size_t q = 0; q < std::min(entries.size(), positions.size()); ++q) {
      const TD::NodeData& entry = entries[q];
      const Vector3 location = positions[q].ToVector3();
      // The road's nodes take precedence over additional ones. A match is used as it stands: its
      // own ArcRadius and IsCurveCenter apply, not the entry's.
      NodePtr node = roadNodes.Find(location, entry.Radius);
      if (!node) node = additionalNodes.Find(location, entry.Radius);
      if (!node) {
        node = std::make_shared<Node>();
        node->ArcRadius = entry.ArcRadius;
        node->Radius = entry.Radius;
        node->IsCurveCenter = entry.IsCurveCenter;
        node->PtPos = location;
        AdditionalNodes.push_back(node);
        // Indexed at once, so a later entry with the same place and radius, in this path or
        // another, shares the node instead of adding a second.
        additionalNodes.Add(node);
      }
      raw.Nodes.push_back(std::move(node));
    }
    RawPaths.push_back(std::move(raw));
  }
}

std::vector<DebugLine> WayPointGenerator::BakedPathLines() const {
  using Platform::Host::Color;
  constexpr Color white{1.0f, 1.0f, 1.0f, 1.0f}, cyan{0.0f, 1.0f, 1.0f, 1.0f};
  std::vector<DebugLine> lines;
  if (!ShowBakedPath) return lines;
  const Vector3 up{0.0f, BakedPathHeight, 0.0f};
  for (const Path& path : Paths) {
    const std::size_t count = std::min(path.LeftPts.size(), path.RightPts.size());
    if (count == 0 || path.Locations.empty()) continue;
    // The centre line starts at the first sample and then follows midpoints of the edge pairs,
    // since Locations may hold more points than the merged edges. Each step adds five lines, so 4
    // pairs give 15.
    Vector3 previous = path.Locations[0];
    for (std::size_t i = 1; i < count; ++i) {
      const Vector3 middle = (path.LeftPts[i] + path.RightPts[i]) * 0.5f;
      lines.push_back({previous + up, middle + up, white});
      lines.push_back({middle + up, path.LeftPts[i] + up, white});
      lines.push_back({middle + up, path.RightPts[i] + up, white});
      lines.push_back({path.RightPts[i - 1] + up, path.RightPts[i] + up, cyan});
      lines.push_back({path.LeftPts[i - 1] + up, path.LeftPts[i] + up, cyan});
      previous = middle;
    }
  }
  return lines;
}

// ---- The road section's nodes ----

RoadDataNodes::RoadDataNodes(const TD::RoadDataContainer* roadData, const WayPointGenerator::ProblemSink& problems) {
  if (roadData == nullptr) return;
  const std::size_t count = roadData->NodesData.size();
  if (count > roadData->PtList.size())
    Report(problems, Tail("RoadData.NodesData", roadData->PtList.size(), count), "no position in PtList; skipped");
  for (std::size_t j = 0; j < std::min(count, roadData->PtList.size()); ++j) {
    const TD::NodeData& entry = roadData->NodesData[j];
    auto node = std::make_shared<Node>();
    // Positions can be missing only at the tail, so j is also the node's index in NodesData.
    node->PtIndex = static_cast<std::int32_t>(j);
    node->PtPos = roadData->PtList[j].ToVector3();
    node->Radius = entry.Radius;
    node->ArcRadius = entry.ArcRadius;
    node->IsCurveCenter = entry.IsCurveCenter;
    node->TexBlend = entry.TexBlend;
    node->EList = entry.EIndexList;
    m_nodes.push_back(std::move(node));
  }
}

}  // namespace VORN::RoadSystem
