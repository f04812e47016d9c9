// The window backend end to end: a GL ES 3 context in an SDL2 window, SDL's events turned into
// device input, pixels read before the frame is shown, the mixer on SDL's audio callback, and
// the screen-sleep switch as SDL's screen saver.
// It needs a display: without one (no X server, no xvfb-run) the tests are skipped. Run by hand
// as: SDL_AUDIODRIVER=dummy xvfb-run -a build/tests/platform/host/platform_host_sdl_window_test
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/host/FrameLoop.h"
#include "platform/host/HostError.h"
#include "platform/host/sdl/SdlBackend.h"

namespace VORN::Platform::Host {
namespace {

std::unique_ptr<SdlBackend> OpenWindow() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return nullptr;
  try {
    return SdlBackend::Create({ScreenSize{320, 200}, "VORN test", false});
  } catch (const HostError&) {
    return nullptr;
  }
}

class Recorder final : public FrameHandler {
 public:
  explicit Recorder(FrameLoop*& loop) : m_loop(loop) {}
  std::vector<Touch> touches;
  bool spaceDown = false, mouseDown = false, focusChanged = false;
  Vector2 mouse;
  void OnUpdate() override {
    const InputState& input = m_loop->Input();
    for (int i = 0; i < input.TouchCount(); ++i) touches.push_back(input.GetTouch(i));
    spaceDown = spaceDown || input.GetKeyDown(KeyCode::Space);
    if (input.GetMouseButtonDown(0)) {
      mouseDown = true;
      mouse = input.MousePosition();
    }
    focusChanged = focusChanged || input.FocusChanged();
  }
  void OnGui(Renderer& renderer) override { renderer.DrawScreenQuad(0, {0, 0, 40, 20}, Colors::Red); }

 private:
  FrameLoop*& m_loop;
};

TEST(SdlWindowTest, TheScreenSleepSwitchIsSdlsScreenSaver) {
  auto backend = OpenWindow();
  if (!backend) GTEST_SKIP() << "no display";
  // The state it starts in is SDL's (the screen kept on, unless SDL_VIDEO_ALLOW_SCREENSAVER says
  // otherwise); the switch reads back what SDL holds.
  EXPECT_EQ(backend->ScreenSleep(), SDL_IsScreenSaverEnabled() == SDL_TRUE);
  backend->SetScreenSleep(true);
  EXPECT_TRUE(backend->ScreenSleep());
  EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_TRUE);
  backend->SetScreenSleep(false);
  EXPECT_FALSE(backend->ScreenSleep());
  EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_FALSE);
}

TEST(SdlWindowTest, EventsBecomeInputAndPixelsAreReadBeforeTheFrameIsShown) {
  auto backend = OpenWindow();
  if (!backend) GTEST_SKIP() << "no display";
  FakeClock clock;
  FrameLoop* pointer = nullptr;
  Recorder recorder(pointer);
  FrameLoop loop(*backend, clock, recorder);
  pointer = &loop;
  const ScreenSize size = backend->Size();
  ASSERT_GT(size.Width, 0);
  // The window's own first events (the pointer entering it, focus) come first.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.RunFrame();
  }
  recorder.touches.clear();
  recorder.mouseDown = recorder.spaceDown = false;

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_SPACE;
  SDL_PushEvent(&key);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = 10;
  click.button.y = 20;
  SDL_PushEvent(&click);
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.fingerId = 77;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.0f;
  SDL_PushEvent(&finger);
  Image captured;
  loop.RequestCapture([&captured](const Image& frame) { captured = frame; });
  loop.RunFrame();

  EXPECT_TRUE(recorder.spaceDown);
  EXPECT_TRUE(recorder.mouseDown);
  const float scaleY = static_cast<float>(size.Height) / 200.0f;
  EXPECT_FLOAT_EQ(recorder.mouse.y, static_cast<float>(size.Height - 1) - 20.0f * scaleY);  // y counts from the bottom
  ASSERT_EQ(recorder.touches.size(), 1u);
  EXPECT_EQ(recorder.touches[0].FingerId, 0);  // SDL's finger ids become small ones
  EXPECT_EQ(recorder.touches[0].Phase, TouchPhase::Began);
  EXPECT_FLOAT_EQ(recorder.touches[0].Position.y, static_cast<float>(size.Height - 1));  // the top edge

  ASSERT_EQ(captured.Width, size.Width);
  EXPECT_EQ(captured.AtScreen(5, 5), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(captured.AtScreen(size.Width - 1, size.Height - 1), (Rgba8{0, 0, 0, 255}));
}

TEST(SdlWindowTest, TheMixerPlaysOnTheAudioCallback) {
  auto backend = OpenWindow();
  if (!backend) GTEST_SKIP() << "no display";
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver && std::string_view(driver) == "dummy") {
    EXPECT_TRUE(backend->HasAudioDevice());
  }
  Mixer& mixer = backend->GetMixer();
  const Mixer::SourceId source = mixer.CreateSource();
  auto samples = std::make_shared<std::vector<float>>(4800, 0.25f);  // 0.1 s
  mixer.PlayOneShot(source, {samples, *samples, 1, 48000}, 1.0f);
  EXPECT_TRUE(mixer.IsPlaying(source));
  // With a device (SDL's dummy driver plays in real time) or without one (pumped as frames
  // end), the clip ends as time passes.
  FakeClock clock;
  FrameHandler nothing;
  FrameLoop loop(*backend, clock, nothing);
  for (int i = 0; i < 100 && mixer.IsPlaying(source); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    clock.Advance(0.01);
    loop.RunFrame();
  }
  EXPECT_FALSE(mixer.IsPlaying(source)) << (backend->HasAudioDevice() ? "device" : "no device");
}

TEST(SdlWindowTest, AResizedWindowDrawsAtItsNewSizeAndRefusesImpossibleSizes) {
  auto backend = OpenWindow();
  if (!backend) GTEST_SKIP() << "no display";
  FrameLoop* pointer = nullptr;
  Recorder recorder(pointer);
  FakeClock clock;
  FrameLoop loop(*backend, clock, recorder);
  pointer = &loop;
  const ScreenSize wide = backend->Size();
  const ScreenSize tall{wide.Height, wide.Width};
  ASSERT_TRUE(backend->Resize(tall));
  // The window system answers in its own time: a few frames at most.
  for (int frame = 0; frame < 100 && backend->Size() != tall; ++frame) {
    loop.RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(backend->Size(), tall);
  Image captured;
  loop.RequestCapture([&captured](const Image& image) { captured = image; });
  loop.RunFrame();
  EXPECT_EQ(captured.Width, tall.Width);
  EXPECT_EQ(captured.Height, tall.Height);
  for (const ScreenSize size : {ScreenSize{0, 10}, ScreenSize{10, -1}, ScreenSize{10, SdlBackend::MaxWindowSide + 1}}) {
    EXPECT_FALSE(backend->Resize(size)) << size.Width << "x" << size.Height;
  }
  loop.RunFrame();
  EXPECT_EQ(backend->Size(), tall);
}

}  // namespace
}  // namespace VORN::Platform::Host

namespace VORN::Platform::Host {
namespace {

// A window is a desktop; colour cursors replace one another and an oversized or empty image
// brings the arrow back, with every cursor freed (the sanitizer run checks the last).
TEST(SdlWindowTest, CursorsReplaceOneAnotherAndTheWindowIsADesktop) {
  auto backend = OpenWindow();
  if (!backend) GTEST_SKIP() << "no display";
  EXPECT_TRUE(backend->Desktop());
  std::vector<std::uint8_t> pixels(16 * 16 * 4, 255);
  backend->SetCursor(ImageView{16, 16, pixels}, 3, 40);
  backend->SetCursor(ImageView{16, 16, pixels}, 0, 0);
  std::vector<std::uint8_t> huge(300 * 300 * 4, 255);
  backend->SetCursor(ImageView{300, 300, huge}, 0, 0);
  backend->SetCursor(ImageView{}, 0, 0);
  backend->SetCursor(ImageView{16, 16, pixels}, 8, 8);
}

}  // namespace
}  // namespace VORN::Platform::Host
