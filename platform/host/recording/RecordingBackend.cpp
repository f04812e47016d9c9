/*
 * Stands in for a GPU renderer by storing what it is asked to draw. BeginFrame empties the
 * per-frame lists and the draw calls then append to them, while blits, depth passes, shader
 * variants and live resources carry over from frame to frame. Textures, meshes and render targets
 * are ids with map entries, and id 0 reports a refused creation or, for targets, means the screen.
 * A model pass runs BeginModels, DrawModel per draw, then EndModels, sharing m_rendered,
 * m_passStart and m_renderedCount.
 */
#include "platform/host/recording/RecordingBackend.h"

#include <algorithm>

namespace VORN::Platform::Host {

RecordingRenderer::RecordingRenderer() : m_shaders{std::string(CameraLineShader), std::string(UiDefaultShader), std::string(UiGreyShader),
                                                   std::string(UiSdfTextShader)} {
  for (const std::string_view shader : ModelShaderNames) m_shaders.emplace(shader);
  m_shaders.emplace(WeatherParticleShader);
  // Both lists stop growing at this cap, so reserving it here means they never reallocate.
  m_modelPasses.reserve(MaxPassRecords);
  m_targetClears.reserve(MaxPassRecords);
}

bool RecordingRenderer::HasShader(std::string_view name) const { return m_shaders.find(name) != m_shaders.end(); }

void RecordingRenderer::BeginFrame(int width, int height, Color clear) {
  // At least 1x1, because Blit reports this as the screen's size: 0x720 is kept as 1x720.
  m_frameSize = {std::max(width, 1), std::max(height, 1)};
  m_cameraTarget = 0;
  m_clear = clear;
  m_lines.clear();
  m_lineDraws = 0;
  m_quads.clear();
  m_uiVertices.clear();
  m_uiBatches.clear();
  m_uiDraws = 0;
  // The emptied list also tells the next BeginModels to restart at the first draw record; until
  // then RenderedModelDraws still shows the previous pass.
  m_modelPasses.clear();
  m_targetClears.clear();
  m_inFrame = true;
}

void RecordingRenderer::DrawLines(const Matrix4& viewProjection, std::span<const LineVertex> vertices) {
  m_viewProjection = viewProjection;
  // Lines take vertices in pairs, so clearing the lowest bit of the count drops an unpaired last
  // one: 5 vertices keep 4.
  m_lines.insert(m_lines.end(), vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(vertices.size() & ~std::size_t{1}));
  ++m_lineDraws;
}

void RecordingRenderer::DrawScreenQuad(TextureId texture, const ScreenRect& rect, Color tint) {
  m_quads.push_back({texture, rect, tint});
}

void RecordingRenderer::DrawUi(std::span<const UiVertex> vertices, std::span<const UiBatch> batches) {
  ++m_uiDraws;
  for (const UiBatch& batch : batches) {
    const std::uint32_t count = UiBatchDrawnVertices(batch, vertices.size());
    // Skipped before FirstVertex is used, so a batch that draws nothing leaves no record.
    if (count == 0) continue;
    UiBatch kept = batch;
    // Rebased from the caller's list to the frame's: with 6 vertices already kept, a batch that
    // started at 0 now starts at 6. This must be read before the insert below.
    kept.FirstVertex = static_cast<std::uint32_t>(m_uiVertices.size());
    kept.VertexCount = count;
    const auto first = vertices.begin() + batch.FirstVertex;
    m_uiVertices.insert(m_uiVertices.end(), first, first + count);
    m_uiBatches.push_back(kept);
  }
}

TextureId RecordingRenderer::CreateTexture(const ImageView& image, TextureFilter) {
  if (!image.IsValid() || image.Width > MaxTextureSize() || image.Height > MaxTextureSize()) return 0;
  // Plain, half-float and render target textures draw ids from this one counter, which never steps
  // back, so a destroyed texture's id is not handed out again.
  const TextureId id = m_nextTexture++;
  m_textures[id] = {image.Width, image.Height};
  return id;
}

TextureId RecordingRenderer::CreateHalfFloatTexture(int width, int height, std::span<const std::uint8_t> bytes) {
  if (!IsHalfFloatTextureSize(width, height, bytes.size(), MaxTextureSize())) return 0;
  const TextureId id = m_nextTexture++;
  m_textures[id] = {width, height};
  m_halfFloatBytes[id].assign(bytes.begin(), bytes.end());
  return id;
}

// The pointer stays valid while other textures come and go, since map entries do not move, but
// ends with DestroyTexture for this id.
const std::vector<std::uint8_t>* RecordingRenderer::HalfFloatTextureBytes(TextureId texture) const {
  const auto it = m_halfFloatBytes.find(texture);
  return it == m_halfFloatBytes.end() ? nullptr : &it->second;
}

void RecordingRenderer::DestroyTexture(TextureId texture) {
  m_textures.erase(texture);
  m_halfFloatBytes.erase(texture);
}

MeshId RecordingRenderer::CreateMesh(const MeshData& data) {
  if (!CheckMeshData(data).empty()) return 0;
  const MeshId id = m_nextMesh++;
  m_meshes.emplace(id, data);
  return id;
}

RenderTargetId RecordingRenderer::CreateRenderTarget(const RenderTargetDesc& desc) {
  if (!IsValidRenderTargetDesc(desc, MaxTextureSize())) return 0;
  const RenderTargetId id = m_nextTarget++;
  const TextureId texture = m_nextTexture++;
  // The target's texture is listed with the ordinary ones and leaves with its target.
  m_textures[texture] = {desc.Width, desc.Height};
  m_targetTextures[id] = {desc, texture};
  m_targets[id] = desc;
  ++m_targetsCreated;
  return id;
}

void RecordingRenderer::DestroyRenderTarget(RenderTargetId target) {
  const auto it = m_targetTextures.find(target);
  if (it == m_targetTextures.end()) return;
  // The texture id is read through the iterator, so this erase has to precede the one that
  // invalidates it.
  m_textures.erase(it->second.Texture);
  m_targetTextures.erase(it);
  m_targets.erase(target);
}

TextureId RecordingRenderer::RenderTargetTexture(RenderTargetId target) const {
  const auto it = m_targetTextures.find(target);
  return it == m_targetTextures.end() ? 0 : it->second.Texture;
}

std::optional<RenderTargetDesc> RecordingRenderer::RenderTargetDescription(RenderTargetId target) const {
  const auto it = m_targets.find(target);
  if (it == m_targets.end()) return std::nullopt;
  return it->second;
}

bool RecordingRenderer::Blit(RenderTargetId source, RenderTargetId destination, const Material* material, int pass) {
  const auto sizeOf = [this](RenderTargetId target) -> std::optional<ScreenSize> {
    if (target == 0) return m_frameSize;
    const auto it = m_targets.find(target);
    if (it == m_targets.end()) return std::nullopt;
    return ScreenSize{it->second.Width, it->second.Height};
  };
  const auto from = sizeOf(source);
  const auto to = sizeOf(destination);
  // Refuses unknown targets and a blit onto itself, screen to screen included; nothing is recorded
  // then.
  if (!from || !to || source == destination) return false;
  BlitRecord record{source, destination, *from, *to, {}, pass, std::nullopt};
  if (material) {
    record.Shader = material->Shader();
    record.Material = *material;
  }
  m_blits.push_back(std::move(record));
  return true;
}

bool RecordingRenderer::RenderDepth(RenderTargetId target, const Matrix4& view, const Matrix4& viewProjection,
                                    float oneOverFarPlane, std::span<const DepthDraw> casters) {
  const auto it = m_targets.find(target);
  // A target without depth bits cannot take a depth pass.
  if (it == m_targets.end() || it->second.DepthBits == 0) return false;
  // Counts casters whose mesh is still live: three casters with one mesh destroyed give 2.
  const auto drawn = static_cast<std::size_t>(
      std::count_if(casters.begin(), casters.end(), [this](const DepthDraw& caster) { return HasMesh(caster.Mesh); }));
  m_depthPasses.push_back({target, view, viewProjection, oneOverFarPlane, drawn});
  return true;
}

bool RecordingRenderer::SetCameraTarget(RenderTargetId target) {
  const bool known = target == 0 || m_targets.find(target) != m_targets.end();
  // An unknown id falls back to the screen rather than keeping the previous target.
  m_cameraTarget = known ? target : 0;
  return known;
}

void RecordingRenderer::BeginModels(const Matrix4& viewProjection) {
  // Fixed at the start of the pass, so a later SetCameraTarget does not change what EndModels
  // records.
  m_modelTarget = m_cameraTarget;
  m_modelViewProjection = viewProjection;
  // The records of a frame's passes follow each other, so that a record is filled with the same
  // pass's draw every frame and keeps its storage; the first pass of a frame, every pass outside
  // a frame and every pass once the pass records are full start again at the first.
  if (!m_inFrame || m_modelPasses.empty() || m_modelPasses.size() >= MaxPassRecords) m_renderedCount = 0;
  // After a first pass of 3 draws, a second pass in the same frame starts at 3, and with 2 draws
  // RenderedModelDraws spans records 3 and 4.
  m_passStart = m_renderedCount;
}

void RecordingRenderer::DrawModel(const ModelDraw& draw) {
  // Grows only when every stored record is in use; otherwise a leftover one is overwritten.
  if (m_renderedCount == m_rendered.size()) m_rendered.emplace_back();
  m_rendered[m_renderedCount++] = draw;  // assigning over an old record reuses its storage
  ShaderVariantKey(draw.Material.Shader(), draw.Material.Keywords(), draw.Instanced, m_variantKey);
  // Looking up first keeps an already known variant from reaching the insert.
  if (m_variants.find(m_variantKey) == m_variants.end()) m_variants.insert(m_variantKey);
}

// The size is stored as given; the check for positive sides is in Resize.
RecordingBackend::RecordingBackend(ScreenSize size, InputTimeline timeline)
    : m_size(size), m_device(std::move(timeline), std::nullopt) {}

}  // namespace VORN::Platform::Host
