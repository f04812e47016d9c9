#pragma once
// The OpenGL ES 3 renderer shared by the window and the headless backend. It draws into the
// framebuffer the backend names (0 for a window's own), with our GLSL ES 3.00 shaders
// ("Unlit/CameraLine", "UI/Default"). Every operation needs the backend's context current on
// the calling thread; so does destruction. Buffers grow to the largest frame and are reused.

#include <cstdint>
#include <map>
#include <vector>

#include "platform/host/Renderer.h"

namespace VORN::Platform::Host {

class GlesRenderer final : public Renderer {
 public:
  // Builds the programs and buffers. Throws HostError when a shader does not compile or link.
  explicit GlesRenderer(unsigned int framebuffer = 0);
  ~GlesRenderer() override;
  GlesRenderer(const GlesRenderer&) = delete;
  GlesRenderer& operator=(const GlesRenderer&) = delete;

  bool HasShader(std::string_view name) const override;
  int MaxTextureSize() const override { return m_maxTextureSize; }
  void BeginFrame(int width, int height, Color clear) override;
  void DrawLines(const Matrix4& viewProjection, std::span<const LineVertex> vertices) override;
  void DrawScreenQuad(TextureId texture, const ScreenRect& rect, Color tint) override;
  void EndFrame() override;
  bool ReadPixels(Image& out) override;
  TextureId CreateTexture(const ImageView& image, TextureFilter filter) override;
  void DestroyTexture(TextureId texture) override;

  // Lines uploaded into the line buffer without a draw (the benchmark's baseline).
  void UploadLinesOnly(std::span<const LineVertex> vertices);
  // Waits until the GPU has finished every command given so far.
  void Finish();

 private:
  void UploadLines(std::span<const LineVertex> vertices);

  unsigned int m_framebuffer;
  int m_width = 0;
  int m_height = 0;
  int m_maxTextureSize = 0;
  unsigned int m_lineProgram = 0;
  int m_lineViewProjection = -1;
  unsigned int m_lineVao = 0;
  unsigned int m_lineBuffer = 0;
  std::size_t m_lineCapacity = 0;  // bytes
  unsigned int m_quadProgram = 0;
  int m_quadScreenSize = -1;
  int m_quadTint = -1;
  int m_quadTexture = -1;
  unsigned int m_quadVao = 0;
  unsigned int m_quadBuffer = 0;
  unsigned int m_white = 0;  // the 1x1 white texture of untextured quads
  std::map<TextureId, unsigned int> m_textures;
  TextureId m_nextTexture = 1;
  std::vector<std::uint8_t> m_row;  // one row, while flipping read pixels
};

}  // namespace VORN::Platform::Host
