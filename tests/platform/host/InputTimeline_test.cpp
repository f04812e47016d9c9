/*
 * Feeds JSON texts to InputTimeline::Parse and checks either the events that come out or the
 * message of the InputTimelineError it throws. Events are drained through Take, which moves the
 * timeline forward, so the polls inside a test run in rising frame order and an event is delivered
 * once. Refusals are matched by a fragment of the message, so the wording around it may change.
 * Size limits and loading from disk are checked at the end.
 */
#include "platform/host/InputTimeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/prefs/PersistentData.h"

namespace VORN::Platform::Host {
namespace {

// Starts from an empty vector, so the result holds what this one poll delivered and nothing from
// earlier polls.
std::vector<InputEvent> Take(InputTimeline& timeline, std::int32_t frame) {
  std::vector<InputEvent> events;
  timeline.TakeEvents(frame, events);
  return events;
}

// The keyDown of frame 5 stands first in the text but has to come out after frames 2 to 4, while
// events that share a frame keep the order of the text.
TEST(InputTimelineTest, ReadsEveryEventTypeInFrameOrder) {
  InputTimeline timeline = InputTimeline::Parse(R"({"events": [
    {"frame": 5, "type": "keyDown", "key": "Space"},
    {"frame": 2, "type": "fingerDown", "finger": 1, "x": 100, "y": 200.5},
    {"frame": 2, "type": "fingerMove", "finger": 1, "x": 110, "y": 200},
    {"frame": 3, "type": "fingerUp", "finger": 1, "x": 110, "y": 200},
    {"frame": 3, "type": "fingerCancel", "finger": 2, "x": 0, "y": 0},
    {"frame": 4, "type": "mouseMove", "x": 7, "y": 8},
    {"frame": 4, "type": "mouseDown", "button": 2, "x": 7, "y": 8},
    {"frame": 4, "type": "mouseUp", "button": 2, "x": 7, "y": 8},
    {"frame": 4, "type": "wheel", "delta": -2.5},
    {"frame": 5, "type": "keyUp", "key": 32},
    {"frame": 6, "type": "focus", "focused": false},
    {"frame": 7, "type": "quit"}]})");
  EXPECT_EQ(timeline.Size(), 12u);
  // Polling before the first event is due yields nothing and must not use up the events of frame
  // 2.
  EXPECT_TRUE(Take(timeline, 1).empty());
  const auto frame2 = Take(timeline, 2);
  ASSERT_EQ(frame2.size(), 2u);
  EXPECT_EQ(frame2[0], (InputEvent{InputEventType::FingerDown, 1, 100.0f, 200.5f, 0.0f}));
  EXPECT_EQ(frame2[1].Type, InputEventType::FingerMove);
  // Frames not polled are delivered at the next poll, in order.
  const auto upTo5 = Take(timeline, 5);
  // Frames 3, 4 and 5 hold 2 + 4 + 2 events: indices 0 and 1 are fingers, 2 to 5 mouse and wheel,
  // 6 and 7 keys.
  ASSERT_EQ(upTo5.size(), 8u);
  EXPECT_EQ(upTo5[2], (InputEvent{InputEventType::MouseMove, 0, 7.0f, 8.0f, 0.0f}));
  EXPECT_EQ(upTo5[3], (InputEvent{InputEventType::MouseDown, 2, 7.0f, 8.0f, 0.0f}));
  EXPECT_EQ(upTo5[5], (InputEvent{InputEventType::Wheel, 0, 0.0f, 0.0f, -2.5f}));
  EXPECT_EQ(upTo5[6], (InputEvent{InputEventType::KeyDown, 32, 0.0f, 0.0f, 0.0f}));  // listed first, frame 5
  // The text gives this key as the number 32 and the one before as "Space"; both spellings must
  // end in the same code.
  EXPECT_EQ(upTo5[7], (InputEvent{InputEventType::KeyUp, 32, 0.0f, 0.0f, 0.0f}));
  const auto rest = Take(timeline, 100);
  ASSERT_EQ(rest.size(), 2u);
  // "focused": false arrives as 0 in the last field, the one that also carries the wheel's delta.
  EXPECT_EQ(rest[0], (InputEvent{InputEventType::Focus, 0, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(rest[1].Type, InputEventType::Quit);
  EXPECT_TRUE(Take(timeline, 1000).empty());
  // An empty list is a valid timeline, not an error.
  EXPECT_EQ(InputTimeline::Parse(R"({"events": []})").Size(), 0u);
}

TEST(InputTimelineTest, RefusesBadTextWithTheEventAndTheMember) {
  // Supplies a valid frame, so the refusal comes from the members under test: "type": "tap"
  // becomes {"events": [{"frame": 0, "type": "tap"}]}.
  const auto event = [](const std::string& members) { return R"({"events": [{"frame": 0, )" + members + "}]}"; };
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "the text is not JSON"},
      {"{\"events\": [", "the text is not JSON"},
      {"{\"events\": [{\"frame\": 0, \"type\": \"quit\", \"x\": \"\xff\"}]}", "the text is not JSON"},  // not UTF-8
      {"[]", "must be an object"},
      {R"({"events": {}})", "\"events\" must be an array"},
      {R"({"events": [], "extra": 1})", "unknown member \"extra\""},
      {R"({"events": [1]})", "event 0: must be an object"},
      {event(R"("type": "tap")"), "event 0: unknown type \"tap\""},
      {event(R"("type": 3)"), "event 0: \"type\" must be a text"},
      {event(R"("type": "quit", "x": 1)"), "event 0: unknown member \"x\" for type \"quit\""},
      {event(R"("type": "fingerDown", "x": 1, "y": 1)"), "event 0: \"finger\" is missing"},
      {R"({"events": [{"type": "quit"}]})", "event 0: \"frame\" is missing"},
      {R"({"events": [{"frame": -1, "type": "quit"}]})", "event 0: \"frame\" must lie in 0..100000000"},
      {R"({"events": [{"frame": 18446744073709551615, "type": "quit"}]})", "\"frame\" must lie in"},
      {R"({"events": [{"frame": 1.5, "type": "quit"}]})", "\"frame\" must be an integer"},
      {event(R"("type": "fingerDown", "finger": 5000, "x": 1, "y": 1)"), "\"finger\" must lie in 0..1023"},
      {event(R"("type": "mouseMove", "x": 1e300, "y": 1)"), "\"x\" must be a finite number"},
      {event(R"("type": "mouseMove", "x": "1", "y": 1)"), "\"x\" must be a number"},
      {event(R"("type": "mouseDown", "button": 7, "x": 1, "y": 1)"), "\"button\" must lie in 0..6"},
      {event(R"("type": "wheel", "delta": 5000)"), "\"delta\" must be a finite number"},
      {event(R"("type": "keyDown", "key": "Spacebar")"), "\"key\" names no key"},
      {event(R"("type": "keyDown", "key": "None")"), "\"key\" names no key"},
      {event(R"("type": "keyDown", "key": 200)"), "\"key\" is no key number"},
      {event(R"("type": "focus", "focused": 1)"), "\"focused\" must be true or false"},
      {R"({"events": [[[[[]]]]]})", "nested deeper"},
      {R"({"events": [{"frame": 0, "type": "quit", "s": "[[[[[[[["}]})", "unknown member \"s\""},  // brackets in text
  };
  // Some values are legal JSON yet still unusable: 18446744073709551615 is 2^64 - 1 and would turn
  // into -1 in a signed 64-bit integer, and 1e300 is finite as a double but not as a float.
  for (const auto& c : cases) {
    try {
      InputTimeline::Parse(c.text);
      // Reached only when Parse accepted the text; it records the failure without throwing, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const InputTimelineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << " for " << c.text;
      // rfind with position 0 can match only at the very start, which makes this a prefix check.
      EXPECT_EQ(std::string(e.what()).rfind("Input timeline: ", 0), 0u) << e.what();
    }
  }
}

TEST(InputTimelineTest, BoundsItsSizeAndItsEventCount) {
  std::string many = R"({"events": [)";
  // The <= makes this MaxEvents + 1 events, one more than allowed.
  for (std::size_t i = 0; i <= InputTimeline::MaxEvents; ++i) many += R"({"frame":0,"type":"quit"},)";
  // Overwrites the comma after the last event, so the text stays well-formed JSON.
  many.back() = ']';
  many += '}';
  EXPECT_THROW(InputTimeline::Parse(many), InputTimelineError);
  EXPECT_THROW(InputTimeline::Parse(std::string(InputTimeline::MaxBytes + 1, ' ')), InputTimelineError);
}

TEST(InputTimelineTest, LoadsAFileAndNamesOneItCannotRead) {
  ScopedDataFolder folder;
  folder.WriteFile("touch.json", R"({"events": [{"frame": 1, "type": "quit"}]})");
  EXPECT_EQ(InputTimeline::Load(folder.Path() / "touch.json").Size(), 1u);
  try {
    InputTimeline::Load(folder.Path() / "missing.json");
    ADD_FAILURE();
  } catch (const InputTimelineError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos) << e.what();
  }
  // The path exists, so checking for existence alone would not be enough to refuse it.
  EXPECT_THROW(InputTimeline::Load(folder.Path()), InputTimelineError);  // a folder
}

}  // namespace
}  // namespace VORN::Platform::Host
