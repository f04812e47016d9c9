// 500 LuaBinder components stepping in one world frame (each calls its instance's Update) against
// 500 bare calls of the same Lua function on the same instances through the C API. Goal: within
// 2x.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "Shell/Components/LuaBinder.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace {

namespace fs = std::filesystem;
using namespace VORN;
using BrackMoor::LuaBinder;

constexpr int kBinders = 500;

const char* Counter = R"(
local Counter = {}
Counter.__index = Counter
function Counter.New() return setmetatable({n = 0}, Counter) end
function Counter:Init(object) end
function Counter:Update() self.n = self.n + 1 end
return Counter
)";

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

Platform::Routine Watch(Platform::Routine routine, bool& done) {
  co_await routine;
  done = true;
}

// A kernel whose Lua host holds the counter class, and a world of 500 binders of it.
struct Host {
  Platform::ScopedDataFolder folder;
  Platform::CapturingLogSink log;  // keeps the kernel's start-up lines off the terminal
  std::unique_ptr<Platform::AssetCatalog> catalog;
  std::unique_ptr<Platform::SceneWorld> worldHolder = std::make_unique<Platform::SceneWorld>();
  Platform::SceneWorld& world = *worldHolder;
  std::vector<LuaBinder*> binders;

  Host() {
    const fs::path assets = Platform::PersistentData::Folder() / "assets";
    std::string json = R"({"assets": [)";
    const std::pair<const char*, const char*> scripts[] = {
        {"Common/main", "GameMain = {}"}, {"Framework/ZENDO/zendo", "return {}"}, {"Bench/Counter", Counter}};
    for (std::size_t i = 0; i < std::size(scripts); ++i) {
      Write(assets / (std::string(scripts[i].first) + ".lua.txt"), scripts[i].second);
      json += (i ? "," : "") + std::string(R"({"address": "Assets/Bundles/Lua/)") + scripts[i].first +
              R"(.lua.txt", "type": "TextAsset", "labels": ["lua"], "file": ")" + scripts[i].first + R"(.lua.txt"})";
    }
    Write(assets / "catalog.json", json + "]}");
    catalog = Platform::AssetCatalog::FromFolder(assets);
    Platform::AssetCatalog::SetCurrent(catalog.get());
    BrackMoor::GameKernel::Create(world);
    BrackMoor::QuarneManager& manager = *BrackMoor::QuarneManager::Instance();
    bool done = false;
    manager.StartRoutine(Watch(manager.Initialize([](float) {}), done));
    for (int frame = 0; frame < 200 && !done; ++frame) Frame(0.5f);
    for (int i = 0; i < kBinders; ++i) {
      // An interval of 0: an Update call in every frame.
      binders.push_back(&world.AddComponent<LuaBinder>(world.CreateObject("Binder"), "Bench.Counter", 0.0f));
    }
    Frame(1.0f / 60.0f);  // the Start frame
  }
  ~Host() {
    worldHolder.reset();
    Platform::AssetCatalog::SetCurrent(nullptr);
    BrackMoor::GameKernel::ResetStatics();
    BrackMoor::QuarneManager::ResetStatics();
  }
  void Frame(float seconds) {
    Platform::Device::AdvanceFrame(seconds);
    catalog->Pump();
    world.Frame();
  }
  lua_State* L() const { return BrackMoor::QuarneManager::Instance()->LuaEnv()->State(); }
};

void BM_LuaBindersStepping(benchmark::State& state) {
  Host host;
  for (auto _ : state) host.Frame(1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations() * kBinders);
}
BENCHMARK(BM_LuaBindersStepping)->Unit(benchmark::kMicrosecond);

void BM_BareLuaCalls(benchmark::State& state) {
  Host host;
  lua_State* L = host.L();
  // The same instances and their Update function, held in the registry as the binders hold them.
  std::vector<int> instances;
  for (LuaBinder* binder : host.binders) {
    binder->GetLuaTable().Push(L);
    instances.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, instances[0]);
  lua_getfield(L, -1, "Update");
  const int update = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  for (auto _ : state) {
    for (const int instance : instances) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, update);
      lua_rawgeti(L, LUA_REGISTRYINDEX, instance);
      if (lua_pcall(L, 1, 0, 0) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
    }
  }
  state.SetItemsProcessed(state.iterations() * kBinders);
  for (const int instance : instances) luaL_unref(L, LUA_REGISTRYINDEX, instance);
  luaL_unref(L, LUA_REGISTRYINDEX, update);
}
BENCHMARK(BM_BareLuaCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
