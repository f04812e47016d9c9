// behavior.proto through the support layer: JSON form, names, merges.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/SchemaJsonTesting.h"
#include "tests/proto/UnitSchemaExamples.h"

namespace VORN::Test::UnitSchema {
namespace {

using ::testing::ElementsAre;

TEST(BehaviorJson, FullExampleRoundTrips) { ExpectJsonRoundTrip(FullBehavior()); }

TEST(BehaviorJson, ExplicitNames) {
  // The expected key "disabled" is not the lowerCamelCase form of locked, so it has to come from a
  // name given in the schema. The key on the next line equals its derived form.
  ExpectExplicitName({&Pb::Behavior::default_instance(), "locked", "disabled", "true"});
  ExpectExplicitName({&Pb::Behavior::default_instance(), "stacks_removed_on_expire", "stacksRemovedOnExpire", "0"});
}

// Every field of the modifier messages is read under its lowerCamelCase name and under its
// schema name.
TEST(BehaviorJson, ModifierFieldsReadUnderBothNames) {
  const google::protobuf::Message* prototypes[] = {&Pb::BehaviorFlags::default_instance(),
                                                   &Pb::BehaviorModifier::default_instance(),
                                                   &Pb::BehaviorModifiers::default_instance()};
  for (const auto* prototype : prototypes) {
    const auto* type = prototype->GetDescriptor();
    // Walking the descriptor brings a field added to one of these three messages under test
    // without a change here.
    for (int i = 0; i < type->field_count(); ++i) {
      const auto* field = type->field(i);
      // 0.5 suits floating-point fields. A singular string, enum or integer field would fall
      // through to this value and be refused, so adding one calls for a branch of its own.
      std::string value = "0.5";
      // Lists are picked out first because a repeated message field has a message_type too. The
      // sample holds one string, which gives the size of 1 expected below.
      if (field->is_repeated()) {
        value = R"(["x"])";
      } else if (field->message_type() != nullptr) {
        value = "{}";
      } else if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_BOOL) {
        value = "true";
      }
      // max_health_modifier, for example, is read from {"maxHealthModifier":{}} and then from
      // {"max_health_modifier":{}}.
      for (const std::string& key : {field->json_name(), field->name()}) {
        const auto read = ParsedAs(*prototype, "{\"" + key + "\":" + value + "}");
        // Reflection allows FieldSize only on repeated fields and HasField only on singular ones,
        // so the check has to branch.
        const bool holds = field->is_repeated() ? read->GetReflection()->FieldSize(*read, field) == 1
                                                : read->GetReflection()->HasField(*read, field);
        EXPECT_TRUE(holds) << type->name() << " " << key;
      }
    }
  }
}

TEST(BehaviorJson, PresentEmptyAndDefaultValues) {
  const auto behavior = FromJson<Pb::Behavior>(R"({"damageResponse":{},"periodicEffectCount":0,"alignment":"MIXED"})");
  EXPECT_TRUE(behavior.has_damage_response());
  EXPECT_FALSE(behavior.has_death_response());
  EXPECT_EQ(behavior.alignment(), Pb::Behavior::MIXED);  // the change to NEGATIVE is the loader's
  // Keys come out by field number, not in the order read: alignment is 2, periodicEffectCount 17,
  // damageResponse 31. The zero and the empty object are written because they are present.
  EXPECT_EQ(Proto::ToJson(behavior), R"({"alignment":"MIXED","periodicEffectCount":0,"damageResponse":{}})");
  EXPECT_EQ(FromJson<Pb::Behavior::TagItem>(R"({"name":"t"})").count(), 0);
}

// A behaviour merged over its parent, then over the default behaviour.
TEST(BehaviorJson, ChildMergedOverParentAndDefault) {
  auto resolved = FromJson<Pb::Behavior>(R"({
    "unitModifier": {"ownership": "SOURCE_UNIT"},
    "behaviorTagArray": [{"name": "a", "count": 1}, {"name": "b", "count": 1}],
    "modifiers": {"maxHealthModifier": {"additiveFactor": 0.25}, "disabledWeapons": ["A"],
                  "flags": {"stealth": true}},
    "periodicIntervalExpressions": [{"value": {"constant": {"doubleValue": 1}}}]
  })");
  Proto::Merge(resolved, FromJson<Pb::Behavior>(R"({
    "unitModifier": {"targetBehaviorType": "TD_HERO"},
    "behaviorTagArray": [{"name": "a", "count": 2}],
    "modifiers": {"maxHealthModifier": {"scaled": 50}, "disabledWeapons": ["B"], "flags": {"stealth": false}},
    "periodicIntervalExpressions": [{"value": {"constant": {"doubleValue": 2}}}]
  })"));
  // The child's unitModifier has no ownership, so the parent's value stays beside the child's
  // targetBehaviorType.
  EXPECT_EQ(resolved.unit_modifier().ownership(), Pb::EffectUnitTarget::SOURCE_UNIT);
  EXPECT_EQ(resolved.unit_modifier().target_behavior_type(), Pb::BehaviorComponent::TD_HERO);
  // Two parent tags plus one from the child: lists append, and both entries named "a" remain.
  EXPECT_EQ(resolved.behavior_tag_array_size(), 3);
  EXPECT_EQ(resolved.modifiers().max_health_modifier().additive_factor(), 0.25);
  EXPECT_EQ(resolved.modifiers().max_health_modifier().scaled(), 50.0);
  EXPECT_THAT(resolved.modifiers().disabled_weapons(), ElementsAre("A", "B"));
  // A false that is present in the child overrides the parent's true.
  EXPECT_FALSE(resolved.modifiers().flags().stealth());
  EXPECT_EQ(resolved.periodic_interval_expressions_size(), 2);

  const auto withDefault = [](const char* json) {
    // Each call starts from a new default, so one case cannot affect the next.
    auto behavior = FromJson<Pb::Behavior>(R"({"periodicEffectCount":-1})");
    Proto::Merge(behavior, FromJson<Pb::Behavior>(json));
    return behavior;
  };
  EXPECT_EQ(withDefault(R"({"periodicEffectCount":0})").periodic_effect_count(), 0);
  EXPECT_EQ(withDefault(R"({"duration":3})").periodic_effect_count(), -1);
}

}  // namespace
}  // namespace VORN::Test::UnitSchema
