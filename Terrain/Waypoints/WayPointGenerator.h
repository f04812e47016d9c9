#pragma once
// The waypoint builder of the level-editing tools: raw paths (ordered lists of road nodes and
// free-standing nodes, each with a name) sampled into lanes, a left and a right limit per sample,
// and turned into the routes of the level's waypoint data. The game itself takes its routes from
// the waypoint file; nothing here runs in a tick.
//
// A path is sampled as a chain of quadratic pieces: every node is the middle control point of the
// rounded corner at that node, the chain holds on-curve points where the corners end, and before
// the first node and after the last it is extended straight by the node's `ArcRadius`. Straight
// pieces give no samples of their own. Single precision, with the vector rules of
// Terrain/Roads/RoadGeometry.h.
//
// Nodes are shared objects: a raw path holds the road builder's own nodes where it runs along a
// road, so moving a road node moves every path through it. Nodes that belong to no road are the
// builder's `AdditionalNodes`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Terrain/Roads/RoadGeometry.h"
#include "Terrain/TileMap/TerrainData.h"

namespace VORN::RoadSystem {

using NodePtr = std::shared_ptr<Node>;

// Where a raw path's road nodes come from: the road builder's node list. The road builder
// implements it; tests use a plain list.
class RoadNodeSource {
 public:
  virtual ~RoadNodeSource() = default;
  virtual const std::vector<NodePtr>& NodeList() const = 0;
};

struct RawPath {
  std::string Name = "newRoute";
  bool DisableRally = false;
  std::vector<NodePtr> Nodes;  // never null
};

// One sampled path. `Widths`, `Locations` and `Tangent` keep the count before merging; the side
// points are merged (`PtCount` pairs).
struct Path {
  std::string Name;
  bool DisableRally = false;
  std::int32_t PtCount = 0;
  std::vector<float> Widths;
  std::vector<Vector3> Locations;
  std::vector<Vector3> Tangent;
  std::vector<Vector3> LeftPts;
  std::vector<Vector3> RightPts;
};

struct PointPair {
  ZQ::TerrainData::FVector3 LeftPoint;
  ZQ::TerrainData::FVector3 RightPoint;
  friend bool operator==(const PointPair&, const PointPair&) = default;
};

struct Route {
  std::vector<PointPair> PointPairs;
  bool DisableRally = false;
};

// Route name to route, in the order the routes were added; names are unique.
struct WayPointsData {
  std::vector<std::pair<std::string, Route>> RoutesData;

  const Route* Find(std::string_view name) const;
};

// Declared beside the routes; no operation uses it.
struct Waypoints {
  bool DisableRally = false;
  std::vector<std::vector<std::vector<float>>> Route;
};

// The control points of a path: parallel lists of points, tangents, widths and weights.
struct ControlPoints {
  std::vector<Vector3> Points;
  std::vector<Vector3> Tangents;
  std::vector<float> Widths;
  std::vector<float> Weights;
};

// A line of the builder's debug drawing.
struct DebugLine {
  Vector3 From;
  Vector3 To;
  Platform::Host::Color Color;
};

class WayPointGenerator {
 public:
  // (where, what): a piece of raw-path data that cannot be used and was skipped.
  using ProblemSink = std::function<void(const std::string& where, const std::string& message)>;

  // The most samples one corner gives; a finer sampling distance samples it this often.
  static constexpr std::int32_t MaxSamplesPerCorner = 1 << 16;
  // The most samples of one sampling, over all its paths; more fail it (std::length_error).
  static constexpr std::size_t MaxSamples = std::size_t{1} << 20;

  std::vector<RawPath> RawPaths;
  std::vector<NodePtr> NodesFromRoad;
  std::vector<NodePtr> AdditionalNodes;
  const RoadNodeSource* RoadGenerator = nullptr;
  std::vector<Path> Paths;
  float SampleDistance = 0.0f;    // editor setting; the sampling takes its distance as an argument
  float RoadResizeScale = 0.9f;   // lane half-width as a fraction of the road half-width
  bool ShowBakedPath = false;
  float BakedPathHeight = 0.0f;

  // The first active road builder of the scene, looked up when raw paths are imported; unset,
  // `RoadGenerator` is used as it stands.
  std::function<const RoadNodeSource*()> FindRoadGenerator;

  // Empties the raw paths, the additional nodes and the sampled paths; with a road builder, also
  // stores it.
  void Init();
  void Init(const RoadNodeSource* roadGenerator);
  void ReloadRoadGenerator(const RoadNodeSource* roadGenerator) { RoadGenerator = roadGenerator; }
  // `NodesFromRoad` becomes the road builder's node list, when one is set.
  void GetNodesFromRoad();

  // ---- Editing ----
  RawPath& AddPath();
  // A node at (x, 0, z) whose `ArcRadius` is `radius`; its `Radius` is 1.
  void AddAdditionalNode(Vector2 position, float radius);
  // Invalid ids are ignored.
  void RemoveAdditionalNode(std::int32_t id);
  void MoveAdditionalNode(std::int32_t id, Vector2 pos);
  void SetCurrentAdditionalNodeRadius() {}
  void SetCurrentAdditionalNodeCurvature() {}

  // ---- Sampling ----
  // Rebuilds `Paths`, one per raw path. `dist` must be a positive finite distance
  // (std::invalid_argument otherwise) and the paths may sample to at most `MaxSamples` points
  // (std::length_error otherwise); on a failure `Paths` is unchanged.
  void SamplePaths(float dist);
  Path SamplePath(const std::vector<NodePtr>& nodeList, float dist) const;

  // The steps of the sampling.
  static ControlPoints PrepareCtrlPts(const std::vector<NodePtr>& sourceNodes);
  // The points between two nodes, and the weights with one more entry: the end node's.
  static void GetControlPts(const Node& startNode, const Node& endNode, Vector3 prePos, Vector3 postPos,
                            std::vector<Vector3>& ctrlPts, std::vector<Vector3>& ctrlTangents,
                            std::vector<float>& widths, std::vector<float>& weights);
  static Vector3 GetNodeTangent(Vector3 pre, Vector3 current, Vector3 post);
  // Appends the samples of one quadratic piece; `pts` must already hold a point. A piece that is
  // straight, or a `deltaL` that is not positive and finite, appends nothing.
  static void GetSegmentPts(Vector3 p0, Vector3 p1, Vector3 p2, float w0, float w2, float deltaL, float weight,
                            std::vector<Vector3>& pts, std::vector<Vector3>& tangents, std::vector<float>& widths);
  static void MergeInvalidPts(const std::vector<Vector3>& centerPts, std::vector<Vector3>& originalPts);
  static void MergeClosePts(std::vector<Vector3>& leftPts, std::vector<Vector3>& rightPts, float epsilon);

  // ---- Output ----
  // The routes of `Paths`, every component rounded to two decimals (halves to even). Two paths of
  // the same name throw std::invalid_argument naming it.
  WayPointsData ConvertToOutputData() const;
  // The raw paths and additional nodes as terrain-text records.
  ZQ::TerrainData::WayPointDataContainer WrapData() const;
  // Rebuilds the raw paths from the terrain text's waypoint section; `terrainJsonString` is the
  // whole text, read again when the paths came in the schema's shape. Entries without a name, a
  // position or a position list are reported to `problems` with where they sit and skipped; a
  // missing rally flag is false.
  void UnwrapAndApplyData(const ZQ::TerrainData::WayPointDataContainer* wayPointData,
                          std::string_view terrainJsonString, const ProblemSink& problems = {});

  // The debug drawing of the sampled paths (empty unless `ShowBakedPath`): white from the previous
  // lane middle to this one and on to both sides, cyan along both sides; raised by
  // `BakedPathHeight`.
  std::vector<DebugLine> BakedPathLines() const;

 private:
  // `used`: the samples taken so far, against `MaxSamples`.
  Path SamplePath(const std::vector<NodePtr>& nodeList, float dist, std::size_t& used) const;
};

// The road builder's nodes as it creates them from the terrain text's road section: node j at
// `PtList`[j] with the entry's values. Entries without a position are reported and skipped.
class RoadDataNodes final : public RoadNodeSource {
 public:
  explicit RoadDataNodes(const ZQ::TerrainData::RoadDataContainer* roadData,
                         const WayPointGenerator::ProblemSink& problems = {});
  const std::vector<NodePtr>& NodeList() const override { return m_nodes; }

 private:
  std::vector<NodePtr> m_nodes;
};

}  // namespace VORN::RoadSystem
