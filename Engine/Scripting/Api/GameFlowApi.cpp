// The game flow functions: game time and players, the waves (start, call, pause, add dynamic
// waves), the update frequency and speed factor, victory and defeat, the end-of-game
// statistics, tower build limits and upgrades, random numbers, the per-card damage statistics
// and the HUD's level. Each forwards to one operation of the spawn system, the end-game system,
// the input clock, the tower build limit or upgrade system, a random generator or the local
// player's HUD.
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Flow/UpgradeSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Scripting {

namespace {
using namespace UnitApi;
using Slot = ScriptingSystem::Slot;

Simulation::SpawnSystem& Spawn() { return Need(Sim().Spawn, "spawn system"); }
Simulation::EndGameSystem& EndGame() { return Need(Sim().EndGame, "end of game"); }
Simulation::InputSystem::TimeScaleManager& TimeScales() { return Need(Sim().Input, "input clock").TimeScales(); }

float GetGameTime() { return Need(Sim().Input, "input clock").ScaledGameTime().AsFloat(); }
std::int32_t GetPlayerCount() { return Level().PlayerCount; }

// A field of the idx-th player (counted from 1) of the host's multiplayer game: nil without a
// host, without a multiplayer game or when the lobby did not name it; an index outside the
// player list is an error. The list is the same on every peer of the game.
ApiObject MultiplayerPlayerField(const char* function, std::int32_t idx, std::optional<std::string> MultiplayerPlayer::*field) {
  const ScriptingApiTables::Host* host = ScriptingApiTables::CurrentHost;
  if (host == nullptr || !host->MultiplayerPlayers) return {};
  const std::optional<std::vector<MultiplayerPlayer>> players = host->MultiplayerPlayers();
  if (!players) return {};
  if (idx < 1 || static_cast<std::size_t>(idx) > players->size())
    throw std::runtime_error(std::string(function) + ": player index " + std::to_string(idx) + " is outside the " +
                             std::to_string(players->size()) + " players of the game.");
  const std::optional<std::string>& value = (*players)[static_cast<std::size_t>(idx) - 1].*field;
  if (!value) return {};
  return ApiObject{ScriptObject(*value)};
}
ApiObject GetMultiplayerGamePlayerDisplayName(std::int32_t idx) {
  return MultiplayerPlayerField("GetMultiplayerGamePlayerDisplayName", idx, &MultiplayerPlayer::Name);
}
ApiObject GetMultiplayerGamePlayerId(std::int32_t idx) {
  return MultiplayerPlayerField("GetMultiplayerGamePlayerId", idx, &MultiplayerPlayer::Id);
}

// The level's heroes from its in-game settings: nil without settings or without a default hero.
ApiObject DefaultHero() {
  const auto* settings = Level().InGameSettings;
  if (settings == nullptr || settings->default_hero().empty()) return {};
  return ApiObject{ScriptObject(settings->default_hero())};
}
ApiObject ExtraHeros() {
  const auto* settings = Level().InGameSettings;
  ScriptingEngine* engine = ApiOwner().GetScriptingEngine();
  if (settings == nullptr || engine == nullptr) return {};
  std::vector<ScriptArgument> names(settings->extra_heros().begin(), settings->extra_heros().end());
  return ApiObject{engine->ToLuaTable(names)};
}

// The data the level was started with, when the level's trigger context holds it as text.
ApiObject GetPlayLevelData() {
  const auto& context = Level().TriggerContext;
  if (!context) return {};
  const auto found = context->find("PlayLevelData");
  if (found == context->end() || !found->second.is_string()) return {};
  return ApiObject{ScriptObject(found->second.get<std::string>())};
}

// --- The HUD's level. Without a local player (headless games, replays) there is no HUD: the
// path and name read empty and a request to play another level changes nothing. A replay has
// no HUD, so outside multiplayer both reads pass through the trigger-data log and a replay reads
// what its recording read; in a multiplayer game every peer plays the same level and reads it
// live (the log refuses reads there).
std::string HudLevelText(const char* key, std::string (ScriptLocalPlayer::*read)()) {
  const auto live = [read]() -> std::optional<std::string> {
    ScriptLocalPlayer* player = Sim().LocalPlayer;
    return player != nullptr ? (player->*read)() : std::string();
  };
  if (Level().IsMultiplayer) return *live();
  return LoggedTriggerValues::Get(key, std::function<std::optional<std::string>()>(live));
}
std::string GetLevel() { return HudLevelText(LoggedReadKeys::GetLevel, &ScriptLocalPlayer::Level); }
std::string GetLevelName() { return HudLevelText(LoggedReadKeys::GetLevelName, &ScriptLocalPlayer::LevelName); }
void PlayLevel(std::string path, std::string displayName, ApiAny data, ApiTable usedUnits) {
  const bool noData = data.What == ApiAny::Kind::None;
  const bool noUnits = std::holds_alternative<std::monostate>(usedUnits.Value);
  if (!noData && data.What != ApiAny::Kind::Text) throw std::runtime_error("PlayLevel: the level data must be a string.");
  ScriptLocalPlayer* player = Sim().LocalPlayer;
  if (player == nullptr) return;
  if (noData && noUnits) {
    player->PlayLevel(path, displayName);
    return;
  }
  std::optional<std::vector<std::string>> units;
  if (ScriptingEngine* engine = ApiOwner().GetScriptingEngine(); engine != nullptr && !noUnits) {
    units = engine->LuaTableToStringList(usedUnits.Value);
  }
  player->PlayLevelWithData(path, displayName, noData ? std::nullopt : std::optional<std::string>(data.Text), units);
}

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

// A wave built from the options under the id the scripts are asked for (the triggering wave id),
// queued behind the waves already waiting; it starts at once when no wave runs and the waves
// have not finished.
void AddSpawnWave(ApiSpawnWaveOptions options) {
  auto& spawn = Spawn();
  const Data::DynamicWaveOptions none;
  const Data::DynamicWaveOptions& given = options.Value ? *options.Value : none;
  spawn.AddDynamicSpawnWave(Data::Wave::NewWave(Level().Catalogs(), ScriptingSystem::ScriptingApi::TriggeringWaveId, given));
}

// A spawn group pattern that later waves may name; a unit type the level lacks raises.
void RegisterSpawnGroup(std::string name, ApiSpawnGroupUnits units) {
  Data::SpawnGroupPatternData* groups = Level().Catalogs().SpawnGroups;
  if (groups == nullptr) throw std::runtime_error("This level has no spawn group patterns.");
  const std::vector<Data::DynamicGroupUnit> none;
  groups->Add(Level().Catalogs(), name, units.Value ? *units.Value : none);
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
// The menu's turbo speed control of the local player; nothing without one.
void SetSpeedTurbo(bool turbo) {
  if (ScriptLocalPlayer* player = Sim().LocalPlayer) player->SetSpeedTurbo(turbo);
}

// --- Game end
void SetVictory() { EndGame().EnqueueVictory(); }
void SetDefeat() { EndGame().EnqueueDefeat(); }
// A result left out (or empty) is no result.
std::optional<std::string> Result(std::string result) {
  if (result.empty()) return std::nullopt;
  return result;
}
void SetVictoryForPlayer(std::int32_t player, std::string result) { EndGame().EnqueueVictoryForPlayer(player, Result(std::move(result))); }
void SetDefeatForPlayer(std::int32_t player, std::string result) { EndGame().EnqueueDefeatForPlayer(player, Result(std::move(result))); }

// Detection goes off first; a callback that is not a function raises after that.
void DisableGameEndDetection(ScriptObject victory, ScriptObject defeat) {
  EndGame().DisableGameEndDetection();
  ScriptingSystem& runtime = ApiOwner();
  if (!std::holds_alternative<std::monostate>(victory)) runtime.SetSlot(Slot::Victory, runtime.ValidateCallback(victory));
  if (!std::holds_alternative<std::monostate>(defeat)) runtime.SetSlot(Slot::Defeat, runtime.ValidateCallback(defeat));
}
void EnableGameEndDetection() { EndGame().EnableGameEndDetection(); }

// --- End-of-game statistics
// What scripts may record: names of at most kMaxStatNameLength bytes, texts of at most
// kMaxStatTextLength, at most kMaxStats statistics (values and collected ones together), lists
// of at most kMaxStatUnitNames unit names, and at most kMaxStatUnits units in all percentages
// together.
constexpr std::size_t kMaxStatNameLength = 256;
constexpr std::size_t kMaxStatTextLength = 64 * 1024;
constexpr std::size_t kMaxStats = 1024;
constexpr std::size_t kMaxStatUnitNames = 256;
constexpr std::size_t kMaxStatUnits = 65536;

// Raises when recording the statistic `name` would pass a bound.
void CheckStat(const std::string& function, const std::string& name, bool collected) {
  if (name.size() > kMaxStatNameLength)
    throw std::runtime_error(function + ": a statistic's name may be " + std::to_string(kMaxStatNameLength) +
                             " bytes long, not " + std::to_string(name.size()) + ".");
  const Simulation::EndGameSystem& endGame = EndGame();
  const bool known = collected ? endGame.HasCollector(name) : endGame.EndGameStats.count(name) != 0;
  if (!known && endGame.EndGameStats.size() + endGame.CollectorCount() >= kMaxStats)
    throw std::runtime_error(function + ": a level may record " + std::to_string(kMaxStats) + " statistics.");
}

void CheckStatUnitNames(const std::string& function, const std::vector<std::string>& unitNames) {
  if (unitNames.size() > kMaxStatUnitNames)
    throw std::runtime_error(function + ": a statistic may name " + std::to_string(kMaxStatUnitNames) + " unit types.");
  for (const std::string& unitName : unitNames)
    if (unitName.size() > kMaxStatNameLength)
      throw std::runtime_error(function + ": a unit type name may be " + std::to_string(kMaxStatNameLength) + " bytes long.");
}

void LogEndGameStringValue(std::string name, std::string value) {
  CheckStat("LogEndGameStringValue", name, false);
  if (value.size() > kMaxStatTextLength)
    throw std::runtime_error("LogEndGameStringValue: a statistic's text may be " + std::to_string(kMaxStatTextLength) +
                             " bytes long, not " + std::to_string(value.size()) + ".");
  EndGame().RecordStringValue(name, std::move(value));
}
void LogEndGameNumberValue(std::string name, double value) {
  CheckStat("LogEndGameNumberValue", name, false);
  EndGame().RecordNumberValue(name, value);
}
void LogEndGameBooleanValue(std::string name, bool value) {
  CheckStat("LogEndGameBooleanValue", name, false);
  EndGame().RecordBooleanValue(name, value);
}
bool RecordShipHp() { return EndGame().RecordShipHp(); }
void LogEndGameUnitsTotalHp(std::string name, std::vector<std::string> unitNames) {
  CheckStat("LogEndGameUnitsTotalHp", name, true);
  CheckStatUnitNames("LogEndGameUnitsTotalHp", unitNames);
  EndGame().RecordUnitsTotalHp(name, unitNames);
}
void LogEndGameUnitHps(std::string name, std::vector<std::string> unitNames) {
  CheckStat("LogEndGameUnitHps", name, true);
  CheckStatUnitNames("LogEndGameUnitHps", unitNames);
  EndGame().RecordUnitHps(name, unitNames);
}

void LogEndGameUnitHpPercentage(std::string name, Unit u) {
  CheckStat("LogEndGameUnitHpPercentage", name, true);
  if (EndGame().PercentageUnitTotal() >= kMaxStatUnits)
    throw std::runtime_error("LogEndGameUnitHpPercentage: the percentages of a level may hold " + std::to_string(kMaxStatUnits) +
                             " units in all.");
  Entity e;
  if (Resolve(u, e)) EndGame().RecordUnitHpPercentage(name, e);
}

// --- Tower limits and upgrades
Simulation::TowerBuildLimitSystem& TowerLimits() { return Need(Sim().TowerLimits, "tower build limits"); }
void RemoveTowerBuildLimit() { TowerLimits().NoLimits = true; }
void IncreaseTowerBuildLimit(std::int32_t value) { TowerLimits().IncreaseTowerBuildLimit(value); }

// Applied in the upgrade system's next update; an unknown name reports and queues nothing.
void SetUpgradeLevelAsync(std::string name, std::int32_t level) {
  const auto& upgrades = Level().UpgradeData;
  Data::UpgradeInfo* upgrade = nullptr;
  if (!upgrades || !upgrades->TryGet(name, upgrade) || upgrade == nullptr)
    return ApiSupport::ReportError("Cannot find upgrade with name \"" + name + "\".");
  Need(Sim().Upgrades, "upgrade system").EnqueueUpgradeCommand(upgrade->Id, level);
}

// --- Random numbers: the shared simulation generator, in steps of one thousandth.
float Random(float min, float max) { return Need(Sim().Shared, "shared random generator").Random().Next(min, max).AsFloat(); }

// A generator of the script's own: part of the simulation, so equal seeds give equal sequences
// and a replay draws the same numbers. A level may keep up to 65,536 of them.
constexpr std::size_t kMaxRandomGenerators = 65536;
ApiRandomGenerator NewRandomGenerator(std::int32_t seed) {
  auto& generators = Sim().RandomGenerators;
  if (generators.size() >= kMaxRandomGenerators) throw std::runtime_error("NewRandomGenerator: too many random generators.");
  generators.emplace_back(seed);
  return ApiRandomGenerator{static_cast<std::int32_t>(generators.size() - 1)};
}

// From 1 to max, both included (for max below 1, from max to 1).
std::int32_t NextRandomInteger(ApiRandomGenerator generator, std::int32_t max) {
  auto& generators = Sim().RandomGenerators;
  if (generator.Id < 0 || static_cast<std::size_t>(generator.Id) >= generators.size())
    throw std::runtime_error("NextRandomInteger: not a random generator of this level.");
  return generators[static_cast<std::size_t>(generator.Id)].Next(1, max);
}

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
  r.Add("GetMultiplayerGamePlayerDisplayName", {"idx"}, &GetMultiplayerGamePlayerDisplayName);
  r.Add("GetMultiplayerGamePlayerId", {"idx"}, &GetMultiplayerGamePlayerId);
  r.Add("DefaultHero", {}, &DefaultHero);
  r.Add("ExtraHeros", {}, &ExtraHeros);
  r.Add("GetPlayLevelData", {}, &GetPlayLevelData);
  r.Add("GetLevel", {}, &GetLevel);
  r.Add("GetLevelName", {}, &GetLevelName);
  r.Add("PlayLevel", {"path", "displayName", "data", "usedUnits"}, &PlayLevel);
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
  r.Add("AddSpawnWave", {"options"}, &AddSpawnWave, "Queues a wave under the triggering wave id; it starts when none runs.");
  r.Add("RegisterSpawnGroup", {"name", "units"}, &RegisterSpawnGroup);
  r.Add("SetUpdateFrequency", {"value"}, &SetUpdateFrequency);
  r.Add("ClearUpdateFrequency", {}, &ClearUpdateFrequency);
  r.Add("GetUpdateFrequency", {}, &GetUpdateFrequency);
  r.Add("SetSpeedFactor", {"value"}, &SetSpeedFactor);
  r.Add("GetSpeedFactor", {}, &GetSpeedFactor);
  r.Add("ClearTimeScale", {}, &ClearTimeScale);
  r.Add("GetTimeScale", {}, &GetTimeScale);
  r.Add("SetSpeedTurbo", {"turbo"}, &SetSpeedTurbo);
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
  r.Add("LogEndGameUnitHpPercentage", {"name", "u"}, &LogEndGameUnitHpPercentage);
  r.Add("RemoveTowerBuildLimit", {}, &RemoveTowerBuildLimit);
  r.Add("IncreaseTowerBuildLimit", {"value"}, &IncreaseTowerBuildLimit);
  r.Add("SetUpgradeLevelAsync", {"name", "level"}, &SetUpgradeLevelAsync);
  r.Add("NewRandomGenerator", {"seed"}, &NewRandomGenerator);
  r.Add("NextRandomInteger", {"generator", "max"}, &NextRandomInteger, "A draw from 1 to max, both included.");
  r.Add("Random", {"min", "max"}, &Random, "A draw of the shared generator between min and max in steps of 0.001.");
  r.Add("GetCardDamageStats", {}, &GetCardDamageStats);
  r.Add("ResetCardDamageStats", {}, &ResetCardDamageStats);
}

}  // namespace VORN::Engine::Scripting
