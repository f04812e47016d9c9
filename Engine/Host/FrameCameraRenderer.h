#pragma once
// FrameCameraRenderer: draws the second cameras of the script-built UI's Camera frames into
// their render textures, before the main camera draws the scene, so the raw images that show
// those textures show this frame's picture.
//
// For each camera of the list, in order, that is active and has a target: the target is made
// on first use (RenderTextureTargets), cleared to the camera's background colour and depth, and
// the model draws queued for this frame (the scene as the main camera will draw it) are drawn
// through that camera; the queue stays for the main camera. A camera that draws the minimap's
// dots (DrawsMinimapDots) gets them queued for its pass alone, on the UI layer, dropped from the
// queue after it. Each camera draws only the queued draws of the layers in its culling mask (the
// minimap's: the UI and the terrain). The renderer's camera target is the screen again afterwards.
//
// Ownership: the renderer and the targets are borrowed and must outlive it. Main thread only.

#include <functional>
#include <span>

#include "Engine/Ui/InGame/FrameCamera.h"
#include "platform/canvas/RenderTextureTargets.h"
#include "platform/host/Camera.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::QVBridge {

class FrameCameraRenderer {
 public:
  FrameCameraRenderer(Platform::Host::Renderer& renderer, Platform::Canvas::RenderTextureTargets& targets) noexcept
      : m_renderer(&renderer), m_targets(&targets) {}

  // Queues the minimap's dots as seen by a camera (null: a minimap camera sees none).
  std::function<void(const Platform::Host::Camera&)> QueueMinimapDots;

  // Renders every camera of `cameras` as above; call it after the frame's model draws are
  // queued and before the main camera renders. Frees the targets of textures that are gone.
  void Render(std::span<Ui::FrameCamera* const> cameras);
  // The same over every live frame camera.
  void RenderLive() { Render(Ui::FrameCamera::Live()); }

 private:
  Platform::Host::Renderer* m_renderer;
  Platform::Canvas::RenderTextureTargets* m_targets;
};

}  // namespace VORN::Engine::QVBridge
