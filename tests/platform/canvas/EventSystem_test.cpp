#include "platform/canvas/EventSystem.h"

#include <limits>
#include <memory>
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

TEST_F(EventSystemTest, ANodeTurnedOutOfThePlaneIsHitWhereItIsDrawn) {
  // "under" (100 x 100 at the centre) turned 60 degrees about x is 50 pixels tall, about y 50
  // wide; at 90 degrees it is seen edge on and never hit.
  over.SetActive(false);
  under.Transform.RotationX = 60.0f;
  EXPECT_EQ(events.Raycast({667, 375 + 20}), &under);
  EXPECT_EQ(events.Raycast({667, 375 + 30}), nullptr);
  EXPECT_EQ(events.Raycast({667 + 45, 375}), &under);
  under.Transform.RotationX = 0.0f;
  under.Transform.RotationY = 60.0f;
  EXPECT_EQ(events.Raycast({667 + 20, 375}), &under);
  EXPECT_EQ(events.Raycast({667 + 30, 375}), nullptr);
  under.Transform.RotationY = 90.0f;
  EXPECT_EQ(events.Raycast({667, 375}), nullptr);
  // The node's own screen conversions agree with what is drawn.
  under.Transform.RotationY = 60.0f;
  Vector2 local;
  ASSERT_TRUE(ScreenPointToLocal(under.LocalToScreen(), {667 + 20, 375}, local));
  EXPECT_NEAR(local.x, 40.0f, 1e-3f);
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
  // Each event names the node whose handler it calls, which differs from the hit element.
  areaHandlers.Down = [&](const PointerEvent& e) { log.push_back("down " + e.Hit->Name() + " on " + e.Receiver->Name()); };
  areaHandlers.Up = [&](const PointerEvent& e) {
    log.push_back("up " + std::to_string(static_cast<int>(e.Position.x - e.PressPosition.x)));
  };
  stick.Handlers.emplace().Drag = [&](const PointerEvent& e) {
    log.push_back("drag " + std::to_string(static_cast<int>(e.Delta.x)) + " on " + e.Receiver->Name());
  };
  const Vector2 at{667 - 300, 375};
  events.PointerDown(3, at);
  events.PointerMove(3, {at.x + 5, at.y});
  events.PointerMove(3, {at.x + 500, at.y});  // drags keep going off the element
  events.PointerUp(3, {at.x + 500, at.y});
  events.PointerMove(3, at);  // not pressed: no drag
  EXPECT_EQ(log, (std::vector<std::string>{"down knob on area", "drag 5 on stick", "drag 495 on stick", "up 500"}));
}

TEST_F(EventSystemTest, AClickFlipsAToggleItsListenersHearEachChangeOnceAndItsGraphicFollows) {
  Node& mark = over.CreateChild("mark");
  mark.ImageComponent.emplace().RaycastTarget = false;
  Toggle& toggle = over.ToggleComponent.emplace();
  std::vector<bool> heard;
  toggle.AddListener([&](bool on) { heard.push_back(on); });
  toggle.SetGraphic(mark.Handle());
  EXPECT_FALSE(mark.ActiveSelf()) << "the graphic takes the toggle's state at once";

  const auto tap = [&](Vector2 at, Vector2 release) {
    events.PointerDown(0, at);
    events.PointerUp(0, release);
  };
  tap(Both, Both);
  EXPECT_TRUE(toggle.IsOn());
  EXPECT_TRUE(mark.ActiveSelf());
  tap(Both, Both);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  EXPECT_FALSE(mark.ActiveSelf());

  // No flip: released elsewhere, not interactable, a group above not interactable; a state
  // set by code shows but tells nobody, and setting the same state tells nobody either.
  tap(Both, Outside);
  toggle.Interactable = false;
  tap(Both, Both);
  toggle.Interactable = true;
  Node& holder = canvas.Root().CreateChild("holder");
  over.SetParent(holder);
  holder.Group.emplace().Interactable = false;
  tap(Both, Both);
  holder.Group.reset();
  toggle.SetIsOnWithoutNotify(true);
  EXPECT_TRUE(mark.ActiveSelf());
  toggle.SetIsOn(true);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  EXPECT_EQ(events.Raycast(Both), &over) << "the toggle's node still takes the pointer";

  // A clone keeps the state and points its graphic at its own copy; it has no listeners.
  Node& copy = canvas.Instantiate(over, canvas.Root());
  ASSERT_TRUE(copy.ToggleComponent.has_value());
  EXPECT_TRUE(copy.ToggleComponent->IsOn());
  EXPECT_EQ(copy.ToggleComponent->Graphic().Get(), copy.Find("mark"));
  EXPECT_EQ(copy.ToggleComponent->ListenerCount(), 0u);
  copy.ToggleComponent->SetIsOn(false);
  EXPECT_FALSE(copy.Find("mark")->ActiveSelf());
  EXPECT_TRUE(mark.ActiveSelf());
}

TEST_F(EventSystemTest, ADragBeginsPastTheThresholdAndEndsAtTheReleaseWhereverItIs) {
  std::vector<std::string> log;
  int clicks = 0;
  // The drag handlers on the parent of a button; the press and the click are the button's.
  Node& card = canvas.Root().CreateChild("card");
  Node& face = card.CreateChild("face");
  face.ImageComponent.emplace();
  face.Transform.AnchoredPosition = {-300, 0};
  face.ButtonComponent.emplace().AddListener([&] { ++clicks; });
  const auto say = [&log](const char* what) {
    return [&log, what](const PointerEvent& e) {
      log.push_back(std::string(what) + " " + std::to_string(static_cast<int>(e.Position.x - e.PressPosition.x)) + " on " +
                    e.Receiver->Name());
    };
  };
  PointerHandlers& handlers = card.Handlers.emplace();
  handlers.BeginDrag = say("begin");
  handlers.Drag = say("drag");
  handlers.EndDrag = say("end");
  face.Handlers.emplace().Up = say("up");
  const Vector2 at{667 - 300, 375};
  using Log = std::vector<std::string>;

  // Under the threshold: drags, no begin, and the button still clicks.
  events.PointerDown(2, at);
  events.PointerMove(2, {at.x + 9, at.y});
  events.PointerUp(2, {at.x + 9, at.y});
  EXPECT_EQ(log, (Log{"drag 9 on card", "up 9 on face"}));
  EXPECT_EQ(clicks, 1);

  // Past it (10 pixels, diagonally here): begin, then that move's drag; the release far off the
  // card ends the drag after the button's up, and the button does not click.
  log.clear();
  events.PointerDown(2, at);
  events.PointerMove(2, {at.x + 3, at.y});
  events.PointerMove(2, {at.x + 6, at.y + 8});
  events.PointerMove(2, {at.x + 600, at.y});
  events.PointerUp(2, {at.x + 600, at.y + 300});
  EXPECT_EQ(log, (Log{"drag 3 on card", "begin 6 on card", "drag 6 on card", "drag 600 on card", "up 600 on face",
                      "end 600 on card"}));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(face.ButtonComponent->Pressed);

  // A second press of the pointer without a release ends the first one's drag where it was.
  log.clear();
  events.PointerDown(MousePointerId, at);
  events.PointerMove(MousePointerId, {at.x + 20, at.y});
  events.PointerDown(MousePointerId, at);
  events.PointerUp(MousePointerId, at);
  EXPECT_EQ(log, (Log{"begin 20 on card", "drag 20 on card", "end 20 on card", "up 0 on face"}));
  EXPECT_EQ(clicks, 2);

  // The threshold is in screen pixels whatever the canvas's scale; a handler that destroys its
  // node at the begin gets nothing more, and nothing crashes.
  Canvas scaled({2668, 1500}, CanvasScaler{{1334, 750}});
  EventSystem scaledEvents(scaled);
  Node& big = scaled.Root().CreateChild("big");
  big.ImageComponent.emplace();
  Log told;
  big.Handlers.emplace().BeginDrag = [&](const PointerEvent&) {
    told.push_back("begin");
    scaled.Destroy(big);
  };
  const Vector2 centre{1334, 750};
  scaledEvents.PointerDown(0, centre);
  scaledEvents.PointerMove(0, {centre.x + 9, centre.y});
  EXPECT_TRUE(told.empty());
  scaledEvents.PointerMove(0, {centre.x + 10, centre.y});
  scaledEvents.PointerMove(0, {centre.x + 30, centre.y});
  scaledEvents.PointerUp(0, {centre.x + 30, centre.y});
  EXPECT_EQ(told, Log{"begin"});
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

TEST_F(EventSystemTest, RawImagesAreHitAndPlainMasksCutHitsToTheirRectangle) {
  // A masked 100 x 100 view at the far left whose child reaches 100 further right.
  Node& view = canvas.Root().CreateChild("view");
  view.Transform.AnchoredPosition = {-400, 0};
  view.MaskComponent.emplace();
  Node& wide = view.CreateChild("wide");
  wide.Transform.SizeDelta = {300, 100};
  wide.RawImageComponent.emplace();
  const Vector2 inside{667 - 400 + 30, 375};
  const Vector2 clipped{667 - 400 + 100, 375};  // on the child, outside the mask
  EXPECT_EQ(events.Raycast(inside), &wide);
  EXPECT_EQ(events.Raycast(clipped), nullptr);
  wide.RawImageComponent->RaycastTarget = false;
  EXPECT_EQ(events.Raycast(inside), nullptr);
  wide.RawImageComponent->RaycastTarget = true;
  // A reverse or disabled mask does not cut hits.
  view.MaskComponent->Reverse = true;
  EXPECT_EQ(events.Raycast(clipped), &wide);
  view.MaskComponent->Reverse = false;
  view.MaskComponent->Enabled = false;
  EXPECT_EQ(events.Raycast(clipped), &wide);
}

TEST_F(EventSystemTest, PointerEnterAndExitReachEveryHandlerOverWhichThePointerIs) {
  // An outer 200 x 200 panel at the far left, an inner 50 x 50 one in its right half, and a
  // plain image in the outer one's left half that has no handlers of its own.
  std::vector<std::string> log;
  const auto track = [&](Node& node) {
    auto& handlers = node.Handlers.emplace();
    const std::string name = node.Name();
    handlers.Enter = [&log, name](const PointerEvent& e) { log.push_back("enter " + name + " " + std::to_string(e.PointerId)); };
    handlers.Exit = [&log, name](const PointerEvent& e) { log.push_back("exit " + name + " " + std::to_string(e.PointerId)); };
  };
  Node& outer = canvas.Root().CreateChild("outer");
  outer.Transform.AnchoredPosition = {-400, 0};
  outer.Transform.SizeDelta = {200, 200};
  outer.ImageComponent.emplace();
  Node& inner = outer.CreateChild("inner");
  inner.Transform.AnchoredPosition = {50, 0};
  inner.Transform.SizeDelta = {50, 50};
  inner.ImageComponent.emplace();
  Node& plain = outer.CreateChild("plain");
  plain.Transform.AnchoredPosition = {-50, 0};
  plain.Transform.SizeDelta = {50, 50};
  plain.ImageComponent.emplace();
  track(outer);
  track(inner);
  const Vector2 onOuter{667 - 400, 375 + 80};
  const Vector2 onInner{667 - 400 + 50, 375};
  const Vector2 onPlain{667 - 400 - 50, 375};
  using Log = std::vector<std::string>;

  // Over a child the pointer stays over its parent: the outer panel is entered once and left
  // once, whatever lies under the pointer inside it.
  for (const Vector2 at : {Outside, onOuter, onPlain, onInner, onInner, onOuter, Outside}) events.PointerMove(MousePointerId, at);
  EXPECT_EQ(log, (Log{"enter outer -1", "enter inner -1", "exit inner -1", "exit outer -1"}));
  // Straight from outside onto the child: the parent is entered first, and left last.
  log.clear();
  for (const Vector2 at : {onInner, Outside}) events.PointerMove(MousePointerId, at);
  EXPECT_EQ(log, (Log{"enter outer -1", "enter inner -1", "exit inner -1", "exit outer -1"}));

  // The mouse keeps its place across a press and release; a finger enters with its press,
  // follows its drags and leaves with its release, and does nothing while lifted.
  log.clear();
  events.PointerMove(MousePointerId, onInner);
  events.PointerDown(MousePointerId, onInner);
  events.PointerUp(MousePointerId, onInner);
  EXPECT_EQ(log, (Log{"enter outer -1", "enter inner -1"}));
  log.clear();
  events.PointerMove(4, onOuter);
  events.PointerDown(4, onInner);
  events.PointerMove(4, onOuter);
  events.PointerUp(4, onOuter);
  events.PointerMove(4, onInner);
  EXPECT_EQ(log, (Log{"enter outer 4", "enter inner 4", "exit inner 4", "exit outer 4"}));

  // The parent's enter handler destroys the child about to be entered: no enter, no crash.
  events.PointerMove(MousePointerId, Outside);
  log.clear();
  outer.Handlers->Enter = [&, child = inner.Handle()](const PointerEvent&) {
    log.push_back("enter outer");
    if (Node* node = child.Get()) canvas.Destroy(*node);
  };
  events.PointerMove(MousePointerId, onInner);
  EXPECT_EQ(log, (Log{"enter outer"}));
  EXPECT_EQ(events.Raycast(onInner), &outer);

  // A finger's enter handler that destroys the button it presses: no press, no click, no crash.
  Node& doomed = outer.CreateChild("doomed");
  doomed.Transform.AnchoredPosition = {50, 0};
  doomed.Transform.SizeDelta = {50, 50};
  doomed.ImageComponent.emplace();
  int clicks = 0;
  doomed.ButtonComponent.emplace().AddListener([&] { ++clicks; });
  doomed.InputComponent.emplace();
  doomed.Handlers.emplace().Enter = [&](const PointerEvent&) { canvas.Destroy(doomed); };
  events.PointerDown(7, onInner);
  events.PointerUp(7, onInner);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(events.FocusedInput(), nullptr);
}

TEST_F(EventSystemTest, ABehaviourThatTakesEnterAndExitIsToldAfterItsNodesHandler) {
  // An outer 200 x 200 panel with a behaviour that takes enter and exit, an inner 50 x 50 one
  // whose behaviour does not (so the outer one stays the pointer's target over it), and a
  // handler of the outer node's own.
  std::vector<std::string> log;
  struct Told : NodeBehaviour {
    Told(std::vector<std::string>& log, bool takes) : NodeBehaviour(takes), Log(log) {}
    void OnPointerEnter(const PointerEvent& e) override { Log.push_back("enter " + e.Receiver->Name()); }
    void OnPointerExit(const PointerEvent& e) override { Log.push_back("exit " + e.Receiver->Name()); }
    std::vector<std::string>& Log;
  };
  Node& outer = canvas.Root().CreateChild("outer");
  outer.Transform.AnchoredPosition = {-400, 0};
  outer.Transform.SizeDelta = {200, 200};
  outer.ImageComponent.emplace();
  outer.AttachBehaviour(std::make_unique<Told>(log, true));
  Node& inner = outer.CreateChild("inner");
  inner.Transform.AnchoredPosition = {50, 0};
  inner.Transform.SizeDelta = {50, 50};
  inner.ImageComponent.emplace();
  inner.AttachBehaviour(std::make_unique<Told>(log, false));
  outer.Handlers.emplace().Enter = [&](const PointerEvent&) { log.push_back("handler enter"); };
  EXPECT_FALSE(inner.Handlers.has_value());
  const Vector2 onOuter{667 - 400, 375 + 80};
  const Vector2 onInner{667 - 400 + 50, 375};
  using Log = std::vector<std::string>;

  for (const Vector2 at : {Outside, onOuter, onInner, Outside}) events.PointerMove(MousePointerId, at);
  EXPECT_EQ(log, (Log{"handler enter", "enter outer", "exit outer"}));

  // A handler that destroys its node: the behaviour is not told.
  log.clear();
  outer.Handlers->Enter = [&](const PointerEvent&) { canvas.Destroy(outer); };
  events.PointerMove(MousePointerId, onOuter);
  EXPECT_TRUE(log.empty());
}

// A scroll view at the far left: a 200 x 100 viewport with an image, whose 200 x 400 content
// starts with its top edge on the viewport's (content centre at y -150). Dragging moves the
// content; the tests read its local position.
class ScrollViewTest : public EventSystemTest {
 protected:
  Node& view = canvas.Root().CreateChild("view");
  Node& content = view.CreateChild("content");
  ScrollRect& scroll = MakeView();

  ScrollRect& MakeView() {
    view.Transform.AnchoredPosition = {-400, 0};
    view.Transform.SizeDelta = {200, 100};
    view.ImageComponent.emplace();
    view.MaskComponent.emplace();
    content.Transform.SizeDelta = {200, 400};
    content.Transform.AnchoredPosition = {0, -150};
    ScrollRect& s = view.ScrollComponent.emplace();
    s.Content = content.Handle();
    s.Horizontal = false;
    return s;
  }
  Vector2 Press() const { return {667 - 400, 375}; }
  Vector2 At(float dx, float dy) const { return {Press().x + dx, Press().y + dy}; }
  Vector2 Content() const { return content.LocalPosition(); }
};

TEST_F(ScrollViewTest, DragsMoveTheContentAlongEnabledAxesWithinItsBounds) {
  events.PointerDown(0, Press());
  events.PointerMove(0, At(3, 5));  // under the drag threshold: nothing moves
  EXPECT_EQ(Content().y, -150.0f);
  EXPECT_FALSE(scroll.Dragging);
  events.PointerMove(0, At(30, 60));  // from the press on, the horizontal part ignored
  EXPECT_TRUE(scroll.Dragging);
  EXPECT_EQ(Content().x, 0.0f);
  EXPECT_EQ(Content().y, -90.0f);
  events.PointerMove(0, At(0, 1000));  // the content's bottom stops at the viewport's
  EXPECT_EQ(Content().y, 150.0f);
  events.PointerMove(0, At(0, -1000));  // and its top at the viewport's
  EXPECT_EQ(Content().y, -150.0f);
  events.PointerMove(0, At(0, std::numeric_limits<float>::quiet_NaN()));  // a broken pointer moves nothing
  EXPECT_EQ(Content().y, -150.0f);
  events.PointerUp(0, At(0, -1000));
  EXPECT_FALSE(scroll.Dragging);

  // Moves are in the content's parent's units: at canvas scale 2 a pointer move is half as far.
  canvas.SetScreenSize({1334 * 2, 750 * 2});
  ASSERT_EQ(canvas.ScaleFactor(), 2.0f);
  const Vector2 press = view.WorldPosition();
  events.PointerDown(0, press);
  events.PointerMove(0, {press.x, press.y + 60});
  EXPECT_EQ(Content().y, -120.0f);
  events.PointerUp(0, {press.x, press.y + 60});
  canvas.SetScreenSize({1334, 750});

  // Content smaller than the viewport stays inside it; a disabled view does not scroll; nor
  // does one without content.
  content.Transform.SizeDelta = {100, 50};
  content.Transform.AnchoredPosition = {0, 0};
  scroll.Horizontal = true;
  events.PointerDown(0, Press());
  events.PointerMove(0, At(500, -500));
  EXPECT_EQ(Content().x, 50.0f);
  EXPECT_EQ(Content().y, -25.0f);
  events.PointerUp(0, At(500, -500));
  scroll.Enabled = false;
  events.PointerDown(0, Press());
  events.PointerMove(0, At(-500, 500));
  events.PointerUp(0, At(-500, 500));
  EXPECT_EQ(Content().x, 50.0f);
  scroll.Enabled = true;
  scroll.Content = {};
  events.PointerDown(0, Press());
  events.PointerMove(0, At(-500, 500));
  events.PointerUp(0, At(-500, 500));
  EXPECT_EQ(Content().x, 50.0f);
}

TEST_F(ScrollViewTest, InertiaKeepsTheReleaseSpeedAndSlowsByTheRatePerSecond) {
  content.Transform.SizeDelta = {200, 100000};
  content.Transform.AnchoredPosition = {0, 50 - 50000};
  const float start = Content().y;
  scroll.DecelerationRate = 0.5f;
  events.PointerDown(0, Press());
  events.PointerMove(0, At(0, 100));
  events.Update(0.1f);  // 100 units in 0.1 s
  EXPECT_EQ(scroll.Velocity.y, 1000.0f);
  events.PointerUp(0, At(0, 100));
  events.Update(1.0f);  // the speed halves, then moves the content
  EXPECT_EQ(scroll.Velocity.y, 500.0f);
  EXPECT_EQ(Content().y, start + 100 + 500);
  events.Update(1.0f);
  EXPECT_EQ(Content().y, start + 100 + 500 + 250);
  for (int i = 0; i < 20; ++i) events.Update(1.0f);
  EXPECT_EQ(scroll.Velocity.y, 0.0f);  // stopped under the stop speed
  // 500 + 250 + ... + 1.953125: the next speed, 0.977, is under 1 unit a second.
  const float stopped = Content().y;
  EXPECT_NEAR(stopped, start + 100 + 998.046875f, 0.01f);
  events.Update(1.0f);
  EXPECT_EQ(Content().y, stopped);

  // A press stops a glide; without inertia nothing glides.
  events.PointerDown(0, Press());
  events.PointerMove(0, At(0, 100));
  events.Update(0.1f);
  events.PointerUp(0, At(0, 100));
  events.PointerDown(0, Press());
  EXPECT_EQ(scroll.Velocity.y, 0.0f);
  events.PointerUp(0, Press());
  scroll.Inertia = false;
  events.PointerDown(0, Press());
  events.PointerMove(0, At(0, 100));
  events.Update(0.1f);
  events.PointerUp(0, At(0, 100));
  const float released = Content().y;
  events.Update(1.0f);
  EXPECT_EQ(Content().y, released);

  // A glide that reaches the bounds stops there.
  scroll.Inertia = true;
  content.Transform.SizeDelta = {200, 400};
  content.Transform.AnchoredPosition = {0, -150};
  events.PointerDown(0, Press());
  events.PointerMove(0, At(0, 100));
  events.Update(0.1f);
  events.PointerUp(0, At(0, 100));
  events.Update(1.0f);
  EXPECT_EQ(Content().y, 150.0f);
  EXPECT_EQ(scroll.Velocity.y, 0.0f);
}

TEST_F(ScrollViewTest, AButtonInADraggedViewDoesNotClick) {
  Node& item = content.CreateChild("item");
  item.Transform.AnchoredPosition = {0, 150};  // in the viewport's middle
  item.ImageComponent.emplace();
  int clicks = 0;
  item.ButtonComponent.emplace().AddListener([&] { ++clicks; });
  events.PointerDown(0, Press());
  events.PointerMove(0, At(0, 4));  // a shaky tap still clicks
  events.PointerUp(0, At(0, 4));
  EXPECT_EQ(clicks, 1);
  events.PointerDown(0, Press());
  events.PointerMove(0, At(0, 30));
  EXPECT_FALSE(item.ButtonComponent->Pressed);
  events.PointerMove(0, Press());  // back over the button: still a drag
  events.PointerUp(0, Press());
  EXPECT_EQ(clicks, 1);
}

// Two input fields at the far left, each an image with a text child and a placeholder child.
class InputFieldTest : public EventSystemTest {
 protected:
  std::vector<std::string> log;
  Node& a = Field("a", -450);
  Node& b = Field("b", -300);

  Node& Field(const char* name, float x) {
    Node& node = canvas.Root().CreateChild(name);
    node.Transform.AnchoredPosition = {x, 0};
    node.ImageComponent.emplace();
    Node& text = node.CreateChild("Text");
    text.TextComponent.emplace().RaycastTarget = false;
    Node& placeholder = node.CreateChild("Placeholder");
    placeholder.TextComponent.emplace().Value = "Type here";
    InputField& field = node.InputComponent.emplace();
    field.TextNode = text.Handle();
    field.Placeholder = placeholder.Handle();
    const std::string n = name;
    field.OnValueChanged = [this, n](const std::string& v) { log.push_back("change " + n + " " + v); };
    field.OnEndEdit = [this, n](const std::string& v) { log.push_back("end " + n + " " + v); };
    return node;
  }
  Vector2 On(const Node& node) const { return node.WorldPosition(); }
  void Tap(Vector2 at) {
    events.PointerDown(0, at);
    events.PointerUp(0, at);
  }
  InputField& A() { return *a.InputComponent; }
};

TEST_F(InputFieldTest, APressFocusesAFieldAndEndsTheEditOfTheOther) {
  using Log = std::vector<std::string>;
  events.TextInput("lost");  // no focus: nowhere to go
  EXPECT_FALSE(events.KeyDown(Host::KeyCode::Return));
  Tap(On(a));
  EXPECT_TRUE(A().Focused);
  EXPECT_EQ(events.FocusedInput(), &a);
  events.TextInput("x");
  Tap(On(b));
  EXPECT_FALSE(A().Focused);
  EXPECT_TRUE(b.InputComponent->Focused);
  Tap(Outside);  // a press elsewhere ends the edit too
  EXPECT_EQ(events.FocusedInput(), nullptr);
  EXPECT_EQ(log, (Log{"change a x", "end a x", "end b "}));

  // A field switched off or made read-only while focused loses the focus.
  log.clear();
  Tap(On(a));
  a.SetActive(false);
  events.TextInput("y");
  EXPECT_EQ(log, (Log{"end a x"}));
  a.SetActive(true);
  A().Interactable = false;
  Tap(On(a));
  EXPECT_EQ(events.FocusedInput(), nullptr);
}

TEST_F(InputFieldTest, TypedTextKeepsTheLimitInCodePointsAndDropsWhatIsNotText) {
  Tap(On(a));
  A().CharacterLimit = 3;
  events.TextInput("h\xC3\xA9");  // "hé": three bytes, two code points
  EXPECT_EQ(A().Value, "h\xC3\xA9");
  EXPECT_EQ(a.Find("Text")->TextComponent->Value, "h\xC3\xA9");
  EXPECT_FALSE(a.Find("Placeholder")->ActiveSelf());
  events.TextInput("llo");
  EXPECT_EQ(A().Value, "h\xC3\xA9l");
  events.TextInput("!");  // full: no change, no notice
  EXPECT_EQ(log, (std::vector<std::string>{"change a h\xC3\xA9", "change a h\xC3\xA9l"}));
  A().CharacterLimit = 0;

  struct Case {
    const char* Typed;
    const char* Kept;
  };
  const Case cases[] = {
      {"a\xC3", "a"},                       // cut two-byte sequence
      {"\xC0\xAF" "b", "b"},                // overlong '/'
      {"\xED\xA0\x80" "c", "c"},            // a surrogate
      {"\xF4\x90\x80\x80" "d", "d"},        // past U+10FFFF
      {"\xFF\x80" "e\x80", "e"},            // bytes that start nothing
      {"\x01\t\r\n" "f\x7F", "f"},          // control characters (a new line on a single line)
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four bytes, one code point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    A().Value.clear();
    events.TextInput(c.Typed);
    EXPECT_EQ(A().Value, c.Kept);
  }
  A().Value.clear();
  A().MultiLine = true;
  events.TextInput("g\nh");
  EXPECT_EQ(A().Value, "g\nh");
}

TEST_F(InputFieldTest, KeysEraseCodePointsAndEndOrBreakLines) {
  Tap(On(a));
  events.TextInput("a\xE2\x82\xAC\xF0\x9F\x98\x80");  // "a€😀"
  log.clear();
  EXPECT_TRUE(events.KeyDown(Host::KeyCode::Backspace));
  EXPECT_EQ(A().Value, "a\xE2\x82\xAC");
  EXPECT_TRUE(events.KeyDown(Host::KeyCode::Backspace));
  EXPECT_EQ(A().Value, "a");
  EXPECT_TRUE(events.KeyDown(Host::KeyCode::Backspace));
  EXPECT_TRUE(events.KeyDown(Host::KeyCode::Backspace));  // empty: taken, nothing changes
  EXPECT_EQ(A().Value, "");
  EXPECT_TRUE(a.Find("Placeholder")->ActiveSelf());
  EXPECT_EQ(log, (std::vector<std::string>{"change a a\xE2\x82\xAC", "change a a", "change a "}));
  // A value set from code that ends in a broken sequence loses one byte at a time.
  A().Value = "z\xE2\x82";
  events.KeyDown(Host::KeyCode::Backspace);
  EXPECT_EQ(A().Value, "z\xE2");
  EXPECT_FALSE(events.KeyDown(Host::KeyCode::A));  // not an editing key

  struct Case {
    bool MultiLine;
    Host::KeyCode Key;
    const char* Value;  // after the key
    bool StillFocused;
  };
  const Case cases[] = {
      {false, Host::KeyCode::Return, "q", false},
      {false, Host::KeyCode::KeypadEnter, "q", false},
      {true, Host::KeyCode::Return, "q\n", true},
      {true, Host::KeyCode::Escape, "q", false},
      {false, Host::KeyCode::Escape, "q", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Key));
    A().MultiLine = c.MultiLine;
    A().Value = "q";
    Tap(On(a));
    log.clear();
    EXPECT_TRUE(events.KeyDown(c.Key));
    EXPECT_EQ(A().Value, c.Value);
    EXPECT_EQ(A().Focused, c.StillFocused);
    EXPECT_EQ(events.FocusedInput() == &a, c.StillFocused);
    if (!c.StillFocused) {
      EXPECT_EQ(log, std::vector<std::string>{"end a q"});
    }
    Tap(Outside);
  }
}

}  // namespace
}  // namespace VORN::Platform::Canvas
