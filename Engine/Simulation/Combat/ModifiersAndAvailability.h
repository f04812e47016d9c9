#pragma once
// The per-weapon and per-ability side of behaviour modifiers, and the availability of weapons
// and abilities (enabled, hidden, highlighted), recomputed from the definitions and the lists
// of a unit's enabled passive behaviours after its behaviours changed.
//
// Modifiers: each weapon keeps five kinds and each ability nine; a behaviour whose definition
// names a weapon (ability) modifier group applies its modifier only to the weapons (abilities)
// of that group, otherwise to all of them. Only the kinds the changed behaviour touches are
// recomputed, each from scratch over every enabled instance in buffer order.
//
// Availability: every pass starts from the definitions, then walks the enabled instances in
// buffer order, each behaviour's disable (hide, add-highlight) lists before its enable (show,
// remove-highlight) lists. An element a behaviour turned on, showed, or whose highlight it
// removed is fixed for the rest of the pass (its count is 1). A weapon or ability whose
// definition enables it on cooldown starts that cooldown only when the pass really turns it on
// (off before the pass, on after it): a behaviour that keeps an element on against its
// definition does not restart its cooldown at every recomputation.

#include <cstdint>
#include <span>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "vorn/engine/behavior.pb.h"

namespace VORN::Engine::Simulation {

// The unit's passive behaviours, already holding the change, in buffer order.
struct ModifierSource {
  std::span<const PassiveBehaviorBufferElement> Behaviors;
};

enum class WeaponModifierKind : std::int32_t { CriticalChance, AttackSpeed, WeaponDamage, WeaponRange, WeaponScanRange };
enum class AbilityModifierKind : std::int32_t {
  CriticalChance,
  AbilitySpeed,
  AbilityDamage,
  ChargeTime,
  CooldownSpeed,
  CooldownPeriod,
  GoldCost,
  ManaCost,
  HealthCost,
};

struct WeaponAbilityModifiers {
  // The kinds in recomputation order.
  static constexpr WeaponModifierKind WeaponKinds[] = {WeaponModifierKind::CriticalChance, WeaponModifierKind::AttackSpeed,
                                                       WeaponModifierKind::WeaponDamage, WeaponModifierKind::WeaponRange,
                                                       WeaponModifierKind::WeaponScanRange};
  static constexpr AbilityModifierKind AbilityKinds[] = {
      AbilityModifierKind::CriticalChance, AbilityModifierKind::AbilitySpeed,   AbilityModifierKind::AbilityDamage,
      AbilityModifierKind::ChargeTime,     AbilityModifierKind::CooldownSpeed,  AbilityModifierKind::CooldownPeriod,
      AbilityModifierKind::GoldCost,       AbilityModifierKind::ManaCost,       AbilityModifierKind::HealthCost};

  // Whether a behaviour's modifier block sets the kind.
  static bool Touches(const ::vorn::engine::proto::BehaviorModifiers& modifiers, WeaponModifierKind kind);
  static bool Touches(const ::vorn::engine::proto::BehaviorModifiers& modifiers, AbilityModifierKind kind);

  // The sum of one kind over the enabled instances whose group (if any) names the weapon.
  static BehaviorModifier AccumulateWeaponModifiers(const ModifierSource& source, const WeaponBufferElement& weapon,
                                                    WeaponModifierKind kind, const Data::CatalogSet& catalogs);
  static BehaviorModifier AccumulateAbilityModifiers(const ModifierSource& source, const AbilityBufferElement& ability,
                                                     AbilityModifierKind kind, const Data::CatalogSet& catalogs);

  // Recompute the kinds `modifiers` (the changed behaviour's block) touches, for every element.
  // The ability form leaves the unit-wide ability-damage-taken modifier to its caller.
  static void ResetWeaponModifiers(const ::vorn::engine::proto::BehaviorModifiers& modifiers, std::span<WeaponBufferElement> weapons,
                                   const ModifierSource& source, const Data::CatalogSet& catalogs);
  static void ResetAbilityModifiers(const ::vorn::engine::proto::BehaviorModifiers& modifiers,
                                    std::span<AbilityBufferElement> abilities, const ModifierSource& source,
                                    const Data::CatalogSet& catalogs);

  // Availability passes.
  static void ResetWeapons(std::span<WeaponBufferElement> weapons, const ModifierSource& source, const Data::CatalogSet& catalogs);
  static void ResetAbilities(std::span<AbilityBufferElement> abilities, const ModifierSource& source, const Data::CatalogSet& catalogs);
  static void ResetShowOrHideAbilities(std::span<AbilityBufferElement> abilities, const ModifierSource& source,
                                       const Data::CatalogSet& catalogs);
  static void ResetHighlightAbilities(std::span<AbilityBufferElement> abilities, const ModifierSource& source,
                                      const Data::CatalogSet& catalogs);

  // The same on a unit's buffers (nothing when the unit lacks them); `source` is read before
  // any change.
  static void ResetWeaponModifiers(const ::vorn::engine::proto::BehaviorModifiers& modifiers, Platform::Ecs::EntityManager& manager,
                                   Entity target, const ModifierSource& source, const Data::CatalogSet& catalogs);
  static void ResetAbilityModifiers(const ::vorn::engine::proto::BehaviorModifiers& modifiers, Platform::Ecs::EntityManager& manager,
                                    Entity target, const ModifierSource& source, const Data::CatalogSet& catalogs);
  static void ResetWeapons(Platform::Ecs::EntityManager& manager, Entity target, const ModifierSource& source,
                           const Data::CatalogSet& catalogs);
  static void ResetAbilities(Platform::Ecs::EntityManager& manager, Entity target, const ModifierSource& source,
                             const Data::CatalogSet& catalogs);
  static void ResetShowOrHideAbilities(Platform::Ecs::EntityManager& manager, Entity target, const ModifierSource& source,
                                       const Data::CatalogSet& catalogs);
  static void ResetHighlightAbilities(Platform::Ecs::EntityManager& manager, Entity target, const ModifierSource& source,
                                      const Data::CatalogSet& catalogs);
};

}  // namespace VORN::Engine::Simulation
