/*
 * Checks the static data service from its table of files through to the Lua hand-over, and the
 * conversion of authored JSON into the binary files that it loads. The fixture replaces the script
 * hand-over with a capture, builds an asset catalogue in a temporary folder and pumps the
 * initialisation routine by hand. A fixture test that loads therefore creates the kernel, sets
 * patch files and catalogue, runs, and only then looks at what was captured. The Lua tests skip
 * the fixture and call the hand-over on a bare interpreter, while the conversion tests compare the
 * files left in a project folder with the returned list and the log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "Shell/Data/JsonToBytes.h"
#include "Shell/Services/DataManager.h"
#include "platform/assets/AssetCatalog.h"
#include "proto/support/Binary.h"
#include "proto/support/Maps.h"
#include "tests/Shell/ShellTesting.h"
#include "vorn/engine/data.pb.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
namespace pb = vorn::engine::proto;
using Platform::LogLevel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Keys come back in table order, not sorted; a caller comparing them with sorted keys has to sort
// them first.
std::vector<std::string> TableKeys() {
  std::vector<std::string> keys;
  for (const DataManager::DataFileRow& row : DataManager::DataFiles()) keys.emplace_back(row.key);
  return keys;
}

void WriteFile(const fs::path& path, std::string_view text) {
  // An output stream does not create missing folders, so without this the write would fail
  // silently and the test would see an absent file.
  fs::create_directories(path.parent_path());
  // Binary mode keeps the bytes exact on every platform. The temporary stream closes at the end of
  // the statement, so the text is on disk when the function returns.
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, so a test that cares about absence
  // checks for existence separately.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A kernel with its services, an asset catalogue holding some of the data files, and the
// static data that reaches the scripts.
class DataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook is static state shared by all tests, and this lambda holds a pointer to the
    // fixture; TearDown has to clear it before the fixture is destroyed. The counter shows a
    // repeated hand-over, which the stored data alone would hide.
    DataManager::ScriptHandOver() = [this](const DataManager::GameData& data) {
      handedOver = data;
      ++handOvers;
    };
  }
  void TearDown() override { DataManager::ScriptHandOver() = nullptr; }

  // A catalogue of the ".bytes" files of the given rows, each holding its key.
  void MakeCatalog(const std::vector<std::string>& keys) {
    std::string entries;
    // Walks the table rather than the requested keys, so entries follow table order and a key that
    // no row has is ignored without notice.
    for (const DataManager::DataFileRow& row : DataManager::DataFiles()) {
      if (std::find(keys.begin(), keys.end(), row.key) == keys.end()) continue;
      const std::string address = DataManager::BytesName(row.file);
      WriteFile(assets / address, "bytes of " + std::string(row.key));
      // The comma goes before every entry but the first, so two rows give {..},{..} and no rows
      // leave a valid empty array.
      entries += std::string(entries.empty() ? "" : ",") + R"({"address": ")" + address + R"(", "type": "TextAsset"})";
    }
    WriteFile(assets / "catalog.json", R"({"assets": [)" + entries + "]}");
    catalog = Platform::AssetCatalog::FromFolder(assets);
    scope = std::make_unique<Platform::ScopedAssetCatalog>(*catalog);
  }

  // Runs the service's initialisation to its end; the frames it took.
  int RunInitialize() {
    // Tests create the kernel and the catalogue before this call. Progress values are appended to
    // the fixture's list in the order they are reported.
    Platform::RoutineRunner runner;
    runner.Start(DataManager::Instance()->Initialize([this](float p) { progress.push_back(p); }));
    int frames = 0;
    // The frame limit turns a routine that never ends into a failed expectation below instead of a
    // hanging test.
    while (runner.RunningCount() > 0 && frames < 1000) {
      // The catalogue is pumped before the routines, so a load that finishes in this frame can be
      // seen by the waiting routine in the same frame.
      Platform::AssetCatalog::Current().Pump();
      runner.Pump();
      ++frames;
    }
    EXPECT_EQ(runner.RunningCount(), 0u);
    return frames;
  }

  Testing::ShellFixture shell;
  Platform::SceneWorld world;
  // Built from the shell's temporary folder, so it must stay declared after shell.
  fs::path assets = shell.folder.Path() / "assets";
  std::unique_ptr<Platform::AssetCatalog> catalog;
  // Refers to the catalogue above; declared after it, so it is destroyed first and never outlives
  // what it refers to.
  std::unique_ptr<Platform::ScopedAssetCatalog> scope;
  DataManager::GameData handedOver;
  int handOvers = 0;
  std::vector<float> progress;
};

TEST_F(DataManagerTest, IsTheKernelsFifthServiceWithWeight35AndTwentyOneRows) {
  GameKernel* kernel = GameKernel::Create(world);
  ASSERT_GE(kernel->Services().size(), 5u);
  EXPECT_EQ(kernel->Services()[4], DataManager::Instance());
  EXPECT_EQ(DataManager::Instance()->LoadingWeight(), 35.0f);
  // An assertion rather than an expectation, because the indexes up to 20 below would run past the
  // end of a shorter table.
  ASSERT_EQ(DataManager::DataFiles().size(), 21u);
  EXPECT_EQ(DataManager::DataFiles()[0].file, "Assets/Bundles/Data/Card/CardDefinitions.json");
  EXPECT_EQ(DataManager::BytesName(DataManager::DataFiles()[0].file), "Assets/Bundles/Data/Card/CardDefinitions.bytes");
  EXPECT_EQ(DataManager::DataFiles()[12].key, "map_data");
  EXPECT_EQ(DataManager::DataFiles()[20].key, "story_event_data");
  for (const DataManager::DataFileRow& row : DataManager::DataFiles()) {
    EXPECT_EQ(row.descriptor(), pb::DataFile::descriptor()) << row.key;
  }
}

TEST_F(DataManagerTest, WithAConfigurationEveryKeyIsEmptyAndNothingIsRead) {
  auto app = std::make_shared<Platform::App>();
  // An engaged configuration is enough to switch loading off; its contents stay at their defaults.
  app->Configuration.emplace();
  Platform::App::Instance() = app;
  GameKernel* kernel = GameKernel::Create(world);
  // The patch file here and the catalogue entry below are bait: if either source were read, its
  // key would arrive with bytes.
  kernel->PatchFiles["Assets/Bundles/Data/Map.bytes"] = {1, 2, 3};
  MakeCatalog({"card_definition"});
  RunInitialize();
  ASSERT_EQ(handOvers, 1);
  std::vector<std::string> keys;
  for (const auto& [key, bytes] : handedOver) {
    keys.push_back(key);
    EXPECT_THAT(bytes, IsEmpty()) << key;
  }
  std::vector<std::string> expected = TableKeys();
  // The captured keys are collected in the iteration order of the handed-over data, which this
  // comparison expects to be sorted.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
  EXPECT_THAT(shell.Errors(), IsEmpty());
  EXPECT_THAT(shell.log.Messages(LogLevel::Info), ::testing::Not(::testing::Contains(HasSubstr("overridden"))));
}

TEST_F(DataManagerTest, LoadsFromThePatchThenTheAssetsAndReportsProgressInTwentyOneSteps) {
  // Switched on before the run, since the timing lines checked at the end are picked out of the
  // log.
  VivideUtil::Logging::EnableDebugLog().SetValue(true);
  VivideUtil::Logging::EnableTimingLog().SetValue(true);
  GameKernel* kernel = GameKernel::Create(world);
  kernel->PatchFiles["Assets/Bundles/Data/Map.bytes"] = {'p', 'a', 't', 'c', 'h'};
  kernel->PatchFiles["Assets/Bundles/Data/Map.json"] = {'n', 'o'};  // not the name looked for
  // map_data is in both the patch and the catalogue with different contents, so the text received
  // tells which source won.
  MakeCatalog({"card_definition", "map_data", "story_event_data"});
  const int frames = RunInitialize();
  EXPECT_GE(frames, 21) << "one frame per row while counting";

  ASSERT_EQ(handOvers, 1);
  // Rows that fail to load are left out altogether, unlike the configured case, where each key is
  // present with empty bytes.
  ASSERT_EQ(handedOver.size(), 3u);
  const auto text = [this](const std::string& key) {
    const std::vector<std::uint8_t>& bytes = handedOver.at(key);
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(text("map_data"), "patch");
  EXPECT_EQ(text("card_definition"), "bytes of card_definition");
  EXPECT_EQ(text("story_event_data"), "bytes of story_event_data");

  const std::vector<std::string> infos = shell.log.Messages(LogLevel::Info);
  // The message names the row's .json file although the patch is looked up by its .bytes name.
  EXPECT_THAT(infos, ::testing::Contains("Static data file Assets/Bundles/Data/Map.json overridden from patch"));
  // Every other row is missing from the catalogue: one error each, and loading goes on.
  std::vector<std::string> expectedErrors;
  for (const DataManager::DataFileRow& row : DataManager::DataFiles()) {
    if (row.key == "card_definition" || row.key == "map_data" || row.key == "story_event_data") continue;
    expectedErrors.push_back("Failed to load static data file from Fetchables: " + std::string(row.file));
  }
  // Compares order as well as content: the 18 missing rows must be reported in table order.
  EXPECT_EQ(shell.Errors(), expectedErrors);

  // 0, 0.9/21, ..., 20 x 0.9/21 in single precision, then 0.9, then 1.
  std::vector<float> expected;
  // The comparison is exact, so the order of operations matters: multiply first, then divide, all
  // in single precision. Grouping it as k * (0.9f / 21.0f) could round differently. For k = 7 the
  // value is about 0.3, for k = 20 about 0.857.
  for (int k = 0; k < 21; ++k) expected.push_back(static_cast<float>(k) * 0.9f / 21.0f);
  expected.push_back(0.9f);
  expected.push_back(1.0f);
  EXPECT_EQ(progress, expected);

  // The timing lines, in order: the start, one visit per row, the hand-over around the call.
  std::vector<std::string> timing;
  for (const std::string& line : infos) {
    // Keeps lines that begin with the tag and cuts them after the last "] ", so any bracketed
    // fields in between, such as changing times, drop out of the comparison.
    if (const std::size_t at = line.find("] "); line.rfind("[TIMING]", 0) == 0 && at != std::string::npos) {
      timing.push_back(line.substr(line.rfind("] ") + 2));
    }
  }
  // One start line, 21 visits and two lines around the hand-over make 24; the last visit is
  // therefore at index 21.
  ASSERT_EQ(timing.size(), 24u);
  EXPECT_EQ(timing.front(), "========> Start Load DataManager");
  EXPECT_EQ(timing[1], "Visit Assets/Bundles/Data/Card/CardDefinitions.json");
  EXPECT_EQ(timing[21], "Visit Assets/Bundles/Data/StoryEventData.json");
  EXPECT_EQ(timing[22], "Before LoadGameData");
  EXPECT_EQ(timing[23], "After LoadGameData");
}

// ---- The hand-over into Lua

struct LuaState {
  // The standard libraries are opened because the test scripts use pairs, table, string, error and
  // setmetatable.
  LuaState() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~LuaState() { lua_close(L); }
  // Gives the error text if the chunk fails, otherwise its last result as text, where a number
  // converts too and other types give an empty string. Results are not popped from the stack.
  std::string Run(const char* chunk) {
    if (luaL_dostring(L, chunk) != LUA_OK) return lua_tostring(L, -1);
    return lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  }
  lua_State* L;
};

TEST(DataManagerLua, LoadGameDataGetsTheTableAndTheBytesByKey) {
  LuaState lua;
  // The method is defined with a colon, so self.name only resolves if the instance is passed as
  // first argument. Keys are sorted because pairs has no fixed order. The second byte of map_data
  // is a zero, and its length of 3 shows that the bytes are not cut there.
  lua.Run(R"(
    DataManager = { Instance = { name = "the instance" } }
    function DataManager.Instance:LoadGameData(data)
      local keys = {}
      for key, bytes in pairs(data) do keys[#keys + 1] = key .. "=" .. #bytes end
      table.sort(keys)
      received = self.name .. ": " .. table.concat(keys, ",") .. " " .. string.byte(data.map_data, 2)
    end)");
  const int top = lua_gettop(lua.L);
  DataManager::CallLoadGameData(lua.L, {{"map_data", {'a', 0, 'b'}}, {"dungeon", {}}});
  // The call has to leave the stack as it found it, or repeated hand-overs would pile up values.
  EXPECT_EQ(lua_gettop(lua.L), top);
  EXPECT_EQ(lua.Run("return received"), "the instance: dungeon=0,map_data=3 0");
}

TEST(DataManagerLua, AMissingTableOrFunctionOrAFailingCallIsAScriptError) {
  struct Case {
    const char* script;
    std::string error;
  };
  // The cases fail one step later each time: the global, its Instance, the function, then the
  // call. The last one raises during the look-up itself, so look-ups must run protected as well;
  // an unprotected Lua error ends in the panic handler and aborts the process.
  const std::vector<Case> cases = {
      {"DataManager = nil", "DataManager.Instance is not a table"},
      {"DataManager = {}", "DataManager.Instance is not a table"},
      {"DataManager = { Instance = {} }", "DataManager.Instance.LoadGameData is not a function"},
      {"DataManager = { Instance = { LoadGameData = function() error('bad data', 0) end } }", "bad data"},
      {"DataManager = setmetatable({}, { __index = function() error('no access', 0) end })", "no access"},
  };
  for (const Case& c : cases) {
    LuaState lua;
    lua.Run(c.script);
    try {
      DataManager::CallLoadGameData(lua.L, {});
      ADD_FAILURE() << c.script;
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.error)) << c.script;
    }
    // The stack is back to empty after a failure too, with neither the error value nor
    // half-finished look-ups left on it.
    EXPECT_EQ(lua_gettop(lua.L), 0) << c.script;
  }
}

// ---- The conversion of authored JSON files

TEST(DataManagerConversion, DeletesAJsonFileOnlyWhenNothingWasDropped) {
  Testing::ShellFixture shell;
  const fs::path root = shell.folder.Path() / "project";
  const fs::path cards = root / "Assets/Bundles/Data/Card/CardDefinitions.json";
  const fs::path map = root / "Assets/Bundles/Data/Map.json";
  // Every member here is known to the schema under its JSON name, so nothing is lost by converting
  // and the source can go.
  WriteFile(cards, R"({"units": {"Ship": {"comment": "kept", "components": {"health": {"maxHealth": 5}}}}})");
  // Holds unknown members at four depths. The first build limit is fully known, so only index 1 of
  // that list appears in the warning.
  WriteFile(map, R"({"cards": [{"id": 1}], "units": {"Ship": {"colour": "red", "components": {"health": {"armour": [1]}}}},
                    "ingameSettings": {"towerBuildLimits": [{"cardId": 2}, {"cardId": 3, "weight": 9}]}})");
  const std::vector<std::string> kept = DataManager::ConvertJsonToBytes(root);
  EXPECT_THAT(kept, ElementsAre("Assets/Bundles/Data/Map.json"));

  EXPECT_FALSE(fs::exists(cards));
  pb::DataFile read;
  ASSERT_TRUE(Proto::ParseBinary(ReadFile(root / "Assets/Bundles/Data/Card/CardDefinitions.bytes"), read));
  EXPECT_EQ(Proto::FindEntry(read.units(), "Ship")->value().components().health().max_health(), 5);

  EXPECT_TRUE(fs::exists(map));
  // The binary file is written even when the source is kept; only the deletion depends on dropped
  // members.
  EXPECT_TRUE(fs::exists(root / "Assets/Bundles/Data/Map.bytes"));
  // Exactly one line: a kept file is not announced as converted, and table rows without a file on
  // disk say nothing.
  EXPECT_THAT(shell.log.Messages(LogLevel::Info), ElementsAre("Converted json to bytes: Assets/Bundles/Data/Card/CardDefinitions.json"));
  EXPECT_THAT(shell.log.Messages(LogLevel::Warning),
              ElementsAre("Kept Assets/Bundles/Data/Map.json: its schema does not read the members cards, units.Ship.colour, "
                          "units.Ship.components.health.armour, ingameSettings.towerBuildLimits[1].weight"));
}

TEST(DataManagerConversion, BadFilesEndTheConversionAndKeepTheirSource) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // The three fail at different points: truncated text, a byte that UTF-8 never allows, and valid
  // JSON with an array where the units map needs an object.
  const std::vector<Case> cases = {
      {"not JSON", "{\"units\": ", "Failed to parse Assets/Bundles/Data/Dungeons.json"},
      {"not UTF-8", "{\"units\": {\"\xff\": {}}}", "Failed to parse Assets/Bundles/Data/Dungeons.json"},
      {"wrong schema", R"({"units": [1, 2]})", "Failed to parse Assets/Bundles/Data/Dungeons.json"},
  };
  for (const Case& c : cases) {
    Testing::ShellFixture shell;
    const fs::path root = shell.folder.Path() / "project";
    WriteFile(root / "Assets/Bundles/Data/Dungeons.json", c.text);
    WriteFile(root / "Assets/Bundles/Data/Mines.json", "{}");  // a later row, never reached
    try {
      DataManager::ConvertJsonToBytes(root);
      ADD_FAILURE() << c.name;
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.error)) << c.name;
    }
    // The source must survive byte for byte and no partial output may appear, so a corrected file
    // can simply be converted again.
    EXPECT_EQ(ReadFile(root / "Assets/Bundles/Data/Dungeons.json"), c.text) << c.name;
    EXPECT_FALSE(fs::exists(root / "Assets/Bundles/Data/Dungeons.bytes")) << c.name;
    EXPECT_TRUE(fs::exists(root / "Assets/Bundles/Data/Mines.json")) << c.name;
  }
}

TEST(DataManagerConversion, DroppedMembersAreFoundAtAnyDepthWithoutRecursionAndNamedOnce) {
  // An unknown member holding 100,000 nested arrays: named once, scanned without the stack.
  const std::string text = R"({"deep": )" + std::string(100000, '[') + std::string(100000, ']') + R"(, "units": {}})";
  // Only the outermost unknown member is named; what lies inside it is not reported separately.
  EXPECT_THAT(Data::DroppedJsonMembers(text, *pb::DataFile::descriptor()), ElementsAre("deep"));
  std::string repeated = "{";
  for (int i = 0; i < 10000; ++i) repeated += R"("colour": 1, )";
  // Closing with a known member keeps the text valid JSON, since each repeated member ends in a
  // comma.
  repeated += R"("units": {}})";
  EXPECT_THAT(Data::DroppedJsonMembers(repeated, *pb::DataFile::descriptor()), ElementsAre("colour"));
  // Text that does not parse yields no names, so an empty result alone does not mean that the text
  // was valid.
  EXPECT_THAT(Data::DroppedJsonMembers("{not json", *pb::DataFile::descriptor()), IsEmpty());
  // A null on a known field or map value does not count as dropped.
  EXPECT_THAT(Data::DroppedJsonMembers(R"({"units": {"A": null}, "settings": null})", *pb::DataFile::descriptor()), IsEmpty());
}

}  // namespace
}  // namespace VORN::BrackMoor
