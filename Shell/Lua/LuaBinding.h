#pragma once
// The shell's members that app-level scripts reach (see README.md beside this file): the global
// tables QuarneManager, EventLogger and GameKernel, and the built-in module "pb". Services bind
// theirs with QuarneManager::RegisterBinder, one binder per service, which runs after these.

struct lua_State;

namespace VORN::BrackMoor::Lua {

class LuaEnv;

// Adds the shell's tables to `env` and registers "pb".
void BindShell(LuaEnv& env);

}  // namespace VORN::BrackMoor::Lua
