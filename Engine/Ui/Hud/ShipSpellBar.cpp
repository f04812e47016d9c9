#include "Engine/Ui/Hud/ShipSpellBar.h"

#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

ShipSpellController::ShipSpellController(UiManager& manager, std::int32_t mode) : m_manager(manager), m_mode(mode) {}
ShipSpellController::~ShipSpellController() = default;
void ShipSpellController::Update(Ui::AbilitiesFrame&) {}
void ShipSpellController::FinishUpdate() {}

ShipStatusUi::ShipStatusUi(UiManager& manager) : m_manager(manager) {}
ShipStatusUi::~ShipStatusUi() = default;
void ShipStatusUi::Update(Ui::UnitStatusFrame&) {}
void ShipStatusUi::FinishUpdate() {}

}  // namespace VORN::Engine::QVBridge
