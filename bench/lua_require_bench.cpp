// require of 1,000 app-level modules from the in-memory file table (the Lua host's loader:
// module path, table lookup, text-only load, call, package.loaded) against luaL_loadbuffer and a
// call of the same texts. Goal: within 1.3x.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include <lua.hpp>

#include "Shell/Lua/LuaEnv.h"
#include "Shell/Services/QuarneManager.h"

namespace {

using VORN::BrackMoor::QuarneManager;
using VORN::BrackMoor::Lua::LuaEnv;

constexpr int kModules = 1000;

struct Modules {
  std::vector<std::string> names;
  std::map<std::string, std::string> files;
  Modules() {
    for (int i = 0; i < kModules; ++i) {
      names.push_back("Bench.Module" + std::to_string(i));
      // The key goes through the same ModulePath call as the loader's lookup, so the two match for
      // each name.
      files[QuarneManager::ModulePath(names.back())] =
          "local M = {id = " + std::to_string(i) + "} function M.Get() return M.id end return M";
    }
  }
};

const Modules& Table() {
  // Built once, on the first call, and shared by both benchmarks. It has to stay unchanged, since
  // they keep views and pointers into its strings.
  static const Modules modules;
  return modules;
}

void BM_RequireFromFileTable(benchmark::State& state) {
  const Modules& modules = Table();
  LuaEnv env;
  env.AddLoader([&modules](std::string& name) -> std::optional<std::string_view> {
    // The name is an in-out parameter: the loader overwrites it with the module's path. The
    // returned view points into the table's text, so nothing is copied here.
    name = QuarneManager::ModulePath(name);
    const auto found = modules.files.find(name);
    if (found == modules.files.end()) return std::nullopt;
    return found->second;
  });
  lua_State* L = env.State();
  for (auto _ : state) {
    for (const std::string& name : modules.names) {
      lua_getglobal(L, "require");
      lua_pushlstring(L, name.data(), name.size());
      if (lua_pcall(L, 1, 1, 0) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    // require answers from package.loaded once a module is there. Without this clearing, each
    // iteration after the first would time 1,000 cache hits instead of loads; the pause keeps the
    // clearing itself out of the result.
    state.PauseTiming();
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    for (const std::string& name : modules.names) {
      lua_pushnil(L);
      // The nil sits on top, so the loaded table is at -2; lua_setfield pops the nil again.
      lua_setfield(L, -2, name.c_str());
    }
    lua_pop(L, 1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kModules);
}
BENCHMARK(BM_RequireFromFileTable)->Unit(benchmark::kMicrosecond);

void BM_LoadBufferAndCall(benchmark::State& state) {
  const Modules& modules = Table();
  LuaEnv env;
  lua_State* L = env.State();
  std::vector<const std::string*> texts;
  // Collected before timing, so the loop below walks a flat vector and not the map.
  for (const auto& entry : modules.files) texts.push_back(&entry.second);
  for (auto _ : state) {
    for (const std::string* text : texts) {
      // When the load fails, the call is skipped. Either way one value remains, the module table
      // or the message, and one pop clears it.
      if (luaL_loadbufferx(L, text->data(), text->size(), "=module", "t") != LUA_OK ||
          lua_pcall(L, 0, 1, 0) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
      }
      lua_pop(L, 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kModules);
}
BENCHMARK(BM_LoadBufferAndCall)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
