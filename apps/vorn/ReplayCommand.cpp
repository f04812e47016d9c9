// `vorn replay <file> [--verify]`: plays a replay file back without a window. The level comes
// from the record's map data, the seed from the record, and every recorded frame is handed to
// the simulation in order until the frames or the game end. With --verify the determinism
// checkpoints run and every one is compared with the recorded one (dumps under "Frames" in the
// working directory, as while any replay with checkpoints plays); the first mismatch is printed
// with its tick and hashes and the command exits non-zero, as it does for a file that is not a
// replay.
#include "apps/vorn/ReplayCommand.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Engine/Simulation/Replay/UnitSnapshotFormat.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Data/Shared/SharedData.h"
#include "platform/build/Build.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/LoadLog.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/routines/Routine.h"

namespace VORN::App {

namespace Sim = Engine::Simulation;

namespace {

std::string Hex8(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

struct ReplayOptions {
  std::string file;
  bool verify = false;
};

void PrintLog(const LoadLog& log) {
  for (const std::string& line : log.Lines()) std::fprintf(stderr, "%s\n", line.c_str());
}

int Replay(const ReplayOptions& options) {
  LoadLog log(true);
  std::optional<Sim::ReplayFile> file;
  try {
    file = Sim::ReplayFile::Load(options.file);
  } catch (const Sim::ReplayFileError& error) {
    std::fprintf(stderr, "vorn replay: %s\n", error.what());
    return 1;
  }
  if (!file) {
    PrintLog(log);
    std::fprintf(stderr, "vorn replay: %s does not hold a valid replay record\n", options.file.c_str());
    return 1;
  }
  if (!file->Record.has_map_data() || !file->Record.map_data().has_data()) {
    std::fprintf(stderr, "vorn replay: %s has no level data\n", options.file.c_str());
    return 1;
  }
  std::int64_t storedCheckPoints = 0;
  for (const auto& entry : file->Record.check_points()) storedCheckPoints += entry.value().frame_hashes_size();
  if (options.verify && storedCheckPoints == 0) {
    std::fprintf(stderr, "vorn replay: %s holds no checkpoints to verify\n", options.file.c_str());
    return 1;
  }

  Sim::ReplayRecord::MapData mapData = file->Record.map_data();
  const std::unique_ptr<Engine::QVBridge::SharedDataLoader> loader = Engine::QVBridge::SharedDataLoader::Builder("replay").Build();
  std::exception_ptr failure;
  {
    Platform::RoutineRunner runner;
    runner.Start(Catching(loader->LoadFromReplay(&mapData, [](float) {}), &failure));
    while (runner.RunningCount() > 0) {
      Platform::AssetCatalog::Current().Pump();
      runner.Pump();
    }
  }
  if (failure) {
    PrintLog(log);
    std::fprintf(stderr, "vorn replay: loading the level of %s failed: %s\n", options.file.c_str(),
                 Platform::Log::Describe(failure).c_str());
    return 1;
  }

  std::unique_ptr<Sim::ReplayInputProxy> proxy;
  try {
    proxy = std::make_unique<Sim::ReplayInputProxy>(*file, options.verify ? "Frames" : "",
                                                    std::make_shared<Sim::UnitSnapshotFormat>(loader->SharedData));
  } catch (const Sim::ReplayFileError& error) {
    std::fprintf(stderr, "vorn replay: %s: %s\n", options.file.c_str(), error.what());
    return 1;
  }

  const DeterministicLogSwitch checkpointSwitch(options.verify);
  // The replay's own inputs drive the game: the headless game gives none of its own.
  Sim::HeadlessGame game(loader->SharedData, mapData.random_seed(), 1.0f, proxy.get(), false);
  // The level's scripts run as they ran in the recording.
  Engine::Scripting::LevelScriptHost scripts(game);
  auto& input = game.Input();
  auto& endGame = game.EndGame();
  try {
    // Each fixed step is a rendered frame and the frames are all there, so each step admits a
    // tick unless the level is paused; the bound stops a level that stays paused.
    const std::int64_t maxSteps = 4LL * proxy->FrameCount() + 16;
    for (std::int64_t step = 0; proxy->CurrentFrame() < proxy->FrameCount() && !endGame.GameEnded() && step < maxSteps; ++step) {
      if (game.Step()) scripts.AfterTick();
    }
  } catch (const std::exception& error) {
    PrintLog(log);
    std::fprintf(stderr, "vorn replay: the replay stopped at tick %d: %s\n", input.FrameCount(), error.what());
    return 1;
  }
  PrintLog(log);

  std::printf("Replay %s\n", options.file.c_str());
  std::printf("frames: %d\n", proxy->FrameCount());
  std::printf("ticks run: %d\n", input.FrameCount());
  int exitCode = 0;
  if (options.verify) {
    if (const auto& mismatch = proxy->FirstMismatch()) {
      std::printf("checkpoint mismatch: %s at tick %d (frame %d): hash %s, recorded %s\n", mismatch->Name.c_str(),
                  mismatch->Frame + 1, mismatch->Frame, Hex8(mismatch->Actual).c_str(), Hex8(mismatch->Expected).c_str());
      exitCode = 1;
    } else if (proxy->ComparedCheckPoints() < storedCheckPoints) {
      std::printf("checkpoints compared: %lld of %lld stored; the replay ended before the others\n",
                  static_cast<long long>(proxy->ComparedCheckPoints()), static_cast<long long>(storedCheckPoints));
      exitCode = 1;
    } else {
      std::printf("checkpoints compared: %lld, no mismatch\n", static_cast<long long>(proxy->ComparedCheckPoints()));
    }
  }
  return exitCode;
}

}  // namespace

DeterministicLogSwitch::DeterministicLogSwitch(bool on) : m_previous(Platform::Build::EnableDebugDeterministicLog) {
  if (on) Platform::Build::EnableDebugDeterministicLog = true;
}
DeterministicLogSwitch::~DeterministicLogSwitch() { Platform::Build::EnableDebugDeterministicLog = m_previous; }

bool WriteReplayFile(const std::string& command, const std::string& path, const Sim::ReplayRecord& record) {
  try {
    Sim::ReplayFile(record).Save(path);
    return true;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn %s: %s\n", command.c_str(), error.what());
    return false;
  }
}

Command AddReplayCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("replay", "Play a replay file back without a window");
  auto options = std::make_shared<ReplayOptions>();
  parser->add_option("file", options->file, "The replay file")->required();
  parser->add_flag("--verify", options->verify,
                   "Compare every recorded checkpoint and fail at the first mismatch (dumps go to Frames/)");
  return {parser, [options] { return Replay(*options); }};
}

}  // namespace VORN::App
