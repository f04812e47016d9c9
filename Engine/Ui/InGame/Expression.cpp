// Placeholder bodies: the binding parser and templates come next.
#include "Engine/Ui/InGame/Expression.h"

#include <stdexcept>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/NumberFormat.h"

namespace VORN::Engine::Ui {

std::optional<std::string> Expression::GetStringValue(const InGameUi& ui) const {
  ScriptValue value;
  if (!GetValue(ui, value) || value.Type != Scripting::ScriptValueType::String) return std::nullopt;
  return value.StringValue;
}

double Expression::GetNumberValue(const InGameUi& ui) const {
  ScriptValue value;
  if (!GetValue(ui, value) || value.Type != Scripting::ScriptValueType::Number) return 0;
  return value.NumberValue;
}

bool Expression::GetBooleanValue(const InGameUi& ui) const {
  ScriptValue value;
  return GetValue(ui, value) && value.Type == Scripting::ScriptValueType::Number && value.NumberValue != 0;
}

std::shared_ptr<LuaExpression> LuaExpression::Parse(std::string path) { return std::make_shared<LuaExpression>(std::move(path)); }

bool LuaExpression::GetValue(const InGameUi& ui, ScriptValue& value) const {
  if (!ui.GetDataBindingValue(m_path, value)) return false;
  if (value.Type == Scripting::ScriptValueType::Number) value = ScriptValue(value.NumberValue * static_cast<double>(m_multiplier));
  return true;
}

const NumberFormatter& LuaExpression::GetFormatter() const {
  static const NumberFormatter formatter = [](double value) { return NumberFormat::FormatDefault(value); };
  return formatter;
}

bool StringExpression::StringExpressionWithCache::Get(const InGameUi&, const std::string*& value) {
  value = nullptr;
  if (m_given) return false;
  m_given = true;
  value = &m_value;
  return true;
}

StringExpression::ValueExpressionWithCache::ValueExpressionWithCache(std::shared_ptr<Expression> expression,
                                                                     std::optional<std::string> format)
    : m_expression(std::move(expression)), m_format(std::move(format)) {}

bool StringExpression::ValueExpressionWithCache::Get(const InGameUi&, const std::string*& value) {
  value = nullptr;
  throw std::logic_error("template values are not built yet");
}

void StringExpression::ValueExpressionWithCache::UpdateWatchCount(InGameUi& ui, std::int32_t change) {
  ui.UpdateWatchCount(*m_expression, change);
}

std::string StringExpression::ValueExpressionWithCache::FormatNumber(double value) const {
  return NumberFormat::FormatNumber(value, m_format.value_or(""));
}

std::shared_ptr<StringExpression> StringExpression::Parse(const InGameUi&, std::string_view) {
  throw std::logic_error("templates are not built yet");
}

const std::string* StringExpression::Evaluate(const InGameUi&) { throw std::logic_error("templates are not built yet"); }

std::shared_ptr<Expression> InGameUi::ParseExpression(const std::string&) const {
  throw std::logic_error("binding expressions are not built yet");
}

std::shared_ptr<StringExpression> InGameUi::ParseStringExpression(const std::string& expression) const {
  return StringExpression::Parse(*this, expression);
}

}  // namespace VORN::Engine::Ui
