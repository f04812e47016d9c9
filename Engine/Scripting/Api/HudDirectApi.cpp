// The HUD operations level scripts call at once: the system UI (wave and gold counters, the
// game-speed button), the health-bar and gold-text scales, floating texts, the script joysticks
// and joystick buttons, the tutorial helpers (wave indicator, pointing hand, tower menu, ship
// spells, hero slots, end-of-game buttons), the ship spell blocks, the screen mask and the
// slow-motion overlay, the tutorial block of the game world with its whitelists, the
// developer drop-down and input field, and the translated texts.
//
// All of it is presentation: nothing enters the frame inputs, and a game without a HUD
// (headless commands, replays) changes nothing. The errors the functions report go through the
// interface's error reporting and change nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Api/UiFrameApi.h"
#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Scripting/Runtime/TriggerEventManagers.h"
#include "Engine/Ui/InGame/InGameUi.h"

namespace VORN::Engine::Scripting {

namespace {
using namespace UnitApi;
using Api = ScriptingSystem::ScriptingApi;
using Offset = ScriptingSystem::Offset;

// Looks the HUD up afresh on each call and gives null in a game without one, so callers test the
// result in the same statement or just after. Most functions here check their arguments before
// asking for it, so a bad argument is handled alike with and without a HUD.
ScriptHud* Hud() { return Sim().Hud; }

// The system UI's ids: the wave counter, the gold counter and the game-speed button.
constexpr std::int32_t SystemUiCount = 3;
// The last id that SetSystemUi's range check lets through; a new system UI needs SystemUiCount
// raised along with its id.
constexpr std::int32_t GameSpeedButton = 2;

// ---- System UI and scales

void SetSystemUi(const char* function, std::int32_t typeId, bool show) {
  // Ids 0, 1 and 2 pass; -1 and 3 are reported under the name of the calling script function and
  // dropped. The test comes before the HUD lookup, so a headless game reports the same error.
  if (typeId < 0 || typeId >= SystemUiCount) {
    ApiSupport::ReportError(std::string(function) + " error: unsupported type id <" + std::to_string(typeId) + ">");
    return;
  }
  if (ScriptHud* hud = Hud()) hud->SetSystemUiShown(typeId, show);
}
void ShowSystemUi(std::int32_t typeId) { SetSystemUi("ShowSystemUi", typeId, true); }
void HideSystemUi(std::int32_t typeId) { SetSystemUi("HideSystemUi", typeId, false); }
void HideFastForwardButton() {
  // Has the same effect as HideSystemUi(2). The id is a constant, so the range check is skipped; a
  // script brings the button back with ShowSystemUi(2).
  if (ScriptHud* hud = Hud()) hud->SetSystemUiShown(GameSpeedButton, false);
}

void SetUnitHealthBarUiScale(float scale) {
  if (ScriptHud* hud = Hud()) hud->SetHealthBarUiScale(scale);
}
void SetGoldRewardTextScale(float scale) {
  if (ScriptHud* hud = Hud()) hud->SetGoldRewardUiScale(scale);
}

// Maps right to x, up to y and front to z, so right 1, up 2, front 3 gives (1, 2, 3). It is a pure
// conversion that needs no HUD and works in every game.
Float3 GetOffset(Offset options) {
  return {static_cast<float>(options.right), static_cast<float>(options.up), static_cast<float>(options.front)};
}

// ---- Floating texts

void ShowFloatingTextAt(Float3 pos, std::string content, float stayDuration, std::int32_t animationType,
                        float animationDuration, ScriptingSystem::TextOptions options) {
  // Only the offset of the options is handed on, while ShowFloatingTextAtUnit passes its whole
  // options object.
  if (ScriptHud* hud = Hud()) hud->ShowScriptFloatingText(pos, content, options.offset, stayDuration, animationType, animationDuration);
}
// The plain coordinate form of the script function. The literals 0, 0 and 1 repeat the defaults
// registered for the longer form, so both forms show the same text when a script gives only a
// position and content; change them together.
void ShowFloatingText(float x, float y, float z, std::string content) {
  ShowFloatingTextAt({x, y, z}, std::move(content), 0.0f, 0, 1.0f, {});
}
void ShowFloatingTextAtUnit(Unit unit, std::string content, float stayDuration, std::int32_t animationType,
                            float animationDuration, ScriptingSystem::UnitLabelOptions options) {
  Entity e;
  // A unit that does not resolve ends the call, so no text is shown and the HUD never sees an
  // invalid entity.
  if (!Resolve(unit, e)) return;
  if (ScriptHud* hud = Hud()) hud->ShowScriptFloatingTextAtUnit(e, content, options, stayDuration, animationType, animationDuration);
}

// ---- Joysticks

void SetJoystick(const char* function, std::int32_t joystickId, bool show) {
  ScriptHud* hud = Hud();
  // Only the HUD knows which joysticks exist, and it answers false for an unknown id. Without a
  // HUD the null test stops first, so nothing is reported, unlike the button check in
  // SetJoystickButton.
  if (hud != nullptr && !hud->SetJoystickShown(joystickId, show))
    ApiSupport::ReportError(std::string(function) + " called on non-exist joystick with id <" + std::to_string(joystickId) + ">");
}
void ShowJoystick(std::int32_t joystickId) { SetJoystick("ShowJoystick", joystickId, true); }
void HideJoystick(std::int32_t joystickId) { SetJoystick("HideJoystick", joystickId, false); }

// Serves both showing and hiding, so a button must have its triggers registered before either
// call; hiding an unregistered one is an error too.
void SetJoystickButton(std::int32_t buttonId, bool show) {
  // Registrations are the runtime's, the same in every game; the button is only the HUD's.
  if (!ApiOwner().JoystickButtonEvents().HasTriggers(buttonId)) {
    ApiSupport::ReportError("Joystick button " + std::to_string(buttonId) + " is not registered.");
    return;
  }
  if (ScriptHud* hud = Hud()) hud->SetJoystickButtonShown(buttonId, show);
}
void ShowJoystickButton(std::int32_t buttonId) { SetJoystickButton(buttonId, true); }
void HideJoystickButton(std::int32_t buttonId) { SetJoystickButton(buttonId, false); }

// ---- Tutorial helpers

void ShowWaveIndicatorHelper() {
  if (ScriptHud* hud = Hud()) hud->SetWaveIndicatorHelperShown(true);
}
void HideWaveIndicatorHelper() {
  if (ScriptHud* hud = Hud()) hud->SetWaveIndicatorHelperShown(false);
}
void ShowCallWaveIndicators() {
  if (ScriptHud* hud = Hud()) hud->SetCallWaveIndicatorsShown(true);
}
void HideCallWaveIndicators() {
  if (ScriptHud* hud = Hud()) hud->SetCallWaveIndicatorsShown(false);
}
void UseBossWaveIndicator() {
  if (ScriptHud* hud = Hud()) hud->UseBossWaveIndicator();
}

// Also used by ShowPositionHelper with a radius of 1, so a change here affects the helper as well.
void WhitelistPosition(float x, float z, float radius) {
  if (ScriptHud* hud = Hud()) hud->WhitelistPosition(Ground(x, z), ToFP(radius));
}
void ShowPositionHelper(float x, float z) {
  // Showing the helper also whitelists the spot, which lets the player act there while the game
  // world is blocked. HidePositionHelper only hides the helper and makes no call about the
  // whitelist.
  WhitelistPosition(x, z, 1.0f);
  if (ScriptHud* hud = Hud()) hud->SetPositionHelperShown(true, {x, 0.0f, z});
}
void HidePositionHelper() {
  if (ScriptHud* hud = Hud()) hud->SetPositionHelperShown(false, {});
}

// The ability of the level's catalog; reports "Ability <name> cannot be found." for none.
bool FindAbility(const std::string& abilityName, std::int32_t& id) {
  // Id 0 stands for no ability. The output is written even on failure, so callers may use it only
  // when the function returns true.
  id = AbilityId(abilityName);
  if (id == 0) ApiSupport::ReportError("Ability " + abilityName + " cannot be found.");
  return id != 0;
}

// The tutorial hand of a menu (the tower menu's or the ship spells') on one ability's button.
using AbilityHelper = void (ScriptHud::*)(bool show, Entity unit, std::int32_t abilityId);
// The ability is looked up before the unit is resolved, and either failure ends the call. With
// both wrong, only the missing ability is reported from here.
void ShowAbilityHelper(AbilityHelper helper, const Unit& unit, const std::string& abilityName) {
  std::int32_t ability = 0;
  if (!FindAbility(abilityName, ability)) return;
  Entity e;
  if (!Resolve(unit, e)) return;
  // The parentheses around hud->*helper are required, because a function call binds tighter than
  // the ->* operator.
  if (ScriptHud* hud = Hud()) (hud->*helper)(true, e, ability);
}
void HideAbilityHelper(AbilityHelper helper) {
  // Hiding needs neither unit nor ability, so an empty entity and id 0, the value FindAbility
  // treats as none, are passed.
  if (ScriptHud* hud = Hud()) (hud->*helper)(false, {}, 0);
}
// The member pointer alone picks the menu, here and in the three functions below. Both HUD methods
// must keep the signature of AbilityHelper.
void ShowTowerMenuHelper(Unit unit, std::string abilityName) { ShowAbilityHelper(&ScriptHud::SetTowerMenuHelper, unit, abilityName); }
void HideTowerMenuHelper() { HideAbilityHelper(&ScriptHud::SetTowerMenuHelper); }
void ShowShipSpellHelper(Unit unit, std::string abilityName) { ShowAbilityHelper(&ScriptHud::SetShipSpellHelper, unit, abilityName); }
void HideShipSpellHelper() { HideAbilityHelper(&ScriptHud::SetShipSpellHelper); }

void ShowHeroHelper(std::int32_t slot) {
  if (ScriptHud* hud = Hud()) hud->SetHeroHelperShown(slot, true);
}
void HideHeroHelper(std::int32_t slot) {
  if (ScriptHud* hud = Hud()) hud->SetHeroHelperShown(slot, false);
}
void ShowHeroSkillHelper(std::int32_t slot) {
  if (ScriptHud* hud = Hud()) hud->SetHeroSkillHelperShown(slot, true);
}
void HideHeroSkillHelper(std::int32_t slot) {
  if (ScriptHud* hud = Hud()) hud->SetHeroSkillHelperShown(slot, false);
}
void ShowVictoryContinueHelper() {
  // True picks the helper for the victory screen's continue button; false, in
  // ShowDefeatReplayHelper, picks the one for the defeat screen's replay button.
  if (ScriptHud* hud = Hud()) hud->ShowEndGameHelper(true);
}
void ShowDefeatReplayHelper() {
  if (ScriptHud* hud = Hud()) hud->ShowEndGameHelper(false);
}

// ---- Ship spell blocks

void UnblockShipSpell(std::string abilityName) {
  std::int32_t ability = 0;
  // An unknown name is reported and leaves the blocks as they were. This check also runs without a
  // HUD.
  if (!FindAbility(abilityName, ability)) return;
  if (ScriptHud* hud = Hud()) hud->UnblockShipSpellButton(ability);
}
void BlockAllShipSpells() {
  // No block state is kept here; the HUD holds it.
  if (ScriptHud* hud = Hud()) hud->SetAllShipSpellsBlocked(true);
}
void UnblockAllShipSpells() {
  if (ScriptHud* hud = Hud()) hud->SetAllShipSpellsBlocked(false);
}

// ---- Screen mask and slow motion

void ShowScreenMaskWithAlpha(float alpha, ScreenBackgroundOptions options) {
  ColorRGBA color = options.color;
  // The alpha argument replaces the one in the options' colour: a colour with alpha 1 and an
  // argument of 0.5 gives a mask with alpha 0.5. The change is made on a copy.
  color.a = alpha;
  if (ScriptHud* hud = Hud()) hud->SetScreenMaskShown(true, color, options.duration);
}
// The same operation under a second script name, so both names must keep giving the same result.
void ShowScreenMask(float alpha, ScreenBackgroundOptions options) { ShowScreenMaskWithAlpha(alpha, options); }
void HideScreenMask() {
  // Hiding passes a duration of 0, and scripts have no way to choose another.
  if (ScriptHud* hud = Hud()) hud->SetScreenMaskShown(false, {}, 0.0f);
}
void ShowSlowMotionEffect() {
  if (ScriptHud* hud = Hud()) hud->SetSlowMotionEffectShown(true);
}
void HideSlowMotionEffect() {
  if (ScriptHud* hud = Hud()) hud->SetSlowMotionEffectShown(false);
}

// ---- The tutorial block of the game world

void SetGameWorldBlocked(bool block) {
  if (ScriptHud* hud = Hud()) hud->SetGameWorldBlocked(block);
  // The script-built UI's input: blocking empties its whitelist, unblocking keeps it.
  if (Ui::InGameUi* ui = Api::m_inGameUi) {
    // The HUD and the script-built UI are blocked separately, each only if it exists. Since
    // blocking empties this UI's whitelist, a script must call BlockGameWorld first and whitelist
    // frames afterwards; a second block drops those entries again.
    if (block) ui->BlockInput();
    else ui->UnblockInput();
  }
}
void BlockGameWorld() { SetGameWorldBlocked(true); }
void UnblockGameWorld() { SetGameWorldBlocked(false); }

void WhitelistUnit(Unit u) {
  Entity e;
  if (!Resolve(u, e)) return;
  if (ScriptHud* hud = Hud()) hud->WhitelistUnit(e);
}

// Works on the script-built UI and not on the HUD, so there is no HUD test. The function name is
// passed to Need along with the frame to identify the caller.
void WhitelistUi(ApiFrame ui) { UiFrameApi::UiObject().Whitelist(UiFrameApi::Need(ui, "WhitelistUi").GetNode()); }

// ---- Translated texts

std::string GetTranslationText(std::string key, ApiTextParameters parameters) {
  // Parameters without a name or without a text leave their placeholders as they are.
  ScriptHud::TranslationParameters named;
  // The parameters are this function's own copy, so their strings can be moved out. Given ("name",
  // "Ann"), ("", "x") and ("hp", ""), only the first pair is kept.
  for (auto& [name, value] : parameters.Values)
    if (!name.empty() && !value.empty()) named.emplace_back(std::move(name), std::move(value));
  ScriptHud* hud = Hud();
  // Without a HUD there is no text, so any non-empty key then takes the error path below, even one
  // that a HUD could translate.
  std::optional<std::string> text = hud != nullptr ? hud->GetTranslation(key, named) : std::nullopt;
  // A missing text and an empty one count alike as an invalid key. An empty key is exempt and
  // reports nothing.
  if ((!text || text->empty()) && !key.empty()) {
    ApiSupport::ReportError("Script: GetTranslationText called with invalid translation key: " + key);
    // The message is also the result, so a script that displays it shows the bad key on screen.
    return "Invalid translation key: " + key;
  }
  // The fallback is reached only with an empty key, which yields an empty string when there is no
  // text.
  return text.value_or(std::string());
}

// ---- The developer drop-down and input field
void UpdateDropDownOptions(std::vector<std::string> options) {
  if (ScriptHud* hud = Hud()) hud->UpdateDropDownOptions(options);
}
void UpdateInputField(std::string text) {
  if (ScriptHud* hud = Hud()) hud->UpdateInputField(text);
}

}  // namespace

// Binds each script name to its function. The names in braces follow the order of the C++
// parameters but need not match them, as joystickButtonId for buttonId shows. An entry written as
// a pair also carries a default value.
void RegisterHudDirectFunctions(ScriptingApiRegistry& r) {
  r.Add("ShowSystemUi", {"typeId"}, &ShowSystemUi);
  r.Add("HideSystemUi", {"typeId"}, &HideSystemUi);
  r.Add("SetUnitHealthBarUiScale", {"scale"}, &SetUnitHealthBarUiScale);
  r.Add("SetGoldRewardTextScale", {"scale"}, &SetGoldRewardTextScale);
  r.Add("GetOffset", {"options"}, &GetOffset);
  r.Add("ShowFloatingText", {"x", "y", "z", "content"}, &ShowFloatingText);
  // Second entry under the same name, taking a position in place of three coordinates. The zero
  // for animationType is spelled as std::int32_t to match the parameter's type.
  r.Add("ShowFloatingText",
        {"pos", "content", {"stayDuration", 0.0f}, {"animationType", std::int32_t{0}}, {"animationDuration", 1.0f},
         {"options", ScriptingSystem::TextOptions{}}},
        &ShowFloatingTextAt);
  r.Add("ShowFloatingTextAtUnit",
        {"unit", "content", {"stayDuration", 0.0f}, {"animationType", std::int32_t{0}}, {"animationDuration", 1.0f},
         {"options", ScriptingSystem::UnitLabelOptions{}}},
        &ShowFloatingTextAtUnit);
  r.Add("ShowJoystick", {"joystickId"}, &ShowJoystick);
  r.Add("HideJoystick", {"joystickId"}, &HideJoystick);
  r.Add("ShowJoystickButton", {"joystickButtonId"}, &ShowJoystickButton);
  r.Add("HideJoystickButton", {"joystickButtonId"}, &HideJoystickButton);
  r.Add("ShowWaveIndicatorHelper", {}, &ShowWaveIndicatorHelper);
  r.Add("HideWaveIndicatorHelper", {}, &HideWaveIndicatorHelper);
  r.Add("ShowCallWaveIndicators", {}, &ShowCallWaveIndicators);
  r.Add("HideCallWaveIndicators", {}, &HideCallWaveIndicators);
  r.Add("UseBossWaveIndicator", {}, &UseBossWaveIndicator);
  r.Add("ShowPositionHelper", {"x", "z"}, &ShowPositionHelper);
  r.Add("HidePositionHelper", {}, &HidePositionHelper);
  r.Add("ShowTowerMenuHelper", {"unit", "abilityName"}, &ShowTowerMenuHelper);
  r.Add("HideTowerMenuHelper", {}, &HideTowerMenuHelper);
  r.Add("ShowShipSpellHelper", {"unit", "abilityName"}, &ShowShipSpellHelper);
  r.Add("HideShipSpellHelper", {}, &HideShipSpellHelper);
  r.Add("ShowHeroHelper", {"slot"}, &ShowHeroHelper);
  r.Add("HideHeroHelper", {"slot"}, &HideHeroHelper);
  r.Add("ShowHeroSkillHelper", {"slot"}, &ShowHeroSkillHelper);
  r.Add("HideHeroSkillHelper", {"slot"}, &HideHeroSkillHelper);
  r.Add("ShowVictoryContinueHelper", {}, &ShowVictoryContinueHelper);
  r.Add("ShowDefeatReplayHelper", {}, &ShowDefeatReplayHelper);
  r.Add("HideFastForwardButton", {}, &HideFastForwardButton);
  r.Add("UnblockShipSpell", {"abilityName"}, &UnblockShipSpell);
  r.Add("BlockAllShipSpells", {}, &BlockAllShipSpells);
  r.Add("UnblockAllShipSpells", {}, &UnblockAllShipSpells);
  // The options have no default in either mask function, unlike those of the floating texts.
  r.Add("ShowScreenMaskWithAlpha", {"alpha", "options"}, &ShowScreenMaskWithAlpha);
  r.Add("ShowScreenMask", {"alpha", "options"}, &ShowScreenMask);
  r.Add("HideScreenMask", {}, &HideScreenMask);
  r.Add("ShowSlowMotionEffect", {}, &ShowSlowMotionEffect);
  r.Add("HideSlowMotionEffect", {}, &HideSlowMotionEffect);
  r.Add("BlockGameWorld", {}, &BlockGameWorld);
  r.Add("UnblockGameWorld", {}, &UnblockGameWorld);
  r.Add("WhitelistUnit", {"u"}, &WhitelistUnit);
  r.Add("WhitelistPosition", {"x", "z", "radius"}, &WhitelistPosition);
  r.Add("WhitelistUi", {"ui"}, &WhitelistUi);
  r.Add("UpdateDropDownOptions", {"options"}, &UpdateDropDownOptions);
  r.Add("UpdateInputField", {"text"}, &UpdateInputField);
  // The parameters default to an empty set, so a script can ask for a plain text with the key
  // alone.
  r.Add("GetTranslationText", {"key", {"parameters", ApiTextParameters{}}}, &GetTranslationText);
}

}  // namespace VORN::Engine::Scripting
