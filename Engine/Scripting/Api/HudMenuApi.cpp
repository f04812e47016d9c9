// The HUD's system controls as level scripts drive them: the pause menu (the HUD's own or a
// script-built one, its buttons and its handler), message boxes, the talking head, the
// objective banner, the notification line, and the help and back buttons.
//
// All of it is presentation: the HUD is called at once and nothing enters the frame inputs, so a
// game without a HUD (headless commands, replays) plays the same. What the HUD does on the
// player's behalf comes back as recorded trigger-callback inputs for a later tick: the pause
// menu's handler, a talking head's dismissal, and presses of the help and back buttons. Those
// callbacks are registered with the runtime in every game, HUD or not, so the instance ids stay
// the same everywhere.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Api/UiFrameApi.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Scripting/Runtime/TriggerEventManagers.h"

namespace VORN::Engine::Scripting {

namespace {

using Layout = Ui::InGameUILayoutComponent;

ScriptHud* Hud() { return ScriptSimulation::Current().Hud; }

constexpr char NoCustomMenuText[] = "A custom menu must be set before registring a custom menu callback.";

// ---- Pause menu
void SetPauseButton(ApiFrame ui) {
  Layout& frame = UiFrameApi::Need(ui, "SetPauseButton");
  if (ScriptHud* hud = Hud()) hud->SetPauseButton(frame);
}

void SetPauseMenu(ApiFrame ui) {
  Layout& frame = UiFrameApi::Need(ui, "SetPauseMenu");
  ScriptSimulation::Current().CustomPauseMenuSet = true;
  if (ScriptHud* hud = Hud()) hud->SetPauseMenu(frame);
}

// The frame argument is not used.
void ShowPauseMenu(ApiFrame) {
  if (ScriptHud* hud = Hud()) hud->ShowPauseMenu();
}
void HidePauseMenu(ApiFrame) {
  if (ScriptHud* hud = Hud()) hud->HidePauseMenu();
}

// The handler is a persistent trigger callback: the HUD records each opening (true) and closing
// (false) as a run of it.
void SetPauseMenuCallback(ScriptObject callback) {
  if (!ScriptSimulation::Current().CustomPauseMenuSet) throw std::runtime_error(NoCustomMenuText);
  const std::int32_t instanceId = ApiOwner().TriggerCallbacks().RegisterPersistent(callback);
  if (ScriptHud* hud = Hud()) hud->SetPauseMenuCallback(HostCallbacks::BoolResult(instanceId));
}

void AddButton(const ApiFrame& ui, const char* function, std::function<void()> action) {
  Layout& frame = UiFrameApi::Need(ui, function);
  if (ScriptHud* hud = Hud()) hud->AddPauseMenuButton(frame, std::move(action));
}
void SetPauseMenuResumeButton(ApiFrame ui) {
  AddButton(ui, "SetPauseMenuResumeButton", HostCallbacks::PauseMenuResumeButton());
}
void SetPauseMenuQuitButton(ApiFrame ui) { AddButton(ui, "SetPauseMenuQuitButton", HostCallbacks::PauseMenuQuitButton()); }
void SetPauseMenuRestartButton(ApiFrame ui) {
  AddButton(ui, "SetPauseMenuRestartButton", HostCallbacks::PauseMenuRestartButton());
}
void SetPauseMenuSettingsButton(ApiFrame ui) {
  AddButton(ui, "SetPauseMenuSettingsButton", HostCallbacks::PauseMenuSettingsButton());
}
void SetPauseMenuPlayLevelButton(ApiFrame ui, std::string path, std::string displayName) {
  AddButton(ui, "SetPauseMenuPlayLevelButton", HostCallbacks::PauseMenuPlayLevelButton(std::move(path), std::move(displayName)));
}

void SuppressPauseMenuOnApplicationPause() {
  if (ScriptHud* hud = Hud()) hud->SuppressPauseMenuOnApplicationPause();
}
void DisableQuitButton() {
  if (ScriptHud* hud = Hud()) hud->DisableQuitButton();
}

// ---- Help and back buttons: persistent callbacks whose presses the runtime records.
void SetButtonCallback(ScriptingSystem::Slot slot, const ScriptObject& callback) {
  ScriptingSystem& owner = ApiOwner();
  const ValidatedCallback validated = owner.ValidateCallback(callback);
  const std::int32_t instanceId = owner.TriggerCallbacks().RegisterPersistent(validated);
  owner.SetSlot(slot, validated);
  owner.SetButtonCallbackId(slot, instanceId);
}
void SetQuestionButton(ScriptObject callback) {
  SetButtonCallback(ScriptingSystem::Slot::QuestionButton, callback);
  if (ScriptHud* hud = Hud()) hud->ShowQuestionButton();
}
void SetBackButton(ScriptObject callback) { SetButtonCallback(ScriptingSystem::Slot::BackButton, callback); }

// ---- Message boxes, talking heads, objectives, the notification line
void ShowMessageWithButtonText(std::string title, std::string content, std::string button, ApiAny image1, ApiAny image2,
                               ApiAny image3) {
  std::vector<std::string> images;
  for (const ApiAny* image : {&image1, &image2, &image3})
    if (image->What != ApiAny::Kind::None) images.push_back(image->Text);
  if (ScriptHud* hud = Hud()) hud->ShowMessage(title, content, button, images);
}

// `on_dismiss` becomes a one-shot trigger callback in every game; the HUD records its run when
// the player taps the message.
void ShowBigHeadMessage(std::string title, std::string message, std::string image, ApiBigHeadMessageOptions options) {
  ScriptHud::BigHeadMessage shown;
  if (!std::holds_alternative<std::monostate>(options.on_dismiss))
    shown.DismissCallbackId = ApiOwner().TriggerCallbacks().RegisterOnce(options.on_dismiss);
  shown.Pause = options.pause;
  shown.Delay = options.delay;
  shown.MessageBoxColor = options.message_box_color;
  shown.TitleBoxColor = options.title_box_color;
  if (ScriptHud* hud = Hud()) hud->ShowBigHeadMessage(title, message, image, shown);
}
void HideBigHeadMessage() {
  if (ScriptHud* hud = Hud()) hud->HideBigHeadMessage();
}

void ShowObjective(std::string text, std::string image) {
  if (ScriptHud* hud = Hud()) hud->ShowObjective(text, image);
}
void HideObjective() {
  if (ScriptHud* hud = Hud()) hud->HideObjective();
}

void ShowFeedbackMessage(std::string message) {
  if (ScriptLocalPlayer* player = ScriptSimulation::Current().LocalPlayer) player->ShowFeedbackMessage(message, false);
}

void ShowMessageClickHelper() {
  if (ScriptHud* hud = Hud()) hud->ShowMessageClickHelper(true);
}
void HideMessageClickHelper() {
  if (ScriptHud* hud = Hud()) hud->ShowMessageClickHelper(false);
}

}  // namespace

void RegisterHudMenuFunctions(ScriptingApiRegistry& r) {
  r.Add("SetPauseButton", {"ui"}, &SetPauseButton);
  r.Add("SetPauseMenu", {"ui"}, &SetPauseMenu);
  r.Add("ShowPauseMenu", {"ui"}, &ShowPauseMenu);
  r.Add("HidePauseMenu", {"ui"}, &HidePauseMenu);
  r.Add("SetPauseMenuCallback", {"callback"}, &SetPauseMenuCallback);
  r.Add("SetPauseMenuResumeButton", {"ui"}, &SetPauseMenuResumeButton);
  r.Add("SetPauseMenuQuitButton", {"ui"}, &SetPauseMenuQuitButton);
  r.Add("SetPauseMenuRestartButton", {"ui"}, &SetPauseMenuRestartButton);
  r.Add("SetPauseMenuPlayLevelButton", {"ui", "path", "displayName"}, &SetPauseMenuPlayLevelButton);
  r.Add("SetPauseMenuSettingsButton", {"ui"}, &SetPauseMenuSettingsButton);
  r.Add("SuppressPauseMenuOnApplicationPause", {}, &SuppressPauseMenuOnApplicationPause);
  r.Add("DisableQuitButton", {}, &DisableQuitButton);
  r.Add("SetQuestionButton", {"callback"}, &SetQuestionButton);
  r.Add("SetBackButton", {"callback"}, &SetBackButton);
  r.Add("ShowMessageWithButtonText", {"title", "content", "button", "image1", "image2", "image3"}, &ShowMessageWithButtonText);
  r.Add("ShowBigHeadMessage", {"title", "message", "image", "options"}, &ShowBigHeadMessage);
  r.Add("HideBigHeadMessage", {}, &HideBigHeadMessage);
  r.Add("ShowObjective", {"text", "image"}, &ShowObjective);
  r.Add("HideObjective", {}, &HideObjective);
  r.Add("ShowFeedbackMessage", {"message"}, &ShowFeedbackMessage);
  r.Add("ShowMessageClickHelper", {}, &ShowMessageClickHelper);
  r.Add("HideMessageClickHelper", {}, &HideMessageClickHelper);
}

}  // namespace VORN::Engine::Scripting
