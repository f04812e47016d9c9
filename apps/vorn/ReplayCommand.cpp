// `vorn replay <file> [--verify] [--assets DIR] [--ticks N] [--max-... N]`: plays a replay file
// back without a window. The record is read field by field from the archive, never whole, so a replay of any
// size plays in the memory of what it holds (its level, its commands, its logs and its
// checkpoint hashes). The level comes from the record's map data, the seed from the record and
// the player count from its player entries; every recorded frame is handed to the simulation
// in order until the frames or the game end (or N ticks have run). It prints what
// `vorn simulate` prints of the same game, so that the two can be compared, and a progress
// line on standard error.
//
// With --verify the determinism checkpoints run and every one is compared with the recorded
// one (dumps under "Frames" in the working directory); the first mismatch is printed with its
// tick and hashes and the command exits non-zero, as it does for a file that is not a replay
// and for a normal replay, which holds no checkpoints.
//
// With --inputs nothing is played: standard output gets one line per recorded player command,
// "frame F player P: <command>" (P the record's player entry, from 0), in frame and player
// order, the command in the record's own
// field names (e.g. "frame 310 player 1: start_ability_cmd_with_entity { ability_id: 3 source: 41 target: -1 }").
#include "apps/vorn/ReplayCommand.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <google/protobuf/text_format.h>

#include "Engine/Host/VORNPlayer.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Engine/Simulation/Replay/ReplayReader.h"
#include "Engine/Simulation/Replay/ReplayRecorder.h"
#include "Engine/Simulation/Replay/ReplayWorkers.h"
#include "Engine/Simulation/Replay/UnitSnapshotFormat.h"
#include "apps/vorn/BundledFolder.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/GameSummary.h"
#include "apps/vorn/LevelPaths.h"
#include "apps/vorn/LoadLog.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/build/Build.h"
#include "platform/routines/Routine.h"

namespace VORN::App {

namespace fs = std::filesystem;
namespace Sim = Engine::Simulation;
using Engine::QVBridge::VORNPlayer;

namespace {

std::string Hex8(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

struct ReplayOptions {
  std::string file;
  std::string assets;  // the asset catalogue's folder; empty: the install's "assets" folder
  bool verify = false;
  bool inputs = false;
  std::int32_t ticks = 0;  // 0: every recorded frame
  Sim::ReplayFileLimits limits;
};

// The recorded commands, one line each; 1 when the file is not a replay.
int ListInputs(const ReplayOptions& options) {
  std::optional<Sim::ReplayData> replay = Sim::ReplayReader::ReadFile(options.file, options.limits);
  if (!replay) {
    std::fprintf(stderr, "vorn replay: %s is not a replay that can be read\n", options.file.c_str());
    return 1;
  }
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  ::vorn::engine::proto::InputDataEvent parsed;
  std::string text;
  for (const Sim::ReplayData::Event& event : replay->Events) {
    parsed.Clear();
    if (!parsed.ParseFromArray(replay->Commands.data() + event.Offset, static_cast<int>(event.Size))) {
      std::fprintf(stderr, "vorn replay: the commands of frame %d, player %d cannot be read\n", event.Frame, event.Player);
      return 1;
    }
    for (const auto& input : parsed.inputs()) {
      text.clear();
      printer.PrintToString(input, &text);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      std::printf("frame %d player %d: %s\n", event.Frame, event.Player, text.c_str());
    }
  }
  return 0;
}

int Replay(const ReplayOptions& options) {
  QuietLog quiet;
  if (options.inputs) return ListInputs(options);
  // A replay is played without an overriding source: the record brings the level.
  VORNPlayer::OverridingLevelSource.reset();
  // The record holds no art: the props' shapes, which a navmesh cut is made of, come from the
  // catalogue the game was played with, the install's unless --assets names another.
  const std::optional<fs::path> installed = FindBundledFolder("assets");
  const std::unique_ptr<Platform::AssetCatalog> catalog =
      OpenAssetCatalog("replay", options.assets, installed.value_or(fs::path()),
                       "no asset catalogue in the install (an \"assets\" folder): the props have no shapes to cut paths with");
  if (!catalog) return 1;
  const Platform::ScopedAssetCatalog useCatalog(*catalog);
  const DeterministicLogSwitch checkpointSwitch(options.verify);
  VORNPlayer host;
  host.WriteLoadingTimeFile = false;
  host.ReplayFilePath = options.file;
  host.ReplayLimits = options.limits;
  host.ReplayDumpFolder = options.verify ? "Frames" : "";
  host.ReplaySnapshotFormat = [](std::shared_ptr<Sim::SharedData> level) { return std::make_shared<Sim::UnitSnapshotFormat>(level); };
  // The replay's own inputs drive the game: the host gives none of its own.
  host.CallWaves = false;
  std::optional<GameSummary> summaryHolder;
  host.OnWorldCreated = [&summaryHolder](Sim::HeadlessGame& game, Engine::Scripting::LevelScriptHost&) { summaryHolder.emplace(game); };
  if (!LoadHeadless(host)) {
    std::fprintf(stderr, "vorn replay: %s\n", host.LoadError.c_str());
    return 1;
  }
  const std::int64_t storedCheckPoints = host.ReplayCheckPoints();
  if (options.verify && storedCheckPoints == 0) {
    std::fprintf(stderr,
                 "vorn replay: %s holds no checkpoints to verify: it is a normal replay (vorn simulate --record FILE "
                 "--record-checkpoints records them)\n",
                 options.file.c_str());
    return 1;
  }
  auto* proxy = static_cast<Sim::ReplayInputProxy*>(host.Proxy());
  // The dumps of the compared frames are written on worker threads while the game plays on.
  if (options.verify) proxy->SetDumpWorkers(Sim::MachineReplayWorkers());
  Sim::HeadlessGame& game = *host.Game();
  GameSummary& summary = *summaryHolder;
  auto& input = game.Input();
  auto& endGame = game.EndGame();
  const std::int32_t frames = proxy->FrameCount();
  const std::int32_t lastTick = options.ticks > 0 && options.ticks < frames ? options.ticks : frames;
  int shownPercent = -1;
  try {
    // Each fixed step is a rendered frame and the frames are all there, so each step admits a
    // tick unless the level is paused; the bound stops a level that stays paused.
    const std::int64_t maxSteps = 4LL * lastTick + 16;
    // A game that ran on behind its end screen was recorded on: its frames after the end play too.
    for (std::int64_t step = 0; input.FrameCount() < lastTick && endGame.AdmitsTicks() && step < maxSteps; ++step) {
      if (!host.StepHeadless()) continue;
      summary.AfterTick();
      const int percent = static_cast<int>(100LL * input.FrameCount() / lastTick);
      if (percent != shownPercent) {
        shownPercent = percent;
        std::fprintf(stderr, "\rreplaying %s: tick %d of %d (%3d%%)", options.file.c_str(), input.FrameCount(), lastTick, percent);
        std::fflush(stderr);
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "\nvorn replay: the replay stopped at tick %d: %s\n", input.FrameCount(), error.what());
    return 1;
  }
  if (shownPercent >= 0) std::fprintf(stderr, "\n");
  proxy->WaitForDumps();

  const char* notEnded = input.FrameCount() < frames && options.ticks > 0 ? "tick limit"
                         : input.FrameCount() >= frames                    ? "the recorded frames ended"
                                                                           : "the game did not end within the tick bound";
  summary.Print("Replay " + options.file, notEnded, *host.Scripts());
  std::printf("recorded frames: %d\n", frames);
  // Cheats changed the recorded game outside its input, so the replay need not follow it.
  if (proxy->RecordedWithCheats()) std::printf("recorded with cheats: the replay may differ from the game\n");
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

bool LoadHeadless(VORNPlayer& host) {
  try {
    host.Start();
  } catch (const std::exception& error) {
    host.LoadError = error.what();
    return false;
  }
  while (!host.IsRunning() && !host.LoadFailed() && host.IsLoading()) {
    Platform::AssetCatalog::Current().Pump();
    host.PumpRoutines();
  }
  if (!host.IsRunning() && !host.LoadFailed()) host.LoadError = "the load ended without a game";
  return host.IsRunning();
}

DeterministicLogSwitch::DeterministicLogSwitch(bool on) : m_previous(Platform::Build::EnableDebugDeterministicLog) {
  if (on) Platform::Build::EnableDebugDeterministicLog = true;
}
DeterministicLogSwitch::~DeterministicLogSwitch() { Platform::Build::EnableDebugDeterministicLog = m_previous; }

std::unique_ptr<Sim::ReplayRecorder> StartRecording(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  return std::make_unique<Sim::ReplayRecorder>(folder.empty() ? std::filesystem::path(".") : folder);
}

bool SaveRecording(const std::string& command, const std::string& path, Sim::LocalInputProxy& proxy) {
  try {
    proxy.SaveRecording(path);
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
  parser->add_option("--assets", options->assets, "The asset catalogue's folder (default: the install's assets folder)");
  parser->add_flag("--verify", options->verify,
                   "Compare every recorded checkpoint and fail at the first mismatch (dumps go to Frames/); needs a "
                   "recording made with --record-checkpoints");
  parser->add_flag("--inputs", options->inputs, "List the recorded player commands, one per line, and play nothing")
      ->excludes(parser->get_option("--verify"));
  parser->add_option("--ticks", options->ticks, "Simulation ticks to run at most (default: every recorded frame)")
      ->check(CLI::Range(0, 100'000'000));
  Sim::ReplayFileLimits& limits = options->limits;
  parser->add_option("--max-file-bytes", limits.MaxFileBytes, "The largest replay file read")->capture_default_str();
  parser->add_option("--max-record-bytes", limits.MaxRecordBytes, "The largest record read, uncompressed")->capture_default_str();
  parser->add_option("--max-entries", limits.MaxEntries, "The most entries of the archive")->capture_default_str()->check(CLI::NonNegativeNumber);
  parser->add_option("--max-input-events", limits.MaxInputEvents, "The most input events of all players")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  return {parser, [options] { return Replay(*options); }};
}

}  // namespace VORN::App
