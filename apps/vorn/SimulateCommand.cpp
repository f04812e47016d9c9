// `vorn simulate <level-folder> [--ticks N] [--seed S] [--speed X] [--record FILE]`: loads a
// level through the whole load pipeline, builds its two worlds without a window and runs the fixed step for N
// admitted ticks with the local input proxy and no player input. A progress line goes to
// standard error; the summary (ticks run, live units per player, actions drained and a hash of
// the deterministic state) to standard output. A level that fails to load exits non-zero with
// the reason. With --record the game is written as a replay file, with the state checkpoint of
// every tick, for `vorn replay`.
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

#include <CLI/CLI.hpp>

#include "Engine/Data/Loading/ModuleLocation.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Replay/StateCheckPoint.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/ReplayCommand.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;
namespace Sim = Engine::Simulation;
using Engine::QVBridge::SharedDataLoader;

struct SimulateOptions {
  std::string folder;
  std::int32_t ticks = 160;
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
  Sim::HostServices services;
  services.SharedData = level;
  services.RandomSeed = options.seed.value_or(level->RandomSeed);
  std::unique_ptr<Sim::Bootstrap::GameWorld> world = Sim::Bootstrap::CreateAndInitializeWorld("VORN Player", services);
  Sim::HeadlessFixedStepPlatform host;
  const bool recording = !options.record.empty();
  replay.set_random_seed(services.RandomSeed);
  Sim::LocalInputProxy proxy(recording ? replay : Sim::ReplayRecord::MapData{}, recording);
  auto& input = *world->GetExistingSimulationSystem<Sim::InputSystem>();
  auto& actions = *world->GetExistingSimulationSystem<Sim::ActionSystem>();
  input.SetPlatform(&host);
  input.SetInputProxy(&proxy);
  input.SetSpeedFactor(options.speed);
  auto& group = world->GetSimulationSystemGroup();

  int shownPercent = -1;
  try {
    // Every fixed step is a rendered frame of its own and the local proxy never waits, so each
    // step admits one tick unless the game is paused; the bound stops a paused level.
    const std::int64_t maxSteps = 4LL * options.ticks + 16;
    for (std::int64_t step = 0; input.FrameCount() < options.ticks && step < maxSteps; ++step) {
      const std::int32_t before = input.FrameCount();
      host.Advance();
      group.Update();
      if (recording && input.FrameCount() != before) Sim::RecordStateCheckPoint(*world);
      const int percent = options.ticks > 0 ? static_cast<int>(100LL * input.FrameCount() / options.ticks) : 100;
      if (percent != shownPercent) {
        shownPercent = percent;
        std::fprintf(stderr, "\rsimulating %s: tick %d of %d (%3d%%)", name.c_str(), input.FrameCount(), options.ticks, percent);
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
  auto& manager = world->SimulationWorld().EntityManager();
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
  auto& sharedData = *world->GetExistingSimulationSystem<Sim::SharedDataSystem>();
  hash.Add(sharedData.Random().Next());

  std::printf("Level %s\n", name.c_str());
  std::printf("ticks run: %d\n", input.FrameCount());
  std::printf("game time: %s s\n", input.GameTime().ToString().c_str());
  std::printf("live units per player:%s\n", liveByPlayer.empty() ? " none" : "");
  for (const auto& [player, count] : liveByPlayer) std::printf("  player %d: %d\n", player, count);
  std::printf("actions drained: %lld\n", static_cast<long long>(actions.TotalExecuted()));
  std::printf("state hash: %016llx\n", static_cast<unsigned long long>(hash.Value()));
  if (recording) {
    if (!WriteReplayFile("simulate", options.record, proxy.CreateReplayRecord())) return 1;
    std::printf("replay saved to %s\n", options.record.c_str());
  }
  world->Dispose();
  return 0;
}

}  // namespace

Command AddSimulateCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("simulate", "Load a level and run its simulation without a window");
  auto options = std::make_shared<SimulateOptions>();
  parser->add_option("level-folder", options->folder, "The level's folder")->required();
  parser->add_option("--ticks", options->ticks, "Simulation ticks to run (default 160, 10 s at 16 ticks per second)")
      ->check(CLI::Range(0, 10'000'000));
  parser->add_option("--seed", options->seed, "The random seed, in place of the level's own");
  parser->add_option("--speed", options->speed, "The speed factor of the simulated step (default 1)")
      ->check(CLI::Range(0.0f, 1000.0f));
  parser->add_option("--record", options->record, "Write the game as a replay file, with a checkpoint of every tick");
  return {parser, [options] { return Simulate(*options); }};
}

}  // namespace VORN::App
