#pragma once
// The OpenGL ES 3 renderer shared by the window and the headless backend. It draws into the
// framebuffer the backend names (0 for a window's own), with our GLSL ES 3.00 shaders
// ("Unlit/CameraLine", "UI/Default", "UI/Grey", "UI/SdfText" and the model shaders of ModelShaderNames). Every operation
// needs the backend's context current on the calling thread; so does destruction. Buffers grow
// to the largest frame and are reused.
//
// Model draws: a material's shader is compiled once per keyword set (each keyword a `#define`,
// plus INSTANCING_ON for instanced draws), on its first draw, and the variant kept for the
// renderer's life; a variant that fails to compile, or of a shader it does not have, is logged
// once and draws nothing. Values reach the shader by name: the per-instance arrays of an
// instanced draw (its matrices as "worldMatrix") become vertex attributes advanced once per
// instance, streamed through one buffer and placed after the mesh's; every other uniform or
// attribute takes the draw's single value, else the material's property, else zero (a sampler
// without a texture reads white). Mesh attributes sit at fixed locations: 0 position, 1 normal,
// 2 uv0, 3 uv1, 4 colour; a mesh without normals reads (0, 1, 0), without colours white.
// Render state per pass, depth-tested (less or equal) into the frame's depth buffer:
//   Main: depth writes unless the material's "_ZWrite" is 0; blending when it sets "_Src" and
//         "_Dst" (blend-factor codes 0 zero, 1 one, 2 destination colour, 3 source colour,
//         4 one minus destination colour, 5 source alpha, 6 one minus source colour,
//         7 destination alpha, 8 one minus destination alpha, 9 source alpha saturated,
//         10 one minus source alpha), else opaque;
//   Shadow: alpha blending, pulled towards the camera against the ground, depth-tested strictly
//           nearer and written, so overlapping shadows on one plane darken a pixel once;
//   Outline: opaque, front faces culled (front faces wind clockwise on screen).

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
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
  // One upload of `vertices` into a streamed buffer that grows to the largest UI and is reused,
  // then one draw per batch; a clip becomes the scissor rectangle (rounded to whole pixels). A
  // list with stencil batches clears the framebuffer's stencil first and then draws every
  // batch where the stencil is 0 (the framebuffer needs stencil bits for the cuts to show).
  void DrawUi(std::span<const UiVertex> vertices, std::span<const UiBatch> batches) override;
  void EndFrame() override;
  bool ReadPixels(Image& out) override;
  TextureId CreateTexture(const ImageView& image, TextureFilter filter) override;
  TextureId CreateHalfFloatTexture(int width, int height, std::span<const std::uint8_t> bytes) override;
  void DestroyTexture(TextureId texture) override;
  MeshId CreateMesh(const MeshData& data) override;
  void DestroyMesh(MeshId mesh) override;
  bool HasMesh(MeshId mesh) const override;

  RenderTargetId CreateRenderTarget(const RenderTargetDesc& desc) override;
  void DestroyRenderTarget(RenderTargetId target) override;
  TextureId RenderTargetTexture(RenderTargetId target) const override;
  std::optional<RenderTargetDesc> RenderTargetDescription(RenderTargetId target) const override;
  // A screen source is copied with the framebuffer blit (no shader pass); every other pass draws
  // one triangle over the destination with the blit shader.
  bool Blit(RenderTargetId source, RenderTargetId destination, const Material* material, int pass) override;
  bool RenderDepth(RenderTargetId target, const Matrix4& view, const Matrix4& viewProjection, float oneOverFarPlane,
                   std::span<const DepthDraw> casters) override;
  bool SetCameraTarget(RenderTargetId target) override;
  void ClearCameraTarget(Color color) override;

  // Shader variants built so far, failed ones included.
  std::size_t ShaderVariantCount() const noexcept;

  // Lines uploaded into the line buffer without a draw (the benchmark's baseline).
  void UploadLinesOnly(std::span<const LineVertex> vertices);
  // Waits until the GPU has finished every command given so far.
  void Finish();

 protected:
  void BeginModels(const Matrix4& viewProjection) override;
  void DrawModel(const ModelDraw& draw) override;
  void EndModels() override;

 private:
  struct Models;  // meshes, shader variants and the instance stream
  struct Passes;  // render targets and the programs of full-screen and depth passes
  struct Ui;      // the UI materials' programs and the UI vertex stream
  void RestoreFrameState();  // the frame's framebuffer, viewport and blending after a pass
  void DeleteLinesAndQuads();  // the line and screen-quad programs and buffers
  void UploadLines(std::span<const LineVertex> vertices);
  unsigned int TextureHandle(TextureId texture) const;  // the white texture for unknown ids
  TextureId Register(unsigned int handle);              // 0 for handle 0

  unsigned int m_framebuffer;
  int m_width = 0;
  int m_height = 0;
  Color m_clear;
  // Where the camera draws: the screen's framebuffer and size, or the camera target's.
  unsigned int m_drawFramebuffer = 0;
  int m_drawWidth = 0;
  int m_drawHeight = 0;
  int m_maxTextureSize = 0;
  unsigned int m_lineProgram = 0;
  int m_lineViewProjection = -1;
  unsigned int m_lineVao = 0;
  unsigned int m_lineBuffer = 0;
  std::size_t m_lineCapacity = 0;  // bytes
  unsigned int m_quadProgram = 0;
  int m_quadScreenSize = -1;
  int m_quadTexture = -1;
  unsigned int m_quadVao = 0;
  unsigned int m_quadBuffer = 0;
  unsigned int m_white = 0;  // the 1x1 white texture of untextured quads
  std::map<TextureId, unsigned int> m_textures;
  TextureId m_nextTexture = 1;
  std::vector<std::uint8_t> m_row;  // one row, while flipping read pixels
  std::unique_ptr<Models> m_models;
  std::unique_ptr<Passes> m_passes;
  std::unique_ptr<Ui> m_ui;
};

}  // namespace VORN::Platform::Host
