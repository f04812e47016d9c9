/*
 * Turns a grid of water vertices into a triangle mesh that is coarse on open water and fine along
 * the shoreline. GenerateMesh builds one leaf per cell and merges nodes level by level; the split
 * sides of a level are marked before the next level reads its divide flags. The top nodes then
 * append vertex pointers to a raw list, from which ProcessRawTriangles drops dry triangles,
 * numbers the vertices in use and writes the indices. Nodes own their children but only point at
 * vertices, which stay in the grid and carry `id` and `isUsed` from pass to pass.
 */
#include "Terrain/Water/QuadTreeMesh.h"

#include <algorithm>
#include <utility>

namespace VORN::WaterMesh {

using Platform::Host::Color;
using Platform::Host::MeshData;

// The vertex count uses the clamped members, not the arguments, so a negative size gives an empty
// grid. This relies on m_width and m_height being declared before m_vertices, since members
// initialise in declaration order.
VertexGrid::VertexGrid(std::int32_t width, std::int32_t height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_vertices(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height)) {}

Color CalculateColor(float depth) {
  // Depth -0.2 gives shade 2.2 * 0.25 = 0.55 and alpha 0.3; depth 0 gives shade 0.5 and alpha 0,
  // so the surface fades out at the shore.
  const float shade = (2.0f - depth) * 0.25f;
  float alpha = 1.0f;
  if (depth > -0.1f)
    alpha = 0.0f;
  else if (depth > -0.3f)
    alpha = 0.3f;
  return {shade, shade, shade, alpha};
}

// ---- Nodes ----

QuadTreeMeshNode::QuadTreeMeshNode(Vertex* ltCorner, Vertex* lbCorner, Vertex* rtCorner, Vertex* rbCorner)
    : _ltCorner(ltCorner), _lbCorner(lbCorner), _rtCorner(rtCorner), _rbCorner(rbCorner) {}

// All four children must be non-null, as each is dereferenced without a test.
QuadTreeMeshNode::QuadTreeMeshNode(std::unique_ptr<QuadTreeMeshNode> ltChild, std::unique_ptr<QuadTreeMeshNode> lbChild,
                                   std::unique_ptr<QuadTreeMeshNode> rtChild, std::unique_ptr<QuadTreeMeshNode> rbChild)
    : _ltChild(std::move(ltChild)), _lbChild(std::move(lbChild)), _rtChild(std::move(rtChild)), _rbChild(std::move(rbChild)) {
  _isValid = _ltChild->IsValid() || _lbChild->IsValid() || _rtChild->IsValid() || _rbChild->IsValid();
  _isDivide = _ltChild->IsDivide() || _lbChild->IsDivide() || _rtChild->IsDivide() || _rbChild->IsDivide();
  _ltCorner = _ltChild->LtCorner();
  _lbCorner = _lbChild->LbCorner();
  _rtCorner = _rtChild->RtCorner();
  _rbCorner = _rbChild->RbCorner();
  // The four children meet in one grid vertex: with leaves for cells (0,1), (0,0), (1,1) and (1,0)
  // it is vertex [1, 1], a corner of each.
  _center = _ltChild->RbCorner();
}

namespace {
bool Divides(const QuadTreeMeshNode* node) { return node != nullptr && node->IsDivide(); }
}  // namespace

void QuadTreeMeshNode::SetEdgeWithNeighbor(const QuadTreeMeshNode* left, const QuadTreeMeshNode* right,
                                           const QuadTreeMeshNode* top, const QuadTreeMeshNode* bottom) {
  if (!_ltChild) return;  // a leaf has no sides to split
  _isLeftEdge = Divides(LtChild()) || Divides(LbChild()) ||
                (left != nullptr && (Divides(left->RbChild()) || Divides(left->RtChild())));
  _isRightEdge = Divides(RtChild()) || Divides(RbChild()) ||
                 (right != nullptr && (Divides(right->LbChild()) || Divides(right->LtChild())));
  _isTopEdge = Divides(RtChild()) || Divides(LtChild()) ||
               (top != nullptr && (Divides(top->RbChild()) || Divides(top->LbChild())));
  _isBottomEdge = Divides(RbChild()) || Divides(LbChild()) ||
                  (bottom != nullptr && (Divides(bottom->RtChild()) || Divides(bottom->LtChild())));
  // The flag is only raised here, never cleared. It must be final before a parent is built over
  // this node, because the parent's constructor reads it; a later change would leave the parent
  // drawing one quad over a split side.
  if (_isLeftEdge || _isRightEdge || _isTopEdge || _isBottomEdge) _isDivide = true;
}

// Both triangles run clockwise with x to the right and z up, the winding AddFan uses too, so all
// triangles face the same way.
void QuadTreeMeshNode::AddQuad(std::vector<Vertex*>& rawTriangle) const {
  rawTriangle.insert(rawTriangle.end(), {_rbCorner, _ltCorner, _rtCorner, _ltCorner, _rbCorner, _lbCorner});
}

// A dividing child's quadrant is left open for the child to fill. If only the left-top child
// divides and no neighbour's does, the top and left sides are marked: bottom and right give a
// whole triangle each, the right-top and left-bottom children a half side each, and these four
// cover three quarters of the node.
void QuadTreeMeshNode::AddFan(std::vector<Vertex*>& out) const {
  Vertex* c = _center;
  const QuadTreeMeshNode& lt = *_ltChild;
  const QuadTreeMeshNode& lb = *_lbChild;
  const QuadTreeMeshNode& rt = *_rtChild;
  const QuadTreeMeshNode& rb = *_rbChild;
  const auto add = [&](Vertex* a, Vertex* b) { out.insert(out.end(), {c, a, b}); };
  // Whole sides first, then the halves of split sides, in a fixed order.
  if (!_isTopEdge) add(_ltCorner, _rtCorner);
  if (!_isLeftEdge) add(_lbCorner, _ltCorner);
  if (!_isBottomEdge) add(_rbCorner, _lbCorner);
  if (!_isRightEdge) add(_rtCorner, _rbCorner);
  if (_isTopEdge && !rt.IsDivide()) add(rt.LtCorner(), _rtCorner);
  if (_isTopEdge && !lt.IsDivide()) add(_ltCorner, lt.RtCorner());
  if (_isLeftEdge && !lt.IsDivide()) add(lt.LbCorner(), _ltCorner);
  if (_isLeftEdge && !lb.IsDivide()) add(_lbCorner, lb.LtCorner());
  if (_isBottomEdge && !lb.IsDivide()) add(lb.RbCorner(), _lbCorner);
  if (_isBottomEdge && !rb.IsDivide()) add(_rbCorner, rb.LbCorner());
  if (_isRightEdge && !rb.IsDivide()) add(rb.RtCorner(), _rbCorner);
  if (_isRightEdge && !rt.IsDivide()) add(_rtCorner, rt.RbCorner());
}

void QuadTreeMeshNode::UpdateMesh(std::vector<Vertex*>& rawTriangle) {
  // One valid cell makes a node valid, so its quad may span cells outside the basin;
  // ProcessRawTriangles leaves out the triangles that reach an invalid vertex.
  if (!_isValid) return;
  // The child test keeps AddFan from dereferencing null children in a node built from corners
  // alone.
  if (!_isDivide || !_ltChild) {
    AddQuad(rawTriangle);
    return;
  }
  AddFan(rawTriangle);
  for (QuadTreeMeshNode* child : {_rtChild.get(), _ltChild.get(), _lbChild.get(), _rbChild.get()})
    if (child->IsDivide()) child->UpdateMesh(rawTriangle);
}

QuadTreeMeshNodeLeaf::QuadTreeMeshNodeLeaf(Vertex* ltCorner, Vertex* lbCorner, Vertex* rtCorner, Vertex* rbCorner)
    : QuadTreeMeshNode(ltCorner, lbCorner, rtCorner, rbCorner) {
  _isValid = ltCorner->isValid && lbCorner->isValid && rtCorner->isValid && rbCorner->isValid;
  if (_isValid) {
    const float depths[] = {ltCorner->depth, lbCorner->depth, rtCorner->depth, rbCorner->depth};
    const auto [lowest, highest] = std::minmax_element(std::begin(depths), std::end(depths));
    // Depths from -0.4 to 0.2 give -0.08 and divide; depths from -0.4 to -0.1 give 0.04 and stay
    // whole.
    _isDivide = *lowest * *highest <= 0.0f;
  }
}

// Validity is not tested: a parent calls this only for dividing, hence valid, leaves. With a tree
// depth of 0 the leaves are the top level and invalid ones add quads too, which
// ProcessRawTriangles filters by vertex.
void QuadTreeMeshNodeLeaf::UpdateMesh(std::vector<Vertex*>& rawTriangle) { AddQuad(rawTriangle); }

// ---- The tree ----

QuadTreeMesh::QuadTreeMesh(VertexGrid& vts, std::int32_t treeDepth) : maxTreeDepth(treeDepth), m_vts(&vts) {}

MeshData QuadTreeMesh::GenerateMesh() {
  rawTriangleData.clear();
  VertexGrid& grid = *m_vts;
  maxwidth = std::max(grid.Width() - 1, 0);
  maxheight = std::max(grid.Height() - 1, 0);

  // A level of a x b nodes, node [i, j] at i * b + j.
  std::int32_t a = maxwidth, b = maxheight;
  std::vector<std::unique_ptr<QuadTreeMeshNode>> level;
  level.reserve(static_cast<std::size_t>(a) * static_cast<std::size_t>(b));
  for (std::int32_t x = 0; x < a; ++x)
    for (std::int32_t z = 0; z < b; ++z)
      level.push_back(std::make_unique<QuadTreeMeshNodeLeaf>(&grid.At(x, z + 1), &grid.At(x, z), &grid.At(x + 1, z + 1),
                                                             &grid.At(x + 1, z)));

  for (std::int32_t merge = 0; merge < maxTreeDepth; ++merge) {
    // Halving rounds down, so an odd last row or column gets no node. Nine vertices make 8 cells,
    // which merge evenly to 4, 2 and 1; once a side reaches 0 the level is empty, and so is the
    // mesh.
    const std::int32_t na = a / 2, nb = b / 2;
    std::vector<std::unique_ptr<QuadTreeMeshNode>> next;
    if (na > 0 && nb > 0) {
      next.reserve(static_cast<std::size_t>(na) * static_cast<std::size_t>(nb));
      // Moves a child out of the old level, so each index may be taken only once. It needs the old
      // row length b, which is why a and b change after the merge.
      const auto take = [&](std::int32_t i, std::int32_t j) {
        return std::move(level[static_cast<std::size_t>(i) * static_cast<std::size_t>(b) + static_cast<std::size_t>(j)]);
      };
      for (std::int32_t i = 0; i < na; ++i)
        for (std::int32_t j = 0; j < nb; ++j)
          next.push_back(std::make_unique<QuadTreeMeshNode>(take(2 * i, 2 * j + 1), take(2 * i, 2 * j),
                                                            take(2 * i + 1, 2 * j + 1), take(2 * i + 1, 2 * j)));
      // The side flags read only the children's divide flags, which no call below changes.
      const auto at = [&](std::int32_t i, std::int32_t j) -> const QuadTreeMeshNode* {
        if (i < 0 || j < 0 || i >= na || j >= nb) return nullptr;
        return next[static_cast<std::size_t>(i) * static_cast<std::size_t>(nb) + static_cast<std::size_t>(j)].get();
      };
      for (std::int32_t i = 0; i < na; ++i)
        for (std::int32_t j = 0; j < nb; ++j)
          next[static_cast<std::size_t>(i) * static_cast<std::size_t>(nb) + static_cast<std::size_t>(j)]
              ->SetEdgeWithNeighbor(at(i - 1, j), at(i + 1, j), at(i, j + 1), at(i, j - 1));
    }
    level = std::move(next);
    a = na;
    b = nb;
  }

  for (const std::unique_ptr<QuadTreeMeshNode>& node : level) node->UpdateMesh(rawTriangleData);
  return ProcessRawTriangles(rawTriangleData);
}

namespace {
bool IsDry(const Vertex* v) { return v->depth + 0.01f > 0.0f; }
}  // namespace

// The pointers must lead into this object's grid, since ids are reset and given out only there.
MeshData QuadTreeMesh::ProcessRawTriangles(const std::vector<Vertex*>& rawTriangles) {
  VertexGrid& grid = *m_vts;
  const std::size_t triangleCount = rawTriangles.size() / 3;
  std::vector<bool> kept(triangleCount, false);
  for (std::int32_t x = 0; x < grid.Width(); ++x)
    for (std::int32_t z = 0; z < grid.Height(); ++z) {
      grid.At(x, z).isUsed = false;
      grid.At(x, z).id = -1;
    }
  for (std::size_t t = 0; t < triangleCount; ++t) {
    Vertex* const* v = &rawTriangles[t * 3];
    // One wet vertex keeps the whole triangle, so the mesh reaches past the waterline, where the
    // vertex alpha is 0.
    if (IsDry(v[0]) && IsDry(v[1]) && IsDry(v[2])) continue;
    kept[t] = true;
    v[0]->isUsed = v[1]->isUsed = v[2]->isUsed = true;
  }

  MeshData mesh;
  std::int32_t taken = 0;
  for (std::int32_t x = 0; x < grid.Width(); ++x)
    for (std::int32_t z = 0; z < grid.Height(); ++z) {
      Vertex& v = grid.At(x, z);
      // Ids follow grid order, not triangle order. A used vertex outside the basin keeps -1, which
      // the index pass tests for.
      if (!v.isUsed || !v.isValid) continue;
      v.id = taken++;
      mesh.Positions.push_back(v.position);
      mesh.Normals.push_back({0.0f, 1.0f, 0.0f});
      mesh.Uv0.push_back(v.uv);
      mesh.Colors.push_back(CalculateColor(v.depth));
    }
  for (std::size_t t = 0; t < triangleCount; ++t) {
    if (!kept[t]) continue;
    Vertex* const* v = &rawTriangles[t * 3];
    // A triangle reaching a vertex outside the basin has nothing to point at; it is left out
    // rather than bent onto another vertex.
    if (v[0]->id < 0 || v[1]->id < 0 || v[2]->id < 0) continue;
    for (int k = 0; k < 3; ++k) mesh.Indices.push_back(static_cast<std::uint32_t>(v[k]->id));
  }
  return mesh;
}

}  // namespace VORN::WaterMesh
