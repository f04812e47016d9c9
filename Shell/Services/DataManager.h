#pragma once
// DataManager: the kernel's service for the app's static data: twenty-one protobuf-binary files
// (cards, skins, campaigns, default saves, inventory, energy, mines, story events...) that the
// app-level scripts decode with their own schemas. At start-up it reads each file (from the
// content patch when the patch carries it, else from the asset system) and hands them all to
// the scripts in one call, as bytes by a short key. It keeps no model of them and no reference
// to the dictionary it hands over.
//
// Its statics serve the scripts: the data-file visits, the authoring conversion from JSON and
// the data upgrades of level data (Shell/Data/DataUpgrades.h). Main thread only, except the
// background upgrade pass.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Shell/Data/DataUpgrades.h"
#include "Shell/Services/TamsoSingleton.h"

struct lua_State;

namespace google::protobuf {
class Descriptor;
}  // namespace google::protobuf

namespace VORN::BrackMoor {

class DataManager final : public TamsoSingleton<DataManager> {
 public:
  static constexpr std::string_view Name = "DataManager";
  // The folder of the data files; their paths are relative to the project's root.
  static constexpr std::string_view DataFolder = "Assets/Bundles/Data/";

  // Key to the file's bytes, as the scripts receive it.
  using GameData = std::map<std::string, std::vector<std::uint8_t>>;
  using DescriptorGetter = const google::protobuf::Descriptor* (*)();

  // One row of the data-file table: the authoring path (".json"), the key the scripts read the
  // bytes under, and the schema of the file.
  struct DataFileRow {
    std::string_view file;
    std::string_view key;
    DescriptorGetter descriptor;
  };
  // The 21 rows in the order they are visited.
  static std::span<const DataFileRow> DataFiles();
  // The loaded and patched name of a row's file: its path with ".json" replaced by ".bytes".
  static std::string BytesName(std::string_view file);

  // ---- Visitors of the table ----
  class IDataFileVisitor {
   public:
    virtual ~IDataFileVisitor() = default;
    // One row: a routine to run to its end before the next row, or none.
    virtual std::optional<Platform::Routine> Visit(std::string_view file, std::string_view key,
                                                   DescriptorGetter descriptorGetter) = 0;
  };
  // Counts the rows, logging the timing line "Visit <file>" for each.
  class CountVisitor final : public IDataFileVisitor {
   public:
    std::int32_t Count = 0;
    std::optional<Platform::Routine> Visit(std::string_view file, std::string_view key, DescriptorGetter) override;
  };
  // Loads each row's bytes into DataDic: empty bytes with an app configuration present, else the
  // patch file of the row's ".bytes" name, else the asset of that name (a row whose asset does not
  // load is left out, with an error). OnVisit, when set, is called first for each row.
  class LoadVisitor final : public IDataFileVisitor {
   public:
    GameData DataDic;
    std::function<void()> OnVisit;
    std::optional<Platform::Routine> Visit(std::string_view file, std::string_view key, DescriptorGetter) override;

   private:
    Platform::Routine Load(std::string file, std::string key);
  };
  // Converts each row's JSON file under Root (see ConvertJsonToBytes).
  class ConvertVisitor final : public IDataFileVisitor {
   public:
    std::filesystem::path Root;
    std::vector<std::string> Kept;  // the ".json" paths kept because members were dropped
    std::optional<Platform::Routine> Visit(std::string_view file, std::string_view key, DescriptorGetter) override;
  };

  // Visits the 21 rows in table order; a row whose visit returns no routine takes one frame.
  static Platform::Routine VisitDataFiles(IDataFileVisitor& visitor);

  // Converts each row's ".json" file under `root` (the current folder by default) into its
  // ".bytes" file, at once. A JSON file is deleted only when its schema read every member of it;
  // otherwise it stays and a warning names the members dropped. A row without a JSON file is
  // skipped; a file error or a file that does not parse ends the conversion (std::runtime_error).
  // The ".json" paths kept.
  static std::vector<std::string> ConvertJsonToBytes();
  static std::vector<std::string> ConvertJsonToBytes(const std::filesystem::path& root);

  // ---- Data upgrades (see Shell/Data/DataUpgrades.h) ----
  static void ApplyAllDataUpgrades(vorn::engine::proto::DataFile& data) { Data::ApplyAllDataUpgrades(data); }
  static Platform::Routine ApplyAllDataUpgradesInBackground(vorn::engine::proto::DataFile& data) {
    return Data::ApplyAllDataUpgradesInBackground(data);
  }
  static void ApplyOneDataFieldUpgradeToMessage(std::int32_t level, const vorn::engine::proto::DataFieldUpgrade& upgrade,
                                                google::protobuf::Message& gameData) {
    Data::ApplyOneDataFieldUpgradeToMessage(level, upgrade, gameData);
  }

  // ---- The service ----
  float LoadingWeight() const override { return 35.0f; }
  // Counts the rows (one frame each), loads them (progress k * 0.9 / 21 before row k), reports
  // 0.9, hands the data to the scripts and reports 1.
  Platform::Routine Initialize(ProgressCallback progressCallback) override;

  // ---- The hand-over to the scripts ----
  // Calls DataManager.Instance:LoadGameData(data) in the Lua state `L`, `data` as a table of
  // strings by key. Throws std::runtime_error for a missing table or function (a script error)
  // and for an error the call raises.
  static void CallLoadGameData(lua_State* L, const GameData& data);
  // The app-level Lua host's receiver of the static data; none while no host is installed, and
  // the data then goes nowhere (an info line says so). The host's binding (Shell/Lua/
  // BindDataManager.cpp) sets it to a call of CallLoadGameData in the environment live then.
  static std::function<void(const GameData&)>& ScriptHandOver();
};

}  // namespace VORN::BrackMoor
