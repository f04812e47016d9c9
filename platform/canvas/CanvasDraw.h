#pragma once
// What a canvas hands the renderer each frame: screen-space triangles in a few UI materials,
// grouped into batches that share a texture and a material. The canvas tree, the image geometry
// (simple, sliced, tiled, filled) and the text engine all append to one UiDrawList; the
// renderer draws it after the scene, in order, with alpha blending and no depth test.
//
// Positions are pixels from the bottom-left corner of the drawable area (as ScreenRect).
// Three vertices make one triangle. Appending keeps the list's storage, so a steady UI draws
// without allocating once the list has grown to its size.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/host/HostMath.h"
#include "platform/host/Material.h"

namespace VORN::Platform::Canvas {

struct UiVertex {
  float X = 0.0f;
  float Y = 0.0f;
  float U = 0.0f;
  float V = 0.0f;
  Host::Color Tint;  // multiplied with the texture's colour (or the coverage of a glyph)
};

// Default: texture times tint (TextureId 0 draws the tint alone). Grey: the texture's luminance
// times tint (disabled buttons, locked icons). SdfText: a single-channel signed-distance glyph
// atlas, drawn as coverage times tint, with an optional outline and a shifted underlay.
enum class UiMaterial : std::uint8_t { Default, Grey, SdfText };

// How an SdfText batch reads its atlas: the distance value 0..1 at the glyph's edge, the
// half-width of the anti-aliased edge in distance units, then an outline widening the glyph by
// OutlineWidth (distance units) in OutlineColor, and an underlay drawn first, shifted by
// UnderlayOffset pixels, softened by UnderlaySoftness, in UnderlayColor (alpha 0: none).
struct SdfStyle {
  float Edge = 0.5f;
  float Softness = 0.05f;
  float OutlineWidth = 0.0f;
  Host::Color OutlineColor{0.0f, 0.0f, 0.0f, 1.0f};
  Platform::Vector2 UnderlayOffset{0.0f, 0.0f};
  float UnderlaySoftness = 0.0f;
  Host::Color UnderlayColor{0.0f, 0.0f, 0.0f, 0.0f};
  friend bool operator==(const SdfStyle&, const SdfStyle&) = default;
};

// A clip rectangle in screen pixels; Width or Height below 0 means "no clip".
struct UiClip {
  float X = 0.0f;
  float Y = 0.0f;
  float Width = -1.0f;
  float Height = -1.0f;
  friend bool operator==(const UiClip&, const UiClip&) = default;
};

struct UiBatch {
  Host::TextureId Texture = 0;
  UiMaterial Material = UiMaterial::Default;
  SdfStyle Sdf;  // read for SdfText only
  UiClip Clip;
  std::uint32_t FirstVertex = 0;
  std::uint32_t VertexCount = 0;  // a multiple of 3
};

class UiDrawList {
 public:
  // Appends triangles (vertices.size() a multiple of 3; the rest is dropped), merging them into
  // the last batch when texture, material, style and clip match.
  void Add(Host::TextureId texture, UiMaterial material, std::span<const UiVertex> vertices,
           const SdfStyle& sdf = {}, const UiClip& clip = {});
  // Appends one axis-aligned quad as two triangles; uv from (u0, v0) at the bottom-left to
  // (u1, v1) at the top-right.
  void AddQuad(Host::TextureId texture, UiMaterial material, float x, float y, float width, float height,
               float u0, float v0, float u1, float v1, Host::Color tint, const SdfStyle& sdf = {},
               const UiClip& clip = {});

  void Clear() noexcept {
    m_vertices.clear();
    m_batches.clear();
  }
  bool Empty() const noexcept { return m_batches.empty(); }
  std::span<const UiVertex> Vertices() const noexcept { return m_vertices; }
  std::span<const UiBatch> Batches() const noexcept { return m_batches; }

 private:
  std::vector<UiVertex> m_vertices;
  std::vector<UiBatch> m_batches;
};

}  // namespace VORN::Platform::Canvas
