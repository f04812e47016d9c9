#include "Engine/Ui/Hud/UpgradableAbilityUi.h"

#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

std::unique_ptr<AbilityFrameUi> MakeUpgradableAbilityView(UiManager&, Ui::AbilitiesFrame&) { return nullptr; }

}  // namespace VORN::Engine::QVBridge
