/*
 * Walks a DataFile in a fixed order, settings blocks first and maps after, and hands each to its
 * own visit operation, which derived visitors override. An absent settings block is passed as
 * nullptr, while a map is passed by reference even when empty. The first walk in the process also
 * counts the operations against the message's field count.
 */
#include "Engine/Data/Loading/DataFileVisitor.h"

#include <atomic>
#include <cassert>

namespace VORN::Engine::Data::Normalizer {

namespace {
std::atomic<bool> sanityChecked{false};
}

// The exchange returns the old value, so exactly one caller gets true, even with several threads.
// Relaxed order is enough because the flag guards no other data.
bool DataFileVisitor::ClaimSanityCheck() { return !sanityChecked.exchange(true, std::memory_order_relaxed); }

// The counter's own VisitDataFile calls this method again. The claim is made before counting, so
// that inner call returns at once instead of recursing without end.
void DataFileVisitor::SanityCheck() {
  if (!ClaimSanityCheck()) return;
  File empty;
  SimpleCountVisitor counter;
  // An empty file is enough, since absent blocks and empty maps are visited too: 12 blocks and 22
  // maps make 34 calls.
  counter.VisitDataFile(empty);
  // A field added to DataFile without a visit operation would be skipped by every merge.
  assert(counter.Count == File::descriptor()->field_count());
  (void)counter;
}

void DataFileVisitor::VisitDataFile(File& file) {
  SanityCheck();
  // The has_ test is needed because a protobuf mutable_ accessor creates a missing block, which
  // would then count as present.
  VisitMapSettings(file.has_settings() ? file.mutable_settings() : nullptr);
  VisitCustomAssetSettings(file.has_custom_asset_settings() ? file.mutable_custom_asset_settings() : nullptr);
  VisitPlayerSettings(file.has_player_settings() ? file.mutable_player_settings() : nullptr);
  VisitDisplaySettings(file.has_display_settings() ? file.mutable_display_settings() : nullptr);
  VisitCameraSettings(file.has_camera_settings() ? file.mutable_camera_settings() : nullptr);
  VisitMusicSettings(file.has_music_settings() ? file.mutable_music_settings() : nullptr);
  VisitTriggerSettings(file.has_trigger_settings() ? file.mutable_trigger_settings() : nullptr);
  VisitWeatherSettings(file.has_weather_settings() ? file.mutable_weather_settings() : nullptr);
  VisitInGameSettings(file.has_ingame_settings() ? file.mutable_ingame_settings() : nullptr);
  VisitFontSettings(file.has_font_settings() ? file.mutable_font_settings() : nullptr);
  VisitInputSettings(file.has_input_settings() ? file.mutable_input_settings() : nullptr);
  VisitGraphicsSettings(file.has_graphics_settings() ? file.mutable_graphics_settings() : nullptr);

  VisitUnits(*file.mutable_units());
  VisitActors(*file.mutable_actors());
  VisitAbilities(*file.mutable_abilities());
  VisitEffects(*file.mutable_effects());
  VisitSpawnPatterns(*file.mutable_spawn_patterns());
  VisitSpawnGroups(*file.mutable_spawn_pattern_groups());
  VisitWeapons(*file.mutable_weapons());
  VisitBehaviors(*file.mutable_behaviors());
  VisitMovers(*file.mutable_movers());
  VisitUpgrades(*file.mutable_upgrades());
  VisitValidators(*file.mutable_validators());
  VisitExpressions(*file.mutable_expressions());
  VisitActorEventMacros(*file.mutable_actor_event_macros());
  VisitSpawnWaves(*file.mutable_spawn_waves());
  VisitDataUpgrades(*file.mutable_data_upgrades());
  VisitTriggers(*file.mutable_triggers());
  VisitTriggerGlobalVariables(*file.mutable_trigger_global_variables());
  VisitTriggerCustomFunctions(*file.mutable_trigger_custom_functions());
  VisitTriggerCustomTypes(*file.mutable_trigger_custom_types());
  VisitLocalizationEntries(*file.mutable_localization_entries());
  VisitUserDataTypes(*file.mutable_user_data_types());
  VisitUserDataValues(*file.mutable_user_data_values());
}

}  // namespace VORN::Engine::Data::Normalizer
