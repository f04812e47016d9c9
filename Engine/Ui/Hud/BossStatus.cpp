#include "Engine/Ui/Hud/BossStatus.h"

#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

BossStatusUi::BossStatusUi(UiManager& manager, std::int32_t mode) : m_manager(manager), m_mode(mode) {}
BossStatusUi::~BossStatusUi() = default;
void BossStatusUi::Update(Ui::UnitStatusFrame&) {}
void BossStatusUi::FinishUpdate() {}

}  // namespace VORN::Engine::QVBridge
