#pragma once
// The sample level through the whole load pipeline, for tests that play it headless with the
// level script host. The loading lives in SampleGameTesting.cpp, compiled alone, so that the tests
// including this header do not read the level's data schema.

#include <memory>
#include <string>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::Scripting::Testing {

// The sample level loaded and validated; raises what the load raised.
std::shared_ptr<Simulation::SharedData> LoadSampleLevel();

// The JSON text of the replay record `recorder` (keeping history) has made so far.
std::string ReplayRecordJson(const Simulation::LocalInputProxy& recorder);

// The value of a Lua expression as text ("nil" for none; an error gives its message), evaluated
// by the level's engine and read back through the end-of-game statistics under a key of its own.
inline std::string EvaluateAsText(Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine& engine,
                                  Simulation::EndGameSystem& endGame, const std::string& expression) {
  engine.Evaluate("local ok, v = pcall(function() return " + expression + " end) VORN.LogEndGameStringValue('eval', tostring(v))",
                  "test");
  auto& stats = endGame.EndGameStats;
  const auto found = stats.find("eval");
  if (found == stats.end()) return "(no result)";
  const std::string text = std::get<std::string>(found->second);
  stats.erase(found);
  return text;
}

}  // namespace VORN::Engine::Scripting::Testing
