#pragma once
// What the blurred-capture components share: the services they reach the scene through, the blur
// material and the capture step (take the level camera's off-screen target, or, with the UI, the
// screen as last presented before the camera's next render).

#include <functional>
#include <memory>

#include "Animation/PostEffects/PostEffects.h"
#include "platform/host/Camera.h"
#include "platform/host/HostBackend.h"
#include "platform/host/Material.h"
#include "platform/host/RenderTargetPool.h"
#include "platform/host/Renderer.h"

namespace VORN::ZQ_AnimationSystem {

// The renderer and the pool must outlive the component; the functions are asked afresh at each
// capture or draw.
struct BlurServices {
  Host::Renderer* Renderer = nullptr;
  Host::RenderTargetPool* Pool = nullptr;           // the engine's temporary targets
  std::function<PostEffects*()> FindPostEffects;    // the scene's PostEffects, or null
  std::function<Host::ScreenSize()> ScreenSize;     // the screen in pixels
  std::function<const Host::Camera*()> MainCamera;  // the scene's main camera, or null
};

// The blur material: BlurShader with "_Radius" 1; passes 1 and 2 run alternately.
inline constexpr int BlurFirstPass = 1;
inline constexpr int BlurSecondPass = 2;
Host::Material MakeBlurMaterial();

// The capture step both components run. Does nothing without a PostEffects or a positive
// screen. Without `blurUI` `blurStep` runs at once with the off-screen target, or, when the
// target does not hold the last scene (the camera drew that frame straight to the screen),
// after the camera's next render into it; with `blurUI` it is queued on the PostEffects'
// pre-render callbacks with the screen as last presented. The step learns whether it runs
// later than the call. `alive` guards a queued step against its component being gone by then.
void CaptureForBlur(const BlurServices& services, bool blurUI, const std::shared_ptr<bool>& alive,
                    std::function<void(Host::RenderTargetId source, bool deferred)> blurStep);

}  // namespace VORN::ZQ_AnimationSystem
