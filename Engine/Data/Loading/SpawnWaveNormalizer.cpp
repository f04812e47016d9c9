#include "Engine/Data/Loading/SpawnWaveNormalizer.h"

#include <exception>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/log/Log.h"
#include "proto/support/Json.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;

namespace {

// Decimal, zero-padded to at least two digits.
std::string TwoDigits(int number) {
  std::string text = std::to_string(number);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

std::string LaneName(int number) { return "L" + TwoDigits(number); }
std::string SubWaveName(const std::string& lane, int number) { return lane + ".G" + TwoDigits(number); }

// A positional sub-wave name has 7 characters with a full stop fourth, as L01.G02. Characters
// are counted as UTF-16 code units, as the names were counted where the rule comes from; bytes
// that are not UTF-8 are counted one each.
bool IsPositional(std::string_view name) {
  int units = 0;
  bool stopFourth = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    if (units == 3) stopFourth = byte == '.';
    units += byte >= 0xF0 && byte <= 0xF4 ? 2 : 1;  // four-byte sequences are surrogate pairs
    if (units > 7) return false;
  }
  return units == 7 && stopFourth;
}

// Lanes [begin, end) of one wave, numbered from `firstNumber`, with the map from old sub-wave
// key to new name built by the first pass.
struct LaneRange {
  int begin;
  int end;
  int firstNumber;
};

using NameMap = std::unordered_map<std::string, std::string>;

// First pass. Sets `positional` at the first positional name met (it stays set). False with the
// repeated key in `duplicate` when a key is met twice.
bool BuildNames(const pb::SpawnWave& wave, LaneRange range, bool& positional, NameMap& names, std::string& duplicate) {
  for (int l = range.begin; l < range.end; ++l) {
    const pb::SpawnLane& lane = wave.spawn_lanes(l);
    const std::string laneName = LaneName(range.firstNumber + (l - range.begin));
    for (int g = 0; g < lane.sub_waves_size(); ++g) {
      const std::string& name = lane.sub_waves(g).name();
      if (!positional) positional = IsPositional(name);
      std::string key = positional ? name : laneName + name;
      if (names.contains(key)) {
        duplicate = std::move(key);
        return false;
      }
      names.emplace(std::move(key), SubWaveName(laneName, g + 1));
    }
  }
  return true;
}

// Second pass: rewrites the links, then the names, keeping every order.
void ApplyNames(pb::SpawnWave& wave, LaneRange range, bool positional, const NameMap& names) {
  for (int l = range.begin; l < range.end; ++l) {
    pb::SpawnLane& lane = *wave.mutable_spawn_lanes(l);
    const std::string laneName = LaneName(range.firstNumber + (l - range.begin));
    for (int g = 0; g < lane.sub_waves_size(); ++g) {
      pb::SubWave& sub = *lane.mutable_sub_waves(g);
      auto& links = *sub.mutable_yield_group();
      int kept = 0;
      for (int y = 0; y < links.size(); ++y) {
        const auto found = names.find(positional ? links.Get(y) : laneName + links.Get(y));
        if (found == names.end()) continue;
        *links.Mutable(kept++) = found->second;
      }
      links.DeleteSubrange(kept, links.size() - kept);
      sub.set_name(SubWaveName(laneName, g + 1));
    }
    lane.set_name(laneName);
  }
}

void LogDuplicate(const std::string& key, const std::string& wave) {
  Platform::Log::Error("Error on normalizing data. SpawnWave has duplicate or invalid ID <" + key + "> in Wave <" +
                       wave + ">.");
}

}  // namespace

bool SpawnWaveNormalizer::NormalizeWave(WaveMap& spawnWaves, LogLevel updateLog) {
  bool marked = false;
  for (auto& entry : spawnWaves) marked |= NormalizeSpawnWaveSubWaves(entry.key(), *entry.mutable_value(), updateLog);
  NormalizeWaveNames(spawnWaves);
  return marked;
}

bool SpawnWaveNormalizer::NormalizeSpawnWaveSubWaves(const std::string& name, pb::SpawnWave& wave, LogLevel updateLog) {
  if (wave.spawn_lanes_size() == 0 && wave.deprecated_lanes_size() > 0) {
    for (auto& keyed : *wave.mutable_deprecated_lanes()) {
      pb::SpawnLane& lane = *wave.add_spawn_lanes();
      lane.Swap(keyed.mutable_value());
      lane.set_name(keyed.key());
    }
    wave.clear_deprecated_lanes();
  }
  bool marked = false;
  for (pb::SpawnLane& lane : *wave.mutable_spawn_lanes()) {
    if (lane.sub_waves_size() != 0 || lane.deprecated_spawn_groups_size() == 0) continue;
    for (const auto& keyed : lane.deprecated_spawn_groups()) {
      pb::SubWave& sub = *lane.add_sub_waves();
      sub = keyed.value();
      sub.set_name(keyed.key());
    }
    marked = true;
    // The lane as it stands now: its sub-waves filled, its keyed form not yet emptied.
    DataNormalizer::LogMessage(updateLog, "[DataIssue] Deprecated field <Spawn Group> Detected. It's replaced by "
                                          "<SubWave>. in lane <" +
                                              Proto::ToJson(lane) + "> in wave <" + name + ">");
    lane.clear_deprecated_spawn_groups();
  }
  return marked;
}

void SpawnWaveNormalizer::NormalizeWaveNames(WaveMap& spawnWaves) {
  if (spawnWaves.empty()) return;
  try {
    bool positional = false;  // decided once per call, across lanes and waves
    for (int w = 0; w < spawnWaves.size(); ++w) {
      pb::SpawnWave& wave = *spawnWaves.Mutable(w)->mutable_value();
      const LaneRange all{0, wave.spawn_lanes_size(), 1};
      NameMap names;
      std::string duplicate;
      if (!BuildNames(wave, all, positional, names, duplicate)) {
        LogDuplicate(duplicate, spawnWaves.Get(w).key());
        return;  // the keys stay as they were
      }
      ApplyNames(wave, all, positional, names);
    }
    for (int w = 0; w < spawnWaves.size(); ++w) spawnWaves.Mutable(w)->set_key("Wave" + TwoDigits(w + 1));
  } catch (const std::bad_alloc&) {
    throw;  // no corruption of the file: the load ends
  } catch (const std::exception&) {
    Platform::Log::Error("Error on normalizing data. SpawnWave file is corrupted.");
  }
}

bool SpawnWaveNormalizer::RenameMergedLanes(pb::SpawnWave& merged, int baseLanes, const std::string& label) {
  const int lanes = merged.spawn_lanes_size();
  if (baseLanes <= 0 || baseLanes >= lanes) return false;  // one module's lanes only
  std::unordered_set<std::string_view> laneNames;
  std::unordered_set<std::string_view> subNames;
  bool repeated = false;
  for (const pb::SpawnLane& lane : merged.spawn_lanes()) {
    if (lane.has_name()) repeated |= !laneNames.insert(lane.name()).second;
    for (const pb::SubWave& sub : lane.sub_waves()) repeated |= !subNames.insert(sub.name()).second;
  }
  if (!repeated) return false;

  // Each module's lanes keep their own links: a link never reaches the other module's lanes.
  const LaneRange base{0, baseLanes, 1};
  const LaneRange later{baseLanes, lanes, baseLanes + 1};
  bool basePositional = false;
  bool laterPositional = false;
  NameMap baseNames;
  NameMap laterNames;
  std::string duplicate;
  if (!BuildNames(merged, base, basePositional, baseNames, duplicate) ||
      !BuildNames(merged, later, laterPositional, laterNames, duplicate)) {
    LogDuplicate(duplicate, label);
    return false;
  }
  ApplyNames(merged, base, basePositional, baseNames);
  ApplyNames(merged, later, laterPositional, laterNames);
  Platform::Log::Warning("SpawnWave " + label +
                         " repeats lane or sub-wave names of the same wave in an earlier module; the merged "
                         "wave's lanes and sub-waves are renamed by position.");
  return true;
}

}  // namespace VORN::Engine::Data
