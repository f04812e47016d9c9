/*
 * Holds the selection state of a drop-down and builds, places and tears down its open list.
 * ShowDropdownList closes the list already open in the canvas, adds a blocker and a list to the
 * root, fills the list through AddRow and records all three nodes in the canvas. That record is
 * the shared state: the hide, query and keep-on-top functions work from it. Clicking a row closes
 * the list first, then sets the value, which tells the listeners, and last refreshes the caption.
 */
#include "platform/canvas/Dropdown.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/CanvasWalk.h"

namespace VORN::Platform::Canvas {

// Drops the selection to index 0 without telling listeners. Code that refills the options and
// wants to keep a selection must set it again after the last AddOption, since an index is clamped
// to the options present at that moment.
void Dropdown::ClearOptions() {
  m_options.clear();
  m_value = Clamp(m_value);
}

void Dropdown::AddOption(std::string caption) { m_options.push_back(std::move(caption)); }

int Dropdown::Clamp(int index) const noexcept {
  // With no options the upper bound would be -1, below the lower one, which std::clamp does not
  // allow. With three options, 7 becomes 2 and -1 becomes 0.
  if (m_options.empty()) return 0;
  return std::clamp(index, 0, static_cast<int>(m_options.size()) - 1);
}

void Dropdown::SetValueWithoutNotify(int index) { m_value = Clamp(index); }

void Dropdown::SetValue(int index) {
  const int clamped = Clamp(index);
  if (clamped == m_value) return;
  // Stored before the calls, so a listener reading Value() sees the new index, and one that sets
  // the same index again returns early instead of recursing.
  m_value = clamped;
  // A listener may add or remove others: call a snapshot, skipping the ones removed meanwhile.
  const std::vector<Entry> snapshot = m_listeners;
  for (const Entry& entry : snapshot) {
    const bool present = std::any_of(m_listeners.begin(), m_listeners.end(), [&](const Entry& e) { return e.Id == entry.Id; });
    if (present && entry.Call) entry.Call(clamped);
  }
}

Dropdown::ListenerId Dropdown::AddListener(Listener listener) {
  // Ids count up and are not reused after a removal, so an old id cannot remove a later listener.
  const ListenerId id = m_nextId++;
  m_listeners.push_back({id, std::move(listener)});
  return id;
}

bool Dropdown::RemoveListener(ListenerId id) {
  const auto it = std::find_if(m_listeners.begin(), m_listeners.end(), [id](const Entry& e) { return e.Id == id; });
  if (it == m_listeners.end()) return false;
  m_listeners.erase(it);
  return true;
}

std::string Dropdown::ShownCaption() const {
  // Without options the index is still 0 but names no entry; this check turns that case into an
  // empty caption.
  if (m_value < 0 || static_cast<std::size_t>(m_value) >= m_options.size()) return {};
  return m_options[static_cast<std::size_t>(m_value)];
}

Dropdown Dropdown::CloneForTemplate() const {
  // Members are copied one by one to leave the listeners out; a setting added to the class must be
  // added here too, or clones lose it.
  Dropdown copy;
  copy.Interactable = Interactable;
  copy.SelectedTint = SelectedTint;
  copy.m_options = m_options;
  copy.m_value = m_value;
  return copy;
}

void ShowDropdownCaption(Node& node) {
  if (!node.DropdownComponent) return;
  Node* caption = node.DropdownCaption.Get();
  if (caption == nullptr || !caption->TextComponent) return;
  caption->TextComponent->Value = node.DropdownComponent->ShownCaption();
}

bool IsDropdownInteractable(const Node& node) noexcept {
  if (!node.DropdownComponent || !node.DropdownComponent->Interactable || !node.ActiveInHierarchy()) return false;
  // One non-interactable group anywhere up to the root is enough to block the drop-down.
  for (const Node* at = &node; at != nullptr; at = at->Parent()) {
    if (at->Group && !at->Group->Interactable) return false;
  }
  return true;
}

Node* ExpandedDropdown(Canvas& canvas) noexcept {
  Canvas::OpenDropdownList& open = canvas.DropdownList();
  if (!open.List || !open.Blocker) return nullptr;
  return open.Owner.Get();
}

void HideDropdownList(Canvas& canvas) {
  Canvas::OpenDropdownList& open = canvas.DropdownList();
  const std::shared_ptr<Node> list = open.List.Lock(), blocker = open.Blocker.Lock();
  // The record is emptied before the nodes are destroyed, so a nested call finds nothing left to
  // close.
  open = {};
  // Both may be running a handler (the row clicked, the blocker pressed): the locks keep them.
  if (list && !list->Destroyed() && list->Parent() != nullptr) canvas.Destroy(*list);
  if (blocker && !blocker->Destroyed() && blocker->Parent() != nullptr) canvas.Destroy(*blocker);
}

namespace {

// A row of the list: its background from the drop-down's image, a button that picks its option
// and a label in the caption's style.
void AddRow(Node& content, Node& owner, std::size_t index, float height) {
  // Rows are built from the options as they are at opening and do not follow later changes. If the
  // options shrink meanwhile, SetValue clamps the picked index.
  const Dropdown& dropdown = *owner.DropdownComponent;
  Node& row = content.CreateChild("Item " + std::to_string(index));
  row.Transform.AnchorMin = {0.0f, 1.0f};
  row.Transform.AnchorMax = {1.0f, 1.0f};
  row.Transform.Pivot = {0.5f, 1.0f};
  // Rows hang from the content's top edge, where y grows upwards: with a height of 30, row 2 sits
  // at -60.
  row.Transform.AnchoredPosition = {0.0f, -height * static_cast<float>(index)};
  row.Transform.SizeDelta = {0.0f, height};
  Image& image = row.ImageComponent.emplace();
  if (owner.ImageComponent) {
    image.Sprite = owner.ImageComponent->Sprite;
    image.Type = owner.ImageComponent->Type;
    image.Color = owner.ImageComponent->Color;
    image.PixelsPerUnitMultiplier = owner.ImageComponent->PixelsPerUnitMultiplier;
  }
  if (static_cast<int>(index) == dropdown.Value()) {
    const Host::Color t = dropdown.SelectedTint;
    image.Color = {image.Color.r * t.r, image.Color.g * t.g, image.Color.b * t.b, image.Color.a * t.a};
  }
  Canvas* canvas = &owner.OwnerCanvas();
  const auto picked = static_cast<int>(index);
  // Holds a handle, not a reference, because the drop-down may be gone by the time the row is
  // clicked. Closing first means listeners run with no list open and may open another.
  row.ButtonComponent.emplace().AddListener([canvas, handle = owner.Handle(), picked] {
    HideDropdownList(*canvas);
    const std::shared_ptr<Node> chooser = handle.Lock();
    if (!chooser || chooser->Destroyed() || !chooser->DropdownComponent) return;
    chooser->DropdownComponent->SetValue(picked);  // its listeners may change the tree
    if (!chooser->Destroyed()) ShowDropdownCaption(*chooser);
  });
  Node& label = row.CreateChild("Label");
  label.Transform.AnchorMin = {0.0f, 0.0f};
  label.Transform.AnchorMax = {1.0f, 1.0f};
  label.Transform.SizeDelta = {0.0f, 0.0f};
  Text& text = label.TextComponent.emplace();
  const Node* caption = owner.DropdownCaption.Get();
  if (caption != nullptr && caption->TextComponent) {
    // A row's text sits across the row as the caption sits across the drop-down (its inset from
    // the sides) and in the caption's style.
    if (caption->Parent() == &owner && caption->Transform.AnchorMin.x == 0.0f && caption->Transform.AnchorMax.x == 1.0f) {
      // Copied only for a direct child stretched across the drop-down: its SizeDelta.x is relative
      // to the parent's width, which the row shares. A value of -20 leaves the label 20 units
      // narrower than the row.
      label.Transform.SizeDelta.x = caption->Transform.SizeDelta.x;
      label.Transform.AnchoredPosition.x = caption->Transform.AnchoredPosition.x;
      label.Transform.Pivot.x = caption->Transform.Pivot.x;
    }
    const Text& shown = *caption->TextComponent;
    text.Style = shown.Style;
    text.MarginLeft = shown.MarginLeft, text.MarginRight = shown.MarginRight;
    text.MarginTop = shown.MarginTop, text.MarginBottom = shown.MarginBottom;
  }
  text.Value = dropdown.Options()[index];
  text.RaycastTarget = false;
}

}  // namespace

bool ShowDropdownList(Node& node) {
  if (node.Destroyed() || !IsDropdownInteractable(node)) return false;
  Canvas& canvas = node.OwnerCanvas();
  if (ExpandedDropdown(canvas) == &node) return true;
  // Runs before the checks below, so another drop-down's list closes even when this one then has
  // no options or no area to open.
  HideDropdownList(canvas);
  const Dropdown& dropdown = *node.DropdownComponent;
  const std::size_t count = dropdown.Options().size();
  if (count == 0) return false;
  // The drop-down's screen box, in root units measured from the screen's bottom-left corner
  // (the root spans the screen at the canvas's scale).
  const float scale = canvas.ScaleFactor();
  const UiClip box = Walk::ScreenBounds(node.LocalToScreen(), node.LocalRect());
  const float left = box.X / scale, bottom = box.Y / scale, width = box.Width / scale, rowHeight = box.Height / scale;
  // Written as a negated comparison so that NaN is refused as well as zero and negative sizes.
  if (!(width > 0.0f) || !(rowHeight > 0.0f) || !std::isfinite(width) || !std::isfinite(rowHeight)) return false;
  const float top = bottom + rowHeight;
  const float wanted = rowHeight * static_cast<float>(count);
  const float below = std::max(0.0f, bottom), above = std::max(0.0f, canvas.Size().y - top);
  // With five rows of 30, 100 units below and 470 above, the list opens upwards at its full 150.
  // With only 80 above it opens downwards, 100 high, and scrolls.
  const bool downwards = wanted <= below || below >= above;
  // At least one row shows, even where the screen has no room for it.
  const float height = std::max(std::min(wanted, downwards ? below : above), rowHeight);

  Node& root = canvas.Root();
  Node& blocker = root.CreateChild("Dropdown Blocker");
  blocker.Transform.AnchorMin = {0.0f, 0.0f};
  blocker.Transform.AnchorMax = {1.0f, 1.0f};
  blocker.Transform.SizeDelta = {0.0f, 0.0f};
  // Hit tests need a graphic, and IsGraphicHit does not look at the image's colour, so a fully
  // transparent image still takes the press.
  blocker.ImageComponent.emplace().Color = {0.0f, 0.0f, 0.0f, 0.0f};
  blocker.Handlers.emplace().Down = [canvas = &canvas](const PointerEvent&) { HideDropdownList(*canvas); };

  // Created after the blocker: Raycast keeps the last hit in tree order, so rows win over the
  // blocker.
  Node& list = root.CreateChild("Dropdown List");
  list.Transform.AnchorMin = list.Transform.AnchorMax = {0.0f, 0.0f};
  // The pivot is the corner touching the drop-down, so the list grows away from it in either
  // direction.
  list.Transform.Pivot = downwards ? Vector2{0.0f, 1.0f} : Vector2{0.0f, 0.0f};
  list.Transform.AnchoredPosition = {left, downwards ? bottom : top};
  list.Transform.SizeDelta = {width, height};
  list.MaskComponent.emplace();
  Node& content = list.CreateChild("Content");
  content.Transform.AnchorMin = {0.0f, 1.0f};
  content.Transform.AnchorMax = {1.0f, 1.0f};
  content.Transform.Pivot = {0.5f, 1.0f};
  // The content keeps the full height of all rows even when the list is shorter; the mask cuts off
  // the rest and scrolling moves it.
  content.Transform.SizeDelta = {0.0f, wanted};
  if (wanted > height) {
    ScrollRect& scroll = list.ScrollComponent.emplace();
    scroll.Content = content.Handle();
    scroll.Horizontal = false;
  }
  content.ReserveChildren(count);
  for (std::size_t i = 0; i < count; ++i) AddRow(content, node, i, rowHeight);
  canvas.DropdownList() = {node.Handle(), list.Handle(), blocker.Handle()};
  return true;
}

void KeepDropdownListOnTop(Canvas& canvas) {
  Canvas::OpenDropdownList& open = canvas.DropdownList();
  if (!open.Owner && !open.List && !open.Blocker) return;
  Node* owner = open.Owner.Get();
  Node* list = open.List.Get();
  Node* blocker = open.Blocker.Get();
  Node& root = canvas.Root();
  if (owner == nullptr || list == nullptr || blocker == nullptr || !IsDropdownInteractable(*owner) ||
      list->Parent() != &root || blocker->Parent() != &root) {
    HideDropdownList(canvas);
    return;
  }
  // Both nodes were just found to be children of the root, so there are at least two and last - 1
  // cannot wrap around.
  const std::size_t last = root.ChildCount() - 1;
  if (list->SiblingIndex() != last || blocker->SiblingIndex() != last - 1) {
    // The blocker moves first and the list second, which leaves the list topmost with the blocker
    // directly beneath it.
    blocker->SetAsLastSibling();
    list->SetAsLastSibling();
  }
}

}  // namespace VORN::Platform::Canvas
