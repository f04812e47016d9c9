// The level host with a GPU animation manager, on the sample level and the sample's asset
// catalogue: the manager loads the level's models during the load and takes the GPU-animated
// units of the actors (the trace still shows its calls), draws them each rendered frame with the
// catalogue's meshes and materials, and keeps its models while units are cleared between levels
// (but not when a host in editor mode goes); the level's shadow setting reaches it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/ActorPresentation.h"
#include "Engine/Host/GpuModelAssets.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/device/Device.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Host/CataloguePlayTesting.h"
#include "tests/Engine/Host/HostTesting.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Anim = ZQ_AnimationSystem;
using Testing::SampleSource;

// The sample played in a frame loop on the recording backend, with the sample's catalogue and a
// GPU animation manager drawing on the backend's renderer that outlives each host.
struct DrawnPlay final : Testing::CataloguePlay {
  DrawnPlay() : CataloguePlay(&Catalog) {
    backend.Recorder().SetShaders({std::string(Anim::GpuShaders::StaticShader), std::string(Anim::GpuShaders::AnimatedShader),
                                   std::string(Anim::GpuShaders::StaticShadow), std::string(Anim::GpuShaders::SimpleShadow),
                                   std::string(Anim::GpuShaders::AnimatedShadow), std::string(Anim::GpuShaders::AnimatedOutline),
                                   std::string(Anim::GpuShaders::StaticOutline)});
    gpu.Init();
    scene.GpuAnimation = &gpu;
  }
  ~DrawnPlay() override { host.reset(); }

  std::vector<std::int32_t> UnitIds() {
    std::vector<std::int32_t> ids;
    gpu.GetAnimators([&ids](Anim::GpuAnimator& animator) { ids.push_back(animator.GetId()); });
    return ids;
  }

  static std::unique_ptr<Platform::AssetCatalog> Catalog() {
    RegisterMediaAssetTypes();
    Anim::RegisterGpuAnimationAssetTypes();
    return Platform::AssetCatalog::FromFolder(VORN_ASSETS_FOLDER);
  }

  Anim::GpuAnimationManager gpu{backend.GetRenderer(), &loop.Time(), CatalogDrawAssets(*catalog, backend.GetRenderer())};
};

class GpuModelsHost : public ::testing::Test {
 protected:
  void SetUp() override { VORNPlayer::OverridingLevelSource = SampleSource(); }
  void TearDown() override { VORNPlayer::OverridingLevelSource.reset(); }
  Platform::ScopedDataFolder m_folder;
  Testing::CapturedLog m_log;
};

TEST_F(GpuModelsHost, TheSampleUnitsAreModelsOfTheGpuManagerDrawnEachFrameAndTraced) {
  DrawnPlay play;
  std::vector<std::string> lines;
  play.NewHost();
  play.host->TraceActorFrames = 100000;
  play.host->OnActorTrace = [&lines](std::string_view line) { lines.emplace_back(line); };
  play.host->Start();
  play.RunUntilTicks(600);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;

  // The models were loaded with the level, from the catalogue's files.
  const std::vector<std::string>& models = play.gpu.Models().PrototypeNames();
  for (const std::string name : {"creep_grunt", "creep_brute", "troop_footman"})
    EXPECT_NE(std::find(models.begin(), models.end(), name), models.end()) << name;
  EXPECT_NE(play.gpu.GetMeshEffectId("Stealth"), -1);
  for (const std::string& line : m_log.lines) EXPECT_EQ(line.find("cannot be loaded"), std::string::npos) << line;

  // The actors' GPU kind is the manager (behind the tracing forwarder); the world has it too.
  ActorPresentation* actors = play.host->Actors();
  ASSERT_NE(actors, nullptr);
  EXPECT_EQ(actors->GpuManager(), &play.gpu);
  EXPECT_NE(actors->Dispatch()->Renderers.Gpu, &actors->Managers.Gpu);
  const auto* shared = play.host->Game()->World().GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Services().GpuAnimationManager, &play.gpu);

  // Units live in the manager, none in the recording one of that kind.
  const std::vector<std::int32_t> units = play.UnitIds();
  EXPECT_GT(units.size(), 0u);
  int recorded = 0;
  actors->Managers.Gpu.GetAnimators([&recorded](Anim::RecordingAnimator&) { ++recorded; });
  EXPECT_EQ(recorded, 0);

  // The clips the sample's actors play are clips of the models the units are of.
  const std::regex spawn(R"(^frame \d+ gpu SpawnNewUnit\((\d+), .* -> (\d+)$)");
  const std::regex play_(R"(^frame \d+ gpu PlayClip\((\d+), (-?\d+)\)$)");
  std::map<std::int32_t, std::int32_t> typeOf;  // unit id -> type id
  std::set<std::int32_t> clips;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, spawn)) {
      typeOf[std::stoi(m[2])] = std::stoi(m[1]);
    } else if (std::regex_match(line, m, play_)) {
      const std::int32_t unit = std::stoi(m[1]), clip = std::stoi(m[2]);
      ASSERT_TRUE(typeOf.contains(unit)) << line;
      const std::shared_ptr<const Anim::AnimationInfo>& info = play.gpu.Models().GetAnimationInfo(typeOf[unit]);
      ASSERT_NE(info, nullptr) << line;
      EXPECT_TRUE(info->ClipRealIdDict.contains(clip)) << line;
      clips.insert(clip);
    }
  }
  EXPECT_FALSE(typeOf.empty());
  EXPECT_TRUE(clips.contains(2)) << "the spawn's idle clip";
  EXPECT_TRUE(clips.contains(0)) << "the weapon's attack clip";

  // A frame draws every visible unit: the instances of the main passes add up to the units.
  play.RunFrames(1);
  int instances = 0;
  for (const Platform::Host::ModelDraw& draw : play.backend.Recorder().RenderedModelDraws()) {
    EXPECT_NE(draw.Mesh, 0u);
    if (draw.Pass == Platform::Host::DrawPass::Main) instances += draw.InstanceCount;
  }
  EXPECT_GT(instances, 0);
  EXPECT_LE(instances, static_cast<int>(play.UnitIds().size()));
}

TEST_F(GpuModelsHost, UnitsAreClearedBetweenLevelsAndWhenTheHostGoesUnlessInEditorMode) {
  for (const bool editor : {false, true}) {
    SCOPED_TRACE(editor ? "editor mode" : "play");
    DrawnPlay play;
    play.NewHost();
    play.host->IsEditorMode = editor;
    play.host->Start();
    play.RunUntilTicks(400);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    const std::vector<std::int32_t> before = play.UnitIds();
    ASSERT_FALSE(before.empty());
    const std::int32_t grunt = play.gpu.GetAnimationTypeId("creep_grunt");

    play.host.reset();
    EXPECT_EQ(play.UnitIds().size(), editor ? before.size() : 0u);
    EXPECT_EQ(play.gpu.GetAnimationTypeId("creep_grunt"), grunt) << "the models stay";

    // The next level's first presentation update clears what the last one left.
    play.NewHost();
    play.host->Start();
    play.RunUntilTicks(1);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    play.RunFrames(1);
    // At its start the sample draws one GPU-animated unit, the knight: the last level's footmen
    // and creeps are gone (the recording animators carry no ids to tell the two levels' apart).
    ASSERT_GT(before.size(), 1u);
    EXPECT_EQ(play.UnitIds().size(), 1u);
    EXPECT_EQ(play.gpu.GetAnimationTypeId("creep_grunt"), grunt);
  }
}

TEST_F(GpuModelsHost, TheLevelsSimpleShadowSettingReachesTheManager) {
  // The level's own data carries the setting, as a level's Settings.json does.
  for (const bool simple : {true, false}) {
    SCOPED_TRACE(simple ? "simple shadows" : "dynamic shadows");
    VORNPlayer::OverridingLevelSource = SampleSource();
    DrawnPlay play;
    play.gpu.IsSimpleShadowDevice = !simple;
    play.NewHost();
    play.host->OnDataFileLoaded = [simple](DataFile& data) { data.mutable_graphics_settings()->set_use_simple_shadows(simple); };
    play.host->Start();
    play.RunUntilTicks(200);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    EXPECT_EQ(play.gpu.IsSimpleShadowDevice, simple);
    EXPECT_EQ(play.gpu.UseSimpleShadow(), simple);
    // The shadow passes drawn follow it: the flat quad's shader under simple shadows.
    play.RunFrames(1);
    int shadows = 0;
    for (const Platform::Host::ModelDraw& draw : play.backend.Recorder().RenderedModelDraws()) {
      if (draw.Pass != Platform::Host::DrawPass::Shadow) continue;
      ++shadows;
      EXPECT_EQ(draw.Material.Shader() == Anim::GpuShaders::SimpleShadow, simple) << draw.Material.Shader();
    }
    EXPECT_GT(shadows, 0);
    play.host.reset();
  }
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
