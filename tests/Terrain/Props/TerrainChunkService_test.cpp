/*
 * Exercises the chunk service against a hand-driven scene: chunks registered by name are moved at
 * once or over time, cloned, destroyed and reset, and prop layer calls are forwarded to a prop
 * placement. Nothing advances by itself: a smooth move steps when the test pumps the routine
 * runner, and destroyed objects go when the test ends the scene's frame. The fixtures set the
 * service up by a reset, then the registration of one chunk. Positions are read through the
 * service, or straight from the scene where the service would no longer answer for the object.
 */
#include "Terrain/Props/TerrainChunkService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PropsTesting.h"

namespace VORN::TileSystem {
namespace {

using Platform::SceneObjectId;
using Platform::Vector3;
using Testing::Matrix;
using Testing::ParseProps;
using Testing::PropScene;

// Adds a chunk service to the prop scene. The service takes the base's Scene and Routines, which
// C++ constructs before the members here, so this one must stay a derived struct or declare them
// earlier itself.
struct ChunkScene : PropScene {
  float DeltaTime = 0.1f;
  int ShadowRefreshes = 0;
  // The lambda reads DeltaTime on each call, so a test could change the frame time between pumps.
  // It captures this, which ties the service to this very object.
  TerrainChunkService Service{Scene, Routines, [this] { return DeltaTime; }};
  SceneObjectId Root = Scene.Create("Chunks");
  SceneObjectId Bridge = Scene.Create("Bridge", Root);

  // BridgeTile gives the chunk one child, which later shows that a clone takes its subtree along.
  ChunkScene() {
    Scene.Create("BridgeTile", Bridge);
    Service.Reset(true);
    Service.RegisterChunk("Bridge", Bridge);
    Service.RefreshShadow = [this] { ++ShadowRefreshes; };
  }
};

TEST(TerrainChunks, SmoothMoveAtConstantSpeedLandsOnTheTarget) {
  ChunkScene s;
  // 2 s over 10 units: 5 units per second, 0.5 per frame of 0.1 s; the first step runs at once.
  ASSERT_TRUE(s.Service.SetChunkPositionSmooth("Bridge", {10, 0, 0}, 2.0f));
  EXPECT_FLOAT_EQ(s.Service.GetChunkPosition("Bridge").x, 0.5f);
  float previous = 0.5f;
  int frames = 0;
  // The frame limit keeps a move that never arrives from hanging the test; the checks below the
  // loop then fail instead.
  while (s.Routines.RunningCount() > 0 && frames < 100) {
    s.Routines.Pump();
    ++frames;
    const float x = s.Service.GetChunkPosition("Bridge").x;
    EXPECT_LE(x - previous, 0.5f + 1e-4f);
    EXPECT_GT(x, previous);
    previous = x;
  }
  EXPECT_EQ(s.Service.GetChunkPosition("Bridge"), (Vector3{10, 0, 0}));  // exactly, not short of it
  // The distance needs 20 steps of 0.5 and the first ran in the call, leaving about 19 pumps. The
  // window of one either way absorbs float rounding and a last pump that only ends the routine.
  EXPECT_GE(frames, 18);
  EXPECT_LE(frames, 20);
}

// Immediate cases must reach the target inside the call and leave no routine running. The -2 case
// covers the same 10 units at 5 per second as +2 would, so its first step also ends at 0.5 and not
// at -0.5.
TEST(TerrainChunks, DurationCases) {
  struct Case {
    const char* name;
    float duration;
    bool immediate;
  };
  const Case cases[] = {
      {"below the threshold", 0.0005f, true},
      {"negative below the threshold", -0.0005f, true},
      {"zero", 0.0f, true},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), true},
      {"negative: taken by its magnitude", -2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkScene s;
    ASSERT_TRUE(s.Service.SetChunkPositionSmooth("Bridge", {10, 0, 0}, c.duration));
    if (c.immediate) {
      EXPECT_EQ(s.Service.GetChunkPosition("Bridge"), (Vector3{10, 0, 0}));
      EXPECT_EQ(s.Routines.RunningCount(), 0u);
      continue;
    }
    EXPECT_FLOAT_EQ(s.Service.GetChunkPosition("Bridge").x, 0.5f);  // towards the target
    for (int i = 0; i < 30; ++i) s.Routines.Pump();
    EXPECT_EQ(s.Routines.RunningCount(), 0u);
    EXPECT_EQ(s.Service.GetChunkPosition("Bridge"), (Vector3{10, 0, 0}));
  }
}

// With a NaN target the remaining distance is NaN too, and ordered comparisons with it are false,
// so a plain arrival test would never succeed. One pump has to be enough to end the move.
TEST(TerrainChunks, AMoveToATargetThatIsNotANumberEnds) {
  ChunkScene s;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(s.Service.SetChunkPositionSmooth("Bridge", {nan, 0, 0}, 2.0f));
  s.Routines.Pump();
  EXPECT_EQ(s.Routines.RunningCount(), 0u);
}

TEST(TerrainChunks, ASecondMoveReplacesTheFirstFromWhereTheChunkIs) {
  ChunkScene s;
  ASSERT_TRUE(s.Service.SetChunkPositionSmooth("Bridge", {10, 0, 0}, 2.0f));
  s.Routines.Pump();  // at 1.0
  ASSERT_TRUE(s.Service.SetChunkPositionSmooth("Bridge", {1, 0, 10}, 1.0f));
  // The new move covers 10 units in 1 s, or 1 per frame, so 30 pumps are ample. Were the first
  // move still running, it would pull x towards 10.
  for (int i = 0; i < 30; ++i) s.Routines.Pump();
  EXPECT_EQ(s.Routines.RunningCount(), 0u);
  EXPECT_EQ(s.Service.GetChunkPosition("Bridge"), (Vector3{1, 0, 10}));
  // A move to where the chunk stands ends at once.
  ASSERT_TRUE(s.Service.SetChunkPositionSmooth("Bridge", {1, 0, 10}, 1.0f));
  EXPECT_EQ(s.Routines.RunningCount(), 0u);
  // Setting the position directly does not stop a move: it goes on from there.
  ASSERT_TRUE(s.Service.SetChunkPositionSmooth("Bridge", {1, 0, 0}, 1.0f));
  // The move's first step has already run, from z 10 towards 0. Jumping to z 5 changes only where
  // it continues from; its target stays.
  ASSERT_TRUE(s.Service.SetChunkPosition("Bridge", {1, 0, 5}));
  for (int i = 0; i < 30; ++i) s.Routines.Pump();
  EXPECT_EQ(s.Service.GetChunkPosition("Bridge"), (Vector3{1, 0, 0}));
}

TEST(TerrainChunks, ClonesAreNamedAndNumberedPerLoad) {
  ChunkScene s;
  const std::int32_t first = s.Service.InstantiateTerrainChunk("Bridge", {0, 0, 20});
  const std::int32_t second = s.Service.InstantiateTerrainChunk("Bridge", {0, 0, 40});
  // Ids count from 1, which leaves 0 free as the answer for an unknown chunk name.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  const SceneObjectId clone = s.Service.ChunkInstance(2);
  EXPECT_EQ(s.Scene.Get(clone)->Name, "BridgeInstance_2");
  // The clone hangs beside its original under the same parent, not under the original, so moving
  // one leaves the other alone.
  EXPECT_EQ(s.Scene.Parent(clone), s.Root);
  EXPECT_EQ(s.Scene.Children(clone).size(), 1u);  // copied with its children
  EXPECT_EQ(s.Service.GetTerrainChunkInstancePosition(2), (Vector3{0, 0, 40}));
  EXPECT_TRUE(s.Service.SetChunkInstancePosition(1, {3, 0, 3}));
  EXPECT_EQ(s.Service.GetTerrainChunkInstancePosition(1), (Vector3{3, 0, 3}));
  EXPECT_EQ(s.Service.GetChunkPosition("Bridge"), (Vector3{}));  // the original did not move

  // A load starts again at 1 and forgets the old clones.
  s.Service.Reset(true);
  s.Service.RegisterChunk("Bridge", s.Bridge);
  EXPECT_FALSE(s.Service.SetChunkInstancePosition(2, {}));
  EXPECT_EQ(s.Service.InstantiateTerrainChunk("Bridge", {}), 1);
  EXPECT_EQ(s.Service.InstantiateTerrainChunk("Nowhere", {}), 0);
}

TEST(TerrainChunks, DestroyingACloneStopsItsMove) {
  ChunkScene s;
  const std::int32_t id = s.Service.InstantiateTerrainChunk("Bridge", {0, 0, 0});
  const SceneObjectId clone = s.Service.ChunkInstance(id);
  ASSERT_TRUE(s.Service.SetChunkInstancePositionSmooth(id, {10, 0, 0}, 2.0f));
  s.Service.DestroyTerrainChunkInstance(id);
  // Stopping is cooperative: the routine still counts as running until the next pump lets it
  // finish.
  EXPECT_EQ(s.Routines.RunningCount(), 1u);
  s.Routines.Pump();  // the stopped move ends without touching its object
  EXPECT_EQ(s.Routines.RunningCount(), 0u);
  // The clone is still in the scene before EndFrame, so its position can be read. It shows the 0.5
  // of the first step; another step would have made it 1.0.
  EXPECT_EQ(s.Scene.WorldPosition(clone).x, 0.5f);
  s.Scene.EndFrame();
  EXPECT_FALSE(s.Scene.IsAlive(clone));
  EXPECT_EQ(s.Service.GetTerrainChunkInstancePosition(id), (Vector3{}));
  s.Service.DestroyTerrainChunkInstance(id);  // unknown now: nothing

  // A move whose object died some other way ends too.
  ASSERT_TRUE(s.Service.SetChunkPositionSmooth("Bridge", {10, 0, 0}, 2.0f));
  s.Scene.Destroy(s.Bridge);
  // No EndFrame comes between Destroy and this pump, so the move has to notice the loss of its
  // object in the very next step.
  s.Routines.Pump();
  EXPECT_EQ(s.Routines.RunningCount(), 0u);
}

TEST(TerrainChunks, WithChunksOffEveryOperationAnswersEmpty) {
  ChunkScene s;
  // Made while chunks are on, so the calls below are refused for an id that was once valid.
  const std::int32_t id = s.Service.InstantiateTerrainChunk("Bridge", {});
  s.Service.Reset(false);
  s.Service.RegisterChunk("Bridge", s.Bridge);
  EXPECT_EQ(s.Service.GetChunkPosition("Bridge"), (Vector3{}));
  EXPECT_FALSE(s.Service.SetChunkPosition("Bridge", {1, 0, 0}));
  EXPECT_FALSE(s.Service.SetChunkPositionSmooth("Bridge", {1, 0, 0}, 1.0f));
  EXPECT_EQ(s.Service.InstantiateTerrainChunk("Bridge", {}), 0);
  EXPECT_EQ(s.Service.GetTerrainChunkInstancePosition(id), (Vector3{}));
  EXPECT_FALSE(s.Service.SetChunkInstancePosition(id, {}));
  EXPECT_FALSE(s.Service.SetChunkInstancePositionSmooth(id, {}, 1.0f));
  s.Service.DestroyTerrainChunkInstance(id);
  // Read from the scene, since the service answers zero either way; this shows that the refused
  // moves did not touch the object.
  EXPECT_EQ(s.Scene.WorldPosition(s.Bridge), (Vector3{}));
  EXPECT_EQ(s.Routines.RunningCount(), 0u);
}

TEST(TerrainChunks, ALoadStopsMovesUnderWay) {
  ChunkScene s;
  ASSERT_TRUE(s.Service.SetChunkPositionSmooth("Bridge", {10, 0, 0}, 2.0f));
  s.Service.Reset(true);
  s.Routines.Pump();
  EXPECT_EQ(s.Routines.RunningCount(), 0u);
  // The chunk is not registered again after the reset, hence the read from the scene. It stays
  // where the first step left it.
  EXPECT_FLOAT_EQ(s.Scene.WorldPosition(s.Bridge).x, 0.5f);
}

TEST(TerrainChunks, PropLayerOperationsRefreshTheShadowOnlyOnChange) {
  ChunkScene s;
  // Before any prop import the operations do nothing.
  s.Service.SetPropPlacement(s.Props.get());
  s.Service.ChangePropLayerDisplay("Default", false);
  EXPECT_EQ(s.ShadowRefreshes, 0);
  EXPECT_FALSE(s.Service.GetPropLayerLoadStatus("Default"));

  const auto data = ParseProps(R"({"PrefabsPath": ["Props/Rock"], "PrefabIds": [0, 0], "PropLayers": [0, 1],
    "MatrixData": [)" + Matrix(0, 0, 0) + "," + Matrix(1, 0, 0) + R"(],
    "LayerSettings": {"L1": {"name": "Rocks", "display": false}}})");
  // Layer 0 starts shown and loaded, "Rocks" hidden and not loaded. The refresh counter below is
  // cumulative, so each expected value builds on the calls before it.
  s.Import(&data);
  s.Service.ChangePropLayerDisplay("Default", true);  // already shown
  EXPECT_EQ(s.ShadowRefreshes, 0);
  s.Service.ChangePropLayerDisplay("Default", false);
  EXPECT_EQ(s.ShadowRefreshes, 1);
  s.Service.LoadPropLayer("Rocks", true);
  EXPECT_EQ(s.ShadowRefreshes, 2);
  EXPECT_TRUE(s.Service.GetPropLayerLoadStatus("Rocks"));
  EXPECT_TRUE(s.Scene.Get(s.Layer(1).Props[0].Instance)->IsStatic);  // the service batches
  s.Service.UnloadPropLayer("Rocks");
  EXPECT_EQ(s.ShadowRefreshes, 3);
  s.Service.UnloadPropLayer("Nowhere");
  s.Service.LoadPropLayer("Nowhere", true);
  EXPECT_EQ(s.ShadowRefreshes, 3);
  // A direct call refreshes without a layer change, unlike the layer operations above.
  s.Service.UpdateShadow();
  EXPECT_EQ(s.ShadowRefreshes, 4);
  // Without a shadow refresher, UpdateShadow does nothing.
  s.Service.RefreshShadow = nullptr;
  s.Service.UpdateShadow();
}

}  // namespace
}  // namespace VORN::TileSystem

namespace VORN::TileSystem {
namespace {

// A clone of a chunk holding props: the copies of the props (not of the chunk's other objects,
// nor the props' own children) become prop instances of their own, untagged; a reset of the
// placement destroys them.
struct ChunkSceneWithProps : ChunkScene {
  // A member rather than a constructor local, so the pointer given to Import stays valid through
  // the test body. The tree stands at (2, 0, 1) with the tag, the rock at (4, 0, 1) without one.
  ZQ::TerrainData::PropsDataContainer Data = ParseProps(R"({"PrefabsPath": ["Props/Tree", "Props/Rock"],
      "PrefabIds": [0, 1], "MatrixData": [)" + Matrix(2, 0, 1) + "," + Matrix(4, 0, 1) + R"(],
      "PropTags": ["Gate", ""]})");

  // The two props moved into the chunk, the first with an object of its own under it.
  ChunkSceneWithProps() {
    // Imported without static batching, as these props are reparented and their copies moved with
    // a clone.
    Import(&Data, false);
    Service.SetPropPlacement(Props.get());
    for (const SceneObjectId prop : Props->PropInstances()) Scene.SetParent(prop, Bridge, true);
    // Sits below a prop, so its copy must come along with the clone but not be counted as a prop.
    Scene.Create("Decal", Props->PropInstances()[0]);
  }
};

TEST(TerrainChunks, AClonesCopiesOfPropsAreProps) {
  ChunkSceneWithProps s;
  const std::size_t before = s.Props->PropInstances().size();
  ASSERT_EQ(before, 2u);
  const std::int32_t id = s.Service.InstantiateTerrainChunk("Bridge", {0, 0, 20});
  ASSERT_EQ(s.Props->PropInstances().size(), before + 2);
  const SceneObjectId clone = s.Service.ChunkInstance(id);
  // Copies are appended in the order of their originals, so indices 2 and 3 pair with 0 and 1. The
  // tree's copy, for one, lands at z 1 + 20 = 21.
  for (std::size_t i = before; i < before + 2; ++i) {
    const SceneObjectId copy = s.Props->PropInstances()[i];
    EXPECT_EQ(s.Scene.Parent(copy), clone);
    EXPECT_EQ(s.Scene.Get(copy)->Name, s.Scene.Get(s.Props->PropInstances()[i - before])->Name);
    EXPECT_EQ(s.Scene.WorldPosition(copy).z, s.Scene.WorldPosition(s.Props->PropInstances()[i - before]).z + 20.0f);
  }
  // The tag stays with the original; a copy entered under "Gate" would make lookups by tag
  // ambiguous.
  EXPECT_EQ(s.Props->GetPropTagInstanceDic().size(), 1u);
  EXPECT_EQ(s.Props->GetPropTagInstanceDic().at("Gate").Instance, s.Props->PropInstances()[0]);
  // Moving the clone moves its props; the originals stay.
  ASSERT_TRUE(s.Service.SetChunkInstancePosition(id, {5, 0, 20}));
  EXPECT_EQ(s.Scene.WorldPosition(s.Props->PropInstances()[before]).x, s.Scene.WorldPosition(s.Props->PropInstances()[0]).x + 5.0f);
  // A dead clone adds nothing.
  EXPECT_EQ(s.Props->AdoptCopies(s.Bridge, SceneObjectId{}), 0u);
  // The clone had three children: the tile and two prop copies. No EndFrame follows, so the copies
  // must leave the clone's child list within this call, while the clone itself survives.
  s.Props->ResetProps();
  ASSERT_TRUE(s.Scene.IsAlive(clone));
  ASSERT_EQ(s.Scene.Children(clone).size(), 1u) << "more than the tile is left of the clone";
  EXPECT_EQ(s.Scene.Get(s.Scene.Children(clone)[0])->Name, "BridgeTile");
}

}  // namespace
}  // namespace VORN::TileSystem
