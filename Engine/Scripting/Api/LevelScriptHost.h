#pragma once
// LevelScriptHost: runs a level's scripts inside a headless game. It makes the level's Lua
// engine with the whole scripting interface bound, hands the runtime the game's world (units,
// regions, timers, waves, the end of game, the level's scripts and compiled user data), tells
// the runtime of spawned and removed units, gold changes, deaths and effects, and counts the
// scripts' trigger timers down.
//
// Timers count down after each admitted tick (by the tick's scaled step, or for real-time
// timers by the input clock's real-time step: the fixed step over the recorded time scale, so
// that fast-forward shortens them in ticks while developer speed, pauses and the multiplayer
// catch-up never reach them); an elapsed timer queues its time-up action, which runs the
// timer's triggers in the next tick's drain.
//
// While it lives, the host is the scripting interface's host (ScriptingApiTables::CurrentHost):
// the Save and Game tables reach the level's data, host callbacks turn results into the game's
// inputs, and delayed calls run as routines pumped after each admitted tick, waiting by the
// game's scaled time.
//
// Build it right after the game and before its first step: the runtime initialises the level's
// scripts in the first admitted tick. It must be destroyed before the game.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Scripting/Api/ScriptRegions.h"
#include "Engine/Scripting/Api/ScriptSimulationCombat.h"
#include "Engine/Scripting/Lua/BundledLuaFiles.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Scripting/Runtime/ScriptingSystem.h"

namespace VORN::Engine::Simulation {
class HeadlessGame;
class RegionSystem;
}  // namespace VORN::Engine::Simulation
namespace VORN::Engine::Data {
class UserDataData;
}
namespace VORN::Engine::Multiplayer {
class MultiplayerManager;
}
namespace VORN::Scenes::LevelPlayer {
class QuarneScriptingEngineProvider;
}

namespace VORN::Engine::Scripting {

class ScriptEventRelay;

class LevelScriptHost final : public TriggerTimerSource {
 public:
  // `inGameUi` is the script-built UI the scripts build in (null: none); it gets the runtime's
  // scripting engine until the host goes, and must outlive the host.
  explicit LevelScriptHost(Simulation::HeadlessGame& game, Ui::InGameUi* inGameUi = nullptr);
  ~LevelScriptHost() override;
  LevelScriptHost(const LevelScriptHost&) = delete;
  LevelScriptHost& operator=(const LevelScriptHost&) = delete;

  // Call after every step of the game that admitted a tick.
  void AfterTick();

  ScriptingSystem& Runtime() noexcept { return *m_runtime; }
  // The script-built UI the scripts build in (null: none).
  Ui::InGameUi* InGameUi() const noexcept { return m_inGameUi; }
  // Timers made by scripts, and how often timers elapsed.
  std::int32_t TimersCreated() const noexcept { return m_timersCreated; }
  std::int64_t TimerFirings() const noexcept { return m_firings; }

  Entity CreateTriggerTimer(FP period, bool indefinite, std::int32_t lifeCount, bool useRealTime) override;

  // The multiplayer game the level runs in, whose lobby players the scripts can name; null (the
  // default) for a level played without one. The manager must outlive the host or be unset first.
  void SetMultiplayer(const Multiplayer::MultiplayerManager* manager);
  // The local player's side of the game that scripts reach; null (the default) for a game
  // without one (headless, replays). It must outlive the host or be unset first.
  void SetLocalPlayer(ScriptLocalPlayer* localPlayer) noexcept { m_simulation.LocalPlayer = localPlayer; }
  // The device the app runs on (its screen-sleep switch); null (the default) for a game without
  // one (headless). It must outlive the host or be unset first.
  void SetDevice(ScriptDevice* device) noexcept { m_simulation.Device = device; }
  // The level's weather (the weather manager of a drawn game); null (the default) for a game
  // without one. It must outlive the host or be unset first.
  void SetWeather(ScriptWeather* weather) noexcept { m_simulation.Weather = weather; }
  // The built-in HUD the scripts drive (the hub of a drawn game); null (the default) for a game
  // without one. It must outlive the host or be unset first.
  void SetHud(ScriptHud* hud) noexcept { m_simulation.Hud = hud; }
  // ---- The host app (its commands, browser, analytics) and the device's presentation (music,
  // terrain, lines); null (the default) for a game without them. Each must outlive the host or
  // be unset first.
  void SetPlatform(ScriptPlatform* platform) noexcept { m_simulation.Platform = platform; }
  void SetEnvironment(ScriptEnvironment* environment) noexcept { m_simulation.Environment = environment; }
  // ---- end of the host app and the device's presentation
  // The performance statistics the scripts reset and collect (VORN.PerformanceTracking); unset
  // (the default) for a game that tracks none (headless). What they reach must outlive the host
  // or be unset first.
  void SetPerformanceStats(std::function<std::map<std::string, double>()> collect, std::function<void()> reset) {
    m_apiHost.CollectPerformanceStats = std::move(collect);
    m_apiHost.ResetPerformanceStats = std::move(reset);
  }

 private:
  class RegionAdapter;
  class Events;
  struct Timer {
    Entity Id;
    FP Countdown;
    FP Period;
    bool Indefinite = false;
    std::int32_t LifeCount = 0;
    bool RealTime = false;
    bool Finished = false;
  };

  Simulation::HeadlessGame& m_game;
  Ui::InGameUi* m_inGameUi = nullptr;
  std::vector<NamedScript> m_scripts;
  std::vector<NamedScript> m_generatedScripts;
  std::unique_ptr<Data::UserDataData> m_userData;
  std::unique_ptr<Scenes::LevelPlayer::QuarneScriptingEngineProvider> m_provider;
  std::unique_ptr<RegionAdapter> m_regions;
  std::unique_ptr<Events> m_events;
  // --- Script relays: behaviour, heal, ability and wave events.
  std::unique_ptr<ScriptEventRelay> m_relay;
  // --- End of script relays
  WorldScriptCombat m_combat;
  ScriptSimulation m_simulation;
  std::unique_ptr<ScriptingSystem> m_runtime;
  std::vector<Timer> m_timers;  // the live ones, in creation order
  std::int32_t m_timersCreated = 0;
  std::vector<Entity> m_finishedTimers;  // destroyed one tick after their last firing
  std::int64_t m_firings = 0;
  bool m_waveStatusHandler = false;
  std::int32_t m_lastFrameCount = 0;
  FP m_lastScaledTime;

  // --- The scripting interface's host (the tables' level data and inputs, delayed calls) and
  // the app-level Lua files of the engine.
  Scenes::LevelPlayer::BundledLuaEngineHost m_engineHost;
  std::unique_ptr<InputSystemTriggerInputs> m_apiInputs;
  Platform::RoutineRunner m_apiRoutines;
  ScriptingApiTables::Host m_apiHost;
  // --- end of the interface's host
};

}  // namespace VORN::Engine::Scripting
