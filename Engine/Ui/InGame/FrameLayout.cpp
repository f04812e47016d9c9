// The layout pass of the script-built UI: one recursive measure-and-place walk in
// single-precision floats. Every expression below keeps the order of its terms on purpose, so
// that the results equal the same computation done by hand in float (the project builds with
// -ffp-contract=off and never with fast-math).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Ui/InGame/FrameCamera.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Ui {
namespace {

using Platform::Canvas::Node;
using AlignmentType = InGameUILayoutComponent::AlignmentType;

// The smallest positive float: any change of an allocation at all lays the frame out again.
constexpr float RelayoutEpsilon = std::numeric_limits<float>::denorm_min();
// Stands for "no limit" in the background fit of UpdateFrameLayout: an axis within its maximum
// yields this value, so std::min picks the other axis, and when both yield it the test fit < 1
// fails.
constexpr float LargestFloat = std::numeric_limits<float>::max();

// A float converted toward zero to a 32-bit integer, saturated at the integer range (0 for
// NaN) instead of the undefined conversion of an out-of-range value.
std::int32_t TruncateToInt32(float value) noexcept {
  // NaN must leave first: both range comparisons below are false for it, so it would reach the
  // cast.
  if (std::isnan(value)) return 0;
  // The bound is 2^31, which a float holds exactly. The largest 32-bit integer, 2^31 - 1, has no
  // float of its own, hence >= against the next power of two.
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The offset of an item inside one grid cell, by its alignment.
float CellOffset(float cellSize, float itemSize, AlignmentType alignment) noexcept {
  // Measured from the centre of the cell to the centre of the item. A 60 wide item in a 100 wide
  // cell gets 50 - 30 = 20 for End, -20 for Start and 0 for Center. An item larger than its cell
  // flips the signs and sticks out on the side opposite its alignment.
  switch (alignment) {
    case AlignmentType::End:
      return cellSize / 2 - itemSize / 2;
    case AlignmentType::Start:
      return itemSize / 2 - cellSize / 2;
    case AlignmentType::Center:
      break;
  }
  return 0.0f;
}

// Positions run from the centre of the parent to the centre of the child, x growing to the right
// and y upward. That is why the callers subtract half the container width from a left-based cursor
// and start from plus half the height for a top-based one.
void SetPosition(InGameUILayoutComponent& child, float x, float y) noexcept {
  child.GetNode().Transform.AnchoredPosition = {x, y};
}

}  // namespace

// The maximum is applied last and so wins over a larger minimum: value 5 with minimum 20 and
// maximum 10 gives 10. Without a maximum there is no upper bound.
float InGameUILayoutComponent::ClampValue(float value, float minValue, std::optional<float> maxValue) noexcept {
  if (value < minValue) value = minValue;
  if (maxValue && value > *maxValue) value = *maxValue;
  return value;
}

// Container 200, item 50, start padding 10 and end padding 20 give End 100 - 20 - 25 = 55, Start
// 25 + 10 - 100 = -65 and Center (10 - 20) / 2 = -5. For the vertical axis the callers pass the
// bottom padding as the start, so Start means the bottom edge and End the top.
float InGameUILayoutComponent::CalculateOffset(float containerSize, float itemSize, float paddingStart,
                                               float paddingEnd, AlignmentType alignment) noexcept {
  switch (alignment) {
    case AlignmentType::End:
      return containerSize / 2 - paddingEnd - itemSize / 2;
    case AlignmentType::Start:
      return itemSize / 2 + paddingStart - containerSize / 2;
    case AlignmentType::Center:
      break;
  }
  return (paddingStart - paddingEnd) / 2;
}

// Reads the size the child got from its latest layout, so the child must have been laid out with
// this target first. A child that asked to match but came out larger, because its content needs
// more, fails the test and keeps its size.
bool InGameUILayoutComponent::LayoutMatchesParentWidth(const InGameUILayoutComponent& layout, float target) noexcept {
  return layout.MatchParentWidth && std::fabs(layout.m_lastSize.x - target) <= MatchParentThreshold;
}

bool InGameUILayoutComponent::LayoutMatchesParentHeight(const InGameUILayoutComponent& layout, float target) noexcept {
  return layout.MatchParentHeight && std::fabs(layout.m_lastSize.y - target) <= MatchParentThreshold;
}

// There are two kinds of false. An inactive child or one without a frame component leaves layout
// null, while an ignored child still returns its component. UpdateMaskLayout relies on that
// difference to lay out ignored children too.
bool InGameUILayoutComponent::ShouldLayoutChild(Node& child, InGameUILayoutComponent*& layout) const {
  layout = nullptr;
  if (!child.ActiveSelf()) return false;
  layout = Of(child);
  if (layout == nullptr) {
    Platform::Log::Error("UI frame \"" + m_node->Name() + "\" has an active child \"" + child.Name() +
                         "\" that is not a UI frame; the layout leaves it out.");
    return false;
  }
  return !layout->IgnoreLayoutAsChild;
}

// The entry point a parent uses for its children. A clean frame offered the same allocation
// returns its cached size and its subtree isn't walked, so a dirty descendant is reached only when
// the frames above it are laid out as well.
InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateLayoutIfDirty(float width, float height) {
  // A frame may have no host; then nothing forces it and only its own flag and allocation count.
  const bool forced = m_inGameUi != nullptr && m_inGameUi->ForceLayout;
  if (forced || IsDirty || std::fabs(width - m_lastAllocatedWidth) > RelayoutEpsilon ||
      std::fabs(height - m_lastAllocatedHeight) > RelayoutEpsilon)
    return UpdateLayout(width, height);
  return m_lastSize;
}

InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateLayout(float width, float height) {
  // The allocation is recorded and the flag cleared before the dispatch, so a frame marked dirty
  // while its own layout runs stays marked for the next pass.
  m_lastAllocatedWidth = width;
  m_lastAllocatedHeight = height;
  IsDirty = false;
  try {
    // The assignment happens only when the dispatch returns. After an exception m_lastSize still
    // holds the earlier result, which the parent then uses for measuring and placing.
    m_lastSize = DispatchLayout(width, height);
  } catch (const std::exception& error) {
    // One broken frame must not stop the rest of the pass: it keeps its last size, and since its
    // allocation was recorded it is laid out again only once marked dirty or offered another size.
    Platform::Log::Error("Layout of UI frame \"" + m_node->Name() + "\" failed: " + error.what());
  }
  return m_lastSize;
}

InGameUILayoutComponent::Float2 InGameUILayoutComponent::DispatchLayout(float width, float height) {
  switch (m_frameType) {
    case FrameType::Frame:
    case FrameType::Button:
    case FrameType::Highlight:
      return UpdateFrameLayout(width, height);
    // A joystick ignores its allocation: it reports the size it already has, and neither its node
    // nor its children are touched.
    case FrameType::Joystick:
      return m_lastSize;
    case FrameType::Text:
      return UpdateTextLayout(width, height);
    case FrameType::Input:
    case FrameType::UserInputText:
      return UpdateInputLayout(width, height);
    case FrameType::VStack:
      return UpdateVStackLayout(width, height);
    case FrameType::HStack:
      return UpdateHStackLayout(width, height);
    case FrameType::VScroll:
    case FrameType::HScroll:
    case FrameType::Scroll:
      return UpdateScrollLayout(width, height);
    case FrameType::Mask:
    case FrameType::StencilMask:
      return UpdateMaskLayout(width, height);
    case FrameType::Camera:
      return UpdateCameraLayout(width, height);
    case FrameType::Grid:
      return UpdateGridLayout(width, height);
  }
  // Reached only by a value that no case above names. UpdateLayout catches the exception and logs
  // it, so the pass goes on.
  throw std::runtime_error("Unimplemented frame type: " + std::to_string(static_cast<std::int32_t>(m_frameType)));
}

// Ends the layout functions: the node gets the size and the caller gets the same value back, which
// UpdateLayout stores in m_lastSize. Both must agree, since parents place children by m_lastSize.
InGameUILayoutComponent::Float2 InGameUILayoutComponent::SetLayoutSize(Float2 size) {
  m_node->Transform.SizeDelta = {size.x, size.y};
  return size;
}

// Works in two walks over the children. The first measures them and finds the content size; the
// second places them, which has to wait because every offset depends on the final frame size.
InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateFrameLayout(float width, float height) {
  const float clampedWidth = ClampValue(width, MinWidth, MaxWidth);
  const float clampedHeight = ClampValue(height, MinHeight, MaxHeight);
  const float horizontalPadding = PaddingLeft + PaddingRight;
  const float verticalPadding = PaddingTop + PaddingBottom;
  // Starting from the minimums gives a frame without children its minimum size.
  float contentWidth = MinWidth;
  float contentHeight = MinHeight;
  for (std::size_t i = 0; i < m_node->ChildCount(); ++i) {
    InGameUILayoutComponent* child = nullptr;
    if (!ShouldLayoutChild(m_node->Child(i), child)) continue;
    if (child->m_attachmentName) {
      // Follows its unit: offered the whole allocation, neither sizing nor placed by this frame.
      child->UpdateLayoutIfDirty(width, height);
      continue;
    }
    const Float2 size =
        child->UpdateLayoutIfDirty(clampedWidth - horizontalPadding, clampedHeight - verticalPadding);
    // Children of a plain frame overlap, so the largest one counts and not the sum: widths 40 and
    // 70 with paddings 10 and 10 need 90.
    contentWidth = std::max(contentWidth, size.x + horizontalPadding);
    contentHeight = std::max(contentHeight, size.y + verticalPadding);
  }

  // With a positive ratio the frame grows to keep the proportions of its background sprite. A 100
  // x 50 sprite at ratio 1 around content of 150 x 100 has scales 1.5 and 2; the larger gives 200
  // x 100.
  const float ratio = m_frameBackgroundImageSizeRatio;
  const auto& image = m_node->ImageComponent;
  if (ratio > 0 && image && image->Sprite) {
    const float spriteWidth = image->Sprite->Width;
    const float spriteHeight = image->Sprite->Height;
    // The larger scale makes the sprite cover the content on both axes; the smaller one would
    // leave content outside it.
    float scale = std::max(contentWidth / (spriteWidth * ratio), contentHeight / (spriteHeight * ratio));
    // The frame doesn't shrink below the sprite size times the ratio, however small its content
    // is.
    scale = std::max(scale, 1.0f);
    contentWidth = spriteWidth * ratio * scale;
    contentHeight = spriteHeight * ratio * scale;
    // Shrinks both axes by one factor when a maximum is exceeded, so the proportions survive. A
    // 200 x 100 result with MaxWidth 160 has fit 0.8 and becomes 160 x 80; clamping the width
    // alone would distort the sprite.
    const float fitX = MaxWidth && contentWidth > *MaxWidth ? *MaxWidth / contentWidth : LargestFloat;
    const float fitY = MaxHeight && contentHeight > *MaxHeight ? *MaxHeight / contentHeight : LargestFloat;
    const float fit = std::min(fitX, fitY);
    if (fit > 0 && fit < 1) {
      contentWidth = contentWidth * fit;
      contentHeight = contentHeight * fit;
    }
  }

  // Clamped again because the fit may have pushed an axis under its minimum, and without a
  // background ratio no maximum has been applied to the content yet.
  float frameWidth = ClampValue(contentWidth, MinWidth, MaxWidth);
  float frameHeight = ClampValue(contentHeight, MinHeight, MaxHeight);
  // Matching comes after the clamp and uses the unclamped allocation, so it overrides the maximum:
  // MaxWidth 100 in an allocation of 300 gives 300.
  if (MatchParentWidth) frameWidth = std::max(frameWidth, width);
  if (MatchParentHeight) frameHeight = std::max(frameHeight, height);

  // Skips the same children as the first walk. The sizes come from m_lastSize, which that walk has
  // just brought up to date, so no child is laid out twice.
  for (std::size_t i = 0; i < m_node->ChildCount(); ++i) {
    Node& node = m_node->Child(i);
    // Silent here: ShouldLayoutChild logged a child without a frame component above.
    InGameUILayoutComponent* child = node.ActiveSelf() ? Of(node) : nullptr;
    if (child == nullptr || child->IgnoreLayoutAsChild || child->m_attachmentName) continue;
    // The child's own alignment takes precedence over the frame's, and its offset is added after
    // alignment and paddings.
    const float x = CalculateOffset(frameWidth, child->m_lastSize.x, PaddingLeft, PaddingRight,
                                    child->HorizontalAlignmentInParent.value_or(HorizontalAlignment)) +
                    child->HorizontalOffset;
    // Bottom padding goes in as the start because y grows upward; swapping the two would mirror
    // the paddings.
    const float y = CalculateOffset(frameHeight, child->m_lastSize.y, PaddingBottom, PaddingTop,
                                    child->VerticalAlignmentInParent.value_or(VerticalAlignment)) +
                    child->VerticalOffset;
    SetPosition(*child, x, y);
  }
  return SetLayoutSize({frameWidth, frameHeight});
}

// A positive LongTextTest writes the test content straight into the text element and leaves
// m_textContent alone, so that a negative value can bring the real text back. Zero changes
// nothing.
void InGameUILayoutComponent::UpdateTextDebugModes() {
  Platform::Canvas::Text* text = m_text;
  if (m_inGameUi == nullptr) return;
  if (m_inGameUi->LongTextTest > 0) {
    if (text != nullptr) text->Value = LongTextTestContent;
  } else if (m_inGameUi->LongTextTest < 0) {
    SetText(m_textContent ? *m_textContent : std::string());
  }
}

InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateTextLayout(float width, float height) {
  // Must run before the measuring below, which would otherwise size the frame for the text it
  // showed before.
  UpdateTextDebugModes();
  const float clampedWidth = ClampValue(width, MinWidth, MaxWidth);
  const float clampedHeight = ClampValue(height, MinHeight, MaxHeight);
  Platform::Canvas::TextMetrics preferred;
  Platform::Canvas::TextDrawer* drawer = m_node->OwnerCanvas().Texts();
  // Without a text element or a drawer the default metrics stand, and the clamps below still
  // apply.
  if (m_text != nullptr && drawer != nullptr)
    preferred = drawer->Measure(m_text->Value, m_text->Style, clampedWidth, clampedHeight);
  // The width is capped by the clamped allocation but the height only by MaxHeight, so a text may
  // grow taller than it was offered, not wider. Offered 200 x 20 with no maximum, a text measured
  // at 180 x 60 becomes 180 x 60.
  float textWidth = ClampValue(preferred.Width, MinWidth, clampedWidth);
  float textHeight = ClampValue(preferred.Height, MinHeight, MaxHeight);
  if (MatchParentWidth) textWidth = std::max(textWidth, width);
  if (MatchParentHeight) textHeight = std::max(textHeight, height);

  const bool highlight = m_inGameUi != nullptr && m_inGameUi->HighlightText;
  // The overlay is made once, on the first layout with highlighting on; afterwards it is only
  // switched on and off.
  if (highlight && m_textHighlightImage == nullptr) {
    Node& node = m_node->CreateChild("highlight");
    // Anchors in opposite corners with a zero size delta stretch the overlay over the text, so it
    // follows later size changes without being laid out. This function walks no children, so the
    // node needs no frame component.
    node.Transform.AnchorMin = {0.0f, 0.0f};
    node.Transform.AnchorMax = {1.0f, 1.0f};
    node.Transform.AnchoredPosition = {0.0f, 0.0f};
    node.Transform.SizeDelta = {0.0f, 0.0f};
    node.Transform.LocalScale = {1.0f, 1.0f};
    node.ImageComponent.emplace();
    node.ImageComponent->Color = {1.0f, 0.0f, 0.0f, 0.5f};
    m_textHighlightImage = &node;
  } else if (m_textHighlightImage != nullptr && m_textHighlightImage->ActiveSelf() != highlight) {
    m_textHighlightImage->SetActive(highlight);
  }
  return SetLayoutSize({textWidth, textHeight});
}

// The size follows from the allocation and the limits alone; what is typed into the field has no
// influence on it.
InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateInputLayout(float width, float height) {
  float inputWidth = ClampValue(width, MinWidth, MaxWidth);
  float inputHeight = ClampValue(height, MinHeight, MaxHeight);
  if (MatchParentWidth) inputWidth = std::max(inputWidth, width);
  if (MatchParentHeight) inputHeight = std::max(inputHeight, height);
  return SetLayoutSize({inputWidth, inputHeight});
}

InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateCameraLayout(float width, float height) {
  // The frame layout runs first because the render target takes its pixel size from the result.
  const Float2 size = UpdateFrameLayout(width, height);
  if (m_cameraFrameCamera && m_autoSize) {
    // Whole pixels, rounded down: 640.7 becomes 640. If either side falls below one pixel the
    // resize is skipped and the camera keeps the target it has.
    const std::int32_t pixelWidth = TruncateToInt32(std::floor(size.x));
    const std::int32_t pixelHeight = TruncateToInt32(std::floor(size.y));
    if (pixelWidth >= 1 && pixelHeight >= 1) {
      const auto& target = m_cameraFrameCamera->Target;
      // The last argument is true only when a target exists and has no depth bits. It is read from
      // the present target, which carries that choice over to the new size.
      SetCameraFrameSize(pixelWidth, pixelHeight, target && target->DepthBits == 0);
    }
  }
  return size;
}

InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateHStackLayout(float width, float height) {
  return UpdateStackLayout(width, height, true);
}

InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateVStackLayout(float width, float height) {
  return UpdateStackLayout(width, height, false);
}

// Both stacks: "along" is the stacking axis (x for an HStack), "across" the other one.
InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateStackLayout(float width, float height,
                                                                          bool horizontal) {
  // Collected once, since the list is walked several times below and the order has to be the same
  // each time.
  std::vector<InGameUILayoutComponent*> children;
  for (std::size_t i = 0; i < m_node->ChildCount(); ++i) {
    InGameUILayoutComponent* child = nullptr;
    if (ShouldLayoutChild(m_node->Child(i), child)) children.push_back(child);
  }
  // Reverses only this local list, so the order of the child nodes themselves stays as it is.
  if (ReverseLayoutOrder) std::reverse(children.begin(), children.end());
  const auto count = static_cast<std::int32_t>(children.size());

  const float clampedWidth = ClampValue(width, MinWidth, MaxWidth);
  const float clampedHeight = ClampValue(height, MinHeight, MaxHeight);
  const float horizontalPadding = PaddingLeft + PaddingRight;
  const float verticalPadding = PaddingTop + PaddingBottom;
  const float alongPadding = horizontal ? horizontalPadding : verticalPadding;
  const float acrossPadding = horizontal ? verticalPadding : horizontalPadding;
  // An empty stack keeps the n - 1 = -1 spacing term: paddings 10 and 10 with spacing 5 measure 15.
  const float spacing = Spacing * static_cast<float>(count - 1);
  // The floor at zero keeps paddings larger than the allocation from offering children a negative
  // size; the next line does the same along the axis.
  const float childAcross = std::max(0.0f, (horizontal ? clampedHeight : clampedWidth) - acrossPadding);
  // Width 330 with paddings 10 and 10, spacing 5 and three children leaves 330 - 20 - 10 = 300, a
  // share of 100 each.
  const float available = std::max(0.0f, (horizontal ? clampedWidth : clampedHeight) - alongPadding - spacing);
  const float share = count > 0 ? available / static_cast<float>(count) : available;
  // Turns along and across back into width and height, and returns the size the child took on the
  // stacking axis.
  auto layOut = [&](InGameUILayoutComponent& child, float along) {
    const Float2 size = horizontal ? child.UpdateLayoutIfDirty(along, childAcross)
                                   : child.UpdateLayoutIfDirty(childAcross, along);
    return horizontal ? size.x : size.y;
  };
  auto matches = [&](const InGameUILayoutComponent& child) {
    return horizontal ? LayoutMatchesParentWidth(child, share) : LayoutMatchesParentHeight(child, share);
  };

  // Equal shares first; then the children that match the stack share what the others leave
  // (or give back what they take too much).
  float total = 0;
  std::int32_t matching = 0;
  for (InGameUILayoutComponent* child : children) {
    total = total + layOut(*child, share);
    if (matches(*child)) ++matching;
  }
  // No matching child means there is nobody to hand the rest to, and the test also keeps the
  // division below from dividing by zero.
  if (matching > 0 && std::fabs(available - total) > RelayoutEpsilon) {
    // With a share of 100, a fixed child of 60 and two matching ones total 260 of 300, so the
    // matching ones get 100 + 40 / 2 = 120. Had the fixed child taken 160, the total would be 360
    // and they would drop to 100 - 60 / 2 = 70.
    const float matchSize = share + (available - total) / static_cast<float>(matching);
    // Each child is tested before its own second layout, while its last size is still the one from
    // the equal share. Testing it afterwards would compare the new size with the old share.
    for (InGameUILayoutComponent* child : children)
      if (matches(*child)) layOut(*child, matchSize);
  }

  // Summed afresh from the last sizes, because the second round may have changed them and total
  // describes the first round only.
  float sum = 0;
  float largest = 0;  // with no child 0, which leaves the minimum or the paddings
  for (const InGameUILayoutComponent* child : children) {
    sum = sum + (horizontal ? child->m_lastSize.x : child->m_lastSize.y);
    largest = std::max(largest, horizontal ? child->m_lastSize.y : child->m_lastSize.x);
  }
  const float contentAlong = alongPadding + spacing + sum;
  // Across the axis the largest child decides, as in a plain frame.
  const float contentAcross = std::max(horizontal ? MinHeight : MinWidth, largest + acrossPadding);
  float stackWidth = ClampValue(horizontal ? contentAlong : contentAcross, MinWidth, MaxWidth);
  float stackHeight = ClampValue(horizontal ? contentAcross : contentAlong, MinHeight, MaxHeight);
  if (MatchParentWidth) stackWidth = std::max(stackWidth, width);
  if (MatchParentHeight) stackHeight = std::max(stackHeight, height);

  // Packed from the left (top) padding edge: the stack's own alignment along its axis and the
  // children's offsets are not used.
  float cursor = horizontal ? PaddingLeft : PaddingTop;
  for (InGameUILayoutComponent* child : children) {
    const Float2 size = child->m_lastSize;
    if (horizontal) {
      // The cursor counts from the left edge, the position from the centre. In a stack 200 wide
      // with left padding 10, a first child of 60 goes to 10 + 30 - 100 = -60, and with spacing 5
      // the next one starts at 75.
      SetPosition(*child, cursor + size.x / 2 - stackWidth / 2,
                  CalculateOffset(stackHeight, size.y, PaddingBottom, PaddingTop,
                                  child->VerticalAlignmentInParent.value_or(VerticalAlignment)));
      cursor = cursor + size.x + Spacing;
    } else {
      // Here the cursor counts down from the top edge, so it is subtracted from half the height.
      SetPosition(*child,
                  CalculateOffset(stackWidth, size.x, PaddingLeft, PaddingRight,
                                  child->HorizontalAlignmentInParent.value_or(HorizontalAlignment)),
                  stackHeight / 2 - cursor - size.y / 2);
      cursor = cursor + size.y + Spacing;
    }
  }
  return SetLayoutSize({stackWidth, stackHeight});
}

// A mask takes the clamped allocation whatever its children need, so they may reach beyond it.
// Because its size is known up front, measuring and placing fit in one walk.
InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateMaskLayout(float width, float height) {
  const float clampedWidth = ClampValue(width, MinWidth, MaxWidth);
  const float clampedHeight = ClampValue(height, MinHeight, MaxHeight);
  const float horizontalPadding = PaddingLeft + PaddingRight;
  const float verticalPadding = PaddingTop + PaddingBottom;
  for (std::size_t i = 0; i < m_node->ChildCount(); ++i) {
    InGameUILayoutComponent* child = nullptr;
    // A mask lays out every active child, ignored ones included.
    if (!ShouldLayoutChild(m_node->Child(i), child) && child == nullptr) continue;
    const Float2 size =
        child->UpdateLayoutIfDirty(clampedWidth - horizontalPadding, clampedHeight - verticalPadding);
    const float x = CalculateOffset(clampedWidth, size.x, PaddingLeft, PaddingRight,
                                    child->HorizontalAlignmentInParent.value_or(HorizontalAlignment)) +
                    child->HorizontalOffset;
    const float y = CalculateOffset(clampedHeight, size.y, PaddingBottom, PaddingTop,
                                    child->VerticalAlignmentInParent.value_or(VerticalAlignment)) +
                    child->VerticalOffset;
    SetPosition(*child, x, y);
  }
  return SetLayoutSize({clampedWidth, clampedHeight});
}

InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateScrollLayout(float width, float height) {
  const float clampedWidth = ClampValue(width, MinWidth, MaxWidth);
  const float clampedHeight = ClampValue(height, MinHeight, MaxHeight);
  // A scroll view without content, or with its content switched off, still gets its own size
  // below.
  if (m_content != nullptr && m_content->GetNode().ActiveSelf()) {
    const std::string typeName(FrameTypeName(m_frameType));
    const bool scrollsHorizontally = m_frameType == FrameType::HScroll || m_frameType == FrameType::Scroll;
    const bool scrollsVertically = m_frameType == FrameType::VScroll || m_frameType == FrameType::Scroll;
    Node& content = m_content->GetNode();
    // This loop only checks the children; the content lays them out in the call after it. Matching
    // the parent along a scrolled axis has no meaning, as the content takes that size from its
    // children. Such a child is reported but not left out.
    for (std::size_t i = 0; i < content.ChildCount(); ++i) {
      InGameUILayoutComponent* child = nullptr;
      if (!m_content->ShouldLayoutChild(content.Child(i), child)) continue;
      if (scrollsHorizontally && child->MatchParentWidth)
        Platform::Log::Error(typeName + " children cannot use MatchParentWidth but must have explicit width instead.");
      if (scrollsVertically && child->MatchParentHeight)
        Platform::Log::Error(typeName +
                             " children cannot use MatchParentHeight but must have explicit height instead.");
    }
    // The content sizes itself to its children; the scroll view moves it.
    m_content->UpdateLayoutIfDirty(clampedWidth, clampedHeight);
  }
  // The size comes from the allocation, not from the content, which may be larger than the view.
  float scrollWidth = clampedWidth;
  float scrollHeight = clampedHeight;
  if (MatchParentWidth) scrollWidth = std::max(scrollWidth, width);
  if (MatchParentHeight) scrollHeight = std::max(scrollHeight, height);
  return SetLayoutSize({scrollWidth, scrollHeight});
}

InGameUILayoutComponent::Float2 InGameUILayoutComponent::UpdateGridLayout(float width, float height) {
  const float cellWidth = m_gridCellWidth;
  const float cellHeight = m_gridCellHeight;
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
  // UpdateLayout catches the exception and the grid keeps its last size.
  if (!(cellWidth > 0) || !(cellHeight > 0))
    throw std::runtime_error("Grid frame's cell width and cell height must be set.");

  std::vector<InGameUILayoutComponent*> children;
  for (std::size_t i = 0; i < m_node->ChildCount(); ++i) {
    InGameUILayoutComponent* child = nullptr;
    if (ShouldLayoutChild(m_node->Child(i), child)) children.push_back(child);
  }
  const auto count = static_cast<std::int32_t>(children.size());
  const float horizontalPadding = PaddingLeft + PaddingRight;
  const float verticalPadding = PaddingTop + PaddingBottom;
  const float clampedWidth = ClampValue(width, MinWidth, MaxWidth);
  // n columns take n cells and n - 1 spacings; adding one spacing to the inner width turns that
  // into a plain division. Width 340, paddings 10 and 10, spacing 10 and cells of 100 give (320 +
  // 10) / 110 = 3. The saturating conversion covers a quotient too large for an integer.
  const std::int32_t fitting = TruncateToInt32((clampedWidth - horizontalPadding + Spacing) / (Spacing + cellWidth));
  // At least one column even when a cell is wider than the grid, and no more columns than
  // children. With no child this is 0.
  const std::int32_t columns = std::min(count, std::max(1, fitting));
  // Rounds up so that a partly filled last row counts: 7 children in 3 columns give 9 / 3 = 3
  // rows. The test keeps an empty grid from dividing by zero.
  const std::int32_t rows = columns > 0 ? (count + columns - 1) / columns : 0;

  float blockWidth = 0;
  float blockHeight = 0;
  // An empty grid has a block of zero size. Unlike an empty stack it gets no negative spacing
  // term.
  if (count > 0) {
    blockWidth = cellWidth * static_cast<float>(columns) + Spacing * static_cast<float>(columns - 1);
    blockHeight = Spacing * static_cast<float>(rows - 1) + cellHeight * static_cast<float>(rows);
  }
  float gridWidth = ClampValue(blockWidth + horizontalPadding, MinWidth, MaxWidth);
  float gridHeight = ClampValue(blockHeight + verticalPadding, MinHeight, MaxHeight);
  if (MatchParentWidth) gridWidth = std::max(gridWidth, width);
  if (MatchParentHeight) gridHeight = std::max(gridHeight, height);

  // The block is centred horizontally inside the paddings; rows run from the top.
  const float rowStart = PaddingLeft + (gridWidth - blockWidth - horizontalPadding) / 2;
  float cursor = rowStart;
  float top = PaddingTop;
  // Counts from 1 so that index % columns is 0 exactly at the last child of a full row. The loop
  // runs only with children, and then columns is at least 1.
  std::int32_t index = 1;
  for (InGameUILayoutComponent* child : children) {
    // Children are laid out this late because their sizes don't affect the grid: cells are fixed,
    // and a child is only aligned within its cell.
    const Float2 size = child->UpdateLayoutIfDirty(cellWidth, cellHeight);
    const float offsetX =
        CellOffset(cellWidth, size.x, child->HorizontalAlignmentInParent.value_or(HorizontalAlignment));
    const float offsetY = CellOffset(cellHeight, size.y, child->VerticalAlignmentInParent.value_or(VerticalAlignment));
    const float x = cursor + cellWidth / 2 - gridWidth / 2 + offsetX;
    // top is measured downward from the upper edge, hence the subtraction, while the offset within
    // the cell keeps y growing upward.
    const float y = gridHeight / 2 - (top + cellHeight / 2) + offsetY;
    SetPosition(*child, x, y);
    if (index % columns != 0) {
      cursor = cursor + Spacing + cellWidth;
    } else {
      cursor = rowStart;
      top = top + Spacing + cellHeight;
    }
    ++index;
  }
  return SetLayoutSize({gridWidth, gridHeight});
}

}  // namespace VORN::Engine::Ui
