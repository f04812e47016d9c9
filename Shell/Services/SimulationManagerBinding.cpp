// The app-level scripts' table of the simulation service. The game controller reserves the Lua
// name SimulationManager for the scripts' own manager (it asks it for the level's cards and
// upgrades), so the service's table is SimulationService:
//
//   SimulationService.PlayLevel(level, levelName, dataContext or nil, baseLevelEntry) -- true when stored
//   SimulationService.PreloadLevel(level or nil)     -- nil or "" clears the preload
//   SimulationService.StopPlayerLoop(object)         -- the level scene's host object
//   SimulationService.EnterPlayMode()  SimulationService.ExitPlayMode()
//   SimulationService.LevelScene                     -- the name to Scene.Load once the slot is filled
//
// dataContext is a table of text keys; its values cross as JSON values (texts, numbers,
// booleans, lists and tables).

#include <lua.hpp>

#include <string>

#include "Shell/Levels/LevelLaunch.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/LuaPb.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/QuarneManager.h"
#include "Shell/Services/SimulationManager.h"

namespace VORN::BrackMoor {

namespace {

SimulationManager& Live() {
  SimulationManager* service = SimulationManager::Instance();
  if (service == nullptr) throw Lua::LuaError(std::string(SimulationManager::Name) + " does not exist");
  return *service;
}

std::optional<Engine::QVBridge::DataContextMap> ArgDataContext(lua_State* L, int index, const char* function) {
  if (lua_isnoneornil(L, index)) return std::nullopt;
  if (lua_type(L, index) != LUA_TTABLE)
    throw Lua::LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a table or nil");
  const nlohmann::json value = Lua::LuaValueToJson(L, index);
  Engine::QVBridge::DataContextMap context;
  if (value.is_array() && !value.empty())
    throw Lua::LuaError(std::string(function) + ": argument " + std::to_string(index) + " must have text keys");
  if (value.is_object())
    for (const auto& [key, item] : value.items()) context.emplace(key, nlohmann::ordered_json::parse(item.dump()));
  return context;
}

}  // namespace

void SimulationManager::BindLua(lua_State* L) {
  lua_createtable(L, 0, 6);
  Lua::LuaEnv::SetFunction(L, "PlayLevel", [](lua_State* S) {
    const std::string level = Lua::ArgString(S, 1, "SimulationService.PlayLevel");
    const std::string name = Lua::OptString(S, 2, "SimulationService.PlayLevel").value_or("");
    auto context = ArgDataContext(S, 3, "SimulationService.PlayLevel");
    const std::string base = Lua::OptString(S, 4, "SimulationService.PlayLevel").value_or("");
    lua_pushboolean(S, Live().PlayLevel(level, name, std::move(context), base) ? 1 : 0);
    return 1;
  });
  Lua::LuaEnv::SetFunction(L, "PreloadLevel", [](lua_State* S) {
    Live().PreloadLevel(Lua::OptString(S, 1, "SimulationService.PreloadLevel").value_or(""));
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "StopPlayerLoop", [](lua_State* S) {
    const auto object = Lua::ToObject(S, 1);
    if (!object) throw Lua::LuaError("SimulationService.StopPlayerLoop: argument 1 must be a scene object");
    Live().StopPlayerLoop(*object);
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "EnterPlayMode", [](lua_State*) {
    Live().EnterPlayMode();
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "ExitPlayMode", [](lua_State*) {
    Live().ExitPlayMode();
    return 0;
  });
  Lua::PushString(L, LevelScene::SceneName);
  lua_setfield(L, -2, "LevelScene");
  lua_setglobal(L, "SimulationService");
}

void SimulationManager::RegisterLuaBinding() { QuarneManager::RegisterBinder("SimulationService", &SimulationManager::BindLua); }

}  // namespace VORN::BrackMoor
