// The level host with the drawing managers of every unit kind, on the sample level and the
// sample's asset catalogue: the prop models, sprites, effects and beams the sample's actors
// name load with the level from the catalogue's files, the actors' units of those kinds go to
// the drawing managers (the trace still shows their calls), the world's services hold them, a
// frame draws the prop models with their meshes, a frame's end without tracing allocates nothing,
// and units are cleared between levels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Animation/Beams/LineAnimationManager.h"
#include "Animation/Effects/EffectTemplates.h"
#include "Animation/Effects/ParticleManager.h"
#include "Animation/Effects/SequenceImageManager.h"
#include "Animation/Effects/TrailManager.h"
#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Animation/Props/PropModelManager.h"
#include "Animation/Props/SceneAssets.h"
#include "Animation/Sprites/SpriteManager.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/ActorPresentation.h"
#include "Engine/Host/EffectAssets.h"
#include "Engine/Host/GpuModelAssets.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/device/Device.h"
#include "platform/host/Image.h"
#include "platform/prefs/PersistentData.h"
#include "tests/CountingAllocator.h"
#include "tests/Engine/Host/CataloguePlayTesting.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Anim = ZQ_AnimationSystem;
using Testing::SampleSource;

// The sample played in a frame loop on the recording backend with a drawing manager of every
// kind over the sample's catalogue; the managers outlive each host.
struct DrawnPlay final : Testing::CataloguePlay {
  DrawnPlay() : CataloguePlay(&Catalog) {
    backend.Recorder().SetShaders({std::string(Anim::GpuShaders::StaticShader), std::string(Anim::GpuShaders::AnimatedShader),
                                   std::string(Anim::GpuShaders::StaticShadow), std::string(Anim::GpuShaders::SimpleShadow),
                                   std::string(Anim::GpuShaders::AnimatedShadow), std::string(Anim::PropShaders::Static),
                                   std::string(Anim::PropShaders::Shadow), "Effects/QuadSprite", "Effects/Line",
                                   "Effects/Trail", "Sprites/SpritesMobile"});
    gpu.Init();
    beams.Init();
    particles.Init();
    particles.SetMainCamera(&loop.MainCamera());
    props.Init(nullptr, CatalogMeshEffects(*catalog));
    sprites.Init();
    sprites.SetMainCamera(&loop.MainCamera());
    scene.GpuAnimation = &gpu;
    scene.Beams = &beams;
    scene.Particles = &particles;
    scene.Props = &props;
    scene.Sprites = &sprites;
  }
  ~DrawnPlay() override { host.reset(); }

  std::vector<std::int32_t> PropUnits() {
    std::vector<std::int32_t> ids;
    props.GetAnimators([&ids](Anim::PropModelAnimator& animator) { ids.push_back(animator.GetId()); });
    return ids;
  }

  static std::unique_ptr<Platform::AssetCatalog> Catalog() {
    RegisterMediaAssetTypes();
    Anim::RegisterGpuAnimationAssetTypes();
    Anim::RegisterSceneAssetTypes();
    Anim::RegisterEffectTemplateTypes();
    return Platform::AssetCatalog::FromFolder(VORN_ASSETS_FOLDER);
  }

  Platform::Host::Renderer& renderer = backend.GetRenderer();
  Anim::GpuAnimationManager gpu{renderer, &loop.Time(), CatalogDrawAssets(*catalog, renderer)};
  Anim::LineAnimationManager beams{renderer, &loop.Time(), CatalogEffectMaterials(*catalog, renderer)};
  Anim::ParticleManager particles{renderer, &loop.Time(), CatalogEffectMaterials(*catalog, renderer),
                                  CatalogEffectFactories(*catalog, renderer, &loop.Time())};
  Anim::PropModelManager props{renderer, CatalogPropAssets(*catalog, renderer)};
  Anim::SpriteManager sprites{renderer, CatalogSpriteAssets(*catalog, renderer)};
};

class DrawnUnitsHost : public ::testing::Test {
 protected:
  void SetUp() override { VORNPlayer::OverridingLevelSource = SampleSource(); }
  void TearDown() override { VORNPlayer::OverridingLevelSource.reset(); }
  Platform::ScopedDataFolder m_folder;
  Testing::CapturedLog m_log;
};

TEST_F(DrawnUnitsHost, TheSampleActorsPropsSpritesAndEffectsGoToTheDrawingManagers) {
  DrawnPlay play;
  std::vector<std::string> lines;
  play.NewHost();
  play.host->TraceActorFrames = 100000;
  play.host->OnActorTrace = [&lines](std::string_view line) { lines.emplace_back(line); };
  play.host->Start();
  play.RunUntilTicks(900);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;

  // The level's prop models, its sprite and its flipbook loaded from the catalogue's files.
  for (const std::string name : {"tower_arrow_01", "tower_cannon_01", "tower_barracks_01", "ship_flagship", "cannon_ball"})
    EXPECT_NE(play.props.PrefabCache(name), nullptr) << name;
  EXPECT_NE(play.sprites.SpriteCache("creep_wisp"), nullptr);
  // Every effect the actors name is registered with its kind's manager: the flipbook, the
  // particle systems and the trail.
  for (const std::string name : {"explosion_small", "muzzle_flash", "haste_aura", "missile_trail"})
    EXPECT_GE(play.particles.GetAnimationTypeId(name), 0) << name;
  for (const std::string& line : m_log.lines) {
    EXPECT_EQ(line.find("cannot be loaded"), std::string::npos) << line;
    EXPECT_EQ(line.find("Failed to load"), std::string::npos) << line;
    EXPECT_EQ(line.find("not loaded"), std::string::npos) << line;
    EXPECT_EQ(line.find("not exists"), std::string::npos) << line;
    EXPECT_EQ(line.find("No mesh effect"), std::string::npos) << line;
  }

  // Each kind's renderer is the drawing manager behind its tracing forwarder; the world has them.
  ActorPresentation* actors = play.host->Actors();
  ASSERT_NE(actors, nullptr);
  EXPECT_EQ(actors->Drawn().Props, &play.props);
  EXPECT_NE(actors->Dispatch()->Renderers.PropModel, &actors->Managers.PropModel);
  EXPECT_NE(actors->Dispatch()->Renderers.Sprite, &actors->Managers.Sprite);
  EXPECT_NE(actors->Dispatch()->Renderers.Particle, &actors->Managers.Particle);
  EXPECT_NE(actors->Dispatch()->Renderers.Beam, &actors->Managers.Beam);
  const auto* shared = play.host->Game()->World().GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Services().PropModelManager, &play.props);
  EXPECT_EQ(shared->Services().SpriteManager, &play.sprites);
  EXPECT_EQ(shared->Services().ParticleAnimationManager, &play.particles);
  EXPECT_EQ(shared->Services().BeamAnimationManager, &play.beams);

  // The prop units live in the drawing manager, none in the recording one; the trace shows their
  // spawns with the type ids of the loaded prefabs.
  const std::vector<std::int32_t> units = play.PropUnits();
  EXPECT_GT(units.size(), 0u);
  int recorded = 0;
  actors->Managers.PropModel.GetAnimators([&recorded](Anim::RecordingAnimator&) { ++recorded; });
  EXPECT_EQ(recorded, 0);
  const std::regex spawn(R"(^frame \d+ prop SpawnNewUnit\((\d+), .* -> (\d+)$)");
  std::set<std::string> spawned;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!std::regex_match(line, m, spawn)) continue;
    const auto type = static_cast<std::size_t>(std::stoi(m[1]));
    ASSERT_LT(type, play.props.PrefabNames().size()) << line;
    spawned.insert(play.props.PrefabNames()[type]);
  }
  EXPECT_TRUE(spawned.contains("ship_flagship") || spawned.contains("tower_arrow_01")) << spawned.size();

  // A frame draws every active prop unit's mesh in the main pass.
  play.RunFrames(1);
  std::set<Platform::Host::MeshId> meshes;
  for (const Platform::Host::ModelDraw& draw : play.backend.Recorder().RenderedModelDraws())
    if (draw.Pass == Platform::Host::DrawPass::Main && draw.Material.Shader() == Anim::PropShaders::Static) meshes.insert(draw.Mesh);
  EXPECT_FALSE(meshes.empty());
  EXPECT_EQ(meshes.count(0), 0u);
}

// The end of a frame walks the tracing forwarders in front of every drawing manager; without
// tracing it allocates nothing.
TEST_F(DrawnUnitsHost, AFrameEndWithoutTracingAllocatesNothing) {
  DrawnPlay play;
  play.NewHost();
  play.host->CallWaves = true;
  play.host->Start();
  play.RunUntilTicks(200);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  ActorPresentation* actors = play.host->Actors();
  ASSERT_NE(actors, nullptr);
  ASSERT_NE(actors->Drawn().Gpu, nullptr);
  actors->EndFrame();
  std::int64_t allocations = 0;
  {
    const VORN::Testing::AllocationCount::Scope counting;
    for (int frame = 0; frame < 10; ++frame) actors->EndFrame();
    allocations = counting.Count();
  }
  EXPECT_EQ(allocations, 0);
}

TEST_F(DrawnUnitsHost, UnitsOfEveryKindAreClearedWhenTheHostGoesAndTheLoadedModelsStay) {
  DrawnPlay play;
  play.NewHost();
  play.host->Start();
  play.RunUntilTicks(400);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  ASSERT_FALSE(play.PropUnits().empty());
  const std::int32_t tower = play.props.GetAnimationTypeId("tower_arrow_01");

  play.host.reset();
  EXPECT_TRUE(play.PropUnits().empty());
  int sprites = 0;
  play.sprites.GetAnimators([&sprites](Anim::SpriteAnimator&) { ++sprites; });
  EXPECT_EQ(sprites, 0);
  EXPECT_EQ(play.props.GetAnimationTypeId("tower_arrow_01"), tower) << "the templates stay";
}

// The ship's missiles carry the sample's "missile_trail": while one flies its ribbon lays points
// and the frame submits the ribbon as one strip in the main pass, in world space (identity
// matrix), its width laid across the main camera's view, blended after the opaque models.
TEST_F(DrawnUnitsHost, AFlyingMissileLaysARibbonThatTheFrameDraws) {
  DrawnPlay play;
  play.NewHost();
  play.host->Start();
  play.RunUntilTicks(1);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  auto* trails = dynamic_cast<Anim::TrailManager*>(play.particles.TlManager());
  ASSERT_NE(trails, nullptr);
  const auto trailDraws = [&play] {
    std::vector<Platform::Host::ModelDraw> draws;
    for (const Platform::Host::ModelDraw& draw : play.backend.Recorder().RenderedModelDraws())
      if (draw.Material.Shader() == "Effects/Trail") draws.push_back(draw);
    return draws;
  };
  const auto laidRibbons = [trails] {
    int laid = 0;
    trails->GetAnimators([&laid](Anim::TrailAnimator& unit) {
      if (unit.TrailRendererInstance != nullptr && unit.TrailRendererInstance->Points().size() >= 2) ++laid;
    });
    return laid;
  };
  int frames = 0;
  for (; frames < 6000 && laidRibbons() == 0; ++frames) play.RunFrames(1);
  ASSERT_GT(laidRibbons(), 0) << "no missile flew in " << frames << " frames";
  play.RunFrames(1);
  const std::vector<Platform::Host::ModelDraw> draws = trailDraws();
  ASSERT_FALSE(draws.empty());
  const Platform::Vector3 forward = play.loop.MainCamera().Forward();
  for (const Platform::Host::ModelDraw& draw : draws) {
    EXPECT_EQ(draw.Pass, Platform::Host::DrawPass::Main);
    EXPECT_GE(draw.RenderQueue(), 3000) << "blended, after the opaque models";
    EXPECT_EQ(draw.Matrices.size(), 1u);
    const auto mesh = play.backend.Recorder().Meshes().find(draw.Mesh);
    ASSERT_NE(mesh, play.backend.Recorder().Meshes().end());
    const Platform::Host::MeshData& data = mesh->second;
    ASSERT_GE(data.Positions.size(), 4u);
    EXPECT_EQ(data.Positions.size() % 2, 0u);
    EXPECT_EQ(data.Indices.size(), (data.Positions.size() / 2 - 1) * 6);
    // Each pair of vertices spans the ribbon's width, square to the camera's forward axis.
    const Platform::Vector3 across = data.Positions[1] - data.Positions[0];
    EXPECT_GT(Platform::Magnitude(across), 0.0f);
    EXPECT_NEAR(Platform::Dot(across, forward), 0.0f, 1e-4f);
  }
  // No camera: the ribbons still age but nothing draws them.
  play.particles.SetMainCamera(nullptr);
  play.RunFrames(1);
  EXPECT_TRUE(trailDraws().empty());
}

// The sample's beam tower (between the lanes at (27, 14.5)) fires a ray at each enemy it takes:
// the beam runs from the tower's muzzle to a point within its range, the frame draws it in the
// main pass with the catalogue's light_beam material (its 4x1 sheet of 32x8 cells), and each ray
// goes after its quarter of a second, so no more than one is ever alive for the tower's shot
// every half second.
TEST_F(DrawnUnitsHost, TheBeamTowersRayRunsFromItsMuzzleToItsTargetDrawnWithTheCataloguesBeam) {
  DrawnPlay play;
  play.NewHost();
  play.host->CallWaves = true;
  play.host->Start();
  play.RunUntilTicks(1);
  ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
  ASSERT_GE(play.beams.GetAnimationTypeId("light_beam"), 0);

  const auto liveBeams = [&play] {
    std::vector<const Anim::LineAnimator*> alive;
    play.beams.GetAnimators([&alive](Anim::LineAnimator& unit) { alive.push_back(&unit); });
    return alive;
  };
  int frames = 0;
  for (; frames < 12000 && liveBeams().empty(); ++frames) play.RunFrames(1);
  ASSERT_FALSE(liveBeams().empty()) << "the beam tower fired no ray in " << frames << " frames";
  const Anim::LineAnimator& ray = *liveBeams().front();
  const Platform::Vector3 muzzle = ray.RootPosition();
  EXPECT_NEAR(muzzle.x, 27.0f, 1.5f);
  EXPECT_NEAR(muzzle.z, 14.5f, 1.5f);
  EXPECT_GT(muzzle.y, 0.3f) << "the ray leaves the tower above the ground";
  // The tower's range (6.5) counts to the target's edge from the tower's.
  EXPECT_GT(std::hypot(ray.TargetPos.x - muzzle.x, ray.TargetPos.z - muzzle.z), 0.5f);
  EXPECT_LT(std::hypot(ray.TargetPos.x - 27.0f, ray.TargetPos.z - 14.5f), 8.5f) << "the target stands within the tower's range";

  play.RunFrames(1);
  std::vector<Platform::Host::ModelDraw> draws;
  for (const Platform::Host::ModelDraw& draw : play.backend.Recorder().RenderedModelDraws())
    if (draw.Material.Shader() == "Effects/Line") draws.push_back(draw);
  ASSERT_FALSE(draws.empty());
  for (const Platform::Host::ModelDraw& draw : draws) {
    EXPECT_EQ(draw.Pass, Platform::Host::DrawPass::Main);
    const Platform::Host::MaterialValue* sheet = draw.Material.Find("_MainTex");
    ASSERT_NE(sheet, nullptr);
    const auto texture = std::get<Platform::Host::TextureId>(*sheet);
    const auto& textures = play.backend.Recorder().Textures();
    ASSERT_TRUE(textures.contains(texture));
    EXPECT_EQ(textures.at(texture), (Platform::Host::ScreenSize{128, 8}));
  }

  std::size_t most = 0;
  for (int frame = 0; frame < 1200; ++frame) {
    play.RunFrames(1);
    most = std::max(most, liveBeams().size());
  }
  EXPECT_EQ(most, 1u);
}

TEST(DrawnUnitAssets, AMaterialFileBindsItsTexturesThroughTheCatalogue) {
  const Platform::Host::TextureId texture = 7;
  const auto resolve = [texture](const std::string& address) -> Platform::Host::TextureId {
    return address == "Assets/Images/sheet.png" ? texture : 0;
  };
  const Platform::Host::Material bound = ParseMaterialFile(
      "a.mat", R"({"shader": "Effects/QuadSprite", "textures": {"_MainTex": "Assets/Images/sheet.png", "_Mask": "missing.png"}})",
      resolve);
  const Platform::Host::MaterialValue* main = bound.Find("_MainTex");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(std::get<Platform::Host::TextureId>(*main), texture);
  EXPECT_EQ(bound.Find("_Mask"), nullptr) << "an address the catalogue lacks leaves the property unset";
  for (const char* bad : {R"({"shader": "s", "textures": ["_MainTex"]})", R"({"shader": "s", "textures": {"_MainTex": 3}})"})
    EXPECT_THROW(ParseMaterialFile("b.mat", bad, resolve), std::runtime_error) << bad;
}

// A level image named like one of the level's sprite units wins over the catalogue's sprite of
// that name once the scene offers a renderer: the unit's image is the level's texture (its
// pixel size) sized by its pixels per unit. Without a renderer the catalogue's sprite shows.
TEST_F(DrawnUnitsHost, ALevelImageNamedLikeASpriteUnitWinsOverTheCataloguesSprite) {
  const Platform::Host::Image image{30, 20, std::vector<std::uint8_t>(30 * 20 * 4, 180)};
  const std::string png = Platform::Host::EncodePng(Platform::Host::View(image));
  LevelSource source = SampleSource();
  source.OnAfterDataLoad = [&png](const std::string&, Simulation::SharedData& data) {
    data.CustomAssetsRawData[{"creep_wisp.png", CustomAssetType::Image}] = png;
  };
  VORNPlayer::OverridingLevelSource = source;
  for (const bool withRenderer : {true, false}) {
    SCOPED_TRACE(withRenderer ? "with a renderer" : "without a renderer");
    DrawnPlay play;
    if (withRenderer) play.scene.Renderer = &play.renderer;
    play.NewHost();
    play.host->Start();
    play.RunUntilTicks(1);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    ASSERT_TRUE(play.host->LoadedResources().LoadedSprites.contains("creep_wisp"));

    const Anim::SpriteManager::SpriteInstanceCache* cache = play.sprites.SpriteCache("creep_wisp");
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(cache->SourceSprite.has_value());
    const Anim::SpriteImage& shown = *cache->SourceSprite;
    ASSERT_NE(shown.Texture, 0u);
    const auto& textures = play.backend.Recorder().Textures();
    ASSERT_TRUE(textures.contains(shown.Texture));
    const bool levelTexture = textures.at(shown.Texture) == Platform::Host::ScreenSize{30, 20};
    EXPECT_EQ(levelTexture, withRenderer);
    if (withRenderer) {
      EXPECT_FLOAT_EQ(shown.Size.x, 0.3f);
      EXPECT_FLOAT_EQ(shown.Size.y, 0.2f);
      EXPECT_FLOAT_EQ(shown.UvRect.z, 1.0f);
      EXPECT_FLOAT_EQ(shown.UvRect.w, 1.0f);
    }
  }
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
