// The weapon and ability functions: inspect a unit's weapons and abilities (the first element
// of its buffer with the catalog id), change cooldowns and charges, cast abilities or only their
// effects, and change the weapon and ability lists of unit types. The changes that belong to the
// weapon and ability systems go through ScriptCombat.
#include <string>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"

namespace VORN::Engine::Scripting {

namespace {
using namespace UnitApi;

// Gives scripts access to weapons and abilities by turning catalog names into ids, where 0 means
// unknown, and unit handles into entities. Reads of a unit's buffers go through Inspect, changes
// go to the combat systems returned here, and casts are enqueued on the action system unless only
// the effect is wanted. Failures are handled in three ways: reported with a neutral result, thrown
// as a runtime_error, or passed over silently, and the order of the checks decides which one a bad
// call meets. RegisterCombatFunctions binds it all to script names.
ScriptCombat& Combat() { return Need(Sim().Combat, "combat systems"); }

// The inspection steps: the unit, the catalog name, then the unit's first element with the id.
// Each failure reports "<function> error: ..." and gives the neutral value.
template <class Element, class Result, class Read>
Result Inspect(const char* function, const Unit& unit, const std::string& name, bool weapon, Read read) {
  // Copied into a string so that the messages below can be built with +, which two plain char
  // pointers do not support.
  const std::string f(function);
  Entity e;
  if (!Resolve(unit, e)) {
    ApiSupport::ReportError(f + " error: unit <" + unit.ToString() + "> does not exist.");
    // Result{} is value-initialized, giving false for bool and 0 for numbers. The caller gets the
    // same value as from a genuine zero, so the reported error is what tells them apart.
    return Result{};
  }
  // `weapon` picks the catalog and must agree with Element: the id found here is compared with the
  // buffer's ids, and weapon and ability ids come from different lookups.
  const std::int32_t id = weapon ? WeaponId(name) : AbilityId(name);
  const char* kind = weapon ? "weapon" : "ability";
  if (id == 0) {
    ApiSupport::ReportError(f + " error: " + kind + " <" + name + "> does not exist.");
    return Result{};
  }
  auto& manager = Entities();
  // Checked before GetBuffer because a unit may lack the buffer altogether. Such a unit falls
  // through to the same "attached" error as one whose buffer has no match.
  if (manager.HasBuffer<Element>(e)) {
    const auto buffer = manager.GetBuffer<Element>(e, true);
    for (std::int32_t i = 0; i < buffer.Length(); ++i)
      if (buffer[i].Id == id) return read(buffer[i]);
  }
  ApiSupport::ReportError(f + " error: Unit <" + unit.ToString() + "> does not have " + kind + " <" + name + "> attached.");
  return Result{};
}

// The function name is passed as text because Inspect puts it at the head of its error messages.
// It should match the name registered for scripts.
bool IsUnitWeaponEnabled(Unit unit, std::string weaponName) {
  return Inspect<Simulation::WeaponBufferElement, bool>("IsUnitWeaponEnabled", unit, weaponName, true,
                                                        [](const auto& w) { return static_cast<bool>(w.Enabled); });
}

// The weapon element's modifiers as the script's record; the zero modifier on failure.
template <Simulation::BehaviorModifier Simulation::WeaponModifiers::*Field>
BehaviorModifier WeaponModifier(const char* function, const Unit& unit, const std::string& weaponName) {
  // Field is a template argument, a pointer to the member to read, so the three getters below
  // differ only in the modifier they name. BehaviorModifier::From converts the engine's modifier
  // to the script's record.
  return Inspect<Simulation::WeaponBufferElement, BehaviorModifier>(
      function, unit, weaponName, true, [](const auto& w) { return BehaviorModifier::From(w.WeaponModifiers.*Field); });
}
BehaviorModifier GetUnitWeaponDamageModifier(Unit unit, std::string weaponName) {
  return WeaponModifier<&Simulation::WeaponModifiers::WeaponDamageModifier>("GetUnitWeaponDamageModifier", unit, weaponName);
}
BehaviorModifier GetUnitWeaponCriticalChanceModifier(Unit unit, std::string weaponName) {
  return WeaponModifier<&Simulation::WeaponModifiers::CriticalChanceModifier>("GetUnitWeaponCriticalChanceModifier", unit, weaponName);
}
BehaviorModifier GetUnitWeaponAttackSpeedModifier(Unit unit, std::string weaponName) {
  return WeaponModifier<&Simulation::WeaponModifiers::AttackSpeedModifier>("GetUnitWeaponAttackSpeedModifier", unit, weaponName);
}

// The record converted to the engine's modifier and applied to the value in fixed point.
float ApplyModifier(BehaviorModifier modifier, float value) { return modifier.ToEngineModifier().Apply(ToFP(value)).AsFloat(); }

// Takes no unit: the answer is the catalog's value for the weapon, without any modifier a
// particular unit's weapon carries. Those come from GetUnitWeaponCriticalChanceModifier.
float GetUnitWeaponCriticalChance(std::string weaponName) {
  const Data::CatalogSet catalogs = Level().Catalogs();
  const std::int32_t id = WeaponId(weaponName);
  if (id == 0) {
    ApiSupport::ReportError("GetUnitWeaponCriticalChance error: weapon <" + weaponName + "> does not exist.");
    return 0.0f;
  }
  // The entry is dereferenced without a test, which is why an id of 0 has to return above.
  return catalogs.Weapons->Get(id)->CriticalChance.AsFloat();
}

float GetUnitWeaponAttackSpeed(std::string weaponName) {
  if (WeaponId(weaponName) != 0) return 1.0f;
  ApiSupport::ReportError("GetUnitWeaponAttackSpeed error: weapon <" + weaponName + "> does not exist.");
  return 0.0f;
}

// The unit type and the weapon or ability by catalog name only (no declared-list check).
bool LookUpTypeAnd(const std::string& unitTypeName, const std::string& name, bool weapon, std::int32_t& typeId, std::int32_t& id) {
  // The unit type is checked first, so when both names are wrong only the unit name is reported.
  // The out parameters are meant for use only when the result is true.
  typeId = UnitTypeId(unitTypeName);
  if (typeId == 0) {
    ApiSupport::ReportError("Invalid unit name: \"" + unitTypeName + "\".");
    return false;
  }
  // The same flag picks the lookup here and the wording of the error below.
  id = weapon ? WeaponId(name) : AbilityId(name);
  if (id == 0) {
    ApiSupport::ReportError(std::string(weapon ? "Invalid weapon name: \"" : "Invalid ability name: \"") + name + "\".");
    return false;
  }
  return true;
}

// One body for the eight add and remove functions. The arguments read weapon or ability, add or
// remove, queued or not: <true, false, false> is RemoveUnitWeaponSync and <false, true, true> is
// AddUnitAbility.
template <bool Weapon, bool Add, bool Queued>
void ChangeTypeList(std::string unitTypeName, std::string name) {
  std::int32_t typeId = 0, id = 0;
  // The error has been reported by then, so the type's list is left untouched and nothing more is
  // said.
  if (!LookUpTypeAnd(unitTypeName, name, Weapon, typeId, id)) return;
  // Weapon is a compile-time constant, so each instantiation contains just one of the two calls.
  // Add and Queued are passed on as ordinary arguments.
  if constexpr (Weapon) Combat().ChangeUnitTypeWeapon(typeId, id, Add, Queued);
  else Combat().ChangeUnitTypeAbility(typeId, id, Add, Queued);
}

// Passes false for `weapon`, matching the ability element type. The ability getters below do the
// same.
bool IsUnitAbilityEnabled(Unit unit, std::string abilityName) {
  return Inspect<Simulation::AbilityBufferElement, bool>("IsUnitAbilityEnabled", unit, abilityName, false,
                                                         [](const auto& a) { return static_cast<bool>(a.Enabled); });
}
// Reads the cooldown stored on this unit's ability element and converts it from fixed point to
// float. A result of 0 can also be the neutral value after a reported error.
float GetUnitAbilityCooldown(Unit unit, std::string abilityName) {
  return Inspect<Simulation::AbilityBufferElement, float>("GetUnitAbilityCooldown", unit, abilityName, false,
                                                          [](const auto& a) { return a.Cooldown.AsFloat(); });
}
std::int32_t GetUnitAbilityCurrentCharge(Unit unit, std::string abilityName) {
  return Inspect<Simulation::AbilityBufferElement, std::int32_t>("GetUnitAbilityCurrentCharge", unit, abilityName, false,
                                                                 [](const auto& a) { return a.CurrentCharge; });
}

Float3 GetAbilityCost(std::string abilityName) {
  const std::int32_t id = AbilityId(abilityName);
  // Throws where most getters here report, because a neutral cost of (0, 0, 0) would look like a
  // free ability.
  if (id == 0) throw std::runtime_error("GetAbilityCost error: ability <" + abilityName + "> does not exist.");
  const Data::AbilityInfo* ability = Level().Catalogs().Abilities->Get(id);
  // The order is health, mana, gold: an ability costing 50 mana and 10 gold gives (0, 50, 10).
  return {static_cast<float>(ability->HealthCost), static_cast<float>(ability->ManaCost), static_cast<float>(ability->GoldCost)};
}

bool UnitHasAbility(Unit unit, std::string abilityName) {
  Entity e;
  // A missing unit or an unknown ability name throws, so a returned false has one meaning: the
  // unit exists, the ability exists, and the unit does not carry it.
  if (!Resolve(unit, e)) throw std::runtime_error("Script: UnitHasAbility error: unit <" + unit.ToString() + "> does not exist.");
  const std::int32_t id = AbilityId(abilityName);
  if (id == 0) throw std::runtime_error("Script: UnitHasAbility error: ability <" + abilityName + "> does not exist.");
  auto& manager = Entities();
  // Having no ability buffer is an ordinary "no" here, whereas Inspect reports it as an error.
  if (!manager.HasBuffer<Simulation::AbilityBufferElement>(e)) return false;
  const auto buffer = manager.GetBuffer<Simulation::AbilityBufferElement>(e, true);
  for (std::int32_t i = 0; i < buffer.Length(); ++i)
    if (buffer[i].Id == id) return true;
  return false;
}

bool UnitTypeHasAbility(std::string unitTypeName, std::string abilityName) {
  // UnitNameError returns the finished message, prefix included, and an empty string when the name
  // is accepted. This runs before the ability name is looked at.
  if (std::string error = UnitNameError(unitTypeName, "Script: UnitTypeHasAbility error: "); !error.empty())
    throw std::runtime_error(error);
  const std::int32_t id = AbilityId(abilityName);
  if (id == 0) throw std::runtime_error("Script: UnitTypeHasAbility error: ability <" + abilityName + "> does not exist.");
  // The type is looked up only after its name has been accepted above, as the pointer is used
  // without a test.
  const Data::UnitInfo* type = Level().UnitTypeData->Get(UnitTypeId(unitTypeName));
  // Searches the list in the unit type's data, not the ability buffer of a unit, so it answers for
  // the type even when no such unit is in the level.
  for (const Data::DataReference& ability : type->Reference.AbilityList)
    if (ability.Id() == id) return true;
  return false;
}

// The unit, then the ability, then whether the unit carries it.
template <class Change>
void ChangeAbility(const char* function, const Unit& unit, const std::string& abilityName, Change change) {
  const std::string f(function);
  Entity e;
  // ReportError is returned as a void expression, which reports and leaves in one statement.
  // `change` runs only after both the unit and the ability are known.
  if (!Resolve(unit, e)) return ApiSupport::ReportError(f + " error: unit <" + unit.ToString() + "> does not exist.");
  const std::int32_t id = AbilityId(abilityName);
  if (id == 0) return ApiSupport::ReportError(f + " error: ability <" + abilityName + "> does not exist.");
  // `change` must return whether it found the ability on the unit. False is turned into the
  // "attached" error, so the callbacks need no messages of their own.
  if (!change(e, id))
    ApiSupport::ReportError(f + " error: unit " + unit.ToString() + " does not have ability <" + abilityName + "> attached.");
}

void SetUnitAbilityCooldown(Unit unit, std::string abilityName, float seconds) {
  // Seconds are converted to fixed point before they reach the simulation. The lambda returns the
  // combat system's result, which ChangeAbility uses for its last check.
  ChangeAbility("SetUnitAbilityCooldown", unit, abilityName,
                [&](Entity e, std::int32_t id) { return Combat().SetAbilityCooldown(e, id, ToFP(seconds)); });
}
void SetUnitAbilityMaxCooldown(Unit unit, std::string abilityName, float seconds) {
  // What scripts call the maximum cooldown is the ability's period in the combat systems.
  ChangeAbility("SetUnitAbilityMaxCooldown", unit, abilityName,
                [&](Entity e, std::int32_t id) { return Combat().SetAbilityPeriod(e, id, ToFP(seconds)); });
}

void SetAbilityCurrentCharge(Unit unit, std::string abilityName, std::int32_t chargeCount, bool clampChargeCount) {
  // The name is checked before the unit, so a bad name is reported even for a unit that is gone.
  // This differs from ChangeAbility, which looks at the unit first.
  const std::int32_t id = AbilityId(abilityName);
  if (id == 0) return ApiSupport::ReportError("Invalid ability name <" + abilityName + "> to set current charge.");
  Entity e;
  // A missing unit is passed over silently, and no "attached" error is raised here.
  if (Resolve(unit, e)) Combat().SetAbilityCurrentCharge(e, id, chargeCount, clampChargeCount);
}

void CancelAbilities(Unit unit) {
  Entity e;
  if (!Resolve(unit, e)) return ApiSupport::ReportError("CancelAbilities error: unit <" + unit.ToString() + "> does not exist.");
  Combat().CancelAbilities(e);
}

// Casting: a missing caster or target is silent and checked before the ability name.
void CastAbility(std::string abilityName, Unit caster, Unit target, bool immediate) {
  Entity c, t;
  // Both entities must resolve. With a missing unit the call ends here, so even a misspelled
  // ability name goes unreported.
  if (!Resolve(caster, c) || !Resolve(target, t)) return;
  const std::int32_t id = AbilityId(abilityName);
  if (id == 0) return ApiSupport::ReportError("Invalid ability name <" + abilityName + "> to cast.");
  // Both paths go through the action system's queue. `immediate` chooses between starting the
  // ability directly and issuing it as a command.
  if (immediate) Actions().EnqueueStartAbility(id, c, t);
  else Actions().EnqueueStartAbilityCmd(id, c, t, false);
}

void CastAbilityAtPosition(std::string abilityName, Unit caster, float x, float z, bool immediate) {
  // Here the name is checked first, the reverse of CastAbility: a bad name is reported even when
  // the caster is gone, and only then is a missing caster ignored.
  const std::int32_t id = AbilityId(abilityName);
  if (id == 0) return ApiSupport::ReportError("Invalid ability name <" + abilityName + "> to cast at position.");
  Entity c;
  if (!Resolve(caster, c)) return;
  // Ground turns the script's x and z floats into the position, which takes the place of the
  // target entity in the same two calls.
  if (immediate) Actions().EnqueueStartAbility(id, c, Ground(x, z));
  else Actions().EnqueueStartAbilityCmd(id, c, Ground(x, z), false);
}

void CastAbilityEffect(std::string abilityName, Unit caster, Unit target) {
  Entity c, t;
  if (!Resolve(caster, c) || !Resolve(target, t)) return;
  const std::int32_t id = AbilityId(abilityName);
  if (id == 0) return ApiSupport::ReportError("Invalid ability name <" + abilityName + "> to cast ability effect.");
  // Goes straight to the combat systems and does not enqueue an ability start. The target is an
  // entity, so the position is left empty.
  Combat().ApplyAbilityEffect(id, c, t, std::nullopt);
}

void CastAbilityEffectAtPosition(std::string abilityName, Unit caster, float x, float z) {
  const std::int32_t id = AbilityId(abilityName);
  if (id == 0) return ApiSupport::ReportError("Invalid ability name <" + abilityName + "> to cast ability effect at position.");
  Entity c;
  // The counterpart of the call above: a null target entity together with a ground position.
  if (Resolve(caster, c)) Combat().ApplyAbilityEffect(id, c, Entity::Null(), Ground(x, z));
}

// --- Targeting: the local player's ability targeting; nothing happens without a local player.
void EnterTargetingMode(Unit unit, std::string abilityName) {
  // Checks the name, then the unit, then readiness, then cost. Both lookup failures are reported
  // as script errors, while the later ones are shown to the player as feedback.
  const std::int32_t id = AbilityId(abilityName);
  if (id == 0)
    return ApiSupport::ReportError("EnterTargetingMode error: Invalid ability name <" + abilityName + "> to enter targeting mode.");
  Entity e;
  if (!Resolve(unit, e)) return ApiSupport::ReportError("EnterTargetingMode error: non-existing unit " + unit.ToString());
  // May be null, so each use below tests it. The readiness and cost checks still run without a
  // local player, but have no visible outcome.
  ScriptLocalPlayer* player = Sim().LocalPlayer;
  // Comes before the cost check, so an ability that is both on cooldown and too expensive shows
  // only the "not ready" message.
  if (!Combat().AbilityIsReady(e, id)) {
    if (player != nullptr) player->ShowFeedbackMessage("ui/ingame/spell_is_not_ready", true);
    return;
  }
  // The ability system's cost results: gold 10, mana 12.
  switch (Combat().CheckAbilityCost(e, id)) {
    // 0 is the one result that goes on to targeting. The other cases return, whether or not there
    // is a player to show a message to.
    case 0: break;
    case 12:
      if (player != nullptr) player->ShowFeedbackMessage("ui/ingame/not_enough_mana", true);
      return;
    case 10:
      if (player != nullptr) player->ShowFeedbackMessage("ui/ingame/need_gear", true);
      return;
    // Catches cost results without a message of their own, so an unlisted code still blocks
    // targeting.
    default:
      if (player != nullptr) player->ShowFeedbackMessage("Not enough cost", false);
      return;
  }
  const Data::AbilityInfo* ability = Level().Catalogs().Abilities->Get(id);
  // Abilities of other types pass the checks above and then end here without a message, since they
  // have no target to pick.
  if (ability->Type == vorn::engine::proto::Ability::TARGET && player != nullptr) player->EnqueueActivateAbilityForUnit(id, e);
}

void ExitTargetingMode() {
  // Enqueued on the local player and not applied at once, so a script should not expect targeting
  // to have ended when the call returns.
  if (ScriptLocalPlayer* player = Sim().LocalPlayer) player->EnqueueExitTargetingMode();
}

}  // namespace

// A plain string declares a parameter by name alone, while a pair such as {"weaponName",
// TriggerDataType::WEAPON} also marks which kind of catalog name it holds. The order must follow
// the C++ parameters.
void RegisterCombatFunctions(ScriptingApiRegistry& r) {
  r.Add("IsUnitWeaponEnabled", {"unit", {"weaponName", TriggerDataType::WEAPON}}, &IsUnitWeaponEnabled);
  r.Add("GetUnitWeaponDamageModifier", {"unit", {"weaponName", TriggerDataType::WEAPON}}, &GetUnitWeaponDamageModifier);
  r.Add("GetUnitWeaponCriticalChanceModifier", {"unit", {"weaponName", TriggerDataType::WEAPON}}, &GetUnitWeaponCriticalChanceModifier);
  r.Add("GetUnitWeaponAttackSpeedModifier", {"unit", {"weaponName", TriggerDataType::WEAPON}}, &GetUnitWeaponAttackSpeedModifier);
  r.Add("ApplyModifier", {"modifier", "value"}, &ApplyModifier, "The modifier applied to the value.");
  r.Add("GetUnitWeaponCriticalChance", {{"weaponName", TriggerDataType::WEAPON}}, &GetUnitWeaponCriticalChance);
  r.Add("GetUnitWeaponAttackSpeed", {{"weaponName", TriggerDataType::WEAPON}}, &GetUnitWeaponAttackSpeed);
  // The plain names bind the queued variant and the Sync names the unqueued one. The template
  // arguments are three bare bools, so swapping two of them still compiles but changes the
  // behavior.
  r.Add("AddUnitWeapon", {{"unitTypeName", TriggerDataType::UNIT}, {"weaponName", TriggerDataType::WEAPON}},
        &ChangeTypeList<true, true, true>);
  r.Add("AddUnitWeaponSync", {{"unitTypeName", TriggerDataType::UNIT}, {"weaponName", TriggerDataType::WEAPON}},
        &ChangeTypeList<true, true, false>);
  r.Add("RemoveUnitWeapon", {{"unitTypeName", TriggerDataType::UNIT}, {"weaponName", TriggerDataType::WEAPON}},
        &ChangeTypeList<true, false, true>);
  r.Add("RemoveUnitWeaponSync", {{"unitTypeName", TriggerDataType::UNIT}, {"weaponName", TriggerDataType::WEAPON}},
        &ChangeTypeList<true, false, false>);
  r.Add("IsUnitAbilityEnabled", {"unit", {"abilityName", TriggerDataType::ABILITY}}, &IsUnitAbilityEnabled);
  r.Add("GetUnitAbilityCooldown", {"unit", {"abilityName", TriggerDataType::ABILITY}}, &GetUnitAbilityCooldown);
  r.Add("GetUnitAbilityCurrentCharge", {"unit", {"abilityName", TriggerDataType::ABILITY}}, &GetUnitAbilityCurrentCharge);
  r.Add("GetAbilityCost", {{"abilityName", TriggerDataType::ABILITY}}, &GetAbilityCost);
  r.Add("UnitHasAbility", {"unit", {"abilityName", TriggerDataType::ABILITY}}, &UnitHasAbility);
  r.Add("UnitTypeHasAbility", {{"unitTypeName", TriggerDataType::UNIT}, {"abilityName", TriggerDataType::ABILITY}},
        &UnitTypeHasAbility);
  r.Add("SetUnitAbilityCooldown", {"unit", {"abilityName", TriggerDataType::ABILITY}, "seconds"}, &SetUnitAbilityCooldown);
  r.Add("SetUnitAbilityMaxCooldown", {"unit", {"abilityName", TriggerDataType::ABILITY}, "seconds"}, &SetUnitAbilityMaxCooldown);
  r.Add("SetAbilityCurrentCharge", {"unit", {"abilityName", TriggerDataType::ABILITY}, "chargeCount", "clampChargeCount"},
        &SetAbilityCurrentCharge);
  r.Add("CancelAbilities", {"unit"}, &CancelAbilities);
  // The first argument is false for the ability list. The rest follows the weapon entries above.
  r.Add("AddUnitAbility", {{"unitTypeName", TriggerDataType::UNIT}, {"abilityName", TriggerDataType::ABILITY}},
        &ChangeTypeList<false, true, true>);
  r.Add("AddUnitAbilitySync", {{"unitTypeName", TriggerDataType::UNIT}, {"abilityName", TriggerDataType::ABILITY}},
        &ChangeTypeList<false, true, false>);
  r.Add("RemoveUnitAbility", {{"unitTypeName", TriggerDataType::UNIT}, {"abilityName", TriggerDataType::ABILITY}},
        &ChangeTypeList<false, false, true>);
  r.Add("RemoveUnitAbilitySync", {{"unitTypeName", TriggerDataType::UNIT}, {"abilityName", TriggerDataType::ABILITY}},
        &ChangeTypeList<false, false, false>);
  r.Add("CastAbility", {{"abilityName", TriggerDataType::ABILITY}, "caster", "target", "immediate"}, &CastAbility);
  r.Add("CastAbilityAtPosition", {{"abilityName", TriggerDataType::ABILITY}, "caster", "x", "z", "immediate"}, &CastAbilityAtPosition);
  r.Add("CastAbilityEffect", {{"abilityName", TriggerDataType::ABILITY}, "caster", "target"}, &CastAbilityEffect);
  r.Add("EnterTargetingMode", {"unit", {"abilityName", TriggerDataType::ABILITY}}, &EnterTargetingMode);
  r.Add("ExitTargetingMode", {}, &ExitTargetingMode, "Leaves ability targeting at the local input's next update.");
  r.Add("CastAbilityEffectAtPosition", {{"abilityName", TriggerDataType::ABILITY}, "caster", "x", "z"}, &CastAbilityEffectAtPosition);
}

}  // namespace VORN::Engine::Scripting
