#include "Engine/Simulation/Flow/HeadlessGame.h"

#include <stdexcept>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"

namespace VORN::Engine::Simulation {

HeadlessGame::HeadlessGame(std::shared_ptr<SharedData> level, std::int32_t randomSeed, Setup setup)
    : m_level(std::move(level)), m_randomSeed(randomSeed), m_ownPlatform(setup.Platform == nullptr),
      m_proxy(std::make_unique<LocalInputProxy>(false)),
      m_callWaves(setup.CallWaves) {
  // A level that no host has given a local player is played as a single-player game: player 1
  // of one, as the simple world of a single-player level is set up.
  if (m_level->PlayerCount == 0) {
    m_level->CurrentPlayerId = 1;
    m_level->PlayerCount = 1;
  }
  HostServices services = std::move(setup.Services);
  services.SharedData = m_level;
  services.RandomSeed = randomSeed;
  m_world = setup.Simple ? Bootstrap::CreateAndInitializeSimpleWorld(setup.WorldName, services)
                         : Bootstrap::CreateAndInitializeWorld(setup.WorldName, services);
  m_input = m_world->GetExistingSimulationSystem<InputSystem>();
  m_actions = m_world->GetExistingSimulationSystem<ActionSystem>();
  m_spawn = m_world->GetExistingSimulationSystem<SpawnSystem>();
  m_endGame = m_world->GetExistingSimulationSystem<EndGameSystem>();
  m_actors = m_world->GetExistingPresentationSystem<ActorSystem>();
  m_input->SetPlatform(m_ownPlatform ? &m_host : setup.Platform);
  m_activeProxy = setup.Proxy != nullptr ? setup.Proxy : m_proxy.get();
  m_input->SetInputProxy(m_activeProxy);
  m_input->SetSpeedFactor(setup.SpeedFactor);
}

HeadlessGame::HeadlessGame(std::shared_ptr<SharedData> level, std::int32_t randomSeed, float speedFactor, InputProxy* proxy,
                           bool callWaves)
    : HeadlessGame(std::move(level), randomSeed, Setup{{}, nullptr, proxy, callWaves, speedFactor}) {}

HeadlessGame::~HeadlessGame() { m_world->Dispose(); }

EffectWorldServices* HeadlessGame::Services() noexcept { return m_world->Services(); }

SpawnSystem& HeadlessGame::Spawn() {
  if (m_spawn == nullptr) throw std::logic_error("A simple world has no spawn system.");
  return *m_spawn;
}

EndGameSystem& HeadlessGame::EndGame() {
  if (m_endGame == nullptr) throw std::logic_error("A simple world has no end of game.");
  return *m_endGame;
}

bool HeadlessGame::Step() {
  if (!m_ownPlatform) throw std::logic_error("HeadlessGame::Step runs a headless game only; a host calls FixedStep.");
  // No presentation runs here: every step first takes the actor events queued since the last
  // one (its tick and what came after it), as a rendered frame would, so that they never pile
  // up over a long game.
  if (m_actors != nullptr) m_actors->ProcessActorEvents();
  m_host.Advance();
  return FixedStep();
}

bool HeadlessGame::FixedStep() {
  // The clock records the call once per tick, however many fixed steps see the wave waiting.
  if (m_callWaves && m_spawn != nullptr && m_spawn->CurrentWave() && m_spawn->Status == SpawnStatus::NotStarted) m_input->EnqueueStartWaves();
  const std::int32_t before = m_input->FrameCount();
  m_world->GetSimulationSystemGroup().Update();
  return m_input->FrameCount() != before;
}

void HeadlessGame::UpdatePresentation() { m_world->GetPresentationSystemGroup().Update(); }

}  // namespace VORN::Engine::Simulation
