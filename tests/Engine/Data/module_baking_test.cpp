// Baking module JSON into binary files, checked with the outside tools (protoc, zcat) and by
// loading both forms of the same module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "proto/support/Message.h"
#include "tests/Engine/Data/LoadingTesting.h"
#include "tests/proto/ProtocOracle.h"

namespace VORN::Engine::QVBridge {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Test::RunToEnd;
using Test::TempTree;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Standard output of `zcat file`.
std::string Zcat(const std::string& file) {
  std::string command = "zcat '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct Loaded {
  DataFile data;
  LevelSideFiles side;
};

Loaded Load(const std::string& levels, const std::string& level) {
  SharedDataLoader::Builder builder(level);
  builder.LoadFromDisk(levels, std::nullopt);
  auto loader = builder.Build();
  Loaded loaded;
  EXPECT_FALSE(RunToEnd(loader->LoadDataOnly(level, loader->LevelLocations(), [&](DataFile d) { loaded.data = std::move(d); })));
  EXPECT_FALSE(RunToEnd(loader->LoadSideFiles()));
  loaded.side = loader->SideFiles;
  return loaded;
}

TEST(Baking, RoundTripKeepsTheModuleAndOutsideToolsReadIt) {
  TempTree tree;
  tree.CopyFixture("Levels/Main", "Levels/Main");
  tree.Write("Levels/Main/GameEntityList.json", R"({"RegionList": [{"regionName": "Dock", "unknownMember": 1}]})");
  tree.Write("Levels/Main/Terrain.json", "{\"TileMapData\": [broken\n");
  tree.Write("Levels/Main/Notes.txt", "left alone");
  std::optional<CapturingLogSink> quiet;
  quiet.emplace();
  const Loaded before = Load(tree.Path("Levels"), "Main");
  quiet.reset();

  CapturingLogSink log;
  std::vector<std::pair<float, std::string>> progress;
  SharedDataLoader::GenerateBytesFileRecursively(tree.Path("Levels"), [&](float f, const std::string& text) { progress.emplace_back(f, text); });
  EXPECT_THAT(progress, ElementsAre(std::make_pair(1.0f, tree.Path("Levels/Main")), std::make_pair(1.0f, std::string("Done"))));
  EXPECT_TRUE(VORN::Test::Contains(log.Messages(LogLevel::Info), "Generated " + tree.Path("Levels/Main") + "/data.bytes"));
  EXPECT_TRUE(VORN::Test::Contains(log.Messages(LogLevel::Error), "Cannot parse: " + tree.Path("Levels/Main") + "/Terrain.json"));
  for (const char* gone : {"Unit.json", "Settings.json", "Waypoints.json", "GameEntityList.json", "Terrain.json"}) {
    EXPECT_FALSE(tree.Exists(std::string("Levels/Main/") + gone)) << gone;
  }
  EXPECT_TRUE(tree.Exists("Levels/Main/Notes.txt"));
  EXPECT_TRUE(tree.Exists("Levels/Main/Trigger.lua.txt"));

  // The outside tools read what was written.
  const VORN::Test::ProtocOracle protoc;
  const auto data = protoc.Decode("vorn/engine/data.proto", "vorn.engine.proto.DataFile", tree.Read("Levels/Main/data.bytes"));
  ASSERT_TRUE(data) << data.errors;
  EXPECT_THAT(data.output, HasSubstr("key: \"Hero\""));
  EXPECT_THAT(data.output, HasSubstr("dependencies: \"A\""));
  const auto waypoints = protoc.Decode("vorn/engine/waypoints.proto", "vorn.engine.proto.WayPointsData", tree.Read("Levels/Main/Waypoints.bytes"));
  ASSERT_TRUE(waypoints) << waypoints.errors;
  EXPECT_THAT(waypoints.output, HasSubstr("DisableRally: false"));
  const auto entities = protoc.Decode("vorn/engine/terrain.proto", "vorn.engine.proto.GameEntityListContainer",
                                      tree.Read("Levels/Main/GameEntityList.bytes"));
  ASSERT_TRUE(entities) << entities.errors;
  EXPECT_THAT(entities.output, HasSubstr("region_name: \"Dock\""));
  EXPECT_EQ(Zcat(tree.Path("Levels/Main/Terrain.gz.bytes")), "{\"TileMapData\": [broken\n");

  // Both forms load to the same module.
  quiet.emplace();
  const Loaded after = Load(tree.Path("Levels"), "Main");
  quiet.reset();
  EXPECT_TRUE(Proto::Equals(before.data, after.data));
  EXPECT_EQ(before.side.WaypointsJsonData, after.side.WaypointsJsonData);
  EXPECT_EQ(after.side.TerrainData, "{\"TileMapData\": [broken\n");
  EXPECT_EQ((*after.side.GameEntityJsonData)["RegionList"][0]["regionName"], "Dock");

  // A second run finds nothing left to bake.
  progress.clear();
  SharedDataLoader::GenerateBytesFileRecursively(tree.Path("Levels"), [&](float f, const std::string& text) { progress.emplace_back(f, text); });
  EXPECT_THAT(progress, ElementsAre(std::make_pair(1.0f, std::string("Done"))));
}

TEST(Baking, FoldersAreFoundSortedAndFailuresSummarised) {
  TempTree tree;
  tree.Write("root/b/Settings.json", "{}");
  tree.Write("root/b/Unit.json", "{}");
  tree.Write("root/b/inner/Settings.json", "{}");
  tree.Write("root/b/inner/Unit.json", "{}");
  tree.Write("root/a/Unit.json", "{}");  // no Settings.json: not a module, but searched below
  tree.Write("root/a/deep/Settings.json", "{}");
  tree.Write("root/a/deep/Unit.json", R"({"units": {"U": {"notAField": 1}}})");
  tree.Write("root/c/Settings.json", "{}");
  tree.Write("root/c/Unit.json", "{\"units\": ");
  tree.Write("root/c/Weapon.json", "{}");
  std::filesystem::create_directory_symlink(tree.Path("root"), tree.Path("root/b/loop"));

  std::vector<std::string> folders;
  SharedDataLoader::CollectLevelDirectoriesRecursively(tree.Path("root"), folders);
  EXPECT_THAT(folders, ElementsAre(tree.Path("root/a/deep"), tree.Path("root/b"), tree.Path("root/b/inner"), tree.Path("root/c")));

  CapturingLogSink log;
  std::vector<std::pair<float, std::string>> progress;
  try {
    SharedDataLoader::GenerateBytesFileRecursively(std::set<std::string>{tree.Path("root"), tree.Path("root/b")},
                                                   [&](float f, const std::string& text) { progress.emplace_back(f, text); });
    ADD_FAILURE() << "no summary error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to convert map data of some maps to bytes:\n" + tree.Path("root/c"));
  }
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress[0], std::make_pair(0.25f, tree.Path("root/a/deep")));
  EXPECT_EQ(progress[3], std::make_pair(1.0f, tree.Path("root/c")));
  const auto exceptions = log.Messages(LogLevel::Exception);
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_THAT(exceptions[0], HasSubstr("Failed to convert map data to bytes: " + tree.Path("root/c")));
  // The failed folder keeps its sources and gets no data file; the others are baked.
  EXPECT_TRUE(tree.Exists("root/c/Unit.json"));
  EXPECT_TRUE(tree.Exists("root/c/Weapon.json"));
  EXPECT_FALSE(tree.Exists("root/c/data.bytes"));
  EXPECT_TRUE(tree.Exists("root/a/deep/data.bytes"));
  EXPECT_TRUE(tree.Exists("root/a/Unit.json"));
  EXPECT_TRUE(tree.Exists("root/b/inner/data.bytes"));
}

TEST(Baking, TheNormalizerMigratesTheMergedData) {
  TempTree tree;
  tree.Write("M/Settings.json", "{}");
  tree.Write("M/Unit.json", R"({"units": {"Old": {}}})");
  LoaderHooks::SetNormalize([](DataFile& data) {
    data.mutable_settings()->set_identifier("migrated");
    return true;
  });
  CapturingLogSink log;
  SharedDataLoader::GenerateBytesFile(tree.Path("M"));
  LoaderHooks::SetNormalize(nullptr);
  EXPECT_TRUE(VORN::Test::Contains(log.Messages(LogLevel::Error), "Level " + tree.Path("M") +
                                                                " is using deprecated data fields. Please fix it by loading and saving it using the data editor."));
  const Loaded loaded = Load(tree.Path(), "M");
  EXPECT_EQ(loaded.data.settings().identifier(), "migrated");
  EXPECT_EQ(loaded.data.units_size(), 1);
}

// `value` without the object members the schema's JSON form leaves out: false, zero, empty
// strings and empty lists (recursively; list elements themselves stay), every number as a double
// and members in name order (the two forms write them in different orders).
nlohmann::json WithoutDefaults(const JsonValue& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const JsonValue& element : value) out.push_back(WithoutDefaults(element));
    return out;
  }
  if (!value.is_object()) return nlohmann::json::parse(value.dump());
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, member] : value.items()) {
    const bool isDefault = (member.is_boolean() && !member.template get<bool>()) ||
                           (member.is_number() && member.template get<double>() == 0.0) ||
                           (member.is_string() && member.template get_ref<const std::string&>().empty()) ||
                           (member.is_array() && member.empty()) || member.is_null();
    if (!isDefault) out[key] = WithoutDefaults(member);
  }
  return out;
}

// The bundled sample as a module tree: it needs the shared package of packages/, and its baked
// form is kept as a fixture (BakedLevels/sample), which must stay what baking the sample
// gives. After changing the sample, run this test with VORN_UPDATE_BAKED_SAMPLE=1 to write the
// fixture again.
TEST(Baking, TheSampleLevelAndItsBakedFixtureLoadAlike) {
  const std::string fixture = std::string(VORN_LOADING_TESTDATA) + "/BakedLevels";
  TempTree tree;
  std::filesystem::create_directories(tree.Root() / "Levels");
  std::filesystem::copy(std::string(VORN_SAMPLE_LEVELS) + "/sample", tree.Root() / "Levels" / "sample",
                        std::filesystem::copy_options::recursive);
  {
    CapturingLogSink quiet;
    SharedDataLoader::GenerateBytesFileRecursively(tree.Path("Levels"), nullptr);
  }
  // The path-finding file is already in its final form and is carried over as it is.
  const std::vector<std::string> baked = {"data.bytes", "Waypoints.bytes", "GameEntityList.bytes", "Terrain.bytes",
                                          "Pathfinding.bytes"};
  if (std::getenv("VORN_UPDATE_BAKED_SAMPLE")) {
    std::filesystem::create_directories(fixture + "/sample");
    for (const std::string& file : baked) {
      std::ofstream(fixture + "/sample/" + file, std::ios::binary) << tree.Read("Levels/sample/" + file);
    }
  }
  for (const std::string& file : baked) {
    std::ifstream in(fixture + "/sample/" + file, std::ios::binary);
    const std::string kept(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(kept == tree.Read("Levels/sample/" + file))
        << file << " of the baked sample fixture is out of date: run with VORN_UPDATE_BAKED_SAMPLE=1";
  }

  // Both forms, with their package, load to the same modules in the same order.
  auto load = [](const std::string& levels) {
    SharedDataLoader::Builder builder("sample");
    builder.LoadFromDisk(levels, std::nullopt);
    builder.PackagesDiskPath = VORN_PACKAGES;
    auto loader = builder.Build();
    CapturingLogSink log;
    std::optional<SharedDataLoader::CombinedModuleData> combined;
    EXPECT_FALSE(RunToEnd(loader->LoadModules(std::nullopt, nullptr, [&](SharedDataLoader::CombinedModuleData c) { combined = std::move(c); })));
    EXPECT_FALSE(RunToEnd(loader->LoadSideFiles()));
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty()) << ::testing::PrintToString(log.Messages(LogLevel::Error));
    EXPECT_TRUE(log.Messages(LogLevel::Warning).empty()) << ::testing::PrintToString(log.Messages(LogLevel::Warning));
    return std::make_pair(std::move(*combined), loader->SideFiles);
  };
  const auto json = load(VORN_SAMPLE_LEVELS);
  const auto binary = load(fixture);
  std::vector<std::string> keys;
  for (const auto& [key, script] : json.first.Scripts) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("vorn-common://Common", "sample"));
  EXPECT_EQ(json.first.RegistryModuleEntryMap.at("vorn-common"), "Common");
  bool shared = false;
  for (const auto& unit : json.first.Data.units()) shared = shared || unit.key() == "PracticeTarget";
  EXPECT_TRUE(shared);
  EXPECT_TRUE(Proto::Equals(json.first.Data, binary.first.Data));
  EXPECT_EQ(json.second.WaypointsJsonData, binary.second.WaypointsJsonData);
  EXPECT_EQ(json.second.GameEntityJsonData, binary.second.GameEntityJsonData);
  // The terrain text may spell out default values (the editing tools write every member); the
  // binary form's JSON leaves them out, as the schema's JSON form does. Both mean the same.
  EXPECT_EQ(WithoutDefaults(JsonValue::parse(*json.second.TerrainData)),
            WithoutDefaults(JsonValue::parse(*binary.second.TerrainData)));
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
