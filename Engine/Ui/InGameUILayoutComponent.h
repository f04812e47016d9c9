#pragma once
// InGameUILayoutComponent: what every frame of the script-built UI carries on its canvas node.
// It knows the frame's kind, owns the elements the kind needs (text, input field, scroll
// content, reverse mask, second camera), holds the layout parameters the layout pass reads, the
// bindings, the click callbacks and the UI state, and the dirty flags that decide when the frame
// is laid out again.
//
// Geometry is in single-precision canvas units. A frame's layout writes its own size; its parent
// writes its position as the offset of the frame's centre from the parent's centre (x right,
// y up). Whoever changes a field that affects size or position marks the frame dirty.
//
// The scripting runtime reaches frames only through the virtual members below (the offsets,
// the dirty mark and the scroll positions that the UI animations drive), so it needs nothing of
// this library but the header.
//
// The members are grouped by the file that implements them:
//   InGameUILayoutComponent.cpp  set-up, life cycle, setters, camera and scroll frames, tree
//   FrameLayout.cpp              the layout pass
//   InputBlocking.cpp            hit testing and scroll blocking
//   UiStates.cpp                 UI states and click callbacks
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"
#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "Engine/Ui/InGame/FrameType.h"
#include "Engine/Ui/XmlIdMap.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/OutOfLine.h"

namespace VORN::Animation::Tweening {
class Tween;
class TweenEngine;
}
namespace VORN::Platform::Host {
struct Camera;
}

namespace VORN::Engine::Ui {

class InGameUi;
class Expression;        // a parsed binding (Engine/Ui/InGame/Expression.h)
class StringExpression;  // a parsed text template
struct StateProperty;    // a bound property of a UI state (UiStates.cpp)
class FrameCamera;       // the second camera of a Camera frame (InGameUILayoutComponent.cpp)

class InGameUILayoutComponent : public Platform::Canvas::NodeBehaviour {
 public:
  using Node = Platform::Canvas::Node;
  using NodeHandle = Platform::Canvas::NodeHandle;
  using Float2 = Scripting::ScriptingSystem::Float2;
  using Tween = Animation::Tweening::Tween;

  enum class AlignmentType : std::uint8_t { Center = 0, Start = 1, End = 2 };  // Start: left or bottom
  enum class AnimationType : std::int32_t {
    Scale = 0,
    Rotation = 1,
    HorizontalOffset = 2,
    VerticalOffset = 3,
    ScrollPosition = 4,
    Fill = 5,
    CameraFramePosition = 6,
    CameraFrameRotation = 7,
    CameraFrameSize = 8,
  };

  static constexpr const char* LongTextTestContent = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
  static constexpr float MatchParentThreshold = 1.0f;
  // The number of live frame components in the process.
  static std::int32_t UICount() noexcept;

  // Made on a node by the host (AddTo), which then calls SetFrameType once.
  explicit InGameUILayoutComponent(Node& node);
  ~InGameUILayoutComponent() override;
  // Frames come from the thread's block cache of their size: a UI torn down and built again
  // reuses the blocks of the last one.
  static void* operator new(std::size_t size);
  static void operator delete(void* pointer, std::size_t size) noexcept;
  InGameUILayoutComponent(const InGameUILayoutComponent&) = delete;
  InGameUILayoutComponent& operator=(const InGameUILayoutComponent&) = delete;

  // Adds a component to a node (it becomes the node's behaviour) and returns it; the creation
  // and, when the node is active in the hierarchy, the activation run at once.
  static InGameUILayoutComponent& AddTo(Node& node);
  // The same where the caller knows whether the node is active in the hierarchy.
  static InGameUILayoutComponent& AddTo(Node& node, bool activeInHierarchy);
  // The component on a node, or null.
  static InGameUILayoutComponent* Of(const Node& node) noexcept;
  static InGameUILayoutComponent* Of(const NodeHandle& node) noexcept;

  // ---- Set-up, life cycle, setters, camera and scroll frames, tree (InGameUILayoutComponent.cpp)
  void SetFrameType(InGameUi* inGameUi, InGameUILayoutComponent* parent, FrameType type);
  FrameType GetFrameType() const noexcept { return m_frameType; }
  InGameUi* Host() const noexcept { return m_inGameUi; }
  InGameUILayoutComponent* ParentFrame() const noexcept { return m_parent; }
  Node& GetNode() const noexcept { return *m_node; }
  NodeHandle Handle() const { return m_node->Handle(); }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // The pointer came over the frame or left it: its tooltip shows or hides. The event system
  // tells these through the behaviour; the frame's node needs no handlers for them.
  void OnPointerEnter();
  void OnPointerExit();
  void OnPointerEnter(const Platform::Canvas::PointerEvent& event) override;
  void OnPointerExit(const Platform::Canvas::PointerEvent& event) override;

  // Text frames: the text last given (before right-to-left processing) and the setter.
  void SetText(const std::string& text);
  const Platform::Canvas::OutOfLine<std::string>& GetTextContent() const noexcept { return m_textContent; }
  Platform::Canvas::Text* GetTextElement() const noexcept;

  // Camera frames (nothing, or null, without a second camera, except AutoSize and PostEffect).
  void SetCameraFrameSize(std::int32_t x, std::int32_t y, bool discardDepth);
  void SetCameraFrameDiscardDepth(bool discardDepth);
  void SetCameraFrameType(bool discardDepth, bool useBilinear);
  void SetCameraFrameAutoSize(bool enable) noexcept { m_autoSize = enable; }
  bool GetCameraFrameAutoSize() const noexcept { return m_autoSize; }
  void SetCameraOrthographic(bool orthographic);
  void SetCameraFrameCullingMask(std::int32_t mask);
  void SetCameraBackgroundColor(Platform::Host::Color color);
  void SetCameraFramePostEffect(Platform::Host::Color tint, float saturation, float contrast, float brightness);
  void SetCameraOrthographicSize(float x);
  void SetCameraFramePosition(float x, float y, float z);
  void SetCameraFrameRotation(float x, float y, float z);
  Tween* AnimateCameraFramePosition(float x, float y, float z, float duration, std::int32_t easeValue);
  Tween* AnimateCameraFrameRotation(float x, float y, float z, float duration, std::int32_t easeValue);
  Tween* AnimateCameraFrameOrthographicSize(float size, float duration, std::int32_t easeValue);
  FrameCamera* GetFrameCamera() const noexcept { return m_cameraFrameCamera.get(); }

  // Animation slots: at most one running tween each. A slot keeps the tween's target key, so a
  // tween started for a slot takes AnimationKey(slot) as its target: killing the slot kills
  // every live tween of that key and never touches an ended one.
  void KillAnimation(AnimationType id);
  void SetAnimation(AnimationType id, Tween& tween);
  const void* AnimationKey(AnimationType id) const noexcept;

  // Scroll frames.
  InGameUILayoutComponent* GetScrollContent() const noexcept { return m_content; }
  // Virtual, with MarkDirty: the scripting runtime's UI animations call them through the header.
  virtual float GetScrollPosition() const;
  virtual void SetScrollPosition(float position);
  virtual Float2 GetScrollPosition2D() const;
  virtual void SetScrollPosition2D(float x, float y);
  void SetEnableScroll(bool set);
  void SetScrollInertia(bool value);
  void SetScrollDecelerationRate(float value);
  void SetScrollContentAlignment(const std::string& value);

  // Grid frames: the new cell size shows at the frame's next layout (nothing is marked).
  void SetGridCellWidth(float value) noexcept { m_gridCellWidth = value; }
  void SetGridCellHeight(float value) noexcept { m_gridCellHeight = value; }

  // Tree.
  void SetActive(bool value);
  void MoveToTop();
  void MoveToBottom();

  // Dirty marking: the mark walks up to the root, stopping at the first frame already dirty
  // unless forced.
  virtual void MarkDirty(bool force);
  void MarkAllDirty();
  void MarkScrollDirty();

  // Appends the inspector's lines for this frame.
  void FormatDebugInfo(std::string& text) const;

  // ---- Layout (FrameLayout.cpp)
  // A parent offers each child an allocation (width, height); the child lays itself out within
  // it, writes its own size and returns it; the parent then writes the child's position.
  // Lays the frame out when the host forces a full layout, the frame is dirty or the allocation
  // differs at all from the last one; otherwise returns the size of the last layout.
  Float2 UpdateLayoutIfDirty(float width, float height);
  // Records the allocation, clears IsDirty and lays the frame out by its kind. A frame whose
  // layout fails (an unknown kind, a grid without cells) logs the error and keeps its last size.
  Float2 UpdateLayout(float width, float height);
  Float2 GetLastLayoutSize() const noexcept { return m_lastSize; }
  Float2 GetLastAllocation() const noexcept { return {m_lastAllocatedWidth, m_lastAllocatedHeight}; }
  Node* GetTextHighlight() const noexcept { return m_textHighlightImage; }
  // value raised to minValue, then lowered to maxValue: the maximum wins when min > max.
  static float ClampValue(float value, float minValue, std::optional<float> maxValue) noexcept;
  // The centre offset of an item in a container, inside the paddings at its start and end.
  static float CalculateOffset(float containerSize, float itemSize, float paddingStart, float paddingEnd,
                               AlignmentType alignment) noexcept;
  // The child matches its parent's width (height) and its last size is within
  // MatchParentThreshold of the target.
  static bool LayoutMatchesParentWidth(const InGameUILayoutComponent& layout, float target) noexcept;
  static bool LayoutMatchesParentHeight(const InGameUILayoutComponent& layout, float target) noexcept;
  // False, with layout null, for a child that is off itself; otherwise layout is its frame
  // component and the result tells whether it takes part in the layout. An active child without
  // a frame component is logged and left out.
  bool ShouldLayoutChild(Node& child, InGameUILayoutComponent*& layout) const;

 protected:
  Float2 UpdateFrameLayout(float width, float height);
  Float2 UpdateTextLayout(float width, float height);
  Float2 UpdateInputLayout(float width, float height);
  Float2 UpdateCameraLayout(float width, float height);
  Float2 UpdateHStackLayout(float width, float height);
  Float2 UpdateVStackLayout(float width, float height);
  Float2 UpdateStackLayout(float width, float height, bool horizontal);
  Float2 UpdateMaskLayout(float width, float height);
  Float2 UpdateScrollLayout(float width, float height);
  Float2 UpdateGridLayout(float width, float height);
  Float2 DispatchLayout(float width, float height);
  Float2 SetLayoutSize(Float2 size);
  void UpdateTextDebugModes();

 public:

  // ---- Hit testing and scroll blocking (InputBlocking.cpp)
  // A set of frame nodes by identity: the key is the node, the handle tells whether it is still
  // alive (an entry whose handle reads empty, or another node at a reused address, is no member).
  using FrameSet = std::map<const Node*, NodeHandle>;
  static bool Contains(const FrameSet& set, const Node& node) noexcept;
  // The scroll-block pass at a root: walks the whole tree when the block state changed since the
  // last pass, or when a frame was made under this root (it marks itself and its ancestors
  // scroll-dirty) while input is blocked; otherwise does nothing.
  void UpdateBlockScrollingIfScrollDirtyOrInputBlockedChanged(bool inputBlocked, const FrameSet& inputWhiteList,
                                                              bool lastInputBlocked);
  // Clears the scroll-dirty mark; a scroll frame's view is enabled unless input is blocked and
  // the frame's own node is not whitelisted. With `recursively`, goes on into a scroll frame's
  // content and into every child frame, active or not, in sibling order (no recursion: trees
  // may be deeper than the stack allows).
  void UpdateBlockScrolling(bool inputBlocked, const FrameSet& whiteList, bool recursively);
  // While input is blocked, updates only the own scroll view of each frame that joined or left
  // the whitelist since the last pass (nodes without a frame component are skipped).
  static void UpdateBlockScrollingIfWhiteListChanged(bool inputBlocked, const FrameSet& inputWhiteList,
                                                     const FrameSet& lastInputWhiteList);
  // Hit-tests a screen point (pixels) below this frame: the content frame first, then the
  // children from the last drawn to the first, skipping inactive ones and subtrees under a group
  // that does not block pointer rays. Appends the hit chain, deepest frame first, this frame
  // itself left out; true on a hit.
  bool HitTestChildren(Platform::Vector2 point, std::vector<InGameUILayoutComponent*>& output);
  // A Frame, VStack or HStack without an image never hits; any other frame hits inside its
  // screen rectangle.
  bool HitTestSelf(Platform::Vector2 point) const noexcept;

  // ---- UI states and click callbacks (UiStates.cpp)
  using StringSetter = std::function<void(Node& target, const std::string& value)>;
  using NumberSetter = std::function<void(Node& target, float value)>;
  using BoolSetter = std::function<void(Node& target, bool value)>;
  const Scripting::ScriptObject& GetState() const noexcept;
  Scripting::ScriptObject GetOrCreateState();
  void SetStateValue(const std::string& name, const std::string& value);
  void SetStateValue(const std::string& name, double value);
  void SetStateValue(const std::string& name, bool value);
  // Appends a bound property; the entry owns `function` and disposes it when it is dropped.
  void AddStateProperty(Node& target, const Scripting::ScriptObject& function, std::function<void()> setter);
  // Bound properties of this state root: `expression` compiles as "return " + expression in the
  // root's state; StateUpdate applies its value to `target` through the setter.
  void AddStateStringProperty(Node& target, const std::string& expression, StringSetter setter);
  void AddStateNumberProperty(Node& target, const std::string& expression, NumberSetter setter);
  void AddStateBoolProperty(Node& target, const std::string& expression, BoolSetter setter);
  // Statements compiled in this root's state, as an action that runs them.
  std::function<void()> CreateCallbackFunction(const std::string& statements);
  void StateUpdate();
  void ButtonOnclickCallback();
  void SetXMLBindOnClickCallback(std::function<void()> callback);
  void SetTriggerApiOnClickCallback(std::function<void()> callback);
  std::int32_t GetFrameIndexInParent() const;  // from 1
  void SetFrameIndexInParent(std::int32_t index);
  std::int32_t GetChildrenFrameCount() const;
  Node* GetParentFrame() const noexcept;
  void SetFrameBackgroundImageSizeRatio(float ratio);

  // ---- Bindings and unit attachment (FrameBindings.cpp)
  // Binding setters: each stores the new binding (null is refused before anything changes);
  // while the frame is active in the hierarchy the replaced binding stops being counted and the
  // new one is counted, and the frame becomes reachable from its parent's binding pass.
  void SetBackgroundImageExpression(std::shared_ptr<Expression> expression);
  void SetBackgroundImageGrayScaleExpression(std::shared_ptr<Expression> expression);
  void SetEnableButtonExpression(std::shared_ptr<Expression> expression);
  void SetBackgroundImageFillAmountExpression(std::shared_ptr<Expression> expression);
  void SetBackgroundImageFillAmountExpressionInverse(bool inverse) { Bound().m_backgroundImageFillAmountExpressionInverse = inverse; }
  void SetWidthExpression(std::shared_ptr<Expression> expression);
  void SetHeightExpression(std::shared_ptr<Expression> expression);
  void SetTextExpression(std::shared_ptr<StringExpression> expression);
  // All channels at once (red, green, blue, alpha), or one channel by index.
  void SetBackgroundImageColorExpression(const std::vector<std::shared_ptr<Expression>>& expressions);
  void SetBackgroundImageColorExpression(std::int32_t index, std::shared_ptr<Expression> expression);
  void UpdateWatchCount(const Expression& expression, std::int32_t change);
  // The change applied to the count of every binding the frame has (+1 on activation, -1 on
  // deactivation).
  void UpdateAllWatchedVariables(std::int32_t change);
  void AddChildExpression(InGameUILayoutComponent& child);
  void RemoveChildExpression(InGameUILayoutComponent& child);
  // The binding pass below this frame: its own bindings, then the reachable children's.
  void UpdateBinding();
  // Attaches a child of a UI root to a bound unit's screen position, optionally as an
  // off-screen indicator whose pointer turns toward the unit.
  void SetAttachment(const std::optional<std::string>& name, const Scripting::ScriptingSystem::UnitLabelOptions& options,
                     bool useCurrentUiRoot, bool isOffScreenIndicator, Node* rotatingPointerChildFrame);
  void SetOffScreenIndicatorPosition();
  // Strictly inside the screen (pixels, origin at the bottom-left corner).
  bool IsInsideScreen(Platform::Vector2 position) const noexcept;
  bool HasBindings() const noexcept;
  std::optional<std::string> GetAttachmentName() const {
    return m_attachmentName ? std::optional<std::string>(*m_attachmentName) : std::nullopt;
  }

  // Frames in the order they were first added, held weakly: a destroyed frame reads as absent,
  // and another frame made later at its address is a new member. Dead entries are dropped by
  // the next walk.
  class OrderedFrameSet {
   public:
    // True when the frame was not a member before.
    bool Add(InGameUILayoutComponent& frame);
    void Remove(const InGameUILayoutComponent& frame);
    bool Contains(const InGameUILayoutComponent& frame) const;
    // No live member.
    bool Empty() const;
    // The live members' nodes in order (dead entries are dropped here).
    const std::vector<NodeHandle>& Members();

   private:
    std::vector<NodeHandle> m_order;
    FrameSet m_index;  // the same entries by node
  };
  const OrderedFrameSet& ChildrenWithExpressions() const noexcept;

  // ---- Fields
  // Laid out by size, the one-byte fields first: they fill the room the behaviour base leaves
  // after its own flag, and a frame then takes fewer cache lines to make.
  bool IsDirty = false;
  bool IsScrollDirty = false;
  bool IsRoot = false;
  bool MatchParentWidth = false, MatchParentHeight = false;
  bool ReverseLayoutOrder = false;
  bool DisableRtlSupport = false;
  bool IgnoreLayoutAsChild = false;
  AlignmentType HorizontalAlignment = AlignmentType::Center;
  AlignmentType VerticalAlignment = AlignmentType::Center;
  std::optional<AlignmentType> HorizontalAlignmentInParent, VerticalAlignmentInParent;
  std::int32_t Player = 0;
  float PaddingLeft = 0, PaddingRight = 0, PaddingTop = 0, PaddingBottom = 0;
  float Spacing = 0;
  float MinWidth = 0, MinHeight = 0;
  float HorizontalOffset = 0, VerticalOffset = 0;
  std::optional<float> MaxWidth, MaxHeight;
  InGameUILayoutComponent* WorldRoot = nullptr;
  // Script callbacks the scripting interface registers (stored only; absent until one is set).
  Scripting::ScriptObject& LuaButtonClickCallback() { return Rare().LuaButtonClickCallback; }
  Scripting::ScriptObject& LuaButtonDownCallback() { return Rare().LuaButtonDownCallback; }
  Scripting::ScriptObject& LuaButtonUpCallback() { return Rare().LuaButtonUpCallback; }
  // Held off the frame, as few frames have them (OutOfLine reads like std::optional).
  Platform::Canvas::OutOfLine<std::string> Tooltip;
  // Children by XML id and this frame's id (the XML builder).
  using XmlIdMap = Ui::XmlIdMap;
  std::unique_ptr<XmlIdMap> XmlChildren;
  Platform::Canvas::OutOfLine<std::string> XmlId;

 protected:
  friend class InGameUi;
  void ReplaceCameraTexture(int width, int height, bool discardDepth, std::optional<bool> bilinear);
  // Kills the slot's tween and starts the one `start` makes on the host's tweens with the slot's
  // key; null without a second camera or a tween engine.
  Tween* StartCameraTween(AnimationType slot, std::int32_t easeValue,
                          const std::function<Tween&(Animation::Tweening::TweenEngine&, const void* key, FrameCamera&)>& start);

  Node* m_node;
  InGameUi* m_inGameUi = nullptr;
  InGameUILayoutComponent* m_parent = nullptr;
  FrameType m_frameType = FrameType::Frame;
  float m_frameBackgroundImageSizeRatio = 0;
  InGameUILayoutComponent* m_content = nullptr;
  Platform::Canvas::Text* m_text = nullptr;
  Platform::Canvas::OutOfLine<std::string> m_textContent;  // set by the first SetText
  float m_lastAllocatedWidth = 0, m_lastAllocatedHeight = 0;
  Float2 m_lastSize;
  float m_gridCellWidth = 0, m_gridCellHeight = 0;
  bool m_showTooltip = false;
  bool m_autoSize = false;
  Platform::Canvas::Image* m_cachedImage = nullptr;
  Node* m_textHighlightImage = nullptr;
  // Bindings (FrameBindings.cpp). The bound properties are made with the first binding set:
  // most frames have none, and a frame stays small without them.
  struct BoundProperties {
    std::shared_ptr<Expression> m_backgroundImageExpression, m_backgroundImageGrayScaleExpression,
        m_enabledButtonExpression;
    std::optional<std::string> m_backgroundImageLastName;
    std::unique_ptr<std::vector<std::shared_ptr<Expression>>> m_backgroundImageColorExpressions;
    Platform::Host::Color m_backgroundImageColor{0, 0, 0, 0};
    bool m_backgroundImageFillAmountExpressionInverse = false;
    std::shared_ptr<Expression> m_backgroundImageFillAmountExpression;
    std::shared_ptr<StringExpression> m_textExpression;
    std::shared_ptr<Expression> m_widthExpression, m_heightExpression;
  };
  std::unique_ptr<BoundProperties> m_bound;
  BoundProperties& Bound();  // made on first use
  // Few frames follow a unit or lead to bound children: both are kept off the frame until set.
  Platform::Canvas::OutOfLine<std::string> m_attachmentName;
  // What few frames use: script callbacks, click callbacks, the UI state and the unit
  // attachment's settings. Made on first use, so a frame without them stays small (a UI of
  // many frames is built in fewer cache lines).
  struct RareParts {
    Scripting::ScriptObject LuaButtonClickCallback, LuaButtonDownCallback, LuaButtonUpCallback;
    std::function<void()> XmlBindOnClickCallback, TriggerApiOnClickCallback;
    Scripting::ScriptObject LuaState;
    bool IsOffScreenIndicator = false;
    NodeHandle RotatingPointerChildFrameRect;  // empty: no pointer turns
    float OffsetDegree = 0;
    Scripting::ScriptingSystem::UnitLabelOptions AttachmentOptions{};
  };
  std::unique_ptr<RareParts> m_rare;
  RareParts& Rare();  // made on first use
  Platform::Canvas::OutOfLine<OrderedFrameSet> m_childrenWithExpressions;
  // The frame's own bindings of the binding pass; the image element, fetched or added.
  void UpdateOwnBindings();
  void UpdateAttachment(InGameUi& ui);
  Platform::Canvas::Image& BindingImage();
  void ReplaceBinding(std::shared_ptr<Expression>& field, std::shared_ptr<Expression> expression);
  std::unique_ptr<FrameCamera> m_cameraFrameCamera;
  std::unique_ptr<std::map<AnimationType, const void*>> m_animations;  // slot to tween target key
  std::unique_ptr<std::vector<std::shared_ptr<StateProperty>>> m_stateProperties;
};

}  // namespace VORN::Engine::Ui
