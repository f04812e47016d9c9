// Input blocking, the whitelist, the scroll-block pass, the hit test of script-built frames and
// the tooltip: the host's side and the frame component's side.
//
// The block state acts on clicks at once (the click callbacks ask IsInputBlocked when they fire)
// and on scroll views at the next scroll-block pass, which the HUD's late step runs after the
// layout. The pass is cheap when nothing changed: a root is walked only when the block state
// flipped or a frame was made under it while input is blocked, and whitelist changes touch only
// the nodes that joined or left.

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/RtlText.h"
#include "Engine/Ui/InGameUILayoutComponent.h"

namespace VORN::Engine::Ui {

namespace {

using Platform::Vector2;
using Platform::Canvas::Node;
using Platform::Canvas::Rect;

// A node under a group that does not block pointer rays (another player's root) is never hit.
bool ReceivesPointer(const Node& node) noexcept { return !node.Group || node.Group->BlocksRaycasts; }

// The node's scale on screen per axis (the lengths of its local axes in screen pixels).
Vector2 ScaleOnScreen(const Node& node) noexcept {
  const Platform::Canvas::Affine2D m = node.LocalToScreen();
  return {std::sqrt(m.A * m.A + m.B * m.B), std::sqrt(m.C * m.C + m.D * m.D)};
}

void PruneDestroyed(InGameUILayoutComponent::FrameSet& set) {
  std::erase_if(set, [](const auto& entry) { return entry.second.Get() != entry.first; });
}

bool SameMembers(const InGameUILayoutComponent::FrameSet& a, const InGameUILayoutComponent::FrameSet& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [node, handle] : a)
    if (!InGameUILayoutComponent::Contains(b, *node)) return false;
  return true;
}

// Lays out the tooltip box around its text: the text measured with the canvas's text drawer,
// unwrapped when it fits within the "Tooltip" node's width less the padding, wrapped at that
// width otherwise (a width of 0 or less sets no limit); the box is the text's size plus the
// padding, centred on "Tooltip", and the text node fills the box inside the padding.
void RebuildTooltipBox(Node& tooltip, Node& frame, float left, float right, float top, float bottom) {
  Node* textNode = frame.Find("Text");
  if (textNode == nullptr || !textNode->TextComponent) return;
  const Platform::Canvas::Text& text = *textNode->TextComponent;
  float textWidth = 0, textHeight = 0;
  if (Platform::Canvas::TextDrawer* drawer = tooltip.OwnerCanvas().Texts()) {
    // Large enough for any text, small enough that the drawer's arithmetic stays finite.
    constexpr float unbounded = 1.0e7f;
    const float limit = tooltip.LocalRect().Width - left - right;
    Platform::Canvas::TextMetrics metrics = drawer->Measure(text.Value, text.Style, unbounded, unbounded);
    if (limit > 0 && metrics.Width > limit) metrics = drawer->Measure(text.Value, text.Style, limit, unbounded);
    textWidth = metrics.Width;
    textHeight = metrics.Height;
  }
  // The placement moves the tooltip's pivot to where the box's centre belongs: both centred.
  tooltip.Transform.Pivot = {0.5f, 0.5f};
  Platform::Canvas::RectTransform& box = frame.Transform;
  box.AnchorMin = box.AnchorMax = box.Pivot = {0.5f, 0.5f};
  box.AnchoredPosition = {0, 0};
  box.SizeDelta = {textWidth + left + right, textHeight + top + bottom};
  Platform::Canvas::RectTransform& inner = textNode->Transform;
  inner.AnchorMin = {0, 0};
  inner.AnchorMax = {1, 1};
  inner.SetOffsetMin({left, bottom});
  inner.SetOffsetMax({-right, -top});
}

}  // namespace

// ---- The frame's side

bool InGameUILayoutComponent::Contains(const FrameSet& set, const Node& node) noexcept {
  const auto it = set.find(&node);
  return it != set.end() && it->second.Get() == &node;
}

void InGameUILayoutComponent::UpdateBlockScrollingIfScrollDirtyOrInputBlockedChanged(bool inputBlocked,
                                                                                     const FrameSet& inputWhiteList,
                                                                                     bool lastInputBlocked) {
  if (inputBlocked != lastInputBlocked || (IsScrollDirty && inputBlocked))
    UpdateBlockScrolling(inputBlocked, inputWhiteList, true);
}

void InGameUILayoutComponent::UpdateBlockScrolling(bool inputBlocked, const FrameSet& whiteList, bool recursively) {
  std::vector<InGameUILayoutComponent*> pending{this};
  while (!pending.empty()) {
    InGameUILayoutComponent* frame = pending.back();
    pending.pop_back();
    frame->IsScrollDirty = false;
    Node& node = *frame->m_node;
    if (IsScrollType(frame->m_frameType)) {
      if (node.ScrollComponent) node.ScrollComponent->Enabled = !inputBlocked || Contains(whiteList, node);
      if (recursively && frame->m_content != nullptr && frame->m_content != frame) pending.push_back(frame->m_content);
      continue;
    }
    if (!recursively) continue;
    // Pushed last to first, so that the children are walked in sibling order.
    for (std::size_t i = node.ChildCount(); i-- > 0;)
      if (InGameUILayoutComponent* child = Of(node.Child(i))) pending.push_back(child);
  }
}

void InGameUILayoutComponent::UpdateBlockScrollingIfWhiteListChanged(bool inputBlocked, const FrameSet& inputWhiteList,
                                                                     const FrameSet& lastInputWhiteList) {
  if (!inputBlocked) return;
  const auto applyChanges = [&](const FrameSet& from, const FrameSet& other) {
    for (const auto& [key, handle] : from) {
      Node* node = handle.Get();
      if (node == nullptr || node != key || Contains(other, *node)) continue;
      if (InGameUILayoutComponent* frame = Of(*node)) frame->UpdateBlockScrolling(true, inputWhiteList, false);
    }
  };
  applyChanges(inputWhiteList, lastInputWhiteList);  // joined: a scroll frame's view comes on
  applyChanges(lastInputWhiteList, inputWhiteList);  // left: it goes off
}

bool InGameUILayoutComponent::HitTestSelf(Vector2 point) const noexcept {
  const bool passesThrough = m_frameType == FrameType::Frame || m_frameType == FrameType::VStack ||
                             m_frameType == FrameType::HStack;
  if (passesThrough && !m_node->ImageComponent) return false;
  return Platform::Canvas::RectangleContainsScreenPoint(*m_node, point);
}

bool InGameUILayoutComponent::HitTestChildren(Vector2 point, std::vector<InGameUILayoutComponent*>& output) {
  // The depth-first search of the recursive definition, with an explicit stack: a frame's
  // candidates are its content frame, then its children from the last to the first; the first
  // candidate with a hit below it, or on itself, is the frame's hit. Nothing is appended until a
  // hit is found, so a failed branch leaves `output` as it was.
  struct Level {
    std::vector<InGameUILayoutComponent*> candidates;
    std::size_t next = 0;
  };
  const auto candidatesOf = [](const InGameUILayoutComponent& frame) {
    std::vector<InGameUILayoutComponent*> candidates;
    if (frame.m_content != nullptr && frame.m_content != &frame && ReceivesPointer(*frame.m_content->m_node))
      candidates.push_back(frame.m_content);
    const Node& node = *frame.m_node;
    for (std::size_t i = node.ChildCount(); i-- > 0;) {
      const Node& child = node.Child(i);
      if (!child.ActiveSelf() || !ReceivesPointer(child)) continue;
      if (InGameUILayoutComponent* childFrame = Of(child)) candidates.push_back(childFrame);
    }
    return candidates;
  };

  std::vector<Level> stack;
  stack.push_back({candidatesOf(*this)});
  bool childHit = false;  // the result of the level just finished, for its parent
  bool returning = false;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (returning) {
      // The candidate at next - 1 has been searched below.
      InGameUILayoutComponent* candidate = level.candidates[level.next - 1];
      returning = false;
      if (childHit || candidate->HitTestSelf(point)) {
        output.push_back(candidate);
        stack.pop_back();
        childHit = true;
        returning = !stack.empty();
        continue;
      }
    }
    if (level.next == level.candidates.size()) {
      stack.pop_back();
      childHit = false;
      returning = !stack.empty();
      continue;
    }
    InGameUILayoutComponent* candidate = level.candidates[level.next++];
    stack.push_back({candidatesOf(*candidate)});
  }
  return childHit;
}

// ---- The host's side

void InGameUi::BlockInput() {
  m_inputBlocked = true;
  m_inputWhitelist.clear();
}

void InGameUi::UnblockInput() { m_inputBlocked = false; }

void InGameUi::Whitelist(Node& ui) {
  if (ui.Destroyed()) return;
  m_inputWhitelist.insert_or_assign(&ui, ui.Handle());
}

bool InGameUi::IsInputBlocked(const Node& ui) const {
  return m_inputBlocked && !InGameUILayoutComponent::Contains(m_inputWhitelist, ui);
}

void InGameUi::UpdateBlockScrolling() {
  PruneDestroyed(m_inputWhitelist);
  PruneDestroyed(m_lastInputWhitelist);
  // The roots are read in place: the per-frame step allocates nothing.
  for (std::size_t i = 0; i < m_rootNodes.size(); ++i) {
    if (InGameUILayoutComponent* root = InGameUILayoutComponent::Of(m_rootNodes[i]))
      root->UpdateBlockScrollingIfScrollDirtyOrInputBlockedChanged(m_inputBlocked, m_inputWhitelist, m_lastInputBlocked);
  }
  if ((!m_inputWhitelist.empty() || !m_lastInputWhitelist.empty()) &&
      !SameMembers(m_inputWhitelist, m_lastInputWhitelist)) {
    InGameUILayoutComponent::UpdateBlockScrollingIfWhiteListChanged(m_inputBlocked, m_inputWhitelist,
                                                                    m_lastInputWhitelist);
    m_lastInputWhitelist = m_inputWhitelist;
  }
  m_lastInputBlocked = m_inputBlocked;
}

bool InGameUi::HitTest(Vector2 point, std::vector<InGameUILayoutComponent*>& output) {
  for (InGameUILayoutComponent* root : RootsInPassOrder()) {
    if (root != nullptr && ReceivesPointer(root->GetNode()) && root->HitTestChildren(point, output)) return true;
  }
  return false;
}

// ---- Tooltip

bool InGameUi::IsTooltipShown() const noexcept { return m_tooltip != nullptr && m_tooltip->ActiveSelf(); }

void InGameUi::ShowTooltip(const Node& rect, const std::string& tooltip) {
  if (m_tooltip == nullptr) return;
  m_tooltip->SetActive(true);
  if (m_tooltipText != nullptr) VivideUiExtensions::SetTextMaybeRightToLeft(*m_tooltipText, tooltip);
  m_tooltipTarget = rect.Destroyed() ? NodeHandle() : NodeHandle(std::const_pointer_cast<Node>(rect.shared_from_this()));
  RebuildTooltipLayout();
}

void InGameUi::RebuildTooltipLayout() {
  if (m_tooltip == nullptr || m_tooltipFrame == nullptr) return;
  RebuildTooltipBox(*m_tooltip, *m_tooltipFrame, m_tooltipPaddingLeft, m_tooltipPaddingRight, m_tooltipPaddingTop,
                    m_tooltipPaddingBottom);
}

void InGameUi::HideTooltip() {
  if (m_tooltip != nullptr) m_tooltip->SetActive(false);
  m_tooltipTarget = NodeHandle();
}

void InGameUi::UpdateTooltip() {
  if (!IsTooltipShown() || m_tooltipFrame == nullptr) return;
  Rect anchor;
  if (m_tooltipStyle == 0) {
    // A 32 × 32 pixel square hanging from the pointer (the first touch on a device without one).
    std::optional<Vector2> pointer;
    if (m_input != nullptr) {
      pointer = m_input->PointerPosition();
      if (!pointer) {
        const std::vector<Vector2> touches = m_input->TouchPositions();
        if (!touches.empty()) pointer = touches.front();
      }
    }
    if (!pointer) return;
    anchor = {pointer->x, pointer->y - 32, 32, 32};
  } else {
    const Node* target = m_tooltipTarget.Get();
    if (target == nullptr) return;
    const Vector2 position = target->WorldPosition();
    const Vector2 scale = ScaleOnScreen(*target);
    const Rect local = target->LocalRect();
    anchor = {position.x + local.X * scale.x, position.y + local.Y * scale.y, local.Width * scale.x,
              local.Height * scale.y};
  }

  const Vector2 screen = m_tooltip->OwnerCanvas().ScreenSize();
  const Vector2 boxScale = ScaleOnScreen(*m_tooltipFrame);
  const Rect box = m_tooltipFrame->LocalRect();
  const float hw = box.Width * boxScale.x / 2;
  const float hh = box.Height * boxScale.y / 2;
  const Vector2 hostScale = ScaleOnScreen(*m_host);
  float x = 0, y = 0;
  if (m_tooltipPosition == 0) {
    // Beside the anchor, right unless that crosses the screen's right edge; top edges aligned
    // unless that crosses the bottom edge.
    const float offset = m_tooltipOffset * hostScale.x;
    x = anchor.X + anchor.Width + offset + hw;
    if (x + hw > screen.x) x = anchor.X - offset - hw;
    y = anchor.Y + anchor.Height - hh;
    if (y - hh < 0) y = anchor.Y + hh;
  } else {
    // Above the anchor unless that crosses the top edge; left edges aligned unless that crosses
    // the right edge.
    const float offset = m_tooltipOffset * hostScale.y;
    x = anchor.X + hw;
    if (x + hw > screen.x) x = anchor.X + anchor.Width - hw;
    y = anchor.Y + anchor.Height + offset + hh;
    if (y + hh > screen.y) y = anchor.Y - offset - hh;
  }
  m_tooltip->SetWorldPosition({x, y});
}

void InGameUi::SetTooltipOffset(float offset) { m_tooltipOffset = offset; }
void InGameUi::SetTooltipStyle(std::int32_t style) { m_tooltipStyle = style; }
void InGameUi::SetTooltipPosition(std::int32_t position) { m_tooltipPosition = position; }

void InGameUi::SetTooltipBackgroundImage(const std::string& imageName) {
  if (m_tooltipFrame == nullptr) return;
  if (!m_tooltipFrame->ImageComponent) {
    m_tooltipFrame->ImageComponent.emplace();
    m_tooltipFrame->ImageComponent->RaycastTarget = false;
  }
  m_tooltipFrame->ImageComponent->Sprite = FindImage(imageName);
}

void InGameUi::SetTooltipFontSize(float size) {
  // A size that is not a positive number would leave the text drawer nothing sensible to lay out.
  if (m_tooltipText == nullptr || !(size > 0) || !std::isfinite(size)) return;
  m_tooltipText->Style.FontSizeMax = size;
  m_tooltipText->Style.FontSizeMin = size;
  m_tooltipText->Style.FontSize = size;
  if (IsTooltipShown()) RebuildTooltipLayout();
}

void InGameUi::SetTooltipTextColor(float r, float g, float b) {
  if (m_tooltipText != nullptr) m_tooltipText->Style.Color = {r, g, b, 1.0f};
}

void InGameUi::SetTooltipPadding(float left, float right, float top, float bottom) {
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return;
  m_tooltipPaddingLeft = left;
  m_tooltipPaddingRight = right;
  m_tooltipPaddingTop = top;
  m_tooltipPaddingBottom = bottom;
  if (IsTooltipShown()) RebuildTooltipLayout();
}

void InGameUi::SetTooltipMaxWidth(float width) {
  if (m_tooltip == nullptr || !std::isfinite(width)) return;
  m_tooltip->Transform.SizeDelta = {width, 0};
  if (IsTooltipShown()) RebuildTooltipLayout();
}

}  // namespace VORN::Engine::Ui
