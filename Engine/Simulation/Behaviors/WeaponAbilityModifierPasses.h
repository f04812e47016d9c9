#pragma once
// The weapon and ability passes of a stat recomputation, over the unit's weapon and ability
// buffers in the world: what ResetModifications calls after the unit's own stats.

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Simulation/Behaviors/UnitModifiers.h"
#include "Engine/Simulation/Combat/ModifiersAndAvailability.h"

namespace VORN::Engine::Simulation {

class WeaponAbilityModifierPasses final : public WeaponAbilityModifierHooks {
 public:
  // The catalogs must outlive this object.
  WeaponAbilityModifierPasses(EntityManager& manager, const Data::CatalogSet& catalogs) noexcept
      : m_manager(manager), m_catalogs(catalogs) {}

  void ResetWeapons(Entity target, const ModifierSource& source) override {
    WeaponAbilityModifiers::ResetWeapons(m_manager, target, source, m_catalogs);
  }
  void ResetWeaponModifiers(const Modifiers& modifiers, Entity target, const ModifierSource& source) override {
    WeaponAbilityModifiers::ResetWeaponModifiers(modifiers, m_manager, target, source, m_catalogs);
  }
  void ResetAbilities(Entity target, const ModifierSource& source) override {
    WeaponAbilityModifiers::ResetAbilities(m_manager, target, source, m_catalogs);
  }
  void ResetAbilityModifiers(const Modifiers& modifiers, Entity target, const ModifierSource& source) override {
    WeaponAbilityModifiers::ResetAbilityModifiers(modifiers, m_manager, target, source, m_catalogs);
  }
  void ResetShowOrHideAbilities(Entity target, const ModifierSource& source) override {
    WeaponAbilityModifiers::ResetShowOrHideAbilities(m_manager, target, source, m_catalogs);
  }
  void ResetHighlightAbilities(Entity target, const ModifierSource& source) override {
    WeaponAbilityModifiers::ResetHighlightAbilities(m_manager, target, source, m_catalogs);
  }

 private:
  EntityManager& m_manager;
  const Data::CatalogSet& m_catalogs;
};

}  // namespace VORN::Engine::Simulation
