// The level load pipeline: a full load (with the level cache), the map-transition fast path and
// the load from a replay's map data. Each is a routine resumed once per rendered frame; heavy
// steps run through Detail::RunStep, inline or as a thread-pool task in background mode.
//
// Failures are handled alike in both modes: a step that produces nothing logs its failure on
// the routine's thread and the load goes on; a step that produces a value (the deep copies, the
// upgrade comparison, the Base64 decoding) raises its failure from the routine, which ends it.
#include "Engine/Data/Shared/LevelLoad.h"

#include <exception>
#include <mutex>
#include <new>

#include <google/protobuf/arena.h>
#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Catalogs/SpawnData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Loading/ClearSettingsVisitor.h"
#include "Engine/Data/Loading/DataDefaults.h"
#include "Engine/Data/Loading/LoaderSteps.h"
#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Data/Loading/TranslationLanguages.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Scripting/Compiler/TriggerData.h"
#include "Engine/Scripting/Compiler/UserDataData.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"
#include "proto/support/Binary.h"
#include "proto/support/Message.h"

namespace VORN::Engine::QVBridge {
namespace {

using Platform::Log;
using Platform::NextFrame;
using Simulation::SharedData;
using vorn::engine::proto::DataFile;

constexpr std::string_view kGameDataErrors = "Game data has errors. The game may not run correctly!";

// The level's data with all its messages and strings in one arena: a copy into it takes a few
// large blocks instead of one allocation per message, and it is freed at once with its last
// holder instead of message by message. The pointer owns the arena.
std::shared_ptr<DataFile> NewArenaDataFile(const DataFile& source) {
  struct Held {
    google::protobuf::Arena arena;
    explicit Held(const google::protobuf::ArenaOptions& options) : arena(options) {}
  };
  google::protobuf::ArenaOptions options;
  options.start_block_size = 64 * 1024;
  options.max_block_size = 1024 * 1024;
  auto held = std::make_shared<Held>(options);
  DataFile* data = google::protobuf::Arena::CreateMessage<DataFile>(&held->arena);
  *data = source;
  return std::shared_ptr<DataFile>(std::move(held), data);
}

// ---- Steps ----

// A step without a value: its failure is logged on the routine's thread and the load goes on.
// Memory running out is no failure of the data: it ends the load.
Routine Step(bool background, std::function<void()> job) {
  std::exception_ptr failure;
  co_await Detail::RunStep(background, [&job, &failure] {
    try {
      job();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) Log::Exception(failure);
}

// Runs one part of a step; a failure is logged and the rest of the step goes on. The failure
// is logged where it happened, as the catalogs log their own problems.
template <class Job>
bool Guarded(Job&& job) {
  try {
    job();
    return true;
  } catch (const std::bad_alloc&) {
    throw;  // no failure of the data: the load ends
  } catch (...) {
    Log::Exception(std::current_exception());
    return false;
  }
}

void AddPlayers(Data::PlayerData& players, const DataFile& data) {
  players.Add(Data::PlayerInfo::DefaultTeamId, Data::PlayerInfo::DefaultPlayerId, 0);
  const std::int32_t count = data.has_player_settings() ? data.player_settings().player_count() : 0;
  for (std::int32_t n = 2; n <= count; ++n) players.Add(n, n, 0);
  players.Add(Data::PlayerInfo::DefaultEnemyTeamId, Data::PlayerInfo::DefaultEnemyPlayerId, 0);
}

// Every load takes the graphics settings too: the level's choice of simple unit shadows reaches
// the GPU manager in a played game, a replay and a map transition alike.
void TakeSettings(SharedData& sd, const DataFile& data) {
  sd.InputSettings = data.has_input_settings() ? &data.input_settings() : nullptr;
  sd.CameraSettings = data.has_camera_settings() ? &data.camera_settings() : nullptr;
  sd.MusicSettings = data.has_music_settings() ? &data.music_settings() : nullptr;
  sd.GraphicsSettings = data.has_graphics_settings() ? &data.graphics_settings() : nullptr;
  sd.WeatherSettings = data.has_weather_settings() ? &data.weather_settings() : nullptr;
  sd.TriggerSettings = data.has_trigger_settings() ? &data.trigger_settings() : nullptr;
  sd.InGameSettings = data.has_ingame_settings() ? &data.ingame_settings() : nullptr;
}

// Scripts, UI XML and the registry map into the shared data and the map-data record.
void TakeModuleResults(SharedData& sd, const SharedDataLoader::CombinedModuleData& combined, SharedDataLoader::MapData& replay) {
  sd.ScriptData = combined.Scripts;
  for (const auto& [name, text] : combined.Scripts) {
    auto* script = replay.add_scripts();
    script->set_name(name);
    script->set_content(text);
  }
  sd.UiXmls = combined.UiXmls;
  for (const std::string& xml : combined.UiXmls) replay.add_ui_xmls(xml);
  sd.RegistryModuleEntryMap = combined.RegistryModuleEntryMap;
  for (const auto& [identifier, entry] : combined.RegistryModuleEntryMap) {
    auto* pair = replay.add_registry_module_entry_map();
    pair->set_key(identifier);
    pair->set_value(entry);
  }
}

// The spawn waves and groups, loaded and validated for every load (they carry play state).
void LoadSpawnCatalogs(SharedData& sd, const DataFile& data) {
  Guarded([&] { sd.SpawnGroupPatternData->Load(data); });
  Guarded([&] { sd.SpawnWaveData->Load(data); });
  const Data::CatalogSet catalogs = sd.Catalogs();
  bool ok = false;
  Guarded([&] { ok = sd.SpawnWaveData->Validate(catalogs) && sd.SpawnGroupPatternData->Validate(catalogs); });
  if (!ok) Log::Error(kGameDataErrors);
}

// Builds the catalogs from `data` (the construction of a miss and of a replay).
void ConstructCatalogs(SharedData& sd, const DataFile& data, bool background) {
  sd.GeneratedScriptData = TriggerCompilerHooks::GenerateLuaFromTrigger(data, background);
  sd.GeneratedUserData = TriggerCompilerHooks::GenerateUserData(data, background);
  // One catalog's failure does not leave the later ones unloaded.
  Guarded([&] { sd.UnitTypeData->Load(data); });
  Guarded([&] { sd.ActorData->Load(data); });
  Guarded([&] { sd.WeaponData->Load(data); });
  Guarded([&] { sd.EffectData->Load(data); });
  Guarded([&] { sd.BehaviorData->Load(data); });
  Guarded([&] { sd.UpgradeData->Load(data); });
  Guarded([&] { sd.AbilityData->Load(data); });
  Guarded([&] { sd.MoverData->Load(data); });
  Guarded([&] { sd.ValidatorData->Load(data); });
  Guarded([&] { sd.ExpressionData->Load(data); });
  Guarded([&] { sd.ActorEventMacroData->Load(data); });
  sd.ActorData->SetEventMacros(sd.ActorEventMacroData.get());
  Guarded([&] { sd.DataUpgradeData->Load(data); });
  Guarded([&] { sd.UnitSpawnPatternData->Load(data); });
  Guarded([&] { sd.SpawnWaveData->Load(data); });
  Guarded([&] { sd.SpawnGroupPatternData->Load(data); });
}

// Every validation, also after a failure; one summary line when any failed.
void ValidateCatalogs(SharedData& sd) {
  const Data::CatalogSet catalogs = sd.Catalogs();
  bool ok = true;
  auto validate = [&](auto& catalog) {
    bool passed = false;
    Guarded([&] { passed = catalog.Validate(catalogs); });
    ok = ok && passed;
  };
  validate(*sd.UnitTypeData);
  validate(*sd.EffectData);
  validate(*sd.ActorData);
  validate(*sd.WeaponData);
  validate(*sd.AbilityData);
  validate(*sd.ValidatorData);
  validate(*sd.BehaviorData);
  validate(*sd.MoverData);
  validate(*sd.DataUpgradeData);
  validate(*sd.UpgradeData);
  validate(*sd.UnitSpawnPatternData);
  validate(*sd.SpawnWaveData);
  validate(*sd.SpawnGroupPatternData);
  validate(*sd.WaypointsData);
  if (!ok) Log::Error(kGameDataErrors);
}

// The side-file step: the waypoint catalog loads from the waypoint JSON as it is read; the
// results go into the shared data and the map-data record. The JSON values move from the
// loader's side files into the shared data rather than being copied.
Routine ReadSideFiles(SharedDataLoader& loader, SharedData& sd, SharedDataLoader::MapData& replay) {
  auto waypoints = sd.WaypointsData;
  loader.OnWaypointsLoaded = [waypoints](const JsonValue& json) { Guarded([&] { waypoints->Load(json); }); };
  co_await loader.LoadSideFiles();
  loader.OnWaypointsLoaded = nullptr;
  LevelSideFiles& side = loader.SideFiles;
  if (side.WaypointsJsonData) sd.WaypointsJsonData = ShareJson(std::move(*side.WaypointsJsonData));
  if (side.GameEntityJsonData) sd.GameEntityJsonData = ShareJson(std::move(*side.GameEntityJsonData));
  side.WaypointsJsonData.reset();
  side.GameEntityJsonData.reset();
  if (side.TerrainData) sd.TerrainData = *side.TerrainData;
  if (side.PathFindingData) sd.PathFindingData = *side.PathFindingData;
  const SharedDataLoader::MapData& read = loader.ReplayMapData;
  if (read.has_waypoints()) replay.set_waypoints(read.waypoints());
  if (read.has_game_entity_list()) replay.set_game_entity_list(read.game_entity_list());
  if (read.has_terrain()) replay.set_terrain(read.terrain());
  if (read.has_path_finding()) replay.set_path_finding(read.path_finding());
}

bool SameModules(const std::optional<std::vector<std::string>>& a, const std::optional<std::vector<std::string>>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

std::shared_ptr<nlohmann::ordered_json> ParsedSideFile(const std::string& file, const std::string& text, bool background,
                                                       std::exception_ptr& failure) {
  std::shared_ptr<nlohmann::ordered_json> parsed;
  (void)background;
  try {
    SharedDataLoader::ParseJsonData(file, text, [&parsed](JsonValue value) {
      parsed = std::make_shared<nlohmann::ordered_json>(std::move(value));
    });
  } catch (...) {
    failure = std::current_exception();
  }
  return parsed;
}

// ---- The caches ----

struct CacheEntry {
  std::string Level;
  std::shared_ptr<SharedDataCache> Data;
};

std::deque<CacheEntry>& LevelCache() {
  static std::deque<CacheEntry> cache;
  return cache;
}

// The single-map cache: the results and the live combined data of the last level loaded while
// NoBrackMoor held. Its combined data is changed in place by the fast path.
struct SingleMap {
  std::shared_ptr<SharedDataCache> Results;
  std::shared_ptr<SharedDataLoader::CombinedModuleData> LoadedData;  // Data moved out: see Results->UpgradedData
  std::optional<std::string> DependencyKey;
};

SingleMap& SingleMapCache() {
  static SingleMap cache;
  return cache;
}

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

TriggerCompilerHooks::GenerateFn& GenerateHook() {
  static TriggerCompilerHooks::GenerateFn hook;
  return hook;
}

TriggerCompilerHooks::UserDataFn& UserDataHook() {
  static TriggerCompilerHooks::UserDataFn hook;
  return hook;
}

}  // namespace

bool& LevelHostSwitches::NoBrackMoor() {
  static bool value = false;
  return value;
}

void TriggerCompilerHooks::Set(GenerateFn generateLua, UserDataFn userData) {
  std::lock_guard lock(HookMutex());
  GenerateHook() = std::move(generateLua);
  UserDataHook() = std::move(userData);
}

ScriptList TriggerCompilerHooks::GenerateLuaFromTrigger(const DataFile& data, bool backgroundMode) {
  GenerateFn hook;
  {
    std::lock_guard lock(HookMutex());
    hook = GenerateHook();
  }
  return hook ? hook(data, backgroundMode) : Data::TriggerData::GenerateLuaFromTrigger(data, backgroundMode);
}

std::optional<ScriptList> TriggerCompilerHooks::GenerateUserData(const DataFile& data, bool backgroundMode) {
  UserDataFn hook;
  {
    std::lock_guard lock(HookMutex());
    hook = UserDataHook();
  }
  if (hook) return hook(data, backgroundMode);
  return Data::UserDataData(data, backgroundMode).UserDataLuaScript();
}

// ---- SharedDataCache ----

int SharedDataCache::MaxCacheEntries() {
  static const int max = VivideUtil::IsLowMemoryMachine() ? 1 : 2;
  return max;
}

bool SharedDataCache::TryGetCache(const std::string& level, std::shared_ptr<SharedDataCache>& cache) {
  for (const CacheEntry& entry : LevelCache()) {
    if (entry.Level == level) {
      cache = entry.Data;
      return true;
    }
  }
  cache = nullptr;
  return false;
}

void SharedDataCache::AddCache(const std::string& level, std::shared_ptr<SharedDataCache> cache) {
  auto& queue = LevelCache();
  for (CacheEntry& entry : queue) {
    if (entry.Level == level) {
      entry.Data = std::move(cache);
      return;
    }
  }
  if (static_cast<int>(queue.size()) >= MaxCacheEntries()) queue.pop_front();
  queue.push_back({level, std::move(cache)});
}

void SharedDataCache::ClearCache() { LevelCache().clear(); }

std::vector<std::string> SharedDataCache::CachedLevels() {
  std::vector<std::string> levels;
  for (const CacheEntry& entry : LevelCache()) levels.push_back(entry.Level);
  return levels;
}

void SharedDataCache::TakeResults(const SharedData& data) {
  CatalogSource = data.CatalogSource;
  GeneratedScripts = data.GeneratedScriptData;
  GeneratedUserData = data.GeneratedUserData;
  AbilityData = data.AbilityData;
  UnitTypeData = data.UnitTypeData;
  ActorData = data.ActorData;
  ActorEventMacroData = data.ActorEventMacroData;
  WeaponData = data.WeaponData;
  EffectData = data.EffectData;
  UnitSpawnPatternData = data.UnitSpawnPatternData;
  BehaviorData = data.BehaviorData;
  UpgradeData = data.UpgradeData;
  DataUpgradeData = data.DataUpgradeData;
  MoverData = data.MoverData;
  ValidatorData = data.ValidatorData;
  ExpressionData = data.ExpressionData;
  TagDic = data.TagDic;
  Blobs = data.Blobs;
  WaypointsData = data.WaypointsData;
  WaypointsBlobData = data.WaypointsBlobData;
  WaypointsJsonData = data.WaypointsJsonData;
  GameEntityJsonData = data.GameEntityJsonData;
  TerrainData = data.TerrainData;
  PathFindingData = data.PathFindingData;
  Used = data.Used;
}

bool SharedDataCache::GiveResults(SharedData& data) const {
  if (!UnitTypeData || !EffectData || !ActorData) return false;
  // A unit type that play changed cannot be returned to its definition: not reusable.
  for (const Data::UnitInfo* unit : UnitTypeData->GetCopyAsList(false)) {
    if (unit != nullptr && unit->Revision != 0) return false;
  }
  GiveCatalogs(data);
  if (WaypointsData) {
    data.WaypointsData = WaypointsData;
    data.WaypointsBlobData = WaypointsBlobData;
  }
  if (WaypointsJsonData) data.WaypointsJsonData = WaypointsJsonData;
  if (GameEntityJsonData) data.GameEntityJsonData = GameEntityJsonData;
  data.TerrainData = TerrainData;
  data.PathFindingData = PathFindingData;
  data.Used = Used;
  return true;
}

void SharedDataCache::GiveCatalogs(SharedData& data) const {
  data.CatalogSource = CatalogSource;
  data.GeneratedScriptData = GeneratedScripts;
  data.GeneratedUserData = GeneratedUserData;
  data.AbilityData = AbilityData;
  data.UnitTypeData = UnitTypeData;
  data.ActorData = ActorData;
  data.ActorEventMacroData = ActorEventMacroData;
  data.WeaponData = WeaponData;
  data.EffectData = EffectData;
  data.UnitSpawnPatternData = UnitSpawnPatternData;
  data.BehaviorData = BehaviorData;
  data.UpgradeData = UpgradeData;
  data.DataUpgradeData = DataUpgradeData;
  data.MoverData = MoverData;
  if (ValidatorData) data.ValidatorData = ValidatorData;
  if (ExpressionData) data.ExpressionData = ExpressionData;
  data.TagDic = TagDic;
  data.Blobs = Blobs;
  // One play's effect upgrades never reach the next (a failed rebuild is logged by the catalog).
  EffectData->ClearUpgrades(data.Catalogs());
}

// ---- The loader's pipeline ----

std::shared_ptr<SharedData> SharedDataLoader::NewSharedData() { return std::make_shared<Simulation::SharedData>(); }

void SharedDataLoader::ClearCache() { SharedDataCache::ClearCache(); }

Routine SharedDataLoader::Load(std::function<void(float)> progressCallback, MapData* replay) {
  if (!progressCallback || replay == nullptr) throw std::invalid_argument("Load needs a progress callback and a map-data record");
  m_mediaBudget = MediaBudget();
  Simulation::SharedData& sd = *SharedData;
  const bool background = m_options.BackgroundMode;

  // 1. Start.
  std::optional<std::vector<std::string>> additionalModules;
  if (m_options.OnBeforeLoad) {
    std::vector<std::string> list = m_options.OnBeforeLoad();
    if (!list.empty()) additionalModules = std::move(list);
  }

  // 2. Cache lookup.
  std::shared_ptr<SharedDataCache> oldEntry, newEntry;
  if (CanUseCache() && !VivideUtil::IsLowMemoryMachine()) {
    SharedDataCache::TryGetCache(m_level, oldEntry);
    newEntry = std::make_shared<SharedDataCache>();
    if (oldEntry && !SameModules(oldEntry->AdditionalModules, additionalModules)) oldEntry.reset();
  }

  // 3. Combined module data.
  CombinedModuleData combined;
  if (oldEntry) {
    newEntry->AdditionalModules = oldEntry->AdditionalModules;
    newEntry->LoadedData = oldEntry->LoadedData;
    const auto stored = oldEntry->LoadedData;
    co_await Detail::RunStep(background, [&combined, &stored] { combined = *stored; });
    progressCallback(0.5f);
  } else {
    co_await LoadModules(additionalModules, [&progressCallback](float p) { progressCallback(p * 0.5f); },
                         [&combined](CombinedModuleData loaded) { combined = std::move(loaded); });
    if (newEntry) {
      newEntry->AdditionalModules = additionalModules;
      auto stored = std::make_shared<CombinedModuleData>();
      co_await Detail::RunStep(background, [&combined, &stored] { *stored = combined; });
      newEntry->LoadedData = std::move(stored);
    }
  }

  // 4. The data-file hook. The combined data stays as the map-data record's copy while no hook
  // can have changed the level's data.
  auto data = NewArenaDataFile(combined.Data);
  bool recordIsCopy = true;
  if (m_options.OnDataFileLoaded) {
    recordIsCopy = false;
    combined.Data.Clear();
    std::optional<Routine> hook = m_options.OnDataFileLoaded(*data);
    if (hook) {
      co_await *hook;
    } else {
      co_await NextFrame{};
    }
  }

  // 5. Upgrade check.
  if (oldEntry && oldEntry->UpgradedData) {
    bool same = false;
    const auto stored = oldEntry->UpgradedData;
    co_await Detail::RunStep(background, [&same, &stored, &data] { same = Proto::Equals(*stored, *data); });
    if (!same) {
      oldEntry.reset();
      if (VivideUtil::IsInEditorPlayMode()) Log::Warning("Cached data is different from actual data after applying upgrade.");
    }
  }

  // 6.
  if (newEntry) newEntry->UpgradedData = data;
  progressCallback(0.6f);
  co_await NextFrame{};

  // 7. Seed, players, scripts and map data.
  if (recordIsCopy) {
    replay->mutable_data()->Swap(&combined.Data);
  } else {
    *replay->mutable_data() = *data;
  }
  sd.RandomSeed = m_randomSeed;
  replay->set_random_seed(m_randomSeed);
  AddPlayers(*sd.PlayerData, *data);
  if (m_options.AdditionalScriptData) {
    for (const auto& [key, scripts] : *m_options.AdditionalScriptData) combined.AdditionalScripts[key] = scripts;
  }
  sd.AdditionalScriptData = combined.AdditionalScripts;
  TakeModuleResults(sd, combined, *replay);
  sd.ProtoData = data;
  co_await Step(background, [&sd, &data] { sd.DataProtoBytes = Proto::ToBinary(*data); });

  // 8. Settings.
  TakeSettings(sd, *data);

  // 9. Custom assets.
  sd.CustomAssetsRawData.clear();
  if (m_options.CustomAssetsRawData) {
    std::map<CustomAssetKey, std::string> decoded;
    const auto& raw = *m_options.CustomAssetsRawData;
    co_await Detail::RunStep(background, [&decoded, &raw] {
      for (const auto& [key, text] : raw) {
        std::optional<std::string> bytes = DecodeBase64(text);
        if (!bytes) throw LevelLoadError("Custom asset " + key.Name + " is not valid Base64");
        decoded.emplace(key, std::move(*bytes));
      }
    });
    for (auto& [key, bytes] : decoded) sd.CustomAssetsRawData[key] = std::move(bytes);
  }
  sd.CustomAssets = combined.CustomAssets;

  // 10. A hit still valid: the cached results. A hit whose catalogs cannot be handed on is a miss.
  bool hit = oldEntry && oldEntry->GiveResults(sd);
  if (hit) {
    if (oldEntry->ReplayWaypoints) replay->set_waypoints(*oldEntry->ReplayWaypoints);
    if (oldEntry->ReplayGameEntityList) replay->set_game_entity_list(*oldEntry->ReplayGameEntityList);
    if (oldEntry->ReplayTerrain) replay->set_terrain(*oldEntry->ReplayTerrain);
    if (oldEntry->ReplayPathFinding) replay->set_path_finding(*oldEntry->ReplayPathFinding);
    LoadSpawnCatalogs(sd, *data);
  } else {
    // 11. Side files.
    co_await ReadSideFiles(*this, sd, *replay);
    progressCallback(0.7f);
    co_await NextFrame{};

    // 12. Construct.
    VivideUtil::LogTiming("Begin construct SharedData");
    sd.CatalogSource = data;
    co_await Step(background, [&sd, &data, background] { ConstructCatalogs(sd, *data, background); });
    progressCallback(0.8f);
    co_await NextFrame{};

    // 13. (The integrity check runs in the engine's editor play mode only.)
    VivideUtil::LogTiming("End construct SharedData");

    // 14. Validate.
    VivideUtil::LogTiming("Begin validate SharedData");
    co_await Step(background, [&sd] { ValidateCatalogs(sd); });
    Guarded([&data] { Data::WarnAboutTranslationKeys(*data); });

    // 15. Used data.
    sd.CollectUsedTags();
    const auto& additionalUsedUnits = m_options.AdditionalUsedUnits;
    co_await Step(background, [&sd, &additionalUsedUnits, background] {
      sd.Used = sd.CollectUsedResources(additionalUsedUnits);
      if (!LevelHostSwitches::NoBrackMoor()) sd.ClearUnusedData(*sd.Used, background);
    });
    // 16. Blob records.
    Guarded([&sd] { sd.BuildBlobData(); });
  }

  // 17. Cache store.
  if (newEntry) {
    newEntry->TakeResults(sd);
    if (replay->has_waypoints()) newEntry->ReplayWaypoints = replay->waypoints();
    if (replay->has_game_entity_list()) newEntry->ReplayGameEntityList = replay->game_entity_list();
    if (replay->has_terrain()) newEntry->ReplayTerrain = replay->terrain();
    if (replay->has_path_finding()) newEntry->ReplayPathFinding = replay->path_finding();
    SharedDataCache::AddCache(m_level, newEntry);
  }
  if (LevelHostSwitches::NoBrackMoor() && CanUseCache()) {
    SingleMap& single = SingleMapCache();
    single.DependencyKey = combined.DependencyKey;
    auto results = std::make_shared<SharedDataCache>();
    results->TakeResults(sd);
    results->UpgradedData = data;
    // The side files belong to the map, not to what the next map shares.
    results->WaypointsData = nullptr;
    results->WaypointsBlobData = nullptr;
    results->WaypointsJsonData = nullptr;
    results->GameEntityJsonData = nullptr;
    results->TerrainData.clear();
    results->PathFindingData.clear();
    results->Used = nullptr;
    single.Results = std::move(results);
    auto loaded = std::make_shared<CombinedModuleData>(std::move(combined));
    loaded->Data.Clear();
    single.LoadedData = std::move(loaded);
  }

  // 18.
  progressCallback(1.0f);
  VivideUtil::LogTiming("End validate SharedData");
}

Routine SharedDataLoader::LoadSingleMapFastPath(std::function<void(float)> progressCallback, MapData* replay,
                                                std::function<void(bool)> successCallback) {
  if (!progressCallback || replay == nullptr || !successCallback) {
    throw std::invalid_argument("The fast path needs a progress callback, a map-data record and a success callback");
  }
  m_mediaBudget = MediaBudget();
  Simulation::SharedData& sd = *SharedData;
  const bool background = m_options.BackgroundMode;

  // 1. The map's own data.
  DataFile mapData;
  co_await LoadDataOnly(m_level, LevelLocations(), [&mapData](DataFile loaded) { mapData = std::move(loaded); });

  // 2. The dependency key.
  SingleMap& single = SingleMapCache();
  const std::optional<std::string> key = CalculateDependencyKey(mapData);
  if (key != single.DependencyKey) {
    Log::Warning("Failed to use fast loading for " + m_level + " because of data dependency change (from " +
                 single.DependencyKey.value_or("") + " to " + key.value_or("") + ").");
    successCallback(false);
    co_return;
  }
  // Without a filled cache there is nothing to reuse.
  if (!single.Results || !single.LoadedData || !single.Results->UpgradedData) {
    Log::Warning("Failed to use fast loading for " + m_level + " because no map has been loaded for it yet.");
    successCallback(false);
    co_return;
  }

  // 3. Only settings may differ.
  {
    DataFile rest = mapData;
    ClearSettingsVisitor(rest).VisitDataFile(rest);
    if (rest.ByteSizeLong() != 0) {
      Log::Warning("Failed to use fast loading for " + m_level + " because it has data besides terrain.");
      successCallback(false);
      co_return;
    }
  }
  // Reused catalogs must be returnable to their state as loaded before anything is changed.
  for (const Data::UnitInfo* unit : single.Results->UnitTypeData->GetCopyAsList(false)) {
    if (unit != nullptr && unit->Revision != 0) {
      Log::Warning("Failed to use fast loading for " + m_level + " because the previous map changed its unit types.");
      successCallback(false);
      co_return;
    }
  }

  // 4. The map's own files.
  Log::Info("Use fast path to load " + m_level + ".");
  std::string triggerScript, uiXml;
  CustomAssetMap customAssets;
  ScriptMap additionalLua;
  co_await LoadTriggerData(m_level, LevelLocations(), [&triggerScript](std::string text) { triggerScript = std::move(text); });
  co_await LoadCustomAssets(LevelLocations(), [&customAssets](CustomAssetMap assets) { customAssets = std::move(assets); });
  co_await LoadUiXml(m_level, LevelLocations(), [&uiXml](std::string text) { uiXml = std::move(text); });
  co_await LoadAdditionalLuaData(LevelLocations(), [&additionalLua](ScriptMap scripts) { additionalLua = std::move(scripts); });
  progressCallback(0.25f);
  co_await NextFrame{};

  // 5. Combine, on the cache's own objects.
  CombinedModuleData& combined = *single.LoadedData;
  // The previous map's data is still that map's ProtoData (its settings pointers point into it)
  // and may be a level-cache entry's upgraded data: the new map's data is a copy, which then
  // stands in the single-map cache for the next transition. The catalogs keep pointing into the
  // data they were built from, which their CatalogSource keeps alive.
  const auto data = NewArenaDataFile(*single.Results->UpgradedData);
  single.Results->UpgradedData = data;
  DataFile settings = combined.SettingsWithoutSelf;
  Proto::Merge(settings, mapData);
  Data::DataDefaults::ApplyDefaultSettings(settings);
  ClearSettingsVisitor(*data).VisitDataFile(*data);
  Proto::Merge(*data, settings);
  if (!combined.Scripts.empty()) combined.Scripts.pop_back();
  combined.Scripts.emplace_back(m_level, triggerScript);
  for (auto& [name, asset] : customAssets) combined.CustomAssets.insert_or_assign(name, asset);
  if (!combined.UiXmls.empty()) combined.UiXmls.pop_back();
  combined.UiXmls.push_back(uiXml);

  // 6. Map data and players.
  *replay->mutable_data() = *data;
  sd.RandomSeed = m_randomSeed;
  replay->set_random_seed(m_randomSeed);
  AddPlayers(*sd.PlayerData, *data);
  TakeModuleResults(sd, combined, *replay);
  // The map's additional Lua, under its module key, beside the dependencies' scripts.
  sd.AdditionalScriptData = combined.AdditionalScripts;
  {
    ScriptList scripts(additionalLua.begin(), additionalLua.end());
    if (scripts.empty()) {
      sd.AdditionalScriptData.erase(m_level);
    } else {
      sd.AdditionalScriptData[m_level] = std::move(scripts);
    }
  }
  sd.ProtoData = data;
  co_await Step(background, [&sd, &data] { sd.DataProtoBytes = Proto::ToBinary(*data); });

  // 7. Settings.
  TakeSettings(sd, *data);
  sd.CustomAssets = combined.CustomAssets;
  progressCallback(0.5f);
  co_await NextFrame{};

  // 8. Side files.
  co_await ReadSideFiles(*this, sd, *replay);
  progressCallback(0.75f);
  co_await NextFrame{};

  // 9. Results.
  {
    single.Results->GiveCatalogs(sd);
  }
  LoadSpawnCatalogs(sd, *data);
  // The other blobs came with the catalogs; the routes are this map's own.
  Guarded([&sd] { sd.BuildWaypointsBlobData(); });
  const auto& additionalUsedUnits = m_options.AdditionalUsedUnits;
  co_await Step(background, [&sd, &additionalUsedUnits] { sd.Used = sd.CollectUsedResources(additionalUsedUnits); });

  // 10.
  progressCallback(1.0f);
  successCallback(true);
}

Routine SharedDataLoader::LoadFromReplay(MapData* replay, std::function<void(float)> progressCallback) {
  if (!progressCallback || replay == nullptr) throw std::invalid_argument("LoadFromReplay needs a map-data record and a progress callback");
  Simulation::SharedData& sd = *SharedData;
  const bool background = m_options.BackgroundMode;

  // 1-7. The record's data, seed, players, scripts, registry map and UI XML.
  auto data = NewArenaDataFile(replay->data());
  ScriptList scripts;
  for (const auto& script : replay->scripts()) scripts.emplace_back(script.name(), script.content());
  sd.RandomSeed = replay->random_seed();
  AddPlayers(*sd.PlayerData, *data);
  sd.ScriptData = std::move(scripts);
  sd.RegistryModuleEntryMap.clear();
  for (const auto& pair : replay->registry_module_entry_map()) sd.RegistryModuleEntryMap.insert_or_assign(pair.key(), pair.value());
  sd.UiXmls.assign(replay->ui_xmls().begin(), replay->ui_xmls().end());
  sd.ProtoData = data;
  co_await Step(background, [&sd, &data] { sd.DataProtoBytes = Proto::ToBinary(*data); });

  // 8. Settings.
  TakeSettings(sd, *data);

  // 9-11. Side files.
  {
    std::exception_ptr failure;
    std::shared_ptr<nlohmann::ordered_json> waypoints;
    const std::string text = replay->waypoints();
    co_await Detail::RunStep(background, [&] { waypoints = ParsedSideFile("Waypoints.json", text, background, failure); });
    if (failure) Log::Exception(failure);
    if (waypoints) {
      sd.WaypointsJsonData = waypoints;
      Guarded([&] { sd.WaypointsData->Load(*waypoints); });
    }
  }
  {
    std::exception_ptr failure;
    std::shared_ptr<nlohmann::ordered_json> entities;
    const std::string text = replay->game_entity_list();
    co_await Detail::RunStep(background, [&] { entities = ParsedSideFile("GameEntityList.json", text, background, failure); });
    if (failure) Log::Exception(failure);
    if (entities) sd.GameEntityJsonData = entities;
  }
  sd.TerrainData = replay->terrain();
  sd.PathFindingData = replay->path_finding();
  progressCallback(0.3f);
  co_await NextFrame{};

  // 12. Construct.
  VivideUtil::LogTiming("Begin construct SharedData");
  sd.CatalogSource = data;
  co_await Step(background, [&sd, &data, background] { ConstructCatalogs(sd, *data, background); });
  progressCallback(0.7f);
  co_await NextFrame{};

  // 13. Validate.
  VivideUtil::LogTiming("Begin validate SharedData");
  co_await Step(background, [&sd] { ValidateCatalogs(sd); });

  // 14. Used data, always pruned, on the routine's thread.
  sd.CollectUsedTags();
  Guarded([&] {
    sd.Used = sd.CollectUsedResources(m_options.AdditionalUsedUnits);
    sd.ClearUnusedData(*sd.Used, background);
  });
  Guarded([&sd] { sd.BuildBlobData(); });
  progressCallback(1.0f);
  VivideUtil::LogTiming("End validate SharedData");
}

}  // namespace VORN::Engine::QVBridge
