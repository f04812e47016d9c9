/*
 * Turns an action kind into readable text. The names sit in a table indexed by the kind's numeric
 * value, and ToString looks them up after a range check, so a value outside the table still yields
 * text instead of an out-of-bounds read.
 */
#include "Engine/Simulation/Actions/ActionType.h"

#include <array>
#include <string_view>

namespace VORN::Engine::Simulation {

namespace {
// Position is the only link between a name and its enumerator, so inserting, removing or
// reordering a kind needs the same edit at the same index here. More names than ActionTypeCount
// fail to compile; fewer compile and leave the last entries empty.
constexpr std::array<std::string_view, ActionTypeCount> kNames = {
    "InitializeUnit",
    "ApplyEffect",
    "ApplyEffectWithParameter",
    "StartAbility",
    "StartAbilityCommand",
    "OnStartAbility",
    "ExecuteAbility",
    "RemoveUnit",
    "KillUnit",
    "SelectUnit",
    "DeselectUnit",
    "SetWaypoints",
    "InitializeTriggerScript",
    "MoveToLocation",
    "MoveToLocationCommand",
    "AttackUnit",
    "MoveAttackCommand",
    "MoveToUnitCommand",
    "InitChildren",
    "ApplyPassiveBehavior",
    "ApplyPassiveBehaviorWithDuration",
    "RemovePassiveBehavior",
    "ExpirePassiveBehavior",
    "EnablePassiveBehavior",
    "DisablePassiveBehavior",
    "SetUnitBounty",
    "StartWaves",
    "OnJoystick",
    "OnJoystickRelease",
    "OnJoystickSwipe",
    "OnJoystickTap",
    "OnJoystickButtonDown",
    "OnJoystickButtonUp",
    "OnMouseButtonDown",
    "OnMouseButtonUp",
    "OnSwipeTouchDown",
    "OnSwipeTouchUp",
    "OnTouchUp",
    "OnTouchDown",
    "RunTimeTrigger",
    "AddGold",
    "SetGold",
    "SetUnitPosition",
    "AddHealth",
    "SetHealth",
    "SetMaxHealth",
    "AddMana",
    "SetMana",
    "SetMaxMana",
    "AddShield",
    "SetShield",
    "SetMaxShield",
    "RestoreShip",
    "SetBehavior",
    "WaveStatusChange",
    "ActivateAbility",
    "AbilityOnOff",
    "DeactivateAbility",
    "SetSelectable",
    "OnCustomIapSucceeded",
    "GenerateNextWave",
    "GameEnd",
    "TextCommand",
    "MaybeRunTriggerCallback",
    "UnitCommand",
    "OnGoldChanged",
    "UiAction",
    "OnUnitMoveCommand",
    "OnUnitEnterLeaveRegion",
    "AddRegion",
    "RemoveRegion",
    "KeyMappedEvent",
    "ApplyLaunchMissileImpactEffect",
    "OnUnitIdle",
    "OnUnitUseWeapon",
    "OnSetFastForward",
    "ApplyLaunchMissileSearchEffect",
    "RemoveUnitImmediately",
};
}  // namespace

std::string ToString(ActionType type) {
  const auto value = static_cast<std::int32_t>(type);
  // Out-of-range values come back as digits: -1 gives "-1". Value 3 passes the check and gives
  // "StartAbility". Testing for negatives first also keeps the cast to size_t below from wrapping
  // to a huge index.
  if (value < 0 || value >= ActionTypeCount) return std::to_string(value);
  return std::string(kNames[static_cast<std::size_t>(value)]);
}

}  // namespace VORN::Engine::Simulation
