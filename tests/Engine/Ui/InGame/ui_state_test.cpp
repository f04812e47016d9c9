// UI states and click callbacks over real frames of a standalone host: bound properties are
// compiled as "return " + expression in the root's state and re-applied in order by StateUpdate
// (destroyed targets dropped and their functions disposed, failing ones logged and kept, ones
// added during the walk applied in it), clicks run the XML statements before the script's
// callback, and the plain tree operations count from 1. The scripting engine is a double that
// keeps states as maps and answers expressions from a table, so every call it gets is visible.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/log/Log.h"
#include "tests/Engine/Ui/InGame/ScriptingEngineStub.h"

namespace {
using namespace VORN::Engine;
using Scripting::ScriptHandle;
using Scripting::ScriptHandleKind;
using Scripting::ScriptObject;
using Ui::InGameUi;
using Ui::InGameUILayoutComponent;
using Node = VORN::Platform::Canvas::Node;
using VORN::Platform::CapturingLogSink;
using VORN::Platform::LogLevel;

// States and compiled texts by handle; expressions evaluate to `results[text]`, or raise when
// the text is in `failing`; statements run `statements[text]`.
class StateEngine final : public Ui::Testing::ScriptingEngineStub {
 public:
  // Keyed by the state's handle number. A handle that is not in here is no state of this engine,
  // and Set ignores writes to it.
  std::map<std::int64_t, InGameUILayoutComponent*> roots;
  std::map<std::int64_t, std::map<std::string, std::string>> values;  // as text
  // Handle numbers only grow, so walking this map gives the texts in the order they were compiled,
  // and rbegin() is the latest one. The tests rely on both.
  std::map<std::int64_t, std::string> compiled;
  // Looked up with operator[], so a text without an entry evaluates to 0: false for a bool
  // property, "0" for a string one. Tests that only care whether a setter ran leave it unfilled.
  std::map<std::string, double> results;
  std::set<std::string> failing;
  std::map<std::string, std::function<void()>> statements;
  // Expressions and statements alike, noted before the failure check, so an attempt that throws is
  // listed too.
  std::vector<std::string> evaluated;
  std::vector<std::int64_t> disposed;
  // Roots written to since the last GetModifiedStates, each once, in the order of their first
  // write.
  std::vector<InGameUILayoutComponent*> modified;

  // States and functions draw numbers from the same counter, so a state and a function never share
  // a Ref, and an entry in `disposed` names exactly one of them.
  ScriptObject NewState(InGameUILayoutComponent* root) override {
    const ScriptHandle state{ScriptHandleKind::Table, ++m_next};
    roots[state.Ref] = root;
    return state;
  }
  void Set(const ScriptObject& state, const std::string& name, std::string text) {
    const auto* handle = std::get_if<ScriptHandle>(&state);
    if (handle == nullptr || !roots.contains(handle->Ref)) return;
    values[handle->Ref][name] = std::move(text);
    InGameUILayoutComponent* root = roots[handle->Ref];
    if (std::find(modified.begin(), modified.end(), root) == modified.end()) modified.push_back(root);
  }
  // The quotes keep the type visible in the stored text: the string "true" is stored as 'true',
  // the bool as plain true.
  void SetStateStringValue(const ScriptObject& s, const std::string& n, const std::string& v) override { Set(s, n, "'" + v + "'"); }
  // std::to_string writes six decimals, so 2.0 is stored as "2.000000".
  void SetStateNumberValue(const ScriptObject& s, const std::string& n, double v) override { Set(s, n, std::to_string(v)); }
  void SetStateBoolValue(const ScriptObject& s, const std::string& n, bool v) override { Set(s, n, v ? "true" : "false"); }
  // The state is ignored: what a function evaluates to depends on its text alone, so equal texts
  // compiled for different roots give the same result.
  ScriptObject CreateStateExpression(const ScriptObject&, const std::string& text) override {
    const ScriptHandle function{ScriptHandleKind::Function, ++m_next};
    compiled[function.Ref] = text;
    return function;
  }
  double Evaluate(const ScriptObject& expression) {
    // Throws when the object holds no handle or the handle was never compiled here, so a wrong
    // object shows up as an exception rather than as a value of 0.
    const std::string& text = compiled.at(std::get<ScriptHandle>(expression).Ref);
    evaluated.push_back(text);
    if (failing.contains(text)) throw std::runtime_error("attempt to index a nil value");
    return results[text];
  }
  double EvaluateStateExpressionNumberValue(const ScriptObject& e) override { return Evaluate(e); }
  // Goes through int to drop the decimals: a result of 7 becomes "7", not "7.000000".
  std::string EvaluateStateExpressionStringValue(const ScriptObject& e) override { return std::to_string(static_cast<int>(Evaluate(e))); }
  bool EvaluateStateExpressionBoolValue(const ScriptObject& e) override { return Evaluate(e) != 0; }
  void RunStateStatements(const ScriptObject& s) override {
    const std::string& text = compiled.at(std::get<ScriptHandle>(s).Ref);
    evaluated.push_back(text);
    if (failing.contains(text)) throw std::runtime_error("statements failed");
    // Statements without an entry count as run and do nothing.
    if (const auto found = statements.find(text); found != statements.end()) found->second();
  }
  void GetModifiedStates(std::vector<InGameUILayoutComponent*>& states) override {
    states = std::move(modified);
    // A moved-from vector is valid but its content is unspecified; clearing it makes sure the next
    // call reports only roots written to after this one.
    modified.clear();
  }
  // Only records the handle. The text stays in `compiled`, so evaluating a disposed function would
  // still succeed here and show up in `evaluated`.
  void Dispose(const ScriptObject& o) override {
    if (const auto* handle = std::get_if<ScriptHandle>(&o)) disposed.push_back(handle->Ref);
  }


 private:
  std::int64_t m_next = 0;
};

// The engine is declared before the UI, so it is destroyed after it and is still there for any
// call the UI makes while being torn down. Keep this order.
struct Fixture {
  StateEngine engine;
  std::unique_ptr<InGameUi> ui = InGameUi::CreateStandalone();
  Fixture() { ui->SetScriptingEngine(&engine); }

  Node& Make(Node& parent) {
    std::string error;
    Node& made = ui->NewFrame(parent, error);
    EXPECT_EQ(error, "");
    return made;
  }
  InGameUILayoutComponent& Layout(Node& node) {
    InGameUILayoutComponent* layout = InGameUILayoutComponent::Of(node);
    EXPECT_NE(layout, nullptr);
    return *layout;
  }
};

TEST(UiStateProperties, RecordedAsReturnOfTheExpressionAndAppliedInOrderByStateUpdate) {
  Fixture f;
  Node& rootNode = f.Make(f.ui->GetRoot());
  InGameUILayoutComponent& root = f.Layout(rootNode);
  Node& label = f.Make(rootNode);
  std::vector<std::string> applied;
  // The keys carry the "return " prefix because the lookup uses the text as compiled, not the
  // expression handed to the Add functions.
  f.engine.results = {{"return health / maxHealth", 0.1}, {"return count", 7}, {"return shown", 1}};
  root.AddStateNumberProperty(label, "health / maxHealth", [&](Node& target, float value) {
    EXPECT_EQ(&target, &label);
    EXPECT_EQ(value, 0.1f);  // the 64-bit result narrowed once
    applied.push_back("number");
  });
  root.AddStateStringProperty(label, "count", [&](Node&, const std::string& value) { applied.push_back("string " + value); });
  // The target may be the state root itself, not just a frame below it.
  root.AddStateBoolProperty(rootNode, "shown", [&](Node& target, bool value) {
    EXPECT_EQ(&target, &rootNode);
    applied.push_back(value ? "bool true" : "bool false");
  });
  // One state for the root, made on first use; nothing evaluated while recording.
  EXPECT_EQ(f.engine.roots.size(), 1u);
  EXPECT_EQ(f.engine.roots.begin()->second, &root);
  EXPECT_TRUE(f.engine.evaluated.empty());
  std::vector<std::string> texts;
  for (const auto& [ref, text] : f.engine.compiled) texts.push_back(text);
  EXPECT_EQ(texts, (std::vector<std::string>{"return health / maxHealth", "return count", "return shown"}));

  root.StateUpdate();
  EXPECT_EQ(applied, (std::vector<std::string>{"number", "string 7", "bool true"}));
  root.StateUpdate();
  EXPECT_EQ(applied.size(), 6u);  // kept: every update applies them all again
}

// Four properties cover the cases: two that work, one whose target is destroyed before the update,
// and one whose expression throws. The failing one stands before "last", so "last" being applied
// shows that the walk goes on after an error.
TEST(UiStateProperties, DestroyedTargetsAreDroppedAndFailingOnesLoggedAndKept) {
  Fixture f;
  Node& rootNode = f.Make(f.ui->GetRoot());
  InGameUILayoutComponent& root = f.Layout(rootNode);
  Node& first = f.Make(rootNode);
  Node& doomed = f.Make(rootNode);
  Node& last = f.Make(rootNode);
  std::vector<std::string> applied;
  f.engine.failing = {"return broken.field"};
  root.AddStateNumberProperty(first, "a", [&](Node&, float) { applied.push_back("first"); });
  root.AddStateNumberProperty(doomed, "b", [&](Node&, float) { applied.push_back("doomed"); });
  root.AddStateNumberProperty(first, "broken.field", [&](Node&, float) { applied.push_back("broken"); });
  root.AddStateNumberProperty(last, "c", [&](Node&, float) { applied.push_back("last"); });
  std::int64_t doomedFunction = 0;
  // The Add functions are not asked for a handle, so the function is found by its compiled text.
  for (const auto& [ref, text] : f.engine.compiled)
    if (text == "return b") doomedFunction = ref;

  f.ui->GetRoot().OwnerCanvas().Destroy(doomed);
  CapturingLogSink log;
  root.StateUpdate();
  EXPECT_EQ(applied, (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(f.engine.disposed, (std::vector<std::int64_t>{doomedFunction}));
  // The error itself, then the notice; the failing property stays and is tried again.
  const std::vector<CapturingLogSink::Entry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(entries[0].message.find("attempt to index a nil value"), std::string::npos);
  EXPECT_EQ(entries[1], (CapturingLogSink::Entry{LogLevel::Error, "Failed to update UI property."}));
  applied.clear();
  // Cleared so that the list below shows the second update alone: "return b" is missing from it,
  // while the failing expression is evaluated again.
  f.engine.evaluated.clear();
  root.StateUpdate();
  EXPECT_EQ(applied, (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(f.engine.evaluated, (std::vector<std::string>{"return a", "return broken.field", "return c"}));
  EXPECT_EQ(f.engine.disposed.size(), 1u);  // dropped once
  // The log keeps adding up: two entries for the failing property in each of two updates.
  EXPECT_EQ(log.Entries().size(), 4u);
}

// The setter adds to the root's properties while StateUpdate is walking them, so the walk has to
// cope with the collection growing under it and must not stop at the count it started with.
TEST(UiStateProperties, APropertyRecordedByASetterIsAppliedInTheSameUpdate) {
  Fixture f;
  Node& rootNode = f.Make(f.ui->GetRoot());
  InGameUILayoutComponent& root = f.Layout(rootNode);
  std::vector<std::string> applied;
  bool added = false;
  root.AddStateBoolProperty(rootNode, "outer", [&](Node& target, bool) {
    applied.push_back("outer");
    // Without the flag, each run of "outer" would record one more "inner".
    if (added) return;
    added = true;
    root.AddStateBoolProperty(target, "inner", [&](Node&, bool) { applied.push_back("inner"); });
  });
  root.StateUpdate();
  EXPECT_EQ(applied, (std::vector<std::string>{"outer", "inner"}));
}

TEST(UiStateProperties, AStateRootDestroyedByItsOwnSetterStopsTheWalk) {
  Fixture f;
  Node& rootNode = f.Make(f.ui->GetRoot());
  InGameUILayoutComponent& root = f.Layout(rootNode);
  int after = 0;
  // Destroys the frame whose properties are being walked. The update has to notice this before it
  // goes on to "y".
  root.AddStateBoolProperty(rootNode, "x", [&](Node& target, bool) { target.OwnerCanvas().Destroy(target); });
  root.AddStateBoolProperty(rootNode, "y", [&](Node&, bool) { ++after; });
  root.StateUpdate();
  // Checks only the local counter, since `root` and `rootNode` refer to destroyed objects by now.
  EXPECT_EQ(after, 0);
}

TEST(UiStates, ValuesGoToTheRootsStateAndDestroyedRootsAreRecognised) {
  Fixture f;
  Node& rootNode = f.Make(f.ui->GetRoot());
  InGameUILayoutComponent& root = f.Layout(rootNode);
  // The state is made on the first write, not together with the frame.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(root.GetState()));
  // Spelled out as std::string because a bare literal is a const char*, which C++ converts to bool
  // in preference to std::string when overloads offer both.
  root.SetStateValue("name", std::string("Tower"));
  root.SetStateValue("count", 2.0);
  root.SetStateValue("shown", true);
  ASSERT_EQ(f.engine.roots.size(), 1u);
  const std::int64_t state = f.engine.roots.begin()->first;
  EXPECT_EQ(std::get<ScriptHandle>(root.GetState()).Ref, state);
  EXPECT_EQ(f.engine.values[state],
            (std::map<std::string, std::string>{{"count", "2.000000"}, {"name", "'Tower'"}, {"shown", "true"}}));
  std::vector<InGameUILayoutComponent*> modified;
  f.ui->GetModifiedStates(modified);
  // Three writes to the same root give one entry.
  ASSERT_EQ(modified, (std::vector<InGameUILayoutComponent*>{&root}));
  EXPECT_TRUE(f.ui->IsLiveStateRoot(&root));
  // A frame that never got a state is no state root; a destroyed root is recognised.
  Node& other = f.Make(f.ui->GetRoot());
  EXPECT_FALSE(f.ui->IsLiveStateRoot(&f.Layout(other)));
  // The address is taken before the root is destroyed and is only passed on afterwards.
  // IsLiveStateRoot has to answer from the address, as there is no object left to look into.
  InGameUILayoutComponent* gone = &root;
  f.ui->GetRoot().OwnerCanvas().Destroy(rootNode);
  EXPECT_FALSE(f.ui->IsLiveStateRoot(gone));
}

TEST(UiClicks, XmlStatementsRunFirstThenTheScriptsCallback) {
  Fixture f;
  std::string error;
  // The statements are compiled through this frame's layout, while the button that runs them is
  // its child.
  Node& stateRoot = f.Make(f.ui->GetRoot());
  Node& buttonNode = f.ui->NewButton(stateRoot, error);
  InGameUILayoutComponent& button = f.Layout(buttonNode);
  std::vector<std::string> order;
  f.engine.statements["shown = not shown"] = [&] { order.push_back("xml"); };
  button.SetXMLBindOnClickCallback(f.Layout(stateRoot).CreateCallbackFunction("shown = not shown"));
  EXPECT_EQ(f.engine.compiled.rbegin()->second, "shown = not shown");  // statements, no "return "
  button.SetTriggerApiOnClickCallback([&] { order.push_back("first script callback"); });
  button.SetTriggerApiOnClickCallback([&] { order.push_back("script"); });  // replaces, never adds
  button.ButtonOnclickCallback();
  EXPECT_EQ(order, (std::vector<std::string>{"xml", "script"}));

  // Statements that fail end the click: the error is logged and the script's callback skipped.
  order.clear();
  // RunStateStatements throws before it looks up the action, so neither "xml" nor "script" is
  // added to the order.
  f.engine.failing = {"shown = not shown"};
  CapturingLogSink log;
  button.ButtonOnclickCallback();
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(log.Entries().empty());
  // Either callback alone runs by itself.
  button.SetXMLBindOnClickCallback({});
  // The statements are still marked as failing, so the script's callback running shows that the
  // emptied XML callback is not called at all.
  button.ButtonOnclickCallback();
  EXPECT_EQ(order, (std::vector<std::string>{"script"}));
}

TEST(UiTree, SiblingIndexFromOneChildrenOfScrollContentAndParents) {
  Fixture f;
  Node& parent = f.Make(f.ui->GetRoot());
  std::vector<Node*> children;
  for (int i = 0; i < 4; ++i) children.push_back(&f.Make(parent));
  InGameUILayoutComponent& fourth = f.Layout(*children[3]);
  EXPECT_EQ(f.Layout(*children[0]).GetFrameIndexInParent(), 1);
  EXPECT_EQ(fourth.GetFrameIndexInParent(), 4);
  fourth.SetFrameIndexInParent(1);
  EXPECT_EQ(&parent.Child(0), children[3]);
  // Moving the fourth child to the front turns the order 1, 2, 3, 4 into 4, 1, 2, 3, so the former
  // first child now stands at 2.
  EXPECT_EQ(f.Layout(*children[0]).GetFrameIndexInParent(), 2);
  fourth.SetFrameIndexInParent(0);  // below 1 is first too
  EXPECT_EQ(fourth.GetFrameIndexInParent(), 1);
  EXPECT_EQ(f.Layout(parent).GetChildrenFrameCount(), 4);
  EXPECT_EQ(fourth.GetParentFrame(), &parent);

  // A vertical scroll frame counts what its content holds, not its viewport's parts.
  std::string error;
  Node& scroll = f.ui->NewVScroll(f.ui->GetRoot(), error);
  InGameUILayoutComponent& scrollLayout = f.Layout(scroll);
  // Stops the test here if there is no content, as the lines below dereference it.
  ASSERT_NE(scrollLayout.GetScrollContent(), nullptr);
  EXPECT_EQ(scrollLayout.GetChildrenFrameCount(), 0);
  Node& inside = f.Make(scrollLayout.GetScrollContent()->GetNode());
  f.Make(scrollLayout.GetScrollContent()->GetNode());
  EXPECT_EQ(scrollLayout.GetChildrenFrameCount(), 2);
  // Counting and parenthood differ: the scroll frame counts the content's children as its own, yet
  // their parent frame is the content node, not the scroll frame.
  EXPECT_EQ(f.Layout(inside).GetParentFrame(), &scrollLayout.GetScrollContent()->GetNode());
  // A root has no parent frame.
  EXPECT_EQ(f.ui->GetRootLayout().GetParentFrame(), nullptr);
}

}  // namespace
