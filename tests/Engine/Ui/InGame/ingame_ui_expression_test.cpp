// Binding expressions and text templates on a standalone host: the Lua-or-unit choice at parse
// time, Lua values from a real Lua engine's data-binding snapshot and their conversions, the
// template scanner, and evaluation that formats and allocates only for what changed.
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Ui/InGame/Expression.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/NumberFormat.h"
#include "Engine/Ui/InGame/UnitExpression.h"
#include "tests/CountingAllocator.h"

namespace {

using namespace VORN::Engine::Ui;
using VORN::Engine::Scripting::ScriptObject;
using VORN::Engine::Scripting::ScriptValue;
using VORN::Engine::Scripting::ScriptValueType;
using VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using Parts = std::vector<std::unique_ptr<StringExpression::ExpressionWithCache>>;

// A standalone host over a real Lua engine; Tick hands the host the engine's snapshot of the
// watched paths, as the end of a simulation tick does.
class LuaHost {
 public:
  LuaHost() {
    m_engine.Initialize(nullptr, nullptr, nullptr, "", 7, nullptr, nullptr);
    m_ui->SetScriptingEngine(&m_engine);
  }

  InGameUi& Ui() { return *m_ui; }
  // Runs Lua code at the top level.
  void Run(const std::string& code) { m_engine.Dispose(m_engine.Evaluate(code, "test")); }
  // Registers the global table `global` as the data-binding variable `name`.
  void Bind(const std::string& name, const std::string& global) {
    const ScriptObject table = m_engine.Evaluate("return " + global, "test");
    m_ui->RegisterBinding(name, table);
  }
  void Watch(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) m_engine.RegisterDataBindingPath(path);
  }
  void Tick() {
    const auto* published = m_engine.GetDataBindingValues();
    if (published != nullptr) m_snapshot = *published;
    else m_snapshot.reset();
    m_ui->UpdateDataBindingValues(m_snapshot ? &*m_snapshot : nullptr);
  }

 private:
  LuaEngine m_engine{std::string(DefaultTriggerBuiltIn()), {.SkipLibraries = true}};  // no json or proto modules needed
  std::unique_ptr<InGameUi> m_ui = InGameUi::CreateStandalone();
  std::optional<std::map<std::string, ScriptValue>> m_snapshot;
};

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<no error>";
}

bool ParsedAsUnit(const InGameUi& ui, const std::string& text) {
  return dynamic_cast<const UnitExpression*>(ui.ParseExpression(text).get()) != nullptr;
}

TEST(BindingExpressions, TheFirstPieceChoosesLuaOrUnitOnceWhenParsed) {
  LuaHost host;
  host.Run("Hud = { score = { best = 7 } }");
  EXPECT_EQ(ErrorOf([&] { host.Ui().ParseExpression(""); }), EmptyExpressionText);
  // Parsed before its variable is registered, a binding is and stays a unit binding.
  const std::shared_ptr<Expression> early = host.Ui().ParseExpression("hud.Health.Current");
  host.Bind("hud", "Hud");
  EXPECT_NE(dynamic_cast<const UnitExpression*>(early.get()), nullptr);
  EXPECT_EQ(early->Key(), "hud");
  for (const std::string text : {"hud", "hud.score.best", "hud..x", "hud."}) {
    const std::shared_ptr<Expression> expression = host.Ui().ParseExpression(text);
    const auto* lua = dynamic_cast<const LuaExpression*>(expression.get());
    ASSERT_NE(lua, nullptr) << text;
    EXPECT_EQ(lua->Key(), text);  // the whole text is the path and the key
  }
  // Case-sensitive, and a blank is a name like any other.
  for (const std::string text : {"Hud.Health.Current", " ", "hud ", " hud.Health.Max", "hudx.Mana.Current"})
    EXPECT_TRUE(ParsedAsUnit(host.Ui(), text)) << "'" << text << "'";
  // The unit tree's errors come out of the parse.
  EXPECT_EQ(ErrorOf([&] { host.Ui().ParseExpression("Hud.score"); }), "Unknown field score in Expression<UnitStatusFrame>");
}

TEST(BindingExpressions, LuaValuesConvertOnlyWithinTheirOwnType) {
  LuaHost host;
  host.Run("Hud = { half = 0.5, zero = 0, nan = 0/0, one = '1', empty = '' }");
  host.Bind("hud", "Hud");
  const std::vector<std::string> paths = {"hud.half", "hud.zero", "hud.nan", "hud.one", "hud.empty", "hud.none"};
  host.Watch(paths);
  const std::shared_ptr<Expression> half = host.Ui().ParseExpression("hud.half");
  ScriptValue value;
  EXPECT_FALSE(half->GetValue(host.Ui(), value));  // no snapshot yet
  EXPECT_EQ(value.Type, ScriptValueType::Nil);
  host.Tick();

  struct Case {
    const char* path;
    bool has;
    ScriptValueType type;
    std::optional<std::string> text;
    double number;
    bool truth;
  };
  const Case cases[] = {
      {"hud.half", true, ScriptValueType::Number, std::nullopt, 0.5, true},
      {"hud.zero", true, ScriptValueType::Number, std::nullopt, 0, false},
      {"hud.one", true, ScriptValueType::String, "1", 0, false},  // text never reads as a number
      {"hud.empty", true, ScriptValueType::String, "", 0, false},
      {"hud.none", true, ScriptValueType::Nil, std::nullopt, 0, false},
      {"hud.unwatched", false, ScriptValueType::Nil, std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::shared_ptr<Expression> expression = host.Ui().ParseExpression(c.path);
    EXPECT_EQ(expression->GetValue(host.Ui(), value), c.has);
    EXPECT_EQ(value.Type, c.type);
    EXPECT_EQ(expression->GetStringValue(host.Ui()), c.text);
    EXPECT_EQ(expression->GetNumberValue(host.Ui()), c.number);
    EXPECT_EQ(expression->GetBooleanValue(host.Ui()), c.truth);
  }
  const std::shared_ptr<Expression> nan = host.Ui().ParseExpression("hud.nan");
  EXPECT_TRUE(nan->GetBooleanValue(host.Ui()));  // a NaN is not 0
  EXPECT_TRUE(std::isnan(nan->GetNumberValue(host.Ui())));

  // The multiplier scales numbers only.
  half->SetMultiplier(2);
  EXPECT_EQ(half->GetNumberValue(host.Ui()), 1.0);
  const std::shared_ptr<Expression> one = host.Ui().ParseExpression("hud.one");
  one->SetMultiplier(2);
  EXPECT_EQ(one->GetStringValue(host.Ui()), "1");
  EXPECT_EQ(half->GetFormatter()(1.0 / 3), "0.333333333333333");
}

// What a template is parsed into: "L(text)" for literal parts, "V(key|format)" for value parts.
std::string Describe(const StringExpression& expression, const InGameUi& ui) {
  std::string text;
  for (const auto& part : expression.Expressions()) {
    if (const auto* value = dynamic_cast<const StringExpression::ValueExpressionWithCache*>(part.get())) {
      text += "V(" + value->GetExpression().Key() + "|" + value->GetFormat().value_or("-") + ")";
    } else {
      // A literal part gives its text on the first call.
      const std::string* literal = nullptr;
      static_cast<StringExpression::StringExpressionWithCache&>(*part).Get(ui, literal);
      text += "L(" + *literal + ")";
    }
  }
  return text;
}

TEST(TextTemplates, TheScannerHasTwoStatesWithoutNestingOrEscapes) {
  LuaHost host;
  host.Run("A = {}");
  host.Bind("a", "A");
  struct Case {
    const char* text;
    const char* parts;
  };
  const Case cases[] = {
      {"HP {u.Health.Current}/{u.Health.Max}", "L(HP )V(u|-)L(/)V(u|-)"},  // unit parts count their variable
      {"HP {a.cur}/{a.max}", "L(HP )V(a.cur|-)L(/)V(a.max|-)"},
      {"{a.x{b}", "V(a.x{b|-)"},  // "{" inside braces is a character of the expression
      {"a}}b:c", "L(a}}b:c)"},    // outside braces "}" and ":" are literal
      {"{a.x:K:3}", "V(a.x|K)"},  // pieces after the second ":" are ignored
      {"{a.x:}", "V(a.x|-)"},     // nothing after the ":" is no format
      {"{a.x::F2}", "V(a.x|-)"},
      {"{a.x: F2 }", "V(a.x| F2 )"},
      {"{a.x}{a.y}", "V(a.x|-)V(a.y|-)"},
      {":{a.x}:", "L(:)V(a.x|-)L(:)"},
      {"plain text", "L(plain text)"},
      {"", ""},
      {"\xff{a.\xfe}\xc3", "L(\xff)V(a.\xfe|-)L(\xc3)"},  // bytes pass through as they are
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(*host.Ui().ParseStringExpression(c.text), host.Ui()), c.parts) << c.text;

  struct ErrorCase {
    const char* text;
    const char* error;
  };
  const ErrorCase errors[] = {
      {"{", MissingClosingBraceText},   {"Gold: {a.x", MissingClosingBraceText}, {"}{", MissingClosingBraceText},
      {"{a.x}{", MissingClosingBraceText}, {"{}", EmptyExpressionText},          {"{:K1}", EmptyExpressionText},
      {"x {} {", EmptyExpressionText},  // the first problem met is the one raised
  };
  for (const ErrorCase& e : errors)
    EXPECT_EQ(ErrorOf([&] { host.Ui().ParseStringExpression(e.text); }), e.error) << e.text;
}

TEST(TextTemplates, TheGoldPanelFollowsItsValuesAndKeepsItsTextObjectWhileNothingChanges) {
  LuaHost host;
  host.Run("Gold = { amount = 12500, cap = 20000 }");
  host.Bind("gold", "Gold");
  const std::shared_ptr<StringExpression> gold = host.Ui().ParseStringExpression("Gold: {gold.amount:K1} / {gold.cap}");
  ASSERT_EQ(gold->Expressions().size(), 4u);
  host.Ui().UpdateWatchCount(*gold, 1);  // the host asks the engine for the template's paths
  EXPECT_EQ(host.Ui().GetWatchCount("gold.amount"), 1);
  // Before the first tick only the literal parts have text.
  const std::string* text = gold->Evaluate(host.Ui());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, "Gold:  / ");
  host.Tick();
  text = gold->Evaluate(host.Ui());
  EXPECT_EQ(*text, "Gold: 12.5K / 20000");
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(gold->Evaluate(host.Ui()), text);

  host.Run("Gold.amount = 13000");
  host.Tick();
  const std::string* changed = gold->Evaluate(host.Ui());
  EXPECT_NE(changed, text);  // a change gives another object, so a caller comparing pointers sees it
  EXPECT_EQ(*changed, "Gold: 13.0K / 20000");
  EXPECT_EQ(*text, "Gold: 12.5K / 20000");  // the previous text is still intact
  EXPECT_EQ(gold->Evaluate(host.Ui()), changed);
  // Unwatched, the paths leave the snapshot and the text stays as it was.
  host.Ui().UpdateWatchCount(*gold, -1);
  host.Run("Gold.amount = 14000");
  host.Tick();
  EXPECT_EQ(gold->Evaluate(host.Ui()), changed);
  EXPECT_EQ(*changed, "Gold: 13.0K / 20000");

  // A template of one value part is null until its value arrives and keeps its text when the
  // path disappears; Nil shows as empty text.
  host.Run("Gold.bonus = 'x2'");
  const std::shared_ptr<StringExpression> bonus = host.Ui().ParseStringExpression("{gold.bonus}");
  EXPECT_EQ(bonus->Evaluate(host.Ui()), nullptr);
  host.Watch({"gold.bonus"});
  host.Tick();
  EXPECT_EQ(*bonus->Evaluate(host.Ui()), "x2");
  host.Run("Gold.bonus = nil");
  host.Tick();
  EXPECT_EQ(*bonus->Evaluate(host.Ui()), "");
  host.Run("Gold.bonus = 'x3'");
  host.Tick();
  EXPECT_EQ(*bonus->Evaluate(host.Ui()), "x3");
  host.Ui().UpdateDataBindingValues(nullptr);
  EXPECT_EQ(*bonus->Evaluate(host.Ui()), "x3");
  EXPECT_EQ(host.Ui().ParseStringExpression("")->Evaluate(host.Ui()), nullptr);
}

// A binding over a map the test changes, whose own formatter counts its calls.
class CountingExpression final : public Expression {
 public:
  CountingExpression(std::string key, const std::map<std::string, ScriptValue>& values)
      : m_key(std::move(key)), m_values(values) {}
  const std::string& Key() const override { return m_key; }
  void SetMultiplier(float) override {}
  bool GetValue(const InGameUi&, ScriptValue& value) const override {
    const auto found = m_values.find(m_key);
    value = found != m_values.end() ? found->second : ScriptValue{};
    return found != m_values.end();
  }
  const NumberFormatter& GetFormatter() const override { return m_formatter; }
  int Formatted = 0;

 private:
  std::string m_key;
  const std::map<std::string, ScriptValue>& m_values;
  NumberFormatter m_formatter = [this](double value) {
    ++Formatted;
    return NumberFormat::FormatDefault(value);
  };
};

TEST(TextTemplates, OnlyPartsWhoseValueChangedAreFormattedAgain) {
  const auto ui = InGameUi::CreateStandalone();
  std::map<std::string, ScriptValue> values = {{"amount", 12500.0}, {"cap", 20000.0}};
  const auto amount = std::make_shared<CountingExpression>("amount", values);
  const auto cap = std::make_shared<CountingExpression>("cap", values);
  Parts parts;
  parts.push_back(std::make_unique<StringExpression::StringExpressionWithCache>("Gold: "));
  parts.push_back(std::make_unique<StringExpression::ValueExpressionWithCache>(amount, std::nullopt));
  parts.push_back(std::make_unique<StringExpression::StringExpressionWithCache>(" / "));
  parts.push_back(std::make_unique<StringExpression::ValueExpressionWithCache>(cap, std::nullopt));
  StringExpression gold(std::move(parts));

  EXPECT_EQ(*gold.Evaluate(*ui), "Gold: 12500 / 20000");
  values["amount"] = 13000.0;
  EXPECT_EQ(*gold.Evaluate(*ui), "Gold: 13000 / 20000");
  EXPECT_EQ(amount->Formatted, 2);
  EXPECT_EQ(cap->Formatted, 1);
  for (int frame = 0; frame < 100; ++frame) gold.Evaluate(*ui);
  EXPECT_EQ(cap->Formatted, 1);  // unchanged for many frames, formatted once
  // Back to an earlier value is a change too; a type change is one even at the same content.
  values["amount"] = 12500.0;
  gold.Evaluate(*ui);
  EXPECT_EQ(amount->Formatted, 3);
  values["amount"] = ScriptValue("12500");
  EXPECT_EQ(*gold.Evaluate(*ui), "Gold: 12500 / 20000");
  EXPECT_EQ(amount->Formatted, 3);
  values["amount"] = ScriptValue{};
  EXPECT_EQ(*gold.Evaluate(*ui), "Gold:  / 20000");
  values.erase("amount");  // no value: the part keeps its text
  EXPECT_EQ(*gold.Evaluate(*ui), "Gold:  / 20000");
}

TEST(TextTemplates, AFormatErrorIsRaisedOnceForEachNewNumber) {
  const auto ui = InGameUi::CreateStandalone();
  std::map<std::string, ScriptValue> values = {{"v", 1.0}};
  Parts parts;
  parts.push_back(std::make_unique<StringExpression::ValueExpressionWithCache>(
      std::make_shared<CountingExpression>("v", values), std::string("d")));
  StringExpression bad(std::move(parts));
  EXPECT_EQ(ErrorOf([&] { bad.Evaluate(*ui); }), "Unsupported number format \"d\".");
  EXPECT_EQ(bad.Evaluate(*ui), nullptr);  // the same number: no error, no text
  values["v"] = 2.0;
  EXPECT_THROW(bad.Evaluate(*ui), std::runtime_error);
  values["v"] = ScriptValue("text");  // text needs no format
  EXPECT_EQ(*bad.Evaluate(*ui), "text");

  // A value type the parts do not know.
  ScriptValue odd;
  odd.Type = static_cast<ScriptValueType>(7);
  values["v"] = odd;
  EXPECT_EQ(ErrorOf([&] { bad.Evaluate(*ui); }), "Unsupported value type: 7");
}

TEST(TextTemplates, EvaluatingUnchangedValuesAllocatesNothing) {
  LuaHost host;
  host.Run("Hud = { name = 'a name far longer than any short-string buffer', gold = 12345.678, wave = 3 }");
  host.Bind("hud", "Hud");
  host.Watch({"hud.name", "hud.gold", "hud.wave"});
  const std::shared_ptr<StringExpression> text =
      host.Ui().ParseStringExpression("{hud.name}: {hud.gold:N2} gold, wave {hud.wave:D2} of 10");
  host.Tick();
  const std::string* first = text->Evaluate(host.Ui());
  EXPECT_EQ(*first, "a name far longer than any short-string buffer: 12,345.68 gold, wave 03 of 10");
  host.Tick();  // a new snapshot with the same values
  VORN::Testing::AllocationCount::Scope allocations;
  for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(text->Evaluate(host.Ui()), first);
  EXPECT_EQ(allocations.Count(), 0);
}

}  // namespace
