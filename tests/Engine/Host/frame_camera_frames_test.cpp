// Camera, scroll and input frames made by a real script-built UI host (the standalone one) and
// presented by the HUD presenter over the recording renderer: the camera frame's picture in its
// raw image, its camera following the frame's life, a scroll frame dragged, an input frame typed
// into.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Host/HudPresenter.h"
#include "Engine/Ui/InGame/FrameCamera.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/text/TextEngine.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Canvas = Platform::Canvas;
namespace DeviceHost = Platform::Host;

class FrameCameraFramesTest : public testing::Test {
 protected:
  std::unique_ptr<Ui::InGameUi> ui = Ui::InGameUi::CreateStandalone();
  Canvas::Canvas& canvas = ui->GetRoot().OwnerCanvas();
  DeviceHost::RecordingBackend backend{{1334, 750}};
  DeviceHost::RecordingRenderer& renderer = backend.Recorder();
  Platform::Text::DeterministicTextDrawer texts;
  HudPresenter presenter{renderer, &canvas, &texts};
  std::string error;

  void Frame() {
    renderer.BeginFrame(1334, 750, DeviceHost::Colors::Black);
    presenter.RenderFrameCameras();
    presenter.Render(1334, 750);
  }
  // Whether a UI batch of the last frame drew with this texture.
  bool Shows(DeviceHost::TextureId texture) const {
    for (const Canvas::UiBatch& batch : renderer.UiBatches())
      if (batch.Texture == texture && batch.Stencil == Canvas::UiStencil::None) return true;
    return false;
  }
};

TEST_F(FrameCameraFramesTest, ACameraFramesRawImageShowsWhatItsCameraDrewWhileTheFrameIsActive) {
  const std::size_t before = Ui::FrameCamera::Live().size();
  Canvas::Node& frame = ui->NewCamera(ui->GetRoot(), error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(Ui::FrameCamera::Live().size(), before + 1);
  Ui::FrameCamera& camera = *Ui::FrameCamera::Live().back();
  camera.Background = {0.0f, 1.0f, 0.0f, 1.0f};
  Frame();
  ASSERT_EQ(renderer.RenderTargets().size(), 1u);
  const auto& [target, desc] = *renderer.RenderTargets().begin();
  EXPECT_EQ(desc.Width, 1);  // a new camera frame's 1 x 1 texture with a depth buffer
  EXPECT_EQ(desc.DepthBits, 24);
  ASSERT_EQ(renderer.TargetClears().size(), 1u);
  EXPECT_EQ(renderer.TargetClears()[0].Value, camera.Background);
  EXPECT_TRUE(Shows(renderer.RenderTargetTexture(target)));

  // Switched off with its frame: no pass; on again: drawn again.
  frame.SetActive(false);
  Frame();
  EXPECT_TRUE(renderer.TargetClears().empty());
  frame.SetActive(true);
  Frame();
  EXPECT_EQ(renderer.TargetClears().size(), 1u);

  // Destroyed with its frame: the camera leaves the live list and its target is freed.
  canvas.Destroy(frame);
  EXPECT_EQ(Ui::FrameCamera::Live().size(), before);
  Frame();
  EXPECT_TRUE(renderer.RenderTargets().empty());
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
