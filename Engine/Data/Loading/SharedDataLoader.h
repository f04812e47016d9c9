#pragma once
// The level loader's reading of modules: options, module locations, data files, packages and
// the module graph, side files, trigger scripts, UI XML, additional Lua and custom assets; and
// the baking of module JSON into binary files.
//
// Every reader is a routine resumed once per frame by its caller; readers hand their result to a
// callback at most once, and a file that is missing or does not parse shows as the callback not
// running. Damaged input that cannot be skipped (a binary file protobuf cannot parse, a bad
// gzip stream, an unreadable file) ends the routine with a LevelLoadError, whatever the mode.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// LevelSideFiles holds JSON values by value.
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Data/Loading/LoaderNames.h"
#include "Engine/Data/Loading/LoadingCodecs.h"
#include "Engine/Data/Loading/ModuleLocation.h"
#include "platform/routines/Routine.h"
#include "vorn/engine/multiplayer.pb.h"
#include "vorn/engine/publish.pb.h"

namespace VORN::Engine::Simulation {
class SharedData;
}

namespace VORN::Engine::QVBridge {

using Platform::Routine;

// Steps of the data pipeline that the loader calls: the data normalizer (each section file and
// each baked module), the module merge and the defaults. They default to the engine's own
// (DataNormalizer at UpdateAndResolveConflict with update messages as warnings and conflicts as
// errors, DataDependencyResolver, DataDefaults); a host or a test may set others, and setting
// nothing (nullptr) restores the engine's.
struct LoaderHooks {
  // Migrates a section or a baked data file in place; true when deprecated fields were met.
  using NormalizeFn = std::function<bool(DataFile& data)>;
  // Merges the modules (name, data) in load order, the level last: (all merged, all but the
  // last merged).
  using MergeFn = std::function<std::pair<DataFile, DataFile>(const std::vector<std::pair<std::string, const DataFile*>>&)>;
  using DefaultsFn = std::function<void(DataFile& data)>;

  static void SetNormalize(NormalizeFn normalize);
  static void SetMerge(MergeFn merge);
  static void SetDefaults(DefaultsFn defaults);
  static bool Normalize(DataFile& data);
  // The engine's own merge takes the modules' data over (they are left empty); a hook reads them.
  // `noUnknownFields`: every module's data is as read (map keys unique) with no unknown field.
  // `hooked`, when given, tells whether a hook merged.
  static std::pair<DataFile, DataFile> Merge(const std::vector<std::pair<std::string, DataFile*>>& modules,
                                             bool noUnknownFields = false, bool* hooked = nullptr);
  // `noUnknownFields`: the data is known to hold no unknown field anywhere (the engine's
  // defaults then skip looking for them).
  static void ApplyDefaults(DataFile& data, bool noUnknownFields = false);
};

// The side files of a level as the loader hands them on.
struct LevelSideFiles {
  std::optional<JsonValue> WaypointsJsonData;
  std::optional<JsonValue> GameEntityJsonData;
  std::optional<std::string> TerrainData;
  std::optional<std::string> PathFindingData;
};

// Module dependencies and transition maps nest at most this deep; a deeper module is skipped.
// Nested routines that end without waiting run on the caller's stack, so the bound also bounds
// the stack a load from disk takes.
inline constexpr int MaxModuleDepth = 256;

// Package name to its package information.
using LoaderPackageTable = std::map<std::string, PackageInfo>;

// The options of a load: what the level host or a test sets before it builds the loader
// (SharedDataLoader::Builder).
class SharedDataLoaderBuilder {
 public:
  explicit SharedDataLoaderBuilder(std::string level) : m_level(std::move(level)) {}
  SharedDataLoaderBuilder& LoadFromDisk(std::optional<std::string> diskLevelPath,
                                        std::optional<std::map<std::string, std::string>> moduleDiskPaths);
  SharedDataLoaderBuilder& SetRandomSeed(std::int32_t randomSeed);
  std::unique_ptr<SharedDataLoader> Build() const;

  std::optional<std::string> PackagesDiskPath;
  bool BackgroundMode = false;
  std::function<std::vector<std::string>()> OnBeforeLoad;
  std::function<std::optional<Routine>(DataFile&)> OnDataFileLoaded;
  std::optional<LoaderPackageTable> ModifiedPackageInfo;
  std::optional<std::map<std::string, std::string>> ResolvedModuleVersions;
  std::optional<std::map<std::string, std::string>> ModifiedDataModules;
  std::optional<std::map<std::string, std::string>> ModifiedTriggerData;
  std::optional<std::map<std::string, std::string>> ModifiedUiXmlData;
  std::optional<std::map<std::string, std::string>> PatchFiles;
  std::optional<std::map<CustomAssetKey, std::string>> CustomAssetsRawData;  // Base64 text
  std::optional<std::map<std::string, ScriptList>> AdditionalScriptData;
  std::optional<std::string> ModifiedGameEntityData;
  std::optional<std::string> ModifiedWaypointsData;
  std::optional<std::string> ModifiedTerrainData;
  std::optional<std::string> ModifiedPathingData;
  std::optional<std::vector<std::string>> AdditionalUsedUnits;

 private:
  friend class SharedDataLoader;
  std::string m_level;
  bool m_loadFromDisk = false;
  std::optional<std::string> m_diskLevelPath;
  std::optional<std::map<std::string, std::string>> m_moduleDiskPaths;
  std::int32_t m_randomSeed = 0;
};

class SharedDataLoader {
 public:
  using Seconds = std::chrono::duration<double>;

  // Section files in the order they are read and merged, and the optional ones.
  static const std::vector<std::string>& DataModuleFiles();
  static const std::vector<std::string>& OptionalDataModuleFiles();
  static bool IsOptionalDataModuleFile(std::string_view file);
  static constexpr std::string_view DataModuleBytesFile = "data.bytes";
  // Whether a load from disk takes `path` as a file of a module: present and not a folder. A
  // folder of a file's name counts as no file (the next form or location is read instead);
  // anything else present is read, and fails unless it is a regular file.
  static bool IsDiskFile(const std::string& path);

  struct ModuleData {
    DataFile Proto;
    // Proto is known to hold no unknown field anywhere (as read: canonical baked bytes, or JSON
    // sections no normalization changed). False when not known.
    bool NoUnknownFields = false;
    std::string TriggerScript;
    std::optional<CustomAssetMap> CustomAssets;
    std::optional<ScriptMap> AdditionalLuaData;
    std::string UiXml;
  };

  struct LoadedModule {
    std::string Name;
    ModuleData Data;
    std::optional<std::string> Package;
  };

  struct CombinedModuleData {
    DataFile Data;
    DataFile SettingsWithoutSelf;
    std::optional<std::string> DependencyKey;
    std::vector<std::pair<std::string, std::string>> Scripts;  // (script key, trigger script)
    std::map<std::string, ScriptList> AdditionalScripts;
    CustomAssetMap CustomAssets;
    std::vector<std::string> UiXmls;
    std::map<std::string, std::string> RegistryModuleEntryMap;
  };

  using PackageTable = LoaderPackageTable;

  // The options of a load (SharedDataLoaderBuilder, above).
  using Builder = SharedDataLoaderBuilder;

  SharedDataLoader(const Builder& builder, std::string level, bool loadFromDisk, std::optional<std::string> diskLevelPath,
                   std::optional<std::map<std::string, std::string>> moduleDiskPaths, std::int32_t randomSeed);

  const std::string& Level() const noexcept { return m_level; }
  bool CanUseCache() const noexcept { return m_canUseCache; }
  Seconds CustomAssetsLoadingTime() const noexcept { return m_customAssetsLoadingTime; }
  void SetCustomAssetsLoadingTime(Seconds time) noexcept { m_customAssetsLoadingTime = time; }
  const Builder& Options() const noexcept { return m_options; }
  const ModuleResolver& Resolver() const noexcept { return m_resolver; }
  const ModuleLocations& LevelLocations() const noexcept { return m_levelLocations; }
  std::int32_t RandomSeed() const noexcept { return m_randomSeed; }

  // Elapsed loading time per module key.
  std::map<std::string, Seconds> LevelLoadingTimes;
  // What the side-file step read, and the replay's map data it filled.
  LevelSideFiles SideFiles;
  vorn::engine::proto::ReplayRecord::MapData ReplayMapData;
  // Called with the parsed waypoint JSON when the side-file step has it (the waypoint catalog).
  std::function<void(const JsonValue&)> OnWaypointsLoaded;

  // ---- The level load pipeline (Engine/Data/Shared/LevelLoad.cpp) ----
  using MapData = LoaderMapData;
  // The level being loaded; created empty with the loader.
  std::shared_ptr<Simulation::SharedData> SharedData = NewSharedData();
  Routine Load(std::function<void(float)> progressCallback, MapData* replay);
  Routine LoadFromReplay(MapData* replay, std::function<void(float)> progressCallback);
  Routine LoadSingleMapFastPath(std::function<void(float)> progressCallback, MapData* replay,
                                std::function<void(bool)> successCallback);
  static void ClearCache();
  static std::shared_ptr<Simulation::SharedData> NewSharedData();
  // Offline migration of the level folders under `baseDir`: units whose tower-defence settings
  // are in the older form get them in the newer one (Engine/Data/Shared/UpdateBehavior.cpp).
  static void UpdateBehavior(const std::string& baseDir);

  // ---- One file at one location ----
  // The whole file, refused (the routine ends with LevelLoadError) when larger than `limit`.
  Routine LoadRawData(ModuleLocation location, std::string file, std::function<void(std::string)> callback,
                      std::size_t limit = MaxLevelFileBytes);
  Routine LoadTextData(ModuleLocation location, std::string file, std::function<void(std::string)> callback,
                       std::size_t limit = MaxLevelFileBytes);
  Routine LoadJsonData(ModuleLocation location, std::string file, std::function<void(JsonValue)> callback);
  Routine LoadDataFile(ModuleLocation location, std::string file, std::function<void(DataFile)> callback);
  // LoadDataFile, also telling whether the section is as the JSON reader left it (no
  // normalization changed it).
  // `held`, when given, is set to what the file holds (its definitions and messages).
  Routine LoadDataSection(ModuleLocation location, std::string file, std::function<void(DataFile, bool)> callback,
                          DataFileCounts* held = nullptr);
  // The module's whole data file; the callback runs exactly once.
  Routine LoadDataOnly(std::string moduleKey, ModuleLocations locations, std::function<void(DataFile)> callback);

  // ---- Packages and the module graph ----
  Routine LoadPackageInfo(std::function<void(PackageTable)> callback);
  Routine LoadModules(std::optional<std::vector<std::string>> additionalModules, std::function<void(float)> progress,
                      std::function<void(CombinedModuleData)> result);
  Routine LoadDataModule(std::optional<std::string> package, std::string module, std::function<void(ModuleData)> callback);
  Routine LoadDataModuleRecursively(std::optional<std::string> package, std::string module, const std::optional<PackageTable>* packages,
                                    std::set<std::string>* loaded, std::vector<LoadedModule>* modules,
                                    std::map<std::string, std::string>* registryEntryMap);
  Routine GetAllTransitionMapsRecursively(std::vector<std::string>* levels);

  // ---- Side files of the level ----
  // Each reads the file at the level's first location that has it; a file larger than `limit`
  // ends the routine with LevelLoadError.
  Routine LoadRawData(std::string file, std::function<void(std::string)> callback, std::function<void()> failureCallback,
                      bool ignoreMissingFile, std::size_t limit = MaxLevelFileBytes);
  Routine LoadTextData(std::string file, std::function<void(std::string)> callback, std::size_t limit = MaxLevelFileBytes);
  Routine LoadJsonData(std::string file, std::function<void(JsonValue)> callback, std::function<void(const std::string&)> textCallback,
                       std::size_t limit = MaxLevelFileBytes);
  static void ParseJsonData(const std::string& file, std::string_view json, const std::function<void(JsonValue)>& callback);
  Routine LoadWaypointsData(std::function<void(JsonValue)> callback);
  Routine LoadGameEntityListData(std::function<void(JsonValue)> callback);
  Routine LoadTerrainData(std::function<void(std::string)> callback);
  // Reads the four side files into SideFiles and ReplayMapData.
  Routine LoadSideFiles();

  // ---- Trigger script, UI XML, additional Lua ----
  Routine LoadTriggerData(std::string moduleKey, ModuleLocations locations, std::function<void(std::string)> callback);
  Routine LoadUiXml(std::string moduleKey, ModuleLocations locations, std::function<void(std::string)> callback);
  Routine LoadAdditionalLuaData(ModuleLocations locations, std::function<void(ScriptMap)> callback);
  // "Intro.lua.txt" -> "Intro": the name without its last extension, then without ".lua".
  static std::string ScriptName(std::string_view fileOrPath);

  // ---- Custom images and sounds ----
  Routine LoadCustomAssets(ModuleLocations locations, std::function<void(CustomAssetMap)> callback);
  static Routine GetImage(std::string path, std::function<void(std::shared_ptr<Sprite>)> callback);
  static Routine GetAudioClip(std::string path, std::function<void(std::shared_ptr<AudioClip>)> callback);
  static Routine GetAudioClip(std::string filePath, std::string ext, std::function<void(std::shared_ptr<AudioClip>)> callback);
  // A level's own image or sound: the file `relative` below the module folder `root`, read by the
  // level-file rule (Detail::ReadDiskFile), within the bounds of a level's media and `budget`.
  static Routine GetLevelImage(std::string root, std::string relative, MediaBudget* budget,
                               std::function<void(std::shared_ptr<Sprite>)> callback);
  static Routine GetLevelAudioClip(std::string root, std::string relative, MediaBudget* budget,
                                   std::function<void(std::shared_ptr<AudioClip>)> callback);
  // The file name without folders and without its last extension.
  static std::string AssetName(std::string_view fileOrPath);

  // ---- Baking module JSON into binary files (plain calls on the local file system) ----
  using BakeProgress = std::function<void(float, const std::string&)>;
  static void GenerateBytesFileRecursively(const std::string& root, const BakeProgress& progress);
  static void GenerateBytesFileRecursively(const std::set<std::string>& roots, const BakeProgress& progress);
  static void CollectLevelDirectoriesRecursively(const std::string& folder, std::vector<std::string>& collection);
  static void GenerateBytesFile(const std::string& folder);
  static void GenerateTerrainBytesFile(const std::string& folder);
  static void GenerateWaypointsBytesFile(const std::string& folder);
  static void GenerateGameEntityListBytesFile(const std::string& folder);

 private:
  // Parses one JSON data file and normalizes it, logging a file it cannot use (false).
  // `asRead`: no normalization changed the section.
  static bool ReadDataSection(const std::string& file, std::string_view text, DataFile& section, bool& asRead);
  // The side file `stem` in its first form present, each form bounded by `limit` bytes.
  Routine LoadJsonSideFile(std::string stem, const google::protobuf::Message* prototype, std::size_t limit,
                           std::function<void(JsonValue)> callback);
  Routine GetAllTransitionMapsStep(std::string name, std::vector<std::string>* visited);
  // Reads "data.bytes" at the first location that has it into `data`; `found` says whether one
  // had it. A file protobuf cannot parse ends the routine.
  // `noUnknownFields`: the data read is known to hold no unknown field.
  // `counts`, when given, is set to what the file holds (its definitions and messages).
  Routine LoadBakedDataFile(std::string moduleKey, ModuleLocations locations, DataFile* data, bool* found,
                            bool* noUnknownFields = nullptr, DataFileCounts* counts = nullptr);
  // Adds the definitions and messages of one data file of the level's modules to those read
  // before; past MaxLevelDefinitions or MaxLevelMessages the load ends with an error naming the
  // file (`what`).
  void CountLevelData(const std::string& what, const DataFileCounts& held);
  // LoadDataOnly, also telling whether the data is known to hold no unknown field.
  Routine LoadModuleDataFile(std::string moduleKey, ModuleLocations locations, std::function<void(DataFile, bool)> callback);
  // Counts one level of the module-graph or transition-map walk while it lives.
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
  };
  template <class Loader>
  Routine LoadAssetList(ModuleLocation location, std::string assetList, std::function<void(std::string, std::shared_ptr<Loader>)> store);

  int m_depth = 0;  // nesting of the module-graph and transition-map walks
  std::size_t m_levelDefinitions = 0;  // definitions in the data files of the level's modules read so far
  std::size_t m_levelMessages = 0;     // and the messages inside them
  Builder m_options;
  std::string m_level;
  bool m_loadFromDisk;
  std::optional<std::string> m_diskLevelPath;
  ModuleResolver m_resolver;
  ModuleLocations m_levelLocations;
  std::int32_t m_randomSeed;
  bool m_canUseCache;
  Seconds m_customAssetsLoadingTime{0};
  MediaBudget m_mediaBudget;  // what the level's own images and sounds may still decode to; anew per load
};

}  // namespace VORN::Engine::QVBridge
