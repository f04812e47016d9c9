#pragma once
// A blurred capture of the last frame shown in a raw image of a UI screen, at the screen's full
// size. Where no capture is possible (no PostEffects, a low-memory device) the image is tinted
// grey and the screen's low-memory object is shown instead. Nothing in the engine calls
// RenderToTarget: UI screens and scripts that carry one do.
//
// The component owns its capture target while enabled; disabling it releases the target and
// clears the image. Main thread only.

#include <memory>

#include "Animation/Blur/BlurCapture.h"

namespace VORN::ZQ_AnimationSystem {

class BlurScreen {
 public:
  static constexpr Host::Color LowMemoryTint{0.3f, 0.3f, 0.3f, 0.5f};

  // The raw image the result is shown in.
  struct RawImage {
    Host::TextureId Texture = 0;
    Host::Color Tint = Host::Colors::White;
  };

  // Engine awake: makes the blur material and hides the low-memory object.
  explicit BlurScreen(BlurServices services);
  ~BlurScreen();
  BlurScreen(const BlurScreen&) = delete;
  BlurScreen& operator=(const BlurScreen&) = delete;

  void RenderToTarget();
  // The blur step on source `source` (0: none).
  void RenderToTargetCall(Host::RenderTargetId source);
  void OnDisable();

  bool BlurUI = false;
  int BlurTimes = 2;
  RawImage Image;
  bool LowMemoryObjectShown() const noexcept { return m_lowMemoryShown; }
  Host::RenderTargetId TargetTexture() const noexcept { return m_targetTexture; }
  const Host::Material& BlurMaterial() const noexcept { return m_blurMat; }

 private:
  BlurServices m_services;
  std::shared_ptr<bool> m_alive;
  Host::Material m_blurMat;
  Host::RenderTargetId m_targetTexture = 0;
  bool m_lowMemoryShown = false;
};

}  // namespace VORN::ZQ_AnimationSystem
