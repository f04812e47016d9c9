#include "Engine/Simulation/Flow/HeadlessGame.h"

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"

namespace VORN::Engine::Simulation {

HeadlessGame::HeadlessGame(std::shared_ptr<SharedData> level, std::int32_t randomSeed, float speedFactor, InputProxy* proxy,
                           bool callWaves)
    : m_level(std::move(level)), m_callWaves(callWaves) {
  // A level that no host has given a local player is played as a single-player game: player 1
  // of one, as the simple world of a single-player level is set up.
  if (m_level->PlayerCount == 0) {
    m_level->CurrentPlayerId = 1;
    m_level->PlayerCount = 1;
  }
  HostServices services;
  services.SharedData = m_level;
  services.RandomSeed = randomSeed;
  m_world = Bootstrap::CreateAndInitializeWorld("VORN Player", services);
  m_input = m_world->GetExistingSimulationSystem<InputSystem>();
  m_actions = m_world->GetExistingSimulationSystem<ActionSystem>();
  m_spawn = m_world->GetExistingSimulationSystem<SpawnSystem>();
  m_endGame = m_world->GetExistingSimulationSystem<EndGameSystem>();
  m_actors = m_world->GetExistingPresentationSystem<ActorSystem>();
  m_input->SetPlatform(&m_host);
  m_activeProxy = proxy != nullptr ? proxy : &m_proxy;
  m_input->SetInputProxy(m_activeProxy);
  m_input->SetSpeedFactor(speedFactor);
}

HeadlessGame::~HeadlessGame() { m_world->Dispose(); }

bool HeadlessGame::Step() {
  if (m_callWaves && m_spawn->CurrentWave() && m_spawn->Status == SpawnStatus::NotStarted) m_input->EnqueueStartWaves();
  const std::int32_t before = m_input->FrameCount();
  // No presentation runs here: every step first takes the actor events queued since the last
  // one (its tick and what came after it), as a rendered frame would, so that they never pile
  // up over a long game.
  if (m_actors != nullptr) m_actors->ProcessActorEvents();
  m_host.Advance();
  m_world->GetSimulationSystemGroup().Update();
  return m_input->FrameCount() != before;
}

}  // namespace VORN::Engine::Simulation
