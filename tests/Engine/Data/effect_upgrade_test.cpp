// Effect upgrades: compiling modifications against the effect schema, applying them to copies,
// and the upgrade cycle of effect records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/EffectUpgrade.h"
#include "proto/support/Message.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Test::DataFromJson;

// The setter also records which kind of value is held. Building an upgrade compares that kind with
// the field's type and converts nothing, so a test has to pick the helper that matches the field:
// IntValue(1) is refused for the double damage_amount.
pb::Modification::ModificationValue DoubleValue(double v) {
  pb::Modification::ModificationValue value;
  value.set_double_value(v);
  return value;
}
pb::Modification::ModificationValue IntValue(std::int32_t v) {
  pb::Modification::ModificationValue value;
  value.set_int32_value(v);
  return value;
}
pb::Modification::ModificationValue StringValue(const std::string& v) {
  pb::Modification::ModificationValue value;
  value.set_string_value(v);
  return value;
}
pb::Modification::ModificationValue BoolValue(bool v) {
  pb::Modification::ModificationValue value;
  value.set_bool_value(v);
  return value;
}

// Building checks the path, the value and the modification type against the schema and throws
// EffectUpgradeError on a misfit. Callers below pass a temporary path and apply the result in
// later statements, so the finished upgrade must not depend on the caller's vector still existing.
EffectUpgrade Build(const std::vector<std::string>& path, pb::Modification::ModificationType type,
                    const pb::Modification::ModificationValue& value) {
  return EffectUpgrade::Build(PathSpan::From(path), type, value);
}

// A fatal gtest assertion cannot be used in a function that returns a value, so bad JSON is
// recorded as a failure with its text and the caller still receives whatever was parsed.
pb::Effect EffectFromJson(const std::string& json) {
  pb::Effect effect;
  EXPECT_TRUE(Proto::ParseJson(json, effect).ok()) << json;
  return effect;
}

// An ADD contributes value times level: 10 + 5 * 3 = 25 in the first row, and nothing at level 0.
// The wrapping row computes 3 + 2147483647 * 2 = 4294967297, which is 1 modulo 2^32.
TEST(EffectUpgrade, PatchesValuesAtAnyDepth) {
  const struct {
    const char* what;
    // Steps are schema field names or list indices written as text, while the before and after
    // texts use JSON names. The two can differ by more than case: deprecated_tag appears as "tag"
    // in JSON.
    std::vector<std::string> path;
    pb::Modification::ModificationType type;
    pb::Modification::ModificationValue value;
    int level;
    const char* before;
    const char* after;
  } cases[] = {
      {"add scales with the level", {"damage", "damage_amount"}, pb::Modification::ADD, DoubleValue(5), 3,
       R"({"damage": {"damageAmount": 10}})", R"({"damage": {"damageAmount": 25}})"},
      {"level 0 adds nothing", {"damage", "damage_amount"}, pb::Modification::ADD, DoubleValue(5), 0,
       R"({"damage": {"damageAmount": 10}})", R"({"damage": {"damageAmount": 10}})"},
      {"set ignores the level", {"damage", "damage_amount"}, pb::Modification::SET, DoubleValue(5), 9,
       R"({"damage": {"damageAmount": 10}})", R"({"damage": {"damageAmount": 5}})"},
      {"an absent value reads as zero and becomes present", {"damage", "damage_amount"}, pb::Modification::ADD,
       DoubleValue(1.5), 2, R"({"damage": {}})", R"({"damage": {"damageAmount": 3}})"},
      {"int32 add", {"persistent", "periodic_count"}, pb::Modification::ADD, IntValue(2), 2,
       R"({"persistent": {"periodicCount": 1}})", R"({"persistent": {"periodicCount": 5}})"},
      {"int32 add wraps", {"persistent", "periodic_count"}, pb::Modification::ADD, IntValue(2147483647), 2,
       R"({"persistent": {"periodicCount": 3}})", R"({"persistent": {"periodicCount": 1}})"},
      {"a list element", {"persistent", "periodic_durations", "1"}, pb::Modification::ADD, DoubleValue(1), 1,
       R"({"persistent": {"periodicDurations": [1, 2, 3]}})", R"({"persistent": {"periodicDurations": [1, 3, 3]}})"},
      {"an index past the list changes nothing", {"persistent", "periodic_durations", "5"}, pb::Modification::SET,
       DoubleValue(9), 1, R"({"persistent": {"periodicDurations": [1, 2, 3]}})",
       R"({"persistent": {"periodicDurations": [1, 2, 3]}})"},
      {"a field of a list element", {"switch_effect", "cases", "0", "effect"}, pb::Modification::SET,
       StringValue("Boom"), 1, R"({"switchEffect": {"cases": [{"effect": "Pop"}, {"effect": "Bang"}]}})",
       R"({"switchEffect": {"cases": [{"effect": "Boom"}, {"effect": "Bang"}]}})"},
      {"deep inside nested messages", {"area_search", "area_search_type", "circle", "radius"}, pb::Modification::ADD,
       DoubleValue(0.5), 2, R"({"areaSearch": {"areaSearchType": {"circle": {"radius": 3}}}})",
       R"({"areaSearch": {"areaSearchType": {"circle": {"radius": 4}}}})"},
      // A path through a message the definition does not hold: nothing is created.
      {"another kind is left alone", {"damage", "damage_amount"}, pb::Modification::SET, DoubleValue(5), 1,
       R"({"heal": {}})", R"({"heal": {}})"},
      {"an unset nested message is left alone", {"area_search", "area_search_type", "circle", "radius"},
       pb::Modification::SET, DoubleValue(5), 1, R"({"areaSearch": {}})", R"({"areaSearch": {}})"},
      {"an int32 set", {"apply_tag", "deprecated_tag"}, pb::Modification::SET, IntValue(4), 1, R"({"applyTag": {}})",
       R"({"applyTag": {"tag": 4}})"},
  };
  for (const auto& c : cases) {
    // Building looks at the schema alone, so it succeeds even for rows whose effect lacks the
    // message on the path. That the target is absent shows up only in Apply, which then leaves the
    // effect as it was.
    const EffectUpgrade upgrade = Build(c.path, c.type, c.value);
    pb::Effect effect = EffectFromJson(c.before);
    upgrade.Apply(c.level, effect);
    // Both sides are compared as parsed messages, so the spelling of the JSON, such as 25 against
    // 25.0, does not matter. The patched effect is printed on failure because the case label alone
    // would not show the wrong value.
    EXPECT_TRUE(Proto::Equals(effect, EffectFromJson(c.after))) << c.what << ": " << Proto::ToJson(effect);
  }
}

// Each row breaks one rule of the path, the value or the type. The full message is compared, so
// the wording, the qualified field name and the kind names such as Int32Value are part of what
// callers can rely on.
TEST(EffectUpgrade, ModificationsThatDoNotFitTheSchema) {
  const struct {
    std::vector<std::string> path;
    pb::Modification::ModificationType type;
    pb::Modification::ModificationValue value;
    // A value with no kind set is reported as None, and a modification type without a name is
    // printed as its number, as in the row with type 7.
    const char* message;
  } cases[] = {
      {{"damage", "amount"}, pb::Modification::SET, DoubleValue(1),
       "Cannot find the target field \"amount\" in vorn.engine.proto.EffectDamage"},
      {{"damageAmount"}, pb::Modification::SET, DoubleValue(1),  // JSON names are not schema names
       "Cannot find the target field \"damageAmount\" in vorn.engine.proto.Effect"},
      {{"damage", "damage_amount"}, pb::Modification::SET, IntValue(1),
       "Expected upgrade value to be double for field vorn.engine.proto.EffectDamage.damage_amount but got Int32Value."},
      {{"damage", "damage_amount"}, pb::Modification::ADD, pb::Modification::ModificationValue(),
       "Expected upgrade value to be double for field vorn.engine.proto.EffectDamage.damage_amount but got None."},
      {{"apply_tag", "tag_name"}, pb::Modification::ADD, StringValue("x"),
       "Unsupported upgrade type Add for field vorn.engine.proto.EffectApplyTag.tag_name."},
      {{"persistent", "periodic_count"}, static_cast<pb::Modification::ModificationType>(7), IntValue(1),
       "Unsupported upgrade type 7 for field vorn.engine.proto.EffectPersistent.periodic_count."},
      {{"persistent", "location"}, pb::Modification::SET, IntValue(1),
       "Unsupported upgrade field type Enum in field vorn.engine.proto.EffectPersistent.location."},
      {{"damage"}, pb::Modification::SET, DoubleValue(1),
       "The path ends on the message vorn.engine.proto.EffectDamage, not on a value."},
      {{"persistent", "periodic_durations"}, pb::Modification::SET, DoubleValue(1),
       "The path ends on the list vorn.engine.proto.EffectPersistent.periodic_durations, not on a value."},
      {{"persistent", "periodic_durations", "-1"}, pb::Modification::SET, DoubleValue(1),
       "Invalid index \"-1\" of the list vorn.engine.proto.EffectPersistent.periodic_durations."},
      {{"damage", "damage_amount", "x"}, pb::Modification::SET, DoubleValue(1),
       "The path goes on past the value vorn.engine.proto.EffectDamage.damage_amount."},
      {{}, pb::Modification::SET, DoubleValue(1), "The path ends on the message vorn.engine.proto.Effect, not on a value."},
  };
  for (const auto& c : cases) {
    try {
      Build(c.path, c.type, c.value);
      // Reached only if nothing was thrown. Without it a modification that builds by mistake would
      // pass unnoticed, since the text comparison sits in the handler.
      ADD_FAILURE() << "built: " << c.message;
    } catch (const EffectUpgradeError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The value test comes before the type test.
  EXPECT_THROW(
      {
        try {
          // This modification is wrong twice: the field holds a string but gets a bool, and ADD is
          // unsupported for it. The expected text complains about the value, which fixes the order
          // of the two checks.
          Build({"apply_tag", "tag_name"}, pb::Modification::ADD, BoolValue(true));
        } catch (const EffectUpgradeError& e) {
          EXPECT_EQ(std::string(e.what()),
                    "Expected upgrade value to be string for field vorn.engine.proto.EffectApplyTag.tag_name but got "
                    "BoolValue.");
          // The handler has to pass the exception on, or EXPECT_THROW would see a statement that
          // ended normally and fail.
          throw;
        }
      },
      EffectUpgradeError);
}

// One cycle is BeginUpgrade, any number of ApplyUpgrade calls, then EndUpgrade. Upgrades within a
// cycle add up on the same copy, while BeginUpgrade goes back to the loaded definition.
TEST(EffectUpgrade, TheCyclePatchesACopyAndStartsFreshEachTime) {
  const pb::DataFile file = DataFromJson(R"({"effects": {"Bolt": {"damage": {"damageAmount": 10}}}})");
  // The serialized bytes are a snapshot taken before the catalog sees the file, so any write
  // through a record's definition would show in the comparison after the loop.
  const std::string loaded = file.SerializeAsString();
  EffectData effects;
  effects.Load(file);
  EffectBase& bolt = *effects.GetEffect("Bolt");
  const EffectUpgrade plus = Build({"damage", "damage_amount"}, pb::Modification::ADD, DoubleValue(5));
  const EffectUpgrade twice = Build({"damage", "damage_amount"}, pb::Modification::ADD, DoubleValue(1));
  std::string output;
  for (int level = 1; level <= 3; ++level) {
    // Without this reset, level 2 would build on the 16 left by level 1 and reach 28. Starting
    // from 10 again, the levels give 16, 22 and 28.
    bolt.BeginUpgrade();
    bolt.ApplyUpgrade(level, plus);
    bolt.ApplyUpgrade(level, twice);
    EXPECT_TRUE(bolt.EndUpgrade(CatalogSet{}, output));
    EXPECT_EQ(bolt.Proto()->damage().damage_amount(), 10 + 6 * level);  // never compounds
  }
  EXPECT_EQ(file.SerializeAsString(), loaded);  // the data file is never patched
  // With no upgrade left the record reads its definition as loaded again.
  bolt.BeginUpgrade();
  // The addresses are compared, not the contents: an unpatched record reads straight from the data
  // file. The file therefore has to outlive the catalog and must not be changed in a way that
  // moves its entries.
  EXPECT_EQ(bolt.Proto(), &file.effects(0).value());
  // A catalog handed to the next start of the level carries no upgrade over.
  bolt.ApplyUpgrade(4, plus);
  // The record now reads a patched copy, worth 10 + 5 * 4 = 30, and stays that way until something
  // resets it. ClearUpgrades does so from the catalog, without a BeginUpgrade on the record.
  EXPECT_TRUE(bolt.IsUpgraded());
  effects.ClearUpgrades();
  EXPECT_FALSE(bolt.IsUpgraded());
  EXPECT_EQ(bolt.Proto()->damage().damage_amount(), 10);
  // The slot-0 record has no definition to patch.
  effects.GetEffect(0)->ApplyUpgrade(1, plus);
  // GetEffect(0) yields a record here, not null, so callers can reach it by id and must check its
  // definition instead. Applying an upgrade to it does nothing.
  EXPECT_EQ(effects.GetEffect(0)->Proto(), nullptr);
}

// The change walk that upgrades stand on, over a message with maps: entries are found by key,
// values written in place, and nothing absent is ever created.
TEST(FieldPathForChange, MapsListsAndAbsentFields) {
  pb::DataFile file = DataFromJson(R"({"effects": {"Bolt": {"damage": {"damageAmount": 10}}, "Tag": {"applyTag": {}}},
                                      "units": {"Orc": {"references": {"weaponList": ["Axe", "Bow"]}}}})");
  // This is a full copy, independent of the edits below, and serves at the end to show that they
  // really changed the file.
  const pb::DataFile before = file;
  using Steps = std::vector<std::string>;
  // The file is captured by reference, so each walk sees the edits made before it and its target
  // points into the live message. Steps mix field names, map keys and list indices, told apart by
  // the field reached so far.
  auto change = [&](const Steps& steps) { return Proto::WalkFieldPathForChange(file, steps, Proto::FieldNames::Schema); };

  const auto amount = change({"effects", "Bolt", "damage", "damage_amount"});
  ASSERT_TRUE(amount.ok());
  // ReadScalar hands back a detached value with its type filled in. Changing the number leaves the
  // file alone until WriteScalar stores it, and the type carried along is what lets the double be
  // accepted.
  Proto::ScalarValue value = Proto::ReadScalar(amount.target);
  EXPECT_EQ(value.doubleValue, 10);
  value.doubleValue = 12.5;
  EXPECT_TRUE(Proto::WriteScalar(amount.target, value));
  EXPECT_EQ(file.effects(0).value().damage().damage_amount(), 12.5);

  // The last step is a zero-based index, so "1" selects "Bow" and leaves "Axe" in place.
  const auto weapon = change({"units", "Orc", "references", "weapon_list", "1"});
  ASSERT_TRUE(weapon.ok());
  Proto::ScalarValue name;
  // A value made by hand needs its type set along with the matching member, because WriteScalar
  // refuses a value whose type differs from the field's.
  name.type = Proto::ScalarValue::Type::String;
  name.text = "Sling";
  EXPECT_TRUE(Proto::WriteScalar(weapon.target, name));
  EXPECT_EQ(file.units(0).value().references().weapon_list(1), "Sling");
  // A value of another type is refused and writes nothing.
  EXPECT_FALSE(Proto::WriteScalar(weapon.target, value));
  EXPECT_EQ(file.units(0).value().references().weapon_list(1), "Sling");

  // Missing keys, indices past the list and absent messages stop the walk; nothing is added.
  const pb::DataFile changed = file;
  // The paths fail for different reasons: an unknown key, an index equal to the list's size, a
  // message the effect does not hold, a step beyond a scalar, and a settings message the file
  // never set.
  for (const Steps& steps : std::vector<Steps>{{"effects", "Nope", "damage", "damage_amount"},
                                               {"units", "Orc", "references", "weapon_list", "2"},
                                               {"effects", "Tag", "damage", "damage_amount"},
                                               {"effects", "Tag", "apply_tag", "tag_name", "x"},
                                               {"settings", "identifier"}}) {
    // The second step labels the failure, so a path added to this list needs at least two steps.
    EXPECT_FALSE(change(steps).ok()) << steps[1];
  }
  EXPECT_TRUE(Proto::Equals(file, changed));
  // This guards the check above it: if Equals accepted everything, or the two writes had been
  // lost, this comparison would fail.
  EXPECT_FALSE(Proto::Equals(file, before));

  // The schema walk accepts any key and index, and says where a name is missing.
  const auto schema = Proto::WalkSchemaPath(*pb::DataFile::descriptor(), Steps{"effects", "any", "damage", "damage_amount"},
                                            Proto::FieldNames::Schema);
  ASSERT_TRUE(schema.ok());
  EXPECT_EQ(schema.field->full_name(), "vorn.engine.proto.EffectDamage.damage_amount");
  const auto missing = Proto::WalkSchemaPath(*pb::DataFile::descriptor(), Steps{"effects", "any", "damage", "nope"},
                                             Proto::FieldNames::Schema);
  // The failed step is counted from zero: effects is 0, the key is 1, damage is 2 and the unknown
  // name is 3. The message reported with it is the one in which that name was looked up.
  EXPECT_EQ(missing.failedStep, 3);
  EXPECT_EQ(missing.message->full_name(), "vorn.engine.proto.EffectDamage");
}

TEST(PathSpan, Views) {
  // The spans below view this list, so it is a named variable that outlives them and not a
  // temporary.
  const std::vector<std::string> list = {"a", "b", "c"};
  const PathSpan all = PathSpan::From(list);
  EXPECT_EQ(all.Count(), 3);
  // Slice(1) drops the first element and counts again from zero, so rest[0] is "b". ToVector gives
  // an owned list for code that must keep the steps.
  const PathSpan rest = all.Slice(1);
  EXPECT_EQ(rest.Count(), 2);
  EXPECT_EQ(rest[0], "b");
  EXPECT_EQ(rest.ToVector(), (std::vector<std::string>{"b", "c"}));
  // An index past the slice throws instead of reading beyond the view. The cast to void marks the
  // result as deliberately unused.
  EXPECT_THROW(static_cast<void>(rest[5]), std::out_of_range);
}

}  // namespace
}  // namespace VORN::Engine::Data
