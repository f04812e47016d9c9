// JSON form, merge and equality of vorn/engine/effect.proto through the support layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proto/support/Binary.h"
#include "proto/support/FieldPath.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/EffectExamples.h"
#include "tests/proto/SchemaJsonTesting.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Test {
namespace {

namespace pb = vorn::engine::proto;
using Proto::Equals;
using Proto::JsonError;
using Proto::ToJson;

TEST(EffectJson, FullExamplesRoundTrip) {
  for (const auto& [name, text] : EffectExamples()) {
    // Names the example in a failure message, since the round trip helper is given only the
    // message.
    SCOPED_TRACE(name);
    ExpectJsonRoundTrip(FromText<pb::Effect>(text));
  }
  // The loop parses its examples as Effect, so this separate message type needs its own call.
  ExpectJsonRoundTrip(FromText<pb::PassiveModifications>(kPassiveModificationsExample));
}

// Each deprecated field keeps the key of the field it replaced; the schema name is accepted
// too, while the lowerCamelCase form of the schema name is no key at all.
TEST(EffectJson, ExplicitKeysAndSchemaNames) {
  struct Case {
    const char* json;      // read as an Effect
    const char* expected;  // text format of the result
  };
  // A key that matches neither the JSON key nor the schema name is skipped without an error. So
  // impactEffect inside launchMissile leaves the missile empty, because that field's keys are
  // effect and impact_effect. In enumerateUnitList the same impactEffect is a field of its own
  // beside the older impactEffet, and both are kept. In the last case null leaves parent unset,
  // while the empty comment and the false template become present.
  const Case cases[] = {
      {R"({"launchMissile":{"effect":"hit"}})", R"(launch_missile { impact_effect: "hit" })"},
      {R"({"launchMissile":{"impact_effect":"hit"}})", R"(launch_missile { impact_effect: "hit" })"},
      {R"({"launchMissile":{"impactEffect":"hit"}})", "launch_missile { }"},
      {R"({"launchMissile":{"launchLocationOffset":{"right":1}}})",
       "launch_missile { deprecated_launch_location_offset { right: 1 } }"},
      {R"({"launchMissile":{"deprecated_impact_location_offset":{"direction":"CASTER_TO_TARGET"}}})",
       "launch_missile { deprecated_impact_location_offset { direction: CASTER_TO_TARGET } }"},
      {R"({"launchMissile":{"impactLocationOffset":{}}})", "launch_missile { deprecated_impact_location_offset { } }"},
      {R"({"areaSearch":{"targetType":"UNIT","range":4.5}})",
       "area_search { deprecated_target_type: UNIT deprecated_range: 4.5 }"},
      {R"({"areaSearch":{"deprecatedRange":4.5}})", "area_search { }"},
      {R"({"areaSearch":{"searchFilter":{"invulerable":true},"requiredTags":[3,7],"excluded_tags":[1]}})",
       "area_search { deprecated_search_filter { invulerable: true } deprecated_required_tags: [3, 7] }"},
      {R"({"areaSearch":{"deprecated_excluded_tags":[1],"filter":{"invulerable":"EXCLUDED"}}})",
       "area_search { filter { invulerable: EXCLUDED } deprecated_excluded_tags: 1 }"},
      {R"({"persistent":{"targetType":"LOCATION","duration":2,"periodicInterval":0.5,"periodicEffect":"tick"}})",
       R"(persistent { deprecated_target_type: LOCATION deprecated_duration: 2 deprecated_periodic_interval: 0.5
          deprecated_periodic_effect: "tick" })"},
      {R"({"spawn":{"ownerPlayId":3}})", "spawn { owner_id: 3 }"},
      {R"({"spawn":{"owner_id":3}})", "spawn { owner_id: 3 }"},
      {R"({"spawn":{"ownerId":3}})", "spawn { }"},
      {R"({"applyTag":{"tag":7,"tagName":"x"}})", R"(apply_tag { deprecated_tag: 7 tag_name: "x" })"},
      {R"({"enumerateUnitList":{"impactEffet":"a","updateSourceToPreiousTarget":true,"impactEffect":"b"}})",
       R"(enumerate_unit_list { deprecated_impact_effet: "a" deprecated_update_source_to_preious_target: true
          impact_effect: "b" })"},
      {R"({"enumerateUnitList":{"deprecated_impact_effet":"a","deprecated_update_source_to_preious_target":false}})",
       R"(enumerate_unit_list { deprecated_impact_effet: "a" deprecated_update_source_to_preious_target: false })"},
      {R"({"setBounty":{"amount":2.5}})", "set_bounty_ { amount: 2.5 }"},
      {R"({"set_bounty_":{"amount":2.5}})", "set_bounty_ { amount: 2.5 }"},
      {R"({"switch_effect":{"cases":[{"fallThrough":true},{"fall_through":false}]}})",
       "switch_effect { cases { fall_through: true } cases { fall_through: false } }"},
      {R"({"template":false,"parent":null,"comment":""})", R"(template: false comment: "")"},
  };
  for (const Case& c : cases) {
    const auto effect = FromJson<pb::Effect>(c.json);
    // Compares messages instead of text, so presence counts too: launch_missile { } is not equal
    // to an Effect without a kind.
    EXPECT_TRUE(Equals(effect, FromText<pb::Effect>(c.expected))) << c.json << " -> " << ToJson(effect);
  }
}

TEST(EffectJson, WriterUsesJsonKeysEnumNamesAndNumberOrder) {
  struct Case {
    const char* text;  // an Effect, text format
    const char* json;
  };
  // Keys come out in the order of field numbers, whatever the order in the text. In the sixth case
  // the text starts with comment, number 3000, yet the output starts with parent, number 1, and
  // then has the kind, prefix, template and comment. Present defaults such as owner_id: 0 and an
  // empty string are written, and so is a kind without fields.
  const Case cases[] = {
      {R"(launch_missile { deprecated_impact_location_offset { right: 1 } impact_effect: "hit" })",
       R"({"launchMissile":{"effect":"hit","impactLocationOffset":{"right":1}}})"},
      {"spawn { owner_id: 0 unit: \"u\" }", R"({"spawn":{"unit":"u","ownerPlayId":0}})"},
      {R"(enumerate_unit_list { deprecated_update_source_to_preious_target: false deprecated_impact_effet: "" })",
       R"({"enumerateUnitList":{"impactEffet":"","updateSourceToPreiousTarget":false}})"},
      {"set_bounty_ { }", R"({"setBounty":{}})"},
      {"kill { }", R"({"kill":{}})"},
      {R"(comment: "c" template: true prefix: "p" parent: "b" stop { which_unit: NONE })",
       R"({"parent":"b","stop":{"whichUnit":"NONE"},"prefix":"p","template":true,"comment":"c"})"},
      {"area_search { filter { alive: REQUIRED invulerable: EXCLUDED primary_sort_keys { key: DISTANCE_TO_SEARCH_CENTER } } "
       "deprecated_required_tags: 3 location: TARGET_UNIT }",
       R"({"areaSearch":{"filter":{"primarySortKeys":{"key":"DISTANCE_TO_SEARCH_CENTER"},"invulerable":"EXCLUDED",)"
       R"("alive":"REQUIRED"},"location":"TARGET_UNIT","requiredTags":[3]}})"},
      {"persistent { periodic_durations: 0.5 deprecated_target_type: NONE }",
       R"({"persistent":{"targetType":"NONE","periodicDurations":[0.5]}})"},
  };
  // The exact text is compared, because key order and spacing are part of what is tested here.
  for (const Case& c : cases) EXPECT_EQ(ToJson(FromText<pb::Effect>(c.text)), c.json) << c.text;

  // A number the enumeration does not declare survives, written as its number.
  pb::EffectAreaSearch search;
  // The cast puts in a number that has no enumerator. The enumeration is open, so the field stores
  // 12 as it is.
  search.set_location(static_cast<pb::EffectTarget::Type>(12));
  EXPECT_EQ(ToJson(search), R"({"location":12})");
  // The number must also be accepted on reading, or JSON written by this layer could not be read
  // back.
  EXPECT_EQ(static_cast<int>(FromJson<pb::EffectAreaSearch>(R"({"location":12})").location()), 12);
}

TEST(EffectJson, OneFieldOrOneChoiceMayBeNamedOnlyOnce) {
  // Three ways of naming something twice: one field under its JSON key and its schema name, two
  // members of one oneof, and the same key repeated. In the binary form the last one simply wins
  // or merges, but JSON is rejected as a Schema error. The kill and remove case has another key
  // between the two members, so comparing neighbours would not be enough.
  const char* rejected[] = {
      R"({"launchMissile":{"effect":"a","impact_effect":"b"}})",
      R"({"spawn":{"ownerPlayId":1,"owner_id":2}})",
      R"({"setBounty":{},"set_bounty_":{}})",
      R"({"damage":{},"heal":{}})",
      R"({"kill":{},"parent":"p","remove":{}})",
      R"({"areaSearch":{"areaSearchType":{"circle":{},"rectangle":{}}}})",
      R"({"areaSearch":{"range":1,"deprecated_range":2}})",
      R"({"enumerateUnitList":{"useSearchLocation":{},"use_target_location":{}}})",
      R"({"modifyUnit":{"modifyMana":{},"modifyShield":{}}})",
      R"({"issueAbility":{"abilityName":"a","abilityTag":"t"}})",
      R"({"setWaypoints":{"waypoints":{"waypointsName":"a","fromUnit":"NONE"}}})",
      R"({"comment":"a","comment":"b"})",
  };
  for (const char* json : rejected) EXPECT_EQ(JsonErrorOf<pb::Effect>(json), JsonError::Schema) << json;
  // An undeclared enumerator name is a Schema error, because the text itself is well formed. The
  // next line breaks off in the middle of a value and is a Syntax error.
  EXPECT_EQ(JsonErrorOf<pb::Effect>(R"({"stop":{"whichUnit":"HERE"}})"), JsonError::Schema);
  EXPECT_EQ(JsonErrorOf<pb::Effect>(R"({"stop":{"whichUnit":)"), JsonError::Syntax);
}

TEST(EffectMerge, InheritanceMergesTheChildOverACopyOfTheParent) {
  // The parent has something for each merge rule: header fields outside the oneof, a kind with
  // scalar fields, and a list with one element.
  const std::string parent = R"(template: true comment: "base" damage { damage_amount: 10 card_name: "tower"
      expressions { named_expression { name: "a" } } })";
  struct Case {
    const char* what;
    const char* child;
    std::string expected;
  };
  // In the second case the child's damage_amount: 0 and template: false are present values, so
  // they override 10 and true; treating a default as unset would lose them. card_name is not in
  // the child and is inherited, and the expressions become a, b. In the third case heal belongs to
  // the same oneof as damage, so the whole damage record goes while template and comment stay.
  const Case cases[] = {
      {"a header field alone keeps the kind", R"(comment: "child")",
       R"(template: true comment: "child" damage { damage_amount: 10 card_name: "tower"
          expressions { named_expression { name: "a" } } })"},
      {"the same kind merges and lists append", R"(template: false damage { damage_amount: 0 expressions { named_expression { name: "b" } } })",
       R"(template: false comment: "base" damage { damage_amount: 0 card_name: "tower"
          expressions { named_expression { name: "a" } } expressions { named_expression { name: "b" } } })"},
      {"another kind replaces the kind", "heal { heal_amount: 1 }",
       R"(template: true comment: "base" heal { heal_amount: 1 })"},
  };
  for (const Case& c : cases) {
    // Parsed anew for each case, because Merge writes into its first argument and a shared parent
    // would pass one child's changes to the next.
    auto merged = FromText<pb::Effect>(parent);
    Proto::Merge(merged, FromText<pb::Effect>(c.child));
    EXPECT_TRUE(Equals(merged, FromText<pb::Effect>(c.expected))) << c.what << ": " << ToJson(merged);
  }
  EXPECT_TRUE(Equals(FromText<pb::Effect>(parent), FromText<pb::Effect>(parent)));
}

TEST(EffectMerge, NestedRecordsAndChoices) {
  struct Case {
    const char* what;
    const char* into;
    const char* from;
    const char* expected;
  };
  // A oneof replaces only its own member; fields beside it survive. Choosing ability_tag drops
  // ability_name but keeps amount: 1, and a new route mode keeps dispersal_offset: 1. If both
  // sides choose the same member, its contents merge, so the routes become a, b. For the offsets,
  // forward stays 1, right goes from 2 to 5, and up is added as a present 0.
  const Case cases[] = {
      {"offsets merge field by field", "teleport { offset { forward: 1 right: 2 } to: CASTER_UNIT }",
       "teleport { offset { right: 5 up: 0 } }", "teleport { to: CASTER_UNIT offset { forward: 1 right: 5 up: 0 } }"},
      {"a nested choice of another member replaces",
       "modify_unit { which_unit: CASTER_UNIT modify_mana { amount: 1 } }", "modify_unit { modify_shield { amount: 2 } }",
       "modify_unit { which_unit: CASTER_UNIT modify_shield { amount: 2 } }"},
      {"ability selectors replace each other",
       R"(modify_unit { modify_ability_cooldown { ability_name: "a" amount: 1 } })",
       R"(modify_unit { modify_ability_cooldown { ability_tag: "t" } })",
       R"(modify_unit { modify_ability_cooldown { ability_tag: "t" amount: 1 } })"},
      {"the same route mode appends its routes",
       R"(set_waypoints { waypoints { nearest_waypoint { allowed_routes: "a" } } })",
       R"(set_waypoints { waypoints { nearest_waypoint { allowed_routes: "b" } } })",
       R"(set_waypoints { waypoints { nearest_waypoint { allowed_routes: "a" allowed_routes: "b" } } })"},
      {"another route mode replaces", R"(set_waypoints { waypoints { waypoints_name: "a" } dispersal_offset: 1 })",
       R"(set_waypoints { waypoints { nearest_waypoint { allowed_routes: "b" } } })",
       R"(set_waypoints { waypoints { nearest_waypoint { allowed_routes: "b" } } dispersal_offset: 1 })"},
      {"a filter created empty, then merged", "area_search { }",
       "area_search { filter { primary_sort_keys { order: HIGHEST_FIRST } } }",
       "area_search { filter { primary_sort_keys { order: HIGHEST_FIRST } } }"},
  };
  for (const Case& c : cases) {
    auto merged = FromText<pb::Effect>(c.into);
    Proto::Merge(merged, FromText<pb::Effect>(c.from));
    EXPECT_TRUE(Equals(merged, FromText<pb::Effect>(c.expected))) << c.what << ": " << ToJson(merged);
  }

  // health_modifier keeps scaled: 1, takes the present fraction: 0 over 2 and gains unscaled: 3.
  // The empty speed_modifier must still become present, and mana_modifier, empty and unmentioned
  // by the source, must not disappear.
  auto passive = FromText<pb::PassiveModifications>("health_modifier { scaled: 1 fraction: 2 } mana_modifier { }");
  Proto::Merge(passive, FromText<pb::PassiveModifications>("health_modifier { fraction: 0 unscaled: 3 } speed_modifier { }"));
  EXPECT_TRUE(Equals(passive, FromText<pb::PassiveModifications>(
                                  "health_modifier { scaled: 1 fraction: 0 unscaled: 3 } mana_modifier { } speed_modifier { }")));
}

TEST(EffectEquality, PresenceCounts) {
  // 0 and -0 are equal for the C++ operator ==, but the comparison here must tell them apart. The
  // other two pairs differ only in whether a zero is set.
  const std::pair<const char*, const char*> unequal[] = {
      {"", "forward: 0"},
      {"forward: 0", "forward: -0"},
      {"forward: 0 right: 0 up: 0", "forward: 0 right: 0"},
  };
  for (const auto& [a, b] : unequal) {
    EXPECT_FALSE(Equals(FromText<pb::EffectOffset>(a), FromText<pb::EffectOffset>(b))) << a << " vs " << b;
  }
  // Four zeros that are set are not the same as a modifier without fields, although each getter
  // returns 0 for both.
  EXPECT_FALSE(Equals(FromText<pb::Modifier>("scaled: 0 fraction: 0 unified_factor: 0 unscaled: 0"), pb::Modifier()));
  EXPECT_FALSE(Equals(FromText<pb::EffectStop>("which_unit: NONE"), pb::EffectStop()));
  EXPECT_FALSE(Equals(FromText<pb::EffectMorph>("parameters { }"), pb::EffectMorph()));
  // A kind without fields still selects a member of the oneof, so this effect is not an empty one.
  EXPECT_FALSE(Equals(FromText<pb::Effect>("kill { }"), pb::Effect()));
  // The same example is parsed twice, so equality and hash are checked on two separate objects and
  // not on one compared with itself.
  const auto a = FromText<pb::Effect>(EffectExamples()[3].second);
  const auto b = FromText<pb::Effect>(EffectExamples()[3].second);
  EXPECT_TRUE(Equals(a, b));
  EXPECT_EQ(Proto::Hash(a), Proto::Hash(b));
}

// Upgrades address the fields of an effect by schema names, misspellings included.
TEST(EffectFieldPath, StepsAreSchemaNames) {
  const auto effect = FromText<pb::Effect>(
      R"(template: true enumerate_unit_list { deprecated_impact_effet: "old" } )");
  const auto set = FromText<pb::Effect>(R"(set { effect_list: "a" effect_list: "b" })");
  struct Case {
    const pb::Effect* root;
    std::vector<std::string> steps;
    // Otherwise the zero-based index of the first step that does not resolve.
    int failedStep;  // -1: the walk reaches a value
  };
  // Schema names are matched exactly. enumerateUnitList is a JSON key, so the walk fails at step
  // 0, and invulnerable fails at step 2 because the schema spells it invulerable. An index into a
  // list counts from zero: effect_list has two elements, so "1" reaches the second and "2" fails.
  // A kind that is not set can still be walked, as the damage case shows.
  const Case cases[] = {
      {&effect, {"template"}, -1},
      {&effect, {"enumerate_unit_list", "deprecated_impact_effet"}, -1},
      {&effect, {"enumerate_unit_list", "impactEffet"}, 1},
      {&effect, {"enumerateUnitList", "deprecated_impact_effet"}, 0},
      {&effect, {"damage", "damage_amount"}, -1},  // through an absent kind: its defaults
      {&effect, {"set_bounty_", "amount"}, -1},
      {&effect, {"setBounty", "amount"}, 0},
      {&effect, {"area_search", "filter", "invulerable"}, -1},
      {&effect, {"area_search", "filter", "invulnerable"}, 2},
      {&set, {"set", "effect_list", "1"}, -1},
      {&set, {"set", "effect_list", "2"}, 2},
  };
  for (const Case& c : cases) {
    const auto result = Proto::WalkFieldPath(*c.root, c.steps, Proto::FieldNames::Schema);
    EXPECT_EQ(result.failedStep, c.failedStep) << c.steps.back();
    // The target is checked only when the walk is expected to arrive; a failed walk has no value
    // to look at.
    if (c.failedStep < 0) {
      EXPECT_EQ(result.target.kind, Proto::PathTargetKind::Value) << c.steps.back();
    }
  }
  const auto old = Proto::WalkFieldPath(effect, {"enumerate_unit_list", "deprecated_impact_effet"}, Proto::FieldNames::Schema);
  // Reading the values shows that the walk arrived at the right field, not just at some value.
  EXPECT_EQ(Proto::ReadScalar(old.target).text, "old");
  const auto second = Proto::WalkFieldPath(set, {"set", "effect_list", "1"}, Proto::FieldNames::Schema);
  // Index 1 gives the second element, "b", so indexes start at zero.
  EXPECT_EQ(Proto::ReadScalar(second.target).text, "b");
}

TEST(EffectBinary, LayerKeepsUnknownFieldsAfterKnownOnes) {
  pb::Effect effect;
  // Reserved number 6 (a varint), then parent, then reserved 28 (length-delimited).
  const std::string bytes = FromHex("3005 0a0170 e2010141");
  ASSERT_TRUE(Proto::ParseBinary(bytes, effect));
  EXPECT_EQ(effect.parent(), "p");
  // parent moves to the front, and the two unknown fields follow in the order in which they came.
  EXPECT_EQ(ToHex(Proto::ToBinary(effect)), "0a 01 70 30 05 e2 01 01 41");
  // Unknown fields have no JSON form.
  EXPECT_EQ(ToJson(effect), R"({"parent":"p"})");
}

}  // namespace
}  // namespace VORN::Test
