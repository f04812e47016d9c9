// The hub as the level scripts' HUD: their UI commands for the HUD model, the click helper's
// whitelist on the local input, and the ship spell menu shown or hidden at once or animated.
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/State/UiStateSystem.h"

namespace VORN::Engine::QVBridge {

void UiManager::EnqueueUiCommand(const Scripting::ScriptHud::UiCommand& script) {
  if (m_uiStateSystem == nullptr) return;
  Ui::UiCommand command;
  command.Type = static_cast<Ui::UiCommandType>(script.CommandType);
  command.TypeId = script.TypeId;
  command.BindingEntity = script.BindingEntity;
  command.PlayerId = script.PlayerId;
  command.UiSlotKey = script.UiSlotKey;
  command.Property = script.Property;
  command.Title = script.Title;
  command.Text = script.Text;
  command.Offset = Platform::Vector3(script.OffsetRight, script.OffsetUp, script.OffsetFront);
  command.AttachmentPosition = static_cast<Ui::UnitAttachmentPosition>(script.AttachmentPosition);
  m_uiStateSystem->EnqueueUiCommand(std::move(command));
}

bool UiManager::WhitelistUnit(Platform::Ecs::Entity unit) {
  Host::LocalInputSystem* local = LocalInput();
  if (local == nullptr) return false;
  local->Whitelist(unit);
  return true;
}

std::optional<std::int32_t> UiManager::HeroStatusSlotOf(Platform::Ecs::Entity unit) {
  if (m_uiStateSystem == nullptr) return std::nullopt;
  const Ui::UnitStatusFrame* frame =
      m_uiStateSystem->GetUnitStatusFrame(Ui::UnitStatusMode::Unit, unit, UnitStatusTypeHero);
  if (frame == nullptr) return std::nullopt;
  return frame->UiSlotKey;
}

}  // namespace VORN::Engine::QVBridge
