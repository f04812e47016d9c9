// The hub's HUD input: the ability and hero buttons, the script joysticks and the developer text
// command.
#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

void UiManager::UpdateCommandTextInput() {}

}  // namespace VORN::Engine::QVBridge
