/*
 * Takes a blurred picture of the scene into a render target that the component keeps, and shows it
 * through Image. RenderToTarget hands the blur step to CaptureForBlur, which runs it at once or
 * after a later render. The step either fills Image or switches to the grey low-memory look.
 */
#include "Animation/Blur/BlurScreen.h"

namespace VORN::ZQ_AnimationSystem {

BlurScreen::BlurScreen(BlurServices services)
    : m_services(std::move(services)), m_alive(std::make_shared<bool>(true)), m_blurMat(MakeBlurMaterial()) {}

// A queued step captures this, so the flag is cleared to make CaptureForBlur skip it once the
// component is gone.
BlurScreen::~BlurScreen() {
  *m_alive = false;
  if (m_services.Renderer) m_services.Renderer->DestroyRenderTarget(m_targetTexture);
}

void BlurScreen::RenderToTarget() {
  CaptureForBlur(m_services, BlurUI, m_alive, [this](Host::RenderTargetId source, bool) { RenderToTargetCall(source); });
}

void BlurScreen::RenderToTargetCall(Host::RenderTargetId source) {
  PostEffects* postEffects = m_services.FindPostEffects ? m_services.FindPostEffects() : nullptr;
  const bool canCapture = postEffects && postEffects->UseTempRt() && source != 0 && m_services.Renderer &&
                          m_services.Pool && m_services.ScreenSize;
  if (canCapture) {
    Host::Renderer& renderer = *m_services.Renderer;
    const Host::ScreenSize screen = m_services.ScreenSize();
    const Host::RenderTargetDesc full{screen.Width, screen.Height};
    if (m_targetTexture == 0) m_targetTexture = renderer.CreateRenderTarget(full);
    const Host::RenderTargetId temporary = m_targetTexture != 0 ? m_services.Pool->Get(full) : 0;
    if (temporary != 0) {
      renderer.Blit(source, m_targetTexture, nullptr, 0);
      // Each round ends back in m_targetTexture, so the default 2 costs four blits and 0 leaves
      // the sharp copy.
      for (int i = 0; i < BlurTimes; ++i) {
        renderer.Blit(m_targetTexture, temporary, &m_blurMat, BlurFirstPass);
        renderer.Blit(temporary, m_targetTexture, &m_blurMat, BlurSecondPass);
      }
      m_services.Pool->Release(temporary);
      Image.Texture = renderer.RenderTargetTexture(m_targetTexture);
      Image.Tint = Host::Colors::White;
      m_lowMemoryShown = false;
      return;
    }
  }
  // Also reached when either target could not be obtained; Image.Texture keeps what it had.
  Image.Tint = LowMemoryTint;
  m_lowMemoryShown = true;
}

void BlurScreen::OnDisable() {
  if (m_services.Renderer) m_services.Renderer->DestroyRenderTarget(m_targetTexture);
  m_targetTexture = 0;
  Image.Texture = 0;
}

}  // namespace VORN::ZQ_AnimationSystem
