// Particle-system effects driven through the effect facade: pooled copies, tints over the
// authored colours, the fade-out, speed and real time, the detail level at spawn, trail clearing
// on jumps, the delayed removal and the loading errors; and the particle simulation itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Effects/ParticleManager.h"
#include "Animation/Effects/ParticleSystemManager.h"
#include "Animation/Effects/TrailManager.h"
#include "Animation/Managers/NoSuchUnitError.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "tests/Animation/Effects/EffectTestSupport.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr Quaternion NoRotation{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Vector3 One{1.0f, 1.0f, 1.0f};
constexpr Color White{1.0f, 1.0f, 1.0f, 1.0f};

// Test double that reports Clear calls through a pointer to the caller's counter, so the counter
// has to outlive the trails. The fixture meets this by declaring trailClears before the facade.
class CountingTrail final : public NestedTrail {
 public:
  explicit CountingTrail(int& clears) : m_clears(&clears) {}
  void Clear() override { ++*m_clears; }

 private:
  int* m_clears;
};

// The default rate of 8 a second gives whole counts at quarter-second frames: two particles a
// frame. The lifetime of 0.75 s is the same for all callers, so counts taken within the first half
// second see no deaths.
ParticleSystemSettings Settings(Color start, float rate = 8.0f, float duration = 1.0f, bool looping = true) {
  ParticleSystemSettings settings;
  settings.StartColor = start;
  settings.EmissionRate = rate;
  settings.Duration = duration;
  settings.Looping = looping;
  settings.StartLifetime = 0.75f;
  return settings;
}

// "spark": a root system with a colour-over-lifetime gradient, a child system, an inactive child
// system and a child with a trail renderer. "smoke": a root system and a "delay" child of 1.5 s.
// "bare": no particle system.
std::map<std::string, std::shared_ptr<const ParticleEffectTemplate>> Templates() {
  // The keys are the full addresses that the fixture's loader looks up. "missing" and "../x" have
  // no entry here.
  std::map<std::string, std::shared_ptr<const ParticleEffectTemplate>> out;
  {
    auto spark = std::make_shared<ParticleEffectTemplate>();
    spark->Root = std::make_unique<SceneNode>("spark");
    spark->Root->AddChild(std::make_unique<SceneNode>("glow"));
    spark->Root->AddChild(std::make_unique<SceneNode>("off")).Active = false;
    spark->Root->AddChild(std::make_unique<SceneNode>("ribbon"));
    ParticleSystemSettings root = Settings({1.0f, 0.5f, 0.25f, 0.8f});
    root.ColorOverLifetimeEnabled = true;
    root.ColorOverLifetime.ColorKeys = {{{1.0f, 0.0f, 0.0f, 1.0f}, 0.0f}, {{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f}};
    root.ColorOverLifetime.AlphaKeys = {{1.0f, 0.0f}, {0.5f, 1.0f}};
    // The first field is a node index: 0 is the root, then the children follow in the order they
    // were added, so 1 is "glow", 2 "off" and 3 "ribbon". This is the one system with a material,
    // which the drawing test relies on.
    spark->Systems.push_back({0, root, true, Testing::SheetMaterial(1, 1, 1.0f, false, false)});
    spark->Systems.push_back({1, Settings({0.2f, 0.4f, 0.6f, 1.0f}), true, std::nullopt});
    spark->Systems.push_back({2, Settings(White), true, std::nullopt});
    spark->Trails = {3};
    out["Assets/BakedAssets/Effect/spark.prefab"] = spark;
  }
  {
    auto smoke = std::make_shared<ParticleEffectTemplate>();
    smoke->Root = std::make_unique<SceneNode>("smoke");
    smoke->Root->AddChild(std::make_unique<SceneNode>("delay"));
    smoke->Systems.push_back({0, Settings(White), true, std::nullopt});
    // The 1.5 s duration is what a removed unit waits for before its copy is pooled, which is six
    // frames of 0.25 s in the delay test.
    smoke->Systems.push_back({1, Settings(White, 8.0f, 1.5f, false), true, std::nullopt});
    out["Assets/BakedAssets/Effect/smoke.prefab"] = smoke;
  }
  {
    auto bare = std::make_shared<ParticleEffectTemplate>();
    bare->Root = std::make_unique<SceneNode>("bare");
    out["Assets/BakedAssets/Effect/bare.prefab"] = bare;
  }
  return out;
}

class ParticleSystemTest : public ::testing::Test {
 protected:
  ParticleSystemTest()
      : facts(Platform::DeviceFacts{}), templates(Templates()), facade(renderer, &time, assets.Loader(), Factories()) {
    // The order matters: the catalogue is handed over before Init, and the loading comes last.
    // Running the load to its end here means the tests start with the pools filled and the three
    // loading errors already in the log.
    auto catalogue = std::make_shared<AnimationModelCollection>();
    catalogue->ParticleNameList = {"spark", "smoke", "bare", "missing", "../x"};
    catalogue->ParticleTypeList = {1, 1, 1, 1, 1};
    facade.SetAnimationModelCollection(catalogue);
    facade.Init();
    Testing::RunToEnd(facade.ASyncLoadUnits({"spark", "smoke", "bare", "missing", "../x"}));
  }

  EffectManagerFactories Factories() {
    // This runs while the facade is being constructed, so it may use the members declared before
    // it. The trail factory ignores the node and the authored renderer and hands out counting
    // trails, so tests see how often trails are cleared, not what they look like.
    return {[this](ParticleManager& parent) {
              return std::make_unique<ParticleSystemManager>(
                  parent, &renderer, &time,
                  [this](const std::string& address) -> std::shared_ptr<const ParticleEffectTemplate> {
                    const auto found = templates.find(address);
                    return found == templates.end() ? nullptr : found->second;
                  },
                  [this](SceneNode&, const TrailRenderer*) { return std::make_unique<CountingTrail>(trailClears); });
            },
            {}, {}};
  }

  // The cast holds because the first factory above creates exactly this type.
  ParticleSystemManager& Manager() { return static_cast<ParticleSystemManager&>(*facade.PsManager()); }
  // Takes the id the facade returned and strips it to the manager's own id, since the manager does
  // not know facade ids. Ids returned by the manager itself must not go through here.
  ParticleAnimator& Unit(std::int32_t facadeId) {
    ParticleAnimator* animator = Manager().GetAnimatorInstance(ParticleManager::SubIdOf(facadeId));
    EXPECT_NE(animator, nullptr);
    return *animator;
  }
  std::int32_t Spawn(const std::string& name, Vector3 position = {}) {
    return facade.SpawnNewUnit(name, 0, position, NoRotation, One);
  }
  // Both clocks are written before each Update because the managers read them through the shared
  // pointer. Passing different values separates effects on game time from those on real time.
  void Frames(int count, float gameDelta, float realDelta) {
    for (int i = 0; i < count; ++i) {
      time.DeltaTime = gameDelta;
      time.UnscaledDeltaTime = realDelta;
      facade.Update();
    }
  }
  void Frames(int count, float delta) { Frames(count, delta, delta); }

  Platform::ScopedDeviceFacts facts;
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  Testing::EffectAssets assets;
  Platform::CapturingLogSink log;
  std::map<std::string, std::shared_ptr<const ParticleEffectTemplate>> templates;
  int trailClears = 0;
  // Declared last, so it is built after the renderer, clock, assets, log and templates it uses and
  // destroyed before them. Moving it up would leave its factories and counting trails with members
  // that do not exist yet or no longer exist.
  ParticleManager facade;
};

TEST_F(ParticleSystemTest, LoadingReportsBadTemplatesAndKeepsTheRest) {
  // The two names that loaded keep their request order, and "smoke" has its position in this list,
  // 1, as its type id. A name without a pool gives -1 instead of throwing.
  EXPECT_THAT(Manager().PrefabNames(), ElementsAre("spark", "smoke"));
  EXPECT_EQ(Manager().GetAnimationTypeId("smoke"), 1);
  EXPECT_EQ(Manager().GetAnimationTypeId("bare"), -1);
  EXPECT_THAT(log.Messages(Platform::LogLevel::Error),
              ElementsAre("There's no particlesystem attached to the gameobject for \"bare\"",
                          "Failed to load the particle effect Assets/BakedAssets/Effect/missing.prefab",
                          "Failed to load the particle effect \"../x\": the name is not a file name"));
  // A registered name whose template failed has no pool; the refused spawn uses no id.
  EXPECT_THROW(Spawn("bare"), std::out_of_range);
  EXPECT_EQ(Manager().CurrentId(), 0);
  // Ids of the kind: the first particle system is 5, the second 9; unknown sub-ids throw.
  EXPECT_EQ(Spawn("spark"), 5);
  EXPECT_EQ(Spawn("smoke"), 9);
  // Operations on an id that is not there differ: Stop throws, while RemoveUnit accepts it
  // silently, so a caller may remove a unit that is already gone.
  EXPECT_THROW(facade.Stop(13), NoSuchUnitError);
  facade.RemoveUnit(13);  // ignored

  // A second registration of a name keeps the first pool and lists the name again.
  Manager().AddParticleCache("spark", templates.at("Assets/BakedAssets/Effect/smoke.prefab"));
  EXPECT_THAT(Manager().PrefabNames(), ElementsAre("spark", "smoke", "spark"));
  EXPECT_EQ(Unit(facade.SpawnNewUnit("spark", 0, {}, NoRotation)).AllParticleSystems().size(), 2u);
}

TEST_F(ParticleSystemTest, CopiesArePooledAndReusedAndClearingReturnsThem) {
  const std::int32_t a = Spawn("spark"), b = Spawn("spark");
  // The pointer is kept past the removal below. That works because a pooled copy is deactivated
  // and not destroyed, and it lets the test recognise the same copy when it comes back.
  ParticleEffectInstance* copyA = Unit(a).ParticleSystemInstance();
  EXPECT_NE(copyA, Unit(b).ParticleSystemInstance());
  EXPECT_TRUE(copyA->Root->Active);
  // The inactive child's system is not driven.
  EXPECT_EQ(Unit(a).AllParticleSystems().size(), 2u);
  EXPECT_EQ(Manager().InstanceCount(), 2u);

  // Dirties the copy before it is pooled. Without a restore on the way back or at the next spawn,
  // the colour check further down would find the halved values.
  facade.SetUnitTintColor(a, {0.5f, 0.5f, 0.5f, 1.0f}, 3, 60);
  facade.RemoveUnit(a);
  EXPECT_FALSE(copyA->Root->Active);
  EXPECT_EQ(Manager().PooledCount("spark"), 1u);
  EXPECT_EQ(Manager().GetAnimatorInstance(ParticleManager::SubIdOf(a)), nullptr);

  // The next spawn takes the pooled copy, back in its authored colours.
  const std::int32_t c = Spawn("spark");
  EXPECT_EQ(Unit(c).ParticleSystemInstance(), copyA);
  EXPECT_TRUE(copyA->Root->Active);
  EXPECT_EQ(copyA->Systems[0].Main.StartColor, (Color{1.0f, 0.5f, 0.25f, 0.8f}));
  EXPECT_EQ(Manager().InstanceCount(), 2u);

  // Clearing every unit puts both copies back; later spawns reuse them instead of making more.
  facade.ClearAllParticles();
  // The two live units are b and c, as a was removed earlier and its copy now serves c.
  EXPECT_EQ(Manager().PooledCount("spark"), 2u);
  // Three spawns against two pooled copies: two are reused and one is made, which gives three
  // copies in all and an empty pool.
  Spawn("spark");
  Spawn("spark");
  Spawn("spark");
  EXPECT_EQ(Manager().InstanceCount(), 3u);
  EXPECT_EQ(Manager().PooledCount("spark"), 0u);
}

TEST_F(ParticleSystemTest, TintMultipliesTheAuthoredColoursAndWhiteRestoresThem) {
  const std::int32_t id = Spawn("spark", {});
  ParticleEffectInstance& copy = *Unit(id).ParticleSystemInstance();
  // The three tints in this test share label 0 and priority 50, so each replaces the one before
  // it.
  facade.SetUnitTintColor(id, {0.5f, 0.5f, 0.5f, 1.0f}, 0, 50);
  // Channel by channel: 1.0, 0.5 and 0.25 times 0.5, and alpha 0.8 times 1. The child below goes
  // by its own authored colour, not by the root's.
  EXPECT_EQ(copy.Systems[0].Main.StartColor, (Color{0.5f, 0.25f, 0.125f, 0.8f}));
  EXPECT_EQ(copy.Systems[1].Main.StartColor, (Color{0.1f, 0.2f, 0.3f, 1.0f}));
  // A reference into the live copy, so the checks after the later tints read the new values
  // through it.
  const ParticleGradient& gradient = copy.Systems[0].Main.ColorOverLifetime;
  // The gradient keys are tinted as well as the start colour. A particle's colour is the product
  // of the two, so on this system a tint of 0.5 darkens by 0.25 in the end. The key times stay as
  // authored.
  EXPECT_EQ(gradient.ColorKeys[0].Color, (Color{0.5f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(gradient.ColorKeys[1].Color, (Color{0.0f, 0.0f, 0.5f, 1.0f}));
  EXPECT_EQ(gradient.ColorKeys[1].Time, 1.0f);
  EXPECT_EQ(gradient.AlphaKeys[1].Alpha, 0.5f);

  // A second tint starts from the authored colours again: tints never compound.
  facade.SetUnitTintColor(id, {0.5f, 0.5f, 0.5f, 0.5f}, 0, 50);
  // The colour channels match the first tint, and alpha is 0.8 times 0.5. Compounding would have
  // given 0.25 for red.
  EXPECT_EQ(copy.Systems[0].Main.StartColor, (Color{0.5f, 0.25f, 0.125f, 0.4f}));
  facade.SetUnitTintColor(id, White, 0, 50);
  EXPECT_EQ(copy.Systems[0].Main.StartColor, (Color{1.0f, 0.5f, 0.25f, 0.8f}));
  EXPECT_EQ(gradient.ColorKeys[0].Color, (Color{1.0f, 0.0f, 0.0f, 1.0f}));

  // The spawn overload with a tint goes through the labelled table.
  const std::int32_t tinted =
      facade.SpawnNewUnit(facade.GetAnimationTypeId("spark"), 0, {}, NoRotation, One, {0.0f, 1.0f, 0.0f, 1.0f});
  EXPECT_EQ(Unit(tinted).ParticleSystemInstance()->Systems[1].Main.StartColor, (Color{0.0f, 0.4f, 0.0f, 1.0f}));
}

TEST_F(ParticleSystemTest, FadeOutTakesAThirdOfASecondTimesTheSpeedThenStops) {
  // At speed 1 the fade lasts 10 frames of 1/30 s, and at speed 0.5 twice as many. The name in how
  // also picks the call that starts the fade, so a new case needs its own branch below.
  struct Case {
    const char* how;
    float speed;
    int frames;  // of 1/30 s until it stops
    bool realTime;
  };
  for (const Case& c : {Case{"clip 98", 1.0f, 10, false}, Case{"fadeout", 0.5f, 20, false},
                        Case{"clip 98 real time", 1.0f, 10, true}}) {
    SCOPED_TRACE(c.how);
    const std::int32_t id = Spawn("spark");
    facade.Play(id);
    facade.SetUnitAnimationSpeed(id, c.speed);
    if (std::string(c.how) == "fadeout") {
      facade.PlayClip(id, std::string("fadeout"));
    } else if (std::string(c.how) == "clip 98") {
      facade.PlayClip(id, 98);
    } else {
      facade.PlayClipWithRealTimer(id, 98);
    }
    ParticleEffectInstance& copy = *Unit(id).ParticleSystemInstance();
    // The fade counts game time even when the systems run on real time.
    Frames(c.frames / 2, 1.0f / 30.0f, c.realTime ? 0.0f : 1.0f / 30.0f);
    // Half way through the fade all alphas are halved: the root from 0.8, its last gradient key
    // from 0.5 and the child from 1. Reaching 0.4 in the real-time case too, where the unscaled
    // delta was 0, shows which clock the fade reads.
    EXPECT_NEAR(copy.Systems[0].Main.StartColor.a, 0.4f, 1e-5f);
    EXPECT_NEAR(copy.Systems[0].Main.ColorOverLifetime.AlphaKeys[1].Alpha, 0.25f, 1e-5f);
    EXPECT_NEAR(copy.Systems[1].Main.StartColor.a, 0.5f, 1e-5f);
    EXPECT_FALSE(facade.IsFinishPlaying(id));
    // Stops one frame short of the end, so the next two checks pin the exact frame: 5 + 4 + 1 =
    // 10, or 10 + 9 + 1 = 20.
    Frames(c.frames / 2 - 1, 1.0f / 30.0f);
    EXPECT_FALSE(facade.IsFinishPlaying(id));
    Frames(1, 1.0f / 30.0f);
    EXPECT_TRUE(facade.IsFinishPlaying(id));
    EXPECT_FALSE(Unit(id).IsPlayingFadeout());
    // Hands the copy back, so the next case reuses it and its alpha checks also depend on the
    // faded colours having been restored.
    facade.RemoveUnit(id);
  }
}

TEST_F(ParticleSystemTest, SpeedAndRealTimeDriveTheSimulationClocks) {
  const std::int32_t normal = Spawn("spark"), fast = Spawn("spark"), real = Spawn("spark");
  facade.PlayClip(normal, 0);
  facade.PlayClip(fast, 0);
  facade.SetUnitAnimationSpeed(fast, 2.0f);
  facade.PlayClipWithRealTimer(real, 0);
  // Counts the root's live particles, which shows how far its simulation clock has run.
  auto count = [this](std::int32_t id) { return Unit(id).ParticleSystemInstance()->Systems[0].Particles().Size(); };

  Frames(2, 0.25f);  // rate 8: two particles a quarter second
  EXPECT_EQ(count(normal), 4u);
  // At speed 2 a frame of 0.25 s advances half a second and emits four. New particles start at age
  // 0 at the end of their step, so the first four are 0.5 s old here, still under the 0.75 s
  // lifetime.
  EXPECT_EQ(count(fast), 8u);
  EXPECT_EQ(count(real), 4u);
  // Game time stopped: only the real-time effect goes on.
  Frames(1, 0.0f, 0.25f);
  EXPECT_EQ(count(normal), 4u);
  // The third quarter second adds two more, and the oldest particles are 0.5 s old, so none has
  // died yet.
  EXPECT_EQ(count(real), 6u);
  // The clock switch has to reach the child systems too, or parts of one effect would run apart
  // when game time stops.
  EXPECT_TRUE(Unit(real).ParticleSystemInstance()->Systems[1].UseUnscaledTime);
  // Playing again on game time switches the clock back.
  facade.PlayClip(real, 0);
  EXPECT_FALSE(Unit(real).ParticleSystemInstance()->Systems[1].UseUnscaledTime);
}

TEST_F(ParticleSystemTest, DetailLevelHidesOnlyNewSpawns) {
  const std::int32_t before = Spawn("spark");
  facade.SetCurrentLod(2);
  // This spawn names no level of its own, so it is hidden once the current level is 2. The spawn
  // below that asks for level 2 is shown.
  const std::int32_t hidden = Spawn("spark");
  const std::int32_t detailed =
      ParticleManager::SubIdOf(Spawn("spark"));  // respawned below with its own level
  // These calls go to the manager directly, so they take and return its own ids. That is why lod2
  // is looked up later without SubIdOf.
  Manager().RemoveUnit(detailed);
  const std::int32_t lod2 = Manager().SpawnNewUnit("spark", 0, {}, NoRotation, One, 2);
  auto visible = [](const ParticleAnimator& unit) {
    return unit.AllParticleSystems()[0]->RendererEnabled && unit.AllParticleSystems()[1]->RendererEnabled;
  };
  EXPECT_TRUE(visible(Unit(before)));
  EXPECT_FALSE(visible(Unit(hidden)));
  EXPECT_TRUE(visible(*Manager().GetAnimatorInstance(lod2)));
  // An explicit visibility call overrides what the detail level decided at spawn, in both
  // directions.
  facade.SetVisible(hidden, true);
  EXPECT_TRUE(visible(Unit(hidden)));
  facade.SetVisible(before, false);
  EXPECT_FALSE(visible(Unit(before)));
}

TEST_F(ParticleSystemTest, AJumpOfTwoUnitsOrMoreClearsTheNestedTrail) {
  const std::int32_t id = Spawn("spark", {10.0f, 0.0f, 0.0f});
  // Drops whatever the spawn itself counted, so the cases below start from zero.
  trailClears = 0;
  struct Case {
    float x;
    // A running total over the moves, not a count for the single move.
    int clears;
  };
  // Each move starts where the last ended.
  for (const Case& c : {Case{11.9f, 0}, Case{14.4f, 1}, Case{16.4f, 2}, Case{16.5f, 2}}) {
    // The steps are 1.9, 2.5, 2.0 and 0.1 long. The third sits on the limit and still clears, so
    // the comparison includes two units exactly.
    facade.UpdateUnitTransform(id, {c.x, 0.0f, 0.0f}, NoRotation);
    EXPECT_EQ(trailClears, c.clears) << c.x;
  }
  facade.UpdateUnitTransform(id, {16.5f, 0.0f, 0.0f}, NoRotation, {2.0f, 3.0f, 4.0f});
  // Set after the transform on purpose: the root's scale is the product of both, (2, 3, 4) times
  // 0.5, and has to be worked out again when the initial scale changes.
  facade.SetUnitInitialScale(id, {0.5f, 0.5f, 0.5f});
  EXPECT_EQ(Unit(id).ParticleSystemInstance()->Root->LocalScale, (Vector3{1.0f, 1.5f, 2.0f}));
  Vector3 position;
  Quaternion rotation;
  facade.GetAttachmentPositionAndRotation(id, 0, position, rotation);
  EXPECT_EQ(position, (Vector3{16.5f, 0.0f, 0.0f}));
  EXPECT_EQ(facade.GetAttachmentMatrix(id, 0).At(0, 3), 16.5f);
  // Spawning with a detail level clears the trail of the reused copy first.
  facade.RemoveUnit(id);
  trailClears = 0;
  // The unit comes back at the place where the copy was left, so the single clear is due to the
  // spawn and not to a distance covered.
  Manager().SpawnNewUnit("spark", 0, {16.5f, 0.0f, 0.0f}, NoRotation, One, 0);
  EXPECT_EQ(trailClears, 1);
}

TEST_F(ParticleSystemTest, AnEffectsBoundsReachAsFarAsItsParticlesFly) {
  // Builds a root system that reaches nowhere and a child emitter that alone decides the radius:
  // its distance from the root, plus speed times lifetime, plus half the particle size.
  auto effect = [](Vector3 rootAt, Vector3 systemAt, float speed, float lifetime, float size) {
    auto out = std::make_shared<ParticleEffectTemplate>();
    out->Root = std::make_unique<SceneNode>("root");
    out->Root->LocalPosition = rootAt;  // a copy is placed at the unit, so this offset goes
    out->Root->AddChild(std::make_unique<SceneNode>("emitter")).LocalPosition = systemAt;
    ParticleSystemSettings settings = Settings(White);
    settings.StartSpeed = speed;
    settings.StartLifetime = lifetime;
    settings.StartSize = size;
    out->Systems.push_back({0, Settings(White), true, std::nullopt});
    // With speed and size at zero the root system adds no reach of its own.
    out->Systems.back().Settings.StartSpeed = 0.0f;
    out->Systems.back().Settings.StartSize = 0.0f;
    out->Systems.push_back({1, settings, true, std::nullopt});
    return out;
  };
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::shared_ptr<const ParticleEffectTemplate> source;
    std::optional<float> radius;
  };
  // Worked out: 1 x 0.5 + 0.1 = 0.6, then 10 x 2 + 0.5 = 20.5, then the length of (0, 3, 4), which
  // is 5, with the root's own 7 left out. An infinite speed has no finite reach, so that effect
  // reports no bounds at all.
  const Case cases[] = {
      {"small", effect({}, {}, 1.0f, 0.5f, 0.2f), 0.6f},
      {"wide", effect({}, {}, 10.0f, 2.0f, 1.0f), 20.5f},
      {"offset", effect({7.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 4.0f}, 0.0f, 1.0f, 0.0f), 5.0f},
      {"endless", effect({}, {}, inf, 1.0f, 0.1f), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manager().AddParticleCache(c.name, c.source);
    // Start values that no expected result has, so a success that forgot to write an output would
    // show.
    Vector3 centre{9.0f, 9.0f, 9.0f};
    float radius = -1.0f;
    ASSERT_EQ(Manager().GetUnitBoundsInfo(c.name, centre, radius), c.radius.has_value());
    if (!c.radius) {
      EXPECT_EQ(radius, -1.0f);  // left as it was
      continue;
    }
    EXPECT_FLOAT_EQ(radius, *c.radius);
    EXPECT_EQ(centre, (Vector3{0.0f, 0.0f, 0.0f}));
  }
  float radius = -1.0f;
  Vector3 centre{};
  EXPECT_FALSE(Manager().GetUnitBoundsInfo("nothing", centre, radius));
  EXPECT_EQ(radius, -1.0f);
}

// With the facade's own trail manager: every copy of an effect with a nested trail renderer
// lays its own ribbon where its trail node is, and a copy back from its pool starts clean.
TEST(NestedTrailTest, EachCopyLaysItsOwnRibbonAndAReusedCopyStartsClean) {
  Platform::ScopedDeviceFacts facts(Platform::DeviceFacts{});
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  Testing::EffectAssets assets;
  auto comet = std::make_shared<ParticleEffectTemplate>();
  comet->Root = std::make_unique<SceneNode>("comet");
  comet->Root->AddChild(std::make_unique<SceneNode>("tail")).LocalPosition = {0.0f, 1.0f, 0.0f};
  comet->Systems.push_back({0, Settings(White), true, std::nullopt});
  // Trails holds node indices and TrailRenderers the authored ribbon for each entry at the same
  // position, here the tail.
  comet->Trails = {1};
  auto authored = std::make_shared<TrailRenderer>();
  // Far longer than the test runs, so no point expires and the counts below depend on laying and
  // wiping alone.
  authored->time = 10.0f;
  authored->material.emplace("Effects/Trail");
  comet->TrailRenderers = {authored};
  EffectManagerFactories factories{
      [&](ParticleManager& parent) {
        return std::make_unique<ParticleSystemManager>(
            parent, &renderer, &time,
            [comet](const std::string& address) -> std::shared_ptr<const ParticleEffectTemplate> {
              return address == "Assets/BakedAssets/Effect/comet.prefab" ? comet : nullptr;
            },
            NestedTrailsOf(parent));
      },
      [&](ParticleManager&) { return std::make_unique<TrailManager>(TrailTemplateLoader{}, &time, &renderer); },
      {}};
  // The factories capture the locals above by reference or pointer, so the facade is declared
  // after them and goes first at the end of the test.
  ParticleManager facade(renderer, &time, assets.Loader(), std::move(factories));
  auto catalogue = std::make_shared<AnimationModelCollection>();
  catalogue->ParticleNameList = {"comet"};
  catalogue->ParticleTypeList = {1};
  facade.SetAnimationModelCollection(catalogue);
  facade.Init();
  Testing::RunToEnd(facade.ASyncLoadUnits({"comet"}));
  auto& particles = static_cast<ParticleSystemManager&>(*facade.PsManager());
  auto& trails = static_cast<TrailManager&>(*facade.TlManager());
  auto tailOf = [&](std::int32_t id) {
    return particles.GetAnimatorInstance(ParticleManager::SubIdOf(id))->ParticleSystemInstance()->Root->Children()[0].get();
  };
  // Finds a ribbon by the node it follows, since nested ribbons belong to copies and not to unit
  // ids. The authored renderer is returned after a failure just to have something to refer to.
  auto ribbonOf = [&](std::int32_t id) -> const TrailRenderer& {
    for (const NestedTrailRibbon* nested : trails.NestedRibbons()) {
      if (nested->node == tailOf(id)) return nested->ribbon;
    }
    ADD_FAILURE() << "no ribbon for " << id;
    return *authored;
  };
  auto frame = [&] {
    time.DeltaTime = time.UnscaledDeltaTime = 0.1f;
    facade.Update();
  };

  const std::int32_t moving = facade.SpawnNewUnit("comet", 0, {}, NoRotation, One);
  const std::int32_t still = facade.SpawnNewUnit("comet", 0, {5.0f, 0.0f, 0.0f}, NoRotation, One);
  ASSERT_EQ(trails.NestedRibbons().size(), 2u);
  for (int i = 1; i <= 3; ++i) {
    // Steps of half a unit stay under the jump limit, so the ribbon is never wiped on the way.
    facade.UpdateUnitTransform(moving, {0.5f * static_cast<float>(i), 0.0f, 0.0f}, NoRotation);
    frame();
  }
  std::vector<float> xs;
  for (const auto& point : ribbonOf(moving).Points()) {
    xs.push_back(point.position.x);
    EXPECT_EQ(point.position.y, 1.0f);  // at the trail node, not at the effect's root
  }
  // Points are laid by the frame update and not by the move: the spawn place at x 0 is missing,
  // and the unit that stands still has three points as well, all in one place.
  EXPECT_THAT(xs, ElementsAre(0.5f, 1.0f, 1.5f));
  ASSERT_EQ(ribbonOf(still).Points().size(), 3u);
  EXPECT_EQ(ribbonOf(still).Points()[0].position.x, 5.0f);
  // The authored ribbon, its material set up as a trail's.
  EXPECT_EQ(ribbonOf(moving).time, 10.0f);
  ASSERT_TRUE(ribbonOf(moving).material.has_value());
  EXPECT_EQ(ribbonOf(moving).material->RenderQueue(), TrailManager::TrailRenderQueue);
  trails.Render({0.0f, 0.0f, 1.0f});
  EXPECT_EQ(renderer.QueuedModelDraws().size(), 2u);
  // Empties the queue, so that the next draw count covers just the next Render.
  renderer.DiscardModelDraws();

  // A removed unit's ribbon is wiped and lays nothing while its copy waits in the pool.
  const SceneNode* pooledTail = tailOf(moving);
  facade.RemoveUnit(moving);
  const auto pooled = std::find_if(trails.NestedRibbons().begin(), trails.NestedRibbons().end(),
                                   [&](const NestedTrailRibbon* n) { return n->node == pooledTail; });
  ASSERT_NE(pooled, trails.NestedRibbons().end());
  EXPECT_TRUE((*pooled)->ribbon.Points().empty());
  frame();
  EXPECT_TRUE((*pooled)->ribbon.Points().empty());
  trails.Render({0.0f, 0.0f, 1.0f});
  EXPECT_EQ(renderer.QueuedModelDraws().size(), 1u);

  // The reused copy starts its ribbon afresh where the new unit is; a jump wipes it.
  const std::int32_t reused = facade.SpawnNewUnit("comet", 0, {1.0f, 0.0f, 0.0f}, NoRotation, One);
  EXPECT_EQ(tailOf(reused), pooledTail);
  EXPECT_EQ(particles.InstanceCount(), 2u);
  frame();
  // A single point means that nothing joins the old unit's last place at 1.5 to the new one at 1.
  ASSERT_EQ(ribbonOf(reused).Points().size(), 1u);
  EXPECT_EQ(ribbonOf(reused).Points()[0].position.x, 1.0f);
  // A move of three units. The ribbon stays empty until the next frame lays a point at the landing
  // place.
  facade.UpdateUnitTransform(reused, {4.0f, 0.0f, 0.0f}, NoRotation);
  EXPECT_TRUE(ribbonOf(reused).Points().empty());

  // Destroying the copies takes their ribbons out of the trail manager.
  particles.Clear();
  EXPECT_TRUE(trails.NestedRibbons().empty());
}

TEST_F(ParticleSystemTest, ADelayChildKeepsTheCopyAliveForItsDurationAfterRemoval) {
  const std::int32_t id = Spawn("smoke", {1.0f, 2.0f, 3.0f});
  facade.Play(id);
  Frames(1, 0.25f);
  facade.RemoveUnit(id);
  EXPECT_TRUE(facade.IsFinishPlaying(id));  // stopped at once
  facade.RemoveUnit(id);                    // a second removal while waiting is ignored
  // Five frames leave the wait a quarter second short of 1.5 s. Until it ends the id stays valid
  // and keeps its place, and the copy is not yet in the pool.
  Frames(5, 0.25f);                         // 1.25 s
  Vector3 position;
  Quaternion rotation;
  facade.GetAttachmentPositionAndRotation(id, 0, position, rotation);
  EXPECT_EQ(position, (Vector3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(Manager().PooledCount("smoke"), 0u);
  Frames(1, 0.0f, 1.0f);  // real time does not count
  EXPECT_EQ(Manager().PooledCount("smoke"), 0u);
  Frames(1, 0.25f);  // 1.5 s
  EXPECT_THROW(facade.IsFinishPlaying(id), NoSuchUnitError);
  EXPECT_EQ(Manager().PooledCount("smoke"), 1u);
  // Further frames must not pool the copy again, or two later units would share one copy.
  Frames(4, 0.25f);
  EXPECT_EQ(Manager().PooledCount("smoke"), 1u);

  // Clearing every unit ends a pending wait at once and pools its copy once.
  const std::int32_t again = Spawn("smoke");
  facade.RemoveUnit(again);
  facade.ClearAllParticles();
  EXPECT_EQ(Manager().PooledCount("smoke"), 1u);
  // Two seconds, longer than the wait that was cut short. If the clearing had left it pending, the
  // copy would be pooled a second time here.
  Frames(8, 0.25f);
  EXPECT_EQ(Manager().PooledCount("smoke"), 1u);
}

TEST_F(ParticleSystemTest, PlayingARangeRestartsOnlyAPlayingRoot) {
  const std::int32_t id = Spawn("spark");
  ParticleEffectInstance& copy = *Unit(id).ParticleSystemInstance();
  // Nothing plays yet, so this first call starts the root and its child together.
  facade.PlayClip(id, 0, 0.2f, 0.7f, true);
  EXPECT_TRUE(copy.Systems[0].IsPlaying());
  EXPECT_TRUE(copy.Systems[1].IsPlaying());
  Frames(2, 0.25f);
  facade.PlayClip(id, 0, 0.0f, 1.0f, true);
  // No frame has run since the restart, so the root is empty, while the child keeps the four
  // particles and the 0.5 s from the two frames before.
  EXPECT_EQ(copy.Systems[0].Particles().Size(), 0u);  // restarted
  EXPECT_EQ(copy.Systems[1].Particles().Size(), 4u);  // untouched
  EXPECT_EQ(copy.Systems[1].Time(), 0.5f);
  facade.Stop(id);
  EXPECT_TRUE(facade.IsFinishPlaying(id));
  EXPECT_FALSE(copy.Systems[1].IsPlaying());
}

TEST_F(ParticleSystemTest, VisibleSystemsWithAMaterialDrawTheirParticlesInstanced) {
  const std::int32_t shown = Spawn("spark", {0.0f, 0.0f, 5.0f}), hidden = Spawn("spark");
  facade.Play(shown);
  facade.Play(hidden);
  // Hidden after Play, so its systems still run and just its drawing is left out.
  facade.SetVisible(hidden, false);
  facade.SetUnitTintColor(shown, {0.5f, 0.5f, 0.5f, 1.0f}, 0, 50);
  Frames(1, 0.25f);
  // Only the root system of the visible unit has a material: one draw of its two particles.
  std::span<const Platform::Host::ModelDraw> draws = renderer.QueuedModelDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_TRUE(draws[0].Instanced);
  EXPECT_EQ(draws[0].InstanceCount, 2);
  EXPECT_TRUE(draws[0].Material.IsKeywordEnabled("INSTANCING_ON"));
  EXPECT_EQ(draws[0].Matrices[0].At(0, 0), 0.25f);  // StartSize
  const ParticleArrays& particles = Unit(shown).ParticleSystemInstance()->Systems[0].Particles();
  // Row 2, column 3 is the z of the translation, which ties the second matrix to the second
  // particle.
  EXPECT_EQ(draws[0].Matrices[1].At(2, 3), particles.Position[1].z);
  // Red starts at 1.0 in both the start colour and the gradient, and each is halved by the tint. A
  // particle of age 0 therefore has 0.25, falling to 0 at the end of its 0.75 s life.
  EXPECT_EQ(particles.Color[0].r, 0.5f * 0.5f * (1.0f - particles.Age[0] / 0.75f));  // tint x start x gradient red
}

TEST(ParticleSimulation, EmitsDeterministicallyColoursOverLifeAndEndsWhenNotLooping) {
  ParticleSystemSettings settings;
  settings.Duration = 0.5f;
  settings.Looping = false;
  settings.EmissionRate = 8.0f;
  settings.StartLifetime = 1.0f;
  settings.StartColor = {0.5f, 1.0f, 1.0f, 1.0f};
  settings.ColorOverLifetimeEnabled = true;
  settings.ColorOverLifetime.ColorKeys = {{{1.0f, 1.0f, 1.0f, 1.0f}, 0.0f}, {{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f}};
  settings.ColorOverLifetime.AlphaKeys = {{1.0f, 0.5f}, {0.0f, 1.0f}};
  // The last argument seeds the random directions: equal seeds must give equal velocities, and a
  // different one must not.
  ParticleSystem a(settings, 7), b(settings, 7), other(settings, 8);
  for (ParticleSystem* s : {&a, &b, &other}) {
    s->Play();
    s->Advance(0.25f, 0.25f, {1.0f, 0.0f, 0.0f});
  }
  ASSERT_EQ(a.Particles().Size(), 2u);
  EXPECT_EQ(a.Particles().Velocity, b.Particles().Velocity);
  EXPECT_NE(a.Particles().Velocity, other.Particles().Velocity);
  // The emitter is now back at the origin. Particles already in flight keep the place they were
  // born at, which the position check below relies on with its offset of 1 in x.
  a.Advance(0.25f, 0.25f, {});
  ASSERT_EQ(a.Particles().Size(), 4u);
  // The first two are a quarter second old: colour 3/4 of white, alpha still 1 before its key.
  EXPECT_EQ(a.Particles().Color[0], (Color{0.375f, 0.75f, 0.75f, 1.0f}));
  EXPECT_FALSE(a.IsEmitting());  // its half-second cycle is over
  EXPECT_TRUE(a.IsPlaying());    // while particles live
  // The half-second cycle emitted 8 x 0.5 = 4 particles, and this step adds none. At age 0.75 the
  // first pair is midway between the alpha keys at 0.5 and 1, hence the alpha of one half.
  a.Advance(0.5f, 0.5f, {});
  EXPECT_EQ(a.Particles().Size(), 4u);
  EXPECT_NEAR(a.Particles().Color[0].a, 0.5f, 1e-6f);  // three quarters through its life
  const Vector3 moved = a.Particles().Velocity[0] * 0.75f + Vector3(1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(a.Particles().Position[0].x, moved.x, 1e-5f);
  EXPECT_NEAR(a.Particles().Position[0].y, moved.y, 1e-5f);
  EXPECT_NEAR(a.Particles().Position[0].z, moved.z, 1e-5f);
  // The two pairs would now be 1.75 s and 1.5 s old, both past the lifetime of 1 s. With no
  // particles left and the cycle over, the system ends by itself.
  a.Advance(1.0f, 1.0f, {});
  EXPECT_EQ(a.Particles().Size(), 0u);
  EXPECT_FALSE(a.IsPlaying());

  // Stopping without clearing lets the live particles finish; pausing freezes everything.
  b.Stop(false);
  EXPECT_TRUE(b.IsPlaying());
  b.Pause();
  b.Advance(5.0f, 5.0f, {});
  EXPECT_EQ(b.Particles().Size(), 2u);
  // Play lifts the pause, and the single 5 s step then outlasts the particles' 1 s lifetime.
  b.Play();
  b.Advance(5.0f, 5.0f, {});
  EXPECT_FALSE(b.IsPlaying());
}

TEST(ParticleSimulation, HugeRatesAndStepsStayBounded) {
  ParticleSystemSettings settings;
  // Rate times step is 1e60, beyond the range of a float, so the number to emit has to be capped
  // by MaxParticles before it can serve as a count.
  settings.EmissionRate = 1e30f;
  settings.MaxParticles = 50;
  settings.StartLifetime = 1e9f;
  ParticleSystem system(settings);
  system.Play();
  system.Advance(1e30f, 0.0f, {});
  EXPECT_EQ(system.Particles().Size(), 50u);
  // Comparisons with NaN are false, so a plain range check can let such a step through. It must
  // neither add particles nor remove any.
  system.Advance(std::numeric_limits<float>::quiet_NaN(), 0.0f, {});
  EXPECT_EQ(system.Particles().Size(), 50u);
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
