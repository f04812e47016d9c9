#pragma once
// The road builder: a level's roads as a graph of nodes and half-edges, turned into road meshes.
// The graph's half-edges are walked into closed contours around the network (down one side of a
// road, around its end, back along the other side, turning into the nearest road at a junction);
// each contour gives one road surface mesh ("body0", "body1", ...), one first-border mesh
// ("firstborder0", ...) and, when asked for, one second-border mesh ("secondborder0", ...),
// optionally draped onto the ground. A connected network without cycles has one contour; every
// cycle adds one for its inside.
//
// Ownership: the builder owns its nodes, half-edges, meshes and mesh objects. Mesh objects are
// plain records (name, material, local position, renderer switch, mesh) under the builder's own
// scene object, which stands at the world origin; drawing them is the renderer's business. A
// rebuild (ReGenerateAllMesh) moves the earlier objects to m_toDestoryList until
// DestoryPreviousRoad; Init and UnwrapAndApplyData drop them at once. The waypoint builder reads
// NodeList by reference: it stays valid until the next Init.
//
// The editing operations (AddNode to WarpData, the regenerate cycle) serve the level editor; the
// game only loads (UnwrapAndApplyData) and asks for a chunk's roads. None of them rebuilds meshes
// by itself. Every edit keeps the graph's invariants: twin pairs, EdgeIndex equal to the list
// position, node edge lists naming exactly the outgoing half-edges, next half-edges chosen by the
// next-edge rule (Edge::FindNextEdge); removals keep the lists dense by moving the last elements
// into the freed slots and renumbering every reference.
//
// Presentation only, on the main thread; nothing here reaches the simulation. The border tiles'
// variants come from a generator of the builder's own, seeded with RandomSeed once per border
// mesh, so a load draws the same borders every time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Terrain/Roads/RoadGeometry.h"
#include "Terrain/Roads/RoadGraph.h"
#include "Terrain/Roads/RoadGround.h"
#include "Terrain/TileMap/TerrainData.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"

namespace VORN::RoadSystem {

enum class RoadMeshKind { Body, FirstBorder, SecondBorder };

// A scene object showing one road mesh, a child of the road builder's object.
struct RoadMeshObject {
  std::string name;  // "body0", "firstborder0", "secondborder0", ...
  RoadMeshKind kind = RoadMeshKind::Body;
  Vector3 localPosition;  // (0, 0.004, 0) for a surface; the border's height offset for a border
  std::shared_ptr<Platform::Host::Material> material;
  bool rendererEnabled = true;  // off while the "disable_road" debug switch is on
  std::shared_ptr<Platform::Host::MeshData> mesh;

  // The box of the drawn mesh in world coordinates.
  Platform::Host::Bounds WorldBounds() const;
};

class RoadGenerator {
 public:
  using MeshRef = std::shared_ptr<Platform::Host::MeshData>;

  // ---- Settings ----
  std::int32_t RandomSeed = 20180103;  // seed of the border tile variants
  float NodeSize = 1.0f;               // editing: default half-width
  float NodeCurvature = 0.5f;          // editing: default ArcRadius
  std::shared_ptr<Platform::Host::Material> BorderMaterial, SecondBorderMaterial, BodyMaterial;
  float BorderOuterWidth = 0.3f;   // first border: reach outside the road edge
  float BorderInnerWidth = 0.3f;   // first border: reach inside
  float BorderUvScale = 0.15f;     // first border: tiles per world unit
  // Loaded and written back, but the borders are built with centre height 0 (kept as the level
  // data has always been drawn).
  float FirstBorderCenterHeight = 0.01f;
  bool UseSecondBorder = false;
  float SecondBorderOuterWidth = 0.0f;
  float SecondBorderInnerWidth = 0.5f;
  float SecondBorderUvScale = 0.5f;
  bool DisableProjectToTerrain = false;  // keep the meshes flat
  bool DisableRoad = false;              // the "disable_road" debug switch: objects without drawing
  // The ground to drape onto (the "terrain" layer); without one every ray misses.
  GroundRaycast Ground;

  // ---- Graph ----
  std::vector<Node> NodeList;
  std::vector<Edge> EdgeList;
  std::vector<Vector3> PtList;  // node positions, parallel to NodeList
  bool IsInitiated = false;

  // ---- The contour being built and the meshes built ----
  std::vector<Vector3> m_originalContour, m_offsetContour;
  std::vector<float> m_widthList, m_arcRadList;
  std::vector<bool> m_curveCenterStatus;
  std::vector<float> m_texBlendList;
  std::vector<Vector3> m_borderVerts, m_borderNormals;  // road-edge samples of the surface last built
  std::int32_t m_subMeshCount = 0;                      // number of the contour being built
  std::vector<bool> m_isEdgeCalculated;                 // per half-edge: already walked
  std::int32_t m_calculatedEdgeCount = 0;
  bool m_isNeedRegenerate = false;
  std::vector<MeshRef> m_bodyMeshList, m_borderMeshList, m_secondBorderMeshList;
  std::vector<RoadMeshObject> m_meshContainerList;
  std::vector<RoadMeshObject> m_toDestoryList;

  // Longest walk of one contour beyond its first half-edge.
  static constexpr std::int32_t MaxContourEdges = 500;

  // ---- Loading and building ----

  // Resets the builder: an empty graph, no meshes, no mesh objects.
  void Init();
  // Builds the graph from the terrain text's road section and its meshes (draped unless
  // DisableProjectToTerrain). Data whose indices point outside its lists, or whose contours do
  // not close, is logged with where it sits; the graph is then connected afresh from the nodes
  // (ConnectNodes per edge) and no further meshes are built. Null: no roads.
  void UnwrapAndApplyData(const ZQ::TerrainData::RoadDataContainer* roadData);
  // The positions in m_meshContainerList of the mesh objects whose world bounds meet the chunk
  // box centred at `center` with size (size.x, 10, size.y), in list order.
  std::vector<std::size_t> GetRoadsFromChunkData(Vector3 center, Vector2 size) const;

  // Rebuilds every contour's meshes; true when every contour closed.
  bool ReGenerateAllMesh();
  // Drapes every mesh onto the ground.
  void ProjectAllMesh();

  // ---- The steps of the mesh building ----
  bool ReGenerateSubMesh(std::int32_t subMeshIndex, std::int32_t startEdgeIndex);
  std::vector<Vector3> GenerateContour(std::int32_t edgeStartId, bool& isSuccess);
  std::vector<Vector3> OffsetContour(const std::vector<Vector3>& originalContour, float expansion) const;
  // The corner control points of a contour: for every point, where the corner curves before
  // (pre) and after (post) it start on the centre line, and the same on the road edge (O).
  static void GetCurveCtrlPts(const std::vector<Vector3>& originalContour, const std::vector<Vector3>& offsettedContour,
                              const std::vector<float>& crvRadius, std::vector<Vector3>& prePts,
                              std::vector<Vector3>& postPts, std::vector<Vector3>& prePtsO,
                              std::vector<Vector3>& postPtsO);
  void DrawMesh(const std::vector<Vector3>& postPts, const std::vector<Vector3>& prePts,
                const std::vector<Vector3>& postPtsO, const std::vector<Vector3>& prePtsO, std::int32_t subMeshIndex);
  void DrawBoraderMesh(const std::shared_ptr<Platform::Host::Material>& mat, float outerDistance,
                       float innerDistance, float uScale, std::int32_t subMeshIndex, const std::string& borderName,
                       std::vector<MeshRef>& meshList, float centerHeight, float offsetY);
  void DropOntoGround(Platform::Host::MeshData& mesh, std::vector<std::uint8_t>& hits) const;
  void ProjectMeshToTerrain(Platform::Host::MeshData& mesh) const;
  void ProjectBorderMesh(Platform::Host::MeshData& mesh, std::int32_t subdiv, float centerOffset) const;

  // ---- Editing ----

  // A new node at (pt.x, 0, pt.y) with half-width `width`, connected to `prevId` (-1: none).
  void AddNode(std::int32_t prevId, Vector2 pt, float width);
  void MoveNode(std::int32_t id, Vector2 pt);
  void ConnectNodes(std::int32_t id1, std::int32_t id2);
  void DisConnectNodes(std::int32_t id1, std::int32_t id2);
  // Splits the segment id1-id2 at its middle with a node of their mean Radius and TexBlend.
  void InsertNode(std::int32_t id1, std::int32_t id2);
  // Removes a road end with its segment, or the middle of a chain joining its two neighbours;
  // a junction (three or more neighbours) and a lone node stay.
  void RemoveNode(std::int32_t id);
  void ChangeNodeRadius(std::int32_t index, float delta);
  void ChangeNodeArc(std::int32_t index, float delta);
  void ChangeAllNodeRadius();
  void ChangeAllNodeArc();
  void ChangeNodeCenterStatus(std::int32_t index);
  // The border settings from a record (not its FirstBorderCenterHeight); null restores the
  // defaults and leaves UseSecondBorder.
  void ResetAllBoraderParameter(const ZQ::TerrainData::RoadBorderData* borderData);
  // The road section of the terrain text for this network.
  ZQ::TerrainData::RoadDataContainer WarpData() const;
  // The editor changed a value: the next CheckAndPerformRegenerate rebuilds.
  void NotifyValueChanged() { m_isNeedRegenerate = true; }
  void CheckAndPerformRegenerate();
  void ReSetPtList();
  void DestoryPreviousRoad();

 private:
  void AppendNode(std::vector<Vector3>& contour, const Node& node);
  void ApplyNextEdgeRuleToAll();
  // ConnectNodes without the next-edge rule; true when a pair was made.
  bool ConnectPair(std::int32_t id1, std::int32_t id2);
  // The half-edge from id1 to id2 through id1's EList, or -1.
  std::int32_t FindEdge(std::int32_t id1, std::int32_t id2) const;
  bool IsNode(std::int32_t id) const { return id >= 0 && static_cast<std::size_t>(id) < NodeList.size(); }
  bool IsEdge(std::int32_t id) const { return id >= 0 && static_cast<std::size_t>(id) < EdgeList.size(); }
  // Removes the half-edges in `slots` from EdgeList and from their start nodes' ELists; the last
  // half-edges kept move into the freed slots below the new end, the first slot listed taking the
  // last of them, and every reference to a moved half-edge is renumbered.
  void RemoveEdges(const std::vector<std::int32_t>& slots);
  // Removes a node no half-edge names any more; the last node moves into its slot.
  void RemoveUnlinkedNode(std::int32_t id);
  void ReleaseMeshes();
};

}  // namespace VORN::RoadSystem
