#pragma once
// A level interpreter on its own for the tests of the Lua engine: the built-in trigger script,
// no level scripts, its script errors recorded instead of logged.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <lua.hpp>

#include "Engine/Scripting/Lua/LuaScriptingEngine.h"

namespace VORN::Engine::Scripting::Testing {

using LuaEngine = Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

class RecordingHost final : public Scenes::LevelPlayer::LuaEngineHost {
 public:
  std::vector<std::string> errors;
  bool LogApplicationException(const std::string& message) override {
    errors.push_back(message);
    return true;
  }
};

struct LevelInterpreter {
  RecordingHost host;
  LuaEngine engine{std::string(Scenes::LevelPlayer::DefaultTriggerBuiltIn()), {false, true}, &host};
  LevelInterpreter() {
    const std::vector<NamedScript> none;
    engine.Initialize(&none, &none, nullptr, "", 5, nullptr, nullptr);
  }
  // The text of the first result of the chunk `code` (which must return a text); none when the
  // chunk failed (its error is the host's last).
  std::optional<std::string> Text(const std::string& code) {
    const ScriptObject result = engine.Evaluate(code, "test");
    const auto* handle = std::get_if<ScriptHandle>(&result);
    if (handle == nullptr) return std::nullopt;
    lua_State* L = engine.State();
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(handle->Ref));
    std::size_t length = 0;
    const char* bytes = lua_tolstring(L, -1, &length);
    std::string text = bytes != nullptr ? std::string(bytes, length) : std::string("(not a text)");
    lua_pop(L, 1);
    engine.Dispose(result);
    return text;
  }
};

}  // namespace VORN::Engine::Scripting::Testing
