// The canonical shape of a data file's spawn waves.
//
// The keyed forms of lanes and sub-waves become the current lists, and every wave, lane and
// sub-wave is named by its position: waves Wave01, Wave02, ... (the keys of `spawn_waves`),
// the lanes of a wave L01, L02, ..., the sub-waves of a lane L01.G01, L01.G02, ...; each
// `yield_group` entry follows the sub-wave it names (within the same wave), and entries that
// name no sub-wave of the wave are removed. Numbers have at least two digits (Wave07, Wave123).
// Order is the maps' entry order throughout, never the keys' alphabetical order.
#pragma once

#include <string>

#include "Engine/Data/Loading/DataNormalizer.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

class SpawnWaveNormalizer {
 public:
  using WaveMap = google::protobuf::RepeatedPtrField<vorn::engine::proto::DataFile::SpawnWavesEntry>;

  // The spawn waves of `file` (as the normalizer's last step does). True when a keyed sub-wave
  // map was migrated.
  static bool Normalize(vorn::engine::proto::DataFile& file, LogLevel updateLog) {
    return NormalizeWave(*file.mutable_spawn_waves(), updateLog);
  }

  // Migrates every wave of the map (in order, with its key as name), then names them all by
  // position. True when a keyed sub-wave map was migrated (a deprecated field met).
  static bool NormalizeWave(WaveMap& spawnWaves, LogLevel updateLog);

  // Moves `deprecated_lanes` into an empty `spawn_lanes` (each lane named by its key, silently)
  // and each lane's `deprecated_spawn_groups` into its empty `sub_waves` (each named by its key;
  // reported on `updateLog` with the lane rendered as JSON and the wave's name). Keyed forms
  // beside non-empty lists stay untouched. True when a sub-wave map was migrated.
  static bool NormalizeSpawnWaveSubWaves(const std::string& name, vorn::engine::proto::SpawnWave& wave,
                                         LogLevel updateLog);

  // Names the map's waves, lanes and sub-waves by position. A sub-wave key met twice in one
  // wave logs "Error on normalizing data. SpawnWave has duplicate or invalid ID <key> in Wave
  // <wave>." and stops: earlier waves keep their new lane and sub-wave names, that wave and the
  // later ones stay untouched, and every wave keeps its old key.
  static void NormalizeWaveNames(WaveMap& spawnWaves);

  // After a wave of a later module was merged over an earlier module's wave of the same name:
  // when lanes or sub-waves of `merged` now share a name, renames them by position, the first
  // `baseLanes` lanes (the earlier module's) and the rest (the later module's) each with their
  // own `yield_group` links, and logs a warning naming `label`. True when it renamed. A part
  // whose own names repeat is reported as the naming pass reports it and nothing is renamed.
  static bool RenameMergedLanes(vorn::engine::proto::SpawnWave& merged, int baseLanes, const std::string& label);
};

}  // namespace VORN::Engine::Data
