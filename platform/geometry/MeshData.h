#pragma once
// A mesh as plain CPU arrays: what mesh builders produce and what geometry queries read. Vertex
// attributes are parallel lists (an attribute list is either empty or as long as `Vertices`);
// `Indices` is one triangle list, three entries per triangle, each an index into `Vertices`.
// Nothing here knows a GPU; uploading is the renderer's business.

#include <cstdint>
#include <vector>

#include "platform/types/Vector.h"

namespace VORN::Platform::Geometry {

struct MeshData {
  std::vector<Vector3> Vertices;
  std::vector<Vector2> Uv;          // first texture-coordinate channel; empty when the mesh has none
  std::vector<Vector4> Colors;      // linear RGBA per vertex; empty when the mesh has none
  std::vector<std::uint32_t> Indices;

  std::size_t TriangleCount() const noexcept { return Indices.size() / 3; }
  void Clear() noexcept {
    Vertices.clear();
    Uv.clear();
    Colors.clear();
    Indices.clear();
  }
};

}  // namespace VORN::Platform::Geometry
