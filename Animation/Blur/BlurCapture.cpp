#include "Animation/Blur/BlurCapture.h"

namespace VORN::ZQ_AnimationSystem {

Host::Material MakeBlurMaterial() {
  Host::Material material{std::string(Host::BlurShader)};
  material.SetFloat("_Radius", 1.0f);
  return material;
}

void CaptureForBlur(const BlurServices& services, bool blurUI, const std::shared_ptr<bool>& alive,
                    std::function<void(Host::RenderTargetId)> blurStep) {
  PostEffects* postEffects = services.FindPostEffects ? services.FindPostEffects() : nullptr;
  if (!postEffects || !services.ScreenSize) return;
  const Host::ScreenSize screen = services.ScreenSize();
  if (screen.Width <= 0 || screen.Height <= 0) return;
  if (!blurUI) {
    blurStep(postEffects->OutputTexture());
    return;
  }
  std::weak_ptr<bool> living = alive;
  postEffects->OnPreRenderCalled.push_back(
      postEffects->UpdateCamTexture([living, step = std::move(blurStep)](Host::RenderTargetId source) {
        const auto token = living.lock();
        if (token && *token) step(source);
      }));
}

}  // namespace VORN::ZQ_AnimationSystem
