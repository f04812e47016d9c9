#pragma once
// What the level load pipeline keeps between loads (the level cache and the single-map cache of
// the map-transition fast path) and the steps it calls that other parts of the engine provide.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"

namespace VORN::Engine::QVBridge {

// Switches of the level host that the loader reads; the host (Engine/Host/VORNPlayer.h) sets
// them from its level source before each load.
struct LevelHostSwitches {
  // Levels are played as one map after another with the same dependencies: keep the single-map
  // cache filled, and keep every definition (no pruning).
  static bool& NoBrackMoor();
};

// The trigger and user-data compilers: the scripting compilers, unless a hook replaces them.
struct TriggerCompilerHooks {
  using GenerateFn = std::function<ScriptList(const DataFile& data, bool backgroundMode)>;
  using UserDataFn = std::function<std::optional<ScriptList>(const DataFile& data, bool backgroundMode)>;
  static void Set(GenerateFn generateLua, UserDataFn userData);
  static ScriptList GenerateLuaFromTrigger(const DataFile& data, bool backgroundMode);
  static std::optional<ScriptList> GenerateUserData(const DataFile& data, bool backgroundMode);
};

// The reusable results of one load. Everything is shared by reference with the SharedData built
// from it, except LoadedData's Data, which a hit deep-copies before use.
struct SharedDataCache {
  std::optional<std::vector<std::string>> AdditionalModules;
  std::shared_ptr<const SharedDataLoader::CombinedModuleData> LoadedData;
  std::shared_ptr<vorn::engine::proto::DataFile> UpgradedData;
  // The data the catalogs point into (kept alive with them).
  std::shared_ptr<const vorn::engine::proto::DataFile> CatalogSource;
  ScriptList GeneratedScripts;
  std::optional<ScriptList> GeneratedUserData;
  std::shared_ptr<Data::AbilityData> AbilityData;
  std::shared_ptr<Data::UnitTypeData> UnitTypeData;
  std::shared_ptr<Data::ActorData> ActorData;
  std::shared_ptr<Data::ActorEventMacroData> ActorEventMacroData;
  std::shared_ptr<Data::WeaponData> WeaponData;
  std::shared_ptr<Data::EffectData> EffectData;
  std::shared_ptr<Data::UnitSpawnPatternData> UnitSpawnPatternData;
  std::shared_ptr<Data::BehaviorData> BehaviorData;
  std::shared_ptr<Data::UpgradeData> UpgradeData;
  std::shared_ptr<Data::DataUpgradeData> DataUpgradeData;
  std::shared_ptr<Data::MoverData> MoverData;
  std::shared_ptr<Data::ValidatorData> ValidatorData;
  std::shared_ptr<Data::ExpressionData> ExpressionData;
  std::shared_ptr<const Simulation::TagDictionary> TagDic;
  std::shared_ptr<const Data::LevelBlobs> Blobs;  // built from the catalogs above
  std::shared_ptr<Data::WaypointsData> WaypointsData;
  std::shared_ptr<const Data::BlobData<Data::WaypointsBlob>> WaypointsBlobData;
  std::shared_ptr<const nlohmann::ordered_json> WaypointsJsonData;
  std::shared_ptr<const nlohmann::ordered_json> GameEntityJsonData;
  std::string TerrainData;
  std::string PathFindingData;
  // The side-file texts of the map-data record, so that a hit fills the record as a miss does.
  std::optional<std::string> ReplayWaypoints, ReplayGameEntityList, ReplayTerrain, ReplayPathFinding;
  std::shared_ptr<const Simulation::SharedData::UsedData> Used;

  // ---- The level cache (first in, first out; main thread only) ----
  static int MaxCacheEntries();
  static bool TryGetCache(const std::string& level, std::shared_ptr<SharedDataCache>& cache);
  static void AddCache(const std::string& level, std::shared_ptr<SharedDataCache> cache);
  static void ClearCache();
  // The levels in the cache, oldest first.
  static std::vector<std::string> CachedLevels();

  // Takes the catalogs and results of `data` (with `catalogSource`, the data they point into).
  void TakeResults(const Simulation::SharedData& data);
  // Hands the catalogs and results to `data`, returning the reused catalogs to their state as
  // loaded. False when one cannot be returned (a unit type was changed in play).
  bool GiveResults(Simulation::SharedData& data) const;
  // The catalogs, the generated Lua and the tag ids alone (the map-transition fast path), the
  // effects returned to their definitions as loaded.
  void GiveCatalogs(Simulation::SharedData& data) const;
};

}  // namespace VORN::Engine::QVBridge
