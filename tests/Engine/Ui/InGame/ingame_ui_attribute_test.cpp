// The UI.xml attribute vocabulary on a standalone host: the common attributes (sizes and their
// exclusive pairs, the UI size multiplier, alignment, offsets, flips, opacity), the frame-type
// vocabularies (stacks, scrolls, grids, cameras, masks, buttons, texts, inputs), the `bind:`
// forms through a scripting-engine double, the compound values and how a bad attribute is
// reported while the rest of the UI is built.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Ui/InGame/FrameCamera.h"
#include "tests/Engine/Ui/InGame/ScriptingEngineStub.h"
#include "Engine/Ui/InGame/FrameProperties.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Ui {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Platform::Canvas::Node;
using Scripting::ScriptHandle;
using Scripting::ScriptHandleKind;
using Scripting::ScriptObject;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Alignment = InGameUILayoutComponent::AlignmentType;

// States as maps; a compiled expression evaluates to `results[text]` (texts to `texts[text]`),
// and every evaluation is recorded.
class BindingEngine final : public Testing::ScriptingEngineStub {
 public:
  // Keyed by the state handle's Ref, so that a setter, which receives just the state, can find the
  // frame to report as modified.
  std::map<std::int64_t, InGameUILayoutComponent*> roots;
  // Function refs come from the same counter as state refs, so a number never stands for both a
  // state and an expression.
  std::map<std::int64_t, std::string> compiled;
  // Read with operator[], so a text the test never entered evaluates to 0, which is false as a
  // boolean.
  std::map<std::string, double> results;
  std::map<std::string, std::string> texts;
  // Grows for the whole test and also takes the statements that were run. Tests compare its size
  // before and after a step, or its contents.
  std::vector<std::string> evaluated;
  // Holds one entry per setter call, so a frame whose state is set twice between two drains is
  // listed twice.
  std::vector<InGameUILayoutComponent*> modified;

  // The counter is incremented first, so refs start at 1.
  ScriptObject NewState(InGameUILayoutComponent* root) override {
    const ScriptHandle state{ScriptHandleKind::Table, ++m_next};
    roots[state.Ref] = root;
    return state;
  }
  // A value that is no handle, or a handle whose ref is not in `roots`, is ignored rather than
  // reported.
  void Modify(const ScriptObject& state) {
    const auto* handle = std::get_if<ScriptHandle>(&state);
    if (handle == nullptr || !roots.contains(handle->Ref)) return;
    modified.push_back(roots[handle->Ref]);
  }
  // The setters drop the name and the value. Setting a state value here merely triggers an update,
  // and what a bound expression then yields comes from `results` or `texts`, which the test fills
  // itself.
  void SetStateStringValue(const ScriptObject& s, const std::string&, const std::string&) override { Modify(s); }
  void SetStateNumberValue(const ScriptObject& s, const std::string&, double) override { Modify(s); }
  void SetStateBoolValue(const ScriptObject& s, const std::string&, bool) override { Modify(s); }
  // The text is kept exactly as it arrives. Value expressions arrive with "return " in front, so
  // `bind:width="w"` is looked up as "return w", while click statements arrive as they were
  // written.
  ScriptObject CreateStateExpression(const ScriptObject&, const std::string& text) override {
    const ScriptHandle function{ScriptHandleKind::Function, ++m_next};
    compiled[function.Ref] = text;
    return function;
  }
  // Both lookups throw, on a value that is no handle and on a ref that was never compiled. The
  // returned reference points into `evaluated` and may dangle after the next evaluation, so
  // callers use it at once.
  const std::string& Text(const ScriptObject& e) {
    evaluated.push_back(compiled.at(std::get<ScriptHandle>(e).Ref));
    return evaluated.back();
  }
  double EvaluateStateExpressionNumberValue(const ScriptObject& e) override { return results[Text(e)]; }
  std::string EvaluateStateExpressionStringValue(const ScriptObject& e) override { return texts[Text(e)]; }
  bool EvaluateStateExpressionBoolValue(const ScriptObject& e) override { return results[Text(e)] != 0; }
  // Nothing is executed: the statement text is recorded, and no state changes or is reported
  // modified.
  void RunStateStatements(const ScriptObject& s) override { Text(s); }
  void GetModifiedStates(std::vector<InGameUILayoutComponent*>& states) override {
    states = std::move(modified);
    // A moved-from vector has an unspecified content, so it is cleared explicitly. Otherwise old
    // entries could be reported again at the next drain.
    modified.clear();
  }


 private:
  // One counter for states and functions, which keeps every ref handed out by this engine
  // distinct.
  std::int64_t m_next = 0;
};

// Sets the UI size multiplier for a scope.
struct Multiplier {
  float previous;
  // The setter returns the multiplier it replaces, so setting the new value and saving the old one
  // is a single step.
  explicit Multiplier(float value) : previous(FrameProperties::SetUiSizeMultiplier(value)) {}
  // Restoring matters because the multiplier is static in FrameProperties: left at 2, it would
  // scale the paddings and offsets of the tests that run next in the process.
  ~Multiplier() { FrameProperties::SetUiSizeMultiplier(previous); }
};

class XmlUiAttributeTest : public ::testing::Test {
 protected:
  XmlUiAttributeTest() : host(InGameUi::CreateStandalone()), builder(host->GetXmlUiBuilder()) {
    host->SetScriptingEngine(&engine);
  }

  // Builds the document element of `xml` (a frame element) and returns its top frame.
  InGameUILayoutComponent& Build(const std::string& xml) {
    // Cleared so that an empty `error` after the call means this build reported nothing, whatever
    // an earlier build in the same test left behind.
    error.clear();
    Node* built = builder.BuildRaw(host->GetRoot(), xml, error);
    // Only a null result throws. A refused attribute still gives a frame, with its report in
    // `error`, which is what most tests here look at.
    if (built == nullptr) throw std::logic_error("not built: " + error);
    return Frame(*built);
  }
  // Turns a node without a layout component into an exception, so tests can work with references
  // and a wrong element fails by name instead of through a null pointer.
  static InGameUILayoutComponent& Frame(Node& node) {
    InGameUILayoutComponent* frame = InGameUILayoutComponent::Of(node);
    if (frame == nullptr) throw std::logic_error("not a frame");
    return *frame;
  }
  // Looks in the map of the frame passed in, so `top` has to be the element that was built, not a
  // nested one. An unknown id throws from `at`.
  static InGameUILayoutComponent& ById(InGameUILayoutComponent& top, const std::string& id) {
    return Frame(*top.XmlChildren->at(id).Get());
  }
  // What the action queue does at the end of a drain: every state reported modified updates.
  void DrainStates() {
    // The list is taken out of the engine before the first update runs, so a state that is
    // modified during an update waits for the next drain instead of extending this loop.
    std::vector<InGameUILayoutComponent*> states;
    host->GetModifiedStates(states);
    for (InGameUILayoutComponent* state : states) state->StateUpdate();
  }

  // Declared before `host` and therefore destroyed after it, because the host is given this
  // object's address in the constructor.
  BindingEngine engine;
  std::unique_ptr<InGameUi> host;
  // Belongs to the host, so `host` must be declared, and thus initialized, before this reference
  // is bound.
  XmlUiBuilder& builder;
  // Holds a single report. When one build refuses several attributes, the last one is left here
  // and the log has them all.
  std::string error;
};

// ---- Sizes

TEST_F(XmlUiAttributeTest, ExplicitSizeAndMatchParentExcludeEachOtherInBothOrders) {
  struct Case {
    const char* attributes;
    const char* message;  // "" when accepted
  };
  // The attribute that comes second is the one refused, hence two messages per axis. A width
  // counts as explicit when minimum and maximum are equal: 10 and 10 conflicts just as
  // `width="10"` does, while 10 and 20 leaves a range and is accepted. A false matchParent never
  // conflicts.
  const std::vector<Case> cases = {
      {"width=\"10\" matchParentWidth=\"true\"", "MatchParentWidth cannot be used on a frame with explicit width."},
      {"matchParentWidth=\"true\" width=\"10\"", "Explicit width cannot be used as the same time with MatchParentWidth."},
      {"width=\"10\" matchParentWidth=\"false\"", ""},
      {"minWidth=\"10\" maxWidth=\"10\" matchParentWidth=\"true\"",
       "MatchParentWidth cannot be used on a frame with explicit width."},
      {"minWidth=\"10\" maxWidth=\"20\" matchParentWidth=\"true\"", ""},
      {"height=\"10\" matchParentHeight=\"true\"", "MatchParentHeight cannot be used on a frame with explicit height."},
      {"matchParentHeight=\"true\" height=\"10\"",
       "Explicit height cannot be used as the same time with MatchParentHeight."},
      {"height=\"10\" matchParentHeight=\"false\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // Created before the build, since the reports are logged while the attributes are applied.
    CapturingLogSink log;
    InGameUILayoutComponent& frame = Build(std::string("<Frame ") + c.attributes + "><Text id=\"after\"/></Frame>");
    if (*c.message == '\0') {
      EXPECT_EQ(error, "");
      continue;
    }
    // Reported with its element and line; the frame keeps the value stored before the check,
    // and the rest of the UI is built.
    const std::string report = std::string(c.message) + " (element Frame, line 1)";
    EXPECT_EQ(error, report);
    EXPECT_THAT(log.Messages(LogLevel::Error), ElementsAre(report));
    // True in both orders: with the size first, the flag is stored and then refused; with the flag
    // first, it was already set when the size was refused.
    EXPECT_TRUE(frame.MatchParentWidth || frame.MatchParentHeight);
    // The child stands inside the refused element, so finding it shows that the children are still
    // built after the report.
    EXPECT_EQ(ById(frame, "after").GetFrameType(), FrameType::Text);
  }
}

TEST_F(XmlUiAttributeTest, TheMultiplierScalesPaddingsSpacingAndOffsetsButNotPlainSizes) {
  // Has to be in force before the build, as the scaled numbers are what the frame stores. With a
  // factor of 2, a padding of 5 becomes 10 on each side and an offset of -6 becomes -12.
  Multiplier twice(2.0f);
  InGameUILayoutComponent& frame =
      Build("<Frame padding=\"5\" paddingTop=\"1\" spacing=\"3\" width=\"100\" minHeight=\"7\" maxHeight=\"9\" "
            "horizontalOffsetInParent=\"4\" verticalOffsetInParent=\"-6\"/>");
  EXPECT_EQ(error, "");
  EXPECT_EQ(frame.PaddingLeft, 10.0f);
  EXPECT_EQ(frame.PaddingRight, 10.0f);
  EXPECT_EQ(frame.PaddingBottom, 10.0f);
  EXPECT_EQ(frame.PaddingTop, 2.0f);  // the later, single side
  EXPECT_EQ(frame.Spacing, 6.0f);
  // A plain width fills both the minimum and the maximum, and 100 stays 100 under the multiplier.
  EXPECT_EQ(frame.MinWidth, 100.0f);
  EXPECT_EQ(frame.MaxWidth, 100.0f);
  EXPECT_EQ(frame.MinHeight, 7.0f);
  EXPECT_EQ(frame.MaxHeight, 9.0f);
  EXPECT_EQ(frame.HorizontalOffset, 8.0f);
  EXPECT_EQ(frame.VerticalOffset, -12.0f);
  EXPECT_TRUE(frame.IsDirty);
}

// ---- Alignment, flips, opacity, rotation

TEST_F(XmlUiAttributeTest, AlignmentsActOnlyWhenTrue) {
  // The false attributes come after true ones on the same axis, so an implementation that applied
  // them would be caught: `leftAlignment="false"` must not undo the earlier right alignment. On
  // the vertical axis Start is the bottom and End is the top.
  InGameUILayoutComponent& frame =
      Build("<Frame rightAlignment=\"true\" bottomAlignment=\"true\" leftAlignment=\"false\" "
            "topAlignmentInParent=\"true\" leftAlignmentInParent=\"true\" centerAlignmentInParent=\"false\"/>");
  EXPECT_EQ(frame.HorizontalAlignment, Alignment::End);
  EXPECT_EQ(frame.VerticalAlignment, Alignment::Start);
  EXPECT_EQ(frame.HorizontalAlignmentInParent, Alignment::Start);
  EXPECT_EQ(frame.VerticalAlignmentInParent, Alignment::End);
  // Centring covers both axes at once and, coming later, replaces the right alignment set before
  // it.
  InGameUILayoutComponent& centred = Build("<Frame rightAlignment=\"true\" centerAlignment=\"true\" "
                                           "centerAlignmentInParent=\"true\"/>");
  EXPECT_EQ(centred.HorizontalAlignment, Alignment::Center);
  EXPECT_EQ(centred.VerticalAlignment, Alignment::Center);
  EXPECT_EQ(centred.HorizontalAlignmentInParent, Alignment::Center);
  EXPECT_EQ(centred.VerticalAlignmentInParent, Alignment::Center);
  // Alignment in the parent is optional, and a frame that does not ask for it has no value at all
  // rather than Start.
  EXPECT_FALSE(Build("<Frame/>").HorizontalAlignmentInParent.has_value());
}

TEST_F(XmlUiAttributeTest, FlipsNegateTheFrameAndItsDirectChildrenAndOpacityIsClamped) {
  // A button's template has a child of its own when its attributes are applied.
  InGameUILayoutComponent& button = Build("<Button flipHorizontal=\"true\" flipVertical=\"false\" alpha=\"1.5\"/>");
  const Node& node = button.GetNode();
  EXPECT_EQ(node.Transform.LocalScale.x, -1.0f);
  // A flip given as false leaves the scale at 1.
  EXPECT_EQ(node.Transform.LocalScale.y, 1.0f);
  for (std::size_t i = 0; i < node.ChildCount(); ++i) EXPECT_EQ(node.Child(i).Transform.LocalScale.x, -1.0f);
  ASSERT_TRUE(node.Group.has_value());
  // 1.5 is clamped to 1. The group that carries the opacity exists because alpha was given; the
  // bare frame below has none.
  EXPECT_EQ(node.Group->Alpha, 1.0f);
  EXPECT_EQ(Build("<Frame alpha=\"0.25\"/>").GetNode().Group->Alpha, 0.25f);
  EXPECT_FALSE(Build("<Frame/>").GetNode().Group.has_value());
  // The turn about all three axes; a missing key turns by 0.
  const Platform::Canvas::RectTransform& turned = Build("<Frame rotation3d=\"x:10; z:30\"/>").GetNode().Transform;
  // The z angle is stored in the plain `Rotation`, and x and y have fields of their own.
  EXPECT_EQ(turned.Rotation, 30.0f);
  EXPECT_EQ(turned.RotationX, 10.0f);
  EXPECT_EQ(turned.RotationY, 0.0f);
}

// ---- bind: forms

TEST_F(XmlUiAttributeTest, BoundValuesAreEvaluatedOnlyWhenTheirStateIsReportedModified) {
  // The keys carry the "return " prefix that value expressions are compiled with. A key without it
  // would never match, and the binding would read 0.
  engine.results = {{"return w", 120}, {"return left", 1}, {"return flip", 1}, {"return pad", 2.5}};
  // The State element is what makes the first drain do anything: its initial value goes through a
  // state setter, which reports the root modified. Without it no bound attribute would be
  // evaluated.
  InGameUILayoutComponent& top = Build(
      "<VStack xmlns:bind=\"urn:x\" bind:width=\"w\"><State name=\"n\" numberValue=\"1\"/>"
      "<Frame id=\"f\" bind:leftAlignment=\"left\" bind:flipHorizontal=\"flip\" bind:padding=\"pad\"/></VStack>");
  ASSERT_EQ(error, "");
  InGameUILayoutComponent& inner = ById(top, "f");
  // Compiled on the top frame's state while building, never evaluated.
  std::set<std::string> compiled;
  // Collected into a set because the order in which attributes are compiled is not part of this
  // test.
  for (const auto& [ref, text] : engine.compiled) compiled.insert(text);
  EXPECT_EQ(compiled, (std::set<std::string>{"return w", "return left", "return flip", "return pad"}));
  EXPECT_TRUE(engine.evaluated.empty());
  EXPECT_EQ(top.MinWidth, 0.0f);

  DrainStates();  // the State element's value reported the root modified
  // One evaluation per bound attribute: the width on the top frame and three on the inner one. The
  // inner frame has no state of its own and is updated through the top frame's.
  EXPECT_EQ(engine.evaluated.size(), 4u);
  EXPECT_EQ(top.MinWidth, 120.0f);
  // Like the plain attribute, a bound width fixes both the minimum and the maximum.
  EXPECT_EQ(top.MaxWidth, 120.0f);
  EXPECT_EQ(inner.HorizontalAlignment, Alignment::Start);
  EXPECT_EQ(inner.PaddingLeft, 2.5f);
  EXPECT_EQ(inner.GetNode().Transform.LocalScale.x, -1.0f);

  DrainStates();  // nothing modified: nothing evaluated
  EXPECT_EQ(engine.evaluated.size(), 4u);

  // Each update sets the flip from its value: true twice stays flipped, false unflips. A
  // "when true" alignment going false leaves the alignment where it was.
  engine.results["return left"] = 0;
  // The scale is already -1 from the first drain. Code that multiplied by -1 at each update would
  // give 1 after the first pass, so checking inside the loop catches it.
  for (int update = 0; update < 2; ++update) {
    top.SetStateValue("n", 2.0);
    DrainStates();
    EXPECT_EQ(inner.GetNode().Transform.LocalScale.x, -1.0f);
  }
  EXPECT_EQ(inner.HorizontalAlignment, Alignment::Start);
  engine.results["return flip"] = 0;
  // The number itself has no effect on the results. The call is there to report the state modified
  // again, so that the changed flip value is read.
  top.SetStateValue("n", 3.0);
  DrainStates();
  EXPECT_EQ(inner.GetNode().Transform.LocalScale.x, 1.0f);
}

TEST_F(XmlUiAttributeTest, BoundSettersKeepThePlainFormsRulesAndRefuseLengthsThatAreNotFinite) {
  // Infinity stands for any length that is not finite; 1 and 0 are read as true and false by the
  // boolean bindings.
  engine.results = {{"return big", std::numeric_limits<double>::infinity()}, {"return on", 1}, {"return off", 0}};
  // The conflict between the width and the bound matchParentWidth cannot show while building,
  // because the bound value is not known until the state updates.
  InGameUILayoutComponent& top = Build(
      "<Frame xmlns:bind=\"urn:x\" width=\"10\" bind:matchParentWidth=\"on\" bind:height=\"big\">"
      "<State name=\"n\" numberValue=\"1\"/><Frame id=\"hidden\" bind:active=\"off\"/></Frame>");
  InGameUILayoutComponent& hidden = ById(top, "hidden");
  // Started after the build, so the two errors counted below come from the drain alone.
  CapturingLogSink log;
  DrainStates();
  // Both failures are logged by the state update; the frame keeps what it had.
  const std::vector<std::string> errors = log.Messages(LogLevel::Exception);
  // An assertion that stops the test, since the next lines index the vector. The order follows the
  // attributes in the XML. Failures of bound values are logged at Exception level, unlike refused
  // attributes, which use Error.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "MatchParentWidth cannot be used on a frame with explicit width.");
  EXPECT_THAT(errors[1], HasSubstr("for attribute height (must be a finite number)"));
  EXPECT_EQ(top.MinHeight, 0.0f);
  // The bound `active` of the child is applied even though two bindings of its parent failed in
  // the same update.
  EXPECT_FALSE(hidden.GetNode().ActiveSelf());
}

// ---- Frame-type vocabularies

TEST_F(XmlUiAttributeTest, EachFrameTypeTakesOnlyItsOwnVocabulary) {
  struct Case {
    const char* xml;
    const char* message;  // "" when accepted
  };
  // The refused cases cover a name from another frame type (`reverse` on Scroll, `cellWidth` on
  // Frame), a wrong letter case (`FontSize`), and attributes that exist in plain form but have no
  // `bind:` form, such as `color` and `rotation3d`.
  const std::vector<Case> cases = {
      {"<Scroll reverse=\"true\"/>", "Unknown attribute \"reverse\" on Scroll."},
      {"<VScroll reverse=\"true\" inertia=\"false\" decelerationRate=\"0.5\"/>", ""},
      {"<Text xmlns:bind=\"u\" bind:onClick=\"x()\"/>", "Unknown attribute \"bind:onClick\" on Text."},
      {"<Text xmlns:bind=\"u\" bind:color=\"c\"/>", "Unknown attribute \"bind:color\" on Text."},
      {"<Text FontSize=\"3\"/>", "Unknown attribute \"FontSize\" on Text."},
      {"<Frame cellWidth=\"3\"/>", "Unknown attribute \"cellWidth\" on Frame."},
      {"<Frame xmlns:bind=\"u\" bind:backgroundImageColor=\"c\"/>",
       "Unknown attribute \"bind:backgroundImageColor\" on Frame."},
      {"<Frame xmlns:bind=\"u\" bind:rotation3d=\"c\"/>", "Unknown attribute \"bind:rotation3d\" on Frame."},
      {"<HStack reverse=\"true\" padding=\"1\"/>", ""},
      {"<Grid cellWidth=\"10\" cellHeight=\"20\"/>", ""},
      {"<Camera cullingMask=\"-1\" autoSize=\"true\"/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    CapturingLogSink log;
    Build(c.xml);
    // The element name is cut out of the case's XML. In `<Scroll reverse=...` the first space is
    // at index 7, so 6 characters are taken from index 1, giving "Scroll". Every refused case
    // therefore needs a space right after its element name.
    EXPECT_EQ(error, *c.message == '\0' ? "" : std::string(c.message) + " (element " +
                                                    std::string(c.xml).substr(1, std::string(c.xml).find(' ') - 1) +
                                                    ", line 1)");
  }
}

TEST_F(XmlUiAttributeTest, StacksScrollsAndGridsStoreTheirLayoutInputsWithoutMarking) {
  InGameUILayoutComponent& top = Build(
      "<Frame><HStack id=\"h\" reverse=\"true\"/><VScroll id=\"v\" reverse=\"true\"/>"
      "<Grid id=\"g\" cellWidth=\"12.5\" cellHeight=\"20\"/></Frame>");
  EXPECT_TRUE(ById(top, "h").ReverseLayoutOrder);
  InGameUILayoutComponent& scroll = ById(top, "v");
  // A scroll passes the reversed order on to its content frame, which is the one that lays out the
  // children, and keeps its own flag false.
  EXPECT_FALSE(scroll.ReverseLayoutOrder);
  ASSERT_NE(scroll.GetScrollContent(), nullptr);
  EXPECT_TRUE(scroll.GetScrollContent()->ReverseLayoutOrder);

  // The reverse mask sits on the stencil frame or on one of its parts.
  InGameUILayoutComponent& mask = Build("<StencilMask onlyAffectChildren=\"true\"/>");
  int reverseMasks = 0;
  mask.GetNode().ForEachInChildren(true, [&](Node& at) {
    // Nodes without a mask are met on the way, so presence is tested before the mask is read.
    if (at.MaskComponent && at.MaskComponent->Reverse) {
      ++reverseMasks;
      EXPECT_TRUE(at.MaskComponent->OnlyAffectChildren);
    }
    return true;
  });
  // Exactly one is required: with none, the check inside the walk would never have run and the
  // test would pass without proving anything.
  EXPECT_EQ(reverseMasks, 1);
}

TEST_F(XmlUiAttributeTest, CameraValuesAreTruncatedAndTheDepthFollowsTheLastTextureMade) {
  InGameUILayoutComponent& camera =
      Build("<Camera position=\"x:1.9; y:-2.7\" rotation=\"x:90.9\" size=\"x:255.9; y:10\" "
            "cameraBackgroundColor=\"r:1, g:0, b:0\" cullingMask=\"-1\"/>");
  ASSERT_EQ(error, "");
  const FrameCamera* second = camera.GetFrameCamera();
  ASSERT_NE(second, nullptr);
  // Truncation is toward zero, which the negative value shows: -2.7 becomes -2, where rounding
  // down would give -3. The texture size follows the same rule, 255.9 giving 255.
  EXPECT_EQ(second->Camera.Position.x, 1.0f);
  EXPECT_EQ(second->Camera.Position.y, -2.0f);
  EXPECT_EQ(second->Camera.Position.z, 0.0f);
  EXPECT_EQ(second->Target->Width, 255);
  EXPECT_EQ(second->Target->Height, 10);
  EXPECT_EQ(second->Background.r, 1.0f);
  EXPECT_EQ(second->Background.a, 0.0f);  // a missing alpha is transparent
  EXPECT_EQ(second->CullingMask, -1);

  // "size" makes a texture with depth; "discardDepth" one without, at the current size.
  EXPECT_EQ(Build("<Camera discardDepth=\"true\" size=\"x:256; y:128\"/>").GetFrameCamera()->Target->DepthBits, 24);
  // Same attributes as the camera above in the other order: here the size comes first, so the
  // texture that remains is the one made without depth.
  const FrameCamera* last = Build("<Camera size=\"x:256; y:128\" discardDepth=\"true\"/>").GetFrameCamera();
  EXPECT_EQ(last->Target->DepthBits, 0);
  // Dropping the depth keeps the size that was set before it.
  EXPECT_EQ(last->Target->Width, 256);

  // A texture larger than a device is sure to give is refused; the attribute's report names it.
  Build("<Camera size=\"x:100000; y:10\"/>");
  // One side over the limit is enough, as the height of 10 would be accepted. The build itself
  // still returns a frame, so the helper does not throw.
  EXPECT_THAT(error, HasSubstr("at most 4096 x 4096 pixels, not 100000 x 10. (element Camera, line 1)"));
}

TEST_F(XmlUiAttributeTest, ButtonsTakeTheirEnableAndClickStatements) {
  engine.results = {{"return ready", 1}};
  InGameUILayoutComponent& button =
      Build("<Button xmlns:bind=\"urn:x\" enable=\"false\" bind:onClick=\"n = n + 1\"/>");
  ASSERT_TRUE(button.GetNode().ButtonComponent.has_value());
  EXPECT_FALSE(button.GetNode().ButtonComponent->Interactable);
  // Invoked directly instead of through a pointer click, so the statement runs although the button
  // is not interactable.
  button.ButtonOnclickCallback();
  EXPECT_THAT(engine.evaluated, ElementsAre("n = n + 1"));

  // The plain `enable` and the bound one are given together: the button starts disabled, and the
  // drain then sets it from "return ready", which is 1. The State child is there to report the
  // state modified.
  InGameUILayoutComponent& bound = Build("<Button xmlns:bind=\"urn:x\" enable=\"false\" bind:enable=\"ready\">"
                                         "<State name=\"n\" numberValue=\"0\"/></Button>");
  DrainStates();
  EXPECT_TRUE(bound.GetNode().ButtonComponent->Interactable);
}

// ---- Reports

TEST_F(XmlUiAttributeTest, ABadAttributeIsReportedWithItsElementAndLineAndTheRestIsBuilt) {
  builder.LoadUiXmls(std::vector<std::string>{
      "<UI>\n<Frame name=\"Panel\">\n  <Text id=\"t\"\n    bogus=\"1\" />\n  <VScroll>\n"
      "    <ScrollContent Width=\"2\" padding=\"@Missing\"/>\n  </VScroll>\n"
      "  <Frame id=\"last\" width=\"5\"/>\n</Frame></UI>"});
  CapturingLogSink log;
  // Builds the element that was loaded under the name Panel, whereas the `Build` helper of the
  // fixture takes raw XML.
  Node* panel = builder.Build(host->GetRoot(), "Panel", error);
  ASSERT_NE(panel, nullptr);
  // For ScrollContent the message names VStack, whose vocabulary it is checked against, while the
  // place in parentheses gives the element as written.
  EXPECT_THAT(log.Messages(LogLevel::Error),
              ElementsAre("Unknown attribute \"bogus\" on Text. (element Text, line 3)",
                          "Unknown attribute \"Width\" on VStack. (element ScrollContent, line 6)",
                          "Unknown constant with name \"Missing\". (element ScrollContent, line 6)"));
  EXPECT_EQ(error, "Unknown constant with name \"Missing\". (element ScrollContent, line 6)");  // the last
  // This frame comes after all the refused attributes, so its width shows that building went on to
  // the end.
  EXPECT_EQ(ById(Frame(*panel), "last").MinWidth, 5.0f);

  // A malformed number or boolean is applied as 0 or false, its report naming the place too.
  log.Clear();
  InGameUILayoutComponent& text = Build("<Frame>\n<Text id=\"t\" fontSize=\"abc\" wrapping=\"yes\"/></Frame>");
  // Unlike an unknown attribute, a malformed value does not reach `error`; the log is the one
  // place where it is reported.
  EXPECT_EQ(error, "");
  EXPECT_THAT(log.Messages(LogLevel::Error),
              ElementsAre("Invalid value \"abc\" for attribute fontSize (must be a number). (element Text, line 2)",
                          "Invalid value \"yes\" for attribute wrapping (must be true or false). (element Text, line 2)"));
  // The 0 comes from the malformed "abc", and it is really stored in the style.
  EXPECT_EQ(ById(text, "t").GetTextElement()->Style.FontSize, 0.0f);
}

// ---- Compound values

TEST(XmlUiCompoundValues, KeysAreExactAndMalformedPiecesAreIgnored) {
  using Compound = XmlUiBuilder::CompoundAttributeParser;
  // -1 is the fallback passed to GetFloat, so it can mark a missing key only as long as no case
  // uses -1 as a real value.
  struct Case {
    const char* value;
    float r, g;  // -1: missing
  };
  // A key of the wrong case, a piece with two separators and a piece with none are dropped. An
  // unparsable number loses its own key and not its neighbour: "r:x; g:1" still gives g. Of a
  // repeated key the last wins, `:` and `=` are equal, as are `;` and `,`, and spaces and empty
  // pieces do no harm.
  const std::vector<Case> cases = {
      {"R:1", -1, -1},          {"r:1:2", -1, -1},  {"r", -1, -1},         {"r:x; g:1", -1, 1},
      {"r:1; r:0.5", 0.5f, -1}, {"r = 1 , g = 0.5", 1, 0.5f}, {"r:1;;g=2,", 1, 2}, {"", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Compound compound(c.value);
    EXPECT_EQ(compound.GetFloat("r", -1), c.r);
    EXPECT_EQ(compound.GetFloat("g", -1), c.g);
  }
  // The same text gave the fallback -1 in the loop above; with no fallback passed, the result is
  // 0.
  EXPECT_EQ(Compound::From("r:x").GetFloat("r"), 0.0f);  // unparsable reads 0
}

// ---- What a frame shows (the frame property functions)

TEST_F(XmlUiAttributeTest, BackgroundColoursFillOriginAndTooltipOrder) {
  InGameUILayoutComponent& frame = Build("<Frame backgroundImageColor=\"r:1; b:0.5\"/>");
  ASSERT_TRUE(frame.GetNode().ImageComponent.has_value());
  const Platform::Host::Color color = frame.GetNode().ImageComponent->Color;
  EXPECT_EQ(color.r, 1.0f);
  EXPECT_EQ(color.g, 0.0f);  // missing channels are 0, alpha too
  EXPECT_EQ(color.b, 0.5f);
  EXPECT_EQ(color.a, 0.0f);
  // The image is switched on by the colour alone, even though the missing alpha makes it fully
  // transparent.
  EXPECT_TRUE(frame.GetNode().ImageComponent->Enabled);

  // The origin is truncated toward zero, so 2.9 gives 2 and -1.5 gives -1, not -2. Setting it also
  // changes the image type to Filled without a separate attribute.
  for (const auto& [origin, expected] : std::vector<std::pair<const char*, int>>{{"2.9", 2}, {"-1.5", -1}}) {
    const Node& filled = Build(std::string("<Frame backgroundImageFillOrigin=\"") + origin + "\"/>").GetNode();
    EXPECT_EQ(filled.ImageComponent->FillOrigin, expected) << origin;
    EXPECT_EQ(filled.ImageComponent->Type, Platform::Canvas::ImageType::Filled);
  }

  // The tooltip turns input blocking on, whatever came before; a later blockInput wins.
  EXPECT_TRUE(Build("<Frame blockInput=\"false\" tooltipText=\"Tip\"/>").GetNode().ImageComponent->RaycastTarget);
  // Same attributes in the opposite order: the explicit false comes last and stands, and the
  // tooltip text is kept all the same.
  InGameUILayoutComponent& off = Build("<Frame tooltipText=\"Tip\" blockInput=\"false\"/>");
  EXPECT_FALSE(off.GetNode().ImageComponent->RaycastTarget);
  EXPECT_EQ(off.Tooltip, "Tip");
}

TEST_F(XmlUiAttributeTest, ExpressionAttributesBindThroughTheHostsParser) {
  host->RegisterBinding("panel", ScriptObject{ScriptHandle{ScriptHandleKind::Table, 999}});
  // Handed to the host by address, so the map has to stay alive until UpdateBinding has read it.
  std::map<std::string, Scripting::ScriptValue> snapshot{
      {"panel.g", 0.5}, {"panel.width", 60.0}, {"panel.fill", 0.25}, {"panel.gold", 12500.0}};
  host->UpdateDataBindingValues(&snapshot);
  // The lambda confines the multiplier to the build. It is back to its former value when
  // UpdateBinding runs, so a doubled width can only come from a factor the expression took
  // earlier.
  InGameUILayoutComponent& top = [&]() -> InGameUILayoutComponent& {
    Multiplier twice(2.0f);  // taken by the width expression when it is set
    return Build("<Frame backgroundImageColorExpressionG=\"panel.g\" widthExpression=\"panel.width\" "
                 "backgroundImageFillAmountExpression=\"panel.fill\">"
                 "<Text id=\"t\" textExpression=\"Gold: {panel.gold:K1}\"/></Frame>");
  }();
  ASSERT_EQ(error, "");
  host->UpdateBinding();
  // The one bound channel drives all four; the fill is not inverted.
  EXPECT_EQ(top.GetNode().ImageComponent->Color, (Platform::Host::Color{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(top.GetNode().ImageComponent->Enabled);
  EXPECT_EQ(top.GetNode().ImageComponent->FillAmount, 0.25f);
  // 60 from the snapshot times the 2 that was in force while building.
  EXPECT_EQ(top.MaxWidth, 120.0f);
  // The format K1 shows thousands with one decimal: 12500 becomes 12.5K.
  EXPECT_EQ(ById(top, "t").GetTextElement()->Value, "Gold: 12.5K");

  // An empty expression is the parser's error, reported like any bad attribute.
  Build("<Frame widthExpression=\"\"/>");
  EXPECT_EQ(error, "Expression cannot be empty. (element Frame, line 1)");
}

TEST_F(XmlUiAttributeTest, ColourAttributesReadOnlyTheKeysTheyAskFor) {
  using Color = Platform::Host::Color;
  // Refers into the built text's own style, which lives on because the frame stays attached to the
  // root.
  const Platform::Canvas::TextStyle& style =
      Build("<Text color=\"r:1; g:1; b:1; a:0.5\" outlineColor=\"r:1, g:0, b:0\" shadowColor=\"g:1; a:0\"/>")
          .GetTextElement()->Style;
  EXPECT_EQ(style.Color, (Color{1, 1, 1, 1}));         // opaque: the a key is not read
  EXPECT_EQ(style.OutlineColor, (Color{1, 0, 0, 1}));  // a missing alpha is opaque here
  // The shadow colour is stored as the underlay colour. Here the a key is read, and the missing r
  // and b are 0.
  EXPECT_EQ(style.UnderlayColor, (Color{0, 1, 0, 0}));
}

TEST_F(XmlUiAttributeTest, TextAndInputFontSizesFollowTheirOwnRules) {
  // The font size sets both ends of the range, and the minimum that follows lowers one of them,
  // leaving 10 to 20.
  const Platform::Canvas::TextStyle& range = Build("<Text fontSize=\"20\" fontSizeMin=\"10\"/>").GetTextElement()->Style;
  EXPECT_EQ(range.FontSize, 20.0f);
  EXPECT_EQ(range.FontSizeMin, 10.0f);
  EXPECT_EQ(range.FontSizeMax, 20.0f);
  // In the other order the font size overwrites the minimum given before it, so both ends are 20
  // and no range is left.
  const Platform::Canvas::TextStyle& collapsed = Build("<Text fontSizeMin=\"10\" fontSize=\"20\"/>").GetTextElement()->Style;
  EXPECT_EQ(collapsed.FontSizeMin, 20.0f);
  EXPECT_EQ(collapsed.FontSizeMax, 20.0f);
  EXPECT_EQ(Build("<Text fontSize=\"15\"/>").GetTextElement()->Style.FontSize, 15.0f);

  // An input's font size is twice the scaled size; the placeholder's margins are a seventh of
  // its size.
  const Platform::Canvas::InputField& field =
      *Build("<Input fontSize=\"15\" placeholderFontSize=\"14\"/>").GetNode().InputComponent;
  ASSERT_NE(field.TextNode.Get(), nullptr);
  // 15 gives 30 here, while the same attribute on a Text, checked above, stays 15.
  EXPECT_EQ(field.TextNode.Get()->TextComponent->Style.FontSize, 30.0f);
  ASSERT_NE(field.Placeholder.Get(), nullptr);
  const Platform::Canvas::Text& placeholder = *field.Placeholder.Get()->TextComponent;
  EXPECT_EQ(placeholder.Style.FontSize, 14.0f);
  // 14 divided by 7 is 2, on all four sides.
  for (const float margin : {placeholder.MarginLeft, placeholder.MarginRight, placeholder.MarginTop, placeholder.MarginBottom})
    EXPECT_EQ(margin, 2.0f);
}

// Sets a process-wide switch for a scope.
struct Switch {
  // A reference, so the destructor writes to the very flag that was changed; the flag has to
  // outlive this object.
  bool& flag;
  bool previous;
  // The old value is copied in the initializer list, before the body overwrites the flag.
  Switch(bool& f, bool value) : flag(f), previous(f) { flag = value; }
  ~Switch() { flag = previous; }
};

TEST_F(XmlUiAttributeTest, ScriptErrorsOfAttributesAreLoggedOrRaised) {
  {
    Switch logging(Platform::Build::OutputDebugLog, true);
    CapturingLogSink log;
    // An outline on an input is an error of the script kind: it is logged, and the attribute
    // counts as applied, so `error` stays empty.
    Build("<Input outline=\"true\"/>");
    EXPECT_EQ(error, "");
    InGameUILayoutComponent& shown = Build("<Text translationKey=\"no.such.key\"/>");
    // Without an exception the lookup returns its message as the translation, and the text shows
    // it.
    EXPECT_EQ(shown.GetTextContent(), "Invalid translation key: no.such.key");
    const std::vector<std::string> errors = log.Messages(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], HasSubstr("Input text doesn't support outline."));
    EXPECT_THAT(errors[1], HasSubstr("Script: GetTranslationText called with invalid translation key: no.such.key"));
  }
  {
    // Raised, the error is the attribute's report; the element's other attributes still apply.
    Switch raising(Scripting::ApiSupport::ThrowTriggerErrorAsException, true);
    // The logging switch of the first block was restored when that block ended, so this part
    // starts from the former setting.
    CapturingLogSink log;
    InGameUILayoutComponent& text = Build("<Text translationKey=\"no.such.key\" text=\"after\"/>");
    EXPECT_EQ(error,
              "Script: GetTranslationText called with invalid translation key: no.such.key (element Text, line 1)");
    EXPECT_EQ(text.GetTextContent(), "after");
  }
}

}  // namespace
}  // namespace VORN::Engine::Ui
