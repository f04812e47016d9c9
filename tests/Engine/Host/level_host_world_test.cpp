// The level host's world creation step by step over recording scene pieces, and the terrain and
// path finding it sets up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "platform/log/Log.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Host/LevelHostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using ::testing::HasSubstr;
using Testing::CallLog;
using Testing::CapturedLog;
using Testing::FramePlay;
using Testing::Hashes;
using Testing::HashesOf;
using Testing::InOrder;
using Testing::LevelHost;
using Testing::PumpLoad;
using Testing::Recorder;
using Testing::SampleSource;

// ---- World creation over recording scene pieces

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

}  // namespace
}  // namespace VORN::Engine::QVBridge
