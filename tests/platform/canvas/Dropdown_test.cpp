// The drop-down's option list through the event system: opening it, picking an option, closing it
// without a change, where it opens and that it takes the pointer before everything under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/canvas/CanvasWalk.h"
#include "platform/canvas/EventSystem.h"

namespace VORN::Platform::Canvas {
namespace {

Vector2 Centre(const Node& node) {
  const UiClip box = Walk::ScreenBounds(node.LocalToScreen(), node.LocalRect());
  return {box.X + box.Width / 2, box.Y + box.Height / 2};
}

// A 1334 x 750 canvas (scale 1, centre 667, 375) with a 200 x 40 drop-down of three options
// whose box spans y 455 to 495, and after it (so on top of it in the tree) a button that lies
// where the list opens, reaching below the list's last row.
class DropdownTest : public ::testing::Test {
 public:  // the cases' closing steps reach the fixture from plain functions
  Canvas canvas;
  EventSystem events{canvas};
  Node& choice = MakeDropdown("choice", {0, 100}, {"a", "b", "c"});
  Node& under = MakeButton();
  std::vector<int> changes;
  int underClicks = 0;

  Node& MakeDropdown(const char* name, Vector2 at, const std::vector<std::string>& options, Node* parent = nullptr) {
    Node& node = (parent != nullptr ? *parent : canvas.Root()).CreateChild(name);
    node.Transform.AnchoredPosition = at;
    node.Transform.SizeDelta = {200, 40};
    node.ImageComponent.emplace().Color = {0.5f, 0.5f, 0.5f, 1.0f};
    Node& caption = node.CreateChild("Label");
    caption.Transform.AnchorMin = {0, 0};
    caption.Transform.AnchorMax = {1, 1};
    caption.Transform.SizeDelta = {0, 0};
    Text& text = caption.TextComponent.emplace();
    text.Style.FontSize = 17;
    text.MarginLeft = 6;
    Dropdown& dropdown = node.DropdownComponent.emplace();
    for (const std::string& option : options) dropdown.AddOption(option);
    node.DropdownCaption = caption.Handle();
    dropdown.AddListener([this](int index) { changes.push_back(index); });
    return node;
  }
  Node& MakeButton() {
    Node& node = canvas.Root().CreateChild("under");
    node.Transform.AnchoredPosition = {0, -20};  // y 305 to 405
    node.ImageComponent.emplace();
    node.ButtonComponent.emplace().AddListener([this] { ++underClicks; });
    return node;
  }
  void Tap(Vector2 at, int pointer = MousePointerId) {
    events.PointerDown(pointer, at);
    events.PointerUp(pointer, at);
  }
  Node* List() { return canvas.DropdownList().List.Get(); }
  Node& Row(int index) {
    Node* row = List()->Find("Content/Item " + std::to_string(index));
    EXPECT_NE(row, nullptr);
    return *row;
  }
  std::string CaptionShown() { return choice.Find("Label")->TextComponent->Value; }
};

TEST_F(DropdownTest, AClickOpensTheListOnTopAndAClickOnARowPicksItsOptionOnce) {
  const std::size_t nodesBefore = canvas.NodeCount();
  Tap(Centre(choice));
  ASSERT_EQ(ExpandedDropdown(canvas), &choice);
  EXPECT_TRUE(events.TakesKeys());
  // The blocker and the list are the root's last children: drawn and hit above the later button.
  Node& root = canvas.Root();
  ASSERT_GE(root.ChildCount(), 2u);
  EXPECT_EQ(&root.Child(root.ChildCount() - 1), List());
  EXPECT_EQ(&root.Child(root.ChildCount() - 2), canvas.DropdownList().Blocker.Get());
  // One row an option below the drop-down, the drop-down's size, in its caption's text style,
  // the selected one tinted.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Node& row = Row(i);
    const Vector2 centre = Centre(row);
    EXPECT_NEAR(centre.x, 667.0f, 0.01f);
    EXPECT_NEAR(centre.y, 435.0f - 40.0f * static_cast<float>(i), 0.01f);
    EXPECT_NEAR(row.LocalRect().Width, 200.0f, 0.01f);
    const Text& label = *row.Find("Label")->TextComponent;
    EXPECT_EQ(label.Value, std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(label.Style.FontSize, 17.0f);
    EXPECT_EQ(label.MarginLeft, 6.0f);
    const Host::Color c = row.ImageComponent->Color;
    const Host::Color t = choice.DropdownComponent->SelectedTint;
    EXPECT_FLOAT_EQ(c.g, i == 0 ? 0.5f * t.g : 0.5f);
  }
  EXPECT_NE(events.Raycast({667, 355}), &under);  // the last row covers the button

  // A finger picks "c" through the button that lies under the list: the value changes, its
  // listeners hear it once, the list closes and the caption follows; the button hears nothing.
  Tap(Centre(Row(2)), 0);
  EXPECT_EQ(choice.DropdownComponent->Value(), 2);
  EXPECT_EQ(changes, std::vector<int>{2});
  EXPECT_EQ(ExpandedDropdown(canvas), nullptr);
  EXPECT_EQ(canvas.NodeCount(), nodesBefore);
  EXPECT_EQ(CaptionShown(), "c");
  EXPECT_EQ(underClicks, 0);
  EXPECT_FALSE(events.TakesKeys());

  // Open again: now "c" is the marked row; the button under it clicks once the list is gone.
  Tap(Centre(choice));
  EXPECT_NE(Row(2).ImageComponent->Color.g, 0.5f);
  EXPECT_EQ(Row(0).ImageComponent->Color.g, 0.5f);
  Tap(Centre(Row(0)));
  EXPECT_EQ(changes, (std::vector<int>{2, 0}));
  Tap({667, 355});
  EXPECT_EQ(underClicks, 1);
}

TEST_F(DropdownTest, TheListClosesWithoutAChangeAndNothingUnderItActs) {
  struct Case {
    const char* Name;
    void (*Close)(DropdownTest&);
  };
  const Case cases[] = {
      // The press is the blocker's: the button under it neither presses nor clicks.
      {"a press on the button outside the list", [](DropdownTest& t) { t.Tap({667, 315}); }},
      {"a press on empty screen", [](DropdownTest& t) { t.Tap({10, 10}, 0); }},
      {"a second click on the drop-down", [](DropdownTest& t) { t.Tap(Centre(t.choice)); }},
      {"the row of the option already selected", [](DropdownTest& t) { t.Tap(Centre(t.Row(0))); }},
      {"Escape",
       [](DropdownTest& t) {
         EXPECT_FALSE(t.events.KeyDown(Host::KeyCode::Backspace));  // the list takes Escape only
         EXPECT_TRUE(t.events.KeyDown(Host::KeyCode::Escape));
       }},
      // Gone from the screen: the list goes too, at the next press or draw.
      {"the drop-down switched off", [](DropdownTest& t) { t.choice.SetActive(false); }},
      {"the drop-down made not interactable", [](DropdownTest& t) { t.choice.DropdownComponent->Interactable = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    choice.SetActive(true);
    choice.DropdownComponent->Interactable = true;
    Tap(Centre(choice));
    ASSERT_EQ(ExpandedDropdown(canvas), &choice);
    const NodeHandle list = canvas.DropdownList().List;
    c.Close(*this);
    events.TakesKeys();  // the frame's check of the open list
    EXPECT_EQ(ExpandedDropdown(canvas), nullptr);
    EXPECT_FALSE(list.Alive());
    EXPECT_EQ(choice.DropdownComponent->Value(), 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(underClicks, 0);
    EXPECT_FALSE(under.ButtonComponent->Pressed);
  }

  // The drop-down destroyed while its list is open takes the list with it at the next press.
  choice.SetActive(true);
  choice.DropdownComponent->Interactable = true;
  Tap(Centre(choice));
  const NodeHandle list = canvas.DropdownList().List;
  canvas.Destroy(choice);
  Tap({10, 10});
  EXPECT_FALSE(list.Alive());
  Tap({667, 355});
  EXPECT_EQ(underClicks, 1);
}

TEST_F(DropdownTest, NoListOpensWhereTheDropDownCannotBeUsedAndOneListIsOpenAtATime) {
  const auto opensAfter = [this](auto&& change) {
    Node& probe = MakeDropdown("probe", {-400, 100}, {"x", "y"});
    change(probe);
    Tap(Centre(probe));
    const bool open = ExpandedDropdown(canvas) == &probe;
    HideDropdownList(canvas);
    canvas.Destroy(probe);
    return open;
  };
  EXPECT_TRUE(opensAfter([](Node&) {}));
  EXPECT_FALSE(opensAfter([](Node& n) { n.DropdownComponent->Interactable = false; }));
  EXPECT_FALSE(opensAfter([](Node& n) { n.Group.emplace().Interactable = false; }));
  EXPECT_FALSE(opensAfter([](Node& n) { n.DropdownComponent->ClearOptions(); }));
  // Pressed, then released off it: no click, no list.
  events.PointerDown(0, Centre(choice));
  events.PointerUp(0, {10, 10});
  EXPECT_EQ(ExpandedDropdown(canvas), nullptr);

  // Opening a second drop-down from code closes the first one's list.
  Node& other = MakeDropdown("other", {-400, 100}, {"x", "y"});
  Tap(Centre(choice));
  const NodeHandle first = canvas.DropdownList().List;
  ASSERT_TRUE(ShowDropdownList(other));
  EXPECT_FALSE(first.Alive());
  EXPECT_EQ(ExpandedDropdown(canvas), &other);

  // Something put after the list (a page shown on top) does not cover it once it is drawn again.
  Node& page = canvas.Root().CreateChild("page");
  page.ImageComponent.emplace();
  page.Transform.SizeDelta = {1334, 750};
  KeepDropdownListOnTop(canvas);
  EXPECT_EQ(&canvas.Root().Child(canvas.Root().ChildCount() - 1), List());
}

TEST_F(DropdownTest, TheListOpensWhereThereIsRoomAndScrollsWhenThereIsNotEnough) {
  // On a canvas of scale 2, a drop-down near the bottom of the screen opens upwards: its
  // rows, 40 canvas units (80 pixels) tall, are hit where they are drawn.
  Canvas big({2668, 1500}, CanvasScaler{{1334, 750}});
  EventSystem bigEvents(big);
  Node& low = big.Root().CreateChild("low");
  low.Transform.AnchoredPosition = {0, -300};  // box y 55 to 95 in canvas units, 110 to 190 pixels
  low.Transform.SizeDelta = {200, 40};
  low.ImageComponent.emplace();
  Dropdown& lowList = low.DropdownComponent.emplace();
  for (const char* option : {"a", "b", "c", "d"}) lowList.AddOption(option);
  bigEvents.PointerDown(0, Centre(low));
  bigEvents.PointerUp(0, Centre(low));
  Node* list = big.DropdownList().List.Get();
  ASSERT_NE(list, nullptr);
  const UiClip box = Walk::ScreenBounds(list->LocalToScreen(), list->LocalRect());
  EXPECT_NEAR(box.Y, 190.0f, 0.01f);  // from the drop-down's top edge up
  EXPECT_NEAR(box.Height, 4 * 80.0f, 0.01f);
  EXPECT_FALSE(list->ScrollComponent.has_value());
  Node* third = list->Find("Content/Item 2");
  ASSERT_NE(third, nullptr);
  EXPECT_NEAR(Centre(*third).y, 190.0f + 80.0f * 1.5f, 0.01f);  // the options still run downwards
  bigEvents.PointerDown(0, Centre(*third));
  bigEvents.PointerUp(0, Centre(*third));
  EXPECT_EQ(lowList.Value(), 2);

  // Fifty options in a screen with room for 16 rows above and 1 below: the list takes the room
  // above, clips its rows to it and drags them; a drag does not pick a row.
  for (int i = 0; i < 46; ++i) lowList.AddOption("more");
  ASSERT_TRUE(ShowDropdownList(low));
  list = big.DropdownList().List.Get();
  const UiClip tall = Walk::ScreenBounds(list->LocalToScreen(), list->LocalRect());
  EXPECT_NEAR(tall.Y, 190.0f, 0.01f);
  EXPECT_NEAR(tall.Height, 1500.0f - 190.0f, 0.01f);
  ASSERT_TRUE(list->ScrollComponent.has_value());
  EXPECT_TRUE(list->MaskComponent.has_value());
  EXPECT_FALSE(list->ScrollComponent->Horizontal);
  Node& content = *list->Find("Content");
  const float before = content.LocalPosition().y;
  const Vector2 grab{1334, 1000};
  bigEvents.PointerDown(0, grab);
  bigEvents.PointerMove(0, {grab.x, grab.y + 200});
  bigEvents.PointerUp(0, {grab.x, grab.y + 200});
  EXPECT_NEAR(content.LocalPosition().y - before, 100.0f, 0.01f);  // 200 pixels at scale 2
  EXPECT_EQ(lowList.Value(), 2);
  EXPECT_EQ(ExpandedDropdown(big), &low);
}

}  // namespace
}  // namespace VORN::Platform::Canvas
