// Digest sections of whole simulated levels, each loaded through the load pipeline and played
// headless (HeadlessGame) with its scripts: the bundled sample level for 2,000 ticks (LevelSimulation), and the
// crowd level, a maze of narrow doors and corners that crowds cross again and again, played to
// its end on the navmesh (LevelSimulationCrowd) and on its grid graph (LevelSimulationCrowdGrid).
// Each tick adds its checkpoint hash, the wave phase, the countdown and the action count; the
// crowd levels also add every avoidance agent's raw float results, which enter the simulation
// in the move step, so a difference shows in the tick where it arises. The end adds the default
// player's gold and the random stream.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/EntityQuery.h"
#include "platform/ecs/World.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "tools/digest/Digest.h"
#include "tools/digest/level/SampleLevel.h"

namespace {

namespace Sim = VORN::Engine::Simulation;
namespace Ecs = VORN::Platform::Ecs;
using VORN::Tools::Digest::Hasher;

// Every avoidance record's proposal of this tick, bit for bit, in the query's order.
void HashAvoidance(Hasher& hasher, Ecs::EntityManager& manager, const Ecs::EntityQuery& agents) {
  for (const Ecs::Entity unit : agents.ToEntityArray()) {
    const auto rvo = manager.GetComponentData<Sim::Movement::RvoComponent>(unit);
    hasher.Float(rvo.CalculatedTargetPoint.x);
    hasher.Float(rvo.CalculatedTargetPoint.y);
    hasher.Float(rvo.CalculatedSpeed);
    hasher.Float(rvo.Priority);
    hasher.Float(rvo.FlowFollowingStrength);
    hasher.Bool(rvo.Locked);
  }
}

enum class Graph { LevelDefault, Grid };

// Plays the level to its end or to `ticks` ticks.
void Play(Hasher& hasher, const std::string& name, std::int32_t ticks, Graph graph, bool avoidance) {
  VORN::Tools::Digest::SilentLog silent;
  // The level's scripts play their part from the first tick, as in `vorn simulate`.
  const auto host = VORN::Tools::Digest::HostLevel(name, nullptr, [graph](Sim::HeadlessGame& game, VORN::Engine::Scripting::LevelScriptHost&) {
    if (graph == Graph::Grid) game.World().GetExistingSimulationSystem<Sim::PathfindingSystem>()->SetUseGridGraph(true);
  });
  Sim::HeadlessGame& game = *host->Game();
  const std::shared_ptr<Sim::SharedData> level = game.LevelPointer();
  Ecs::EntityManager& manager = game.World().SimulationWorld().EntityManager();
  const Ecs::EntityQuery agents = manager.CreateEntityQuery<Sim::Movement::RvoComponent>();
  auto& spawn = game.Spawn();
  while (game.Input().FrameCount() < ticks && !game.EndGame().GameEnded()) {
    if (!host->StepHeadless()) continue;
    hasher.I32(Sim::CheckPointSystem::ComputeHash(game.Actions().GetUnitComponentGroup()));
    hasher.I32(static_cast<std::int32_t>(spawn.Status));
    hasher.Raw(spawn.CallWaveCountdown);
    hasher.I64(game.Actions().TotalExecuted());
    if (avoidance) HashAvoidance(hasher, manager, agents);
  }
  hasher.I32(game.Input().FrameCount());
  hasher.Bool(game.EndGame().GameEnded());
  hasher.Raw(level->PlayerData->DefaultPlayerInfo().Gold());
  hasher.I32(game.World().GetExistingSimulationSystem<Sim::SharedDataSystem>()->Random().Next());
}

// The crowd level ends after 200 s of game time, 3,201 ticks.
constexpr std::int32_t CrowdTicks = 4000;

}  // namespace

VORN_DIGEST_SECTION(LevelSimulation) { Play(hasher, "sample", 2000, Graph::LevelDefault, false); }

VORN_DIGEST_SECTION(LevelSimulationCrowd) { Play(hasher, "crowd", CrowdTicks, Graph::LevelDefault, true); }

VORN_DIGEST_SECTION(LevelSimulationCrowdGrid) { Play(hasher, "crowd", CrowdTicks, Graph::Grid, true); }
