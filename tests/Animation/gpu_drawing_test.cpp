// Instanced drawing of GPU-animated units on the recording renderer: packages, the three kinds
// of passes and which instances each draws, mesh effects on a unit, the shadow type, the frame
// values written per instance, the shader values of every pass, the path of devices without
// instancing, and the manager's set-up and spawning errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Animation/Managers/NoSuchUnitError.h"
#include "math/Utilities/PerfettoHelper.h"
#include "platform/log/Log.h"
#include "platform/trace/TraceRecorder.h"
#include "tests/Animation/GpuDrawScene.h"
#include "tests/CountingAllocator.h"


namespace VORN::ZQ_AnimationSystem {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Platform::Host::DrawPass;
using Platform::Host::Material;
using Platform::Host::ModelDraw;
using Testing::GpuDrawScene;
using Testing::SceneFacts;
using Testing::SceneModel;

// The draws of one pass kind, in submission order.
std::vector<const ModelDraw*> DrawsOf(std::span<const ModelDraw> draws, DrawPass pass) {
  // The result holds pointers into the storage behind the span and copies nothing, so it is usable
  // only while that storage lives. Submission order is kept, which lets tests address a draw by
  // its position among the draws of its kind.
  std::vector<const ModelDraw*> out;
  for (const ModelDraw& draw : draws) {
    if (draw.Pass == pass) out.push_back(&draw);
  }
  return out;
}

// Gives the instance count of each draw in order, so that one ElementsAre checks both how many
// draws there were and how full each was. An empty input gives an empty vector.
std::vector<int> Counts(const std::vector<const ModelDraw*>& draws) {
  std::vector<int> out;
  for (const ModelDraw* draw : draws) out.push_back(draw->InstanceCount);
  return out;
}

// A property that is absent comes back as an empty vector, so an ElementsAre on it fails with a
// readable message instead of dereferencing null. Absent and present-but-empty look the same here,
// which is why tests that require absence call Properties.Find and compare with nullptr.
std::vector<float> Values(const ModelDraw& draw, std::string_view name) {
  const Platform::Host::PropertyBlock::Entry* entry = draw.Properties.Find(name);
  return entry ? entry->Values : std::vector<float>{};
}

// Row 0, column 3 holds the x translation. Tests spawn units at different x positions, so this one
// number tells which unit an instance belongs to.
float TranslationX(const Matrix4& m) { return m.At(0, 3); }

// The stored alternative must be exactly T: asking for a float where an int32 is stored counts as
// missing. A miss is recorded as a non-fatal failure and yields T{}, so the remaining checks of
// the test still run; the comparison that uses the result may then fail a second time.
template <class T>
T MaterialValueOf(const Material& material, std::string_view name) {
  const Platform::Host::MaterialValue* value = material.Find(name);
  if (!value || !std::holds_alternative<T>(*value)) {
    ADD_FAILURE() << "the material " << material.Name() << " has no value " << name << " of the expected type";
    return T{};
  }
  return std::get<T>(*value);
}

// ---- Packages ----

TEST(GpuDrawing, UnitsFillPackagesOf50InTableOrderAndPackagesOnlyGrow) {
  GpuDrawScene scene({{.Name = "soldier"}});
  scene.Reset({"soldier"});
  // Unit i stands at x = i and gets id i + 1, because ids count from 1. The checks below use both
  // numbers: positions to identify instances, ids to remove units.
  for (int i = 0; i < 120; ++i) scene.Spawn("soldier", {static_cast<float>(i), 0, 0});

  auto draws = scene.Frame();
  const auto main = DrawsOf(draws, DrawPass::Main);
  EXPECT_THAT(Counts(main), ElementsAre(50, 50, 20));
  EXPECT_THAT(Counts(DrawsOf(draws, DrawPass::Shadow)), ElementsAre(50, 50, 20));
  EXPECT_TRUE(DrawsOf(draws, DrawPass::Outline).empty());  // nobody outlined
  // Three main and three shadow draws. An outline pass without instances submits no draw at all,
  // rather than a draw with a count of 0.
  EXPECT_EQ(draws.size(), 6u);
  // Instance k of package p is the (50p + k)-th unit.
  ASSERT_EQ(main.size(), 3u);
  EXPECT_EQ(TranslationX(main[1]->Matrices[0]), 50.0f);
  EXPECT_EQ(TranslationX(main[2]->Matrices[19]), 119.0f);
  for (const ModelDraw* draw : main) EXPECT_TRUE(draw->Instanced);

  // The reference is kept across the later frames and read again at the end, so it shows how the
  // same cache's package list develops. After a frame the packages must be back at a count of 0
  // and the fill index at package 0; otherwise the next frame would go on adding behind the old
  // instances.
  const VertexCache& plain = scene.Manager->VertexCachePool().at("soldier").AllMeshEffects[0];
  EXPECT_EQ(plain.PackageList.size(), 3u);
  for (const InstancingPackage& package : plain.PackageList) EXPECT_EQ(package.InstancingCount, 0);  // emptied
  EXPECT_EQ(plain.RuntimePackageIndex, 0);

  // The same frame again draws the same; fewer units keep the packages.
  EXPECT_THAT(Counts(DrawsOf(scene.Frame(), DrawPass::Main)), ElementsAre(50, 50, 20));
  // Removing ids 31 to 120 leaves the first thirty units. They fit in one package, so one main
  // draw remains, while the list keeps the three packages it had grown to.
  for (int id = 31; id <= 120; ++id) scene.Manager->RemoveUnit(id);
  EXPECT_THAT(Counts(DrawsOf(scene.Frame(), DrawPass::Main)), ElementsAre(30));
  EXPECT_EQ(plain.PackageList.size(), 3u);
}

TEST(GpuDrawing, ASteadyFrameAllocatesNothingOnEitherPath) {
  // Both drawing paths run through the same mixture, since instanced packages and single-unit
  // packages fill their values differently.
  for (const bool instancing : {true, false}) {
    GpuDrawScene scene({{.Name = "soldier"}, {.Name = "rock", .Animated = false}}, SceneFacts(instancing));
    scene.Reset({"soldier", "rock"});
    scene.Time.DeltaTime = 1.0f / 60.0f;
    for (int i = 0; i < 70; ++i) {
      // Of the 70 units, 10 are rocks (i = 0, 7, ... 63) and 60 are soldiers. Sixty is more than
      // one package of 50 holds, so the instanced run also covers the step from a full package to
      // the next one.
      const std::int32_t unit = scene.Spawn(i % 7 == 0 ? "rock" : "soldier", {static_cast<float>(i), 0, 0});
      if (i % 7 != 0) scene.Manager->PlayClip(unit, 3);
      // Every fifth unit is outlined and every third hides its shadow, so the outline and shadow
      // passes draw only part of a package and have to pick instances out of it. A scene where all
      // units took part in each pass would not exercise that.
      if (i % 5 == 0) scene.Manager->SetOutlineRender(unit, true, 0.1f, {1, 1, 1, 1});
      if (i % 3 == 0) scene.Manager->UpdateUnitTransform(unit, {static_cast<float>(i), 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, true, {1, 1, 1});
    }
    // Spells out the steps of a frame so that the allocation count covers these calls and nothing
    // else. The order matters: animators advance first, then the instance data is collected, then
    // the draws are queued, and only then does the renderer consume the queue.
    auto frame = [&scene] {
      scene.Manager->UpdateAllAnimator();
      scene.Manager->ApplyBoneMatrix();
      scene.Manager->Render();
      scene.Renderer().RenderModels(Matrix4{});
    };
    // Two uncounted frames let lists, packages and buffers grow to the size this scene needs. Only
    // the third frame counts as steady.
    frame();
    frame();
    std::int64_t allocations = 0;
    {
      // The inner block limits counting to the frame. The count is read while the scope is still
      // alive, and the expectation runs after it has ended, so allocations made by the test
      // framework itself cannot enter the number.
      const ::VORN::Testing::AllocationCount::Scope counting;
      frame();
      allocations = counting.Count();
    }
    EXPECT_EQ(allocations, 0) << (instancing ? "instanced" : "one unit a draw");
    // Guards against a hollow zero: a frame that drew nothing would also allocate nothing.
    EXPECT_FALSE(scene.Renderer().RenderedModelDraws().empty());
  }
}

TEST(GpuDrawing, OneOutlinedUnitInAFullPackageDrawsExactlyThatInstance) {
  GpuDrawScene scene({{.Name = "soldier"}});
  scene.Reset({"soldier"});
  std::vector<std::int32_t> units;
  // Fifty units fill exactly one package, and the chosen unit sits in the middle of it. An outline
  // pass that drew the whole package, or its first instance, would show up in the count or in the
  // translation.
  for (int i = 0; i < 50; ++i) units.push_back(scene.Spawn("soldier", {static_cast<float>(i), 0, 0}));
  const std::int32_t outlined = units[17];
  // Three frames' worth of time at 30 frames a second. It has to be set before the clip is played
  // and the transform updated, because those calls use it to bring the unit to clip frame 3.
  scene.Time.DeltaTime = 3.0f / 30.0f;
  scene.Manager->PlayClip(outlined, 3);  // walk, clip index 1: texture frames from 10 on
  scene.Manager->UpdateUnitTransform(outlined, {17, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, false, {1, 1, 1});
  scene.Manager->SetOutlineRender(outlined, true, 0.3f, {1.0f, 0.5f, 0.0f, 0.2f});

  const auto outlines = DrawsOf(scene.Frame(), DrawPass::Outline);
  ASSERT_EQ(outlines.size(), 1u);
  const ModelDraw& draw = *outlines[0];
  EXPECT_EQ(draw.InstanceCount, 1);
  ASSERT_EQ(draw.Matrices.size(), 1u);
  EXPECT_EQ(TranslationX(draw.Matrices[0]), 17.0f);
  EXPECT_THAT(Values(draw, "outlineWidth"), ElementsAre(0.3f));
  EXPECT_THAT(Values(draw, "outlineColor"), ElementsAre(1.0f, 0.5f, 0.0f, 1.0f));  // alpha forced to 1
  // Walk begins at texture frame 10 and the unit is 3 frames into it: 10 + 3 = 13, with 14 as the
  // frame to blend towards. The other 49 units never played a clip, so a value taken from a
  // neighbour would differ.
  EXPECT_THAT(Values(draw, "frameIndex"), ElementsAre(13.0f));
  EXPECT_THAT(Values(draw, "nextFrameIndex"), ElementsAre(14.0f));
  EXPECT_EQ(draw.Material.Shader(), GpuShaders::AnimatedOutline);

  // Turned off the way the actor presentation does it: no outline pass at all.
  scene.Manager->SetOutlineRender(outlined, false, 0.0f, {0, 0, 0, 0});
  EXPECT_TRUE(DrawsOf(scene.Frame(), DrawPass::Outline).empty());
}

TEST(GpuDrawing, ShadowPassDrawsOnlyTheInstancesShowingTheirShadow) {
  GpuDrawScene scene({{.Name = "soldier"}});
  scene.Reset({"soldier"});
  for (int i = 0; i < 50; ++i) {
    const std::int32_t unit = scene.Spawn("soldier", {static_cast<float>(i), 0, 0});
    // Each unit gets its own height, 0.01 times its index, so the value found in the shadow pass
    // later reveals which entry of the package it was read from.
    scene.Manager->SetUnitShadowHeight(unit, 0.01f * static_cast<float>(i));
    scene.Manager->UpdateUnitTransform(unit, {static_cast<float>(i), 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, true, {1, 1, 1});
  }
  auto draws = scene.Frame();
  // With every instance hiding its shadow the pass is left out completely, while the main pass
  // still draws all fifty.
  EXPECT_TRUE(DrawsOf(draws, DrawPass::Shadow).empty());
  EXPECT_THAT(Counts(DrawsOf(draws, DrawPass::Main)), ElementsAre(50));

  // Unit 43 (instance 42) shows its shadow again.
  scene.Manager->UpdateUnitTransform(43, {42, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, false, {1, 1, 1});
  const auto shadows = DrawsOf(scene.Frame(), DrawPass::Shadow);
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(shadows[0]->InstanceCount, 1);
  EXPECT_EQ(TranslationX(shadows[0]->Matrices[0]), 42.0f);
  // Instance 42 carries 0.01 * 42 = 0.42. Matrix and property values must be picked with the same
  // index list: if only the matrices were filtered, the translation would be right but the height
  // would be that of instance 0.
  EXPECT_THAT(Values(*shadows[0], "shadowHeight"), ElementsAre(::testing::FloatEq(0.42f)));
  EXPECT_THAT(Values(*shadows[0], "frameIndex"), ElementsAre(0.0f));
}

TEST(GpuDrawing, HiddenUnitsAreNotDrawnAndNothingIsDrawnBeforeALoad) {
  GpuDrawScene scene({{.Name = "soldier"}});
  // Update without loaded models must neither fail nor queue a draw.
  scene.Manager->Update();
  EXPECT_TRUE(scene.Renderer().QueuedModelDraws().empty());
  scene.Load({"soldier"});
  const std::int32_t a = scene.Spawn("soldier");
  scene.Spawn("soldier");
  // A hidden unit stays in the table and merely does not enter a package, so making it visible
  // again brings it back without a new spawn.
  scene.Manager->SetVisible(a, false);
  EXPECT_THAT(Counts(DrawsOf(scene.Frame(), DrawPass::Main)), ElementsAre(1));
  scene.Manager->SetVisible(a, true);
  EXPECT_THAT(Counts(DrawsOf(scene.Frame(), DrawPass::Main)), ElementsAre(2));
}

// ---- Passes told apart by what they are ----

TEST(GpuDrawing, OutlineInSlotOneIsDrawn) {
  // A model that hides its shadow loses the trailing shadow pass, and an effect of one pass has
  // no shadow pass: both put the outline in slot 1.
  const std::string effects = R"(<MeshEffectCollection>
      <MeshEffect EffectName="plain"><Pass Mat="unit_main"/><Pass Mat="unit_shadow" IsShadowMat="true"/></MeshEffect>
      <MeshEffect EffectName="ghostly"><Pass Mat="ghost_main"/></MeshEffect>
    </MeshEffectCollection>)";
  GpuDrawScene scene({{.Name = "hider", .HideShadow = true}, {.Name = "soldier"}}, SceneFacts(), effects);
  scene.Reset({"hider", "soldier"});
  const VertexCache& hider = scene.Manager->VertexCachePool().at("hider").AllMeshEffects[0];
  // Two materials remain, main and outline. With a shadow pass the order would be main, shadow,
  // outline, so a fixed slot number cannot tell the kinds apart; HaveShadowPass and
  // OutlinePassIndex have to.
  ASSERT_EQ(hider.Prototype.Materials.size(), 2u);
  EXPECT_EQ(hider.Prototype.Materials[0].Name(), "unit_main");
  EXPECT_EQ(hider.Prototype.Materials[1].Shader(), GpuShaders::AnimatedOutline);
  EXPECT_FALSE(hider.HaveShadowPass);
  EXPECT_EQ(hider.OutlinePassIndex, 1);

  const std::int32_t a = scene.Spawn("hider");
  const std::int32_t b = scene.Spawn("soldier");
  scene.Manager->SetMeshEffect(b, scene.Manager->GetMeshEffectId("ghostly"));
  // The two widths differ so that each outline draw can be matched to its unit. Draws follow the
  // order of model names, so "hider" comes before "soldier".
  scene.Manager->SetOutlineRender(a, true, 0.1f, {1, 1, 1, 1});
  scene.Manager->SetOutlineRender(b, true, 0.2f, {1, 1, 1, 1});
  auto draws = scene.Frame();
  const auto outlines = DrawsOf(draws, DrawPass::Outline);
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_THAT(Values(*outlines[0], "outlineWidth"), ElementsAre(0.1f));
  EXPECT_THAT(Values(*outlines[1], "outlineWidth"), ElementsAre(0.2f));
  EXPECT_TRUE(DrawsOf(draws, DrawPass::Shadow).empty());
  // Neither outline pass was taken for a shadow pass.
  for (const ModelDraw* draw : outlines) EXPECT_EQ(draw->Properties.Find("shadowHeight"), nullptr);
}

// ---- Mesh effects ----

TEST(GpuDrawing, MeshEffectsDrawTheHighestAppliedId) {
  GpuDrawScene scene({{.Name = "soldier"}});
  scene.Reset({"soldier"});
  const std::int32_t unit = scene.Spawn("soldier");
  GpuAnimationManager& manager = *scene.Manager;
  // The reference is taken once and read after each step, so it always shows the current state of
  // the same unit.
  const GpuAnimator& animator = *manager.GetAnimatorInstance(unit);
  EXPECT_EQ(manager.GetMeshEffectId("fx5"), 5);
  EXPECT_EQ(manager.GetMeshEffectId("burning"), -1);

  // The steps run in sequence on one unit, so each row starts from the state the row above left.
  // Effect n occupies bit n - 1 of the mask, and the variant drawn is the highest bit set: with 2
  // and 5 applied the mask is 0b10010 and the variant 5, and removing 5 from 0b10011 falls back to
  // 2. Setting replaces the whole mask, setting 0 clears it, and an id outside 1 to 5 that is not
  // 0 changes nothing.
  const struct {
    const char* step;
    void (GpuAnimationManager::*operation)(std::int32_t, std::int32_t);
    std::int32_t effect;
    std::int32_t variant;
    std::int32_t mask;
  } steps[] = {
      {"apply 2", &GpuAnimationManager::ApplyMeshEffect, 2, 2, 0b10},
      {"apply 5", &GpuAnimationManager::ApplyMeshEffect, 5, 5, 0b10010},
      {"apply 1 under 5", &GpuAnimationManager::ApplyMeshEffect, 1, 5, 0b10011},
      {"remove 5", &GpuAnimationManager::RemoveMeshEffect, 5, 2, 0b11},
      {"remove 1", &GpuAnimationManager::RemoveMeshEffect, 1, 2, 0b10},
      {"remove 2", &GpuAnimationManager::RemoveMeshEffect, 2, 0, 0},
      {"set 3", &GpuAnimationManager::SetMeshEffect, 3, 3, 0b100},
      {"set -1 (an unknown name)", &GpuAnimationManager::SetMeshEffect, -1, 3, 0b100},
      {"set 6 (past the variants)", &GpuAnimationManager::SetMeshEffect, 6, 3, 0b100},
      {"apply 6 (past the variants)", &GpuAnimationManager::ApplyMeshEffect, 6, 3, 0b100},
      {"apply 40 (past the mask)", &GpuAnimationManager::ApplyMeshEffect, 40, 3, 0b100},
      {"set 0", &GpuAnimationManager::SetMeshEffect, 0, 0, 0},
  };
  for (const auto& step : steps) {
    (manager.*step.operation)(unit, step.effect);
    EXPECT_EQ(animator.CurrentCacheVariationId, step.variant) << step.step;
    EXPECT_EQ(animator.CurrentVariationMask, step.mask) << step.step;
  }

  // Goes from the bookkeeping to the drawing: the material that reaches the renderer must be that
  // of the chosen variant, and it must return to the plain one once all effects are removed.
  manager.ApplyMeshEffect(unit, 4);
  const auto main = DrawsOf(scene.Frame(), DrawPass::Main);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0]->Material.Name(), "fx4_main");
  manager.RemoveAllMeshEffect(unit);
  EXPECT_EQ(animator.CurrentCacheVariationId, 0);
  EXPECT_EQ(animator.CurrentVariationMask, 0);
  EXPECT_EQ(DrawsOf(scene.Frame(), DrawPass::Main)[0]->Material.Name(), "unit_main");
}

TEST(GpuDrawing, AUnitWithABadVariantIsSkippedNotTheFrame) {
  GpuDrawScene scene({{.Name = "soldier"}});
  scene.Reset({"soldier"});
  // Created after the load, so that only messages from the frame below are captured.
  Platform::CapturingLogSink log;
  scene.Spawn("soldier");
  const std::int32_t bad = scene.Spawn("soldier");
  scene.Spawn("soldier");
  // Written straight into the animator because SetMeshEffect and ApplyMeshEffect refuse 6; the
  // variants run from 0 to 5. The unit lies between two good ones, so the count of 2 also proves
  // that the loop goes on after skipping it.
  scene.Manager->GetAnimatorInstance(bad)->CurrentCacheVariationId = 6;
  EXPECT_THAT(Counts(DrawsOf(scene.Frame(), DrawPass::Main)), ElementsAre(2));
  EXPECT_THAT(log.Messages(Platform::LogLevel::Warning), ElementsAre(HasSubstr("soldier")));
}

// ---- Shadow type ----

TEST(GpuDrawing, ShadowTypeFollowsPreferenceDeviceAndLevel) {
  // Dynamic shadows need all of three things: the preference switched on, enough memory, and, on a
  // handheld only, a shader level of at least 41. The first row meets them at level 35 because it
  // is no handheld; each "simple" row breaks exactly one condition.
  const struct {
    const char* name;
    bool lowMemory, handheld;
    std::int32_t shaderLevel;
    std::int32_t preference;
    bool simple;
  } cases[] = {
      {"desktop", false, false, 35, 1, false},
      {"preference off", false, false, 35, 0, true},
      {"low memory", true, false, 35, 1, true},
      {"handheld below 41", false, true, 35, 1, true},
      {"handheld at 41", false, true, 41, 1, false},
  };
  for (const auto& c : cases) {
    Platform::DeviceFacts facts = SceneFacts();
    if (c.lowMemory) facts.SystemMemorySizeMb = 1024;
    facts.IsHandheld = c.handheld;
    facts.GraphicsShaderLevel = c.shaderLevel;
    GpuDrawScene scene({{.Name = "soldier"}}, facts);
    // The preference has to be in place before Reset, as nothing later in the loop asks for the
    // shadow type to be worked out again.
    scene.Preferences().SetInt("settings_dynamic_shadow", c.preference);
    scene.Reset();
    EXPECT_EQ(scene.Manager->UseSimpleShadow(), c.simple) << c.name;
  }
}

TEST(GpuDrawing, SwitchingToSimpleShadowsChangesEveryShadowPass) {
  GpuDrawScene scene({{.Name = "soldier"}, {.Name = "rock", .Animated = false}});
  scene.Reset({"soldier", "rock"});
  scene.Spawn("soldier");
  scene.Spawn("rock");
  // Each call draws a fresh frame, so it reports the shaders in use at that moment and not those
  // stored when the test began.
  auto shaderOfShadows = [&scene] {
    std::vector<std::string> shaders;
    for (const ModelDraw* draw : DrawsOf(scene.Frame(), DrawPass::Shadow)) shaders.push_back(draw->Material.Shader());
    return shaders;
  };
  // Trackers are drawn in model-name order: rock, then soldier.
  EXPECT_THAT(shaderOfShadows(), ElementsAre(GpuShaders::StaticShadow, GpuShaders::AnimatedShadow));
  // Remembered while shadows are dynamic: in that mode the shadow is drawn with the model's own
  // mesh, and the later checks need the id to see the mesh change and come back.
  const Platform::Host::MeshId soldierMesh = scene.Manager->VertexCachePool().at("soldier").AllMeshEffects[0].Prototype.Mesh;
  EXPECT_EQ(DrawsOf(scene.Frame(), DrawPass::Shadow)[1]->Mesh, soldierMesh);

  scene.Preferences().SetInt("settings_dynamic_shadow", 0);
  // Loaded models already own shadow materials, so the changed preference has to be carried into
  // them by this call.
  scene.Manager->UpdateShadowType(false);
  EXPECT_TRUE(scene.Manager->UseSimpleShadow());
  EXPECT_THAT(shaderOfShadows(), ElementsAre(GpuShaders::SimpleShadow, GpuShaders::SimpleShadow));
  for (const auto& [name, tracker] : scene.Manager->VertexCachePool()) {
    // Packages hold materials of their own beside those of the prototype. Both must be switched in
    // every variant, including variants no unit uses at present; a package left out would go on
    // drawing with the old shader. Slot 1 is the shadow here because both models have main, shadow
    // and outline passes in that order.
    for (const VertexCache& cache : tracker.AllMeshEffects) {
      EXPECT_EQ(cache.Prototype.Materials[1].Shader(), GpuShaders::SimpleShadow) << name;
      for (const InstancingPackage& package : cache.PackageList) EXPECT_EQ(package.Material[1].Shader(), GpuShaders::SimpleShadow);
    }
  }
  // The shadow is the flat unit quad now.
  const ModelDraw& shadow = *DrawsOf(scene.Frame(), DrawPass::Shadow)[1];
  ASSERT_NE(shadow.Mesh, soldierMesh);
  const Platform::Host::MeshData& quad = scene.Renderer().Meshes().at(shadow.Mesh);
  EXPECT_EQ(quad.Positions.size(), 4u);
  // Four corners and two triangles, 0-2-1 and 2-3-1, which share the edge between 1 and 2. They
  // run along it in opposite directions, so both have the same winding and face the same way.
  EXPECT_THAT(quad.Indices, ElementsAre(0, 2, 1, 2, 3, 1));

  // The level's choice keeps simple shadows after the preference comes back; without it the
  // dynamic shaders return.
  scene.Preferences().SetInt("settings_dynamic_shadow", 1);
  // Either reason is enough for simple shadows. With the preference back at 1 this flag alone must
  // keep them; only when it is cleared too do the dynamic shaders return.
  scene.Manager->IsSimpleShadowDevice = true;
  scene.Manager->UpdateShadowType(false);
  EXPECT_THAT(shaderOfShadows(), ElementsAre(GpuShaders::SimpleShadow, GpuShaders::SimpleShadow));
  scene.Manager->IsSimpleShadowDevice = false;
  scene.Manager->UpdateShadowType(false);
  EXPECT_THAT(shaderOfShadows(), ElementsAre(GpuShaders::StaticShadow, GpuShaders::AnimatedShadow));
  // Shader and mesh have to switch back together. A dynamic shadow shader on the flat quad would
  // not draw the soldier's outline on the ground.
  EXPECT_EQ(DrawsOf(scene.Frame(), DrawPass::Shadow)[1]->Mesh, soldierMesh);
}

// ---- Frame values ----

TEST(GpuDrawing, FrameValuesAreTextureFramesOfTheClips) {
  GpuDrawScene scene({{.Name = "soldier"}});
  scene.Reset({"soldier"});
  const std::int32_t idle = scene.Spawn("soldier");
  const std::int32_t walker = scene.Spawn("soldier");
  // A fractional number of frames, so that the whole part and the blend part can be told apart in
  // the values below.
  scene.Time.DeltaTime = 4.25f / 30.0f;
  scene.Manager->PlayClip(walker, 3);  // walk: clip index 1, 20 frames after idle's 10
  scene.Manager->UpdateUnitTransform(walker, {}, {0, 0, 0, 1}, {1, 1, 1}, false, {1, 1, 1});
  // Checked before drawing: if the animator were not at 4.25, the mismatch in the shader values
  // would point at the wrong place.
  ASSERT_FLOAT_EQ(scene.Manager->GetAnimatorInstance(walker)->CurrentFrame, 4.25f);
  (void)idle;

  // For the walker the animator's 4.25 is split up: 10 + 4 = 14 is the current texture frame, 15
  // the next, and 0.25 the progress between them. Both units share one draw, so each property
  // holds one entry per instance in spawn order.
  const auto main = DrawsOf(scene.Frame(), DrawPass::Main);
  ASSERT_EQ(main.size(), 1u);
  // The unit never played shows texture frame 0 and blends towards nothing.
  EXPECT_THAT(Values(*main[0], "frameIndex"), ElementsAre(0.0f, 14.0f));
  // A next frame of -1 means there is nothing to blend towards; its progress stays at 0.
  EXPECT_THAT(Values(*main[0], "nextFrameIndex"), ElementsAre(-1.0f, 15.0f));
  const std::vector<float> transition = Values(*main[0], "transitionProgress");
  ASSERT_EQ(transition.size(), 2u);
  EXPECT_EQ(transition[0], 0.0f);
  // Compared with a tolerance because the fraction comes from dividing by 30 and subtracting a
  // whole frame in float arithmetic.
  EXPECT_NEAR(transition[1], 0.25f, 1e-5f);
}

// ---- The shader values ----

TEST(GpuDrawing, EveryPassCarriesItsShaderValues) {
  // Extra puts a further attribute on the model's description; its light offset of 0.5 is looked
  // for on the shadow material below.
  GpuDrawScene scene({{.Name = "soldier", .UseTeamColor = true, .UnitRadius = 2.0f, .Extra = R"(ShadowLightOffset="0.5")"}});
  scene.Reset({"soldier"});
  const std::int32_t unit = scene.Spawn("soldier");
  scene.Manager->SetUnitTeamColor(unit, {1, 0, 0, 1}, {0, 0, 1, 1});
  scene.Manager->SetUnitTintColor(unit, {0.5f, 0.5f, 0.5f, 1}, 1, 0);
  scene.Manager->SetUnitShadowHeight(unit, 0.25f);
  // Without an outlined unit the outline pass would submit nothing, and the test could see only
  // two of the three passes.
  scene.Manager->SetOutlineRender(unit, true, 0.05f, {0, 1, 0, 1});
  const Platform::Host::TextureId boneTexture = scene.Manager->Models().FindAnimationTexture("soldier_anim")->BoneTexture;
  ASSERT_NE(boneTexture, 0u);
  ASSERT_NE(scene.Renderer().HalfFloatTextureBytes(boneTexture), nullptr);

  auto draws = scene.Frame();
  // The draws of a package come as main, shadow, outline, and the test addresses them below as 0,
  // 1 and 2. The count is asserted first so that the indexing cannot run past the end.
  ASSERT_EQ(draws.size(), 3u);
  // These values belong to every pass of an animated model, since shadow and outline must follow
  // the same pose as the main pass. If one of them lacked the bone texture or the frame values,
  // its shape would part from the body.
  for (const ModelDraw& draw : draws) {
    const Material& m = draw.Material;
    SCOPED_TRACE(m.Shader());
    EXPECT_FLOAT_EQ(MaterialValueOf<float>(m, "_modelHeight"), 3.0f);
    EXPECT_TRUE(m.IsKeywordEnabled("ANIM_BLENDING"));
    EXPECT_TRUE(m.IsKeywordEnabled("INSTANCING_ON"));
    EXPECT_TRUE(m.InstancingEnabled());
    EXPECT_EQ(MaterialValueOf<Platform::Host::TextureId>(m, "_boneTexture"), boneTexture);
    EXPECT_EQ(MaterialValueOf<std::int32_t>(m, "_boneTextureWidth"), 6);
    EXPECT_EQ(MaterialValueOf<std::int32_t>(m, "_boneTextureHeight"), 30);
    EXPECT_EQ(MaterialValueOf<std::int32_t>(m, "_boneTextureBlockWidth"), 3);
    EXPECT_EQ(MaterialValueOf<std::int32_t>(m, "_boneTextureBlockHeight"), 1);
    EXPECT_THAT(Values(draw, "frameIndex"), ElementsAre(0.0f));
    EXPECT_THAT(Values(draw, "nextFrameIndex"), ElementsAre(-1.0f));
    EXPECT_THAT(Values(draw, "transitionProgress"), ElementsAre(0.0f));
  }
  const ModelDraw& main = draws[0];
  EXPECT_EQ(main.Pass, DrawPass::Main);
  EXPECT_EQ(main.Material.Shader(), GpuShaders::AnimatedShader);
  EXPECT_EQ(MaterialValueOf<Platform::Host::TextureId>(main.Material, "_MainTex"), Testing::SceneTexture);
  EXPECT_TRUE(main.Material.IsKeywordEnabled("TEAM_RECOLOR"));
  EXPECT_EQ(main.Material.Find("_Src"), nullptr);  // opaque
  EXPECT_THAT(Values(main, "tintColor"), ElementsAre(0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_THAT(Values(main, "teamColor"), ElementsAre(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_THAT(Values(main, "secondTeamColor"), ElementsAre(0.0f, 0.0f, 1.0f, 1.0f));
  // Each pass carries only the instance values it needs: tint and team colours in the main pass,
  // height in the shadow pass, width and colour in the outline pass. The nullptr checks keep them
  // from spilling over.
  EXPECT_EQ(main.Properties.Find("shadowHeight"), nullptr);

  const ModelDraw& shadow = draws[1];
  EXPECT_EQ(shadow.Pass, DrawPass::Shadow);
  EXPECT_EQ(shadow.Material.Shader(), GpuShaders::AnimatedShadow);
  EXPECT_FLOAT_EQ(MaterialValueOf<float>(shadow.Material, "_shadowHeightOffset"), 0.015f);
  EXPECT_FLOAT_EQ(MaterialValueOf<float>(shadow.Material, "_shadowLightOffset"), 0.5f);
  EXPECT_THAT(Values(shadow, "shadowHeight"), ElementsAre(0.25f));
  EXPECT_EQ(shadow.Properties.Find("tintColor"), nullptr);
  EXPECT_EQ(shadow.Material.Find("_MainTex"), nullptr);

  const ModelDraw& outline = draws[2];
  EXPECT_EQ(outline.Pass, DrawPass::Outline);
  EXPECT_EQ(outline.Material.Shader(), GpuShaders::AnimatedOutline);
  EXPECT_THAT(Values(outline, "outlineWidth"), ElementsAre(0.05f));
  EXPECT_THAT(Values(outline, "outlineColor"), ElementsAre(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(outline.Properties.Find("tintColor"), nullptr);

  // Team recolouring only on the plain look, and only when the model asks for it.
  const MeshEffectTracker& tracker = scene.Manager->VertexCachePool().at("soldier");
  // The same model asks for team colours, yet its first effect variant does not get the keyword.
  // It does get the model's main texture, as the next check shows.
  EXPECT_FALSE(tracker.AllMeshEffects[1].Prototype.Materials[0].IsKeywordEnabled("TEAM_RECOLOR"));
  EXPECT_EQ(MaterialValueOf<Platform::Host::TextureId>(tracker.AllMeshEffects[1].Prototype.Materials[0], "_MainTex"),
            Testing::SceneTexture);
}

TEST(GpuDrawing, TransparentAndStaticModelsGetTheirSettings) {
  GpuDrawScene scene({{.Name = "glass", .Transparent = true, .Extra = R"(RenderQueueOffset="3")"},
                      {.Name = "pane", .Animated = false, .Transparent = true},
                      {.Name = "rock", .Animated = false},
                      {.Name = "bare", .Animated = false, .HasMesh = false}});
  scene.Reset({"glass", "pane", "rock", "bare"});
  const auto& pool = scene.Manager->VertexCachePool();

  const VertexCache& glass = pool.at("glass").AllMeshEffects[0];
  // An index of -1 marks a cache without an outline pass. Transparent models have none, so two
  // materials remain although the model is animated and casts a shadow.
  EXPECT_EQ(glass.OutlinePassIndex, -1);
  ASSERT_EQ(glass.Prototype.Materials.size(), 2u);  // main and shadow, no outline
  const Material& glassMain = glass.Prototype.Materials[0];
  EXPECT_EQ(MaterialValueOf<std::int32_t>(glassMain, "_Src"), 5);
  EXPECT_EQ(MaterialValueOf<std::int32_t>(glassMain, "_Dst"), 10);
  EXPECT_EQ(MaterialValueOf<std::int32_t>(glassMain, "_ZWrite"), 0);
  EXPECT_EQ(glassMain.RenderQueue(), 2473);
  // The alpha test value and the SCRIPTDRAW keyword are checked on the static transparent model
  // below; an animated transparent one does not receive the alpha test value.
  EXPECT_EQ(glassMain.Find("_AlphaTest"), nullptr);
  EXPECT_FALSE(glassMain.IsKeywordEnabled("TEAM_RECOLOR"));
  EXPECT_EQ(pool.at("glass").AllMeshEffects[1].Prototype.Materials[0].Find("_Src"), nullptr);  // variant 0 only

  const VertexCache& pane = pool.at("pane").AllMeshEffects[0];
  const Material& paneMain = pane.Prototype.Materials[0];
  EXPECT_TRUE(pane.IsStatic);
  EXPECT_EQ(paneMain.Name(), "prop_main");
  EXPECT_EQ(MaterialValueOf<std::int32_t>(paneMain, "_AlphaTest"), 6);
  EXPECT_TRUE(paneMain.IsKeywordEnabled("SCRIPTDRAW"));
  EXPECT_FALSE(paneMain.IsKeywordEnabled("CUT_OUT"));
  EXPECT_EQ(pane.Prototype.Materials[1].Shader(), GpuShaders::StaticShadow);

  const VertexCache& rock = pool.at("rock").AllMeshEffects[0];
  // An opaque static model has the same three slots as an animated one but with the static
  // shaders, and neither a bone texture name nor the blending keyword.
  ASSERT_EQ(rock.Prototype.Materials.size(), 3u);
  EXPECT_EQ(rock.Prototype.Materials[2].Shader(), GpuShaders::StaticOutline);
  EXPECT_TRUE(rock.Prototype.BoneTextureName.empty());
  EXPECT_FALSE(rock.Prototype.Materials[0].IsKeywordEnabled("ANIM_BLENDING"));

  // A static model draws no frame values; one without a mesh draws the empty mesh.
  scene.Spawn("rock");
  scene.Spawn("bare");
  auto draws = scene.Frame();
  // Without this the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(draws.empty());
  for (const ModelDraw& draw : draws) EXPECT_EQ(draw.Properties.Find("frameIndex"), nullptr);
  const VertexCache& bare = pool.at("bare").AllMeshEffects[0];
  // The static model without geometry still refers to a mesh known to the renderer, one with no
  // positions, so it can be spawned and drawn like the others.
  EXPECT_TRUE(scene.Renderer().Meshes().at(bare.Prototype.Mesh).Positions.empty());
}

TEST(GpuDrawing, AMaterialThatDoesNotResolveDrawsWithTheManagersShader) {
  // One unknown address stands in for both kinds of model and both kinds of pass.
  const std::string effects = R"(<MeshEffectCollection>
      <MeshEffect EffectName="plain"><Pass Mat="missing_main" StaticMat="missing_main"/>
        <Pass Mat="missing_main" StaticMat="missing_main" IsShadowMat="true"/></MeshEffect>
    </MeshEffectCollection>)";
  GpuDrawScene scene({{.Name = "soldier"}, {.Name = "rock", .Animated = false}}, SceneFacts(), effects);
  // Created before the load, because materials are resolved there; no frame is drawn in this test.
  Platform::CapturingLogSink log;
  scene.Reset({"soldier", "rock"});
  const VertexCache& soldier = scene.Manager->VertexCachePool().at("soldier").AllMeshEffects[0];
  // The address is the same everywhere, so the replacement shader can depend only on the kind of
  // model and the kind of pass: four combinations, four shaders.
  EXPECT_EQ(soldier.Prototype.Materials[0].Shader(), GpuShaders::AnimatedShader);
  EXPECT_EQ(soldier.Prototype.Materials[1].Shader(), GpuShaders::AnimatedShadow);
  const VertexCache& rock = scene.Manager->VertexCachePool().at("rock").AllMeshEffects[0];
  EXPECT_EQ(rock.Prototype.Materials[0].Shader(), GpuShaders::StaticShader);
  EXPECT_EQ(rock.Prototype.Materials[1].Shader(), GpuShaders::StaticShadow);
  // Two models and several passes name the address, yet it is reported once.
  EXPECT_THAT(log.Messages(Platform::LogLevel::Warning), ElementsAre(HasSubstr("missing_main")));
}

// ---- Devices without instancing ----

TEST(GpuDrawing, WithoutInstancingEveryUnitIsItsOwnPackageDrawnWithSingleValues) {
  GpuDrawScene scene({{.Name = "soldier"}}, SceneFacts(false));
  scene.Reset({"soldier"});
  EXPECT_FALSE(scene.Manager->UseInstancing());
  // A package size of 1 lets this path use the same package code: each unit fills a package, and
  // each package becomes one draw per pass.
  EXPECT_EQ(scene.Manager->InstancingPackageSize(), 1);
  const std::int32_t plain = scene.Spawn("soldier", {1, 0, 0});
  const std::int32_t outlined = scene.Spawn("soldier", {2, 0, 0});
  const std::int32_t shadowless = scene.Spawn("soldier", {3, 0, 0});
  scene.Manager->SetOutlineRender(outlined, true, 0.4f, {1, 0, 0, 1});
  scene.Manager->UpdateUnitTransform(shadowless, {3, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, true, {1, 1, 1});
  scene.Manager->SetUnitTeamColor(plain, {0, 1, 0, 1}, {0, 0, 0, 1});
  (void)plain;

  auto draws = scene.Frame();
  // Main for all three, shadow for two, outline for one.
  ASSERT_EQ(draws.size(), 6u);
  for (const ModelDraw& draw : draws) {
    EXPECT_FALSE(draw.Instanced);
    // Without instancing the keywords are off, and each property is a single value instead of an
    // array with one entry. Blending between frames is switched off too, though the frame index is
    // still written.
    EXPECT_EQ(draw.InstanceCount, 1);
    EXPECT_FALSE(draw.Material.IsKeywordEnabled("INSTANCING_ON"));
    EXPECT_FALSE(draw.Material.IsKeywordEnabled("ANIM_BLENDING"));
    EXPECT_FALSE(draw.Material.InstancingEnabled());
    for (const auto& entry : draw.Properties.Entries()) EXPECT_FALSE(entry.IsArray) << entry.Name;
    EXPECT_THAT(Values(draw, "frameIndex"), ElementsAre(0.0f));
  }
  const auto main = DrawsOf(draws, DrawPass::Main);
  ASSERT_EQ(main.size(), 3u);
  EXPECT_THAT(Values(*main[0], "teamColor"), ElementsAre(0.0f, 1.0f, 0.0f, 1.0f));
  const auto shadows = DrawsOf(draws, DrawPass::Shadow);
  ASSERT_EQ(shadows.size(), 2u);
  // The third unit hides its shadow, so the second shadow draw is the unit at x = 2.
  EXPECT_EQ(TranslationX(shadows[1]->Matrices[0]), 2.0f);
  const auto outlines = DrawsOf(draws, DrawPass::Outline);
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_EQ(TranslationX(outlines[0]->Matrices[0]), 2.0f);
  EXPECT_THAT(Values(*outlines[0], "outlineWidth"), ElementsAre(0.4f));
  // One package per unit, where the instanced path would have put all three into one.
  EXPECT_EQ(scene.Manager->VertexCachePool().at("soldier").AllMeshEffects[0].PackageList.size(), 3u);
}

TEST(GpuDrawing, LowMemoryDevicesMakePackagesOnlyWhenNeeded) {
  Platform::DeviceFacts facts = SceneFacts();
  facts.SystemMemorySizeMb = 1024;
  GpuDrawScene scene({{.Name = "soldier"}}, facts);
  scene.Reset({"soldier"});
  // With little memory the load makes no packages for any variant. The first frame then makes one
  // only for the variant in use, and variant 1 stays empty.
  EXPECT_FALSE(scene.Manager->PreLoadPackage());
  const MeshEffectTracker& tracker = scene.Manager->VertexCachePool().at("soldier");
  for (const VertexCache& cache : tracker.AllMeshEffects) EXPECT_TRUE(cache.PackageList.empty());
  scene.Spawn("soldier");
  EXPECT_THAT(Counts(DrawsOf(scene.Frame(), DrawPass::Main)), ElementsAre(1));
  EXPECT_EQ(tracker.AllMeshEffects[0].PackageList.size(), 1u);
  EXPECT_TRUE(tracker.AllMeshEffects[1].PackageList.empty());

  // The counterpart with enough memory: each variant has one package right after the load, before
  // any unit is spawned or any frame drawn.
  GpuDrawScene roomy({{.Name = "soldier"}});
  roomy.Reset({"soldier"});
  for (const VertexCache& cache : roomy.Manager->VertexCachePool().at("soldier").AllMeshEffects) {
    EXPECT_EQ(cache.PackageList.size(), 1u);
  }
}

// ---- Set-up and spawning ----

TEST(GpuDrawing, InitNeedsTheStaticAndTheAnimatedShader) {
  // The static shader is looked for first, so with no shader at all its message is the one
  // reported.
  const struct {
    std::vector<std::string> shaders;
    const char* error;
  } cases[] = {
      {{"AnimationInstancing/Mobile_VertLit"}, "static Shader not find!"},
      {{"Props/MobileDiffuse"}, "gpu animation Shader not find!"},
      {{}, "static Shader not find!"},
  };
  for (const auto& c : cases) {
    Platform::Host::RecordingRenderer renderer;
    renderer.SetShaders({c.shaders.begin(), c.shaders.end()});
    GpuAnimationManager manager(renderer, nullptr);
    try {
      manager.Init();
      // Reached only if Init returns normally. An exception of another type is not caught here and
      // fails the test through the framework.
      ADD_FAILURE() << "Init did not fail for " << c.error;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(GpuDrawing, SpawningNeedsDrawDataAndLeavesNoUnitWhenItFails) {
  GpuDrawScene scene({{.Name = "soldier"}, {.Name = "meshless", .HasMesh = false}});
  Platform::CapturingLogSink log;
  scene.Reset({"soldier", "meshless"});
  GpuAnimationManager& manager = *scene.Manager;
  EXPECT_THAT(log.Messages(Platform::LogLevel::Warning), ElementsAre(HasSubstr("meshless")));
  // An animated model without a mesh gets no draw data, which is warned about during the load and
  // becomes an error only when a unit is spawned. Type 7 lies past the loaded types and fails in
  // its own way.
  EXPECT_THROW(scene.Spawn("meshless"), std::runtime_error);
  EXPECT_THROW(manager.SpawnNewUnit(7, 0, {}, {0, 0, 0, 1}), std::out_of_range);
  // A failed spawn uses up no id and leaves no half-made animator, so the first good unit below
  // still gets id 1.
  EXPECT_EQ(manager.CurrentId(), 0);
  EXPECT_EQ(manager.AnimatorCollection()->Count(), 0u);

  // Every overload sets what it takes.
  const std::int32_t soldier = manager.GetAnimationTypeId("soldier");
  // The rotation is passed with w = 2 on purpose, to see it stored with length 1.
  const std::int32_t a = manager.SpawnNewUnit(soldier, 0, {1, 2, 3}, {0, 0, 0, 2}, {1, 0, 0, 1}, {0, 1, 0, 1});
  const std::int32_t b = manager.SpawnNewUnit("soldier", 0, {0, 0, 0}, {0, 0, 0, 1}, Vector3{2, 2, 2});
  const std::int32_t c = manager.SpawnNewUnit(soldier, 0, {}, {0, 0, 0, 1}, {3, 3, 3}, true, {0.5f, 0.5f, 0.5f});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(c, 3);
  const GpuAnimator& first = *manager.GetAnimatorInstance(a);
  EXPECT_EQ(first.TeamColor, (Color{1, 0, 0, 1}));
  EXPECT_EQ(first.TintColor, (Color{0, 1, 0, 1}));
  EXPECT_EQ(first.RootRotation().w, 1.0f);  // normalised
  EXPECT_THAT(first.CacheVariations, ElementsAre(0, 1, 2, 3, 4, 5));
  EXPECT_EQ(manager.GetAnimatorInstance(b)->Scale.x, 2.0f);
  const GpuAnimator& third = *manager.GetAnimatorInstance(c);
  EXPECT_TRUE(third.HideShadow());
  EXPECT_EQ(third.InitialScale.x, 0.5f);
  // Scale and initial scale multiply: 3 * 0.5 = 1.5 on the matrix diagonal.
  EXPECT_FLOAT_EQ(third.LocalToWorldMatrix().At(0, 0), 1.5f);

  // Per-unit operations reject ids that are not present; removal ignores them.
  EXPECT_THROW(manager.SetMeshEffect(99, 1), NoSuchUnitError);
  EXPECT_THROW(manager.SetOutlineRender(99, true, 1, {}), NoSuchUnitError);
  EXPECT_NO_THROW(manager.RemoveUnit(99));

  // Clear drops the units; ids go on and the models stay.
  manager.Clear();
  EXPECT_EQ(manager.AnimatorCollection()->Count(), 0u);
  EXPECT_TRUE(scene.Frame().empty());
  // Three units were made before Clear, so the next id is 4. Ids are not handed out again, and an
  // old id cannot come to mean a new unit.
  EXPECT_EQ(scene.Spawn("soldier"), 4);
  EXPECT_EQ(scene.Frame().size(), 2u);
}

TEST(GpuDrawing, CollectionDrawingAndEachPassAreTracedWithTheFrameCount) {
  using Platform::TraceEventKind;
  using Platform::TraceRecorder;
  GpuDrawScene scene({{.Name = "soldier"}});
  scene.Reset({"soldier"});
  scene.Spawn("soldier");
  // An arbitrary frame number that each slice must carry as its argument.
  scene.Time.FrameCount = 41;
  // The recorder is shared by the whole process, so events left by earlier tests are dropped
  // before recording starts.
  TraceRecorder::Instance().Clear();
  PerfettoHelper::PerfettoStartTracing(1024);
  scene.Frame();  // a main and a shadow draw; the outline pass is skipped
  PerfettoHelper::PerfettoStopTracing("");
  std::vector<std::string> slices;
  for (const Platform::TraceEvent& event : TraceRecorder::Instance().Events()) {
    // Only the beginnings are listed by name. That each has its end is checked afterwards through
    // the open slices and the unmatched ends, both of which must be 0.
    if (event.kind != TraceEventKind::Begin) continue;
    slices.push_back(TraceRecorder::Instance().NameOf(event.name));
    EXPECT_EQ(event.track, Platform::TraceTrack::Presentation);
    ASSERT_EQ(event.arguments.size(), 1u);
    EXPECT_EQ(event.arguments[0].name, PerfettoHelper::Frame());
    EXPECT_EQ(event.arguments[0].value, (Platform::TraceArgument{0, 41}.value));
  }
  // Three passes are prepared but only two are drawn: preparation finds that the outline pass has
  // no instances, and so no DrawCall slice follows the last one.
  EXPECT_THAT(slices, ElementsAre("GpuAnimationManager.ApplyBoneMatrix", "GpuAnimationManager.Render",
                                  "GpuAnimationManager.Render.PrepareDrawCall", "GpuAnimationManager.Render.DrawCall",
                                  "GpuAnimationManager.Render.PrepareDrawCall", "GpuAnimationManager.Render.DrawCall",
                                  "GpuAnimationManager.Render.PrepareDrawCall"));
  EXPECT_EQ(TraceRecorder::Instance().OpenSlices(Platform::TraceTrack::Presentation), 0);
  EXPECT_EQ(TraceRecorder::Instance().UnmatchedEnds(), 0);
  TraceRecorder::Instance().Clear();
}

TEST(GpuDrawing, InitAgainAndDestructionReleaseWhatTheManagerMade) {
  GpuDrawScene scene({{.Name = "soldier"}, {.Name = "bare", .Animated = false, .HasMesh = false}});
  scene.Reset({"soldier", "bare"});
  auto& renderer = scene.Renderer();
  // The ids are noted while the manager still knows them. After Init or destruction they can no
  // longer be looked up, only tested against the renderer.
  const Platform::Host::TextureId bone = scene.Manager->Models().FindAnimationTexture("soldier_anim")->BoneTexture;
  scene.Spawn("soldier");
  // The flat quad appears as a draw's mesh only under simple shadows, so they are switched on to
  // learn its id.
  scene.Manager->IsSimpleShadowDevice = true;
  scene.Manager->UpdateShadowType(false);
  const Platform::Host::MeshId quad = DrawsOf(scene.Frame(), DrawPass::Shadow)[0]->Mesh;
  const Platform::Host::MeshId empty = scene.Manager->VertexCachePool().at("bare").AllMeshEffects[0].Prototype.Mesh;
  ASSERT_TRUE(renderer.Textures().contains(bone));

  // Init discards units, models and bone textures; drawing stops until the next load.
  scene.Manager->Init();
  EXPECT_FALSE(renderer.Textures().contains(bone));
  EXPECT_TRUE(scene.Manager->VertexCachePool().empty());
  EXPECT_EQ(scene.Manager->AnimatorCollection()->Count(), 0u);
  EXPECT_EQ(scene.Manager->GetAnimationTypeId("soldier"), -1);
  // Draws still queued from before are thrown away, so that anything found in the queue afterwards
  // must come from the Update call.
  renderer.DiscardModelDraws();
  scene.Manager->Update();
  EXPECT_TRUE(renderer.QueuedModelDraws().empty());

  // Destruction frees the meshes it made itself and the bone textures of a later load.
  scene.Load({"soldier"});
  const Platform::Host::TextureId reloaded = scene.Manager->Models().FindAnimationTexture("soldier_anim")->BoneTexture;
  ASSERT_TRUE(renderer.Textures().contains(reloaded));
  // The renderer belongs to the scene and outlives the manager, so it can still be asked what was
  // released.
  scene.Manager.reset();
  EXPECT_FALSE(renderer.Textures().contains(reloaded));
  EXPECT_FALSE(renderer.HasMesh(quad));
  EXPECT_FALSE(renderer.HasMesh(empty));
}

TEST(GpuDrawing, FilteredSubArrayIsTheArrayItselfWhenEveryEntryIsTaken) {
  const std::vector<float> values = {10, 11, 12, 13};
  std::vector<float> buffer(4, -1.0f);
  const std::vector<std::int32_t> all = {0, 1, 2, 3};
  const std::vector<std::int32_t> some = {3, 1};
  const std::span<const float> whole = GetFilteredSubArray<float>(values, all, 4, buffer);
  // When all entries are taken the result is the source array itself, recognised by its address,
  // and nothing is copied. Otherwise the entries are gathered in the order of the index list, here
  // 3 then 1, giving 13 and 11, and the result lies in the caller's buffer. It is then valid only
  // until that buffer is filled again.
  EXPECT_EQ(whole.data(), values.data());
  const std::span<const float> picked = GetFilteredSubArray<float>(values, some, 2, buffer);
  EXPECT_EQ(picked.data(), buffer.data());
  EXPECT_THAT(std::vector<float>(picked.begin(), picked.end()), ElementsAre(13.0f, 11.0f));
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
