/*
 * Replays the frame's queued model draws once per usable camera, adding a camera's own dots to the
 * end of the queue and cutting them off after its pass.
 */
#include "Engine/Host/FrameCameraRenderer.h"

namespace VORN::Engine::QVBridge {

void FrameCameraRenderer::Render(std::span<Ui::FrameCamera* const> cameras) {
  m_targets->Collect();
  bool drew = false;
  for (Ui::FrameCamera* camera : cameras) {
    if (camera == nullptr || !camera->Active || !camera->Target) continue;
    const Platform::Host::RenderTargetId target = m_targets->TargetFor(camera->Target);
    if (target == 0 || !m_renderer->SetCameraTarget(target)) continue;
    drew = true;
    m_renderer->ClearCameraTarget(camera->Background);
    // The camera's picture has the target's shape.
    Platform::Host::Camera view = camera->Camera;
    view.PixelWidth = camera->Target->Width;
    view.PixelHeight = camera->Target->Height;
    // The queue's length marks where the scene ends: with 40 scene draws and 5 dots, 45 are
    // rendered and the last 5 are then discarded, so the next camera starts from 40 again.
    const std::size_t scene = m_renderer->QueuedModelDraws().size();
    if (camera->DrawsMinimapDots && QueueMinimapDots) {
      // The dots are the minimap's own drawing: they stand on the UI layer.
      const Platform::Host::ScopedDrawLayer onUi(*m_renderer, Platform::Host::RenderLayers::UI);
      QueueMinimapDots(view);
    }
    m_renderer->RenderQueuedModels(view.ViewProjection(), camera->CullingMask);
    m_renderer->DiscardModelDrawsAfter(scene);
  }
  if (drew) m_renderer->SetCameraTarget(0);
}

}  // namespace VORN::Engine::QVBridge
