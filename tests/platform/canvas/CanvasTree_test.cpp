/*
 * Exercises the node tree behind a canvas: lookup by path, ordering, moving, destroying and
 * cloning nodes, the rectangle arithmetic that places them, and the hooks told when nodes switch
 * on or off. A node's anchors, pivot, offset and size give a local rectangle inside its parent;
 * the chain of parents and the canvas scale factor then map it to the screen. Nodes belong to
 * their canvas and are used here through references, which end with Destroy, while handles may be
 * kept and read empty from then on. The tests build their own canvases and share no state.
 */
#include "platform/canvas/CanvasTree.h"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <stdexcept>

#include <gtest/gtest.h>

namespace VORN::Platform::Canvas {
namespace {

// Compares with a tolerance because most expected points come out of chains of float products,
// where the last digits depend on the order of the sums.
void ExpectNear(Vector2 actual, Vector2 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.X, x, 1e-3f);
  EXPECT_NEAR(r.Y, y, 1e-3f);
  EXPECT_NEAR(r.Width, w, 1e-3f);
  EXPECT_NEAR(r.Height, h, 1e-3f);
}

TEST(CanvasTree, ScreenPartsAreNeededByPathAndButtonsHooked) {
  Canvas canvas;
  Node& panel = canvas.Root().CreateChild("Panel");
  Node& title = panel.CreateChild("Title");
  Node& ok = panel.CreateChild("OkButton");
  ok.ButtonComponent.emplace();
  EXPECT_EQ(&NeedNode(canvas.Root(), "Panel/Title", "The test screen"), &title);
  int clicks = 0;
  // Returns the node that carries the button, not the button itself, so the caller can go on
  // working with the node.
  EXPECT_EQ(&HookButton(canvas.Root(), "Panel/OkButton", "The test screen", [&] { ++clicks; }), &ok);
  ok.ButtonComponent->Click();
  EXPECT_EQ(clicks, 1);

  // The screen's XML and its code disagree: an error naming the screen and the part, never a
  // null node handed on.
  const auto message = [&](auto&& call) -> std::string {
    // Turns the outcome into text so that one comparison checks both that the call threw and what
    // it said. Only logic errors are caught; another kind of exception would escape and fail the
    // test.
    try {
      call();
    } catch (const std::logic_error& error) {
      return error.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([&] { NeedNode(canvas.Root(), "Panel/Missing", "The test screen"); }),
            "The test screen has no node Panel/Missing");
  // The node exists but carries no button, which gets its own message, distinct from that of a
  // path leading nowhere.
  EXPECT_EQ(message([&] { HookButton(canvas.Root(), "Panel/Title", "The test screen", [] {}); }),
            "The test screen has no button at Panel/Title");
  // An empty path does not stand for the starting node. It finds nothing, and the message ends in
  // a space because the path printed after it is empty.
  EXPECT_EQ(message([&] { HookButton(canvas.Root(), "", "The test screen", [] {}); }),
            "The test screen has no node ");
}

TEST(CanvasTree, SlashPathsFindChildrenAndActiveFollowsAncestors) {
  Canvas canvas;
  Node& frame = canvas.Root().CreateChild("Frame");
  Node& buttons = frame.CreateChild("top_buttons");
  Node& quit = buttons.CreateChild("btn_quit");
  buttons.CreateChild("btn_quit");  // a second of the same name: the first is found
  EXPECT_EQ(canvas.Root().Find("Frame/top_buttons/btn_quit"), &quit);
  EXPECT_EQ(frame.Find("top_buttons/btn_quit"), &quit);
  // The root's name is left out, so the path of a node can be passed straight back to Find on the
  // root.
  EXPECT_EQ(quit.Path(), "Frame/top_buttons/btn_quit");
  // Empty segments match nothing, whether leading, trailing or in the middle. "top_buttons" exists
  // one level further down, but a path starts among the direct children and is not searched for
  // deeper.
  for (const char* bad : {"", "Frame/", "/Frame", "Frame//top_buttons", "Frame/missing", "top_buttons"}) {
    EXPECT_EQ(canvas.Root().Find(bad), nullptr) << bad;
  }

  frame.SetActive(false);
  // The node's own flag is untouched when an ancestor is switched off; only the answer for the
  // whole chain changes. Switching the ancestor back on therefore restores the earlier state
  // without touching the children.
  EXPECT_TRUE(quit.ActiveSelf());
  EXPECT_FALSE(quit.ActiveInHierarchy());
  EXPECT_EQ(canvas.Root().Find("Frame/top_buttons/btn_quit"), &quit);  // inactive nodes are found
  frame.SetActive(true);
  EXPECT_TRUE(quit.ActiveInHierarchy());
}

TEST(CanvasTree, SiblingIndexMovesAndClamps) {
  Canvas canvas;
  Node& root = canvas.Root();
  Node& a = root.CreateChild("a");
  Node& b = root.CreateChild("b");
  Node& c = root.CreateChild("c");
  // Spells out the children's names in order, so a whole arrangement can be compared as one short
  // string.
  const auto order = [&] {
    std::string s;
    for (std::size_t i = 0; i < root.ChildCount(); ++i) s += root.Child(i).Name();
    return s;
  };
  a.SetAsLastSibling();
  EXPECT_EQ(order(), "bca");
  EXPECT_EQ(a.SiblingIndex(), 2u);
  a.SetSiblingIndex(0);
  EXPECT_EQ(order(), "abc");
  // The index is the place the node has after the move: c leaves place 2, lands at 1 and pushes b
  // to the end.
  c.SetSiblingIndex(1);
  EXPECT_EQ(order(), "acb");
  // Far beyond the end, so it is clamped to the last place. As b is there already, the order stays
  // the same.
  b.SetSiblingIndex(1000);
  EXPECT_EQ(order(), "acb");
  c.SetAsFirstSibling();
  EXPECT_EQ(order(), "cab");
}

TEST(CanvasTree, SetParentRefusesCyclesAndTheRoot) {
  Canvas canvas;
  Node& a = canvas.Root().CreateChild("a");
  Node& b = a.CreateChild("b");
  Node& c = canvas.Root().CreateChild("c");
  // b lies below a, so this move would form a loop detached from the root, which no walk from the
  // root could reach.
  EXPECT_THROW(a.SetParent(b), std::invalid_argument);
  EXPECT_THROW(a.SetParent(a), std::invalid_argument);
  EXPECT_THROW(canvas.Root().SetParent(c), std::invalid_argument);
  // Nodes cannot cross over to another canvas, even when the move would make no loop.
  Canvas other;
  EXPECT_THROW(b.SetParent(other.Root()), std::invalid_argument);
  // A move that is allowed takes the node off the old parent's list and adds it to the new one, so
  // neither parent ends up with a stale or missing entry.
  b.SetParent(c);
  EXPECT_EQ(b.Parent(), &c);
  EXPECT_EQ(a.ChildCount(), 0u);
  EXPECT_EQ(canvas.Root().Find("c/b"), &b);
}

TEST(CanvasTree, DestroyEmptiesHandlesOfTheWholeSubtree) {
  Canvas canvas;
  Node& parent = canvas.Root().CreateChild("parent");
  Node& child = parent.CreateChild("child");
  Node& keep = canvas.Root().CreateChild("keep");
  const NodeHandle parentHandle = parent.Handle();
  const NodeHandle childHandle = child.Handle();
  // The root counts too: root, parent, child and keep.
  EXPECT_EQ(canvas.NodeCount(), 4u);
  // From here on the references parent and child must not be used; the handles are the only way
  // left to ask about those nodes.
  canvas.Destroy(parent);
  EXPECT_FALSE(parentHandle);
  EXPECT_FALSE(childHandle);
  EXPECT_EQ(childHandle.Get(), nullptr);
  EXPECT_EQ(canvas.NodeCount(), 2u);
  EXPECT_EQ(canvas.Root().ChildCount(), 1u);
  EXPECT_EQ(&canvas.Root().Child(0), &keep);
  EXPECT_THROW(canvas.Destroy(canvas.Root()), std::invalid_argument);

  // A handle kept past its canvas reads empty, and so does a locked, destroyed node.
  NodeHandle late;
  {
    Canvas shortLived;
    Node& n = shortLived.Root().CreateChild("n");
    late = n.Handle();
    // Keeps the object in memory after it has been destroyed. The handle must still read empty, so
    // it has to go by the node's destroyed state and not merely by whether the object still
    // exists.
    const auto held = n.shared_from_this();
    shortLived.Destroy(n);
    EXPECT_FALSE(late);
    EXPECT_EQ(late.Lock(), nullptr);
    EXPECT_TRUE(held->Destroyed());
    // Nobody destroys this node by name. Its handle goes empty when the canvas itself is torn down
    // at the end of the block.
    late = shortLived.Root().CreateChild("m").Handle();
  }
  EXPECT_FALSE(late);
}

TEST(CanvasTree, LongChainsArePlacedAndDestroyedWithoutDeepRecursion) {
  Canvas canvas;
  Node* at = &canvas.Root().CreateChild("top");
  const NodeHandle top = at->Handle();
  // A chain this long would exhaust an ordinary call stack if placing or destroying went one call
  // deeper per level.
  for (int i = 0; i < 200'000; ++i) {
    at = &at->CreateChild("n");
    at->Transform.AnchoredPosition = {1, 0};
  }
  const NodeHandle bottom = at->Handle();
  // Geometry queries walk the chain without recursing either.
  EXPECT_EQ(at->WorldPosition().x, 667.0f + 200'000.0f);
  canvas.Destroy(*top.Get());
  EXPECT_FALSE(bottom);
  EXPECT_EQ(canvas.NodeCount(), 1u);
}

TEST(CanvasTree, InstantiateCopiesTheSubtreeWithComponentsAndRetargetsButtons) {
  Canvas canvas;
  Node& templ = canvas.Root().CreateChild("slot");
  templ.Transform.SizeDelta = {40.0f, 20.0f};
  Node& icon = templ.CreateChild("icon");
  icon.ImageComponent.emplace().Color = {1.0f, 0.0f, 0.0f, 1.0f};
  Node& label = templ.CreateChild("label");
  label.TextComponent.emplace().Value = "hello";
  label.SetActive(false);
  Button& button = templ.ButtonComponent.emplace();
  // Points inside the subtree about to be copied, so the copy's button has to end up aimed at the
  // copied icon.
  button.Target = icon.Handle();
  int persistent = 0;
  int runtime = 0;
  // Both listeners hold references to the counters, so a listener carried over to the copy counts
  // in the same variable as the original.
  button.AddPersistentListener([&] { ++persistent; });
  button.AddListener([&] { ++runtime; });

  Node& holder = canvas.Root().CreateChild("holder");
  Node& copy = canvas.Instantiate(templ, holder);
  EXPECT_EQ(copy.Parent(), &holder);
  EXPECT_EQ(copy.Name(), "slot");
  EXPECT_EQ(copy.Transform.SizeDelta, (Vector2{40.0f, 20.0f}));
  ASSERT_EQ(copy.ChildCount(), 2u);
  Node* copiedIcon = copy.Find("icon");
  ASSERT_NE(copiedIcon, nullptr);
  EXPECT_NE(copiedIcon, &icon);
  EXPECT_EQ(copiedIcon->ImageComponent->Color.r, 1.0f);
  EXPECT_EQ(copy.Find("label")->TextComponent->Value, "hello");
  EXPECT_FALSE(copy.Find("label")->ActiveSelf());
  EXPECT_EQ(copy.ButtonComponent->Target.Get(), copiedIcon);  // not the template's icon
  // Clicks the copy only. A count of 1 therefore proves that the persistent listener was copied
  // along and that this click did not also run the original's.
  copy.ButtonComponent->Click();
  EXPECT_EQ(persistent, 1);
  EXPECT_EQ(runtime, 0);  // listeners added at run time stay with the original

  // The copy is independent of its template, and a clone may go inside its own source.
  icon.ImageComponent->Color.r = 0.5f;
  EXPECT_EQ(copiedIcon->ImageComponent->Color.r, 1.0f);
  // The copy is placed below the icon, which belongs to the source. The source has to be read in
  // its state before the copy is attached, otherwise the copy would contain itself; the copied
  // icon having no children shows that it does not.
  Node& nested = canvas.Instantiate(templ, icon);
  EXPECT_EQ(nested.ChildCount(), 2u);
  EXPECT_EQ(nested.Find("icon")->ChildCount(), 0u);
  EXPECT_EQ(canvas.NodeCount(), 1u + 3u + 1u + 3u + 3u);  // root, template, holder, two copies
}

// The parts a node keeps out of line (text, input field, scroll view, raw image, drop-down) are
// copied, not shared, by a clone; set again they stay where they were, so an element pointer
// held by a frame keeps reading the node's part.
TEST(CanvasTree, OutOfLinePartsAreCopiedByACloneAndStayInPlaceWhenSetAgain) {
  Canvas canvas;
  Node& source = canvas.Root().CreateChild("field");
  source.TextComponent.emplace().Value = "typed";
  source.InputComponent.emplace().Value = "typed";
  source.ScrollComponent.emplace().Velocity = {3.0f, 4.0f};
  source.RawImageComponent.emplace().UvRect = {0.0f, 0.0f, 0.5f, 0.5f};
  EXPECT_FALSE(source.DropdownComponent.has_value());

  Node& copy = canvas.Instantiate(source, canvas.Root());
  ASSERT_TRUE(copy.TextComponent && copy.InputComponent && copy.ScrollComponent && copy.RawImageComponent);
  // Different addresses mean that the copy owns its text, which the edits below confirm by leaving
  // the source as it was.
  EXPECT_NE(&*copy.TextComponent, &*source.TextComponent);
  EXPECT_FALSE(copy.DropdownComponent.has_value());
  copy.TextComponent->Value = "changed";
  copy.InputComponent->Value = "changed";
  EXPECT_EQ(source.TextComponent->Value, "typed");
  EXPECT_EQ(source.InputComponent->Value, "typed");
  EXPECT_EQ(copy.ScrollComponent->Velocity, (Vector2{0.0f, 0.0f}));  // a clone does not glide
  EXPECT_EQ(source.ScrollComponent->Velocity, (Vector2{3.0f, 4.0f}));
  EXPECT_EQ(copy.RawImageComponent->UvRect, (Rect{0.0f, 0.0f, 0.5f, 0.5f}));

  // Points at the part itself. The assignments that follow must write into this same object, since
  // swapping in new storage would leave the pointer dangling.
  Text* held = &*copy.TextComponent;
  copy.TextComponent = Text{};
  EXPECT_EQ(&*copy.TextComponent, held);
  EXPECT_EQ(held->Value, "");
  // Emplacing over a part that is already there also reuses its storage, unlike taking a new block
  // for the new value.
  copy.TextComponent.emplace().Value = "again";
  EXPECT_EQ(&*copy.TextComponent, held);
  EXPECT_EQ(held->Value, "again");
  copy.TextComponent = source.TextComponent;  // assigned from another node's part: a copy
  EXPECT_EQ(&*copy.TextComponent, held);
  EXPECT_EQ(held->Value, "typed");
  // Copying the holder copies the text inside it, so changing moved does not reach the source.
  OutOfLine<Text> moved = source.TextComponent;
  moved->Value = "moved";
  copy.TextComponent = std::move(moved);  // moved in: still in place, the source left empty
  EXPECT_EQ(&*copy.TextComponent, held);
  EXPECT_EQ(held->Value, "moved");
  EXPECT_FALSE(moved.has_value());  // NOLINT(bugprone-use-after-move): moving empties it

  // Emptying the part ends its object, so the held pointer must not be read after this.
  copy.TextComponent = std::nullopt;
  EXPECT_FALSE(copy.TextComponent);
  // Asking an empty part for its value throws the same exception as std::optional does.
  EXPECT_THROW(copy.TextComponent.value(), std::bad_optional_access);
  copy.TextComponent = source.TextComponent;  // an empty part takes a copy
  EXPECT_EQ(copy.TextComponent->Value, "typed");
  EXPECT_NE(&*copy.TextComponent, &*source.TextComponent);
}

TEST(CanvasTree, ButtonListenersRemoveOnlyRunTimeOnes) {
  Button button;
  std::string calls;
  button.AddPersistentListener([&] { calls += "p"; });
  const auto id = button.AddListener([&] { calls += "r"; });
  // Removes the listener that ran just before it, while the click is still working through the
  // list. The click must cope with its list shrinking beneath it and still reach the end.
  button.AddListener([&] {
    calls += "s";
    button.RemoveListener(id);  // removing a later or earlier one mid-click is safe
  });
  button.Click();
  // The removed listener had already run, so it shows up in this click and is gone from the next
  // one.
  EXPECT_EQ(calls, "prs");
  calls.clear();
  button.Click();
  EXPECT_EQ(calls, "ps");
  // The id is used up: removing it a second time changes nothing and reports false.
  EXPECT_FALSE(button.RemoveListener(id));
  button.RemoveAllListeners();
  calls.clear();
  button.Click();
  EXPECT_EQ(calls, "p");
  // The count includes persistent listeners, which RemoveAllListeners leaves in place.
  EXPECT_EQ(button.ListenerCount(), 1u);
}

TEST(CanvasTree, SearchesBelowANodeAreDepthFirstAndSkipInactive) {
  Canvas canvas;
  Node& panel = canvas.Root().CreateChild("panel");
  Node& a = panel.CreateChild("a");
  Node& deep = a.CreateChild("deep");
  deep.TextComponent.emplace().Value = "deep";
  Node& b = panel.CreateChild("b");
  b.TextComponent.emplace().Value = "b";
  // "deep" lies two levels down but still comes before "b", because the walk finishes the first
  // child's subtree before it turns to the second child.
  EXPECT_EQ(panel.FirstTextInChildren()->Value, "deep");
  a.SetActive(false);
  EXPECT_EQ(panel.FirstTextInChildren()->Value, "b");
  EXPECT_EQ(panel.FirstTextInChildren(true)->Value, "deep");
  // No text is left to find: a's subtree is inactive and the text of b is disabled, although b
  // itself is active.
  b.TextComponent->Enabled = false;
  EXPECT_EQ(panel.FirstTextInChildren(), nullptr);

  // The same walk finds every button of a menu in depth-first order, inactive subtrees skipped.
  a.SetActive(true);
  deep.ButtonComponent.emplace();
  b.ButtonComponent.emplace();
  deep.CreateChild("inner").ButtonComponent.emplace();
  Node& hidden = b.CreateChild("hidden");
  hidden.ButtonComponent.emplace();
  hidden.SetActive(false);
  std::string names;
  // The first argument leaves inactive nodes out. Returning true lets the walk go on, and a node
  // comes before its children, hence "deep" before "inner".
  panel.ForEachInChildren(false, [&](Node& n) {
    if (n.ButtonComponent) names += n.Name() + " ";
    return true;
  });
  EXPECT_EQ(names, "deep inner b ");
}

// Offsets and rectangles for anchors at a point and stretched, inside a 200 x 100 parent.
TEST(RectTransform, AnchorsPivotAndOffsetsTable) {
  struct Case {
    const char* Name;
    Vector2 AnchorMin, AnchorMax, Pivot, Position, SizeDelta;
    // Measured from the node's own pivot, so a node with its pivot at 0 has a rectangle starting
    // at (0, 0) wherever it is placed.
    Rect Expected;  // local rectangle
    // Offsets run from the anchors to the node's corners. For "stretch with margins" the size is
    // 200 - 20 = 180 by 100 - 10 = 90; the lower offset is 5 + 0.5 * 20 = 15 and 0 + 0.5 * 10 = 5,
    // and the upper one is 5 - 10 = -5 and 0 - 5 = -5.
    Vector2 OffsetMin, OffsetMax, LocalPosition;
  };
  // The parent's rectangle is centred on its pivot: x -100..100, y -50..50.
  const Case cases[] = {
      {"centred point", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 20}, {-20, -10, 40, 20}, {-20, -10}, {20, 10}, {0, 0}},
      {"bottom-left corner, pivot 0", {0, 0}, {0, 0}, {0, 0}, {10, 5}, {40, 20}, {0, 0, 40, 20}, {10, 5}, {50, 25}, {-90, -45}},
      {"top-right corner, pivot 1", {1, 1}, {1, 1}, {1, 1}, {-10, -5}, {40, 20}, {-40, -20, 40, 20}, {-50, -25}, {-10, -5}, {90, 45}},
      {"full stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-100, -50, 200, 100}, {0, 0}, {0, 0}, {0, 0}},
      {"stretch with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {5, 0}, {-20, -10}, {-90, -45, 180, 90}, {15, 5}, {-5, -5}, {5, 0}},
      {"horizontal stretch at top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -4}, {-10, 30}, {-95, -30, 190, 30}, {5, -34}, {-5, -4}, {0, 46}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RectTransform t;
    t.AnchorMin = c.AnchorMin;
    t.AnchorMax = c.AnchorMax;
    t.Pivot = c.Pivot;
    t.AnchoredPosition = c.Position;
    t.SizeDelta = c.SizeDelta;
    ExpectRect(t.RectIn({200, 100}), c.Expected.X, c.Expected.Y, c.Expected.Width, c.Expected.Height);
    ExpectNear(t.OffsetMin(), c.OffsetMin);
    ExpectNear(t.OffsetMax(), c.OffsetMax);
    // Takes the parent's rectangle and not just its size, because the position is measured from
    // the parent's pivot. For the bottom-left case that is (-100, -50) + (10, 5) = (-90, -45).
    ExpectNear(t.LocalPositionIn({-100, -50, 200, 100}), c.LocalPosition);

    // Setting each offset back to its value changes nothing; moving one corner keeps the other.
    RectTransform moved = t;
    moved.SetOffsetMin(t.OffsetMin());
    moved.SetOffsetMax(t.OffsetMax());
    ExpectNear(moved.AnchoredPosition, t.AnchoredPosition);
    ExpectNear(moved.SizeDelta, t.SizeDelta);
    // Pulls the lower corner 6 to the left and 2 up, which makes the node 6 wider and 2 lower.
    // Position and size must both change for the upper corner to stay put.
    moved.SetOffsetMin({t.OffsetMin().x - 6, t.OffsetMin().y + 2});
    ExpectNear(moved.OffsetMax(), t.OffsetMax());
    ExpectNear(moved.SizeDelta, {t.SizeDelta.x + 6, t.SizeDelta.y - 2});
    moved.SetOffsetMax({t.OffsetMax().x + 3, t.OffsetMax().y});
    // The lower corner keeps the place it was moved to by the step before, not its original one.
    ExpectNear(moved.OffsetMin(), {t.OffsetMin().x - 6, t.OffsetMin().y + 2});
  }
}

TEST(RectTransform, ScreenAndLocalRoundTripUnderScaleAndRotation) {
  Canvas canvas({2668.0f, 1500.0f});  // twice the reference: scale factor 2
  ASSERT_FLOAT_EQ(canvas.ScaleFactor(), 2.0f);
  Node& panel = canvas.Root().CreateChild("panel");
  panel.Transform.AnchorMin = panel.Transform.AnchorMax = {0, 0};
  panel.Transform.AnchoredPosition = {100, 50};
  panel.Transform.Rotation = 90.0f;
  panel.Transform.LocalScale = {2.0f, 0.5f};
  Node& item = panel.CreateChild("item");
  item.Transform.Pivot = {0, 0};
  item.Transform.AnchoredPosition = {10, 0};
  item.Transform.Rotation = 30.0f;

  // The panel's pivot: 100, 50 canvas units from the bottom-left, times the scale factor.
  ExpectNear(panel.WorldPosition(), {200, 100});
  // Its local x axis points up the screen (90 degrees), scaled by 2 and the canvas's 2.
  const Affine2D m = panel.LocalToScreen();
  // Scale is applied first, then rotation, then the canvas factor: (1, 0) becomes (2, 0), turns to
  // (0, 2) and ends 4 pixels above the pivot. In the same way (0, 1) becomes (0, 0.5), turns to
  // (-0.5, 0) and ends 1 pixel to its left.
  ExpectNear(m.Apply({1, 0}), {200, 104});
  ExpectNear(m.Apply({0, 1}), {199, 100});

  for (const Vector2 local : {Vector2{0, 0}, Vector2{13.5f, -7}, Vector2{-40, 22}}) {
    const Vector2 screen = item.LocalToScreen().Apply(local);
    Vector2 back;
    // An ASSERT, because the output holds no result when the conversion reports failure.
    ASSERT_TRUE(ScreenPointToLocalPointInRectangle(item, screen, back));
    ExpectNear(back, local);
  }
  // Moving the pivot to a screen point lands it there.
  ASSERT_TRUE(item.SetWorldPosition({640, 360}));
  ExpectNear(item.WorldPosition(), {640, 360});

  // A zero scale cannot be inverted: false, and the output is left alone.
  panel.Transform.LocalScale = {0, 1};
  // The zero scale is on the panel, yet it is the item's conversion that fails: the item's screen
  // transform includes its parents' scales, and one zero among them flattens it.
  Vector2 untouched{7, 7};
  EXPECT_FALSE(ScreenPointToLocalPointInRectangle(item, {10, 10}, untouched));
  EXPECT_EQ(untouched, (Vector2{7, 7}));
  EXPECT_FALSE(item.SetWorldPosition({10, 10}));
}

TEST(RectTransform, RectangleContainsScreenPointFollowsRotation) {
  Canvas canvas({1334.0f, 750.0f});
  Node& bar = canvas.Root().CreateChild("bar");
  bar.Transform.SizeDelta = {200, 20};
  bar.Transform.Rotation = 90.0f;  // now 20 wide, 200 tall around the screen centre
  // 90 above the centre is inside the turned bar, which reaches 100 up and down but only 10 to
  // either side. A test that ignored the rotation would give the opposite answer for both points.
  EXPECT_TRUE(RectangleContainsScreenPoint(bar, {667, 375 + 90}));
  EXPECT_FALSE(RectangleContainsScreenPoint(bar, {667 + 90, 375}));
}

TEST(CanvasScaler, MatchAndExpandAtTheReferenceAspects) {
  struct Case {
    const char* Name;
    Vector2 Screen;
    Vector2 Reference;
    ScreenMatchMode Mode;
    // 0 follows the width, 1 follows the height, and values between blend the logarithms of the
    // two ratios. For 2668 x 1125 the ratios are 2 and 1.5, so halfway gives the square root of 2
    // * 1.5, about 1.732, and not the plain mean of 1.75.
    float Weight;
    // Expand uses the smaller ratio, so the reference area fits on the screen in both directions:
    // 1.5 out of 2 and 1.5 for the wider screen, 1 out of 1 and 2 for the taller one.
    float Scale;
  };
  const Case cases[] = {
      {"reference size", {1334, 750}, LandscapeReference, ScreenMatchMode::MatchWidthOrHeight, 0.0f, 1.0f},
      {"wider screen, match width", {2668, 1125}, LandscapeReference, ScreenMatchMode::MatchWidthOrHeight, 0.0f, 2.0f},
      {"wider screen, match height", {2668, 1125}, LandscapeReference, ScreenMatchMode::MatchWidthOrHeight, 1.0f, 1.5f},
      {"wider screen, half way (log blend)", {2668, 1125}, LandscapeReference, ScreenMatchMode::MatchWidthOrHeight, 0.5f,
       std::sqrt(3.0f)},
      {"wider screen, expand", {2668, 1125}, LandscapeReference, ScreenMatchMode::Expand, 0.0f, 1.5f},
      {"taller screen, expand", {1334, 1500}, LandscapeReference, ScreenMatchMode::Expand, 0.0f, 1.0f},
      {"portrait reference, match height", {1500, 2668}, PortraitReference, ScreenMatchMode::MatchWidthOrHeight, 1.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CanvasScaler scaler;
    scaler.ReferenceResolution = c.Reference;
    scaler.Mode = c.Mode;
    scaler.MatchWeight = c.Weight;
    Canvas canvas(c.Screen, scaler);
    EXPECT_NEAR(canvas.ScaleFactor(), c.Scale, 1e-5f);
    // The canvas measures itself in its own units, pixels divided by the factor. The wider screen
    // with expand is 2668 / 1.5, about 1778.7 units wide, and 750 high.
    ExpectNear(canvas.Size(), {c.Screen.x / c.Scale, c.Screen.y / c.Scale});
    // The root's pivot is in its middle, so its rectangle reaches half the size to each side of
    // zero.
    ExpectRect(canvas.Root().LocalRect(), -0.5f * canvas.Size().x, -0.5f * canvas.Size().y, canvas.Size().x, canvas.Size().y);
  }

  // The root's size follows the screen.
  Canvas canvas;
  canvas.SetScreenSize({2668, 1500});
  ExpectNear(canvas.Size(), {1334, 750});
}

TEST(CanvasScaler, BadSizesAndWeightsAreRefusedAndChangeNothing) {
  Canvas canvas;
  // NAN needs its own case because it compares false with everything, so a check for values at or
  // below zero would let it through. Infinity passes such a check too.
  for (const Vector2 bad : {Vector2{0, 750}, Vector2{1334, -1}, Vector2{NAN, 750}, Vector2{INFINITY, 750}}) {
    EXPECT_THROW(canvas.SetScreenSize(bad), std::invalid_argument);
  }
  CanvasScaler scaler;
  scaler.MatchWeight = 1.5f;
  EXPECT_THROW(canvas.SetScaler(scaler), std::invalid_argument);
  scaler.MatchWeight = NAN;
  EXPECT_THROW(canvas.SetScaler(scaler), std::invalid_argument);
  // Back to a valid weight, so that only the reference resolution can cause the next refusal.
  scaler.MatchWeight = 0.0f;
  scaler.ReferenceResolution = {0, 750};
  EXPECT_THROW(canvas.SetScaler(scaler), std::invalid_argument);
  // The refused calls left the default size and factor in place, so a value is checked before it
  // is stored.
  EXPECT_EQ(canvas.ScreenSize(), LandscapeReference);
  EXPECT_EQ(canvas.ScaleFactor(), 1.0f);
}

// Records the hooks a node's behaviour is told, as "+name", "-name" and "~name".
struct Recorder : NodeBehaviour {
  // The log is held by reference, so recorders created with the same log write into one list and
  // the order of hooks across nodes can be compared.
  Recorder(std::vector<std::string>& log, std::string name) : Log(log), Name(std::move(name)) {}
  void OnEnable() override {
    // Written before the extra action runs, so whatever hooks that action sets off appear after
    // this entry in the log.
    Log.push_back("+" + Name);
    if (OnEnableDo) OnEnableDo();
  }
  void OnDisable() override {
    Log.push_back("-" + Name);
    if (OnDisableDo) OnDisableDo();
  }
  void OnDestroy() override { Log.push_back("~" + Name); }
  std::vector<std::string>& Log;
  std::string Name;
  // Optional extra steps that let a test change the tree from inside a hook. They are empty by
  // default and tested before being called.
  std::function<void()> OnEnableDo, OnDisableDo;
};

Recorder& Attach(Node& node, std::vector<std::string>& log) {
  // The node takes ownership of the recorder. The cast is sound because the object handed back is
  // the one just created here, and the reference lasts only as long as that behaviour does.
  return static_cast<Recorder&>(node.AttachBehaviour(std::make_unique<Recorder>(log, node.Name())));
}

TEST(CanvasTreeBehaviours, EachFlipOfActivityIsToldOnceThroughSetActiveSetParentAndDestroy) {
  Canvas canvas;
  std::vector<std::string> log;
  Node& a = canvas.Root().CreateChild("a");
  Node& b = a.CreateChild("b");
  Node& c = b.CreateChild("c");
  Node& off = b.CreateChild("off");
  off.SetActive(false);
  Node& parked = canvas.Root().CreateChild("parked");
  parked.SetActive(false);
  // "off" gets its recorder while it is inactive, so nothing is logged for it until it is first
  // switched on.
  for (Node* n : {&a, &b, &c, &off}) Attach(*n, log);
  EXPECT_EQ(log, (std::vector<std::string>{"+a", "+b", "+c"}));  // told at attachment when active

  // Empties the log, makes one change and returns what that change alone caused.
  const auto step = [&](auto&& change) {
    log.clear();
    change();
    return log;
  };
  EXPECT_EQ(step([&] { b.SetActive(false); }), (std::vector<std::string>{"-b", "-c"}));
  EXPECT_EQ(step([&] { b.SetActive(false); }), std::vector<std::string>{});  // no flip, nothing told
  // b was switched off earlier, so it and c are already inactive and only a flips.
  EXPECT_EQ(step([&] { a.SetActive(false); }), (std::vector<std::string>{"-a"}));
  EXPECT_EQ(step([&] { b.SetActive(true); }), std::vector<std::string>{});  // still under an inactive parent
  EXPECT_EQ(step([&] { a.SetActive(true); }), (std::vector<std::string>{"+a", "+b", "+c"}));
  // Moving below an inactive parent counts as switching off, though no flag on b or c has changed.
  EXPECT_EQ(step([&] { b.SetParent(parked); }), (std::vector<std::string>{"-b", "-c"}));
  EXPECT_EQ(step([&] { b.SetParent(canvas.Root()); }), (std::vector<std::string>{"+b", "+c"}));
  EXPECT_EQ(step([&] { b.SetParent(a); }), std::vector<std::string>{});  // active to active
  EXPECT_EQ(step([&] { off.SetActive(true); }), (std::vector<std::string>{"+off"}));
  // The whole subtree is told it is disabled, parents first, before any node in it is told it is
  // destroyed. "off" appears in both halves because it was switched on in the step before.
  EXPECT_EQ(step([&] { canvas.Destroy(b); }), (std::vector<std::string>{"-b", "-c", "-off", "~b", "~c", "~off"}));
  EXPECT_EQ(step([&] { canvas.Destroy(a); }), (std::vector<std::string>{"-a", "~a"}));
}

// Showing and hiding a subtree looks for behaviours before it walks; one near the top and one
// far down a deep chain are both told.
TEST(CanvasTreeBehaviours, BehavioursNearAndFarBelowAFlippedNodeAreTold) {
  Canvas canvas;
  std::vector<std::string> log;
  Node& top = canvas.Root().CreateChild("top");
  Node* at = &top;
  for (int i = 1; i <= 100; ++i) {
    at = &at->CreateChild("n" + std::to_string(i));
    // The 97 nodes between the two recorders carry no behaviour, so a search that gave up after a
    // stretch of plain nodes would miss the lower one.
    if (i == 2 || i == 100) Attach(*at, log);
  }
  Node& plain = canvas.Root().CreateChild("plain");
  plain.CreateChild("child");
  log.clear();
  top.SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"-n2", "-n100"}));
  log.clear();
  top.SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"+n2", "+n100"}));
  log.clear();
  // No behaviour exists below this node, so the two flips must pass without telling anyone.
  plain.SetActive(false);
  plain.SetActive(true);
  EXPECT_TRUE(log.empty());
}

TEST(CanvasTreeBehaviours, HooksThatChangeTheTreeLeaveEveryBehaviourToldItsLastState) {
  Canvas canvas;
  std::vector<std::string> log;
  Node& a = canvas.Root().CreateChild("a");
  Node& b = a.CreateChild("b");
  Node& c = b.CreateChild("c");
  Recorder& ra = Attach(a, log);
  Recorder& rb = Attach(b, log);
  Attach(c, log);

  // Deactivating a: b's hook switches a on again, so c (not yet told) is never told a change.
  log.clear();
  // The nested call runs to its end inside b's hook. It tells a and b they are on again but not c,
  // whose last word is still "on". When the outer walk resumes, c is active as it was last told,
  // so nothing is due.
  rb.OnDisableDo = [&] { a.SetActive(true); };
  a.SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"-a", "-b", "+a", "+b"}));
  EXPECT_TRUE(c.ActiveInHierarchy());
  // Cleared so that this action cannot fire again in the steps that follow.
  rb.OnDisableDo = nullptr;

  // A hook that destroys its own node while its parent is switched off.
  log.clear();
  // The action lives in b's own behaviour and destroys b while it is running, so that behaviour
  // must last until the hook returns. The reference rb is not to be used afterwards.
  rb.OnDisableDo = [&] { canvas.Destroy(b); };
  a.SetActive(false);
  // b was told it is disabled by the outer call and is not told twice; c hears it from the nested
  // Destroy, and then both are told they are destroyed.
  EXPECT_EQ(log, (std::vector<std::string>{"-a", "-b", "-c", "~b", "~c"}));
  EXPECT_EQ(a.ChildCount(), 0u);

  // A hook that destroys the node being destroyed: destroyed once, told once.
  a.SetActive(true);
  log.clear();
  // The nested Destroy arrives while the first one is still under way and has to do nothing,
  // leaving the outer call to finish the job.
  ra.OnDisableDo = [&] { canvas.Destroy(a); };
  canvas.Destroy(a);
  EXPECT_EQ(log, (std::vector<std::string>{"-a", "~a"}));
  EXPECT_EQ(canvas.Root().ChildCount(), 0u);
}

TEST(CanvasTree, InstantiateRetargetsOnlyHandlesIntoTheCopiedSubtree) {
  Canvas canvas;
  Node& outside = canvas.Root().CreateChild("outside");
  Node& templ = canvas.Root().CreateChild("scroll");
  Node& viewport = templ.CreateChild("viewport");
  Node& content = viewport.CreateChild("content");
  ScrollRect& scroll = templ.ScrollComponent.emplace();
  scroll.Content = content.Handle();
  // Aims the scroll view at a node outside the copied subtree, the one handle that must come
  // through unchanged.
  scroll.Viewport = outside.Handle();
  // Sits on a node deep in the subtree and points up to its own parent, so retargeting has to
  // cover handles of nested nodes as well as those on the top node.
  content.ButtonComponent.emplace().Target = viewport.Handle();

  Node& copy = canvas.Instantiate(templ, canvas.Root());
  Node* copiedContent = copy.Find("viewport/content");
  ASSERT_NE(copiedContent, nullptr);
  EXPECT_EQ(copy.ScrollComponent->Content.Get(), copiedContent);
  EXPECT_EQ(copy.ScrollComponent->Viewport.Get(), &outside);  // outside the source: kept
  EXPECT_EQ(copiedContent->ButtonComponent->Target.Get(), copy.Find("viewport"));
  EXPECT_EQ(scroll.Content.Get(), &content);  // the source is untouched
}

// Local positions are read in the parent's rectangle, which comes from every ancestor's
// anchors and size; chains of any depth agree with the screen transform.
TEST(CanvasTree, LocalPositionAgreesWithTheScreenTransformAtAnyDepth) {
  for (const int depth : {1, 2, 31, 32, 33, 34, 80}) {
    SCOPED_TRACE(depth);
    Canvas canvas;
    Node* at = &canvas.Root();
    for (int i = 0; i < depth; ++i) {
      at = &at->CreateChild("n");
      // Stretched anchors make a level's size depend on the one above: the first is 0.8 * 1334 - 2
      // = 1065.2 wide and 750 - 1 = 749 tall, the next 0.8 * 1065.2 - 2, and so on. A wrong size
      // anywhere in the chain would carry down to the leaf.
      at->Transform.AnchorMin = {0.1f, 0.0f};
      at->Transform.AnchorMax = {0.9f, 1.0f};
      at->Transform.SizeDelta = {-2.0f, -1.0f};
      at->Transform.Pivot = {0.25f, 0.75f};
    }
    Node& leaf = at->CreateChild("leaf");
    leaf.Transform.SizeDelta = {10.0f, 10.0f};
    // The leaf is anchored at the middle of its parent, whose pivot is elsewhere, so turning this
    // position into an anchored one needs the parent's rectangle.
    leaf.SetLocalPosition({3.0f, -4.0f});
    ExpectNear(leaf.LocalPosition(), {3.0f, -4.0f});
    // The same point by two routes: the leaf's own placement, and its local position sent through
    // the parent's transform.
    ExpectNear(leaf.WorldPosition(), at->LocalToScreen().Apply({3.0f, -4.0f}));
  }
}

// A node anchored at its parent's pivot is placed without reading the ancestors' rectangles;
// that placement, and the ones that still read them, equal the rectangle formula exactly.
TEST(CanvasTree, LocalPositionsAtAndAwayFromTheParentsPivotEqualTheRectangleFormula) {
  struct Case {
    const char* name;
    // The reference point lies between the two anchors, at the fraction given by the node's own
    // pivot. Anchors 0 and 1 with pivot 0.5 give 0.5, which equals the parent's pivot of 0.5;
    // anchors 0.1 and 0.9 also give 0.5, but miss a parent pivot of 0.25.
    Vector2 parentPivot, anchorMin, anchorMax, pivot;
  };
  const Case cases[] = {
      {"point anchor at a centred pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
      {"point anchor at an off-centre pivot", {0.25f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.75f}, {0.0f, 1.0f}},
      {"stretched anchors whose reference is the pivot", {0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}},
      {"point anchor beside the pivot", {0.5f, 0.5f}, {0.3f, 0.5f}, {0.3f, 0.5f}, {0.5f, 0.5f}},
      {"stretched anchors off the pivot", {0.25f, 0.75f}, {0.1f, 0.0f}, {0.9f, 1.0f}, {0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas({1000.0f, 700.0f});
    Node& outer = canvas.Root().CreateChild("outer");
    // Sizes and fractions that floats cannot hold exactly, so a different order of calculation
    // would tend to show in the exact comparisons below.
    outer.Transform.SizeDelta = {333.3f, 177.7f};
    outer.Transform.Pivot = {0.3f, 0.6f};
    Node& parent = outer.CreateChild("parent");
    parent.Transform.AnchorMin = {0.1f, 0.2f};
    parent.Transform.AnchorMax = {0.7f, 0.9f};
    parent.Transform.SizeDelta = {-3.3f, 7.1f};
    parent.Transform.Pivot = c.parentPivot;
    Node& leaf = parent.CreateChild("leaf");
    leaf.Transform.AnchorMin = c.anchorMin;
    leaf.Transform.AnchorMax = c.anchorMax;
    leaf.Transform.Pivot = c.pivot;
    leaf.Transform.AnchoredPosition = {1.1f, -2.7f};
    // Read once and passed to the formula by hand, which gives the result that the node's own
    // methods must match bit for bit.
    const Rect parentRect = parent.LocalRect();

    const Vector2 expected = leaf.Transform.LocalPositionIn(parentRect);
    EXPECT_EQ(leaf.LocalPosition().x, expected.x);
    EXPECT_EQ(leaf.LocalPosition().y, expected.y);

    // A copy of the transform takes the explicit route with the parent's rectangle while the leaf
    // goes through its node method. Both must store the same anchored position.
    RectTransform moved = leaf.Transform;
    moved.SetLocalPositionIn(parentRect, {12.34f, -5.67f});
    leaf.SetLocalPosition({12.34f, -5.67f});
    EXPECT_EQ(leaf.Transform.AnchoredPosition.x, moved.AnchoredPosition.x);
    EXPECT_EQ(leaf.Transform.AnchoredPosition.y, moved.AnchoredPosition.y);
  }
}

}  // namespace
}  // namespace VORN::Platform::Canvas
