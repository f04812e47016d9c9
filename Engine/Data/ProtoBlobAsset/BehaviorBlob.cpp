/*
 * Converts a behaviour message into its blob record, from the outer behaviour down to its
 * modifiers, flags, responses and tag items. Behavior::Build drives the work: single nested
 * messages go to BuildIf with their presence flag, repeated ones to BuildEach, and names of other
 * records become ids through the shared data. The Build functions mark their record with HasData
 * and otherwise copy values as they stand, without combining or range-checking them. Behaviour
 * rules such as stacking or expiry are not applied here.
 */
#include "Engine/Data/ProtoBlobAsset/BehaviorBlob.h"

#include "Engine/Data/ProtoBlobAsset/BlobBuildHelpers.h"

namespace VORN::Engine::ProtoBlobAsset {

namespace pb = vorn::engine::proto;
using Data::BlobSharedData;
using Detail::BuildIds;
using Detail::BuildIf;
using Detail::CopyText;
using Detail::CopyTexts;
using Platform::Ecs::BlobBuilder;

// Keeps the two amounts and the three factors apart, so whoever reads the blob must combine them.
// A getter of an unset field returns that field's default, so the record does not show which of
// the numbers were set in the data.
void BehaviorModifier::Build(BlobBuilder&, const BlobSharedData&, const pb::BehaviorModifier& p, BehaviorModifier& b,
                             std::int32_t) {
  b.HasData = true;
  b.Scaled = p.scaled();
  b.Unscaled = p.unscaled();
  b.AdditiveFactor = p.additive_factor();
  b.UnifiedFactor = p.unified_factor();
  b.MultiplierFactor = p.multiplier_factor();
}

// Each flag is copied on its own and none implies another here: a behaviour that suppresses
// weapons, for example, still has SuppressAbility as its message gives it.
void BehaviorFlags::Build(BlobBuilder&, const BlobSharedData&, const pb::BehaviorFlags& p, BehaviorFlags& b, std::int32_t) {
  b.HasData = true;
  b.Invulnerable = p.invulnerable();
  b.Stealth = p.stealth();
  b.Detector = p.detector();
  b.SuppressMovement = p.suppress_movement();
  b.SuppressWeapon = p.suppress_weapon();
  b.SuppressAbility = p.suppress_ability();
  b.SuppressTurning = p.suppress_turning();
  b.SuppressCollision = p.suppress_collision();
  b.SuppressTargetable = p.suppress_targetable();
  b.SuppressSelectable = p.suppress_selectable();
  b.IgnorePathing = p.ignore_pathing();
}

// Handles three kinds of fields in turn: optional nested messages, lists of record names stored as
// ids, and lists of family names stored as texts. An absent modifier must stay distinguishable
// from one whose numbers are all defaults, so presence is passed on for each.
void BehaviorModifiers::Build(BlobBuilder& builder, const BlobSharedData& s, const pb::BehaviorModifiers& p,
                              BehaviorModifiers& b, std::int32_t) {
  b.HasData = true;
  BuildIf(builder, s, p.has_flags(), p.flags(), b.Flags);
// Pastes the field name into its presence test, which a function could not do: max_health_modifier
// gives p.has_max_health_modifier() and p.max_health_modifier(). The member is spelled out
// separately because the two naming styles differ. The macro relies on `builder`, `s`, `p` and `b`
// being in scope, so it is undefined again after its last use.
#define VORN_MODIFIER(field, member) BuildIf(builder, s, p.has_##field(), p.field(), b.member)
  VORN_MODIFIER(max_health_modifier, MaxHealthModifier);
  VORN_MODIFIER(max_mana_modifier, MaxManaModifier);
  VORN_MODIFIER(max_shield_modifier, MaxShieldModifier);
  VORN_MODIFIER(health_regeneration_modifier, HealthRegenerationModifier);
  VORN_MODIFIER(mana_regeneration_modifier, ManaRegenerationModifier);
  VORN_MODIFIER(shield_regeneration_modifier, ShieldRegenerationModifier);
  // The protobuf name must match exactly, as the macro adds only the has_ prefix; this field has
  // no _modifier ending.
  VORN_MODIFIER(unit_target_priority, UnitTargetPriority);
  VORN_MODIFIER(unit_radius_modifier, UnitRadiusModifier);
  VORN_MODIFIER(move_speed_modifier, MoveSpeedModifier);
  VORN_MODIFIER(attack_speed_modifier, AttackSpeedModifier);
  VORN_MODIFIER(weapon_damage_modifier, WeaponDamageModifier);
  VORN_MODIFIER(ability_damage_modifier, AbilityDamageModifier);
  VORN_MODIFIER(weapon_damage_taken_modifier, WeaponDamageTakenModifier);
  VORN_MODIFIER(ability_damage_taken_modifier, AbilityDamageTakenModifier);
  VORN_MODIFIER(critical_chance_modifier, CriticalChanceModifier);
  VORN_MODIFIER(ability_critical_chance_modifier, AbilityCriticalChanceModifier);
  VORN_MODIFIER(ability_gold_cost_modifier, AbilityGoldCostModifier);
  VORN_MODIFIER(ability_mana_cost_modifier, AbilityManaCostModifier);
  VORN_MODIFIER(ability_health_cost_modifier, AbilityHealthCostModifier);
  VORN_MODIFIER(heal_modifier, HealModifier);
  VORN_MODIFIER(weapon_range_modifier, WeaponRangeModifier);
  VORN_MODIFIER(weapon_scan_range_modifier, WeaponScanRangeModifier);
  VORN_MODIFIER(ability_cooldown_modifier, AbilityCooldownModifier);
  VORN_MODIFIER(charge_time_modifier, ChargeTimeModifier);
  VORN_MODIFIER(ability_speed_modifier, AbilitySpeedModifier);
  VORN_MODIFIER(ability_cooldown_period_modifier, AbilityCooldownPeriodModifier);
#undef VORN_MODIFIER
  // Disabled and enabled weapons are stored as two separate lists. A weapon named in both stays in
  // both, and the reader of the blob decides which one wins.
  BuildIds(builder, s, "SupportedWeaponListNames", p.disabled_weapons(), b.DisabledWeapons);
  BuildIds(builder, s, "SupportedWeaponListNames", p.enabled_weapons(), b.EnabledWeapons);
  // Families are copied as texts and not looked up in any record list, so they have to be compared
  // as texts, not as ids.
  CopyTexts(builder, p.disabled_weapon_families(), b.DisabledWeaponFamilies);
  CopyTexts(builder, p.enabled_weapon_families(), b.EnabledWeaponFamilies);
  BuildIds(builder, s, "SupportedWeaponListNames", p.weapon_modifier_group(), b.WeaponModifierGroup);
  // The ability lists from here on share one record list, so their ids can be compared with each
  // other but not with the weapon ids above.
  BuildIds(builder, s, "SupportedAbilityListNames", p.ability_modifier_group(), b.AbilityModifierGroup);
  BuildIds(builder, s, "SupportedAbilityListNames", p.disabled_abilities(), b.DisabledAbilities);
  BuildIds(builder, s, "SupportedAbilityListNames", p.enabled_abilities(), b.EnabledAbilities);
  BuildIds(builder, s, "SupportedAbilityListNames", p.hide_abilities(), b.HideAbilities);
  BuildIds(builder, s, "SupportedAbilityListNames", p.show_abilities(), b.ShowAbilities);
  BuildIds(builder, s, "SupportedAbilityListNames", p.add_highlight_to_abilities(), b.AddHighlightToAbilities);
  BuildIds(builder, s, "SupportedAbilityListNames", p.remove_highlight_from_abilities(), b.RemoveHighlightFromAbilities);
}

void DamageResponse::Build(BlobBuilder& builder, const BlobSharedData& s, const pb::DamageResponse& p, DamageResponse& b,
                           std::int32_t) {
  b.HasData = true;
  b.Chance = p.chance();
  b.Cooldown = p.cooldown();
  b.Location = p.location();
  b.FatalOnly = p.fatal_only();
  // The list with null is used here and for the death response, whereas the validators below come
  // from a list without it.
  b.Effect = s.GetRecordId("SupportedEffectListNamesWithNull", p.effect());
  BuildIf(builder, s, p.has_damage_modifier(), p.damage_modifier(), b.DamageModifier);
  BuildIds(builder, s, "SupportedValidatorNames", p.validators(), b.Validators);
  // A nested message like the damage modifier above, stored beside the plain `Chance` and not
  // multiplied into it, since no stack count is known here.
  BuildIf(builder, s, p.has_chance_modifier_per_stack(), p.chance_modifier_per_stack(), b.ChanceModifierPerStack);
  b.DamageClampMin = p.damage_clamp_min();
  b.DamageClampMax = p.damage_clamp_max();
}

// Needs the shared data for the effect id but no builder, because the record has neither texts nor
// arrays.
void DeathResponse::Build(BlobBuilder&, const BlobSharedData& s, const pb::DeathResponse& p, DeathResponse& b, std::int32_t) {
  b.HasData = true;
  b.Chance = p.chance();
  b.Effect = s.GetRecordId("SupportedEffectListNamesWithNull", p.effect());
  b.TargetType = p.target_type();
}

// The parameter list is looked up inside the nested record, so a bare UnitModifier means the blob
// record; the protobuf message of the same name has to be written with its full pb:: path.
void Behavior::UnitModifier::Build(BlobBuilder&, const BlobSharedData&, const pb::Behavior::UnitModifier& p, UnitModifier& b,
                                   std::int32_t) {
  b.HasData = true;
  b.Ownership = p.ownership();
  b.TargetBehaviorType = p.target_behavior_type();
}

// The name is copied as text and needs the builder; it is not resolved to an id, so the shared
// data goes unused.
void Behavior::TagItem::Build(BlobBuilder& builder, const BlobSharedData&, const pb::Behavior::TagItem& p, TagItem& b,
                              std::int32_t) {
  b.HasData = true;
  CopyText(builder, p.name(), b.Name);
  b.Count = p.count();
}

void Behavior::Build(BlobBuilder& builder, const BlobSharedData& s, const pb::Behavior& p, Behavior& b, std::int32_t) {
  // The start, final, refresh, expire and periodic effects are all resolved through this one list,
  // which keeps their ids comparable.
  constexpr Data::RecordList kEffects = "SupportedEffectListNamesWithNull";
  b.HasData = true;
  CopyText(builder, p.prefix(), b.Prefix);
  b.Template = p.template_();
  CopyText(builder, p.comment(), b.Comment);
  // Resolved in the behaviour list that includes templates, so a template can be named as parent.
  b.Parent = s.GetRecordId("SupportedBehaviorNamesWithNullWithTemplate", p.parent());
  b.Alignment = p.alignment();
  b.RefreshStack = p.refresh_stack();
  b.MaxStackCount = p.max_stack_count();
  b.UpdateDurationWhileDisabled = p.update_duration_while_disabled();
  b.DurationRandomAddition = p.duration_random_addition();
  BuildIf(builder, s, p.has_unit_modifier(), p.unit_modifier(), b.UnitModifier);
  b.Duration = p.duration();
  b.StacksRemovedOnExpire = p.stacks_removed_on_expire();
  b.StartEffect = s.GetRecordId(kEffects, p.start_effect());
  b.FinalEffect = s.GetRecordId(kEffects, p.final_effect());
  b.RefreshEffect = s.GetRecordId(kEffects, p.refresh_effect());
  b.ExpireEffect = s.GetRecordId(kEffects, p.expire_effect());
  b.PeriodicInterval = p.periodic_interval();
  // Repeated fields have no presence flag, so no has_ test is passed; an empty list simply has no
  // elements to build. The expressions are stored beside the plain `PeriodicInterval`, and neither
  // replaces the other here.
  Detail::BuildEach(builder, s, p.periodic_interval_expressions(), b.PeriodicIntervalExpressions);
  b.PeriodicEffect = s.GetRecordId(kEffects, p.periodic_effect());
  b.PeriodicEffectCount = p.periodic_effect_count();
  CopyTexts(builder, p.behavior_tag_list(), b.BehaviorTagList);
  // The apply, remove and disable validators share one record list but stay in three arrays,
  // because the array a validator sits in is all that tells its role.
  BuildIds(builder, s, "SupportedValidatorNames", p.behavior_validators_apply(), b.BehaviorValidatorsApply);
  BuildIds(builder, s, "SupportedValidatorNames", p.behavior_validators_remove(), b.BehaviorValidatorsRemove);
  BuildIds(builder, s, "SupportedValidatorNames", p.behavior_validators_disable(), b.BehaviorValidatorsDisable);
  BuildIf(builder, s, p.has_modifiers(), p.modifiers(), b.Modifiers);
  BuildIf(builder, s, p.has_damage_response(), p.damage_response(), b.DamageResponse);
  BuildIf(builder, s, p.has_death_response(), p.death_response(), b.DeathResponse);
  // Unlike behavior_tag_list, which is copied as bare texts, these tags go through BuildEach as
  // records of their own.
  Detail::BuildEach(builder, s, p.behavior_tag_array(), b.BehaviorTagArray);
  b.PersistThroughMorph = p.persist_through_morph();
  b.Locked = p.locked();
}

}  // namespace VORN::Engine::ProtoBlobAsset
