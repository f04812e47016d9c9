/*
 * Answers what damage and death handling asks about passive behaviours. Instance reads and the
 * cooldown write go straight to the unit's behaviour buffer, guarded by the count, while response
 * rules are converted from the catalog on first request and kept per behaviour id. Damage-taken
 * modifiers come from the unit's own components, with `m_rest` as the fallback. A missing unit,
 * index or behaviour gives a zero count, a default state or a null rule rather than an error.
 */
#include "Engine/Simulation/Behaviors/PassiveBehaviorCombat.h"

#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"

namespace VORN::Engine::Simulation {

namespace pb = ::vorn::engine::proto;

PassiveBehaviorCombat::PassiveBehaviorCombat(EntityManager& manager, const Data::CatalogSet& catalogs, CombatAccess* rest)
    : m_manager(manager), m_catalogs(catalogs), m_rest(rest) {}

std::int32_t PassiveBehaviorCombat::PassiveBehaviorCount(Entity unit) {
  // Zero for a missing unit or buffer also closes the range checks of the two methods below,
  // because no index is both at least 0 and below 0. That is why they fetch the buffer without
  // checks of their own.
  if (!m_manager.Exists(unit) || !m_manager.HasBuffer<PassiveBehaviorBufferElement>(unit)) return 0;
  return m_manager.GetBuffer<PassiveBehaviorBufferElement>(unit, true).Length();
}

PassiveBehaviorState PassiveBehaviorCombat::PassiveBehavior(Entity unit, std::int32_t index) {
  if (index < 0 || index >= PassiveBehaviorCount(unit)) return {};
  const PassiveBehaviorBufferElement& e = m_manager.GetBuffer<PassiveBehaviorBufferElement>(unit, true)[index];
  return PassiveBehaviorState{e.BehaviorId, e.StackCount, static_cast<bool>(e.Enabled), e.DamageResponseStatus.Cooldown,
                              e.DamageResponseStatus.RemainingCooldown};
}

void PassiveBehaviorCombat::SetRemainingCooldown(Entity unit, std::int32_t index, FP value) {
  if (index < 0 || index >= PassiveBehaviorCount(unit)) return;
  auto buffer = m_manager.GetBuffer<PassiveBehaviorBufferElement>(unit);
  // Changed as a copy and stored back whole, so the other fields of the instance keep their
  // values.
  PassiveBehaviorBufferElement element = buffer[index];
  element.DamageResponseStatus.RemainingCooldown = value;
  buffer.Set(index, element);
}

const DamageResponseRule* PassiveBehaviorCombat::DamageResponse(std::int32_t behaviorId) {
  // The slot is made before the lookup, so an id without a behaviour or a response is remembered
  // as an empty optional and not looked up again. Map nodes stay in place when others are added,
  // so a returned pointer remains valid while further ids are cached.
  auto [it, inserted] = m_damageRules.try_emplace(behaviorId);
  if (inserted) {
    const Data::BehaviorInfo* info = m_catalogs.Behaviors ? m_catalogs.Behaviors->GetBehavior(behaviorId) : nullptr;
    if (info != nullptr && info->Proto->has_damage_response()) {
      const pb::DamageResponse& proto = info->Proto->damage_response();
      DamageResponseRule rule;
      rule.Chance = FP(proto.chance());
      // Every location other than ATTACKER is treated as the defender.
      rule.Location = proto.location() == pb::DamageResponse_LocationType_ATTACKER ? DamageResponseLocation::Attacker
                                                                                     : DamageResponseLocation::Defender;
      rule.FatalOnly = proto.fatal_only();
      rule.EffectId = info->DamageResponseEffect.Id();
      // An absent modifier leaves the rule's default in place.
      if (proto.has_damage_modifier()) rule.DamageModifier = BehaviorModifier::FromProto(proto.damage_modifier());
      if (proto.has_chance_modifier_per_stack()) rule.ChanceModifierPerStack = BehaviorModifier::FromProto(proto.chance_modifier_per_stack());
      rule.DamageClampMin = FP(proto.damage_clamp_min());
      rule.DamageClampMax = FP(proto.damage_clamp_max());
      for (const std::string& name : proto.validators()) {
        // A name the catalog lacks was reported at load and reads as id 0, like every other
        // unresolved reference.
        rule.ValidatorIds.push_back(m_catalogs.Validators ? m_catalogs.Validators->GetValidatorId(name) : 0);
      }
      it->second = std::move(rule);
    }
  }
  return it->second ? &*it->second : nullptr;
}

const DeathResponseRule* PassiveBehaviorCombat::DeathResponse(std::int32_t behaviorId) {
  // Cached like the damage rules: null means the behaviour has no death response, and that answer
  // is kept too.
  auto [it, inserted] = m_deathRules.try_emplace(behaviorId);
  if (inserted) {
    const Data::BehaviorInfo* info = m_catalogs.Behaviors ? m_catalogs.Behaviors->GetBehavior(behaviorId) : nullptr;
    if (info != nullptr && info->Proto->has_death_response()) {
      const pb::DeathResponse& proto = info->Proto->death_response();
      it->second = DeathResponseRule{FP(proto.chance()), info->DeathResponseEffect.Id(), proto.target_type()};
    }
  }
  return it->second ? &*it->second : nullptr;
}

BehaviorModifier PassiveBehaviorCombat::WeaponDamageTakenModifier(Entity unit) {
  // The unit's own component wins when present; `m_rest` is asked only for units without one, and
  // with neither the result is a default modifier.
  if (m_manager.Exists(unit) && m_manager.HasComponent<WeaponComponent>(unit)) {
    return m_manager.GetComponentData<WeaponComponent>(unit).WeaponDamageTakenModifier;
  }
  return m_rest ? m_rest->WeaponDamageTakenModifier(unit) : BehaviorModifier{};
}

BehaviorModifier PassiveBehaviorCombat::AbilityDamageTakenModifier(Entity unit) {
  if (m_manager.Exists(unit) && m_manager.HasComponent<AbilityComponent>(unit)) {
    return m_manager.GetComponentData<AbilityComponent>(unit).AbilityDamageTakenModifier;
  }
  return m_rest ? m_rest->AbilityDamageTakenModifier(unit) : BehaviorModifier{};
}

}  // namespace VORN::Engine::Simulation
