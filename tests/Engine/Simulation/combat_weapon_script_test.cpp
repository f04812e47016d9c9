// Level scripts change unit types' weapon lists: the sample level played headless with its
// script host; the plain functions queue the change for the weapon system's next update, the
// Sync forms act at once, and the units of the type follow either way.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "tests/Engine/Simulation/SampleLevelTesting.h"
#include "tests/Engine/Scripting/ScriptEvaluation.h"

namespace VORN::Engine::Simulation {
namespace {

using LuaEngine = Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

using Testing::LoadSample;

struct ScriptedGame {
  std::shared_ptr<SharedData> level = LoadSample();
  std::unique_ptr<HeadlessGame> game;
  std::unique_ptr<Scripting::LevelScriptHost> host;

  explicit ScriptedGame(const std::string& script) {
    level->ScriptData = {{"Level", script}};
    level->GeneratedScriptData.clear();
    game = std::make_unique<HeadlessGame>(level, 7, 1.0f, nullptr, false);
    host = std::make_unique<Scripting::LevelScriptHost>(*game);
    Step();
  }
  ~ScriptedGame() {
    host.reset();
    game.reset();
  }
  void Step() {
    if (game->Step()) host->AfterTick();
  }
  // The value of a Lua expression as text, read back through the end-of-game statistics.
  std::string Eval(const std::string& expression) {
    return VORN::Engine::Scripting::Testing::EvaluateAsText(*dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine()),
                                                            game->EndGame(), expression);
  }
  void Run(const std::string& statements) {
    dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine())->Evaluate(statements, "test");
  }
  std::string Weapons(const std::string& unit) { return Eval("table.concat(VORN.GetUnitWeaponList(" + unit + "), ',')"); }
};

TEST(WeaponScripts, PlainFormsQueueAndSyncFormsActAtOnce) {
  ScriptedGame g(R"(
    first = VORN.CreateUnit(1, 1, "ArrowTower", 6, 18, 0, 1)
    second = VORN.CreateUnit(1, 1, "ArrowTower", 9, 18, 0, 1)
    grunt = VORN.CreateUnit(-1, 2, "Grunt", 30, 30, 0, 1)
  )");
  g.Step();
  ASSERT_EQ(g.Weapons("first"), "ArrowTowerBow");

  g.Run("VORN.AddUnitWeaponSync('ArrowTower', 'CannonTowerCannon')");
  EXPECT_EQ(g.Weapons("first"), "ArrowTowerBow,CannonTowerCannon");
  EXPECT_EQ(g.Weapons("second"), "ArrowTowerBow,CannonTowerCannon");
  EXPECT_EQ(g.Weapons("grunt"), "GruntClaws");

  g.Run("VORN.RemoveUnitWeapon('ArrowTower', 'ArrowTowerBow') VORN.AddUnitWeapon('ArrowTower', 'ArrowTowerBow')");
  g.Run("VORN.RemoveUnitWeapon('ArrowTower', 'CannonTowerCannon')");
  EXPECT_EQ(g.Weapons("first"), "ArrowTowerBow,CannonTowerCannon");  // queued: nothing yet
  g.Step();
  EXPECT_EQ(g.Weapons("first"), "ArrowTowerBow");
  EXPECT_EQ(g.Weapons("second"), "ArrowTowerBow");

  // A tower created after the change is built from the changed list.
  g.Run("VORN.AddUnitWeaponSync('ArrowTower', 'CannonTowerCannon') third = VORN.CreateUnit(1, 1, 'ArrowTower', 12, 18, 0, 1)");
  g.Step();
  EXPECT_EQ(g.Weapons("third"), "ArrowTowerBow,CannonTowerCannon");
}

}  // namespace
}  // namespace VORN::Engine::Simulation
