// The hub's side of the game controller: the requests that leave the level, the statistics of
// the result calls and the end-of-game routine, on the sample's HUD and in drawn games of the
// sample level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/Hud/GameController.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "platform/host/Mixer.h"
#include "platform/log/Log.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using namespace HubTesting;
using Scripting::ScriptObject;
using StatValue = Simulation::EndGameSystem::StatValue;

// Every call, in order, as one line; the stats of the last result call.
class RecordingController final : public GameController {
 public:
  void Restart(const GameStats& stats) override {
    calls.push_back("restart");
    last = stats;
  }
  void Quit(const GameStats& stats) override {
    calls.push_back("quit");
    last = stats;
  }
  ScriptObject OnCommand(const std::string& command, const std::vector<ScriptObject>& args) override {
    calls.push_back("command " + command + " with " + std::to_string(args.size()));
    return answer;
  }
  void OnDefeated(const GameStats& stats, bool showReplayHelper) override {
    calls.push_back(std::string("defeated") + (showReplayHelper ? " with helper" : ""));
    last = stats;
  }
  void OnVictory(const GameStats& stats, bool showContinueHelper) override {
    calls.push_back(std::string("victory") + (showContinueHelper ? " with helper" : ""));
    last = stats;
  }
  void SetButtonClickSound(const void*, const std::string& clip) override { calls.push_back("click sound " + clip); }
  void PlayLevel(const std::string& base, const std::string& path, const std::string& name) override {
    calls.push_back("play " + base + " | " + path + " | " + name);
  }
  void PlayLevelWithData(const std::string& base, const std::string& path, const std::string& name, const std::string& data,
                         const std::vector<std::string>& usedUnits) override {
    std::string units;
    for (const std::string& unit : usedUnits) units += " " + unit;
    calls.push_back("play " + base + " | " + path + " | " + name + " with " + data + " and" + units);
  }
  void EnterMultiplayerLevel(const std::string& level, const std::string& data) override {
    calls.push_back("enter " + level + " | " + data);
  }
  void ExitMultiplayerLevel(const std::string& result) override { calls.push_back("exit " + result); }

  std::size_t Count(const std::string& call) const { return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call)); }

  std::vector<std::string> calls;
  std::optional<GameStats> last;
  ScriptObject answer;
};

struct CapturedLog {
  bool Has(const std::string& part) const {
    for (const auto& entry : sink.Entries())
      if (entry.message.find(part) != std::string::npos) return true;
    return false;
  }
  Platform::CapturingLogSink sink;
};

// The developer switches are process-wide: each test leaves them as it found them.
struct DeveloperSwitches {
  ~DeveloperSwitches() {
    Simulation::DebugToggle::DevCounter = 0;
    Simulation::DebugToggle::RestartFlag = false;
  }
};

TEST(GameStats, WritesEveryStatisticAsOneJsonObject) {
  using UnitHp = Simulation::EndGameSystem::UnitHp;
  const std::map<std::string, StatValue> stats = {
      {"Kills", std::int32_t{12}},
      {"Share", 0.25},
      {"Perfect", true},
      {"Hero", std::string("Ayla \xff")},  // not UTF-8: written with a replacement character
      {"Ratio", Common::FixedPointMath::FP(1.5)},
      {"Towers", std::vector<UnitHp>{{"ArrowTower", 40, 80, "(1.0, 2.0)"}}},
  };
  const GameStats record(87.0f, 61234, 7, 120, 30, stats, nullptr);
  EXPECT_EQ(record.ShipHp, 87.0f);
  EXPECT_EQ(record.GameTime, 61234);
  EXPECT_EQ(record.Wave, 7);
  EXPECT_EQ(record.GoldUsed, 120);
  EXPECT_EQ(record.GoldLeft, 30);
  const nlohmann::json json = nlohmann::json::parse(record.ExtraEventAttributes);
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json.size(), stats.size());
  EXPECT_EQ(json["Kills"], 12);
  EXPECT_EQ(json["Share"], 0.25);
  EXPECT_EQ(json["Perfect"], true);
  EXPECT_EQ(json["Hero"], "Ayla \xef\xbf\xbd");
  EXPECT_EQ(json["Ratio"], 1.5);
  EXPECT_EQ(json["Towers"], nlohmann::json::parse(R"j([{"Name":"ArrowTower","CurHealth":40.0,"MaxHealth":80.0,"Location":"(1.0, 2.0)"}])j"));
  EXPECT_EQ(GameStats(0, 0, 0, 0, 0, {}, nullptr).ExtraEventAttributes, "{}");
}

// Unbound, the requests go to the controller as they come: the level's entry (empty before a
// level has loaded) leads the level switches, and a level path that could leave the levels
// folder never reaches it.
TEST(GameControllerHub, RequestsReachTheControllerAndBadLevelPathsAreRefused) {
  Hud hud;
  RecordingController controller;
  {
    CapturedLog log;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(hud.hub->SendCommand("ShowShop", {})));
    hud.hub->PlayLevel("Levels/Two", "Two");
    hud.hub->Restart();
    EXPECT_TRUE(log.Has("no game controller")) << "a request without a controller is logged and dropped";
  }
  hud.hub->SetGameController(&controller);
  EXPECT_EQ(hud.hub->GetGameController(), &controller);
  controller.answer = 3.0;
  EXPECT_EQ(hud.hub->SendCommand("GetGems", {ScriptObject{std::string("x")}, ScriptObject{true}}), ScriptObject{3.0});
  hud.hub->PlayLevel("Levels/Two", "Two \xc3\xa9");
  hud.hub->PlayLevelWithData("Levels/Three", "Three", "gold=5", {"Brute", "Grunt"});
  hud.hub->EnterMultiplayerLevel("Arena", "{}");
  hud.hub->ExitMultiplayerLevel("won");
  hud.hub->SetButtonClickSound(&hud.At("InGamePage"), "click");
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"command GetGems with 2", "play  | Levels/Two | Two \xc3\xa9",
                                                        "play  | Levels/Three | Three with gold=5 and Brute Grunt",
                                                        "enter Arena | {}", "exit won", "click sound click"}));

  controller.calls.clear();
  for (const char* path : {"../Secret", "/etc/levels", "Levels/../../x", "Levels//Two", "C:\\Levels", ""}) {
    CapturedLog log;
    hud.hub->PlayLevel(path, "Bad");
    hud.hub->PlayLevelWithData(path, "Bad", "", {});
    EXPECT_TRUE(log.Has("is refused")) << path;
  }
  EXPECT_TRUE(controller.calls.empty());

  // One restart at a time; quits are all passed on, each with fresh statistics.
  hud.hub->Restart();
  hud.hub->Restart();
  hud.hub->Quit();
  hud.hub->Quit();
  EXPECT_TRUE(hud.hub->Restarting());
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"restart", "quit", "quit"}));
  ASSERT_TRUE(controller.last);
  EXPECT_EQ(controller.last->ExtraEventAttributes, "{}");
}

// A drawn game of the sample with the scene's sound manager, the level's music pumped and
// timed by the frames; the hub's end-of-game wait counts the same frames.
struct SoundHubPlay {
  SoundHubPlay() {
    VORNPlayer::OverridingLevelSource = Testing::SampleSource();
    play.host->RandomSeed = 5;
    play.host->CallWaves = true;
    play.host->WriteLoadingTimeFile = false;
    hud.hub->EngineDeltaTime = [this] { return play.loop.Time().DeltaTime; };
    hud.hub->SetGameController(&controller);
    play.host->Start();
    while (!play.host->LoadFailed() && !play.host->IsRunning()) Frames(1);
  }
  ~SoundHubPlay() {
    play.host.reset();
    VORNPlayer::OverridingLevelSource.reset();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      play.loop.RunFrame();
      play.clock.Advance(1.0 / 60.0);
      soundTime = play.loop.Time();
      sound.PumpRoutines();
      hud.hub->LateUpdate();
    }
  }
  Simulation::HeadlessGame& Game() { return *play.host->Game(); }
  // Frames until the hub has seen the end of the game (at most `limit`); the frames run.
  int UntilEnded(int limit) {
    int frames = 0;
    while (frames < limit && !hud.hub->GameEnded()) {
      Frames(1);
      ++frames;
    }
    return frames;
  }

  Hud hud;
  RecordingController controller;
  Platform::Host::Mixer mixer;
  Platform::Host::FrameTime soundTime;
  Presentation::SoundManager sound{mixer, soundTime, hud.preferences};
  Testing::FramePlay play{60, [this] {
    HostScene scene;
    scene.Hud = hud.hub.get();
    scene.Sound = &sound;
    return scene;
  }()};
};

std::shared_ptr<AudioClip> Tone() {
  auto clip = std::make_shared<AudioClip>();
  clip->Name = "Battle1";
  clip->Channels = 1;
  clip->Frequency = Platform::Host::Mixer::DefaultSampleRate;
  clip->Samples.assign(48000, 0.25f);
  return clip;
}

// The sample played to its end: the in-game pages fold away over 1 s, the simulation pauses, the
// music fades out over 1.3 s, and after 1.5 s of engine time the music stops and the result is
// reported once (a victory with the ship's health, a defeat with none), with the game time and
// wave of the end and the gold figures. "ConsumeEnergy" went to the controller once, when wave 1
// started.
TEST(GameControllerEndOfGame, TheSamplePlayedToItsEndReportsItsResultAfterTheSequence) {
  SoundHubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  p.sound.PlayMusicByAudioClip(Tone(), "Battle1", false);
  p.hud.hub->ShowVictoryContinueHelper();
  p.hud.hub->ShowDefeatReplayHelper();
  p.UntilEnded(60 * 360);
  ASSERT_TRUE(p.hud.hub->GameEnded()) << "the sample ends within six minutes with its waves called";
  Simulation::HeadlessGame& game = p.Game();
  const bool victory = game.EndGame().GetEndStatusForPlayer(1) == Simulation::EndStatus::Victory;
  const std::string reported = victory ? "victory with helper" : "defeated with helper";
  EXPECT_EQ(game.Input().TimeScales().SystemPauseCount(), 1);
  EXPECT_EQ(p.controller.Count("command ConsumeEnergy with 0"), 1u);
  const std::int32_t endTime = game.Input().GetTimeInMilliseconds();
  const std::int32_t endWave = game.Spawn().GetCurrentWaveId();

  // The pages' top and bottom fold on the HUD's tweens: half-way at 0.5 s, gone at 1 s.
  Node& top = p.hud.At("InGamePage/Top");
  p.hud.tweens.Update(0.5f);
  EXPECT_GT(top.Transform.LocalScale.y, 0.0f);
  EXPECT_LT(top.Transform.LocalScale.y, 1.0f);
  p.hud.tweens.Update(0.5f);
  EXPECT_FLOAT_EQ(top.Transform.LocalScale.y, 0.0f);

  // 1.3 s of fade, then silence until the stop at 1.5 s; nothing is reported before.
  Presentation::AudioSource* music = p.sound.MusicSource();
  ASSERT_NE(music, nullptr);
  p.Frames(39);  // 0.65 s
  EXPECT_NEAR(music->Volume(), 0.5f, 0.05f);
  p.Frames(42);  // 1.35 s
  EXPECT_FLOAT_EQ(music->Volume(), 0.0f);
  EXPECT_TRUE(music->IsPlaying());
  p.Frames(6);  // 1.45 s
  EXPECT_TRUE(p.controller.calls.empty() || p.controller.calls.back() == "command ConsumeEnergy with 0");
  p.Frames(8);  // past 1.5 s and the proxy's finish
  EXPECT_FALSE(music->IsPlaying());
  ASSERT_EQ(p.controller.Count(reported), 1u) << game.EndGame().EndReason();
  const GameStats& stats = *p.controller.last;
  EXPECT_EQ(stats.ShipHp, victory ? static_cast<float>(game.EndGame().ShipHealthPercentage) : 0.0f);
  EXPECT_EQ(stats.GameTime, endTime);
  EXPECT_GT(stats.GameTime, 0);
  EXPECT_EQ(stats.Wave, endWave);
  EXPECT_EQ(stats.GoldUsed, p.hud.hub->GoldUsed());
  EXPECT_EQ(stats.GoldLeft, p.hud.hub->GoldEarned() - p.hud.hub->GoldUsed());
  EXPECT_TRUE(nlohmann::json::parse(stats.ExtraEventAttributes).is_object());
  // The routine runs once per hub, and the game stays paused under the end screen.
  p.Frames(120);
  EXPECT_EQ(p.controller.calls.size(), 2u);
  EXPECT_EQ(game.Input().GetTimeInMilliseconds(), endTime);
}

// A defeat reports the ship's health as 0 even with the ship alive; with the pause suppressed the
// simulation's clock is left alone.
TEST(GameControllerEndOfGame, ADefeatReportsNoShipHealthAndThePauseCanBeSuppressed) {
  SoundHubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  p.hud.hub->SuppressEndgamePause = true;
  p.Frames(30);
  p.Game().EndGame().DebugLose = true;
  p.UntilEnded(600);
  ASSERT_TRUE(p.hud.hub->GameEnded());
  EXPECT_GT(p.Game().EndGame().ShipHealthPercentage, 0);
  EXPECT_EQ(p.Game().Input().TimeScales().SystemPauseCount(), 0);
  p.Frames(100);
  ASSERT_EQ(p.controller.Count("defeated"), 1u);
  EXPECT_EQ(p.controller.last->ShipHp, 0.0f);
  EXPECT_EQ(p.controller.Count("victory"), 0u);
}

// Gold accounting from a hub's first reading: 100 shown, then 150, then 30.
TEST(GameControllerInAGame, GoldUsedAndLeftFollowTheShownGold) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  p.Frames(2);
  Hud second;
  RecordingController controller;
  second.hub->SetGameController(&controller);
  second.hub->SetWorld(&p.play.host->Game()->World());
  second.hub->SetScriptingSystem(&p.play.host->Scripts()->Runtime());
  auto& frame = const_cast<Ui::PlayerFrame&>(p.PlayerFrame());
  for (const std::int32_t gold : {100, 150, 30}) {
    frame.PlayerGold = gold;
    second.hub->LateUpdate();
  }
  EXPECT_EQ(second.hub->GoldEarned(), 150);
  EXPECT_EQ(second.hub->GoldUsed(), 120);
  second.hub->Quit();
  ASSERT_TRUE(controller.last);
  EXPECT_EQ(controller.last->GoldUsed, 120);
  EXPECT_EQ(controller.last->GoldLeft, 30);
  EXPECT_EQ(controller.last->Wave, p.play.host->Game()->Spawn().GetCurrentWaveId());
  second.hub->SetScriptingSystem(nullptr);
  second.hub->SetWorld(nullptr);
  p.hud.hub->SetScriptingSystem(&p.play.host->Scripts()->Runtime());
}

// The scripts' level-flow requests (from the level's Lua, and the pause menu's buttons) reach the
// controller through the local player's controls and the hub, with the sample's entry first; a
// level path that could leave the levels folder stops at the hub. The developer counter sends
// "ShowDev" on each change; the restart switch does nothing once a restart was asked for.
TEST(GameControllerInAGame, TheScriptsRequestsAndTheDeveloperSwitchesReachTheController) {
  DeveloperSwitches restore;
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  RecordingController controller;
  p.hud.hub->SetGameController(&controller);
  auto* lua = dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(
      p.play.host->Scripts()->Runtime().GetScriptingEngine());
  ASSERT_NE(lua, nullptr);
  const auto run = [lua](const std::string& statements) { lua->Evaluate(statements, "test"); };
  const std::string entry = Testing::SampleSource().Level;
  run("VORN.PlayLevel('Levels/Two', 'Two')");
  run("VORN.PlayLevel('Levels/Three', 'Three', nil, {'Brute', 'Grunt'})");
  run("VORN.PlayLevel('Levels/Four', 'Four', 'gold=5')");
  run("VORN.PlayLevel('../../etc', 'Escape')");
  run("VORN.Game.EnterMultiplayerLevel('Arena', '{\"seat\":2}') VORN.Game.ExitMultiplayerLevel('lost')");
  Scripting::HostCallbacks::PauseMenuSettingsButton()();
  Scripting::HostCallbacks::PauseMenuPlayLevelButton("Levels/Five", "Five")();
  Scripting::HostCallbacks::PauseMenuResumeButton()();
  Scripting::HostCallbacks::PauseMenuRestartButton()();
  Scripting::HostCallbacks::PauseMenuQuitButton()();
  EXPECT_EQ(controller.calls,
            (std::vector<std::string>{"play " + entry + " | Levels/Two | Two",
                                      "play " + entry + " | Levels/Three | Three with  and Brute Grunt",
                                      "play " + entry + " | Levels/Four | Four with gold=5 and",
                                      "enter Arena | {\"seat\":2}", "exit lost", "command ShowSettings with 0",
                                      "play " + entry + " | Levels/Five | Five", "restart", "quit"}));
  // The controller's answer comes back to the one who asked.
  controller.answer = true;
  EXPECT_EQ(p.play.host->Controls()->SendCommand("IsOnline", {}), ScriptObject{true});

  controller.calls.clear();
  p.Frames(2);
  EXPECT_TRUE(controller.calls.empty()) << "an unchanged counter sends nothing";
  Simulation::DebugToggle::DevCounter = 1;
  p.Frames(2);
  Simulation::DebugToggle::DevCounter = 2;
  p.Frames(1);
  EXPECT_EQ(controller.Count("command ShowDev with 0"), 2u);
  Simulation::DebugToggle::RestartFlag = true;
  p.Frames(3);
  EXPECT_EQ(controller.Count("restart"), 0u);
}

TEST(GameControllerInAGame, TheRestartSwitchRestartsOnce) {
  DeveloperSwitches restore;
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  RecordingController controller;
  p.hud.hub->SetGameController(&controller);
  Simulation::DebugToggle::RestartFlag = true;
  p.Frames(3);
  EXPECT_EQ(controller.calls, std::vector<std::string>{"restart"});
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
