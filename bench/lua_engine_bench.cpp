// A cheap engine function called from Lua (through the engine's host-function binding) against
// the same work as a bare C function registered with lua_register. Goal: within 2x.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "Engine/Scripting/Lua/LuaScriptingEngine.h"

namespace {
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

// The function under test arrives as the chunk's vararg and is held in a local, so both benchmarks
// run the same text with no global or field lookup per call. For i = 1 to 100000 the sum of i + 1
// is 5000050000 + 100000 = 5000150000.
constexpr char kLoop[] = "local f = ... local s = 0 for i = 1, 100000 do s = s + f(i) end return s";

int BareAddOne(lua_State* L) {
  lua_pushinteger(L, luaL_checkinteger(L, 1) + 1);
  return 1;
}

void RunLoop(benchmark::State& state, lua_State* L, int loopRef, int functionRef) {
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loopRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, functionRef);
    // A failed call leaves its message where the sum would be, so the single pop below balances
    // the stack in both cases.
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

int Prepare(lua_State* L) {
  // Subtracting 1 keeps the array's terminating zero out of the chunk; "t" accepts source text
  // only.
  luaL_loadbufferx(L, kLoop, sizeof kLoop - 1, "=loop", "t");
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

void BM_BareCFunction(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "AddOne", &BareAddOne);
  const int loop = Prepare(L);
  lua_getglobal(L, "AddOne");
  const int function = luaL_ref(L, LUA_REGISTRYINDEX);
  RunLoop(state, L, loop, function);
  lua_close(L);
}
BENCHMARK(BM_BareCFunction);

void BM_EngineFunction(benchmark::State& state) {
  LuaEngine engine(std::string(VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn()), {false, true});
  // Same body as BareAddOne, but the loop also runs in the engine's own interpreter, so that
  // interpreter's settings count in the result too.
  engine.BindApiFunction("AddOne", [](lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 1) + 1);
    return 1;
  });
  engine.Initialize(nullptr, nullptr, nullptr, "", 0, nullptr, nullptr);
  lua_State* L = engine.State();
  const int loop = Prepare(L);
  lua_getglobal(L, "VORN");
  lua_getfield(L, -1, "AddOne");
  // luaL_ref pops the function, which leaves the VORN table for the pop below.
  const int function = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  RunLoop(state, L, loop, function);
}
BENCHMARK(BM_EngineFunction);

}  // namespace

BENCHMARK_MAIN();
