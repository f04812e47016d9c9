#pragma once
// FrameCamera: the second camera of a Camera frame of the script-built UI. It renders what it
// sees into the render texture the frame's raw image shows. The frame component owns it and
// switches it on and off with the frame; whoever draws the scene (a drawn game's presenter)
// renders every active camera of Live() into its target before the UI is drawn.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/CanvasTree.h"
#include "platform/host/Camera.h"
#include "platform/host/UiDraw.h"

namespace VORN::Engine::Ui {

class FrameCamera {
 public:
  FrameCamera();
  ~FrameCamera();
  FrameCamera(const FrameCamera&) = delete;
  FrameCamera& operator=(const FrameCamera&) = delete;

  // Every frame camera alive in the process, in the order they were made.
  static const std::vector<FrameCamera*>& Live() noexcept;

  Platform::Host::Camera Camera;  // position, rotation, projection; pixel size follows Target
  std::shared_ptr<Platform::Canvas::RenderTexture> Target;
  Platform::Host::Color Background{0.0f, 0.0f, 0.0f, 0.0f};  // cleared to this solid colour
  std::int32_t CullingMask = -1;                             // layers drawn (bit per layer)
  bool Active = true;                                        // follows the frame's activity
  std::string Name;                                          // the frame's name + " Camera"
  // Set by the minimap frame: the minimap's dots draw for this camera.
  bool DrawsMinimapDots = false;
};

}  // namespace VORN::Engine::Ui
