/*
 * Recomputes what the enabled passive behaviours do to a unit's weapons and abilities: their
 * modifier slots and their enabled, hidden and highlighted flags. Nothing is adjusted by a
 * difference: each pass starts again from an empty sum or the catalog definition and replays the
 * instances in buffer order, so the source has to hold the behaviour list that should apply before
 * a pass is called. The span overloads do the work, and the entity overloads run them on a copy of
 * the target's buffer. An ability's on-enable cooldown is worked out from its stored modifiers, so
 * those need to be current before ResetAbilities runs.
 */
#include "Engine/Simulation/Combat/ModifiersAndAvailability.h"

#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace pb = ::vorn::engine::proto;

namespace {

using ProtoModifier = pb::BehaviorModifier;

// The kind's field of a modifier block, or null when the block does not set it.
const ProtoModifier* Field(const pb::BehaviorModifiers& m, WeaponModifierKind kind) {
  // The has_ checks tell an unset field from one that is set to its default value; only an unset
  // field gives null. The pointer refers into the block itself, so it is valid no longer than the
  // block.
  switch (kind) {
    case WeaponModifierKind::CriticalChance: return m.has_critical_chance_modifier() ? &m.critical_chance_modifier() : nullptr;
    case WeaponModifierKind::AttackSpeed: return m.has_attack_speed_modifier() ? &m.attack_speed_modifier() : nullptr;
    case WeaponModifierKind::WeaponDamage: return m.has_weapon_damage_modifier() ? &m.weapon_damage_modifier() : nullptr;
    case WeaponModifierKind::WeaponRange: return m.has_weapon_range_modifier() ? &m.weapon_range_modifier() : nullptr;
    case WeaponModifierKind::WeaponScanRange: return m.has_weapon_scan_range_modifier() ? &m.weapon_scan_range_modifier() : nullptr;
  }
  // Reached only by a value without a case above. Null makes such a kind count as not touched, so
  // the reset loops never ask Slot for it.
  return nullptr;
}

const ProtoModifier* Field(const pb::BehaviorModifiers& m, AbilityModifierKind kind) {
  switch (kind) {
    case AbilityModifierKind::CriticalChance:
      return m.has_ability_critical_chance_modifier() ? &m.ability_critical_chance_modifier() : nullptr;
    case AbilityModifierKind::AbilitySpeed: return m.has_ability_speed_modifier() ? &m.ability_speed_modifier() : nullptr;
    case AbilityModifierKind::AbilityDamage: return m.has_ability_damage_modifier() ? &m.ability_damage_modifier() : nullptr;
    case AbilityModifierKind::ChargeTime: return m.has_charge_time_modifier() ? &m.charge_time_modifier() : nullptr;
    // The two cooldown fields are easy to swap: ability_cooldown_modifier feeds the speed slot,
    // while ability_cooldown_period_modifier feeds the period slot that PeriodModified reads.
    case AbilityModifierKind::CooldownSpeed: return m.has_ability_cooldown_modifier() ? &m.ability_cooldown_modifier() : nullptr;
    case AbilityModifierKind::CooldownPeriod:
      return m.has_ability_cooldown_period_modifier() ? &m.ability_cooldown_period_modifier() : nullptr;
    case AbilityModifierKind::GoldCost: return m.has_ability_gold_cost_modifier() ? &m.ability_gold_cost_modifier() : nullptr;
    case AbilityModifierKind::ManaCost: return m.has_ability_mana_cost_modifier() ? &m.ability_mana_cost_modifier() : nullptr;
    case AbilityModifierKind::HealthCost: return m.has_ability_health_cost_modifier() ? &m.ability_health_cost_modifier() : nullptr;
  }
  return nullptr;
}

// The storage side of Field: both switches must pair a kind with the same quantity, or a sum lands
// in the wrong slot. The last kind breaks to the shared return so that every path yields a
// reference.
BehaviorModifier& Slot(WeaponModifiers& m, WeaponModifierKind kind) {
  switch (kind) {
    case WeaponModifierKind::CriticalChance: return m.CriticalChanceModifier;
    case WeaponModifierKind::AttackSpeed: return m.AttackSpeedModifier;
    case WeaponModifierKind::WeaponDamage: return m.WeaponDamageModifier;
    case WeaponModifierKind::WeaponRange: return m.WeaponRangeModifier;
    case WeaponModifierKind::WeaponScanRange: break;
  }
  return m.WeaponScanRangeModifier;
}

BehaviorModifier& Slot(AbilityModifiers& m, AbilityModifierKind kind) {
  switch (kind) {
    case AbilityModifierKind::CriticalChance: return m.CriticalChanceModifier;
    case AbilityModifierKind::AbilitySpeed: return m.AbilitySpeedModifier;
    case AbilityModifierKind::AbilityDamage: return m.AbilityDamageModifier;
    case AbilityModifierKind::ChargeTime: return m.ChargeTimeModifier;
    case AbilityModifierKind::CooldownSpeed: return m.CooldownSpeedModifier;
    case AbilityModifierKind::CooldownPeriod: return m.CooldownPeriodModifier;
    case AbilityModifierKind::GoldCost: return m.AbilityGoldCostModifier;
    case AbilityModifierKind::ManaCost: return m.AbilityManaCostModifier;
    case AbilityModifierKind::HealthCost: break;
  }
  return m.AbilityHealthCostModifier;
}

// The sum of one kind over the enabled instances that `inGroup` admits.
template <class Kind, class InGroup>
BehaviorModifier Accumulate(const ModifierSource& source, Kind kind, const Data::CatalogSet& catalogs, InGroup inGroup) {
  BehaviorModifier sum;
  // Without a behaviour catalog no instance can be resolved, and the caller stores this empty sum
  // over the old slot value.
  if (catalogs.Behaviors == nullptr) return sum;
  for (const PassiveBehaviorBufferElement& instance : source.Behaviors) {
    if (!instance.Enabled) continue;
    const Data::BehaviorInfo* behavior = catalogs.Behaviors->GetBehavior(instance.BehaviorId);
    if (behavior == nullptr || behavior->Proto == nullptr) continue;
    const pb::BehaviorModifiers& modifiers = behavior->Proto->modifiers();
    const ProtoModifier* field = Field(modifiers, kind);
    // The field is tested first, so the group's names are looked up only for blocks that set this
    // kind.
    if (field == nullptr || !inGroup(modifiers)) continue;
    const BehaviorModifier m = BehaviorModifier::FromProto(*field);
    if (m.IsEmpty()) continue;
    // The message is a report only; the modifier is still added below. A factor of -1 passes
    // without it, -1.5 is logged.
    if (m.MultiplierFactor < -FP::One)
      Platform::Log::Error("Behavior[" + behavior->Name + "] has a modifier whose multiplierFactor is less than - 1");
    // The stack count goes in with the modifier, so one instance with three stacks is a single
    // call here, whereas three separate instances are three calls.
    sum.Accumulate(m, instance.StackCount);
  }
  return sum;
}

// Whether the first of `group`'s names that resolves to `id` exists (an empty group admits all).
template <class Resolve>
bool GroupNames(const google::protobuf::RepeatedPtrField<std::string>& group, std::int32_t id, Resolve resolve) {
  // An empty group means no restriction, not no match. For a filled group the names are resolved
  // on each call, and a single match is enough.
  if (group.empty()) return true;
  for (const std::string& name : group)
    if (resolve(name) == id) return true;
  return false;
}

// Turns an element on or off without its on-enable side effects; those are applied once per
// pass by FinishEnablePass.
template <class Element>
void SetEnabled(Element& e, bool enable) {
  // An element already in the wanted state keeps its count. One that is on from its definition
  // therefore stays at count 0 when a behaviour enables it, and a later instance can still disable
  // it.
  if (static_cast<bool>(e.Enabled) == enable) return;
  e.Enabled = enable;
  if (enable) e.EnableCount = 1;
}

// Gives the elements that the pass turned on from off their on-enable effect (the cooldown),
// keeping the counts the pass set.
template <class Element>
void FinishEnablePass(std::span<Element> elements, const std::vector<bool>& wasEnabled) {
  // Compares the state before the pass with the final one, so flips in between have no effect.
  // Example: a weapon disabled by its data but held on by a behaviour goes off and on again within
  // every pass; it was on before, so its cooldown is not restarted.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    Element& e = elements[i];
    if (wasEnabled[i] || !e.Enabled) continue;
    const std::int32_t count = e.EnableCount;
    // Enable returns at once when the state already matches, so the flag is put back to off first.
    // Enable also writes 1 to EnableCount, which is why the count is saved above and restored
    // after.
    e.Enabled = false;
    e.Enable(true);
    e.EnableCount = count;
  }
}

// Must be taken before the pass writes its starting values, since those overwrite the flags that
// FinishEnablePass compares with. The result is matched to the elements by index.
template <class Element>
std::vector<bool> EnabledStates(std::span<Element> elements) {
  std::vector<bool> states;
  states.reserve(elements.size());
  for (const Element& e : elements) states.push_back(static_cast<bool>(e.Enabled));
  return states;
}

// Visits once per enabled instance whatever its stack count, in buffer order, which the enable and
// disable rules depend on. Ids without a catalog entry are skipped.
template <class Visit>
void ForEachEnabledBehavior(const ModifierSource& source, const Data::CatalogSet& catalogs, Visit visit) {
  if (catalogs.Behaviors == nullptr) return;
  for (const PassiveBehaviorBufferElement& instance : source.Behaviors) {
    if (!instance.Enabled) continue;
    const Data::BehaviorInfo* behavior = catalogs.Behaviors->GetBehavior(instance.BehaviorId);
    if (behavior != nullptr) visit(*behavior);
  }
}

// Runs `pass` on a copy of the unit's buffer of T and writes the result back.
template <class T, class Pass>
void OnBuffer(Platform::Ecs::EntityManager& manager, Entity target, Pass pass) {
  // A target that no longer exists or has no such buffer is left alone without a message.
  if (!manager.Exists(target) || !manager.HasBuffer<T>(target)) return;
  auto buffer = manager.GetBuffer<T>(target);
  std::vector<T> elements(buffer.begin(), buffer.end());
  pass(std::span<T>(elements));
  // Writes back every element, changed or not, so anything else that wrote to this buffer during
  // the pass would be lost. The pass gets a span and cannot change the number of elements, so the
  // indices still match.
  for (std::int32_t i = 0; i < buffer.Length(); ++i) buffer.Set(i, elements[static_cast<std::size_t>(i)]);
}

// The ability's definition, or null for an id the catalog does not hold (not logged: the
// buffer was built from the catalog).
const Data::AbilityInfo* AbilityDefinition(const Data::CatalogSet& catalogs, std::int32_t id) {
  // Valid ids run from 1 to Count() - 1: with a count of 5, ids 1 to 4 are looked up, while 0 (an
  // empty slot) and 5 give null. Callers treat null as enabled, not hidden and not highlighted.
  if (catalogs.Abilities == nullptr || id <= 0 || id >= catalogs.Abilities->Count()) return nullptr;
  return catalogs.Abilities->GetAbility(id);
}

using AbilityList = std::vector<Data::DataReference> Data::BehaviorInfo::*;

// One flag pass (hidden, highlighted): the definition's value first, then per enabled instance
// its `set` list (only on an element not yet fixed and not yet set) and its `clear` list, which
// clears and fixes the element unless it is fixed and clear already.
void ResetFlag(std::span<AbilityBufferElement> abilities, const ModifierSource& source, const Data::CatalogSet& catalogs,
               bool (pb::Ability::*definitionFlag)() const, Common::Bool AbilityBufferElement::*flag,
               std::int32_t AbilityBufferElement::*count, AbilityList set, AbilityList clear);

}  // namespace

// Asks only whether the field is present, not its value or the block's weapon group. A slot may
// thus be summed again for a weapon outside the group, which costs time but does not alter the
// result.
bool WeaponAbilityModifiers::Touches(const pb::BehaviorModifiers& modifiers, WeaponModifierKind kind) {
  return Field(modifiers, kind) != nullptr;
}
bool WeaponAbilityModifiers::Touches(const pb::BehaviorModifiers& modifiers, AbilityModifierKind kind) {
  return Field(modifiers, kind) != nullptr;
}

BehaviorModifier WeaponAbilityModifiers::AccumulateWeaponModifiers(const ModifierSource& source, const WeaponBufferElement& weapon,
                                                                   WeaponModifierKind kind, const Data::CatalogSet& catalogs) {
  return Accumulate(source, kind, catalogs, [&](const pb::BehaviorModifiers& modifiers) {
    return GroupNames(modifiers.weapon_modifier_group(), weapon.Id, [&](const std::string& name) {
      return catalogs.Weapons != nullptr ? catalogs.Weapons->GetWeaponId(name) : 0;
    });
  });
}

BehaviorModifier WeaponAbilityModifiers::AccumulateAbilityModifiers(const ModifierSource& source, const AbilityBufferElement& ability,
                                                                    AbilityModifierKind kind, const Data::CatalogSet& catalogs) {
  return Accumulate(source, kind, catalogs, [&](const pb::BehaviorModifiers& modifiers) {
    return GroupNames(modifiers.ability_modifier_group(), ability.Id, [&](const std::string& name) {
      return catalogs.Abilities != nullptr ? catalogs.Abilities->GetAbilityId(name) : 0;
    });
  });
}

// `modifiers` only selects which kinds to refresh; the values come from `source`. A block that
// sets just attack speed re-sums that slot on every weapon and leaves the other slots as they
// were. To take a behaviour's effect away, pass its block with a source where the instance is gone
// or disabled.
void WeaponAbilityModifiers::ResetWeaponModifiers(const pb::BehaviorModifiers& modifiers, std::span<WeaponBufferElement> weapons,
                                                  const ModifierSource& source, const Data::CatalogSet& catalogs) {
  for (WeaponBufferElement& weapon : weapons)
    for (const WeaponModifierKind kind : WeaponKinds)
      if (Touches(modifiers, kind)) Slot(weapon.WeaponModifiers, kind) = AccumulateWeaponModifiers(source, weapon, kind, catalogs);
}

void WeaponAbilityModifiers::ResetAbilityModifiers(const pb::BehaviorModifiers& modifiers, std::span<AbilityBufferElement> abilities,
                                                   const ModifierSource& source, const Data::CatalogSet& catalogs) {
  for (AbilityBufferElement& ability : abilities)
    for (const AbilityModifierKind kind : AbilityKinds)
      if (Touches(modifiers, kind)) Slot(ability.AbilityModifiers, kind) = AccumulateAbilityModifiers(source, ability, kind, catalogs);
}

void WeaponAbilityModifiers::ResetWeapons(std::span<WeaponBufferElement> weapons, const ModifierSource& source,
                                          const Data::CatalogSet& catalogs) {
  const std::vector<bool> wasEnabled = EnabledStates(weapons);
  for (WeaponBufferElement& weapon : weapons) {
    const Data::WeaponInfo* info = catalogs.Weapons != nullptr ? catalogs.Weapons->GetWeaponInfo(weapon.Id) : nullptr;
    // A weapon without a catalog entry starts enabled.
    SetEnabled(weapon, !(info != nullptr && info->Disabled));
    // Has to follow SetEnabled, which writes 1 when it turns a weapon on. With that 1 left in
    // place the weapon would look as if a behaviour had enabled it, and the disable lists would
    // pass it by.
    weapon.EnableCount = 0;
  }
  ForEachEnabledBehavior(source, catalogs, [&](const Data::BehaviorInfo& behavior) {
    // Count 0 means no instance has turned the weapon on yet. Example: a weapon off by its data is
    // enabled by the first instance (on, count 1); a second instance that disables it finds count
    // 1 and changes nothing.
    const auto disable = [&](const std::vector<Data::DataReference>& ids, bool byFamily) {
      for (const Data::DataReference& id : ids)
        for (WeaponBufferElement& weapon : weapons)
          if ((byFamily ? weapon.FamilyId : weapon.Id) == id.Id() && weapon.Enabled && weapon.EnableCount == 0) SetEnabled(weapon, false);
    };
    const auto enable = [&](const std::vector<Data::DataReference>& ids, bool byFamily) {
      for (const Data::DataReference& id : ids)
        for (WeaponBufferElement& weapon : weapons)
          if ((byFamily ? weapon.FamilyId : weapon.Id) == id.Id() && !(weapon.Enabled && weapon.EnableCount != 0))
            SetEnabled(weapon, true);
    };
    // Disabling comes before enabling, so a behaviour that names the same weapon in both lists
    // leaves it on: it goes off, then on with count 1, and later instances cannot disable it.
    disable(behavior.DisabledWeapons, false);
    disable(behavior.DisabledWeaponFamilies, true);
    enable(behavior.EnabledWeapons, false);
    enable(behavior.EnabledWeaponFamilies, true);
  });
  FinishEnablePass(weapons, wasEnabled);
}

void WeaponAbilityModifiers::ResetAbilities(std::span<AbilityBufferElement> abilities, const ModifierSource& source,
                                            const Data::CatalogSet& catalogs) {
  const std::vector<bool> wasEnabled = EnabledStates(abilities);
  for (AbilityBufferElement& ability : abilities) {
    const Data::AbilityInfo* info = AbilityDefinition(catalogs, ability.Id);
    SetEnabled(ability, !(info != nullptr && info->Proto.disabled()));
    ability.EnableCount = 0;
  }
  // Same order and count rule as for weapons, but matched by ability id only, as abilities have no
  // family lists here.
  ForEachEnabledBehavior(source, catalogs, [&](const Data::BehaviorInfo& behavior) {
    for (const Data::DataReference& id : behavior.DisabledAbilities)
      for (AbilityBufferElement& ability : abilities)
        if (ability.Id == id.Id() && ability.Enabled && ability.EnableCount == 0) SetEnabled(ability, false);
    for (const Data::DataReference& id : behavior.EnabledAbilities)
      for (AbilityBufferElement& ability : abilities)
        if (ability.Id == id.Id() && !(ability.Enabled && ability.EnableCount != 0)) SetEnabled(ability, true);
  });
  // For an ability with UseCooldownOnEnable this sets the modified cooldown and drops its charges
  // to 0, so it comes on without being ready to cast.
  FinishEnablePass(abilities, wasEnabled);
}

namespace {

void ResetFlag(std::span<AbilityBufferElement> abilities, const ModifierSource& source, const Data::CatalogSet& catalogs,
               bool (pb::Ability::*definitionFlag)() const, Common::Bool AbilityBufferElement::*flag,
               std::int32_t AbilityBufferElement::*count, AbilityList set, AbilityList clear) {
  for (AbilityBufferElement& ability : abilities) {
    const Data::AbilityInfo* info = AbilityDefinition(catalogs, ability.Id);
    ability.*flag = info != nullptr && (info->Proto.*definitionFlag)();
    // The count serves as the fixed mark: 0 while instances may still set the flag, 1 once a clear
    // list has named the ability.
    ability.*count = 0;
  }
  ForEachEnabledBehavior(source, catalogs, [&](const Data::BehaviorInfo& behavior) {
    // Setting leaves the count at 0, so a set flag can still be cleared by this or a later
    // instance.
    for (const Data::DataReference& id : behavior.*set)
      for (AbilityBufferElement& ability : abilities)
        if (ability.Id == id.Id() && ability.*count == 0 && !(ability.*flag)) ability.*flag = true;
    // Clearing wins in any order. Example: one instance hides an ability (flag on, count 0), the
    // next shows it (off, count 1), and a third that hides it is ignored. An ability that was
    // never hidden is fixed in the same way.
    for (const Data::DataReference& id : behavior.*clear)
      for (AbilityBufferElement& ability : abilities)
        if (ability.Id == id.Id() && !(ability.*count != 0 && !(ability.*flag))) {
          ability.*flag = false;
          ability.*count = 1;
        }
  });
}

}  // namespace

void WeaponAbilityModifiers::ResetShowOrHideAbilities(std::span<AbilityBufferElement> abilities, const ModifierSource& source,
                                                      const Data::CatalogSet& catalogs) {
  // The hide list sets and the show list clears, so one enabled behaviour that shows an ability
  // outweighs all that hide it, as well as its definition.
  ResetFlag(abilities, source, catalogs, &pb::Ability::hide, &AbilityBufferElement::Hide, &AbilityBufferElement::ShowCount,
            &Data::BehaviorInfo::HideAbilities, &Data::BehaviorInfo::ShowAbilities);
}

void WeaponAbilityModifiers::ResetHighlightAbilities(std::span<AbilityBufferElement> abilities, const ModifierSource& source,
                                                     const Data::CatalogSet& catalogs) {
  ResetFlag(abilities, source, catalogs, &pb::Ability::highlight, &AbilityBufferElement::Highlight,
            &AbilityBufferElement::RemoveHighlightCount, &Data::BehaviorInfo::HighlightAbilities,
            &Data::BehaviorInfo::RemoveHighlightAbilities);
}

// `source` is used as given and is not read from `target`, so the caller has to supply the
// behaviours that apply to this unit.
void WeaponAbilityModifiers::ResetWeaponModifiers(const pb::BehaviorModifiers& modifiers, Platform::Ecs::EntityManager& manager,
                                                  Entity target, const ModifierSource& source, const Data::CatalogSet& catalogs) {
  OnBuffer<WeaponBufferElement>(manager, target, [&](std::span<WeaponBufferElement> e) { ResetWeaponModifiers(modifiers, e, source, catalogs); });
}
void WeaponAbilityModifiers::ResetAbilityModifiers(const pb::BehaviorModifiers& modifiers, Platform::Ecs::EntityManager& manager,
                                                   Entity target, const ModifierSource& source, const Data::CatalogSet& catalogs) {
  OnBuffer<AbilityBufferElement>(manager, target, [&](std::span<AbilityBufferElement> e) { ResetAbilityModifiers(modifiers, e, source, catalogs); });
}
void WeaponAbilityModifiers::ResetWeapons(Platform::Ecs::EntityManager& manager, Entity target, const ModifierSource& source,
                                          const Data::CatalogSet& catalogs) {
  OnBuffer<WeaponBufferElement>(manager, target, [&](std::span<WeaponBufferElement> e) { ResetWeapons(e, source, catalogs); });
}
void WeaponAbilityModifiers::ResetAbilities(Platform::Ecs::EntityManager& manager, Entity target, const ModifierSource& source,
                                            const Data::CatalogSet& catalogs) {
  OnBuffer<AbilityBufferElement>(manager, target, [&](std::span<AbilityBufferElement> e) { ResetAbilities(e, source, catalogs); });
}
void WeaponAbilityModifiers::ResetShowOrHideAbilities(Platform::Ecs::EntityManager& manager, Entity target, const ModifierSource& source,
                                                      const Data::CatalogSet& catalogs) {
  OnBuffer<AbilityBufferElement>(manager, target, [&](std::span<AbilityBufferElement> e) { ResetShowOrHideAbilities(e, source, catalogs); });
}
void WeaponAbilityModifiers::ResetHighlightAbilities(Platform::Ecs::EntityManager& manager, Entity target, const ModifierSource& source,
                                                     const Data::CatalogSet& catalogs) {
  OnBuffer<AbilityBufferElement>(manager, target, [&](std::span<AbilityBufferElement> e) { ResetHighlightAbilities(e, source, catalogs); });
}

}  // namespace VORN::Engine::Simulation
