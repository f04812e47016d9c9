// The level host's terrain step over the terrain's owner: the sample's terrain text loaded into
// it (reaching the game's services), the same text on the next level not loaded again, and an
// empty text clearing the previous terrain.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/Host/LevelTerrainIo.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/routines/Routine.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Testing::PumpLoad;
using Testing::SampleSource;

// Resolves nothing; counts what the loader asks for.
class CountingStore final : public Terrain::TerrainAssetStore {
 public:
  int loads = 0;
  template <class T>
  Platform::Routine Nothing(std::shared_ptr<const T>& out) {
    ++loads;
    out = nullptr;
    co_await Platform::NextFrame{};
  }
  Platform::Routine LoadTileSet(std::string, std::shared_ptr<const TileSystem::TileSet>& out) override { return Nothing(out); }
  Platform::Routine LoadText(std::string, std::shared_ptr<const std::string>& out) override { return Nothing(out); }
  Platform::Routine LoadMaterial(std::string, std::shared_ptr<const Platform::Host::Material>& out) override {
    return Nothing(out);
  }
  Platform::Routine LoadTexture(std::string, std::shared_ptr<const Platform::Host::Image>& out) override { return Nothing(out); }
};

class LevelTerrain : public ::testing::Test {
 protected:
  void SetUp() override { VORNPlayer::OverridingLevelSource = SampleSource(); }
  void TearDown() override { VORNPlayer::OverridingLevelSource.reset(); }
};

TEST_F(LevelTerrain, TheSampleLoadsIntoTheOwnerOnceAndReachesTheGame) {
  std::string text;
  {
    std::ifstream in(std::string(VORN_SAMPLE_LEVELS) + "/sample/Terrain.json", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  CountingStore store;
  Terrain::TerrainIo io(store);
  LevelTerrainIo loader(io);
  HostScene scene;
  scene.Terrain = &loader;
  scene.TerrainIo = &io;
  int loadsAfterFirst = 0;
  {
    VORNPlayer host(scene);
    host.RandomSeed = 0;
    host.WriteLoadingTimeFile = false;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    EXPECT_TRUE(io.Loaded());
    EXPECT_EQ(io.LastLoadedJsonFile(), text);
    ASSERT_NE(io.TileMapGenerator(), nullptr);
    EXPECT_EQ(io.TileMapGenerator()->map.mapWidth, 49);
    const auto* shared = host.Game()->World().GetExistingSimulationSystem<Simulation::SharedDataSystem>();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Services().TerrainIo, &io);
    loadsAfterFirst = store.loads;
    EXPECT_GT(loadsAfterFirst, 0);
  }
  // The next level has the same terrain text: the loader keeps what it built.
  Testing::CapturedLog log;
  VORNPlayer again(scene);
  again.RandomSeed = 0;
  again.WriteLoadingTimeFile = false;
  again.Start();
  PumpLoad(again);
  ASSERT_TRUE(again.IsRunning()) << again.LoadError;
  EXPECT_EQ(store.loads, loadsAfterFirst);
  EXPECT_EQ(io.CompletedLoads(), 1u);
  EXPECT_TRUE(io.Loaded());
}

TEST_F(LevelTerrain, AnEmptyTextClearsThePreviousTerrain) {
  CountingStore store;
  Terrain::TerrainIo io(store);
  LevelTerrainIo loader(io);
  io.LoadFileFromJsonSync(R"({"TileMapData": {"MapWidth": 4, "MapHeight": 4, "TileSize": 1, "MapYScale": 1}})", true);
  ASSERT_TRUE(io.Loaded());
  std::vector<float> progress;
  Platform::RoutineRunner runner;
  runner.Start(loader.LoadFileFromJsonAsync("", true, [&progress](float p) { progress.push_back(p); }));
  EXPECT_EQ(runner.RunningCount(), 0u);
  EXPECT_EQ(progress, std::vector<float>{1.0f});
  EXPECT_FALSE(io.Loaded());
  EXPECT_EQ(io.TileMapGenerator(), nullptr);
  EXPECT_EQ(loader.LastLoadedJsonFile(), "");
  EXPECT_FALSE(loader.UseGridGraph());
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
