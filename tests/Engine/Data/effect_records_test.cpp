// Effect records: the fields each kind derives from its definition, the violation lines of
// every build, and rebuilds after upgrades and after the upgrades are cleared.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/EffectUpgrade.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Test::DataFromFixture;
using Test::DataFromJson;
using Test::Errors;

// The catalogs of a level with the movers, two routes (East 1, West 2) and one validator (Alive 1).
pb::DataFile WithValidatorAlive(pb::DataFile file) {
  // The file is taken by value, so the entry is added to this function's own copy. With no other
  // validator in these levels, Alive gets id 1.
  auto* entry = file.add_validators();
  entry->set_key("Alive");
  entry->mutable_value()->mutable_wave_started();
  return file;
}

// Holds the catalogs an effect build looks names up in. The catalog set keeps raw pointers to the
// movers and routes members of this same object, so a level has to stay where it was constructed:
// copying or moving it would leave the set pointing at the old members. Declaration order matters
// too, since catalogs is constructed first and the constructor body then loads the movers from the
// file it holds.
struct EffectLevel {
  explicit EffectLevel(pb::DataFile file) : catalogs(WithValidatorAlive(std::move(file))) {
    movers.Load(catalogs.file);
    // West is written before East, yet East gets id 1 and West id 2: route ids follow the names,
    // not the order in the JSON.
    routes.Load(nlohmann::ordered_json::parse(
        R"({"West": {"Route": [[[0,0,0],[4,0,0]],[[0,0,9],[4,0,9]]]}, "East": {"Route": [[[9,0,0],[12,0,0]],[[9,0,9],[12,0,9]]]}})"));
    catalogs.set.Movers = &movers;
    catalogs.set.Waypoints = &routes;
  }
  template <class T>
  T& Get(const std::string& name) {
    // A dynamic_cast of a null pointer gives null, so a missing name trips both expectations,
    // while a record of another class trips only the second.
    EffectBase* effect = catalogs.effects.GetEffect(name);
    EXPECT_NE(effect, nullptr) << name;
    auto* record = dynamic_cast<T*>(effect);
    EXPECT_NE(record, nullptr) << name << " is not of its kind's class";
    return *record;
  }
  // Returns the base pointer that other records hold in their link fields, so tests can compare
  // links by identity.
  EffectBase* Link(const std::string& name) { return catalogs.effects.GetEffect(name); }

  Test::LoadedCatalogs catalogs;
  MoverData movers;
  WaypointsData routes;
};

TEST(EffectRecords, EveryKindDerivesItsFields) {
  EffectLevel level(DataFromFixture("effects.json"));
  // The sink starts after the level is loaded, so the empty list below speaks for validation
  // alone.
  Platform::CapturingLogSink log;
  // Validation is what resolves names and fills the derived fields, so it has to run before the
  // reads below.
  EXPECT_TRUE(level.catalogs.effects.Validate(level.catalogs.set));
  EXPECT_EQ(Errors(log), std::vector<std::string>{});

  // Every definition became a record of its kind's class.
  const struct {
    const char* name;
    std::function<bool(const EffectBase*)> isClass;
  } classes[] = {
      {"Kill", [](auto* e) { return dynamic_cast<const EffectKill*>(e); }},
      {"Teleport", [](auto* e) { return dynamic_cast<const EffectTeleport*>(e); }},
      {"Rally", [](auto* e) { return dynamic_cast<const EffectSetRallyPoint*>(e); }},
      {"Remove", [](auto* e) { return dynamic_cast<const EffectRemove*>(e); }},
      {"Stop", [](auto* e) { return dynamic_cast<const EffectStop*>(e); }},
      {"IssueCommand", [](auto* e) { return dynamic_cast<const EffectIssueCommand*>(e); }},
      {"ApplyTag", [](auto* e) { return dynamic_cast<const EffectApplyTag*>(e); }},
      {"RemoveTag", [](auto* e) { return dynamic_cast<const EffectRemoveTag*>(e); }},
  };
  // For these kinds the test checks the class only; the kinds with derived fields are fetched
  // through Get further down, which checks their class on the way.
  for (const auto& c : classes) EXPECT_TRUE(c.isClass(level.Link(c.name))) << c.name;
  EXPECT_NE(dynamic_cast<const EffectNone*>(level.catalogs.effects.GetEffect(0)), nullptr);

  // Lookups converted to the record's class.
  EXPECT_EQ(level.catalogs.effects.GetEffect<EffectDamage>("Hit"), level.Link("Hit"));
  EXPECT_EQ(level.catalogs.effects.GetEffect<EffectDamage>(level.Link("Hit")->EffectId), level.Link("Hit"));
  // Asking for an existing record as the wrong class throws, where an unknown or pruned name gives
  // null.
  EXPECT_THROW(level.catalogs.effects.GetEffect<EffectHeal>("Hit"), std::bad_cast);
  EXPECT_EQ(level.catalogs.effects.GetEffect<EffectNone>(0), level.catalogs.effects.GetEffect(0));

  EffectBase* hit = level.Link("Hit");
  EffectBase* mend = level.Link("Mend");
  EffectBase* kill = level.Link("Kill");
  EffectBase* area = level.Link("Area");

  // The list keeps order and duplicates, so Hit appears twice as the same pointer, while the kind
  // set below shrinks to two entries.
  EXPECT_EQ(level.Get<EffectSet>("Set").EffectList, (std::vector<EffectBase*>{hit, mend, hit}));
  EXPECT_EQ(level.Get<EffectSet>("Set").EffectTypeSet, (std::set<EffectType>{EffectType::Damage, EffectType::Heal}));

  const auto& missile = level.Get<EffectLaunchMissile>("Missile");
  EXPECT_EQ(missile.FinalEffect, hit);
  EXPECT_EQ(missile.MissileEffect, kill);
  EXPECT_EQ(missile.StartEffect, mend);
  EXPECT_EQ(missile.AreaSearchEffect, area);
  // Units and movers live in other catalogs and are held as a name with an id, while the links to
  // effects above are direct pointers.
  EXPECT_EQ(missile.MissileUnit, DataReference("Orc", 1));
  EXPECT_EQ(missile.Mover, DataReference("Arc", 1));

  EXPECT_EQ(level.Get<EffectDamage>("Hit").DamageAmount, FP(12.5));

  const auto& search = level.Get<EffectAreaSearch>("Area");
  EXPECT_EQ(search.CasterFlag, pb::EffectAreaSearch::EXCLUDE);
  EXPECT_EQ(search.SourceFlag, pb::EffectAreaSearch::INCLUDE);
  EXPECT_EQ(search.TargetFlag, pb::EffectAreaSearch::EXCLUDE);
  EXPECT_EQ(search.SearchFilter.enemy(), pb::SearchFilter::REQUIRED);
  // An assertion, because the next line reads through the optional and must not run when it is
  // empty.
  ASSERT_TRUE(search.AreaSearchType.has_value());
  EXPECT_EQ(search.AreaSearchType->circle().radius(), 2.5);
  EXPECT_EQ(search.MaxUnitCount, 3);
  EXPECT_EQ(search.FinalEffect, hit);
  EXPECT_EQ(search.MissingEffect, mend);

  const auto& persist = level.Get<EffectPersistent>("Persist");
  EXPECT_EQ(persist.PeriodicEffects, (std::vector<EffectBase*>{hit, mend, hit}));
  EXPECT_EQ(persist.StartEffect, kill);
  EXPECT_EQ(persist.FinalEffect, mend);

  const auto& spawn = level.Get<EffectSpawn>("Spawn");
  EXPECT_EQ(spawn.Unit, DataReference("Orc", 1));
  EXPECT_EQ(spawn.Count, 2);
  // Unlike the links of the persistent effect, a spawn holds its effect as a name and id, so the
  // check compares against the id of Mend.
  EXPECT_EQ(spawn.Effect, DataReference("Mend", mend->EffectId));
  EXPECT_TRUE(spawn.SpawnOnNavmesh);

  const auto& troop = level.Get<EffectSpawnTroop>("Troop");
  EXPECT_FALSE(troop.SpawnUpTo);
  EXPECT_EQ(troop.Unit, DataReference("Troll", 2));
  EXPECT_EQ(troop.Count, 5);
  EXPECT_EQ(troop.PositionOffset, FVector(FP(1), FP(-0.5), FP(2)));

  const auto& morph = level.Get<EffectMorph>("Morph");
  EXPECT_EQ(morph.TargetEntityRef, DataReference("Troll", 2));
  EXPECT_FALSE(morph.PreserveHealthPercentage);
  EXPECT_TRUE(morph.PreserveManaPercentage);
  const auto& morphTroop = level.Get<EffectMorphTroop>("MorphTroop");
  EXPECT_EQ(morphTroop.TargetEntityRef, DataReference("Orc", 1));
  EXPECT_TRUE(morphTroop.PreserveHealthPercentage);  // no parameters
  EXPECT_TRUE(morphTroop.PreserveManaPercentage);

  EXPECT_EQ(level.Get<EffectApplyBehavior>("ApplyBehavior").PassiveBehavior, DataReference("Burn", 1));
  EXPECT_EQ(level.Get<EffectRemoveBehavior>("RemoveBehavior").PassiveBehavior, DataReference("Burn", 1));

  const auto& cases = level.Get<EffectSwitch>("Switch").Cases;
  // The size has to be right before the two cases are indexed.
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_EQ(cases[0].Effect, DataReference("Hit", hit->EffectId));
  EXPECT_EQ(cases[0].Validator, DataReference("Alive", 1));
  EXPECT_TRUE(cases[0].Proto.fall_through());
  EXPECT_EQ(cases[1].Effect, DataReference("Mend", mend->EffectId));
  // A case without a validator gets the default reference. That is valid, whereas a named
  // validator that cannot be found fails the build.
  EXPECT_EQ(cases[1].Validator, DataReference());

  const auto& nearest = level.Get<EffectSetWaypoints>("Route");
  EXPECT_TRUE(nearest.UseNaturalDispersal);
  // The allowed routes are stored as ids, here East 1 and West 2.
  EXPECT_EQ(nearest.AllowedRoutes, (std::set<std::int32_t>{1, 2}));
  // A definition chooses either the nearest route or a named one. With the nearest, the named
  // reference stays empty; with a name, the set of allowed routes stays unset, as checked for
  // RouteByName.
  EXPECT_EQ(nearest.Waypoints, DataReference());
  EXPECT_EQ(nearest.SetWaypointsProto.waypoints().nearest_waypoint().allowed_routes_size(), 2);
  const auto& named = level.Get<EffectSetWaypoints>("RouteByName");
  EXPECT_EQ(named.Waypoints, DataReference("West", 2));
  EXPECT_FALSE(named.AllowedRoutes.has_value());

  EXPECT_EQ(level.Get<EffectDisengage>("Disengage").DisengageProto.location(), pb::EffectUnitTarget::CASTER_UNIT);

  const auto& sell = level.Get<EffectSell>("Sell");
  EXPECT_EQ(sell.ValueType, pb::VALUE);
  EXPECT_EQ(sell.Refund, FP(0.75));
  EXPECT_TRUE(sell.UnitCostOnly);
  EXPECT_EQ(level.Get<EffectHeal>("Mend").ValueType, pb::VALUE);
  EXPECT_EQ(level.Get<EffectHeal>("Mend").HealAmount, FP(4));

  EXPECT_EQ(level.Get<EffectAddGold>("AddGold").Amount, FP(7));
  EXPECT_EQ(level.Get<EffectConsumeMana>("Mana").Amount, FP(3));
  EXPECT_EQ(level.Get<EffectSetBounty>("Bounty").Amount, FP(2.5));
  // A negative distance is kept as it is; the sign is not clamped or rejected.
  EXPECT_EQ(level.Get<EffectTeleportAlongWaypoint>("Walk").Distance, FP(-1.25));

  const auto& enumerate = level.Get<EffectEnumerateUnitList>("Enumerate");
  EXPECT_EQ(enumerate.SearchEffect, area);
  EXPECT_EQ(enumerate.ImpactEffect, hit);
  EXPECT_EQ(enumerate.MissingEffect, mend);
  EXPECT_EQ(enumerate.ValidatorRef, DataReference("Alive", 1));
  EXPECT_EQ(enumerate.IterationMode, pb::EffectEnumerateUnitList::FALL_THROUGH);
  EXPECT_TRUE(enumerate.RepeatList);
  EXPECT_EQ(enumerate.StepCount, 4);
  EXPECT_EQ(enumerate.StepDelay, FP(0.5));
  EXPECT_TRUE(enumerate.UpdateSource);

  const auto& modify = level.Get<EffectModifyUnit>("ModifyUnit");
  EXPECT_EQ(modify.ModifyType, pb::EffectModifyUnit::SET);
  // An ability named in the definition limits the change to it; with no name or tag the flag would
  // be true, as the table of cases further down shows.
  EXPECT_FALSE(modify.ApplyToAllAbilities);

  const auto& issue = level.Get<EffectIssueAbility>("IssueAbility");
  EXPECT_EQ(issue.IssueType, pb::EffectIssueAbility::kAbilityName);
  EXPECT_EQ(issue.AbilityRef, DataReference("Blink", 1));
  // The issue type mirrors which oneof case is set. With an ability name the tag stays empty, and
  // with a tag the text is taken over into AbilityTag.
  EXPECT_EQ(issue.AbilityTag, "");
}

// One effect "E" built beside a unit, a behaviour, an ability, a mover, a damage effect "Hit"
// and an area search "Area".
EffectLevel LevelWith(const std::string& effect) {
  // The effect text is spliced in as the value of E, and the two closing braces end the effects
  // object and the root. The level is returned as a temporary, which C++17 constructs directly in
  // the caller's variable, so the pointers into its own members remain right.
  return EffectLevel(DataFromJson(
      R"({"units": {"Orc": {}}, "behaviors": {"Burn": {}}, "abilities": {"Blink": {}}, "movers": {"Arc": {}},
          "effects": {"Hit": {"damage": {}}, "Area": {"areaSearch": {"areaSearchType": {"circle": {}}}}, "E": )" +
      effect + "}}"));
}

TEST(EffectRecords, BuildLinesAndLoggedProblems) {
  // Each row gives the definition of E, the expected result of its build, the exact text appended
  // to the output, the lines sent to the log, and an optional look at the fields. Output and log
  // are separate channels: a spawnTroop with neither count, an areaSearch without a type and a
  // setWaypoints without waypoints are logged but still pass, whereas text in the output goes with
  // a failed build.
  const struct {
    const char* effect;
    bool ok;
    const char* output;
    std::vector<std::string> logged;
    std::function<void(EffectLevel&)> check;
  } cases[] = {
      {R"({"removeTag": {}})", false, "RemoveTag \"E\" : Tag name must not be empty.\n", {}, nullptr},
      {R"({"applyTag": {}})", false, "ApplyTag \"E\" : Tag name must not be empty.\n", {}, nullptr},
      {R"({"damage": {"damageAmount": -1}})", false, "Damage \"E\" : Invalid damage amount -1.\n", {}, nullptr},
      {R"({"damage": {"damageAmount": 0}})", true, "", {}, nullptr},
      {R"({"heal": {"healAmount": -0.5}})", false, "Heal \"E\" : Invalid heal amount -0.5.\n", {}, nullptr},
      {R"({"set": {}})", false, "Set \"E\" : Empty Effect List.\n", {}, nullptr},
      {R"({"set": {"effectList": ["E"]}})", false, "Set \"E\" : Cannot reference self in List.\n", {},
       [](EffectLevel& l) { EXPECT_TRUE(l.Get<EffectSet>("E").EffectList.empty()); }},
      {R"({"set": {"effectList": ["Hit", "Nope"]}})", false, "Set \"E\": invalid effect name \"Nope\".\n", {},
       [](EffectLevel& l) { EXPECT_EQ(l.Get<EffectSet>("E").EffectList, std::vector<EffectBase*>{l.Link("Hit")}); }},
      {R"({"persistent": {"startEffect": "E", "periodicEffects": ["Hit", "Gone"]}})", false,
       "Persistent \"E\": invalid effect name \"Gone\".\nPersistent \"E\" : Cannot reference self as start effect.\n", {},
       [](EffectLevel& l) {
         // A start effect that names its own record is dropped to null. Its line comes after the
         // one for Gone, so the periodic names are resolved before the self check is reported.
         EXPECT_EQ(l.Get<EffectPersistent>("E").StartEffect, nullptr);
         // A name that cannot be resolved is left out, with no null in its place, so the list
         // holds one entry and not two.
         EXPECT_EQ(l.Get<EffectPersistent>("E").PeriodicEffects, std::vector<EffectBase*>{l.Link("Hit")});
       }},
      {R"({"enumerateUnitList": {"searchEffect": "Hit", "impactEffect": ""}})", false,
       "EnumerateUnitList \"E\" : Invalid search effect reference <Hit>. The effect must be an area search effect\n"
       "EnumerateUnitList \"E\" : Invalid impact effect reference <>.\n",
       {}, nullptr},
      {R"({"enumerateUnitList": {"searchEffect": "Nope", "impactEffect": "Hit", "missingEffect": "Gone", "validator": "Dead"}})",
       false,
       "EnumerateUnitList \"E\" : Invalid search effect reference <Nope>.\n"
       "EnumerateUnitList \"E\" : Invalid missing effect <Gone>.\n "
       "EnumerateUnitList \"E\" : Invalid validator reference<Dead>.\n ",
       {}, [](EffectLevel& l) { EXPECT_EQ(l.Get<EffectEnumerateUnitList>("E").ImpactEffect, l.Link("Hit")); }},
      {R"({"enumerateUnitList": {"searchEffect": "Area", "impactEffect": "Hit", "useSearchLocation": {}}})", true, "", {},
       [](EffectLevel& l) { EXPECT_EQ(l.Get<EffectEnumerateUnitList>("E").StepDelay, FP::Zero); }},
      {R"({"spawnTroop": {"unit": "Orc", "maxCount": 3, "spawnCount": 5}})", true, "", {},
       [](EffectLevel& l) {
         // When both counts are given, maxCount wins: 3 is taken over the spawnCount of 5, and
         // SpawnUpTo records that the number is an upper limit.
         EXPECT_TRUE(l.Get<EffectSpawnTroop>("E").SpawnUpTo);
         EXPECT_EQ(l.Get<EffectSpawnTroop>("E").Count, 3);
         EXPECT_EQ(l.Get<EffectSpawnTroop>("E").PositionOffset, FVector());
       }},
      {R"({"spawnTroop": {"unit": "Orc"}})", true, "",
       {"Effect Data Error: SpawnTroopEffect with name \"E\" must have <MaxCount> or <SpawnCount> defined."}, nullptr},
      {R"({"spawnTroop": {"unit": "Elf", "spawnCount": 1}})", false, "SpawnTroop \"E\": invalid unit name \"Elf\".\n", {},
       nullptr},
      {R"({"spawn": {"unit": "Orc"}})", false, "Spawn \"E\": invalid count.\n", {}, nullptr},
      {R"({"spawn": {"count": 1, "effect": "Gone"}})", false,
       "Spawn \"E\": invalid unit name \"\".\nSpawn \"E\": invalid effect name \"Gone\".\n", {},
       [](EffectLevel& l) { EXPECT_EQ(l.Get<EffectSpawn>("E").Effect, DataReference("Gone", 0)); }},
      {R"({"modifyUnit": {"modifyAbilityCooldown": {}}})", true, "", {},
       [](EffectLevel& l) {
         // The default modify type depends on what is modified: a cooldown without a type gives
         // SET, while mana and charge counts give ADD.
         EXPECT_EQ(l.Get<EffectModifyUnit>("E").ModifyType, pb::EffectModifyUnit::SET);
         EXPECT_TRUE(l.Get<EffectModifyUnit>("E").ApplyToAllAbilities);
       }},
      {R"({"modifyUnit": {"modifyMana": {}}})", true, "", {},
       [](EffectLevel& l) { EXPECT_EQ(l.Get<EffectModifyUnit>("E").ModifyType, pb::EffectModifyUnit::ADD); }},
      {R"({"modifyUnit": {"modifyShield": {"modifyType": "SET"}}})", true, "", {},
       [](EffectLevel& l) { EXPECT_EQ(l.Get<EffectModifyUnit>("E").ModifyType, pb::EffectModifyUnit::SET); }},
      {R"({"modifyUnit": {"modifyAbilityChargeCount": {"abilityTag": "x"}}})", true, "", {},
       [](EffectLevel& l) {
         EXPECT_EQ(l.Get<EffectModifyUnit>("E").ModifyType, pb::EffectModifyUnit::ADD);
         // A tag alone is enough to narrow the change. An empty ability name does not narrow it,
         // as the next row shows.
         EXPECT_FALSE(l.Get<EffectModifyUnit>("E").ApplyToAllAbilities);
       }},
      {R"({"modifyUnit": {"modifyAbilityCooldown": {"abilityName": ""}}})", true, "", {},
       [](EffectLevel& l) { EXPECT_TRUE(l.Get<EffectModifyUnit>("E").ApplyToAllAbilities); }},
      {R"({"modifyUnit": {"modifyAbilityCooldown": {"abilityName": "Nope"}}})", false,
       "ModifyUnit \"E\" : Invalid ability reference <Nope>.\n", {}, nullptr},
      {R"({"modifyUnit": {}})", false, "ModifyUnit \"E\" : Invalid type <None>.\n", {}, nullptr},
      {R"({"issueAbility": {}})", false, "IssueAbility \"E\" : Unsupported ability reference type: <None>.\n ", {}, nullptr},
      {R"({"issueAbility": {"abilityTag": ""}})", false, "IssueAbility \"E\" : Invalid ability tag: <>.\n ", {}, nullptr},
      {R"({"issueAbility": {"abilityTag": "fire"}})", true, "", {},
       [](EffectLevel& l) {
         // A tag needs no match in the catalogs: no ability in this level is given the tag fire,
         // yet the build passes. An ability name has to resolve, and an empty tag is refused.
         EXPECT_EQ(l.Get<EffectIssueAbility>("E").IssueType, pb::EffectIssueAbility::kAbilityTag);
         EXPECT_EQ(l.Get<EffectIssueAbility>("E").AbilityTag, "fire");
       }},
      {R"({"issueAbility": {"abilityName": "Nope"}})", false,
       "IssueAbility \"E\" : Unknown ability with name: <Nope>.\n ", {}, nullptr},
      {R"({"areaSearch": {"effect": "Hit"}})", true, "", {"Effect Data Load Error: missing area search type \"E\"."},
       [](EffectLevel& l) { EXPECT_FALSE(l.Get<EffectAreaSearch>("E").AreaSearchType.has_value()); }},
      {R"({"areaSearch": {"areaSearchType": {}, "missingEffect": "Gone"}})", false,
       "AreaSearch \"E\": invalid effect name \"Gone\".\n", {"Effect Data Load Error: missing area search type \"E\"."},
       nullptr},
      {R"({"setWaypoints": {}})", true, "", {"Invalid waypoints in effect \"E\"."}, nullptr},
      {R"({"setWaypoints": {"waypoints": {"waypointsName": "North"}}})", false,
       "SetWaypoints \"E\" : Invalid waypoint reference in switch <North>.\n", {}, nullptr},
      {R"({"setWaypoints": {"waypoints": {"nearestWaypoint": {"allowedRoutes": ["East", "North"]}}}})", false,
       "SetWaypoints \"E\" : Invalid waypoint reference in AllowedRoutes <North>.\n", {},
       [](EffectLevel& l) { EXPECT_EQ(l.Get<EffectSetWaypoints>("E").AllowedRoutes, std::set<std::int32_t>{1}); }},
      {R"({"setWaypoints": {"waypoints": {"nearestWaypoint": {}}}})", true, "", {},
       [](EffectLevel& l) { EXPECT_FALSE(l.Get<EffectSetWaypoints>("E").AllowedRoutes.has_value()); }},
      {R"({"setWaypoints": {"waypoints": {"fromUnit": "CASTER_UNIT"}}})", true, "", {}, nullptr},
      {R"({"switchEffect": {"cases": [{"effect": ""}, {"effect": "Hit", "validator": "Dead"}]}})", false,
       "SwitchEffect \"E\" : Invalid effect reference in switch <>.\n"
       "SwitchEffect \"E\" : Invalid validator reference in switch <Dead>.\n",
       {}, [](EffectLevel& l) { EXPECT_EQ(l.Get<EffectSwitch>("E").Cases.size(), 2u); }},
      {R"({"applyBehavior": {"behavior": "Freeze"}})", false, "ApplyBehavior \"E\" : Invalid behavior reference <Freeze>.\n",
       {}, nullptr},
      {R"({"removeBehavior": {}})", false, "RemoveBehavior \"E\" : Invalid behavior reference <>.\n", {}, nullptr},
      {R"({"morph": {"targetUnit": "Elf"}})", false, "Morph \"E\" : Invalid unit reference <Elf>.\n", {}, nullptr},
      {R"({"launchMissile": {"mover": "Zig", "missileUnit": "Elf", "effect": "Gone"}})", false,
       "LaunchMissile \"E\": invalid effect name \"Gone\".\nLaunchMissile \"E\": invalid unit name \"Elf\".\n"
       "LaunchMissile \"E\" : Invalid mover reference <Zig>.\n",
       {}, [](EffectLevel& l) { EXPECT_EQ(l.Get<EffectLaunchMissile>("E").Mover, DataReference("Zig", 0)); }},
      {R"({"launchMissile": {}})", true, "", {}, nullptr},
      {R"({"sell": {"refund": -2}})", true, "", {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    // A fresh level for each row, so that no derived field or link from an earlier build carries
    // over.
    EffectLevel level = LevelWith(c.effect);
    EffectBase& record = *level.catalogs.effects.GetEffect("E");
    std::string output;
    // Created after loading, so only messages of the build itself are compared.
    Platform::CapturingLogSink log;
    // Only the record E is built here, not the whole catalog. That is why the output has no
    // heading and the log has no line saying that validation for the effect failed. Links to Hit
    // and Area still resolve, since those records exist from loading on.
    EXPECT_EQ(record.Validate(level.catalogs.set, output), c.ok);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(Errors(log), c.logged);
    // An empty std::function tests as false, so the rows that pass nullptr skip this step.
    if (c.check) c.check(level);
  }
}

TEST(EffectRecords, CatalogValidationLogsUnderItsHeading) {
  Platform::CapturingLogSink log;
  // The sink already exists when the level is loaded, so the complaint about the kind of E is
  // captured as well and comes first.
  EffectLevel level(DataFromJson(R"({"effects": {"A": {"damage": {"damageAmount": -2}}, "B": {"set": {"effectList": ["A", "C"]}},
                                      "C": {"kill": {}}, "D": {"spawnTroop": {}}, "E": {}}})"));
  EXPECT_FALSE(level.catalogs.effects.Validate(level.catalogs.set));
  // The log is in order of time. Loading reports E, then each failing record gets its own line in
  // id order, with the spawn count message of D just before its failure. The collected output of A
  // and D comes last as a single message under one heading. B passes although A, which it lists,
  // failed; E is reported at load and adds no line to the validation.
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Effect Data Error: Invalid effect type \"None\" of effect \"E\".",
                             "Validation for effect \"A\" has failed.",
                             "Effect Data Error: SpawnTroopEffect with name \"D\" must have <MaxCount> or <SpawnCount> defined.",
                             "Validation for effect \"D\" has failed.",
                             "Effect Data Validation Failed: \nDamage \"A\" : Invalid damage amount -2.\n"
                             "SpawnTroop \"D\": invalid unit name \"\".\n"}));
  // Failed records keep what they could derive; the kind sets still follow the links.
  EXPECT_EQ(level.Get<EffectSet>("B").EffectTypeSet, (std::set<EffectType>{EffectType::Damage, EffectType::Kill}));
}

TEST(EffectRecords, HugeListsAndSelfReferences) {
  // A set naming one effect 10,000 times keeps every entry; one naming itself 10,000 times
  // reports each and ends empty without reporting the empty list.
  pb::DataFile file = DataFromJson(R"({"effects": {"Hit": {"damage": {}}, "Many": {"set": {}}, "Me": {"set": {}}}})");
  // The entries are filled through the message because 10,000 repeated names would be unwieldy in
  // the JSON text. This has to happen before the level is built from the file.
  for (auto& entry : *file.mutable_effects()) {
    for (int i = 0; i < 10000; ++i) {
      if (entry.key() == "Many") entry.mutable_value()->mutable_set()->add_effect_list("Hit");
      if (entry.key() == "Me") entry.mutable_value()->mutable_set()->add_effect_list("Me");
    }
  }
  EffectLevel level(std::move(file));
  std::string output;
  EXPECT_TRUE(level.Get<EffectSet>("Many").Validate(level.catalogs.set, output));
  // Repeated names are neither merged nor capped.
  EXPECT_EQ(level.Get<EffectSet>("Many").EffectList.size(), 10000u);
  EXPECT_FALSE(level.Get<EffectSet>("Me").Validate(level.catalogs.set, output));
  EXPECT_TRUE(level.Get<EffectSet>("Me").EffectList.empty());
  std::string line = "Set \"Me\" : Cannot reference self in List.\n";
  // The output is shared by both builds and only appended to, so an exact size also shows that
  // Many wrote nothing. One line is 42 bytes, which makes 420,000 in all.
  EXPECT_EQ(output.size(), 10000 * line.size());
  // The message about an empty list belongs to a definition that lists nothing. Here the
  // definition has entries, and the list is empty only because each was refused.
  EXPECT_EQ(output.find("Empty"), std::string::npos);

  // A name that is not UTF-8 is reported byte for byte.
  pb::Effect bad;
  bad.mutable_set()->add_effect_list("Hit");
  // The name is set through the message and not through JSON, whose text has to be valid Unicode.
  // The explicit length takes exactly these two bytes.
  bad.mutable_set()->add_effect_list(std::string("\xff\xfe", 2));
  // This record stands outside the catalog, with an id of its own choosing, and refers to the
  // local message, which therefore has to outlive it. Its names are still looked up in the level's
  // catalogs, so Hit resolves to the loaded record.
  EffectSet odd(99, "Odd", &bad);
  output.clear();
  EXPECT_FALSE(odd.Validate(level.catalogs.set, output));
  EXPECT_EQ(output, "Set \"Odd\": invalid effect name \"\xff\xfe\".\n");
  // The bad name fails the build but does not discard the good entry before it.
  EXPECT_EQ(odd.EffectList, std::vector<EffectBase*>{level.Link("Hit")});
}

// Builds an upgrade that replaces a string field. The path uses the schema's snake_case field
// names, beginning with the kind's own case, and not the camelCase names of the JSON.
EffectUpgrade SetString(const std::vector<std::string>& path, const std::string& value) {
  pb::Modification::ModificationValue operand;
  operand.set_string_value(value);
  return EffectUpgrade::Build(PathSpan::From(path), pb::Modification::SET, operand);
}

TEST(EffectRecords, UpgradesRebuildAndNeverOutliveTheirPlay) {
  EffectLevel level(DataFromJson(R"({"abilities": {"Blink": {}}, "effects": {
      "Hit": {"damage": {"damageAmount": 10}}, "Mend": {"heal": {}}, "Set": {"set": {"effectList": ["Hit", "Mend"]}},
      "Arrow": {"launchMissile": {"missileEffect": "Hit"}},
      "Cool": {"modifyUnit": {"modifyAbilityCooldown": {"abilityName": ""}}}}})"));
  EffectData& effects = level.catalogs.effects;
  // The first build sets the baseline that later rebuilds and the final clearing are compared
  // with; without it the remaining steps would mean nothing.
  ASSERT_TRUE(effects.Validate(level.catalogs.set));
  EffectBase* hit = level.Link("Hit");
  EffectBase* mend = level.Link("Mend");
  std::string output;

  // A rebuilt set holds each listed effect once, as before, and keeps its kind set.
  auto& set = level.Get<EffectSet>("Set");
  // An upgrade cycle with nothing applied still rebuilds the record. If a rebuild appended without
  // clearing first, the two entries would have grown to eight after three rounds.
  for (int round = 0; round < 3; ++round) {
    set.BeginUpgrade();
    EXPECT_TRUE(set.EndUpgrade(level.catalogs.set, output));
  }
  EXPECT_EQ(set.EffectList, (std::vector<EffectBase*>{hit, mend}));
  EXPECT_EQ(set.EffectTypeSet, (std::set<EffectType>{EffectType::Damage, EffectType::Heal}));

  // Patched numbers and names reach the fields; a value that the upgrade clears clears its field.
  auto& damage = level.Get<EffectDamage>("Hit");
  pb::Modification::ModificationValue five;
  five.set_double_value(5);
  damage.BeginUpgrade();
  // The first argument multiplies the operand: 2 times 5 added to the defined 10 gives 20. The
  // field shows the new amount once EndUpgrade has rebuilt the record.
  damage.ApplyUpgrade(2, EffectUpgrade::Build(PathSpan::From({"damage", "damage_amount"}), pb::Modification::ADD, five));
  EXPECT_TRUE(damage.EndUpgrade(level.catalogs.set, output));
  EXPECT_EQ(damage.DamageAmount, FP(20));

  auto& arrow = level.Get<EffectLaunchMissile>("Arrow");
  arrow.BeginUpgrade();
  // An empty name means no link, so the rebuild succeeds and the pointer becomes null. A name that
  // is not empty but unknown would be an error.
  arrow.ApplyUpgrade(1, SetString({"launch_missile", "missile_effect"}, ""));
  EXPECT_TRUE(arrow.EndUpgrade(level.catalogs.set, output));
  EXPECT_EQ(arrow.MissileEffect, nullptr);

  auto& cool = level.Get<EffectModifyUnit>("Cool");
  EXPECT_TRUE(cool.ApplyToAllAbilities);
  cool.BeginUpgrade();
  // Naming an ability turns the change from all abilities to this one. Blink has to exist in the
  // ability catalog, or the rebuild would fail.
  cool.ApplyUpgrade(1, SetString({"modify_unit", "modify_ability_cooldown", "ability_name"}, "Blink"));
  EXPECT_TRUE(cool.EndUpgrade(level.catalogs.set, output));
  EXPECT_FALSE(cool.ApplyToAllAbilities);

  // An upgrade that breaks the record fails the rebuild with its line.
  auto& mendRecord = level.Get<EffectHeal>("Mend");
  pb::Modification::ModificationValue minus;
  minus.set_double_value(-3);
  mendRecord.BeginUpgrade();
  mendRecord.ApplyUpgrade(1, EffectUpgrade::Build(PathSpan::From({"heal", "heal_amount"}), pb::Modification::SET, minus));
  EXPECT_FALSE(mendRecord.EndUpgrade(level.catalogs.set, output));
  // The same output string went through each rebuild above, so finding only this line shows that
  // the successful ones wrote nothing.
  EXPECT_EQ(output, "Heal \"Mend\" : Invalid heal amount -3.\n");

  // Handing the catalog on drops every upgrade and rebuilds what the upgrades had derived,
  // including a record whose cycle was begun but never ended.
  damage.BeginUpgrade();
  // This cycle is left open on purpose: there is no EndUpgrade, so clearing has to deal with an
  // upgrade that was applied but not yet built.
  damage.ApplyUpgrade(3, EffectUpgrade::Build(PathSpan::From({"damage", "damage_amount"}), pb::Modification::ADD, five));
  // Clearing succeeds although the last rebuild of Mend failed, because each record is built again
  // from its definition, and that one is valid.
  EXPECT_TRUE(effects.ClearUpgrades(level.catalogs.set));
  EXPECT_EQ(damage.DamageAmount, FP(10));
  // The link that the upgrade had emptied is resolved again from the name in the definition.
  EXPECT_EQ(arrow.MissileEffect, hit);
  EXPECT_TRUE(cool.ApplyToAllAbilities);
  // Mend defines no amount, so it returns to zero and not to the refused -3.
  EXPECT_EQ(mendRecord.HealAmount, FP::Zero);
  // Set is included although no upgrade was applied to it: it went through bare cycles, and those
  // must leave no mark either.
  for (const char* name : {"Hit", "Mend", "Set", "Arrow", "Cool"}) {
    EXPECT_FALSE(level.Link(name)->IsUpgraded()) << name;
    EXPECT_FALSE(level.Link(name)->IsBuiltFromUpgrade()) << name;
  }
}

TEST(EffectRecords, LinksToPrunedRecordsStayValid) {
  EffectLevel level(DataFromJson(R"({"effects": {"Hit": {"damage": {"damageAmount": 3}}, "Set": {"set": {"effectList": ["Hit"]}}}})"));
  // Links are resolved while Hit can still be found by name, so validation has to come before
  // pruning.
  ASSERT_TRUE(level.catalogs.effects.Validate(level.catalogs.set));
  // The argument names what to keep. Hit is not on the list, even though Set links to it, so being
  // linked does not keep a record available for lookup.
  level.catalogs.effects.ClearUnusedData({"Set"});
  EXPECT_EQ(level.catalogs.effects.GetEffect("Hit"), nullptr);
  const auto& set = level.Get<EffectSet>("Set");
  EXPECT_EQ(level.catalogs.effects.GetEffect<EffectDamage>("Hit"), nullptr);  // null stays null
  ASSERT_EQ(set.EffectList.size(), 1u);
  // Pruning hides the record from lookups but does not destroy it, so the pointer held by the set
  // can still be read. The static_cast relies on Hit being defined as damage.
  EXPECT_EQ(static_cast<const EffectDamage*>(set.EffectList[0])->DamageAmount, FP(3));  // read after pruning
}

}  // namespace
}  // namespace VORN::Engine::Data
