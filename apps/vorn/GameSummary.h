#pragma once
// What `vorn simulate` and `vorn replay` print about the game they run, so that the two can be
// compared line for line: each wave as it starts, then the summary (ticks run, the result per
// player and why, waves, kills, leaks, gold, live units per player, script timers and stats,
// actions drained, the final checkpoint hash and a hash of the deterministic state).

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Simulation/Flow/EndGameResult.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {
class HeadlessGame;
}
namespace VORN::Engine::Scripting {
class LevelScriptHost;
}

namespace VORN::App {

// The players' results as the end of a multiplayer game declared them ("player 1 victory, ...";
// "none" before the end).
std::string MatchResultText(const Engine::Simulation::PlayerEndResults& results);

// The end of a game played through the level host, as `vorn play` and `vorn shell` print it:
// the ticks run, whether and why the game ended, the checkpoint and state hashes.
void PrintGameEnd(Engine::Simulation::HeadlessGame& game);

class GameSummary {
 public:
  // Prints the start of each wave of `game` from now on.
  explicit GameSummary(Engine::Simulation::HeadlessGame& game);

  // Counts the enemies seen dead and gone; after each admitted tick.
  void AfterTick();

  // Prints `heading` and the summary. `notEnded` says why a game that did not end stopped.
  void Print(const std::string& heading, const char* notEnded, const Engine::Scripting::LevelScriptHost& scripts) const;

 private:
  Engine::Simulation::HeadlessGame& m_game;
  // Kills: enemy units seen dead. Leaks: enemy units that vanished alive (they reached the end
  // of their lane). Sorted id lists that keep their storage from tick to tick: the tally costs a
  // pass over the units and no allocation once they have grown.
  std::vector<std::int32_t> m_enemiesAlive, m_enemiesDead;
  // Enemy units seen at the end of their lane.
  std::vector<std::int32_t> m_laneEnds;
  // This tick's living enemies and units, kept for their storage.
  std::vector<std::int32_t> m_alive;
  std::vector<Platform::Ecs::Entity> m_units;
  std::int64_t m_kills = 0, m_leaks = 0;
};

}  // namespace VORN::App
