/*
 * Converts an ability message and its nested stats and cost into blob records, field by field.
 * Plain values are assigned directly, texts and arrays are written through the builder, and names
 * of other records become ids looked up in the shared data under a named list. Ability::Build is
 * the outer step and hands its nested messages to BuildIf together with their presence flags. A
 * field added to a record needs its own line here, since nothing is copied wholesale.
 */
#include "Engine/Data/ProtoBlobAsset/AbilityBlob.h"

#include "Engine/Data/ProtoBlobAsset/BlobBuildHelpers.h"

namespace VORN::Engine::ProtoBlobAsset {

namespace pb = vorn::engine::proto;
using Data::BlobSharedData;
using Detail::BuildIds;
using Detail::BuildIf;
using Detail::CopyText;
using Platform::Ecs::BlobBuilder;

// The unnamed parameters are unused because the record holds plain values only; a text or a
// reference to another record would need the builder or the shared data.
void AbilityStats::Build(BlobBuilder&, const BlobSharedData&, const pb::AbilityStats& p, AbilityStats& b, std::int32_t) {
  b.HasData = true;
  b.PrepTime = p.prep_time();
  b.FinishTime = p.finish_time();
  b.Cooldown = p.cooldown();
  b.UseInitialCooldown = p.use_initial_cooldown();
  b.UseCooldownOnEnable = p.use_cooldown_on_enable();
  b.Range = p.range();
  b.MaxCharge = p.max_charge();
  b.Arc = p.arc();
}

void AbilityCost::Build(BlobBuilder&, const BlobSharedData&, const pb::AbilityCost& p, AbilityCost& b, std::int32_t) {
  b.HasData = true;
  b.Health = p.health();
  b.Mana = p.mana();
  b.Gold = p.gold();
}

void Ability::Build(BlobBuilder& builder, const BlobSharedData& s, const pb::Ability& p, Ability& b, std::int32_t) {
  constexpr Data::RecordList kActors = "SupportedActorListNamesWithNull";
  b.HasData = true;
  CopyText(builder, p.prefix(), b.Prefix);
  // Protobuf appends the underscore to the accessor because `template` is a C++ keyword.
  b.Template = p.template_();
  CopyText(builder, p.comment(), b.Comment);
  // The list name decides which names can be resolved and so belongs to the meaning of the id.
  // Parents use the list with templates, unlike the other lookups here.
  b.Parent = s.GetRecordId("SupportedAbilityNamesWithNullWithTemplate", p.parent());
  // Protobuf enums convert implicitly to the int32 members, so the blob holds the enum's number
  // and not its name.
  b.AbilityType = p.ability_type();
  b.CastType = p.cast_type();
  b.TargetRangeMode = p.target_range_mode();
  b.Effect = s.GetRecordId("SupportedEffectListNames", p.effect());
  // The getter of an absent message returns a default instance, so p.stats() can be called either
  // way; only the flag tells absent stats from stats left at their defaults.
  BuildIf(builder, s, p.has_stats(), p.stats(), b.Stats);
  b.UseUnitCostDifference = p.use_unit_cost_difference();
  b.AddToUnitCost = p.add_to_unit_cost();
  BuildIf(builder, s, p.has_cost(), p.cost(), b.Cost);
  b.DeprecatedShow = p.deprecated_show();
  b.Priority = p.priority();
  CopyText(builder, p.family(), b.Family);
  BuildIds(builder, s, "SupportedValidatorNames", p.validators(), b.Validators);
  b.Level = p.level();
  b.CanCastWhileMoving = p.can_cast_while_moving();
  b.IsRallyAbility = p.is_rally_ability();
  b.Disabled = p.disabled();
  b.Hide = p.hide();
  b.DistanceCheckMode = p.distance_check_mode();
  b.DistanceExtendMode = p.distance_extend_mode();
  BuildIf(builder, s, p.has_target_filter(), p.target_filter(), b.TargetFilter);
  b.Highlight = p.highlight();
  Detail::CopyTexts(builder, p.ability_tags(), b.AbilityTags);
  b.ChargeIgnoreCooldown = p.charge_ignore_cooldown();
  b.ShowChargeCountUi = p.show_charge_count_ui();
  b.CriticalChance = p.critical_chance();
  // Looked up in another list than `Effect` above, although both are effect ids.
  b.CriticalEffect = s.GetRecordId("SupportedEffectListNamesWithNull", p.critical_effect());
  BuildIds(builder, s, "SupportedBaseUnitNames", p.dependent_units(), b.DependentUnits);
  BuildIds(builder, s, "SupportedEffectListNames", p.dependent_effects(), b.DependentEffects);
  BuildIds(builder, s, "SupportedBehaviorNames", p.dependent_behaviors(), b.DependentBehaviors);
  b.DeprecatedUiButtonImage = p.deprecated_ui_button_image();
  b.DeprecatedUiButtonPosition = p.deprecated_ui_button_position();
  b.CommandCardIndex = p.command_card_index();
  // Icon names have no catalog and so no ids: every icon field is kIconId, whatever it names.
  b.CommandCardIcon = BlobSharedData::kIconId;
  b.CommandCardConfirmIcon = BlobSharedData::kIconId;
  CopyText(builder, p.command_card_display_text(), b.CommandCardDisplayText);
  b.CommandCardEnhancementIcon = BlobSharedData::kIconId;
  b.CommandCardOrnamentIcon = BlobSharedData::kIconId;
  b.PreserveMenu = p.preserve_menu();
  CopyText(builder, p.description(), b.Description);
  CopyText(builder, p.title(), b.Title);
  b.AffinityIndex = p.affinity_index();
  CopyText(builder, p.card_name(), b.CardName);
  b.TargetingValidCursorActor = s.GetRecordId(kActors, p.targeting_valid_cursor_actor());
  b.TargetingInvalidCursorActor = s.GetRecordId(kActors, p.targeting_invalid_cursor_actor());
}

}  // namespace VORN::Engine::ProtoBlobAsset
