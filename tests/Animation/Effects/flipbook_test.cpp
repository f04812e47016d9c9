// Flipbooks: the sheet read from the material, frame advance, packages of 100 and their draws on
// the recording renderer, the batch mesh of devices without instancing, and loading.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Animation/Effects/SequenceImageManager.h"
#include "Animation/Managers/NoSuchUnitError.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "tests/Animation/Effects/EffectTestSupport.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Platform::Host::DrawPass;
using Platform::Host::ModelDraw;
using Testing::SheetMaterial;
using ::testing::ElementsAre;

// Drives the flipbook manager against a recording renderer, so the tests check submitted draw data
// rather than pixels. The fixture tests load materials by name from a table, spawn units of those
// names, then step time by hand and inspect the animators or the queued draws. Loading has to come
// before spawning, since an animator takes its cell count and rate from a loaded material. Two
// plain tests cover the index encoding with its batch mesh and the name check without a manager.
constexpr Quaternion NoRotation{0.0f, 0.0f, 0.0f, 1.0f};

// Member order matters here: the device facts are in place before the manager is built, and the
// manager, declared last, is destroyed before the renderer, clock and assets it was handed.
class FlipbookTest : public ::testing::Test {
 protected:
  // The materials go in under the full address the manager derives from a short name, so "hit" is
  // found as "Assets/BakedAssets/Effect/hit.mat". The instancing flag lets a derived fixture
  // choose the device before Init runs.
  explicit FlipbookTest(bool instancing = true)
      : facts(Testing::InstancingFacts(instancing)), manager(renderer, &time, assets.Loader()) {
    // Sixteen cells over 2 seconds give 8 frames per second, the rate the playback tests count
    // with. The last two flags are looping and animated.
    assets.Materials["Assets/BakedAssets/Effect/hit.mat"] = SheetMaterial(4, 4, 2.0f, false, true);
    assets.Materials["Assets/BakedAssets/Effect/glow.mat"] = SheetMaterial(5, 6, 2.0f, true, true);
    assets.Materials["Assets/BakedAssets/Effect/still.mat"] = SheetMaterial(1, 1, 1.0f, false, false);
    manager.Init();
  }


  // Runs the asynchronous load to its end, so the prototypes are ready when this returns.
  void Load(std::vector<std::string> names) { Testing::RunToEnd(manager.ASyncLoadUnits(std::move(names))); }

  // One frame of `seconds`: advance, gather, draw; returns the draws submitted.
  std::vector<ModelDraw> Frame(float seconds) {
    time.DeltaTime = seconds;
    // Without this the draws of earlier frames would still be queued and the counts would add up
    // across calls.
    renderer.DiscardModelDraws();
    // Advance precedes gather, and gather precedes draw, so the draws carry the cells of this
    // step. A step of 0 seconds gathers and draws without moving playback.
    manager.UpdateAllAnimator();
    manager.CollectData();
    manager.Render();
    const auto queued = renderer.QueuedModelDraws();
    // Copied out, so the result stays usable after the next frame discards the queue.
    return {queued.begin(), queued.end()};
  }

  Platform::ScopedDeviceFacts facts;
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  Testing::EffectAssets assets;
  Platform::CapturingLogSink log;
  SequenceImageManager manager;
};

// The index is split into a high and a low byte, each stored as a fraction of 256: 300 is 1 x 256
// + 44, so red is 1/256 and green 44/256.
TEST(EncodeIntToColorTest, CarriesTheIndexAShaderRecovers) {
  const Color c300 = SequenceImageManager::EncodeIntToColor(300);
  EXPECT_EQ(c300.r, 1.0f / 256.0f);
  EXPECT_EQ(c300.g, 44.0f / 256.0f);
  EXPECT_EQ(c300.b, 1.0f);
  EXPECT_EQ(c300.a, 1.0f);
  const Color c0 = SequenceImageManager::EncodeIntToColor(0);
  EXPECT_EQ(c0.r, 0.0f);
  EXPECT_EQ(c0.g, 0.0f);
  EXPECT_EQ(c0.b, 1.0f);
  // The batch mesh: every quad's colours decode to its own index, its indices are the quad's
  // offset by 4 per quad.
  const Platform::Host::MeshData batch = QuadBatchData(100);
  ASSERT_EQ(batch.Positions.size(), 400u);
  ASSERT_EQ(batch.Indices.size(), 600u);
  for (std::size_t v = 0; v < batch.Colors.size(); ++v) {
    const Color c = batch.Colors[v];
    // Reverses the split: red times 256 gives the high byte and green times 256 the low one. The
    // four vertices of a quad share one index, hence v / 4.
    const long decoded = 256 * std::lround(256.0f * c.r) + std::lround(256.0f * c.g);
    ASSERT_EQ(decoded, static_cast<long>(v / 4)) << "vertex " << v;
  }
  // Quad 99 starts at vertex 4 x 99 = 396, so its six indices are the pattern 0, 2, 1, 2, 3, 1
  // shifted by 396.
  EXPECT_THAT(std::vector<std::uint32_t>(batch.Indices.begin() + 6 * 99, batch.Indices.end()),
              ElementsAre(396, 398, 397, 398, 399, 397));
}

// Refused are empty names, "..", path separators, colons, control characters and anything over 200
// bytes. Inner dots, dashes, underscores and non-ASCII letters pass.
TEST(EffectNameTest, OnlyPlainNamesBecomeAddresses) {
  for (const char* name : {"hit", "fx_hit-01", "Glow.Big", "火花"}) EXPECT_TRUE(IsSafeEffectName(name)) << name;
  const std::string tooLong(201, 'a');
  // The explicit length of 3 keeps the zero byte inside the string; without it the name would end
  // at "a" and be a valid one.
  for (const std::string& name : {std::string(), std::string(".."), std::string("a/../b"), std::string("a/b"),
                                 std::string("a\\b"), std::string("c:x"), std::string("a\nb"), std::string("a\0b", 3),
                                 std::string("\x7f"), tooLong}) {
    EXPECT_FALSE(IsSafeEffectName(name)) << name;
  }
  EXPECT_TRUE(IsSafeEffectName(std::string(200, 'a')));
}

TEST_F(FlipbookTest, SheetAndTimingComeFromTheMaterial) {
  Load({"hit", "glow", "still"});
  const std::int32_t glow = manager.SpawnNewUnit("glow", 0, {}, NoRotation);
  const SequenceImageAnimator& g = *manager.GetAnimatorInstance(glow);
  EXPECT_EQ(g.FrameCount, 30);
  EXPECT_EQ(g.BasicFrameRate, 15.0f);  // 30 cells over "_Duration" 2
  EXPECT_TRUE(g.LoopStatus);
  EXPECT_FALSE(g.IsStatic());
  const SequenceImageAnimator& s = *manager.GetAnimatorInstance(manager.SpawnNewUnit("still", 0, {}, NoRotation));
  EXPECT_TRUE(s.IsStatic());
  EXPECT_EQ(s.GetClipCount(), 0);
  // A flipbook whose material is not loaded keeps the defaults and is never drawn.
  const SequenceImageAnimator& none = *manager.GetAnimatorInstance(manager.SpawnNewUnit("nothing", 0, {}, NoRotation));
  EXPECT_EQ(none.FrameCount, 0);
  EXPECT_EQ(none.BasicFrameRate, 30.0f);

  // A hostile sheet: the cell count saturates instead of overflowing, a duration of no rate
  // keeps the default, and playing it stays within the int range.
  Platform::Host::Material huge = SheetMaterial(100000, 100000, std::nanf(""), true, true);
  SequenceImageAnimator h(0, "huge");
  h.FillFromMaterial(huge);
  EXPECT_EQ(h.FrameCount, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(h.BasicFrameRate, 30.0f);
  h.Play(0.5f, 1e30f, false);
  EXPECT_EQ(h.EndFrame(), std::numeric_limits<std::int32_t>::max());
  // Filling the same animator again replaces its count, and a negative column count yields no
  // cells instead of a negative total.
  h.FillFromMaterial(SheetMaterial(-3, 4, 0.0f, false, true));
  EXPECT_EQ(h.FrameCount, 0);
}

// The range fractions are scaled by the 16 cells: 0.25 starts at 4 and 0.75 ends before 12, so 11
// is the last cell shown.
TEST_F(FlipbookTest, RangedPlayRunsItsFramesAndStopsOnTheLast) {
  Load({"hit"});
  const std::int32_t id = manager.SpawnNewUnit("hit", 0, {}, NoRotation);
  manager.PlayClip(id, 0, 0.25f, 0.75f, false);  // 4 x 4 sheet at 8 frames per second
  SequenceImageAnimator& a = *manager.GetAnimatorInstance(id);
  std::vector<int> shown{a.CurrentFrameIndex};
  // The bound of 50 ends the loop even if playback fails to finish.
  while (!manager.IsFinishPlaying(id) && shown.size() < 50) {
    Frame(0.125f);
    shown.push_back(a.CurrentFrameIndex);
  }
  // Each step of 0.125 s is one frame. The second 11 is the step that would reach 12: it is held
  // on the last cell and marks the clip finished.
  EXPECT_THAT(shown, ElementsAre(4, 5, 6, 7, 8, 9, 10, 11, 11));
  EXPECT_EQ(a.CurrentFrame, 11.0f);
  // Stop returns the position to 0 and keeps the cell shown.
  manager.Stop(id);
  EXPECT_EQ(a.CurrentFrame, 0.0f);
  EXPECT_EQ(a.CurrentFrameIndex, 11);
}

TEST_F(FlipbookTest, LoopingPlayWrapsToTheExactStartAndPauseHolds) {
  Load({"hit"});
  const std::int32_t id = manager.SpawnNewUnit("hit", 0, {}, NoRotation);
  manager.PlayClip(id, 0, 0.0f, 0.5f, true);
  SequenceImageAnimator& a = *manager.GetAnimatorInstance(id);
  std::vector<float> positions;
  for (int i = 0; i < 6; ++i) {
    Frame(0.1875f);  // 1.5 frames a step
    positions.push_back(a.CurrentFrame);
  }
  // The range is 0 to 8. The sixth step would reach 9, and the position goes back to exactly 0
  // rather than carrying the extra frame over to 1. The steps are exact in binary, so equality is
  // a fair check.
  EXPECT_THAT(positions, ElementsAre(1.5f, 3.0f, 4.5f, 6.0f, 7.5f, 0.0f));
  Frame(0.1875f);
  // The position is 1.5 here, and the transition value is its fractional part.
  EXPECT_EQ(a.TransitionValue, 0.5f);
  a.Pause();
  Frame(0.1875f);
  EXPECT_EQ(a.CurrentFrame, 1.5f);
  a.Resume();
  Frame(0.1875f);
  EXPECT_EQ(a.CurrentFrame, 3.0f);
  EXPECT_FALSE(manager.IsFinishPlaying(id));
}

// Play requests leave a one-cell, unanimated flipbook finished, yet it is still drawn with its
// tint.
TEST_F(FlipbookTest, StaticFlipbookNeverPlaysAndSendsNoFrameIndex) {
  Load({"still"});
  const std::int32_t id = manager.SpawnNewUnit("still", 0, {}, NoRotation);
  manager.Play(id);
  manager.PlayClip(id, 0, 0.0f, 1.0f, true);
  EXPECT_TRUE(manager.IsFinishPlaying(id));
  const std::vector<ModelDraw> draws = Frame(0.5f);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Properties.Find("_FrameIndex"), nullptr);
  EXPECT_FALSE(draws[0].Material.IsKeywordEnabled("Animated"));
  EXPECT_NE(draws[0].Properties.Find("tintColor"), nullptr);
}

TEST_F(FlipbookTest, UnitsAreDealtIntoPackagesOfAHundred) {
  Load({"hit"});
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 250; ++i) {
    ids.push_back(manager.SpawnNewUnit("hit", 0, Vector3{static_cast<float>(i), 0.0f, 0.0f}, NoRotation));
  }
  manager.SetUnitTintColor(ids[249], Color{1.0f, 0.0f, 0.0f, 1.0f}, 0, 50);
  manager.PlayClip(ids[249], 0, 0.5f, 1.0f, true);
  // No time passes, so the unit played from 0.5 stays on cell 0.5 x 16 = 8.
  std::vector<ModelDraw> draws = Frame(0.0f);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].InstanceCount, 100);
  EXPECT_EQ(draws[1].InstanceCount, 100);
  EXPECT_EQ(draws[2].InstanceCount, 50);
  for (const ModelDraw& draw : draws) {
    EXPECT_TRUE(draw.Instanced);
    EXPECT_EQ(draw.Mesh, manager.QuadMesh());
    EXPECT_EQ(draw.Pass, DrawPass::Main);
    EXPECT_TRUE(draw.Material.IsKeywordEnabled("INSTANCING_ON"));
    EXPECT_TRUE(draw.Material.IsKeywordEnabled("Animated"));
    EXPECT_FALSE(draw.Material.IsKeywordEnabled("Scripted"));
  }
  // The last unit is slot 49 of the third package: its place, its cell and its tint.
  EXPECT_EQ(draws[2].Matrices[49].At(0, 3), 249.0f);
  EXPECT_EQ(draws[2].Properties.Find("_FrameIndex")->Values[49], 8.0f);
  const std::vector<float>& tints = draws[2].Properties.Find("tintColor")->Values;
  // Tints are packed four floats to a unit, so slot 49 occupies floats 196 to 199.
  EXPECT_THAT(std::vector<float>(tints.begin() + 4 * 49, tints.begin() + 4 * 50), ElementsAre(1.0f, 0.0f, 0.0f, 1.0f));

  // A later frame of 10 units draws once and keeps the three packages.
  for (std::size_t i = 10; i < ids.size(); ++i) manager.RemoveUnit(ids[i]);
  draws = Frame(0.0f);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].InstanceCount, 10);
  // Emptied packages stay in the pool; the draw count follows the gathered units, not the packages
  // held.
  EXPECT_EQ(manager.DataCachePool().at("hit").PackageList.size(), 3u);
  // Hidden units are not gathered.
  for (int i = 0; i < 10; ++i) manager.GetAnimatorInstance(ids[static_cast<std::size_t>(i)])->SetIsVisibale(false);
  EXPECT_TRUE(Frame(0.0f).empty());
}

TEST_F(FlipbookTest, TransformsScaleButNeverRotateOnSpawn) {
  Load({"hit"});
  const Quaternion turned = Platform::Host::AngleAxis(90.0f, Vector3{0.0f, 1.0f, 0.0f});
  const std::int32_t id = manager.SpawnNewUnit("hit", 0, Vector3{1.0f, 2.0f, 3.0f}, turned, Vector3{2.0f, 2.0f, 2.0f});
  Platform::Host::Matrix4 m = manager.GetAttachmentMatrix(id);
  EXPECT_EQ(m.At(0, 0), 2.0f);  // unrotated, scaled
  EXPECT_EQ(m.At(2, 3), 3.0f);
  manager.SetUnitInitialScale(id, Vector3{0.5f, 0.5f, 0.5f});
  // The initial scale multiplies the unit's own: 2 x 0.5 = 1.
  EXPECT_EQ(manager.GetAttachmentMatrix(id).At(1, 1), 1.0f);
  // Without a scale only the position moves; with one the rotation is taken too.
  manager.UpdateUnitTransform(id, Vector3{4.0f, 0.0f, 0.0f}, turned);
  m = manager.GetAttachmentMatrix(id);
  EXPECT_EQ(m.At(0, 3), 4.0f);
  // Still 1, so the turn passed in was not applied and the earlier scale was kept.
  EXPECT_EQ(m.At(0, 0), 1.0f);
  manager.UpdateUnitTransform(id, Vector3{4.0f, 0.0f, 0.0f}, turned, Vector3{2.0f, 2.0f, 2.0f});
  m = manager.GetAttachmentMatrix(id);
  EXPECT_NEAR(m.At(0, 0), 0.0f, 1e-6f);
  // A quarter turn about y sends the x axis to negative z, with length 2 x 0.5 = 1. The cosine
  // term above falls to 0 within rounding.
  EXPECT_NEAR(m.At(2, 0), -1.0f, 1e-6f);
  // Per-unit calls on an id that is not there fail and change nothing; removal ignores it.
  EXPECT_THROW(manager.Play(99), NoSuchUnitError);
  // The shift yields -1, so a negative id is refused as well as one past the end.
  EXPECT_THROW(manager.IsFinishPlaying(-4 >> 2), NoSuchUnitError);
  EXPECT_NO_THROW(manager.RemoveUnit(99));
  // A numeric type is an index into the loaded prototypes, and just one is loaded here.
  EXPECT_THROW(manager.SpawnNewUnit(5, 0, {}, NoRotation), std::out_of_range);
}

TEST_F(FlipbookTest, AMissingMaterialIsLoggedAndTheRestOfTheBatchLoads) {
  Load({"hit", "gone", "../../etc/passwd", "glow", "hit"});
  EXPECT_THAT(manager.PrototypeNames(), ElementsAre("hit", "glow"));
  // Type ids count the prototypes that loaded, so "glow" gets 1 although two failed names stood
  // before it.
  EXPECT_EQ(manager.GetAnimationTypeId("glow"), 1);
  EXPECT_EQ(manager.GetAnimationTypeId("gone"), -1);
  EXPECT_THAT(log.Messages(Platform::LogLevel::Error),
              ElementsAre("Failed to load material at gone", "Failed to load material at ../../etc/passwd"));
  // A name that could leave the effect folder never becomes an address.
  EXPECT_THAT(assets.Requested, ElementsAre("Assets/BakedAssets/Effect/hit.mat", "Assets/BakedAssets/Effect/gone.mat",
                                            "Assets/BakedAssets/Effect/glow.mat"));
  // Failed names do not hold the load open.
  EXPECT_TRUE(manager.FinishLoading());
}

// Repeats the fixture on a device that reports no instancing, which moves the per-unit matrices
// from instance data into a material property.
class FlipbookWithoutInstancingTest : public FlipbookTest {
 protected:
  FlipbookWithoutInstancingTest() : FlipbookTest(false) {}
};

TEST_F(FlipbookWithoutInstancingTest, DrawsTheBatchMeshWithTheCountAndMatrices) {
  Load({"hit"});
  ASSERT_NE(manager.MasterMesh(), 0u);
  EXPECT_EQ(renderer.Meshes().at(manager.MasterMesh()).Positions.size(), 400u);
  for (int i = 0; i < 130; ++i) manager.SpawnNewUnit("hit", 0, Vector3{static_cast<float>(i), 0.0f, 0.0f}, NoRotation);
  const std::vector<ModelDraw> draws = Frame(0.0f);
  // The 130 units split into packages of 100 and 30. Both draws use the same 100-quad mesh, and
  // unitCount carries how many units each holds.
  ASSERT_EQ(draws.size(), 2u);
  for (const ModelDraw& draw : draws) {
    EXPECT_FALSE(draw.Instanced);
    EXPECT_EQ(draw.Mesh, manager.MasterMesh());
    EXPECT_TRUE(draw.Material.IsKeywordEnabled("Scripted"));
    EXPECT_FALSE(draw.Material.IsKeywordEnabled("INSTANCING_ON"));
    EXPECT_EQ(draw.Matrices[0].At(0, 3), 0.0f);  // the identity
  }
  EXPECT_EQ(draws[0].Properties.Find("unitCount")->Values[0], 100.0f);
  EXPECT_EQ(draws[1].Properties.Find("unitCount")->Values[0], 30.0f);
  const auto* matrices = draws[1].Properties.Find("worldMatrix");
  ASSERT_NE(matrices, nullptr);
  // Each matrix takes 16 floats with its x translation at element 12. Slot 29 of the second
  // package is unit 100 + 29, spawned at x 129.
  EXPECT_EQ(matrices->Values[16 * 29 + 12], 129.0f);  // quad 29 of the second package sits at x 129
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
