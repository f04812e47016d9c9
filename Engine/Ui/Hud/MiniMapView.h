#pragma once
// UiManager::MiniMapView: the HUD's corner minimap. Under the asset's minimap panel
// ("m_miniMapUi") it makes one camera frame of the script-built UI, filling the panel, whose
// camera looks down on the whole map (fitted to the panel's shape) and draws the minimap's dots
// (Ui::SetUpMiniMapCamera); the scene presenter renders it into the frame's texture like every
// camera frame. The panel shows from the first bound pass, when the camera is made; the camera
// is aimed again whenever the hub is bound to another world, over the level's terrain size
// (32 x 32 without terrain). Without the panel or the script-built UI's host there is no
// minimap. Main thread only.

#include <cstdint>

#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

class UiManager::MiniMapView {
 public:
  // The panel from the asset; none: the view does nothing.
  explicit MiniMapView(UiManager& manager);
  // Once a bound pass.
  void Update();

  Node* Panel() const noexcept { return m_panel.Get(); }
  // The camera frame; none before the first bound pass or without the script-built UI.
  Node* CameraFrame() const noexcept { return m_camera.Get(); }
  std::int32_t MapWidth() const noexcept { return m_width; }
  std::int32_t MapHeight() const noexcept { return m_height; }

 private:
  UiManager& m_manager;
  Platform::Canvas::NodeHandle m_panel, m_camera;
  const Simulation::Bootstrap::GameWorld* m_aimedAt = nullptr;
  std::int32_t m_width = 0, m_height = 0;
  bool m_failed = false;  // the camera frame could not be made: no more tries
};

}  // namespace VORN::Engine::QVBridge
