#include "Engine/Ui/Hud/HeroStatus.h"

#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

HeroStatusUi::HeroStatusUi(UiManager& manager) : m_manager(manager) {}
HeroStatusUi::~HeroStatusUi() = default;
void HeroStatusUi::Update(Ui::AbilitiesFrame&) {}
void HeroStatusUi::Update(Ui::UnitStatusFrame&) {}
void HeroStatusUi::FinishUpdate() {}

}  // namespace VORN::Engine::QVBridge
