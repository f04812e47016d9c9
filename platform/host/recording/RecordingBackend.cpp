#include "platform/host/recording/RecordingBackend.h"

namespace VORN::Platform::Host {

RecordingRenderer::RecordingRenderer() : m_shaders{std::string(CameraLineShader), std::string(UiDefaultShader)} {}

bool RecordingRenderer::HasShader(std::string_view name) const { return m_shaders.find(name) != m_shaders.end(); }

void RecordingRenderer::BeginFrame(int, int, Color clear) {
  m_clear = clear;
  m_lines.clear();
  m_lineDraws = 0;
  m_quads.clear();
}

void RecordingRenderer::DrawLines(const Matrix4& viewProjection, std::span<const LineVertex> vertices) {
  m_viewProjection = viewProjection;
  m_lines.insert(m_lines.end(), vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(vertices.size() & ~std::size_t{1}));
  ++m_lineDraws;
}

void RecordingRenderer::DrawScreenQuad(TextureId texture, const ScreenRect& rect, Color tint) {
  m_quads.push_back({texture, rect, tint});
}

TextureId RecordingRenderer::CreateTexture(const ImageView& image, TextureFilter) {
  if (!image.IsValid() || image.Width > MaxTextureSize() || image.Height > MaxTextureSize()) return 0;
  const TextureId id = m_nextTexture++;
  m_textures[id] = {image.Width, image.Height};
  return id;
}

void RecordingRenderer::DestroyTexture(TextureId texture) { m_textures.erase(texture); }

RecordingBackend::RecordingBackend(ScreenSize size, InputTimeline timeline)
    : m_size(size), m_device(std::move(timeline), std::nullopt) {}

}  // namespace VORN::Platform::Host
