#pragma once
// What the frame functions of the scripting interface share with the rest of the runtime: the
// UI size multiplier and the names of the functions that act on the script-built UI alone.

#include <optional>
#include <set>
#include <string>

#include "Animation/Tweening/Ease.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"

namespace VORN::Animation::Tweening {
class Tween;
}

namespace VORN::Engine::Ui {
class InGameUi;
class InGameUILayoutComponent;
}  // namespace VORN::Engine::Ui

namespace VORN::Engine::Scripting::UiFrameApi {

// The game's script-built UI; raises when the game has none.
Ui::InGameUi& UiObject();
// The live frame a function needs; raises, naming the function, for nil, a destroyed frame and a
// node that is no frame.
Ui::InGameUILayoutComponent& Need(const ApiFrame& frame, const char* function);
Ui::InGameUILayoutComponent& Need(ApiFrameNode frame, const char* function);

// The UI size multiplier, 1 at start, kept for the whole process.
float UiSizeMultiplier() noexcept;
// `size` times the multiplier.
float AdjustUiSize(float size) noexcept;

// The easing curve of a name of the standard set, matched without regard to case; none for a
// name of no curve. The flash curves are linear.
std::optional<Animation::Tweening::Ease> EaseNamed(const std::string& name);
// The script's handle of a tween of the script-built UI's engine; empty for none.
ApiTween HandleOf(const Animation::Tweening::Tween* tween);

// The names of the interface functions that change nothing but the script-built UI (and read
// nothing of the simulation): a click's statements may call them at once, outside the tick.
const std::set<std::string>& UiOnlyFunctionNames();

// True while a click's statements run between ticks: every other interface function then
// refuses with ClickDeferredText, which stops the statements so that they run in the tick.
inline bool ClickBetweenTicks = false;
inline constexpr char ClickDeferredText[] = "The click calls the simulation: it runs in the next tick.";

}  // namespace VORN::Engine::Scripting::UiFrameApi
