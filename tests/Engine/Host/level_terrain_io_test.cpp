// The level host's terrain step over the terrain's owner: the sample's terrain text loaded into
// it (reaching the game's services), the same text on the next level not loaded again, and an
// empty text clearing the previous terrain. Also the terrain's asset store over the catalogue:
// what it resolves, and what it refuses or lacks given as none with the address logged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/Host/LevelTerrainIo.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/host/Image.h"
#include "platform/prefs/PersistentData.h"
#include "platform/routines/Routine.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Testing::PumpLoad;
using Testing::SampleSource;

// Resolves nothing; counts what the loader asks for.
class CountingStore final : public Terrain::TerrainAssetStore {
 public:
  // Summed over all four kinds of load, so an unchanged count means that no asset of any kind was
  // asked for again.
  int loads = 0;
  template <class T>
  Platform::Routine Nothing(std::shared_ptr<const T>& out) {
    // Counted in the one body that the four overrides share; a load added without going through
    // Nothing would escape the count.
    ++loads;
    out = nullptr;
    // Suspends after the empty result is written, so a load takes a frame to finish even though it
    // finds nothing. `out` is a reference to the requester's pointer, which has to outlive the
    // routine.
    co_await Platform::NextFrame{};
  }
  // The overrides are plain functions that hand on the routine Nothing returns, with T deduced
  // from `out`. The address is dropped here, so the suspended routine keeps no reference to it.
  Platform::Routine LoadTileSet(std::string, std::shared_ptr<const TileSystem::TileSet>& out) override { return Nothing(out); }
  Platform::Routine LoadText(std::string, std::shared_ptr<const std::string>& out) override { return Nothing(out); }
  Platform::Routine LoadMaterial(std::string, std::shared_ptr<const Platform::Host::Material>& out) override {
    return Nothing(out);
  }
  Platform::Routine LoadTexture(std::string, std::shared_ptr<const Platform::Host::Image>& out) override { return Nothing(out); }
};

class LevelTerrain : public ::testing::Test {
 protected:
  // The level source is a static of VORNPlayer that outlives the test; without the reset in
  // TearDown, tests run later in this process would inherit the sample.
  void SetUp() override { VORNPlayer::OverridingLevelSource = SampleSource(); }
  void TearDown() override { VORNPlayer::OverridingLevelSource.reset(); }
};

TEST_F(LevelTerrain, TheSampleLoadsIntoTheOwnerOnceAndReachesTheGame) {
  std::string text;
  {
    // Opened as binary so that the bytes are unaltered by newline translation and can be compared
    // exactly with the text the owner reports.
    std::ifstream in(std::string(VORN_SAMPLE_LEVELS) + "/sample/Terrain.json", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The order matters: the owner refers to the store, the loader to the owner, and the scene
  // points at both. The hosts are declared after them and so are destroyed first.
  CountingStore store;
  Terrain::TerrainIo io(store);
  LevelTerrainIo loader(io);
  HostScene scene;
  // The owner is reached by two ways: through the loader for the level's terrain step, and
  // directly as the pointer the game's services hand out, which is compared with &io below.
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
    // Checks the parsed map, not just the stored text.
    EXPECT_EQ(io.TileMapGenerator()->map.mapWidth, 49);
    const auto* shared = host.Game()->World().GetExistingSimulationSystem<Simulation::SharedDataSystem>();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Services().TerrainIo, &io);
    loadsAfterFirst = store.loads;
    // Without at least one request in the first load, the equal counts after the second would
    // prove nothing.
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
  // The store's count shows that no asset was requested; this shows that the owner did not run a
  // second load either. The terrain also outlived the first host, which is gone by now.
  EXPECT_EQ(io.CompletedLoads(), 1u);
  EXPECT_TRUE(io.Loaded());
}

TEST_F(LevelTerrain, AnEmptyTextClearsThePreviousTerrain) {
  CountingStore store;
  Terrain::TerrainIo io(store);
  LevelTerrainIo loader(io);
  // Loaded straight into the owner, bypassing the loader, so the empty text below has to clear a
  // terrain that the loader did not load itself.
  io.LoadFileFromJsonSync(R"({"TileMapData": {"MapWidth": 4, "MapHeight": 4, "TileSize": 1, "MapYScale": 1}})", true);
  ASSERT_TRUE(io.Loaded());
  std::vector<float> progress;
  Platform::RoutineRunner runner;
  runner.Start(loader.LoadFileFromJsonAsync("", true, [&progress](float p) { progress.push_back(p); }));
  // Nothing has pumped the runner: the empty text is handled to its end within Start, without
  // waiting for a frame.
  EXPECT_EQ(runner.RunningCount(), 0u);
  // Progress is reported exactly once, as complete, so a caller waiting for 1 is also served when
  // there is no terrain.
  EXPECT_EQ(progress, std::vector<float>{1.0f});
  EXPECT_FALSE(io.Loaded());
  EXPECT_EQ(io.TileMapGenerator(), nullptr);
  EXPECT_EQ(loader.LastLoadedJsonFile(), "");
  EXPECT_FALSE(loader.UseGridGraph());
}

// Runs one store load to its end, pumping the catalogue.
void Await(Platform::AssetCatalog& catalog, Platform::Routine load) {
  Platform::RoutineRunner runner;
  runner.Start(std::move(load));
  // At most 100 rounds, so a load that never ends fails the assertion below instead of hanging.
  // The catalogue is pumped first, letting the routine see in the same round what that pump
  // completed.
  for (int i = 0; i < 100 && runner.RunningCount() > 0; ++i) {
    catalog.Pump();
    runner.Pump();
  }
  // A fatal failure in a helper returns from the helper alone; the calling test runs on to its own
  // checks.
  ASSERT_EQ(runner.RunningCount(), 0u);
}

TEST(CatalogTerrainStore, ResolvesWhatTheCatalogueHoldsAndGivesNoneForTheRest) {
  Platform::ScopedDataFolder folder;
  std::string tileSet;
  {
    std::ifstream in(std::string(VORN_ASSETS_FOLDER) + "/TileSets/Meadow.xml", std::ios::binary);
    tileSet.assign(std::istreambuf_iterator<char>(in), {});
  }
  folder.WriteFile("meadow.xml", tileSet);
  folder.WriteFile("broken.xml", "<TileSet Name=");
  folder.WriteFile("table.json", R"({"a": "b"})");
  folder.WriteFile("good.mat", R"({"shader": "Props/MobileDiffuse", "keywords": ["USE_BASE_ON"]})");
  // Well-formed JSON, but unlike good.mat it names no shader.
  folder.WriteFile("bad.mat", R"({"keywords": []})");
  // One RGBA pixel. PNG is lossless, so the red value 200 must come back unchanged after encoding
  // and decoding.
  const Platform::Host::Image pixels{1, 1, {200, 10, 10, 255}};
  folder.WriteFile("good.png", Platform::Host::EncodePng(Platform::Host::View(pixels)));
  folder.WriteFile("bad.png", "not an image");
  Platform::AssetCatalog catalog(folder.Path());
  // Materials are catalogued as TextAsset, just like the plain table; it is the LoadMaterial call
  // that turns such a text into a material.
  catalog.AddFromJson(R"({"assets": [
      {"address": "set/good", "type": "TileSet", "file": "meadow.xml"},
      {"address": "set/broken", "type": "TileSet", "file": "broken.xml"},
      {"address": "text/table", "type": "TextAsset", "file": "table.json"},
      {"address": "mat/good", "type": "TextAsset", "file": "good.mat"},
      {"address": "mat/bad", "type": "TextAsset", "file": "bad.mat"},
      {"address": "tex/good", "type": "Texture2D", "file": "good.png"},
      {"address": "tex/bad", "type": "Texture2D", "file": "bad.png"}]})");
  Terrain::CatalogTerrainAssets store = CatalogTerrainStore(catalog);
  Testing::CapturedLog log;

  std::shared_ptr<const TileSystem::TileSet> set;
  Await(catalog, store.LoadTileSet("set/good", set));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->TileSetName, "Meadow");
  std::shared_ptr<const std::string> text;
  Await(catalog, store.LoadText("text/table", text));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, R"({"a": "b"})");
  std::shared_ptr<const Platform::Host::Material> material;
  Await(catalog, store.LoadMaterial("mat/good", material));
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->Shader(), "Props/MobileDiffuse");
  EXPECT_TRUE(material->IsKeywordEnabled("USE_BASE_ON"));
  std::shared_ptr<const Platform::Host::Image> texture;
  Await(catalog, store.LoadTexture("tex/good", texture));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width, 1);
  EXPECT_EQ(texture->Pixels[0], 200);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();

  // Refused files are logged with their address; missing addresses (or ones of another type)
  // are simply none.
  Await(catalog, store.LoadTileSet("set/broken", set));
  // `set` still held Meadow from the load above, so none here means the store overwrote it rather
  // than leaving the old result. The same goes for the material and the texture below.
  EXPECT_EQ(set, nullptr);
  Await(catalog, store.LoadMaterial("mat/bad", material));
  EXPECT_EQ(material, nullptr);
  Await(catalog, store.LoadTexture("tex/bad", texture));
  EXPECT_EQ(texture, nullptr);
  // Fatal, because the lines are indexed next. Each Await finishes its load before the next
  // begins, so the messages stand in the order of the calls.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines[0].find("set/broken"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[1].find("mat/bad"), std::string::npos) << log.lines[1];
  EXPECT_NE(log.lines[2].find("tex/bad"), std::string::npos) << log.lines[2];
  // Emptied so that the last check speaks only for the loads that follow.
  log.lines.clear();
  // This address exists but is a TextAsset, so asking for it as a tile set counts as missing, not
  // as a broken file, and logs nothing.
  Await(catalog, store.LoadTileSet("text/table", set));
  EXPECT_EQ(set, nullptr);
  Await(catalog, store.LoadText("nowhere", text));
  EXPECT_EQ(text, nullptr);
  Await(catalog, store.LoadTexture("nowhere", texture));
  EXPECT_EQ(texture, nullptr);
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
