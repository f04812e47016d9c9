#include "platform/canvas/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace VORN::Platform::Canvas {

namespace {

bool IsGraphicHit(const Walk::Visit& v, Vector2 screen) {
  const Node& node = *v.At;
  const bool graphic =
      (node.ImageComponent && node.ImageComponent->Enabled && node.ImageComponent->RaycastTarget) ||
      (node.RawImageComponent && node.RawImageComponent->Enabled && node.RawImageComponent->RaycastTarget) ||
      (node.TextComponent && node.TextComponent->Enabled && node.TextComponent->RaycastTarget);
  if (!graphic || !Walk::ClipContains(v.Clip, screen)) return false;
  Vector2 local;
  if (!ScreenPointToLocal(v.ToScreen, screen, local)) return false;
  const Rect& r = v.Local;
  return local.x >= r.X && local.x <= r.X + r.Width && local.y >= r.Y && local.y <= r.Y + r.Height;
}

bool TakesPress(const Node& node) {
  return node.ButtonComponent.has_value() || node.DropdownComponent.has_value() || node.ToggleComponent.has_value() ||
         (node.Handlers && (node.Handlers->Down || node.Handlers->Up));
}

bool TakesDrags(const Node& node) {
  return node.Handlers && (node.Handlers->Drag || node.Handlers->BeginDrag || node.Handlers->EndDrag);
}

// Whether a begun drag of the node counts: it has a begin-drag or end-drag handler.
bool TakesDragGestures(const Node& node) {
  return node.Handlers && (node.Handlers->BeginDrag || node.Handlers->EndDrag);
}

// Whether a node's toggle reacts now: its own flag, every canvas group at and above the node,
// and the node active in the hierarchy.
bool IsToggleInteractable(const Node& node) noexcept {
  if (!node.ToggleComponent || !node.ToggleComponent->Interactable || !node.ActiveInHierarchy()) return false;
  for (const Node* at = &node; at != nullptr; at = at->Parent()) {
    if (at->Group && !at->Group->Interactable) return false;
  }
  return true;
}

bool HasEnterOrExit(const Node& node) {
  return (node.Behaviour && node.Behaviour->TakesPointerEnterAndExit()) ||
         (node.Handlers && (node.Handlers->Enter || node.Handlers->Exit));
}

bool IsScrollView(const Node& node) {
  return node.ScrollComponent && node.ScrollComponent->Enabled && node.ScrollComponent->Content.Alive();
}

bool IsEditable(const Node& node) {
  return node.InputComponent && node.InputComponent->Interactable && node.ActiveInHierarchy();
}

template <class Pick>
Node* NearestAbove(Node* node, Pick pick) {
  for (Node* at = node; at != nullptr; at = at->Parent()) {
    if (pick(*at)) return at;
  }
  return nullptr;
}

NodeHandle HandleOf(Node* node) { return node != nullptr ? node->Handle() : NodeHandle{}; }

// Calls one of a node's pointer handlers, keeping the node alive and the handler's copy in
// hand (a handler may replace itself or destroy its node).
void Call(Node& node, std::function<void(const PointerEvent&)> PointerHandlers::*which, const PointerEvent& event) {
  if (!node.Handlers || !((*node.Handlers).*which)) return;
  const std::shared_ptr<Node> keep = node.shared_from_this();
  const auto handler = (*node.Handlers).*which;
  PointerEvent told = event;
  told.Receiver = &node;
  handler(told);
}

// Tells a node that a pointer came over it or left it: its own handler first, then its
// behaviour, when the behaviour takes enter and exit (and the node is still there).
void CallEnterOrExit(Node& node, bool enter, const PointerEvent& event) {
  const std::shared_ptr<Node> keep = node.shared_from_this();
  Call(node, enter ? &PointerHandlers::Enter : &PointerHandlers::Exit, event);
  NodeBehaviour* behaviour = node.Behaviour.get();
  if (node.Destroyed() || behaviour == nullptr || !behaviour->TakesPointerEnterAndExit()) return;
  PointerEvent told = event;
  told.Receiver = &node;
  if (enter) behaviour->OnPointerEnter(told);
  else behaviour->OnPointerExit(told);
}

// A point of the screen in a node's local coordinates; false when it cannot be inverted.
bool ToLocal(const Node& node, Vector2 screen, Vector2& local) {
  return ScreenPointToLocal(node.LocalToScreen(), screen, local);
}

// Bounds of a rectangle along one axis in some local coordinates.
struct Span {
  float Min, Max;
};

// Decodes one UTF-8 sequence at text[i]: its code point and length, or length 0 when invalid
// (overlong forms, surrogates, values past U+10FFFF and cut sequences included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// Shows a field's new value and tells its listener (which may change or destroy the node).
void ValueChanged(Node& node) {
  InputField& field = *node.InputComponent;
  ShowInputFieldValue(field);
  if (!field.OnValueChanged) return;
  const std::shared_ptr<Node> keep = node.shared_from_this();
  const auto handler = field.OnValueChanged;
  const std::string value = field.Value;
  handler(value);
}

std::size_t CountCodePoints(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

bool IsInteractable(const Node& node) noexcept {
  if (!node.ButtonComponent || !node.ButtonComponent->Interactable || !node.ActiveInHierarchy()) return false;
  for (const Node* at = &node; at != nullptr; at = at->Parent()) {
    if (at->Group && !at->Group->Interactable) return false;
  }
  return true;
}

void ShowInputFieldValue(const InputField& field) {
  if (Node* text = field.TextNode.Get(); text != nullptr && text->TextComponent && text->TextComponent->Value != field.Value) {
    text->TextComponent->Value = field.Value;
  }
  if (Node* placeholder = field.Placeholder.Get(); placeholder != nullptr && placeholder->ActiveSelf() != field.Value.empty()) {
    placeholder->SetActive(field.Value.empty());
  }
}

Vector2 ClampScrollOffset(const Node& scrollNode, Vector2 offset) {
  if (!scrollNode.ScrollComponent || !std::isfinite(offset.x) || !std::isfinite(offset.y)) return {0.0f, 0.0f};
  const ScrollRect& scroll = *scrollNode.ScrollComponent;
  const Node* content = scroll.Content.Get();
  const Node* viewport = scroll.Viewport.Get();
  if (viewport == nullptr) viewport = &scrollNode;
  if (content == nullptr || content->Parent() == nullptr) return {0.0f, 0.0f};
  const Node& parent = *content->Parent();
  // Both rectangles in the content's parent's local coordinates (bounding boxes).
  const Rect contentLocal = content->LocalRect();
  const Affine2D contentToParent = content->Transform.LocalToParent(parent.LocalRect());
  const UiClip contentBox = Walk::ScreenBounds(contentToParent, contentLocal);
  const Affine2D parentToScreen = parent.LocalToScreen();
  const Affine2D viewToScreen = viewport->LocalToScreen();
  const Rect viewLocal = viewport->LocalRect();
  const Vector2 corners[4] = {{viewLocal.X, viewLocal.Y}, {viewLocal.X + viewLocal.Width, viewLocal.Y},
                              {viewLocal.X, viewLocal.Y + viewLocal.Height},
                              {viewLocal.X + viewLocal.Width, viewLocal.Y + viewLocal.Height}};
  Span viewX{0, 0}, viewY{0, 0};
  for (int i = 0; i < 4; ++i) {
    Vector2 p;
    if (!ScreenPointToLocal(parentToScreen, viewToScreen.Apply(corners[i]), p)) return {0.0f, 0.0f};
    if (i == 0) viewX = {p.x, p.x}, viewY = {p.y, p.y};
    viewX = {std::min(viewX.Min, p.x), std::max(viewX.Max, p.x)};
    viewY = {std::min(viewY.Min, p.y), std::max(viewY.Max, p.y)};
  }
  // Larger content must keep covering the view, smaller content must stay inside it: either
  // way the offset lies between the two edge differences.
  const auto clamp = [](float value, Span view, float contentMin, float contentMax) {
    const float a = view.Min - contentMin, b = view.Max - contentMax;
    return std::clamp(value, std::min(a, b), std::max(a, b));
  };
  return {clamp(offset.x, viewX, contentBox.X, contentBox.X + contentBox.Width),
          clamp(offset.y, viewY, contentBox.Y, contentBox.Y + contentBox.Height)};
}

void EventSystem::RaycastAll(Vector2 screen, std::vector<NodeHandle>& hits) {
  hits.clear();
  Walk::ForEachActive(*m_canvas, m_stack, [&](const Walk::Visit& v) {
    if (!v.BlocksRaycasts || v.Alpha <= 0.0f) return false;
    if (IsGraphicHit(v, screen)) hits.push_back(v.At->Handle());
    return true;
  });
  std::reverse(hits.begin(), hits.end());
}

Node* EventSystem::Raycast(Vector2 screen) {
  Node* top = nullptr;
  Walk::ForEachActive(*m_canvas, m_stack, [&](const Walk::Visit& v) {
    if (!v.BlocksRaycasts || v.Alpha <= 0.0f) return false;
    if (IsGraphicHit(v, screen)) top = v.At;
    return true;
  });
  return top;
}

EventSystem::Pointer* EventSystem::FindPointer(int pointerId) noexcept {
  for (Pointer& p : m_pointers) {
    if (p.Id == pointerId) return &p;
  }
  return nullptr;
}

EventSystem::Pointer& EventSystem::PointerFor(int pointerId, Vector2 screen) {
  if (Pointer* p = FindPointer(pointerId)) return *p;
  Pointer p;
  p.Id = pointerId;
  p.Position = screen;
  m_pointers.push_back(p);
  return m_pointers.back();
}

void EventSystem::SetHover(Pointer& pointer, Node* hit) {
  Node* button = NearestAbove(hit, [](const Node& n) { return n.ButtonComponent.has_value(); });
  Node* old = pointer.Hover.Get();
  if (old == button) return;
  if (old != nullptr) old->ButtonComponent->Highlighted = false;
  if (button != nullptr) button->ButtonComponent->Highlighted = true;
  pointer.Hover = HandleOf(button);
}

void EventSystem::SetOver(Pointer& pointer, Node* hit, const PointerEvent& event) {
  // The nodes the pointer is over now, innermost first; a steady pointer changes nothing and
  // allocates nothing.
  m_overScratch.clear();
  for (Node* at = hit; at != nullptr; at = at->Parent()) {
    if (HasEnterOrExit(*at)) m_overScratch.push_back(at);
  }
  const auto same = [&pointer, this] {
    if (pointer.Over.size() != m_overScratch.size()) return false;
    for (std::size_t i = 0; i < m_overScratch.size(); ++i) {
      if (pointer.Over[i].Get() != m_overScratch[i]) return false;
    }
    return true;
  };
  if (same()) return;
  // Both lists held alive: the handlers may change or destroy the tree.
  std::vector<std::shared_ptr<Node>> old, next;
  old.reserve(pointer.Over.size());
  next.reserve(m_overScratch.size());
  for (const NodeHandle& handle : pointer.Over) {
    if (std::shared_ptr<Node> node = handle.Lock()) old.push_back(std::move(node));
  }
  for (Node* node : m_overScratch) next.push_back(node->shared_from_this());
  pointer.Over.clear();
  for (const std::shared_ptr<Node>& node : next) pointer.Over.push_back(node->Handle());
  const auto contains = [](const std::vector<std::shared_ptr<Node>>& list, const std::shared_ptr<Node>& node) {
    return std::find(list.begin(), list.end(), node) != list.end();
  };
  // Exits first, innermost first; then enters, outermost first. A node the handlers destroyed
  // meanwhile, or that the pointer has left again (a handler moved it), is not entered.
  for (const std::shared_ptr<Node>& node : old) {
    if (!contains(next, node)) CallEnterOrExit(*node, false, event);
  }
  const int id = pointer.Id;
  for (std::size_t i = next.size(); i-- > 0;) {
    const std::shared_ptr<Node>& node = next[i];
    if (contains(old, node) || node->Destroyed()) continue;
    const Pointer* still = FindPointer(id);
    if (still == nullptr || std::none_of(still->Over.begin(), still->Over.end(),
                                         [&node](const NodeHandle& h) { return h.Get() == node.get(); }))
      continue;
    CallEnterOrExit(*node, true, event);
  }
}

void EventSystem::Focus(const NodeHandle& next) {
  if (m_focus.Get() == next.Get()) return;
  EndEdit();  // its handler may change the tree
  Node* field = next.Get();
  if (field == nullptr || !IsEditable(*field)) return;
  m_focus = next;
  field->InputComponent->Focused = true;
}

void EventSystem::EndEdit() {
  const std::shared_ptr<Node> node = m_focus.Lock();
  m_focus = {};
  if (!node || !node->InputComponent) return;
  InputField& field = *node->InputComponent;
  field.Focused = false;
  if (field.OnEndEdit) {
    const auto handler = field.OnEndEdit;
    const std::string value = field.Value;
    handler(value);
  }
}

Node* EventSystem::FocusedInput() noexcept {
  Node* node = m_focus.Get();
  if (node == nullptr) return nullptr;
  if (!IsEditable(*node)) {
    // Switched off, made read-only or lost its field: the edit ends.
    EndEdit();
    return nullptr;
  }
  return node;
}

void EventSystem::PointerDown(int pointerId, Vector2 screen) {
  // An open drop-down list whose drop-down went away closes before the press looks for its target.
  KeepDropdownListOnTop(*m_canvas);
  // A second press without a release replaces the first: a drag it began ends where the
  // pointer last was.
  if (Pointer* replaced = FindPointer(pointerId); replaced != nullptr && replaced->Down && replaced->Dragging) {
    replaced->Dragging = false;
    PointerEvent ended;
    ended.PointerId = pointerId;
    ended.Position = replaced->Position;
    ended.PressPosition = replaced->PressPosition;
    if (const std::shared_ptr<Node> drag = replaced->Drag.Lock()) Call(*drag, &PointerHandlers::EndDrag, ended);
  }
  Pointer& pointer = PointerFor(pointerId, screen);
  if (Node* previous = pointer.Press.Get(); pointer.Down && previous != nullptr && previous->ButtonComponent) {
    previous->ButtonComponent->Pressed = false;  // a second press without a release replaces the first
  }
  Node* hit = Raycast(screen);
  PointerEvent event;
  event.PointerId = pointerId;
  event.Position = screen;
  event.Delta = {screen.x - pointer.Position.x, screen.y - pointer.Position.y};
  event.PressPosition = screen;
  event.Hit = HandleOf(hit);
  pointer.Position = screen;
  pointer.PressPosition = screen;
  pointer.Down = true;
  pointer.Dragging = false;
  Node* press = NearestAbove(hit, TakesPress);
  pointer.Press = HandleOf(press);
  // The drags go to the nearest drag handler or scroll view.
  Node* drag = NearestAbove(hit, [](const Node& n) { return TakesDrags(n) || IsScrollView(n); });
  const bool scroll = drag != nullptr && !TakesDrags(*drag);
  pointer.Drag = scroll ? NodeHandle{} : HandleOf(drag);
  pointer.Scroll = scroll ? drag->Handle() : NodeHandle{};
  pointer.Scrolling = false;
  if (scroll) {
    ScrollRect& view = *drag->ScrollComponent;
    view.Velocity = {0.0f, 0.0f};  // a press stops a glide
    view.Dragging = false;
    pointer.ContentStart = view.Content->LocalPosition();
  }
  if (pointerId == MousePointerId) SetHover(pointer, hit);
  // Enter (a finger arrives with its press), then the focus, then the press itself; handlers
  // may change the tree, so only handles are kept across them.
  const NodeHandle pressHandle = pointer.Press;
  const NodeHandle field = HandleOf(NearestAbove(hit, IsEditable));
  SetOver(pointer, hit, event);
  Focus(field);
  press = pressHandle.Get();
  if (press == nullptr) return;
  if (press->ButtonComponent && IsInteractable(*press)) press->ButtonComponent->Pressed = true;
  Call(*press, &PointerHandlers::Down, event);
}

void EventSystem::DragScroll(Pointer& pointer, Vector2 screen) {
  Node* node = pointer.Scroll.Get();
  if (node == nullptr || !node->ScrollComponent || !IsScrollView(*node)) {
    pointer.Scroll = {};
    return;
  }
  ScrollRect& view = *node->ScrollComponent;
  if (!pointer.Scrolling) {
    const float dx = screen.x - pointer.PressPosition.x, dy = screen.y - pointer.PressPosition.y;
    if (dx * dx + dy * dy < DragThreshold * DragThreshold) return;
    pointer.Scrolling = true;
    view.Dragging = true;
    // The press becomes a drag: the button under it no longer clicks.
    if (Node* press = pointer.Press.Get(); press != nullptr && press->ButtonComponent) {
      press->ButtonComponent->Pressed = false;
    }
    Node* content = view.Content.Get();
    const auto glide = std::find_if(m_glides.begin(), m_glides.end(), [node](const Glide& g) { return g.Scroll.Get() == node; });
    if (glide == m_glides.end()) m_glides.push_back({node->Handle(), {0.0f, 0.0f}, content->LocalPosition()});
    else glide->LastContent = content->LocalPosition();
  }
  Node* content = view.Content.Get();
  Node* parent = content->Parent();
  Vector2 from, to;
  if (parent == nullptr || !ToLocal(*parent, pointer.PressPosition, from) || !ToLocal(*parent, screen, to)) return;
  const Vector2 target{view.Horizontal ? pointer.ContentStart.x + (to.x - from.x) : content->LocalPosition().x,
                       view.Vertical ? pointer.ContentStart.y + (to.y - from.y) : content->LocalPosition().y};
  const Vector2 at = content->LocalPosition();
  const Vector2 offset = ClampScrollOffset(*node, {target.x - at.x, target.y - at.y});
  if (offset.x != 0.0f || offset.y != 0.0f) content->SetLocalPosition({at.x + offset.x, at.y + offset.y});
}

void EventSystem::PointerMove(int pointerId, Vector2 screen) {
  Pointer& pointer = PointerFor(pointerId, screen);
  PointerEvent event;
  event.PointerId = pointerId;
  event.Position = screen;
  event.Delta = {screen.x - pointer.Position.x, screen.y - pointer.Position.y};
  event.PressPosition = pointer.PressPosition;
  pointer.Position = screen;
  if (pointerId == MousePointerId || pointer.Down) {
    Node* hit = Raycast(screen);
    event.Hit = HandleOf(hit);
    if (pointerId == MousePointerId) SetHover(pointer, hit);
    SetOver(pointer, hit, event);
  }
  if (!pointer.Down) return;
  if (pointer.Scroll) DragScroll(pointer, screen);
  const std::shared_ptr<Node> drag = pointer.Drag.Lock();
  if (!drag) return;
  if (!pointer.Dragging && TakesDragGestures(*drag)) {
    const float dx = screen.x - pointer.PressPosition.x, dy = screen.y - pointer.PressPosition.y;
    if (dx * dx + dy * dy >= DragThreshold * DragThreshold) {
      pointer.Dragging = true;
      // The press becomes a drag: the button under it no longer clicks.
      if (Node* press = pointer.Press.Get(); press != nullptr && press->ButtonComponent) press->ButtonComponent->Pressed = false;
      Call(*drag, &PointerHandlers::BeginDrag, event);
      // The handler may have ended the pointer's press or destroyed the node.
      const Pointer* still = FindPointer(pointerId);
      if (still == nullptr || !still->Down || still->Drag.Get() != drag.get() || drag->Destroyed()) return;
    }
  }
  Call(*drag, &PointerHandlers::Drag, event);
}

void EventSystem::PointerUp(int pointerId, Vector2 screen) {
  Pointer* found = FindPointer(pointerId);
  if (found == nullptr || !found->Down) {
    if (pointerId == MousePointerId) PointerFor(pointerId, screen).Position = screen;
    return;
  }
  Pointer& pointer = *found;
  Node* hit = Raycast(screen);
  PointerEvent event;
  event.PointerId = pointerId;
  event.Position = screen;
  event.Delta = {screen.x - pointer.Position.x, screen.y - pointer.Position.y};
  event.PressPosition = pointer.PressPosition;
  event.Hit = HandleOf(hit);
  pointer.Position = screen;
  pointer.Down = false;
  const std::shared_ptr<Node> press = pointer.Press.Lock();
  const bool sameTarget = press && NearestAbove(hit, TakesPress) == press.get();  // before any handler runs
  const bool scrolled = pointer.Scrolling || pointer.Dragging;
  const bool dragged = pointer.Dragging;
  const std::shared_ptr<Node> dragTarget = pointer.Drag.Lock();
  if (Node* scroll = pointer.Scroll.Get(); scrolled && scroll != nullptr && scroll->ScrollComponent) {
    ScrollRect& view = *scroll->ScrollComponent;
    view.Dragging = false;
    if (!view.Inertia) view.Velocity = {0.0f, 0.0f};
  }
  pointer.Press = {};
  pointer.Drag = {};
  pointer.Scroll = {};
  pointer.Scrolling = false;
  pointer.Dragging = false;
  if (pointerId == MousePointerId) {
    SetHover(pointer, hit);
    SetOver(pointer, hit, event);
  } else {
    // A finger that leaves the screen is over nothing.
    SetOver(pointer, nullptr, event);
    const int id = pointerId;
    std::erase_if(m_pointers, [id](const Pointer& p) { return p.Id == id; });
  }
  if (press) {
    if (press->ButtonComponent) press->ButtonComponent->Pressed = false;
    Call(*press, &PointerHandlers::Up, event);
    if (sameTarget && !scrolled && !press->Destroyed() && press->ButtonComponent && IsInteractable(*press)) {
      press->ButtonComponent->Click();
    }
    // A click on a toggle flips it; on a drop-down, opens its list.
    if (sameTarget && !scrolled && !press->Destroyed() && press->ToggleComponent && IsToggleInteractable(*press)) {
      press->ToggleComponent->SetIsOn(!press->ToggleComponent->IsOn());
    }
    if (sameTarget && !scrolled && !press->Destroyed() && press->DropdownComponent) ShowDropdownList(*press);
  }
  // A begun drag ends at the release, wherever it is.
  if (dragged && dragTarget && !dragTarget->Destroyed()) Call(*dragTarget, &PointerHandlers::EndDrag, event);
}

void EventSystem::Update(float dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  for (std::size_t i = 0; i < m_glides.size();) {
    Glide& glide = m_glides[i];
    Node* node = glide.Scroll.Get();
    Node* content = node != nullptr && node->ScrollComponent ? node->ScrollComponent->Content.Get() : nullptr;
    if (content == nullptr) {
      m_glides.erase(m_glides.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ScrollRect& view = *node->ScrollComponent;
    const Vector2 at = content->LocalPosition();
    if (view.Dragging) {
      view.Velocity = {(at.x - glide.LastContent.x) / dt, (at.y - glide.LastContent.y) / dt};
      glide.LastContent = at;
      ++i;
      continue;
    }
    if (view.Inertia && view.Enabled && node->ActiveInHierarchy()) {
      const float rate = std::clamp(view.DecelerationRate, 0.0f, 1.0f);
      const float keep = std::pow(rate, dt);
      view.Velocity = {view.Velocity.x * keep, view.Velocity.y * keep};
      if (!view.Horizontal || std::fabs(view.Velocity.x) < StopSpeed || !std::isfinite(view.Velocity.x)) view.Velocity.x = 0.0f;
      if (!view.Vertical || std::fabs(view.Velocity.y) < StopSpeed || !std::isfinite(view.Velocity.y)) view.Velocity.y = 0.0f;
      const Vector2 wanted{view.Velocity.x * dt, view.Velocity.y * dt};
      const Vector2 offset = ClampScrollOffset(*node, wanted);
      // Reaching the bounds stops the glide along that axis.
      if (offset.x != wanted.x) view.Velocity.x = 0.0f;
      if (offset.y != wanted.y) view.Velocity.y = 0.0f;
      if (offset.x != 0.0f || offset.y != 0.0f) content->SetLocalPosition({at.x + offset.x, at.y + offset.y});
    } else {
      view.Velocity = {0.0f, 0.0f};
    }
    glide.LastContent = content->LocalPosition();
    if (view.Velocity.x == 0.0f && view.Velocity.y == 0.0f) {
      m_glides.erase(m_glides.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

void EventSystem::TextInput(std::string_view utf8) {
  Node* node = FocusedInput();
  if (node == nullptr || utf8.empty()) return;
  InputField& field = *node->InputComponent;
  const std::size_t limit = field.CharacterLimit > 0 ? static_cast<std::size_t>(field.CharacterLimit) : SIZE_MAX;
  std::size_t count = CountCodePoints(field.Value);
  std::string added;
  for (std::size_t i = 0; i < utf8.size() && count < limit;) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(utf8, i, cp);
    if (length == 0) {
      ++i;  // a stray byte: dropped
      continue;
    }
    const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
    if (!control || (cp == '\n' && field.MultiLine)) {
      added.append(utf8.substr(i, length));
      ++count;
    }
    i += length;
  }
  if (added.empty()) return;
  field.Value += added;
  ValueChanged(*node);
}

bool EventSystem::TakesKeys() {
  KeepDropdownListOnTop(*m_canvas);
  return ExpandedDropdown(*m_canvas) != nullptr || FocusedInput() != nullptr;
}

bool EventSystem::KeyDown(Host::KeyCode key) {
  KeepDropdownListOnTop(*m_canvas);
  if (ExpandedDropdown(*m_canvas) != nullptr) {
    // An open drop-down list has the keyboard: Escape closes it without a change.
    if (key != Host::KeyCode::Escape) return false;
    HideDropdownList(*m_canvas);
    return true;
  }
  Node* node = FocusedInput();
  if (node == nullptr) return false;
  InputField& field = *node->InputComponent;
  switch (key) {
    case Host::KeyCode::Backspace: {
      if (field.Value.empty()) return true;
      // Back over continuation bytes to the code point's first byte.
      const std::size_t end = field.Value.size();
      std::size_t start = end - 1;
      while (start > 0 && (static_cast<unsigned char>(field.Value[start]) & 0xC0) == 0x80 && end - start < 4) --start;
      // A value set from elsewhere may end in a broken sequence: then one byte goes.
      char32_t cp = 0;
      if (DecodeUtf8(field.Value, start, cp) != end - start) start = end - 1;
      field.Value.erase(start);
      ValueChanged(*node);
      return true;
    }
    case Host::KeyCode::Return:
    case Host::KeyCode::KeypadEnter:
      if (field.MultiLine) TextInput("\n");
      else EndEdit();
      return true;
    case Host::KeyCode::Escape:
      EndEdit();
      return true;
    default:
      return false;
  }
}

bool EventSystem::IsPointerOverUi(int pointerId) {
  const Pointer* pointer = FindPointer(pointerId);
  return pointer != nullptr && Raycast(pointer->Position) != nullptr;
}

}  // namespace VORN::Platform::Canvas
