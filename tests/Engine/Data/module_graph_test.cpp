// Reading level modules: the module graph, the transition-map scan, side files, trigger scripts,
// UI XML and additional Lua.
#include <filesystem>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "platform/prefs/PersistentData.h"
#include "platform/threads/Task.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "platform/pathfinding/PathfindingData.h"
#include "tests/Engine/Data/LoadingTesting.h"
#include "tests/Engine/Data/ModuleLoadingTesting.h"
#include "vorn/engine/terrain.pb.h"
#include "vorn/engine/waypoints.pb.h"

namespace VORN::Engine::QVBridge {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Test::RunToEnd;
using Test::TempTree;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Testing::DiskLoader;
using Testing::Levels;

// ---- The module graph ----

std::vector<std::string> ModuleKeys(const SharedDataLoader& loader) {
  std::vector<std::string> keys;
  for (const auto& [key, time] : loader.LevelLoadingTimes) keys.push_back(key);
  return keys;
}

// The same expectations run with background loading off and on, so both modes must agree on order,
// progress values and data.
TEST(ModuleGraph, DependenciesComeFirstRegistryBeforeLocal) {
  for (bool background : {false, true}) {
    auto loader = DiskLoader("Main", Levels, background);
    CapturingLogSink log;
    std::vector<float> progress;
    // Empty until the callback hands over a result, so the assertion below tells "never called"
    // from "called with nothing in it" before anything is dereferenced.
    std::optional<SharedDataLoader::CombinedModuleData> combined;
    EXPECT_FALSE(RunToEnd(loader->LoadModules(std::nullopt, [&](float p) { progress.push_back(p); },
                                              [&](SharedDataLoader::CombinedModuleData c) { combined = std::move(c); })));
    ASSERT_TRUE(combined);
    std::vector<std::string> scriptKeys;
    for (const auto& [key, script] : combined->Scripts) scriptKeys.push_back(key);
    // The registry package comes first, then B before A because A names B, and the level last.
    EXPECT_THAT(scriptKeys, ElementsAre("pack://Core", "B", "A", "Main"));
    EXPECT_EQ(combined->Scripts.back().second, "-- trigger of Main\n");
    EXPECT_EQ(combined->RegistryModuleEntryMap, (std::map<std::string, std::string>{{"pack", "Core"}}));
    // One entry per module, in step with Scripts: the three modules before the level give an empty
    // string instead of being dropped, so index 3 belongs to Main in both lists.
    EXPECT_THAT(combined->UiXmls, ElementsAre("", "", "", "<ui name=\"main\"/>\n"));
    // Local dependencies come before the colon and the package identifier after it. A stands
    // before B although B loads first, and the level itself is not in the key.
    EXPECT_EQ(combined->DependencyKey, "A,B:pack");
    // ElementsAre compares the floats exactly, so a change in how progress is computed shows up
    // here even when it is tiny.
    EXPECT_THAT(progress, ElementsAre(0.4f, 0.75f, 1.0f));
    EXPECT_THAT(ModuleKeys(*loader), ElementsAre("A", "B", "Main", "pack@2://Core"));
    // The stand-in merge: later modules win, so the level's Hero replaces B's.
    const DataFile& data = combined->Data;
    ASSERT_GE(data.units_size(), 1);
    bool hero = false;
    for (const auto& unit : data.units()) {
      // This assigns and does not accumulate, so if Hero appeared more than once the last entry
      // would decide.
      if (unit.key() == "Hero") hero = unit.value().display_name() == "Main";
    }
    EXPECT_TRUE(hero);
    // The settings of the modules before the level: A names B, the level is not in them.
    EXPECT_THAT(combined->SettingsWithoutSelf.settings().dependencies(), ElementsAre("B"));
    EXPECT_EQ(combined->SettingsWithoutSelf.settings().transition_maps_size(), 0);
    // at() throws when the level has no entry, which fails the test just as a wrong count does.
    EXPECT_EQ(combined->AdditionalScripts.at("Main").size(), 2u);
    // The fixture modules hold only their units and settings.
    for (const std::string& error : log.Messages(LogLevel::Error)) {
      // rfind with start position 0 can match only at the beginning, so this is a prefix test:
      // just these two kinds of error are tolerated. The two checks below then rule out unit and
      // settings files even among the tolerated ones.
      EXPECT_TRUE(error.rfind("Failed to load file ", 0) == 0 || error.rfind("Package ", 0) == 0) << error;
      EXPECT_EQ(error.find("Unit.json"), std::string::npos) << error;
      EXPECT_EQ(error.find("Settings.json"), std::string::npos) << error;
    }
  }
}

TEST(ModuleGraph, CyclesAdditionalModulesAndBadReferences) {
  // Loads a level with a fresh loader and returns the script keys in load order. Passing nullopt
  // means no additional modules. A fresh loader for each call keeps one case's modules from
  // counting as already read in the next.
  auto order = [](const std::string& level, std::optional<std::vector<std::string>> additional) {
    auto loader = DiskLoader(level);
    std::vector<std::string> keys;
    EXPECT_FALSE(RunToEnd(loader->LoadModules(std::move(additional), nullptr, [&](SharedDataLoader::CombinedModuleData c) {
      for (const auto& [key, script] : c.Scripts) keys.push_back(key);
    })));
    return keys;
  };
  CapturingLogSink log;
  // Each module of the cycle is listed once and the load ends normally, with the level still last.
  EXPECT_THAT(order("CycleL", std::nullopt), ElementsAre("CycleB", "CycleA", "CycleL"));
  // A was loaded as an additional module; B came with it and is not read again.
  EXPECT_THAT(order("Main", std::vector<std::string>{"A", "B"}), ElementsAre("B", "A", "pack://Core", "Main"));
  // Cleared so that the errors checked below can only come from loading Broken.
  log.Clear();
  // A bad reference is logged and skipped. It does not fail the load: the usable dependency B and
  // the level itself still arrive.
  EXPECT_THAT(order("Broken", std::nullopt), ElementsAre("B", "Broken"));
  const auto errors = log.Messages(LogLevel::Error);
  EXPECT_TRUE(VORN::Test::Contains(errors, "Package info for missing cannot be found."));
  // Four shapes of name that are not a plain folder: a path leading upwards, an absolute path, a
  // nested path and the bare parent folder. Each must be reported under its own name.
  for (const char* name : {"../A", "/etc", "a/b", ".."}) {
    EXPECT_TRUE(VORN::Test::Contains(errors, std::string("Skipped dependency module name '") + name + "': not a plain folder or file name."))
        << name;
  }
}

TEST(ModuleGraph, PackageEntriesFromTheTableAreChecked) {
  SharedDataLoader::Builder builder("Main");
  builder.LoadFromDisk(Levels, std::nullopt);
  builder.PackagesDiskPath = Levels + "/Packages";
  PackageInfo evil;
  evil.set_identifier("pack");
  evil.set_version("2");
  evil.set_entry("../../A");
  // The table is handed to the builder directly, so the entry name reaches the loader without
  // coming from a package file on disk. It must pass the same plain-name rule as a dependency
  // name.
  builder.ModifiedPackageInfo = SharedDataLoader::PackageTable{{"pack", evil}};
  auto loader = builder.Build();
  CapturingLogSink log;
  std::vector<std::string> keys;
  EXPECT_FALSE(RunToEnd(loader->LoadModules(std::nullopt, nullptr, [&](SharedDataLoader::CombinedModuleData c) {
    for (const auto& [key, script] : c.Scripts) keys.push_back(key);
  })));
  EXPECT_THAT(keys, ElementsAre("B", "A", "Main"));
  EXPECT_TRUE(VORN::Test::Contains(log.Messages(LogLevel::Error), "Skipped entry module name '../../A': not a plain folder or file name."));
}

TEST(ModuleGraph, TransitionMapsAreCollectedOnceWithoutTheLevel) {
  auto loader = DiskLoader("Main");
  CapturingLogSink log;
  std::vector<std::string> levels;
  EXPECT_FALSE(RunToEnd(loader->GetAllTransitionMapsRecursively(&levels)));
  // Main is where the scan starts and is not part of its own result.
  EXPECT_THAT(levels, ElementsAre("Second", "Third", "Fourth"));
  // Fourth is listed even though its settings cannot be read. ElementsAre also demands that this
  // is the only error, so the failed read is reported once.
  EXPECT_THAT(log.Messages(LogLevel::Error), ElementsAre("Failed to load file Settings.json from data module Fourth"));
}

TEST(ModuleGraph, ADeepChainStopsAtTheDepthBound) {
  TempTree tree;
  // Twenty modules longer than the bound, so the load has to stop because of the depth and not
  // because the chain has run out.
  const int chain = MaxModuleDepth + 20;
  // Module i names module i + 1 both as its dependency and as its transition map, so one tree
  // exercises both walks: M0 names M1, M1 names M2, and so on.
  for (int i = 0; i < chain; ++i) {
    tree.Write("M" + std::to_string(i) + "/Settings.json",
               R"({"settings": {"dependencies": ["M)" + std::to_string(i + 1) + R"("], "transitionMaps": ["M)" +
                   std::to_string(i + 1) + R"("]}})");
  }
  auto loader = DiskLoader("M0", tree.Path());
  std::optional<CapturingLogSink> quiet;
  // The sink lives just around the loads. These folders hold nothing but settings, so messages
  // about absent files are expected, and the assertions below do not look at them.
  quiet.emplace();
  std::size_t modules = 0;
  EXPECT_FALSE(RunToEnd(loader->LoadModules(std::nullopt, nullptr, [&](SharedDataLoader::CombinedModuleData c) { modules = c.Scripts.size(); })));
  std::vector<std::string> levels;
  EXPECT_FALSE(RunToEnd(loader->GetAllTransitionMapsRecursively(&levels)));
  quiet.reset();
  // The level counts towards the bound here, so the modules read are M0 up to M(MaxModuleDepth -
  // 1).
  EXPECT_EQ(modules, static_cast<std::size_t>(MaxModuleDepth));
  // The same number as above but without the starting level, so the maps listed are M1 up to
  // M(MaxModuleDepth), one step further along the chain.
  EXPECT_EQ(levels.size(), static_cast<std::size_t>(MaxModuleDepth));

  // Many siblings are no deeper: every one of them is read.
  std::string siblings;
  // The comma goes before every element except the first, giving "S0","S1",... as the inside of a
  // JSON array.
  for (int i = 0; i < 500; ++i) siblings += std::string(i ? "," : "") + "\"S" + std::to_string(i) + "\"";
  tree.Write("Wide/Settings.json", R"({"settings": {"dependencies": [)" + siblings + "]}}");
  auto wide = DiskLoader("Wide", tree.Path());
  quiet.emplace();
  EXPECT_FALSE(RunToEnd(wide->LoadModules(std::nullopt, nullptr, [&](SharedDataLoader::CombinedModuleData c) { modules = c.Scripts.size(); })));
  // The 500 siblings and Wide itself. No folder exists for S0 to S499, yet each still yields an
  // entry in Scripts.
  EXPECT_EQ(modules, 501u);
}

// ---- Side files ----

TEST(SideFiles, JsonFormsAreReadAndReplayDataFilled) {
  auto loader = DiskLoader("Main");
  CapturingLogSink log;
  // Two side files are absent from this level, and the load still ends without failure: absence is
  // only logged, as the last assertion of this test shows.
  EXPECT_FALSE(RunToEnd(loader->LoadSideFiles()));
  ASSERT_TRUE(loader->SideFiles.WaypointsJsonData);
  EXPECT_EQ((*loader->SideFiles.WaypointsJsonData)["RoutesData"]["Lane"]["DisableRally"], false);
  // The run of three spaces matters: it shows that the terrain text is handed on as written and
  // not parsed and printed again.
  EXPECT_EQ(loader->SideFiles.TerrainData, "{\"TileMapData\": {\"MapWidth\": 4,   \"MapHeight\": 2}}\n");
  EXPECT_EQ(loader->ReplayMapData.terrain(), *loader->SideFiles.TerrainData);
  // The replay data holds text while the side file holds a parsed value, so the text is parsed
  // before comparing; spacing and such differences do not count.
  EXPECT_EQ(JsonValue::parse(loader->ReplayMapData.waypoints()), *loader->SideFiles.WaypointsJsonData);
  // For an absent file the optional stays empty and the replay field stays unset, so a reader can
  // tell "no file" from "empty file".
  EXPECT_FALSE(loader->SideFiles.GameEntityJsonData);
  EXPECT_FALSE(loader->ReplayMapData.has_game_entity_list());
  EXPECT_FALSE(loader->SideFiles.PathFindingData);
  EXPECT_THAT(log.Messages(LogLevel::Error), ElementsAre("Failed to load file GameEntityList.json from level Main",
                                                         "Failed to load file Pathfinding.bytes from level Main"));
}

TEST(SideFiles, BinaryWinsThenGzipAndTextIsHandedOnUnchanged) {
  TempTree tree;
  vorn::engine::proto::WayPointsData waypoints;
  auto* route = waypoints.add_routesdata();
  route->set_key("Lane");
  // Set explicitly to the default value. The field tracks presence, so the JSON form must still
  // show false for Lane, while Other, which never sets it, must not have the member at all.
  route->mutable_value()->set_disablerally(false);
  auto* other = waypoints.add_routesdata();
  other->set_key("Other");
  other->mutable_value();
  tree.Write("L/Waypoints.bytes", Proto::ToBinary(waypoints));
  // A competing text form with no routes in it. Finding Lane below proves that the binary form was
  // chosen.
  tree.Write("L/Waypoints.json", "{\"RoutesData\": {}}");
  vorn::engine::proto::GameEntityListContainer entities;
  entities.add_regionlist()->set_region_name("Dock");
  tree.Write("L/GameEntityList.bytes", Proto::ToBinary(entities));
  // Starts with a three-byte UTF-8 byte order mark and has irregular spacing. Only the mark may
  // disappear on loading, hence substr(3) in the check below; the spacing must survive.
  const std::string terrain = "\xEF\xBB\xBF{ \"TileMapData\" :{\"MapWidth\":3} }";
  tree.Write("L/Terrain.gz.bytes", GzipCompress(terrain));
  const std::string graph = "vorn-pathfinding 1\ngrid 0 0 1 0 1 1\nrow .\nend\n";
  tree.Write("L/Pathfinding.bytes", graph);
  for (bool background : {false, true}) {
    auto loader = DiskLoader("L", tree.Path(), background);
    CapturingLogSink log;
    EXPECT_FALSE(RunToEnd(loader->LoadSideFiles()));
    EXPECT_TRUE(VORN::Test::NoProblems(log));
    ASSERT_TRUE(loader->SideFiles.WaypointsJsonData);
    const JsonValue& routes = (*loader->SideFiles.WaypointsJsonData)["RoutesData"];
    EXPECT_EQ(routes["Lane"]["DisableRally"], false);
    EXPECT_FALSE(routes["Other"].contains("DisableRally"));
    EXPECT_EQ((*loader->SideFiles.GameEntityJsonData)["RegionList"][0]["regionName"], "Dock");
    EXPECT_EQ(loader->SideFiles.TerrainData, terrain.substr(3));
    EXPECT_EQ(loader->SideFiles.PathFindingData, graph);
    EXPECT_EQ(loader->ReplayMapData.path_finding(), graph);
  }
}

TEST(SideFiles, DamagedBinaryAndGzipFailTheLoadInBothModes) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* message;
  };
  // Strings built with an explicit length of 3 keep bytes that a plain literal would lose: one
  // that starts with a zero byte would otherwise become empty.
  const std::vector<Case> cases = {
      {"Waypoints.bytes", std::string("\x0a\x05\x0a", 3), "Failed to load file Waypoints.bytes: not a valid WayPointsData message"},
      {"Terrain.bytes", std::string("\xff\xff\xff", 3), "Failed to load file Terrain.bytes: not a valid TerrainDataContainer message"},
      {"GameEntityList.gz.bytes", "not gzip at all", "Invalid gzip stream in GameEntityList.gz.bytes: "},
      {"Terrain.gz.bytes", GzipCompress("{\"a\": 1}").substr(0, 12), "Invalid gzip stream in Terrain.gz.bytes: "},
      {"Waypoints.gz.bytes", GzipCompress("{}") + "trailing", "Invalid gzip stream in Waypoints.gz.bytes: data after the end"},
      {"Pathfinding.bytes", std::string("\0\1\2", 3), "Failed to load file Pathfinding.bytes from level L: line 1: control character"},
      {"Pathfinding.bytes", "vorn-pathfinding 1\nnavmesh\nv 0 0 0\nf 0 1 2\nend\n",
       "Failed to load file Pathfinding.bytes from level L: line 4: triangle names vertex 1 before it is defined"},
  };
  for (const Case& c : cases) {
    for (bool background : {false, true}) {
      // A new tree for every run, so the damaged file is the only one in the level and no earlier
      // case can supply the failure.
      TempTree tree;
      tree.Write(std::string("L/") + c.file, c.bytes);
      auto loader = DiskLoader("L", tree.Path(), background);
      std::optional<CapturingLogSink> quiet;
      quiet.emplace();
      // Unlike absent files or malformed JSON text, which are logged, damage to a binary or gzip
      // file ends the whole load, so the message is looked for in the failure and not in the log.
      const std::string failure = VORN::Test::FailureText(RunToEnd(loader->LoadSideFiles()));
      quiet.reset();
      // Only a part is matched, because several of the gzip messages go on with a reason that the
      // case leaves open.
      EXPECT_THAT(failure, HasSubstr(c.message)) << c.file << " " << background;
      EXPECT_FALSE(loader->SideFiles.WaypointsJsonData);
      EXPECT_FALSE(loader->SideFiles.TerrainData);
    }
  }
}

// JSON text of exactly `bytes` bytes: an object whose one member is a string of padding.
std::string PaddedJson(std::size_t bytes) { return "{\"pad\": \"" + std::string(bytes - 11, 'x') + "\"}"; }

// Each side file is bounded by what its kind holds, in each of its forms, before more than the
// bound is read or inflated; a file at its bound reads.
TEST(SideFiles, EachKindIsBoundedInEveryForm) {
  // A route name of bytes that JSON writes as \u0001: a binary file under the bound whose JSON
  // text is over it.
  vorn::engine::proto::WayPointsData routes;
  // With a bound of 8 MiB the key has 2 Mi characters, so the binary file is a little over 2 MiB
  // and passes. JSON writes each character as six bytes, giving about 12 MiB of text, which is
  // over the bound.
  routes.add_routesdata()->set_key(std::string(MaxWaypointsBytes / 4, '\x01'));
  struct Case {
    std::string file;
    std::string bytes;
    std::string message;  // empty: the file reads
  };
  // PaddedJson adds 11 bytes of its own around the padding, so the sizes are exact. A text at the
  // bound must read and one a single byte larger must be refused, which catches an off-by-one in
  // either direction.
  const std::vector<Case> cases = {
      {"Waypoints.gz.bytes", GzipCompress(PaddedJson(MaxWaypointsBytes)), ""},
      {"Waypoints.gz.bytes", GzipCompress(PaddedJson(MaxWaypointsBytes + 1)),
       "Invalid gzip stream in Waypoints.gz.bytes: expands to more than 8 MiB"},
      {"Waypoints.bytes", Proto::ToBinary(routes), "Failed to load file Waypoints.bytes: its JSON text is larger than 8 MiB"},
      {"GameEntityList.json", PaddedJson(MaxGameEntityListBytes), ""},
      {"GameEntityList.json", PaddedJson(MaxGameEntityListBytes + 1), "GameEntityList.json: larger than 16 MiB"},
      {"Terrain.gz.bytes", GzipCompress(PaddedJson(MaxTerrainBytes + 1)), "Invalid gzip stream in Terrain.gz.bytes: expands to more than 32 MiB"},
      {"Terrain.json", std::string(MaxTerrainBytes + 1, ' '), "Terrain.json: larger than 32 MiB"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("L/" + c.file, c.bytes);
    auto loader = DiskLoader("L", tree.Path());
    CapturingLogSink quiet;
    const std::string failure = VORN::Test::FailureText(RunToEnd(loader->LoadSideFiles()));
    if (c.message.empty()) {
      EXPECT_EQ(failure, "") << c.file;
      // Each tree holds one file, so whichever of the two is set must have come from this case. Of
      // the cases expected to read, one is a waypoints file and the other an entity list.
      const bool read = loader->SideFiles.WaypointsJsonData || loader->SideFiles.GameEntityJsonData;
      EXPECT_TRUE(read) << c.file;
    } else {
      EXPECT_THAT(failure, HasSubstr(c.message)) << c.file;
      EXPECT_FALSE(loader->SideFiles.WaypointsJsonData || loader->SideFiles.GameEntityJsonData || loader->SideFiles.TerrainData);
    }
  }
  // A path-finding file over its bound is refused by its size, before it is read.
  TempTree tree;
  tree.Write("L/Pathfinding.bytes", "");
  // Growing an empty file sets its size without writing 64 MiB of content from the test.
  std::filesystem::resize_file(tree.Root() / "L" / "Pathfinding.bytes", Platform::Pathfinding::MaxPathfindingDataBytes + 1);
  auto loader = DiskLoader("L", tree.Path());
  CapturingLogSink quiet;
  EXPECT_THAT(VORN::Test::FailureText(RunToEnd(loader->LoadSideFiles())), HasSubstr("Pathfinding.bytes: larger than 64 MiB"));
  // Text given in place of a file is bounded alike.
  SharedDataLoader::Builder builder("L");
  builder.LoadFromDisk(tree.Path(), std::nullopt);
  builder.ModifiedGameEntityData = std::string(MaxGameEntityListBytes + 1, ' ');
  // The tree still holds the oversized path-finding file, so the exact message also shows that the
  // given text is refused first. The loader is a temporary that lives until the end of this full
  // expression, long enough for the load to finish.
  EXPECT_EQ(VORN::Test::FailureText(RunToEnd(builder.Build()->LoadSideFiles())),
            "The text given for GameEntityList.json is larger than 16 MiB");
}

TEST(SideFiles, MalformedTextNamesTheVariantAndOptionsReplaceFiles) {
  TempTree tree;
  tree.Write("L/GameEntityList.gz.bytes", GzipCompress("{\"GameEntityList\": [}"));
  tree.Write("L/Waypoints.json", std::string("{\"RoutesData\": \"\xff\xfe\"}"));  // not UTF-8
  auto loader = DiskLoader("L", tree.Path());
  CapturingLogSink log;
  // Malformed JSON does not fail the load, even inside an intact gzip stream: the error is logged
  // and that side file stays empty.
  EXPECT_FALSE(RunToEnd(loader->LoadSideFiles()));
  const auto errors = log.Messages(LogLevel::Error);
  // The message must name the variant that was really read, here the gzip form and not
  // GameEntityList.json.
  EXPECT_EQ(VORN::Test::CountStartingWith(errors, "Failed to parse json file GameEntityList.gz.bytes: "), 1);
  EXPECT_EQ(VORN::Test::CountStartingWith(errors, "Failed to parse json file Waypoints.json: "), 1);
  EXPECT_FALSE(loader->SideFiles.GameEntityJsonData);

  SharedDataLoader::Builder builder("L");
  builder.LoadFromDisk(tree.Path(), std::nullopt);
  builder.ModifiedWaypointsData = "{broken";
  // An empty string is a given value, not an absent one: it replaces the file, and the terrain
  // ends up set and empty.
  builder.ModifiedTerrainData = "";
  builder.ModifiedGameEntityData = "{\"GameEntityList\": []}";
  builder.ModifiedPathingData = "";
  auto modified = builder.Build();
  log.Clear();
  int catalogLoads = 0;
  modified->OnWaypointsLoaded = [&](const JsonValue&) { ++catalogLoads; };
  EXPECT_FALSE(RunToEnd(modified->LoadSideFiles()));
  EXPECT_EQ(VORN::Test::CountStartingWith(log.Messages(LogLevel::Error), "Failed to parse json file Waypoints.json: "), 1);
  // The broken waypoints text is the only error. The malformed gzip list in the folder is not
  // reported because given text takes its place, and neither are the absent terrain and
  // path-finding files.
  EXPECT_EQ(log.Messages(LogLevel::Error).size(), 1u);
  EXPECT_FALSE(modified->SideFiles.WaypointsJsonData);
  // The callback must not run for waypoints that could not be parsed.
  EXPECT_EQ(catalogLoads, 0);
  // The replay data keeps the given text as it was, even though no parsed value could be made from
  // it.
  EXPECT_EQ(modified->ReplayMapData.waypoints(), "{broken");
  EXPECT_EQ(modified->SideFiles.TerrainData, "");
  EXPECT_TRUE(modified->ReplayMapData.has_terrain());
  EXPECT_EQ(modified->ReplayMapData.game_entity_list(), "{\"GameEntityList\": []}");
  EXPECT_EQ(modified->SideFiles.PathFindingData, "");
}

TEST(SideFiles, DeeplyNestedJsonIsRefusedNotOverflowed) {
  CapturingLogSink log;
  bool called = false;
  // The brackets balance, so the text is well-formed JSON and its depth is the only ground for
  // refusing it. The refusal must be a logged error with no callback, not an exception reaching
  // this test.
  SharedDataLoader::ParseJsonData("Waypoints.json", std::string(100000, '[') + std::string(100000, ']'),
                                  [&](JsonValue) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_EQ(VORN::Test::CountStartingWith(log.Messages(LogLevel::Error), "Failed to parse json file Waypoints.json: "), 1);
}

// ---- Trigger script, UI XML, additional Lua ----

TEST(ModuleScripts, TriggerUiAndAdditionalScripts) {
  TempTree tree;
  tree.Write("First/Trigger.lua.txt", "");
  tree.Write("First/UI.xml", "");
  tree.Write("Second/Trigger.lua.txt", "second");
  tree.Write("Second/UI.xml", "<second/>");
  // The order is the search order: First holds empty files and Second holds filled ones, so the
  // result tells whether an empty file ends the search.
  const ModuleLocations both = {{ModuleLocationType::DiskPath, tree.Path("First")}, {ModuleLocationType::DiskPath, tree.Path("Second")}};
  auto loader = DiskLoader("Main");
  CapturingLogSink log;
  std::optional<std::string> trigger, ui;
  EXPECT_FALSE(RunToEnd(loader->LoadTriggerData("M", both, [&](std::string t) { trigger = t; })));
  EXPECT_FALSE(RunToEnd(loader->LoadUiXml("M", both, [&](std::string t) { ui = t; })));
  // The two kinds differ here. An empty trigger script counts as found and ends the search, while
  // an empty UI file is passed over in favour of Second.
  EXPECT_EQ(trigger, "");
  EXPECT_EQ(ui, "<second/>");
  EXPECT_TRUE(VORN::Test::NoProblems(log));

  // Reset so that the values checked next cannot be left over from the loads above.
  trigger.reset();
  ui.reset();
  EXPECT_FALSE(RunToEnd(loader->LoadTriggerData("Gone", {{ModuleLocationType::DiskPath, tree.Path("Gone")}}, [&](std::string t) { trigger = t; })));
  EXPECT_FALSE(RunToEnd(loader->LoadUiXml("Gone", {{ModuleLocationType::DiskPath, tree.Path("Gone")}}, [&](std::string t) { ui = t; })));
  // Both callbacks still run, with an empty string, when the file is nowhere. Only the missing
  // trigger script is logged as an error; a module without UI is ordinary.
  EXPECT_EQ(trigger, "");
  EXPECT_EQ(ui, "");
  EXPECT_THAT(log.Messages(LogLevel::Error), ElementsAre("Failed to load file Trigger.lua.txt from data module Gone"));

  std::optional<ScriptMap> scripts;
  EXPECT_FALSE(RunToEnd(loader->LoadAdditionalLuaData({{ModuleLocationType::DiskPath, Levels + "/Main"}}, [&](ScriptMap s) { scripts = s; })));
  // The map is keyed by bare script name, without folder or extension.
  EXPECT_EQ(scripts, (ScriptMap{{"Intro", "return 'b'\n"}, {"Tools", "return 'tools'\n"}}));
  EXPECT_GT(loader->CustomAssetsLoadingTime().count(), 0.0);

  SharedDataLoader::Builder modified("Main");
  modified.ModifiedTriggerData = std::map<std::string, std::string>{{"M", "replaced"}};
  modified.ModifiedUiXmlData = std::map<std::string, std::string>{{"M", "<replaced/>"}};
  auto replacing = modified.Build();
  // The locations passed do hold files for M, but text given under the module's key wins over
  // them.
  EXPECT_FALSE(RunToEnd(replacing->LoadTriggerData("M", both, [&](std::string t) { trigger = t; })));
  EXPECT_FALSE(RunToEnd(replacing->LoadUiXml("M", both, [&](std::string t) { ui = t; })));
  EXPECT_EQ(trigger, "replaced");
  EXPECT_EQ(ui, "<replaced/>");
}

// Every reader of a module's files goes through the one rule: a link is refused with the file
// named, whatever it points at, and nothing of what it points at is handed on (a folder's
// listing, as the scripts', does not list a link at all).
TEST(ModuleScripts, NoReaderFollowsALinkOutOfTheLevel) {
  TempTree tree;
  tree.Write("secret.txt", "PROBE_TOKEN=probe-value-123");
  const std::filesystem::path secret = tree.Root() / "secret.txt";
  struct Case {
    const char* file;  // made a link to the secret
    bool reported;     // false: the listing passes it over
    std::function<Platform::Routine(SharedDataLoader&, const ModuleLocations&, std::string&)> read;
  };
  // Each reader appends whatever it hands on to the string it is given. The callbacks hold that
  // string by reference, so it must outlive the run, which handedOn does in the loop below.
  const Case cases[] = {
      {"UI.xml", true, [](SharedDataLoader& l, const ModuleLocations& at, std::string& out) {
         return l.LoadUiXml("L", at, [&out](std::string t) { out += t; });
       }},
      {"Trigger.lua.txt", true, [](SharedDataLoader& l, const ModuleLocations& at, std::string& out) {
         return l.LoadTriggerData("L", at, [&out](std::string t) { out += t; });
       }},
      {"Assets/Scripts/Intro.lua.txt", false, [](SharedDataLoader& l, const ModuleLocations& at, std::string& out) {
         return l.LoadAdditionalLuaData(at, [&out](ScriptMap s) {
           for (const auto& [name, text] : s) out += text;
         });
       }},
      {"Settings.json", true, [](SharedDataLoader& l, const ModuleLocations& at, std::string& out) {
         return l.LoadDataOnly("L", at, [&out](DataFile d) { out += d.DebugString(); });
       }},
      {"Pathfinding.bytes", true, [](SharedDataLoader& l, const ModuleLocations&, std::string& out) {
         // The loader and the string are parameters, not captures. A coroutine's frame keeps its
         // own copies of its parameters, but captures stay in the lambda object, a temporary that
         // is gone before the returned routine is run.
         return [](SharedDataLoader& loader, std::string& text) -> Platform::Routine {
           co_await loader.LoadSideFiles();
           if (loader.SideFiles.PathFindingData) text += *loader.SideFiles.PathFindingData;
         }(l, out);
       }},
  };
  for (const Case& c : cases) {
    const std::filesystem::path link = tree.Root() / "L" / c.file;
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::remove(link);
    std::filesystem::create_symlink(secret, link);
    // LoadSideFiles takes no locations, so the loader itself must be set up on this tree for the
    // path-finding case to meet the link.
    auto loader = DiskLoader("L", tree.Path());
    CapturingLogSink log;
    std::string handedOn;
    const std::string failure =
        VORN::Test::FailureText(RunToEnd(c.read(*loader, {{ModuleLocationType::DiskPath, tree.Path("L")}}, handedOn)));
    std::string logged;
    for (const std::string& line : log.Messages(LogLevel::Error)) logged += line + "\n";
    // Some readers fail the load and others log an error, so the report may appear in either; the
    // failure and the log are searched as one text.
    if (c.reported) {
      EXPECT_THAT(failure + logged, HasSubstr(std::string(c.file) + ": it is a symbolic link")) << c.file;
    } else {
      EXPECT_EQ(failure, "") << c.file;
    }
    // Checked for every case, reported or not, so a reader that complains about the link but still
    // passes its content on does not get through.
    EXPECT_THAT(handedOn, Not(HasSubstr("probe-value"))) << c.file;
    // Removes the link itself and not its target, so the secret is still there for the next case
    // and only one link exists at a time.
    std::filesystem::remove(link);
  }
}

TEST(ModuleScripts, ScriptAndAssetNames) {
  EXPECT_EQ(SharedDataLoader::ScriptName("a/b/Intro.lua.txt"), "Intro");
  EXPECT_EQ(SharedDataLoader::ScriptName("Intro.lua"), "Intro");
  // Only .txt is dropped here, since .y is not a script extension; Intro.lua.txt above loses both
  // of its endings.
  EXPECT_EQ(SharedDataLoader::ScriptName("Assets/Scripts/x.y.txt"), "x.y");
  // An asset name loses its last extension only, so hero.icon.png becomes hero.icon, and a name
  // without a dot is returned unchanged.
  EXPECT_EQ(SharedDataLoader::AssetName("Assets/Images/hero.icon.png"), "hero.icon");
  EXPECT_EQ(SharedDataLoader::AssetName("noext"), "noext");
}

TEST(ModuleScripts, AssetListsLoadListedTextAssets) {
  TempTree tree;
  tree.Write("assets/one.txt", "one");
  tree.Write("assets/two.txt", "two");
  Platform::AssetCatalog catalog(tree.Root() / "assets");
  catalog.AddFromJson(R"({"assets": [
      {"address": "Scripts/One.lua.txt", "type": "TextAsset", "file": "one.txt", "labels": ["lua"]},
      {"address": "Scripts/Two.lua.txt", "type": "TextAsset", "file": "two.txt", "labels": ["lua"]}]})");
  Platform::ScopedAssetCatalog scoped(catalog);
  SharedDataLoader::Builder builder("L");
  // List values may be labels or addresses. "lua" matches both assets and "Scripts/One.lua.txt"
  // matches the first again, so One is reached twice and must still appear once in the result.
  builder.PatchFiles = std::map<std::string, std::string>{
      {"Assets/Bundles/Levels/L/Assets/Scripts/AssetList.json", R"({"a": "lua", "b": "Scripts/One.lua.txt"})"},
      {"Assets/Bundles/Levels/E/Assets/Scripts/AssetList.json", "{}"}};
  auto loader = builder.Build();
  CapturingLogSink log;
  std::optional<ScriptMap> scripts;
  // The asset location ends the search: the disk location after it is not read.
  const ModuleLocations locations = {loader->LevelLocations()[0], {ModuleLocationType::DiskPath, Levels + "/Main"}};
  EXPECT_FALSE(RunToEnd(loader->LoadAdditionalLuaData(locations, [&](ScriptMap s) { scripts = s; })));
  EXPECT_EQ(scripts, (ScriptMap{{"One", "one"}, {"Two", "two"}}));
  // This location has a list with nothing in it. The two scripts from the load above are still in
  // the variable, so finding it empty afterwards proves that the callback ran with an empty map.
  EXPECT_FALSE(RunToEnd(loader->LoadAdditionalLuaData({{ModuleLocationType::Fetchable, "Assets/Bundles/Levels/E"}},
                                                      [&](ScriptMap s) { scripts = s; })));
  EXPECT_TRUE(scripts->empty());
  EXPECT_TRUE(VORN::Test::NoProblems(log));
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
