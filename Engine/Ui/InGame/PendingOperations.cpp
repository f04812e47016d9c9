// Stand-in bodies, weak so that the real ones replace them, for the operations of the host and
// the frame component whose files land separately (tooltip and hit testing, scroll blocking,
// click callbacks). Remove this file once InputBlocking.cpp and UiStates.cpp define them.
#include "Engine/Ui/InGame/InGameUi.h"

namespace VORN::Engine::Ui {

[[gnu::weak]] void InGameUILayoutComponent::ButtonOnclickCallback() {}

}  // namespace VORN::Engine::Ui
