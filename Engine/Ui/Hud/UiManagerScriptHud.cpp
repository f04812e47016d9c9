// The hub as the level scripts' HUD: their UI commands for the HUD model, the click helper's
// whitelist on the local input, the ship spell menu shown or hidden at once or animated, and
// the direct calls (system UI, floating texts, joysticks, tutorial helpers and blocks, the
// screen mask and the translation function), each passed on to the hub's own operation.
#include <cmath>

#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "math/FixedMathVivideExtensions.h"

namespace VORN::Engine::QVBridge {

// Copies the script's command field by field into the HUD model's own type. Without a UI state
// system the command is dropped.
void UiManager::EnqueueUiCommand(const Scripting::ScriptHud::UiCommand& script) {
  if (m_uiStateSystem == nullptr) return;
  Ui::UiCommand command;
  // The script's number is cast without a range check, so the script side's numbering has to match
  // Ui::UiCommandType. The same holds for the attachment position below.
  command.Type = static_cast<Ui::UiCommandType>(script.CommandType);
  command.TypeId = script.TypeId;
  command.BindingEntity = script.BindingEntity;
  command.PlayerId = script.PlayerId;
  command.UiSlotKey = script.UiSlotKey;
  command.Property = script.Property;
  command.Title = script.Title;
  command.Text = script.Text;
  // Fixes the axis order used for offsets: right is x, up is y and front is z.
  command.Offset = Platform::Vector3(script.OffsetRight, script.OffsetUp, script.OffsetFront);
  command.AttachmentPosition = static_cast<Ui::UnitAttachmentPosition>(script.AttachmentPosition);
  m_uiStateSystem->EnqueueUiCommand(std::move(command));
}

// False means that there was no local input system and the unit was not whitelisted.
bool UiManager::WhitelistUnit(Platform::Ecs::Entity unit) {
  Host::LocalInputSystem* local = LocalInput();
  if (local == nullptr) return false;
  local->Whitelist(unit);
  return true;
}

// Gives no value both when the UI state system is missing and when the unit has no hero status
// frame. The slot key is copied out, so the caller never holds the frame.
std::optional<std::int32_t> UiManager::HeroStatusSlotOf(Platform::Ecs::Entity unit) {
  if (m_uiStateSystem == nullptr) return std::nullopt;
  const Ui::UnitStatusFrame* frame =
      m_uiStateSystem->GetUnitStatusFrame(Ui::UnitStatusMode::Unit, unit, UnitStatusTypeHero);
  if (frame == nullptr) return std::nullopt;
  return frame->UiSlotKey;
}

}  // namespace VORN::Engine::QVBridge

// ---- The scripts' direct calls ----

namespace VORN::Engine::QVBridge {

namespace {
using Float3 = Scripting::ScriptingSystem::Float3;

Platform::Vector3 ToVector(Float3 v) { return {v.x, v.y, v.z}; }

// The unit's displayed rotation as a unit float quaternion; a twin without samples yet (a zero
// quaternion) turns nothing.
Platform::Quaternion DisplayedRotation(const Common::FixedPointMath::FQuaternion& rotation) {
  const Platform::Quaternion q = Common::FixedPointMath::FixedMathVivideExtensions::ToQuaternion(rotation);
  // Normalised because a fixed-point rotation converted to floats need not have length 1. For
  // example (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1).
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // Written as a negated comparison so that a NaN length also ends in the identity.
  if (!(length > 0.0f) || !std::isfinite(length)) return Platform::Host::Identity;
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}
}  // namespace

void UiManager::SetSystemUiShown(std::int32_t typeId, bool show) { SetShowSystemUi(show, typeId); }
void UiManager::SetHealthBarUiScale(float scale) { SetUnitHealthBarUiScale(scale); }
void UiManager::SetGoldRewardUiScale(float scale) { SetGoldRewardTextScale(scale); }

// The offset is passed on along the world's axes, unlike the unit version below, which turns it
// with the unit.
void UiManager::ShowScriptFloatingText(Float3 position, const std::string& content,
                                       const Scripting::ScriptingSystem::Offset& offset, float stayDuration,
                                       std::int32_t animationType, float animationDuration) {
  ShowFloatingText(ToVector(position), content, offset.right, offset.up, offset.front, stayDuration, animationType,
                   animationDuration);
}

// Works on the unit's presentation twin, so the text starts from the place where the unit is
// displayed. The anchor comes from the attachment position, and the offset is turned by the
// displayed rotation before it is added.
void UiManager::ShowScriptFloatingTextAtUnit(Platform::Ecs::Entity unit, const std::string& content,
                                             const Scripting::ScriptingSystem::UnitLabelOptions& options,
                                             float stayDuration, std::int32_t animationType, float animationDuration) {
  if (m_uiStateSystem == nullptr) return;
  const Platform::Ecs::Entity twin = m_uiStateSystem->PresentationEntityOf(unit);
  Platform::Ecs::EntityManager& presentation = m_uiStateSystem->PresentationManager();
  // The order matters: the twin must be non-null and existing before its components are asked for,
  // and the selection component is read without a further check below. If any test fails, no text
  // is shown.
  if (twin.IsNull() || !presentation.Exists(twin) || !presentation.HasComponent<Presentation::UnitSelectionComponent>(twin))
    return;
  const auto& selection = presentation.GetComponentData<Presentation::UnitSelectionComponent>(twin);
  // A twin without an interpolated position counts as standing at the zero vector.
  const Common::FixedPointMath::FVector origin =
      presentation.HasComponent<Presentation::InterpolatedPosition>(twin)
          ? presentation.GetComponentData<Presentation::InterpolatedPosition>(twin).Value
          : Common::FixedPointMath::FVector{};
  const Platform::Quaternion rotation =
      presentation.HasComponent<Presentation::InterpolatedRotation>(twin)
          ? DisplayedRotation(presentation.GetComponentData<Presentation::InterpolatedRotation>(twin).Value)
          : Platform::Host::Identity;
  const auto attachment = static_cast<Ui::UnitAttachmentPosition>(options.GetUnitAttachmentPosition());
  const Platform::Vector3 anchor = Ui::UiStateSystemExtensions::GetPosition(attachment, selection, origin);
  const Scripting::ScriptingSystem::Offset& offset = options.offset;
  // The offset is given in the unit's own axes. For a unit turned by 180 degrees about the up
  // axis, a front offset of 2 becomes -2 along z.
  const Platform::Vector3 turned =
      rotation * Platform::Vector3{static_cast<float>(offset.right), static_cast<float>(offset.up), static_cast<float>(offset.front)};
  ShowFloatingText(anchor, content, turned.x, turned.y, turned.z, stayDuration, animationType, animationDuration);
}

// Passes the hub's answer back: false means that no joystick has this id.
bool UiManager::SetJoystickShown(std::int32_t joystickId, bool show) { return SetShowJoystick(joystickId, show); }
void UiManager::SetJoystickButtonShown(std::int32_t buttonId, bool show) { SetShowJoystickButton(buttonId, show); }

void UiManager::SetWaveIndicatorHelperShown(bool show) {
  if (show) ShowWaveIndicatorHelper();
  else HideWaveIndicatorHelper();
}
void UiManager::SetCallWaveIndicatorsShown(bool show) {
  if (show) ShowCallWaveIndicators();
  else HideCallWaveIndicators();
}
// Works in one direction only: the script can announce a boss here but has no argument to take it
// back.
void UiManager::UseBossWaveIndicator() { SetHasBoss(true); }

// The position matters only when showing; hiding ignores it.
void UiManager::SetPositionHelperShown(bool show, Float3 position) {
  if (show) ShowPositionHelper(ToVector(position));
  else HidePositionHelper();
}

// Unit and ability id are used only to show the helper, so a script may pass placeholders when
// hiding it.
void UiManager::SetTowerMenuHelper(bool show, Platform::Ecs::Entity unit, std::int32_t abilityId) {
  if (show) ShowTowerMenuHelper(unit, abilityId);
  else HideTowerMenuHelper();
}
void UiManager::SetShipSpellHelper(bool show, Platform::Ecs::Entity unit, std::int32_t abilityId) {
  if (show) ShowShipSpellHelper(unit, abilityId);
  else HideShipSpellHelper();
}

void UiManager::SetHeroHelperShown(std::int32_t slot, bool show) { ShowHeroClickHelper(slot, show); }
void UiManager::SetHeroSkillHelperShown(std::int32_t slot, bool show) { ShowHeroSkillClickHelper(slot, show); }

void UiManager::ShowEndGameHelper(bool victory) {
  if (victory) ShowVictoryContinueHelper();
  else ShowDefeatReplayHelper();
}

void UiManager::UnblockShipSpellButton(std::int32_t abilityId) { UnblockShipSpell(abilityId); }
// Covers the whole set in one call, while the call above lifts the block of a single ability id.
void UiManager::SetAllShipSpellsBlocked(bool block) {
  if (block) BlockAllShipSpells();
  else UnblockAllShipSpells();
}

// Colour and duration apply only to showing the mask; hiding takes neither.
void UiManager::SetScreenMaskShown(bool show, Scripting::ColorRGBA color, float duration) {
  if (show) ShowScreenMask(Color{color.r, color.g, color.b, color.a}, duration);
  else HideScreenMask();
}
void UiManager::SetSlowMotionEffectShown(bool show) { ShowSlowMotionEffect(show); }

// World input and the HUD parts are blocked separately, so these calls have to stay together:
// leaving one out would let its part differ from the rest. The three HUD calls run even when there
// is no local input system.
void UiManager::SetGameWorldBlocked(bool block) {
  if (Host::LocalInputSystem* local = LocalInput()) local->Block(block);
  BlockHeroUI(block);
  BlockTowerMenu(block);
  BlockSpellUI(block);
}

// Unlike WhitelistUnit, this reports nothing when the local input system is missing.
void UiManager::WhitelistPosition(Common::FixedPointMath::FVector position, Common::FixedPointMath::FP radius) {
  if (Host::LocalInputSystem* local = LocalInput()) local->Whitelist(position, radius);
}

std::optional<std::string> UiManager::GetTranslation(const std::string& key, const TranslationParameters& parameters) {
  // With no parameters the key is resolved through the call that takes none, so the helper is not
  // handed an empty set.
  if (parameters.empty()) return Ui::Hud::HudTranslations::GetTranslationResolvingReferences(key);
  return Ui::Hud::HudTranslations::GetTranslationResolvingReferences(key, &parameters);
}

}  // namespace VORN::Engine::QVBridge
