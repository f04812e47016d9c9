// Digest section of level scripts played in a whole level: the bundled sample level with its
// own script and a second one that leans on what must come out the same on every build: keys
// of every kind traversed in order, texts of objects, endless triggers cut by the work budget
// (per call and per tick) and a pattern that backtracks until the budget stops it. The game's
// gold follows where the cuts fell. Played headless with the level script host for 400 ticks;
// each tick adds its checkpoint hash and the default player's gold, the end adds every
// end-of-game statistic. Built only in the full builds, which have the scripting library.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "tools/digest/Digest.h"
#include "tools/digest/level/SampleLevel.h"

namespace {

namespace Sim = VORN::Engine::Simulation;

constexpr char kScript[] = R"(
local function record(name, value) VORN.LogEndGameStringValue("digest " .. name, tostring(value)) end
local keys = {}
for i = 1, 40 do
  keys[{}] = i
  keys[function() end] = -i
  keys[coroutine.create(print)] = 100 + i
  keys[tostring({})] = 200 + i
  keys[string.format("%p", {})] = 300 + i
  keys[i * 0.5] = 400 + i
end
keys[print], keys[pairs], keys[string.rep] = 1, 2, 3
local order = {}
for _, value in pairs(keys) do order[#order + 1] = value end
record("order", table.concat(order, ","))
local steps, matches = 0, 0
VORN.TriggerAddTimerEventPeriodicIndefinite(function() while true do steps = steps + 1 end end, 2)
VORN.TriggerAddTimerEventPeriodicIndefinite(function()
  local text = ("a"):rep(12)
  while true do
    text:find(("a*"):rep(4) .. "b")
    matches = matches + 1
  end
end, 3)
VORN.TriggerAddTimerEventPeriodicIndefinite(function()
  record("steps", steps)
  record("matches", matches)
  VORN.AddGold(1, (steps + matches) % 7)
end, 1.5)
)";

}  // namespace

VORN_DIGEST_SECTION(LevelScripts) {
  VORN::Tools::Digest::SilentLog silent;
  const auto host =
      VORN::Tools::Digest::HostLevel("sample", [](Sim::SharedData& level) { level.ScriptData.emplace_back("digest", kScript); });
  Sim::HeadlessGame& game = *host->Game();
  const std::shared_ptr<Sim::SharedData> level = game.LevelPointer();
  while (game.Input().FrameCount() < 400 && !game.EndGame().GameEnded()) {
    if (!host->StepHeadless()) continue;
    hasher.I32(Sim::CheckPointSystem::ComputeHash(game.Actions().GetUnitComponentGroup()));
    hasher.Raw(level->PlayerData->DefaultPlayerInfo().Gold());
  }
  for (const auto& [name, value] : game.EndGame().EndGameStats) {
    hasher.Text(name);
    if (const auto* text = std::get_if<std::string>(&value)) hasher.Text(*text);
    else if (const auto* number = std::get_if<double>(&value)) hasher.Double(*number);
  }
}

namespace {

// Plays the sample with the hostile test script `path` as its only script for `ticks` ticks:
// each tick adds its checkpoint hash, the end every end-of-game statistic.
void PlayHostileScript(VORN::Tools::Digest::Hasher& hasher, const char* path, int ticks) {
  VORN::Tools::Digest::SilentLog silent;
  std::ifstream file(path, std::ios::binary);
  const std::string script{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (script.empty()) throw std::runtime_error("the digest's hostile script " + std::string(path) + " is missing");
  const auto host = VORN::Tools::Digest::HostLevel("sample", [&](Sim::SharedData& level) {
    level.ScriptData = {{"hostile", script}};
    level.GeneratedScriptData.clear();
  });
  Sim::HeadlessGame& game = *host->Game();
  while (game.Input().FrameCount() < ticks && !game.EndGame().GameEnded()) {
    if (!host->StepHeadless()) continue;
    hasher.I32(Sim::CheckPointSystem::ComputeHash(game.Actions().GetUnitComponentGroup()));
  }
  for (const auto& [name, value] : game.EndGame().EndGameStats) {
    hasher.Text(name);
    if (const auto* text = std::get_if<std::string>(&value)) hasher.Text(*text);
    else if (const auto* number = std::get_if<double>(&value)) hasher.Double(*number);
  }
}

}  // namespace

// The budget over work inside single instructions and calls (varargs, long texts compared,
// colliding keys, __index chains, pattern sets, string.unpack, saved tables, collections of
// weak keys): how far each loop got before its tick's budget stopped it must be the same on
// every build. Played for 40 ticks.
VORN_DIGEST_SECTION(LevelScriptStalls) { PlayHostileScript(hasher, VORN_STALLS_SCRIPT, 40); }

// Saved tables whose keys read as one text are refused, and the saved keys converted in one
// order, on every build. Played for 8 ticks.
VORN_DIGEST_SECTION(LevelScriptSaveKeys) { PlayHostileScript(hasher, VORN_SAVE_KEYS_SCRIPT, 8); }
