#pragma once
// BossStatusUi: the boss status bars (mode 0, unit status frames of TypeId 5) and the big boss
// bar (mode 1, TypeId 11). The hub hands each its frames every pass they exist, then calls
// FinishUpdate once a pass. Main thread only.

#include <cstdint>
#include <memory>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class BossStatusUi {
 public:
  BossStatusUi(UiManager& manager, std::int32_t mode);
  ~BossStatusUi();
  BossStatusUi(const BossStatusUi&) = delete;
  BossStatusUi& operator=(const BossStatusUi&) = delete;

  void Update(Ui::UnitStatusFrame& frame);
  void FinishUpdate();

 private:
  UiManager& m_manager;
  std::int32_t m_mode;
};

}  // namespace VORN::Engine::QVBridge
