// The UI.xml builder on a standalone host: the reader's well-formedness checks, registration,
// includes and their cycles, constants and their scopes, ids, `active`, states, the error slot's
// three kinds of report and the caps that keep hostile descriptions bounded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "Engine/Ui/XmlIdMap.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Ui {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Platform::Canvas::Node;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

template <class Build>
void ExpectBuildError(Build&& build, const std::string& message) {
  try {
    build();
    ADD_FAILURE() << "built; expected: " << message;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), message);
  }
}

// ---- Reading

struct ParseCase {
  const char* what;
  std::string text;
  std::size_t line;  // 0: the text parses
  const char* message;
};

TEST(XmlUiReading, WellFormednessAndPrefixesAreCheckedWithTheLine) {
  const std::vector<ParseCase> cases = {
      {"prefix declared on the document element", "<UI xmlns:bind=\"urn:x\">\n<Frame bind:width=\"1\"/>\n</UI>", 0, ""},
      {"prefix declared on the element itself", "<UI>\n<Frame xmlns:bind=\"u\" bind:width=\"1\"/></UI>", 0, ""},
      {"xml prefix needs no declaration", "<UI><Frame xml:lang=\"en\"/></UI>", 0, ""},
      {"undeclared attribute prefix", "<UI>\n<Frame>\n<Text bind:text=\"x\"/>\n</Frame></UI>", 3, "\"bind\""},
      {"undeclared element prefix", "<UI>\n\n<p:Frame/></UI>", 3, "\"p\""},
      {"declaration on a sibling is out of scope",
       "<UI>\n<Frame xmlns:bind=\"u\"/>\n<Frame bind:width=\"1\"/>\n</UI>", 3, "\"bind\""},
      {"two colons in an attribute", "<UI xmlns:a=\"u\">\n<Frame a:b:c=\"1\"/></UI>", 2, "more than one colon"},
      {"two colons in an element", "<UI xmlns:a=\"u\">\n\n\n<a:b:c/></UI>", 4, "more than one colon"},
      {"empty local name", "<UI xmlns:a=\"u\">\n<Frame a:=\"1\"/></UI>", 2, "empty"},
      // Colons only in declarations, values and text need no walk over the names; every other
      // colon in the text still leads to the check.
      {"colons only in a declaration, values and text", "<UI xmlns:a=\"u:v\"><Frame id=\"x:y\">a:b</Frame></UI>", 0, ""},
      {"undeclared prefix after a declaration", "<UI xmlns:a=\"u\">\n<Frame b:x=\"1\"/></UI>", 2, "\"b\""},
      {"undeclared prefix after a comment with a colon", "<UI><!-- a:b -->\n<p:Frame/></UI>", 2, "\"p\""},
      {"undeclared prefix after a processing instruction", "<?xml version=\"1.0\"?>\n<UI>\n<Frame bind:x=\"1\"/></UI>", 3,
       "\"bind\""},
      {"undeclared prefix after a quoted >", "<UI>\n<Frame id=\"a>b\" bind:x=\"1\"/></UI>", 2, "\"bind\""},
      {"undeclared prefix after CDATA", "<UI><![CDATA[a:b]]>\n<p:F/></UI>", 2, "\"p\""},
      {"element with the declaration prefix", "<UI>\n<xmlns:a/></UI>", 2, "reserved prefix"},
      {"declaration with two colons", "<UI xmlns:a:b=\"u\"/>", 1, "more than one colon"},
      {"not well-formed", "<UI>\n<Frame>\n</UI>", 3, "does not parse"},
      {"no element at all", "  ", 1, "does not parse"},
      {"invalid UTF-8 byte", "<UI>\n<Frame id=\"\xC3(\"/></UI>", 2, "UTF-8"},
      {"overlong encoding", "<UI>\n\n<Frame id=\"\xC0\xAF\"/></UI>", 3, "UTF-8"},
      {"encoded surrogate", "<UI><Frame id=\"\xED\xA0\x80\"/></UI>", 1, "UTF-8"},
      {"truncated sequence at the end", "<UI/>\n\xE2\x82", 2, "UTF-8"},
      {"NUL character", std::string("<UI>\n<Frame id=\"a\0b\"/></UI>", 26), 2, "NUL"},
      // Past the first 32 bytes, inside a run that is read a block at a time.
      {"NUL after a long ASCII run", "<UI>\n<Frame id=\"" + std::string(40, 'a') + std::string(1, '\0') + "\"/></UI>", 2, "NUL"},
      {"invalid byte after a long ASCII run", "<UI>\n\n<Frame id=\"" + std::string(40, 'a') + "\xFF\"/></UI>", 3, "UTF-8"},
      {"byte order mark", "\xEF\xBB\xBF<UI><Frame/></UI>", 0, ""},
      {"valid multi-byte text", "<UI><Frame id=\"\xE2\x82\xAC \xF0\x9F\x98\x80\"/></UI>", 0, ""},
      // Values are bounded: each frame's text is laid out again whenever it changes.
      {"a text at the bound", "<UI><Text text=\"" + std::string(XmlUiBuilder::MaxTextBytes, 'x') + "\"/></UI>", 0, ""},
      {"a text past the bound", "<UI>\n<Frame>\n<Text text=\"" + std::string(XmlUiBuilder::MaxTextBytes + 1, 'x') + "\"/></Frame></UI>", 3,
       "(MaxTextBytes)"},
      {"a long value deep in the document", "<UI><Frame><Frame><Frame id=\"" + std::string(2 << 20, 'i') + "\"/></Frame></Frame></UI>", 1,
       "attribute id is longer"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.line == 0) {
      EXPECT_NO_THROW(XmlUiBuilder::ParseDocument(c.text));
      continue;
    }
    try {
      XmlUiBuilder::ParseDocument(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const XmlUiParseError& e) {
      EXPECT_EQ(e.Line(), c.line);
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      EXPECT_THAT(e.what(), HasSubstr("(line " + std::to_string(c.line) + ")"));
    }
  }
}

TEST(XmlUiReading, DocumentTypeEntitiesAreNeverExpanded) {
  const std::string text =
      "<!DOCTYPE UI [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
      "<UI><Frame id=\"&b;&lt;\"/></UI>";
  const auto document = XmlUiBuilder::ParseDocument(text);
  EXPECT_STREQ(document->document_element().first_child().attribute("id").value(), "&b;<");
}

TEST(XmlUiReading, CompoundValuesAndTheInvariantNumberForm) {
  using Compound = XmlUiBuilder::CompoundAttributeParser;
  EXPECT_THAT(Compound::ParseCompoundAttribute(" r : 1 ;g=0.5,b:0;;bad;a:b:c; r:2 ,x="),
              ElementsAre(Pair("b", "0"), Pair("g", "0.5"), Pair("r", "2"), Pair("x", "")));
  const Compound numbers = Compound::From(
      "a: 1.5e2 ; b:+3; c:.5; d:5.; e:-2.25E-1; f:1e; g:inf; h:0x10; i:1 000; j:1e999; k:nan; l:-; m: 7 ");
  const std::vector<std::pair<const char*, float>> expected = {
      {"a", 150.0f}, {"b", 3.0f}, {"c", 0.5f},  {"d", 5.0f},  {"e", -0.225f}, {"f", -1.0f}, {"g", -1.0f},
      {"h", -1.0f},  {"i", -1.0f}, {"j", -1.0f}, {"k", -1.0f}, {"l", -1.0f},   {"m", 7.0f},  {"missing", -1.0f},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(numbers.GetFloat(key, -1.0f), value) << key;
  EXPECT_EQ(numbers.GetFloat("missing"), 0.0f);
}

// ---- Building on a standalone host

class XmlUiBuild : public ::testing::Test {
 protected:
  XmlUiBuild() : host(InGameUi::CreateStandalone()), builder(host->GetXmlUiBuilder()), root(host->GetRoot()) {}

  void Load(std::vector<std::string> xmls) { builder.LoadUiXmls(xmls); }

  static InGameUILayoutComponent& Frame(const Node* node) {
    EXPECT_NE(node, nullptr);
    InGameUILayoutComponent* component = node == nullptr ? nullptr : InGameUILayoutComponent::Of(*node);
    if (component == nullptr) throw std::logic_error("not a frame");
    return *component;
  }
  static Node& ById(const Node* buildRoot, const std::string& id) {
    const auto& ids = Frame(buildRoot).XmlChildren;
    if (!ids || !ids->contains(id) || !ids->at(id)) throw std::logic_error("no frame of id " + id);
    return *ids->at(id).Get();
  }
  // The frames under a node, the node left out.
  static std::size_t FrameCount(Node& node) {
    std::size_t count = 0;
    node.ForEachInChildren(true, [&](Node& n) {
      if (&n != &node && InGameUILayoutComponent::Of(n) != nullptr) ++count;
      return true;
    });
    return count;
  }
  static std::vector<FrameType> ChildTypes(const Node& node) {
    std::vector<FrameType> types;
    for (std::size_t i = 0; i < node.ChildCount(); ++i)
      if (const auto* frame = InGameUILayoutComponent::Of(node.Child(i))) types.push_back(frame->GetFrameType());
    return types;
  }

  std::unique_ptr<InGameUi> host;
  XmlUiBuilder& builder;
  Node& root;
  std::string error;
};

TEST_F(XmlUiBuild, LaterRegistrationWinsInOneDocumentAndAcrossDocuments) {
  Load({"<UI><Frame name=\"Panel\"/><Text name=\"Panel\"/><Frame name=\"Row\"/><Frame/></UI>", "",
        "<Other xmlns=\"urn:default\"><Button name=\"Row\"/><Constant name=\"W\" value=\"3\"/></Other>"});
  EXPECT_THAT(builder.GetUiXmls(), ElementsAre(Pair("Panel", "Text"), Pair("Row", "Button"), Pair("W", "Constant")));
  // The `name` is taken off on registration, so a build does not see it as an attribute.
  Node* panel = builder.Build(root, "Panel", error);
  Node* row = builder.Build(root, "Row", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Frame(panel).GetFrameType(), FrameType::Text);
  EXPECT_EQ(Frame(row).GetFrameType(), FrameType::Button);
  ASSERT_NE(Frame(panel).XmlChildren, nullptr);  // the mark of a built root, also when empty
  EXPECT_TRUE(Frame(panel).XmlChildren->empty());
  EXPECT_EQ(panel->Parent(), &root);
}

TEST_F(XmlUiBuild, NamedDocumentsKeepTheirNameAttribute) {
  CapturingLogSink log;
  builder.LoadUiXmls(std::vector<std::pair<std::string, std::string>>{
      {"Plain", "<Frame><Text/></Frame>"}, {"Named", "<Frame name=\"x\"/>"}, {"Broken", "<Frame>"}});
  EXPECT_THAT(builder.GetUiXmls(), ElementsAre(Pair("Named", "Frame"), Pair("Plain", "Frame")));
  EXPECT_THAT(ChildTypes(*builder.Build(root, "Plain", error)), ElementsAre(FrameType::Text));
  EXPECT_NE(builder.Build(root, "Named", error), nullptr);
  EXPECT_EQ(error, "Unknown attribute \"name\" on Frame. (element Frame, line 1)");
}

TEST_F(XmlUiBuild, IncludeCyclesAreReportedAndTheRestIsBuilt) {
  Load({"<UI>"
        "<Frame name=\"A\"><Text id=\"before\"/><include name=\"B\" id=\"b\"/><Text id=\"after\"/></Frame>"
        "<HStack name=\"B\"><include name=\"A\"/><Button id=\"inB\"/></HStack>"
        "<Frame name=\"Panel\"><include name=\"Panel\"/><Text/></Frame>"
        "</UI>"});
  Node* a = builder.Build(root, "A", error);
  EXPECT_EQ(error, "Include cycle detected: A -> B -> A");
  EXPECT_THAT(ChildTypes(*a), ElementsAre(FrameType::Text, FrameType::HStack, FrameType::Text));
  // The include's own id enters the including map; the included frames are in B's own map.
  Node& b = ById(a, "b");
  EXPECT_EQ(Frame(&b).GetFrameType(), FrameType::HStack);
  EXPECT_THAT(ChildTypes(b), ElementsAre(FrameType::Button));
  EXPECT_FALSE(Frame(a).XmlChildren->contains("inB"));
  EXPECT_TRUE(Frame(&b).XmlChildren->contains("inB"));
  EXPECT_EQ(Frame(&ById(a, "after")).XmlId, "after");

  error.clear();
  Node* panel = builder.Build(root, "Panel", error);
  EXPECT_EQ(error, "Include cycle detected: Panel -> Panel");
  EXPECT_THAT(ChildTypes(*panel), ElementsAre(FrameType::Text));

  // The chain is empty again: the same build reports the same cycle, not a longer one.
  error.clear();
  builder.Build(root, "B", error);
  EXPECT_EQ(error, "Include cycle detected: B -> A -> B");
}

TEST_F(XmlUiBuild, UnknownIncludesAndUnsupportedElementsSkipOnlyThemselves) {
  struct Case {
    const char* element;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"<include name=\"Nowhere\"/>", "Unknown XML UI \"Nowhere\"."},
      {"<include id=\"x\"><Text/></include>", "Unsupported UI frame \"include\" (node_element)."},
      {"<Joystick/>", "Unsupported UI frame \"Joystick\" (node_element)."},
      {"<frame/>", "Unsupported UI frame \"frame\" (node_element)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    error.clear();
    Node* frame = builder.BuildRaw(root, std::string("<VStack><Text/>") + c.element + "<Button/></VStack>", error);
    EXPECT_EQ(error, c.message);
    EXPECT_THAT(ChildTypes(*frame), ElementsAre(FrameType::Text, FrameType::Button));
  }
  error.clear();
  EXPECT_EQ(builder.Build(root, "Nowhere", error), nullptr);
  EXPECT_EQ(error, "Unknown XML UI \"Nowhere\".");
}

TEST_F(XmlUiBuild, ConstantsFollowTheirScopes) {
  // `active` reads its value through the getters, so it shows which constant a frame saw.
  Load({"<UI>"
        "<Constant name=\"On\" value=\"true\"/>"
        "<Frame name=\"Inner\" active=\"@On\"><Frame id=\"deep\" active=\"@On\"/></Frame>"
        "<Frame name=\"Outer\">"
        "  <Frame id=\"early\" active=\"@On\"/>"
        "  <Constant name=\"On\" value=\"false\"/>"
        "  <include id=\"inner\" name=\"Inner\"/>"
        "  <Frame id=\"late\" active=\"@On\"/>"
        "</Frame>"
        "<Frame name=\"Plain\"><include id=\"inner\" name=\"Inner\"/></Frame>"
        "<Frame name=\"UsesLocalEarly\"><Frame active=\"@Local\"/><Constant name=\"Local\" value=\"true\"/></Frame>"
        "<Frame name=\"Nested\"><Frame><Constant name=\"On\" value=\"false\"/></Frame><Frame id=\"after\" "
        "active=\"@On\"/></Frame>"
        "<Frame name=\"Bare\" active=\"@\"/>"
        "</UI>"});
  Node* outer = builder.Build(root, "Outer", error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(ById(outer, "early").ActiveSelf());   // declared after it: the global one
  EXPECT_FALSE(ById(outer, "late").ActiveSelf());   // the local one
  Node& inner = ById(outer, "inner");               // the local one reaches into the include
  EXPECT_FALSE(inner.ActiveSelf());
  EXPECT_FALSE(ById(&inner, "deep").ActiveSelf());

  Node* plain = builder.Build(root, "Plain", error);  // no local scope left over
  EXPECT_TRUE(ById(plain, "inner").ActiveSelf());
  EXPECT_TRUE(ById(builder.Build(root, "Nested", error), "after").ActiveSelf());  // a closed scope

  const std::vector<std::pair<const char*, const char*>> failures = {
      {"UsesLocalEarly", "Unknown constant with name \"Local\"."},
      {"Bare", "Unknown constant with name \"\"."},
  };
  for (const auto& failure : failures)
    ExpectBuildError([&] { builder.Build(root, failure.first, error); }, failure.second);
}

TEST_F(XmlUiBuild, FailedBuildLeavesNoIncludeChainOrConstantsBehind) {
  Load({"<UI>"
        "<Frame name=\"Needs\" active=\"@Param\"/>"
        "<Frame name=\"Caller\"><Constant name=\"Param\" value=\"false\"/><include name=\"Needs\"/>"
        "<Frame><State numberValue=\"1\"/></Frame></Frame>"
        "</UI>"});
  // The second attempt would report a cycle if the first had left its chain behind.
  for (int attempt = 0; attempt < 2; ++attempt)
    ExpectBuildError([&] { builder.Build(root, "Caller", error); }, "XML UI state must have a name.");
  // Nor is the local constant of the failed builds left.
  ExpectBuildError([&] { builder.Build(root, "Needs", error); }, "Unknown constant with name \"Param\".");
  EXPECT_EQ(error, "");
}

TEST_F(XmlUiBuild, GettersResolveConstantsAndReportMalformedValuesWithTheRawText) {
  Load({"<UI><Constant name=\"W\" value=\"12.5\"/><Constant name=\"Bad\" value=\"1,5\"/>"
        "<Constant name=\"Again\" value=\"@W\"/><Constant name=\"Pair\" value=\"x=2;y=3\"/></UI>"});
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      "<Frame a=\"@W\" b=\"@Bad\" c=\" -3 \" d=\"@Again\" e=\"True\" f=\"@Pair\" g=\"false\"/>"));
  const pugi::xml_node element = document.first_child();
  CapturingLogSink log;
  EXPECT_EQ(builder.GetNumber(element.attribute("a")), 12.5f);
  EXPECT_EQ(builder.GetNumber(element.attribute("b")), 0.0f);
  EXPECT_EQ(builder.GetNumber(element.attribute("c")), -3.0f);
  EXPECT_EQ(builder.GetString(element.attribute("d")), "@W");  // resolved once only
  EXPECT_FALSE(builder.GetBool(element.attribute("e")));
  EXPECT_FALSE(builder.GetBool(element.attribute("g")));
  EXPECT_EQ(builder.GetCompound(element.attribute("f")).GetFloat("y"), 3.0f);
  EXPECT_THAT(log.Messages(LogLevel::Error),
              ElementsAre("Invalid value \"@Bad\" for attribute b (must be a number).",
                          "Invalid value \"True\" for attribute e (must be true or false)."));
  ExpectBuildError([&] { builder.GetConstant("W "); }, "Unknown constant with name \"W \".");
}

TEST_F(XmlUiBuild, RepeatedIdsKeepTheLaterFrame) {
  Node* top = builder.BuildRaw(root, "<Frame id=\"top\"><Text id=\"x\"/><Frame><Button id=\"x\"/></Frame></Frame>", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Frame(&ById(top, "x")).GetFrameType(), FrameType::Button);
  EXPECT_EQ(&ById(top, "top"), top);
  EXPECT_EQ(Frame(&top->Child(0)).XmlId, "x");
  EXPECT_EQ(Frame(top).XmlChildren->size(), 2u);
}

// Many ids, repeated far apart and mixed with includes that carry ids of their own: each id
// names the last frame that carries it, and an included layout's ids stay with its root.
TEST_F(XmlUiBuild, ManyIdsKeepTheLaterFrameAndIncludedIdsStayWithTheirRoot) {
  Load({"<UI><HStack name=\"Row\"><Text id=\"name\"/><Text id=\"value\"/></HStack></UI>"});
  std::string text = "<Frame id=\"top\">";
  std::map<std::string, std::size_t> lastChild;  // id -> index of the child carrying it last
  for (std::size_t i = 0; i < 40; ++i) {
    // Ids "r0".."r4" repeat every fifth child; "u{i}" are unique; every seventh child is an include.
    const std::string id = i % 2 == 0 ? "r" + std::to_string(i % 5) : "u" + std::to_string(i);
    text += i % 7 == 0 ? "<include id=\"" + id + "\" name=\"Row\"/>" : "<Frame id=\"" + id + "\"/>";
    lastChild[id] = i;
  }
  Node* top = builder.BuildRaw(root, text + "</Frame>", error);
  EXPECT_EQ(error, "");
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->ChildCount(), 40u);
  const auto& ids = *Frame(top).XmlChildren;
  EXPECT_EQ(ids.size(), lastChild.size() + 1);
  EXPECT_EQ(&ById(top, "top"), top);
  for (const auto& [id, child] : lastChild) EXPECT_EQ(&ById(top, id), &top->Child(child)) << id;
  EXPECT_FALSE(ids.contains("name"));
  Node& row = top->Child(7);
  EXPECT_EQ(Frame(&row).XmlChildren->size(), 2u);
  EXPECT_EQ(ById(&row, "value").Parent(), &row);
}

// Ids of eight bytes and more that share their first eight, ids that are prefixes of others,
// bytes above 0x7F, each repeated out of order: every id still names the last frame with it.
TEST_F(XmlUiBuild, LongIdsSharingTheirFirstBytesKeepTheLaterFrame) {
  const std::vector<std::string> pattern = {
      "panel_item_b", "panel_it",   "panel_item_a",       "panel_item", "panel_item_a_long", "panel_item_",
      "panel_ite",    "p",          "\xC3\xA9tiquette_1", "panel_item_b", "\xC3\xA9tiquette_0", "panel_item_a",
      "panel_it",     "pa",         "panel_item_a_long",  "zz",         "panel_item",        "\xC3\xA9tiquette_1"};
  std::string text = "<Frame>";
  std::map<std::string, std::size_t> lastChild;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    text += "<Frame id=\"" + pattern[i] + "\"/>";
    lastChild[pattern[i]] = i;
  }
  Node* top = builder.BuildRaw(root, text + "</Frame>", error);
  EXPECT_EQ(error, "");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(Frame(top).XmlChildren->size(), lastChild.size());
  for (const auto& [id, child] : lastChild) EXPECT_EQ(&ById(top, id), &top->Child(child)) << id;
}

// The id map on its own: byte order, one frame per id whichever way an id comes in, and the
// merge that lets a later build into the same root replace the frames of ids it repeats.
TEST(XmlIdMapTest, KeepsByteOrderAndOneFramePerId) {
  Platform::Canvas::Canvas canvas;
  std::vector<Node*> nodes;
  for (int i = 0; i < 6; ++i) nodes.push_back(&canvas.Root().CreateChild("n" + std::to_string(i)));
  const auto handle = [&](int i) { return nodes[static_cast<std::size_t>(i)]->Handle(); };
  const auto contents = [&](const XmlIdMap& map) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [id, frame] : map) {
      const auto at = std::find(nodes.begin(), nodes.end(), frame.Get());
      out.emplace_back(id, at == nodes.end() ? -1 : static_cast<int>(at - nodes.begin()));
    }
    return out;
  };
  using Entries = std::vector<std::pair<std::string, int>>;

  XmlIdMap map;
  map.add("b", handle(0));
  map.add("a", handle(1));            // out of order: takes its place
  map.add("\xC3\xA9", handle(2));   // above 0x7F: after every ASCII id
  map.add("B", handle(3));
  map.add("b", handle(4));            // replaces
  map.add("a", handle(5));            // the same id again replaces too
  EXPECT_EQ(contents(map), (Entries{{"B", 3}, {"a", 5}, {"b", 4}, {"\xC3\xA9", 2}}));
  EXPECT_TRUE(map.contains("B"));
  EXPECT_FALSE(map.contains("c"));
  EXPECT_EQ(map.find("ab"), map.end());
  EXPECT_THROW(static_cast<void>(map.at("missing")), std::out_of_range);
  // Adds after a read: the next read sorts again.
  map.add("a", handle(0));
  map.add("0", handle(1));
  EXPECT_EQ(contents(map), (Entries{{"0", 1}, {"B", 3}, {"a", 0}, {"b", 4}, {"\xC3\xA9", 2}}));

  struct MergeCase {
    const char* what;
    Entries mine, theirs, merged;
  };
  const std::vector<MergeCase> cases = {
      {"into an empty map", {}, {{"a", 0}, {"b", 1}}, {{"a", 0}, {"b", 1}}},
      {"an empty map", {{"a", 0}}, {}, {{"a", 0}}},
      {"interleaved", {{"a", 0}, {"c", 1}}, {{"b", 2}, {"d", 3}}, {{"a", 0}, {"b", 2}, {"c", 1}, {"d", 3}}},
      {"shared ids take the newer frame", {{"a", 0}, {"b", 1}, {"c", 2}}, {{"b", 3}, {"c", 4}, {"e", 5}},
       {{"a", 0}, {"b", 3}, {"c", 4}, {"e", 5}}},
      {"an id repeated inside the newer map", {{"b", 0}}, {{"c", 1}, {"b", 2}, {"b", 3}, {"a", 4}},
       {{"a", 4}, {"b", 3}, {"c", 1}}},
  };
  for (const MergeCase& c : cases) {
    XmlIdMap mine, theirs;
    for (const auto& [id, node] : c.mine) mine.add(id, handle(node));
    for (const auto& [id, node] : c.theirs) theirs.add(id, handle(node));
    mine.merge_replacing(std::move(theirs));
    EXPECT_EQ(contents(mine), c.merged) << c.what;
  }

  // One id given ten thousand times, and ten thousand ids given backwards.
  XmlIdMap repeated, backwards;
  for (int i = 0; i < 10'000; ++i) repeated.add("same", handle(i % 6));
  EXPECT_EQ(contents(repeated), (Entries{{"same", 9'999 % 6}}));
  for (int i = 10'000; i-- > 0;) backwards.add("id" + std::to_string(100'000 + i), handle(i % 6));
  ASSERT_EQ(backwards.size(), 10'000u);
  EXPECT_TRUE(std::is_sorted(backwards.begin(), backwards.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));
  EXPECT_EQ(backwards.at("id100123").Get(), nodes[123 % 6]);
}

TEST_F(XmlUiBuild, ActiveIsAppliedAfterTheChildren) {
  CapturingLogSink log;
  Node* frame = builder.BuildRaw(root, "<Frame active=\"false\"><Text id=\"t\"/><Frame active=\"yes\"/></Frame>", error);
  // Children made under an inactive parent would have had the host's warning in the slot.
  EXPECT_EQ(error, "");
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->ActiveSelf());
  ASSERT_EQ(frame->ChildCount(), 2u);
  EXPECT_TRUE(frame->Child(0).ActiveSelf());
  EXPECT_FALSE(frame->Child(1).ActiveSelf());  // a malformed boolean deactivates
  EXPECT_THAT(log.Messages(LogLevel::Error),
              ElementsAre("Invalid value \"yes\" for attribute active (must be true or false)."));
}

TEST_F(XmlUiBuild, ScrollChildrenGoUnderTheContentFrame) {
  Node* scroll = builder.BuildRaw(
      root, "<VScroll><Frame id=\"direct\"/><ScrollContent id=\"content\"><Text id=\"inside\"/></ScrollContent></VScroll>",
      error);
  EXPECT_EQ(error, "");
  InGameUILayoutComponent* content = Frame(scroll).GetScrollContent();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(ById(scroll, "direct").Parent(), &content->GetNode());
  EXPECT_EQ(&ById(scroll, "content"), &content->GetNode());
  EXPECT_EQ(ById(scroll, "inside").Parent(), &content->GetNode());
  // ScrollContent under a frame without content stands for the frame itself.
  Node* frame = builder.BuildRaw(root, "<Frame><ScrollContent><Text/></ScrollContent></Frame>", error);
  EXPECT_THAT(ChildTypes(*frame), ElementsAre(FrameType::Text));
}

// Each frame a build makes is marked for the scroll-block pass with every frame above it, also
// when an earlier build marked the same frames and the pass has cleared them since; a frame a
// script makes outside a build marks its whole chain too.
TEST_F(XmlUiBuild, EveryBuildMarksItsFramesAndAllAboveThemScrollDirty) {
  Load({"<UI><HStack name=\"Row\"><Text id=\"name\"/></HStack></UI>"});
  Node* hostNode = &root;
  while (hostNode->Parent() != nullptr) hostNode = hostNode->Parent();
  const auto clearAll = [&] {
    hostNode->ForEachInChildren(true, [](Node& n) {
      if (InGameUILayoutComponent* frame = InGameUILayoutComponent::Of(n)) frame->IsScrollDirty = false;
      return true;
    });
  };
  const auto expectMarkedUpward = [](const Node& from, const char* what) {
    for (const Node* at = &from; at != nullptr; at = at->Parent()) {
      if (const InGameUILayoutComponent* frame = InGameUILayoutComponent::Of(*at)) {
        EXPECT_TRUE(frame->IsScrollDirty) << what << ": " << at->Path();
      }
    }
  };
  const auto expectSubtreeMarked = [](Node& top, const char* what) {
    top.ForEachInChildren(true, [&](Node& n) {
      if (const InGameUILayoutComponent* frame = InGameUILayoutComponent::Of(n)) {
        EXPECT_TRUE(frame->IsScrollDirty) << what << ": " << n.Path();
      }
      return true;
    });
  };

  clearAll();
  Node* panel = builder.BuildRaw(
      root, "<Frame><HStack id=\"list\"><include id=\"row\" name=\"Row\"/></HStack><VScroll id=\"scroll\"><Frame id=\"item\"/>"
            "</VScroll></Frame>",
      error);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(error, "");
  expectSubtreeMarked(*panel, "first build");
  expectMarkedUpward(ById(&ById(panel, "row"), "name"), "first build");
  expectMarkedUpward(ById(panel, "item"), "first build");

  // The pass has run: a second build into a frame of the first marks its chain again, and
  // leaves the first build's other branch alone.
  clearAll();
  Node* row = builder.Build(ById(panel, "list"), "Row", error);
  ASSERT_NE(row, nullptr);
  expectMarkedUpward(ById(row, "name"), "second build");
  EXPECT_FALSE(Frame(&ById(panel, "scroll")).IsScrollDirty);

  clearAll();
  std::string factoryError;
  Node& made = host->NewFrame(ById(panel, "item"), factoryError);
  expectMarkedUpward(made, "a frame the script makes");
  EXPECT_FALSE(Frame(&ById(panel, "list")).IsScrollDirty);
}

TEST_F(XmlUiBuild, ScrollContentAtTheTopKeepsTheIdsOfTheFrameItWasBuiltInto) {
  Load({"<UI><Frame name=\"Panel\"><Text id=\"a\"/></Frame><ScrollContent name=\"Extra\"><Text id=\"b\"/>"
        "</ScrollContent></UI>"});
  Node* panel = builder.Build(root, "Panel", error);
  EXPECT_EQ(builder.Build(*panel, "Extra", error), panel);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ById(panel, "a").Parent(), panel);
  EXPECT_EQ(ById(panel, "b").Parent(), panel);
}

TEST_F(XmlUiBuild, AttributesTheBuilderDoesNotTakeAreUnknown) {
  struct Case {
    const char* xml;
    const char* message;
  };
  // Each is reported with its element and line, and the UI is built without it.
  const std::vector<Case> cases = {
      {"<Frame xmlns=\"urn:default\"/>", "Unknown attribute \"xmlns\" on Frame. (element Frame, line 1)"},
      {"<Frame>\n<Text xmlns:bind=\"u\" bind:onClick=\"x()\"/></Frame>",
       "Unknown attribute \"bind:onClick\" on Text. (element Text, line 2)"},
      {"<Frame><Frame name=\"n\"/></Frame>", "Unknown attribute \"name\" on Frame. (element Frame, line 1)"},
      {"<VScroll><ScrollContent bogus=\"1\"/></VScroll>",  // the content
       "Unknown attribute \"bogus\" on VStack. (element ScrollContent, line 1)"},
      {"<StencilMask Id=\"x\"/>", "Unknown attribute \"Id\" on StencilMask. (element StencilMask, line 1)"},
      // An include's own attributes go to the root of the layout it builds.
      {"<Frame><include name=\"Row\" id=\"r\" bogus=\"1\"/></Frame>",
       "Unknown attribute \"bogus\" on HStack. (element include, line 1)"},
  };
  Load({"<UI><HStack name=\"Row\"/></UI>"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    CapturingLogSink log;
    error.clear();
    EXPECT_NE(builder.BuildRaw(root, c.xml, error), nullptr);
    EXPECT_EQ(error, c.message);
    EXPECT_THAT(log.Messages(LogLevel::Error), ElementsAre(c.message));
  }
  // A prefix declaration is skipped, and so is a default one on a UI.xml's document element; a
  // button takes its click statements.
  error.clear();
  EXPECT_NE(builder.BuildRaw(root, "<Frame xmlns:bind=\"urn:x\" id=\"a\"><Button bind:onClick=\"n = 1\"/></Frame>", error),
            nullptr);
  Load({"<UI xmlns=\"urn:default\" xmlns:bind=\"urn:x\"><Frame name=\"Ok\" xmlns:other=\"u\"/></UI>"});
  EXPECT_NE(builder.Build(root, "Ok", error), nullptr);
  EXPECT_EQ(error, "");
}

TEST_F(XmlUiBuild, StateElementsCheckTheirNameAndValues) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"<State numberValue=\"1\"/>", "XML UI state must have a name."},
      {"<State name=\"\" stringValue=\"x\"/>", "XML UI state must have a name."},
      {"<State name=\"n\" numberValue=\"1,5\"/>", "Invalid number value \"1,5\" for state \"n\"."},
      {"<State name=\"n\" numberValue=\"1 000\"/>", "Invalid number value \"1 000\" for state \"n\"."},
      {"<State name=\"n\" numberValue=\"\"/>", "Invalid number value \"\" for state \"n\"."},
      {"<State name=\"b\" booleanValue=\"yes\"/>", "Invalid boolean value \"yes\" for state \"b\"."},
      {"<State name=\"first\" name=\"\" stringValue=\"x\"/>", "XML UI state must have a name."},
  };
  for (const auto& [state, message] : cases) {
    SCOPED_TRACE(state);
    CapturingLogSink log;
    error.clear();
    EXPECT_EQ(builder.BuildRaw(root, std::string("<Frame>") + state + "</Frame>", error), nullptr);
    EXPECT_EQ(error, message);
  }
}

TEST_F(XmlUiBuild, RawTextThatDoesNotParseIsReported) {
  const std::vector<std::string> texts = {"<Frame>", "<Frame id=\"\xFF\"/>", "<Frame bind:x=\"1\"/>", ""};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    CapturingLogSink log;
    error.clear();
    EXPECT_EQ(builder.BuildRaw(root, text, error), nullptr);
    EXPECT_THAT(error, HasSubstr("(line 1)"));
    ASSERT_EQ(log.Messages(LogLevel::Exception).size(), 1u);
    EXPECT_EQ(log.Messages(LogLevel::Exception)[0], error);
    EXPECT_THAT(log.Messages(LogLevel::Error), ElementsAre("Failed to parse raw XML UI definition."));
  }
  EXPECT_EQ(FrameCount(root), 0u);
}

TEST_F(XmlUiBuild, UiXmlThatDoesNotParseIsLeftOutWithItsModuleAndLine) {
  CapturingLogSink log;
  Load({"<UI><Frame name=\"First\"/></UI>", "", "<UI>\n<Frame name=\"Bad\" id=\"\xC3\x28\"/></UI>",
        "<UI>\n\n<Frame name=\"Prefix\" p:x=\"1\"/></UI>", "<UI><Text name=\"Last\"/></UI>"});
  EXPECT_THAT(builder.GetUiXmls(), ElementsAre(Pair("First", "Frame"), Pair("Last", "Text")));
  const std::vector<std::string> errors = log.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], HasSubstr("module 2"));
  EXPECT_THAT(errors[0], HasSubstr("(line 2)"));
  EXPECT_THAT(errors[1], HasSubstr("module 3"));
  EXPECT_THAT(errors[1], HasSubstr("(line 3)"));
}

TEST_F(XmlUiBuild, CapsBoundHostileDescriptions) {
  // A fan-out tree: each level includes the next twice, two million frames if nothing stopped it.
  std::string fanOut = "<UI>";
  for (int level = 0; level < 20; ++level)
    fanOut += "<Frame name=\"L" + std::to_string(level) + "\"><include name=\"L" + std::to_string(level + 1) +
              "\"/><include name=\"L" + std::to_string(level + 1) + "\"/></Frame>";
  fanOut += "<Frame name=\"L20\"/></UI>";
  Load({fanOut});

  struct Case {
    const char* what;
    std::function<Node*()> build;
    const char* message;
    std::size_t maxFrames;
  };
  const std::string deep = [] {
    std::string text;
    for (int i = 0; i < 10'000; ++i) text += "<Frame>";
    for (int i = 0; i < 10'000; ++i) text += "</Frame>";
    return text;
  }();
  const std::vector<Case> cases = {
      {"fan-out", [&] { return builder.Build(root, "L0", error); }, "frames", XmlUiBuilder::MaxFramesPerBuild},
      {"deep nesting", [&] { return builder.BuildRaw(root, deep, error); }, "nest deeper than 64",
       XmlUiBuilder::MaxElementDepth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    error.clear();
    const std::size_t before = FrameCount(root);
    Node* top = c.build();
    ASSERT_NE(top, nullptr);
    EXPECT_THAT(error, HasSubstr(c.message));
    EXPECT_LE(FrameCount(root) - before, c.maxFrames);
    EXPECT_GT(FrameCount(root) - before, c.maxFrames / 2);
  }
  // The counters belong to one build: the next one starts from zero.
  error.clear();
  EXPECT_EQ(FrameCount(*builder.Build(root, "L10", error)), 2046u);
  EXPECT_EQ(error, "");
}

TEST_F(XmlUiBuild, IncludeDepthIsCapped) {
  // Layouts made only of an include nest one build per element, so the include cap is met long
  // before the element cap. Registration would take the include's own `name` off, so the chain is
  // registered as named documents.
  std::vector<std::pair<std::string, std::string>> named;
  for (int level = 0; level < 40; ++level)
    named.emplace_back("I" + std::to_string(level), "<include name=\"I" + std::to_string(level + 1) + "\"/>");
  named.emplace_back("I40", "<Frame/>");
  builder.LoadUiXmls(named);
  EXPECT_EQ(builder.Build(root, "I0", error), nullptr);
  EXPECT_EQ(error, "XML UI \"I32\" is not built: includes nest deeper than 32.");
  error.clear();
  EXPECT_NE(builder.Build(root, "I10", error), nullptr);  // 30 deep
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace VORN::Engine::Ui
