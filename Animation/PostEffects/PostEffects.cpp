#include "Animation/PostEffects/PostEffects.h"

#include <algorithm>

#include <fmt/format.h>

#include "math/Utilities/PerfettoHelper.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"

namespace VORN::ZQ_AnimationSystem {

Host::ScreenSize PostEffects::TargetSize(Host::ScreenSize screen, int level, std::string* error) {
  if (screen.Width <= 0 || screen.Height <= 0) return {0, 0};
  if (level < 0 || level >= static_cast<int>(targetResolution.size())) {
    if (error) *error = fmt::format("PostEffects: resolution level {0} is outside 0..2; using the screen's size", level);
    return screen;
  }
  float w = static_cast<float>(targetResolution[static_cast<std::size_t>(level)][0]);
  float h = static_cast<float>(targetResolution[static_cast<std::size_t>(level)][1]);
  if (screen.Height > screen.Width) std::swap(w, h);
  const float screenWidth = static_cast<float>(screen.Width);
  const float screenHeight = static_cast<float>(screen.Height);
  const float scale = std::min(1.0f, std::max(w / screenWidth, h / screenHeight));
  return {static_cast<int>(screenWidth * scale), static_cast<int>(screenHeight * scale)};
}

int PostEffects::DefaultResolutionLevel() {
  return !Platform::Device::Facts().SupportsInstancing || VivideUtil::IsLowMemoryMachine() ? 1 : 2;
}

PostEffects::PostEffects(Host::Renderer& renderer, Platform::Preferences& preferences, MaterialLoader loadMaterial)
    : m_renderer(renderer),
      m_preferences(preferences),
      m_loadMaterial(std::move(loadMaterial)),
      m_alive(std::make_shared<bool>(true)) {
  m_cameraRenderEventId = PerfettoHelper::PerfettoRegisterName("Camera.Render");
  m_onPreRenderEventId = PerfettoHelper::PerfettoRegisterName("PostEffects.OnPreRender");
  m_onPostRenderEventId = PerfettoHelper::PerfettoRegisterName("PostEffects.OnPostRender");
}

PostEffects::~PostEffects() {
  *m_alive = false;
  ReleaseTarget();
  m_renderer.DestroyRenderTarget(m_screenTarget);
}

void PostEffects::Start(Host::ScreenSize screen) {
  m_started = true;
  m_screenWidth = screen.Width;
  m_screenHeight = screen.Height;
  if (m_loadMaterial) {
    std::weak_ptr<bool> alive = m_alive;
    m_loadMaterial(PostEffectMaterialAddress, [this, alive](const Host::Material* material) {
      const auto living = alive.lock();
      if (!living || !*living) return;
      if (material) {
        postEffectMat = *material;
      } else {
        postEffectMat.reset();
      }
    });
  }

  // Multisampling and high dynamic range stay off: the host's cameras and render targets are
  // single-sampled with 8-bit colour, so there is no switch to turn off.
  m_currentResolutionLevel = m_preferences.GetInt(ResolutionLevelKey, DefaultResolutionLevel());
  std::string error;
  const Host::ScreenSize size = TargetSize(screen, m_currentResolutionLevel, &error);
  if (!error.empty()) Platform::Log::Error(error);
  m_rtWidth = size.Width;
  m_rtHeight = size.Height;

  const bool lowMemory = VivideUtil::IsLowMemoryMachine();
  m_useTempRt = !lowMemory;
  ReleaseTarget();  // a second start replaces the first one's target
  if (m_rtWidth >= 1 && m_rtHeight >= 1 && !lowMemory) CreateTarget({m_rtWidth, m_rtHeight});
}

void PostEffects::LateUpdate(Host::ScreenSize screen) {
  if (!m_started || !m_useTempRt) return;
  const bool resized = screen.Width != m_screenWidth || screen.Height != m_screenHeight;
  if (!resized && m_customRenderTexture != 0) return;
  if (screen.Width <= 0 || screen.Height <= 0) return;  // a minimised window: keep what there is
  ReleaseTarget();
  // The new target keeps the player's resolution level rather than growing to the full screen,
  // which would undo the level on every rotation or window resize.
  const Host::ScreenSize size = TargetSize(screen, m_currentResolutionLevel);
  m_rtWidth = size.Width;
  m_rtHeight = size.Height;
  CreateTarget(size);
  m_screenWidth = screen.Width;
  m_screenHeight = screen.Height;
}

void PostEffects::OnPreRender(std::int32_t frameCount) {
  PerfettoHelper::PerfettoPresentationEventBeginWithInteger(m_cameraRenderEventId, PerfettoHelper::Frame(), frameCount);
  PerfettoHelper::PerfettoPresentationEventBegin(m_onPreRenderEventId);
  if (m_customRenderTexture != 0) {
    // Callbacks may add callbacks for the render after this one.
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(OnPreRenderCalled);
    for (auto& callback : callbacks) {
      if (callback) callback();
    }
    m_cameraTarget = m_customRenderTexture;
    m_renderer.SetCameraTarget(m_customRenderTexture);
  }
  PerfettoHelper::PerfettoPresentationEventEnd();
}

void PostEffects::OnPostRender() {
  PerfettoHelper::PerfettoPresentationEventBegin(m_onPostRenderEventId);
  if (m_customRenderTexture != 0) {
    m_cameraTarget = 0;
    m_renderer.SetCameraTarget(0);
    m_outputCurrent = true;
    // Callbacks may add callbacks for the render after this one.
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(OnPostRenderCalled);
    for (auto& callback : callbacks) {
      if (callback) callback();
    }
    m_renderer.Blit(m_customRenderTexture, 0, postEffectMat ? &*postEffectMat : nullptr, 0);
  }
  PerfettoHelper::PerfettoPresentationEventEnd();
  PerfettoHelper::PerfettoPresentationEventEnd();
}

std::function<void()> PostEffects::UpdateCamTexture(std::function<void(Host::RenderTargetId)> action) {
  return [this, action = std::move(action)] {
    // Made on first use, and again after the screen changed size (LateUpdate notes the size).
    const auto desc = m_renderer.RenderTargetDescription(m_screenTarget);
    if (desc && (desc->Width != m_screenWidth || desc->Height != m_screenHeight)) {
      m_renderer.DestroyRenderTarget(m_screenTarget);
      m_screenTarget = 0;
    }
    if (m_screenTarget == 0) {
      m_screenTarget = m_renderer.CreateRenderTarget({m_screenWidth, m_screenHeight});
    }
    if (m_screenTarget == 0) return;  // no screen to capture
    // The camera's target is still the screen here, which holds the last frame with its UI.
    m_renderer.Blit(m_cameraTarget, m_screenTarget, nullptr, 0);
    if (action) action(m_screenTarget);
  };
}

void PostEffects::CreateTarget(Host::ScreenSize size) {
  m_customRenderTexture = m_renderer.CreateRenderTarget({size.Width, size.Height, Host::RenderTargetFormat::Rgba8, 24});
}

void PostEffects::ReleaseTarget() {
  if (m_cameraTarget == m_customRenderTexture && m_cameraTarget != 0) {
    m_cameraTarget = 0;
    m_renderer.SetCameraTarget(0);
  }
  m_renderer.DestroyRenderTarget(m_customRenderTexture);
  m_customRenderTexture = 0;
}

}  // namespace VORN::ZQ_AnimationSystem
