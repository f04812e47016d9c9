// The HUD presenter over the recording renderer: the pointer reaches the canvas first and the
// level's input hears that it is over the UI; a steady canvas presents without allocating.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>

#include "Engine/Host/HudPresenter.h"
#include "tests/Engine/Host/CanvasBoxes.h"
#include "platform/host/recording/RecordingBackend.h"
#include "tests/CountingAllocator.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace Canvas = Platform::Canvas;
using HudTesting::Box;
namespace DeviceHost = Platform::Host;
using DeviceHost::InputEvent;
using DeviceHost::InputEventType;

constexpr int Width = 200;
constexpr int Height = 100;

class HudPresenterTest : public testing::Test {
 protected:
  HudPresenterTest() {
    // One canvas pixel a screen pixel.
    presenter.Canvas().SetScaler({{static_cast<float>(Width), static_cast<float>(Height)}});
    Canvas::Node& button = Box(presenter.Canvas().Root(), "button", 20, 20, 60, 30);
    button.ImageComponent.emplace().Color = DeviceHost::Colors::Red;
    button.ButtonComponent.emplace().AddListener([this] { ++clicks; });
    Canvas::Node& label = Box(presenter.Canvas().Root(), "label", 120, 60, 60, 30);
    label.TextComponent.emplace().Value = "125";
    label.TextComponent->RaycastTarget = false;  // a label that lets the pointer through
    presenter.Render(Width, Height);  // the frame before: the canvas knows the screen's size
  }
  // One frame's events (window pixels from the top-left), routed to the canvas.
  void Frame(std::initializer_list<InputEvent> events) {
    input.BeginFrame();
    for (const InputEvent& event : events) input.Apply(event, Height);
    presenter.RouteInput(input);
  }
  static InputEvent Mouse(InputEventType type, float x, float yFromBottom) {
    return {type, 0, x, static_cast<float>(Height) - yFromBottom, 0.0f};
  }
  static InputEvent Finger(InputEventType type, int finger, float x, float yFromBottom) {
    return {type, finger, x, static_cast<float>(Height) - yFromBottom, 0.0f};
  }

  DeviceHost::RecordingBackend backend{{Width, Height}};
  Platform::Text::DeterministicTextDrawer texts;
  HudPresenter presenter{backend.GetRenderer(), nullptr, &texts};
  DeviceHost::InputState input;
  int clicks = 0;
};

TEST_F(HudPresenterTest, TheMouseOverAnElementIsOverTheUiAndAClickOnAButtonReachesIt) {
  // Over the button, over the label that lets the pointer through, over nothing.
  struct Case {
    float x, y;
    bool over;
  };
  for (const Case& c : {Case{50, 35, true}, Case{21, 21, true}, Case{150, 75, false}, Case{100, 35, false}}) {
    Frame({Mouse(InputEventType::MouseMove, c.x, c.y)});
    EXPECT_EQ(presenter.IsPointerOverUi(Canvas::MousePointerId), c.over) << c.x << ", " << c.y;
    // The level's input controller asks the same through the HUD seam.
    EXPECT_EQ(presenter.Hud().IsPointerOverUi(Canvas::MousePointerId), c.over) << c.x << ", " << c.y;
  }
  // Press and release over the button: one click; the press already answers "over the UI" in
  // its own frame, which is when the level's input looks.
  Frame({Mouse(InputEventType::MouseMove, 30, 30), Mouse(InputEventType::MouseDown, 30, 30)});
  EXPECT_TRUE(presenter.Hud().IsPointerOverUi(-1));
  Frame({});
  Frame({Mouse(InputEventType::MouseMove, 70, 40), Mouse(InputEventType::MouseUp, 70, 40)});
  EXPECT_EQ(clicks, 1);
  // A press beside the button dragged onto it and let go there is no click.
  Frame({Mouse(InputEventType::MouseMove, 100, 30), Mouse(InputEventType::MouseDown, 100, 30)});
  EXPECT_FALSE(presenter.Hud().IsPointerOverUi(-1));
  Frame({Mouse(InputEventType::MouseMove, 40, 30)});
  Frame({Mouse(InputEventType::MouseUp, 40, 30)});
  EXPECT_EQ(clicks, 1);
  // The right button is no press of the canvas.
  Frame({Mouse(InputEventType::MouseMove, 30, 30), {InputEventType::MouseDown, 1, 30, Height - 30.0f, 0}});
  Frame({{InputEventType::MouseUp, 1, 30, Height - 30.0f, 0}});
  EXPECT_EQ(clicks, 1);
}

TEST_F(HudPresenterTest, FingersAreTheirOwnPointersAndATapOnAButtonClicksIt) {
  input.SetMousePresent(false);
  Frame({Finger(InputEventType::FingerDown, 0, 40, 30), Finger(InputEventType::FingerDown, 3, 150, 20)});
  EXPECT_TRUE(presenter.Hud().IsPointerOverUi(0));
  EXPECT_FALSE(presenter.Hud().IsPointerOverUi(3));
  // Finger 3 drags onto the button: it is over the UI now, but its press was not on it.
  Frame({Finger(InputEventType::FingerMove, 3, 50, 30)});
  EXPECT_TRUE(presenter.Hud().IsPointerOverUi(3));
  Frame({Finger(InputEventType::FingerUp, 0, 45, 32), Finger(InputEventType::FingerUp, 3, 150, 30)});
  EXPECT_EQ(clicks, 1);
  // In the frame of the release the level's input sees the finger lift: it answers for where.
  EXPECT_TRUE(presenter.Hud().IsPointerOverUi(0));
  EXPECT_FALSE(presenter.Hud().IsPointerOverUi(3));
  Frame({});
  EXPECT_FALSE(presenter.Hud().IsPointerOverUi(0));  // a finger that left is over nothing
  // A tap that begins and lifts within one frame still clicks: down in that frame, up in the next.
  Frame({Finger(InputEventType::FingerDown, 1, 30, 25), Finger(InputEventType::FingerUp, 1, 30, 25)});
  Frame({});
  EXPECT_EQ(clicks, 2);
}

TEST_F(HudPresenterTest, EachFrameTakesTheDrawableSizeAndHandsTheTreeToTheRenderer) {
  DeviceHost::RecordingRenderer& recorder = backend.Recorder();
  for (const auto& [width, height] : {std::pair{Width, Height}, std::pair{2 * Width, 2 * Height}, std::pair{0, 50}}) {
    recorder.BeginFrame(width, height, DeviceHost::Colors::Black);
    presenter.Render(width, height);
    recorder.EndFrame();
    // A side of 0 keeps the last size.
    const float expectedWidth = width > 0 ? static_cast<float>(width) : 2.0f * Width;
    EXPECT_EQ(presenter.Canvas().ScreenSize().x, expectedWidth);
    EXPECT_EQ(recorder.UiDrawCalls(), 1);
    // The button's quad, then the label's three glyph boxes, each two triangles.
    EXPECT_EQ(recorder.UiVertices().size(), 4u * 6u);
  }
  // The canvas scales with the screen: at twice the reference size the button is twice as large.
  EXPECT_FLOAT_EQ(presenter.Canvas().ScaleFactor(), 2.0f);
  float left = 1e9f;
  for (int i = 0; i < 6; ++i) left = std::min(left, recorder.UiVertices()[static_cast<std::size_t>(i)].X);
  EXPECT_FLOAT_EQ(left, 40.0f);
  // An empty canvas draws nothing at all.
  presenter.Canvas().Destroy(presenter.Canvas().Root().Child(1));
  presenter.Canvas().Destroy(presenter.Canvas().Root().Child(0));
  recorder.BeginFrame(Width, Height, DeviceHost::Colors::Black);
  presenter.Render(Width, Height);
  EXPECT_EQ(recorder.UiDrawCalls(), 0);
}

TEST(HudPresenterOwnText, ASteadyCanvasWithTextPresentsWithoutAllocating) {
  DeviceHost::RecordingBackend backend{{Width, Height}};
  HudPresenter presenter(backend.GetRenderer());
  ASSERT_NE(presenter.TextEngine(), nullptr);
  Canvas::Node& icon = Box(presenter.Canvas().Root(), "icon", 10, 10, 30, 30);
  icon.ImageComponent.emplace();
  icon.ButtonComponent.emplace();
  Box(presenter.Canvas().Root(), "gold", 50, 10, 80, 40).TextComponent.emplace().Value = "125";
  DeviceHost::InputState input;
  DeviceHost::RecordingRenderer& recorder = backend.Recorder();
  const auto frame = [&](float mouseX) {
    input.BeginFrame();
    input.Apply({InputEventType::MouseMove, 0, mouseX, 80, 0}, Height);
    recorder.BeginFrame(Width, Height, DeviceHost::Colors::Black);
    presenter.RouteInput(input);
    presenter.Render(Width, Height);
    recorder.EndFrame();
  };
  for (int warm = 0; warm < 3; ++warm) frame(20 + static_cast<float>(warm));
  const std::size_t drawn = recorder.UiVertices().size();
  EXPECT_GT(drawn, 6u);
  for (int steady = 0; steady < 3; ++steady) {
    Testing::AllocationCount::Scope scope;
    frame(25 + static_cast<float>(steady));  // the hover moves over the button
    EXPECT_EQ(scope.Count(), 0) << "frame " << steady;
  }
  EXPECT_EQ(recorder.UiVertices().size(), drawn);
}

// A text that rises and fades every frame (a damage number) keeps its layout: only its quads
// are made again, without allocating, and the quads follow it.
TEST(HudPresenterOwnText, AMovingFadingTextPresentsWithoutAllocating) {
  DeviceHost::RecordingBackend backend{{Width, Height}};
  HudPresenter presenter(backend.GetRenderer());
  Canvas::Node& number = Box(presenter.Canvas().Root(), "damage", 50, 10, 80, 40);
  number.TextComponent.emplace().Value = "-125";
  Canvas::CanvasGroup& group = number.Group.emplace();
  DeviceHost::RecordingRenderer& recorder = backend.Recorder();
  const auto frame = [&](int i) {
    number.Transform.AnchoredPosition = {50, 10 + 0.5f * static_cast<float>(i)};
    group.Alpha = 1.0f - 0.01f * static_cast<float>(i);
    recorder.BeginFrame(Width, Height, DeviceHost::Colors::Black);
    presenter.Render(Width, Height);
    recorder.EndFrame();
  };
  for (int warm = 0; warm < 3; ++warm) frame(warm);
  const float lowest = presenter.DrawList().Vertices().front().Y;
  for (int moving = 3; moving < 8; ++moving) {
    Testing::AllocationCount::Scope scope;
    frame(moving);
    EXPECT_EQ(scope.Count(), 0) << "frame " << moving;
  }
  EXPECT_NE(presenter.DrawList().Vertices().front().Y, lowest);
}

// The texts kept from frame to frame draw exactly what laying them out again draws: the same
// canvas on two renderers, once through the presenter's own engine, once through an engine of
// the test's without any keeping, through changes of value, place, alpha and new glyphs.
TEST(HudPresenterOwnText, KeptTextsDrawWhatALayoutAgainDraws) {
  DeviceHost::RecordingBackend kept{{Width, Height}}, fresh{{Width, Height}};
  Platform::Text::TextEngine freshEngine;
  freshEngine.SetRenderer(&fresh.GetRenderer());
  HudPresenter cached(kept.GetRenderer());
  HudPresenter uncached(fresh.GetRenderer(), nullptr, &freshEngine);
  const auto build = [](HudPresenter& p) {
    Box(p.Canvas().Root(), "a", 10, 10, 80, 30).TextComponent.emplace().Value = "125";
    Box(p.Canvas().Root(), "b", 10, 50, 80, 30).TextComponent.emplace().Value = "Wave 1/3";
  };
  build(cached);
  build(uncached);
  const std::function<void(HudPresenter&)> changes[] = {
      [](HudPresenter&) {},
      [](HudPresenter& p) { p.Canvas().Root().Child(0).TextComponent->Value = "126"; },
      [](HudPresenter& p) { p.Canvas().Root().Child(1).Transform.AnchoredPosition = {12, 50}; },
      [](HudPresenter& p) { p.Canvas().Root().Child(1).Group.emplace().Alpha = 0.5f; },
      [](HudPresenter& p) { p.Canvas().Root().Child(0).TextComponent->Value = "Zq&%#@"; },  // new glyphs: the page changes
      [](HudPresenter& p) { p.Canvas().Root().Child(1).TextComponent->Style.FontSize = 30; },
      [](HudPresenter& p) { p.Canvas().Root().Child(0).SetActive(false); },
      [](HudPresenter&) {},
  };
  int frame = 0;
  for (const auto& change : changes) {
    change(cached);
    change(uncached);
    for (int repeat = 0; repeat < 2; ++repeat) {
      kept.Recorder().BeginFrame(Width, Height, DeviceHost::Colors::Black);
      fresh.Recorder().BeginFrame(Width, Height, DeviceHost::Colors::Black);
      freshEngine.BeginFrame();
      cached.Render(Width, Height);
      uncached.Render(Width, Height);
      const auto& a = cached.DrawList();
      const auto& b = uncached.DrawList();
      ASSERT_EQ(a.Vertices().size(), b.Vertices().size()) << "frame " << frame;
      ASSERT_EQ(a.Batches().size(), b.Batches().size()) << "frame " << frame;
      for (std::size_t i = 0; i < a.Vertices().size(); ++i) {
        const auto& va = a.Vertices()[i];
        const auto& vb = b.Vertices()[i];
        ASSERT_TRUE(va.X == vb.X && va.Y == vb.Y && va.U == vb.U && va.V == vb.V && va.Tint == vb.Tint)
            << "frame " << frame << " vertex " << i;
      }
      for (std::size_t i = 0; i < a.Batches().size(); ++i) {
        const auto& ba = a.Batches()[i];
        const auto& bb = b.Batches()[i];
        ASSERT_TRUE(ba.Texture == bb.Texture && ba.Material == bb.Material && ba.Sdf == bb.Sdf && ba.Clip == bb.Clip &&
                    ba.FirstVertex == bb.FirstVertex && ba.VertexCount == bb.VertexCount)
            << "frame " << frame << " batch " << i;
      }
      ++frame;
    }
  }
}

TEST_F(HudPresenterTest, AFocusedInputFieldTakesTheTypedTextAndKeysAndHoldsBackTheLevelsKeys) {
  Canvas::Node& name = Box(presenter.Canvas().Root(), "name", 20, 60, 80, 30);
  name.ImageComponent.emplace();
  Canvas::Node& text = name.CreateChild("Text");
  text.TextComponent.emplace().RaycastTarget = false;
  Canvas::InputField& field = name.InputComponent.emplace();
  field.TextNode = text.Handle();
  const auto key = [](InputEventType type, DeviceHost::KeyCode code) {
    return InputEvent{type, static_cast<std::int32_t>(code), 0.0f, 0.0f, 0.0f};
  };
  const auto typing = [&](std::initializer_list<InputEvent> events, std::string_view typed) {
    input.BeginFrame();
    for (const InputEvent& event : events) input.Apply(event, Height);
    presenter.RouteInput(input, 1.0f / 60.0f, typed);
  };

  typing({}, "ignored");  // no focus yet
  EXPECT_TRUE(field.Value.empty());
  EXPECT_FALSE(presenter.WantsTextInput());
  EXPECT_FALSE(presenter.Hud().IsCommandTextInputActive());
  Frame({Mouse(InputEventType::MouseMove, 50, 75), Mouse(InputEventType::MouseDown, 50, 75)});
  Frame({Mouse(InputEventType::MouseUp, 50, 75)});
  EXPECT_TRUE(presenter.WantsTextInput());
  EXPECT_TRUE(presenter.Hud().IsCommandTextInputActive());  // the level's keys wait
  typing({}, "ab");
  typing({key(InputEventType::KeyDown, DeviceHost::KeyCode::Backspace)}, "c");  // text, then the key
  EXPECT_EQ(field.Value, "ab");
  typing({key(InputEventType::KeyUp, DeviceHost::KeyCode::Backspace),
          key(InputEventType::KeyDown, DeviceHost::KeyCode::Return)}, "");
  EXPECT_FALSE(presenter.WantsTextInput());
  EXPECT_FALSE(field.Focused);
  presenter.Render(Width, Height);
  EXPECT_EQ(text.TextComponent->Value, "ab");
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
