#pragma once
// The blurred background: a capture of the last frame, sharp and blurred at half the screen's
// size, drawn on a quad at the camera's near plane that the background shader spreads over the
// screen, mixing the two by "_BlendValue". The weather manager owns one (disabled at first) and
// fades it in and out.
//
// The quad owns its capture targets while enabled; disabling it releases them and forgets the
// image, so each showing captures afresh. It owns its quad mesh and destroys it with itself.
// Main thread only.

#include <memory>
#include <optional>

#include "Animation/Blur/BlurCapture.h"
#include "Animation/Weather/WeatherScene.h"

namespace VORN::ZQ_AnimationSystem {

class BackgroundQuad final : public ZQ_WeatherSystem::IWeatherBackgroundQuad {
 public:
  static constexpr std::string_view BackgroundShader = "Effect/Background";

  explicit BackgroundQuad(BlurServices services);
  ~BackgroundQuad() override;
  BackgroundQuad(const BackgroundQuad&) = delete;
  BackgroundQuad& operator=(const BackgroundQuad&) = delete;

  // Takes the main camera, makes the blur material, and the background material and quad mesh
  // when they are not set. Run by each operation below when not yet done.
  void Init();
  // Shows `texture` ("_MainTex").
  void SetTexture(Host::TextureId texture);
  void SetBlend(float blendValue) override;
  // Forgets both images, captures, then shows the capture and its blurred copy.
  void SetBlurScreenAsTexture() override;
  void RenderToTarget();
  // The blur step on source `source` (0: none).
  void RenderToTargetCall(Host::RenderTargetId source);

  bool IsEnabled() const override { return m_enabled; }
  void SetEnabled(bool enabled) override;
  // Every frame while enabled: queues the quad's draw when there is an image to show.
  void Draw();

  // ---- State ----
  Host::TextureId BackgroundImage = 0;
  Host::TextureId BackgroundBlurImage = 0;
  std::optional<Host::Material> BackgroundMat;
  Host::MeshId QuadMesh = 0;
  bool BlurUI = false;
  int BlurTimes = 2;
  Host::RenderTargetId TargetTexture() const noexcept { return m_targetTexture; }
  Host::RenderTargetId BlurTexture() const noexcept { return m_blurTexture; }
  bool IsInit() const noexcept { return m_isInit; }
  const Host::Material& BlurMaterial() const noexcept { return m_blurMat; }

  // The quad's mesh: four corners at +-0.5 in the xy plane, two triangles.
  static Host::MeshData QuadMeshData();

 private:
  void ReleaseTargets();

  BlurServices m_services;
  std::shared_ptr<bool> m_alive;
  Host::Material m_blurMat;
  Host::RenderTargetId m_targetTexture = 0;
  Host::RenderTargetId m_blurTexture = 0;
  Host::MeshId m_ownMesh = 0;  // the quad Init made, destroyed with the component
  bool m_hasCamera = false;
  bool m_enabled = false;
  bool m_isInit = false;
};

}  // namespace VORN::ZQ_AnimationSystem
