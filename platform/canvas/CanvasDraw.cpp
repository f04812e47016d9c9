/*
 * Collects triangles in one growing vertex array and describes ranges of it with batches. Only the
 * last batch can be extended, because its vertices must stay contiguous and the draw order must
 * hold. AddQuad goes through Add, while stencil changes get batches that ordinary triangles never
 * join.
 */
#include "platform/canvas/CanvasDraw.h"

namespace VORN::Platform::Canvas {

void UiDrawList::Add(Host::TextureId texture, UiMaterial material, std::span<const UiVertex> vertices,
                     const SdfStyle& sdf, const UiClip& clip) {
  // Rounds down to whole triangles: 8 vertices give 8 - 8 % 3 = 6, and 2 give 0, which adds
  // nothing.
  const std::size_t count = vertices.size() - vertices.size() % 3;
  if (count == 0) return;
  // For other materials the style is neither compared nor stored, so a differing `sdf` does not
  // split their batches.
  const bool styled = material == UiMaterial::SdfText;
  if (!m_batches.empty()) {
    UiBatch& last = m_batches.back();
    if (last.Stencil == UiStencil::None && last.Texture == texture && last.Material == material && last.Clip == clip &&
        (!styled || last.Sdf == sdf)) {
      m_vertices.insert(m_vertices.end(), vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(count));
      last.VertexCount += static_cast<std::uint32_t>(count);
      return;
    }
  }
  UiBatch batch;
  batch.Texture = texture;
  batch.Material = material;
  if (styled) batch.Sdf = sdf;
  batch.Clip = clip;
  // Must be read before the insert below: the old size is the index of this batch's first vertex.
  batch.FirstVertex = static_cast<std::uint32_t>(m_vertices.size());
  batch.VertexCount = static_cast<std::uint32_t>(count);
  m_vertices.insert(m_vertices.end(), vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(count));
  m_batches.push_back(batch);
}

void UiDrawList::AddStencil(UiStencil op, std::span<const UiVertex> vertices, const UiClip& clip) {
  const std::size_t count = vertices.size() - vertices.size() % 3;
  if (count == 0 || op == UiStencil::None) return;
  if (!m_batches.empty() && m_batches.back().Stencil == op && m_batches.back().Clip == clip) {
    m_batches.back().VertexCount += static_cast<std::uint32_t>(count);
  } else {
    UiBatch batch;
    batch.Clip = clip;
    batch.Stencil = op;
    batch.FirstVertex = static_cast<std::uint32_t>(m_vertices.size());
    batch.VertexCount = static_cast<std::uint32_t>(count);
    m_batches.push_back(batch);
  }
  // Shared by both branches and placed after them, since a new batch takes its FirstVertex from
  // the size before this insert.
  m_vertices.insert(m_vertices.end(), vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(count));
}

void UiDrawList::AddQuad(Host::TextureId texture, UiMaterial material, float x, float y, float width, float height,
                         float u0, float v0, float u1, float v1, Host::Color tint, const SdfStyle& sdf,
                         const UiClip& clip) {
  const UiVertex bl{x, y, u0, v0, tint};
  const UiVertex br{x + width, y, u1, v0, tint};
  const UiVertex tr{x + width, y + height, u1, v1, tint};
  const UiVertex tl{x, y + height, u0, v1, tint};
  // Both triangles share the bl-tr diagonal and wind the same way.
  const UiVertex quad[6] = {bl, br, tr, bl, tr, tl};
  Add(texture, material, quad, sdf, clip);
}

}  // namespace VORN::Platform::Canvas
