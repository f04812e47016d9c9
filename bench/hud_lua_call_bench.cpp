// Scripts calling the HUD and the script-built UI's layout: 10,000 calls from Lua, in the level's
// own sandboxed interpreter of the played sample level (the level script host, a HUD that takes
// the calls and a standalone script-built UI), of
// - a cheap HUD setter (SetUnitHealthBarUiScale), and
// - SetPadding on a frame (the frame's four paddings scaled by the UI size multiplier and the
//   frame marked for layout),
// against 10,000 calls of a bare C function registered with lua_register in the same interpreter
// that checks its arguments and stores the number (the same instruction budget is counted for
// both, so the difference is the binding's own path). Goal: within 2x.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include <lua.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "platform/log/Log.h"
#include "tests/Engine/Scripting/SampleGame.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

constexpr int kCalls = 10000;

// A HUD that keeps the scale it is given, as the hub does.
class ScaleHud final : public ScriptHud {
 public:
  void EnqueueUiCommand(const UiCommand&) override {}
  void SetHealthBarUiScale(float scale) override { Scale = scale; }
  float Scale = 1.0f;
};

float g_bareValue = 0.0f;

// The bare setter: one number, checked and stored.
int BareSetter(lua_State* L) {
  g_bareValue = static_cast<float>(luaL_checknumber(L, 1));
  return 0;
}
// The bare form of SetPadding: a frame (any userdata) and a number.
int BarePadding(lua_State* L) {
  luaL_checktype(L, 1, LUA_TUSERDATA);
  g_bareValue = static_cast<float>(luaL_checknumber(L, 2));
  return 0;
}

struct PlayedSample {
  PlayedSample() {
    VORN::Platform::Log::SetEnabled(false);
    level = Testing::SampleLevel();
    level->ScriptData = {{"Level", "Panel = VORN.NewFrame(VORN.GetUiRoot())"}};
    level->GeneratedScriptData.clear();
    game = std::make_unique<Sim::HeadlessGame>(level, 7, 1.0f, nullptr, false);
    host = std::make_unique<LevelScriptHost>(*game);
    host->SetHud(&hud);
    ui = VORN::Engine::Ui::InGameUi::CreateStandalone();
    ScriptingSystem::ScriptingApi::m_inGameUi = ui.get();
    ui->SetScriptingEngine(&Engine());
    if (game->Step()) host->AfterTick();
    lua_State* L = Engine().State();
    lua_register(L, "BareSetter", &BareSetter);
    lua_register(L, "BarePadding", &BarePadding);
    // The loops run outside the engine's calls: no budget is reset, so none may run out.
    Engine().SetInstructionLimit(UINT64_MAX);
  }
  ~PlayedSample() {
    host.reset();
    game.reset();
    ScriptingSystem::ScriptingApi::m_inGameUi = nullptr;
    ui.reset();
  }
  LuaEngine& Engine() { return *dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine()); }

  ScaleHud hud;
  std::shared_ptr<Sim::SharedData> level;
  std::unique_ptr<Sim::HeadlessGame> game;
  std::unique_ptr<LevelScriptHost> host;
  std::unique_ptr<VORN::Engine::Ui::InGameUi> ui;
};

PlayedSample& Sample() {
  static PlayedSample sample;
  return sample;
}

// Runs `body` (a Lua statement over `i`) kCalls times per iteration in the level's interpreter.
void RunLoop(benchmark::State& state, const std::string& body) {
  lua_State* L = Sample().Engine().State();
  const std::string chunk = "for i = 1, " + std::to_string(kCalls) + " do " + body + " end";
  if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=loop", "t") != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_pop(L, 1);
      break;
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, loop);
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_HudSetter_BareCFunction(benchmark::State& state) { RunLoop(state, "BareSetter(i * 0.5)"); }
BENCHMARK(BM_HudSetter_BareCFunction)->Unit(benchmark::kMicrosecond);

void BM_HudSetter_SetUnitHealthBarUiScale(benchmark::State& state) {
  RunLoop(state, "VORN.SetUnitHealthBarUiScale(i * 0.5)");
  if (Sample().hud.Scale != kCalls * 0.5f) state.SkipWithError("the HUD did not get the scale");
}
BENCHMARK(BM_HudSetter_SetUnitHealthBarUiScale)->Unit(benchmark::kMicrosecond);

void BM_SetPadding_BareCFunction(benchmark::State& state) { RunLoop(state, "BarePadding(Panel, i * 0.5)"); }
BENCHMARK(BM_SetPadding_BareCFunction)->Unit(benchmark::kMicrosecond);

void BM_SetPadding_EngineBinding(benchmark::State& state) { RunLoop(state, "VORN.SetPadding(Panel, i * 0.5)"); }
BENCHMARK(BM_SetPadding_EngineBinding)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
