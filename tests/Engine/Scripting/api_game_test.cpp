// The unit, state, order, combat, game-flow and behaviour functions from real Lua, over the
// sample level played headless with the level script host: argument checks, the main paths,
// the failure texts and a recorded game that replays to the same state.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Scripting/Runtime/TriggerEventManagers.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Flow/UpgradeSystem.h"
#include "Engine/Simulation/Grid/AreaSearch.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "SampleGameTesting.h"
#include "math/FRandom.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using VORN::Platform::CapturingLogSink;
using VORN::Platform::LogLevel;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

// The sample level through the whole load pipeline.
std::shared_ptr<Sim::SharedData> LoadSample() { return Testing::LoadSampleLevel(); }

class GameApiTest : public ::testing::Test {
 protected:
  ~GameApiTest() override {
    host.reset();
    game.reset();
    ApiSupport::ThrowTriggerErrorAsException = false;
    VORN::Platform::Build::OutputDebugLog = false;
  }

  // Runs `script` as the level's only script (the compiled visual triggers left out), then the
  // first tick, in which the runtime initialises it.
  void Start(const std::string& script, Sim::InputProxy* proxy = nullptr) {
    level = LoadSample();
    level->ScriptData = {{"Level", script}};
    level->GeneratedScriptData.clear();
    // One unit type, effect and behaviour of the catalogs that the level does not declare.
    auto used = std::make_shared<Sim::SharedData::UsedData>(*level->Used);
    used->UsedUnits.erase("Wisp");
    used->UsedEffects.erase("BruteSmash");
    used->UsedBehaviors.erase("BruteHide");
    level->Used = used;
    game = std::make_unique<Sim::HeadlessGame>(level, 7, 1.0f, proxy, false);
    host = std::make_unique<LevelScriptHost>(*game);
    Step();
  }
  void Step(int ticks = 1) {
    for (int i = 0; i < ticks; ++i)
      if (game->Step()) host->AfterTick();
  }
  // The value of a Lua expression as text ("nil" for none); an error gives its message. The
  // text comes back through the end-of-game statistics, under a key of its own.
  std::string Eval(const std::string& expression) {
    return VORN::Engine::Scripting::Testing::EvaluateAsText(*dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine()),
                                                            game->EndGame(), expression);
  }
  // Runs the statements inside the drain of a tick, as level scripts run (a one-shot timer).
  void RunInTick(const std::string& statements) {
    Run("VORN.TriggerAddTimerEventElapsed(function() " + statements + " end, 0)");
    Step(2);
  }
  void Run(const std::string& statements) {
    auto* engine = dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine());
    engine->Evaluate(statements, "test");
  }
  Sim::Components::UnitShieldComponent ShieldOf(const std::string& handle) {
    const std::string index = Eval(handle + ".UnsafeEntity.Index");
    const std::string version = Eval(handle + ".UnsafeEntity.Version");
    auto& manager = game->World().SimulationWorld().EntityManager();
    for (const auto e : game->Actions().GetUnitComponentGroup().ToEntityArray())
      if (std::to_string(e.Index) == index && std::to_string(e.Version) == version)
        return manager.GetComponentData<Sim::Components::UnitShieldComponent>(e);
    ADD_FAILURE() << "no unit " << index << ":" << version;
    return {};
  }

  std::shared_ptr<Sim::SharedData> level;
  std::unique_ptr<Sim::HeadlessGame> game;
  std::unique_ptr<LevelScriptHost> host;
};

constexpr const char* kInvalid = "invalid arguments to VORN.Engine.Scripting.ScriptingSystem.ScriptingApi.";

TEST_F(GameApiTest, CallsThatFitNoFormFailWithTheInvalidArgumentsText) {
  Start("");
  struct Case {
    const char* call;
    const char* name;
  } cases[] = {
      {"VORN.CreateUnit(1)", "CreateUnit"},
      {"VORN.GetHealth('grunt')", "GetHealth"},
      {"VORN.AddGold(1)", "AddGold"},
      {"VORN.Move(VORN.UnitNull, 'x', 2)", "Move"},
      {"VORN.CastAbility('RallyCry', VORN.UnitNull)", "CastAbility"},
      {"VORN.SetUpdateFrequency()", "SetUpdateFrequency"},
      {"VORN.CreateEffect()", "CreateEffect"},
      {"VORN.ApplyBehavior(VORN.UnitNull)", "ApplyBehavior"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.call), std::string(kInvalid) + c.name + "!") << c.call;
}

TEST_F(GameApiTest, UnitsAreCreatedFoundAndRemovedWithTheirNameChecks) {
  Start(R"(
    tower = VORN.CreateUnit(1, 1, "ArrowTower", 6, 18, 0, 1)
    queued = VORN.CreateUnitAsync(-1, 2, "Grunt", 1, 2, 1, 0)
    queuedAlive = VORN.UnitIsAlive(queued)
  )");
  EXPECT_EQ(Eval("VORN.UnitName(tower)"), "ArrowTower");
  EXPECT_EQ(Eval("VORN.UnitExists(tower)"), "true");
  EXPECT_EQ(Eval("VORN.UnitPlayerId(queued)"), "2");
  // Alive before its queued initialisation ran, and still so after.
  EXPECT_EQ(Eval("queuedAlive"), "true");
  EXPECT_EQ(Eval("VORN.UnitIsAlive(queued)"), "true");
  EXPECT_EQ(Eval("VORN.FindUnitAtPosition('Grunt', 0, 0) == queued"), "true");
  EXPECT_EQ(Eval("VORN.FindUnit('Nobody') == VORN.UnitNull"), "true");
  EXPECT_EQ(Eval("VORN.UnitName(VORN.FindUnit('Nobody'))"), "");
  EXPECT_EQ(Eval("VORN.GetUnitTypeHealth('Grunt')"), "120.0");

  // Removal at once: gone for UnitExists, still listed by the searches until the drain's end.
  const std::string before = Eval("#VORN.FindUnits('ArrowTower')");
  RunInTick("VORN.RemoveUnitSync(tower) towerExists = VORN.UnitExists(tower) towersListed = #VORN.FindUnits('ArrowTower')");
  EXPECT_EQ(Eval("towerExists"), "false");
  EXPECT_EQ(Eval("towersListed"), before);
  EXPECT_EQ(Eval("VORN.UnitExists(tower)"), "false");

  // Name checks: an unknown name, then an undeclared one; CreateUnit raises, the child form reports.
  EXPECT_EQ(Eval("VORN.CreateUnit(1, 1, 'Dragon', 0, 0, 0, 1)"), "Script: Dragon is not a valid unit name.");
  EXPECT_EQ(Eval("VORN.CreateUnit(1, 1, 'Wisp', 0, 0, 0, 1)"), "Script: Wisp is not declared in trigger settings.");
  EXPECT_EQ(Eval("VORN.CreateUnitAsync(1, 1, '', 0, 0, 0, 1)"), "Script: CreateUnitAsync called with invalid unit name.");
  EXPECT_EQ(Eval("VORN.CreateChildUnit(queued, 'Wisp', 0, 0, 0, 1) == VORN.UnitNull"), "true");
  ApiSupport::ThrowTriggerErrorAsException = true;
  EXPECT_EQ(Eval("VORN.CreateChildUnitAsync(tower, 'Grunt', 0, 0)"), "Script: Invalid parent <" + Eval("tostring(tower)") + ">.");
  // A missing unit's lists are the number 0, not a table.
  EXPECT_EQ(Eval("VORN.GetUnitWeaponList(tower)"), "GetUnitWeaponList called on non-exist unit <" + Eval("tostring(tower)") + ">");
  ApiSupport::ThrowTriggerErrorAsException = false;
  EXPECT_EQ(Eval("VORN.GetUnitWeaponList(tower)"), "0.0");
  EXPECT_EQ(Eval("VORN.UnitBehaviorStackCount(queued, 'NoSuchBehavior')"), "0");
  EXPECT_EQ(Eval("VORN.UnitIsMoving(tower)"), "UnitIsMoving called on non-exist unit " + Eval("tostring(tower)") + ".");
}

TEST_F(GameApiTest, VitalsGoldTagsAndPositionFollowTheirSetters) {
  Start(R"(
    brute = VORN.CreateUnit(-1, 2, "Brute", 3, 4, 0, 1)
    changes = {}
    VORN.TriggerAddOnGoldChangeEvent(function(player, change)
      changes[#changes + 1] = tostring(change)
    end)
  )");
  EXPECT_EQ(Eval("VORN.GetMaxHealth(brute)"), "480.0");
  Run("VORN.AddHealth(brute, 1000)");
  EXPECT_EQ(Eval("VORN.GetHealth(brute)"), "480.0");
  Run("VORN.AddHealth(brute, -1000)");
  EXPECT_EQ(Eval("VORN.GetHealth(brute)"), "0.0");
  EXPECT_EQ(Eval("VORN.UnitIsAlive(brute)"), "true");  // no death from a vitals setter
  Run("VORN.SetHealth(brute, 300) VORN.SetMaxHealth(brute, 50)");
  EXPECT_EQ(Eval("VORN.GetHealth(brute)"), "300.0");

  // The shield maximum setter sets the maximum (and only it); GetMaxShield reads it back.
  const FP delayBefore = ShieldOf("brute").MaxRegenerationDelay;
  Run("VORN.SetMaxShield(brute, 77)");
  EXPECT_EQ(Eval("VORN.GetMaxShield(brute)"), "77.0");
  EXPECT_EQ(ShieldOf("brute").MaxRegenerationDelay, delayBefore);
  Run("VORN.SetMaxShield(brute, -1)");  // no sign check for the shield
  EXPECT_EQ(Eval("VORN.GetMaxShield(brute)"), "-1.0");

  ApiSupport::ThrowTriggerErrorAsException = true;
  EXPECT_EQ(Eval("VORN.SetMaxHealth(brute, -1)"), "SetMaxHealth error: value <-1> cannot be negative number.");
  EXPECT_EQ(Eval("VORN.SetMaxManaAsync(VORN.UnitNull, -1)"), "SetMaxManaAsync error: unit <" + Eval("tostring(VORN.UnitNull)") + "> does not exist.");
  EXPECT_EQ(Eval("VORN.GetShield(VORN.UnitNull)"), "GetShield error: unit <" + Eval("tostring(VORN.UnitNull)") + "> does not exist.");
  ApiSupport::ThrowTriggerErrorAsException = false;
  EXPECT_EQ(Eval("VORN.GetMaxHealth(brute)"), "50.0");

  // Gold: the event runs at once, also for a change of 0.
  const std::string gold = Eval("VORN.GetGold(1)");
  Run("changes = {} VORN.AddGold(1, 5) VORN.SetGold(1, 40) VORN.SetGold(1, 40) VORN.AddGold(99, 1)");
  EXPECT_EQ(Eval("table.concat(changes, ' ')"), "5 " + std::to_string(40 - std::stoi(gold) - 5) + " 0");
  EXPECT_EQ(Eval("VORN.GetGold(1)"), "40");
  Run("VORN.AddGoldAsync(1, 2)");
  EXPECT_EQ(Eval("VORN.GetGold(1)"), "40");
  Step();
  EXPECT_EQ(Eval("VORN.GetGold(1)"), "42");

  // Tags: the declared list is checked before the unit.
  EXPECT_EQ(Eval("VORN.ApplyTag(VORN.UnitNull, 'Shiny', 1, 1)"), "Script: ApplyTag error: 'Shiny' is not declared in trigger settings.");
  EXPECT_EQ(Eval("VORN.ApplyTag(VORN.UnitNull, 'Hasted', 1, 1)"), "ApplyTag called on non-exist unit <" + Eval("tostring(VORN.UnitNull)") + ">");
  Run("VORN.ApplyTag(brute, 'Hasted', 0, 2) VORN.ApplyTag(brute, 'Hasted', 0, 3)");
  EXPECT_EQ(Eval("VORN.GetUnitTagCount(brute, 'Hasted')"), "5.0");
  Run("VORN.RemoveTag(brute, 'Hasted', 0)");
  EXPECT_EQ(Eval("VORN.GetUnitTagCount(brute, 'Hasted')"), "0.0");
  EXPECT_EQ(Eval("VORN.GetUnitTagCount(brute, 'Shiny')"), "0.0");

  // Position: the 2D setters put the unit at height 0; the queued form resolves strictly.
  Run("VORN.SetUnitPosition3D(brute, 1, 5, 2)");
  EXPECT_EQ(Eval("tostring(VORN.GetUnitPosition3D(brute))"), "(1,5,2)");
  Run("VORN.SetUnitPosition2D(brute, 7, 8)");
  EXPECT_EQ(Eval("tostring(VORN.GetUnitPosition3D(brute))"), "(7,0,8)");
  EXPECT_EQ(Eval("VORN.SetUnitPosition2DAsync(VORN.UnitNull, 1, 1)"), "Unit " + Eval("tostring(VORN.UnitNull)") + " doesn't exist");
}

TEST_F(GameApiTest, OrdersCastsEffectsBehavioursAndActorActionsCheckFirstAndQueue) {
  Start(R"(
    grunt = VORN.CreateUnit(-1, 2, "Grunt", 3, 4, 0, 1)
    tower = VORN.CreateUnit(1, 1, "ArrowTower", 6, 18, 0, 1)
  )");
  const std::size_t queued = game->Actions().QueuedCount();
  Run("VORN.Move(grunt, 5, 5) VORN.Attack(tower, grunt) VORN.Move(VORN.UnitNull, 1, 1)");
  EXPECT_EQ(game->Actions().QueuedCount(), queued + 2);

  ApiSupport::ThrowTriggerErrorAsException = true;
  const std::string null = Eval("tostring(VORN.UnitNull)");
  EXPECT_EQ(Eval("VORN.Attack(VORN.UnitNull, grunt)"), "Attack called on non-exist unit <" + null + ">");
  EXPECT_EQ(Eval("VORN.Attack(tower, VORN.UnitNull)"), "Attack called to attack non-exist unit <" + null + ">");
  // A missing target is silent even with an unknown ability; the position form checks the name first.
  EXPECT_EQ(Eval("VORN.CastAbility('Nope', tower, VORN.UnitNull, true)"), "nil");
  EXPECT_EQ(Eval("VORN.CastAbilityAtPosition('Nope', VORN.UnitNull, 1, 1, true)"), "Invalid ability name <Nope> to cast at position.");
  EXPECT_EQ(Eval("VORN.IsUnitAbilityEnabled(tower, 'Nope')"), "IsUnitAbilityEnabled error: ability <Nope> does not exist.");
  EXPECT_EQ(Eval("VORN.GetAbilityCost('Nope')"), "GetAbilityCost error: ability <Nope> does not exist.");

  // Effects: name checks first, then the units of the four-argument form.
  EXPECT_EQ(Eval("VORN.CreateEffect('', grunt)"), "Script: CreateEffect called with empty effect name.");
  EXPECT_EQ(Eval("VORN.CreateEffect('Fireworks', grunt)"), "Script: Fireworks is not a valid effect name.");
  EXPECT_EQ(Eval("VORN.CreateEffect('BruteSmash', grunt)"), "Script: BruteSmash is not declared in trigger settings.");
  EXPECT_EQ(Eval("VORN.CreateEffect('ApplyHaste', VORN.UnitNull)"), "nil");
  EXPECT_EQ(Eval("VORN.CreateEffect('ApplyHaste', tower, tower, VORN.UnitNull)"), "Script: CreateEffect error, invalid target " + null + ".");
  const std::size_t beforeEffect = game->Actions().QueuedCount();
  Run("VORN.CreateEffect('ApplyHaste', tower, 2, 3)");
  EXPECT_EQ(game->Actions().QueuedCount(), beforeEffect + 1);

  // Behaviours: catalog and declared list, single quotes at once and double quotes queued.
  EXPECT_EQ(Eval("VORN.ApplyBehaviorCount(grunt, 'Nope', 1)"), "Behavior 'Nope' cannot be found.");
  EXPECT_EQ(Eval("VORN.ApplyBehaviorCountAsync(grunt, 'Nope', 1)"), "Behavior \"Nope\" cannot be found.");
  EXPECT_EQ(Eval("VORN.ApplyBehaviorCount(VORN.UnitNull, 'Haste', 1)"), "ApplyBehaviorCount called on non-existing unit " + null);
  EXPECT_EQ(Eval("VORN.SetBehaviorDuration(grunt, 'Haste', 3, false)"), "Unit " + Eval("tostring(grunt)") + " doesn't have bahavior 'Haste'.");

  // Bounty at once.
  Run("VORN.SetGoldBounty(grunt, 12.5)");
  EXPECT_EQ(Eval("VORN.GetUnitBounty(grunt)"), "12.5");

  // Actor actions: indices from 0; the target name is limited to 31 bytes of UTF-8, so 16
  // two-byte characters (32 bytes) are refused although they are only 16 characters.
  EXPECT_EQ(Eval("VORN.CompileActorAction('{}')"), "0");
  EXPECT_EQ(Eval("VORN.CompileActorAction('{}')"), "1");
  EXPECT_NE(Eval("VORN.CompileActorAction('{not json')"), "2");
  const std::string tooLong = "Complied actor action has a target actor name too long (limit is 31).";
  EXPECT_EQ(Eval("VORN.SendActorAction(grunt, 0, string.rep('a', 31))"), "nil");
  EXPECT_EQ(Eval("VORN.SendActorAction(grunt, 0, string.rep('a', 32))"), tooLong);
  EXPECT_EQ(Eval("VORN.SendActorAction(grunt, 0, string.rep('\\u{e9}', 15) .. 'a')"), "nil");
  EXPECT_EQ(Eval("VORN.SendActorAction(grunt, 0, string.rep('\\u{e9}', 16))"), tooLong);
  EXPECT_EQ(Eval("VORN.SendActorAction(VORN.UnitNull, 0, string.rep('a', 40))"), tooLong);
}

TEST_F(GameApiTest, GameFlowSetsTheClockTheWavesAndTheEnd) {
  Start(R"(
    VORN.LogEndGameNumberValue("n", 2.5)
    VORN.LogEndGameStringValue("s", "text")
  )");
  struct Case {
    const char* statements;
    const char* expression;
    const char* expected;
  } cases[] = {
      {"VORN.SetUpdateFrequency(10)", "VORN.GetUpdateFrequency()", "4.0"},
      {"VORN.SetUpdateFrequency(0.1)", "VORN.GetUpdateFrequency()", "0.25"},
      {"VORN.ClearUpdateFrequency()", "VORN.GetUpdateFrequency()", "1.0"},
      {"VORN.SetSpeedFactor(-2)", "VORN.GetSpeedFactor()", "0.0"},
      {"VORN.ClearTimeScale()", "VORN.GetSpeedFactor()", "1.0"},
      {"", "VORN.GetTimeScale()", "1.0"},
      {"VORN.PauseCallWaveTimer()", "VORN.GetTotalWaveCount()", "3"},
      {"", "VORN.IsWaveSpawning()", "false"},
  };
  for (const Case& c : cases) {
    Run(c.statements);
    EXPECT_EQ(Eval(c.expression), c.expected) << c.statements;
  }
  // Random draws are whole thousandths inside the bounds.
  Run("draws = {} for i = 1, 200 do draws[i] = VORN.Random(0, 1) end");
  EXPECT_EQ(Eval("(function() for _, d in ipairs(draws) do local m = d * 1000 "
                 "if d < 0 or d > 1 or math.abs(m - math.floor(m + 0.5)) > 0.01 then return d end end return 'ok' end)()"),
            "ok");
  EXPECT_EQ(Eval("VORN.AddDynamicSpawnWaves(-1, 5)"), "Trigger callback is not a lua function.");
  EXPECT_EQ(Eval("VORN.GetTotalWaveCount()"), "-1");  // the count stays after the refused callback
  EXPECT_EQ(std::get<double>(game->EndGame().EndGameStats.at("n")), 2.5);
  EXPECT_EQ(std::get<std::string>(game->EndGame().EndGameStats.at("s")), "text");

  Run("VORN.SetVictoryForPlayer(1, 'scripted')");
  Step(2);
  ASSERT_TRUE(game->EndGame().GameEnded());
  EXPECT_EQ(game->EndGame().GetEndStatusForPlayer(1), Sim::EndGameSystem::EndStatus::Victory);
  Run("VORN.SetDefeat()");
  Step();
  EXPECT_EQ(game->EndGame().GetEndStatusForPlayer(1), Sim::EndGameSystem::EndStatus::Victory);
}


// The host counts script timers down by the game's scaled step: a periodic timer of 2 s with
// three lives runs three times, 2 s apart; the level's user data reaches the scripts.
TEST_F(GameApiTest, HostTimersElapseEveryPeriodAndUserDataIsBound) {
  Start(R"(
    times = {}
    VORN.TriggerAddTimerEventPeriodic(function() times[#times + 1] = VORN.GetGameTime() end, 2, 3)
  )");
  Step(16 * 9);
  EXPECT_EQ(Eval("#times"), "3");
  EXPECT_EQ(Eval("times[2] - times[1]"), "2.0");
  EXPECT_EQ(Eval("times[3] - times[2]"), "2.0");
  EXPECT_EQ(Eval("times[1] >= 2 and times[1] < 2.2"), "true");
  EXPECT_EQ(host->TimersCreated(), 1);
  EXPECT_EQ(host->TimerFirings(), 3);
  EXPECT_EQ(Eval("VORN.GetCustomDataByInstance('WaveReward', 'AfterWave02').gold"), "50");
  EXPECT_EQ(Eval("VORN.GetDefaultCustomDataByType('WaveReward').message"), "wave.bonus");
}

// Real-time timers count the wall-clock length of each tick at the game's recorded pace: a
// second of them is 16 ticks plainly, 32 with the recorded fast-forward on (the ticks come twice
// as often), and the developer speed and pause, which no recording holds, change nothing.
TEST_F(GameApiTest, HostRealTimeTimersFollowTheRecordedFastForwardAndNotTheDeveloperSpeed) {
  Start(R"(
    real = {}
    VORN.TriggerAddTimerEventPeriodicIndefinite(function() real[#real + 1] = VORN.GetGameTime() end, 1, true)
  )");
  Step(16 * 3);
  ASSERT_EQ(Eval("#real"), "3");
  EXPECT_EQ(Eval("real[3] - real[2]"), "1.0");

  game->Input().SetFastForward(true);
  game->Input().DebugSpeedUp();
  game->Input().DebugSpeedUp();
  Step(32 * 3);
  ASSERT_EQ(Eval("#real"), "6");
  EXPECT_EQ(Eval("real[6] - real[5]"), "2.0");

  // Paused by the developer key and stepped tick by tick: still 32 ticks a second.
  game->Input().DebugPause();
  Step();
  for (int i = 0; i < 40; ++i) {
    game->Input().DebugStep();
    Step(2);
  }
  ASSERT_EQ(Eval("#real"), "7");
  EXPECT_EQ(Eval("real[7] - real[6]"), "2.0");

  game->Input().SetFastForward(false);
  game->Input().ResetDebugSpeed();
  game->Input().DebugPause();
  Step(16 * 3);
  EXPECT_EQ(Eval("real[#real] - real[#real - 1]"), "1.0");
}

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

class GameApiMoreTest : public GameApiTest {
 protected:
  // The entity of a unit handle that a script variable holds.
  Sim::Entity Unit(const std::string& handle) {
    const std::string index = Eval(handle + ".UnsafeEntity.Index");
    const std::string version = Eval(handle + ".UnsafeEntity.Version");
    for (const auto e : game->Actions().GetUnitComponentGroup().ToEntityArray())
      if (std::to_string(e.Index) == index && std::to_string(e.Version) == version) return e;
    ADD_FAILURE() << "no unit " << index << ":" << version;
    return {};
  }
  std::string EntityOf(const std::string& handle) { return Unit(handle).ToString(); }
  VORN::Platform::Ecs::EntityManager& Manager() { return game->World().SimulationWorld().EntityManager(); }
  std::string Null() { return Eval("tostring(VORN.UnitNull)"); }
};

// Script generators are seeded FRandom streams of their own: equal seeds give equal sequences,
// draws run from 1 to max (max..1 below 1), and a handle is only good for the level's generators.
TEST_F(GameApiMoreTest, ScriptRandomGeneratorsDrawTheSeededSequence) {
  Start(R"(
    a = VORN.NewRandomGenerator(42)
    b = VORN.NewRandomGenerator(42)
    other = VORN.NewRandomGenerator(43)
    function draws(g, max, n) local t = {} for i = 1, n do t[i] = VORN.NextRandomInteger(g, max) end return table.concat(t, ' ') end
  )");
  const std::string fromA = Eval("draws(a, 6, 20)");
  EXPECT_EQ(Eval("draws(b, 6, 20)"), fromA);
  EXPECT_NE(Eval("draws(other, 6, 20)"), fromA);
  VORN::Engine::Common::FixedPointMath::FRandom expected(42);
  std::string text;
  for (int i = 0; i < 20; ++i) text += (i ? " " : "") + std::to_string(expected.Next(1, 6));
  EXPECT_EQ(fromA, text);
  // Drawing from one generator leaves the others and the shared one alone.
  EXPECT_EQ(Eval("draws(VORN.NewRandomGenerator(42), 6, 20)"), fromA);

  EXPECT_EQ(Eval("draws(a, 1, 50)"), Eval("string.rep('1 ', 49) .. '1'"));
  EXPECT_EQ(Eval("(function() for i = 1, 200 do local v = VORN.NextRandomInteger(a, -2) "
                 "if v < -2 or v > 1 then return v end end return 'ok' end)()"),
            "ok");
  EXPECT_EQ(Eval("tostring(a)"), "FRandom(0)");
  // A forged handle, a plain table and an out-of-range index.
  // Scripts cannot read the handle's metatable; the forged handles get it from here.
  lua_State* L = dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine())->State();
  luaL_getmetatable(L, "VORN.RandomGenerator");
  lua_setglobal(L, "RANDOM_META");
  EXPECT_EQ(Eval("getmetatable(a)"), "false");
  EXPECT_EQ(Eval("VORN.NextRandomInteger(setmetatable({Id = 99}, RANDOM_META), 3)"),
            "NextRandomInteger: not a random generator of this level.");
  EXPECT_EQ(Eval("VORN.NextRandomInteger(setmetatable({Id = -1}, RANDOM_META), 3)"),
            "NextRandomInteger: not a random generator of this level.");
  EXPECT_EQ(Eval("VORN.NextRandomInteger({Id = 0}, 3)"), std::string(kInvalid) + "NextRandomInteger!");
}

// Dynamic waves take the triggering wave id and queue behind the waiting waves; script groups
// are named by later waves; bad names raise before anything is queued.
TEST_F(GameApiMoreTest, SpawnWavesAndGroupsFromScripts) {
  Start(R"(
    VORN.RegisterSpawnGroup("Pair", {{unit = "Grunt", delay = 0, offset = 0.25}, {unit = "Grunt", delay = 0.5, offset = 0.75}})
  )");
  auto& spawn = game->Spawn();
  const std::size_t queued = spawn.QueuedWaveCount();
  const std::string wave = R"({total_gold = 30, start_delay = 1, call_wave_countdown = 5,
      groups = {{name = "g", route_name = "MainLane", group_pattern = "Pair", pattern = "Steady", count = 2}},
      behaviors = {{name = "Haste", stack = 1}}})";
  Run("VORN.TriggeringWaveId = 9 VORN.AddSpawnWave(" + wave + ")");
  EXPECT_EQ(spawn.QueuedWaveCount(), queued + 1);

  EXPECT_NE(Eval("VORN.RegisterSpawnGroup('Bad', {{unit = 'Dragon', delay = 0, offset = 0}})"), "nil");
  EXPECT_NE(Eval("VORN.AddSpawnWave({groups = {{route_name = 'NoLane', unit = 'Grunt', pattern = 'Steady', count = 1}}})"), "nil");
  EXPECT_EQ(spawn.QueuedWaveCount(), queued + 1);
  EXPECT_EQ(Eval("VORN.AddSpawnWave(5)"), std::string(kInvalid) + "AddSpawnWave!");

  // Call every wave: the last one is the script's, with its id and its group's units.
  std::int32_t lastId = 0;
  for (int i = 0; i < 10 && spawn.CallNextWave(); ++i) lastId = spawn.CurrentWaveId();
  EXPECT_EQ(lastId, 9);
}

// The weapon modifiers reach scripts as records, and ApplyModifier applies a record in fixed
// point as the engine's modifier does.
TEST_F(GameApiMoreTest, WeaponModifiersAndApplyModifier) {
  Start(R"(
    tower = VORN.CreateUnit(1, 1, "ArrowTower", 6, 18, 0, 1)
    function fields(m) return string.format('%g %g %g %g %g %g', m.scaled, m.unscaled, m.additive_factor,
      m.positive_unified_factor, m.negative_unified_factor, m.multiplier_factor) end
  )");
  EXPECT_EQ(Eval("fields(VORN.GetUnitWeaponAttackSpeedModifier(tower, 'ArrowTowerBow'))"), "0 0 0 0 0 0");
  // Haste applies at once, and its attack speed modifier is on the weapon before the call returns.
  Run("VORN.ApplyBehavior(tower, 'Haste', 1)");
  EXPECT_EQ(Eval("string.format('%.3f', VORN.GetUnitWeaponAttackSpeedModifier(tower, 'ArrowTowerBow').additive_factor)"), "0.300");
  EXPECT_EQ(Eval("fields(VORN.GetUnitWeaponDamageModifier(tower, 'ArrowTowerBow'))"), "0 0 0 0 0 0");

  ApiSupport::ThrowTriggerErrorAsException = true;
  const std::string tower = Eval("tostring(tower)");
  EXPECT_EQ(Eval("VORN.GetUnitWeaponCriticalChanceModifier(tower, 'Nope')"),
            "GetUnitWeaponCriticalChanceModifier error: weapon <Nope> does not exist.");
  EXPECT_EQ(Eval("VORN.GetUnitWeaponDamageModifier(tower, 'GruntClaws')"),
            "GetUnitWeaponDamageModifier error: Unit <" + tower + "> does not have weapon <GruntClaws> attached.");
  EXPECT_EQ(Eval("VORN.GetUnitWeaponDamageModifier(VORN.UnitNull, 'GruntClaws')"),
            "GetUnitWeaponDamageModifier error: unit <" + Null() + "> does not exist.");
  ApiSupport::ThrowTriggerErrorAsException = false;
  EXPECT_EQ(Eval("fields(VORN.GetUnitWeaponDamageModifier(VORN.UnitNull, 'GruntClaws'))"), "0 0 0 0 0 0");

  struct Case {
    const char* record;
    float value;
    VORN::Engine::Data::BehaviorModifier modifier;
  } cases[] = {
      {"{}", 10, {}},
      {"{scaled = 1, additive_factor = 0.5}", 10, {FP(1), FP::Zero, FP::FromFloat(0.5f), FP::Zero, FP::Zero, FP::Zero}},
      {"{unscaled = -2, multiplier_factor = 1}", 3, {FP::Zero, FP(-2), FP::Zero, FP::Zero, FP::Zero, FP(1)}},
      {"{positive_unified_factor = 0.3, negative_unified_factor = -0.1}", 7.5f,
       {FP::Zero, FP::Zero, FP::Zero, FP::FromFloat(0.3f), FP::FromFloat(-0.1f), FP::Zero}},
      {"{scaled = 'x', additive_factor = true}", 4, {}},  // fields of another type count as 0
  };
  for (const Case& c : cases) {
    const float expected = c.modifier.Apply(FP::FromFloat(c.value)).AsFloat();
    EXPECT_EQ(Eval("string.format('%.6f', VORN.ApplyModifier(" + std::string(c.record) + ", " + std::to_string(c.value) + "))"),
              std::string(Eval("string.format('%.6f', " + std::to_string(expected) + ")")))
        << c.record;
  }
  // A record read back from a getter goes into ApplyModifier unchanged.
  EXPECT_EQ(Eval("string.format('%.2f', VORN.ApplyModifier(VORN.GetUnitWeaponAttackSpeedModifier(tower, 'ArrowTowerBow'), 10))"),
            "13.00");
}

// The rally point is the unit's offset plus its place; selection at once and queued; waypoint
// options with natural dispersal measured from where the unit stands.
TEST_F(GameApiMoreTest, RallyPointSelectionAndWaypointOptions) {
  Start(R"(
    tower = VORN.CreateUnit(1, 1, "ArrowTower", 6, 18, 0, 1)
    grunt = VORN.CreateUnit(-1, 2, "Grunt", 12, 12.5, 0, 1)
  )");
  Manager().SetComponentData(Unit("tower"), Sim::RallyPointComponent{FVector(FP(2), FP(5), FP(-3))});
  EXPECT_EQ(Eval("tostring(VORN.GetUnitRallyPoint(tower))"), "(8,15)");
  ApiSupport::ThrowTriggerErrorAsException = true;
  EXPECT_EQ(Eval("VORN.GetUnitRallyPoint(VORN.UnitNull)"), "GetUnitRallyPoint called on non-exist unit <" + Null() + ">");
  EXPECT_EQ(Eval("VORN.ApplyWaypoint(grunt, {waypoint_name = 'NoLane'})"), "ApplyWaypoint error: calling on non-existing waypoint NoLane");
  EXPECT_EQ(Eval("VORN.ApplyWaypoint(VORN.UnitNull, {waypoint_name = 'MainLane'})"),
            "ApplyWaypoint error: calling on non-existing unit " + Null());
  ApiSupport::ThrowTriggerErrorAsException = false;
  EXPECT_EQ(Eval("tostring(VORN.GetUnitRallyPoint(VORN.UnitNull))"), "(0,0)");

  // Selection: the sync forms at once, the plain forms later in the drain.
  Run("VORN.SelectUnitSync(tower)");
  EXPECT_EQ(Eval("VORN.IsUnitSelected(tower)"), "true");
  Run("VORN.DeselectUnitSync(tower) VORN.SelectUnit(grunt)");
  EXPECT_EQ(Eval("VORN.IsUnitSelected(tower)"), "false");
  EXPECT_EQ(Eval("VORN.IsUnitSelected(grunt)"), "false");
  Step();
  EXPECT_EQ(Eval("VORN.IsUnitSelected(grunt)"), "true");
  EXPECT_EQ(Eval("VORN.IsUnitSelected(VORN.UnitNull)"), "false");

  // Natural dispersal is measured now (clamped); a given one is taken as it is.
  const auto& lanes = *level->WaypointsData;
  VORN::Engine::Data::Waypoints* lane = nullptr;
  ASSERT_TRUE(lanes.TryGet("MainLane", lane));
  const auto dispersalOf = [&](const std::string& arguments) {
    Run("VORN.ApplyWaypoint(grunt, " + arguments + ")");
    Step();
    return Manager().GetComponentData<Sim::Movement::WaypointsMoveComponent>(Unit("grunt")).Dispersal;
  };
  const FVector at = Manager().GetComponentData<Sim::Components::PositionComponent>(Unit("grunt")).Value;
  const FP natural = Sim::AreaSearch::CalcDispersalFromPosition(lanes, lane->Id, 1, at, true);
  EXPECT_EQ(dispersalOf("{waypoint_name = 'MainLane', dispersal = 0.9, use_natural_dispersal = true, node_index = 1}"), natural);
  EXPECT_EQ(dispersalOf("{waypoint_name = 'MainLane', dispersal = 1.5, node_index = 1}"), FP::FromFloat(1.5f));
  EXPECT_EQ(dispersalOf("'MainLane', 0.25"), FP::FromFloat(0.25f));
}

// Tower limits change at once; upgrades are applied in the upgrade system's next update and an
// unknown name reports.
TEST_F(GameApiMoreTest, TowerLimitsAndUpgrades) {
  Start("");
  auto* limits = game->World().GetExistingSimulationSystem<Sim::TowerBuildLimitSystem>();
  auto* upgrades = game->World().GetExistingSimulationSystem<Sim::UpgradeSystem>();
  ASSERT_NE(limits, nullptr);
  ASSERT_NE(upgrades, nullptr);
  Step();
  ASSERT_TRUE(limits->Limits().has_value());
  const auto before = *limits->Limits();
  Run("VORN.IncreaseTowerBuildLimit(2)");
  for (const auto& [card, limit] : *limits->Limits()) EXPECT_EQ(limit.Limit, before.at(card).Limit + 2) << limit.Name;
  EXPECT_FALSE(limits->NoLimits);
  Run("VORN.RemoveTowerBuildLimit()");
  EXPECT_TRUE(limits->NoLimits);

  VORN::Engine::Data::UpgradeInfo* upgrade = nullptr;
  ASSERT_TRUE(level->UpgradeData->TryGet("SharperArrows", upgrade));
  Run("VORN.SetUpgradeLevelAsync('SharperArrows', 2)");
  EXPECT_EQ(upgrades->UpgradeLevel(upgrade->Id), 0);
  Step();
  EXPECT_EQ(upgrades->UpgradeLevel(upgrade->Id), 2);
  ApiSupport::ThrowTriggerErrorAsException = true;
  EXPECT_EQ(Eval("VORN.SetUpgradeLevelAsync('Nope', 1)"), "Cannot find upgrade with name \"Nope\".");
}

// The at-once behaviour functions change the buffer before they return; the ability effect runs
// at once; the navigation queries ask the level's mesh.
TEST_F(GameApiMoreTest, AtOnceBehavioursAbilityEffectsAndTheNavigationMesh) {
  Start(R"(
    tower = VORN.CreateUnit(1, 1, "ArrowTower", 6, 18, 0, 1)
    brute = VORN.CreateUnit(-1, 2, "Brute", 3, 4, 0, 1)
  )");
  Run("VORN.ApplyBehaviorCount(brute, 'Haste', 0) countAfterApply = VORN.UnitBehaviorStackCount(brute, 'Haste')");
  EXPECT_EQ(Eval("countAfterApply"), "1");
  Run("VORN.RemoveBehavior(brute, 'Haste', 0) countAfterRemove = VORN.UnitBehaviorStackCount(brute, 'Haste')");
  EXPECT_EQ(Eval("countAfterRemove"), "0");
  Run("VORN.ApplyBehaviorWithDuration(brute, 'Haste', 3, false) VORN.SetBehaviorDuration(brute, 'Haste', 2, true)");
  EXPECT_EQ(Eval("VORN.UnitBehaviorStackCount(brute, 'Haste')"), "1");
  // The queued form still waits for the drain.
  Run("VORN.RemoveBehaviorAsync(brute, 'Haste')");
  EXPECT_EQ(Eval("VORN.UnitBehaviorStackCount(brute, 'Haste')"), "1");
  Step();
  EXPECT_EQ(Eval("VORN.UnitBehaviorStackCount(brute, 'Haste')"), "0");

  // The rally cry's effect hastes the towers around the caster before the call returns.
  // Selling the tower through its ability's effect pays the refund before the call returns.
  Run("goldBefore = VORN.GetGold(1) VORN.CastAbilityEffect('SellTower', tower, tower) goldAfter = VORN.GetGold(1)");
  EXPECT_EQ(Eval("goldAfter > goldBefore"), "true");

  // On the lane the mesh is walkable; far outside the level it is not.
  EXPECT_EQ(Eval("VORN.IsPointOnNavMesh(12, 12)"), "true");
  EXPECT_EQ(Eval("tostring(VORN.GetClosestPointOnNavMesh(12, 12))"), "(12,12)");
  EXPECT_EQ(Eval("VORN.IsPointOnNavMesh(500, 500)"), "false");
  EXPECT_EQ(Eval("tostring(VORN.GetClosestPointOnNavMesh(500, 500))"), "(0,0)");
}

// Props and navmesh cuts through the terrain's prop controller: a cut takes the prop's
// outline (turned and scaled as the prop is) out of the level's navmesh and gives it back when
// switched off; visibility is the prop's own; unknown tags and cuts are logged and change
// nothing.
TEST_F(GameApiMoreTest, NavmeshCutsFollowTheirPropAndUnknownTagsAreLogged) {
  Start("");
  auto* paths = game->World().GetExistingSimulationSystem<Sim::PathfindingSystem>();
  ASSERT_NE(paths, nullptr);
  namespace Mv = Sim::Movement;
  Mv::PropPlacementControl props;
  auto gate = std::make_shared<Mv::PropInstance>();
  gate->Transform.Position = {12.0f, 0.5f, 12.0f};
  // A quarter turn about the vertical axis, and twice as long along the mesh's own x: the cut
  // reaches three units along z and 1.5 along x.
  gate->Transform.Rotation = {0.0f, 0.70710678f, 0.0f, 0.70710678f};
  gate->Transform.LocalScale = {2.0f, 1.0f, 1.0f};
  auto box = std::make_shared<Mv::PropTemplate>();
  for (float x : {-1.5f, 1.5f})
    for (float y : {0.0f, 2.0f})
      for (float z : {-1.5f, 1.5f}) box->MeshVertices.push_back({x, y, z});
  props.m_propTagInstanceDic["Gate"] = {gate, box};
  paths->SetPropPlacementControl(&props);

  const auto probe = [&] {
    return Eval("table.concat({tostring(VORN.IsPointOnNavMesh(12, 12)), tostring(VORN.IsPointOnNavMesh(12, 14.5)), "
                "tostring(VORN.IsPointOnNavMesh(14.5, 12))}, ' ')");
  };
  ASSERT_EQ(probe(), "true true true");
  VORN::Platform::CapturingLogSink log;
  Run("VORN.AddNavmeshCut('Gate')");
  EXPECT_EQ(probe(), "false false true");
  Run("VORN.EnableNavmeshCut('Gate', false)");
  EXPECT_EQ(probe(), "true true true");
  Run("VORN.EnableNavmeshCut('Gate', true)");
  EXPECT_EQ(probe(), "false false true");
  EXPECT_TRUE(log.Messages(VORN::Platform::LogLevel::Error).empty());
  Run("VORN.SetPropVisibility('Gate', false)");
  EXPECT_FALSE(gate->Active);
  Run("VORN.SetPropVisibility('Gate', true)");
  EXPECT_TRUE(gate->Active);

  Run("VORN.AddNavmeshCut('Gate') VORN.AddNavmeshCut('Wall') VORN.EnableNavmeshCut('Wall', true) "
      "VORN.SetPropVisibility('\xff\xfe', false)");
  EXPECT_EQ(log.Messages(VORN::Platform::LogLevel::Error),
            (std::vector<std::string>{"Create NavmeshCut failed! NavmeshCut \"Gate\" is already exists!",
                                      "No prop found by Tag \"Wall\"", "EnableNavmeshCut failed! NavmeshCut \"Wall\" doesn't exist!",
                                      "No prop found by Tag \"\xff\xfe\""}));
  EXPECT_EQ(paths->NavmeshCuts().size(), 1u);
  EXPECT_EQ(probe(), "false false true");

  // Without a prop controller (a level without props) every tag is unknown.
  paths->SetPropPlacementControl(nullptr);
  log.Clear();
  Run("VORN.SetPropVisibility('Gate', false)");
  EXPECT_EQ(log.Messages(VORN::Platform::LogLevel::Error), (std::vector<std::string>{"No prop found by Tag \"Gate\""}));
  EXPECT_TRUE(gate->Active);
}

// Every vitals function on a missing unit, with its own reaction: reported ones raise while
// reported errors are raised, logged ones write "Script: " and the text, silent ones do neither.
TEST_F(GameApiMoreTest, EveryVitalsFunctionReactsToAMissingUnitWithItsOwnText) {
  Start("");
  VORN::Platform::Build::OutputDebugLog = true;
  ApiSupport::ThrowTriggerErrorAsException = true;
  const std::string null = Null();
  enum Reaction { Silent, Log, Report };
  struct Case {
    const char* function;
    bool getter;
    Reaction reaction;
  } cases[] = {
      {"GetHealth", true, Silent},           {"AddHealth", false, Log},           {"AddHealthAsync", false, Silent},
      {"SetHealth", false, Log},             {"SetHealthValueAsync", false, Silent}, {"GetMaxHealth", true, Report},
      {"SetMaxHealth", false, Report},       {"SetMaxHealthAsync", false, Report}, {"GetMana", true, Silent},
      {"AddMana", false, Log},               {"AddManaAsync", false, Silent},      {"SetMana", false, Log},
      {"SetManaValueAsync", false, Silent},  {"GetMaxMana", true, Report},         {"SetMaxMana", false, Report},
      {"SetMaxManaAsync", false, Report},    {"GetShield", true, Report},          {"AddShield", false, Report},
      {"AddShieldAsync", false, Report},     {"SetShield", false, Report},         {"SetShieldValueAsync", false, Report},
      {"GetMaxShield", true, Report},        {"SetMaxShield", false, Report},      {"SetMaxShieldAsync", false, Report},
  };
  for (const Case& c : cases) {
    CapturingLogSink log;
    const std::string call = std::string("VORN.") + c.function + (c.getter ? "(VORN.UnitNull)" : "(VORN.UnitNull, -5)");
    const std::string result = Eval(call);
    const std::vector<std::string> errors = log.Messages(LogLevel::Error);
    switch (c.reaction) {
      case Silent:
        EXPECT_EQ(result, c.getter ? "0.0" : "nil") << call;
        EXPECT_TRUE(errors.empty()) << call;
        break;
      case Log:
        EXPECT_EQ(result, "nil") << call;
        EXPECT_EQ(errors, std::vector<std::string>{"Script: " + std::string(c.function) + " called on invalid unit " + null + "."}) << call;
        break;
      case Report:
        EXPECT_EQ(result, std::string(c.function) + " error: unit <" + null + "> does not exist.") << call;
        break;
    }
  }
  // Reported without raising, a getter gives 0.
  ApiSupport::ThrowTriggerErrorAsException = false;
  EXPECT_EQ(Eval("VORN.GetMaxShield(VORN.UnitNull)"), "0.0");
}

// The local player's side, recorded.
class RecordingLocalPlayer final : public ScriptLocalPlayer {
 public:
  void EnqueueExitTargetingMode() override { events.push_back("exit"); }
  void EnqueueActivateAbilityForUnit(std::int32_t abilityId, Sim::Entity unit) override {
    events.push_back("activate " + std::to_string(abilityId) + " " + unit.ToString());
  }
  void ShowFeedbackMessage(const std::string& text, bool translate) override {
    events.push_back((translate ? "feedback key " : "feedback text ") + text);
  }
  void SetSpeedTurbo(bool turbo) override { events.push_back(turbo ? "turbo on" : "turbo off"); }
  std::string Level() override { return "Levels/Stage1"; }
  std::string LevelName() override { return "Stage \xc3\xa9"; }
  void PlayLevel(const std::string& path, const std::string& displayName) override {
    events.push_back("play " + path + " | " + displayName);
  }
  void PlayLevelWithData(const std::string& path, const std::string& displayName, const std::optional<std::string>& data,
                         const std::optional<std::vector<std::string>>& usedUnits) override {
    std::string units = usedUnits ? "units" : "no units";
    if (usedUnits)
      for (const std::string& unit : *usedUnits) units += " " + unit;
    events.push_back("play " + path + " | " + displayName + " with " + (data ? "data " + *data : "no data") + ", " + units);
  }
  void EnterMultiplayerLevel(const std::string& level, const std::string& data) override {
    events.push_back("enter multiplayer " + level + " | " + data);
  }
  void ExitMultiplayerLevel(const std::string& result) override { events.push_back("exit multiplayer " + result); }
  void SetMouseOverride(std::int32_t button, std::int32_t type) override {
    events.push_back("mouse override " + std::to_string(button) + " " + std::to_string(type));
  }
  void SetTouchDownOverride() override { events.push_back("touch down override"); }
  void SetTouchUpOverride() override { events.push_back("touch up override"); }
  void EnableTouchSwipe() override { events.push_back("swipe"); }
  std::vector<std::string> events;
};

// Registering a pointer trigger hands that kind of event to the scripts; a refused button id
// hands over nothing.
TEST_F(GameApiMoreTest, PointerTriggersTakeOverTheLocalPlayersEvents) {
  Start("");
  RecordingLocalPlayer player;
  host->Runtime().GetWorld().Simulation->LocalPlayer = &player;
  Run("VORN.TriggerAddMouseDownEvent(1, function() end) VORN.TriggerAddMouseUpEvent(2, function() end)");
  Run("VORN.TriggerAddMouseDownEvent(3, function() end)");
  Run("VORN.TriggerAddTouchDownEvent(function() end) VORN.TriggerAddTouchUpEvent(function() end)");
  Run("VORN.TriggerAddSwipeTouchDownEvent(function() end) VORN.TriggerAddSwipeTouchUpEvent(function() end)");
  EXPECT_EQ(player.events, (std::vector<std::string>{"mouse override 1 0", "mouse override 2 1", "touch down override",
                                                     "touch up override", "swipe", "swipe"}));
  host->Runtime().GetWorld().Simulation->LocalPlayer = nullptr;
}

// The HUD's level path and name, and requests to play another level with or without data and
// used units or to enter and leave a multiplayer level; without a local player the names are
// empty and a request changes nothing.
TEST_F(GameApiMoreTest, TheHudsLevelAndRequestsToPlayAnother) {
  Start("");
  EXPECT_EQ(Eval("VORN.GetLevel() .. '|' .. VORN.GetLevelName()"), "|");
  Run("VORN.PlayLevel('Levels/Stage2', 'Two') VORN.Game.EnterMultiplayerLevel('Arena', '{}') VORN.Game.ExitMultiplayerLevel('won')");
  RecordingLocalPlayer player;
  host->Runtime().GetWorld().Simulation->LocalPlayer = &player;
  EXPECT_EQ(Eval("VORN.GetLevel()"), "Levels/Stage1");
  EXPECT_EQ(Eval("VORN.GetLevelName()"), "Stage \xc3\xa9");
  Run("VORN.PlayLevel('Levels/Stage2', 'Two')");
  Run("VORN.PlayLevel('Levels/Stage2', 'Two', nil, nil)");
  Run("VORN.PlayLevel('Levels/Stage3', 'Three', 'gold=5')");
  Run("VORN.PlayLevel('Levels/Stage3', 'Three', nil, {'Brute', 'Grunt'})");
  Run("VORN.PlayLevel('Levels/Stage3', 'Three', 'x', {})");
  Run("VORN.Game.EnterMultiplayerLevel('Levels/Arena', '{\"seat\":2}') VORN.Game.ExitMultiplayerLevel('\xff')");
  const std::vector<std::string> expected = {
      "play Levels/Stage2 | Two",
      "play Levels/Stage2 | Two",
      "play Levels/Stage3 | Three with data gold=5, no units",
      "play Levels/Stage3 | Three with no data, units Brute Grunt",
      "play Levels/Stage3 | Three with data x, units",
      "enter multiplayer Levels/Arena | {\"seat\":2}",
      "exit multiplayer \xff",
  };
  EXPECT_EQ(player.events, expected);
  EXPECT_EQ(Eval("VORN.PlayLevel('Levels/Stage3', 'Three', {})"), "PlayLevel: the level data must be a string.");
  EXPECT_EQ(Eval("VORN.PlayLevel('Levels/Stage3')"), std::string(kInvalid) + "PlayLevel!");
  EXPECT_EQ(player.events.size(), expected.size());
  host->Runtime().GetWorld().Simulation->LocalPlayer = nullptr;
}

// The trigger-data log of a multiplayer game, which refuses every read (as a multiplayer input
// proxy does); everything else is a local proxy's.
class RefusingLogProxy final : public Sim::InputProxy {
 public:
  bool DequeueTriggerData(const std::string&, std::vector<std::uint8_t>&) override { throw std::runtime_error("refused"); }
  void EnqueueTriggerData(const std::string&, const std::vector<std::uint8_t>&) override { throw std::runtime_error("refused"); }
  bool DequeueTriggerData(const std::string&, std::string&) override { throw std::runtime_error("refused"); }
  void EnqueueTriggerData(const std::string&, const std::string&) override { throw std::runtime_error("refused"); }
  void RecordOrCheckTriggerFunctionCall(const std::string&, const std::string*) override {}
  bool NextFrame(Sim::FrameInput*& frameInput) override { return inner.NextFrame(frameInput); }
  void RecordInput(const Sim::OneInput& oneInput) override { inner.RecordInput(oneInput); }
  void RecordCheckPoint(const std::string&, std::int32_t, const std::map<std::int32_t, std::vector<std::uint8_t>>&) override {}
  VORN::Platform::Routine Finish() override { return inner.Finish(); }

 private:
  Sim::LocalInputProxy inner{false};
};

// Every peer of a multiplayer game plays the same level, so there the HUD's level is read live
// and never goes near the log (which would refuse it); a camera read, logged, is refused.
TEST_F(GameApiMoreTest, InAMultiplayerGameTheHudsLevelIsReadLive) {
  RefusingLogProxy proxy;
  Start("", &proxy);
  level->IsMultiplayer = true;
  RecordingLocalPlayer player;
  host->Runtime().GetWorld().Simulation->LocalPlayer = &player;
  EXPECT_EQ(Eval("VORN.GetLevel() .. '|' .. VORN.GetLevelName()"), "Levels/Stage1|Stage \xc3\xa9");
  EXPECT_NE(Eval("VORN.GetCameraPitch()").find("refused"), std::string::npos);
  host->Runtime().GetWorld().Simulation->LocalPlayer = nullptr;
}

// Targeting checks the ability, the unit, readiness and cost, and tells the local player what
// it should do; without a local player the same calls change nothing.
TEST_F(GameApiMoreTest, TargetingModeChecksReadinessAndCostBeforeTheLocalPlayerActs) {
  Start(R"(
    ship = VORN.FindUnit("PlayerShip")
    tower = VORN.CreateUnit(1, 1, "ArrowTower", 6, 18, 0, 1)
  )");
  Run("VORN.EnterTargetingMode(ship, 'RallyCry') VORN.ExitTargetingMode() VORN.SetSpeedTurbo(true)");  // no local player
  RecordingLocalPlayer player;
  host->Runtime().GetWorld().Simulation->LocalPlayer = &player;

  // The ship's horn starts on cooldown; once ready, its mana decides, and with enough mana the
  // local input is asked to aim it (it is cast at a location).
  Run("VORN.EnterTargetingMode(ship, 'RallyCry')");
  Run("VORN.SetUnitAbilityCooldown(ship, 'RallyCry', 0)");
  Step(2);
  Run("VORN.SetMana(ship, 10) VORN.EnterTargetingMode(ship, 'RallyCry')");
  Run("VORN.SetMana(ship, 100) VORN.EnterTargetingMode(ship, 'RallyCry')");
  // A targeted ability that is ready and free asks the local input to enter targeting.
  VORN::Engine::Data::AbilityInfo* sell = nullptr;
  ASSERT_TRUE(level->Catalogs().Abilities->TryGet("SellTower", sell));
  sell->Type = vorn::engine::proto::Ability::TARGET;
  Run("VORN.EnterTargetingMode(tower, 'SellTower') VORN.ExitTargetingModeAndDeselectUnits() VORN.ExitTargetingMode() VORN.SetSpeedTurbo(false)");
  const std::vector<std::string> expected = {
      "feedback key ui/ingame/spell_is_not_ready",
      "feedback key ui/ingame/not_enough_mana",
      "activate " + std::to_string(level->Catalogs().Abilities->GetAbilityId("RallyCry")) + " " + EntityOf("ship"),
      "activate " + std::to_string(sell->Id) + " " + EntityOf("tower"),
      "exit",
      "exit",
      "turbo off",
  };
  EXPECT_EQ(player.events, expected);

  ApiSupport::ThrowTriggerErrorAsException = true;
  EXPECT_EQ(Eval("VORN.EnterTargetingMode(VORN.UnitNull, 'Nope')"),
            "EnterTargetingMode error: Invalid ability name <Nope> to enter targeting mode.");
  EXPECT_EQ(Eval("VORN.EnterTargetingMode(VORN.UnitNull, 'SellTower')"), "EnterTargetingMode error: non-existing unit " + Null());
  host->Runtime().GetWorld().Simulation->LocalPlayer = nullptr;
}

// The heroes come from the level's in-game settings (an empty default is none); the play-level
// data only when the trigger context holds it as text.
TEST_F(GameApiMoreTest, HeroesAndPlayLevelDataFromTheLevel) {
  Start("");
  EXPECT_EQ(Eval("VORN.DefaultHero()"), "nil");
  EXPECT_EQ(Eval("type(VORN.ExtraHeros())"), "table");
  EXPECT_EQ(Eval("VORN.GetPlayLevelData()"), "nil");
  level->TriggerContext.emplace();
  (*level->TriggerContext)["PlayLevelData"] = 5;
  EXPECT_EQ(Eval("VORN.GetPlayLevelData()"), "nil");
  (*level->TriggerContext)["PlayLevelData"] = "stage=2";
  EXPECT_EQ(Eval("VORN.GetPlayLevelData()"), "stage=2");
}

// The players of a multiplayer game by their place in it (counted from 1): nil without a game,
// each one's id and name, nil for a name the lobby left out, an error outside the list.
TEST_F(GameApiMoreTest, MultiplayerPlayersAreNamedByTheirPlaceInTheGame) {
  Start("");
  EXPECT_EQ(Eval("VORN.GetMultiplayerGamePlayerId(1)"), "nil") << "a single-player level";
  EXPECT_EQ(Eval("VORN.GetMultiplayerGamePlayerDisplayName(1)"), "nil");
  ASSERT_NE(ScriptingApiTables::CurrentHost, nullptr);
  ScriptingApiTables::CurrentHost->MultiplayerPlayers = [] {
    return std::optional<std::vector<MultiplayerPlayer>>({{"p-7", "Ada"}, {"p-9", std::nullopt}, {"p-\xff", "\xfe\x80"}});
  };
  struct Case {
    const char* call;
    std::string expected;
  };
  const Case cases[] = {
      {"VORN.GetMultiplayerGamePlayerId(1)", "p-7"},
      {"VORN.GetMultiplayerGamePlayerDisplayName(1)", "Ada"},
      {"VORN.GetMultiplayerGamePlayerId(2)", "p-9"},
      {"VORN.GetMultiplayerGamePlayerDisplayName(2)", "nil"},
      {"VORN.GetMultiplayerGamePlayerDisplayName(3) == '\\xfe\\x80'", "true"},  // bytes passed as they are
      {"VORN.GetMultiplayerGamePlayerId(0)", "GetMultiplayerGamePlayerId: player index 0 is outside the 3 players of the game."},
      {"VORN.GetMultiplayerGamePlayerDisplayName(4)",
       "GetMultiplayerGamePlayerDisplayName: player index 4 is outside the 3 players of the game."},
      {"VORN.GetMultiplayerGamePlayerId(-2147483648)",
       "GetMultiplayerGamePlayerId: player index -2147483648 is outside the 3 players of the game."},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.call), c.expected) << c.call;

  // A multiplayer manager that has not joined a game yet lists no players.
  VORN::Engine::Multiplayer::MultiplayerManager lobby;
  host->SetMultiplayer(&lobby);
  EXPECT_EQ(Eval("VORN.GetMultiplayerGamePlayerId(1)"), "GetMultiplayerGamePlayerId: player index 1 is outside the 0 players of the game.");
  host->SetMultiplayer(nullptr);
  EXPECT_EQ(Eval("VORN.GetMultiplayerGamePlayerId(1)"), "nil");
}

}  // namespace

namespace {

// While the host lives it is the interface's host: the Save table writes the level's save
// data, Event.Owner and Save.Owner name the running runtime; all of it goes with the host.
TEST_F(GameApiTest, TheHostServesTheInterfaceTablesWhileItLives) {
  Start("VORN.Save.Set('best', 12) VORN.Save.Set('list', {3, 1, 2})");
  ASSERT_NE(ScriptingApiTables::CurrentHost, nullptr);
  EXPECT_EQ(ScriptingApiTables::Event::Owner(), &host->Runtime());
  EXPECT_EQ(ScriptingApiTables::Save::Owner(), &host->Runtime());
  ASSERT_EQ(game->Level().MapSaveData.count("best"), 1u);
  EXPECT_EQ(game->Level().MapSaveData.at("best").dump(), "12.0");
  EXPECT_EQ(game->Level().MapSaveData.at("list").dump(), "[3,1,2]");
  EXPECT_EQ(Eval("VORN.Save.Get('list')[3]"), "2");
  host.reset();
  EXPECT_EQ(ScriptingApiTables::CurrentHost, nullptr);
  EXPECT_EQ(ScriptingApiTables::Event::Owner(), nullptr);
}

// A delayed call runs once, after the first tick at which the game's scaled time has passed
// the delay; a negative or NaN delay waits one tick; calls still pending when the host goes
// never run; a simulated host answer reaches the script's callback as an input a second later.
TEST_F(GameApiTest, DelayedCallsWaitTheGamesScaledTimeAndRunOnce) {
  Start("");
  struct Case {
    float seconds;
    FP start;
    std::vector<FP> runs;
  };
  std::vector<Case> cases{{0.0f, {}, {}}, {0.5f, {}, {}}, {1.0f, {}, {}}, {-3.0f, {}, {}}, {std::nanf(""), {}, {}}};
  const FP start = game->Input().ScaledGameTime();
  for (Case& c : cases) {
    c.start = start;
    ScriptingApiTables::CallAfterSeconds(c.seconds, [&c, this] { c.runs.push_back(game->Input().ScaledGameTime()); });
  }
  FP step;
  for (int i = 0; i < 16 * 3; ++i) {
    const FP before = game->Input().ScaledGameTime();
    Step();
    if (step == FP::Zero) step = game->Input().ScaledGameTime() - before;
  }
  ASSERT_GT(step, FP::Zero);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    ASSERT_EQ(c.runs.size(), 1u);
    const FP delay = FP::FromFloat(std::isnan(c.seconds) ? 0.0f : std::max(c.seconds, 0.0f));
    EXPECT_GE(c.runs[0], c.start + delay);
    EXPECT_LE(c.runs[0], c.start + delay + step);
    EXPECT_GT(c.runs[0], c.start);  // never inside the call that started it
  }

  auto* engine = dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine());
  const auto number = host->Runtime().TriggerCallbacks().RegisterOnce(engine->Evaluate("return function(v) got = v end", "test"));
  const auto table = host->Runtime().TriggerCallbacks().RegisterOnce(engine->Evaluate("return function(v) gotTable = v end", "test"));
  ScriptingApiTables::EnqueueSimulatedTriggerCallback(number, 42);
  ScriptingApiTables::EnqueueSimulatedTriggerCallback(table, std::string(R"({"gold":7})"));
  Step(16 / 2);
  EXPECT_EQ(Eval("got"), "nil");
  Step(16);
  EXPECT_EQ(Eval("got"), "42");
  EXPECT_EQ(Eval("gotTable.gold"), "7");

  bool ran = false;
  ScriptingApiTables::CallAfterSeconds(0.0f, [&ran] { ran = true; });
  host.reset();
  for (int i = 0; i < 4; ++i) game->Step();
  EXPECT_FALSE(ran);
  ScriptingApiTables::CallAfterSeconds(0.0f, [&ran] { ran = true; });  // no host: dropped
  EXPECT_FALSE(ran);
}

// The sample level starts without an error in the log, and a level can require the shared
// library "json": texts in sorted key order, lists as arrays, and clear errors for what JSON
// cannot hold.
TEST_F(GameApiTest, TheSampleLevelStartsCleanlyAndLevelsShareTheJsonLibrary) {
  CapturingLogSink log;
  Start("json = require 'json'");
  EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{});
  struct Case {
    const char* expression;
    const char* expected;
  };
  const Case cases[] = {
      {"json.encode({b = 1, a = {1, 2, 3}, c = 'x\\n'})", R"({"a":[1,2,3],"b":1,"c":"x\n"})"},
      {"json.encode({})", "{}"},
      {"json.encode({1, 2, nil, 4})", R"({"1":1,"2":2,"4":4})"},
      {"json.encode({[0] = 'z', 'a'})", R"({"0":"z","1":"a"})"},
      {"json.encode({1.5, 0/0, -1/0, 3.0})", "[1.5,null,null,3]"},
      {"json.encode('q\"\\\\\\1')", R"("q\"\\\u0001")"},
      {"json.encode('\\u{e9}')", "\"\xc3\xa9\""},
      {"json.encode(nil)", "null"},
      {"json.decode(json.encode({k = {true, false, 'v'}})).k[3]", "v"},
      {"json.decode('{\"a\":[1,2]}').a[2]", "2"},
      {"json.encode({[1] = 'a', ['1'] = 'b'})", "json.encode: two keys share the text 1"},
      {"json.encode('\\xff')", "json.encode: a text is not valid UTF-8"},
      {"json.encode({f = print})", "json.encode: a function value cannot be written as JSON"},
      {"json.encode({[{}] = 1})", "json.encode: table keys must be texts or numbers, not table"},
      {"(function() local t = {} t.t = t return json.encode(t) end)()",
       "json.encode: the value nests too deeply (or holds itself)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
  EXPECT_NE(Eval("json.decode('[1,')").find("Invalid JSON"), std::string::npos);
  // A long list and a key given many times over stay one entry each.
  EXPECT_EQ(Eval("#json.encode((function() local t = {} for i = 1, 10000 do t[i] = i end return t end)())"), "48895");
  EXPECT_EQ(Eval("json.encode((function() local t = {} for i = 1, 10000 do t.k = i end return t end)())"), R"({"k":10000})");
}

// A sent actor action reaches the world's actor system as one event for the unit, with the
// action's index and its target name, until the next step takes it; a compiled action keeps
// the message the text described.
TEST_F(GameApiTest, SentActorActionsQueueACompiledActionEventForTheUnit) {
  Start(R"(
    grunt = VORN.CreateUnit(-1, 2, "Grunt", 3, 4, 0, 1)
  )");
  Step();
  auto* actors = game->World().GetExistingPresentationSystem<Sim::ActorSystem>();
  ASSERT_NE(actors, nullptr);
  EXPECT_EQ(Eval(R"(VORN.CompileActorAction('{"playAnimation": {"clipId": 9}, "unknownMember": 1}'))"), "0");
  EXPECT_EQ(Eval("VORN.CompileActorAction('{}')"), "1");
  ASSERT_EQ(actors->CompiledActorActions().size(), 2u);
  EXPECT_EQ(actors->CompiledActorActions()[0].play_animation().clip_id(), 9);

  const std::size_t before = actors->PendingEvents().size();
  EXPECT_EQ(Eval("VORN.SendActorAction(grunt, 1, 'Banner')"), "nil");
  EXPECT_EQ(Eval("VORN.SendActorAction(grunt, 0, '')"), "nil");
  EXPECT_EQ(Eval("VORN.SendActorAction(VORN.UnitNull, 0, 'Banner')"), "nil");  // a missing unit: nothing
  ASSERT_EQ(actors->PendingEvents().size(), before + 2);
  const auto& first = actors->PendingEvents()[before];
  const auto& second = actors->PendingEvents()[before + 1];
  EXPECT_EQ(first.Type, Sim::ActorSystem::ActorEventType::CompiledActorAction);
  EXPECT_EQ(std::to_string(first.SourceEntity.Index), Eval("grunt.UnsafeEntity.Index"));
  EXPECT_EQ(std::to_string(first.SourceEntity.Version), Eval("grunt.UnsafeEntity.Version"));
  EXPECT_EQ(first.ActorId, 1);
  EXPECT_EQ(first.TargetActorName.View(), "Banner");
  EXPECT_EQ(second.ActorId, 0);
  EXPECT_TRUE(second.TargetActorName.Empty());
  // An index never compiled is the sending script's error, for a unit present or gone, and
  // nothing is queued for the frame update to trip over.
  const auto never = [](const char* id) {
    return "Compiled actor action id " + std::string(id) + " was never returned by CompileActorAction (2 compiled).";
  };
  EXPECT_EQ(Eval("VORN.SendActorAction(grunt, 2, 'Banner')"), never("2"));
  EXPECT_EQ(Eval("VORN.SendActorAction(VORN.UnitNull, 2, '')"), never("2"));
  EXPECT_EQ(Eval("VORN.SendActorAction(grunt, -1, '')"), never("-1"));
  EXPECT_EQ(actors->PendingEvents().size(), before + 2);
  Step();  // takes the sent actions
  for (const auto& e : actors->PendingEvents()) EXPECT_NE(e.Type, Sim::ActorSystem::ActorEventType::CompiledActorAction);
}

// Every function a level's code can reach from its globals: a function of the sandbox's
// standard libraries or of the interface's registry, and nothing of the engine's own Lua (the
// built-in script's helpers) or of the determinism log's debug table while that log is off.
TEST_F(GameApiTest, LevelCodeReachesOnlyItsLibrariesAndTheInterface) {
  Start(R"(
    local paths, seen = {}, {}
    local function walk(prefix, t, depth)
      if seen[t] then return end
      seen[t] = true
      for k, v in pairs(t) do
        if type(k) == "string" then
          local path = prefix == "" and k or prefix .. "." .. k
          if type(v) == "function" then
            paths[#paths + 1] = path
          elseif type(v) == "table" and depth < 4 and path ~= "package.loaded" then
            walk(path, v, depth + 1)
          end
        end
      end
    end
    walk("", _G, 0)
    table.sort(paths)
    reachable = table.concat(paths, " ")
  )");
  std::set<std::string> reachable;
  {
    const std::string text = Eval("reachable");
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      reachable.insert(text.substr(at, end - at));
      at = end + 1;
    }
  }
  ASSERT_GT(reachable.size(), 100u);
  std::set<std::string> allowed;
  for (const char* name :
       {"assert", "collectgarbage", "error", "getmetatable", "ipairs", "load", "next", "pairs", "pcall", "print", "rawequal",
        "rawget", "rawlen", "rawset", "require", "select", "setmetatable", "tonumber", "tostring", "type", "warn", "xpcall",
        "coroutine.close", "coroutine.create", "coroutine.isyieldable", "coroutine.resume", "coroutine.running",
        "coroutine.status", "coroutine.wrap", "coroutine.yield", "os.time", "string.byte", "string.char", "string.dump",
        "string.find", "string.format", "string.gmatch", "string.gsub", "string.len", "string.lower", "string.match",
        "string.pack", "string.packsize", "string.rep", "string.reverse", "string.sub", "string.unpack", "string.upper",
        "table.concat", "table.insert", "table.move", "table.pack", "table.remove", "table.sort", "table.unpack",
        "utf8.char", "utf8.codepoint", "utf8.codes", "utf8.len", "utf8.offset", "VORN.Wait"})
    allowed.insert(name);
  for (const char* name : {"abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "cosh", "deg", "exp", "floor", "fmod",
                           "frexp", "ldexp", "log", "log10", "max", "min", "modf", "pow", "rad", "random", "randomseed",
                           "sin", "sinh", "sqrt", "tan", "tanh", "tointeger", "type", "ult"})
    allowed.insert(std::string("math.") + name);
  std::set<std::string> interface;
  for (const std::string& name : ScriptingApiRegistry::Default().Names())
    interface.insert(name.find('.') == std::string::npos ? "VORN." + name : name);
  for (const std::string& path : reachable)
    EXPECT_TRUE(allowed.count(path) != 0 || (interface.count(path) != 0 && !path.starts_with("DebugApi.")))
        << path << " is reachable from level code";
  for (const std::string& name : interface) {
    if (name.starts_with("DebugApi.")) continue;
    EXPECT_EQ(reachable.count(name), 1u) << name << " is not reachable";
  }
  for (const char* helper : {"RunInCoroutine", "SetStateSupport", "JsonToLuaTable", "DebugApi.RecordOrCheckTriggerFunctionCall"})
    EXPECT_EQ(reachable.count(helper), 0u) << helper;
}

}  // namespace
