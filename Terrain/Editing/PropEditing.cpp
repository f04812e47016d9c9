/*
 * Keeps a list of placed props and a quadtree of their footprints in step while props are
 * imported, placed, changed and removed. Each tree element shares its prop with the list, so an
 * edit through a selected element changes the prop that WrapData later writes. A prop's matrix is
 * stored beside its position, rotation and scale; whoever changes those three must call
 * UpdateProp, which renews the matrix and footprint, and the tree must be rebuilt before it is
 * searched again. The section functions at the end are static and use none of this state.
 */
#include "Terrain/Editing/PropEditing.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Terrain/Editing/PropCollections.h"
#include "Terrain/Geometry/Hull.h"
#include "Terrain/Text/TerrainMatrix.h"

namespace VORN::TerrainEditor {

namespace TD = ZQ::TerrainData;
using Platform::Quaternion;
using Platform::Vector2;
using Platform::Vector3;
using Platform::Host::Matrix4;

// ---- Transform helpers ----
// Terrain does not link the animation libraries, which have their own copies of these.

Matrix4 TrsMatrix(Vector3 position, const Quaternion& q, Vector3 scale) {
  // Expects a unit quaternion; another length would add a scaling of its own to the rotation part.
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                         {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                         {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  const float s[3] = {scale.x, scale.y, scale.z};
  Matrix4 m;
  // Scaling whole columns applies the scale before the rotation. A quarter turn about y with
  // scale.z 4 gives column 2 as (4, 0, 0): the prop's +z axis points along world +x, four long.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m.At(row, col) = r[row][col] * s[col];
  m.At(0, 3) = position.x;
  m.At(1, 3) = position.y;
  m.At(2, 3) = position.z;
  return m;
}

Vector3 MatrixColumn(const Matrix4& m, int column) { return {m.At(0, column), m.At(1, column), m.At(2, column)}; }

Quaternion LookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = Platform::Normalized(forward);
  if (Platform::Dot(f, f) == 0.0f) return Platform::Host::Identity;
  Vector3 right = Platform::Normalized(Platform::Cross(up, f));
  // The fallback axis is chosen by f.x so that it cannot be parallel to f as well. Looking
  // straight up, f is (0, 1, 0), so the x axis is used and right becomes (0, 0, 1).
  if (Platform::Dot(right, right) == 0.0f) {
    // `up` is parallel to `forward` (or zero): lean to another axis.
    right = Platform::Normalized(Platform::Cross(std::fabs(f.x) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 0, 1}, f));
  }
  // Recomputed from the other two axes, so the three are perpendicular even when `up` was not
  // perpendicular to `forward`. It needs no normalizing, as f and right are unit length and at
  // right angles.
  const Vector3 u = Platform::Cross(f, right);
  const float r[3][3] = {{right.x, u.x, f.x}, {right.y, u.y, f.y}, {right.z, u.z, f.z}};
  return Platform::Host::RotationFromMatrix(r);
}

void Decompose(const Matrix4& m, Vector3& position, Quaternion& rotation, Vector3& scale) {
  position = MatrixColumn(m, 3);
  // LookRotation normalizes its input, so the scale held in the columns does not disturb the
  // rotation. Column 0 adds only its length below, and the scales, being lengths, are never
  // negative.
  rotation = LookRotation(MatrixColumn(m, 2), MatrixColumn(m, 1));
  scale = {Platform::Magnitude(MatrixColumn(m, 0)), Platform::Magnitude(MatrixColumn(m, 1)),
           Platform::Magnitude(MatrixColumn(m, 2))};
}

// ---- The terrain text ----

void PropEditing::ImportData(const TD::PropsDataContainer* data, const ProblemSink& problems) {
  // Everything is cleared before the null test, so an absent section leaves an empty editor and
  // not the previous level's props.
  Prefabs.clear();
  Props.clear();
  m_qtRoot.reset();
  m_contoursLocation.clear();
  m_layerSettings.reset();
  m_writeLayers = m_writeTags = false;
  if (data == nullptr) return;
  const auto report = [&problems](const std::string& where, const std::string& message) {
    if (problems) problems(where, message);
  };
  Prefabs = data->PrefabsPath;
  m_contoursLocation = data->ContoursLocation;
  m_layerSettings = data->LayerSettings;
  // Remembers that the section had these lists, so WrapData writes them back even when every entry
  // is 0 or empty.
  m_writeLayers = !data->PropLayers.empty();
  m_writeTags = !data->PropTags.empty();
  const std::size_t count = data->PrefabIds.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string where = "PropsData.PrefabIds[" + std::to_string(i) + "]";
    // Every list is read at the same index i, so dropping one prop does not shift the data of
    // those after it. With 3 ids and 2 matrices, only the prop at index 2 is lost.
    if (i >= data->MatrixData.size()) {
      report(where, "the prop has no entry in MatrixData; dropped");
      continue;
    }
    auto prop = std::make_shared<PropItem>();
    // An index outside PrefabsPath is kept and written back unchanged, but SourcePrefab is not
    // filled in from the list.
    prop->PropsId = data->PrefabIds[i];
    if (prop->PropsId >= 0 && static_cast<std::size_t>(prop->PropsId) < Prefabs.size())
      prop->SourcePrefab = Prefabs[static_cast<std::size_t>(prop->PropsId)];
    else
      report(where, "template " + std::to_string(prop->PropsId) + " is not in PrefabsPath; kept as it is");
    // The matrix is stored as read, not rebuilt from its decomposed parts, so WrapData converts
    // back the imported matrix for a prop nobody has changed.
    prop->Matrix = TD::ToMatrix4X4(data->MatrixData[i]);
    Decompose(prop->Matrix, prop->Position, prop->Rotation, prop->Scale);
    // Records the x scale that BoxSize belongs to; UpdateProp later resizes the footprint by the
    // ratio of the new scale to this one.
    prop->InstanceScaleX = prop->Scale.x;
    if (i < data->BoxesSizeData.size())
      prop->BoxSize = data->BoxesSizeData[i].ToVector2();
    else
      report(where, "the prop has no entry in BoxesSizeData; taken as 0");
    if (i < data->PropLayers.size())
      prop->Layer = data->PropLayers[i];
    else if (m_writeLayers)
      report(where, "the prop has no entry in PropLayers; taken as 0");
    if (i < data->PropTags.size())
      prop->Tag = data->PropTags[i];
    else if (m_writeTags)
      report(where, "the prop has no entry in PropTags; taken as none");
    Props.push_back(std::move(prop));
  }
  for (const auto& [list, size] : {std::pair{"MatrixData", data->MatrixData.size()},
                                   std::pair{"BoxesSizeData", data->BoxesSizeData.size()},
                                   std::pair{"PropLayers", data->PropLayers.size()},
                                   std::pair{"PropTags", data->PropTags.size()}})
    if (size > count)
      report(std::string("PropsData.") + list,
             "holds " + std::to_string(size) + " entries for " + std::to_string(count) + " props; the extra ones are dropped");
  ReGenerateQt();
}

TD::PropsDataContainer PropEditing::WrapData() const {
  TD::PropsDataContainer data;
  data.PrefabsPath = Prefabs;
  data.ContoursLocation = m_contoursLocation;
  data.LayerSettings = m_layerSettings;
  // Layers, like tags, are written for all props or for none. Skipping only the default entries
  // would break the match by index with PrefabIds.
  const bool layers = m_writeLayers || std::any_of(Props.begin(), Props.end(), [](const auto& p) { return p->Layer != 0; });
  const bool tags = m_writeTags || std::any_of(Props.begin(), Props.end(), [](const auto& p) { return !p->Tag.empty(); });
  for (const auto& prop : Props) {
    data.PrefabIds.push_back(prop->PropsId);
    data.MatrixData.push_back(TD::ToFMatrix(prop->Matrix));
    data.BoxesSizeData.emplace_back(prop->BoxSize.x, prop->BoxSize.y);
    if (layers) data.PropLayers.push_back(prop->Layer);
    if (tags) data.PropTags.push_back(prop->Tag);
  }
  return data;
}

// ---- Placing ----

std::int32_t PropEditing::PrefabIndex(const std::string& prefab) {
  // New templates go at the end, so the PropsId values already held by props keep naming the same
  // template.
  const auto found = std::find(Prefabs.begin(), Prefabs.end(), prefab);
  if (found != Prefabs.end()) return static_cast<std::int32_t>(found - Prefabs.begin());
  Prefabs.push_back(prefab);
  return static_cast<std::int32_t>(Prefabs.size() - 1);
}

GraphicUtils::AABB PropEditing::Footprint(Vector2 center, Vector2 boxSize) {
  return {{center.x - boxSize.x, center.y - boxSize.y}, {center.x + boxSize.x, center.y + boxSize.y}};
}

PropTree& PropEditing::Tree() {
  // ReGenerateQt assigns m_qtRoot before it adds any prop; AddToTree comes back through here, and
  // with a null root it would recurse without end.
  if (m_qtRoot == nullptr) ReGenerateQt();
  return *m_qtRoot;
}

void PropEditing::AddToTree(const std::shared_ptr<PropItem>& prop, Vector2 center) {
  // BoxSize is a half size, so the footprint reaches that far to each side of the centre.
  Tree().AddNode(std::make_shared<GraphicUtils::Element<std::shared_ptr<PropItem>>>(prop, Footprint(center, prop->BoxSize)));
}

std::shared_ptr<PropItem> PropEditing::Place(const PropItem& prop, const BrushSetting* brush, Vector2 boxSize,
                                             std::int32_t /*targetLayer*/, const Matrix4& offset) {
  if (prop.SourcePrefab.empty() || Props.size() >= MaxProps) return nullptr;
  // The brush matrix stands on the left, so `offset` is measured in the brush's own space and
  // turns and scales with it.
  const Matrix4 m = brush == nullptr ? offset : brush->LocalToWorld * offset;
  auto item = std::make_shared<PropItem>();
  item->SourcePrefab = prop.SourcePrefab;
  Decompose(m, item->Position, item->Rotation, item->Scale);
  item->InstanceScaleX = item->Scale.x;
  // The given size is stored unscaled and paired with the new InstanceScaleX, so it must already
  // suit the placed scale.
  item->BoxSize = boxSize;
  item->Matrix = m;
  item->PropsId = PrefabIndex(prop.SourcePrefab);
  item->SourceCategory = prop.SourceCategory;
  item->IdInCatogory = prop.IdInCatogory;
  item->Layer = prop.Layer;
  item->Tag = prop.Tag;
  // The tree comes before Props. If there is no tree yet, this call builds one from Props, and a
  // prop already listed there would end up in it twice.
  AddToTree(item, {item->Position.x, item->Position.z});
  Props.push_back(item);
  return item;
}

// The matrix and box size are left alone, so the prop's quadtree element remains valid without an
// update.
void PropEditing::ReplacePropItem(PropItem& sourceItem, const PropItem& newItem) {
  if (newItem.SourcePrefab.empty()) return;
  sourceItem.SourcePrefab = newItem.SourcePrefab;
  sourceItem.PropsId = PrefabIndex(newItem.SourcePrefab);
  sourceItem.SourceCategory = newItem.SourceCategory;
  sourceItem.IdInCatogory = newItem.IdInCatogory;
}

// A prop whose template is in no category keeps the category and id it had.
void PropEditing::FindPropItemCategory(PropItem& propItem) const {
  for (const Category& category : Categories)
    for (const PropItem& item : category.SourceItems)
      if (item.SourcePrefab == propItem.SourcePrefab) {
        propItem.SourceCategory = item.SourceCategory;
        propItem.IdInCatogory = item.IdInCatogory;
      }
}

PropItem PropEditing::GetNextPropInCategory(const PropItem& item) const {
  if (item.SourcePrefab.empty() || item.SourceCategory.empty()) return item;
  const auto category = std::find_if(Categories.begin(), Categories.end(),
                                     [&item](const Category& c) { return c.Name == item.SourceCategory; });
  if (category == Categories.end() || category->SourceItems.empty()) return item;
  // Widened to 64 bits so that adding 1 to the largest id cannot overflow. With 5 items, id 4
  // wraps to 0, and id -3 gives -2, then 3.
  const auto count = static_cast<std::int64_t>(category->SourceItems.size());
  // A negative id (from outside data) still lands on an item.
  const std::int64_t next = ((static_cast<std::int64_t>(item.IdInCatogory) + 1) % count + count) % count;
  return category->SourceItems[static_cast<std::size_t>(next)];
}

// ---- Selection ----

void PropEditing::CheckAabbSelection(const BrushSetting& brush, std::vector<PropNode>& selection) {
  selection = Tree().GetAllAABBContainsNode(Footprint({brush.Position.x, brush.Position.z}, {brush.Radius, brush.Radius}));
}

std::vector<PropNode> PropEditing::GetAabbselection(const GraphicUtils::AABB& aabb) {
  return Tree().GetAllAABBContainsNode(aabb);
}

PropNode PropEditing::GetSelectionOnPoint(Vector3 pos) { return Tree().GetNodeContains({pos.x, pos.z}); }

// ---- Removal ----

void PropEditing::RemoveItem(const PropNode& node) {
  if (node == nullptr || node->Parent == nullptr) return;
  // The prop is copied out first, so it is still known for the erase below whatever RemoveNode
  // does to the element. The erase compares pointers and keeps the order of the rest.
  const std::shared_ptr<PropItem> prop = node->Value;
  node->Parent->RemoveNode(node);
  std::erase(Props, prop);
}

void PropEditing::RemoveSelections(const BrushSetting& brush, std::vector<PropNode>& selection) {
  CheckAabbSelection(brush, selection);
  // The caller's list still holds the removed elements afterwards, so the props live on until that
  // list is dropped.
  for (const PropNode& node : selection) RemoveItem(node);
}

void PropEditing::RemoveAllSelections(BrushSetting& brush) {
  if (brush.MultiSelection == nullptr) return;
  for (const PropNode& node : brush.MultiSelection->PropNodes) RemoveItem(node);
  // Both lists are emptied together because they are matched by index.
  brush.MultiSelection->PropNodes.clear();
  brush.MultiSelection->PropsLocalMatrix.clear();
}

// ---- The quadtree ----

bool PropEditing::CheckQuadTree(const GraphicUtils::AABB& span) { return Tree().CheckAABBIntersect(span); }

void PropEditing::ReGenerateQt() {
  m_qtRoot = std::make_unique<PropTree>(GraphicUtils::AABB({0.0f, 0.0f}, {TreeSize, TreeSize}), TreeBucket, TreeDepth);
  // Makes a new element for each prop, so elements held from an earlier tree are not part of this
  // one; FindNode gives the current element of a prop.
  for (const auto& prop : Props) {
    const Vector3 origin = Platform::Host::MultiplyPoint(prop->Matrix, {0.0f, 0.0f, 0.0f});
    AddToTree(prop, {origin.x, origin.z});
  }
}

PropNode PropEditing::FindNode(const PropItem* prop) const {
  if (m_qtRoot == nullptr) return nullptr;
  std::vector<PropNode> all;
  m_qtRoot->GetAllNodesR(all);
  // Matches the prop object itself, not equal contents, and walks the whole tree, so each call
  // costs time in proportion to the number of props.
  for (const PropNode& node : all)
    if (node->Value.get() == prop) return node;
  return nullptr;
}

void PropEditing::ReconstructTree() {
  if (m_qtRoot != nullptr) m_qtRoot->Reconstruct();
}

void PropEditing::UpdateProp(const PropNode& node, bool rebuild) {
  if (node == nullptr || node->Value == nullptr) return;
  PropItem& prop = *node->Value;
  // Must be read before InstanceScaleX is overwritten below. Going from scale 2 to 3 gives a ratio
  // of 1.5, so a box of (1, 2) becomes (1.5, 3); z follows the x scale too.
  const float previousScale = prop.InstanceScaleX;
  prop.Matrix = TrsMatrix(prop.Position, prop.Rotation, prop.Scale);
  prop.InstanceScaleX = prop.Scale.x;
  // A copy scaled to 0 along x has no size to follow: its footprint stays.
  if (previousScale != 0.0f && std::isfinite(prop.Scale.x / previousScale)) {
    prop.BoxSize.x *= prop.Scale.x / previousScale;
    prop.BoxSize.y *= prop.Scale.x / previousScale;
  }
  // Only the span changes here. With `rebuild` false the caller must call ReconstructTree before
  // the next search, as UpdatePropsTransform does after its last prop.
  node->Span = Footprint({prop.Position.x, prop.Position.z}, prop.BoxSize);
  if (rebuild) ReconstructTree();
}

// ---- Sections ----

std::vector<Vector2> PropEditing::GetMeshIntersectionPts(std::span<const std::pair<std::uint32_t, std::uint32_t>> edges,
                                                         std::span<const Vector3> verts, float height) {
  std::vector<Vector2> points;
  for (const auto& [i, j] : edges) {
    if (i >= verts.size() || j >= verts.size()) continue;
    const Vector3 a = verts[i], b = verts[j];
    // Drops an edge only when both ends are strictly on one side, so an edge that just touches the
    // plane still counts. An edge of equal heights that gets past this lies in the plane, which
    // keeps the division below from being by zero.
    if ((a.y < height && b.y < height) || (a.y > height && b.y > height)) continue;
    if (a.y != b.y) {
      // For heights 0 and 4 cut at 1, t is 0.25, so an x running from 2 to 6 gives 3.
      const float t = (height - a.y) / (b.y - a.y);
      points.emplace_back(a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t);
    } else {
      points.emplace_back(a.x, a.z);
      points.emplace_back(b.x, b.z);
    }
  }
  return points;
}

std::vector<std::vector<Vector2>> PropEditing::MeshSectionContour(const SectionMesh& mesh, float heightBottom,
                                                                  float heightTop, const Matrix4& obj2World) {
  std::vector<std::vector<Vector2>> hulls;
  std::vector<Vector3> world;
  world.reserve(mesh.Vertices.size());
  // Vertices are moved to world space before cutting, because the two heights are compared with
  // world y.
  for (const Vector3& v : mesh.Vertices) {
    const Platform::Vector4 p = Platform::Host::MultiplyPoint4(obj2World, v);
    world.emplace_back(p.x, p.y, p.z);  // as a point, the projective row ignored
  }
  for (const std::vector<std::uint32_t>& triangles : mesh.SubMeshes) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    std::set<std::uint32_t> used;  // the sub-mesh's own vertices
    // Written as t + 2 < size so that a short or empty list gives no triangle; size() - 2 would
    // wrap around, being unsigned. Leftover indices at the end are ignored.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
      const std::uint32_t t0 = triangles[t], t1 = triangles[t + 1], t2 = triangles[t + 2];
      if (t0 >= world.size() || t1 >= world.size() || t2 >= world.size()) continue;
      used.insert({t0, t1, t2});
      // Pairs keep their order, so an edge that two triangles list in opposite directions is cut
      // twice. The repeated point does not alter a convex hull.
      for (const auto& pair : {std::pair{t0, t1}, std::pair{t0, t2}, std::pair{t1, t2}})
        if (seen.insert(pair).second) edges.push_back(pair);
    }
    std::vector<Vector2> points = GetMeshIntersectionPts(edges, world, heightBottom);
    const std::vector<Vector2> top = GetMeshIntersectionPts(edges, world, heightTop);
    points.insert(points.end(), top.begin(), top.end());
    // Edge crossings alone miss a part that bulges between the heights, or a mesh lying wholly
    // between them that crosses neither plane. Conversely, a column from y 0 to 10 cut at 2 and 3
    // has no vertex in range and is outlined by its crossings alone.
    for (const std::uint32_t index : used) {
      const Vector3& v = world[index];
      if (heightBottom <= v.y && v.y <= heightTop) points.emplace_back(v.x, v.z);
    }
    std::vector<Vector2> hull = GraphicUtils::Hull::ConvexHull(points);
    if (!hull.empty()) hulls.push_back(std::move(hull));
  }
  return hulls;
}

}  // namespace VORN::TerrainEditor
