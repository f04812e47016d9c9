#pragma once
// HeadlessGame: a loaded level played without a window or a player, as the command line and the
// determinism digest run it. It builds both worlds on a headless platform with the local input
// proxy (without history) and calls every wave as soon as it waits to be called: a player who
// presses the call-wave button at once. The simulation's services (unit creation, effects,
// direct state actions, the ship, the evaluators) are the world's own, installed by its creation.

#include <cstdint>
#include <memory>

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/FixedStepPlatform.h"
#include "Engine/Simulation/Input/InputProxy.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/World/Bootstrap.h"

namespace VORN::Engine::Simulation {

class SharedData;
class ActorSystem;

class HeadlessGame {
 public:
  // `proxy` replaces the game's own local proxy (a recording one, or a replay's); with
  // `callWaves` false the game gives no input of its own (a replay brings its inputs).
  HeadlessGame(std::shared_ptr<SharedData> level, std::int32_t randomSeed, float speedFactor = 1.0f,
               InputProxy* proxy = nullptr, bool callWaves = true);
  ~HeadlessGame();
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  // One fixed step of its own rendered frame; true when it admitted a tick. The actor events
  // the previous step left are taken first, so after a step the world's ActorSystem holds
  // those of this step.
  bool Step();

  Bootstrap::GameWorld& World() noexcept { return *m_world; }
  InputSystem& Input() noexcept { return *m_input; }
  ActionSystem& Actions() noexcept { return *m_actions; }
  SpawnSystem& Spawn() noexcept { return *m_spawn; }
  EndGameSystem& EndGame() noexcept { return *m_endGame; }
  const SharedData& Level() const noexcept { return *m_level; }
  SharedData& Level() noexcept { return *m_level; }
  // The world's unit and effect services serving the drain; null for a level without unit data.
  EffectWorldServices* Services() noexcept { return m_world->Services(); }
  // The input proxy the game runs with (its own or the one it was given).
  InputProxy* Proxy() noexcept { return m_activeProxy; }

 private:
  std::shared_ptr<SharedData> m_level;
  std::unique_ptr<Bootstrap::GameWorld> m_world;
  HeadlessFixedStepPlatform m_host;
  LocalInputProxy m_proxy{ReplayRecord::MapData{}, false};
  bool m_callWaves = true;
  InputProxy* m_activeProxy = nullptr;
  InputSystem* m_input;
  ActionSystem* m_actions;
  SpawnSystem* m_spawn;
  EndGameSystem* m_endGame;
  ActorSystem* m_actors = nullptr;  // its events are taken at the start of every step
};

}  // namespace VORN::Engine::Simulation
