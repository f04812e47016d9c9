// `vorn simulate <level-folder> [--ticks N] [--checkpoints N] [--seed S] [--speed X]
// [--record FILE]`: loads a
// level through the whole load pipeline, builds its two worlds without a window and runs the
// fixed step with the local input proxy until the game ends, or for N admitted ticks. The only
// player input is the call-wave command, given as soon as a wave waits to be called (as a
// player who calls every wave at once), so a level plays through without a player.
//
// Standard output: each wave as it starts, the checkpoint hash every N ticks with
// --checkpoints, then the summary: ticks run, the result per player and why, kills, leaks,
// gold, live units per player, actions drained, the final checkpoint hash and a hash of the
// deterministic state. A progress line goes to standard error. A level that fails to load exits
// non-zero with the reason. With --record the game is written as a replay file, with both
// determinism checkpoints of every tick, for `vorn replay`.
#include <algorithm>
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

#include "Engine/Data/Loading/ModuleLocation.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/ReplayCommand.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/ecs/Entity.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;
namespace Sim = Engine::Simulation;
using Engine::QVBridge::SharedDataLoader;

// Without --ticks: one hour of game time at 16 ticks per second.
constexpr std::int32_t MaxTicks = 16 * 3600;

struct SimulateOptions {
  std::string folder;
  std::int32_t ticks = 0;  // 0: until the game ends, at most MaxTicks
  std::int32_t checkpoints = 0;
  std::optional<std::int32_t> seed;
  float speed = 1.0f;
  std::string record;  // replay file to write; empty for none
};

// Passes the engine's warnings and errors to standard error and drops its info lines (the
// loader's timing trace), so that the progress line stays readable.
class QuietLog final : public Platform::LogSink {
 public:
  QuietLog() : m_previous(Platform::Log::SetSink(this)) {}
  ~QuietLog() override { Platform::Log::SetSink(m_previous); }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
  void Write(Platform::LogLevel level, std::string_view message) override {
    if (level == Platform::LogLevel::Info) return;
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(Platform::ToString(level).size()), Platform::ToString(level).data(),
                 static_cast<int>(message.size()), message.data());
  }

 private:
  Platform::LogSink* m_previous;
};

// FNV-1a over 64-bit words.
class StateHash {
 public:
  void Add(std::int64_t value) noexcept {
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
      m_hash ^= bits & 0xffu;
      m_hash *= 1099511628211ull;
      bits >>= 8;
    }
  }
  std::uint64_t Value() const noexcept { return m_hash; }

 private:
  std::uint64_t m_hash = 14695981039346656037ull;
};

int Simulate(const SimulateOptions& options) {
  QuietLog quiet;
  const fs::path folder(options.folder);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "vorn simulate: %s is not a folder\n", options.folder.c_str());
    return 1;
  }
  const fs::path absolute = fs::absolute(folder).lexically_normal();
  std::string name = (absolute.has_filename() ? absolute : absolute.parent_path()).filename().string();
  if (!Engine::QVBridge::SharedDataExtensions::IsSafeName(name)) name = "level";
  SharedDataLoader::Builder builder(name);
  builder.LoadFromDisk(absolute.parent_path().generic_string(),
                       std::map<std::string, std::string>{{name, absolute.generic_string()}});
  if (const fs::path levels = absolute.parent_path(); !fs::is_directory(levels / "Packages", ec)) {
    const fs::path beside = (levels.parent_path() / "packages").lexically_normal();
    if (fs::is_directory(beside, ec)) builder.PackagesDiskPath = beside.generic_string();
  }
  const std::unique_ptr<SharedDataLoader> loader = builder.Build();

  std::exception_ptr failure;
  SharedDataLoader::MapData replay;
  {
    Platform::RoutineRunner runner;
    runner.Start(Catching(loader->Load([](float) {}, &replay), &failure));
    while (runner.RunningCount() > 0) {
      Platform::AssetCatalog::Current().Pump();
      runner.Pump();
    }
  }
  if (failure) {
    std::fprintf(stderr, "vorn simulate: loading %s failed: %s\n", name.c_str(), Platform::Log::Describe(failure).c_str());
    return 1;
  }

  const std::shared_ptr<Sim::SharedData> level = loader->SharedData;
  const std::int32_t seed = options.seed.value_or(level->RandomSeed);
  // A recorded game carries the determinism checkpoints of every tick.
  const bool recording = !options.record.empty();
  const DeterministicLogSwitch checkpointSwitch(recording);
  replay.set_random_seed(seed);
  std::optional<Sim::LocalInputProxy> recorder;
  if (recording) recorder.emplace(replay, true);
  Sim::HeadlessGame game(level, seed, options.speed, recording ? &*recorder : nullptr);
  // The level's scripts run inside the game from its first tick; destroyed before the game.
  Engine::Scripting::LevelScriptHost scripts(game);
  auto& input = game.Input();
  auto& actions = game.Actions();
  auto& spawn = game.Spawn();
  auto& endGame = game.EndGame();
  auto& manager = game.World().SimulationWorld().EntityManager();
  spawn.SetWaveStartListener([&](const Sim::SpawnSystem::WaveStartMessage& message) {
    std::printf("wave %d starts at tick %d%s\n", message.WaveId, input.FrameCount(), message.StartByCallWave ? " (called)" : "");
  });

  // Kills: enemy units seen dead. Leaks: enemy units that vanished alive (they reached the end
  // of their lane). Sorted id lists that keep their storage from tick to tick: the tally costs a
  // pass over the units and no allocation once they have grown.
  std::vector<std::int32_t> enemiesAlive, alive, enemiesDead;
  // Enemy units seen at the end of their lane.
  std::vector<std::int32_t> laneEnds;
  std::vector<Platform::Ecs::Entity> units;
  std::int64_t kills = 0, leaks = 0;
  // Adds `id` to the sorted list; false when it was there.
  const auto insertSorted = [](std::vector<std::int32_t>& list, std::int32_t id) {
    const auto at = std::lower_bound(list.begin(), list.end(), id);
    if (at != list.end() && *at == id) return false;
    list.insert(at, id);
    return true;
  };
  auto countEnemies = [&] {
    alive.clear();
    actions.GetUnitComponentGroup().ToEntityArray(units);
    for (const auto e : units) {
      if (manager.GetComponentData<Sim::Components::UnitComponent>(e).TeamId != -1) continue;
      const std::int32_t id = manager.GetComponentData<Sim::Components::IdComponent>(e).Id;
      if (manager.GetComponentData<Sim::Components::UnitStatsComponent>(e).EntityState == Sim::Components::EntityState::Uninitialized) continue;
      if (manager.HasComponent<Sim::Movement::WaypointsMoveComponent>(e)) {
        const auto lane = manager.GetComponentData<Sim::Movement::WaypointsMoveComponent>(e);
        if (lane.WaypointsId != 0 && lane.WaypointsMoveState == Sim::Movement::WaypointsMoveState::Finished) insertSorted(laneEnds, id);
      }
      if (manager.GetComponentData<Sim::Components::UnitStatsComponent>(e).Alive()) {
        alive.push_back(id);
      } else if (insertSorted(enemiesDead, id)) {
        ++kills;
      }
    }
    std::sort(alive.begin(), alive.end());
    alive.erase(std::unique(alive.begin(), alive.end()), alive.end());
    for (const std::int32_t id : enemiesAlive) {
      if (!std::binary_search(alive.begin(), alive.end(), id) && !std::binary_search(enemiesDead.begin(), enemiesDead.end(), id)) ++leaks;
    }
    enemiesAlive.swap(alive);
  };

  const std::int32_t maxTicks = options.ticks > 0 ? options.ticks : MaxTicks;
  int shownPercent = -1;
  try {
    // Every fixed step is a rendered frame of its own and the local proxy never waits, so each
    // step admits one tick unless the game is paused; the bound stops a paused level.
    const std::int64_t maxSteps = 4LL * maxTicks + 16;
    for (std::int64_t step = 0; input.FrameCount() < maxTicks && !endGame.GameEnded() && step < maxSteps; ++step) {
      if (!game.Step()) continue;
      scripts.AfterTick();
      countEnemies();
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

  // Live units per player, in player order, and the hash over the clock, the random stream and
  // every unit in query order (which depends only on the history of creations).
  std::map<std::int32_t, int> liveByPlayer;
  StateHash hash;
  hash.Add(input.FrameCount());
  hash.Add(input.GameTime().RawValue());
  hash.Add(input.ScaledGameTime().RawValue());
  hash.Add(actions.TotalExecuted());
  hash.Add(actions.NextEntityId());
  for (const auto e : actions.GetUnitComponentGroup().ToEntityArray()) {
    const auto unit = manager.GetComponentData<Sim::Components::UnitComponent>(e);
    const auto stats = manager.GetComponentData<Sim::Components::UnitStatsComponent>(e);
    const auto position = manager.GetComponentData<Sim::Components::PositionComponent>(e).Value;
    const auto health = manager.GetComponentData<Sim::Components::UnitHealthComponent>(e);
    if (stats.Alive()) ++liveByPlayer[unit.PlayerId];
    hash.Add(manager.GetComponentData<Sim::Components::IdComponent>(e).Id);
    hash.Add(unit.PlayerId);
    hash.Add(position.x.RawValue());
    hash.Add(position.y.RawValue());
    hash.Add(position.z.RawValue());
    hash.Add(health.CurHealth().RawValue());
  }
  auto& sharedData = *game.World().GetExistingSimulationSystem<Sim::SharedDataSystem>();
  hash.Add(sharedData.Random().Next());

  std::printf("Level %s\n", name.c_str());
  std::printf("ticks run: %d\n", input.FrameCount());
  std::printf("game time: %s s\n", input.GameTime().ToString().c_str());
  if (endGame.GameEnded()) {
    std::printf("game ended: %s\n", endGame.EndReason().c_str());
    for (const auto& [player, result] : endGame.PlayerEndResults()) {
      const char* status = result.Status == Sim::EndGameSystem::EndStatus::Victory  ? "victory"
                           : result.Status == Sim::EndGameSystem::EndStatus::Defeat ? "defeat"
                                                                                    : "playing";
      std::printf("  player %d: %s%s%s\n", player, status, result.Data ? ", " : "", result.Data ? result.Data->c_str() : "");
    }
  } else {
    std::printf("game ended: no (%s)\n", options.ticks > 0 ? "tick limit" : "the game did not end within the tick bound");
  }
  static constexpr const char* statusNames[] = {"none", "waiting to be called", "start delay", "countdown", "spawning", "finished"};
  const auto status = static_cast<std::size_t>(spawn.Status);
  std::printf("waves: %d of %d, %s\n", spawn.Status == Sim::SpawnStatus::Finished ? spawn.StaticWaveCount : spawn.CurrentWaveId(),
              spawn.StaticWaveCount, status < std::size(statusNames) ? statusNames[status] : "?");
  std::printf("kills: %lld\n", static_cast<long long>(kills));
  std::printf("leaks: %lld\n", static_cast<long long>(leaks));
  std::printf("units at the end of their lane: %zu\n", laneEnds.size());
  if (level->PlayerData) {
    try {
      std::printf("gold: %s\n", level->PlayerData->DefaultPlayerInfo().Gold().ToString().c_str());
    } catch (const std::exception&) {
      std::printf("gold: none\n");
    }
  }
  std::printf("live units per player:%s\n", liveByPlayer.empty() ? " none" : "");
  for (const auto& [player, count] : liveByPlayer) std::printf("  player %d: %d\n", player, count);
  std::printf("script timers: %d made, %lld elapsed\n", scripts.TimersCreated(), static_cast<long long>(scripts.TimerFirings()));
  // The values the level's scripts recorded for the end of game, by name.
  for (const auto& [statName, value] : endGame.EndGameStats) {
    if (const auto* number = std::get_if<double>(&value)) std::printf("script stat %s: %g\n", statName.c_str(), *number);
    else if (const auto* text = std::get_if<std::string>(&value)) std::printf("script stat %s: %s\n", statName.c_str(), text->c_str());
    else if (const auto* flag = std::get_if<bool>(&value)) std::printf("script stat %s: %s\n", statName.c_str(), *flag ? "true" : "false");
  }
  std::printf("actions drained: %lld\n", static_cast<long long>(actions.TotalExecuted()));
  std::printf("checkpoint hash: %08X\n", static_cast<unsigned>(Sim::CheckPointSystem::ComputeHash(actions.GetUnitComponentGroup())));
  std::printf("state hash: %016llx\n", static_cast<unsigned long long>(hash.Value()));
  if (recording) {
    if (!WriteReplayFile("simulate", options.record, recorder->CreateReplayRecord())) return 1;
    std::printf("replay saved to %s\n", options.record.c_str());
  }
  return 0;
}

}  // namespace

Command AddSimulateCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("simulate", "Load a level and run its simulation without a window");
  auto options = std::make_shared<SimulateOptions>();
  parser->add_option("level-folder", options->folder, "The level's folder")->required();
  parser->add_option("--ticks", options->ticks,
                     "Simulation ticks to run at most (default: until the game ends, at most one hour of game time)")
      ->check(CLI::Range(0, 10'000'000));
  parser->add_option("--checkpoints", options->checkpoints, "Print the checkpoint hash every N ticks")->check(CLI::Range(0, 10'000'000));
  parser->add_option("--seed", options->seed, "The random seed, in place of the level's own");
  parser->add_option("--speed", options->speed, "The speed factor of the simulated step (default 1)")
      ->check(CLI::Range(0.0f, 1000.0f));
  parser->add_option("--record", options->record, "Write the game as a replay file, with the checkpoints of every tick");
  return {parser, [options] { return Simulate(*options); }};
}

}  // namespace VORN::App
