// A game through the level host in the frame loop at any frame rate ends where the headless game
// ends, and what its replay records of the level and reproduces.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <nlohmann/json.hpp>

#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Host/LevelHostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using ::testing::HasSubstr;
using Testing::FramePlay;
using Testing::Hashes;
using Testing::HashesOf;
using Testing::LevelHost;
using Testing::PumpLoad;
using Testing::SampleSource;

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

}  // namespace
}  // namespace VORN::Engine::QVBridge
