#pragma once
// The ship's spell bar (mode 0, abilities frames of TypeId 1) and the joystick ability bar
// (mode 1, TypeId 4), and the ship status view (unit status frames of TypeId 2). The hub hands
// each its frames every pass they exist and then calls FinishUpdate once a pass (the joystick
// ability bar has none). Main thread only.

#include <cstdint>
#include <memory>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class ShipSpellController {
 public:
  ShipSpellController(UiManager& manager, std::int32_t mode);
  ~ShipSpellController();
  ShipSpellController(const ShipSpellController&) = delete;
  ShipSpellController& operator=(const ShipSpellController&) = delete;

  void Update(Ui::AbilitiesFrame& frame);
  void FinishUpdate();

 private:
  UiManager& m_manager;
  std::int32_t m_mode;
};

class ShipStatusUi {
 public:
  explicit ShipStatusUi(UiManager& manager);
  ~ShipStatusUi();
  ShipStatusUi(const ShipStatusUi&) = delete;
  ShipStatusUi& operator=(const ShipStatusUi&) = delete;

  void Update(Ui::UnitStatusFrame& frame);
  void FinishUpdate();
  // The ship's health in percent as last shown (0 before the first frame).
  std::int32_t ShipHpPercentage() const noexcept { return m_shipHpPercentage; }

 private:
  UiManager& m_manager;
  std::int32_t m_shipHpPercentage = 0;
};

}  // namespace VORN::Engine::QVBridge
