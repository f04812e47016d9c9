// Trails: loading and pooling, emitting and stopping, width by scale, tint, the wipe on a jump,
// the ribbon's lifetime, its strip and the blending its material is given.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "Animation/Effects/TrailManager.h"
#include "Animation/Managers/NoSuchUnitError.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/log/Log.h"
#include "tests/Animation/Effects/EffectTestSupport.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using ::testing::ElementsAre;

constexpr Quaternion NoRotation{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Vector3 One{1.0f, 1.0f, 1.0f};
constexpr Color Red{1.0f, 0.0f, 0.0f, 1.0f};

TrailRenderer AuthoredRibbon() {
  TrailRenderer ribbon;
  ribbon.time = 0.5f;
  ribbon.startWidth = 0.4f;
  ribbon.endWidth = 0.1f;
  ribbon.startColor = {0.5f, 0.6f, 0.8f, 1.0f};
  ribbon.endColor = {0.2f, 0.4f, 1.0f, 0.5f};
  ribbon.colorGradient.colorKeys = {{{1.0f, 0.5f, 0.5f, 1.0f}, 0.0f}, {{0.5f, 1.0f, 0.5f, 1.0f}, 1.0f}};
  ribbon.colorGradient.alphaKeys = {{1.0f, 0.0f}, {0.0f, 1.0f}};
  return ribbon;
}

class TrailTest : public ::testing::Test {
 protected:
  TrailTest()
      : manager(
            [this](const std::string& address) -> std::optional<std::unique_ptr<TrailRenderer>> {
              requested.push_back(address);
              if (address == "Assets/BakedAssets/Effect/Trails/streak.prefab") {
                return std::make_unique<TrailRenderer>(AuthoredRibbon());
              }
              if (address == "Assets/BakedAssets/Effect/Trails/bare.prefab") return std::unique_ptr<TrailRenderer>();
              return std::nullopt;
            },
            &time) {
    manager.Init();
    Testing::RunToEnd(manager.ASyncLoadUnits({"streak"}));
  }

  std::int32_t Spawn(Vector3 position = {}, Vector3 scale = One) {
    return manager.SpawnNewUnit("streak", 0, position, NoRotation, scale);
  }
  TrailRenderer& Ribbon(std::int32_t id) { return *manager.Unit(id)->TrailRendererInstance; }
  void Frame(float seconds) {
    time.DeltaTime = seconds;
    manager.UpdateAllAnimator();
  }

  Platform::CapturingLogSink log;
  Platform::Host::FrameTime time;
  std::vector<std::string> requested;
  TrailManager manager;
};

TEST_F(TrailTest, LoadsByCatalogueAddressAndSkipsWhatCannotLoad) {
  requested.clear();
  Testing::RunToEnd(manager.ASyncLoadUnits({"missing", "bare", "../streak", "streak"}));
  EXPECT_TRUE(manager.FinishLoading());
  // The unsafe name never becomes an address; the name already loaded is not asked again.
  EXPECT_THAT(requested, ElementsAre("Assets/BakedAssets/Effect/Trails/missing.prefab",
                                     "Assets/BakedAssets/Effect/Trails/bare.prefab"));
  EXPECT_THAT(log.Messages(Platform::LogLevel::Error),
              ElementsAre("Failed to load trail prefab missing",
                          "Failed to load trail prefab bare: There's no trail renderer attached to the game object",
                          "Failed to load trail prefab ../streak"));
  EXPECT_EQ(manager.GetAnimationTypeId("streak"), 0);
  EXPECT_EQ(manager.GetAnimationTypeId("bare"), -1);
  EXPECT_THROW(manager.AddTrailCache("streak", std::make_unique<TrailRenderer>()), std::runtime_error);
  EXPECT_THROW(manager.AddTrailCache("other", nullptr), std::runtime_error);
  EXPECT_THROW(manager.SpawnNewUnit("bare", 0, {}, NoRotation, One), std::out_of_range);
}

TEST_F(TrailTest, CopiesAreReusedFromThePoolAndNeverPooledTwice) {
  const std::int32_t a = Spawn();
  const std::int32_t b = Spawn();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(manager.InstanceCount(), 2u);
  TrailRenderer* first = &Ribbon(a);

  Frame(0.1f);
  manager.UpdateUnitTransform(a, {1.0f, 0.0f, 0.0f}, NoRotation);
  manager.SetUnitTintColor(a, Red, 3, 10);
  manager.RemoveUnit(a);
  manager.RemoveUnit(a);  // ignored: the copy is pooled once
  EXPECT_EQ(manager.PooledCount("streak"), 1u);
  EXPECT_FALSE(first->active);
  EXPECT_TRUE(first->Points().empty());
  EXPECT_EQ(first->startColor, AuthoredRibbon().startColor);  // colours restored on the way back

  // The pooled copy serves the next spawn, wiped and active; no new copy is made.
  const std::int32_t c = Spawn({5.0f, 0.0f, 0.0f});
  EXPECT_EQ(&Ribbon(c), first);
  EXPECT_TRUE(first->active);
  EXPECT_EQ(first->Points().size(), 1u);
  EXPECT_EQ(manager.InstanceCount(), 2u);

  // A world restart hands every live copy back, so the next world reuses them.
  manager.ClearAllUnits();
  EXPECT_EQ(manager.PooledCount("streak"), 2u);
  EXPECT_THROW(manager.IsFinishPlaying(b), NoSuchUnitError);
  Spawn();
  Spawn();
  EXPECT_EQ(manager.InstanceCount(), 2u);

  // Init forgets everything and starts the ids again.
  manager.Init();
  EXPECT_EQ(manager.InstanceCount(), 0u);
  EXPECT_EQ(manager.GetAnimationTypeId("streak"), -1);
}

TEST_F(TrailTest, PlayEmitsAndStopEndsAtOnceWhileTheRibbonFades) {
  const std::int32_t id = Spawn();
  EXPECT_FALSE(manager.IsFinishPlaying(id));  // the template emits
  Frame(0.1f);
  manager.UpdateUnitTransform(id, {1.0f, 0.0f, 0.0f}, NoRotation);
  manager.Stop(id);
  EXPECT_TRUE(manager.IsFinishPlaying(id));
  EXPECT_EQ(Ribbon(id).Points().size(), 2u);  // still laid
  // Stopped, the ribbon lays nothing new.
  manager.UpdateUnitTransform(id, {1.5f, 0.0f, 0.0f}, NoRotation);
  EXPECT_EQ(Ribbon(id).Points().size(), 2u);
  // Each point lives the authored 0.5 s, whatever the unit's speed.
  manager.SetUnitAnimationSpeed(id, 2.0f);
  Frame(0.35f);
  EXPECT_EQ(Ribbon(id).Points().size(), 2u);
  Frame(0.1f);
  EXPECT_EQ(Ribbon(id).Points().size(), 1u);
  Frame(0.1f);
  EXPECT_TRUE(Ribbon(id).Points().empty());
  EXPECT_FLOAT_EQ(Ribbon(id).time, 0.5f);

  for (const auto play : {+[](TrailManager& m, std::int32_t i) { m.Play(i); },
                          +[](TrailManager& m, std::int32_t i) { m.PlayClip(i, 3); },
                          +[](TrailManager& m, std::int32_t i) { m.PlayClip(i, "any"); },
                          +[](TrailManager& m, std::int32_t i) { m.PlayClip(i, 0, 0.2f, 0.4f, true); }}) {
    manager.Stop(id);
    play(manager, id);
    EXPECT_FALSE(manager.IsFinishPlaying(id));
  }
}

TEST_F(TrailTest, WidthFollowsScaleXOnly) {
  struct Case {
    Vector3 initialScale, scale;
    float start, end;
  };
  for (const Case& c : {Case{One, {2.0f, 1.0f, 1.0f}, 0.8f, 0.2f}, Case{{2.0f, 2.0f, 2.0f}, One, 0.4f, 0.1f},
                        Case{One, {1.0f, 3.0f, 3.0f}, 0.4f, 0.1f}, Case{One, {0.5f, 1.0f, 1.0f}, 0.2f, 0.05f}}) {
    const std::int32_t id = Spawn();
    manager.SetUnitInitialScale(id, c.initialScale);
    manager.UpdateUnitTransform(id, {}, NoRotation, c.scale);
    EXPECT_FLOAT_EQ(Ribbon(id).startWidth, c.start) << c.scale.x << " " << c.initialScale.x;
    EXPECT_FLOAT_EQ(Ribbon(id).endWidth, c.end);
    manager.RemoveUnit(id);
  }
  // Scale at spawn counts too; the ids that are not there are ignored where the operation says so.
  EXPECT_FLOAT_EQ(Ribbon(Spawn({}, {3.0f, 1.0f, 1.0f})).startWidth, 1.2f);
  manager.SetUnitInitialScale(99, One);
  manager.UpdateUnitTransform(99, {}, NoRotation);
  EXPECT_THROW(manager.UpdateUnitTransform(99, {}, NoRotation, One), NoSuchUnitError);
}

TEST_F(TrailTest, TintMultipliesTheAuthoredColoursWithoutCompounding) {
  const std::int32_t id = Spawn();
  const TrailRenderer authored = AuthoredRibbon();
  manager.SetUnitTintColor(id, {0.5f, 0.5f, 0.5f, 0.5f}, 1, 10);
  manager.SetUnitTintColor(id, Red, 2, 20);
  TrailRenderer& ribbon = Ribbon(id);
  EXPECT_EQ(ribbon.startColor, (Color{0.5f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(ribbon.endColor, (Color{0.2f, 0.0f, 0.0f, 0.5f}));
  EXPECT_EQ(ribbon.colorGradient.colorKeys[0], (TrailColorKey{{1.0f, 0.0f, 0.0f, 1.0f}, 0.0f}));
  EXPECT_EQ(ribbon.colorGradient.colorKeys[1], (TrailColorKey{{0.5f, 0.0f, 0.0f, 1.0f}, 1.0f}));
  EXPECT_EQ(ribbon.colorGradient.alphaKeys, authored.colorGradient.alphaKeys);

  // Clearing every label leaves white, which shows the authored colours again.
  manager.ClearUnitTintColor(id, -1);
  EXPECT_EQ(ribbon.startColor, authored.startColor);
  EXPECT_EQ(ribbon.endColor, authored.endColor);
  EXPECT_EQ(ribbon.colorGradient, authored.colorGradient);

  // A disabled renderer takes no tint.
  ribbon.enabled = false;
  manager.SetUnitTintColor(id, Red, 1, 99);
  EXPECT_EQ(ribbon.startColor, authored.startColor);

  // The spawn form with a tint puts it on label 0 at priority 50.
  const std::int32_t tinted = manager.SpawnNewUnit(0, 0, {}, NoRotation, One, Red);
  EXPECT_EQ(manager.Unit(tinted)->TintColorLabelDict.Find(0)->priority, 50);
  EXPECT_EQ(Ribbon(tinted).startColor, (Color{0.5f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(TrailTest, AJumpOfTwoUnitsOrMoreWipesTheRibbon) {
  struct Case {
    float step;
    std::size_t points;  // after the move
  };
  for (const Case& c : {Case{1.0f, 2}, Case{1.9f, 2}, Case{2.0f, 1}, Case{3.0f, 1}}) {
    const std::int32_t id = Spawn({1.0f, 0.0f, 0.0f});
    manager.UpdateUnitTransform(id, {1.0f, 0.0f, c.step}, NoRotation);
    EXPECT_EQ(Ribbon(id).Points().size(), c.points) << c.step;
    // No segment spans the jump: the ribbon starts again where the unit landed.
    EXPECT_EQ(Ribbon(id).Points().back().position.z, c.step);
    manager.RemoveUnit(id);
  }
  // Small steps that add up to more than two units never wipe.
  const std::int32_t id = Spawn();
  for (int i = 1; i <= 5; ++i) manager.UpdateUnitTransform(id, {0.0f, 0.0f, 1.0f * i}, NoRotation);
  EXPECT_EQ(Ribbon(id).Points().size(), 6u);
}

TEST_F(TrailTest, TheStripNarrowsAndFadesAlongTheRibbon) {
  const std::int32_t id = Spawn();
  Frame(0.5f);  // the spawn point is now at the end of its life
  manager.UpdateUnitTransform(id, {0.0f, 0.0f, 1.0f}, NoRotation);
  const auto strip = Ribbon(id).BuildStrip({1.0f, 0.0f, 0.0f});
  ASSERT_EQ(strip.size(), 4u);
  // The old point has the end width (0.1) and the gradient's end (alpha 0); the head the start.
  EXPECT_FLOAT_EQ(strip[0].position.x, -0.05f);
  EXPECT_FLOAT_EQ(strip[1].position.x, 0.05f);
  EXPECT_FLOAT_EQ(strip[1].color.a, 0.0f);
  EXPECT_FLOAT_EQ(strip[2].position.x, -0.2f);
  EXPECT_FLOAT_EQ(strip[3].position.x, 0.2f);
  EXPECT_FLOAT_EQ(strip[3].color.r, 0.5f);
  EXPECT_FLOAT_EQ(strip[3].color.g, 0.3f);
  EXPECT_FLOAT_EQ(strip[3].color.a, 1.0f);
  EXPECT_TRUE(TrailRenderer{}.BuildStrip({1.0f, 0.0f, 0.0f}).empty());

  // The attachment is the unit's root place.
  Vector3 position;
  Quaternion rotation;
  manager.GetAttachmentPositionAndRotation(id, position, rotation);
  EXPECT_EQ(position.z, 1.0f);
  EXPECT_FLOAT_EQ(manager.GetAttachmentMatrix(id).At(2, 3), 1.0f);
}

TEST_F(TrailTest, TheTextureStretchesOnceAlongTheLaidLength) {
  struct Case {
    const char* name;
    std::vector<float> zs;  // where the head is moved after the spawn point at z 0
    std::vector<float> us;  // u of each point, oldest first
  };
  const Case cases[] = {
      {"by distance, not by point", {1.0f, 2.5f}, {0.0f, 0.4f, 1.0f}},
      {"a point laid twice in one place shares its u", {1.0f, 1.0f, 2.0f}, {0.0f, 0.5f, 0.5f, 1.0f}},
      {"no length: by point index", {0.0f, 0.0f}, {0.0f, 0.5f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t id = Spawn();
    for (const float z : c.zs) manager.UpdateUnitTransform(id, {0.0f, 0.0f, z}, NoRotation);
    const auto strip = Ribbon(id).BuildStrip({1.0f, 0.0f, 0.0f});
    ASSERT_EQ(strip.size(), c.us.size() * 2);
    for (std::size_t i = 0; i < c.us.size(); ++i) {
      // Both edge vertices of a point share its u; v runs across from the -side edge.
      EXPECT_FLOAT_EQ(strip[2 * i].uv.x, c.us[i]);
      EXPECT_FLOAT_EQ(strip[2 * i + 1].uv.x, c.us[i]);
      EXPECT_EQ(strip[2 * i].uv.y, 0.0f);
      EXPECT_EQ(strip[2 * i + 1].uv.y, 1.0f);
      EXPECT_LT(strip[2 * i].position.x, strip[2 * i + 1].position.x);
    }
    manager.RemoveUnit(id);
  }
}

TEST(TrailDrawTest, EachRibbonIsOneStripMeshFacingTheView) {
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  TrailRenderer authored = AuthoredRibbon();
  authored.material.emplace("Effects/Trail");
  TrailManager manager(
      [&authored](const std::string&) -> std::optional<std::unique_ptr<TrailRenderer>> {
        return std::make_unique<TrailRenderer>(authored);
      },
      &time, &renderer);
  manager.Init();
  Testing::RunToEnd(manager.ASyncLoadUnits({"streak"}));
  const std::int32_t drawn = manager.SpawnNewUnit("streak", 0, {}, NoRotation, One);
  const std::int32_t single = manager.SpawnNewUnit("streak", 0, {}, NoRotation, One);  // one point: nothing
  const std::int32_t hidden = manager.SpawnNewUnit("streak", 0, {}, NoRotation, One);
  for (const float z : {0.5f, 1.0f}) {
    manager.UpdateUnitTransform(drawn, {0.0f, 0.0f, z}, NoRotation);
    manager.UpdateUnitTransform(hidden, {0.0f, 0.0f, z}, NoRotation);
  }
  manager.Unit(hidden)->TrailRendererInstance->enabled = false;
  (void)single;

  // Seen from above, a ribbon running along +z lies across x.
  manager.Render({0.0f, -1.0f, 0.0f});
  ASSERT_EQ(renderer.QueuedModelDraws().size(), 1u);
  const auto& draw = renderer.QueuedModelDraws()[0];
  EXPECT_EQ(draw.Material.Shader(), "Effects/Trail");
  const Platform::Host::MeshData& mesh = renderer.Meshes().at(draw.Mesh);
  ASSERT_EQ(mesh.Positions.size(), 6u);
  EXPECT_EQ(mesh.Indices.size(), 12u);
  EXPECT_FLOAT_EQ(std::abs(mesh.Positions[4].x), 0.2f);
  EXPECT_FLOAT_EQ(mesh.Positions[4].y, 0.0f);
  EXPECT_FLOAT_EQ(mesh.Positions[4].z, 1.0f);
  // Each vertex carries its place along the ribbon and across it.
  ASSERT_EQ(mesh.Uv0.size(), 6u);
  EXPECT_FLOAT_EQ(mesh.Uv0[2].x, 0.5f);
  EXPECT_FLOAT_EQ(mesh.Uv0[5].x, 1.0f);
  EXPECT_EQ(mesh.Uv0[4].y + mesh.Uv0[5].y, 1.0f);

  // The next frame refills the same mesh.
  renderer.DiscardModelDraws();
  manager.UpdateUnitTransform(drawn, {0.0f, 0.0f, 1.5f}, NoRotation);
  manager.Render({0.0f, -1.0f, 0.0f});
  ASSERT_EQ(renderer.QueuedModelDraws().size(), 1u);
  EXPECT_EQ(renderer.QueuedModelDraws()[0].Mesh, draw.Mesh);
  EXPECT_EQ(renderer.Meshes().at(draw.Mesh).Positions.size(), 8u);
}

TEST(TrailDrawTest, AMaterialWithoutBlendingIsBlendedAfterTheSceneAndKeepsWhatItSets) {
  using Platform::Host::Material;
  Material bare("Effects/Trail");
  Material own("Effects/Trail");
  own.SetColor("_Tint", Red);
  own.SetFloat("_Src", 1.0f);
  own.SetFloat("_Dst", 1.0f);
  own.SetRenderQueue(2600);
  struct Case {
    const char* name;
    Material material;
    Color tint;
    float src, dst, zWrite;  // zWrite -1: not set
    int queue;
  };
  const Case cases[] = {
      {"bare", bare, Platform::Host::Colors::White, 5.0f, 10.0f, 0.0f, TrailManager::TrailRenderQueue},
      {"own", own, Red, 1.0f, 1.0f, -1.0f, 2600},
  };
  auto number = [](const Material& material, const char* name) {
    const Platform::Host::MaterialValue* value = material.Find(name);
    return value ? std::get<float>(*value) : -1.0f;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrailManager manager(
        [&c](const std::string&) -> std::optional<std::unique_ptr<TrailRenderer>> {
          TrailRenderer ribbon = AuthoredRibbon();
          ribbon.material = c.material;
          return std::make_unique<TrailRenderer>(ribbon);
        },
        nullptr);
    manager.Init();
    Testing::RunToEnd(manager.ASyncLoadUnits({"streak"}));
    const Material& loaded = *manager.Unit(manager.SpawnNewUnit("streak", 0, {}, NoRotation, One))
                                  ->TrailRendererInstance->material;
    ASSERT_NE(loaded.Find("_Tint"), nullptr);
    EXPECT_EQ(std::get<Color>(*loaded.Find("_Tint")), c.tint);
    EXPECT_EQ(number(loaded, "_Src"), c.src);
    EXPECT_EQ(number(loaded, "_Dst"), c.dst);
    EXPECT_EQ(number(loaded, "_ZWrite"), c.zWrite);
    EXPECT_EQ(loaded.RenderQueue(), c.queue);
  }
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
