// Digest section of a whole simulated level: the bundled sample level, loaded through the load
// pipeline and played headless (HeadlessGame) for 2,000 ticks. Each tick adds
// its checkpoint hash, the wave phase, the countdown and the action count; the end adds the
// default player's gold and the random stream. Built only where the simulation library is
// (the full builds), since the level loader needs the schema runtime.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "tools/digest/Digest.h"
#include "tools/digest/level/SampleLevel.h"

namespace {

namespace Sim = VORN::Engine::Simulation;

}  // namespace

VORN_DIGEST_SECTION(LevelSimulation) {
  VORN::Tools::Digest::SilentLog silent;
  const std::shared_ptr<Sim::SharedData> level = VORN::Tools::Digest::LoadSampleLevel();
  // A digest without the level would compare equal everywhere: fail the run instead.
  if (!level) throw std::runtime_error("vorn-digest: the sample level did not load from " VORN_SAMPLE_LEVEL);
  Sim::HeadlessGame game(level, level->RandomSeed);
  auto& spawn = game.Spawn();
  while (game.Input().FrameCount() < 2000 && !game.EndGame().GameEnded()) {
    if (!game.Step()) continue;
    hasher.I32(Sim::CheckPointSystem::ComputeHash(game.Actions().GetUnitComponentGroup()));
    hasher.I32(static_cast<std::int32_t>(spawn.Status));
    hasher.Raw(spawn.CallWaveCountdown);
    hasher.I64(game.Actions().TotalExecuted());
  }
  hasher.I32(game.Input().FrameCount());
  hasher.Bool(game.EndGame().GameEnded());
  hasher.Raw(level->PlayerData->DefaultPlayerInfo().Gold());
  hasher.I32(game.World().GetExistingSimulationSystem<Sim::SharedDataSystem>()->Random().Next());
}
