// `vorn simulate <level-folder> [--assets DIR] [--ticks N] [--checkpoints N] [--seed S]
// [--record FILE [--record-checkpoints]]`: loads a
// level through the whole load pipeline, builds its two worlds without a window and runs the
// fixed step with the local input proxy until the game ends, or for N admitted ticks. The only
// player input is the call-wave command, given as soon as a wave waits to be called (as a
// player who calls every wave at once), so a level plays through without a player.
//
// Standard output: each wave as it starts, the checkpoint hash every N ticks with
// --checkpoints, then the summary: ticks run, the result per player and why, kills, leaks,
// gold, live units per player, actions drained, the final checkpoint hash and a hash of the
// deterministic state. A progress line goes to standard error. A level that fails to load exits
// non-zero with the reason. With --record the game is written as a replay file for
// `vorn replay`, streamed to disk as it runs: a normal replay (the determinism switch off, so
// the simulation runs without its two checkpoint systems), or with --record-checkpoints both
// determinism checkpoints of every tick (the switch on for this run). The level is played with
// the asset catalogue `vorn play` finds (--assets, else "assets" beside the levels folder): the
// props' templates in it are the shapes of the level's navmesh cuts.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "Engine/Host/VORNPlayer.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Replay/ReplayRecorder.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/LevelFolder.h"
#include "apps/vorn/GameSummary.h"
#include "apps/vorn/ReplayCommand.h"
#include "apps/vorn/LevelPaths.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/ecs/Entity.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;
namespace Sim = Engine::Simulation;
using Engine::QVBridge::LevelOrigin;
using Engine::QVBridge::StandAloneSource;
using Engine::QVBridge::VORNPlayer;

// Without --ticks: one hour of game time at 16 ticks per second.
constexpr std::int32_t MaxTicks = 16 * 3600;

struct SimulateOptions {
  std::string folder;
  std::string assets;  // the asset catalogue's folder; empty: "assets" beside the levels folder
  std::int32_t ticks = 0;  // 0: until the game ends, at most MaxTicks
  std::int32_t checkpoints = 0;
  std::optional<std::int32_t> seed;
  std::string record;  // replay file to write; empty for none
  bool recordCheckPoints = false;
};

int Simulate(const SimulateOptions& options) {
  QuietLog quiet;
  const fs::path folder(options.folder);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "vorn simulate: %s is not a folder\n", options.folder.c_str());
    return 1;
  }
  const fs::path absolute = AbsoluteLevelFolder(folder);
  // Stand-alone play of a level of our own install.
  VORNPlayer::OverridingLevelSource = StandAloneSource(absolute, PackagesFolder(absolute, ""), LevelOrigin::Bundled);
  const std::string name = VORNPlayer::OverridingLevelSource->Level;
  // The catalogue `vorn play` plays the level with: the props' shapes come from it.
  const fs::path assets = AssetsBesideLevels(absolute);
  const std::unique_ptr<Platform::AssetCatalog> catalog = OpenAssetCatalog(
      "simulate", options.assets, assets,
      "no asset catalogue beside the levels folder (" + assets.string() + "): the props have no shapes to cut paths with");
  if (!catalog) return 1;
  const Platform::ScopedAssetCatalog useCatalog(*catalog);

  // A checkpoint recording carries the determinism checkpoints of every tick; a normal replay
  // runs without the checkpoint systems.
  const bool recording = !options.record.empty();
  const DeterministicLogSwitch checkpointSwitch(recording && options.recordCheckPoints);
  VORNPlayer host;
  host.WriteLoadingTimeFile = false;
  // The level's own seed unless --seed: the same game on every run.
  host.RandomSeed = options.seed.value_or(0);
  host.CallWaves = true;
  host.RecordReplay = recording;
  if (recording) host.RecordPath = options.record;
  std::optional<GameSummary> summary;
  host.OnWorldCreated = [&summary](Sim::HeadlessGame& game, Engine::Scripting::LevelScriptHost&) { summary.emplace(game); };
  if (!LoadHeadless(host)) {
    std::fprintf(stderr, "vorn simulate: loading %s failed: %s\n", name.c_str(), host.LoadError.c_str());
    return 1;
  }
  Sim::HeadlessGame& game = *host.Game();
  auto& input = game.Input();
  auto& actions = game.Actions();
  auto& endGame = game.EndGame();

  const std::int32_t maxTicks = options.ticks > 0 ? options.ticks : MaxTicks;
  int shownPercent = -1;
  try {
    // Every fixed step is a rendered frame of its own and the local proxy never waits, so each
    // step admits one tick unless the game is paused; the bound stops a paused level.
    const std::int64_t maxSteps = 4LL * maxTicks + 16;
    for (std::int64_t step = 0; input.FrameCount() < maxTicks && !endGame.GameEnded() && step < maxSteps; ++step) {
      if (!host.StepHeadless()) continue;
      summary->AfterTick();
      if (options.checkpoints > 0 && input.FrameCount() % options.checkpoints == 0) {
        std::printf("checkpoint tick %d: %08X\n", input.FrameCount(),
                    static_cast<unsigned>(Sim::CheckPointSystem::ComputeHash(actions.GetUnitComponentGroup())));
      }
      const int percent = static_cast<int>(100LL * input.FrameCount() / maxTicks);
      if (percent != shownPercent) {
        shownPercent = percent;
        std::fprintf(stderr, "\rsimulating %s: tick %d of %d (%3d%%)", name.c_str(), input.FrameCount(), maxTicks, percent);
        std::fflush(stderr);
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "\nvorn simulate: the simulation of %s stopped at tick %d: %s\n", name.c_str(), input.FrameCount(),
                 error.what());
    return 1;
  }
  if (shownPercent >= 0) std::fprintf(stderr, "\n");

  summary->Print("Level " + name, options.ticks > 0 ? "tick limit" : "the game did not end within the tick bound", *host.Scripts());
  if (recording) {
    try {
      host.SaveReplay();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vorn simulate: %s\n", error.what());
      return 1;
    }
    std::printf("replay saved to %s\n", options.record.c_str());
  }
  return 0;
}

}  // namespace

Command AddSimulateCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("simulate", "Load a level and run its simulation without a window");
  auto options = std::make_shared<SimulateOptions>();
  parser->add_option("level-folder", options->folder, "The level's folder")->required();
  parser->add_option("--assets", options->assets, "The asset catalogue's folder (default: assets beside the levels folder)");
  parser->add_option("--ticks", options->ticks,
                     "Simulation ticks to run at most (default: until the game ends, at most one hour of game time)")
      ->check(CLI::Range(0, 10'000'000));
  parser->add_option("--checkpoints", options->checkpoints, "Print the checkpoint hash every N ticks")->check(CLI::Range(0, 10'000'000));
  parser->add_option("--seed", options->seed, "The random seed, in place of the level's own");
  CLI::Option* record = parser->add_option("--record", options->record, "Write the game as a replay file");
  parser->add_flag("--record-checkpoints", options->recordCheckPoints,
                   "Record both determinism checkpoints of every tick too (a large file, for vorn replay --verify)")
      ->needs(record);
  return {parser, [options] { return Simulate(*options); }};
}

}  // namespace VORN::App
