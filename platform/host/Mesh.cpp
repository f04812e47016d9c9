/*
 * Checks mesh data and measures its box on the CPU, then hands the data to the renderer in
 * exchange for an id. Upload runs the check first, creates the new renderer mesh, and only then
 * gives up the old one. The destructor releases whichever id is still held.
 */
#include "platform/host/Mesh.h"

#include <algorithm>

#include "platform/host/Renderer.h"

namespace VORN::Platform::Host {

std::string CheckMeshData(const MeshData& data) {
  const std::size_t vertices = data.Positions.size();
  auto sized = [vertices](std::size_t count) { return count == 0 || count == vertices; };
  if (!sized(data.Normals.size()))
    return "normals: " + std::to_string(data.Normals.size()) + " for " + std::to_string(vertices) + " vertices";
  if (!sized(data.Uv0.size()))
    return "uv0: " + std::to_string(data.Uv0.size()) + " for " + std::to_string(vertices) + " vertices";
  if (!sized(data.Uv1.size()))
    return "uv1: " + std::to_string(data.Uv1.size()) + " for " + std::to_string(vertices) + " vertices";
  if (!sized(data.Colors.size()))
    return "colours: " + std::to_string(data.Colors.size()) + " for " + std::to_string(vertices) + " vertices";
  if (data.Indices.size() % 3 != 0)
    return "index count " + std::to_string(data.Indices.size()) + " is not a multiple of 3";
  // With no vertices, any index is refused; with 3 vertices, the value 3 is the first one refused.
  for (std::size_t i = 0; i < data.Indices.size(); ++i) {
    if (data.Indices[i] >= vertices) {
      return "index " + std::to_string(i) + " is " + std::to_string(data.Indices[i]) + ", past the last of " +
             std::to_string(vertices) + " vertices";
    }
  }
  return {};
}

Bounds ComputeBounds(const std::vector<Vector3>& positions) {
  if (positions.empty()) return {};
  // Starting from the first point rather than zero keeps the origin out of the box: x values 2 and
  // 6 give centre 4 and extent 2.
  Vector3 low = positions[0], high = positions[0];
  for (const Vector3& p : positions) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  return {(low + high) * 0.5f, (high - low) * 0.5f};
}

Mesh::~Mesh() {
  if (m_id != 0) m_renderer->DestroyMesh(m_id);
}

bool Mesh::Upload(bool dropCpuCopy) {
  if (!m_readable) {
    m_error = "the mesh's data was dropped at an earlier upload";
    return false;
  }
  m_error = CheckMeshData(m_data);
  if (!m_error.empty()) return false;
  // Created before the old mesh is destroyed, so a refusal here leaves the earlier id and bounds
  // in use.
  const MeshId id = m_renderer->CreateMesh(m_data);
  if (id == 0) {
    m_error = "the renderer refused the mesh";
    return false;
  }
  if (m_id != 0) m_renderer->DestroyMesh(m_id);
  m_id = id;
  // Has to come before the drop below, which empties the positions.
  m_bounds = ComputeBounds(m_data.Positions);
  if (dropCpuCopy) {
    m_data = MeshData{};
    m_readable = false;
  }
  return true;
}

}  // namespace VORN::Platform::Host
