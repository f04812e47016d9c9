// The HUD's unit-bound widgets and the ship's spell menu, as level scripts drive them: ability
// menus, unit status widgets (health bars, speech bubbles, unit labels) and the ship spell menu.
//
// The unit-bound widgets become UI commands, queued on the HUD model for its next update; the
// rest calls the HUD at once. Both are presentation: nothing here enters the frame inputs, so a
// game without a HUD (headless commands, replays) plays the same and changes nothing. A unit
// that no longer exists is ignored without a report; a handle naming an entity that is no unit
// raises "Invalid unit entity {0}".
#include <cstdint>
#include <string>
#include <utility>

#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Api/UnitApiSupport.h"

namespace VORN::Engine::Scripting {

namespace {
using namespace UnitApi;
using Command = ScriptHud::UiCommand;
using CommandType = Command::Type;

// The unit status ids with an effect of their own, and the looks of a general bar (id 0).
constexpr std::int32_t HeroStatusId = 3;
constexpr std::int32_t ClickHelperId = 4;
constexpr std::int32_t SpeechBubbleId = 6;
constexpr std::int32_t UnitLabelId = 10;
constexpr std::int32_t GeneralBarId = 0;
constexpr std::int32_t ShipBarLook = 2;
constexpr std::int32_t DotManaBarLook = 8;
constexpr std::int32_t DotHealthBarLook = 9;

ScriptHud* Hud() { return Sim().Hud; }

// A command of `type` and `typeId` for the unit; false when the unit is gone (nothing to do).
bool For(const Unit& unit, CommandType type, std::int32_t typeId, Command& command) {
  Entity e;
  if (!Resolve(unit, e)) return false;
  command.CommandType = type;
  command.TypeId = typeId;
  command.BindingEntity = e;
  return true;
}

void Enqueue(const Command& command) {
  if (ScriptHud* hud = Hud()) hud->EnqueueUiCommand(command);
}

// A plain command (no slot, look or text) for the unit and player.
void Queue(const Unit& unit, CommandType type, std::int32_t typeId, std::int32_t player = 0, std::int32_t slotKey = 0,
           std::int32_t property = 0) {
  Command command;
  if (!For(unit, type, typeId, command)) return;
  command.PlayerId = player;
  command.UiSlotKey = slotKey;
  command.Property = property;
  Enqueue(command);
}

void SetOffset(Command& command, const ScriptingSystem::Offset& offset) {
  command.OffsetRight = static_cast<float>(offset.right);
  command.OffsetUp = static_cast<float>(offset.up);
  command.OffsetFront = static_cast<float>(offset.front);
}

// The click helper's unit takes input while the game world is blocked, on every device.
void WhitelistClickHelperUnit(Entity unit) {
  ScriptHud* hud = Hud();
  if (hud != nullptr && !hud->WhitelistUnit(unit))
    LogError("ShowUnitStatusUi: this game has no local input, so the click helper's unit is not whitelisted.");
}

// ---- Ability menus
void ShowAbilitiesUi(std::int32_t id, Unit unit) { Queue(unit, CommandType::ShowAbilitiesUi, id); }
void ShowAbilitiesUiInSlot(std::int32_t id, Unit unit, std::int32_t slotKey) {
  Queue(unit, CommandType::ShowAbilitiesUi, id, 0, slotKey);
}
void HideAbilitiesUi(std::int32_t id, Unit unit) { Queue(unit, CommandType::HideAbilitiesUi, id); }
void ShowAbilitiesUiForPlayer(std::int32_t id, Unit unit, std::int32_t player) {
  Queue(unit, CommandType::ShowAbilitiesUi, id, player);
}
void HideAbilitiesUiForPlayer(std::int32_t id, Unit unit, std::int32_t player) {
  Queue(unit, CommandType::HideAbilitiesUi, id, player);
}

// ---- Unit status widgets
void ShowUnitStatus(std::int32_t id, const Unit& unit, std::int32_t player) {
  Command command;
  if (!For(unit, CommandType::ShowUnitStatusUi, id, command)) return;
  command.PlayerId = player;
  Enqueue(command);
  if (id == ClickHelperId) WhitelistClickHelperUnit(command.BindingEntity);
}
void ShowUnitStatusUi(std::int32_t id, Unit unit) { ShowUnitStatus(id, unit, 0); }
void ShowUnitStatusUiForPlayer(std::int32_t id, Unit unit, std::int32_t player) { ShowUnitStatus(id, unit, player); }
void ShowUnitStatusUiInSlot(std::int32_t id, Unit unit, std::int32_t slotKey) {
  Command command;
  if (!For(unit, CommandType::ShowUnitStatusUi, id, command)) return;
  command.UiSlotKey = slotKey;
  Enqueue(command);
  if (ScriptHud* hud = Hud(); hud != nullptr && id == HeroStatusId) hud->SetHeroStatusVisible(slotKey, true);
}
// `heroSlot`: the plain form also hides the HUD's hero status of a hero's slot.
void HideUnitStatus(std::int32_t id, const Unit& unit, std::int32_t player, bool heroSlot) {
  Command command;
  if (!For(unit, CommandType::HideUnitStatusUi, id, command)) return;
  command.PlayerId = player;
  ScriptHud* hud = Hud();
  if (hud == nullptr) return;
  // The hero's slot is read before the command removes its frame.
  if (heroSlot && id == HeroStatusId) {
    if (const auto slot = hud->HeroStatusSlotOf(command.BindingEntity)) hud->SetHeroStatusVisible(*slot, false);
  }
  hud->EnqueueUiCommand(command);
}
void HideUnitStatusUi(std::int32_t id, Unit unit) { HideUnitStatus(id, unit, 0, true); }
void HideUnitStatusUiForPlayer(std::int32_t id, Unit unit, std::int32_t player) {
  HideUnitStatus(id, unit, player, false);
}

void ShowSpeechBubble(Unit unit, std::int32_t width, std::string content, std::string title, ScriptingSystem::TextOptions options) {
  Command command;
  if (!For(unit, CommandType::ShowUnitStatusUi, SpeechBubbleId, command)) return;
  command.Property = width;
  command.Title = std::move(title);
  command.Text = std::move(content);
  SetOffset(command, options.offset);
  Enqueue(command);
}
void HideSpeechBubble(Unit unit) { Queue(unit, CommandType::HideUnitStatusUi, SpeechBubbleId); }

void ShowUnitLabel(Unit unit, std::string content, ScriptingSystem::UnitLabelOptions options) {
  Command command;
  if (!For(unit, CommandType::ShowUnitStatusUi, UnitLabelId, command)) return;
  command.Text = std::move(content);
  SetOffset(command, options.offset);
  command.AttachmentPosition = static_cast<Command::Attachment>(options.GetUnitAttachmentPosition());
  Enqueue(command);
}
void HideUnitLabel(Unit unit) { Queue(unit, CommandType::HideUnitStatusUi, UnitLabelId); }

void ShowDotManaBar(Unit unit) { Queue(unit, CommandType::ShowUnitStatusUi, GeneralBarId, 0, 0, DotManaBarLook); }
void ShowDotHealthBar(Unit unit) { Queue(unit, CommandType::ShowUnitStatusUi, GeneralBarId, 0, 0, DotHealthBarLook); }
void ShowShipHealthBar(Unit unit) { Queue(unit, CommandType::ShowUnitStatusUi, GeneralBarId, 0, 0, ShipBarLook); }

// ---- The ship's spell menu
void ShipSpellMenu(bool show, bool animated) {
  ScriptHud* hud = Hud();
  if (hud == nullptr) return;
  if (show) hud->ShowShipSpellMenu(animated);
  else hud->HideShipSpellMenu(animated);
}
void ShowShipSpellMenu() { ShipSpellMenu(true, false); }
void ShowShipSpellMenuAnimated() { ShipSpellMenu(true, true); }
void HideShipSpellMenu() { ShipSpellMenu(false, false); }
void HideShipSpellMenuAnimated() { ShipSpellMenu(false, true); }

}  // namespace

void RegisterHudUiCommandFunctions(ScriptingApiRegistry& r) {
  r.Add("ShowAbilitiesUi", {"id", "unit"}, &ShowAbilitiesUi);
  r.Add("ShowAbilitiesUiInSlot", {"id", "unit", "slotKey"}, &ShowAbilitiesUiInSlot);
  r.Add("HideAbilitiesUi", {"id", "unit"}, &HideAbilitiesUi);
  r.Add("ShowAbilitiesUiForPlayer", {"id", "unit", "player"}, &ShowAbilitiesUiForPlayer);
  r.Add("HideAbilitiesUiForPlayer", {"id", "unit", "player"}, &HideAbilitiesUiForPlayer);
  r.Add("ShowUnitStatusUi", {"id", "unit"}, &ShowUnitStatusUi);
  r.Add("ShowUnitStatusUiForPlayer", {"id", "unit", "player"}, &ShowUnitStatusUiForPlayer);
  r.Add("ShowUnitStatusUiInSlot", {"id", "unit", "slotKey"}, &ShowUnitStatusUiInSlot);
  r.Add("HideUnitStatusUi", {"id", "unit"}, &HideUnitStatusUi);
  r.Add("HideUnitStatusUiForPlayer", {"id", "unit", "player"}, &HideUnitStatusUiForPlayer);
  r.Add("ShowSpeechBubble", {"unit", "width", "content", "title", "options"}, &ShowSpeechBubble);
  r.Add("HideSpeechBubble", {"unit"}, &HideSpeechBubble);
  r.Add("ShowUnitLabel", {"unit", "content", "options"}, &ShowUnitLabel);
  r.Add("HideUnitLabel", {"unit"}, &HideUnitLabel);
  r.Add("ShowDotManaBar", {"unit"}, &ShowDotManaBar);
  r.Add("ShowDotHealthBar", {"unit"}, &ShowDotHealthBar);
  r.Add("ShowShipHealthBar", {"unit"}, &ShowShipHealthBar);
  r.Add("ShowShipSpellMenu", {}, &ShowShipSpellMenu);
  r.Add("ShowShipSpellMenuAnimated", {}, &ShowShipSpellMenuAnimated);
  r.Add("HideShipSpellMenu", {}, &HideShipSpellMenu);
  r.Add("HideShipSpellMenuAnimated", {}, &HideShipSpellMenuAnimated);
}

}  // namespace VORN::Engine::Scripting
