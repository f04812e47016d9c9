// Kept apart from the drawer so that code drawing through its own sink does not need the image
// geometry linked in.
#include "platform/canvas/CanvasDrawer.h"

namespace VORN::Platform::Canvas {

namespace {

class GeometrySink final : public ImageSink {
 public:
  void Append(const ImageGeometry& image, const Affine2D& toScreen, const UiClip& clip, UiDrawList& out) override {
    AppendImageGeometry(image, toScreen, clip, out);
  }
};

}  // namespace

ImageSink& GeometryImageSink() {
  static GeometrySink sink;
  return sink;
}

}  // namespace VORN::Platform::Canvas
