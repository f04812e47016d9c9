#include "Engine/Ui/Hud/MiniMapView.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Ui/InGame/MiniMapCamera.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "Terrain/Loader/TerrainIo.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

UiManager::MiniMapView::MiniMapView(UiManager& manager) : m_manager(manager) {
  if (Node* panel = manager.Asset().Reference("m_miniMapUi")) m_panel = panel->Handle();
}

void UiManager::MiniMapView::Update() {
  Node* panel = m_panel.Get();
  Ui::InGameUi* host = m_manager.m_inGameUiHost.get();
  if (panel == nullptr || host == nullptr || m_manager.m_gameWorld == nullptr) return;
  if (m_aimedAt == m_manager.m_gameWorld && m_camera.Get() != nullptr) return;
  if (m_camera.Get() == nullptr) {
    if (m_failed) return;
    // The camera frame is made in the script-built UI's root, the one parent it takes, and then
    // moved into the panel, which it fills; the script-built UI's layout never places it.
    try {
      std::string error;
      Node& camera = host->NewCamera(host->GetRoot(), error);
      if (!error.empty()) Platform::Log::Warning("The HUD's minimap: " + error);
      camera.SetParent(*panel);
      panel->SetActive(true);
      camera.Transform.AnchorMin = {0.0f, 0.0f};
      camera.Transform.AnchorMax = {1.0f, 1.0f};
      camera.Transform.Pivot = {0.5f, 0.5f};
      camera.Transform.AnchoredPosition = {0.0f, 0.0f};
      camera.Transform.SizeDelta = {-8.0f, -8.0f};
      m_camera = camera.Handle();
    } catch (const std::exception& error) {
      m_failed = true;
      Platform::Log::Error(std::string("The HUD's minimap cannot be made: ") + error.what());
      return;
    }
  }
  Ui::InGameUILayoutComponent* frame = Ui::InGameUILayoutComponent::Of(m_camera);
  if (frame == nullptr) return;
  // The picture has the panel's size in pixels (at least one).
  const Platform::Canvas::Rect rect = m_camera.Get()->LocalRect();
  frame->SetCameraFrameSize(std::max(1, static_cast<std::int32_t>(rect.Width)), std::max(1, static_cast<std::int32_t>(rect.Height)), false);
  m_width = m_height = Ui::DefaultMiniMapSize;
  const auto* shared = m_manager.m_gameWorld->GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  const Terrain::TerrainIo* terrain = shared != nullptr ? shared->Services().TerrainIo : nullptr;
  if (terrain != nullptr && terrain->TerrainData().TileMapData) {
    m_width = terrain->TerrainData().TileMapData->MapWidth;
    m_height = terrain->TerrainData().TileMapData->MapHeight;
  }
  Ui::SetUpMiniMapCamera(*frame, m_width, m_height, false);
  // The whole map fits the panel's shape: its longer side relative to the picture's.
  const float aspect = rect.Height > 0.0f ? rect.Width / rect.Height : 1.0f;
  if (aspect > 0.0f && std::isfinite(aspect))
    frame->SetCameraOrthographicSize(std::max(static_cast<float>(m_height), static_cast<float>(m_width) / aspect));
  m_aimedAt = m_manager.m_gameWorld;
}

}  // namespace VORN::Engine::QVBridge
