// Digest section of a whole simulated level: the bundled sample level, loaded through the load
// pipeline and played for 2,000 ticks with every waiting wave called at once. Each tick adds
// its checkpoint hash, the wave phase, the countdown and the action count; the end adds the
// default player's gold and the random stream. Built only where the simulation library is
// (the full builds), since the level loader needs the schema runtime.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Units/UnitInitialization.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "tools/digest/Digest.h"

namespace {

namespace Sim = VORN::Engine::Simulation;
using VORN::Engine::QVBridge::SharedDataLoader;

// Drops every log line: the digest prints one hash.
class SilentLog final : public VORN::Platform::LogSink {
 public:
  SilentLog() : m_previous(VORN::Platform::Log::SetSink(this)) {}
  ~SilentLog() override { VORN::Platform::Log::SetSink(m_previous); }
  SilentLog(const SilentLog&) = delete;
  SilentLog& operator=(const SilentLog&) = delete;
  void Write(VORN::Platform::LogLevel, std::string_view) override {}

 private:
  VORN::Platform::LogSink* m_previous;
};

VORN::Platform::Routine Catching(VORN::Platform::Routine inner, std::exception_ptr* failure) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
}

std::shared_ptr<Sim::SharedData> LoadSample() {
  const std::string folder = VORN_SAMPLE_LEVEL;
  const std::string parent = folder.substr(0, folder.find_last_of('/'));
  SharedDataLoader::Builder builder("sample");
  builder.LoadFromDisk(parent, std::map<std::string, std::string>{{"sample", folder}});
  const std::unique_ptr<SharedDataLoader> loader = builder.Build();
  std::exception_ptr failure;
  SharedDataLoader::MapData replay;
  VORN::Platform::RoutineRunner runner;
  runner.Start(Catching(loader->Load([](float) {}, &replay), &failure));
  while (runner.RunningCount() > 0) {
    VORN::Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  if (failure) return nullptr;
  return loader->SharedData;
}

}  // namespace

VORN_DIGEST_SECTION(LevelSimulation) {
  SilentLog silent;
  const std::shared_ptr<Sim::SharedData> level = LoadSample();
  // A digest without the level would compare equal everywhere: fail the run instead.
  if (!level) throw std::runtime_error("vorn-digest: the sample level did not load from " VORN_SAMPLE_LEVEL);
  Sim::HostServices services;
  services.SharedData = level;
  services.RandomSeed = level->RandomSeed;
  auto world = Sim::Bootstrap::CreateAndInitializeWorld("VORN Player", services);
  Sim::HeadlessFixedStepPlatform host;
  Sim::LocalInputProxy proxy(Sim::ReplayRecord::MapData{}, false);
  auto& input = *world->GetExistingSimulationSystem<Sim::InputSystem>();
  auto& actions = *world->GetExistingSimulationSystem<Sim::ActionSystem>();
  auto& spawn = *world->GetExistingSimulationSystem<Sim::SpawnSystem>();
  auto& endGame = *world->GetExistingSimulationSystem<Sim::EndGameSystem>();
  input.SetPlatform(&host);
  input.SetInputProxy(&proxy);
  Sim::UnitInitialization units(actions, *level->UnitTypeData);
  units.InstallHandlers();
  spawn.SetUnitSpawner([&](const Sim::Components::UnitComponent& unit, Sim::FVector position, Sim::FQuaternion rotation) {
    return units.EnqueueSpawnUnitAction(unit, position, rotation);
  });
  auto& group = world->GetSimulationSystemGroup();
  for (int step = 0; step < 8000 && input.FrameCount() < 2000 && !endGame.GameEnded(); ++step) {
    if (spawn.CurrentWave() && spawn.Status == Sim::SpawnStatus::NotStarted) input.EnqueueStartWaves();
    const std::int32_t before = input.FrameCount();
    host.Advance();
    group.Update();
    if (input.FrameCount() == before) continue;
    hasher.I32(Sim::CheckPointSystem::ComputeHash(actions.GetUnitComponentGroup()));
    hasher.I32(static_cast<std::int32_t>(spawn.Status));
    hasher.Raw(spawn.CallWaveCountdown);
    hasher.I64(actions.TotalExecuted());
  }
  hasher.I32(input.FrameCount());
  hasher.Bool(endGame.GameEnded());
  hasher.Raw(level->PlayerData->DefaultPlayerInfo().Gold());
  hasher.I32(world->GetExistingSimulationSystem<Sim::SharedDataSystem>()->Random().Next());
  world->Dispose();
}
