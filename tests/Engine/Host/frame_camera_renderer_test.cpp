// The script-built UI's second cameras on the recording renderer: which cameras draw, into what
// target, cleared to what, through which matrix, with the main camera's queue kept for it.
#include "Engine/Host/FrameCameraRenderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/recording/RecordingBackend.h"
#include "tests/platform/host/MeshFixtures.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Canvas = Platform::Canvas;
namespace DeviceHost = Platform::Host;

class FrameCameraRendererTest : public testing::Test {
 protected:
  DeviceHost::RecordingRenderer renderer;
  Canvas::RenderTextureTargets targets{renderer};
  FrameCameraRenderer cameras{renderer, targets};
  DeviceHost::MeshId mesh = renderer.CreateMesh(DeviceHost::Testing::GroundQuad());
  DeviceHost::Material material{"Props/MobileDiffuse"};

  // A frame with one scene draw queued, then the cameras' pass.
  void Frame(std::vector<Ui::FrameCamera*> list) {
    renderer.BeginFrame(320, 180, DeviceHost::Colors::Black);
    renderer.DrawMesh(mesh, material, DeviceHost::DrawPass::Main, DeviceHost::Matrix4{}, {});
    cameras.Render(list);
  }
};

TEST_F(FrameCameraRendererTest, ActiveCamerasDrawTheQueuedSceneIntoTheirTargetsAndKeepTheQueue) {
  Ui::FrameCamera shown, hidden, blind;
  shown.Target = Canvas::NewRenderTexture(16, 8, 24);
  shown.Background = {0.25f, 0.5f, 0.75f, 1.0f};
  shown.Camera.Position = {1, 20, -3};
  hidden.Target = Canvas::NewRenderTexture(4, 4, 0);
  hidden.Active = false;  // blind has no target
  Frame({&hidden, &shown, &blind});

  ASSERT_EQ(renderer.RenderTargets().size(), 1u);
  const auto& [target, desc] = *renderer.RenderTargets().begin();
  EXPECT_EQ(desc, (DeviceHost::RenderTargetDesc{16, 8, DeviceHost::RenderTargetFormat::Rgba8, 24, DeviceHost::TextureFilter::Point}));
  ASSERT_EQ(renderer.TargetClears().size(), 1u);
  EXPECT_EQ(renderer.TargetClears()[0].Target, target);
  EXPECT_EQ(renderer.TargetClears()[0].Value, shown.Background);
  ASSERT_EQ(renderer.ModelPasses().size(), 1u);
  EXPECT_EQ(renderer.ModelPasses()[0].Target, target);
  EXPECT_EQ(renderer.ModelPasses()[0].DrawCount, 1u);
  // Through the frame camera with the target's shape, whatever pixel size it was given.
  DeviceHost::Camera expected = shown.Camera;
  expected.PixelWidth = 16;
  expected.PixelHeight = 8;
  const DeviceHost::Matrix4 vp = expected.ViewProjection();
  EXPECT_TRUE(std::equal(std::begin(vp.m), std::end(vp.m), std::begin(renderer.ModelPasses()[0].ViewProjection.m)));
  EXPECT_EQ(renderer.QueuedModelDraws().size(), 1u);  // still there for the main camera
  EXPECT_EQ(renderer.CameraTarget(), 0u);

  // The same texture keeps its target; a replaced one (another size, depth or filter) gets a
  // new one and the old goes; a texture dropped by everyone loses its target.
  Frame({&shown});
  EXPECT_EQ(renderer.RenderTargetsCreated(), 1);
  shown.Target = Canvas::NewRenderTexture(32, 32, 0);
  shown.Target->Bilinear = true;
  Frame({&shown});
  ASSERT_EQ(renderer.RenderTargets().size(), 1u);
  EXPECT_EQ(renderer.RenderTargets().begin()->second,
            (DeviceHost::RenderTargetDesc{32, 32, DeviceHost::RenderTargetFormat::Rgba8, 0, DeviceHost::TextureFilter::Bilinear}));
  shown.Target->DepthBits = 16;  // changed in place
  Frame({&shown});
  EXPECT_EQ(renderer.RenderTargets().begin()->second.DepthBits, 16);
  EXPECT_EQ(renderer.RenderTargetsCreated(), 3);
  shown.Target.reset();
  Frame({&shown});
  EXPECT_TRUE(renderer.RenderTargets().empty());
  EXPECT_EQ(targets.Count(), 0u);

  // A texture the renderer refuses draws nothing.
  shown.Target = Canvas::NewRenderTexture(100000, 1, 0);
  Frame({&shown});
  EXPECT_TRUE(renderer.ModelPasses().empty());
}

TEST_F(FrameCameraRendererTest, OnlyTheMinimapCameraSeesTheMinimapDots) {
  Ui::FrameCamera plain, minimap;
  plain.Target = Canvas::NewRenderTexture(8, 8, 0);
  minimap.Target = Canvas::NewRenderTexture(8, 8, 0);
  minimap.DrawsMinimapDots = true;
  std::vector<int> seenWidths;
  cameras.QueueMinimapDots = [&](const DeviceHost::Camera& camera) {
    seenWidths.push_back(camera.PixelWidth);
    renderer.DrawMesh(mesh, material, DeviceHost::DrawPass::Main, DeviceHost::Matrix4{}, {});
    renderer.DrawMesh(mesh, material, DeviceHost::DrawPass::Main, DeviceHost::Matrix4{}, {});
  };
  Frame({&minimap, &plain});
  ASSERT_EQ(renderer.ModelPasses().size(), 2u);
  EXPECT_EQ(renderer.ModelPasses()[0].DrawCount, 3u);  // the scene and two dots
  EXPECT_EQ(renderer.ModelPasses()[1].DrawCount, 1u);
  EXPECT_EQ(renderer.QueuedModelDraws().size(), 1u);
  EXPECT_EQ(seenWidths, std::vector<int>{8});
}

TEST_F(FrameCameraRendererTest, RawImagesGetATextureOnlyOnceTheirCameraHasDrawn) {
  Ui::FrameCamera camera;
  camera.Target = Canvas::NewRenderTexture(8, 8, 0);
  EXPECT_EQ(targets.TextureFor(camera.Target), 0u);
  Frame({&camera});
  const DeviceHost::TextureId texture = targets.TextureFor(camera.Target);
  EXPECT_NE(texture, 0u);
  EXPECT_EQ(texture, renderer.RenderTargetTexture(renderer.RenderTargets().begin()->first));
  // Another texture of the same size has no target of its own yet.
  EXPECT_EQ(targets.TextureFor(Canvas::NewRenderTexture(8, 8, 0)), 0u);
  EXPECT_EQ(targets.TextureFor(nullptr), 0u);
}

// A picture carries its pixels: uploaded once as a plain texture, never a target, and destroyed
// with the picture; pixels that do not fill the size are refused when the picture is made.
TEST_F(FrameCameraRendererTest, PicturesAreUploadedOnceAndGoWithTheirTexture) {
  auto picture = Canvas::NewPictureTexture(3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 200));
  const DeviceHost::TextureId texture = targets.TextureFor(picture);
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(targets.TextureFor(picture), texture);
  ASSERT_EQ(renderer.Textures().count(texture), 1u);
  EXPECT_EQ(renderer.Textures().at(texture).Width, 3);
  EXPECT_EQ(targets.TargetFor(picture), 0u);
  EXPECT_TRUE(renderer.RenderTargets().empty());
  picture.reset();
  targets.Collect();
  EXPECT_EQ(renderer.Textures().count(texture), 0u);
  EXPECT_EQ(targets.Count(), 0u);
  EXPECT_THROW(Canvas::NewPictureTexture(3, 2, std::vector<std::uint8_t>(5)), std::invalid_argument);
  EXPECT_THROW(Canvas::NewPictureTexture(0, 2, {}), std::invalid_argument);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
