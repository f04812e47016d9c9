// Sprite units on the recording renderer: loading still, atlas, level-supplied and animated
// sprites, bounds, render priority and the depth test, the shadow material, camera facing for a
// known camera, flips and anchors, the animation controller by state name, pooling and removal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Animation/Sprites/SpriteManager.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/log/Log.h"
#include "tests/Animation/Props/UnitAssetFolder.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Platform::Host::Material;
using Platform::Host::ModelDraw;
using Platform::Vector4;

constexpr Quaternion NoTurn{0, 0, 0, 1};

// Joins a scratch asset folder, a camera, a recording renderer and a sprite manager. A test first
// loads names, then spawns units, then reads the draws a frame submits. Spawning before the name
// is loaded throws.
class SpriteScene {
 public:
  SpriteScene() {
    // Tree and pine name the same asset file. Ghost points at an atlas that has no such sprite,
    // and the atlas of lost is not in the catalogue below, so both failure paths can be reached
    // from this one model list.
    m_folder.Write("models.xml", R"(<AnimationModelCollection>
        <Sprite Name="tree" Address="Assets/Sprites/tree.sprite"/>
        <Sprite Name="pine" Address="Assets/Sprites/tree.sprite"/>
        <Sprite Name="flag" Address="Assets/Sprites/flag.sprite"/>
        <AnimatedSprite Name="bird" Address="Assets/Sprites/bird.anim"/>
        <AtlasSprite Name="gem" Atlas="items"/>
        <AtlasSprite Name="coin" Atlas="items"/>
        <AtlasSprite Name="ghost" Atlas="items"/>
        <AtlasSprite Name="lost" Atlas="nowhere"/>
      </AnimationModelCollection>)");
    // The image takes the left half of its texture and is 2 wide and 4 high. The expected uv
    // rectangles, matrix columns and lift of 2 in the tests below follow from these numbers.
    m_folder.Write("tree.sprite", R"(<Sprite Name="tree" Texture="t/tree" Size="2 4" Uv="0 0 0.5 1"/>)");
    m_folder.Write("flag.sprite", R"(<Sprite Name="flag" Texture="t/flag" Size="1 1"/>)");
    m_folder.Write("bird.anim", R"(<AnimatedSprite Name="bird" Texture="t/bird" Size="1 1" Columns="4" Rows="2">
        <State Name="bird" Frames="8" FramesPerSecond="4"/></AnimatedSprite>)");
    m_folder.Write("items.atlas", R"(<SpriteAtlas Name="items"><Sprite Name="gem" Texture="t/items" Size="1 2"/>
        <Sprite Name="coin" Texture="t/items"/></SpriteAtlas>)");
    m_folder.List(R"({"assets": [
        {"address": "Assets/BakedAssets/Preset/AnimationModelCollection.asset", "type": "AnimationModelCollection", "file": "models.xml"},
        {"address": "Assets/Sprites/tree.sprite", "type": "WorldSprite", "file": "tree.sprite"},
        {"address": "Assets/Sprites/flag.sprite", "type": "WorldSprite", "file": "flag.sprite"},
        {"address": "Assets/Sprites/bird.anim", "type": "AnimatedSprite", "file": "bird.anim"},
        {"address": "Assets/Bundles/UI/Atlas/items.spriteatlas", "type": "SpriteAtlas", "file": "items.atlas"}]})");
    SpriteDrawAssets assets;
    // No image is read: the id is the length of the address, which is enough for a non-zero id.
    // Addresses of equal length share one, so t/tree and t/flag cannot be told apart by texture
    // id.
    assets.LoadTexture = [](const std::string& address) { return static_cast<Platform::Host::TextureId>(address.size()); };
    Manager = std::make_unique<SpriteManager>(Renderer, std::move(assets));
    Manager->Init();
    Manager->SetMainCamera(&Camera);
  }

  // Runs the loading routine to its end within the folder's limit of 50 frames. If it does not
  // end, the failed assertion returns from the folder's Run alone and the test body carries on.
  void Load(std::vector<std::string> names) { m_folder.Run(Manager->AsyncLoadUnits(std::move(names))); }

  // Tests fill this with designated initializers, which must follow the order of declaration, so
  // moving a field can stop the calls below from compiling.
  struct Options {
    bool hideShadow = false;
    bool disableCameraFacing = false;
    bool centerAnchor = false;
    bool flipX = false;
    bool flipY = false;
    std::int32_t priority = 0;
    Quaternion rotation = NoTurn;
  };
  // The name is turned into a type id first. A name that was not loaded gives -1, and the spawn
  // then throws std::out_of_range. Both scales are one, so matrix columns show the image size
  // unscaled.
  std::int32_t Spawn(const std::string& name, Vector3 position, Options o) {
    return Manager->SpawnNewUnit(Manager->GetAnimationTypeId(name), 0, position, o.rotation, {1, 1, 1}, o.hideShadow,
                                 {1, 1, 1}, o.disableCameraFacing, o.centerAnchor, o.flipX, o.flipY, o.priority);
  }
  // Options{} stands in the body, where the enclosing class is complete. As a default argument of
  // the overload above, common compilers would reject it, because the default values of its fields
  // are not usable there yet.
  std::int32_t Spawn(const std::string& name, Vector3 position = {}) { return Spawn(name, position, Options{}); }

  // Earlier draws are discarded before rendering, so the result holds one frame. It is a copy and
  // stays valid when the next frame is rendered.
  std::vector<ModelDraw> Frame() {
    return Testing::UnitAssetFolder::Frame(Renderer, [this] { Manager->Render(); });
  }

  const std::vector<std::string>& StartedLoads() const { return m_folder.StartedLoads(); }

 private:
  // Declared first and so destroyed last: the catalogue stays current while the manager and
  // renderer are torn down.
  Testing::UnitAssetFolder m_folder;

 public:
  // The manager is given this object's address, so a test can turn the camera after construction
  // and the next frame sees it.
  Platform::Host::Camera Camera;
  Platform::Host::RecordingRenderer Renderer;
  std::unique_ptr<SpriteManager> Manager;  // last: goes before the renderer
};

// A missing property gives an empty vector, so a comparison with expected values fails instead of
// dereferencing null.
std::vector<float> Block(const ModelDraw& draw, std::string_view name) {
  const Platform::Host::PropertyBlock::Entry* entry = draw.Properties.Find(name);
  return entry ? entry->Values : std::vector<float>{};
}

// Gives nullopt both when the property is missing and when it holds another type, so a number
// stored as a float does not pass for an integer.
template <class T>
std::optional<T> Property(const Material& material, std::string_view name) {
  const Platform::Host::MaterialValue* value = material.Find(name);
  if (!value || !std::holds_alternative<T>(*value)) return std::nullopt;
  return std::get<T>(*value);
}

// Columns 0 to 2 are the quad's axes multiplied by its size, and column 3 is its position.
Vector3 Column(const Matrix4& m, int c) { return {m.At(0, c), m.At(1, c), m.At(2, c)}; }

void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(SpriteLoading, LevelImagesWinAndEveryKindOfSpriteLoads) {
  // Must exist before the scene loads anything, or the errors checked below would not be captured.
  Platform::CapturingLogSink log;
  SpriteScene scene;
  SpriteImage levelFlag;
  levelFlag.Name = "level_flag";
  levelFlag.Texture = 99;
  levelFlag.Size = {3, 1};
  // Supplied before the load, which is why flag comes first in the names below. The entry with an
  // empty name adds no sprite.
  scene.Manager->GetCustomSprites({{"flag", levelFlag}, {"", levelFlag}});
  scene.Load({"tree", "pine", "flag", "bird", "gem", "coin", "ghost", "lost", "unknown"});

  // The level's flag is used and the catalogue's never loaded; tree and pine share an address,
  // loaded once, and the cache takes the asset's own name.
  EXPECT_THAT(scene.StartedLoads(),
              ElementsAre("Assets/BakedAssets/Preset/AnimationModelCollection.asset", "Assets/Sprites/tree.sprite",
                          "Assets/Sprites/bird.anim", "Assets/Bundles/UI/Atlas/items.spriteatlas"));
  EXPECT_THAT(scene.Manager->SpriteNames(), ElementsAre("flag", "tree", "bird", "gem", "coin"));
  // The shared asset was cached under its own name, tree, so the second model name has no type id
  // and cannot be spawned.
  EXPECT_EQ(scene.Manager->GetAnimationTypeId("pine"), -1);
  // The sprite its atlas lacks and the atlas that did not load are logged; the others loaded.
  EXPECT_THAT(log.Messages(Platform::LogLevel::Error),
              ElementsAre(HasSubstr("There's no such sprite: ghost"), HasSubstr("nowhere")));
  // Loading counts as finished although ghost, lost and unknown produced no sprite.
  EXPECT_TRUE(scene.Manager->FinishLoading());

  // Bounds are known before the first spawn: half the size, centred at the lift.
  const struct {
    const char* name;
    Vector3 centre;
    // Half the larger side: 1.5 for the level's 3 by 1 flag, where the catalogue's 1 by 1 flag
    // would give 0.5, and 2 for the 2 by 4 tree.
    float radius;
  } bounds[] = {{"flag", {0, 0.5f, 0}, 1.5f}, {"tree", {0, 2, 0}, 2}, {"gem", {0, 1, 0}, 1}, {"unknown", {}, 0}};
  for (const auto& b : bounds) {
    // Starting from 9 shows that the zeros expected for an unknown name are written by the call
    // and not left over.
    Vector3 centre{9, 9, 9};
    float radius = 9;
    scene.Manager->GetUnitBoundsInfo(b.name, centre, radius);
    EXPECT_EQ(centre, b.centre) << b.name;
    EXPECT_EQ(radius, b.radius) << b.name;
  }
  scene.Spawn("flag");
  const std::vector<ModelDraw> draws = scene.Frame();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Property<Platform::Host::TextureId>(draws[0].Material, "_MainTex"), 99u);
}

TEST(SpriteUnits, RenderPriorityChoosesTheDepthTestAndTheShadowMaterialWins) {
  SpriteScene scene;
  scene.Load({"tree"});
  const struct {
    std::int32_t priority;
    bool hideShadow;
    // 4 up to and including priority 50, 8 from 51. The row with priority 60 and a hidden shadow
    // expects 4, since the shadow material replaces the one chosen by priority.
    std::int32_t zTest;
    bool hidden;
  } cases[] = {{0, false, 4, false}, {50, false, 4, false}, {51, false, 8, false}, {60, true, 4, true}, {-5, false, 4, false}};
  for (const auto& c : cases) {
    const std::int32_t unit = scene.Spawn("tree", {}, {.hideShadow = c.hideShadow, .priority = c.priority});
    const std::vector<ModelDraw> draws = scene.Frame();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Material.Shader(), "Sprites/SpritesMobile");
    EXPECT_EQ(Property<std::int32_t>(draws[0].Material, "_ZTest"), c.zTest) << c.priority;
    EXPECT_EQ(Property<float>(draws[0].Material, "_HideShadow").has_value(), c.hidden) << c.priority;
    // The priority is added to the base queue even when the shadow material is in use, and a
    // negative one lowers it: -5 draws five places earlier.
    EXPECT_EQ(draws[0].RenderQueue(), SpriteRenderQueue + c.priority) << c.priority;
    EXPECT_EQ(scene.Manager->GetAnimatorInstance(unit)->m_activeRenderer->SortingOrder, c.priority);
    // Showing the shadow again restores the bind-time material, whatever the priority.
    scene.Manager->GetAnimatorInstance(unit)->SetHideShadow(false);
    // For priority 60 spawned with its shadow hidden this is 4, not the 8 that priority 51 gets.
    EXPECT_EQ(Property<std::int32_t>(scene.Frame()[0].Material, "_ZTest"), c.hideShadow ? 4 : c.zTest);
    // Without this the next case would find two draws and fail the size check.
    scene.Manager->RemoveUnit(unit);
  }
}

TEST(SpriteUnits, FacingSpritesTurnWithTheCameraAndOthersKeepTheirRotation) {
  SpriteScene scene;
  scene.Load({"tree"});
  scene.Camera.Rotation = Platform::Host::Euler(51, 30, 0);
  const Quaternion turn = Platform::Host::Euler(0, 90, 0);
  const std::int32_t facing = scene.Spawn("tree", {5, 0, 5}, {.rotation = turn});
  const std::int32_t fixed = scene.Spawn("tree", {5, 0, 5}, {.disableCameraFacing = true, .rotation = turn});
  // The draws come in spawn order: index 0 is the facing unit and index 1 the fixed one, here and
  // in the later frames of this test.
  std::vector<ModelDraw> draws = scene.Frame();
  ASSERT_EQ(draws.size(), 2u);
  // The facing quad's axes are the camera's, scaled to the image (2 x 4); the lift of 2 is along
  // the camera's up.
  const Quaternion camera = scene.Camera.Rotation;
  ExpectNear(Column(draws[0].Matrices[0], 0), camera * Vector3{2, 0, 0}, "right");
  ExpectNear(Column(draws[0].Matrices[0], 1), camera * Vector3{0, 4, 0}, "up");
  ExpectNear(Column(draws[0].Matrices[0], 2), camera * Vector3{0, 0, 1}, "forward");
  ExpectNear(Column(draws[0].Matrices[0], 3), Vector3{5, 0, 5} + camera * Vector3{0, 2, 0}, "position");
  ExpectNear(Column(draws[1].Matrices[0], 0), turn * Vector3{2, 0, 0}, "fixed right");
  // A turn about y leaves the lift upright, so the height is 0 + 2 and x and z stay at 5.
  ExpectNear(Column(draws[1].Matrices[0], 3), Vector3{5, 2, 5}, "fixed position");

  // The flag takes effect at the next transform update.
  scene.Manager->SetUnitDisableCameraFacing(facing, true);
  scene.Manager->SetUnitDisableCameraFacing(fixed, false);
  ExpectNear(Column(scene.Frame()[0].Matrices[0], 0), camera * Vector3{2, 0, 0}, "not yet updated");
  scene.Manager->UpdateUnitTransform(facing, {1, 0, 1}, turn, {1, 1, 1}, false, {1, 1, 1});
  scene.Manager->UpdateUnitTransform(fixed, {1, 0, 1}, turn, {1, 1, 1}, false, {1, 1, 1});
  draws = scene.Frame();
  ExpectNear(Column(draws[0].Matrices[0], 0), turn * Vector3{2, 0, 0}, "facing off");
  ExpectNear(Column(draws[1].Matrices[0], 0), camera * Vector3{2, 0, 0}, "facing on");

  // A camera looking straight down still gives a proper rotation.
  scene.Camera.Rotation = Platform::Host::Euler(90, 0, 0);
  scene.Manager->UpdateUnitTransform(fixed, {}, NoTurn);
  // The unit at index 1 had camera facing switched on above, so it ignores NoTurn. Pitching the
  // camera by 90 degrees turns its forward axis from (0, 0, 1) to (0, -1, 0).
  ExpectNear(Column(scene.Frame()[1].Matrices[0], 2), Vector3{0, -1, 0}, "down");
}

TEST(SpriteUnits, FlipsMirrorTheImageAndTheAnchorMovesIt) {
  SpriteScene scene;
  scene.Load({"tree"});
  const struct {
    bool x, y;
    // A flip starts at the opposite edge and runs backwards over the same part of the texture: for
    // x, the start becomes 0 + 0.5 and the width -0.5.
    std::vector<float> uv;
  } cases[] = {{false, false, {0, 0, 0.5f, 1}}, {true, false, {0.5f, 0, -0.5f, 1}},
               {false, true, {0, 1, 0.5f, -1}}, {true, true, {0.5f, 1, -0.5f, -1}}};
  for (const auto& c : cases) {
    const std::int32_t unit = scene.Spawn("tree", {}, {.disableCameraFacing = true, .flipX = c.x, .flipY = c.y});
    EXPECT_EQ(Block(scene.Frame()[0], "uvRect"), c.uv) << c.x << c.y;
    scene.Manager->RemoveUnit(unit);
  }
  const std::int32_t unit = scene.Spawn("tree", {0, 0, 0}, {.disableCameraFacing = true, .centerAnchor = true});
  EXPECT_EQ(scene.Frame()[0].Matrices[0].At(1, 3), 0.0f);
  // Unlike the camera facing flag, this shows in the next frame without a transform update. The
  // lift is half the height of 4.
  scene.Manager->GetAnimatorInstance(unit)->SetCenterSpriteAnchor(false);
  EXPECT_EQ(scene.Frame()[0].Matrices[0].At(1, 3), 2.0f);  // back at its lift
  scene.Manager->SetUnitTintColor(unit, Platform::Host::Colors::Red, 1, 1);
  EXPECT_EQ(Block(scene.Frame()[0], "tintColor"), (std::vector<float>{1, 0, 0, 1}));
  scene.Manager->SetVisible(unit, false);
  EXPECT_TRUE(scene.Frame().empty());
}

TEST(SpriteUnits, AnimatedSpritesPlayTheirStateByName) {
  SpriteScene scene;
  scene.Load({"bird", "tree"});
  const std::int32_t bird = scene.Spawn("bird", {}, {.disableCameraFacing = true});
  const std::int32_t tree = scene.Spawn("tree");
  // Cell (column, row from the top) of a 4 x 2 sheet as a uv rectangle.
  const auto cell = [](int column, int row) { return std::vector<float>{column * 0.25f, 0.5f - row * 0.5f, 0.25f, 0.5f}; };
  // Renders a new frame at each call and reads the first draw, which is the bird because it was
  // spawned before the tree.
  const auto uv = [&] { return Block(scene.Frame()[0], "uvRect"); };
  const SpriteAnimationController& controller = *scene.Manager->GetAnimatorInstance(bird)->m_spriteAnimator;
  EXPECT_FALSE(controller.Enabled);  // bound disabled

  scene.Manager->PlayClip(bird, IdleClipId);
  // Neither the idle clip id nor the state name idle starts the controller; clip 0 below does.
  scene.Manager->GetAnimatorInstance(bird)->Play(std::string("idle"));
  EXPECT_FALSE(controller.Enabled);
  scene.Manager->PlayClip(bird, 0);
  EXPECT_TRUE(controller.Enabled);
  scene.Manager->Update(0.5f);  // 4 frames a second: frame 2
  EXPECT_EQ(uv(), cell(2, 0));
  scene.Manager->Stop(bird);
  // A running animation would move on by 4 frames here, from 2 to 6.
  scene.Manager->Update(1.0f);
  EXPECT_EQ(uv(), cell(2, 0));  // frozen
  scene.Manager->GetAnimatorInstance(bird)->Resume();
  scene.Manager->SetUnitAnimationSpeed(bird, 2.0f);
  scene.Manager->Update(0.5f);  // 4 more frames at double speed: frame 6
  EXPECT_EQ(uv(), cell(2, 1));
  scene.Manager->Update(0.25f);  // 2 more: frame 8 wraps to 0
  EXPECT_EQ(uv(), cell(0, 0));
  // One more frame at 8 a second, so the sheet stands at frame 1 and the return to frame 0 below
  // comes from Play. The time steps are exact binary fractions, so no rounding falls on a frame
  // edge.
  scene.Manager->Update(0.125f);
  scene.Manager->Play(bird);  // restarts
  EXPECT_EQ(uv(), cell(0, 0));

  // A still sprite ignores the animation calls.
  scene.Manager->Play(tree);
  scene.Manager->Stop(tree);
  EXPECT_FALSE(scene.Manager->IsFinishPlaying(tree));

  // The caller owns the returned node. A name that belongs to a still sprite gives null.
  const std::unique_ptr<SceneNode> preview = scene.Manager->CreateAnimatedSpriteForAssetPreviewer("bird");
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->Animation.has_value());
  EXPECT_EQ(scene.Manager->CreateAnimatedSpriteForAssetPreviewer("tree"), nullptr);
}

TEST(SpriteUnits, PooledContainersComeBackWithTheirDefaults) {
  SpriteScene scene;
  scene.Load({"tree"});
  // With this off, a removed unit's container goes to its cache's inactive list instead of being
  // destroyed, so InstanceCount does not drop.
  scene.Manager->AutomaticRemove = false;
  const std::int32_t first =
      scene.Spawn("tree", {}, {.hideShadow = true, .centerAnchor = true, .flipX = true, .priority = 70});
  const SceneNode* container = scene.Manager->GetAnimatorInstance(first)->Instance;
  const std::size_t objects = scene.Manager->InstanceCount();
  scene.Manager->RemoveUnit(first);
  // Removing the same id again does nothing. A second pool entry would let two units share one
  // container.
  scene.Manager->RemoveUnit(first);
  EXPECT_EQ(scene.Manager->SpriteCache("tree")->InActiveInstances.size(), 1u);
  EXPECT_TRUE(scene.Frame().empty());

  // Takes the pooled container but asks for none of the first unit's options, so a flip, centred
  // anchor, hidden shadow or priority 70 left on it would show in the checks below.
  const std::int32_t second = scene.Spawn("tree", {}, {.disableCameraFacing = true});
  EXPECT_EQ(scene.Manager->GetAnimatorInstance(second)->Instance, container);
  EXPECT_EQ(scene.Manager->InstanceCount(), objects);
  // Copied, because the vector returned by Frame is gone at the end of this statement.
  const ModelDraw draw = scene.Frame()[0];
  EXPECT_EQ(Block(draw, "uvRect"), (std::vector<float>{0, 0, 0.5f, 1}));
  EXPECT_EQ(Property<std::int32_t>(draw.Material, "_ZTest"), 4);
  EXPECT_FALSE(Property<float>(draw.Material, "_HideShadow"));
  EXPECT_EQ(draw.Matrices[0].At(1, 3), 2.0f);  // lifted again

  // Clearing the units at a world start pools their containers too.
  scene.Spawn("tree");
  // Two units are live here. The pool was empty when the latest was spawned, so it needed a
  // container of its own, hence two inactive ones and a count of objects + 1.
  scene.Manager->ClearAnimators();
  EXPECT_EQ(scene.Manager->SpriteCache("tree")->InActiveInstances.size(), 2u);
  EXPECT_EQ(scene.Manager->InstanceCount(), objects + 1);
  EXPECT_TRUE(scene.Frame().empty());
  // Three units were spawned before, so an id of 1 shows that numbering starts again after the
  // clear. The container comes from the pool and the count stays the same.
  EXPECT_EQ(scene.Spawn("tree"), 1);
  EXPECT_EQ(scene.Manager->InstanceCount(), objects + 1);
}

TEST(SpriteUnits, RemovalDestroysContainersAndThePassDropsInactiveUnits) {
  SpriteScene scene;
  scene.Load({"tree", "flag"});
  // Nodes that exist after loading are counted too, so the checks below are relative to this
  // number.
  const std::size_t templates = scene.Manager->InstanceCount();
  const std::int32_t a = scene.Spawn("tree");
  const std::int32_t b = scene.Spawn("flag");
  EXPECT_EQ(scene.Manager->InstanceCount(), templates + 2);
  scene.Manager->RemoveUnit(a);
  EXPECT_EQ(scene.Manager->InstanceCount(), templates + 1);
  // An inactive container marks its unit as finished, but the unit stays in the collection until
  // the next Update drops it and destroys the container.
  scene.Manager->GetAnimatorInstance(b)->Instance->Active = false;
  EXPECT_TRUE(scene.Manager->IsFinishPlaying(b));
  scene.Manager->Update(0.1f);
  EXPECT_EQ(scene.Manager->GetAnimatorInstance(b), nullptr);
  EXPECT_EQ(scene.Manager->InstanceCount(), templates);

  // The catalogue has bird but this scene did not load it, so the spawn by name throws. The next
  // line fails through the type id of -1, and neither leaves a unit behind.
  EXPECT_THROW(scene.Manager->SpawnNewUnit(std::string("bird"), 0, {}, NoTurn), std::out_of_range);
  EXPECT_THROW(scene.Spawn("nothing"), std::out_of_range);
  EXPECT_EQ(scene.Manager->AnimatorCollection()->Count(), 0u);
  EXPECT_THROW(scene.Manager->AddSpriteInstanceCache("x", std::nullopt), std::invalid_argument);
  EXPECT_THROW(scene.Manager->AddAnimatedSpriteInstanceCache("x", nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
