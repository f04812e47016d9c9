#include "Engine/Ui/Hud/WaveIndicator.h"

#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

WaveIndicatorController::WaveIndicatorController(UiManager& manager) : m_manager(manager) {}
WaveIndicatorController::~WaveIndicatorController() = default;
void WaveIndicatorController::Update(const Ui::WaveStatusFrame&) {}

}  // namespace VORN::Engine::QVBridge
