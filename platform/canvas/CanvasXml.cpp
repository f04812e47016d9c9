/*
 * Reads a canvas node tree from XML into a live canvas and writes a tree back out as XML text.
 * Reading checks size and UTF-8, lets pugixml parse, then recurses through the elements, creating
 * nodes and components as it goes; paths to other nodes are queued and resolved once the whole
 * tree stands. A failure during that walk is thrown and the half-built tree is destroyed. Writing
 * omits values equal to their defaults, and reading leaves a member alone when its attribute is
 * absent, so both sides must agree on defaults, attribute names and the shared enum tables.
 */
#include "platform/canvas/CanvasXml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace VORN::Platform::Canvas {

namespace {

// The 1-based line of a byte offset.
int LineAt(std::string_view text, std::ptrdiff_t offset) {
  if (offset < 0) return 1;
  // Clamping lets an offset at or past the end count the whole text instead of running off it.
  const std::size_t end = std::min(static_cast<std::size_t>(offset), text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

// The offset of the first byte that is not well-formed UTF-8 (overlong forms, surrogates and
// code points past U+10FFFF included), or npos.
std::size_t FirstBadUtf8(std::string_view s) {
  // Steps from lead byte to lead byte and rebuilds each multi-byte code point. For E2 82 AC the
  // lead leaves 2, then 0x82, then 0x20AC, which lies in the three-byte range and passes.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t cp = 0;
    // C0 and C1 are left out because they could only begin overlong two-byte forms, so length 2
    // needs no range test further down. The masks keep the payload bits of the lead byte.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      cp = b & 0x07u;
    } else {
      // A continuation byte with no lead before it, or a lead that UTF-8 does not use, such as
      // 0xFF, ends up here.
      return i;
    }
    // A sequence cut off by the end of the text must be refused before the loop below reads its
    // missing bytes.
    if (i + length > s.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      // The result is the start of the sequence, not the offending continuation byte, so an error
      // names the line where the character begins.
      if ((c & 0xC0u) != 0x80u) return i;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // The length alone does not prove the value. E0 80 80 decodes to 0 and is overlong, ED A0 80
    // gives 0xD800, a surrogate, and F4 90 80 80 gives 0x110000, past the last code point.
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

// One row of a table that serves both directions: ReadEnum looks up the name and NameOf looks up
// the value. A new enum value therefore needs one row here to be both readable and writable.
template <class E>
struct EnumName {
  E Value;
  const char* Name;
};

// The names are part of the document format and are matched case by case, so renaming one makes
// existing documents fail to read. The first row is also what NameOf falls back to.
constexpr std::array<EnumName<ImageType>, 4> ImageTypes{
    {{ImageType::Simple, "simple"}, {ImageType::Sliced, "sliced"}, {ImageType::Tiled, "tiled"}, {ImageType::Filled, "filled"}}};
constexpr std::array<EnumName<FillMethod>, 5> FillMethods{{{FillMethod::Horizontal, "horizontal"},
                                                           {FillMethod::Vertical, "vertical"},
                                                           {FillMethod::Radial90, "radial90"},
                                                           {FillMethod::Radial180, "radial180"},
                                                           {FillMethod::Radial360, "radial360"}}};
constexpr std::array<EnumName<TextAlignment>, 9> Alignments{{{TextAlignment::TopLeft, "topLeft"},
                                                             {TextAlignment::Top, "top"},
                                                             {TextAlignment::TopRight, "topRight"},
                                                             {TextAlignment::Left, "left"},
                                                             {TextAlignment::Center, "center"},
                                                             {TextAlignment::Right, "right"},
                                                             {TextAlignment::BottomLeft, "bottomLeft"},
                                                             {TextAlignment::Bottom, "bottom"},
                                                             {TextAlignment::BottomRight, "bottomRight"}}};
constexpr std::array<EnumName<TextOverflow>, 3> Overflows{
    {{TextOverflow::Overflow, "overflow"}, {TextOverflow::Truncate, "truncate"}, {TextOverflow::Ellipsis, "ellipsis"}}};
constexpr std::array<EnumName<FontStyle>, 4> FontStyles{{{FontStyle::Normal, "normal"},
                                                         {FontStyle::Bold, "bold"},
                                                         {FontStyle::Italic, "italic"},
                                                         {FontStyle::BoldItalic, "boldItalic"}}};

// --- reading ---

class Reader {
 public:
  // Keeps a view of the text and a reference to the resolver, so both must outlive the reader.
  // ReadNodeTree meets this by keeping the reader local to the call.
  Reader(std::string_view text, const SpriteResolver& sprites) : m_text(text), m_sprites(sprites) {}

  // Ends the read by throwing with the line of the given element. The line comes from counting
  // newlines in the source text up to the offset pugixml kept for the node, so the text must be
  // the very buffer that was parsed.
  [[noreturn]] void Fail(const pugi::xml_node& node, const std::string& message) const {
    throw CanvasXmlError(LineAt(m_text, node.offset_debug()), message);
  }

  // Refuses unknown and repeated attributes, so a misspelt name is an error instead of a silently
  // kept default. pugixml accepts repeated attributes and its lookup by name returns the first,
  // hence the check for them here.
  void CheckAttributes(const pugi::xml_node& node, std::initializer_list<std::string_view> allowed) const {
    std::uint64_t seen = 0;  // no element has more than 64 attributes
    for (const pugi::xml_attribute& a : node.attributes()) {
      const auto it = std::find(allowed.begin(), allowed.end(), std::string_view(a.name()));
      if (it == allowed.end()) Fail(node, std::string("unknown attribute \"") + a.name() + "\" on <" + node.name() + ">");
      // The bit is the attribute's index in the allowed list. On a Node, name is bit 0 and active
      // is bit 1, so a second active finds the value 2 already set in seen.
      const std::uint64_t bit = std::uint64_t{1} << (it - allowed.begin());
      if ((seen & bit) != 0) Fail(node, std::string("attribute \"") + a.name() + "\" given twice on <" + node.name() + ">");
      seen |= bit;
    }
  }

  // Looks at element children alone; comments and character data pass, which Text and InputField
  // need because their value is the element's content.
  void NoChildElements(const pugi::xml_node& node) const {
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() == pugi::node_element) Fail(child, std::string("unknown element <") + child.name() + "> in <" + node.name() + ">");
    }
  }

  // Parses without regard to the locale and demands that the whole text is consumed, so "12px", "
  // 1", "+1" and an empty string fail. The words inf and nan do parse, which is why finiteness is
  // tested separately.
  float Number(const pugi::xml_node& node, const char* name, std::string_view text) const {
    float value = 0.0f;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
      Fail(node, std::string("attribute \"") + name + "\" is not a finite number: \"" + std::string(text) + "\"");
    }
    return value;
  }

  // An absent attribute gives nullopt, while one that is present but empty goes to Number and
  // fails.
  std::optional<float> Float(const pugi::xml_node& node, const char* name) const {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return std::nullopt;
    return Number(node, name, a.value());
  }

  // Leaves out untouched when the attribute is absent, so the caller's default stands. Both bounds
  // are inclusive, and the default infinite bounds accept whatever Number does. A NaN would slip
  // through these comparisons, but Number has already refused it.
  void ReadFloat(const pugi::xml_node& node, const char* name, float& out, float lo = -INFINITY, float hi = INFINITY) const {
    if (const auto v = Float(node, name)) {
      if (*v < lo || *v > hi) {
        std::ostringstream range;
        range << lo << ".." << hi;
        Fail(node, std::string("attribute \"") + name + "\" lies outside " + range.str());
      }
      out = *v;
    }
  }

  // Expects exactly one space between two numbers. "1  2" and " 1 2" have two spaces and fail
  // here; "1 " has one, passes this test and then fails in Number on the empty second half.
  void ReadVector(const pugi::xml_node& node, const char* name, Vector2& out) const {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return;
    const std::string_view text = a.value();
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos || text.find(' ', space + 1) != std::string_view::npos) {
      Fail(node, std::string("attribute \"") + name + "\" is not two numbers \"x y\": \"" + std::string(text) + "\"");
    }
    // Braces evaluate from left to right, so when both halves are bad the error is about x. The
    // target is assigned after both have parsed.
    out = {Number(node, name, text.substr(0, space)), Number(node, name, text.substr(space + 1))};
  }

  // Accepts the two lower-case words and nothing else; "1" or "True" is an error. An absent
  // attribute keeps the value already in out.
  void ReadBool(const pugi::xml_node& node, const char* name, bool& out) const {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return;
    const std::string_view text = a.value();
    if (text == "true") {
      out = true;
    } else if (text == "false") {
      out = false;
    } else {
      Fail(node, std::string("attribute \"") + name + "\" is not true or false: \"" + std::string(text) + "\"");
    }
  }

  void ReadColor(const pugi::xml_node& node, const char* name, Host::Color& out) const {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return;
    const std::string_view text = a.value();
    // Alpha starts at 1, so the six-digit form means opaque.
    std::array<float, 4> channels{0.0f, 0.0f, 0.0f, 1.0f};
    const bool shaped = (text.size() == 7 || text.size() == 9) && text[0] == '#';
    bool good = shaped;
    // Takes two hex digits per step, with i at 1, 3, 5 and perhaps 7, filling channels 0 to 3.
    // "#FF8000" gives 1, 128/255 (about 0.502) and 0, with alpha left at 1. The loop runs only for
    // the two accepted lengths, so both digits of a pair exist.
    for (std::size_t i = 1; good && i < text.size(); i += 2) {
      unsigned value = 0;
      const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
      // The end pointer must be checked as well: for "1G" from_chars succeeds on the single digit
      // 1 and stops before the G.
      good = ec == std::errc() && ptr == text.data() + i + 2;
      channels[(i - 1) / 2] = static_cast<float>(value) / 255.0f;
    }
    if (!good) Fail(node, std::string("attribute \"") + name + "\" is not a colour #RRGGBB or #RRGGBBAA: \"" + std::string(text) + "\"");
    out = {channels[0], channels[1], channels[2], channels[3]};
  }

  // Compares the text with the names in the table and leaves out as it was when the attribute is
  // absent. On no match the message lists the choices in table order, so it stays right when a row
  // is added.
  template <class E, std::size_t N>
  void ReadEnum(const pugi::xml_node& node, const char* name, const std::array<EnumName<E>, N>& names, E& out) const {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return;
    for (const auto& entry : names) {
      if (std::string_view(entry.Name) == a.value()) {
        out = entry.Value;
        return;
      }
    }
    std::string choices;
    for (const auto& entry : names) choices += (choices.empty() ? "" : ", ") + std::string(entry.Name);
    Fail(node, std::string("attribute \"") + name + "\" is \"" + a.value() + "\", not one of " + choices);
  }

  // The transform belongs to a node just created, so attributes that are not given keep that
  // node's defaults. WriteOne compares with a default RectTransform on the same grounds.
  void ReadTransform(const pugi::xml_node& e, RectTransform& t) const {
    CheckAttributes(e, {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta", "scale", "rotation", "rotationX",
                        "rotationY"});
    NoChildElements(e);
    ReadVector(e, "anchorMin", t.AnchorMin);
    ReadVector(e, "anchorMax", t.AnchorMax);
    ReadVector(e, "pivot", t.Pivot);
    ReadVector(e, "anchoredPosition", t.AnchoredPosition);
    ReadVector(e, "sizeDelta", t.SizeDelta);
    ReadVector(e, "scale", t.LocalScale);
    ReadFloat(e, "rotation", t.Rotation);
    ReadFloat(e, "rotationX", t.RotationX);
    ReadFloat(e, "rotationY", t.RotationY);
  }

  // Fills an Image that ReadNode has just emplaced in the node. An error part-way leaves it half
  // filled, which is harmless because ReadNodeTree then destroys the tree.
  void ReadImage(const pugi::xml_node& e, Image& image) const {
    CheckAttributes(e, {"sprite", "color", "type", "fillMethod", "fillOrigin", "fillAmount", "fillClockwise", "fillCenter",
                        "preserveAspect", "grey", "raycastTarget", "enabled"});
    NoChildElements(e);
    if (const pugi::xml_attribute a = e.attribute("sprite")) {
      const std::string_view name = a.value();
      if (name.empty()) Fail(e, "attribute \"sprite\" is empty");
      // The resolver is optional, but a sprite that is still null after this stops the read, so a
      // name that cannot be resolved does not turn into an image without a picture.
      if (m_sprites) image.Sprite = m_sprites(name);
      if (!image.Sprite) Fail(e, "no sprite named \"" + std::string(name) + "\"");
    }
    ReadColor(e, "color", image.Color);
    ReadEnum(e, "type", ImageTypes, image.Type);
    ReadEnum(e, "fillMethod", FillMethods, image.Method);
    // Read as a float to share the range check, then tested for being whole: "2" and "2.0" pass,
    // "2.5" does not. The starting 0 is stored even without the attribute, and WriteOne omits 0 to
    // match.
    float origin = 0.0f;
    ReadFloat(e, "fillOrigin", origin, 0.0f, 3.0f);
    if (origin != std::floor(origin)) Fail(e, "attribute \"fillOrigin\" is not a whole number");
    image.FillOrigin = static_cast<int>(origin);
    ReadFloat(e, "fillAmount", image.FillAmount, 0.0f, 1.0f);
    ReadBool(e, "fillClockwise", image.FillClockwise);
    ReadBool(e, "fillCenter", image.FillCenter);
    ReadBool(e, "preserveAspect", image.PreserveAspect);
    ReadBool(e, "grey", image.Grey);
    ReadBool(e, "raycastTarget", image.RaycastTarget);
    ReadBool(e, "enabled", image.Enabled);
  }

  void ReadText(const pugi::xml_node& e, Text& text) const {
    CheckAttributes(e, {"font", "fontSize", "autoSize", "fontSizeMin", "fontSizeMax", "style", "color", "alignment", "wrap",
                        "overflow", "richText", "rightToLeft", "lineSpacing", "characterSpacing", "outlineWidth",
                        "outlineColor", "outlineOutside", "outlineSoftness", "underlayOffset", "underlaySoftness",
                        "underlayColor", "underlayDilate", "raycastTarget", "enabled"});
    NoChildElements(e);
    // The value is the element's character data, with XML escapes already decoded by pugixml, and
    // an empty string when there is none.
    text.Value = e.child_value();
    TextStyle& s = text.Style;
    s.Font = e.attribute("font").value();
    constexpr float MaxFontSize = 4096.0f;
    ReadFloat(e, "fontSize", s.FontSize, 0.0f, MaxFontSize);
    ReadBool(e, "autoSize", s.AutoSize);
    ReadFloat(e, "fontSizeMin", s.FontSizeMin, 0.0f, MaxFontSize);
    ReadFloat(e, "fontSizeMax", s.FontSizeMax, 0.0f, MaxFontSize);
    // Compares the values after both reads, so defaults take part: a document that gives just
    // fontSizeMin must still stay at or below the default maximum. The test applies whether or not
    // autoSize is set.
    if (s.FontSizeMin > s.FontSizeMax) Fail(e, "fontSizeMin is larger than fontSizeMax");
    ReadEnum(e, "style", FontStyles, s.Style);
    ReadColor(e, "color", s.Color);
    ReadEnum(e, "alignment", Alignments, s.Alignment);
    ReadBool(e, "wrap", s.Wrap);
    ReadEnum(e, "overflow", Overflows, s.Overflow);
    ReadBool(e, "richText", s.RichText);
    ReadBool(e, "rightToLeft", s.RightToLeft);
    ReadFloat(e, "lineSpacing", s.LineSpacing);
    ReadFloat(e, "characterSpacing", s.CharacterSpacing);
    ReadFloat(e, "outlineWidth", s.OutlineWidth, 0.0f, 1.0f);
    ReadColor(e, "outlineColor", s.OutlineColor);
    ReadBool(e, "outlineOutside", s.OutlineOutside);
    ReadFloat(e, "outlineSoftness", s.OutlineSoftness, 0.0f, 1.0f);
    ReadVector(e, "underlayOffset", s.UnderlayOffset);
    ReadFloat(e, "underlaySoftness", s.UnderlaySoftness, 0.0f, 1.0f);
    ReadColor(e, "underlayColor", s.UnderlayColor);
    ReadFloat(e, "underlayDilate", s.UnderlayDilate, -1.0f, 1.0f);
    ReadBool(e, "raycastTarget", text.RaycastTarget);
    ReadBool(e, "enabled", text.Enabled);
  }

  // The target attribute is allowed here but not read, since the node it names may not exist yet;
  // ReadNode queues it with Later.
  void ReadButton(const pugi::xml_node& e, Button& button) const {
    CheckAttributes(e, {"interactable", "target", "normalColor", "highlightedColor", "pressedColor", "disabledColor"});
    NoChildElements(e);
    ReadBool(e, "interactable", button.Interactable);
    ReadColor(e, "normalColor", button.NormalColor);
    ReadColor(e, "highlightedColor", button.HighlightedColor);
    ReadColor(e, "pressedColor", button.PressedColor);
    ReadColor(e, "disabledColor", button.DisabledColor);
  }

  // Limiting alpha to 0..1 matters further on: the canvas walk multiplies the group alphas on the
  // way down, so a nested group can dim what is above it but not brighten it.
  void ReadGroup(const pugi::xml_node& e, CanvasGroup& group) const {
    CheckAttributes(e, {"alpha", "interactable", "blocksRaycasts"});
    NoChildElements(e);
    ReadFloat(e, "alpha", group.Alpha, 0.0f, 1.0f);
    ReadBool(e, "interactable", group.Interactable);
    ReadBool(e, "blocksRaycasts", group.BlocksRaycasts);
  }

  void ReadRawImage(const pugi::xml_node& e, RawImage& image) const {
    CheckAttributes(e, {"color", "uvRect", "raycastTarget", "enabled"});
    NoChildElements(e);
    ReadColor(e, "color", image.Color);
    if (const pugi::xml_attribute a = e.attribute("uvRect")) {
      const std::string_view text = a.value();
      std::array<float, 4> v{};
      std::size_t at = 0;
      // Cuts the text at the spaces, with the end of the text closing the fourth piece. For "0 0 1
      // 0.5" the pieces start at 0, 2, 4 and 6, and the last runs to 9. A missing number shows as
      // npos, a fifth as a further space when i is 3.
      for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t space = i < 3 ? text.find(' ', at) : text.size();
        if (space == std::string_view::npos || (i == 3 && text.find(' ', at) != std::string_view::npos)) {
          Fail(e, "attribute \"uvRect\" is not four numbers \"x y width height\": \"" + std::string(text) + "\"");
        }
        v[i] = Number(e, "uvRect", text.substr(at, space - at));
        at = space + 1;
      }
      // Assigned once the four numbers have parsed, so the rectangle is replaced whole or not at
      // all.
      image.UvRect = {v[0], v[1], v[2], v[3]};
    }
    ReadBool(e, "raycastTarget", image.RaycastTarget);
    ReadBool(e, "enabled", image.Enabled);
  }

  // The reverse and enabled flags decide clipping in the canvas walk: an enabled mask that is not
  // reversed cuts the nodes below it to its rectangle.
  void ReadMask(const pugi::xml_node& e, Mask& mask) const {
    CheckAttributes(e, {"reverse", "showGraphic", "onlyAffectChildren", "enabled"});
    NoChildElements(e);
    ReadBool(e, "reverse", mask.Reverse);
    ReadBool(e, "showGraphic", mask.ShowGraphic);
    ReadBool(e, "onlyAffectChildren", mask.OnlyAffectChildren);
    ReadBool(e, "enabled", mask.Enabled);
  }

  // The content and viewport paths are accepted here but queued by ReadNode, like a button's
  // target.
  void ReadScroll(const pugi::xml_node& e, ScrollRect& scroll) const {
    CheckAttributes(e, {"content", "viewport", "horizontal", "vertical", "inertia", "decelerationRate", "enabled"});
    NoChildElements(e);
    ReadBool(e, "horizontal", scroll.Horizontal);
    ReadBool(e, "vertical", scroll.Vertical);
    ReadBool(e, "inertia", scroll.Inertia);
    ReadFloat(e, "decelerationRate", scroll.DecelerationRate, 0.0f, 1.0f);
    ReadBool(e, "enabled", scroll.Enabled);
  }

  void ReadInput(const pugi::xml_node& e, InputField& input) const {
    CheckAttributes(e, {"textNode", "placeholder", "multiLine", "characterLimit", "interactable"});
    NoChildElements(e);
    input.Value = e.child_value();
    ReadBool(e, "multiLine", input.MultiLine);
    // Goes through float for the shared range check. A float holds whole numbers exactly up to
    // 16,777,216, so the bound of 1,000,000 keeps the conversion to int exact.
    float limit = 0.0f;
    ReadFloat(e, "characterLimit", limit, 0.0f, 1'000'000.0f);
    if (limit != std::floor(limit)) Fail(e, "attribute \"characterLimit\" is not a whole number");
    input.CharacterLimit = static_cast<int>(limit);
    ReadBool(e, "interactable", input.Interactable);
  }

  void ReadToggle(const pugi::xml_node& e, Toggle& toggle) const {
    CheckAttributes(e, {"isOn", "graphic", "interactable"});
    NoChildElements(e);
    // An absent isOn means off. The state has to be in place before ResolveTargets attaches the
    // graphic, because the graphic takes over the toggle's state at that moment.
    bool on = false;
    ReadBool(e, "isOn", on);
    toggle.SetIsOnWithoutNotify(on);
    ReadBool(e, "interactable", toggle.Interactable);
  }

  // The caption is missing from this body because its handle is stored on the node, not in the
  // Dropdown; ReadNode queues it with the node's own slot.
  void ReadDropdown(const pugi::xml_node& e, Dropdown& dropdown) const {
    CheckAttributes(e, {"caption", "interactable", "selectedTint"});
    NoChildElements(e);
    ReadBool(e, "interactable", dropdown.Interactable);
    ReadColor(e, "selectedTint", dropdown.SelectedTint);
  }

  // A node path attribute, resolved below its node once the whole tree is read.
  struct PendingTarget {
    // The path is looked up from this node. The raw pointer relies on nodes keeping their address
    // while the rest of the tree is created.
    Node* Owner;
    // A light handle into the pugixml document, which must therefore live until ResolveTargets is
    // done. It supplies the path as well as the line for an error.
    pugi::xml_node Element;
    const char* Attribute;
    // Points into a component of the owner, or at the owner itself for a drop-down's caption. It
    // stays valid because a second component of the same kind is refused before it could replace
    // the first.
    NodeHandle* Slot;
    // Set for a button's target, which must carry an Image; other references accept a node of
    // whatever kind.
    bool NeedsImage;
  };
  // Queues a reference if the attribute is present, even when it is empty; without the attribute
  // the slot keeps its default handle.
  void Later(Node& owner, const pugi::xml_node& e, const char* attribute, NodeHandle& slot, bool needsImage = false) {
    if (e.attribute(attribute)) m_targets.push_back({&owner, e, attribute, &slot, needsImage});
  }

  // Calls itself for nested nodes, so the depth limit also bounds the call stack. The root is
  // depth 1, and a node at exactly MaxNodeDepth is still accepted.
  void ReadNode(const pugi::xml_node& e, Node& node, int depth) {
    if (depth > MaxNodeDepth) Fail(e, "nodes nest deeper than " + std::to_string(MaxNodeDepth));
    CheckAttributes(e, {"name", "active"});
    // Nodes are created with an empty name and get their real one here; a missing name attribute
    // leaves it empty.
    node.SetName(e.attribute("name").value());
    bool active = true;
    ReadBool(e, "active", active);
    node.SetActive(active);
    // Every node has a transform, so unlike the optional components there is no has_value to show
    // that one was read; this flag takes its place.
    bool seenTransform = false;
    for (const pugi::xml_node& child : e.children()) {
      // The parser keeps whitespace that is a node's sole content, so a node with just blanks or
      // line breaks inside must pass here, while real text is refused.
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        const std::size_t first = std::string_view(child.value()).find_first_not_of(" \t\r\n");
        if (first != std::string_view::npos) {
          // Name the line where the text itself starts, not the whitespace before it.
          const std::ptrdiff_t at = child.offset_debug() < 0 ? -1 : child.offset_debug() + static_cast<std::ptrdiff_t>(first);
          throw CanvasXmlError(LineAt(m_text, at), "text inside <Node>");
        }
        continue;
      }
      if (child.type() != pugi::node_element) continue;
      const std::string_view name = child.name();
      // Called before emplace, which would otherwise discard the first component and leave queued
      // slots pointing into it.
      const auto once = [&](bool present) {
        if (present) Fail(child, "a second <" + std::string(name) + "> on one node");
      };
      if (name == "Node") {
        // Counts before creating, so the limit is not overstepped even briefly. The root is
        // already in the count: with a limit of 3, two further nodes pass and the next one fails.
        if (++m_count > MaxTreeNodes) Fail(child, "more than " + std::to_string(MaxTreeNodes) + " nodes");
        ReadNode(child, node.CreateChild(""), depth + 1);
      } else if (name == "RectTransform") {
        once(seenTransform);
        seenTransform = true;
        ReadTransform(child, node.Transform);
      } else if (name == "Image") {
        once(node.ImageComponent.has_value());
        ReadImage(child, node.ImageComponent.emplace());
      } else if (name == "Text") {
        once(node.TextComponent.has_value());
        ReadText(child, node.TextComponent.emplace());
      } else if (name == "Button") {
        once(node.ButtonComponent.has_value());
        ReadButton(child, node.ButtonComponent.emplace());
        // The slot's address is taken after emplace, when the component has its final place in the
        // node.
        Later(node, child, "target", node.ButtonComponent->Target, true);
      } else if (name == "CanvasGroup") {
        once(node.Group.has_value());
        ReadGroup(child, node.Group.emplace());
      } else if (name == "RawImage") {
        once(node.RawImageComponent.has_value());
        ReadRawImage(child, node.RawImageComponent.emplace());
      } else if (name == "Mask") {
        once(node.MaskComponent.has_value());
        ReadMask(child, node.MaskComponent.emplace());
      } else if (name == "ScrollRect") {
        once(node.ScrollComponent.has_value());
        ReadScroll(child, node.ScrollComponent.emplace());
        Later(node, child, "content", node.ScrollComponent->Content);
        Later(node, child, "viewport", node.ScrollComponent->Viewport);
      } else if (name == "InputField") {
        once(node.InputComponent.has_value());
        ReadInput(child, node.InputComponent.emplace());
        Later(node, child, "textNode", node.InputComponent->TextNode);
        Later(node, child, "placeholder", node.InputComponent->Placeholder);
      } else if (name == "Toggle") {
        once(node.ToggleComponent.has_value());
        ReadToggle(child, node.ToggleComponent.emplace());
        // Toggles have a list of their own because their graphic is set through SetGraphic and not
        // by writing a handle into a slot.
        if (child.attribute("graphic")) m_toggles.push_back({&node, child});
      } else if (name == "Dropdown") {
        once(node.DropdownComponent.has_value());
        ReadDropdown(child, node.DropdownComponent.emplace());
        Later(node, child, "caption", node.DropdownCaption);
      } else {
        Fail(child, "unknown element <" + std::string(name) + ">");
      }
    }
  }

  // Must run after the whole tree is read: WriteNode puts a node's components before its child
  // nodes, so a path is normally met before the node it names. The first path that leads nowhere
  // ends the read.
  void ResolveTargets() {
    for (const PendingTarget& t : m_targets) {
      const std::string_view path = t.Element.attribute(t.Attribute).value();
      const std::string_view element = t.Element.name();
      // Whatever is not one of the three named elements is called an input field, which holds as
      // long as Later is used for these four kinds. A new kind needs its own case here.
      const char* owner = element == "Button"       ? "button"
                          : element == "ScrollRect" ? "scroll view"
                          : element == "Dropdown"   ? "drop-down"
                                                    : "input field";
      const std::string what = std::string("the ") + owner + "'s " + t.Attribute + " \"" + std::string(path) + "\"";
      Node* target = t.Owner->Find(path);
      if (target == nullptr) Fail(t.Element, what + " is not a node below it");
      if (t.NeedsImage && !target->ImageComponent) Fail(t.Element, what + " has no <Image>");
      *t.Slot = target->Handle();
    }
    // A toggle's graphic takes the toggle's state as soon as it is found.
    for (const auto& [owner, element] : m_toggles) {
      const std::string_view path = element.attribute("graphic").value();
      Node* graphic = owner->Find(path);
      if (graphic == nullptr) Fail(element, "the toggle's graphic \"" + std::string(path) + "\" is not a node below it");
      owner->ToggleComponent->SetGraphic(graphic->Handle());
    }
  }

  // Nodes counted so far, starting at 1 for the root, which ReadNodeTree creates itself.
  std::size_t m_count = 1;

 private:
  // The source text, not a copy. It is kept to turn pugixml's byte offsets into line numbers.
  std::string_view m_text;
  const SpriteResolver& m_sprites;
  std::vector<PendingTarget> m_targets;
  std::vector<std::pair<Node*, pugi::xml_node>> m_toggles;  // toggles with a graphic path
};

// --- writing ---

std::string FormatFloat(float value) {
  // to_chars writes the shortest text that from_chars turns back into the same float, so 0.1f
  // becomes "0.1" and finite values survive a round trip. Neither call depends on the locale,
  // which keeps a decimal comma out of the document.
  std::array<char, 32> buffer{};
  const auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return ec == std::errc() ? std::string(buffer.data(), ptr) : std::string("0");
}

// The single space is exactly what ReadVector requires.
std::string FormatVector(Vector2 v) { return FormatFloat(v.x) + " " + FormatFloat(v.y); }

// Writes the eight-digit form, alpha included. Channels are clamped to 0..1 and non-finite ones
// become 0. With rounding to nearest, 0.5 gives 127.5, then 128, written as 80; reading that back
// yields 128/255, which formats as 80 again.
std::string FormatColor(Host::Color c) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (const float channel : {c.r, c.g, c.b, c.a}) {
    const float clamped = std::isfinite(channel) ? std::clamp(channel, 0.0f, 1.0f) : 0.0f;
    const auto byte = static_cast<unsigned>(std::lround(clamped * 255.0f));
    out += Digits[byte >> 4];
    out += Digits[byte & 15u];
  }
  return out;
}

// The reverse of ReadEnum over the same table. A value without a row gets the first row's name, so
// the result is a name the reader accepts and not null.
template <class E, std::size_t N>
const char* NameOf(const std::array<EnumName<E>, N>& names, E value) {
  for (const auto& entry : names) {
    if (entry.Value == value) return entry.Name;
  }
  return names[0].Name;
}

// Builds the pugixml elements for a tree. Its Put methods write an attribute when the value
// differs from the fallback, so each fallback has to equal what the reader leaves in place when
// the attribute is absent.
class Writer {
 public:
  void PutFloat(pugi::xml_node& e, const char* name, float value, float fallback) {
    if (value != fallback) e.append_attribute(name) = FormatFloat(value).c_str();
  }
  void PutVector(pugi::xml_node& e, const char* name, Vector2 value, Vector2 fallback) {
    if (!(value == fallback)) e.append_attribute(name) = FormatVector(value).c_str();
  }
  // Compares the formatted text and not the floats, because the document cannot tell finer steps
  // apart: 0.5 and 0.501 both come out as 80 and count as equal.
  void PutColor(pugi::xml_node& e, const char* name, Host::Color value, Host::Color fallback) {
    if (FormatColor(value) != FormatColor(fallback)) e.append_attribute(name) = FormatColor(value).c_str();
  }
  void PutBool(pugi::xml_node& e, const char* name, bool value, bool fallback) {
    if (value != fallback) e.append_attribute(name) = value ? "true" : "false";
  }
  template <class E, std::size_t N>
  void PutEnum(pugi::xml_node& e, const char* name, const std::array<EnumName<E>, N>& names, E value, E fallback) {
    if (value != fallback) e.append_attribute(name) = NameOf(names, value);
  }

  void WriteNode(pugi::xml_node parent, const Node& node) {
    // Depth first with an explicit stack: trees built in code may be deeper than the stack allows.
    std::vector<std::pair<const Node*, pugi::xml_node>> stack{{&node, parent}};
    while (!stack.empty()) {
      // The entry is copied before pop_back, since the pushes below may reuse or reallocate the
      // vector's storage.
      auto [at, into] = stack.back();
      stack.pop_back();
      pugi::xml_node e = into.append_child("Node");
      WriteOne(e, *at);
      // Pushed in reverse so the first child is popped first. With children A and B, the order is
      // A, then everything below A, then B, which keeps sibling order and with it the drawing
      // order.
      for (std::size_t i = at->ChildCount(); i-- > 0;) stack.emplace_back(&at->Child(i), e);
    }
  }

 private:
  void WriteOne(pugi::xml_node& e, const Node& node) {
    // Written even when empty, unlike the other attributes.
    e.append_attribute("name") = node.Name().c_str();
    if (!node.ActiveSelf()) e.append_attribute("active") = "false";
    const RectTransform t = node.Transform;
    // A default-constructed transform supplies the fallbacks, so changing a default in the type
    // also changes what is left out. The same goes for the other default objects below.
    const RectTransform d;
    pugi::xml_node rt = e.append_child("RectTransform");
    PutVector(rt, "anchorMin", t.AnchorMin, d.AnchorMin);
    PutVector(rt, "anchorMax", t.AnchorMax, d.AnchorMax);
    PutVector(rt, "pivot", t.Pivot, d.Pivot);
    PutVector(rt, "anchoredPosition", t.AnchoredPosition, d.AnchoredPosition);
    PutVector(rt, "sizeDelta", t.SizeDelta, d.SizeDelta);
    PutVector(rt, "scale", t.LocalScale, d.LocalScale);
    PutFloat(rt, "rotation", t.Rotation, d.Rotation);
    PutFloat(rt, "rotationX", t.RotationX, d.RotationX);
    PutFloat(rt, "rotationY", t.RotationY, d.RotationY);
    // A transform without attributes says nothing, because every node has one. The component
    // elements below stay even when bare, since their presence is what makes the reader create the
    // component.
    if (!rt.first_attribute()) e.remove_child(rt);

    if (node.ImageComponent) {
      const Image& i = *node.ImageComponent;
      const Image di;
      pugi::xml_node x = e.append_child("Image");
      // Stores the sprite's name alone, so reading the tree back needs a resolver that knows this
      // name.
      if (i.Sprite) x.append_attribute("sprite") = i.Sprite->Name.c_str();
      PutColor(x, "color", i.Color, di.Color);
      PutEnum(x, "type", ImageTypes, i.Type, di.Type);
      PutEnum(x, "fillMethod", FillMethods, i.Method, di.Method);
      // Compared with 0 and not with a default Image, because ReadImage starts from 0 when the
      // attribute is missing.
      PutFloat(x, "fillOrigin", static_cast<float>(i.FillOrigin), 0.0f);
      PutFloat(x, "fillAmount", i.FillAmount, di.FillAmount);
      PutBool(x, "fillClockwise", i.FillClockwise, di.FillClockwise);
      PutBool(x, "fillCenter", i.FillCenter, di.FillCenter);
      PutBool(x, "preserveAspect", i.PreserveAspect, di.PreserveAspect);
      PutBool(x, "grey", i.Grey, di.Grey);
      PutBool(x, "raycastTarget", i.RaycastTarget, di.RaycastTarget);
      PutBool(x, "enabled", i.Enabled, di.Enabled);
    }
    if (node.TextComponent) {
      const Text& tx = *node.TextComponent;
      const TextStyle& s = tx.Style;
      const TextStyle ds;
      pugi::xml_node x = e.append_child("Text");
      if (!s.Font.empty()) x.append_attribute("font") = s.Font.c_str();
      PutFloat(x, "fontSize", s.FontSize, ds.FontSize);
      PutBool(x, "autoSize", s.AutoSize, ds.AutoSize);
      PutFloat(x, "fontSizeMin", s.FontSizeMin, ds.FontSizeMin);
      PutFloat(x, "fontSizeMax", s.FontSizeMax, ds.FontSizeMax);
      PutEnum(x, "style", FontStyles, s.Style, ds.Style);
      PutColor(x, "color", s.Color, ds.Color);
      PutEnum(x, "alignment", Alignments, s.Alignment, ds.Alignment);
      PutBool(x, "wrap", s.Wrap, ds.Wrap);
      PutEnum(x, "overflow", Overflows, s.Overflow, ds.Overflow);
      PutBool(x, "richText", s.RichText, ds.RichText);
      PutBool(x, "rightToLeft", s.RightToLeft, ds.RightToLeft);
      PutFloat(x, "lineSpacing", s.LineSpacing, ds.LineSpacing);
      PutFloat(x, "characterSpacing", s.CharacterSpacing, ds.CharacterSpacing);
      PutFloat(x, "outlineWidth", s.OutlineWidth, ds.OutlineWidth);
      PutColor(x, "outlineColor", s.OutlineColor, ds.OutlineColor);
      PutBool(x, "outlineOutside", s.OutlineOutside, ds.OutlineOutside);
      PutFloat(x, "outlineSoftness", s.OutlineSoftness, ds.OutlineSoftness);
      PutVector(x, "underlayOffset", s.UnderlayOffset, ds.UnderlayOffset);
      PutFloat(x, "underlaySoftness", s.UnderlaySoftness, ds.UnderlaySoftness);
      PutColor(x, "underlayColor", s.UnderlayColor, ds.UnderlayColor);
      PutFloat(x, "underlayDilate", s.UnderlayDilate, ds.UnderlayDilate);
      // These fallbacks are literals and must equal the defaults of a fresh Text; otherwise an
      // omitted attribute would read back as the other value. The literals for Toggle and
      // CanvasGroup below carry the same duty.
      PutBool(x, "raycastTarget", tx.RaycastTarget, true);
      PutBool(x, "enabled", tx.Enabled, true);
      // pugixml escapes the characters that XML reserves when it saves. An empty value gets no
      // child, and the reader turns that back into an empty string.
      if (!tx.Value.empty()) x.append_child(pugi::node_pcdata).set_value(tx.Value.c_str());
    }
    if (node.ButtonComponent) {
      const Button& b = *node.ButtonComponent;
      const Button db;
      pugi::xml_node x = e.append_child("Button");
      PutBool(x, "interactable", b.Interactable, db.Interactable);
      // A missing target and the button's own node are both left out, and so is a target that
      // cannot be named by a path. PutPath follows the same rule for the other references.
      if (const Node* target = b.Target.Get(); target != nullptr && target != &node) {
        const std::string path = RelativePath(node, *target);
        if (!path.empty()) x.append_attribute("target") = path.c_str();
      }
      PutColor(x, "normalColor", b.NormalColor, db.NormalColor);
      PutColor(x, "highlightedColor", b.HighlightedColor, db.HighlightedColor);
      PutColor(x, "pressedColor", b.PressedColor, db.PressedColor);
      PutColor(x, "disabledColor", b.DisabledColor, db.DisabledColor);
    }
    if (node.RawImageComponent) {
      const RawImage& r = *node.RawImageComponent;
      const RawImage dr;
      pugi::xml_node x = e.append_child("RawImage");
      PutColor(x, "color", r.Color, dr.Color);
      // The rectangle is written whole or not at all, in the order x, y, width, height that
      // ReadRawImage expects.
      if (!(r.UvRect == dr.UvRect)) {
        x.append_attribute("uvRect") = (FormatFloat(r.UvRect.X) + " " + FormatFloat(r.UvRect.Y) + " " + FormatFloat(r.UvRect.Width) +
                                        " " + FormatFloat(r.UvRect.Height)).c_str();
      }
      PutBool(x, "raycastTarget", r.RaycastTarget, dr.RaycastTarget);
      PutBool(x, "enabled", r.Enabled, dr.Enabled);
    }
    if (node.MaskComponent) {
      const Mask& m = *node.MaskComponent;
      const Mask dm;
      pugi::xml_node x = e.append_child("Mask");
      PutBool(x, "reverse", m.Reverse, dm.Reverse);
      PutBool(x, "showGraphic", m.ShowGraphic, dm.ShowGraphic);
      PutBool(x, "onlyAffectChildren", m.OnlyAffectChildren, dm.OnlyAffectChildren);
      PutBool(x, "enabled", m.Enabled, dm.Enabled);
    }
    if (node.ScrollComponent) {
      const ScrollRect& sr = *node.ScrollComponent;
      const ScrollRect ds;
      pugi::xml_node x = e.append_child("ScrollRect");
      PutPath(x, "content", node, sr.Content);
      PutPath(x, "viewport", node, sr.Viewport);
      PutBool(x, "horizontal", sr.Horizontal, ds.Horizontal);
      PutBool(x, "vertical", sr.Vertical, ds.Vertical);
      PutBool(x, "inertia", sr.Inertia, ds.Inertia);
      PutFloat(x, "decelerationRate", sr.DecelerationRate, ds.DecelerationRate);
      PutBool(x, "enabled", sr.Enabled, ds.Enabled);
    }
    if (node.InputComponent) {
      const InputField& in = *node.InputComponent;
      const InputField di;
      pugi::xml_node x = e.append_child("InputField");
      PutPath(x, "textNode", node, in.TextNode);
      PutPath(x, "placeholder", node, in.Placeholder);
      PutBool(x, "multiLine", in.MultiLine, di.MultiLine);
      // The fallback is 0 because ReadInput starts from 0 when the attribute is absent.
      PutFloat(x, "characterLimit", static_cast<float>(in.CharacterLimit), 0.0f);
      PutBool(x, "interactable", in.Interactable, di.Interactable);
      if (!in.Value.empty()) x.append_child(pugi::node_pcdata).set_value(in.Value.c_str());
    }
    if (node.ToggleComponent) {
      const Toggle& tg = *node.ToggleComponent;
      pugi::xml_node x = e.append_child("Toggle");
      // Off is left out, matching ReadToggle, which starts from false.
      PutBool(x, "isOn", tg.IsOn(), false);
      PutPath(x, "graphic", node, tg.Graphic());
      PutBool(x, "interactable", tg.Interactable, true);
    }
    if (node.DropdownComponent) {
      const Dropdown& dd = *node.DropdownComponent;
      const Dropdown ddd;
      pugi::xml_node x = e.append_child("Dropdown");
      PutPath(x, "caption", node, node.DropdownCaption);
      PutBool(x, "interactable", dd.Interactable, ddd.Interactable);
      PutColor(x, "selectedTint", dd.SelectedTint, ddd.SelectedTint);
    }
    if (node.Group) {
      const CanvasGroup& g = *node.Group;
      pugi::xml_node x = e.append_child("CanvasGroup");
      PutFloat(x, "alpha", g.Alpha, 1.0f);
      PutBool(x, "interactable", g.Interactable, true);
      PutBool(x, "blocksRaycasts", g.BlocksRaycasts, true);
    }
  }

  // A node reference as a path inside the owner's own subtree, when it is one.
  static void PutPath(pugi::xml_node& e, const char* name, const Node& owner, const NodeHandle& handle) {
    // Get may give null, in which case there is nothing to write and the attribute is omitted.
    const Node* target = handle.Get();
    if (target == nullptr || target == &owner) return;
    const std::string path = RelativePath(owner, *target);
    if (!path.empty()) e.append_attribute(name) = path.c_str();
  }

  // The path from `from` down to `to`, when `to` lies below it and the path finds it back.
  static std::string RelativePath(const Node& from, const Node& to) {
    // Collects the nodes from the target upwards, excluding from, then joins them in reverse. For
    // an Icon inside a Box below from, the chain is Icon, Box and the path becomes "Box/Icon".
    std::vector<const Node*> chain;
    const Node* at = &to;
    for (; at != nullptr && at != &from; at = at->Parent()) chain.push_back(at);
    // The climb ran past the top without meeting from, so the target lies outside its subtree and
    // has no downward path. The empty result tells callers to omit the attribute.
    if (at == nullptr) return {};
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      // An empty name cannot serve as a step, and a slash within a name would read as two steps.
      if ((*it)->Name().empty() || (*it)->Name().find('/') != std::string::npos) return {};
      path += (path.empty() ? "" : "/") + (*it)->Name();
    }
    // Two siblings may share a name, and the path could then lead to the other one. Looking it up
    // again proves that the reader's Find will arrive at this same node.
    return from.Find(path) == &to ? path : std::string{};
  }
};

}  // namespace

// Adds the document's root as a new child of parent and returns it. Problems in the document throw
// CanvasXmlError with a line; the size is checked first, so an oversized text is neither scanned
// nor parsed.
Node& ReadNodeTree(std::string_view xml, Node& parent, const SpriteResolver& sprites) {
  if (xml.size() > MaxCanvasXmlBytes) {
    throw CanvasXmlError(1, "the document has " + std::to_string(xml.size()) + " bytes, more than the " +
                                std::to_string(MaxCanvasXmlBytes) + " allowed");
  }
  // Done before parsing because pugixml does not validate UTF-8 and would pass malformed bytes on
  // into names and texts.
  if (const std::size_t bad = FirstBadUtf8(xml); bad != std::string_view::npos) {
    throw CanvasXmlError(LineAt(xml, static_cast<std::ptrdiff_t>(bad)), "the document is not valid UTF-8");
  }
  pugi::xml_document document;
  // load_buffer works on its own copy, so xml stays unchanged for counting lines, and with the
  // encoding fixed to UTF-8 offsets refer to the same bytes. The extra flag keeps whitespace that
  // is an element's sole content, so a text made of blanks is not lost.
  const pugi::xml_parse_result result =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
  if (!result) throw CanvasXmlError(LineAt(xml, result.offset), std::string("not well-formed XML: ") + result.description());
  const pugi::xml_node root = document.document_element();
  Reader reader(xml, sprites);
  if (!root) throw CanvasXmlError(1, "the document has no element");
  if (std::string_view(root.name()) != "Node") reader.Fail(root, std::string("the root element is <") + root.name() + ">, not <Node>");
  // A mistake of the caller and not of the document, hence a different exception type. It must
  // come before the parent is used to create the new node.
  if (parent.Destroyed()) throw std::invalid_argument("a tree cannot be read under a destroyed node");
  Canvas& canvas = parent.OwnerCanvas();
  Node& top = parent.CreateChild("");
  try {
    // The names, components and nodes come first, the paths between them second. Both steps stay
    // inside the try because either can throw after top is already attached to the parent.
    reader.ReadNode(root, top, 1);
    reader.ResolveTargets();
  } catch (...) {
    canvas.Destroy(top);  // nothing half-read stays in the canvas
    throw;
  }
  return top;
}

// Writes the node and everything below it as indented UTF-8 without an XML declaration. The tree
// itself is not changed, and ReadNodeTree accepts the Node root element this produces.
std::string WriteNodeTree(const Node& node) {
  pugi::xml_document document;
  Writer writer;
  // The document itself acts as the parent element, so the given node becomes the root element.
  writer.WriteNode(document, node);
  std::ostringstream out;
  document.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

}  // namespace VORN::Platform::Canvas
