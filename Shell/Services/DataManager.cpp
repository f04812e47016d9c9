/*
 * Walks one fixed table of data files with interchangeable visitors that count the rows, load
 * their bytes or convert their JSON. Start-up counts first, because the progress fraction needs
 * the total, then loads into a dictionary and passes it to the installed receiver. The conversion
 * goes over the same table in a plain loop, without routines or frames. The Lua half passes the
 * dictionary to the scripts inside a protected call and turns a Lua error into a C++ exception.
 */
#include "Shell/Services/DataManager.h"

#include <array>
#include <stdexcept>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "Shell/Data/JsonToBytes.h"
#include "Shell/Launch/App.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/QuarneManager.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/Asset.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::BrackMoor {

namespace {

// Every file is read with the engine's DataFile schema: the files' own schemas belong to the
// scripts.
const google::protobuf::Descriptor* DataFileDescriptor() { return vorn::engine::proto::DataFile::descriptor(); }

// The order here is the order of visits and progress. Keys must be distinct, or a later row would
// overwrite an earlier one's bytes. The array size must follow the row count: with fewer rows the
// rest would be blank, with a null descriptor getter that the conversion calls.
constexpr std::array<DataManager::DataFileRow, 21> Rows = {{
    {"Assets/Bundles/Data/Card/CardDefinitions.json", "card_definition", &DataFileDescriptor},
    {"Assets/Bundles/Data/Card/CardSkinDefinitions.json", "card_skin_definition", &DataFileDescriptor},
    {"Assets/Bundles/Data/Card/ScalingSettings.json", "scaling_setting", &DataFileDescriptor},
    {"Assets/Bundles/Data/Dungeons.json", "dungeon", &DataFileDescriptor},
    {"Assets/Bundles/Data/QuestAndAchievementData.json", "quest_and_achievement", &DataFileDescriptor},
    {"Assets/Bundles/Data/Campaign.json", "campaign", &DataFileDescriptor},
    {"Assets/Bundles/Data/DefaultSave.json", "default_save", &DataFileDescriptor},
    {"Assets/Bundles/Data/CardGrowth.json", "card_growth", &DataFileDescriptor},
    {"Assets/Bundles/Data/InventoryData.json", "inventory", &DataFileDescriptor},
    {"Assets/Bundles/Data/RandomRewardChestData.json", "random_reward_chest", &DataFileDescriptor},
    {"Assets/Bundles/Data/SubscriptionData.json", "subscription", &DataFileDescriptor},
    {"Assets/Bundles/Data/Card/CardSkinData.json", "card_skin_data", &DataFileDescriptor},
    {"Assets/Bundles/Data/Map.json", "map_data", &DataFileDescriptor},
    {"Assets/Bundles/Data/Energy.json", "energy_system_data", &DataFileDescriptor},
    {"Assets/Bundles/Data/Mines.json", "mine_data", &DataFileDescriptor},
    {"Assets/Bundles/Data/ABTest.json", "abtest_data", &DataFileDescriptor},
    {"Assets/Bundles/Data/HelpNavigationData.json", "help_navigation_data", &DataFileDescriptor},
    {"Assets/Bundles/Data/ShipUpgradeDefinitions.json", "ship_upgrade_definitions", &DataFileDescriptor},
    {"Assets/Bundles/Data/Campaign_alt.json", "campaign_alt", &DataFileDescriptor},
    {"Assets/Bundles/Data/DefaultSave_alt.json", "default_save_alt", &DataFileDescriptor},
    {"Assets/Bundles/Data/StoryEventData.json", "story_event_data", &DataFileDescriptor},
}};

}  // namespace

std::span<const DataManager::DataFileRow> DataManager::DataFiles() { return Rows; }

std::string DataManager::BytesName(std::string_view file) {
  constexpr std::string_view json = ".json";
  std::string name(file);
  // Replaces the last ".json" and leaves a name without one unchanged:
  // "Assets/Bundles/Data/Map.json" becomes "Assets/Bundles/Data/Map.bytes".
  if (const std::size_t at = name.rfind(json); at != std::string::npos) name.replace(at, json.size(), ".bytes");
  return name;
}

// ---- Visitors ----

std::optional<Platform::Routine> DataManager::CountVisitor::Visit(std::string_view file, std::string_view,
                                                                  DescriptorGetter) {
  VivideUtil::LogTiming("Visit " + std::string(file));
  ++Count;
  return std::nullopt;
}

std::optional<Platform::Routine> DataManager::LoadVisitor::Visit(std::string_view file, std::string_view key,
                                                                 DescriptorGetter) {
  // The views are copied into strings that the routine owns, since it can suspend and go on after
  // this call has returned.
  return Load(std::string(file), std::string(key));
}

Platform::Routine DataManager::LoadVisitor::Load(std::string file, std::string key) {
  // Runs ahead of every early exit below, so rows that are patched, left empty or fail to load
  // still move the progress on.
  if (OnVisit) OnVisit();
  if (Platform::App::Instance() != nullptr) {
    // The key is still entered, so the scripts see it with an empty string; neither the patch nor
    // the assets are asked.
    DataDic[key] = {};
    co_return;
  }
  const std::string bytesName = BytesName(file);
  if (const GameKernel* kernel = GameKernel::Instance()) {
    // Patches are found by the ".bytes" name, not by the authoring path in the table.
    if (auto patched = kernel->PatchFiles.find(bytesName); patched != kernel->PatchFiles.end()) {
      Platform::Log::Info("Static data file " + file + " overridden from patch");
      DataDic[key] = patched->second;
      co_return;
    }
  }
  std::shared_ptr<Platform::TextAsset> asset;
  // Capturing the local by reference works because this routine's frame stays alive while it waits
  // for the load.
  co_await VivideUtil::LoadAsset<Platform::TextAsset>(
      bytesName, [&asset](std::shared_ptr<Platform::TextAsset> loaded) { asset = std::move(loaded); });
  if (asset == nullptr) {
    Platform::Log::Error("Failed to load static data file from Fetchables: " + file);
    // No key is entered here, unlike the empty entry above, and the visit goes on with the next
    // row.
    co_return;
  }
  DataDic[key] = std::vector<std::uint8_t>(asset->Text.begin(), asset->Text.end());
}

std::optional<Platform::Routine> DataManager::ConvertVisitor::Visit(std::string_view file, std::string_view,
                                                                    DescriptorGetter descriptorGetter) {
  const Data::JsonConversion done =
      Data::ConvertJsonFile(Root / std::string(file), Root / BytesName(file), *descriptorGetter(), file);
  // A row that was not converted is not listed, so the result names only files whose conversion
  // left the JSON in place.
  if (done.converted && !done.jsonDeleted) Kept.emplace_back(file);
  return std::nullopt;
}

// The visitor is held by reference across frames, so it must outlive this routine; Initialize
// keeps its visitors in its own frame for that.
Platform::Routine DataManager::VisitDataFiles(IDataFileVisitor& visitor) {
  for (const DataFileRow& row : Rows) {
    std::optional<Platform::Routine> step = visitor.Visit(row.file, row.key, row.descriptor);
    if (step) {
      co_await *step;
    } else {
      co_await Platform::NextFrame{};
    }
  }
}

std::vector<std::string> DataManager::ConvertJsonToBytes() { return ConvertJsonToBytes(std::filesystem::current_path()); }

std::vector<std::string> DataManager::ConvertJsonToBytes(const std::filesystem::path& root) {
  ConvertVisitor visitor;
  visitor.Root = root;
  // The returned optional can be dropped because this visitor does its work inside Visit and
  // returns no routine.
  for (const DataFileRow& row : Rows) visitor.Visit(row.file, row.key, row.descriptor);
  // The move is needed: a member of a local is not moved implicitly on return, so the list would
  // be copied.
  return std::move(visitor.Kept);
}

// ---- The service ----

Platform::Routine DataManager::Initialize(ProgressCallback progressCallback) {
  VivideUtil::LogTiming("========> Start Load DataManager");
  CountVisitor counter;
  co_await VisitDataFiles(counter);

  std::int32_t finished = 0;
  LoadVisitor loader;
  loader.OnVisit = [&progressCallback, &finished, &counter] {
    if (progressCallback) {
      // Reports before counting the row: with 21 rows the first gives 0, the second about 0.043
      // and the last 18/21, about 0.857. The count cannot be zero here, since this runs only for a
      // row that the counter has also visited.
      progressCallback(static_cast<float>(finished) * 0.9f / static_cast<float>(counter.Count));
    }
    ++finished;
  };
  co_await VisitDataFiles(loader);

  if (progressCallback) progressCallback(0.9f);
  VivideUtil::LogTiming("Before LoadGameData");
  if (const auto& handOver = ScriptHandOver()) {
    // The dictionary ends with this routine, so a receiver that needs the bytes later must copy
    // them. Progress reaches 1 only after this call returns; an exception from it skips that
    // report.
    handOver(loader.DataDic);
  } else {
    Platform::Log::Info("DataManager.LoadGameData: " + std::string(QuarneManager::NoScriptsMessage));
  }
  VivideUtil::LogTiming("After LoadGameData");
  if (progressCallback) progressCallback(1.0f);
}

std::function<void(const DataManager::GameData&)>& DataManager::ScriptHandOver() {
  static std::function<void(const GameData&)> handOver;
  return handOver;
}

namespace {

// The hand-over inside a protected call, so that a metamethod's or the allocator's error is the
// call's error instead of a panic. Argument 1: the GameData as light user data.
int LoadGameDataCall(lua_State* L) {
  // Nothing in this function owns memory, because a Lua error may leave it by a jump that runs no
  // destructors. The pointer stays valid since the protected call ends before the caller returns.
  const auto& data = *static_cast<const DataManager::GameData*>(lua_touserdata(L, 1));
  if (lua_getglobal(L, "DataManager") != LUA_TTABLE) return luaL_error(L, "DataManager.Instance is not a table");
  if (lua_getfield(L, -1, "Instance") != LUA_TTABLE) return luaL_error(L, "DataManager.Instance is not a table");
  if (lua_getfield(L, -1, "LoadGameData") != LUA_TFUNCTION) {
    return luaL_error(L, "DataManager.Instance.LoadGameData is not a function");
  }
  // The stack now holds the data pointer, DataManager, Instance, the function and Instance again;
  // the new table follows as the second argument.
  lua_pushvalue(L, -2);  // the table itself, as the method's first argument
  lua_createtable(L, 0, static_cast<int>(data.size()));
  for (const auto& [key, bytes] : data) {
    lua_pushlstring(L, key.data(), key.size());
    // Pushed with its length, so zero bytes inside the binary data survive.
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Takes the key and value off the stack, which leaves the table on top for the next round.
    lua_rawset(L, -3);
  }
  lua_call(L, 2, 0);
  return 0;
}

}  // namespace

void DataManager::CallLoadGameData(lua_State* L, const GameData& data) {
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &LoadGameDataCall);
  lua_pushlightuserdata(L, const_cast<GameData*>(&data));
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    // Copied before the stack is reset, as the text belongs to the Lua value there. The pointer is
    // null when the error value is neither a string nor a number.
    std::string text = message != nullptr ? message : "(an error without a message)";
    lua_settop(L, top);
    throw std::runtime_error("DataManager.Instance:LoadGameData failed: " + text);
  }
  lua_settop(L, top);
}

}  // namespace VORN::BrackMoor
