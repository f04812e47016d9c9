// Binary form and descriptor of vorn/engine/effect.proto, with protoc as an outside reader.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>

#include <string>
#include <vector>

#include "tests/proto/EffectExamples.h"
#include "tests/proto/ProtocTesting.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Test {
namespace {

namespace pb = vorn::engine::proto;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::util::MessageDifferencer;

// ---- Descriptor

TEST(EffectSchemaDescriptor, ExplicitJsonNamesAndSchemaNames) {
  struct Case {
    const Descriptor* message;
    const char* field;
    const char* jsonName;
  };
  // The middle column is the schema name, the last the JSON key that the JSON reader and writer
  // depend on. Where a field has no key of its own, the standard rule drops each underscore and
  // capitalises the letter after it. The trailing underscore of set_bounty_ has no letter after
  // it, so the key is setBounty. The misspelled names are part of the format: correcting one would
  // change the key.
  const Case cases[] = {
      {pb::EffectLaunchMissile::descriptor(), "impact_effect", "effect"},
      {pb::EffectLaunchMissile::descriptor(), "deprecated_launch_location_offset", "launchLocationOffset"},
      {pb::EffectLaunchMissile::descriptor(), "deprecated_impact_location_offset", "impactLocationOffset"},
      {pb::EffectAreaSearch::descriptor(), "deprecated_target_type", "targetType"},
      {pb::EffectAreaSearch::descriptor(), "deprecated_range", "range"},
      {pb::EffectAreaSearch::descriptor(), "deprecated_search_filter", "searchFilter"},
      {pb::EffectAreaSearch::descriptor(), "deprecated_required_tags", "requiredTags"},
      {pb::EffectAreaSearch::descriptor(), "deprecated_excluded_tags", "excludedTags"},
      {pb::EffectPersistent::descriptor(), "deprecated_target_type", "targetType"},
      {pb::EffectPersistent::descriptor(), "deprecated_duration", "duration"},
      {pb::EffectPersistent::descriptor(), "deprecated_periodic_interval", "periodicInterval"},
      {pb::EffectPersistent::descriptor(), "deprecated_periodic_effect", "periodicEffect"},
      {pb::EffectSpawn::descriptor(), "owner_id", "ownerPlayId"},
      {pb::EffectApplyTag::descriptor(), "deprecated_tag", "tag"},
      {pb::EffectEnumerateUnitList::descriptor(), "deprecated_impact_effet", "impactEffet"},
      {pb::EffectEnumerateUnitList::descriptor(), "deprecated_update_source_to_preious_target",
       "updateSourceToPreiousTarget"},
      // Standard names that are easy to get wrong.
      {pb::Effect::descriptor(), "set_bounty_", "setBounty"},
      {pb::Effect::descriptor(), "template", "template"},
      {pb::SearchFilter::descriptor(), "invulerable", "invulerable"},
      {pb::OldSearchFilter::descriptor(), "invulerable", "invulerable"},
      {pb::EffectEnumerateUnitList::descriptor(), "impact_effect", "impactEffect"},
      {pb::EffectSpawn::descriptor(), "spawn_on_navmesh", "spawnOnNavmesh"},
  };
  for (const Case& c : cases) {
    const FieldDescriptor* field = c.message->FindFieldByName(c.field);
    // The next line uses the pointer, so a missing field ends the test here and the remaining
    // cases do not run.
    ASSERT_NE(field, nullptr) << c.message->name() << "." << c.field;
    EXPECT_EQ(field->json_name(), c.jsonName) << c.message->name() << "." << c.field;
  }
}

TEST(EffectSchemaDescriptor, FileLayout) {
  const auto* file = pb::Effect::descriptor()->file();
  EXPECT_EQ(file->name(), "vorn/engine/effect.proto");
  EXPECT_EQ(file->package(), "vorn.engine.proto");
  ASSERT_EQ(file->dependency_count(), 1);
  EXPECT_EQ(file->dependency(0)->name(), "vorn/engine/expression.proto");
  // Counts only messages at the top level of the file. Nested ones, such as
  // EffectSetWaypoints::Waypoints, are not included, so the last valid index is 45.
  ASSERT_EQ(file->message_type_count(), 46);
  ASSERT_EQ(file->enum_type_count(), 3);
  EXPECT_EQ(file->enum_type(0)->name(), "ValueType");
  EXPECT_EQ(file->enum_type(2)->name(), "DistanceExtendModes");
  // Message indexes are part of the file's identity; spot-check both ends and the
  // records that nothing else refers to.
  const std::pair<int, const char*> indexes[] = {{0, "EffectTarget"},  {3, "Effect"},
                                                 {17, "EffectOffset"}, {19, "Modifier"},
                                                 {20, "PassiveModifications"}, {45, "EffectIssueCommand"}};
  for (const auto& [index, name] : indexes) EXPECT_EQ(file->message_type(index)->name(), name);

  const Descriptor* effect = pb::Effect::descriptor();
  // Two ranges of one number each, 6 and 28. The tests on unknown fields use exactly these
  // numbers, and declaring a field under one of them would turn that data into a known field.
  ASSERT_EQ(effect->reserved_range_count(), 2);
  EXPECT_TRUE(effect->IsReservedNumber(6));
  EXPECT_TRUE(effect->IsReservedNumber(28));
  const auto* kind = effect->FindOneofByName("oneof_effect_type");
  ASSERT_NE(kind, nullptr);
  // Only one of these 31 kinds can be set at a time. A new kind changes this count.
  EXPECT_EQ(kind->field_count(), 31);
  // Singular fields carry presence through their own oneof, never through `optional`.
  const auto* prefix = effect->FindFieldByName("prefix");
  // Having a containing oneof is not proof enough, because protobuf also makes a hidden one for a
  // proto3 field marked optional. The name and the missing keyword together show that this oneof
  // is written in the schema.
  ASSERT_NE(prefix->containing_oneof(), nullptr);
  EXPECT_EQ(prefix->containing_oneof()->name(), "dummy_oneof_for_prefix");
  EXPECT_FALSE(prefix->has_optional_keyword());
}

// ---- Binary form

TEST(EffectSchemaBinary, FullExamplesRoundTripInFieldNumberOrder) {
  // The round trip alone would accept fields in a different order, so the order on the wire is
  // checked separately for each example.
  for (const auto& [name, text] : EffectExamples()) {
    SCOPED_TRACE(name);
    const auto effect = FromText<pb::Effect>(text);
    ExpectBinaryRoundTrip(effect);
    ExpectWrittenInNumberOrder(effect, name);
  }
  const auto passive = FromText<pb::PassiveModifications>(kPassiveModificationsExample);
  ExpectBinaryRoundTrip(passive);
  const auto back = Parsed<pb::PassiveModifications>(passive.SerializeAsString());
  // The example holds a mana_modifier without fields. Its size is 0, yet it is still present after
  // the trip, because its tag and a zero length are written.
  EXPECT_TRUE(back.mana_modifier().ByteSizeLong() == 0 && back.has_mana_modifier());
}

TEST(EffectSchemaBinary, PresenceAndExactBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* hex;
  };
  // The first byte gives the field number and the wire type: 08 is field 1 as a varint, 19 is 3 *
  // 8 + 1, field 3 as eight bytes. Negative integers are extended to 64 bits and take ten bytes,
  // so -1 is nine ff and 01, and -2 starts with fe. Large numbers need longer tags: c2 bb 01 is 66
  // + 59 * 128 + 16384 = 24002 = 3000 * 8 + 2. Packed lists share one tag: b2 01 10 is field 22
  // with 16 bytes, two doubles. An empty list writes nothing, since lists have no presence.
  const Case cases[] = {
      {"stop caster", BytesFromText<pb::EffectStop>("which_unit: CASTER_UNIT"), "08 03"},
      {"stop unset", pb::EffectStop().SerializeAsString(), ""},
      {"stop NONE stays present", BytesFromText<pb::EffectStop>("which_unit: NONE"), "08 00"},
      {"nearest waypoint, no routes", BytesFromText<pb::EffectSetWaypoints::Waypoints>("nearest_waypoint {}"), "6a 00"},
      {"from unit NONE", BytesFromText<pb::EffectSetWaypoints::Waypoints>("from_unit: NONE"), "60 00"},
      {"empty route name", BytesFromText<pb::EffectSetWaypoints::Waypoints>(R"(waypoints_name: "")"), "5a 00"},
      {"dispersal offset 0", BytesFromText<pb::EffectSetWaypoints>("dispersal_offset: 0"), "19 00 00 00 00 00 00 00 00"},
      {"command type NONE", BytesFromText<pb::EffectIssueCommand>("type: NONE"), "08 00"},
      {"clamp false", BytesFromText<pb::EffectModifyUnit::ModifyAbilityChargeCount>("clamp: false"), "30 00"},
      {"negative charges", BytesFromText<pb::EffectModifyUnit::ModifyAbilityChargeCount>("amount: -1"),
       "18 ff ff ff ff ff ff ff ff ff 01"},
      {"negative mana", BytesFromText<pb::EffectConsumeMana>("amount: -2"), "08 fe ff ff ff ff ff ff ff ff 01"},
      {"zero offset is three fields",
       BytesFromText<pb::EffectOffset>("forward: 0 right: 0 up: 0"),
       "09 00 00 00 00 00 00 00 00 11 00 00 00 00 00 00 00 00 19 00 00 00 00 00 00 00 00"},
      {"empty offset", pb::EffectOffset().SerializeAsString(), ""},
      {"zero modifier is four fields",
       BytesFromText<pb::Modifier>("scaled: 0 fraction: 0 unified_factor: 0 unscaled: 0"),
       "09 00 00 00 00 00 00 00 00 11 00 00 00 00 00 00 00 00 19 00 00 00 00 00 00 00 00 21 00 00 00 00 00 00 00 00"},
      {"empty health modifier", BytesFromText<pb::PassiveModifications>("health_modifier {}"), "0a 00"},
      {"kill kind", BytesFromText<pb::Effect>("kill {}"), "3a 00"},
      {"empty comment", BytesFromText<pb::Effect>(R"(comment: "")"), "c2 bb 01 00"},
      {"template false", BytesFromText<pb::Effect>("template: false"), "80 7d 00"},
      {"owner id 0", BytesFromText<pb::EffectSpawn>("owner_id: 0"), "40 00"},
      {"children shape", BytesFromText<pb::AreaSearchType>("children {}"), "22 00"},
      {"static location mode", BytesFromText<pb::EffectEnumerateUnitList>("use_search_location {}"), "22 00"},
      {"empty morph parameters", BytesFromText<pb::EffectMorph>("parameters {}"), "12 00"},
      {"numeric tag 0", BytesFromText<pb::EffectApplyTag>("deprecated_tag: 0"), "08 00"},
      {"max unit count 0", BytesFromText<pb::EffectAreaSearch>("max_unit_count: 0"), "30 00"},
      {"durations packed", BytesFromText<pb::EffectPersistent>("periodic_durations: 1 periodic_durations: 2"),
       "b2 01 10 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 40"},
      {"no durations", BytesFromText<pb::EffectPersistent>(""), ""},
      {"required tags packed", BytesFromText<pb::EffectAreaSearch>("deprecated_required_tags: 3 deprecated_required_tags: 7"),
       "9a 3f 02 03 07"},
      {"enum holder", pb::EffectTargetType().SerializeAsString(), ""},
  };
  // Comparing hex text makes a mismatch readable byte by byte, and the label says which case it
  // was.
  for (const Case& c : cases) EXPECT_EQ(ToHex(c.bytes), c.hex) << c.what;
}

TEST(EffectSchemaBinary, DeclarationOrderIsNotWireOrder) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> numbers;
  };
  // The texts set their fields out of number order on purpose. In the first case deprecated_range,
  // number 1003, is set between the two others but must come out last. The bytes therefore depend
  // on the numbers alone, and renumbering a field would move it.
  const Case cases[] = {
      {"area search: 2, 3, then 1003",
       BytesFromText<pb::EffectAreaSearch>("debug_draw: true deprecated_range: 1 distance_check_mode: CHECK_CENTER_ONLY"),
       {2, 3, 1003}},
      {"area search: lists between 10 and 14, deprecated fields last",
       BytesFromText<pb::EffectAreaSearch>(R"(deprecated_required_tags: 1 deprecated_excluded_tags: 2
         deprecated_search_filter {} effect: "e" validators: "v" excluded_tag_names: "x"
         required_tag_names: "r" filter {} deprecated_range: 0)"),
       {10, 11, 12, 13, 14, 1003, 1007, 1011, 1012}},
      {"damage: card name before the later stages",
       BytesFromText<pb::EffectDamage>(R"(expressions_after_damage_response {} card_name: "c"
         expressions_after_behavior_modifiers {} expressions {} damage_amount: 1 which_unit: NONE)"),
       {1, 2, 3, 4, 5, 6}},
      {"modify type written last",
       BytesFromText<pb::EffectModifyUnit::ModifyAbilityCooldown>(R"(modify_type: SET ability_tag: "t" value_type: VALUE amount: 1)"),
       {2, 3, 5, 10}},
      {"spawn: owner id after offset",
       BytesFromText<pb::EffectSpawn>(R"(unit: "u" owner: CASTER_UNIT owner_id: 2 offset {} effect: "e")"),
       {1, 3, 7, 8, 11}},
      {"apply behaviour: stack formulas last",
       BytesFromText<pb::EffectApplyBehavior>("stack_count_expressions {} retain_caster: true behavior: \"b\""),
       {1, 7, 8}},
      {"launch: old offsets after 43",
       BytesFromText<pb::EffectLaunchMissile>(R"(deprecated_impact_location_offset {} deprecated_launch_location_offset {}
         dynamic_search_area: true mover: "m" impact_effect: "i")"),
       {5, 31, 43, 1008, 1009}},
      {"persistent: 1001 to 1003 after 29",
       BytesFromText<pb::EffectPersistent>(R"(deprecated_target_type: NONE deprecated_duration: 1 periodic_count: 1
         deprecated_periodic_interval: 1 deprecated_periodic_effect: "p" terminate_on_periodic_effect_failure: true)"),
       {1, 2, 29, 1001, 1002, 1003}},
      {"effect: parent, kind, prefix, template, comment",
       BytesFromText<pb::Effect>(R"(prefix: "p" template: true comment: "c" parent: "base" damage {})"),
       {1, 3, 1000, 2000, 3000}},
  };
  // Only the top-level field numbers are compared, in the order in which they stand in the bytes;
  // the values are covered by the exact bytes above.
  for (const Case& c : cases) EXPECT_EQ(FieldNumbers(c.bytes), c.numbers) << c.what;
}

TEST(EffectSchemaBinary, ChoicesReplaceAndRepeatsMerge) {
  // Setting a member of a real oneof replaces the member set before.
  pb::Effect effect;
  effect.mutable_damage()->set_damage_amount(5);
  // Asking for the mutable heal is what switches the oneof. The damage record and its amount of 5
  // are dropped at that moment, so a pointer kept to it would be invalid.
  effect.mutable_heal()->set_heal_amount(1);
  EXPECT_EQ(effect.oneof_effect_type_case(), pb::Effect::kHeal);
  EXPECT_FALSE(effect.has_damage());
  // Clears whichever kind is set. This effect has no field outside the oneof, so nothing is left
  // to write.
  effect.clear_oneof_effect_type();
  EXPECT_EQ(effect.oneof_effect_type_case(), pb::Effect::ONEOF_EFFECT_TYPE_NOT_SET);
  EXPECT_EQ(effect.SerializeAsString(), "");

  pb::EffectIssueAbility issue;
  issue.set_ability_name("blink");
  issue.set_ability_tag("t");
  // 62 is 12 * 8 + 2, field 12, with the one byte "t". Nothing of "blink" remains, because name
  // and tag share a oneof.
  EXPECT_EQ(ToHex(issue.SerializeAsString()), "62 01 74");

  pb::EffectModifyUnit modify = FromText<pb::EffectModifyUnit>("which_unit: CASTER_UNIT modify_mana { amount: 1 }");
  // No field of the shield is set; the mutable call alone selects it and removes modify_mana.
  modify.mutable_modify_shield();
  EXPECT_FALSE(modify.has_modify_mana());
  modify.clear_oneof_modify_unit_type();
  // Clearing the oneof leaves the fields beside it alone: 08 03 is which_unit with CASTER_UNIT,
  // number 3.
  EXPECT_EQ(ToHex(modify.SerializeAsString()), "08 03");

  pb::EffectEnumerateUnitList enumerate;
  enumerate.mutable_use_search_location();
  enumerate.mutable_use_target_location();
  // Only field 5, use_target_location, is written. Field 4, use_search_location, whose tag would
  // be 22, was replaced.
  EXPECT_EQ(ToHex(enumerate.SerializeAsString()), "2a 00");

  struct Case {
    const char* what;
    std::string first, second;
    const char* expected;  // Text of the parsed concatenation.
  };
  // The parser treats two messages placed end to end as one, so a second occurrence follows the
  // merge rules: scalars take the last value, lists append, the same oneof member merges and
  // another one replaces. In the last case 2a 14 is persistent with 20 bytes, which hold twice a
  // two-byte tag and an eight-byte double. b1 01 is field 22 with wire type 1, the unpacked form;
  // the parser must accept it after a packed 1 and append 2 and 3.
  const Case cases[] = {
      {"another kind replaces", BytesFromText<pb::Effect>("damage { damage_amount: 5 }"),
       BytesFromText<pb::Effect>("heal { heal_amount: 2 }"), "heal { heal_amount: 2 }"},
      {"the same kind merges", BytesFromText<pb::Effect>(R"(damage { damage_amount: 5 card_name: "a" expressions { named_expression { name: "x" } } })"),
       BytesFromText<pb::Effect>(R"(damage { damage_amount: 7 expressions { named_expression { name: "y" } } })"),
       R"(damage { damage_amount: 7 card_name: "a" expressions { named_expression { name: "x" } } expressions { named_expression { name: "y" } } })"},
      {"modify mana twice merges",
       BytesFromText<pb::Effect>("modify_unit { modify_mana { amount: 1 value_type: VALUE expressions { value { constant { int32_value: 1 } } } } }"),
       BytesFromText<pb::Effect>("modify_unit { modify_mana { amount: 2 expressions { value { constant { int32_value: 2 } } } } }"),
       "modify_unit { modify_mana { value_type: VALUE amount: 2 expressions { value { constant { int32_value: 1 } } } "
       "expressions { value { constant { int32_value: 2 } } } } }"},
      {"last shape wins", BytesFromText<pb::Effect>("area_search { area_search_type { circle { radius: 3 } } }"),
       BytesFromText<pb::Effect>("area_search { area_search_type { rectangle { width: 1 } } }"),
       "area_search { area_search_type { rectangle { width: 1 } } }"},
      {"route modes: another mode replaces",
       BytesFromText<pb::Effect>(R"(set_waypoints { waypoints { waypoints_name: "a" } })"),
       BytesFromText<pb::Effect>(R"(set_waypoints { waypoints { nearest_waypoint { allowed_routes: "b" } } })"),
       R"(set_waypoints { waypoints { nearest_waypoint { allowed_routes: "b" } } })"},
      {"durations append, packed or not",
       BytesFromText<pb::Effect>("persistent { periodic_durations: 1 }"),
       FromHex("2a 14 b101 0000000000000040 b101 0000000000000840"),
       "persistent { periodic_durations: 1 periodic_durations: 2 periodic_durations: 3 }"},
  };
  for (const Case& c : cases) {
    const auto merged = Parsed<pb::Effect>(c.first + c.second);
    // MessageDifferencer is protobuf's own comparison, so this test does not depend on the
    // project's Equals.
    EXPECT_TRUE(MessageDifferencer::Equals(merged, FromText<pb::Effect>(c.expected)))
        << c.what << ": " << merged.ShortDebugString();
  }
}

TEST(EffectSchemaBinary, UnknownFieldsAndUndeclaredEnumNumbers) {
  // Fields 6 and 28 are reserved: data carrying them keeps them as unknown fields and
  // writes them back after the known fields.
  const std::string withReserved = FromHex("30 05") + FromHex("e201 01 41") + BytesFromText<pb::Effect>("kill {} parent: \"p\"");
  const auto effect = Parsed<pb::Effect>(withReserved);
  EXPECT_TRUE(effect.has_kill());
  // Both numbers must be held as unknown fields: 6 as a varint and 28 with a length.
  EXPECT_EQ(effect.GetReflection()->GetUnknownFields(effect).field_count(), 2);
  // Known fields come first by number, parent 1 and kill 7, although kill was first in the text.
  // The unknown 6 and 28 follow.
  EXPECT_EQ(FieldNumbers(effect.SerializeAsString()), (std::vector<int>{1, 7, 6, 28}));

  // The enumeration holders carry nothing but what they kept.
  const std::string unknown = FromHex("08 05 12 02 6869");
  EXPECT_EQ(Parsed<pb::EffectTarget>(unknown).SerializeAsString(), unknown);
  EXPECT_EQ(Parsed<pb::EffectUnitTarget>(unknown).SerializeAsString(), unknown);

  // An enumeration number the schema does not declare is held as it came.
  const auto search = Parsed<pb::EffectAreaSearch>(FromHex("a801 0c"));
  EXPECT_EQ(static_cast<int>(search.location()), 12);
  EXPECT_EQ(ToHex(search.SerializeAsString()), "a8 01 0c");
  // Ten bytes of varint are -1 extended to 64 bits. The value has to survive as a negative
  // enumeration number and be written in the same ten bytes again.
  const auto launch = Parsed<pb::EffectLaunchMissile>(FromHex("18 ffffffffffffffffff01"));
  EXPECT_EQ(static_cast<int>(launch.missile_death_type()), -1);
  EXPECT_EQ(ToHex(launch.SerializeAsString()), "18 ff ff ff ff ff ff ff ff ff 01");
}

// Bytes written as one morph record can be read as the other, and this holds only while both use
// the same numbers and types. A change to one of the two has to be made in the other as well.
TEST(EffectSchemaBinary, MorphRecordsShareOneLayout) {
  const auto morph = FromText<pb::EffectMorph>(R"(target_unit: "t" parameters { reset_mana_percentage: true })");
  const auto troop = Parsed<pb::EffectMorphTroop>(morph.SerializeAsString());
  EXPECT_EQ(troop.target_unit(), "t");
  EXPECT_TRUE(troop.parameters().has_reset_mana_percentage());
  // Equal bytes also mean that no field ended up among the unknown ones in a different place.
  EXPECT_EQ(troop.SerializeAsString(), morph.SerializeAsString());
  // Inside Effect they stay two kinds.
  EXPECT_NE(FieldNumbers(BytesFromText<pb::Effect>("morph {}")),
            FieldNumbers(BytesFromText<pb::Effect>("morph_troop {}")));
}

// ---- protoc reads what we write

TEST(EffectSchemaProtoc, DecodesAndEncodesEveryExample) {
  for (const auto& [name, text] : EffectExamples()) {
    SCOPED_TRACE(name);
    // Each example goes through protoc on its own, so a failure points to one example by the name
    // in the trace.
    ExpectProtocReadsAsPrinted(FromText<pb::Effect>(text));
  }
  {
    // The trace name is given by hand, because this message is not in the list of examples.
    SCOPED_TRACE("passive modifications");
    ExpectProtocReadsAsPrinted(FromText<pb::PassiveModifications>(kPassiveModificationsExample));
  }
  // A reserved number reads as an unknown field, by number.
  EXPECT_EQ(ProtocDecode("vorn/engine/effect.proto", "vorn.engine.proto.Effect", FromHex("30 05")), "6: 5\n");
}

}  // namespace
}  // namespace VORN::Test
