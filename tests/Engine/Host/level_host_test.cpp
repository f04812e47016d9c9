// The level host on the bundled sample: where the level comes from, world creation step by step
// over recording scene pieces, the terrain, the start hold, the music, the clean-up, resource
// loading with its timing lines and the loading-time file, and that a game in the frame loop at
// 60 and at 30 frames a second ends where the headless game ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Debug/HostJson.h"
#include "Engine/Host/LevelDebugView.h"
#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Evaluation/EvaluationServices.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "Engine/Simulation/Replay/Base64.h"
#include "Engine/Simulation/Replay/ReplayFile.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Simulation/World/ServiceSlots.h"
#include "math/Utilities/TypeName.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/build/Build.h"
#include "platform/host/Image.h"
#include "platform/localization/Localization.h"
#include "platform/log/Log.h"
#include "platform/pathfinding/Pathfinder.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Scripting/SampleGameTesting.h"
#include "tests/Engine/Simulation/MultiplayerLoopback.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::QVBridge {
namespace {

using Testing::CapturedLog;
using Testing::FramePlay;
using Testing::PumpLoad;
using Testing::SampleSource;
using ::testing::HasSubstr;

// Each test starts with no host and no overriding source, and ends the same way.
class LevelHost : public ::testing::Test {
 protected:
  void SetUp() override {
    VORNPlayer::OverridingLevelSource.reset();
    VORNPlayer::PreloadLevelSource.reset();
    VORNPlayer::UseGridGraph = false;
  }
  void TearDown() override {
    VORNPlayer::OverridingLevelSource.reset();
    Simulation::DebugToggle::DrawAllAreaSearch = false;
    Simulation::DebugToggle::IsEditorMode = false;
    VORNPlayer::OnTransitionMapsTraverseProgressCallback = nullptr;
    VORNPlayer::m_transitionMapPaths.reset();
    VivideUtil::Logging::EnableTimingLog().SetValue(false);
  }
  Platform::ScopedDataFolder m_folder;
};

// ---- The level source

TEST_F(LevelHost, WithoutAnOverridingSourceEveryAccessorGivesItsDefault) {
  EXPECT_FALSE(VORNPlayer::NoBrackMoor());
  EXPECT_FALSE(VORNPlayer::SimulateAds());
  EXPECT_FALSE(VORNPlayer::ThrowTriggerErrorAsException());
  EXPECT_FALSE(VORNPlayer::SimulateGems().has_value());
  EXPECT_EQ(VORNPlayer::SimulateUserId(), "");
  EXPECT_EQ(VORNPlayer::SimulateLeaderBoardGroup(), 0);
  EXPECT_EQ(VORNPlayer::TriggerContext(), nullptr);
  EXPECT_FALSE(VORNPlayer::IsTrustedLevel());
  LevelSource source;
  source.SimulateGems = 0;
  source.ThrowTriggerErrorAsException = true;
  VORNPlayer::OverridingLevelSource = source;
  // Not cached: a new source shows at once; an unset user id is "", a gem count of 0 a value.
  EXPECT_EQ(VORNPlayer::SimulateUserId(), "");
  EXPECT_EQ(VORNPlayer::SimulateGems(), 0);
  EXPECT_TRUE(VORNPlayer::ThrowTriggerErrorAsException());
  EXPECT_TRUE(VORNPlayer::IsTrustedLevel());
  VORNPlayer::OverridingLevelSource->Origin = LevelOrigin::Downloaded;
  EXPECT_FALSE(VORNPlayer::IsTrustedLevel());
}

TEST_F(LevelHost, CheatsFollowTheirPreferenceOnlyForATrustedLevel) {
  const bool cheat = Platform::Build::EnableCheat, debugLog = Platform::Build::OutputDebugLog;
  Platform::Preferences::Shared().SetInt("GameController.EnableCheat", 1);
  Platform::Preferences::Shared().SetInt("GameController.EnableDebugLog", 0);
  VORNPlayer host;
  for (const auto& [origin, expected] : {std::pair{LevelOrigin::Bundled, true}, {LevelOrigin::Trusted, true}, {LevelOrigin::Downloaded, false}}) {
    LevelSource source;
    source.Origin = origin;
    VORNPlayer::OverridingLevelSource = source;
    host.ApplyGameControllerPreferences();
    EXPECT_EQ(Platform::Build::EnableCheat, expected) << static_cast<int>(origin);
    EXPECT_FALSE(Platform::Build::OutputDebugLog);
  }
  Platform::Preferences::Shared().SetInt("GameController.EnableCheat", 0);
  VORNPlayer::OverridingLevelSource->Origin = LevelOrigin::Trusted;
  host.ApplyGameControllerPreferences();
  EXPECT_FALSE(Platform::Build::EnableCheat);
  Platform::Build::EnableCheat = cheat;
  Platform::Build::OutputDebugLog = debugLog;
}

TEST_F(LevelHost, LevelPathsStayInsideTheirRoot) {
  for (const char* good : {"sample", "Campaign/World02/Level01", "a.b/c"}) EXPECT_TRUE(IsSafeLevelPath(good)) << good;
  for (const char* bad : {"", "/abs", "a//b", "a/", "./a", "a/..", "../x", "a\\b", "c:x"})
    EXPECT_FALSE(IsSafeLevelPath(bad)) << bad;
  EXPECT_FALSE(IsSafeLevelPath(std::string_view("a\0b", 3)));
  EXPECT_EQ(JoinUnderRoot("/data", "a/b"), std::filesystem::path("/data/a/b"));
  EXPECT_FALSE(JoinUnderRoot("/data", "a/../../etc"));
}

TEST_F(LevelHost, DeveloperModeNeedsTheDeveloperSwitchAndATrueIsDev) {
  // "IsDev" that level content carries in the data context alone never turns developer mode on.
  struct Case {
    bool devSwitch;
    std::optional<nlohmann::ordered_json> isDev;  // none: no data context at all
    bool expected;
  };
  for (const Case& c : {Case{false, std::nullopt, false}, Case{false, true, false}, Case{true, std::nullopt, false},
                        Case{true, true, true}, Case{true, false, false}, Case{true, "true", false}, Case{true, 1, false}}) {
    LevelSource source;
    source.DevSwitch = c.devSwitch;
    if (c.isDev) source.DataContext = DataContextMap{{"IsDev", *c.isDev}};
    EXPECT_EQ(IsDeveloperMode(source), c.expected) << c.devSwitch << " " << (c.isDev ? c.isDev->dump() : "none");
  }
  LevelSource source;
  source.DataContext = DataContextMap{{"PlayLevelData", "x"}, {"IsDev", false}};
  EnableDeveloperMode(source);
  EXPECT_TRUE(IsDeveloperMode(source));
  EXPECT_EQ(source.DataContext->at("PlayLevelData"), "x");
  EXPECT_EQ(source.DataContext->at("IsDev"), true);
}

TEST_F(LevelHost, HostJsonIsBoundedAndMapSaveTextThatIsNoObjectGivesAnEmptyMap) {
  EXPECT_FALSE(ParseHostJsonObject("[1, 2]").has_value());
  EXPECT_EQ(ParseHostJsonObject(R"({"a": 1, "a": 2})")->at("a"), 2);
  EXPECT_THROW(ParseHostJson(std::string(MaxHostJsonBytes + 1, ' ')), std::length_error);
  EXPECT_ANY_THROW(ParseHostJson(std::string(600, '[') + std::string(600, ']')));
  EXPECT_ANY_THROW(ParseHostJson("{\"a\": "));

  VORNPlayer::OverridingLevelSource = SampleSource();
  std::vector<std::string> commits;
  VORNPlayer host;
  host.RandomSeed = 0;
  host.OnGetMapSaveData = [](const std::string&) { return std::string("[1, 2, 3]"); };
  host.OnSetMapSaveData = [&commits](const std::string& key, const std::string& text) { commits.push_back(key + "=" + text); };
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  EXPECT_TRUE(host.LevelData()->MapSaveData.empty());
  host.LevelData()->CommitMapSaveData();
  EXPECT_EQ(commits, std::vector<std::string>{"={}"});
  host.LevelData()->MapSaveData["best"] = 3;
  host.LevelData()->CommitMapSaveData();
  EXPECT_EQ(commits.back(), R"(={"best":3})");
}

// A game's tick count and its two hashes.
struct Hashes {
  std::int32_t ticks;
  std::int32_t checkpoint;
  std::uint64_t state;
  friend bool operator==(const Hashes&, const Hashes&) = default;
};

Hashes HashesOf(Simulation::HeadlessGame& game) {
  return {game.Input().FrameCount(), Simulation::UnitCheckPointHash(game), Simulation::StateHash(game)};
}

// ---- Start-up

TEST_F(LevelHost, OneHostAtATimeAndOnlyWhenAskedToLoad) {
  VORNPlayer first;
  first.CreateWorldOnStart = false;
  first.Start();
  EXPECT_EQ(VORNPlayer::Instance, &first);
  EXPECT_FALSE(first.IsLoading());
  {
    VORNPlayer second;
    try {
      second.Start();
      FAIL() << "a second host started";
    } catch (const std::logic_error& error) {
      EXPECT_STREQ(error.what(), "Multiple VORNPlayer instances are not supported.");
    }
    EXPECT_EQ(VORNPlayer::Instance, &first);
  }
  EXPECT_EQ(VORNPlayer::Instance, &first);
}

// A host that draws needs its camera rig to take the player's input: without one the start-up
// stops after logging why, no world is made, and the host says why it did not load.
TEST_F(LevelHost, ADrawnHostWithoutACameraRigStopsItsStartUp) {
  CapturedLog log;
  VORNPlayer::OverridingLevelSource = SampleSource();
  FramePlay play(60);
  HostScene scene;
  scene.Time = &play.loop.Time();
  scene.Platform = &play.platform;
  VORNPlayer host(scene);
  host.Start();
  const std::string why = "Cannot find CameraController. It's required for VORNPlayer to take user inputs.";
  EXPECT_TRUE(log.Has("Error: " + why));
  EXPECT_EQ(host.LoadError, why);
  EXPECT_FALSE(host.IsLoading());
  play.RunUntilTicks(1, 20);
  EXPECT_EQ(host.Game(), nullptr);
  EXPECT_FALSE(host.IsRunning());
}

TEST_F(LevelHost, TheComponentsReplayWinsOverTheSourcesAndAnUnreadableReplayStopsTheLoad) {
  CapturedLog log;
  LevelSource source = SampleSource();
  source.ReplayFilePath = (m_folder.Path() / "source.zip").string();
  VORNPlayer::OverridingLevelSource = source;
  {
    VORNPlayer host;
    host.ReplayFilePath = (m_folder.Path() / "component.zip").string();
    host.Start();
    PumpLoad(host);
    EXPECT_TRUE(host.LoadFailed());
    EXPECT_THAT(host.LoadError, HasSubstr("component.zip"));
    EXPECT_EQ(host.Game(), nullptr);
  }
  {
    VORNPlayer host;
    host.Start();
    PumpLoad(host);
    EXPECT_THAT(host.LoadError, HasSubstr("source.zip"));
    EXPECT_FALSE(host.IsRunning());
  }
  VORNPlayer::OverridingLevelSource->ReplayFilePath.clear();
  VORNPlayer host;
  host.RandomSeed = 0;
  host.Start();
  PumpLoad(host);
  EXPECT_TRUE(host.IsRunning()) << host.LoadError;
}

TEST_F(LevelHost, TheSeedComesFromTheClockUnlessGiven) {
  VORNPlayer host;
  const LevelSource source = SampleSource();
  const std::int32_t first = host.NewSharedDataLoaderBuilder(source).Build()->RandomSeed();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const std::int32_t second = host.NewSharedDataLoaderBuilder(source).Build()->RandomSeed();
  EXPECT_NE(first, second);
  host.RandomSeed = 77;
  EXPECT_EQ(host.NewSharedDataLoaderBuilder(source).Build()->RandomSeed(), 77);
}

// Two lobby clients matched into one game over the loopback lobby and relay.
struct MatchedPair {
  MatchedPair() {
    lobby.RelayPort = relay.Port();
    for (auto* manager : {&first, &second}) {
      manager->OverridingLevel = [] { return std::optional<std::string>("sample"); };
      runner.Start(manager->Matchmake(nullptr, [this](bool ok, const std::string& why) {
        EXPECT_TRUE(ok) << why;
        ++launched;
      }));
    }
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (launched < 2 && std::chrono::steady_clock::now() < bound) {
      runner.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  Multiplayer::Testing::LoopbackRelay relay;
  Multiplayer::Testing::LoopbackLobby lobby;
  Multiplayer::MultiplayerManager first{Multiplayer::Testing::Loopback(lobby)};
  Multiplayer::MultiplayerManager second{Multiplayer::Testing::Loopback(lobby)};
  Platform::RoutineRunner runner;
  int launched = 0;
};

TEST_F(LevelHost, AMultiplayerGameSeedsFromItsGameIdSoEveryPeerAgreesAndItsScriptsReadTheLobby) {
  MatchedPair pair;
  ASSERT_EQ(pair.launched, 2);
  ASSERT_EQ(pair.first.GameId(), "game-match");
  // FNV-1a of "game-match": a fixed function of the id, never of the clock or of the peer.
  constexpr std::int32_t GameMatchSeed = -1146052265;
  const LevelSource source = SampleSource();
  for (auto* manager : {&pair.first, &pair.second}) {
    VORNPlayer peer(HostScene{.Multiplayer = manager});
    EXPECT_FALSE(peer.IsSinglePlayerGame());
    EXPECT_EQ(peer.NewSharedDataLoaderBuilder(source).Build()->RandomSeed(), GameMatchSeed);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(peer.NewSharedDataLoaderBuilder(source).Build()->RandomSeed(), GameMatchSeed);
    peer.RandomSeed = 77;
    EXPECT_EQ(peer.NewSharedDataLoaderBuilder(source).Build()->RandomSeed(), 77) << "a given seed still wins";
  }
  // A finished game is single player again: the next level seeds from the clock.
  pair.second.Finished = true;
  EXPECT_TRUE(VORNPlayer(HostScene{.Multiplayer = &pair.second}).IsSinglePlayerGame());

  // The whole load on the first peer: the level is multiplayer, seeded from the game id, the
  // local player is the lobby's position, and the scripts name the lobby's players.
  VORNPlayer::OverridingLevelSource = SampleSource();
  VORNPlayer host(HostScene{.Multiplayer = &pair.first});
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  const Simulation::SharedData& data = *host.LevelData();
  EXPECT_TRUE(data.IsMultiplayer);
  EXPECT_EQ(data.RandomSeed, GameMatchSeed);
  EXPECT_EQ(data.CurrentPlayerId, pair.first.PlayerPosition());
  EXPECT_EQ(data.PlayerCount, 2);
  auto* engine = dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(host.Scripts()->Runtime().GetScriptingEngine());
  ASSERT_NE(engine, nullptr);
  const auto players = pair.first.Players();
  ASSERT_EQ(players.size(), 2u);
  const auto eval = [&](const std::string& expression) {
    return Scripting::Testing::EvaluateAsText(*engine, host.Game()->EndGame(), expression);
  };
  EXPECT_EQ(eval("VORN.GetMultiplayerGamePlayerId(1)"), players[0].id.value_or("nil"));
  EXPECT_EQ(eval("VORN.GetMultiplayerGamePlayerId(2)"), players[1].id.value_or("nil"));
  EXPECT_EQ(eval("VORN.GetMultiplayerGamePlayerDisplayName(1)"), "nil") << "the lobby names no one";
}

// ---- World creation over recording scene pieces

struct Recorder final : TerrainLoader, WeatherSetup, CameraRig, LevelHud, InputControl {
  std::vector<std::string>* log = nullptr;
  std::string lastTerrain;
  const std::string& LastLoadedJsonFile() const override { return lastTerrain; }
  Platform::Routine LoadFileFromJsonAsync(std::string json, bool, std::function<void(float)> progress) override {
    log->push_back("terrain.Load");
    co_await Platform::NextFrame{};
    progress(0.5f);
    co_await Platform::NextFrame{};
    progress(1.0f);
    lastTerrain = std::move(json);
  }
  bool UseGridGraph() const override { return false; }
  void LoadDataAndInit(std::int32_t time, std::int32_t weather, bool rain, bool snow, bool cloud, bool star) override {
    log->push_back("weather.LoadDataAndInit " + std::to_string(time) + std::to_string(weather) + std::to_string(rain) +
                   std::to_string(snow) + std::to_string(cloud) + std::to_string(star));
  }
  void LoadSettings(const vorn::engine::proto::CameraSettings* settings) override {
    log->push_back(settings ? "camera.LoadSettings" : "camera.LoadSettings null");
  }
  void LoadFinished() override { log->push_back("camera.LoadFinished"); }
  void SetWorld(Simulation::Bootstrap::GameWorld* world) override { log->push_back(world ? "hud.SetWorld" : "hud.SetWorld null"); }
  void SetScriptingSystem(Scripting::ScriptingSystem* scripting) override {
    log->push_back(scripting ? "hud.SetScriptingSystem" : "hud.SetScriptingSystem null");
  }
  void SetDataTranslationEntries(const vorn::engine::proto::DataFile*) override { log->push_back("hud.SetDataTranslationEntries"); }
  void OnLevelLoaded() override { log->push_back("hud.OnLevelLoaded"); }
  void SetUiXmls(std::int32_t player, std::size_t documents) override {
    log->push_back("hud.SetUiXmls " + std::to_string(player) + " " + std::to_string(documents));
  }
  void PlayLevel(const std::string& path, const std::string& data) override { log->push_back("hud.PlayLevel " + path + " '" + data + "'"); }
  void Initialize(Simulation::InputSystem&, const vorn::engine::proto::InputSettings* settings, std::int32_t player) override {
    log->push_back(std::string("input.Initialize ") + (settings ? "settings " : "null ") + std::to_string(player));
  }
  void CleanUp() override { log->push_back("input.CleanUp"); }
  void OnBackButton() override { log->push_back("hud.OnBackButton"); }
  void UpdateMusicState() override { log->push_back("hud.UpdateMusicState"); }
};

// The calls and the timing lines (their message) in order.
class CallLog final : public Platform::LogSink {
 public:
  CallLog() : m_previous(Platform::Log::SetSink(this)) {
    VivideUtil::Logging::EnableDebugLog().SetValue(true);
    VivideUtil::Logging::EnableTimingLog().SetValue(true);
  }
  ~CallLog() override { Platform::Log::SetSink(m_previous); }
  void Write(Platform::LogLevel level, std::string_view message) override {
    if (level == Platform::LogLevel::Info && message.starts_with("[TIMING]")) {
      std::size_t at = 0;
      for (int i = 0; i < 4; ++i) at = message.find(']', at) + 1;
      calls.push_back("timing " + std::string(message.substr(at + 1)));
    } else if (level != Platform::LogLevel::Info) {
      calls.push_back(std::string(Platform::ToString(level)) + " " + std::string(message));
    }
  }
  std::vector<std::string> calls;

 private:
  Platform::LogSink* m_previous;
};

// Whether `expected` appears in `calls` in this order (other calls may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (const std::string& call : expected) {
    while (at < calls.size() && calls[at] != call) ++at;
    if (at == calls.size()) {
      std::string all;
      for (const std::string& c : calls) all += "\n  " + c;
      return ::testing::AssertionFailure() << "missing (or out of order): " << call << "\ncalls:" << all;
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// The app's scripts reach the hub's back button and music switches through the host; a host
// without a hub, or without a multiplayer manager, answers with nothing.
TEST_F(LevelHost, TheSmallOperationsOfTheAppsScriptsReachTheHub) {
  std::vector<std::string> calls;
  Recorder recorder;
  recorder.log = &calls;
  HostScene withHub;
  withHub.Hud = &recorder;
  VORNPlayer host(withHub);
  host.OnBackButton();
  host.UpdateMusicState();
  EXPECT_EQ(calls, (std::vector<std::string>{"hud.OnBackButton", "hud.UpdateMusicState"}));
  EXPECT_FALSE(host.GetMultiplayerGamePlayersInfo().has_value());
  Multiplayer::MultiplayerManager manager;
  HostScene withManager;
  withManager.Multiplayer = &manager;
  VORNPlayer multiplayer(withManager);
  ASSERT_TRUE(multiplayer.GetMultiplayerGamePlayersInfo().has_value());
  EXPECT_TRUE(multiplayer.GetMultiplayerGamePlayersInfo()->empty()) << "no game launched";
  VORNPlayer alone;
  alone.OnBackButton();
  alone.UpdateMusicState();
  alone.ClearAnimationManagers();
  alone.DestoryManagersAndControllers();
}

// Tearing the managers down silences the level: a looping unit sound, a one-shot, the music with
// a suspended track under it and a music load still going all stop, and the manager is as one
// never asked for music; the clips stay loaded, so a sound id the world holds still plays.
TEST_F(LevelHost, TearingTheManagersDownStopsEverySoundOfTheRunningLevel) {
  Platform::Host::RecordingBackend backend;
  Platform::Host::FrameTime time;
  Presentation::SoundManager sound(backend.GetMixer(), time, Platform::Preferences::Shared());
  auto clip = std::make_shared<AudioClip>();
  clip->Name = "hum";
  clip->Channels = 1;
  clip->Frequency = 8000;
  clip->Samples.assign(8000, 0.25f);
  const std::string address = "Sounds/teardown-hum";
  Presentation::SoundManager::SoundCache()[address] = clip;
  sound.Init({"hum", "Battle1"}, {address, "Music/Battle1"});
  VORNPlayer::OverridingLevelSource = SampleSource();
  HostScene scene;
  scene.Sound = &sound;
  VORNPlayer host(scene);
  host.RandomSeed = 0;
  host.CallWaves = true;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  for (int i = 0; i < 3; ++i) host.StepHeadless();
  ASSERT_FALSE(sound.SuppressSound);

  Presentation::SoundClipMap used;
  Platform::RoutineRunner loads;
  loads.Start(sound.AsyncLoadAssets({"hum"}, used));
  loads.Pump();
  std::int32_t soundId = -1;
  ASSERT_TRUE(sound.GetSoundId("hum", soundId));
  const std::int32_t instance = sound.Create(soundId, 1.0f);
  sound.PlayClip(instance, Presentation::SoundManager::LoopClipId);
  const Presentation::SoundClipMap oneShots{{address, clip}};
  ASSERT_TRUE(sound.TryPlaySoundByNameOrPath(&oneShots, "hum", 1.0f));
  sound.PlayMusicByAudioClip(clip, "first", false);
  sound.PlayMusicByAudioClip(clip, "second", true);
  ASSERT_TRUE(sound.PlayMusic(nullptr, "Battle1", false));  // a load that has not finished
  ASSERT_TRUE(sound.IsPlaying(instance));
  ASSERT_TRUE(sound.MusicSource()->IsPlaying());
  ASSERT_TRUE(sound.OneShotSource()->IsPlaying());
  ASSERT_EQ(sound.MusicStackSize(), 1u);
  const std::size_t pooled = sound.PooledSources();

  host.DestoryManagersAndControllers();
  EXPECT_FALSE(sound.IsPlaying(instance));
  EXPECT_EQ(sound.PooledSources(), pooled + 1) << "the unit's source went back to the pool";
  EXPECT_FALSE(sound.MusicSource()->IsPlaying());
  EXPECT_FALSE(sound.OneShotSource()->IsPlaying());
  EXPECT_EQ(sound.MusicStackSize(), 0u);
  EXPECT_FALSE(sound.IsPlayMusicCalled());
  for (int i = 0; i < 5; ++i) {
    Platform::AssetCatalog::Current().Pump();
    sound.PumpRoutines();
  }
  EXPECT_FALSE(sound.MusicSource()->IsPlaying()) << "the music load was dropped";
  const std::int32_t again = sound.Create(soundId, 1.0f);
  EXPECT_TRUE(sound.IsPlaying(again));
  Presentation::SoundManager::SoundCache().erase(address);
}

TEST_F(LevelHost, WorldCreationRunsItsStepsInOrderAndCleanUpUnbindsBeforeTheWorldGoes) {
  CallLog log;
  Recorder recorder;
  recorder.log = &log.calls;
  VORNPlayer::OverridingLevelSource = SampleSource();
  FramePlay play(60, HostScene{nullptr, nullptr, nullptr, nullptr, &recorder, &recorder, &recorder, &recorder, &recorder, nullptr});
  VORNPlayer& host = *play.host;
  host.RandomSeed = 0;
  host.WriteLoadingTimeFile = false;
  host.OnWorldCreated = [&log](Simulation::HeadlessGame&, Scripting::LevelScriptHost&) { log.calls.push_back("world created"); };
  host.Start();
  play.RunUntilTicks(1);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  EXPECT_TRUE(InOrder(log.calls, {
      "timing ====> Load shared data",
      "timing ====> Start terrain loading.",
      "timing ====> Load terrain",
      "terrain.Load",
      "timing ===> Load weather",
      "weather.LoadDataAndInit 000010",
      "timing ====> Loading gpu animations 0/0",
      "timing Finish loading sound assets",
      "camera.LoadSettings",
      "timing ====> Load pathfinding",
      "timing ====> Parse XML UI",
      "timing ====> Load override font settings",
      "timing ====> Load ECS world",
      "input.Initialize settings 1",
      "timing ====> Load scripting system",
      "timing ====> Hood up UIManager",
      "hud.SetWorld",
      "hud.SetScriptingSystem",
      "hud.SetDataTranslationEntries",
      "timing ====> Player loading done.",
      "hud.OnLevelLoaded",
      "hud.SetUiXmls 1 1",  // the sample's one UI.xml document
      "world created",
      "camera.LoadFinished",
  }));
  // The terrain's share came with it: 0.05 + 0.05 + 0.3 (data) + 0.3 (terrain) + 5 x 0.075.
  EXPECT_NEAR(host.LoadingProgress, 1.075f, 1e-5f);
  EXPECT_FLOAT_EQ(host.DisplayedLoadingProgress(), 1.0f);

  log.calls.clear();
  host.RemoveWorld();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"input.CleanUp", "hud.SetWorld null", "hud.SetScriptingSystem null"}));
  EXPECT_EQ(host.Game(), nullptr);
  EXPECT_FALSE(host.IsRunning());
  host.RemoveWorld();  // without a world: nothing
  EXPECT_EQ(log.calls.size(), 3u);
}

TEST_F(LevelHost, TheSameTerrainTextIsNotLoadedAgainAndGetsNoProgress) {
  CallLog log;
  Recorder recorder;
  recorder.log = &log.calls;
  VORNPlayer::OverridingLevelSource = SampleSource();
  std::string terrain;
  {
    std::ifstream in(std::string(VORN_SAMPLE_LEVELS) + "/sample/Terrain.json", std::ios::binary);
    terrain.assign(std::istreambuf_iterator<char>(in), {});
  }
  recorder.lastTerrain = terrain;
  HostScene scene;
  scene.Terrain = &recorder;
  VORNPlayer host(scene);
  host.RandomSeed = 0;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  EXPECT_THAT(log.calls, ::testing::Contains("timing ===> Skipped terrain because it's the same."));
  EXPECT_THAT(log.calls, ::testing::Not(::testing::Contains("terrain.Load")));
  EXPECT_NEAR(host.LoadingProgress, 0.775f, 1e-5f);
  EXPECT_GE(host.LoadTime().Terrain.count(), 0);
}

TEST_F(LevelHost, ATerrainThatFailsStopsTheLoadWithItsReason) {
  LevelSource source = SampleSource();
  source.ModifiedTerrainData = R"({"TileMapData": {"MapWidth": "wide"}})";
  VORNPlayer::OverridingLevelSource = source;
  CapturedLog log;
  VORNPlayer host;
  host.Start();
  PumpLoad(host);
  EXPECT_TRUE(host.LoadFailed());
  EXPECT_THAT(host.LoadError, HasSubstr("The terrain does not load"));
  EXPECT_FALSE(host.LoadComplete);
  EXPECT_EQ(host.Game(), nullptr);
}

TEST_F(LevelHost, TheTerrainsGridGraphSwitchReachesPathFinding) {
  LevelSource source = SampleSource();
  source.ModifiedTerrainData = R"({"TileMapData": {"useGridGraph": true}})";
  VORNPlayer::OverridingLevelSource = source;
  VORNPlayer host;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  EXPECT_TRUE(VORNPlayer::UseGridGraph);
}

// The evaluators' terrain (and with it the pointOnCliff validator and the blob jobs' hook) reads
// the tile map that world creation builds from the level's terrain text: raised ground only where
// a stored height is above the fixed-point epsilon, by the nearest control point.
TEST_F(LevelHost, TheEvaluatorsReadTheTileMapOfTheLevelsTerrainText) {
  LevelSource source = SampleSource();
  std::string points;
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) {
      const char* height = col == 1 && row == 2 ? "2" : col == 2 && row == 0 ? "0.0000000001" : "0";
      points += std::string(points.empty() ? "" : ",") + R"({"Position":{"X":0,"Y":)" + height + R"(,"Z":0}})";
    }
  }
  source.ModifiedTerrainData = R"({"TileMapData":{"MapWidth":3,"MapHeight":3,"TileSize":2,"MapYScale":3,"CtrlPtsData":[)" +
                               points + "]}}";
  VORNPlayer::OverridingLevelSource = source;
  VORNPlayer host;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  ASSERT_NE(host.Game()->Services(), nullptr);
  const Simulation::EvaluationServices& evaluation = host.Game()->Services()->Evaluation();
  ASSERT_NE(evaluation.Terrain, nullptr);
  using Simulation::FP;
  using Simulation::FVector;
  EXPECT_EQ(evaluation.Terrain->GetTerrainHeightAtPoint(1.0f, 2.0f), 2.0f);
  // Neither the tile size nor the Y scale enters the query.
  EXPECT_TRUE(evaluation.IsPointOnCliff(FVector(FP(1.4f), FP(50), FP(1.6f))));
  EXPECT_TRUE(evaluation.IsPointOnCliff(FVector(FP(1), FP::Zero, FP(2.5f)))) << "2.5 rounds to row 2";
  EXPECT_FALSE(evaluation.IsPointOnCliff(FVector(FP(0.5f), FP::Zero, FP(2)))) << "0.5 rounds to column 0";
  EXPECT_FALSE(evaluation.IsPointOnCliff(FVector(FP(1), FP::Zero, FP(3.5f)))) << "3.5 rounds to row 4, off the map";
  EXPECT_FALSE(evaluation.IsPointOnCliff(FVector(FP(2), FP::Zero, FP::Zero))) << "not above the epsilon";
  const auto blob = evaluation.BlobServices();
  ASSERT_TRUE(blob.PointOnCliff);
  EXPECT_TRUE(blob.PointOnCliff(FVector(FP(1), FP::Zero, FP(2))));
  EXPECT_FALSE(blob.PointOnCliff(FVector(FP(1), FP::Zero, FP(1))));
}

// A terrain text that the strict reader refuses stops the load with the reader's place and reason.
TEST_F(LevelHost, ATerrainTextTheTerrainReaderRefusesStopsTheLoadWithItsPlace) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"TileMapData":{"MapWidth":-4}})", "cannot be built"},
      {R"({"TileMapData":{"TileSize":null}})", "TileMapData.TileSize: expected a number, found null"},
      {R"({"RoadData":{}})", "has no TileMapData"}};
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    LevelSource source = SampleSource();
    source.ModifiedTerrainData = text;
    VORNPlayer::OverridingLevelSource = source;
    CapturedLog log;
    VORNPlayer host;
    host.Start();
    PumpLoad(host);
    EXPECT_TRUE(host.LoadFailed());
    EXPECT_THAT(host.LoadError, HasSubstr("The terrain does not load"));
    EXPECT_THAT(host.LoadError, HasSubstr(reason));
  }
}

// With NoBrackMoor on and DisableNavmeshObstaclesInRvo off the level's graph outlines become
// avoidance obstacles; either switch in the other position (stand-alone play has both off)
// adds none, and the game is the stand-alone one to the hash.
TEST_F(LevelHost, TheStaticObstacleSwitchesOfTheSourceReachPathFinding) {
  struct Case {
    const char* name;
    bool noBrackMoor, disable, obstacles;
  };
  const Case cases[] = {
      {"stand-alone", false, false, false},
      {"NoBrackMoor", true, false, true},
      {"NoBrackMoor, obstacles disabled", true, true, false},
      {"obstacles disabled alone", false, true, false},
  };
  constexpr std::int32_t Ticks = 200;
  std::optional<Hashes> standAlone;
  for (const Case& c : cases) {
    LevelSource source = SampleSource();
    source.NoBrackMoor = c.noBrackMoor;
    source.DisableNavmeshObstaclesInRvo = c.disable;
    VORNPlayer::OverridingLevelSource = source;
    VORNPlayer host;
    host.RandomSeed = 5;
    host.CallWaves = true;
    host.WriteLoadingTimeFile = false;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << c.name << ": " << host.LoadError;
    while (host.Game()->Input().FrameCount() < Ticks) host.StepHeadless();
    const auto* pathfinding = host.Game()->World().GetExistingSimulationSystem<Simulation::PathfindingSystem>();
    ASSERT_NE(pathfinding, nullptr);
    const auto& obstacles = pathfinding->RvoSimulator().Obstacles();
    if (c.obstacles) {
      std::string error;
      const auto graphs = Platform::Pathfinding::Pathfinder::Load(host.Game()->Level().PathFindingData, error);
      ASSERT_NE(graphs, nullptr) << error;
      ASSERT_NE(graphs->NavMesh(), nullptr);
      const std::size_t outlines = graphs->NavMesh()->TileContours().size();
      EXPECT_GT(outlines, 0u) << c.name;
      EXPECT_EQ(obstacles.size(), outlines) << c.name;
      // The debug view draws nothing while its developer switch is off (every game but one in
      // developer mode), and each obstacle as one polyline of its segments while it is on.
      Presentation::DebugDrawer drawer;
      drawer.Awake();
      LevelDebugView::Draw(*host.Game());
      EXPECT_TRUE(Presentation::DebugDrawer::Meshes().empty()) << c.name;
      Simulation::DebugToggle::DrawDebugView = true;
      LevelDebugView::Draw(*host.Game());
      Simulation::DebugToggle::DrawDebugView = false;
      std::vector<std::size_t> drawn;
      for (const Presentation::DebugMesh& mesh : Presentation::DebugDrawer::Meshes())
        if (!mesh.Mesh.empty() && mesh.Mesh.front().Color == LevelDebugView::ObstacleColor) drawn.push_back(mesh.Mesh.size());
      std::vector<std::size_t> segments;
      for (const auto& o : obstacles) segments.push_back(o.Points.size() - 1 + (o.Closed && o.Points.size() > 2 ? 1 : 0));
      EXPECT_EQ(drawn, segments) << c.name;
    } else {
      EXPECT_TRUE(obstacles.empty()) << c.name;
      const Hashes hashes = HashesOf(*host.Game());
      if (!standAlone) standAlone = hashes;
      EXPECT_EQ(hashes, *standAlone) << c.name;
    }
  }
}

// ---- Transition maps

// The sample three times under one levels folder: "first" lists "second" and "third" as its
// transition maps (and itself, which is never visited again).
std::filesystem::path TransitionLevels(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  for (const char* name : {"first", "second", "third"})
    std::filesystem::copy(std::string(VORN_SAMPLE_LEVELS) + "/sample", root / name, std::filesystem::copy_options::recursive);
  const std::filesystem::path settings = root / "first" / "Settings.json";
  std::ifstream in(settings);
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(in);
  json["settings"]["transitionMaps"] = {"second", "first", "third"};
  std::ofstream(settings) << json.dump();
  return root;
}

TEST_F(LevelHost, TransitionMapsAreVisitedOneLevelAtATimeThreeSecondsAfterEachLoad) {
  const std::filesystem::path root = TransitionLevels(m_folder.Path() / "levels");
  CallLog log;
  Recorder recorder;
  recorder.log = &log.calls;
  std::vector<std::int32_t> progress;
  VORNPlayer::SetTraversingTransitionMaps([&progress](std::int32_t remaining) { progress.push_back(remaining); });
  const auto played = [&log] {
    std::vector<std::string> calls;
    for (const std::string& call : log.calls)
      if (call.starts_with("hud.PlayLevel")) calls.push_back(call);
    return calls;
  };
  // Each level in a scene of its own, as the UI hub's level switch reloads the scene.
  const auto playLevel = [&](const char* level, std::vector<std::int32_t> expectedProgress, std::vector<std::string> expectedPlays) {
    SCOPED_TRACE(level);
    log.calls.clear();
    progress.clear();
    VORNPlayer::OverridingLevelSource = StandAloneSource(root / level, std::string(VORN_PACKAGES), LevelOrigin::Bundled);
    FramePlay play(60, HostScene{.Hud = &recorder});
    play.host->RandomSeed = 1;
    play.host->WriteLoadingTimeFile = false;
    play.host->Start();
    play.RunUntilTicks(1);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    play.RunUntilTicks(2);  // the traversal step follows the start of the loops
    EXPECT_EQ(progress, expectedProgress);
    // Nothing is played before the 3 seconds are up, then the next level once.
    for (int frame = 0; frame < 170; ++frame) play.loop.RunFrame(), play.clock.Advance(1.0 / 60);
    EXPECT_TRUE(played().empty()) << ::testing::PrintToString(played());
    for (int frame = 0; frame < 30; ++frame) play.loop.RunFrame(), play.clock.Advance(1.0 / 60);
    EXPECT_EQ(played(), expectedPlays);
  };
  playLevel("first", {2}, {"hud.PlayLevel second ''"});
  ASSERT_TRUE(VORNPlayer::m_transitionMapPaths.has_value());
  EXPECT_EQ(*VORNPlayer::m_transitionMapPaths, (std::vector<std::string>{"second", "third"}));
  playLevel("second", {1}, {"hud.PlayLevel third ''"});
  playLevel("third", {0}, {});
  EXPECT_FALSE(VORNPlayer::m_transitionMapPaths.has_value());
  EXPECT_FALSE(VORNPlayer::OnTransitionMapsTraverseProgressCallback);
  // Switched off, a level with transition maps plays none of them.
  playLevel("first", {}, {});
}

// ---- Font overrides

struct FontCase {
  const char* name;
  const char* language;
  std::vector<std::pair<std::string, std::string>> overrides;  // (language, font)
  bool bothSources;
  std::vector<std::string> loads;         // the font files asked of the catalogue
  std::vector<std::string> commonAssets;  // the names of the assets each source then holds
  std::vector<std::string> fontAssets;
};

std::vector<std::string> AssetNames(const Platform::LanguageSource& source) {
  std::vector<std::string> names;
  for (const auto& asset : source.Assets()) names.push_back(asset->Name);
  return names;
}

TEST_F(LevelHost, FontOverridesOfTheCurrentLanguagePatchTheSourceAtThatLanguagesPosition) {
  const std::filesystem::path folder = m_folder.Path() / "fonts";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "comic.txt") << "font";
  std::ofstream(folder / "outline.txt") << "material";
  ResourceCollection resources;
  resources.Fonts.Add("Comic", "Fonts/Comic.asset");
  resources.Fonts.Add("Gothic", "Fonts/Gothic.asset");
  const std::vector<std::string> comic = {"Fonts/Comic.asset", "Fonts/Comic Outline.mat"};
  const FontCase cases[] = {
      // French is the second language: the second source is patched, its terms name both assets.
      {"french", "French", {{"German", "Gothic"}, {"French", "Comic"}, {"French", "Unknown"}}, true, comic, {}, {"Bulle", "Défaut"}},
      // English is the first: the first source gets the assets, which it has no terms to rename
      // (the fixture's files load without names).
      {"english", "English", {{"English", "Comic"}}, true, comic, {"", ""}, {}},
      // No source at the language's position: loaded all the same, nothing patched.
      {"one source", "French", {{"French", "Comic"}}, false, comic, {}, {}},
      {"another language only", "French", {{"German", "Comic"}}, true, {}, {}, {}},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    Platform::AssetCatalog catalog(folder);
    catalog.AddFromJson(R"({"assets": [
        {"address": "Fonts/Comic.asset", "type": "TextAsset", "labels": ["Comic"], "file": "comic.txt"},
        {"address": "Fonts/Comic Outline.mat", "type": "TextAsset", "labels": ["Comic Outline"], "file": "outline.txt"}]})");
    const Platform::ScopedAssetCatalog useCatalog(catalog);
    Platform::Scene::ClearKeptObjects();
    const auto keep = [](const std::string& json) {
      Platform::Scene::KeepAcrossSceneChanges(std::dynamic_pointer_cast<Platform::ObjectTemplate>(Platform::ObjectTemplate::FromFile(json)));
    };
    keep(R"({"name": "Common", "components": {"LanguageSource": {"languages": ["English", "French"], "terms": {"Play": ["Play", "Jouer"]}}}})");
    if (c.bothSources)
      keep(R"({"name": "Fonts", "components": {"LanguageSource": {"languages": ["English", "French"],
             "terms": {"SpeechBubbleFont": ["Bubble", "Bulle"], "DefaultFont": ["Default", "Défaut"]}}}})");
    Platform::LocalizationManager::UpdateSources();
    Platform::LocalizationManager::SetCurrentLanguage(c.language);

    LevelSource source = SampleSource();
    source.OverrideFontData = c.overrides;
    VORNPlayer::OverridingLevelSource = source;
    VORNPlayer host;
    host.Resources = &resources;
    host.RandomSeed = 0;
    host.WriteLoadingTimeFile = false;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    std::vector<std::string> loads;
    for (const std::string& key : catalog.RequestedKeys())
      if (key.starts_with("Fonts/")) loads.push_back(key);
    EXPECT_EQ(loads, c.loads);
    const auto sources = Platform::LocalizationManager::Sources();
    ASSERT_EQ(sources.size(), c.bothSources ? 2u : 1u);
    EXPECT_EQ(AssetNames(*sources[0]), c.commonAssets);
    if (c.bothSources) {
      EXPECT_EQ(AssetNames(*sources[1]), c.fontAssets);
    }
  }
  Platform::Scene::ClearKeptObjects();
  Platform::LocalizationManager::UpdateSources();
  Platform::LocalizationManager::SetCurrentLanguage("");
}

// ---- The simple world

std::vector<std::string> GroupNames(const Platform::Ecs::ComponentSystemGroup* group) {
  std::vector<std::string> names;
  if (group == nullptr) return names;
  for (auto* system : group->Systems()) names.push_back(Common::ReadableTypeName(typeid(*system)));
  return names;
}

TEST_F(LevelHost, TheSimpleWorldLoadsOnlyDataAndArtAndRunsTheReducedLists) {
  CallLog log;
  Recorder recorder;
  recorder.log = &log.calls;
  Platform::Host::RecordingBackend soundBackend;
  Platform::Host::FrameTime soundTime;
  Presentation::SoundManager sound(soundBackend.GetMixer(), soundTime, Platform::Preferences::Shared());
  sound.Init({"Battle1"}, {"Music/Battle1"});
  VORNPlayer::OverridingLevelSource = SampleSource();
  FramePlay play(60, HostScene{.Sound = &sound, .Camera = &recorder, .Terrain = &recorder, .Weather = &recorder,
                               .Input = &recorder, .Hud = &recorder});
  VORNPlayer& host = *play.host;
  host.RandomSeed = 0;
  host.CreateWorldOnStart = false;
  host.Start();
  EXPECT_FALSE(host.IsLoading());
  host.LoadAndCreateSimpleWorld({"Footman"}, true);
  play.RunUntilTicks(30);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  EXPECT_TRUE(host.LoadComplete);
  EXPECT_TRUE(Simulation::DebugToggle::IsEditorMode);

  Simulation::HeadlessGame& game = *host.Game();
  EXPECT_TRUE(game.IsSimple());
  EXPECT_EQ(GroupNames(game.World().SimulationWorld().GetExistingSystem<Simulation::Bootstrap::SimulationGroup>()),
            (std::vector<std::string>{"SharedDataSystem", "InputSystem", "ActionSystem", "ActionSystemBarrier",
                                      "InterpolationInitializationSystem", "GridPartitionSystem"}));
  const std::vector<std::string> presentation =
      GroupNames(game.World().PresentationWorld().GetExistingSystem<Simulation::Bootstrap::PresentationGroup>());
  ASSERT_EQ(presentation.size(), 9u);
  EXPECT_EQ(presentation[0], "InterpolationSystem");
  EXPECT_EQ(presentation[1], "UiStateSystem");
  EXPECT_THROW(game.EndGame(), std::logic_error);
  EXPECT_THROW(game.Spawn(), std::logic_error);
  // It plays: ticks pass with the presentation updated every frame (no wave is called: there are
  // none).
  EXPECT_GE(game.Input().FrameCount(), 30);
  // The region functions work without a region system: the regions are made, found, read,
  // drawn, moved and removed, and their units come from the grid (the sample's map start made
  // its arrow tower at (6, 18)). Nothing evaluates them, so no unit enters one.
  {
    auto* engine = dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(
        host.Scripts()->Runtime().GetScriptingEngine());
    ASSERT_NE(engine, nullptr);
    const auto lua = [engine](const std::string& code) {
      const Scripting::ScriptObject result = engine->Evaluate(
          "local ok, v = pcall(function() " + code + " end) return {ok and tostring(v) or 'error: ' .. tostring(v)}", "test");
      const auto list = engine->LuaTableToStringList(result);
      engine->Dispose(result);
      return list && list->size() == 1 ? list->front() : std::string("<none>");
    };
    EXPECT_EQ(lua("watch = VORN.CreateRegion(6, 18, 4, 4) VORN.HideRegion(watch) return #VORN.GetUnitsInRegion(watch)"), "1");
    EXPECT_EQ(lua("local c = VORN.GetCenterOfRegion(VORN.FindRegion('')) local s = VORN.GetSizeOfRegion(watch) "
                  "return c.x .. ',' .. c.y .. ',' .. s.x .. ',' .. VORN.RegionName(watch)"),
              "6.0,18.0,4.0,");
    EXPECT_EQ(lua("VORN.MoveRegion(watch, 30, 30) return #VORN.GetUnitsInRegion(watch) .. ',' .. "
                  "tostring(VORN.CheckPointInRegion(watch, 32, 28))"),
              "0,true");
    auto& manager = game.World().SimulationWorld().EntityManager();
    auto query = manager.CreateEntityQuery({Platform::Ecs::ComponentType::ReadOnly<Simulation::RegionComponent>()});
    ASSERT_EQ(query.ToEntityArray().size(), 1u);
    EXPECT_TRUE(manager.GetComponentData<Simulation::RegionComponent>(query.ToEntityArray()[0]).Rendering) << "HideRegion draws it";
    // The queued removal runs in the next tick's action drain; the immediate one at once.
    EXPECT_EQ(lua("VORN.RemoveRegion(watch) return VORN.RegionExists('')"), "true");
    play.RunUntilTicks(game.Input().FrameCount() + 2);
    EXPECT_EQ(query.ToEntityArray().size(), 0u);
    EXPECT_EQ(lua("local r = VORN.CreateRegion(0, 0, 1, 1) VORN.RemoveRegionSync(r) return VORN.RegionExists('')"), "false");
  }
  EXPECT_EQ(host.LevelData()->CurrentPlayerId, 1);
  EXPECT_EQ(host.LevelData()->PlayerCount, 1);
  ASSERT_NE(host.Scripts(), nullptr);

  // None of the scene's terrain, weather, camera, input controller or UI hub is called, and no
  // music starts.
  for (const std::string& call : log.calls) {
    for (const char* piece : {"terrain.", "weather.", "camera.", "input.", "hud."}) EXPECT_FALSE(call.starts_with(piece)) << call;
    EXPECT_NE(call, "timing ====> Load terrain");
    EXPECT_NE(call, "timing ====> Load ECS world");
  }
  EXPECT_TRUE(InOrder(log.calls, {"timing Begin construct SharedData", "timing ====> Loading gpu animations 0/0",
                                  "timing Finish loading sound assets"}));
  EXPECT_FALSE(sound.IsPlayMusicCalled());
  EXPECT_FALSE(sound.SuppressSound);

  // Over data loaded elsewhere, replacing the world that runs: the old one is cleaned up first.
  const std::int32_t ticksBefore = host.Game()->Input().FrameCount();
  host.CreateSimpleWorld(Scripting::Testing::LoadSampleLevel(),
                         std::make_unique<Simulation::LocalInputProxy>(false), 1, 1);
  play.RunUntilTicks(5);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  // A new game (the old one's memory may hold it, so its address proves nothing): it starts again.
  EXPECT_LT(host.Game()->Input().FrameCount(), ticksBefore);
  EXPECT_TRUE(host.Game()->IsSimple());
  EXPECT_LE(host.Game()->Input().FrameCount(), 6) << "a new game from tick 0";

  // Without data or a proxy the load stops with the reason, and nothing stays.
  for (bool withData : {false, true}) {
    host.CreateSimpleWorld(withData ? Scripting::Testing::LoadSampleLevel() : nullptr, nullptr, 1, 1);
    PumpLoad(host);
    EXPECT_TRUE(host.LoadFailed());
    EXPECT_THAT(host.LoadError, HasSubstr(withData ? "needs an input proxy" : "needs loaded level data"));
    EXPECT_FALSE(host.IsRunning());
  }
}

// A preview is the level's full world with one more used unit: the unit is among the trigger
// settings' used units before the host's own data-file hook sees the data, and it is loaded with
// the level's units. Asked again over the running preview, the old world goes first. A drawn host
// without a camera rig stops the preview at its set-up, after the frame the managers let go in.
TEST_F(LevelHost, APreviewWorldLoadsTheLevelWithItsUnitAndStopsWithoutACameraRig) {
  VORNPlayer::OverridingLevelSource = SampleSource();
  {
    FramePlay play(60);
    VORNPlayer& host = *play.host;
    host.RandomSeed = 0;
    host.CreateWorldOnStart = false;
    std::vector<bool> hookSawUnit;
    host.OnDataFileLoaded = [&hookSawUnit](DataFile& data) {
      const auto& units = data.trigger_settings().used_units();
      hookSawUnit.push_back(std::find(units.begin(), units.end(), "Footman") != units.end());
    };
    host.Start();
    EXPECT_FALSE(host.IsLoading());
    // The level's trigger settings as the game has them name the preview's unit or not.
    const auto namesFootman = [&host] {
      const auto& units = host.LevelData()->TriggerSettings->used_units();
      return std::find(units.begin(), units.end(), "Footman") != units.end();
    };
    host.CreatePreviewWorld("Footman");
    play.RunUntilTicks(10);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    EXPECT_FALSE(host.Game()->IsSimple());
    EXPECT_EQ(hookSawUnit, std::vector<bool>{true});
    ASSERT_NE(host.LevelData()->TriggerSettings, nullptr);
    EXPECT_TRUE(namesFootman());
    EXPECT_EQ(host.LevelData()->UsedUnits().count("Footman"), 1u);
    EXPECT_EQ(host.LevelData()->CurrentPlayerId, 1);
    EXPECT_EQ(host.LevelData()->PlayerCount, 1);

    const std::int32_t ticksBefore = host.Game()->Input().FrameCount();
    host.CreatePreviewWorld(std::nullopt);
    play.RunUntilTicks(2);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    EXPECT_LT(host.Game()->Input().FrameCount(), ticksBefore) << "a new game";
    EXPECT_EQ(hookSawUnit, (std::vector<bool>{true, false}));
    EXPECT_FALSE(namesFootman());
  }
  CapturedLog log;
  FramePlay play(60);
  HostScene scene;
  scene.Time = &play.loop.Time();
  scene.Platform = &play.platform;
  play.host.reset();
  VORNPlayer host(scene);
  host.CreateWorldOnStart = false;
  host.Start();
  host.CreatePreviewWorld("Footman");
  EXPECT_TRUE(host.IsLoading()) << "it waits a frame first";
  host.PumpRoutines();
  const std::string why = "Cannot find CameraController. It's required for VORNPlayer to take user inputs.";
  EXPECT_EQ(host.LoadError, why);
  EXPECT_TRUE(log.Has("Error: " + why));
  EXPECT_FALSE(host.IsLoading());
  EXPECT_EQ(host.Game(), nullptr);
}

TEST_F(LevelHost, BlockLoadingHoldsTheStartAfterTheLoadIsComplete) {
  VORNPlayer::OverridingLevelSource = SampleSource();
  VORNPlayer host;
  host.BlockLoading = true;
  host.Start();
  PumpLoad(host, 200);
  EXPECT_TRUE(host.LoadComplete);
  EXPECT_FALSE(host.IsRunning());
  for (int i = 0; i < 5; ++i) host.PumpRoutines();
  EXPECT_FALSE(host.IsRunning());
  host.BlockLoading = false;
  host.PumpRoutines();
  EXPECT_TRUE(host.IsRunning());
}

// ---- Music

struct MusicCase {
  const char* name;
  bool registerFirstName;
  bool scriptPlaysFirst;
  const char* expectedLoad;  // the music address loaded, "" for none of the host's
};

TEST_F(LevelHost, MusicStartsAfterTheSecondTickAScriptsMusicFirstThenTheLevelsThenTheDefault) {
  Platform::AssetCatalog catalog;
  const Platform::ScopedAssetCatalog useCatalog(catalog);
  for (const MusicCase& c : {MusicCase{"default", false, false, "Music/Battle1"}, MusicCase{"first name", true, false, "Music/meadow"},
                             MusicCase{"script", true, true, ""}}) {
    SCOPED_TRACE(c.name);
    VORNPlayer::OverridingLevelSource = SampleSource();
    Platform::Host::RecordingBackend backend;
    Platform::Host::FrameTime time;
    Presentation::SoundManager sound(backend.GetMixer(), time, Platform::Preferences::Shared());
    std::vector<std::string> names{"Battle1", "script_music"}, addresses{"Music/Battle1", "Music/script"};
    if (c.registerFirstName) {
      names.push_back("music_battle_meadow");
      addresses.push_back("Music/meadow");
    }
    sound.Init(names, addresses);
    HostScene scene;
    scene.Sound = &sound;
    VORNPlayer host(scene);
    host.RandomSeed = 0;
    host.CallWaves = true;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    EXPECT_TRUE(sound.SuppressSound);
    if (c.scriptPlaysFirst) {
      EXPECT_TRUE(sound.PlayMusic(nullptr, "script_music", false));
    }
    const std::size_t loadsBefore = catalog.RequestedKeys().size();
    host.StepHeadless();  // tick 1
    EXPECT_TRUE(sound.SuppressSound);
    EXPECT_EQ(catalog.RequestedKeys().size(), loadsBefore);
    host.StepHeadless();  // tick 2
    host.PumpRoutines();
    EXPECT_FALSE(sound.SuppressSound);
    const std::vector<std::string> requested(catalog.RequestedKeys().begin() + static_cast<std::ptrdiff_t>(loadsBefore),
                                             catalog.RequestedKeys().end());
    if (*c.expectedLoad == 0) {
      EXPECT_TRUE(requested.empty()) << ::testing::PrintToString(requested);
    } else {
      EXPECT_THAT(requested, ::testing::Contains(std::string(c.expectedLoad)));
    }
    EXPECT_TRUE(sound.IsPlayMusicCalled());
    host.RemoveWorld();
  }
}

// ---- Resource loading and the loading-time file

std::string OggBytes(const std::filesystem::path& folder) {
  const std::string path = (folder / "theme.ogg").string();
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> samples(800, 0.25f);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(LevelHost, ResourceStagesLogTheirLinesAndTheLoadingTimeFileReadsBack) {
  CallLog log;
  LevelSource source = SampleSource();
  const std::string ogg = OggBytes(m_folder.Path());
  Platform::Host::Image image{2, 2, std::vector<std::uint8_t>(16, 200)};
  const std::string png = Platform::Host::EncodePng(Platform::Host::View(image));
  source.OnAfterDataLoad = [&](const std::string&, Simulation::SharedData& data) {
    data.CustomAssetsRawData[{"Sounds/theme.ogg", CustomAssetType::Audio}] = ogg;
    data.CustomAssetsRawData[{"logo.png", CustomAssetType::Image}] = png;
    data.CustomAssetsRawData[{"broken.png", CustomAssetType::Image}] = "not an image";
    data.CustomAssetsRawData[{"tune.flac", CustomAssetType::Audio}] = ogg;
  };
  VORNPlayer::OverridingLevelSource = source;
  VORNPlayer host;
  host.RandomSeed = 0;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  EXPECT_TRUE(InOrder(log.calls, {
      "timing ====> Loading gpu animations 0/0",
      "timing Finish loading gpu animtions",
      "timing ====> Loading particle animations 0/0",
      "timing Finish loading particle animations",
      "timing ====> Loading beam animations 0/0",
      "timing Finish loading  beam animations",
      "timing ====> Loading prop model 0/0",
      "timing Finish loading prop model",
      "timing Finish loading world space sprites",
      "timing ====> Loading sound assets 0/0",
      "timing Finish loading sound assets",
  }));
  EXPECT_THAT(log.calls, ::testing::Contains("Error Custom image with name \"broken.png (Sprite)\" cannot be loaded."));
  EXPECT_THAT(log.calls, ::testing::Contains(HasSubstr("Custom sound with name \"tune.flac (AudioClip)\" cannot be loaded")));
  const LevelResources& resources = host.LoadedResources();
  ASSERT_TRUE(resources.UsedSoundClips.contains("theme"));
  EXPECT_EQ(resources.UsedSoundClips.at("theme")->Type, AudioType::OggVorbis);
  EXPECT_FALSE(resources.UsedSoundClips.contains("tune"));
  EXPECT_TRUE(resources.LoadedSprites.contains("logo"));
  EXPECT_EQ(host.LoadingStatus, "Loading sound effects");

  // The loading-time file: under the level's folder, valid JSON with its four parts in order.
  const std::filesystem::path file = m_folder.Path() / "sample" / ("LoadingTime-" + std::to_string(::getpid()) + ".json");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_THAT(log.calls, ::testing::Contains("Warning Loading time stats written to \"" + file.generic_string() + "\""));
  const std::string check = "python3 -m json.tool '" + file.string() + "' > /dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
  std::ifstream in(file);
  const nlohmann::ordered_json written = nlohmann::ordered_json::parse(in);
  std::vector<std::string> parts, times;
  for (const auto& [key, value] : written.items()) parts.push_back(key);
  for (const auto& [key, value] : written["time"].items()) times.push_back(key);
  EXPECT_EQ(parts, (std::vector<std::string>{"time", "levels", "resources", "loadedCustomImages"}));
  EXPECT_EQ(times, (std::vector<std::string>{"data", "terrain", "weather", "gpuAnimation", "particle", "beam", "propModel",
                                             "sound", "TriggerUsedAssets", "CustomAssets", "pathFinding", "uiXml",
                                             "overrideFonts"}));
  EXPECT_EQ(written["loadedCustomImages"], nlohmann::ordered_json::array({"logo"}));
  EXPECT_TRUE(written["resources"].contains("Sound"));
  EXPECT_GT(VORNPlayer::GetLevelLoadingTime(), 0.0);
}

// A published project's media reach the level's sprites and sounds: the module's own and those
// of the module it depends on (the module's own winning a shared name), decoded from Base64 by
// the loader, named by their stems, sounds decoded by their extensions; its scripts go to the
// level's additional scripts.
TEST_F(LevelHost, APublishedProjectsImagesSoundsAndScriptsReachTheLevel) {
  const std::string ogg = OggBytes(m_folder.Path());
  const auto png = [](int side) {
    Platform::Host::Image image{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side * side * 4), 90)};
    return Simulation::EncodeBase64(Platform::Host::EncodePng(Platform::Host::View(image)));
  };
  vorn::engine::proto::PublishedBundle bundle;
  auto* level = bundle.add_modules();
  level->set_name("sample");
  level->mutable_data()->mutable_settings()->add_dependencies("Art");
  auto* banner = level->mutable_image_data()->add_images();
  banner->set_name("banner.png");
  banner->set_data(png(2));
  auto* horn = level->mutable_audio_data()->add_audios();
  horn->set_name("horn.ogg");
  horn->set_data(Simulation::EncodeBase64(ogg));
  auto* script = level->mutable_additional_scripts_data()->add_additional_scripts();
  script->set_name("Extra.lua.txt");
  script->set_data("local extra = 1");
  auto* art = bundle.add_modules();
  art->set_name("Art");
  auto* shared = art->mutable_image_data()->add_images();
  shared->set_name("banner.png");
  shared->set_data(png(4));
  auto* drum = art->mutable_audio_data()->add_audios();
  drum->set_name("drum.ogg");
  drum->set_data(Simulation::EncodeBase64(ogg));

  const PublishedMedia media = CollectPublishedMedia(bundle, "sample");
  LevelSource source = SampleSource();
  source.CustomAssetsRawData = media.CustomAssetsRawData;
  source.AdditionalScriptData = media.AdditionalScripts;
  VORNPlayer::OverridingLevelSource = source;
  VORNPlayer host;
  host.RandomSeed = 0;
  host.WriteLoadingTimeFile = false;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  const LevelResources& resources = host.LoadedResources();
  ASSERT_TRUE(resources.LoadedSprites.contains("banner"));
  EXPECT_EQ(resources.LoadedSprites.at("banner")->Texture->Width, 2) << "the module's own image wins";
  for (const char* clip : {"horn", "drum"}) {
    ASSERT_TRUE(resources.UsedSoundClips.contains(clip)) << clip;
    EXPECT_EQ(resources.UsedSoundClips.at(clip)->Type, AudioType::OggVorbis);
  }
  const auto& scripts = host.LevelData()->AdditionalScriptData;
  ASSERT_TRUE(scripts.contains("sample"));
  ASSERT_EQ(scripts.at("sample").size(), 1u);
  EXPECT_EQ(scripts.at("sample")[0].first, "Extra");
  EXPECT_EQ(scripts.at("sample")[0].second, "local extra = 1");
}

// ---- One game: the frame loop at any frame rate ends where the headless game ends

TEST_F(LevelHost, TheFrameLoopAt60And30FramesASecondEndsWithTheHeadlessGamesHashes) {
  constexpr std::int32_t Ticks = 700;
  VORNPlayer::OverridingLevelSource = SampleSource();
  Hashes headless{};
  {
    VORNPlayer host;
    host.RandomSeed = 5;
    host.CallWaves = true;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    while (host.Game()->Input().FrameCount() < Ticks) host.StepHeadless();
    headless = HashesOf(*host.Game());
  }
  for (const double fps : {60.0, 30.0}) {
    SCOPED_TRACE(fps);
    FramePlay play(fps);
    play.host->RandomSeed = 5;
    play.host->CallWaves = true;
    play.host->Start();
    const int frames = play.RunUntilTicks(Ticks);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    EXPECT_EQ(HashesOf(*play.host->Game()), headless);
    // At most one tick a rendered frame, at 16 ticks a second of frame time.
    EXPECT_GT(frames, Ticks);
    if (VORNPlayer::ChecksPresentationWrites()) {
      EXPECT_GE(play.host->CheckedPresentationUpdates(), frames - 10);
    }
  }
}

// A level whose arrow towers strike critically on raised ground (a pointOnCliff validator on the
// target's location): the verdicts come from the level's tile map inside the tick, so a raised
// terrain changes the game, and the frame loop ends with the headless game's hashes.
TEST_F(LevelHost, ACliffValidatorReadsTheTileMapAndPlaysTheSameHeadlessAndInTheFrameLoop) {
  constexpr std::int32_t Ticks = 700;
  const std::filesystem::path level = m_folder.Path() / "levels" / "cliff";
  std::filesystem::create_directories(level.parent_path());
  std::filesystem::copy(std::string(VORN_SAMPLE_LEVELS) + "/sample", level, std::filesystem::copy_options::recursive);
  {
    std::ifstream in(level / "Validator.json");
    nlohmann::ordered_json validators = nlohmann::ordered_json::parse(in);
    validators["validators"]["TargetBelowHalfHealth"] = {{"pointOnCliff", {{"location", "TARGET_LOCATION"}}}};
    std::ofstream(level / "Validator.json") << validators.dump();
  }
  const auto writeTerrain = [&level](float height) {
    std::ifstream in(std::string(VORN_SAMPLE_LEVELS) + "/sample/Terrain.json");
    nlohmann::ordered_json terrain = nlohmann::ordered_json::parse(in);
    const int width = terrain["TileMapData"]["MapWidth"], depth = terrain["TileMapData"]["MapHeight"];
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (int col = 0; col < width; ++col)
      for (int row = 0; row < depth; ++row)
        points.push_back({{"Position", {{"X", col}, {"Y", height}, {"Z", row}}}, {"TextureValue", {1, 0, 0, 0}}, {"TextureVariation", {0, 0, 0, 0}}});
    terrain["TileMapData"]["CtrlPtsData"] = points;
    std::ofstream(level / "Terrain.json") << terrain.dump();
  };
  const auto headless = [&] {
    VORNPlayer::OverridingLevelSource = StandAloneSource(level, std::string(VORN_PACKAGES), LevelOrigin::Bundled);
    VORNPlayer host;
    host.RandomSeed = 5;
    host.CallWaves = true;
    host.Start();
    PumpLoad(host);
    EXPECT_TRUE(host.IsRunning()) << host.LoadError;
    if (!host.IsRunning()) return Hashes{};
    while (host.Game()->Input().FrameCount() < Ticks) host.StepHeadless();
    return HashesOf(*host.Game());
  };
  writeTerrain(0.0f);
  const Hashes flat = headless();
  writeTerrain(1.0f);
  const Hashes raised = headless();
  EXPECT_NE(raised.state, flat.state) << "the critical strikes follow the terrain";

  FramePlay play(60);
  play.host->RandomSeed = 5;
  play.host->CallWaves = true;
  play.host->Start();
  play.RunUntilTicks(Ticks);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  EXPECT_EQ(HashesOf(*play.host->Game()), raised);
}

TEST_F(LevelHost, ADrawnGameInterpolatesItsUnitsAndAHeadlessOneKeepsThePlaceholders) {
  VORNPlayer::OverridingLevelSource = SampleSource();
  {
    VORNPlayer host;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    const auto& world = host.Game()->World();
    EXPECT_EQ(dynamic_cast<Presentation::InterpolationSystem*>(world.GetExistingPresentationSystem<Simulation::InterpolationSystem>()),
              nullptr);
    EXPECT_EQ(dynamic_cast<Presentation::InterpolationInitializationSystem*>(
                  world.GetExistingSimulationSystem<Simulation::InterpolationInitializationSystem>()),
              nullptr);
  }
  FramePlay play(60);
  play.host->CallWaves = true;
  play.host->Start();
  play.RunUntilTicks(400);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  auto& game = *play.host->Game();
  ASSERT_GE(game.Input().FrameCount(), 400);
  const auto* twins =
      dynamic_cast<Presentation::InterpolationSystem*>(game.World().GetExistingPresentationSystem<Simulation::InterpolationSystem>());
  ASSERT_NE(twins, nullptr);
  EXPECT_GT(twins->GameTime(), 0.0f);
  EXPECT_LE(twins->GameTime(), game.Input().GameTime().AsFloat());
  const auto& simulation = game.World().SimulationWorld().EntityManager();
  const auto& presentation = game.World().PresentationWorld().EntityManager();
  std::size_t unitsWithTwins = 0;
  for (const auto unit : game.Actions().GetUnitComponentGroup().ToEntityArray()) {
    auto found = twins->SimulationEntityToInterpolated().find(unit);
    if (found == twins->SimulationEntityToInterpolated().end()) continue;
    ++unitsWithTwins;
    // Shown at most about a tick's movement away from where the simulation has it.
    const auto shown = presentation.GetComponentData<Presentation::InterpolatedPosition>(found->second).Value;
    const auto actual = simulation.GetComponentData<Simulation::Components::PositionComponent>(unit).Value;
    EXPECT_LT((shown - actual).magnitude().AsFloat(), 2.0f) << unit.ToString();
  }
  EXPECT_GT(unitsWithTwins, 0u);
  // Every twin mirrors a living simulation entity.
  for (const auto& [source, twin] : twins->SimulationEntityToInterpolated()) {
    EXPECT_TRUE(simulation.Exists(source));
    EXPECT_TRUE(presentation.Exists(twin));
  }
}

TEST_F(LevelHost, ReplayingAPlayedGameThroughTheHostReproducesItsCheckpoints) {
  const std::filesystem::path replay = m_folder.Path() / "played.zip";
  const bool previous = Platform::Build::EnableDebugDeterministicLog;
  Platform::Build::EnableDebugDeterministicLog = true;
  VORNPlayer::OverridingLevelSource = SampleSource();
  Hashes played{};
  {
    FramePlay play(60);
    play.host->RandomSeed = 9;
    play.host->CallWaves = true;
    play.host->RecordReplay = true;
    play.host->RecordPath = replay;
    play.host->Start();
    play.RunUntilTicks(300);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    played = HashesOf(*play.host->Game());
    play.host->SaveReplay();
  }
  VORNPlayer::OverridingLevelSource.reset();
  VORNPlayer host;
  host.ReplayFilePath = replay.string();
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  EXPECT_GT(host.ReplayCheckPoints(), 0);
  auto* proxy = dynamic_cast<Simulation::ReplayInputProxy*>(host.Proxy());
  ASSERT_NE(proxy, nullptr);
  while (host.Game()->Input().FrameCount() < played.ticks) host.StepHeadless();
  Platform::Build::EnableDebugDeterministicLog = previous;
  EXPECT_EQ(HashesOf(*host.Game()), played);
  EXPECT_FALSE(proxy->FirstMismatch().has_value());
  EXPECT_GT(proxy->ComparedCheckPoints(), 0);
}

// ---- What a replay records of a level's files

// A copy of the sample under `root` with its UI.xml replaced by `uiXml`.
std::filesystem::path UiLevel(const std::filesystem::path& root, const std::string& uiXml) {
  const std::filesystem::path level = root / "levels" / "ui";
  std::filesystem::remove_all(level);
  std::filesystem::create_directories(level.parent_path());
  std::filesystem::copy(std::string(VORN_SAMPLE_LEVELS) + "/sample", level, std::filesystem::copy_options::recursive);
  std::ofstream(level / "UI.xml", std::ios::trunc) << uiXml;
  return level;
}

// The recorded UI.xml texts of a short game of `level`, or the load's failure.
std::optional<std::vector<std::string>> RecordedUiXmls(const std::filesystem::path& level, const std::filesystem::path& replay,
                                                       std::string& failure) {
  VORNPlayer::OverridingLevelSource = StandAloneSource(level, std::string(VORN_PACKAGES), LevelOrigin::Downloaded);
  VORNPlayer host;
  host.RecordReplay = true;
  host.RecordPath = replay;
  host.Start();
  PumpLoad(host);
  if (!host.IsRunning()) {
    failure = host.LoadError;
    return std::nullopt;
  }
  while (host.Game()->Input().FrameCount() < 20) host.StepHeadless();
  host.SaveReplay();
  host.RemoveWorld();
  const std::optional<Simulation::ReplayFile> file = Simulation::ReplayFile::Load(replay);
  if (!file) return std::nullopt;
  const auto& xmls = file->Record.map_data().ui_xmls();
  return std::vector<std::string>(xmls.begin(), xmls.end());
}

// The replay holds what the level used: a UI.xml that does not parse (or that holds a text past
// the UI's bound) is left out of the level and of its replay; one the level uses is recorded.
TEST_F(LevelHost, AReplayRecordsOnlyTheUiXmlTheLevelUses) {
  struct Case {
    const char* name;
    std::string uiXml;
    bool recorded;
  };
  const Case cases[] = {
      {"a description that parses", "<UI><Frame name=\"Kept\"/></UI>", true},
      {"one that does not parse", "<UI><Frame name=\"Broken\"></UI>", false},
      {"one with a text past the bound", "<UI><Text name=\"Long\" text=\"" + std::string(20000, 'x') + "\"/></UI>", false},
  };
  for (const Case& c : cases) {
    const std::filesystem::path level = UiLevel(m_folder.Path(), c.uiXml);
    Platform::CapturingLogSink log;
    std::string failure;
    const auto xmls = RecordedUiXmls(level, m_folder.Path() / "ui.replay", failure);
    ASSERT_TRUE(xmls) << c.name << ": " << failure;
    const bool recorded = std::find(xmls->begin(), xmls->end(), c.uiXml) != xmls->end();
    EXPECT_EQ(recorded, c.recorded) << c.name;
    const std::vector<std::string> errors = log.Messages(Platform::LogLevel::Error);
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(), [](const std::string& e) { return e.starts_with("The UI.xml of module "); }),
              c.recorded ? 0 : 1)
        << c.name;
  }
}

// A level file that is a link is refused with the reason and never reaches a replay, whatever it
// points at (here the process's environment).
TEST_F(LevelHost, ALinkedLevelFileEndsTheLoadAndNothingIsRecorded) {
  for (const char* file : {"UI.xml", "Trigger.lua.txt", "Terrain.json", "Pathfinding.bytes", "Unit.json"}) {
    const std::filesystem::path level = UiLevel(m_folder.Path(), "<UI/>");
    std::filesystem::remove(level / file);
    std::filesystem::create_symlink("/proc/self/environ", level / file);
    const std::filesystem::path replay = m_folder.Path() / "linked.replay";
    std::filesystem::remove(replay);
    Platform::CapturingLogSink log;
    std::string failure;
    const auto xmls = RecordedUiXmls(level, replay, failure);
    EXPECT_FALSE(xmls) << file;
    EXPECT_THAT(failure, HasSubstr(std::string(file) + ": it is a symbolic link")) << file;
    EXPECT_FALSE(std::filesystem::exists(replay)) << file;
  }
}

// ---- The level's own store

// A copy of the sample under `root` whose script runs `script` after its own.
std::filesystem::path StoreLevel(const std::filesystem::path& root, const std::string& script) {
  const std::filesystem::path level = root / "levels" / "store";
  std::filesystem::create_directories(level.parent_path());
  std::filesystem::copy(std::string(VORN_SAMPLE_LEVELS) + "/sample", level, std::filesystem::copy_options::recursive);
  std::ofstream(level / "Trigger.lua.txt", std::ios::app) << "\n" << script;
  return level;
}

// A downloaded level's scripts open no store, buy nothing and read no price: like the host's other
// commands that touch the player's account, the store is for the levels we ship and trust.
TEST_F(LevelHost, ADownloadedLevelsStoreCommandsAreRefused) {
  const std::filesystem::path level = StoreLevel(m_folder.Path(),
                                                 "VORN.InitializeInAppPurchase(function(productId) end, { 'level.pack' })\n"
                                                 "VORN.PurchaseIapProduct('level.pack')\n"
                                                 "VORN.LogEndGameStringValue('Store price', "
                                                 "tostring(VORN.GetIapProductLocalizedPrice('level.pack')))\n");
  for (const LevelOrigin origin : {LevelOrigin::Downloaded, LevelOrigin::Bundled}) {
    const bool trusted = origin != LevelOrigin::Downloaded;
    SCOPED_TRACE(trusted ? "bundled" : "downloaded");
    Platform::CapturingLogSink log;
    VORNPlayer::OverridingLevelSource = StandAloneSource(level, std::string(VORN_PACKAGES), origin);
    VORNPlayer host;
    std::vector<std::string> reached;
    host.OnInitializeInAppPurchase = [&](std::weak_ptr<QVBridge::CustomIapWorld>, const std::vector<Simulation::CustomIapProduct>&,
                                         std::function<void(bool)>) { reached.push_back("InitializeInAppPurchase"); };
    host.OnStoreCommand = [&](const std::string& command, const std::string&) -> std::optional<std::string> {
      reached.push_back(command);
      return std::string("0,99 EUR");
    };
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    while (host.Game()->Input().FrameCount() < 3) host.StepHeadless();
    const auto& stats = host.Game()->EndGame().EndGameStats;
    const auto price = stats.find("Store price");
    ASSERT_NE(price, stats.end());
    const auto warnings = log.Messages(Platform::LogLevel::Warning);
    if (trusted) {
      EXPECT_EQ(reached, (std::vector<std::string>{"InitializeInAppPurchase", "PurchaseIapProduct", "GetIapProductLocalizedPrice"}));
      EXPECT_EQ(std::get<std::string>(price->second), "0,99 EUR");
    } else {
      EXPECT_TRUE(reached.empty()) << ::testing::PrintToString(reached);
      EXPECT_EQ(std::get<std::string>(price->second), "");
      for (const char* command : {"InitializeInAppPurchase", "PurchaseIapProduct", "GetIapProductLocalizedPrice"})
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                             std::string("The level is not trusted: its scripts' store command ") + command + " is refused."),
                  1)
            << command << ::testing::PrintToString(warnings);
    }
    host.RemoveWorld();
  }
  VORNPlayer::OverridingLevelSource.reset();
}

// The products a level's script opens its store with: made by CreateCustomIapProduct with their
// price, or bare ids at price 0, mixed in one list; a list holding anything else (a number, a
// table without an id, a price that is no finite number) is refused to the script, and nothing
// reaches the app.
TEST_F(LevelHost, ALevelsStoreProductsCarryTheirPricesAndAListOfOtherValuesIsRefused) {
  struct Case {
    const char* list;
    const char* offered;  // "id price; ..." or nullptr when refused
  };
  const Case cases[] = {
      {"{ VORN.CreateCustomIapProduct('level.pack', 1.5), 'level.extra' }", "level.pack 1.5; level.extra 0; "},
      {"{ { product_id = 'level.hand', price = 2.25 }, { product_id = 'level.free' } }", "level.hand 2.25; level.free 0; "},
      {"{}", ""},
      {"{ 'level.pack', 42 }", nullptr},
      {"{ { price = 1 } }", nullptr},
      {"{ { product_id = 'level.pack', price = 'cheap' } }", nullptr},
      {"{ { product_id = 'level.pack', price = 0/0 } }", nullptr},
      {"{ { product_id = 'level.pack', price = math.huge } }", nullptr},
  };
  std::string script = "local function open(i, list)\n"
                       "  local ok = pcall(VORN.InitializeInAppPurchase, function(productId) end, list)\n"
                       "  VORN.LogEndGameBooleanValue('Store opened ' .. i, ok)\n"
                       "end\n";
  for (std::size_t i = 0; i < std::size(cases); ++i)
    script += "open(" + std::to_string(i) + ", " + cases[i].list + ")\n";
  // A bad price is refused where the product is made, too.
  script += "VORN.LogEndGameBooleanValue('Made with NaN', (pcall(VORN.CreateCustomIapProduct, 'p', 0/0)))\n";
  const std::filesystem::path level = StoreLevel(m_folder.Path(), script);
  VORNPlayer::OverridingLevelSource = StandAloneSource(level, std::string(VORN_PACKAGES), LevelOrigin::Bundled);
  VORNPlayer host;
  std::vector<std::string> offered;
  host.OnInitializeInAppPurchase = [&](std::weak_ptr<QVBridge::CustomIapWorld>, const std::vector<Simulation::CustomIapProduct>& products,
                                       std::function<void(bool)>) {
    std::ostringstream text;
    for (const auto& product : products) text << product.ProductId << ' ' << product.Price << "; ";
    offered.push_back(text.str());
  };
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  while (host.Game()->Input().FrameCount() < 3) host.StepHeadless();
  const auto& stats = host.Game()->EndGame().EndGameStats;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].list);
    const auto opened = stats.find("Store opened " + std::to_string(i));
    ASSERT_NE(opened, stats.end());
    EXPECT_EQ(std::get<bool>(opened->second), cases[i].offered != nullptr);
    if (cases[i].offered != nullptr) expected.push_back(cases[i].offered);
  }
  EXPECT_EQ(offered, expected);
  const auto nan = stats.find("Made with NaN");
  ASSERT_NE(nan, stats.end());
  EXPECT_FALSE(std::get<bool>(nan->second));
  host.RemoveWorld();
  VORNPlayer::OverridingLevelSource.reset();
}

// A level whose script opens a store of one product and records each purchase's product id: the
// store's handle on the world records a purchase as an input, so the script hears it at the next
// tick and a replay of the game hears it at the same tick without any store. The handle expires
// with the world.
TEST_F(LevelHost, AStorePurchaseOfTheLevelsProductIsARecordedInputThatTheReplayReproduces) {
  const std::filesystem::path level = StoreLevel(
      m_folder.Path(), "VORN.InitializeInAppPurchase(function(productId) VORN.LogEndGameStringValue('Store bought', productId) end, "
                       "{ 'level.pack' })\n");
  const auto bought = [](Simulation::HeadlessGame& game) -> std::string {
    const auto found = game.EndGame().EndGameStats.find("Store bought");
    return found == game.EndGame().EndGameStats.end() ? "(none)" : std::get<std::string>(found->second);
  };
  const std::filesystem::path replay = m_folder.Path() / "store.zip";
  Hashes played{};
  std::weak_ptr<QVBridge::CustomIapWorld> world;
  {
    VORNPlayer::OverridingLevelSource = StandAloneSource(level, std::string(VORN_PACKAGES), LevelOrigin::Bundled);
    VORNPlayer host;
    std::vector<std::string> offered;
    host.OnInitializeInAppPurchase = [&](std::weak_ptr<QVBridge::CustomIapWorld> handle,
                                         const std::vector<Simulation::CustomIapProduct>& products, std::function<void(bool)> initialized) {
      world = std::move(handle);
      for (const auto& product : products) offered.push_back(product.ProductId);
      EXPECT_FALSE(initialized) << "the script gave no initialisation callback";
    };
    host.RandomSeed = 9;
    host.CallWaves = true;
    host.RecordReplay = true;
    host.RecordPath = replay;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    // The script opens its store when it starts, in the first tick.
    while (host.Game()->Input().FrameCount() < 100) host.StepHeadless();
    EXPECT_EQ(offered, std::vector<std::string>{"level.pack"});
    ASSERT_FALSE(world.expired());
    world.lock()->EnqueueOnCustomIapSucceeded("level.pack");
    EXPECT_EQ(bought(*host.Game()), "(none)") << "not outside a tick";
    host.StepHeadless();
    EXPECT_EQ(host.Game()->Input().FrameCount(), 101);
    EXPECT_EQ(bought(*host.Game()), "level.pack");
    while (host.Game()->Input().FrameCount() < 200) host.StepHeadless();
    played = HashesOf(*host.Game());
    host.SaveReplay();
    host.RemoveWorld();
    EXPECT_TRUE(world.expired()) << "the handle goes with the world";
  }
  EXPECT_TRUE(world.expired());
  VORNPlayer::OverridingLevelSource.reset();
  VORNPlayer host;
  host.ReplayFilePath = replay.string();
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  while (host.Game()->Input().FrameCount() < 100) host.StepHeadless();
  EXPECT_EQ(bought(*host.Game()), "(none)");
  host.StepHeadless();
  EXPECT_EQ(bought(*host.Game()), "level.pack");
  while (host.Game()->Input().FrameCount() < played.ticks) host.StepHeadless();
  EXPECT_EQ(HashesOf(*host.Game()), played);
}

// ---- The grid's area searches on the scene's debug drawer

// A scene with a debug drawer fills the grid's drawing slot; with the developer switch on, each
// search queues its shape in the drawer (20 segments, half a second), and the game ends with the
// hashes of a game played without drawer and switch.
TEST_F(LevelHost, TheGridsSearchesDrawOnTheScenesDebugDrawerOnlyUnderTheSwitch) {
  VORNPlayer::OverridingLevelSource = SampleSource();
  Presentation::DebugDrawer drawer;
  drawer.Awake();
  std::uint64_t drawn = 0;
  {
    HostScene scene;
    scene.Debug = &drawer;
    VORNPlayer host(scene);
    host.RandomSeed = 4;
    host.CallWaves = true;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    bool listed = false;
    for (const Simulation::ServiceSlot& slot : host.Game()->World().ServiceSlots()) {
      if (slot.Name != "GridPartitionSystem.DebugDraw") continue;
      listed = true;
      EXPECT_EQ(slot.SlotState, Simulation::ServiceSlot::State::Set);
    }
    EXPECT_TRUE(listed || host.Game()->World().ServiceSlots().empty()) << "checked in development builds";
    while (host.Game()->Input().FrameCount() < 100) host.StepHeadless();
    EXPECT_TRUE(Presentation::DebugDrawer::Meshes().empty()) << "the switch is off";
    // On: the game's own searches (the units' target searches) show their shapes.
    Simulation::DebugToggle::DrawAllAreaSearch = true;
    while (host.Game()->Input().FrameCount() < 200) host.StepHeadless();
    EXPECT_FALSE(Presentation::DebugDrawer::Meshes().empty());
    drawer.Awake();  // an empty queue again

    auto& grid = *host.Game()->World().GetExistingSimulationSystem<Simulation::GridPartitionSystem>();
    const Simulation::FVector center(Simulation::FP(10), Simulation::FP(2), Simulation::FP(12));
    grid.GetUnitsInCircle(center, Simulation::FP(3), ::vorn::engine::proto::CHECK_CLOSEST_EDGE);
    grid.GetUnitsInCircleSector(center, Simulation::FVector::forward(), Simulation::FP(60), Simulation::FP(4), Simulation::FP(1),
                                ::vorn::engine::proto::CHECK_CLOSEST_EDGE);
    grid.GetUnitsInRectangle(center, Simulation::FVector::right(), Simulation::FP(2), Simulation::FP(5),
                             ::vorn::engine::proto::CHECK_CLOSEST_EDGE);
    Simulation::DebugToggle::DrawAllAreaSearch = false;
    const auto meshes = Presentation::DebugDrawer::Meshes();
    ASSERT_EQ(meshes.size(), 3u);
    // The circle: 20 segments and its spin marker, around the ground point.
    EXPECT_EQ(meshes[0].Mesh.size(), 21u);
    EXPECT_TRUE(meshes[0].Spin);
    EXPECT_FLOAT_EQ(meshes[0].Center.x, 10.0f);
    EXPECT_FLOAT_EQ(meshes[0].Center.y, 0.0f);
    EXPECT_FLOAT_EQ(meshes[0].Center.z, 12.0f);
    EXPECT_FLOAT_EQ(meshes[0].SpinRadius, 3.0f);
    // The sector: both arcs of 20 segments, its two edges and the marker; the rectangle: four
    // sides and the marker.
    EXPECT_EQ(meshes[1].Mesh.size(), 43u);
    EXPECT_EQ(meshes[2].Mesh.size(), 5u);
    for (const Presentation::DebugMesh& mesh : meshes) EXPECT_FLOAT_EQ(mesh.LifeTime(), 0.5f);

    // The same seed without a drawer and without the switch ends with the same hashes.
    drawn = Simulation::StateHash(*host.Game());
  }
  VORNPlayer plain;
  plain.RandomSeed = 4;
  plain.CallWaves = true;
  plain.Start();
  PumpLoad(plain);
  ASSERT_TRUE(plain.IsRunning()) << plain.LoadError;
  while (plain.Game()->Input().FrameCount() < 200) plain.StepHeadless();
  EXPECT_EQ(Simulation::StateHash(*plain.Game()), drawn);
}

// ---- The device as scripts reach it

// The level's scripts replaced by one that keeps the screen on at once and gives the device its
// own sleep timeout back two seconds of game time later, noting each step as an end-game
// statistic (so a call that raised would leave its note out).
LevelSource ScreenSleepSource() {
  LevelSource source = SampleSource();
  source.OnAfterDataLoad = [](const std::string&, Simulation::SharedData& data) {
    data.ScriptData = {{"Level", R"(
      VORN.SetScreenSleep(false)
      VORN.LogEndGameStringValue('screen', 'on')
      VORN.TriggerAddTimerEventElapsed(function()
        VORN.SetScreenSleep(true)
        VORN.LogEndGameStringValue('screen', 'may sleep')
      end, 2)
    )"}};
    data.GeneratedScriptData.clear();
  };
  return source;
}

std::string ScreenNote(Simulation::HeadlessGame& game) {
  const auto& stats = game.EndGame().EndGameStats;
  const auto found = stats.find("screen");
  return found == stats.end() ? "(none)" : std::get<std::string>(found->second);
}

TEST_F(LevelHost, AScriptsScreenSleepSwitchReachesTheDeviceAndIsANoOpWithoutOne) {
  VORNPlayer::OverridingLevelSource = ScreenSleepSource();
  {
    FramePlay play(60);
    play.host->RandomSeed = 3;
    EXPECT_TRUE(play.backend.ScreenSleep()) << "a headless device starts with its own timeout";
    play.host->Start();
    play.RunUntilTicks(4);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    EXPECT_EQ(ScreenNote(*play.host->Game()), "on");
    EXPECT_FALSE(play.backend.ScreenSleep());
    EXPECT_EQ(play.backend.Device().ScreenSleepSettings(), 1);
    play.RunUntilTicks(60);  // 16 ticks a second: the timer has elapsed
    EXPECT_EQ(ScreenNote(*play.host->Game()), "may sleep");
    EXPECT_TRUE(play.backend.ScreenSleep());
    EXPECT_EQ(play.backend.Device().ScreenSleepSettings(), 2);
  }
  // Headless (vorn simulate): no device, and the calls change nothing and raise nothing.
  CapturedLog log;
  VORNPlayer host;
  host.RandomSeed = 3;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  while (host.Game()->Input().FrameCount() < 4) host.StepHeadless();
  EXPECT_EQ(ScreenNote(*host.Game()), "on");
  while (host.Game()->Input().FrameCount() < 60) host.StepHeadless();
  EXPECT_EQ(ScreenNote(*host.Game()), "may sleep");
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("SetScreenSleep"), std::string::npos) << line;
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
