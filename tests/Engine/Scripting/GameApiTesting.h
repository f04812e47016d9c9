#pragma once
// The fixture of the game functions' tests (api_game_test.cpp, api_game_more_test.cpp,
// api_game_replay_test.cpp): the sample level played headless with the level script host, and
// the evaluation of Lua in it. One fixture class for the three files (a test suite has one).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"
#include "tests/Engine/Scripting/SampleGame.h"

namespace GameApiTesting {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using VORN::Platform::CapturingLogSink;
using VORN::Platform::LogLevel;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

// The sample level through the whole load pipeline.
inline std::shared_ptr<Sim::SharedData> LoadSample() { return Testing::SampleLevel(); }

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

inline constexpr const char* kInvalid = "invalid arguments to VORN.Engine.Scripting.ScriptingSystem.ScriptingApi.";

}  // namespace GameApiTesting
