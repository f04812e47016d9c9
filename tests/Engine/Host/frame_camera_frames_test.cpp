// Camera, scroll and input frames made by a real script-built UI host (the standalone one) and
// presented by the HUD presenter over the recording renderer: the camera frame's picture in its
// raw image, its camera following the frame's life, a scroll frame dragged, an input frame typed
// into.
#include <gtest/gtest.h>

#include <initializer_list>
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

// One rendered frame's mouse events (screen pixels from the bottom-left), typed text and time.
void Route(HudPresenter& presenter, DeviceHost::InputState& input, std::initializer_list<DeviceHost::InputEvent> events,
           std::string_view typed = {}, float dt = 1.0f / 60.0f) {
  input.BeginFrame();
  for (DeviceHost::InputEvent event : events) {
    event.Y = 750.0f - 1.0f - event.Y;  // window rows from the top
    input.Apply(event, 750);
  }
  presenter.RouteInput(input, dt, typed);
}

DeviceHost::InputEvent Mouse(DeviceHost::InputEventType type, Platform::Vector2 at) { return {type, 0, at.x, at.y, 0.0f}; }

TEST_F(FrameCameraFramesTest, AScrollFrameDragsItsContentAndAnInputFrameTakesTypedText) {
  using Type = DeviceHost::InputEventType;
  DeviceHost::InputState input;
  Frame();  // the canvas takes the screen's size
  Canvas::Node& scroll = ui->NewVScroll(ui->GetRoot(), error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_TRUE(scroll.ScrollComponent && scroll.ScrollComponent->Content);
  Canvas::Node& content = *scroll.ScrollComponent->Content.Get();
  content.Transform.SizeDelta = {100, 600};  // what a layout of its children would give
  content.Transform.AnchoredPosition = {0, -200};  // its top on the viewport's
  const Platform::Vector2 at = scroll.WorldPosition();
  Route(presenter, input, {Mouse(Type::MouseMove, at), Mouse(Type::MouseDown, at)});
  Route(presenter, input, {Mouse(Type::MouseMove, {at.x, at.y + 120})});
  EXPECT_EQ(content.Transform.AnchoredPosition.y, -80.0f);
  Route(presenter, input, {Mouse(Type::MouseUp, {at.x, at.y + 120})});
  EXPECT_GT(content.Transform.AnchoredPosition.y, -80.0f);  // it glides on
  canvas.Destroy(scroll);

  Canvas::Node& field = ui->NewInput(ui->GetRoot(), error);
  ASSERT_TRUE(error.empty()) << error;
  const Platform::Vector2 on = field.WorldPosition();
  Route(presenter, input, {Mouse(Type::MouseMove, on), Mouse(Type::MouseDown, on)});
  Route(presenter, input, {Mouse(Type::MouseUp, on)}, "Hi\xC3");
  EXPECT_EQ(field.InputComponent->Value, "Hi");
  EXPECT_EQ(field.Find("Text")->TextComponent->Value, "Hi");
  EXPECT_FALSE(field.Find("Placeholder")->ActiveSelf());
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
