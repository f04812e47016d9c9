#pragma once
// Draws a canvas tree into a UiDrawList: active nodes in order (later siblings on top), each
// enabled image through an ImageSink and each enabled text through the canvas's TextDrawer, with
// the alpha of the canvas groups above multiplied in and a button's state colour on the image it
// targets. The drawer keeps its walk storage, so a steady tree draws without allocating once the
// draw list has grown to its size.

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

class CanvasDrawer {
 public:
  explicit CanvasDrawer(ImageSink& images) : m_images(&images) {}

  // Appends the tree's images and texts to `out` (which is not cleared first).
  void Draw(Canvas& canvas, UiDrawList& out);

 private:
  ImageSink* m_images;
  std::vector<Walk::Frame> m_stack;
};

}  // namespace VORN::Platform::Canvas
