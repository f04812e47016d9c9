#pragma once
// EndGameSystem: decides when a level ends and how. The last system of the simulation group.
//
// Per admitted tick, the first rule that applies ends the tick's work:
//   1. an ended game does nothing more;
//   2. a declared result (scripts, the input clock, the host's keys) ends the game;
//   3. the debug win and lose switches end it for player 1;
//   4. the ship, once it has existed, is gone: defeat for player 1;
//   5. the waves are Finished and no unit of team -1 is left: victory for player 1.
// Rule 4 comes before rule 5, so a ship lost in the tick that kills the last enemy is a defeat.
// With detection off, rules 4 and 5 only queue one GameEnd action (the first that fires) and
// the game goes on.
//
// Results are kept per player in the order they were first declared. A player without a
// result answers Playing: never Victory, so a player who left a match or an id the game does not
// know is never shown a win.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Engine/Simulation/Flow/EndGameResult.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "math/FP.h"
#include "platform/ecs/Entity.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class ActionSystem;
class SharedData;
class SharedDataSystem;
class SpawnSystem;

class EndGameSystem : public Bootstrap::DeterministicComponentSystemWithInitializer {
 public:
  using EndStatus = Simulation::EndStatus;
  using PlayerEndResult = Simulation::PlayerEndResult;
  // One unit of a UnitHpCollector's list.
  struct UnitHp {
    std::string Name;
    double CurHealth = 0;
    double MaxHealth = 0;
    std::string Location;  // "(x, z)", one decimal
    friend bool operator==(const UnitHp&, const UnitHp&) = default;
  };
  using StatValue = std::variant<std::int32_t, double, bool, std::string, Common::FixedPointMath::FP, std::vector<UnitHp>>;

  // A statistic computed when the game ends, over the units then present.
  class EndGameStatsCollector {
   public:
    virtual ~EndGameStatsCollector() = default;
    virtual StatValue Collect(const SharedData* sharedData, const Platform::Ecs::EntityQuery& units,
                              Platform::Ecs::EntityManager& manager) = 0;
    virtual std::string TypeName() const = 0;
  };
  using PlayerResults = Simulation::PlayerEndResults;

  // --- Hooks
  // The ship's entity (null while there is none); the combat subsystem owns which unit it is.
  void SetShipLocator(std::function<Platform::Ecs::Entity()> locator) { m_shipLocator = std::move(locator); }
  // Receives the per-player results when the game ends; world creation hands them to the input
  // system, which passes them to its proxy (InputSystem::RecordEndGameResult).
  void SetEndGameResultSink(std::function<void(const PlayerResults&)> sink) { m_resultSink = std::move(sink); }
  bool HasShipLocator() const noexcept { return static_cast<bool>(m_shipLocator); }
  bool HasEndGameResultSink() const noexcept { return static_cast<bool>(m_resultSink); }
  // The host's debug panel switches.
  bool DebugWin = false;
  bool DebugLose = false;

  bool GameEnded() const noexcept { return m_gameEnded; }
  // The level's choice of what happens behind its end-of-game screen (the scripts'
  // SetEndgamePause): paused there (the default: no tick is admitted once the game has ended) or
  // running on. Scripts set it inside a tick, so every replay of the game makes the same choice
  // at the same tick. It is not part of the state hash: it decides only whether ticks come.
  void SetEndgamePause(bool toPause) noexcept { m_runsAfterEnd = !toPause; }
  bool RunsAfterEnd() const noexcept { return m_runsAfterEnd; }
  // Whether another tick is admitted: the game goes on, or has ended and runs on behind its end.
  bool AdmitsTicks() const noexcept { return !m_gameEnded || m_runsAfterEnd; }
  // Which rule ended the game: "declared", "debug win", "debug lose", "ship lost" or "waves
  // finished, no enemy left"; empty while playing.
  const std::string& EndReason() const noexcept { return m_endReason; }
  const PlayerResults& PlayerEndResults() const noexcept { return m_playerEndResults; }
  // The player's recorded status; Playing (logged) for a player without a result.
  EndStatus GetEndStatusForPlayer(std::int32_t player) const;

  void EnqueueVictoryForPlayer(std::int32_t player, std::optional<std::string> data);
  void EnqueueDefeatForPlayer(std::int32_t player, std::optional<std::string> data);
  void EnqueueVictory() { EnqueueVictoryForPlayer(1, std::nullopt); }
  void EnqueueDefeat() { EnqueueDefeatForPlayer(1, std::nullopt); }
  void DisableGameEndDetection() noexcept { m_disableGameEndDetection = true; }
  void EnableGameEndDetection() noexcept { m_disableGameEndDetection = false; }

  bool HasShip() const;
  bool FindEnemy();
  void DoGameEnd();
  void DoGameEnd(std::string reason);
  bool RecordShipHp();
  void CollectEndGameEventAttributes();
  const std::map<std::string, StatValue>& GetEndGameStats();
  // Adds e to the percentage statistic of that name (a new one when none).
  void RecordUnitHpPercentage(const std::string& name, Platform::Ecs::Entity e);
  // Registers the summed health, or the per-unit health list, of the named unit types.
  void RecordUnitsTotalHp(const std::string& name, const std::vector<std::string>& unitNames);
  void RecordUnitHps(const std::string& name, const std::vector<std::string>& unitNames);
  void RecordStringValue(const std::string& name, std::string value) { EndGameStats[name] = std::move(value); }
  void RecordNumberValue(const std::string& name, double value) { EndGameStats[name] = value; }
  void RecordBooleanValue(const std::string& name, bool value) { EndGameStats[name] = value; }
  // The statistics registered with a collector, and the units all percentage statistics hold
  // together, for the bounds of what scripts record.
  std::size_t CollectorCount() const noexcept { return m_endGameStatsCollectors.size(); }
  bool HasCollector(const std::string& name) const { return m_collectorIndex.count(name) != 0; }
  std::size_t PercentageUnitTotal() const noexcept { return m_percentageUnits; }

  // Distribution statistics of samples (value -> count, ascending) under keys made from `name`.
  static void CollectDistributionStats(const std::string& name, const std::map<std::int32_t, std::int32_t>& stats,
                                       std::map<std::string, StatValue>& output);

  std::int32_t ShipHealthPercentage = -1;
  std::map<std::string, StatValue> EndGameStats;

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  void Record(std::int32_t player, EndStatus status, std::optional<std::string> data);
  // Player 1's result, and the end of the game.
  void Finish(EndStatus status, std::string reason);
  // Rules 4 and 5: the end of the game, or with detection off the one report.
  void ApplyRule(EndStatus status, std::string reason);
  void Register(const std::string& name, std::unique_ptr<EndGameStatsCollector> collector);
  const SharedData* Data() const;

  SharedDataSystem* m_sharedDataSystem = nullptr;
  SpawnSystem* m_spawnSystem = nullptr;
  ActionSystem* m_actionSystem = nullptr;
  Platform::Ecs::EntityQuery m_componentGroup;
  std::function<Platform::Ecs::Entity()> m_shipLocator;
  std::function<void(const PlayerResults&)> m_resultSink;
  bool m_shipSpawned = false;
  bool m_disableGameEndDetection = false;
  bool m_gameEndReported = false;
  bool m_gameEnded = false;
  bool m_runsAfterEnd = false;
  bool m_pendingGameEnd = false;
  PlayerResults m_playerEndResults;
  std::string m_endReason;
  std::vector<std::pair<std::string, std::unique_ptr<EndGameStatsCollector>>> m_endGameStatsCollectors;  // registration order
  std::map<std::string, std::size_t> m_collectorIndex;  // name -> its place in m_endGameStatsCollectors
  std::size_t m_percentageUnits = 0;                    // units added to percentage statistics
};

}  // namespace VORN::Engine::Simulation
