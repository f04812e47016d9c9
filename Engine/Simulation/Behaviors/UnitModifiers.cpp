/*
 * Recomputes a unit's stats from the behaviour instances it carries. One behaviour's modifier
 * message decides which groups of stats are worked on, while the values come from the whole
 * instance list in the source, so the list must already hold the change when the call is made.
 * Numeric modifiers are summed over the enabled instances, then either applied to the unit type's
 * base value or stored in a component as a sum. Flags become counts of instances instead. Work on
 * weapon and ability lists is handed to the hooks object.
 */
#include "Engine/Simulation/Behaviors/UnitModifiers.h"

#include <algorithm>
#include <string>

#include "Engine/Simulation/Movement/MovementComponents.h"
#include "math/FMath.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace pb = ::vorn::engine::proto;
using Common::FixedPointMath::FMath;
using Data::BehaviorProtoExtensions;

namespace {

// Tests presence first, because reading an unset protobuf message field yields a default instance;
// null keeps "not set" apart from "set to defaults".
#define VORN_SELECTOR(field) \
  [](const pb::BehaviorModifiers& m) -> const pb::BehaviorModifier* { return m.has_##field() ? &m.field() : nullptr; }

// The same selector constant serves both the check in ResetModifications and the sum in
// AccumulateModifiers, so a new stat needs one line here and cannot be tested on one field and
// summed from another.
constexpr UnitModifiers::Selector MaxHealth = VORN_SELECTOR(max_health_modifier);
constexpr UnitModifiers::Selector HealthRegeneration = VORN_SELECTOR(health_regeneration_modifier);
constexpr UnitModifiers::Selector MaxMana = VORN_SELECTOR(max_mana_modifier);
constexpr UnitModifiers::Selector ManaRegeneration = VORN_SELECTOR(mana_regeneration_modifier);
constexpr UnitModifiers::Selector MaxShield = VORN_SELECTOR(max_shield_modifier);
constexpr UnitModifiers::Selector ShieldRegeneration = VORN_SELECTOR(shield_regeneration_modifier);
constexpr UnitModifiers::Selector TargetPriority = VORN_SELECTOR(unit_target_priority);
constexpr UnitModifiers::Selector MoveSpeed = VORN_SELECTOR(move_speed_modifier);
constexpr UnitModifiers::Selector UnitRadius = VORN_SELECTOR(unit_radius_modifier);
constexpr UnitModifiers::Selector Heal = VORN_SELECTOR(heal_modifier);
constexpr UnitModifiers::Selector WeaponDamageTaken = VORN_SELECTOR(weapon_damage_taken_modifier);
constexpr UnitModifiers::Selector AbilityDamageTaken = VORN_SELECTOR(ability_damage_taken_modifier);

#undef VORN_SELECTOR

bool Touches(const pb::BehaviorModifiers& m, UnitModifiers::Selector selector) { return !BehaviorProtoExtensions::IsEmpty(selector(m)); }

// The unit type's definition components (the default message without a type).
const pb::UnitComponents& DefinitionComponents(const Data::UnitInfo* unitInfo) {
  // The default instance lives as long as the program, so returning a reference is valid on both
  // branches. Callers then read the fields' default values instead of testing for a missing type.
  return unitInfo && unitInfo->Proto ? unitInfo->Proto->components() : pb::UnitComponents::default_instance();
}

}  // namespace

// `modifiers` only selects what to recompute; its numbers are not added here. That lets one path
// serve adding, removing, enabling and disabling: a behaviour that touches only move speed makes
// ResetMoveSpeed sum the list again, and an instance no longer in the list simply drops out of the
// result.
void UnitModifiers::ResetModifications(const pb::BehaviorModifiers* modifiers, Entity target, const Data::UnitInfo* unitInfo,
                                       const ModifierSource& source) {
  if (modifiers == nullptr) return;
  const pb::BehaviorModifiers& m = *modifiers;
  if (m.has_flags()) ResetUnitFlags(target, source);
  // Either modifier of the pair is enough, since ResetHealth rewrites both the maximum and the
  // regeneration. Mana and shield work the same way.
  if (Touches(m, MaxHealth) || Touches(m, HealthRegeneration)) ResetHealth(target, unitInfo, source);
  if (Touches(m, MaxMana) || Touches(m, ManaRegeneration)) ResetMana(target, unitInfo, source);
  if (Touches(m, MaxShield) || Touches(m, ShieldRegeneration)) ResetShield(target, unitInfo, source);
  if (Touches(m, TargetPriority)) ResetUnitTargetPriority(target, unitInfo, source);
  if (Touches(m, MoveSpeed)) ResetMoveSpeed(target, source);
  if (Touches(m, UnitRadius)) ResetUnitRadius(target, source);
  if (Touches(m, WeaponDamageTaken)) ResetWeaponDamageTaken(target, source);
  if (Touches(m, Heal)) ResetHeal(target, source);
  // The hook receives no modifier message, only the source, so a single entry in one of the four
  // lists calls for the full reset.
  if (m.enabled_weapons_size() > 0 || m.disabled_weapons_size() > 0 || m.enabled_weapon_families_size() > 0 ||
      m.disabled_weapon_families_size() > 0) {
    m_hooks->ResetWeapons(target, source);
  }
  // Called without a check on the lists, unlike ResetWeapons above; the message goes along so that
  // the hook can see which modifiers are involved. ResetAbilityModifiers below is called the same
  // way.
  m_hooks->ResetWeaponModifiers(m, target, source);
  if (m.disabled_abilities_size() > 0 || m.enabled_abilities_size() > 0) m_hooks->ResetAbilities(target, source);
  if (Touches(m, AbilityDamageTaken)) ResetAbilityDamageTaken(target, source);
  m_hooks->ResetAbilityModifiers(m, target, source);
  if (m.show_abilities_size() > 0 || m.hide_abilities_size() > 0) m_hooks->ResetShowOrHideAbilities(target, source);
  if (m.add_highlight_to_abilities_size() > 0 || m.remove_highlight_from_abilities_size() > 0) {
    m_hooks->ResetHighlightAbilities(target, source);
  }
}

// An empty list, or one where nothing sets the selected field, gives the default-constructed
// modifier. Several instances with the same id each contribute.
BehaviorModifier UnitModifiers::AccumulateModifiers(const ModifierSource& source, Selector selector) const {
  BehaviorModifier sum;
  for (const PassiveBehaviorBufferElement& element : source.Behaviors) {
    // A disabled instance stays in the buffer with its stacks but adds nothing until it is enabled
    // again.
    if (!element.Enabled) continue;
    const Data::BehaviorInfo* record = m_behaviors.GetBehavior(element.BehaviorId);
    if (record == nullptr || !record->Proto->has_modifiers()) continue;
    const pb::BehaviorModifier* proto = selector(record->Proto->modifiers());
    if (proto == nullptr) continue;
    const BehaviorModifier m = BehaviorProtoExtensions::ToFixedPoint(*proto);
    if (m.IsEmpty()) continue;
    // This only reports the record. The modifier still goes into the sum below.
    if (m.MultiplierFactor < -FP::One) {
      Platform::Log::Error("Behavior[" + record->Name + "] has a modifier whose multiplierFactor is less than - 1");
    }
    // The instance is added in one call with its stack count, so three stacks are one call with 3,
    // not three calls.
    sum.Accumulate(m, element.StackCount);
  }
  return sum;
}

// Growth of the maximum is also given to the current value, while shrinking only caps it. With 40
// of 100 and a new maximum of 150 the result is 90 of 150; going back to 100 leaves 90 of 100,
// because the 50 gained is not taken away again.
void UnitModifiers::Rebase(FP& current, FP& maximum, FP newMaximum) noexcept {
  if (newMaximum > maximum) {
    current += newMaximum - maximum;
  } else {
    current = FMath::Min(current, newMaximum);
  }
  // Written last, since the difference above needs the old maximum.
  maximum = newMaximum;
}

void UnitModifiers::ResetHealth(Entity target, const Data::UnitInfo* unitInfo, const ModifierSource& source) {
  if (!m_manager.HasComponent<Components::UnitHealthComponent>(target)) return;
  auto health = m_manager.GetComponentData<Components::UnitHealthComponent>(target);
  // The base comes from the unit type and not from the component's present maximum, which already
  // includes earlier modifiers. Repeated recomputation therefore does not compound.
  const FP base = unitInfo ? Components::UnitHealthComponent::FromProto(unitInfo->GetComponent<pb::HealthComponent>()).MaxHealth : FP::Zero;
  // Health has a floor of one, whereas mana and shield may go down to zero.
  const FP newMax = FMath::Max(AccumulateModifiers(source, MaxHealth).Apply(base), FP::One);
  Rebase(health.m_curHealth, health.MaxHealth, newMax);
  // Regeneration has no floor here, so a negative result is stored as it is.
  health.Regeneration = AccumulateModifiers(source, HealthRegeneration).Apply(FP(DefinitionComponents(unitInfo).health().regeneration()));
  // `health` is a local copy; without this write the new values would be lost.
  m_manager.SetComponentData(target, health);
}

void UnitModifiers::ResetMana(Entity target, const Data::UnitInfo* unitInfo, const ModifierSource& source) {
  if (!m_manager.HasComponent<Components::UnitManaComponent>(target)) return;
  auto mana = m_manager.GetComponentData<Components::UnitManaComponent>(target);
  const FP base = unitInfo ? Components::UnitManaComponent::FromProto(unitInfo->GetComponent<pb::ManaComponent>()).MaxMana : FP::Zero;
  // With a maximum of zero, Rebase also brings a positive current value down to zero.
  const FP newMax = FMath::Max(AccumulateModifiers(source, MaxMana).Apply(base), FP::Zero);
  Rebase(mana.m_curMana, mana.MaxMana, newMax);
  mana.Regeneration = AccumulateModifiers(source, ManaRegeneration).Apply(FP(DefinitionComponents(unitInfo).mana().regeneration()));
  m_manager.SetComponentData(target, mana);
}

void UnitModifiers::ResetShield(Entity target, const Data::UnitInfo* unitInfo, const ModifierSource& source) {
  if (!m_manager.HasComponent<Components::UnitShieldComponent>(target)) return;
  auto shield = m_manager.GetComponentData<Components::UnitShieldComponent>(target);
  // Both shield bases are read straight from the definition message, so a unit without a type uses
  // that message's defaults.
  const pb::ShieldComponent& definition = DefinitionComponents(unitInfo).shield();
  const FP newMax = FMath::Max(AccumulateModifiers(source, MaxShield).Apply(FP(definition.max_shield())), FP::Zero);
  Rebase(shield.m_curShield, shield.MaxShield, newMax);
  shield.Regeneration = AccumulateModifiers(source, ShieldRegeneration).Apply(FP(definition.regeneration()));
  m_manager.SetComponentData(target, shield);
}

// The sum is used twice: kept unapplied in the property component and applied to the type's base
// in the stats component. The two are independent, so a unit with only one of them still gets that
// part.
void UnitModifiers::ResetUnitTargetPriority(Entity target, const Data::UnitInfo* unitInfo, const ModifierSource& source) {
  const BehaviorModifier sum = AccumulateModifiers(source, TargetPriority);
  if (m_manager.HasComponent<Components::UnitPropertyModifierComponent>(target)) {
    auto property = m_manager.GetComponentData<Components::UnitPropertyModifierComponent>(target);
    property.UnitTargetPriority = sum;
    m_manager.SetComponentData(target, property);
  }
  if (!m_manager.HasComponent<Components::UnitStatsComponent>(target)) return;
  auto stats = m_manager.GetComponentData<Components::UnitStatsComponent>(target);
  const FP base =
      unitInfo ? Components::UnitStatsComponent::FromProto(unitInfo->GetComponent<pb::UnitStatsComponent>()).TargetPriority : FP::Zero;
  stats.TargetPriority = sum.Apply(base);
  m_manager.SetComponentData(target, stats);
}

void UnitModifiers::ResetMoveSpeed(Entity target, const ModifierSource& source) {
  if (!m_manager.HasComponent<Movement::MovementComponent>(target)) return;
  auto movement = m_manager.GetComponentData<Movement::MovementComponent>(target);
  // Only the sum is stored, without a base value, which is why no unit type is passed in. Radius,
  // heal and the damage-taken modifiers follow the same pattern.
  movement.MoveSpeedModifier = AccumulateModifiers(source, MoveSpeed);
  m_manager.SetComponentData(target, movement);
}

void UnitModifiers::ResetUnitRadius(Entity target, const ModifierSource& source) {
  if (!m_manager.HasComponent<Components::UnitStatsComponent>(target)) return;
  auto stats = m_manager.GetComponentData<Components::UnitStatsComponent>(target);
  stats.RadiusModifier = AccumulateModifiers(source, UnitRadius);
  m_manager.SetComponentData(target, stats);
}

void UnitModifiers::ResetHeal(Entity target, const ModifierSource& source) {
  if (!m_manager.HasComponent<Components::UnitPropertyModifierComponent>(target)) return;
  // This component also holds the target priority sum, so it is read whole and one field is
  // replaced, leaving the other intact.
  auto property = m_manager.GetComponentData<Components::UnitPropertyModifierComponent>(target);
  property.HealModifier = AccumulateModifiers(source, Heal);
  m_manager.SetComponentData(target, property);
}

void UnitModifiers::ResetWeaponDamageTaken(Entity target, const ModifierSource& source) {
  // The modifier for weapon damage taken is kept in the weapon component, so a unit without one
  // stores none. The ability counterpart depends on the ability component in the same way.
  if (!m_manager.HasComponent<WeaponComponent>(target)) return;
  auto weapon = m_manager.GetComponentData<WeaponComponent>(target);
  weapon.WeaponDamageTakenModifier = AccumulateModifiers(source, WeaponDamageTaken);
  m_manager.SetComponentData(target, weapon);
}

void UnitModifiers::ResetAbilityDamageTaken(Entity target, const ModifierSource& source) {
  if (!m_manager.HasComponent<AbilityComponent>(target)) return;
  auto ability = m_manager.GetComponentData<AbilityComponent>(target);
  ability.AbilityDamageTakenModifier = AccumulateModifiers(source, AbilityDamageTaken);
  m_manager.SetComponentData(target, ability);
}

void UnitModifiers::ResetUnitFlags(Entity target, const ModifierSource& source) {
  if (!m_manager.HasComponent<Components::UnitStatsComponent>(target)) return;
  // Counting starts from zero on each call, so nothing has to be subtracted when an instance goes
  // away. Two instances that suppress movement, one of them also granting stealth, give 2 and 1;
  // without the stealth one the next call gives 1 and 0.
  std::int32_t movement = 0, turning = 0, weapon = 0, ability = 0, collision = 0, immortal = 0, stealth = 0, pathing = 0;
  for (const PassiveBehaviorBufferElement& element : source.Behaviors) {
    if (!element.Enabled) continue;
    const Data::BehaviorInfo* record = m_behaviors.GetBehavior(element.BehaviorId);
    if (record == nullptr || !record->Proto->has_modifiers() || !record->Proto->modifiers().has_flags()) continue;
    // One count per instance, whatever its stack count.
    const pb::BehaviorFlags& flags = record->Proto->modifiers().flags();
    movement += flags.suppress_movement() ? 1 : 0;
    turning += flags.suppress_turning() ? 1 : 0;
    weapon += flags.suppress_weapon() ? 1 : 0;
    ability += flags.suppress_ability() ? 1 : 0;
    collision += flags.suppress_collision() ? 1 : 0;
    immortal += flags.invulnerable() ? 1 : 0;
    stealth += flags.stealth() ? 1 : 0;
    pathing += flags.ignore_pathing() ? 1 : 0;
  }
  auto stats = m_manager.GetComponentData<Components::UnitStatsComponent>(target);
  // A reference into the local copy `stats`, so the assignments below reach the unit only through
  // the final SetComponentData.
  Components::UnitState& state = stats.UnitState;
  // The counts replace the old ones and are written even when zero, which clears a flag whose last
  // instance has gone. Only DynamicCount is assigned; the rest of each state entry keeps its
  // value.
  state.SuppressMovement.DynamicCount = movement;
  state.SuppressTurning.DynamicCount = turning;
  state.SuppressWeapon.DynamicCount = weapon;
  state.SuppressAbility.DynamicCount = ability;
  state.SuppressCollision.DynamicCount = collision;
  state.Immortal.DynamicCount = immortal;
  state.Stealth.DynamicCount = stealth;
  state.IgnorePathing.DynamicCount = pathing;
  m_manager.SetComponentData(target, stats);
}

}  // namespace VORN::Engine::Simulation
