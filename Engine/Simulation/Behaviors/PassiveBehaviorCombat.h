#pragma once
// The damage and death paths' view of passive behaviours (CombatAccess): a unit's instances
// from its buffer, the damage-response cooldown written back into it, the behaviours' damage and
// death responses from the catalog, and the damage-taken modifier that stat recomputation keeps
// in the unit's WeaponComponent and AbilityComponent. Everything else (weapon and ability damage
// modifiers, the troop hierarchy) is asked of `rest` when one is given.

#include <cstdint>
#include <map>
#include <optional>

#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Simulation/Effects/EffectServices.h"

namespace VORN::Engine::Simulation {

class PassiveBehaviorCombat final : public CombatAccess {
 public:
  // The catalogs and `rest` (may be null) must outlive this object.
  PassiveBehaviorCombat(EntityManager& manager, const Data::CatalogSet& catalogs, CombatAccess* rest = nullptr);

  std::int32_t PassiveBehaviorCount(Entity unit) override;
  PassiveBehaviorState PassiveBehavior(Entity unit, std::int32_t index) override;
  // Out-of-range indices (a response removed behaviours meanwhile) change nothing.
  void SetRemainingCooldown(Entity unit, std::int32_t index, FP value) override;
  const DamageResponseRule* DamageResponse(std::int32_t behaviorId) override;
  const DeathResponseRule* DeathResponse(std::int32_t behaviorId) override;
  BehaviorModifier WeaponDamageTakenModifier(Entity unit) override;

  std::optional<BehaviorModifier> WeaponDamageModifier(Entity caster, std::int32_t weaponId) override {
    return m_rest ? m_rest->WeaponDamageModifier(caster, weaponId) : std::nullopt;
  }
  std::optional<BehaviorModifier> AbilityDamageModifier(Entity caster, std::int32_t abilityId) override {
    return m_rest ? m_rest->AbilityDamageModifier(caster, abilityId) : std::nullopt;
  }
  BehaviorModifier AbilityDamageTakenModifier(Entity unit) override;
  Entity Parent(Entity unit) override { return m_rest ? m_rest->Parent(unit) : Entity(); }
  void RemoveFromParent(Entity unit, Entity parent) override {
    if (m_rest) m_rest->RemoveFromParent(unit, parent);
  }

 private:
  EntityManager& m_manager;
  Data::CatalogSet m_catalogs;
  CombatAccess* m_rest;
  // Built once per behaviour id on first use; the catalog does not change during a level.
  std::map<std::int32_t, std::optional<DamageResponseRule>> m_damageRules;
  std::map<std::int32_t, std::optional<DeathResponseRule>> m_deathRules;
};

}  // namespace VORN::Engine::Simulation
