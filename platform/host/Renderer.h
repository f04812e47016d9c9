#pragma once
// What the presentation draws with: a frame cleared to a colour, world-space lines after the
// camera, screen-space quads, textures made from decoded images, and the pixels of the frame.
// Three implementations: OpenGL ES 3 in a window, the same without a display (EGL surfaceless),
// and a recorder for tests that keeps every call.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/host/HostMath.h"
#include "platform/host/Image.h"

namespace VORN::Platform::Host {

// The shaders a renderer knows by name.
inline constexpr std::string_view CameraLineShader = "Unlit/CameraLine";  // unlit vertex-coloured lines
inline constexpr std::string_view UiDefaultShader = "UI/Default";         // tinted screen-space quads

using TextureId = std::uint32_t;  // 0: no texture (a quad without one is drawn in its tint)

enum class TextureFilter { Point, Bilinear };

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

  virtual void BeginFrame(int width, int height, Color clear) = 0;
  // Segments: vertices 2i and 2i + 1 join; an odd last vertex is ignored. World positions are
  // taken through `viewProjection` (Camera::ViewProjection).
  virtual void DrawLines(const Matrix4& viewProjection, std::span<const LineVertex> vertices) = 0;
  virtual void DrawScreenQuad(TextureId texture, const ScreenRect& rect, Color tint) = 0;
  virtual void EndFrame() = 0;
  // The pixels of the frame ended last (RGBA, rows from the top); false when there are none.
  virtual bool ReadPixels(Image& out) = 0;

  // A texture of the image, or 0 when the image is empty or larger than MaxTextureSize.
  virtual TextureId CreateTexture(const ImageView& image, TextureFilter filter) = 0;
  virtual void DestroyTexture(TextureId texture) = 0;

 private:
  std::uint64_t m_serial;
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

}  // namespace VORN::Platform::Host
