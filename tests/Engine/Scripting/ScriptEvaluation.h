#pragma once
// A Lua expression's value as a played level's engine sees it, for tests that play a level
// without loading it themselves.

#include <string>
#include <variant>

#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"

namespace VORN::Engine::Scripting::Testing {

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
