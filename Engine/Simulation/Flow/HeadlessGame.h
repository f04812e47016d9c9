#pragma once
// HeadlessGame: the game of a loaded level, the one every command and the level host run. It
// builds both worlds with the host's services (none for a game without a window), drives the
// simulation group on fixed steps and the presentation group on rendered frames, and with
// `CallWaves` calls every wave as soon as it waits to be called: a player who presses the
// call-wave button at once. The simulation's services (unit creation, effects, direct state
// actions, the ship, the evaluators) are the world's own, installed by its creation.
//
// Two ways to run it:
//   * headless (no platform given): Step() is one rendered frame of one fixed step on the
//     game's own HeadlessFixedStepPlatform; no presentation runs, and each step takes the actor
//     events the previous one left so that they never pile up;
//   * under a host (a platform given, the frame loop's clock): the host calls FixedStep() on each
//     of its fixed steps and UpdatePresentation() once per rendered frame.

//
// The systems it hands out are declared only: a file that uses one includes that system's header.

#include <cstdint>
#include <memory>
#include <string>

#include "Engine/Simulation/Input/FixedStepPlatform.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"  // HostServices

namespace VORN::Engine::Simulation {

class SharedData;
class ActorSystem;
class ActionSystem;
class EffectWorldServices;
class EndGameSystem;
class InputProxy;
class InputSystem;
class LocalInputProxy;
class SpawnSystem;

class HeadlessGame {
 public:
  struct Setup {
    // The host's managers and switches; the level data and the seed are the game's own.
    HostServices Services;
    // The frame loop's clock; null: the game's own headless platform (Step()).
    FixedStepPlatform* Platform = nullptr;
    // Replaces the game's own local proxy (a recording one, a replay's, a multiplayer one).
    InputProxy* Proxy = nullptr;
    // False: the game gives no input of its own (a replay brings its inputs).
    bool CallWaves = true;
    float SpeedFactor = 1.0f;
    // The world's name ("VORN Player" for the level host).
    std::string WorldName = "VORN Player";
    // The light world (Bootstrap::CreateAndInitializeSimpleWorld): clock, actions, interpolation
    // and the grid, no waves, combat, movement, tags or end of game.
    bool Simple = false;
  };

  HeadlessGame(std::shared_ptr<SharedData> level, std::int32_t randomSeed, Setup setup);
  // The headless form.
  HeadlessGame(std::shared_ptr<SharedData> level, std::int32_t randomSeed, float speedFactor = 1.0f,
               InputProxy* proxy = nullptr, bool callWaves = true);
  ~HeadlessGame();
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  // Headless only: one fixed step of its own rendered frame; true when it admitted a tick. The
  // actor events the previous step left are taken first, so after a step the world's
  // ActorSystem holds those of this step. Raises std::logic_error on a game given a platform.
  bool Step();
  // One fixed step of the host's frame loop: the simulation group's update (the clock decides
  // whether a tick happens); true when it admitted one.
  bool FixedStep();
  // One rendered frame's presentation: the local-player and presentation groups.
  void UpdatePresentation();

  Bootstrap::GameWorld& World() noexcept { return *m_world; }
  const Bootstrap::GameWorld& World() const noexcept { return *m_world; }
  InputSystem& Input() noexcept { return *m_input; }
  const InputSystem& Input() const noexcept { return *m_input; }
  ActionSystem& Actions() noexcept { return *m_actions; }
  const ActionSystem& Actions() const noexcept { return *m_actions; }
  // A simple world has neither: both raise std::logic_error there.
  SpawnSystem& Spawn();
  EndGameSystem& EndGame();
  bool IsSimple() const noexcept { return m_spawn == nullptr; }
  const SharedData& Level() const noexcept { return *m_level; }
  SharedData& Level() noexcept { return *m_level; }
  const std::shared_ptr<SharedData>& LevelPointer() const noexcept { return m_level; }
  // The world's unit and effect services serving the drain; null for a level without unit data.
  EffectWorldServices* Services() noexcept;
  // The input proxy the game runs with (its own or the one it was given).
  InputProxy* Proxy() noexcept { return m_activeProxy; }
  // The seed the simulation's random stream started from.
  std::int32_t RandomSeed() const noexcept { return m_randomSeed; }
  bool CallsWaves() const noexcept { return m_callWaves; }

 private:
  std::shared_ptr<SharedData> m_level;
  std::int32_t m_randomSeed = 0;
  std::unique_ptr<Bootstrap::GameWorld> m_world;
  HeadlessFixedStepPlatform m_host;
  bool m_ownPlatform = true;
  std::unique_ptr<LocalInputProxy> m_proxy;  // the game's own, made empty and not keeping history
  bool m_callWaves = true;
  InputProxy* m_activeProxy = nullptr;
  InputSystem* m_input;
  ActionSystem* m_actions;
  SpawnSystem* m_spawn;
  EndGameSystem* m_endGame;
  ActorSystem* m_actors = nullptr;  // headless: its events are taken at the start of every step
};

}  // namespace VORN::Engine::Simulation
