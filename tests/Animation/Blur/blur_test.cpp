// The blurred capture: the passes and their sizes for the background quad and the blurred UI
// image, the capture with the UI, what a low-memory device or a missing camera effect shows, and
// the quad the background draws, over the recording renderer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Animation/Blur/BackgroundQuad.h"
#include "Animation/Blur/BlurScreen.h"
#include "Animation/Weather/WeatherManager.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/device/Device.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Host::RenderTargetId;
using Host::ScreenSize;

// Holds all that one capture needs over the recording renderer. The constructor starts the
// camera's effects at the screen size, Services() hands the scene to the quad or image under test,
// and TakePasses() returns what was blitted. The services look the scene up on each call, so a
// test may change `screen` or `hasCamera`, or reset `postEffects`, after construction.
struct BlurScene {
  // The default size is odd both ways so that rounding shows when it is halved: 1281x721 gives
  // 640x360. `facts` is the first member, so the memory size is in force before the renderer and
  // the effects are made.
  explicit BlurScene(ScreenSize screenSize = {1281, 721}, int memoryMb = 4096) : facts(Facts(memoryMb)), screen(screenSize) {
    renderer.BeginFrame(screen.Width, screen.Height, Host::Colors::Black);
    postEffects = std::make_unique<PostEffects>(renderer, preferences);
    postEffects->Start(screen);
    // Away from the origin and with a near plane of 0.5, so the drawing test can tell a quad
    // placed by the camera from one left at zero.
    camera.Position = {1.0f, 2.0f, 3.0f};
    camera.NearClipPlane = 0.5f;
  }

  static Platform::DeviceFacts Facts(int memoryMb) {
    Platform::DeviceFacts f;
    f.SystemMemorySizeMb = memoryMb;
    return f;
  }

  // The lambdas capture `this`, so the scene must stay where it is and outlive whatever was built
  // from these services.
  BlurServices Services() {
    return {&renderer, &pool, [this] { return postEffects.get(); }, [this] { return screen; },
            [this] { return hasCamera ? &camera : nullptr; }};
  }

  // The blits since the last call, as (source, destination, shader, pass, destination size).
  struct Pass {
    // 0 stands for the screen itself, as in the first pass of a capture with the UI.
    RenderTargetId source;
    RenderTargetId destination;
    std::string shader;
    int pass;
    ScreenSize size;
    friend bool operator==(const Pass&, const Pass&) = default;
  };
  // Empties the renderer's record as well, so a second call sees only later blits. Anything `Pass`
  // leaves out, such as the material, has to be checked before calling this.
  std::vector<Pass> TakePasses() {
    std::vector<Pass> passes;
    for (const auto& blit : renderer.Blits()) {
      passes.push_back({blit.Source, blit.Destination, blit.Shader, blit.Pass, blit.DestinationSize});
    }
    renderer.ClearPasses();
    return passes;
  }

  // Member order matters from here on: the pool and the effects are built on the renderer and the
  // preferences, so they are declared after them and destroyed before them.
  Platform::ScopedDeviceFacts facts;
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  Host::RecordingRenderer renderer;
  Host::RenderTargetPool pool{renderer};
  ScreenSize screen;
  std::unique_ptr<PostEffects> postEffects;
  Host::Camera camera;
  bool hasCamera = true;
};

// Lets a failed comparison print passes readably: a plain copy from 3 to 5 at half size reads
// "3->5 #0 640x360".
std::ostream& operator<<(std::ostream& out, const BlurScene::Pass& p) {
  return out << p.source << "->" << p.destination << " " << p.shader << "#" << p.pass << " " << p.size.Width << "x"
             << p.size.Height;
}

const std::string Blur(Host::BlurShader);

TEST(BackgroundQuadCapture, CopiesAtFullAndHalfSizeThenBlursTwoPassesPerIteration) {
  // Two copies plus two passes per iteration make 6, 2 and 8 blits. With 0 the blurred image is
  // just the half-size copy.
  for (const int blurTimes : {2, 0, 3}) {
    SCOPED_TRACE(blurTimes);
    BlurScene scene;
    BackgroundQuad quad(scene.Services());
    quad.BlurTimes = blurTimes;
    ZQ_WeatherSystem::IWeatherBackgroundQuad& weatherQuad = quad;  // as the weather drives it
    weatherQuad.SetEnabled(true);
    weatherQuad.SetBlurScreenAsTexture();
    scene.renderer.ClearPasses();  // the start's own blits are none; keep the capture's only

    // Disabling releases the first capture's targets, so the capture checked below builds its own.
    quad.SetEnabled(false);
    quad.SetEnabled(true);
    quad.SetBlurScreenAsTexture();
    const RenderTargetId source = scene.postEffects->OutputTexture();
    const RenderTargetId target = quad.TargetTexture();
    const RenderTargetId blurred = quad.BlurTexture();
    ASSERT_NE(target, 0u);
    ASSERT_NE(blurred, 0u);
    // Still one after two captures: the second took the first one's temporary target back out of
    // the pool. This holds for 0 iterations too.
    ASSERT_EQ(scene.pool.Count(), 1u);
    EXPECT_EQ(scene.pool.FreeCount(), 1u) << "the temporary target went back to the pool";
    const ScreenSize full{1281, 721}, half{640, 360};  // halves by integer division
    // Both copies read the camera's output directly; the half-size one is not made from the
    // full-size one. An empty shader name marks a plain copy.
    std::vector<BlurScene::Pass> expected = {{source, target, "", 0, full}, {source, blurred, "", 0, half}};
    // The quad doesn't expose its temporary target, so its id is read from the third blit, the
    // first blur pass. With 0 iterations there is no such blit and the 0 goes unused.
    const auto temporary = scene.renderer.Blits().size() > 2 ? scene.renderer.Blits()[2].Destination : 0u;
    // Each iteration goes out to the temporary target with pass 1 and back with pass 2, so the
    // result ends in `blurred` whatever the count.
    for (int i = 0; i < blurTimes; ++i) {
      expected.push_back({blurred, temporary, Blur, 1, half});
      expected.push_back({temporary, blurred, Blur, 2, half});
    }
    // Plain copies carry no material and are skipped. This must come before TakePasses(), which
    // clears the blits.
    for (const auto& blit : scene.renderer.Blits()) {
      if (blit.Material) {
        EXPECT_EQ(std::get<float>(*blit.Material->Find("_Radius")), 1.0f);
      }
    }
    ASSERT_EQ(scene.TakePasses(), expected);

    // Both images are shown and handed to the background material.
    EXPECT_EQ(quad.BackgroundImage, scene.renderer.RenderTargetTexture(target));
    EXPECT_EQ(quad.BackgroundBlurImage, scene.renderer.RenderTargetTexture(blurred));
    EXPECT_EQ(std::get<Host::TextureId>(*quad.BackgroundMat->Find("_MainTex")), quad.BackgroundImage);
    EXPECT_EQ(std::get<Host::TextureId>(*quad.BackgroundMat->Find("_SecondTex")), quad.BackgroundBlurImage);
    weatherQuad.SetBlend(0.25f);
    EXPECT_EQ(std::get<float>(*quad.BackgroundMat->Find("_BlendValue")), 0.25f);
  }
}

TEST(BackgroundQuadCapture, EachShowingCapturesAfreshAndDisablingReleases) {
  BlurScene scene;
  BackgroundQuad quad(scene.Services());
  quad.SetEnabled(true);
  quad.SetBlurScreenAsTexture();
  const RenderTargetId first = quad.TargetTexture();
  quad.SetBlurScreenAsTexture();  // a second capture while shown reuses the targets
  EXPECT_EQ(quad.TargetTexture(), first);
  EXPECT_EQ(scene.pool.Count(), 1u);

  quad.SetEnabled(false);
  EXPECT_EQ(quad.TargetTexture(), 0u);
  EXPECT_EQ(quad.BackgroundImage, 0u);
  // The quad's own target is destroyed on disabling, not kept for reuse as the pooled temporary
  // one is.
  EXPECT_FALSE(scene.renderer.RenderTargetDescription(first));
  const int created = scene.renderer.RenderTargetsCreated();
  scene.renderer.ClearPasses();
  quad.SetEnabled(true);
  quad.SetBlurScreenAsTexture();
  // Two, not three: the full-size and half-size targets are new, while the temporary one comes
  // from the pool.
  EXPECT_EQ(scene.renderer.RenderTargetsCreated(), created + 2);
  // Two copies and, at the quad's default BlurTimes, two iterations of two passes.
  EXPECT_EQ(scene.renderer.Blits().size(), 6u);
  EXPECT_NE(quad.BackgroundImage, 0u);
}

TEST(BackgroundQuadCapture, NothingToShowWithoutACapture) {
  struct Case {
    const char* name;
    int memoryMb;
    ScreenSize screen;
    bool postEffects;
  };
  const Case cases[] = {
      {"low-memory device", 1024, {1280, 720}, true},
      {"no post effects in the scene", 4096, {1280, 720}, false},
      {"a zero-sized screen", 4096, {1280, 0}, true},
      {"a one-pixel screen (no half size)", 4096, {1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The effects start at a usable 1280x720 in every case; the case's own size is set afterwards,
    // so only the capture meets it. For {1, 1} the half size is 1 / 2 = 0.
    BlurScene scene({1280, 720}, c.memoryMb);
    scene.screen = c.screen;
    if (!c.postEffects) scene.postEffects.reset();
    BackgroundQuad quad(scene.Services());
    quad.SetEnabled(true);
    quad.SetBlurScreenAsTexture();
    quad.Draw();
    EXPECT_EQ(quad.BackgroundImage, 0u);
    EXPECT_TRUE(scene.renderer.QueuedModelDraws().empty());
    EXPECT_EQ(quad.TargetTexture(), 0u);
    // Resetting the effects frees the camera's target, and at 1024 MB none is made, so those two
    // cases expect 0 and the two odd screens expect 1.
    EXPECT_EQ(scene.renderer.RenderTargets().size(), c.postEffects && c.memoryMb > 2000 ? 1u : 0u)
        << "only the camera's own target";
    EXPECT_TRUE(scene.renderer.Blits().empty());
  }
}

TEST(BackgroundQuadCapture, WithTheUiTheCaptureWaitsForTheNextRender) {
  BlurScene scene;
  BackgroundQuad quad(scene.Services());
  quad.BlurUI = true;
  quad.SetEnabled(true);
  // With BlurUI set this only queues a callback on the effects; no blit happens until
  // OnPreRender() runs it.
  quad.SetBlurScreenAsTexture();
  EXPECT_TRUE(scene.renderer.Blits().empty());
  EXPECT_EQ(scene.postEffects->OnPreRenderCalled.size(), 1u);

  scene.postEffects->OnPreRender();
  const RenderTargetId withUi = scene.postEffects->OutputTextureWithUI();
  ASSERT_NE(withUi, 0u);
  const auto passes = scene.TakePasses();
  // The copy of the screen, then the usual two copies and four blur passes, both copies now
  // reading the image with the UI.
  ASSERT_EQ(passes.size(), 7u);
  EXPECT_EQ(passes[0], (BlurScene::Pass{0, withUi, "", 0, {1281, 721}})) << "the screen as last presented";
  EXPECT_EQ(passes[1].source, withUi);
  EXPECT_EQ(passes[2].source, withUi);
  // The images appear once the capture has run.
  EXPECT_EQ(quad.BackgroundImage, scene.renderer.RenderTargetTexture(quad.TargetTexture()));
  EXPECT_NE(quad.BackgroundImage, 0u);
}

TEST(BackgroundQuadCapture, AQueuedCaptureOutlivedByItsQuadDoesNothing) {
  BlurScene scene;
  {
    BackgroundQuad quad(scene.Services());
    quad.BlurUI = true;
    quad.SetEnabled(true);
    quad.SetBlurScreenAsTexture();
  }
  // The quad's destructor released its targets although its callback is still queued.
  EXPECT_TRUE(scene.renderer.RenderTargets().size() == 1u) << "only the camera's own target is left";
  scene.postEffects->OnPreRender();
  const auto passes = scene.TakePasses();
  ASSERT_EQ(passes.size(), 1u) << "the screen copy of the camera's capture, and no blur";
  // The late callback did not even ask the pool for a temporary target.
  EXPECT_EQ(scene.pool.Count(), 0u);
}

TEST(BackgroundQuadDrawing, TheQuadSitsAtTheCamerasNearPlane) {
  BlurScene scene;
  BackgroundQuad quad(scene.Services());
  quad.SetEnabled(true);
  quad.SetBlurScreenAsTexture();
  quad.Draw();
  ASSERT_EQ(scene.renderer.QueuedModelDraws().size(), 1u);
  const Host::ModelDraw& draw = scene.renderer.QueuedModelDraws()[0];
  EXPECT_EQ(draw.Material.Shader(), "Effect/Background");
  EXPECT_EQ(draw.Mesh, quad.QuadMesh);
  // The near plane distance of 0.5 along the camera's view direction. The fourth matrix column
  // holds the translation.
  const Platform::Vector3 expected = scene.camera.Position + scene.camera.Forward() * 0.5f;
  EXPECT_FLOAT_EQ(draw.Matrices[0].At(0, 3), expected.x);
  EXPECT_FLOAT_EQ(draw.Matrices[0].At(1, 3), expected.y);
  EXPECT_FLOAT_EQ(draw.Matrices[0].At(2, 3), expected.z);
  EXPECT_FLOAT_EQ(draw.Matrices[0].At(0, 0), 1.0f);  // no rotation, unit scale
  EXPECT_FLOAT_EQ(draw.Matrices[0].At(0, 1), 0.0f);

  const Host::MeshData& mesh = scene.renderer.Meshes().at(quad.QuadMesh);
  // Two triangles sharing the edge between vertices 1 and 2. Vertex 1 is at the top and has v = 1,
  // so the capture is shown upright.
  EXPECT_EQ(mesh.Indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 2, 1}));
  ASSERT_EQ(mesh.Positions.size(), 4u);
  EXPECT_EQ(mesh.Positions[1].y, 0.5f);
  EXPECT_EQ(mesh.Uv0[1].y, 1.0f);

  // Dropping the first draw lets the one check at the end cover both the disabled quad and the
  // quad without a camera.
  scene.renderer.DiscardModelDraws();
  quad.SetEnabled(false);
  quad.Draw();
  scene.hasCamera = false;
  BackgroundQuad noCamera(scene.Services());
  noCamera.SetEnabled(true);
  // Gives this quad a texture without a capture, leaving the absent camera as the reason nothing
  // is drawn.
  noCamera.SetTexture(7);
  noCamera.Draw();
  EXPECT_TRUE(scene.renderer.QueuedModelDraws().empty());
}

// A weather scene whose background quad is the real one; the rest of the scene is inert.
class QuadWeatherScene final : public ZQ_WeatherSystem::IWeatherScene {
 public:
  // Keeps only a reference, so the quad must outlive this scene.
  explicit QuadWeatherScene(ZQ_AnimationSystem::BackgroundQuad& quad) : m_quad(quad) {}
  Host::Color AmbientColor() const override { return {}; }
  void SetAmbientColor(Host::Color) override {}
  bool HasCamera() const override { return false; }
  bool IsCameraActiveAndEnabled() const override { return false; }
  void UseMainCamera() override {}
  Host::Color CameraBackgroundColor() const override { return {}; }
  void SetCameraBackgroundColor(Host::Color) override {}
  std::shared_ptr<ZQ_WeatherSystem::IWeatherParticleEffect> InstantiateParticleEffect(
      const Platform::ObjectTemplate&) override {
    return nullptr;
  }
  std::shared_ptr<ZQ_WeatherSystem::IWeatherParticleSystem> InstantiateParticleSystem(
      const Platform::ObjectTemplate&) override {
    return nullptr;
  }
  // Inside this class the method's name hides the type's, which is why the type is written with
  // its namespace here.
  ZQ_WeatherSystem::IWeatherBackgroundQuad* BackgroundQuad() override { return &m_quad; }
  void AddBackgroundQuad() override {}

 private:
  ZQ_AnimationSystem::BackgroundQuad& m_quad;
};

TEST(BackgroundQuadWeather, TheWeatherFadesTheBlurredCaptureInAndOut) {
  BlurScene scene;
  BackgroundQuad quad(scene.Services());
  QuadWeatherScene weatherScene(quad);
  Host::FrameTime time;
  // Each pump advances a quarter second, so six frames cover 1.5 s: enough for the 1 s fade in and
  // the 0.5 s fade out.
  time.DeltaTime = 0.25f;
  ZQ_WeatherSystem::WeatherManager weather(weatherScene, time);
  weather.SetBlurredScreenAsBackground(true, 1.0f);
  EXPECT_TRUE(quad.IsEnabled());
  EXPECT_NE(quad.BackgroundImage, 0u) << "captured as the fade starts";
  // The capture is complete before any routine is pumped.
  EXPECT_EQ(scene.renderer.Blits().size(), 6u);
  for (int frame = 0; frame < 6; ++frame) weather.PumpRoutines();
  EXPECT_GT(std::get<float>(*quad.BackgroundMat->Find("_BlendValue")), 0.5f);
  quad.Draw();
  EXPECT_EQ(scene.renderer.QueuedModelDraws().size(), 1u);

  weather.SetBlurredScreenAsBackground(false, 0.5f);
  for (int frame = 0; frame < 6; ++frame) weather.PumpRoutines();
  EXPECT_FALSE(quad.IsEnabled());
  EXPECT_EQ(quad.TargetTexture(), 0u) << "the capture goes with the showing";
  EXPECT_EQ(quad.BackgroundImage, 0u);
}

TEST(BlurScreenCapture, BlursAtFullSizeIntoTheImage) {
  BlurScene scene({800, 600});
  BlurScreen screen(scene.Services());
  screen.RenderToTarget();
  const RenderTargetId target = screen.TargetTexture();
  ASSERT_NE(target, 0u);
  const auto passes = scene.TakePasses();
  // One copy and two iterations of two passes. Unlike the background quad there is no half-size
  // copy: the target is blurred in place through a temporary one of equal size.
  ASSERT_EQ(passes.size(), 5u);
  EXPECT_EQ(passes[0], (BlurScene::Pass{scene.postEffects->OutputTexture(), target, "", 0, {800, 600}}));
  const RenderTargetId temporary = passes[1].destination;
  EXPECT_EQ(passes[1], (BlurScene::Pass{target, temporary, Blur, 1, {800, 600}}));
  EXPECT_EQ(passes[2], (BlurScene::Pass{temporary, target, Blur, 2, {800, 600}}));
  EXPECT_EQ(screen.Image.Texture, scene.renderer.RenderTargetTexture(target));
  EXPECT_FALSE(screen.LowMemoryObjectShown());

  screen.OnDisable();
  EXPECT_EQ(screen.Image.Texture, 0u);
  EXPECT_FALSE(scene.renderer.RenderTargetDescription(target));
}

TEST(BlurScreenCapture, WithoutACaptureShowsTheGreyTintAndTheLowMemoryObject) {
  // 1024 MB is the same low-memory size the background quad's cases use; the screen size is an
  // ordinary one, so memory alone prevents the capture.
  BlurScene scene({800, 600}, 1024);
  BlurScreen screen(scene.Services());
  screen.RenderToTarget();
  EXPECT_TRUE(screen.LowMemoryObjectShown());
  EXPECT_EQ(screen.Image.Tint, (Host::Color{0.3f, 0.3f, 0.3f, 0.5f}));
  EXPECT_TRUE(scene.renderer.Blits().empty());
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
