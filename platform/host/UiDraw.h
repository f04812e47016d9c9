#pragma once
// The plain data of a frame's UI: screen-space triangles in a few UI materials, grouped into
// batches that share a texture, a material, a text style and a clip. The canvas layer builds
// them (Canvas::UiDrawList, whose types are these) and the renderer draws them with
// Renderer::DrawUi after the scene.
//
// Positions are pixels from the bottom-left corner of the drawable area (as ScreenRect).
// Texture coordinates run from (0, 0) at the image's bottom-left to (1, 1) at its top-right.
// Three vertices make one triangle.

#include <cstdint>

#include "platform/host/HostMath.h"
#include "platform/host/Material.h"

namespace VORN::Platform::Host {

struct UiVertex {
  float X = 0.0f;
  float Y = 0.0f;
  float U = 0.0f;
  float V = 0.0f;
  Color Tint;  // multiplied with the texture's colour (or the coverage of a glyph)
};

// Default: texture times tint (TextureId 0 draws the tint alone). Grey: the texture's luminance
// times tint (disabled buttons, locked icons). SdfText: a single-channel signed-distance glyph
// atlas, drawn as coverage times tint, with an optional outline and a shifted underlay.
enum class UiMaterial : std::uint8_t { Default, Grey, SdfText };

// How an SdfText batch reads its atlas: the distance value 0..1 at the glyph's edge, the
// half-width of the anti-aliased edge in distance units; the face's edge moved inwards by
// FaceInset (an outline centred on the glyph's edge takes half of itself from the face); an
// outline OutlineWidth (distance units) wide outside the face's edge in OutlineColor, its outer
// edge softened further by OutlineSoftness; and an underlay drawn first, the outline's shape
// grown by UnderlayDilate (distance units; below 0 it shrinks), shifted by UnderlayOffset
// pixels, softened by UnderlaySoftness, in UnderlayColor (alpha 0: none).
struct SdfStyle {
  float Edge = 0.5f;
  float Softness = 0.05f;
  float FaceInset = 0.0f;
  float OutlineWidth = 0.0f;
  float OutlineSoftness = 0.0f;
  Color OutlineColor{0.0f, 0.0f, 0.0f, 1.0f};
  Platform::Vector2 UnderlayOffset{0.0f, 0.0f};
  float UnderlaySoftness = 0.0f;
  float UnderlayDilate = 0.0f;
  Color UnderlayColor{0.0f, 0.0f, 0.0f, 0.0f};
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

// What a batch does with the stencil buffer, which every DrawUi call starts at 0 and every
// drawing batch tests: a batch draws only where the stencil is 0. Cut and Uncut batches draw no
// colour: they add 1 to or take 1 from the stencil under their triangles, so a reverse mask
// cuts its shape out of what is drawn after it, and taking it back ends the cut.
enum class UiStencil : std::uint8_t { None, Cut, Uncut };

struct UiBatch {
  TextureId Texture = 0;
  UiMaterial Material = UiMaterial::Default;
  SdfStyle Sdf;  // read for SdfText only
  UiClip Clip;
  UiStencil Stencil = UiStencil::None;
  std::uint32_t FirstVertex = 0;
  std::uint32_t VertexCount = 0;  // a multiple of 3
};

}  // namespace VORN::Platform::Host
