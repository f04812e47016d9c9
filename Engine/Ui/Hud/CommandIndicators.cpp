#include "Engine/Ui/Hud/CommandIndicators.h"

#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

CommandIndicator::CommandIndicator(UiManager& manager, Platform::Canvas::Node*) : m_manager(manager) {}
CommandIndicator::~CommandIndicator() = default;
void CommandIndicator::Update() {}

}  // namespace VORN::Engine::QVBridge
