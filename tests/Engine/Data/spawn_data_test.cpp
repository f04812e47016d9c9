// Spawn waves and groups: file-order ids, sub-wave expansion and waiting, validation messages,
// gold per hit point, the spawn countdown, dynamic waves and script groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/SpawnData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FRandom;
using Test::DataFromFixture;
using Test::Errors;
using Test::Warnings;

// Shared setup: loads one fixture into the route, group and wave catalogs and keeps what the wave
// load logged. The set holds the addresses of this object's own routes and groups, so both have to
// live as long as anything that resolves references through it.
struct SpawnLevel : Test::LoadedCatalogs {
  SpawnLevel() : LoadedCatalogs(DataFromFixture("spawn.json")) {
    routes.Load(nlohmann::ordered_json::parse(
        R"({"Lane": {"Route": [[[0,0,0],[4,0,0]],[[0,0,9],[4,0,9]]]}})"));
    set.Waypoints = &routes;
    set.SpawnGroups = &groups;
    groups.Load(file);
    // The sink is created after the groups are loaded and read right after the waves are, so the
    // stored messages come from the wave load alone.
    Platform::CapturingLogSink quiet;
    waves.Load(file);
    loadWarnings = Warnings(quiet);
    loadErrors = Errors(quiet);
  }
  WaypointsData routes;
  SpawnGroupPatternData groups;
  SpawnData waves;
  std::vector<std::string> loadWarnings, loadErrors;
};

TEST(SpawnData, WavesKeepFileOrderAndSkipDisabledOnes) {
  SpawnLevel level;
  EXPECT_EQ(level.loadWarnings, (std::vector<std::string>{
                                    "Unit Spawn Wave Skipped: Wave name <Alpha> is disabled. Are you sure this is expected?"}));
  // Waves come back in file order, not sorted by name: Zeta stands before Mid. The disabled Alpha
  // uses up no id, so these two are 1 and 2.
  EXPECT_EQ(level.waves.GetAllWaveNames(), (std::vector<std::string>{"Zeta", "Mid"}));
  EXPECT_EQ(level.waves.GetWaveAmount(), 2);
  EXPECT_EQ(level.waves.GetWave("Zeta")->Id, 1);
  EXPECT_EQ(level.waves.GetWave(2)->Name, "Mid");
  // Wave ids start at 1, and id 0 gives null. Spawn groups differ: their id 0 is an empty group.
  EXPECT_EQ(level.waves.GetWave(0), nullptr);
  EXPECT_FALSE(level.waves.IsNameValid("Alpha"));
}

TEST(SpawnData, SubWavesAreNumberedAcrossLanes) {
  SpawnLevel level;
  const Wave& zeta = *level.waves.GetWave("Zeta");
  EXPECT_EQ(zeta.TotalWaveGold, FP(66));
  EXPECT_EQ(zeta.BonusGold, FP(5));
  EXPECT_EQ(zeta.StartDelay, FP(2.5));
  EXPECT_EQ(zeta.CallWaveCountdown, FP(10));
  // Keys run on through the whole wave instead of restarting in each lane, which is why c, in lane
  // South, has key 2.
  ASSERT_EQ(zeta.SubWaves.size(), 3u);
  const SubWave& a = zeta.SubWaves.at(0);
  const SubWave& b = zeta.SubWaves.at(1);
  const SubWave& c = zeta.SubWaves.at(2);
  EXPECT_EQ(a.Name, "a");
  EXPECT_EQ(b.Name, "b");
  EXPECT_EQ(c.Name, "c");
  EXPECT_EQ(c.LaneName, "South");
  EXPECT_EQ(a.Affinity, pb::SpawnLane::FIRE);
  EXPECT_TRUE(b.HideWaveIndicator);
  EXPECT_FALSE(c.HideWaveIndicator);
  // A wait is stored on both sides: the sub-wave being waited for lists the keys of those waiting,
  // and the waiting one counts its locks. Here b waits for a, so a lists key 1 and b holds one
  // lock.
  EXPECT_EQ(a.DependentsList(), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(b.LockCount(), 1);
  EXPECT_EQ(c.DependentsList(), (std::vector<std::int32_t>{2}));  // waits for itself
  EXPECT_EQ(c.LockCount(), 2);                                    // and for a name that is not there
  // After loading, a reference carries the name with id 0. Validate fills in the real id.
  EXPECT_EQ(a.UnitTypeRef, DataReference("Orc", 0));
  EXPECT_EQ(b.GroupRef, DataReference("Pack", 0));
  EXPECT_EQ(level.loadErrors, (std::vector<std::string>{
                                  "Unit Sub Wave Skipped: Yield group with name <missing> is not a valid name in sub "
                                  "wave <c> in lane <South> in wave <Zeta>."}));
}

TEST(SpawnData, ValidateResolvesComputesGoldAndReports) {
  SpawnLevel level;
  Platform::CapturingLogSink log;
  // One pass reports problems from both waves instead of stopping at the first. The expected list
  // below also fixes the order in which they are logged.
  EXPECT_FALSE(level.waves.Validate(level.set));
  EXPECT_EQ(Errors(log),
            (std::vector<std::string>{
                "Spawn Data Error: Circular dependency has been detected, Sub Waves are <c> and <c>. in lane <South> of "
                "wave <Zeta>",
                "Spawn Data Error: Unit cannot be found, Unit name <Dragon>. sub wave <x>. in lane <Only> of wave <Mid>",
                "Spawn Data Error: Group cannot be found, Group name <Herd>. sub wave <y>. in lane <Only> of wave <Mid>",
                "Unit Spawn Pattern Data Error: Invalid name <Jagged> to get pattern.",
                "Spawn Data Validation Failed: Invalid Reference.Wave: <Mid> Lane: <Only> SubWave: <2>",
                "Invalid way point name: Nowhere",
            }));
  const Wave& zeta = *level.waves.GetWave("Zeta");
  // 5 Orcs of 100 and two packs of 30 + 50, and one more Orc: 760 hit points for 66 gold.
  EXPECT_EQ(zeta.GoldPerHitPoint, FP(66) / FP(760) + FP::EN8);
  // Mid has a unit and a group that cannot be found, so its gold rate stays zero. Zeta, although
  // its circular wait was reported, still gets a rate.
  EXPECT_EQ(level.waves.GetWave("Mid")->GoldPerHitPoint, FP::Zero);
  const SubWave& a = zeta.SubWaves.at(0);
  const SubWave& b = zeta.SubWaves.at(1);
  EXPECT_EQ(a.WaypointsRef, DataReference("Lane", 1));
  EXPECT_EQ(b.GroupRef, DataReference("Pack", level.groups.GetGroup("Pack")->Id));
  // The interval is the group's longest delay: 1.5 for Pack, and zero for a, whose single Orc has
  // no delay. The countdown adds it to the sub-wave's own interval.
  EXPECT_EQ(b.GroupInterval, FP(1.5));
  EXPECT_EQ(a.GroupInterval, FP::Zero);
  // A unit sub-wave gets an internal group that the named views do not show.
  const SpawnGroupPattern* internal = level.groups.GetGroup(a.GroupRef.Id());
  // The internal group can be reached by id, while looking up its name below gives null. The
  // reference is left nameless as well.
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(a.GroupRef.Name(), "");
  EXPECT_EQ(internal->Name, "[__Internal__] Orc");
  ASSERT_EQ(internal->Units.size(), 1u);
  EXPECT_EQ(internal->Units[0].Delay, FP::Zero);
  EXPECT_EQ(level.groups.GetGroup("[__Internal__] Orc"), nullptr);
  // A search from the end limited to position 0 matches only a prefix, so a result other than 0
  // means the name does not start with the internal marker.
  for (const SpawnGroupPattern* group : level.groups.GetAllPatterns()) EXPECT_NE(group->Name.rfind("[__", 0), 0u);
}

TEST(SpawnData, TwoSubWavesWaitingForEachOther) {
  const pb::DataFile file = VORN::Test::DataFromJson(R"({
      "units": {"Orc": {}}, "spawnPatterns": {"P": {}},
      "spawnWaves": {"W": {"spawnLanes": [{"name": "L", "routeName": "R", "subWaves": [
          {"name": "a", "unitType": "Orc", "patternName": "P", "yieldGroup": ["b"]},
          {"name": "b", "unitType": "Orc", "patternName": "P", "yieldGroup": ["a"]}]}]}}})");
  VORN::Test::LoadedCatalogs level(file);
  WaypointsData routes;
  routes.Load(nlohmann::ordered_json::parse(R"({"R": {"Route": [[[0,0,0],[1,0,0]],[[0,0,1],[1,0,1]]]}})"));
  SpawnGroupPatternData groups;
  groups.Load(level.file);
  level.set.Waypoints = &routes;
  level.set.SpawnGroups = &groups;
  SpawnData waves;
  waves.Load(level.file);
  Platform::CapturingLogSink log;
  // A circular wait is logged but does not make Validate return false. The pair is reported twice,
  // once from each side, with the names swapped.
  EXPECT_TRUE(waves.Validate(level.set));
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Spawn Data Error: Circular dependency has been detected, Sub Waves are <b> and <a>. in "
                             "lane <L> of wave <W>",
                             "Spawn Data Error: Circular dependency has been detected, Sub Waves are <a> and <b>. in "
                             "lane <L> of wave <W>"}));
}

TEST(SpawnData, DuplicateSubWaveNamesStopTheLoad) {
  const pb::DataFile file = VORN::Test::DataFromJson(R"({"spawnWaves": {"W": {"spawnLanes": [
      {"name": "L1", "subWaves": [{"name": "a"}]}, {"name": "L2", "subWaves": [{"name": "a"}]}]}}})");
  SpawnData waves;
  // Names must be unique across the whole wave, not just within a lane: the two sub-waves called a
  // sit in L1 and L2, and the load still throws.
  EXPECT_THROW(waves.Load(file), SpawnDataError);
}

TEST(SubWave, CountdownLocksAndIntervals) {
  SpawnLevel level;
  // Validation has to run first because it sets the group interval that the countdown adds. Its
  // result is ignored, since the fixture contains broken references on purpose.
  level.waves.Validate(level.set);
  Wave& zeta = *level.waves.GetWave("Zeta");
  SubWave& a = zeta.SubWaves.at(0);
  SubWave& b = zeta.SubWaves.at(1);
  FRandom random(7);
  // A sixteenth is a power of two, so sixteen steps add up to exactly 1 with no rounding to shift
  // the releasing call.
  const FP step = FP::One / FP(16);
  // Initial delay 1 at 1/16 s per call: 16 calls count down, the 17th releases a group.
  for (int call = 0; call < 16; ++call) EXPECT_FALSE(a.UpdateCooldown(step, random)) << call;
  EXPECT_TRUE(a.UpdateCooldown(step, random));
  // Each release uses up one life: a starts with 5 Orcs and has 4 left.
  EXPECT_EQ(a.LifeCount, 4);
  EXPECT_EQ(a.Cooldown(), FP(2));  // interval (2, 2), no group delay

  // b waits for a: nothing runs down until a signals.
  EXPECT_FALSE(b.UpdateCooldown(FP(100), random));
  EXPECT_EQ(b.Cooldown(), FP::Zero);
  // One signal removes one lock, and b holds just one, so it is free to run from here.
  b.Signal();
  EXPECT_TRUE(b.UpdateCooldown(step, random));  // no initial delay: the first call releases
  EXPECT_EQ(b.Cooldown(), FP(3.5));             // interval 2 plus the group's longest delay 1.5
  EXPECT_TRUE(b.Alive());
  // A step that uses up the whole 3.5 still releases nothing. The release comes on the next call,
  // which finds the countdown already finished, and it spends the second and last pack.
  EXPECT_FALSE(b.UpdateCooldown(FP(3.5), random));
  EXPECT_TRUE(b.UpdateCooldown(step, random));
  EXPECT_FALSE(b.Alive());
}

TEST(SpawnGroupPatternData, GroupsAndTheirValidation) {
  SpawnLevel level;
  const SpawnGroupPattern& pack = *level.groups.GetGroup("Pack");
  EXPECT_EQ(pack.Id, 2);  // Broken, Pack
  EXPECT_EQ(pack.LongestDelay, FP(1.5));
  EXPECT_EQ(pack.Units[0].Offset, FP(0.25));
  EXPECT_EQ(pack.Units[0].Countdown, FP(1.5));
  // Id 0 gives a nameless group without units, so callers can read it without a null check. An
  // unknown name, as below, does give null.
  const SpawnGroupPattern* none = level.groups.GetGroup(0);
  EXPECT_EQ(none->Name, "");
  EXPECT_TRUE(none->Units.empty());
  EXPECT_EQ(level.groups.GetGroup("Swarm"), nullptr);
  Platform::CapturingLogSink log;
  EXPECT_FALSE(level.groups.Validate(level.set));
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Get Data Error: Invalid name <Ghost> to get VORN.Engine.Data.UnitInfo.",
                             "Data Validation Failed: Spawn Group has invalid Unit reference.Group name: <Broken> and "
                             "unit name is <Ghost>"}));
  // Broken fails validation, yet Pack's unit ids are still filled in. The reference taken before
  // the call sees the change.
  EXPECT_EQ(pack.Units[1].UnitRef, DataReference("Ogre", level.units.Get("Ogre")->Id));
}

TEST(SpawnGroupPatternData, ScriptGroups) {
  SpawnLevel level;
  const std::int32_t before = level.groups.Count();
  level.groups.Add(level.set, "Duo", {{"Imp", 0.5, 1}, {"Orc", 1, 0}});
  const SpawnGroupPattern* duo = level.groups.GetGroup("Duo");
  ASSERT_NE(duo, nullptr);
  // The count includes the empty group at id 0, so the count before adding is the next free id.
  EXPECT_EQ(duo->Id, before);
  EXPECT_EQ(duo->LongestDelay, FP(1));
  // Add resolves the unit ids itself; no Validate call is needed for a script group.
  EXPECT_EQ(duo->Units[0].UnitRef, DataReference("Imp", level.units.Get("Imp")->Id));
  Platform::CapturingLogSink log;
  level.groups.Add(level.set, "Pack", {{"Imp", 0, 0}});
  // A name already in use is logged and the new group dropped, without an exception, so the count
  // grows by Duo alone.
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"SpawnGroup Pack already exists."}));
  EXPECT_EQ(level.groups.Count(), before + 1);
  // An unknown unit throws instead. Imp is valid and comes first, but the group is not kept half
  // built: looking up Bad gives null.
  EXPECT_THROW(level.groups.Add(level.set, "Bad", {{"Imp", 0, 0}, {"Wyrm", 0, 0}}), SpawnDataError);
  EXPECT_EQ(level.groups.GetGroup("Bad"), nullptr);
  EXPECT_EQ(level.groups.GetAllPatterns().size(), 3u);  // Broken, Pack, Duo
}

TEST(Wave, DynamicWaves) {
  SpawnLevel level;
  DynamicWaveOptions options;
  options.total_gold = 30;
  options.groups.push_back({"x", std::nullopt, "Steady", "Lane", 2, 0, false, "", "Orc"});
  options.groups.push_back({"", std::vector<std::string>{"x", "nope"}, "Steady", "Lane", 1, 0.5, true, "Pack", ""});
  options.behaviors = std::vector<DynamicWaveOptions::Behavior>{{"Haste", 3}, {"Slow", 1}};
  Platform::CapturingLogSink log;
  const auto wave = Wave::NewWave(level.set, 12, options);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Yield group nope is not found.", "Invalid initial behavior name: Slow"}));
  EXPECT_EQ(wave->Name, "DynamicWave_12");
  ASSERT_EQ(wave->SubWaves.size(), 2u);
  // The names are generated, and each entry gets a lane of its own: the first becomes L00.G1, the
  // second goes to L01. The x given in the options still serves to match the wait.
  EXPECT_EQ(wave->SubWaves.at(0).Name, "L00.G1");
  EXPECT_EQ(wave->SubWaves.at(1).LaneName, "L01");
  EXPECT_EQ(wave->SubWaves.at(0).DependentsList(), (std::vector<std::int32_t>{1}));
  // The unknown name nope is logged but still counts as a lock, next to the one for x.
  EXPECT_EQ(wave->SubWaves.at(1).LockCount(), 2);
  EXPECT_EQ(wave->GoldPerHitPoint, FP(30) / FP(280) + FP::EN8);  // 2 * 100 + 30 + 50
  // Slow is reported and left out, while Haste keeps its stack count of 3. One bad behavior does
  // not stop the wave from being built.
  ASSERT_EQ(wave->InitialBehaviors.size(), 1u);
  EXPECT_EQ(wave->InitialBehaviors[0].BehaviorId, 1);
  EXPECT_EQ(wave->InitialBehaviors[0].StackCount, 3);

  DynamicWaveOptions bad;
  bad.groups.push_back({"", std::nullopt, "Steady", "Lane", 1, 0, false, "", "Wyrm"});
  log.Clear();
  // An unresolved unit is both logged and thrown here, whereas Validate on loaded waves logs it
  // and returns false.
  EXPECT_THROW(Wave::NewWave(level.set, 13, bad), SpawnDataError);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Spawn Data Error: Unit cannot be found, Unit name <Wyrm>. sub wave <L00.G1>. in lane "
                             "<L00> of wave <DynamicWave_13>"}));
  DynamicWaveOptions empty;
  log.Clear();
  // Without groups there are no hit points to divide by, so the rate stays zero and an error is
  // logged, but a wave is still returned.
  EXPECT_EQ(Wave::NewWave(level.set, 14, empty)->GoldPerHitPoint, FP::Zero);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Invalid total health of new wave: 0"}));
}

}  // namespace
}  // namespace VORN::Engine::Data
