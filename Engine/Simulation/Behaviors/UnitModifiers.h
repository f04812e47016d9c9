#pragma once
// Stat recomputation from a unit's passive behaviours. Whenever an instance is added, changes
// its stack count, is enabled or disabled, or goes, the kinds that the changed behaviour's
// modifiers touch are computed again from the unit type's base value and every enabled
// instance in the unit's buffer; nothing is adjusted incrementally, so the values never drift
// from the set of enabled instances.
//
// The per-weapon and per-ability modifiers and the switching of weapons and abilities belong to
// the weapon and ability systems; they are reached through WeaponAbilityModifierHooks, whose
// default does nothing.

#include <cstdint>
#include <span>

#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Combat/ModifiersAndAvailability.h"
#include "Engine/Simulation/Components/Components.h"

namespace VORN::Engine::Simulation {

// The weapon and ability passes of a recomputation, in the order ResetModifications calls them.
class WeaponAbilityModifierHooks {
 public:
  virtual ~WeaponAbilityModifierHooks() = default;
  using Modifiers = ::vorn::engine::proto::BehaviorModifiers;
  virtual void ResetWeapons(Entity /*target*/, const ModifierSource& /*source*/) {}
  virtual void ResetWeaponModifiers(const Modifiers& /*modifiers*/, Entity /*target*/, const ModifierSource& /*source*/) {}
  virtual void ResetAbilities(Entity /*target*/, const ModifierSource& /*source*/) {}
  virtual void ResetAbilityModifiers(const Modifiers& /*modifiers*/, Entity /*target*/, const ModifierSource& /*source*/) {}
  virtual void ResetShowOrHideAbilities(Entity /*target*/, const ModifierSource& /*source*/) {}
  virtual void ResetHighlightAbilities(Entity /*target*/, const ModifierSource& /*source*/) {}
};

class UnitModifiers {
 public:
  // One modifier kind of a definition's block: null when the block lacks the field.
  using Selector = const ::vorn::engine::proto::BehaviorModifier* (*)(const ::vorn::engine::proto::BehaviorModifiers&);

  // The catalog must outlive this object.
  UnitModifiers(EntityManager& manager, const Data::BehaviorData& behaviors) : m_manager(manager), m_behaviors(behaviors) {}

  void SetWeaponAbilityHooks(WeaponAbilityModifierHooks* hooks) noexcept { m_hooks = hooks ? hooks : &m_noHooks; }
  bool HasWeaponAbilityHooks() const noexcept { return m_hooks != &m_noHooks; }

  // Recomputes every kind `modifiers` touches (nothing when it is null). `unitInfo` may be null
  // (a unit whose type is unknown: the bases are 0).
  void ResetModifications(const ::vorn::engine::proto::BehaviorModifiers* modifiers, Entity target, const Data::UnitInfo* unitInfo,
                          const ModifierSource& source);

  // The sum of one kind over the enabled instances, in buffer order, stacks weighting it.
  BehaviorModifier AccumulateModifiers(const ModifierSource& source, Selector selector) const;

  void ResetHealth(Entity target, const Data::UnitInfo* unitInfo, const ModifierSource& source);
  void ResetMana(Entity target, const Data::UnitInfo* unitInfo, const ModifierSource& source);
  void ResetShield(Entity target, const Data::UnitInfo* unitInfo, const ModifierSource& source);
  void ResetUnitTargetPriority(Entity target, const Data::UnitInfo* unitInfo, const ModifierSource& source);
  void ResetMoveSpeed(Entity target, const ModifierSource& source);
  void ResetUnitRadius(Entity target, const ModifierSource& source);
  void ResetHeal(Entity target, const ModifierSource& source);
  void ResetWeaponDamageTaken(Entity target, const ModifierSource& source);
  void ResetAbilityDamageTaken(Entity target, const ModifierSource& source);
  void ResetUnitFlags(Entity target, const ModifierSource& source);

 private:
  // The new maximum and current value of one resource: a higher maximum adds the difference to
  // the current value, a lower one only clamps it.
  static void Rebase(FP& current, FP& maximum, FP newMaximum) noexcept;

  EntityManager& m_manager;
  const Data::BehaviorData& m_behaviors;
  WeaponAbilityModifierHooks m_noHooks;
  WeaponAbilityModifierHooks* m_hooks = &m_noHooks;
};

}  // namespace VORN::Engine::Simulation
