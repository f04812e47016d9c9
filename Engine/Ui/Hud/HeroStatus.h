#pragma once
// HeroStatusUi: the hero status slots of the HUD. The hub hands it the hero abilities frames
// (TypeId 2) and the hero unit status frames (TypeId 3) every pass they exist, then calls
// FinishUpdate once a pass. Main thread only.

#include <cstdint>
#include <memory>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class HeroStatusUi {
 public:
  explicit HeroStatusUi(UiManager& manager);
  ~HeroStatusUi();
  HeroStatusUi(const HeroStatusUi&) = delete;
  HeroStatusUi& operator=(const HeroStatusUi&) = delete;

  void Update(Ui::AbilitiesFrame& frame);
  void Update(Ui::UnitStatusFrame& frame);
  void FinishUpdate();

 private:
  UiManager& m_manager;
};

}  // namespace VORN::Engine::QVBridge
