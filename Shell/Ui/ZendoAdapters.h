#pragma once
// The UI binding's shell side: adapters that tie a menu's UI elements to the view-model tables of
// the app-level scripts. A consumer takes values from the view model (Value), a producer reports
// the user's changes (OnValueChange), an emitter reports a press (OnAction). A view's adapters
// are handed to the scripts in three groups: consumers, producers, emitters.
//
// UI elements live on canvas nodes (platform/canvas); a scene object shows one through its
// UiView component. A UI component is named by its object and the kind of element on it
// (UiComponentRef).
//
// Raw adapters are plain objects, subscribed to their element's event from construction until
// they are destroyed; they find their element's canvas node once, at construction, and keep only
// a weak handle to it, so they may outlive the scene world and the node. Component adapters are scene components that make their raw adapter before
// their first frame (or when the view's adapters are first collected) and drop it when their
// object is destroyed. Callbacks are Lua functions held by registry references (Lua::LuaRef): a
// callback whose environment is gone is never called; a failing callback is logged, never thrown
// into the UI event that fired it. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Shell/Lua/LuaEnv.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor::ZENDO {

// Raised for a binding that no adapter can serve.
class InvalidOperation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Markers the authoring tools put on view-model members; nothing in the shell reads them.
struct ExportAttribute {};
struct CommandAttribute {};

// Makes a binding context from an options table: `attach` takes a scene object and returns a
// function that detaches it, `reload` takes a text and a bool. Nothing in the shell calls one.
using ContextCreator = std::function<void(const Lua::LuaRef& options, Lua::LuaRef& attach, Lua::LuaRef& reload)>;

// The binding's element kinds, as the authoring tools and the scripts number them.
enum class ComponentType : int { Text = 0, GlyphonVexo = 1, InputField = 2, Button = 3, Dropdown = 4, WorldObjectButton = 5 };

// The UI elements a canvas node can carry. Text and GlyphonText are both the node's text (the
// label and the text-rendering package's UI text draw through the same text drawer).
// WorldObjectButton is no canvas element: it is the scene object's WorldObjectButton component
// (Shell/Components/WorldObjectButton.h), a 3D object pressed as a button.
enum class UiElement { Text, GlyphonText, InputField, Dropdown, Button, Image, RawImage, ScrollView, WorldObjectButton };
std::string_view ElementName(UiElement element) noexcept;

// Links a scene object to the canvas node it shows.
class UiView final : public Platform::SceneComponent {
 public:
  explicit UiView(Platform::Canvas::NodeHandle node) : Node(std::move(node)) {}
  Platform::Canvas::NodeHandle Node;
};

// Shows `content` in `text` in the reading direction of the current language: laid out right to
// left (glyphs shaped and ordered for display) in a right-to-left language, as it is otherwise.
// The alignment is left as the scene gives it. Text adapters and the home page's translated
// texts show their texts through this.
void ShowText(Platform::Canvas::Text& text, std::string_view content);

// One UI component: the element of a kind on a scene object's canvas node.
struct UiComponentRef {
  Platform::SceneObjectId Object;
  UiElement Element = UiElement::Text;
};
// The live canvas node carrying the component, or null (dead object, no UiView, node destroyed,
// no such element on it, or a world-object button, which has no node).
Platform::Canvas::Node* ResolveNode(const Platform::SceneWorld& world, const UiComponentRef& component);
// The component's text form, "<object name> (<element>)"; "null" for a dead object.
std::string ComponentText(const Platform::SceneWorld& world, const UiComponentRef& component);

// ---- Roles ----
class DataConsumer {
 public:
  virtual ~DataConsumer() = default;
};
template <class T>
class DataConsumerOf : public DataConsumer {
 public:
  virtual void SetValue(const T& value) = 0;
};
class DataProducer {
 public:
  virtual ~DataProducer() = default;
  // Called with the new value when the user changes the element.
  Lua::LuaRef OnValueChange;
};
template <class T>
class DataProducerOf : public DataProducer {};
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // Called when the user presses the element.
  Lua::LuaRef OnAction;
};

// Text values: none becomes the empty text; bytes that are not UTF-8 become U+FFFD each.
using TextValue = std::optional<std::string>;
// Drop-down options: the captions in order.
using OptionList = std::vector<std::string>;

// ---- Raw adapters ----
class RawAdapterBase {
 public:
  RawAdapterBase(Platform::SceneWorld& world, UiComponentRef target, std::string bindTo, std::string_view typeName);
  RawAdapterBase(const RawAdapterBase&) = delete;
  RawAdapterBase& operator=(const RawAdapterBase&) = delete;
  virtual ~RawAdapterBase();

  const std::string& BindTo() const noexcept { return m_bindTo; }
  const UiComponentRef& Target() const noexcept { return m_target; }
  std::string_view TypeName() const noexcept { return m_typeName; }
  // The element's node (found at construction), or null once it is gone.
  Platform::Canvas::Node* Node() const noexcept { return m_node.Get(); }

 protected:
  // Calls `callback` (if it is a function of a live environment) with the pushed arguments,
  // logging a failure. Touches nothing of the adapter afterwards, so the callback may destroy it.
  static void Fire(Lua::LuaRef callback, std::string_view what, const Lua::ArgumentPusher& arguments = {});
  // Shared with the element's listeners: they call through it only while the adapter lives.
  struct Token {
    RawAdapterBase* adapter;
  };
  std::shared_ptr<Token> m_token;

 private:
  Platform::Canvas::NodeHandle m_node;
  UiComponentRef m_target;
  std::string m_bindTo;
  std::string m_typeName;
};

class RawTextAdapter : public RawAdapterBase, public DataConsumerOf<TextValue> {
 public:
  RawTextAdapter(Platform::SceneWorld& world, UiComponentRef target, std::string bindTo,
                 std::string_view typeName = "RawTextAdapter");
  void SetValue(const TextValue& value) override;
};

class RawQRTTextAdapter final : public RawTextAdapter {
 public:
  RawQRTTextAdapter(Platform::SceneWorld& world, UiComponentRef target, std::string bindTo)
      : RawTextAdapter(world, target, std::move(bindTo), "RawQRTTextAdapter") {}
};

class RawInputFieldAdapter final : public RawAdapterBase, public DataConsumerOf<TextValue>, public DataProducerOf<std::string> {
 public:
  RawInputFieldAdapter(Platform::SceneWorld& world, UiComponentRef target, std::string bindTo,
                       std::string_view typeName = "RawInputFieldAdapter");
  ~RawInputFieldAdapter() override;
  void SetValue(const TextValue& value) override;

 private:
  struct Subscription;
  std::unique_ptr<Subscription> m_subscription;
};

class RawDropdownAdapter final : public RawAdapterBase, public DataConsumerOf<int>, public DataProducerOf<int> {
 public:
  RawDropdownAdapter(Platform::SceneWorld& world, UiComponentRef target, std::string bindTo,
                     std::string_view typeName = "RawDropdownAdapter");
  ~RawDropdownAdapter() override;
  void SetValue(const int& value) override;

 private:
  std::uint64_t m_listener = 0;
};

// What a DropdownOptionsAdapter component does: Value replaces the options, keeping the selection.
class DropdownOptionsConsumer final : public RawAdapterBase, public DataConsumerOf<OptionList> {
 public:
  DropdownOptionsConsumer(Platform::SceneWorld& world, UiComponentRef target, std::string bindTo)
      : RawAdapterBase(world, target, std::move(bindTo), "DropdownOptionsAdapter") {}
  void SetValue(const OptionList& value) override;
};

class RawButtonAdapter final : public RawAdapterBase, public EventEmitter {
 public:
  RawButtonAdapter(Platform::SceneWorld& world, UiComponentRef target, std::string bindTo,
                   std::string_view typeName = "RawButtonAdapter");
  ~RawButtonAdapter() override;

 private:
  std::uint64_t m_listener = 0;
};

// A world-object button's click (its onClick) calls OnAction. The button keeps the adapter's
// listener after the adapter is gone; that listener then does nothing.
class RawWorldObjectButtonAdapter final : public RawAdapterBase, public EventEmitter {
 public:
  RawWorldObjectButtonAdapter(Platform::SceneWorld& world, UiComponentRef target, std::string bindTo);
};

// Adapter groups: consumers, producers, emitters; or no groups at all for a view without bindings.
using AdapterList = std::vector<std::shared_ptr<RawAdapterBase>>;
using AdapterGroups = std::vector<AdapterList>;
// Sorts adapters into the three groups by role, keeping their order.
AdapterGroups GroupAdapters(const AdapterList& adapters);

// ---- The view ----
struct Binding {
  ComponentType Type = ComponentType::Text;
  std::optional<UiComponentRef> Component;
  std::string BindTo;
  bool MultiFields = false;
};

class ViewBinding final : public Platform::SceneComponent {
 public:
  std::vector<Binding> Bindings;
  // The view's adapter groups, made on the first call and kept. Throws InvalidOperation ("no
  // adatper for " and the component) for a binding no adapter serves; nothing is kept then.
  const AdapterGroups& GetAdapters();
  // The raw adapter for one component, or null when none serves its kind.
  static std::shared_ptr<RawAdapterBase> createAdapter(Platform::SceneWorld& world,
                                                       const std::optional<UiComponentRef>& component, std::string bindTo);

 protected:
  void OnDestroy() override { cacheAdapters.reset(); }

 private:
  std::optional<AdapterGroups> cacheAdapters;
};

// ---- Component adapters ----
class AdapterBase : public Platform::SceneComponent {
 public:
  AdapterBase();
  ~AdapterBase() override;
  std::string BindTo;
  std::optional<UiComponentRef> Target;
  // The adapter the scripts see, made on first need; null without a usable target.
  std::shared_ptr<RawAdapterBase> Adapter();
  // Every live component adapter in creation order.
  static const std::vector<AdapterBase*>& All();

 protected:
  explicit AdapterBase(UiElement kind);
  void Awake() override;
  void OnDestroy() override { m_adapter.reset(); }
  virtual std::shared_ptr<RawAdapterBase> Make(const UiComponentRef& target) = 0;

 private:
  Platform::Routine BeforeFirstFrame();
  UiElement m_kind = UiElement::Text;
  std::shared_ptr<RawAdapterBase> m_adapter;
};

class ButtonAdapter final : public AdapterBase {
 public:
  ButtonAdapter() : AdapterBase(UiElement::Button) {}
 protected:
  std::shared_ptr<RawAdapterBase> Make(const UiComponentRef& target) override;
};
class TextAdapter final : public AdapterBase {
 public:
  TextAdapter() : AdapterBase(UiElement::Text) {}
 protected:
  std::shared_ptr<RawAdapterBase> Make(const UiComponentRef& target) override;
};
class InputFieldAdapter final : public AdapterBase {
 public:
  InputFieldAdapter() : AdapterBase(UiElement::InputField) {}
 protected:
  std::shared_ptr<RawAdapterBase> Make(const UiComponentRef& target) override;
};
class DropdownAdapter final : public AdapterBase {
 public:
  DropdownAdapter() : AdapterBase(UiElement::Dropdown) {}
 protected:
  std::shared_ptr<RawAdapterBase> Make(const UiComponentRef& target) override;
};
class DropdownOptionsAdapter final : public AdapterBase {
 public:
  DropdownOptionsAdapter() : AdapterBase(UiElement::Dropdown) {}
 protected:
  std::shared_ptr<RawAdapterBase> Make(const UiComponentRef& target) override;
};

// ---- Collector and Context ----
struct Collector {
  // The groups of `go`'s ViewBinding; without one, logs "<name> doesn't have ViewBinding
  // component." and groups every component adapter of `go` and its descendants (inactive ones
  // included, in hierarchy order), not kept.
  static AdapterGroups Collect(Platform::SceneWorld& world, Platform::SceneObjectId go);
};

// Runs the scripts' bind function (`require 'Framework.ZENDO.zendo'`.bind) with (ops, target).
// Raises Lua::LuaError when the scripts fail.
class Context {
 public:
  static constexpr std::string_view InitChunk = "return (require 'Framework.ZENDO.zendo').bind";
  static constexpr std::string_view InitChunkName = "@zendo_init.lua";
  Context(Lua::LuaEnv& env, const Lua::LuaRef& ops, Platform::SceneObjectId target);
  void Dispose() noexcept {}
};

}  // namespace VORN::BrackMoor::ZENDO
