#include "platform/canvas/EventSystem.h"

#include <algorithm>
#include <memory>

namespace VORN::Platform::Canvas {

namespace {

bool IsGraphicHit(const Walk::Visit& v, Vector2 screen) {
  const Node& node = *v.At;
  const bool graphic = (node.ImageComponent && node.ImageComponent->Enabled && node.ImageComponent->RaycastTarget) ||
                       (node.TextComponent && node.TextComponent->Enabled && node.TextComponent->RaycastTarget);
  if (!graphic) return false;
  Vector2 local;
  if (!ScreenPointToLocal(v.ToScreen, screen, local)) return false;
  const Rect& r = v.Local;
  return local.x >= r.X && local.x <= r.X + r.Width && local.y >= r.Y && local.y <= r.Y + r.Height;
}

bool TakesPress(const Node& node) {
  return node.ButtonComponent.has_value() || (node.Handlers && (node.Handlers->Down || node.Handlers->Up));
}

template <class Pick>
Node* NearestAbove(Node* node, Pick pick) {
  for (Node* at = node; at != nullptr; at = at->Parent()) {
    if (pick(*at)) return at;
  }
  return nullptr;
}

NodeHandle HandleOf(Node* node) { return node != nullptr ? node->Handle() : NodeHandle{}; }

}  // namespace

bool IsInteractable(const Node& node) noexcept {
  if (!node.ButtonComponent || !node.ButtonComponent->Interactable || !node.ActiveInHierarchy()) return false;
  for (const Node* at = &node; at != nullptr; at = at->Parent()) {
    if (at->Group && !at->Group->Interactable) return false;
  }
  return true;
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

void EventSystem::PointerDown(int pointerId, Vector2 screen) {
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
  Node* press = NearestAbove(hit, TakesPress);
  pointer.Press = HandleOf(press);
  pointer.Drag = HandleOf(NearestAbove(hit, [](const Node& n) { return n.Handlers && n.Handlers->Drag; }));
  if (pointerId == MousePointerId) SetHover(pointer, hit);
  if (press == nullptr) return;
  if (press->ButtonComponent && IsInteractable(*press)) press->ButtonComponent->Pressed = true;
  if (press->Handlers && press->Handlers->Down) {
    const std::shared_ptr<Node> keep = press->shared_from_this();
    const auto handler = press->Handlers->Down;  // the handler may replace itself
    handler(event);
  }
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
  }
  if (!pointer.Down) return;
  const std::shared_ptr<Node> drag = pointer.Drag.Lock();
  if (drag && drag->Handlers && drag->Handlers->Drag) {
    const auto handler = drag->Handlers->Drag;
    handler(event);
  }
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
  pointer.Press = {};
  pointer.Drag = {};
  if (pointerId == MousePointerId) {
    SetHover(pointer, hit);
  } else {
    // A finger that leaves the screen is over nothing.
    const int id = pointerId;
    std::erase_if(m_pointers, [id](const Pointer& p) { return p.Id == id; });
  }
  if (!press) return;
  const bool sameTarget = NearestAbove(hit, TakesPress) == press.get();
  if (press->ButtonComponent) press->ButtonComponent->Pressed = false;
  if (press->Handlers && press->Handlers->Up) {
    const auto handler = press->Handlers->Up;
    handler(event);
  }
  if (sameTarget && !press->Destroyed() && press->ButtonComponent && IsInteractable(*press)) {
    press->ButtonComponent->Click();
  }
}

bool EventSystem::IsPointerOverUi(int pointerId) {
  const Pointer* pointer = FindPointer(pointerId);
  return pointer != nullptr && Raycast(pointer->Position) != nullptr;
}

}  // namespace VORN::Platform::Canvas
