// Input blocking over real frames of a standalone host: the scroll-block pass (scroll views off
// while input is blocked, except the whitelisted scroll frames' own ones; whitelist changes
// applied without a walk), IsInputBlocked with destroyed frames, the hit test (topmost sibling
// first, image-less containers passed through, inactive frames and other players' roots
// skipped), and the tooltip (its box sized to its text and padding, its placement beside or
// above its anchor with the flips at the screen's edges, style 0 following the pointer, its
// text in the language's direction).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "Engine/Ui/InGame/FrameProperties.h"
#include "platform/canvas/EventSystem.h"
#include "platform/localization/Localization.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Ui {
namespace {

using Platform::Vector2;
using Platform::Canvas::Node;

struct FakeInput final : InGameUiInput {
  std::optional<Vector2> pointer;
  std::vector<Vector2> touches;
  std::optional<Vector2> PointerPosition() const override { return pointer; }
  std::vector<Vector2> TouchPositions() const override { return touches; }
  float DeltaTime() const override { return 1.0f / 60; }
};

// Puts a node's rectangle at (x, y), w × h, in its parent's local pixels from the bottom-left
// corner (the host's roots span the screen at scale 1).
void Place(Node& node, float x, float y, float w, float h) {
  node.Transform.AnchorMin = node.Transform.AnchorMax = {0, 0};
  node.Transform.Pivot = {0, 0};
  node.Transform.AnchoredPosition = {x, y};
  node.Transform.SizeDelta = {w, h};
  node.Transform.LocalScale = {1, 1};
  node.Transform.Rotation = 0;
}

class InputBlocking : public ::testing::Test {
 protected:
  std::unique_ptr<InGameUi> ui = InGameUi::CreateStandalone();
  std::string error;

  Node& Root() { return ui->GetRoot(); }
  static InGameUILayoutComponent& FrameOf(Node& node) { return *InGameUILayoutComponent::Of(node); }
  static Node& ContentOf(Node& scroll) { return FrameOf(scroll).GetScrollContent()->GetNode(); }
  static bool ScrollEnabled(Node& scroll) { return scroll.ScrollComponent.has_value() && scroll.ScrollComponent->Enabled; }
  void ExpectCreated() { EXPECT_EQ(error, "") << "frame creation reported a problem"; }
};

// ---- Scroll blocking

TEST_F(InputBlocking, BlockingTurnsScrollViewsOffAtTheNextPassExceptTheWhitelistedScrollFramesOwn) {
  // a: a scroll frame at the root; stack: a VStack holding b; c inside a's content; d inactive.
  Node& a = ui->NewVScroll(Root(), error);
  Node& stack = ui->NewVStack(Root(), error);
  Node& b = ui->NewHScroll(stack, error);
  Node& c = ui->NewScroll(ContentOf(a), error);
  Node& d = ui->NewVScroll(Root(), error);
  ExpectCreated();
  d.SetActive(false);
  ASSERT_TRUE(a.ScrollComponent && b.ScrollComponent && c.ScrollComponent && d.ScrollComponent);
  ui->UpdateBlockScrolling();
  for (Node* scroll : {&a, &b, &c, &d}) EXPECT_TRUE(ScrollEnabled(*scroll)) << scroll->Name();

  ui->BlockInput();
  ui->Whitelist(a);      // frees a's own view only, not c nested in its content
  ui->Whitelist(stack);  // whitelisting a container frees nothing inside it
  EXPECT_TRUE(ScrollEnabled(b)) << "views follow at the next pass, not at once";
  ui->UpdateBlockScrolling();
  EXPECT_TRUE(ScrollEnabled(a));
  EXPECT_FALSE(ScrollEnabled(b));
  EXPECT_FALSE(ScrollEnabled(c));
  EXPECT_FALSE(ScrollEnabled(d)) << "inactive frames are walked too";

  // A whitelist change while blocked reaches the node at once, without a change of block state.
  ui->Whitelist(c);
  ui->UpdateBlockScrolling();
  EXPECT_TRUE(ScrollEnabled(c));
  // Blocking again empties the whitelist: the whitelist step turns a and c off again.
  ui->BlockInput();
  ui->UpdateBlockScrolling();
  EXPECT_FALSE(ScrollEnabled(a));
  EXPECT_FALSE(ScrollEnabled(c));

  ui->UnblockInput();
  ui->Whitelist(b);
  ui->UpdateBlockScrolling();
  for (Node* scroll : {&a, &b, &c, &d}) EXPECT_TRUE(ScrollEnabled(*scroll)) << scroll->Name() << " after unblocking";
  for (Node* frame : {&a, &b, &c, &d, &stack, &Root()}) EXPECT_FALSE(FrameOf(*frame).IsScrollDirty) << frame->Name();
}

TEST_F(InputBlocking, AScrollFrameMadeWhileBlockedIsTurnedOffUnlessWhitelistedAndIdlePassesWalkNothing) {
  Node& panel = ui->NewFrame(Root(), error);
  ui->BlockInput();
  ui->UpdateBlockScrolling();
  Node& late = ui->NewVScroll(panel, error);
  Node& freed = ui->NewHScroll(ContentOf(late), error);
  ExpectCreated();
  ui->Whitelist(freed);
  ui->UpdateBlockScrolling();
  EXPECT_FALSE(ScrollEnabled(late));
  EXPECT_TRUE(ScrollEnabled(freed));

  // Nothing changed since: the pass walks no tree, so a view switched by hand stays as it is.
  late.ScrollComponent->Enabled = true;
  ui->UpdateBlockScrolling();
  EXPECT_TRUE(ScrollEnabled(late));

  // While input is not blocked, a new frame's scroll-dirty marks wait for the next walk.
  ui->UnblockInput();
  ui->UpdateBlockScrolling();
  Node& unblocked = ui->NewVScroll(panel, error);
  ui->UpdateBlockScrolling();
  EXPECT_TRUE(ScrollEnabled(unblocked));
  EXPECT_TRUE(FrameOf(Root()).IsScrollDirty);
  ui->BlockInput();
  ui->UpdateBlockScrolling();
  EXPECT_FALSE(ScrollEnabled(unblocked));
  EXPECT_FALSE(FrameOf(Root()).IsScrollDirty);
}

TEST_F(InputBlocking, PlayerRootsAndTheirWorldRootsAreWalkedToo) {
  Node& playerRoot = ui->GetRootForPlayer(3);
  Node& mine = ui->NewVScroll(playerRoot, error);
  InGameUILayoutComponent* world = FrameOf(playerRoot).WorldRoot;
  ASSERT_NE(world, nullptr);
  Node& inWorld = ui->NewVScroll(world->GetNode(), error);
  ExpectCreated();
  ui->BlockInput();
  ui->UpdateBlockScrolling();
  EXPECT_FALSE(ScrollEnabled(mine));
  EXPECT_FALSE(ScrollEnabled(inWorld));
}

TEST_F(InputBlocking, DestroyedWhitelistedFramesAreBlockedAndDropOutOfTheWhitelist) {
  Node& keep = ui->NewVScroll(Root(), error);
  Node& doomed = ui->NewVScroll(Root(), error);
  Node& button = ui->NewButton(Root(), error);
  ExpectCreated();
  for (Node* frame : {&keep, &doomed, &button}) EXPECT_FALSE(ui->IsInputBlocked(*frame)) << "nothing is blocked yet";
  ui->Whitelist(button);
  EXPECT_FALSE(ui->IsInputBlocked(button)) << "a whitelist means nothing while input is not blocked";

  ui->BlockInput();
  ui->Whitelist(keep);
  ui->Whitelist(doomed);
  ui->Whitelist(doomed);
  EXPECT_TRUE(ui->IsInputBlocked(button)) << "BlockInput emptied the whitelist";
  EXPECT_FALSE(ui->IsInputBlocked(doomed));
  ui->UpdateBlockScrolling();

  // The event system keeps a node alive while a handler destroys it: the frame must read as
  // blocked from then on, and the next passes must neither walk it nor crash.
  std::shared_ptr<Node> alive = doomed.Handle().Lock();
  Root().OwnerCanvas().Destroy(doomed);
  EXPECT_TRUE(ui->IsInputBlocked(*alive));
  ui->UpdateBlockScrolling();
  ui->Whitelist(*alive);
  EXPECT_TRUE(ui->IsInputBlocked(*alive)) << "a destroyed frame cannot join the whitelist";
  ui->BlockInput();
  ui->UpdateBlockScrolling();
  EXPECT_FALSE(ScrollEnabled(keep));
  ui->UnblockInput();
  ui->UpdateBlockScrolling();
  EXPECT_TRUE(ScrollEnabled(keep));
}

// ---- Hit testing

class FrameHitTest : public InputBlocking {
 protected:
  std::vector<InGameUILayoutComponent*> hits;
  std::vector<InGameUILayoutComponent*> At(float x, float y) {
    hits.clear();
    const bool hit = ui->HitTest({x, y}, hits);
    EXPECT_EQ(hit, !hits.empty());
    return hits;
  }
  static std::vector<InGameUILayoutComponent*> Chain(std::initializer_list<Node*> nodes) {
    std::vector<InGameUILayoutComponent*> chain;
    for (Node* node : nodes) chain.push_back(&FrameOf(*node));
    return chain;
  }
};

TEST_F(FrameHitTest, TheLaterSiblingIsHitFirstAndImagelessContainersArePassedThrough) {
  Node& first = ui->NewButton(Root(), error);
  Node& second = ui->NewButton(Root(), error);
  Node& holder = ui->NewFrame(Root(), error);  // over both, with no image
  Node& inner = ui->NewButton(holder, error);
  ExpectCreated();
  ASSERT_FALSE(holder.ImageComponent) << "the Frame template has no image";
  Place(first, 100, 100, 200, 100);
  Place(second, 250, 100, 200, 100);  // overlaps first at x 250..300
  Place(holder, 0, 0, 1334, 750);
  Place(inner, 600, 600, 50, 50);

  EXPECT_EQ(At(150, 150), Chain({&first}));
  EXPECT_EQ(At(275, 150), Chain({&second})) << "the last drawn sibling is on top";
  EXPECT_EQ(At(620, 620), Chain({&inner, &holder})) << "deepest frame first, the root left out";
  EXPECT_EQ(At(1000, 50), Chain({})) << "an image-less Frame does not catch the point itself";
  holder.ImageComponent.emplace();
  EXPECT_EQ(At(275, 150), Chain({&holder})) << "with an image it does, above the earlier siblings";

  holder.SetActive(false);
  EXPECT_EQ(At(275, 150), Chain({&second})) << "an inactive frame is never hit";
  second.SetActive(false);
  EXPECT_EQ(At(275, 150), Chain({&first}));
}

TEST_F(FrameHitTest, OnlyImagelessFramesAndStacksPassThrough) {
  struct Case {
    const char* name;
    FrameType type;
    bool hits;
  };
  // The Frame and stack templates carry no image (a Grid is made from the Frame template); a
  // Text has none either but is no container; a Mask has one.
  const Case cases[] = {{"Frame", FrameType::Frame, false}, {"VStack", FrameType::VStack, false},
                        {"HStack", FrameType::HStack, false}, {"Grid", FrameType::Grid, true},
                        {"Text", FrameType::Text, true},     {"Mask", FrameType::Mask, true}};
  for (const Case& c : cases) {
    Node& frame = ui->NewOfType(c.type, Root(), error);
    ExpectCreated();
    EXPECT_EQ(frame.ImageComponent.has_value(), c.type == FrameType::Mask) << c.name;
    Place(frame, 10, 10, 100, 100);
    std::vector<InGameUILayoutComponent*> expected;
    if (c.hits) expected.push_back(&FrameOf(frame));
    EXPECT_EQ(At(50, 50), expected) << c.name;
    EXPECT_EQ(At(200, 200), Chain({})) << c.name << ", outside";
    Root().OwnerCanvas().Destroy(frame);
  }
}

TEST_F(FrameHitTest, AScrollFramesContentComesFirstAndOtherPlayersRootsAreNeverHit) {
  Node& scroll = ui->NewVScroll(Root(), error);
  Node& content = ContentOf(scroll);
  Node& row = ui->NewButton(content, error);
  ExpectCreated();
  Place(scroll, 0, 0, 400, 400);
  Place(content, 0, 0, 400, 400);
  Place(row, 0, 0, 100, 40);
  EXPECT_EQ(At(20, 20), Chain({&row, &content, &scroll}));

  ui->SetPlayer(1);
  Node& mine = ui->GetRootForPlayer(1);
  Node& theirs = ui->GetRootForPlayer(2);
  Node& myButton = ui->NewButton(mine, error);
  Node& theirButton = ui->NewButton(theirs, error);
  ExpectCreated();
  Place(myButton, 800, 100, 100, 100);
  Place(theirButton, 1000, 100, 100, 100);
  EXPECT_EQ(At(850, 150), Chain({&myButton}));
  EXPECT_EQ(At(1050, 150), Chain({})) << "another player's root is invisible and takes no pointer";
}

// ---- Tooltip

class FrameTooltip : public InputBlocking {
 protected:
  FakeInput input;
  void SetUp() override {
    ui->SetInput(&input);
    ui->SetTooltipPadding(10, 10, 5, 5);
    ui->SetTooltipFontSize(20);  // deterministic measurer: 10 px per glyph, 24 px per line
  }
  Node& TooltipNode() { return *ui->GetHostNode().Find("Tooltip"); }
  Node& Box() { return *ui->GetHostNode().Find("Tooltip/Frame"); }
  Vector2 Centre() { return TooltipNode().WorldPosition(); }
  Node& Target(float x, float y, float w, float h) {
    Node& frame = ui->NewButton(Root(), error);
    Place(frame, x, y, w, h);
    return frame;
  }
};

TEST_F(FrameTooltip, ShowSizesTheBoxToItsTextAndPaddingAndHideClearsTheTarget) {
  ASSERT_NE(ui->GetHostNode().Find("Tooltip/Frame/Text"), nullptr);
  Node& host = ui->GetHostNode();
  EXPECT_FALSE(ui->IsTooltipShown());
  EXPECT_EQ(&host.Child(host.ChildCount() - 1), &TooltipNode()) << "drawn above every root";

  Node& frame = Target(100, 100, 50, 50);
  ui->ShowTooltip(frame, "abcd");
  EXPECT_TRUE(ui->IsTooltipShown());
  EXPECT_EQ(ui->GetTooltipTarget(), &frame);
  EXPECT_EQ(host.Find("Tooltip/Frame/Text")->TextComponent->Value, "abcd");
  EXPECT_EQ(Box().LocalRect().Width, 4 * 10 + 20);
  EXPECT_EQ(Box().LocalRect().Height, 24 + 10);

  // A text wider than the maximum wraps inside it: 300 less the padding leaves 28 glyphs a line.
  ui->SetTooltipMaxWidth(300);
  ui->ShowTooltip(frame, "aaaaaaaaaa bbbbbbbbbb cccccccccc");
  EXPECT_LE(Box().LocalRect().Width, 300);
  EXPECT_EQ(Box().LocalRect().Height, 2 * 24 + 10);
  ui->SetTooltipPadding(0, 40, 0, 0);
  EXPECT_EQ(Box().LocalRect().Height, 2 * 24) << "the padding applies at once";

  ui->HideTooltip();
  EXPECT_FALSE(ui->IsTooltipShown());
  EXPECT_EQ(ui->GetTooltipTarget(), nullptr);
}

TEST_F(FrameTooltip, PlacedBesideOrAboveItsFrameAndFlippedAtTheRightAndTopEdges) {
  // The box is 60 × 34 (hw 30, hh 17); the offset 16; the screen 1334 × 750.
  struct Case {
    const char* name;
    std::int32_t position;
    float x, y, w, h;  // the target frame
    Vector2 centre;
  };
  const Case cases[] = {
      {"beside, right", 0, 100, 300, 50, 50, {100 + 50 + 16 + 30, 350 - 17}},
      {"beside, flipped left at the right edge", 0, 1250, 300, 50, 50, {1250 - 16 - 30, 350 - 17}},
      {"beside, bottom edges aligned near the bottom", 0, 100, 0, 50, 20, {100 + 50 + 16 + 30, 17}},
      {"above, left edges aligned", 1, 100, 300, 50, 50, {100 + 30, 350 + 16 + 17}},
      {"above, right edges aligned at the right edge", 1, 1300, 300, 30, 50, {1330 - 30, 350 + 16 + 17}},
      {"above, flipped below at the top edge", 1, 100, 700, 50, 50, {100 + 30, 700 - 16 - 17}},
  };
  ui->SetTooltipStyle(1);
  for (const Case& c : cases) {
    Node& frame = Target(c.x, c.y, c.w, c.h);
    ui->SetTooltipPosition(c.position);
    ui->ShowTooltip(frame, "abcd");
    ui->UpdateTooltip();
    EXPECT_EQ(Centre(), c.centre) << c.name;
    ui->HideTooltip();
  }
}

TEST_F(FrameTooltip, StyleZeroFollowsThePointerAndStyleOneStaysWithItsFrame) {
  Node& frame = Target(100, 100, 50, 50);
  ui->ShowTooltip(frame, "abcd");
  ui->SetTooltipOffset(4);
  input.pointer = Vector2{500, 400};
  ui->UpdateTooltip();
  // The anchor is the 32 × 32 square below and right of the pointer: (500, 368) to (532, 400).
  EXPECT_EQ(Centre(), Vector2(532 + 4 + 30, 400 - 17));
  input.pointer = Vector2{700, 200};
  ui->UpdateTooltip();
  EXPECT_EQ(Centre(), Vector2(732 + 4 + 30, 200 - 17));

  ui->SetTooltipStyle(1);
  ui->UpdateTooltip();
  const Vector2 fixed{150 + 4 + 30, 150 - 17};
  EXPECT_EQ(Centre(), fixed);
  input.pointer = Vector2{10, 10};
  ui->UpdateTooltip();
  EXPECT_EQ(Centre(), fixed);

  // A hidden tooltip is not moved.
  ui->SetTooltipStyle(0);
  ui->HideTooltip();
  ui->UpdateTooltip();
  EXPECT_EQ(Centre(), fixed);
}

TEST_F(FrameTooltip, PlacementIsInScreenPixelsAtTheCanvasScale) {
  // Twice the reference screen: the canvas scale is 2, so the 60 × 34 box is 120 × 68 pixels
  // and the offset of 16 is 32 pixels.
  Root().OwnerCanvas().SetScreenSize({2668, 1500});
  ASSERT_EQ(Root().OwnerCanvas().ScaleFactor(), 2);
  Node& frame = Target(100, 100, 50, 50);  // pixels 200..300 in both axes
  ui->ShowTooltip(frame, "abcd");
  input.pointer = Vector2{1000, 800};
  ui->UpdateTooltip();
  EXPECT_EQ(Centre(), Vector2(1032 + 32 + 60, 800 - 34));
  ui->SetTooltipStyle(1);
  ui->SetTooltipPosition(1);
  ui->UpdateTooltip();
  EXPECT_EQ(Centre(), Vector2(200 + 60, 300 + 32 + 34));
}

TEST_F(FrameTooltip, ShowsWhileThePointerIsOverTheFrameOrAnyOfItsChildren) {
  // A 200 x 100 button with a tooltip (screen pixels 100..300 by 100..200) and a text label over
  // its middle (150..250 by 125..175), which is hit before the button and is a frame itself.
  Node& button = Target(100, 100, 200, 100);
  FrameProperties::SetTooltipText(FrameOf(button), "Sell it");
  Node& label = ui->NewText(button, error);
  ExpectCreated();
  Place(label, 50, 25, 100, 50);
  ASSERT_TRUE(label.TextComponent && label.TextComponent->RaycastTarget);
  Platform::Canvas::EventSystem events(Root().OwnerCanvas());
  const int mouse = Platform::Canvas::MousePointerId;
  ASSERT_EQ(events.Raycast({200, 150}), &label);

  for (const Vector2 at : {Vector2{110, 110}, Vector2{200, 150}}) {
    events.PointerMove(mouse, at);
    EXPECT_TRUE(ui->IsTooltipShown()) << at.x;
    EXPECT_EQ(ui->GetTooltipTarget(), &button) << at.x;
  }
  events.PointerMove(mouse, {10, 10});
  EXPECT_FALSE(ui->IsTooltipShown());
  // Straight onto the label from outside, then off it onto the button's edge: still shown.
  events.PointerMove(mouse, {200, 150});
  EXPECT_TRUE(ui->IsTooltipShown());
  EXPECT_EQ(ui->GetTooltipTarget(), &button);
  events.PointerMove(mouse, {290, 190});
  EXPECT_TRUE(ui->IsTooltipShown());
  events.PointerMove(mouse, {400, 400});
  EXPECT_FALSE(ui->IsTooltipShown());
}

TEST_F(FrameTooltip, AFrameDestroyedWhileShowingItsTooltipHidesIt) {
  Node& frame = Target(100, 100, 50, 50);
  FrameOf(frame).Tooltip = "abcd";
  FrameOf(frame).OnPointerEnter();
  ASSERT_TRUE(ui->IsTooltipShown());
  EXPECT_EQ(ui->GetTooltipTarget(), &frame);
  ui->SetTooltipStyle(1);
  Root().OwnerCanvas().Destroy(frame);
  EXPECT_FALSE(ui->IsTooltipShown());
  EXPECT_EQ(ui->GetTooltipTarget(), nullptr);
  ui->UpdateTooltip();  // nothing to place, nothing to crash on
}

TEST_F(FrameTooltip, TheTextFollowsTheLanguagesDirection) {
  Platform::ScopedDataFolder folder;
  Node& frame = Target(100, 100, 50, 50);
  const Platform::Canvas::Text& text = *ui->GetHostNode().Find("Tooltip/Frame/Text")->TextComponent;
  ASSERT_EQ(text.Style.Alignment, Platform::Canvas::TextAlignment::Left) << "the asset's tooltip reads from the left";
  Platform::LocalizationManager::SetCurrentLanguage("Arabic");
  ui->ShowTooltip(frame, "abcd");
  EXPECT_TRUE(text.Style.RightToLeft);
  EXPECT_EQ(text.Style.Alignment, Platform::Canvas::TextAlignment::Right);
  Platform::LocalizationManager::SetCurrentLanguage("English");
  ui->ShowTooltip(frame, "abcd");
  EXPECT_FALSE(text.Style.RightToLeft);
  EXPECT_EQ(text.Style.Alignment, Platform::Canvas::TextAlignment::Left);
  EXPECT_EQ(text.Value, "abcd");
}

TEST_F(FrameTooltip, BackgroundImageFontSizeAndColour) {
  auto sprite = std::make_shared<Platform::Canvas::UiSprite>();
  sprite->Name = "tip";
  std::vector<std::string> asked;
  ui->SetImageLookup([&](const std::string& name) -> std::shared_ptr<const Platform::Canvas::UiSprite> {
    asked.push_back(name);
    return name == "tip" ? sprite : nullptr;
  });
  ui->SetTooltipBackgroundImage("tip");
  ASSERT_TRUE(Box().ImageComponent);
  EXPECT_EQ(Box().ImageComponent->Sprite, sprite);
  ui->SetTooltipBackgroundImage("missing");
  EXPECT_EQ(Box().ImageComponent->Sprite, nullptr) << "an unknown name leaves the box without a sprite";
  EXPECT_EQ(asked, (std::vector<std::string>{"tip", "missing"}));

  ui->SetTooltipFontSize(31);
  ui->SetTooltipTextColor(0.25f, 0.5f, 0.75f);
  const Platform::Canvas::TextStyle& style = ui->GetHostNode().Find("Tooltip/Frame/Text")->TextComponent->Style;
  EXPECT_EQ(style.FontSize, 31);
  EXPECT_EQ(style.FontSizeMin, 31);
  EXPECT_EQ(style.FontSizeMax, 31);
  EXPECT_EQ(style.Color, (Platform::Host::Color{0.25f, 0.5f, 0.75f, 1.0f}));
}

}  // namespace
}  // namespace VORN::Engine::Ui
