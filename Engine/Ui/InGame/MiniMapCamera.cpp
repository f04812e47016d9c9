/*
 * Aims a frame's camera down at the middle of a map by passing each setting through the frame's
 * own setters; no state is kept here, so a changed map size needs another call.
 */
#include "Engine/Ui/InGame/MiniMapCamera.h"

#include <algorithm>

#include "Engine/Ui/InGame/FrameCamera.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::Ui {

namespace {
// The layers a minimap camera sees.
constexpr std::int32_t UiLayer = Platform::Host::RenderLayers::UI;
constexpr std::int32_t TerrainLayer = Platform::Host::RenderLayers::Terrain;
}  // namespace

void SetUpMiniMapCamera(InGameUILayoutComponent& frame, std::int32_t width, std::int32_t height, bool hideTerrain) {
  // A frame without a camera skips the dots flag, and the settings below are still applied.
  if (FrameCamera* camera = frame.GetFrameCamera()) camera->DrawsMinimapDots = true;
  frame.SetCameraOrthographic(true);
  frame.SetCameraOrthographicSize(static_cast<float>(std::max(width, height)));
  frame.SetCameraFrameType(false, false);
  frame.SetCameraFrameRotation(90, 0, 0);
  // A 64 x 32 map gives size 64 and position (32, 6, 16).
  frame.SetCameraFramePosition(static_cast<float>(width) * 0.5f, 6, static_cast<float>(height) * 0.5f);
  frame.SetCameraFrameCullingMask(hideTerrain ? (1 << UiLayer) : (1 << UiLayer) | (1 << TerrainLayer));
}

}  // namespace VORN::Engine::Ui
