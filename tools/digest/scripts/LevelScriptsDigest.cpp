// Digest section of level scripts played in a whole level: the bundled sample level with its
// own script and a second one that leans on what must come out the same on every build: keys
// of every kind traversed in order, texts of objects, endless triggers cut by the work budget
// (per call and per tick) and a pattern that backtracks until the budget stops it. The game's
// gold follows where the cuts fell. Played headless with the level script host for 400 ticks;
// each tick adds its checkpoint hash and the default player's gold, the end adds every
// end-of-game statistic. Built only in the full builds, which have the scripting library.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "tools/digest/Digest.h"

namespace {

namespace Sim = VORN::Engine::Simulation;
using VORN::Engine::QVBridge::SharedDataLoader;

class SilentLog final : public VORN::Platform::LogSink {
 public:
  SilentLog() : m_previous(VORN::Platform::Log::SetSink(this)) {}
  ~SilentLog() override { VORN::Platform::Log::SetSink(m_previous); }
  SilentLog(const SilentLog&) = delete;
  SilentLog& operator=(const SilentLog&) = delete;
  void Write(VORN::Platform::LogLevel, std::string_view) override {}

 private:
  VORN::Platform::LogSink* m_previous;
};

VORN::Platform::Routine Catching(VORN::Platform::Routine inner, std::exception_ptr* failure) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
}

std::shared_ptr<Sim::SharedData> LoadSample() {
  const std::string folder = VORN_SAMPLE_LEVEL;
  const std::string parent = folder.substr(0, folder.find_last_of('/'));
  SharedDataLoader::Builder builder("sample");
  builder.LoadFromDisk(parent, std::map<std::string, std::string>{{"sample", folder}});
  const std::unique_ptr<SharedDataLoader> loader = builder.Build();
  std::exception_ptr failure;
  SharedDataLoader::MapData replay;
  VORN::Platform::RoutineRunner runner;
  runner.Start(Catching(loader->Load([](float) {}, &replay), &failure));
  while (runner.RunningCount() > 0) {
    VORN::Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  if (failure) return nullptr;
  return loader->SharedData;
}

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
  SilentLog silent;
  const std::shared_ptr<Sim::SharedData> level = LoadSample();
  if (!level) throw std::runtime_error("vorn-digest: the sample level did not load from " VORN_SAMPLE_LEVEL);
  level->ScriptData.emplace_back("digest", kScript);
  Sim::HeadlessGame game(level, level->RandomSeed);
  VORN::Engine::Scripting::LevelScriptHost scripts(game);
  while (game.Input().FrameCount() < 400 && !game.EndGame().GameEnded()) {
    if (!game.Step()) continue;
    scripts.AfterTick();
    hasher.I32(Sim::CheckPointSystem::ComputeHash(game.Actions().GetUnitComponentGroup()));
    hasher.Raw(level->PlayerData->DefaultPlayerInfo().Gold());
  }
  for (const auto& [name, value] : game.EndGame().EndGameStats) {
    hasher.Text(name);
    if (const auto* text = std::get_if<std::string>(&value)) hasher.Text(*text);
    else if (const auto* number = std::get_if<double>(&value)) hasher.Double(*number);
  }
}
