// The data normalizer: every migration rule at each level, with its messages, channels and
// result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Loading/DataNormalizer.h"
#include "tests/Engine/Data/DataTransformTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using LogEntries = VORN::Test::Entries;
using Platform::LogLevel::Error;
using Platform::LogLevel::Warning;
using Test::FromText;
using Test::SameAsText;
using Test::SameMessage;

// kNo does not mean that the data stays untouched. Most rules only report at this level, but B2,
// E5, E6, E10, E11 and E12 have rows below that rewrite the data at kNo too.
constexpr NormalizeLevel kNo = NormalizeLevel::NoUpdate;
constexpr NormalizeLevel kUpdate = NormalizeLevel::Update;
// Differs from kUpdate when an old field and its replacement are both set: kUpdate leaves the two
// in place, while kResolve removes the old one and keeps the replacement's value.
constexpr NormalizeLevel kResolve = NormalizeLevel::UpdateAndResolveConflict;
// Also the result when the old field gives way to its replacement silently, as in the E11 E12 row
// where the old values are dropped, so kNone alone does not prove that the data is unchanged.
constexpr NormalizeResult kNone = NormalizeResult::NoDeprecatedFields;
// Means that deprecated fields were found, not that they were rewritten: the W1 row at kNo expects
// it although damage_point stays where it was.
constexpr NormalizeResult kUpdated = NormalizeResult::DeprecatedFieldsUpdated;
// Returned even when kResolve has settled the clash, so a caller cannot read it as a sign that
// both fields are still there.
constexpr NormalizeResult kConflict = NormalizeResult::DeprecatedFieldsConflict;

// One table row: a definition goes in as text, is normalized at the given level, and the text,
// result and log that come out must all match. The rule label that opens most descriptions, such
// as W1 or E5, is the one used in the failure trace.
struct Case {
  const char* what;
  NormalizeLevel level;
  std::string data;      // DataFile text before
  std::string expected;  // DataFile text after
  NormalizeResult result;
  // Compared as a whole and in order, so an empty list asserts that the rule stays silent rather
  // than leaving the log unchecked.
  LogEntries log;        // update channel at warning level, conflict channel at error level
};

// Runs the rows independently: each one parses its own data and opens its own sink, so neither
// changes nor messages carry over to the next row.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The EXPECT checks let the loop go on after a failure, so the row's description has to be
    // attached for a failure to be traced to its row.
    SCOPED_TRACE(c.what);
    Platform::CapturingLogSink log;
    auto data = FromText<pb::DataFile>(c.data);
    // The two channels get different levels, which lets a row tell them apart even where the texts
    // are equal. Normalize rewrites data in place, so the comparison with the expected text has to
    // follow it.
    EXPECT_EQ(DataNormalizer::Normalize(data, c.level, LogLevel::WarningLog, LogLevel::ErrorLog), c.result);
    EXPECT_TRUE(SameAsText(data, c.expected));
    EXPECT_EQ(log.Entries(), c.log);
  }
}

// These builders wrap a body in one complete map entry with a fixed key, and the expected messages
// rely on that key: Weapon("critical_chance: 1") gives a weapon W, reported as "Weapon W". Since
// the result is a whole top-level entry, several of them can be joined with + into one file.
std::string Weapon(const std::string& body) { return "weapons { key: \"W\" value { " + body + " } }"; }
std::string Unit(const std::string& body) { return "units { key: \"U\" value { " + body + " } }"; }
std::string Behavior(const std::string& body) { return "behaviors { key: \"B\" value { " + body + " } }"; }
std::string Ability(const std::string& body) { return "abilities { key: \"A\" value { " + body + " } }"; }
std::string Effect(const std::string& body) { return "effects { key: \"E\" value { " + body + " } }"; }
std::string Validator(const std::string& body) { return "validators { key: \"V\" value { " + body + " } }"; }
// The key is C because A already belongs to abilities; messages about these entries read "Actor
// C".
std::string Actor(const std::string& body) { return "actors { key: \"C\" value { " + body + " } }"; }

TEST(DataNormalizer, UnitWeaponBehaviorAndAbilityRules) {
  const std::string damage = "[DataIssue] Weapon W is using deprecated field damage_point. It's replaced by pre_swing.";
  // The prefix does not tell the channel. This weapon conflict starts with [DataError], while the
  // ability conflicts below start with [DataIssue], and both are expected at error level.
  const std::string damageBoth =
      "[DataError] Weapon W is using both the deprecated field damage_point and its replacement field pre_swing.";
  // The two values differ so that the outcome shows which one survived: resolving must leave
  // pre_swing at 0.1, and 0.3 there would mean that the old field had overwritten it.
  const std::string both = "stats { deprecated_damage_point: 0.3 pre_swing: 0.1 }";
  // The same text is expected for a known image and for the number 99; the unknown number is not
  // an error but becomes the icon name "99".
  const std::string image = "[DataIssue] Ability A is using deprecated field ui_button_image. It's replaced by command_card_icon.";
  // The W1 rows walk through the levels: 0.3 alone is reported at kNo and moved at kUpdate, and a
  // clash is kept until kResolve. A clash depends on the replacement being present, not on its
  // value: command_card_index: 0 and an empty command_card_icon both count as set. B2 works
  // differently, appending Stun and Slow with count 1 behind the existing Burn with count 2, even
  // at kNo and without a message, yet the result is kUpdated.
  RunCases({
      {"U1 passive list dropped", kUpdate, Unit(R"(references { deprecated_passive_list: "p" weapon_list: "w" })"),
       Unit(R"(references { weapon_list: "w" })"), kUpdated,
       {{Warning, "[DataIssue] Unit U is using deprecated field passive_list. It's no longer used. For passive behavior, use behavior_list."}}},
      {"U1 reported only", kNo, Unit(R"(references { deprecated_passive_list: "p" })"),
       Unit(R"(references { deprecated_passive_list: "p" })"), kUpdated,
       {{Warning, "[DataIssue] Unit U is using deprecated field passive_list. It's no longer used. For passive behavior, use behavior_list."}}},
      {"W1 reported only", kNo, Weapon("stats { deprecated_damage_point: 0.3 }"),
       Weapon("stats { deprecated_damage_point: 0.3 }"), kUpdated, {{Warning, damage}}},
      {"W1 moved", kUpdate, Weapon("stats { deprecated_damage_point: 0.3 }"), Weapon("stats { pre_swing: 0.3 }"), kUpdated,
       {{Warning, damage}}},
      {"W1 conflict kept", kUpdate, Weapon(both), Weapon(both), kConflict, {{Error, damageBoth}}},
      {"W1 conflict at no update", kNo, Weapon(both), Weapon(both), kConflict, {{Error, damageBoth}}},
      {"W1 conflict resolved", kResolve, Weapon(both), Weapon("stats { pre_swing: 0.1 }"), kConflict, {{Error, damageBoth}}},
      {"W1 without stats nothing", kResolve, Weapon("critical_chance: 1"), Weapon("critical_chance: 1"), kNone, {}},
      {"B1 mixed alignment", kUpdate, Behavior("alignment: MIXED"), Behavior("alignment: NEGATIVE"), kUpdated,
       {{Warning, "[DataIssue] Behavior B is using deprecated alignment type MIXED. It's replaced by NEGATIVE."}}},
      {"B2 tag names appended at every level, silently", kNo,
       Behavior(R"(behavior_tag_list: "Stun" behavior_tag_list: "Slow" behavior_tag_array { name: "Burn" count: 2 })"),
       Behavior(R"(behavior_tag_array { name: "Burn" count: 2 } behavior_tag_array { name: "Stun" count: 1 }
                   behavior_tag_array { name: "Slow" count: 1 })"),
       kUpdated, {}},
      {"A1 show dropped", kUpdate, Ability("deprecated_show: false"), Ability(""), kUpdated,
       {{Warning, "[DataIssue] Ability A is using deprecated field show. It's no longer used."}}},
      {"A2 position becomes its number", kUpdate, Ability("deprecated_ui_button_position: RIGHT"),
       Ability("command_card_index: 2"), kUpdated,
       {{Warning, "[DataIssue] Ability A is using deprecated field ui_button_position. It's replaced by command_card_index."}}},
      {"A2 conflict on the conflict channel", kResolve,
       Ability("deprecated_ui_button_position: UI_BUTTON_POSITION_TYPE_UNKNOWN command_card_index: 0"),
       Ability("command_card_index: 0"), kConflict,
       {{Error, "[DataIssue] Ability A is using deprecated field ui_button_position and its replacement command_card_index."}}},
      {"A3 image becomes its icon name", kUpdate, Ability("deprecated_ui_button_image: CANNON_V2"),
       Ability(R"(command_card_icon: "CannonV2")"), kUpdated, {{Warning, image}}},
      {"A3 a number outside the enum", kUpdate, Ability("deprecated_ui_button_image: 99"),
       Ability(R"(command_card_icon: "99")"), kUpdated, {{Warning, image}}},
      {"A3 conflict kept", kUpdate, Ability(R"(deprecated_ui_button_image: D_ARROW command_card_icon: "")"),
       Ability(R"(deprecated_ui_button_image: D_ARROW command_card_icon: "")"), kConflict,
       {{Error, "[DataIssue] Ability A is using deprecated field ui_button_image and its replacement command_card_icon."}}},
  });
}

// Effect rules differ in how they treat a replacement that is already filled. The offset, filter,
// range and periodic rules report a conflict, the tag number lists are dropped with the usual
// warning, and E10 to E12 let the replacement win without a message.
TEST(DataNormalizer, EffectRules) {
  // Shared by the update and the conflict row of E4, so there the log level and the result are
  // what separate the two outcomes.
  const std::string range = "[DataIssue] Effect E is using deprecated field range. It's replaced by AreaSearchType.Circle.Radius";
  // Expected both when the numbers are converted and when they are discarded: 3 and 12 become "3"
  // and "12" in an empty name list, but beside "Fire" the 3 is lost, and the result is kUpdated
  // rather than kConflict.
  const std::string required =
      "[DataIssue] Effect E is using deprecated field required tags list. It's replaced by string list";
  // Conversions may fill in or lose parts: in E1 the direction disappears and the missing forward
  // and up are written as 0. For E7 and E8 a non-empty list makes the conflict, and the old value
  // is not appended to it. E10 treats an empty tag_name as unset, so 5 becomes "5" and
  // deprecated_tag is set to 0 instead of being cleared; with the name "x" present, the 5 stays
  // even at kResolve and nothing is reported.
  RunCases({
      {"E1 launch offset converted", kUpdate,
       Effect("launch_missile { deprecated_launch_location_offset { direction: CASTER_TO_TARGET right: 1 } }"),
       Effect("launch_missile { launch_offset { forward: 0 right: 1 up: 0 } }"), kUpdated,
       {{Warning, "[DataIssue] Effect E is using deprecated field launch_location_offset. It's replaced by launch_offset."}}},
      {"E2 impact offset conflict resolved", kResolve,
       Effect("launch_missile { deprecated_impact_location_offset { up: 2 } impact_offset { up: 3 } }"),
       Effect("launch_missile { impact_offset { up: 3 } }"), kConflict,
       {{Error, "[DataIssue] Effect E is using both deprecated impact_location_offset and the new impact_offset field."}}},
      {"E3 old search filter converted", kUpdate,
       Effect("area_search { deprecated_search_filter { ally: true enemy: true ground: true } }"),
       Effect("area_search { filter { neutral: EXCLUDED unit: REQUIRED air: EXCLUDED invulerable: EXCLUDED alive: REQUIRED } }"),
       kUpdated, {{Warning, "[DataIssue] Effect E is using deprecated field search_filter. It's replaced by filter."}}},
      {"E3 conflict", kUpdate, Effect("area_search { deprecated_search_filter {} filter {} }"),
       Effect("area_search { deprecated_search_filter {} filter {} }"), kConflict,
       {{Error, "[DataIssue] Effect E is using both deprecated search_filter and the new filter field."}}},
      {"E4 range becomes a circle", kUpdate, Effect("area_search { deprecated_range: 4 }"),
       Effect("area_search { area_search_type { circle { radius: 4 } } }"), kUpdated, {{Warning, range}}},
      {"E4 conflict has the same text", kUpdate, Effect("area_search { deprecated_range: 4 area_search_type {} }"),
       Effect("area_search { deprecated_range: 4 area_search_type {} }"), kConflict, {{Error, range}}},
      {"E5 numbers become names at every level", kNo,
       Effect("area_search { deprecated_required_tags: 3 deprecated_required_tags: 12 }"),
       Effect(R"(area_search { required_tag_names: "3" required_tag_names: "12" })"), kUpdated, {{Warning, required}}},
      {"E5 numbers dropped beside names", kNo,
       Effect(R"(area_search { deprecated_required_tags: 3 required_tag_names: "Fire" })"),
       Effect(R"(area_search { required_tag_names: "Fire" })"), kUpdated, {{Warning, required}}},
      {"E6 excluded numbers", kNo, Effect("area_search { deprecated_excluded_tags: -7 }"),
       Effect(R"(area_search { excluded_tag_names: "-7" })"), kUpdated,
       {{Warning, "[DataIssue] Effect E is using deprecated field excluded tags list. It's replaced by string list"}}},
      {"E7 E8 E9 persistent", kUpdate,
       Effect(R"(persistent { deprecated_periodic_interval: 0.5 deprecated_periodic_effect: "tick" deprecated_duration: 3 })"),
       Effect(R"(persistent { periodic_durations: 0.5 periodic_effects: "tick" })"), kUpdated,
       {{Warning, "[DataIssue] Effect E is using deprecated field periodic_interval. It's replaced by periodic_durations."},
        {Warning, "[DataIssue] Effect E is using deprecated field periodic_effect. It's replaced by periodic_effects."},
        {Warning, "[DataIssue] Effect E is using deprecated field duration. It's no longer used."}}},
      {"E7 E8 conflicts with non-empty lists", kResolve,
       Effect(R"(persistent { deprecated_periodic_interval: 0.5 periodic_durations: 1 deprecated_periodic_effect: "a" periodic_effects: "b" })"),
       Effect(R"(persistent { periodic_durations: 1 periodic_effects: "b" })"), kConflict,
       {{Error, "[DataIssue] Effect E is using both deprecated field periodic_interval and its replacement periodic_durations."},
        {Error, "[DataIssue] Effect E is using both deprecated field periodic_effect and its replacement periodic_effects."}}},
      {"E10 tag number becomes a name at every level", kNo, Effect(R"(apply_tag { deprecated_tag: 5 tag_name: "" })"),
       Effect(R"(apply_tag { deprecated_tag: 0 tag_name: "5" })"), kUpdated,
       {{Warning, "[DataIssue] Effect E is using deprecated field tag. It is updated a string."}}},
      {"E10 an existing name wins silently", kResolve, Effect(R"(apply_tag { deprecated_tag: 5 tag_name: "x" })"),
       Effect(R"(apply_tag { deprecated_tag: 5 tag_name: "x" })"), kNone, {}},
      {"E11 E12 copied at every level", kNo,
       Effect(R"(enumerate_unit_list { deprecated_impact_effet: "hit" deprecated_update_source_to_preious_target: true })"),
       Effect(R"(enumerate_unit_list { impact_effect: "hit" update_source_to_previous_target: true })"), kUpdated,
       {{Warning, "[DataIssue] Effect E is using deprecated field ImpactEffet. It is updated to ImpactEffect."},
        {Warning, "[DataIssue] Effect E is using deprecated field DeprecatedUpdateSourceToPreiousTarget. It is updated to "
                  "UpdateSourceToPreviousTarget."}}},
      {"E11 E12 dropped silently beside their replacements", kNo,
       Effect(R"(enumerate_unit_list { deprecated_impact_effet: "old" impact_effect: "new"
                  deprecated_update_source_to_preious_target: true update_source_to_previous_target: true })"),
       Effect(R"(enumerate_unit_list { impact_effect: "new" update_source_to_previous_target: true })"), kNone, {}},
      {"other kinds are left alone", kResolve, Effect("damage {}"), Effect("damage {}"), kNone, {}},
  });
}

// Covers rules that must reach nested places: events and host sites inside unit and model actors,
// and filters inside two validator kinds. The last row fixes the boundary, since the same event_id
// under actor_event_macros stays as it is even at kResolve.
TEST(DataNormalizer, ValidatorAndActorRules) {
  // V1 goes with a filter whose ally, enemy, neutral and invulnerable flags are all true. None of
  // them needs an exclusion then, which leaves just the two REQUIRED entries for unit and alive.
  const std::string filter = "[DataIssue] Validator V is using deprecated field filter. It's replaced by search_filter.";
  // The number is turned into its decimal text with the sign kept, so -3 becomes "-3".
  const std::string onEvent =
      "[DataIssue] Actor C is using deprecated field event_id (int) in OnCustomEvent. It's replaced by identifier (string).";
  // Starts with [DataError], unlike the validator conflict in V2, although both go to the conflict
  // channel.
  const std::string sendBoth =
      "[DataError] Actor C is using both the deprecated field event_id (int) in SendCustomEvent and its replacement "
      "field identifier (string).";
  // One text serves model actors and action actors, because the rule for the host site operation
  // applies to both.
  const std::string hostOp = "[DataIssue] Actor C is using deprecated field host_site_operation. It's replaced by host_site_operations.";
  // Two rules here have no conflict case. In H1 the old x of 1 overwrites right, which was 2, and
  // z fills forward, so the old value wins, contrary to the W1 rule. In AC2 the old single
  // operation is appended behind "existing", so both survive and their order matters. In both rows
  // the result is kUpdated even at a level where other rules would report a clash.
  RunCases({
      {"V1 unit within range", kUpdate, Validator("unit_within_range { deprecated_filter { ally: true enemy: true neutral: true invulerable: true } }"),
       Validator("unit_within_range { search_filter { unit: REQUIRED alive: REQUIRED } }"), kUpdated, {{Warning, filter}}},
      {"V2 nearby unit health conflict", kResolve, Validator("nearby_unit_health { deprecated_filter {} search_filter {} }"),
       Validator("nearby_unit_health { search_filter {} }"), kConflict,
       {{Error, "[DataIssue] Validator V is using both deprecated filter and the new search_filter field."}}},
      {"C1 event id becomes its text", kUpdate,
       Actor("unit_actor { events { actor_term { on_custom_event { deprecated_event_id: -3 } } } }"),
       Actor(R"(unit_actor { events { actor_term { on_custom_event { identifier: "-3" } } } })"), kUpdated,
       {{Warning, onEvent}}},
      {"C2 send conflict on the error prefix", kUpdate,
       Actor(R"(model_actor { events { actions { send_custom_event { deprecated_event_id: 4 identifier: "x" } } } })"),
       Actor(R"(model_actor { events { actions { send_custom_event { deprecated_event_id: 4 identifier: "x" } } } })"),
       kConflict, {{Error, sendBoth}}},
      {"H1 overwrites without a conflict", kUpdate,
       Actor(R"(unit_actor { host_sites { key: "head" value { offset { deprecated_x: 1 right: 2 deprecated_z: 3 } } } })"),
       Actor(R"(unit_actor { host_sites { key: "head" value { offset { right: 1 forward: 3 } } } })"), kUpdated,
       {{Warning, "[DataIssue] Actor C is using deprecated field host_sites.offset.x. It's replaced by host_sites.offset.right."},
        {Warning, "[DataIssue] Actor C is using deprecated field host_sites.offset.z. It's replaced by host_sites.offset.forward."}}},
      {"H2 on a model actor, reported only", kNo,
       Actor(R"(model_actor { host_sites { key: "s" value { offset { deprecated_y: 1 } } } })"),
       Actor(R"(model_actor { host_sites { key: "s" value { offset { deprecated_y: 1 } } } })"), kUpdated,
       {{Warning, "[DataIssue] Actor C is using deprecated field host_sites.offset.y. It's replaced by host_sites.offset.up."}}},
      {"AC1 unit dropped", kUpdate, Actor(R"(unit_actor { deprecated_unit: "u" })"), Actor("unit_actor {}"), kUpdated,
       {{Warning, "[DataIssue] Actor C is using deprecated field unit. It's no longer used."}}},
      {"AC2 appended after existing entries", kUpdate,
       Actor(R"(model_actor { deprecated_host_site_operation: "old" host_site_operations: "existing" })"),
       Actor(R"(model_actor { host_site_operations: "existing" host_site_operations: "old" })"), kUpdated, {{Warning, hostOp}}},
      {"AC3 AC4 AC5 action actor", kUpdate,
       Actor(R"(action_actor { deprecated_host_site_operation: "h" deprecated_launch_site_operation: "l"
                               deprecated_target_site_operation: "t" })"),
       Actor(R"(action_actor { host_site_operations: "h" launch_site_operations: "l" target_site_operations: "t" })"),
       kUpdated,
       {{Warning, hostOp},
        {Warning, "[DataIssue] Actor C is using deprecated field launch_site_operation. It's replaced by launch_site_operations."},
        {Warning, "[DataIssue] Actor C is using deprecated field target_site_operation. It's replaced by target_site_operations."}}},
      {"event macros and the old term are not looked at", kResolve,
       "actor_event_macros { key: \"M\" value { events { deprecated_term: \"t\" actor_term { on_custom_event { deprecated_event_id: 1 } } } } }",
       "actor_event_macros { key: \"M\" value { events { deprecated_term: \"t\" actor_term { on_custom_event { deprecated_event_id: 1 } } } } }",
       kNone, {}},
  });
}

TEST(DataNormalizer, ChannelsOrderAndRepeatedRuns) {
  // Kinds in the order units, weapons, behaviours, effects, validators, abilities, actors.
  const std::string data = Actor(R"(unit_actor { deprecated_unit: "u" })") + Ability("deprecated_show: true") +
                           Weapon("stats { deprecated_damage_point: 1 }") + Unit(R"(references { deprecated_passive_list: "p" })");
  {
    // The input lists actor, ability, weapon and unit, so the order expected below can come only
    // from the normalizer's own sequence of kinds and not from the order of the text.
    Platform::CapturingLogSink log;
    auto file = FromText<pb::DataFile>(data);
    // Updates go to the info channel and conflicts to none. A finding wrongly taken for a conflict
    // would therefore be missing from the four entries.
    EXPECT_EQ(DataNormalizer::Normalize(file, kNo, LogLevel::InfoLog, LogLevel::NoLog), kUpdated);
    const auto entries = log.Entries();
    // ASSERT stops the test here on a wrong count; the lines below index up to entries[3] and
    // would otherwise read past the end.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].level, Platform::LogLevel::Info);
    EXPECT_TRUE(entries[0].message.starts_with("[DataIssue] Unit U "));
    EXPECT_TRUE(entries[1].message.starts_with("[DataIssue] Weapon W "));
    EXPECT_TRUE(entries[2].message.starts_with("[DataIssue] Ability A "));
    EXPECT_TRUE(entries[3].message.starts_with("[DataIssue] Actor C "));
  }
  {
    // NoLog writes nothing; a second run of one normalizer reports both runs' findings.
    Platform::CapturingLogSink log;
    // Sets both weapon fields, which kUpdate reports but does not resolve, so the clash is still
    // there for the second run.
    auto file = FromText<pb::DataFile>(Weapon("stats { deprecated_damage_point: 1 pre_swing: 2 }"));
    DataNormalizer normalizer(file, kUpdate, LogLevel::NoLog, LogLevel::NoLog);
    // Both channels are off, yet the conflict must still come back: the result does not depend on
    // anything being logged.
    EXPECT_EQ(normalizer.Normalize(), kConflict);
    EXPECT_EQ(normalizer.Normalize(), kConflict);
    EXPECT_TRUE(log.Entries().empty());
  }
  {
    // Normalizing again changes nothing and finds nothing.
    Platform::CapturingLogSink log;
    // Adds rules of several kinds to the four findings above, among them E5, which converts at
    // every level. The outcome for the old lanes in the spawn wave is not compared with a text
    // here; it takes part just in the check that a second pass leaves the file alone.
    auto file = FromText<pb::DataFile>(
        data + Effect("area_search { deprecated_range: 2 deprecated_required_tags: 1 }") +
        Behavior(R"(behavior_tag_list: "x" alignment: MIXED)") +
        R"(spawn_waves { key: "Boss" value { deprecated_lanes { key: "N" value { deprecated_spawn_groups { key: "a" value {} } } } } })");
    EXPECT_EQ(DataNormalizer::Normalize(file, kResolve, LogLevel::WarningLog, LogLevel::ErrorLog), kUpdated);
    // Taken after the first pass, so the later comparison is against the normalized file and not
    // against the input.
    const auto once = file;
    // The first pass has logged its updates; without clearing them, the final check for an empty
    // log would fail.
    log.Clear();
    EXPECT_EQ(DataNormalizer::Normalize(file, kResolve, LogLevel::WarningLog, LogLevel::ErrorLog), kNone);
    EXPECT_TRUE(SameMessage(file, once));
    EXPECT_TRUE(log.Entries().empty());
  }
  {
    // A definition name that is not UTF-8 goes into the message as it stands.
    Platform::CapturingLogSink log;
    pb::DataFile file;
    auto* entry = file.add_units();
    // The bytes 0xff and 0xfe never occur in valid UTF-8. The entry is built through setters, so
    // the raw bytes do not have to pass through the text parser.
    entry->set_key("bad\xff\xfe");
    // Gives rule U1 something to report, since the name shows up in the log only through a
    // finding.
    entry->mutable_value()->mutable_references()->add_deprecated_passive_list("p");
    EXPECT_EQ(DataNormalizer::Normalize(file, kResolve, LogLevel::WarningLog, LogLevel::ErrorLog), kUpdated);
    ASSERT_EQ(log.Entries().size(), 1u);
    // The space after \xfe also ends the hex escape; a hex digit directly behind it would be read
    // as part of the same character.
    EXPECT_TRUE(log.Entries()[0].message.starts_with("[DataIssue] Unit bad\xff\xfe is using"));
  }
}

// Calls the converters directly, without a file, level or log, to pin down the values that the
// effect and validator rules write.
TEST(DataNormalizer, ValueConversions) {
  // An empty old filter is not an empty new one: the unset flags for ally, player, enemy, neutral
  // and invulnerable turn into exclusions, and unit and alive become required. Neither ground nor
  // air is mentioned as long as both are unset.
  EXPECT_TRUE(SameAsText(DataNormalizer::FixSearchFilter({}),
                         "ally: EXCLUDED player: EXCLUDED enemy: EXCLUDED neutral: EXCLUDED invulerable: EXCLUDED "
                         "unit: REQUIRED alive: REQUIRED"));
  // Setting ground without air is what brings in air: EXCLUDED. Ally and enemy are true and so
  // lose their exclusions, while neutral and invulnerable, left unset, keep theirs.
  EXPECT_TRUE(SameAsText(DataNormalizer::FixSearchFilter(FromText<pb::OldSearchFilter>("ally: true enemy: true ground: true")),
                         "neutral: EXCLUDED invulerable: EXCLUDED unit: REQUIRED alive: REQUIRED air: EXCLUDED"));
  // The direction has no counterpart in the result. Forward keeps its 2, and the two unset axes
  // are written out as 0.
  EXPECT_TRUE(SameAsText(DataNormalizer::FixOffset(FromText<pb::EffectLaunchMissile::ImpactLocationOffset>(
                             "direction: CASTER_TO_TARGET forward: 2")),
                         "forward: 2 right: 0 up: 0"));
}

}  // namespace
}  // namespace VORN::Engine::Data
