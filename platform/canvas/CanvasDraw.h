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
#include "platform/host/UiDraw.h"

namespace VORN::Platform::Canvas {

// The vertex, material, text style, clip and batch types are the host's, so that the renderer
// draws a list's arrays as they stand (Host::Renderer::DrawUi(list.Vertices(), list.Batches())).
using UiVertex = Host::UiVertex;
// Default: texture times tint (TextureId 0 draws the tint alone). Grey: the texture's luminance
// times tint. SdfText: a single-channel signed-distance glyph atlas (see Host::SdfStyle).
using UiMaterial = Host::UiMaterial;
using SdfStyle = Host::SdfStyle;
// A clip rectangle in screen pixels; Width or Height below 0 means "no clip".
using UiClip = Host::UiClip;
using UiBatch = Host::UiBatch;
using UiStencil = Host::UiStencil;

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

  // Appends triangles that only change the stencil (Cut or Uncut; see Host::UiStencil), in a
  // batch of their own.
  void AddStencil(UiStencil op, std::span<const UiVertex> vertices, const UiClip& clip = {});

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
