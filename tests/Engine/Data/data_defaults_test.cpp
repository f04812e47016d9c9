// Built-in defaults laid under the merged definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/Data/Loading/DataDefaults.h"
#include "Engine/Data/Loading/DataParentResolver.h"
#include "proto/support/Binary.h"
#include "proto/support/Message.h"
#include "tests/Engine/Data/DataTransformTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Test::FromText;
using Test::MapKeys;
using Test::SameAsText;
using Test::SameMessage;

// Checks the built-in defaults themselves and then what ApplyDefaults does when it lays them under
// a DataFile parsed from text. Small files go in as text, are changed in place, and are compared
// with expected text, with another message or byte for byte. The later tests hold the result
// against the DataParentResolver merges and against a second run with the other value of the flag.
// Nothing but the constant text fragments is shared, so the tests can run in any order.
constexpr const char* kDefaultFilter =
    "target_filter { primary_sort_keys { key: DISTANCE_TO_SEARCH_CENTER order: LOWEST_FIRST } player: EXCLUDED "
    "ally: EXCLUDED missile: EXCLUDED stealth: EXCLUDED invulerable: EXCLUDED alive: REQUIRED } ";
// Only the inside of a components block, so a user has to wrap it in "components { " and " }". The
// table of authored values spells these numbers out again, so a changed default has to be changed
// there too.
constexpr const char* kUnitComponents =
    "turning { turning_speed: 720 } unit_stats { ground: true selectable: true target_priority: 10 radius: 0.2 } "
    "mana { start_mana: -1 } shield { start_shield: -1 }";

// Parses the text, lets ApplyDefaults change the parsed file in place and returns that file. The
// optional second argument is left out, so this runs the call in its shortest form.
pb::DataFile Defaulted(std::string_view text) {
  auto data = FromText<pb::DataFile>(text);
  DataDefaults::ApplyDefaults(data);
  return data;
}

// Pins the exact content of each default. The expected text is the whole message, so a field added
// to a default fails here just as a changed value does.
TEST(DataDefaults, DefaultObjects) {
  EXPECT_TRUE(SameAsText(DataDefaults::DefaultUnit(), std::string("components { ") + kUnitComponents + " }"));
  EXPECT_TRUE(SameAsText(DataDefaults::DefaultWeapon(),
                         std::string("critical_chance: 0 ") + kDefaultFilter +
                             "stats { pre_swing: 0.5 back_swing: 0.5 minimal_range: 0 period: 1 range: 3 scan_range: 3 } "
                             "distance_extend_mode: INCLUDE_SOURCE_UNIT_RADIUS distance_check_mode: CHECK_CLOSEST_EDGE"));
  EXPECT_TRUE(SameAsText(DataDefaults::DefaultBehavior(), "periodic_effect_count: -1"));
  EXPECT_TRUE(SameAsText(DataDefaults::DefaultAbility(), "stats { max_charge: 1 } distance_extend_mode: "
                                                         "INCLUDE_SOURCE_UNIT_RADIUS distance_check_mode: CHECK_CLOSEST_EDGE"));
  EXPECT_TRUE(SameAsText(DataDefaults::DefaultSpawnWave(), "call_wave_countdown: 30"));
  const auto camera = DataDefaults::DefaultCameraSettings();
  EXPECT_TRUE(SameAsText(camera, "focal_point_x: 16 focal_point_y: 16 allow_zoom: true allow_pan_x: true allow_pan_y: true "
                                 "pan_area_center_x: 16 pan_area_center_y: 17 skip_intro_sequence: true "
                                 "pan_area_length_x: 23.272319793701171875"));
  // Exact equality works because the literal is 6100699 / 2^18: the numerator fits the 24-bit
  // significand of a float, so the value survives both float and double storage unrounded. A
  // shortened literal such as 23.2723 would no longer match.
  EXPECT_EQ(camera.pan_area_length_x(), 23.272319793701171875);

  const auto all = DataDefaults::GetAllDefaults();
  // An ASSERT rather than an EXPECT, because the loop below indexes types[] by this size; a
  // seventh default would otherwise read past the array. The order of the list is part of what is
  // checked.
  ASSERT_EQ(all.size(), 6u);
  const char* types[] = {"Unit", "Weapon", "CameraSettings", "Behavior", "Ability", "SpawnWave"};
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->GetDescriptor()->name(), types[i]);
}

// Defaults are merged field by field, also inside nested messages. In the weapon example the
// written range 5 replaces the default 3, while scan_range 3 and the other stats beside it are
// still filled in, and enemy, which has no default, stays as written.
TEST(DataDefaults, AuthoredValuesWinAndTheRestIsFilled) {
  struct Case {
    const char* what;
    const char* data;
    const char* expected;  // the whole DataFile after the defaults, camera settings aside
  };
  const std::string unitDefaults = std::string("components { ") + kUnitComponents + " }";
  // Two kinds of row are easy to misread. A written zero counts as set, so periodic_effect_count:
  // 0 is not turned into -1 and call_wave_countdown: 0 is not turned into 30. In the row with only
  // a radius, the parent "gone" is missing from the expected text because laying a unit over its
  // default drops the parent field, while its references are kept.
  const Case cases[] = {
      {"weapon example",
       R"(weapons { key: "W" value { stats { range: 5 } target_filter { enemy: EXCLUDED } } })",
       "weapons { key: \"W\" value { critical_chance: 0 target_filter { primary_sort_keys { key: DISTANCE_TO_SEARCH_CENTER "
       "order: LOWEST_FIRST } player: EXCLUDED ally: EXCLUDED enemy: EXCLUDED missile: EXCLUDED stealth: EXCLUDED "
       "invulerable: EXCLUDED alive: REQUIRED } stats { pre_swing: 0.5 back_swing: 0.5 minimal_range: 0 period: 1 "
       "range: 5 scan_range: 3 } distance_extend_mode: INCLUDE_SOURCE_UNIT_RADIUS distance_check_mode: "
       "CHECK_CLOSEST_EDGE } }"},
      {"an explicit ALLOWED wins",
       R"(weapons { key: "W" value { target_filter { ally: ALLOWED } } })",
       "weapons { key: \"W\" value { critical_chance: 0 target_filter { primary_sort_keys { key: DISTANCE_TO_SEARCH_CENTER "
       "order: LOWEST_FIRST } player: EXCLUDED ally: ALLOWED missile: EXCLUDED stealth: EXCLUDED "
       "invulerable: EXCLUDED alive: REQUIRED } stats { pre_swing: 0.5 back_swing: 0.5 minimal_range: 0 period: 1 "
       "range: 3 scan_range: 3 } distance_extend_mode: INCLUDE_SOURCE_UNIT_RADIUS distance_check_mode: "
       "CHECK_CLOSEST_EDGE } }"},
      {"unit with health only gains the four components",
       R"(units { key: "U" value { components { health { max_health: 5 } } } })",
       "units { key: \"U\" value { components { health { max_health: 5 } turning { turning_speed: 720 } unit_stats { "
       "ground: true selectable: true target_priority: 10 radius: 0.2 } mana { start_mana: -1 } shield { "
       "start_shield: -1 } } } }"},
      {"unit radius only",
       R"(units { key: "U" value { parent: "gone" components { unit_stats { radius: 0.5 } } references { weapon_list: "w" } } })",
       "units { key: \"U\" value { components { turning { turning_speed: 720 } unit_stats { ground: true selectable: true "
       "target_priority: 10 radius: 0.5 } mana { start_mana: -1 } shield { start_shield: -1 } } references { "
       "weapon_list: \"w\" } } }"},
      {"behaviours: absent gets -1, zero stays",
       R"(behaviors { key: "B" value {} } behaviors { key: "Z" value { periodic_effect_count: 0 } })",
       R"(behaviors { key: "B" value { periodic_effect_count: -1 } } behaviors { key: "Z" value { periodic_effect_count: 0 } })"},
      {"spawn waves: absent gets 30, zero stays, lanes untouched",
       R"(spawn_waves { key: "A" value { spawn_lanes { name: "L01" } } } spawn_waves { key: "B" value { call_wave_countdown: 0 } })",
       R"(spawn_waves { key: "A" value { call_wave_countdown: 30 spawn_lanes { name: "L01" } } }
          spawn_waves { key: "B" value { call_wave_countdown: 0 } })"},
      {"ability cooldown only",
       R"(abilities { key: "A" value { stats { cooldown: 2 } } })",
       R"(abilities { key: "A" value { stats { cooldown: 2 max_charge: 1 } distance_extend_mode: INCLUDE_SOURCE_UNIT_RADIUS
          distance_check_mode: CHECK_CLOSEST_EDGE } })"},
      {"other kinds get nothing",
       R"(effects { key: "E" value {} } actors { key: "A" value {} } validators { key: "V" value {} })",
       R"(effects { key: "E" value {} } actors { key: "A" value {} } validators { key: "V" value {} })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto data = Defaulted(c.data);
    // ApplyDefaults fills in camera settings even for a file that names none, so without this line
    // every expected text would have to repeat them.
    data.clear_camera_settings();
    EXPECT_TRUE(SameAsText(data, c.expected));
  }
}

// Camera settings belong to the file and not to a keyed entry, so they are the one default that
// appears in an empty file. The definition kinds gain nothing there: defaults complete existing
// entries and never create one.
TEST(DataDefaults, CameraSettings) {
  const auto none = Defaulted("");
  EXPECT_TRUE(SameMessage(none.camera_settings(), DataDefaults::DefaultCameraSettings()));
  // Sizes cannot be negative, so a sum of zero proves that each of the five is zero.
  EXPECT_EQ(none.units_size() + none.weapons_size() + none.behaviors_size() + none.abilities_size() + none.spawn_waves_size(), 0);

  const auto some = Defaulted("camera_settings { focal_point_x: 40 allow_zoom: false }");
  // Built from the default plus the two written values, so this keeps holding when some other
  // camera default changes. The false for allow_zoom matters: the default is true, and a merge
  // that took false for "not set" would bring the true back.
  auto expected = DataDefaults::DefaultCameraSettings();
  expected.set_focal_point_x(40);
  expected.set_allow_zoom(false);
  EXPECT_TRUE(SameMessage(some.camera_settings(), expected));
}

// The second pass finds the filled values already present and has to treat them like authored
// ones; a default that accumulated on each pass would break the equality. The keys are
// deliberately out of alphabetical order, Z before A and Wave02 before Wave01, so a sorted result
// would fail.
TEST(DataDefaults, ApplyingTwiceChangesNothingAndKeysKeepTheirOrder) {
  auto data = FromText<pb::DataFile>(R"(
      units { key: "Z" value { level: 2 } } units { key: "A" value { components { unit_stats { radius: 1 } } } }
      weapons { key: "W" value { target_filter { primary_sort_keys { order: HIGHEST_FIRST } enemy: REQUIRED } } }
      behaviors { key: "B" value {} } abilities { key: "X" value {} }
      spawn_waves { key: "Wave02" value {} } spawn_waves { key: "Wave01" value {} })");
  DataDefaults::ApplyDefaults(data);
  // The copy has to be taken between the two calls, since ApplyDefaults overwrites its argument.
  const auto once = data;
  DataDefaults::ApplyDefaults(data);
  EXPECT_TRUE(SameMessage(data, once));
  EXPECT_EQ(MapKeys(data.units()), (std::vector<std::string>{"Z", "A"}));
  EXPECT_EQ(MapKeys(data.spawn_waves()), (std::vector<std::string>{"Wave02", "Wave01"}));
}

// Definitions without unknown fields or map entries take a faster merge; every definition must
// come out exactly as the tree merge makes it, down to the bytes.
TEST(DataDefaults, EveryDefinitionComesOutAsTheTreeMergeMakesIt) {
  using Normalizer::DataParentResolver;
  // The entries cover values that are absent, partly written, and equal to or different from the
  // default. The radius of -0 equals 0 as a number but has other bits, so only a byte comparison
  // can tell whether it survived. Two positions are used below: unit 0 must have a parent, and
  // unit 1 receives the unknown fields.
  auto data = FromText<pb::DataFile>(R"(
      units { key: "Plain" value { parent: "P" components { health { max_health: 5 } } references { weapon_list: "w" } } }
      units { key: "Unknown" value { components { health { max_health: 6 } } } }
      units { key: "Negative" value { components { unit_stats { radius: -0 } } } }
      units { key: "Bare" value { references { weapon_list: "w" } } }
      units { key: "Own" value { components { turning { turning_speed: 0 } mana { start_mana: 5 } } } }
      weapons { key: "W" value { target_filter { primary_sort_keys { order: HIGHEST_FIRST } } } }
      weapons { key: "Set" value { critical_chance: 0 distance_extend_mode: INCLUDE_SOURCE_UNIT_RADIUS
                                   stats { range: 0 scan_range: 9 } effect: "e" } }
      weapons { key: "Empty" value {} }
      behaviors { key: "B" value { periodic_effect_count: 3 } }
      behaviors { key: "Zero" value { periodic_effect_count: 0 } }
      behaviors { key: "None" value {} }
      abilities { key: "A" value { stats { cooldown: 1 } } }
      abilities { key: "Own" value { stats { max_charge: 0 } distance_check_mode: CHECK_CLOSEST_EDGE } }
      abilities { key: "None" value { effect: "e" } }
      spawn_waves { key: "Lanes" value { deprecated_lanes { key: "L" value { name: "first" } } } }
      spawn_waves { key: "Plain" value { spawn_lanes { name: "L01" } } })");
  // Unknown fields out of canonical order (a number's fields apart), below the top level.
  auto* components = data.mutable_units(1)->mutable_value()->mutable_components();
  // Unknown fields have no generated setters, so they are reached through reflection. They sit on
  // the components, not on the unit, so a search of the top level alone would miss them.
  auto* unknown = components->GetReflection()->MutableUnknownFields(components);
  // The order is 9001=1, 9002=2, 9001=3. Grouped by number it would be 9001=1, 9001=3, 9002=2,
  // which gives different bytes, so both merges must treat the order alike.
  unknown->AddVarint(9001, 1);
  unknown->AddVarint(9002, 2);
  unknown->AddVarint(9001, 3);
  // ApplyDefaults overwrites data, and the tree merge below needs the definitions as they were
  // written.
  const pb::DataFile source = data;
  DataDefaults::ApplyDefaults(data);

  // Each kind's definitions, in order, byte for byte as the tree merge over the default.
  auto sameAsTreeMerge = [](const auto& laid, const auto& written, const auto& defaultValue, auto merge) {
    // Guards the access by index below. A failed ASSERT leaves only this lambda, so the remaining
    // kinds are still compared.
    ASSERT_EQ(laid.size(), written.size());
    for (int i = 0; i < written.size(); ++i) {
      SCOPED_TRACE(written.Get(i).key());
      EXPECT_EQ(Proto::ToBinary(laid.Get(i).value()), Proto::ToBinary(merge(defaultValue, written.Get(i).value())));
    }
  };
  // The merge functions take the underlying value first and the one laid over it second. Swapping
  // the two would let defaults win over authored values.
  sameAsTreeMerge(data.units(), source.units(), DataDefaults::DefaultUnit(), &DataParentResolver::MergeUnit);
  sameAsTreeMerge(data.weapons(), source.weapons(), DataDefaults::DefaultWeapon(), &DataParentResolver::MergeWeapon);
  sameAsTreeMerge(data.behaviors(), source.behaviors(), DataDefaults::DefaultBehavior(), &DataParentResolver::MergeBehavior);
  sameAsTreeMerge(data.abilities(), source.abilities(), DataDefaults::DefaultAbility(), &DataParentResolver::MergeAbility);
  // Waves are compared as messages here, not as bytes like the four kinds above.
  for (int i = 0; i < source.spawn_waves_size(); ++i) {
    SCOPED_TRACE(source.spawn_waves(i).key());
    EXPECT_TRUE(Proto::Equals(data.spawn_waves(i).value(),
                              DataParentResolver::MergeSpawnWave(DataDefaults::DefaultSpawnWave(), source.spawn_waves(i).value())));
  }
  // The comparison above would also pass if both merges kept the parent "P", so its removal is
  // checked separately.
  EXPECT_FALSE(data.units(0).value().has_parent());
}

// Data known to hold no unknown field is searched for map entries alone: the definitions must
// come out byte for byte as without that knowledge, map entries below a definition included.
TEST(DataDefaults, KnowingThereIsNoUnknownFieldChangesNothing) {
  // Everything comes from parsed text without unknown fields, which is what passing true claims
  // about the data. The wave "Lanes" carries a map entry below the definition, the case that still
  // has to be found when the flag is set.
  const auto source = FromText<pb::DataFile>(R"(
      units { key: "U" value { parent: "P" components { health { max_health: 5 } unit_stats { radius: 1 } } } }
      units { key: "Bare" value { references { weapon_list: "w" } } }
      weapons { key: "W" value { target_filter { primary_sort_keys { order: HIGHEST_FIRST } } stats { range: 0 } } }
      behaviors { key: "B" value { periodic_effect_count: 3 } }
      abilities { key: "A" value { stats { cooldown: 1 } } }
      spawn_waves { key: "Lanes" value { deprecated_lanes { key: "L" value { name: "first" } } } }
      spawn_waves { key: "Plain" value { spawn_lanes { name: "L01" } } })");
  // Each run gets its own copy because the call works in place. The bytes of the whole file are
  // compared at the end, so keys, entry order and camera settings count as well as the
  // definitions.
  pb::DataFile searched = source;
  DataDefaults::ApplyDefaults(searched, false);
  pb::DataFile known = source;
  DataDefaults::ApplyDefaults(known, true);
  EXPECT_EQ(Proto::ToBinary(known), Proto::ToBinary(searched));
}

}  // namespace
}  // namespace VORN::Engine::Data
