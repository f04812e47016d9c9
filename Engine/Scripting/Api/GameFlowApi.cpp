// The game flow functions: game time and players, the waves (start, call, pause, add dynamic
// waves), the update frequency and speed factor, victory and defeat, the end-of-game
// statistics, random numbers and the per-card damage statistics. Each forwards to one operation
// of the spawn system, the end-game system, the input clock or the shared random generator.
#include <string>

#include <nlohmann/json.hpp>

#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"

namespace VORN::Engine::Scripting {

namespace {
using namespace UnitApi;
using Slot = ScriptingSystem::Slot;

Simulation::SpawnSystem& Spawn() { return Need(Sim().Spawn, "spawn system"); }
Simulation::EndGameSystem& EndGame() { return Need(Sim().EndGame, "end of game"); }
Simulation::InputSystem::TimeScaleManager& TimeScales() { return Need(Sim().Input, "input clock").TimeScales(); }

float GetGameTime() { return Need(Sim().Input, "input clock").ScaledGameTime().AsFloat(); }
std::int32_t GetPlayerCount() { return Level().PlayerCount; }

// --- Waves
void StartWaves() { Actions().EnqueueStartWaves(); }
bool CallNextWave() { return Spawn().CallNextWave(); }
void PauseCallWaveTimer() { Spawn().TimerPaused = true; }
void ResumeCallWaveTimer() { Spawn().TimerPaused = false; }
void SetDisableWaveAutoStart(bool disable) { Spawn().DisableAutoSpawn = disable; }
std::int32_t GetTotalWaveCount() { return Spawn().TotalWaveCount(); }
std::int32_t CurrentWaveId() { return Spawn().CurrentWaveId(); }
std::int32_t GetCurrentWaveId() { return Spawn().GetCurrentWaveId(); }
bool IsWaveSpawning() { return Spawn().Status == Simulation::SpawnStatus::Spawning; }

// The count takes effect before the callback is checked; a level without static waves asks for
// wave 1 at once.
void AddDynamicSpawnWaves(std::int32_t count, ScriptObject callback) {
  auto& spawn = Spawn();
  spawn.AddDynamicSpawnWaves(count);
  ScriptingSystem& runtime = ApiOwner();
  runtime.SetSlot(Slot::NextSpawnWave, runtime.ValidateCallback(callback));
  if (spawn.StaticWaveCount == 0) runtime.OnGenerateNextWave(1);
}

// --- Update frequency, speed and time scale
void SetUpdateFrequency(float value) { TimeScales().SetUpdateFrequency(value); }
void ClearUpdateFrequency() { TimeScales().ClearUpdateFrequency(); }
float GetUpdateFrequency() { return TimeScales().GetUpdateFrequency(); }
void SetSpeedFactor(float value) { TimeScales().SetSpeedFactor(value); }
float GetSpeedFactor() { return TimeScales().GetSpeedFactor(); }
void ClearTimeScale() {
  TimeScales().ClearUpdateFrequency();
  TimeScales().SetSpeedFactor(1.0f);
}
float GetTimeScale() { return TimeScales().GetSimulationTimeScale(); }

// --- Game end
void SetVictory() { EndGame().EnqueueVictory(); }
void SetDefeat() { EndGame().EnqueueDefeat(); }
void SetVictoryForPlayer(std::int32_t player, std::string result) { EndGame().EnqueueVictoryForPlayer(player, std::move(result)); }
void SetDefeatForPlayer(std::int32_t player, std::string result) { EndGame().EnqueueDefeatForPlayer(player, std::move(result)); }

// Detection goes off first; a callback that is not a function raises after that.
void DisableGameEndDetection(ScriptObject victory, ScriptObject defeat) {
  EndGame().DisableGameEndDetection();
  ScriptingSystem& runtime = ApiOwner();
  if (!std::holds_alternative<std::monostate>(victory)) runtime.SetSlot(Slot::Victory, runtime.ValidateCallback(victory));
  if (!std::holds_alternative<std::monostate>(defeat)) runtime.SetSlot(Slot::Defeat, runtime.ValidateCallback(defeat));
}
void EnableGameEndDetection() { EndGame().EnableGameEndDetection(); }

// --- End-of-game statistics
void LogEndGameStringValue(std::string name, std::string value) { EndGame().RecordStringValue(name, std::move(value)); }
void LogEndGameNumberValue(std::string name, double value) { EndGame().RecordNumberValue(name, value); }
void LogEndGameBooleanValue(std::string name, bool value) { EndGame().RecordBooleanValue(name, value); }
bool RecordShipHp() { return EndGame().RecordShipHp(); }
void LogEndGameUnitsTotalHp(std::string name, std::vector<std::string> unitNames) { EndGame().RecordUnitsTotalHp(name, unitNames); }
void LogEndGameUnitHps(std::string name, std::vector<std::string> unitNames) { EndGame().RecordUnitHps(name, unitNames); }

// --- Random numbers: the shared simulation generator, in steps of one thousandth.
float Random(float min, float max) { return Need(Sim().Shared, "shared random generator").Random().Next(min, max).AsFloat(); }

// --- Per-card statistics
Simulation::GameStatistics& Statistics() { return Need(Sim().Effects, "effect execution").Statistics(); }
ApiObject GetCardDamageStats() {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [card, damage] : Statistics().CardDamageDealt.Entries()) json[card] = damage;
  ScriptingEngine* engine = ApiOwner().GetScriptingEngine();
  if (engine == nullptr) return {};
  return ApiObject{engine->JsonToLuaTable(json.dump())};
}
void ResetCardDamageStats() { Statistics().Reset(); }

}  // namespace

void RegisterGameFlowFunctions(ScriptingApiRegistry& r) {
  r.Add("GetGameTime", {}, &GetGameTime, "The scaled game time in seconds.");
  r.Add("GetPlayerCount", {}, &GetPlayerCount);
  r.Add("StartWaves", {}, &StartWaves, "Skips the call-wave countdown later in this drain.");
  r.Add("CallNextWave", {}, &CallNextWave, "Starts the next wave at once; false when none waited.");
  r.Add("PauseCallWaveTimer", {}, &PauseCallWaveTimer);
  r.Add("ResumeCallWaveTimer", {}, &ResumeCallWaveTimer);
  r.Add("SetDisableWaveAutoStart", {"disable"}, &SetDisableWaveAutoStart);
  r.Add("GetTotalWaveCount", {}, &GetTotalWaveCount);
  r.Add("CurrentWaveId", {}, &CurrentWaveId);
  r.Add("GetCurrentWaveId", {}, &GetCurrentWaveId);
  r.Add("IsWaveSpawning", {}, &IsWaveSpawning);
  r.Add("AddDynamicSpawnWaves", {"count", "callback"}, &AddDynamicSpawnWaves);
  r.Add("SetUpdateFrequency", {"value"}, &SetUpdateFrequency);
  r.Add("ClearUpdateFrequency", {}, &ClearUpdateFrequency);
  r.Add("GetUpdateFrequency", {}, &GetUpdateFrequency);
  r.Add("SetSpeedFactor", {"value"}, &SetSpeedFactor);
  r.Add("GetSpeedFactor", {}, &GetSpeedFactor);
  r.Add("ClearTimeScale", {}, &ClearTimeScale);
  r.Add("GetTimeScale", {}, &GetTimeScale);
  r.Add("SetVictory", {}, &SetVictory);
  r.Add("SetDefeat", {}, &SetDefeat);
  r.Add("SetVictoryForPlayer", {"player", "result"}, &SetVictoryForPlayer);
  r.Add("SetDefeatForPlayer", {"player", "result"}, &SetDefeatForPlayer);
  r.Add("DisableGameEndDetection", {"victoryCallback", "defeatCallback"}, &DisableGameEndDetection);
  r.Add("EnableGameEndDetection", {}, &EnableGameEndDetection);
  r.Add("LogEndGameStringValue", {"name", "value"}, &LogEndGameStringValue);
  r.Add("LogEndGameNumberValue", {"name", "value"}, &LogEndGameNumberValue);
  r.Add("LogEndGameBooleanValue", {"name", "value"}, &LogEndGameBooleanValue);
  r.Add("RecordShipHp", {}, &RecordShipHp);
  r.Add("LogEndGameUnitsTotalHp", {"name", "unitNames"}, &LogEndGameUnitsTotalHp);
  r.Add("LogEndGameUnitHps", {"name", "unitNames"}, &LogEndGameUnitHps);
  r.Add("Random", {"min", "max"}, &Random, "A draw of the shared generator between min and max in steps of 0.001.");
  r.Add("GetCardDamageStats", {}, &GetCardDamageStats);
  r.Add("ResetCardDamageStats", {}, &ResetCardDamageStats);
}

}  // namespace VORN::Engine::Scripting
