/*
 * Drives InputState with hand-made events and checks what a frame can observe of touches, keys,
 * mouse, focus and quit. A frame is BeginFrame, then Apply for its events, then the queries;
 * BeginFrame ends what lasts one frame, such as a key's press or the scroll sum, while held keys
 * and a quit carry over. RunFrames plays whole frames for the touch tests, and the other tests
 * make the calls by hand to look in between. The last test is separate and checks the cursor that
 * RecordingBackend keeps.
 */
#include "platform/host/Input.h"

#include <gtest/gtest.h>

#include <vector>

namespace VORN::Platform::Host {
namespace {

// Events count y from the top and InputState from the bottom, so with this height a y becomes 99 -
// y.
constexpr int Height = 100;

InputEvent Finger(InputEventType type, int id, float x, float y) { return {type, id, x, y, 0.0f}; }
// The key's number travels in the field that holds the finger's number in touch events.
InputEvent Key(InputEventType type, KeyCode key) { return {type, static_cast<std::int32_t>(key), 0, 0, 0}; }

// Runs frames of events and returns the touches seen in each frame.
std::vector<std::vector<Touch>> RunFrames(InputState& input, const std::vector<std::vector<InputEvent>>& frames) {
  std::vector<std::vector<Touch>> seen;
  for (const auto& events : frames) {
    // Must come before the frame's events, because it moves the touches on from the phases of the
    // frame before.
    input.BeginFrame();
    for (const InputEvent& event : events) input.Apply(event, Height);
    // Added even for a frame without touches, so seen[f] always belongs to frames[f].
    seen.emplace_back();
    for (int i = 0; i < input.TouchCount(); ++i) seen.back().push_back(input.GetTouch(i));
  }
  return seen;
}

TEST(InputStateTest, PositionsAreFlippedToCountFromTheBottom) {
  InputState input;
  input.BeginFrame();
  input.Apply({InputEventType::MouseMove, 0, 10.0f, 0.0f, 0.0f}, Height);
  EXPECT_EQ(input.MousePosition(), (Vector2{10.0f, 99.0f}));  // the top row
  input.Apply({InputEventType::MouseMove, 0, 10.0f, 99.0f, 0.0f}, Height);
  EXPECT_EQ(input.MousePosition(), (Vector2{10.0f, 0.0f}));  // the bottom row
  input.Apply(Finger(InputEventType::FingerDown, 0, 30.0f, 25.0f), Height);
  // 99 - 25 = 74: touches are flipped by the same rule as the mouse.
  EXPECT_EQ(input.GetTouch(0).Position, (Vector2{30.0f, 74.0f}));
}

TEST(InputStateTest, ATouchGoesThroughItsPhasesFrameByFrame) {
  using P = TouchPhase;
  InputState input;
  const auto seen = RunFrames(input, {
                                   {Finger(InputEventType::FingerDown, 3, 10, 90)},
                                   {},
                                   {Finger(InputEventType::FingerMove, 3, 14, 80), Finger(InputEventType::FingerMove, 3, 20, 70)},
                                   {Finger(InputEventType::FingerUp, 3, 20, 70)},
                                   {},
                               });
  ASSERT_EQ(seen.size(), 5u);
  const P expected[] = {P::Began, P::Stationary, P::Moved, P::Ended};
  // Stops before the fifth frame, which has no touch to index and is checked on its own below.
  for (int f = 0; f < 4; ++f) {
    ASSERT_EQ(seen[f].size(), 1u) << f;
    EXPECT_EQ(seen[f][0].FingerId, 3);
    EXPECT_EQ(seen[f][0].Phase, expected[f]) << f;
  }
  // The finger goes from (10, 90) to (20, 70), which is y 9 to 29 after the flip, so the delta is
  // (10, 20). Counting the last move alone would give (6, 10).
  EXPECT_EQ(seen[2][0].DeltaPosition, (Vector2{10.0f, 20.0f}));  // both moves of the frame, y up
  EXPECT_EQ(seen[1][0].DeltaPosition, (Vector2{}));
  // An ended touch is reported for one frame and then dropped.
  EXPECT_TRUE(seen[4].empty());
}

// Code that polls once a frame would miss a tap if the release replaced the press at once, so the
// end is held back until the next frame.
TEST(InputStateTest, ATapWithinOneFrameIsSeenAsBeganThenEnded) {
  InputState input;
  const auto seen = RunFrames(input, {{Finger(InputEventType::FingerDown, 0, 5, 5), Finger(InputEventType::FingerUp, 0, 5, 5),
                                 Finger(InputEventType::FingerDown, 1, 50, 50), Finger(InputEventType::FingerCancel, 1, 50, 50)},
                                {},
                                {}});
  ASSERT_EQ(seen[0].size(), 2u);
  EXPECT_EQ(seen[0][0].Phase, TouchPhase::Began);
  EXPECT_EQ(seen[0][1].Phase, TouchPhase::Began);
  // This frame has no events of its own: the phases come from the release and the cancel of the
  // frame before, and the two stay distinguishable.
  ASSERT_EQ(seen[1].size(), 2u);
  EXPECT_EQ(seen[1][0].Phase, TouchPhase::Ended);
  EXPECT_EQ(seen[1][1].Phase, TouchPhase::Canceled);
  EXPECT_TRUE(seen[2].empty());
}

TEST(InputStateTest, TouchesBeyondTheLimitAndUnknownFingersAreIgnored) {
  InputState input;
  std::vector<InputEvent> downs;
  for (int i = 0; i < InputState::MaxTouches + 4; ++i) downs.push_back(Finger(InputEventType::FingerDown, i, 1, 1));
  downs.push_back(Finger(InputEventType::FingerMove, 99, 1, 1));
  downs.push_back(Finger(InputEventType::FingerUp, 98, 1, 1));
  const auto seen = RunFrames(input, {downs});
  ASSERT_EQ(seen[0].size(), static_cast<std::size_t>(InputState::MaxTouches));
  // Fingers go down in the order 0, 1, 2 and so on, so this shows that the first arrivals keep
  // their places and later ones do not push them out.
  EXPECT_EQ(seen[0].back().FingerId, InputState::MaxTouches - 1);
}

TEST(InputStateTest, KeysAndMouseButtonsReportPressHoldAndRelease) {
  InputState input;
  input.BeginFrame();
  input.Apply(Key(InputEventType::KeyDown, KeyCode::Space), Height);
  input.Apply({InputEventType::MouseDown, 1, 4, 4, 0}, Height);
  EXPECT_TRUE(input.GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(input.GetKey(KeyCode::Space));
  EXPECT_TRUE(input.GetMouseButtonDown(1));
  EXPECT_TRUE(input.GetKey(KeyCode::Mouse1));  // mouse buttons answer as keys
  EXPECT_TRUE(input.AnyKey());

  input.BeginFrame();
  // The press lasts one frame, while the held state stays until a release arrives.
  EXPECT_FALSE(input.GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(input.GetKey(KeyCode::Space));
  input.Apply(Key(InputEventType::KeyUp, KeyCode::Space), Height);
  input.Apply({InputEventType::MouseUp, 1, 4, 4, 0}, Height);
  EXPECT_TRUE(input.GetKeyUp(KeyCode::Space));
  EXPECT_FALSE(input.GetKey(KeyCode::Space));
  EXPECT_TRUE(input.GetMouseButtonUp(1));
  // The releases of this frame do not count: AnyKey looks at what is still held.
  EXPECT_FALSE(input.AnyKey());

  // Numbers that are no key, and buttons outside 0..6, change nothing.
  input.BeginFrame();
  for (const std::int32_t bad : {0, 200, 330, -5, 100000}) input.Apply({InputEventType::KeyDown, bad, 0, 0, 0}, Height);
  input.Apply({InputEventType::MouseDown, 7, 0, 0, 0}, Height);
  input.Apply({InputEventType::MouseDown, -1, 0, 0, 0}, Height);
  // Everything pressed earlier was released, so a true here could come only from one of the bad
  // numbers being taken as a key or button.
  EXPECT_FALSE(input.AnyKey());
}

TEST(InputStateTest, LosingFocusReleasesWhatWasHeld) {
  InputState input;
  input.BeginFrame();
  input.Apply(Key(InputEventType::KeyDown, KeyCode::W), Height);
  // Starts a second frame so that W is simply held, no longer freshly pressed, when the focus
  // goes.
  input.BeginFrame();
  EXPECT_TRUE(input.HasFocus());
  input.Apply({InputEventType::Focus, 0, 0, 0, 0.0f}, Height);
  EXPECT_FALSE(input.HasFocus());
  EXPECT_TRUE(input.FocusChanged());
  // No KeyUp was sent. The loss of focus makes the release itself, since otherwise a key let go
  // while another window has the focus would stay held.
  EXPECT_TRUE(input.GetKeyUp(KeyCode::W));
  EXPECT_FALSE(input.GetKey(KeyCode::W));
  input.BeginFrame();
  EXPECT_FALSE(input.FocusChanged());
  input.Apply({InputEventType::Focus, 0, 0, 0, 1.0f}, Height);
  EXPECT_TRUE(input.HasFocus());
  EXPECT_TRUE(input.FocusChanged());
}

TEST(InputStateTest, WheelAndQuitLastOneFrame) {
  InputState input;
  input.BeginFrame();
  input.Apply({InputEventType::Wheel, 0, 0, 0, 1.5f}, Height);
  input.Apply({InputEventType::Wheel, 0, 0, 0, -0.5f}, Height);
  input.Apply({InputEventType::Quit, 0, 0, 0, 0}, Height);
  // Wheel events within a frame add up, 1.5 - 0.5 = 1, and land in y.
  EXPECT_EQ(input.MouseScrollDelta(), (Vector2{0.0f, 1.0f}));
  EXPECT_TRUE(input.QuitRequested());
  input.BeginFrame();
  EXPECT_EQ(input.MouseScrollDelta(), (Vector2{}));
  EXPECT_TRUE(input.QuitRequested());  // a quit is not taken back
}

}  // namespace
}  // namespace VORN::Platform::Host

#include "platform/host/recording/RecordingBackend.h"

namespace VORN::Platform::Host {
namespace {

// The cursor a headless backend keeps: the hot spot clamped into the image, the arrow back for
// an image too large or too short for its size; headless is no desktop until told.
TEST(CursorTest, TheRecordingBackendKeepsTheCursorAWindowWouldShow) {
  RecordingBackend backend;
  EXPECT_FALSE(backend.Desktop());
  backend.SetDesktop(true);
  EXPECT_TRUE(backend.Desktop());
  std::vector<std::uint8_t> pixels(4 * 2 * 4, 0);
  // At four bytes a pixel, byte 4 is the first channel of the pixel at (1, 0), which is read back
  // at the end of the loop.
  pixels[4] = 200;  // the second pixel's red
  struct Case {
    ImageView image;
    int hotX, hotY;
    bool shown;
    int expectedX, expectedY;
  };
  // Has all the bytes its size needs, so only the width of 257 can be the reason for refusing it.
  std::vector<std::uint8_t> huge(257 * 1 * 4, 0);
  // In the second case the hot spot (9, -3) is clamped to (3, 0), as a width of 4 ends at column
  // 3. The 4 x 3 image needs 48 bytes and gets 32.
  const Case cases[] = {
      {{4, 2, pixels}, 1, 1, true, 1, 1},
      {{4, 2, pixels}, 9, -3, true, 3, 0},
      {{4, 3, pixels}, 0, 0, false, 0, 0},  // fewer bytes than its size needs
      {{257, 1, huge}, 0, 0, false, 0, 0},
      {{}, 0, 0, false, 0, 0},
  };
  // The cases share one backend and their order matters: the first refused image follows a cursor
  // that was shown, so it must remove that one and not just leave it in place.
  for (const Case& c : cases) {
    backend.SetCursor(c.image, c.hotX, c.hotY);
    // Has to be an ASSERT, as the lines below dereference the cursor.
    ASSERT_EQ(backend.Cursor().has_value(), c.shown) << c.image.Width << "x" << c.image.Height;
    if (!c.shown) continue;
    EXPECT_EQ(backend.Cursor()->HotX, c.expectedX);
    EXPECT_EQ(backend.Cursor()->HotY, c.expectedY);
    EXPECT_EQ(backend.Cursor()->Picture.At(1, 0), (Rgba8{200, 0, 0, 0}));
  }
}

}  // namespace
}  // namespace VORN::Platform::Host
