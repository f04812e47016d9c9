#include <gtest/gtest.h>

#include <limits>

#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "platform/log/Log.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Common::FixedPointMath::FP;
using EndStatus = EndGameSystem::EndStatus;
using Platform::Ecs::Entity;

struct EndGameFixture : Testing::SimulationFixture {
  EndGameSystem& EndGame = *World->GetExistingSimulationSystem<EndGameSystem>();
  SpawnSystem& Spawn = *World->GetExistingSimulationSystem<SpawnSystem>();
  Entity Ship;
  std::vector<EndGameSystem::PlayerResults> Reported;

  EndGameFixture() {
    EndGame.SetShipLocator([this] { return Ship; });
    EndGame.SetEndGameResultSink([this](const EndGameSystem::PlayerResults& r) { Reported.push_back(r); });
    // No level data: the first tick finds no waves and leaves the status NotStarted.
  }
  void FinishWaves() { Spawn.Status = SpawnStatus::Finished; }
};

TEST(EndGame, ShipLostBeforeTheLastEnemyIsADefeat) {
  EndGameFixture f;
  f.Actions.SetScriptingSystem(&f.Scripts);
  f.Ship = f.MakeUnit(1, 1);
  const Entity enemy = f.MakeUnit(2, -1);
  f.Step();
  EXPECT_FALSE(f.EndGame.GameEnded());
  // In one tick the waves finish, the last enemy and the ship are both gone.
  f.FinishWaves();
  f.Manager.DestroyEntity(enemy);
  f.Manager.DestroyEntity(f.Ship);
  f.Step();
  ASSERT_TRUE(f.EndGame.GameEnded());
  EXPECT_EQ(f.EndGame.GetEndStatusForPlayer(1), EndStatus::Defeat);
  ASSERT_EQ(f.Reported.size(), 1u);
  EXPECT_EQ(f.EndGame.ShipHealthPercentage, 0);
}

TEST(EndGame, WonWhenWavesFinishAndNoEnemyIsLeftWithoutAShip) {
  EndGameFixture f;
  const Entity enemy = f.MakeUnit(2, -1);
  f.Step();  // the spawn system starts: no level waves
  f.FinishWaves();
  f.Step();
  EXPECT_FALSE(f.EndGame.GameEnded());  // a team -1 unit still exists
  f.Manager.DestroyEntity(enemy);
  f.Step();
  ASSERT_TRUE(f.EndGame.GameEnded());
  EXPECT_EQ(f.EndGame.GetEndStatusForPlayer(1), EndStatus::Victory);
  // A declaration after the end changes nothing.
  f.EndGame.EnqueueDefeatForPlayer(1, "late");
  EXPECT_EQ(f.EndGame.GetEndStatusForPlayer(1), EndStatus::Victory);
}

TEST(EndGame, DetectionOffReportsOnceAndPlaysOn) {
  EndGameFixture f;
  f.Actions.SetScriptingSystem(&f.Scripts);
  f.EndGame.DisableGameEndDetection();
  f.Ship = f.MakeUnit(1, 1);
  f.Step();
  f.Manager.DestroyEntity(f.Ship);
  f.FinishWaves();  // the victory rule would fire too: only the first report is made
  for (int i = 0; i < 5; ++i) f.Step();
  EXPECT_FALSE(f.EndGame.GameEnded());
  const auto calls = f.Scripts.Calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnGameEnd false"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnGameEnd true"), 0);
  // Switched back on, the rules apply again from the next tick.
  f.EndGame.EnableGameEndDetection();
  f.Step();
  ASSERT_TRUE(f.EndGame.GameEnded());
  EXPECT_EQ(f.EndGame.GetEndStatusForPlayer(1), EndStatus::Defeat);
}

TEST(EndGame, DeclaredResultsPerPlayerAndUnknownPlayers) {
  EndGameFixture f;
  f.EndGame.EnqueueVictoryForPlayer(2, "first");
  f.EndGame.EnqueueDefeatForPlayer(2, std::nullopt);
  f.EndGame.EnqueueVictoryForPlayer(3, "won");
  f.Step();
  ASSERT_TRUE(f.EndGame.GameEnded());
  ASSERT_EQ(f.EndGame.PlayerEndResults().size(), 2u);
  EXPECT_EQ(f.EndGame.PlayerEndResults()[0].first, 2);
  EXPECT_EQ(f.EndGame.GetEndStatusForPlayer(2), EndStatus::Defeat);
  EXPECT_EQ(f.EndGame.PlayerEndResults()[1].second.Data, "won");
  // A player the game never heard of (a left slot, a bad id) is not told it won.
  Platform::CapturingLogSink log;
  for (const std::int32_t unknown : {1, 0, -1, 1 << 30}) EXPECT_EQ(f.EndGame.GetEndStatusForPlayer(unknown), EndStatus::Playing);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error).front(), "Failed to get end status for player. Unknown player ID: 1.");
}

TEST(EndGame, FinishedPlayerInAFrameIsDefeatedForThatPlayer) {
  EndGameFixture f;
  FrameInput frame;
  frame.FinishedPlayers = {2, 4};
  f.Input.ProcessInputs(frame);
  f.Step();
  ASSERT_TRUE(f.EndGame.GameEnded());
  EXPECT_EQ(f.EndGame.GetEndStatusForPlayer(2), EndStatus::Defeat);
  EXPECT_EQ(f.EndGame.GetEndStatusForPlayer(4), EndStatus::Defeat);
  EXPECT_EQ(f.EndGame.GetEndStatusForPlayer(1), EndStatus::Playing);
}

TEST(EndGame, ShipHealthAndDistributionStatistics) {
  EndGameFixture f;
  f.Ship = f.MakeUnit(1, 1);
  Components::UnitHealthComponent health;
  health.MaxHealth = FP(1000);
  health.SetCurHealth(FP(333));
  f.Manager.SetComponentData(f.Ship, health);
  ASSERT_TRUE(f.EndGame.RecordShipHp());
  EXPECT_EQ(f.EndGame.ShipHealthPercentage, 33);
  EXPECT_EQ(std::get<FP>(f.EndGame.EndGameStats.at("Engine Ship Stats - Max HP")), FP(1000));

  std::map<std::string, EndGameSystem::StatValue> out;
  EndGameSystem::CollectDistributionStats("Fps", {{10, 1}, {20, 98}, {30, 1}}, out);
  EXPECT_EQ(std::get<std::int32_t>(out.at("FpsLength")), 100);
  EXPECT_EQ(std::get<double>(out.at("FpsAvg")), 20.0);
  EXPECT_EQ(std::get<std::int32_t>(out.at("FpsMin")), 10);
  EXPECT_EQ(std::get<std::int32_t>(out.at("FpsMax")), 30);
  EXPECT_EQ(std::get<std::int32_t>(out.at("Fps999")), 30);
  for (const char* key : {"Fps99", "Fps90", "Fps50"}) EXPECT_EQ(std::get<std::int32_t>(out.at(key)), 20) << key;
  out.clear();
  EndGameSystem::CollectDistributionStats("E", {}, out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(EndGame, HpPercentageCollectors) {
  EndGameFixture f;
  auto unit = [&](std::int32_t id, double cur, double max) {
    const Entity e = f.MakeUnit(id, 1);
    Components::UnitHealthComponent health;
    health.MaxHealth = FP(max);
    health.SetCurHealth(FP(cur));
    f.Manager.SetComponentData(e, health);
    return e;
  };
  const Entity wall = unit(1, 50, 100);
  f.EndGame.RecordUnitHpPercentage("Walls", wall);
  f.EndGame.RecordUnitHpPercentage("Walls", unit(2, 25, 50));
  // A unit recorded again in the same statistic is held once (and counts once to the bound).
  for (int i = 0; i < 3; ++i) f.EndGame.RecordUnitHpPercentage("Walls", wall);
  EXPECT_EQ(f.EndGame.PercentageUnitTotal(), 2u);
  const Entity gone1 = unit(3, 10, 100), gone2 = unit(4, 100, 100);
  f.EndGame.RecordUnitHpPercentage("Gone", gone1);
  f.EndGame.RecordUnitHpPercentage("Gone", gone2);
  f.Manager.DestroyEntity(gone1);
  f.Manager.DestroyEntity(gone2);
  // A unit that no longer exists when recorded counts with a maximum of 0.
  f.EndGame.RecordUnitHpPercentage("Nobody", gone1);
  // Overhealed and negative health are clamped.
  f.EndGame.RecordUnitHpPercentage("Clamped", unit(5, 150, 100));
  f.EndGame.RecordUnitHpPercentage("Clamped", unit(6, -40, 100));
  // A unit of negative maximum health leaves a sliver of total: the share past any int reads
  // as the largest.
  f.EndGame.RecordUnitHpPercentage("Sliver", unit(10, 1e9, 1e9 + 0.25));
  f.EndGame.RecordUnitHpPercentage("Sliver", unit(11, -5, -1e9));
  f.EndGame.RecordUnitsTotalHp("Total", {"Tower"});
  Platform::CapturingLogSink log;
  f.EndGame.RecordUnitHpPercentage("Total", unit(7, 1, 1));
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            (std::vector<std::string>{"The stats name Total is already used for TotalHpCollector"}));
  const auto& stats = f.EndGame.GetEndGameStats();
  EXPECT_EQ(std::get<std::int32_t>(stats.at("Walls")), 50);
  EXPECT_EQ(std::get<std::int32_t>(stats.at("Gone")), 0);
  EXPECT_EQ(std::get<std::int32_t>(stats.at("Nobody")), 100);
  EXPECT_EQ(std::get<std::int32_t>(stats.at("Clamped")), 50);
  EXPECT_EQ(std::get<std::int32_t>(stats.at("Sliver")), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(std::get<double>(stats.at("Total")), 0.0);  // no unit catalog: no unit has the name
}

}  // namespace
}  // namespace VORN::Engine::Simulation
