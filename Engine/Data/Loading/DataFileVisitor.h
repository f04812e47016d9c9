// A visitor over every settings block and every definition map of a data file.
#pragma once

#include <google/protobuf/repeated_ptr_field.h>

#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data::Normalizer {

// A map field seen as protobuf's repeated list of entries, each carrying its own key and value,
// and not as a hash map. The container offers no lookup by key and does not stop two entries from
// sharing one, so a visitor that needs unique names has to check for them itself. Entries keep
// their list order.
template <class Entry>
using DataMap = google::protobuf::RepeatedPtrField<Entry>;

// One operation per field of `DataFile`: twelve settings blocks and twenty-two maps. The
// settings operations get the visited file's block, or null when the file has none; a visitor
// may take the block's content (the visited file then holds an empty block). The map operations
// get the visited file's map itself.
class DataFileVisitor {
 public:
  // Virtual, so that a concrete visitor can be deleted through a DataFileVisitor pointer.
  virtual ~DataFileVisitor() = default;

  // ---- settings blocks ----
  virtual void VisitMapSettings(vorn::engine::proto::MapSettings* settings) = 0;
  // The settings operations are declared in another order than the one given at VisitDataFile:
  // player is second here but third there, after custom assets. A visitor that carries state from
  // one operation to the next has to follow the order at VisitDataFile, not this list.
  virtual void VisitPlayerSettings(vorn::engine::proto::PlayerSettings* settings) = 0;
  virtual void VisitDisplaySettings(vorn::engine::proto::DisplaySettings* settings) = 0;
  virtual void VisitCustomAssetSettings(vorn::engine::proto::CustomAssetSettings* settings) = 0;
  // Fifth in this list but tenth in the visit order, between the in-game and input settings. An
  // operation for camera or music therefore cannot count on font data already collected.
  virtual void VisitFontSettings(vorn::engine::proto::FontSettings* settings) = 0;
  virtual void VisitCameraSettings(vorn::engine::proto::CameraSettings* settings) = 0;
  virtual void VisitMusicSettings(vorn::engine::proto::MusicSettings* settings) = 0;
  virtual void VisitTriggerSettings(vorn::engine::proto::TriggerSettings* settings) = 0;
  virtual void VisitWeatherSettings(vorn::engine::proto::WeatherSettings* settings) = 0;
  virtual void VisitInGameSettings(vorn::engine::proto::InGameSettings* settings) = 0;
  virtual void VisitInputSettings(vorn::engine::proto::InputSettings* settings) = 0;
  // Being pure virtual, an operation that a subclass leaves out keeps that subclass abstract, and
  // the compiler rejects creating it. A settings operation added here needs an override in
  // SimpleCountVisitor, SettingsIgnoringVisitor and each other concrete visitor, besides its call
  // in VisitDataFile.
  virtual void VisitGraphicsSettings(vorn::engine::proto::GraphicsSettings* settings) = 0;

  // ---- definition maps ----
  using File = vorn::engine::proto::DataFile;
  // The reference is not const and has no null case: a visitor may edit, add or remove entries,
  // and the visited file changes with it. A map without entries arrives as an empty list. The
  // entry type in the signature, not the parameter name, tells the map operations apart.
  virtual void VisitUnits(DataMap<File::UnitsEntry>& units) = 0;
  virtual void VisitActors(DataMap<File::ActorsEntry>& units) = 0;
  virtual void VisitAbilities(DataMap<File::AbilitiesEntry>& units) = 0;
  virtual void VisitEffects(DataMap<File::EffectsEntry>& units) = 0;
  virtual void VisitSpawnPatterns(DataMap<File::SpawnPatternsEntry>& units) = 0;
  // Takes SpawnPatternGroupsEntry, so the operation's name is shorter than the entry type it
  // belongs to.
  virtual void VisitSpawnGroups(DataMap<File::SpawnPatternGroupsEntry>& units) = 0;
  virtual void VisitWeapons(DataMap<File::WeaponsEntry>& units) = 0;
  virtual void VisitBehaviors(DataMap<File::BehaviorsEntry>& units) = 0;
  virtual void VisitMovers(DataMap<File::MoversEntry>& units) = 0;
  virtual void VisitUpgrades(DataMap<File::UpgradesEntry>& units) = 0;
  virtual void VisitValidators(DataMap<File::ValidatorsEntry>& units) = 0;
  virtual void VisitExpressions(DataMap<File::ExpressionsEntry>& units) = 0;
  virtual void VisitActorEventMacros(DataMap<File::ActorEventMacrosEntry>& units) = 0;
  virtual void VisitSpawnWaves(DataMap<File::SpawnWavesEntry>& units) = 0;
  virtual void VisitDataUpgrades(DataMap<File::DataUpgradesEntry>& units) = 0;
  virtual void VisitTriggers(DataMap<File::TriggersEntry>& units) = 0;
  virtual void VisitTriggerGlobalVariables(DataMap<File::TriggerGlobalVariablesEntry>& units) = 0;
  virtual void VisitTriggerCustomFunctions(DataMap<File::TriggerCustomFunctionsEntry>& units) = 0;
  virtual void VisitTriggerCustomTypes(DataMap<File::TriggerCustomTypesEntry>& units) = 0;
  virtual void VisitLocalizationEntries(DataMap<File::LocalizationEntriesEntry>& units) = 0;
  virtual void VisitUserDataTypes(DataMap<File::UserDataTypesEntry>& units) = 0;
  // A map operation added after this one needs an override in SimpleCountVisitor and
  // MapsIgnoringVisitor as well, or those classes no longer do their job for the new map.
  virtual void VisitUserDataValues(DataMap<File::UserDataValuesEntry>& units) = 0;

  // Calls the operations for `file`: the settings blocks in the order map, custom asset,
  // player, display, camera, music, trigger, weather, in-game, font, input, graphics; then the
  // maps in the order of the map operations above.
  void VisitDataFile(File& file);

  // Once per process (debug builds): every field of `DataFile` has its visit operation.
  static void SanityCheck();

  // Counts the operations called (one per operation).
  class SimpleCountVisitor;

 private:
  static bool ClaimSanityCheck();
};

// Only declared inside DataFileVisitor and defined here, because a class can be used as a base
// only once it is complete. With twelve settings operations and twenty-two map operations, one
// call of each leaves Count at 34; a lower number after a visit means that an operation was not
// called.
class DataFileVisitor::SimpleCountVisitor final : public DataFileVisitor {
 public:
  // Starts at zero and is not reset by any operation, so visiting a second file with the same
  // object goes on from the first total, from 34 to 68. Use a new visitor for each count.
  int Count = 0;

  // The pointer is ignored, so a null block counts as much as a present one. Count thus depends on
  // the calls made and not on which settings the file holds.
  void VisitMapSettings(vorn::engine::proto::MapSettings*) override { ++Count; }
  void VisitPlayerSettings(vorn::engine::proto::PlayerSettings*) override { ++Count; }
  void VisitDisplaySettings(vorn::engine::proto::DisplaySettings*) override { ++Count; }
  void VisitCustomAssetSettings(vorn::engine::proto::CustomAssetSettings*) override { ++Count; }
  void VisitFontSettings(vorn::engine::proto::FontSettings*) override { ++Count; }
  void VisitCameraSettings(vorn::engine::proto::CameraSettings*) override { ++Count; }
  void VisitMusicSettings(vorn::engine::proto::MusicSettings*) override { ++Count; }
  void VisitTriggerSettings(vorn::engine::proto::TriggerSettings*) override { ++Count; }
  void VisitWeatherSettings(vorn::engine::proto::WeatherSettings*) override { ++Count; }
  void VisitInGameSettings(vorn::engine::proto::InGameSettings*) override { ++Count; }
  void VisitInputSettings(vorn::engine::proto::InputSettings*) override { ++Count; }
  void VisitGraphicsSettings(vorn::engine::proto::GraphicsSettings*) override { ++Count; }
  // Adds one for the whole map, whatever its size: an empty units map and one with 500 entries
  // both raise Count by one.
  void VisitUnits(DataMap<File::UnitsEntry>&) override { ++Count; }
  void VisitActors(DataMap<File::ActorsEntry>&) override { ++Count; }
  void VisitAbilities(DataMap<File::AbilitiesEntry>&) override { ++Count; }
  void VisitEffects(DataMap<File::EffectsEntry>&) override { ++Count; }
  void VisitSpawnPatterns(DataMap<File::SpawnPatternsEntry>&) override { ++Count; }
  void VisitSpawnGroups(DataMap<File::SpawnPatternGroupsEntry>&) override { ++Count; }
  void VisitWeapons(DataMap<File::WeaponsEntry>&) override { ++Count; }
  void VisitBehaviors(DataMap<File::BehaviorsEntry>&) override { ++Count; }
  void VisitMovers(DataMap<File::MoversEntry>&) override { ++Count; }
  void VisitUpgrades(DataMap<File::UpgradesEntry>&) override { ++Count; }
  void VisitValidators(DataMap<File::ValidatorsEntry>&) override { ++Count; }
  void VisitExpressions(DataMap<File::ExpressionsEntry>&) override { ++Count; }
  void VisitActorEventMacros(DataMap<File::ActorEventMacrosEntry>&) override { ++Count; }
  void VisitSpawnWaves(DataMap<File::SpawnWavesEntry>&) override { ++Count; }
  void VisitDataUpgrades(DataMap<File::DataUpgradesEntry>&) override { ++Count; }
  void VisitTriggers(DataMap<File::TriggersEntry>&) override { ++Count; }
  void VisitTriggerGlobalVariables(DataMap<File::TriggerGlobalVariablesEntry>&) override { ++Count; }
  void VisitTriggerCustomFunctions(DataMap<File::TriggerCustomFunctionsEntry>&) override { ++Count; }
  void VisitTriggerCustomTypes(DataMap<File::TriggerCustomTypesEntry>&) override { ++Count; }
  void VisitLocalizationEntries(DataMap<File::LocalizationEntriesEntry>&) override { ++Count; }
  void VisitUserDataTypes(DataMap<File::UserDataTypesEntry>&) override { ++Count; }
  void VisitUserDataValues(DataMap<File::UserDataValuesEntry>&) override { ++Count; }
};

// A visitor whose settings operations do nothing; map operations are left to the subclass.
class SettingsIgnoringVisitor : public DataFileVisitor {
 public:
  // Leaves the block unread and in place, so it stays in the visited file, and null needs no test.
  // The class is still abstract, since the map operations remain pure virtual. The overrides are
  // not final, so a subclass interested in a single settings block can override just that one
  // again.
  void VisitMapSettings(vorn::engine::proto::MapSettings*) override {}
  void VisitPlayerSettings(vorn::engine::proto::PlayerSettings*) override {}
  void VisitDisplaySettings(vorn::engine::proto::DisplaySettings*) override {}
  void VisitCustomAssetSettings(vorn::engine::proto::CustomAssetSettings*) override {}
  void VisitFontSettings(vorn::engine::proto::FontSettings*) override {}
  void VisitCameraSettings(vorn::engine::proto::CameraSettings*) override {}
  void VisitMusicSettings(vorn::engine::proto::MusicSettings*) override {}
  void VisitTriggerSettings(vorn::engine::proto::TriggerSettings*) override {}
  void VisitWeatherSettings(vorn::engine::proto::WeatherSettings*) override {}
  void VisitInGameSettings(vorn::engine::proto::InGameSettings*) override {}
  void VisitInputSettings(vorn::engine::proto::InputSettings*) override {}
  void VisitGraphicsSettings(vorn::engine::proto::GraphicsSettings*) override {}
};

// A visitor whose map operations do nothing; settings operations are left to the subclass.
class MapsIgnoringVisitor : public DataFileVisitor {
 public:
  // The counterpart of SettingsIgnoringVisitor: the map is left as it was, and the settings
  // operations remain pure virtual. Deriving from both helper classes does not give a visitor that
  // ignores everything, because each brings its own DataFileVisitor base and the empty bodies of
  // one do not fill the gaps of the other.
  void VisitUnits(DataMap<File::UnitsEntry>&) override {}
  void VisitActors(DataMap<File::ActorsEntry>&) override {}
  void VisitAbilities(DataMap<File::AbilitiesEntry>&) override {}
  void VisitEffects(DataMap<File::EffectsEntry>&) override {}
  void VisitSpawnPatterns(DataMap<File::SpawnPatternsEntry>&) override {}
  void VisitSpawnGroups(DataMap<File::SpawnPatternGroupsEntry>&) override {}
  void VisitWeapons(DataMap<File::WeaponsEntry>&) override {}
  void VisitBehaviors(DataMap<File::BehaviorsEntry>&) override {}
  void VisitMovers(DataMap<File::MoversEntry>&) override {}
  void VisitUpgrades(DataMap<File::UpgradesEntry>&) override {}
  void VisitValidators(DataMap<File::ValidatorsEntry>&) override {}
  void VisitExpressions(DataMap<File::ExpressionsEntry>&) override {}
  void VisitActorEventMacros(DataMap<File::ActorEventMacrosEntry>&) override {}
  void VisitSpawnWaves(DataMap<File::SpawnWavesEntry>&) override {}
  void VisitDataUpgrades(DataMap<File::DataUpgradesEntry>&) override {}
  void VisitTriggers(DataMap<File::TriggersEntry>&) override {}
  void VisitTriggerGlobalVariables(DataMap<File::TriggerGlobalVariablesEntry>&) override {}
  void VisitTriggerCustomFunctions(DataMap<File::TriggerCustomFunctionsEntry>&) override {}
  void VisitTriggerCustomTypes(DataMap<File::TriggerCustomTypesEntry>&) override {}
  void VisitLocalizationEntries(DataMap<File::LocalizationEntriesEntry>&) override {}
  void VisitUserDataTypes(DataMap<File::UserDataTypesEntry>&) override {}
  void VisitUserDataValues(DataMap<File::UserDataValuesEntry>&) override {}
};

}  // namespace VORN::Engine::Data::Normalizer
