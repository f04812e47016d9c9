#pragma once
// The one object that holds a loaded level: the merged data file, its settings, the catalogs
// built from the definitions, the tag ids, the side files, the scripts and UI XML, the custom
// assets, what the used-resource analysis found, and the host's values for the scripting
// interface.
//
// Ownership: catalogs, the tag dictionary and the used sets are held by shared pointers, because
// a level cache entry keeps them for a later load of the same level. The catalogs point into
// ProtoData (or, when they came from a cache entry, into the data that entry keeps alive).
// No locks: while loading only the loading routine and its one background step touch it,
// afterwards only the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Data/Blobs/BlobSharedData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Data/SortedNames.h"

// The catalogs, the blobs and the schema's messages are only named here: a unit that reads one
// includes its header (Engine/Data/Catalogs/..., Engine/Data/Blobs/..., vorn/engine/*.pb.h), so
// the many units that only pass the shared data along don't parse the whole generated schema.
namespace vorn::engine::proto {
class CameraSettings;
class DataFile;
class GraphicsSettings;
class InGameSettings;
class InputSettings;
class MusicSettings;
class TriggerSettings;
class WeatherSettings;
}  // namespace vorn::engine::proto

namespace VORN::Engine::Data {
enum class ActorResourceType : std::int32_t;
struct ActorResource;
class AbilityData;
class ActorData;
class ActorEventMacroData;
class BehaviorData;
class DataUpgradeData;
class EffectData;
class ExpressionData;
class MoverData;
class PlayerData;
class SpawnData;
class SpawnGroupPatternData;
class UnitSpawnPatternData;
class UnitTypeData;
class UpgradeData;
class ValidatorData;
class WaypointsData;
class WeaponData;
template <class T>
class BlobData;
struct DataView;
struct LevelBlobs;
struct WaypointsBlob;
}  // namespace VORN::Engine::Data

namespace VORN::Engine::Simulation {

using Data::ActorResource;
using Data::ActorResourceType;

// The type's name as definitions spell it ("GpuAnimation", ...).
std::string_view ToString(ActorResourceType type);

// Strings compared byte for byte after ASCII lower-casing (the tag dictionary's key order).
struct OrdinalIgnoreCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

using NameSet = std::set<std::string, std::less<>>;
using TagDictionary = std::map<std::string, std::int32_t, OrdinalIgnoreCaseLess>;

// A product of the level's own store, as its script names it.
struct CustomIapProduct {
  std::string ProductId;
  float Price = 0.0f;
};

class SharedData : public Data::ReferenceResolver {
 public:
  // What the used-resource analysis found; built once, never changed.
  struct UsedData {
    std::map<ActorResourceType, NameSet> UsedResources;  // a type has a key once one resource of it is used
    std::map<ActorResourceType, std::map<std::string, std::string>> ResourcesPathDic;  // name -> usage text of its first user
    // The records reached, by kind.
    Data::SortedNames UsedUnits, UsedEffects, UsedBehaviors, UsedActors, UsedWeapons, UsedAbilities;
  };

  // Names of the resources the app can load (from its resource collection).
  struct AvailableData {
    NameSet GpuAnimationNames, ParticleAnimationNames, BeamAnimationNames, PropModelNames, SoundNames,
        WorldSpaceSpriteNames;
  };

  class UsedResourceAnalayzer;

  SharedData();
  // Out of line: the JSON values held here are destroyed in SharedData.cpp alone.
  ~SharedData() override;
  SharedData(const SharedData&) = delete;
  SharedData& operator=(const SharedData&) = delete;

  // Drops the four host callbacks; nothing else.
  void Dispose();
  // Whether the costly loading diagnostics (usage chains) are on: the debug flag "log".
  static bool LogTimeData();

  // Numbers the level's tag names from 2 upward in culture order; "" is 0.
  void CollectUsedTags();
  // The used-resource analysis over the loaded catalogs.
  std::shared_ptr<const UsedData> CollectUsedResources(const std::optional<std::vector<std::string>>& additionalUsedUnits) const;
  // Prunes unit types, abilities, weapons, effects, behaviours and actors to the used sets.
  void ClearUnusedData(const UsedData& used, bool backgroundMode);
  // The id of a named record for a field that draws from the drop-down list `dropDownName`;
  // throws std::invalid_argument "Doesn't support dropdown list: <name>" for a list it lacks.
  std::int32_t GetReferenceId(std::string_view dropDownName, std::string_view dataName) const override;
  std::int32_t GetDataUpgradeLevel(std::string_view name) const override;
  // Builds the blob records of the routes, validators, named formulas, unit types, weapons,
  // behaviours and abilities, in that order, resolving names through this object. The result
  // replaces Blobs and WaypointsBlobData only when every build succeeded; a failure propagates and
  // leaves both null, so no half-built set is ever read.
  void BuildBlobData();
  // Rebuilds the route blob alone (the map-transition fast path: the other blobs came with the
  // reused catalogs). A failure propagates and leaves it null.
  void BuildWaypointsBlobData();
  // The blobs as jobs read them; all null until BuildBlobData has succeeded.
  Data::DataView View() const;
  // Whether the app has the resource although the analysis did not count it as used.
  bool NotUsed(const ActorResource& resource) const;

  // The catalogs as the catalogs' Validate steps see each other.
  Data::CatalogSet Catalogs() const;

  // ---- Players and mode ----
  bool IsEditorMode = false;
  std::int32_t RandomSeed = 0;
  std::int32_t CurrentPlayerId = 0;
  std::int32_t PlayerCount = 0;
  bool IsMultiplayer = false;

  // ---- Catalogs, in construction order ----
  std::shared_ptr<Data::PlayerData> PlayerData;
  std::shared_ptr<Data::AbilityData> AbilityData;
  std::shared_ptr<Data::UnitTypeData> UnitTypeData;
  std::shared_ptr<Data::ActorData> ActorData;
  std::shared_ptr<Data::WeaponData> WeaponData;
  std::shared_ptr<Data::EffectData> EffectData;
  std::shared_ptr<Data::UnitSpawnPatternData> UnitSpawnPatternData;
  std::shared_ptr<Data::WaypointsData> WaypointsData;
  std::shared_ptr<Data::SpawnData> SpawnWaveData;
  std::shared_ptr<Data::BehaviorData> BehaviorData;
  std::shared_ptr<Data::UpgradeData> UpgradeData;
  std::shared_ptr<Data::DataUpgradeData> DataUpgradeData;
  std::shared_ptr<Data::MoverData> MoverData;
  std::shared_ptr<Data::ValidatorData> ValidatorData;
  std::shared_ptr<Data::ExpressionData> ExpressionData;
  std::shared_ptr<Data::ActorEventMacroData> ActorEventMacroData;
  std::shared_ptr<Data::SpawnGroupPatternData> SpawnGroupPatternData;

  // ---- Blob records (shared with the level cache, like the catalogs they are built from) ----
  // Unit types, weapons, behaviours and abilities; the validator and named-formula catalogs keep
  // their own blobs, built at the same time.
  std::shared_ptr<const Data::LevelBlobs> Blobs;
  // The routes of WaypointsData; it travels with that catalog.
  std::shared_ptr<const Data::BlobData<Data::WaypointsBlob>> WaypointsBlobData;

  // ---- Tags, settings and side files ----
  std::shared_ptr<const TagDictionary> TagDic = std::make_shared<TagDictionary>();
  const vorn::engine::proto::InputSettings* InputSettings = nullptr;
  const vorn::engine::proto::CameraSettings* CameraSettings = nullptr;
  const vorn::engine::proto::MusicSettings* MusicSettings = nullptr;
  const vorn::engine::proto::WeatherSettings* WeatherSettings = nullptr;
  const vorn::engine::proto::TriggerSettings* TriggerSettings = nullptr;
  const vorn::engine::proto::InGameSettings* InGameSettings = nullptr;
  const vorn::engine::proto::GraphicsSettings* GraphicsSettings = nullptr;
  std::shared_ptr<const nlohmann::ordered_json> GameEntityJsonData;
  std::string TerrainData;
  std::string PathFindingData;
  std::shared_ptr<const nlohmann::ordered_json> WaypointsJsonData;

  // ---- Scripts, data and UI ----
  std::vector<std::pair<std::string, std::string>> ScriptData;  // (script key, trigger Lua), load order
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> AdditionalScriptData;
  std::vector<std::pair<std::string, std::string>> GeneratedScriptData;
  std::optional<std::vector<std::pair<std::string, std::string>>> GeneratedUserData;
  std::map<std::string, std::string> RegistryModuleEntryMap;
  std::map<QVBridge::CustomAssetKey, std::string> CustomAssetsRawData;  // raw bytes of custom images and sounds
  QVBridge::CustomAssetMap CustomAssets;
  std::vector<std::string> UiXmls;
  std::string DataProtoBytes;
  std::shared_ptr<vorn::engine::proto::DataFile> ProtoData;
  // The data the catalogs point into: ProtoData, or the data of the cache entry they came from.
  std::shared_ptr<const vorn::engine::proto::DataFile> CatalogSource;

  // ---- Host values for the scripting interface ----
  std::map<std::string, nlohmann::ordered_json> MapSaveData;
  std::optional<std::map<std::string, nlohmann::ordered_json>> TriggerContext;
  std::function<void()> CommitMapSaveData;
  std::function<void(const std::string&)> SetMapEntry;
  std::function<bool()> IsAdsReady;
  std::function<void(std::function<void(bool)>, bool)> ShowAds;
  // Opens the level's own store with its products through the app; the handler hears each
  // result of the store's initialisation (none: nobody listens). Unset: the level has no store.
  std::function<void(const std::vector<CustomIapProduct>&, std::function<void(bool)>)> InitializeInAppPurchase;
  // The level's store commands, answered by the app: a purchase of one of its products, and a
  // product's price text (none when the store has none). Unset: the level's store sells nothing.
  std::function<void(const std::string& productId)> PurchaseIapProduct;
  std::function<std::optional<std::string>(const std::string& productId)> GetIapProductLocalizedPrice;
  bool SimulateOnline = false;
  std::optional<std::int32_t> SimulateGems;
  bool SimulateServerTime = false;
  bool SimulateLeaderBoard = false;
  std::string SimulateUserId;
  double SimulateLeaderBoardTopScore = 0;
  std::int32_t SimulateLeaderBoardGroup = 0;

  // ---- Resources ----
  std::shared_ptr<const UsedData> Used;
  AvailableData Available;

  const std::map<ActorResourceType, NameSet>& UsedResources() const { return UsedOrEmpty().UsedResources; }
  const Data::SortedNames& UsedUnits() const { return UsedOrEmpty().UsedUnits; }
  const Data::SortedNames& UsedEffects() const { return UsedOrEmpty().UsedEffects; }
  const Data::SortedNames& UsedBehaviors() const { return UsedOrEmpty().UsedBehaviors; }
  const Data::SortedNames& UsedActors() const { return UsedOrEmpty().UsedActors; }
  const Data::SortedNames& UsedWeapons() const { return UsedOrEmpty().UsedWeapons; }
  const Data::SortedNames& UsedAbilities() const { return UsedOrEmpty().UsedAbilities; }

 private:
  const UsedData& UsedOrEmpty() const;
  // What the blob builders read: `catalogs`, with every name resolved through this object.
  Data::BlobSharedData BlobLookup(const Data::CatalogSet& catalogs) const;
};

}  // namespace VORN::Engine::Simulation
