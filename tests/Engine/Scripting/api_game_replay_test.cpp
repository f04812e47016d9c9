// A recorded scripted game over the sample level replays to the same state.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "platform/build/Build.h"
#include "tests/Engine/Scripting/GameApiTesting.h"

namespace {

using namespace GameApiTesting;

// A game whose script draws random numbers, creates and moves units, pays gold and runs
// timers, recorded with the checkpoints of every tick, replays with every checkpoint equal.
TEST_F(GameApiTest, ARecordedScriptedGameReplaysWithEveryCheckpointEqual) {
  const bool previous = VORN::Platform::Build::EnableDebugDeterministicLog;
  VORN::Platform::Build::EnableDebugDeterministicLog = true;
  const std::string script = R"(
    VORN.TriggerAddTimerEventPeriodic(function()
      local u = VORN.CreateUnit(-1, 2, "Grunt", VORN.Random(0, 20), VORN.Random(0, 20), 0, 1)
      VORN.SetUnitPosition2D(u, VORN.Random(0, 30), VORN.Random(0, 30))
      VORN.AddGold(1, math.floor(VORN.Random(1, 9)))
      if VORN.Random(0, 1) < 0.5 then VORN.KillUnitAsync(u) end
    end, 0.5, 40)
  )";
  VORN::Engine::Simulation::ReplayRecord::MapData mapData;
  mapData.set_random_seed(7);
  Sim::LocalInputProxy recorder(mapData, true);
  Start(script, &recorder);
  Step(400);
  const auto recordedHash = Sim::CheckPointSystem::ComputeHash(game->Actions().GetUnitComponentGroup());
  const std::string recordedGold = Eval("VORN.GetGold(1)");
  EXPECT_EQ(host->TimerFirings(), 40);
  const Sim::ReplayFile file(recorder.CreateReplayRecord());
  host.reset();
  game.reset();

  const auto dumps = std::filesystem::temp_directory_path() / ("vorn_api_game_replay_" + std::to_string(::getpid()));
  Sim::ReplayInputProxy replay(file, dumps);
  Start(script, &replay);
  Step(400);
  EXPECT_FALSE(replay.FirstMismatch().has_value());
  EXPECT_GT(replay.ComparedCheckPoints(), 0);
  EXPECT_EQ(Sim::CheckPointSystem::ComputeHash(game->Actions().GetUnitComponentGroup()), recordedHash);
  EXPECT_EQ(Eval("VORN.GetGold(1)"), recordedGold);
  VORN::Platform::Build::EnableDebugDeterministicLog = previous;
  std::filesystem::remove_all(dumps);
}

}  // namespace
