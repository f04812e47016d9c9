#include "Engine/Ui/Hud/FloatingNumbers.h"

#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

DamageNumberController::DamageNumberController(UiManager& manager) : m_manager(manager) {}
DamageNumberController::~DamageNumberController() = default;
void DamageNumberController::Update() {}
void DamageNumberController::Release() {}

FloatingTextController::FloatingTextController(UiManager& manager) : m_manager(manager) {}
FloatingTextController::~FloatingTextController() = default;
void FloatingTextController::Update() {}
void FloatingTextController::Release() {}

}  // namespace VORN::Engine::QVBridge
