// The level's props in every game: world creation places them from the terrain text and hands
// path finding their tag table, so a script's navmesh cut reshapes paths the same way headless
// and in a drawn world, and the prop functions act on the placed prop.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Host/LevelProps.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Testing::FramePlay;
using Testing::PumpLoad;
using Testing::SampleSource;

// The sample's terrain with a tagged gate across the main lane (a 6 x 6 box at (24, 0, 8), where
// the lane runs from x 18 to 30 between z 7 and 9) and a tree away from it on a hidden layer.
const char* const GatedTerrain = R"({
  "TileMapData": {"MapWidth": 49, "MapHeight": 25, "TileSize": 1, "MapYScale": 1, "SubdivLevel": 2},
  "PropsData": {
    "PrefabsPath": ["Props/Gate", "Props/Tree"],
    "PrefabIds": [0, 1],
    "MatrixData": [{"M00": 1, "M11": 1, "M22": 1, "M33": 1, "M03": 24, "M23": 8},
                   {"M00": 1, "M11": 1, "M22": 1, "M33": 1, "M03": 40, "M23": 22}],
    "LayerSettings": {"L1": {"name": "Trees", "display": false}},
    "PropLayers": [0, 1],
    "PropTags": ["Gate", "Tree"]
  }
})";

// The level script's additions: a tower posted at the walkable point nearest the gate's middle,
// which the cut moves off the gate. The run without the cut differs from the one with it by the
// cut alone, so a difference in the hashes comes from the navmesh.
std::string PropScript(bool cut) {
  return std::string("\nVORN.OnMapStart(function()\n") + (cut ? "  VORN.AddNavmeshCut('Gate')\n" : "") +
         "  local p = VORN.GetClosestPointOnNavMesh(24, 8)\n"
         "  VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, 'ArrowTower', p.x, p.y, 0, 1)\n"
         "  VORN.SetPropVisibility('Gate', false)\n"
         "  VORN.SetPropVisibility('Tree', false)\n"
         "end)\n"
         "-- Five seconds in, the gate opens again.\n"
         "VORN.TriggerAddTimerEventPeriodic(function() VORN.EnableNavmeshCut('Gate', false) end, 5, 1)\n";
}

constexpr std::int32_t Ticks = 600;

// A gate template: a box of half extent 3; with `drawn`, it carries something to draw.
TileSystem::PropTemplateLoader GateTemplates(bool drawn) {
  return [drawn](std::vector<std::string> addresses,
                 std::function<void(std::size_t, TileSystem::PropTemplate)> report) -> Platform::Routine {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      auto asset = std::make_shared<TileSystem::PropTemplateAsset>();
      asset->Name = addresses[i];
      for (float x : {-3.0f, 3.0f})
        for (float y : {0.0f, 2.0f})
          for (float z : {-3.0f, 3.0f}) asset->MeshVertices.push_back({x, y, z});
      if (drawn) asset->Drawable = std::make_shared<int>(7);
      report(i, std::move(asset));
    }
    co_return;
  };
}

// The gated terrain cut into two chunks: "West" around the gate, "East" around the tree.
std::string ChunkedTerrain() {
  std::string text = GatedTerrain;
  text.insert(text.rfind('}'), R"(,
  "TerrainChunkData": {"UseTerrainChunk": true, "TerrainChunkDefinitions": [
    {"Id": "West", "Center": {"X": 12, "Y": 12}, "StartPoint": {"X": 0, "Y": 0}, "Size": {"X": 24, "Y": 25}},
    {"Id": "East", "Center": {"X": 36, "Y": 12}, "StartPoint": {"X": 24, "Y": 0}, "Size": {"X": 25, "Y": 25}}]}
)");
  return text;
}

LevelSource GatedSource(bool cut, std::string terrain = GatedTerrain) {
  LevelSource source = SampleSource();
  source.ModifiedTerrainData = std::move(terrain);
  source.OnAfterDataLoad = [cut](const std::string&, Simulation::SharedData& data) {
    ASSERT_FALSE(data.ScriptData.empty());
    data.ScriptData.back().second += PropScript(cut);
  };
  return source;
}

class LevelPropsHost : public ::testing::Test {
 protected:
  void TearDown() override { VORNPlayer::OverridingLevelSource.reset(); }

  // The headless game's state hash after `Ticks` ticks.
  std::uint64_t Headless(bool cut) {
    VORNPlayer::OverridingLevelSource = GatedSource(cut);
    VORNPlayer host;
    host.RandomSeed = 3;
    host.CallWaves = true;
    host.WriteLoadingTimeFile = false;
    host.PropTemplates = GateTemplates(false);
    host.Start();
    PumpLoad(host);
    EXPECT_TRUE(host.IsRunning()) << host.LoadError;
    if (!host.IsRunning()) return 0;
    while (host.Game()->Input().FrameCount() < Ticks) host.StepHeadless();
    const auto* paths = host.Game()->World().GetExistingSimulationSystem<Simulation::PathfindingSystem>();
    EXPECT_TRUE(paths->HasPropPlacementControl());
    EXPECT_EQ(paths->NavmeshCuts().size(), cut ? 1u : 0u);
    if (cut && !paths->NavmeshCuts().empty()) {
      EXPECT_FALSE(paths->NavmeshCuts().at("Gate").Active);
    }
    return Simulation::StateHash(*host.Game());
  }

  // The state hash after `Ticks` ticks of the gated level with the cut, headless or drawn at 60
  // frames a second, with `terrain`; `beforeStart` is called with the host just before the first
  // tick, then `atEnd` after the last.
  std::uint64_t Play(bool drawn, const std::string& terrain, const std::function<void(VORNPlayer&)>& beforeStart,
                     const std::function<void(VORNPlayer&)>& atEnd = {}) {
    VORNPlayer::OverridingLevelSource = GatedSource(true, terrain);
    FramePlay play(60);
    std::unique_ptr<VORNPlayer> headless = drawn ? nullptr : std::make_unique<VORNPlayer>();
    VORNPlayer& host = drawn ? *play.host : *headless;
    host.RandomSeed = 3;
    host.CallWaves = true;
    host.WriteLoadingTimeFile = false;
    host.PropTemplates = GateTemplates(drawn);
    host.OnWorldCreated = [&host, beforeStart](Simulation::HeadlessGame&, Scripting::LevelScriptHost&) {
      if (beforeStart) beforeStart(host);
    };
    host.Start();
    if (drawn) {
      play.RunUntilTicks(Ticks);
    } else {
      PumpLoad(host);
      while (host.IsRunning() && host.Game()->Input().FrameCount() < Ticks) host.StepHeadless();
    }
    EXPECT_TRUE(host.IsRunning()) << host.LoadError;
    if (!host.IsRunning()) return 0;
    EXPECT_EQ(host.Game()->Input().FrameCount(), Ticks);
    if (atEnd) atEnd(host);
    return Simulation::StateHash(*host.Game());
  }

  Platform::ScopedDataFolder m_folder;
  Testing::CapturedLog m_log;
};

TEST_F(LevelPropsHost, ACutOfAPlacedPropReshapesPathsAlikeHeadlessAndDrawn) {
  const std::uint64_t uncut = Headless(false);
  const std::uint64_t headless = Headless(true);
  EXPECT_NE(headless, uncut) << "the gate's cut changes nothing";
  EXPECT_FALSE(m_log.Has("Error: No prop found by Tag \"Gate\""));

  VORNPlayer::OverridingLevelSource = GatedSource(true);
  FramePlay play(60);
  VORNPlayer& host = *play.host;
  host.RandomSeed = 3;
  host.CallWaves = true;
  host.WriteLoadingTimeFile = false;
  host.PropTemplates = GateTemplates(true);
  host.Start();
  play.RunUntilTicks(Ticks);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  ASSERT_EQ(host.Game()->Input().FrameCount(), Ticks);
  EXPECT_EQ(Simulation::StateHash(*host.Game()), headless);

  // The drawn gate was hidden by the script; the tree's layer is not loaded, so its tag is
  // unknown and nothing of it is drawn.
  const Platform::SceneObjectId gate = host.Props().TaggedObject("Gate");
  ASSERT_FALSE(gate.IsNone());
  const Platform::SceneGraph& scene = host.Props().Scene();
  ASSERT_NE(scene.Get(gate), nullptr);
  EXPECT_NE(scene.Get(gate)->Drawable, nullptr);
  EXPECT_FALSE(scene.ActiveInHierarchy(gate));
  EXPECT_TRUE(host.Props().TaggedObject("Tree").IsNone());
  EXPECT_TRUE(m_log.Has("Error: No prop found by Tag \"Tree\""));
}

TEST_F(LevelPropsHost, ALevelWithoutPropsHasNoController) {
  LevelSource source = SampleSource();
  // The sample's map without its props section.
  source.ModifiedTerrainData = R"({"TileMapData": {"MapWidth": 49, "MapHeight": 25, "TileSize": 1, "MapYScale": 1, "SubdivLevel": 2}})";
  VORNPlayer::OverridingLevelSource = source;
  VORNPlayer host;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  EXPECT_FALSE(host.Game()->World().GetExistingSimulationSystem<Simulation::PathfindingSystem>()->HasPropPlacementControl());
  EXPECT_EQ(host.Props().Control(), nullptr);
}

// The level props on their own: visibility follows the simulation's switch, and unloading the
// gate's layer takes its tag out of the controller before the prop is destroyed.
TEST(LevelProps, TheControllerFollowsTheLayersAndVisibility) {
  LevelProps props;
  Platform::RoutineRunner routines;
  routines.Start(props.Load(GatedTerrain, GateTemplates(true)));
  for (int frame = 0; frame < 5 && routines.RunningCount() > 0; ++frame) routines.Pump();
  ASSERT_EQ(routines.RunningCount(), 0u);
  Simulation::Movement::PropPlacementControl* control = props.Control();
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(control->m_propTagInstanceDic.size(), 1u);
  const auto& [instance, vertices] = control->m_propTagInstanceDic.at("Gate");
  EXPECT_EQ(instance->Transform.Position.x, 24.0f);
  EXPECT_EQ(instance->Transform.Position.z, 8.0f);
  EXPECT_EQ(vertices->MeshVertices.size(), 8u);

  instance->Active = false;
  props.SyncVisibility();
  const Platform::SceneObjectId gate = props.TaggedObject("Gate");
  EXPECT_FALSE(props.Scene().ActiveInHierarchy(gate));
  instance->Active = true;
  props.SyncVisibility();
  EXPECT_TRUE(props.Scene().ActiveInHierarchy(gate));

  ASSERT_TRUE(props.Placement()->LoadPropLayer("Trees", true, true));
  EXPECT_TRUE(control->m_propTagInstanceDic.contains("Tree"));
  ASSERT_TRUE(props.Placement()->UnloadPropLayer("Default"));
  EXPECT_FALSE(control->m_propTagInstanceDic.contains("Gate"));
  props.Scene().EndFrame();
  EXPECT_FALSE(props.Scene().IsAlive(gate));
  ASSERT_TRUE(props.Placement()->LoadPropLayer("Default", true, true));
  EXPECT_TRUE(control->m_propTagInstanceDic.contains("Gate"));

  // A level without a props section: no controller.
  routines.Start(props.Load(R"({"TileMapData": {"MapWidth": 2, "MapHeight": 2}})", GateTemplates(false)));
  EXPECT_EQ(routines.RunningCount(), 0u);
  EXPECT_EQ(props.Control(), nullptr);
}

// The catalogue's templates: a glTF model's mesh positions; an address it does not hold is missing.
TEST(LevelProps, CatalogTemplatesAreTheModelsMeshes) {
  auto catalog = Platform::AssetCatalog::FromFolder(VORN_ASSETS_FOLDER);
  ASSERT_NE(catalog, nullptr);
  Testing::CapturedLog log;
  std::vector<TileSystem::PropTemplate> found(2);
  Platform::RoutineRunner routines;
  routines.Start(CatalogPropTemplates(*catalog)(
      {"Assets/Models/Units/creep_grunt.glb", "Props/Nowhere"},
      [&found](std::size_t index, TileSystem::PropTemplate t) { found.at(index) = std::move(t); }));
  EXPECT_EQ(routines.RunningCount(), 0u);
  ASSERT_NE(found[0], nullptr);
  EXPECT_EQ(found[0]->Name, "creep_grunt");
  EXPECT_FALSE(found[0]->MeshVertices.empty());
  EXPECT_EQ(found[0]->Drawable, nullptr);
  EXPECT_EQ(found[1], nullptr);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge

namespace VORN::Engine::QVBridge {
namespace {

// Unloading the gate's layer through the host's chunk service takes the gate's tag out of the
// table path finding reads, so the level script's cut finds no prop: alike headless and drawn.
TEST_F(LevelPropsHost, UnloadingALayerReachesPathFindingAlikeHeadlessAndDrawn) {
  const std::uint64_t cut = Headless(true);
  Platform::SceneObjectId gate;
  const auto unloadGate = [&gate](VORNPlayer& host) {
    gate = host.Props().TaggedObject("Gate");
    ASSERT_FALSE(gate.IsNone());
    TileSystem::TerrainChunkService* chunks = host.TerrainChunks();
    ASSERT_NE(chunks, nullptr);
    ASSERT_TRUE(chunks->GetPropLayerLoadStatus("Default"));
    EXPECT_FALSE(chunks->GetPropLayerLoadStatus("Trees"));
    chunks->UnloadPropLayer("Default");
    EXPECT_FALSE(chunks->GetPropLayerLoadStatus("Default"));
    ASSERT_NE(host.Props().Control(), nullptr);
    EXPECT_FALSE(host.Props().Control()->m_propTagInstanceDic.contains("Gate"));
    EXPECT_TRUE(host.Props().TaggedObject("Gate").IsNone());
  };
  // The unloaded gate is gone from the props' scene once its frame ended.
  const auto gateGone = [&gate](VORNPlayer& host) { EXPECT_FALSE(host.Props().Scene().IsAlive(gate)); };
  const std::uint64_t headless = Play(false, GatedTerrain, unloadGate, gateGone);
  EXPECT_NE(headless, cut) << "the unloaded gate is still cut";
  EXPECT_TRUE(m_log.Has("Error: No prop found by Tag \"Gate\""));
  EXPECT_EQ(Play(true, GatedTerrain, unloadGate, gateGone), headless);
}

// The chunks of the terrain text are the service's, in the props' scene: a script's moves land
// on their targets headless (one fixed step a frame) and drawn, leave no routine behind and
// change nothing in the simulation.
TEST_F(LevelPropsHost, ChunkMovesReachTheChunksAndLeaveTheSimulationAlone) {
  const std::string terrain = ChunkedTerrain();
  const std::uint64_t still = Play(false, terrain, [](VORNPlayer& host) {
    ASSERT_NE(host.TerrainChunks(), nullptr);
    EXPECT_TRUE(host.Props().UseChunk());
  });
  std::int32_t clone = 0;
  const auto move = [&clone](VORNPlayer& host) {
    TileSystem::TerrainChunkService* chunks = host.TerrainChunks();
    ASSERT_NE(chunks, nullptr);
    const Platform::Vector3 west = chunks->GetChunkPosition("West");
    EXPECT_EQ(west.x, 12.0f);
    EXPECT_EQ(west.z, 12.0f);
    EXPECT_FALSE(chunks->SetChunkPosition("North", {1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(chunks->SetChunkPosition("West", {12.0f, -1.0f, 12.0f}));
    EXPECT_TRUE(chunks->SetChunkPositionSmooth("East", {36.0f, 0.0f, 40.0f}, 2.0f));
    clone = chunks->InstantiateTerrainChunk("East", {60.0f, 0.0f, 0.0f});
    EXPECT_EQ(clone, 1);
    EXPECT_TRUE(chunks->SetChunkInstancePositionSmooth(clone, {60.0f, 5.0f, 0.0f}, -1.0f));
  };
  const auto landed = [&clone](VORNPlayer& host) {
    TileSystem::TerrainChunkService& chunks = *host.TerrainChunks();
    const Platform::SceneGraph& scene = host.Props().Scene();
    EXPECT_EQ(scene.WorldPosition(host.Props().Chunks().at("West")).y, -1.0f);
    const Platform::Vector3 east = scene.WorldPosition(host.Props().Chunks().at("East"));
    EXPECT_EQ(east.x, 36.0f);
    EXPECT_EQ(east.z, 40.0f);
    EXPECT_EQ(chunks.GetTerrainChunkInstancePosition(clone).y, 5.0f);
    EXPECT_FALSE(host.IsLoading()) << "a finished move is still running";
  };
  EXPECT_EQ(Play(false, terrain, move, landed), still);
  EXPECT_EQ(Play(true, terrain, move, landed), still);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge

namespace VORN::Engine::QVBridge {
namespace {

// The sample's map cut into two chunks with a prop of the default layer in each: the tagged gate
// across the main lane in "West", a rock in "East", a post on the line both areas share, and a
// tree on the hidden layer "Trees" inside "East".
const char* const PropChunksTerrain = R"({
  "TileMapData": {"MapWidth": 49, "MapHeight": 25, "TileSize": 1, "MapYScale": 1, "SubdivLevel": 2},
  "PropsData": {
    "PrefabsPath": ["Props/Gate", "Props/Rock", "Props/Tree"],
    "PrefabIds": [0, 1, 1, 2],
    "MatrixData": [{"M00": 1, "M11": 1, "M22": 1, "M33": 1, "M03": 24, "M23": 8},
                   {"M00": 1, "M11": 1, "M22": 1, "M33": 1, "M03": 36, "M23": 12},
                   {"M00": 1, "M11": 1, "M22": 1, "M33": 1, "M03": 24.5, "M23": 20},
                   {"M00": 1, "M11": 1, "M22": 1, "M33": 1, "M03": 40, "M23": 22}],
    "LayerSettings": {"L1": {"name": "Trees", "display": false}},
    "PropLayers": [0, 0, 0, 1],
    "PropTags": ["Gate", "", "", "Tree"]
  },
  "TerrainChunkData": {"UseTerrainChunk": true, "TerrainChunkDefinitions": [
    {"Id": "West", "Center": {"X": 12, "Y": 12}, "StartPoint": {"X": 0, "Y": 0}, "Size": {"X": 24.5, "Y": 25}},
    {"Id": "East", "Center": {"X": 36, "Y": 12}, "StartPoint": {"X": 24.5, "Y": 0}, "Size": {"X": 24.5, "Y": 25}}]}
})";

// The default layer's props in creation order: gate, rock, post.
std::vector<Platform::SceneObjectId> DefaultLayerProps(VORNPlayer& host) {
  std::vector<Platform::SceneObjectId> props;
  for (const TileSystem::PropItem& item : host.Props().Placement()->PropLayerDict.at(0).Props) props.push_back(item.Instance);
  return props;
}

void ExpectAt(const Platform::SceneGraph& scene, Platform::SceneObjectId object, Platform::Vector3 expected) {
  const Platform::Vector3 p = scene.WorldPosition(object);
  EXPECT_FLOAT_EQ(p.x, expected.x);
  EXPECT_FLOAT_EQ(p.y, expected.y);
  EXPECT_FLOAT_EQ(p.z, expected.z);
}

// The props of a chunk's area are the chunk's: a script's moves (at once, smooth, of a clone)
// carry them along, a clone carries copies that are drawn as props, a layer loaded later keeps
// its props in place, and path finding still cuts where the text put the gate: the hashes are
// those of a game whose chunks never moved, headless and drawn.
TEST_F(LevelPropsHost, PropsMoveWithTheirChunks) {
  // The tree's layer is loaded in every run: its tag reaches path finding.
  const std::uint64_t still = Play(false, PropChunksTerrain, [](VORNPlayer& host) {
    ASSERT_NE(host.TerrainChunks(), nullptr);
    ASSERT_TRUE(host.Props().UseChunk());
    host.TerrainChunks()->LoadPropLayer("Trees", true);
  });
  std::int32_t clone = 0;
  Platform::SceneObjectId copy;
  const auto move = [&clone, &copy](VORNPlayer& host) {
    const Platform::SceneGraph& scene = host.Props().Scene();
    const std::map<std::string, Platform::SceneObjectId>& chunks = host.Props().Chunks();
    const std::vector<Platform::SceneObjectId> props = DefaultLayerProps(host);
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(scene.Parent(props[0]), chunks.at("West"));
    EXPECT_EQ(scene.Parent(props[1]), chunks.at("East"));
    EXPECT_EQ(scene.Parent(props[2]), chunks.at("East")) << "a prop on a shared edge goes to the later chunk";
    ExpectAt(scene, props[0], {24.0f, 0.0f, 8.0f});
    ExpectAt(scene, props[2], {24.5f, 0.0f, 20.0f});

    TileSystem::TerrainChunkService& service = *host.TerrainChunks();
    EXPECT_TRUE(service.SetChunkPosition("West", {12.0f, -1.0f, 14.0f}));
    ExpectAt(scene, props[0], {24.0f, -1.0f, 10.0f});
    EXPECT_TRUE(service.SetChunkPositionSmooth("East", {36.0f, 0.0f, 40.0f}, 2.0f));
    const std::size_t instances = host.Props().Placement()->PropInstances().size();
    clone = service.InstantiateTerrainChunk("West", {60.0f, 0.0f, 0.0f});
    ASSERT_EQ(clone, 1);
    ASSERT_EQ(host.Props().Placement()->PropInstances().size(), instances + 1) << "the clone's gate is no prop";
    copy = host.Props().Placement()->PropInstances().back();
    EXPECT_TRUE(service.SetChunkInstancePositionSmooth(clone, {60.0f, 5.0f, 0.0f}, 1.0f));
    // The tree's layer, loaded after the chunks were made, keeps its prop in its group.
    service.LoadPropLayer("Trees", true);
    const Platform::SceneObjectId tree = host.Props().TaggedObject("Tree");
    ASSERT_FALSE(tree.IsNone());
    EXPECT_NE(scene.Parent(tree), chunks.at("East"));
  };
  const auto landed = [&clone, &copy](VORNPlayer& host) {
    const Platform::SceneGraph& scene = host.Props().Scene();
    const std::vector<Platform::SceneObjectId> props = DefaultLayerProps(host);
    ExpectAt(scene, props[0], {24.0f, -1.0f, 10.0f});
    ExpectAt(scene, props[1], {36.0f, 0.0f, 40.0f});
    ExpectAt(scene, props[2], {24.5f, 0.0f, 48.0f});
    ExpectAt(scene, host.Props().TaggedObject("Tree"), {40.0f, 0.0f, 22.0f});
    // The clone's copy of the gate rides on the clone: 12 units east and 4 south of its centre,
    // as the gate of West.
    EXPECT_EQ(scene.Parent(copy), host.TerrainChunks()->ChunkInstance(clone));
    ExpectAt(scene, copy, {72.0f, 5.0f, -4.0f});
    EXPECT_EQ(scene.Get(copy)->Drawable, scene.Get(props[0])->Drawable) << "the copy is not drawn as the gate";
    EXPECT_TRUE(scene.ActiveInHierarchy(copy));
    // Path finding cut the gate where the text placed it.
    const auto* paths = host.Game()->World().GetExistingSimulationSystem<Simulation::PathfindingSystem>();
    ASSERT_EQ(paths->NavmeshCuts().count("Gate"), 1u);
    EXPECT_EQ(paths->NavmeshCuts().at("Gate").Transform.Position.x, 24.0f);
    EXPECT_EQ(paths->NavmeshCuts().at("Gate").Transform.Position.z, 8.0f);
    // Destroying the clone takes its copies with it at the end of the frame.
    host.TerrainChunks()->DestroyTerrainChunkInstance(clone);
    host.Props().Scene().EndFrame();
    EXPECT_FALSE(scene.IsAlive(copy));
  };
  EXPECT_EQ(Play(false, PropChunksTerrain, move, landed), still);
  EXPECT_EQ(Play(true, PropChunksTerrain, move, landed), still);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
