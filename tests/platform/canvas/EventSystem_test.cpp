#include "platform/canvas/EventSystem.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace VORN::Platform::Canvas {
namespace {

// A 1334 x 750 canvas (scale 1) whose screen centre is 667, 375. Two overlapping 100 x 100
// images: "under" at the centre and "over" (a later sibling) shifted 50 to the right.
class EventSystemTest : public ::testing::Test {
 protected:
  Canvas canvas;
  EventSystem events{canvas};
  Node& under = Box("under", 0);
  Node& over = Box("over", 50);
  std::vector<NodeHandle> hits;

  Node& Box(const char* name, float x) {
    Node& node = canvas.Root().CreateChild(name);
    node.Transform.AnchoredPosition = {x, 0};
    node.ImageComponent.emplace();
    return node;
  }
  static constexpr Vector2 Both{667 + 40, 375};   // inside both boxes
  static constexpr Vector2 UnderOnly{667 - 40, 375};
  static constexpr Vector2 Outside{10, 10};

  std::vector<std::string> Names(Vector2 at) {
    events.RaycastAll(at, hits);
    std::vector<std::string> names;
    for (const NodeHandle& h : hits) names.push_back(h->Name());
    return names;
  }
};

TEST_F(EventSystemTest, HitsComeTopmostFirstAndSkipWhatCannotBeHit) {
  using Names_ = std::vector<std::string>;
  EXPECT_EQ(Names(Both), (Names_{"over", "under"}));
  EXPECT_EQ(Names(UnderOnly), (Names_{"under"}));
  EXPECT_EQ(Names(Outside), Names_{});
  EXPECT_EQ(events.Raycast(Both), &over);

  struct Case {
    const char* Name;
    void (*Change)(Node&);
  };
  const Case cases[] = {
      {"raycast target off", [](Node& n) { n.ImageComponent->RaycastTarget = false; }},
      {"image disabled", [](Node& n) { n.ImageComponent->Enabled = false; }},
      {"node inactive", [](Node& n) { n.SetActive(false); }},
      {"group does not block", [](Node& n) { n.Group.emplace().BlocksRaycasts = false; }},
      {"group alpha 0", [](Node& n) { n.Group.emplace().Alpha = 0.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Node& probe = canvas.Root().CreateChild("probe");
    Node& inner = probe.CreateChild("inner");
    inner.Transform.AnchoredPosition = {50, 0};
    inner.ImageComponent.emplace();
    if (std::string(c.Name) == "raycast target off" || std::string(c.Name) == "image disabled") {
      c.Change(inner);
    } else {
      c.Change(probe);  // on the parent: the whole subtree is skipped
    }
    EXPECT_EQ(events.Raycast(Both), &over);
    canvas.Destroy(probe);
  }

  // A text is a graphic too; a node with neither is not.
  Node& label = canvas.Root().CreateChild("label");
  label.Transform.AnchoredPosition = {50, 0};
  EXPECT_EQ(events.Raycast(Both), &over);
  label.TextComponent.emplace().Value = "x";
  EXPECT_EQ(events.Raycast(Both), &label);
}

TEST_F(EventSystemTest, ClicksNeedPressAndReleaseOnTheSameInteractableButton) {
  int overClicks = 0;
  int underClicks = 0;
  over.ButtonComponent.emplace().AddListener([&] { ++overClicks; });
  under.ButtonComponent.emplace().AddListener([&] { ++underClicks; });

  events.PointerDown(0, Both);
  EXPECT_TRUE(over.ButtonComponent->Pressed);
  events.PointerUp(0, Both);
  EXPECT_FALSE(over.ButtonComponent->Pressed);
  EXPECT_EQ(overClicks, 1);
  EXPECT_EQ(underClicks, 0);  // the topmost takes it

  events.PointerDown(0, Both);
  events.PointerUp(0, UnderOnly);  // released on another button: nobody clicks
  events.PointerDown(0, UnderOnly);
  events.PointerUp(0, Outside);
  EXPECT_EQ(overClicks, 1);
  EXPECT_EQ(underClicks, 0);

  // A press from a child of the button counts for the button.
  Node& glyph = over.CreateChild("glyph");
  glyph.ImageComponent.emplace();
  glyph.Transform.SizeDelta = {10, 10};
  events.PointerDown(0, {667 + 50, 375});
  events.PointerUp(0, {667 + 50 + 30, 375});  // on the button but off the child
  EXPECT_EQ(overClicks, 2);

  over.ButtonComponent->Interactable = false;
  events.PointerDown(0, Both);
  EXPECT_FALSE(over.ButtonComponent->Pressed);
  events.PointerUp(0, Both);
  EXPECT_EQ(overClicks, 2);
  EXPECT_EQ(underClicks, 0);  // a disabled button still stops the pointer

  over.ButtonComponent->Interactable = true;
  over.Group.emplace().Interactable = false;
  events.PointerDown(0, Both);
  events.PointerUp(0, Both);
  EXPECT_EQ(overClicks, 2);

  // A second press of the same pointer without a release lets go of the first button.
  events.PointerDown(0, UnderOnly);
  EXPECT_TRUE(under.ButtonComponent->Pressed);
  events.PointerDown(0, UnderOnly);
  events.PointerDown(0, Outside);
  EXPECT_FALSE(under.ButtonComponent->Pressed);
  events.PointerUp(0, Outside);
  EXPECT_EQ(underClicks, 0);

  // Turned off between press and release: no click.
  over.Group.reset();
  events.PointerDown(0, Both);
  over.ButtonComponent->Interactable = false;
  events.PointerUp(0, Both);
  EXPECT_EQ(overClicks, 2);
}

TEST_F(EventSystemTest, PressDragAndReleaseReachTheirHandlers) {
  std::vector<std::string> log;
  // The handlers sit on the parent of the hit image, drags on a separate ancestor.
  Node& stick = canvas.Root().CreateChild("stick");
  Node& area = stick.CreateChild("area");
  Node& knob = area.CreateChild("knob");
  knob.ImageComponent.emplace();
  knob.Transform.AnchoredPosition = {-300, 0};
  auto& areaHandlers = area.Handlers.emplace();
  areaHandlers.Down = [&](const PointerEvent& e) { log.push_back("down " + e.Hit->Name()); };
  areaHandlers.Up = [&](const PointerEvent& e) {
    log.push_back("up " + std::to_string(static_cast<int>(e.Position.x - e.PressPosition.x)));
  };
  stick.Handlers.emplace().Drag = [&](const PointerEvent& e) {
    log.push_back("drag " + std::to_string(static_cast<int>(e.Delta.x)));
  };
  const Vector2 at{667 - 300, 375};
  events.PointerDown(3, at);
  events.PointerMove(3, {at.x + 5, at.y});
  events.PointerMove(3, {at.x + 500, at.y});  // drags keep going off the element
  events.PointerUp(3, {at.x + 500, at.y});
  events.PointerMove(3, at);  // not pressed: no drag
  EXPECT_EQ(log, (std::vector<std::string>{"down knob", "drag 5", "drag 495", "up 500"}));
}

TEST_F(EventSystemTest, HandlersMayDestroyTheirOwnNode) {
  int clicks = 0;
  over.ButtonComponent.emplace().AddListener([&] { ++clicks; });
  over.Handlers.emplace().Up = [&](const PointerEvent&) { canvas.Destroy(over); };
  events.PointerDown(0, Both);
  events.PointerUp(0, Both);
  EXPECT_EQ(clicks, 0);  // destroyed before the click
  EXPECT_EQ(events.Raycast(Both), &under);

  // A pressed target destroyed before the release gets nothing and nothing crashes.
  std::vector<std::string> log;
  under.Handlers.emplace().Up = [&](const PointerEvent&) { log.push_back("up"); };
  events.PointerDown(1, Both);
  canvas.Destroy(under);
  events.PointerMove(1, UnderOnly);
  events.PointerUp(1, UnderOnly);
  EXPECT_TRUE(log.empty());
}

TEST_F(EventSystemTest, PointerOverUiForTheMouseAndForFingers) {
  EXPECT_FALSE(events.IsPointerOverUi());  // the mouse has not moved yet
  events.PointerMove(MousePointerId, Both);
  EXPECT_TRUE(events.IsPointerOverUi());
  events.PointerMove(MousePointerId, Outside);
  EXPECT_FALSE(events.IsPointerOverUi(MousePointerId));

  events.PointerDown(2, UnderOnly);
  EXPECT_TRUE(events.IsPointerOverUi(2));
  EXPECT_FALSE(events.IsPointerOverUi(5));
  events.PointerMove(2, Outside);
  EXPECT_FALSE(events.IsPointerOverUi(2));
  events.PointerMove(2, UnderOnly);
  events.PointerUp(2, UnderOnly);
  EXPECT_FALSE(events.IsPointerOverUi(2));  // lifted: over nothing

  // The hover highlight follows the mouse.
  over.ButtonComponent.emplace();
  under.ButtonComponent.emplace();
  events.PointerMove(MousePointerId, Both);
  EXPECT_TRUE(over.ButtonComponent->Highlighted);
  events.PointerMove(MousePointerId, UnderOnly);
  EXPECT_FALSE(over.ButtonComponent->Highlighted);
  EXPECT_TRUE(under.ButtonComponent->Highlighted);
}

}  // namespace
}  // namespace VORN::Platform::Canvas
