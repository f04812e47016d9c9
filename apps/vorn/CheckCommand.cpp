// `vorn check <level-folder>`: loads a level through the whole load pipeline, as the game does
// (its data, then the tile map of its terrain), and prints what it is made of: the catalogs
// (counts and ids), the players, the waves, the used definitions and resources, and every
// warning and error the engine logged while loading.
// The exit status is non-zero when the load fails (not for problems in the data, which the
// engine reports and plays through).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Catalogs/SpawnData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/LevelLoad.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/LevelTileMap.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/LevelData.h"
#include "apps/vorn/LevelPaths.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::SharedDataLoader;
using Engine::Simulation::SharedData;

// Prints one catalog as a count line, then an indented id and name per record. The lines are
// gathered first because the count line comes first and needs the number of kept records, known
// only after the whole list is walked.
template <class Catalog>
void PrintCatalog(const char* label, const Catalog& catalog) {
  std::vector<std::string> items;
  const auto records = catalog.GetCopyAsList(false);
  int kept = 0;
  for (const auto* record : records) {
    // A null entry still counts in the total on the first line but gets no line of its own.
    if (record == nullptr) continue;
    ++kept;
    // Chosen at compile time per record type: a record with an EffectId member is listed by it,
    // the others by Id. The test relies on being inside the template, where a missing member makes
    // the condition false rather than an error.
    if constexpr (requires { record->EffectId; }) {
      items.push_back(std::to_string(record->EffectId) + " " + record->Name);
    } else {
      items.push_back(std::to_string(record->Id) + " " + record->Name);
    }
  }
  std::printf("  %-20s %zu", label, records.size());
  // The second number appears only when nulls were skipped: 12 records with 2 null print "12 (10
  // kept)", 12 without nulls print just "12".
  if (static_cast<std::size_t>(kept) != records.size()) std::printf(" (%d kept)", kept);
  std::printf("\n");
  for (const std::string& item : items) std::printf("    %s\n", item.c_str());
}

// `names`: the used definitions of one kind or the used resources of one type, in their order.
template <class Names>
void PrintNames(const char* label, const Names& names) {
  std::printf("  %-20s %zu\n", label, names.size());
  for (const std::string_view name : names) {
    const std::string_view shown = name.empty() ? std::string_view("(empty name)") : name;
    // A string_view need not end in a zero byte, so its length goes along as the precision; a
    // plain %s could read past the end.
    std::printf("    %.*s\n", static_cast<int>(shown.size()), shown.data());
  }
}

// Dereferences the catalogs, the player data and the wave data without a null check, so it may run
// only on shared data whose load succeeded; CheckLevel guards the call.
void PrintLevel(const SharedData& sd) {
  std::printf("catalogs (definitions, then id and name of each kept one):\n");
  PrintCatalog("units", *sd.UnitTypeData);
  PrintCatalog("abilities", *sd.AbilityData);
  PrintCatalog("weapons", *sd.WeaponData);
  PrintCatalog("effects", *sd.EffectData);
  PrintCatalog("behaviors", *sd.BehaviorData);
  PrintCatalog("upgrades", *sd.UpgradeData);
  PrintCatalog("data upgrades", *sd.DataUpgradeData);
  PrintCatalog("movers", *sd.MoverData);
  PrintCatalog("spawn patterns", *sd.UnitSpawnPatternData);
  PrintCatalog("spawn groups", *sd.SpawnGroupPatternData);
  PrintCatalog("waypoint routes", *sd.WaypointsData);
  std::printf("players:\n");
  for (const auto& player : sd.PlayerData->AllPlayers()) {
    std::printf("  player %d, team %d, gold %s\n", player->PlayerId(), player->Team, player->Gold().ToString().c_str());
  }
  std::printf("waves: %d\n", sd.SpawnWaveData->GetWaveAmount());
  for (const std::string& name : sd.SpawnWaveData->GetAllWaveNames()) {
    const auto* wave = sd.SpawnWaveData->GetWave(std::string_view(name));
    // A name that finds no wave is printed with 0 sub-waves instead of being dropped.
    std::printf("  %s: %zu sub-waves\n", name.c_str(), wave ? wave->SubWaves.size() : 0);
  }
  std::printf("tags: %zu\n", sd.TagDic->size());
  std::printf("generated Lua:");
  for (const auto& [chunk, text] : sd.GeneratedScriptData) std::printf(" %s (%zu bytes)", chunk.c_str(), text.size());
  if (sd.GeneratedUserData) {
    for (const auto& [chunk, text] : *sd.GeneratedUserData) std::printf(" %s (%zu bytes)", chunk.c_str(), text.size());
  }
  std::printf("\n");
  std::printf("used definitions:\n");
  PrintNames("units", sd.UsedUnits());
  PrintNames("abilities", sd.UsedAbilities());
  PrintNames("weapons", sd.UsedWeapons());
  PrintNames("effects", sd.UsedEffects());
  PrintNames("behaviors", sd.UsedBehaviors());
  PrintNames("actors", sd.UsedActors());
  std::printf("used resources:\n");
  for (const auto& [type, names] : sd.UsedResources()) {
    // The temporary string lives until the end of the full expression, so the pointer from c_str
    // stays valid for the whole PrintNames call.
    PrintNames(std::string(Engine::Simulation::ToString(type)).c_str(), names);
  }
}

// Runs in two stages, level data then tile map, and reports whatever was reached: the level when
// its data loaded, the log in either case, then the result. Returns 1 for a path that is not a
// folder and for a failure in either stage.
int CheckLevel(const std::string& folderArgument, const std::string& packagesArgument) {
  const fs::path folder(folderArgument);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "vorn check: %s is not a folder\n", folderArgument.c_str());
    return 1;
  }
  const fs::path absolute = AbsoluteLevelFolder(folder);
  LevelDataLoad load = LoadLevelData(absolute, packagesArgument);
  const std::string& name = load.name;
  // A copy, so that a terrain failure recorded below leaves load.failure untouched: that one tells
  // whether the data can be printed, this one decides the result.
  std::exception_ptr failure = load.failure;
  const std::vector<std::string>& lines = load.log;
  const std::unique_ptr<SharedDataLoader>& loader = load.loader;
  // The terrain, as every game builds its tile map from it: what the game refuses fails here.
  if (!failure) {
    try {
      Engine::QVBridge::LevelTileMap tileMap;
      tileMap.Load(loader->SharedData->TerrainData);
    } catch (...) {
      failure = std::current_exception();
    }
  }

  std::printf("Level %s (%s)\n", name.c_str(), absolute.generic_string().c_str());
  if (!load.failure) PrintLevel(*loader->SharedData);
  std::printf("log (%zu warnings and errors):\n", lines.size());
  for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
  if (failure) {
    const std::string reason = Platform::Log::Describe(failure);
    std::printf("result: the load FAILED: %s\n", reason.c_str());
    // Standard output may be buffered; flushing it first keeps the report ahead of the reason when
    // both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "vorn check: loading %s failed: %s\n", name.c_str(), reason.c_str());
    return 1;
  }
  std::printf("result: loaded\n");
  return 0;
}

}  // namespace

Command AddCheckCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("check", "Load a level through the whole load pipeline and describe it");
  // The parser writes through these references after this function has returned, so the strings
  // live on the heap, and the run callback shares ownership to keep them alive until it reads
  // them.
  auto folder = std::make_shared<std::string>();
  parser->add_option("level-folder", *folder, "The level's folder (its JSON section files or data.bytes, and side files)")
      ->required();
  auto packages = std::make_shared<std::string>();
  parser->add_option("--packages", *packages,
                     "The folder of registry packages (default: the levels folder's Packages, else a packages folder beside it)");
  return {parser, [folder, packages] { return CheckLevel(*folder, *packages); }};
}

}  // namespace VORN::App
