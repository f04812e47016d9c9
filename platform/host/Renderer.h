#pragma once
// What the presentation draws with: a frame cleared to a colour, models (meshes drawn with a
// material, one at a time or instanced), world-space lines after the camera, screen-space
// quads, textures made from decoded images or raw half floats, and the pixels of the frame.
// Three implementations: OpenGL ES 3 in a window, the same without a display (EGL surfaceless),
// and a recorder for tests that keeps every call.
//
// Model draws may be submitted at any time of a frame (the per-frame updates submit them before
// the frame begins): each is checked and copied into the renderer's queue at once, so the
// caller's arrays may change right after, and the queue is drawn by RenderModels, which the
// frame loop calls with the main camera after the scene's render phase. Draws run in render
// queue order, submissions of one queue in the order they came. The queue keeps its storage
// from frame to frame, so a steady scene submits without allocating.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/host/HostMath.h"
#include "platform/host/Image.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"
#include "platform/host/UiDraw.h"

namespace VORN::Platform::Host {

// The shaders a renderer knows by name.
inline constexpr std::string_view CameraLineShader = "Unlit/CameraLine";  // unlit vertex-coloured lines
inline constexpr std::string_view UiDefaultShader = "UI/Default";         // tinted screen-space quads
// The other UI materials (UiMaterial): luminance times tint, and distance-field text.
inline constexpr std::string_view UiGreyShader = "UI/Grey";
inline constexpr std::string_view UiSdfTextShader = "UI/SdfText";
// Model shaders: a static mesh lit from above, textured and tinted ("tintColor", "teamColor"
// per instance); a soft disc on a flat quad ("shadowHeight"); the mesh flattened onto the
// ground ("shadowHeight"); the mesh pushed out along its normals ("outlineWidth",
// "outlineColor"). Then the same three for meshes posed from a baked bone texture
// ("_boneTexture" and its sizes; "frameIndex", "nextFrameIndex", "transitionProgress" per
// instance; a vertex's joint is the x of its second texture coordinate set). Every one takes
// "worldMatrix" per instance.
// Effects: one cell of a sprite sheet on a quad ("_ColCount", "_RowCount"; "_FrameIndex" and
// "tintColor" per instance, the cell only under the keyword "Animated"); a beam, the quad
// stretched by its matrix, blending towards the next cell by "_TransitionProgress".
// Sprites: a camera-facing image ("uvRect", "tintColor"; "_ZTest" 8 draws it over everything).
// The background: a quad spread over the screen behind the scene, "_MainTex" mixed towards
// "_SecondTex" by "_BlendValue".
// Under the keyword "SCRIPT_LINE" the beam shader draws a script's line cut out of a ground quad
// ("_StartPt", "_EndPt", "_Width", "_RoundEnd", "_TexMultiplier" per instance, "_UV_Offset").
// Regions: the outline of a ground quad.
// Trails: a world-space strip in its vertex colours times "_Tint" and "_MainTex".
// The terrain: the tile map's combined mesh, its layers ("_Layer0".."_Layer3" under the keywords
// "USE_LAYER_0_ON".."USE_LAYER_3_ON") decoded from the vertex colours over "_BaseColor", lit from
// above and shadowed by the static shadow map ("_ShadowMap", "_ShadowVMatrix", "_ShadowVPMatrix",
// "_OneOverFarPlane").
inline constexpr std::array<std::string_view, 14> ModelShaderNames = {
    "Props/MobileDiffuse", "Props/SimpleShadow", "Props/Shadow", "Props/Outline",
    "AnimationInstancing/Mobile_VertLit", "AnimationInstancing/Shadow", "AnimationInstancing/Outline",
    "Effects/QuadSprite", "Effects/Line", "Sprites/SpritesMobile", "Effect/Background", "Unlit/FogOfWar",
    "Effects/Trail", "Terrain/Layer"};

// The weather's particles: each instance draws the effect's mesh of drops (untextured
// triangles, "_MeshType" 0), flakes (1) or ripples (2) in "tintColor", alpha blended by the
// material's "_Src" and "_Dst". A model shader like those above.
inline constexpr std::string_view WeatherParticleShader = "Weather/Particle";

// A quad without a texture (TextureId 0) is drawn in its tint.
enum class TextureFilter { Point, Bilinear };

// ---- Render targets ----
// An off-screen colour texture with an optional depth buffer that a pass draws into and that
// draws and blits then sample (RenderTargetTexture). Id 0 names the screen: the drawable area
// of the frame begun last.
using RenderTargetId = std::uint32_t;
enum class RenderTargetFormat : std::uint8_t { Rgba8, R8 };  // R8: one 8-bit channel
struct RenderTargetDesc {
  int Width = 0;
  int Height = 0;
  RenderTargetFormat Format = RenderTargetFormat::Rgba8;
  int DepthBits = 0;  // 0 (no depth buffer), 16 or 24
  TextureFilter Filter = TextureFilter::Bilinear;  // how draws and blits sample it (always clamped)
  friend bool operator==(const RenderTargetDesc&, const RenderTargetDesc&) = default;
};
// Whether a renderer taking sides up to `maxSize` makes a target of `desc`.
bool IsValidRenderTargetDesc(const RenderTargetDesc& desc, int maxSize) noexcept;

// Blit shaders: a plain copy, and the two-pass blur (pass 1 along x, pass 2 along y, "_Radius"
// texels between taps; pass 0 copies).
inline constexpr std::string_view BlitCopyShader = "Hidden/BlitCopy";
inline constexpr std::string_view BlurShader = "Custom/SuperBlurPostEffect";
// The shadow pass's one shader: each caster's depth along the pass's view, written as
// 1 - depth / far plane into the red channel, so the clear value 0 reads "no caster" (see
// RenderDepth).
inline constexpr std::string_view DepthShader = "Effect/Depth";

// One mesh the depth pass draws (sub-mesh 0, its world matrix).
struct DepthDraw {
  MeshId Mesh = 0;
  Matrix4 Matrix;
};

// The kind of pass a model draw belongs to: the main look, the shadow under the model, the
// outline around it. It chooses fixed render state (see the GL renderer), not the shader.
enum class DrawPass : std::uint8_t { Main, Shadow, Outline };

// The most instances one instanced draw takes (a package of flipbooks).
inline constexpr int MaxInstancesPerDraw = 100;

// One model draw as queued: copies of what was submitted. An instanced draw's arrays hold
// exactly InstanceCount entries (longer arrays were cut to the count); a single draw has one
// matrix.
// The render layers the scene's draws stand on, a bit each in a camera's culling mask: the
// default layer (units, effects), the water, the UI (the minimap's dots), the terrain (the
// ground and its roads) and the props.
namespace RenderLayers {
inline constexpr std::int32_t Default = 0;
inline constexpr std::int32_t Water = 4;
inline constexpr std::int32_t UI = 5;
inline constexpr std::int32_t Terrain = 8;
inline constexpr std::int32_t Props = 9;
constexpr std::int32_t Bit(std::int32_t layer) noexcept { return layer >= 0 && layer < 31 ? std::int32_t{1} << layer : 0; }
}  // namespace RenderLayers

struct ModelDraw {
  MeshId Mesh = 0;
  Host::Material Material;
  DrawPass Pass = DrawPass::Main;
  bool Instanced = false;
  int InstanceCount = 0;
  std::vector<Matrix4> Matrices;  // InstanceCount world matrices
  PropertyBlock Properties;
  std::int32_t Layer = RenderLayers::Default;  // the render layer it stands on (Renderer::SetDrawLayer)

  int RenderQueue() const noexcept { return Material.RenderQueue(); }
};

struct LineVertex {
  Vector3 Position;
  Color Tint;
};

// Pixels from the bottom-left corner of the drawable area.
struct ScreenRect {
  float X = 0.0f;
  float Y = 0.0f;
  float Width = 0.0f;
  float Height = 0.0f;
};

class Renderer {
 public:
  Renderer() noexcept;
  virtual ~Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Unique to this renderer within the process: what a material made for it remembers.
  std::uint64_t Serial() const noexcept { return m_serial; }

  virtual bool HasShader(std::string_view name) const = 0;
  // The largest side of a texture this renderer accepts.
  virtual int MaxTextureSize() const = 0;

  // The scene's ambient light: the lit model shaders ("Props/MobileDiffuse",
  // "AnimationInstancing/Mobile_VertLit") add its rgb (alpha unused) to the light from above, as
  // the uniform "u_ambientLight". It starts at DefaultAmbientColor, the share of light a face
  // turned away from the sun had before the scene set one.
  static constexpr Color DefaultAmbientColor{0.6f, 0.6f, 0.6f, 1.0f};
  void SetAmbientColor(Color color) noexcept { m_ambient = color; }
  Color AmbientColor() const noexcept { return m_ambient; }

  virtual void BeginFrame(int width, int height, Color clear) = 0;
  // Segments: vertices 2i and 2i + 1 join; an odd last vertex is ignored. World positions are
  // taken through `viewProjection` (Camera::ViewProjection).
  virtual void DrawLines(const Matrix4& viewProjection, std::span<const LineVertex> vertices) = 0;
  virtual void DrawScreenQuad(TextureId texture, const ScreenRect& rect, Color tint) = 0;
  // The UI of the frame, over whatever was drawn so far: each batch in order, its triangles
  // (vertices FirstVertex .. FirstVertex + VertexCount) in screen pixels of the drawable area,
  // alpha blended, with no depth test, cut to its clip rectangle, in its material (UiMaterial)
  // with its texture (0: white; a batch of an unknown texture is skipped). A batch reaching past
  // `vertices` draws the whole triangles it has. The UI always goes to the screen, whatever the
  // camera target. Call it between BeginFrame and EndFrame, once or several times.
  virtual void DrawUi(std::span<const UiVertex> vertices, std::span<const UiBatch> batches) = 0;
  // How many of `batch`'s vertices lie within `vertexCount` vertices, rounded down to whole
  // triangles: what DrawUi draws of it.
  static std::uint32_t UiBatchDrawnVertices(const UiBatch& batch, std::size_t vertexCount) noexcept;
  virtual void EndFrame() = 0;
  // The pixels of the frame ended last (RGBA, rows from the top); false when there are none.
  virtual bool ReadPixels(Image& out) = 0;

  // A texture of the image, or 0 when the image is empty or larger than MaxTextureSize.
  virtual TextureId CreateTexture(const ImageView& image, TextureFilter filter) = 0;
  // A texture of four half-float channels a texel, without mipmaps, sampled nearest and
  // clamped, of `bytes` uploaded as they are (rows from the first texel on, 8 bytes a texel).
  // 0 when a side is below 1 or above MaxTextureSize, or the byte count is not exactly
  // width x height x 8.
  virtual TextureId CreateHalfFloatTexture(int width, int height, std::span<const std::uint8_t> bytes) = 0;
  // Destroys a texture of either kind; unknown ids are ignored.
  virtual void DestroyTexture(TextureId texture) = 0;
  // A 1 x 1 opaque black texture, made on first use and kept for the renderer's life.
  TextureId BlackTexture();

  // ---- Render targets ----
  // A new target, or 0 when IsValidRenderTargetDesc refuses `desc` or the renderer has none.
  virtual RenderTargetId CreateRenderTarget(const RenderTargetDesc& desc);
  // Unknown ids (and 0) are ignored; its texture goes with it.
  virtual void DestroyRenderTarget(RenderTargetId target);
  // The target's colour texture (for draws and quads), or 0 for an unknown id.
  virtual TextureId RenderTargetTexture(RenderTargetId target) const;
  // The target's description; none for 0 or an unknown id.
  virtual std::optional<RenderTargetDesc> RenderTargetDescription(RenderTargetId target) const;
  // A full-screen pass: `destination` is filled with `source` stretched over it (bilinear or
  // point as the source says), through pass `pass` of `material`'s shader, or a plain copy when
  // `material` is null or its shader is not a blit shader this renderer has. Source and
  // destination may be the screen (0) but not the same target. Returns false, drawing nothing,
  // for an unknown or equal pair.
  virtual bool Blit(RenderTargetId source, RenderTargetId destination, const Material* material, int pass);
  // The depth pass: clears `target` to (0, 0, 0, 0) and its depth buffer, then draws every
  // caster with DepthShader through `viewProjection`, the nearest caster of a texel writing
  // 1 - (view x position).z x `oneOverFarPlane`. Returns false, drawing nothing, for an unknown
  // target or one without a depth buffer; unknown meshes are skipped.
  virtual bool RenderDepth(RenderTargetId target, const Matrix4& view, const Matrix4& viewProjection,
                           float oneOverFarPlane, std::span<const DepthDraw> casters);
  // Where the main camera draws from now until the frame ends or this is called again: the
  // model queue, lines and screen quads go into `target` (0: the screen), which is cleared to
  // the frame's clear colour and depth as it is chosen. Returns false, leaving the screen, for an
  // unknown target.
  virtual bool SetCameraTarget(RenderTargetId target);
  RenderTargetId CameraTarget() const noexcept { return m_cameraTarget; }
  // Clears the camera target's colour to `color` and its depth buffer (a second camera's
  // background). Nothing on a renderer without off-screen drawing.
  virtual void ClearCameraTarget(Color color);

  // ---- Global shader values ----
  // Values every shader reads when neither the draw nor its material sets the name.
  void SetGlobalTexture(std::string_view name, TextureId texture) { m_globals.SetTexture(name, texture); }
  void SetGlobalMatrix(std::string_view name, const Matrix4& value) { m_globals.SetMatrix(name, value); }
  void SetGlobalFloat(std::string_view name, float value) { m_globals.SetFloat(name, value); }
  const Material& GlobalValues() const noexcept { return m_globals; }

  // ---- Meshes ----
  // The renderer's copy of `data`, or 0 when CheckMeshData refuses it. The caller may drop its
  // copy afterwards.
  virtual MeshId CreateMesh(const MeshData& data) = 0;
  // Unknown ids are ignored; queued draws of a destroyed mesh are skipped.
  virtual void DestroyMesh(MeshId mesh) = 0;
  virtual bool HasMesh(MeshId mesh) const = 0;

  // ---- Model draws ----
  // Queues one draw of sub-mesh 0 of `mesh` per matrix, at most MaxInstancesPerDraw, with the
  // per-instance arrays of `properties` (each at least as long as `matrices`; entry k belongs to
  // instance k) as the shader's per-instance values. Returns false, queuing nothing, for no
  // matrices or more than MaxInstancesPerDraw, an unknown mesh or a shorter array.
  bool DrawMeshInstanced(MeshId mesh, const Material& material, DrawPass pass, std::span<const Matrix4> matrices,
                         const PropertyBlock& properties);
  // Queues one draw of sub-mesh 0 of `mesh` with `matrix` and the single values of
  // `properties`. Returns false, queuing nothing, for an unknown mesh.
  bool DrawMesh(MeshId mesh, const Material& material, DrawPass pass, const Matrix4& matrix,
                const PropertyBlock& properties);
  // The draws queued since the last RenderModels, in submission order.
  std::span<const ModelDraw> QueuedModelDraws() const noexcept { return {m_draws.data(), m_drawCount}; }
  // Draws the queue through `viewProjection` (Camera::ViewProjection), then empties it.
  void RenderModels(const Matrix4& viewProjection);
  // Draws the queue through `viewProjection` and keeps it, for another camera to draw the same
  // scene (a second camera into its target before the main camera).
  // Draws only those whose layer's bit is in `cullingMask` (-1: all).
  void RenderQueuedModels(const Matrix4& viewProjection, std::int32_t cullingMask = -1);
  // The layer the draws queued from now on stand on (RenderLayers; the default layer until set).
  // Whoever queues draws of another layer sets it around them (ScopedDrawLayer).
  void SetDrawLayer(std::int32_t layer) noexcept { m_drawLayer = layer; }
  std::int32_t DrawLayer() const noexcept { return m_drawLayer; }
  // Drops the draws queued after the first `count` (what one camera alone draws).
  void DiscardModelDrawsAfter(std::size_t count) noexcept {
    if (count < m_drawCount) m_drawCount = count;
  }
  // Empties the queue without drawing.
  void DiscardModelDraws() noexcept { m_drawCount = 0; }

  // Whether a half-float texture of that size takes exactly `byteCount` bytes and fits.
  static bool IsHalfFloatTextureSize(int width, int height, std::size_t byteCount, int maxSize) noexcept;

 protected:
  // RenderModels' steps: once before the queue, once per draw in order, once after.
  virtual void BeginModels(const Matrix4& viewProjection) = 0;
  virtual void DrawModel(const ModelDraw& draw) = 0;
  virtual void EndModels() = 0;

 private:
  ModelDraw& NextDraw(MeshId mesh, const Material& material, DrawPass pass, const PropertyBlock& properties);

  std::uint64_t m_serial;
  Material m_globals;
  Color m_ambient = DefaultAmbientColor;
  TextureId m_black = 0;

 protected:
  RenderTargetId m_cameraTarget = 0;  // kept by SetCameraTarget, back to 0 at BeginFrame

 private:
  std::vector<ModelDraw> m_draws;  // the first m_drawCount are queued; the rest keep their storage
  std::size_t m_drawCount = 0;
  std::vector<std::uint32_t> m_order;  // queue positions sorted for drawing
  std::int32_t m_drawLayer = RenderLayers::Default;
};

// A material of line segments, made from a shader of one renderer (and good for that one only:
// a new window or context needs a new material).
struct LineMaterial {
  std::string_view Shader;
  std::uint64_t RendererSerial = 0;
};

// Immediate-mode lines, drawn after the camera has rendered: between Begin and End every two
// vertices make a segment in the colour last set. The loop collects them over a frame's
// post-render hooks and hands them to the renderer in one draw with the main camera. The
// vertex storage keeps its capacity from frame to frame.
class ImmediateLines {
 public:
  ImmediateLines() = default;
  explicit ImmediateLines(const Renderer* renderer) : m_renderer(renderer) {}

  void SetRenderer(const Renderer* renderer) noexcept { m_renderer = renderer; }
  // A line material of the named shader, or none when the renderer lacks it (or draws no lines).
  std::optional<LineMaterial> CreateMaterial(std::string_view shader) const;
  // Whether `material` was made for the renderer these lines go to.
  bool Accepts(const LineMaterial& material) const noexcept {
    return m_renderer && material.RendererSerial == m_renderer->Serial();
  }

  void Begin(const LineMaterial& material);
  void Color(const Host::Color& color) noexcept { m_color = color; }
  void Vertex(Vector3 position) {
    if (m_inList) m_vertices.push_back({position, m_color});
  }
  // Color(color), then Vertex(start) and Vertex(end): one segment.
  void Segment(Vector3 start, Vector3 end, const Host::Color& color) {
    if (!m_inList) return;
    m_color = color;
    m_vertices.push_back({start, color});
    m_vertices.push_back({end, color});
  }
  // Ends the list; a vertex left without its partner is dropped.
  void End();

  std::span<const LineVertex> Vertices() const noexcept { return m_vertices; }
  void Clear() noexcept;

 private:
  const Renderer* m_renderer = nullptr;
  std::vector<LineVertex> m_vertices;
  Host::Color m_color = Colors::White;
  std::size_t m_listStart = 0;
  bool m_inList = false;
};

// Queues the draws of its scope on `layer`, then puts the renderer's layer back.
class ScopedDrawLayer {
 public:
  ScopedDrawLayer(Renderer& renderer, std::int32_t layer) noexcept : m_renderer(renderer), m_previous(renderer.DrawLayer()) {
    renderer.SetDrawLayer(layer);
  }
  ~ScopedDrawLayer() { m_renderer.SetDrawLayer(m_previous); }
  ScopedDrawLayer(const ScopedDrawLayer&) = delete;
  ScopedDrawLayer& operator=(const ScopedDrawLayer&) = delete;

 private:
  Renderer& m_renderer;
  std::int32_t m_previous;
};

}  // namespace VORN::Platform::Host
