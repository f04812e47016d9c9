// The tooling markers of the interface's functions, applied to each function as it is
// registered: deprecations, the functions the wiki leaves out, and the parameters that take the
// name of a game data record of a kind. They change nothing when a level runs.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "Engine/Scripting/Api/DataPath.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"

namespace VORN::Engine::Scripting {

namespace {

// Three constant tables keyed by function name drive ApplyInterfaceMarkers, which runs one pass
// per table over a single ApiFunction and writes the matches into it. The passes are independent,
// so their order does not matter and one function can collect several markers: AddUnitAbility gets
// a deprecation and two typed parameters. DeprecationErrorThreshold stands apart from the tables
// and derives a cut-off day from the system clock.
struct Deprecated {
  std::string_view Name;
  // The bare function name: the message adds the brackets itself, so "KillUnit" becomes "Use
  // KillUnit() instead."
  std::string_view Replace;
};
// Each name appears once. With a repeated name the later entry would win, since the loop does not
// stop at a match.
constexpr Deprecated kDeprecated[] = {
    {"KillUnitAsync", "KillUnit"},
    {"RemoveUnit", "RemoveUnitSync"},
    {"EnableUnitSelection", "EnableUnitSelectionSync"},
    {"DisableUnitSelection", "DisableUnitSelectionSync"},
    {"RemoveRegion", "RemoveRegionSync"},
    {"AddUnitWeapon", "AddUnitWeaponSync"},
    {"RemoveUnitWeapon", "RemoveUnitWeaponSync"},
    {"AddUnitAbility", "AddUnitAbilitySync"},
    {"RemoveUnitAbility", "RemoveUnitAbilitySync"},
    {"SelectUnit", "SelectUnitSync"},
    {"DeselectUnit", "DeselectUnitSync"},
};

// Names must match the registered ones exactly, including case; an entry that matches nothing has
// no effect and raises no error.
constexpr std::string_view kHideInWiki[] = {
    "DefaultHero", "ExtraHeros", "CreateUnitAsync", "CreateChildUnitAsync", "AddHealthAsync", "SetHealthValueAsync",
    "AddManaAsync", "SetManaValueAsync", "AddGoldAsync", "SetGoldAsync", "SetUnitPosition2DAsync", "SetUnitPosition3DAsync",
    "SetUnitPosition2DWithInterpolationAsync", "SetUnitPosition3DWithInterpolationAsync", "TriggerAddWaveStatusChangeEvent",
    "TriggerAddCallWaveEvent", "TriggerAddFastForwardEvent", "SetMaxShieldAsync", "AddShieldAsync", "SetShieldValueAsync",
    "SetMaxHealthAsync", "SetMaxManaAsync", "SetGoldBountyAsync", "OnUnitSpawning", "ShowWaveIndicatorHelper",
    "HideWaveIndicatorHelper", "SetQuestionButton", "ApplyBehaviorAsync", "RemoveBehaviorAsync", "ApplyBehaviorCountAsync",
    "RemoveBehaviorCountAsync", "ApplyBehaviorWithDurationAsync", "SetSpeedTurbo", "GetDataContextValue", "GetPlayerDeckCards",
    "GetConsumableItemCount", "AddConsumableItem", "ReduceConsumableItem", "LogEvent", "LogEndGameStringValue",
    "LogEndGameNumberValue", "LogEndGameBooleanValue", "LogEndGameUnitsTotalHp", "LogEndGameUnitHps",
    "LogEndGameUnitHpPercentage", "DisableGameEndDetection", "EnableGameEndDetection", "SetEndgamePause", "GetLuaOsTime",
};

// One kind of record, the parameter name that carries it, and the functions where that name has
// this meaning. The function list is needed because a name such as "name" is too general to mark
// everywhere.
struct DataKind {
  TriggerDataType Kind;
  std::string_view Parameter;
  std::initializer_list<std::string_view> Functions;
};
// A function that takes two records is listed under both kinds: AddUnitWeapon has its unitTypeName
// marked UNIT and its weaponName marked WEAPON.
const DataKind kDataKinds[] = {
    {TriggerDataType::UNIT, "unitTypeName",
     {"CreateUnit", "CreateUnitAsync", "CreateUnitWithRotation", "CreateChildUnit", "CreateChildUnitAsync", "GetUnitTypeHealth",
      "UnitTypeHasAbility", "AddUnitWeapon", "AddUnitWeaponSync", "RemoveUnitWeapon", "RemoveUnitWeaponSync", "AddUnitAbility",
      "AddUnitAbilitySync", "RemoveUnitAbility", "RemoveUnitAbilitySync"}},
    {TriggerDataType::ABILITY, "abilityName",
     {"IsUnitAbilityEnabled", "GetUnitAbilityCooldown", "GetAbilityCost", "UnitHasAbility", "UnitTypeHasAbility",
      "GetUnitAbilityCurrentCharge", "SetUnitAbilityCooldown", "SetUnitAbilityMaxCooldown", "CastAbility", "CastAbilityEffect",
      "EnterTargetingMode", "AddUnitAbility", "AddUnitAbilitySync", "RemoveUnitAbility", "RemoveUnitAbilitySync",
      "CastAbilityAtPosition", "CastAbilityEffectAtPosition", "SetAbilityCurrentCharge", "ShowTowerMenuHelper",
      "ShowShipSpellHelper", "UnblockShipSpell"}},
    {TriggerDataType::WEAPON, "weaponName",
     {"IsUnitWeaponEnabled", "GetUnitWeaponDamageModifier", "GetUnitWeaponCriticalChanceModifier",
      "GetUnitWeaponAttackSpeedModifier", "GetUnitWeaponCriticalChance", "GetUnitWeaponAttackSpeed", "AddUnitWeapon",
      "AddUnitWeaponSync", "RemoveUnitWeapon", "RemoveUnitWeaponSync"}},
    {TriggerDataType::BEHAVIOR, "behaviorName",
     {"UnitBehaviorStackCount", "ApplyBehavior", "ApplyBehaviorCount", "RemoveBehavior", "RemoveBehaviorCount",
      "SetBehaviorDuration", "ApplyBehaviorWithDuration", "ApplyBehaviorAsync", "RemoveBehaviorAsync", "ApplyBehaviorCountAsync",
      "RemoveBehaviorCountAsync", "ApplyBehaviorWithDurationAsync"}},
    {TriggerDataType::EFFECT, "effectName", {"CreateEffect"}},
    {TriggerDataType::MUSIC, "name", {"PlayMusic"}},
    {TriggerDataType::SOUND, "nameOrPath", {"PlaySound"}},
};

}  // namespace

// Changes the function in place, and a function in none of the tables comes out as it went in. Its
// Name and parameter names must already be filled in, as they are the only keys.
void ApplyInterfaceMarkers(ApiFunction& function) {
  for (const Deprecated& entry : kDeprecated) {
    if (entry.Name != function.Name) continue;
    function.Deprecated =
        ApiDeprecation{"2021-10-21", "Use " + std::string(entry.Replace) + "() instead.", std::string(entry.Replace)};
  }
  for (std::string_view name : kHideInWiki)
    if (name == function.Name) function.HideInWiki = true;
  // No early exit after a match, because a later kind may mark another parameter of the same
  // function.
  for (const DataKind& kind : kDataKinds) {
    bool listed = false;
    for (std::string_view name : kind.Functions) listed = listed || name == function.Name;
    if (!listed) continue;
    // A listed function without a parameter of this name is skipped silently, so renaming a
    // parameter at its registration drops the marker unless the table follows.
    for (ApiParameter& parameter : function.Parameters)
      if (parameter.Name == kind.Parameter) parameter.DataType = kind.Kind;
  }
}

std::string DataPath::DeprecationErrorThreshold() {
  using namespace std::chrono;
  // Flooring to whole days drops the time of day, and the day is counted in UTC, not local time.
  // Subtracting before the split into year, month and day lets the calendar handle borrows: 1
  // March of a common year gives 31 December of the year before.
  const auto day = floor<days>(system_clock::now()) - days(60);
  const year_month_day date{day};
  char text[16];
  // Zero padding keeps the fields at fixed width, so for four-digit years comparing such texts
  // also orders them by date. The deprecation entries use the same form.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace VORN::Engine::Scripting
