#include "Engine/Ui/InGame/XmlUiBuilder.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <unordered_map>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiAttributeParsers.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Ui {

namespace {

using Platform::Log;

constexpr const char* RawXmlFailure = "Failed to parse raw XML UI definition.";

bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view text) noexcept {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The invariant number form: optional white space around an optional sign, digits with an
// optional "." and fraction (at least one digit in all), an optional exponent. No grouping, no
// "inf" or "nan", nothing the locale would change; a value out of the type's range fails too.
template <class T>
bool TryParseInvariant(std::string_view text, T& value) noexcept {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t i = 0, digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponentStart = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j == exponentStart) return false;
    i = j;
  }
  if (i != text.size()) return false;
  // from_chars takes no "+" and the sign is applied here; its general format reads the rest.
  T parsed{};
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (status != std::errc() || end != text.data() + text.size()) return false;
  value = negative ? -parsed : parsed;
  return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::size_t LineAt(std::string_view text, std::size_t offset) noexcept {
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence (or is NUL,
// which XML does not allow), or npos.
std::size_t FirstInvalidUtf8(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    // Thirty-two, then eight bytes at a time while they are ASCII and none is NUL (the NUL
    // test flags every word that holds a zero byte, and only such words).
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    while (i + 32 <= text.size()) {
      std::uint64_t a = 0, b = 0, c = 0, d = 0;
      std::memcpy(&a, bytes + i, 8);
      std::memcpy(&b, bytes + i + 8, 8);
      std::memcpy(&c, bytes + i + 16, 8);
      std::memcpy(&d, bytes + i + 24, 8);
      const std::uint64_t flags = (a | ((a - ones) & ~a)) | (b | ((b - ones) & ~b)) | (c | ((c - ones) & ~c)) |
                                  (d | ((d - ones) & ~d));
      if ((flags & highs) != 0) break;
      i += 32;
    }
    while (i + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i, 8);
      if (((word & highs) | ((word - ones) & ~word & highs)) != 0) break;
      i += 8;
    }
    if (i >= text.size()) break;
    const unsigned char lead = bytes[i];
    if (lead == 0) return i;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return i;
    }
    if (i + length > text.size()) return i;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return i;
    for (std::size_t k = 2; k < length; ++k)
      if ((bytes[i + k] & 0xC0) != 0x80) return i;
    i += length;
  }
  return std::string_view::npos;
}

// Checks one prefixed name against the prefixes in scope.
void CheckName(std::string_view name, bool isAttribute, const std::unordered_map<std::string, int>& declared,
               std::string_view text, const pugi::xml_node& element) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return;
  // The line is counted only for a failure: counting it for every prefixed name would make a
  // long document with many of them quadratic.
  const auto fail = [&](const std::string& message) {
    throw XmlUiParseError(message,
                          LineAt(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(element.offset_debug(), 0))));
  };
  const std::string_view prefix = name.substr(0, colon);
  if (name.find(':', colon + 1) != std::string_view::npos)
    fail("The name \"" + std::string(name) + "\" holds more than one colon.");
  if (prefix.empty() || colon + 1 == name.size())
    fail("The name \"" + std::string(name) + "\" has an empty prefix or local name.");
  if (prefix == "xml") return;
  if (prefix == "xmlns") {
    if (isAttribute) return;
    fail("The element name \"" + std::string(name) + "\" uses the reserved prefix xmlns.");
  }
  if (!declared.contains(std::string(prefix)))
    fail("The prefix \"" + std::string(prefix) + "\" of \"" + std::string(name) + "\" is not declared.");
}

// Walks the elements without recursion (a document may nest far deeper than the stack allows),
// counting each prefix that the open elements declare. An element's declarations count for its
// own names wherever they stand among its attributes, so its names are checked after one pass
// over the attributes has taken the declarations, and only when it has a prefixed name at all.
void CheckPrefixes(const pugi::xml_document& document, std::string_view text) {
  std::unordered_map<std::string, int> declared;
  std::vector<std::string> open;        // the prefixes declared by the open elements, in order
  std::vector<std::size_t> openMarks;   // per open element: the size of `open` before it
  // Every element passes here, so the walk uses pugixml's plainest steps: each call crosses
  // into the library, and the range iterators cost several calls per attribute.
  const auto enter = [&](const pugi::xml_node& element) {
    openMarks.push_back(open.size());
    bool prefixed = std::strchr(element.name(), ':') != nullptr;
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      const char* name = attribute.name();
      const char* colon = std::strchr(name, ':');
      if (colon == nullptr) continue;
      prefixed = true;
      if (colon - name == 5 && std::strncmp(name, "xmlns", 5) == 0 && colon[1] != '\0' &&
          std::strchr(colon + 1, ':') == nullptr) {
        open.emplace_back(colon + 1);
        ++declared[open.back()];
      }
    }
    if (!prefixed) return;
    CheckName(element.name(), false, declared, text, element);
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute())
      CheckName(attribute.name(), true, declared, text, element);
  };
  const auto leave = [&] {
    for (std::size_t i = openMarks.back(); i < open.size(); ++i)
      if (--declared[open[i]] == 0) declared.erase(open[i]);
    open.resize(openMarks.back());
    openMarks.pop_back();
  };
  pugi::xml_node node = document.first_child();
  while (node) {
    if (node.type() == pugi::node_element) {
      enter(node);
      if (pugi::xml_node child = node.first_child()) {
        node = child;
        continue;
      }
      leave();
    }
    // Climb until a node with a next sibling, closing the elements on the way; the document
    // node has none, so the walk ends there.
    pugi::xml_node next = node.next_sibling();
    while (!next) {
      node = node.parent();
      if (!node) return;
      if (node.type() == pugi::node_element) leave();
      next = node.next_sibling();
    }
    node = next;
  }
}

// Whether an element or attribute name other than a prefix declaration ("xmlns:p") may hold a
// colon, read from the text of a document that parsed: inside a tag, a colon outside the quoted
// values belongs to a name. Comments and processing instructions are skipped; other markup
// ("<!DOCTYPE", CDATA) and anything unexpected answer true. The text is read only as far as its
// last colon. False means that the prefix check has nothing to look at.
bool MayHoldPrefixedName(std::string_view text) noexcept {
  constexpr std::size_t npos = std::string_view::npos;
  // memrchr rather than rfind: the text is read once for every raw build, and rfind steps
  // back one byte at a time.
  const void* lastColonAt = text.empty() ? nullptr : memrchr(text.data(), ':', text.size());
  if (lastColonAt == nullptr) return false;
  const auto lastColon = static_cast<std::size_t>(static_cast<const char*>(lastColonAt) - text.data());
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find('<', at);
    if (open == npos || open > lastColon) return false;  // the colons left lie in text content
    if (text.compare(open, 4, "<!--") == 0 || text.compare(open, 2, "<?") == 0) {
      const bool comment = text[open + 1] == '!';
      const std::size_t end = text.find(comment ? "-->" : "?>", open + 2);
      if (end == npos) return true;
      at = end + (comment ? 3 : 2);
      continue;
    }
    if (text.compare(open, 2, "<!") == 0) return true;
    // A tag: names, white space, "=", "/" and quoted values, up to ">".
    std::size_t i = open + 1, token = i;
    while (true) {
      if (i >= text.size()) return true;
      const char c = text[i];
      if (c == '>') break;
      if (c == '"' || c == '\'') {
        const std::size_t close = text.find(c, i + 1);
        if (close == npos) return true;
        i = token = close + 1;
      } else if (isSpace(c) || c == '=' || c == '/') {
        token = ++i;
      } else if (c == ':') {
        // Only "xmlns:p" as an attribute (after white space), with a local name and no other colon.
        if (i - token != 5 || text.compare(token, 5, "xmlns") != 0 || token == open + 1 || !isSpace(text[token - 1]))
          return true;
        std::size_t end = i + 1;
        while (end < text.size() && !isSpace(text[end]) && text[end] != '=' && text[end] != '/' && text[end] != '>') {
          if (text[end] == ':' || text[end] == '"' || text[end] == '\'') return true;
          ++end;
        }
        if (end == i + 1) return true;
        i = end;
      } else {
        ++i;
      }
    }
    at = i + 1;
  }
}

// Where the lines of each document begin, by the document's root node, so that a problem met
// while building can name its line. A document that ParseDocument read keeps the offsets of its
// line starts (its text may be gone by the time it is built); a raw build's document, whose text
// lives as long as the build, keeps only the text, and a line is counted there when one is asked
// for. Reading another text into the same document object replaces its entry; a builder drops
// the entries of its documents as it goes.
struct LineIndex {
  std::vector<std::size_t> Starts;
  std::string_view Text;  // used when Starts is empty
};

std::map<const void*, LineIndex>& LineStarts() {
  static std::map<const void*, LineIndex> starts;
  return starts;
}

void RecordLines(const pugi::xml_document& document, std::string_view text) {
  LineIndex& index = LineStarts()[document.internal_object()];
  index.Text = {};
  index.Starts.assign(1, 0);
  for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) index.Starts.push_back(i + 1);
}

// The 1-based line of an element of a document whose lines are known (0 for any other).
std::size_t LineOf(const pugi::xml_node& element) {
  const auto found = LineStarts().find(element.root().internal_object());
  if (found == LineStarts().end() || element.offset_debug() < 0) return 0;
  const auto offset = static_cast<std::size_t>(element.offset_debug());
  const std::vector<std::size_t>& starts = found->second.Starts;
  if (starts.empty()) return LineAt(found->second.Text, offset);
  return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
}

// The entry of a raw build's document for as long as the build runs: its lines are counted in
// its text, which outlives the entry.
class TransientLines {
 public:
  TransientLines(const pugi::xml_document& document, std::string_view text) : m_key(document.internal_object()) {
    LineIndex& index = LineStarts()[m_key];
    index.Starts.clear();
    index.Text = text;
  }
  ~TransientLines() { LineStarts().erase(m_key); }
  TransientLines(const TransientLines&) = delete;
  TransientLines& operator=(const TransientLines&) = delete;

 private:
  const void* m_key;
};

// The element whose attribute a parser is applying, while it does: the getters' reports of a
// malformed value then name it and its line too.
const pugi::xml_node* s_applyingElement = nullptr;

std::string Where(const pugi::xml_node& element) {
  return " (element " + std::string(element.name()) + ", line " + std::to_string(LineOf(element)) + ")";
}
std::string WhereApplying() { return s_applyingElement != nullptr ? Where(*s_applyingElement) : std::string(); }

constexpr std::pair<std::string_view, FrameType> ElementTypes[] = {
    {"Frame", FrameType::Frame},     {"Button", FrameType::Button},
    {"Text", FrameType::Text},       {"Input", FrameType::Input},
    {"VStack", FrameType::VStack},   {"HStack", FrameType::HStack},
    {"VScroll", FrameType::VScroll}, {"HScroll", FrameType::HScroll},
    {"Scroll", FrameType::Scroll},   {"Mask", FrameType::Mask},
    {"StencilMask", FrameType::StencilMask}, {"Highlight", FrameType::Highlight},
    {"Camera", FrameType::Camera},   {"UserInputText", FrameType::UserInputText},
    {"Grid", FrameType::Grid},
};

// Whether a name that pugixml hands out (NUL-terminated) is `literal`, or starts with it: read
// no further than the first difference, so neither the name's length nor a library call is
// needed.
constexpr bool StartsWith(const char* name, std::string_view literal) noexcept {
  for (const char c : literal)
    if (*name++ != c) return false;
  return true;
}
constexpr bool NameIs(const char* name, std::string_view literal) noexcept {
  return StartsWith(name, literal) && name[literal.size()] == '\0';
}

constexpr std::size_t Index(FrameType type) noexcept { return static_cast<std::size_t>(type); }

}  // namespace

// What an element stands for, told by its name alone.
enum class XmlUiBuilder::ElementKind : std::uint8_t { Frame, Include, ScrollContent, Constant, State, Unsupported };

struct XmlUiBuilder::ElementClass {
  ElementKind Kind = ElementKind::Unsupported;
  FrameType Type = FrameType::Frame;  // of a Frame kind
};

namespace {

using ElementKind = XmlUiBuilder::ElementKind;
using ElementClass = XmlUiBuilder::ElementClass;

// Every element passes here: a look at the first letter leaves at most four names, each
// compared with a literal the compiler writes out. The table below checks it against
// ElementTypes.
constexpr ElementClass Classify(const char* name) noexcept {
  const auto frame = [](FrameType type) { return ElementClass{ElementKind::Frame, type}; };
  const char* rest = name + 1;
  switch (name[0]) {
    case 'B':
      if (NameIs(rest, "utton")) return frame(FrameType::Button);
      break;
    case 'C':
      if (NameIs(rest, "onstant")) return {ElementKind::Constant};
      if (NameIs(rest, "amera")) return frame(FrameType::Camera);
      break;
    case 'F':
      if (NameIs(rest, "rame")) return frame(FrameType::Frame);
      break;
    case 'G':
      if (NameIs(rest, "rid")) return frame(FrameType::Grid);
      break;
    case 'H':
      if (NameIs(rest, "Stack")) return frame(FrameType::HStack);
      if (NameIs(rest, "Scroll")) return frame(FrameType::HScroll);
      if (NameIs(rest, "ighlight")) return frame(FrameType::Highlight);
      break;
    case 'I':
      if (NameIs(rest, "nput")) return frame(FrameType::Input);
      break;
    case 'M':
      if (NameIs(rest, "ask")) return frame(FrameType::Mask);
      break;
    case 'S':
      if (StartsWith(rest, "croll")) {
        if (rest[5] == '\0') return frame(FrameType::Scroll);
        if (NameIs(rest + 5, "Content")) return {ElementKind::ScrollContent};
      } else if (NameIs(rest, "tate")) {
        return {ElementKind::State};
      } else if (NameIs(rest, "tencilMask")) {
        return frame(FrameType::StencilMask);
      }
      break;
    case 'T':
      if (NameIs(rest, "ext")) return frame(FrameType::Text);
      break;
    case 'U':
      if (NameIs(rest, "serInputText")) return frame(FrameType::UserInputText);
      break;
    case 'V':
      if (NameIs(rest, "Stack")) return frame(FrameType::VStack);
      if (NameIs(rest, "Scroll")) return frame(FrameType::VScroll);
      break;
    case 'i':
      if (NameIs(rest, "nclude")) return {ElementKind::Include};
      break;
    default:
      break;
  }
  return {};
}

constexpr bool ClassifyKnowsEveryFrameElement() {
  for (const auto& [name, type] : ElementTypes) {
    char text[32]{};
    for (std::size_t i = 0; i < name.size(); ++i) text[i] = name[i];
    const ElementClass found = Classify(text);
    if (found.Kind != ElementKind::Frame || found.Type != type) return false;
    text[name.size()] = 'x';  // a longer name is another name
    if (Classify(text).Kind != ElementKind::Unsupported) return false;
  }
  return Classify("include").Kind == ElementKind::Include && Classify("ScrollContent").Kind == ElementKind::ScrollContent &&
         Classify("Constant").Kind == ElementKind::Constant && Classify("State").Kind == ElementKind::State &&
         Classify("Scrol").Kind == ElementKind::Unsupported && Classify("").Kind == ElementKind::Unsupported;
}
static_assert(ClassifyKnowsEveryFrameElement());

// The reports of an element the builder skips, out of the way of the path every element takes.
// "XML UI element "{name}" is not built: {why before the count}{count}{why after it}"
[[gnu::cold, gnu::noinline]] void ReportNotBuilt(std::string& error, const char* name, const char* before,
                                                 std::size_t count, const char* after) {
  error = "XML UI element \"" + std::string(name) + "\" is not built: " + before + std::to_string(count) + after;
}
[[gnu::cold, gnu::noinline]] void ReportUnsupported(std::string& error, const char* name) {
  // pugixml's name for the kind of node.
  error = "Unsupported UI frame \"" + std::string(name) + "\" (node_element).";
}

InGameUILayoutComponent& ComponentOf(Platform::Canvas::Node& frame) {
  InGameUILayoutComponent* component = InGameUILayoutComponent::Of(frame);
  if (component == nullptr) throw std::logic_error("The node \"" + frame.Name() + "\" is not a frame of the script-built UI.");
  return *component;
}

// The last attribute of a name, as State and Constant read theirs.
pugi::xml_attribute LastAttribute(const pugi::xml_node& element, const char* name) {
  pugi::xml_attribute found;
  for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute())
    if (std::strcmp(attribute.name(), name) == 0) found = attribute;
  return found;
}

}  // namespace

using Node = XmlUiBuilder::Node;

struct XmlUiBuilder::ChildElement {
  pugi::xml_node Element;
  const char* Name;
};

XmlUiParseError::XmlUiParseError(const std::string& message, std::size_t line)
    : std::runtime_error(message + " (line " + std::to_string(line) + ")"), m_line(line) {}

// ---- Scopes that a build undoes as it leaves, also by an exception

// One nested build: the outermost one resets the per-build counters; a build by name joins the
// include chain.
class XmlUiBuilder::BuildScope {
 public:
  explicit BuildScope(XmlUiBuilder& builder) : m_builder(builder) {
    if (m_builder.m_activeBuilds++ == 0) {
      m_builder.m_elementDepth = 0;
      m_builder.m_framesBuilt = 0;
    }
  }
  void Join(std::string_view name) {
    m_builder.m_buildingNameList.emplace_back(name);
    m_joined = true;
  }
  ~BuildScope() {
    if (m_joined) {
      m_builder.m_buildingNameList.pop_back();
    }
    --m_builder.m_activeBuilds;
  }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;

 private:
  XmlUiBuilder& m_builder;
  bool m_joined = false;
};

// The local constants one element declares among its children, pushed with the first of them.
class XmlUiBuilder::LocalConstantScope {
 public:
  explicit LocalConstantScope(XmlUiBuilder& builder) : m_builder(builder) {}
  void Set(const std::string& name, const std::string& value) {
    if (!m_pushed) {
      m_builder.m_localConstants.emplace_back();
      m_pushed = true;
    }
    m_builder.m_localConstants.back()[name] = value;
  }
  ~LocalConstantScope() {
    if (m_pushed) m_builder.m_localConstants.pop_back();
  }
  LocalConstantScope(const LocalConstantScope&) = delete;
  LocalConstantScope& operator=(const LocalConstantScope&) = delete;

 private:
  XmlUiBuilder& m_builder;
  bool m_pushed = false;
};

// ---- Compound values

std::map<std::string, std::string> XmlUiBuilder::CompoundAttributeParser::ParseCompoundAttribute(std::string_view value) {
  std::map<std::string, std::string> values;
  const auto split = [](std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
        parts.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    return parts;
  };
  for (const std::string_view piece : split(value, ";,")) {
    const std::vector<std::string_view> parts = split(piece, ":=");
    if (parts.size() == 2) values[std::string(Trim(parts[0]))] = std::string(Trim(parts[1]));
  }
  return values;
}

XmlUiBuilder::CompoundAttributeParser::CompoundAttributeParser(std::string_view value)
    : m_values(ParseCompoundAttribute(value)) {}

float XmlUiBuilder::CompoundAttributeParser::GetFloat(const std::string& name, float defaultValue) const {
  const auto found = m_values.find(name);
  float value = 0;
  return found != m_values.end() && TryParseInvariant(found->second, value) ? value : defaultValue;
}

// ---- Attribute parsers' getters

std::string XmlUiBuilder::AttributeParser::GetString(const pugi::xml_attribute& attribute) const {
  return m_builder->GetString(attribute);
}
float XmlUiBuilder::AttributeParser::GetNumber(const pugi::xml_attribute& attribute) const {
  return m_builder->GetNumber(attribute);
}
bool XmlUiBuilder::AttributeParser::GetBool(const pugi::xml_attribute& attribute) const {
  return m_builder->GetBool(attribute);
}
XmlUiBuilder::CompoundAttributeParser XmlUiBuilder::AttributeParser::GetCompound(
    const pugi::xml_attribute& attribute) const {
  return m_builder->GetCompound(attribute);
}

// ---- Builder

XmlUiBuilder::XmlUiBuilder(InGameUi& host) : m_inGameUi(&host) {
  m_attributeParsers[Index(FrameType::Button)] = std::make_shared<ButtonAttributeParser>(*this);
  m_attributeParsers[Index(FrameType::Text)] = std::make_shared<TextAttributeParser>(*this);
  m_attributeParsers[Index(FrameType::Input)] = std::make_shared<InputAttributeParser>(*this);
  const auto stacks = std::make_shared<HVStackAttributeParser>(*this);
  m_attributeParsers[Index(FrameType::VStack)] = stacks;
  m_attributeParsers[Index(FrameType::HStack)] = stacks;
  const auto scrolls = std::make_shared<HVScrollAttributeParser>(*this);
  m_attributeParsers[Index(FrameType::VScroll)] = scrolls;
  m_attributeParsers[Index(FrameType::HScroll)] = scrolls;
  m_attributeParsers[Index(FrameType::Scroll)] = std::make_shared<ScrollAttributeParser>(*this);
  m_attributeParsers[Index(FrameType::Camera)] = std::make_shared<CameraAttributeParser>(*this);
  m_attributeParsers[Index(FrameType::UserInputText)] = std::make_shared<UserInputTextAttributeParser>(*this);
  m_attributeParsers[Index(FrameType::StencilMask)] = std::make_shared<StencilMaskAttributeParser>(*this);
  m_attributeParsers[Index(FrameType::Grid)] = std::make_shared<GridAttributeParser>(*this);
}

XmlUiBuilder::~XmlUiBuilder() {
  for (const auto& document : m_documents) LineStarts().erase(document->internal_object());
}

std::string_view XmlUiBuilder::ElementName(FrameType type) noexcept {
  for (const auto& [name, elementType] : ElementTypes)
    if (elementType == type) return name;
  return {};
}

bool XmlUiBuilder::TryGetFrameType(std::string_view elementName, FrameType& type) noexcept {
  for (const auto& [name, elementType] : ElementTypes) {
    if (name == elementName) {
      type = elementType;
      return true;
    }
  }
  return false;
}

std::unique_ptr<pugi::xml_document> XmlUiBuilder::ParseDocument(std::string_view text) {
  auto document = std::make_unique<pugi::xml_document>();
  ParseDocument(text, *document);
  return document;
}

void XmlUiBuilder::ParseDocument(std::string_view text, pugi::xml_document& document) {
  ParseText(text, document);
  RecordLines(document, text);
}

void XmlUiBuilder::ParseText(std::string_view text, pugi::xml_document& document) {
  if (const std::size_t bad = FirstInvalidUtf8(text); bad != std::string_view::npos)
    throw XmlUiParseError(text[bad] == '\0' ? "The text holds a NUL character." : "The text is not valid UTF-8.",
                          LineAt(text, bad));
  // The default options read no document type declaration and expand only the five predefined
  // entities and character references. They keep no processing instructions or declarations
  // either, the only named nodes besides elements: the builder takes a named child for an
  // element.
  constexpr unsigned options = pugi::parse_default & ~pugi::parse_doctype;
  static_assert((options & (pugi::parse_pi | pugi::parse_declaration)) == 0);
  const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result)
    throw XmlUiParseError(std::string("The XML does not parse: ") + result.description() + ".",
                          LineAt(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0))));
  if (MayHoldPrefixedName(text)) CheckPrefixes(document, text);
  if (text.size() > MaxTextBytes) CheckValueLengths(document, text);
}

void XmlUiBuilder::CheckValueLengths(const pugi::xml_document& document, std::string_view text) {
  // Depth first without recursion: the document may nest as deep as the parser lets it.
  std::vector<pugi::xml_node> pending{document.document_element()};
  while (!pending.empty()) {
    const pugi::xml_node node = pending.back();
    pending.pop_back();
    for (const pugi::xml_attribute& attribute : node.attributes()) {
      if (std::char_traits<char>::length(attribute.value()) > MaxTextBytes) {
        throw XmlUiParseError("The value of attribute " + std::string(attribute.name()) + " is longer than " +
                                  std::to_string(MaxTextBytes) + " bytes (MaxTextBytes).",
                              LineAt(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0))));
      }
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element) pending.push_back(child);
  }
}

bool XmlUiBuilder::LeaveOutUnparsedUiXmls(std::vector<std::string>& xmls) {
  bool leftOut = false;
  pugi::xml_document document;
  for (std::size_t module = 0; module < xmls.size(); ++module) {
    if (xmls[module].empty()) continue;
    try {
      ParseText(xmls[module], document);
    } catch (const XmlUiParseError& e) {
      Log::Error("The UI.xml of module " + std::to_string(module) + " is left out: " + e.what());
      xmls[module].clear();
      leftOut = true;
    }
  }
  return leftOut;
}

void XmlUiBuilder::Register(const pugi::xml_node& documentElement) {
  for (pugi::xml_node element = documentElement.first_child(); element; element = element.next_sibling()) {
    if (element.type() != pugi::node_element) continue;
    std::vector<pugi::xml_attribute> names;
    for (const pugi::xml_attribute& attribute : element.attributes())
      if (std::strcmp(attribute.name(), "name") == 0) names.push_back(attribute);
    for (pugi::xml_attribute& attribute : names) {
      std::string name = attribute.value();
      element.remove_attribute(attribute);
      m_uiXmls[std::move(name)] = element;
    }
  }
}

void XmlUiBuilder::LoadUiXmls(const std::vector<std::string>& xmls) {
  for (std::size_t module = 0; module < xmls.size(); ++module) {
    if (xmls[module].empty()) continue;
    try {
      auto document = ParseDocument(xmls[module]);
      Register(document->document_element());
      m_documents.push_back(std::move(document));
    } catch (const XmlUiParseError& e) {
      Log::Error("The UI.xml of module " + std::to_string(module) + " is left out: " + e.what());
    }
  }
}

void XmlUiBuilder::LoadUiXmls(const std::vector<std::pair<std::string, std::string>>& namedXmls) {
  for (const auto& [name, xml] : namedXmls) {
    try {
      auto document = ParseDocument(xml);
      m_uiXmls[name] = document->document_element();
      m_documents.push_back(std::move(document));
    } catch (const XmlUiParseError& e) {
      Log::Error("The XML UI \"" + name + "\" is left out: " + e.what());
    }
  }
}

std::vector<std::pair<std::string, std::string>> XmlUiBuilder::GetUiXmls() const {
  std::vector<std::pair<std::string, std::string>> list;
  list.reserve(m_uiXmls.size());
  for (const auto& [name, element] : m_uiXmls) list.emplace_back(name, element.name());
  return list;
}

namespace {

// The node a build under `parent` puts its frame under: the parent's scroll content when it has
// one.
Node& ContainerOf(Node& parent) {
  const InGameUILayoutComponent* parentFrame = InGameUILayoutComponent::Of(parent);
  return parentFrame != nullptr && parentFrame->GetScrollContent() != nullptr ? parentFrame->GetScrollContent()->GetNode()
                                                                              : parent;
}

}  // namespace

Node* XmlUiBuilder::Build(Node& parent, const std::string& name, std::string& error) {
  Node& container = ContainerOf(parent);
  return BuildNamed(container, container.ActiveInHierarchy(), name, error);
}

Node* XmlUiBuilder::BuildNamed(Node& container, bool containerActive, std::string_view name, std::string& error) {
  // The chain holds at most MaxIncludeDepth names: a look along it costs less than a set's
  // node per include.
  if (std::find(m_buildingNameList.begin(), m_buildingNameList.end(), name) != m_buildingNameList.end()) {
    std::string chain;
    for (const std::string& entry : m_buildingNameList) chain += entry + " -> ";
    error = "Include cycle detected: " + chain + std::string(name);
    return nullptr;
  }
  const auto found = m_uiXmls.find(name);
  if (found == m_uiXmls.end()) {
    error = "Unknown XML UI \"" + std::string(name) + "\".";
    return nullptr;
  }
  if (m_buildingNameList.size() >= MaxIncludeDepth) {
    error = "XML UI \"" + std::string(name) + "\" is not built: includes nest deeper than " +
            std::to_string(MaxIncludeDepth) + ".";
    return nullptr;
  }
  BuildScope scope(*this);
  scope.Join(found->first);
  IdMap ids;
  Node* frame = BuildElement(container, containerActive, found->second, ids, nullptr, error);
  if (frame != nullptr) SetXmlChildren(*frame, std::move(ids));
  return frame;
}

// A layout whose top element is ScrollContent makes no frame: its root is the frame it was built
// into, which may already be the root of an earlier build. Its ids then join that map rather than
// replacing it, so the earlier build's frames stay reachable by id.
void XmlUiBuilder::SetXmlChildren(Node& root, IdMap ids) {
  InGameUILayoutComponent& component = ComponentOf(root);
  if (component.XmlChildren == nullptr) {
    component.XmlChildren = std::make_unique<IdMap>(std::move(ids));
    return;
  }
  component.XmlChildren->merge_replacing(std::move(ids));
}

Node* XmlUiBuilder::BuildRaw(Node& parent, const std::string& xml, std::string& error) {
  try {
    BuildScope scope(*this);
    pugi::xml_document document;  // lives only as long as the build, like its text
    ParseText(xml, document);
    const TransientLines lines(document, xml);
    const pugi::xml_node element = document.document_element();
    if (!element) return nullptr;
    IdMap ids;
    Node* frame = Build(parent, element, ids, nullptr, error);
    if (frame != nullptr) SetXmlChildren(*frame, std::move(ids));
    return frame;
  } catch (const std::exception& e) {
    Log::Exception(e);
    Log::Error(RawXmlFailure);
    error = e.what();
    return nullptr;
  }
}

Node* XmlUiBuilder::Build(Node& parent, const pugi::xml_node& element, IdMap& ids, InGameUILayoutComponent* stateRoot,
                          std::string& error) {
  Node& container = ContainerOf(parent);
  return BuildElement(container, container.ActiveInHierarchy(), element, ids, stateRoot, error);
}

Node* XmlUiBuilder::BuildElement(Node& container, bool containerActive, const pugi::xml_node& element, IdMap& ids,
                                 InGameUILayoutComponent* stateRoot, std::string& error) {
  // Each nested build (an include) gathers into a list of its own; the lists are kept for the
  // next builds, so that a build allocates none once the builder has run a few.
  if (m_idListsInUse == m_idLists.size()) m_idLists.emplace_back();
  struct ListScope {
    XmlUiBuilder& builder;
    IdList& list;
    explicit ListScope(XmlUiBuilder& b) : builder(b), list(b.m_idLists[b.m_idListsInUse++]) {}
    ~ListScope() {
      list.clear();
      --builder.m_idListsInUse;
    }
  } scope(*this);
  Node* frame = nullptr;
  try {
    // Only elements reach here: a document's element, or a registered layout (registration
    // takes elements only).
    const char* name = element.name();
    frame = BuildInto(container, InGameUILayoutComponent::Of(container), containerActive, element, name, Classify(name),
                      scope.list, stateRoot, error);
  } catch (...) {
    AddIds(ids, scope.list);
    throw;
  }
  AddIds(ids, scope.list);
  return frame;
}

// The ids enter the map in build order, so that of equal ids the later one wins; the map sorts
// them when it is first read.
void XmlUiBuilder::AddIds(IdMap& ids, IdList& list) {
  if (ids.empty()) ids.reserve(list.size());
  for (auto& [id, frame] : list) ids.add(id, std::move(frame));
}

Node* XmlUiBuilder::BuildInto(Node& container, InGameUILayoutComponent* containerFrame, bool containerActive,
                              const pugi::xml_node& element, const char* elementName, ElementClass elementClass,
                              IdList& ids, InGameUILayoutComponent* stateRoot, std::string& error) {
  // The depth counts every element open in the outermost build, included ones too; the cap
  // keeps the recursion within the stack.
  if (m_elementDepth >= MaxElementDepth) {
    ReportNotBuilt(error, elementName, "elements nest deeper than ", MaxElementDepth, ".");
    return nullptr;
  }
  struct DepthScope {
    int& depth;
    explicit DepthScope(int& d) : depth(++d) {}
    ~DepthScope() { --depth; }
  } depthScope(m_elementDepth);

  // Every element passes here, so each pugixml call (a call into the library) is made once:
  // the name is read once (by the caller), the attributes and the children are walked once each.
  InGameUILayoutComponent* const built =
      NewUi(container, containerFrame, containerActive, element, elementName, elementClass, error);
  if (built == nullptr) return nullptr;
  InGameUILayoutComponent& component = *built;
  Node* const frame = &component.GetNode();
  InGameUILayoutComponent& root = stateRoot != nullptr ? *stateRoot : component;
  const std::size_t typeIndex = Index(component.GetFrameType());
  AttributeParser* const parser = typeIndex < m_attributeParsers.size() ? m_attributeParsers[typeIndex].get() : nullptr;
  const bool isInclude = elementClass.Kind == ElementKind::Include;

  bool hasActive = false, active = false;
  for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    const char* name = attribute.name();
    if (NameIs(name, "id")) {
      const std::string_view value = attribute.value();
      ids.emplace_back(value, frame->Handle());
      component.XmlId.emplace(value);
    } else if (isInclude && NameIs(name, "name")) {
      continue;
    } else if (NameIs(name, "active")) {
      hasActive = true;
      active = GetBool(attribute);
    } else if (StartsWith(name, "xmlns:")) {
      continue;
    } else {
      // A bad attribute costs only itself: it is reported with its element and line, and the
      // rest of the element and of the UI is built.
      struct Applying {
        const pugi::xml_node* previous = s_applyingElement;
        explicit Applying(const pugi::xml_node& at) { s_applyingElement = &at; }
        ~Applying() { s_applyingElement = previous; }
      } applying(element);
      try {
        if (parser == nullptr || !parser->ParseAttribute(*frame, attribute, root))
          HandleCommonAttributes(component, attribute, root);
      } catch (const std::exception& e) {
        error = e.what() + Where(element);
        Log::Error(error);
      }
    }
  }

  // The child elements, gathered in one walk on the builder's stack of them (reused, and without
  // a default-made pugixml handle per slot, each a call into the library); room for all of them
  // is made at once under the frame's scroll content when it has one: a list grown one frame at
  // a time moves several times for each frame with children.
  // A child is an element exactly when it has a name (see ParseText's options): text and CDATA
  // nodes are nameless. The name read here is the one the child's build uses.
  const std::size_t firstChild = m_childElements.size();
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    const char* childName = child.name();
    if (childName[0] != '\0') m_childElements.push_back({child, childName});
  }
  const std::size_t childElements = m_childElements.size() - firstChild;
  struct ChildrenScope {
    std::vector<ChildElement>& stack;
    std::size_t first;
    ~ChildrenScope() { stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end()); }
  } childrenScope{m_childElements, firstChild};
  if (childElements != 0) {
    InGameUILayoutComponent* const childContainerFrame =
        component.GetScrollContent() != nullptr ? component.GetScrollContent() : &component;
    Node& childContainer = childContainerFrame->GetNode();
    childContainer.ReserveChildren(childContainer.ChildCount() + childElements);
    // The frame's activity follows from its container's (its own "active" is applied after its
    // children); a scroll content lies deeper and is looked up once for all the children.
    const bool childrenActive =
        &childContainer == frame ? containerActive && frame->ActiveSelf() : childContainer.ActiveInHierarchy();

    LocalConstantScope constants(*this);
    for (std::size_t i = firstChild; i < firstChild + childElements; ++i) {
      // Copied out: the builds below push onto the same stack, which may move.
      const auto [child, childName] = m_childElements[i];
      const ElementClass childClass = Classify(childName);
      if (childClass.Kind == ElementKind::Constant) {
        const std::string name = LastAttribute(child, "name").value();
        const std::string value = LastAttribute(child, "value").value();
        if (!name.empty() && !value.empty()) constants.Set(name, value);
      } else if (childClass.Kind == ElementKind::State) {
        BuildState(child, root);
      } else {
        BuildInto(childContainer, childContainerFrame, childrenActive, child, childName, childClass, ids, &root, error);
      }
    }
  }

  // Applied last, so that the frame is never inactive while its children are made.
  if (hasActive && active != frame->ActiveSelf()) frame->SetActive(active);
  return frame;
}

void XmlUiBuilder::BuildState(const pugi::xml_node& state, InGameUILayoutComponent& root) {
  const std::string name = LastAttribute(state, "name").value();
  if (name.empty()) throw std::runtime_error("XML UI state must have a name.");
  for (const pugi::xml_attribute& attribute : state.attributes()) {
    const std::string_view attributeName = attribute.name();
    const std::string_view text = attribute.value();
    if (attributeName == "stringValue") {
      root.SetStateValue(name, std::string(text));
    } else if (attributeName == "numberValue") {
      // Read invariantly, like every other number: a locale's reading would make the same
      // level mean different numbers on different devices.
      double number = 0;
      if (!TryParseInvariant(text, number))
        throw std::runtime_error("Invalid number value \"" + std::string(text) + "\" for state \"" + name + "\".");
      root.SetStateValue(name, number);
    } else if (attributeName == "booleanValue") {
      const std::string_view trimmed = Trim(text);
      if (EqualsIgnoreCase(trimmed, "true")) {
        root.SetStateValue(name, true);
      } else if (EqualsIgnoreCase(trimmed, "false")) {
        root.SetStateValue(name, false);
      } else {
        throw std::runtime_error("Invalid boolean value \"" + std::string(text) + "\" for state \"" + name + "\".");
      }
    }
  }
}

Node* XmlUiBuilder::NewUi(Node& parent, const pugi::xml_node& element, std::string& error) {
  if (element.type() != pugi::node_element) {
    ReportUnsupported(error, element.name());
    return nullptr;
  }
  const char* name = element.name();
  const ElementClass elementClass = Classify(name);
  if (elementClass.Kind == ElementKind::ScrollContent) return &parent;
  InGameUILayoutComponent* const built =
      NewUi(parent, InGameUILayoutComponent::Of(parent), parent.ActiveInHierarchy(), element, name, elementClass, error);
  return built != nullptr ? &built->GetNode() : nullptr;
}

// Every element passes here: its reports are made out of line.
InGameUILayoutComponent* XmlUiBuilder::NewUi(Node& parent, InGameUILayoutComponent* parentFrame, bool parentActive,
                                             const pugi::xml_node& element, const char* name, ElementClass elementClass,
                                             std::string& error) {
  switch (elementClass.Kind) {
    case ElementKind::Frame:
      if (m_framesBuilt >= MaxFramesPerBuild) {
        ReportNotBuilt(error, name, "the build has made ", MaxFramesPerBuild, " frames.");
        return nullptr;
      }
      ++m_framesBuilt;
      return &m_inGameUi->NewFrameOf(elementClass.Type, parent, parentFrame, parentActive, error);
    case ElementKind::Include:
      if (const pugi::xml_attribute include = element.attribute("name")) {
        Node* const top = BuildNamed(parent, parentActive, include.value(), error);
        return top != nullptr ? &ComponentOf(*top) : nullptr;
      }
      break;
    case ElementKind::ScrollContent:
      return parentFrame != nullptr ? parentFrame : &ComponentOf(parent);
    case ElementKind::Constant:  // only as a child, where the parent reads it
    case ElementKind::State:
    case ElementKind::Unsupported:
      break;
  }
  ReportUnsupported(error, name);
  return nullptr;
}

std::string XmlUiBuilder::GetString(const pugi::xml_attribute& attribute) const {
  const std::string_view value = attribute.value();
  if (value.starts_with('@')) return GetConstant(value.substr(1));
  return std::string(value);
}

float XmlUiBuilder::GetNumber(const pugi::xml_attribute& attribute) const {
  float value = 0;
  if (TryParseInvariant(GetString(attribute), value)) return value;
  Log::Error("Invalid value \"" + std::string(attribute.value()) + "\" for attribute " + attribute.name() +
             " (must be a number)." + WhereApplying());
  return 0;
}

bool XmlUiBuilder::GetBool(const pugi::xml_attribute& attribute) const {
  // A literal value is compared where it stands; only a constant's value is copied out.
  const std::string_view literal = attribute.value();
  const std::string constant = literal.starts_with('@') ? GetConstant(literal.substr(1)) : std::string();
  const std::string_view value = literal.starts_with('@') ? std::string_view(constant) : literal;
  if (value == "true") return true;
  if (value == "false") return false;
  Log::Error("Invalid value \"" + std::string(attribute.value()) + "\" for attribute " + attribute.name() +
             " (must be true or false)." + WhereApplying());
  return false;
}

XmlUiBuilder::CompoundAttributeParser XmlUiBuilder::GetCompound(const pugi::xml_attribute& attribute) const {
  return CompoundAttributeParser::From(GetString(attribute));
}

std::string XmlUiBuilder::GetConstant(std::string_view name) const {
  for (auto scope = m_localConstants.rbegin(); scope != m_localConstants.rend(); ++scope) {
    if (const auto found = scope->find(name); found != scope->end()) return found->second;
  }
  if (const auto found = m_uiXmls.find(name);
      found != m_uiXmls.end() && std::strcmp(found->second.name(), "Constant") == 0)
    return found->second.attribute("value").value();
  throw std::runtime_error("Unknown constant with name \"" + std::string(name) + "\".");
}

void XmlUiBuilder::HandleCommonAttributes(InGameUILayoutComponent& frame, const pugi::xml_attribute& attribute,
                                          InGameUILayoutComponent& stateRoot) {
  if (XmlUiAttributes::Common().Apply(*this, frame, attribute, stateRoot)) return;
  throw std::runtime_error("Unknown attribute \"" + std::string(attribute.name()) + "\" on " +
                           std::string(FrameTypeName(frame.GetFrameType())) + ".");
}

}  // namespace VORN::Engine::Ui
