/*
 * Follows a running headless game and prints its outcome as plain text. The GameSummary
 * constructor hooks the wave starts, AfterTick compares the enemy units of this tick with those of
 * the tick before to keep the kill and leak tallies, and Print reads those tallies together with
 * the game's own systems. The counts in Print are therefore only as complete as the AfterTick
 * calls made before it. MatchResultText and PrintGameEnd use no tallies and need no GameSummary.
 */
#include "apps/vorn/GameSummary.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/World/SharedDataSystem.h"

namespace VORN::App {

namespace Sim = Engine::Simulation;

GameSummary::GameSummary(Sim::HeadlessGame& game) : m_game(game) {
  auto& input = game.Input();
  // The listener captures the input system itself, not the local name or this summary, so it does
  // not depend on the summary staying alive.
  game.Spawn().SetWaveStartListener([&input](const Sim::SpawnSystem::WaveStartMessage& message) {
    std::printf("wave %d starts at tick %d%s\n", message.WaveId, input.FrameCount(), message.StartByCallWave ? " (called)" : "");
  });
}

std::string MatchResultText(const Sim::PlayerEndResults& results) {
  std::string text;
  for (const auto& [player, result] : results) {
    if (!text.empty()) text += ", ";
    // A status other than victory or defeat reads as "playing".
    text += "player " + std::to_string(player) + " " +
            (result.Status == Sim::EndStatus::Victory ? "victory" : result.Status == Sim::EndStatus::Defeat ? "defeat" : "playing");
  }
  return text.empty() ? std::string("none") : text;
}

void PrintGameEnd(Sim::HeadlessGame& game) {
  std::printf("ticks run: %d\n", game.Input().FrameCount());
  if (game.EndGame().GameEnded()) std::printf("game ended: %s\n", game.EndGame().EndReason().c_str());
  else std::printf("game ended: no\n");
  std::printf("checkpoint hash: %08X\n", static_cast<unsigned>(Sim::UnitCheckPointHash(game)));
  std::printf("state hash: %016llx\n", static_cast<unsigned long long>(Sim::StateHash(game)));
}

namespace {

// Adds `id` to the sorted `list`; false when it was there.
bool InsertSorted(std::vector<std::int32_t>& list, std::int32_t id) {
  // lower_bound gives the first element not less than id, which is both where a duplicate would
  // sit and where a new id keeps the order: 5 goes into {3, 8} before the 8.
  const auto at = std::lower_bound(list.begin(), list.end(), id);
  if (at != list.end() && *at == id) return false;
  list.insert(at, id);
  return true;
}

}  // namespace

void GameSummary::AfterTick() {
  auto& manager = m_game.World().SimulationWorld().EntityManager();
  m_alive.clear();
  m_game.Actions().GetUnitComponentGroup().ToEntityArray(m_units);
  for (const auto e : m_units) {
    if (manager.GetComponentData<Sim::Components::UnitComponent>(e).TeamId != -1) continue;
    const std::int32_t id = manager.GetComponentData<Sim::Components::IdComponent>(e).Id;
    // An uninitialised unit is neither living nor dead here; it joins the tally on the first tick
    // that finds it in another state.
    if (manager.GetComponentData<Sim::Components::UnitStatsComponent>(e).EntityState == Sim::Components::EntityState::Uninitialized) continue;
    if (manager.HasComponent<Sim::Movement::WaypointsMoveComponent>(e)) {
      const auto lane = manager.GetComponentData<Sim::Movement::WaypointsMoveComponent>(e);
      // The list of lane ends only grows, so a unit that stays there or vanishes later is counted
      // once.
      if (lane.WaypointsId != 0 && lane.WaypointsMoveState == Sim::Movement::WaypointsMoveState::Finished) InsertSorted(m_laneEnds, id);
    }
    if (manager.GetComponentData<Sim::Components::UnitStatsComponent>(e).Alive()) {
      m_alive.push_back(id);
    } else if (InsertSorted(m_enemiesDead, id)) {
      // If a dead unit is still present on later ticks, InsertSorted returns false for it, so the
      // kill counts once.
      ++m_kills;
    }
  }
  // The binary searches below need this list sorted.
  std::sort(m_alive.begin(), m_alive.end());
  m_alive.erase(std::unique(m_alive.begin(), m_alive.end()), m_alive.end());
  // m_enemiesAlive still holds the previous tick here. With {3, 5, 8} then and {3, 8} now, id 5 is
  // a leak unless m_enemiesDead has it, in which case it was already counted as a kill.
  for (const std::int32_t id : m_enemiesAlive) {
    if (!std::binary_search(m_alive.begin(), m_alive.end(), id) && !std::binary_search(m_enemiesDead.begin(), m_enemiesDead.end(), id)) ++m_leaks;
  }
  // This tick's living become the reference for the next one, so this must follow the leak loop.
  // The swap hands the old buffer back to m_alive, which the next call clears and refills.
  m_enemiesAlive.swap(m_alive);
}

void GameSummary::Print(const std::string& heading, const char* notEnded, const Engine::Scripting::LevelScriptHost& scripts) const {
  auto& input = m_game.Input();
  auto& actions = m_game.Actions();
  auto& spawn = m_game.Spawn();
  auto& endGame = m_game.EndGame();
  auto& manager = m_game.World().SimulationWorld().EntityManager();
  const Sim::SharedData& level = m_game.Level();

  // Live units per player, in player order.
  std::map<std::int32_t, int> liveByPlayer;
  for (const auto e : actions.GetUnitComponentGroup().ToEntityArray()) {
    if (manager.GetComponentData<Sim::Components::UnitStatsComponent>(e).Alive())
      ++liveByPlayer[manager.GetComponentData<Sim::Components::UnitComponent>(e).PlayerId];
  }

  std::printf("%s\n", heading.c_str());
  std::printf("ticks run: %d\n", input.FrameCount());
  std::printf("game time: %s s\n", input.GameTime().ToString().c_str());
  if (endGame.GameEnded()) {
    std::printf("game ended: %s\n", endGame.EndReason().c_str());
    for (const auto& [player, result] : endGame.PlayerEndResults()) {
      const char* status = result.Status == Sim::EndGameSystem::EndStatus::Victory  ? "victory"
                           : result.Status == Sim::EndGameSystem::EndStatus::Defeat ? "defeat"
                                                                                    : "playing";
      std::printf("  player %d: %s%s%s\n", player, status, result.Data ? ", " : "", result.Data ? result.Data->c_str() : "");
    }
  } else {
    std::printf("game ended: no (%s)\n", notEnded);
  }
  // The names are indexed by the numeric value of the status, so a new status needs its name at
  // the matching position; a value past the end prints "?".
  static constexpr const char* statusNames[] = {"none", "waiting to be called", "start delay", "countdown", "spawning", "finished"};
  const auto status = static_cast<std::size_t>(spawn.Status);
  // Once spawning is finished the total stands in for the current id, so with 10 waves the line
  // reads "10 of 10".
  std::printf("waves: %d of %d, %s\n", spawn.Status == Sim::SpawnStatus::Finished ? spawn.StaticWaveCount : spawn.CurrentWaveId(),
              spawn.StaticWaveCount, status < std::size(statusNames) ? statusNames[status] : "?");
  std::printf("kills: %lld\n", static_cast<long long>(m_kills));
  std::printf("leaks: %lld\n", static_cast<long long>(m_leaks));
  std::printf("units at the end of their lane: %zu\n", m_laneEnds.size());
  if (level.PlayerData) {
    // An exception while getting the default player's gold is shown as "none", so that the rest of
    // the summary still prints.
    try {
      std::printf("gold: %s\n", level.PlayerData->DefaultPlayerInfo().Gold().ToString().c_str());
    } catch (const std::exception&) {
      std::printf("gold: none\n");
    }
  }
  std::printf("live units per player:%s\n", liveByPlayer.empty() ? " none" : "");
  for (const auto& [player, count] : liveByPlayer) std::printf("  player %d: %d\n", player, count);
  std::printf("script timers: %d made, %lld elapsed\n", scripts.TimersCreated(), static_cast<long long>(scripts.TimerFirings()));
  // The values the level's scripts recorded for the end of game, by name.
  for (const auto& [statName, value] : endGame.EndGameStats) {
    // A value that is not a number, a text or a flag is passed over without a line.
    if (const auto* number = std::get_if<double>(&value)) std::printf("script stat %s: %g\n", statName.c_str(), *number);
    else if (const auto* text = std::get_if<std::string>(&value)) std::printf("script stat %s: %s\n", statName.c_str(), text->c_str());
    else if (const auto* flag = std::get_if<bool>(&value)) std::printf("script stat %s: %s\n", statName.c_str(), *flag ? "true" : "false");
  }
  std::printf("actions drained: %lld\n", static_cast<long long>(actions.TotalExecuted()));
  std::printf("checkpoint hash: %08X\n", static_cast<unsigned>(Sim::UnitCheckPointHash(m_game)));
  std::printf("state hash: %016llx\n", static_cast<unsigned long long>(Sim::StateHash(m_game)));
}

}  // namespace VORN::App
