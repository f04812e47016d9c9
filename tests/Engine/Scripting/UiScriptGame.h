#pragma once
// A fixture for the scripting interface's UI functions from real Lua: the sample level played
// headless with the level script host and a standalone script-built UI (or none), with helpers
// that run and evaluate Lua and find the frame a script global holds. The game reads its saved
// settings from a data folder of its own: the device's saved language (right to left mirrors the
// text alignments) and other tests writing theirs meanwhile stay out of it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "SampleGame.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Scripting::Testing {

class UiScriptGame : public ::testing::Test {
 protected:
  using Api = ScriptingSystem::ScriptingApi;
  using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

  ~UiScriptGame() override { Stop(); }

  // The sample level with `script` as its only level script.
  void Start(const std::string& script, Simulation::InputProxy* proxy = nullptr) {
    level = SampleLevel();
    level->ScriptData = {{"Level", script}};
    level->GeneratedScriptData.clear();
    Play(proxy, true);
  }
  // The level as loaded, its own scripts included; `withUi` false: a host without the UI.
  void Play(Simulation::InputProxy* proxy, bool withUi, bool callWaves = false) {
    if (level == nullptr) level = SampleLevel();
    game = std::make_unique<Simulation::HeadlessGame>(level, 7, 1.0f, proxy, callWaves);
    host = std::make_unique<LevelScriptHost>(*game);
    if (!withUi) {
      Api::m_inGameUi = nullptr;
      Step();
      return;
    }
    // A game whose host wired no UI gets a standalone one.
    if (Api::m_inGameUi == nullptr) {
      ownUi = Ui::InGameUi::CreateStandalone();
      Api::m_inGameUi = ownUi.get();
    }
    if (!xmls.empty()) Api::m_inGameUi->SetUiXmls(xmls);
    Api::m_inGameUi->SetScriptingEngine(&Engine());
    Step();
  }
  void Stop() {
    host.reset();
    game.reset();
    level.reset();
    if (ownUi && Api::m_inGameUi == ownUi.get()) Api::m_inGameUi = nullptr;
    ownUi.reset();
  }
  Ui::InGameUi& Ui() { return *Api::m_inGameUi; }
  LuaEngine& Engine() { return *dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine()); }
  void Step(int ticks = 1) {
    for (int i = 0; i < ticks; ++i)
      if (game->Step()) host->AfterTick();
  }
  std::string Eval(const std::string& expression) { return EvaluateAsText(Engine(), game->EndGame(), expression); }
  // The error text of a call that must fail.
  std::string ErrorOf(const std::string& call) { return Eval("select(2, pcall(function() " + call + " end))"); }
  void Run(const std::string& statements) { Engine().Evaluate(statements, "test"); }
  // The frame a script global holds, found by its name among the UI root's descendants. Frame
  // names carry a random two-digit number, so two frames of a kind may share one: every repeat
  // gets a suffix of its own first, so that the name the global's frame shows is unique.
  Ui::InGameUILayoutComponent& Frame(const std::string& global) {
    std::map<std::string, int> seen;
    Ui().GetRoot().ForEachInChildren(true, [&](Platform::Canvas::Node& node) {
      const int repeat = seen[node.Name()]++;
      if (repeat > 0) node.SetName(node.Name() + "~" + std::to_string(repeat));
      return true;
    });
    const std::string text = Eval("tostring(" + global + ")");
    const std::string name = text.substr(6, text.size() - 7);  // Frame(<name>)
    Ui::InGameUILayoutComponent* found = nullptr;
    Ui().GetRoot().ForEachInChildren(true, [&](Platform::Canvas::Node& node) {
      if (node.Name() == name) found = Ui::InGameUILayoutComponent::Of(node);
      return found == nullptr;
    });
    EXPECT_NE(found, nullptr) << text;
    return *found;
  }

  // First: it is set before anything reads a setting and comes back after everything is gone.
  Platform::ScopedDataFolder dataFolder;
  std::shared_ptr<Simulation::SharedData> level;
  std::unique_ptr<Simulation::HeadlessGame> game;
  std::unique_ptr<LevelScriptHost> host;
  std::unique_ptr<Ui::InGameUi> ownUi;
  std::vector<std::string> xmls;  // the level's UI.xml documents
};

}  // namespace VORN::Engine::Scripting::Testing
