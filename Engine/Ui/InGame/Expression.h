#pragma once
// Binding expressions of the script-built UI: a short text naming a value that changes while the
// level runs, and text templates that embed such texts in braces with an optional number format
// ("Gold: {gold.amount:K1}").
//
// A binding whose first dot-separated piece is a registered Lua data-binding variable is a
// LuaExpression that reads the host's data-binding snapshot under the whole text; any other
// binding is a UnitExpression (UnitExpression.h), a path walked through the typed tree of unit
// values. The choice is made once, when the text is parsed. Parse and evaluation errors are
// raised as std::runtime_error with fixed message texts; a missing value reads as no value.
//
// Templates keep one cache per part, so evaluating one whose values did not change formats and
// allocates nothing and returns the same text object as before.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"

namespace VORN::Engine::Ui {

class InGameUi;

inline constexpr const char* EmptyExpressionText = "Expression cannot be empty.";
inline constexpr const char* MissingClosingBraceText = "Missing closing }";

// Turns a number into text: the formatter of a binding without a format of its own.
using NumberFormatter = std::function<std::string(double)>;

class Expression {
 public:
  using ScriptValue = Scripting::ScriptValue;

  virtual ~Expression() = default;
  // What the host's watch count counts for this expression: the whole path of a Lua binding, the
  // unit variable name of a unit binding.
  virtual const std::string& Key() const = 0;
  // The factor applied to numeric values (1 after parsing).
  virtual void SetMultiplier(float multiplier) = 0;
  // The current value; false, with a Nil value, when there is none.
  virtual bool GetValue(const InGameUi& ui, ScriptValue& value) const = 0;
  // The formatter a template's value part without a format uses.
  virtual const NumberFormatter& GetFormatter() const = 0;

  // The value as text (null unless it is text), number (0 unless it is a number) or truth value
  // (true only for a number other than 0, a NaN included). Text and numbers never convert.
  std::optional<std::string> GetStringValue(const InGameUi& ui) const;
  double GetNumberValue(const InGameUi& ui) const;
  bool GetBooleanValue(const InGameUi& ui) const;
};

// A binding read from the host's data-binding snapshot under its whole text.
class LuaExpression final : public Expression {
 public:
  explicit LuaExpression(std::string path) : m_path(std::move(path)) {}
  static std::shared_ptr<LuaExpression> Parse(std::string path);

  const std::string& Key() const override { return m_path; }
  void SetMultiplier(float multiplier) override { m_multiplier = multiplier; }
  bool GetValue(const InGameUi& ui, ScriptValue& value) const override;
  const NumberFormatter& GetFormatter() const override;

 private:
  std::string m_path;
  float m_multiplier = 1.0f;
};

// A parsed text template: literal parts and value parts in template order.
class StringExpression {
 public:
  class ExpressionWithCache {
   public:
    virtual ~ExpressionWithCache() = default;
    // True, with the part's new text, when the text changed since the previous call; false, with
    // null, otherwise.
    virtual bool Get(const InGameUi& ui, const std::string*& value) = 0;
    virtual void UpdateWatchCount(InGameUi& ui, std::int32_t change) = 0;
  };

  // Literal text: yields its text on the first call only.
  class StringExpressionWithCache final : public ExpressionWithCache {
   public:
    explicit StringExpressionWithCache(std::string value) : m_value(std::move(value)) {}
    bool Get(const InGameUi& ui, const std::string*& value) override;
    void UpdateWatchCount(InGameUi&, std::int32_t) override {}

   private:
    std::string m_value;
    bool m_given = false;
  };

  // An embedded binding with its format (none when the braces hold no ":" or nothing after it).
  class ValueExpressionWithCache final : public ExpressionWithCache {
   public:
    ValueExpressionWithCache(std::shared_ptr<Expression> expression, std::optional<std::string> format);
    bool Get(const InGameUi& ui, const std::string*& value) override;
    void UpdateWatchCount(InGameUi& ui, std::int32_t change) override;
    // The part's format applied to a number.
    std::string FormatNumber(double value) const;
    // The same into `text`, which keeps its buffer when the part has a format of its own.
    void FormatNumberInto(double value, std::string& text) const;
    const Expression& GetExpression() const noexcept { return *m_expression; }
    const std::optional<std::string>& GetFormat() const noexcept { return m_format; }

   private:
    std::shared_ptr<Expression> m_expression;
    std::optional<std::string> m_format;
    bool m_hasCache = false;
    Scripting::ScriptValue m_valueCache;
    Scripting::ScriptValue m_value;  // the value read now; kept so that a text read reuses its buffer
    std::string m_text;              // the text last given
  };

  // A template over parts made elsewhere (Parse uses it; tests give parts of their own).
  explicit StringExpression(std::vector<std::unique_ptr<ExpressionWithCache>> expressions);
  StringExpression(const StringExpression&) = delete;  // m_lastValue points into the object
  StringExpression& operator=(const StringExpression&) = delete;

  // Parses a template (a two-state scanner: no nesting, no escapes); raises EmptyExpressionText
  // or MissingClosingBraceText.
  static std::shared_ptr<StringExpression> Parse(const InGameUi& ui, std::string_view text);

  // The template's current text: null until some part has yielded text; the same object as
  // before while no part changed, and another object, with the joined text, after a change, so
  // callers may compare the pointer with the one they saw last. A text given stays valid and
  // unchanged until the second change after it.
  const std::string* Evaluate(const InGameUi& ui);
  const std::vector<std::unique_ptr<ExpressionWithCache>>& Expressions() const noexcept { return m_expressions; }

 private:
  std::vector<std::unique_ptr<ExpressionWithCache>> m_expressions;
  std::vector<std::string> m_cache;  // one slot per part, its latest text (empty before any)
  // The joined text alternates between two buffers, which keep their capacity from change to
  // change; m_lastValue points at the latest one, null until the first change.
  std::string m_texts[2];
  const std::string* m_lastValue = nullptr;
};

}  // namespace VORN::Engine::Ui
