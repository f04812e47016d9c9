#pragma once
// A fixture for the scripts' HUD functions: the sample level played headless by the level
// script host with a tower of player 1 (the script global Tower), and a HUD of the test's own
// type that takes what the scripts ask of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "SampleGame.h"

namespace VORN::Engine::Scripting::Testing {

template <class Hud>
struct HudScriptGame : ::testing::Test {
  HudScriptGame() {
    auto level = SampleLevel();
    level->CurrentPlayerId = 1;
    level->ScriptData = {{"Level", "Tower = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, 'ArrowTower', 6, 18, 0, 1)"}};
    level->GeneratedScriptData.clear();
    Simulation::HeadlessGame::Setup setup;
    setup.Proxy = &proxy;
    game = std::make_unique<Simulation::HeadlessGame>(level, 7, std::move(setup));
    scripts = std::make_unique<LevelScriptHost>(*game);
    scripts->SetHud(&hud);
    if (game->Step()) scripts->AfterTick();
  }
  ~HudScriptGame() override {
    scripts.reset();
    game.reset();
  }
  std::string Eval(const std::string& expression) {
    auto& engine = *dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(
        scripts->Runtime().GetScriptingEngine());
    return EvaluateAsText(engine, game->EndGame(), expression);
  }

  Hud hud;
  Simulation::LocalInputProxy proxy{false};
  std::unique_ptr<Simulation::HeadlessGame> game;
  std::unique_ptr<LevelScriptHost> scripts;
};

}  // namespace VORN::Engine::Scripting::Testing
