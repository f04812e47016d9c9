#pragma once
// The recording backend: no GL and no device. Its renderer keeps what the last frame drew (line
// vertices with the matrix they came with, quads, UI batches, clears, and the model draws of the last
// RenderModels in drawing order, each with its mesh, material snapshot, pass, instance count,
// matrices and per-instance arrays), the textures and meshes made and every shader variant a
// model draw has used; input comes
// from a timeline and from events a test queues; audio is mixed by hand as frames end; the
// screen-sleep switch is recorded by its device. Storage
// keeps its capacity from frame to frame, so a steady run allocates nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/HeadlessDevice.h"
#include "platform/host/HostBackend.h"

namespace VORN::Platform::Host {

class RecordingRenderer final : public Renderer {
 public:
  struct Quad {
    TextureId Texture = 0;
    ScreenRect Rect;
    Color Tint;
  };

  // A full-screen pass as it was asked for (sizes of the two ends at that moment; the screen's
  // is the size of the frame begun last).
  struct BlitRecord {
    RenderTargetId Source = 0;
    RenderTargetId Destination = 0;
    ScreenSize SourceSize;
    ScreenSize DestinationSize;
    std::string Shader;  // empty for a plain copy
    int Pass = 0;
    std::optional<Host::Material> Material;  // what the pass drew with, when it had one
  };
  struct DepthRecord {
    RenderTargetId Target = 0;
    Matrix4 View;
    Matrix4 ViewProjection;
    float OneOverFarPlane = 0.0f;
    std::size_t CasterCount = 0;
  };

  RecordingRenderer();

  // Which shaders the renderer claims to have (by default those a GL renderer has).
  void SetShaders(std::set<std::string, std::less<>> shaders) { m_shaders = std::move(shaders); }

  bool HasShader(std::string_view name) const override;
  int MaxTextureSize() const override { return 4096; }
  void BeginFrame(int width, int height, Color clear) override;
  void DrawLines(const Matrix4& viewProjection, std::span<const LineVertex> vertices) override;
  void DrawScreenQuad(TextureId texture, const ScreenRect& rect, Color tint) override;
  void DrawUi(std::span<const UiVertex> vertices, std::span<const UiBatch> batches) override;
  void EndFrame() override {
    ++m_framesEnded;
    m_inFrame = false;
  }
  bool ReadPixels(Image&) override { return false; }
  TextureId CreateTexture(const ImageView& image, TextureFilter filter) override;
  TextureId CreateHalfFloatTexture(int width, int height, std::span<const std::uint8_t> bytes) override;
  void DestroyTexture(TextureId texture) override;
  MeshId CreateMesh(const MeshData& data) override;
  void DestroyMesh(MeshId mesh) override { m_meshes.erase(mesh); }
  bool HasMesh(MeshId mesh) const override { return m_meshes.find(mesh) != m_meshes.end(); }
  RenderTargetId CreateRenderTarget(const RenderTargetDesc& desc) override;
  void DestroyRenderTarget(RenderTargetId target) override;
  TextureId RenderTargetTexture(RenderTargetId target) const override;
  std::optional<RenderTargetDesc> RenderTargetDescription(RenderTargetId target) const override;
  bool Blit(RenderTargetId source, RenderTargetId destination, const Material* material, int pass) override;
  bool RenderDepth(RenderTargetId target, const Matrix4& view, const Matrix4& viewProjection, float oneOverFarPlane,
                   std::span<const DepthDraw> casters) override;
  bool SetCameraTarget(RenderTargetId target) override;
  void ClearCameraTarget(Color color) override {
    if (m_targetClears.size() < MaxPassRecords) m_targetClears.push_back({m_cameraTarget, color});
  }
  // Where the last RenderModels drew (0: the screen).
  RenderTargetId LastModelTarget() const noexcept { return m_modelTarget; }

  // ---- What was recorded ----
  int FramesEnded() const noexcept { return m_framesEnded; }
  Color LastClear() const noexcept { return m_clear; }
  // The line vertices of the current (or last) frame, over all its draws.
  const std::vector<LineVertex>& Lines() const noexcept { return m_lines; }
  int LineDrawCalls() const noexcept { return m_lineDraws; }
  const Matrix4& LastViewProjection() const noexcept { return m_viewProjection; }
  // The matrix the last RenderModels drew through.
  const Matrix4& LastModelViewProjection() const noexcept { return m_modelViewProjection; }
  const std::vector<Quad>& Quads() const noexcept { return m_quads; }
  // The UI of the current (or last) frame over all its DrawUi calls, in order: the batches as
  // they would be drawn (each cut to the whole triangles it has, empty ones left out), their
  // FirstVertex counted in UiVertices.
  const std::vector<UiVertex>& UiVertices() const noexcept { return m_uiVertices; }
  const std::vector<UiBatch>& UiBatches() const noexcept { return m_uiBatches; }
  int UiDrawCalls() const noexcept { return m_uiDraws; }
  // The live textures by id: their size.
  const std::map<TextureId, ScreenSize>& Textures() const noexcept { return m_textures; }
  // The bytes a live half-float texture was made of; null for other ids.
  const std::vector<std::uint8_t>* HalfFloatTextureBytes(TextureId texture) const;
  // The live meshes by id: the data each was made of.
  const std::map<MeshId, MeshData>& Meshes() const noexcept { return m_meshes; }
  // The model draws of the last RenderModels, in drawing order. (QueuedModelDraws holds those
  // submitted since.)
  std::span<const ModelDraw> RenderedModelDraws() const noexcept {
    return {m_rendered.data() + m_passStart, m_renderedCount - m_passStart};
  }
  // The live render targets by id; every blit and depth pass since the renderer was made (or
  // ClearPasses), in order.
  const std::map<RenderTargetId, RenderTargetDesc>& RenderTargets() const noexcept { return m_targets; }
  int RenderTargetsCreated() const noexcept { return m_targetsCreated; }
  const std::vector<BlitRecord>& Blits() const noexcept { return m_blits; }
  const std::vector<DepthRecord>& DepthPasses() const noexcept { return m_depthPasses; }
  void ClearPasses() noexcept {
    m_blits.clear();
    m_depthPasses.clear();
  }
  // The first MaxPassRecords model passes of the current (or last) frame, in order: where each
  // drew, through what, and how many draws it had; and as many ClearCameraTarget calls, with the
  // target each cleared. (Bounded, so a renderer driven without BeginFrame stops growing.)
  static constexpr std::size_t MaxPassRecords = 64;
  struct ModelPassRecord {
    RenderTargetId Target = 0;
    Matrix4 ViewProjection;
    std::size_t DrawCount = 0;
  };
  struct TargetClear {
    RenderTargetId Target = 0;
    Color Value;
  };
  const std::vector<ModelPassRecord>& ModelPasses() const noexcept { return m_modelPasses; }
  const std::vector<TargetClear>& TargetClears() const noexcept { return m_targetClears; }
  // The key (ShaderVariantKey) of every shader variant a rendered model draw has needed: what a
  // GL renderer compiles once each.
  const std::set<std::string, std::less<>>& ShaderVariants() const noexcept { return m_variants; }

 protected:
  void BeginModels(const Matrix4& viewProjection) override;
  void DrawModel(const ModelDraw& draw) override;
  void EndModels() override {
    if (m_modelPasses.size() < MaxPassRecords)
      m_modelPasses.push_back({m_modelTarget, m_modelViewProjection, m_renderedCount - m_passStart});
  }

 private:
  std::set<std::string, std::less<>> m_shaders;
  int m_framesEnded = 0;
  Color m_clear;
  std::vector<LineVertex> m_lines;
  int m_lineDraws = 0;
  Matrix4 m_viewProjection;
  std::vector<Quad> m_quads;
  std::vector<UiVertex> m_uiVertices;
  std::vector<UiBatch> m_uiBatches;
  int m_uiDraws = 0;
  std::map<TextureId, ScreenSize> m_textures;
  std::map<TextureId, std::vector<std::uint8_t>> m_halfFloatBytes;
  TextureId m_nextTexture = 1;
  std::map<MeshId, MeshData> m_meshes;
  MeshId m_nextMesh = 1;
  std::vector<ModelDraw> m_rendered;  // the first m_renderedCount are live; the rest keep storage
  std::size_t m_renderedCount = 0;
  std::size_t m_passStart = 0;  // the last pass's first record
  bool m_inFrame = false;       // between BeginFrame and EndFrame
  Matrix4 m_modelViewProjection;
  std::set<std::string, std::less<>> m_variants;
  std::string m_variantKey;
  ScreenSize m_frameSize;
  RenderTargetId m_modelTarget = 0;
  struct Target {
    RenderTargetDesc Desc;
    TextureId Texture = 0;
  };
  std::map<RenderTargetId, Target> m_targetTextures;
  std::map<RenderTargetId, RenderTargetDesc> m_targets;
  RenderTargetId m_nextTarget = 1;
  int m_targetsCreated = 0;
  std::vector<BlitRecord> m_blits;
  std::vector<DepthRecord> m_depthPasses;
  std::vector<ModelPassRecord> m_modelPasses;
  std::vector<TargetClear> m_targetClears;
};

class RecordingBackend final : public HostBackend {
 public:
  explicit RecordingBackend(ScreenSize size = {640, 360}, InputTimeline timeline = {});

  void SetSize(ScreenSize size) noexcept { m_size = size; }
  void QueueEvent(const InputEvent& event) { m_device.QueueEvent(event); }
  RecordingRenderer& Recorder() noexcept { return m_renderer; }
  HeadlessDevice& Device() noexcept { return m_device; }

  ScreenSize Size() const override { return m_size; }
  // Takes any size with both sides positive.
  bool Resize(ScreenSize size) override {
    if (size.Width <= 0 || size.Height <= 0) return false;
    m_size = size;
    return true;
  }
  void PollEvents(std::int32_t frame, std::vector<InputEvent>& events) override { m_device.PollEvents(frame, events); }
  Renderer& GetRenderer() override { return m_renderer; }
  Mixer& GetMixer() override { return m_device.GetMixer(); }
  void SetScreenSleep(bool allowed) override { m_device.SetScreenSleep(allowed); }
  bool ScreenSleep() const override { return m_device.ScreenSleep(); }
  void EndFrame(double seconds) override { m_device.AdvanceAudio(seconds); }
  // Keeps the cursor as a window would show it; none for the system's arrow.
  struct CursorRecord {
    Image Picture;
    int HotX = 0;
    int HotY = 0;
  };
  void SetCursor(const ImageView& image, int hotX, int hotY) override {
    if (!CursorFits(image, hotX, hotY)) {
      m_cursor.reset();
      return;
    }
    const auto bytes = static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4;
    m_cursor = CursorRecord{Image{image.Width, image.Height, {image.Pixels.begin(), image.Pixels.begin() + static_cast<std::ptrdiff_t>(bytes)}}, hotX, hotY};
  }
  const std::optional<CursorRecord>& Cursor() const noexcept { return m_cursor; }

 private:
  std::optional<CursorRecord> m_cursor;
  ScreenSize m_size;
  HeadlessDevice m_device;
  RecordingRenderer m_renderer;
};

}  // namespace VORN::Platform::Host
