// Scripts calling into the engine, in one run:
// - 100,000 calls of a cheap interface function (GetHealth of a unit) through the generated
//   binding of the scripting interface, against 100,000 calls of a bare C function registered
//   with lua_register that reads the same unit handle. Goal: within 2x. The bare function runs
//   twice: in a bare interpreter, and in the level interpreter the binding runs in (sandboxed,
//   with the instruction budget counted), which isolates the binding's own cost.
// - 1,000 damage-trigger calls per tick, as the runtime makes them (resumable calls with a unit
//   record and the damage).
// - The interpreter's memory over ten simulated minutes of a trigger-heavy script (16 ticks a
//   second, 1,000 damage triggers and a waiting trigger each tick): no growth over time.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "Engine/Scripting/Api/LuaApiBinding.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"

namespace {
using namespace VORN::Engine::Scripting;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn;

constexpr char kLoop[] =
    "local f = ... local u = setmetatable({UnsafeEntity = {Index = 3, Version = 1}}, VORN_UNIT) "
    "local s = 0 for i = 1, 100000 do s = s + f(u) end return s";

float GetHealth(ScriptingSystem::Unit unit) { return static_cast<float>(unit.UnsafeEntity.Index) * 10.0f; }

// The same work by hand: the unit's entity index read raw from its handle table.
int BareGetHealth(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushliteral(L, "UnsafeEntity");
  lua_Integer index = 0;
  if (lua_rawget(L, 1) == LUA_TTABLE) {
    lua_pushliteral(L, "Index");
    lua_rawget(L, -2);
    index = lua_tointeger(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_pushnumber(L, static_cast<lua_Number>(static_cast<float>(index) * 10.0f));
  return 1;
}

const ScriptingApiRegistry& BenchRegistry() {
  static const ScriptingApiRegistry registry = [] {
    ScriptingApiRegistry built;
    built.Add("GetHealth", {"unit"}, &GetHealth);
    return built;
  }();
  return registry;
}

void RunLoop(benchmark::State& state, lua_State* L, int functionRef) {
  luaL_loadbufferx(L, kLoop, sizeof kLoop - 1, "=loop", "t");
  const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    lua_rawgeti(L, LUA_REGISTRYINDEX, functionRef);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    if (lua_tonumber(L, -1) != 3000000.0) state.SkipWithError("wrong sum");
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_GetHealth_BareCFunction(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "GetHealth", &BareGetHealth);
  lua_getglobal(L, "GetHealth");
  const int function = luaL_ref(L, LUA_REGISTRYINDEX);
  RunLoop(state, L, function);
  lua_close(L);
}
BENCHMARK(BM_GetHealth_BareCFunction)->Unit(benchmark::kMillisecond);

// A level interpreter as the engine binding runs in: sandboxed, with the interface bound and the
// instruction budget counted.
struct LevelInterpreter {
  LuaEngine engine{std::string(DefaultTriggerBuiltIn()), {false, true}};
  LevelInterpreter() {
    LuaApiBinding::Bind(engine.State(), BenchRegistry());
    const std::vector<NamedScript> none;
    engine.Initialize(&none, &none, nullptr, "", 1, nullptr, nullptr);
    // The loop runs outside the engine's calls: no budget is reset, so none may run out.
    engine.SetInstructionLimit(UINT64_MAX);
  }
};

// The bare C function inside the level interpreter: the same instruction budget as the binding
// pays, so the difference to the binding is the binding's own path alone.
void BM_GetHealth_BareCFunctionInLevelState(benchmark::State& state) {
  LevelInterpreter level;
  lua_State* L = level.engine.State();
  lua_register(L, "GetHealth", &BareGetHealth);
  lua_getglobal(L, "GetHealth");
  const int function = luaL_ref(L, LUA_REGISTRYINDEX);
  RunLoop(state, L, function);
}
BENCHMARK(BM_GetHealth_BareCFunctionInLevelState)->Unit(benchmark::kMillisecond);

void BM_GetHealth_EngineBinding(benchmark::State& state) {
  LevelInterpreter level;
  lua_State* L = level.engine.State();
  luaL_getmetatable(L, "VORN.Unit");
  lua_setglobal(L, "VORN_UNIT");
  lua_getglobal(L, "VORN");
  lua_getfield(L, -1, "GetHealth");
  const int function = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  RunLoop(state, L, function);
}
BENCHMARK(BM_GetHealth_EngineBinding)->Unit(benchmark::kMillisecond);

// A level with a damage trigger and a trigger that waits every tick, driven as the runtime does.
struct TriggerLevel {
  LuaEngine engine{std::string(DefaultTriggerBuiltIn()), {false, true}};
  ScriptObject onDamage;
  ScriptObject waiting;
  std::optional<ValidatedCallback> continuation;
  ScriptRecord unit{"", {{"UnsafeEntity", std::make_shared<const ScriptRecord>(ScriptRecord{
                                               "", {{"Index", std::int64_t{7}}, {"Version", std::int64_t{1}}}})}}};

  TriggerLevel() {
    LuaApiBinding::Bind(engine.State(), BenchRegistry());
    const std::vector<NamedScript> none;
    engine.Initialize(&none, &none, nullptr, "", 1, nullptr, nullptr);
    // Each damage call reads the interface, keeps a bounded history and makes some garbage.
    onDamage = engine.Evaluate(R"(
      Total, History, Count = 0, {}, 0
      return function(unit, damage)
        Total = Total + damage + VORN.GetHealth(unit) * 0
        Count = Count + 1
        History[Count % 64] = { unit = unit, damage = damage, text = "hit " .. (Count % 100) }
      end)", "level");
    waiting = engine.Evaluate(R"(
      return function(unit)
        local seen = {}
        for i = 1, 8 do seen[#seen + 1] = VORN.GetHealth(unit) end
        VORN.Wait(0)
        Waited = (Waited or 0) + #seen
      end)", "level");
  }
  ~TriggerLevel() {
    if (continuation) engine.Dispose(continuation->Callback);
    engine.Dispose(onDamage);
    engine.Dispose(waiting);
  }

  void Tick() {
    if (continuation) {
      const ValidatedCallback resumed = *continuation;
      continuation = engine.Call(resumed).Continuation;
      engine.Dispose(resumed.Callback);
    }
    const ScriptArgument start[] = {unit};
    if (!continuation) continuation = engine.Call({waiting}, start).Continuation;
    for (int i = 0; i < 1000; ++i) {
      const ScriptArgument arguments[] = {unit, static_cast<float>(i % 50)};
      engine.Call({onDamage}, arguments);
    }
  }
};

void BM_DamageTriggers_1000PerTick(benchmark::State& state) {
  TriggerLevel level;
  for (auto _ : state) level.Tick();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DamageTriggers_1000PerTick)->Unit(benchmark::kMillisecond);

void BM_TriggerHeavyLevel_TenMinutesMemory(benchmark::State& state) {
  constexpr int kTicksPerMinute = 16 * 60;
  for (auto _ : state) {
    TriggerLevel level;
    double firstMinute = 0;
    double peak = 0;
    for (int minute = 1; minute <= 10; ++minute) {
      for (int tick = 0; tick < kTicksPerMinute; ++tick) level.Tick();
      lua_gc(level.engine.State(), LUA_GCCOLLECT);
      const double kb = level.engine.GetMemorySize();
      if (minute == 1) firstMinute = kb;
      peak = std::max(peak, kb);
      state.counters["kb_minute_" + std::to_string(minute)] = kb;
    }
    state.counters["kb_growth_after_minute_1"] = peak - firstMinute;
  }
}
BENCHMARK(BM_TriggerHeavyLevel_TenMinutesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
