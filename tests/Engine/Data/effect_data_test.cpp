// The effect catalog: kinds by case name, ids, the slot-0 record, tags, set kind sets and the
// resolvers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/EffectData.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Test::DataFromJson;
using Test::Errors;

// Checks how effect definitions become a catalog: the kind is read from the set oneof case, Load
// numbers the records, Validate spreads kinds through sets, and lookups or resolvers find records
// by name or id. Each test builds its own small file from JSON and keeps it alive beside the
// catalog, because records point into that file. Log sinks are created at the moment whose
// messages matter, so a test sees only the errors raised after that point.
TEST(EffectData, EveryCaseHasTheKindOfItsName) {
  // Each member of the kind oneof, set on its own, gives the kind spelled like it.
  const google::protobuf::OneofDescriptor* oneof = pb::Effect::descriptor()->FindOneofByName("oneof_effect_type");
  // The count is checked here and again through the set's size below, so a new kind in the schema
  // has to change both numbers.
  ASSERT_EQ(oneof->field_count(), 31);
  std::set<EffectType> seen;
  for (int i = 0; i < oneof->field_count(); ++i) {
    pb::Effect effect;
    const google::protobuf::FieldDescriptor* field = oneof->field(i);
    // Asking reflection for the mutable message selects that oneof case even though the message
    // inside stays empty, which is all the kind depends on.
    effect.GetReflection()->MutableMessage(&effect, field);
    const EffectType type = EffectTypeOf(effect);
    EXPECT_NE(type, EffectType::None) << field->name();
    std::string squashed;
    for (char c : field->name()) {
      // Dropping underscores and case makes the two spellings comparable: remove_tag and RemoveTag
      // both become removetag. The cast to unsigned char is needed because tolower is undefined
      // for negative values.
      if (c != '_') squashed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string kind;
    for (char c : ToString(type)) kind += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(squashed, kind);
    seen.insert(type);
  }
  EXPECT_EQ(seen.size(), 31u);
  EXPECT_EQ(EffectTypeOf(pb::Effect()), EffectType::None);
  EXPECT_EQ(static_cast<int>(EffectTypeOf(DataFromJson(R"({"effects": {"x": {"removeTag": {}}}})").effects(0).value())),
            static_cast<int>(EffectType::RemoveTag));
}

TEST(EffectData, LoadNumbersRecordsAndCollectsTags) {
  const pb::DataFile file = DataFromJson(R"({"effects": {
      "Heal": {"heal": {}}, "Burn": {"applyTag": {"tagName": "burning"}}, "Arrow": {"launchMissile": {}},
      "Blank": {"applyTag": {}}, "Nothing": {}}})");
  EffectData effects;
  Platform::CapturingLogSink log;
  effects.Load(file);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Effect Data Error: Invalid effect type \"None\" of effect \"Nothing\"."}));
  // Ids follow the sorted names and start at 1, not the order in the file: Arrow 1, Blank 2, Burn
  // 3, Heal 4, Nothing 5.
  EXPECT_EQ(effects.GetEffectId("Arrow"), 1);
  EXPECT_EQ(effects.GetEffectId("Heal"), 4);
  EXPECT_EQ(effects.GetEffect(5)->GetEffectType(), EffectType::None);  // keeps its own id
  EXPECT_EQ(effects.GetEffect(5)->EffectId, 5);
  EXPECT_EQ(effects.GetEffect("Heal")->DebugName(), "Heal \"Heal\"");
  // Arrow is the third entry written, hence index 2, although its id is 1. The record refers to
  // the file's own message and not to a copy.
  EXPECT_EQ(effects.GetEffect("Arrow")->Proto(), &file.effects(2).value());
  const EffectBase* none = effects.GetEffect(0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->EffectId, 0);
  EXPECT_EQ(none->Proto(), nullptr);
  // Slot 0 can be fetched without a null check but does not count as an existing effect; 0 is also
  // the id an unknown name gets.
  EXPECT_FALSE(effects.Exists(0));
  // The empty string comes from Blank, whose applyTag has no name: the tag is collected as it
  // stands.
  EXPECT_EQ(effects.UsedTags(), (std::set<std::string, std::less<>>{"", "burning"}));
  EXPECT_EQ(effects.GetAllEffectNames().size(), 5u);
}

TEST(EffectData, SetKindSetsAndCycles) {
  const pb::DataFile file = DataFromJson(R"({"effects": {
      "A": {"set": {"effectList": ["B", "Gone"]}}, "B": {"set": {"effectList": ["Hit", "Mend"]}},
      "Hit": {"damage": {}}, "Mend": {"heal": {}},
      "Loop": {"set": {"effectList": ["Loop", "Other"]}}, "Other": {"set": {"effectList": ["Loop", "Hit"]}}}})");
  EffectData effects;
  effects.Load(file);
  // This passes with an empty catalog set and although A lists Gone, which has no record.
  EXPECT_TRUE(effects.Validate(CatalogSet{}));
  // A set gathers the kinds of what it lists, and of what those list in turn: Set from B itself,
  // Damage and Heal from B's members. Gone adds nothing.
  EXPECT_EQ(effects.GetEffect("A")->EffectTypeSet, (std::set<EffectType>{EffectType::Set, EffectType::Damage, EffectType::Heal}));
  EXPECT_EQ(effects.GetEffect("B")->EffectTypeSet, (std::set<EffectType>{EffectType::Damage, EffectType::Heal}));
  // Loop reaches itself directly and through Other, so the walk has to stop at sets already
  // visited. Damage arrives by way of Other and Hit.
  EXPECT_TRUE(effects.GetEffect("Loop")->HasEffectType(EffectType::Damage));
  EXPECT_TRUE(effects.GetEffect("Loop")->HasEffectType(EffectType::Set));
  EXPECT_FALSE(effects.GetEffect("Loop")->HasEffectType(EffectType::Heal));
}

TEST(EffectData, LookupsAndResolvers) {
  const pb::DataFile file = DataFromJson(R"({"effects": {"Fireball": {"damage": {}}, "Old": {"kill": {}}}})");
  EffectData effects;
  effects.Load(file);
  effects.ClearUnusedData({"Fireball"});
  Platform::CapturingLogSink log;
  EXPECT_EQ(effects.GetEffect("Fire"), nullptr);
  EXPECT_EQ(effects.GetEffectId("Fire"), 0);
  EXPECT_EQ(effects.GetEffect("Old"), nullptr);  // pruned: no message
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Effect Data Error: Invalid name <Fire> to get Effect.",
                                                   "Effect Data Error: Invalid name <Fire> to get Effect."}));
  EffectBase* found = nullptr;
  DataReference reference;
  std::string error;
  // The context is the record on whose behalf a name is resolved; its debug name heads each error
  // line.
  const EffectBase& context = *effects.GetEffect("Fireball");
  EXPECT_TRUE(effects.ResolveEffect("Fireball", found, context, error));
  EXPECT_EQ(found, &context);
  EXPECT_TRUE(effects.ResolveDataReference("Fireball", reference, context, error));
  EXPECT_EQ(reference, DataReference("Fireball", 1));
  // A pruned name fails to resolve like an unknown one, and the pointer left from the earlier
  // success is reset to null.
  EXPECT_FALSE(effects.ResolveEffect("Old", found, context, error));
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(effects.ResolveDataReference("Fire", reference, context, error));
  // A failed reference keeps the requested name and gets id 0, so the caller can still report what
  // was asked for.
  EXPECT_EQ(reference, DataReference("Fire", 0));
  EXPECT_EQ(error, "Damage \"Fireball\": invalid effect name \"Old\".\nDamage \"Fireball\": invalid effect name \"Fire\".\n");
}

}  // namespace
}  // namespace VORN::Engine::Data
