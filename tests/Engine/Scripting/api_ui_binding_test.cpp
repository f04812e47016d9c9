// The binding functions of the scripting interface from real Lua, over the sample level played
// headless with a script of the test's own and a standalone script-built UI: BindData makes a
// data-binding variable whose fields a text template reads after the tick's refresh, and refuses
// anything but a table; BindUnit hands the unit's entity to the HUD, and rebinding a name moves
// it to the new unit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Ui/InGame/Expression.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "SampleGame.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using VORN::Engine::Ui::InGameUi;
using VORN::Engine::Ui::InGameUILayoutComponent;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using Api = ScriptingSystem::ScriptingApi;

// The HUD's side of unit bindings: the entities handed to it, in order.
class RecordingHud final : public VORN::Engine::Ui::InGameUiHud {
 public:
  void RegisterEntityForUiBinding(VORN::Platform::Ecs::Entity entity) override { entities.push_back(entity); }
  std::vector<VORN::Platform::Ecs::Entity> entities;
};

struct BindingGame {
  std::shared_ptr<Sim::SharedData> level = Testing::SampleLevel();
  std::unique_ptr<InGameUi> ui = InGameUi::CreateStandalone();
  RecordingHud hud;
  std::unique_ptr<Sim::HeadlessGame> game;
  std::unique_ptr<LevelScriptHost> host;

  explicit BindingGame(const std::string& script) {
    level->ScriptData = {{"Level", script}};
    level->GeneratedScriptData.clear();
    ui->SetUiManager(&hud, nullptr);
    game = std::make_unique<Sim::HeadlessGame>(level, 7, 1.0f, nullptr, false);
    host = std::make_unique<LevelScriptHost>(*game, ui.get());
    Step();
  }
  ~BindingGame() {
    host.reset();
    game.reset();
    if (Api::m_inGameUi == ui.get()) Api::m_inGameUi = nullptr;
  }
  void Step(int ticks = 1) {
    for (int i = 0; i < ticks; ++i)
      if (game->Step()) host->AfterTick();
  }
  LuaEngine& Engine() { return *dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine()); }
  std::string Eval(const std::string& expression) { return Testing::EvaluateAsText(Engine(), game->EndGame(), expression); }
  void Run(const std::string& statements) { Engine().Evaluate(statements, "test"); }
};

TEST(UiBindingApi, BindDataMakesAVariableThatTemplatesReadAndRefusesAnythingButATable) {
  BindingGame game("Data = { gold = 12500 } VORN.BindData('gold', Data)");
  EXPECT_TRUE(game.ui->IsDataBindingVariable("gold"));
  // A template of that name reads the table once the tick has refreshed the watched paths.
  std::string error;
  InGameUILayoutComponent& text = *InGameUILayoutComponent::Of(game.ui->NewText(game.ui->GetRoot(), error));
  text.SetTextExpression(game.ui->ParseStringExpression("Gold: {gold.gold:K1}"));
  game.Step(2);
  game.ui->UpdateBinding();
  ASSERT_NE(text.GetTextElement(), nullptr);
  EXPECT_EQ(text.GetTextElement()->Value, "Gold: 12.5K");
  game.Run("Data.gold = 13000");
  game.Step(2);
  game.ui->UpdateBinding();
  EXPECT_EQ(text.GetTextElement()->Value, "Gold: 13.0K");
  // Anything but a table is refused (the parameter is typed); the name stays unknown.
  EXPECT_EQ(game.Eval("select(2, pcall(VORN.BindData, 'score', 5))"),
            "invalid arguments to VORN.Engine.Scripting.ScriptingSystem.ScriptingApi.BindData!");
  EXPECT_FALSE(game.ui->IsDataBindingVariable("score"));
}

TEST(UiBindingApi, BindUnitHandsTheUnitToTheHudAndRebindingMovesTheName) {
  BindingGame game(R"(
    A = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", 6, 18, 0, 1)
    B = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", 10, 18, 0, 1)
  )");
  game.Step();
  game.Run("VORN.BindUnit('hero', A)");
  ASSERT_EQ(game.hud.entities.size(), 1u);
  game.Run("VORN.BindUnit('hero', B)");
  ASSERT_EQ(game.hud.entities.size(), 2u);
  EXPECT_NE(game.hud.entities[0], game.hud.entities[1]);
  // The name is a unit's, not Lua data.
  EXPECT_FALSE(game.ui->IsDataBindingVariable("hero"));
}

}  // namespace
