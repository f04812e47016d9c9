// The terrain loader against a fake asset store (every load completes a frame later) and fake
// scene stages that record their calls: the progress and stage order when playing and when only
// editing, the tile-set choice on low-memory and normal devices, the path remap table, the
// materials and layer textures loaded, chunks (twice with the same ids, and twice in one text),
// the failures, a load superseded by the next, and the synchronous and by-address forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Terrain/Loader/TerrainIo.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::Terrain {
namespace {

using Platform::Host::Image;
using Platform::Host::Material;
using Platform::Log;
using Platform::LogLevel;

// Serves assets from maps that a test fills by address, and notes every request in `loads`. An
// address not in its map yields null after the same one-frame delay as a found one, so a test
// makes an asset missing just by not registering it.
class FakeAssets final : public TerrainAssetStore {
 public:
  std::map<std::string, std::shared_ptr<const TileSystem::TileSet>> tileSets;
  std::map<std::string, std::shared_ptr<const std::string>> texts;
  std::map<std::string, std::shared_ptr<const Material>> materials;
  std::map<std::string, std::shared_ptr<const Image>> textures;
  std::vector<std::string> loads;  // "<kind> <address>" in the order asked for

  static std::shared_ptr<const TileSystem::TileSet> Set(const std::string& name) {
    auto set = std::make_shared<TileSystem::TileSet>();
    set->TileSetName = name;
    return set;
  }
  static std::shared_ptr<const Material> Mat(const std::string& shader) { return std::make_shared<const Material>(shader); }
  static std::shared_ptr<const Image> Tex() { return std::make_shared<const Image>(Image{1, 1, {10, 20, 30, 255}}); }

  // The shared body of the four loads. The address is taken by value because it is used after the
  // suspension, when a reference to the caller's string could dangle; `from` and `out` are
  // references and must stay valid until the routine ends.
  template <class T>
  Platform::Routine Find(const char* kind, const std::map<std::string, std::shared_ptr<const T>>& from, std::string address,
                         std::shared_ptr<const T>& out) {
    // Noted before the suspension, so a test can stop pumping while a request is still waiting for
    // its result.
    loads.push_back(std::string(kind) + " " + address);
    co_await Platform::NextFrame{};
    // Looked up after the frame has passed, so the result reflects the map as it is on resuming.
    const auto found = from.find(address);
    out = found != from.end() ? found->second : nullptr;
  }
  Platform::Routine LoadTileSet(std::string address, std::shared_ptr<const TileSystem::TileSet>& out) override {
    return Find("tileset", tileSets, std::move(address), out);
  }
  Platform::Routine LoadText(std::string address, std::shared_ptr<const std::string>& out) override {
    return Find("text", texts, std::move(address), out);
  }
  Platform::Routine LoadMaterial(std::string address, std::shared_ptr<const Material>& out) override {
    return Find("material", materials, std::move(address), out);
  }
  Platform::Routine LoadTexture(std::string address, std::shared_ptr<const Image>& out) override {
    return Find("texture", textures, std::move(address), out);
  }
  // Picks the addresses of one kind, in the order asked for. The space in the prefix keeps kinds
  // apart: "text " does not match "texture new.png", while "texture " does and leaves "new.png".
  std::vector<std::string> LoadsOf(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& load : loads)
      if (load.rfind(kind + " ", 0) == 0) out.push_back(load.substr(kind.size() + 1));
    return out;
  }
};

// Writes a short name into `calls` for each stage that runs, so a test can compare the whole order
// with a literal list. Arguments worth checking are kept in the other fields. The two chunk
// queries leave no entry in `calls`; their results show up in the chunks instead.
class FakeStages final : public TerrainSceneStages {
 public:
  std::vector<std::string> calls;
  SceneMaterials materials;
  std::shared_ptr<const Material> postEffect;
  bool propsStatic = false;
  float shadowWidth = 0, shadowHeight = 0;

  void ResetScene() override { calls.push_back("reset"); }
  void SetMaterials(const SceneMaterials& m) override {
    calls.push_back("materials");
    materials = m;
  }
  void ApplyRoads(const ZQ::TerrainData::RoadDataContainer*) override { calls.push_back("roads"); }
  Platform::Routine ImportProps(const ZQ::TerrainData::PropsDataContainer*, bool staticCombine) override {
    calls.push_back("props");
    propsStatic = staticCombine;
    // Suspends after recording, so the import does not finish within the step that starts it and
    // the loader has to wait for it.
    co_await Platform::NextFrame{};
  }
  void ApplyWater(const ZQ::TerrainData::WaterDataContainer*) override { calls.push_back("water"); }
  void ImportEditing(const ZQ::TerrainData::WayPointDataContainer*, const ZQ::TerrainData::UnitsDataContainer*,
                     const std::string&) override {
    calls.push_back("editing");
  }
  // The name carries the x of the start point, and the road query below uses the x of the centre,
  // so a chunk shows which values it was queried with. A chunk starting at x = 2 gets "prop@2".
  std::vector<std::string> PropsInChunk(Platform::Vector2 start, Platform::Vector2) override {
    return {"prop@" + std::to_string(static_cast<int>(start.x))};
  }
  std::vector<std::string> RoadsInChunk(Platform::Vector3 centre, Platform::Vector2) override {
    return {"road@" + std::to_string(static_cast<int>(centre.x))};
  }
  void SetUpShadowCamera(float w, float h) override {
    calls.push_back("shadow");
    shadowWidth = w;
    shadowHeight = h;
  }
  void RefreshShadow() override { calls.push_back("refresh"); }
  void SetUpPostEffects(const std::shared_ptr<const Material>& material) override {
    calls.push_back("posteffect");
    postEffect = material;
  }
};

// A bare member without the outer braces, so that Text can put further members beside it. The map
// has 5 control points a side.
constexpr const char* kMap = R"("TileMapData": {"MapWidth": 5, "MapHeight": 5, "TileSize": 1, "MapYScale": 1, "SubdivLevel": 2})";

// Builds a complete terrain text around the small map. `more` holds members without outer braces;
// the separating comma is added only when there are some, since a trailing comma would not be
// valid JSON.
std::string Text(const std::string& more = "") { return std::string("{") + kMap + (more.empty() ? "" : ", " + more) + "}"; }

// What a test learns from one load. Pump fills `error` and `frames`; `progress` stays empty unless
// the run came through Load.
struct LoadRun {
  std::vector<float> progress;
  std::string error;  // what ended the routine, if anything
  int frames = 0;
};

// Runs a load routine to its end, a frame at a time.
LoadRun Pump(Platform::Routine routine, int maxFrames = 1000) {
  LoadRun run;
  bool done = false;
  // Declared after `run` and `done`, so it is destroyed before them. The routine it holds refers
  // to both, and may still be suspended when the frame limit ends the loop.
  Platform::RoutineRunner runner;
  // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
  // coroutine frame, whereas captures would live in the lambda object, which is gone after this
  // statement while the routine is still to be resumed.
  runner.Start([](Platform::Routine load, LoadRun& out, bool& ended) -> Platform::Routine {
    try {
      co_await load;
    } catch (const std::exception& e) {
      // Keeping the message lets a test check a failure as a plain string, and `ended` is still
      // set below, so a failed load is not mistaken for one that hangs.
      out.error = e.what();
    }
    ended = true;
  }(std::move(routine), run, done));
  // The frame limit turns a load that never completes into a failed expectation instead of a test
  // run that hangs.
  while (!done && run.frames < maxFrames) {
    runner.Pump();
    ++run.frames;
  }
  EXPECT_TRUE(done) << "the load never ended";
  return run;
}

// Runs a load to its end and returns its progress values as well. The callback shares ownership of
// the vector, so it stays valid even if the loader, which outlives this call, still holds it.
LoadRun Load(TerrainIo& io, const std::string& text, bool loadMat = true) {
  auto progress = std::make_shared<std::vector<float>>();
  LoadRun run = Pump(io.LoadFileFromJsonAsync(text, loadMat, [progress](float p) { progress->push_back(p); }));
  run.progress = *progress;
  return run;
}

// A loader wired to fresh fakes. The order of the members matters: `io` is built from the other
// two, so they must be constructed before it and destroyed after it. Both default tile sets and an
// empty remap table are registered, so a plain load logs no missing set.
struct Fixture {
  FakeAssets assets;
  FakeStages stages;
  TerrainIo io{assets, &stages};
  Fixture() {
    assets.tileSets[TerrainIo::DefaultCliffSetPath] = FakeAssets::Set("full");
    assets.tileSets[TerrainIo::SimplifiedCliffSetPath] = FakeAssets::Set("simple");
    assets.texts[TerrainIo::DefaultRemapTablePath] = std::make_shared<const std::string>("{}");
  }
};

// A development build's device (its engine log on by default, so the warnings can be read).
Platform::DeviceFacts Memory(int megabytes) {
  Platform::DeviceFacts facts;
  facts.SystemMemorySizeMb = megabytes;
  facts.IsDevelopmentBuild = true;
  return facts;
}

TEST(TerrainIo, PlayingAndEditingReportTheirProgressAndRunTheirStagesInOrder) {
  struct Case {
    bool playing;
    std::vector<float> progress;
    std::vector<std::string> calls;
  };
  // Editing leaves out the materials and props stages and the 0.95 step, and adds the editing
  // stage; the other stages keep their relative order.
  const Case cases[] = {
      {true, {0.01f, 0.05f, 0.6f, 0.9f, 0.95f, 1.0f},
       {"reset", "materials", "roads", "props", "water", "shadow", "refresh", "posteffect"}},
      {false, {0.01f, 0.05f, 0.6f, 0.9f, 1.0f}, {"reset", "roads", "water", "editing", "shadow", "refresh", "posteffect"}},
  };
  // 4096 MB is above the 1536 MB limit for the simplified tile set, so the result does not depend
  // on the machine running the test.
  const Platform::ScopedDeviceFacts normal(Memory(4096));
  for (const Case& c : cases) {
    Fixture f;
    f.io.IsPlaying = c.playing;
    std::vector<std::string> lines;
    f.io.OnTimingLine = [&lines](const std::string& line) { lines.push_back(line); };
    const std::string text = Text();
    const LoadRun run = Load(f.io, text);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.progress, c.progress) << "playing " << c.playing;
    EXPECT_EQ(f.stages.calls, c.calls) << "playing " << c.playing;
    EXPECT_EQ(f.io.LastLoadedJsonFile(), text);
    EXPECT_TRUE(f.io.Loaded());
    // The shadow camera gets the map's size in control points.
    EXPECT_EQ(f.stages.shadowWidth, 5.0f);
    EXPECT_EQ(f.stages.shadowHeight, 5.0f);
    // Only a playing scene loads materials and batches.
    EXPECT_EQ(f.assets.LoadsOf("material").empty(), !c.playing);
    EXPECT_EQ(f.io.TerrainBatched(), c.playing);
    EXPECT_EQ(f.io.Materials().size(), c.playing ? 64u : 0u);
    // An assertion and not an expectation, because the next lines dereference the generator.
    ASSERT_NE(f.io.TileMapGenerator(), nullptr);
    EXPECT_TRUE(f.io.TileMapGenerator()->hasCombined);
    EXPECT_EQ(f.io.TileMapGenerator()->tileObjects.empty(), c.playing);  // per-tile data dropped after batching
    EXPECT_EQ(lines.front(), "Before parse terrain json");
    EXPECT_EQ(lines.back(), "Finished terrain loading.");
  }
}

TEST(TerrainIo, WithoutMaterialsNoRemapMaterialOrTextureLoadRuns) {
  Fixture f;
  const LoadRun run = Load(f.io, Text(), /*loadMat=*/false);
  // These are the steps of a playing load: a fixture that leaves IsPlaying alone plays, and
  // skipping the materials drops no progress step.
  EXPECT_EQ(run.progress, (std::vector<float>{0.01f, 0.05f, 0.6f, 0.9f, 0.95f, 1.0f}));
  EXPECT_TRUE(f.assets.LoadsOf("text").empty());
  EXPECT_TRUE(f.assets.LoadsOf("material").empty());
  EXPECT_TRUE(f.assets.LoadsOf("texture").empty());
  EXPECT_FALSE(f.io.RemapTableLoaded());
}

TEST(TerrainIo, TileSetsFollowTheDeviceAndThePathList) {
  struct Case {
    const char* name;
    int memoryMb;
    std::string more;  // members added to the text
    bool simplifiedMissing;
    // Requests and use differ on purpose: with no paths listed, a normal device asks for the
    // simplified set and then the full one, but uses only the full one. A low-memory device stops
    // after the simplified set if it is found.
    std::vector<std::string> loaded;
    std::vector<std::string> used;  // the tile sets' names, in id order
    bool warned;
  };
  const std::string full = TerrainIo::DefaultCliffSetPath, simple = TerrainIo::SimplifiedCliffSetPath;
  const Case cases[] = {
      {"normal device, no setting", 4096, "", false, {simple, full}, {"full"}, false},
      {"normal device, empty list", 4096, R"("TileSetSetting": {"TileSetPaths": []})", false, {simple, full}, {"full"}, false},
      {"low memory", 1024, "", false, {simple}, {"simple"}, true},
      {"low memory, no simplified set", 1024, "", true, {simple, full}, {"full"}, false},
      {"other sets in order", 1024, R"("TileSetSetting": {"TileSetPaths": ["B", "A"]})", false, {"B", "A"}, {"b", "a"}, false},
  };
  for (const Case& c : cases) {
    // Set before the fixture is built, so the loader is constructed and run under this case's
    // memory size.
    const Platform::ScopedDeviceFacts device(Memory(c.memoryMb));
    Fixture f;
    f.assets.tileSets["A"] = FakeAssets::Set("a");
    f.assets.tileSets["B"] = FakeAssets::Set("b");
    if (c.simplifiedMissing) f.assets.tileSets.erase(simple);
    Platform::CapturingLogSink log;
    const LoadRun run = Load(f.io, Text(c.more));
    EXPECT_EQ(run.error, "") << c.name;
    EXPECT_EQ(f.assets.LoadsOf("tileset"), c.loaded) << c.name;
    std::vector<std::string> used;
    for (const auto& set : f.io.TileMapGenerator()->tileSets) used.push_back(set->TileSetName);
    EXPECT_EQ(used, c.used) << c.name;
    // The flag follows the memory size alone. The last two cases run at 1024 MB and expect it set,
    // although neither ends up with the simplified set.
    EXPECT_EQ(f.io.UseSimpleTileSet(), c.memoryMb < 1536) << c.name;
    const auto warnings = log.Messages(LogLevel::Warning);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Use simple tileset"), c.warned ? 1 : 0) << c.name;
  }
}

TEST(TerrainIo, AMissingTileSetStandsEmptySoTheLaterIdsKeepTheirSets) {
  Fixture f;
  f.assets.tileSets["A"] = FakeAssets::Set("a");
  Platform::CapturingLogSink log;
  const LoadRun run = Load(f.io, Text(R"("TileSetSetting": {"TileSetPaths": ["missing", "A"]})"));
  EXPECT_EQ(run.error, "");
  // A set's id is its position in the path list. Were the missing entry dropped, "A" would move
  // from id 1 to id 0 and tiles would pick the wrong set.
  ASSERT_EQ(f.io.TileMapGenerator()->tileSets.size(), 2u);
  EXPECT_EQ(f.io.TileMapGenerator()->tileSets[1]->TileSetName, "a");
  const auto errors = log.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("TileSetSetting.TileSetPaths[0]"), std::string::npos) << errors[0];
}

// A path listed again is loaded once and its set shared (no copy per entry); a list longer than
// a level may have is refused with the bound named before any set is loaded.
TEST(TerrainIo, RepeatedTileSetPathsLoadOnceAndTheListIsBounded) {
  {
    Fixture f;
    f.assets.tileSets["A"] = FakeAssets::Set("a");
    Platform::CapturingLogSink log;
    const LoadRun run = Load(f.io, Text(R"("TileSetSetting": {"TileSetPaths": ["A", "missing", "A", "missing", "A"]})"));
    EXPECT_EQ(run.error, "");
    // Five entries name two addresses, so there are two requests. A failed address is remembered
    // as well: "missing" is asked for once although it is listed twice.
    EXPECT_EQ(f.assets.LoadsOf("tileset"), (std::vector<std::string>{"A", "missing"}));
    const auto& sets = f.io.TileMapGenerator()->tileSets;
    ASSERT_EQ(sets.size(), 5u);
    EXPECT_EQ(sets[0], sets[2]);
    EXPECT_EQ(sets[0], sets[4]);
    EXPECT_EQ(sets[1], sets[3]);
    EXPECT_EQ(f.io.TileMapGenerator()->tileSetDicts[0], f.io.TileMapGenerator()->tileSetDicts[4]);
    EXPECT_EQ(log.Messages(LogLevel::Error).size(), 1u) << "the missing set is told once";
  }
  Fixture f;
  f.assets.tileSets["A"] = FakeAssets::Set("a");
  std::string paths;
  // Running up to and including the bound gives one entry too many. All entries name the same
  // path, so it is the length of the list that counts, not the number of different sets.
  for (std::size_t i = 0; i <= TileSystem::MaxTileSetPaths; ++i) paths += std::string(i == 0 ? "" : ", ") + "\"A\"";
  Platform::CapturingLogSink log;
  EXPECT_EQ(Load(f.io, Text(R"("TileSetSetting": {"TileSetPaths": [)" + paths + "]}")).error, "");
  EXPECT_TRUE(f.assets.LoadsOf("tileset").empty());
  ASSERT_EQ(f.io.TileMapGenerator()->tileSets.size(), 1u) << "one empty set: the first set's tiles are drawn flat";
  const auto errors = log.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("(MaxTileSetPaths)"), std::string::npos) << errors[0];
}

TEST(TerrainIo, TheRemapTableReplacesAddressesAndIsReadOncePerLoader) {
  Fixture f;
  // Two usable entries and one whose value is not a string; the latter must be left out with a
  // warning without spoiling the others.
  f.assets.texts[TerrainIo::DefaultRemapTablePath] =
      std::make_shared<const std::string>(R"({"old.mat": "new.mat", "old.png": "new.png", "bad": 3})");
  f.assets.materials["new.mat"] = FakeAssets::Mat("Terrain/New");
  f.assets.textures["new.png"] = FakeAssets::Tex();
  const std::string text = Text(R"("MatSetting": {"TileMatPath": "old.mat", "LayerTexturePaths": ["old.png", "", "c.png"],
                                    "RoadPavMatPath": "road.mat"})");
  Platform::CapturingLogSink log;
  ASSERT_EQ(Load(f.io, text).error, "");
  EXPECT_EQ(f.io.RemapTable(), (std::map<std::string, std::string>{{"old.mat", "new.mat"}, {"old.png", "new.png"}}));
  const auto materials = f.assets.LoadsOf("material");
  // Guards the three indexed reads below, which would otherwise run past the end if fewer loads
  // had happened.
  ASSERT_GE(materials.size(), 3u);
  EXPECT_EQ(materials[0], "new.mat");
  // An address the table does not mention is used as written. The border material, which this text
  // leaves out, falls back to its default.
  EXPECT_EQ(materials[1], "road.mat");
  EXPECT_EQ(materials[2], TerrainIo::DefaultRoadBorderMatPath);
  // The empty layer entry takes that layer's default texture; a text listing three layers loads three.
  EXPECT_EQ(f.assets.LoadsOf("texture"),
            (std::vector<std::string>{"new.png", "Assets/Bundles/Terrain/Textures/spring forest/tile_2.png", "c.png"}));
  ASSERT_NE(f.io.TileMaterial(), nullptr);
  EXPECT_EQ(f.io.TileMaterial()->Shader(), "Terrain/New");
  EXPECT_NE(f.io.LayerTextures()[0], nullptr);
  EXPECT_EQ(f.io.LayerTextures()[1], nullptr);  // the default does not resolve
  const auto warnings = log.Messages(LogLevel::Warning);
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) { return w.find("\"bad\"") != std::string::npos; }));

  ASSERT_EQ(Load(f.io, text).error, "");
  // Counted over both loads: the second one reuses the table already read.
  EXPECT_EQ(f.assets.LoadsOf("text").size(), 1u);
  // `materials` holds the requests of the first load only, so its size is the index of the second
  // load's first request. Finding "new.mat" there shows that the kept table is still applied.
  EXPECT_EQ(f.assets.LoadsOf("material")[materials.size()], "new.mat");
}

TEST(TerrainIo, ABadOrMissingRemapTableRemapsNothingAndTheLoadGoesOn) {
  // A table over 1 MiB is refused whole, before anything parses it.
  const std::string huge = R"({"a.mat": ")" + std::string(TerrainIo::MaxRemapTableBytes, 'x') + R"("})";
  // nullopt stands for a table absent from the store, which is a different case from one that is
  // present but unusable.
  const std::optional<std::string> tables[] = {"", "[1, 2]", "{not json", "\xff\xfe{", huge, std::nullopt};
  for (const std::optional<std::string>& table : tables) {
    Fixture f;
    if (!table) f.assets.texts.erase(TerrainIo::DefaultRemapTablePath);
    else f.assets.texts[TerrainIo::DefaultRemapTablePath] = std::make_shared<const std::string>(*table);
    // Cut to 12 characters so that a failure message does not print the oversized table.
    const std::string name = table ? table->substr(0, 12) : "missing";
    Platform::CapturingLogSink log;
    const LoadRun run = Load(f.io, Text(R"("MatSetting": {"TileMatPath": "a.mat"})"));
    EXPECT_EQ(run.error, "") << name;
    EXPECT_EQ(run.progress.back(), 1.0f) << name;
    EXPECT_TRUE(f.io.RemapTable().empty()) << name;
    EXPECT_EQ(f.assets.LoadsOf("material").front(), "a.mat") << name;
    // A missing table is no fault; one that is there and unreadable is warned about.
    EXPECT_EQ(log.Messages(LogLevel::Warning).empty(), !table.has_value()) << name;
  }
}

TEST(TerrainIo, OptionalMaterialsLoadOnlyWhenNamed) {
  // Without a MatSetting the defaults are used; a MatSetting without the optional addresses loads
  // no second border, water or post effect, and the post effect keeps its own material.
  {
    Fixture f;
    f.assets.materials[TerrainIo::DefaultPostEffectMatPath] = FakeAssets::Mat("Post");
    f.assets.materials[TerrainIo::DefaultWaterMaterialPath] = FakeAssets::Mat("Water");
    ASSERT_EQ(Load(f.io, Text()).error, "");
    // With no MatSetting at all, water and post effect are loaded from their defaults, but there
    // is no request for a second border.
    EXPECT_EQ(f.assets.LoadsOf("material"),
              (std::vector<std::string>{TerrainIo::DefaultTileMatPath, TerrainIo::DefaultRoadPavMatPath,
                                        TerrainIo::DefaultRoadBorderMatPath, TerrainIo::DefaultWaterMaterialPath,
                                        TerrainIo::DefaultPostEffectMatPath}));
    // One request for each of the four layers.
    EXPECT_EQ(f.assets.LoadsOf("texture").size(), 4u);
    ASSERT_NE(f.stages.postEffect, nullptr);
    EXPECT_EQ(f.stages.postEffect->Shader(), "Post");
    ASSERT_NE(f.stages.materials.Water, nullptr);
    EXPECT_EQ(f.stages.materials.RoadSecondBorder, nullptr);
  }
  {
    Fixture f;
    // Here the MatSetting exists but names only the second border. The tile, road and border
    // materials still take their defaults, while water and post effect are not requested.
    ASSERT_EQ(Load(f.io, Text(R"("MatSetting": {"RoadSecondBorderMatPath": "second.mat"})")).error, "");
    EXPECT_EQ(f.assets.LoadsOf("material"),
              (std::vector<std::string>{TerrainIo::DefaultTileMatPath, TerrainIo::DefaultRoadPavMatPath,
                                        TerrainIo::DefaultRoadBorderMatPath, "second.mat"}));
    EXPECT_EQ(f.stages.postEffect, nullptr);
    EXPECT_EQ(f.io.TileMaterial(), nullptr);  // nothing resolved: no keywords to set, no crash
  }
}

TEST(TerrainIo, TheTileMaterialGetsTheLayerKeywordsAndExtraLayersAreRefused) {
  Fixture f;
  f.assets.materials["t.mat"] = FakeAssets::Mat("Terrain/Tile");
  Platform::CapturingLogSink log;
  ASSERT_EQ(Load(f.io, Text(R"("MatSetting": {"TileMatPath": "t.mat", "LayerTexturePaths": ["1", "2", "3", "4", "5"]})")).error, "");
  ASSERT_NE(f.io.TileMaterial(), nullptr);
  // The keywords follow the layers listed, not the textures found: none of the listed textures is
  // registered in this fixture, yet all four layer keywords are on.
  for (const char* keyword : {"USE_BASE_ON", "USE_LAYER_0_ON", "USE_LAYER_1_ON", "USE_LAYER_2_ON", "USE_LAYER_3_ON", "USE_CLIFF_ON"})
    EXPECT_TRUE(f.io.TileMaterial()->IsKeywordEnabled(keyword)) << keyword;
  // The store's own material is left as it was.
  EXPECT_TRUE(f.assets.materials["t.mat"]->Keywords().empty());
  // Five layers are listed and the fifth is dropped before any request is made for it.
  EXPECT_EQ(f.assets.LoadsOf("texture"), (std::vector<std::string>{"1", "2", "3", "4"}));
  const auto warnings = log.Messages(LogLevel::Warning);
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) { return w.find("lists 5") != std::string::npos; }));
}

// Two chunks side by side over the 5 x 5 map: "left" covers x from 0 to 2 and "right" from 2 to 4,
// both over the full depth of 0 to 4. Like kMap it is a bare member for Text.
constexpr const char* kChunks = R"("TerrainChunkData": {"UseTerrainChunk": true, "TerrainChunkDefinitions": [
    {"Id": "left", "Center": {"X": 1, "Y": 2}, "StartPoint": {"X": 0, "Y": 0}, "Size": {"X": 2, "Y": 4}},
    {"Id": "right", "Center": {"X": 3, "Y": 2}, "StartPoint": {"X": 2, "Y": 0}, "Size": {"X": 2, "Y": 4}}]})";

TEST(TerrainIo, ChunksAreMadeOncePerDefinitionAndAgainOnASecondLoad) {
  Fixture f;
  // Both rounds use the same loader. The second must start from an empty chunk table, or its ids
  // would clash with those of the first.
  for (int load = 0; load < 2; ++load) {
    const LoadRun run = Load(f.io, Text(kChunks));
    ASSERT_EQ(run.error, "") << "load " << load;
    EXPECT_TRUE(f.io.UseChunk());
    EXPECT_FALSE(f.stages.propsStatic);  // chunks batch the props, not the prop import
    ASSERT_EQ(f.io.TerrainChunks().size(), 2u);
    const TerrainChunk& left = f.io.TerrainChunks().at("left");
    EXPECT_EQ(left.Position.x, 1.0f);
    // The centre is two-dimensional in the text; its Y becomes the z of the chunk's position on
    // the ground plane.
    EXPECT_EQ(left.Position.z, 2.0f);
    EXPECT_FALSE(left.Tiles.empty());
    // The props were queried with the start point, x = 0, and the roads with the centre, x = 1.
    EXPECT_EQ(left.Props, std::vector<std::string>{"prop@0"});
    EXPECT_EQ(left.Roads, std::vector<std::string>{"road@1"});
    EXPECT_TRUE(left.StaticBatched);
    EXPECT_EQ(f.io.TerrainChunks().at("right").Props, std::vector<std::string>{"prop@2"});
  }
  // Without chunks the table is empty and the prop import batches.
  ASSERT_EQ(Load(f.io, Text()).error, "");
  EXPECT_TRUE(f.io.TerrainChunks().empty());
  // With no chunks to batch the props, the import has to do it, so the flag changes from the
  // earlier loads.
  EXPECT_TRUE(f.stages.propsStatic);
}

TEST(TerrainIo, FailuresEndTheLoadWithWhereAndStopTheProgress) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // a part of the message
    std::vector<float> progress;
  };
  // The areas of the two chunks differ, so the repeated id is the only thing wrong with this text.
  const std::string dup = Text(R"("TerrainChunkData": {"UseTerrainChunk": true, "TerrainChunkDefinitions": [
      {"Id": "a", "Center": {"X": 1, "Y": 1}, "StartPoint": {"X": 0, "Y": 0}, "Size": {"X": 1, "Y": 1}},
      {"Id": "a", "Center": {"X": 2, "Y": 2}, "StartPoint": {"X": 1, "Y": 1}, "Size": {"X": 1, "Y": 1}}]})");
  // The progress list tells how far each load got. Text that fails to parse reports nothing, a
  // missing or oversized map fails after 0.6, and a repeated chunk id only shows after 0.9, once
  // the map has been built.
  const Case cases[] = {
      {"not JSON", "{\"TileMapData\": ", "does not parse", {}},
      {"a float count", R"({"TileMapData": {"MapWidth": 32.0}})", "MapWidth", {}},
      {"no tile map", "{}", "no TileMapData", {0.01f, 0.05f, 0.6f}},
      {"a map too large", R"({"TileMapData": {"MapWidth": 100000, "MapHeight": 100000}})", "cannot be built", {0.01f, 0.05f, 0.6f}},
      {"two chunks with one id", dup, "TerrainChunkDefinitions[1]", {0.01f, 0.05f, 0.6f, 0.9f}},
  };
  for (const Case& c : cases) {
    Fixture f;
    const LoadRun run = Load(f.io, c.text);
    EXPECT_NE(run.error.find(c.error), std::string::npos) << c.name << ": " << run.error;
    EXPECT_EQ(run.progress, c.progress) << c.name;
    EXPECT_FALSE(f.io.Loaded()) << c.name;
    // The text of a failed load is still the last loaded one.
    EXPECT_EQ(f.io.LastLoadedJsonFile(), c.text) << c.name;
    // The shadow stage comes later than every failure here, so it must not have run.
    EXPECT_EQ(std::count(f.stages.calls.begin(), f.stages.calls.end(), "shadow"), 0) << c.name;
  }
}

TEST(TerrainIo, WithoutStaticShadowNoShadowCameraIsSetUp) {
  Fixture f;
  f.io.UseStaticShadow = false;
  f.io.UseImageEffect = false;
  const LoadRun run = Load(f.io, Text());
  EXPECT_EQ(run.progress.back(), 1.0f);
  // With both switches off the playing order simply ends after the water stage; the shadow camera,
  // its refresh and the post effect are all gone.
  EXPECT_EQ(f.stages.calls, (std::vector<std::string>{"reset", "materials", "roads", "props", "water"}));
}

TEST(TerrainIo, APreparationEmptiesTheLastTextAndEndsALoadStillRunning) {
  Fixture f;
  std::vector<float> first;
  // The call itself prepares the loader, and the text is loaded only as the returned routine is
  // pumped. That is why the tests can hold one load back while another is still running.
  Platform::Routine old = f.io.LoadFileFromJsonAsync(Text(), true, [&first](float p) { first.push_back(p); });
  Platform::RoutineRunner runner;
  runner.Start(std::move(old));
  runner.Pump();  // the old load now waits for its first tile set
  EXPECT_EQ(f.io.LastLoadedJsonFile(), Text());
  const std::string text = Text(kChunks);
  std::vector<float> second;
  Platform::Routine fresh = f.io.LoadFileFromJsonAsync(text, true, [&second](float p) { second.push_back(p); });
  // Checked before `fresh` has been pumped, so it is the call above that emptied the text and not
  // the new load running.
  EXPECT_EQ(f.io.LastLoadedJsonFile(), "");
  for (int i = 0; i < 20; ++i) runner.Pump();
  // The old routine has really finished and is not left waiting; `fresh` is not in this runner, so
  // it does not count.
  EXPECT_EQ(runner.RunningCount(), 0u);
  EXPECT_EQ(first, std::vector<float>{0.01f});  // ended quietly at its next step
  const LoadRun run = Pump(std::move(fresh));
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(second.back(), 1.0f);
  EXPECT_EQ(f.io.LastLoadedJsonFile(), text);
  EXPECT_EQ(f.io.TerrainChunks().size(), 2u);
  // Clearing drops the generator together with the text, so code holding on to TileMapGenerator's
  // result must not use it past this point.
  f.io.ClearScene();
  EXPECT_EQ(f.io.LastLoadedJsonFile(), "");
  EXPECT_EQ(f.io.TileMapGenerator(), nullptr);
}

TEST(TerrainIo, ASupersededLoadLeavesNothingOfItsOwnBehind) {
  Fixture f;
  f.assets.materials["old.mat"] = FakeAssets::Mat("Old");
  f.assets.textures["old.png"] = FakeAssets::Tex();
  Platform::RoutineRunner runner;
  runner.Start(f.io.LoadFileFromJsonAsync(Text(R"("MatSetting": {"TileMatPath": "old.mat", "LayerTexturePaths": ["old.png"]})"), true));
  // Pump the old load until it waits for its terrain material.
  for (int i = 0; i < 50 && f.assets.LoadsOf("material").empty(); ++i) runner.Pump();
  // The request has been made but its result arrives a frame later, so the old load is now
  // suspended just before it would receive its material.
  ASSERT_EQ(f.assets.LoadsOf("material"), std::vector<std::string>{"old.mat"});
  // A new load without materials is prepared; the old one then gets its material and stops.
  Platform::Routine fresh = f.io.LoadFileFromJsonAsync(Text(), false);
  for (int i = 0; i < 20; ++i) runner.Pump();
  EXPECT_EQ(runner.RunningCount(), 0u);
  EXPECT_EQ(Pump(std::move(fresh)).error, "");
  EXPECT_TRUE(f.io.Loaded());
  // The new load asks for no materials, so anything found here or in the layer textures could only
  // have come from the old load storing its result after being superseded.
  EXPECT_EQ(f.io.TileMaterial(), nullptr);
  EXPECT_EQ(f.io.LayerTextures()[0], nullptr);
}

TEST(TerrainIo, TheSynchronousAndByAddressFormsLoadTheSame) {
  Fixture f;
  // The fake store still suspends for a frame on each load, so this form has to drive the routine
  // to its end before it returns.
  f.io.LoadFileFromJsonSync(Text(kChunks), true);
  EXPECT_TRUE(f.io.Loaded());
  EXPECT_EQ(f.io.TerrainChunks().size(), 2u);
  // A failure reaches the caller as an exception; this text parses but has no tile map.
  EXPECT_THROW(f.io.LoadFileFromJsonSync("{}", true), std::runtime_error);

  f.assets.texts["levels/one"] = std::make_shared<const std::string>(Text());
  EXPECT_EQ(Pump(f.io.LoadFileWithCoroutine("levels/one", true)).error, "");
  EXPECT_TRUE(f.io.Loaded());
  EXPECT_EQ(f.io.LastLoadedJsonFile(), Text());
  // The level's own text is missing from the store, which ends the load with an error naming the
  // address. Unlike a missing remap table, this is fatal, and it also clears the loaded state left
  // by the load before.
  EXPECT_NE(Pump(f.io.LoadFileWithCoroutine("levels/none", true)).error.find("\"levels/none\" does not exist"), std::string::npos);
  EXPECT_FALSE(f.io.Loaded());
}

TEST(TerrainIo, DestructionIsLogged) {
  // Declared outside the inner block so that it is still capturing when the fixture, and with it
  // the loader, is destroyed.
  Platform::CapturingLogSink log;
  {
    Fixture f;
    ASSERT_EQ(Load(f.io, Text()).error, "");
  }
  const auto info = log.Messages(LogLevel::Info);
  EXPECT_NE(std::find(info.begin(), info.end(), "Destroy Terrain IO"), info.end());
}

}  // namespace
}  // namespace VORN::Engine::Terrain
