// The host's effect template loaders over the asset catalogue, through the effect facade: what
// loads, what is logged naming its address while the rest of the batch loads, names refused
// before they become addresses, the sample's generated templates spawning and playing, and a
// marker's generated mesh read from the catalogue and drawn.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Animation/Effects/ParticleManager.h"
#include "Animation/Effects/ParticleSystemManager.h"
#include "Animation/Effects/TrailManager.h"
#include "Engine/Host/EffectAssets.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/device/Device.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Fx = ZQ_AnimationSystem;
using Platform::Quaternion;
using Platform::Vector3;

constexpr Quaternion NoRotation{0.0f, 0.0f, 0.0f, 1.0f};

constexpr const char* Spark = R"(<ParticleEffect Name="spark"><Node Name="spark">
  <ParticleSystem EmissionRate="20" StartLifetime="2"><Material Shader="Effects/QuadSprite"/></ParticleSystem>
</Node></ParticleEffect>)";
// The TrailRenderer element is what makes this template loadable: plain.xml in the first test has
// the same kind of root without one and is refused.
constexpr const char* Ribbon = R"(<TrailTemplate Name="ribbon"><TrailRenderer Time="5"/></TrailTemplate>)";
// The TotalTime of 1.2 is tied to the first test, which steps 13 frames of 0.1 s to get just past
// it; change one and the other must follow.
constexpr const char* Flag = R"(<MarkerTemplate Name="flag"><Node Name="flag">
  <MiscIndicator TotalTime="1.2"/><Node Name="mesh"/>
</Node></MarkerTemplate>)";
// At 30 particles a second, the two 0.1 s frames the first test steps are worth about six, and a
// lifetime of 2 s keeps them alive when they are counted.
constexpr const char* Sparkle = R"(<MarkerTemplate Name="sparkle"><Node Name="sparkle">
  <MiscParticle/><ParticleSystem EmissionRate="30" StartLifetime="2"><Material Shader="Effects/QuadSprite"/></ParticleSystem>
</Node></MarkerTemplate>)";

Platform::DeviceFacts InstancingFacts(bool instancing) {
  Platform::DeviceFacts facts;
  facts.SupportsInstancing = instancing;
  return facts;
}

// A facade over the catalogue's effect factories on the recording renderer, its frames driven
// by hand.
struct EffectHost {
  // The collection is taken by value, so moving it on leaves the caller's own pointer valid, and
  // the tests still read ParticleNameList through it afterwards. The tests declare the catalogue
  // before the host, so it outlives the factories built over it here.
  EffectHost(const Platform::AssetCatalog& catalog, std::shared_ptr<Fx::AnimationModelCollection> models,
             bool instancing = false)
      : facts(InstancingFacts(instancing)), facade(renderer, &time, {}, CatalogEffectFactories(catalog, renderer, &time)) {
    // The log stays on through loading (a release build's first timing line would turn it off).
    VivideUtil::Logging::EnableDebugLog().SetValue(true);
    facade.SetAnimationModelCollection(std::move(models));
    facade.Init();
  }
  // Pumps the loading routine by hand until nothing is running. The cap of 100 pumps turns a
  // routine that does not end into a failed FinishLoading check instead of a hang. ASSERT_TRUE
  // needs a void function and returns from this one only, so the calling test carries on after a
  // failure.
  void Load(std::vector<std::string> names) {
    Platform::RoutineRunner runner;
    runner.Start(facade.ASyncLoadUnits(std::move(names)));
    for (int i = 0; i < 100 && runner.RunningCount() > 0; ++i) runner.Pump();
    ASSERT_TRUE(facade.FinishLoading());
  }
  // The facade was given the address of `time`, so the step has to be written there before each
  // Update. Scaled and unscaled deltas are kept equal, which makes the simulated time simply count
  // * delta: 13 frames of 0.1 s are 1.3 s.
  void Frames(int count, float delta) {
    for (int i = 0; i < count; ++i) {
      time.DeltaTime = delta;
      time.UnscaledDeltaTime = delta;
      facade.Update();
    }
  }
  // A facade id is not the manager's own id: SubIdOf extracts the part the particle-system manager
  // looks units up by. A wrong manager type or an unknown id throws, so the test fails with a
  // message instead of dereferencing null.
  Fx::ParticleAnimator& ParticleUnit(std::int32_t id) {
    auto* manager = dynamic_cast<Fx::ParticleSystemManager*>(facade.PsManager());
    Fx::ParticleAnimator* unit = manager ? manager->GetAnimatorInstance(Fx::ParticleManager::SubIdOf(id)) : nullptr;
    if (!unit) throw std::runtime_error("no particle unit");
    return *unit;
  }
  // The trail counterpart of ParticleUnit. The id still comes from the facade, so it is decoded
  // with ParticleManager::SubIdOf before the trail manager sees it.
  Fx::TrailAnimator& TrailUnit(std::int32_t id) {
    auto* manager = dynamic_cast<Fx::TrailManager*>(facade.TlManager());
    Fx::TrailAnimator* unit = manager ? manager->Unit(Fx::ParticleManager::SubIdOf(id)) : nullptr;
    if (!unit) throw std::runtime_error("no trail unit");
    return *unit;
  }

  // Declaration order matters here. The device facts are in force before the renderer and the
  // facade are built, and the facade comes last because its constructor uses the renderer and the
  // address of `time`. Destruction runs in reverse, so the facade goes while both still exist.
  Platform::ScopedDeviceFacts facts;
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  Fx::ParticleManager facade;
};

// Puts the whole log in one string so a single find covers every line. The newline after each line
// keeps a searched phrase from matching across two of them.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST(CatalogEffectFactories, LoadWhatTheCatalogueHoldsLogTheRestByAddressAndRefuseNamesThatLeaveTheFolder) {
  Platform::ScopedDataFolder folder;
  // Capturing starts before the host exists, so whatever is logged during loading lands in
  // log.lines.
  Testing::CapturedLog log;
  folder.WriteFile("spark.xml", Spark);
  folder.WriteFile("ribbon.xml", Ribbon);
  folder.WriteFile("flag.xml", Flag);
  folder.WriteFile("sparkle.xml", Sparkle);
  // Well-formed XML whose only damage is the Glow element. Glow is the node's second child, yet
  // the expected message says Glow[0]: the index counts elements of the same name, not all
  // children.
  folder.WriteFile("broken.xml", R"(<ParticleEffect Name="broken"><Node Name="b"><ParticleSystem/><Glow/></Node></ParticleEffect>)");
  folder.WriteFile("plain.xml", R"(<TrailTemplate Name="plain"/>)");
  Platform::AssetCatalog catalog(folder.Path());
  // Every name has a readable file at the address it would make, so only the name check can
  // keep "sub/spark" and ".." out.
  catalog.AddFromJson(R"({"assets": [
      {"address": "Assets/BakedAssets/Effect/spark.prefab", "type": "ParticleEffect", "file": "spark.xml"},
      {"address": "Assets/BakedAssets/Effect/broken.prefab", "type": "ParticleEffect", "file": "broken.xml"},
      {"address": "Assets/BakedAssets/Effect/sub/spark.prefab", "type": "ParticleEffect", "file": "spark.xml"},
      {"address": "Assets/BakedAssets/Effect/...prefab", "type": "ParticleEffect", "file": "spark.xml"},
      {"address": "Assets/BakedAssets/Effect/Trails/ribbon.prefab", "type": "TrailTemplate", "file": "ribbon.xml"},
      {"address": "Assets/BakedAssets/Effect/Trails/plain.prefab", "type": "TrailTemplate", "file": "plain.xml"},
      {"address": "Assets/BakedAssets/Effect/Misc/flag.prefab", "type": "MarkerTemplate", "file": "flag.xml"},
      {"address": "Assets/BakedAssets/Effect/Misc/sparkle.prefab", "type": "MarkerTemplate", "file": "sparkle.xml"}]})");
  auto models = std::make_shared<Fx::AnimationModelCollection>();
  // The two lists run in parallel, and the type decides the folder: 1 is Effect/, 2 is
  // Effect/Trails/, 3 is Effect/Misc/. For example "ribbon" at index 6 has type 2 and becomes
  // Assets/BakedAssets/Effect/Trails/ribbon.prefab. Four of the names that must fail stand before
  // "spark", so its loading shows that a failure does not end the batch.
  models->ParticleNameList = {"broken", "missing", "sub/spark", "..", "spark", "plain", "ribbon", "flag", "sparkle"};
  models->ParticleTypeList = {1, 1, 1, 1, 1, 2, 2, 3, 3};
  EffectHost host(catalog, models);
  host.Load(models->ParticleNameList);

  const std::string logged = Joined(log.lines);
  // The damaged file and the one the catalogue lacks are named by address and reason.
  EXPECT_NE(logged.find("Warning: The particle effect template Assets/BakedAssets/Effect/broken.prefab cannot be loaded: "
                        "ParticleEffect/Node[0]/Glow[0]: unknown element"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("Assets/BakedAssets/Effect/missing.prefab cannot be loaded"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Assets/BakedAssets/Effect/Trails/plain.prefab cannot be loaded: TrailTemplate: a trail without a "
                        "TrailRenderer"),
            std::string::npos)
      << logged;
  // The names that could leave the folder never became addresses.
  EXPECT_EQ(logged.find("Effect/sub/spark.prefab"), std::string::npos) << logged;
  // The name ".." followed by ".prefab" gives "...prefab", which is why the address has three
  // dots.
  EXPECT_EQ(logged.find("Effect/...prefab"), std::string::npos) << logged;
  // A refused name is logged in quotes as it was given, because there is no address to report.
  EXPECT_NE(logged.find("\"sub/spark\": the name is not a file name"), std::string::npos) << logged;
  EXPECT_NE(logged.find("\"..\": the name is not a file name"), std::string::npos) << logged;

  // The rest of the batch loaded after the failures and spawns.
  const std::int32_t spark = host.facade.SpawnNewUnit("spark", 0, {}, NoRotation);
  const std::int32_t ribbon = host.facade.SpawnNewUnit("ribbon", 0, {}, NoRotation);
  const std::int32_t flag = host.facade.SpawnNewUnit("flag", 0, {}, NoRotation);
  // The kind is carried by the id itself, since KindOf gets nothing else, and it equals the number
  // listed for the name in ParticleTypeList.
  EXPECT_EQ(Fx::ParticleManager::KindOf(spark), 1);
  EXPECT_EQ(Fx::ParticleManager::KindOf(ribbon), 2);
  EXPECT_EQ(Fx::ParticleManager::KindOf(flag), 3);
  // A template that failed to load or was refused leaves nothing to spawn from, and asking for it
  // throws rather than returning some id.
  for (const char* name : {"broken", "missing", "sub/spark", "..", "plain"}) {
    EXPECT_ANY_THROW(host.facade.SpawnNewUnit(name, 0, {}, NoRotation)) << name;
  }
  // The marker's authored indicator plays for its TotalTime.
  host.facade.Play(flag);
  EXPECT_FALSE(host.facade.IsFinishPlaying(flag));
  // 13 steps of 0.1 s make 1.3 s. Twelve would land right on the TotalTime of 1.2, where float
  // rounding could decide the result.
  host.Frames(13, 0.1f);
  EXPECT_TRUE(host.facade.IsFinishPlaying(flag));

  // A particle marker's own system, made by the particle-system manager, emits once played.
  auto* systems = dynamic_cast<Fx::ParticleSystemManager*>(host.facade.PsManager());
  ASSERT_NE(systems, nullptr);
  // Counted before the spawn, so the check below measures only what this marker adds, whatever was
  // attached earlier.
  const std::size_t before = systems->AttachedSystems().size();
  const std::int32_t sparkle = host.facade.SpawnNewUnit("sparkle", 0, {}, NoRotation);
  host.facade.Play(sparkle);
  // Fatal on failure because the last element is read below and is taken to be the system just
  // attached.
  ASSERT_EQ(systems->AttachedSystems().size(), before + 1);
  host.Frames(2, 0.1f);
  EXPECT_GT(systems->AttachedSystems().back()->System.Particles().Size(), 0u);
}

// Runs tools/make_effect_assets.py's write() into `root`; its two lists, one line each.
void WriteSampleEffects(const std::filesystem::path& root, std::vector<std::string>& entries,
                        std::vector<std::string>& particles) {
  // The script sits inside double quotes on the shell's command line, so it uses single quotes
  // only. The doubled backslash leaves \n for Python to turn into a newline. sys.argv[1] is the
  // tools folder and sys.argv[2] the output folder.
  const std::string script = "import sys; sys.path.insert(0, sys.argv[1]); import make_effect_assets as m; "
                             "e, p = m.write(sys.argv[2]); "
                             "open(sys.argv[2] + '/entries.txt', 'w').write('\\n'.join(e)); "
                             "open(sys.argv[2] + '/particles.txt', 'w').write('\\n'.join(p))";
  // Both paths are in single quotes, so a space in either one does not split the argument.
  const std::string command = std::string(VORN_PYTHON) + " -c \"" + script + "\" '" + VORN_TOOLS_FOLDER + "' '" +
                              root.string() + "'";
  // A Python exception gives a non-zero exit status and stops this helper only. Both lists then
  // stay empty, and the caller's size checks end the test.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The script joins with newlines and adds none at the end, so n entries read back as n lines. A
  // file that cannot be opened gives an empty list.
  const auto lines = [&root](const char* file) {
    std::ifstream in(root / file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  entries = lines("entries.txt");
  particles = lines("particles.txt");
}

TEST(SampleEffectTemplates, LoadThroughTheCatalogueAndPlayThroughTheFacade) {
  Platform::ScopedDataFolder folder;
  Testing::CapturedLog log;
  std::vector<std::string> entries, particles;
  WriteSampleEffects(folder.Path(), entries, particles);
  ASSERT_EQ(entries.size(), 5u) << "four templates and the rally flag's mesh";
  ASSERT_EQ(particles.size(), 4u);
  Platform::AssetCatalog catalog(folder.Path());
  std::string json = R"({"assets": [)";
  // Each entry is already a complete JSON object, so only the commas are added, none before the
  // first: entries a and b give {"assets": [a, b]}.
  for (std::size_t i = 0; i < entries.size(); ++i) json += (i ? ", " : "") + entries[i];
  catalog.AddFromJson(json + "]}");
  // The model catalogue's lines as the generator gives them.
  std::string collection = "<AnimationModelCollection>\n";
  for (const std::string& line : particles) collection += line + "\n";
  // FromFile is handed the XML text itself, not a path.
  auto models = std::static_pointer_cast<Fx::AnimationModelCollection>(
      Fx::AnimationModelCollection::FromFile(collection + "</AnimationModelCollection>\n"));
  EXPECT_EQ(models->ParticleNameList, (std::vector<std::string>{"muzzle_flash", "missile_trail", "haste_aura", "rally_flag"}));
  EXPECT_EQ(models->ParticleTypeList, (std::vector<std::int32_t>{1, 2, 1, 3}));

  EffectHost host(catalog, models);
  host.Load(models->ParticleNameList);
  // rfind with start position 0 can match only at the beginning, so this is a starts-with test:
  // one warning or error line among the loading messages fails it.
  for (const std::string& line : log.lines) EXPECT_EQ(line.rfind("Info: ", 0), 0u) << line;

  // The muzzle flash: a short burst of yellow-white particles, drawn, then over.
  const std::int32_t flash = host.facade.SpawnNewUnit("muzzle_flash", 0, {1.0f, 2.0f, 3.0f}, NoRotation);
  host.facade.Play(flash);
  host.Frames(3, 1.0f / 30.0f);
  // A reference into the unit's live arrays, not a copy. It has to be read now, before the 30
  // further frames below let the burst run out.
  const Fx::ParticleArrays& burst = host.ParticleUnit(flash).ParticleSystemInstance()->Systems[0].Particles();
  ASSERT_GT(burst.Size(), 0u);
  EXPECT_GT(burst.Color[0].r, 0.9f);
  EXPECT_GT(burst.Color[0].g, 0.8f);
  EXPECT_LT(burst.Color[0].b, burst.Color[0].g) << "yellow-white";
  bool drawn = false;
  // The host calls only the facade's Update and does not begin a new renderer frame, so the queue
  // holds the draws of all frames so far. A draw counts only if it has at least one instance.
  for (const Platform::Host::ModelDraw& draw : host.renderer.QueuedModelDraws()) {
    drawn = drawn || (draw.Material.Shader() == "Effects/QuadSprite" && draw.InstanceCount > 0);
  }
  EXPECT_TRUE(drawn);
  // With the three frames above this is 33/30, or 1.1 s, since Play.
  host.Frames(30, 1.0f / 30.0f);
  EXPECT_TRUE(host.facade.IsFinishPlaying(flash)) << "the burst ends by itself";

  // The haste aura keeps emitting for as long as it lives.
  const std::int32_t aura = host.facade.SpawnNewUnit("haste_aura", 0, {}, NoRotation);
  host.facade.Play(aura);
  // 150 frames are 5 s of play, much longer than the burst above was given to end.
  host.Frames(150, 1.0f / 30.0f);
  EXPECT_FALSE(host.facade.IsFinishPlaying(aura));
  EXPECT_GT(host.ParticleUnit(aura).ParticleSystemInstance()->Systems[0].Particles().Size(), 0u);

  // The missile's trail lays a point where each move takes it.
  const std::int32_t trail = host.facade.SpawnNewUnit("missile_trail", 0, {}, NoRotation);
  host.facade.Play(trail);
  // The unit is moved before each frame so that the frame sees the new place. The steps put it at
  // x = 0.5, 1.0, 1.5 and 2.0, values a float holds exactly, so the last point can be compared
  // with EXPECT_EQ.
  for (int step = 1; step <= 4; ++step) {
    host.facade.UpdateUnitTransform(trail, {0.5f * static_cast<float>(step), 0.0f, 0.0f}, NoRotation);
    host.Frames(1, 1.0f / 30.0f);
  }
  const Fx::TrailRenderer& ribbon = *host.TrailUnit(trail).TrailRendererInstance;
  ASSERT_GE(ribbon.Points().size(), 2u);
  EXPECT_EQ(ribbon.Points().back().position.x, 2.0f);
  EXPECT_LT(ribbon.ColorAt(0.0f).r, 1.0f) << "a grey ribbon";

  // The rally flag grows in and drops onto its place, its generated mesh drawn there.
  const std::int32_t flag = host.facade.SpawnNewUnit("rally_flag", 0, {3.0f, 0.0f, -2.0f}, NoRotation);
  host.facade.Play(flag);
  // One second of play, which has to cover both the growing and the drop before the matrix is
  // checked.
  host.Frames(30, 1.0f / 30.0f);
  const Platform::Host::ModelDraw* flagDraw = nullptr;
  // Draws of earlier frames are still queued, including those with the flag small or in the air.
  // Overwriting the pointer on each match leaves the newest one, and the shader name tells the
  // flag from the particle quads.
  for (const Platform::Host::ModelDraw& draw : host.renderer.QueuedModelDraws()) {
    if (draw.Material.Shader() == "Props/MobileDiffuse") flagDraw = &draw;
  }
  ASSERT_NE(flagDraw, nullptr);
  EXPECT_TRUE(host.renderer.HasMesh(flagDraw->Mesh));
  // At takes row, then column: column 3 holds the position, so (0, 3) is x and (1, 3) is y. With
  // no rotation, (1, 1) is the height scale.
  EXPECT_FLOAT_EQ(flagDraw->Matrices[0].At(0, 3), 3.0f);
  EXPECT_FLOAT_EQ(flagDraw->Matrices[0].At(1, 3), 0.0f) << "dropped to rest";
  EXPECT_FLOAT_EQ(flagDraw->Matrices[0].At(1, 1), 1.0f) << "grown";
}

// A marker naming a mesh the catalogue holds (a flag made by the model generator) and one it
// lacks: the mesh is read once when the template loads, the missing one is logged naming its
// address, and the facade's frames draw every live copy's flag in one instanced draw.
TEST(CatalogEffectFactories, AMarkersMeshIsReadFromTheCatalogueAndDrawnForEveryCopy) {
  Platform::ScopedDataFolder folder;
  Testing::CapturedLog log;
  // importlib is needed because the hyphen in make-models is not allowed in a Python import
  // statement.
  const std::string script = "import sys, importlib; sys.path.insert(0, sys.argv[1]); m = importlib.import_module('make-models'); "
                             "open(sys.argv[2], 'wb').write(m.prop({'name': 'flag', 'boxes': "
                             "[((0.0, 0.5, 0.0), (0.1, 1.0, 0.1), (0.3, 0.2, 0.1)), ((0.3, 0.8, 0.0), (0.5, 0.3, 0.05), (0.8, 0.1, 0.1))]}))";
  const std::string command = std::string(VORN_PYTHON) + " -c \"" + script + "\" '" + VORN_TOOLS_FOLDER + "' '" +
                              (folder.Path() / "flag.glb").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // A ScalingUpTime of 0.2 s is well over after the 0.5 s stepped below, so the flags are checked
  // at full size.
  folder.WriteFile("rally.xml", R"(<MarkerTemplate Name="rally"><Node Name="rally">
  <MiscScaling ScalingUpTime="0.2"/>
  <Node Name="mesh"><MeshRenderer Mesh="Assets/Models/Props/flag.glb"><Material Shader="Props/MobileDiffuse"/></MeshRenderer></Node>
</Node></MarkerTemplate>)");
  // The template itself is sound; only its mesh address, gone.glb, has no entry in the catalogue.
  folder.WriteFile("lost.xml", R"(<MarkerTemplate Name="lost"><Node Name="lost">
  <MiscScaling/>
  <Node Name="mesh"><MeshRenderer Mesh="Assets/Models/Props/gone.glb"><Material Shader="Props/MobileDiffuse"/></MeshRenderer></Node>
</Node></MarkerTemplate>)");
  Platform::AssetCatalog catalog(folder.Path());
  catalog.AddFromJson(R"({"assets": [
      {"address": "Assets/Models/Props/flag.glb", "type": "GltfModel", "file": "flag.glb"},
      {"address": "Assets/BakedAssets/Effect/Misc/rally.prefab", "type": "MarkerTemplate", "file": "rally.xml"},
      {"address": "Assets/BakedAssets/Effect/Misc/lost.prefab", "type": "MarkerTemplate", "file": "lost.xml"}]})");
  auto models = std::make_shared<Fx::AnimationModelCollection>();
  models->ParticleNameList = {"rally", "lost"};
  models->ParticleTypeList = {3, 3};
  // Instancing is turned on so that the two copies can share one draw, which the Instanced and
  // InstanceCount checks rely on.
  EffectHost host(catalog, models, true);
  host.Load(models->ParticleNameList);
  const std::string logged = Joined(log.lines);
  EXPECT_NE(logged.find("Assets/Models/Props/gone.glb"), std::string::npos) << logged;
  // The mesh that is in the catalogue must not turn up in the log, so the complaint concerns
  // gone.glb alone.
  EXPECT_EQ(logged.find("flag.glb"), std::string::npos) << logged;

  // The lost mesh does not make its template fail: the marker still spawns and plays, and just
  // adds no draw.
  const std::int32_t lost = host.facade.SpawnNewUnit("lost", 0, {}, NoRotation);
  host.facade.Play(lost);
  // The copies differ in different axes, x = 1 for the first and z = 5 for the second, so each
  // matrix below can be matched to its copy.
  for (const Vector3 where : {Vector3{1.0f, 0.0f, 0.0f}, Vector3{0.0f, 0.0f, 5.0f}}) {
    host.facade.Play(host.facade.SpawnNewUnit("rally", 0, where, NoRotation));
  }
  host.Frames(5, 0.1f);
  std::vector<Platform::Host::ModelDraw> flags;
  for (const Platform::Host::ModelDraw& draw : host.renderer.QueuedModelDraws()) {
    if (draw.Material.Shader() == "Props/MobileDiffuse") flags.push_back(draw);
  }
  // Draws pile up over the five frames, so five entries mean one draw a frame for both copies
  // together. Separate draws per copy would give ten.
  ASSERT_EQ(flags.size(), 5u) << "one draw a frame, the lost mesh none";
  EXPECT_TRUE(host.renderer.HasMesh(flags.back().Mesh));
  EXPECT_TRUE(flags.back().Instanced);
  // Fatal on failure because Matrices[1] is read below. The matrices follow spawn order: the first
  // has x = 1 at (0, 3), the second z = 5 at (2, 3).
  ASSERT_EQ(flags.back().InstanceCount, 2);
  EXPECT_FLOAT_EQ(flags.back().Matrices[0].At(0, 3), 1.0f);
  EXPECT_FLOAT_EQ(flags.back().Matrices[1].At(2, 3), 5.0f);
  EXPECT_FLOAT_EQ(flags.back().Matrices[1].At(1, 1), 1.0f) << "grown";
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
