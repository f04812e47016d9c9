#include "platform/canvas/CanvasTree.h"

#include "platform/canvas/BlockCache.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace VORN::Platform::Canvas {

namespace {

Vector2 Add(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
Vector2 Sub(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

bool PositiveFinite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y) && v.x > 0.0f && v.y > 0.0f; }

}  // namespace

// --- handles ---

std::shared_ptr<Node> NodeHandle::Lock() const noexcept {
  std::shared_ptr<Node> node = m_node.lock();
  if (node && node->Destroyed()) node.reset();
  return node;
}

// --- rect transforms ---

Vector2 RectTransform::OffsetMin() const noexcept { return Sub(AnchoredPosition, Mul(SizeDelta, Pivot)); }

Vector2 RectTransform::OffsetMax() const noexcept {
  return Add(AnchoredPosition, Mul(SizeDelta, Vector2{1.0f - Pivot.x, 1.0f - Pivot.y}));
}

void RectTransform::SetOffsetMin(Vector2 value) noexcept {
  const Vector2 shift = Sub(value, OffsetMin());
  SizeDelta = Sub(SizeDelta, shift);
  AnchoredPosition = Add(AnchoredPosition, Mul(shift, Vector2{1.0f - Pivot.x, 1.0f - Pivot.y}));
}

void RectTransform::SetOffsetMax(Vector2 value) noexcept {
  const Vector2 shift = Sub(value, OffsetMax());
  SizeDelta = Add(SizeDelta, shift);
  AnchoredPosition = Add(AnchoredPosition, Mul(shift, Pivot));
}

Rect RectTransform::RectIn(Vector2 parentSize) const noexcept {
  const float width = parentSize.x * (AnchorMax.x - AnchorMin.x) + SizeDelta.x;
  const float height = parentSize.y * (AnchorMax.y - AnchorMin.y) + SizeDelta.y;
  return {-Pivot.x * width, -Pivot.y * height, width, height};
}

Vector2 RectTransform::LocalPositionIn(const Rect& parentRect) const noexcept {
  // The anchor reference point: where the pivot would sit with a zero anchored position.
  const float ax = AnchorMin.x + (AnchorMax.x - AnchorMin.x) * Pivot.x;
  const float ay = AnchorMin.y + (AnchorMax.y - AnchorMin.y) * Pivot.y;
  return {parentRect.X + parentRect.Width * ax + AnchoredPosition.x,
          parentRect.Y + parentRect.Height * ay + AnchoredPosition.y};
}

void RectTransform::SetLocalPositionIn(const Rect& parentRect, Vector2 position) noexcept {
  const Vector2 current = LocalPositionIn(parentRect);
  AnchoredPosition = Add(AnchoredPosition, Sub(position, current));
}

Affine2D RectTransform::LocalToParent(const Rect& parentRect) const noexcept {
  if (IsTurnedOutOfPlane()) return LocalToParent3D(parentRect).Projected();
  const Vector2 at = LocalPositionIn(parentRect);
  const double radians = static_cast<double>(Rotation) * std::numbers::pi / 180.0;
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  return {c * LocalScale.x, s * LocalScale.x, -s * LocalScale.y, c * LocalScale.y, at.x, at.y};
}

Affine3D RectTransform::LocalToParent3D(const Rect& parentRect) const noexcept {
  if (!IsTurnedOutOfPlane()) return Affine3D::FromPlanar(LocalToParent(parentRect));
  const auto turn = [](float degrees, float& c, float& s) {
    const double radians = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    c = static_cast<float>(std::cos(radians));
    s = static_cast<float>(std::sin(radians));
  };
  float cz, sz, cx, sx, cy, sy;
  turn(Rotation, cz, sz);
  turn(RotationX, cx, sx);
  turn(RotationY, cy, sy);
  // Ry · Rx · Rz · S, written out.
  Affine3D rz, rx, ry, scale;
  rz.M[0][0] = cz, rz.M[0][1] = -sz, rz.M[1][0] = sz, rz.M[1][1] = cz;
  rx.M[1][1] = cx, rx.M[1][2] = -sx, rx.M[2][1] = sx, rx.M[2][2] = cx;
  ry.M[0][0] = cy, ry.M[0][2] = sy, ry.M[2][0] = -sy, ry.M[2][2] = cy;
  scale.M[0][0] = LocalScale.x, scale.M[1][1] = LocalScale.y;
  Affine3D m = ry * rx * rz * scale;
  const Vector2 at = LocalPositionIn(parentRect);
  m.T[0] = at.x, m.T[1] = at.y, m.T[2] = 0.0f;
  return m;
}

bool ScreenPointToLocal(const Affine2D& m, Vector2 screen, Vector2& local) noexcept {
  const double det = static_cast<double>(m.A) * m.D - static_cast<double>(m.B) * m.C;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  const double x = static_cast<double>(screen.x) - m.Tx;
  const double y = static_cast<double>(screen.y) - m.Ty;
  const double lx = (m.D * x - m.C * y) / det;
  const double ly = (-m.B * x + m.A * y) / det;
  if (!std::isfinite(lx) || !std::isfinite(ly)) return false;
  local = {static_cast<float>(lx), static_cast<float>(ly)};
  return true;
}

bool ScreenPointToLocalPointInRectangle(const Node& node, Vector2 screen, Vector2& local) noexcept {
  return ScreenPointToLocal(node.LocalToScreen(), screen, local);
}

bool RectangleContainsScreenPoint(const Node& node, Vector2 screen) noexcept {
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(node, screen, local)) return false;
  const Rect r = node.LocalRect();
  return local.x >= r.X && local.x <= r.X + r.Width && local.y >= r.Y && local.y <= r.Y + r.Height;
}

// --- buttons ---

Button::ListenerId Button::Add(Listener listener, bool persistent) {
  const ListenerId id = m_nextId++;
  m_listeners.push_back({id, persistent, std::move(listener)});
  return id;
}

Button::ListenerId Button::AddListener(Listener listener) { return Add(std::move(listener), false); }
Button::ListenerId Button::AddPersistentListener(Listener listener) { return Add(std::move(listener), true); }

bool Button::RemoveListener(ListenerId id) {
  const auto it = std::find_if(m_listeners.begin(), m_listeners.end(), [id](const Entry& e) { return e.Id == id; });
  if (it == m_listeners.end()) return false;
  m_listeners.erase(it);
  return true;
}

void Button::RemoveAllListeners() {
  std::erase_if(m_listeners, [](const Entry& e) { return !e.Persistent; });
}

void Button::Click() {
  // A listener may change the list: call a snapshot, skipping the ones removed meanwhile.
  const Listeners snapshot = m_listeners;
  for (const Entry& entry : snapshot) {
    const bool present = std::any_of(m_listeners.begin(), m_listeners.end(), [&](const Entry& e) { return e.Id == entry.Id; });
    if (present && entry.Call) entry.Call();
  }
}

Host::Color Button::StateColor(bool interactable) const noexcept {
  if (!interactable) return DisabledColor;
  if (Pressed) return PressedColor;
  if (Highlighted) return HighlightedColor;
  return NormalColor;
}

Button Button::CloneForTemplate() const {
  Button copy;
  copy.Interactable = Interactable;
  copy.Target = Target;
  copy.NormalColor = NormalColor;
  copy.HighlightedColor = HighlightedColor;
  copy.PressedColor = PressedColor;
  copy.DisabledColor = DisabledColor;
  copy.Transition = Transition;
  copy.DisabledSprite = DisabledSprite;
  for (const Entry& entry : m_listeners) {
    if (entry.Persistent) copy.m_listeners.push_back(entry);
  }
  copy.m_nextId = m_nextId;
  return copy;
}

// --- toggles ---

void Toggle::ShowState() const {
  if (Node* graphic = m_graphic.Get(); graphic != nullptr && graphic->ActiveSelf() != m_isOn) graphic->SetActive(m_isOn);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  m_isOn = on;
  ShowState();
}

void Toggle::SetIsOn(bool on) {
  const bool changed = on != m_isOn;
  SetIsOnWithoutNotify(on);
  if (!changed) return;
  // A listener may add or remove others: call a snapshot, skipping the ones removed meanwhile.
  const std::vector<Entry> snapshot = m_listeners;
  for (const Entry& entry : snapshot) {
    const bool present = std::any_of(m_listeners.begin(), m_listeners.end(), [&](const Entry& e) { return e.Id == entry.Id; });
    if (present && entry.Call) entry.Call(on);
  }
}

void Toggle::SetGraphic(NodeHandle graphic) {
  m_graphic = std::move(graphic);
  ShowState();
}

Toggle::ListenerId Toggle::AddListener(Listener listener) {
  const ListenerId id = m_nextId++;
  m_listeners.push_back({id, std::move(listener)});
  return id;
}

bool Toggle::RemoveListener(ListenerId id) {
  const auto it = std::find_if(m_listeners.begin(), m_listeners.end(), [id](const Entry& e) { return e.Id == id; });
  if (it == m_listeners.end()) return false;
  m_listeners.erase(it);
  return true;
}

Toggle Toggle::CloneForTemplate() const {
  Toggle copy;
  copy.Interactable = Interactable;
  copy.m_isOn = m_isOn;
  copy.m_graphic = m_graphic;
  return copy;
}

// --- nodes ---

Node::Node(NodeKey, Canvas& canvas, std::string name) : m_canvas(&canvas), m_name(std::move(name)) {}

Node::Node(NodeKey, Canvas& canvas, std::string_view name, const Node& source)
    : Transform(source.Transform),
      ImageComponent(source.ImageComponent),
      TextComponent(source.TextComponent),
      Group(source.Group),
      Handlers(source.Handlers),
      RawImageComponent(source.RawImageComponent),
      MaskComponent(source.MaskComponent),
      ScrollComponent(source.ScrollComponent),
      InputComponent(source.InputComponent),
      m_canvas(&canvas),
      m_name(name),
      m_active(source.m_active) {
  if (ImageComponent) ImageComponent->StateTint = {1.0f, 1.0f, 1.0f, 1.0f};
  if (ScrollComponent) {
    ScrollComponent->Velocity = {0.0f, 0.0f};
    ScrollComponent->Dragging = false;
  }
  if (InputComponent) InputComponent->Focused = false;
  // A button keeps its persistent listeners, a drop-down its options and selection, neither
  // their run-time listeners.
  if (source.ButtonComponent) ButtonComponent = source.ButtonComponent->CloneForTemplate();
  if (source.ToggleComponent) ToggleComponent = source.ToggleComponent->CloneForTemplate();
  if (source.DropdownComponent) {
    DropdownComponent = source.DropdownComponent->CloneForTemplate();
    DropdownCaption = source.DropdownCaption;
  }
}

void Node::AppendChild(std::shared_ptr<Node> child) {
  // A list that grows one child at a time starts with room for a few: a frame filled by a
  // builder or a script then moves its list once or never instead of at every doubling.
  if (m_children.capacity() == 0) m_children.reserve(FirstChildCapacity);
  m_children.push_back(std::move(child));
}

Node& Node::CreateChild(std::string name) {
  std::shared_ptr<Node> child = m_canvas->MakeNode(std::move(name));
  child->m_parent = this;
  Node& created = *child;
  AppendChild(std::move(child));
  return created;
}

void Node::SetActive(bool active) {
  if (m_active == active) return;
  m_active = active;
  if (m_parent == nullptr || m_parent->ActiveInHierarchy()) SyncBehaviours();
}

NodeBehaviour& Node::AttachBehaviour(std::unique_ptr<NodeBehaviour> behaviour) {
  const bool active = ActiveInHierarchy();
  return AttachBehaviour(std::move(behaviour), active);
}

NodeBehaviour& Node::AttachBehaviour(std::unique_ptr<NodeBehaviour> behaviour, bool activeInHierarchy) {
  assert(activeInHierarchy == ActiveInHierarchy());
  Behaviour = std::move(behaviour);
  m_behaviourEnabled = false;
  NodeBehaviour& attached = *Behaviour;
  if (activeInHierarchy) {
    m_behaviourEnabled = true;
    attached.OnEnable();
  }
  return attached;
}

namespace {

// Whether a node of the subtree holds a behaviour; without one SyncBehaviours has nothing to
// call, so a piece shown or hidden every frame allocates nothing. Subtrees deeper than the walk
// goes count as holding one (the full walk then decides).
bool MayHoldBehaviour(const Node& node, int depth) {
  if (node.Behaviour || depth > 64) return true;
  for (std::size_t i = 0; i < node.ChildCount(); ++i)
    if (MayHoldBehaviour(node.Child(i), depth + 1)) return true;
  return false;
}

}  // namespace

void Node::SyncBehaviours() {
  if (!MayHoldBehaviour(*this, 0)) return;
  // The subtree as it is now, parents first; inactive branches below the top cannot flip.
  // Shared pointers keep every node alive while hooks run, even one a hook destroys.
  std::vector<std::shared_ptr<Node>> order;
  std::vector<Node*> stack{this};
  while (!stack.empty()) {
    Node* at = stack.back();
    stack.pop_back();
    order.push_back(at->shared_from_this());
    for (auto it = at->m_children.rbegin(); it != at->m_children.rend(); ++it) {
      if ((*it)->m_active || (*it)->m_behaviourEnabled) stack.push_back(it->get());
    }
  }
  for (const std::shared_ptr<Node>& node : order) {
    if (node->m_destroyed || !node->Behaviour) continue;
    const bool active = node->ActiveInHierarchy();
    if (active == node->m_behaviourEnabled) continue;
    // The flag first: a hook that changes the tree again sees this node as told.
    node->m_behaviourEnabled = active;
    if (active) node->Behaviour->OnEnable();
    else node->Behaviour->OnDisable();
  }
}

void Node::SetParent(Node& parent) {
  if (m_parent == nullptr) throw std::invalid_argument("the canvas root has no parent to change");
  if (parent.m_canvas != m_canvas) throw std::invalid_argument("a node cannot move to another canvas");
  for (const Node* at = &parent; at != nullptr; at = at->m_parent) {
    if (at == this) throw std::invalid_argument("a node cannot move under its own subtree");
  }
  if (parent.m_destroyed) throw std::invalid_argument("a node cannot move under a destroyed node");
  std::shared_ptr<Node> self = shared_from_this();
  auto& siblings = m_parent->m_children;
  siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(SiblingIndex()));
  const bool wasActive = ActiveInHierarchy();
  m_parent = &parent;
  parent.AppendChild(std::move(self));
  if (wasActive != ActiveInHierarchy()) SyncBehaviours();
}

std::size_t Node::SiblingIndex() const noexcept {
  if (m_parent == nullptr) return 0;
  const auto& siblings = m_parent->m_children;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return i;
  }
  return 0;
}

void Node::SetSiblingIndex(std::size_t index) {
  if (m_parent == nullptr) return;
  auto& siblings = m_parent->m_children;
  const std::size_t from = SiblingIndex();
  const std::size_t to = std::min(index, siblings.size() - 1);
  if (from < to) {
    std::rotate(siblings.begin() + static_cast<std::ptrdiff_t>(from), siblings.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                siblings.begin() + static_cast<std::ptrdiff_t>(to) + 1);
  } else if (to < from) {
    std::rotate(siblings.begin() + static_cast<std::ptrdiff_t>(to), siblings.begin() + static_cast<std::ptrdiff_t>(from),
                siblings.begin() + static_cast<std::ptrdiff_t>(from) + 1);
  }
}

Node* Node::Find(std::string_view path) const noexcept {
  const Node* at = this;
  if (path.empty()) return nullptr;
  while (true) {
    // The steps are a few letters long: a loop finds the slash for less than a library call.
    std::size_t slash = 0;
    while (slash < path.size() && path[slash] != '/') ++slash;
    const std::string_view step = path.substr(0, slash);
    if (step.empty()) return nullptr;
    const Node* next = nullptr;
    for (const auto& child : at->m_children) {
      if (child->m_name == step) {
        next = child.get();
        break;
      }
    }
    if (next == nullptr) return nullptr;
    at = next;
    if (slash == path.size()) return const_cast<Node*>(at);
    path.remove_prefix(slash + 1);
  }
}

std::string Node::Path() const {
  std::vector<const Node*> chain;
  for (const Node* at = this; at != nullptr && at->m_parent != nullptr; at = at->m_parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += (*it)->m_name;
  }
  return path;
}

bool Node::ActiveInHierarchy() const noexcept {
  for (const Node* at = this; at != nullptr; at = at->m_parent) {
    if (!at->m_active) return false;
  }
  return !m_destroyed;
}

Node* Node::FirstNodeWithTextInChildren(bool includeInactive) noexcept {
  Node* found = nullptr;
  ForEachInChildren(includeInactive, [&found](Node& node) {
    if (node.TextComponent && node.TextComponent->Enabled) found = &node;
    return found == nullptr;
  });
  return found;
}

Text* Node::FirstTextInChildren(bool includeInactive) noexcept {
  Node* node = FirstNodeWithTextInChildren(includeInactive);
  return node != nullptr ? &*node->TextComponent : nullptr;
}

namespace {

// Visits `first` and its ancestors below the root, from the root down: trees built in code may be
// deeper than the stack allows. Chains up to the inline buffer's length need no allocation (views
// place their pieces every frame).
template <class Visit>
void ForEachBelowRootFromTop(const Node* first, Visit&& visit) {
  constexpr std::size_t InlineDepth = 32;
  const Node* inlineChain[InlineDepth];
  std::vector<const Node*> longChain;
  std::size_t depth = 0;
  for (const Node* n = first; n->Parent() != nullptr; n = n->Parent()) {
    if (depth < InlineDepth) {
      inlineChain[depth] = n;
    } else {
      if (longChain.empty()) longChain.assign(inlineChain, inlineChain + InlineDepth);
      longChain.push_back(n);
    }
    ++depth;
  }
  const Node* const* chain = depth <= InlineDepth ? inlineChain : longChain.data();
  for (std::size_t i = depth; i-- > 0;) visit(*chain[i]);
}

}  // namespace

Node::Placement Node::Place() const noexcept {
  const Vector2 size = m_canvas->Size();
  const float s = m_canvas->ScaleFactor();
  const Vector2 screen = m_canvas->ScreenSize();
  Placement at{{s, 0.0f, 0.0f, s, 0.5f * screen.x, 0.5f * screen.y}, {-0.5f * size.x, -0.5f * size.y, size.x, size.y}, {}, {}};
  at.ToScreen3D = Affine3D::FromPlanar(at.ToScreen, s);
  if (m_parent == nullptr) return at;
  ForEachBelowRootFromTop(this, [&at](const Node& node) {
    const RectTransform& t = node.Transform;
    at.ParentRect = at.Local;
    at.ToScreen3D = at.ToScreen3D * t.LocalToParent3D(at.ParentRect);
    at.Local = t.RectIn({at.ParentRect.Width, at.ParentRect.Height});
  });
  at.ToScreen = at.ToScreen3D.Projected();
  return at;
}

Rect Node::ParentRect() const noexcept {
  // The rectangles alone, without the screen transforms Place() also builds: the same sizes,
  // from the root down, with no trigonometry.
  if (m_parent == nullptr) return {};
  const Vector2 size = m_canvas->Size();
  Rect rect{-0.5f * size.x, -0.5f * size.y, size.x, size.y};
  ForEachBelowRootFromTop(m_parent, [&rect](const Node& node) { rect = node.Transform.RectIn({rect.Width, rect.Height}); });
  return rect;
}
Rect Node::LocalRect() const noexcept { return Place().Local; }
Affine2D Node::LocalToScreen() const noexcept { return Place().ToScreen; }

Vector2 Node::WorldPosition() const noexcept { return LocalToScreen().Apply({0.0f, 0.0f}); }

bool Node::SetWorldPosition(Vector2 screen) noexcept {
  if (m_parent == nullptr) return false;
  Vector2 local;
  if (!ScreenPointToLocal(m_parent->LocalToScreen(), screen, local)) return false;
  SetLocalPosition(local);
  return true;
}

namespace {

// Whether a node's anchor reference point is its parent's pivot, the origin of the parent's
// local coordinates: a point anchor (both anchors equal) at the parent's pivot fractions. The
// parent's rectangle then runs from -pivot * size, and its left edge plus pivot * size is
// exactly 0 for every finite size, so the pivot's local position is the anchored position with
// no walk up the tree for the parent's rectangle. The canvas root's children take the slow path:
// the root's rectangle ignores its own pivot.
bool AnchoredAtParentPivot(const RectTransform& t, const Node& parent) noexcept {
  if (parent.Parent() == nullptr) return false;
  const float ax = t.AnchorMin.x + (t.AnchorMax.x - t.AnchorMin.x) * t.Pivot.x;
  const float ay = t.AnchorMin.y + (t.AnchorMax.y - t.AnchorMin.y) * t.Pivot.y;
  return ax == parent.Transform.Pivot.x && ay == parent.Transform.Pivot.y;
}

}  // namespace

Vector2 Node::LocalPosition() const noexcept {
  if (m_parent == nullptr) return {0.0f, 0.0f};
  // The same sums as LocalPositionIn, whose first terms cancel to +0 here.
  if (AnchoredAtParentPivot(Transform, *m_parent)) return {0.0f + Transform.AnchoredPosition.x, 0.0f + Transform.AnchoredPosition.y};
  return Transform.LocalPositionIn(ParentRect());
}

void Node::SetLocalPosition(Vector2 position) noexcept {
  if (m_parent == nullptr) return;
  if (AnchoredAtParentPivot(Transform, *m_parent)) {
    // LocalPosition's fast path, written out: the test above is not made twice.
    const Vector2 current{0.0f + Transform.AnchoredPosition.x, 0.0f + Transform.AnchoredPosition.y};
    Transform.AnchoredPosition = Add(Transform.AnchoredPosition, Sub(position, current));
    return;
  }
  Transform.SetLocalPositionIn(ParentRect(), position);
}

// --- scaler and canvas ---

float CanvasScaler::ScaleFactorFor(Vector2 screenSize) const {
  if (!PositiveFinite(screenSize)) throw std::invalid_argument("the screen size must be positive");
  if (!PositiveFinite(ReferenceResolution)) throw std::invalid_argument("the reference resolution must be positive");
  const double wr = static_cast<double>(screenSize.x) / ReferenceResolution.x;
  const double hr = static_cast<double>(screenSize.y) / ReferenceResolution.y;
  if (Mode == ScreenMatchMode::Expand) return static_cast<float>(std::min(wr, hr));
  if (!(MatchWeight >= 0.0f && MatchWeight <= 1.0f)) throw std::invalid_argument("the match weight must lie in 0..1");
  const double blended = std::log2(wr) + (std::log2(hr) - std::log2(wr)) * MatchWeight;
  return static_cast<float>(std::exp2(blended));
}

Canvas::Canvas(Vector2 screenSize, CanvasScaler scaler) {
  Recompute(screenSize, scaler);
  m_root = MakeNode("Canvas");
  m_root->Transform.AnchorMin = {0.0f, 0.0f};
  m_root->Transform.AnchorMax = {0.0f, 0.0f};
  m_root->Transform.Pivot = {0.5f, 0.5f};
}

Canvas::~Canvas() {
  // Handles that outlive the canvas read empty; long chains are freed without deep recursion.
  CountDown(*m_root);
  FreeSubtree(std::move(m_root));
}

Vector2 Canvas::Size() const noexcept { return {m_screenSize.x / m_scaleFactor, m_screenSize.y / m_scaleFactor}; }

void Canvas::Recompute(Vector2 screenSize, const CanvasScaler& scaler) {
  const float factor = scaler.ScaleFactorFor(screenSize);
  if (!(factor > 0.0f) || !std::isfinite(factor)) throw std::invalid_argument("the canvas scale factor is not positive");
  m_screenSize = screenSize;
  m_scaler = scaler;
  m_scaleFactor = factor;
}

void Canvas::SetScreenSize(Vector2 screenSize) { Recompute(screenSize, m_scaler); }
void Canvas::SetScaler(const CanvasScaler& scaler) { Recompute(m_screenSize, scaler); }

std::shared_ptr<Node> Canvas::MakeNode(std::string name) {
  // The node and its count share one block from the thread's cache: a tree freed and built
  // again reuses the blocks of the last one.
  std::shared_ptr<Node> node = std::allocate_shared<Node>(PoolAllocator<Node>{}, NodeKey{}, *this, std::move(name));
  ++m_nodeCount;
  return node;
}

std::shared_ptr<Node> Canvas::MakeCopy(std::string_view name, const Node& source) {
  std::shared_ptr<Node> node = std::allocate_shared<Node>(PoolAllocator<Node>{}, NodeKey{}, *this, name, source);
  ++m_nodeCount;
  return node;
}

void Canvas::CountDown(Node& node) noexcept {
  std::vector<Node*> stack{&node};
  while (!stack.empty()) {
    Node* at = stack.back();
    stack.pop_back();
    if (at->m_destroyed) continue;
    at->m_destroyed = true;
    --m_nodeCount;
    for (const auto& child : at->m_children) stack.push_back(child.get());
  }
}

void Canvas::Destroy(Node& node) {
  if (&node.OwnerCanvas() != this) throw std::invalid_argument("the node belongs to another canvas");
  if (node.m_parent == nullptr) throw std::invalid_argument("the canvas root cannot be destroyed");
  if (node.m_destroyed) return;
  // Enabled behaviours are told OnDisable while the tree is whole; a hook may destroy the node
  // itself, or enable a behaviour again, which is then told OnDisable once more below.
  std::shared_ptr<Node> keepDuringHooks = node.shared_from_this();
  const auto subtree = [&node] {
    std::vector<std::shared_ptr<Node>> order;
    std::vector<Node*> stack{&node};
    while (!stack.empty()) {
      Node* at = stack.back();
      stack.pop_back();
      order.push_back(at->shared_from_this());
      for (auto it = at->m_children.rbegin(); it != at->m_children.rend(); ++it) stack.push_back(it->get());
    }
    return order;
  };
  const auto disable = [](const std::vector<std::shared_ptr<Node>>& nodes) {
    for (const std::shared_ptr<Node>& at : nodes) {
      if (at->m_destroyed || !at->Behaviour || !at->m_behaviourEnabled) continue;
      at->m_behaviourEnabled = false;
      at->Behaviour->OnDisable();
    }
  };
  disable(subtree());
  if (node.m_destroyed || node.m_parent == nullptr) return;
  const std::vector<std::shared_ptr<Node>> doomed = subtree();
  disable(doomed);
  if (node.m_destroyed || node.m_parent == nullptr) return;
  CountDown(node);
  // Detach last: the parent's reference may be the last one keeping the node alive.
  std::shared_ptr<Node> keep = node.shared_from_this();
  auto& siblings = node.m_parent->m_children;
  siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(node.SiblingIndex()));
  node.m_parent = nullptr;
  // OnDestroy once the subtree is gone from the tree; the nodes stay alive until it returns.
  for (const std::shared_ptr<Node>& at : doomed) {
    if (at->m_destroyed && at->Behaviour) {
      at->m_behaviourEnabled = false;
      at->Behaviour->OnDestroy();
    }
  }
  FreeSubtree(std::move(keep));
}

void Canvas::FreeSubtree(std::shared_ptr<Node> top) noexcept {
  // Unlinks children level by level, so no destructor recurses down a long chain. A node that
  // someone still holds (a handler running on it) keeps only itself alive.
  std::vector<std::shared_ptr<Node>> pending;
  pending.push_back(std::move(top));
  while (!pending.empty()) {
    std::shared_ptr<Node> at = std::move(pending.back());
    pending.pop_back();
    for (auto& child : at->m_children) {
      child->m_parent = nullptr;
      pending.push_back(std::move(child));
    }
    at->m_children.clear();
  }
}

namespace {

// Whether a node has components holding handles to other nodes, which a clone points at the
// copies of their targets.
bool HoldsNodeHandles(const Node& node) noexcept {
  return node.ScrollComponent || node.InputComponent || node.ButtonComponent || node.DropdownComponent ||
         node.ToggleComponent;
}

}  // namespace

Node& Canvas::Instantiate(const Node& source, Node& parent) { return Instantiate(source, parent, source.m_name); }

Node& Canvas::Instantiate(const Node& source, Node& parent, std::string_view name) {
  if (&parent.OwnerCanvas() != this || parent.m_destroyed) {
    throw std::invalid_argument("a clone must go under a live node of this canvas");
  }
  // Copy first, attach afterwards: the parent may lie inside the source's subtree.
  std::shared_ptr<Node> top = MakeCopy(name, source);
  const auto attach = [&parent](std::shared_ptr<Node> copy) -> Node& {
    copy->m_parent = &parent;
    Node& attached = *copy;
    parent.AppendChild(std::move(copy));
    return attached;
  };
  // A single node with no handles to point at copies (most templates of a screen's frames)
  // needs no walk.
  if (source.m_children.empty() && !HoldsNodeHandles(*top)) return attach(std::move(top));
  struct Step {
    const Node* From;
    Node* To;
  };
  // Scratch lists kept between calls: a clone of a small template then allocates only its
  // nodes. Nothing inside the copy calls out, so no second clone can start while one runs.
  thread_local std::vector<Step> stack;
  thread_local std::vector<Node*> withHandles;
  stack.clear();
  withHandles.clear();
  stack.push_back({&source, top.get()});
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    Node& to = *step.To;
    if (HoldsNodeHandles(to)) withHandles.push_back(&to);
    to.m_children.reserve(step.From->m_children.size());
    for (const auto& child : step.From->m_children) {
      std::shared_ptr<Node> copy = MakeCopy(child->m_name, *child);
      copy->m_parent = &to;
      stack.push_back({child.get(), copy.get()});
      to.m_children.push_back(std::move(copy));
    }
  }
  // Handles that point inside the copied subtree point at the copies: the copy at the same
  // child-index path from the top. Found per handle, so a clone keeps no map of its nodes.
  thread_local std::vector<std::size_t> path;
  const auto remap = [&](NodeHandle& handle) {
    const Node* target = handle.Get();
    if (target == nullptr) return;
    path.clear();
    const Node* at = target;
    for (; at != nullptr && at != &source; at = at->m_parent) path.push_back(at->SiblingIndex());
    if (at == nullptr) return;  // outside the source's subtree
    Node* copy = top.get();
    for (auto index = path.rbegin(); index != path.rend(); ++index) copy = copy->m_children[*index].get();
    handle = copy->Handle();
  };
  for (Node* node : withHandles) {
    if (node->ButtonComponent) remap(node->ButtonComponent->Target);
    if (node->ScrollComponent) {
      remap(node->ScrollComponent->Content);
      remap(node->ScrollComponent->Viewport);
    }
    if (node->InputComponent) {
      remap(node->InputComponent->TextNode);
      remap(node->InputComponent->Placeholder);
    }
    if (node->DropdownComponent) remap(node->DropdownCaption);
    if (node->ToggleComponent) remap(node->ToggleComponent->m_graphic);
  }
  return attach(std::move(top));
}

namespace {
std::uint64_t NextRenderTextureId() {
  static std::uint64_t nextId = 1;
  return nextId++;
}
}  // namespace

std::shared_ptr<RenderTexture> NewRenderTexture(int width, int height, int depthBits) {
  auto texture = std::make_shared<RenderTexture>();
  texture->Width = width < 1 ? 1 : width;
  texture->Height = height < 1 ? 1 : height;
  texture->DepthBits = depthBits;
  texture->Id = NextRenderTextureId();
  return texture;
}

std::shared_ptr<RenderTexture> NewPictureTexture(int width, int height, std::vector<std::uint8_t> pixels) {
  if (width < 1 || height < 1 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    throw std::invalid_argument("a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels needs " +
                                "that many RGBA pixels");
  }
  auto texture = std::make_shared<RenderTexture>();
  texture->Width = width;
  texture->Height = height;
  texture->DepthBits = 0;
  texture->Bilinear = true;
  texture->Id = NextRenderTextureId();
  texture->Pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
  return texture;
}

bool MaterialSettings::IsKeywordEnabled(std::string_view keyword) const noexcept {
  for (const std::string& k : Keywords)
    if (k == keyword) return true;
  return false;
}

void MaterialSettings::EnableKeyword(std::string_view keyword) {
  if (!IsKeywordEnabled(keyword)) Keywords.emplace_back(keyword);
}

void MaterialSettings::DisableKeyword(std::string_view keyword) {
  std::erase_if(Keywords, [keyword](const std::string& k) { return k == keyword; });
}

Node& NeedNode(Node& root, std::string_view path, std::string_view screen) {
  Node* node = root.Find(path);
  if (node == nullptr) throw std::logic_error(std::string(screen) + " has no node " + std::string(path));
  return *node;
}

Node& HookButton(Node& root, std::string_view path, std::string_view screen, std::function<void()> onClick) {
  Node& node = NeedNode(root, path, screen);
  if (!node.ButtonComponent) throw std::logic_error(std::string(screen) + " has no button at " + std::string(path));
  node.ButtonComponent->AddListener(std::move(onClick));
  return node;
}

}  // namespace VORN::Platform::Canvas
