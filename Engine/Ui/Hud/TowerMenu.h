#pragma once
// TowerMenuController: the tower menu of the HUD. The hub hands it the abilities frame of the
// selected tower (TypeId 0) each pass it exists, then calls FinishUpdate once a pass; a pass
// without the frame closes the menu. Main thread only.

#include <cstdint>
#include <memory>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class TowerMenuController {
 public:
  explicit TowerMenuController(UiManager& manager);
  ~TowerMenuController();
  TowerMenuController(const TowerMenuController&) = delete;
  TowerMenuController& operator=(const TowerMenuController&) = delete;

  void Update(Ui::AbilitiesFrame& frame);
  void FinishUpdate();

 private:
  UiManager& m_manager;
};

}  // namespace VORN::Engine::QVBridge
