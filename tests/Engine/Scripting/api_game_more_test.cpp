// The further game functions from real Lua (random generators, waves, weapons, rally points,
// towers and upgrades, behaviours and the navigation mesh, vitals, pointer triggers, the HUD's
// level, targeting, heroes and multiplayer players), over the sample level played headless.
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
