#pragma once
// Draws a canvas tree into a UiDrawList: active nodes in order (later siblings on top), each
// enabled image through an ImageSink, each enabled raw image as a quad and each enabled text
// through the canvas's TextDrawer, with the alpha of the canvas groups above multiplied in and a
// button's state colour on the image it targets. The drawer keeps its walk storage, so a steady
// tree draws without allocating once the draw list has grown to its size.
//
// Masks: an enabled plain mask clips what its descendants draw to its rectangle (the draw
// list's clip; a rotated mask clips to its rectangle's screen bounding box), nested masks to
// the part they share; its own image shows only when ShowGraphic is on. An enabled reverse mask
// draws its own image (when ShowGraphic) and then cuts its exact quad out of what is drawn after
// it through the stencil (UiStencil::Cut), up to the end of the list, or only out of its own
// children when OnlyAffectChildren (an Uncut after its subtree).
//
// Raw images: the quad of the node's rectangle with its UvRect, tinted by its colour times its
// material's colour; textured with the pixels of its render texture when a RenderTextureSource
// has a texture for it, else filled with the tint. A picture's rows run from the top, a render
// target's from the bottom (a camera drew it): the texture coordinates follow, so both show the
// right way up.
//
// Input fields: before drawing, each input field's text node and placeholder are brought in
// line with its value (ShowInputFieldValue), so a value set from code shows at once.

#include <memory>
#include <vector>

#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/CanvasWalk.h"

namespace VORN::Platform::Canvas {

// Where the drawer hands an image's geometry: the engine's sink appends its triangles
// (AppendImageGeometry); tests record what arrives.
class ImageSink {
 public:
  virtual ~ImageSink() = default;
  virtual void Append(const ImageGeometry& image, const Affine2D& toScreen, const UiClip& clip, UiDrawList& out) = 0;
};

// The sink that appends the image's triangles with AppendImageGeometry.
ImageSink& GeometryImageSink();

// The texture that shows a render texture's pixels, or 0 when there is none (yet).
class RenderTextureSource {
 public:
  virtual ~RenderTextureSource() = default;
  virtual Host::TextureId TextureFor(const std::shared_ptr<RenderTexture>& texture) = 0;
  // Whether the texture's rows run from the bottom up, as a camera draws into a target.
  virtual bool RowsFromBottom(const std::shared_ptr<RenderTexture>& /*texture*/) { return false; }
};

class CanvasDrawer {
 public:
  explicit CanvasDrawer(ImageSink& images) : m_images(&images) {}

  // Render textures of raw images come from `source` (null: raw images show their tint). The
  // source must outlive its use here.
  void SetRenderTextures(RenderTextureSource* source) noexcept { m_renderTextures = source; }

  // Appends the tree's images and texts to `out` (which is not cleared first).
  void Draw(Canvas& canvas, UiDrawList& out);

 private:
  struct Cut {
    const Node* Mask;
    UiVertex Quad[6];
    UiClip Clip;
  };
  ImageSink* m_images;
  RenderTextureSource* m_renderTextures = nullptr;
  std::vector<Walk::Frame> m_stack;
  std::vector<Cut> m_cuts;  // reverse masks that cut only their children, innermost last
};

}  // namespace VORN::Platform::Canvas
