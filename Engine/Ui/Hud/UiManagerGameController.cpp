// The hub's side of the game controller: the operations that leave the level, the gold
// accounting's statistics and the end-of-game routine.
#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

void UiManager::UpdateEndOfGame() {}

}  // namespace VORN::Engine::QVBridge
