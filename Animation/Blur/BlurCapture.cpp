#include "Animation/Blur/BlurCapture.h"

namespace VORN::ZQ_AnimationSystem {

Host::Material MakeBlurMaterial() {
  Host::Material material{std::string(Host::BlurShader)};
  material.SetFloat("_Radius", 1.0f);
  return material;
}

void CaptureForBlur(const BlurServices& services, bool blurUI, const std::shared_ptr<bool>& alive,
                    std::function<void(Host::RenderTargetId source, bool deferred)> blurStep) {
  PostEffects* postEffects = services.FindPostEffects ? services.FindPostEffects() : nullptr;
  if (!postEffects || !services.ScreenSize) return;
  const Host::ScreenSize screen = services.ScreenSize();
  if (screen.Width <= 0 || screen.Height <= 0) return;
  std::weak_ptr<bool> living = alive;
  if (!blurUI) {
    // A target the camera did not draw into last frame holds an old scene or none: the capture
    // waits for the next render into it. Without a target there is nothing to wait for.
    if (postEffects->OutputTexture() == 0 || postEffects->OutputTextureCurrent()) {
      blurStep(postEffects->OutputTexture(), false);
      return;
    }
    // The queue is the component's own, so the component outlives the callback.
    postEffects->OnPostRenderCalled.push_back([postEffects, living, step = std::move(blurStep)] {
      const auto token = living.lock();
      if (token && *token) step(postEffects->OutputTexture(), true);
    });
    return;
  }
  postEffects->OnPreRenderCalled.push_back(
      postEffects->UpdateCamTexture([living, step = std::move(blurStep)](Host::RenderTargetId source) {
        const auto token = living.lock();
        if (token && *token) step(source, true);
      }));
}

}  // namespace VORN::ZQ_AnimationSystem
