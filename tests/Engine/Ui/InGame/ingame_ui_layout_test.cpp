// The layout pass of the script-built UI, on frames made by a windowless host and measured by
// the deterministic text drawer (every glyph 0.5 x the font size wide, lines 1.2 x high).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Ui/InGame/FrameCamera.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Ui {
namespace {

using Platform::Canvas::Node;
using Alignment = InGameUILayoutComponent::AlignmentType;
using Float2 = InGameUILayoutComponent::Float2;

// Fields of the frame component that only the UI.xml attributes and the unit attachments set.
struct Internals : InGameUILayoutComponent {
  // The pointer to member is formed through Internals, which the language demands for a protected
  // member of a base, but its type names the base class. It therefore applies to a frame that is
  // not an Internals, and no Internals object is ever made.
  static float& Ratio(InGameUILayoutComponent& frame) {
    return frame.*(&Internals::m_frameBackgroundImageSizeRatio);
  }
  static Platform::Canvas::OutOfLine<std::string>& Attachment(InGameUILayoutComponent& frame) {
    return frame.*(&Internals::m_attachmentName);
  }
  // Returns a reference, so a test can give a living frame another kind and later put the old one
  // back.
  static FrameType& Type(InGameUILayoutComponent& frame) { return frame.*(&Internals::m_frameType); }
};

// The expected values read this as the centre of a frame relative to the centre of its parent,
// with x to the right and y up. A 100 wide child at the left edge of a 300 wide stack is at -150 +
// 50 = -100.
Float2 Position(const InGameUILayoutComponent& frame) {
  const auto position = frame.GetNode().Transform.AnchoredPosition;
  return {position.x, position.y};
}

Float2 RectSize(const InGameUILayoutComponent& frame) {
  const auto size = frame.GetNode().Transform.SizeDelta;
  return {size.x, size.y};
}

// The test framework builds a new fixture for each test, so no frame, debug switch or logged
// message carries over. Tests can therefore compare exact message counts.
class FrameLayoutTest : public ::testing::Test {
 protected:
  // A failed creation arrives as text in error. EXPECT is used because ASSERT would need a
  // function returning void, so a failure here is recorded and the test still goes on to use the
  // node.
  InGameUILayoutComponent& Make(FrameType type, Node& parent) {
    std::string error;
    Node& node = ui->NewOfType(type, parent, error);
    EXPECT_EQ(error, "");
    return *InGameUILayoutComponent::Of(node);
  }
  // Several frames may share the root, because the tests start the layout at their own frame and
  // not at the root.
  InGameUILayoutComponent& Make(FrameType type) { return Make(type, ui->GetRoot()); }
  InGameUILayoutComponent& Make(FrameType type, InGameUILayoutComponent& parent) {
    return Make(type, parent.GetNode());
  }
  // A frame of fixed size (minimum = maximum).
  InGameUILayoutComponent& Fixed(InGameUILayoutComponent& parent, float width, float height) {
    // With both limits equal, clamping gives the same size for any offer. The limits are plain
    // fields: changing them later does not mark the frame dirty.
    InGameUILayoutComponent& frame = Make(FrameType::Frame, parent);
    frame.MinWidth = width;
    frame.MaxWidth = width;
    frame.MinHeight = height;
    frame.MaxHeight = height;
    return frame;
  }

  std::unique_ptr<InGameUi> ui = InGameUi::CreateStandalone();
  Platform::CapturingLogSink log;
};

TEST_F(FrameLayoutTest, ClampAndOffsetFollowTheirRules) {
  struct Clamp {
    float value, min;
    std::optional<float> max;
    float expected;
  };
  // The first case fixes the order of the two limits: 5 is raised to 10 and then cut to 8.
  // Applying the maximum first would end at 10. A missing maximum means no upper limit.
  for (const Clamp& c : {Clamp{5, 10, 8, 8},  // the maximum wins over the minimum
                         Clamp{5, 10, std::nullopt, 10}, Clamp{50, 10, std::nullopt, 50}, Clamp{50, 10, 20, 20},
                         Clamp{15, 10, 20, 15}}) {
    EXPECT_EQ(InGameUILayoutComponent::ClampValue(c.value, c.min, c.max), c.expected) << c.value;
  }
  // Container 100, item 20, paddings 10 (start) and 30 (end).
  EXPECT_EQ(InGameUILayoutComponent::CalculateOffset(100, 20, 10, 30, Alignment::End), 10.0f);
  // Offsets run from the container's centre to the item's centre. Start is -50 + 10 + 10 = -30,
  // End is 50 - 30 - 10 = 10, and Center is the middle of the padded area from -40 to 20, which is
  // -10.
  EXPECT_EQ(InGameUILayoutComponent::CalculateOffset(100, 20, 10, 30, Alignment::Start), -30.0f);
  EXPECT_EQ(InGameUILayoutComponent::CalculateOffset(100, 20, 10, 30, Alignment::Center), -10.0f);
}

TEST_F(FrameLayoutTest, AnHStackGivesItsMatchingChildTheWidthTheOthersLeave) {
  struct Case {
    float fixedWidth;
    float matchWidth, fixedX, matchX;
  };
  // With 100 fixed, 300 - 100 = 200 is left. The fixed child is centred at -150 + 50 = -100 and
  // the matching one at -150 + 100 + 100 = 50. With 200 fixed the centres are -150 + 100 = -50 and
  // -150 + 200 + 50 = 100.
  for (const Case& c : {Case{100, 200, -100, 50}, Case{200, 100, -50, 100}}) {
    InGameUILayoutComponent& stack = Make(FrameType::HStack);
    InGameUILayoutComponent& fixed = Fixed(stack, c.fixedWidth, 40);
    InGameUILayoutComponent& match = Make(FrameType::Frame, stack);
    match.MatchParentWidth = true;

    // The matching child uses up the whole offered width, so the stack is 300 wide, while its
    // height comes from the 40 high child and not from the 100 offered.
    const Float2 size = stack.UpdateLayout(300, 100);
    EXPECT_EQ(fixed.GetLastLayoutSize().x, c.fixedWidth);
    EXPECT_EQ(match.GetLastLayoutSize().x, c.matchWidth);
    EXPECT_EQ(RectSize(match).x, c.matchWidth);
    EXPECT_EQ(Position(fixed).x, c.fixedX);
    EXPECT_EQ(Position(match).x, c.matchX);
    EXPECT_EQ(Position(fixed).y, 0.0f);
    EXPECT_EQ(size.x, 300.0f);
    EXPECT_EQ(size.y, 40.0f);
    EXPECT_EQ(RectSize(stack).x, 300.0f);
  }
}

TEST_F(FrameLayoutTest, StacksPackFromTheirStartEdgeInTheirOrder) {
  for (bool reverse : {false, true}) {
    InGameUILayoutComponent& stack = Make(FrameType::VStack);
    stack.ReverseLayoutOrder = reverse;
    stack.PaddingTop = 4;
    stack.PaddingBottom = 6;
    stack.Spacing = 2;
    stack.HorizontalAlignment = Alignment::Start;
    InGameUILayoutComponent& first = Fixed(stack, 10, 10);
    InGameUILayoutComponent& second = Fixed(stack, 20, 20);
    InGameUILayoutComponent& third = Fixed(stack, 30, 30);
    // The child's own alignment overrides the Start that the stack sets for its children.
    third.HorizontalAlignmentInParent = Alignment::End;
    second.HorizontalOffset = 99;  // stacks ignore the children's offsets
    second.VerticalOffset = 99;

    const Float2 size = stack.UpdateLayout(200, 500);
    // 4 + 6 + 2 x 2 + 60 high, as wide as the widest child.
    EXPECT_EQ(size.x, 30.0f);
    EXPECT_EQ(size.y, 74.0f);
    const float half = 37;
    if (!reverse) {
      // Going down from the top edge at 37, the children begin after 4, then 4 + 10 + 2 = 16, then
      // 16 + 20 + 2 = 38. Half the child's height more leads to its centre. The third ends at 68,
      // which leaves the bottom padding of 6.
      EXPECT_EQ(Position(first).y, half - 4 - 5);
      EXPECT_EQ(Position(second).y, half - 16 - 10);
      EXPECT_EQ(Position(third).y, half - 38 - 15);
    } else {
      // In reverse order the starts are 4, then 4 + 30 + 2 = 36, then 36 + 20 + 2 = 58.
      EXPECT_EQ(Position(third).y, half - 4 - 15);  // the last child at the top
      EXPECT_EQ(Position(second).y, half - 36 - 10);
      EXPECT_EQ(Position(first).y, half - 58 - 5);
    }
    // The stack is 30 wide, so its left edge is at -15 and the centres of the 10 and 20 wide
    // children are at -15 + 5 and -15 + 10.
    EXPECT_EQ(Position(first).x, -10.0f);   // start: left edge
    EXPECT_EQ(Position(second).x, -5.0f);
    EXPECT_EQ(Position(third).x, 0.0f);     // end: right edge, and the widest anyway
  }

  InGameUILayoutComponent& row = Make(FrameType::HStack);
  row.ReverseLayoutOrder = true;
  // Vertically End is the top and Start the bottom, because y grows upwards.
  row.VerticalAlignment = Alignment::End;
  InGameUILayoutComponent& left = Fixed(row, 10, 10);
  InGameUILayoutComponent& right = Fixed(row, 30, 30);
  row.UpdateLayout(500, 500);
  // The row is 40 wide and begins with its last child: -20 + 15 = -5, then -20 + 30 + 5 = 15. The
  // 10 high child touches the top of the 30 high row at 15 - 5 = 10.
  EXPECT_EQ(Position(right).x, -5.0f);
  EXPECT_EQ(Position(left).x, 15.0f);
  EXPECT_EQ(Position(left).y, 10.0f);  // top edge
}

TEST_F(FrameLayoutTest, AnEmptyStackMeasuresItsPaddingsLessOneSpacing) {
  for (FrameType type : {FrameType::HStack, FrameType::VStack}) {
    InGameUILayoutComponent& stack = Make(type);
    stack.PaddingLeft = stack.PaddingRight = stack.PaddingTop = stack.PaddingBottom = 10;
    // The number of spacings is the number of children less one, and this also holds for no
    // children, where it takes one spacing away.
    stack.Spacing = 5;
    const Float2 size = stack.UpdateLayout(300, 300);
    // Along the stack 10 + 10 - 5; across it the paddings.
    EXPECT_EQ(type == FrameType::HStack ? size.x : size.y, 15.0f);
    EXPECT_EQ(type == FrameType::HStack ? size.y : size.x, 20.0f);
  }
}

TEST_F(FrameLayoutTest, AFrameOverlaysItsChildrenWithinPaddingsAndLimits) {
  InGameUILayoutComponent& frame = Make(FrameType::Frame);
  frame.PaddingLeft = 10;
  frame.PaddingRight = 20;
  frame.PaddingTop = 5;
  frame.PaddingBottom = 15;
  frame.HorizontalAlignment = Alignment::End;
  frame.VerticalAlignment = Alignment::Start;
  InGameUILayoutComponent& small = Fixed(frame, 40, 10);
  InGameUILayoutComponent& wide = Make(FrameType::Frame, frame);
  wide.MatchParentWidth = true;  // takes what the frame offers inside its paddings
  wide.MinHeight = 30;
  wide.HorizontalAlignmentInParent = Alignment::Center;
  wide.HorizontalOffset = 3;
  wide.VerticalOffset = -2;

  // Inside the paddings 130 - 30 = 100 by 400 - 20 = 380 is offered. The matching child brings the
  // width back to 130. The height is the tallest child plus the paddings, 30 + 20 = 50, and the
  // children's offsets do not add to it.
  const Float2 size = frame.UpdateLayout(130, 400);
  EXPECT_EQ(wide.GetLastAllocation().x, 100.0f);
  EXPECT_EQ(wide.GetLastAllocation().y, 380.0f);
  EXPECT_EQ(size.x, 130.0f);
  EXPECT_EQ(size.y, 50.0f);
  // End keeps the right padding: half the width, less 20 of padding, less half of the 40 wide
  // child, gives 25. Start vertically rests on the bottom padding: -25 + 15 + 5 = -5.
  EXPECT_EQ(Position(small).x, 65.0f - 20 - 20);
  EXPECT_EQ(Position(small).y, 5.0f + 15 - 25);
  // Centring happens between the paddings, so unequal ones move the centre by (10 - 20) / 2 = -5
  // before the child's own offset of 3 is added. The vertical offset of -2 moves the child down.
  EXPECT_EQ(Position(wide).x, (10.0f - 20) / 2 + 3);
  EXPECT_EQ(Position(wide).y, 15.0f + 15 - 25 - 2);

  // Matching the parent compares with the unclamped offer, so it passes the maximum; a mask
  // takes exactly its clamped offer, match switches or not.
  InGameUILayoutComponent& matching = Make(FrameType::Frame);
  matching.MatchParentWidth = true;
  matching.MaxWidth = 100;
  EXPECT_EQ(matching.UpdateLayout(300, 50).x, 300.0f);
  InGameUILayoutComponent& mask = Make(FrameType::Mask);
  mask.MatchParentWidth = true;
  mask.MaxWidth = 100;
  InGameUILayoutComponent& masked = Fixed(mask, 500, 500);
  masked.IgnoreLayoutAsChild = true;  // a mask lays out ignored children too
  // The child is larger than the mask and sticks out at the right: its centre is at -50 + 250 =
  // 200. Its allocation is still the mask's 100.
  masked.HorizontalAlignmentInParent = Alignment::Start;
  EXPECT_EQ(mask.UpdateLayout(300, 50).x, 100.0f);
  EXPECT_EQ(mask.UpdateLayout(300, 50).y, 50.0f);
  EXPECT_EQ(masked.GetLastAllocation().x, 100.0f);
  EXPECT_EQ(Position(masked).x, 200.0f);
}

TEST_F(FrameLayoutTest, ATextTakesItsPreferredWidthUpToTheOfferAndGrowsDownwards) {
  InGameUILayoutComponent& text = Make(FrameType::Text);
  Platform::Canvas::Text& element = *text.GetTextElement();
  element.Style.FontSize = 20;  // glyphs 10 wide, lines 24 high
  element.Style.Wrap = true;
  // Four words of 9 glyphs, one of 10 and four blanks make the 50 glyphs.
  element.Value = "xxxxxxxxx xxxxxxxxx xxxxxxxxx xxxxxxxxx xxxxxxxxxx";  // 50 glyphs: 500 unwrapped

  const Float2 wide = text.UpdateLayout(1000, 30);
  EXPECT_EQ(wide.x, 500.0f);
  EXPECT_EQ(wide.y, 24.0f);
  // A line holds 20 glyphs at most. Two words with their blank take 19, and a third would need 29,
  // so the lines are 19, 19 and 10 glyphs long.
  const Float2 narrow = text.UpdateLayout(200, 30);
  EXPECT_EQ(narrow.x, 190.0f);  // the widest wrapped line: two words and a blank
  EXPECT_EQ(narrow.y, 72.0f);   // three lines, past the offered 30
  // The minimum widens the frame from 190 to 200 without changing the line breaks, so the height
  // stays at three lines.
  text.MinWidth = 200;
  EXPECT_EQ(text.UpdateLayout(200, 30).x, 200.0f);
  EXPECT_EQ(RectSize(text).x, 200.0f);
  EXPECT_EQ(RectSize(text).y, 72.0f);
}

TEST_F(FrameLayoutTest, AGridFillsRowsFromTheTopAndCentresItsBlock) {
  InGameUILayoutComponent& grid = Make(FrameType::Grid);
  grid.SetGridCellWidth(100);
  grid.SetGridCellHeight(100);
  grid.Spacing = 10;
  std::vector<InGameUILayoutComponent*> cells;
  for (int i = 0; i < 7; ++i) cells.push_back(&Fixed(grid, 40, 20));
  cells[1]->HorizontalAlignmentInParent = Alignment::Start;
  cells[1]->VerticalAlignmentInParent = Alignment::End;

  // One spacing is added to the offer because the last column has none after it: 3 x 100 + 2 x 10
  // = 320 fits exactly. Seven children in three columns need three rows, which makes the height
  // 320 as well.
  const Float2 size = grid.UpdateLayout(320, 1000);  // trunc(330 / 110) = 3 columns, 3 rows
  EXPECT_EQ(size.x, 320.0f);
  EXPECT_EQ(size.y, 320.0f);
  EXPECT_EQ(cells[0]->GetLastAllocation().x, 100.0f);
  // Column centres are 110 apart, a cell plus a spacing, so the first is at -160 + 50 = -110. Rows
  // go down from 110 by the same step.
  EXPECT_EQ(Position(*cells[0]).x, -110.0f);
  EXPECT_EQ(Position(*cells[0]).y, 110.0f);
  EXPECT_EQ(Position(*cells[1]).x, 0.0f + 20 - 50);  // left in its cell
  EXPECT_EQ(Position(*cells[1]).y, 110.0f + 50 - 10);  // top of its cell
  EXPECT_EQ(Position(*cells[2]).x, 110.0f);
  EXPECT_EQ(Position(*cells[3]).x, -110.0f);
  EXPECT_EQ(Position(*cells[3]).y, 0.0f);
  EXPECT_EQ(Position(*cells[6]).x, -110.0f);  // the seventh starts the third row at the left
  EXPECT_EQ(Position(*cells[6]).y, -110.0f);

  // Never more columns than children; the block is centred in a wider grid.
  InGameUILayoutComponent& pair = Make(FrameType::Grid);
  pair.SetGridCellWidth(100);
  pair.SetGridCellHeight(50);
  pair.Spacing = 10;
  pair.MatchParentWidth = true;
  InGameUILayoutComponent& a = Fixed(pair, 100, 50);
  InGameUILayoutComponent& b = Fixed(pair, 100, 50);
  // The offer has room for trunc(1010 / 110) = 9 columns, but two children make two. The block is
  // 2 x 100 + 10 = 210 wide and its first centre is at -105 + 50 = -55. Nine columns would put it
  // at -490 + 50 = -440.
  const Float2 pairSize = pair.UpdateLayout(1000, 1000);
  EXPECT_EQ(pairSize.x, 1000.0f);
  EXPECT_EQ(pairSize.y, 50.0f);
  EXPECT_EQ(Position(a).x, -55.0f);
  EXPECT_EQ(Position(b).x, 55.0f);
  EXPECT_EQ(Position(b).y, 0.0f);

  InGameUILayoutComponent& empty = Make(FrameType::Grid);
  empty.SetGridCellWidth(100);
  empty.SetGridCellHeight(100);
  empty.PaddingLeft = 7;
  EXPECT_EQ(empty.UpdateLayout(500, 500).x, 7.0f);
}

TEST_F(FrameLayoutTest, AFrameWhoseLayoutFailsIsLoggedAndTheRestOfThePassGoesOn) {
  InGameUILayoutComponent& root = Make(FrameType::Frame);
  root.MatchParentWidth = true;
  InGameUILayoutComponent& grid = Make(FrameType::Grid, root);
  grid.SetGridCellWidth(100);  // no cell height
  InGameUILayoutComponent& cell = Fixed(grid, 10, 10);
  InGameUILayoutComponent& sibling = Fixed(root, 60, 30);
  sibling.HorizontalAlignmentInParent = Alignment::Start;

  // The failed grid adds nothing, so the height is the sibling's 30. The sibling is still placed,
  // at -100 + 30 = -70.
  const Float2 size = root.UpdateLayout(200, 200);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error).size(), 1u);
  // The count above is an EXPECT and does not stop the test, so at() is used: on an empty list it
  // throws instead of reading past the end.
  EXPECT_NE(log.Messages(Platform::LogLevel::Error).at(0).find("Grid frame's cell width and cell height must be set."),
            std::string::npos);
  EXPECT_EQ(cell.GetLastAllocation().x, 0.0f);  // no child touched
  EXPECT_EQ(size.x, 200.0f);
  EXPECT_EQ(size.y, 30.0f);
  EXPECT_EQ(Position(sibling).x, -70.0f);
  // Recorded as laid out: not tried again until marked dirty or offered another size.
  root.IsDirty = true;
  // UpdateLayout always lays out the frame it is called on, while children pass the check for
  // dirtiness and offer. The grid is clean and gets the same offer, so it reports nothing new.
  root.UpdateLayout(200, 200);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error).size(), 1u);
  grid.SetGridCellHeight(100);
  // The mark on the grid itself is needed, since the root's layout alone would again skip it.
  grid.IsDirty = true;
  root.UpdateLayout(200, 200);
  EXPECT_EQ(grid.GetLastLayoutSize().x, 100.0f);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error).size(), 1u);

  // A kind outside the sixteen fails the same way, after its allocation was recorded.
  InGameUILayoutComponent& odd = Fixed(root, 10, 10);
  // This first layout leaves a size of 10, which the failing one below must return unchanged.
  odd.UpdateLayout(50, 50);
  Internals::Type(odd) = static_cast<FrameType>(16);
  odd.IsDirty = true;
  EXPECT_EQ(odd.UpdateLayoutIfDirty(70, 70).x, 10.0f);
  EXPECT_EQ(odd.GetLastAllocation().x, 70.0f);
  EXPECT_FALSE(odd.IsDirty);
  // ASSERT ends the test here if the second message is absent, so that the next line cannot index
  // past the end.
  ASSERT_EQ(log.Messages(Platform::LogLevel::Error).size(), 2u);
  EXPECT_NE(log.Messages(Platform::LogLevel::Error)[1].find("Unimplemented frame type: 16"), std::string::npos);
  // The real kind is put back before the fixture takes the frame apart.
  Internals::Type(odd) = FrameType::Frame;
}

TEST_F(FrameLayoutTest, ABackgroundRatioKeepsTheSpriteShapeAroundTheChildren) {
  InGameUILayoutComponent& frame = Make(FrameType::Frame);
  auto sprite = std::make_shared<Platform::Canvas::UiSprite>();
  sprite->Width = 200;
  sprite->Height = 100;
  frame.GetNode().ImageComponent.emplace();
  frame.GetNode().ImageComponent->Sprite = sprite;
  Internals::Ratio(frame) = 0.5f;
  Fixed(frame, 150, 20);

  // The ratio scales the 200 x 100 sprite to 100 x 50. The larger factor is taken so that both
  // sides cover the children: 100 x 1.5 = 150 and 50 x 1.5 = 75.
  Float2 size = frame.UpdateLayout(1000, 1000);  // k = max(150 / 100, 20 / 50) = 1.5
  EXPECT_EQ(size.x, 150.0f);
  EXPECT_EQ(size.y, 75.0f);
  // The maximum cuts 150 to 120, and the height shrinks by the same 120 / 150, from 75 to 60, so
  // the shape is kept.
  frame.MaxWidth = 120;
  size = frame.UpdateLayout(1000, 1000);  // shrunk by 0.8
  EXPECT_EQ(size.x, 120.0f);
  EXPECT_EQ(size.y, 60.0f);
  Fixed(frame, 10, 10).GetNode().SetActive(false);
  frame.GetNode().ImageComponent->Sprite.reset();  // no sprite: the children alone
  frame.MaxWidth.reset();
  size = frame.UpdateLayout(1000, 1000);
  EXPECT_EQ(size.x, 150.0f);
  EXPECT_EQ(size.y, 20.0f);
}

TEST_F(FrameLayoutTest, AnAttachedChildTakesTheWholeOfferAndStaysWhereItsUnitPutsIt) {
  InGameUILayoutComponent& frame = Make(FrameType::Frame);
  frame.MaxWidth = 100;
  frame.PaddingLeft = 10;
  InGameUILayoutComponent& attached = Make(FrameType::Frame, frame);
  attached.MinWidth = 500;
  Internals::Attachment(attached) = "unit";
  // Set before the layout, so that the position checks below show that the pass leaves it alone.
  attached.GetNode().Transform.AnchoredPosition = {7, 8};
  const Float2 size = frame.UpdateLayout(300, 200);
  // Neither the frame's maximum of 100 nor its left padding reduces what the attached child is
  // offered.
  EXPECT_EQ(attached.GetLastAllocation().x, 300.0f);
  EXPECT_EQ(size.x, 0.0f);  // no other child: the paddings enter only with a child
  EXPECT_EQ(Position(attached).x, 7.0f);
  EXPECT_EQ(Position(attached).y, 8.0f);
}

TEST_F(FrameLayoutTest, AFrameIsLaidOutAgainOnlyWhenDirtyForcedOrOfferedAnotherSize) {
  InGameUILayoutComponent& root = Make(FrameType::HStack);
  InGameUILayoutComponent& leaf = Fixed(root, 50, 50);
  root.UpdateLayout(300, 100);
  ASSERT_EQ(root.GetLastLayoutSize().x, 50.0f);

  struct Case {
    const char* what;
    float width;
    bool dirty, force;
    bool laidOut;
  };
  // This is the next float above 300. A new layout for so small a step shows that offers are
  // compared exactly, without a tolerance.
  const float next = std::nextafter(300.0f, 1000.0f);
  for (const Case& c : {Case{"unchanged", 300, false, false, false}, Case{"dirty", 300, true, false, true},
                        Case{"forced", 300, false, true, true}, Case{"one step wider", next, false, false, true}}) {
    // Brings the cache back to a 50 wide leaf under an offer of 300 x 100, the state that each
    // case starts from.
    root.UpdateLayout(300, 100);
    leaf.MinWidth = 80;
    leaf.MaxWidth = 80;  // changed without a mark
    // Both marks are needed: with only the root dirty, the leaf would get its old offer and return
    // its cached 50. ForceLayout belongs to the host, so it reaches the leaf without marks.
    root.IsDirty = c.dirty;
    leaf.IsDirty = c.dirty;
    ui->ForceLayout = c.force;
    const Float2 size = root.UpdateLayoutIfDirty(c.width, 100);
    ui->ForceLayout = false;
    EXPECT_EQ(size.x, c.laidOut ? 80.0f : 50.0f) << c.what;
    EXPECT_FALSE(root.IsDirty) << c.what;
    leaf.MinWidth = 50;
    leaf.MaxWidth = 50;
    // The marks let the layout at the start of the next case measure the restored leaf again.
    root.IsDirty = leaf.IsDirty = true;
  }

  // A dirty leaf deep in a clean tree: only the path down to it is laid out again.
  root.UpdateLayout(300, 100);
  InGameUILayoutComponent& other = Fixed(root, 20, 20);
  root.IsDirty = true;
  root.UpdateLayout(300, 100);
  other.MinWidth = 30;
  other.MaxWidth = 30;  // not marked: keeps its cached size
  leaf.MinWidth = 60;
  leaf.MaxWidth = 60;
  // The leaf's mark does not climb by itself in this test, so the path down to it is marked by
  // hand, root included.
  leaf.IsDirty = root.IsDirty = true;
  // The sum is the new 60 plus the cached 20. Measuring the other child again would give 90.
  EXPECT_EQ(root.UpdateLayoutIfDirty(300, 100).x, 80.0f);
}

TEST_F(FrameLayoutTest, ScrollContentIsSizedByItsChildrenAndMatchingChildrenAreReported) {
  struct Case {
    FrameType type;
    bool width, height;
  };
  for (const Case& c : {Case{FrameType::HScroll, true, false}, Case{FrameType::VScroll, false, true},
                        Case{FrameType::Scroll, true, true}}) {
    // The messages are compared as a whole list, so those of the previous case must go first.
    log.Clear();
    InGameUILayoutComponent& scroll = Make(c.type);
    // Children belong to the content frame, not to the scroll frame. The scroll keeps its offered
    // size, while the content may grow past it.
    InGameUILayoutComponent& content = *scroll.GetScrollContent();
    InGameUILayoutComponent& child = Fixed(content, 500, 400);
    // Both switches are set for all three kinds, so the test also sees that a kind does not
    // complain about the direction in which it does not scroll.
    child.MatchParentWidth = child.MatchParentHeight = true;
    const Float2 size = scroll.UpdateLayout(200, 100);
    EXPECT_EQ(size.x, 200.0f);
    EXPECT_EQ(size.y, 100.0f);
    EXPECT_EQ(content.GetLastAllocation().x, 200.0f);
    EXPECT_GE(content.GetLastLayoutSize().x, 500.0f);
    const std::string name(FrameTypeName(c.type));
    std::vector<std::string> expected;
    if (c.width)
      expected.push_back(name + " children cannot use MatchParentWidth but must have explicit width instead.");
    if (c.height)
      expected.push_back(name + " children cannot use MatchParentHeight but must have explicit height instead.");
    // Comparing whole lists checks the number and order of the messages too: Scroll reports the
    // width before the height.
    EXPECT_EQ(log.Messages(Platform::LogLevel::Error), expected) << name;
  }
}

TEST_F(FrameLayoutTest, ChildrenThatAreOffIgnoredOrNotFramesAreLeftOut) {
  InGameUILayoutComponent& stack = Make(FrameType::HStack);
  InGameUILayoutComponent& shown = Fixed(stack, 10, 10);
  Fixed(stack, 100, 100).GetNode().SetActive(false);
  Fixed(stack, 100, 100).IgnoreLayoutAsChild = true;
  stack.GetNode().CreateChild("decoration");  // a plain node: logged, skipped
  // Counting any of the three left-out children would change the result, since two are 100 wide
  // and the plain node has no layout component.
  EXPECT_EQ(stack.UpdateLayout(300, 300).x, 10.0f);
  EXPECT_EQ(Position(shown).x, 0.0f);
  const auto errors = log.Messages(Platform::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("\"decoration\""), std::string::npos);
}

TEST_F(FrameLayoutTest, AnInputTakesItsClampedOffer) {
  InGameUILayoutComponent& input = Make(FrameType::Input);
  input.MaxWidth = 150;
  EXPECT_EQ(input.UpdateLayout(300, 40).x, 150.0f);
  EXPECT_EQ(input.UpdateLayout(300, 40).y, 40.0f);
}

TEST_F(FrameLayoutTest, TheTextDebugModesShowTheTextBoxAndALongText) {
  InGameUILayoutComponent& text = Make(FrameType::Text);
  // The text goes in through the component, which has to keep it: the long text replaces the
  // element's value, and the real one must come back afterwards.
  text.SetText("ab");
  Platform::Canvas::Text& element = *text.GetTextElement();
  element.Style.FontSize = 20;
  // Without wrapping and with an offer of 2000, each text stays on one line, so the width is
  // simply the glyph count times 10.
  element.Style.Wrap = false;
  EXPECT_EQ(text.UpdateLayout(2000, 100).x, 20.0f);
  EXPECT_EQ(text.GetTextHighlight(), nullptr);

  ui->HighlightText = true;
  ui->LongTextTest = 1;
  EXPECT_EQ(text.UpdateLayout(2000, 100).x, 720.0f);  // 72 glyphs
  EXPECT_EQ(element.Value, InGameUILayoutComponent::LongTextTestContent);
  Node* highlight = text.GetTextHighlight();
  ASSERT_NE(highlight, nullptr);
  EXPECT_EQ(highlight->Name(), "highlight");
  EXPECT_EQ(highlight->Parent(), &text.GetNode());
  // Anchors spread over the parent with a size delta of 0 make the highlight follow its parent's
  // rectangle, so it needs no size of its own.
  EXPECT_EQ(highlight->Transform.AnchorMin.x, 0.0f);
  EXPECT_EQ(highlight->Transform.AnchorMax.y, 1.0f);
  EXPECT_EQ(highlight->Transform.SizeDelta.x, 0.0f);
  ASSERT_TRUE(highlight->ImageComponent.has_value());
  EXPECT_EQ(highlight->ImageComponent->Color.r, 1.0f);
  EXPECT_EQ(highlight->ImageComponent->Color.g, 0.0f);
  EXPECT_EQ(highlight->ImageComponent->Color.a, 0.5f);
  // The highlight covers the frame's own rectangle.
  EXPECT_EQ(highlight->LocalRect().Width, 720.0f);

  ui->HighlightText = false;
  ui->LongTextTest = -1;
  EXPECT_EQ(text.UpdateLayout(2000, 100).x, 20.0f);  // the real text again
  // Switching the mode off hides the node and does not destroy it, so the pointer stays valid and
  // the same node can be shown again.
  EXPECT_FALSE(highlight->ActiveSelf());
  ui->HighlightText = true;
  ui->LongTextTest = 0;
  text.UpdateLayout(2000, 100);
  EXPECT_EQ(text.GetTextHighlight(), highlight);  // made once
  EXPECT_TRUE(highlight->ActiveSelf());
  ui->HighlightText = false;
}

TEST_F(FrameLayoutTest, AnAutoSizedCameraFrameGetsATextureOfItsWholePixels) {
  InGameUILayoutComponent& camera = Make(FrameType::Camera);
  ASSERT_NE(camera.GetFrameCamera(), nullptr);
  // The minimum wins over the offer of 10, so the frame is 100.7 x 50.2. The fractions are cut off
  // for the texture: 100 x 50.
  camera.MinWidth = 100.7f;
  camera.MinHeight = 50.2f;
  camera.UpdateLayout(10, 10);
  EXPECT_EQ(camera.GetFrameCamera()->Target->Width, 1);  // auto size off: the texture stays

  camera.SetCameraFrameAutoSize(true);
  // The depth setting has to survive the change of texture, so it is noted before the first
  // replacement.
  const int depth = camera.GetFrameCamera()->Target->DepthBits;
  camera.UpdateLayout(10, 10);
  const auto first = camera.GetFrameCamera()->Target;
  EXPECT_EQ(first->Width, 100);
  EXPECT_EQ(first->Height, 50);
  EXPECT_EQ(first->DepthBits, depth);
  camera.UpdateLayout(10, 10);  // a new texture at every layout, the same size
  EXPECT_NE(camera.GetFrameCamera()->Target, first);
  EXPECT_EQ(camera.GetFrameCamera()->Target->Width, 100);

  // Half a pixel is cut to a width of 0. One such side is enough to keep the old texture, as the
  // height is still 50.2.
  camera.MinWidth = 0.5f;  // under one pixel: the texture stays
  const auto kept = camera.GetFrameCamera()->Target;
  camera.UpdateLayout(10, 10);
  EXPECT_EQ(camera.GetFrameCamera()->Target, kept);
}

}  // namespace
}  // namespace VORN::Engine::Ui
