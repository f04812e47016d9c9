#pragma once
// What `vorn simulate --record` and `vorn replay` share: the services a headless run installs on
// the world (so that a replay runs the recorded game), the determinism switch while the world is
// built, and the writing of the replay file.

#include <memory>
#include <optional>
#include <string>

#include "Engine/Simulation/Replay/ReplayFile.h"
#include "Engine/Simulation/Units/UnitInitialization.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {
class SharedData;
}

namespace VORN::App {

// Unit initialisation with its action handlers, the wave spawner and the ship locator: units are
// created by unit initialisation, and the ship is the unit whose behaviour is the ship's. Lives
// as long as the world runs.
class HeadlessLevelServices {
 public:
  HeadlessLevelServices(Engine::Simulation::Bootstrap::GameWorld& world, std::shared_ptr<Engine::Simulation::SharedData> level);
  HeadlessLevelServices(const HeadlessLevelServices&) = delete;
  HeadlessLevelServices& operator=(const HeadlessLevelServices&) = delete;

 private:
  std::shared_ptr<Engine::Simulation::SharedData> m_level;
  std::optional<Engine::Simulation::UnitInitialization> m_units;
  Platform::Ecs::Entity m_ship;
};

// Turns the determinism checkpoints on (when `on`) for the worlds built while it lives.
class DeterministicLogSwitch {
 public:
  explicit DeterministicLogSwitch(bool on);
  ~DeterministicLogSwitch();
  DeterministicLogSwitch(const DeterministicLogSwitch&) = delete;
  DeterministicLogSwitch& operator=(const DeterministicLogSwitch&) = delete;

 private:
  bool m_previous;
};

// Writes `record` as a replay file at `path`; on failure prints the reason and returns false.
bool WriteReplayFile(const std::string& command, const std::string& path, const Engine::Simulation::ReplayRecord& record);

}  // namespace VORN::App
