// Prop-model units on the recording renderer: loading templates by name, pooling and reuse,
// mesh-effect swaps (the lowest applied id shows), the shadow toggle, bounds, visibility, the
// removal pass and the drawn matrices.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Animation/Props/PropModelManager.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/log/Log.h"
#include "tests/Animation/Props/UnitAssetFolder.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Platform::Host::DrawPass;
using Platform::Host::Material;
using Platform::Host::ModelDraw;

// The identity rotation, with the components in the order x, y, z, w.
constexpr Quaternion NoTurn{0, 0, 0, 1};

// One renderer and one box mesh, two materials on it: the crate's main look and its own copy of
// the shadow material once spawned.
const char* CrateTemplate = R"(<PropTemplate Name="crate">
  <Node Name="crate">
    <MeshRenderer Mesh="mesh/box"><Material Shader="Props/MobileDiffuse" Texture="tex/crate"/></MeshRenderer>
    <Node Name="flag" Position="0 2 0">
      <MeshRenderer Mesh="mesh/tall" Enabled="false"><Material Shader="Props/MobileDiffuse"/></MeshRenderer>
    </Node>
  </Node>
</PropTemplate>)";

// A mesh five units away from the template's origin.
const char* OffsetTemplate = R"(<PropTemplate Name="offset">
  <Node Name="offset"><Node Name="far" Position="5 0 0">
    <MeshRenderer Mesh="mesh/box"><Material Shader="Props/MobileDiffuse"/></MeshRenderer>
  </Node></Node>
</PropTemplate>)";

// Builds four effects whose ids are their positions in the list: plain is 0, fx1 is 1, fx2 is 2
// and fx3 is 3. Each has a main pass and a shadow pass, and the material addresses carry the
// effect's name, such as fx2_main and fx2_shadow, so a draw reveals which effect produced it.
std::string MeshEffects() {
  std::string text = "<MeshEffectCollection>";
  for (const std::string name : {"plain", "fx1", "fx2", "fx3"}) {
    text += "<MeshEffect EffectName=\"" + name + "\"><Pass Mat=\"a\" StaticMat=\"" + name +
            "_main\"/><Pass Mat=\"b\" StaticMat=\"" + name + "_shadow\" IsShadowMat=\"true\"/></MeshEffect>";
  }
  return text + "</MeshEffectCollection>";
}

// Joins a folder of asset files, a recording renderer and one manager. A test loads names, spawns
// units and then reads what a frame submitted. Members are destroyed in reverse order, so the
// manager goes first and the folder last.
class PropScene {
 public:
  PropScene() {
    // The catalogue covers the loading cases: two names on one address, a template that fails to
    // parse, and a name whose file does not appear in the asset list below.
    m_folder.Write("models.xml", R"(<AnimationModelCollection>
        <Prop Name="crate" Address="Assets/Props/crate.prop"/>
        <Prop Name="box" Address="Assets/Props/crate.prop"/>
        <Prop Name="offset" Address="Assets/Props/offset.prop"/>
        <Prop Name="broken" Address="Assets/Props/broken.prop"/>
        <Prop Name="absent" Address="Assets/Props/absent.prop"/>
      </AnimationModelCollection>)");
    m_folder.Write("crate.prop", CrateTemplate);
    m_folder.Write("offset.prop", OffsetTemplate);
    m_folder.Write("broken.prop", "<PropTemplate Name=\"broken\"><Node Name=\"x\"><Bogus/></Node></PropTemplate>");
    m_folder.List(R"({"assets": [
        {"address": "Assets/BakedAssets/Preset/AnimationModelCollection.asset", "type": "AnimationModelCollection", "file": "models.xml"},
        {"address": "Assets/Props/crate.prop", "type": "PropTemplate", "file": "crate.prop"},
        {"address": "Assets/Props/offset.prop", "type": "PropTemplate", "file": "offset.prop"},
        {"address": "Assets/Props/broken.prop", "type": "PropTemplate", "file": "broken.prop"}]})");
    // FromFile takes the text of the file, not a path, so the collection needs no entry in the
    // folder.
    auto effects = std::static_pointer_cast<MeshEffectCollection>(MeshEffectCollection::FromFile(MeshEffects()));
    Effects = effects;
    Reset();
  }

  // Replaces the manager with a new one on the same renderer. Loaded templates and units go with
  // the old manager, so a test that calls this has to load again. Effects must be set beforehand,
  // since Init receives it here.
  void Reset(bool withEffects = true) {
    Manager.reset();
    PropDrawAssets assets;
    // The bounds are given as centre and half size: the box spans -1 to 1 on each axis, and the
    // tall mesh spans -2 to 2 in y, which the flag's position moves to 0 to 4. The triangle itself
    // does not match these bounds, so only the bounds matter to the tests.
    assets.LoadMesh = [this](const std::string& address) -> std::optional<PropMesh> {
      Platform::Host::MeshData data;
      data.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
      data.Indices = {0, 1, 2};
      if (address == "mesh/box") return PropMesh{Renderer.CreateMesh(data), {{0, 0, 0}, {1, 1, 1}}};
      if (address == "mesh/tall") return PropMesh{Renderer.CreateMesh(data), {{0, 0, 0}, {0.5f, 2, 0.5f}}};
      return std::nullopt;
    };
    // The 7 is what later checks look for in _MainTex to prove that the crate's own texture
    // reached a draw; other addresses give 0.
    assets.LoadTexture = [](const std::string& address) { return address == "tex/crate" ? 7u : 0u; };
    // Accepts whatever address it is given and stores it as the material's name, which is how
    // MaterialNames can tell effect materials from those of the template. The suffix alone decides
    // the shader.
    assets.LoadMaterial = [](const std::string& address) -> std::optional<Material> {
      Material material(address.ends_with("_shadow") ? "Props/Shadow" : "Props/MobileDiffuse");
      material.SetName(address);
      return material;
    };
    Manager = std::make_unique<PropModelManager>(Renderer, std::move(assets));
    Manager->Init(nullptr, withEffects ? Effects : nullptr);
  }

  void Load(std::vector<std::string> names) { m_folder.Run(Manager->ASyncLoadUnits(std::move(names))); }

  // An unknown name becomes type id -1, which SpawnNewUnit refuses with out_of_range, so a
  // mistyped name fails loudly.
  std::int32_t Spawn(const std::string& name, Vector3 position = {}, bool hideShadow = false) {
    return Manager->SpawnNewUnit(Manager->GetAnimationTypeId(name), 0, position, NoTurn, {1, 1, 1}, hideShadow, {1, 1, 1});
  }

  // Returns the model draws of one rendered frame, so the size of the result is the number of
  // draws in that frame alone.
  std::vector<ModelDraw> Frame() {
    return Testing::UnitAssetFolder::Frame(Renderer, [this] { Manager->Render(); });
  }

  const std::vector<std::string>& StartedLoads() const { return m_folder.StartedLoads(); }

 private:
  Testing::UnitAssetFolder m_folder;

 public:
  std::shared_ptr<const MeshEffectCollection> Effects;
  Platform::Host::RecordingRenderer Renderer;
  std::unique_ptr<PropModelManager> Manager;  // last: goes before the renderer
};

// The names of the materials each draw used, in submission order.
std::vector<std::string> MaterialNames(const std::vector<ModelDraw>& draws) {
  std::vector<std::string> names;
  for (const ModelDraw& draw : draws) names.push_back(draw.Material.Name().empty() ? draw.Material.Shader() : draw.Material.Name());
  return names;
}

// Covers a whole batch with duplicates and failures: one bad name must not stop the others, and a
// failed name must not end up in the cache.
TEST(PropModelLoading, NamesResolveThroughTheCatalogueAndSharedAddressesLoadOnce) {
  // Created before the scene so that it also captures messages logged while the scene is being set
  // up.
  Platform::CapturingLogSink log;
  PropScene scene;
  scene.Load({"crate", "box", "crate", "broken", "offset", "absent", "not-listed"});
  // crate and box share one address: one load, both names cached; the broken template is logged
  // and the rest of the batch still loads.
  EXPECT_THAT(scene.StartedLoads(), ElementsAre("Assets/BakedAssets/Preset/AnimationModelCollection.asset",
                                                "Assets/Props/crate.prop", "Assets/Props/broken.prop",
                                                "Assets/Props/offset.prop"));
  EXPECT_THAT(scene.Manager->PrefabNames(), ElementsAre("crate", "box", "offset"));
  // Loading counts as finished although some names failed; a caller waiting on this would
  // otherwise never proceed.
  EXPECT_TRUE(scene.Manager->FinishLoading());
  // The match is exact: a name without a file and a name outside the catalogue add no message at
  // the error level.
  EXPECT_THAT(log.Messages(Platform::LogLevel::Error), ElementsAre(HasSubstr("broken")));
  EXPECT_EQ(scene.Manager->GetAnimationTypeId("broken"), -1);
  // The 9s make sure the call really writes zeros for an unknown name instead of leaving the
  // arguments alone.
  Vector3 centre{9, 9, 9};
  float radius = 9;
  scene.Manager->GetUnitBoundsInfo("absent", centre, radius);
  EXPECT_EQ(centre, (Vector3{0, 0, 0}));
  EXPECT_EQ(radius, 0.0f);

  // A name already cached is not loaded again.
  scene.Load({"crate", "offset"});
  // The four are the catalogue and the three prop files of the first batch, so the second batch
  // started nothing.
  EXPECT_EQ(scene.StartedLoads().size(), 4u);
}

TEST(PropModelLoading, BoundsAlwaysHoldTheTemplateOrigin) {
  PropScene scene;
  scene.Load({"offset", "crate"});
  Vector3 centre;
  float radius = 0;
  // The box x 4..6 grown to hold the origin: x 0..6, y and z -1..1.
  scene.Manager->GetUnitBoundsInfo("offset", centre, radius);
  EXPECT_EQ(centre, (Vector3{3, 0, 0}));
  // The radius is the largest half extent, not the length of the diagonal: the half extents are
  // (3, 1, 1), which gives 3, where the diagonal would give about 3.32.
  EXPECT_EQ(radius, 3.0f);
  // The crate's disabled flag (0..4 above a box -1..1) still counts: y -1..4.
  scene.Manager->GetUnitBoundsInfo("crate", centre, radius);
  EXPECT_EQ(centre, (Vector3{0, 1.5f, 0}));
  // Here y runs from -1 to 4, so the centre is at 1.5 and the half extent is 2.5, larger than the
  // 1 of x and z.
  EXPECT_EQ(radius, 2.5f);
}

// One template renderer yields two draws that share a unit's transform, and the shadow draw can be
// switched on and off without touching the main one.
TEST(PropModelUnits, DrawsMainAndShadowWithTheUnitsMatrixAndHidesTheShadowOnRequest) {
  PropScene scene;
  scene.Load({"crate"});
  const std::int32_t unit = scene.Spawn("crate", {2, 0, 3});
  scene.Manager->UpdateUnitTransform(unit, {4, 1, 5}, Platform::Host::Euler(0, 90, 0), {2, 2, 2}, false, {1, 1.5f, 1});
  std::vector<ModelDraw> draws = scene.Frame();
  // The flag's renderer is disabled in the template: only the crate draws, main then shadow.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].Pass, DrawPass::Main);
  EXPECT_EQ(draws[1].Pass, DrawPass::Shadow);
  EXPECT_EQ(draws[1].Material.Shader(), "Props/Shadow");
  // The two scales multiply per component: (2, 2, 2) by (1, 1.5, 1) gives (2, 3, 2).
  const Matrix4 expected = TrsMatrix({4, 1, 5}, Platform::Host::Euler(0, 90, 0), {2, 3, 2});
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(draws[0].Matrices[0].m[i], expected.m[i], 1e-5f) << i;
  EXPECT_EQ(std::get<Platform::Host::TextureId>(*draws[0].Material.Find("_MainTex")), 7u);

  scene.Manager->UpdateUnitTransform(unit, {}, NoTurn, {1, 1, 1}, true, {1, 1, 1});
  scene.Manager->UpdateUnitTransform(unit, {}, NoTurn, {1, 1, 1}, true, {1, 1, 1});  // a second hide does nothing
  draws = scene.Frame();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Pass, DrawPass::Main);
  scene.Manager->UpdateUnitTransform(unit, {}, NoTurn, {1, 1, 1}, false, {1, 1, 1});
  // One call to show undoes two calls to hide, so hiding is a state and not a count.
  EXPECT_EQ(scene.Frame().size(), 2u);

  // A unit spawned hidden draws no shadow from the start.
  scene.Spawn("crate", {}, true);
  // Two draws from the first unit, which is still alive, and one from the hidden-shadow unit.
  EXPECT_EQ(scene.Frame().size(), 3u);
}

// Showing a unit must not simply enable every renderer below it: that would turn on the flag,
// which the template disabled, and add its draws to the two expected.
TEST(PropModelUnits, VisibilityKeepsRenderersTheTemplateDisabled) {
  PropScene scene;
  scene.Load({"crate"});
  const std::int32_t unit = scene.Spawn("crate");
  scene.Manager->SetVisible(unit, false);
  EXPECT_TRUE(scene.Frame().empty());
  scene.Manager->SetVisible(unit, true);
  EXPECT_EQ(scene.Frame().size(), 2u);  // the flag stays off
}

// Effect n from 1 upwards owns bit n - 1 of the mask, and the lowest set bit decides what is
// shown. Effect 0 is the look for an empty mask and has no bit.
TEST(PropModelUnits, MeshEffectsShowTheLowestAppliedId) {
  PropScene scene;
  scene.Load({"crate"});
  const std::int32_t unit = scene.Spawn("crate");
  PropModelManager& m = *scene.Manager;
  enum Op { Set, Apply, Remove };
  const struct {
    Op op;
    std::int32_t effect;
    std::int32_t shown;
    // The steps build on each other, so their order matters. Applying 2 and then 1 gives 0b11 and
    // shows 1; removing 1 uncovers 2. Set replaces the whole mask, so Set 3 drops effect 1.
    // Applying or removing 0 changes nothing while 3 is on, ids 4 and 9 lie past the list and are
    // ignored, and Set -1 clears the mask.
    std::int32_t mask;
  } steps[] = {
      {Apply, 2, 2, 0b10},  {Apply, 1, 1, 0b11},  {Remove, 1, 2, 0b10}, {Remove, 2, 0, 0},
      {Apply, 1, 1, 0b01},  {Set, 3, 3, 0b100},   {Apply, 0, 3, 0b100}, {Remove, 0, 3, 0b100},
      {Apply, 4, 3, 0b100}, {Set, 9, 3, 0b100},   {Set, -1, 0, 0},
  };
  for (const auto& step : steps) {
    if (step.op == Set) m.SetMeshEffect(unit, step.effect);
    if (step.op == Apply) m.ApplyMeshEffect(unit, step.effect);
    if (step.op == Remove) m.RemoveMeshEffect(unit, step.effect);
    const PropModelAnimator& animator = *m.GetAnimatorInstance(unit);
    // A failure prints the operation as a number: 0 for Set, 1 for Apply and 2 for Remove.
    EXPECT_EQ(animator.CurrentCacheVariationId, step.shown) << step.op << " " << step.effect;
    EXPECT_EQ(animator.CurrentVariationMask, step.mask) << step.op << " " << step.effect;
  }
  m.ApplyMeshEffect(unit, 2);
  const std::vector<ModelDraw> draws = scene.Frame();
  EXPECT_THAT(MaterialNames(draws), ElementsAre("fx2_main", "fx2_shadow"));
  // The variation keeps the unit's texture and measures the renderer: a box 2 high gives 3.
  EXPECT_EQ(std::get<Platform::Host::TextureId>(*draws[0].Material.Find("_MainTex")), 7u);
  EXPECT_EQ(std::get<float>(*draws[1].Material.Find("_modelHeight")), 3.0f);
  EXPECT_EQ(draws[1].Pass, DrawPass::Shadow);

  // Clearing everything assigns nothing until the next change.
  m.RemoveAllMeshEffect(unit);
  EXPECT_THAT(MaterialNames(scene.Frame()), ElementsAre("fx2_main", "fx2_shadow"));
  m.ApplyMeshEffect(unit, 0);
  EXPECT_THAT(MaterialNames(scene.Frame()), ElementsAre("plain_main", "plain_shadow"));
}

TEST(PropModelUnits, WithoutAMeshEffectCollectionEffectsFailAndTheErrorIsLogged) {
  Platform::CapturingLogSink log;
  PropScene scene;
  // The manager made by the constructor had a collection, so the single error expected below comes
  // from this second one.
  scene.Reset(/*withEffects=*/false);
  scene.Load({"crate"});
  const std::int32_t unit = scene.Spawn("crate");
  EXPECT_THAT(log.Messages(Platform::LogLevel::Error), ElementsAre("No mesh effect collection loaded"));
  EXPECT_EQ(scene.Manager->GetMeshEffectId("fx1"), -1);
  // The lookup by name reports failure with -1, while setting an effect by id throws; callers have
  // to handle both forms.
  EXPECT_THROW(scene.Manager->SetMeshEffect(unit, 1), std::out_of_range);
  EXPECT_EQ(scene.Frame().size(), 2u);  // the unit still draws its own look
}

// Reads the tint from the draw's property block, as opposed to TintOf, which reads the material.
// An empty vector means that the entry is absent.
std::vector<float> Values(const ModelDraw& draw) {
  const Platform::Host::PropertyBlock::Entry* entry = draw.Properties.Find("tintColor");
  return entry ? entry->Values : std::vector<float>{};
}

// The mask is a signed 32-bit value, so 32 is the highest id that can have a bit. Its bit is
// number 31, the sign bit, which makes the mask negative; code that tests for a mask above 0 would
// miss it.
TEST(PropModelUnits, EffectIdsBeyondTheMaskChangeNothing) {
  PropScene scene;
  auto many = std::make_shared<MeshEffectCollection>();
  // Forty effects with ids 0 to 39, enough for some valid list positions to have no bit in the
  // mask.
  for (int i = 0; i < 40; ++i) many->MeshEffectList.push_back({"fx" + std::to_string(i), 1, {"a"}, {false}, {"m"}});
  scene.Effects = many;
  // The manager from the constructor was given the earlier collection; a new one is needed to pick
  // up the replacement.
  scene.Reset();
  scene.Load({"crate"});
  const std::int32_t unit = scene.Spawn("crate");
  const PropModelAnimator& animator = *scene.Manager->GetAnimatorInstance(unit);
  scene.Manager->ApplyMeshEffect(unit, 32);
  EXPECT_EQ(animator.CurrentVariationMask, static_cast<std::int32_t>(0x80000000u));
  // 33 and 39 exist in the list but have no bit, and 40 is past its end. All three must leave the
  // mask alone, and a refused Set must not clear what was applied before.
  for (const std::int32_t id : {33, 39, 40}) {
    scene.Manager->ApplyMeshEffect(unit, id);
    scene.Manager->SetMeshEffect(unit, id);
    EXPECT_EQ(animator.CurrentVariationMask, static_cast<std::int32_t>(0x80000000u)) << id;
    EXPECT_EQ(animator.CurrentCacheVariationId, 32) << id;
  }
}

// The -1 components stand for a material without a _Tint value, a result no real colour in these
// tests can be confused with.
Color TintOf(const ModelDraw& draw) {
  const Platform::Host::MaterialValue* value = draw.Material.Find("_Tint");
  return value ? std::get<Color>(*value) : Color{-1, -1, -1, -1};
}

// Tints are stored with the materials of the look on display, so each look remembers its own and a
// change of look does not carry the tint over.
TEST(PropModelUnits, TintStaysWithTheLookItWasSetOn) {
  PropScene scene;
  scene.Load({"crate"});
  const std::int32_t unit = scene.Spawn("crate");
  const Color red = Platform::Host::Colors::Red;
  scene.Manager->SetUnitTintColor(unit, red, 3, 10);
  std::vector<ModelDraw> draws = scene.Frame();
  EXPECT_EQ(TintOf(draws[0]), red);
  // The same tint also travels in the property block of the draw, so both places have to be kept
  // in step.
  EXPECT_EQ(Values(draws[0]), (std::vector<float>{1, 0, 0, 1}));

  // The new look shows its own tint until the next tint call.
  scene.Manager->ApplyMeshEffect(unit, 1);
  EXPECT_EQ(TintOf(scene.Frame()[0]), (Color{-1, -1, -1, -1}));
  scene.Manager->SetUnitTintColor(unit, Platform::Host::Colors::Blue, 3, 10);
  EXPECT_EQ(TintOf(scene.Frame()[0]), Platform::Host::Colors::Blue);
  // Going to another look and back finds the variation's tint where it was set.
  scene.Manager->ApplyMeshEffect(unit, 2);
  scene.Manager->RemoveMeshEffect(unit, 2);
  scene.Manager->RemoveMeshEffect(unit, 2);
  EXPECT_EQ(TintOf(scene.Frame()[0]), Platform::Host::Colors::Blue);
  // Clearing every effect keeps the shown arrays: a tint then still lands on them and stays
  // with that variation.
  scene.Manager->RemoveAllMeshEffect(unit);
  // After the clearing above, fx1 is still what the renderers show, so this writes white to the
  // fx1 materials.
  scene.Manager->ClearUnitTintColor(unit, -1);
  EXPECT_EQ(TintOf(scene.Frame()[0]), Platform::Host::Colors::White);
  // With the mask empty, applying 2 really switches to fx2, and applying 1 switches back to the
  // lower id. White is then still there because it was stored with fx1.
  scene.Manager->ApplyMeshEffect(unit, 2);
  scene.Manager->ApplyMeshEffect(unit, 1);
  EXPECT_EQ(TintOf(scene.Frame()[0]), Platform::Host::Colors::White);
}

// A pooled object comes back dirty: it carries another effect's materials and was hidden. Reuse
// must undo both, or the next unit would inherit the look of the previous one.
TEST(PropModelUnits, PoolingReusesObjectsWithTheirOriginalMaterials) {
  PropScene scene;
  scene.Load({"crate"});
  // With this off, RemoveUnit keeps the object for reuse; with it on, the object is destroyed, as
  // the next test shows.
  scene.Manager->AutomaticRemove = false;
  const std::int32_t first = scene.Spawn("crate");
  // Kept only to compare identity later: the second unit must receive this same object.
  const SceneNode* object = scene.Manager->GetAnimatorInstance(first)->Instance;
  scene.Manager->SetMeshEffect(first, 2);
  scene.Manager->SetVisible(first, false);
  const std::size_t objects = scene.Manager->InstanceCount();  // the hidden template copy and the unit
  EXPECT_EQ(objects, 2u);
  scene.Manager->RemoveUnit(first);
  scene.Manager->RemoveUnit(first);  // a second removal is ignored
  EXPECT_EQ(scene.Manager->PrefabCache("crate")->InActiveInstances.size(), 1u);
  EXPECT_TRUE(scene.Frame().empty());

  const std::int32_t second = scene.Spawn("crate");
  // The object is reused but the unit id is not, so an old id cannot reach the new unit.
  EXPECT_NE(second, first);
  EXPECT_EQ(scene.Manager->GetAnimatorInstance(second)->Instance, object);
  EXPECT_EQ(scene.Manager->InstanceCount(), objects);
  EXPECT_TRUE(scene.Manager->PrefabCache("crate")->InActiveInstances.empty());
  // Back to the base look, visible, with its shadow.
  EXPECT_THAT(MaterialNames(scene.Frame()), ElementsAre("Props/MobileDiffuse", "Props/Shadow"));
}

TEST(PropModelUnits, AutomaticRemovalDestroysObjectsAndTheRemovalPassDropsInactiveUnits) {
  PropScene scene;
  scene.Load({"crate", "offset"});
  const std::int32_t a = scene.Spawn("crate");
  const std::int32_t b = scene.Spawn("offset");
  const std::int32_t c = scene.Spawn("crate");
  // Two hidden template copies, one for each loaded name, plus three units.
  EXPECT_EQ(scene.Manager->InstanceCount(), 5u);
  scene.Manager->RemoveUnit(a);
  EXPECT_EQ(scene.Manager->InstanceCount(), 4u);
  EXPECT_TRUE(scene.Manager->PrefabCache("crate")->InActiveInstances.empty());

  // An object made inactive from outside goes at the next pass.
  scene.Manager->GetAnimatorInstance(b)->Instance->Active = false;
  EXPECT_TRUE(scene.Manager->IsFinishPlaying(b));
  EXPECT_FALSE(scene.Manager->IsFinishPlaying(c));
  scene.Manager->Update();
  EXPECT_EQ(scene.Manager->GetAnimatorInstance(b), nullptr);
  EXPECT_NE(scene.Manager->GetAnimatorInstance(c), nullptr);
  // The two template copies and the one remaining crate.
  EXPECT_EQ(scene.Manager->InstanceCount(), 3u);
  EXPECT_TRUE(scene.Manager->PrefabCache("offset")->ActiveInstances.empty());

  // Clearing the units at a world start takes their objects with them and restarts the ids.
  scene.Spawn("offset");
  scene.Manager->ClearAnimators();
  EXPECT_EQ(scene.Manager->InstanceCount(), 2u);  // the two hidden template copies
  EXPECT_TRUE(scene.Manager->PrefabCache("crate")->ActiveInstances.empty());
  // Ids begin at 1 again after ClearAnimators, so ids held from before the call may now name
  // different units and must be dropped.
  EXPECT_EQ(scene.Spawn("crate"), 1);
  EXPECT_EQ(scene.Frame().size(), 2u);
}

// A refused spawn must throw before anything is registered; a half-made unit would otherwise show
// up in the collection's count.
TEST(PropModelUnits, SpawnErrorsLeaveNoUnit) {
  PropScene scene;
  scene.Load({"crate"});
  // The template exists in the folder but this test loaded only the crate, so the name is not
  // cached. Below it are an id past the end and the -1 that a failed name lookup returns.
  EXPECT_THROW(scene.Manager->SpawnNewUnit(std::string("offset"), 0, {}, NoTurn), std::out_of_range);
  EXPECT_THROW(scene.Manager->SpawnNewUnit(5, 0, {}, NoTurn), std::out_of_range);
  EXPECT_THROW(scene.Manager->SpawnNewUnit(-1, 0, {}, NoTurn), std::out_of_range);
  EXPECT_EQ(scene.Manager->AnimatorCollection()->Count(), 0u);
  EXPECT_THROW(scene.Manager->SetVisible(99, true), NoSuchUnitError);
  EXPECT_THROW(scene.Manager->AddPrefabCache("x", nullptr), std::invalid_argument);
  // The tinted spawn uses label 0 at priority 50.
  const std::int32_t unit = scene.Manager->SpawnNewUnit(0, 0, {}, NoTurn, {1, 1, 1}, Platform::Host::Colors::Green);
  EXPECT_EQ(scene.Manager->GetAnimatorInstance(unit)->TintColorLabelDict.Find(0)->priority, 50);
  EXPECT_EQ(TintOf(scene.Frame()[0]), Platform::Host::Colors::Green);
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
