// The unit, state, order, combat and game-flow functions from real Lua, over the sample level
// played headless with the level script host: argument checks, the main paths and the failure
// texts (the further functions: api_game_more_test.cpp; a recorded game replayed: api_game_replay_test.cpp).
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
#include "math/FRandom.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "tests/Engine/Scripting/GameApiTesting.h"

namespace {

using namespace GameApiTesting;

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
