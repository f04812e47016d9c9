/*
 * Turns the XML attributes of a frame into calls on its layout component, by looking the
 * attribute's name up in a table of setters that belongs to the frame type. A parser finds the
 * component of the node and hands it to the table's Apply, which runs a plain attribute's setter
 * at once and registers a bound one with the state root. The tables are filled once and then only
 * read, so a setter gets the frame as an argument and keeps nothing of the builder. A false result
 * means the name is unknown to that table, which lets the caller try another.
 */
#include "Engine/Ui/InGame/XmlUiAttributeParsers.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Ui/InGame/FrameProperties.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/build/Build.h"
#include "platform/localization/Localization.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Ui {

namespace {

using Layout = InGameUILayoutComponent;
using Compound = AttributeTable::Compound;
namespace Props = FrameProperties;
// Stored as part of the key in m_bound, so Apply finds "bind:fontSize" with one lookup of the
// whole name and has no prefix to split off.
constexpr std::string_view BindPrefix = "bind:";

// The component of a bound setter's target; a target that lost it (a node reused by the canvas)
// takes nothing.
template <class Value, class Setter>
auto OnTarget(Setter setter) {
  // The closure keeps its own copy of the setter, because the state root calls it long after Apply
  // has returned. Value cannot be deduced and is named by the caller: float, bool or const
  // std::string&.
  return [setter](Platform::Canvas::Node& target, Value value) {
    if (Layout* layout = Layout::Of(target)) setter(*layout, value);
  };
}

// A function-local static exists from its first use, whatever the order in which other statics are
// initialised. It starts as an empty function, which TranslationText tests for.
XmlUiAttributes::TranslationLookup& Lookup() {
  static XmlUiAttributes::TranslationLookup lookup;
  return lookup;
}

}  // namespace

// ---- Tables

void AttributeTable::Add(std::initializer_list<const char*> names, const Entry& entry, Binding binding) {
  // With the default binding, the name "fontSize" yields two keys: "fontSize" in m_plain and
  // "bind:fontSize" in m_bound. emplace leaves an existing key alone, so a name added twice to one
  // table keeps its first setter.
  for (const char* name : names) {
    if (binding != Binding::Only) m_plain.emplace(name, entry);
    if (binding != Binding::None) m_bound.emplace(std::string(BindPrefix) + name, entry);
  }
}

// An entry has one of its four setters filled and the others empty. Apply reads the form of the
// value from which one is set, so an entry must not fill two.
void AttributeTable::Number(std::initializer_list<const char*> names, NumberSetter setter, Binding binding) {
  Add(names, Entry{std::move(setter), {}, {}, {}}, binding);
}
void AttributeTable::Bool(std::initializer_list<const char*> names, BoolSetter setter, Binding binding) {
  Add(names, Entry{{}, std::move(setter), {}, {}}, binding);
}
void AttributeTable::String(std::initializer_list<const char*> names, StringSetter setter, Binding binding) {
  Add(names, Entry{{}, {}, std::move(setter), {}}, binding);
}
// Key-value lists get no bound form. The bound branch of Apply knows numbers, booleans and texts,
// and takes whatever is neither of the first two for a text, so a compound entry in m_bound would
// hand over an empty setter.
void AttributeTable::CompoundValue(std::initializer_list<const char*> names, CompoundSetter setter) {
  Add(names, Entry{{}, {}, {}, std::move(setter)}, Binding::None);
}

// A bound name has to be asked for with its prefix: an attribute entered with Binding::Only is
// found as "bind:x" but not as "x".
bool AttributeTable::Contains(std::string_view name) const { return m_plain.contains(name) || m_bound.contains(name); }

bool AttributeTable::Apply(const XmlUiBuilder& builder, InGameUILayoutComponent& frame,
                           const pugi::xml_attribute& attribute, InGameUILayoutComponent& stateRoot) const {
  // A view of the name is enough for both lookups, since the maps compare with std::less<> and
  // need no temporary string.
  const std::string_view name = attribute.name();
  if (const auto bound = m_bound.find(name); bound != m_bound.end()) {
    // A Lua expression of the state: nothing is tested or evaluated while building.
    const std::string expression = builder.GetString(attribute);
    const Entry& entry = bound->second;
    if (entry.number) {
      // The expression belongs to the state root while the target is the frame's own node, so one
      // state can drive properties of many frames below it.
      stateRoot.AddStateNumberProperty(frame.GetNode(), expression, OnTarget<float>(entry.number));
    } else if (entry.boolean) {
      stateRoot.AddStateBoolProperty(frame.GetNode(), expression, OnTarget<bool>(entry.boolean));
    } else {
      // Reached by text entries alone, because CompoundValue keeps key-value lists out of m_bound.
      stateRoot.AddStateStringProperty(frame.GetNode(), expression, OnTarget<const std::string&>(entry.string));
    }
    // The attribute counts as handled once it is registered, although its setter has not run yet.
    return true;
  }
  const auto plain = m_plain.find(name);
  // Not an error at this level: HVScrollAttributeParser relies on the false result to go on to the
  // scroll table.
  if (plain == m_plain.end()) return false;
  const Entry& entry = plain->second;
  if (entry.number) {
    entry.number(frame, builder.GetNumber(attribute));
  } else if (entry.boolean) {
    entry.boolean(frame, builder.GetBool(attribute));
  } else if (entry.string) {
    entry.string(frame, builder.GetString(attribute));
  } else {
    // The one form left after the three tests above.
    entry.compound(frame, builder.GetCompound(attribute));
  }
  return true;
}

bool TableAttributeParser::ParseAttribute(XmlUiBuilder::Node& frame, const pugi::xml_attribute& attribute,
                                          InGameUILayoutComponent& stateRoot) {
  // The component is required before the name is looked up, so a node without one raises the error
  // even for an attribute that the table does not know.
  Layout* layout = Layout::Of(frame);
  if (layout == nullptr) throw std::logic_error("The node \"" + frame.Name() + "\" is not a frame of the script-built UI.");
  return m_table->Apply(*m_builder, *layout, attribute, stateRoot);
}

// ---- Shared helpers

namespace XmlUiAttributes {

// Callers must be ready for a normal return: unless trigger errors are thrown, execution goes on
// after the report, and in a build without the debug log nothing is written either.
void ReportScriptError(const std::string& message) {
  if (Scripting::ApiSupport::ThrowTriggerErrorAsException) throw std::runtime_error(message);
  if (Platform::Build::OutputDebugLog)
    Platform::Log::Error(message + "\nEnable ThrowTriggerErrorAsException flag in play settings to see full stack trace.");
}

// Replaces the lookup for every later translation in the process. Passing an empty function brings
// back the localisation manager's table.
void SetTranslationLookup(TranslationLookup lookup) { Lookup() = std::move(lookup); }

std::string TranslationText(const std::string& key) {
  // An installed lookup decides alone: a key it does not know is not tried again in the
  // localisation manager.
  std::optional<std::string> text =
      Lookup() ? Lookup()(key) : Platform::LocalizationManager::GetTranslation(key);
  if (text) return *text;
  ReportScriptError("Script: GetTranslationText called with invalid translation key: " + key);
  // Shown in the frame in place of the text when the report above did not throw.
  return "Invalid translation key: " + key;
}

std::int32_t TruncateToInt32(float value) noexcept {
  // NaN has to go first: it compares false with both limits below and would reach the cast, which
  // is undefined for it.
  if (std::isnan(value)) return 0;
  // 2^31 is exact in single precision; every float below it truncates into range.
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  // In range by now, so the cast is defined and drops the fraction: 3.9 gives 3 and -3.9 gives -3,
  // while 5e9 was already answered with 2147483647.
  return static_cast<std::int32_t>(value);
}

}  // namespace XmlUiAttributes

namespace {

using XmlUiAttributes::TruncateToInt32;
using Binding = AttributeTable::Binding;

// The function argument only names the caller in the message, as in "SetText: Title is not a text
// frame."
Platform::Canvas::Text& TextOf(Layout& frame, const char* function) {
  Platform::Canvas::Text* text = frame.GetTextElement();
  if (text == nullptr) throw std::runtime_error(std::string(function) + ": " + frame.GetNode().Name() + " is not a text frame.");
  return *text;
}

void SetText(Layout& frame, const std::string& text) {
  // Called for its check alone: a frame without a text element throws here, before anything is
  // changed or marked.
  TextOf(frame, "SetText");
  frame.SetText(text);
  frame.MarkDirty(false);
}

// ---- Per-type tables, made on first use and shared by every builder

const AttributeTable& TextTable() {
  // The lambda runs once, during the initialisation of the static. Parsers keep a plain pointer to
  // the table, which stays valid because the static lives until the process ends.
  static const AttributeTable table = [] {
    AttributeTable t;
    t.String({"text"}, &SetText);
    // The key is translated at each application, so the bound form takes an expression that yields
    // a key, not a finished text, and looks it up again whenever it is applied.
    t.String({"translationKey"}, [](Layout& f, const std::string& key) { SetText(f, XmlUiAttributes::TranslationText(key)); });
    t.String({"textExpression"}, &Props::SetTextExpression);
    // Aliases are separate keys with copies of the same entry, and each has its own bound form:
    // "bind:fontSize" and "bind:textFontSize" do the same.
    t.Number({"fontSize", "textFontSize"}, &Props::SetTextFontSize);
    t.Number({"fontSizeMin", "textFontSizeMin"}, &Props::SetTextFontSizeMin);
    t.Number({"fontSizeMax", "textFontSizeMax"}, &Props::SetTextFontSizeMax);
    t.CompoundValue({"color", "textColor"}, [](Layout& f, const Compound& c) {
      Props::SetTextColor(f, c.GetFloat("r"), c.GetFloat("g"), c.GetFloat("b"));
    });
    t.Bool({"outline", "textOutline"}, &Props::SetTextOutline);
    t.Bool({"outsideOutline"}, &Props::SetTextOutlineOutside);
    // Alpha may be left out and is then 1, so a colour given as r, g and b alone is opaque. The
    // shadow colour below follows the same rule.
    t.CompoundValue({"outlineColor"}, [](Layout& f, const Compound& c) {
      Props::SetTextOutlineColor(f, c.GetFloat("r"), c.GetFloat("g"), c.GetFloat("b"), c.GetFloat("a", 1.0f));
    });
    // Binding::None keeps "bind:outlineWidth" out of the table, so Apply returns false for it. The
    // softness and the shadow's width and softness are plain-only in the same way.
    t.Number({"outlineWidth"}, &Props::SetTextOutlineWidth, Binding::None);
    t.Number({"outlineSoftness"}, &Props::SetTextOutlineSoftness, Binding::None);
    t.Bool({"shadow", "textShadow"}, &Props::SetTextShadow);
    t.CompoundValue({"shadowColor"}, [](Layout& f, const Compound& c) {
      Props::SetTextShadowColor(f, c.GetFloat("r"), c.GetFloat("g"), c.GetFloat("b"), c.GetFloat("a", 1.0f));
    });
    t.Number({"shadowWidth"}, &Props::SetTextShadowWidth, Binding::None);
    t.Number({"shadowSoftness"}, &Props::SetTextShadowSoftness, Binding::None);
    t.CompoundValue({"shadowDirection"},
                    [](Layout& f, const Compound& c) { Props::SetTextShadowDirection(f, c.GetFloat("x"), c.GetFloat("y")); });
    t.String({"alignment"}, &Props::SetTextAlignment);
    t.Bool({"wrapping"}, &Props::SetTextWrapping);
    t.Bool({"overflow"}, &Props::SetTextOverflow);
    t.Bool({"rtlSupport"}, &Props::SetTextRtlSupport);
    return t;
  }();
  return table;
}

const AttributeTable& InputTable() {
  static const AttributeTable table = [] {
    AttributeTable t;
    t.String({"text"}, &Props::SetInputText);
    // Same attribute name as for text frames but a different setter, which is why input frames
    // have a table of their own: this one writes the field's text without asking for a text
    // element.
    t.String({"translationKey"},
             [](Layout& f, const std::string& key) { Props::SetInputText(f, XmlUiAttributes::TranslationText(key)); });
    t.Number({"fontSize"}, &Props::SetInputTextFontSize);
    t.CompoundValue({"color"}, [](Layout& f, const Compound& c) {
      Props::SetInputTextColor(f, c.GetFloat("r"), c.GetFloat("g"), c.GetFloat("b"));
    });
    // Changes nothing but reports, at every application.
    t.Bool({"outline"}, [](Layout& f, bool value) { XmlUiAttributes::ReportScriptError(Props::SetInputTextOutline(f, value)); });
    t.Bool({"wrapping"}, &Props::SetInputTextWrapping);
    t.String({"placeholder"}, &Props::SetInputPlaceholder);
    t.String({"placeholderTranslationKey"}, [](Layout& f, const std::string& key) {
      Props::SetInputPlaceholder(f, XmlUiAttributes::TranslationText(key));
    });
    t.Number({"placeholderFontSize"}, &Props::SetInputPlaceholderFontSize);
    t.CompoundValue({"placeholderColor"}, [](Layout& f, const Compound& c) {
      Props::SetInputPlaceholderColor(f, c.GetFloat("r"), c.GetFloat("g"), c.GetFloat("b"));
    });
    t.Bool({"placeholderOutline"}, &Props::SetInputPlaceholderOutline);
    return t;
  }();
  return table;
}

const AttributeTable& UserInputTextTable() {
  static const AttributeTable table = [] {
    AttributeTable t;
    t.String({"text"}, &Props::SetUserInputText);
    t.Number({"fontSize"}, &Props::SetUserInputTextFontSize);
    t.CompoundValue({"color"}, [](Layout& f, const Compound& c) {
      Props::SetUserInputTextColor(f, c.GetFloat("r"), c.GetFloat("g"), c.GetFloat("b"));
    });
    t.Bool({"wrapping"}, &Props::SetUserInputTextWrapping);
    return t;
  }();
  return table;
}

// Changes nothing but the Interactable flag. A node without a button component is passed over
// silently, which also holds when a bound expression is applied later.
void EnableButton(Layout& frame, bool enable) {
  if (auto& button = frame.GetNode().ButtonComponent) button->Interactable = enable;
}

const AttributeTable& ButtonTable() {
  static const AttributeTable table = [] {
    AttributeTable t;
    // "bind:onClick" is not listed because its value is a list of statements, not an expression
    // with a result; ButtonAttributeParser takes it before the table is asked.
    t.Bool({"enable"}, &EnableButton);
    return t;
  }();
  return table;
}

// The layout inputs below show at the frame's next layout: nothing is marked.
const AttributeTable& StackTable() {
  static const AttributeTable table = [] {
    AttributeTable t;
    t.Bool({"reverse"}, [](Layout& f, bool value) { f.ReverseLayoutOrder = value; });
    return t;
  }();
  return table;
}

// "reverse" is missing here on purpose of the split: a general scroll frame does not take it, and
// HVScrollAttributeParser adds it from the table below.
const AttributeTable& ScrollTable() {
  static const AttributeTable table = [] {
    AttributeTable t;
    t.Bool({"inertia"}, [](Layout& f, bool value) { f.SetScrollInertia(value); });
    t.Number({"decelerationRate"}, [](Layout& f, float value) { f.SetScrollDecelerationRate(value); });
    t.String({"contentAlignment"}, [](Layout& f, const std::string& value) { f.SetScrollContentAlignment(value); });
    return t;
  }();
  return table;
}

const AttributeTable& ScrollReverseTable() {
  static const AttributeTable table = [] {
    AttributeTable t;
    t.Bool({"reverse"}, [](Layout& f, bool value) {
      // The flag goes to the content frame, whose children are the ones laid out, and not to the
      // scroll frame itself. Without a content frame the value is dropped.
      if (Layout* content = f.GetScrollContent()) content->ReverseLayoutOrder = value;
    });
    return t;
  }();
  return table;
}

// Every camera setter but the automatic size's does nothing without a second camera.
template <class Set>
void WithCamera(Layout& frame, Set&& set) {
  // The callable runs before this function returns, so the setters below may capture their
  // arguments by reference.
  if (frame.GetFrameCamera() != nullptr) set();
}

const AttributeTable& CameraTable() {
  static const AttributeTable table = [] {
    AttributeTable t;
    t.Number({"cullingMask"}, [](Layout& f, float value) {
      // The mask arrives as a float and is truncated to a signed integer: -1 stays -1, which has
      // all 32 bits set.
      WithCamera(f, [&] { f.SetCameraFrameCullingMask(TruncateToInt32(value)); });
    });
    t.Bool({"autoSize"}, [](Layout& f, bool value) { f.SetCameraFrameAutoSize(value); });
    t.Bool({"discardDepth"}, [](Layout& f, bool value) { WithCamera(f, [&] { f.SetCameraFrameDiscardDepth(value); }); });
    t.CompoundValue({"size"}, [](Layout& f, const Compound& c) {
      // Truncation comes before the limit is tested: 4096.9 becomes 4096 and is accepted, 4097 is
      // refused. A huge value such as 1e12 saturates at 2147483647 and is refused too, instead of
      // wrapping to a small number. The test stands outside WithCamera, so an oversized request
      // raises the error even on a frame without a second camera.
      const std::int32_t x = TruncateToInt32(c.GetFloat("x")), y = TruncateToInt32(c.GetFloat("y"));
      constexpr int most = CameraAttributeParser::MaxCameraFramePixels;
      if (x > most || y > most)
        throw std::runtime_error("A camera frame may be at most " + std::to_string(most) + " x " + std::to_string(most) +
                                 " pixels, not " + std::to_string(x) + " x " + std::to_string(y) + ".");
      WithCamera(f, [&] { f.SetCameraFrameSize(x, y, false); });
    });
    t.CompoundValue({"position"}, [](Layout& f, const Compound& c) {
      WithCamera(f, [&] {
        // Positions and rotations lose their fraction toward zero but stay floats: 12.7 becomes 12
        // and -12.7 becomes -12, with no clamping to the integer range.
        f.SetCameraFramePosition(std::trunc(c.GetFloat("x")), std::trunc(c.GetFloat("y")), std::trunc(c.GetFloat("z")));
      });
    });
    t.CompoundValue({"rotation"}, [](Layout& f, const Compound& c) {
      WithCamera(f, [&] {
        f.SetCameraFrameRotation(std::trunc(c.GetFloat("x")), std::trunc(c.GetFloat("y")), std::trunc(c.GetFloat("z")));
      });
    });
    t.CompoundValue({"cameraBackgroundColor"}, [](Layout& f, const Compound& c) {
      WithCamera(f, [&] {
        // All four components are read without a default given here, unlike the outline and shadow
        // colours of text, which supply 1 for alpha.
        f.SetCameraBackgroundColor({c.GetFloat("r"), c.GetFloat("g"), c.GetFloat("b"), c.GetFloat("a")});
      });
    });
    return t;
  }();
  return table;
}

const AttributeTable& StencilMaskTable() {
  static const AttributeTable table = [] {
    AttributeTable t;
    t.Bool({"onlyAffectChildren"}, [](Layout& f, bool value) {
      // The reverse mask sits on the frame or on one of its own parts.
      f.GetNode().ForEachInChildren(true, [value](Platform::Canvas::Node& at) {
        // A node may have no mask at all, so the component is tested before its Reverse flag is
        // read. Ordinary masks are passed over and keep their setting.
        if (!at.MaskComponent || !at.MaskComponent->Reverse) return true;
        at.MaskComponent->OnlyAffectChildren = value;
        return false;
      });
    });
    return t;
  }();
  return table;
}

const AttributeTable& GridTable() {
  static const AttributeTable table = [] {
    AttributeTable t;
    // Cell sizes keep their fraction, as nothing is truncated here, and both take a bound form.
    t.Number({"cellWidth"}, [](Layout& f, float value) { f.SetGridCellWidth(value); });
    t.Number({"cellHeight"}, [](Layout& f, float value) { f.SetGridCellHeight(value); });
    return t;
  }();
  return table;
}

}  // namespace

// ---- Parsers

ButtonAttributeParser::ButtonAttributeParser(XmlUiBuilder& builder) : TableAttributeParser(builder, ButtonTable()) {}

bool ButtonAttributeParser::ParseAttribute(XmlUiBuilder::Node& frame, const pugi::xml_attribute& attribute,
                                           InGameUILayoutComponent& stateRoot) {
  // The comparison covers the prefix too, so a plain "onClick" goes to the table, which does not
  // know it and returns false.
  if (std::strcmp(attribute.name(), "bind:onClick") != 0) return TableAttributeParser::ParseAttribute(frame, attribute, stateRoot);
  InGameUILayoutComponent* button = InGameUILayoutComponent::Of(frame);
  if (button == nullptr) throw std::logic_error("A button frame has no frame component.");
  // The callback is created by the state root, so its statements work on that root's state, but it
  // is stored on the button. It is not registered as a state property, so a modified state does
  // not run it.
  button->SetXMLBindOnClickCallback(stateRoot.CreateCallbackFunction(GetString(attribute)));
  return true;
}

// The constructors from here on only choose the table; the first parser of a type also causes it
// to be built, and later builders share it.
TextAttributeParser::TextAttributeParser(XmlUiBuilder& builder) : TableAttributeParser(builder, TextTable()) {}
InputAttributeParser::InputAttributeParser(XmlUiBuilder& builder) : TableAttributeParser(builder, InputTable()) {}
UserInputTextAttributeParser::UserInputTextAttributeParser(XmlUiBuilder& builder)
    : TableAttributeParser(builder, UserInputTextTable()) {}
HVStackAttributeParser::HVStackAttributeParser(XmlUiBuilder& builder) : TableAttributeParser(builder, StackTable()) {}
ScrollAttributeParser::ScrollAttributeParser(XmlUiBuilder& builder) : TableAttributeParser(builder, ScrollTable()) {}
CameraAttributeParser::CameraAttributeParser(XmlUiBuilder& builder) : TableAttributeParser(builder, CameraTable()) {}
StencilMaskAttributeParser::StencilMaskAttributeParser(XmlUiBuilder& builder)
    : TableAttributeParser(builder, StencilMaskTable()) {}
GridAttributeParser::GridAttributeParser(XmlUiBuilder& builder) : TableAttributeParser(builder, GridTable()) {}

bool HVScrollAttributeParser::ParseAttribute(XmlUiBuilder::Node& frame, const pugi::xml_attribute& attribute,
                                             InGameUILayoutComponent& stateRoot) {
  Layout* layout = Layout::Of(frame);
  // "reverse" and "bind:reverse" are settled here, and any other name falls through to the scroll
  // table. A missing component is not reported at this point: the base parser below raises its
  // usual error for it.
  if (layout != nullptr && ScrollReverseTable().Apply(*m_builder, *layout, attribute, stateRoot)) return true;
  return ScrollAttributeParser::ParseAttribute(frame, attribute, stateRoot);
}

}  // namespace VORN::Engine::Ui
