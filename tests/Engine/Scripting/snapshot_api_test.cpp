// TakeScreenShot and DeleteScreenShot: the key the HUD reserves, -1 without a HUD, and through the real hub of a
// drawn game of the sample, where the spotlight setting is off.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "Engine/Host/SnapshotsCapturer.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "SampleGame.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

// Follows screenshot requests from a Lua call to the HUD and back as a key or a yes or no. KeyHud
// hands out keys from 0 upwards and remembers delays and freed keys; ScreenshotGame connects it to
// a small headless game whose scripts the tests evaluate. The HUD is passed as a plain pointer, so
// it has to outlive the game that uses it. The last test uses the real hub instead.
class KeyHud final : public ScriptHud {
 public:
  void EnqueueUiCommand(const UiCommand&) override {}
  std::int32_t TakeScreenShot(float delay) override {
    Delays.push_back(delay);
    return NextKey++;
  }
  // True only for a key that was handed out and not yet freed. After two shots NextKey is 2, so
  // key 1 answers true once, then false because the set already holds it; -1 and 2 are out of
  // range.
  bool DeleteScreenShot(std::int32_t key) override { return key >= 0 && key < NextKey && Deleted.insert(key).second; }
  std::vector<float> Delays;
  std::set<std::int32_t> Deleted;
  std::int32_t NextKey = 0;
};

struct ScreenshotGame {
  explicit ScreenshotGame(ScriptHud* hud) {
    auto level = Testing::SampleLevel();
    level->GeneratedScriptData.clear();
    level->ScriptData = {{"Level", "X = 1"}};
    Sim::HeadlessGame::Setup setup;
    setup.Proxy = &proxy;
    game = std::make_unique<Sim::HeadlessGame>(level, 7, std::move(setup));
    scripts = std::make_unique<LevelScriptHost>(*game);
    // The HUD is set before the first tick, so scripts find it from the start; a null pointer
    // means playing without one.
    scripts->SetHud(hud);
    if (game->Step()) scripts->AfterTick();
  }
  std::string Eval(const std::string& expression) {
    auto& engine = *dynamic_cast<LuaEngine*>(scripts->Runtime().GetScriptingEngine());
    return Testing::EvaluateAsText(engine, game->EndGame(), expression);
  }
  // Declared before the game, which holds its address through the setup, and so destroyed after
  // it.
  Sim::LocalInputProxy proxy{false};
  std::unique_ptr<Sim::HeadlessGame> game;
  std::unique_ptr<LevelScriptHost> scripts;
};

TEST(TakeScreenShot, GivesTheKeyTheHudReservesAndMinusOneWithoutAHud) {
  KeyHud hud;
  {
    ScreenshotGame g(&hud);
    EXPECT_EQ(g.Eval("VORN.TakeScreenShot(0.5)"), "0");
    EXPECT_EQ(g.Eval("VORN.TakeScreenShot()"), "1");  // the delay defaults to 0
    EXPECT_EQ(hud.Delays, (std::vector<float>{0.5f, 0.0f}));
    // A delay that is not a number must not reserve the next key, which would be 2.
    EXPECT_NE(g.Eval("VORN.TakeScreenShot('soon')"), "2");
    // A key the HUD holds is freed once; an unknown or freed one answers false.
    EXPECT_EQ(g.Eval("VORN.DeleteScreenShot(1)"), "true");
    EXPECT_EQ(g.Eval("VORN.DeleteScreenShot(1)"), "false");
    EXPECT_EQ(g.Eval("VORN.DeleteScreenShot(-1)"), "false");
  }
  ScreenshotGame without(nullptr);
  EXPECT_EQ(without.Eval("VORN.TakeScreenShot(1)"), "-1");
  EXPECT_EQ(without.Eval("VORN.DeleteScreenShot(0)"), "false");
}

TEST(TakeScreenShot, TheRealHubTakesNoneWhileTheSpotlightSettingIsOff) {
  // The play brings its own host and hub, so the request takes the same way as in a drawn game.
  VORN::Engine::QVBridge::HubTesting::HubPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  p.Frames(1);
  auto& engine = *dynamic_cast<LuaEngine*>(p.play.host->Scripts()->Runtime().GetScriptingEngine());
  EXPECT_EQ(Testing::EvaluateAsText(engine, p.play.host->Game()->EndGame(), "VORN.TakeScreenShot(0)"), "-1");
  // The key -1 alone would not show that nothing was queued, so the hub's list is checked as well.
  EXPECT_TRUE(p.hud.hub->Snapshots().Screenshots.empty());
}

}  // namespace
