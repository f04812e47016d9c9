// The shared level data and the used-resource analysis, over levels loaded through the load
// pipeline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Shared/UsedResourceAnalyzer.h"
#include "LevelLoadTesting.h"
#include "math/Utilities/VivideUtil.h"

namespace VORN::Test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Engine::Simulation::ActorResource;
using Engine::Simulation::ActorResourceType;
using Platform::LogLevel;

// Units reach weapons, abilities and behaviours; effects reach each other in a cycle; actors
// reach resources through units, effects and self-creation terms.
constexpr const char* kAnalysisLevel = R"({
  "units": {
    "Tower": { "references": { "weaponList": ["Bow"], "abilityList": ["Sell"], "tagList": [{ "name": "b", "count": 1 }] } },
    "Creep": { "references": { "behaviorList": ["Slow"], "tagList": [{ "name": "A", "count": 1 }] } },
    "Unplaced": { "references": { "weaponList": ["Unused"] } },
    "Broken": { "references": { "weaponList": ["NoSuchWeapon"] } }
  },
  "weapons": {
    "Bow": { "effectName": "Loop1" },
    "Unused": { "effectName": "Lonely" }
  },
  "abilities": { "Sell": { "effect": "Hit" } },
  "behaviors": { "Slow": { "periodicEffect": "Hit" } },
  "upgrades": { "Sharper": { "effectModifications": [{ "effect": "Upgraded" }] } },
  "effects": {
    "Loop1": { "set": { "effectList": ["Loop2"] } },
    "Loop2": { "set": { "effectList": ["Loop1", "Hit"] } },
    "Hit": { "damage": {} },
    "Lonely": { "damage": {} },
    "Upgraded": { "damage": {} },
    "Kindless": {}
  },
  "actors": {
    "Tower": { "unitActor": { "resource": { "type": "PropModel", "name": "tower_model" },
      "events": [{ "actorTerm": { "unitDeath": {} }, "actions": [{ "playSound": { "soundName": "" } }, { "create": { "actor": "Flash" } }] }] } },
    "Creep": { "unitActor": { "resource": { "type": "GpuAnimation", "name": "creep_anim" } } },
    "Flash": { "modelActor": { "resource": { "type": "ParticleAnimation", "name": "flash_fx" } } },
    "BowFx": { "modelActor": { "resource": { "type": "ParticleAnimation", "name": "bow_fx" },
      "events": [{ "actorTerm": { "unitWeaponStart": { "weapon": "Bow" } }, "actions": [{ "create": {} }] }] } },
    "UnusedFx": { "modelActor": { "resource": { "type": "ParticleAnimation", "name": "unused_fx" },
      "events": [{ "actorTerm": { "unitWeaponStart": { "weapon": "Unused" } }, "actions": [{ "create": {} }] }] } },
    "SelectFx": { "modelActor": { "resource": { "type": "ParticleAnimation", "name": "select_fx" },
      "events": [{ "actorTerm": { "unitWeaponStart": { "weapon": "Unused" } }, "actions": [{ "create": {} }] },
                 { "actorTerm": { "selectionOn": {} }, "actions": [{ "create": {} }] }] } },
    "DeathFx": { "modelActor": { "resource": { "type": "ParticleAnimation", "name": "death_fx" },
      "events": [{ "actorTerm": { "unitDeath": {} }, "actions": [{ "create": {} }] },
                 { "actorTerm": { "unitDeath": {} }, "actions": [{ "create": {} }] }] } }
  },
  "triggerSettings": { "usedUnits": ["Tower", "Creep", "Broken"], "usedUpgrades": ["Sharper"], "usedTags": ["  ", "a"] },
  "ingameSettings": { "defaultHero": "" }
})";

class SharedDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The "log" flag switches the engine log and, with it, the usage chains.
    was = VivideUtil::Logging::EnableDebugLog().Value();
    VivideUtil::Logging::EnableDebugLog().SetValue(true);
    SharedDataLoader::ClearCache();
    WriteLevel(tree, "analysis", kAnalysisLevel);
    run = LoadLevel(tree.Path("levels"), "analysis");
    ASSERT_FALSE(run.failure) << FailureText(run.failure);
  }
  void TearDown() override { VivideUtil::Logging::EnableDebugLog().SetValue(was); }
  bool was = false;
  TempTree tree;
  LoadRun run;
};

TEST_F(SharedDataTest, TheAnalysisFollowsReferencesFromTheRootsOnly) {
  const SharedData& sd = run.Data();
  EXPECT_THAT(sd.UsedUnits(), ElementsAre("", "Broken", "Creep", "Tower"));  // the empty hero is kept as a name
  EXPECT_THAT(sd.UsedWeapons(), ElementsAre("Bow", "NoSuchWeapon"));
  EXPECT_THAT(sd.UsedAbilities(), ElementsAre("Sell"));
  EXPECT_THAT(sd.UsedBehaviors(), ElementsAre("Slow"));
  // The cycle ends; the upgrade's effect is used although the upgrade is in no set.
  // The empty name comes from references a record leaves empty (the ability's critical effect).
  EXPECT_THAT(sd.UsedEffects(), ElementsAre("", "Hit", "Loop1", "Loop2", "Upgraded"));
  // A self-created actor on a used weapon, one on a selection event, and one on an event that
  // cannot be classified are used; one on an unused weapon is not.
  EXPECT_THAT(sd.UsedActors(), ElementsAre("", "BowFx", "Broken", "Creep", "DeathFx", "Flash", "SelectFx", "Tower"));
  EXPECT_THAT(sd.UsedResources().at(ActorResourceType::Sound), ElementsAre(""));  // an empty sound name is recorded
  EXPECT_THAT(sd.UsedResources().at(ActorResourceType::GpuAnimation), ElementsAre("creep_anim", "invisible_unit_helper"));
  EXPECT_THAT(sd.UsedResources().at(ActorResourceType::ParticleAnimation), ElementsAre("bow_fx", "death_fx", "flash_fx", "select_fx"));
  EXPECT_EQ(sd.Used->ResourcesPathDic.at(ActorResourceType::GpuAnimation).at("invisible_unit_helper"), "NoModelIndicator");
}

TEST_F(SharedDataTest, MissingRecordsAndUnclassifiedTermsAreLoggedAndTheLoadGoesOn) {
  const auto errors = run.Messages(LogLevel::Error);
  EXPECT_TRUE(Contains(errors, "Cannot find referenced weapon NoSuchWeapon used by Trigger(UsedUnits) -> Broken(Unit) (Unit)"));
  EXPECT_TRUE(Contains(errors, "Cannot find referenced actor: Broken used by Broken(Unit) (Unit)"));
  // Once per unclassified self-creating term.
  EXPECT_EQ(CountStartingWith(errors, "Unable to determine whether actor DeathFx is used or not: "), 2);
  EXPECT_EQ(CountStartingWith(errors, "Unable to determine whether actor "), 2);
  // The empty hero name is no error.
  EXPECT_EQ(CountStartingWith(errors, "Cannot find referenced unit: "), 0);
}

TEST_F(SharedDataTest, PruningKeepsIdsAndNamesOfWhatIsUsed) {
  SharedData& sd = run.Data();
  // Ids are culture order over every definition; the pruned ones leave holes.
  EXPECT_THAT(Records(*sd.UnitTypeData), ElementsAre(std::pair(1, std::string("Broken")), std::pair(2, std::string("Creep")),
                                                     std::pair(3, std::string("Tower"))));
  EXPECT_EQ(sd.GetReferenceId("SupportedBaseUnitNames", "Tower"), 3);
  EXPECT_EQ(sd.GetReferenceId("SupportedBaseUnitNamesWithNull", "Unplaced"), 0);  // pruned
  EXPECT_EQ(sd.GetReferenceId("SupportedBaseUnitNames", ""), 0);
  EXPECT_EQ(sd.GetReferenceId("SupportedBaseUnitNames", "Nobody"), 0);
  EXPECT_TRUE(sd.UnitTypeData->IsNameValid("Unplaced"));
  EXPECT_FALSE(sd.EffectData->Exists("Lonely"));
  EXPECT_TRUE(sd.EffectData->Exists("Loop2"));
  EXPECT_FALSE(sd.ActorData->Exists("UnusedFx"));
  EXPECT_GT(sd.GetReferenceId("SupportedActorListNamesWithNull", "BowFx"), 0);
  EXPECT_EQ(sd.GetReferenceId("SupportedActorListNamesWithNull", "UnusedFx"), 0);
}

TEST_F(SharedDataTest, TagIdsStartAtTwoInCultureOrderAndIgnoreCase) {
  const auto& tags = *run.Data().TagDic;
  // "a" (trigger settings) sorts before "A" (a unit's tag); "A" is the same key and takes no id.
  EXPECT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags.at("a"), 2);
  EXPECT_EQ(tags.at("A"), 2);
  EXPECT_EQ(tags.at("B"), 3);
  EXPECT_EQ(tags.at(""), 0);
  EXPECT_EQ(run.Data().GetReferenceId("SupportedTagNames", "b"), 3);
  EXPECT_EQ(run.Data().GetReferenceId("SupportedTagNames", "nothing"), -1);
  EXPECT_EQ(run.Data().GetReferenceId("SupportedTagNames", ""), 0);
}

TEST_F(SharedDataTest, DropDownListsOutsideTheTableRaise) {
  const SharedData& sd = run.Data();
  EXPECT_EQ(sd.GetReferenceId("SupportedInGameIcons", "Tower"), -1);
  EXPECT_EQ(sd.GetReferenceId("SupportedSpawnPatterListNames", ""), 0);
  // Also a name that differs from a listed one only past the characters the lookup keys on, and
  // names too short to have them.
  for (const char* name : {"SupportedSpawnPatternListNames", "supportedBaseUnitNames", "", "SupportedAbilityNamez",
                           "SupportedWeaponNamesWithNullWithTemplatf", "Supported", "SupportedAb"}) {
    try {
      sd.GetReferenceId(name, "Tower");
      ADD_FAILURE() << name;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Doesn't support dropdown list: ") + name);
    }
  }
}

// The blobs answer an empty name in a record list with 0 without asking the level, and every
// icon field with kIconId: the level's own lookup must give the same for each list the blobs use.
TEST_F(SharedDataTest, BlobLookupsAgreeWithTheLevelOnEmptyNamesAndIcons) {
  using Engine::Data::BlobSharedData;
  using Engine::Data::Detail::ListKind;
  const SharedData& sd = run.Data();
  BlobSharedData blobs;
  blobs.References = &sd;
  for (const auto& [list, kind] : Engine::Data::Detail::kLists) {
    if (kind == ListKind::Tags) continue;
    if (kind == ListKind::Icons) {
      EXPECT_EQ(sd.GetReferenceId(list, ""), BlobSharedData::kIconId);
      EXPECT_EQ(sd.GetReferenceId(list, "Tower"), BlobSharedData::kIconId);
      continue;
    }
    EXPECT_EQ(sd.GetReferenceId(list, ""), 0) << list;
  }
  // A name is still looked up, pruned and unknown ones included.
  EXPECT_EQ(blobs.GetRecordId("SupportedBaseUnitNames", "Tower"), 3);
  EXPECT_EQ(blobs.GetRecordId("SupportedBaseUnitNamesWithNull", "Unplaced"), 0);
  EXPECT_EQ(blobs.GetRecordId("SupportedBaseUnitNames", "Nobody"), 0);
  EXPECT_EQ(blobs.GetRecordId("SupportedBaseUnitNames", ""), 0);
  EXPECT_GT(blobs.GetRecordId("SupportedActorListNamesWithNull", "BowFx"), 0);
}

TEST_F(SharedDataTest, NotUsedTellsAMissedResourceFromAMissingOne) {
  SharedData& sd = run.Data();
  sd.Available.GpuAnimationNames = {"creep_anim", "spare_anim"};
  sd.Available.WorldSpaceSpriteNames = {"icon"};
  EXPECT_FALSE(sd.NotUsed(ActorResource{ActorResourceType::GpuAnimation, "creep_anim"}));  // used
  EXPECT_TRUE(sd.NotUsed(ActorResource{ActorResourceType::GpuAnimation, "spare_anim"}));   // available, missed
  EXPECT_FALSE(sd.NotUsed(ActorResource{ActorResourceType::GpuAnimation, "ghost"}));       // neither
  EXPECT_FALSE(sd.NotUsed(ActorResource{ActorResourceType::Sprite, "icon"}));             // sprites never
}

TEST_F(SharedDataTest, DisposeDropsOnlyTheHostCallbacks) {
  SharedData& sd = run.Data();
  sd.CommitMapSaveData = [] {};
  sd.SetMapEntry = [](const std::string&) {};
  sd.IsAdsReady = [] { return true; };
  sd.ShowAds = [](std::function<void(bool)>, bool) {};
  sd.Dispose();
  EXPECT_FALSE(sd.CommitMapSaveData || sd.SetMapEntry || sd.IsAdsReady || sd.ShowAds);
  EXPECT_TRUE(sd.UnitTypeData->Exists("Tower"));
  EXPECT_NE(sd.TriggerSettings, nullptr);
  EXPECT_EQ(sd.UsedUnits().size(), 4u);
}

TEST_F(SharedDataTest, UsageTextsChainFromTheRoot) {
  const auto& paths = run.Data().Used->ResourcesPathDic;
  // The flash is created by the tower's unit actor.
  EXPECT_EQ(paths.at(ActorResourceType::ParticleAnimation).at("flash_fx"), "Tower(Unit) -> Tower(Actor) -> Flash");
  EXPECT_EQ(paths.at(ActorResourceType::ParticleAnimation).at("bow_fx"), "Bow(Weapon) -> BowFx");
}

// Hostile side data: an entity list of the wrong shapes names no unit and breaks nothing.
TEST(UsedResourceAnalysis, AnEntityListOfTheWrongShapeIsSkipped) {
  TempTree tree;
  for (const char* list : {R"({"GameEntityList": 5})", R"({"GameEntityList": [7, null, {"UnitName": 3}, {"UnitName": "Creep"}]})",
                           R"([1, 2])"}) {
    WriteLevel(tree, "shapes", R"({"units": {"Creep": {}}})", {{"GameEntityList.json", list}});
    SharedDataLoader::ClearCache();
    LoadRun run = LoadLevel(tree.Path("levels"), "shapes");
    EXPECT_FALSE(run.failure) << list;
  }
}

// Units' actors are analysed in the byte order of the unit names, whatever order the roots
// name them in, so a resource two unit actors share is first used by the smaller name. The
// pairs differ where a short comparison key could go wrong: case, a name that is another's
// prefix, a difference after the first 16 bytes, a byte above 0x7F, a NUL byte.
TEST(UsedResourceAnalysis, UnitActorsAreVisitedInTheByteOrderOfTheUnitNames) {
  struct Pair {
    const char* smaller;
    const char* larger;
  };
  const Pair pairs[] = {{"B", "a"},
                        {"Prefix", "Prefix_more"},
                        {"UnitNameLongerThan16_a", "UnitNameLongerThan16_b"},
                        {"z", "\xC3\xA9"},
                        {"ab", "ab\\u0000"},
                        {"ab\\u0000", "ab\\u0001"}};
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.smaller);
    TempTree tree;
    auto actor = [](const char* name) {
      return std::string("\"") + name + R"(": { "unitActor": { "resource": { "type": "GpuAnimation", "name": "shared_anim" } } })";
    };
    const std::string level = std::string(R"({ "units": { ")") + pair.smaller + R"(": {}, ")" + pair.larger +
                              R"(": {} }, "actors": { )" + actor(pair.smaller) + ", " + actor(pair.larger) +
                              R"( }, "triggerSettings": { "usedUnits": [")" + pair.larger + R"(", ")" + pair.smaller + R"("] } })";
    WriteLevel(tree, "order", level);
    SharedDataLoader::ClearCache();
    LoadRun run = LoadLevel(tree.Path("levels"), "order");
    ASSERT_FALSE(run.failure) << FailureText(run.failure);
    const SharedData& sd = run.Data();
    ASSERT_EQ(sd.UsedUnits().size(), 2u);
    std::string smaller = pair.smaller;
    if (const auto escape = smaller.find("\\u000"); escape != std::string::npos) {
      smaller = smaller.substr(0, escape) + static_cast<char>(smaller[escape + 5] - '0');
    }
    // The usage text is the actor's name, or its chain from the unit when usage texts are logged.
    EXPECT_THAT(sd.Used->ResourcesPathDic.at(ActorResourceType::GpuAnimation).at("shared_anim"),
                ::testing::AnyOf(smaller, smaller + "(Unit) -> " + smaller));
  }
}

// The analysis's list of met names finds a name by its record's address where it has one, by
// its bytes otherwise. Records that crowd one run of slots turn the list to bytes alone. Either
// way it answers as a set of names would: a second name of one record and a name without a
// record are names of their own, and the names come out in byte order.
TEST(UsedResourceAnalysis, MetNamesAnswerAsASetWhateverTheirRecords) {
  using NameList = Engine::Simulation::SharedData::UsedResourceAnalayzer::NameList;
  // Stand-in records: addresses in one buffer, either spread out or all of one slot for every
  // table of up to 1,024 slots (the same top ten bits of the address times the table's factor).
  static std::vector<char> buffer(1 << 20);
  std::vector<const void*> spread, crowded;
  for (std::size_t i = 0; i < 300; ++i) spread.push_back(buffer.data() + 64 * i);
  for (std::size_t offset = 0; offset < buffer.size() && crowded.size() < 300; ++offset) {
    const auto address = reinterpret_cast<std::uintptr_t>(buffer.data() + offset);
    const auto top = [](std::uintptr_t a) { return (a * 0x9E3779B97F4A7C15ull) >> 54; };
    if (top(address) == top(reinterpret_cast<std::uintptr_t>(buffer.data()))) crowded.push_back(buffer.data() + offset);
  }
  ASSERT_EQ(crowded.size(), 300u);
  for (const std::vector<const void*>* records : {&spread, &crowded}) {
    SCOPED_TRACE(records == &spread ? "spread records" : "crowded records");
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("Name_" + std::to_string(i));
    names.push_back("Alias_of_7");           // the record of Name_7 under another name
    names.push_back(std::string("a\0b", 3));  // no record, and bytes a C string would cut
    names.push_back("\xFF\xFE");
    auto recordOf = [&](std::size_t i) -> const void* { return i < 300 ? (*records)[i] : i == 300 ? (*records)[7] : nullptr; };
    NameList list;
    list.Reserve(16);  // small, so that the list grows while records arrive
    std::set<std::string, std::less<>> oracle;
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(list.Insert(names[i], recordOf(i)), oracle.insert(names[i]).second) << names[i];
      }
    }
    EXPECT_FALSE(list.Contains(""));
    EXPECT_TRUE(list.Insert(""));
    EXPECT_FALSE(list.Insert("", nullptr));
    EXPECT_TRUE(list.Contains("", nullptr));
    oracle.insert("");
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(list.Contains(names[i], recordOf(i))) << names[i];
    EXPECT_FALSE(list.Contains("Name_300", nullptr));
    EXPECT_FALSE(list.Contains("Alias_of_8", (*records)[8]));  // a known record, an unmet name
    EXPECT_THAT(list.Sorted(), ::testing::ElementsAreArray(std::vector<std::string_view>(oracle.begin(), oracle.end())));
  }
}

// Names whose hashes share their low twelve bits (the hash is not seeded): the list still answers
// as a set, before and after it grows.
TEST(UsedResourceAnalysis, MetNamesThatAllCollideAnswerAsASet) {
  using NameList = Engine::Simulation::SharedData::UsedResourceAnalayzer::NameList;
  std::vector<std::string> names;
  const std::uint64_t home = NameList::Hash("Unit_0") & 4095;
  for (int i = 0; names.size() < 400; ++i) {
    std::string name = "Unit_" + std::to_string(i);
    if ((NameList::Hash(name) & 4095) == home) names.push_back(std::move(name));
  }
  for (const bool reserved : {false, true}) {
    SCOPED_TRACE(reserved ? "reserved" : "growing");
    NameList list;
    if (reserved) list.Reserve(names.size());
    for (int round = 0; round < 2; ++round) {
      for (const std::string& name : names) EXPECT_EQ(list.Insert(name), round == 0) << name;
    }
    for (const std::string& name : names) EXPECT_TRUE(list.Contains(name)) << name;
    EXPECT_FALSE(list.Contains("Unit_x"));
    EXPECT_TRUE(list.Insert("Unit_x"));
    std::set<std::string_view> oracle(names.begin(), names.end());
    oracle.insert("Unit_x");
    EXPECT_THAT(list.Sorted(), ::testing::ElementsAreArray(std::vector<std::string_view>(oracle.begin(), oracle.end())));
  }
}

// Every definition the sample level writes itself (templates aside) is reachable from its
// roots: the analysis prunes none of them.
TEST(UsedResourceAnalysis, TheSampleLevelKeepsEveryDefinition) {
  SharedDataLoader::ClearCache();
  LoadRun run = LoadLevel(VORN_SAMPLE_LEVELS, "sample", [](SharedDataLoader::Builder& b) { b.PackagesDiskPath = VORN_PACKAGES; });
  ASSERT_FALSE(run.failure) << FailureText(run.failure);
  const SharedData& sd = run.Data();
  struct Kind {
    const char* file;
    const char* map;
    const Engine::Data::SortedNames* used;
  };
  const Kind kinds[] = {{"Unit.json", "units", &sd.UsedUnits()},          {"Weapon.json", "weapons", &sd.UsedWeapons()},
                        {"Ability.json", "abilities", &sd.UsedAbilities()}, {"Effect.json", "effects", &sd.UsedEffects()},
                        {"Behavior.json", "behaviors", &sd.UsedBehaviors()}, {"Actor.json", "actors", &sd.UsedActors()}};
  int checked = 0;
  for (const Kind& kind : kinds) {
    std::ifstream in(std::string(VORN_SAMPLE_LEVELS) + "/sample/" + kind.file);
    const auto json = nlohmann::json::parse(in);
    ASSERT_TRUE(json.contains(kind.map)) << kind.file;
    for (const auto& [name, definition] : json[kind.map].items()) {
      if (definition.value("template", false)) continue;
      EXPECT_EQ(kind.used->count(name), 1u) << kind.map << " " << name << " is not reachable";
      ++checked;
    }
  }
  EXPECT_GT(checked, 30);
}

}  // namespace
}  // namespace VORN::Test
