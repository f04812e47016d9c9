// The sample level's status panel, played headless with its own script and UI.xml over a
// standalone script-built UI: the script binds "hud" and the ship and builds the panel from
// UI.xml, and after the ticks' data-binding refresh and a binding pass the panel's texts show
// the game's gold and waves as the game changes them; the panel changes nothing of the game.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "SampleGame.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using VORN::Engine::Ui::InGameUi;
using VORN::Engine::Ui::InGameUILayoutComponent;
using Node = VORN::Platform::Canvas::Node;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using Api = ScriptingSystem::ScriptingApi;

struct SampleGame {
  std::shared_ptr<Sim::SharedData> level = Testing::SampleLevel();
  std::unique_ptr<InGameUi> ui;
  std::unique_ptr<Sim::HeadlessGame> game;
  std::unique_ptr<LevelScriptHost> host;

  explicit SampleGame(bool withUi) {
    game = std::make_unique<Sim::HeadlessGame>(level, 7, 1.0f, nullptr, true);
    if (withUi) {
      ui = InGameUi::CreateStandalone();
      ui->SetUiXmls(level->UiXmls);
    }
    host = std::make_unique<LevelScriptHost>(*game, ui.get());
    if (ui) ui->SetScriptingEngine(host->Runtime().GetScriptingEngine());
  }
  ~SampleGame() {
    host.reset();
    game.reset();
    if (Api::m_inGameUi == ui.get()) Api::m_inGameUi = nullptr;
  }
  void Step(int ticks) {
    for (int i = 0; i < ticks; ++i)
      if (game->Step()) host->AfterTick();
  }
  std::string Eval(const std::string& expression) {
    return Testing::EvaluateAsText(*dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine()), game->EndGame(), expression);
  }
  // The text of the panel's frame of this XML id after a binding pass.
  std::string Text(const std::string& id) {
    ui->UpdateBinding();
    std::string text = "(no panel)";
    ui->GetRoot().ForEachInChildren(true, [&](Node& node) {
      const InGameUILayoutComponent* frame = InGameUILayoutComponent::Of(node);
      if (frame == nullptr || frame->XmlChildren == nullptr || !frame->XmlChildren->contains(id)) return true;
      const InGameUILayoutComponent* target = InGameUILayoutComponent::Of(frame->XmlChildren->at(id));
      text = target != nullptr && target->GetTextElement() != nullptr ? target->GetTextElement()->Value : "(no text)";
      return false;
    });
    return text;
  }
};

TEST(SampleStatusPanel, ShowsTheGoldAndTheWavesAsTheGameChangesThem) {
  SampleGame sample(true);
  sample.Step(2);
  EXPECT_EQ(sample.Text("gold"), "Gold: " + sample.Eval("string.format('%d', VORN.GetGold(1))"));
  EXPECT_EQ(sample.Text("wave"), "Waves started: 0");
  // Later the gold has moved and waves have started; the texts follow.
  const std::string goldBefore = sample.Text("gold");
  sample.Step(600);
  EXPECT_EQ(sample.Text("gold"), "Gold: " + sample.Eval("string.format('%d', VORN.GetGold(1))"));
  EXPECT_NE(sample.Text("wave"), "Waves started: 0");
  EXPECT_NE(sample.Text("gold"), goldBefore);
}

TEST(SampleStatusPanel, ThePanelChangesNothingOfTheGame) {
  // One game at a time: the scripting interface reaches its game through process-wide slots.
  std::uint64_t state = 0;
  std::int32_t units = 0;
  {
    SampleGame withPanel(true);
    withPanel.Step(400);
    ASSERT_NE(withPanel.Text("gold"), "(no panel)");
    state = Sim::StateHash(*withPanel.game);
    units = Sim::UnitCheckPointHash(*withPanel.game);
  }
  SampleGame without(false);
  without.Step(400);
  EXPECT_EQ(Sim::StateHash(*without.game), state);
  EXPECT_EQ(Sim::UnitCheckPointHash(*without.game), units);
}

}  // namespace
