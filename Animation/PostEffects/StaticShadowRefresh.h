#pragma once
// The hook the prop-layer operations call after they showed, hid, loaded or unloaded a layer:
// it refreshes the scene's shadow camera when static shadows are on and a camera exists. Calls
// within one frame coalesce into one render in the frame after (ShadowCamera::Refresh restarts
// its routine), so a script that toggles several layers costs one shadow render.

#include <functional>

#include "Animation/PostEffects/ShadowCamera.h"

namespace VORN::ZQ_AnimationSystem {

// `findCamera` returns the scene's shadow camera or null; both functions are asked at each call.
std::function<void()> MakeStaticShadowRefresh(std::function<ShadowCamera*()> findCamera,
                                              std::function<bool()> staticShadowsEnabled);

}  // namespace VORN::ZQ_AnimationSystem
