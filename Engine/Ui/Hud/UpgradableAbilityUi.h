#pragma once
// The views of abilities frames of TypeId 3 (the upgrade marker over a unit) that the hub
// makes on first sight through UiManager::UpgradableAbilityViews, by default
// MakeUpgradableAbilityView. Main thread only.

#include <cstdint>
#include <memory>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

// The default factory of the hub: a view for the frame, or none.
std::unique_ptr<AbilityFrameUi> MakeUpgradableAbilityView(UiManager& manager, Ui::AbilitiesFrame& frame);

}  // namespace VORN::Engine::QVBridge
