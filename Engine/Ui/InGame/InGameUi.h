#pragma once
// InGameUi: the host of the UI a level builds for itself, from its UI.xml and from level
// scripts. One per level HUD, on the HUD asset's "InGameUI" node (a game without a window makes
// one of its own over the same asset, so scripts take the same path everywhere).
//
// It owns the frame templates and the frame factory, the default screen root with its world
// root and a pair of roots per player index, the registry of bound unit variables and watch
// counts, the data-binding snapshot, the per-frame passes the HUD drives (binding, layout,
// scroll blocking), the inspector overlay, the input-block and tooltip state and the UI-state
// operations it forwards to the scripting engine. It never lays a frame out itself; it starts
// the passes at the roots.
//
// Frames are canvas nodes carrying an InGameUILayoutComponent; operations take and return nodes.
// Creation operations take an error slot: callers pass it empty, an operation that meets a
// problem stores its message there and still returns what it made.
//
// The members are grouped by the file that implements them:
//   InGameUi.cpp        creation, roots, factory, binding registry, passes, inspector
//   InputBlocking.cpp   input blocking, whitelist, hit testing, scroll blocking, tooltip
//   UiStates.cpp        UI states (forwarded to the scripting engine)
//   XmlUiBuilder.cpp    the UI.xml builder (its own class, held here)
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"
#include "Engine/Ui/InGame/FrameType.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/ecs/Entity.h"

namespace VORN::Platform::Host {
struct Camera;
}
namespace VORN::Animation::Tweening {
class TweenEngine;
}

namespace VORN::Engine::Ui {

class UnitStatusFrame;
class XmlUiBuilder;
class Expression;
class StringExpression;

// What the host needs of the HUD that owns it (the HUD hub implements it; a game without a
// window has none).
class InGameUiHud {
 public:
  virtual ~InGameUiHud() = default;
  // Keeps a unit status frame of type id 12 for the unit from the next UI update on.
  virtual void RegisterEntityForUiBinding(Platform::Ecs::Entity entity) = 0;
};

// What the host reads of the device: the pointer, the touches and the frame's time step. A
// game without a window has no pointer and no touches.
class InGameUiInput {
 public:
  virtual ~InGameUiInput() = default;
  virtual std::optional<Platform::Vector2> PointerPosition() const = 0;  // screen pixels
  virtual std::vector<Platform::Vector2> TouchPositions() const = 0;
  virtual float DeltaTime() const = 0;
};

class InGameUi {
 public:
  using Node = Platform::Canvas::Node;
  using NodeHandle = Platform::Canvas::NodeHandle;
  using Entity = Platform::Ecs::Entity;
  using ScriptValue = Scripting::ScriptValue;
  using FrameType = Ui::FrameType;

  static constexpr const char* InactiveParentMessage =
      "Adding new UI frames under an inactive parent is problematic and can cause incorrect behavior and/or runtime "
      "exceptions. Please create UI frames first and set them to inactive afterwards.";
  static constexpr const char* NoFrameUnderPointerText = "No custom UI frame under pointer.";

  // The host on the HUD asset's "InGameUI" node (`host`), whose parent holds "CustomWorldUi" and
  // "DebugUi/InGameUIDebugInfo". Runs the creation steps at once; throws std::runtime_error
  // naming the path of a node the asset lacks.
  explicit InGameUi(Node& host);
  ~InGameUi();
  InGameUi(const InGameUi&) = delete;
  InGameUi& operator=(const InGameUi&) = delete;

  // A host for a game without a window: its own canvas of the landscape reference size, the
  // HUD asset's host subtree (the bundled asset, or the text given) and the deterministic text
  // measurer, nothing drawn.
  // Throws std::runtime_error naming what the asset lacks.
  static std::unique_ptr<InGameUi> CreateStandalone();
  static std::unique_ptr<InGameUi> CreateStandalone(std::string_view hudXml);

  // ---- Set-up and accessors (InGameUi.cpp)
  void SetUiManager(InGameUiHud* manager, const Platform::Host::Camera* camera);
  void SetPlayer(std::int32_t player) noexcept { m_currentPlayer = player; }
  std::int32_t GetPlayer() const noexcept { return m_currentPlayer; }
  void SetScriptingEngine(Scripting::ScriptingEngine* scriptingEngine) noexcept { m_scriptingEngine = scriptingEngine; }
  Scripting::ScriptingEngine* GetScriptingEngine() const noexcept { return m_scriptingEngine; }
  void SetInput(const InGameUiInput* input) noexcept { m_input = input; }
  void SetTweens(Animation::Tweening::TweenEngine* tweens) noexcept { m_tweens = tweens; }
  Animation::Tweening::TweenEngine* GetTweens() const noexcept { return m_tweens; }
  // The level's UI.xml documents, in load order (module order), or by name.
  void SetUiXmls(const std::vector<std::string>& xmls);
  void SetUiXmls(const std::vector<std::pair<std::string, std::string>>& namedXmls);
  InGameUiHud* GetUiManager() const noexcept { return m_manager; }
  const Platform::Host::Camera* GetCamera() const noexcept { return m_camera; }
  Node& GetRoot() const noexcept { return *m_root; }
  InGameUILayoutComponent& GetRootLayout() const noexcept { return *m_rootLayout; }
  Node& GetHostNode() const noexcept { return *m_host; }
  XmlUiBuilder& GetXmlUiBuilder() const noexcept { return *m_xmlUiBuilder; }
  // The canvas rectangle of "CustomWorldUi" (ignoring the safe area) or of the host itself.
  Platform::Canvas::Rect GetRect(bool ignoreSafeArea) const;
  Node& GetRootForPlayer(std::int32_t player);
  // The text style a text frame takes for the outline and shadow switches (the shadow stays on
  // in the one-argument form).
  Platform::Canvas::TextStyle GetFontMaterial(bool outline, bool shadow) const;
  Platform::Canvas::TextStyle GetFontMaterial(bool outline) const { return GetFontMaterial(outline, true); }
  // Whether a rectangle of this centre and size (screen pixels) lies wholly on the screen;
  // touching an edge counts.
  bool IsInScreen(Platform::Vector2 center, Platform::Vector2 size) const;

  // ---- Frame factory (InGameUi.cpp)
  Node& NewObject(Node& frameTemplate, Node& parent, FrameType type, std::string& error);
  Node& NewFrame(Node& parent, std::string& error);
  Node& NewButton(Node& parent, std::string& error);
  Node& NewJoystick(Node& frameTemplate, Node& parent, std::string& error);
  Node& NewText(Node& parent, std::string& error);
  Node& NewInput(Node& parent, std::string& error);
  Node& NewVStack(Node& parent, std::string& error);
  Node& NewHStack(Node& parent, std::string& error);
  Node& NewVScroll(Node& parent, std::string& error);
  Node& NewHScroll(Node& parent, std::string& error);
  Node& NewScroll(Node& parent, std::string& error);
  Node& NewMask(Node& parent, std::string& error);
  Node& NewReverseMask(Node& parent, std::string& error);
  Node& NewHighlight(Node& parent, std::string& error);
  Node& NewCamera(Node& parent, std::string& error);
  Node& NewUserInputText(Node& parent, std::string& error);
  Node& NewGrid(Node& parent, std::string& error);
  // Makes a frame of any kind but Joystick.
  Node& NewOfType(FrameType type, Node& parent, std::string& error);
  // The same for a caller that knows whether `parent` is active in the hierarchy (a builder
  // that makes many frames under one parent): no walk up the tree per frame.
  Node& NewOfType(FrameType type, Node& parent, bool parentActive, std::string& error);
  // Builds a named UI.xml layout, or XML text, under `parent`; the top frame or null.
  Node* NewUiFromNamedXml(Node& parent, const std::string& xml, std::string& error);
  Node* NewUiFromRawXml(Node& parent, const std::string& xml, std::string& error);

  // ---- Binding registry (InGameUi.cpp)
  void RegisterBinding(const std::string& variable, Entity entity);
  void RegisterBinding(const std::string& variable, const Scripting::ScriptObject& value);
  void RegisterEntity(Entity entity);
  void UpdateUnitWatchCount(const std::string& name, std::int32_t change);
  // The watch count of a key, 0 when absent (a decrement of an absent key stores nothing).
  std::int32_t GetWatchCount(const std::string& key) const;
  UnitStatusFrame* GetBindingFrame(const std::string& name) const;
  bool GetDataBindingValue(const std::string& path, ScriptValue& value) const;
  bool IsDataBindingVariable(const std::string& name) const { return m_dataBindingVariables.contains(name); }
  void UpdateDataBindingValues(const std::map<std::string, ScriptValue>* values) noexcept { m_dataBindingValues = values; }

  // ---- Binding expressions (Expression.cpp)
  // Parse a binding or a text template against the data-binding variables registered now;
  // raise std::runtime_error with the parser's message.
  std::shared_ptr<Expression> ParseExpression(const std::string& expression) const;
  std::shared_ptr<StringExpression> ParseStringExpression(const std::string& expression) const;

  // ---- Watch counts of bindings (FrameBindings.cpp)
  // The change applied to the expression's key (a string expression: to each value part's);
  // a Lua path is registered with the scripting engine while it is watched and released when
  // its count falls to 0. Without a scripting engine nothing is counted.
  void UpdateWatchCount(const Expression& expression, std::int32_t change);
  void UpdateWatchCount(StringExpression& expression, std::int32_t change);

  // ---- Passes, in this order after the HUD's controllers (InGameUi.cpp)
  void PreUpdate();
  bool UpdateUnitStatus(UnitStatusFrame& frame);
  void UpdateBinding();
  void UpdateLayout();
  // The host's own per-frame step: tooltip placement, then the inspector overlay.
  void Update();

  // ---- Debug switches (InGameUi.cpp)
  bool ForceLayout = false;
  bool HighlightText = false;
  std::int32_t LongTextTest = 0;
  void SetTextHighlight(bool value);
  void SetLongTextTest(bool value);
  void SetCustomUiInspector(bool on) noexcept { m_inspectorOn = on; }
  std::string FormatDebugInfo(const std::vector<InGameUILayoutComponent*>& hits) const;

  // ---- Input blocking, whitelist, hit testing, scroll blocking, tooltip (InputBlocking.cpp)
  void BlockInput();
  void UnblockInput();
  void Whitelist(Node& ui);
  // True while input is blocked and the frame is not whitelisted.
  bool IsInputBlocked(const Node& ui) const;
  void UpdateBlockScrolling();
  // Hit-tests a screen point against every root, deepest frame first; true on a hit.
  bool HitTest(Platform::Vector2 point, std::vector<InGameUILayoutComponent*>& output);
  void ShowTooltip(const Node& rect, const std::string& tooltip);
  void HideTooltip();
  void SetTooltipOffset(float offset);
  void SetTooltipStyle(std::int32_t style);
  void SetTooltipPosition(std::int32_t position);
  void SetTooltipBackgroundImage(const std::string& imageName);
  void SetTooltipFontSize(float size);
  void SetTooltipTextColor(float r, float g, float b);
  void SetTooltipPadding(float left, float right, float top, float bottom);
  void SetTooltipMaxWidth(float width);
  // Finds a HUD image by name (the HUD's image lookup), null when it has none; set by the HUD
  // hub. Without one, every background image name is unknown.
  using ImageLookup = std::function<std::shared_ptr<const Platform::Canvas::UiSprite>(const std::string& name)>;
  void SetImageLookup(ImageLookup lookup) { m_imageLookup = std::move(lookup); }
  std::shared_ptr<const Platform::Canvas::UiSprite> FindImage(const std::string& name) const {
    return m_imageLookup ? m_imageLookup(name) : nullptr;
  }
  // Places the shown tooltip for this rendered frame (the first thing the host's Update does);
  // nothing while it is hidden.
  void UpdateTooltip();
  bool IsTooltipShown() const noexcept;
  // Sizes the tooltip box to its text and padding at once (ShowTooltip and the size setters).
  void RebuildTooltipLayout();
  const Node* GetTooltipTarget() const noexcept { return m_tooltipTarget.Get(); }

  // ---- UI states, forwarded to the scripting engine (UiStates.cpp)
  Scripting::ScriptObject NewState(InGameUILayoutComponent* stateRoot);
  void SetStateStringValue(const Scripting::ScriptObject& state, const std::string& name, const std::string& value);
  void SetStateNumberValue(const Scripting::ScriptObject& state, const std::string& name, double value);
  void SetStateBoolValue(const Scripting::ScriptObject& state, const std::string& name, bool value);
  void GetModifiedStates(std::vector<InGameUILayoutComponent*>& states);
  Scripting::ScriptObject CreateStateExpression(const Scripting::ScriptObject& state, const std::string& expression);
  double EvaluateStateExpressionNumberValue(const Scripting::ScriptObject& expression);
  std::string EvaluateStateExpressionStringValue(const Scripting::ScriptObject& expression);
  bool EvaluateStateExpressionBoolValue(const Scripting::ScriptObject& expression);
  void RunStateStatements(const Scripting::ScriptObject& statements);
  // Whether a state root the engine reports is a frame of this host that is still alive (the
  // engine knows roots only by address, and a root may have been destroyed since).
  bool IsLiveStateRoot(const InGameUILayoutComponent* stateRoot) const;

 private:
  friend class InGameUILayoutComponent;
  friend class XmlUiBuilder;

  struct Templates {
    Node* Frame = nullptr;
    Node* Button = nullptr;
    Node* Text = nullptr;
    Node* Input = nullptr;
    Node* VStack = nullptr;
    Node* HStack = nullptr;
    Node* VScroll = nullptr;
    Node* HScroll = nullptr;
    Node* Scroll = nullptr;
    Node* TextWithoutOutline = nullptr;
    Node* Mask = nullptr;
    Node* ReverseMask = nullptr;
    Node* Highlight = nullptr;
    Node* Camera = nullptr;
    Node* UserInputText = nullptr;
  };
  InGameUILayoutComponent& MakeRoot(Node& node, std::int32_t player);
  // The factory's steps with the parent's frame already looked up (null: the parent is none and
  // the call throws), handing back the new frame: the XML builder knows both.
  InGameUILayoutComponent& NewFrameOf(FrameType type, Node& parent, InGameUILayoutComponent* parentFrame,
                                      bool parentActive, std::string& error);
  InGameUILayoutComponent& NewComponent(Node& frameTemplate, Node& parent, InGameUILayoutComponent* parentFrame,
                                        FrameType type, bool parentActive, std::string& error);
  // A new button's padding, disabled colour and click listener.
  void SetUpButton(InGameUILayoutComponent& frame, const std::string& error);
  // The default screen root and its world root, then each player's pair in the order made;
  // roots a script destroyed are left out.
  std::vector<InGameUILayoutComponent*> RootsInPassOrder() const;

  // A standalone host owns its canvas and measurer; a HUD's host owns neither.
  std::shared_ptr<void> m_ownedResources;
  Node* m_host;
  NodeHandle m_hostHandle;  // empty once the canvas let the host's node go
  Platform::Canvas::RectTransform* m_rectTransform;
  std::int32_t m_currentPlayer = 0;
  InGameUiHud* m_manager = nullptr;
  const Platform::Host::Camera* m_camera = nullptr;
  const InGameUiInput* m_input = nullptr;
  Animation::Tweening::TweenEngine* m_tweens = nullptr;
  Scripting::ScriptingEngine* m_scriptingEngine = nullptr;
  Node* m_root = nullptr;
  InGameUILayoutComponent* m_rootLayout = nullptr;
  Node* m_worldUiContainer = nullptr;
  Node* m_rootTemplate = nullptr;
  Templates m_templates;
  Platform::Canvas::TextStyle m_fontMaterial, m_fontWithoutOutlineOnlyMaterial, m_fontWithoutShadowOnlyMaterial,
      m_fontWithoutOutlineAndShadowMaterial;
  Node* m_tooltip = nullptr;
  Node* m_tooltipFrame = nullptr;
  Platform::Canvas::Text* m_tooltipText = nullptr;
  std::unique_ptr<XmlUiBuilder> m_xmlUiBuilder;
  std::map<std::string, std::int32_t> m_watchedVariables;
  std::map<std::string, Entity> m_nameToEntities;
  std::map<Entity, std::set<std::string>> m_entityToNames;
  std::map<std::string, UnitStatusFrame*> m_bindingFrames;
  std::set<std::string> m_dataBindingVariables;
  const std::map<std::string, ScriptValue>* m_dataBindingValues = nullptr;
  // Player roots in the order they were made.
  std::vector<std::pair<std::int32_t, InGameUILayoutComponent*>> m_playerRoots;
  // Every root's node in pass order (default screen and world root, then each player's pair):
  // whether a root still lives is read here, never through the pointers above.
  std::vector<NodeHandle> m_rootNodes;
  std::int32_t m_newFrameErrorCount = 0;  // stops counting at the largest value
  Node* m_debugInfo = nullptr;
  Platform::Canvas::Text* m_debugInfoText = nullptr;
  float m_debugInfoUpdateCooldown = 0;
  bool m_inspectorOn = false;
  std::vector<InGameUILayoutComponent*> m_debugInfoHits;
  // Input blocking and tooltip state (InputBlocking.cpp).
  bool m_inputBlocked = false, m_lastInputBlocked = false;
  InGameUILayoutComponent::FrameSet m_inputWhitelist, m_lastInputWhitelist;
  NodeHandle m_tooltipTarget;
  float m_tooltipOffset = 16;
  std::int32_t m_tooltipStyle = 0;
  std::int32_t m_tooltipPosition = 0;
  float m_tooltipPaddingLeft = 12, m_tooltipPaddingRight = 12, m_tooltipPaddingTop = 6, m_tooltipPaddingBottom = 6;
  ImageLookup m_imageLookup;
  // UI states (UiStates.cpp).
  std::map<const InGameUILayoutComponent*, NodeHandle> m_stateRoots;  // every root given a state
  std::size_t m_stateRootsPruneAt = 64;
};

}  // namespace VORN::Engine::Ui
