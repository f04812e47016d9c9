#include "Engine/Ui/Hud/TowerMenu.h"

#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

TowerMenuController::TowerMenuController(UiManager& manager) : m_manager(manager) {}
TowerMenuController::~TowerMenuController() = default;
void TowerMenuController::Update(Ui::AbilitiesFrame&) {}
void TowerMenuController::FinishUpdate() {}

}  // namespace VORN::Engine::QVBridge
