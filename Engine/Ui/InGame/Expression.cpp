/*
 * Turns binding texts and brace templates into expression objects, and evaluates them against the
 * host UI. Template parsing cuts the text into literal and value parts and goes back to the host
 * for each braced binding, which becomes a Lua or a unit expression. On evaluation each part
 * compares the value it reads with its own cache and reports a change once; the template keeps the
 * latest text of each part and joins them again only when some part changed. Reading a part
 * therefore uses up its change, so parts should be read through their template alone.
 */
#include "Engine/Ui/InGame/Expression.h"

#include <stdexcept>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/NumberFormat.h"
#include "Engine/Ui/InGame/UnitExpression.h"

namespace VORN::Engine::Ui {

using Scripting::ScriptValue;
using Scripting::ScriptValueType;

std::optional<std::string> Expression::GetStringValue(const InGameUi& ui) const {
  ScriptValue value;
  if (!GetValue(ui, value) || value.Type != ScriptValueType::String) return std::nullopt;
  return value.StringValue;
}

double Expression::GetNumberValue(const InGameUi& ui) const {
  ScriptValue value;
  // A missing value, a text and a real 0 all give 0 here; callers that must tell them apart need
  // GetValue.
  if (!GetValue(ui, value) || value.Type != ScriptValueType::Number) return 0;
  return value.NumberValue;
}

bool Expression::GetBooleanValue(const InGameUi& ui) const {
  ScriptValue value;
  // A NaN is not 0, so it counts as true.
  return GetValue(ui, value) && value.Type == ScriptValueType::Number && value.NumberValue != 0;
}

std::shared_ptr<LuaExpression> LuaExpression::Parse(std::string path) {
  return std::make_shared<LuaExpression>(std::move(path));
}

bool LuaExpression::GetValue(const InGameUi& ui, ScriptValue& value) const {
  if (!ui.GetDataBindingValue(m_path, value)) return false;
  // The float factor is widened before multiplying, so 0.1f turns 10 into about 1.000000015, not
  // exactly 1. Text and Nil pass through unscaled.
  if (value.Type == ScriptValueType::Number) value.NumberValue *= static_cast<double>(m_multiplier);
  return true;
}

const NumberFormatter& LuaExpression::GetFormatter() const {
  static const NumberFormatter formatter = [](double value) { return NumberFormat::FormatDefault(value); };
  return formatter;
}

// ---- Template parts

bool StringExpression::StringExpressionWithCache::Get(const InGameUi&, const std::string*& value) {
  value = nullptr;
  if (m_given) return false;
  m_given = true;
  value = &m_value;
  return true;
}

StringExpression::ValueExpressionWithCache::ValueExpressionWithCache(std::shared_ptr<Expression> expression,
                                                                     std::optional<std::string> format)
    : m_expression(std::move(expression)), m_format(std::move(format)) {
  // "{gold:}" thus behaves like "{gold}": both use the binding's own formatter.
  if (m_format && m_format->empty()) m_format.reset();
}

bool StringExpression::ValueExpressionWithCache::Get(const InGameUi& ui, const std::string*& value) {
  // A failed read leaves the cache and m_text alone, so the template goes on showing the last
  // text. A Nil that is read successfully clears the text instead.
  value = nullptr;
  // m_value keeps its text buffer from frame to frame, so reading an unchanged text allocates nothing.
  if (!m_expression->GetValue(ui, m_value)) return false;
  switch (m_value.Type) {
    case ScriptValueType::Nil:
      if (m_hasCache && m_valueCache.Type == ScriptValueType::Nil) return false;
      m_hasCache = true;
      m_valueCache = ScriptValue{};
      m_text.clear();
      break;
    case ScriptValueType::String:
      // The type is compared first, so going from a number to a text always counts as a change.
      if (m_hasCache && m_valueCache.Type == ScriptValueType::String && m_valueCache.StringValue == m_value.StringValue)
        return false;
      m_hasCache = true;
      m_valueCache = m_value;
      // A null text shows as empty text.
      m_text.assign(m_value.StringValue ? std::string_view(*m_value.StringValue) : std::string_view());
      break;
    case ScriptValueType::Number: {
      // 0 and -0 compare equal, so a switch between them keeps the earlier text.
      const double number = m_value.NumberValue;
      // A NaN never equals the cached number, so it is formatted again in every frame.
      if (m_hasCache && m_valueCache.Type == ScriptValueType::Number && m_valueCache.NumberValue == number)
        return false;
      // Cached before formatting: a format error is raised once for each new number.
      m_hasCache = true;
      m_valueCache = ScriptValue(number);
      FormatNumberInto(number, m_text);
      break;
    }
    default:
      throw std::runtime_error("Unsupported value type: " + std::to_string(static_cast<std::int32_t>(m_value.Type)));
  }
  // Points into this part, whose next change overwrites the text; Evaluate copies it at once.
  value = &m_text;
  return true;
}

void StringExpression::ValueExpressionWithCache::UpdateWatchCount(InGameUi& ui, std::int32_t change) {
  ui.UpdateWatchCount(*m_expression, change);
}

std::string StringExpression::ValueExpressionWithCache::FormatNumber(double value) const {
  std::string text;
  FormatNumberInto(value, text);
  return text;
}

void StringExpression::ValueExpressionWithCache::FormatNumberInto(double value, std::string& text) const {
  if (m_format) {
    NumberFormat::FormatNumber(value, *m_format, text);
  } else {
    text = m_expression->GetFormatter()(value);
  }
}

// ---- Templates

StringExpression::StringExpression(std::vector<std::unique_ptr<ExpressionWithCache>> expressions)
    : m_expressions(std::move(expressions)), m_cache(m_expressions.size()) {}

// For example, "HP {a:K1:x}!" gives the literal "HP ", the binding "a" with format "K1", and the
// literal "!".
std::shared_ptr<StringExpression> StringExpression::Parse(const InGameUi& ui, std::string_view text) {
  // Two states, outside and inside braces; no nesting and no escapes: inside, "{" is an
  // ordinary character, and outside, so are "}" and ":".
  std::vector<std::unique_ptr<ExpressionWithCache>> parts;
  std::string buffer;
  bool inside = false;
  for (const char c : text) {
    if (!inside) {
      if (c == '{') {
        if (!buffer.empty()) parts.push_back(std::make_unique<StringExpressionWithCache>(std::move(buffer)));
        // The move above leaves the buffer in an unspecified state, so it must be cleared before
        // it collects the binding.
        buffer.clear();
        inside = true;
      } else {
        buffer.push_back(c);
      }
    } else if (c == '}') {
      // The expression up to the first ":", the format up to the second; the rest is ignored.
      const std::size_t colon = buffer.find(':');
      std::optional<std::string> format;
      if (colon != std::string::npos) {
        const std::size_t end = buffer.find(':', colon + 1);
        // With "a:K1:x" the colons are at 1 and 4, so the length is 4 - 1 - 1 = 2. The format is
        // copied out before the resize below cuts it off.
        format = buffer.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
        buffer.resize(colon);
      }
      // "{}" and "{:K1}" both arrive here with an empty binding and raise EmptyExpressionText.
      // Spaces inside the braces are kept as part of the binding.
      parts.push_back(std::make_unique<ValueExpressionWithCache>(ui.ParseExpression(buffer), std::move(format)));
      buffer.clear();
      inside = false;
    } else {
      buffer.push_back(c);
    }
  }
  if (inside) throw std::runtime_error(MissingClosingBraceText);
  if (!buffer.empty()) parts.push_back(std::make_unique<StringExpressionWithCache>(std::move(buffer)));
  return std::make_shared<StringExpression>(std::move(parts));
}

const std::string* StringExpression::Evaluate(const InGameUi& ui) {
  bool changed = false;
  // The loop doesn't stop at the first change: the join below needs every slot up to date.
  for (std::size_t i = 0; i < m_expressions.size(); ++i) {
    const std::string* text = nullptr;
    if (m_expressions[i]->Get(ui, text)) {
      m_cache[i] = text != nullptr ? *text : std::string();
      changed = true;
    }
  }
  // A template parsed from empty text has no parts, so it stays null.
  if (!changed) return m_lastValue;
  // The first change writes m_texts[0], the second m_texts[1], the third m_texts[0] again, so the
  // text handed out just before stays intact.
  std::string& next = m_lastValue == &m_texts[0] ? m_texts[1] : m_texts[0];
  next.clear();
  for (const std::string& part : m_cache) next += part;
  m_lastValue = &next;
  return m_lastValue;
}

// ---- The host's parser

std::shared_ptr<Expression> InGameUi::ParseExpression(const std::string& expression) const {
  if (expression.empty()) throw std::runtime_error(EmptyExpressionText);
  // Pieces at every ".", empty ones kept; the first decides, once, between Lua and unit.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = expression.find('.', start);
    // After a trailing dot, start equals the length, where substr is still valid and yields the
    // last, empty piece.
    pieces.push_back(expression.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // The loop stores a piece before it can end, so front() exists. A registered variable wins over
  // a unit path with the same first piece.
  if (IsDataBindingVariable(pieces.front())) return LuaExpression::Parse(expression);
  return UnitExpression::Parse(expression, pieces);
}

// Each call parses anew, so two callers with the same text hold separate caches.
std::shared_ptr<StringExpression> InGameUi::ParseStringExpression(const std::string& expression) const {
  return StringExpression::Parse(*this, expression);
}

}  // namespace VORN::Engine::Ui
