// The level load pipeline end to end: a full load, the level cache (miss, hit, eviction), the
// map-transition fast path, the rebuild from a replay's map data, and background mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <nlohmann/json.hpp>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Catalogs/SpawnData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "LevelLoadTesting.h"
#include "proto/support/Binary.h"
#include "proto/support/Message.h"
#include "vorn/engine/weapon.pb.h"

namespace VORN::Test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Engine::QVBridge::SharedDataCache;
using Engine::QVBridge::TriggerCompilerHooks;
using Engine::QVBridge::LevelHostSwitches;
using Platform::LogLevel;

// The progress values double as evidence of the route a load took: seven reports for a miss, three
// for a hit. Tests compare them exactly, so a step added to or moved in the loader has to be
// carried over here, or the cache tests fail for a reason unrelated to the cache.
const std::vector<float> kMissProgress = {0.2f, 0.375f, 0.5f, 0.6f, 0.7f, 0.8f, 1.0f};
const std::vector<float> kHitProgress = {0.5f, 0.6f, 1.0f};
// An entry found but then passed over (changed data, changed unit types): the rest of a miss.
const std::vector<float> kStaleProgress = {0.5f, 0.6f, 0.7f, 0.8f, 1.0f};

constexpr const char* kWaypoints = R"({"Waypoints": []})";
constexpr const char* kEntities = R"({"GameEntityList": [{"UnitName": "Tower"}]})";

// A level in the engine's asset bundles, given as patch files (the level cache serves only
// those, not levels read from disk folders).
void AddAssetLevel(std::map<std::string, std::string>& files, const std::string& level, const std::string& dataJson,
                   const std::string& waypoints = kWaypoints) {
  // The keys copy the bundle layout, so the loader finds these texts where it would look for a
  // bundled level.
  const std::string root = "Assets/Bundles/Levels/" + level + "/";
  // All the data goes into Unit.json, even weapons, effects and player settings, while the other
  // module files are empty objects. The loader merges the modules, so the file a definition sits
  // in makes no difference to these tests.
  for (const std::string& file : SharedDataLoader::DataModuleFiles()) files[root + file] = file == "Unit.json" ? dataJson : "{}";
  files[root + "Trigger.lua.txt"] = "-- trigger of " + level;
  files[root + "UI.xml"] = "<ui name=\"" + level + "\"/>";
  files[root + "Waypoints.json"] = waypoints;
  files[root + "GameEntityList.json"] = kEntities;
  files[root + "Terrain.json"] = R"({"TileMapData": {}})";
  files[root + "Pathfinding.bytes"] = PathfindingText(level);
}

// Tower names Bow and Bow names Hit, which gives one chain of references that holds together.
// Nothing refers to Spare, so whether it is still there after a load tells if unused units were
// pruned. Text given as extra lands just before the closing brace and must start with a comma.
std::string UnitLevel(const std::string& extra = "") {
  return R"({"units": {"Tower": {"references": {"weaponList": ["Bow"]}}, "Spare": {}},
             "weapons": {"Bow": {"effectName": "Hit"}}, "effects": {"Hit": {"damage": {}}},
             "playerSettings": {"playerCount": 3})" + extra + "}";
}

// The configure callback runs after the patch files are set and before Build, so it can change
// whatever the builder holds. A failure is returned in the run instead of being asserted, which
// lets a test expect one.
LoadRun LoadAsset(const std::map<std::string, std::string>& files, const std::string& level, const Configure& configure = {}) {
  LoadRun run;
  SharedDataLoader::Builder builder(level);
  builder.PatchFiles = files;
  if (configure) configure(builder);
  run.loader = builder.Build();
  // Created after Build, so the captured log holds only what the load itself reports.
  Platform::CapturingLogSink log;
  run.failure = RunToEnd(run.loader->Load([&run](float p) { run.progress.push_back(p); }, &run.replay));
  run.log = log.Entries();
  return run;
}

// The success value is optional so that a callback that was never called can be told apart from
// one called with false.
struct FastRun {
  std::unique_ptr<SharedDataLoader> loader;
  SharedDataLoader::MapData replay;
  std::vector<float> progress;
  std::optional<bool> success;
  std::vector<std::string> warnings;
};

// A refusal is an ordinary outcome of the fast path, reported through the callback with a warning.
// An exception is not, so it fails the test here for every caller.
FastRun FastPath(const std::map<std::string, std::string>& files, const std::string& level) {
  FastRun run;
  SharedDataLoader::Builder builder(level);
  builder.PatchFiles = files;
  run.loader = builder.Build();
  Platform::CapturingLogSink log;
  const std::exception_ptr failure = RunToEnd(run.loader->LoadSingleMapFastPath(
      [&run](float p) { run.progress.push_back(p); }, &run.replay, [&run](bool ok) { run.success = ok; }));
  EXPECT_FALSE(failure) << FailureText(failure);
  run.warnings = log.Messages(LogLevel::Warning);
  return run;
}

// Runs first: no load has filled the single-map cache yet.
TEST(FastPath, WithoutAFilledCacheItFailsCleanly) {
  // Next has player settings only, which the fast path would otherwise accept, so the empty cache
  // is the one ground for refusal. The outcome depends on process-wide state and on the tests
  // running in the order they are defined.
  std::map<std::string, std::string> files;
  AddAssetLevel(files, "Next", R"({"playerSettings": {"playerCount": 2}})");
  FastRun run = FastPath(files, "Next");
  EXPECT_EQ(run.success, std::optional<bool>(false));
  EXPECT_TRUE(Contains(run.warnings, "Failed to use fast loading for Next because no map has been loaded for it yet."));
  // Exactly one warning: the check stops at the first ground for refusal.
  EXPECT_EQ(CountStartingWith(run.warnings, "Failed to use fast loading"), 1);
  // A refused attempt leaves no progress, no map data and no level data behind.
  EXPECT_TRUE(run.progress.empty());
  EXPECT_EQ(run.replay.ByteSizeLong(), 0u);
  EXPECT_EQ(run.loader->SharedData->ProtoData, nullptr);
}

TEST(LevelLoad, TheSampleLoadsWholeAndFillsTheMapData) {
  LoadRun run = LoadLevel(VORN_SAMPLE_LEVELS, "sample", [](SharedDataLoader::Builder& b) {
    b.PackagesDiskPath = VORN_PACKAGES;
    b.SetRandomSeed(77);
  });
  ASSERT_FALSE(run.failure) << FailureText(run.failure);
  EXPECT_EQ(run.progress, kMissProgress);
  // The catalogs see each other: the sample's references all resolve.
  EXPECT_FALSE(Contains(run.Messages(LogLevel::Error), "Game data has errors. The game may not run correctly!"));
  const SharedData& sd = run.Data();
  ASSERT_NE(sd.ProtoData, nullptr);
  // The record kept for replays has to carry the same data the level runs on, and the same seed,
  // or a replay would drift from the original play.
  EXPECT_TRUE(Proto::Equals(run.replay.data(), *sd.ProtoData));
  EXPECT_EQ(run.replay.random_seed(), 77);
  EXPECT_EQ(sd.RandomSeed, 77);
  vorn::engine::proto::DataFile reparsed;
  // The stored bytes are parsed back to prove that they describe the finished data, not an earlier
  // stage of the load.
  ASSERT_TRUE(Proto::ParseBinary(sd.DataProtoBytes, reparsed));
  EXPECT_TRUE(Proto::Equals(reparsed, *sd.ProtoData));
  // The settings are the data's own messages, the graphics settings (the sample's dynamic
  // shadows) among them.
  EXPECT_EQ(sd.TriggerSettings, &sd.ProtoData->trigger_settings());
  ASSERT_TRUE(sd.ProtoData->has_graphics_settings());
  // Addresses are compared, not contents: the settings pointers lead into ProtoData and are valid
  // only as long as it lives.
  EXPECT_EQ(sd.GraphicsSettings, &sd.ProtoData->graphics_settings());
  // The message is present and its flag is false, which differs from a level without graphics
  // settings.
  EXPECT_FALSE(sd.GraphicsSettings->use_simple_shadows());
  std::vector<int> players;
  for (const auto& player : sd.PlayerData->AllPlayers()) players.push_back(player->PlayerId());
  EXPECT_THAT(players, ElementsAre(1, -1));
  // Modules in load order: the package's module, then the level.
  ASSERT_EQ(run.replay.scripts_size(), 2);
  EXPECT_EQ(run.replay.scripts(1).name(), "sample");
  EXPECT_TRUE(run.replay.has_waypoints() && run.replay.has_game_entity_list() && run.replay.has_terrain());
  EXPECT_NE(sd.WaypointsJsonData, nullptr);
  EXPECT_NE(sd.GameEntityJsonData, nullptr);
  EXPECT_GT(sd.WaypointsData->Count(), 1);
  EXPECT_GT(sd.SpawnWaveData->GetWaveAmount(), 0);
  EXPECT_GT(sd.TagDic->size(), 1u);
  // Validators and named formulas are catalogs of the load like the others, and the blob
  // builders' name lookups answer with those catalogs' ids (culture order of the names).
  ASSERT_EQ(sd.ValidatorData->Count(), 4);
  // A count of 4 is slot 0 plus three validators. Ids follow the sorted names, so
  // TargetBelowHalfHealth comes first with 1 and WavesStarted last with 3. Adding a validator to
  // the sample can shift these numbers.
  EXPECT_EQ(sd.GetReferenceId("SupportedValidatorNames", "TargetBelowHalfHealth"), 1);
  EXPECT_EQ(sd.GetReferenceId("SupportedValidatorNames", "WavesStarted"), 3);
  // The list variant with a null entry answers an unknown name with 0, the empty slot.
  EXPECT_EQ(sd.GetReferenceId("SupportedValidatorNamesWithNull", "NoSuchValidator"), 0);
  EXPECT_EQ(sd.Catalogs().Validators, sd.ValidatorData.get());
  ASSERT_EQ(sd.ExpressionData->Count(), 2);
  EXPECT_EQ(sd.GetReferenceId("SupportedExpressionNames", "ShipMissileBonus"), 1);
  // The level's triggers and user data, compiled to Lua.
  ASSERT_FALSE(sd.GeneratedScriptData.empty());
  EXPECT_EQ(sd.GeneratedScriptData.front().first, "Triggers");
  ASSERT_TRUE(sd.GeneratedUserData.has_value());
  EXPECT_EQ(sd.GeneratedUserData->front().first, "UserData");
}

// A missing count, 0 and 1 all give one player, and a count of 3 gives 1, 2 and 3. The entry with
// id -1 comes last in each case.
TEST(LevelLoad, PlayerCountsGiveThePlayersInOrder) {
  for (const auto& [settings, expected] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"", {1, -1}}, {R"("playerSettings": {"playerCount": 0})", {1, -1}},
           {R"("playerSettings": {"playerCount": 1})", {1, -1}}, {R"("playerSettings": {"playerCount": 3})", {1, 2, 3, -1}}}) {
    std::map<std::string, std::string> files;
    AddAssetLevel(files, "P", "{" + settings + "}");
    // All four cases use the level name P, so the cache is emptied to keep one case from meeting
    // the entry of the case before it.
    SharedDataLoader::ClearCache();
    LoadRun run = LoadAsset(files, "P");
    ASSERT_FALSE(run.failure);
    std::vector<int> players, teams;
    for (const auto& player : run.Data().PlayerData->AllPlayers()) {
      players.push_back(player->PlayerId());
      teams.push_back(player->Team);
    }
    EXPECT_EQ(players, expected) << settings;
    // The same list is expected for the teams: each player starts on a team numbered like its own
    // id, -1 included.
    EXPECT_EQ(teams, expected) << settings;
  }
}

// The cache and the compiler hooks are shared by the whole process, so each test starts from an
// empty cache with known hooks, and both are reset afterwards. Without that, the order of the
// tests would decide which loads hit.
class LevelCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedDataLoader::ClearCache();
    for (const char* level : {"A", "B", "C"}) AddAssetLevel(files, level, UnitLevel());
    // The stubs ignore the data and return fixed Lua, so the cache tests can compare generated
    // scripts without depending on the trigger compiler.
    TriggerCompilerHooks::Set([](const vorn::engine::proto::DataFile&, bool) { return Engine::QVBridge::ScriptList{{"Triggers", "-- lua"}}; },
                              [](const vorn::engine::proto::DataFile&, bool) {
                                Engine::QVBridge::ScriptList userData{{"UserData", "-- user data"}};
                                return std::optional<Engine::QVBridge::ScriptList>(std::move(userData));
                              });
  }
  void TearDown() override {
    // Passing null for both hooks removes the stubs, so later tests do not receive the fixed Lua.
    TriggerCompilerHooks::Set(nullptr, nullptr);
    SharedDataLoader::ClearCache();
  }
  std::map<std::string, std::string> files;
};

// The members fall into three groups: catalogs and blobs that both loads share, results that must
// be equal in content, and objects each load makes for itself. Moving a member from one group to
// another changes what one play can do to the next.
TEST_F(LevelCacheTest, AHitReusesTheResultsAndIsComplete) {
  LoadRun first = LoadAsset(files, "A");
  ASSERT_FALSE(first.failure) << FailureText(first.failure);
  EXPECT_EQ(first.progress, kMissProgress);
  LoadRun second = LoadAsset(files, "A");
  ASSERT_FALSE(second.failure) << FailureText(second.failure);
  EXPECT_EQ(second.progress, kHitProgress);
  const SharedData& a = first.Data();
  const SharedData& b = second.Data();
  // Shared by reference.
  EXPECT_EQ(a.UnitTypeData, b.UnitTypeData);
  EXPECT_EQ(a.EffectData, b.EffectData);
  EXPECT_EQ(a.ActorData, b.ActorData);
  EXPECT_EQ(a.TagDic, b.TagDic);
  EXPECT_EQ(a.Used, b.Used);
  EXPECT_EQ(a.ValidatorData, b.ValidatorData);
  EXPECT_EQ(a.ExpressionData, b.ExpressionData);
  // The catalog set must point at the catalogs taken from the cache, not at ones left from setting
  // up the loader.
  EXPECT_EQ(b.Catalogs().Validators, b.ValidatorData.get());
  // The blobs travel with the catalogs they were built from.
  ASSERT_NE(a.Blobs, nullptr);
  EXPECT_EQ(a.Blobs, b.Blobs);
  EXPECT_EQ(a.WaypointsBlobData, b.WaypointsBlobData);
  EXPECT_EQ(a.View().UnitInfoBlobAssetReference, b.View().UnitInfoBlobAssetReference);
  EXPECT_EQ(a.View().ValidatorBlobAssetReference, b.View().ValidatorBlobAssetReference);
  // Complete: side files, generated Lua and user data, and the map-data record as a miss fills it.
  ASSERT_NE(b.WaypointsJsonData, nullptr);
  ASSERT_NE(b.GameEntityJsonData, nullptr);
  // The contents are compared through the pointers, so this holds whether or not the two loads
  // share the parsed JSON.
  EXPECT_EQ(*a.GameEntityJsonData, *b.GameEntityJsonData);
  EXPECT_EQ(a.TerrainData, b.TerrainData);
  EXPECT_EQ(b.PathFindingData, PathfindingText("A"));
  EXPECT_EQ(b.GeneratedScriptData, a.GeneratedScriptData);
  ASSERT_TRUE(b.GeneratedUserData.has_value());
  EXPECT_EQ(b.GeneratedUserData->front().second, "-- user data");
  // The hit skips most of the work, yet its map data must match a miss, or a replay recorded after
  // a hit would lack parts.
  EXPECT_TRUE(Proto::Equals(first.replay, second.replay));
  EXPECT_EQ(a.DataProtoBytes, b.DataProtoBytes);
  // Rebuilt for each load: players, settings, the data itself, waves and groups.
  EXPECT_NE(a.PlayerData, b.PlayerData);
  // The data is a separate object with equal bytes, so each level owns the message its settings
  // point into.
  EXPECT_NE(a.ProtoData, b.ProtoData);
  // Null because this level's data has no trigger settings; a hit must not make up an empty
  // message for them.
  EXPECT_EQ(b.TriggerSettings, nullptr);
  EXPECT_NE(a.SpawnWaveData, b.SpawnWaveData);
  EXPECT_NE(a.SpawnGroupPatternData, b.SpawnGroupPatternData);
  // Pruned as in the miss.
  EXPECT_FALSE(b.UnitTypeData->Exists("Spare"));
}

TEST_F(LevelCacheTest, AHitCarriesNoStateOfThePreviousPlay) {
  LoadRun first = LoadAsset(files, "A");
  ASSERT_FALSE(first.failure);
  // Gold belongs to the player data, which each load builds anew, so the next load has to start at
  // 0 despite the 500 set here.
  first.Data().PlayerData->DefaultPlayerInfo().SetGold(Engine::Common::FixedPointMath::FP(500));
  LoadRun second = LoadAsset(files, "A");
  EXPECT_EQ(second.progress, kHitProgress);
  EXPECT_EQ(second.Data().PlayerData->DefaultPlayerInfo().Gold(), Engine::Common::FixedPointMath::FP(0));
  // A unit type that play changed cannot be handed on: the next load builds its own catalogs.
  second.Data().UnitTypeData->Get("Tower")->AddWeapon(Engine::Data::DataReference(1, "Bow"));
  LoadRun third = LoadAsset(files, "A");
  ASSERT_FALSE(third.failure);
  // The entry is found, so progress starts with 0.5 and 0.6 as in a hit, then goes on with 0.7 and
  // 0.8 for the rebuild.
  EXPECT_EQ(third.progress, kStaleProgress);
  EXPECT_NE(third.Data().UnitTypeData, second.Data().UnitTypeData);
  EXPECT_EQ(third.Data().UnitTypeData->Get("Tower")->Revision, 0);
  // The rebuilt result takes the place of the old entry; the level is not listed twice.
  EXPECT_THAT(SharedDataCache::CachedLevels(), ElementsAre("A"));
}

TEST_F(LevelCacheTest, OtherAdditionalModulesOrOtherUpgradedDataMiss) {
  AddAssetLevel(files, "Extra", R"({"units": {"Bonus": {}}})");
  // The module list is captured by value in both lambdas, because the hook runs during the load,
  // long after the argument of this helper is gone.
  auto with = [](std::vector<std::string> modules) {
    return [modules](SharedDataLoader::Builder& b) { b.OnBeforeLoad = [modules] { return modules; }; };
  };
  ASSERT_FALSE(LoadAsset(files, "A").failure);
  // An empty list is no list: a hit.
  EXPECT_EQ(LoadAsset(files, "A", with({})).progress, kHitProgress);
  // The same level with another module list counts as not cached at all, hence the full miss
  // sequence and not the stale one. Its result is stored in turn, so the next load with Extra
  // hits.
  LoadRun extra = LoadAsset(files, "A", with({"Extra"}));
  EXPECT_EQ(extra.progress, kMissProgress);
  EXPECT_TRUE(extra.Data().UnitTypeData->IsNameValid("Bonus"));
  EXPECT_EQ(LoadAsset(files, "A", with({"Extra"})).progress, kHitProgress);
  // A data-file hook that changes the data: rebuilt, and the entry keeps its place.
  ASSERT_FALSE(LoadAsset(files, "B").failure);
  int calls = 0;
  // The hook asks for the same extra module as the cached entry, so the entry is found and only
  // the changed data can rule it out. The rising counter gives the first unit a new level on each
  // run, so even the hook's own earlier result never matches.
  auto hook = [&calls](SharedDataLoader::Builder& b) {
    b.OnBeforeLoad = [] { return std::vector<std::string>{"Extra"}; };
    b.OnDataFileLoaded = [&calls](vorn::engine::proto::DataFile& data) -> std::optional<Platform::Routine> {
      (*data.mutable_units())[0].mutable_value()->set_level(++calls);
      return std::nullopt;
    };
  };
  EXPECT_EQ(LoadAsset(files, "A", hook).progress, kStaleProgress);
  const LoadRun changed = LoadAsset(files, "A", hook);
  EXPECT_EQ(changed.progress, kStaleProgress);
  // The map-data record carries the data as the hook left it.
  EXPECT_EQ(changed.replay.data().units(0).value().level(), calls);
  EXPECT_TRUE(Proto::Equals(changed.replay.data(), *changed.Data().ProtoData));
  // A was rebuilt after B was stored and still stands first, so a replacement does not count as a
  // new arrival.
  EXPECT_THAT(SharedDataCache::CachedLevels(), ElementsAre("A", "B"));
}

// The cache holds two levels. After A, B and C the oldest, A, has gone; a load of B then still
// hits.
TEST_F(LevelCacheTest, EntriesLeaveFirstInFirstOut) {
  for (const char* level : {"A", "B", "C"}) ASSERT_FALSE(LoadAsset(files, level).failure);
  EXPECT_THAT(SharedDataCache::CachedLevels(), ElementsAre("B", "C"));
  EXPECT_EQ(LoadAsset(files, "B").progress, kHitProgress);
  SharedDataLoader::ClearCache();
  // A lookup and a replacement do not refresh an entry.
  for (const char* level : {"A", "B", "A", "C"}) ASSERT_FALSE(LoadAsset(files, level).failure);
  // A was looked up again just before C arrived, but it is still the one to leave. A cache ordered
  // by recent use would have kept A and dropped B.
  EXPECT_THAT(SharedDataCache::CachedLevels(), ElementsAre("B", "C"));
  EXPECT_EQ(LoadAsset(files, "A").progress, kMissProgress);
}

TEST_F(LevelCacheTest, LoadsFromDiskOrWithOverridesDoNotUseTheCache) {
  // The override map counts as soon as it is set, even with no entries, and keeps A out of the
  // cache. B, loaded below with only its waypoints text set, is still stored.
  ASSERT_FALSE(LoadAsset(files, "A", [](SharedDataLoader::Builder& b) { b.ModifiedDataModules = std::map<std::string, std::string>{}; }).failure);
  ASSERT_FALSE(LoadAsset(files, "B", [](SharedDataLoader::Builder& b) { b.ModifiedWaypointsData = ""; }).failure);
  EXPECT_THAT(SharedDataCache::CachedLevels(), ElementsAre("B"));
}

// Adds a process-wide switch to the cache fixture. While it is on, full loads keep unreferenced
// units, so a following map can use definitions that the first one never mentions.
class FastPathTest : public LevelCacheTest {
 protected:
  void SetUp() override {
    LevelCacheTest::SetUp();
    LevelHostSwitches::NoBrackMoor() = true;
  }
  // The switch is turned off again because it outlives the test and would stop pruning in the
  // tests that expect Spare to be gone.
  void TearDown() override {
    LevelHostSwitches::NoBrackMoor() = false;
    LevelCacheTest::TearDown();
  }
};

TEST_F(FastPathTest, AMapOfSettingsOnlyReusesThePreviousMap) {
  // Map2 brings only settings and one route. The route has two point pairs five units apart along
  // X, which gives the two nodes checked further down.
  AddAssetLevel(files, "Map2", R"({"playerSettings": {"playerCount": 2}, "graphicsSettings": {"useSimpleShadows": true}})",
                R"({"RoutesData": {"Second": {"PointPairs": [{"LeftPoint": {"X": 0, "Y": 0, "Z": 1}, "RightPoint": {"X": 0, "Y": 0, "Z": 0}},
                                                {"LeftPoint": {"X": 5, "Y": 0, "Z": 1}, "RightPoint": {"X": 5, "Y": 0, "Z": 0}}]}}})");
  AddAssetLevel(files, "Map3", R"({"triggerSettings": {"usedUnits": ["Tower"]}})");
  LoadRun first = LoadAsset(files, "A");
  ASSERT_FALSE(first.failure);
  // No pruning while maps follow one another.
  EXPECT_TRUE(first.Data().UnitTypeData->Exists("Spare"));
  // Kept to show that each transition replaces the last script and does not add one.
  const std::size_t scripts = first.Data().ScriptData.size();
  // A full copy, not a reference, so the check at the end can tell whether a later transition
  // changed the first map's data.
  const vorn::engine::proto::DataFile firstData = *first.Data().ProtoData;

  FastRun second = FastPath(files, "Map2");
  ASSERT_EQ(second.success, std::optional<bool>(true)) << ::testing::PrintToString(second.warnings);
  EXPECT_EQ(second.progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  const SharedData& sd = *second.loader->SharedData;
  // The same catalog object as the first map's: the fast path rebuilds no unit definitions.
  EXPECT_EQ(sd.UnitTypeData, first.Data().UnitTypeData);
  EXPECT_EQ(sd.TagDic, first.Data().TagDic);
  ASSERT_NE(sd.GraphicsSettings, nullptr);
  EXPECT_TRUE(sd.GraphicsSettings->use_simple_shadows());
  std::vector<int> players;
  for (const auto& player : sd.PlayerData->AllPlayers()) players.push_back(player->PlayerId());
  // Map2's own count of 2 decides here, not the 3 players of the map before it.
  EXPECT_THAT(players, ElementsAre(1, 2, -1));
  ASSERT_EQ(sd.ScriptData.size(), scripts);
  EXPECT_EQ(sd.ScriptData.back(), std::make_pair(std::string("Map2"), std::string("-- trigger of Map2")));
  EXPECT_EQ(sd.UiXmls.back(), "<ui name=\"Map2\"/>");
  EXPECT_EQ(sd.PathFindingData, PathfindingText("Map2"));
  EXPECT_TRUE(sd.WaypointsData->IsNameValid("Second"));
  // The blobs of the reused catalogs come along; the route blob is this map's own.
  ASSERT_NE(sd.Blobs, nullptr);
  // The catalog blobs are shared like the catalogs, while the waypoint blob is held apart so it
  // can be rebuilt for each map.
  EXPECT_EQ(sd.Blobs, first.Data().Blobs);
  ASSERT_NE(sd.WaypointsBlobData, nullptr);
  const Engine::Data::DataView view = sd.View();
  // Slot 0 and the single route Second, which therefore has id 1.
  ASSERT_EQ(Engine::Data::DataView::Length(view.WaypointBlobAssetReference), 2);
  const auto* route = Engine::Data::DataView::Item<Engine::Data::WaypointsBlob>(view.WaypointBlobAssetReference, 1);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->Id, sd.GetReferenceId("SupportedWaypointNameList", "Second"));
  EXPECT_EQ(route->RouteLeftEdge.Length(), 2);
  EXPECT_TRUE(sd.GeneratedUserData.has_value());
  ASSERT_NE(sd.Used, nullptr);
  EXPECT_EQ(second.replay.scripts_size(), static_cast<int>(scripts));

  // A second transition again replaces the last script and UI XML.
  FastRun third = FastPath(files, "Map3");
  ASSERT_EQ(third.success, std::optional<bool>(true));
  const SharedData& sd3 = *third.loader->SharedData;
  EXPECT_EQ(sd3.ScriptData.size(), scripts);
  EXPECT_EQ(sd3.ScriptData.back().first, "Map3");
  EXPECT_EQ(sd3.UiXmls.size(), first.Data().UiXmls.size());
  ASSERT_NE(sd3.TriggerSettings, nullptr);
  // The two are player 1 and the entry with id -1. Carrying over Map2's settings would give three,
  // and those of the first map four.
  EXPECT_EQ(sd3.PlayerData->AllPlayers().size(), 2u);  // Map3 has no player settings of its own
  // The previous map's data is left as it was: its settings stay valid while it is still held.
  EXPECT_TRUE(Proto::Equals(*first.Data().ProtoData, firstData));
}

TEST_F(FastPathTest, AMapWithDefinitionsOrOtherDependenciesIsRefused) {
  AddAssetLevel(files, "WithUnit", R"({"units": {"Extra": {}}})");
  AddAssetLevel(files, "OtherDeps", R"({"settings": {"dependencies": ["Other"]}})");
  // A full load has to come first, or both maps would be refused for the missing previous map and
  // not for the reasons tested here.
  ASSERT_FALSE(LoadAsset(files, "A").failure);
  FastRun unit = FastPath(files, "WithUnit");
  EXPECT_EQ(unit.success, std::optional<bool>(false));
  EXPECT_TRUE(Contains(unit.warnings, "Failed to use fast loading for WithUnit because it has data besides terrain."));
  FastRun deps = FastPath(files, "OtherDeps");
  // The refusal just before must leave the cached map in place, since this check compares
  // dependencies against it.
  EXPECT_EQ(deps.success, std::optional<bool>(false));
  // The gap after "from" is an empty list: the first map has no dependencies. Each listed
  // dependency is followed by a colon.
  EXPECT_TRUE(
      Contains(deps.warnings, "Failed to use fast loading for OtherDeps because of data dependency change (from  to Other:)."));
  EXPECT_EQ(deps.replay.ByteSizeLong(), 0u);
}

TEST(ReplayLoad, TheMapDataRebuildsTheSameLevel) {
  SharedDataLoader::ClearCache();
  LoadRun original = LoadLevel(VORN_SAMPLE_LEVELS, "sample", [](SharedDataLoader::Builder& b) {
    b.PackagesDiskPath = VORN_PACKAGES;
    b.SetRandomSeed(1234);
  });
  ASSERT_FALSE(original.failure);
  // LoadFromReplay takes a pointer to a record it could change, so it gets one copy and a second
  // is kept to show that the record comes back unaltered.
  SharedDataLoader::MapData record = original.replay;
  const SharedDataLoader::MapData kept = record;

  // The level folder does not exist, so whatever the loaded level holds must come from the record.
  // The builder's seed of 5 has to give way to the recorded 1234.
  auto loader = MakeLoader("/nonexistent", "sample", [](SharedDataLoader::Builder& b) { b.SetRandomSeed(5); });
  std::vector<float> progress;
  Platform::CapturingLogSink log;
  ASSERT_FALSE(RunToEnd(loader->LoadFromReplay(&record, [&progress](float p) { progress.push_back(p); })));
  EXPECT_EQ(progress, (std::vector<float>{0.3f, 0.7f, 1.0f}));
  EXPECT_TRUE(Proto::Equals(record, kept));
  const SharedData& a = original.Data();
  const SharedData& b = *loader->SharedData;
  EXPECT_EQ(b.RandomSeed, 1234);
  EXPECT_TRUE(Proto::Equals(*a.ProtoData, *b.ProtoData));
  // Records lists pairs of id and name, so these comparisons catch a changed order or numbering.
  // Ids must match because recorded play may refer to definitions by number.
  EXPECT_EQ(Records(*a.UnitTypeData), Records(*b.UnitTypeData));
  EXPECT_EQ(Records(*a.EffectData), Records(*b.EffectData));
  EXPECT_EQ(Records(*a.ActorData), Records(*b.ActorData));
  EXPECT_EQ(Records(*a.WeaponData), Records(*b.WeaponData));
  EXPECT_EQ(Records(*a.AbilityData), Records(*b.AbilityData));
  EXPECT_EQ(Records(*a.BehaviorData), Records(*b.BehaviorData));
  EXPECT_EQ(Records(*a.WaypointsData), Records(*b.WaypointsData));
  EXPECT_EQ(Records(*a.SpawnGroupPatternData), Records(*b.SpawnGroupPatternData));
  EXPECT_EQ(a.SpawnWaveData->GetAllWaveNames(), b.SpawnWaveData->GetAllWaveNames());
  EXPECT_EQ(*a.TagDic, *b.TagDic);
  // The used units and resources must come out the same too, as they decide what pruning keeps.
  EXPECT_EQ(a.UsedUnits(), b.UsedUnits());
  EXPECT_EQ(a.UsedResources(), b.UsedResources());
  EXPECT_EQ(a.ScriptData, b.ScriptData);
  EXPECT_EQ(a.UiXmls, b.UiXmls);
  EXPECT_EQ(a.RegistryModuleEntryMap, b.RegistryModuleEntryMap);
  EXPECT_EQ(*a.GameEntityJsonData, *b.GameEntityJsonData);
  EXPECT_EQ(a.TerrainData, b.TerrainData);
  EXPECT_TRUE(b.CustomAssets.empty());
}

// Two different faults are covered: text that breaks the JSON syntax, and bytes that cannot occur
// in UTF-8. Each is logged once and leaves its own pointer null, while the load still finishes.
TEST(ReplayLoad, BrokenSideTextsAreLoggedAndSkipped) {
  SharedDataLoader::MapData record;
  record.mutable_data()->mutable_player_settings()->set_player_count(2);
  record.set_waypoints("{ not json");
  record.set_game_entity_list(std::string("\xff\xfe", 2));
  auto loader = MakeLoader("/nonexistent", "r");
  Platform::CapturingLogSink log;
  ASSERT_FALSE(RunToEnd(loader->LoadFromReplay(&record, [](float) {})));
  EXPECT_EQ(loader->SharedData->WaypointsJsonData, nullptr);
  EXPECT_EQ(loader->SharedData->GameEntityJsonData, nullptr);
  EXPECT_EQ(CountStartingWith(log.Messages(LogLevel::Error), "Failed to parse json file Waypoints.json: "), 1);
  EXPECT_EQ(CountStartingWith(log.Messages(LogLevel::Error), "Failed to parse json file GameEntityList.json: "), 1);
  // A player count of 2 gives players 1 and 2 plus the entry with id -1, which shows that the data
  // was still processed after the broken texts.
  EXPECT_EQ(loader->SharedData->PlayerData->AllPlayers().size(), 3u);
  EXPECT_TRUE(loader->SharedData->RegistryModuleEntryMap.empty());
}

// Background mode runs the heavy steps on the thread pool; the result and every logged line
// are those of the foreground.
TEST(BackgroundLoad, GivesTheForegroundResultAndReportsAlike) {
  // The cache is emptied before each run, so the background load has to do the whole work itself
  // and cannot reuse the foreground's result.
  auto load = [](bool background) {
    SharedDataLoader::ClearCache();
    return LoadLevel(VORN_SAMPLE_LEVELS, "sample", [background](SharedDataLoader::Builder& b) {
      b.PackagesDiskPath = VORN_PACKAGES;
      b.BackgroundMode = background;
    });
  };
  LoadRun foreground = load(false);
  LoadRun background = load(true);
  ASSERT_FALSE(foreground.failure);
  ASSERT_FALSE(background.failure) << FailureText(background.failure);
  EXPECT_EQ(background.progress, foreground.progress);
  EXPECT_TRUE(Proto::Equals(*foreground.Data().ProtoData, *background.Data().ProtoData));
  EXPECT_EQ(Records(*foreground.Data().UnitTypeData), Records(*background.Data().UnitTypeData));
  EXPECT_EQ(Records(*foreground.Data().ActorData), Records(*background.Data().ActorData));
  EXPECT_EQ(foreground.Data().UsedResources(), background.Data().UsedResources());
  // Equal bytes are a stricter test than equal messages: the steps on other threads must not
  // change the order in which data is merged and written.
  EXPECT_EQ(foreground.Data().DataProtoBytes, background.Data().DataProtoBytes);
  // The logs are compared as well, since a message raised on a worker thread could otherwise be
  // lost without changing the result.
  EXPECT_EQ(foreground.Messages(LogLevel::Error), background.Messages(LogLevel::Error));
  EXPECT_EQ(foreground.Messages(LogLevel::Warning), background.Messages(LogLevel::Warning));

  // A step with a value that fails ends the routine in both modes, with the same failure.
  std::map<std::string, std::string> files;
  AddAssetLevel(files, "Raw", "{}");
  // Indexed by the mode itself: false is slot 0 for the foreground, true is slot 1 for the
  // background.
  std::string texts[2];
  for (bool mode : {false, true}) {
    LoadRun run = LoadAsset(files, "Raw", [mode](SharedDataLoader::Builder& b) {
      b.BackgroundMode = mode;
      // The exclamation mark is not in the base64 alphabet, so decoding this asset fails during
      // the load.
      b.CustomAssetsRawData = std::map<Engine::QVBridge::CustomAssetKey, std::string>{{{"icon", {}}, "not base64!"}};
    });
    // The failure must be present before its text is read; in background mode this also shows that
    // an exception from the pool reaches the caller.
    ASSERT_TRUE(run.failure) << mode;
    texts[mode] = FailureText(run.failure);
  }
  EXPECT_EQ(texts[0], texts[1]);
  // The text must name the asset, so that one bad entry among many can be found.
  EXPECT_THAT(texts[0], HasSubstr("icon"));
}

}  // namespace
}  // namespace VORN::Test
