// Flipbooks, beams, particles and trails drawn headless with real pixels: a flipbook shows the sheet
// cell of its frame, a beam lays its texture along its length and cuts out the clear texels, a
// particle effect read from its template file draws its particles' quads in their colour, and a
// trail blends its strip's age colours over the scene between its ends. Everything is
// drawn through the identity view-projection, so a world point (x, y) lands at pixel column
// (x + 1) / 2 x width and row (1 - y) / 2 x height from the top.

#include <gtest/gtest.h>

#include <vector>

#include "Animation/Beams/LineAnimationManager.h"
#include "Animation/Effects/EffectTemplates.h"
#include "Animation/Effects/ParticleManager.h"
#include "Animation/Effects/SequenceImageManager.h"
#include "Animation/Effects/TrailManager.h"
#include "platform/device/Device.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/host/Mesh.h"
#include "platform/host/gles/GlesRenderer.h"
#include "tests/Animation/Effects/EffectTestSupport.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Platform::Host::Image;
using Platform::Host::Rgba8;

constexpr int Width = 128;
constexpr int Height = 96;
constexpr Quaternion NoRotation{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Rgba8 Grey{128, 128, 128, 255};

Rgba8 At(const Image& image, float x, float y) {
  return image.At(static_cast<int>((x + 1.0f) / 2.0f * Width), static_cast<int>((1.0f - y) / 2.0f * Height));
}

// The pixel column and row (from the top) a world point lands on.
float Column(float x) { return (x + 1.0f) / 2.0f * Width; }
float Row(float y) { return (1.0f - y) / 2.0f * Height; }

class EffectsGles : public ::testing::Test {
 protected:
  Image Draw(const std::function<void()>& submit) {
    renderer.BeginFrame(Width, Height, {0.5f, 0.5f, 0.5f, 1.0f});
    submit();
    renderer.RenderModels(Platform::Host::Matrix4{});
    renderer.EndFrame();
    Image image;
    EXPECT_TRUE(renderer.ReadPixels(image));
    return image;
  }
  // An image of `columns` x `rows` blocks of 2 x 2 texels, rows from the top.
  Platform::Host::TextureId Sheet(int columns, int rows, const std::vector<Rgba8>& cells) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < rows * 2; ++y) {
      for (int x = 0; x < columns * 2; ++x) {
        const Rgba8 c = cells[static_cast<std::size_t>((y / 2) * columns + x / 2)];
        pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
      }
    }
    return renderer.CreateTexture({columns * 2, rows * 2, pixels}, Platform::Host::TextureFilter::Point);
  }

  Platform::ScopedDeviceFacts facts{Platform::DeviceFacts{}};
  std::unique_ptr<Platform::Host::EglBackend> backend =
      Platform::Host::EglBackend::Create({Platform::Host::ScreenSize{Width, Height}, {}, std::nullopt});
  Platform::Host::GlesRenderer& renderer = backend->Gles();
  Platform::Host::FrameTime time;
  Testing::EffectAssets assets;
};

TEST_F(EffectsGles, AFlipbookShowsTheCellOfItsFrame) {
  const Rgba8 red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
  Platform::Host::Material material = Testing::SheetMaterial(2, 2, 4.0f, false, true);
  material.SetTexture("_MainTex", Sheet(2, 2, {red, green, blue, white}));
  assets.Materials["Assets/BakedAssets/Effect/sheet.mat"] = material;
  SequenceImageManager manager(renderer, &time, assets.Loader());
  manager.Init();
  Testing::RunToEnd(manager.ASyncLoadUnits({"sheet"}));
  const std::int32_t left = manager.SpawnNewUnit("sheet", 0, Vector3{-0.5f, 0.0f, 0.0f}, NoRotation,
                                                 Vector3{0.8f, 0.8f, 1.0f});
  const std::int32_t right = manager.SpawnNewUnit("sheet", 0, Vector3{0.5f, 0.0f, 0.0f}, NoRotation,
                                                  Vector3{0.8f, 0.8f, 1.0f});
  struct Case {
    float start;
    Rgba8 expected;
  };
  for (const Case c : {Case{0.0f, red}, Case{0.25f, green}, Case{0.5f, blue}, Case{0.75f, white}}) {
    SCOPED_TRACE(c.start);
    manager.PlayClip(left, 0, c.start, 1.0f, false);
    manager.PlayClip(right, 0, 0.25f, 1.0f, false);
    const Image image = Draw([&] {
      manager.UpdateAllAnimator();
      manager.CollectData();
      manager.Render();
    });
    EXPECT_EQ(At(image, -0.5f, 0.0f), c.expected);
    EXPECT_EQ(At(image, -0.5f, 0.3f), c.expected);  // the whole quad shows one cell
    EXPECT_EQ(At(image, 0.5f, 0.0f), green);
    EXPECT_EQ(At(image, 0.0f, 0.0f), Grey);  // between the quads
    EXPECT_EQ(At(image, -0.5f, 0.45f), Grey);  // above the scaled quad
  }
}

TEST_F(EffectsGles, ABeamStretchesItsTextureAndCutsOutTheClearTexels) {
  const Rgba8 clear{0, 0, 0, 0}, red{255, 0, 0, 255};
  // One row: clear, red, red, clear: the middle half of the beam is drawn.
  Platform::Host::Material material = Testing::SheetMaterial(1, 1, 1.0f, false, false, "Effects/Line");
  material.SetTexture("_MainTex", Sheet(4, 1, {clear, red, red, clear}));
  assets.Materials["Assets/BakedAssets/Effect/Lines/ray.mat"] = material;
  LineAnimationManager manager(renderer, &time, assets.Loader());
  manager.Init();
  Testing::RunToEnd(manager.ASyncLoadUnits({"ray"}));
  // Across the frame, tilted: from (-0.8, -0.4) to (0.8, 0.4), 0.3 wide.
  manager.SpawnNewUnit("ray", 0, Vector3{-0.8f, -0.4f, 0.0f}, NoRotation, Vector3{0.8f, 0.4f, 0.0f}, 0.3f);
  const Image image = Draw([&] { manager.Update(); });
  EXPECT_EQ(At(image, 0.0f, 0.0f), red);
  EXPECT_EQ(At(image, -0.3f, -0.15f), red);
  EXPECT_EQ(At(image, 0.3f, 0.15f), red);
  EXPECT_EQ(At(image, -0.6f, -0.3f), Grey);  // cut out near the ends
  EXPECT_EQ(At(image, 0.6f, 0.3f), Grey);
  EXPECT_EQ(At(image, 0.0f, 0.3f), Grey);  // beside the beam
}

TEST_F(EffectsGles, AParticleEffectFromItsTemplateFileDrawsItsParticlesInTheirColour) {
  // Particles that stay where they are born: each a quad 0.5 wide of the start colour on the
  // material's plain white texture.
  const auto file = std::static_pointer_cast<ParticleEffectFile>(ParticleEffectFile::FromFile(R"(
    <ParticleEffect Name="glow"><Node Name="glow">
      <ParticleSystem EmissionRate="50" StartLifetime="5" StartSpeed="0" StartSize="0.5" StartColor="1 0.5 0 1">
        <Material Shader="Effects/QuadSprite"/>
      </ParticleSystem>
    </Node></ParticleEffect>)"));
  const std::shared_ptr<const ParticleEffectTemplate> glow = BuildParticleEffect(*file, {});
  EffectManagerFactories factories;
  factories.ParticleSystems = [this, glow](ParticleManager& parent) {
    return std::make_unique<ParticleSystemManager>(parent, &renderer, &time, [glow](const std::string&) { return glow; });
  };
  ParticleManager facade(renderer, &time, assets.Loader(), factories);
  auto catalogue = std::make_shared<AnimationModelCollection>();
  catalogue->ParticleNameList = {"glow"};
  catalogue->ParticleTypeList = {1};
  facade.SetAnimationModelCollection(catalogue);
  facade.Init();
  Testing::RunToEnd(facade.ASyncLoadUnits({"glow"}));
  const std::int32_t unit = facade.SpawnNewUnit("glow", 0, Vector3{0.4f, -0.3f, 0.0f}, NoRotation);
  facade.Play(unit);
  time.DeltaTime = time.UnscaledDeltaTime = 0.1f;
  const Image image = Draw([&] { facade.Update(); });

  const Rgba8 centre = At(image, 0.4f, -0.3f);
  EXPECT_EQ(centre.r, 255);
  EXPECT_NEAR(centre.g, 128, 1);
  EXPECT_EQ(centre.b, 0);
  EXPECT_EQ(At(image, 0.4f + 0.2f, -0.3f + 0.2f), centre);  // inside the quad's corner
  EXPECT_EQ(At(image, 0.4f + 0.3f, -0.3f), Grey);            // beside it
  EXPECT_EQ(At(image, 0.4f, -0.3f - 0.3f), Grey);            // below it
  EXPECT_EQ(At(image, -0.4f, 0.3f), Grey);
}

TEST_F(EffectsGles, ATrailBlendsItsStripsAgeColoursBetweenItsEnds) {
  // Half-transparent, red when laid and blue at the end of its 1.2 s life, 0.4 wide, on a texture
  // that halves the green and blue.
  const auto file = std::static_pointer_cast<TrailTemplateFile>(TrailTemplateFile::FromFile(R"(
    <TrailTemplate Name="streak">
      <TrailRenderer Time="1.2" StartWidth="0.4" EndWidth="0.4" StartColor="1 0 0 0.5" EndColor="0 1 1 0.5">
        <Material Shader="Effects/Trail" Texture="Assets/Fx/streak.png"/>
      </TrailRenderer>
    </TrailTemplate>)"));
  PropDrawAssets draw;
  const Platform::Host::TextureId texture = Sheet(1, 1, {Rgba8{255, 128, 128, 255}});
  draw.LoadTexture = [texture](const std::string& address) { return address == "Assets/Fx/streak.png" ? texture : 0; };
  TrailManager manager(
      [&](const std::string& address) -> std::optional<std::unique_ptr<TrailRenderer>> {
        if (address != "Assets/BakedAssets/Effect/Trails/streak.prefab") return std::nullopt;
        return BuildTrail(file->Trail, draw);
      },
      &time, &renderer);
  manager.Init();
  Testing::RunToEnd(manager.ASyncLoadUnits({"streak"}));
  // Along x from -0.6 to 0.6, 0.2 every 0.1 s: the point at x is (0.6 - x) / 2 s old.
  const std::int32_t unit = manager.SpawnNewUnit("streak", 0, {-0.6f, 0.0f, 0.0f}, NoRotation, {1.0f, 1.0f, 1.0f});
  time.DeltaTime = time.UnscaledDeltaTime = 0.1f;
  for (int step = 1; step <= 6; ++step) {
    manager.UpdateAllAnimator();
    manager.UpdateUnitTransform(unit, {-0.6f + 0.2f * static_cast<float>(step), 0.0f, 0.0f}, NoRotation);
  }
  // A quad behind the ribbon drawn after it: the ribbon left the depth buffer alone.
  Platform::Host::Mesh behind(renderer);
  behind.Data().Positions = {{0.1f, -0.5f, 0.5f}, {0.1f, 0.5f, 0.5f}, {0.3f, 0.5f, 0.5f}, {0.3f, -0.5f, 0.5f}};
  behind.Data().Indices = {0, 1, 2, 0, 2, 3};
  ASSERT_TRUE(behind.Upload(false));
  Platform::Host::Material green("Effects/QuadSprite");
  green.SetColor("tintColor", {0.0f, 1.0f, 0.0f, 1.0f});
  green.SetRenderQueue(TrailManager::TrailRenderQueue + 1);

  const Image image = Draw([&] {
    manager.Render({0.0f, 0.0f, 1.0f});
    renderer.DrawMesh(behind.Id(), green, Platform::Host::DrawPass::Main, Platform::Host::Matrix4{}, {});
  });
  auto pixel = [&image](float column, float row) { return image.At(static_cast<int>(column), static_cast<int>(row)); };
  // Over the grey clear colour: half the texel-weighted age colour plus half the grey.
  for (const float x : {-0.55f, -0.3f, 0.0f, 0.5f, 0.58f}) {
    SCOPED_TRACE(x);
    const float share = (0.6f - x) / 2.0f / 1.2f;  // of the way from the start colour to the end one
    const Rgba8 seen = At(image, x, 0.0f);
    const float grey = 128.0f / 255.0f;
    EXPECT_NEAR(seen.r, 255.0f * (0.5f * (1.0f - share) + 0.5f * grey), 3.0f);
    EXPECT_NEAR(seen.g, 255.0f * (0.5f * share * 0.5f + 0.5f * grey), 3.0f);
    EXPECT_NEAR(seen.b, seen.g, 1);
    // Across the width: drawn 2 px inside either edge, the clear colour 2 px outside.
    for (const Rgba8 inside : {pixel(Column(x), Row(0.2f) + 2.0f), pixel(Column(x), Row(-0.2f) - 2.0f)}) {
      EXPECT_NEAR(inside.r, seen.r, 1);
      EXPECT_NEAR(inside.g, seen.g, 1);
    }
    EXPECT_EQ(pixel(Column(x), Row(0.2f) - 2.0f), Grey);
    EXPECT_EQ(pixel(Column(x), Row(-0.2f) + 2.0f), Grey);
  }
  // Nothing past the ends (the oldest point at -0.6, the head at 0.6).
  for (const float x : {-0.6f, 0.6f}) {
    SCOPED_TRACE(x);
    const float inward = x < 0.0f ? 2.0f : -2.0f;
    EXPECT_NE(pixel(Column(x) + inward, Row(0.0f)), Grey);
    EXPECT_EQ(pixel(Column(x) - inward, Row(0.0f)), Grey);
  }
  EXPECT_EQ(At(image, 0.2f, 0.0f), (Rgba8{0, 255, 0, 255}));  // the quad behind shows over the ribbon
  EXPECT_EQ(At(image, 0.2f, 0.4f), (Rgba8{0, 255, 0, 255}));
}

TEST_F(EffectsGles, ATrailStretchesItsTextureOnceFromItsOldestPointToItsHead) {
  // An opaque white ribbon on a texture whose left half is red and right half blue.
  const Rgba8 red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  const Platform::Host::TextureId texture = Sheet(2, 1, {red, blue});
  auto authored = std::make_unique<TrailRenderer>();
  authored->time = 5.0f;
  authored->startWidth = authored->endWidth = 0.4f;
  authored->material.emplace("Effects/Trail");
  authored->material->SetTexture("_MainTex", texture);
  const TrailRenderer source = *authored;
  TrailManager manager(
      [&source](const std::string&) -> std::optional<std::unique_ptr<TrailRenderer>> {
        return std::make_unique<TrailRenderer>(source);
      },
      &time, &renderer);
  manager.Init();
  Testing::RunToEnd(manager.ASyncLoadUnits({"band"}));
  // Laid from x -0.6 to 0.6 in steps of 0.2: u runs 0 to 1 along x, so u = (x + 0.6) / 1.2.
  const std::int32_t unit = manager.SpawnNewUnit("band", 0, {-0.6f, 0.0f, 0.0f}, NoRotation, {1.0f, 1.0f, 1.0f});
  time.DeltaTime = time.UnscaledDeltaTime = 0.1f;
  for (int step = 1; step <= 6; ++step) {
    manager.UpdateAllAnimator();
    manager.UpdateUnitTransform(unit, {-0.6f + 0.2f * static_cast<float>(step), 0.0f, 0.0f}, NoRotation);
  }
  const Image image = Draw([&] { manager.Render({0.0f, 0.0f, 1.0f}); });
  for (const float y : {-0.15f, 0.0f, 0.15f}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(At(image, -0.45f, y), red);
    EXPECT_EQ(At(image, -0.1f, y), red);
    EXPECT_EQ(At(image, 0.1f, y), blue);
    EXPECT_EQ(At(image, 0.45f, y), blue);
  }
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
