#pragma once
// XmlUiBuilder: reads a level's UI.xml documents and builds frames of the script-built UI from
// their named layouts or from XML text.
//
// One builder per host, made with it and living as long as it. It owns the parsed documents it
// has loaded; the registry maps a name to an element of one of them (the named layouts and the
// global constants), and a later registration of a name replaces the earlier one without freeing
// its document. Built frames belong to the host's frame tree; the builder keeps no reference to
// them. The root of every build by name and of every raw build carries `XmlChildren`, the build's
// id map.
//
// The text is XML 1.0 read by pugixml without document type declarations or entity expansion,
// checked for valid UTF-8 and for declared namespace prefixes: every prefixed element or
// attribute name needs an `xmlns:` declaration on itself or an ancestor, and a name holds at most
// one colon. A text that fails any of it raises XmlUiParseError naming the line.
//
// Builds take an error slot: the caller passes it empty, a build that meets a problem it can go
// on past (an include cycle, an unknown layout, an unsupported element, one of the caps below,
// a factory warning) writes the message there, a later message replacing an earlier one, and
// skips the failing element's subtree. A bad attribute (an unknown name, a value the attribute
// refuses, an unknown constant in it) is logged and written there with its element and line, and
// only that attribute is skipped. Problems that stop the whole build (a state without a name or
// with a bad value) raise std::runtime_error; a build by name lets it reach the caller, a raw
// build logs it and returns null with the message in the slot. Either way the builder's include
// chain and constant scopes are left as they were before the build.
// Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Ui/InGame/FrameType.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/canvas/CanvasTree.h"

namespace pugi {
class xml_attribute;
class xml_document;
class xml_node;
}  // namespace pugi

namespace VORN::Engine::Ui {

class InGameUi;

// A UI description that is not well-formed; Line() is 1-based.
class XmlUiParseError : public std::runtime_error {
 public:
  XmlUiParseError(const std::string& message, std::size_t line);
  std::size_t Line() const noexcept { return m_line; }

 private:
  std::size_t m_line;
};

class XmlUiBuilder {
 public:
  using Node = Platform::Canvas::Node;
  using NodeHandle = Platform::Canvas::NodeHandle;
  using IdMap = InGameUILayoutComponent::XmlIdMap;

  // Caps on what one build (with every build it includes) may do, so that a description from a
  // downloaded level cannot nest without bound or fan out into exponentially many frames.
  static constexpr int MaxElementDepth = Platform::Canvas::MaxNodeDepth;
  static constexpr std::size_t MaxIncludeDepth = 32;
  static constexpr std::size_t MaxFramesPerBuild = 10'000;
  // The longest attribute value a description may hold and the longest text a frame shows (one
  // set at run time is cut to it): each frame's text is laid out again as it changes, and a text
  // of a real UI is a few hundred bytes.
  static constexpr std::size_t MaxTextBytes = 16 * 1024;

  // A key-value list such as "r:1;g:0.5" or "x=10, y=20": split at ";" and ",", each piece at
  // ":" and "="; a piece of exactly two parts gives a trimmed key and value, a later key wins.
  class CompoundAttributeParser {
   public:
    explicit CompoundAttributeParser(std::string_view value);
    static CompoundAttributeParser From(std::string_view value) { return CompoundAttributeParser(value); }
    static std::map<std::string, std::string> ParseCompoundAttribute(std::string_view value);
    // The field as a number, or 0 (or the default) when it is missing or not a number.
    float GetFloat(const std::string& name) const { return GetFloat(name, 0.0f); }
    float GetFloat(const std::string& name, float defaultValue) const;
    const std::map<std::string, std::string>& Values() const noexcept { return m_values; }

   private:
    std::map<std::string, std::string> m_values;
  };

  // The attributes one kind of frame understands. ParseAttribute applies an attribute of its own
  // and returns true (also when a getter reported a malformed value), or returns false for a name
  // outside its vocabulary; it never raises for an unknown name.
  class AttributeParser {
   public:
    explicit AttributeParser(XmlUiBuilder& builder) : m_builder(&builder) {}
    virtual ~AttributeParser() = default;
    AttributeParser(const AttributeParser&) = delete;
    AttributeParser& operator=(const AttributeParser&) = delete;
    virtual bool ParseAttribute(Node& frame, const pugi::xml_attribute& attribute,
                                InGameUILayoutComponent& stateRoot) = 0;

   protected:
    std::string GetString(const pugi::xml_attribute& attribute) const;
    float GetNumber(const pugi::xml_attribute& attribute) const;
    bool GetBool(const pugi::xml_attribute& attribute) const;
    CompoundAttributeParser GetCompound(const pugi::xml_attribute& attribute) const;

    XmlUiBuilder* m_builder;
  };

  explicit XmlUiBuilder(InGameUi& host);
  ~XmlUiBuilder();
  XmlUiBuilder(const XmlUiBuilder&) = delete;
  XmlUiBuilder& operator=(const XmlUiBuilder&) = delete;

  // Parses a UI description (see the file comment); throws XmlUiParseError, also for an
  // attribute value longer than MaxTextBytes.
  static std::unique_ptr<pugi::xml_document> ParseDocument(std::string_view text);
  static void ParseDocument(std::string_view text, pugi::xml_document& document);
  // Empties each of a level's UI.xml texts (one per module, in load order) that does not parse,
  // logging it as LoadUiXmls would; so the level keeps, and its replay records, only the
  // documents it uses. True when one was left out.
  static bool LeaveOutUnparsedUiXmls(std::vector<std::string>& xmls);

  // The level's documents in load order, one per module (empty texts are skipped): every child of
  // a document element that has a `name` is registered under it, the attribute removed. A
  // document that does not parse is logged with its module's place in the list and its line,
  // and left out.
  void LoadUiXmls(const std::vector<std::string>& xmls);
  // Documents registered whole under the names given (a `name` on the document element stays).
  // A document that does not parse is logged with its name and line, and left out.
  void LoadUiXmls(const std::vector<std::pair<std::string, std::string>>& namedXmls);
  // The registered names in name order, each with its element's tag.
  std::vector<std::pair<std::string, std::string>> GetUiXmls() const;

  // Builds a named layout, or the document element of XML text, under `parent`; the top frame
  // or null, with the build's problems in `error`.
  Node* Build(Node& parent, const std::string& name, std::string& error);
  Node* BuildRaw(Node& parent, const std::string& xml, std::string& error);
  // Builds one element and its subtree under `parent` (under its scroll content, when it has
  // one); `stateRoot` null makes the new frame the state root of the subtree.
  Node* Build(Node& parent, const pugi::xml_node& element, IdMap& ids, InGameUILayoutComponent* stateRoot,
              std::string& error);
  // The frame an element stands for, made under `parent`: an include's root, `parent` itself
  // for ScrollContent, a new frame for a frame element, or null with a message.
  Node* NewUi(Node& parent, const pugi::xml_node& element, std::string& error);

  // Value getters: "@name" reads a constant; numbers are invariant single-precision floats
  // (0 and an error log when malformed), booleans exactly "true" or "false" (false and an
  // error log otherwise).
  std::string GetString(const pugi::xml_attribute& attribute) const;
  float GetNumber(const pugi::xml_attribute& attribute) const;
  bool GetBool(const pugi::xml_attribute& attribute) const;
  CompoundAttributeParser GetCompound(const pugi::xml_attribute& attribute) const;
  // The innermost local constant of the name, else the global one; throws when neither exists.
  std::string GetConstant(std::string_view name) const;

  // The attributes every frame element takes; one no vocabulary names raises
  // "Unknown attribute \"{name}\" on {frame type}.".
  void HandleCommonAttributes(InGameUILayoutComponent& frame, const pugi::xml_attribute& attribute,
                              InGameUILayoutComponent& stateRoot);

  // The element name of a frame type's element, and the reverse ("" or false for none).
  static std::string_view ElementName(FrameType type) noexcept;
  static bool TryGetFrameType(std::string_view elementName, FrameType& type) noexcept;

 private:
  class BuildScope;
  class LocalConstantScope;

 public:
  // What an element stands for by its name (a frame kind, include, ScrollContent, Constant,
  // State or nothing the builder knows); defined with the builder's code, which alone uses it.
  enum class ElementKind : std::uint8_t;
  struct ElementClass;

 private:
  // ParseDocument without recording the document's lines.
  static void ParseText(std::string_view text, pugi::xml_document& document);
  // Throws XmlUiParseError for an attribute value longer than MaxTextBytes.
  static void CheckValueLengths(const pugi::xml_document& document, std::string_view text);
  // The ids a build meets, in build order, viewing the names in the document being built.
  using IdList = std::vector<std::pair<std::string_view, NodeHandle>>;
  // Build with the node the frame goes under already chosen (the parent's scroll content when
  // it has one), its frame (null when it is none) and its activity in the hierarchy known,
  // gathering the ids in a list. The element's name is read once, by the caller, and the element
  // is known to be an element; the class is what its name tells. NewUi takes the same and hands
  // back the frame the element stands for.
  Node* BuildInto(Node& container, InGameUILayoutComponent* containerFrame, bool containerActive,
                  const pugi::xml_node& element, const char* elementName, ElementClass elementClass, IdList& ids,
                  InGameUILayoutComponent* stateRoot, std::string& error);
  InGameUILayoutComponent* NewUi(Node& parent, InGameUILayoutComponent* parentFrame, bool parentActive,
                                 const pugi::xml_node& element, const char* name, ElementClass elementClass,
                                 std::string& error);
  // Build by name, and Build of an element, into a container whose activity is known (an
  // include met by BuildInto, or after the public entries have looked both up).
  Node* BuildNamed(Node& container, bool containerActive, std::string_view name, std::string& error);
  Node* BuildElement(Node& container, bool containerActive, const pugi::xml_node& element, IdMap& ids,
                     InGameUILayoutComponent* stateRoot, std::string& error);
  // Adds the ids to the map, a later one of a name replacing an earlier one; empties the list.
  void AddIds(IdMap& ids, IdList& list);
  // Sets the values a State element declares on the state root; throws for a missing name or a
  // malformed value.
  static void BuildState(const pugi::xml_node& state, InGameUILayoutComponent& root);
  void Register(const pugi::xml_node& documentElement);
  void SetXmlChildren(Node& root, IdMap ids);

  InGameUi* m_inGameUi;
  std::array<std::shared_ptr<AttributeParser>, FrameTypeCount> m_attributeParsers;  // by FrameType, null for none
  std::vector<std::unique_ptr<pugi::xml_document>> m_documents;
  std::map<std::string, pugi::xml_node, std::less<>> m_uiXmls;
  std::vector<std::string> m_buildingNameList;  // the include chain, outermost first, no repeats
  std::vector<std::map<std::string, std::string, std::less<>>> m_localConstants;  // innermost last
  // The current outermost build: how many builds run nested in it, how deep its elements are and
  // how many frames it has made.
  int m_activeBuilds = 0;
  // One list per nested Build of an element, reused; a deque, so that a list stays where it is
  // while a nested build adds the next one.
  std::deque<IdList> m_idLists;
  std::size_t m_idListsInUse = 0;
  struct ChildElement;  // a child element and its name
  std::vector<ChildElement> m_childElements;  // the child elements of the open elements, outermost first
  int m_elementDepth = 0;
  std::size_t m_framesBuilt = 0;
};

}  // namespace VORN::Engine::Ui
