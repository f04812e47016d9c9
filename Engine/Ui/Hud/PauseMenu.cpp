// The hub's pause flow and its system controls: the built-in pause menu, the system menu, the
// notification line and the objective banner.
#include "Engine/Ui/Hud/PauseMenu.h"

#include <charconv>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "Engine/Host/Input/OnScreenJoystick.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Ui/Hud/HudNodeHelpers.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/Hud/MessageBoard.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {

namespace {

using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;
using HudNodes::HandleOf;
using HudNodes::SetFirstText;
constexpr auto Borrowed = HudNodes::BorrowedSprite;
using Translations = Ui::Hud::HudTranslations;

// Both preferences count as on only at 1, and an unset one reads as 1, so music and sound start
// switched on.
constexpr char PlayMusicKey[] = "PlayMusic";
constexpr char PlaySoundKey[] = "PlaySound";

// A translated text; a key without one shows itself.
std::string Translated(const std::string& key) { return Translations::GetTranslationResolvingReferences(key).value_or(key); }

// A script-built frame's own button, or the first one inside it; none without a button.
Node* ButtonOf(const Ui::InGameUILayoutComponent& frame) {
  // This return covers two cases: the frame's node is gone (null), or the node itself carries the
  // button and wins over its children.
  Node* root = frame.Handle().Get();
  if (root == nullptr || root->ButtonComponent) return root;
  Node* found = nullptr;
  // The callback returns false as soon as it has a match, so a frame with several buttons yields
  // the first one met.
  root->ForEachInChildren(true, [&found](Node& child) {
    if (child.ButtonComponent) found = &child;
    return found == nullptr;
  });
  return found;
}

// A missing node or one without a button is passed over, so callers can hand in lookup results
// unchecked.
void OnClick(Node* node, std::function<void()> action) {
  if (node != nullptr && node->ButtonComponent) node->ButtonComponent->AddListener(std::move(action));
}

// The level's presentation sound manager; none while unbound.
Presentation::SoundManager* LevelSound(Simulation::Bootstrap::GameWorld* world) {
  // None comes back for no world, for a world without the shared-data system, and for a null
  // service pointer, so callers test the result before each use.
  if (world == nullptr) return nullptr;
  const auto* shared = world->GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  return shared != nullptr ? shared->Services().SoundManager : nullptr;
}

}  // namespace

// ---- The built-in pause menu ----

PauseMenuController::PauseMenuController(UiManager& manager) : m_manager(manager) {
  // Without the panel the handles stay empty and the other methods skip their node work, but Hide
  // still goes through CheckSecret.
  Node* menu = manager.Asset().Reference("m_pauseMenu");
  if (menu == nullptr) return;
  m_pauseMenu = menu->Handle();
  m_quitButton = HandleOf(menu->Find("Frame/top_buttons/btn_quit"));
  m_restartButton = HandleOf(menu->Find("Frame/top_buttons/btn_restart"));
  m_resumeButton = HandleOf(menu->Find("Frame/top_buttons/btn_resume"));
  m_musicButton = HandleOf(menu->Find("Frame/bottom_buttons/btn_music"));
  m_soundButton = HandleOf(menu->Find("Frame/bottom_buttons/btn_sound"));
  m_musicText = HandleOf(HudNodes::ChildNamed(m_musicButton.Get(), "text_music"));
  m_soundText = HandleOf(HudNodes::ChildNamed(m_soundButton.Get(), "text_sound"));
  m_title = HandleOf(menu->Find("Frame/frame_bar/text"));
  // The listeners capture this, so the controller must stay at its address for as long as the
  // buttons can fire; the hub keeps it in a unique_ptr. Resume calls the hub instead of Hide,
  // because the hub also restores the clock, the music volume and the joysticks.
  OnClick(m_quitButton.Get(), [this] { m_manager.Quit(); });
  OnClick(m_restartButton.Get(), [this] { m_manager.Restart(); });
  OnClick(m_resumeButton.Get(), [this] { m_manager.HidePauseMenu(); });
  OnClick(m_musicButton.Get(), [this] { ClickMusic(); });
  OnClick(m_soundButton.Get(), [this] { ClickSound(); });
  // Both sprites have to be found before the two state updates below, which already paint the
  // switches with them.
  m_buttonOnImage = manager.AssetLookup().FindSprite("btn_blue");
  m_buttonOffImage = manager.AssetLookup().FindSprite("btn_red");
  UpdateMusicState();
  UpdateSoundState();
  menu->SetActive(false);
  ShowEnemyInfo();
}

// "CreepLevel" of the level source's data context: the enemy level in the text "EnemyInfo/text",
// as the parameter "LEVEL" of the enemy-level text (the value's text form alone while the
// translations have no such text). The value is shown, not translated.
namespace {
// A JSON string is taken as it is, since dump would put quotes round it: the string "12" and the
// number 12 both show 12.
void ShowCreepLevel(const nlohmann::ordered_json& level, Node& info) {
  Node* text = info.Find("text");
  if (text == nullptr || !text->TextComponent) return;
  // Bytes that are no UTF-8 inside a list or an object are replaced, not thrown on.
  const std::string shown = level.is_string() ? level.get<std::string>()
                                              : level.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  const Translations::Parameters parameters{{"LEVEL", shown}};
  text->TextComponent->Value =
      Translations::GetTranslationResolvingReferences(PauseMenuController::EnemyLevelKey, &parameters).value_or(shown);
}
}  // namespace

// "EnemyTypes" of the level source's data context: ids separated by commas; pieces that are no
// decimal int32 are skipped. Only the first child of "EnemyInfo" and the children "type_<id>"
// stay shown.
void PauseMenuController::ShowEnemyInfo() {
  // The constructor calls this, so the level source must be set before the hub makes its menus; a
  // later change to it does not reach the panel.
  const auto& source = VORNPlayer::OverridingLevelSource;
  Node* info = m_pauseMenu ? m_pauseMenu->Find("EnemyInfo") : nullptr;
  if (!source || !source->DataContext || info == nullptr) return;
  if (const auto level = source->DataContext->find("CreepLevel"); level != source->DataContext->end())
    ShowCreepLevel(level->second, *info);
  // The level and the types are independent entries. Without a string here the children keep the
  // visibility the asset gave them.
  const auto found = source->DataContext->find("EnemyTypes");
  if (found == source->DataContext->end() || !found->second.is_string()) return;
  const std::string text = found->second.get<std::string>();
  // Hiding comes first and the listed types are then turned back on. An empty string therefore
  // hides everything but child 0.
  for (std::size_t i = 1; i < info->ChildCount(); ++i) info->Child(i).SetActive(false);
  // The bound is inclusive so that the empty piece after a trailing comma, or of an empty text, is
  // visited and skipped like any other. "3,,x7,12" splits into "3", "", "x7" and "12", which shows
  // type_3 and type_12.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::int32_t id = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    const auto [at, error] = std::from_chars(first, last, id);
    // The whole piece must be consumed: "7a" stops before its end, " 7" fails because from_chars
    // skips no spaces, and a number beyond int32 reports an error. The name is built from the
    // parsed number, so "07" shows type_7.
    if (error == std::errc() && at == last && first != last)
      if (Node* type = HudNodes::ChildNamed(info, "type_" + std::to_string(id))) type->SetActive(true);
    start = end + 1;
  }
}

// Only the panel is handled here; pausing, volume and joysticks belong to
// UiManager::ShowPauseMenu. The title is set at each opening, so it follows the level name of that
// moment.
void PauseMenuController::Show() {
  Node* menu = m_pauseMenu.Get();
  if (menu == nullptr) return;
  SetFirstText(m_title, Translated(m_manager.LevelName()));
  m_manager.Animations().ShowPauseMenu(m_manager.Element(*menu));
}

// Closing is the point at which the clicks made since the previous close are judged.
void PauseMenuController::Hide() {
  if (Node* menu = m_pauseMenu.Get()) m_manager.Animations().HidePauseMenu(m_manager.Element(*menu));
  CheckSecret();
}

// The command needs at least SecretClicks clicks in total with both switches among them, so clicks
// on the music switch alone are not enough however many there are. The counter is cleared whether
// or not the command was sent, so clicks do not add up over several openings.
void PauseMenuController::CheckSecret() {
  if (m_counter.MusicClicked && m_counter.SoundClicked && m_counter.ClickCount >= SecretClicks)
    m_manager.SendCommand("ShowShop", {});
  m_counter = {};
}

namespace {
// Flips a preference that is on at 1 (the default).
void Toggle(Platform::Preferences& preferences, const char* key) {
  // An unset key reads as 1, so the first click stores 0 and the second stores 1. Any other stored
  // value, such as 5, counts as off and goes to 1.
  preferences.SetInt(key, preferences.GetInt(key, 1) == 1 ? 0 : 1);
}
}  // namespace

// The preference is flipped before the update, which reads it back rather than being told the new
// state.
void PauseMenuController::ClickMusic() {
  Toggle(*m_manager.m_preferences, PlayMusicKey);
  UpdateMusicState();
  m_counter.MusicClicked = true;
  ++m_counter.ClickCount;
}

void PauseMenuController::ClickSound() {
  Toggle(*m_manager.m_preferences, PlaySoundKey);
  UpdateSoundState();
  m_counter.SoundClicked = true;
  ++m_counter.ClickCount;
}

// Label and picture are independent: a sprite that was not found leaves the old picture in place
// while the text still changes.
void PauseMenuController::ShowSwitch(const NodeHandle& button, const NodeHandle& text, bool on) {
  SetFirstText(text, Translated(on ? "ui/general/on" : "ui/general/off"));
  if (Node* node = button.Get(); node != nullptr && node->ImageComponent)
    if (const auto* sprite = on ? m_buttonOnImage : m_buttonOffImage) node->ImageComponent->Sprite = Borrowed(sprite);
}

// Applies the stored choice to the switch and to the bound level's music. While no world is bound
// only the switch changes, so it takes another call after binding for the choice to reach that
// level's sound manager.
void PauseMenuController::UpdateMusicState() {
  const bool on = m_manager.m_preferences->GetInt(PlayMusicKey, 1) == 1;
  ShowSwitch(m_musicButton, m_musicText, on);
  if (Presentation::SoundManager* sound = LevelSound(m_manager.m_gameWorld)) {
    if (on) sound->Resume();
    else sound->Pause();
  }
}

void PauseMenuController::UpdateSoundState() {
  ShowSwitch(m_soundButton, m_soundText, m_manager.m_preferences->GetInt(PlaySoundKey, 1) == 1);
}

// Restart is disabled together with quit. Both buttons stay visible, and resume keeps working.
void PauseMenuController::DisableQuitButton() {
  for (const NodeHandle* button : {&m_quitButton, &m_restartButton})
    if (Node* node = button->Get(); node != nullptr && node->ButtonComponent) node->ButtonComponent->Interactable = false;
}

// ---- The system menu ----

SystemMenuController::SystemMenuController(UiManager& manager) : m_manager(manager) {
  HudAsset& asset = manager.Asset();
  Node* speed = asset.Reference("m_speedButton");
  m_speedOn = HandleOf(HudNodes::ChildNamed(speed, "btn_on"));
  OnClick(asset.Reference("m_questionButton"), [this] { m_manager.OnQuestionButton(); });
  if (Node* pause = asset.Reference("m_pauseButton")) {
    // The listener keeps a handle instead of the node pointer and resolves it again after
    // ShowPauseMenu, so a node that has gone by then is skipped.
    NodeHandle handle = pause->Handle();
    OnClick(pause, [this, handle] {
      m_manager.ShowPauseMenu();
      if (Node* button = handle.Get()) m_manager.Animations().PauseButtonClick(m_manager.Element(*button));
    });
  }
  // m_turbo is read at the click, so the button also flips a state that a script set through
  // SetSpeedTurbo.
  OnClick(speed, [this] { SetTurbo(!m_turbo); });
}

// The button and scripts both come through here, which keeps the flag, the clock and the "btn_on"
// light in step. The click animation plays even when the value does not change.
void SystemMenuController::SetTurbo(bool turbo) {
  m_turbo = turbo;
  m_manager.SetFastForward(turbo);
  HudNodes::SetShown(m_speedOn, turbo);
  if (Node* speed = m_manager.Asset().Reference("m_speedButton")) m_manager.Animations().SpeedButtonClick(m_manager.Element(*speed));
}

void SystemMenuController::HidePauseButton() {
  if (Node* pause = m_manager.Asset().Reference("m_pauseButton")) pause->SetActive(false);
}

void SystemMenuController::HideFastForwardButton() {
  if (Node* speed = m_manager.Asset().Reference("m_speedButton")) speed->SetActive(false);
}

// ---- Notification line and objective banner ----

NotificationController::NotificationController(UiManager& manager) : m_manager(manager) {
  Node* text = manager.Asset().Reference("m_messageText");
  if (text == nullptr) return;
  m_text = text->Handle();
  // The whole panel is hidden, not just the label, since the panel is what ShowNotification
  // animates.
  if (Node* panel = text->Parent()) panel->SetActive(false);
}

void NotificationController::ShowNotification(const std::string& text) {
  Node* label = m_text.Get();
  if (label == nullptr) return;
  SetFirstText(m_text, text);
  // The panel is the label's parent; it pops up and hides itself.
  Node* panel = label->Parent() != nullptr ? label->Parent() : label;
  // The text is already set at this point, so the panel pops up with the new line. A label without
  // a parent is animated itself.
  m_manager.Animations().ShowMessage(m_manager.Element(*panel));
}

ObjectiveController::ObjectiveController(UiManager& manager) : m_manager(manager) {
  Node* island = manager.Asset().Find("InGamePage/Top/Island");
  if (island == nullptr) return;
  m_island = island->Handle();
  m_islandText = HandleOf(HudNodes::ChildNamed(island, "text"));
  m_islandImage = HandleOf(HudNodes::ChildNamed(island, "image"));
  island->SetActive(false);
}

// There is no queue: a new objective overwrites the one on display. The contents are set before
// the banner is activated, so it appears with the new text.
void ObjectiveController::ShowObjective(const std::string& text, const std::string& image) {
  Node* island = m_island.Get();
  if (island == nullptr) return;
  SetFirstText(m_islandText, text);
  if (Node* picture = m_islandImage.Get(); picture != nullptr && picture->ImageComponent)
    picture->ImageComponent->Sprite = Borrowed(m_manager.AssetLookup().FindSprite(image));
  island->SetActive(true);
}

void ObjectiveController::HideObjective() {
  HudNodes::SetShown(m_island, false);
}

// ---- The hub's pause flow ----

void UiManager::MakeMenus() {
  // The asset, the sprite lookup and the preferences must be in place before this runs, because
  // the constructors read them. The forwarding methods further down use these pointers unchecked
  // and so depend on this having run.
  m_pauseMenuController = std::make_unique<PauseMenuController>(*this);
  m_systemMenuController = std::make_unique<SystemMenuController>(*this);
  m_notificationController = std::make_unique<NotificationController>(*this);
  m_objectiveController = std::make_unique<ObjectiveController>(*this);
  m_messageBoardController = std::make_unique<MessageBoardController>(*this);
  m_bigHeadMessageController = std::make_unique<BigHeadMessageController>(*this);
}

void UiManager::UpdateMenus() { m_bigHeadMessageController->Update(); }

// Gives null when no custom menu was set and also when its frame no longer resolves; ShowPauseMenu
// then falls back to the built-in menu.
Ui::InGameUILayoutComponent* UiManager::CustomPauseMenu() const {
  return m_customPauseMenu ? Ui::InGameUILayoutComponent::Of(m_customPauseMenu) : nullptr;
}

void UiManager::ShowPauseMenu() {
  // System pauses nest, so a second opening would add a pause that the single resume in
  // HidePauseMenu could not undo.
  if (m_showPauseMenu) return;
  Simulation::InputSystem* input = Input();
  // The menu stays closed without a bound world and until the input system has counted its first
  // frame.
  if (m_gameWorld == nullptr || input == nullptr || input->FrameCount() < 1) return;
  if (Presentation::SoundManager* sound = LevelSound(m_gameWorld)) sound->LowerMusicVolume();
  Ui::InGameUILayoutComponent* custom = CustomPauseMenu();
  // Both decisions are stored so that HidePauseMenu undoes what was done here, even if the custom
  // frame disappears while open. The built-in menu pauses, and so does a custom one without a
  // callback; a custom menu with a callback does not, and its handler gets true instead.
  m_openedCustomMenu = custom != nullptr;
  m_pausedForMenu = custom == nullptr || !m_customPauseMenuCallback;
  if (m_pausedForMenu) input->SystemPause();
  if (custom != nullptr) {
    custom->SetActive(true);
    custom->MoveToTop();
    if (m_customPauseMenuCallback) m_customPauseMenuCallback(true);
  } else {
    m_pauseMenuController->Show();
  }
  ForEachScriptJoystick([](JoystickPositionController& joystick) { joystick.SetActive(false); });
  m_showPauseMenu = true;
}

void UiManager::HidePauseMenu() {
  if (!m_showPauseMenu) return;
  // Cleared before anything else, so a callback that calls HidePauseMenu again returns at once and
  // the game is not resumed twice.
  m_showPauseMenu = false;
  // Visible still holds whether the joystick is wanted, so one that was hidden before the menu
  // opened stays hidden.
  ForEachScriptJoystick([](JoystickPositionController& joystick) { joystick.SetActive(joystick.Visible); });
  if (Presentation::SoundManager* sound = LevelSound(m_gameWorld)) sound->ResumeMusicVolume();
  // The world that was paused may have gone meanwhile: nothing to resume then.
  if (Simulation::InputSystem* input = Input(); input != nullptr && m_pausedForMenu) input->SystemResume();
  m_pausedForMenu = false;
  // Follows the stored choice, not the current frame: if the custom frame has gone, the callback
  // still gets its closing false and the built-in menu is not touched.
  if (m_openedCustomMenu) {
    if (Ui::InGameUILayoutComponent* custom = CustomPauseMenu()) custom->SetActive(false);
    if (m_customPauseMenuCallback) m_customPauseMenuCallback(false);
  } else {
    m_pauseMenuController->Hide();
  }
}

void UiManager::OnBackButton() {
  // Scripts come first, and a true result ends the handling here. Otherwise the button toggles the
  // menu; m_noPauseMenu blocks only opening, so an open menu can still be closed.
  if (m_scriptingSystem != nullptr && m_scriptingSystem->OnBackButton()) return;
  if (m_showPauseMenu) HidePauseMenu();
  else if (!m_noPauseMenu) ShowPauseMenu();
}

void UiManager::OnApplicationPause(bool paused) {
  // Only a change from paused to not paused counts, so a false with no true before it opens
  // nothing.
  const bool returning = m_applicationPaused && !paused;
  m_applicationPaused = paused;
  if (returning && !m_noPauseMenu && !m_suppressPauseMenuOnApplicationPause) ShowPauseMenu();
}

void UiManager::SetPauseButton(Ui::InGameUILayoutComponent& frame) {
  m_systemMenuController->HidePauseButton();
  // The script's button takes the same path as the built-in one, so all of ShowPauseMenu's guards
  // apply to it.
  OnClick(ButtonOf(frame), [this] { ShowPauseMenu(); });
}

void UiManager::SetPauseMenu(Ui::InGameUILayoutComponent& frame) {
  // An open menu has to close while the old handle is still stored; afterwards HidePauseMenu would
  // deactivate the new frame and leave the old one showing.
  HidePauseMenu();
  m_customPauseMenu = frame.Handle();
  frame.SetActive(false);
}

void UiManager::SetPauseMenuCallback(std::function<void(bool)> handler) {
  // Closing first gives the previous handler its false; otherwise the new one would receive a
  // false without a true before it.
  HidePauseMenu();
  if (CustomPauseMenu() == nullptr) {
    Platform::Log::Error("A custom menu must be set before registring a custom menu callback.");
    return;
  }
  // An empty handler is accepted and removes the callback, after which the custom menu pauses the
  // game again.
  m_customPauseMenuCallback = std::move(handler);
}

void UiManager::AddPauseMenuButton(Ui::InGameUILayoutComponent& frame, std::function<void()> action) {
  OnClick(ButtonOf(frame), std::move(action));
}

void UiManager::UpdateMusicState() { m_pauseMenuController->UpdateMusicState(); }

void UiManager::OnQuestionButton() {
  if (m_scriptingSystem != nullptr) m_scriptingSystem->RunQuestionButtonCallback();
}

void UiManager::SetFastForward(bool on) {
  // Without an input system the request is dropped, not kept for the next world.
  if (Simulation::InputSystem* input = Input()) input->SetFastForward(on);
}

void UiManager::DisableQuitButton() { m_pauseMenuController->DisableQuitButton(); }
void UiManager::HideFastForwardButton() { m_systemMenuController->HideFastForwardButton(); }
void UiManager::SetSpeedTurbo(bool turbo) { m_systemMenuController->SetTurbo(turbo); }
void UiManager::ShowObjective(const std::string& text, const std::string& image) { m_objectiveController->ShowObjective(text, image); }
void UiManager::HideObjective() { m_objectiveController->HideObjective(); }

void UiManager::ShowNotification(const std::string& text) {
  // Recorded before the display is tried, so the last text is kept even when the asset has no
  // notification label.
  m_lastNotification = text;
  m_notificationController->ShowNotification(text);
}

}  // namespace VORN::Engine::QVBridge
