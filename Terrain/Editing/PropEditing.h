#pragma once
// The prop-editing operations of the level maker: placing props with a brush, replacing,
// selecting and removing them, moving groups of them, the footprint quadtree, and cutting prop
// meshes into ground contours; and reading and writing the terrain text's prop records.
//
// Ownership: the editor owns its props (`Props`, shared so that quadtree elements and
// selections can name them) and the quadtree `m_qtRoot`; an element handed out by a selection
// names its prop for as long as the caller keeps it, and reads as "in no tree" (Parent null)
// once the prop has been removed or the tree rebuilt. There is no scene here: a prop's placed
// copy is its record values. `Props` keeps placement order, which is the order written back.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Terrain/Editing/BrushSetting.h"
#include "Terrain/Editing/PropItem.h"
#include "Terrain/Geometry/AABB.h"
#include "Terrain/Geometry/QuadTree.h"
#include "Terrain/TileMap/TerrainData.h"
#include "platform/host/HostMath.h"

namespace VORN::TerrainEditor {

using PropTree = GraphicUtils::QuadTree<std::shared_ptr<PropItem>>;
using PropNode = PropTree::ElementPtr;

// A mesh for section contours: its vertices and one triangle list per sub-mesh.
struct SectionMesh {
  std::vector<Platform::Vector3> Vertices;
  std::vector<std::vector<std::uint32_t>> SubMeshes;
};

class PropEditing {
 public:
  // The quadtree's box and limits whenever the editor makes one.
  static constexpr float TreeSize = 64.0f;
  static constexpr int TreeBucket = 10;
  static constexpr int TreeDepth = 5;
  // The most props the editor places: Place refuses more (a level has a few thousand).
  static constexpr std::size_t MaxProps = 20000;

  using ProblemSink = std::function<void(const std::string& where, const std::string& message)>;

  std::vector<std::string> Prefabs;              // template addresses by template index
  std::vector<std::shared_ptr<PropItem>> Props;  // placement order
  std::vector<Category> Categories;
  std::unique_ptr<PropTree> m_qtRoot;

  // ---- The terrain text ----
  // Takes the props of the section (absent: none), rebuilding the quadtree. Every per-prop list
  // is checked against PrefabIds: a prop without its matrix is reported and dropped; a missing box
  // size, layer or tag is reported and taken as zero or empty.
  void ImportData(const ZQ::TerrainData::PropsDataContainer* data, const ProblemSink& problems);
  // The section as records: the templates, then per prop its template index, matrix, box size,
  // layer and tag in placement order; ContoursLocation and the layer settings as imported.
  ZQ::TerrainData::PropsDataContainer WrapData() const;

  // ---- Placing ----
  // Places a copy of `prop`'s template at `offset` (with a brush: the brush's local-to-world
  // matrix times `offset`); its position is the matrix's column 3, its rotation looks along
  // column 2 with column 1 up, its scale the matrix's. The template is appended to Prefabs when
  // missing. The category, layer and tag come from `prop`; `targetLayer` is not used. Returns the
  // new prop, or null for a prop without a template or when MaxProps are placed.
  std::shared_ptr<PropItem> Place(const PropItem& prop, const BrushSetting* brush, Platform::Vector2 boxSize,
                                  std::int32_t targetLayer, const Platform::Host::Matrix4& offset);
  // Gives `sourceItem` the template, category and template index of `newItem`, keeping its place.
  void ReplacePropItem(PropItem& sourceItem, const PropItem& newItem);
  // Copies the category of the last category item with the same template.
  void FindPropItemCategory(PropItem& propItem) const;
  // The item after `item` in its category (wrapping), or `item` when it has no template, no
  // category, or its category has no items.
  PropItem GetNextPropInCategory(const PropItem& item) const;

  // ---- Selection ----
  // The elements whose footprint centre lies in the brush's square (centre (x, z), half side
  // Radius), replacing `selection`.
  void CheckAabbSelection(const BrushSetting& brush, std::vector<PropNode>& selection);
  std::vector<PropNode> GetAabbselection(const GraphicUtils::AABB& aabb);
  // The first element whose footprint holds (x, z) of `pos`; null when none.
  PropNode GetSelectionOnPoint(Platform::Vector3 pos);

  // ---- Removal ----
  // Takes the element out of the quadtree and its prop out of Props; nothing for null or an
  // element no longer in the tree.
  void RemoveItem(const PropNode& node);
  void RemoveSelections(const BrushSetting& brush, std::vector<PropNode>& selection);
  void RemoveAllSelections(BrushSetting& brush);

  // ---- The quadtree ----
  bool CheckQuadTree(const GraphicUtils::AABB& span);
  // A new tree over (0, 0) to (64, 64) holding one element per prop, its footprint around the
  // point the prop's matrix gives for the origin.
  void ReGenerateQt();
  // After a prop's position, rotation or scale changed: its matrix follows, its footprint scales
  // with its x scale, the element moves and (with `rebuild`) the tree is rebuilt.
  void UpdateProp(const PropNode& node, bool rebuild = true);
  // Rebuilds the tree from its elements' spans (after UpdateProp calls without a rebuild).
  void ReconstructTree();
  // The element of `prop` in the tree; null when none.
  PropNode FindNode(const PropItem* prop) const;

  // ---- Sections ----
  // The convex outlines, one per sub-mesh, of the part of `mesh` (carried by `obj2World`) between
  // the two heights; empty hulls are left out. Triangle indices past the vertices are skipped.
  static std::vector<std::vector<Platform::Vector2>> MeshSectionContour(const SectionMesh& mesh, float heightBottom,
                                                                        float heightTop,
                                                                        const Platform::Host::Matrix4& obj2World);
  // The (x, z) points where the edges (vertex index pairs) cross the plane at `height`; an edge
  // lying in the plane gives both its ends.
  static std::vector<Platform::Vector2> GetMeshIntersectionPts(std::span<const std::pair<std::uint32_t, std::uint32_t>> edges,
                                                               std::span<const Platform::Vector3> verts, float height);

 private:
  PropTree& Tree();
  static GraphicUtils::AABB Footprint(Platform::Vector2 center, Platform::Vector2 boxSize);
  std::int32_t PrefabIndex(const std::string& prefab);
  void AddToTree(const std::shared_ptr<PropItem>& prop, Platform::Vector2 center);

  std::vector<float> m_contoursLocation;
  std::optional<std::vector<std::pair<std::string, ZQ::TerrainData::PropLayerInfo>>> m_layerSettings;
  bool m_writeLayers = false;
  bool m_writeTags = false;
};

// ---- Transform helpers shared by the props and their collections ----
// translation x rotation x scale.
Platform::Host::Matrix4 TrsMatrix(Platform::Vector3 position, const Platform::Quaternion& rotation,
                                  Platform::Vector3 scale);
// The rotation whose forward (+z) is `forward` and whose up leans to `up`; the identity for a zero
// forward, another up axis when the two are parallel.
Platform::Quaternion LookRotation(Platform::Vector3 forward, Platform::Vector3 up);
Platform::Vector3 MatrixColumn(const Platform::Host::Matrix4& m, int column);
// Column 3, the rotation looking along column 2 with column 1 up, and the columns' lengths.
void Decompose(const Platform::Host::Matrix4& m, Platform::Vector3& position, Platform::Quaternion& rotation,
               Platform::Vector3& scale);

}  // namespace VORN::TerrainEditor
