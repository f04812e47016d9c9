// A Lua table of 1,000 unit handles, the way the unit searches hand their results to scripts:
// through the scripting engine's ToLuaTable (records converted field by field, then the
// built-in copy), against the same table built with bare Lua C API calls.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "Engine/Scripting/Api/LuaApiBinding.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Scripting/Runtime/ScriptingSystem.h"

namespace {
using namespace VORN::Engine::Scripting;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

constexpr int kUnits = 1000;

struct Engine {
  Engine() : lua(std::string(VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn()), ScriptingEngineOptions{}) {
    LuaApiBinding::Bind(lua.State(), ScriptingApiRegistry::Default());
    const std::vector<NamedScript> none;
    lua.Initialize(&none, &none, nullptr, std::string(), 1, nullptr, nullptr);
    for (int i = 0; i < kUnits; ++i) units.emplace_back(Entity{i + 1, 1});
  }
  LuaEngine lua;
  std::vector<ScriptingSystem::Unit> units;
};

Engine& Shared() {
  static Engine engine;
  return engine;
}

// What a search returns: the handles converted to arguments, then ToLuaTable.
void BM_ToLuaTableOfUnits(benchmark::State& state) {
  Engine& engine = Shared();
  for (auto _ : state) {
    std::vector<ScriptArgument> arguments;
    arguments.reserve(engine.units.size());
    for (const auto& unit : engine.units) arguments.push_back(ScriptingSystem::ToArgument(unit));
    const ScriptObject table = engine.lua.ToLuaTable(arguments);
    benchmark::DoNotOptimize(table);
    engine.lua.Dispose(table);
  }
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_ToLuaTableOfUnits);

// ToLuaTable alone, over arguments built once.
void BM_ToLuaTablePrebuiltArguments(benchmark::State& state) {
  Engine& engine = Shared();
  std::vector<ScriptArgument> arguments;
  for (const auto& unit : engine.units) arguments.push_back(ScriptingSystem::ToArgument(unit));
  for (auto _ : state) {
    const ScriptObject table = engine.lua.ToLuaTable(arguments);
    benchmark::DoNotOptimize(table);
    engine.lua.Dispose(table);
  }
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_ToLuaTablePrebuiltArguments);

// The same table by hand: {UnsafeEntity = {Index, Version}} with the unit metatable, per unit.
void BM_BareCApiTableOfUnits(benchmark::State& state) {
  Engine& engine = Shared();
  lua_State* L = engine.lua.State();
  for (auto _ : state) {
    lua_createtable(L, kUnits, 0);
    lua_Integer index = 0;
    for (const auto& unit : engine.units) {
      lua_createtable(L, 0, 1);
      lua_createtable(L, 0, 2);
      lua_pushinteger(L, unit.UnsafeEntity.Index);
      lua_setfield(L, -2, "Index");
      lua_pushinteger(L, unit.UnsafeEntity.Version);
      lua_setfield(L, -2, "Version");
      lua_setfield(L, -2, "UnsafeEntity");
      if (luaL_getmetatable(L, "VORN.Unit") == LUA_TTABLE) lua_setmetatable(L, -2);
      else lua_pop(L, 1);
      lua_rawseti(L, -2, ++index);
    }
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    benchmark::DoNotOptimize(ref);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
  }
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_BareCApiTableOfUnits);

}  // namespace

BENCHMARK_MAIN();
