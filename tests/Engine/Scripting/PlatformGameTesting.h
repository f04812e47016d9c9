/*
 * Runs the sample level headless with its scripts connected to a platform and an environment that
 * write down what they are asked. Start builds the level, game and script host, attaches both
 * recorders and plays one tick; Step and Eval work only after that. A script's command becomes a
 * line of text in Sent and is answered from the Answers table, while commands with a later result
 * leave their handler in a list until the test calls it. Environment calls go to lists of their
 * own.
 */
#pragma once
// The fixture of the platform and environment functions' tests over the sample level played
// headless (platform_api_test.cpp, platform_context_api_test.cpp): a table-driven script
// platform, a recording environment, and the level's scripts over them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Api/ScriptPlatform.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "tests/Engine/Scripting/SampleGame.h"

namespace PlatformGameTesting {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
namespace QV = VORN::Engine::QVBridge;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

// A script value as the tests spell it.
inline std::string Text(const ScriptObject& value) {
  // Numbers lose their trailing zeros: 2.5 prints as 2.500000 and becomes 2.5, while 100 becomes
  // "100." and then 100, the point having shielded the zeros before it. Digits past the sixth
  // decimal are lost. Whatever is not nil, a bool, a number or a string shows as a handle.
  if (std::holds_alternative<std::monostate>(value)) return "nil";
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const double* number = std::get_if<double>(&value)) {
    std::string text = std::to_string(*number);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  }
  if (const std::string* text = std::get_if<std::string>(&value)) return *text;
  return "<handle>";
}
// Gives "Name [a, 2.5]", or "Name []" without arguments.
inline std::string Line(const std::string& command, const std::vector<ScriptObject>& args) {
  std::string line = command + " [";
  for (std::size_t i = 0; i < args.size(); ++i) line += (i > 0 ? ", " : "") + Text(args[i]);
  return line + "]";
}

// Every command as one line, answered from a table by name; the result handlers are kept for the
// test to call.
struct CommandTable {
  // The line is recorded before the lookup, so a command without an entry in Answers is still seen
  // in Sent; it gets a default ScriptObject. The handler text marks the commands that deliver
  // their result later.
  ScriptObject Answer(const std::string& command, const std::vector<ScriptObject>& args, const char* handler = "") {
    Sent.push_back(Line(command, args) + handler);
    const auto answer = Answers.find(command);
    return answer != Answers.end() ? answer->second : ScriptObject();
  }
  std::vector<std::string> Sent;
  std::map<std::string, ScriptObject> Answers;
  std::vector<std::function<void(const std::optional<std::string>&)>> TextHandlers;
};

// The host of the tests.
class TablePlatform final : public ScriptPlatform, public CommandTable {
 public:
  ScriptObject SendCommand(const std::string& command, const std::vector<ScriptObject>& args) override {
    return Answer(command, args);
  }
  void SendCommandWithIntResult(const std::string& command, const std::vector<ScriptObject>& args,
                                IntResultHandler handler) override {
    // The table's answer is dropped here: the script gets its result only when the test calls the
    // stored handler.
    Answer(command, args, " -> int");
    IntHandlers.push_back(std::move(handler));
  }
  void SendCommandWithTextResult(const std::string& command, const std::vector<ScriptObject>& args,
                                 TextResultHandler handler) override {
    Answer(command, args, " -> text");
    TextHandlers.push_back(std::move(handler));
  }
  bool OpenUrl(const std::string& url) override {
    Sent.push_back("OpenUrl " + url);
    return true;
  }
  void LogEvent(const std::string& name, const std::string& json) override { Sent.push_back("LogEvent " + name + " " + json); }
  bool IsDev() const override { return Dev; }
  void SetEndgamePause(bool toPause) override { Sent.push_back(std::string("SetEndgamePause ") + (toPause ? "true" : "false")); }
  double LevelLoadingTime() const override { return 2.25; }

  std::vector<IntResultHandler> IntHandlers;
  bool Dev = false;
};

// Records the calls of the environment functions.
class RecordingEnvironment final : public ScriptEnvironment {
 public:
  // The volume keeps all six decimals, so 0.5 is recorded as 0.500000, unlike numbers printed by
  // Text.
  void PlaySound(const std::string& nameOrPath, float volume) override {
    Calls.push_back("PlaySound " + nameOrPath + " " + std::to_string(volume));
  }
  void RemoveLine(std::int32_t lineId) override { Calls.push_back("RemoveLine " + std::to_string(lineId)); }
  void SetLineColor(std::int32_t lineId, Color color) override {
    Calls.push_back("SetLineColor " + std::to_string(lineId) + " " + std::to_string(color.r) + " " + std::to_string(color.a));
  }
  // Three different components let a test notice swapped axes. The method is const, which is why
  // Asked is mutable.
  Float3 GetTerrainChunkInstancePosition(std::int32_t instanceId) const override {
    Asked.push_back(instanceId);
    return {1, 2, 3};
  }
  std::vector<std::string> Calls;
  mutable std::vector<std::int32_t> Asked;
};

struct PlatformGame : ::testing::Test {
  // The script host was built on the game, so it goes first. The simulated leader board is shared
  // beyond this fixture and is reset so that no scores reach the next test.
  ~PlatformGame() override {
    scripts.reset();
    game.reset();
    SimulatedLeaderBoard::Reset();
  }
  // The sample level with the settings `configure` makes, its scripts over the table host.
  void Start(const std::function<void(Sim::SharedData&)>& configure = {}, Sim::InputProxy* inputs = nullptr) {
    auto level = Testing::SampleLevel();
    level->CurrentPlayerId = 1;
    // The only script creates the global table Got, where a test's Lua can keep what its callbacks
    // receive.
    level->ScriptData = {{"Level", "Got = {}"}};
    level->GeneratedScriptData.clear();
    // Runs after the defaults above, so it can override them, and before the game is built from
    // the level.
    if (configure) configure(*level);
    Sim::HeadlessGame::Setup setup;
    setup.Proxy = inputs != nullptr ? inputs : &proxy;
    game = std::make_unique<Sim::HeadlessGame>(level, 7, std::move(setup));
    scripts = std::make_unique<LevelScriptHost>(*game);
    // Both are attached before the first tick, in which the level's scripts start.
    scripts->SetPlatform(&platform);
    scripts->SetEnvironment(&environment);
    Step(1);
  }
  void Step(int ticks) {
    // Counts attempts: the host's work after a tick is skipped whenever the game reports that it
    // did not step.
    for (int i = 0; i < ticks; ++i)
      if (game->Step()) scripts->AfterTick();
  }
  std::string Eval(const std::string& expression) {
    auto& engine = *dynamic_cast<LuaEngine*>(scripts->Runtime().GetScriptingEngine());
    return Testing::EvaluateAsText(engine, game->EndGame(), expression);
  }

  TablePlatform platform;
  RecordingEnvironment environment;
  // Used unless Start is given another proxy. Like the two recorders it is declared before the
  // game and so outlives it.
  Sim::LocalInputProxy proxy{false};
  std::unique_ptr<Sim::HeadlessGame> game;
  std::unique_ptr<LevelScriptHost> scripts;
};

}  // namespace PlatformGameTesting
