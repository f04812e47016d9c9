#pragma once
// FrameCamera: the second camera of a Camera frame of the script-built UI, which renders what it
// sees into the render texture the frame shows.

#include <cstdint>
#include <memory>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::Ui {

class FrameCamera {
 public:
  std::shared_ptr<Platform::Canvas::RenderTexture> Target;
};

}  // namespace VORN::Engine::Ui
