/*
 * Moves the deprecated fields of a data file to their replacements, in place, and reports whether
 * it found none, some, or some that clash with a replacement already set. NormalizeFile walks
 * seven maps entry by entry, then hands the spawn waves to SpawnWaveNormalizer; each entry passes
 * down to the handler for its kind. Most handlers test for a deprecated field and give Replace,
 * Drop or Overwrite the message texts and lambdas that edit it, and these decide from the level
 * whether to run them. A few rules edit at every level, so even NoUpdate can change the file.
 */
#include "Engine/Data/Loading/DataNormalizer.h"

#include <string>

#include "Engine/Data/EffectOffsets.h"
#include "Engine/Data/Loading/SpawnWaveNormalizer.h"
#include "Engine/Data/SearchFilters.h"
#include "Engine/Data/UnitSchemaNames.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;

// The texts of one replace rule: prefixes of the two channels, then the text after the name.
struct DataNormalizer::Texts {
  // The views own nothing. Callers fill them from string literals and constants, which outlive the
  // call; a view of a temporary string stored in a longer-lived Texts would dangle.
  std::string_view updatePrefix;
  // Equal to updatePrefix in most rules. The weapon rule and the two custom event rules pass a
  // [DataError] prefix here, so their conflicts read as more serious than their updates.
  std::string_view conflictPrefix;
  std::string_view update;
  std::string_view conflict;
};

namespace {

// The prefixes end in a space and the texts begin with one, because Message puts nothing between
// its parts.
constexpr std::string_view kUnit = "[DataIssue] Unit ";
constexpr std::string_view kWeapon = "[DataIssue] Weapon ";
constexpr std::string_view kWeaponError = "[DataError] Weapon ";
constexpr std::string_view kBehavior = "[DataIssue] Behavior ";
constexpr std::string_view kAbility = "[DataIssue] Ability ";
constexpr std::string_view kEffect = "[DataIssue] Effect ";
constexpr std::string_view kValidator = "[DataIssue] Validator ";
constexpr std::string_view kActor = "[DataIssue] Actor ";
constexpr std::string_view kActorError = "[DataError] Actor ";

// Joins the three parts in order: "[DataIssue] Unit ", "Tank" and " is using..." give "[DataIssue]
// Unit Tank is using...". The exact size is reserved first, so the appends do not reallocate.
std::string Message(std::string_view prefix, const std::string& name, std::string_view text) {
  std::string message;
  message.reserve(prefix.size() + name.size() + text.size());
  message.append(prefix).append(name).append(text);
  return message;
}

}  // namespace

// Works on the caller's message, which has to outlive this object.
DataNormalizer::DataNormalizer(pb::DataFile& file, NormalizeLevel level, LogLevel updateLog, LogLevel conflictLog)
    : m_file(file), m_level(level), m_updateLog(updateLog), m_conflictLog(conflictLog) {}

// Builds a new object for each call, so findings from one file cannot leak into the result of the
// next.
NormalizeResult DataNormalizer::Normalize(pb::DataFile& file, NormalizeLevel level, LogLevel updateLog,
                                          LogLevel conflictLog) {
  DataNormalizer normalizer(file, level, updateLog, conflictLog);
  return normalizer.Normalize();
}

NormalizeResult DataNormalizer::Normalize() {
  NormalizeFile();
  // Tested first, so a file with both conflicts and plain updates reports the conflict.
  if (m_conflicted) return NormalizeResult::DeprecatedFieldsConflict;
  // Says that deprecated data was found, not that it was rewritten: at NoUpdate, Replace, Drop and
  // Overwrite still mark the file while leaving the field as it is.
  if (m_updated) return NormalizeResult::DeprecatedFieldsUpdated;
  return NormalizeResult::NoDeprecatedFields;
}

void DataNormalizer::LogMessage(LogLevel log, std::string_view message) {
  switch (log) {
    case LogLevel::InfoLog:
      Platform::Log::Info(message);
      break;
    case LogLevel::WarningLog:
      Platform::Log::Warning(message);
      break;
    case LogLevel::ErrorLog:
      Platform::Log::Error(message);
      break;
    // A level other than the three above writes nothing, which lets a caller silence the update or
    // conflict messages without changing what is edited or returned.
    default:
      break;
  }
}

pb::SearchFilter DataNormalizer::FixSearchFilter(const pb::OldSearchFilter& old) { return ConvertOldSearchFilter(old); }

// Serves both the launch and the impact offset of a missile, despite the type's name.
pb::EffectOffset DataNormalizer::FixOffset(const pb::EffectLaunchMissile::ImpactLocationOffset& offset) {
  return ConvertImpactLocationOffset(offset);
}

// True for each level except NoUpdate, so the level that resolves conflicts also performs plain
// updates.
bool DataNormalizer::ShouldeUpdate() const { return m_level != NormalizeLevel::NoUpdate; }
bool DataNormalizer::ShouldResolveConflict() const { return m_level == NormalizeLevel::UpdateAndResolveConflict; }

// ---- rule shapes

// A deprecated field with a replacement (the caller has seen the deprecated field present).
template <class Clear, class Write>
void DataNormalizer::Replace(const Texts& texts, const std::string& name, bool replacementPresent,
                             Clear clearDeprecated, Write writeReplacement) {
  // When both fields are set, the replacement's value wins and is not touched. The deprecated
  // value is deleted only at UpdateAndResolveConflict; at lower levels both stay, and the next run
  // reports the same conflict again.
  if (replacementPresent) {
    MarkConflict();
    LogMessage(m_conflictLog, Message(texts.conflictPrefix, name, texts.conflict));
    if (ShouldResolveConflict()) clearDeprecated();
    return;
  }
  // Without a conflict the value moves over: a damage_point of 0.3 and no pre_swing end as
  // pre_swing 0.3 and no damage_point. Marking and logging come before the level test, so NoUpdate
  // works as a dry run for this rule.
  Mark();
  LogMessage(m_updateLog, Message(texts.updatePrefix, name, texts.update));
  if (ShouldeUpdate()) {
    writeReplacement();  // reads the deprecated value first
    clearDeprecated();
  }
}

// A field no longer used (seen present).
template <class Clear>
void DataNormalizer::Drop(std::string_view prefix, const std::string& name, std::string_view text, Clear clear) {
  // The value is deleted and not carried anywhere, so there is no conflict to test for.
  Mark();
  LogUpdate(Message(prefix, name, text));
  if (ShouldeUpdate()) clear();
}

// A deprecated value written over its replacement without a conflict test; also the shape of
// the single values appended to their replacement lists.
template <class Clear, class Write>
void DataNormalizer::Overwrite(std::string_view prefix, const std::string& name, std::string_view text, Clear clear,
                               Write write) {
  // With a setter in write, an earlier replacement value is lost; with an add call, the earlier
  // list items stay and the new one goes last. Neither case counts as a conflict in the result.
  Mark();
  LogUpdate(Message(prefix, name, text));
  // The write has to come before the clear, since the lambdas read the deprecated field when they
  // run and not when they are created.
  if (ShouldeUpdate()) {
    write();
    clear();
  }
}

// ---- the file

void DataNormalizer::NormalizeFile() {
  // The key serves only as the name in log messages; the edits go to the value. Entries sharing a
  // key are each normalized. The order of these loops sets the order of the messages.
  for (auto& entry : *m_file.mutable_units()) NormalizeUnit(entry.key(), *entry.mutable_value());
  for (auto& entry : *m_file.mutable_weapons()) NormalizeWeapon(entry.key(), *entry.mutable_value());
  for (auto& entry : *m_file.mutable_behaviors()) NormalizeBehavior(entry.key(), *entry.mutable_value());
  for (auto& entry : *m_file.mutable_effects()) NormalizeEffect(entry.key(), *entry.mutable_value());
  for (auto& entry : *m_file.mutable_validators()) NormalizeValidator(entry.key(), *entry.mutable_value());
  for (auto& entry : *m_file.mutable_abilities()) NormalizeAbility(entry.key(), *entry.mutable_value());
  for (auto& entry : *m_file.mutable_actors()) NormalizeActor(entry.key(), *entry.mutable_value());
  // Takes the whole map instead of single entries, and is given the log level but not the
  // normalize level. Its true result counts as an update, not as a conflict.
  if (SpawnWaveNormalizer::NormalizeWave(*m_file.mutable_spawn_waves(), m_updateLog)) Mark();
}

void DataNormalizer::NormalizeUnit(const std::string& name, pb::Unit& unit) {
  // The early return also keeps the mutable_references call below from adding an empty references
  // block to a unit that has none.
  if (!unit.has_references() || unit.references().deprecated_passive_list_size() == 0) return;
  Drop(kUnit, name, " is using deprecated field passive_list. It's no longer used. For passive behavior, use behavior_list.",
       [&] { unit.mutable_references()->clear_deprecated_passive_list(); });
}

void DataNormalizer::NormalizeWeapon(const std::string& name, pb::Weapon& weapon) {
  if (!weapon.has_stats() || !weapon.stats().has_deprecated_damage_point()) return;
  pb::WeaponStats& stats = *weapon.mutable_stats();
  // The conflict test looks at presence and not at value, so a pre_swing explicitly set to 0 still
  // counts as set and keeps its 0.
  Replace({kWeapon, kWeaponError, " is using deprecated field damage_point. It's replaced by pre_swing.",
           " is using both the deprecated field damage_point and its replacement field pre_swing."},
          name, stats.has_pre_swing(), [&] { stats.clear_deprecated_damage_point(); },
          [&] { stats.set_pre_swing(stats.deprecated_damage_point()); });
}

void DataNormalizer::NormalizeBehavior(const std::string& name, pb::Behavior& behavior) {
  // MIXED is a retired value of a field still in use, so there is no second field to conflict with
  // and none of the rule shapes fits. Once NEGATIVE is written, a later run finds nothing here.
  if (behavior.alignment() == pb::Behavior::MIXED) {
    Mark();
    LogUpdate(Message(kBehavior, name, " is using deprecated alignment type MIXED. It's replaced by NEGATIVE."));
    if (ShouldeUpdate()) behavior.set_alignment(pb::Behavior::NEGATIVE);
  }
  // Applies at every level, silently.
  if (behavior.behavior_tag_list_size() > 0) {
    Mark();
    for (const std::string& tag : behavior.behavior_tag_list()) {
      // Items are appended after those already in the array and are not merged: the tags "a", "a"
      // give two items of count 1, not one of count 2. Reading one list while adding to another
      // keeps the loop's iterators valid.
      auto& item = *behavior.add_behavior_tag_array();
      item.set_name(tag);
      item.set_count(1);
    }
    // Has to follow the loop that reads the list. Leaving the old tags in place would append them
    // again on the next run.
    behavior.clear_behavior_tag_list();
  }
}

void DataNormalizer::NormalizeAbility(const std::string& name, pb::Ability& ability) {
  if (ability.has_deprecated_show()) {
    Drop(kAbility, name, " is using deprecated field show. It's no longer used.", [&] { ability.clear_deprecated_show(); });
  }
  if (ability.has_deprecated_ui_button_position()) {
    // The position's numeric value is used as the index unchanged, so a position with value 3
    // becomes index 3. A conflict carries the same [DataIssue] prefix as an update here.
    Replace({kAbility, kAbility, " is using deprecated field ui_button_position. It's replaced by command_card_index.",
             " is using deprecated field ui_button_position and its replacement command_card_index."},
            name, ability.has_command_card_index(), [&] { ability.clear_deprecated_ui_button_position(); },
            [&] { ability.set_command_card_index(static_cast<int>(ability.deprecated_ui_button_position())); });
  }
  if (ability.has_deprecated_ui_button_image()) {
    // The old image value goes through CommandCardIconName to get the icon, whereas the button
    // position above is only cast.
    Replace({kAbility, kAbility, " is using deprecated field ui_button_image. It's replaced by command_card_icon.",
             " is using deprecated field ui_button_image and its replacement command_card_icon."},
            name, ability.has_command_card_icon(), [&] { ability.clear_deprecated_ui_button_image(); },
            [&] { ability.set_command_card_icon(CommandCardIconName(ability.deprecated_ui_button_image())); });
  }
}

// ---- effects

void DataNormalizer::NormalizeEffect(const std::string& name, pb::Effect& effect) {
  // Selecting by the active case matters: calling a mutable accessor of a oneof for another case
  // would discard the effect's data and switch its type.
  switch (effect.oneof_effect_type_case()) {
    case pb::Effect::kLaunchMissile:
      NormalizeLaunchMissileEffect(name, *effect.mutable_launch_missile());
      break;
    case pb::Effect::kAreaSearch:
      NormalizeAreaSearchEffect(name, *effect.mutable_area_search());
      break;
    case pb::Effect::kPersistent:
      NormalizePersistentEffect(name, *effect.mutable_persistent());
      break;
    case pb::Effect::kApplyTag:
      NormalizeApplyTagEffect(name, *effect.mutable_apply_tag());
      break;
    case pb::Effect::kEnumerateUnitList:
      NormalizeEnumerateUnitListEffect(name, *effect.mutable_enumerate_unit_list());
      break;
    default:
      break;
  }
}

void DataNormalizer::NormalizeLaunchMissileEffect(const std::string& name, pb::EffectLaunchMissile& launch) {
  // The launch and impact offsets are judged separately, so one may be converted while the other
  // is reported as a conflict in the same effect.
  if (launch.has_deprecated_launch_location_offset()) {
    Replace({kEffect, kEffect, " is using deprecated field launch_location_offset. It's replaced by launch_offset.",
             " is using both deprecated launch_location_offset and the new launch_offset field."},
            name, launch.has_launch_offset(), [&] { launch.clear_deprecated_launch_location_offset(); },
            [&] { *launch.mutable_launch_offset() = FixOffset(launch.deprecated_launch_location_offset()); });
  }
  if (launch.has_deprecated_impact_location_offset()) {
    Replace({kEffect, kEffect, " is using deprecated field impact_location_offset. It's replaced by impact_offset.",
             " is using both deprecated impact_location_offset and the new impact_offset field."},
            name, launch.has_impact_offset(), [&] { launch.clear_deprecated_impact_location_offset(); },
            [&] { *launch.mutable_impact_offset() = FixOffset(launch.deprecated_impact_location_offset()); });
  }
}

void DataNormalizer::NormalizeAreaSearchEffect(const std::string& name, pb::EffectAreaSearch& search) {
  if (search.has_deprecated_search_filter()) {
    Replace({kEffect, kEffect, " is using deprecated field search_filter. It's replaced by filter.",
             " is using both deprecated search_filter and the new filter field."},
            name, search.has_filter(), [&] { search.clear_deprecated_search_filter(); },
            [&] { *search.mutable_filter() = FixSearchFilter(search.deprecated_search_filter()); });
  }
  if (search.has_deprecated_range()) {
    // One text serves both outcomes, so a conflict differs from an update only in the log level
    // used and in the result.
    constexpr std::string_view text = " is using deprecated field range. It's replaced by AreaSearchType.Circle.Radius";
    // Any area search type already present counts as the replacement, whatever its shape.
    // Otherwise a range of 5 becomes a circle of radius 5.
    Replace({kEffect, kEffect, text, text}, name, search.has_area_search_type(),
            [&] { search.clear_deprecated_range(); },
            [&] {
              pb::AreaSearchType shape;
              shape.mutable_circle()->set_radius(search.deprecated_range());
              *search.mutable_area_search_type() = std::move(shape);
            });
  }
  // Tag numbers become names at every level; they are dropped when names already exist.
  auto tagsToNames = [&](auto& numbers, auto& names, std::string_view text) {
    // An empty list returns before marking, so an effect without tag numbers does not make the
    // file count as updated.
    if (numbers.empty()) return;
    Mark();
    LogUpdate(Message(kEffect, name, text));
    // Existing names win over the numbers, and this is recorded as an update and not as a
    // conflict. With no names, the numbers 3, 7 become "3", "7", in the same order and with
    // duplicates kept.
    if (names.empty()) {
      for (const int number : numbers) names.Add(std::to_string(number));
    }
    // Outside the test on names, so the numbers go in both cases and a second run has nothing to
    // do.
    numbers.Clear();
  };
  tagsToNames(*search.mutable_deprecated_required_tags(), *search.mutable_required_tag_names(),
              " is using deprecated field required tags list. It's replaced by string list");
  tagsToNames(*search.mutable_deprecated_excluded_tags(), *search.mutable_excluded_tag_names(),
              " is using deprecated field excluded tags list. It's replaced by string list");
}

void DataNormalizer::NormalizePersistentEffect(const std::string& name, pb::EffectPersistent& persistent) {
  if (persistent.has_deprecated_periodic_interval()) {
    // A repeated field has no presence flag, so a list with at least one item counts as set. An
    // interval of 0.5 with an empty list becomes the single duration 0.5.
    Replace({kEffect, kEffect, " is using deprecated field periodic_interval. It's replaced by periodic_durations.",
             " is using both deprecated field periodic_interval and its replacement periodic_durations."},
            name, persistent.periodic_durations_size() > 0, [&] { persistent.clear_deprecated_periodic_interval(); },
            [&] { persistent.add_periodic_durations(persistent.deprecated_periodic_interval()); });
  }
  if (persistent.has_deprecated_periodic_effect()) {
    // Tested apart from the interval: an effect with filled periodic_effects and empty
    // periodic_durations gets a conflict here but an update above.
    Replace({kEffect, kEffect, " is using deprecated field periodic_effect. It's replaced by periodic_effects.",
             " is using both deprecated field periodic_effect and its replacement periodic_effects."},
            name, persistent.periodic_effects_size() > 0, [&] { persistent.clear_deprecated_periodic_effect(); },
            [&] { persistent.add_periodic_effects(persistent.deprecated_periodic_effect()); });
  }
  if (persistent.has_deprecated_duration()) {
    Drop(kEffect, name, " is using deprecated field duration. It's no longer used.",
         [&] { persistent.clear_deprecated_duration(); });
  }
}

// A number beside an existing name is left as it is, without a mark or message, unlike the tag
// lists of an area search, which are cleared in that case.
void DataNormalizer::NormalizeApplyTagEffect(const std::string& name, pb::EffectApplyTag& applyTag) {
  // At every level; the number stays present as 0.
  if (applyTag.deprecated_tag() == 0 || !applyTag.tag_name().empty()) return;
  Mark();
  // The name has to be written before the number is zeroed. A tag of 12 becomes "12"; the zero
  // then makes the next run return early.
  applyTag.set_tag_name(std::to_string(applyTag.deprecated_tag()));
  applyTag.set_deprecated_tag(0);
  LogUpdate(Message(kEffect, name, " is using deprecated field tag. It is updated a string."));
}

void DataNormalizer::NormalizeEnumerateUnitListEffect(const std::string& name, pb::EffectEnumerateUnitList& list) {
  // At every level; a misspelt field beside a set replacement is dropped silently.
  if (!list.deprecated_impact_effet().empty()) {
    // Only a value that is really moved is marked and logged. When impact_effect is already filled
    // it keeps its value.
    if (list.impact_effect().empty()) {
      list.set_impact_effect(list.deprecated_impact_effet());
      Mark();
      LogUpdate(Message(kEffect, name, " is using deprecated field ImpactEffet. It is updated to ImpactEffect."));
    }
    // Placed after the copy and outside the inner test, so the old field is emptied whether or not
    // its value was used.
    list.clear_deprecated_impact_effet();
  }
  // Only a true flag carries over. An old flag of false is skipped, so it cannot switch off a
  // replacement set to true.
  if (list.deprecated_update_source_to_preious_target()) {
    if (!list.update_source_to_previous_target()) {
      list.set_update_source_to_previous_target(true);
      Mark();
      LogUpdate(Message(kEffect, name,
                        " is using deprecated field DeprecatedUpdateSourceToPreiousTarget. It is updated to "
                        "UpdateSourceToPreviousTarget."));
    }
    list.clear_deprecated_update_source_to_preious_target();
  }
}

// ---- validators

void DataNormalizer::NormalizeValidator(const std::string& name, pb::Validator& validator) {
  // As with effects, the mutable accessor is called only for the active case, since another one
  // would replace the validator's content.
  switch (validator.oneof_validator_type_case()) {
    case pb::Validator::kUnitWithinRange:
      NormalizeUnitWithinRange(name, *validator.mutable_unit_within_range());
      break;
    case pb::Validator::kNearbyUnitHealth:
      NormalizeNearbyUnitHealth(name, *validator.mutable_nearby_unit_health());
      break;
    default:
      break;
  }
}

namespace {
// Shared by the two validator rules below, so their messages differ only in the validator's name.
constexpr std::string_view kFilterUpdate = " is using deprecated field filter. It's replaced by search_filter.";
constexpr std::string_view kFilterConflict = " is using both deprecated filter and the new search_filter field.";
}  // namespace

void DataNormalizer::NormalizeUnitWithinRange(const std::string& name, pb::Validator::UnitWithinRange& validator) {
  if (!validator.has_deprecated_filter()) return;
  Replace({kValidator, kValidator, kFilterUpdate, kFilterConflict}, name, validator.has_search_filter(),
          [&] { validator.clear_deprecated_filter(); },
          [&] { *validator.mutable_search_filter() = FixSearchFilter(validator.deprecated_filter()); });
}

// The same rule as in NormalizeUnitWithinRange, on a separate message type; a change to one
// usually belongs in the other too.
void DataNormalizer::NormalizeNearbyUnitHealth(const std::string& name, pb::Validator::NearbyUnitHealth& validator) {
  if (!validator.has_deprecated_filter()) return;
  Replace({kValidator, kValidator, kFilterUpdate, kFilterConflict}, name, validator.has_search_filter(),
          [&] { validator.clear_deprecated_filter(); },
          [&] { *validator.mutable_search_filter() = FixSearchFilter(validator.deprecated_filter()); });
}

// ---- actors

void DataNormalizer::NormalizeActor(const std::string& name, pb::Actor& actor) {
  // Actor types other than these three pass through unchanged, including any events they hold.
  switch (actor.oneof_actor_type_case()) {
    case pb::Actor::kUnitActor:
      NormalizeUnitActor(name, *actor.mutable_unit_actor());
      break;
    case pb::Actor::kModelActor:
      NormalizeModelActor(name, *actor.mutable_model_actor());
      break;
    case pb::Actor::kActionActor:
      NormalizeActionActor(name, *actor.mutable_action_actor());
      break;
    default:
      break;
  }
}

namespace {
constexpr std::string_view kHostSiteOperation =
    " is using deprecated field host_site_operation. It's replaced by host_site_operations.";
}  // namespace

void DataNormalizer::NormalizeUnitActor(const std::string& name, pb::UnitActor& actor) {
  // Events and host sites are handled before the actor's own fields, so their messages come first.
  // Each nested handler receives the actor's name, and the log does not tell which event or site
  // was meant.
  for (pb::ActorEvent& event : *actor.mutable_events()) NormalizeActorEvent(name, event);
  for (auto& site : *actor.mutable_host_sites()) NormalizeHostSite(name, *site.mutable_value());
  if (actor.has_deprecated_unit()) {
    Drop(kActor, name, " is using deprecated field unit. It's no longer used.", [&] { actor.clear_deprecated_unit(); });
  }
}

void DataNormalizer::NormalizeModelActor(const std::string& name, pb::ModelActor& actor) {
  for (pb::ActorEvent& event : *actor.mutable_events()) NormalizeActorEvent(name, event);
  for (auto& site : *actor.mutable_host_sites()) NormalizeHostSite(name, *site.mutable_value());
  // The replacement is a list, so the old operation is added behind the existing ones: a list of A
  // and B with an old value C becomes A, B, C. A filled list is therefore no conflict, in contrast
  // to periodic_effects.
  if (actor.has_deprecated_host_site_operation()) {
    Overwrite(kActor, name, kHostSiteOperation, [&] { actor.clear_deprecated_host_site_operation(); },
              [&] { actor.add_host_site_operations(actor.deprecated_host_site_operation()); });
  }
}

void DataNormalizer::NormalizeActionActor(const std::string& name, pb::ActionActor& actor) {
  if (actor.has_deprecated_host_site_operation()) {
    Overwrite(kActor, name, kHostSiteOperation, [&] { actor.clear_deprecated_host_site_operation(); },
              [&] { actor.add_host_site_operations(actor.deprecated_host_site_operation()); });
  }
  // Each of the three site operations has its own list and its own test, so an actor using several
  // old fields logs one message for each.
  if (actor.has_deprecated_launch_site_operation()) {
    Overwrite(kActor, name, " is using deprecated field launch_site_operation. It's replaced by launch_site_operations.",
              [&] { actor.clear_deprecated_launch_site_operation(); },
              [&] { actor.add_launch_site_operations(actor.deprecated_launch_site_operation()); });
  }
  if (actor.has_deprecated_target_site_operation()) {
    Overwrite(kActor, name, " is using deprecated field target_site_operation. It's replaced by target_site_operations.",
              [&] { actor.clear_deprecated_target_site_operation(); },
              [&] { actor.add_target_site_operations(actor.deprecated_target_site_operation()); });
  }
}

void DataNormalizer::NormalizeActorEvent(const std::string& name, pb::ActorEvent& event) {
  // The presence test comes first because mutable_actor_term would otherwise add an empty term to
  // an event that has none.
  if (event.has_actor_term()) NormalizeActorTerm(name, *event.mutable_actor_term());
  for (pb::ActorAction& action : *event.mutable_actions()) NormalizeActorAction(name, action);
}

void DataNormalizer::NormalizeActorTerm(const std::string& name, pb::ActorTerm& term) {
  if (term.has_on_custom_event()) NormalizeOnCustomEvent(name, *term.mutable_on_custom_event());
}

void DataNormalizer::NormalizeActorAction(const std::string& name, pb::ActorAction& action) {
  if (action.has_send_custom_event()) NormalizeSendCustomEvent(name, *action.mutable_send_custom_event());
}

void DataNormalizer::NormalizeOnCustomEvent(const std::string& name, pb::ActorTerm::CustomEvent& event) {
  if (!event.has_deprecated_event_id()) return;
  // An id of 42 becomes the identifier "42". NormalizeSendCustomEvent converts in the same way, so
  // equal ids still give equal identifiers on the listening and the sending side. Keep both
  // conversions alike.
  Replace({kActor, kActorError,
           " is using deprecated field event_id (int) in OnCustomEvent. It's replaced by identifier (string).",
           " is using both the deprecated field event_id (int) in OnCustomEvent and its replacement field identifier "
           "(string)."},
          name, event.has_identifier(), [&] { event.clear_deprecated_event_id(); },
          [&] { event.set_identifier(std::to_string(event.deprecated_event_id())); });
}

void DataNormalizer::NormalizeSendCustomEvent(const std::string& name, pb::ActorAction::SendCustomEvent& event) {
  if (!event.has_deprecated_event_id()) return;
  // If an identifier is already present it is kept, even when it differs from the id's text, and
  // the conflict is logged with the [DataError] prefix.
  Replace({kActor, kActorError,
           " is using deprecated field event_id (int) in SendCustomEvent. It's replaced by identifier (string).",
           " is using both the deprecated field event_id (int) in SendCustomEvent and its replacement field identifier "
           "(string)."},
          name, event.has_identifier(), [&] { event.clear_deprecated_event_id(); },
          [&] { event.set_identifier(std::to_string(event.deprecated_event_id())); });
}

void DataNormalizer::NormalizeHostSite(const std::string& name, pb::HostSite& site) {
  // Prevents mutable_offset from creating an offset on a site that had none.
  if (!site.has_offset()) return;
  pb::HostSite::Offset& offset = *site.mutable_offset();
  // The axes map x to right, y to up and z to forward, without scaling or change of sign: 1, 2, 3
  // become right 1, up 2, forward 3. Each axis is tested alone, so one without an old value keeps
  // its new field. Where both are set the old value wins: x 5 replaces right 4.
  if (offset.has_deprecated_x()) {
    Overwrite(kActor, name, " is using deprecated field host_sites.offset.x. It's replaced by host_sites.offset.right.",
              [&] { offset.clear_deprecated_x(); }, [&] { offset.set_right(offset.deprecated_x()); });
  }
  if (offset.has_deprecated_y()) {
    Overwrite(kActor, name, " is using deprecated field host_sites.offset.y. It's replaced by host_sites.offset.up.",
              [&] { offset.clear_deprecated_y(); }, [&] { offset.set_up(offset.deprecated_y()); });
  }
  if (offset.has_deprecated_z()) {
    Overwrite(kActor, name,
              " is using deprecated field host_sites.offset.z. It's replaced by host_sites.offset.forward.",
              [&] { offset.clear_deprecated_z(); }, [&] { offset.set_forward(offset.deprecated_z()); });
  }
}

}  // namespace VORN::Engine::Data
