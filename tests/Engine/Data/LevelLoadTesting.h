#pragma once
// Helpers of the level-load tests: level folders written from one data-file JSON text, and a
// full load run to its end with its progress values.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/SpawnData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/LevelLoad.h"
#include "Engine/Data/Shared/SharedData.h"
#include "LoadingTesting.h"

namespace VORN::Test {

using Engine::QVBridge::SharedDataLoader;
using Engine::Simulation::SharedData;

// A minimal path-finding file that names its level: one walkable grid cell.
inline std::string PathfindingText(const std::string& level) {
  return "vorn-pathfinding 1\n# graph of " + level + "\ngrid 0 0 1 0 1 1\nrow .\nend\n";
}

// Writes a level module folder `levels/<level>` whose data is `dataJson` (one whole DataFile in
// protobuf JSON) and whose other section files are empty; side files as given (name -> text).
inline void WriteLevel(const TempTree& tree, const std::string& level, const std::string& dataJson,
                       const std::vector<std::pair<std::string, std::string>>& sideFiles = {}) {
  for (const std::string& file : SharedDataLoader::DataModuleFiles()) {
    tree.Write("levels/" + level + "/" + file, file == "Unit.json" ? dataJson : "{}");
  }
  tree.Write("levels/" + level + "/Trigger.lua.txt", "-- " + level);
  tree.Write("levels/" + level + "/Pathfinding.bytes", PathfindingText(level));
  for (const auto& [name, text] : sideFiles) tree.Write("levels/" + level + "/" + name, text);
}

struct LoadRun {
  std::unique_ptr<SharedDataLoader> loader;
  SharedDataLoader::MapData replay;
  std::vector<float> progress;
  std::exception_ptr failure;
  std::vector<Platform::CapturingLogSink::Entry> log;

  SharedData& Data() const { return *loader->SharedData; }
  std::vector<std::string> Messages(Platform::LogLevel level) const {
    std::vector<std::string> lines;
    for (const auto& entry : log) {
      if (entry.level == level) lines.push_back(entry.message);
    }
    return lines;
  }
};

using Configure = std::function<void(SharedDataLoader::Builder&)>;

inline std::unique_ptr<SharedDataLoader> MakeLoader(const std::string& levels, const std::string& level,
                                                    const Configure& configure = {}) {
  SharedDataLoader::Builder builder(level);
  builder.LoadFromDisk(levels, std::nullopt);
  if (configure) configure(builder);
  return builder.Build();
}

inline LoadRun LoadLevel(const std::string& levels, const std::string& level, const Configure& configure = {}) {
  LoadRun run;
  run.loader = MakeLoader(levels, level, configure);
  Platform::CapturingLogSink log;
  run.failure = RunToEnd(run.loader->Load([&run](float p) { run.progress.push_back(p); }, &run.replay));
  run.log = log.Entries();
  return run;
}

// The catalog's (id, name) pairs of the records it keeps, in id order.
template <class Catalog>
std::vector<std::pair<int, std::string>> Records(const Catalog& catalog) {
  std::vector<std::pair<int, std::string>> records;
  for (const auto* record : catalog.GetCopyAsList(false)) {
    if (record == nullptr) continue;
    if constexpr (requires { record->EffectId; }) {
      records.emplace_back(record->EffectId, record->Name);
    } else if constexpr (requires { record->ActorId; }) {
      records.emplace_back(record->ActorId, record->ActorName);
    } else {
      records.emplace_back(record->Id, record->Name);
    }
  }
  return records;
}

}  // namespace VORN::Test
