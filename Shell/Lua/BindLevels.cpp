#include "Shell/Lua/BindLevels.h"

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "Shell/Levels/PlatformManager.h"
#include "Shell/Lua/BindServices.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/LuaPb.h"
#include "Shell/Services/QuarneManager.h"

namespace VORN::BrackMoor::Lua {

std::optional<Engine::QVBridge::DataContextMap> ArgDataContext(lua_State* L, int index, const char* function) {
  if (lua_isnoneornil(L, index)) return std::nullopt;
  if (lua_type(L, index) != LUA_TTABLE)
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a table or nil");
  const nlohmann::json value = LuaValueToJson(L, index);
  Engine::QVBridge::DataContextMap context;
  if (value.is_array() && !value.empty())
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must have text keys");
  if (value.is_object())
    for (const auto& [key, item] : value.items()) context.emplace(key, nlohmann::ordered_json::parse(item.dump()));
  return context;
}

namespace {

// The project the table names, with its bundle from the cache.
PlatformManager::ProjectPtr CachedProject(lua_State* L, int index, const char* function) {
  if (lua_type(L, index) != LUA_TTABLE)
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a project table");
  auto project = std::make_shared<PlatformManager::Project>(LuaValueToJson(L, index));
  std::int32_t code = -1;
  if (project->LoadMetadata())
    LiveService<PlatformManager>().LoadProject(project, [&code](std::int32_t result) { code = result; });
  if (code != 0 || !project->Bundle)
    throw LuaError(std::string(function) + ": project " + std::to_string(project->Id) + " has no valid downloaded package");
  return project;
}

}  // namespace

void BindPlatformService(lua_State* L) {
  lua_createtable(L, 0, 2);
  LuaEnv::SetFunction(L, "PlayProject", [](lua_State* S) {
    const PlatformManager::ProjectPtr project = CachedProject(S, 1, "PlatformService.PlayProject");
    const std::string mode = OptString(S, 2, "PlatformService.PlayProject").value_or("");
    auto context = ArgDataContext(S, 3, "PlatformService.PlayProject");
    lua_pushboolean(S, LiveService<PlatformManager>().PlayProject(*project, mode, std::move(context)) ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "PlayProjectLevel", [](lua_State* S) {
    const PlatformManager::ProjectPtr project = CachedProject(S, 1, "PlatformService.PlayProjectLevel");
    const std::string level = ArgString(S, 2, "PlatformService.PlayProjectLevel");
    auto context = ArgDataContext(S, 3, "PlatformService.PlayProjectLevel");
    const std::string mode = OptString(S, 4, "PlatformService.PlayProjectLevel").value_or("");
    lua_pushboolean(S, LiveService<PlatformManager>().PlayProjectLevel(*project, level, std::move(context), mode) ? 1 : 0);
    return 1;
  });
  lua_setglobal(L, "PlatformService");
}

void RegisterPlatformServiceBinder() { QuarneManager::RegisterBinder("PlatformService", &BindPlatformService); }

}  // namespace VORN::BrackMoor::Lua
