/*
 * Connects UI elements to Lua scripts through raw adapters, which write script values into canvas
 * nodes and pass user input back as Lua callbacks. Adapters come about in two ways: ViewBinding
 * makes them from its list of bindings, and AdapterBase components each make their own when first
 * asked. Collector takes the first way if the object has a ViewBinding and otherwise searches the
 * object's subtree for the components; either way GroupAdapters sorts the result by role. UI
 * callbacks hold an adapter's token weakly, so an event that arrives after the adapter is gone
 * does nothing. Context hands the scripts' operations and a target object to the Lua bind
 * function.
 */
#include "Shell/Ui/ZendoAdapters.h"

#include <algorithm>
#include <functional>

#include <lua.hpp>

#include "Shell/Components/WorldObjectButton.h"
#include "Engine/Ui/InGame/RtlText.h"
#include "Shell/Lua/SceneBinding.h"
#include "platform/canvas/EventSystem.h"
#include "platform/log/Log.h"
#include "platform/text/RichText.h"

namespace VORN::BrackMoor::ZENDO {

namespace Canvas = Platform::Canvas;
using Platform::SceneObjectId;
using Platform::SceneWorld;

namespace {

// Text shown on the UI is UTF-8: each byte that starts no well-formed sequence becomes U+FFFD.
std::string ValidText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t code : Platform::Text::DecodeUtf8(text)) Platform::Text::AppendUtf8(out, code);
  return out;
}

// The listeners an input field's single value-changed callback hands on to: the callback the
// field had before the first adapter came, then each adapter's, in the order they subscribed.
struct FieldListeners {
  struct Entry {
    std::uint64_t id;
    std::function<void(const std::string&)> call;
  };
  std::vector<Entry> entries;
  // Ids start at 1 because a Subscription that was never filled in has id 0, which must match no
  // entry.
  std::uint64_t next = 1;
};
// The callable put into a field's OnValueChanged. Having a type of its own lets a later adapter
// recognise it with target<FieldDispatch>() and join its list instead of wrapping the callback
// again. The list is shared, so copies of the callback keep working on the same entries.
struct FieldDispatch {
  std::shared_ptr<FieldListeners> listeners;
  std::function<void(const std::string&)> previous;
  void operator()(const std::string& value) const {
    const auto keep = listeners;  // a listener may replace the field's callback
    if (previous) previous(value);
    // Listeners may subscribe or unsubscribe while they run, so the loop walks a copy and checks
    // each entry against the live list. If A, B and C are listed and A removes B, then B is
    // skipped and C still runs. An entry added during the walk is first called at the next change.
    const std::vector<FieldListeners::Entry> snapshot = keep->entries;
    for (const auto& entry : snapshot) {
      const bool present = std::any_of(keep->entries.begin(), keep->entries.end(), [&](const auto& e) { return e.id == entry.id; });
      if (present) entry.call(value);
    }
  }
};

}  // namespace

std::string_view ElementName(UiElement element) noexcept {
  switch (element) {
    case UiElement::Text: return "Text";
    case UiElement::GlyphonText: return "GlyphonText";
    case UiElement::InputField: return "InputField";
    case UiElement::Dropdown: return "Dropdown";
    case UiElement::Button: return "Button";
    case UiElement::Image: return "Image";
    case UiElement::RawImage: return "RawImage";
    case UiElement::ScrollView: return "ScrollView";
    case UiElement::WorldObjectButton: return "WorldObjectButton";
  }
  return "Unknown";
}

void ShowText(Canvas::Text& text, std::string_view content) {
  Engine::Ui::VivideUiExtensions::SetTextContent(text, content, Engine::Ui::VivideUiExtensions::IsRightToLeft());
}

// Gives the node only if the object is alive, its UiView exists, the view's node still exists and
// that node carries the named element. Both text kinds are backed by the same TextComponent. A
// WorldObjectButton gives null even when it is present, because it is a component of the object
// and not part of a node; code that needs it must look it up on the object.
Canvas::Node* ResolveNode(const SceneWorld& world, const UiComponentRef& component) {
  if (!world.IsAlive(component.Object)) return nullptr;
  const UiView* view = world.GetComponent<UiView>(component.Object);
  if (Platform::IsDestroyed(view)) return nullptr;
  Canvas::Node* node = view->Node.Get();
  if (node == nullptr) return nullptr;
  bool has = false;
  switch (component.Element) {
    case UiElement::Text:
    case UiElement::GlyphonText: has = node->TextComponent.has_value(); break;
    case UiElement::InputField: has = node->InputComponent.has_value(); break;
    case UiElement::Dropdown: has = node->DropdownComponent.has_value(); break;
    case UiElement::Button: has = node->ButtonComponent.has_value(); break;
    case UiElement::Image: has = node->ImageComponent.has_value(); break;
    case UiElement::RawImage: has = node->RawImageComponent.has_value(); break;
    case UiElement::ScrollView: has = node->ScrollComponent.has_value(); break;
    case UiElement::WorldObjectButton: break;
  }
  return has ? node : nullptr;
}

std::string ComponentText(const SceneWorld& world, const UiComponentRef& component) {
  if (!world.IsAlive(component.Object)) return "null";
  return world.Graph().Get(component.Object)->Name + " (" + std::string(ElementName(component.Element)) + ")";
}

// ---- Raw adapters ----

RawAdapterBase::RawAdapterBase(SceneWorld& world, UiComponentRef target, std::string bindTo, std::string_view typeName)
    : m_token(std::make_shared<Token>(Token{this})),
      m_target(target),
      m_bindTo(std::move(bindTo)),
      m_typeName(typeName) {
  // A handle is kept rather than the pointer, since the node can go away before the adapter does.
  // This is why the methods below ask for Node() again at each use and accept null.
  if (Canvas::Node* node = ResolveNode(world, target)) m_node = node->Handle();
}

// The token can outlive this destructor for a moment when a callback has locked it, for instance
// if the script destroys the adapter during its own event. The null tells such a callback that
// there is no adapter left.
RawAdapterBase::~RawAdapterBase() { m_token->adapter = nullptr; }

// The callback is taken by value, so the reference stays valid if the script replaces the
// adapter's handler or drops the adapter while the call runs.
void RawAdapterBase::Fire(Lua::LuaRef callback, std::string_view what, const Lua::ArgumentPusher& arguments) {
  if (!callback.IsFunction()) return;  // unset, or its environment is gone
  callback.CallLogged(what, arguments);
}

RawTextAdapter::RawTextAdapter(SceneWorld& world, UiComponentRef target, std::string bindTo, std::string_view typeName)
    : RawAdapterBase(world, target, std::move(bindTo), typeName) {}

void RawTextAdapter::SetValue(const TextValue& value) {
  // An unset value clears the text rather than leaving the old one in place.
  if (Canvas::Node* node = Node(); node && node->TextComponent) ShowText(*node->TextComponent, value ? ValidText(*value) : std::string());
}

// Ties an adapter to its entry in the field's list. The list is held weakly, so an adapter that
// outlives its field does not keep the listeners alive.
struct RawInputFieldAdapter::Subscription {
  std::weak_ptr<FieldListeners> listeners;
  std::uint64_t id = 0;
};

RawInputFieldAdapter::RawInputFieldAdapter(SceneWorld& world, UiComponentRef target, std::string bindTo,
                                           std::string_view typeName)
    : RawAdapterBase(world, target, std::move(bindTo), typeName), m_subscription(std::make_unique<Subscription>()) {
  Canvas::Node* node = Node();
  if (node == nullptr) return;
  Canvas::InputField& field = *node->InputComponent;
  auto* dispatch = field.OnValueChanged.target<FieldDispatch>();
  if (dispatch == nullptr) {
    // The first adapter on a field wraps whatever callback was there, which moves into `previous`
    // and keeps running ahead of the adapters.
    field.OnValueChanged = FieldDispatch{std::make_shared<FieldListeners>(), std::move(field.OnValueChanged)};
    // The lookup has to be repeated after the assignment, because the dispatch in use is the one
    // now stored inside the field's callback.
    dispatch = field.OnValueChanged.target<FieldDispatch>();
  }
  const std::uint64_t id = dispatch->listeners->next++;
  dispatch->listeners->entries.push_back({id, [token = std::weak_ptr<Token>(m_token)](const std::string& text) {
    const auto held = token.lock();
    if (!held || held->adapter == nullptr) return;
    // The cast holds because each adapter creates its own token, and this lambda captured the
    // token of a RawInputFieldAdapter.
    auto* self = static_cast<RawInputFieldAdapter*>(held->adapter);
    Fire(self->OnValueChange, std::string(self->TypeName()) + " OnValueChange", [text](lua_State* L) {
      Lua::PushString(L, text);
      return 1;
    });
  }});
  m_subscription->listeners = dispatch->listeners;
  m_subscription->id = id;
}

RawInputFieldAdapter::~RawInputFieldAdapter() {
  if (const auto listeners = m_subscription->listeners.lock()) {
    // Removal goes by id, as positions shift when other adapters leave. The dispatch itself stays
    // on the field, so the remaining adapters and the previous callback go on being called.
    std::erase_if(listeners->entries, [id = m_subscription->id](const auto& e) { return e.id == id; });
  }
}

void RawInputFieldAdapter::SetValue(const TextValue& value) {
  Canvas::Node* node = Node();
  if (node == nullptr || !node->InputComponent) return;
  // This is a direct write to the field's value, so OnValueChanged is not called at this point and
  // the display needs its own call below. An unset value empties the field.
  node->InputComponent->Value = value ? ValidText(*value) : std::string();
  Canvas::ShowInputFieldValue(*node->InputComponent);
}

RawDropdownAdapter::RawDropdownAdapter(SceneWorld& world, UiComponentRef target, std::string bindTo,
                                       std::string_view typeName)
    : RawAdapterBase(world, target, std::move(bindTo), typeName) {
  Canvas::Node* node = Node();
  if (node == nullptr) return;
  m_listener = node->DropdownComponent->AddListener([token = std::weak_ptr<Token>(m_token)](int index) {
    const auto held = token.lock();
    if (!held || held->adapter == nullptr) return;
    auto* self = static_cast<RawDropdownAdapter*>(held->adapter);
    Fire(self->OnValueChange, std::string(self->TypeName()) + " OnValueChange", [index](lua_State* L) {
      lua_pushinteger(L, index);
      return 1;
    });
  });
}

RawDropdownAdapter::~RawDropdownAdapter() {
  // The node or its dropdown may already be gone, in which case there is nothing to unsubscribe
  // from.
  if (Canvas::Node* node = Node(); node && node->DropdownComponent) node->DropdownComponent->RemoveListener(m_listener);
}

void RawDropdownAdapter::SetValue(const int& value) {
  if (Canvas::Node* node = Node(); node && node->DropdownComponent) {
    // Setting the value without notifying keeps a script's own write from coming back to it as
    // OnValueChange. The caption is then refreshed explicitly.
    node->DropdownComponent->SetValueWithoutNotify(value);
    Canvas::ShowDropdownCaption(*node);
  }
}

void DropdownOptionsConsumer::SetValue(const OptionList& value) {
  Canvas::Node* node = Node();
  if (node == nullptr || !node->DropdownComponent) return;
  Canvas::Dropdown& dropdown = *node->DropdownComponent;
  // The selection is left as it is (ClearOptions would clamp it into the empty list).
  const int selected = dropdown.Value();
  dropdown.ClearOptions();
  for (const std::string& caption : value) dropdown.AddOption(ValidText(caption));
  // The selection is put back only after the new options are in, and silently, so replacing the
  // list raises no OnValueChange for a choice the user did not make.
  dropdown.SetValueWithoutNotify(selected);
  Canvas::ShowDropdownCaption(*node);
}

RawButtonAdapter::RawButtonAdapter(SceneWorld& world, UiComponentRef target, std::string bindTo, std::string_view typeName)
    : RawAdapterBase(world, target, std::move(bindTo), typeName) {
  Canvas::Node* node = Node();
  if (node == nullptr) return;
  m_listener = node->ButtonComponent->AddListener([token = std::weak_ptr<Token>(m_token)] {
    const auto held = token.lock();
    if (!held || held->adapter == nullptr) return;
    auto* self = static_cast<RawButtonAdapter*>(held->adapter);
    Fire(self->OnAction, std::string(self->TypeName()) + " OnAction");
  });
}

RawButtonAdapter::~RawButtonAdapter() {
  if (Canvas::Node* node = Node(); node && node->ButtonComponent) node->ButtonComponent->RemoveListener(m_listener);
}

RawWorldObjectButtonAdapter::RawWorldObjectButtonAdapter(SceneWorld& world, UiComponentRef target, std::string bindTo)
    : RawAdapterBase(world, target, std::move(bindTo), "RawWorldObjectButtonAdapter") {
  WorldObjectButton* button = world.IsAlive(target.Object) ? world.GetComponent<WorldObjectButton>(target.Object) : nullptr;
  if (Platform::IsDestroyed(button)) return;
  // No listener handle is stored here. Once the adapter is gone its token can no longer be locked,
  // and the listener returns without doing anything.
  button->onClick.AddListener([token = std::weak_ptr<Token>(m_token)] {
    const auto held = token.lock();
    if (!held || held->adapter == nullptr) return;
    auto* self = static_cast<RawWorldObjectButtonAdapter*>(held->adapter);
    Fire(self->OnAction, std::string(self->TypeName()) + " OnAction");
  });
}

AdapterGroups GroupAdapters(const AdapterList& adapters) {
  // Group 0 holds consumers, group 1 producers and group 2 event emitters, and all three exist
  // even when empty. The tests are independent, so an adapter with two roles appears in two
  // groups. Within a group the input order is kept.
  AdapterGroups groups(3);
  for (const auto& adapter : adapters) {
    if (dynamic_cast<DataConsumer*>(adapter.get()) != nullptr) groups[0].push_back(adapter);
    if (dynamic_cast<DataProducer*>(adapter.get()) != nullptr) groups[1].push_back(adapter);
    if (dynamic_cast<EventEmitter*>(adapter.get()) != nullptr) groups[2].push_back(adapter);
  }
  return groups;
}

// ---- The view ----

std::shared_ptr<RawAdapterBase> ViewBinding::createAdapter(SceneWorld& world, const std::optional<UiComponentRef>& component,
                                                           std::string bindTo) {
  if (!component) return nullptr;
  // This kind has to be handled before the ResolveNode test below, which gives null for it and
  // would turn the binding away.
  if (component->Element == UiElement::WorldObjectButton) {
    const auto* button = world.IsAlive(component->Object) ? world.GetComponent<WorldObjectButton>(component->Object) : nullptr;
    if (Platform::IsDestroyed(button)) return nullptr;
    return std::make_shared<RawWorldObjectButtonAdapter>(world, *component, std::move(bindTo));
  }
  if (ResolveNode(world, *component) == nullptr) return nullptr;
  switch (component->Element) {
    case UiElement::Text: return std::make_shared<RawTextAdapter>(world, *component, std::move(bindTo));
    case UiElement::InputField: return std::make_shared<RawInputFieldAdapter>(world, *component, std::move(bindTo));
    case UiElement::Dropdown: return std::make_shared<RawDropdownAdapter>(world, *component, std::move(bindTo));
    case UiElement::Button: return std::make_shared<RawButtonAdapter>(world, *component, std::move(bindTo));
    case UiElement::GlyphonText: return std::make_shared<RawQRTTextAdapter>(world, *component, std::move(bindTo));
    // Image, RawImage and ScrollView can resolve to a node but have no raw adapter, so binding one
    // makes GetAdapters throw.
    default: return nullptr;
  }
}

// Builds the adapters once and returns the same groups from then on, so bindings changed after a
// successful call have no effect on the result. If one binding fails, the exception leaves the
// cache unset and a later call starts again from the first binding.
const AdapterGroups& ViewBinding::GetAdapters() {
  if (cacheAdapters) return *cacheAdapters;
  // Without bindings the result has no groups at all, not three empty ones, so callers must check
  // the size before indexing by role.
  if (Bindings.empty()) return cacheAdapters.emplace();
  AdapterList adapters;
  adapters.reserve(Bindings.size());
  for (const Binding& binding : Bindings) {
    auto adapter = createAdapter(World(), binding.Component, binding.BindTo);
    if (!adapter) {
      throw InvalidOperation("no adatper for " + (binding.Component ? ComponentText(World(), *binding.Component) : "null"));
    }
    adapters.push_back(std::move(adapter));
  }
  return cacheAdapters.emplace(GroupAdapters(adapters));
}

// ---- Component adapters ----

namespace {
std::vector<AdapterBase*>& Registry() {
  // A static inside the function is created at its first use, so it exists before the first
  // component registers, whatever the initialisation order.
  static std::vector<AdapterBase*> all;
  return all;
}
}  // namespace

AdapterBase::AdapterBase() { Registry().push_back(this); }
AdapterBase::AdapterBase(UiElement kind) : m_kind(kind) { Registry().push_back(this); }
AdapterBase::~AdapterBase() { std::erase(Registry(), this); }
const std::vector<AdapterBase*>& AdapterBase::All() { return Registry(); }

// A Target that was set beforehand is kept. Otherwise the component adopts its own object,
// provided that object's node has the element kind given to the constructor.
void AdapterBase::Awake() {
  if (!Target) {
    const UiComponentRef own{Object(), m_kind};
    if (ResolveNode(World(), own) != nullptr) Target = own;
  }
  StartRoutine(BeforeFirstFrame());
}

Platform::Routine AdapterBase::BeforeFirstFrame() {
  co_await Platform::NextFrame{};
  // Waiting a frame leaves time for Target to be set after Awake. If something has asked for the
  // adapter in the meantime, this call finds it made and changes nothing.
  Adapter();
}

// Makes the adapter on demand. A target that does not resolve yet leaves m_adapter empty, so a
// later call tries again. Once made, the adapter is returned without checking the target again,
// and changing Target no longer affects it.
std::shared_ptr<RawAdapterBase> AdapterBase::Adapter() {
  if (!m_adapter && !IsDestroyed() && Target && ResolveNode(World(), *Target) != nullptr) m_adapter = Make(*Target);
  return m_adapter;
}

std::shared_ptr<RawAdapterBase> ButtonAdapter::Make(const UiComponentRef& target) {
  return std::make_shared<RawButtonAdapter>(World(), target, BindTo, "ButtonAdapter");
}
std::shared_ptr<RawAdapterBase> TextAdapter::Make(const UiComponentRef& target) {
  return std::make_shared<RawTextAdapter>(World(), target, BindTo, "TextAdapter");
}
std::shared_ptr<RawAdapterBase> InputFieldAdapter::Make(const UiComponentRef& target) {
  return std::make_shared<RawInputFieldAdapter>(World(), target, BindTo, "InputFieldAdapter");
}
std::shared_ptr<RawAdapterBase> DropdownAdapter::Make(const UiComponentRef& target) {
  return std::make_shared<RawDropdownAdapter>(World(), target, BindTo, "DropdownAdapter");
}
std::shared_ptr<RawAdapterBase> DropdownOptionsAdapter::Make(const UiComponentRef& target) {
  return std::make_shared<DropdownOptionsConsumer>(World(), target, BindTo);
}

// ---- Collector and Context ----

AdapterGroups Collector::Collect(SceneWorld& world, SceneObjectId go) {
  if (!world.IsAlive(go)) return {};
  // A ViewBinding settles the result alone: neither the children nor any AdapterBase components
  // are looked at.
  if (auto* view = world.GetComponent<ViewBinding>(go); !Platform::IsDestroyed(view)) return view->GetAdapters();
  Platform::Log::Error(world.Graph().Get(go)->Name + " doesn't have ViewBinding component.");
  AdapterList adapters;
  std::vector<SceneObjectId> stack{go};  // depth first in child order, inactive objects included
  while (!stack.empty()) {
    const SceneObjectId at = stack.back();
    stack.pop_back();
    for (AdapterBase* component : AdapterBase::All()) {
      // The registry spans all worlds, so an object id is only meaningful together with the world
      // comparison.
      if (component->IsDestroyed() || component->Object() != at || &component->World() != &world) continue;
      // Asking for the adapter here may create it ahead of the component's own delayed start.
      // Components whose target does not resolve are left out without an error.
      if (auto adapter = component->Adapter()) adapters.push_back(std::move(adapter));
    }
    const auto& children = world.Graph().Children(at);
    // Children are pushed in reverse because the stack returns the last one first. For children A
    // and B the pushes are B, A, so A and its whole subtree are visited before B.
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(*child);
  }
  return GroupAdapters(adapters);
}

Context::Context(Lua::LuaEnv& env, const Lua::LuaRef& ops, SceneObjectId target) {
  const auto bind = env.DoString(InitChunk, InitChunkName);
  // The chunk must return the bind function as its first value; an empty result is reported here,
  // before anything is called.
  if (bind.empty()) throw Lua::LuaError("Framework.ZENDO.zendo has no bind function");
  bind[0].Call([&ops, target](lua_State* L) {
    ops.Push(L);
    Lua::PushObject(L, target);
    // The count must match the values pushed above: the operations first, then the target object.
    return 2;
  });
}

}  // namespace VORN::BrackMoor::ZENDO
