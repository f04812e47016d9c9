#pragma once
// Meshes of model draws: vertex attributes (positions, normals, two texture coordinate sets,
// RGBA colours) and one sub-mesh of triangles with 32-bit indices.
//
// MeshData is the CPU copy. A renderer takes a copy it has checked (CreateMesh) and hands back
// an id; Mesh wraps the usual life of one: fill the data, upload it, and optionally drop the CPU
// copy so that only the renderer's copy remains (the mesh can then no longer be read or
// changed). The bounds are kept after the drop.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/HostMath.h"

namespace VORN::Platform::Host {

class Renderer;

using MeshId = std::uint32_t;  // 0: no mesh

struct MeshData {
  std::vector<Vector3> Positions;
  std::vector<Vector3> Normals;        // empty, or one per position
  std::vector<Vector2> Uv0;            // empty, or one per position
  std::vector<Vector2> Uv1;            // empty, or one per position
  std::vector<Color> Colors;           // empty, or one per position
  std::vector<std::uint32_t> Indices;  // triangles of sub-mesh 0: three indices each
};

// An axis-aligned box: its centre and half its size on each axis.
struct Bounds {
  Vector3 Center;
  Vector3 Extents;
};

// Why `data` cannot be drawn, or empty when it can: an attribute whose count differs from the
// positions', an index count that is not a multiple of 3, an index past the last vertex. A mesh
// without vertices or triangles is valid and draws nothing.
std::string CheckMeshData(const MeshData& data);
// The box around the points (all zeros for none).
Bounds ComputeBounds(const std::vector<Vector3>& positions);

// One mesh of one renderer, which must outlive it. Not copyable; destroying it destroys the
// renderer's copy.
class Mesh {
 public:
  explicit Mesh(Renderer& renderer) : m_renderer(&renderer) {}
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // The CPU copy, to fill or read; empty once dropped.
  MeshData& Data() noexcept { return m_data; }
  const MeshData& Data() const noexcept { return m_data; }
  bool IsReadable() const noexcept { return m_readable; }

  // Uploads the CPU copy, replacing an earlier upload. With `dropCpuCopy` the copy is freed
  // and the mesh is no longer readable. Returns false, leaving the mesh as it was, when the mesh
  // was dropped before or the data is refused (CheckMeshData; `Error` says why).
  bool Upload(bool dropCpuCopy);

  MeshId Id() const noexcept { return m_id; }
  // 1 once uploaded (only sub-mesh 0 exists), else 0.
  int SubMeshCount() const noexcept { return m_id != 0 ? 1 : 0; }
  // The box of the uploaded vertices.
  const Bounds& GetBounds() const noexcept { return m_bounds; }
  const std::string& Error() const noexcept { return m_error; }

 private:
  Renderer* m_renderer;
  MeshData m_data;
  MeshId m_id = 0;
  Bounds m_bounds;
  std::string m_error;
  bool m_readable = true;
};

}  // namespace VORN::Platform::Host
