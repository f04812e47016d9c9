#pragma once
// The UI.xml attribute vocabulary: the per-type attribute parsers the builder registers (one
// class per frame type that has attributes of its own) and the attributes every frame takes.
// Internal to the builder.
//
// Each vocabulary is a table made once per process, on first use: an attribute name, the form
// of its value (number, boolean, text or key-value list) and one setter of (frame, value). The
// plain attribute reads its value with the builder's getter of that form and calls the setter
// at once; its `bind:` form hands the same setter, with the attribute's text as a Lua
// expression, to the state root, which applies it whenever its state is reported modified. The
// setters are the functions the scripting interface calls for the same properties, so an
// attribute and the matching script call have the same effect.
// Main thread only.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Ui/InGame/XmlUiBuilder.h"

namespace VORN::Engine::Ui {

class AttributeTable {
 public:
  using Compound = XmlUiBuilder::CompoundAttributeParser;
  using NumberSetter = std::function<void(InGameUILayoutComponent&, float)>;
  using BoolSetter = std::function<void(InGameUILayoutComponent&, bool)>;
  using StringSetter = std::function<void(InGameUILayoutComponent&, const std::string&)>;
  using CompoundSetter = std::function<void(InGameUILayoutComponent&, const Compound&)>;
  enum class Binding { None, Also, Only };  // a `bind:` form besides the plain one, or only it

  // Every name of the list (aliases behave alike) gets the setter.
  void Number(std::initializer_list<const char*> names, NumberSetter setter, Binding binding = Binding::Also);
  void Bool(std::initializer_list<const char*> names, BoolSetter setter, Binding binding = Binding::Also);
  void String(std::initializer_list<const char*> names, StringSetter setter, Binding binding = Binding::Also);
  void CompoundValue(std::initializer_list<const char*> names, CompoundSetter setter);

  // Applies the attribute when the table names it (exactly, prefix included) and returns true;
  // false for any other name.
  bool Apply(const XmlUiBuilder& builder, InGameUILayoutComponent& frame, const pugi::xml_attribute& attribute,
             InGameUILayoutComponent& stateRoot) const;
  bool Contains(std::string_view name) const;

 private:
  struct Entry {
    NumberSetter number;
    BoolSetter boolean;
    StringSetter string;
    CompoundSetter compound;
  };
  void Add(std::initializer_list<const char*> names, const Entry& entry, Binding binding);
  std::map<std::string, Entry, std::less<>> m_plain, m_bound;
};

namespace XmlUiAttributes {

// The attributes every frame takes (size, alignment, padding, background image, ...).
const AttributeTable& Common();

// A script error of an attribute's setter: raised when the level host throws trigger errors
// as exceptions, otherwise written to the log with the hint where to see the stack.
void ReportScriptError(const std::string& message);

// The translation of a key without parameters. The lookup is the HUD's translation function
// once the game sets it (SetTranslationLookup), else the localisation package's table. A key
// without a translation reports "Script: GetTranslationText called with invalid translation
// key: {key}" and reads "Invalid translation key: {key}".
using TranslationLookup = std::function<std::optional<std::string>(const std::string& key)>;
void SetTranslationLookup(TranslationLookup lookup);
std::string TranslationText(const std::string& key);

// A number truncated toward zero to a 32-bit integer; saturated at the type's ends, 0 for NaN.
std::int32_t TruncateToInt32(float value) noexcept;

}  // namespace XmlUiAttributes

// A vocabulary of one frame type, parsed through its table.
class TableAttributeParser : public XmlUiBuilder::AttributeParser {
 public:
  TableAttributeParser(XmlUiBuilder& builder, const AttributeTable& table) : AttributeParser(builder), m_table(&table) {}
  bool ParseAttribute(XmlUiBuilder::Node& frame, const pugi::xml_attribute& attribute,
                      InGameUILayoutComponent& stateRoot) override;

 private:
  const AttributeTable* m_table;
};

// Button frames: "enable" and its bound form set whether the button reacts; "bind:onClick"
// compiles its statements in the state root's Lua state and stores the action on the button's
// own frame, which runs it on click.
class ButtonAttributeParser final : public TableAttributeParser {
 public:
  explicit ButtonAttributeParser(XmlUiBuilder& builder);
  bool ParseAttribute(XmlUiBuilder::Node& frame, const pugi::xml_attribute& attribute,
                      InGameUILayoutComponent& stateRoot) override;
};

// Text frames: content, translation, template, font sizes, colour, outline, shadow, alignment,
// wrapping, overflow and right-to-left treatment.
class TextAttributeParser final : public TableAttributeParser {
 public:
  explicit TextAttributeParser(XmlUiBuilder& builder);
};

// Input frames: the field's text and placeholder with their sizes, colours and outlines.
class InputAttributeParser final : public TableAttributeParser {
 public:
  explicit InputAttributeParser(XmlUiBuilder& builder);
};

// Frames of user-typed text: the text, its size, colour and wrapping.
class UserInputTextAttributeParser final : public TableAttributeParser {
 public:
  explicit UserInputTextAttributeParser(XmlUiBuilder& builder);
};

// VStack and HStack: "reverse" lays the children out last to first.
class HVStackAttributeParser final : public TableAttributeParser {
 public:
  explicit HVStackAttributeParser(XmlUiBuilder& builder);
};

// Scroll frames: inertia, deceleration and the content's alignment.
class ScrollAttributeParser : public TableAttributeParser {
 public:
  explicit ScrollAttributeParser(XmlUiBuilder& builder);
};

// VScroll and HScroll: "reverse" reverses the content frame's children; everything else is the
// scroll vocabulary.
class HVScrollAttributeParser final : public ScrollAttributeParser {
 public:
  using ScrollAttributeParser::ScrollAttributeParser;
  bool ParseAttribute(XmlUiBuilder::Node& frame, const pugi::xml_attribute& attribute,
                      InGameUILayoutComponent& stateRoot) override;
};

// Camera frames: the second camera's texture size and depth, culling mask, position, rotation
// and background colour.
class CameraAttributeParser final : public TableAttributeParser {
 public:
  // A camera frame's picture is a texture the drawn game allocates: a level (outside input)
  // cannot ask for more than a device is sure to give.
  static constexpr int MaxCameraFramePixels = 4096;
  explicit CameraAttributeParser(XmlUiBuilder& builder);
};

// Stencil masks: whether the reverse mask cuts only the frame's own children.
class StencilMaskAttributeParser final : public TableAttributeParser {
 public:
  explicit StencilMaskAttributeParser(XmlUiBuilder& builder);
};

// Grids: the cell width and height, unscaled.
class GridAttributeParser final : public TableAttributeParser {
 public:
  explicit GridAttributeParser(XmlUiBuilder& builder);
};

}  // namespace VORN::Engine::Ui
