// Markers: the eases, each behaviour's tween values at known times, the indicator's wait,
// the particle restart, SimpleRotation, the manager's pools, the facade forwarding kinds 2
// and 3 to the trail and marker managers, a particle marker's own systems through the facade and
// the markers' meshes drawn by the facade's frame.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "Animation/Effects/EffectTemplates.h"
#include "Animation/Effects/MiscManager.h"
#include "Animation/Effects/ParticleManager.h"
#include "Animation/Effects/TrailManager.h"
#include "Animation/Managers/NoSuchUnitError.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "tests/Animation/Effects/EffectTestSupport.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using ::testing::ElementsAre;

constexpr Quaternion NoRotation{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Vector3 One{1.0f, 1.0f, 1.0f};

// Same rotation (q and -q are one rotation).
void ExpectSameRotation(const Quaternion& a, const Quaternion& b) {
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  EXPECT_NEAR(std::abs(dot), 1.0f, 1e-5f) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

TEST(MarkerEaseTest, EasesFollowTheStandardEquations) {
  const double pi = std::numbers::pi;
  for (const double t : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0}) {
    const double u = t - 1.0;
    const float tf = static_cast<float>(t);
    EXPECT_NEAR(Evaluate(Ease::Linear, tf), t, 1e-6);
    EXPECT_NEAR(Evaluate(Ease::InSine, tf), 1.0 - std::cos(t * pi / 2.0), 1e-6) << t;
    EXPECT_NEAR(Evaluate(Ease::OutSine, tf), std::sin(t * pi / 2.0), 1e-6) << t;
    EXPECT_NEAR(Evaluate(Ease::OutBack, tf), u * u * (2.70158 * u + 1.70158) + 1.0, 1e-6) << t;
  }
  EXPECT_GT(Evaluate(Ease::OutBack, 0.6f), 1.0f);  // the overshoot
}

// A marker template: a root with a "mesh" child.
struct MarkerFixture {
  std::unique_ptr<SceneNode> root = std::make_unique<SceneNode>("marker");
  SceneNode& mesh = root->AddChild(std::make_unique<SceneNode>("mesh"));

  template <class Behaviour>
  void Run(Behaviour& behaviour, float seconds, float step = 0.05f) {
    for (float left = seconds; left > 1e-6f; left -= step) behaviour.Advance(std::min(step, left));
  }
};

TEST(MarkerBehaviourTest, RallyPointGrowsWithOvershootAndDropsAfterItsDelay) {
  MarkerFixture f;
  MiscRallyPoint rally(*f.root);
  f.mesh.Active = false;
  rally.Play();
  EXPECT_TRUE(f.mesh.Active);
  EXPECT_EQ(f.mesh.LocalScale.x, 0.0f);
  EXPECT_FLOAT_EQ(f.mesh.LocalPosition.y, 0.2f);

  struct Sample {
    float at, scale, height;
  };
  const auto back = [](float t) { return Evaluate(Ease::OutBack, t); };
  const auto sineIn = [](float t) { return Evaluate(Ease::InSine, t); };
  float clock = 0.0f;
  for (const Sample& s : {Sample{0.1f, back(0.2f), 0.2f}, Sample{0.3f, back(0.6f), 0.2f},
                          Sample{0.4f, back(0.8f), 0.2f * (1.0f - sineIn(0.2f))},
                          Sample{0.55f, 1.0f, 0.2f * (1.0f - sineIn(0.5f))}, Sample{0.9f, 1.0f, 0.0f}}) {
    f.Run(rally, s.at - clock);
    clock = s.at;
    EXPECT_NEAR(f.mesh.LocalScale.x, s.scale, 1e-4f) << s.at;
    EXPECT_NEAR(f.mesh.LocalScale.z, s.scale, 1e-4f) << s.at;
    EXPECT_NEAR(f.mesh.LocalPosition.y, s.height, 1e-4f) << s.at;
  }
  EXPECT_GT(back(0.6f), 1.0f);
  EXPECT_EQ(rally.Tweens().Count(), 0u);

  // A second Play drops the earlier tweens; Stop snaps back and kills them without completing.
  rally.Play();
  rally.Play();
  EXPECT_EQ(rally.Tweens().Count(), 2u);
  f.Run(rally, 0.2f);
  rally.Stop();
  EXPECT_EQ(rally.Tweens().Count(), 0u);
  f.Run(rally, 1.0f);
  EXPECT_EQ(f.mesh.LocalScale.y, 0.0f);
  EXPECT_FLOAT_EQ(f.mesh.LocalPosition.y, 0.2f);
  EXPECT_FALSE(rally.IsPlaying);  // rally points count as playing only when authored so
}

TEST(MarkerBehaviourTest, IndicatorSpinsWithoutEndAndPlaysForItsTotalTime) {
  MarkerFixture f;
  f.root->LocalRotation = Platform::Host::Euler(0.0f, 90.0f, 0.0f);
  f.mesh.LocalRotation = Platform::Host::Euler(30.0f, 0.0f, 0.0f);
  MiscIndicator indicator(*f.root);
  indicator.TotalTime = 1.2f;
  indicator.Play();
  // The child starts level in the world, at scale 0.
  ExpectSameRotation(f.mesh.WorldRotation(), NoRotation);
  EXPECT_EQ(f.mesh.LocalScale.x, 0.0f);
  EXPECT_TRUE(indicator.IsPlaying);

  f.Run(indicator, 0.25f);
  EXPECT_NEAR(f.mesh.LocalScale.y, Evaluate(Ease::OutSine, 0.5f), 1e-4f);
  f.Run(indicator, 0.85f);  // 1.1 s
  EXPECT_TRUE(indicator.IsPlaying);
  indicator.Stop();  // does nothing: the spin goes on
  f.Run(indicator, 0.2f);  // 1.3 s
  EXPECT_FALSE(indicator.IsPlaying);
  EXPECT_EQ(indicator.Tweens().Count(), 1u);

  // One round of 360 degrees about y takes 3 s; rounds go on from where the last ended.
  const Quaternion start = Platform::Host::Inverse(f.root->LocalRotation);
  f.Run(indicator, 0.2f);  // 1.5 s: half a turn
  ExpectSameRotation(f.mesh.LocalRotation, start * Platform::Host::Euler(0.0f, 180.0f, 0.0f));
  f.Run(indicator, 3.75f);  // 5.25 s: a turn and three quarters
  ExpectSameRotation(f.mesh.LocalRotation, start * Platform::Host::Euler(0.0f, 270.0f, 0.0f));
  f.Run(indicator, 300.0f, 0.5f);  // a hundred more turns land on the same place
  ExpectSameRotation(f.mesh.LocalRotation, start * Platform::Host::Euler(0.0f, 270.0f, 0.0f));
}

TEST(MarkerBehaviourTest, ScalingGrowsAndStopSnapsBack) {
  MarkerFixture f;
  MiscScaling scaling(*f.root);
  scaling.ScalingUpTime = 1.0f;
  scaling.Play();
  f.Run(scaling, 0.5f);
  EXPECT_NEAR(f.mesh.LocalScale.x, Evaluate(Ease::OutBack, 0.5f), 1e-4f);
  scaling.Stop();
  f.Run(scaling, 1.0f);
  EXPECT_EQ(f.mesh.LocalScale.x, 0.0f);

  // A template without its "mesh" child plays nothing and does not fail.
  SceneNode bare("bare");
  MiscScaling orphan(bare);
  orphan.Play();
  orphan.Stop();
  EXPECT_EQ(orphan.Tweens().Count(), 0u);
}

// What a fake particle system went through; the marker owns the system, the test this record.
struct FakeParticleState {
  int restarts = 0;
  bool playing = false;
};

class FakeParticles final : public MarkerParticleSystem {
 public:
  FakeParticles(SceneNode& node, FakeParticleState& state) : m_node(&node), m_state(&state) {}
  SceneNode& Node() override { return *m_node; }
  void Restart() override { ++m_state->restarts; }
  void Play() override { m_state->playing = true; }
  void Stop() override { m_state->playing = false; }
  float Duration() const override { return 2.5f; }

 private:
  SceneNode* m_node;
  FakeParticleState* m_state;
};

TEST(MarkerBehaviourTest, ParticleMarkerRestartsItsSystemsOnEveryPlay) {
  MarkerFixture f;
  FakeParticleState first, second;
  int searches = 0;
  MiscParticle marker(*f.root, [&](SceneNode&) {
    ++searches;
    std::vector<std::unique_ptr<MarkerParticleSystem>> found;
    found.push_back(std::make_unique<FakeParticles>(*f.root, first));
    found.push_back(std::make_unique<FakeParticles>(f.mesh, second));
    return found;
  });
  marker.Stop();  // before the first Play there is nothing to stop
  EXPECT_EQ(searches, 0);
  f.mesh.Active = false;
  marker.Play();
  marker.Play();
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(first.restarts, 2);
  EXPECT_EQ(second.restarts, 2);
  EXPECT_TRUE(second.playing);
  EXPECT_TRUE(f.mesh.Active);
  EXPECT_FLOAT_EQ(marker.TotalTime, 2.5f);
  marker.Stop();
  EXPECT_FALSE(first.playing);
  EXPECT_FALSE(f.mesh.Active);
}

TEST(MarkerBehaviourTest, SimpleRotationTurnsAboutTheLocalAxisInPlace) {
  SceneNode parent("parent");
  parent.LocalRotation = Platform::Host::Euler(0.0f, 90.0f, 0.0f);
  SceneNode& node = parent.AddChild(std::make_unique<SceneNode>("spinner"));
  node.LocalPosition = {1.0f, 2.0f, 3.0f};
  const Quaternion before = node.WorldRotation();
  SimpleRotation rotation(node);
  for (int i = 0; i < 10; ++i) rotation.Update(0.1f);
  // -10 degrees a second about the local (0, 0, -1): +10 degrees about local +z.
  ExpectSameRotation(node.LocalRotation, Platform::Host::AngleAxis(10.0f, {0.0f, 0.0f, 1.0f}));
  ExpectSameRotation(node.WorldRotation(), before * Platform::Host::AngleAxis(10.0f, {0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(node.LocalPosition.y, 2.0f);
}

// ---- The manager ----

MiscTemplate RallyTemplate(float totalTime) {
  MiscTemplate made;
  made.Root = std::make_unique<SceneNode>("flag");
  made.Root->AddChild(std::make_unique<SceneNode>("mesh"));
  auto behaviour = std::make_unique<MiscIndicator>(*made.Root);
  behaviour->TotalTime = totalTime;
  made.Behaviour = std::move(behaviour);
  return made;
}

MiscTemplateLoader MarkerLoader() {
  return [](const std::string& address) -> std::optional<MiscTemplate> {
    if (address == "Assets/BakedAssets/Effect/Misc/flag.prefab") return RallyTemplate(1.2f);
    if (address == "Assets/BakedAssets/Effect/Misc/empty.prefab") {
      MiscTemplate bare;
      bare.Root = std::make_unique<SceneNode>("empty");
      return bare;
    }
    return std::nullopt;
  };
}

TEST(MiscManagerTest, PoolsCopiesAndTimesTheIndicator) {
  Platform::CapturingLogSink log;
  Platform::Host::FrameTime time;
  MiscManager manager(MarkerLoader(), &time);
  manager.Init();
  Testing::RunToEnd(manager.ASyncLoadUnits({"flag", "empty", "gone"}));
  EXPECT_THAT(log.Messages(Platform::LogLevel::Error),
              ElementsAre("Failed to load marker prefab empty: it has no marker behaviour",
                          "Failed to load marker prefab gone"));
  EXPECT_EQ(manager.GetAnimationTypeId("flag"), 0);
  EXPECT_THROW(manager.AddMiscCache("flag", RallyTemplate(1.0f)), std::runtime_error);

  const std::int32_t id = manager.SpawnNewUnit("flag", 0, {4.0f, 0.0f, 0.0f}, NoRotation, {2.0f, 2.0f, 2.0f});
  EXPECT_TRUE(manager.IsFinishPlaying(id));  // placed, not played
  manager.SetUnitInitialScale(id, {1.5f, 1.5f, 1.5f});
  SceneNode& copy = *manager.Unit(id)->MiscInstance->Node();
  EXPECT_FLOAT_EQ(copy.LocalScale.x, 3.0f);
  EXPECT_FLOAT_EQ(manager.GetAttachmentMatrix(id).At(0, 3), 4.0f);
  manager.SetUnitTintColor(id, {1.0f, 0.0f, 0.0f, 1.0f}, 0, 50);  // recorded, shows nothing
  EXPECT_EQ(manager.Unit(id)->TintColorLabelDict.Count(), 1u);

  manager.PlayClip(id, 0);
  manager.SetUnitAnimationSpeed(id, 3.0f);  // the marker's timing stays
  time.DeltaTime = 0.1f;
  for (int i = 0; i < 11; ++i) manager.UpdateAllAnimator();
  EXPECT_FALSE(manager.IsFinishPlaying(id));
  for (int i = 0; i < 2; ++i) manager.UpdateAllAnimator();
  EXPECT_TRUE(manager.IsFinishPlaying(id));

  // Removed while playing, the copy goes back halted: reused, it is not playing until played.
  manager.PlayClip(id, 0);
  manager.RemoveUnit(id);
  manager.RemoveUnit(id);
  EXPECT_EQ(manager.PooledCount("flag"), 1u);
  EXPECT_FALSE(copy.Active);
  const std::int32_t again = manager.SpawnNewUnit("flag", 0, {}, NoRotation, One);
  EXPECT_EQ(manager.Unit(again)->MiscInstance->Node(), &copy);
  EXPECT_TRUE(copy.Active);
  EXPECT_TRUE(manager.IsFinishPlaying(again));
  EXPECT_EQ(manager.Unit(again)->MiscInstance->Tweens().Count(), 0u);
  manager.SpawnNewUnit("flag", 0, {}, NoRotation, One);
  EXPECT_EQ(manager.InstanceCount(), 2u);
  // A world restart returns the live copies to their pool.
  manager.ClearAllUnits();
  EXPECT_EQ(manager.PooledCount("flag"), 2u);
  EXPECT_THROW(manager.Stop(again), NoSuchUnitError);
}

TEST(EffectFacadeForwardingTest, TrailsAndMarkersAreKindsTwoAndThree) {
  Platform::ScopedDeviceFacts facts{Platform::DeviceFacts{}};
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  Testing::EffectAssets assets;
  Platform::CapturingLogSink log;
  EffectManagerFactories factories;
  factories.Trails = [&time](ParticleManager&) {
    return std::make_unique<TrailManager>(
        [](const std::string& address) -> std::optional<std::unique_ptr<TrailRenderer>> {
          if (address != "Assets/BakedAssets/Effect/Trails/ribbon.prefab") return std::nullopt;
          return std::make_unique<TrailRenderer>();
        },
        &time);
  };
  factories.Markers = [&time](ParticleManager&) { return std::make_unique<MiscManager>(MarkerLoader(), &time); };
  ParticleManager facade(renderer, &time, assets.Loader(), std::move(factories));
  auto catalogue = std::make_shared<AnimationModelCollection>();
  catalogue->ParticleNameList = {"ribbon", "flag"};
  catalogue->ParticleTypeList = {2, 3};
  facade.SetAnimationModelCollection(catalogue);
  facade.Init();
  Testing::RunToEnd(facade.ASyncLoadUnits({"ribbon", "flag"}));

  const std::int32_t trail = facade.SpawnNewUnit("ribbon", 0, {}, NoRotation);
  const std::int32_t marker = facade.SpawnNewUnit("flag", 0, {}, NoRotation);
  EXPECT_EQ(trail, 6);
  EXPECT_EQ(marker, 7);
  EXPECT_FALSE(facade.IsFinishPlaying(trail));
  facade.Stop(trail);
  EXPECT_TRUE(facade.IsFinishPlaying(trail));
  EXPECT_TRUE(facade.IsFinishPlaying(marker));
  facade.PlayClip(marker, 0);
  EXPECT_FALSE(facade.IsFinishPlaying(marker));
  // The facade's frame advances the marker's wait.
  time.DeltaTime = 1.3f;
  facade.Update();
  EXPECT_TRUE(facade.IsFinishPlaying(marker));
  facade.RemoveUnit(marker);
  EXPECT_TRUE(facade.IsFinishPlaying(-1));
}

// A particle marker loaded through the facade, with a system on its root and one on a child:
// its first play gets live systems on its copy's nodes from the particle-system manager, whose
// frame advances them where the copy stands and draws them; Stop ends them; a pooled copy comes
// back without particles and keeps its systems; the systems leave the manager with the copies.
TEST(EffectFacadeForwardingTest, AParticleMarkerPlaysItsOwnSystemsThroughTheFacade) {
  Platform::ScopedDeviceFacts facts{Platform::DeviceFacts{}};
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  Testing::EffectAssets assets;
  RegisterEffectTemplateTypes();
  const auto file = std::static_pointer_cast<MarkerTemplateFile>(MarkerTemplateFile::FromFile(R"(
      <MarkerTemplate Name="sparkle"><Node Name="sparkle">
        <MiscParticle/>
        <ParticleSystem Duration="0.8" EmissionRate="50" StartLifetime="2" StartSpeed="0.5" MaxParticles="500">
          <Material Shader="Effects/QuadSprite"/>
        </ParticleSystem>
        <Node Name="ring" Position="0 1 0"><ParticleSystem Duration="3" EmissionRate="20" StartLifetime="2" StartSpeed="0"/></Node>
        <Node Name="off" Active="false"><ParticleSystem/></Node>
      </Node></MarkerTemplate>)"));
  EffectManagerFactories factories;
  factories.ParticleSystems = [&renderer, &time](ParticleManager& parent) {
    return std::make_unique<ParticleSystemManager>(parent, &renderer, &time, nullptr);
  };
  factories.Markers = [&time, &file](ParticleManager& parent) {
    MiscTemplateLoader load = [&file](const std::string& address) -> std::optional<MiscTemplate> {
      if (address != "Assets/BakedAssets/Effect/Misc/sparkle.prefab") return std::nullopt;
      return BuildMarker(*file, {});
    };
    return std::make_unique<MiscManager>(load, &time, MarkerParticlesOf(parent));
  };
  ParticleManager facade(renderer, &time, assets.Loader(), std::move(factories));
  auto catalogue = std::make_shared<AnimationModelCollection>();
  catalogue->ParticleNameList = {"sparkle"};
  catalogue->ParticleTypeList = {3};
  facade.SetAnimationModelCollection(catalogue);
  facade.Init();
  Testing::RunToEnd(facade.ASyncLoadUnits({"sparkle"}));
  auto* systems = dynamic_cast<ParticleSystemManager*>(facade.PsManager());
  auto* markers = dynamic_cast<MiscManager*>(facade.MiscManager());
  ASSERT_NE(systems, nullptr);
  ASSERT_NE(markers, nullptr);
  const auto particles = [systems] {
    std::vector<std::size_t> counts;
    for (const auto* attached : systems->AttachedSystems()) counts.push_back(attached->System.Particles().Size());
    return counts;
  };
  const auto frame = [&] {
    facade.Update();
    renderer.RenderModels(Platform::Host::Matrix4{});
    int drawn = 0;
    for (const Platform::Host::ModelDraw& draw : renderer.RenderedModelDraws()) drawn += draw.Material.Shader() == "Effects/QuadSprite";
    return drawn;
  };
  time.DeltaTime = 0.1f;

  const std::int32_t id = facade.SpawnNewUnit("sparkle", 0, {5.0f, 0.0f, 0.0f}, NoRotation);
  EXPECT_TRUE(systems->AttachedSystems().empty()) << "made on the first play";
  facade.PlayClip(id, 0);
  // The two systems on active nodes, root first; the first one's duration is the marker's time.
  ASSERT_EQ(systems->AttachedSystems().size(), 2u);
  auto* marker = dynamic_cast<MiscParticle*>(markers->Unit(ParticleManager::SubIdOf(id))->MiscInstance);
  ASSERT_NE(marker, nullptr);
  EXPECT_FLOAT_EQ(marker->TotalTime, 0.8f);
  EXPECT_EQ(&systems->AttachedSystems()[1]->Node(), marker->Node()->Children()[0].get());
  EXPECT_EQ(frame(), 1) << "the root system has a material, the ring none";
  frame();
  EXPECT_THAT(particles(), ElementsAre(::testing::Gt(0u), ::testing::Gt(0u)));
  // Emitted where the copy stands: the ring's particles stay on its node, 1 above the marker.
  const ParticleArrays& ring = systems->AttachedSystems()[1]->System.Particles();
  EXPECT_NEAR(ring.Position[0].x, 5.0f, 1e-4f);
  EXPECT_NEAR(ring.Position[0].y, 1.0f, 1e-4f);

  // Stopping the marker stops its systems, drops their particles and hides their nodes.
  facade.Stop(id);
  EXPECT_THAT(particles(), ElementsAre(0u, 0u));
  EXPECT_FALSE(systems->AttachedSystems()[0]->System.IsEmitting());
  EXPECT_FALSE(marker->Node()->Children()[0]->Active);
  EXPECT_EQ(frame(), 0);
  EXPECT_THAT(particles(), ElementsAre(0u, 0u));

  // Played again: from time 0, emitting again.
  facade.PlayClip(id, 0);
  EXPECT_EQ(systems->AttachedSystems()[0]->System.Time(), 0.0f);
  frame();
  EXPECT_THAT(particles(), ElementsAre(::testing::Gt(0u), ::testing::Gt(0u)));

  // Removed while emitting, the copy goes back to its pool clean: reused, it keeps its two
  // systems but shows no particle until it is played.
  facade.RemoveUnit(id);
  EXPECT_EQ(markers->PooledCount("sparkle"), 1u);
  const std::int32_t again = facade.SpawnNewUnit("sparkle", 0, {}, NoRotation);
  EXPECT_EQ(markers->InstanceCount(), 1u);
  EXPECT_EQ(systems->AttachedSystems().size(), 2u);
  EXPECT_EQ(frame(), 0);
  EXPECT_THAT(particles(), ElementsAre(0u, 0u));
  facade.PlayClip(again, 0);
  EXPECT_EQ(systems->AttachedSystems().size(), 2u) << "found once per copy";
  EXPECT_EQ(frame(), 1);

  // The marker manager forgetting its copies takes their systems out of the frame.
  markers->Init();
  EXPECT_TRUE(systems->AttachedSystems().empty());
  frame();
}

// A rally point whose "mesh" node carries a mesh renderer, read from its template file with the
// mesh resolved once by address, and one naming a mesh nobody has: the facade's frame queues the
// live copies' meshes at their tweened world matrices, copies of one marker share one instanced
// draw (one draw each without instancing), and pooled or collapsed copies draw nothing.
TEST(EffectFacadeForwardingTest, MarkerMeshesAreDrawnWhereTheirCopiesStandAsTheTweensLeaveThem) {
  RegisterEffectTemplateTypes();
  const auto rally = std::static_pointer_cast<MarkerTemplateFile>(MarkerTemplateFile::FromFile(R"(
      <MarkerTemplate Name="rally"><Node Name="rally">
        <MiscRallyPoint ScalingUpTime="0.5" moveTime="0.5" delay="0.3"/>
        <Node Name="mesh" Position="0 0.2 0">
          <MeshRenderer Mesh="Assets/Models/Props/flag.glb"><Material Shader="Props/MobileDiffuse" Tint="1 0 0 1"/></MeshRenderer>
        </Node>
      </Node></MarkerTemplate>)"));
  const auto lost = std::static_pointer_cast<MarkerTemplateFile>(MarkerTemplateFile::FromFile(R"(
      <MarkerTemplate Name="lost"><Node Name="lost"><MiscScaling/>
        <Node Name="mesh"><MeshRenderer Mesh="Assets/Models/Props/gone.glb"><Material Shader="Props/MobileDiffuse"/></MeshRenderer></Node>
      </Node></MarkerTemplate>)"));

  for (const bool instancing : {true, false}) {
    SCOPED_TRACE(instancing ? "instancing" : "one draw a copy");
    Platform::ScopedDeviceFacts facts{Testing::InstancingFacts(instancing)};
    Platform::Host::RecordingRenderer renderer;
    Platform::Host::FrameTime time;
    Testing::EffectAssets assets;
    Platform::CapturingLogSink log;
    Platform::Host::MeshData quad;
    quad.Positions = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    quad.Indices = {0, 1, 2};
    const Platform::Host::MeshId flag = renderer.CreateMesh(quad);
    std::vector<std::string> meshesAsked;
    PropDrawAssets draw;
    draw.LoadMesh = [&](const std::string& address) -> std::optional<PropMesh> {
      meshesAsked.push_back(address);
      if (address != "Assets/Models/Props/flag.glb") return std::nullopt;
      return PropMesh{flag, {}};
    };
    EffectManagerFactories factories;
    factories.Markers = [&](ParticleManager&) {
      MiscTemplateLoader load = [&](const std::string& address) -> std::optional<MiscTemplate> {
        if (address == "Assets/BakedAssets/Effect/Misc/rally.prefab") return BuildMarker(*rally, draw);
        if (address == "Assets/BakedAssets/Effect/Misc/lost.prefab") return BuildMarker(*lost, draw);
        return std::nullopt;
      };
      return std::make_unique<MiscManager>(load, &time, MarkerParticleFactory{}, &renderer);
    };
    ParticleManager facade(renderer, &time, assets.Loader(), std::move(factories));
    auto catalogue = std::make_shared<AnimationModelCollection>();
    catalogue->ParticleNameList = {"rally", "lost"};
    catalogue->ParticleTypeList = {3, 3};
    facade.SetAnimationModelCollection(catalogue);
    facade.Init();
    Testing::RunToEnd(facade.ASyncLoadUnits({"rally", "lost"}));
    EXPECT_THAT(log.Messages(Platform::LogLevel::Warning), ElementsAre("Prop mesh Assets/Models/Props/gone.glb is unknown"));

    // The model draws one frame queues, emptied for the next.
    const auto frame = [&](float delta) {
      time.DeltaTime = delta;
      facade.Update();
      std::vector<Platform::Host::ModelDraw> draws(renderer.QueuedModelDraws().begin(), renderer.QueuedModelDraws().end());
      renderer.DiscardModelDraws();
      return draws;
    };

    const std::int32_t first = facade.SpawnNewUnit("rally", 0, {4.0f, 0.0f, 2.0f}, NoRotation, {2.0f, 2.0f, 2.0f});
    const std::int32_t missing = facade.SpawnNewUnit("lost", 0, {}, NoRotation);
    facade.PlayClip(first, 0);
    facade.PlayClip(missing, 0);
    EXPECT_TRUE(frame(0.0f).empty()) << "grown from scale 0: nothing to show yet";

    // 0.1 s in: the overshooting grow at a fifth, still raised 0.2 (the drop waits 0.3 s), placed
    // and scaled by the copy.
    std::vector<Platform::Host::ModelDraw> draws = frame(0.1f);
    ASSERT_EQ(draws.size(), 1u) << "the lost mesh draws nothing";
    const float grown = Evaluate(Ease::OutBack, 0.2f);
    EXPECT_EQ(draws[0].Mesh, flag);
    EXPECT_EQ(draws[0].Material.Shader(), "Props/MobileDiffuse");
    EXPECT_EQ(draws[0].Pass, Platform::Host::DrawPass::Main);
    EXPECT_EQ(draws[0].Instanced, instancing);
    ASSERT_EQ(draws[0].Matrices.size(), 1u);
    const auto expectAt = [](const Matrix4& m, Vector3 position, float scale) {
      EXPECT_NEAR(m.At(0, 3), position.x, 1e-4f);
      EXPECT_NEAR(m.At(1, 3), position.y, 1e-4f);
      EXPECT_NEAR(m.At(2, 3), position.z, 1e-4f);
      EXPECT_NEAR(m.At(0, 0), scale, 1e-4f);
      EXPECT_NEAR(m.At(1, 1), scale, 1e-4f);
      EXPECT_NEAR(m.At(2, 2), scale, 1e-4f);
    };
    expectAt(draws[0].Matrices[0], {4.0f, 0.4f, 2.0f}, 2.0f * grown);
    const Platform::Host::PropertyBlock::Entry* tint = draws[0].Properties.Find("tintColor");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->Values[0], 1.0f);
    EXPECT_EQ(tint->Values[1], 0.0f);
    // The lost marker still plays its grow.
    auto* markers = dynamic_cast<MiscManager*>(facade.MiscManager());
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(markers->Unit(ParticleManager::SubIdOf(missing))->MiscInstance->Tweens().Count(), 1u);

    // After the grow and the drop: full size, resting on the copy's place; moved with it.
    for (int i = 0; i < 9; ++i) frame(0.1f);
    facade.UpdateUnitTransform(first, {-1.0f, 0.0f, 3.0f}, NoRotation);
    draws = frame(0.1f);
    ASSERT_EQ(draws.size(), 1u);
    expectAt(draws[0].Matrices[0], {-1.0f, 0.0f, 3.0f}, 2.0f);

    // A second copy: one instanced draw of both with instancing, one draw each without.
    const std::int32_t second = facade.SpawnNewUnit("rally", 0, {7.0f, 0.0f, 0.0f}, NoRotation);
    facade.PlayClip(second, 0);
    for (int i = 0; i < 10; ++i) frame(0.1f);
    draws = frame(0.1f);
    if (instancing) {
      ASSERT_EQ(draws.size(), 1u);
      EXPECT_EQ(draws[0].InstanceCount, 2);
      ASSERT_EQ(draws[0].Matrices.size(), 2u);
      expectAt(draws[0].Matrices[1], {7.0f, 0.0f, 0.0f}, 1.0f);
    } else {
      ASSERT_EQ(draws.size(), 2u);
      expectAt(draws[1].Matrices[0], {7.0f, 0.0f, 0.0f}, 1.0f);
    }

    // Stopped, a rally point shrinks to nothing and draws nothing; removed, its copy goes to the
    // pool and draws no more; reused, it draws again once played.
    facade.Stop(second);
    draws = frame(0.1f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Matrices.size(), 1u);
    facade.RemoveUnit(first);
    EXPECT_TRUE(frame(0.1f).empty());
    facade.RemoveUnit(second);
    const std::int32_t reused = facade.SpawnNewUnit("rally", 0, {}, NoRotation);
    EXPECT_EQ(markers->InstanceCount(), 3u) << "two rally copies and the lost one";
    facade.PlayClip(reused, 0);
    for (int i = 0; i < 10; ++i) frame(0.1f);
    EXPECT_EQ(frame(0.1f).size(), 1u);
    EXPECT_THAT(meshesAsked, ElementsAre("Assets/Models/Props/flag.glb", "Assets/Models/Props/gone.glb"))
        << "resolved once, when the templates loaded";
  }
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
