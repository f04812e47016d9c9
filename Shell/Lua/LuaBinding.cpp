/*
 * Builds the first global tables the scripts see, QuarneManager, EventLogger and GameKernel, and
 * adds the pb module to the environment. BindShell is the entry point and runs the three table
 * binders in turn on the environment's main state. The functions read their arguments from the
 * calling state and look up the manager on each call, so the tables can be made before it exists.
 * BindQuarneManager creates its table anew, so it has to run before BindShellApi, which adds to
 * that table.
 */
#include "Shell/Lua/LuaBinding.h"

#include <lua.hpp>

#include "Shell/Lua/BindServices.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/LuaPb.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/analytics/EventLogger.h"

namespace VORN::BrackMoor::Lua {

namespace {

QuarneManager& Manager() {
  QuarneManager* manager = QuarneManager::Instance();
  if (manager == nullptr) throw LuaError("QuarneManager does not exist");
  return *manager;
}

// A callback argument: a function, or nil to remove.
LuaRef CallbackArg(lua_State* L, int index, std::string_view function) {
  // An invalid reference stands for nil, and handing it to the manager's setter removes the
  // callback.
  if (lua_isnoneornil(L, index)) return {};
  if (lua_type(L, index) != LUA_TFUNCTION) throw LuaError(std::string(function) + ": argument must be a function or nil");
  return LuaEnv::Of(L)->Hold(L, index);  // L may be a routine's thread
}

// Text keys of a table with text, number or boolean values.
Platform::AnalyticsParameters Parameters(lua_State* L, int index) {
  Platform::AnalyticsParameters parameters;
  if (lua_isnoneornil(L, index)) return parameters;
  if (lua_type(L, index) != LUA_TTABLE) throw LuaError("EventLogger: the parameters must be a table");
  // A relative index such as -1 would point elsewhere once the loop pushes keys and values, so it
  // is made absolute first.
  index = lua_absindex(L, index);
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Entries with other keys, such as those of a list, are skipped. The type test also protects
    // the walk: lua_tolstring turns a number key into a string in place, which would confuse the
    // next lua_next.
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::size_t length = 0;
      const char* key = lua_tolstring(L, -2, &length);
      Platform::AnalyticsValue& value = parameters[std::string(key, length)];
      switch (lua_type(L, -1)) {
        case LUA_TBOOLEAN: value = lua_toboolean(L, -1) != 0; break;
        case LUA_TNUMBER:
          // Keeps Lua's two number kinds apart: 3 is stored as a 64-bit integer, 3.0 as a double.
          if (lua_isinteger(L, -1)) value = static_cast<std::int64_t>(lua_tointeger(L, -1));
          else value = static_cast<double>(lua_tonumber(L, -1));
          break;
        case LUA_TSTRING: {
          std::size_t textLength = 0;
          const char* text = lua_tolstring(L, -1, &textLength);
          value = std::string(text, textLength);
          break;
        }
        default: break;
      }
    }
    // Pops the value but leaves the key, which lua_next needs to find the following entry.
    lua_pop(L, 1);
  }
  return parameters;
}

// Adds a getter and a setter to the table on top of the stack; unlike Flag in the shell API, it
// needs both functions.
void SetFlag(lua_State* L, const char* getter, const char* setter, bool (*get)(), void (*set)(bool)) {
  LuaEnv::SetFunction(L, getter, [get](lua_State* S) {
    lua_pushboolean(S, get() ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, setter, [set](lua_State* S) {
    set(ArgBool(S, 1));
    return 0;
  });
}

void BindQuarneManager(lua_State* L) {
  // The 12 is a size hint and not a limit; BindShellApi later adds many more functions to this
  // table.
  lua_createtable(L, 0, 12);
  LuaEnv::SetFunction(L, "SetBackButtonCallback", [](lua_State* S) {
    Manager().SetBackButtonCallback(CallbackArg(S, 1, "SetBackButtonCallback"));
    return 0;
  });
  LuaEnv::SetFunction(L, "SetFocusChangeCallback", [](lua_State* S) {
    Manager().SetFocusChangeCallback(CallbackArg(S, 1, "SetFocusChangeCallback"));
    return 0;
  });
  // Reading does not reset the flag. It stays set until SetMemoryWarningFlag or native code
  // changes it.
  LuaEnv::SetFunction(L, "GetMemoryWarningFlag", [](lua_State* S) {
    lua_pushboolean(S, Manager().MemoryWarningFlag ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "SetMemoryWarningFlag", [](lua_State* S) {
    Manager().MemoryWarningFlag = ArgBool(S, 1);
    return 0;
  });
  LuaEnv::SetFunction(L, "FullGc", [](lua_State*) {
    Manager().FullGc();
    return 0;
  });
  LuaEnv::SetFunction(L, "ReloadLuaAnimation", [](lua_State*) {
    Manager().ReloadLuaAnimation();
    return 0;
  });
  LuaEnv::SetFunction(L, "GetArcadeMode", [](lua_State* S) {
    lua_pushboolean(S, QuarneManager::ArcadeMode ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "GetArcadeProjectToken", [](lua_State* S) {
    if (QuarneManager::ArcadeProjectToken) PushString(S, *QuarneManager::ArcadeProjectToken);
    else lua_pushnil(S);
    return 1;
  });
  LuaEnv::SetFunction(L, "DateTimeUtcNowString", [](lua_State* S) {
    PushString(S, QuarneManager::DateTimeUtcNowString());
    return 1;
  });
  LuaEnv::SetFunction(L, "Encode", [](lua_State* S) {
    // The result is raw binary, not text. SealPreference adds the hex step for values that have to
    // be stored as text.
    PushString(S, QuarneManager::Encode(ArgString(S, 1, "Encode")));
    return 1;
  });
  LuaEnv::SetFunction(L, "MaybeDecode", [](lua_State* S) {
    // Input that cannot be decoded comes back unchanged, so a script cannot tell from the result
    // alone whether decoding took place.
    PushString(S, QuarneManager::MaybeDecode(ArgString(S, 1, "MaybeDecode")));
    return 1;
  });
  lua_setglobal(L, "QuarneManager");
}

void BindEventLogger(lua_State* L) {
  lua_createtable(L, 0, 4);
  LuaEnv::SetFunction(L, "LogEvent", [](lua_State* S) {
    const std::string name = ArgString(S, 1, "EventLogger.LogEvent");
    // A missing parameter table gives an empty set, while any other type that is not a table
    // raises an error and the event is not logged.
    Platform::EventLogger::LogEvent(name, Parameters(S, 2));
    return 0;
  });
  LuaEnv::SetFunction(L, "SetUserId", [](lua_State* S) {
    Platform::EventLogger::SetUserId(ArgString(S, 1, "EventLogger.SetUserId"));
    return 0;
  });
  LuaEnv::SetFunction(L, "SetUserPropertyString", [](lua_State* S) {
    const std::string name = ArgString(S, 1, "EventLogger.SetUserPropertyString");
    Platform::EventLogger::SetUserPropertyString(name, ArgString(S, 2, "EventLogger.SetUserPropertyString"));
    return 0;
  });
  LuaEnv::SetFunction(L, "SetUserProperty", [](lua_State* S) {
    const std::string name = ArgString(S, 1, "EventLogger.SetUserProperty");
    // Takes numbers; text properties go through SetUserPropertyString.
    Platform::EventLogger::SetUserProperty(name, ArgNumber(S, 2, "EventLogger.SetUserProperty"));
    return 0;
  });
  lua_setglobal(L, "EventLogger");
}

void BindGameKernel(lua_State* L) {
  lua_createtable(L, 0, 12);
  SetFlag(L, "IsPlayMusic", "SetIsPlayMusic", &GameKernel::IsPlayMusic, &GameKernel::SetIsPlayMusic);
  SetFlag(L, "IsPlaySound", "SetIsPlaySound", &GameKernel::IsPlaySound, &GameKernel::SetIsPlaySound);
  SetFlag(L, "IsFps30", "SetIsFps30", &GameKernel::IsFps30, &GameKernel::SetIsFps30);
  LuaEnv::SetFunction(L, "ResolutionLevel", [](lua_State* S) {
    lua_pushinteger(S, GameKernel::ResolutionLevel());
    return 1;
  });
  LuaEnv::SetFunction(L, "SetResolutionLevel", [](lua_State* S) {
    GameKernel::SetResolutionLevel(ArgInt32(S, 1, "GameKernel.SetResolutionLevel"));
    return 0;
  });
  LuaEnv::SetFunction(L, "GetServerAddress", [](lua_State* S) {
    // A missing argument is passed on as an empty string, so GetServerAddress is called either
    // way.
    PushString(S, GameKernel::GetServerAddress(OptString(S, 1, "GameKernel.GetServerAddress").value_or("")));
    return 1;
  });
  // The push channel's "host:port", or nil when the deployment names none.
  LuaEnv::SetFunction(L, "GetPushAddress", [](lua_State* S) {
    if (const auto& address = GameKernel::PushAddress()) {
      PushString(S, *address);
    } else {
      lua_pushnil(S);
    }
    return 1;
  });
  lua_setglobal(L, "GameKernel");
}

}  // namespace

void BindShell(LuaEnv& env) {
  lua_State* L = env.State();
  BindQuarneManager(L);
  BindEventLogger(L);
  BindGameKernel(L);
  // Registers the function that opens the module, in place of setting a global as the three
  // binders above do.
  env.AddBuiltin("pb", [](lua_State* S) { return OpenPb(S); });
}

}  // namespace VORN::BrackMoor::Lua
