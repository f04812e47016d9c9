/*
 * Pins down how data upgrades change a protobuf message found by a path of field names, map keys
 * and list indexes. A single upgrade is applied directly to a message, while the pass walks the
 * data's own data_upgrades map and applies each entry at its level. Two kinds of failure are kept
 * apart: a path that cannot be followed is logged and skipped, while a path that ends on something
 * unfit raises DataUpgradeError and ends the pass. The background variant turns that error into a
 * log entry, and the last test covers the readers that return map entries and list items as
 * dynamic values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

#include "Shell/Data/DataUpgrades.h"
#include "vorn/engine/multiplayer.pb.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "proto/support/Binary.h"
#include "proto/support/Maps.h"
#include "proto/support/Message.h"

namespace VORN::BrackMoor::Data {
namespace {

namespace pb = vorn::engine::proto;
using Platform::LogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

pb::DataFieldUpgrade Upgrade(pb::DataFieldUpgrade::ValueType type, float gains, std::vector<std::string> path) {
  pb::DataFieldUpgrade upgrade;
  upgrade.set_value_type(type);
  upgrade.set_value_gains_per_level(gains);
  for (std::string& segment : path) upgrade.add_path(std::move(segment));
  return upgrade;
}

// The gain stays at zero because a SET takes its result from the value field, not from the level.
pb::DataFieldUpgrade Set(float value, std::vector<std::string> path) {
  pb::DataFieldUpgrade upgrade = Upgrade(pb::DataFieldUpgrade::SET, 0.0f, std::move(path));
  upgrade.set_float_value(value);
  return upgrade;
}

pb::Unit& PutUnit(pb::DataFile& data, const std::string& name) { return *Proto::PutEntry(*data.mutable_units(), name).mutable_value(); }

// The name must be present, since the found entry is used without a check.
const pb::Unit& UnitOf(const pb::DataFile& data, const std::string& name) { return Proto::FindEntry(data.units(), name)->value(); }

// Paths use the schema's field names, so max_health and not maxHealth; one of the path cases below
// shows the JSON name being refused.
const std::vector<std::string> MaxHealth = {"units", "Ship", "components", "health", "max_health"};
const std::vector<std::string> Regeneration = {"units", "Ship", "components", "health", "regeneration"};

// Catches only DataUpgradeError. Any other exception escapes and fails the test, so a case cannot
// pass with the wrong kind of error.
std::string ErrorText(const std::function<void()>& run) {
  try {
    run();
  } catch (const DataUpgradeError& error) {
    return error.what();
  }
  return "<no error>";
}

// ---- The arithmetic, by the field's type

TEST(DataUpgradeValues, FollowFixedPointArithmeticInTheFieldsOwnType) {
  // The type held by the variants also picks the field: an integer goes to max_health, a double to
  // regeneration.
  struct Case {
    const char* name;
    std::int32_t level;
    pb::DataFieldUpgrade upgrade;
    std::variant<std::int32_t, double> start;
    std::variant<std::int32_t, double> expected;
  };
  // Integers are floored, not truncated: 10 + 3 * 0.5 = 11.5 gives 11, -10 + 1.5 = -8.5 gives -9,
  // and setting -2.7 gives -3. The scaled double shows that the factor is rounded to a single
  // first: 1 + 2 * 0.1f becomes 1.2000000476837158, and times 100 that is 120.00000476837158. The
  // scaled integer is 2000 * (1 + 1) = 4000.
  const std::vector<Case> cases = {
      {"additive floors: 10 + 1.5", 3, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 0.5f, MaxHealth), 10, 11},
      {"additive floors toward -inf: -10 + 1.5", 3, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 0.5f, MaxHealth), -10, -9},
      {"set 2.7 on an integer", 1, Set(2.7f, MaxHealth), 40, 2},
      {"set -2.7 on an integer", 1, Set(-2.7f, MaxHealth), 40, -3},
      {"scaled by FP(1.2f) on a double", 2, Upgrade(pb::DataFieldUpgrade::SCALED, 0.1f, Regeneration), 100.0,
       120.00000476837158},
      {"additive on a double", 4, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 0.25f, Regeneration), 1.0, 2.0},
      {"scaled integer", 1, Upgrade(pb::DataFieldUpgrade::SCALED, 1.0f, MaxHealth), 2000, 4000},
  };
  for (const Case& c : cases) {
    pb::DataFile data;
    pb::HealthComponent& health = *PutUnit(data, "Ship").mutable_components()->mutable_health();
    // Only the field under test is set; the other one stays unset and is not checked afterwards.
    if (const auto* i = std::get_if<std::int32_t>(&c.start)) health.set_max_health(*i);
    if (const auto* d = std::get_if<double>(&c.start)) health.set_regeneration(*d);
    ApplyOneDataFieldUpgradeToMessage(c.level, c.upgrade, data);
    const pb::HealthComponent& after = UnitOf(data, "Ship").components().health();
    if (const auto* i = std::get_if<std::int32_t>(&c.expected)) {
      EXPECT_EQ(after.max_health(), *i) << c.name;
    }
    if (const auto* d = std::get_if<double>(&c.expected)) {
      EXPECT_EQ(after.regeneration(), *d) << c.name;
    }
  }
}

TEST(DataUpgradeValues, SinglesAndTheFixedPointTypeConversions) {
  // The float field of an upgrade record: FP(1.5f) + FP(0.5f * 2), back to a single.
  pb::DataFile data;
  pb::DataUpgrade& tier = *Proto::PutEntry(*data.mutable_data_upgrades(), "Tier").mutable_value();
  tier.add_upgrades()->set_value_gains_per_level(1.5f);
  ApplyOneDataFieldUpgradeToMessage(
      2, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 0.5f, {"data_upgrades", "Tier", "upgrades", "0", "value_gains_per_level"}),
      data);
  // The segment "0" picked the first list element inside a map entry, and 1.5 + 2 * 0.5 = 2.5 was
  // written back as a single.
  EXPECT_EQ(Proto::FindEntry(data.data_upgrades(), "Tier")->value().upgrades(0).value_gains_per_level(), 2.5f);

  // OperateAsDouble keeps the type; anything else is refused with its type's name.
  const auto identity = [](FP x) { return x; };
  EXPECT_EQ(std::get<std::int32_t>(OperateAsDouble(std::int32_t{-7}, identity)), -7);
  // Compared with the same round trip through fixed point, as 0.1f need not come back bit for bit.
  EXPECT_EQ(std::get<float>(OperateAsDouble(0.1f, identity)), FP(0.1f).AsFloat());
  EXPECT_EQ(std::get<double>(OperateAsDouble(-3.25, identity)), -3.25);
  EXPECT_EQ(ErrorText([&] { OperateAsDouble(std::string("x"), identity); }), "Unhandled type: string");
  // A default-made dynamic value counts as null, which is also what an absent map entry reads as
  // in the path tests.
  EXPECT_EQ(ErrorText([&] { OperateAsDouble(DynamicValue{}, identity); }), "Unhandled type: null");
  // The wrapper carries only the name of a type that the arithmetic does not handle, and the
  // message repeats that name.
  EXPECT_EQ(ErrorText([&] { OperateAsDouble(OtherValue{"int64"}, identity); }), "Unhandled type: int64");
}

// ---- Paths

TEST(DataUpgradePaths, AnUnsetPathIsCreatedOnTheWayAndStartsFromZero) {
  pb::DataFile data;
  PutUnit(data, "Ship").set_comment("no components yet");
  ApplyOneDataFieldUpgradeToMessage(2, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 50.0f, MaxHealth), data);
  const pb::Unit& ship = UnitOf(data, "Ship");
  ASSERT_TRUE(ship.has_components());
  ASSERT_TRUE(ship.components().has_health());
  // The missing field counts as zero, so the result is 0 + 2 * 50 = 100.
  EXPECT_EQ(ship.components().health().max_health(), 100);
  // Presence is checked apart from the value, because an unset field would also read as a plain
  // number.
  EXPECT_TRUE(ship.components().health().has_max_health());
  // Still a message the binary form reads back the same.
  pb::DataFile read;
  ASSERT_TRUE(Proto::ParseBinary(Proto::ToBinary(data), read));
  EXPECT_TRUE(Proto::Equals(read, data));
}

TEST(DataUpgradePaths, LevelsBelowOneChangeNothingAndCreateNothing) {
  // The smallest integer is included so that the level is rejected before any arithmetic could
  // overflow.
  for (const std::int32_t level : {0, -1, INT32_MIN}) {
    pb::DataFile data;
    PutUnit(data, "Ship");
    const pb::DataFile before = data;
    // The path could be created, as the test above shows, so an unchanged message proves that the
    // level is checked before the path is walked.
    ApplyOneDataFieldUpgradeToMessage(level, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 50.0f, MaxHealth), data);
    EXPECT_TRUE(Proto::Equals(data, before)) << level;
  }
}

TEST(DataUpgradePaths, UnresolvablePathsAreLoggedAndSkipped) {
  struct Case {
    const char* name;
    std::vector<std::string> path;
    std::string logged;
  };
  const std::string deep = [] {
    std::string joined = "units.Ship";
    for (int i = 0; i < 10000; ++i) joined += ".components";
    return joined;
  }();
  std::vector<std::string> deepPath = {"units", "Ship"};
  // The segment "components" exists on a unit but not inside itself, so the path fails early; its
  // length only tests that joining and walking it cope.
  deepPath.insert(deepPath.end(), 10000, "components");
  // Several cases would hit a real target if read loosely. The map does hold a unit keyed "5", yet
  // a numeric segment is not taken as a map key. With one build limit in the list, "1" is the
  // first index past the end, "+-0" would be element 0 if both signs were accepted, and 4294967296
  // is 2^32, which would wrap to 0 in 32 bits.
  const std::vector<Case> cases = {
      {"numeric key on a map", {"units", "5", "components", "health", "max_health"}, "units.5.components.health.max_health"},
      {"index on a message", {"ingame_settings", "0"}, "ingame_settings.0"},
      {"unknown field", {"units", "Ship", "components", "armour"}, "units.Ship.components.armour"},
      {"JSON name instead of the schema name", {"units", "Ship", "components", "health", "maxHealth"},
       "units.Ship.components.health.maxHealth"},
      {"key on a list", {"ingame_settings", "extra_heros", "first"}, "ingame_settings.extra_heros.first"},
      {"index out of range", {"ingame_settings", "tower_build_limits", "1", "build_limit"},
       "ingame_settings.tower_build_limits.1.build_limit"},
      {"negative index", {"ingame_settings", "tower_build_limits", "-1", "build_limit"},
       "ingame_settings.tower_build_limits.-1.build_limit"},
      {"two signs", {"ingame_settings", "tower_build_limits", "+-0", "build_limit"},
       "ingame_settings.tower_build_limits.+-0.build_limit"},
      {"index past int32", {"ingame_settings", "tower_build_limits", "4294967296", "build_limit"},
       "ingame_settings.tower_build_limits.4294967296.build_limit"},
      {"a step past a value", {"units", "Ship", "components", "health", "max_health", "more"},
       "units.Ship.components.health.max_health.more"},
      {"a step past an absent map entry", {"units", "Nobody", "components"}, "units.Nobody.components"},
      {"text that is not UTF-8", {"units", "Ship", "\xff\xfe"}, "units.Ship.\xff\xfe"},
      {"a path 10,000 fields deep", deepPath, deep},
  };
  for (const Case& c : cases) {
    pb::DataFile data;
    // The messages along these paths exist beforehand, so nothing is created on the way and the
    // data can be compared whole. A path that creates a message before failing is covered in the
    // pass test.
    PutUnit(data, "Ship").mutable_components()->mutable_health()->set_max_health(7);
    (*Proto::PutEntry(*data.mutable_units(), "5").mutable_value()).set_comment("five");
    data.mutable_ingame_settings()->add_tower_build_limits()->set_build_limit(1);
    const pb::DataFile before = data;
    // A fresh sink for each case, so the single expected line cannot come from an earlier one.
    Platform::CapturingLogSink log;
    ApplyOneDataFieldUpgradeToMessage(1, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, c.path), data);
    EXPECT_THAT(log.Messages(LogLevel::Error), ElementsAre("Can not data upgrade path: " + c.logged)) << c.name;
    EXPECT_TRUE(Proto::Equals(data, before)) << c.name;
  }
}

TEST(DataUpgradePaths, APathNestingDeeperThanTheBinaryFormFailsAfterItsLimit) {
  // An expression holds expressions: a path 10,000 fields deep through unset messages.
  pb::DataFile data;
  // The entry has no value yet, so every message on the long path below would have to be created
  // while walking.
  Proto::PutEntry(*data.mutable_trigger_global_variables(), "V");
  std::vector<std::string> path = {"trigger_global_variables", "V", "initialExpression"};
  // 3333 rounds of three names, with the literal at the end, make 10,000 fields below the initial
  // expression. Each step is a legal field, so only the nesting limit can stop the walk.
  for (int i = 0; i < 3333; ++i) path.insert(path.end(), {"logical_expression", "not_expression", "operand"});
  path.emplace_back("literal");
  Platform::CapturingLogSink log;
  ApplyOneDataFieldUpgradeToMessage(1, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, path), data);
  const std::vector<std::string> errors = log.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  // Only the beginning is compared, as the logged path is very long; rfind with position 0 is a
  // starts-with test.
  EXPECT_EQ(errors[0].rfind("Can not data upgrade path: trigger_global_variables.V.initialExpression.logical_expression.", 0), 0u);
  // What was created on the way stays within what the binary form reads back.
  pb::DataFile read;
  // The parser refuses messages nested beyond its limit, so a successful read shows that creation
  // stopped in time and the data can still be saved and loaded.
  ASSERT_TRUE(Proto::ParseBinary(Proto::ToBinary(data), read));
  EXPECT_TRUE(Proto::Equals(read, data));
}

TEST(DataUpgradePaths, ListElementsAndIndexesWithBlanksAndSigns) {
  pb::DataFile data;
  pb::InGameSettings& settings = *data.mutable_ingame_settings();
  settings.add_tower_build_limits()->set_build_limit(1);
  settings.add_tower_build_limits()->set_build_limit(5);
  // All three spellings mean index 1: surrounding blanks and a single plus sign are accepted.
  for (const std::string index : {"1", " +1 ", "\t1\n"}) {
    ApplyOneDataFieldUpgradeToMessage(
        1, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {"ingame_settings", "tower_build_limits", index, "build_limit"}), data);
  }
  EXPECT_EQ(settings.tower_build_limits(0).build_limit(), 1);
  // Each of the three rounds added one: 5 + 3 = 8, while element 0 kept its 1.
  EXPECT_EQ(settings.tower_build_limits(1).build_limit(), 8);

  // A string list element takes a SET of a string.
  settings.add_extra_heros("Old");
  pb::DataFieldUpgrade rename = Upgrade(pb::DataFieldUpgrade::SET, 0.0f, {"ingame_settings", "extra_heros", "0"});
  rename.set_string_value("New");
  ApplyOneDataFieldUpgradeToMessage(1, rename, data);
  EXPECT_THAT(settings.extra_heros(), ElementsAre("New"));
}

TEST(DataUpgradePaths, EndingOnAContainerOrAnUnfitValueRaises) {
  struct Case {
    const char* name;
    pb::DataFieldUpgrade upgrade;
    std::string error;
  };
  pb::DataFieldUpgrade setText = Upgrade(pb::DataFieldUpgrade::SET, 0.0f, MaxHealth);
  setText.set_string_value("many");
  pb::DataFieldUpgrade setNotUtf8 = Upgrade(pb::DataFieldUpgrade::SET, 0.0f, {"units", "Ship", "comment"});
  // The first byte opens a two-byte sequence, but 0x28 is no continuation byte, so the text is
  // invalid UTF-8.
  setNotUtf8.set_string_value("\xc3\x28");
  // Here the path can be followed and it is the end that does not fit, which raises instead of
  // logging. The empty path ends on the root message, and as its joined text is empty the message
  // shows two blanks in a row. An absent map entry as the last segment reads as null and raises,
  // whereas a step beyond it, as in the cases above, is only logged.
  const std::vector<Case> cases = {
      {"empty path", Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {}),
       "Invalid path  pointing at a vorn.engine.proto.DataFile"},
      {"a message", Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {"units", "Ship", "components"}),
       "Invalid path units.Ship.components pointing at a vorn.engine.proto.UnitComponents"},
      {"a map", Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {"units"}),
       "Invalid path units pointing at a map<string, vorn.engine.proto.Unit>"},
      {"a list", Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {"ingame_settings", "extra_heros"}),
       "Invalid path ingame_settings.extra_heros pointing at a repeated string"},
      {"an enum", Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {"units", "Ship", "components", "unit", "unit_type"}),
       "Unhandled type: enum vorn.engine.proto.UnitComponent.UnitType"},
      {"a string", Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {"units", "Ship", "comment"}), "Unhandled type: string"},
      {"an absent map entry", Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {"units", "Nobody"}), "Unhandled type: null"},
      {"set without a value", Upgrade(pb::DataFieldUpgrade::SET, 0.0f, MaxHealth), "No value to write into the int32 field max_health"},
      {"set a string on an integer", setText, "Can not write a string value into the int32 field max_health"},
      {"set text that is not UTF-8", setNotUtf8, "Can not write text that is not UTF-8 into the string field comment"},
  };
  for (const Case& c : cases) {
    pb::DataFile data;
    PutUnit(data, "Ship").mutable_components()->mutable_health()->set_max_health(7);
    EXPECT_EQ(ErrorText([&] { ApplyOneDataFieldUpgradeToMessage(1, c.upgrade, data); }), c.error) << c.name;
    EXPECT_EQ(UnitOf(data, "Ship").components().health().max_health(), 7) << c.name;
    // The failed upgrade on "Nobody" must not leave an empty entry behind.
    EXPECT_EQ(data.units_size(), 1) << c.name;
  }
}

TEST(DataUpgradePaths, ASetOfAStringPutsAnAbsentKeyIntoAMapOfStrings) {
  // The root need not be a DataFile; the path is resolved against whichever message is passed in.
  pb::ReplayRecord::MapData map;
  pb::DataFieldUpgrade upgrade = Upgrade(pb::DataFieldUpgrade::SET, 0.0f, {"registry_module_entry_map", "Core"});
  upgrade.set_string_value("1.2.0");
  // The first SET adds the key and the second finds it and replaces the value, so the map still
  // has one entry.
  ApplyOneDataFieldUpgradeToMessage(1, upgrade, map);
  upgrade.set_string_value("1.3.0");
  ApplyOneDataFieldUpgradeToMessage(1, upgrade, map);
  ASSERT_EQ(map.registry_module_entry_map_size(), 1);
  EXPECT_EQ(map.registry_module_entry_map(0).key(), "Core");
  EXPECT_EQ(map.registry_module_entry_map(0).value(), "1.3.0");
  // A number cannot go into it: nothing is added.
  EXPECT_EQ(ErrorText([&] { ApplyOneDataFieldUpgradeToMessage(1, Set(1.0f, {"registry_module_entry_map", "Other"}), map); }),
            "Unhandled type: null");
  // The value is refused before an entry is made for the new key.
  EXPECT_EQ(map.registry_module_entry_map_size(), 1);
}

// ---- The whole pass

TEST(DataUpgradePass, AppliesEveryUpgradeInMapThenListOrderAndStopsAtAnError) {
  pb::DataFile data;
  PutUnit(data, "Ship").mutable_components()->mutable_health()->set_max_health(10);
  // Adds one named upgrade with its level and its steps; the names below are deliberately not
  // alphabetical, so insertion order and key order differ.
  const auto add = [&data](const std::string& name, std::int32_t level, std::vector<pb::DataFieldUpgrade> upgrades) {
    pb::DataUpgrade& upgrade = *Proto::PutEntry(*data.mutable_data_upgrades(), name).mutable_value();
    upgrade.set_level(level);
    for (pb::DataFieldUpgrade& u : upgrades) *upgrade.add_upgrades() = std::move(u);
  };
  // Order shows: a set to 3 then doubling gives 6, the other way round 3.
  add("Later", 1, {Set(3.0f, MaxHealth), Upgrade(pb::DataFieldUpgrade::SCALED, 1.0f, MaxHealth)});
  // Level 0 switches an entry off; had it run, the value would have become 99.
  add("Off", 0, {Set(99.0f, MaxHealth)});
  add("Unresolvable", 1, {Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {"units", "Nobody", "x"})});
  add("Bump", 1, {Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, MaxHealth)});
  Platform::CapturingLogSink log;
  ApplyAllDataUpgrades(data);
  // In insertion order the steps give 3, then 6, then Bump makes 7. Sorted by key, Bump would come
  // first and the result would be 6. The unresolvable entry in between did not stop the pass.
  EXPECT_EQ(UnitOf(data, "Ship").components().health().max_health(), 7);
  EXPECT_THAT(log.Messages(LogLevel::Error), ElementsAre("Can not data upgrade path: units.Nobody.x"));

  // A key held twice: the last entry is the map's value for it, in a pass as in one upgrade.
  pb::DataFile twice;
  // The entries are added straight to the repeated field to get the same key twice, which is legal
  // in the binary form of a map.
  twice.add_units()->set_key("Ship");
  twice.add_units()->set_key("Ship");
  pb::DataUpgrade& both = *Proto::PutEntry(*twice.mutable_data_upgrades(), "A").mutable_value();
  both.set_level(1);
  *both.add_upgrades() = Set(4.0f, MaxHealth);
  ApplyAllDataUpgrades(twice);
  ApplyOneDataFieldUpgradeToMessage(1, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, MaxHealth), twice);
  // Both calls wrote to the second entry, 4 and then 4 + 1 = 5; the first was neither changed nor
  // given components.
  EXPECT_FALSE(twice.units(0).value().has_components());
  EXPECT_EQ(twice.units(1).value().components().health().max_health(), 5);

  // An unset message on the way stays created when the path then fails.
  pb::DataFile created;
  // The unset settings message is created by the first segment, then "0" fails because a message
  // takes no index. No roll-back follows.
  ApplyOneDataFieldUpgradeToMessage(1, Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {"settings", "0"}), created);
  EXPECT_TRUE(created.has_settings());

  // An upgrade that reaches data_upgrades itself changes what follows in the same pass.
  pb::DataFile self;
  PutUnit(self, "Ship").mutable_components()->mutable_health()->set_max_health(0);
  pb::DataUpgrade& first = *Proto::PutEntry(*self.mutable_data_upgrades(), "A").mutable_value();
  first.set_level(1);
  *first.add_upgrades() = Set(0.0f, {"data_upgrades", "B", "level"});
  pb::DataUpgrade& second = *Proto::PutEntry(*self.mutable_data_upgrades(), "B").mutable_value();
  second.set_level(1);
  *second.add_upgrades() = Upgrade(pb::DataFieldUpgrade::ADDITIVE, 5.0f, MaxHealth);
  ApplyAllDataUpgrades(self);
  // A ran first and set B's level to 0, so B was skipped when its turn came; with levels read up
  // front the result would be 5.
  EXPECT_EQ(UnitOf(self, "Ship").components().health().max_health(), 0);
  EXPECT_EQ(Proto::FindEntry(self.data_upgrades(), "B")->value().level(), 0);

  // An error ends the pass; what came before stays.
  pb::DataFile failing;
  PutUnit(failing, "Ship").mutable_components()->mutable_health()->set_max_health(1);
  pb::DataUpgrade& broken = *Proto::PutEntry(*failing.mutable_data_upgrades(), "A").mutable_value();
  broken.set_level(1);
  *broken.add_upgrades() = Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, MaxHealth);
  *broken.add_upgrades() = Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {"units"});
  *broken.add_upgrades() = Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, MaxHealth);
  EXPECT_EQ(ErrorText([&] { ApplyAllDataUpgrades(failing); }), "Invalid path units pointing at a map<string, vorn.engine.proto.Unit>");
  // The first step made 1 into 2, the second raised, and the third never ran; otherwise the value
  // would be 3.
  EXPECT_EQ(UnitOf(failing, "Ship").components().health().max_health(), 2);
}

// The first step succeeds and the second has an empty path, so the test sees both a kept result
// and an error raised on the background task.
TEST(DataUpgradePass, TheBackgroundPassEndsNormallyAndLogsItsError) {
  pb::DataFile data;
  PutUnit(data, "Ship").mutable_components()->mutable_health()->set_max_health(10);
  pb::DataUpgrade& upgrade = *Proto::PutEntry(*data.mutable_data_upgrades(), "A").mutable_value();
  upgrade.set_level(2);
  *upgrade.add_upgrades() = Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, MaxHealth);
  *upgrade.add_upgrades() = Upgrade(pb::DataFieldUpgrade::ADDITIVE, 1.0f, {});
  Platform::CapturingLogSink log;
  Platform::RoutineRunner runner;
  // The pass changes the caller's data in place while it runs, so the data has to outlive the
  // routine and is left alone until it ends.
  runner.Start(ApplyAllDataUpgradesInBackground(data));
  // Frames until the pool's task has ended (a frame a millisecond, at most a minute).
  for (int frame = 0; frame < 60000 && runner.RunningCount() > 0; ++frame) {
    // The work is done on another thread, so pumping alone would use up the frames before it had
    // time to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runner.Pump();
  }
  // Must be fatal: reading the data below while the task might still be writing to it would be a
  // data race.
  ASSERT_EQ(runner.RunningCount(), 0u);
  // Level 2 with a gain of 1 gives 10 + 2 = 12, kept although the next step failed.
  EXPECT_EQ(UnitOf(data, "Ship").components().health().max_health(), 12);
  const std::vector<std::string> exceptions = log.Messages(LogLevel::Exception);
  // The error shows up as one logged exception and does not come out of the runner, so whoever
  // waits for the routine learns of a failure only through the log.
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_THAT(exceptions[0], ::testing::HasSubstr("Invalid path  pointing at a vorn.engine.proto.DataFile"));
}

// ---- Readers for scripts

TEST(DataUpgradeReaders, DictionaryLookupAndListItems) {
  pb::DataFile data;
  PutUnit(data, "Ship").set_comment("flagship");
  data.mutable_ingame_settings()->add_extra_heros("A");
  data.mutable_ingame_settings()->add_extra_heros("B");
  const auto* units = pb::DataFile::descriptor()->FindFieldByName("units");
  const std::optional<DynamicValue> ship = GetFromDictionary(data, units, "Ship");
  ASSERT_TRUE(ship.has_value());
  // A map value that is a message comes back as a pointer to the general message type; the cast
  // below is valid because the units map holds Unit messages.
  const auto* message = std::get<const google::protobuf::Message*>(*ship);
  EXPECT_EQ(static_cast<const pb::Unit*>(message)->comment(), "flagship");
  EXPECT_FALSE(GetFromDictionary(data, units, "Nobody").has_value());
  // Asking for a key on a field that is not a map gives no value, the same answer as for an absent
  // key.
  EXPECT_FALSE(GetFromDictionary(data, pb::DataFile::descriptor()->FindFieldByName("settings"), "x").has_value());

  const auto* heroes = pb::InGameSettings::descriptor()->FindFieldByName("extra_heros");
  const std::vector<DynamicValue> items = ToList(data.ingame_settings(), heroes);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(std::get<std::string>(items[0]), "A");
  EXPECT_EQ(std::get<std::string>(items[1]), "B");
  // A map field is read as a list too, with one item for each entry.
  EXPECT_THAT(ToList(data, units), ::testing::SizeIs(1));
  // The descriptor belongs to DataFile, not to the settings message. Protobuf reflection treats
  // such a mismatch as a fatal usage error, so the reader has to notice it first and return an
  // empty list.
  EXPECT_THAT(ToList(data.ingame_settings(), units), IsEmpty()) << "a field of another message";
}

}  // namespace
}  // namespace VORN::BrackMoor::Data
