#pragma once
// The adaptive triangle mesh of one water body, built over its baked vertex grid.
//
// The grid has 8 x 8 cells per tile. Every cell is a leaf; `maxTreeDepth` merges group 2 x 2
// nodes into one, so with depth 3 a top node covers one tile. Open water is drawn with one quad
// per top node; a node whose cells touch or cross the shoreline (depths of both signs, or a depth
// of exactly 0) divides into a fan around its centre plus its dividing children. A node beside a
// finer neighbour divides too and puts a vertex in the middle of the side they share, so that the
// mesh has no cracks. Triangles whose three vertices all lie less than 0.01 below the water level
// are dry and dropped.
//
// Grid orientation: the first index runs along x (left to right), the second along z (bottom to
// top). Presentation only; nothing here reaches the simulation.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/HostMath.h"
#include "platform/host/Mesh.h"

namespace VORN::WaterMesh {

using Platform::Vector2;
using Platform::Vector3;

struct Vertex {
  Vector3 position;
  Vector2 uv;
  float depth = 0.0f;  // ground height under the vertex minus the water level; negative under water
  std::int32_t id = -1;  // index in the output mesh; -1 until taken
  bool isValid = false;  // belongs to the basin
  bool isUsed = false;   // referenced by a kept triangle
};

// The vertex grid of one body: vertex [x, z] of a grid of width x height vertices.
class VertexGrid {
 public:
  VertexGrid() = default;
  VertexGrid(std::int32_t width, std::int32_t height);

  std::int32_t Width() const noexcept { return m_width; }
  std::int32_t Height() const noexcept { return m_height; }
  bool Empty() const noexcept { return m_vertices.empty(); }
  Vertex& At(std::int32_t x, std::int32_t z) { return m_vertices[Index(x, z)]; }
  const Vertex& At(std::int32_t x, std::int32_t z) const { return m_vertices[Index(x, z)]; }

 private:
  std::size_t Index(std::int32_t x, std::int32_t z) const {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(m_height) + static_cast<std::size_t>(z);
  }
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::vector<Vertex> m_vertices;
};

// Shade and opacity of a vertex by its depth: red, green and blue (2 - depth) * 0.25; alpha 0
// above -0.1, 0.3 down to -0.3, 1 below.
Platform::Host::Color CalculateColor(float depth);

class QuadTreeMeshNode {
 public:
  // A node of four grid vertices and no children (a leaf uses this form).
  QuadTreeMeshNode(Vertex* ltCorner, Vertex* lbCorner, Vertex* rtCorner, Vertex* rbCorner);
  // A node over four child nodes (left-top, left-bottom, right-top, right-bottom): valid when any
  // child is, dividing when any child divides; the children's outer corners are its corners and
  // the left-top child's right-bottom corner its centre.
  QuadTreeMeshNode(std::unique_ptr<QuadTreeMeshNode> ltChild, std::unique_ptr<QuadTreeMeshNode> lbChild,
                   std::unique_ptr<QuadTreeMeshNode> rtChild, std::unique_ptr<QuadTreeMeshNode> rbChild);
  virtual ~QuadTreeMeshNode() = default;
  QuadTreeMeshNode(const QuadTreeMeshNode&) = delete;
  QuadTreeMeshNode& operator=(const QuadTreeMeshNode&) = delete;

  bool IsValid() const noexcept { return _isValid; }
  bool IsDivide() const noexcept { return _isDivide; }
  bool IsLeftEdge() const noexcept { return _isLeftEdge; }
  bool IsRightEdge() const noexcept { return _isRightEdge; }
  bool IsTopEdge() const noexcept { return _isTopEdge; }
  bool IsBottomEdge() const noexcept { return _isBottomEdge; }

  // Marks each side that borders a dividing child, its own or a neighbour's (null: none on that
  // side); any marked side makes the node divide. Reads only the children's divide flags.
  void SetEdgeWithNeighbor(const QuadTreeMeshNode* left, const QuadTreeMeshNode* right, const QuadTreeMeshNode* top,
                           const QuadTreeMeshNode* bottom);

  // Appends this node's triangles, three vertices each.
  virtual void UpdateMesh(std::vector<Vertex*>& rawTriangle);
  // The two triangles (right-bottom, left-top, right-top) and (left-top, right-bottom, left-bottom).
  void AddQuad(std::vector<Vertex*>& rawTriangle) const;

  Vertex* LtCorner() const noexcept { return _ltCorner; }
  Vertex* LbCorner() const noexcept { return _lbCorner; }
  Vertex* RtCorner() const noexcept { return _rtCorner; }
  Vertex* RbCorner() const noexcept { return _rbCorner; }
  Vertex* Center() const noexcept { return _center; }
  const QuadTreeMeshNode* LtChild() const noexcept { return _ltChild.get(); }
  const QuadTreeMeshNode* LbChild() const noexcept { return _lbChild.get(); }
  const QuadTreeMeshNode* RtChild() const noexcept { return _rtChild.get(); }
  const QuadTreeMeshNode* RbChild() const noexcept { return _rbChild.get(); }

 protected:
  bool _isValid = false;
  bool _isDivide = false;
  bool _isLeftEdge = false;
  bool _isRightEdge = false;
  bool _isTopEdge = false;
  bool _isBottomEdge = false;
  std::unique_ptr<QuadTreeMeshNode> _ltChild, _lbChild, _rtChild, _rbChild;
  Vertex* _ltCorner = nullptr;
  Vertex* _lbCorner = nullptr;
  Vertex* _rtCorner = nullptr;
  Vertex* _rbCorner = nullptr;
  Vertex* _center = nullptr;

 private:
  // The fan of a dividing node: one triangle per unmarked side, one per half of a marked side
  // whose child does not divide.
  void AddFan(std::vector<Vertex*>& rawTriangle) const;
};

// One grid cell: valid when its four corners belong to the basin; a valid cell divides when the
// largest and smallest of its corner depths have a product of at most 0.
class QuadTreeMeshNodeLeaf final : public QuadTreeMeshNode {
 public:
  QuadTreeMeshNodeLeaf(Vertex* ltCorner, Vertex* lbCorner, Vertex* rtCorner, Vertex* rbCorner);
  void UpdateMesh(std::vector<Vertex*>& rawTriangle) override;
};

class QuadTreeMesh {
 public:
  // `vts` must outlive the quadtree; its vertices' `id` and `isUsed` are written by GenerateMesh.
  QuadTreeMesh(VertexGrid& vts, std::int32_t maxTreeDepth);

  // The mesh of the grid: positions, upward normals, uv, colours by depth and the kept
  // triangles. A grid of fewer than 2 x 2 vertices gives an empty mesh.
  Platform::Host::MeshData GenerateMesh();
  // The engine mesh of raw triangles over the grid (dry ones dropped).
  Platform::Host::MeshData ProcessRawTriangles(const std::vector<Vertex*>& rawTriangles);

  std::int32_t maxwidth = 0;
  std::int32_t maxheight = 0;
  std::int32_t maxTreeDepth = 0;
  std::vector<Vertex*> rawTriangleData;  // three entries per triangle, before dry ones are dropped

 private:
  VertexGrid* m_vts;
};

}  // namespace VORN::WaterMesh
