#pragma once
// The canvas node tree: named nodes with rect transforms and a few UI components (image, text,
// button, toggle, canvas group, pointer handlers), under one root canvas that follows the screen size
// through its scaler.
//
// Ownership: the canvas owns its root, every node owns its children. Callers keep NodeHandles
// (weak references): once a node is destroyed, with its whole subtree, every handle to it reads
// empty. A Node& or Node* stays valid only until the node is destroyed; the event system and the
// drawer keep a node alive while they call into it, so a handler may destroy its own node.
//
// Rect transforms follow the usual anchored model. A node's rectangle is placed in its parent's
// rectangle by two anchors (fractions of the parent's size), a pivot (a fraction of its own
// size), the pivot's position relative to the anchors and the size beyond the anchors:
//   offsetMin = anchoredPosition - sizeDelta * pivot, offsetMax = offsetMin + sizeDelta,
// both measured from the anchor corners. Local coordinates of a node have their origin at its
// pivot; its rectangle runs from -pivot * size to (1 - pivot) * size. Screen pixels have their
// origin at the bottom-left corner, as everywhere in the presentation.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/BlockCache.h"
#include "platform/canvas/CanvasDraw.h"
#include "platform/canvas/Dropdown.h"
#include "platform/canvas/ImageGeometry.h"
#include "platform/canvas/OutOfLine.h"
#include "platform/canvas/TextDrawer.h"

namespace VORN::Platform::Canvas {

class Canvas;
class Node;

// A weak reference to a node: empty once the node (or an ancestor) is destroyed. It keeps the
// node's address beside the weak reference, so that a look-up (every frame, for every HUD piece)
// reads the reference count instead of taking and dropping a strong reference.
class NodeHandle {
 public:
  NodeHandle() = default;
  explicit NodeHandle(const std::shared_ptr<Node>& node) : m_node(node), m_address(node.get()) {}
  explicit NodeHandle(std::weak_ptr<Node> node) noexcept : m_node(std::move(node)), m_address(m_node.lock().get()) {}

  inline Node* Get() const noexcept;
  // Keeps the node alive while the caller works on it (null when destroyed).
  std::shared_ptr<Node> Lock() const noexcept;
  bool Alive() const noexcept { return Get() != nullptr; }
  explicit operator bool() const noexcept { return Alive(); }
  Node* operator->() const noexcept { return Get(); }
  friend bool operator==(const NodeHandle& a, const NodeHandle& b) noexcept { return a.Get() == b.Get(); }

 private:
  std::weak_ptr<Node> m_node;
  Node* m_address = nullptr;  // the node while m_node has not expired
};

struct Rect {
  float X = 0.0f;  // left
  float Y = 0.0f;  // bottom
  float Width = 0.0f;
  float Height = 0.0f;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct RectTransform {
  Vector2 AnchorMin{0.5f, 0.5f};
  Vector2 AnchorMax{0.5f, 0.5f};
  Vector2 Pivot{0.5f, 0.5f};
  Vector2 AnchoredPosition{0.0f, 0.0f};
  Vector2 SizeDelta{100.0f, 100.0f};
  Vector2 LocalScale{1.0f, 1.0f};
  float Rotation = 0.0f;  // degrees about z, counter-clockwise
  // Degrees about the x axis and then the y axis, applied after Rotation: the node is turned out
  // of the screen's plane and drawn (and hit) as the quad it then is, seen straight on.
  float RotationX = 0.0f;
  float RotationY = 0.0f;

  Vector2 OffsetMin() const noexcept;
  Vector2 OffsetMax() const noexcept;
  // Move one corner and keep the other: the size and the anchored position change together.
  void SetOffsetMin(Vector2 value) noexcept;
  void SetOffsetMax(Vector2 value) noexcept;

  // The rectangle in local coordinates (relative to the pivot) inside a parent of this size.
  Rect RectIn(Vector2 parentSize) const noexcept;
  // The pivot's position in the parent's local coordinates, given the parent's rectangle.
  Vector2 LocalPositionIn(const Rect& parentRect) const noexcept;
  // Moves the pivot to a point of the parent's local coordinates.
  void SetLocalPositionIn(const Rect& parentRect, Vector2 position) noexcept;
  // Local → parent-local: scale, then rotate, then move to the pivot's position. For a node
  // turned out of the plane, the parent's plane seen straight on (the projection of the below).
  Affine2D LocalToParent(const Rect& parentRect) const noexcept;
  // The same in 3D: scale, then turn about z, x and y, then move to the pivot's position.
  Affine3D LocalToParent3D(const Rect& parentRect) const noexcept;
  bool IsTurnedOutOfPlane() const noexcept { return RotationX != 0.0f || RotationY != 0.0f; }
};

// An image drawn into the node's rectangle through the image geometry.
struct Image {
  std::shared_ptr<const UiSprite> Sprite;  // none: the colour fills the rectangle
  Host::Color Color{1.0f, 1.0f, 1.0f, 1.0f};
  ImageType Type = ImageType::Simple;
  FillMethod Method = FillMethod::Radial360;
  int FillOrigin = 0;
  float FillAmount = 1.0f;
  bool FillClockwise = true;
  bool FillCenter = true;
  bool PreserveAspect = false;
  bool Grey = false;  // the grey-scale material (disabled buttons, locked icons)
  float PixelsPerUnitMultiplier = 1.0f;  // scales the sprite's density (sliced borders, tile size)
  bool RaycastTarget = true;
  bool Enabled = true;
  // Written by a button that targets this image (its state colour); multiplies Color.
  Host::Color StateTint{1.0f, 1.0f, 1.0f, 1.0f};
  // Written by a sprite-swap button that targets this image: the state's sprite, drawn in place
  // of Sprite; none draws Sprite.
  std::shared_ptr<const UiSprite> StateSprite;
};

// A text label drawn through the canvas's TextDrawer.
struct Text {
  std::string Value;
  TextStyle Style;
  // Space kept free inside the node's rectangle on each side (local pixels).
  float MarginLeft = 0.0f, MarginRight = 0.0f, MarginTop = 0.0f, MarginBottom = 0.0f;
  bool RaycastTarget = true;
  bool Enabled = true;
};

// A clickable element. Listeners set up with a template (persistent ones) are copied with it and
// survive RemoveAllListeners; listeners added at run time are not copied and are removed by it.
class Button {
 public:
  using Listener = std::function<void()>;
  using ListenerId = std::uint64_t;

  bool Interactable = true;
  NodeHandle Target;  // the image its state colours; empty: the node's own image
  Host::Color NormalColor{1.0f, 1.0f, 1.0f, 1.0f};
  Host::Color HighlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
  Host::Color PressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Host::Color DisabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  // How the target shows the button's state: a colour tint, or (sprite swap) the state's own
  // sprite in place of the image's, untinted. A state without a sprite shows the image's own.
  enum class TransitionType : std::uint8_t { ColorTint, SpriteSwap };
  TransitionType Transition = TransitionType::ColorTint;
  std::shared_ptr<const UiSprite> DisabledSprite;

  ListenerId AddListener(Listener listener);
  ListenerId AddPersistentListener(Listener listener);
  // Removes one listener by the id AddListener or AddPersistentListener gave; false if none.
  bool RemoveListener(ListenerId id);
  // Removes every listener added at run time.
  void RemoveAllListeners();
  std::size_t ListenerCount() const noexcept { return m_listeners.size(); }
  // Calls every listener in the order they were added (a listener may add or remove others).
  void Click();

  // Pointer state, kept by the event system.
  bool Pressed = false;
  bool Highlighted = false;
  // The colour for the current state; `interactable` includes the canvas groups above.
  Host::Color StateColor(bool interactable) const noexcept;

  // The copy a clone gets: settings and persistent listeners, no pointer state.
  Button CloneForTemplate() const;

 private:
  struct Entry {
    ListenerId Id = 0;
    bool Persistent = false;
    Listener Call;
  };
  ListenerId Add(Listener listener, bool persistent);
  // Most buttons have one or two listeners: their lists come from the thread's block cache.
  using Listeners = std::vector<Entry, SmallListAllocator<Entry, 2>>;
  Listeners m_listeners;
  ListenerId m_nextId = 1;
};

// An on/off switch. A click on its node (a press and a release on it while it is interactable:
// its own flag and every canvas group above it) flips it; its Graphic node (the check mark) is
// active exactly while it is on. Listeners hear each change of state once, with the new state,
// in the order added. A clone keeps the state and the settings, not the run-time listeners.
class Toggle {
 public:
  using Listener = std::function<void(bool)>;
  using ListenerId = std::uint64_t;

  bool Interactable = true;

  bool IsOn() const noexcept { return m_isOn; }
  // Sets the state and shows it on the graphic; tells the listeners when it changed.
  void SetIsOn(bool on);
  // The same without telling the listeners (a state set by code, not by the user).
  void SetIsOnWithoutNotify(bool on);
  // The node shown while the toggle is on; it is switched to the current state at once.
  void SetGraphic(NodeHandle graphic);
  const NodeHandle& Graphic() const noexcept { return m_graphic; }

  ListenerId AddListener(Listener listener);
  bool RemoveListener(ListenerId id);
  std::size_t ListenerCount() const noexcept { return m_listeners.size(); }

  Toggle CloneForTemplate() const;

 private:
  friend class Canvas;  // a clone points the graphic at the copy
  void ShowState() const;
  struct Entry {
    ListenerId Id = 0;
    Listener Call;
  };
  bool m_isOn = false;
  NodeHandle m_graphic;
  std::vector<Entry> m_listeners;
  ListenerId m_nextId = 1;
};

// Multiplies the alpha of every image and text at and below its node; when not interactable,
// buttons below do not react; when not blocking, nothing below is hit by the pointer.
struct CanvasGroup {
  float Alpha = 1.0f;
  bool Interactable = true;
  bool BlocksRaycasts = true;
};

// Pixels that something other than the canvas draws (a second camera's picture): the size and
// depth buffer its owner asked for and the filter it is sampled with. The renderer makes the
// target behind it on first use; the owner replaces the whole texture to change any of these.
// A picture texture (NewPictureTexture) carries its own pixels instead: they are uploaded once,
// on first use, and nothing draws into it.
struct RenderTexture {
  int Width = 1;
  int Height = 1;
  int DepthBits = 24;     // 0: no depth buffer
  bool Bilinear = false;  // sampled with bilinear filtering; point filtering otherwise
  std::uint64_t Id = 0;   // unique per texture made by NewRenderTexture or NewPictureTexture
  // A picture's pixels: RGBA, 8 bits a channel, rows from the top, Width × Height of them.
  std::shared_ptr<const std::vector<std::uint8_t>> Pixels;
};
std::shared_ptr<RenderTexture> NewRenderTexture(int width, int height, int depthBits);
// A picture of `width` × `height` RGBA pixels (rows from the top), sampled bilinearly; throws
// std::invalid_argument when a side is below 1 or the pixels are not that many.
std::shared_ptr<RenderTexture> NewPictureTexture(int width, int height, std::vector<std::uint8_t> pixels);

// A material a raw image or text may carry instead of its default one: a shader by name, its
// enabled keywords and its main colour ("_Color").
struct MaterialSettings {
  std::string Shader;
  std::vector<std::string> Keywords;  // enabled, in the order they were enabled, no repeats
  Host::Color Color{1.0f, 1.0f, 1.0f, 1.0f};
  bool IsKeywordEnabled(std::string_view keyword) const noexcept;
  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
};

// A texture drawn into the node's rectangle, tinted by its vertex colour.
struct RawImage {
  std::shared_ptr<RenderTexture> Texture;  // none: the colour fills the rectangle
  std::shared_ptr<MaterialSettings> Material;  // none: the default material
  Host::Color Color{1.0f, 1.0f, 1.0f, 1.0f};
  Rect UvRect{0.0f, 0.0f, 1.0f, 1.0f};
  bool RaycastTarget = true;
  bool Enabled = true;
};

// Clips what the node's subtree draws. A plain mask shows its descendants only inside its own
// rectangle (its own image drawn when ShowGraphic); a reverse mask cuts its rectangle out of
// what lies under it instead: everything drawn after it, or only its own children when
// OnlyAffectChildren.
struct Mask {
  bool Reverse = false;
  bool ShowGraphic = true;
  bool OnlyAffectChildren = false;
  bool Enabled = true;
};

// A dragged view over a larger content node: the content moves with the pointer along the
// enabled axes and, with inertia, keeps gliding after the release, its speed falling by
// DecelerationRate each second.
struct ScrollRect {
  NodeHandle Content;   // the node that moves
  NodeHandle Viewport;  // the visible area; empty: the scroll node itself
  bool Horizontal = true;
  bool Vertical = true;
  bool Enabled = true;
  bool Inertia = true;
  float DecelerationRate = 0.135f;
  // Pointer state, kept by the event system.
  Vector2 Velocity{0.0f, 0.0f};
  bool Dragging = false;
};

// An editable text: a press focuses it and key input goes to Value until it loses focus.
struct InputField {
  NodeHandle TextNode;     // the node whose text shows the value
  NodeHandle Placeholder;  // shown while the value is empty
  std::string Value;
  bool MultiLine = false;
  int CharacterLimit = 0;  // 0: no limit (in code points)
  bool Interactable = true;
  bool Focused = false;  // kept by the event system
  std::function<void(const std::string&)> OnValueChanged;
  std::function<void(const std::string&)> OnEndEdit;
};

struct PointerEvent {
  int PointerId = 0;
  Vector2 Position;  // screen pixels
  Vector2 Delta;     // since the pointer's previous event
  Vector2 PressPosition;
  NodeHandle Hit;  // the topmost element under the pointer, if any
  // The node whose handler is called, set by the event system and alive during the call: a
  // handler shared by many nodes needs no capture of its own to know which one it serves.
  Node* Receiver = nullptr;
};

// Press, drag and release notifications for a node. A press goes to the nearest node at or above
// the hit element that has a press handler; drags go to the nearest one with a drag, begin-drag
// or end-drag handler at press time; the release goes to the node that took the press.
struct PointerHandlers {
  std::function<void(const PointerEvent&)> Down;
  std::function<void(const PointerEvent&)> Drag;
  std::function<void(const PointerEvent&)> Up;
  // A drag of the pressed pointer: BeginDrag once, just before the Drag of the move that first
  // takes it DragThreshold pixels (screen) or more from the press; EndDrag at its release,
  // wherever that is, after the release's Up. A drag that has begun keeps the button under it
  // from clicking. Drag itself is told every move of the pressed pointer, from the press on.
  // All three go to the node that took the drags at the press (the nearest with any of them).
  std::function<void(const PointerEvent&)> BeginDrag;
  std::function<void(const PointerEvent&)> EndDrag;
  // The pointer came over the node's rectangle or one of its descendants', or left it.
  std::function<void(const PointerEvent&)> Enter;
  std::function<void(const PointerEvent&)> Exit;
};

// Code of its own that a node carries, told when the node becomes active or inactive in the
// hierarchy (its own switch or an ancestor's, or a move under another parent) and when it is
// destroyed (OnDisable first when it was enabled). Each flip is told exactly once, parents
// before children; a hook may change the tree, and the nodes still to be told are checked
// against the tree as it then is. Instantiate does not copy it.
//
// A behaviour made to take pointer enter and exit counts for the event system as an Enter and
// Exit handler of its node: it is told after the node's own handler, if any. Many nodes of a
// screen want these, so they cost such a node no handler slot of its own. A hook may change or
// destroy the tree, but not replace its node's behaviour.
class NodeBehaviour {
 public:
  virtual ~NodeBehaviour() = default;
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnPointerEnter(const PointerEvent& /*event*/) {}
  virtual void OnPointerExit(const PointerEvent& /*event*/) {}
  bool TakesPointerEnterAndExit() const noexcept { return m_takesPointerEnterAndExit; }

 protected:
  NodeBehaviour() = default;
  explicit NodeBehaviour(bool takesPointerEnterAndExit) noexcept : m_takesPointerEnterAndExit(takesPointerEnterAndExit) {}

 private:
  bool m_takesPointerEnterAndExit = false;
};

// Limits that keep trees from outside input bounded.
inline constexpr int MaxNodeDepth = 64;
inline constexpr std::size_t MaxTreeNodes = 100'000;

// Only a canvas makes nodes (it counts them).
class NodeKey {
  friend class Canvas;
  NodeKey() = default;
};

class Node : public std::enable_shared_from_this<Node> {
 public:
  Node(NodeKey, Canvas& canvas, std::string name);
  // A copy of one node of a template, without its children, behaviour or pointer state (what
  // Instantiate makes of each node it copies): made in place, not made and then assigned.
  Node(NodeKey, Canvas& canvas, std::string_view name, const Node& source);
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& Name() const noexcept { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  Canvas& OwnerCanvas() const noexcept { return *m_canvas; }
  // A copy of the node's own weak reference: one count raised, where going through a shared
  // reference would raise and drop another.
  NodeHandle Handle() { return NodeHandle(weak_from_this()); }
  bool Destroyed() const noexcept { return m_destroyed; }

  // Hierarchy.
  Node* Parent() const noexcept { return m_parent; }
  std::size_t ChildCount() const noexcept { return m_children.size(); }
  Node& Child(std::size_t index) const { return *m_children.at(index); }
  // Makes room for this many children in all, so that adding them up to that count moves no
  // list (a builder that knows how many children a node gets calls it first).
  void ReserveChildren(std::size_t count) { m_children.reserve(count); }
  // Creates a child at the end of the children.
  Node& CreateChild(std::string name);
  // Moves this node under another parent of the same canvas, at the end of its children. Throws
  // std::invalid_argument for the root, a node of another canvas, or a parent inside this
  // node's own subtree.
  void SetParent(Node& parent);
  std::size_t SiblingIndex() const noexcept;
  // Moves the node among its siblings; an index past the end moves it last.
  void SetSiblingIndex(std::size_t index);
  void SetAsLastSibling() { SetSiblingIndex(SIZE_MAX); }
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  // Finds a descendant by a slash path of child names ("Frame/top_buttons/btn_quit"), the
  // first child of each name, active or not; null when a step is missing or empty.
  Node* Find(std::string_view path) const noexcept;
  // The node's path from the root, "Frame/top_buttons/btn_quit" (the root's own name left out).
  std::string Path() const;

  bool ActiveSelf() const noexcept { return m_active; }
  // Tells the behaviours of the subtree whose activity in the hierarchy flips.
  void SetActive(bool active);
  // Active itself and every ancestor active.
  bool ActiveInHierarchy() const noexcept;

  RectTransform Transform;
  // Components. The group and the mask, a few bytes each, are held in the node; the others are
  // made on the heap when first set (OutOfLine reads like std::optional). The image is one of
  // them: layout frames, texts and stacks have none, and a node without the room for one takes
  // fewer cache lines to make, copy and walk.
  OutOfLine<Image> ImageComponent;
  OutOfLine<Text> TextComponent;
  OutOfLine<Button> ButtonComponent;
  OutOfLine<Toggle> ToggleComponent;
  std::optional<CanvasGroup> Group;
  OutOfLine<PointerHandlers> Handlers;
  OutOfLine<RawImage> RawImageComponent;
  std::optional<Mask> MaskComponent;
  OutOfLine<ScrollRect> ScrollComponent;
  OutOfLine<InputField> InputComponent;
  // A drop-down list and the node whose text shows its selected caption.
  OutOfLine<Dropdown> DropdownComponent;
  NodeHandle DropdownCaption;
  std::unique_ptr<NodeBehaviour> Behaviour;
  // Sets the behaviour (replacing any, which is not told) and, when the node is active in the
  // hierarchy, tells it OnEnable at once. A behaviour assigned to the field directly is told
  // OnEnable by the next change of the subtree's activity.
  NodeBehaviour& AttachBehaviour(std::unique_ptr<NodeBehaviour> behaviour);
  // The same for a caller that already knows whether the node is active in the hierarchy (a
  // factory that has just looked at the new node's parent): no walk up the tree.
  NodeBehaviour& AttachBehaviour(std::unique_ptr<NodeBehaviour> behaviour, bool activeInHierarchy);

  // Visits this node and its descendants depth first, in child order, skipping inactive nodes
  // (and their subtrees) unless asked to include them; visit(Node&) returns false to stop. The
  // tree must not change during the walk.
  template <class Visit>
  void ForEachInChildren(bool includeInactive, Visit&& visit) {
    if (!includeInactive && !ActiveInHierarchy()) return;
    // No recursion: trees built in code may be deeper than the stack allows.
    std::vector<Node*> stack{this};
    while (!stack.empty()) {
      Node* node = stack.back();
      stack.pop_back();
      if (!includeInactive && !node->m_active) continue;
      if (!visit(*node)) return;
      for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it) stack.push_back(it->get());
    }
  }

  // The first enabled text at this node or below (depth first, in child order), skipping
  // inactive nodes unless asked to include them.
  Text* FirstTextInChildren(bool includeInactive = false) noexcept;
  Node* FirstNodeWithTextInChildren(bool includeInactive = false) noexcept;

  // Geometry. The rectangle in local coordinates (origin at the pivot), its size, the
  // local → screen transform, the pivot's screen position.
  Rect LocalRect() const noexcept;
  Affine2D LocalToScreen() const noexcept;
  Vector2 WorldPosition() const noexcept;
  // Moves the pivot to a screen point; false (nothing changes) when the parent's transform
  // cannot be inverted (a zero scale).
  bool SetWorldPosition(Vector2 screen) noexcept;
  // The pivot's position in the parent's local coordinates.
  Vector2 LocalPosition() const noexcept;
  void SetLocalPosition(Vector2 position) noexcept;

 private:
  friend class Canvas;
  struct Placement {
    Affine2D ToScreen;
    Rect Local;
    Rect ParentRect;
    Affine3D ToScreen3D;  // ToScreen is its projection
  };
  Placement Place() const noexcept;
  Rect ParentRect() const noexcept;
  // Adds a child at the end of the list (its parent pointer is the caller's to set).
  void AppendChild(std::shared_ptr<Node> child);
  // Tells OnEnable or OnDisable to every behaviour of the subtree whose last told state
  // differs from its activity in the hierarchy (no recursion; safe against hooks that change
  // the tree).
  void SyncBehaviours();

  Canvas* m_canvas;
  std::string m_name;
  bool m_active = true;
  bool m_destroyed = false;
  bool m_behaviourEnabled = false;  // the behaviour was last told OnEnable
  Node* m_parent = nullptr;
  // Short child lists (up to FirstChildCapacity) share the thread's cache of such buffers.
  static constexpr std::size_t FirstChildCapacity = 4;
  std::vector<std::shared_ptr<Node>, SmallListAllocator<std::shared_ptr<Node>, FirstChildCapacity>> m_children;
};

inline Node* NodeHandle::Get() const noexcept {
  return m_address != nullptr && !m_node.expired() && !m_address->Destroyed() ? m_address : nullptr;
}

// How the scaler matches a reference resolution: a log-space blend of the width and height
// ratios (Weight 0: width, 1: height), or the smaller ratio so the reference fits ("expand").
enum class ScreenMatchMode : std::uint8_t { MatchWidthOrHeight, Expand };

struct CanvasScaler {
  Vector2 ReferenceResolution{1334.0f, 750.0f};
  ScreenMatchMode Mode = ScreenMatchMode::MatchWidthOrHeight;
  float MatchWeight = 0.0f;  // 0..1

  // The scale for a screen of this size; throws std::invalid_argument for a size or reference
  // that is not positive and finite, or a weight outside 0..1.
  float ScaleFactorFor(Vector2 screenSize) const;
};

inline constexpr Vector2 LandscapeReference{1334.0f, 750.0f};
inline constexpr Vector2 PortraitReference{750.0f, 1334.0f};

class Canvas {
 public:
  explicit Canvas(Vector2 screenSize = LandscapeReference, CanvasScaler scaler = {});
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The root spans the whole canvas; its size is the screen size over the scale factor.
  Node& Root() noexcept { return *m_root; }
  const Node& Root() const noexcept { return *m_root; }

  Vector2 ScreenSize() const noexcept { return m_screenSize; }
  float ScaleFactor() const noexcept { return m_scaleFactor; }
  Vector2 Size() const noexcept;
  const CanvasScaler& Scaler() const noexcept { return m_scaler; }
  // Both recompute the scale factor; they throw std::invalid_argument (and change nothing) for
  // a bad size or scaler, as CanvasScaler::ScaleFactorFor does.
  void SetScreenSize(Vector2 screenSize);
  void SetScaler(const CanvasScaler& scaler);

  TextDrawer* Texts() const noexcept { return m_textDrawer; }
  void SetTextDrawer(TextDrawer* drawer) noexcept { m_textDrawer = drawer; }

  // Deep copy of a node's subtree (names, active flags, transforms, components; a button keeps
  // its persistent listeners, a button target inside the subtree points at the copy) under a
  // parent of this canvas, as its last child. Throws std::invalid_argument for a parent of
  // another canvas. The copy is made before it is attached, so a parent inside the source's own
  // subtree is fine.
  Node& Instantiate(const Node& source, Node& parent);
  // The same, the copy's top node named `name` from the start (a factory that names its copies
  // writes the name once).
  Node& Instantiate(const Node& source, Node& parent, std::string_view name);
  // Destroys a node and its subtree: every handle to them reads empty. The root cannot be
  // destroyed (std::invalid_argument).
  void Destroy(Node& node);

  std::size_t NodeCount() const noexcept { return m_nodeCount; }

  // The drop-down whose option list is open and the list's nodes (Dropdown.h opens, keeps and
  // closes them); empty handles while no list is open.
  struct OpenDropdownList {
    NodeHandle Owner, List, Blocker;
  };
  OpenDropdownList& DropdownList() noexcept { return m_dropdownList; }

 private:
  friend class Node;
  void Recompute(Vector2 screenSize, const CanvasScaler& scaler);
  std::shared_ptr<Node> MakeNode(std::string name);
  std::shared_ptr<Node> MakeCopy(std::string_view name, const Node& source);
  void CountDown(Node& node) noexcept;
  static void FreeSubtree(std::shared_ptr<Node> top) noexcept;

  std::shared_ptr<Node> m_root;
  Vector2 m_screenSize;
  CanvasScaler m_scaler;
  float m_scaleFactor = 1.0f;
  TextDrawer* m_textDrawer = nullptr;
  std::size_t m_nodeCount = 0;
  OpenDropdownList m_dropdownList;
};

// The inverse of a local → screen transform applied to a screen point; false when the
// transform cannot be inverted.
bool ScreenPointToLocal(const Affine2D& toScreen, Vector2 screen, Vector2& local) noexcept;
// A screen point in a node's local coordinates (origin at its pivot); false, leaving `local`
// unchanged, when the node's transform cannot be inverted.
bool ScreenPointToLocalPointInRectangle(const Node& node, Vector2 screen, Vector2& local) noexcept;
// Whether a screen point lies inside a node's rectangle.
bool RectangleContainsScreenPoint(const Node& node, Vector2 screen) noexcept;

// For screens built from XML text whose parts the code then uses: the node at `path` below
// `root`; std::logic_error naming `screen` when it has none (the XML and the code disagree).
Node& NeedNode(Node& root, std::string_view path, std::string_view screen);
// The button node at `path` below `root` (as NeedNode; also when the node has no button), its
// clicks running `onClick`.
Node& HookButton(Node& root, std::string_view path, std::string_view screen, std::function<void()> onClick);

}  // namespace VORN::Platform::Canvas
