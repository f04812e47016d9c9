/*
 * Holds what renderers share: the queue of model draws, size checks, and default answers for one
 * without off-screen drawing. A draw is checked, copied into a reused slot and left there until
 * the queue is rendered, when a list of positions is sorted and the derived class draws through
 * BeginModels, DrawModel and EndModels. Slots past the draw count are stale, so emptying the queue
 * only resets that count.
 */
#include "platform/host/Renderer.h"

#include <algorithm>
#include <atomic>

namespace VORN::Platform::Host {

namespace {
// Counting from 1 leaves 0, the default serial of a LineMaterial, matching no renderer.
std::atomic<std::uint64_t> nextRendererSerial{1};

// A draw record's matrices, its storage grown geometrically (see AssignValuesGrowing).
void AssignMatricesGrowing(std::vector<Matrix4>& matrices, std::span<const Matrix4> from) {
  // With capacity 10 and 11 matrices this reserves 20, so a count that creeps up seldom
  // reallocates.
  if (matrices.capacity() < from.size()) matrices.reserve(std::max(from.size(), 2 * matrices.capacity()));
  matrices.assign(from.begin(), from.end());
}
}  // namespace

Renderer::Renderer() noexcept : m_serial(nextRendererSerial.fetch_add(1, std::memory_order_relaxed)) {}

bool Renderer::IsHalfFloatTextureSize(int width, int height, std::size_t byteCount, int maxSize) noexcept {
  if (width < 1 || height < 1 || width > maxSize || height > maxSize) return false;
  // Both sides are below 2^31, so the product of 64-bit values cannot overflow.
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 8u == byteCount;
}

std::uint32_t Renderer::UiBatchDrawnVertices(const UiBatch& batch, std::size_t vertexCount) noexcept {
  if (batch.FirstVertex >= vertexCount) return 0;
  const std::size_t count = std::min<std::size_t>(batch.VertexCount, vertexCount - batch.FirstVertex);
  // FirstVertex 3 and VertexCount 9 against 10 vertices leave min(9, 7) = 7, of which 6 form whole
  // triangles.
  return static_cast<std::uint32_t>(count - count % 3);
}

bool IsValidRenderTargetDesc(const RenderTargetDesc& desc, int maxSize) noexcept {
  return desc.Width >= 1 && desc.Height >= 1 && desc.Width <= maxSize && desc.Height <= maxSize &&
         (desc.DepthBits == 0 || desc.DepthBits == 16 || desc.DepthBits == 24);
}

TextureId Renderer::BlackTexture() {
  // A failed creation leaves 0 here, so the next call tries again.
  if (m_black == 0) {
    static constexpr std::uint8_t black[4] = {0, 0, 0, 255};
    m_black = CreateTexture(ImageView{1, 1, black}, TextureFilter::Point);
  }
  return m_black;
}

// A renderer without off-screen drawing: every target is refused.
RenderTargetId Renderer::CreateRenderTarget(const RenderTargetDesc&) { return 0; }
void Renderer::DestroyRenderTarget(RenderTargetId) {}
TextureId Renderer::RenderTargetTexture(RenderTargetId) const { return 0; }
std::optional<RenderTargetDesc> Renderer::RenderTargetDescription(RenderTargetId) const { return std::nullopt; }
bool Renderer::Blit(RenderTargetId, RenderTargetId, const Material*, int) { return false; }
bool Renderer::SetCameraTarget(RenderTargetId target) {
  m_cameraTarget = 0;
  return target == 0;
}
void Renderer::ClearCameraTarget(Color) {}
bool Renderer::RenderDepth(RenderTargetId, const Matrix4&, const Matrix4&, float, std::span<const DepthDraw>) {
  return false;
}

// A recycled slot still holds its old matrices and instance fields, so callers must set them; the
// reference lasts only until the next call, which may grow the vector.
ModelDraw& Renderer::NextDraw(MeshId mesh, const Material& material, DrawPass pass, const PropertyBlock& properties) {
  if (m_drawCount == m_draws.size()) m_draws.emplace_back();
  ModelDraw& draw = m_draws[m_drawCount++];
  draw.Mesh = mesh;
  draw.Material = material;  // assigning over an old draw reuses its storage
  draw.Pass = pass;
  draw.Properties = properties;
  draw.Layer = m_drawLayer;
  return draw;
}

bool Renderer::DrawMeshInstanced(MeshId mesh, const Material& material, DrawPass pass,
                                 std::span<const Matrix4> matrices, const PropertyBlock& properties) {
  if (matrices.empty() || matrices.size() > static_cast<std::size_t>(MaxInstancesPerDraw) || !HasMesh(mesh))
    return false;
  // The checks come before NextDraw because it already counts the slot as queued.
  for (const PropertyBlock::Entry& entry : properties.Entries()) {
    if (entry.IsArray && entry.Count() < matrices.size()) return false;
  }
  ModelDraw& draw = NextDraw(mesh, material, pass, properties);
  draw.Instanced = true;
  draw.InstanceCount = static_cast<int>(matrices.size());
  AssignMatricesGrowing(draw.Matrices, matrices);
  // Cuts the queue's own copy, not the caller's block.
  draw.Properties.TrimArrays(matrices.size());
  return true;
}

bool Renderer::DrawMesh(MeshId mesh, const Material& material, DrawPass pass, const Matrix4& matrix,
                        const PropertyBlock& properties) {
  if (!HasMesh(mesh)) return false;
  ModelDraw& draw = NextDraw(mesh, material, pass, properties);
  draw.Instanced = false;
  draw.InstanceCount = 1;
  draw.Matrices.assign(1, matrix);
  return true;
}

void Renderer::RenderModels(const Matrix4& viewProjection) {
  RenderQueuedModels(viewProjection);
  m_drawCount = 0;
}

void Renderer::RenderQueuedModels(const Matrix4& viewProjection, std::int32_t cullingMask) {
  m_order.resize(m_drawCount);
  for (std::size_t i = 0; i < m_drawCount; ++i) m_order[i] = static_cast<std::uint32_t>(i);
  // Ties keep submission order through the position itself, so no stable sort (and its
  // temporary buffer) is needed.
  std::sort(m_order.begin(), m_order.end(), [this](std::uint32_t a, std::uint32_t b) {
    // Render queues 20, 10, 20 at positions 0, 1, 2 are drawn in the order 1, 0, 2.
    const int qa = m_draws[a].RenderQueue(), qb = m_draws[b].RenderQueue();
    return qa != qb ? qa < qb : a < b;
  });
  // The begin and end steps run even when the queue is empty or the mask leaves nothing to draw.
  BeginModels(viewProjection);
  for (const std::uint32_t i : m_order) {
    if ((cullingMask & RenderLayers::Bit(m_draws[i].Layer)) == 0) continue;
    // The mesh may have been destroyed since the draw was queued, so it is looked up again.
    if (HasMesh(m_draws[i].Mesh)) DrawModel(m_draws[i]);
  }
  EndModels();
}

}  // namespace VORN::Platform::Host
