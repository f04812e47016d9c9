/*
 * Turns catalog and proto definitions of behaviours, weapons and abilities into the component
 * values a unit starts with. TdBehaviorFromValue decides whether a behaviour is built at all and
 * leaves the filling to TdBehaviorFromProto, while the two element builders choose the starting
 * stage and cooldown. The functions share no state and touch no entity: results are returned by
 * value.
 */
#include "Engine/Simulation/Units/UnitCombatData.h"

#include <limits>
#include <string>

#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace {
namespace pb = ::vorn::engine::proto;
}  // namespace

TdBehaviorComponent TdBehaviorFromProto(BehaviorType type, const pb::UnitBattleData* battleData) {
  TdBehaviorComponent behavior;
  behavior.Enabled = true;
  behavior.TdBehaviorType = type;
  // Without battle data the radii and the rescan period keep the component's defaults, but the
  // behaviour is still enabled with its type.
  if (battleData != nullptr) {
    behavior.DefenseRadius = FP(battleData->enemy_search_range());
    behavior.EngageRadius = FP(battleData->engage_radius());
    behavior.ResetRadius = FP(battleData->reset_radius());
    behavior.ChaseInDefenseAreaOnly = battleData->chase_in_defense_area_only();
    behavior.ForceRescanParams.ForceRescanPeriod = FP(battleData->force_rescan_period());
  }
  return behavior;
}

TdBehaviorComponent TdBehaviorFromValue(const Data::TdBehaviorComponentValue& value, const pb::Unit& definition) {
  const auto type = static_cast<BehaviorType>(value.TdBehaviorType);
  // Battle data or a td_types entry in the definition wins over value.Enabled: a value with
  // Enabled false and battle data still comes out enabled. Only when both are absent does the flag
  // count, and a disabled value then gives a default component that drops the type as well.
  const bool built = value.BattleData != nullptr || definition.components().behavior().has_td_types();
  if (built) return TdBehaviorFromProto(type, value.BattleData);
  if (!value.Enabled) return TdBehaviorComponent{};
  return TdBehaviorFromProto(type, nullptr);
}

bool TurnMoveToUseAbility(const TdBehaviorComponent& behavior) {
  using Behavior = pb::BehaviorComponent;
  switch (behavior.TdBehaviorType) {
    case Behavior::GENERIC_CONTROLLABLE_UNIT:
    case Behavior::TD_HERO:
    case Behavior::TD_SUMMONED_TROOP:
      return true;
    // The types that answer false are listed one by one so that the default is left for unknown
    // values, which are logged. A new behaviour type needs a case here even if its answer is
    // false.
    case Behavior::DO_NOTHING:
    case Behavior::TD_HERO_PET:
    case Behavior::TD_TOWER:
    case Behavior::TD_TOWER_TROOP:
    case Behavior::TD_CREEP:
    case Behavior::TD_CREEP_AGGRESSIVE:
    case Behavior::TD_CreepNoEngage:
    case Behavior::TD_JUNGLE_CREEP:
    case Behavior::TD_SHIP:
    case Behavior::WANDER:
      return false;
    default:
      Platform::Log::Error("Unhandled behavior type <" + std::to_string(static_cast<int>(behavior.TdBehaviorType)) +
                           "> for flag TurnMoveToUseAbility.");
      return false;
  }
}

WeaponBufferElement NewWeaponElement(const Data::WeaponInfo& weapon) {
  WeaponBufferElement element;
  element.Id = weapon.Id;
  element.Enabled = !weapon.Disabled;
  element.FamilyId = weapon.WeaponFamily.Id();
  // A weapon without stats is built from default ones.
  const Data::WeaponStats stats = weapon.Stats.value_or(Data::WeaponStats{});
  element.UseCooldownOnEnable = stats.UseCooldownOnEnable;
  // Cooldown holds the full length in either stage, while CooldownTimer is set only for a weapon
  // that starts cooling down. A period of 3 with an initial cooldown gives 3 in both.
  element.Cooldown = stats.Period;
  if (stats.UseInitialCooldown) {
    element.Stage = WeaponStage::Cooldown;
    element.CooldownTimer = stats.Period;
  } else {
    element.Stage = WeaponStage::Ready;
  }
  return element;
}

AbilityBufferElement NewAbilityElement(const Data::AbilityInfo& ability) {
  const pb::Ability& definition = ability.Proto;
  AbilityBufferElement element;
  element.Id = ability.Id;
  element.PeriodBase = ability.Period;
  element.Enabled = !definition.disabled();
  element.Hide = definition.hide();
  element.Highlight = definition.highlight();
  element.UseCooldownOnEnable = definition.stats().use_cooldown_on_enable();
  const bool initialCooldown = definition.stats().use_initial_cooldown();
  // Zero charges end the setup here, so the initial cooldown flag has no effect on such an
  // ability.
  if (ability.MaxCharge == 0) {
    element.Stage = AbilityStage::NoCharge;
    return element;
  }
  if (ability.MaxCharge < 0) {
    // A negative maximum is replaced by the largest 32-bit value, so no practical limit remains.
    element.MaxCharge = std::numeric_limits<std::int32_t>::max();
  } else {
    element.MaxCharge = ability.MaxCharge;
    // With a maximum of 3 the ability starts with 3 charges, or with none when it must cool down
    // first.
    element.CurrentCharge = initialCooldown ? 0 : ability.MaxCharge;
  }
  // Unlike a weapon's, this Cooldown is zero for an ability that starts ready. The period is asked
  // of the element itself, so this stays after the fields above are filled.
  element.Cooldown = initialCooldown ? element.PeriodModified() : FP::Zero;
  element.Stage = initialCooldown ? AbilityStage::Cooldown : AbilityStage::Ready;
  return element;
}

}  // namespace VORN::Engine::Simulation
