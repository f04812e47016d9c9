#pragma once
// Shared helpers of the level compiler tests: data files from JSON, compiled text with the log
// it wrote, and a real Lua 5.4 state that runs generated chunks against a recording stand-in of
// the scripting interface.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "Engine/Scripting/Compiler/TriggerData.h"
#include "Engine/Scripting/Compiler/UserDataData.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Testing {

using vorn::engine::proto::DataFile;

inline DataFile ParseData(const std::string& json) {
  DataFile data;
  const Proto::JsonResult result = Proto::ParseJson(json, data);
  EXPECT_TRUE(result.ok()) << result.message << "\n" << json;
  return data;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Compiled {
  std::string text;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

inline Compiled CompileTriggers(const DataFile& data) {
  Platform::CapturingLogSink log;
  const Engine::Data::GeneratedScripts scripts = Engine::Data::TriggerData::GenerateLuaFromTrigger(data, false);
  EXPECT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts.at(0).first, "Triggers");
  return {scripts.at(0).second, log.Messages(Platform::LogLevel::Error), log.Messages(Platform::LogLevel::Warning)};
}

inline Compiled CompileUserData(const DataFile& data) {
  Platform::CapturingLogSink log;
  const Engine::Data::UserDataData userData(data, false);
  EXPECT_EQ(userData.UserDataLuaScript().size(), 1u);
  EXPECT_EQ(userData.UserDataLuaScript().at(0).first, "UserData");
  return {userData.UserDataLuaScript().at(0).second, log.Messages(Platform::LogLevel::Error),
          log.Messages(Platform::LogLevel::Warning)};
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The body of the custom function named "F" in `data`, one line per element, without the
// function's own indentation.
inline Compiled CompileBodyOf(const DataFile& data) {
  Compiled compiled = CompileTriggers(data);
  std::vector<std::string> lines = Lines(compiled.text);
  std::string body;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "Functions.func_F = function()") {
      inside = true;
      continue;
    }
    if (inside && lines[i] == "end") break;
    if (inside) body += (lines[i].rfind("  ", 0) == 0 ? lines[i].substr(2) : lines[i]) + "\n";
  }
  compiled.text = body;
  return compiled;
}

// The body of the custom function "F" whose statements are `statementsJson` (a JSON array) and
// whose locals are `localsJson`; `moreFunctionsJson` adds entries to the custom function map.
inline Compiled CompileBody(const std::string& statementsJson, const std::string& localsJson = "[]",
                            const std::string& moreFunctionsJson = "") {
  return CompileBodyOf(ParseData(R"({"triggerCustomFunctions": {"F": {"instanceId": "F", "name": "F", "localVariables": )" +
                                 localsJson + R"(, "statements": )" + statementsJson + "}" + moreFunctionsJson + "}}"));
}

// The Lua text of one expression (JSON), as a custom function returns it.
inline Compiled CompileExpression(const std::string& expressionJson) {
  Compiled compiled = CompileBody(R"([{"returnStatement": {"returnValue": )" + expressionJson + "}}]");
  const std::string prefix = "return ";
  if (compiled.text.rfind(prefix, 0) == 0) compiled.text = compiled.text.substr(prefix.size());
  if (!compiled.text.empty() && compiled.text.back() == '\n') compiled.text.pop_back();
  return compiled;
}

// A Lua 5.4 state with the base, string, table and math libraries, and stand-ins that record:
// `calls` lists every call of a function of the `VORN` table as "Name(arg, ...)" (tostring of
// each argument, "<callback>" for a function) and the functions passed are kept in `callbacks`; os.exit, os.execute and io are stand-ins that
// set the global `escaped`.
class LuaState {
 public:
  LuaState() : m_state(luaL_newstate(), &lua_close) {
    lua_State* L = m_state.get();
    using Library = std::pair<const char*, lua_CFunction>;
    for (const Library& library : {Library{"_G", luaopen_base}, Library{LUA_STRLIBNAME, luaopen_string},
                                   Library{LUA_TABLIBNAME, luaopen_table}, Library{LUA_MATHLIBNAME, luaopen_math}}) {
      const auto& [name, open] = library;
      luaL_requiref(L, name, open, 1);
      lua_pop(L, 1);
    }
    Run(R"lua(
      escaped = false
      local function escape() escaped = true end
      os = { exit = escape, execute = escape, remove = escape, time = function() escaped = true return 0 end }
      io = setmetatable({}, { __index = function() return escape end })
      load, dofile, loadfile, require = escape, escape, escape, escape
      calls, callbacks = {}, {}
      VORN = setmetatable({ UnitAny = "any unit", TriggeringUnit = "triggering unit", RandomSeed = 7 }, {
        __index = function(_, name)
          return function(...)
            local shown = {}
            for i = 1, select("#", ...) do
              local v = select(i, ...)
              if type(v) == "function" then
                callbacks[#callbacks + 1] = v
                shown[i] = "<callback>"
              else
                shown[i] = tostring(v)
              end
            end
            calls[#calls + 1] = name .. "(" .. table.concat(shown, ", ") .. ")"
          end
        end })
    )lua", "setup");
  }

  // Runs a chunk; returns Lua's error message, empty on success.
  std::string Run(const std::string& text, const std::string& name) {
    lua_State* L = m_state.get();
    int status = luaL_loadbufferx(L, text.data(), text.size(), ("=" + name).c_str(), "t");
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
    if (status == LUA_OK) return {};
    std::string message = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "error";
    lua_pop(L, 1);
    return message.empty() ? "error" : message;
  }

  // Runs every callback registered so far, in order; returns the first error, empty if none.
  std::string RunCallbacks() {
    return Run("for _, callback in ipairs(callbacks) do callback() end", "callbacks");
  }

  // The calls recorded so far, one per line.
  std::string Calls() { return Eval("table.concat(calls, '\\n')"); }

  // The value of a Lua expression as text (tostring), or "<error: ...>".
  std::string Eval(const std::string& expression) {
    lua_State* L = m_state.get();
    const std::string chunk = "return tostring(" + expression + ")";
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=eval", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      std::string message = std::string("<error: ") + lua_tostring(L, -1) + ">";
      lua_pop(L, 1);
      return message;
    }
    std::string value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
  }

 private:
  std::unique_ptr<lua_State, decltype(&lua_close)> m_state;
};

}  // namespace VORN::Testing
