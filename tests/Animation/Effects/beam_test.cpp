// Beams: the matrix rule, widths, packages of 32, static and animated beams, ids without a unit,
// loading and the batch mesh of devices without instancing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "Animation/Beams/LineAnimationManager.h"
#include "Animation/Managers/NoSuchUnitError.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "tests/Animation/Effects/EffectTestSupport.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Platform::Host::ModelDraw;
using Platform::Host::MultiplyPoint;
using Testing::SheetMaterial;
using ::testing::ElementsAre;

// Drives the beam manager against a recording renderer and reads back the matrices, draw
// properties, log lines and material requests it leaves. Load runs the loading routine to its end,
// and beams are spawned after it except where loading itself is tested. Frame then advances the
// shared clock by one step and returns what that step queued. The last test repeats this on the
// same fixture with instancing reported as absent, where one prebuilt mesh takes the place of
// instanced quads.
constexpr Quaternion NoRotation{0.0f, 0.0f, 0.0f, 1.0f};

// Compares each component with an absolute tolerance of 1e-4, since the matrices come from
// normalised directions and are not exact. The text tells apart several checks made in one test.
void ExpectNear(Vector3 actual, Vector3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Members are built in the order of their declaration, so the device facts, clock, assets and log
// capture are in place when the manager is constructed, and they outlive it on the way down.
// Moving the manager up would hand it references to members not yet built.
class BeamTest : public ::testing::Test {
 protected:
  explicit BeamTest(bool instancing = true) : facts(Testing::InstancingFacts(instancing)), manager(renderer, &time, assets.Loader()) {
    // The loader was handed over before these entries exist. That works because it holds the
    // address of the assets object and searches the map only when asked.
    assets.Materials["Assets/BakedAssets/Effect/Lines/ray.mat"] = SheetMaterial(4, 1, 0.5f, true, true, "Effects/Line");
    assets.Materials["Assets/BakedAssets/Effect/Lines/wire.mat"] = SheetMaterial(1, 1, 1.0f, false, false, "Effects/Line");
    manager.Init();
  }
  void Load(std::vector<std::string> names) { Testing::RunToEnd(manager.ASyncLoadUnits(std::move(names))); }
  // The clock is set before Update reads it, and earlier draws are dropped so that the result
  // holds this frame alone. The result is a copy, so it stays valid when the next call discards
  // the queue.
  std::vector<ModelDraw> Frame(float seconds) {
    time.DeltaTime = seconds;
    renderer.DiscardModelDraws();
    manager.Update();
    const auto queued = renderer.QueuedModelDraws();
    return {queued.begin(), queued.end()};
  }

  Platform::ScopedDeviceFacts facts;
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  Testing::EffectAssets assets;
  Platform::CapturingLogSink log;
  LineAnimationManager manager;
};

// The unit quad runs from -0.5 to 0.5 in x and in y. For the first case the matrix must centre it
// at (1, 0, 0) and stretch x by 2, so that x = 0.5 lands on 1 + 0.5 * 2 = 2.
TEST_F(BeamTest, TheQuadSpansTheBeamEndToEndAtItsWidth) {
  Load({"ray"});
  struct Case {
    Vector3 from, to;
    float width;
  };
  // The third and fifth cases point along an axis the other way or straight down, where a turn
  // built from a cross product with a fixed axis can degenerate.
  const Case cases[] = {
      {{0, 0, 0}, {2, 0, 0}, 0.2f},     // along +x: no turn
      {{1, 1, 1}, {1, 1, 5}, 0.5f},     // along +z
      {{0, 0, 0}, {-3, 0, 0}, 1.0f},    // against +x: a half turn
      {{2, 0, 1}, {-1, 4, -3}, 0.25f},  // skewed
      {{0, 5, 0}, {0, -1, 0}, 2.0f},    // straight down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.to.x << " " << c.to.y << " " << c.to.z);
    const std::int32_t id = manager.SpawnNewUnit("ray", 0, c.from, NoRotation, c.to, c.width);
    const Platform::Host::Matrix4 m = manager.GetAttachmentMatrix(id);
    // The quad's x ends land on the beam's ends.
    ExpectNear(MultiplyPoint(m, {-0.5f, 0.0f, 0.0f}), c.from, "near end");
    ExpectNear(MultiplyPoint(m, {0.5f, 0.0f, 0.0f}), c.to, "far end");
    // Its y extent is the width, across the beam.
    const Vector3 mid = (c.from + c.to) * 0.5f;
    // Half the quad's height, measured from the middle of the beam: 0.1 for a width of 0.2. The
    // zero dot product below shows that this edge is at right angles to the beam, so the width is
    // not sheared.
    const Vector3 side = MultiplyPoint(m, {0.0f, 0.5f, 0.0f}) - mid;
    EXPECT_NEAR(Platform::Magnitude(side), c.width / 2.0f, 1e-4f);
    EXPECT_NEAR(Platform::Dot(side, c.to - c.from), 0.0f, 1e-4f);
    EXPECT_EQ(manager.GetAnimatorInstance(id)->Width, c.width);
  }
}

TEST_F(BeamTest, EndsWidthsAndDegenerateBeams) {
  Load({"ray"});
  // Spawned without a target, a beam runs to the origin until both ends are set.
  const std::int32_t id = manager.SpawnNewUnit("ray", 0, Vector3{4.0f, 0.0f, 0.0f}, NoRotation);
  ExpectNear(MultiplyPoint(manager.GetAttachmentMatrix(id), {0.5f, 0.0f, 0.0f}), {}, "far end at the origin");
  // The rotation of the transform does not turn the beam; the scale's y widens it.
  manager.UpdateUnitTransform(id, Vector3{0.0f, 0.0f, 0.0f},
                              Platform::Host::AngleAxis(90.0f, Vector3{0.0f, 0.0f, 1.0f}), Vector3{1.0f, 2.0f, 1.0f});
  // The target is set apart from the transform, so the beam now runs from the origin to (0, 0, 3)
  // although the transform was turned by 90 degrees about z.
  manager.UpdateUnitTarget(id, Vector3{0.0f, 0.0f, 3.0f});
  manager.UpdateLineWidth(id, 1.0f);
  const LineAnimator& beam = *manager.GetAnimatorInstance(id);
  // The stored width is the requested width times the y of the scale set earlier: 1.0 * 2.0 = 2.0.
  EXPECT_EQ(beam.Width, 2.0f);
  ExpectNear(MultiplyPoint(beam.LocalToWorldMatrix(), {0.5f, 0.0f, 0.0f}), {0.0f, 0.0f, 3.0f}, "far end");
  // Both ends at one point: the quad has no length.
  manager.UpdateUnitTransform(id, Vector3{1.0f, 1.0f, 1.0f}, Vector3{1.0f, 1.0f, 1.0f});
  ExpectNear(MultiplyPoint(beam.LocalToWorldMatrix(), {0.5f, 0.0f, 0.0f}), {1.0f, 1.0f, 1.0f}, "collapsed");
  // A beam of zero length has no direction, and dividing by its length would give 0 / 0, which is
  // NaN and would spread through the matrix.
  EXPECT_TRUE(std::isfinite(beam.LocalToWorldMatrix().At(0, 0)));
}

// Beam i stands at x = i, so the values in a draw tell which beam it holds. The 33rd beam, i = 32,
// is the only one in the second package.
TEST_F(BeamTest, ThirtyThreeBeamsTakeTwoPackages) {
  Load({"ray"});
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 33; ++i) {
    ids.push_back(manager.SpawnNewUnit("ray", 0, Vector3{static_cast<float>(i), 0.0f, 0.0f}, NoRotation,
                                       Vector3{static_cast<float>(i), 0.0f, 5.0f}, 0.3f));
  }
  std::vector<ModelDraw> draws = Frame(0.0f);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].InstanceCount, 32);
  EXPECT_EQ(draws[1].InstanceCount, 1);
  const ModelDraw& last = draws[1];
  EXPECT_TRUE(last.Instanced);
  EXPECT_TRUE(last.Material.IsKeywordEnabled("Animated"));
  EXPECT_TRUE(last.Material.IsKeywordEnabled("INSTANCING_ON"));
  // Ends are sent as four floats per beam with a fourth component of zero. One beam in the package
  // therefore gives exactly four values.
  EXPECT_THAT(last.Properties.Find("_StartPt")->Values, ElementsAre(32.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_THAT(last.Properties.Find("_EndPt")->Values, ElementsAre(32.0f, 0.0f, 5.0f, 0.0f));
  EXPECT_THAT(last.Properties.Find("_Width")->Values, ElementsAre(0.3f));
  // The flipbook values are sent for an animated material even though no clip was started on these
  // beams.
  EXPECT_NE(last.Properties.Find("_FrameIndex"), nullptr);
  EXPECT_NE(last.Properties.Find("_TransitionProgress"), nullptr);
  // With 32 the second package stays, empty and not drawn.
  manager.RemoveUnit(ids.back());
  draws = Frame(0.0f);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].InstanceCount, 32);
  // The package emptied by the removal is kept, so the count stays at two while one draw is
  // queued.
  EXPECT_EQ(manager.DataCachePool().at("ray").PackageList.size(), 2u);
}

TEST_F(BeamTest, AnimatedBeamAdvancesItsFlipbook) {
  Load({"ray"});
  const std::int32_t id = manager.SpawnNewUnit("ray", 0, {}, NoRotation, Vector3{1.0f, 0.0f, 0.0f}, 0.2f);
  manager.PlayClip(id, 0, 0.0f, 1.0f, false);  // 4 cells over 0.5 s: 8 per second
  // 0.1875 s at 8 cells per second is 1.5 cells: frame 1, halfway to the next.
  std::vector<ModelDraw> draws = Frame(0.1875f);
  EXPECT_THAT(draws[0].Properties.Find("_FrameIndex")->Values, ElementsAre(1.0f));
  EXPECT_THAT(draws[0].Properties.Find("_TransitionProgress")->Values, ElementsAre(0.5f));
  EXPECT_FALSE(manager.IsFinishPlaying(id));
  // The clip has now run 1.1875 s against a length of 0.5 s. It ends although the material loops,
  // because the clip was played with looping off.
  Frame(1.0f);
  EXPECT_TRUE(manager.IsFinishPlaying(id));
  EXPECT_EQ(Frame(0.0f).size(), 1u);  // finished beams stay drawn until removed
}

// With instancing, a static beam is placed by its matrix alone, so neither its ends nor any
// flipbook value is sent. Having no flipbook to wait for, it reports finished straight after Play.
TEST_F(BeamTest, StaticBeamIsDrawnPlainAndReportsFinished) {
  Load({"wire"});
  const std::int32_t id = manager.SpawnNewUnit("wire", 0, {}, NoRotation, Vector3{0.0f, 0.0f, 2.0f}, 0.2f);
  manager.Play(id);
  EXPECT_TRUE(manager.IsFinishPlaying(id));
  const std::vector<ModelDraw> draws = Frame(0.5f);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FALSE(draws[0].Material.IsKeywordEnabled("Animated"));
  for (const char* name : {"_StartPt", "_EndPt", "_Width", "_FrameIndex", "_TransitionProgress"}) {
    EXPECT_EQ(draws[0].Properties.Find(name), nullptr) << name;
  }
  EXPECT_NE(draws[0].Properties.Find("tintColor"), nullptr);
}

// The two forms of UpdateUnitTransform differ here: the one taking both ends ignores a missing
// beam, while the one taking rotation and scale throws, as UpdateLineWidth does.
TEST_F(BeamTest, IdsWithoutAUnitAreIgnoredOrRefused) {
  Load({"ray"});
  const std::int32_t id = manager.SpawnNewUnit("ray", 0, {}, NoRotation);
  manager.RemoveUnit(id);
  EXPECT_TRUE(manager.IsFinishPlaying(id));
  EXPECT_TRUE(manager.IsFinishPlaying(-1));
  EXPECT_NO_THROW(manager.UpdateUnitTransform(id, Vector3{}, Vector3{1.0f, 0.0f, 0.0f}));
  EXPECT_NO_THROW(manager.UpdateUnitTarget(id, Vector3{}));
  EXPECT_NO_THROW(manager.PlayClip(id, 0));
  EXPECT_NO_THROW(manager.Stop(id));
  EXPECT_NO_THROW(manager.RemoveUnit(id));
  EXPECT_THROW(manager.UpdateLineWidth(id, 1.0f), NoSuchUnitError);
  EXPECT_THROW(manager.UpdateUnitTransform(id, Vector3{}, NoRotation, Vector3{}), NoSuchUnitError);
  // Only one type is loaded, with index 0, so index 3 lies past the end of the list.
  EXPECT_THROW(manager.SpawnNewUnit(3, 0, {}, NoRotation, Vector3{1.0f, 1.0f, 1.0f}), std::out_of_range);
  EXPECT_TRUE(Frame(0.0f).empty());
}

TEST_F(BeamTest, LoadingRegistersEachFoundNameOnce) {
  Platform::Routine loading = manager.ASyncLoadUnits({"ray", "gone", "ray", "..\\..\\secret", "wire"});
  // The name can already be spawned before RunToEnd has pumped the routine; only drawing waits for
  // the end of loading.
  manager.SpawnNewUnit("ray", 0, {}, NoRotation);
  EXPECT_TRUE(Frame(0.0f).empty());  // nothing is drawn before loading has finished
  Testing::RunToEnd(std::move(loading));
  EXPECT_TRUE(manager.FinishLoading());
  EXPECT_EQ(manager.GetAnimationTypeId("ray"), 0);
  // Type indices count the names whose material was found, so "wire" follows "ray" at 1 although
  // failed names stood between them.
  EXPECT_EQ(manager.GetAnimationTypeId("wire"), 1);
  EXPECT_EQ(manager.GetAnimationTypeId("gone"), -1);
  EXPECT_THAT(log.Messages(Platform::LogLevel::Error),
              ElementsAre("Failed to load material for gone at Assets/BakedAssets/Effect/Lines/gone.mat",
                          "Failed to load material for ..\\..\\secret at Assets/BakedAssets/Effect/Lines/..\\..\\secret.mat"));
  // The repeated "ray" is asked for once. The name that climbs out of the folder is logged as a
  // failure but never reaches the loader.
  EXPECT_THAT(assets.Requested, ElementsAre("Assets/BakedAssets/Effect/Lines/ray.mat",
                                            "Assets/BakedAssets/Effect/Lines/gone.mat",
                                            "Assets/BakedAssets/Effect/Lines/wire.mat"));
}

class BeamWithoutInstancingTest : public BeamTest {
 protected:
  // The flag goes through the base constructor because the facts must be set before the manager is
  // built and its Init runs.
  BeamWithoutInstancingTest() : BeamTest(false) {}
};

TEST_F(BeamWithoutInstancingTest, DrawsTheBatchMeshThroughTheCoverMatrix) {
  Load({"wire"});
  const Platform::Host::Matrix4& cover = manager.CoverMapMatrix();
  ExpectNear(MultiplyPoint(cover, {0.0f, 0.0f, 0.0f}), {15.5f, 1.0f, 15.5f}, "cover origin");
  ExpectNear(MultiplyPoint(cover, {0.0f, 1.0f, 0.0f}), {15.5f, 1.0f, 47.5f}, "cover y turned onto z");
  // One package is 32 quads of 4 vertices each, 128 in all.
  EXPECT_EQ(renderer.Meshes().at(manager.MasterMesh()).Positions.size(), 128u);
  for (int i = 0; i < 3; ++i) {
    manager.SpawnNewUnit("wire", 0, Vector3{static_cast<float>(i), 0.0f, 0.0f}, NoRotation, Vector3{}, 0.2f);
  }
  const std::vector<ModelDraw> draws = Frame(0.0f);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FALSE(draws[0].Instanced);
  EXPECT_EQ(draws[0].Mesh, manager.MasterMesh());
  EXPECT_EQ(draws[0].Matrices[0].At(0, 3), 15.5f);
  // The mesh holds all 32 quads, so the draw carries how many are in use, here 3.
  EXPECT_EQ(draws[0].Properties.Find("unitCount")->Values[0], 3.0f);
  EXPECT_FALSE(draws[0].Material.IsKeywordEnabled("INSTANCING_ON"));
  // The batch mesh has no matrices of its own: even a static beam sends its ends and width.
  const auto* starts = draws[0].Properties.Find("_StartPt");
  ASSERT_NE(starts, nullptr);
  // With four floats per beam, the third beam starts at index 2 * 4 = 8, and its x is 2.
  EXPECT_EQ(starts->Values[8], 2.0f);
  EXPECT_NE(draws[0].Properties.Find("_Width"), nullptr);
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
